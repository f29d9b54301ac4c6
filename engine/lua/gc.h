// The mark-and-sweep collector: the mark of a large heap and the sweep of
// the objects it did not reach are spread over the allocations that follow;
// a small heap is marked in one go.
#pragma once

#include "engine/lua/state.h"

// Links a new object (not a string, not a userdata) into the collector's list.
void luaC_link(lua_State* L, GCObject* o, lu_byte tt);
// The linking alone (tag and flags already set), onto the next stripe.
inline void luaC_linknew(global_State* g, GCObject* o) {
  GCObject** head = &g->rootgc[g->nextstripe];
  g->nextstripe = (g->nextstripe + 1) & (GCSTRIPES - 1);
  o->next = *head;
  *head = o;
}

// A full collection: finish the sweep the last one left, mark from the
// roots, clear weak tables, set aside unreached userdata with __gc, free the
// unreached strings and userdata, shrink buffers, take the bytes of the
// other unreached objects off the count (they are freed by the following
// steps, see luaC_step), set the new threshold (2 x bytes in use - bytes
// set aside), run the __gc metamethods.
void luaC_collectgarbage(lua_State* L);

// Allocated bytes between two sweep steps, and the objects one step looks
// at (at most one per 8 bytes allocated: the sweep is over long before the
// program has allocated enough for the next collection). Once the objects
// are swept, steps give small blocks the last cycle did not reuse back to
// malloc, an eighth as many as objects.
inline constexpr lu_mem kSweepStepBytes = 16 * 1024;
inline constexpr long kSweepStepObjects = 2048;

// The heap size from which a collection marks a step at a time, the bytes
// allocated between two mark steps, and the bytes of objects one step
// traverses (eight times as fast as the program allocates: the mark is over
// long before the heap has grown by a fifth).
inline constexpr lu_mem kSpreadMarkBytes = 4 * 1024 * 1024;
inline constexpr lu_mem kMarkStepBytes = 16 * 1024;
inline constexpr lu_mem kMarkStepWork = 8 * kMarkStepBytes;
inline constexpr int kTablePiece = 4096;

// Sets the collection threshold (and when luaC_checkGC next has work).
inline void luaC_setthreshold(global_State* g, lu_mem threshold) {
  g->GCthreshold = threshold;
  lu_mem next = threshold;
  if (g->marking) {
    next = g->nblocks + kMarkStepBytes;
  } else if (g->sweeping && g->nblocks + kSweepStepBytes < next) {
    next = g->nblocks + kSweepStepBytes;
  }
  g->GCnext = next;
}

// Barriers of a mark in progress. A table it has traversed (BLACKBIT) that
// is about to change (a value stored, a key added, a new metatable, a new
// size) goes back to be traversed again when the mark ends.
void luaC_barrierback(lua_State* L, Table* t);
inline void luaC_barriert(lua_State* L, Table* t) {
  if ((t->marked & BLACKBIT) != 0) luaC_barrierback(L, t);
}
// A value stored into an object the mark has reached whose contents are not
// traversed again (a closed upvalue, a closure's environment or native
// upvalue, a userdata's metatable) is marked at once.
void luaC_barrierslow(lua_State* L, const TObject* v);
inline void luaC_barrier(lua_State* L, const GCObject* holder, const TObject* v) {
  if (iscollectable(v) && (holder->marked & MARKBIT) != 0 && G(L)->marking) luaC_barrierslow(L, v);
}

// Explicit collections: a mark in progress is dropped, then everything is
// marked from the roots in one go, so that the count and threshold are
// exactly what the live objects give.
void luaC_fullgc(lua_State* L);
// Finishes a mark in progress (nothing when none is): the count and the
// threshold are then those a collection leaves.
void luaC_finishmark(lua_State* L);

// The work luaC_checkGC found due: a sweep step, a collection, or both.
void luaC_step(lua_State* L);
// A sweep step in proportion to a request for `bytes` more (the same pace
// as luaC_step's), taken before a large request is made.
void luaC_sweepbefore(lua_State* L, lu_mem bytes);
// Sweeps what the last collection left (nothing when it is done).
void luaC_finishsweep(lua_State* L);
// Sweeps the string table's buckets the last collection left (before the
// table is rehashed).
void luaC_finishstrings(lua_State* L);
// Keeps a string that the last collection did not reach and that its
// sweep has not yet freed (interning found it again).
void luaC_keepstring(lua_State* L, TLuaString* ts);
// The stress build's step: every call collects, or sweeps a little of what
// the last collection left, by turns.
void luaC_stressstep(lua_State* L);

// Collects when bytes in use have reached the threshold, and sweeps a step
// of what the last collection left when enough was allocated since the last
// step. In a build with THORNMERE_GC_STRESS every call does one of the two.
#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
inline void luaC_checkGC(lua_State* L) { luaC_stressstep(L); }
#else
inline void luaC_checkGC(lua_State* L) {
  if (G(L)->nblocks >= G(L)->GCnext) luaC_step(L);
}
#endif

// Pieces of a collection, also used by lua_close.
// Moves unreached userdata that have a __gc into the to-be-finalized list
// (all userdata with a __gc when `all`); returns the bytes moved.
lu_mem luaC_separateudata(lua_State* L, bool all = false);
// Runs the __gc of every userdata in the to-be-finalized list.
void luaC_callGCTM(lua_State* L);

// Frees every object of the state (closing). A mark in progress is dropped.
void luaC_freeall(lua_State* L);

// Traversal state handed to the thread-traversal hook.
struct GCState;
lua_State* luaC_traversedthread(GCState* st);
// Marks a value as reached (for the thread-traversal hook).
void luaC_markvalue(GCState* st, const TObject* o);
