// The code generator: expression descriptors, register allocation, jump
// lists and the constant table of the function being compiled. Driven by
// the parser (parser.cpp); one FuncState per function body.
#pragma once

#include "engine/lua/lexer.h"
#include "engine/lua/opcodes.h"

// Registers per function stay below this count ("function or expression
// too complex"); it is also the first RK constant operand.
inline constexpr int kMaxRegisters = kRKConstBase;  // 250
inline constexpr int kMaxVars = 200;                // active locals per function
inline constexpr int kMaxUpvalues = 32;
inline constexpr int kMaxParams = 100;
inline constexpr int kMaxIntLimit = 2147483645;  // growth limit of code, lines, locals
// A TEST whose destination register is still to be decided.
inline constexpr int kNoReg = kMaxArgA;

// Binary operators, numbered as the priority and opcode tables expect.
enum BinOpr {
  OPR_ADD,
  OPR_SUB,
  OPR_MULT,
  OPR_DIV,
  OPR_BAND,
  OPR_BOR,
  OPR_SHL,
  OPR_SHR,
  OPR_POW,
  OPR_CONCAT,
  OPR_NE,
  OPR_EQ,
  OPR_LT,
  OPR_LE,
  OPR_GT,
  OPR_GE,
  OPR_AND,
  OPR_OR,
  OPR_NOBINOPR
};

enum UnOpr { OPR_MINUS, OPR_NOT, OPR_NOUNOPR };

enum ExpKind {
  VVOID,  // no value (empty expression list)
  VNIL,
  VTRUE,
  VFALSE,
  VK,          // info = constant index
  VLOCAL,      // info = local register
  VUPVAL,      // info = upvalue index
  VGLOBAL,     // info = constant index of the name
  VINDEXED,    // info = table register, aux = key RK operand
  VJMP,        // info = pc of the jump after a comparison
  VRELOCABLE,  // info = pc of an instruction whose A is still to be set
  VNONRELOC,   // info = register holding the value
  VCALL        // info = pc of the CALL instruction
};

struct expdesc {
  ExpKind k;
  int info, aux;
  int t;  // jumps taken when the expression is true
  int f;  // jumps taken when the expression is false
};

inline void init_exp(expdesc* e, ExpKind k, int info) {
  e->k = k;
  e->info = info;
  e->aux = 0;
  e->t = e->f = kNoJump;
}

struct UpvalDesc {
  lu_byte k;  // VLOCAL or VUPVAL
  lu_byte info;
};

struct BlockCnt;

// Growable arrays shared by every function of one parse, each used as a
// stack: a function's code, line numbers, constants, nested prototypes and
// local-variable records sit above those of the function that encloses it
// (which adds none of them while an inner function is open). close_func
// copies each into the prototype once, at its exact size.
struct CompileScratch {
  Mbuffer code;
  Mbuffer lineinfo;
  Mbuffer k;
  Mbuffer p;
  Mbuffer locvars;
};

struct FuncState {
  Proto* f;
  // This function's part of the scratch arrays (moved when they grow),
  // and where it starts in each: code and lineinfo hold pc entries, k nk,
  // p np and locvars nlocvars.
  Instruction* code;
  int* lineinfo;
  TObject* k;
  Proto** p;
  LocVar* locvars;
  int codebase;
  int kbase;
  int pbase;
  int locvarbase;
  // Entries each array may hold from its start (not from the base): what
  // its block holds, or less where this function would pass its limit.
  int codecap;
  int kcap;
  int pcap;
  int locvarcap;
  Table* h;  // constant -> index
  FuncState* prev;
  LexState* ls;
  lua_State* L;
  BlockCnt* bl;    // innermost block
  int pc;          // next code position
  int lasttarget;  // pc of the last jump target
  int jpc;         // jumps pending to the next instruction
  int freereg;     // first free register
  int nk;          // constants in use
  int np;          // nested prototypes
  int nlocvars;    // local-variable records
  int nactvar;     // active locals
  UpvalDesc upvalues[kMaxUpvalues];
  int actvar[kMaxVars];  // locvars index of each active local
};

inline Instruction& getcode(FuncState* fs, const expdesc* e) { return fs->code[e->info]; }

// Places a new function's part of each scratch array just above the
// entries of the enclosing function (fs->prev, whose counts it reads).
void luaK_openscratch(FuncState* fs);
// Makes room for entry n of fs's part of a scratch array; at the array's
// limit raises what growing the prototype's array raised ("code size
// overflow", "constant table overflow"). Code and line numbers grow
// together.
void luaK_growcode(FuncState* fs, int n);
void luaK_growk(FuncState* fs, int n);
void luaK_growp(FuncState* fs, int n);
void luaK_growlocvars(FuncState* fs, int n);

int luaK_code(FuncState* fs, Instruction i, int line);
int luaK_codeABC(FuncState* fs, OpCode o, int a, int b, int c);
int luaK_codeABx(FuncState* fs, OpCode o, int a, int bx);
inline int luaK_codeAsBx(FuncState* fs, OpCode o, int a, int sbx) {
  return luaK_codeABx(fs, o, a, sbx + kMaxArgSBx);
}
void luaK_fixline(FuncState* fs, int line);
void luaK_nil(FuncState* fs, int from, int n);
void luaK_reserveregs(FuncState* fs, int n);
void luaK_checkstack(FuncState* fs, int n);

int luaK_stringK(FuncState* fs, TLuaString* s);
int luaK_wstringK(FuncState* fs, TLuaString* ws);
int luaK_numberK(FuncState* fs, lua_Number r);

void luaK_dischargevars(FuncState* fs, expdesc* e);
int luaK_exp2anyreg(FuncState* fs, expdesc* e);
void luaK_exp2nextreg(FuncState* fs, expdesc* e);
void luaK_exp2val(FuncState* fs, expdesc* e);
int luaK_exp2RK(FuncState* fs, expdesc* e);
void luaK_self(FuncState* fs, expdesc* e, expdesc* key);
void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k);
void luaK_goiftrue(FuncState* fs, expdesc* e);
void luaK_goiffalse(FuncState* fs, expdesc* e);
void luaK_storevar(FuncState* fs, expdesc* var, expdesc* e);
void luaK_setcallreturns(FuncState* fs, expdesc* e, int nresults);

int luaK_jump(FuncState* fs);
void luaK_patchlist(FuncState* fs, int list, int target);
void luaK_patchtohere(FuncState* fs, int list);
void luaK_concat(FuncState* fs, int* l1, int l2);
int luaK_getlabel(FuncState* fs);

void luaK_prefix(FuncState* fs, UnOpr op, expdesc* e);
void luaK_infix(FuncState* fs, BinOpr op, expdesc* v);
void luaK_posfix(FuncState* fs, BinOpr op, expdesc* e1, expdesc* e2);
