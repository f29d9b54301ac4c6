/*
 * Checks TPrefs, which keeps settings and player records in user:prefs.dat: value rules, sections
 * per install, migration of an older XML form, damaged or unreadable files, and saves that are
 * held, refused or cut off. A TPrefs loads the file when it is constructed and writes it on Save
 * or through a setter whose last argument is true, so the tests build a second object to see what
 * reached the disk. A separate Python script also writes and reads the file, which checks the
 * format independently. Settings, notices, the read-only state and the write hook are shared by
 * the process and reset by the Prefs fixture.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "engine/core/player_data.h"
#include "engine/core/settings.h"
#include "engine/files/prefs.h"
#include "engine/sys/posix/atomic_file.h"
#include "files_fixture.h"
#include "tests/support/source_dir.h"
#include "tests/support/unprivileged.h"

using namespace files_test;

namespace {

constexpr const char* kKey = "Gr33nThumbAB";
// The start of each command for the Python script. A mode word follows (write, read or legacy),
// then the preferences file and the key.
const std::string kOracle =
    "/usr/bin/python3 " + thornmere_test::SourceDir() + "/tests/data/files/prefs_oracle.py";

// Runs a command and returns what it printed ("<failed>" when it failed).
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<failed>";
  char chunk[512];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  // Output of a command that ended with an error is thrown away, so comparing with "<failed>" is
  // enough to check the exit status.
  return pclose(pipe) == 0 ? out : "<failed>";
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Taken as unsigned, since a plain char above 127 may be negative and would index before the
  // start of the digits. The byte 0xff gives "ff".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Text as the file stores it, with its zero, in the oracle's listing.
std::string TextValue(const std::string& text) { return Hex(text) + "00"; }

// A write hook makes the save fail by returning false. This one lets the pieces be written and
// fails at the stage after them.
bool FailAtFlushHook(sys::AtomicWriteStage stage, std::size_t) {
  return stage != sys::AtomicWriteStage::kSynced;
}

// Used to show that a message was logged exactly once, which a plain find could not tell.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Prefs : public FilesFixture {
 protected:
  // The base class comes first because it creates the folders and sets the file roots.
  // ClearSettings has to precede the two SetConfig calls, or it would wipe them.
  void SetUp() override {
    FilesFixture::SetUp();
    ClearSettings();
    SetConfig(kSettingEncryptionKey, kKey);
    SetConfig(kSettingInstallKey, "gardenhome");
  }

  // An empty TString lifts the read-only state. The base class goes last, since it deletes the
  // scratch folder.
  void TearDown() override {
    sys::SetAtomicWriteHook(nullptr);
    SetPlayerDataReadOnly(TString());
    ResetPlayerDataNotices();
    ClearSettings();
    FilesFixture::TearDown();
  }

  // The notices waiting for the player, as "kind subject" lines.
  static std::string Notices() {
    std::string out;
    TPlayerDataNotice notice;
    // Taking a notice removes it from the queue. A second call therefore shows only what was
    // reported since the first.
    while (TakePlayerDataNotice(&notice))
      out += std::to_string(static_cast<int>(notice.problem)) + " " + notice.subject.CStr() + "\n";
    return out;
  }
  static std::string Notice(TPlayerDataProblem problem, const char* subject) {
    return std::to_string(static_cast<int>(problem)) + " " + subject + "\n";
  }

  fs::path PrefsFile() const { return User() / "prefs.dat"; }
  // Copies are numbered from 1, and a number already in use is passed over.
  fs::path Kept(int n) const { return User() / ("prefs.dat.damaged-" + std::to_string(n)); }

  // Writes user:prefs.dat with the independent writer from a JSON list of chunks.
  void WriteWithOracle(const std::string& ops, const char* key = kKey) {
    WriteText(mRoot / "ops.json", ops);
    // ASSERT macros return from the function they stand in, which is why this helper returns
    // nothing.
    ASSERT_NE(RunCommand(kOracle + " write '" + PrefsFile().string() + "' " + key + " '" +
                         (mRoot / "ops.json").string() + "'"),
              "<failed>");
  }

  // The file as the independent reader sees it.
  std::string ReadWithOracle(const char* key = kKey) {
    // The listing gives the first key in the file, then each install with its blocks and its
    // values in hex. Block 0 is the shared one, reached as player -1, and player n is in block n +
    // 1.
    return RunCommand(kOracle + " read '" + PrefsFile().string() + "' " + key + " 2>&1");
  }
};

// ---------------------------------------------------------------------------
// Values and round trips

TEST_F(Prefs, RoundTripKeepsEveryInstallAndPlayer) {
  // The length is passed because the data begins with a zero byte; it proves that raw values are
  // not treated as text.
  const std::string raw("\x00\x01\xff\x00\x07", 5);
  {
    TPrefs prefs(true);
    prefs.SetString("volume", "80", -1, false);
    prefs.SetString("name", "Rosa", 0, false);
    prefs.SetInt("level", -12, 0, false);
    prefs.SetString("name", "Tom", 1, false);
    prefs.SetData("seed", raw.data(), static_cast<int>(raw.size()), 2, false);
    // Players 0, 1 and 2 count. The shared block holding "volume" does not.
    EXPECT_EQ(prefs.GetUserCount(), 3);
    ASSERT_TRUE(prefs.Save());
  }
  {
    // A second installation (its key given in mixed case) shares the file.
    SetConfig(kSettingInstallKey, "GreenHouse");
    TPrefs prefs(true);
    EXPECT_EQ(prefs.GetInstallKey(), TString("greenhouse"));
    // The count belongs to the current install: the file holds three players, but none under this
    // key.
    EXPECT_EQ(prefs.GetUserCount(), 0);
    EXPECT_EQ(prefs.GetString("name", "none", 0), TString("none"));
    prefs.SetString("theme", "night", -1, false);
    // The final true saves the whole object, so the theme set without saving goes to disk too.
    prefs.SetString("name", "Ada", 0, true);
  }
  // The independent reader sees both sections; the writer's key comes first.
  EXPECT_EQ(ReadWithOracle(),
            "first greenhouse\n"
            "install gardenhome\n"
            "block 0\nvalue volume " +
                TextValue("80") +
                "\n"
                "block 1\nvalue level " +
                TextValue("-12") + "\nvalue name " + TextValue("Rosa") +
                "\n"
                "block 2\nvalue name " +
                TextValue("Tom") +
                "\n"
                "block 3\nvalue seed " +
                Hex(raw) +
                "\n"
                "install greenhouse\n"
                "block 0\nvalue theme " +
                TextValue("night") +
                "\n"
                "block 1\nvalue name " +
                TextValue("Ada") + "\n");
  {
    SetConfig(kSettingInstallKey, "gardenhome");
    TPrefs prefs(true);
    EXPECT_EQ(prefs.GetUserCount(), 3);
    EXPECT_EQ(prefs.GetString("volume", "", -1), TString("80"));
    EXPECT_EQ(prefs.GetString("name", "", 0), TString("Rosa"));
    EXPECT_EQ(prefs.GetInt("level", 0, 0), -12);
    EXPECT_EQ(prefs.GetString("name", "", 1), TString("Tom"));
    char buffer[16] = {};
    // A result of 0 means the value was copied. The length is not returned, so the bytes are
    // compared using the known size.
    EXPECT_EQ(prefs.GetData("seed", buffer, sizeof buffer, 2), 0);
    EXPECT_EQ(std::string(buffer, raw.size()), raw);
    EXPECT_EQ(prefs.GetString("theme", "none", -1), TString("none")) << "another install's value leaked in";
    // Saving again from this install keeps the other install's section.
    prefs.SetString("volume", "30", -1, true);
  }
  SetConfig(kSettingInstallKey, "greenhouse");
  TPrefs other(true);
  EXPECT_EQ(other.GetString("theme", "", -1), TString("night"));
  EXPECT_EQ(other.GetString("name", "", 0), TString("Ada"));
}

TEST_F(Prefs, ReadsTheFileOfAnIndependentWriter) {
  // The first IKEY only records who wrote the file; each later one opens a section. USER then
  // selects the block, 0 for shared values and 1 for the first player, and the KVPR records after
  // it belong to that block.
  WriteWithOracle(R"([["IKEY", "Elsewhere"],
                        ["IKEY", "gardenhome"], ["USER", 0], ["KVPR", "volume", "55"],
                        ["USER", 1], ["KVPR", "score", "42abc"], ["KVPRHEX", "blob", "00ff10"],
                        ["IKEY", "elsewhere"], ["KVPR", "theme", "day"]])");
  TPrefs prefs(false);
  EXPECT_EQ(prefs.GetString("volume", "", -1), TString("55"));
  EXPECT_EQ(prefs.GetInt("score", 0, 0), 42) << "digits followed by letters";
  // A null buffer asks only for the size. The hex text "00ff10" stands for three bytes.
  EXPECT_EQ(prefs.GetData("blob", nullptr, 0, 0), 3);
  ASSERT_EQ(prefs.GetInstalls().count(TString("elsewhere")), 1u);
  // Without a "USER" chunk the values go to the shared block.
  EXPECT_EQ(prefs.GetInstalls().at(TString("elsewhere")).size(), 1u);
}

TEST_F(Prefs, PlayerBlockRules) {
  TPrefs prefs(false);
  EXPECT_EQ(prefs.GetUserCount(), 0);
  prefs.SetString("name", "Dee", 3, false);
  EXPECT_EQ(prefs.GetUserCount(), 4) << "player 3 creates blocks 0 to 4";
  prefs.SetString("name", "Ann", 0, false);
  prefs.SetString("name", "Bob", 1, false);
  prefs.SetString("volume", "10", -1, false);

  // The default is returned on every kind of miss: player 2 has a block without the name, 4 and 99
  // lie beyond the last block, -2 lies below the shared one, and "missing" was never set.
  struct Case {
    const char* key;
    int player;
    const char* expected;
  } reads[] = {
      {"volume", -1, "10"},   {"name", 0, "Ann"},      {"name", 3, "Dee"},      {"name", 2, "default"},
      {"name", 4, "default"}, {"name", 99, "default"}, {"name", -2, "default"}, {"missing", 0, "default"},
  };
  for (const Case& c : reads)
    EXPECT_EQ(prefs.GetString(c.key, "default", c.player), TString(c.expected))
        << c.key << " of player " << c.player;
  EXPECT_EQ(prefs.GetInt("missing", 17, 0), 17);

  prefs.DeleteUser(0);
  EXPECT_EQ(prefs.GetUserCount(), 3);
  EXPECT_EQ(prefs.GetString("name", "", 0), TString("Bob")) << "the later players move down";
  EXPECT_EQ(prefs.GetString("volume", "", -1), TString("10")) << "the shared block stays";
  // With three players left the valid numbers are 0 to 2, so 3 is just past the end. -1 would mean
  // the shared block, which cannot be deleted this way.
  prefs.DeleteUser(3);
  prefs.DeleteUser(-1);
  EXPECT_EQ(prefs.GetUserCount(), 3);

  // GetData: size when the buffer is missing or small, -1 when absent.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // "Bob" takes 4 bytes with its closing zero. A buffer of 3 is therefore too small: the size
  // comes back and the buffer stays untouched.
  EXPECT_EQ(prefs.GetData("name", nullptr, 0, 0), 4);
  EXPECT_EQ(prefs.GetData("name", buffer, 3, 0), 4);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(prefs.GetData("name", buffer, 4, 0), 0);
  EXPECT_STREQ(buffer, "Bob");
  EXPECT_EQ(prefs.GetData("name", buffer, 4, 7), -1);
  EXPECT_EQ(prefs.GetData("nothing", buffer, 4, 0), -1);
}

TEST_F(Prefs, ValuesTheFileCouldNotHoldAreRefused) {
  TPrefs prefs(true);
  // A record of 2 + 5 + n bytes enciphers to at most 4 MiB up to n = 4 MiB - 8.
  std::string largest(kPrefsMaxChunk - 8, 'v');
  // At the limit the record has 2 + 5 + 4194296 = 4194303 bytes. One byte more is refused, and
  // nothing is stored, not even a shortened value.
  std::string tooLarge = largest + "v";
  prefs.SetData("most", tooLarge.data(), static_cast<int>(tooLarge.size()), -1, false);
  EXPECT_EQ(prefs.GetData("most", nullptr, 0, -1), -1);
  // Player n needs block n + 1, so this number is one too high. The count of 0 shows that no
  // blocks were created before the refusal.
  prefs.SetString("far", "x", kPrefsMaxBlockIndex, false);
  EXPECT_EQ(prefs.GetUserCount(), 0);
  prefs.SetString(TString(std::string(70000, 'k')), "x", -1, false);
  EXPECT_NE(LogText().find("not stored"), std::string::npos);

  // The largest of each still reads back.
  prefs.SetData("most", largest.data(), static_cast<int>(largest.size()), kPrefsMaxBlockIndex - 1, false);
  ASSERT_TRUE(prefs.Save());
  TPrefs again(false);
  // Player kPrefsMaxBlockIndex - 1 sits in the last allowed block, and the empty blocks before it
  // are counted as players too.
  EXPECT_EQ(again.GetUserCount(), kPrefsMaxBlockIndex);
  EXPECT_EQ(again.GetData("most", nullptr, 0, kPrefsMaxBlockIndex - 1), static_cast<int>(largest.size()));
}

TEST_F(Prefs, SavingNotAllowedWritesNothing) {
  // Built with false, the object can be read and changed in memory but never writes. Other tests
  // use this form to reread the file without altering it.
  TPrefs prefs(false);
  prefs.SetString("volume", "80", -1, true);
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(fs::exists(PrefsFile()));
}

// ---------------------------------------------------------------------------
// Install keys

TEST_F(Prefs, InstallTxtChoosesTheInstallKey) {
  WriteWithOracle(R"([["IKEY", "boxed"], ["IKEY", "boxed"], ["USER", 0], ["KVPR", "volume", "5"],
                        ["IKEY", "gardenhome"], ["USER", 0], ["KVPR", "volume", "9"]])");
  // Without install.txt the setting decides. An empty install.txt hands the choice to the first
  // key in the file, and one with text overrides the setting after being put in lower case.
  struct Case {
    const char* installTxt;  // null: no file
    const char* key;
    const char* volume;
  } cases[] = {
      {nullptr, "gardenhome", "9"},  // the setting
      {"", "boxed", "5"},            // empty: the file's first key
      {"GardenHome", "gardenhome", "9"},
  };
  for (const Case& c : cases) {
    // An index built for the previous case could still list install.txt after the file is gone.
    ClearFileIndex();
    fs::remove(mRoot / "assets" / "install.txt");
    if (c.installTxt) WriteText(mRoot / "assets" / "install.txt", c.installTxt);
    // A key with no section in the file, so a case that wrongly fell back to the setting would
    // read an empty volume.
    SetConfig(kSettingInstallKey, "somewhere");
    if (!c.installTxt) SetConfig(kSettingInstallKey, "gardenhome");
    BuildFileIndex();
    TPrefs prefs(false);
    EXPECT_EQ(prefs.GetInstallKey(), TString(c.key)) << (c.installTxt ? c.installTxt : "(none)");
    EXPECT_EQ(prefs.GetString("volume", "", -1), TString(c.volume))
        << (c.installTxt ? c.installTxt : "(none)");
    // The key given by the setting is not kept as an empty section once
    // the file's key was adopted.
    if (c.installTxt && !*c.installTxt) {
      EXPECT_EQ(prefs.GetInstalls().count(TString("somewhere")), 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// The older form

TEST_F(Prefs, OlderXmlFormIsMigrated) {
  const std::string fixture = thornmere_test::SourceDir() + "/tests/data/files/prefs_legacy.xml";
  for (bool enciphered : {true, false}) {
    SCOPED_TRACE(enciphered ? "enciphered" : "plain");
    // The previous round left a chunked file here. It would be loaded in place of the older form,
    // and copy_file fails when its target exists.
    fs::remove(PrefsFile());
    if (enciphered) {
      SetConfig(kSettingEncryptionKey, kKey);
      ASSERT_NE(RunCommand(kOracle + " legacy '" + PrefsFile().string() + "' " + kKey + " " + fixture),
                "<failed>");
    } else {
      // Without a key the file is the document itself (and the chunked
      // file is written with the development key).
      SetConfig(kSettingEncryptionKey, "");
      fs::copy_file(fixture, PrefsFile());
    }
    // Nothing below calls Save, so the rewrite in chunks has to happen while this object is being
    // constructed.
    TPrefs prefs(true);
    EXPECT_EQ(prefs.GetString("volume", "", -1), TString("80"));
    EXPECT_EQ(prefs.GetString("fullscreen", "", -1), TString("0"));
    EXPECT_EQ(prefs.GetUserCount(), 2);
    EXPECT_EQ(prefs.GetString("name", "", 0), TString("Rosa"));
    EXPECT_EQ(prefs.GetInt("level", 0, 0), 12);
    EXPECT_EQ(prefs.GetString("name", "", 1), TString("Tom & Ivy"));
    EXPECT_EQ(prefs.GetInt("level", 0, 1), 3);

    // The file was rewritten at once in chunks, both installs included.
    const char* key = enciphered ? kKey : kDevelopmentEncryptionKey;
    EXPECT_EQ(ReadWithOracle(key),
              "first gardenhome\n"
              "install gardenhome\n"
              "block 0\nvalue fullscreen " +
                  TextValue("0") + "\nvalue volume " + TextValue("80") +
                  "\n"
                  "block 1\nvalue level " +
                  TextValue("12") + "\nvalue name " + TextValue("Rosa") +
                  "\n"
                  "block 2\nvalue level " +
                  TextValue("3") + "\nvalue name " + TextValue("Tom & Ivy") +
                  "\n"
                  "install otherinstall\n"
                  "block 0\nvalue theme " +
                  TextValue("night") + "\n");
    EXPECT_FALSE(fs::exists(Kept(1)));
  }
  EXPECT_NE(
      LogText().find("No encryption key set (setting \"encryptionkey\"): the preferences and the rest of "
                     "the player data use the development key"),
      std::string::npos);
  // A missing key is mentioned in the log, but not as an error, because the development key takes
  // its place.
  EXPECT_EQ(LogText().find("ERROR: No encryption key"), std::string::npos);
}

TEST_F(Prefs, OlderFormWithBadChecksumIsKeptAside) {
  ASSERT_NE(RunCommand(kOracle + " legacy '" + PrefsFile().string() + "' " + kKey + " " +
                       thornmere_test::SourceDir() + "/tests/data/files/prefs_legacy.xml --bad-checksum"),
            "<failed>");
  // Read before the load, which replaces the file, so that the copy kept aside can be compared
  // byte for byte.
  const std::string original = ReadText(PrefsFile());
  TPrefs prefs(true);
  EXPECT_EQ(prefs.GetUserCount(), 0);
  EXPECT_EQ(ReadText(Kept(1)), original);
  EXPECT_NE(LogText().find("checksum"), std::string::npos);
  // Here too the constructor has written a new file already. It holds the install's section with
  // no values, since nothing from the rejected document is used.
  EXPECT_EQ(ReadWithOracle(), "first gardenhome\ninstall gardenhome\n");
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(Prefs, UnreadableFileIsKeptAsideAndNeverOverwritten) {
  const std::string good =
      R"([["IKEY", "gardenhome"], ["IKEY", "gardenhome"], ["USER", 0], ["KVPR", "volume", "55"],
                                 ["USER", 1], ["KVPR", "name", "Rosa"]])";
  struct Case {
    const char* what;
    std::string ops;
    const char* key;
    // Applied to the file's bytes after writing.
    std::string (*damage)(std::string);
    // Chunks are read in order and what came before the fault is kept. It is "55" when the shared
    // block was complete, and empty when the fault is met at the start.
    const char* volume;  // what was read before the damage
    // A part of the logged message that tells the causes apart. In the 4 MiB case the length bytes
    // 01 00 40 00, low byte first, make 4194305, one above the limit.
    const char* reason;
  } cases[] = {
      {"cut inside the last chunk", good, kKey, [](std::string b) { return b.substr(0, b.size() - 3); }, "55",
       "ends inside"},
      {"cut inside a header", good, kKey, [](std::string b) { return b + "KVP"; }, "55", "chunk header"},
      {"another cipher key", good, "An0therKeyXY", [](std::string b) { return b; }, "", "another key"},
      {"a zero length", good, kKey, [](std::string b) { return b + std::string("USER\0\0\0\0", 8); }, "55",
       "claims 0"},
      {"a length above 4 MiB", good, kKey,
       [](std::string b) { return b + std::string("USER\x01\x00\x40\x00", 8); }, "55", "claims 4194305"},
      {"a block index of 1025",
       R"([["IKEY", "gardenhome"], ["USER", 0], ["KVPR", "volume", "55"], ["USER", 1025], ["KVPR", "late", "x"]])",
       kKey, [](std::string b) { return b; }, "55", "out of range"},
      {"an unknown chunk", good, kKey,
       [](std::string b) {
         return b + std::string(
                        "UZZZ\x02\x00\x00\x00"
                        "ab",
                        10);
       },
       "55", "unknown"},
      {"no install key first", R"([["USER", 0], ["KVPR", "volume", "55"]])", kKey,
       [](std::string b) { return b; }, "", "begin with an install key"},
      {"garbage", good, kKey, [](std::string) { return std::string("not a preferences file at all"); }, "",
       "claims"},
  };
  // Copies from earlier cases stay in the folder, so the nth case must get the nth number and must
  // not reuse one.
  int kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWithOracle(c.ops, c.key);
    const std::string damaged = c.damage(ReadText(PrefsFile()));
    WriteText(PrefsFile(), damaged);
    {
      TPrefs prefs(true);
      EXPECT_EQ(prefs.GetString("volume", "", -1), TString(c.volume));
      // Player 1024 would be in block 1025, the index that one of the cases puts out of range.
      EXPECT_EQ(prefs.GetString("late", "", 1024), TString(""));
      ++kept;
      ASSERT_TRUE(fs::exists(Kept(kept)));
      EXPECT_EQ(ReadText(Kept(kept)), damaged);
      // The damaged file was moved, not copied, so the name is free until the next save.
      EXPECT_FALSE(fs::exists(PrefsFile()));
      const std::string log = LogText();
      EXPECT_NE(log.find("kept as user:prefs.dat.damaged-" + std::to_string(kept)), std::string::npos) << log;
      EXPECT_NE(log.find(c.reason), std::string::npos) << log;
      EXPECT_EQ(log.find(kKey), std::string::npos) << "the key must never be logged";
      // Saving writes a new file and leaves the kept one alone.
      prefs.SetString("fresh", "1", -1, true);
    }
    EXPECT_EQ(ReadText(Kept(kept)), damaged);
    TPrefs reread(false);
    EXPECT_EQ(reread.GetString("fresh", "", -1), TString("1"));
    // Values read before the damage are carried into the new file together with "fresh".
    EXPECT_EQ(reread.GetString("volume", "", -1), TString(c.volume));
  }
}

TEST_F(Prefs, UnreadableFileThatCannotBeKeptAsideIsNotOverwritten) {
  WriteText(PrefsFile(), "damaged beyond reading");
  // Every name the file could be kept under is taken.
  for (int n = 1; n <= 1000; ++n) WriteText(Kept(n), "");
  TPrefs prefs(true);
  // The value may change in memory, but with no name left for a copy a save would destroy the only
  // damaged original, so Save has to fail.
  prefs.SetString("volume", "1", -1, false);
  EXPECT_FALSE(prefs.Save());
  EXPECT_EQ(ReadText(PrefsFile()), "damaged beyond reading");
  EXPECT_NE(LogText().find("could not be kept aside"), std::string::npos);
}

// A saved file that is there but cannot be read (as a player's run meets
// it) is left exactly as it is and never saved over, and the player hears
// of it; one that is only without write permission is read.
TEST_F(Prefs, SavedFileThatCannotBeReadIsLeftAndNeverSavedOver) {
  for (const thornmere_test::UnreadableFileCase& c : thornmere_test::kUnreadableFileCases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left a folder under this name, which a plain remove could not
    // delete if it were not empty.
    fs::remove_all(PrefsFile());
    {
      TPrefs writer(true);
      writer.SetString("name", "Rosa", 0, false);
      ASSERT_TRUE(writer.Save());
    }
    // Only the program's own guards keep it from writing here.
    thornmere_test::Unprivileged::OpenUp(User());
    thornmere_test::Unprivileged::OpenUp(fs::path(GetLogFilePath().CStr()).parent_path());
    if (!c.make(PrefsFile())) {
      std::printf("skipped \"%s\": files cannot be given to another user here\n", c.what);
      continue;
    }
    // Remembers whether the case put a folder in place of the file, since then there are no saved
    // players to read back afterwards.
    const std::string before = fs::is_directory(PrefsFile()) ? "<folder>" : "";
    // The log keeps growing from case to case. Only the part after this point is searched, or the
    // count of one message would include earlier rounds.
    const std::size_t logStart = LogText().size();
    ResetPlayerDataNotices();
    {
      // Root can read a file whatever its permission bits say, so the load and the saves run with
      // fewer rights for the length of this block.
      thornmere_test::Unprivileged unprivileged;
      ASSERT_TRUE(unprivileged.Active());
      TPrefs prefs(true);
      if (c.loaded) {
        EXPECT_EQ(prefs.GetLoadOutcome(), TPrefs::LoadOutcome::kLoaded);
        EXPECT_EQ(prefs.GetString("name", "", 0), TString("Rosa"));
        EXPECT_EQ(Notices(), "");
        continue;
      }
      EXPECT_EQ(prefs.GetLoadOutcome(), TPrefs::LoadOutcome::kUnreadable);
      EXPECT_EQ(prefs.GetUserCount(), 0);
      prefs.SetString("name", "Newcomer", 0, false);
      EXPECT_FALSE(prefs.Save());
      // The second attempt is there for the log check below, which expects the refusal to be
      // written once and not for each save.
      EXPECT_FALSE(prefs.Save());
    }
    EXPECT_TRUE(fs::exists(PrefsFile()));
    if (before.empty()) {
      // Only the reading right is added back; the contents must still be those saved before the
      // case began.
      fs::permissions(PrefsFile(), fs::perms::owner_read, fs::perm_options::add);
      TPrefs reread(false);
      EXPECT_EQ(reread.GetString("name", "", 0), TString("Rosa")) << "the saved player is still there";
    }
    EXPECT_FALSE(fs::exists(Kept(1)));
    EXPECT_EQ(Notices(), Notice(TPlayerDataProblem::kNotLoaded, "prefs.dat"));
    const std::string log = LogText().substr(logStart);
    EXPECT_NE(log.find("user:prefs.dat is there but could not be read"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "not saved in this run"), 1u) << "refused, and said once: " << log;
  }
}

// A file cut short keeps its players whose blocks were read to their end;
// the block the cut fell in is left out whole, so that no record stands
// without its name and the progress written after it.
TEST_F(Prefs, CutFileLeavesOutThePlayerItFellIn) {
  WriteWithOracle(R"([["IKEY", "gardenhome"], ["IKEY", "gardenhome"], ["USER", 0], ["KVPR", "curuser", "1"],
                      ["USER", 1], ["KVPR", "name", "Rosa"], ["KVPR", "persistent_data", "rosa's"],
                      ["USER", 2], ["KVPR", "current__data", "tom's snapshot"], ["KVPR", "g1_last__data", "more"],
                      ["KVPR", "name", "Tom"]])");
  const std::string whole = ReadText(PrefsFile());
  // The cut falls inside Tom's last record: his first records were read.
  WriteText(PrefsFile(), whole.substr(0, whole.size() - 5));
  TPrefs prefs(true);
  EXPECT_EQ(prefs.GetLoadOutcome(), TPrefs::LoadOutcome::kKeptAside);
  EXPECT_EQ(prefs.GetKeptAsideName(), TString("prefs.dat.damaged-1"));
  EXPECT_EQ(prefs.GetString("curuser", "", -1), TString("1"));
  EXPECT_EQ(prefs.GetString("name", "", 0), TString("Rosa"));
  EXPECT_EQ(prefs.GetString("persistent_data", "", 0), TString("rosa's"));
  EXPECT_EQ(prefs.GetData("current__data", nullptr, 0, 1), -1) << "nothing of the cut block stays";
  EXPECT_EQ(prefs.GetData("g1_last__data", nullptr, 0, 1), -1);
  EXPECT_EQ(Notices(), Notice(TPlayerDataProblem::kKeptAside, "prefs.dat.damaged-1"));
  // Blocks count the shared one as 0, so block 2 is player 1, the player asked for above.
  EXPECT_NE(LogText().find("the record of block 2 was cut"), std::string::npos) << LogText();
}

// Several saves while held are one write, at the last release; a copy kept
// aside before a change is the file as it was.
TEST_F(Prefs, HeldSavesWriteOnceAndACopyIsKeptAsItWas) {
  // Static because the hook is a plain function pointer and its lambda cannot capture a local. It
  // is set to 0 separately so that a repeated run of the test starts afresh.
  static int writes;
  writes = 0;
  sys::SetAtomicWriteHook([](sys::AtomicWriteStage stage, std::size_t) {
    // Reached once for each completed save, however many pieces were written, so it counts whole
    // files.
    if (stage == sys::AtomicWriteStage::kSynced) ++writes;
    return true;
  });
  TPrefs prefs(true);
  prefs.SetString("name", "Rosa", 0, true);
  ASSERT_EQ(writes, 1);
  prefs.HoldSaves();
  // Holds are counted. After two of them both saving setters only mark a save as due, the first
  // release leaves one hold, and the second writes both values at once.
  prefs.HoldSaves();
  prefs.SetString("a", "1", 0, true);
  prefs.SetString("b", "2", 0, true);
  EXPECT_TRUE(prefs.ReleaseSaves());
  EXPECT_EQ(writes, 1) << "an outer hold is still there";
  EXPECT_TRUE(prefs.ReleaseSaves());
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(prefs.ReleaseSaves()) << "a release without a hold changes nothing";
  EXPECT_EQ(writes, 2);
  {
    TPrefs reread(false);
    EXPECT_EQ(reread.GetString("b", "", 0), TString("2"));
  }
  // Held without a save: the release writes nothing.
  prefs.HoldSaves();
  prefs.ReleaseSaves();
  EXPECT_EQ(writes, 2);

  const std::string before = ReadText(PrefsFile());
  // This copies the file and leaves prefs.dat where it is, unlike a damaged load, which moves it
  // away. The copy still takes the next free number and raises a notice.
  EXPECT_TRUE(prefs.KeepCopyAside("a test drops something"));
  EXPECT_EQ(ReadText(Kept(1)), before);
  EXPECT_EQ(ReadText(PrefsFile()), before);
  EXPECT_EQ(Notices(), Notice(TPlayerDataProblem::kKeptAside, "prefs.dat.damaged-1"));
}

// While player data is read-only for the run, nothing is written; a save
// that fails tells the player once.
TEST_F(Prefs, ReadOnlyRunWritesNothingAndAFailedSaveIsANotice) {
  TPrefs prefs(true);
  prefs.SetString("volume", "80", -1, true);
  const std::string before = ReadText(PrefsFile());
  SetPlayerDataReadOnly("another copy plays");
  // The setter tries to save and Save tries again, yet the log line with the reason is expected
  // only once.
  prefs.SetString("volume", "20", -1, true);
  EXPECT_FALSE(prefs.Save());
  EXPECT_EQ(ReadText(PrefsFile()), before);
  EXPECT_EQ(Count(LogText(), "not saved in this run: another copy plays"), 1u) << LogText();
  EXPECT_EQ(Notices(), "") << "the refusal was told at start-up, not at each save";

  // Read-only is lifted first, so that the failures below come from the hook alone.
  SetPlayerDataReadOnly(TString());
  sys::SetAtomicWriteHook(FailAtFlushHook);
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(prefs.Save());
  // Two failed saves give one notice, so a player is not told again at each attempt.
  EXPECT_EQ(Notices(), Notice(TPlayerDataProblem::kNotSaved, "prefs.dat"));
  EXPECT_EQ(ReadText(PrefsFile()), before);
}

TEST_F(Prefs, EmptyFileIsNotDamage) {
  WriteText(PrefsFile(), "");
  // A file of zero bytes is treated like one that was never written. It has no install key at its
  // start either, but that counts as damage only when there is content.
  TPrefs prefs(true);
  EXPECT_EQ(prefs.GetUserCount(), 0);
  EXPECT_FALSE(fs::exists(Kept(1)));
}

// ---------------------------------------------------------------------------
// Saving safely

bool KillAfterFirstPiece(sys::AtomicWriteStage stage, std::size_t) {
  // SIGKILL cannot be caught, so no destructor or clean-up code runs and the disk is left as a
  // sudden end of the program would leave it.
  if (stage == sys::AtomicWriteStage::kPieceWritten) std::raise(SIGKILL);
  return true;
}

// Stops the save while data is still unwritten, but through the normal error path, so the writer
// can tidy up after itself.
bool FailAfterFirstPiece(sys::AtomicWriteStage stage, std::size_t) {
  return stage != sys::AtomicWriteStage::kPieceWritten;
}

// Here all pieces are written and only the last step before the file is put in place fails.
bool FailAtFlush(sys::AtomicWriteStage stage, std::size_t) { return stage != sys::AtomicWriteStage::kSynced; }

TEST_F(Prefs, SaveKilledInTheMiddleLeavesThePreviousFile) {
  TPrefs prefs(true);
  // Large enough that the save takes several writes.
  std::string garden(3 * sys::kAtomicWritePiece, 'g');
  prefs.SetData("garden", garden.data(), static_cast<int>(garden.size()), 0, false);
  prefs.SetString("volume", "80", -1, false);
  ASSERT_TRUE(prefs.Save());
  const std::string before = ReadText(PrefsFile());

  prefs.SetString("volume", "20", -1, false);
  // The statement runs in a child process, so the hook and the kill do not touch this one, whose
  // object still holds volume 20. If the save survived, _Exit(0) would end the child normally and
  // fail the check.
  EXPECT_EXIT(
      {
        sys::SetAtomicWriteHook(KillAfterFirstPiece);
        prefs.Save();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  EXPECT_EQ(ReadText(PrefsFile()), before);
  // The kill came in the middle: the temporary file holds one piece.
  EXPECT_EQ(fs::file_size(User() / "prefs.dat.tmp"), sys::kAtomicWritePiece);
  {
    // The leftover temporary file must not be taken for the real one: the load still gives 80, the
    // value before the interrupted save.
    TPrefs reread(false);
    EXPECT_EQ(reread.GetString("volume", "", -1), TString("80"));
    EXPECT_EQ(reread.GetData("garden", nullptr, 0, 0), static_cast<int>(garden.size()));
  }
  EXPECT_FALSE(fs::exists(Kept(1)));

  // The next save clears the leftover and goes through.
  ASSERT_TRUE(prefs.Save());
  EXPECT_FALSE(fs::exists(User() / "prefs.dat.tmp"));
  TPrefs reread(false);
  EXPECT_EQ(reread.GetString("volume", "", -1), TString("20"));
}

TEST_F(Prefs, FailedWriteLeavesThePreviousFile) {
  TPrefs prefs(true);
  // Two pieces, so that a failure after the first still leaves a part of the file unwritten.
  std::string garden(2 * sys::kAtomicWritePiece, 'g');
  prefs.SetData("garden", garden.data(), static_cast<int>(garden.size()), 0, false);
  prefs.SetString("volume", "80", -1, false);
  ASSERT_TRUE(prefs.Save());
  const std::string before = ReadText(PrefsFile());

  for (sys::AtomicWriteHook hook : {FailAfterFirstPiece, FailAtFlush}) {
    sys::SetAtomicWriteHook(hook);
    prefs.SetString("volume", "20", -1, false);
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(ReadText(PrefsFile()), before);
    // Unlike a killed save, a failed one is still running and has to remove its temporary file.
    EXPECT_FALSE(fs::exists(User() / "prefs.dat.tmp"));
  }
  EXPECT_NE(LogText().find("not saved"), std::string::npos);
  sys::SetAtomicWriteHook(nullptr);
  TPrefs reread(false);
  EXPECT_EQ(reread.GetString("volume", "", -1), TString("80"));
}

TEST_F(Prefs, SaveDoesNotFollowALinkAtTheTemporaryName) {
  WriteText(mRoot / "outside.txt", "outside");
  // A save that simply opened the temporary name would write through this link and overwrite
  // outside.txt.
  fs::create_symlink(mRoot / "outside.txt", User() / "prefs.dat.tmp");
  TPrefs prefs(true);
  prefs.SetString("volume", "1", -1, false);
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(ReadText(mRoot / "outside.txt"), "outside");
  // Had the link itself been renamed into place, prefs.dat would now point outside the data
  // folder.
  EXPECT_FALSE(fs::is_symlink(PrefsFile()));
  TPrefs reread(false);
  EXPECT_EQ(reread.GetString("volume", "", -1), TString("1"));
}

TEST_F(Prefs, SaveKeepsTheFilePermissions) {
  TPrefs prefs(true);
  ASSERT_TRUE(prefs.Save());
  // A save puts a new file in place of the old one, so the old permissions last only if they are
  // carried over. Reading and writing by the owner alone is what must come back.
  fs::permissions(PrefsFile(), fs::perms::owner_read | fs::perms::owner_write);
  prefs.SetString("volume", "1", -1, true);
  EXPECT_EQ(fs::status(PrefsFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
