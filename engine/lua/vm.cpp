// The register interpreter and the value operations it relies on.
//
// Stack discipline: anything that can call back into scripts (metamethods,
// calls) or run the collector may move the stack, so such operations keep
// stack positions as offsets and the interpreter reloads `base` afterwards.
// While a script frame runs, L->top equals the frame's top (except right
// after a call with an open result count), so the collector sees every
// register.
#include "engine/lua/vm.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/lua/calls.h"
#include "engine/lua/debuginfo.h"
#include "engine/lua/func.h"
#include "engine/lua/gc.h"
#include "engine/lua/memory.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/numbers.h"
#include "engine/lua/opcodes.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

// ---- conversions ---------------------------------------------------------------

const TObject* luaV_tonumber(const TObject* obj, TObject* tmp) {
  lua_Number n;
  switch (ttype(obj)) {
    case LUA_TNUMBER: return obj;
    case LUA_TSTRING:
      if (!luaO_str2d(svalue(obj), tsvalue(obj)->len, &n)) return nullptr;
      break;
    case LUA_TWSTRING:
      if (!luaO_wstr2d(wsvalue(obj), tsvalue(obj)->len, &n)) return nullptr;
      break;
    default: return nullptr;
  }
  setnvalue(tmp, n);
  return tmp;
}

bool luaV_tostring(lua_State* L, StkId obj) {
  if (ttisstring(obj)) return true;
  if (!ttisnumber(obj)) return false;
  char buf[LUAI_MAXNUMBER2STR];
  int len = luaO_num2str(nvalue(obj), buf);
  setsvalue(obj, luaS_newlstr(L, buf, static_cast<std::size_t>(len)));
  return true;
}

bool luaV_towstring(lua_State* L, StkId obj) {
  if (ttiswstring(obj)) return true;
  if (!ttisnumber(obj)) return false;
  char16_t buf[LUAI_MAXNUMBER2STR];
  int len = luaO_num2wstr(nvalue(obj), buf);
  setwsvalue(obj, luaS_newlwstr(L, buf, static_cast<std::size_t>(len)));
  return true;
}

std::uint32_t luaV_tobits(lua_Number n) {
  // -2^63 <= n < 2^63 fits a signed 64-bit integer after truncation; the
  // comparisons are false for NaN.
  if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)));
}

// ---- metamethod calls ----------------------------------------------------------------

namespace {

// Calls f(p1, p2) with one result and stores it in the stack slot at offset
// `res`. The arguments are copied first: they may live in the stack, which
// can move while it grows.
void call_tm_res(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2, std::ptrdiff_t res) {
  TObject fn = *f, a = *p1, b = *p2;
  luaD_checkstack(L, 3);
  StkId func = L->top;
  setobj(func, &fn);
  setobj(func + 1, &a);
  setobj(func + 2, &b);
  L->top = func + 3;
  luaD_call(L, func, 1);
  L->top--;
  setobj(restorestack(L, res), L->top);
}

// Calls f(p1, p2) and returns the truth of its first result.
bool call_tm_bool(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2) {
  TObject fn = *f, a = *p1, b = *p2;
  luaD_checkstack(L, 3);
  StkId func = L->top;
  setobj(func, &fn);
  setobj(func + 1, &a);
  setobj(func + 2, &b);
  L->top = func + 3;
  luaD_call(L, func, 1);
  L->top--;
  return !l_isfalse(L->top);
}

// Calls f(p1, p2, p3) without results.
void call_tm_3(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2, const TObject* p3) {
  TObject fn = *f, a = *p1, b = *p2, c = *p3;
  luaD_checkstack(L, 4);
  StkId func = L->top;
  setobj(func, &fn);
  setobj(func + 1, &a);
  setobj(func + 2, &b);
  setobj(func + 3, &c);
  L->top = func + 4;
  luaD_call(L, func, 0);
}

// Binary metamethod: the first operand's, or the second's when the first
// has none. False when the result is not a function.
bool call_bin_tm(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event) {
  const TObject* tm = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (!ttisfunction(tm)) return false;
  call_tm_res(L, tm, p1, p2, savestack(L, res));
  return true;
}

// Ordering metamethod: taken from the first operand and required to be the
// same (raw) in the second. -1 when there is none.
int call_order_tm(lua_State* L, const TObject* p1, const TObject* p2, TMS event) {
  const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm1)) return -1;
  const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;
  return call_tm_bool(L, tm1, p1, p2) ? 1 : 0;
}

// "__eq" shared by two metatables (or null).
const TObject* get_comp_tm(lua_State* L, Table* mt1, Table* mt2, TMS event) {
  const TObject* tm1 = luaT_fasttm(L, mt1, event);
  if (tm1 == nullptr) return nullptr;
  if (mt1 == mt2) return tm1;
  const TObject* tm2 = luaT_fasttm(L, mt2, event);
  if (tm2 == nullptr) return nullptr;
  return luaO_rawequalObj(tm1, tm2) ? tm1 : nullptr;
}

// Byte-wise collation of two strings, piece by piece across embedded zeros.
int str_compare(const TLuaString* ls, const TLuaString* rs) {
  const char* l = getstr(ls);
  std::size_t ll = ls->len;
  const char* r = getstr(rs);
  std::size_t lr = rs->len;
  for (;;) {
    int c = std::strcoll(l, r);
    if (c != 0) return c;
    // Equal up to the first zero byte: compare what follows it.
    std::size_t len = std::strlen(l);
    if (len == lr) return len == ll ? 0 : 1;
    if (len == ll) return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

}  // namespace

// ---- indexing --------------------------------------------------------------------------

void luaV_gettable(lua_State* L, const TObject* t, const TObject* key, StkId res) {
  const std::ptrdiff_t resoff = savestack(L, res);
  const TObject k = *key;  // the key slot may be the result slot
  TObject holder;          // a userdata's metatable while it is searched
  for (int loop = 0;; loop++) {
    if (loop > MAXTAGLOOP) luaG_runerror(L, "loop in gettable");
    const TObject* tm;
    if (ttistable(t)) {
      Table* h = hvalue(t);
      const TObject* v = luaH_get(h, &k);
      if (!ttisnil(v)) {
        setobj(restorestack(L, resoff), v);
        return;
      }
      tm = luaT_fasttm(L, h->metatable, TM_INDEX);
      if (tm == nullptr) {
        setnilvalue(restorestack(L, resoff));
        return;
      }
    } else {
      tm = luaT_gettmbyobj(L, t, TM_INDEX);
      if (ttisnil(tm)) {
        // No "__index": a userdata is looked up in its metatable directly;
        // only nil has nothing to look in.
        if (!ttisuserdata(t)) luaG_typeerror(L, t, "index");
        sethvalue(&holder, uvalue(t)->metatable);
        t = &holder;
        continue;
      }
    }
    if (ttisfunction(tm)) {
      call_tm_res(L, tm, t, &k, resoff);
      return;
    }
    t = tm;
  }
}

void luaV_settable(lua_State* L, const TObject* t, const TObject* key, const TObject* val) {
  const TObject k = *key;
  const TObject v = *val;
  for (int loop = 0; loop <= MAXTAGLOOP; loop++) {
    const TObject* tm;
    if (ttistable(t)) {
      Table* h = hvalue(t);
      luaC_barriert(L, h);
      TObject* slot = luaH_set(L, h, &k);
      if (!ttisnil(slot)) {
        setobj(slot, &v);
        return;
      }
      tm = luaT_fasttm(L, h->metatable, TM_NEWINDEX);
      if (tm == nullptr) {
        setobj(slot, &v);
        h->flags = 0;  // a new key: the absent-metamethod cache may be stale
        return;
      }
    } else {
      tm = luaT_gettmbyobj(L, t, TM_NEWINDEX);
      if (ttisnil(tm)) luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      call_tm_3(L, tm, t, &k, &v);
      return;
    }
    t = tm;
  }
  luaG_runerror(L, "loop in settable");
}

// ---- comparison ----------------------------------------------------------------------------

bool luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2) {
  const TObject* tm;
  switch (ttype(t1)) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return true;
      tm = get_comp_tm(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return true;
      tm = get_comp_tm(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default: return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == nullptr) return false;
  return call_tm_bool(L, tm, t1, t2);
}

bool luaV_lessthan(lua_State* L, const TObject* l, const TObject* r) {
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) < nvalue(r);
  if (ttisstring(l)) return str_compare(tsvalue(l), tsvalue(r)) < 0;
  int res = call_order_tm(L, l, r, TM_LT);
  if (res != -1) return res != 0;
  luaG_ordererror(L, l, r);
}

