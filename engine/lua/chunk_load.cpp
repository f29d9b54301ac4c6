// Reading and verifying precompiled chunks.
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "engine/lua/calls.h"
#include "engine/lua/chunk.h"
#include "engine/lua/codegen.h"
#include "engine/lua/func.h"
#include "engine/lua/memory.h"
#include "engine/lua/opcodes.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"

namespace {

// Deepest nesting of functions a chunk may hold (the compiler's syntax
// level limit keeps real chunks well below it).
constexpr int kMaxFunctionDepth = 250;
// Largest NEWTABLE operands the compiler produces stay below these.
constexpr int kMaxNewTableB = 223;
// The verifier compares with <=, so a C operand of 25 passes and 26 is a bad operand.
constexpr int kMaxNewTableC = 25;
// Arrays read from a chunk grow with the data actually read, starting here.
constexpr int kFirstChunkAlloc = 256;
// Long strings are read in steps of this many bytes.
constexpr std::size_t kStringStep = 1 << 16;

// Reads a chunk strictly in the order Dumper writes it, so a change to the layout must be made in
// both. header() has to run first because it sets swap_, on which every multi-byte read depends.
// function() then builds a prototype, recursing for nested ones, and has each verified before
// returning it. Any failure leaves by exception through fail(), so no method returns an error
// code.
class Loader {
 public:
  Loader(lua_State* L, ZIO* z, Mbuffer* b) : L_(L), z_(z), b_(b) {
    // name_ is the readable form for messages: "@a.lua" becomes "a.lua". load() goes back to the
    // full name, prefix included, for the source.
    const char* s = z->name != nullptr ? z->name : "?";
    if (*s == '@' || *s == '=')
      name_ = s + 1;
    else if (*s == '\x1b')
      name_ = "binary string";
    else
      name_ = s;
  }

  Proto* load() {
    header();
    const char* s = z_->name != nullptr ? z_->name : "?";
    TLuaString* source = luaS_new(L_, *s == '\x1b' ? "=binary string" : s);
    Proto* main = function(source, 0);
    // The loaded chunk becomes a closure without upvalues.
    if (main->nups != 0) bad_code();
    return main;
  }

 private:
  // The format attribute counts the implicit this as argument 1, so fmt is 2 and the variable
  // arguments start at 3.
  [[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list argp;
    va_start(argp, fmt);
    // The message must end up on top of the stack, since luaD_throw takes the error object from
    // there.
    luaO_pushvfstring(L_, fmt, argp);
    va_end(argp);
    luaD_throw(L_, LUA_ERRRUN);
  }

  [[noreturn]] void bad_code() { fail("bad code in %s", name_); }

  void read(void* p, std::size_t n) {
    if (luaZ_read(z_, p, n) != 0) fail("unexpected end of file in %s", name_);
  }

  int byte() {
    unsigned char c;
    read(&c, 1);
    return c;
  }

  std::uint32_t word() {
    unsigned char b[4];
    read(b, 4);
    if (swap_)
      return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
             (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
    return b[0] | (static_cast<std::uint32_t>(b[1]) << 8) | (static_cast<std::uint32_t>(b[2]) << 16) |
           (static_cast<std::uint32_t>(b[3]) << 24);
  }

  // A non-negative int.
  int integer() {
    // Words from 0x80000000 up turn negative and are refused, so counts and pcs taken from here
    // need no further test for a negative value.
    auto v = static_cast<std::int32_t>(word());
    if (v < 0) fail("bad integer in %s", name_);
    return v;
  }

  lua_Number number() {
    unsigned char b[8];
    read(b, 8);
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; i++) {
      // In a low-byte-first chunk the top byte is b[7], so i = 0 picks j = 7; in a swapped chunk
      // it is b[0]. Building the value by shifts makes the result independent of the host's order.
      int j = swap_ ? i : 7 - i;  // most significant byte first
      bits = (bits << 8) | b[j];
    }
    lua_Number n;
    std::memcpy(&n, &bits, sizeof n);
    return n;
  }

  // Reads n bytes into the scratch buffer, growing it only as the data
  // actually arrives.
  char* read_bytes(std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
      std::size_t step = n - done < kStringStep ? n - done : kStringStep;
      if (b_->buffsize < done + step) {
        std::size_t size = b_->buffsize < 64 ? 64 : b_->buffsize;
        while (size < done + step) size *= 2;
        // Cannot cut below done + step, which is at most n. For n = 100000 and an empty buffer,
        // the first step doubles 64 up to 65536, and the second reaches 131072 and is cut to
        // 100000.
        if (size > n) size = n;  // no more than the string needs
        luaZ_resizebuffer(L_, b_, size);
      }
      read(b_->buffer + done, step);
      done += step;
    }
    return b_->buffer;
  }

