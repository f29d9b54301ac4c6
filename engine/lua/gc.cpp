// Mark-and-sweep collector with a spread mark (on large heaps) and a spread
// sweep.
//
// A collection marks everything reachable from the roots (default
// metatable, per-type tables, registry, main thread, running thread,
// userdata awaiting finalization), clears dead entries of weak tables, sets
// aside unreached userdata that have a __gc (they stay alive until their
// finalizer has run), frees the unreached strings and userdata, shrinks
// oversized buffers and finally runs the pending finalizers.
//
// On a heap smaller than global_State::spreadfrom the whole mark runs when
// the threshold is reached. On a larger one it runs a step at a time while
// the program allocates (luaC_step): the roots are marked when the
// threshold is reached, each step traverses a bounded amount of what was
// reached, and a closing traversal that nothing interrupts re-marks the
// roots, traverses what had to wait (below) and does everything that
// follows the mark. In between, the program may change what was traversed:
// - a table traversed in a step has BLACKBIT set; changing it (a value
//   stored, a key added, a resize, a new metatable) clears the bit and puts
//   it on the list traversed again at the close (luaC_barriert);
// - values stored into a closed upvalue, a closure's environment, a native
//   closure's upvalue or a userdata's metatable are marked at once when the
//   holder was reached (luaC_barrier);
// - threads are traversed in a step and again at the close (their stacks
//   change without barriers), and so are closures that still have open
//   upvalues (their values live on a stack); prototypes (a chunk being
//   compiled grows them) and weak tables wait for the close.
// Objects made during the mark start unmarked: they are reached from a
// stack at the close or through a barrier, or they are garbage. Objects
// reached in a step and dropped before the close stay until the next
// collection. Explicit collections (luaC_fullgc) drop a mark in progress
// and mark everything in one go, so that their count is exact.
//
// The other unreached objects (tables, closures, prototypes, upvalues,
// coroutines: most of the heap) are freed afterwards, a step at a time
// while the program allocates (luaC_step): their lists are detached when
// the mark ends, so that new objects go to fresh lists, and a step walks
// the detached ones, freeing what is unmarked and clearing the marks of the
// rest; the survivors rejoin the fresh lists at the end. Nothing the
// program can reach is ever unmarked, so the mark stays valid while it
// runs. What scripts see does not change: the bytes those objects hold are
// taken off the count when the mark ends (the mark adds up the bytes of
// what it reached, and everything outside the lists is counted apart), so
// gcinfo, the threshold and every later collection are what a complete
// sweep would have given. The next collection first finishes a sweep still
// going, and an allocation that fails does too before it gives up.
#include "engine/lua/gc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/lua/calls.h"
#include "engine/lua/func.h"
#include "engine/lua/memory.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

lua_State* luaC_traversedthread(GCState* st) { return st->traversed; }

