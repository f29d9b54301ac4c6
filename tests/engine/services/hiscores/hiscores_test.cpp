/*
 * Checks the local high-score object: its ranking rules, medals, bounded readers and saved file.
 * Most tests pick a player with parameter 1 and a table with parameter 2, log scores or medals,
 * and then look at the result in memory, through a second object that loads the file, or through
 * an outside script that reads and writes the same format. The constructor argument decides
 * whether changes are saved; an object made with false still loads what is there. Later tests
 * damage, lock or shorten the file, change its key or make writes fail, and check that the
 * player's old data survives. The fixture gives each test an empty user folder, a key and a
 * version.
 */
#include "engine/services/hiscores/hiscores.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/player_data.h"
#include "hiscores_fixture.h"
#include "tests/support/unprivileged.h"

using namespace hiscores_test;

namespace {

class Hiscores : public HiscoresFixture {};

// The table fixes the limits: 0x7F still passes, while a byte such as 0xC3 or 0xFF, or a zero
// within the given length, fails.
TEST(HiscoreText, IsAsciiTextRejectsZeroAndLeadBytes) {
  struct Case {
    std::string text;
    bool ascii;
  } cases[] = {
      {"Player One", true}, {"", true},
      {"\x7f~!", true},     {"Jos\xC3\xA9", false},             // é in UTF-8: lead byte 0xC3
      {"\x80\xBF", true},                                       // continuation bytes alone pass
      {"\xFF", false},      {std::string("ab\0cd", 5), false},  // a zero inside the length
  };
  // The length is passed explicitly because one case holds a zero: measured up to its terminator,
  // "ab\0cd" would be just "ab" and would pass.
  for (const Case& c : cases)
    EXPECT_EQ(IsAsciiText(c.text.data(), static_cast<int>(c.text.size())), c.ascii) << c.text;
  EXPECT_FALSE(IsAsciiText(nullptr));
}

// Each group of four bytes is read lowest byte first and XORed into the result. Here 0x04030201 ^
// 0x40302010 = 0x44332211, and the lone ninth byte goes into the lowest place, giving 0x443322EE.
// No bytes give 0.
TEST(HiscoreText, XorFoldFoldsBytesIntoALittleEndianWord) {
  const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30, 0x40, 0xFF};
  EXPECT_EQ(XorFold(data, 0), 0u);
  EXPECT_EQ(XorFold(data, 4), 0x04030201u);
  EXPECT_EQ(XorFold(data, 9), 0x44332211u ^ 0xFFu);
}

