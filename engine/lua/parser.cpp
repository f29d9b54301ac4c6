// The parser.
#include "engine/lua/parser.h"

#include <algorithm>
#include <cmath>

#include "engine/lua/func.h"
#include "engine/lua/memory.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

// A block: a `do`, a loop, a `for` scope or a function body.
struct BlockCnt {
  // The enclosing block of the same function; null at the outermost one. The records live on the
  // C++ stack of the statement functions.
  BlockCnt* previous;
  int breaklist;     // jumps leaving the loop
  int continuelist;  // jumps to the loop's continuation point
  // Locals occupy registers from 0 up, so this count is also the first register that the block's
  // own locals use.
  int nactvar;       // active locals at block entry
  // Set by mark_upval while a nested function is being parsed, and read when the block is left, to
  // decide whether an OP_CLOSE is needed.
  bool upval;        // a local of this block is captured by a closure
  bool isloop;
};

namespace {

// Largest table-size hint kept; anything bigger still fails at run time
// with "table overflow".
constexpr int kMaxSizeHint = (1 << 24) + 1;

// ---- token helpers --------------------------------------------------------------

void next(LexState* ls) {
  // Saved before the lexer advances, so it holds the line of the token just consumed. funcargs
  // compares it with the current line to spot a '(' that starts a new line.
  ls->lastline = ls->linenumber;
  // TK_EOS in the lookahead slot means that the slot is empty, so a token read ahead is handed out
  // once and the slot is marked empty again.
  if (ls->lookahead.token != TK_EOS) {
    ls->t = ls->lookahead;
    ls->lookahead.token = TK_EOS;
  } else {
    ls->t.token = luaX_lex(ls, &ls->t.seminfo);
  }
}

// Reads one token ahead and leaves the current one in place. The slot must be empty, because a
// token already waiting in it would be overwritten.
void lookahead(LexState* ls) { ls->lookahead.token = luaX_lex(ls, &ls->lookahead.seminfo); }

[[noreturn]] void error_expected(LexState* ls, int token) {
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected", luaX_token2str(ls, token)));
}

// Consumes the token only on a match, so callers can use it both for optional tokens and as a loop
// condition.
bool testnext(LexState* ls, int c) {
  if (ls->t.token != c) return false;
  next(ls);
  return true;
}

void check(LexState* ls, int c) {
  if (!testnext(ls, c)) error_expected(ls, c);
}

void check_condition(LexState* ls, bool ok, const char* msg) {
  if (!ok) luaX_syntaxerror(ls, msg);
}

void check_match(LexState* ls, int what, int who, int where) {
  if (testnext(ls, what)) return;
  // With the opening token on the same line, its position would add nothing, so the short message
  // is used. error_expected does not return.
  if (where == ls->linenumber) error_expected(ls, what);
  luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "`%s' expected (to close `%s' at line %d)",
                                        luaX_token2str(ls, what), luaX_token2str(ls, who), where));
}

// Takes the string out of the token before next() replaces it.
TLuaString* str_checkname(LexState* ls) {
  check_condition(ls, ls->t.token == TK_NAME, "<name> expected");
  TLuaString* ts = ls->t.seminfo.ts;
  next(ls);
  return ts;
}

void codestring(LexState* ls, expdesc* e, TLuaString* s) { init_exp(e, VK, luaK_stringK(ls->fs, s)); }

void checkname(LexState* ls, expdesc* e) { codestring(ls, e, str_checkname(ls)); }

// chunk and subexpr share this counter, so nested blocks and nested expressions together are held
// to one limit. That bounds the recursion of the parser on the C++ stack.
void enter_level(LexState* ls) {
  if (++ls->nestlevel > kMaxParserLevel) luaX_syntaxerror(ls, "too many syntax levels");
}

void leave_level(LexState* ls) { --ls->nestlevel; }

// ---- variables --------------------------------------------------------------------

LocVar& getlocvar(FuncState* fs, int i) { return fs->locvars[fs->actvar[i]]; }

// Adds a debug record in the scratch array and returns its index within this function. The pc
// range is a placeholder until adjust_localvars and remove_vars fill it in.
int register_localvar(LexState* ls, TLuaString* name) {
  FuncState* fs = ls->fs;
  if (fs->locvarbase + fs->nlocvars >= fs->locvarcap) luaK_growlocvars(fs, fs->nlocvars);
  LocVar& var = fs->locvars[fs->nlocvars];
  var.varname = name;
  var.startpc = 0;
  var.endpc = 0;
  return fs->nlocvars++;
}

// Declares the n-th (0-based) of a group of new locals; they become active
// with adjust_localvars.
void new_localvar(LexState* ls, TLuaString* name, int n) {
  FuncState* fs = ls->fs;
  // Counts the locals that are declared but not yet active: the third name of a group (n = 2)
  // after 10 active locals needs room for 13.
  luaX_checklimit(ls, fs->nactvar + n + 1, kMaxVars, "local variables");
  fs->actvar[fs->nactvar + n] = register_localvar(ls, name);
}

void new_localvar_literal(LexState* ls, const char* name, int n) {
  new_localvar(ls, luaS_new(ls->L, name), n);
}

// Activates the last nvars declared locals from the current pc on. With 2 active and nvars = 2 the
// count becomes 4 first, then entries 2 and 3 get their startpc. Until this call search_var does
// not find the new names.
void adjust_localvars(LexState* ls, int nvars) {
  FuncState* fs = ls->fs;
  fs->nactvar += nvars;
  for (; nvars; nvars--) getlocvar(fs, fs->nactvar - nvars).startpc = fs->pc;
}

// Ends the scope of the locals above tolevel. Their debug records stay in locvars with a closed pc
// range; only the active list shrinks.
void remove_vars(LexState* ls, int tolevel) {
  FuncState* fs = ls->fs;
  while (fs->nactvar > tolevel) getlocvar(fs, --fs->nactvar).endpc = fs->pc;
}

// Declares and activates a local without reserving its register; the caller has to do that, as
// parlist does for "self" and "arg" together with the parameters.
void create_local(LexState* ls, const char* name) {
  new_localvar_literal(ls, name, 0);
  adjust_localvars(ls, 1);
}

// Finds or adds an upvalue of fs. An entry is identified by where the enclosing function holds the
// variable, a register (VLOCAL) or one of its own upvalues (VUPVAL), so repeated uses of one
// variable share an index.
int index_upvalue(FuncState* fs, TLuaString* name, const expdesc* v) {
  Proto* f = fs->f;
  for (int i = 0; i < f->nups; i++) {
    if (fs->upvalues[i].k == v->k && fs->upvalues[i].info == v->info) return i;
  }
  luaX_checklimit(fs->ls, f->nups + 1, kMaxUpvalues, "upvalues");
  luaM_growvector(fs->L, f->upvalues, f->nups, f->sizeupvalues, kMaxIntLimit, "");
  f->upvalues[f->nups] = name;
  fs->upvalues[f->nups].k = static_cast<lu_byte>(v->k);
  fs->upvalues[f->nups].info = static_cast<lu_byte>(v->info);
  return f->nups++;
}

