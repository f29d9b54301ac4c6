/*
 * Keeps one PNG image compiled into the program and hands out that same array both to direct
 * callers and to the in-memory file table.
 */
#include "engine/files/system_cursor.h"

#include "engine/files/file_index.h"

namespace {
// Drawn at build time by tools/gen-cursor/gen_cursor.py.
const std::uint8_t kBuiltinCursor[] = {
#include "system_cursor_png.inc"
};
static_assert(sizeof(kBuiltinCursor) == 1074, "the built-in cursor is a 1074-byte PNG");
}  // namespace

// The size pointer may be null; the bytes have static storage and are not freed.
const std::uint8_t* BuiltinCursorPng(std::size_t* size) {
  if (size) *size = sizeof(kBuiltinCursor);
  return kBuiltinCursor;
}

void RegisterBuiltinCursorImage() {
  AddMemoryFile(kSystemCursorFileName, kBuiltinCursor, sizeof(kBuiltinCursor));
}

void RegisterSystemCursorImage() {
  if (!FileExists(kSystemCursorFileName)) RegisterBuiltinCursorImage();
}
