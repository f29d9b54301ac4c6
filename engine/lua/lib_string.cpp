// String library: byte-string functions, patterns, `format` (with the
// boolean, source-quoting and binary directives) and `lualex` escape
// decoding; binary `pack`/`unpack` live in lib_string_pack.cpp. The library
// table is also the per-type table of strings, so string values index into it.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lib_string.h"
#include "engine/lua/lualib.h"

namespace {

using uchar = unsigned char;

// Relative string position: negative values count from the end.
long relative_pos(long pos, size_t len) { return pos >= 0 ? pos : static_cast<long>(len) + pos + 1; }

// Printable is the fixed ASCII range 0x20..0x7E, independent of the locale. add_source_quoted
// writes bytes and units outside it as escapes.
bool is_printable(unsigned c) { return c >= 0x20 && c < 0x7F; }

// ---- simple functions ---------------------------------------------------------------

int str_len(lua_State* L) {
  size_t l;
  // The length comes from Lua, so embedded zero bytes are counted too.
  luaL_checklstring(L, 1, &l);
  lua_pushnumber(L, static_cast<lua_Number>(l));
  return 1;
}

int str_sub(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  // Both positions are 1-based. With "hello" and a start of -3, relative_pos gives 5 - 3 + 1 = 3;
  // the default end of -1 gives 5, so the result is the three bytes "llo".
  long start = relative_pos(luaL_checklong(L, 2), l);
  long end = relative_pos(luaL_optlong(L, 3, -1), l);
  // Clamping keeps the copied range inside the string: in a 5-byte string a start of -9 is still
  // -3 after conversion and becomes 1. A start beyond the end of the range yields the empty
  // string, not an error.
  if (start < 1) start = 1;
  if (end > static_cast<long>(l)) end = static_cast<long>(l);
  if (start <= end)
    lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
  else
    lua_pushliteral(L, "");
  return 1;
}

// Builds a new string by running Map over each byte. The cast through uchar is required because
// the C classification functions are defined only for 0..255 and EOF, and a plain char may be
// negative.
template <int (*Map)(int)>
int str_map(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, static_cast<char>(Map(static_cast<uchar>(s[i]))));
  luaL_pushresult(&b);
  return 1;
}

int lower_byte(int c) { return std::tolower(c); }
int upper_byte(int c) { return std::toupper(c); }

int str_rep(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  int n = luaL_checkint(L, 2);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // An empty source skips the loop, since a huge count would otherwise spin while adding nothing.
  // A zero or negative n leaves the buffer empty, which gives the empty string.
  if (l > 0) {
    for (int i = 0; i < n; i++) luaL_addlstring(&b, s, l);
  }
  luaL_pushresult(&b);
  return 1;
}

int str_byte(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  long pos = relative_pos(luaL_optlong(L, 2, 1), l);
  // A position outside the string returns no values at all, rather than nil or an error.
  if (pos <= 0 || static_cast<size_t>(pos) > l) return 0;
  // Read as unsigned, so byte 0xE9 gives 233 and not a negative number.
  lua_pushnumber(L, static_cast<uchar>(s[pos - 1]));
  return 1;
}

int str_char(lua_State* L) {
  // The argument count is taken before the buffer starts, because a luaL_Buffer may leave pieces
  // of its own on the stack and change the top.
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint(L, i);
    luaL_argcheck(L, c >= 0 && c <= 255, i, "invalid value");
    luaL_putchar(&b, static_cast<char>(c));
  }
  luaL_pushresult(&b);
  return 1;
}

// Callback for lua_dump: appends one piece of the binary chunk to the buffer passed through
// `data`. Returning 0 lets the dump go on.
int dump_writer(lua_State*, const void* p, size_t size, void* data) {
  luaL_addlstring(static_cast<luaL_Buffer*>(data), static_cast<const char*>(p), size);
  return 0;
}

