// Opening and closing states, coroutine states.
#include "engine/lua/state.h"

#include "engine/lua/calls.h"
#include "engine/lua/func.h"
#include "engine/lua/gc.h"
#include "engine/lua/lexer.h"
#include "engine/lua/memory.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

namespace {

// Builds a Lua state in two phases and tears it down again. Opening takes the two root structures
// straight from the allocator and gives their fields harmless values, then runs open_body under
// protection for the work that may raise errors. Since those values mark what was never built,
// close_state serves both a failed opening and a normal close. Coroutines reuse the same field
// setup and stack builder but share the global state, and their blocks are charged to the creating
// thread. Closing runs finalizers first, while the state still works, and frees memory afterwards.
int default_panic(lua_State*) { return 0; }

// Thread fields before the thread owns a stack (step 2 of opening).
void preinit_state(lua_State* L) {
  L->next = nullptr;
  L->tt = LUA_TTHREAD;
  L->marked = 0;
  L->top = nullptr;
  L->base = nullptr;
  L->l_G = nullptr;
  // Null pointers here tell free_stack, luaE_threadsize and the closing code that no stack exists
  // yet, so a half-built thread can be measured and freed.
  L->ci = nullptr;
  L->stack_last = nullptr;
  L->stack = nullptr;
  L->stacksize = 0;
  L->end_ci = nullptr;
  L->base_ci = nullptr;
  L->size_ci = 0;
  L->nCcalls = 0;
  L->allowhook = 1;
  setnilvalue(&L->_gt);
  L->openupval = nullptr;
  L->gclist = nullptr;
  L->errorJmp = nullptr;
  L->errfunc = 0;
  L->scratch = 0;
}

// Stack of 40 + 5 slots and 8 call records; the first record is a native
// one whose function slot holds nil. Blocks are charged to `owner`.
void stack_init(lua_State* L1, lua_State* owner) {
  constexpr int kSlots = BASIC_STACK_SIZE + EXTRA_STACK;
  CallInfo* cis = luaM_newvector<CallInfo>(owner, BASIC_CI_SIZE);
  StkId stack;
  try {
    stack = luaM_newvector<TObject>(owner, kSlots);
  } catch (...) {
    // The records are not yet stored in L1, so free_stack could not find them if the second
    // allocation fails.
    luaM_freearray(owner, cis, BASIC_CI_SIZE);
    throw;
  }
  for (int i = 0; i < kSlots; i++) setnilvalue(&stack[i]);
  L1->stack = stack;
  L1->stacksize = kSlots;
  // With 45 slots this is stack + 39, which leaves the 5 extra slots above it as headroom.
  L1->stack_last = stack + (kSlots - EXTRA_STACK - 1);
  L1->base_ci = cis;
  L1->size_ci = BASIC_CI_SIZE;
  // Points at the last record, not past it: cis + 7 for 8 records.
  L1->end_ci = cis + BASIC_CI_SIZE - 1;
  L1->ci = cis;
  CallInfo* ci = L1->ci;
  ci->state = CI_C;
  ci->nresults = 0;
  ci->savedpc = nullptr;
  setnilvalue(stack);  // the function slot of the first record
  L1->top = stack + 1;
  L1->base = ci->base = L1->top;
  ci->top = L1->top + LUA_MINSTACK;
}

// Passes the current sizes, which must match the allocated blocks. Clearing the pointers makes a
// second call harmless.
void free_stack(lua_State* owner, lua_State* L1) {
  if (L1->base_ci != nullptr) luaM_freearray(owner, L1->base_ci, static_cast<std::size_t>(L1->size_ci));
  if (L1->stack != nullptr) luaM_freearray(owner, L1->stack, static_cast<std::size_t>(L1->stacksize));
  L1->base_ci = nullptr;
  L1->stack = nullptr;
}

// Makes a string and fixes it so that the collector keeps it without any reference from a script.
TLuaString* fixed_string(lua_State* L, const char* text) {
  TLuaString* s = luaS_new(L, text);
  luaS_fix(L, s);
  return s;
}

// Steps 4 to 12 of opening, run under protection.
void open_body(lua_State* L, void*) {
  global_State* g = G(L);
  stack_init(L, L);
  for (auto& slot : g->typetables) setnilvalue(&slot);
  Table* dm = luaH_new(L, 0, 0);
  // The default metatable is its own metatable, and the tables made below for each type tag from 1
  // up also point to it.
  dm->metatable = dm;
  sethvalue(defaultmeta(L), dm);
  for (int tag = 1; tag < LUA_NUMTYPETABLES; tag++) {
    Table* t = luaH_new(L, 0, 0);
    t->metatable = dm;
    sethvalue(typetable(L, tag), t);
  }
  sethvalue(gt(L), luaH_new(L, 0, 4));
  sethvalue(registry(L), luaH_new(L, 4, 4));
  // The string table has no buckets until now, so this must come before the steps that create
  // strings.
  luaS_resize(L, MINSTRTABSIZE);
  luaT_init(L);
  luaX_init(L);
  // Made in advance, because there may be no room to build the message once memory has run out.
  g->memerrmsg = fixed_string(L, "not enough memory");
  g->errerrmsg = fixed_string(L, "error in error handling");
  g->protectkey = fixed_string(L, "__metatable");
  luaC_setthreshold(g, 4 * g->nblocks);
  std::size_t initial = luaM_processbuffersize();
  if (initial > 0) luaZ_resizebuffer(L, &g->buff, initial);
}

// Frees every object and then the state itself.
void close_state(lua_State* L) {
  global_State* g = G(L);
  // Open upvalues refer to stack slots, so they are closed before the objects and the stack go.
  if (L->stack != nullptr) luaF_close(L, L->stack);
  // Everything goes now: each object straight back to malloc, in one pass,
  // rather than onto the lists of free small blocks and then off them again.
  luaM_releasesmall(g);
  g->smallcache = false;
  luaC_freeall(L);
  if (g->strt.hash != nullptr) luaM_freearray(L, g->strt.hash, static_cast<std::size_t>(g->strt.size));
  g->strt.hash = nullptr;
  g->strt.size = 0;
  luaZ_freebuffer(L, &g->buff);
  free_stack(L, L);
  luaM_releasesmall(g);
  // Copied out because g is freed first and the allocator is still needed to free L.
  lua_Allocator alloc = g->alloc;
  void* data = g->allocdata;
  alloc(data, g, sizeof(global_State), 0, 0, 0);
  alloc(data, L, sizeof(lua_State), 0, 0, 0);
}

// Adapts luaC_callGCTM to the signature that luaD_rawrunprotected expects; the second argument is
// unused.
void call_all_finalizers(lua_State* L, void*) { luaC_callGCTM(L); }

}  // namespace