  // A string; null for "no string".
  TLuaString* string() {
    std::uint32_t size = word();
    if (size == 0) return nullptr;
    const char* s = read_bytes(size);
    // Drops the terminating zero from the length; a size of 1 gives the empty string, not null.
    return luaS_newlstr(L_, s, size - 1);
  }

  TLuaString* wide_string() {
    std::uint32_t count = word();
    if (count == 0) return nullptr;
    std::size_t bytes = static_cast<std::size_t>(count) * 2;
    char* s = read_bytes(bytes);
    for (std::size_t i = 0; i < bytes; i += 2) {
      // Both bytes are fetched before the unit is stored over them, so the conversion to host
      // order can work in place.
      unsigned lo = static_cast<unsigned char>(s[swap_ ? i + 1 : i]);
      unsigned hi = static_cast<unsigned char>(s[swap_ ? i : i + 1]);
      char16_t u = static_cast<char16_t>(lo | (hi << 8));
      std::memcpy(s + i, &u, 2);
    }
    return luaS_newlwstr(L_, reinterpret_cast<const char16_t*>(s), count - 1);
  }

  void check_size(int expected, const char* what) {
    int r = byte();
    if (r != expected)
      fail("virtual machine mismatch in %s: size of %s is %d but read %d", name_, what, expected, r);
  }

  void header() {
    // Signature, version and byte order are single bytes, so they can be read before swap_ is
    // known.
    static const char kSignature[] = "\x1bLua";
    for (int i = 0; i < 4; i++) {
      if (byte() != static_cast<unsigned char>(kSignature[i])) fail("bad signature in %s", name_);
    }
    int version = byte();
    if (version > 0x50)
      fail("%s too new: read version %d.%d; expected at most %d.%d", name_, version >> 4, version & 15, 5, 0);
    if (version < 0x50)
      fail("%s too old: read version %d.%d; expected at least %d.%d", name_, version >> 4, version & 15, 5,
           0);
    // Any value other than 1 is taken as high byte first; a wrong guess then shows up in the test
    // number below.
    swap_ = byte() != 1;
    check_size(4, "int");
    check_size(4, "size_t");
    check_size(4, "Instruction");
    check_size(kSizeOp, "OP");
    check_size(kSizeA, "A");
    check_size(kSizeB, "B");
    check_size(kSizeC, "C");
    check_size(8, "number");
    lua_Number x = number();
    // Only the whole part has to match. The negated form also refuses NaN, for which both
    // comparisons are false.
    if (!(x >= 31415926.0 && x < 31415927.0)) fail("unknown number format in %s", name_);
  }

  // Fills v[0..n) with read_one(), growing the array (and `size` with it)
  // as elements arrive, so a lying count cannot reserve memory it does not
  // back with data.
  template <class T, class Fn>
  void read_array(T*& v, int& size, int n, Fn&& read_one) {
    for (int i = 0; i < n; i++) {
      if (i == size) {
        // Testing size > n / 2 before doubling keeps size * 2 from overflowing. For n = 1000 the
        // sizes are 256, 512 and 1000. When the loop ends, size equals n exactly, and with n = 0
        // the array is left untouched.
        int want = size == 0 ? kFirstChunkAlloc : (size > n / 2 ? n : size * 2);
        if (want > n) want = n;
        v = luaM_reallocvector<T>(L_, v, static_cast<std::size_t>(size), static_cast<std::size_t>(want));
        size = want;
      }
      read_one(v[i]);
    }
  }

