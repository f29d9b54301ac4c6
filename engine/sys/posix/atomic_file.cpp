/*
 * Replaces a file so that readers find either the old content or the whole new one, and offers a
 * rename that refuses to overwrite. ReplaceFileAtomically writes a temporary file beside the
 * target, flushes and closes it, renames it over the target and then flushes the folder; that
 * order is what protects the old content. Failures go through Fail, which cleans up and passes on
 * the reason.
 */
#include "engine/sys/posix/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace sys {

namespace {

// Shared by the whole process. When set, it is asked after each written piece and after the flush,
// and a false answer makes that step fail.
AtomicWriteHook gHook = nullptr;

std::string Reason(const char* what, int code) {
  return std::string(what) + ": " + std::generic_category().message(code);
}

// Always returns false, so callers can return its result directly. They pass an empty temp until
// the temporary file is their own to delete.
bool Fail(std::string* error, const std::string& reason, const std::string& temp, int fd) {
  if (fd >= 0) close(fd);
  if (!temp.empty()) unlink(temp.c_str());
  if (error) *error = reason;
  return false;
}

// Flushes a folder's entries, so that a rename inside it survives a crash.
void SyncFolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void SetAtomicWriteHook(AtomicWriteHook hook) { gHook = hook; }

bool ReplaceFileAtomically(const char* path, const void* data, std::size_t size, std::string* error,
                           int mode) {
  if (!path || !*path) return Fail(error, "no file name", std::string(), -1);
  if (!data && size > 0) return Fail(error, "no data", std::string(), -1);

  const std::string target = path;
  const std::string temp = target + ".tmp";

  // A temporary file left by a crash (or anything else under that name,
  // a link included) goes first, so the exclusive create below cannot be
  // steered elsewhere.
  if (unlink(temp.c_str()) != 0 && errno != ENOENT)
    return Fail(error, Reason("cannot remove the old temporary file", errno), std::string(), -1);

  // With an explicit mode the file starts as 0600, so nobody else can open it before fchmod sets
  // the final bits. Otherwise 0666 is narrowed by the umask, and an existing regular target then
  // passes on its own permissions.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode >= 0 ? 0600 : 0666);
  if (fd < 0) return Fail(error, Reason("cannot create the temporary file", errno), std::string(), -1);

  struct stat old;
  if (mode >= 0)
    fchmod(fd, static_cast<mode_t>(mode & 07777));
  else if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    fchmod(fd, old.st_mode & 07777);

  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t written = 0;
  while (written < size) {
    std::size_t piece = size - written < kAtomicWritePiece ? size - written : kAtomicWritePiece;
    ssize_t got = write(fd, bytes + written, piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(error, Reason("write failed", errno), temp, fd);
    }
    // Treated as a full disk, since retrying a write that takes nothing could loop forever.
    if (got == 0) return Fail(error, Reason("write failed", ENOSPC), temp, fd);
    written += static_cast<std::size_t>(got);
    if (gHook && !gHook(AtomicWriteStage::kPieceWritten, written))
      return Fail(error, Reason("write failed", ENOSPC), temp, fd);
  }

  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (fsync(fd) != 0) return Fail(error, Reason("flush failed", errno), temp, fd);
  if (gHook && !gHook(AtomicWriteStage::kSynced, written))
    return Fail(error, Reason("flush failed", EIO), temp, fd);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return Fail(error, Reason("close failed", errno), temp, fd);

  if (rename(temp.c_str(), target.c_str()) != 0) return Fail(error, Reason("rename failed", errno), temp, fd);
  SyncFolderOf(target);
  return true;
}

bool RenameWithoutReplacing(const char* from, const char* to) {
  if (!from || !*from || !to || !*to) return false;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
    SyncFolderOf(to);
    return true;
  }
  // Other errors, such as an existing target, are final; only a lack of support leads to the
  // fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: a hard link fails
  // just as well when the new name exists.
  if (link(from, to) != 0) return false;
  unlink(from);
  SyncFolderOf(to);
  return true;
}

// lstat does not follow links, so a dangling link counts as existing.
bool PathExists(const char* path) {
  struct stat st;
  return path && *path && lstat(path, &st) == 0;
}

}  // namespace sys
