// The intern table shared by strings and wide strings, userdata creation and
// the runtime's own formatted messages.
#include "engine/lua/strings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/lua/calls.h"
#include "engine/lua/gc.h"
#include "engine/lua/memory.h"
#include "engine/lua/numbers.h"
#include "engine/lua/state.h"

namespace {

// Hashes from the last unit backwards, seeded with the length. The step grows with the length so
// that at most 31 units are read: 31 units are all read, 100 units give step 4 and 25 reads.
// Strings that differ only in skipped units collide, so lookups must still compare the text.
template <class Unit>
lu_int32 sampled_hash(const Unit* s, std::size_t len) {
  lu_int32 h = static_cast<lu_int32>(len);
  std::size_t step = (len >> 5) + 1;
  for (std::size_t l = len; l >= step; l -= step) {
    lu_int32 unit = static_cast<lu_int32>(static_cast<std::make_unsigned_t<Unit>>(s[l - 1]));
    h ^= (h << 5) + (h >> 2) + unit;
  }
  return h;
}

// Links a fresh string into its bucket and grows the table when strings
// outnumber buckets. A bucket the collector has yet to sweep only keeps
// marked strings: the new one is marked (the sweep clears that).
void link_string(lua_State* L, TLuaString* ts) {
  stringtable* tb = &G(L)->strt;
  const int sweepstr = G(L)->sweepstr;
  if (luaS_unswept(tb, sweepstr, ts->hash)) ts->marked |= MARKBIT;
  GCObject** bucket = luaS_bucket(tb, sweepstr, ts->hash);
  ts->next = *bucket;
  *bucket = ts;
  tb->nuse++;
  // The string is linked before the table grows, so rebucket moves it with the rest. Sizes are
  // powers of two: 2^29 may still double to 2^30, but 2^30 is above the limit because 2^31 does
  // not fit an int.
  if (tb->nuse > static_cast<lu_int32>(tb->size) && tb->size <= kMaxDoublableBuckets)
    luaS_resize(L, tb->size * 2);
}

TLuaString* new_string_object(lua_State* L, int tag, std::size_t blocksize, lu_int32 h, std::size_t len) {
  // The block is in no list yet. Its size must be the one sizestring or sizewstring gives for len,
  // since frees recompute it from there.
  auto* ts = static_cast<TLuaString*>(luaM_realloc(L, nullptr, 0, blocksize));
  ts->next = nullptr;
  ts->tt = static_cast<lu_byte>(tag);
  ts->marked = 0;
  ts->reserved = 0;
  ts->hash = h;
  ts->len = static_cast<lu_int32>(len);
  return ts;
}

// A string found while interning. One the last collection did not reach,
// in a bucket its sweep has yet to come to, is about to be freed: it is
// wanted again and stays.
inline TLuaString* found(lua_State* L, TLuaString* ts, lu_int32 h) {
  // With no sweep due, sweepstr is kNoStringSweep, above any bucket index, so luaS_unswept is
  // false and the string is returned as it is.
  if ((ts->marked & (MARKBIT | FIXEDBIT)) == 0 && luaS_unswept(&G(L)->strt, G(L)->sweepstr, h))
    luaC_keepstring(L, ts);
  return ts;
}

}  // namespace

lu_int32 luaS_hash(const char* s, std::size_t len) { return sampled_hash(s, len); }
// A wide string hashes like the narrow string with the same unit values, so both can share a
// chain; lookups tell them apart by tt.
lu_int32 luaS_whash(const char16_t* s, std::size_t len) { return sampled_hash(s, len); }

// Takes over newhash and frees the old array. newsize must be a power of two, as the mask relies
// on it.
static void rebucket(lua_State* L, GCObject** newhash, int newsize) {
  // Strings move between buckets: the sweep of the buckets must be over
  // (which also ends a move into bigger buckets).
  luaC_finishstrings(L);
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < newsize; i++) newhash[i] = nullptr;
  lu_int32 mask = static_cast<lu_int32>(newsize - 1);
  for (int i = 0; i < tb->size; i++) {
    GCObject* p = tb->hash[i];
    while (p != nullptr) {
      GCObject* next = p->next;
      // The stored hash is reused, without reading the text: hash 37 sits in bucket 5 of 32 and
      // moves to bucket 37 of 64.
      lu_int32 h = static_cast<TLuaString*>(p)->hash & mask;
      p->next = newhash[h];
      newhash[h] = p;
      p = next;
    }
  }
  luaM_freearray(L, tb->hash, static_cast<std::size_t>(tb->size));
  tb->hash = newhash;
  tb->size = newsize;
}