  Proto* function(TLuaString* parent_source, int depth) {
    // The main function has depth 0, so 250 levels below it are accepted; the limit bounds the
    // native recursion.
    if (depth > kMaxFunctionDepth) bad_code();
    Proto* f = luaF_newproto(L_);
    f->source = string();
    // Nested functions receive this resolved source, so in a stripped chunk the load name passes
    // down the whole tree.
    if (f->source == nullptr) f->source = parent_source;
    f->lineDefined = integer();
    f->nups = static_cast<lu_byte>(byte());
    f->numparams = static_cast<lu_byte>(byte());
    f->is_vararg = static_cast<lu_byte>(byte());
    f->maxstacksize = static_cast<lu_byte>(byte());

    // Line numbers are read with word(), so unlike the other int fields they may be negative.
    read_array(f->lineinfo, f->sizelineinfo, integer(),
               [this](int& line) { line = static_cast<std::int32_t>(word()); });

    read_array(f->locvars, f->sizelocvars, integer(), [this](LocVar& v) {
      v.varname = nullptr;
      v.varname = string();
      if (v.varname == nullptr) bad_code();
      v.startpc = integer();
      v.endpc = integer();
    });

    int nupnames = integer();
    // Names are all or nothing: either none, as in a stripped chunk, or one for each upvalue.
    if (nupnames != 0 && nupnames != f->nups)
      fail("bad nupvalues in %s: read %d; expected %d", name_, nupnames, f->nups);
    read_array(f->upvalues, f->sizeupvalues, nupnames, [this](TLuaString*& s) {
      s = string();
      if (s == nullptr) bad_code();
    });

    read_array(f->k, f->sizek, integer(), [this](TObject& o) {
      setnilvalue(&o);
      int t = byte();
      switch (t) {
        case LUA_TNIL: break;
        case LUA_TNUMBER: setnvalue(&o, number()); break;
        case LUA_TSTRING: {
          TLuaString* s = string();
          if (s == nullptr) bad_code();
          setsvalue(&o, s);
          break;
        }
        case LUA_TWSTRING: {
          TLuaString* s = wide_string();
          if (s == nullptr) bad_code();
          setwsvalue(&o, s);
          break;
        }
        default: fail("bad constant type (%d) in %s", t, name_);
      }
    });

    // Each child is complete and verified before the next is read. The parent's own check, further
    // down, relies on that when it reads a child's upvalue count.
    read_array(f->p, f->sizep, integer(), [this, f, depth](Proto*& p) {
      p = nullptr;
      p = function(f->source, depth + 1);
    });

    read_array(f->code, f->sizecode, integer(), [this](Instruction& i) { i = word(); });

    // Has to wait until constants, nested functions and code are in place, as operands are checked
    // against all three. The reason text is dropped and every failure becomes "bad code".
    if (luaU_verify(f) != nullptr) bad_code();
    f->quickens = 1;
    return f;
  }

  lua_State* L_;
  ZIO* z_;
  Mbuffer* b_;
  // Points into the stream's name or at a literal and is not owned, so the stream's name must
  // outlive the loader.
  const char* name_;
  bool swap_ = false;
};

// ---- the verifier ----------------------------------------------------------------

bool is_open_producer(Instruction i) {
  OpCode op = op_of(i);
  return (op == OP_CALL || op == OP_TAILCALL) && arg_c(i) == 0;
}

// B = 0 means the values run up to the stack top, which only a directly preceding open call sets.
// SETLISTO takes its items that way whatever its operands.
bool is_open_consumer(Instruction i) {
  OpCode op = op_of(i);
  return ((op == OP_CALL || op == OP_TAILCALL || op == OP_RETURN) && arg_b(i) == 0) || op == OP_SETLISTO;
}

// Works in two passes over one function. The first checks each instruction and records in target_
// where control can land by a jump or skip, and in pseudo_ which words are closure data. The
// second compares the two, which has to wait because a jump may point forward to code not yet
// examined.
class Verifier {
 public:
  explicit Verifier(const Proto* f) : f_(f), n_(f->sizecode), ms_(f->maxstacksize) {}

