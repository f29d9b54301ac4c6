// The command line: how the arguments become one line, and what each switch
// scanner reads from it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/entry/command_line.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Options(const char* line) {
  Pairs out;
  for (const auto& [key, value] : ScanOptions(line)) out.emplace_back(key.CStr(), value.CStr());
  return out;
}

TEST(CommandLine, OptionPairs) {
  struct Case {
    const char* line;
    Pairs expected;
  };
  const Case cases[] = {
      {"options=a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=a=1  b=2", {{"a", "1"}}},  // two blanks end the list
      {"options=x", {}},                   // no "="
      {"options=a=", {{"a", ""}}},
      {"options=a=&b=2", {{"a", ""}, {"b", "2"}}},
      {"--multiple options=k=v", {{"k", "v"}}},  // found anywhere
      {"options=", {}},
      {"options= a=1", {}},
      {"nothing here", {}},
      // A value ends at a blank even when an "&" follows later: the switch
      // after it is not swallowed, and later words with "=" are pairs.
      {"options=a=1 -url=http://h/?x=1&y=2", {{"a", "1"}, {"-url", "http://h/?x=1"}, {"y", "2"}}},
      // A word without "=" ends the list, also when later words have one.
      {"options=a=1 --cheat b=2", {{"a", "1"}}},
      {"options=a=1&flag&b=2", {{"a", "1"}}},
      // Empty keys are skipped, the list goes on.
      {"options==1&b=2", {{"b", "2"}}},
      // Keys and values keep their case and everything but the separators.
      {"options=Key.Name=Some:Value/1", {{"Key.Name", "Some:Value/1"}}},
      {"options=a==b", {{"a", "=b"}}},
      {"options=a=1&", {{"a", "1"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Options(c.line), c.expected) << c.line;
}

TEST(CommandLine, ValueSwitches) {
  struct Case {
    const char* line;
    const char* cheat;
    bool hasFolder;
    const char* folder;
    bool hasUrl;
    const char* url;
  };
  const Case cases[] = {
      {"--cheat ABC def", "ABC", false, "", false, ""},
      {"--cheat", "", false, "", false, ""},  // last on the line
      {"x --cheat ", "", false, "", false, ""},
      {"-wd=/tmp/a b", "", true, "/tmp/a", false, ""},
      {"-wd=\"/tmp/a b\" --cheat Z", "Z", true, "/tmp/a b", false, ""},
      {"-wd=\"/tmp/never ended", "", true, "/tmp/never ended", false, ""},
      {"-wd=", "", true, "", false, ""},
      {"-url=http://example.org/x?y=1 z", "", false, "", true, "http://example.org/x?y=1"},
      {"-URL=x -WD=y --CHEAT q", "", false, "", false, ""},  // switches are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_STREQ(ScanCheatCode(c.line).CStr(), c.cheat);
    TString folder, url;
    EXPECT_EQ(ScanWorkingFolder(c.line, &folder), c.hasFolder);
    if (c.hasFolder) {
      EXPECT_STREQ(folder.CStr(), c.folder);
    }
    EXPECT_EQ(ScanDownloadUrl(c.line, &url), c.hasUrl);
    if (c.hasUrl) {
      EXPECT_STREQ(url.CStr(), c.url);
    }
  }
  EXPECT_TRUE(HasSwitch("a --multiple b", "--multiple"));
  EXPECT_FALSE(HasSwitch("a --Multiple b", "--multiple"));
  EXPECT_FALSE(HasSwitch(nullptr, "--multiple"));
}

TEST(CommandLine, ArgumentsJoinWithBlanksQuotedAfterTheirEquals) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  };
  const Case cases[] = {
      {{"thornmere"}, ""},
      {{"thornmere", "--multiple", "options=a=1"}, "--multiple options=a=1"},
      {{"thornmere", "-wd=/home/p/My Games"}, "-wd=\"/home/p/My Games\""},
      {{"thornmere", "two words"}, "\"two words\""},
      {{"thornmere", "options=a=1 b"}, "options=\"a=1 b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.line);
  }
  // What the join makes, the folder scanner reads back whole.
  const char* argv[] = {"thornmere", "--multiple", "-wd=/srv/a folder/with  blanks", "--cheat", "K"};
  const std::string line = JoinCommandLine(5, argv);
  TString folder;
  ASSERT_TRUE(ScanWorkingFolder(line.c_str(), &folder));
  EXPECT_STREQ(folder.CStr(), "/srv/a folder/with  blanks");
  EXPECT_STREQ(ScanCheatCode(line.c_str()).CStr(), "K");
}

}  // namespace
