/*
 * Checks where the game puts its data: per-user, common and desktop folders, plus computer ids,
 * GUID strings, directory listings and full paths. The folder tests run in a private directory
 * tree that they reach by changing environment variables, so the real home is left alone; the
 * fixture saves those variables first and puts them back afterwards. Failures are checked twice,
 * by return value and by the line written to the log.
 */
#include "engine/platform/folders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// A private data root through XDG_DATA_HOME, a private HOME, and a log.
class Folders : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes that run at the same time out of each other's tree.
    mDir = fs::temp_directory_path() / ("thornmere-folders-" + std::to_string(std::random_device{}()));
    // Creates home only. The data root is left out on purpose, so the code under test has to
    // create it.
    fs::create_directories(mDir / "home");
    Save("XDG_DATA_HOME", mSavedData);
    Save("HOME", mSavedHome);
    Save("XDG_DESKTOP_DIR", mSavedDesktop);
    ::setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
    ::setenv("HOME", (mDir / "home").c_str(), 1);
    ::unsetenv("XDG_DESKTOP_DIR");
    ClearSettings();
    ASSERT_TRUE(LogStarted());
  }
  void TearDown() override {
    ClearSettings();
    Restore("XDG_DATA_HOME", mSavedData);
    Restore("HOME", mSavedHome);
    Restore("XDG_DESKTOP_DIR", mSavedDesktop);
    // With an error code, remove_all reports a failure instead of throwing out of the clean-up.
    std::error_code error;
    fs::remove_all(mDir, error);
  }
  // Keeps "not set" apart from "set to an empty string", so that Restore can unset a variable that
  // was not there before.
  static void Save(const char* name, std::optional<std::string>& slot) {
    const char* value = std::getenv(name);
    slot = value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot)
      ::setenv(name, slot->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // Appends the text as it stands, so rest has to begin with a slash.
  std::string Data(const std::string& rest) const { return (mDir / "data").string() + rest; }

  fs::path mDir;
  std::optional<std::string> mSavedData, mSavedHome, mSavedDesktop;
};

}  // namespace

TEST_F(Folders, PerUserAndCommonFoldersFollowXdg) {
  struct Case {
    const char* what;
    const char* publisher;  // nullptr: setting absent
    bool common;
    std::string expected;
  };
  // The common folder sits between publisher and title. With an empty publisher that level drops
  // out, giving /common/Garden Game/ under the root. The refused name falls back to the default
  // publisher and still succeeds.
  const Case cases[] = {
      {"default publisher", nullptr, false, Data("/Larkspan/Garden Game/")},
      {"common is a sibling under the publisher", nullptr, true, Data("/Larkspan/common/Garden Game/")},
      {"own publisher", "Acme", false, Data("/Acme/Garden Game/")},
      {"empty publisher puts the title under the root", "", false, Data("/Garden Game/")},
      {"empty publisher, common", "", true, Data("/common/Garden Game/")},
      {"a publisher that climbs out is refused", "../escape", false, Data("/Larkspan/Garden Game/")},
  };
  for (const Case& c : cases) {
    // Clears the publisher of the previous row, which the row with a null publisher would
    // otherwise inherit.
    ClearSettings();
    if (c.publisher) SetConfig("publisher", c.publisher);
    char out[4096];
    ASSERT_EQ(GetAppDataFolder(c.common, "Garden Game", out, sizeof(out)), 0) << c.what;
    EXPECT_EQ(std::string(out), c.expected) << c.what;
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.what;
  }
  // "../escape" below the data root would have ended up here.
  EXPECT_FALSE(fs::exists(mDir / "escape"));
  EXPECT_NE(
      LogText().find("ERROR: the publisher \"../escape\" is not a plain folder name; using \"Larkspan\""),
      std::string::npos);
}

TEST_F(Folders, DefaultRootIsLocalShareInHome) {
  ::unsetenv("XDG_DATA_HOME");
  char out[4096];
  ASSERT_EQ(GetAppDataFolder(false, "G", out, sizeof(out)), 0);
  EXPECT_EQ(std::string(out), (mDir / "home" / ".local/share/Larkspan/G/").string());
  // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
  ::setenv("XDG_DATA_HOME", "relative/path", 1);
  EXPECT_EQ(std::string(GetDataRoot().CStr()), (mDir / "home" / ".local/share").string());
}

