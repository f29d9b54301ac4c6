/*
 * Exercises the system helpers on the real machine: random bytes, the hardware address, bounded
 * file reads, folder checks and paths. The tests share no state; those that touch the disk use a
 * randomly numbered path in the temporary folder and remove it again. A network interface or a
 * home folder may be absent, so their values are checked only where one is found.
 */
#include "engine/sys/posix/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

TEST(System, RandomBytesFillTheWholeBuffer) {
  unsigned char a[64], b[64];
  std::memset(a, 0, sizeof(a));
  std::memset(b, 0, sizeof(b));
  ASSERT_TRUE(sys::RandomBytes(a, sizeof(a)));
  ASSERT_TRUE(sys::RandomBytes(b, sizeof(b)));
  EXPECT_NE(0, std::memcmp(a, b, sizeof(a)));
  // The last bytes are written too (64 zero bytes by chance is impossible in practice).
  int nonZero = 0;
  for (int i = 32; i < 64; ++i) nonZero += a[i] != 0;
  EXPECT_GT(nonZero, 0);
}

TEST(System, HardwareAddressIsTheSameOnEveryCall) {
  std::uint8_t first[6] = {}, second[6] = {};
  const bool found = sys::FirstHardwareAddress(first);
  // Both calls must agree on finding nothing too, so this comes before the skip.
  EXPECT_EQ(sys::FirstHardwareAddress(second), found);
  if (!found) GTEST_SKIP() << "no network interface with a hardware address";
  EXPECT_EQ(0, std::memcmp(first, second, 6));
  bool allZero = true;
  for (std::uint8_t b : first) allZero = allZero && b == 0;
  EXPECT_FALSE(allZero);
}

TEST(System, ReadSmallFileStopsAtTheLimit) {
  const fs::path path =
      fs::temp_directory_path() / ("thornmere-sys-" + std::to_string(std::random_device{}()));
  std::ofstream(path, std::ios::binary) << "0123456789";
  std::string text;
  ASSERT_TRUE(sys::ReadSmallFile(path.c_str(), text, 4));
  EXPECT_EQ(text, "0123");
  // The string still holds 0123, so this also shows that a read replaces the text instead of
  // adding to it.
  ASSERT_TRUE(sys::ReadSmallFile(path.c_str(), text, 100));
  EXPECT_EQ(text, "0123456789");
  fs::remove(path);
  // The ten digits of the last read are still in the string; a failed read must clear them.
  EXPECT_FALSE(sys::ReadSmallFile(path.c_str(), text, 100));
  EXPECT_TRUE(text.empty());
}

TEST(System, WritableFolderIsAFolderWeMayWrite) {
  const fs::path dir =
      fs::temp_directory_path() / ("thornmere-sys-" + std::to_string(std::random_device{}()));
  EXPECT_FALSE(sys::IsWritableFolder(dir.c_str()));
  fs::create_directories(dir);
  EXPECT_TRUE(sys::IsWritableFolder(dir.c_str()));
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(sys::IsWritableFolder((dir / "file").c_str()));
  fs::remove_all(dir);
}

TEST(System, HomeAndExecutablePathsAreAbsolute) {
  const std::string home = sys::HomeFolder();
  if (!home.empty()) {
    EXPECT_EQ(home[0], '/');
  }
  const std::string exe = sys::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  // The path of the running program must contain sys_posix_tests, so renaming the test program
  // breaks this.
  EXPECT_NE(exe.find("sys_posix_tests"), std::string::npos) << exe;
  EXPECT_TRUE(sys::GetEnv("THORNMERE_SURELY_UNSET_VARIABLE").empty());
}
