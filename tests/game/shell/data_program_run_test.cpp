// The game executable started for real (drawing off screen on purpose) on a
// data folder of the test's own, for the ways a run could lose the players'
// data: a hang-up (the terminal closed) quits in order and saves like a
// termination signal; a save refused by the file-size limit is logged and
// leaves the old file byte for byte instead of ending the program; a second
// copy on the same data folder, either quitting first, never writes its view
// over the first's, and one started without "--multiple" from another
// runtime folder does not run beside it. Each test waits on the game's log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/sys/posix/process.h"
#include "tests/game/shell/started_game.h"

// Its own namespace: the folder's test files share translation units.
namespace data_run_test {

namespace fs = std::filesystem;

// The file's identity: a save replaces the file by one renamed over it,
// whose inode and change time (to the nanosecond) differ from the old one's
// (an inode number alone may be used again).
std::string Inode(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "none";
  return std::to_string(st.st_ino) + "@" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

class DataProgramRun : public shelltest::StartedGame {
 protected:
  DataProgramRun() : StartedGame("data-program-run", {"run", "run2"}, 120) {}

  void TearDown() override {
    StartedGame::TearDown();
    SetFileRoots(TString(), TString(), TString());
  }

  // Starts the game (after `before`, a command it runs under, when given).
  int Start(const std::string& name, const std::vector<std::string>& args,
            const std::vector<std::string>& before = {}, const char* runtime = "run") {
    std::vector<std::string> argv = before;
    argv.push_back((shelltest::BinFolder() / "thornmere").string());
    argv.insert(argv.end(), args.begin(), args.end());
    return StartCommand(argv, name, {}, runtime);
  }
  fs::path Prefs() const { return UserFolder() / "prefs.dat"; }
  bool Logged(const std::string& what, const char* name = "logfile.txt") const {
    return Log(name).find(what) != std::string::npos;
  }

  // A preferences file of a player, written as the game writes it (its
  // development key), with a value of `padding` bytes beside the player.
  void SeedPrefs(std::size_t padding) {
    fs::create_directories(UserFolder());
    SetFileRoots(TString(UserFolder().c_str()), TString(), TString());
    ClearSettings();
    TPrefs prefs(true);
    prefs.SetString("name", "Ann", 0, false);
    prefs.SetInt("curuser", 0, -1, false);
    prefs.SetInt("fullscreen", 0, -1, false);
    const std::string big(padding, 'p');
    prefs.SetData("padding", big.data(), static_cast<int>(big.size()), -1, false);
    ASSERT_TRUE(prefs.Save());
    SetFileRoots(TString(), TString(), TString());
  }
};

constexpr const char* kFirstFrame = "First frame drawn";

// A hang-up ends the game as a termination signal does: in order, saved,
// with status 0 and the log's last line.
TEST_F(DataProgramRun, AHangUpQuitsInOrderAndSaves) {
  SeedPrefs(0);
  // The game starts as from a terminal, with the hang-up at its default: a
  // test run under nohup would hand its ignored hang-up down, which the game
  // rightly keeps.
  struct sigaction inherited {};
  struct sigaction fromATerminal {};
  fromATerminal.sa_handler = SIG_DFL;
  sigemptyset(&fromATerminal.sa_mask);
  ASSERT_EQ(::sigaction(SIGHUP, &fromATerminal, &inherited), 0);
  const int pid = Start("game", {});
  ::sigaction(SIGHUP, &inherited, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Logged(kFirstFrame); })) << Err("game") << Log();
  const std::string before = Inode(Prefs());
  ::kill(pid, SIGHUP);
  EXPECT_EQ(Ended(pid), 0) << Err("game") << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("a termination signal asks to quit; quitting in order"), std::string::npos) << log;
  EXPECT_EQ(log.rfind("Shut down.\n"), log.size() - 11) << log;
  EXPECT_NE(Inode(Prefs()), before) << "the players' file was saved on the way out";
}

