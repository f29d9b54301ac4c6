// The code generator.
#include "engine/lua/codegen.h"

#include <cstdlib>

#include "engine/lua/debuginfo.h"
#include "engine/lua/gc.h"
#include "engine/lua/memory.h"
#include "engine/lua/state.h"
#include "engine/lua/table.h"

namespace {

inline bool has_jumps(const expdesc* e) { return e->t != e->f; }

// The instruction that decides a jump: the test before it, if any.
Instruction* jump_control(FuncState* fs, int pc) {
  Instruction* pi = &fs->code[pc];
  if (pc >= 1 && op_has(op_of(*(pi - 1)), kPropTest)) return pi - 1;
  return pi;
}

// Next jump of a list, or kNoJump at its end (a jump to itself ends it).
int next_jump(FuncState* fs, int pc) {
  int offset = arg_sbx(fs->code[pc]);
  return offset == kNoJump ? kNoJump : pc + 1 + offset;
}

void fix_jump(FuncState* fs, int pc, int dest) {
  int offset = dest - (pc + 1);
  if (std::abs(offset) > kMaxArgSBx) luaX_syntaxerror(fs->ls, "control structure too long");
  set_arg_sbx(fs->code[pc], offset);
}

// True when some jump of the list is not a TEST that leaves its value with
// the given polarity (so the value must be materialised with LOADBOOLs).
bool need_value(FuncState* fs, int list, int cond) {
  for (; list != kNoJump; list = next_jump(fs, list)) {
    Instruction i = *jump_control(fs, list);
    if (op_of(i) != OP_TEST || arg_c(i) != cond) return true;
  }
  return false;
}

void patch_test_reg(Instruction* i, int reg) { set_arg_a(*i, reg == kNoReg ? arg_b(*i) : reg); }

// Points every jump of a list at its destination: TESTs that jump when
// their value is true go to ttarget (copying into treg), those that jump on
// false to ftarget (copying into freg), all other jumps to dtarget.
void patch_list_aux(FuncState* fs, int list, int ttarget, int treg, int ftarget, int freg, int dtarget) {
  while (list != kNoJump) {
    int next = next_jump(fs, list);
    Instruction* i = jump_control(fs, list);
    if (op_of(*i) != OP_TEST) {
      fix_jump(fs, list, dtarget);
    } else if (arg_c(*i)) {
      patch_test_reg(i, treg);
      fix_jump(fs, list, ttarget);
    } else {
      patch_test_reg(i, freg);
      fix_jump(fs, list, ftarget);
    }
    list = next;
  }
}

void discharge_jpc(FuncState* fs) {
  patch_list_aux(fs, fs->jpc, fs->pc, kNoReg, fs->pc, kNoReg, fs->pc);
  fs->jpc = kNoJump;
}

void free_reg(FuncState* fs, int reg) {
  if (reg >= fs->nactvar && reg < kMaxRegisters) fs->freereg--;
}

void free_exp(FuncState* fs, expdesc* e) {
  if (e->k == VNONRELOC) free_reg(fs, e->info);
}

// Index of a constant, added when new. `key` is what the mapping table is
// keyed by (the value itself, or the mapping table for nil).
int add_constant(FuncState* fs, const TObject* key, const TObject* value) {
  const TObject* idx = luaH_get(fs->h, key);
  if (ttisnumber(idx)) return static_cast<int>(nvalue(idx));
  if (fs->kbase + fs->nk >= fs->kcap) luaK_growk(fs, fs->nk);
  fs->k[fs->nk] = *value;
  luaC_barriert(fs->L, fs->h);
  setnvalue(luaH_set(fs->L, fs->h, key), static_cast<lua_Number>(fs->nk));
  return fs->nk++;
}

int nil_constant(FuncState* fs) {
  TObject key, value;
  setnilvalue(&value);
  sethvalue(&key, fs->h);
  return add_constant(fs, &key, &value);
}

int cond_jump(FuncState* fs, OpCode op, int a, int b, int c) {
  luaK_codeABC(fs, op, a, b, c);
  return luaK_jump(fs);
}

int code_label(FuncState* fs, int a, int b, int jump) {
  luaK_getlabel(fs);  // these instructions may be jump targets
  return luaK_codeABC(fs, OP_LOADBOOL, a, b, jump);
}

void discharge2reg(FuncState* fs, expdesc* e, int reg) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL: luaK_nil(fs, reg, 1); break;
    case VFALSE:
    case VTRUE: luaK_codeABC(fs, OP_LOADBOOL, reg, e->k == VTRUE, 0); break;
    case VK: luaK_codeABx(fs, OP_LOADK, reg, e->info); break;
    case VRELOCABLE: set_arg_a(getcode(fs, e), reg); break;
    case VNONRELOC:
      if (reg != e->info) luaK_codeABC(fs, OP_MOVE, reg, e->info, 0);
      break;
    default: return;  // VVOID or VJMP: nothing to load
  }
  e->info = reg;
  e->k = VNONRELOC;
}

