// Global state (shared by a main state and all its coroutines), thread
// states and call records.
#pragma once

#include <cstddef>

#include "engine/lua/metamethods.h"
#include "engine/lua/stream.h"
#include "engine/lua/value.h"

// ---- limits -------------------------------------------------------------------

inline constexpr int BASIC_STACK_SIZE = 2 * LUA_MINSTACK;  // 40 usable slots at first
inline constexpr int EXTRA_STACK = 5;                      // slots kept free beyond the usable end
inline constexpr int BASIC_CI_SIZE = 8;
inline constexpr int LUA_MAXCALLS = 4096;
inline constexpr int LUA_MAXCCALLS = 200;
inline constexpr int MAXTAGLOOP = 100;
inline constexpr int MINSTRTABSIZE = 32;
inline constexpr int LUA_MINBUFFER = 32;
// Most slots a single stack can grow to. Requests beyond it raise
// "stack overflow" instead of asking for an absurd block.
inline constexpr int LUA_MAXSTACK = 1 << 20;
// Lists of the collector's objects (a power of two; see global_State).
inline constexpr int GCSTRIPES = 4;
// Entries of the cache of interned C strings (a power of two).
inline constexpr int STRCACHE_SIZE = 64;

// ---- call records --------------------------------------------------------------

// CallInfo::state bits.
inline constexpr int CI_C = 1;  // native function
// This script frame was entered by its own run of the interpreter loop
// (luaD_call, a resume, a comparator of table.sort): its return leaves that
// loop. Frames called from the loop lack it, and their return continues the
// caller in the same loop.
inline constexpr int CI_LOOPENTRY = 2;
inline constexpr int CI_TAIL = 4;   // tailcalls is valid (a tail call replaced this frame)
inline constexpr int CI_YIELD = 8;  // this native function yielded

struct CallInfo {
  StkId base;  // first register (the function itself is at base - 1)
  StkId top;   // highest slot this frame may use
  int state;
  int nresults;  // results wanted by the caller (LUA_MULTRET: all)
  const Instruction* savedpc;
  int tailcalls;  // tail calls lost below this frame; read only under CI_TAIL
};

// Tail calls lost below a record (the records of calls never write the
// count; the first tail call sets it).
inline int ci_tailcalls(const CallInfo* ci) { return (ci->state & CI_TAIL) != 0 ? ci->tailcalls : 0; }
// Counts one more tail call into record ci, keeping its other bits.
inline void ci_addtailcall(CallInfo* ci) {
  ci->tailcalls = ci_tailcalls(ci) + 1;
  ci->state |= CI_TAIL;
}

// ---- string table ---------------------------------------------------------------

struct stringtable {
  GCObject** hash;  // buckets; chains through GCObject::next, both string kinds
  lu_int32 nuse;    // strings and wide strings interned
  int size;         // bucket count, a power of two
  // While a collection's sweep moves the strings into a table twice as big
  // (see gc.cpp), the buckets it has yet to come to: their strings stay
  // there until it does. Null otherwise.
  GCObject** oldhash;
  int oldsize;
};

// Largest bucket count that may still be doubled.
inline constexpr int kMaxDoublableBuckets = 1073741822;

// The bucket that holds (or is to hold) strings of hash h, and whether the
// collector's sweep has yet to come to it (sweepstr: the first bucket it
// has not swept, in the old buckets while the table grows).
inline GCObject** luaS_bucket(stringtable* tb, int sweepstr, lu_int32 h) {
  if (tb->oldhash != nullptr) {
    const int old = static_cast<int>(h & static_cast<lu_int32>(tb->oldsize - 1));
    if (old >= sweepstr) return &tb->oldhash[old];
  }
  return &tb->hash[h & static_cast<lu_int32>(tb->size - 1)];
}
inline bool luaS_unswept(const stringtable* tb, int sweepstr, lu_int32 h) {
  const int size = tb->oldhash != nullptr ? tb->oldsize : tb->size;
  return static_cast<int>(h & static_cast<lu_int32>(size - 1)) >= sweepstr;
}

