// The parser: a one-pass recursive-descent compiler from script source to
// function prototypes, driving the code generator (codegen.h).
#pragma once

#include "engine/lua/codegen.h"
#include "engine/lua/stream.h"

// Compiles the text chunk of a stream (8-bit, or 16-bit when z->wide is
// set) and returns its main prototype. Syntax errors raise status 3 with the
// message "chunk:line: message near `token'"; the growth limits of the code
// and constant arrays raise runtime errors. `buff` is scratch space for the
// lexer; the caller frees it.
Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff);

// Largest loop count after `break` / `continue`.
inline constexpr int kMaxLoopCount = 100;
// Nesting limit of chunks and subexpressions.
inline constexpr int kMaxParserLevel = 200;
// Most instructions a `while` condition may compile to.
inline constexpr int kMaxWhileCondition = 100;