namespace {

constexpr lu_byte kCycleBits = MARKBIT | KEYWEAKBIT | VALUEWEAKBIT | BLACKBIT;

bool ismarked(const GCObject* o) { return (o->marked & (MARKBIT | FIXEDBIT)) != 0; }

GCObject*& gclist_of(GCObject* o) {
  switch (o->tt) {
    case LUA_TTABLE: return static_cast<Table*>(o)->gclist;
    case LUA_TFUNCTION: return static_cast<Closure*>(o)->gclist;
    case LUA_TPROTO: return static_cast<Proto*>(o)->gclist;
    default: return static_cast<lua_State*>(o)->gclist;  // LUA_TTHREAD
  }
}

void markobject(GCState* st, GCObject* o);

void markvalue_inline(GCState* st, const TObject* v) {
  if (iscollectable(v) && v->tt != LUA_TDEADKEY) markobject(st, v->value.gc);
}

void markobject(GCState* st, GCObject* o) {
  if (o == nullptr || (o->marked & MARKBIT) != 0) return;
  o->marked |= MARKBIT;
  switch (o->tt) {
    case LUA_TSTRING:
    case LUA_TWSTRING:
      if ((o->marked & FIXEDBIT) == 0) {
        const auto* ts = static_cast<TLuaString*>(o);
        st->nstrings++;
        st->strbytes += ts->tt == LUA_TWSTRING ? sizewstring(ts->len) : sizestring(ts->len);
      }
      break;
    case LUA_TUSERDATA: markobject(st, static_cast<Udata*>(o)->metatable); break;
    case LUA_TUPVAL: {  // a closed one (open ones are not marked)
      auto* uv = static_cast<UpVal*>(o);
      st->live += sizeof(UpVal);
      markvalue_inline(st, uv->v);
      break;
    }
    default:  // tables, closures, prototypes, threads: traversed later
      gclist_of(o) = st->gray;
      st->gray = o;
      break;
  }
}

// ---- traversal ---------------------------------------------------------------------

// Asks for the header of a value's object ahead of marking it.
inline void prefetch_value(const TObject* v) {
  if (iscollectable(v)) __builtin_prefetch(v->value.gc, 1);
}

// Marking reads (and sets) the header of every child; fetching the headers
// a few entries ahead lets those cache misses overlap.
constexpr int kPrefetchAhead = 8;

// The weak parts of a table, from its metatable's "__mode".
void weakmode(GCState* st, const Table* t, bool* weakkey, bool* weakvalue) {
  *weakkey = false;
  *weakvalue = false;
  const TObject* mode = luaT_fasttm(st->L, t->metatable, TM_MODE);
  if (mode != nullptr && ttisstring(mode)) {
    const TLuaString* m = tsvalue(mode);
    *weakkey = std::memchr(getstr(m), 'k', m->len) != nullptr;
    *weakvalue = std::memchr(getstr(m), 'v', m->len) != nullptr;
  }
}

// The entries [from, to) of a table's array part.
void traversearray(GCState* st, Table* t, int from, int to) {
  TObject* array = t->array;
  for (int i = from; i < to && i < from + kPrefetchAhead; i++) prefetch_value(&array[i]);
  for (int i = from; i < to; i++) {
    if (i + kPrefetchAhead < to) prefetch_value(&array[i + kPrefetchAhead]);
    markvalue_inline(st, &array[i]);
  }
}

// The nodes [from, to) of a table's hash part.
void traversenodes(GCState* st, Table* t, int from, int to, bool weakkey, bool weakvalue) {
  Node* nodes = t->node;
  for (int i = from; i < to && i < from + kPrefetchAhead; i++) {
    prefetch_value(gval(&nodes[i]));
    if (nodes[i].i_key.tt >= LUA_TSTRING) __builtin_prefetch(nodes[i].i_key.value.gc, 1);
  }
  for (int i = from; i < to; i++) {
    if (i + kPrefetchAhead < to) {
      Node* ahead = &nodes[i + kPrefetchAhead];
      prefetch_value(gval(ahead));
      if (ahead->i_key.tt >= LUA_TSTRING) __builtin_prefetch(ahead->i_key.value.gc, 1);
    }
    Node* node = &nodes[i];
    if (ttisnil(gval(node))) {
      // A removed entry: its key may die; keep only its address for next().
      if (node->i_key.tt >= LUA_TSTRING && node->i_key.tt != LUA_TDEADKEY) node->i_key.tt = LUA_TDEADKEY;
      continue;
    }
    if (!weakkey && node->i_key.tt >= LUA_TSTRING) markobject(st, node->i_key.value.gc);
    if (!weakvalue) markvalue_inline(st, gval(node));
  }
}

// The metatable and the weak mode of a table (a weak one joins the list of
// weak tables); returns the mode.
void traversetablehead(GCState* st, Table* t, bool* weakkey, bool* weakvalue) {
  markobject(st, t->metatable);
  t->marked &= static_cast<lu_byte>(~(KEYWEAKBIT | VALUEWEAKBIT));
  weakmode(st, t, weakkey, weakvalue);
  if (*weakkey || *weakvalue) {
    if (*weakkey) t->marked |= KEYWEAKBIT;
    if (*weakvalue) t->marked |= VALUEWEAKBIT;
    t->gclist = st->weak;
    st->weak = t;
  }
}

void traversetable(GCState* st, Table* t) {
  bool weakkey;
  bool weakvalue;
  traversetablehead(st, t, &weakkey, &weakvalue);
  if (!weakvalue) traversearray(st, t, 0, t->sizearray);
  traversenodes(st, t, 0, sizenode(t), weakkey, weakvalue);
}

// A step traverses a large table a piece at a time (GCState::partial): the
// next global_State::tablepiece entries of the array part followed by the
// hash part. Returns the work done (bytes of entries).
lu_mem traversepiece(GCState* st) {
  Table* t = st->partial;
  const int asize = t->sizearray;
  const int total = asize + sizenode(t);
  const int from = st->cursor;
  const int piece = st->g->tablepiece;
  const int to = total - from > piece ? from + piece : total;
  if (from < asize) traversearray(st, t, from, to < asize ? to : asize);
  if (to > asize) traversenodes(st, t, (from > asize ? from : asize) - asize, to - asize, false, false);
  st->cursor = to;
  if (to == total) st->partial = nullptr;
  return sizeof(TObject) * static_cast<lu_mem>(to - from);
}

void traverseclosure(GCState* st, Closure* cl) {
  markvalue_inline(st, &cl->g);
  if (cl->isC) {
    CClosure* c = toC(cl);
    for (int i = 0; i < c->nupvalues; i++) markvalue_inline(st, &c->upvalue[i]);
  } else {
    LClosure* l = toL(cl);
    markobject(st, l->p);
    for (int i = 0; i < l->nupvalues; i++) {
      UpVal* uv = l->upvals[i];
      if (uv == nullptr) continue;
      if (uv->v == &uv->value) {
        markobject(st, uv);  // closed: an object of its own
      } else {
        markvalue_inline(st, uv->v);  // open: keep the stack value alive
      }
    }
  }
}

void traverseproto(GCState* st, Proto* f) {
  markobject(st, f->source);
  for (int i = 0; i < f->sizek; i++) markvalue_inline(st, &f->k[i]);
  for (int i = 0; i < f->sizeupvalues; i++) markobject(st, f->upvalues[i]);
  for (int i = 0; i < f->sizep; i++) markobject(st, f->p[i]);
  for (int i = 0; i < f->sizelocvars; i++) markobject(st, f->locvars[i].varname);
}

// A thread may only have its stack and call records shrunk while none of its
// frames is live on the native stack: when it has nothing running (only
// native code at the outermost level, which addresses the stack by index)
// or sits in a yield.
bool may_shrink(lua_State* T) { return T->ci == T->base_ci || (T->ci->state & CI_YIELD) != 0; }

void shrink_thread(lua_State* T, StkId highest) {
  int used_ci = static_cast<int>(T->ci - T->base_ci);
  if (4 * used_ci < T->size_ci && 2 * BASIC_CI_SIZE < T->size_ci) luaD_shrinkCI(T, T->size_ci / 2);
  int used = static_cast<int>(highest - T->stack);
  if (4 * used < T->stacksize && 2 * (BASIC_STACK_SIZE + EXTRA_STACK) < T->stacksize)
    luaD_shrinkstack(T, T->stacksize / 2);
}

void traversethread(GCState* st, lua_State* T) {
  markvalue_inline(st, &T->_gt);
  if (T->stack == nullptr) return;  // still being created
  StkId highest = T->top;
  for (CallInfo* ci = T->base_ci; ci <= T->ci; ci++) {
    if (highest < ci->top) highest = ci->top;
  }
  StkId o = T->stack;
  for (; o < T->top; o++) markvalue_inline(st, o);
  // Everything above the top is cleared, not only what frames in use span:
  // a new frame's registers are not all cleared when it is entered (see
  // luaV_prepare), so no slot may keep an object this collection frees.
  StkId physical_end = T->stack + T->stacksize;
  for (; o < physical_end; o++) setnilvalue(o);
  if (st->g->traversehook != nullptr) {
    st->traversed = T;
    st->g->traversehook(st);
    st->traversed = nullptr;
  }
  // Only at the close of a mark: a stack traversed by a step changes again.
  if (st->atomic && may_shrink(T)) shrink_thread(T, highest);
}

// Leaves a reached object for the close of the mark.
void defer(GCState* st, GCObject* o) {
  gclist_of(o) = st->grayagain;
  st->grayagain = o;
}

bool has_open_upvalues(const Closure* cl) {
  if (cl->isC) return false;
  const LClosure* l = toL(const_cast<Closure*>(cl));
  for (int i = 0; i < l->nupvalues; i++) {
    const UpVal* uv = l->upvals[i];
    if (uv != nullptr && uv->v != &uv->value) return true;
  }
  return false;
}

bool isweak(GCState* st, const Table* t) {
  bool weakkey;
  bool weakvalue;
  weakmode(st, t, &weakkey, &weakvalue);
  return weakkey || weakvalue;
}

// Traverses gray objects until none is left or about `budget` bytes of
// them were traversed. Outside the close of a mark, what a step cannot
// finish for good waits on the grayagain list (see the top of the file).
void propagate(GCState* st, lu_mem budget) {
  const bool atomic = st->atomic;
  lu_mem work = 0;
  while (work < budget) {
    if (st->partial != nullptr) {
      work += traversepiece(st);
      continue;
    }
    if (st->gray == nullptr) break;
    GCObject* o = st->gray;
    GCObject*& link = gclist_of(o);
    st->gray = link;
    link = nullptr;
    // The next gray object was marked a while ago and has likely left the
    // cache; fetch it while this one is traversed.
    if (st->gray != nullptr) __builtin_prefetch(st->gray, 1);
    lu_mem size = 0;
    switch (o->tt) {
      case LUA_TTABLE: {
        auto* t = static_cast<Table*>(o);
        if (!atomic && isweak(st, t)) {
          defer(st, o);
          break;
        }
        size = luaH_size(st->L, t);
        if (atomic) {
          traversetable(st, t);
          break;
        }
        t->marked |= BLACKBIT;
        if (t->sizearray + sizenode(t) > st->g->tablepiece) {
          bool weakkey;
          bool weakvalue;
          traversetablehead(st, t, &weakkey, &weakvalue);  // not weak (see above)
          st->partial = t;
          st->cursor = 0;
        } else {
          traversetable(st, t);
        }
        break;
      }
      case LUA_TFUNCTION: {
        auto* cl = static_cast<Closure*>(o);
        if (!atomic && has_open_upvalues(cl)) {
          defer(st, o);
          break;
        }
        traverseclosure(st, cl);
        size = luaF_closuresize(cl);
        break;
      }
      case LUA_TPROTO:
        if (!atomic) {
          defer(st, o);
          break;
        }
        traverseproto(st, static_cast<Proto*>(o));
        size = luaF_protosize(static_cast<Proto*>(o));
        break;
      case LUA_TTHREAD: {
        auto* T = static_cast<lua_State*>(o);
        traversethread(st, T);  // shrinks it first at the close
        if (!atomic) {
          defer(st, o);
          work += sizeof(TObject) * static_cast<lu_mem>(T->stacksize);
        } else if (o != st->g->mainthread) {
          size = luaE_threadsize(T);
        }
        break;
      }
      default: break;
    }
    st->live += size;
    work += size;
  }
}

constexpr lu_mem kAll = ~static_cast<lu_mem>(0);

// ---- weak tables ------------------------------------------------------------------

// Whether a weak entry's key or value is gone. Strings count as reached (and
// are marked here so that the sweep keeps them).
bool iscleared(GCState* st, const TObject* o) {
  if (!iscollectable(o) || o->tt == LUA_TDEADKEY) return false;
  GCObject* g = o->value.gc;
  if (o->tt == LUA_TSTRING || o->tt == LUA_TWSTRING) {
    markobject(st, g);
    return false;
  }
  return !ismarked(g);
}

void killnode(Node* n) {
  setnilvalue(gval(n));
  if (n->i_key.tt >= LUA_TSTRING) n->i_key.tt = LUA_TDEADKEY;
}

void clearweak(GCState* st, GCObject* list, bool keys, bool values) {
  for (GCObject* o = list; o != nullptr; o = static_cast<Table*>(o)->gclist) {
    auto* t = static_cast<Table*>(o);
    bool wk = keys && (t->marked & KEYWEAKBIT) != 0;
    bool wv = values && (t->marked & VALUEWEAKBIT) != 0;
    if (wv) {
      for (int i = 0; i < t->sizearray; i++) {
        if (iscleared(st, &t->array[i])) setnilvalue(&t->array[i]);
      }
    }
    int n = sizenode(t);
    for (int i = 0; i < n; i++) {
      Node* node = &t->node[i];
      if (ttisnil(gval(node))) continue;
      TObject key;
      getnodekey(&key, node);
      if ((wk && iscleared(st, &key)) || (wv && iscleared(st, gval(node)))) killnode(node);
    }
  }
}

// ---- sweeping ---------------------------------------------------------------------

// Bytes of an object of the swept lists, as freeing it gives them back.
lu_mem objsize(lua_State* L, const GCObject* o) {
  switch (o->tt) {
    case LUA_TPROTO: return luaF_protosize(static_cast<const Proto*>(o));
    case LUA_TFUNCTION: return luaF_closuresize(static_cast<const Closure*>(o));
    case LUA_TUPVAL: return sizeof(UpVal);
    case LUA_TTABLE: return luaH_size(L, static_cast<const Table*>(o));
    case LUA_TTHREAD: return luaE_threadsize(static_cast<const lua_State*>(o));
    default: return 0;
  }
}

void freeobj(lua_State* L, GCObject* o) {
  switch (o->tt) {
    case LUA_TPROTO: luaF_freeproto(L, static_cast<Proto*>(o)); break;
    case LUA_TFUNCTION: luaF_freeclosure(L, static_cast<Closure*>(o)); break;
    case LUA_TUPVAL: luaM_freeobj(L, static_cast<UpVal*>(o)); break;
    case LUA_TTABLE: luaH_free(L, static_cast<Table*>(o)); break;
    case LUA_TTHREAD: luaE_freethread(L, static_cast<lua_State*>(o)); break;
    case LUA_TUSERDATA: luaM_free(L, o, sizeudata(static_cast<Udata*>(o)->len)); break;
    case LUA_TSTRING: luaM_free(L, o, sizestring(static_cast<TLuaString*>(o)->len)); break;
    case LUA_TWSTRING: luaM_free(L, o, sizewstring(static_cast<TLuaString*>(o)->len)); break;
    default: break;
  }
}

// Frees the userdata that were not reached (nor set aside for their __gc);
// returns the bytes of the userdata that remain, those awaiting their __gc
// included.
lu_mem sweepudata(lua_State* L) {
  global_State* g = G(L);
  lu_mem kept = 0;
  GCObject** p = &g->rootudata;
  GCObject* curr;
  while ((curr = *p) != nullptr) {
    if (ismarked(curr)) {
      curr->marked &= static_cast<lu_byte>(~kCycleBits);
      kept += sizeudata(static_cast<Udata*>(curr)->len);
      p = &curr->next;
    } else {
      *p = curr->next;
      freeobj(L, curr);
    }
  }
  for (GCObject* u = g->tmudata; u != nullptr; u = u->next) kept += sizeudata(static_cast<Udata*>(u)->len);
  return kept;
}

lu_mem stringsize(const TLuaString* ts) {
  return ts->tt == LUA_TWSTRING ? sizewstring(ts->len) : sizestring(ts->len);
}

// Bytes of the buckets a growing string table is leaving.
lu_mem oldbuckets(const global_State* g) {
  return sizeof(GCObject*) * static_cast<lu_mem>(g->strt.oldsize);  // NOLINT(bugprone-sizeof-expression)
}

// Sweeps the string table's buckets from g->sweepstr on, up to `budget`
// strings; returns what is left of the budget. Unreached strings are
// freed: their bytes came off the count, and off strt.nuse, when the mark
// ended. When the table grows (strt.oldhash), the strings that stay move
// from the old buckets into the new ones as they are swept, so that the
// table never rehashes all its strings at once.
long sweepstrings(lua_State* L, long budget) {
  global_State* g = G(L);
  stringtable* tb = &g->strt;
  GCObject** from = tb->oldhash != nullptr ? tb->oldhash : tb->hash;
  const int n = tb->oldhash != nullptr ? tb->oldsize : tb->size;
  const lu_int32 mask = static_cast<lu_int32>(tb->size - 1);
  // Chains are short and independent: fetching the heads of the buckets a
  // few steps ahead overlaps their cache misses.
  constexpr int kAhead = 8;
  int i = g->sweepstr;
  for (; i < n && budget > 0; i++) {
    if (i + kAhead < n && from[i + kAhead] != nullptr) __builtin_prefetch(from[i + kAhead]);
    if (from != tb->hash) {
      // The two new buckets this one's strings move to, cleared only now:
      // clearing them all when the table grew would have added the page
      // faults of the whole block to the collection's pause.
      tb->hash[i] = nullptr;
      tb->hash[i + n] = nullptr;
    }
    GCObject** p = &from[i];
    GCObject* curr;
    while ((curr = *p) != nullptr) {
      budget--;
      if (ismarked(curr)) {
        curr->marked &= static_cast<lu_byte>(~kCycleBits);
        if (from == tb->hash) {
          p = &curr->next;
        } else {
          *p = curr->next;
          GCObject** to = &tb->hash[static_cast<TLuaString*>(curr)->hash & mask];
          curr->next = *to;
          *to = curr;
        }
        continue;
      }
      *p = curr->next;
      const lu_mem size = stringsize(static_cast<TLuaString*>(curr));
      freeobj(L, curr);
      g->nblocks += size;
      g->sweepdebt -= static_cast<long long>(size);
    }
  }
  if (i < n) {
    g->sweepstr = i;
  } else {
    g->sweepstr = kNoStringSweep;
    if (tb->oldhash != nullptr) {
      const lu_mem size = oldbuckets(g);
      g->nblocks += size;  // (off the count since the mark ended)
      g->sweepdebt -= static_cast<long long>(size);
      luaM_freearray(L, tb->oldhash, static_cast<std::size_t>(tb->oldsize));
      tb->oldhash = nullptr;
      tb->oldsize = 0;
    }
  }
  return budget;
}

// Room for the strings the program makes before the next collection: when
// the strings that stay fill more than half the buckets, the sweep about to
// start moves them into twice as many (only if the block can be had).
// Small tables are left to grow when strings outnumber their buckets:
// rehashing them takes microseconds.
constexpr int kGrowInSweepBuckets = 1024;

void grow_strings(lua_State* L) {
  stringtable* tb = &G(L)->strt;
  if (tb->size < kGrowInSweepBuckets || tb->size > kMaxDoublableBuckets ||
      tb->nuse <= static_cast<lu_int32>(tb->size / 2))
    return;
  const int newsize = tb->size * 2;
  void* block = luaM_tryrealloc(
      L, nullptr, 0,
      static_cast<lu_mem>(newsize) * sizeof(GCObject*));  // NOLINT(bugprone-sizeof-expression)
  if (block == nullptr) return;
  // The new buckets are cleared as the sweep comes to them; lookups reach
  // only those (luaS_bucket sends the others to the old buckets).
  G(L)->sweepstr = 0;
  tb->oldhash = tb->hash;
  tb->oldsize = tb->size;
  tb->hash = static_cast<GCObject**>(block);
  tb->size = newsize;
}

// Frees every string (closing).
void freestrings(lua_State* L) {
  for (auto& entry : G(L)->strcache) entry = nullptr;
  stringtable* tb = &G(L)->strt;
  for (int i = 0; i < tb->size; i++) {
    GCObject* curr;
    while ((curr = tb->hash[i]) != nullptr) {
      tb->hash[i] = curr->next;
      tb->nuse--;
      freeobj(L, curr);
    }
  }
}

// Bytes held outside the swept lists, the string table and userdata: the main thread
// and the global state, the main thread's stack and call records, the
// string table's buckets, scratch buffers and open upvalues.
lu_mem unlisted_bytes(const global_State* g) {
  const lua_State* m = g->mainthread;
  lu_mem bytes = sizeof(lua_State) + sizeof(global_State);
  bytes += sizeof(TObject) * static_cast<lu_mem>(m->stacksize) +
           sizeof(CallInfo) * static_cast<lu_mem>(m->size_ci);
  const lu_mem buckets = static_cast<lu_mem>(g->strt.size) + static_cast<lu_mem>(g->strt.oldsize);
  bytes += sizeof(GCObject*) * buckets;  // NOLINT(bugprone-sizeof-expression)
  return bytes + g->bufferbytes + g->openupvalbytes;
}

// Ends the mark: the lists are detached for sweeping, the string table's
// sweep starts at its first bucket, and the bytes of their unreached
// objects (all the lists and the table hold, less what the mark reached)
// come off the count at once.
void start_sweep(lua_State* L, lu_mem kept, lu_mem live) {
  global_State* g = G(L);
  for (int k = 0; k < GCSTRIPES; k++) {
    g->sweepgc[k] = g->rootgc[k];
    g->rootgc[k] = nullptr;
    g->sweeppos[k] = &g->sweepgc[k];
  }
  g->sweepstr = 0;
  g->sweeplists = true;
  g->sweeping = true;
  const lu_mem outside = unlisted_bytes(g) + kept;
  const lu_mem listed = g->nblocks > outside ? g->nblocks - outside : 0;
  // The old buckets of a growing table go when the sweep is over: they
  // count as freed already.
  const lu_mem dead = (listed > live ? listed - live : 0) + oldbuckets(g);
  g->nblocks -= dead;
  g->sweepdebt = static_cast<long long>(dead);
}

// The survivors rejoin the lists; the count is checked against what was
// actually freed.
void end_sweep(lua_State* L) {
  global_State* g = G(L);
  for (int k = 0; k < GCSTRIPES; k++) {
    *g->sweeppos[k] = g->rootgc[k];
    g->rootgc[k] = g->sweepgc[k];
    g->sweepgc[k] = nullptr;
    g->sweeppos[k] = &g->sweepgc[k];
  }
  g->sweeplists = false;
  if (g->sweepdebt != 0) {
#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
    std::fprintf(stderr, "collector: the sweep freed %lld bytes more than the mark counted\n", -g->sweepdebt);
    std::abort();
#endif
    // Counted wrongly: the count becomes the bytes really in use.
    g->nblocks = static_cast<lu_mem>(static_cast<long long>(g->nblocks) + g->sweepdebt);
    g->sweepdebt = 0;
  }
}

// Sweeps up to `budget` objects: strings first, then the detached lists,
// one object of each list in turn (so that several cache misses are in
// flight); at the end of the lists the survivors rejoin the others.
void sweep_some(lua_State* L, long budget) {
  global_State* g = G(L);
  if (g->sweepstr != kNoStringSweep) budget = sweepstrings(L, budget);
  while (budget > 0 && g->sweeplists) {
    int active = 0;
    for (int k = 0; k < GCSTRIPES; k++) {
      GCObject** p = g->sweeppos[k];
      GCObject* curr = *p;
      if (curr == nullptr) continue;
      active++;
      if (ismarked(curr)) {
        curr->marked &= static_cast<lu_byte>(~kCycleBits);
        g->sweeppos[k] = &curr->next;
      } else {
        *p = curr->next;
        const lu_mem size = objsize(L, curr);
        freeobj(L, curr);  // a coroutine's open upvalues join the fresh lists
        // Its bytes came off the count when the mark ended.
        g->nblocks += size;
        g->sweepdebt -= static_cast<long long>(size);
      }
    }
    if (active == 0) {
      end_sweep(L);
      break;
    }
    budget -= active;
  }
  // Then the small blocks the last cycle left unused go back to malloc.
  if (budget > 0 && !luaM_releaseold(g, budget / 8 + 1)) {
    g->sweeping = false;
    luaC_setthreshold(g, g->GCthreshold);
  }
}

// Shrinks without ever raising: a refused block keeps the old one.
void shrink_buffers(lua_State* L) {
  global_State* g = G(L);
  if (g->strt.nuse < static_cast<lu_int32>(g->strt.size / 4) && g->strt.size > 2 * MINSTRTABSIZE) {
    luaS_tryresize(L, g->strt.size / 2);
  }
  if (g->buff.buffsize > 2 * static_cast<std::size_t>(LUA_MINBUFFER)) {
    luaZ_tryresizebuffer(L, &g->buff, g->buff.buffsize / 2);
  }
}

void markroots(GCState* st) {
  global_State* g = st->g;
  markvalue_inline(st, &g->_defaultmeta);
  for (auto& tt : g->typetables) markvalue_inline(st, &tt);
  markvalue_inline(st, &g->_registry);
  markobject(st, g->mainthread);
  if (st->L != g->mainthread) markobject(st, st->L);
  for (GCObject* u = g->tmudata; u != nullptr; u = u->next) markobject(st, u);
}

// Starts a mark: finishes the sweep the last one left and marks the roots.
// A mark that is `atomic` runs to its end before the program goes on.
void begin_mark(lua_State* L, bool atomic) {
  global_State* g = G(L);
  luaC_finishsweep(L);
  // The blocks the last cycle did not reuse go back to malloc over the
  // following steps; this sweep's take their place.
  luaM_agesmall(g);
  g->mark = GCState{g, L, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, atomic};
  markroots(&g->mark);
}

// The close of a mark: the roots again (the program may have replaced
// some), everything left for the close, weak tables, userdata with a __gc.
// Returns the bytes of the userdata set aside for their __gc.
lu_mem close_mark(lua_State* L) {
  global_State* g = G(L);
  GCState* st = &g->mark;
  g->marking = false;
  st->L = L;
  st->atomic = true;
  if (st->partial != nullptr) {  // traversed whole below
    Table* t = st->partial;
    st->partial = nullptr;
    t->marked &= static_cast<lu_byte>(~BLACKBIT);
    st->live -= luaH_size(L, t);
    gclist_of(t) = st->gray;
    st->gray = t;
  }
  markroots(st);
  while (st->grayagain != nullptr) {
    GCObject* o = st->grayagain;
    GCObject*& link = gclist_of(o);
    st->grayagain = link;
    link = st->gray;
    st->gray = o;
  }
  propagate(st, kAll);
  // Weak values first: objects about to be finalized vanish from them.
  clearweak(st, st->weak, false, true);
  lu_mem deadmem = luaC_separateudata(L);
  for (GCObject* u = g->tmudata; u != nullptr; u = u->next) markobject(st, u);
  propagate(st, kAll);
  clearweak(st, st->weak, true, true);
  return deadmem;
}

// What follows a mark: unreached userdata and strings are dealt with, the
// sweep of the rest starts, the new threshold is set and the finalizers
// run.
void end_collection(lua_State* L, lu_mem deadmem) {
  global_State* g = G(L);
  const GCState& st = g->mark;
  const lu_mem kept = sweepudata(L);
  g->mainthread->marked &= static_cast<lu_byte>(~kCycleBits);
  // The string cache holds no references of its own: it forgets everything
  // before strings can be freed. The table counts the strings that stay.
  for (auto& entry : g->strcache) entry = nullptr;
  g->strt.nuse = st.nstrings + g->fixedstrings;
  shrink_buffers(L);
  grow_strings(L);
  start_sweep(L, kept, st.live + st.strbytes + g->fixedbytes);
  lu_mem doubled = 2 * g->nblocks;
  luaC_setthreshold(g, doubled > deadmem ? doubled - deadmem : 0);
  luaC_callGCTM(L);
}

void start_spread_mark(lua_State* L) {
  global_State* g = G(L);
  begin_mark(L, false);
  g->marking = true;
  luaC_setthreshold(g, g->GCthreshold);
}

void freelist(lua_State* L, GCObject** p, GCObject** deadthreads) {
  GCObject* curr;
  while ((curr = *p) != nullptr) {
    *p = curr->next;
    // Freeing a thread relinks its upvalues into the lists: after the rest.
    if (curr->tt == LUA_TTHREAD) {
      curr->next = *deadthreads;
      *deadthreads = curr;
    } else {
      freeobj(L, curr);
    }
  }
}

bool anyobjects(const global_State* g) {
  for (GCObject* list : g->rootgc) {
    if (list != nullptr) return true;
  }
  return false;
}

}  // namespace

