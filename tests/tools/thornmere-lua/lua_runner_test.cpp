// thornmere-lua end to end: files named by scripts, the command line's
// habits (help, version, -e with a script), and the refusals that keep a
// user's files safe.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_test::ReadBytes;
using tool_test::ToolResult;
using tool_test::WriteBytes;

class LuaRunner : public tool_test::ToolTest {
 protected:
  ToolResult Lua(const std::vector<std::string>& args) { return Lua(root(), args); }
  ToolResult Lua(const fs::path& cwd, const std::vector<std::string>& args) {
    return Run(tool_test::ToolPath("thornmere-lua"), cwd, args);
  }
};

// dofile, loadfile and require reach files by plain path: relative to the
// working folder, absolute, and (for require) in the script's own folder.
TEST_F(LuaRunner, ScriptsReachFilesByRelativeAndAbsolutePaths) {
  WriteBytes(root() / "lib" / "helper.lua", "return 'relative'\n");
  WriteBytes(root() / "abs.lua", "return 'absolute'\n");
  WriteBytes(root() / "app" / "mod.lua", "return {where = 'script folder', name = _REQUIREDNAME}\n");
  WriteBytes(root() / "app" / "main.lua",
             "print(dofile('lib/helper.lua'))\n"
             "print(loadfile('lib/helper.lua')())\n"
             "print(dofile(arg[1]))\n"
             "local m = require('mod')\n"
             "print(m.where, m.name)\n"
             "print(loadfile('lib'))\n"
             "print(pcall(dofile, 'nowhere.lua'))\n");
  const std::string absolute = (root() / "abs.lua").string();
  ToolResult r = Lua({"app/main.lua", absolute});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "relative\n"
            "relative\n"
            "absolute\n"
            "script folder\tmod\n"
            "nil\tcannot read lib: " +
                std::string(std::strerror(EISDIR)) +
                "\n"
                "false\tcannot read nowhere.lua: " +
                std::string(std::strerror(ENOENT)) + "\n");
}

// The game's names for files under the working folder work too, so the
// engine's scripts run here unchanged: "::name" (with either separator) in
// the working folder, and a relative name missing there in assets/ (where
// the game finds its scripts); plain paths still come first.
TEST_F(LuaRunner, ScriptsReachFilesByTheGamesNames) {
  WriteBytes(root() / "assets" / "scripts" / "lib.lua", "return 'asset tree'\n");
  WriteBytes(root() / "assets" / "scripts" / "mod.lua", "return 'required'\n");
  WriteBytes(root() / "top.lua", "return 'working folder'\n");
  WriteBytes(root() / "scripts" / "both.lua", "return 'plain path first'\n");
  WriteBytes(root() / "assets" / "scripts" / "both.lua", "return 'not this one'\n");
  WriteBytes(root() / "main.lua",
             "print(dofile('::top.lua'))\n"
             "print(dofile('::assets/scripts/lib.lua'))\n"
             "print(dofile('::assets\\\\scripts\\\\lib.lua'))\n"
             "print(loadfile('scripts/lib.lua')())\n"
             "print(dofile('scripts/both.lua'))\n"
             "print(require('::assets/scripts/mod'))\n"
             "print(pcall(dofile, '::nowhere.lua'))\n"
             "print(pcall(dofile, 'user:prefs.lua'))\n");
  ToolResult r = Lua({"main.lua"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "working folder\n"
            "asset tree\n"
            "asset tree\n"
            "asset tree\n"
            "plain path first\n"
            "required\n"
            "false\tcannot read ::nowhere.lua: " +
                std::string(std::strerror(ENOENT)) +
                "\n"
                "false\tcannot read user:prefs.lua: " +
                std::string(std::strerror(ENOENT)) + "\n");
}

TEST_F(LuaRunner, HelpAndVersionGoToStandardOutputAndNameEveryOption) {
  ToolResult help = Lua({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option : {"-e TEXT", "-l", "-c OUT", "-s", "--help", "--version", "--"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  ToolResult version = Lua({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("thornmere-lua ") + THORNMERE_VERSION + "\n");
  ToolResult unknown = Lua({"-q", "x.lua"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown option"), std::string::npos);
  EXPECT_NE(unknown.err.find("usage:"), std::string::npos);
}

// -e texts run in order before the script, in the same state.
TEST_F(LuaRunner, TextsGivenWithERunBeforeTheScript) {
  WriteBytes(root() / "show.lua", "print(x + y, arg[0], arg[1])\n");
  ToolResult r = Lua({"-e", "x = 40", "-e", "y = 2", "show.lua", "one"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "42\tshow.lua\tone\n");
  ToolResult both = Lua({"-e", "x = 1", "-c", "out.luac", "show.lua"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("one chunk"), std::string::npos);
}

// Compiling a script over itself would lose the source: refused, whatever
// spelling the output path has.
TEST_F(LuaRunner, CompilingOverTheScriptItselfIsRefused) {
  const std::string source = "print('kept')\n";
  WriteBytes(root() / "s.lua", source);
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-c", "s.lua", "s.lua"}, std::vector<std::string>{"-c", "./s.lua", "s.lua"},
        std::vector<std::string>{"-c", (root() / "s.lua").string(), "s.lua"}}) {
    ToolResult r = Lua(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_NE(r.err.find("refusing to write the chunk over its own script"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(root() / "s.lua"), source);
  }
  ToolResult compiled = Lua({"-c", "s.luac", "s.lua"});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  ToolResult ran = Lua({"s.luac"});
  EXPECT_EQ(ran.out, "kept\n");
}

// Wrong files give the reason and the name, with the file-error status.
TEST_F(LuaRunner, FileErrorsNameTheFileAndTheReason) {
  fs::create_directories(root() / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"folder"}, "cannot read folder: " + std::string(std::strerror(EISDIR))},
      {{"missing.lua"}, "cannot read missing.lua: " + std::string(std::strerror(ENOENT))},
      {{"-l", "folder"}, "cannot read folder: " + std::string(std::strerror(EISDIR))},
  };
  for (const Case& c : cases) {
    ToolResult r = Lua(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  WriteBytes(root() / "ok.lua", "return 1\n");
  ToolResult write = Lua({"-c", "folder", "ok.lua"});
  EXPECT_EQ(write.status, 2);
  EXPECT_NE(write.err.find("cannot write folder"), std::string::npos) << write.err;
}

}  // namespace