void discharge2anyreg(FuncState* fs, expdesc* e) {
  if (e->k != VNONRELOC) {
    luaK_reserveregs(fs, 1);
    discharge2reg(fs, e, fs->freereg - 1);
  }
}

void exp2reg(FuncState* fs, expdesc* e, int reg) {
  discharge2reg(fs, e, reg);
  if (e->k == VJMP) luaK_concat(fs, &e->t, e->info);
  if (has_jumps(e)) {
    int load_false = kNoJump;
    int load_true = kNoJump;
    if (need_value(fs, e->t, 1) || need_value(fs, e->f, 0)) {
      int skip = e->k == VJMP ? kNoJump : luaK_jump(fs);
      load_false = code_label(fs, reg, 0, 1);
      load_true = code_label(fs, reg, 1, 0);
      luaK_patchtohere(fs, skip);
    }
    int end = luaK_getlabel(fs);
    patch_list_aux(fs, e->f, load_false, kNoReg, end, reg, load_false);
    patch_list_aux(fs, e->t, end, reg, load_true, kNoReg, load_true);
  }
  e->f = e->t = kNoJump;
  e->info = reg;
  e->k = VNONRELOC;
}

void invert_jump(FuncState* fs, expdesc* e) {
  Instruction* pc = jump_control(fs, e->info);
  set_arg_a(*pc, !arg_a(*pc));
}

int jump_on_cond(FuncState* fs, expdesc* e, int cond) {
  if (e->k == VRELOCABLE) {
    Instruction ie = getcode(fs, e);
    if (op_of(ie) == OP_NOT) {
      fs->pc--;  // drop the NOT and test its operand the other way round
      return cond_jump(fs, OP_TEST, kNoReg, arg_b(ie), !cond);
    }
  }
  discharge2anyreg(fs, e);
  free_exp(fs, e);
  return cond_jump(fs, OP_TEST, kNoReg, e->info, cond);
}

void code_not(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE: e->k = VTRUE; break;
    case VK:
    case VTRUE: e->k = VFALSE; break;
    case VJMP: invert_jump(fs, e); break;
    case VRELOCABLE:
    case VNONRELOC:
      discharge2anyreg(fs, e);
      free_exp(fs, e);
      e->info = luaK_codeABC(fs, OP_NOT, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    default: break;
  }
  int t = e->f;
  e->f = e->t;
  e->t = t;
}

void code_binop(FuncState* fs, expdesc* res, BinOpr op, int o1, int o2) {
  if (op <= OPR_POW) {
    OpCode opc = static_cast<OpCode>(OP_ADD + (op - OPR_ADD));
    res->info = luaK_codeABC(fs, opc, 0, o1, o2);
    res->k = VRELOCABLE;
    return;
  }
  static const OpCode kCompare[] = {OP_EQ, OP_EQ, OP_LT, OP_LE, OP_LT, OP_LE};
  int cond = 1;
  if (op >= OPR_GT) {
    int tmp = o1;
    o1 = o2;
    o2 = tmp;
  } else if (op == OPR_NE) {
    cond = 0;
  }
  res->info = cond_jump(fs, kCompare[op - OPR_NE], cond, o1, o2);
  res->k = VJMP;
}

}  // namespace

