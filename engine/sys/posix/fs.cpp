#include "engine/sys/posix/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sys {

bool PathAccessible(const char* path, bool write) {
  if (!path || !*path) return false;
  if (access(path, write ? (R_OK | W_OK) : R_OK) != 0) return false;
  if (!write) return true;
  // The superuser passes every access() test. A path without any write bit
  // still counts as read-only, so a run as root sees the data folders the
  // way a player's run does.
  struct stat st;
  if (stat(path, &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string CanonicalPath(const char* path) {
  if (!path || !*path) return {};
  char* resolved = realpath(path, nullptr);
  if (!resolved) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

bool MakeFolder(const char* path) {
  if (!path || !*path) return false;
  if (mkdir(path, 0770) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const char* path) { return path && *path && unlink(path) == 0; }

bool MapFile(const char* path, MappedFile& out) {
  out = MappedFile{};
  if (!path || !*path) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  if (st.st_size == 0) {
    close(fd);
    out.mappedEmpty = true;
    return true;
  }
  void* view = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);  // the mapping keeps the file alive
  if (view == MAP_FAILED) return false;
  out.data = static_cast<const std::uint8_t*>(view);
  out.size = static_cast<std::size_t>(st.st_size);
  return true;
}

void UnmapFile(MappedFile& view) {
  if (view.data) munmap(const_cast<std::uint8_t*>(view.data), view.size);
  view = MappedFile{};
}

FileLock::Outcome FileLock::TryLock(const std::string& path, std::unique_ptr<FileLock>* lock,
                                    std::string* why) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (why) *why = path + ": " + std::strerror(errno);
    return Outcome::kFailed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return Outcome::kHeld;
    if (why) *why = path + ": " + std::strerror(error);
    return Outcome::kFailed;
  }
  lock->reset(new FileLock(fd));
  return Outcome::kLocked;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace sys