TEST_F(Folders, PathThatDoesNotFitCreatesNothing) {
  char out[16];
  const std::string expected = Data("/Larkspan/G/");
  // A path that is too long returns its length, without the terminating zero, so a caller can tell
  // it from 0 for success and -1 for failure.
  EXPECT_EQ(GetAppDataFolder(false, "G", out, sizeof(out)), static_cast<int>(expected.size()));
  EXPECT_EQ(std::strlen(out), sizeof(out) - 1);  // the root, cut and terminated
  EXPECT_FALSE(fs::exists(Data("/Larkspan")));
}

TEST_F(Folders, MissingOrUnwritableFolderFailsWithALogLine) {
  // A root below a regular file can never be created.
  std::ofstream(mDir / "plain") << "x";
  ::setenv("XDG_DATA_HOME", (mDir / "plain" / "data").c_str(), 1);
  char out[4096];
  EXPECT_EQ(GetAppDataFolder(false, "G", out, sizeof(out)), -1);

  // A publisher folder that is a file.
  ::setenv("XDG_DATA_HOME", (mDir / "data").c_str(), 1);
  // The root itself is fine this time; the obstacle is a regular file where the publisher folder
  // belongs.
  fs::create_directories(mDir / "data");
  std::ofstream(mDir / "data" / "Larkspan") << "x";
  EXPECT_EQ(GetAppDataFolder(false, "G", out, sizeof(out)), -1);

  // Titles that are not one plain folder name, or missing arguments.
  EXPECT_EQ(GetAppDataFolder(false, "../G", out, sizeof(out)), -1);
  EXPECT_EQ(GetAppDataFolder(false, "..", out, sizeof(out)), -1);
  EXPECT_EQ(GetAppDataFolder(false, nullptr, out, sizeof(out)), -1);
  EXPECT_EQ(GetAppDataFolder(false, "G", nullptr, 10), -1);

  // Start-up falls back to the given folder.
  const TDataFolders folders = SetupDataFolders("G", "/fallback/folder");
  EXPECT_FALSE(folders.userOk);
  EXPECT_STREQ(folders.user.CStr(), "/fallback/folder");
  EXPECT_STREQ(folders.common.CStr(), "/fallback/folder");
  EXPECT_STREQ(folders.desktop.CStr(), "/fallback/folder");

  const std::string log = LogText();
  EXPECT_NE(log.find("ERROR: GetAppDataFolder: the data folder " + (mDir / "plain" / "data").string() +
                     " does not exist and cannot be created"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: GetAppDataFolder: the data folder " + Data("/Larkspan/G/") +
                     " cannot be created or is not writable"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: GetAppDataFolder: the title \"../G\" is not a plain folder name"),
            std::string::npos);
  EXPECT_NE(log.find("ERROR: no per-user data folder; using /fallback/folder"), std::string::npos);
}

TEST_F(Folders, SetupDataFoldersDropsTheTrailingSlash) {
  // The desktop folder is used only if it exists; once it is removed below, the per-user folder
  // takes its place.
  fs::create_directories(mDir / "home" / "Desktop");
  const TDataFolders folders = SetupDataFolders("Thornmere", "/unused");
  EXPECT_TRUE(folders.userOk);
  EXPECT_EQ(std::string(folders.user.CStr()), Data("/Larkspan/Thornmere"));
  EXPECT_EQ(std::string(folders.common.CStr()), Data("/Larkspan/common/Thornmere"));
  EXPECT_EQ(std::string(folders.desktop.CStr()), (mDir / "home" / "Desktop").string());

  fs::remove(mDir / "home" / "Desktop");
  EXPECT_EQ(std::string(SetupDataFolders("Thornmere", "/unused").desktop.CStr()),
            Data("/Larkspan/Thornmere"));
}