// Under a file-size limit below the players' file, each save fails with a
// log line and the old file stays byte for byte; the game goes on and ends
// in order.
TEST_F(DataProgramRun, ASaveRefusedByTheFileSizeLimitIsLoggedAndKeepsTheOldFile) {
  SeedPrefs(300 * 1024);
  const std::string before = shelltest::WholeFile(Prefs());
  ASSERT_GT(before.size(), 300u * 1024u);
  const int pid = Start("game", {}, {"/usr/bin/prlimit", "--fsize=200000", "--"});
  // The player is told once the front end stands.
  const std::string notice = "Notice to the player: Your progress could not be saved in prefs.dat";
  ASSERT_TRUE(WaitUntil([&] { return Logged(notice) || sys::ChildHasEnded(pid, nullptr); }))
      << Err("game") << Log();
  EXPECT_EQ(Stop(pid), 0) << "ended by the limit's signal instead: " << Err("game") << Log();
  const std::string log = Log();
  EXPECT_NE(
      log.find("user:prefs.dat not saved (write failed: File too large); the previous file is unchanged"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(notice), std::string::npos) << log;
  EXPECT_EQ(shelltest::WholeFile(Prefs()), before);
}

// Two copies on one data folder with "--multiple": the second reads the
// players' files but never writes them, whichever quits first; the first
// saves as ever. A copy without "--multiple" whose runtime folder differs
// (so the lock there is not the first's) still finds the data folder taken
// and ends, leaving the first's log alone.
TEST_F(DataProgramRun, TwoCopiesOnOneDataFolderNeverWriteOverEachOther) {
  for (const bool firstQuitsFirst : {false, true}) {
    SCOPED_TRACE(firstQuitsFirst ? "the first copy quits first" : "the second copy quits first");
    std::error_code ignored;
    fs::remove_all(root_ / "data", ignored);
    fs::create_directories(root_ / "data");
    SeedPrefs(0);
    const int first = Start("first", {"--multiple"});
    ASSERT_TRUE(WaitUntil([&] { return Logged(kFirstFrame); })) << Err("first") << Log();
    const int second = Start("second", {"--multiple"}, {}, "run2");
    ASSERT_TRUE(WaitUntil([&] { return Logged(kFirstFrame, "logfile-2.txt"); })) << Err("second");
    EXPECT_TRUE(Logged("this copy reads the players' files but does not write them", "logfile-2.txt"))
        << Log("logfile-2.txt");
    EXPECT_TRUE(WaitUntil([&] {
      return Logged("Notice to the player: Another copy of the game is playing these saves", "logfile-2.txt");
    })) << Log("logfile-2.txt");

    // Without --multiple, from another runtime folder: the data folder is taken.
    const int third = Start("third", {}, {}, "run2");
    EXPECT_EQ(Ended(third), 0) << Err("third");
    EXPECT_NE(Err("third").find("another copy plays from"), std::string::npos) << Err("third");

    const std::string beforeQuits = Inode(Prefs());
    if (firstQuitsFirst) {
      EXPECT_EQ(Stop(first), 0);
      const std::string saved = Inode(Prefs());
      EXPECT_NE(saved, beforeQuits) << "the first copy saves on its way out";
      const std::string firstsSave = shelltest::WholeFile(Prefs());
      EXPECT_EQ(Stop(second), 0);
      EXPECT_EQ(Inode(Prefs()), saved) << "the second copy wrote over the first's save";
      EXPECT_EQ(shelltest::WholeFile(Prefs()), firstsSave);
    } else {
      EXPECT_EQ(Stop(second), 0);
      EXPECT_EQ(Inode(Prefs()), beforeQuits) << "the second copy wrote the players' file";
      EXPECT_EQ(Stop(first), 0);
      EXPECT_NE(Inode(Prefs()), beforeQuits) << "the first copy saves on its way out";
    }
    EXPECT_TRUE(Logged("not saved in this run: another copy of the game plays from the same data folder",
                       "logfile-2.txt"))
        << Log("logfile-2.txt");
    const std::string firstLog = Log();
    EXPECT_EQ(firstLog.rfind("Shut down.\n"), firstLog.size() - 11) << "the first copy's log was kept whole";
  }
}

}  // namespace data_run_test