// ---- global state ------------------------------------------------------------------

// What a mark has reached so far. A mark of a large heap is spread over
// the allocations that follow the one that reached the threshold (see
// gc.cpp); its state lives in the global state between the steps.
struct GCState {
  global_State* g;
  lua_State* L;              // the thread that runs the current step
  GCObject* gray;            // reached, contents not yet traversed (via gclist)
  GCObject* grayagain;       // to traverse (again) when the mark ends (via gclist)
  GCObject* weak;            // weak tables met during traversal (via gclist)
  lua_State* traversed;      // thread whose stack was just traversed (for the hook)
  lu_mem live;               // bytes of the reached objects of the swept lists
  lu_int32 nstrings;         // strings reached (fixed ones apart)
  lu_mem strbytes;           // and their bytes
  bool atomic;               // the closing traversal: nothing runs until it is over
  Table* partial = nullptr;  // a large table traversed a piece per step
  int cursor = 0;            // its next entry (array part, then hash part)
};
// Called by the collector after a thread's stack has been traversed; the
// thread is luaC_traversedthread(st). Null unless the embedding sets it.
using lua_TraverseHook = void (*)(GCState* st);

// global_State::sweepstr when no string sweep is due.
inline constexpr int kNoStringSweep = 0x7FFFFFFF;

// Size classes of the small-block lists (see memory.cpp).
inline constexpr int SMALLBLOCK_CLASSES = 15;

struct global_State {
  stringtable strt;
  lua_Allocator alloc;
  void* allocdata;
  // Every collectable object except strings, userdata and the main thread,
  // spread round-robin over GCSTRIPES lists: the sweep walks them side by
  // side, so that several cache misses are in flight at once instead of
  // one per object.
  GCObject* rootgc[GCSTRIPES];
  unsigned nextstripe;  // list that receives the next object
  GCObject* rootudata;  // full userdata
  GCObject* tmudata;    // userdata awaiting their __gc
  Mbuffer buff;         // scratch buffer (concatenation, number formatting)
  lu_mem GCthreshold;
  lu_mem nblocks;  // bytes in use (dead objects not yet swept excluded, see below)
  // The lists as the last mark left them, swept a piece at a time while the
  // program runs (see gc.cpp): sweepgc[k] is the detached list of stripe k,
  // sweeppos[k] the link to the next object to look at.
  GCObject* sweepgc[GCSTRIPES];
  GCObject** sweeppos[GCSTRIPES];
  // The string table's buckets are swept the same way, from the first one:
  // sweepstr is the next bucket to sweep (kNoStringSweep when none is due).
  // While it runs, strt.nuse already excludes the unreached strings.
  int sweepstr;
  bool sweeplists;  // the lists are detached
  bool sweeping;    // steps are due (the sweep, then giving back unused small blocks)
  // Bytes of the unreached objects still in those lists: already taken off
  // nblocks when the mark ended, so that the count is what a complete sweep
  // would have left.
  long long sweepdebt;
  lu_mem GCnext;  // nblocks at which luaC_checkGC next has work to do
  // Bytes outside the swept lists that the collector must know of to count
  // what a sweep will free: scratch buffers and open upvalues.
  lu_mem bufferbytes;
  lu_mem openupvalbytes;
  lu_int32 fixedstrings;  // strings that are never collected, and their bytes
  lu_mem fixedbytes;
  unsigned stresstick;  // alternates the stress build's steps
  // A mark in progress (spread over steps), and what it has reached.
  bool marking;
  GCState mark;
  // Heaps of at least this many bytes are marked a step at a time when the
  // threshold is reached; smaller ones stop for the whole mark. A step
  // traverses about `markstep` bytes of objects, a table of more than
  // `tablepiece` entries that many at a time.
  lu_mem spreadfrom;
  lu_mem markstep;
  int tablepiece;
  lua_CFunction panic;
  TObject _registry;
  TObject _defaultmeta;
  lua_State* mainthread;
  Node dummynode[1];  // the node part of every table without one
  TLuaString* tmname[TM_N];
  TObject typetables[LUA_NUMTYPETABLES];
  lua_TraverseHook traversehook;
  TLuaString* memerrmsg;   // "not enough memory" (fixed)
  TLuaString* errerrmsg;   // "error in error handling" (fixed)
  TLuaString* protectkey;  // "__metatable" (fixed): read by every setmetatable
  int nrecover;            // protected calls active on any thread of this state
  // Native nesting across all threads (nested calls plus coroutine
  // resumes): bounds the native stack however coroutines are chained.
  int ccalls;
  // Recently interned C strings, by the address of their text (see
  // luaS_newcstr); emptied at every collection.
  TLuaString* strcache[STRCACHE_SIZE];
  // Small blocks freed since the last collection, by size class, kept for
  // the next allocations of their class (only with the default hook; see
  // memory.cpp). Null while empty.
  void* smallfree[SMALLBLOCK_CLASSES];
  void* smalltail[SMALLBLOCK_CLASSES];  // the last block of each smallfree list
  void* smallold[SMALLBLOCK_CLASSES];   // blocks the last cycle did not reuse
  lu_mem smallbytes;                    // bytes of the blocks of both kinds of list
  bool smallcache;                      // the state's hook is the default one
};

