// File-system services the file layer needs beyond the C++ library:
// permission tests, canonical paths, read-only memory mappings and lock
// files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sys {

// True when the path exists and the calling process may read it (and write
// it when write is set). A path with no write bit set is never writable,
// not even for the superuser.
bool PathAccessible(const char* path, bool write);

// The absolute path with every link resolved; empty when a component is
// missing or the call fails.
std::string CanonicalPath(const char* path);

// Creates one folder (rwx for the user and the group); true when it exists
// afterwards.
bool MakeFolder(const char* path);

// Deletes a file; false when it could not be deleted.
bool DeleteFile(const char* path);

// Why the file cannot be opened and read: empty when it can, else the
// system's reason ("Permission denied", "Is a directory", ...).
std::string ReadFailure(const char* path);

// Copies a file to a new name, never replacing anything there; the copy
// keeps the permission bits and is flushed to the disk. False (with a reason
// in *why) when it could not be made; no partial copy is left.
bool CopyFileWithoutReplacing(const char* from, const char* to, std::string* why);

// A read-only view of a whole file.
struct MappedFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool IsMapped() const { return data != nullptr || mappedEmpty; }
  bool mappedEmpty = false;  // a file of 0 bytes maps to no memory but is open
};

// Maps the file read-only; false (and an empty view) when it cannot be
// opened or mapped.
bool MapFile(const char* path, MappedFile& out);
void UnmapFile(MappedFile& view);

// An exclusive lock on a lock file, held until the object goes (flock). The
// file is created (mode 0600, never through a symbolic link) when missing and
// left in place; the kernel drops the lock when the process ends, however it
// ends, so a copy killed outright never keeps it.
class FileLock {
 public:
  enum class Outcome {
    kLocked,  // *lock holds it now
    kHeld,    // another open of the file (another process) holds it
    kFailed,  // the file cannot be made or locked (reason given)
  };
  static Outcome TryLock(const std::string& path, std::unique_ptr<FileLock>* lock, std::string* why);

  // The holder leaves a short text in the lock file for the copies that
  // find it held (where to reach it); they read it with ReadNote.
  bool WriteNote(const std::string& text);
  static std::string ReadNote(const std::string& path);

  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace sys
