// Instruction set of the script virtual machine.
//
// An instruction is one 32-bit word:
//
//    31      24 23       15 14        6 5      0
//   +----------+-----------+-----------+--------+
//   |    A     |     B     |     C     | opcode |
//   +----------+-----------+-----------+--------+
//   |    A     |         Bx (18 bits)  | opcode |
//   +----------+-----------------------+--------+
//
// sBx is Bx - 131071 (a signed jump offset). An "RK" operand (B or C) below
// kRKConstBase names a register; from kRKConstBase on it names the constant
// (operand - kRKConstBase) of the running function.
//
// The numbering below is binding: the interpreter dispatches on it and
// precompiled chunks store it.
#pragma once

#include <cstdint>

using Instruction = std::uint32_t;

enum OpCode : int {
  OP_MOVE = 0,   // A B     R(A) := R(B)
  OP_LOADK,      // A Bx    R(A) := K(Bx)
  OP_LOADBOOL,   // A B C   R(A) := (bool)B; if C then pc++
  OP_LOADNIL,    // A B     R(A) .. R(B) := nil
  OP_GETUPVAL,   // A B     R(A) := Upvalue[B]
  OP_GETGLOBAL,  // A Bx    R(A) := Globals[K(Bx)]
  OP_GETTABLE,   // A B C   R(A) := R(B)[RK(C)]
  OP_SETGLOBAL,  // A Bx    Globals[K(Bx)] := R(A)
  OP_SETUPVAL,   // A B     Upvalue[B] := R(A)
  OP_SETTABLE,   // A B C   R(A)[RK(B)] := RK(C)
  OP_NEWTABLE,   // A B C   R(A) := {} (array size fb2int(B), hash size 2^C)
  OP_SELF,       // A B C   R(A+1) := R(B); R(A) := R(B)[RK(C)]
  OP_ADD,        // A B C   R(A) := RK(B) + RK(C)
  OP_SUB,        // A B C   R(A) := RK(B) - RK(C)
  OP_MUL,        // A B C   R(A) := RK(B) * RK(C)
  OP_DIV,        // A B C   R(A) := RK(B) / RK(C)
  OP_BAND,       // A B C   R(A) := RK(B) & RK(C)
  OP_BOR,        // A B C   R(A) := RK(B) | RK(C)
  OP_SHL,        // A B C   R(A) := RK(B) << RK(C)
  OP_SHR,        // A B C   R(A) := RK(B) >> RK(C)
  OP_POW,        // A B C   R(A) := RK(B) ^ RK(C)  (xor for two numbers)
  OP_UNM,        // A B     R(A) := -R(B)
  OP_NOT,        // A B     R(A) := not R(B)
  OP_CONCAT,     // A B C   R(A) := R(B) .. ... .. R(C)
  OP_JMP,        // sBx     pc += sBx
  OP_EQ,         // A B C   if ((RK(B) == RK(C)) ~= A) then pc++
  OP_LT,         // A B C   if ((RK(B) <  RK(C)) ~= A) then pc++
  OP_LE,         // A B C   if ((RK(B) <= RK(C)) ~= A) then pc++
  OP_TEST,       // A B C   if (R(B) <=> C) then R(A) := R(B) else pc++
  OP_CALL,       // A B C   R(A) .. R(A+C-2) := R(A)(R(A+1) .. R(A+B-1))
  OP_TAILCALL,   // A B C   return R(A)(R(A+1) .. R(A+B-1))
  OP_RETURN,     // A B     return R(A) .. R(A+B-2)
  OP_FORLOOP,    // A sBx   R(A) += R(A+2); if R(A) <?= R(A+1) then pc += sBx
  OP_TFORLOOP,   // A C     R(A+2) .. R(A+2+C) := R(A)(R(A+1), R(A+2));
                 //         if R(A+2) ~= nil then pc++
  OP_TFORPREP,   // A sBx   if type(R(A)) == table then R(A+1) := R(A),
                 //         R(A) := next; pc += sBx
  OP_SETLIST,    // A Bx    R(A)[Bx-Bx%32+i] := R(A+i), 1 <= i <= Bx%32+1
  OP_SETLISTO,   // A Bx    the same, count taken from the stack top
  OP_CLOSE,      // A       close all upvalues >= R(A)
  OP_CLOSURE,    // A Bx    R(A) := closure(KPROTO[Bx], R(A), ... ,R(A+n))
};

inline constexpr int kNumOpcodes = OP_CLOSURE + 1;  // 39

// ---- field geometry --------------------------------------------------------

