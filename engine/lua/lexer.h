// The lexer: turns script source (8-bit, or 16-bit little-endian when the
// stream's wide flag is set) into tokens for the parser.
#pragma once

#include "engine/lua/stream.h"
#include "engine/lua/value.h"

// Token codes. A single-character token is its character code; the others
// follow, reserved words first (in the order of kReservedWords).
enum TokenCode : int {
  TK_AND = 257,
  TK_BREAK,
  TK_CONTINUE,
  TK_DO,
  TK_ELSE,
  TK_ELSEIF,
  TK_END,
  TK_FALSE,
  TK_FOR,
  TK_FUNCTION,
  TK_IF,
  TK_IN,
  TK_LOCAL,
  TK_NIL,
  TK_NOT,
  TK_OR,
  TK_REPEAT,
  TK_RETURN,
  TK_THEN,
  TK_TRUE,
  TK_UNTIL,
  TK_WHILE,  // 278
  TK_NAME,   // 279
  TK_CONCAT,
  TK_DOTS,
  TK_EQ,
  TK_GE,
  TK_LE,
  TK_NE,
  TK_NUMBER,  // 286
  TK_STRING,
  TK_WSTRING,
  TK_SHL,
  TK_SHR,
  TK_EOS  // 291
};

inline constexpr int kFirstReserved = TK_AND;
inline constexpr int kNumReserved = TK_WHILE - TK_AND + 1;  // 22

// The reserved words; a name interned with TLuaString::reserved == i + 1 is
// the word kReservedWords[i] and lexes as token kFirstReserved + i.
extern const char* const kReservedWords[kNumReserved];

// Length limit of the chunk name shown in syntax errors.
inline constexpr int kLexSourceIdSize = 80;

union SemInfo {
  lua_Number r;    // TK_NUMBER
  TLuaString* ts;  // TK_NAME, TK_STRING (tag 4), TK_WSTRING (tag 9)
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct FuncState;
struct CompileScratch;

struct LexState {
  int current;      // current character, EOZ at the end of the stream
  int linenumber;   // line of the current character
  int lastline;     // line of the last consumed token
  Token t;          // current token
  Token lookahead;  // look-ahead token (TK_EOS when empty)
  FuncState* fs;    // function being compiled
  lua_State* L;
  ZIO* z;
  Mbuffer* buff;       // token text (bytes; 16-bit units inside a wide literal)
  std::size_t nbuff;   // bytes used in buff
  TLuaString* source;  // chunk name
  int nestlevel;       // syntactic nesting (parser)
  // Emptied constant-lookup tables of finished functions, by function
  // nesting depth, for the next function at that depth (parser).
  Table* sparek[4];
  CompileScratch* scratch;  // arrays of the functions being compiled (parser)
  bool wide;                // the stream holds 16-bit units
  bool inwide;              // buff currently holds the units of a wide literal
};

// Interns the reserved words of a new state and fixes them against
// collection (called once while the state is opened).
void luaX_init(lua_State* L);

// Prepares a lexer on a stream; reads the first character and skips a first
// line that starts with '#'.
void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TLuaString* source);

// Scans the next token; returns its code and fills *seminfo.
int luaX_lex(LexState* ls, SemInfo* seminfo);

// Raises a syntax error (status 3): "chunk:line: msg near `token'", where
// token is the text of the parser's current token.
[[noreturn]] void luaX_syntaxerror(LexState* ls, const char* msg);
// The same with an explicit token text and line.
[[noreturn]] void luaX_errorline(LexState* ls, const char* msg, const char* token, int line);
// "too many <what> (limit=<limit>)" when val > limit.
void luaX_checklimit(LexState* ls, int val, int limit, const char* what);

// Text of a token for messages: the character itself below 257, else the
// reserved word or the fixed name ("*name", "<eof>", ...).
const char* luaX_token2str(LexState* ls, int token);
