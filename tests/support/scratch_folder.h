// A scratch folder name of a test's own: the temp folder, a prefix, the
// running test's name and two random numbers, so that the same test run at
// the same time from another build tree (or another process) never shares it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace thornmere_test {

inline std::filesystem::path ScratchFolder(const std::string& prefix) {
  std::random_device random;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::temp_directory_path() / (prefix + "-" + (test ? test->name() : "none") + "-" +
                                                   std::to_string(random()) + "-" + std::to_string(random()));
}

}  // namespace thornmere_test
