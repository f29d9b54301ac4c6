// Tagged values and the layouts of every collectable object of the script
// runtime.
//
// A TObject is a 32-bit tag followed by an 8-byte payload (16 bytes in all).
// Collectable objects (tags 4 and up) start with a GCObject header and are
// reached through the payload pointer. Tags come from lua.h; the internal
// kinds (prototype 10, upvalue 11) and the dead-key marker (12, only ever
// found in table nodes) are numbered after the value tags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/lua/lua.h"
#include "engine/lua/opcodes.h"

using lu_byte = std::uint8_t;
using lu_int32 = std::uint32_t;
// Byte counts of the collector (bytes in use, threshold).
using lu_mem = std::size_t;

struct lua_State;
struct global_State;
struct Table;
struct Proto;
struct UpVal;
struct TLuaString;
struct Udata;
struct Closure;

using StkId = struct TObject*;

// Tag kept in the key of a table node whose value was removed and whose key
// object may since have been collected. Such a key is compared by address
// only (lua_next over a removed key) and never dereferenced.
inline constexpr int LUA_TDEADKEY = 12;

// Largest object the runtime will ask the allocation hook for (2^32 - 3).
inline constexpr std::size_t MAX_SIZET = 4294967293u;

// ---- collectable object header ----------------------------------------------

// Collector flag bits (GCObject::marked).
inline constexpr lu_byte MARKBIT = 1 << 0;         // reached in this collection
inline constexpr lu_byte UNFINALIZEDBIT = 1 << 1;  // userdata: __gc not yet run
inline constexpr lu_byte KEYWEAKBIT = 1 << 2;      // table: weak keys (this cycle)
inline constexpr lu_byte VALUEWEAKBIT = 1 << 3;    // table: weak values (this cycle)
inline constexpr lu_byte FIXEDBIT = 1 << 4;        // never collected
inline constexpr lu_byte BLACKBIT = 1 << 5;        // table: traversed by a mark in progress

struct GCObject {
  GCObject* next;  // next object in the collector's list (or string chain)
  lu_byte tt;      // tag
  lu_byte marked;  // collector flags, above

 protected:
  // Objects are never constructed: they are carved out of blocks from the
  // allocation hook and filled in field by field. Declaring the constructor
  // lets derived layouts use the header's tail padding.
  GCObject() = default;
};

// ---- values -----------------------------------------------------------------

union Value {
  GCObject* gc;
  void* p;
  lua_Number n;
  int b;
  std::uint64_t bits;  // the whole payload, for writes that must cover all 8 bytes
};

struct TObject {
  int tt;
  Value value;
};

// The shared nil of absent table entries and unused slots. Read-only:
// nothing may ever store through a pointer to it.
extern const TObject luaO_nilobject;

inline int ttype(const TObject* o) { return o->tt; }
inline bool ttisnil(const TObject* o) { return o->tt == LUA_TNIL; }
inline bool ttisnumber(const TObject* o) { return o->tt == LUA_TNUMBER; }
inline bool ttisstring(const TObject* o) { return o->tt == LUA_TSTRING; }
inline bool ttiswstring(const TObject* o) { return o->tt == LUA_TWSTRING; }
inline bool ttisanystring(const TObject* o) { return o->tt == LUA_TSTRING || o->tt == LUA_TWSTRING; }
inline bool ttistable(const TObject* o) { return o->tt == LUA_TTABLE; }
inline bool ttisfunction(const TObject* o) { return o->tt == LUA_TFUNCTION; }
inline bool ttisboolean(const TObject* o) { return o->tt == LUA_TBOOLEAN; }
inline bool ttisuserdata(const TObject* o) { return o->tt == LUA_TUSERDATA; }
inline bool ttisthread(const TObject* o) { return o->tt == LUA_TTHREAD; }
inline bool ttislightuserdata(const TObject* o) { return o->tt == LUA_TLIGHTUSERDATA; }
inline bool iscollectable(const TObject* o) { return o->tt >= LUA_TSTRING; }

inline GCObject* gcvalue(const TObject* o) { return o->value.gc; }
inline void* pvalue(const TObject* o) { return o->value.p; }
inline lua_Number nvalue(const TObject* o) { return o->value.n; }
inline int bvalue(const TObject* o) { return o->value.b; }
// false and nil are false; everything else is true.
inline bool l_isfalse(const TObject* o) {
  return o->tt == LUA_TNIL || (o->tt == LUA_TBOOLEAN && o->value.b == 0);
}

