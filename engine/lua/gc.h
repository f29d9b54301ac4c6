// The stop-the-world mark-and-sweep collector.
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

// A full collection: mark from the roots, clear weak tables, set aside
// unreached userdata with __gc, sweep, shrink buffers, set the new
// threshold (2 x bytes in use - bytes set aside), run the __gc metamethods.
void luaC_collectgarbage(lua_State* L);

// Collects when bytes in use have reached the threshold. In a build with
// THORNMERE_GC_STRESS every call collects.
#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
inline void luaC_checkGC(lua_State* L) { luaC_collectgarbage(L); }
#else
inline void luaC_checkGC(lua_State* L) {
  if (G(L)->nblocks >= G(L)->GCthreshold) luaC_collectgarbage(L);
}
#endif

// Pieces of a collection, also used by lua_close.
// Moves unreached userdata that have a __gc into the to-be-finalized list
// (all userdata with a __gc when `all`); returns the bytes moved.
lu_mem luaC_separateudata(lua_State* L, bool all = false);
// Runs the __gc of every userdata in the to-be-finalized list.
void luaC_callGCTM(lua_State* L);
// Frees unmarked objects (every object when `all`) and clears marks.
void luaC_sweep(lua_State* L, bool all);

// Frees every object of the state (closing).
void luaC_freeall(lua_State* L);

// Traversal state handed to the thread-traversal hook.
struct GCState;
lua_State* luaC_traversedthread(GCState* st);
// Marks a value as reached (for the thread-traversal hook).
void luaC_markvalue(GCState* st, const TObject* o);
