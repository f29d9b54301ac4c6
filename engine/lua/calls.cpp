// Stack and call records, calls, protected calls, errors, coroutines and
// protected loading of chunks.
#include "engine/lua/calls.h"

#include <cstdlib>
#include <new>

#include "engine/lua/chunk.h"
#include "engine/lua/debuginfo.h"
#include "engine/lua/func.h"
#include "engine/lua/gc.h"
#include "engine/lua/memory.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/parser.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"
#include "engine/lua/vm.h"

namespace {

// Nested native calls from which an error ends the protected call at once
// with status 5 (200 + 200/8).
constexpr int kCcallsHardLimit = LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3);

// Places the error object of a finished protected call at `where` and sets
// the top just above it.
void seterrorobj(lua_State* L, int status, StkId where, const TObject& value) {
  switch (status) {
    case LUA_ERRMEM: setsvalue(where, G(L)->memerrmsg); break;
    case LUA_ERRERR: setsvalue(where, G(L)->errerrmsg); break;
    default: setobj(where, &value); break;
  }
  L->top = where + 1;
}

// Runs f under a recovery point; on error returns the status and the value.
int run_protected(lua_State* L, Pfunc f, void* ud, TObject* errvalue) {
  lua_longjmp lj{L->errorJmp, 0};
  L->errorJmp = &lj;
  G(L)->nrecover++;
  setnilvalue(errvalue);
  try {
    f(L, ud);
  } catch (const LuaError& e) {
    lj.status = e.status;
    *errvalue = e.value;
  } catch (const std::bad_alloc&) {
    lj.status = LUA_ERRMEM;
  }
  G(L)->nrecover--;
  L->errorJmp = lj.previous;
  return lj.status;
}

// The call-record array may have grown beyond the limit while an overflow
// was handled; bring it back once the overflow is over.
void restore_stack_limit(lua_State* L) {
  if (L->size_ci > LUA_MAXCALLS) {
    int inuse = static_cast<int>(L->ci - L->base_ci);
    if (inuse + 1 < LUA_MAXCALLS) luaD_shrinkCI(L, LUA_MAXCALLS);
  }
}

CallInfo* next_ci(lua_State* L) {
  if (L->ci == L->end_ci) {
    if (L->size_ci > LUA_MAXCALLS) luaD_throw(L, LUA_ERRERR);  // overflow while handling one
    luaD_reallocCI(L, 2 * L->size_ci);
    if (L->size_ci > LUA_MAXCALLS) luaG_runerror(L, "stack overflow");
  }
  return ++L->ci;
}

// Replaces a non-function at `func` by its __call metamethod, shifting the
// arguments up by one.
StkId tryfuncTM(lua_State* L, StkId func) {
  const TObject* tm = luaT_gettmbyobj(L, func, TM_CALL);
  if (!ttisfunction(tm)) luaG_typeerror(L, func, "call");
  TObject handler = *tm;
  std::ptrdiff_t funcr = savestack(L, func);
  luaD_checkstack(L, 1);
  func = restorestack(L, funcr);
  for (StkId p = L->top; p > func; p--) setobj(p, p - 1);
  L->top++;
  setobj(func, &handler);
  return func;
}

// Gathers the arguments beyond the fixed parameters into the table `arg`
// (with the count in "n") and pushes it after the parameters.
void adjust_varargs(lua_State* L, int nfixed, StkId firstarg) {
  int actual = static_cast<int>(L->top - firstarg);
  int nextra = actual - nfixed;
  if (nextra < 0) {
    for (; actual < nfixed; actual++) setnilvalue(L->top++);
    nextra = 0;
  }
  std::ptrdiff_t firstr = savestack(L, firstarg);
  Table* arg = luaH_new(L, nextra, 1);
  firstarg = restorestack(L, firstr);
  StkId extra = firstarg + nfixed;
  for (int i = 0; i < nextra; i++) setobj(luaH_setnum(L, arg, i + 1), extra + i);
  TObject count;
  setnvalue(&count, static_cast<lua_Number>(nextra));
  setobj(luaH_setstr(L, arg, luaS_newliteral(L, "n")), &count);
  extra = restorestack(L, firstr) + nfixed;
  L->top = extra;
  sethvalue(L->top, arg);
  L->top++;
}

}  // namespace

// ---- errors -----------------------------------------------------------------------

void luaD_throw(lua_State* L, int status) {
  if (L->errorJmp == nullptr && G(L)->nrecover == 0) {
    G(L)->panic(L);
    std::exit(EXIT_FAILURE);
  }
  if (L->errorJmp != nullptr) L->errorJmp->status = status;
  LuaError e{status, {}};
  if (L->top > L->stack) {
    e.value = *(L->top - 1);
  } else {
    setnilvalue(&e.value);
  }
  throw e;
}