// Searches from the newest local down, so an inner declaration shadows an outer one of the same
// name. Names are compared by pointer, and the index found is also the register of the local.
int search_var(FuncState* fs, TLuaString* n) {
  for (int i = fs->nactvar - 1; i >= 0; i--) {
    if (n == getlocvar(fs, i).varname) return i;
  }
  return -1;
}

// Flags the block that declared local `level` as captured.
void mark_upval(FuncState* fs, int level) {
  // Walks out to the innermost block that began at or below this level. With blocks starting at 0
  // and 2, local 1 belongs to the outer one. A local at function level has no block record, and
  // then nothing is flagged.
  BlockCnt* bl = fs->bl;
  while (bl && bl->nactvar > level) bl = bl->previous;
  if (bl) bl->upval = true;
}

// Resolves a name outward through the enclosing functions; `base` is true only for the function
// that uses it. If h declares x, g lies in h and f in g uses x, then h yields a local and flags
// its block, g records an upvalue of kind VLOCAL, and f records one of kind VUPVAL that refers to
// g's entry.
void singlevar_aux(FuncState* fs, TLuaString* n, expdesc* var, bool base) {
  // Past the main function there is nowhere left to look, so the name is a global.
  if (fs == nullptr) {
    init_exp(var, VGLOBAL, kNoReg);
    return;
  }
  int v = search_var(fs, n);
  if (v >= 0) {
    init_exp(var, VLOCAL, v);
    if (!base) mark_upval(fs, v);
    return;
  }
  singlevar_aux(fs->prev, n, var, false);
  if (var->k == VGLOBAL) {
    // Only the function that uses the global needs its name as a constant; the functions passed on
    // the way out add nothing.
    if (base) var->info = luaK_stringK(fs, n);
  } else {
    // index_upvalue reads the kind and index that the enclosing function reported, so it must run
    // before the kind is changed to VUPVAL.
    var->info = index_upvalue(fs, n, var);
    var->k = VUPVAL;
  }
}

void singlevar(LexState* ls, expdesc* var) { singlevar_aux(ls->fs, str_checkname(ls), var, true); }

// Makes nexps parsed expressions deliver nvars values in consecutive registers, where `e` is the
// last expression and still open. Surplus values are not removed here; their registers are
// released by the caller or at the end of the statement.
void adjust_assign(LexState* ls, int nvars, int nexps, expdesc* e) {
  FuncState* fs = ls->fs;
  int extra = nvars - nexps;
  // A call at the end supplies the missing values itself. For `local a, b, c = f()` extra goes
  // from 2 to 3: the call is set to three results, and two registers are reserved besides the one
  // it already holds.
  if (e->k == VCALL) {
    extra++;  // the call itself
    if (extra <= 0)
      extra = 0;
    else
      luaK_reserveregs(fs, extra - 1);
    luaK_setcallreturns(fs, e, extra);
  } else {
    if (e->k != VVOID) luaK_exp2nextreg(fs, e);
    // Without a call the gap is filled with nil: `local a, b = 1` loads one nil after the value.
    if (extra > 0) {
      int reg = fs->freereg;
      luaK_reserveregs(fs, extra);
      luaK_nil(fs, reg, extra);
    }
  }
}

// ---- blocks and functions ------------------------------------------------------------

void enter_block(FuncState* fs, BlockCnt* bl, bool isloop) {
  bl->breaklist = kNoJump;
  bl->continuelist = kNoJump;
  bl->isloop = isloop;
  bl->nactvar = fs->nactvar;
  bl->upval = false;
  bl->previous = fs->bl;
  fs->bl = bl;
}

// Closes the innermost block. The order matters: break jumps are patched to land after the
// OP_CLOSE, so a jump out of a block with captured locals has to close them itself, which
// loopjumpstat does.
void leave_block(FuncState* fs) {
  BlockCnt* bl = fs->bl;
  fs->bl = bl->previous;
  remove_vars(fs->ls, bl->nactvar);
  if (bl->upval) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  // Releases the registers of the block's locals together with any temporaries above them.
  fs->freereg = fs->nactvar;
  luaK_patchtohere(fs, bl->breaklist);
}

// Constant-lookup tables are kept for reuse at this many nesting depths,
// when they have at most kSpareKNodes nodes (a file of many small functions
// then allocates a few tables instead of one per function).
constexpr int kSpareKDepths = 4;
constexpr int kSpareKNodes = 64;

// Counts the enclosing functions, 0 for the main one. fs->prev must already be set.
int func_depth(const FuncState* fs) {
  int depth = 0;
  for (const FuncState* up = fs->prev; up != nullptr; up = up->prev) depth++;
  return depth;
}

void open_func(LexState* ls, FuncState* fs) {
  lua_State* L = ls->L;
  Proto* f = luaF_newproto(L);
  fs->f = f;
  fs->prev = ls->fs;
  fs->ls = ls;
  fs->L = L;
  luaK_openscratch(fs);  // above the enclosing function's entries
  ls->fs = fs;
  fs->pc = 0;
  fs->lasttarget = 0;
  fs->jpc = kNoJump;
  fs->freereg = 0;
  fs->nk = 0;
  int depth = func_depth(fs);
  // Only one function is open at a given depth at a time, so one spare table per depth is enough.
  // The slot is emptied while the table is in use, and close_func puts the table back.
  if (depth < kSpareKDepths && ls->sparek[depth] != nullptr) {
    fs->h = ls->sparek[depth];
    ls->sparek[depth] = nullptr;
  } else {
    fs->h = luaH_new(L, 0, 0);
  }
  fs->np = 0;
  fs->nlocvars = 0;
  fs->nactvar = 0;
  fs->bl = nullptr;
  f->source = ls->source;
  f->maxstacksize = 2;  // registers 0 and 1 are always valid
}

template <class T>
void trim(lua_State* L, T*& v, int& size, int n) {
  v = luaM_reallocvector<T>(L, v, static_cast<std::size_t>(size), static_cast<std::size_t>(n));
  size = n;
}

// Gives the prototype its own copy of n scratch entries.
template <class T>
void copy_out(lua_State* L, T*& v, int& size, const T* from, int n) {
  // An empty array allocates nothing and leaves the fields as they were.
  if (n == 0) return;
  T* block = luaM_newvector<T>(L, static_cast<std::size_t>(n));
  std::copy(from, from + n, block);
  v = block;
  size = n;
}