// ---- scratch arrays ---------------------------------------------------------------

namespace {

// One array of CompileScratch as seen from the FuncState fields that
// describe it, and the most entries one function may have in it.
template <class T>
struct ScratchArray {
  Mbuffer CompileScratch::*buff;
  T* FuncState::*items;
  int FuncState::*base;
  int FuncState::*cap;
  int limit;
  const char* msg;  // raised (as a runtime error) at the limit
};

constexpr ScratchArray<Instruction> kCode{&CompileScratch::code, &FuncState::code, &FuncState::codebase,
                                          &FuncState::codecap,   kMaxIntLimit,     "code size overflow"};
constexpr ScratchArray<TObject> kConstants{&CompileScratch::k, &FuncState::k, &FuncState::kbase,
                                           &FuncState::kcap,   kMaxArgBx,     "constant table overflow"};
constexpr ScratchArray<Proto*> kProtos{&CompileScratch::p, &FuncState::p, &FuncState::pbase,
                                       &FuncState::pcap,   kMaxArgBx,     "constant table overflow"};
constexpr ScratchArray<LocVar> kLocVars{&CompileScratch::locvars, &FuncState::locvars, &FuncState::locvarbase,
                                        &FuncState::locvarcap,    kMaxIntLimit,        ""};

template <class T>
std::size_t entries_of(const Mbuffer& buff) {
  return buff.buffsize / sizeof(T);
}

// Points fs at its part of an array. Its capacity stops at its limit, so
// that the check for room also catches the limit.
template <class T>
void attach(FuncState* fs, const ScratchArray<T>& a) {
  const Mbuffer& buff = fs->ls->scratch->*a.buff;
  fs->*a.items = reinterpret_cast<T*>(buff.buffer) + fs->*a.base;
  const std::size_t bound = static_cast<std::size_t>(fs->*a.base) + static_cast<std::size_t>(a.limit);
  const std::size_t entries = entries_of<T>(buff);
  fs->*a.cap = static_cast<int>(entries < bound ? entries : bound);
}

// The entries an array grows to so that entry n of fs's part fits (at
// least double, at least 64); raises at the limit.
template <class T>
std::size_t grown_entries(FuncState* fs, const ScratchArray<T>& a, int n) {
  if (n >= a.limit) luaG_runerror(fs->L, "%s", a.msg);
  const std::size_t need = static_cast<std::size_t>(fs->*a.base) + static_cast<std::size_t>(n) + 1;
  if (need > static_cast<std::size_t>(kMaxIntLimit)) luaM_toobig(fs->L);
  std::size_t entries = 2 * entries_of<T>(fs->ls->scratch->*a.buff);
  if (entries < need) entries = need;
  if (entries < 64) entries = 64;
  if (entries > static_cast<std::size_t>(kMaxIntLimit)) entries = static_cast<std::size_t>(kMaxIntLimit);
  return entries;
}

// Resizes an array, then points every open function at its part of it.
template <class T>
void code_resize(FuncState* fs, const ScratchArray<T>& a, std::size_t entries) {
  luaZ_resizebuffer(fs->L, &(fs->ls->scratch->*a.buff), entries * sizeof(T));
  for (FuncState* open = fs->ls->fs; open != nullptr; open = open->prev) attach(open, a);
}

template <class T>
void code_grow(FuncState* fs, const ScratchArray<T>& a, int n) {
  code_resize(fs, a, grown_entries(fs, a, n));
}

// Line numbers share the code's base and count, and the code's capacity
// stands for both: they are grown first, to the same size.
void attach_lines(FuncState* fs) {
  fs->lineinfo = reinterpret_cast<int*>(fs->ls->scratch->lineinfo.buffer) + fs->codebase;
}

}  // namespace