// Returns null if either root block or any later opening step fails, with everything allocated so
// far released.
lua_State* lua_open(void) {
  void* data = nullptr;
  lua_Allocator alloc = luaM_processalloc(&data);
  auto* L = static_cast<lua_State*>(alloc(data, nullptr, 0, sizeof(lua_State), 0, 0));
  if (L == nullptr) return nullptr;
  preinit_state(L);
  auto* g = static_cast<global_State*>(alloc(data, nullptr, 0, sizeof(global_State), 0, 0));
  if (g == nullptr) {
    alloc(data, L, sizeof(lua_State), 0, 0, 0);
    return nullptr;
  }
  L->l_G = g;
  g->strt.hash = nullptr;
  g->strt.nuse = 0;
  g->strt.size = 0;
  g->strt.oldhash = nullptr;
  g->strt.oldsize = 0;
  g->alloc = alloc;
  g->allocdata = data;
  luaM_initsmall(g);
  for (auto& list : g->rootgc) list = nullptr;
  g->nextstripe = 0;
  g->rootudata = nullptr;
  g->tmudata = nullptr;
  g->buff.buffer = nullptr;
  g->buff.buffsize = 0;
  g->GCthreshold = 0;  // the state is unfinished
  g->GCnext = 0;
  // Both root blocks bypassed the accounting, so their sizes are entered by hand.
  g->nblocks = sizeof(lua_State) + sizeof(global_State);
  for (int k = 0; k < GCSTRIPES; k++) {
    g->sweepgc[k] = nullptr;
    // An empty list's sweep position is the address of its own head.
    g->sweeppos[k] = &g->sweepgc[k];
  }
  g->sweepstr = kNoStringSweep;
  g->sweeplists = false;
  g->sweeping = false;
  g->sweepdebt = 0;
  g->fixedstrings = 0;
  g->fixedbytes = 0;
  g->bufferbytes = 0;
  g->openupvalbytes = 0;
  g->stresstick = 0;
  g->marking = false;
  g->mark = GCState{};
  g->spreadfrom = kSpreadMarkBytes;
  g->markstep = kMarkStepWork;
  g->tablepiece = kTablePiece;
  g->panic = default_panic;
  setnilvalue(&g->_registry);
  setnilvalue(&g->_defaultmeta);
  g->mainthread = L;
  Node* dummy = g->dummynode;
  setnilvalue(gval(dummy));
  dummy->i_key.tt = LUA_TNIL;
  dummy->i_key.value.gc = nullptr;
  dummy->i_key.next = 0;
  for (auto& name : g->tmname) name = nullptr;
  for (auto& slot : g->typetables) setnilvalue(&slot);
  g->traversehook = nullptr;
  g->memerrmsg = nullptr;
  g->errerrmsg = nullptr;
  g->protectkey = nullptr;
  g->nrecover = 0;
  g->ccalls = 0;
  for (auto& entry : g->strcache) entry = nullptr;
  if (luaD_rawrunprotected(L, open_body, nullptr) != 0) {
    close_state(L);
    return nullptr;
  }
  return L;
}