void luaS_resize(lua_State* L, int newsize) {
  // The new array is obtained before rebucket touches the old one.
  rebucket(L, luaM_newvector<GCObject*>(L, static_cast<std::size_t>(newsize)), newsize);
}

// Like luaS_resize, but a refused allocation returns false and leaves the table as it was.
bool luaS_tryresize(lua_State* L, int newsize) {
  // The buckets are an array of list heads, so the element size is that of a pointer.
  void* block = luaM_tryrealloc(
      L, nullptr, 0,
      static_cast<lu_mem>(newsize) * sizeof(GCObject*));  // NOLINT(bugprone-sizeof-expression)
  if (block == nullptr) return false;
  rebucket(L, static_cast<GCObject**>(block), newsize);
  return true;
}

TLuaString* luaS_newlstr(lua_State* L, const char* s, std::size_t len) {
  // Keeps the block size computed from len from wrapping around.
  if (len >= MAX_SIZET - sizeof(TLuaString)) luaM_toobig(L);
  lu_int32 h = luaS_hash(s, len);
  stringtable* tb = &G(L)->strt;
  for (GCObject* o = *luaS_bucket(tb, G(L)->sweepstr, h); o != nullptr; o = o->next) {
    auto* ts = static_cast<TLuaString*>(o);
    // The stored hash sorts out nearly every other string of the chain
    // before its text is compared.
    if (ts->hash == h && ts->len == len && ts->tt == LUA_TSTRING && std::memcmp(getstr(ts), s, len) == 0)
      return found(L, ts, h);
  }
  TLuaString* ts = new_string_object(L, LUA_TSTRING, sizestring(len), h, len);
  if (len > 0) std::memcpy(getstr(ts), s, len);
  getstr(ts)[len] = '\0';
  link_string(L, ts);
  return ts;
}

// Returns a string whose text is still unset and whose hash is 0. The caller fills in the len
// characters and passes it to luaS_intern; until then it is in no bucket, so neither a lookup nor
// luaS_freeall can find it.
TLuaString* luaS_reserve(lua_State* L, std::size_t len) {
  if (len >= MAX_SIZET - sizeof(TLuaString)) luaM_toobig(L);
  TLuaString* ts = new_string_object(L, LUA_TSTRING, sizestring(len), 0, len);
  getstr(ts)[len] = '\0';
  return ts;
}

// Takes over the reserved block. If the text is already interned, the block is freed and the
// existing string returned, so the caller must go on with the result and drop its own pointer.
TLuaString* luaS_intern(lua_State* L, TLuaString* reserved) {
  const char* s = getstr(reserved);
  const std::size_t len = reserved->len;
  const lu_int32 h = luaS_hash(s, len);
  stringtable* tb = &G(L)->strt;
  for (GCObject* o = *luaS_bucket(tb, G(L)->sweepstr, h); o != nullptr; o = o->next) {
    auto* ts = static_cast<TLuaString*>(o);
    if (ts->hash == h && ts->len == len && ts->tt == LUA_TSTRING && std::memcmp(getstr(ts), s, len) == 0) {
      luaM_free(L, reserved, sizestring(len));
      return found(L, ts, h);
    }
  }
  // The hash has to be stored first: link_string picks the bucket by it.
  reserved->hash = h;
  link_string(L, reserved);
  return reserved;
}

void luaS_fix(lua_State* L, TLuaString* s) {
  // Fixing a string twice must not count it twice in fixedstrings and fixedbytes.
  if ((s->marked & FIXEDBIT) != 0) return;
  s->marked |= FIXEDBIT;
  G(L)->fixedstrings++;
  G(L)->fixedbytes += s->tt == LUA_TWSTRING ? sizewstring(s->len) : sizestring(s->len);
}

