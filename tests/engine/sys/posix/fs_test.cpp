/*
 * Checks the path access query against real files: it creates them in a temporary folder, sets
 * their permission bits and asks about reading and then writing.
 */
#include "engine/sys/posix/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

// The answers hold for every user, the superuser included: write access
// needs a write bit whoever asks.
TEST(Fs, PathAccessibleFollowsThePermissionBits) {
  const fs::path dir = fs::temp_directory_path() / ("thornmere-fs-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    fs::perms perms;
    bool readable, writable;
  } cases[] = {
      {"rw.txt", fs::perms::owner_read | fs::perms::owner_write, true, true},
      {"r.txt", fs::perms::owner_read, true, false},
      {"all-read.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true, false},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    // The content goes in before the bits change, since r.txt has no write bit afterwards and an
    // ordinary user could no longer open it for writing.
    std::ofstream(path) << "x";
    fs::permissions(path, c.perms);
    EXPECT_EQ(sys::PathAccessible(path.c_str(), false), c.readable) << c.name;
    EXPECT_EQ(sys::PathAccessible(path.c_str(), true), c.writable) << c.name;
  }
  // A missing file, an empty path and a null path must answer false.
  EXPECT_FALSE(sys::PathAccessible((dir / "missing.txt").c_str(), false));
  EXPECT_FALSE(sys::PathAccessible("", false));
  EXPECT_FALSE(sys::PathAccessible(nullptr, true));
  fs::permissions(dir, fs::perms::owner_all);
  fs::remove_all(dir);
}
