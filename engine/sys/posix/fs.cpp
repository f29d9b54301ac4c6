/*
 * Wraps POSIX file calls for access tests, path resolution, copying, read-only mapping and lock
 * files. The free functions share no state. Two things outlive a call: the mapping in a
 * MappedFile, which the caller gives back through UnmapFile, and the descriptor in a FileLock,
 * which its destructor closes. A lock holder calls TryLock and then WriteNote, while a process
 * that found the lock held calls ReadNote, which takes no lock.
 */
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
  // EEXIST is also reported for a plain file of that name, so stat decides. It follows links, so a
  // link to a folder counts as one.
  return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const char* path) { return path && *path && unlink(path) == 0; }

std::string ReadFailure(const char* path) {
  if (!path || !*path) return "no file name";
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  char byte;
  // Opening a folder read-only succeeds on Linux; only the read brings out "Is a directory".
  const ssize_t got = read(fd, &byte, 1);
  // Saved before close, which may change errno.
  const int error = errno;
  close(fd);
  return got < 0 ? std::strerror(error) : std::string();
}

bool CopyFileWithoutReplacing(const char* from, const char* to, std::string* why) {
  auto fail = [why](const char* what, int error) {
    if (why) *why = std::string(what) + ": " + std::strerror(error);
    return false;
  };
  if (!from || !*from || !to || !*to) return fail("copy", EINVAL);
  const int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(from, errno);
  struct stat st;
  if (fstat(in, &st) != 0) {
    const int error = errno;
    close(in);
    return fail(from, error);
  }
  // O_EXCL makes the open fail when the name is already taken, even by a dangling link.
  const int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    close(in);
    return fail(to, error);
  }
  char buffer[8192];
  int error = 0;
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    // write may take fewer bytes than asked: with 8192 read and 5000 written, the next round
    // writes the other 3192 from offset 5000.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        // A write of 0 bytes sets no errno, so ENOSPC stands for it; going on would loop without
        // progress.
        error = put < 0 ? errno : ENOSPC;
        break;
      }
      done += put;
    }
    if (error) break;
  }
  if (!error && fsync(out) != 0) error = errno;
  close(in);
  // close can report a late write error; an earlier error is kept, as it is the cause.
  if (close(out) != 0 && !error) error = errno;
  if (error) {
    // Reached only after O_EXCL created the file, so this removes our own partial copy and not an
    // older file.
    unlink(to);
    return fail(to, error);
  }
  return true;
}

bool MapFile(const char* path, MappedFile& out) {
  // The old view is overwritten, not unmapped: a caller reusing out must call UnmapFile first.
  out = MappedFile{};
  if (!path || !*path) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  // mmap refuses a length of 0, so an empty file is marked by the flag instead.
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
  // flock belongs to the open file, not the process, so a second TryLock within this process also
  // gets kHeld.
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

bool FileLock::WriteNote(const std::string& text) {
  // Emptied first, so that a shorter note does not keep the tail of a longer one.
  if (fd_ < 0 || ftruncate(fd_, 0) != 0) return false;
  return pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::string FileLock::ReadNote(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  // At most the first 1024 bytes of a note come back.
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace sys