TLuaString* luaS_newcstr(lua_State* L, const char* s) {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(s);
  // The address only picks the slot: 4096 gives 512 ^ 8 = 520, and 520 & 63 = slot 8.
  TLuaString** slot = &G(L)->strcache[((a >> 3) ^ (a >> 9)) & (STRCACHE_SIZE - 1)];
  TLuaString* ts = *slot;
  // The text is compared because other text may now be at that address, or another address may
  // share the slot. A hit saves the hash and the table lookup.
  if (ts != nullptr && std::strcmp(getstr(ts), s) == 0) return ts;
  ts = luaS_newlstr(L, s, std::strlen(s));
  *slot = ts;
  return ts;
}

TLuaString* luaS_newlwstr(lua_State* L, const char16_t* s, std::size_t len) {
  // len counts units of two bytes, hence half the limit of luaS_newlstr.
  if (len >= (MAX_SIZET - sizeof(TLuaString)) / 2) luaM_toobig(L);
  lu_int32 h = luaS_whash(s, len);
  stringtable* tb = &G(L)->strt;
  for (GCObject* o = *luaS_bucket(tb, G(L)->sweepstr, h); o != nullptr; o = o->next) {
    auto* ts = static_cast<TLuaString*>(o);
    if (ts->hash == h && ts->len == len && ts->tt == LUA_TWSTRING &&
        std::memcmp(getwstr(ts), s, len * sizeof(char16_t)) == 0)
      return found(L, ts, h);
  }
  TLuaString* ts = new_string_object(L, LUA_TWSTRING, sizewstring(len), h, len);
  if (len > 0) std::memcpy(getwstr(ts), s, len * sizeof(char16_t));
  getwstr(ts)[len] = u'\0';
  link_string(L, ts);
  return ts;
}

// Each byte becomes the unit of the same value, so 0xE9 turns into U+00E9. Up to 64 units are
// widened on the native stack, longer text in a heap string.
TLuaString* luaS_newwidened(lua_State* L, const char* s, std::size_t len) {
  char16_t small[64];
  if (len <= 64) {
    for (std::size_t i = 0; i < len; i++) small[i] = static_cast<unsigned char>(s[i]);
    return luaS_newlwstr(L, small, len);
  }
  std::u16string wide(len, u'\0');
  for (std::size_t i = 0; i < len; i++) wide[i] = static_cast<unsigned char>(s[i]);
  return luaS_newlwstr(L, wide.data(), len);
}

// Frees the strings whatever their marks, fixed ones included. Only tb->hash is walked, so a move
// out of oldhash must be over before the call.
void luaS_freeall(lua_State* L) {
  // The cache points at strings that are about to be freed.
  for (auto& entry : G(L)->strcache) entry = nullptr;
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < tb->size; i++) {
    GCObject* p = tb->hash[i];
    while (p != nullptr) {
      GCObject* next = p->next;
      auto* ts = static_cast<TLuaString*>(p);
      luaM_free(L, ts, ts->tt == LUA_TWSTRING ? sizewstring(ts->len) : sizestring(ts->len));
      p = next;
    }
    tb->hash[i] = nullptr;
  }
  tb->nuse = 0;
  luaM_freearray(L, tb->hash, static_cast<std::size_t>(tb->size));
  tb->hash = nullptr;
  tb->size = 0;
}

static Udata* new_udata_block(lua_State* L, std::size_t len) {
  auto* u = static_cast<Udata*>(luaM_realloc(L, nullptr, 0, sizeudata(len)));
  global_State* g = G(L);
  u->tt = LUA_TUSERDATA;
  u->marked = UNFINALIZEDBIT;
  u->len = static_cast<lu_int32>(len);
  const TObject* mt = typetable(L, LUA_TUSERDATA);
  // Without a table in the userdata type slot the default metatable is used.
  u->metatable = ttistable(mt) ? hvalue(mt) : hvalue(defaultmeta(L));
  u->next = g->rootudata;
  g->rootudata = u;
  return u;
}