void luaC_markvalue(GCState* st, const TObject* o) { markvalue_inline(st, o); }

void luaC_link(lua_State* L, GCObject* o, lu_byte tt) {
  o->marked = 0;
  o->tt = tt;
  luaC_linknew(G(L), o);
}

lu_mem luaC_separateudata(lua_State* L, bool all) {
  global_State* g = G(L);
  lu_mem deadmem = 0;
  GCObject* collected = nullptr;
  GCObject** lastcollected = &collected;
  GCObject** p = &g->rootudata;
  GCObject* curr;
  while ((curr = *p) != nullptr) {
    auto* u = static_cast<Udata*>(curr);
    bool pending = (u->marked & UNFINALIZEDBIT) != 0;
    bool reached = !all && ismarked(curr);
    if (reached || !pending || luaT_fasttm(L, u->metatable, TM_GC) == nullptr) {
      p = &curr->next;
      continue;
    }
    *p = curr->next;
    curr->next = nullptr;
    *lastcollected = curr;
    lastcollected = &curr->next;
    deadmem += sizeudata(u->len);
  }
  *lastcollected = g->tmudata;
  g->tmudata = collected;
  return deadmem;
}

void luaC_callGCTM(lua_State* L) {
  global_State* g = G(L);
  lu_byte oldallow = L->allowhook;
  L->allowhook = 0;
  while (g->tmudata != nullptr) {
    GCObject* o = g->tmudata;
    auto* u = static_cast<Udata*>(o);
    g->tmudata = o->next;
    // Back to the ordinary list, finalized: the next collection frees it.
    o->next = g->rootudata;
    g->rootudata = o;
    // It was marked while it waited; the sweep never saw it to clear that.
    u->marked &= static_cast<lu_byte>(~(UNFINALIZEDBIT | kCycleBits));
    const TObject* tm = luaT_fasttm(L, u->metatable, TM_GC);
    if (tm == nullptr) continue;
    luaD_checkstack(L, 2);
    setobj(L->top, tm);
    setuvalue(L->top + 1, u);
    L->top += 2;
    try {
      luaD_call(L, L->top - 2, 0);
    } catch (...) {
      L->allowhook = oldallow;
      throw;
    }
  }
  L->allowhook = oldallow;
}

