// Positions and names for error messages, the stack-inspection functions of
// the public interface, and the runtime's error raising helpers.
#include "engine/lua/debuginfo.h"

#include <cstdarg>
#include <cstring>

#include "engine/lua/calls.h"
#include "engine/lua/func.h"
#include "engine/lua/metamethods.h"
#include "engine/lua/opcodes.h"
#include "engine/lua/strings.h"
#include "engine/lua/vm.h"

namespace {

// Turns call records into source lines and variable names by reading each function's line table
// and bytecode, and raises errors that carry them. On the error side, the specific helpers name
// the offending value through object_name and pass to luaG_runerror, which formats the text, adds
// the position and ends in luaG_errormsg, where the throw happens. On the inspection side,
// lua_getstack stores a record index in ar->i_ci and lua_getinfo reads it back, so it must run
// first unless the request starts with '>'. Both sides take the current instruction from the
// record's savedpc.
inline bool is_script(const CallInfo* ci) { return (ci->state & CI_C) == 0; }

// The running function sits in the slot just below its frame's base. Only script closures have a
// prototype, so callers check is_script first.
inline const Proto* frame_proto(const CallInfo* ci) { return toL(clvalue(ci->base - 1))->p; }

int line_of(const Proto* p, int pc) {
  // 0 means the line is unknown; luaG_currentline uses -1 for frames that have no script position
  // at all.
  if (p->lineinfo == nullptr || pc < 0 || pc >= p->sizelineinfo) return 0;
  return p->lineinfo[pc];
}

// Finds the last instruction before `lastpc` that may have written register
// `reg`, following forward jumps that stay before lastpc (so code that the
// jump skips is not blamed). Returns the position, or -1 when none.
int find_setter(const Proto* p, int lastpc, int reg) {
  int setter = -1;
  for (int pc = 0; pc < lastpc && pc < p->sizecode; pc++) {
    Instruction i = p->code[pc];
    int op = op_of(i);
    if (!op_valid(op)) continue;
    int a = arg_a(i);
    switch (op) {
      case OP_LOADNIL:
        // LOADNIL clears the whole range A to B: with A = 2 and B = 4 it sets registers 2, 3 and
        // 4.
        if (a <= reg && reg <= arg_b(i)) setter = pc;
        break;
      case OP_SELF:
        if (reg == a || reg == a + 1) setter = pc;
        break;
      case OP_CALL:
      case OP_TAILCALL:
      case OP_TFORLOOP:
        if (reg >= a) setter = pc;  // results land anywhere above the base
        break;
      case OP_JMP:
      case OP_FORLOOP:
      case OP_TFORPREP: {
        int dest = pc + 1 + arg_sbx(i);
        // The loop's own pc++ makes the final step: at pc 3 with offset 4, pc becomes 7 here and
        // resumes at 8. Backward jumps are not followed, so the scan always ends.
        if (pc < dest && dest <= lastpc) pc += arg_sbx(i);
        break;
      }
      case OP_CLOSURE: {
        if (a == reg) setter = pc;
        int bx = arg_bx(i);
        if (bx < p->sizep) pc += p->p[bx]->nups;  // skip the upvalue descriptions
        break;
      }
      default:
        if (op_has(static_cast<OpCode>(op), kPropSetsA) && a == reg) setter = pc;
        break;
    }
  }
  return setter;
}

const char* string_constant(const Proto* p, int index) {
  if (index < 0 || index >= p->sizek || !ttisstring(&p->k[index])) return nullptr;
  return svalue(&p->k[index]);
}

// Kind of name ("local", "global", "field", "method") of register `reg` of a
// script frame, with the name in *name; null when nothing useful is known.
const char* object_name(lua_State* L, CallInfo* ci, int reg, const char** name, int depth = 0) {
  // Each MOVE that is followed costs one level of recursion, and the depth limit bounds it.
  if (!is_script(ci) || depth > 250) return nullptr;
  const Proto* p = frame_proto(ci);
  int pc = luaG_currentpc(L, ci);
  if (pc < 0) return nullptr;
  *name = luaF_getlocalname(p, reg + 1, pc);
  // An active local wins over any guess from the bytecode. Locals are counted from 1 in this
  // lookup, registers from 0, hence reg + 1.
  if (*name != nullptr) return "local";
  int at = find_setter(p, pc, reg);
  if (at < 0) return nullptr;
  Instruction i = p->code[at];
  switch (op_of(i)) {
    case OP_GETGLOBAL: *name = string_constant(p, arg_bx(i)); return *name != nullptr ? "global" : nullptr;
    case OP_MOVE: {
      int b = arg_b(i);
      // Following only copies from a lower register makes the register number fall at each step,
      // so the search cannot loop.
      if (b < arg_a(i)) return object_name(L, ci, b, name, depth + 1);
      return nullptr;
    }
    case OP_GETTABLE:
    case OP_SELF: {
      int c = arg_c(i);
      // A key held in a register is known only at run time, so there is no name to report.
      if (!rk_is_const(c)) return nullptr;
      *name = string_constant(p, rk_const_index(c));
      if (*name == nullptr) return nullptr;
      return op_of(i) == OP_GETTABLE ? "field" : "method";
    }
    default: return nullptr;
  }
}

// Name under which the function of record `ci` was called.
const char* function_name(lua_State* L, CallInfo* ci, const char** name) {
  // After a tail call the record below is no longer the real caller. The base_ci test must come
  // before ci - 1 is read, as the first record has none below it.
  if ((is_script(ci) && ci_tailcalls(ci) > 0) || ci == L->base_ci || !is_script(ci - 1)) return nullptr;
  CallInfo* caller = ci - 1;
  int pc = luaG_currentpc(L, caller);
  if (pc < 0) return nullptr;
  Instruction i = frame_proto(caller)->code[pc];
  if (op_of(i) == OP_CALL || op_of(i) == OP_TAILCALL) return object_name(L, caller, arg_a(i), name);
  return nullptr;
}

// The value may be a constant or an upvalue outside the stack, so each slot is tested for equality
// instead of ordering unrelated pointers.
bool in_frame(const CallInfo* ci, const TObject* o) {
  for (const TObject* p = ci->base; p < ci->top; p++)
    if (p == o) return true;
  return false;
}

// A name for a function that is the value of a global.
const char* global_name(lua_State* L, const TObject* f) {
  if (!ttistable(gt(L))) return nullptr;
  Table* g = hvalue(gt(L));
  // Only string keys count. If several globals hold the function, the first match from the end of
  // the node array is returned.
  for (int n = sizenode(g) - 1; n >= 0; n--) {
    const Node* node = &g->node[n];
    if (gkeytt(node) == LUA_TSTRING && luaO_rawequalObj(f, gval(node))) {
      TObject key;
      getnodekey(&key, node);
      return svalue(&key);
    }
  }
  return nullptr;
}

void function_info(lua_Debug* ar, const TObject* func) {
  Closure* cl = clvalue(func);
  if (cl->isC) {
    ar->source = "=[C]";
    ar->linedefined = -1;
    ar->what = "C";
  } else {
    const Proto* p = toL(cl)->p;
    ar->source = p->source != nullptr ? getstr(p->source) : "=?";
    ar->linedefined = p->lineDefined;
    ar->what = ar->linedefined == 0 ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

void tailcall_info(lua_State* L, lua_Debug* ar) {
  ar->name = "";
  ar->namewhat = "";
  ar->what = "tail";
  ar->linedefined = -1;
  ar->currentline = -1;
  ar->source = "=(tail call)";
  luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
  ar->nups = 0;
  // Leaves nil in the slot that lua_getinfo exposes when 'f' is requested, since the lost function
  // cannot be recovered.
  setnilvalue(L->top);
}

// An unknown letter makes the result 0, but the remaining letters are still filled in. A null ci
// means the function is not tied to a call, so it has no current line or caller.
int fill_info(lua_State* L, const char* what, lua_Debug* ar, const TObject* f, CallInfo* ci) {
  int status = 1;
  for (; *what != '\0'; what++) {
    switch (*what) {
      case 'S': function_info(ar, f); break;
      case 'l': ar->currentline = ci != nullptr ? luaG_currentline(L, ci) : -1; break;
      case 'u': ar->nups = clvalue(f)->nupvalues; break;
      case 'n':
        ar->namewhat = ci != nullptr ? function_name(L, ci, &ar->name) : nullptr;
        if (ar->namewhat == nullptr) {
          ar->name = global_name(L, f);
          ar->namewhat = ar->name != nullptr ? "global" : "";
        }
        break;
      // Written above the top without raising it; lua_getinfo does that once all letters are
      // handled.
      case 'f': setobj(L->top, f); break;
      default: status = 0; break;
    }
  }
  return status;
}

// Puts "source:line: " in front of the message on top of the stack when the
// running function is a script function.
void add_position(lua_State* L, const char* msg) {
  CallInfo* ci = L->ci;
  if (!is_script(ci)) return;
  char buff[LUA_IDSIZE];
  const Proto* p = frame_proto(ci);
  luaO_chunkid(buff, p->source != nullptr ? getstr(p->source) : "=?", LUA_IDSIZE);
  // The new string is pushed above the old one, which keeps msg valid while it is being formatted.
  luaO_pushfstring(L, "%s:%d: %s", buff, luaG_currentline(L, ci), msg);
}

}  // namespace

int luaG_currentpc(lua_State*, CallInfo* ci) {
  if (!is_script(ci)) return -1;
  const Proto* p = frame_proto(ci);
  // savedpc points at the next instruction, so one is subtracted: code + 5 means instruction 4 is
  // current.
  return static_cast<int>(ci->savedpc - p->code) - 1;
}

int luaG_currentline(lua_State* L, CallInfo* ci) {
  int pc = luaG_currentpc(L, ci);
  if (pc < 0) return -1;
  return line_of(frame_proto(ci), pc);
}

void luaG_typeerror(lua_State* L, const TObject* o, const char* opname) {
  const char* name = nullptr;
  const char* tname = luaT_typename(ttype(o));
  // Only a value inside the running frame has a register number, which is its distance from
  // L->base.
  const char* kind =
      in_frame(L->ci, o) ? object_name(L, L->ci, static_cast<int>(o - L->base), &name) : nullptr;
  if (kind != nullptr) luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", opname, kind, name, tname);
  luaG_runerror(L, "attempt to %s a %s value", opname, tname);
}

void luaG_concaterror(lua_State* L, const TObject* p1, const TObject* p2) {
  if (ttisstring(p1)) p1 = p2;
  luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2) {
  TObject tmp;
  if (luaV_tonumber(p1, &tmp) == nullptr) p2 = p1;  // the first operand is the culprit
  luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2) {
  const char* t1 = luaT_typename(ttype(p1));
  const char* t2 = luaT_typename(ttype(p2));
  if (t1[2] == t2[2]) luaG_runerror(L, "attempt to compare two %s values", t1);
  luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

// Does not return, because luaG_errormsg ends in a throw. luaG_typeerror relies on this when it
// goes on to its message without a name.
void luaG_runerror(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char* msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  add_position(L, msg);
  luaG_errormsg(L);
}

void luaG_errormsg(lua_State* L) {
  if (L->errfunc != 0) {
    // errfunc is kept as a stack offset, with 0 for no handler, so it stays valid when the stack
    // is reallocated.
    StkId errfunc = restorestack(L, L->errfunc);
    if (!ttisfunction(errfunc)) luaD_throw(L, LUA_ERRERR);
    // handler(message), its result replaces the message
    setobj(L->top, L->top - 1);
    // The message was copied up one slot first, as this overwrites its old place. The stack then
    // reads handler, message, and the call leaves its one result where the handler was.
    setobj(L->top - 1, errfunc);
    incr_top(L);
    luaD_call(L, L->top - 2, 1);
  }
  luaD_throw(L, LUA_ERRRUN);
}

// ---- public stack inspection ----------------------------------------------------

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  CallInfo* ci;
  for (ci = L->ci; level > 0 && ci > L->base_ci; ci--) {
    level--;
    if (is_script(ci)) level -= ci_tailcalls(ci);  // lost tail calls count as levels
  }
  if (level > 0 || ci == L->base_ci) return 0;
  // A negative level fell among lost tail calls: level 2 with 3 tail calls in the current record
  // goes to 1, then -2. Index 0 marks this case, and is free because base_ci itself is never
  // reported.
  ar->i_ci = level < 0 ? 0 : static_cast<int>(ci - L->base_ci);
  return 1;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  int status = 1;
  if (*what == '>') {
    StkId f = L->top - 1;
    if (!ttisfunction(f)) luaG_runerror(L, "value for `lua_getinfo' is not a function");
    status = fill_info(L, what + 1, ar, f, nullptr);
    L->top--;
  } else if (ar->i_ci != 0) {
    CallInfo* ci = L->base_ci + ar->i_ci;
    status = fill_info(L, what, ar, ci->base - 1, ci);
  } else {
    tailcall_info(L, ar);
  }
  // With '>' the function was just popped and still lies at the top, so raising the top brings it
  // back; otherwise this exposes the copy or nil stored there.
  if (std::strchr(what, 'f') != nullptr) incr_top(L);
  return status;
}
