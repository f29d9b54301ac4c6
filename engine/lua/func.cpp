// Prototypes, closures and upvalues.
#include "engine/lua/func.h"

#include "engine/lua/gc.h"
#include "engine/lua/memory.h"
#include "engine/lua/state.h"

// Creates, measures and frees prototypes and closures, and manages the upvalues through which
// closures share variables. New objects get empty fields before luaC_link hands them to the
// collector, which later calls the size and free functions here. An upvalue starts open on the
// thread's openupval list, pointing at a stack slot, until luaF_close gives it its own copy of the
// value.
Proto* luaF_newproto(lua_State* L) {
  auto* f = luaM_new<Proto>(L);
  f->nups = 0;
  f->numparams = 0;
  f->is_vararg = 0;
  f->maxstacksize = 0;
  f->quickens = 0;
  f->cleartop = kClearUnknown;
  f->entries = 0;
  f->sizek = 0;
  f->k = nullptr;
  f->code = nullptr;
  f->p = nullptr;
  f->lineinfo = nullptr;
  f->locvars = nullptr;
  f->upvalues = nullptr;
  f->source = nullptr;
  f->sizecode = 0;
  f->sizelineinfo = 0;
  f->sizep = 0;
  f->sizelocvars = 0;
  f->sizeupvalues = 0;
  f->lineDefined = 0;
  f->gclist = nullptr;
  luaC_link(L, f, LUA_TPROTO);
  return f;
}

// Must agree with what luaF_freeproto releases: the collector takes these bytes off its count
// before the sweep frees them.
lu_mem luaF_protosize(const Proto* f) {
  auto bytes = [](int n, std::size_t each) { return static_cast<lu_mem>(n) * each; };
  return sizeof(Proto) + bytes(f->sizecode, sizeof(Instruction)) + bytes(f->sizep, sizeof(Proto*)) +
         bytes(f->sizek, sizeof(TObject)) + bytes(f->sizelineinfo, sizeof(int)) +
         bytes(f->sizelocvars, sizeof(LocVar)) + bytes(f->sizeupvalues, sizeof(TLuaString*));
}

void luaF_freeproto(lua_State* L, Proto* f) {
  luaM_freearray(L, f->code, static_cast<std::size_t>(f->sizecode));
  luaM_freearray(L, f->p, static_cast<std::size_t>(f->sizep));
  luaM_freearray(L, f->k, static_cast<std::size_t>(f->sizek));
  luaM_freearray(L, f->lineinfo, static_cast<std::size_t>(f->sizelineinfo));
  luaM_freearray(L, f->locvars, static_cast<std::size_t>(f->sizelocvars));
  luaM_freearray(L, f->upvalues, static_cast<std::size_t>(f->sizeupvalues));
  luaM_freeobj(L, f);
}

Closure* luaF_newCclosure(lua_State* L, int nelems, const TObject* env) {
  auto* c = static_cast<CClosure*>(luaM_realloc(L, nullptr, 0, sizeCclosure(nelems)));
  c->isC = 1;
  // The count must fit in lu_byte, because luaF_closuresize recomputes the block's size from it
  // when freeing.
  c->nupvalues = static_cast<lu_byte>(nelems);
  c->gclist = nullptr;
  setobj(&c->g, env);
  c->f = nullptr;
  TObject* up = c->upvalue;
  for (int i = 0; i < nelems; i++) setnilvalue(&up[i]);
  luaC_link(L, c, LUA_TFUNCTION);
  return c;
}

Closure* luaF_newLclosure(lua_State* L, int nelems, const TObject* env) {
  auto* c = static_cast<LClosure*>(luaM_realloc(L, nullptr, 0, sizeLclosure(nelems)));
  c->isC = 0;
  c->nupvalues = static_cast<lu_byte>(nelems);
  c->gclist = nullptr;
  setobj(&c->g, env);
  c->p = nullptr;
  UpVal** up = c->upvals;
  // The collector skips null entries, so a closure may be traversed before its upvalues are filled
  // in.
  for (int i = 0; i < nelems; i++) up[i] = nullptr;
  luaC_link(L, c, LUA_TFUNCTION);
  return c;
}

lu_mem luaF_closuresize(const Closure* c) {
  return c->isC ? sizeCclosure(c->nupvalues) : sizeLclosure(c->nupvalues);
}

void luaF_freeclosure(lua_State* L, Closure* c) { luaM_free(L, c, luaF_closuresize(c)); }

UpVal* luaF_findupval(lua_State* L, StkId level) {
  // The list runs from the highest stack slot down. With slots 9, 5 and 2 open, level 6 stops at 5
  // and is inserted between 9 and 5.
  GCObject** link = &L->openupval;
  while (*link != nullptr) {
    auto* uv = static_cast<UpVal*>(*link);
    if (uv->v < level) break;
    if (uv->v == level) return uv;
    link = &uv->next;
  }
  auto* uv = luaM_new<UpVal>(L);
  // Open upvalues are outside the swept lists, so their bytes are counted apart until luaF_close.
  G(L)->openupvalbytes += sizeof(UpVal);
  uv->tt = LUA_TUPVAL;
  uv->marked = 0;
  uv->v = level;
  setnilvalue(&uv->value);
  uv->next = *link;
  *link = uv;
  return uv;
}

void luaF_close(lua_State* L, StkId level) {
  while (L->openupval != nullptr) {
    auto* uv = static_cast<UpVal*>(L->openupval);
    if (uv->v < level) break;
    L->openupval = uv->next;
    setobj(&uv->value, uv->v);
    // Pointing at its own value is what marks an upvalue as closed; the copy must come first,
    // while v still addresses the stack.
    uv->v = &uv->value;
    uv->marked = 0;
    G(L)->openupvalbytes -= sizeof(UpVal);
    luaC_link(L, uv, LUA_TUPVAL);
  }
}

// Relies on locvars being ordered by startpc; endpc is exclusive. With ranges [0,10), [2,5) and
// [6,9), number 2 at pc 7 skips the second and names the third.
const char* luaF_getlocalname(const Proto* f, int local_number, int pc) {
  for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++) {
    if (pc < f->locvars[i].endpc) {
      local_number--;
      if (local_number == 0) return getstr(f->locvars[i].varname);
    }
  }
  return nullptr;
}
