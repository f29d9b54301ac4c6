/*
 * Writes and reads whole files while refusing symbolic links, reporting failures as errno values.
 * A write first checks the relative path, then walks down one folder at a time through open
 * descriptors, so each step starts from a folder already held rather than from a path looked up
 * again. The data reach the target name only by renaming a finished temporary file. A read opens
 * once and judges the opened descriptor, not the path.
 */
#include "engine/sys/posix/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace sys {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Splits "a/b/c" into its components; false for empty, ".", ".." or
// absolute paths.
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts) {
  if (relative.empty() || relative[0] == '/') return false;
  std::size_t start = 0;
  // The bound includes size() so that a trailing slash is caught: for "a/" the second round starts
  // at 2, finds an empty part and fails.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    parts.push_back(part);
    start = end + 1;
  }
  return true;
}

// Opens a folder without following a link; a link gives ELOOP (the kernel
// reports ENOTDIR for a link when a folder is asked for).
int OpenFolderNoFollow(int at, const char* name, int* error) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  *error = errno;
  struct stat st;
  // ENOTDIR also comes from a plain file, so the entry itself is examined before the error is
  // turned into ELOOP.
  if ((*error == ENOTDIR || *error == ELOOP) && fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode))
    *error = ELOOP;
  return -1;
}

int WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part of the data; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int WriteFileBeneath(const std::string& folder, const std::string& relative, const std::string& data) {
  std::vector<std::string> parts;
  if (!SplitRelative(relative, parts)) return EINVAL;
  int error = 0;
  Fd dir(OpenFolderNoFollow(AT_FDCWD, folder.c_str(), &error));
  if (dir.get() < 0) return error;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // EEXIST is accepted whatever the entry is: the open below refuses it unless it is a real
    // folder.
    if (mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return errno;
    int next = OpenFolderNoFollow(dir.get(), parts[i].c_str(), &error);
    if (next < 0) return error;
    // The parent is closed only now, because the child was opened relative to it.
    dir.reset(next);
  }
  const std::string& name = parts.back();
  struct stat st;
  // A link seen here is refused; one that appears later is replaced by the rename, not followed.
  if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
  }
  // A fresh temporary name; O_EXCL with O_NOFOLLOW never opens something
  // that is already there, link or not.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  Fd file;
  for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
    // Process id and counter keep concurrent writers apart; cutting the name to 200 bytes leaves
    // room for them within the usual 255-byte limit.
    temp = "." + name.substr(0, 200) + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    file.reset(openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0 && errno != EEXIST) return errno;
  }
  if (file.get() < 0) return EEXIST;
  error = WriteAll(file.get(), data);
  // Closing can report a delayed write error, so it is checked before the rename; release() keeps
  // the destructor from closing again.
  if (close(file.release()) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) error = errno;
  if (error != 0) unlinkat(dir.get(), temp.c_str(), 0);
  return error;
}

int ReadRegularFile(const std::string& path, std::string& out) {
  out.clear();
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the type check below then
  // rejects it.
  Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return errno;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  char block[65536];
  for (;;) {
    ssize_t n = read(fd.get(), block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The bytes read so far stay in out.
      return errno;
    }
    if (n == 0) break;
    out.append(block, static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace sys