Udata* luaS_newudata(lua_State* L, std::size_t size) {
  if (size >= MAX_SIZET - sizeof(Udata) - 1) luaM_toobig(L);
  // Rounds up to an even length: 5 becomes 6, 6 stays 6.
  std::size_t len = (size + 1) & ~static_cast<std::size_t>(1);
  return new_udata_block(L, len);
}

Udata* luaS_newboxed(lua_State* L, void* p) {
  // Length 1 sets a boxed pointer apart: luaS_newudata only makes even lengths.
  Udata* u = new_udata_block(L, 1);
  *static_cast<void**>(udata_area(u)) = p;
  return u;
}

// Formats into a temporary string, interns it and pushes it. The stack slot keeps the string
// alive, so the returned text must not be used once nothing refers to the string any more.
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp) {
  std::string out;
  for (const char* f = fmt; *f != '\0'; f++) {
    if (*f != '%') {
      out.push_back(*f);
      continue;
    }
    char directive = f[1];
    // A lone % at the end is kept; stepping past it would run over the terminator.
    if (directive == '\0') {
      out.push_back('%');
      break;
    }
    f++;
    switch (directive) {
      case 's': {
        const char* s = va_arg(argp, const char*);
        out.append(s != nullptr ? s : "(null)");
        break;
      }
      case 'c': out.push_back(static_cast<char>(va_arg(argp, int))); break;
      case 'd': out.append(std::to_string(va_arg(argp, int))); break;
      case 'f': {
        char buf[LUAI_MAXNUMBER2STR];
        int n = luaO_num2str(static_cast<lua_Number>(va_arg(argp, double)), buf);
        out.append(buf, static_cast<std::size_t>(n));
        break;
      }
      case '%': out.push_back('%'); break;
      // An unknown directive is copied and takes no argument, so the following ones stay aligned:
      // "%x %d" with 7 gives "%x 7".
      default:
        out.push_back('%');
        out.push_back(directive);
        break;
    }
  }
  TLuaString* ts = luaS_newlstr(L, out.data(), out.size());
  setsvalue(L->top, ts);
  incr_top(L);
  return getstr(ts);
}

const char* luaO_pushfstring(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* s = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return s;
}

// A source starting with '=' is shown as it is, cut at the end; one starting with '@' is a file
// name, cut at the front; anything else is program text, shown by its first line. The result with
// its terminator fits in bufflen bytes; with bufflen 0 or less nothing is written.
void luaO_chunkid(char* out, const char* source, int bufflen) {
  // Room taken by the decorations around a shortened name, terminator included.
  constexpr int kFileDecoration = 8;     // " `...' "
  constexpr int kStringDecoration = 17;  // " [string \"...\"] "
  if (bufflen <= 0) return;
  std::string result;
  if (*source == '=') {
    result.assign(source + 1);
    if (result.size() > static_cast<std::size_t>(bufflen - 1))
      result.resize(static_cast<std::size_t>(bufflen - 1));
  } else if (*source == '@') {
    const char* name = source + 1;
    std::size_t len = std::strlen(name);
    int room = bufflen - kFileDecoration;
    if (room < 0) room = 0;
    if (len > static_cast<std::size_t>(room)) {
      result = "...";
      // Keeps the end of the name: with bufflen 60, room is 52, and a 70-character path becomes
      // "..." and its last 52 characters.
      result.append(name + (len - static_cast<std::size_t>(room)));
    } else {
      result.assign(name);
    }
  } else {
    std::size_t linelen = std::strcspn(source, "\n");
    int room = bufflen - kStringDecoration;
    if (room < 0) room = 0;
    std::size_t keep = linelen > static_cast<std::size_t>(room) ? static_cast<std::size_t>(room) : linelen;
    result = "[string \"";
    result.append(source, keep);
    // True when the line was cut and also when more lines follow: "x = 1\ny = 2" gives [string "x
    // = 1..."].
    if (source[keep] != '\0') result.append("...");
    result.append("\"]");
  }
  // Needed for tiny buffers, where room is 0 but the decorations alone are too long: bufflen 10
  // leaves 9 characters.
  if (result.size() > static_cast<std::size_t>(bufflen - 1))
    result.resize(static_cast<std::size_t>(bufflen - 1));
  std::memcpy(out, result.c_str(), result.size() + 1);
}