// Score cases: each step logs a score for a player; the table afterwards.
TEST_F(Hiscores, ScoreTableCases) {
  struct Step {
    const char* player;
    int score;
    bool onePerPlayer;
  };
  // The expected rows read name:score:rank. A rank is one more than the number of strictly higher
  // scores, so 100, 90, 90, 80 rank 1, 2, 2, 4.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> table;
  } cases[] = {
      {"first score makes the table", {{"Ann", 10, false}}, {"Ann:10:1"}},
      {"equal scores share a rank, the next skips",
       {{"A", 100, false}, {"B", 90, false}, {"C", 90, false}, {"D", 80, false}},
       {"A:100:1", "B:90:2", "C:90:2", "D:80:4"}},
      {"a new equal score goes behind the old ones",
       {{"A", 50, false}, {"B", 50, false}, {"C", 70, false}, {"D", 50, false}},
       {"C:70:1", "A:50:2", "B:50:2", "D:50:2"}},
      {"one per player: lower and equal change nothing",
       {{"A", 50, true}, {"B", 40, true}, {"A", 50, true}, {"A", 10, true}},
       {"A:50:1", "B:40:2"}},
      {"one per player: higher replaces",
       {{"A", 50, true}, {"B", 40, true}, {"B", 60, true}},
       {"B:60:1", "A:50:2"}},
      {"without one per player a player appears twice",
       {{"A", 50, false}, {"A", 60, false}},
       {"A:60:1", "A:50:2"}},
      {"negative scores sort too",
       {{"A", -5, false}, {"B", 0, false}, {"C", -10, false}},
       {"B:0:1", "A:-5:2", "C:-10:3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the next object would load the rows of the case before and start with a filled
    // table.
    fs::remove(DataFile());
    TLkHiscores scores(true);
    scores.SetParameter(2, "Classic");
    for (const Step& step : c.steps) {
      scores.SetParameter(1, step.player);
      scores.LogScore(step.score, step.onePerPlayer, "gd");
    }
    EXPECT_EQ(Entries(scores), c.table);
    // Made with false so that it only reads: what it shows must come from the file the first
    // object saved.
    TLkHiscores reloaded(false);
    reloaded.SetParameter(2, "Classic");
    EXPECT_EQ(Entries(reloaded), c.table);  // every change was saved
  }
}

TEST_F(Hiscores, HigherScoreKeepsThePlayersGuid) {
  TLkHiscores scores(true);
  scores.SetParameter(2, "Zen");
  scores.SetParameter(1, "Ann");
  scores.LogScore(10, true, "");
  // A copy, since the next LogScore changes the entry it is compared with.
  const TString guid = scores.GetTables().at("Zen").entries[0].guid;
  EXPECT_EQ(guid.Length(), 32u);
  scores.LogScore(20, true, "");
  ASSERT_EQ(scores.GetTables().at("Zen").entries.size(), 1u);
  EXPECT_EQ(scores.GetTables().at("Zen").entries[0].guid, guid);
  EXPECT_EQ(scores.GetTables().at("Zen").entries[0].score, 20);
  // Without one per player the 30 becomes a row of its own with a new GUID, and it sorts ahead of
  // the 20, so entry 0 is now that new row.
  scores.LogScore(30, false, "");
  EXPECT_NE(scores.GetTables().at("Zen").entries[0].guid, guid);
}

// The table is filled with p0 at 1000 down to p499 at 501, so every row has a different score and
// it is clear which one gets dropped.
TEST_F(Hiscores, FullTableDropsTheLowest) {
  TLkHiscores scores(false);
  scores.SetParameter(2, "Classic");
  for (int i = 0; i < kHiscoreTableMax; ++i) {
    scores.SetParameter(1, TString::Format("p%d", i));
    scores.LogScore(1000 - i, false, "");
  }
  // Written as a number, not as kHiscoreTableMax, so that a change of the limit itself fails here.
  ASSERT_EQ(scores.GetNumScores(true), 500);
  scores.SetParameter(1, "low");
  scores.LogScore(501, false, "");  // equal to the last: behind it, so it does not fit
  scores.LogScore(10, false, "");
  EXPECT_EQ(scores.GetNumScores(true), 500);
  EXPECT_EQ(scores.GetTables().at("Classic").entries.back().name, TString("p499"));
  scores.SetParameter(1, "best");
  // 5000 goes in at the front and pushes out p499 with 501, which leaves p498 with 502 as the last
  // row.
  scores.LogScore(5000, false, "");
  EXPECT_EQ(scores.GetNumScores(true), 500);
  EXPECT_EQ(Entries(scores).front(), "best:5000:1");
  EXPECT_EQ(scores.GetTables().at("Classic").entries.back().name, TString("p498"));
}

// A per-game medal is known by its name alone, a per-mode medal by its name together with the
// mode. A repeat is ignored and the first award keeps its mode and data, so g2, b2 and g3 must not
// show up below.
TEST_F(Hiscores, MedalCases) {
  TLkHiscores scores(true);
  scores.SetParameter(1, "Ann");
  scores.SetParameter(2, "Classic");
  scores.AddMedal("Gold", false, "g1");
  scores.AddMedal("Gold", false, "g2");  // per game: once
  scores.AddMedal("Bloom", true, "b1");
  scores.AddMedal("Bloom", true, "b2");  // per mode: once in this mode
  scores.SetParameter(2, "Zen");
  scores.AddMedal("Bloom", true, "b3");  // and once more in another
  scores.AddMedal("Gold", false, "g3");
  scores.AddMedal("Gold", true, "g4");  // same name, other per text
  EXPECT_EQ(scores.GetNumEarnedMedals(), 4);
  EXPECT_EQ(scores.GetNumMedalsToSubmit(), 4);
  struct Expected {
    const char* name;
    bool perMode;
    const char* mode;
    const char* data;
  } expected[] = {{"Gold", false, "Classic", "g1"},
                  {"Bloom", true, "Classic", "b1"},
                  {"Bloom", true, "Zen", "b3"},
                  {"Gold", true, "Zen", "g4"}};
  // Medals come back in the order they were earned, not by name or mode.
  for (int i = 0; i < 4; ++i) {
    TString name, mode, data;
    bool perMode = false;
    ASSERT_TRUE(scores.GetMedal(i, &name, &perMode, &mode, &data));
    EXPECT_EQ(name, TString(expected[i].name));
    EXPECT_EQ(perMode, expected[i].perMode);
    EXPECT_EQ(mode, TString(expected[i].mode));
    EXPECT_EQ(data, TString(expected[i].data));
  }
  // Index 4 is one past the last medal. The outputs may be null here because nothing is written
  // for a missing medal.
  EXPECT_FALSE(scores.GetMedal(4, nullptr, nullptr, nullptr, nullptr));
  // Medals belong to the current player, so switching to Bob hides Ann's four without removing
  // them from the object.
  scores.SetParameter(1, "Bob");
  EXPECT_EQ(scores.GetNumEarnedMedals(), 0);
  EXPECT_FALSE(scores.GetMedal(0, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Hiscores, ReadersCopyOnlyWhatTheyAreGiven) {
  TLkHiscores scores(false);
  scores.SetParameter(2, "Classic");
  scores.SetParameter(1, "Longname");
  scores.LogScore(77, false, "gamedata");
  char name[5] = "xxxx";
  int rank = -1;
  // Five bytes hold four characters and the terminator, so "Longname" comes back as "Long". The
  // outputs passed as null are skipped.
  EXPECT_TRUE(scores.GetScore(true, 0, &rank, name, sizeof name, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(name, "Long");
  EXPECT_EQ(rank, 1);
  char untouched[4] = "abc";
  // With a size of 0 not even a terminator may be written, so the buffer keeps its old text
  // although the call succeeds.
  EXPECT_TRUE(scores.GetScore(true, 0, nullptr, untouched, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_STREQ(untouched, "abc");
  EXPECT_FALSE(scores.GetScore(true, 1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(scores.GetScore(true, -1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
  // The first argument selects the source; row 0 exists in the local table but not in the other
  // one.
  EXPECT_FALSE(scores.GetScore(false, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0));
  int score = 0;
  char data[16];
  EXPECT_TRUE(scores.GetPlayerScore(0, &score, &rank, data, sizeof data));
  EXPECT_EQ(score, 77);
  EXPECT_STREQ(data, "gamedata");
  EXPECT_FALSE(scores.GetPlayerScore(1, &score, &rank, data, sizeof data));  // no server scores
  EXPECT_FALSE(scores.GetPlayerScore(3, &score, &rank, data, sizeof data));
  // A table without any scores reads as empty: it counts 0 rows and gives no player score.
  scores.SetParameter(2, "Other");
  EXPECT_EQ(scores.GetNumScores(true), 0);
  EXPECT_FALSE(scores.GetPlayerScore(2, &score, &rank, data, sizeof data));
}

// A name longer than the reader's buffer ends before the character the cut
// falls in (a table's names are read into 64 bytes).
TEST_F(Hiscores, ReadersCutNamesOnACharacterBoundary) {
  // 62 letters leave exactly one free byte in a 64-byte buffer, after the terminator is counted. A
  // three-byte character then has room for its first byte only and must be dropped whole.
  const std::string sixtyTwo(62, 'a');
  struct Case {
    std::string name;
    int buffer;
    std::string read;
  } cases[] = {
      {"Zo\xC3\xAB", 4, "Zo"},                                      // two-byte character cut after its lead
      {"Zo\xC3\xAB", 5, "Zo\xC3\xAB"},                              // fits
      {sixtyTwo + "\xE2\x82\xAC", 64, sixtyTwo},                    // three bytes, one fits
      {sixtyTwo + "b\xF0\x9F\x8C\xB8", 64, sixtyTwo + "b"},         // four bytes, none fits
      {"\xF0\x9F\x8C\xB8\xF0\x9F\x8C\xB8", 7, "\xF0\x9F\x8C\xB8"},  // the second one cut inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLkHiscores scores(false);
    scores.SetParameter(2, "story");
    scores.SetParameter(1, TString(c.name.c_str()));
    scores.LogScore(5, true, TString());
    // Filled with x so that the text read back ends only where the reader itself put a terminator.
    std::vector<char> name(static_cast<size_t>(c.buffer), 'x');
    ASSERT_TRUE(scores.GetScore(true, 0, nullptr, name.data(), c.buffer, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(std::string(name.data()), c.read);
  }
}

// The independent reader sees what we wrote, in the file's order.
TEST_F(Hiscores, OracleReadsOurFile) {
  {
    TLkHiscores scores(true);
    scores.SetParameter(2, "Zen");
    scores.SetParameter(1, "Bob");
    // Zen is filled before Classic, yet the listing below has Classic first: the tables do not
    // follow the order in which they were used.
    scores.LogScore(30, false, "");
    scores.SetParameter(2, "Classic");
    scores.SetParameter(1, "Ann");
    // The ampersand and quotes here, and the angle brackets in the medal name below, have to be
    // escaped in the file; the listing must show them as they were given.
    scores.LogScore(50, false, "level=3 & \"more\"");
    scores.AddMedal("Gold <1>", false, "");
    scores.SetParameter(1, "Bob");
    scores.AddMedal("Bloom", true, "b");
  }
  const std::string listing = OracleRead();
  // RunCommand reports a failed script as text starting with "<failed", so this stops with the
  // script's result instead of a confusing comparison.
  ASSERT_EQ(listing.rfind("<failed", 0), std::string::npos) << listing;
  // GUIDs differ per run: blank them out before comparing.
  std::string normalised;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t guid = line.find("guid=");
    // Skips the five characters of "guid=" and replaces the 32 of the GUID. A line without a GUID,
    // such as a medal, stays as it is.
    if (guid != std::string::npos) line.replace(guid + 5, 32, "G");
    normalised += line + "\n";
  }
  // The version comes from the fixture's settings. Both medals carry mode Classic, the table
  // selected when they were earned, and Bob's row shows no gameData because his was empty.
  EXPECT_EQ(normalised,
            "score name=Classic\n"
            "  row rank=1 score=50 submit=0 guid=G name=Ann gameData=level=3 & \"more\" version=2.5\n"
            "score name=Zen\n"
            "  row rank=1 score=30 submit=0 guid=G name=Bob version=2.5\n"
            "medals user=Ann\n"
            "  medal medalname=Gold <1> type=game mode=Classic gameData= submit=0\n"
            "medals user=Bob\n"
            "  medal medalname=Bloom type=type mode=Classic gameData=b submit=0\n");
  struct stat info {};
  ASSERT_EQ(stat(DataFile().c_str(), &info), 0);
  // Only the owner may read or write the file, which can also hold a player's saved account name
  // and password. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// We read what the independent writer wrote.
TEST_F(Hiscores, WeReadTheOraclesFile) {
  // Valid content mixed with content the loader has to get past: two accounts for one player, a
  // score that is no number, a row without a GUID, unknown elements, an empty table and medals
  // without a player.
  OracleWrite(
      "<?xml version=\"1.0\"?>\n"
      "<user player=\"Ann\" name=\"ann_online\" pass=\"pw1\"/>\n"
      "<user player=\"Ann\" name=\"ann_later\" pass=\"pw2\"/>\n"
      "<score name=\"Classic\"><row rank=\"1\" score=\"90\" submit=\"1\" guid=\"" +
      std::string(32, 'a') +
      "\" name=\"Ann\" gameData=\"x&amp;y\"/>"
      "<note/><row rank=\"2\" score=\"oops\" submit=\"0\" name=\"Bob\"/></score>\n"
      "<score name=\"Empty\"></score>\n"
      "<medals user=\"Ann\"><medal medalname=\"Gold\" type=\"type\" mode=\"Classic\" gameData=\"\" "
      "submit=\"2\"/>"
      "</medals>\n"
      "<medals user=\"\"><medal medalname=\"Lost\"/></medals>\n"
      "<other/>\n");
  TLkHiscores scores(true);
  // The script's checksum has to be accepted; otherwise the document would be ignored and the
  // checks below would fail for another reason.
  EXPECT_FALSE(Contains("Checksum")) << LogText();
  scores.SetParameter(1, "Ann");
  scores.SetParameter(2, "Classic");
  // The score "oops" is read as 0 and its row is kept; the unknown element between the rows does
  // not end the table.
  EXPECT_EQ(Entries(scores), (std::vector<std::string>{"Ann:90:1", "Bob:0:2"}));
  EXPECT_EQ(scores.GetTables().count("Empty"), 0u);
  EXPECT_TRUE(scores.GetTables().at("Classic").entries[0].submitted);
  EXPECT_EQ(scores.GetTables().at("Classic").entries[0].gameData, TString("x&y"));
  TString name, password;
  ASSERT_TRUE(scores.GetSavedAccount(&name, &password));
  // Of two accounts saved for the same player, the later one in the file wins.
  EXPECT_EQ(name, TString("ann_later"));
  EXPECT_EQ(password, TString("pw2"));
  EXPECT_EQ(scores.GetNumEarnedMedals(), 1);
  // The medal's submit value of 2 takes it off the list still to be sent, though it counts as
  // earned.
  EXPECT_EQ(scores.GetNumMedalsToSubmit(), 0);
  // Only Ann's medals are kept; the group with an empty user name is dropped.
  EXPECT_EQ(scores.GetMedals().size(), 1u);
}

TEST_F(Hiscores, DamagedFileIsKeptAsideAndWeStartEmpty) {
  {
    TLkHiscores scores(true);
    scores.SetParameter(2, "Classic");
    scores.SetParameter(1, "Ann");
    scores.LogScore(50, false, "");
  }
  std::string bytes = ReadFile(DataFile());
  // Flips a single bit a third of the way in, leaving the length unchanged, so only the checksum
  // can tell that the file is damaged.
  bytes[bytes.size() / 3] ^= 0x10;
  WriteFile(DataFile(), bytes);
  {
    TLkHiscores scores(true);
    scores.SetParameter(2, "Classic");
    EXPECT_EQ(scores.GetNumScores(true), 0);
    EXPECT_TRUE(Contains("HiScores: Checksum did not match! Ignoring saved score data."));
    EXPECT_TRUE(Contains("hiscore.dat.damaged-1"));
    EXPECT_EQ(ReadFile(User() / "hiscore.dat.damaged-1"), bytes);
    // The damaged file was moved, not copied, so the next save starts a new file and cannot touch
    // the old bytes.
    EXPECT_FALSE(fs::exists(DataFile()));
    scores.SetParameter(1, "Bob");
    scores.LogScore(5, false, "");
  }
  EXPECT_EQ(ReadFile(User() / "hiscore.dat.damaged-1"), bytes);  // never overwritten
  TLkHiscores again(false);
  again.SetParameter(2, "Classic");
  EXPECT_EQ(Entries(again), std::vector<std::string>{"Bob:5:1"});
}

// A score file that is there but cannot be read (as a player's run meets
// it) is left as it is, never saved over, and the player hears of it; one
// that is only without write permission is read.
TEST_F(Hiscores, SavedFileThatCannotBeReadIsLeftAndNeverSavedOver) {
  for (const thornmere_test::UnreadableFileCase& c : thornmere_test::kUnreadableFileCases) {
    SCOPED_TRACE(c.what);
    // remove_all, because a case may have left a folder under the file's name.
    fs::remove_all(DataFile());
    {
      // A table of three rows.
      TLkHiscores scores(true);
      scores.SetParameter(2, "Classic");
      for (const char* name : {"Ann", "Bob", "Cy"}) {
        scores.SetParameter(1, name);
        scores.LogScore(10, true, "");
      }
    }
    // Taken before the case changes the file's access, as the reference for the check that nothing
    // was saved over it.
    const std::string before = ReadFile(DataFile());
    thornmere_test::Unprivileged::OpenUp(User());
    thornmere_test::Unprivileged::OpenUp(fs::path(GetLogFilePath().CStr()).parent_path());
    if (!c.make(DataFile())) {
      std::printf("skipped \"%s\": files cannot be given to another user here\n", c.what);
      continue;
    }
    const bool folder = fs::is_directory(DataFile());
    // The log keeps growing over the cases; searching from here on stops a message of an earlier
    // case from passing for this one.
    const std::size_t logStart = LogText().size();
    ResetPlayerDataNotices();
    {
      // Declared before the scores object, so it is destroyed after it: loading, logging and any
      // work on destruction happen without the extra rights.
      thornmere_test::Unprivileged unprivileged;
      ASSERT_TRUE(unprivileged.Active());
      TLkHiscores scores(true);
      scores.SetParameter(2, "Classic");
      // The case that lacks only write permission: all three rows load and the player gets no
      // notice. There is nothing further to check, so it goes on to the next case.
      if (c.loaded) {
        EXPECT_EQ(scores.GetNumScores(true), 3);
        EXPECT_FALSE(HasPlayerDataNotice());
        continue;
      }
      EXPECT_EQ(scores.GetNumScores(true), 0);
      scores.SetParameter(1, "Newcomer");
      scores.LogScore(99, true, "");
      // The table looks empty only because loading failed. Saving it with Newcomer alone would
      // destroy the three rows, so Save has to refuse.
      EXPECT_FALSE(scores.Save());
    }
    if (!folder) {
      // Gives the owner read access again, as the test must now read the file itself. A folder has
      // no content to compare.
      fs::permissions(DataFile(), fs::perms::owner_read, fs::perm_options::add);
      EXPECT_EQ(ReadFile(DataFile()), before) << "the three rows are still there";
    }
    // Unreadable is not damaged: the file must stay under its own name and not be set aside.
    EXPECT_FALSE(fs::exists(User() / "hiscore.dat.damaged-1"));
    TPlayerDataNotice notice;
    ASSERT_TRUE(TakePlayerDataNotice(&notice));
    EXPECT_EQ(notice.problem, TPlayerDataProblem::kNotLoaded);
    EXPECT_EQ(notice.subject, TString("hiscore.dat"));
    // One notice per problem: the failed load and the refused saves after it must not add a
    // second.
    EXPECT_FALSE(TakePlayerDataNotice(&notice));
    const std::string log = LogText().substr(logStart);
    EXPECT_NE(log.find("user:hiscore.dat is there but could not be read"), std::string::npos) << log;
  }
  ResetPlayerDataNotices();
}

// A file of 0, 1 or 8 bytes counts as no data, not as damage: no tables, no copy set aside and, as
// checked after the loop, no log line naming it.
TEST_F(Hiscores, ShortFileIsSilentlyIgnored) {
  for (int size : {0, 1, 8}) {
    WriteFile(DataFile(), std::string(static_cast<std::size_t>(size), 'x'));
    TLkHiscores scores(true);
    EXPECT_TRUE(scores.GetTables().empty());
    EXPECT_FALSE(fs::exists(User() / "hiscore.dat.damaged-1"));
  }
  EXPECT_EQ(LogText().find("hiscore"), std::string::npos) << LogText();
}

TEST_F(Hiscores, AFileUnderAnotherKeyFailsItsChecksum) {
  {
    TLkHiscores scores(true);
    scores.SetParameter(1, "Ann");
    scores.LogScore(1, false, "");
  }
  // Changed after the first object has written its file and gone, so only the second one works
  // with the new key. A wrong key looks the same as damage, and the file is set aside, not
  // deleted.
  SetConfig(kSettingEncryptionKey, "AnotherKey99");
  TLkHiscores scores(true);
  EXPECT_TRUE(scores.GetTables().empty());
  EXPECT_TRUE(fs::exists(User() / "hiscore.dat.damaged-1"));
}

// Refuses at whatever stage it is asked, so a save cannot get through while this hook is set.
bool FailEveryWrite(sys::AtomicWriteStage, std::size_t) { return false; }

TEST_F(Hiscores, FailedWriteKeepsTheOldFile) {
  TLkHiscores scores(true);
  scores.SetParameter(2, "Classic");
  scores.SetParameter(1, "Ann");
  scores.LogScore(50, false, "");
  const std::string before = ReadFile(DataFile());
  sys::SetAtomicWriteHook(FailEveryWrite);
  // LogScore saves by itself; that save fails here, but the row stays in the table. The explicit
  // Save below then reports the failure to its caller.
  scores.LogScore(60, false, "");
  EXPECT_FALSE(scores.Save());
  sys::SetAtomicWriteHook(nullptr);
  EXPECT_EQ(ReadFile(DataFile()), before);
  EXPECT_TRUE(Contains("hiscores: user:hiscore.dat not saved")) << LogText();
  EXPECT_EQ(Entries(scores), (std::vector<std::string>{"Ann:60:1", "Ann:50:2"}));  // still in memory
  // With the hook gone, the same object can save again, and the file receives both the old row and
  // the one whose save had failed.
  EXPECT_TRUE(scores.Save());
  TLkHiscores reloaded(false);
  reloaded.SetParameter(2, "Classic");
  EXPECT_EQ(Entries(reloaded), (std::vector<std::string>{"Ann:60:1", "Ann:50:2"}));
}

// Both scores and medals normally trigger a save, so both are tried on an object made with false.
TEST_F(Hiscores, SavingDisabledWritesNothing) {
  TLkHiscores scores(false);
  scores.SetParameter(1, "Ann");
  scores.LogScore(5, false, "");
  scores.AddMedal("Gold", false, "");
  EXPECT_FALSE(fs::exists(DataFile()));
}

TEST_F(Hiscores, EmptyKeySettingIsLoggedAndTheDevelopmentKeyUsed) {
  SetConfig(kSettingEncryptionKey, "");
  TLkHiscores scores(true);
  // A second object meets the same empty setting, which shows that the message is not repeated for
  // each object.
  TLkHiscores second(false);
  // Said once, as what happens: no error, the development key.
  EXPECT_EQ(CountOf("No encryption key set"), 1);
  EXPECT_TRUE(Contains("the high scores and the rest of the player data use the development key"));
  EXPECT_FALSE(Contains("ERROR"));
  scores.SetParameter(1, "Ann");
  scores.LogScore(5, false, "");
  // The position must be 0, meaning the listing starts with a score line. Had the script been
  // unable to read the file with the development key, its text would start with "<failed".
  EXPECT_EQ(RunCommand(kOracle + " read '" + DataFile().string() + "' " + kDevelopmentEncryptionKey)
                .rfind("score", 0),
            0u);
}

}  // namespace