int str_dump(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // lua_dump works on the function at the top of the stack, so extra arguments have to be dropped
  // first.
  lua_settop(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (!lua_dump(L, dump_writer, &b)) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// ---- patterns ------------------------------------------------------------------------

constexpr char kEsc = '%';
// str_find searches for plain text when the pattern holds none of these. A character given a
// special meaning in do_match must be listed here too, or patterns using only that character would
// never reach the matcher.
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;
// Both markers are negative so that they can't be confused with a real capture length, which is
// zero or more.
constexpr long kCapUnfinished = -1;
constexpr long kCapPosition = -2;
// Nesting of the matcher's recursion (one level per quantifier or capture
// being tried); deeper patterns are refused with a script error.
constexpr int kMaxMatchDepth = 200;

// Character classes of every byte, as the standard library's classification
// functions give them. The program never changes its locale, so they are
// read once, at start-up.
enum : unsigned {
  kClassAlpha = 1u << 0,
  kClassCntrl = 1u << 1,
  kClassDigit = 1u << 2,
  kClassLower = 1u << 3,
  kClassPunct = 1u << 4,
  kClassSpace = 1u << 5,
  kClassUpper = 1u << 6,
  kClassAlnum = 1u << 7,
  kClassXdigit = 1u << 8,
};

// Bit sets indexed by unsigned byte value; class_matches tests one bit per lookup instead of
// calling a classification function.
struct ByteClasses {
  // Nine classes are in use and the highest bit is 256, so eight bits per entry would lose
  // kClassXdigit.
  std::uint16_t bits[256];
  ByteClasses() {
    for (int c = 0; c < 256; c++) {
      unsigned b = 0;
      if (std::isalpha(c)) b |= kClassAlpha;
      if (std::iscntrl(c)) b |= kClassCntrl;
      if (std::isdigit(c)) b |= kClassDigit;
      if (std::islower(c)) b |= kClassLower;
      if (std::ispunct(c)) b |= kClassPunct;
      if (std::isspace(c)) b |= kClassSpace;
      if (std::isupper(c)) b |= kClassUpper;
      if (std::isalnum(c)) b |= kClassAlnum;
      if (std::isxdigit(c)) b |= kClassXdigit;
      bits[c] = static_cast<std::uint16_t>(b);
    }
  }
};

const ByteClasses kByteClasses;

// One capture: `init` points into the subject, and `len` is either its length in bytes or one of
// the two negative markers above.
struct Capture {
  const char* init;
  long len;
};

// Backtracking matcher for one subject string. A caller gives the pattern to set_first_item once,
// then for each candidate start calls reset and match, and reads the captures with push_captures
// before the next reset. Patterns are zero-terminated, while the subject is bounded by src_end_
// and may contain zero bytes.
class Matcher {
 public:
  // Only pointers are kept, so the subject must stay alive (on the stack or in an upvalue) as long
  // as the matcher is used.
  Matcher(lua_State* L, const char* src, size_t len) : L_(L), src_init_(src), src_end_(src + len) {}

  // Tries pattern p at exactly position s and returns the end of the match, or null. The helpers
  // recurse through here and not straight into do_match, so that each nested attempt is counted.
  // Normal returns restore depth_, which is why reset leaves it alone; luaL_error does not return,
  // and the matcher is then abandoned.
  const char* match(const char* s, const char* p) {
    if (++depth_ > kMaxMatchDepth) luaL_error(L_, "pattern too complex");
    const char* r = do_match(s, p);
    depth_--;
    return r;
  }

  // Needed before each new start position: a successful match leaves its captures in place, and
  // they would otherwise be counted again.
  void reset() { level_ = 0; }
  int level() const { return level_; }

  // When every match of pattern p must begin with one character matched by
  // a single item (the first item, past any captures that open there, with
  // no quantifier that lets it match nothing), remembers that item: starting
  // positions whose byte it refuses cannot match and are skipped. The
  // pattern's first item is read as a match would read it (and raises the
  // same errors); the callers always try at least one position.
  void set_first_item(const char* p) {
    while (*p == '(') p += p[1] == ')' ? 2 : 1;
    switch (*p) {
      // Nothing is remembered here because an empty pattern or a capture closing at once can match
      // without consuming a byte.
      case '\0':
      case ')': return;
      // A final `$` is the end anchor and consumes nothing; anywhere else it is an ordinary
      // character.
      case '$':
        if (p[1] == '\0') return;
        break;
      // These forms are not single-character items: `%b` spans a balanced run, `%f` tests a
      // boundary without consuming, and a back reference may be empty.
      case kEsc:
        if (p[1] == 'b' || p[1] == 'f' || std::isdigit(static_cast<uchar>(p[1]))) return;
        break;
      default: break;
    }
    const char* ep = class_end(p);
    // `+` is left out on purpose, since it still needs one matching byte. For "a+b" the item `a`
    // is remembered; for "a*b" nothing is, because a match may begin with `b`.
    if (*ep == '*' || *ep == '?' || *ep == '-') return;
    first_ = p;
    first_end_ = ep;
  }

  // Whether a match may start at s (false only when the first item refuses
  // the byte there, or there is none).
  bool may_start(const char* s) const {
    // Without a remembered item any position has to be tried, including the end, where an empty
    // match is possible.
    if (first_ == nullptr) return true;
    return s < src_end_ && single_matches(static_cast<uchar>(*s), first_, first_end_);
  }

  // The first position from s on where a match may start, or the end.
  const char* next_start(const char* s) const {
    if (first_ == nullptr) return s;
    while (s < src_end_ && !single_matches(static_cast<uchar>(*s), first_, first_end_)) s++;
    return s;
  }
  const char* src_init() const { return src_init_; }
  const char* src_end() const { return src_end_; }

  // Pushes capture i (or the whole match s..e when there are no captures).
  void push_capture(int i, const char* s, const char* e) {
    // Index 0 without captures stands for the whole match, which needs a non-null s. Any other
    // index at or past level_ is an error.
    if (i >= level_) {
      if (i == 0 && s)
        lua_pushlstring(L_, s, static_cast<size_t>(e - s));
      else
        luaL_error(L_, "invalid capture index");
      return;
    }
    long l = captures_[i].len;
    if (l == kCapUnfinished) luaL_error(L_, "unfinished capture");
    if (l == kCapPosition)
      lua_pushnumber(L_, static_cast<lua_Number>(captures_[i].init - src_init_ + 1));
    else
      lua_pushlstring(L_, captures_[i].init, static_cast<size_t>(l));
  }

  int push_captures(const char* s, const char* e) {
    // The whole match counts as one value only when s is given. str_find passes null because it
    // already returns the positions, so a pattern without captures adds nothing there.
    int n = (level_ == 0 && s) ? 1 : level_;
    luaL_checkstack(L_, n, "too many captures");
    for (int i = 0; i < n; i++) push_capture(i, s, e);
    return n;
  }

  // Turns the digit of `%1`..`%9` into a zero-based index. `%0` gives -1 and is refused, as is a
  // capture that is not yet open or not yet closed.
  int capture_index(int c) {
    int l = c - '1';
    if (l < 0 || l >= level_ || captures_[l].len == kCapUnfinished) luaL_error(L_, "invalid capture index");
    return l;
  }

 private:
  // End of the single-character class starting at p.
  const char* class_end(const char* p) {
    // Returns the position just after the item, where a quantifier may stand: for "[a-z]+" that is
    // the `+`. It also validates the item, so the matching functions can walk it without checking
    // for the terminator again.
    char c = *p++;
    if (c == kEsc) {
      if (*p == '\0') luaL_error(L_, "malformed pattern (ends with `%%')");
      return p + 1;
    }
    if (c == '[') {
      if (*p == '^') p++;
      do {  // the first character of a set may be ']' itself
        if (*p == '\0') luaL_error(L_, "malformed pattern (missing `]')");
        // An escaped character is skipped as a pair, so `%]` does not close the set.
        if (*p++ == kEsc && *p != '\0') p++;
      } while (*p != ']');
      return p + 1;
    }
    return p;
  }

  // Tests byte c against the letter after `%`. An upper-case letter inverts the answer: for `%D`
  // the lookup uses `d`, and the byte '7' gives false while 'x' gives true.
  static bool class_matches(int c, int cl) {
    // Class letters are ASCII in every locale: fold the case by hand (the
    // upper-case letter is the complement) and read the byte's classes from
    // the table.
    const int lower = cl | 0x20;
    unsigned bit;
    switch (lower) {
      case 'a': bit = kClassAlpha; break;
      case 'c': bit = kClassCntrl; break;
      case 'd': bit = kClassDigit; break;
      case 'l': bit = kClassLower; break;
      case 'p': bit = kClassPunct; break;
      case 's': bit = kClassSpace; break;
      case 'u': bit = kClassUpper; break;
      case 'w': bit = kClassAlnum; break;
      case 'x': bit = kClassXdigit; break;
      // Matches the zero byte, which cannot be written literally in a zero-terminated pattern.
      case 'z': {
        const bool r = c == 0;
        return cl == 'Z' ? !r : r;
      }
      // Any other escaped character stands for itself, compared with cl and not the folded letter,
      // so the case still counts.
      default: return cl == c;
    }
    const bool r = (kByteClasses.bits[c] & bit) != 0;
    return cl == lower ? r : !r;
  }

  // p points at '[', ec at the closing ']'.
  static bool set_matches(int c, const char* p, const char* ec) {
    // `found` is the answer for a byte that is listed in the set; a leading `^` flips it, and
    // falling out of the loop returns the opposite.
    bool found = true;
    if (p[1] == '^') {
      found = false;
      p++;
    }
    while (++p < ec) {
      if (*p == kEsc) {
        p++;
        if (class_matches(c, static_cast<uchar>(*p))) return found;
      } else if (p[1] == '-' && p + 2 < ec) {
        // A range needs a character on both sides of the `-` before the closing bracket. In "[a-]"
        // the `-` is last, so `a` and `-` are two plain members. The bounds are compared as
        // unsigned bytes, inclusively.
        p += 2;
        if (static_cast<uchar>(p[-2]) <= c && c <= static_cast<uchar>(*p)) return found;
      } else if (static_cast<uchar>(*p) == c) {
        return found;
      }
    }
    return !found;
  }

  static bool single_matches(int c, const char* p, const char* ep) {
    switch (*p) {
      case '.': return true;
      case kEsc: return class_matches(c, static_cast<uchar>(p[1]));
      case '[': return set_matches(c, p, ep - 1);
      default: return static_cast<uchar>(*p) == c;
    }
  }

  // Handles `%bxy`, with p at the opening delimiter. Counts nesting from the first byte and
  // returns the position after the delimiter that brings the count to zero: for `%b()` on
  // "(a(b))c" the count runs 1, 2, 1, 0 and the match is "(a(b))".
  const char* match_balance(const char* s, const char* p) {
    if (p[0] == '\0' || p[1] == '\0') luaL_error(L_, "unbalanced pattern");
    if (s >= src_end_ || *s != *p) return nullptr;
    char open = p[0], close = p[1];
    int depth = 1;
    while (++s < src_end_) {
      // The closing delimiter is tested first, so when both delimiters are the same character the
      // second occurrence ends the match instead of nesting.
      if (*s == close) {
        if (--depth == 0) return s + 1;
      } else if (*s == open) {
        depth++;
      }
    }
    return nullptr;
  }

  // Greedy repetition: counts how many bytes the item accepts, then tries the rest of the pattern
  // after ever fewer of them, down to none. On "aab", `a*ab` counts two, fails with the rest at
  // `b`, and succeeds after giving one back.
  const char* max_expand(const char* s, const char* p, const char* ep) {
    long i = 0;
    while (s + i < src_end_ && single_matches(static_cast<uchar>(s[i]), p, ep)) i++;
    for (; i >= 0; i--) {  // try the longest repetition first
      const char* r = match(s + i, ep + 1);
      if (r) return r;
    }
    return nullptr;
  }

  // Lazy repetition: the rest of the pattern is tried first, and one more byte is taken only when
  // it fails. It ends in failure at the first byte the item refuses or at the end of the subject.
  const char* min_expand(const char* s, const char* p, const char* ep) {
    for (;;) {
      const char* r = match(s, ep + 1);
      if (r) return r;
      if (s < src_end_ && single_matches(static_cast<uchar>(*s), p, ep))
        s++;
      else
        return nullptr;
    }
  }

  // Opens a capture and matches the rest of the pattern inside the call, so that a failure can
  // undo it. `what` is kCapPosition for `()` and kCapUnfinished for a capture that a later `)`
  // closes.
  const char* start_capture(const char* s, const char* p, long what) {
    if (level_ >= kMaxCaptures) luaL_error(L_, "too many captures");
    captures_[level_].init = s;
    captures_[level_].len = what;
    level_++;
    const char* r = match(s, p);
    // Gives the slot back, so an alternative tried by a caller sees the captures as they were.
    if (!r) level_--;
    return r;
  }

  const char* end_capture(const char* s, const char* p) {
    // A `)` closes the innermost open capture, so the search runs from the newest down. In
    // "((a)b)" the first `)` closes index 1 and the second index 0.
    int l = -1;
    for (int i = level_ - 1; i >= 0; i--) {
      if (captures_[i].len == kCapUnfinished) {
        l = i;
        break;
      }
    }
    if (l < 0) luaL_error(L_, "invalid pattern capture");
    captures_[l].len = static_cast<long>(s - captures_[l].init);
    const char* r = match(s, p);
    // Reopened on failure: backtracking may reach the same `)` again at another position and must
    // find this capture unfinished.
    if (!r) captures_[l].len = kCapUnfinished;
    return r;
  }

  // Back reference: the subject at s must repeat the captured bytes. The length check comes first
  // so that memcmp stays inside the subject. A position capture's length of -2 becomes a huge
  // size_t here, so a reference to one does not match.
  const char* match_capture(const char* s, int c) {
    int l = capture_index(c);
    size_t len = static_cast<size_t>(captures_[l].len);
    if (static_cast<size_t>(src_end_ - s) >= len && std::memcmp(captures_[l].init, s, len) == 0)
      return s + len;
    return nullptr;
  }

  // Walks the pattern in a loop and recurses only where an attempt may have to be undone. Plain
  // items, `%b`, `%f` and back references just advance s and p, so a long literal pattern uses a
  // single level of depth_.
  const char* do_match(const char* s, const char* p) {
    for (;;) {
      switch (*p) {
        case '(':
          if (p[1] == ')') return start_capture(s, p + 2, kCapPosition);
          return start_capture(s, p + 1, kCapUnfinished);
        case ')': return end_capture(s, p + 1);
        case '\0': return s;  // end of pattern
        case kEsc:
          if (p[1] == 'b') {
            s = match_balance(s, p + 2);
            if (!s) return nullptr;
            // Skips `%b` and its two delimiter characters, which match_balance has checked to be
            // present.
            p += 4;
            continue;
          }
          if (p[1] == 'f') {
            p += 2;
            if (*p != '[') luaL_error(L_, "missing `[' after `%%f' in pattern");
            const char* ep = class_end(p);
            // The frontier `%f[set]` matches between a byte outside the set and one inside it,
            // consuming nothing. Both edges of the subject count as a zero byte, so `%f[%w]`
            // matches before the first letter of "the cat", and `%f[%W]` can match at the very
            // end.
            int prev = (s == src_init_) ? 0 : static_cast<uchar>(s[-1]);
            int cur = s < src_end_ ? static_cast<uchar>(*s) : 0;
            if (set_matches(prev, p, ep - 1) || !set_matches(cur, p, ep - 1)) return nullptr;
            p = ep;
            continue;
          }
          if (std::isdigit(static_cast<uchar>(p[1]))) {
            s = match_capture(s, static_cast<uchar>(p[1]));
            if (!s) return nullptr;
            p += 2;
            continue;
          }
          break;
        case '$':
          if (p[1] == '\0') return s == src_end_ ? s : nullptr;
          break;
        default: break;
      }
      // A single-character class, possibly followed by a quantifier.
      const char* ep = class_end(p);
      // The bounds test has to come first, and m is kept rather than acted on because `?`, `*` and
      // `-` can still succeed when the item does not match.
      bool m = s < src_end_ && single_matches(static_cast<uchar>(*s), p, ep);
      switch (*ep) {
        case '?': {
          // Taking the byte is tried in a nested match. If the rest then fails, the loop goes on
          // without the item from the same s.
          if (m) {
            const char* r = match(s + 1, ep + 1);
            if (r) return r;
          }
          p = ep + 1;
          continue;
        }
        case '*': return max_expand(s, p, ep);
        // The first repetition is mandatory and already checked, so the remaining ones are handled
        // as `*` from the next byte.
        case '+': return m ? max_expand(s + 1, p, ep) : nullptr;
        case '-': return min_expand(s, p, ep);
        default:
          if (!m) return nullptr;
          s++;
          p = ep;
          continue;
      }
    }
  }

  lua_State* L_;
  const char* src_init_;
  const char* src_end_;
  // Number of captures opened so far; only the entries of captures_ below it hold meaningful
  // values.
  int level_ = 0;
  int depth_ = 0;
  // Both point into the pattern text, which must therefore outlive the matcher.
  const char* first_ = nullptr;  // see set_first_item
  const char* first_end_ = nullptr;
  Capture captures_[kMaxCaptures];
};

// Plain search on lengths, so zero bytes in either string are ordinary data. An empty needle is
// found at s.
const char* find_plain(const char* s, size_t ls, const char* p, size_t lp) {
  if (lp == 0) return s;
  if (lp > ls) return nullptr;
  // Last position where the needle still fits; the check above keeps the subtraction from going
  // below zero.
  const char* last = s + (ls - lp);
  for (const char* q = s; q <= last; q++) {
    if (*q == *p && std::memcmp(q, p, lp) == 0) return q;
  }
  return nullptr;
}

int str_find(lua_State* L) {
  size_t ls, lp;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  // Converted to a zero-based offset and then clamped to 0..ls. A start past the end therefore
  // still searches the empty tail, where an empty pattern matches.
  long init = relative_pos(luaL_optlong(L, 3, 1), ls) - 1;
  if (init < 0)
    init = 0;
  else if (static_cast<size_t>(init) > ls)
    init = static_cast<long>(ls);
  if (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr) {
    const char* found = find_plain(s + init, ls - static_cast<size_t>(init), p, lp);
    if (found) {
      // Positions are 1-based and inclusive: "lo" in "hello" is at offset 3, giving 4 and 3 + 2 =
      // 5.
      lua_pushnumber(L, static_cast<lua_Number>(found - s + 1));
      lua_pushnumber(L, static_cast<lua_Number>(found - s + static_cast<long>(lp)));
      return 2;
    }
  } else {
    Matcher ms(L, s, ls);
    // `^` is handled here and stripped, because the matcher itself treats it as an ordinary
    // character.
    bool anchor = *p == '^';
    if (anchor) p++;
    ms.set_first_item(p);
    const char* s1 = s + init;
    // The end of the subject is tried as well, since a pattern such as `a*` can match emptily
    // there. The comparison in the condition is made before the increment, so the loop stops once
    // that position has failed.
    do {
      if (!anchor) {
        s1 = ms.next_start(s1);
      } else if (!ms.may_start(s1)) {
        break;
      }
      ms.reset();
      const char* e = ms.match(s1, p);
      if (e) {
        // The end needs no adjustment: e is one past the last matched byte, so its zero-based
        // offset equals the 1-based position of that byte. An empty match has an end one below its
        // start.
        lua_pushnumber(L, static_cast<lua_Number>(s1 - s + 1));
        lua_pushnumber(L, static_cast<lua_Number>(e - s));
        return ms.push_captures(nullptr, nullptr) + 2;
      }
    } while (s1++ < ms.src_end() && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

// Iterator behind gfind. Its upvalues are the subject, the pattern and the offset to resume from;
// each call finds one match, stores the next offset and returns the captures, or the whole match
// if there are none. A leading `^` is not stripped here and so matches a literal caret.
int gfind_step(lua_State* L) {
  const char* s = lua_tostring(L, lua_upvalueindex(1));
  size_t ls = lua_strlen(L, lua_upvalueindex(1));
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  Matcher ms(L, s, ls);
  size_t start = static_cast<size_t>(lua_tonumber(L, lua_upvalueindex(3)));
  // An empty match at the very end stores ls + 1, and this test then ends the iteration.
  if (start > ls) return 0;
  ms.set_first_item(p);
  for (const char* src = s + start; src <= ms.src_end(); src++) {
    src = ms.next_start(src);
    if (!ms.may_start(src)) break;  // at the end, where nothing can start
    ms.reset();
    const char* e = ms.match(src, p);
    if (e) {
      long next = static_cast<long>(e - s);
      // Without this step the next call would find the same empty match again, forever.
      if (e == src) next++;  // an empty match moves on by one
      lua_pushnumber(L, static_cast<lua_Number>(next));
      lua_replace(L, lua_upvalueindex(3));
      return ms.push_captures(src, e);
    }
  }
  return 0;
}

int str_gfind(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  // The stack must hold exactly the subject and the pattern, so that they and the offset become
  // upvalues 1, 2 and 3 in that order.
  lua_settop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, gfind_step, 3);
  return 1;
}

// Appends the replacement for the match s..e to b. A function in argument 3 is called with the
// captures; otherwise the argument is used as text in which `%1`..`%9` insert captures. Argument 3
// is addressed by its absolute index because the buffer may have pieces above it on the stack.
void add_replacement(Matcher& ms, lua_State* L, luaL_Buffer* b, const char* s, const char* e) {
  if (lua_type(L, 3) == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    int n = ms.push_captures(s, e);
    lua_call(L, n, 1);
    int t = lua_type(L, -1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
      luaL_addvalue(b);
    } else if (t == LUA_TWSTRING) {
      luaL_error(L, "invalid replacement value (a wstring)");
    } else {
      lua_pop(L, 1);  // any other result replaces the match with nothing
    }
    return;
  }
  const char* news = lua_tostring(L, 3);
  size_t l = lua_strlen(L, 3);
  for (size_t i = 0; i < l; i++) {
    if (news[i] != kEsc) {
      luaL_putchar(b, news[i]);
      continue;
    }
    // An escaped non-digit is copied without the escape, so `%%` gives one percent sign; an escape
    // at the very end adds nothing.
    i++;  // the character after the escape
    if (i < l && std::isdigit(static_cast<uchar>(news[i]))) {
      // capture_index rejects a digit with no matching capture, so `%1` is an error when the
      // pattern has none.
      ms.push_capture(ms.capture_index(static_cast<uchar>(news[i])), s, e);
      luaL_addvalue(b);
    } else if (i < l) {
      luaL_putchar(b, news[i]);
    }
  }
}

int str_gsub(lua_State* L) {
  size_t srcl;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checkstring(L, 2);
  int t3 = lua_type(L, 3);
  luaL_argcheck(L, t3 == LUA_TSTRING || t3 == LUA_TNUMBER || t3 == LUA_TFUNCTION, 3,
                "string or function expected");
  // The default limit allows one match at each byte and one at the end, srcl + 1 in all, capped at
  // the largest int.
  int max_s = luaL_optint(L, 4, static_cast<int>(srcl < 2147483646u ? srcl + 1 : 2147483647u));
  bool anchor = *p == '^';
  if (anchor) p++;
  Matcher ms(L, src, srcl);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  ms.set_first_item(p);
  int n = 0;
  // For subject "abc", pattern "x*" and replacement "-", each position matches emptily: the
  // replacement is added, then one byte is copied, giving "-a-b-c-" and a count of 4.
  while (n < max_s) {
    const char* e = nullptr;
    if (ms.may_start(src)) {
      ms.reset();
      e = ms.match(src, p);
    }
    if (e) {
      n++;
      add_replacement(ms, L, &b, src, e);
    }
    // A non-empty match jumps to its end. After a failed or an empty match at least one byte is
    // copied instead, which is what guarantees progress.
    if (e && e > src) {
      src = e;
    } else if (src < ms.src_end()) {
      // Copied as it is up to the next position where a match may start.
      const char* next = anchor ? src + 1 : ms.next_start(src + 1);
      luaL_addlstring(&b, src, static_cast<size_t>(next - src));
      src = next;
    } else {
      break;
    }
    // An anchored pattern gets a single attempt at the start of the subject.
    if (anchor) break;
  }
  // Whatever was not scanned, because of the limit or the anchor, is kept unchanged.
  luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end() - src));
  luaL_pushresult(&b);
  lua_pushnumber(L, n);
  return 2;
}

// ---- format ----------------------------------------------------------------------------

constexpr const char* kFormatFlags = "-+ #0";
constexpr size_t kMaxFormat = 20;  // longest directive, '%' and conversion included
// Width and precision have at most two digits, so the longest number is a `%.99f` of the largest
// double: 309 digits, a sign, a point and 99 decimals, 410 characters.
constexpr size_t kMaxItem = 512;

void add_quoted(lua_State* L, luaL_Buffer* b, int arg) {
  size_t l;
  const char* s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  for (size_t i = 0; i < l; i++) {
    switch (s[i]) {
      case '"':
      case '\\':
      // A newline is kept as a real newline after a backslash, not turned into the letter `n`.
      case '\n':
        luaL_putchar(b, '\\');
        luaL_putchar(b, s[i]);
        break;
      // Three digits are written so that a digit following the zero byte is not read as part of
      // the escape.
      case '\0': luaL_addlstring(b, "\\000", 4); break;
      default: luaL_putchar(b, s[i]); break;
    }
  }
  luaL_putchar(b, '"');
}

// The escape letter for the control characters 7 .. 13, or 0.
char control_escape(unsigned c) {
  static const char letters[] = "abtnvfr";
  return (c >= 7 && c <= 13) ? letters[c - 7] : 0;
}

// Source-text quoting that the lexer reads back as the same value.
void add_source_quoted(lua_State* L, luaL_Buffer* b, int arg) {
  char hex[8];
  if (lua_type(L, arg) == LUA_TWSTRING) {
    size_t n = lua_strlen(L, arg);
    const lua_WChar* w = lua_towstring(L, arg);
    luaL_addlstring(b, "L\"", 2);
    for (size_t i = 0; i < n; i++) {
      unsigned u = w[i];
      if (char letter = control_escape(u)) {
        luaL_putchar(b, '\\');
        luaL_putchar(b, letter);
      } else if (u == '"' || u == '\\') {
        luaL_putchar(b, '\\');
        luaL_putchar(b, static_cast<char>(u));
      } else if (u >= 256 || !is_printable(u)) {
        // The fixed width matters: str_lualex reads up to four digits in wide mode, so a shorter
        // escape would swallow a following character such as `a`. The narrow branch below writes
        // two digits for the same reason.
        std::snprintf(hex, sizeof hex, "\\x%04x", u);
        luaL_addlstring(b, hex, 6);
      } else {
        luaL_putchar(b, static_cast<char>(u));
      }
    }
    luaL_putchar(b, '"');
    return;
  }
  size_t l;
  const char* s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  for (size_t i = 0; i < l; i++) {
    unsigned c = static_cast<uchar>(s[i]);
    if (char letter = control_escape(c)) {
      luaL_putchar(b, '\\');
      luaL_putchar(b, letter);
    } else if (c == '"' || c == '\\') {
      luaL_putchar(b, '\\');
      luaL_putchar(b, static_cast<char>(c));
    } else if (!is_printable(c)) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      luaL_addlstring(b, hex, 4);
    } else {
      luaL_putchar(b, static_cast<char>(c));
    }
  }
  luaL_putchar(b, '"');
}

void add_le(luaL_Buffer* b, std::uint64_t v, int bytes) {
  // Lowest byte first, whatever the byte order of the machine: 0x1234 in two bytes gives 0x34,
  // 0x12. Higher bytes of v that do not fit are dropped.
  for (int i = 0; i < bytes; i++) luaL_putchar(b, static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads flags, width and precision of a directive; `form` receives the
// directive text with '%' and the conversion character. Returns the
// position of the conversion character.
const char* scan_directive(lua_State* L, const char* p, char* form, bool* has_precision) {
  const char* start = p;
  while (*p != '\0' && std::strchr(kFormatFlags, *p)) p++;
  // Flags may repeat without limit, but width and precision stop at two digits; a third digit is
  // rejected below.
  if (std::isdigit(static_cast<uchar>(*p))) p++;
  if (std::isdigit(static_cast<uchar>(*p))) p++;  // at most two digits of width
  if (*p == '.') {
    *has_precision = true;
    p++;
    if (std::isdigit(static_cast<uchar>(*p))) p++;
    if (std::isdigit(static_cast<uchar>(*p))) p++;  // at most two digits of precision
  }
  if (std::isdigit(static_cast<uchar>(*p))) luaL_error(L, "invalid format (width or precision too long)");
  // For "%5.1f" the text from start to p is "5.1", so len is 3: four characters are copied after
  // the '%' and the terminator goes to index 5. The limit check keeps that index within the
  // kMaxFormat + 1 bytes of form.
  size_t len = static_cast<size_t>(p - start);
  if (len + 2 > kMaxFormat) luaL_error(L, "invalid format (too long)");
  form[0] = '%';
  std::memcpy(form + 1, start, len + 1);
  form[len + 2] = '\0';
  return p;
}

// Copies plain text and handles one directive at a time, each taking the next argument. Numbers,
// characters and short strings are printed into item and appended after the switch; cases that
// write straight to the buffer use `continue` to skip that last step.
int str_format(lua_State* L) {
  size_t fl;
  const char* f = luaL_checklstring(L, 1, &fl);
  const char* fend = f + fl;
  int arg = 1;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (f < fend) {
    if (*f != '%') {
      luaL_putchar(&b, *f++);
      continue;
    }
    if (*++f == '%') {
      luaL_putchar(&b, *f++);
      continue;
    }
    if (std::isdigit(static_cast<uchar>(*f)) && f[1] == '$')
      luaL_error(L, "obsolete option (d$) to `format'");
    arg++;
    char form[kMaxFormat + 1];
    char item[kMaxItem];
    item[0] = '\0';
    bool has_precision = false;
    f = scan_directive(L, f, form, &has_precision);
    char conv = *f;
    // At the end of the format conv is the terminating zero, which falls to the error case, and f
    // must not move past it.
    if (f < fend) f++;
    switch (conv) {
      case 'c': std::snprintf(item, sizeof item, form, luaL_checkint(L, arg)); break;
      case 'd':
      case 'i':
        // The casts to int here and unsigned below match the types that these conversions read
        // from a variadic call.
        std::snprintf(item, sizeof item, form, static_cast<int>(str_low32(luaL_checknumber(L, arg))));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        std::snprintf(item, sizeof item, form, static_cast<unsigned>(str_low32(luaL_checknumber(L, arg))));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': std::snprintf(item, sizeof item, form, static_cast<double>(luaL_checknumber(L, arg))); break;
      case 'q': add_quoted(L, &b, arg); continue;
      case 's': {
        size_t l;
        const char* s = luaL_checklstring(L, arg, &l);
        // Copying a long string whole ignores any width, which has at most two digits and so could
        // not pad it. The other strings fit in item, being under 100 bytes or cut by a precision
        // of at most 99.
        if (!has_precision && l >= 100) {  // long strings are kept whole
          lua_pushvalue(L, arg);
          luaL_addvalue(&b);
          continue;
        }
        std::snprintf(item, sizeof item, form, s);
        break;
      }
      case 'B': {
        // nil counts as false, but a missing argument has a type of its own and is an error.
        int t = lua_type(L, arg);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) luaL_typerror(L, arg, "boolean");
        luaL_addstring(&b, lua_toboolean(L, arg) ? "true" : "false");
        continue;
      }
      case 'Q': add_source_quoted(L, &b, arg); continue;
      case 'b': {
        lua_Number n = luaL_checknumber(L, arg);
        // A second letter chooses the binary layout: "%bw" writes two bytes. The argument is
        // checked as a number before the letter is looked at.
        char kind = f < fend ? *f++ : '\0';
        switch (kind) {
          case 'F': {
            std::uint64_t bits;
            double d = n;
            // memcpy takes the bit pattern of the double without breaking the aliasing rules.
            std::memcpy(&bits, &d, 8);
            add_le(&b, bits, 8);
            break;
          }
          case 'f': {
            std::uint32_t bits;
            float s = str_to_single(n);
            std::memcpy(&bits, &s, 4);
            add_le(&b, bits, 4);
            break;
          }
          case 'd': add_le(&b, str_low32(n), 4); break;
          case 'w': add_le(&b, str_low32(n), 2); break;
          case 'b': add_le(&b, str_low32(n), 1); break;
          default: break;  // unknown kinds write nothing
        }
        continue;
      }
      default: luaL_error(L, "invalid option to `format'");
    }
    luaL_addlstring(&b, item, std::strlen(item));
  }
  luaL_pushresult(&b);
  return 1;
}

// ---- lualex ------------------------------------------------------------------------------

int str_hex_value(int c) {
  // Returns 0..15, or -1 for a character that is not a hexadecimal digit, which str_lualex uses to
  // stop reading.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes backslash escapes. In wide mode every character and escape gives
// one 16-bit unit as two bytes, low byte first, and "\x" takes up to four
// hexadecimal digits.
int str_lualex(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  bool wide = str_truncate64(luaL_optnumber(L, 2, 0)) != 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // Writes one decoded unit; in narrow mode only the low byte is kept.
  auto emit = [&](unsigned v) {
    luaL_putchar(&b, static_cast<char>(v & 0xFF));
    if (wide) luaL_putchar(&b, static_cast<char>((v >> 8) & 0xFF));
  };
  size_t i = 0;
  while (i < l) {
    uchar c = static_cast<uchar>(s[i++]);
    if (c != '\\') {
      emit(c);
      continue;
    }
    if (i >= l) {  // a trailing backslash
      emit(0);
      break;
    }
    uchar e = static_cast<uchar>(s[i++]);
    switch (e) {
      case 'a': emit(7); break;
      case 'b': emit(8); break;
      case 'f': emit(12); break;
      case 'n': emit(10); break;
      case 'r': emit(13); break;
      case 't': emit(9); break;
      case 'v': emit(11); break;
      case 'x': {
        // On the input "\x041B" narrow mode takes "04" and leaves "1B" as text, while wide mode
        // reads the single unit 0x041B.
        int max_digits = wide ? 4 : 2;
        unsigned v = 0;
        int digits = 0;
        while (digits < max_digits && i < l && str_hex_value(static_cast<uchar>(s[i])) >= 0) {
          v = v * 16 + static_cast<unsigned>(str_hex_value(static_cast<uchar>(s[i])));
          i++;
          digits++;
        }
        // Without any digit after it, the `x` is an ordinary escaped character and stands for
        // itself.
        emit(digits ? v : 'x');
        break;
      }
      default:
        if (std::isdigit(e)) {
          unsigned v = e - '0';
          // Up to three decimal digits, the first already consumed. The value wraps at 256 in both
          // modes: "\300" gives 300 - 256 = 44.
          for (int k = 1; k < 3 && i < l && std::isdigit(static_cast<uchar>(s[i])); k++)
            v = v * 10 + static_cast<unsigned>(s[i++] - '0');
          emit(v % 256);
        } else {
          emit(e);
        }
        break;
    }
  }
  luaL_pushresult(&b);
  return 1;
}

const luaL_reg kStringFunctions[] = {
    {"len", str_len},
    {"sub", str_sub},
    {"lower", str_map<lower_byte>},
    {"upper", str_map<upper_byte>},
    {"char", str_char},
    {"rep", str_rep},
    {"byte", str_byte},
    {"format", str_format},
    {"dump", str_dump},
    {"find", str_find},
    {"gfind", str_gfind},
    {"gsub", str_gsub},
    {"lualex", str_lualex},
    {nullptr, nullptr},
};

const luaL_reg kPackFunctions[] = {
    {"pack", str_pack},
    {"unpack", str_unpack},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_string(lua_State* L) {
  luaL_openlib(L, LUA_STRLIBNAME, kStringFunctions, 0);
  // A copy of the reference is registered for the string type, so the original stays on the stack
  // as the result.
  lua_pushvalue(L, -1);
  lua_settypetable(L, LUA_TSTRING);
  // Opening under the same library name adds to the existing table, so `pack` and `unpack` are
  // also reachable through string values although the type table was set before.
  luaL_openlib(L, LUA_STRLIBNAME, kPackFunctions, 0);
  lua_pop(L, 1);  // the second opener pushed the same table again
  return 1;
}
