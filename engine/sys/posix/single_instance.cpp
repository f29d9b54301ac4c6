/*
 * Lets one copy of the program hold a lock file and answer raise requests on a Unix socket beside
 * it. Acquire takes the lock first and only then touches the socket file, and the destructor
 * undoes this in reverse; that order keeps one copy from removing another's socket. The holder
 * must call PollRaiseRequests regularly, because nothing answers between calls and an asking copy
 * gives up after its timeout.
 */
#include "engine/sys/posix/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace sys {

namespace {

// Reads errno when called, so no call that may change errno should come between the failure and
// this.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The address of a socket file. A path too long for the address goes
// through a descriptor of its folder ("/proc/self/fd/N/name"), which is short.
class SocketAddress {
 public:
  SocketAddress(const std::string& folder, const std::string& name) {
    std::memset(&address_, 0, sizeof address_);
    address_.sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    // The path needs room for its ending zero: with the 108 bytes Linux gives sun_path, 107
    // characters fit and 108 do not.
    if (path.size() >= sizeof address_.sun_path) {
      // The descriptor must stay open as long as the address is used, because the /proc path leads
      // through it; the destructor closes it.
      folderFd_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folderFd_ < 0) return;
      path = "/proc/self/fd/" + std::to_string(folderFd_) + "/" + name;
      if (path.size() >= sizeof address_.sun_path) return;
    }
    std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
    ok_ = true;
  }
  ~SocketAddress() {
    if (folderFd_ >= 0) close(folderFd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  bool Ok() const { return ok_; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t Size() const { return sizeof address_; }

 private:
  sockaddr_un address_;
  int folderFd_ = -1;
  bool ok_ = false;
};

// Reads up to size bytes, waiting at most timeoutMs in all; the count read.
size_t ReadBounded(int fd, char* buffer, size_t size, int timeoutMs, const char* stopAfter) {
  size_t got = 0;
  // One deadline covers all rounds, so a peer sending a byte at a time cannot stretch the wait.
  // With 50 ms in all and 20 ms gone, the next poll waits at most 30.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got < size) {
    const auto now = std::chrono::steady_clock::now();
    const int left =
        now >= end
            ? 0
            : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count());
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, left);
    if (ready <= 0) break;
    const ssize_t n = recv(fd, buffer + got, size - got, MSG_DONTWAIT);
    // 0 means that the peer closed its end; the caller sees a short count.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    // Only the length of stopAfter counts here; comparing the bytes is left to the caller.
    if (stopAfter && got >= std::strlen(stopAfter)) break;
  }
  return got;
}

}  // namespace

std::string SingleInstance::NameForKey(const std::string& key) {
  // FNV-1a, 64 bits.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) {
    // The xor comes before the multiplication, which wraps at 64 bits. Any change here gives other
    // names, and copies with the old and the new rule would not see each other. An empty key
    // leaves the start value, cbf29ce484222325 in hex.
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[40];
  // Ten characters of prefix, 16 digits and the ending zero take 27 of the 40 bytes.
  std::snprintf(name, sizeof name, "thornmere-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

SingleInstance::Outcome SingleInstance::Acquire(const std::string& folder, const std::string& key,
                                                std::unique_ptr<SingleInstance>* holder, std::string* why) {
  // A relative folder would depend on the working directory, and two copies could then lock
  // different files.
  if (folder.empty() || folder[0] != '/') {
    if (why) *why = "no absolute lock folder";
    return Outcome::kUnguarded;
  }
  const std::string base = folder + "/" + NameForKey(key);
  const std::string lockPath = base + ".lock";
  const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (why) *why = Errno(lockPath.c_str());
    return Outcome::kUnguarded;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return Outcome::kOtherRunning;
    // close may have changed errno, and Errno reads it.
    errno = error;
    if (why) *why = Errno("flock");
    return Outcome::kUnguarded;
  }
  // From here on the object owns the descriptor, and its destructor releases the lock.
  std::unique_ptr<SingleInstance> made(new SingleInstance());
  made->lockFd_ = fd;
  made->lockPath_ = lockPath;
  made->socketPath_ = base + ".sock";

  // Whatever socket file is there belongs to a copy that no longer holds the
  // lock: replace it.
  const SocketAddress address(folder, NameForKey(key) + ".sock");
  if (!address.Ok()) {
    if (why) *why = Errno(folder.c_str());
  } else {
    // bind fails while a file of that name exists. Removing it is right only with the lock held,
    // as it could otherwise be a running copy's socket.
    unlink(made->socketPath_.c_str());
    // Non-blocking, so that accept4 in PollRaiseRequests returns at once when nobody is waiting.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
      if (why) *why = Errno("socket");
    } else if (bind(listener, address.Get(), address.Size()) != 0 || listen(listener, 4) != 0) {
      if (why) *why = Errno(made->socketPath_.c_str());
      close(listener);
    } else {
      // Set only once the socket listens; after a failure it stays -1, HasSocket is false and the
      // outcome is still kFirst.
      made->listener_ = listener;
    }
  }
  *holder = std::move(made);
  return Outcome::kFirst;
}