inline void setnilvalue(TObject* o) { o->tt = LUA_TNIL; }
inline void setnvalue(TObject* o, lua_Number x) {
  o->tt = LUA_TNUMBER;
  o->value.n = x;
}
// Booleans are stored as exactly 0 or 1, written as a whole 8-byte payload
// (see setobj); `b` reads its low half.
inline void setbvalue(TObject* o, int x) {
  o->tt = LUA_TBOOLEAN;
  o->value.bits = static_cast<std::uint64_t>(x != 0);
}
inline void setpvalue(TObject* o, void* x) {
  o->tt = LUA_TLIGHTUSERDATA;
  o->value.p = x;
}
inline void setgcovalue(TObject* o, GCObject* x, int tag) {
  o->tt = tag;
  o->value.gc = x;
}
// Copies tag and payload with loads of the sizes they are written with (a
// 4-byte tag, an 8-byte payload). A single 16-byte copy of a value that was
// written moments before by those two smaller stores cannot take the data
// from the store buffer and stalls until they reach the cache.
inline void setobj(TObject* dst, const TObject* src) {
  dst->tt = src->tt;
  dst->value = src->value;
}

// Raw equality: same tag, numbers by value, booleans and light userdata by
// value, collectable objects (strings included: they are interned) by identity.
inline bool luaO_rawequalObj(const TObject* a, const TObject* b) {
  if (a->tt != b->tt) return false;
  switch (a->tt) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return a->value.n == b->value.n;
    case LUA_TBOOLEAN: return a->value.b == b->value.b;
    case LUA_TLIGHTUSERDATA: return a->value.p == b->value.p;
    default: return a->value.gc == b->value.gc;
  }
}

// ---- strings and wide strings (tags 4 and 9) --------------------------------

// The text follows the header directly: len bytes and a zero byte (tag 4),
// or len 16-bit units and a zero unit (tag 9).
struct TLuaString : GCObject {
  lu_byte reserved;  // 1..22 for the lexer's reserved words, else 0
  lu_int32 hash;
  lu_int32 len;  // bytes (tag 4) or units (tag 9)
};

inline char* getstr(TLuaString* ts) { return reinterpret_cast<char*>(ts + 1); }
inline const char* getstr(const TLuaString* ts) { return reinterpret_cast<const char*>(ts + 1); }
inline char16_t* getwstr(TLuaString* ts) { return reinterpret_cast<char16_t*>(ts + 1); }
inline const char16_t* getwstr(const TLuaString* ts) { return reinterpret_cast<const char16_t*>(ts + 1); }
inline const char* svalue(const TObject* o) { return getstr(static_cast<const TLuaString*>(o->value.gc)); }
inline const char16_t* wsvalue(const TObject* o) {
  return getwstr(static_cast<const TLuaString*>(o->value.gc));
}
// Block sizes, header included.
inline std::size_t sizestring(std::size_t len) { return sizeof(TLuaString) + len + 1; }
inline std::size_t sizewstring(std::size_t len) { return sizeof(TLuaString) + (len + 1) * sizeof(char16_t); }

// ---- full userdata (tag 7) -----------------------------------------------

// The data area follows the header. A boxed pointer has len == 1 and holds
// one pointer in its data area; every ordinary userdata has an even len.
struct Udata : GCObject {
  lu_int32 len;
  Table* metatable;  // never null
};

inline void* udata_area(Udata* u) { return u + 1; }
inline bool udata_isboxed(const Udata* u) { return u->len == 1; }
// What lua_touserdata gives: the stored pointer of a boxed pointer, else the
// data area.
inline void* udata_pointer(Udata* u) {
  return udata_isboxed(u) ? *static_cast<void**>(udata_area(u)) : udata_area(u);
}
// Size of the whole block (header included) for a given stored len.
inline std::size_t sizeudata(std::size_t len) { return sizeof(Udata) + (len == 1 ? sizeof(void*) : len); }

// ---- function prototypes (tag 10) -----------------------------------------

struct LocVar {
  TLuaString* varname;
  int startpc;  // first instruction where the variable is active
  int endpc;    // first instruction where it is dead
};

inline constexpr lu_byte kClearUnknown = 255;

struct Proto : GCObject {
  lu_byte nups;  // number of upvalues
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
  // 1 when the code holds no opcode above 38 (code from the compiler or the
  // chunk verifier, or code the interpreter has prepared): its instructions
  // may then rewrite themselves into the interpreter's quickened forms (see
  // QuickOp).
  lu_byte quickens;
  // Registers [numparams, cleartop) of a new frame are cleared to nil when
  // it is entered (see luaV_prepare): those the code may read before it
  // writes them. kClearUnknown until the code has been looked at.
  lu_byte cleartop;
  lu_byte entries;  // frames entered while cleartop was unknown (saturates)
  int sizek;
  TObject* k;  // constants: numbers, strings, wide strings (nil only while loading)
  Instruction* code;
  Proto** p;      // nested prototypes
  int* lineinfo;  // one line number per instruction, or none
  LocVar* locvars;
  TLuaString** upvalues;  // upvalue names
  TLuaString* source;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int sizeupvalues;
  int lineDefined;
  GCObject* gclist;
};