// Finishes the current function and makes the enclosing one current again. The final RETURN has to
// be emitted before the arrays are copied, because the copies are sized by pc and the other
// counters.
void close_func(LexState* ls) {
  lua_State* L = ls->L;
  FuncState* fs = ls->fs;
  Proto* f = fs->f;
  remove_vars(ls, 0);
  // B = 1 returns no values. It is emitted even after an explicit return, so control cannot run
  // off the end of the code.
  luaK_codeABC(fs, OP_RETURN, 0, 1, 0);  // final return
  copy_out(L, f->code, f->sizecode, fs->code, fs->pc);
  copy_out(L, f->lineinfo, f->sizelineinfo, fs->lineinfo, fs->pc);
  copy_out(L, f->k, f->sizek, fs->k, fs->nk);
  copy_out(L, f->p, f->sizep, fs->p, fs->np);
  copy_out(L, f->locvars, f->sizelocvars, fs->locvars, fs->nlocvars);
  // Upvalue names were grown directly in the prototype rather than in scratch memory, so spare
  // capacity is cut here instead of being copied out.
  trim(L, f->upvalues, f->sizeupvalues, static_cast<int>(f->nups));
  f->quickens = 1;  // the code is final
  int depth = func_depth(fs);
  // A large table is not kept. A kept one is cleared first, or the next function at this depth
  // would find constant indices that belong to this one.
  if (depth < kSpareKDepths && sizenode(fs->h) <= kSpareKNodes) {
    luaH_clear(L, fs->h);
    ls->sparek[depth] = fs->h;
  }
  ls->fs = fs->prev;
}

// Emits the creation of a closure in the enclosing function, so close_func must already have made
// that function current again. The FuncState of the nested function is still read here for its
// upvalue list.
void push_closure(LexState* ls, FuncState* func, expdesc* v) {
  FuncState* fs = ls->fs;
  if (fs->pbase + fs->np >= fs->pcap) luaK_growp(fs, fs->np);
  fs->p[fs->np++] = func->f;
  init_exp(v, VRELOCABLE, luaK_codeABx(fs, OP_CLOSURE, 0, fs->np - 1));
  // One word per upvalue follows CLOSURE and tells it what to capture: MOVE names a register of
  // the enclosing function, GETUPVAL one of its upvalues. They must stay directly behind CLOSURE
  // and in upvalue order.
  for (int i = 0; i < func->f->nups; i++) {
    OpCode o = func->upvalues[i].k == VLOCAL ? OP_MOVE : OP_GETUPVAL;
    luaK_codeABC(fs, o, 0, func->upvalues[i].info, 0);
  }
}

// ---- grammar ---------------------------------------------------------------------------

void chunk(LexState* ls);
void expr(LexState* ls, expdesc* v);

// Tells whether a token ends a statement list. End of input counts too, so an unclosed block stops
// there and the caller's check_match reports what is missing.
bool block_follow(int token) {
  switch (token) {
    case TK_ELSE:
    case TK_ELSEIF:
    case TK_END:
    case TK_UNTIL:
    case TK_EOS: return true;
    default: return false;
  }
}

void field(LexState* ls, expdesc* v) {
  // field -> ['.' | ':'] NAME
  FuncState* fs = ls->fs;
  expdesc key;
  // The table goes into a register before the key is read, so its code comes first.
  luaK_exp2anyreg(fs, v);
  next(ls);
  checkname(ls, &key);
  luaK_indexed(fs, v, &key);
}

void index_expr(LexState* ls, expdesc* v) {
  // index -> '[' expr ']'
  next(ls);
  expr(ls, v);
  luaK_exp2val(ls->fs, v);
  check(ls, ']');
}

// ---- table constructors ----

struct ConsControl {
  // The latest item is held back until it is known whether another follows, because only a call in
  // last place may contribute all of its results.
  expdesc v;    // last list item read
  expdesc* t;   // the table
  int nh;       // named and bracketed items
  int na;       // list items
  int tostore;  // list items not yet stored
};

void recfield(LexState* ls, ConsControl* cc) {
  // recfield -> (NAME | '[' exp ']') = exp
  FuncState* fs = ls->fs;
  // Pending list items lie below this register. Going back to it at the end frees the temporaries
  // of key and value but keeps those items.
  int reg = fs->freereg;
  expdesc key, val;
  luaX_checklimit(ls, cc->nh, kMaxIntLimit, "items in a constructor");
  cc->nh++;
  if (ls->t.token == TK_NAME)
    checkname(ls, &key);
  else
    index_expr(ls, &key);
  check(ls, '=');
  // Settles the key before the value is parsed, so that the key is evaluated first at run time.
  luaK_exp2RK(fs, &key);
  expr(ls, &val);
  luaK_codeABC(fs, OP_SETTABLE, cc->t->info, luaK_exp2RK(fs, &key), luaK_exp2RK(fs, &val));
  fs->freereg = reg;
}

// Runs before the next item is read, when the held item is known not to be the last; a call is
// therefore cut to one value here.
void close_listfield(FuncState* fs, ConsControl* cc) {
  if (cc->v.k == VVOID) return;
  luaK_exp2nextreg(fs, &cc->v);
  cc->v.k = VVOID;
  if (cc->tostore == kFieldsPerFlush) {
    // Bx encodes both position and count. After 64 items Bx is 63: the base is 63 - 63 % 32 = 32
    // and the count is 63 % 32 + 1 = 32, so items 33 to 64 are stored.
    luaK_codeABx(fs, OP_SETLIST, cc->t->info, cc->na - 1);
    cc->tostore = 0;
    fs->freereg = cc->t->info + 1;
  }
}

// Stores what is left after the last full batch. With 33 items Bx is 32, which gives base 32 and
// count 1.
void last_listfield(FuncState* fs, ConsControl* cc) {
  if (cc->tostore == 0) return;
  // A call in last place keeps all its results; their number is known only at run time, so
  // SETLISTO takes the count from the stack top.
  if (cc->v.k == VCALL) {
    luaK_setcallreturns(fs, &cc->v, LUA_MULTRET);
    luaK_codeABx(fs, OP_SETLISTO, cc->t->info, cc->na - 1);
  } else {
    if (cc->v.k != VVOID) luaK_exp2nextreg(fs, &cc->v);
    luaK_codeABx(fs, OP_SETLIST, cc->t->info, cc->na - 1);
  }
  fs->freereg = cc->t->info + 1;
}

void listfield(LexState* ls, ConsControl* cc) {
  expr(ls, &cc->v);
  luaX_checklimit(ls, cc->na, kMaxArgBx, "items in a constructor");
  cc->na++;
  cc->tostore++;
}

