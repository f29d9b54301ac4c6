/*
 * Starts child programs with posix_spawnp and collects their end with waitpid. StartProcess builds
 * the argument and environment arrays, redirects the standard streams and hands back a pid, which
 * the caller passes to the wait and signal functions. A child's status can be collected once, by
 * WaitForChild or ChildHasEnded, whichever sees the end first; after that the pid must not be
 * used, since the system may give it to another process.
 */
#include "engine/sys/posix/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace sys {

namespace {

int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// An entry without "=" is taken whole as the name, since substr then runs to the end.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

}  // namespace

bool StartProcess(const ProcessOptions& options, int* pid, std::string* error) {
  if (options.argv.empty()) {
    if (error) *error = "no program given";
    return false;
  }
  // Copied because posix_spawnp wants pointers to non-const characters, each list ending in null.
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    // Names are compared, not whole entries: an extra "LANG=C" drops an inherited "LANG=de".
    for (const auto& extra : options.extraEnv) replaced = replaced || NameOf(extra) == NameOf(entry);
    if (!replaced) envStore.push_back(entry);
  }
  for (const auto& extra : options.extraEnv) envStore.push_back(extra);
  // Pointers are taken only once envStore is complete, as a growing vector moves its strings.
  std::vector<char*> envp;
  envp.reserve(envStore.size() + 1);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens happen in the child, so the parent's own streams stay as they are.
  if (!options.stdinPath.empty())
    posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath.c_str(), O_RDONLY, 0);
  if (!options.stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  if (!options.stderrPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  pid_t child = 0;
  const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    if (error) *error = "cannot start " + options.argv[0] + ": " + std::strerror(rc);
    return false;
  }
  *pid = child;
  return true;
}

int WaitForChild(int pid) {
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(pid, &raw, 0);
  } while (r < 0 && errno == EINTR);
  return r == pid ? StatusOf(raw) : -1;
}

bool ChildHasEnded(int pid, int* status) {
  int raw = 0;
  const pid_t r = waitpid(pid, &raw, WNOHANG);
  if (r == pid) {
    if (status) *status = StatusOf(raw);
    return true;
  }
  // No such child is left to wait for, so it counts as ended, with status -1; a polling caller
  // would otherwise never stop.
  if (r < 0 && errno == ECHILD) {
    if (status) *status = -1;
    return true;
  }
  return false;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

void TerminateChild(int pid) {
  // kill takes 0 as the caller's whole process group and negative numbers as other groups, so
  // those are kept out.
  if (pid > 0) kill(pid, SIGTERM);
}

void KillChild(int pid) {
  if (pid > 0) kill(pid, SIGKILL);
}

}  // namespace sys