TEST_F(Folders, DesktopFolderReportsTheSizeItNeeds) {
  char out[4096];
  // Neither the variable nor a Desktop folder in the private home exists yet.
  EXPECT_EQ(GetDesktopFolder(out, sizeof(out)), -1);
  fs::create_directories(mDir / "desk");
  ::setenv("XDG_DESKTOP_DIR", (mDir / "desk").c_str(), 1);
  ASSERT_EQ(GetDesktopFolder(out, sizeof(out)), 0);
  EXPECT_EQ(std::string(out), (mDir / "desk").string());
  char tiny[4];
  // The size returned here counts the terminating zero, hence the + 1, unlike the length from
  // GetAppDataFolder.
  EXPECT_EQ(GetDesktopFolder(tiny, sizeof(tiny)), static_cast<int>((mDir / "desk").string().size() + 1));
  EXPECT_EQ(GetDesktopFolder(nullptr, 10), -1);
}

TEST(ComputerId, IsSixteenPrintableCharactersAndStable) {
  const TString first = GetComputerId();
  EXPECT_EQ(first.Length(), 16u);
  for (unsigned i = 0; i < first.Length(); ++i)
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(first.CharAt(i)))) << first.CStr();
  EXPECT_EQ(GetComputerId(), first);

  // The two inputs differ in one byte, 1 against 2, and that must be enough to change the id.
  const std::uint8_t a[8] = {0x02, 0xfc, 0, 0, 0, 1, 0, 0};
  const std::uint8_t b[8] = {0x02, 0xfc, 0, 0, 0, 2, 0, 0};
  EXPECT_EQ(ComputerIdFromBytes(a), ComputerIdFromBytes(a));
  EXPECT_NE(ComputerIdFromBytes(a), ComputerIdFromBytes(b));
}

TEST(Guid, StringIsThirtyTwoLowerHexDigitsInWordOrder) {
  TGuid guid;
  for (int i = 0; i < 16; ++i) guid.bytes[i] = static_cast<std::uint8_t>(i);
  // The bytes are taken as four 32-bit words, each written from its highest byte down: 00 01 02 03
  // becomes 03020100.
  EXPECT_STREQ(GuidToString(guid).CStr(), "03020100070605040b0a09080f0e0d0c");

  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string text = NewGuidString().CStr();
    ASSERT_EQ(text.size(), 32u);
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text;
    seen.insert(text);
  }
  // No two of the fifty strings may be equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST_F(Folders, DirectoryListingSkipsFoldersUnlessAsked) {
  const fs::path dir = mDir / "list";
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.txt") << "a";
  std::ofstream(dir / "b.xml") << "b";

  // Once with a trailing slash and once without: both forms must work. Sets are compared because
  // directory order is not fixed.
  TDirectoryIterator files((dir.string() + "/").c_str());
  std::set<std::string> names;
  TString name;
  while (files.Next(name)) names.insert(name.CStr());
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.xml"}));
  EXPECT_FALSE(files.Next(name));  // closed at the end

  // Passing the isFolder pointer is what asks for folders; without it "sub" was skipped.
  TDirectoryIterator all(dir.c_str());
  std::set<std::string> entries;
  bool isFolder = false;
  while (all.Next(name, &isFolder)) entries.insert(std::string(name.CStr()) + (isFolder ? "/" : ""));
  EXPECT_EQ(entries, (std::set<std::string>{"a.txt", "b.xml", "sub/"}));

  // A folder that does not exist and an iterator that was never opened both just report the end.
  TDirectoryIterator missing((dir / "nope").c_str());
  EXPECT_FALSE(missing.Next(name));
  TDirectoryIterator none;
  EXPECT_FALSE(none.Open(nullptr));
  EXPECT_FALSE(none.Next(name, &isFolder));
}

// Dots are resolved in the text, so the paths need not exist. Empty input stays empty and does not
// become the current folder.
TEST(FullPath, IsAbsoluteAndNormal) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(std::string(GetFullPath("a/../b/./c").CStr()), cwd + "/b/c");
  EXPECT_STREQ(GetFullPath("/x/y/../z").CStr(), "/x/z");
  EXPECT_STREQ(GetFullPath("").CStr(), "");
}
