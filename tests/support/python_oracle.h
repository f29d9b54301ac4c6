// Runs Debian's Python (/usr/bin/python3) as an independent oracle for tests.
//
//   auto out = RunPython(script, input);   // std::nullopt when Python is absent or fails
//   if (!out) GTEST_SKIP() << "no /usr/bin/python3";
//
// The script reads the input from the file named by sys.argv[1] and prints
// its answer on stdout.
#pragma once

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace thornmere_test {

inline bool HavePython(const char* module = nullptr) {
  if (!std::filesystem::exists("/usr/bin/python3")) return false;
  if (!module) return true;
  const std::string command = std::string("/usr/bin/python3 -c 'import ") + module + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::optional<std::string> RunPython(const std::string& script,
                                            const std::string& input = std::string()) {
  if (!HavePython()) return std::nullopt;
  static std::atomic<int> counter{0};
  static const unsigned long long run = std::random_device{}();
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("thornmere-py-" + std::to_string(run) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  const fs::path scriptPath = dir / "oracle.py";
  const fs::path inputPath = dir / "input.bin";
  const fs::path outputPath = dir / "output.txt";
  std::ofstream(scriptPath, std::ios::binary) << script;
  std::ofstream(inputPath, std::ios::binary) << input;
  const std::string command = "/usr/bin/python3 '" + scriptPath.string() + "' '" + inputPath.string() +
                              "' > '" + outputPath.string() + "'";
  const int status = std::system(command.c_str());
  std::ostringstream text;
  text << std::ifstream(outputPath, std::ios::binary).rdbuf();
  std::error_code error;
  fs::remove_all(dir, error);
  if (status != 0) return std::nullopt;
  return text.str();
}

// Compares an oracle's output with ours line by line, so that a mismatch names
// the first line that differs rather than dumping both texts whole.
inline ::testing::AssertionResult SameLines(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb;
  for (int line = 0;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return ::testing::AssertionSuccess();
    if (ha != hb || la != lb)
      return ::testing::AssertionFailure()
             << "line " << line << ": expected " << (ha ? "\"" + la + "\"" : "end of text") << ", got "
             << (hb ? "\"" + lb + "\"" : "end of text");
  }
}

}  // namespace thornmere_test
