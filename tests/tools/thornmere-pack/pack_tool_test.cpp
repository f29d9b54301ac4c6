// thornmere-pack end to end: links met while packing or unpacking never lead
// outside the folders named, damaged names are refused, and wrong arguments
// give a message and a failing status instead of an abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_test::ReadBytes;
using tool_test::ToolResult;
using tool_test::WriteBytes;

// A pack image written here from the format (magic, count, records of
// length-prefixed name, offset, size; then the data), so that names the
// tool would never write (NUL, "..", links) can be tried.
std::string PackImage(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto le32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  std::string directory;
  std::uint32_t offset = 8;
  for (const auto& e : entries) offset += 9 + static_cast<std::uint32_t>(e.first.size());
  std::string data;
  for (const auto& e : entries) {
    directory += static_cast<char>(e.first.size()) + e.first + le32(offset) +
                 le32(static_cast<std::uint32_t>(e.second.size()));
    offset += static_cast<std::uint32_t>(e.second.size());
    data += e.second;
  }
  return "LKPK" + le32(static_cast<std::uint32_t>(entries.size())) + directory + data;
}

class PackTool : public tool_test::ToolTest {
 protected:
  ToolResult Pack(const std::vector<std::string>& args) {
    return Run(tool_test::ToolPath("thornmere-pack"), root(), args);
  }
};

TEST_F(PackTool, HelpAndVersionGoToStandardOutput) {
  ToolResult help = Pack({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"create", "list", "extract", "--help", "--version"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(help.err, "");
  ToolResult version = Pack({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("thornmere-pack ") + THORNMERE_VERSION + "\n");
  ToolResult wrong = Pack({"frobnicate", "x"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("usage:"), std::string::npos);
}

// Links in the source tree are skipped with a message, never followed: no
// entry comes from outside the tree, none appears twice, and the pack being
// written (here inside the tree, from an earlier run) is never packed.
TEST_F(PackTool, CreateSkipsLinksAndNeverPacksItsOwnOutput) {
  WriteBytes(root() / "outside" / "secret.txt", "secret");
  WriteBytes(root() / "src" / "a.txt", "alpha");
  WriteBytes(root() / "src" / "sub" / "b.txt", "beta");
  fs::create_symlink("../outside/secret.txt", root() / "src" / "leak");
  fs::create_symlink("a.txt", root() / "src" / "twin");
  fs::create_symlink("../outside", root() / "src" / "folder-link");
  fs::create_symlink("missing.txt", root() / "src" / "broken");

  ASSERT_EQ(Pack({"create", "src/self.lkp", "src"}).status, 0);
  ToolResult again = Pack({"create", "src/self.lkp", "src"});  // the pack now lies in the tree
  ASSERT_EQ(again.status, 0) << again.err;
  for (const char* link : {"leak", "twin", "folder-link", "broken"})
    EXPECT_NE(again.err.find(std::string("skipped ") + link + ": symbolic links are not packed"),
              std::string::npos)
        << link << "\n"
        << again.err;

  ToolResult list = Pack({"list", "src/self.lkp"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "         5 a.txt\n         4 sub/b.txt\n");
  EXPECT_EQ(list.out.find("secret"), std::string::npos);
}

// A link planted in the target folder (or the target being a link) never
// carries a write outside it. Every path under the test's root is checked
// afterwards: nothing new appeared and the files outside are untouched.
TEST_F(PackTool, ExtractNeverWritesThroughALink) {
  WriteBytes(root() / "outside" / "victim.txt", "original");
  fs::create_directories(root() / "target");
  fs::create_symlink("../outside/victim.txt", root() / "target" / "victim.txt");
  fs::create_symlink("../outside", root() / "target" / "escape");
  fs::create_symlink("target", root() / "target-link");
  WriteBytes(root() / "evil.lkp", PackImage({{"victim.txt", "overwritten"},
                                             {"escape/victim.txt", "overwritten"},
                                             {"escape/new.txt", "planted"},
                                             {"ok/fine.txt", "fine"}}));
  const std::set<std::string> before = AllPaths();

  ToolResult result = Pack({"extract", "evil.lkp", "target"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("\"victim.txt\" skipped: its path meets a symbolic link"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\"escape/new.txt\" skipped"), std::string::npos) << result.err;
  EXPECT_EQ(ReadBytes(root() / "outside" / "victim.txt"), "original");
  EXPECT_EQ(ReadBytes(root() / "target" / "ok" / "fine.txt"), "fine");
  EXPECT_TRUE(fs::is_symlink(root() / "target" / "victim.txt"));

  std::set<std::string> expected = before;
  expected.insert("target/ok");
  expected.insert("target/ok/fine.txt");
  EXPECT_EQ(AllPaths(), expected);

  ToolResult viaLink = Pack({"extract", "evil.lkp", "target-link"});
  EXPECT_EQ(viaLink.status, 1);
  EXPECT_NE(viaLink.err.find("is a symbolic link"), std::string::npos) << viaLink.err;
  EXPECT_EQ(AllPaths(), expected);
}

// Names are checked over their whole length: "..\0" is not "..", but it
// is no plain name either, and a pack holding one is refused whole.
TEST_F(PackTool, NamesWithNulOrControlBytesAreRefused) {
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"NUL after ..", std::string("..\0/x.txt", 9)},
      {"NUL inside", std::string("a\0b.txt", 7)},
      {"line feed", "a\nb.txt"},
      {"escape", "a\x1b[2Jb.txt"},
  };
  for (const Case& c : cases) {
    WriteBytes(root() / "bad.lkp", PackImage({{"ok.txt", "ok"}, {c.name, "payload"}}));
    const std::set<std::string> before = AllPaths();
    ToolResult extract = Pack({"extract", "bad.lkp", "out"});
    EXPECT_EQ(extract.status, 1) << c.what;
    EXPECT_NE(extract.err.find("is not a pack file or is damaged"), std::string::npos) << c.what;
    EXPECT_EQ(AllPaths(), before) << c.what;
    EXPECT_EQ(Pack({"list", "bad.lkp"}).status, 1) << c.what;
  }
  // Names that leave the folder are refused one by one; the rest is written.
  WriteBytes(root() / "leave.lkp",
             PackImage({{"../up.txt", "x"}, {"/abs.txt", "x"}, {"a/./b.txt", "x"}, {"good.txt", "good"}}));
  ToolResult leave = Pack({"extract", "leave.lkp", "out"});
  EXPECT_EQ(leave.status, 1);
  EXPECT_FALSE(fs::exists(root() / "up.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_EQ(ReadBytes(root() / "out" / "good.txt"), "good");
}

// A folder where a file is expected (and the reverse) is a clear message and
// status 1, never an uncaught exception.
TEST_F(PackTool, FolderGivenAsAFileIsAnError) {
  fs::create_directories(root() / "folder");
  WriteBytes(root() / "file.txt", "text");
  WriteBytes(root() / "good.lkp", PackImage({{"a.txt", "a"}}));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"list", "folder"}, "cannot read folder: Is a directory"},
      {{"extract", "folder", "out"}, "cannot read folder: Is a directory"},
      {{"create", "folder", "folder"}, "cannot write folder: Is a directory"},
      {{"create", "new.lkp", "file.txt"}, "file.txt is not a folder"},
      {{"extract", "good.lkp", "file.txt"}, "file.txt is not a folder"},
      {{"list", "missing.lkp"}, "cannot read missing.lkp: No such file or directory"},
  };
  for (const Case& c : cases) {
    ToolResult r = Pack(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