int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud) {
  TObject ignored;
  return run_protected(L, f, ud, &ignored);
}

int luaD_pcall(lua_State* L, Pfunc func, void* u, std::ptrdiff_t oldtop, std::ptrdiff_t ef) {
  std::ptrdiff_t oldci = saveci(L, L->ci);
  int oldnCcalls = L->nCcalls;
  int oldccalls = G(L)->ccalls;
  lu_byte oldallowhook = L->allowhook;
  std::ptrdiff_t olderrfunc = L->errfunc;
  L->errfunc = ef;
  TObject errvalue;
  int status = run_protected(L, func, u, &errvalue);
  if (status != 0) {
    StkId where = restorestack(L, oldtop);
    luaF_close(L, where);
    seterrorobj(L, status, where, errvalue);
    L->nCcalls = oldnCcalls;
    G(L)->ccalls = oldccalls;
    L->ci = restoreci(L, oldci);
    L->base = L->ci->base;
    L->allowhook = oldallowhook;
    restore_stack_limit(L);
  }
  L->errfunc = olderrfunc;
  return status;
}

// ---- stack and call records ----------------------------------------------------------

namespace {

// Moves every pointer into the old stack block onto the new one.
void correctstack(lua_State* L, TObject* oldstack, TObject* newstack) {
  auto moved = [&](StkId p) { return newstack + (p - oldstack); };
  L->top = moved(L->top);
  L->base = moved(L->base);
  for (GCObject* up = L->openupval; up != nullptr; up = up->next) {
    auto* uv = static_cast<UpVal*>(up);
    uv->v = moved(uv->v);
  }
  for (CallInfo* ci = L->base_ci; ci <= L->ci; ci++) {
    ci->top = moved(ci->top);
    ci->base = moved(ci->base);
  }
}

// Installs a stack block of `newsize` slots (copying the old contents).
void install_stack(lua_State* L, TObject* newstack, int newsize) {
  int keep = L->stacksize < newsize ? L->stacksize : newsize;
  for (int i = 0; i < keep; i++) newstack[i] = L->stack[i];
  for (int i = keep; i < newsize; i++) setnilvalue(&newstack[i]);
  correctstack(L, L->stack, newstack);
  L->stack = newstack;
  L->stacksize = newsize;
  L->stack_last = newstack + (newsize - EXTRA_STACK - 1);
}

void install_ci(lua_State* L, CallInfo* newci, int newsize) {
  int inuse = static_cast<int>(L->ci - L->base_ci);
  int keep = L->size_ci < newsize ? L->size_ci : newsize;
  for (int i = 0; i < keep; i++) newci[i] = L->base_ci[i];
  L->base_ci = newci;
  L->ci = newci + inuse;
  L->size_ci = newsize;
  L->end_ci = newci + newsize - 1;
}

}  // namespace

void luaD_reallocstack(lua_State* L, int newsize) {
  TObject* newstack = luaM_newvector<TObject>(L, static_cast<std::size_t>(newsize));
  TObject* old = L->stack;
  int oldsize = L->stacksize;
  install_stack(L, newstack, newsize);
  luaM_freearray(L, old, static_cast<std::size_t>(oldsize));
}

bool luaD_shrinkstack(lua_State* L, int newsize) {
  void* block = luaM_tryrealloc(L, nullptr, 0, static_cast<lu_mem>(newsize) * sizeof(TObject));
  if (block == nullptr) return false;
  TObject* old = L->stack;
  int oldsize = L->stacksize;
  install_stack(L, static_cast<TObject*>(block), newsize);
  luaM_freearray(L, old, static_cast<std::size_t>(oldsize));
  return true;
}

void luaD_growstack(lua_State* L, int n) {
  long long newsize =
      n <= L->stacksize ? 2LL * L->stacksize : static_cast<long long>(L->stacksize) + n + EXTRA_STACK;
  if (newsize > LUA_MAXSTACK) {
    long long least = static_cast<long long>(L->stacksize) + n + EXTRA_STACK + 1;
    // Absurd requests become a script error, not a giant block; the message
    // fits in the extra slots that always follow the usable end.
    if (n < 0 || least > LUA_MAXSTACK) luaG_runerror(L, "stack overflow");
    newsize = LUA_MAXSTACK;
  }
  luaD_reallocstack(L, static_cast<int>(newsize));
}

void luaD_reallocCI(lua_State* L, int newsize) {
  CallInfo* newci = luaM_newvector<CallInfo>(L, static_cast<std::size_t>(newsize));
  CallInfo* old = L->base_ci;
  int oldsize = L->size_ci;
  install_ci(L, newci, newsize);
  luaM_freearray(L, old, static_cast<std::size_t>(oldsize));
}