void luaK_openscratch(FuncState* fs) {
  const FuncState* outer = fs->prev;
  fs->codebase = outer != nullptr ? outer->codebase + outer->pc : 0;
  fs->kbase = outer != nullptr ? outer->kbase + outer->nk : 0;
  fs->pbase = outer != nullptr ? outer->pbase + outer->np : 0;
  fs->locvarbase = outer != nullptr ? outer->locvarbase + outer->nlocvars : 0;
  attach(fs, kCode);
  attach_lines(fs);
  attach(fs, kConstants);
  attach(fs, kProtos);
  attach(fs, kLocVars);
}

void luaK_growcode(FuncState* fs, int n) {
  const std::size_t entries = grown_entries(fs, kCode, n);
  luaZ_resizebuffer(fs->L, &fs->ls->scratch->lineinfo, entries * sizeof(int));
  for (FuncState* open = fs->ls->fs; open != nullptr; open = open->prev) attach_lines(open);
  code_resize(fs, kCode, entries);
}

void luaK_growk(FuncState* fs, int n) { code_grow(fs, kConstants, n); }
void luaK_growp(FuncState* fs, int n) { code_grow(fs, kProtos, n); }
void luaK_growlocvars(FuncState* fs, int n) { code_grow(fs, kLocVars, n); }

// ---- emission -------------------------------------------------------------------

int luaK_code(FuncState* fs, Instruction i, int line) {
  discharge_jpc(fs);
  if (fs->codebase + fs->pc >= fs->codecap) luaK_growcode(fs, fs->pc);
  fs->code[fs->pc] = i;
  fs->lineinfo[fs->pc] = line;
  return fs->pc++;
}

int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c) {
  return luaK_code(fs, make_abc(o, a, b, c), fs->ls->lastline);
}

int luaK_codeABx(FuncState* fs, OpCode o, int a, int bx) {
  return luaK_code(fs, make_abx(o, a, bx), fs->ls->lastline);
}

void luaK_fixline(FuncState* fs, int line) { fs->lineinfo[fs->pc - 1] = line; }

void luaK_nil(FuncState* fs, int from, int n) {
  // Extend a LOADNIL right before, unless something jumps here.
  if (fs->pc > fs->lasttarget) {
    Instruction* previous = &fs->code[fs->pc - 1];
    if (op_of(*previous) == OP_LOADNIL) {
      int pfrom = arg_a(*previous);
      int pto = arg_b(*previous);
      if (pfrom <= from && from <= pto + 1) {
        if (from + n - 1 > pto) set_arg_b(*previous, from + n - 1);
        return;
      }
    }
  }
  luaK_codeABC(fs, OP_LOADNIL, from, from + n - 1, 0);
}

void luaK_checkstack(FuncState* fs, int n) {
  int newstack = fs->freereg + n;
  if (newstack > fs->f->maxstacksize) {
    if (newstack >= kMaxRegisters) luaX_syntaxerror(fs->ls, "function or expression too complex");
    fs->f->maxstacksize = static_cast<lu_byte>(newstack);
  }
}

void luaK_reserveregs(FuncState* fs, int n) {
  luaK_checkstack(fs, n);
  fs->freereg += n;
}

// ---- constants ------------------------------------------------------------------

int luaK_stringK(FuncState* fs, TLuaString* s) {
  TObject o;
  setsvalue(&o, s);
  return add_constant(fs, &o, &o);
}

int luaK_wstringK(FuncState* fs, TLuaString* ws) {
  TObject o;
  setwsvalue(&o, ws);
  return add_constant(fs, &o, &o);
}

int luaK_numberK(FuncState* fs, lua_Number r) {
  TObject o;
  setnvalue(&o, r);
  return add_constant(fs, &o, &o);
}

// ---- jumps ----------------------------------------------------------------------

int luaK_jump(FuncState* fs) {
  int pending = fs->jpc;  // jumps to here now jump with this one
  fs->jpc = kNoJump;
  int j = luaK_codeAsBx(fs, OP_JMP, 0, kNoJump);
  luaK_concat(fs, &pending, j);
  return pending;
}

int luaK_getlabel(FuncState* fs) {
  fs->lasttarget = fs->pc;
  return fs->pc;
}

void luaK_patchlist(FuncState* fs, int list, int target) {
  if (target == fs->pc)
    luaK_patchtohere(fs, list);
  else
    patch_list_aux(fs, list, target, kNoReg, target, kNoReg, target);
}