// Array sizes in NEWTABLE's B: mantissa in the low 3 bits, exponent above
// (rounded up).
int int_to_fb(unsigned x) {
  // Values below 8 are kept exactly. For 9 the loop gives 5 with e = 1, so the result is 13, which
  // stands for 5 * 2 = 10.
  int e = 0;
  while (x >= 8) {
    x = (x + 1) >> 1;
    e++;
  }
  return (e << 3) | static_cast<int>(x);
}

// Base-2 logarithm rounded down; -1 for 0.
int floor_log2(unsigned x) {
  int l = -1;
  while (x) {
    x >>= 1;
    l++;
  }
  return l;
}

// The numeral after a '&' of a constructor, truncated to an integer.
int size_hint(LexState* ls, int line) {
  if (ls->t.token != TK_NUMBER)
    luaX_syntaxerror(ls, luaO_pushfstring(ls->L, "size expected following & (line %d)", line));
  lua_Number r = ls->t.seminfo.r;
  next(ls);
  // Written as a negation so that NaN also ends up here. The clamp on the next line comes before
  // the cast because converting an out-of-range double to int is undefined.
  if (!(r >= 0)) return 0;
  if (r >= kMaxSizeHint) return kMaxSizeHint;
  return static_cast<int>(r);
}

// The table is placed in a register first and list items pile up above it until a batch is stored.
// NEWTABLE goes out with zero sizes, since the item counts are known only after the closing brace,
// and is patched at the end.
void constructor(LexState* ls, expdesc* t) {
  // constructor -> '{' ['&' NUMBER ['&' NUMBER]] [fieldlist] '}'
  FuncState* fs = ls->fs;
  int line = ls->linenumber;
  int pc = luaK_codeABC(fs, OP_NEWTABLE, 0, 0, 0);
  ConsControl cc;
  cc.na = cc.nh = cc.tostore = 0;
  cc.t = t;
  init_exp(t, VRELOCABLE, pc);
  init_exp(&cc.v, VVOID, 0);
  luaK_exp2nextreg(fs, t);
  check(ls, '{');
  int hash_hint = 0;
  int array_hint = 0;
  // The first hint is for the hash part, the second for the array part. They can raise the counted
  // sizes but not lower them.
  if (testnext(ls, '&')) {
    hash_hint = size_hint(ls, line);
    if (testnext(ls, '&')) array_hint = size_hint(ls, line);
  }
  do {
    testnext(ls, ';');
    // Reached for an empty constructor and also after a trailing separator, which is therefore
    // accepted.
    if (ls->t.token == '}') break;
    close_listfield(fs, &cc);
    switch (ls->t.token) {
      case TK_NAME:  // a list item or NAME = exp
        // `{x}` and `{x = 1}` start alike, so the token after the name has to decide.
        lookahead(ls);
        if (ls->lookahead.token != '=')
          listfield(ls, &cc);
        else
          recfield(ls, &cc);
        break;
      case '[': recfield(ls, &cc); break;
      default: listfield(ls, &cc); break;
    }
  } while (testnext(ls, ',') || testnext(ls, ';'));
  check_match(ls, '}', '{', line);
  last_listfield(fs, &cc);
  int na = cc.na > array_hint ? cc.na : array_hint;
  int nh = cc.nh > hash_hint ? cc.nh : hash_hint;
  set_arg_b(fs->code[pc], int_to_fb(static_cast<unsigned>(na)));
  // C is a power of two: 5 named items give floor_log2 2, so C = 3 and room for 8. No items give
  // -1 + 1 = 0.
  set_arg_c(fs->code[pc], floor_log2(static_cast<unsigned>(nh)) + 1);
}

// ---- functions ----

void parlist(LexState* ls) {
  // parlist -> [ param { ',' param } ]
  int nparams = 0;
  bool dots = false;
  if (ls->t.token != ')') {
    do {
      switch (ls->t.token) {
        case TK_DOTS:
          dots = true;
          next(ls);
          break;
        case TK_NAME: new_localvar(ls, str_checkname(ls), nparams++); break;
        default: luaX_syntaxerror(ls, "<name> or `...' expected");
      }
    } while (!dots && testnext(ls, ','));
  }
  FuncState* fs = ls->fs;
  adjust_localvars(ls, nparams);
  luaX_checklimit(ls, fs->nactvar, kMaxParams, "parameters");
  // Taken after "self" but before "arg" is created, so the count includes the first and leaves out
  // the second.
  fs->f->numparams = static_cast<lu_byte>(fs->nactvar);
  fs->f->is_vararg = dots ? 1 : 0;
  if (dots) create_local(ls, "arg");
  luaK_reserveregs(fs, fs->nactvar);
}

void body(LexState* ls, expdesc* e, bool needself, int line) {
  // body -> '(' parlist ')' chunk END
  FuncState new_fs;
  open_func(ls, &new_fs);
  new_fs.f->lineDefined = line;
  check(ls, '(');
  // "self" is declared before the parameter list, which makes it parameter 0 in register 0.
  if (needself) create_local(ls, "self");
  parlist(ls);
  check(ls, ')');
  chunk(ls);
  check_match(ls, TK_END, TK_FUNCTION, line);
  close_func(ls);
  push_closure(ls, &new_fs, e);
}

// Puts every expression but the last into consecutive registers. The last stays open in `v`, so
// that the caller can still choose how many results a call there delivers.
int explist1(LexState* ls, expdesc* v) {
  // explist1 -> expr { ',' expr }
  int n = 1;
  expr(ls, v);
  while (testnext(ls, ',')) {
    luaK_exp2nextreg(ls->fs, v);
    expr(ls, v);
    n++;
  }
  return n;
}

// Expects the function in register f->info and the free registers starting right after it, or
// after the object for a method call. The arguments are then built in the order the call needs.
void funcargs(LexState* ls, expdesc* f) {
  FuncState* fs = ls->fs;
  expdesc args;
  int line = ls->linenumber;
  switch (ls->t.token) {
    case '(':
      // A '(' on a new line could continue the previous expression or begin a new statement, so it
      // is rejected rather than guessed at.
      if (line != ls->lastline) luaX_syntaxerror(ls, "ambiguous syntax (function call x new statement)");
      next(ls);
      if (ls->t.token == ')') {
        args.k = VVOID;
      } else {
        explist1(ls, &args);
        luaK_setcallreturns(fs, &args, LUA_MULTRET);
      }
      check_match(ls, ')', '(', line);
      break;
    case '{': constructor(ls, &args); break;
    case TK_STRING:
      codestring(ls, &args, ls->t.seminfo.ts);
      next(ls);
      break;
    case TK_WSTRING:
      init_exp(&args, VK, luaK_wstringK(fs, ls->t.seminfo.ts));
      next(ls);
      break;
    default: luaX_syntaxerror(ls, "function arguments expected");
  }
  int base = f->info;  // the function's register
  int nparams;
  if (args.k == VCALL) {
    nparams = LUA_MULTRET;
  } else {
    if (args.k != VVOID) luaK_exp2nextreg(fs, &args);
    // For f(1, 2) with the function in register 5 the arguments take 6 and 7 and freereg is 8, so
    // nparams = 2 and B = 3. In a method call the object above the function is counted as well.
    nparams = fs->freereg - (base + 1);
  }
  // C = 2 asks for one result. The instruction can still be changed through luaK_setcallreturns,
  // because `f` stays a VCALL that refers to it.
  init_exp(f, VCALL, luaK_codeABC(fs, OP_CALL, base, nparams + 1, 2));
  luaK_fixline(fs, line);
  fs->freereg = base + 1;  // the call leaves one result (unless changed)
}