void lua_close(lua_State* L) {
  // Any coroutine may be passed in; closing always proceeds on the main thread.
  L = G(L)->mainthread;
  luaF_close(L, L->stack);
  luaC_separateudata(L, true);
  L->errfunc = 0;
  // Run every finalizer; a failing one restarts the pass with the rest.
  do {
    // An error can leave call records, stack top and call depths anywhere, so each pass starts
    // again from the base level.
    L->ci = L->base_ci;
    L->base = L->top = L->ci->base;
    L->nCcalls = 0;
    G(L)->ccalls = 0;
  } while (luaD_rawrunprotected(L, call_all_finalizers, nullptr) != 0);
  close_state(L);
}

lua_State* luaE_newthread(lua_State* L) {
  // Collects before allocating, while there is no unreferenced new thread to lose.
  luaC_checkGC(L);
  auto* L1 = luaM_new<lua_State>(L);
  preinit_state(L1);
  L1->l_G = G(L);
  // Linked before its stack exists, so that if stack_init raises an error the collector still owns
  // the thread.
  luaC_link(L, L1, LUA_TTHREAD);
  stack_init(L1, L);
  // Copies the reference, so both threads start with the same globals table.
  setobj(gt(L1), gt(L));
  return L1;
}

// A fresh thread counts the structure plus 8 call records and 45 slots; the sum follows the
// current sizes.
lu_mem luaE_threadsize(const lua_State* L1) {
  lu_mem bytes = sizeof(lua_State);
  if (L1->base_ci != nullptr) bytes += sizeof(CallInfo) * static_cast<lu_mem>(L1->size_ci);
  if (L1->stack != nullptr) bytes += sizeof(TObject) * static_cast<lu_mem>(L1->stacksize);
  return bytes;
}

// Upvalues are closed while the stack they point into is still there, and the structure holding
// the pointers goes last.
void luaE_freethread(lua_State* L, lua_State* L1) {
  if (L1->stack != nullptr) luaF_close(L1, L1->stack);
  free_stack(L, L1);
  luaM_freeobj(L, L1);
}