SingleInstance::~SingleInstance() {
  if (listener_ >= 0) {
    close(listener_);
    // Removed while the lock is still held: after its release, this could delete the socket of the
    // next holder.
    unlink(socketPath_.c_str());
  }
  // Closing the descriptor drops the lock; the lock file itself stays (removing
  // it could race with a copy that has just opened it).
  if (lockFd_ >= 0) close(lockFd_);
}

bool SingleInstance::PollRaiseRequests(std::string* refused) {
  if (listener_ < 0) return false;
  bool raise = false;
  // At most 8 peers a call with 50 ms of reading each, so silent peers cost about 400 ms; further
  // connections wait for the next call.
  for (int i = 0; i < 8; ++i) {
    const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) break;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
      if (refused) *refused += Errno("peer credentials") + "\n";
    } else if (credentials.uid != getuid()) {
      if (refused) *refused += "a peer of user " + std::to_string(credentials.uid) + " was refused\n";
    } else {
      char buffer[32];
      const size_t want = std::strlen(kRaiseRequest);
      const size_t got = ReadBounded(peer, buffer, want, 50, kRaiseRequest);
      if (got == want && std::memcmp(buffer, kRaiseRequest, want) == 0) {
        raise = true;
        // MSG_NOSIGNAL keeps a peer that has already gone from ending this process with SIGPIPE.
        // The request counts even when the answer is not delivered.
        const ssize_t sent = send(peer, kRaiseAnswer, std::strlen(kRaiseAnswer), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent;
      } else if (refused) {
        *refused += "a peer sent something other than the raise request\n";
      }
    }
    close(peer);
  }
  return raise;
}

bool SingleInstance::AskToRaise(const std::string& folder, const std::string& key, int timeoutMs,
                                std::string* why) {
  return AskToRaiseAt(folder + "/" + NameForKey(key) + ".sock", timeoutMs, why);
}

bool SingleInstance::AskToRaiseAt(const std::string& path, int timeoutMs, std::string* why) {
  const std::string::size_type slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == std::string::npos) {
    if (why) *why = "no socket path";
    return false;
  }
  // "/run/a/b.sock" splits into "/run/a" and "b.sock". For "/b.sock" the part before the slash is
  // empty, so the root is given by hand.
  const SocketAddress address(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
  if (!address.Ok()) {
    if (why) *why = Errno(path.c_str());
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (why) *why = Errno("socket");
    return false;
  }
  bool answered = false;
  if (connect(fd, address.Get(), address.Size()) != 0) {
    if (why) *why = Errno(path.c_str());
  } else if (send(fd, kRaiseRequest, std::strlen(kRaiseRequest), MSG_NOSIGNAL) !=
             static_cast<ssize_t>(std::strlen(kRaiseRequest))) {
    if (why) *why = Errno("send");
  } else {
    char buffer[16];
    const size_t want = std::strlen(kRaiseAnswer);
    // Connecting is not enough: the kernel queues connections even when the holder is stuck, so
    // only the full answer counts.
    answered = ReadBounded(fd, buffer, want, timeoutMs, kRaiseAnswer) == want &&
               std::memcmp(buffer, kRaiseAnswer, want) == 0;
    if (!answered && why) *why = "no answer in time";
  }
  close(fd);
  return answered;
}

}  // namespace sys