bool luaD_shrinkCI(lua_State* L, int newsize) {
  void* block = luaM_tryrealloc(L, nullptr, 0, static_cast<lu_mem>(newsize) * sizeof(CallInfo));
  if (block == nullptr) return false;
  CallInfo* old = L->base_ci;
  int oldsize = L->size_ci;
  install_ci(L, static_cast<CallInfo*>(block), newsize);
  luaM_freearray(L, old, static_cast<std::size_t>(oldsize));
  return true;
}

// ---- calls -----------------------------------------------------------------------------

namespace {

int precall_general(lua_State* L, StkId func, int nresults);

}  // namespace

int luaD_precall(lua_State* L, StkId func, int nresults) {
  if (ttisfunction(func) && !clvalue(func)->isC) {
    // A script function with fixed parameters, enough stack, a free call
    // record and its registers known: the same frame as below, without the
    // checks that could grow or fail.
    Proto* p = toL(clvalue(func))->p;
    const int cleartop = p->cleartop;
    if (!p->is_vararg && cleartop != kClearUnknown && L->ci != L->end_ci &&
        L->stack_last - L->top > p->maxstacksize + 1) {
      StkId base = func + 1;
      StkId top = L->top;
      if (top > base + p->numparams) top = base + p->numparams;  // surplus arguments are dropped
      CallInfo* ci = ++L->ci;
      L->base = ci->base = base;
      StkId ftop = base + p->maxstacksize;
      ci->top = ftop;
      ci->savedpc = p->code;
      ci->state = CI_LOOPENTRY;
      ci->nresults = nresults;
      for (StkId clear = base + cleartop; top < clear; top++) setnilvalue(top);
      L->top = ftop;
      return PCR_LUA;
    }
  }
  return precall_general(L, func, nresults);
}

namespace {

// Everything else (kept apart so that the common case above needs no saved
// registers): __call, varargs, growing the stack or the records, and native
// functions.
[[gnu::noinline]] int precall_general(lua_State* L, StkId func, int nresults) {
  if (!ttisfunction(func)) func = tryfuncTM(L, func);
  std::ptrdiff_t funcr = savestack(L, func);
  Closure* cl = clvalue(func);
  if (!cl->isC) {
    Proto* p = toL(cl)->p;
    luaD_checkstack(L, p->maxstacksize + 1);
    func = restorestack(L, funcr);
    if (p->is_vararg) {
      adjust_varargs(L, p->numparams, func + 1);
    } else if (L->top > func + 1 + p->numparams) {
      L->top = func + 1 + p->numparams;  // surplus arguments are dropped
    }
    CallInfo* ci = next_ci(L);
    func = restorestack(L, funcr);
    L->base = ci->base = func + 1;
    ci->top = L->base + p->maxstacksize;
    ci->savedpc = p->code;
    ci->state = CI_LOOPENTRY;
    ci->nresults = nresults;
    if (p->cleartop == kClearUnknown) luaV_prepare(p);
    while (L->top < ci->top) setnilvalue(L->top++);
    L->top = ci->top;
    return PCR_LUA;
  }
  luaD_checkstack(L, LUA_MINSTACK);
  CallInfo* ci = next_ci(L);
  func = restorestack(L, funcr);
  L->base = ci->base = func + 1;
  ci->top = L->top + LUA_MINSTACK;
  ci->state = CI_C;
  ci->nresults = nresults;
  ci->savedpc = nullptr;
  int n = (*toC(clvalue(func))->f)(L);
  if (n < 0) return PCR_YIELD;
  int available = static_cast<int>(L->top - L->base);
  if (n > available) n = available;  // a native function cannot return more than it has
  luaD_poscall(L, L->top - n);
  return PCR_C;
}

}  // namespace

void luaD_poscall(lua_State* L, StkId firstResult) {
  CallInfo* ci = L->ci;
  StkId res = ci->base - 1;
  int wanted = ci->nresults;
  L->ci = ci - 1;
  L->base = L->ci->base;
  if (wanted == LUA_MULTRET) {
    while (firstResult < L->top) setobj(res++, firstResult++);
  } else {
    for (; wanted > 0 && firstResult < L->top; wanted--) setobj(res++, firstResult++);
    for (; wanted > 0; wanted--) setnilvalue(res++);
  }
  L->top = res;
}

void luaD_enternative(lua_State* L) {
  global_State* g = G(L);
  L->nCcalls++;  // per thread: no yield across it
  if (++g->ccalls >= LUA_MAXCCALLS) {
    if (g->ccalls == LUA_MAXCCALLS) {
      luaG_runerror(L, "C stack overflow");
    } else if (g->ccalls >= kCcallsHardLimit) {
      luaD_throw(L, LUA_ERRERR);
    }
  }
}

