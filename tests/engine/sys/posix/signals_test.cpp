// The signals that would end the program without a save: a write past the
// file-size limit fails and is reported, a hang-up takes the orderly way out
// of a termination signal. Each case runs in a child process of its own.
#include "engine/sys/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/sys/posix/atomic_file.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

void OnTermination(int) {
  const char text[] = "termination handled\n";
  const ssize_t written = write(2, text, sizeof text - 1);
  (void)written;
  _exit(3);
}

void HandleTermination() {
  struct sigaction action = {};
  action.sa_handler = &OnTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

// Under a file-size limit of one piece, replaces the file with three.
[[noreturn]] void WritePastTheLimit(const std::string& target) {
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  sys::IgnoreFileSizeSignal();
  const std::string bytes(3 * 4096, 'p');
  std::string error;
  const bool written = sys::ReplaceFileAtomically(target.c_str(), bytes.data(), bytes.size(), &error);
  std::fprintf(stderr, "%s\n", error.c_str());
  std::_Exit(written ? 1 : 0);
}

TEST(Signals, AWritePastTheFileSizeLimitFailsAndIsReported) {
  const fs::path folder = thornmere_test::ScratchFolder("thornmere-signals");
  fs::create_directories(folder);
  const std::string target = (folder / "prefs.dat").string();
  EXPECT_EXIT(WritePastTheLimit(target), ::testing::ExitedWithCode(0), "write failed: File too large");
  EXPECT_FALSE(fs::exists(folder / "prefs.dat"));
  EXPECT_FALSE(fs::exists(folder / "prefs.dat.tmp"));
  fs::remove_all(folder);
}

TEST(Signals, AHangUpTakesTheWayOfATerminationSignal) {
  // Handled termination: the hang-up reaches its handler.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_DFL);  // as from a terminal, whatever started the test (nohup)
        HandleTermination();
        sys::TreatHangUpAsTermination();
        raise(SIGHUP);
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(3), "termination handled");
  // Nothing handles termination: the hang-up ends the program as before.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_DFL);
        sys::TreatHangUpAsTermination();
        raise(SIGHUP);
        std::_Exit(1);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  // A hang-up the starting program ignores stays ignored.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        HandleTermination();
        sys::TreatHangUpAsTermination();
        raise(SIGHUP);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
