// An X server of a test's own (Xvfb), and whether a tool is on the PATH.
//
//   if (!thornmere_test::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb cannot start here: it is not installed";
//   thornmere_test::XvfbServer xvfb;
//   if (!xvfb.Start(folder, "1024x768x24")) GTEST_SKIP() << "Xvfb could not start here: " << xvfb.Errors();
//   ... extraEnv = {"DISPLAY=" + xvfb.Display()} ...
//
// The server picks a free display itself (-displayfd) and writes its number
// once it takes clients, so test runs side by side never share a display. Key
// auto-repeat is off (-r): on a loaded machine a held key outlives the repeat
// delay and the server would send a second key-down. The server's number and
// its error output go to "xvfb.out" and "xvfb.err" in the folder given. It ends
// with the object: asked to, and ended at once when it does not.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/sys/posix/process.h"

namespace thornmere_test {

inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::error_code ec;
    if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / program, ec)) return true;
  }
  return false;
}

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { Stop(); }

  // Starts the server with a screen of `screen` (width x height x depth) and
  // waits until it takes clients. False when it could not start: the program
  // not run at all fails the test; a server that ended or never said its
  // number leaves its reason in Errors().
  bool Start(const std::filesystem::path& folder, const std::string& screen) {
    const std::filesystem::path info = folder / "xvfb.out";
    errors_ = folder / "xvfb.err";
    sys::ProcessOptions o;
    o.argv = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-r"};
    o.stdoutPath = info.string();
    o.stderrPath = errors_.string();
    std::string error;
    if (!sys::StartProcess(o, &pid_, &error)) {
      ADD_FAILURE() << "Xvfb did not run: " << error;
      pid_ = 0;
      return false;
    }
    // The one wait in real time: bounded far beyond what a loaded machine needs.
    const auto ready = [&] { return Text(info).find('\n') != std::string::npos; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
    bool gone = false;
    while (!ready() && !(gone = sys::ChildHasEnded(pid_, nullptr)) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (gone) pid_ = 0;  // ended and waited for: nothing left to stop
    std::string number;
    if (ready()) std::istringstream(Text(info)) >> number;
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  // ":<number>" once started.
  const std::string& Display() const { return display_; }
  std::string Errors() const { return Text(errors_); }

  // Asks the server to end and waits for it; true when it ended as asked
  // (else, or when none runs, it is ended at once and false).
  bool Stop() {
    if (pid_ <= 0) return false;
    sys::TerminateChild(pid_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kBoundSeconds);
    bool ended = sys::ChildHasEnded(pid_, nullptr);
    while (!ended && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ended = sys::ChildHasEnded(pid_, nullptr);
    }
    if (!ended) {
      sys::KillChild(pid_);
      sys::WaitForChild(pid_);
    }
    pid_ = 0;
    return ended;
  }

 private:
  static constexpr int kBoundSeconds = 120;

  static std::string Text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  int pid_ = 0;
  std::string display_;
  std::filesystem::path errors_;
};

}  // namespace thornmere_test
