// The command line: how the arguments become one line and come back from it,
// and what the switches of that line read.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/entry/command_line.h"
#include "tests/support/python_oracle.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Parses with an empty program description, so only the engine's own switches are known. The check
// is not fatal: after a refusal the test goes on with whatever args holds, and the reason is in
// the failure message.
TCommandLine Parsed(const char* line, std::string* error = nullptr) {
  TCommandLine args;
  std::string why;
  EXPECT_TRUE(ParseCommandLine(line, TProgramDescription(), &args, &why)) << line << ": " << why;
  if (error) *error = why;
  return args;
}

TEST(CommandLine, OptionPairs) {
  struct Case {
    const char* line;
    // A list of pairs and not a map, so the order of the options is checked too.
    Pairs expected;
  };
  // After options= the list continues through "&" and through separate KEY=VALUE arguments. Each
  // piece is split at its first "=", so a==b gives the value "=b". A piece without "=" that
  // follows an "&" ends the list quietly and the line is still accepted: in a=1 b=2&flag&c=3 the
  // c=3 is dropped. In "--cheat b=2" the b=2 is the cheat code and never reaches the list.
  const Case cases[] = {
      {"options=a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}},
      // Blanks between arguments carry no meaning (a shell drops them too).
      {"options=a=1  b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=x", {}},  // no "="
      {"options=a=", {{"a", ""}}},
      {"options=a=&b=2", {{"a", ""}, {"b", "2"}}},
      {"--multiple options=k=v", {{"k", "v"}}},
      {"options=", {}},
      {"options= a=1", {{"a", "1"}}},
      {"", {}},
      // A switch ends the list; its value stays its own.
      {"options=a=1 -url=http://h/?x=1&y=2", {{"a", "1"}}},
      {"options=a=1 --cheat b=2", {{"a", "1"}}},
      // A piece without "=" ends the list.
      {"options=a=1&flag&b=2", {{"a", "1"}}},
      {"options=a=1 b=2&flag&c=3 --multiple", {{"a", "1"}, {"b", "2"}}},
      // Empty keys are skipped, the list goes on.
      {"options==1&b=2", {{"b", "2"}}},
      // Keys and values keep their case and everything but the separators.
      {"options=Key.Name=Some:Value/1", {{"Key.Name", "Some:Value/1"}}},
      {"options=a==b", {{"a", "=b"}}},
      {"options=a=1&", {{"a", "1"}}},
      // A quoted argument keeps its blanks, and no quote enters a key.
      {"\"options=msg=hello world\"", {{"msg", "hello world"}}},
      {"options=\"msg=hello world\"&b=2", {{"msg", "hello world"}, {"b", "2"}}},
      {"options=q=\\\"x\\\"", {{"q", "\"x\""}}},
      // Text that looks like a switch is a value.
      {"options=note=--multiple", {{"note", "--multiple"}}},
      {"options=a=-wnd=1 b=options=c", {{"a", "-wnd=1"}, {"b", "options=c"}}},
      // Two lists.
      {"options=a=1 --stringtest options=b=2", {{"a", "1"}, {"b", "2"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.line).options, c.expected) << c.line;
}

TEST(CommandLine, SwitchesAreWholeArguments) {
  // The has... members tell a switch that was not given from one given without a value: --cheat at
  // the end of the line sets hasCheat and leaves the code empty.
  struct Case {
    const char* line;
    bool multiple, hostWindow, hasCheat;
    const char* cheat;
    bool hasFolder;
    const char* folder;
    bool hasUrl;
    const char* url;
  };
  // --cheat takes the next argument whatever it looks like, so in "--cheat --multiple" the second
  // word is the code and multiple stays false. The value of -wnd= does not decide the flag: 1a2b
  // and 0 both set hostWindow.
  const Case cases[] = {
      {"--cheat ABC", false, false, true, "ABC", false, "", false, ""},
      {"--cheat", false, false, true, "", false, "", false, ""},  // last on the line
      {"--cheat=XYZ", false, false, true, "XYZ", false, "", false, ""},
      {"--cheat --multiple", false, false, true, "--multiple", false, "", false, ""},
      {"-wd=\"/tmp/a b\" --cheat Z", false, false, true, "Z", true, "/tmp/a b", false, ""},
      {"\"-wd=/tmp/a b\"", false, false, false, "", true, "/tmp/a b", false, ""},
      {"-url=http://example.org/x?y=1", false, false, false, "", false, "", true, "http://example.org/x?y=1"},
      // Switches inside values are values.
      {"-url=http://h/?q=-wnd=1", false, false, false, "", false, "", true, "http://h/?q=-wnd=1"},
      {"-url=http://h/?m=--multiple --multiple", true, false, false, "", false, "", true,
       "http://h/?m=--multiple"},
      {"-wd=/srv/--multiple", false, false, false, "", true, "/srv/--multiple", false, ""},
      {"-wnd=1a2b", false, true, false, "", false, "", false, ""},
      {"--multiple -wnd=0", true, true, false, "", false, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TCommandLine args = Parsed(c.line);
    EXPECT_EQ(args.multiple, c.multiple);
    EXPECT_EQ(args.hostWindow, c.hostWindow);
    EXPECT_EQ(args.hasCheat, c.hasCheat);
    EXPECT_EQ(args.cheatCode, c.cheat);
    EXPECT_EQ(args.hasWorkingFolder, c.hasFolder);
    EXPECT_EQ(args.workingFolder, c.folder);
    EXPECT_EQ(args.hasDownloadUrl, c.hasUrl);
    EXPECT_EQ(args.downloadUrl, c.url);
  }
  // Switches that the table has no columns for, all on one line, which also shows that they do not
  // disturb each other.
  const TCommandLine flags = Parsed("--axtest --stringtest -pq=1 -host=browser -h --version");
  EXPECT_TRUE(flags.hostedTest);
  EXPECT_TRUE(flags.stringTest);
  EXPECT_TRUE(flags.pqMode);
  EXPECT_EQ(flags.hostProgram, "browser");
  EXPECT_TRUE(flags.help);
  EXPECT_TRUE(flags.version);
}

// Everything that is not understood is refused with one line that names it;
// a program's own switch takes a whole number of at least 1.
TEST(CommandLine, RefusedLinesNameTheProblem) {
  // A program that brings one switch of its own. The same description is used for each row, so a
  // result cannot depend on what an earlier row registered.
  TProgramDescription demo;
  demo.name = "demo";
  demo.switches.push_back({"--frames", "N", "frames"});
  struct Case {
    const char* line;
    // Only a part of the message is given, so the wording around it may change. The quoted
    // argument is what a user needs to find the mistake.
    const char* problem;  // empty: accepted
    // Read only for accepted lines; the 0 in the refused rows is a filler.
    long frames;
  };
  // A number too large for the type is refused and not cut down to the largest value. "--frames"
  // as the last word and "--frames=" are different mistakes: the first lacks its argument, the
  // second has an empty one and is reported as ''.
  const Case cases[] = {
      {"--frames 3", "", 3},
      {"--frames=12 --multiple", "", 12},
      {"--bogus", "unknown option '--bogus'", 0},
      {"--Multiple", "unknown option '--Multiple'", 0},  // switches are case-sensitive
      {"-URL=x", "unknown option '-URL=x'", 0},
      {"--multiplex", "unknown option '--multiplex'", 0},
      {"--cheatABC", "unknown option '--cheatABC'", 0},
      {"stray", "unexpected argument 'stray'", 0},
      {"a=1", "unexpected argument 'a=1'", 0},
      {"options=a=1 x", "unexpected argument 'x'", 0},
      {"-wd=", "-wd= needs a folder", 0},
      {"-url=", "-url= needs an address", 0},
      {"--frames", "--frames needs a number N", 0},
      {"--frames abc", "--frames needs a whole number of at least 1, not 'abc'", 0},
      {"--frames 0", "not '0'", 0},
      {"--frames -4", "not '-4'", 0},
      {"--frames 5x", "not '5x'", 0},
      {"--frames 99999999999999999999", "not '99999999999999999999'", 0},
      {"--frames=", "not ''", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TCommandLine args;
    std::string why;
    const bool ok = ParseCommandLine(c.line, demo, &args, &why);
    // Acceptance must match the empty problem text exactly, so a row fails both when a bad line
    // passes and when a good one is refused.
    EXPECT_EQ(ok, *c.problem == '\0') << why;
    if (ok) {
      EXPECT_EQ(args.ProgramValue("--frames", 0), c.frames);
    } else {
      EXPECT_NE(why.find(c.problem), std::string::npos) << why;
      // A newline in the message would break the promise of one line per problem.
      EXPECT_EQ(why.find('\n'), std::string::npos) << "one line";
    }
  }
  // The engine's own reading knows no program switches.
  TCommandLine args;
  std::string why;
  // The same line is accepted above with the demo description, so the difference comes from the
  // description alone.
  EXPECT_FALSE(ParseCommandLine("--frames 3", TProgramDescription(), &args, &why));
  EXPECT_EQ(why, "unknown option '--frames'");
}

// Joining leaves out argv[0], the program name, and quotes only where splitting would otherwise
// lose something.
TEST(CommandLine, ArgumentsJoinAndSplitBackExactly) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  };
  const Case cases[] = {
      {{"thornmere"}, ""},
      {{"thornmere", "--multiple", "options=a=1"}, "--multiple options=a=1"},
      {{"thornmere", "-wd=/home/p/My Games"}, "\"-wd=/home/p/My Games\""},
      {{"thornmere", "two words"}, "\"two words\""},
      {{"thornmere", ""}, "\"\""},
      {{"thornmere", "say \"hi\""}, "\"say \\\"hi\\\"\""},
      {{"thornmere", "C:\\dir\\", "a b\\"}, "C:\\dir\\ \"a b\\\\\""},
  };
  for (const Case& c : cases) {
    const std::string line = JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(line, c.line);
    const std::vector<std::string> back = SplitCommandLine(line.c_str());
    // Starts at begin() + 1 because the program name never entered the line.
    EXPECT_EQ(back, std::vector<std::string>(c.argv.begin() + 1, c.argv.end())) << line;
  }
  // Arguments of every awkward kind survive the round trip.
  const std::vector<const char*> awkward = {"thornmere",
                                            "-wd=/srv/a folder/with  blanks",
                                            "options=msg=hello world&q=\"quoted\"",
                                            "\\\\server\\share\\",
                                            "tab\there",
                                            "\\\"",
                                            "\"\"",
                                            "",
                                            "end\\"};
  // All arguments go into one line, so a wrongly closed quote in one of them would also damage its
  // neighbours.
  const std::string line = JoinCommandLine(static_cast<int>(awkward.size()), awkward.data());
  EXPECT_EQ(SplitCommandLine(line.c_str()), std::vector<std::string>(awkward.begin() + 1, awkward.end()))
      << line;
  // A null line and a line of blanks both give no arguments, not one empty argument.
  EXPECT_TRUE(SplitCommandLine(nullptr).empty());
  EXPECT_TRUE(SplitCommandLine("  \t ").empty());
}

// Lines written by another implementation of the same quoting rules
// (Python's subprocess.list2cmdline) split back into their arguments.
TEST(CommandLine, SplitsLinesQuotedByPython) {
  // Python's result is the input here, so the splitter is not tested only against lines that
  // JoinCommandLine wrote. A mistake shared by both functions would pass the round trip above.
  const std::vector<std::string> args = {"plain",      "two words", "",     "say \"hi\"", "back\\slash",
                                         "trailing\\", "a b\\",     "\\\"", "x\\\\\"y",   "tab\tin"};
  std::string input;
  for (const std::string& a : args) {
    // Each byte is sent as a decimal number, so blanks, quotes and tabs need no escaping on the
    // way to Python. The unsigned type keeps bytes above 127 from becoming negative. An empty
    // argument is an empty line, which the script turns back into an empty string.
    for (unsigned char ch : a) input += std::to_string(ch) + " ";
    input += "\n";
  }
  const auto output = thornmere_test::RunPython(R"(
import subprocess, sys
args = [bytes(int(n) for n in line.split()).decode() for line in open(sys.argv[1])]
sys.stdout.write(subprocess.list2cmdline(args))
)",
                                                input);
  if (!output) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_EQ(SplitCommandLine(output->c_str()), args) << *output;
}

TEST(CommandLine, UsageListsTheFormsAndTheProgramsOwnSwitches) {
  TProgramDescription demo;
  demo.name = "demo";
  demo.summary = "Shows things.";
  demo.switches.push_back({"--frames", "N", "end after N frames"});
  const std::string usage = CommandLineUsage(demo);
  // rfind with position 0 can only match at the very start, so this checks that the text begins
  // with the usage line and the summary.
  EXPECT_EQ(usage.rfind("usage: demo [OPTION]...\nShows things.\n", 0), 0u) << usage;
  for (const char* form :
       {"options=KEY=VALUE", "-wd=FOLDER", "-url=ADDRESS", "--cheat CODE", "--stringtest", "--multiple",
        "--frames N", "end after N frames", "-h, --help", "--version", "-wnd="})
    EXPECT_NE(usage.find(form), std::string::npos) << form;
  // The program's switch must come from the description passed in and not from a fixed text.
  EXPECT_EQ(CommandLineUsage(TProgramDescription()).find("--frames"), std::string::npos);
}

}  // namespace