bool luaV_lessequal(lua_State* L, const TObject* l, const TObject* r) {
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l)) return str_compare(tsvalue(l), tsvalue(r)) <= 0;
  int res = call_order_tm(L, l, r, TM_LE);
  if (res != -1) return res != 0;
  res = call_order_tm(L, r, l, TM_LT);
  if (res != -1) return res == 0;
  luaG_ordererror(L, l, r);
}

// ---- concatenation ---------------------------------------------------------------------------

namespace {

// An operand that can join the current mode, numbers converted in place.
inline bool joinable(lua_State* L, StkId o, bool wide) {
  return wide ? luaV_towstring(L, o) : luaV_tostring(L, o);
}

// The same test without converting: a number or a string of the mode.
inline bool joinable_kind(const TObject* o, bool wide) {
  return ttisnumber(o) || (wide ? ttiswstring(o) : ttisstring(o));
}

// Text of a number operand in the mode's units.
struct NumberText {
  union {
    char narrow[LUAI_MAXNUMBER2STR];
    char16_t wide[LUAI_MAXNUMBER2STR];
  };
  std::size_t len;
  NumberText() : len(0) {}
  NumberText(lua_Number n, bool w) { set(n, w); }
  std::size_t set(lua_Number n, bool w) {
    len = static_cast<std::size_t>(w ? luaO_num2wstr(n, wide) : luaO_num2str(n, narrow));
    return len;
  }
  const void* data(bool w) const { return w ? static_cast<const void*>(wide) : narrow; }
};

// The texts of the numbers among the last operands of a join, made while
// the length is measured and used again when the result is written.
constexpr int kKeptNumberTexts = 8;

// Length in units of a joinable operand; `kept` holds a number's text
// afterwards when given.
inline std::size_t operand_len(const TObject* o, bool wide, NumberText* kept) {
  if (ttisnumber(o)) return kept != nullptr ? kept->set(nvalue(o), wide) : NumberText(nvalue(o), wide).len;
  return tsvalue(o)->len;
}

}  // namespace

