// Opening web pages: only http and https, and never through a shell.
#include "engine/sys/posix/web_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/sys/posix/process.h"

namespace fs = std::filesystem;

namespace {

TEST(WebLink, OnlyHttpAndHttpsAddressesWithAHostAreAccepted) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"http://example.com/", true},
      {"https://example.com/path?a=1&b=2#top", true},
      {"HTTPS://Example.COM", true},
      {"http://x/$(touch${IFS}owned);`id`", true},  // odd but harmless: it is one argument
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/", false},
      {"http://", false},
      {"https:///etc/passwd", false},
      {"http://example.com/a b", false},
      {" http://example.com/", false},
      {"-http://example.com/", false},
      {"http://example.com/\n--help", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::IsWebLink(c.url), c.accepted) << c.url;
}

// Fixture that puts a small shell script in the place of the program that opens links, so a test
// can read back from args.txt what that program was given.
class WebLinkOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("thornmere-weblink-" + std::to_string(sys::CurrentProcessId()));
    // Process ids are used again, so an earlier run that died may have left a folder of this name;
    // an old args.txt would spoil the check that nothing started.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    opener_ = dir_ / "opener.sh";
    std::ofstream script(opener_);
    // Records how many arguments arrived and each one on its own line.
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (dir_ / "args.txt").string() << "'\n";
    // The script has to be flushed and closed before it is run: the system may refuse to execute a
    // file still open for writing.
    script.close();
    fs::permissions(opener_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Args() {
    std::ifstream in(dir_ / "args.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  fs::path opener_;
};

TEST_F(WebLinkOpen, AddressReachesTheOpenerAsOneUntouchedArgument) {
  // A shell would expand this: ${IFS} stands for the space that an accepted address may not
  // contain, and touch would create the file owned. The quotes at the end would upset a command
  // line put together as text.
  const std::string url = "http://x/$(touch${IFS}" + (dir_ / "owned").string() + ");`id`&q='\"";
  int pid = 0;
  std::string error;
  ASSERT_TRUE(sys::OpenWebLinkWith(opener_.string(), url, &pid, &error)) << error;
  // The script writes args.txt in its own process, so its end must be awaited before the file is
  // read.
  EXPECT_EQ(sys::WaitForChild(pid), 0);
  EXPECT_EQ(Args(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "owned"));
}

TEST_F(WebLinkOpen, RefusedAddressStartsNothing) {
  int pid = 0;
  std::string error;
  EXPECT_FALSE(sys::OpenWebLinkWith(opener_.string(), "file:///etc/passwd", &pid, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(pid, 0);
  EXPECT_FALSE(fs::exists(dir_ / "args.txt"));
}

TEST_F(WebLinkOpen, MissingOpenerIsReportedNotCrashed) {
  int pid = 0;
  std::string error;
  EXPECT_FALSE(sys::OpenWebLinkWith((dir_ / "no-such-opener").string(), "http://example.com/", &pid, &error));
  EXPECT_NE(error.find("no-such-opener"), std::string::npos);
}

}  // namespace
