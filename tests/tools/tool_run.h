// Runs a built command-line tool in a chosen working folder and collects its
// exit status, standard output and standard error, for the tools' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sys/posix/process.h"

namespace tool_test {

namespace fs = std::filesystem;

struct ToolResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline fs::path ToolPath(const char* name) {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  return fs::path(bin ? bin : ".") / name;
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh folder for one test, removed afterwards. The tool's output is
// captured beside it, never inside it, so that a test can account for every
// path under root().
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::temp_directory_path() / ("thornmere-tool-" + std::string(info->test_suite_name()) + "-" +
                                         info->name() + "-" + std::to_string(sys::CurrentProcessId()));
    fs::remove_all(base_);
    fs::create_directories(root());
    fs::create_directories(base_ / "capture");
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(base_, error);
  }

  fs::path root() const { return base_ / "root"; }

  // Runs the tool with the arguments as they are (no shell word splitting)
  // in the working folder `cwd`.
  ToolResult Run(const fs::path& tool, const fs::path& cwd, const std::vector<std::string>& args) {
    sys::ProcessOptions options;
    options.argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd.string(), tool.string()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.stdoutPath = (base_ / "capture" / "out").string();
    options.stderrPath = (base_ / "capture" / "err").string();
    ToolResult result;
    int pid = 0;
    std::string why;
    if (!sys::StartProcess(options, &pid, &why)) {
      ADD_FAILURE() << "cannot start " << tool << ": " << why;
      return result;
    }
    result.status = sys::WaitForChild(pid);
    result.out = ReadBytes(options.stdoutPath);
    result.err = ReadBytes(options.stderrPath);
    return result;
  }

  // Every path under root(), relative, links included and not followed.
  std::set<std::string> AllPaths() const {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it)
      paths.insert(fs::relative(it->path(), root()).generic_string());
    return paths;
  }

 private:
  fs::path base_;
};

}  // namespace tool_test
