// Starting and watching child programs, never through a shell: the program
// and every argument are passed as they are.
#pragma once

#include <string>
#include <vector>

namespace sys {

struct ProcessOptions {
  std::vector<std::string> argv;        // argv[0] is the program, looked up on PATH
  std::vector<std::string> extraEnv;    // "NAME=value" entries added to (or replacing) the environment
  std::string stdinPath = "/dev/null";  // what the child reads
  std::string stdoutPath;               // empty: the parent's
  std::string stderrPath;               // empty: the parent's
};

// Starts the program; false (reason in *error) when it cannot start.
bool StartProcess(const ProcessOptions& options, int* pid, std::string* error = nullptr);

// Waits for the child to end; its exit status, 128 + signal when a signal
// ended it, -1 when there is no such child.
int WaitForChild(int pid);

// Whether the child has ended (its status in *status then); never blocks.
bool ChildHasEnded(int pid, int* status);

// The calling process's id.
int CurrentProcessId();

// Asks the child to end (SIGTERM), or ends it at once (SIGKILL).
void TerminateChild(int pid);
void KillChild(int pid);

}  // namespace sys