void luaK_patchtohere(FuncState* fs, int list) {
  luaK_getlabel(fs);
  luaK_concat(fs, &fs->jpc, list);
}

// Joins two jump lists. Every jump of a list ends up at the same place, so
// their order does not matter: the second list, usually a single new jump,
// goes in front, and only it is walked (long if-elseif chains and loops with
// many exits stay linear to compile).
void luaK_concat(FuncState* fs, int* l1, int l2) {
  if (l2 == kNoJump) return;
  if (*l1 != kNoJump) {
    int last = l2;
    for (int next; (next = next_jump(fs, last)) != kNoJump;) last = next;
    fix_jump(fs, last, *l1);
  }
  *l1 = l2;
}

// ---- expressions ------------------------------------------------------------------

void luaK_setcallreturns(FuncState* fs, expdesc* e, int nresults) {
  if (e->k != VCALL) return;
  set_arg_c(getcode(fs, e), nresults + 1);
  if (nresults == 1) {
    e->k = VNONRELOC;
    e->info = arg_a(getcode(fs, e));
  }
}

void luaK_dischargevars(FuncState* fs, expdesc* e) {
  switch (e->k) {
    case VLOCAL: e->k = VNONRELOC; break;
    case VUPVAL:
      e->info = luaK_codeABC(fs, OP_GETUPVAL, 0, e->info, 0);
      e->k = VRELOCABLE;
      break;
    case VGLOBAL:
      e->info = luaK_codeABx(fs, OP_GETGLOBAL, 0, e->info);
      e->k = VRELOCABLE;
      break;
    case VINDEXED:
      free_reg(fs, e->aux);
      free_reg(fs, e->info);
      e->info = luaK_codeABC(fs, OP_GETTABLE, 0, e->info, e->aux);
      e->k = VRELOCABLE;
      break;
    case VCALL: luaK_setcallreturns(fs, e, 1); break;
    default: break;
  }
}

void luaK_exp2nextreg(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  free_exp(fs, e);
  luaK_reserveregs(fs, 1);
  exp2reg(fs, e, fs->freereg - 1);
}

int luaK_exp2anyreg(FuncState* fs, expdesc* e) {
  luaK_dischargevars(fs, e);
  if (e->k == VNONRELOC) {
    if (!has_jumps(e)) return e->info;
    if (e->info >= fs->nactvar) {  // a temporary: load the result into it
      exp2reg(fs, e, e->info);
      return e->info;
    }
  }
  luaK_exp2nextreg(fs, e);
  return e->info;
}

void luaK_exp2val(FuncState* fs, expdesc* e) {
  if (has_jumps(e))
    luaK_exp2anyreg(fs, e);
  else
    luaK_dischargevars(fs, e);
}

int luaK_exp2RK(FuncState* fs, expdesc* e) {
  luaK_exp2val(fs, e);
  switch (e->k) {
    case VNIL:
      if (fs->nk + kRKConstBase <= kMaxArgC) {
        e->info = nil_constant(fs);
        e->k = VK;
        return rk_of_const(e->info);
      }
      break;
    case VK:
      if (e->info + kRKConstBase <= kMaxArgC) return rk_of_const(e->info);
      break;
    default: break;
  }
  return luaK_exp2anyreg(fs, e);
}

void luaK_storevar(FuncState* fs, expdesc* var, expdesc* ex) {
  switch (var->k) {
    case VLOCAL:
      free_exp(fs, ex);
      exp2reg(fs, ex, var->info);
      return;
    case VUPVAL: {
      int e = luaK_exp2anyreg(fs, ex);
      luaK_codeABC(fs, OP_SETUPVAL, e, var->info, 0);
      break;
    }
    case VGLOBAL: {
      int e = luaK_exp2anyreg(fs, ex);
      luaK_codeABx(fs, OP_SETGLOBAL, e, var->info);
      break;
    }
    case VINDEXED: {
      int e = luaK_exp2RK(fs, ex);
      luaK_codeABC(fs, OP_SETTABLE, var->info, var->aux, e);
      break;
    }
    default: break;
  }
  free_exp(fs, ex);
}

