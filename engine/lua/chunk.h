// Precompiled chunks: a compiled main function and all its nested
// functions, serialised.
//
// Layout (every int and size field is 4 bytes whatever the build's word
// size; multi-byte values are in the writer's byte order):
//   header, 22 bytes: 1B 'L' 'u' 'a', version 0x50, byte order (1 little-
//   endian), sizes of int, size_t, instruction (4 each), widths of the
//   opcode, A, B and C fields (6, 8, 9, 9), size of a number (8), then the
//   test number 31415926.535897933 as a double;
//   function: source (string; empty = the enclosing function's), line
//   defined (int), upvalue count, parameter count, vararg flag and stack
//   size (bytes), line info (int n, n ints), locals (int n, n times name,
//   start pc, end pc), upvalue names (int n, n strings), constants (int n,
//   n times a type byte 0 nil / 3 number / 4 string / 9 wide string and the
//   value), nested functions (int n, n functions), code (int n, n words).
//   A string is a length counting its terminating zero, then the bytes; a
//   wide string a count of 16-bit units counting the terminating zero unit,
//   then the units. Length 0 stands for no string.
//
// Loading treats the bytes as untrusted: every count, index, operand and
// jump is checked before anything can run, and a bad chunk is a load error.
#pragma once

#include "engine/lua/stream.h"
#include "engine/lua/value.h"

// Writes the header and the function tree through the writer. With `strip`
// the line info, locals, upvalue names and the source are left out. Returns
// 0, or the first non-zero result of the writer (writing stops there).
int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter writer, void* data, bool strip = false);

// Reads a chunk from the stream (positioned at its signature) and returns
// its verified main prototype. Errors are raised with status 1:
// "bad signature in %s", "%s too new: ...", "%s too old: ...", "virtual
// machine mismatch in %s: ...", "unknown number format in %s", "bad integer
// in %s", "bad nupvalues in %s: ...", "bad constant type (%d) in %s",
// "bad code in %s", "unexpected end of file in %s".
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff);

// Checks one prototype's code and tables against everything the
// interpreter relies on (nested prototypes are checked separately). Returns
// null when the function is sound, else a short reason.
const char* luaU_verify(const Proto* f);

// Like lua_dump, leaving out the debug information (line info, locals,
// upvalue names, source). The function must be on top of the stack.
// Returns 1 when it was a script function (and was written), else 0.
int lua_dumpstripped(lua_State* L, lua_Chunkwriter writer, void* data);