void luaV_concat(lua_State* L, int total, int last) {
  // The last string-like operand decides between narrow and wide text.
  bool wide = false;
  for (int n = 0; n < total; n++) {
    const TObject* o = L->base + last - n;
    if (ttisstring(o)) break;
    if (ttiswstring(o)) {
      wide = true;
      break;
    }
  }
  const std::size_t unit = wide ? sizeof(char16_t) : 1;
  do {
    StkId top = L->base + last + 1;
    int n = 2;  // operands joined in this pass
    if (!joinable_kind(top - 2, wide)) {
      if (!call_bin_tm(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (!joinable_kind(top - 1, wide)) {
      // The metamethod sees the first operand already turned into text.
      joinable(L, top - 2, wide);
      if (!call_bin_tm(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
    } else if (ttisnumber(top - 1) || tsvalue(top - 1)->len > 0) {
      // Numbers are written straight into the buffer: their text is never
      // interned on its own.
      // Operand top - j keeps its number text in texts[j - 1].
      NumberText texts[kKeptNumberTexts];
      std::uint64_t tl = static_cast<std::uint64_t>(operand_len(top - 1, wide, &texts[0])) +
                         operand_len(top - 2, wide, &texts[1]);
      while (n < total && joinable_kind(top - n - 1, wide)) {
        tl += operand_len(top - n - 1, wide, n < kKeptNumberTexts ? &texts[n] : nullptr);
        n++;
      }
      if (tl > MAX_SIZET) luaG_runerror(L, "string size overflow");
      if (tl * unit >= MAX_SIZET) luaM_toobig(L);
      char* buffer = luaZ_openspace(L, &G(L)->buff, static_cast<std::size_t>(tl * unit));
      std::size_t pos = 0;
      for (int j = n; j > 0; j--) {
        const TObject* o = top - j;
        std::size_t bytes;
        if (ttisnumber(o)) {
          if (j <= kKeptNumberTexts) {
            bytes = texts[j - 1].len * unit;
            std::memcpy(buffer + pos, texts[j - 1].data(wide), bytes);
          } else {
            NumberText text(nvalue(o), wide);
            bytes = text.len * unit;
            std::memcpy(buffer + pos, text.data(wide), bytes);
          }
        } else {
          const TLuaString* s = tsvalue(o);
          bytes = static_cast<std::size_t>(s->len) * unit;
          if (bytes > 0) std::memcpy(buffer + pos, s + 1, bytes);
        }
        pos += bytes;
      }
      TLuaString* result = wide ? luaS_newlwstr(L, reinterpret_cast<const char16_t*>(buffer), pos / unit)
                                : luaS_newlstr(L, buffer, pos);
      setstrvalue(top - n, result);
    } else {
      // An empty last operand leaves the one below as the result, as text.
      joinable(L, top - 2, wide);
    }
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

// ---- arithmetic ------------------------------------------------------------------------------

namespace {

// The slow path of + - * / and of ^ on operands that are not both numbers.
void arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op) {
  TObject tb, tc;
  const TObject* b = luaV_tonumber(rb, &tb);
  const TObject* c = b != nullptr ? luaV_tonumber(rc, &tc) : nullptr;
  if (b != nullptr && c != nullptr) {
    lua_Number x = nvalue(b), y = nvalue(c);
    switch (op) {
      case TM_ADD: setnvalue(ra, x + y); break;
      case TM_SUB: setnvalue(ra, x - y); break;
      case TM_MUL: setnvalue(ra, x * y); break;
      case TM_DIV: setnvalue(ra, x / y); break;
      case TM_POW: {
        // Power is the global function __pow (the math library's).
        const TObject* f = &luaO_nilobject;
        if (ttistable(gt(L))) f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
        if (!ttisfunction(f)) luaG_runerror(L, "`__pow' (`^' operator) is not a function");
        call_tm_res(L, f, b, c, savestack(L, ra));
        break;
      }
      default: break;
    }
  } else if (!call_bin_tm(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

// Unary minus on a value that is not a number.
void arith_unm(lua_State* L, StkId ra, const TObject* rb) {
  TObject tmp;
  const TObject* b = luaV_tonumber(rb, &tmp);
  if (b != nullptr) {
    setnvalue(ra, -nvalue(b));
    return;
  }
  TObject nil;
  setnilvalue(&nil);
  if (!call_bin_tm(L, rb, &nil, ra, TM_UNM)) luaG_aritherror(L, rb, &nil);
}

// Array size of OP_NEWTABLE: (b mod 8) * 2^(b div 8), saturated so that
// absurd sizes are refused by the table code instead of wrapping.
int newtable_arraysize(int b) {
  std::int64_t mant = b & 7;
  int exp = b >> 3;
  if (mant == 0) return 0;
  if (exp >= 31) return INT32_MAX;
  std::int64_t n = mant << exp;
  return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// The control registers of a numeric loop that are not all numbers: the
// limit and the step are converted (numeric strings), anything else raises.
[[gnu::noinline]] void for_coerce(lua_State* L, StkId ra) {
  TObject tmp;
  if (!ttisnumber(ra)) luaG_runerror(L, "`for' initial value must be a number");
  const TObject* n = luaV_tonumber(ra + 1, &tmp);
  if (n == nullptr) luaG_runerror(L, "`for' limit must be a number");
  setnvalue(ra + 1, nvalue(n));
  n = luaV_tonumber(ra + 2, &tmp);
  if (n == nullptr) luaG_runerror(L, "`for' step must be a number");
  setnvalue(ra + 2, nvalue(n));
}

// Where a jump instruction leads, pc pointing past it: the sBx field worked
// out at pointer width, so that the bias folds into the address arithmetic.
inline const Instruction* jump_target(const Instruction* pc, Instruction i) {
  return pc + (static_cast<std::ptrdiff_t>((i >> kPosBx) & static_cast<Instruction>(kMaxArgBx)) - kMaxArgSBx);
}

// ---- raw table access the interpreter inlines ----------------------------------------------

// Index into the array part (0-based) of a number key that is an integer
// inside it; false otherwise. The truncating conversion gives INT_MIN for
// anything out of the int range (and NaN), which then fails the bounds test
// or the exactness test. An index rather than a slot pointer: the callers
// then need no null test.
inline bool array_index(const Table* h, lua_Number n, unsigned* index) {
#if defined(__SSE2__)
  const int k = _mm_cvttsd_si32(_mm_set_sd(n));
#else
  if (!(n >= 1 && n < 2147483648.0)) return false;
  const int k = static_cast<int>(n);
#endif
  const unsigned at = static_cast<unsigned>(k) - 1u;
  if (at >= static_cast<unsigned>(h->sizearray)) return false;
  if (static_cast<lua_Number>(k) != n) return false;
  *index = at;
  return true;
}

// Raw read of any key; integer keys of the array part and string keys are
// found inline.
inline const TObject* raw_get(Table* h, const TObject* key) {
  if (ttisstring(key)) return luaH_getstr(h, tsvalue(key));
  if (ttisnumber(key)) {
    unsigned at;
    if (array_index(h, nvalue(key), &at)) return &h->array[at];
    return luaH_getnumhash(h, nvalue(key));
  }
  return luaH_get(h, key);
}

// The same, asking first for a number key (a key in a register usually is
// one).
inline const TObject* raw_get_numfirst(Table* h, const TObject* key) {
  if (ttisnumber(key)) {
    unsigned at;
    if (array_index(h, nvalue(key), &at)) return &h->array[at];
    return luaH_getnumhash(h, nvalue(key));
  }
  if (ttisstring(key)) return luaH_getstr(h, tsvalue(key));
  return luaH_get(h, key);
}

// Operands as byte offsets: the B or C field times the size of a value,
// taken out of the instruction with one shift and one mask (the field
// shifted to four bits above its place, the mask widened to match) instead
// of a shift, a mask and a multiplication.
static_assert(sizeof(TObject) == 16, "operand offsets assume 16-byte values");
inline std::uintptr_t offset_b(Instruction i) {
  return (i >> (kPosB - 4)) & (static_cast<Instruction>(kMaxArgB) << 4);
}
inline std::uintptr_t offset_c(Instruction i) {
  return (i >> (kPosC - 4)) & (static_cast<Instruction>(kMaxArgC) << 4);
}
inline std::uintptr_t offset_bx(Instruction i) {
  return (i >> (kPosBx - 4)) & (static_cast<Instruction>(kMaxArgBx) << 4);
}
inline constexpr std::uintptr_t kRKConstOffset = static_cast<std::uintptr_t>(kRKConstBase) * sizeof(TObject);

// Register of a frame at a byte offset.
inline StkId register_at(StkId base, std::uintptr_t offset) {
  return reinterpret_cast<StkId>(reinterpret_cast<char*>(base) + offset);
}

// Register or constant named by an RK operand (as a byte offset). `kbias`
// is the address the constants would start at if they were numbered from
// kRKConstBase, so that both cases are "start + offset" and the choice is
// a plain select (it differs from one instruction to the next and predicts
// badly as a branch). The arithmetic is done on addresses as integers: the
// biased start itself points at no object.
inline const TObject* rk_operand(const TObject* base, std::uintptr_t kbias, std::uintptr_t offset) {
  std::uintptr_t start = offset >= kRKConstOffset ? kbias : reinterpret_cast<std::uintptr_t>(base);
  // Integer to pointer on purpose: choosing between two integer starts is what keeps this branch-free.
  return reinterpret_cast<const TObject*>(start + offset);  // NOLINT(performance-no-int-to-ptr)
}
inline std::uintptr_t rk_bias(const TObject* k) {
  return reinterpret_cast<std::uintptr_t>(k) - kRKConstOffset;
}
// Constant named by an RK operand known to name one (offset >= kRKConstOffset).
inline const TObject* rk_constant(std::uintptr_t kbias, std::uintptr_t offset) {
  return reinterpret_cast<const TObject*>(kbias + offset);  // NOLINT(performance-no-int-to-ptr)
}

// The quickened form of an instruction (see QuickOp), or 0 when it has
// none: which of its RK operands are registers and which constants (of
// which kind) stays true for every later run, since constants never change.
int quick_form(Instruction i, const Proto* p) {
  const int b = arg_b(i), c = arg_c(i);
  // 1 register, 2 number constant, 3 other constant, 0 none (out of range).
  auto kind = [p](int x) {
    if (!rk_is_const(x)) return 1;
    if (rk_const_index(x) >= p->sizek) return 0;
    return ttisnumber(&p->k[rk_const_index(x)]) ? 2 : 3;
  };
  // Register/register, register/number, number/register forms in a row.
  auto pick = [&](int rr) {
    const int kb = kind(b), kc = kind(c);
    return kb == 1 && kc == 1 ? rr : kb == 1 && kc == 2 ? rr + 1 : kb == 2 && kc == 1 ? rr + 2 : 0;
  };
  switch (op_bits(i)) {
    case OP_GETTABLE:
      switch (kind(c)) {
        case 1: return OPQ_GETTABLE_R;
        case 0: return 0;
        default: return OPQ_GETTABLE_KA;
      }
    case OP_SETTABLE: {
      const int kb = kind(b), kc = kind(c);
      if (kb == 0 || kc == 0) return 0;
      if (kb != 1) return OPQ_SETTABLE_KA;
      return kc == 1 ? OPQ_SETTABLE_RR : OPQ_SETTABLE_RKA;
    }
    case OP_ADD: return pick(OPQ_ADD_RR);
    case OP_SUB: return pick(OPQ_SUB_RR);
    case OP_MUL: return pick(OPQ_MUL_RR);
    case OP_DIV: return pick(OPQ_DIV_RR);
    case OP_EQ: {
      const int kb = kind(b), kc = kind(c);
      if (kb != 1 || kc == 0) return 0;
      return kc == 1 ? OPQ_EQ_RR : OPQ_EQ_RKA;
    }
    case OP_LT: return pick(OPQ_LT_RR);
    case OP_LE: return pick(OPQ_LE_RR);
    default: return 0;
  }
}

// Code that reached the interpreter without the compiler or the chunk
// verifier (Proto::quickens is 0) may hold opcode numbers above 38, which
// do nothing; before it first runs they become jumps to the next
// instruction, which do the same nothing, so that the numbers can serve as
// quickened forms. The upvalue descriptions after a CLOSURE are left as
// they are.
void prepare_code(Proto* p) {
  for (int pc = 0; pc < p->sizecode; pc++) {
    const Instruction i = p->code[pc];
    if (!op_valid(op_bits(i))) {
      p->code[pc] = make_asbx(OP_JMP, 0, 0);
    } else if (op_bits(i) == OP_CLOSURE && arg_bx(i) < p->sizep && p->p[arg_bx(i)] != nullptr) {
      pc += p->p[arg_bx(i)]->nups;
    }
  }
  p->quickens = 1;
}

// ---- registers a frame must clear --------------------------------------------------

// A set of registers (maxstacksize is at most 250), four words of bits.
struct RegSet {
  std::uint64_t w[4] = {0, 0, 0, 0};
  RegSet operator|(const RegSet& o) const {
    RegSet r;
    for (int k = 0; k < 4; k++) r.w[k] = w[k] | o.w[k];
    return r;
  }
  RegSet operator&(const RegSet& o) const {
    RegSet r;
    for (int k = 0; k < 4; k++) r.w[k] = w[k] & o.w[k];
    return r;
  }
  RegSet without(const RegSet& o) const {
    RegSet r;
    for (int k = 0; k < 4; k++) r.w[k] = w[k] & ~o.w[k];
    return r;
  }
  bool operator==(const RegSet& o) const {
    return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2] && w[3] == o.w[3];
  }
  // Highest register in the set, or -1.
  int highest() const {
    for (int k = 3; k >= 0; k--) {
      if (w[k] != 0) return 64 * k + 63 - __builtin_clzll(w[k]);
    }
    return -1;
  }
};

void add_range(RegSet& set, int from, int to) {  // from .. to, both included
  if (from < 0) from = 0;
  if (to > 255) to = 255;
  for (int k = 0; k < 4 && from <= to; k++) {
    const int lo = 64 * k, hi = lo + 63;
    if (to < lo || from > hi) continue;
    const int a = (from > lo ? from : lo) - lo, b = (to < hi ? to : hi) - lo;
    const std::uint64_t bits = b == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (b + 1)) - 1;
    set.w[k] |= bits & ~((std::uint64_t{1} << a) - 1);
  }
}
void add_rk(RegSet& set, int x) {
  if (!rk_is_const(x)) add_range(set, x, x);
}

// What an instruction reads and writes, for the analysis below. An open
// count (a call's results or arguments up to the stack top) stands for
// every register from its first one up: the instruction that produced the
// top wrote them all, the one that consumes it reads them all. A test
// writes its A register only on the way to the jump that follows it.
struct RegEffect {
  RegSet reads;
  RegSet writes;
  RegSet jump_writes;  // written only along the edge to the next instruction
  int next[2] = {-1, -1};
};

RegEffect reg_effect(const Proto* p, int pc) {
  const Instruction i = p->code[pc];
  const int a = arg_a(i), b = arg_b(i), c = arg_c(i);
  const int top = p->maxstacksize - 1;
  RegEffect e;
  e.next[0] = pc + 1;
  switch (op_of(i)) {
    case OP_MOVE:
    case OP_UNM:
    case OP_NOT:
      add_range(e.reads, b, b);
      add_range(e.writes, a, a);
      break;
    case OP_LOADK:
    case OP_GETUPVAL:
    case OP_GETGLOBAL:
    case OP_NEWTABLE: add_range(e.writes, a, a); break;
    case OP_LOADBOOL:
      add_range(e.writes, a, a);
      if (c != 0) e.next[0] = pc + 2;
      break;
    case OP_LOADNIL: add_range(e.writes, a, b); break;
    case OP_GETTABLE:
      add_range(e.reads, b, b);
      add_rk(e.reads, c);
      add_range(e.writes, a, a);
      break;
    case OP_SETGLOBAL:
    case OP_SETUPVAL: add_range(e.reads, a, a); break;
    case OP_SETTABLE:
      add_range(e.reads, a, a);
      add_rk(e.reads, b);
      add_rk(e.reads, c);
      break;
    case OP_SELF:
      add_range(e.reads, b, b);
      add_rk(e.reads, c);
      add_range(e.writes, a, a + 1);
      break;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_BAND:
    case OP_BOR:
    case OP_SHL:
    case OP_SHR:
    case OP_POW:
      add_rk(e.reads, b);
      add_rk(e.reads, c);
      add_range(e.writes, a, a);
      break;
    case OP_CONCAT:
      add_range(e.reads, b, c);
      add_range(e.writes, a, a);
      break;
    case OP_JMP: e.next[0] = pc + 1 + arg_sbx(i); break;
    case OP_EQ:
    case OP_LT:
    case OP_LE:
      add_rk(e.reads, b);
      add_rk(e.reads, c);
      e.next[1] = pc + 2;
      break;
    case OP_TEST:
      add_range(e.reads, b, b);
      add_range(e.jump_writes, a, a);
      e.next[1] = pc + 2;
      break;
    case OP_CALL:
      add_range(e.reads, a, b != 0 ? a + b - 1 : top);
      add_range(e.writes, a, c != 0 ? a + c - 2 : top);
      break;
    case OP_TAILCALL: add_range(e.reads, a, b != 0 ? a + b - 1 : top); break;
    case OP_RETURN:
      add_range(e.reads, a, b != 0 ? a + b - 2 : top);
      e.next[0] = -1;
      break;
    case OP_FORLOOP:
      add_range(e.reads, a, a + 2);
      add_range(e.writes, a, a);
      e.next[1] = pc + 1 + arg_sbx(i);
      break;
    case OP_TFORLOOP:
      add_range(e.reads, a, a + 2);
      add_range(e.writes, a + 2, a + 2 + c);
      e.next[1] = pc + 2;
      break;
    case OP_TFORPREP:
      add_range(e.reads, a, a);
      e.next[0] = pc + 1 + arg_sbx(i);
      break;
    case OP_SETLIST: add_range(e.reads, a, a + (arg_bx(i) & (kFieldsPerFlush - 1)) + 1); break;
    case OP_SETLISTO: add_range(e.reads, a, top); break;
    case OP_CLOSE: break;
    case OP_CLOSURE: {
      add_range(e.writes, a, a);
      const int bx = arg_bx(i);
      const int nup = bx < p->sizep && p->p[bx] != nullptr ? p->p[bx]->nups : 0;
      for (int j = 1; j <= nup && pc + j < p->sizecode; j++) {
        const Instruction u = p->code[pc + j];
        if (op_of(u) == OP_MOVE) add_range(e.reads, arg_b(u), arg_b(u));
      }
      e.next[0] = pc + 1 + nup;
      break;
    }
    default:  // a number above 38 in code not yet prepared: does nothing
      break;
  }
  return e;
}

// The analysis's buffers, kept from function to function (one set per
// thread): once they have grown to the longest function, analysing one
// more allocates nothing.
struct ClearTopScratch {
  std::vector<RegEffect> effect;
  std::vector<RegSet> in;
  std::vector<char> seen;
  std::vector<int> work;
};

// The register above the highest one that some path from the entry may
// read before anything wrote it (parameters count as written), at least
// numparams and at most maxstacksize. A forward analysis of the registers
// written on every path into each instruction.
int clear_top(const Proto* p) {
  const int n = p->sizecode;
  const int nparams = p->numparams;
  const int maxstack = p->maxstacksize;
  if (n <= 0) return nparams < maxstack ? nparams : maxstack;
  thread_local ClearTopScratch scratch;
  std::vector<RegEffect>& effect = scratch.effect;
  effect.clear();
  for (int pc = 0; pc < n; pc++) effect.push_back(reg_effect(p, pc));
  std::vector<RegSet>& in = scratch.in;
  in.assign(static_cast<std::size_t>(n), RegSet());
  std::vector<char>& seen = scratch.seen;
  seen.assign(static_cast<std::size_t>(n), 0);
  std::vector<int>& work = scratch.work;
  work.clear();
  add_range(in[0], 0, nparams - 1);
  seen[0] = 1;
  work.push_back(0);
  while (!work.empty()) {
    const int pc = work.back();
    work.pop_back();
    const RegEffect& e = effect[static_cast<std::size_t>(pc)];
    const RegSet out = in[static_cast<std::size_t>(pc)] | e.writes;
    for (int k = 0; k < 2; k++) {
      const int to = e.next[k];
      if (to < 0 || to >= n) continue;
      const RegSet edge = k == 0 ? (out | e.jump_writes) : out;
      RegSet& target = in[static_cast<std::size_t>(to)];
      if (!seen[static_cast<std::size_t>(to)]) {
        seen[static_cast<std::size_t>(to)] = 1;
        target = edge;
      } else {
        const RegSet narrowed = target & edge;
        if (narrowed == target) continue;
        target = narrowed;
      }
      work.push_back(to);
    }
  }
  int result = nparams;
  for (int pc = 0; pc < n; pc++) {
    if (!seen[static_cast<std::size_t>(pc)]) continue;
    const int r =
        effect[static_cast<std::size_t>(pc)].reads.without(in[static_cast<std::size_t>(pc)]).highest();
    if (r >= result) result = r + 1;
  }
  return result < maxstack ? result : maxstack;
}

// Whether the metatable of a table is known to lack an event (the
// metatable's absent-event cache; a clear bit only means "not known").
inline bool known_absent(const Table* h, TMS event) { return (h->metatable->flags & (1u << event)) != 0; }

// Value of a string key of a table, following "__index" tables (an object's
// class, its base class) as luaV_gettable does; null when a "__index"
// that is not a table is met (or the chain is suspiciously long), where the
// general path must take over from the start. Nothing here has side
// effects beyond the metamethod cache.
inline const TObject* index_chain(lua_State* L, Table* h, TLuaString* key) {
  for (int loop = 0; loop < MAXTAGLOOP; loop++) {
    const TObject* v = luaH_getstr(h, key);
    if (!ttisnil(v)) return v;
    const TObject* tm = luaT_fasttm(L, h->metatable, TM_INDEX);
    if (tm == nullptr) return &luaO_nilobject;
    if (!ttistable(tm)) return nullptr;
    h = hvalue(tm);
  }
  return nullptr;
}

}  // namespace

int luaV_prepare(Proto* p) {
  if (!p->quickens) prepare_code(p);
  // The analysis pays off only for functions that run often: the first
  // entries clear whole frames.
  if (p->entries < kEntriesBeforeAnalysis) {
    p->entries++;
    return p->maxstacksize;
  }
  int top;
  try {
    top = clear_top(p);
  } catch (const std::bad_alloc&) {
    top = p->maxstacksize;  // no room to look: keep clearing whole frames
  }
  p->cleartop = static_cast<lu_byte>(top);
  return top;
}

// ---- the interpreter -----------------------------------------------------------------------

void luaV_execute(lua_State* L) {
  // Opcodes 0..38, then the quickened forms: every 6-bit value has a
  // handler (code that may hold numbers above 38 as no-ops is rewritten
  // first, see prepare_code).
#define OPLABEL(name) &&op_##name
  // clang-format off
  static void* const kDispatch[64] = {
      OPLABEL(MOVE), OPLABEL(LOADK), OPLABEL(LOADBOOL), OPLABEL(LOADNIL), OPLABEL(GETUPVAL),
      OPLABEL(GETGLOBAL), OPLABEL(GETTABLE), OPLABEL(SETGLOBAL), OPLABEL(SETUPVAL), OPLABEL(SETTABLE),
      OPLABEL(NEWTABLE), OPLABEL(SELF), OPLABEL(ADD), OPLABEL(SUB), OPLABEL(MUL),
      OPLABEL(DIV), OPLABEL(BAND), OPLABEL(BOR), OPLABEL(SHL), OPLABEL(SHR),
      OPLABEL(POW), OPLABEL(UNM), OPLABEL(NOT), OPLABEL(CONCAT), OPLABEL(JMP),
      OPLABEL(EQ), OPLABEL(LT), OPLABEL(LE), OPLABEL(TEST), OPLABEL(CALL),
      OPLABEL(TAILCALL), OPLABEL(RETURN), OPLABEL(FORLOOP), OPLABEL(TFORLOOP), OPLABEL(TFORPREP),
      OPLABEL(SETLIST), OPLABEL(SETLISTO), OPLABEL(CLOSE), OPLABEL(CLOSURE),
      // The quickened forms, in QuickOp order.
      OPLABEL(GETTABLE_R), OPLABEL(GETTABLE_KA), OPLABEL(SETTABLE_RR), OPLABEL(SETTABLE_RKA), OPLABEL(ADD_RR),
      OPLABEL(ADD_RK), OPLABEL(ADD_KR), OPLABEL(SUB_RR), OPLABEL(SUB_RK), OPLABEL(SUB_KR),
      OPLABEL(MUL_RR), OPLABEL(MUL_RK), OPLABEL(MUL_KR), OPLABEL(DIV_RR), OPLABEL(DIV_RK),
      OPLABEL(DIV_KR), OPLABEL(EQ_RR), OPLABEL(EQ_RKA), OPLABEL(LT_RR), OPLABEL(LT_RK),
      OPLABEL(LT_KR), OPLABEL(LE_RR), OPLABEL(LE_RK), OPLABEL(LE_KR), OPLABEL(SETTABLE_KA),
  };
  // clang-format on
  static_assert(kQuickEnd == 64, "one handler per opcode number");
#undef OPLABEL

  // The handler table in a register of its own: every handler ends with a
  // jump through it.
  void* const* dispatch = kDispatch;
  __asm__("" : "+r"(dispatch));
  CallInfo* ci = L->ci;
  LClosure* cl;
  std::uintptr_t kbias;  // see rk_operand
  const Instruction* pc;
  StkId base;
  StkId ra;
  Instruction i;
  const TObject* set_key;  // operands of the SETTABLE forms
  const TObject* set_val;

  // Resumed after a native function yielded: its results are in place; a
  // call that wanted a fixed number of them gets the frame's top back.
  {
    const Proto* p = toL(clvalue(ci->base - 1))->p;
    if (ci->savedpc != p->code) {
      Instruction prev = ci->savedpc[-1];
      if ((op_of(prev) == OP_CALL || op_of(prev) == OP_TAILCALL) && arg_c(prev) != 0) L->top = ci->top;
    }
  }

  // Branch hints: the fast paths of the handlers are laid out straight.
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#define RKB(i) rk_operand(base, kbias, offset_b(i))
#define RKC(i) rk_operand(base, kbias, offset_c(i))
#define REGB(i) register_at(base, offset_b(i))
#define REGC(i) register_at(base, offset_c(i))
#define KB(i) rk_constant(kbias, offset_b(i))
#define KC(i) rk_constant(kbias, offset_c(i))
  // Constant Bx (found from kbias as well: the constants' start is not kept
  // apart, which leaves a register free).
#define KBX(i) rk_constant(kbias, offset_bx(i) + kRKConstOffset)
  // The first run of an instruction that has a quickened form rewrites it
  // (and is itself carried out by the general handler).
#define QUICKEN()                                                                               \
  do {                                                                                          \
    const int q = quick_form(i, cl->p);                                                         \
    if (q != 0) *const_cast<Instruction*>(pc - 1) = (i & ~0x3Fu) | static_cast<Instruction>(q); \
  } while (0)
#define SAVEPC() (ci->savedpc = pc)
  // Runs an operation that may raise, call or collect; afterwards the stack
  // and the call-record array may have moved.
#define PROTECT(x)  \
  do {              \
    SAVEPC();       \
    x;              \
    base = L->base; \
    ci = L->ci;     \
  } while (0)
  // Register A of the instruction just fetched. The A field is the
  // instruction's top byte: on a little-endian machine it is read straight
  // from the code (one load instead of a copy and a shift of the
  // instruction word).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define FETCH_RA() (base + reinterpret_cast<const unsigned char*>(pc)[-1])
#else
#define FETCH_RA() (base + arg_a(i))
#endif
  // Handlers that use register A work it out themselves (the tests and
  // the jump have no register A), right at their start while pc is just
  // past the instruction.
#define DISPATCH()              \
  do {                          \
    i = *pc++;                  \
    goto* dispatch[op_bits(i)]; \
  } while (0)
#define TAKE_JUMP(instr) (pc = jump_target(pc + 1, instr))
  // The end of a test: the jump that follows is taken when the outcome
  // `cond` equals A, else skipped. A is tested first and then the outcome,
  // each as a branch of its own: A is fixed for each instruction, so
  // that branch follows the code's path, and the outcome is not first
  // turned into a value to compare.
#define TEST_JUMP(cond)  \
  do {                   \
    if (arg_a(i) != 0) { \
      if (cond)          \
        TAKE_JUMP(*pc);  \
      else               \
        pc++;            \
    } else {             \
      if (cond)          \
        pc++;            \
      else               \
        TAKE_JUMP(*pc);  \
    }                    \
  } while (0)

  // The common store of the SETTABLE forms with a key in a register, done in
  // place: a number key inside the array part whose slot holds a value, or
  // may take one because no "__newindex" can intervene (a number key is
  // never an event name, so the metamethod cache stays valid), or a number
  // key of the hash part that holds a value. The metatable is asked first:
  // then a store into a large array does not wait for the slot's old value
  // to arrive from memory. Anything else continues after the macro.
#define STORE_ARRAY_FAST(keyexpr, valexpr)                                        \
  do {                                                                            \
    const TObject* key_ = (keyexpr);                                              \
    if (LIKELY(ttistable(ra) && ttisnumber(key_))) {                              \
      Table* h_ = hvalue(ra);                                                     \
      unsigned at_;                                                               \
      if (LIKELY(array_index(h_, nvalue(key_), &at_))) {                          \
        TObject* slot_ = &h_->array[at_];                                         \
        if (LIKELY(known_absent(h_, TM_NEWINDEX) || !ttisnil(slot_))) {           \
          luaC_barriert(L, h_);                                                   \
          setobj(slot_, (valexpr));                                               \
          DISPATCH();                                                             \
        }                                                                         \
      } else {                                                                    \
        TObject* slot_ = const_cast<TObject*>(luaH_getnumhash(h_, nvalue(key_))); \
        if (!ttisnil(slot_)) {                                                    \
          luaC_barriert(L, h_);                                                   \
          setobj(slot_, (valexpr));                                               \
          DISPATCH();                                                             \
        }                                                                         \
      }                                                                           \
    }                                                                             \
  } while (0)

newframe:
  cl = toL(clvalue(ci->base - 1));
  kbias = rk_bias(cl->p->k);
  pc = ci->savedpc;
  base = L->base;
  DISPATCH();

op_MOVE:
  ra = FETCH_RA();
  setobj(ra, REGB(i));
  DISPATCH();

op_LOADK:
  ra = FETCH_RA();
  setobj(ra, KBX(i));
  DISPATCH();

op_LOADBOOL:
  ra = FETCH_RA();
  setbvalue(ra, arg_b(i));
  if (arg_c(i) != 0) {
    pc++;
  } else {
    // Usually the boolean is stored by the next instruction (t[k] = false):
    // a store with register operands is run from here, without going
    // through the dispatch.
    const Instruction next = *pc;
    if (op_bits(next) == OPQ_SETTABLE_RR) {
      pc++;
      i = next;
      ra = base + arg_a(i);
      STORE_ARRAY_FAST(REGB(i), REGC(i));
      set_key = REGB(i);
      set_val = REGC(i);
      goto settable;
    }
  }
  DISPATCH();

op_LOADNIL : {
  ra = FETCH_RA();
  StkId rb = REGB(i);
  do {
    setnilvalue(rb--);
  } while (rb >= ra);
  DISPATCH();
}

op_GETUPVAL:
  ra = FETCH_RA();
  setobj(ra, cl->upvals[arg_b(i)]->v);
  DISPATCH();

op_GETGLOBAL : {
  ra = FETCH_RA();
  const TObject* key = KBX(i);
  if (ttistable(&cl->g) && ttisstring(key)) {
    const TObject* v = luaH_getstr(hvalue(&cl->g), tsvalue(key));
    if (LIKELY(!ttisnil(v))) {
      setobj(ra, v);
      DISPATCH();
    }
  }
  PROTECT(luaV_gettable(L, &cl->g, key, ra));
  DISPATCH();
}

#define GETTABLE_BODY(rcexpr, get)          \
  {                                         \
    StkId rb = REGB(i);                     \
    const TObject* rc = (rcexpr);           \
    if (LIKELY(ttistable(rb))) {            \
      Table* h = hvalue(rb);                \
      const TObject* v = get(h, rc);        \
      if (LIKELY(!ttisnil(v))) {            \
        setobj(ra, v);                      \
        DISPATCH();                         \
      }                                     \
      if (known_absent(h, TM_INDEX)) {      \
        setnilvalue(ra);                    \
        DISPATCH();                         \
      }                                     \
      if (ttisstring(rc)) {                 \
        v = index_chain(L, h, tsvalue(rc)); \
        if (v != nullptr) {                 \
          setobj(ra, v);                    \
          DISPATCH();                       \
        }                                   \
      }                                     \
    }                                       \
    PROTECT(luaV_gettable(L, rb, rc, ra));  \
    DISPATCH();                             \
  }

op_GETTABLE:
  ra = FETCH_RA();
  QUICKEN();
  GETTABLE_BODY(RKC(i), raw_get)

op_GETTABLE_R : {
  ra = FETCH_RA();
  // A number key present in the table is read straight through (the array
  // part first, then the hash part); anything else takes the general path.
  StkId tab = REGB(i);
  StkId key = REGC(i);
  if (LIKELY(ttistable(tab) && ttisnumber(key))) {
    Table* h = hvalue(tab);
    unsigned at;
    const TObject* v;
    if (LIKELY(array_index(h, nvalue(key), &at)))
      v = &h->array[at];
    else
      v = luaH_getnumhash(h, nvalue(key));
    if (LIKELY(!ttisnil(v))) {
      setobj(ra, v);
      DISPATCH();
    }
  }
  GETTABLE_BODY(key, raw_get_numfirst)
}

op_GETTABLE_KA:
  ra = FETCH_RA();
  GETTABLE_BODY(KC(i), raw_get)
#undef GETTABLE_BODY

op_SETGLOBAL:
  ra = FETCH_RA();
  PROTECT(luaV_settable(L, &cl->g, KBX(i), ra));
  DISPATCH();

op_SETUPVAL : {
  ra = FETCH_RA();
  UpVal* uv = cl->upvals[arg_b(i)];
  luaC_barrier(L, uv, ra);
  setobj(uv->v, ra);
  DISPATCH();
}

op_SETTABLE:
  ra = FETCH_RA();
  QUICKEN();
  set_key = RKB(i);
  set_val = RKC(i);
  goto settable;

op_SETTABLE_RR:
  ra = FETCH_RA();
  STORE_ARRAY_FAST(REGB(i), REGC(i));
  set_key = REGB(i);
  set_val = REGC(i);
  goto settable;

op_SETTABLE_RKA:
  ra = FETCH_RA();
  STORE_ARRAY_FAST(REGB(i), KC(i));
  set_key = REGB(i);
  set_val = KC(i);
  goto settable;

op_SETTABLE_KA:
  ra = FETCH_RA();
  set_key = KB(i);
  set_val = RKC(i);
  // A field named by a string constant that the table holds already is
  // overwritten in place (no metamethod takes part in that).
  if (LIKELY(ttistable(ra) && ttisstring(set_key))) {
    TObject* slot = const_cast<TObject*>(luaH_getstr(hvalue(ra), tsvalue(set_key)));
    if (LIKELY(!ttisnil(slot))) {
      luaC_barriert(L, hvalue(ra));
      setobj(slot, set_val);
      DISPATCH();
    }
  }
  goto settable;

settable : {
  const TObject* rb = set_key;
  const TObject* rc = set_val;
  if (LIKELY(ttistable(ra))) {
    Table* h = hvalue(ra);
    const TObject* slot;
    if (ttisnumber(rb)) {
      // An array slot: a present value is overwritten; an empty one may be
      // filled at once when no "__newindex" can intervene (a number key is
      // never an event name, so the metamethod cache stays valid). The
      // metatable is asked first: then a store into a large array does not
      // wait for the slot's old value to arrive from memory.
      unsigned at;
      if (array_index(h, nvalue(rb), &at)) {
        TObject* aslot = &h->array[at];
        if (known_absent(h, TM_NEWINDEX) || !ttisnil(aslot)) {
          luaC_barriert(L, h);
          setobj(aslot, rc);
          DISPATCH();
        }
        slot = aslot;
      } else {
        slot = luaH_getnumhash(h, nvalue(rb));
      }
    } else {
      slot = ttisstring(rb) ? luaH_getstr(h, tsvalue(rb)) : luaH_get(h, rb);
    }
    // Overwriting a present value never involves "__newindex".
    if (!ttisnil(slot)) {
      luaC_barriert(L, h);
      setobj(const_cast<TObject*>(slot), rc);
      DISPATCH();
    }
    // A new key where no "__newindex" can intervene: created and stored as
    // luaV_settable would (luaH_newkey raises for a nil or NaN key).
    if (known_absent(h, TM_NEWINDEX)) {
      SAVEPC();
      luaC_barriert(L, h);
      TObject* nslot = luaH_newkey(L, h, rb);
      setobj(nslot, rc);
      h->flags = 0;
      DISPATCH();
    }
  }
  PROTECT(luaV_settable(L, ra, rb, rc));
  DISPATCH();
}

op_NEWTABLE : {
  ra = FETCH_RA();
  int narray = newtable_arraysize(arg_b(i));
  PROTECT({
    sethvalue(ra, luaH_new(L, narray, arg_c(i)));
    luaC_checkGC(L);
  });
  DISPATCH();
}

op_SELF : {
  ra = FETCH_RA();
  StkId rb = REGB(i);
  const TObject* rc = RKC(i);
  setobj(ra + 1, rb);
  if (ttistable(rb) && ttisstring(rc)) {
    // Methods are usually found in the object's class, through "__index".
    const TObject* v = index_chain(L, hvalue(rb), tsvalue(rc));
    if (LIKELY(v != nullptr)) {
      setobj(ra, v);
      DISPATCH();
    }
  }
  PROTECT(luaV_gettable(L, rb, rc, ra));  // rb is read before ra is written
  DISPATCH();
}

#define ARITH_BODY(rbexpr, rcexpr, numb, numc, expr, event) \
  {                                                         \
    ra = FETCH_RA();                                        \
    const TObject* rb = (rbexpr);                           \
    const TObject* rc = (rcexpr);                           \
    if (LIKELY((numb) && (numc))) {                         \
      lua_Number x = nvalue(rb), y = nvalue(rc);            \
      setnvalue(ra, (expr));                                \
    } else {                                                \
      PROTECT(arith(L, ra, rb, rc, event));                 \
    }                                                       \
    DISPATCH();                                             \
  }
// The general form (without and with the rewriting), then
// register/register, register/number and number/register (a number
// constant needs no type test).
// clang-format off
#define ARITH_OP(name, expr, event)                                             \
  op_##name:                                                                    \
  QUICKEN();                                                                    \
  ARITH_BODY(RKB(i), RKC(i), ttisnumber(rb), ttisnumber(rc), expr, event)       \
  op_##name##_RR:                                                               \
  ARITH_BODY(REGB(i), REGC(i), ttisnumber(rb), ttisnumber(rc), expr, event)     \
  op_##name##_RK:                                                               \
  ARITH_BODY(REGB(i), KC(i), ttisnumber(rb), true, expr, event)                 \
  op_##name##_KR:                                                               \
  ARITH_BODY(KB(i), REGC(i), true, ttisnumber(rc), expr, event)
  // clang-format on

  ARITH_OP(ADD, x + y, TM_ADD)
  ARITH_OP(SUB, x - y, TM_SUB)
  ARITH_OP(MUL, x * y, TM_MUL)
  ARITH_OP(DIV, x / y, TM_DIV)
#undef ARITH_OP
#undef ARITH_BODY

  // Bit operators work on the low 32 bits of the truncated operands and
  // give an unsigned result; they never convert strings or call metamethods.
#define BIT_OP(name, expr)                                                      \
  op_##name : {                                                                 \
    ra = FETCH_RA();                                                            \
    const TObject* rb = RKB(i);                                                 \
    const TObject* rc = RKC(i);                                                 \
    if (ttisnumber(rb) && ttisnumber(rc)) {                                     \
      std::uint32_t x = luaV_tobits(nvalue(rb)), y = luaV_tobits(nvalue(rc));   \
      setnvalue(ra, static_cast<lua_Number>(static_cast<std::uint32_t>(expr))); \
    } else {                                                                    \
      SAVEPC();                                                                 \
      luaG_aritherror(L, rb, rc);                                               \
    }                                                                           \
    DISPATCH();                                                                 \
  }

  BIT_OP(BAND, x & y)
  BIT_OP(BOR, x | y)
  BIT_OP(SHL, x << (y & 31u))
  BIT_OP(SHR, x >> (y & 31u))
#undef BIT_OP

op_POW : {
  ra = FETCH_RA();
  // Exclusive or for two numbers; the power function for anything else.
  const TObject* rb = RKB(i);
  const TObject* rc = RKC(i);
  if (ttisnumber(rb) && ttisnumber(rc)) {
    std::uint32_t x = luaV_tobits(nvalue(rb)), y = luaV_tobits(nvalue(rc));
    setnvalue(ra, static_cast<lua_Number>(x ^ y));
  } else {
    PROTECT(arith(L, ra, rb, rc, TM_POW));
  }
  DISPATCH();
}

op_UNM : {
  ra = FETCH_RA();
  StkId rb = REGB(i);
  if (ttisnumber(rb)) {
    setnvalue(ra, -nvalue(rb));
  } else {
    PROTECT(arith_unm(L, ra, rb));
  }
  DISPATCH();
}

op_NOT:
  ra = FETCH_RA();
  setbvalue(ra, l_isfalse(REGB(i)));
  DISPATCH();

op_CONCAT : {
  ra = FETCH_RA();
  int b = arg_b(i);
  int c = arg_c(i);
  PROTECT(luaV_concat(L, c - b + 1, c));
  setobj(base + arg_a(i), base + b);
  PROTECT(luaC_checkGC(L));
  DISPATCH();
}

op_JMP:
  pc = jump_target(pc, i);
  DISPATCH();

#define EQ_BODY(rbexpr, rcexpr)                       \
  {                                                   \
    const TObject* rb = (rbexpr);                     \
    const TObject* rc = (rcexpr);                     \
    bool eq;                                          \
    if (ttype(rb) != ttype(rc)) {                     \
      eq = false;                                     \
    } else if (ttisnumber(rb)) {                      \
      eq = nvalue(rb) == nvalue(rc);                  \
    } else if (!ttistable(rb) && !ttisuserdata(rb)) { \
      eq = luaO_rawequalObj(rb, rc);                  \
    } else {                                          \
      PROTECT(eq = luaV_equalval(L, rb, rc));         \
    }                                                 \
    if (eq != (arg_a(i) != 0))                        \
      pc++;                                           \
    else                                              \
      TAKE_JUMP(*pc);                                 \
    DISPATCH();                                       \
  }

op_EQ:
  QUICKEN();
  EQ_BODY(RKB(i), RKC(i))
op_EQ_RR:
  EQ_BODY(REGB(i), REGC(i))

op_EQ_RKA : {
  // A register against a constant: a number, a string, a wide string or
  // (in a loaded chunk) nil. No metamethod can take part (a constant is
  // never a table or a userdata), strings are interned (equal strings are
  // the same object), and a nil's payload means nothing.
  const TObject* rb = REGB(i);
  const TObject* kc = KC(i);
  if (ttisnumber(kc)) {
    TEST_JUMP(ttisnumber(rb) && nvalue(rb) == nvalue(kc));
  } else {
    TEST_JUMP(ttype(rb) == ttype(kc) && (gcvalue(rb) == gcvalue(kc) || ttisnil(kc)));
  }
  DISPATCH();
}
#undef EQ_BODY

#define ORDER_BODY(rbexpr, rcexpr, numb, numc, cmp, slow) \
  {                                                       \
    const TObject* rb = (rbexpr);                         \
    const TObject* rc = (rcexpr);                         \
    if (LIKELY((numb) && (numc))) {                       \
      TEST_JUMP(nvalue(rb) cmp nvalue(rc));               \
      DISPATCH();                                         \
    }                                                     \
    bool res;                                             \
    PROTECT(res = slow(L, rb, rc));                       \
    TEST_JUMP(res);                                       \
    DISPATCH();                                           \
  }
// clang-format off
#define ORDER_OP(name, cmp, slow)                                               \
  op_##name:                                                                    \
  QUICKEN();                                                                    \
  ORDER_BODY(RKB(i), RKC(i), ttisnumber(rb), ttisnumber(rc), cmp, slow)         \
  op_##name##_RR:                                                               \
  ORDER_BODY(REGB(i), REGC(i), ttisnumber(rb), ttisnumber(rc), cmp, slow)       \
  op_##name##_RK:                                                               \
  ORDER_BODY(REGB(i), KC(i), ttisnumber(rb), true, cmp, slow)                   \
  op_##name##_KR:                                                               \
  ORDER_BODY(KB(i), REGC(i), true, ttisnumber(rc), cmp, slow)
  // clang-format on

  ORDER_OP(LT, <, luaV_lessthan)
  ORDER_OP(LE, <=, luaV_lessequal)
#undef ORDER_OP
#undef ORDER_BODY

op_TEST : {
  ra = FETCH_RA();
  StkId rb = REGB(i);
  if (static_cast<int>(l_isfalse(rb)) == arg_c(i)) {
    pc++;
  } else {
    setobj(ra, rb);
    TAKE_JUMP(*pc);
  }
  DISPATCH();
}

op_CALL : {
  ra = FETCH_RA();
  int b = arg_b(i);
  int nresults = arg_c(i) - 1;
  StkId top = b != 0 ? ra + b : L->top;  // else the previous call left the top
  SAVEPC();
  if (LIKELY(ttisfunction(ra))) {
    Closure* callee = clvalue(ra);
    if (LIKELY(!callee->isC)) {
      // A script function with fixed parameters, enough stack and a free
      // call record: its frame is set up here and run by this same loop
      // (L->top is set once, to the new frame's top). Anything else goes
      // through the general call path below.
      Proto* p = toL(callee)->p;
      if (!p->is_vararg && L->ci != L->end_ci && top + (p->maxstacksize + 1) < L->stack_last) {
        StkId nbase = ra + 1;
        StkId lastparam = nbase + p->numparams;
        if (top > lastparam) top = lastparam;  // surplus arguments are dropped
        ci = ++L->ci;
        L->base = ci->base = nbase;
        StkId ftop = nbase + p->maxstacksize;
        ci->top = ftop;
        ci->nresults = nresults;
        ci->savedpc = p->code;
        ci->state = 0;
        int cleartop = p->cleartop;
        if (UNLIKELY(cleartop == kClearUnknown)) cleartop = luaV_prepare(p);
        StkId clear = nbase + cleartop;
        for (; top < clear; top++) setnilvalue(top);  // missing arguments, locals read early
        L->top = ftop;
        cl = toL(callee);
        kbias = rk_bias(p->k);
        pc = p->code;
        base = nbase;
        DISPATCH();
      }
    } else if (L->ci != L->end_ci && top + LUA_MINSTACK < L->stack_last) {
      // A native function, with the same effect as luaD_precall and
      // luaD_poscall: a record with LUA_MINSTACK free slots, the call, the
      // results moved to the function's slot.
      lua_CFunction f = toC(callee)->f;
      L->top = top;
      CallInfo* nci = ++L->ci;
      L->base = nci->base = ra + 1;
      nci->top = top + LUA_MINSTACK;
      nci->state = CI_C;
      nci->nresults = nresults;
      nci->savedpc = nullptr;
      int n = (*f)(L);
      if (n < 0) return;  // it yielded
      StkId from = L->top - n;
      if (from < L->base) from = L->base;  // it cannot return more than it has
      nci = L->ci;
      StkId res = nci->base - 1;
      ci = --L->ci;
      base = L->base = ci->base;
      if (nresults == 1) {
        if (from < L->top)
          setobj(res, from);
        else
          setnilvalue(res);
        L->top = ci->top;
      } else {
        int wanted = nresults;
        if (wanted == LUA_MULTRET) {
          while (from < L->top) setobj(res++, from++);
          L->top = res;
        } else {
          for (; wanted > 0 && from < L->top; wanted--) setobj(res++, from++);
          for (; wanted > 0; wanted--) setnilvalue(res++);
          L->top = ci->top;
        }
      }
      DISPATCH();
    }
  }
  L->top = top;
  switch (luaD_precall(L, ra, nresults)) {
    case PCR_LUA:
      ci = L->ci;
      ci->state = 0;  // run by this loop: its return continues this frame
      goto newframe;
    case PCR_C:
      ci = L->ci;
      base = L->base;
      if (nresults >= 0) L->top = ci->top;
      DISPATCH();
    default:  // a native function yielded
      return;
  }
}

op_TAILCALL : {
  ra = FETCH_RA();
  int b = arg_b(i);
  if (b != 0) L->top = ra + b;
  SAVEPC();
  if (LIKELY(ttisfunction(ra) && !clvalue(ra)->isC)) {
    // A script function with fixed parameters, enough stack and a free call
    // record (so that luaD_precall would neither grow nor fail): its frame
    // is prepared where the arguments are, as luaD_precall does, then moved
    // down over the caller's frame.
    Proto* p = toL(clvalue(ra))->p;
    if (!p->is_vararg && L->ci != L->end_ci && L->top + (p->maxstacksize + 1) < L->stack_last) {
      StkId lastparam = ra + 1 + p->numparams;
      StkId argtop = L->top < lastparam ? L->top : lastparam;  // surplus arguments are dropped
      if (L->openupval != nullptr && static_cast<UpVal*>(L->openupval)->v >= base) luaF_close(L, base);
      // The function and its arguments move down over the caller's frame;
      // the rest of the new frame (missing arguments, locals) is cleared
      // there.
      StkId ofunc = base - 1;
      const std::ptrdiff_t nslots = argtop - ra;
      for (std::ptrdiff_t j = 0; j < nslots; j++) setobj(ofunc + j, ra + j);
      StkId nbase = ofunc + 1;
      StkId ftop = nbase + p->maxstacksize;
      int cleartop = p->cleartop;
      if (UNLIKELY(cleartop == kClearUnknown)) cleartop = luaV_prepare(p);
      StkId clear = nbase + cleartop;
      for (StkId s = ofunc + nslots; s < clear; s++) setnilvalue(s);
      ci->base = nbase;
      ci->top = ftop;
      L->top = ftop;
      L->base = nbase;
      ci->savedpc = p->code;
      ci_addtailcall(ci);  // the record keeps CI_LOOPENTRY: its caller is the same
      goto newframe;
    }
  }
  switch (luaD_precall(L, ra, LUA_MULTRET)) {
    case PCR_LUA: {
      // Replace the caller's frame by the new one.
      CallInfo* nci = L->ci;
      CallInfo* oci = nci - 1;
      StkId func = nci->base - 1;
      StkId ofunc = oci->base - 1;
      if (L->openupval != nullptr) luaF_close(L, oci->base);
      std::ptrdiff_t nslots = nci->top - func;
      for (std::ptrdiff_t j = 0; j < nslots; j++) setobj(ofunc + j, func + j);
      oci->base = ofunc + (nci->base - func);
      oci->top = ofunc + nslots;
      L->top = oci->top;
      oci->savedpc = nci->savedpc;
      ci_addtailcall(oci);
      L->ci = oci;
      L->base = oci->base;
      ci = oci;
      goto newframe;
    }
    case PCR_C:
      ci = L->ci;
      base = L->base;
      DISPATCH();
    default:  // a native function yielded
      return;
  }
}

op_RETURN : {
  ra = FETCH_RA();
  int b = arg_b(i);
  StkId top = b != 0 ? ra + b - 1 : L->top;  // results are ra .. top - 1
  if (L->openupval != nullptr && static_cast<UpVal*>(L->openupval)->v >= base) luaF_close(L, base);
  // Pop the record and move the results to the function's slot, adjusted
  // to the count the caller wants.
  const int wanted = ci->nresults;
  const int leave = ci->state & CI_LOOPENTRY;
  StkId res = base - 1;
  ci = --L->ci;
  base = L->base = ci->base;
  if (wanted == 1) {
    if (ra < top)
      setobj(res, ra);
    else
      setnilvalue(res);
    res++;
  } else if (wanted == LUA_MULTRET) {
    for (StkId from = ra; from < top; from++) setobj(res++, from);
  } else {
    int n = wanted;
    for (StkId from = ra; n > 0 && from < top; n--) setobj(res++, from++);
    for (; n > 0; n--) setnilvalue(res++);
  }
  if (leave != 0) {
    L->top = res;
    return;
  }
  // The caller was running in this loop: continue it.
  L->top = wanted >= 0 ? ci->top : res;
  cl = toL(clvalue(base - 1));
  kbias = rk_bias(cl->p->k);
  pc = ci->savedpc;
  DISPATCH();
}

op_FORLOOP : {
  ra = FETCH_RA();
  StkId plimit = ra + 1;
  StkId pstep = ra + 2;
  if (UNLIKELY(!ttisnumber(ra) || !ttisnumber(plimit) || !ttisnumber(pstep))) {
    SAVEPC();
    for_coerce(L, ra);
  }
  lua_Number step = nvalue(pstep);
  lua_Number idx = nvalue(ra) + step;
  lua_Number limit = nvalue(plimit);
  // Two plain tests on each side (the ascending loop laid out straight)
  // instead of a selected comparison. The step's sign is read from its bit
  // pattern as a signed integer, which is above zero exactly when step > 0
  // except for a NaN with a clear sign bit; that one takes the ascending
  // side, where idx (NaN as well) fails the test just as it would on the
  // other.
  if (LIKELY(static_cast<std::int64_t>(pstep->value.bits) > 0)) {
    if (idx <= limit) goto for_continue;
  } else if (idx >= limit) {
    goto for_continue;
  }
  DISPATCH();
for_continue:
  if (UNLIKELY((i & (static_cast<Instruction>(kMaxArgBx) << kPosBx)) ==
               static_cast<Instruction>(kMaxArgSBx - 1) << kPosBx))
    goto for_empty;
  pc = jump_target(pc, i);
  ra->value.n = idx;
  DISPATCH();
for_empty:
  // The loop jumps to itself: its body is empty, so nothing reads the index
  // between turns. The remaining turns run here with the index kept out of
  // memory; they add the step and test the limit exactly as above, so the
  // index left behind is the same.
  if (static_cast<std::int64_t>(pstep->value.bits) > 0) {
    for (lua_Number next = idx + step; next <= limit; next += step) idx = next;
  } else {
    for (lua_Number next = idx + step; next >= limit; next += step) idx = next;
  }
  ra->value.n = idx;
  DISPATCH();
}

op_TFORLOOP : {
  ra = FETCH_RA();
  int nvar = arg_c(i) + 1;
  StkId cb = ra + nvar + 2;  // call base, above the loop variables
  setobj(cb, ra);
  setobj(cb + 1, ra + 1);
  setobj(cb + 2, ra + 2);
  L->top = cb + 3;
  PROTECT(luaD_call(L, cb, nvar));
  L->top = ci->top;
  ra = base + arg_a(i) + 2;  // first loop variable
  cb = ra + nvar;
  for (int j = nvar - 1; j >= 0; j--) setobj(ra + j, cb + j);
  if (ttisnil(ra))
    pc++;  // leave the loop
  else
    TAKE_JUMP(*pc);
  DISPATCH();
}

op_TFORPREP:
  ra = FETCH_RA();
  if (ttistable(ra)) {
    SAVEPC();
    setobj(ra + 1, ra);
    const TObject* next = &luaO_nilobject;
    if (ttistable(gt(L))) next = luaH_getstr(hvalue(gt(L)), luaS_newliteral(L, "next"));
    setobj(ra, next);
  }
  pc += arg_sbx(i);
  DISPATCH();

op_SETLIST:
op_SETLISTO : {
  ra = FETCH_RA();
  SAVEPC();
  if (!ttistable(ra)) luaG_runerror(L, "invalid list constructor (target is not a table)");
  Table* h = hvalue(ra);
  int bc = arg_bx(i);
  int n;
  if (op_of(i) == OP_SETLIST) {
    n = (bc & (kFieldsPerFlush - 1)) + 1;
  } else {
    n = static_cast<int>(L->top - ra - 1);
    L->top = ci->top;
  }
  bc &= ~(kFieldsPerFlush - 1);
  luaC_barriert(L, h);
  for (; n > 0; n--) {
    TObject* slot = luaH_setnum(L, h, bc + n);
    setobj(slot, ra + n);
  }
  h->flags = 0;
  DISPATCH();
}

op_CLOSE:
  ra = FETCH_RA();
  luaF_close(L, ra);
  DISPATCH();

op_CLOSURE : {
  ra = FETCH_RA();
  SAVEPC();
  Proto* p = cl->p->p[arg_bx(i)];
  int nup = p->nups;
  LClosure* ncl = toL(luaF_newLclosure(L, nup, &cl->g));
  ncl->p = p;
  for (int j = 0; j < nup; j++, pc++) {
    if (op_of(*pc) == OP_GETUPVAL)
      ncl->upvals[j] = cl->upvals[arg_b(*pc)];
    else
      ncl->upvals[j] = luaF_findupval(L, base + arg_b(*pc));
  }
  setclvalue(ra, ncl);
  PROTECT(luaC_checkGC(L));
  DISPATCH();
}

#undef LIKELY
#undef UNLIKELY
#undef RKB
#undef RKC
#undef REGB
#undef REGC
#undef KB
#undef KC
#undef KBX
#undef QUICKEN
#undef SAVEPC
#undef PROTECT
#undef DISPATCH
#undef FETCH_RA
#undef TAKE_JUMP
#undef TEST_JUMP
#undef STORE_ARRAY_FAST
}