// ---- thread state ----------------------------------------------------------------

struct lua_longjmp;  // error-recovery point (calls.h)

struct lua_State : GCObject {
  StkId top;   // first free slot
  StkId base;  // base of the running function
  global_State* l_G;
  CallInfo* ci;      // running call record
  StkId stack_last;  // usable end (EXTRA_STACK + 1 slots before the physical end)
  StkId stack;
  int stacksize;     // physical size in slots
  CallInfo* end_ci;  // last record of the array
  CallInfo* base_ci;
  int size_ci;
  int nCcalls;        // nested native calls
  lu_byte allowhook;  // debug hooks never run; kept for symmetry
  TObject _gt;        // globals table
  GCObject* openupval;
  GCObject* gclist;
  lua_longjmp* errorJmp;   // innermost recovery point, null outside protected calls
  std::ptrdiff_t errfunc;  // stack offset of the error handler (0: none)
  int scratch;             // 1 while a growable byte buffer is being resized (passed to the hook)
};

inline global_State* G(lua_State* L) { return L->l_G; }
inline TObject* registry(lua_State* L) { return &L->l_G->_registry; }
inline TObject* defaultmeta(lua_State* L) { return &L->l_G->_defaultmeta; }
inline TObject* gt(lua_State* L) { return &L->_gt; }
// The per-type table slot of a tag (0 .. 10); slot 0 holds nil.
inline TObject* typetable(lua_State* L, int tag) { return &L->l_G->typetables[tag]; }

inline lua_State* thvalue(const TObject* o) { return static_cast<lua_State*>(o->value.gc); }
inline void setthvalue(TObject* o, lua_State* x) { setgcovalue(o, x, LUA_TTHREAD); }

// Stack offsets survive reallocation of the stack; pointers do not.
inline std::ptrdiff_t savestack(lua_State* L, const TObject* p) {
  return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(L->stack);
}
inline StkId restorestack(lua_State* L, std::ptrdiff_t n) {
  return reinterpret_cast<StkId>(reinterpret_cast<char*>(L->stack) + n);
}
inline std::ptrdiff_t saveci(lua_State* L, const CallInfo* p) {
  return reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(L->base_ci);
}
inline CallInfo* restoreci(lua_State* L, std::ptrdiff_t n) {
  return reinterpret_cast<CallInfo*>(reinterpret_cast<char*>(L->base_ci) + n);
}

// Creates a coroutine state sharing L's global state and globals (not
// pushed; lua_newthread pushes it). Runs a collection step first when due.
lua_State* luaE_newthread(lua_State* L);
// Frees a coroutine state (called by the collector).
void luaE_freethread(lua_State* L, lua_State* L1);
// Bytes a thread holds through the allocation hook besides its open
// upvalues (what luaE_freethread gives back): the state, its stack and its
// call records.
lu_mem luaE_threadsize(const lua_State* L1);