  const char* run() {
    if (ms_ > kMaxRegisters) return "stack size too large";
    if (f_->is_vararg > 1) return "bad vararg flag";
    // A vararg function needs one more register, for its arg table.
    if (f_->numparams + f_->is_vararg > ms_) return "parameters beyond the stack size";
    if (f_->sizelineinfo != 0 && f_->sizelineinfo != n_) return "line info does not match the code";
    if (f_->sizeupvalues != 0 && f_->sizeupvalues != f_->nups) return "upvalue names do not match";
    // With a RETURN last, execution cannot run past the end of the code. The n_ < 1 test guards
    // the index.
    if (n_ < 1 || op_of(f_->code[n_ - 1]) != OP_RETURN) return "code does not end with RETURN";
    target_.assign(static_cast<std::size_t>(n_), false);
    pseudo_.assign(static_cast<std::size_t>(n_), false);
    for (int pc = 0; pc < n_; pc++) {
      if (const char* why = instruction(pc)) return why;
    }
    // Instructions that rely on a value left by the one before, and the
    // descriptions of a closure's upvalues, must never be entered by a jump.
    for (int pc = 0; pc < n_; pc++) {
      if (!target_[pc]) continue;
      if (pseudo_[pc]) return "jump into a closure's upvalue list";
      if (is_open_consumer(f_->code[pc])) return "jump to an instruction using an open result";
    }
    return nullptr;
  }

 private:
  bool reg(int r) const { return r >= 0 && r < ms_; }
  bool rk(int x) const { return rk_is_const(x) ? rk_const_index(x) < f_->sizek : x < ms_; }
  bool string_const(int k) const { return k < f_->sizek && ttisstring(&f_->k[k]); }

  bool jump_to(int pc, int offset) {
    // Offsets count from the following instruction: at pc 10, an offset of -3 lands on 8 and -1 is
    // a jump to itself.
    int dest = pc + 1 + offset;
    if (dest < 0 || dest >= n_) return false;
    target_[dest] = true;
    return true;
  }

  // A test instruction: the next one is the jump it decides on, and the
  // one after is where it skips to.
  bool test_followed_by_jump(int pc) {
    // Needs pc + 2 to exist since the skip lands there. The jump's own destination is checked when
    // the first pass reaches it.
    if (pc + 2 >= n_ || op_of(f_->code[pc + 1]) != OP_JMP) return false;
    target_[pc + 2] = true;
    return true;
  }

  // One operand checked by the kind the opcode table gives it.
  bool operand(int pc, OpArg kind, int x) {
    switch (kind) {
      case OpArg::None:
      case OpArg::Value: return true;
      case OpArg::Reg: return reg(x);
      case OpArg::RK: return rk(x);
      case OpArg::Const: return x < f_->sizek;
      case OpArg::Name: return string_const(x);
      case OpArg::Upvalue: return x < f_->nups;
      case OpArg::Jump: return jump_to(pc, x);
      // The null test matters because closure() dereferences this entry.
      case OpArg::Proto: return x < f_->sizep && f_->p[x] != nullptr;
    }
    return false;
  }