// ---- expressions ----

void prefixexp(LexState* ls, expdesc* v) {
  // prefixexp -> NAME | '(' expr ')'
  switch (ls->t.token) {
    case '(': {
      int line = ls->linenumber;
      next(ls);
      expr(ls, v);
      check_match(ls, ')', '(', line);
      // Turns the inner expression into a plain value, so `(f())` yields one result and `(a)`
      // cannot be an assignment target.
      luaK_dischargevars(ls->fs, v);
      return;
    }
    case TK_NAME: singlevar(ls, v); return;
    default: luaX_syntaxerror(ls, "unexpected symbol");
  }
}

// Applies suffixes from left to right. The last one is left unresolved in `v`, for instance as
// VINDEXED, so the caller can either read the value or store into it.
void primaryexp(LexState* ls, expdesc* v) {
  // primaryexp -> prefixexp { '.' NAME | '[' exp ']' | ':' NAME funcargs | funcargs }
  FuncState* fs = ls->fs;
  prefixexp(ls, v);
  for (;;) {
    switch (ls->t.token) {
      case '.': field(ls, v); break;
      case '[': {
        expdesc key;
        luaK_exp2anyreg(fs, v);
        index_expr(ls, &key);
        luaK_indexed(fs, v, &key);
        break;
      }
      case ':': {
        expdesc key;
        next(ls);
        checkname(ls, &key);
        luaK_self(fs, v, &key);
        funcargs(ls, v);
        break;
      }
      case '(':
      case TK_STRING:
      case TK_WSTRING:
      case '{':
        // The function has to sit in the topmost used register, because its arguments go into the
        // registers that follow.
        luaK_exp2nextreg(fs, v);
        funcargs(ls, v);
        break;
      default: return;
    }
  }
}

void simpleexp(LexState* ls, expdesc* v) {
  // simpleexp -> NUMBER | STRING | WSTRING | NIL | TRUE | FALSE | constructor
  //            | FUNCTION body | primaryexp
  switch (ls->t.token) {
    case TK_NUMBER:
      init_exp(v, VK, luaK_numberK(ls->fs, ls->t.seminfo.r));
      next(ls);
      break;
    case TK_STRING:
      codestring(ls, v, ls->t.seminfo.ts);
      next(ls);
      break;
    case TK_WSTRING:
      init_exp(v, VK, luaK_wstringK(ls->fs, ls->t.seminfo.ts));
      next(ls);
      break;
    case TK_NIL:
      init_exp(v, VNIL, 0);
      next(ls);
      break;
    case TK_TRUE:
      init_exp(v, VTRUE, 0);
      next(ls);
      break;
    case TK_FALSE:
      init_exp(v, VFALSE, 0);
      next(ls);
      break;
    case '{': constructor(ls, v); break;
    case TK_FUNCTION:
      next(ls);
      body(ls, v, false, ls->linenumber);
      break;
    default: primaryexp(ls, v); break;
  }
}

// '-' is also in getbinopr; subexpr asks here only at the start of an operand, so the position
// decides which meaning applies.
UnOpr getunopr(int op) {
  switch (op) {
    case TK_NOT: return OPR_NOT;
    case '-': return OPR_MINUS;
    default: return OPR_NOUNOPR;
  }
}

BinOpr getbinopr(int op) {
  switch (op) {
    case '+': return OPR_ADD;
    case '-': return OPR_SUB;
    case '*': return OPR_MULT;
    case '/': return OPR_DIV;
    case '&': return OPR_BAND;
    case '|': return OPR_BOR;
    case TK_SHL: return OPR_SHL;
    case TK_SHR: return OPR_SHR;
    case '^': return OPR_POW;
    case TK_CONCAT: return OPR_CONCAT;
    case TK_NE: return OPR_NE;
    case TK_EQ: return OPR_EQ;
    case '<': return OPR_LT;
    case TK_LE: return OPR_LE;
    case '>': return OPR_GT;
    case TK_GE: return OPR_GE;
    case TK_AND: return OPR_AND;
    case TK_OR: return OPR_OR;
    default: return OPR_NOBINOPR;
  }
}

// An operator is taken when its left priority exceeds the current limit, and its right operand is
// parsed with the right priority as the new limit. A right value below the left one therefore
// makes the operator right associative.
struct Priority {
  lu_byte left;
  lu_byte right;
};

// Indexed by BinOpr.
constexpr Priority kPriority[] = {
    {6, 6},  {6, 6}, {7, 7}, {7, 7},                  // + - * /
    {8, 8},  {8, 8}, {8, 8}, {8, 8},                  // & | << >>
    {10, 9}, {5, 4},                                  // ^ .. (right associative)
    {3, 3},  {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3},  // comparisons
    {2, 2},  {1, 1}                                   // and or
};
static_assert(sizeof(kPriority) / sizeof(kPriority[0]) == OPR_NOBINOPR);

// Lies below the left priority of '^' and above that of '*', so -a^b is -(a^b) while -a*b is
// (-a)*b.
constexpr int kUnaryPriority = 8;

// subexpr -> (simpleexp | unop subexpr) { binop subexpr }, where each binop
// binds tighter than `limit`. Returns the first operator it did not take.
BinOpr subexpr(LexState* ls, expdesc* v, int limit) {
  // In a - b - c the right operand is parsed with limit 6; the second '-' has left priority 6, is
  // refused and handed back, which groups as (a - b) - c. In a .. b .. c the limit is 4 and the
  // second '..' has 5, so the inner call takes it.
  enter_level(ls);
  UnOpr uop = getunopr(ls->t.token);
  if (uop != OPR_NOUNOPR) {
    next(ls);
    subexpr(ls, v, kUnaryPriority);
    luaK_prefix(ls->fs, uop, v);
  } else {
    simpleexp(ls, v);
  }
  BinOpr op = getbinopr(ls->t.token);
  while (op != OPR_NOBINOPR && kPriority[op].left > limit) {
    expdesc v2;
    next(ls);
    // Must run before the right operand is parsed, because the left operand's code, such as the
    // jump of `and` and `or`, belongs in front of it.
    luaK_infix(ls->fs, op, v);
    BinOpr nextop = subexpr(ls, &v2, kPriority[op].right);
    luaK_posfix(ls->fs, op, v, &v2);
    op = nextop;
  }
  leave_level(ls);
  return op;
}

