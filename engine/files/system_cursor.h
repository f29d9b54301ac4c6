// The built-in system cursor: a small arrow (a 1074-byte PNG kept in the
// program) that the engine shows while the game sets no cursor of its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Logical file name of the system cursor image.
inline constexpr const char* kSystemCursorFileName = "__systemcursor__.png";

// The built-in image's bytes.
const std::uint8_t* BuiltinCursorPng(std::size_t* size);
// Registers the built-in image as the in-memory file "__systemcursor__.png",
// unless a file of that name exists (the first step of the file index build).
void RegisterSystemCursorImage();
// Registers it whatever exists: the fallback when the file that took its
// name cannot be read.
void RegisterBuiltinCursorImage();