inline constexpr int kSizeOp = 6;
inline constexpr int kSizeA = 8;
inline constexpr int kSizeB = 9;
inline constexpr int kSizeC = 9;
inline constexpr int kSizeBx = kSizeB + kSizeC;  // 18

inline constexpr int kPosOp = 0;
inline constexpr int kPosC = kPosOp + kSizeOp;  // 6
inline constexpr int kPosB = kPosC + kSizeC;    // 15
inline constexpr int kPosBx = kPosC;            // 6
inline constexpr int kPosA = kPosB + kSizeB;    // 24

inline constexpr int kMaxArgA = (1 << kSizeA) - 1;    // 255
inline constexpr int kMaxArgB = (1 << kSizeB) - 1;    // 511
inline constexpr int kMaxArgC = (1 << kSizeC) - 1;    // 511
inline constexpr int kMaxArgBx = (1 << kSizeBx) - 1;  // 262143
inline constexpr int kMaxArgSBx = kMaxArgBx >> 1;     // 131071

// Registers per function are below this value; RK operands from here on
// address constants.
inline constexpr int kRKConstBase = 250;
// Largest constant index that fits directly in an RK operand.
inline constexpr int kMaxRKConstIndex = kMaxArgB - kRKConstBase;  // 261
// List items of a table constructor stored per SETLIST.
inline constexpr int kFieldsPerFlush = 32;
// Empty jump list / "no jump".
inline constexpr int kNoJump = -1;

// ---- reading fields ----------------------------------------------------------

// Forms the interpreter rewrites some instructions into when they first run,
// once their operands are known: R names a register operand, K a number
// constant, KA any constant (B first, then C). A form
// keeps the operands of the instruction it replaces. The numbers lie outside
// the instruction set: no chunk and no compiler output holds them (the
// chunk verifier refuses them), and op_of() answers the original opcode.
enum QuickOp : int {
  OPQ_GETTABLE_R = kNumOpcodes,
  OPQ_GETTABLE_KA,
  OPQ_SETTABLE_RR,
  OPQ_SETTABLE_RKA,
  OPQ_ADD_RR,
  OPQ_ADD_RK,
  OPQ_ADD_KR,
  OPQ_SUB_RR,
  OPQ_SUB_RK,
  OPQ_SUB_KR,
  OPQ_MUL_RR,
  OPQ_MUL_RK,
  OPQ_MUL_KR,
  OPQ_DIV_RR,
  OPQ_DIV_RK,
  OPQ_DIV_KR,
  OPQ_EQ_RR,
  OPQ_EQ_RKA,
  OPQ_LT_RR,
  OPQ_LT_RK,
  OPQ_LT_KR,
  OPQ_LE_RR,
  OPQ_LE_RK,
  OPQ_LE_KR,
  OPQ_SETTABLE_KA,
  kQuickEnd
};
static_assert(kQuickEnd <= (1 << kSizeOp), "the quickened forms must fit the opcode field");

struct QuickBase {
  std::uint8_t of[1 << kSizeOp];
  constexpr QuickBase() : of() {
    for (int op = 0; op < (1 << kSizeOp); op++) of[op] = static_cast<std::uint8_t>(op);
    const int bases[] = {OP_GETTABLE, OP_GETTABLE, OP_SETTABLE, OP_SETTABLE, OP_ADD, OP_ADD, OP_ADD,
                         OP_SUB,      OP_SUB,      OP_SUB,      OP_MUL,      OP_MUL, OP_MUL, OP_DIV,
                         OP_DIV,      OP_DIV,      OP_EQ,       OP_EQ,       OP_LT,  OP_LT,  OP_LT,
                         OP_LE,       OP_LE,       OP_LE,       OP_SETTABLE};
    static_assert(sizeof bases / sizeof bases[0] == kQuickEnd - kNumOpcodes);
    for (int q = kNumOpcodes; q < kQuickEnd; q++) of[q] = static_cast<std::uint8_t>(bases[q - kNumOpcodes]);
  }
};
inline constexpr QuickBase kQuickBase;