// ---- upvalues (tag 11) ----------------------------------------------------

// Open while v points into a thread's stack (the upvalue is then on that
// thread's openupval list, sorted by decreasing stack level); closed when v
// points at its own value field (it is then on the collector's list).
struct UpVal : GCObject {
  TObject* v;
  TObject value;
};

// ---- closures (tag 6) -------------------------------------------------------

struct Closure : GCObject {
  lu_byte isC;
  lu_byte nupvalues;
  GCObject* gclist;
  TObject g;  // environment (globals table)
};

// Native closure: its upvalue values follow inline.
struct CClosure : Closure {
  lua_CFunction f;
  TObject upvalue[1];  // nupvalues entries (the block is sized for them)
};

// Script closure: pointers to its upvalue objects follow.
struct LClosure : Closure {
  Proto* p;
  UpVal* upvals[1];  // nupvalues entries
};

// The trailing one-element arrays end their structs exactly (checked
// below), so a block for n entries is the struct plus n - 1 more.
static_assert(sizeof(CClosure) % alignof(TObject) == 0 && alignof(CClosure) == alignof(TObject));
static_assert(sizeof(LClosure) % sizeof(UpVal*) == 0);
inline std::size_t sizeCclosure(int n) {
  return sizeof(CClosure) - sizeof(TObject) + sizeof(TObject) * static_cast<std::size_t>(n);
}
inline std::size_t sizeLclosure(int n) {
  return sizeof(LClosure) - sizeof(UpVal*) + sizeof(UpVal*) * static_cast<std::size_t>(n);
}
inline CClosure* toC(Closure* c) { return static_cast<CClosure*>(c); }
inline LClosure* toL(Closure* c) { return static_cast<LClosure*>(c); }

// ---- tables (tag 5) -----------------------------------------------------------

// Node key: payload and tag, plus the chain link stored as the distance in
// nodes to the next node of the same chain (0 ends the chain). 32 bytes a
// node in all.
struct TKey {
  Value value;
  int tt;
  int next;
};

struct Node {
  TObject i_val;
  TKey i_key;
};

inline TObject* gval(Node* n) { return &n->i_val; }
inline const TObject* gval(const Node* n) { return &n->i_val; }
inline Node* gnext(Node* n) { return n->i_key.next ? n + n->i_key.next : nullptr; }
inline const Node* gnext(const Node* n) { return n->i_key.next ? n + n->i_key.next : nullptr; }
inline int gkeytt(const Node* n) { return n->i_key.tt; }
// Copies the key of a node into a value.
inline void getnodekey(TObject* o, const Node* n) {
  o->tt = n->i_key.tt;
  o->value = n->i_key.value;
}

// A table created with known sizes (a constructor) carries its first node
// and array parts in the same block, right after this header (nodes
// first, then array slots; `inlinebytes` of them). A part that is later
// resized moves to a block of its own and the inline room stays unused
// until the table is freed.
struct Table : GCObject {
  lu_byte flags;      // bit e set: metamethod event e known absent (e < 5)
  lu_byte lsizenode;  // log2 of the node count
  int sizearray;      // array part holds keys 1 .. sizearray
  Table* metatable;   // never null
  TObject* array;
  Node* node;
  int lastfree;          // every node from this index up is in use
  lu_int32 inlinebytes;  // room for parts after the header (0: none)
  GCObject* gclist;
};

inline int sizenode(const Table* t) { return 1 << t->lsizenode; }

// ---- object casts ---------------------------------------------------------------

inline TLuaString* tsvalue(const TObject* o) { return static_cast<TLuaString*>(o->value.gc); }
inline Udata* uvalue(const TObject* o) { return static_cast<Udata*>(o->value.gc); }
inline Closure* clvalue(const TObject* o) { return static_cast<Closure*>(o->value.gc); }
inline Table* hvalue(const TObject* o) { return static_cast<Table*>(o->value.gc); }
inline Proto* ptvalue(const TObject* o) { return static_cast<Proto*>(o->value.gc); }

inline void setsvalue(TObject* o, TLuaString* x) { setgcovalue(o, x, LUA_TSTRING); }
inline void setwsvalue(TObject* o, TLuaString* x) { setgcovalue(o, x, LUA_TWSTRING); }
inline void setstrvalue(TObject* o, TLuaString* x) { setgcovalue(o, x, x->tt); }
inline void setuvalue(TObject* o, Udata* x) { setgcovalue(o, x, LUA_TUSERDATA); }
inline void setclvalue(TObject* o, Closure* x) { setgcovalue(o, x, LUA_TFUNCTION); }
inline void sethvalue(TObject* o, Table* x) { setgcovalue(o, x, LUA_TTABLE); }
inline void setptvalue(TObject* o, Proto* x) { setgcovalue(o, x, LUA_TPROTO); }
// thvalue and setthvalue are in state.h (they need the complete lua_State).
