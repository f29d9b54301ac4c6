// Listings of compiled functions.
#include "engine/lua/listing.h"

#include <cstdio>

#include "engine/lua/numbers.h"
#include "engine/lua/opcodes.h"
#include "engine/lua/state.h"

namespace {

// Takes one code unit of a narrow or wide string and appends printable ASCII only, so a listing
// stays readable whatever a constant contains.
void append_escaped(std::string& out, unsigned c) {
  char buf[16];
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c >= 32 && c < 127) {
    out += static_cast<char>(c);
  } else if (c < 256) {
    // Always three digits, so a digit that follows in the text cannot be read as part of the
    // escape: byte 1 before '2' gives \0012.
    std::snprintf(buf, sizeof buf, "\\%03u", c);
    out += buf;
  } else {
    // Only wide strings get here, as narrow bytes end at 255. Four hex digits hold any 16-bit
    // unit, and surrogates are written one by one.
    std::snprintf(buf, sizeof buf, "\\x%04X", c);
    out += buf;
  }
}

// Falls back to the index as text when the function carries no name for that upvalue.
std::string upvalue_name(const Proto* f, int i) {
  if (i >= 0 && i < f->sizeupvalues && f->upvalues[i] != nullptr) return getstr(f->upvalues[i]);
  return std::to_string(i);
}

// Appends the comment for one operand, by the kind the opcode table gives it:
// constants and global names as text, upvalue names, jump destinations and
// nested function names. Comments follow " ; " and are separated by a space.
void append_operand_comment(std::string& out, const Proto* f, const std::string& name, int pc, OpArg kind,
                            int x, bool& first) {
  std::string text;
  switch (kind) {
    case OpArg::RK:
      // An RK operand is either a register, which gets no comment, or a constant, whose index is
      // extracted before falling through to the constant case.
      if (!rk_is_const(x)) return;
      x = rk_const_index(x);
      [[fallthrough]];
    case OpArg::Const: text = x < f->sizek ? luaU_constanttext(&f->k[x]) : "?"; break;
    case OpArg::Name:
      // Names are shown bare, without the quotes and escapes that `luaU_constanttext` adds.
      if (x >= f->sizek)
        text = "?";
      else if (ttisstring(&f->k[x]))
        text = getstr(tsvalue(&f->k[x]));
      else
        text = luaU_constanttext(&f->k[x]);
      break;
    case OpArg::Upvalue: text = upvalue_name(f, x); break;
    // Offsets count from the following instruction: at pc 5 an offset of -3 gives "to 3".
    case OpArg::Jump: text = "to " + std::to_string(pc + 1 + x); break;
    // Builds the same name that `list_function` passes on when it recurses, so "main.0" here
    // matches the heading of that function's own listing.
    case OpArg::Proto: text = name + "." + std::to_string(x); break;
    case OpArg::None:
    case OpArg::Value:
    case OpArg::Reg: return;
  }
  // Operands without a comment have returned by now, so the " ; " is written just before the first
  // real one.
  out += first ? " ; " : " ";
  first = false;
  out += text;
}

