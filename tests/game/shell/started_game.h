// The game executable started for real by the shell's tests, drawing off
// screen on purpose: each copy runs on the test's own data folder with its
// output captured beside it, and the test waits on what the copy reports
// (its log, its end).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/sys/posix/process.h"
#include "tests/support/scratch_folder.h"

namespace shelltest {

inline std::string WholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder of the built programs.
inline std::filesystem::path BinFolder() {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  return std::filesystem::absolute(bin ? bin : ".");
}

class StartedGame : public ::testing::Test {
 protected:
  // The scratch folder's name, its sub-folders beside "data" and
  // "capture" (the runtime folders the copies use), and how long a wait on
  // a copy may last (generous: the machine may be busy).
  StartedGame(const char* folder, std::initializer_list<const char*> runtimes, int patienceSeconds)
      : folder_(folder), runtimes_(runtimes), patienceSeconds_(patienceSeconds) {}

  void SetUp() override {
    root_ = thornmere_test::ScratchFolder(folder_);
    for (const char* sub : {"data", "capture"}) std::filesystem::create_directories(root_ / sub);
    for (const char* sub : runtimes_) std::filesystem::create_directories(root_ / sub);
  }
  void TearDown() override {
    for (int pid : started_) {
      if (!sys::ChildHasEnded(pid, nullptr)) {
        sys::KillChild(pid);
        sys::WaitForChild(pid);
      }
    }
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  // Starts the command argv (the game's path in it) with the display and
  // the sound off, the test's data folder and the runtime folder runtime;
  // its output goes to capture/<name>.out and .err. 0 when it did not start.
  int StartCommand(const std::vector<std::string>& argv, const std::string& name,
                   const std::vector<std::string>& env = {}, const char* runtime = "run") {
    sys::ProcessOptions o;
    o.argv = argv;
    o.extraEnv = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                  "XDG_DATA_HOME=" + (root_ / "data").string(),
                  "XDG_RUNTIME_DIR=" + (root_ / runtime).string()};
    o.extraEnv.insert(o.extraEnv.end(), env.begin(), env.end());
    o.stdoutPath = (root_ / "capture" / (name + ".out")).string();
    o.stderrPath = (root_ / "capture" / (name + ".err")).string();
    int pid = 0;
    std::string error;
    EXPECT_TRUE(sys::StartProcess(o, &pid, &error)) << error;
    if (pid > 0) started_.push_back(pid);
    return pid;
  }

  // Polls what a copy reports, with a short pause between looks, for at
  // most about the patience's seconds.
  template <class F>
  bool WaitUntil(F condition) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(patienceSeconds_);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }

  // The exit status once the copy has ended (-1 when it did not end; a
  // signal's ending as the process layer reports it).
  int Ended(int pid) const {
    int status = -1;
    if (!WaitUntil([&] { return sys::ChildHasEnded(pid, &status); })) return -1;
    return status;
  }
  // SIGTERM (a close request); the exit status as Ended gives it.
  int Stop(int pid) const {
    sys::TerminateChild(pid);
    return Ended(pid);
  }

  std::filesystem::path UserFolder() const { return root_ / "data" / "Larkspan" / "Thornmere"; }
  std::string Log(const char* name = "logfile.txt") const { return WholeFile(UserFolder() / name); }
  std::string Err(const std::string& name) const { return WholeFile(root_ / "capture" / (name + ".err")); }

  std::filesystem::path root_;
  std::vector<int> started_;

 private:
  const char* folder_;
  std::vector<const char*> runtimes_;
  int patienceSeconds_;
};

}  // namespace shelltest