void luaK_self(FuncState* fs, expdesc* e, expdesc* key) {
  luaK_exp2anyreg(fs, e);
  free_exp(fs, e);
  int func = fs->freereg;
  luaK_reserveregs(fs, 2);
  luaK_codeABC(fs, OP_SELF, func, e->info, luaK_exp2RK(fs, key));
  free_exp(fs, key);
  e->info = func;
  e->k = VNONRELOC;
}

void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k) {
  t->aux = luaK_exp2RK(fs, k);
  t->k = VINDEXED;
}

void luaK_goiftrue(FuncState* fs, expdesc* e) {
  int pc;
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VK:
    case VTRUE: pc = kNoJump; break;  // always true: fall through
    case VFALSE: pc = luaK_jump(fs); break;
    case VJMP:
      invert_jump(fs, e);
      pc = e->info;
      break;
    default: pc = jump_on_cond(fs, e, 0); break;
  }
  luaK_concat(fs, &e->f, pc);
}

void luaK_goiffalse(FuncState* fs, expdesc* e) {
  int pc;
  luaK_dischargevars(fs, e);
  switch (e->k) {
    case VNIL:
    case VFALSE: pc = kNoJump; break;  // always false: fall through
    case VTRUE: pc = luaK_jump(fs); break;
    case VJMP: pc = e->info; break;
    default: pc = jump_on_cond(fs, e, 1); break;
  }
  luaK_concat(fs, &e->t, pc);
}

// ---- operators ------------------------------------------------------------------

void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e) {
  if (op == OPR_NOT) {
    code_not(fs, e);
    return;
  }
  luaK_exp2val(fs, e);
  if (e->k == VK && ttisnumber(&fs->k[e->info])) {
    e->info = luaK_numberK(fs, -nvalue(&fs->k[e->info]));
  } else {
    luaK_exp2anyreg(fs, e);
    free_exp(fs, e);
    e->info = luaK_codeABC(fs, OP_UNM, 0, e->info, 0);
    e->k = VRELOCABLE;
  }
}

void luaK_infix(FuncState* fs, BinOpr op, expdesc* v) {
  switch (op) {
    case OPR_AND:
      luaK_goiftrue(fs, v);
      luaK_patchtohere(fs, v->t);
      v->t = kNoJump;
      break;
    case OPR_OR:
      luaK_goiffalse(fs, v);
      luaK_patchtohere(fs, v->f);
      v->f = kNoJump;
      break;
    case OPR_CONCAT: luaK_exp2nextreg(fs, v); break;  // operands go to consecutive registers
    default: luaK_exp2RK(fs, v); break;
  }
}

void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2) {
  switch (op) {
    case OPR_AND:
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->f, e2->f);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->t = e2->t;
      break;
    case OPR_OR:
      luaK_dischargevars(fs, e2);
      luaK_concat(fs, &e1->t, e2->t);
      e1->k = e2->k;
      e1->info = e2->info;
      e1->aux = e2->aux;
      e1->f = e2->f;
      break;
    case OPR_CONCAT:
      luaK_exp2val(fs, e2);
      if (e2->k == VRELOCABLE && op_of(getcode(fs, e2)) == OP_CONCAT) {
        // Join a chain a .. b .. c into one CONCAT over consecutive registers.
        free_exp(fs, e1);
        set_arg_b(getcode(fs, e2), e1->info);
        e1->k = e2->k;
        e1->info = e2->info;
      } else {
        luaK_exp2nextreg(fs, e2);
        free_exp(fs, e2);
        free_exp(fs, e1);
        e1->info = luaK_codeABC(fs, OP_CONCAT, 0, e1->info, e2->info);
        e1->k = VRELOCABLE;
      }
      break;
    default: {
      int o1 = luaK_exp2RK(fs, e1);
      int o2 = luaK_exp2RK(fs, e2);
      free_exp(fs, e2);
      free_exp(fs, e1);
      code_binop(fs, e1, op, o1, o2);
      break;
    }
  }
}
