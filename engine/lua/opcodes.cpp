/*
 * Describes the instruction set as data, so that code working with instructions can look up an
 * opcode's name, layout, properties and operand kinds. A row is found by its position alone, so
 * the rows must follow the numbering of OpCode; one out of place would shift the description of
 * its neighbours. The lookups in the header index the table directly, while op_name checks the
 * range first.
 */
#include "engine/lua/opcodes.h"

namespace {

constexpr std::uint8_t T = kPropTest;
constexpr std::uint8_t A = kPropSetsA;

constexpr OpFormat ABC = OpFormat::ABC;
constexpr OpFormat ABx = OpFormat::ABx;
constexpr OpFormat AsBx = OpFormat::AsBx;

constexpr OpArg o = OpArg::None;
constexpr OpArg V = OpArg::Value;
constexpr OpArg R = OpArg::Reg;
constexpr OpArg RK = OpArg::RK;
constexpr OpArg K = OpArg::Const;
constexpr OpArg N = OpArg::Name;
constexpr OpArg U = OpArg::Upvalue;
constexpr OpArg J = OpArg::Jump;
constexpr OpArg P = OpArg::Proto;

}  // namespace

// In the comparison rows A is a plain value, the expected outcome, not a register. TEST carries
// both T and A because it writes R(A) when its test passes.
const OpInfo kOpInfo[kNumOpcodes] = {
    // name, format, properties, then the kinds of A, B (or Bx/sBx) and C
    {"MOVE", ABC, A, R, R, o},       {"LOADK", ABx, A, R, K, o},     {"LOADBOOL", ABC, A, R, V, V},
    {"LOADNIL", ABC, A, R, R, o},    {"GETUPVAL", ABC, A, R, U, o},  {"GETGLOBAL", ABx, A, R, N, o},
    {"GETTABLE", ABC, A, R, R, RK},  {"SETGLOBAL", ABx, 0, R, N, o}, {"SETUPVAL", ABC, 0, R, U, o},
    {"SETTABLE", ABC, 0, R, RK, RK}, {"NEWTABLE", ABC, A, R, V, V},  {"SELF", ABC, A, R, R, RK},
    {"ADD", ABC, A, R, RK, RK},      {"SUB", ABC, A, R, RK, RK},     {"MUL", ABC, A, R, RK, RK},
    {"DIV", ABC, A, R, RK, RK},      {"BAND", ABC, A, R, RK, RK},    {"BOR", ABC, A, R, RK, RK},
    {"SHL", ABC, A, R, RK, RK},      {"SHR", ABC, A, R, RK, RK},     {"POW", ABC, A, R, RK, RK},
    {"UNM", ABC, A, R, R, o},        {"NOT", ABC, A, R, R, o},       {"CONCAT", ABC, A, R, R, R},
    {"JMP", AsBx, 0, o, J, o},       {"EQ", ABC, T, V, RK, RK},      {"LT", ABC, T, V, RK, RK},
    {"LE", ABC, T, V, RK, RK},       {"TEST", ABC, T | A, R, R, V},  {"CALL", ABC, 0, R, V, V},
    {"TAILCALL", ABC, 0, R, V, V},   {"RETURN", ABC, 0, V, V, o},    {"FORLOOP", AsBx, 0, R, J, o},
    {"TFORLOOP", ABC, T, R, o, V},   {"TFORPREP", AsBx, 0, R, J, o}, {"SETLIST", ABx, 0, R, V, o},
    {"SETLISTO", ABx, 0, R, V, o},   {"CLOSE", ABC, 0, R, o, o},     {"CLOSURE", ABx, A, R, P, o},
};

// A quickened form taken with op_bits starts at 39 and gives "?"; op_of gives the original opcode,
// which has a name.
const char* op_name(int op) { return op_valid(op) ? kOpInfo[op].name : "?"; }