// Every left priority is above -1, so no binary operator is left over and the result can be
// ignored.
void expr(LexState* ls, expdesc* v) { subexpr(ls, v, -1); }

// ---- statements ----

void block(LexState* ls) {
  FuncState* fs = ls->fs;
  BlockCnt bl;
  enter_block(fs, &bl, false);
  chunk(ls);
  leave_block(fs);
}

// The targets of a multiple assignment, innermost last.
struct LHS_assign {
  LHS_assign* prev;
  expdesc v;
};

// When a local assigned here is also the table or key of an earlier
// indexed target, the earlier target uses a copy of its old value.
void check_conflict(LexState* ls, LHS_assign* lh, const expdesc* v) {
  FuncState* fs = ls->fs;
  // Several earlier targets can share this one copy, which the MOVE below creates. For `a[i], i =
  // 1, 2` the key of the first target is redirected to it, so the store uses the old i.
  int extra = fs->freereg;
  bool conflict = false;
  for (; lh; lh = lh->prev) {
    if (lh->v.k == VINDEXED) {
      if (lh->v.info == v->info) {
        conflict = true;
        lh->v.info = extra;
      }
      // The key may also be a constant, but those operands start at 250, above any register, so
      // they cannot match a local here.
      if (lh->v.aux == v->info) {
        conflict = true;
        lh->v.aux = extra;
      }
    }
  }
  if (conflict) {
    luaK_codeABC(fs, OP_MOVE, fs->freereg, v->info, 0);
    luaK_reserveregs(fs, 1);
  }
}

// Recurses once for each further target, with the target records chained on the C++ stack. The
// values are stored while the recursion unwinds, last target first.
void assignment(LexState* ls, LHS_assign* lh, int nvars) {
  expdesc e;
  check_condition(ls, VLOCAL <= lh->v.k && lh->v.k <= VINDEXED, "syntax error");
  if (testnext(ls, ',')) {
    // More targets than registers can never be assigned; stop before the
    // recursion grows with the input.
    if (nvars >= kMaxRegisters) luaX_syntaxerror(ls, "function or expression too complex");
    LHS_assign nv;
    nv.prev = lh;
    primaryexp(ls, &nv.v);
    if (nv.v.k == VLOCAL) check_conflict(ls, lh, &nv.v);
    assignment(ls, &nv, nvars + 1);
  } else {
    check(ls, '=');
    int nexps = explist1(ls, &e);
    if (nexps != nvars) {
      adjust_assign(ls, nvars, nexps, &e);
      // For `a = 1, 2` both values are in registers; dropping one leaves the 1 on top for the
      // store below.
      if (nexps > nvars) ls->fs->freereg -= nexps - nvars;  // drop extra values
    } else {
      // With equal counts the last expression goes straight to the last target, without a detour
      // through a new register. The outer levels then find their values on top of the registers.
      luaK_setcallreturns(ls->fs, &e, 1);
      luaK_storevar(ls->fs, &lh->v, &e);
      return;
    }
  }
  // The value for this target is in the topmost used register; the store releases it, which
  // uncovers the value for the next outer level.
  init_exp(&e, VNONRELOC, ls->fs->freereg - 1);
  luaK_storevar(ls->fs, &lh->v, &e);
}

// Emits a test that falls through when the condition holds. The jumps taken when it fails are left
// in v->f for the caller to patch.
void cond(LexState* ls, expdesc* v) {
  expr(ls, v);
  if (v->k == VNIL) v->k = VFALSE;
  luaK_goiftrue(ls->fs, v);
  luaK_patchtohere(ls->fs, v->t);
}

void whilestat(LexState* ls, int line) {
  // whilestat -> WHILE cond DO block END; the condition is moved after the
  // body so that each iteration runs one conditional jump.
  FuncState* fs = ls->fs;
  Instruction codeexp[kMaxWhileCondition];
  expdesc v;
  BlockCnt bl;
  next(ls);
  // The first pass jumps over the body to the condition, which will end up behind it.
  int whileinit = luaK_jump(fs);
  int expinit = luaK_getlabel(fs);
  expr(ls, &v);
  if (v.k == VK) v.k = VTRUE;
  int lineexp = ls->linenumber;
  luaK_goiffalse(fs, &v);
  // Jumps waiting for the next instruction are moved into the false list. Otherwise they would be
  // fixed to the first instruction of the body, which takes the condition's place.
  luaK_concat(fs, &v.f, fs->jpc);
  fs->jpc = kNoJump;
  int sizeexp = fs->pc - expinit;
  if (sizeexp > kMaxWhileCondition) luaX_syntaxerror(ls, "`while' condition too complex");
  // Takes the condition's code out and rewinds pc, so the body is generated over it.
  for (int i = 0; i < sizeexp; i++) codeexp[i] = fs->code[expinit + i];
  fs->pc = expinit;
  enter_block(fs, &bl, true);
  check(ls, TK_DO);
  int blockinit = luaK_getlabel(fs);
  block(ls);
  luaK_patchtohere(fs, whileinit);
  luaK_patchtohere(fs, bl.continuelist);
  // The list heads are absolute positions and move with the code: a condition taken from pc 10 and
  // put back at pc 30 shifts them by 20. The offsets inside the copied code are relative and need
  // no change.
  if (v.t != kNoJump) v.t += fs->pc - expinit;
  if (v.f != kNoJump) v.f += fs->pc - expinit;
  for (int i = 0; i < sizeexp; i++) luaK_code(fs, codeexp[i], lineexp);
  check_match(ls, TK_END, TK_WHILE, line);
  // Breaks are patched here, after the copied condition, so they leave the loop without testing it
  // again.
  leave_block(fs);
  luaK_patchlist(fs, v.t, blockinit);
  luaK_patchtohere(fs, v.f);
}

void repeatstat(LexState* ls, int line) {
  // repeatstat -> REPEAT block UNTIL cond
  FuncState* fs = ls->fs;
  int repeat_init = luaK_getlabel(fs);
  expdesc v;
  BlockCnt bl;
  enter_block(fs, &bl, true);
  next(ls);
  // The body's scope ends before `until`, so the condition does not see locals declared in the
  // body.
  block(ls);
  check_match(ls, TK_UNTIL, TK_REPEAT, line);
  luaK_patchtohere(fs, bl.continuelist);
  cond(ls, &v);
  luaK_patchlist(fs, v.f, repeat_init);
  leave_block(fs);
}

