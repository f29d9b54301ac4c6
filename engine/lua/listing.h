// Text listings of compiled functions (a disassembler), for tests and for
// the runner's listing option.
//
// Format, one function after the other (nested functions follow their
// parent, depth first):
//
//   function main: params 0, vararg 0, slots 2, upvalues 0
//   constants: "x" "y" 255
//     0 GETGLOBAL 0 1 ; y
//     1 BAND 0 0 252 ; 255
//     2 SETGLOBAL 0 0 ; x
//     3 RETURN 0 1 0
//
// (the listing of `x = y & 255`).
// Nested functions are named by their path of indices ("main.0.1") and show
// the line they were defined on. Instruction lines hold the pc (0-based),
// with kListLines the source line in brackets, the opcode name, the raw
// operands (A B C, A Bx or A sBx) and a comment naming constants, globals,
// upvalues and jump destinations.
#pragma once

#include <cstdio>
#include <string>

#include "engine/lua/value.h"

enum ListingFlags : unsigned {
  kListLines = 1u << 0,    // source line of each instruction
  kListNested = 1u << 1,   // nested functions too
  kListDetails = 1u << 2,  // local variables and upvalue names
};

std::string luaU_listing(const Proto* f, unsigned flags);

// Text of a constant as listings show it: numbers with "%.14g", strings in
// double quotes, wide strings as L"...", both with escapes for quotes,
// backslashes and non-printable characters.
std::string luaU_constanttext(const TObject* o);

// Writes the listing of the script function at stack index idx (a positive
// index from the base or a negative one from the top) with its nested
// functions. `full` adds source lines, locals and upvalue names. Returns 0
// when the value there is not a script function, else 1.
int lua_printlisting(lua_State* L, int idx, std::FILE* out, int full);
