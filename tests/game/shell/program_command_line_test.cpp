// The built programs as a user meets them on the command line: help and the
// version, a line they do not understand, and a start without a display.
// Each runs the real executable with its own data and lock folders, and no
// display unless a case sets one, so a program that tried to open a window
// would fail instead of printing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

using tool_test::ToolResult;
using tool_test::ToolTest;

const char* const kPrograms[] = {"thornmere", "thornmere-sprite-demo", "thornmere-window-demo",
                                 "mvec-font", "thornmere-lua",         "thornmere-pack"};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class ProgramCommandLine : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    tool_test::fs::create_directories(root() / "data");
    tool_test::fs::create_directories(root() / "run");
  }
  // The program with the arguments, without a display (SDL_VIDEODRIVER as
  // given, or unset), its data and lock folders under root(); at most a
  // minute, so that a program that hangs fails the test instead.
  ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& videoDriver = std::string()) {
    std::vector<std::string> argv = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    if (!videoDriver.empty()) argv.push_back("SDL_VIDEODRIVER=" + videoDriver);
    argv.insert(argv.end(), {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + (root() / "data").string(),
                             "XDG_RUNTIME_DIR=" + (root() / "run").string(), "timeout", "60",
                             tool_test::ToolPath(program.c_str()).string()});
    argv.insert(argv.end(), args.begin(), args.end());
    return Run("/usr/bin/env", root(), argv);
  }
  // Nothing but the two empty folders: no data folder, log or lock.
  void ExpectNothingWritten(const std::string& what) {
    EXPECT_EQ(AllPaths(), (std::set<std::string>{"data", "run"})) << what;
  }
};

TEST_F(ProgramCommandLine, HelpAndVersionPrintAndEndBeforeAnythingStarts) {
  for (const char* program : kPrograms) {
    for (const char* arg : {"--help", "-h", "--version"}) {
      const std::string what = std::string(program) + " " + arg;
      const ToolResult r = RunProgram(program, {arg});
      EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
      EXPECT_EQ(r.err, "") << what;
      if (std::string(arg) == "--version") {
        EXPECT_EQ(FirstLine(r.out).rfind(std::string(program) + " 0.", 0), 0u) << what << ": " << r.out;
      } else {
        EXPECT_NE(r.out.find(std::string("usage: ") + program), std::string::npos) << what << ": " << r.out;
      }
      ExpectNothingWritten(what);
    }
  }
  // The game's help lists the forms its README gives.
  const std::string help = RunProgram("thornmere", {"--help"}).out;
  for (const char* form : {"options=KEY=VALUE", "-wd=FOLDER", "-url=ADDRESS", "--cheat CODE", "--stringtest",
                           "--multiple", "-wnd="})
    EXPECT_NE(help.find(form), std::string::npos) << form;
  EXPECT_NE(RunProgram("thornmere-sprite-demo", {"--help"}).out.find("--frames N"), std::string::npos);
  EXPECT_NE(RunProgram("mvec-font", {"--help"}).out.find("0x10FFFF"), std::string::npos)
      << "the help explains the code point ranges";
}

// Status 2 and a first line on standard error that names the problem;
// nothing started (no data folder, log or lock).
TEST_F(ProgramCommandLine, LinesNotUnderstoodEndWithStatusTwoAndNameTheProblem) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* problem;
  };
  const Case cases[] = {
      {"thornmere", {"--bogus"}, "thornmere: unknown option '--bogus'"},
      {"thornmere", {"stray"}, "unexpected argument 'stray'"},
      {"thornmere", {"options=a=1", "word"}, "unexpected argument 'word'"},
      {"thornmere", {"-wd="}, "-wd= needs a folder"},
      {"thornmere", {"-wd=no/such/folder"}, "-wd=no/such/folder: no such folder"},
      {"thornmere", {"-wd=run"}, "-wd=run holds no assets/ folder"},
      {"thornmere", {"-url="}, "-url= needs an address"},
      {"thornmere", {"--help", "--bogus"}, "unknown option '--bogus'"},
      {"thornmere-sprite-demo", {"--frames"}, "--frames needs a number N"},
      {"thornmere-sprite-demo",
       {"--frames", "ten"},
       "--frames needs a whole number of at least 1, not 'ten'"},
      {"thornmere-sprite-demo", {"--frames=0"}, "not '0'"},
      {"thornmere-sprite-demo", {"-x"}, "thornmere-sprite-demo: unknown option '-x'"},
      {"thornmere-window-demo", {"--frames"}, "--frames needs a value"},
      {"thornmere-window-demo", {"--frames", "3x"}, "--frames needs a whole number of at least 1, not '3x'"},
      {"thornmere-window-demo", {"--colour", "ffffff"}, "thornmere-window-demo: unknown option '--colour'"},
      {"thornmere-window-demo", {"frames"}, "unexpected argument 'frames'"},
      {"mvec-font", {"--bogus", "a", "b"}, "mvec-font: unknown option '--bogus'"},
      {"mvec-font", {"font.ttf"}, "needs a font file and an output file (1 given)"},
      {"mvec-font", {"--cover", "65-", "a", "b"}, "bad code point list '65-'"},
      {"mvec-font", {"a", "b", "--cover"}, "--cover needs a value"},
      {"thornmere-lua", {"-q", "x.lua"}, "thornmere-lua: unknown option '-q'"},
      {"thornmere-pack", {"list", "--zap"}, "thornmere-pack: unknown option '--zap'"},
      {"thornmere-pack", {"unpack", "a.lkp"}, "thornmere-pack: unknown command 'unpack'"},
  };
  for (const Case& c : cases) {
    std::string what = c.program;
    for (const std::string& arg : c.args) what += " " + arg;
    const ToolResult r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
    EXPECT_NE(FirstLine(r.err).find(c.problem), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
    ExpectNothingWritten(what);
  }
}

// Without a display and without SDL_VIDEODRIVER the programs that open a
// window say so and end; the driver chosen on purpose still draws off screen.
TEST_F(ProgramCommandLine, WithoutADisplayTheWindowProgramsSaySoAndEnd) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"thornmere", {}},
      {"thornmere-sprite-demo", {"--multiple"}},
      {"thornmere-window-demo", {"--frames", "1"}},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunProgram(c.program, c.args);
    EXPECT_NE(r.status, 0) << c.program;
    EXPECT_NE(r.status, 124) << c.program << " ran until the time limit";
    EXPECT_NE(r.err.find(std::string(c.program) + ": cannot open a display"), std::string::npos)
        << c.program << ": " << r.err;
  }
  const ToolResult offscreen = RunProgram("thornmere-window-demo", {"--frames", "1"}, "offscreen");
  EXPECT_EQ(offscreen.status, 0) << offscreen.err;
}

}  // namespace
