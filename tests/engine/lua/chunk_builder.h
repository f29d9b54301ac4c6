// A small writer of precompiled chunks for tests, independent of the
// runtime's own writer: it lays out the bytes field by field so tests can
// build well-formed chunks in either byte order and damage them on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace chunk_test {

// Models a compiled function as plain data and turns it into chunk bytes. Tests fill a Function
// with constants, locals, nested functions and packed instructions, and Writer emits a header
// followed by the fields in loading order, going into nested functions recursively. Nothing is
// checked on the way, so bad counts and types reach the loader. The byte order is chosen when the
// Writer is made. Its methods share one output buffer, which each public call that returns bytes
// resets first.
struct Constant {
  int type = 0;  // 0 nil, 3 number, 4 string, 9 wide string (or anything, for bad types)
  double number = 0;
  std::string text;     // type 4
  std::u16string wide;  // type 9
  bool absent = false;  // write length 0 ("no string")
};

inline Constant Nil() { return Constant(); }
inline Constant Num(double d) {
  Constant c;
  c.type = 3;
  c.number = d;
  return c;
}
inline Constant Str(const std::string& s) {
  Constant c;
  c.type = 4;
  c.text = s;
  return c;
}
inline Constant WStr(const std::u16string& s) {
  Constant c;
  c.type = 9;
  c.wide = s;
  return c;
}

struct Local {
  std::string name;
  int start = 0;
  int end = 0;
};

struct Function {
  std::string source = "=built";  // "" writes "no string"
  int line = 0;
  // Written on its own, not derived from upnames, so a test can make the two disagree.
  int nups = 0;
  int params = 0;
  int vararg = 0;
  int stack = 2;
  std::vector<int> lines;
  std::vector<Local> locals;
  std::vector<std::string> upnames;
  std::vector<Constant> k;
  std::vector<Function> protos;
  std::vector<std::uint32_t> code;
};

// Instruction fields: opcode bits 0-5, C 6-14, B 15-23, A 24-31, Bx 6-23.
constexpr std::uint32_t ABC(int op, int a, int b, int c) {
  // Operands are not masked, so one that is too wide would spill into the next field.
  return static_cast<std::uint32_t>(op) | (static_cast<std::uint32_t>(a) << 24) |
         (static_cast<std::uint32_t>(b) << 15) | (static_cast<std::uint32_t>(c) << 6);
}
constexpr std::uint32_t ABx(int op, int a, int bx) {
  return static_cast<std::uint32_t>(op) | (static_cast<std::uint32_t>(a) << 24) |
         (static_cast<std::uint32_t>(bx) << 6);
}
// The signed offset is stored with a bias of 131071, half the 18-bit range, so -2 becomes 131069.
constexpr std::uint32_t AsBx(int op, int a, int sbx) { return ABx(op, a, sbx + 131071); }

class Writer {
 public:
  explicit Writer(bool big_endian = false) : big_(big_endian) {}

  std::string Header() {
    std::string h = "\x1bLua";
    h += '\x50';
    h += big_ ? '\0' : '\1';
    h += "\x04\x04\x04\x06\x08\x09\x09\x08";
    // Number appends to out_, so the first 14 bytes have to be there before it runs; with its 8
    // bytes the header is 22 long.
    out_ = h;
    Number(31415926.535897933);
    return out_;
  }

  std::string Chunk(const Function& f) {
    std::string all = Header();
    // Fn appends to the same buffer, so without this the header would appear twice.
    out_.clear();
    Fn(f);
    return all + out_;
  }

  std::string FunctionBytes(const Function& f) {
    out_.clear();
    Fn(f);
    return out_;
  }

 private:
  void Byte(int b) { out_ += static_cast<char>(b); }
  void Word(std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    if (big_) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    out_.append(reinterpret_cast<char*>(b), 4);
  }
  void Int(int v) { Word(static_cast<std::uint32_t>(v)); }
  void Number(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; i++) {
      // Big-endian starts at the top byte with a shift of 56, little-endian at 0.
      int shift = big_ ? 56 - 8 * i : 8 * i;
      Byte(static_cast<int>((bits >> shift) & 0xFF));
    }
  }
  void String(const std::string& s, bool absent = false) {
    if (absent) {
      Word(0);
      return;
    }
    // The length counts the closing zero, so an empty string writes 1 and stays distinct from 0,
    // which means no string.
    Word(static_cast<std::uint32_t>(s.size() + 1));
    out_ += s;
    out_ += '\0';
  }
  void Wide(const std::u16string& s, bool absent) {
    if (absent) {
      Word(0);
      return;
    }
    Word(static_cast<std::uint32_t>(s.size() + 1));
    // Runs one step past the text to write the zero unit that the length includes.
    for (size_t i = 0; i <= s.size(); i++) {
      unsigned u = i < s.size() ? s[i] : 0;
      if (big_) {
        Byte(static_cast<int>(u >> 8));
        Byte(static_cast<int>(u & 0xFF));
      } else {
        Byte(static_cast<int>(u & 0xFF));
        Byte(static_cast<int>(u >> 8));
      }
    }
  }
  void Fn(const Function& f) {
    String(f.source, f.source.empty());
    Int(f.line);
    Byte(f.nups);
    Byte(f.params);
    Byte(f.vararg);
    Byte(f.stack);
    Int(static_cast<int>(f.lines.size()));
    for (int l : f.lines) Int(l);
    Int(static_cast<int>(f.locals.size()));
    for (const Local& v : f.locals) {
      String(v.name, v.name.empty());
      Int(v.start);
      Int(v.end);
    }
    Int(static_cast<int>(f.upnames.size()));
    for (const std::string& s : f.upnames) String(s, s.empty());
    Int(static_cast<int>(f.k.size()));
    for (const Constant& c : f.k) {
      // The type byte goes out even when it is unknown; then no value follows it.
      Byte(c.type);
      if (c.type == 3) Number(c.number);
      if (c.type == 4) String(c.text, c.absent);
      if (c.type == 9) Wide(c.wide, c.absent);
    }
    Int(static_cast<int>(f.protos.size()));
    for (const Function& p : f.protos) Fn(p);
    Int(static_cast<int>(f.code.size()));
    for (std::uint32_t i : f.code) Word(i);
  }

  bool big_;
  std::string out_;
};

}  // namespace chunk_test