void luaC_finishsweep(lua_State* L) {
  while (G(L)->sweeping) sweep_some(L, 1L << 30);
}

void luaC_sweepbefore(lua_State* L, lu_mem bytes) {
  global_State* g = G(L);
  if (!g->sweeping) return;
  sweep_some(L, static_cast<long>(bytes / (kSweepStepBytes / kSweepStepObjects)) + 1);
  luaC_setthreshold(g, g->GCthreshold);
}

void luaC_finishstrings(lua_State* L) {
  while (G(L)->sweepstr != kNoStringSweep) sweepstrings(L, 1L << 30);
}

void luaC_keepstring(lua_State* L, TLuaString* ts) {
  global_State* g = G(L);
  ts->marked |= MARKBIT;  // the sweep keeps it (and clears the mark)
  const lu_mem size = stringsize(ts);
  g->nblocks += size;
  g->sweepdebt -= static_cast<long long>(size);
  g->strt.nuse++;
}

void luaC_step(lua_State* L) {
  global_State* g = G(L);
  if (g->marking) {
    g->mark.L = L;
    // A program that allocates faster than the steps mark would grow the
    // heap without bound: half the threshold past it, the mark ends at once.
    const bool behind = g->nblocks > g->GCthreshold && g->nblocks - g->GCthreshold > g->GCthreshold / 2;
    propagate(&g->mark, behind ? kAll : g->markstep);
    if (g->mark.gray == nullptr && g->mark.partial == nullptr) {
      luaC_finishmark(L);
    } else {
      luaC_setthreshold(g, g->GCthreshold);
    }
    return;
  }
  if (g->sweeping) sweep_some(L, kSweepStepObjects);
  if (g->nblocks >= g->GCthreshold) {
    if (g->nblocks >= g->spreadfrom) {
      start_spread_mark(L);
    } else {
      luaC_collectgarbage(L);
    }
  } else {
    luaC_setthreshold(g, g->GCthreshold);
  }
}

