// The script lexer.
#include "engine/lua/lexer.h"

#include <cstring>

#include "engine/lua/calls.h"
#include "engine/lua/numbers.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"

// Splits a chunk's characters into tokens, one for each luaX_lex call. ls->current holds the next
// character not yet consumed: luaX_setinput loads the first one, and every reader leaves it just
// past the token it read. Token text gathers in ls->buff, with its length in ls->nbuff, and is
// then turned into a string object or a number in the SemInfo. Reserved words are recognised by a
// mark on their string objects, so luaX_init has to run before a chunk is read. Errors all end in
// luaX_errorline, which throws instead of returning.
const char* const kReservedWords[kNumReserved] = {
    "and", "break", "continue", "do",  "else", "elseif", "end",    "false", "for",  "function", "if",
    "in",  "local", "nil",      "not", "or",   "repeat", "return", "then",  "true", "until",    "while"};

namespace {

// Texts of the tokens from TK_NAME on, in code order.
const char* const kTokenNames[] = {
    "*name", "..", "...", "==", ">=", "<=", "~=", "*number", "*string", "*wstring", "<<", ">>", "<eof>"};
// The table is indexed by token - TK_NAME. The check catches a missing or extra entry, but not two
// entries in the wrong order.
static_assert(sizeof(kTokenNames) / sizeof(kTokenNames[0]) == TK_EOS - TK_NAME + 1);

// Highest line number a chunk may reach.
constexpr int kMaxLines = 2147483645;

// Plain range tests do not depend on the locale and accept the 16-bit units of a wide chunk, which
// the C library's isdigit does not allow.
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller has already checked is_hex_digit. Setting bit 0x20 folds upper case to lower: 'B'
// becomes 'b', which gives 1 + 10 = 11.
inline int lex_hex_value(int c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}
inline bool is_name_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_name_char(int c) { return is_name_start(c) || is_digit(c); }

// Reads the next character of the stream into ls->current.
inline void step(LexState* ls) {
  ZIO* z = ls->z;
  if (!ls->wide) {
    ls->current = zgetc(z);
    return;
  }
  int lo = zgetc(z);
  if (lo == EOZ) {
    ls->current = EOZ;
    return;
  }
  int hi = zgetc(z);
  // Units arrive low byte first: 0x34 then 0x12 gives 0x1234. A lone byte at the end of the stream
  // counts as the end.
  ls->current = hi == EOZ ? EOZ : (lo | (hi << 8));
}

void grow_buffer(LexState* ls, std::size_t need) {
  std::size_t size = ls->buff->buffsize;
  // Doubling keeps the number of resizes small while a long token is appended a byte at a time:
  // 64, 128, 256 and so on.
  std::size_t newsize = size < 64 ? 64 : size * 2;
  while (newsize < need) newsize *= 2;
  luaZ_resizebuffer(ls->L, ls->buff, newsize);
}

// Appends one byte (the low 8 bits of c) to the token text.
inline void save(LexState* ls, int c) {
  if (ls->nbuff >= ls->buff->buffsize) grow_buffer(ls, ls->nbuff + 1);
  ls->buff->buffer[ls->nbuff++] = static_cast<char>(c);
}

inline void save_and_step(LexState* ls) {
  save(ls, ls->current);
  step(ls);
}

// Appends one 16-bit unit (inside a wide literal).
inline void save_unit(LexState* ls, int c) {
  if (ls->nbuff + 2 > ls->buff->buffsize) grow_buffer(ls, ls->nbuff + 2);
  char16_t u = static_cast<char16_t>(c);
  // memcpy stores the unit without requiring the buffer position to be aligned for char16_t.
  std::memcpy(ls->buff->buffer + ls->nbuff, &u, sizeof u);
  ls->nbuff += 2;
}

// The token text scanned so far, zero-terminated. Inside a wide literal the
// units are narrowed (low 8 bits) in place first.
const char* token_text(LexState* ls) {
  if (ls->inwide) {
    std::size_t n = ls->nbuff / 2;
    char* b = ls->buff->buffer;
    // Narrowing in place is possible because byte i is written only after unit i, at 2 * i, has
    // been read.
    for (std::size_t i = 0; i < n; i++) {
      char16_t u;
      std::memcpy(&u, b + 2 * i, sizeof u);
      b[i] = static_cast<char>(u);
    }
    ls->nbuff = n;
    // Cleared with the new length, so that a second call does not halve text that is already
    // narrow.
    ls->inwide = false;
  }
  save(ls, '\0');
  // The terminator is taken off the length again, so nbuff stays the true text length and a later
  // save overwrites the zero.
  ls->nbuff--;
  return ls->buff->buffer;
}

[[noreturn]] void lex_error(LexState* ls, const char* msg, int token) {
  // At the end of input the message names <eof>; for other tokens it quotes what has been scanned
  // so far.
  const char* text = token == TK_EOS ? luaX_token2str(ls, TK_EOS) : token_text(ls);
  luaX_errorline(ls, msg, text, ls->linenumber);
}

void new_line(LexState* ls) {
  step(ls);  // the line feed
  ++ls->linenumber;
  // The limit lies below the largest int, so the count is stopped at 2147483646, before the
  // increment could overflow.
  luaX_checklimit(ls, ls->linenumber, kMaxLines, "lines in a chunk");
}

// Value of a control-character escape letter, or -1.
inline int simple_escape(int c) {
  switch (c) {
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
  }
}

// Numerals: decimal (read by the number reader) or 0x hexadecimal with at
// most eight digits. `point` is set when a leading '.' was already consumed.
void read_numeral(LexState* ls, SemInfo* seminfo, bool point) {
  ls->nbuff = 0;
  if (point) {
    // luaX_lex consumed the dot to look at the character after it, so it is put back into the text
    // here.
    save(ls, '.');
  } else if (ls->current == '0') {
    save_and_step(ls);
    if (ls->current == 'x') {
      save_and_step(ls);
      if (!is_hex_digit(ls->current)) lex_error(ls, "malformed number", TK_NUMBER);
      std::uint32_t value = 0;
      int digits = 0;
      do {
        // Eight digits fill 32 bits exactly, so the value cannot overflow. 0xFF goes 0, 15, 15 *
        // 16 + 15 = 255. A ninth digit is left for the next token.
        value = value * 16 + static_cast<std::uint32_t>(lex_hex_value(ls->current));
        save_and_step(ls);
      } while (++digits < 8 && is_hex_digit(ls->current));
      seminfo->r = static_cast<lua_Number>(value);
      token_text(ls);
      return;
    }
  }
  // Only selects the wording of the error at the end; the conversion is the same either way.
  bool decimal = point;
  while (is_digit(ls->current)) save_and_step(ls);
  if (ls->current == '.') {
    decimal = true;
    save_and_step(ls);
    if (ls->current == '.') {
      // The second dot is saved so that the message for 1..2 quotes "1..".
      save_and_step(ls);
      lex_error(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  while (is_digit(ls->current)) save_and_step(ls);
  if (ls->current == 'e' || ls->current == 'E') {
    decimal = true;
    save_and_step(ls);
    if (ls->current == '+' || ls->current == '-') save_and_step(ls);
    while (is_digit(ls->current)) save_and_step(ls);
  }
  const char* text = token_text(ls);
  // The scan above is loose and lets through text such as .5.6 or 1e; this conversion decides
  // whether it is a number.
  if (!luaO_str2d(text, ls->nbuff, &seminfo->r))
    lex_error(ls, decimal ? "malformed number" : "malformed integer", TK_NUMBER);
}

// Long strings and long comments; `seminfo` is null for a comment, whose
// text is not kept.
void read_long_string(LexState* ls, SemInfo* seminfo) {
  bool keep = seminfo != nullptr;
  int depth = 0;
  ls->nbuff = 0;
  if (keep) save(ls, '[');
  if (keep) save(ls, '[');
  step(ls);  // the second '['
  // A line feed right after the opening brackets is not part of the string, but still counts as a
  // line.
  if (ls->current == '\n') new_line(ls);
  for (;;) {
    switch (ls->current) {
      case EOZ: lex_error(ls, keep ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case '[':
        if (keep) save(ls, '[');
        step(ls);
        if (ls->current == '[') {
          // Inner pairs nest: in [[a [[b]] c]] the depth goes to 1 and back to 0, so only the last
          // pair closes the string. Comments nest the same way.
          ++depth;
          if (keep) save(ls, '[');
          step(ls);
        }
        break;
      case ']':
        if (keep) save(ls, ']');
        step(ls);
        if (ls->current == ']') {
          if (depth == 0) {
            if (keep) save(ls, ']');
            step(ls);
            if (keep) {
              // The saved text includes both bracket pairs: [[ab]] is 6 bytes, so 2 are taken from
              // offset 2.
              seminfo->ts = luaS_newlstr(ls->L, ls->buff->buffer + 2, ls->nbuff - 4);
              token_text(ls);
            }
            return;
          }
          --depth;
          if (keep) save(ls, ']');
          step(ls);
        }
        break;
      case '\n':
        if (keep) save(ls, '\n');
        // new_line also consumes the line feed, so no step follows here.
        new_line(ls);
        break;
      default:
        if (keep) save(ls, ls->current);
        step(ls);
        break;
    }
  }
}

// Handles the escape after a backslash (ls->current is the character after
// it) and returns the value to store, or -1 when nothing is stored.
// `hexdigits` is the most hexadecimal digits \x takes.
int read_escape(LexState* ls, int hexdigits, int token) {
  int c = ls->current;
  int simple = simple_escape(c);
  if (simple >= 0) {
    step(ls);
    return simple;
  }
  if (c == '\n') {
    new_line(ls);
    return '\n';
  }
  if (c == EOZ) return -1;  // reported as an unfinished string by the caller
  if (c == 'x') {
    step(ls);
    // Without a hexadecimal digit the escape stands for the letter x, and the character after it
    // is read as ordinary text.
    if (!is_hex_digit(ls->current)) return 'x';
    int value = 0;
    int n = 0;
    do {
      value = value * 16 + lex_hex_value(ls->current);
      step(ls);
    } while (++n < hexdigits && is_hex_digit(ls->current));
    return value;
  }
  if (is_digit(c)) {
    int value = 0;
    int n = 0;
    do {
      value = value * 10 + (ls->current - '0');
      step(ls);
    } while (++n < 3 && is_digit(ls->current));
    // At most three digits are taken: \0651 is the value 65 followed by the character 1, while
    // \300 is an error, in wide literals too.
    if (value > 255) lex_error(ls, "escape sequence too large", token);
    return value;
  }
  step(ls);
  // An escaped quote or backslash is consumed here, so the caller's loop never sees it as a
  // delimiter or a new escape.
  return c;  // any other character stands for itself
}

void read_string(LexState* ls, SemInfo* seminfo) {
  int delimiter = ls->current;
  ls->nbuff = 0;
  save_and_step(ls);
  while (ls->current != delimiter) {
    switch (ls->current) {
      case EOZ: lex_error(ls, "unfinished string", TK_EOS);
      case '\n': lex_error(ls, "unfinished string", TK_STRING);
      case '\\': {
        step(ls);
        int c = read_escape(ls, 2, TK_STRING);
        if (c >= 0) save(ls, c);
        break;
      }
      default: save_and_step(ls); break;
    }
  }
  save_and_step(ls);  // closing delimiter
  // Both delimiters were saved, so 'ab' has 4 bytes, of which 2 are taken from offset 1.
  seminfo->ts = luaS_newlstr(ls->L, ls->buff->buffer + 1, ls->nbuff - 2);
  token_text(ls);
}

// A wide literal: ls->current is the opening double quote (the L is gone).
void read_wide_string(LexState* ls, SemInfo* seminfo) {
  ls->nbuff = 0;
  // Set before anything is saved, so that an error raised inside the literal makes token_text
  // narrow the units.
  ls->inwide = true;
  save_unit(ls, '"');
  step(ls);
  while (ls->current != '"') {
    switch (ls->current) {
      case EOZ: lex_error(ls, "unfinished string", TK_EOS);
      case '\n': lex_error(ls, "unfinished string", TK_WSTRING);
      case '\\': {
        step(ls);
        int c = read_escape(ls, 4, TK_WSTRING);
        if (c >= 0) save_unit(ls, c);
        break;
      }
      default:
        save_unit(ls, ls->current);
        step(ls);
        break;
    }
  }
  step(ls);  // closing quote (not stored)
  // The opening quote was stored as a unit and the closing one was not: L"ab" leaves 6 bytes, and
  // 6 / 2 - 1 = 2 units.
  std::size_t units = ls->nbuff / 2 - 1;
  seminfo->ts = luaS_newlwstr(ls->L, reinterpret_cast<const char16_t*>(ls->buff->buffer + 2), units);
  // Left set, this would make token_text halve the narrow text of a later token.
  ls->inwide = false;
}

}  // namespace

void luaX_init(lua_State* L) {
  for (int i = 0; i < kNumReserved; i++) {
    TLuaString* ts = luaS_new(L, kReservedWords[i]);
    // Keeps the collector from freeing the word; a string created anew for it would lack the mark
    // set below.
    luaS_fix(L, ts);
    // Zero means "not reserved", hence i + 1. luaX_lex turns the mark back into kFirstReserved +
    // i, so the word order must match the token codes.
    ts->reserved = static_cast<lu_byte>(i + 1);
  }
}

void luaX_setinput(lua_State* L, LexState* ls, ZIO* z, TLuaString* source) {
  ls->L = L;
  ls->lookahead.token = TK_EOS;
  ls->z = z;
  ls->fs = nullptr;
  ls->linenumber = 1;
  ls->lastline = 1;
  ls->source = source;
  ls->nbuff = 0;
  // Has to be set before the first step, which uses it to decide whether to read one byte or two.
  ls->wide = z->wide != 0;
  ls->inwide = false;
  step(ls);
  // Skips a first line starting with '#'. Its line feed is left in place, so luaX_lex counts it
  // and line numbers stay right.
  if (ls->current == '#') {
    do {
      step(ls);
    } while (ls->current != '\n' && ls->current != EOZ);
  }
}

const char* luaX_token2str(LexState* ls, int token) {
  if (token < kFirstReserved) return luaO_pushfstring(ls->L, "%c", token);
  if (token < TK_NAME) return kReservedWords[token - kFirstReserved];
  return kTokenNames[token - TK_NAME];
}

void luaX_errorline(LexState* ls, const char* msg, const char* token, int line) {
  char chunk[kLexSourceIdSize];
  luaO_chunkid(chunk, getstr(ls->source), kLexSourceIdSize);
  // The message is pushed last, so it is on top of the stack when the error is thrown, above any
  // token text pushed earlier.
  luaO_pushfstring(ls->L, "%s:%d: %s near `%s'", chunk, line, msg, token);
  luaD_throw(ls->L, LUA_ERRSYNTAX);
}

void luaX_syntaxerror(LexState* ls, const char* msg) {
  const char* token;
  switch (ls->t.token) {
    case TK_NAME: token = getstr(ls->t.seminfo.ts); break;
    // Strings and numbers are quoted from the token buffer. A wide string falls to the default and
    // shows only as *wstring.
    case TK_STRING:
    case TK_NUMBER: token = token_text(ls); break;
    default: token = luaX_token2str(ls, ls->t.token); break;
  }
  luaX_errorline(ls, msg, token, ls->linenumber);
}

void luaX_checklimit(LexState* ls, int val, int limit, const char* what) {
  if (val > limit) luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "too many %s (limit=%d)", what, limit));
}

// Blanks and comments go round the loop again. The SemInfo is written only for names, numbers and
// strings; other tokens leave it as it was.
int luaX_lex(LexState* ls, SemInfo* seminfo) {
  for (;;) {
    int c = ls->current;
    switch (c) {
      case '\n': new_line(ls); continue;
      case ' ':
      case '\t':
      case '\r':
      case '\v':
      case '\f': step(ls); continue;
      case '"':
      case '\'': read_string(ls, seminfo); return TK_STRING;
      case '-':
        step(ls);
        if (ls->current != '-') return '-';
        step(ls);
        if (ls->current == '[') {
          step(ls);
          // Only --[[ opens a long comment. After --[ and anything else, the rest of the line is
          // skipped as an ordinary comment.
          if (ls->current == '[') {
            read_long_string(ls, nullptr);
            continue;
          }
        }
        while (ls->current != '\n' && ls->current != EOZ) step(ls);
        continue;
      case '.':
        step(ls);
        if (ls->current == '.') {
          step(ls);
          if (ls->current == '.') {
            step(ls);
            return TK_DOTS;
          }
          return TK_CONCAT;
        }
        if (!is_digit(ls->current)) return '.';
        read_numeral(ls, seminfo, true);
        return TK_NUMBER;
      case '<':
        step(ls);
        if (ls->current == '<') {
          step(ls);
          return TK_SHL;
        }
        if (ls->current == '=') {
          step(ls);
          return TK_LE;
        }
        return '<';
      case '>':
        step(ls);
        if (ls->current == '>') {
          step(ls);
          return TK_SHR;
        }
        if (ls->current == '=') {
          step(ls);
          return TK_GE;
        }
        return '>';
      case '=':
        step(ls);
        if (ls->current != '=') return '=';
        step(ls);
        return TK_EQ;
      case '~':
        step(ls);
        if (ls->current != '=') return '~';
        step(ls);
        return TK_NE;
      case '[':
        step(ls);
        if (ls->current != '[') return '[';
        read_long_string(ls, seminfo);
        return TK_STRING;
      case EOZ: return TK_EOS;
      default: break;
    }
    if (is_digit(c)) {
      read_numeral(ls, seminfo, false);
      return TK_NUMBER;
    }
    if (is_name_start(c)) {
      ls->nbuff = 0;
      if (c == 'L') {
        // Telling L"..." from a name takes one more character, so the L is consumed first. For a
        // name such as Lua it is then saved by hand before the rest.
        step(ls);
        if (ls->current == '"') {
          read_wide_string(ls, seminfo);
          return TK_WSTRING;
        }
        save(ls, 'L');
      }
      while (is_name_char(ls->current)) save_and_step(ls);
      TLuaString* ts = luaS_newlstr(ls->L, ls->buff->buffer, ls->nbuff);
      if (ts->reserved > 0) return kFirstReserved - 1 + ts->reserved;
      seminfo->ts = ts;
      return TK_NAME;
    }
    // EOZ was handled in the switch and cannot reach this test. Codes 128 to 254 pass and become
    // single-character tokens.
    if (c >= 255 || c < 32 || c == 127) {
      const char* text = luaO_pushfstring(ls->L, "char(%d)", c);
      luaX_errorline(ls, c >= 255 ? "invalid wide char" : "invalid control char", text, ls->linenumber);
    }
    // What is left, such as '+' or '(', is its own token code; the parser decides whether it fits.
    step(ls);
    return c;
  }
}