int exp1(LexState* ls) {
  expdesc e;
  expr(ls, &e);
  int k = e.k;
  luaK_exp2nextreg(ls->fs, &e);
  return k;
}

void forbody(LexState* ls, int base, int line, int nvars, bool isnum) {
  BlockCnt bl;
  FuncState* fs = ls->fs;
  // The control variables become active only now, so the expressions in the loop header still see
  // outer variables of the same names.
  adjust_localvars(ls, nvars);
  check(ls, TK_DO);
  enter_block(fs, &bl, true);
  int prep = luaK_getlabel(fs);
  block(ls);
  // The instruction just before the body is the jump emitted by fornum or the TFORPREP of forlist,
  // and it is aimed at the loop instruction. Nothing may be emitted between that instruction and
  // this label.
  luaK_patchtohere(fs, prep - 1);
  luaK_patchtohere(fs, bl.continuelist);
  int endfor = isnum ? luaK_codeAsBx(fs, OP_FORLOOP, base, kNoJump)
                     : luaK_codeABC(fs, OP_TFORLOOP, base, 0, nvars - 3);
  luaK_fixline(fs, line);  // the loop instruction belongs to the `for' line
  // FORLOOP contains its own backward jump, whereas TFORLOOP only tests and needs a separate JMP
  // behind it.
  luaK_patchlist(fs, isnum ? endfor : luaK_jump(fs), prep);
  leave_block(fs);
}

void fornum(LexState* ls, TLuaString* varname, int line) {
  // fornum -> NAME = exp1, exp1 [, exp1] DO body
  FuncState* fs = ls->fs;
  int base = fs->freereg;
  new_localvar(ls, varname, 0);
  new_localvar_literal(ls, "(for limit)", 1);
  new_localvar_literal(ls, "(for step)", 2);
  check(ls, '=');
  exp1(ls);  // initial value
  check(ls, ',');
  exp1(ls);  // limit
  if (testnext(ls, ',')) {
    exp1(ls);  // step
  } else {
    luaK_codeABx(fs, OP_LOADK, fs->freereg, luaK_numberK(fs, 1));
    luaK_reserveregs(fs, 1);
  }
  // FORLOOP adds the step before it tests, so the initial value is lowered by one step first. For
  // i = 1, 3 the register starts at 0 and the first FORLOOP makes it 1.
  luaK_codeABC(fs, OP_SUB, fs->freereg - 3, fs->freereg - 3, fs->freereg - 1);
  luaK_jump(fs);
  forbody(ls, base, line, 3, true);
}

void forlist(LexState* ls, TLuaString* indexname) {
  // forlist -> NAME {, NAME} IN explist1 DO body
  FuncState* fs = ls->fs;
  expdesc e;
  int nvars = 0;
  int base = fs->freereg;
  new_localvar_literal(ls, "(for generator)", nvars++);
  new_localvar_literal(ls, "(for state)", nvars++);
  new_localvar(ls, indexname, nvars++);
  while (testnext(ls, ',')) new_localvar(ls, str_checkname(ls), nvars++);
  check(ls, TK_IN);
  int line = ls->linenumber;
  // Fills all control variables at once, so a single call such as pairs(t) can supply the
  // generator, the state and the initial index.
  adjust_assign(ls, nvars, explist1(ls, &e), &e);
  // Room to call the generator (function and two arguments above the
  // variables) and for its results before they move into the variables.
  luaK_checkstack(fs, nvars - 2 > 3 ? nvars - 2 : 3);
  luaK_codeAsBx(fs, OP_TFORPREP, base, kNoJump);
  forbody(ls, base, line, nvars, false);
}

void forstat(LexState* ls, int line) {
  // forstat -> FOR (fornum | forlist) END
  FuncState* fs = ls->fs;
  BlockCnt bl;
  enter_block(fs, &bl, false);  // scope of the control variables
  next(ls);
  TLuaString* varname = str_checkname(ls);
  switch (ls->t.token) {
    case '=': fornum(ls, varname, line); break;
    case ',':
    case TK_IN: forlist(ls, varname); break;
    default: luaX_syntaxerror(ls, "`=' or `in' expected");
  }
  check_match(ls, TK_END, TK_FOR, line);
  leave_block(fs);
}

void test_then_block(LexState* ls, expdesc* v) {
  // [IF | ELSEIF] cond THEN block
  next(ls);
  cond(ls, v);
  check(ls, TK_THEN);
  block(ls);
}

void ifstat(LexState* ls, int line) {
  // IF cond THEN block {ELSEIF cond THEN block} [ELSE block] END
  FuncState* fs = ls->fs;
  expdesc v;
  int escapelist = kNoJump;
  test_then_block(ls, &v);
  while (ls->t.token == TK_ELSEIF) {
    // The jump that ends the previous branch goes out before the false list is patched, so a
    // failed condition lands behind it, at the next test.
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, v.f);
    test_then_block(ls, &v);
  }
  if (ls->t.token == TK_ELSE) {
    luaK_concat(fs, &escapelist, luaK_jump(fs));
    luaK_patchtohere(fs, v.f);
    next(ls);  // after the patch, so the line information is right
    block(ls);
  } else {
    // Without an else part a failed last condition goes straight to the end of the statement.
    luaK_concat(fs, &escapelist, v.f);
  }
  luaK_patchtohere(fs, escapelist);
  check_match(ls, TK_END, TK_IF, line);
}

void localfunc(LexState* ls) {
  expdesc v, b;
  FuncState* fs = ls->fs;
  new_localvar(ls, str_checkname(ls), 0);
  init_exp(&v, VLOCAL, fs->freereg);
  luaK_reserveregs(fs, 1);
  // Activated before the body is parsed, so that the function can call itself by name. localstat
  // does the reverse.
  adjust_localvars(ls, 1);
  body(ls, &b, false, ls->linenumber);
  luaK_storevar(fs, &v, &b);
  getlocvar(fs, fs->nactvar - 1).startpc = fs->pc;  // visible to debug info from here
}

void localstat(LexState* ls) {
  // LOCAL NAME {',' NAME} ['=' explist1]
  int nvars = 0;
  int nexps;
  expdesc e;
  do {
    new_localvar(ls, str_checkname(ls), nvars++);
  } while (testnext(ls, ','));
  if (testnext(ls, '=')) {
    nexps = explist1(ls, &e);
  } else {
    e.k = VVOID;
    nexps = 0;
  }
  adjust_assign(ls, nvars, nexps, &e);
  // Comes after the expressions, so in `local x = x` the right side refers to the outer x.
  adjust_localvars(ls, nvars);
}

