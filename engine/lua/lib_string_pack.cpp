// Binary packing for the string library: `pack` writes numbers, booleans
// and strings (narrow or wide) by a format of one-letter codes, with
// fixed-size padded blocks; `unpack` reads them back and stops at the first
// value the data do not hold completely.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lib_string.h"

namespace {

using uchar = unsigned char;

// Cursor over a format string, used by both `pack` and `unpack` so that counts parse the same way
// in each. It owns nothing: the pointers lead into a Lua string argument that stays on the stack.
// The end is a pointer and not a zero byte, so a zero inside the format is taken as a code and
// refused.
struct FormatReader {
  const char* p;
  const char* end;

  bool done() const { return p >= end; }

  // Reads a decimal number; returns false when there is none.
  bool number(std::uint64_t* out) {
    // On false `*out` is left untouched, so callers set their default first. The cast matters
    // because isdigit is undefined for negative char values.
    if (p >= end || !std::isdigit(static_cast<uchar>(*p))) return false;
    std::uint64_t v = 0;
    while (p < end && std::isdigit(static_cast<uchar>(*p))) {
      // From 2^40 on, digits are still skipped but no longer added. The value therefore stays
      // below 1.1e13 and cannot wrap, and the cursor still ends up past the whole number.
      if (v < (1ull << 40)) v = v * 10 + static_cast<unsigned>(*p - '0');
      p++;
    }
    *out = v;
    return true;
  }

  // A repeat count: missing or 0 means 1.
  std::uint64_t count() {
    std::uint64_t n = 0;
    if (!number(&n) || n == 0) n = 1;
    return n;
  }
};

// Raises a Lua error and does not return, which is why the `default` cases that call it need no
// break.
[[noreturn]] void pack_bad_code(lua_State* L, char code) {
  char msg[16];
  std::snprintf(msg, sizeof msg, "bad code `%c'", code);
  luaL_argerror(L, 1, msg);
}

// Output side of `pack`. Bytes reach the buffer through `bytes` or `fill`, which both advance
// `written_`; block padding is computed from that count, so a new way of appending must advance it
// too.
class Packer {
 public:
  Packer(lua_State* L, luaL_Buffer* b) : L_(L), b_(b) {}

  void bytes(const char* s, size_t n) {
    luaL_addlstring(b_, s, n);
    written_ += n;
  }

  // Writes the low `n` bytes of `v` (at most 8) in the current byte order and drops the higher
  // bits. With n = 2, 0x1234 becomes 34 12 in little-endian order and 12 34 in big-endian order.
  void integer(std::uint64_t v, int n) {
    char tmp[8];
    for (int i = 0; i < n; i++) {
      int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      tmp[i] = static_cast<char>((v >> shift) & 0xFF);
    }
    bytes(tmp, static_cast<size_t>(n));
  }

  // Appends `n` copies of one byte in a single piece.
  void fill(char c, size_t n) {
    std::string run(n, c);
    lua_pushlstring(L_, run.data(), run.size());
    // Takes the string from the top of the stack, so nothing may be pushed between it and the line
    // before.
    luaL_addvalue(b_);
    written_ += n;
  }

  // `n` counts 16-bit units, so 2 * n bytes are written. Going through `integer` makes the text
  // follow `<` and `>` like the numbers.
  void units(const lua_WChar* w, size_t n) {
    for (size_t i = 0; i < n; i++) integer(w[i], 2);
  }

  void set_big(bool big) { big_ = big; }
  size_t written() const { return written_; }
  lua_State* state() const { return L_; }

 private:
  lua_State* L_;
  luaL_Buffer* b_;
  bool big_ = false;
  size_t written_ = 0;
};

// Scratch space for wide strings read by unpack: a userdata kept at a
// fixed stack slot, so that it is taken through the allocation hook and
// released by the collector even when an error cuts the call short.
class WideScratch {
 public:
  WideScratch(lua_State* L, int slot) : L_(L), slot_(slot) { grow(16); }

  lua_WChar* get(size_t units) {
    // Growing replaces the block without copying it, so earlier contents and pointers are lost;
    // fill the space only after this call.
    if (units > capacity_) grow(units);
    return data_;
  }

 private:
  void grow(size_t units) {
    if (units < 16) units = 16;  // at least 32 bytes
    data_ = static_cast<lua_WChar*>(lua_newuserdata(L_, units * sizeof(lua_WChar)));
    // Pops the new userdata into the slot, which drops the old block and leaves the stack height
    // as it was. Results already pushed by unpack keep their positions.
    lua_replace(L_, slot_);
    capacity_ = units;
  }

