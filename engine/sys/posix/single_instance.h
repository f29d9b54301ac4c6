// One running copy per installed program.
//
// The first copy holds an exclusive flock on "<name>.lock" in a lock folder
// and listens on the Unix socket "<name>.sock" beside it; the name is made
// from a hash of a key (the executable's resolved path), so copies installed
// in different folders run side by side. The kernel drops the lock when the
// holder dies, however it dies, so a copy killed outright never blocks the
// next start; a socket file it left behind is replaced by the next holder.
//
// A later copy finds the lock taken, connects to the socket, sends the one
// raise request and waits a bounded time for the answer. The holder accepts
// requests only from its own user (the peer's credentials), reads a bounded
// amount and ignores anything but the request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sys {

class SingleInstance {
 public:
  enum class Outcome {
    kFirst,         // this copy holds the lock
    kOtherRunning,  // another copy holds it
    kUnguarded,     // no lock could be made (reason given): run without the guard
  };

  // Tries to become the first copy. On kFirst *holder owns the lock and the
  // socket (the socket may be missing, with the reason in *why, when it could
  // not be made: the copy is still guarded).
  static Outcome Acquire(const std::string& folder, const std::string& key,
                         std::unique_ptr<SingleInstance>* holder, std::string* why);

  // The file name both copies agree on for a key: "thornmere-" and 16 hex digits.
  static std::string NameForKey(const std::string& key);

  // A later copy: asks the holder to come to the front and waits at most
  // timeoutMs for its answer. True when the holder answered.
  static bool AskToRaise(const std::string& folder, const std::string& key, int timeoutMs, std::string* why);
  // The same through the socket at the path a holder gave (SocketPath()).
  static bool AskToRaiseAt(const std::string& socketPath, int timeoutMs, std::string* why);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Never blocks for long: takes the connections waiting on the socket and
  // answers them. True when at least one was a raise request of this user;
  // a refused peer or a wrong request is described in *refused (one line per
  // peer) and otherwise ignored.
  bool PollRaiseRequests(std::string* refused);

  bool HasSocket() const { return listener_ >= 0; }
  const std::string& LockPath() const { return lockPath_; }
  const std::string& SocketPath() const { return socketPath_; }

 private:
  SingleInstance() = default;

  int lockFd_ = -1;
  int listener_ = -1;
  std::string lockPath_;
  std::string socketPath_;
};

// The text a later copy sends, and the holder's answer.
inline constexpr const char* kRaiseRequest = "thornmere-raise\n";
inline constexpr const char* kRaiseAnswer = "raised\n";

}  // namespace sys