void luaD_call(lua_State* L, StkId func, int nresults) {
  luaD_enternative(L);
  if (luaD_precall(L, func, nresults) == PCR_LUA) luaV_execute(L);
  luaD_leavenative(L);
  luaC_checkGC(L);
}

// ---- coroutines ---------------------------------------------------------------------------

namespace {

void resume_body(lua_State* L, void* ud) {
  int nargs = *static_cast<int*>(ud);
  CallInfo* ci = L->ci;
  if (ci == L->base_ci) {
    if (luaD_precall(L, L->top - (nargs + 1), LUA_MULTRET) == PCR_LUA) luaV_execute(L);
  } else {
    // Finish the native call that yielded, with the arguments as its results.
    ci->state &= ~CI_YIELD;
    luaD_poscall(L, L->top - nargs);
    if (!(L->ci->state & CI_C)) luaV_execute(L);
  }
}

int resume_error(lua_State* L, const char* msg) {
  setsvalue(L->top, luaS_new(L, msg));
  incr_top(L);
  return LUA_ERRRUN;
}

}  // namespace

int lua_resume(lua_State* L, int nargs) {
  CallInfo* ci = L->ci;
  if (ci == L->base_ci) {
    if (nargs >= L->top - L->base) return resume_error(L, "cannot resume dead coroutine");
  } else if (!(ci->state & CI_YIELD)) {
    return resume_error(L, "cannot resume non-suspended coroutine");
  }
  int available = static_cast<int>(L->top - L->base);
  if (nargs < 0) nargs = 0;
  if (nargs > available) nargs = available;
  global_State* g = G(L);
  int oldccalls = g->ccalls;
  // A resume nests native frames like a call; chains of coroutines
  // resuming each other share the one native limit.
  if (oldccalls + 1 >= LUA_MAXCCALLS) return resume_error(L, "C stack overflow");
  g->ccalls = oldccalls + 1;
  lu_byte oldallowhook = L->allowhook;
  L->nCcalls = 0;
  TObject errvalue;
  int status = run_protected(L, resume_body, &nargs, &errvalue);
  g->ccalls = oldccalls;
  if (status != 0) {
    // The coroutine is dead: back to its base level with the error object.
    L->ci = L->base_ci;
    L->base = L->ci->base;
    L->nCcalls = 0;
    luaF_close(L, L->base);
    seterrorobj(L, status, L->base, errvalue);
    L->allowhook = oldallowhook;
    restore_stack_limit(L);
  }
  return status;
}

int lua_isyielded(lua_State* L) { return L->ci != L->base_ci && (L->ci->state & CI_YIELD) != 0; }

void lua_resetthread(lua_State* L) {
  luaF_close(L, L->stack);
  L->ci = L->base_ci;
  L->ci->state = CI_C;
  L->base = L->top = L->ci->base;
  L->nCcalls = 0;
  L->errfunc = 0;
  restore_stack_limit(L);
}

int lua_yield(lua_State* L, int nresults) {
  CallInfo* ci = L->ci;
  if (L->nCcalls > 0) luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
  if (ci->state & CI_C) {
    if ((ci - 1)->state & CI_C) luaG_runerror(L, "cannot yield a C function");
    int available = static_cast<int>(L->top - L->base);
    if (nresults > available) nresults = available;
    if (nresults < 0) nresults = 0;
    StkId from = L->top - nresults;
    if (from > L->base) {
      for (int i = 0; i < nresults; i++) setobj(L->base + i, from + i);
      L->top = L->base + nresults;
    }
  }
  ci->state |= CI_YIELD;
  return -1;
}

// ---- loading ------------------------------------------------------------------------------

namespace {

struct ParserJob {
  ZIO* z;
  Mbuffer buff;
  int bin;
};

void parser_body(lua_State* L, void* ud) {
  auto* job = static_cast<ParserJob*>(ud);
  luaC_checkGC(L);
  ZIO* z = job->z;
  if (!job->bin && luaZ_lookahead16(z) == 0xFEFF) {
    // FF FE: little-endian 16-bit text follows.
    zgetc(z);
    zgetc(z);
    z->wide = 1;
  }
  Proto* tf = job->bin ? luaU_undump(L, z, &job->buff) : luaY_parser(L, z, &job->buff);
  Closure* cl = luaF_newLclosure(L, 0, gt(L));
  toL(cl)->p = tf;
  setclvalue(L->top, cl);
  incr_top(L);
}

}  // namespace

int luaD_protectedparser(lua_State* L, ZIO* z, int bin) {
  ParserJob job{z, {nullptr, 0}, bin};
  int status = luaD_pcall(L, parser_body, &job, savestack(L, L->top), L->errfunc);
  luaZ_freebuffer(L, &job.buff);
  return status;
}
