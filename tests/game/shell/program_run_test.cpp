// The game executable started for real, drawing off screen on purpose
// (SDL_VIDEODRIVER=offscreen): two copies side by side with "--multiple",
// each keeping a log of its own, and window user messages posted inside the
// process (as SDL user events, by a handler module) reaching the game state
// "windowmessage".
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/sys/posix/process.h"
#include "tests/game/shell/started_game.h"

namespace {

namespace fs = std::filesystem;

class ProgramRun : public shelltest::StartedGame {
 protected:
  ProgramRun() : StartedGame("program-run", {"run"}, 90) {}

  int Start(const fs::path& game, const std::string& name, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {game.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartCommand(argv, name, env);
  }
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The second copy finds the first one's log in use and writes its own; the
// first copy's log is never restarted, and each ends complete. Every line
// carries the time to the millisecond, and the first drawn frame is logged.
TEST_F(ProgramRun, TwoCopiesWithMultipleEachKeepTheirLog) {
  const fs::path game = shelltest::BinFolder() / "thornmere";
  const int first = Start(game, "first", {"--multiple"});
  // Its log holds a line once it has taken its log's lock.
  ASSERT_TRUE(WaitUntil([&] { return Log().find("thornmere, version") != std::string::npos; }))
      << Err("first") << Log();
  const int second = Start(game, "second", {"--multiple"});
  for (const char* name : {"logfile.txt", "logfile-2.txt"}) {
    ASSERT_TRUE(WaitUntil([&] { return Log(name).find("First frame drawn") != std::string::npos; }))
        << name << "\n"
        << Err("first") << Err("second") << Log(name);
  }
  EXPECT_NE(
      Log("logfile-2.txt").find("Another running copy writes logfile.txt: this one writes logfile-2.txt"),
      std::string::npos);

  EXPECT_EQ(Stop(second), 0) << Err("second");
  EXPECT_EQ(Stop(first), 0) << Err("first");
  const std::regex stamped(
      R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 0-9][0-9] \d\d:\d\d:\d\d\.\d{3} \d{4}: )");
  for (const char* name : {"logfile.txt", "logfile-2.txt"}) {
    const std::string log = Log(name);
    SCOPED_TRACE(std::string(name) + ":\n" + log);
    EXPECT_EQ(Count(log, "thornmere, version"), 1u) << "one start in each log";
    EXPECT_EQ(Count(log, "First frame drawn"), 1u);
    EXPECT_EQ(log.rfind("Shut down.\n"), log.size() - 11) << "the last line";
    EXPECT_TRUE(std::regex_search(log, stamped));
  }
  EXPECT_EQ(Log().find("this one writes"), std::string::npos);
}

// Window user messages posted into the process as SDL user events: number 0
// sets "windowmessage" to its argument, the others (2 would go to a host
// window, 100 to no one) change nothing.
TEST_F(ProgramRun, UserMessagesPostedInTheProcessReachTheGameState) {
  // An install of the game's own whose asset folder holds the module.
  const fs::path install = root_ / "install";
  fs::create_directories(install);
  std::error_code error;
  fs::create_hard_link(shelltest::BinFolder() / "thornmere", install / "thornmere", error);
  if (error) fs::copy_file(shelltest::BinFolder() / "thornmere", install / "thornmere");
  fs::copy(shelltest::BinFolder() / "assets", install / "assets", fs::copy_options::recursive);
  fs::copy_file(shelltest::BinFolder() / "tests" / "shell_modules" / "usermessages.lkmod",
                install / "assets" / "usermessages.lkmod");
  const fs::path noted = root_ / "capture" / "module.txt";
  const int game = Start(install / "thornmere", "game", {}, {"THORNMERE_MODULE_LOG=" + noted.string()});
  ASSERT_TRUE(WaitUntil([&] {
    return shelltest::WholeFile(noted).find("windowmessage=31") != std::string::npos;
  })) << shelltest::WholeFile(noted)
      << Err("game") << Log();
  EXPECT_EQ(Stop(game), 0) << Err("game");
  EXPECT_EQ(shelltest::WholeFile(noted), "posted=5\nwindowmessage=7\nwindowmessage=-12\nwindowmessage=31\n");
}

}  // namespace