bool funcname(LexState* ls, expdesc* v) {
  // funcname -> NAME {'.' NAME} [':' NAME]
  bool needself = false;
  singlevar(ls, v);
  while (ls->t.token == '.') field(ls, v);
  if (ls->t.token == ':') {
    needself = true;
    // The method name is handled as an ordinary field; the ':' matters only through needself,
    // which gives the body its extra parameter.
    field(ls, v);
  }
  return needself;
}

void funcstat(LexState* ls, int line) {
  // FUNCTION funcname body
  expdesc v, b;
  next(ls);
  bool needself = funcname(ls, &v);
  body(ls, &b, needself, line);
  luaK_storevar(ls->fs, &v, &b);
  luaK_fixline(ls->fs, line);  // the definition belongs to its first line
}

void exprstat(LexState* ls) {
  // func | assignment
  FuncState* fs = ls->fs;
  LHS_assign v;
  primaryexp(ls, &v.v);
  if (v.v.k == VCALL) {
    luaK_setcallreturns(fs, &v.v, 0);  // a call statement keeps no results
  } else {
    v.prev = nullptr;
    // An expression that is not a call must be the first target of an assignment; a lone `a` fails
    // there at the missing '='.
    assignment(ls, &v, 1);
  }
}

void retstat(LexState* ls) {
  // RETURN [explist]
  FuncState* fs = ls->fs;
  expdesc e;
  int first, nret;
  next(ls);
  if (block_follow(ls->t.token) || ls->t.token == ';') {
    first = nret = 0;
  } else {
    nret = explist1(ls, &e);
    if (e.k == VCALL) {
      luaK_setcallreturns(fs, &e, LUA_MULTRET);
      // Only a call that is the sole result becomes a tail call; in `return a, f()` the other
      // value still has to be returned with it.
      if (nret == 1) set_op(getcode(fs, &e), OP_TAILCALL);
      first = fs->nactvar;
      nret = LUA_MULTRET;
    } else if (nret == 1) {
      // A single value can be returned from any register, so a local needs no copy. Several values
      // must be consecutive and start right above the locals.
      first = luaK_exp2anyreg(fs, &e);
    } else {
      luaK_exp2nextreg(fs, &e);
      first = fs->nactvar;
    }
  }
  luaK_codeABC(fs, OP_RETURN, first, nret + 1, 0);
}

// break [n] / continue [n]: leaves (or continues) the n-th enclosing loop.
void loopjumpstat(LexState* ls, bool is_continue) {
  FuncState* fs = ls->fs;
  next(ls);
  int count = 1;
  if (ls->t.token == TK_NUMBER) {
    lua_Number r = ls->t.seminfo.r;
    if (r != std::floor(r)) luaX_syntaxerror(ls, "loop block number must be integer");
    if (r < 1 || r > kMaxLoopCount) luaX_syntaxerror(ls, "loop block number out of range");
    count = static_cast<int>(r);
    next(ls);
  }
  // Collects captures from the scopes between the statement and the target loop. The loops' own
  // records need no look, since loop bodies are parsed through block(), which has a record of its
  // own.
  bool upval = false;
  BlockCnt* bl = fs->bl;
  for (; bl != nullptr; bl = bl->previous) {
    if (!bl->isloop)
      upval = upval || bl->upval;
    else if (--count == 0)
      break;
  }
  if (bl == nullptr) luaX_syntaxerror(ls, is_continue ? "no loop to continue" : "no loop to break");
  // The jump skips the OP_CLOSE at the end of the blocks it leaves, so they are closed here, down
  // to the first register above the locals that were active when the loop was entered.
  if (upval) luaK_codeABC(fs, OP_CLOSE, bl->nactvar, 0, 0);
  luaK_concat(fs, is_continue ? &bl->continuelist : &bl->breaklist, luaK_jump(fs));
}

// Returns true for a statement that must end its block.
bool statement(LexState* ls) {
  int line = ls->linenumber;  // for messages
  switch (ls->t.token) {
    case TK_IF: ifstat(ls, line); return false;
    case TK_WHILE: whilestat(ls, line); return false;
    case TK_DO:
      next(ls);
      block(ls);
      check_match(ls, TK_END, TK_DO, line);
      return false;
    case TK_FOR: forstat(ls, line); return false;
    case TK_REPEAT: repeatstat(ls, line); return false;
    case TK_FUNCTION: funcstat(ls, line); return false;
    case TK_LOCAL:
      next(ls);
      if (testnext(ls, TK_FUNCTION))
        localfunc(ls);
      else
        localstat(ls);
      return false;
    case TK_RETURN: retstat(ls); return true;
    case TK_BREAK: loopjumpstat(ls, false); return true;
    case TK_CONTINUE: loopjumpstat(ls, true); return true;
    default: exprstat(ls); return false;
  }
}

void chunk(LexState* ls) {
  // chunk -> { stat [';'] }
  bool islast = false;
  enter_level(ls);
  while (!islast && !block_follow(ls->t.token)) {
    islast = statement(ls);
    testnext(ls, ';');
    // A statement leaves no temporaries behind; going back to the active locals also discards
    // surplus values such as those of `local a = 1, 2`.
    ls->fs->freereg = ls->fs->nactvar;  // free registers
  }
  leave_level(ls);
}

}  // namespace

namespace {

// The scratch arrays of one parse, given back however it ends.
struct ScratchOwner {
  lua_State* L;
  CompileScratch arrays{};
  // As a destructor this also runs when the stack is unwound by an exception.
  ~ScratchOwner() {
    for (Mbuffer* b : {&arrays.code, &arrays.lineinfo, &arrays.k, &arrays.p, &arrays.locvars})
      luaZ_freebuffer(L, b);
  }
};

}  // namespace

Proto* luaY_parser(lua_State* L, ZIO* z, Mbuffer* buff) {
  ScratchOwner scratch{L};
  LexState lexstate;
  FuncState funcstate;
  lexstate.buff = buff;
  lexstate.scratch = &scratch.arrays;
  lexstate.nestlevel = 0;
  // open_func looks at these slots, so they must be null before the first function is opened.
  for (Table*& spare : lexstate.sparek) spare = nullptr;
  luaX_setinput(L, &lexstate, z, luaS_new(L, z->name != nullptr ? z->name : "?"));
  open_func(&lexstate, &funcstate);
  next(&lexstate);
  chunk(&lexstate);
  // chunk also stops at tokens such as `end`, so a stray one in the main chunk is caught here.
  check_condition(&lexstate, lexstate.t.token == TK_EOS, "<eof> expected");
  close_func(&lexstate);
  return funcstate.f;
}