// The operation of an instruction (a quickened form answers its original).
constexpr OpCode op_of(Instruction i) {
  return static_cast<OpCode>(kQuickBase.of[i & ((1u << kSizeOp) - 1)]);
}
// Raw opcode bits (0..63), quickened forms included; useful where the value
// may be out of range.
constexpr int op_bits(Instruction i) { return static_cast<int>(i & 0x3Fu); }
// The instruction as the compiler wrote it (a quickened form undone).
constexpr Instruction op_plain(Instruction i) { return (i & ~0x3Fu) | static_cast<Instruction>(op_of(i)); }
constexpr int arg_a(Instruction i) { return static_cast<int>(i >> kPosA); }
constexpr int arg_b(Instruction i) {
  return static_cast<int>((i >> kPosB) & static_cast<Instruction>(kMaxArgB));
}
constexpr int arg_c(Instruction i) {
  return static_cast<int>((i >> kPosC) & static_cast<Instruction>(kMaxArgC));
}
constexpr int arg_bx(Instruction i) {
  return static_cast<int>((i >> kPosBx) & static_cast<Instruction>(kMaxArgBx));
}
constexpr int arg_sbx(Instruction i) { return arg_bx(i) - kMaxArgSBx; }

// ---- building instructions ---------------------------------------------------

constexpr Instruction make_abc(OpCode op, int a, int b, int c) {
  return static_cast<Instruction>(op) | (static_cast<Instruction>(a) << kPosA) |
         (static_cast<Instruction>(b) << kPosB) | (static_cast<Instruction>(c) << kPosC);
}
constexpr Instruction make_abx(OpCode op, int a, int bx) {
  return static_cast<Instruction>(op) | (static_cast<Instruction>(a) << kPosA) |
         (static_cast<Instruction>(bx) << kPosBx);
}
constexpr Instruction make_asbx(OpCode op, int a, int sbx) { return make_abx(op, a, sbx + kMaxArgSBx); }

// ---- changing fields in place ------------------------------------------------

constexpr void set_op(Instruction& i, OpCode op) { i = (i & ~0x3Fu) | static_cast<Instruction>(op); }
constexpr void set_arg_a(Instruction& i, int a) {
  i = (i & ~(static_cast<Instruction>(kMaxArgA) << kPosA)) | (static_cast<Instruction>(a) << kPosA);
}
constexpr void set_arg_b(Instruction& i, int b) {
  i = (i & ~(static_cast<Instruction>(kMaxArgB) << kPosB)) | (static_cast<Instruction>(b) << kPosB);
}
constexpr void set_arg_c(Instruction& i, int c) {
  i = (i & ~(static_cast<Instruction>(kMaxArgC) << kPosC)) | (static_cast<Instruction>(c) << kPosC);
}
constexpr void set_arg_bx(Instruction& i, int bx) {
  i = (i & ~(static_cast<Instruction>(kMaxArgBx) << kPosBx)) | (static_cast<Instruction>(bx) << kPosBx);
}
constexpr void set_arg_sbx(Instruction& i, int sbx) { set_arg_bx(i, sbx + kMaxArgSBx); }

// ---- RK operands -------------------------------------------------------------

constexpr bool rk_is_const(int x) { return x >= kRKConstBase; }
constexpr int rk_const_index(int x) { return x - kRKConstBase; }
constexpr int rk_of_const(int k) { return k + kRKConstBase; }

// ---- opcode properties -------------------------------------------------------

enum class OpFormat : std::uint8_t { ABC, ABx, AsBx };

// Property bits of an opcode (used by the code generator for test
// instructions and by the debug helpers).
enum OpProp : std::uint8_t {
  kPropTest = 1u << 0,   // a test; the next instruction is a JMP
  kPropSetsA = 1u << 1,  // writes register A
};

// What an operand field holds. The chunk verifier checks each operand by
// its kind and the listing annotates it by its kind; relations between
// operands (ranges of registers, counts) are checked per opcode.
enum class OpArg : std::uint8_t {
  None,     // unused
  Value,    // a plain number: a count, a flag, a size, or a base checked per opcode
  Reg,      // a register
  RK,       // a register or a constant (see kRKConstBase)
  Const,    // a constant index
  Name,     // a constant index that must hold a string (a global's name)
  Upvalue,  // an upvalue index of the running function
  Jump,     // a jump offset relative to the next instruction (sBx)
  Proto,    // a nested function index
};

struct OpInfo {
  const char* name;  // upper-case name without prefix, e.g. "MOVE"
  OpFormat format;
  std::uint8_t props;
  OpArg a;
  OpArg b;  // B, or Bx / sBx in the ABx and AsBx formats
  OpArg c;  // None outside the ABC format
};

// Indexed by opcode, 0 .. kNumOpcodes-1.
extern const OpInfo kOpInfo[kNumOpcodes];

constexpr bool op_valid(int op) { return op >= 0 && op < kNumOpcodes; }

inline OpFormat op_format(OpCode op) { return kOpInfo[op].format; }
inline bool op_has(OpCode op, OpProp p) { return (kOpInfo[op].props & p) != 0; }
// Name for listings; "?" for numbers outside the instruction set.
const char* op_name(int op);