void list_function(std::string& out, const Proto* f, const std::string& name, unsigned flags) {
  char buf[160];
  if (name == "main")
    out += "function main";
  else
    out += "function " + name + " (line " + std::to_string(f->lineDefined) + ")";
  std::snprintf(buf, sizeof buf, ": params %d, vararg %d, slots %d, upvalues %d\n", f->numparams,
                f->is_vararg, f->maxstacksize, f->nups);
  out += buf;
  out += "constants:";
  for (int i = 0; i < f->sizek; i++) {
    out += ' ';
    out += luaU_constanttext(&f->k[i]);
  }
  out += '\n';
  if (flags & kListDetails) {
    out += "locals:";
    for (int i = 0; i < f->sizelocvars; i++) {
      const LocVar& v = f->locvars[i];
      // The range is half-open: the local is live from `startpc` up to, but not including,
      // `endpc`.
      std::snprintf(buf, sizeof buf, " %s[%d,%d)", v.varname ? getstr(v.varname) : "?", v.startpc, v.endpc);
      out += buf;
    }
    out += "\nupvalues:";
    for (int i = 0; i < f->sizeupvalues; i++) {
      out += ' ';
      out += upvalue_name(f, i);
    }
    out += '\n';
  }
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    int op = op_of(i);
    int a = arg_a(i), b = arg_b(i), c = arg_c(i), bx = arg_bx(i), sbx = arg_sbx(i);
    std::snprintf(buf, sizeof buf, "%3d ", pc);
    out += buf;
    // Line data may be shorter than the code or absent, so the number is left out where there is
    // none.
    if ((flags & kListLines) && pc < f->sizelineinfo) {
      std::snprintf(buf, sizeof buf, "[%d] ", f->lineinfo[pc]);
      out += buf;
    }
    out += op_name(op);
    // Must come before `kOpInfo` is indexed. An unknown opcode is shown with its whole instruction
    // word as a number, and the listing goes on.
    if (!op_valid(op)) {
      std::snprintf(buf, sizeof buf, " %u\n", static_cast<unsigned>(i));
      out += buf;
      continue;
    }
    const OpInfo& info = kOpInfo[op];
    // The operand that the table's second kind describes: B, Bx or sBx, depending on the format.
    int second = b;
    switch (info.format) {
      case OpFormat::ABC: std::snprintf(buf, sizeof buf, " %d %d %d", a, b, c); break;
      case OpFormat::ABx:
        std::snprintf(buf, sizeof buf, " %d %d", a, bx);
        second = bx;
        break;
      case OpFormat::AsBx:
        std::snprintf(buf, sizeof buf, " %d %d", a, sbx);
        second = sbx;
        break;
    }
    out += buf;
    bool first = true;
    // The three calls share `first`, so they must stay in operand order for the comments to match
    // the columns.
    append_operand_comment(out, f, name, pc, info.a, a, first);
    append_operand_comment(out, f, name, pc, info.b, second, first);
    append_operand_comment(out, f, name, pc, info.c, c, first);
    out += '\n';
  }
  // Nested functions follow their parent's code, depth first. A null entry is skipped, but the
  // others keep their index in the name.
  if (flags & kListNested) {
    for (int i = 0; i < f->sizep; i++) {
      if (f->p[i] != nullptr) list_function(out, f->p[i], name + "." + std::to_string(i), flags);
    }
  }
}

}  // namespace

std::string luaU_constanttext(const TObject* o) {
  std::string out;
  switch (ttype(o)) {
    case LUA_TNIL: out = "nil"; break;
    case LUA_TBOOLEAN: out = bvalue(o) ? "true" : "false"; break;
    case LUA_TNUMBER: {
      char buf[LUAI_MAXNUMBER2STR];
      int n = luaO_num2str(nvalue(o), buf);
      out.assign(buf, static_cast<std::size_t>(n));
      break;
    }
    case LUA_TSTRING: {
      const TLuaString* ts = tsvalue(o);
      const char* s = getstr(ts);
      out += '"';
      // Runs by length, so embedded zeros show as \000. Without the unsigned cast, bytes above 127
      // could turn into huge values and take the wide escape.
      for (lu_int32 i = 0; i < ts->len; i++) append_escaped(out, static_cast<unsigned char>(s[i]));
      out += '"';
      break;
    }
    case LUA_TWSTRING: {
      const TLuaString* ts = tsvalue(o);
      const char16_t* s = getwstr(ts);
      out += "L\"";
      for (lu_int32 i = 0; i < ts->len; i++) append_escaped(out, s[i]);
      out += '"';
      break;
    }
    default: out = "?"; break;
  }
  return out;
}

std::string luaU_listing(const Proto* f, unsigned flags) {
  std::string out;
  // The name is also a signal: `list_function` leaves out the line number for "main".
  list_function(out, f, "main", flags);
  return out;
}

// Returns 1 after writing a listing, and 0 when the index is outside the stack or the value is not
// a Lua function.
int lua_printlisting(lua_State* L, int idx, std::FILE* out, int full) {
  const TObject* o;
  if (idx > 0) {
    o = L->base + (idx - 1);
    if (o >= L->top) return 0;
  } else if (idx < 0 && -idx <= L->top - L->base) {
    o = L->top + idx;
  } else {
    return 0;
  }
  // C functions have no `Proto` to list, so they are turned away before `toL` is used.
  if (!ttisfunction(o) || clvalue(o)->isC) return 0;
  const Proto* f = toL(clvalue(o))->p;
  // Nested functions are listed in either case; `full` adds line numbers, locals and upvalue
  // names.
  unsigned flags = kListNested | (full ? kListLines | kListDetails : 0u);
  std::string text = luaU_listing(f, flags);
  std::fwrite(text.data(), 1, text.size(), out);
  return 1;
}
