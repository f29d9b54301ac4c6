// A log of a test's own: a fresh folder in the temp folder becomes the log
// folder while the object lives; LogText reads what was logged so far, and
// the folder goes away with the object (after the log is switched off).
//
// As a member or a local:        thornmere_test::LogCapture log;  log.Contains("...")
// As a fixture base (beside ::testing::Test), LogText() reads directly in the
// test bodies:
//   class Parsing : public ::testing::Test, protected thornmere_test::LogCapture { ... };
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "engine/core/log.h"

namespace thornmere_test {

class LogCapture {
 public:
  LogCapture() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device random;
    // create_directory is false for a folder that exists already, so a
    // folder made here belongs to this object alone.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate =
          base / ("thornmere-testlog-" + std::to_string(random()) + "-" + std::to_string(random()));
      if (fs::create_directory(candidate, error)) {
        mFolder = candidate;
        break;
      }
    }
    mStarted = !mFolder.empty() && SetLogDirectory(mFolder.string().c_str());
  }
  ~LogCapture() {
    SetLogDirectory(nullptr);
    if (!mFolder.empty()) {
      std::error_code error;
      std::filesystem::remove_all(mFolder, error);
    }
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Whether the folder was made and set as the log folder.
  bool LogStarted() const { return mStarted; }
  // The log folder (the log file is "logfile.txt" in it).
  const std::filesystem::path& LogFolder() const { return mFolder; }
  // Everything logged so far ("" before the first line).
  std::string LogText() const {
    std::ifstream in(mFolder / "logfile.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Contains(const std::string& part) const { return LogText().find(part) != std::string::npos; }
  // How many times the part occurs in the log.
  int CountOf(const std::string& part) const {
    const std::string text = LogText();
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

 private:
  std::filesystem::path mFolder;
  bool mStarted = false;
};

}  // namespace thornmere_test