void luaC_stressstep(lua_State* L) {
  global_State* g = G(L);
  const unsigned tick = ++g->stresstick;
  if (g->marking) {
    // Small steps: the program changes what was traversed in between.
    g->mark.L = L;
    propagate(&g->mark, 256);
    if (g->mark.gray == nullptr && g->mark.partial == nullptr) luaC_finishmark(L);
    return;
  }
  if (g->sweeping && g->nblocks < g->GCthreshold && (tick & 1) != 0) {
    sweep_some(L, 4);
    return;
  }
  // Marks spread over steps and marks in one go by turns.
  if ((tick & 2) != 0) {
    start_spread_mark(L);
  } else {
    luaC_collectgarbage(L);
  }
}

void luaC_collectgarbage(lua_State* L) {
  luaC_finishmark(L);
  begin_mark(L, true);
  propagate(&G(L)->mark, kAll);
  end_collection(L, close_mark(L));
}

void luaC_finishmark(lua_State* L) {
  if (!G(L)->marking) return;
  end_collection(L, close_mark(L));
}

namespace {

void clearmarks(GCObject* list) {
  for (GCObject* o = list; o != nullptr; o = o->next) o->marked &= static_cast<lu_byte>(~kCycleBits);
}

// Drops a mark in progress: every object loses the marks it gave (the
// lists hold every object, since a mark starts after the last sweep ended).
// Walking them costs far less than finishing the mark and sweeping.
void abandon_mark(lua_State* L) {
  global_State* g = G(L);
  g->marking = false;
  g->mark = GCState{g, L, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, true};
  for (GCObject* list : g->rootgc) clearmarks(list);
  clearmarks(g->rootudata);
  clearmarks(g->tmudata);
  for (int i = 0; i < g->strt.size; i++) clearmarks(g->strt.hash[i]);
  g->mainthread->marked &= static_cast<lu_byte>(~kCycleBits);
}

}  // namespace

