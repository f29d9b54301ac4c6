// Replacing a file so that a crash, a kill or a full disk never leaves it
// half written: the new bytes go to a temporary file beside it, which is
// flushed to the disk and then renamed over the old file in one step. Until
// the rename, the old file stays exactly as it was.
#pragma once

#include <cstddef>
#include <string>

namespace sys {

// Where a replacement stands when the test hook is called.
enum class AtomicWriteStage {
  kPieceWritten,  // another piece of at most kAtomicWritePiece bytes reached the temporary file
  kSynced,        // the temporary file is complete and flushed
};

// Bytes written to the temporary file per write call.
inline constexpr std::size_t kAtomicWritePiece = 4096;

// Test hook, called at each stage with the bytes written so far. Returning
// false makes the replacement fail there as a failed write would (the disk
// is full); a hook may also end the process to show a crash.
using AtomicWriteHook = bool (*)(AtomicWriteStage stage, std::size_t written);
void SetAtomicWriteHook(AtomicWriteHook hook);

// Replaces the file at path by size bytes of data. The temporary file is
// path + ".tmp" (a stale one from an earlier crash is removed first); it gets
// the old file's permission bits when there is an old file, or exactly the
// permission bits mode when it is not negative (0600 for a private file).
// False (with a reason in *error when given) when anything fails; the old
// file is then untouched and the temporary file removed.
bool ReplaceFileAtomically(const char* path, const void* data, std::size_t size, std::string* error = nullptr,
                           int mode = -1);

// Renames from to to, but only when nothing exists under to. False when to
// exists or the rename fails.
bool RenameWithoutReplacing(const char* from, const char* to);

// True when something (a file, a folder, a link) exists under the path.
bool PathExists(const char* path);

}  // namespace sys