  lua_State* L_;
  int slot_;
  lua_WChar* data_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace

int str_pack(lua_State* L) {
  size_t fl;
  const char* fmt = luaL_checklstring(L, 1, &fl);
  FormatReader fr{fmt, fmt + fl};
  int arg = 2;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  Packer out(L, &b);
  // An open fixed-size block: where it started, its size and fill byte.
  bool block_open = false;
  size_t block_start = 0;
  std::uint64_t block_size = 0;
  char block_fill = 0;
  // Pads the open block up to its size; contents that are already longer are kept whole. For
  // "@8:255A@" and "abc", 3 bytes are used and five 0xFF bytes follow. It runs only on an '@'
  // code, so the last block needs a closing "@" to be padded.
  auto close_block = [&]() {
    if (!block_open) return;
    block_open = false;
    size_t used = out.written() - block_start;
    if (used < block_size) out.fill(block_fill, static_cast<size_t>(block_size) - used);
  };
  while (!fr.done()) {
    char code = *fr.p++;
    bool wide = false;
    if (code == 'w') {
      if (fr.done()) break;  // a final 'w' ends the format
      // The prefix holds for the next code only, and just the string codes look at it: "wb" packs
      // the same as "b".
      wide = true;
      code = *fr.p++;
    }
    if (code == '@') {
      std::uint64_t size = 0;
      // Uses `number` and not `count`, because here a missing or zero size has its own meaning,
      // while `count` would turn it into 1.
      fr.number(&size);
      std::uint64_t fill = 0;
      // A fill value is accepted only after a nonzero size. In "@:5" the ':' is left for the next
      // round, where it is refused as a bad code.
      if (size > 0 && fr.p < fr.end && *fr.p == ':') {
        fr.p++;
        fr.number(&fill);
      }
      if (size > kMaxPackBlock) luaL_argerror(L, 1, "block size too large");
      // "@" closes the open block; "@N" closes it and opens a new one.
      close_block();
      if (size > 0) {
        block_open = true;
        // Must come after `close_block`, whose padding moves the written count.
        block_start = out.written();
        block_size = size;
        block_fill = static_cast<char>(fill % 256);
      }
      continue;
    }
    // Read after every code except '@', so a number behind '<' or a comma is consumed and has no
    // effect.
    std::uint64_t n = fr.count();
    switch (code) {
      case '<': out.set_big(false); break;
      case '>': out.set_big(true); break;
      // Same as '<': the order is fixed as little-endian and does not follow the host.
      case '=': out.set_big(false); break;
      case ' ':
      case ',': break;
      case 'b':
      case 'c':
        // 'b' and 'c' write the same byte; the sign matters only when reading. -1 is stored as FF,
        // which unpack returns as 255 for 'b' and as -1 for 'c'. Larger values keep their low
        // byte: 300 gives 44.
        for (std::uint64_t i = 0; i < n; i++) out.integer(str_low32(luaL_checknumber(L, arg++)), 1);
        break;
      case 'h':
      case 'H':
        for (std::uint64_t i = 0; i < n; i++) out.integer(str_low32(luaL_checknumber(L, arg++)), 2);
        break;
      case 'i':
      case 'l':
      case 'I':
      case 'L':
        // The low half of the 64-bit value is taken, so -1 and 4294967295 both give FF FF FF FF.
        for (std::uint64_t i = 0; i < n; i++) out.integer(str_low32(luaL_checknumber(L, arg++)), 4);
        break;
      case 'f':
        for (std::uint64_t i = 0; i < n; i++) {
          float v = str_to_single(luaL_checknumber(L, arg++));
          std::uint32_t bits;
          // Copies the bit pattern so that `integer` can apply the byte order to floats as well.
          std::memcpy(&bits, &v, 4);
          out.integer(bits, 4);
        }
        break;
      case 'd':
      case 'n':
        for (std::uint64_t i = 0; i < n; i++) {
          double v = luaL_checknumber(L, arg++);
          std::uint64_t bits;
          std::memcpy(&bits, &v, 8);
          out.integer(bits, 8);
        }
        break;
      case 'B':
        for (std::uint64_t i = 0; i < n; i++) {
          // No truthiness here: nil or a number is an error and does not count as false or true.
          if (!lua_isboolean(L, arg)) luaL_argerror(L, arg, "expected a boolean");
          out.integer(lua_toboolean(L, arg) ? 1 : 0, 1);
          arg++;
        }
        break;
      case 'A':
      case 'z':
      case 'p':
      case 'P':
      case 'a':
        // The count repeats the value: "A3" takes three string arguments. In unpack, "A3" reads
        // one string of length 3 instead.
        for (std::uint64_t i = 0; i < n; i++) {
          size_t len;
          const char* s = nullptr;
          const lua_WChar* w = nullptr;
          if (wide)
            w = luaL_checklwstring(L, arg++, &len);
          else
            s = luaL_checklstring(L, arg++, &len);
          // The length goes before the text and counts units, not bytes: "wP" with a two-unit
          // string writes 02 00 and then four bytes.
          if (code == 'p') out.integer(len, 1);
          if (code == 'P') out.integer(len, 2);
          if (code == 'a') out.integer(len, 4);
          if (wide)
            out.units(w, len);
          else
            out.bytes(s, len);
          // The terminator is as wide as one unit, which is what the search in unpack expects.
          if (code == 'z') out.integer(0, wide ? 2 : 1);
        }
        break;
      default: pack_bad_code(L, code);
    }
  }
  luaL_pushresult(&b);
  return 1;
}

// Returns the position of the first unread byte, then the values. Data that run out end the
// reading without an error, so callers tell how far it got from the position and the number of
// results.
int str_unpack(lua_State* L) {
  size_t dl, fl;
  const char* data = luaL_checklstring(L, 1, &dl);
  const char* fmt = luaL_checklstring(L, 2, &fl);
  lua_Number start_arg = luaL_optnumber(L, 3, 1);
  // Pads or cuts to exactly three arguments, so the nil pushed next lands in slot 4.
  lua_settop(L, 3);
  lua_pushnil(L);  // slot 4: scratch for wide strings
  const int scratch_slot = 4;
  // Before the first byte or past the end there is nothing to read.
  if (!(start_arg >= 1) || start_arg > static_cast<lua_Number>(dl) + 1) {
    // The start comes back unchanged as the only result. The negated comparison above also sends
    // NaN here, while a start just past the last byte is accepted as empty input.
    lua_pushnumber(L, start_arg);
    return 1;
  }
  // The range check has made this conversion valid. A fraction is dropped: 2.5 starts at the
  // second byte.
  size_t pos = static_cast<size_t>(start_arg) - 1;
  WideScratch scratch(L, scratch_slot);
  FormatReader fr{fmt, fmt + fl};
  bool big = false;
  int first_value = lua_gettop(L) + 1;
  // Cannot wrap as long as `pos` never passes `dl`; each read below checks its size first to keep
  // that true.
  auto remaining = [&]() -> size_t { return dl - pos; };
  // Reads `n` bytes and advances `pos`, without a bounds check of its own: callers compare with
  // `remaining` first.
  auto read_uint = [&](int n) -> std::uint64_t {
    std::uint64_t v = 0;
    for (int i = 0; i < n; i++) {
      std::uint64_t byte = static_cast<uchar>(data[pos + static_cast<size_t>(i)]);
      int shift = big ? 8 * (n - 1 - i) : 8 * i;
      v |= byte << shift;
    }
    pos += static_cast<size_t>(n);
    return v;
  };
  // Two slots: one for the value about to be pushed, one kept free for the position pushed after
  // the loop.
  auto room_for_value = [&]() { luaL_checkstack(L, 2, "too many results to unpack"); };
  // Pushes `n` units starting at the current position as a wide string.
  auto push_units = [&](size_t n) {
    lua_WChar* w = scratch.get(n);
    // Building each unit from bytes applies the byte order and works at odd offsets in the data.
    for (size_t i = 0; i < n; i++) w[i] = static_cast<lua_WChar>(read_uint(2));
    lua_pushlwstring(L, w, n);
  };
  // A `break` inside the switch leaves only the inner loop or the switch, so this flag is what
  // ends the outer loop.
  bool stop = false;
  while (!stop && !fr.done()) {
    char code = *fr.p++;
    bool wide = false;
    if (code == 'w') {
      if (fr.done()) break;
      wide = true;
      code = *fr.p++;
    }
    std::uint64_t n = fr.count();
    size_t unit = wide ? 2 : 1;
    switch (code) {
      case '<': big = false; break;
      case '>': big = true; break;
      case '=': big = false; break;
      case ' ':
      case ',': break;
      case 'b':
      case 'c':
      case 'B':
      case 'h':
      case 'H':
      case 'i':
      case 'l':
      case 'I':
      case 'L':
      case 'f':
      case 'd':
      case 'n': {
        int size = (code == 'h' || code == 'H')                                                ? 2
                   : (code == 'd' || code == 'n')                                              ? 8
                   : (code == 'i' || code == 'l' || code == 'I' || code == 'L' || code == 'f') ? 4
                                                                                               : 1;
        // Values read before the data run out are kept. "h3" on five bytes pushes two numbers and
        // returns position 5, the odd byte being left unread.
        for (std::uint64_t i = 0; i < n; i++) {
          if (remaining() < static_cast<size_t>(size)) {
            stop = true;
            break;
          }
          room_for_value();
          std::uint64_t v = read_uint(size);
          // `v` is zero-extended, so the casts decide the sign: FF FF FF FF is -1 for 'i' and
          // 4294967295 for 'I'.
          switch (code) {
            case 'b': lua_pushnumber(L, static_cast<lua_Number>(v)); break;
            case 'c': lua_pushnumber(L, static_cast<std::int8_t>(v)); break;
            case 'B': lua_pushboolean(L, v != 0); break;
            case 'h': lua_pushnumber(L, static_cast<std::int16_t>(v)); break;
            case 'H': lua_pushnumber(L, static_cast<lua_Number>(v)); break;
            case 'i':
            case 'l': lua_pushnumber(L, static_cast<std::int32_t>(v)); break;
            case 'I':
            case 'L': lua_pushnumber(L, static_cast<lua_Number>(v)); break;
            case 'f': {
              std::uint32_t bits = static_cast<std::uint32_t>(v);
              float x;
              std::memcpy(&x, &bits, 4);
              lua_pushnumber(L, x);
              break;
            }
            // Only 'd' and 'n' get here, the two codes with eight bytes.
            default: {
              double x;
              std::memcpy(&x, &v, 8);
              lua_pushnumber(L, x);
              break;
            }
          }
        }
        break;
      }
      // Dividing the remaining bytes by the unit avoids an overflow that multiplying the count
      // could cause. The read is all or nothing: "A10" on four bytes pushes no value.
      case 'A': {
        // The count is the length of the one value read.
        if (n > remaining() / unit) {
          stop = true;
          break;
        }
        room_for_value();
        size_t len = static_cast<size_t>(n);
        if (wide) {
          push_units(len);
        } else {
          lua_pushlstring(L, data + pos, len);
          pos += len;
        }
        break;
      }
      case 'z':
        for (std::uint64_t i = 0; i < n; i++) {
          // Find the terminator within the data that remain.
          size_t len = 0;
          bool found = false;
          // Steps by whole units from `pos`, so a wide terminator must be aligned: 41 00 00 42
          // holds the units 0x0041 and 0x4200 and no end. The bound also keeps `data[q + 1]`
          // inside the data.
          for (size_t q = pos; q + unit <= dl; q += unit, len++) {
            bool zero = data[q] == 0 && (unit == 1 || data[q + 1] == 0);
            if (zero) {
              found = true;
              break;
            }
          }
          if (!found) {
            stop = true;
            break;
          }
          room_for_value();
          if (wide) {
            push_units(len);
          } else {
            lua_pushlstring(L, data + pos, len);
            pos += len;
          }
          pos += unit;  // the terminator
        }
        break;
      case 'p':
      case 'P':
      case 'a': {
        int prefix = code == 'p' ? 1 : code == 'P' ? 2 : 4;
        for (std::uint64_t i = 0; i < n; i++) {
          if (remaining() < static_cast<size_t>(prefix)) {
            stop = true;
            break;
          }
          // Saved before the prefix is read, since `read_uint` moves `pos`.
          size_t before = pos;
          std::uint64_t len = read_uint(prefix);
          // The length is in units: a wide length of 3 needs six more bytes.
          if (len > remaining() / unit) {
            pos = before;  // the value is incomplete: nothing of it is consumed
            stop = true;
            break;
          }
          room_for_value();
          if (wide) {
            push_units(static_cast<size_t>(len));
          } else {
            lua_pushlstring(L, data + pos, static_cast<size_t>(len));
            pos += static_cast<size_t>(len);
          }
        }
        break;
      }
      default: pack_bad_code(L, code);
    }
  }
  // One-based, so it can be passed back as the start argument to continue reading.
  lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
  // Moves the position below the values, making it the first result even though it is known last.
  lua_insert(L, first_value);
  return lua_gettop(L) - first_value + 1;
}
