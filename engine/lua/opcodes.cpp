#include "engine/lua/opcodes.h"

namespace {

constexpr std::uint8_t T = kPropTest;
constexpr std::uint8_t A = kPropSetsA;
constexpr std::uint8_t B = kPropBReg;
constexpr std::uint8_t Bk = kPropBRK;
constexpr std::uint8_t Ck = kPropCRK;
constexpr std::uint8_t K = kPropBxConst;

constexpr OpFormat ABC = OpFormat::ABC;
constexpr OpFormat ABx = OpFormat::ABx;
constexpr OpFormat AsBx = OpFormat::AsBx;

}  // namespace

const OpInfo kOpInfo[kNumOpcodes] = {
    {"MOVE", ABC, A | B},
    {"LOADK", ABx, A | K},
    {"LOADBOOL", ABC, A},
    {"LOADNIL", ABC, A | B},
    {"GETUPVAL", ABC, A},
    {"GETGLOBAL", ABx, A | K},
    {"GETTABLE", ABC, A | B | Ck},
    {"SETGLOBAL", ABx, K},
    {"SETUPVAL", ABC, 0},
    {"SETTABLE", ABC, Bk | Ck},
    {"NEWTABLE", ABC, A},
    {"SELF", ABC, A | B | Ck},
    {"ADD", ABC, A | Bk | Ck},
    {"SUB", ABC, A | Bk | Ck},
    {"MUL", ABC, A | Bk | Ck},
    {"DIV", ABC, A | Bk | Ck},
    {"BAND", ABC, A | Bk | Ck},
    {"BOR", ABC, A | Bk | Ck},
    {"SHL", ABC, A | Bk | Ck},
    {"SHR", ABC, A | Bk | Ck},
    {"POW", ABC, A | Bk | Ck},
    {"UNM", ABC, A | B},
    {"NOT", ABC, A | B},
    {"CONCAT", ABC, A | B | Ck},
    {"JMP", AsBx, 0},
    {"EQ", ABC, T | Bk | Ck},
    {"LT", ABC, T | Bk | Ck},
    {"LE", ABC, T | Bk | Ck},
    {"TEST", ABC, T | A | B},
    {"CALL", ABC, 0},
    {"TAILCALL", ABC, 0},
    {"RETURN", ABC, 0},
    {"FORLOOP", AsBx, 0},
    {"TFORLOOP", ABC, T},
    {"TFORPREP", AsBx, 0},
    {"SETLIST", ABx, 0},
    {"SETLISTO", ABx, 0},
    {"CLOSE", ABC, 0},
    {"CLOSURE", ABx, A},
};

const char* op_name(int op) { return op_valid(op) ? kOpInfo[op].name : "?"; }