void luaC_fullgc(lua_State* L) {
  if (G(L)->marking) abandon_mark(L);
  luaC_collectgarbage(L);
}

void luaC_barrierback(lua_State* L, Table* t) {
  global_State* g = G(L);
  t->marked &= static_cast<lu_byte>(~BLACKBIT);
  if (!g->marking) return;                              // left by the last mark: the sweep clears it
  g->mark.live -= luaH_size(L, t);                      // counted again when traversed again
  if (g->mark.partial == t) g->mark.partial = nullptr;  // traversed whole at the close
  defer(&g->mark, t);
}

void luaC_barrierslow(lua_State* L, const TObject* v) { markvalue_inline(&G(L)->mark, v); }

void luaC_freeall(lua_State* L) {
  global_State* g = G(L);
  g->marking = false;
  luaC_finishsweep(L);
  // Freeing a thread closes its upvalues into rootgc; repeat until empty.
  while (anyobjects(g) || g->rootudata != nullptr || g->tmudata != nullptr) {
    if (g->tmudata != nullptr) {
      GCObject* last = g->tmudata;
      while (last->next != nullptr) last = last->next;
      last->next = g->rootudata;
      g->rootudata = g->tmudata;
      g->tmudata = nullptr;
    }
    GCObject* deadthreads = nullptr;
    freelist(L, &g->rootudata, &deadthreads);
    for (auto& list : g->rootgc) freelist(L, &list, &deadthreads);
    while (deadthreads != nullptr) {
      GCObject* next = deadthreads->next;
      luaE_freethread(L, static_cast<lua_State*>(deadthreads));
      deadthreads = next;
    }
  }
  freestrings(L);
}