  const char* instruction(int pc) {
    Instruction i = f_->code[pc];
    if (!op_valid(op_bits(i))) return "unknown opcode";
    // Closure data still had to pass the opcode test above, but its operands follow the rules in
    // closure() and not those of the table.
    if (pseudo_[pc]) return nullptr;  // checked with its CLOSURE
    const OpCode op = op_of(i);
    const OpInfo& info = kOpInfo[op];
    int a = arg_a(i), b = arg_b(i), c = arg_c(i), bx = arg_bx(i);
    int second = info.format == OpFormat::ABC ? b : info.format == OpFormat::ABx ? bx : arg_sbx(i);
    // jump_to and the cases below also mark targets, so this step fills target_ besides checking.
    bool ok = operand(pc, info.a, a) && operand(pc, info.b, second) && operand(pc, info.c, c);
    if (ok && (info.props & kPropTest) != 0) ok = test_followed_by_jump(pc);
    // Relations between operands that their kinds alone do not cover.
    if (ok) {
      switch (op) {
        case OP_LOADBOOL:
          if (c != 0) {
            // A non-zero C skips one instruction, so the landing point must exist and counts as a
            // jump target.
            ok = pc + 2 < n_;
            if (ok) target_[pc + 2] = true;
          }
          break;
        case OP_LOADNIL: ok = a <= b; break;
        case OP_NEWTABLE: ok = b <= kMaxNewTableB && c <= kMaxNewTableC; break;
        // SELF fills two registers, a and a + 1, and a constant key must be a string.
        case OP_SELF: ok = reg(a + 1) && (!rk_is_const(c) || string_const(rk_const_index(c))); break;
        case OP_CONCAT: ok = b < c; break;
        case OP_CALL:
        case OP_TAILCALL:
          // B - 1 arguments follow the function and C - 1 results start at a. With a = 3, b = 3, c
          // = 3 the arguments are in 4 and 5 and the results in 3 and 4, so registers 5 and 4 are
          // tested.
          ok = (b == 0 || reg(a + b - 1)) && (c < 2 || reg(a + c - 2));
          // A tail call must leave open results for a RETURN right after it; the open call check
          // below then requires that RETURN to have B = 0.
          if (ok && op == OP_TAILCALL) ok = c == 0 && pc + 1 < n_ && op_of(f_->code[pc + 1]) == OP_RETURN;
          break;
        // With B of 2 or more, B - 1 values start at a, so the last is a + b - 2. A RETURN without
        // values may name the register just past the frame; the open form is narrowed further
        // down.
        case OP_RETURN: ok = b < 2 ? a <= ms_ : reg(a + b - 2); break;
        case OP_FORLOOP: ok = reg(a + 2); break;
        // Both bounds are needed, as either may be the larger: c = 1 gives a + 6 and a + 5, c = 3
        // gives a + 8 and a + 9.
        case OP_TFORLOOP: ok = reg(a + c + 5) && reg(a + 2 * c + 3); break;
        case OP_TFORPREP: ok = reg(a + 1); break;
        // The low bits of Bx hold the number of items less one, and the items sit above the table
        // in a, so this is the register of the last item.
        case OP_SETLIST: ok = reg(a + (bx & (kFieldsPerFlush - 1)) + 1); break;
        case OP_CLOSURE: ok = closure(pc, bx); break;
        default: break;
      }
    }
    if (!ok) return "bad operand";
    if (is_open_producer(i)) {
      // The next instruction takes the open results up to the stack top.
      if (pc + 1 >= n_) return "open call at the end";
      Instruction next = f_->code[pc + 1];
      if (!is_open_consumer(next)) return "open call not followed by its user";
      int na = arg_a(next);
      // A RETURN may start at the first open result itself, but a call or SETLISTO keeps its
      // function or table in its own register, below the results. After a call at 5, RETURN 5 is
      // accepted while CALL 5 is not and CALL 4 is.
      if (op_of(next) == OP_RETURN ? na > a : na >= a) return "open results below their user";
    }
    if (is_open_consumer(i)) {
      if (op_of(i) == OP_RETURN && a > ms_ - 1) return "bad operand";
      // The reverse of the check above. With jumps onto consumers refused in run(), the stack top
      // has been set on every path that reaches one. A call in the middle of f(g(h())) is both
      // kinds and passes both checks.
      if (pc == 0 || !is_open_producer(f_->code[pc - 1])) return "open operand without open call";
    }
    return nullptr;
  }

  // The upvalue list after a CLOSURE (its operands are already checked).
  bool closure(int pc, int bx) {
    // Dereferences p[bx], so it relies on the operand check having passed before this is called.
    int nup = f_->p[bx]->nups;
    if (pc + nup >= n_) return false;
    for (int j = 1; j <= nup; j++) {
      Instruction u = f_->code[pc + j];
      // MOVE captures a register of the enclosing function, GETUPVAL one of its upvalues; B is the
      // index in both cases. No other opcode may appear in the list.
      if (op_of(u) == OP_MOVE) {
        if (!reg(arg_b(u))) return false;
      } else if (op_of(u) == OP_GETUPVAL) {
        if (arg_b(u) >= f_->nups) return false;
      } else {
        return false;
      }
      // Marked ahead of the main loop, which then skips these words. With pc = 10 and two
      // upvalues, 11 and 12 are data.
      pseudo_[pc + j] = true;
    }
    return true;
  }

  const Proto* f_;
  int n_;
  int ms_;
  std::vector<bool> target_;
  std::vector<bool> pseudo_;
};

}  // namespace

const char* luaU_verify(const Proto* f) {
  // The two marker vectors can throw bad_alloc, which is turned into an ordinary reason here so
  // that callers only have to test for null.
  try {
    return Verifier(f).run();
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

// Runs unprotected: a LuaError passes straight through to the caller's recovery point. The scratch
// buffer stays with the caller, including any growth.
Proto* luaU_undump(lua_State* L, ZIO* z, Mbuffer* buff) { return Loader(L, z, buff).load(); }
