// TString: the engine's text type.
//
// One pointer to a shared, reference-counted buffer of zero-terminated bytes.
// Copies share the buffer; every changing operation first makes the buffer
// private (copy on write). Text is UTF-8 by convention, but every length,
// index and comparison counts bytes. The reference count is a plain int: a
// string and its copies belong to one thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// The shared record behind a TString.
struct TStringBuffer {
  char* text;    // zero-terminated, malloc'ed, capacity bytes
  int refCount;  // number of TStrings sharing this record
  int capacity;  // bytes allocated for text, terminating zero included
  int length;    // bytes before the terminating zero (kept by every change)
};

class TString;

// One argument of TString::Format, captured with its kind so that the
// formatter can check it against the conversion that consumes it.
struct TFormatArg {
  enum Kind : std::uint8_t { kSigned, kUnsigned, kFloat, kText, kPointer };
  Kind kind;
  union {
    long long i;
    unsigned long long u;
    double f;
    const char* s;
    const void* p;
  };

  TFormatArg(bool v) : kind(kSigned), i(v ? 1 : 0) {}
  TFormatArg(char v) : kind(kSigned), i(v) {}
  TFormatArg(signed char v) : kind(kSigned), i(v) {}
  TFormatArg(unsigned char v) : kind(kUnsigned), u(v) {}
  TFormatArg(short v) : kind(kSigned), i(v) {}
  TFormatArg(unsigned short v) : kind(kUnsigned), u(v) {}
  TFormatArg(int v) : kind(kSigned), i(v) {}
  TFormatArg(unsigned v) : kind(kUnsigned), u(v) {}
  TFormatArg(long v) : kind(kSigned), i(v) {}
  TFormatArg(unsigned long v) : kind(kUnsigned), u(v) {}
  TFormatArg(long long v) : kind(kSigned), i(v) {}
  TFormatArg(unsigned long long v) : kind(kUnsigned), u(v) {}
  TFormatArg(char16_t v) : kind(kUnsigned), u(v) {}
  TFormatArg(char32_t v) : kind(kUnsigned), u(v) {}
  TFormatArg(float v) : kind(kFloat), f(v) {}
  TFormatArg(double v) : kind(kFloat), f(v) {}
  TFormatArg(const char* v) : kind(kText), s(v) {}
  TFormatArg(char* v) : kind(kText), s(v) {}
  TFormatArg(const std::string& v) : kind(kText), s(v.c_str()) {}
  TFormatArg(const TString& v);
  TFormatArg(std::nullptr_t) : kind(kPointer), p(nullptr) {}
  template <class T>
  requires(std::is_enum_v<T>) TFormatArg(T v) : TFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <class T>
  requires(!std::is_same_v<std::remove_cv_t<T>, char>) TFormatArg(T* v) : kind(kPointer), p(v) {}
};

class TString {
 public:
  // Flags of FindChar, Find and Replace.
  static constexpr int kNoCase = 1;      // ASCII letters compare case-insensitively
  static constexpr int kReplaceAll = 2;  // Replace: every occurrence, not only the first
  static constexpr int kBackward = 4;    // search from the end

  TString() noexcept : mBuffer(nullptr) {}
  TString(const char* text);
  TString(const char* bytes, int count);
  explicit TString(std::string_view bytes) : TString(bytes.data(), static_cast<int>(bytes.size())) {}
  TString(const TString& other) noexcept;
  TString(TString&& other) noexcept : mBuffer(other.mBuffer) { other.mBuffer = nullptr; }
  ~TString();

  TString& operator=(const TString& other) noexcept;
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const char* text);

  unsigned Length() const;
  const char* CStr() const { return mBuffer ? mBuffer->text : ""; }
  char CharAt(unsigned index) const;
  bool IsEmpty() const { return Length() == 0; }

  int ToInt() const;
  float ToFloat() const;

  // Index of c at or after start (backward: start counts from the end);
  // -1 when absent or start >= length.
  int FindChar(char c, int flags = 0, int start = 0) const;
  // Index of needle; -1 when absent or start >= length.
  int Find(const TString& needle, int flags = 0, int start = 0) const;
  // start + the length of the run of bytes not in / in the set.
  int FindFirstOf(const TString& set, int start = 0) const;
  int FindFirstNotOf(const TString& set, int start = 0) const;

  // At most count bytes from start (count -1: to the end).
  TString Substring(int start, int count = -1) const;

  TString operator+(const TString& other) const;
  TString operator+(char c) const;
  TString& operator+=(const TString& other);
  TString& operator+=(char c);
  TString& Append(const char* bytes, int count);

  // Writes count bytes at position (-1: the end), growing by doubling;
  // terminates them when terminate is set. Returns position + count.
  int WriteAt(int position, const void* bytes, int count, bool terminate);
  // Removes count bytes at start (-1 or beyond the end: to the end).
  void Erase(int start, int count = -1);
  TString& Replace(const TString& search, const TString& replacement, int flags = 0, int start = 0);
  void MakeLower();
  // Replaces the buffer by a private one of at least capacity bytes (min 16).
  void Reserve(int capacity);

  // Three-way comparison as a signed 8-bit value (collation handler when
  // one is registered, else unsigned bytes).
  std::int8_t Compare(const TString& other) const;
  bool operator==(const TString& other) const { return Compare(other) == 0; }
  bool operator!=(const TString& other) const { return Compare(other) != 0; }
  bool operator<(const TString& other) const { return Compare(other) < 0; }
  bool operator>(const TString& other) const { return Compare(other) > 0; }

  // printf-style formatting. The arguments are checked against the
  // conversions: a missing or mismatched argument (or %n) logs an
  // "ERROR: " line and gives the empty string.
  template <class... A>
  static TString Format(const char* format, const A&... args) {
    const TFormatArg list[] = {TFormatArg(args)..., TFormatArg(0)};
    return FormatList(format, list, sizeof...(A));
  }
  template <class... A>
  void SetFormatted(const char* format, const A&... args) {
    *this = Format(format, args...);
  }
  // The same over an argument array.
  static TString FormatList(const char* format, const TFormatArg* args, int count);
  // The same from a C argument list (vsnprintf; the caller vouches for the
  // arguments).
  static TString FormatV(const char* format, va_list args);

  // The UTF-8 bytes of a code point; empty when Utf8Encode refuses it.
  static TString FromCodePoint(std::uint32_t codePoint);

  // Inspection, for tests and diagnostics.
  int Capacity() const { return mBuffer ? mBuffer->capacity : 0; }
  int UseCount() const { return mBuffer ? mBuffer->refCount : 0; }
  bool SharesBufferWith(const TString& other) const { return mBuffer && mBuffer == other.mBuffer; }
  bool HasBuffer() const { return mBuffer != nullptr; }

 private:
  void Release();
  void AppendText(const char* bytes, std::size_t count);  // bytes must stay valid while we grow
  bool MakePrivate();                                     // false when the copy could not be allocated
  static TStringBuffer* NewBuffer(int capacity);
  static TString FromBytes(const char* bytes, int count, int capacity);

  TStringBuffer* mBuffer;
};

TString operator+(const char* left, const TString& right);

inline TFormatArg::TFormatArg(const TString& v) : kind(kText), s(v.CStr()) {}

// Comparison hook of the locale collation library: returns <0, 0, >0 (the
// sign of the whole result counts). Without one, TString::Compare compares
// unsigned bytes. It only ever sees two non-empty texts in different
// buffers.
using TCollateFunction = int (*)(const char* left, const char* right);
// Asked once for the collation to use; null means byte order.
using TCollateLoader = TCollateFunction (*)();
// The process's choice of collation (engine/core/collation.h): replaced
// outright (tests), or the loader to ask at the first comparison.
void SetCollateFunction(TCollateFunction function);
bool SetCollateLoader(TCollateLoader loader);

// Strict-weak ordering for maps keyed by TString.
struct TStringLess {
  bool operator()(const TString& a, const TString& b) const { return a.Compare(b) < 0; }
};

// UTF-8 helpers over single code points.
//
// Utf8CharLength: 0 for the terminating zero; 4 for 0xF0 and above; 3 for
// 0xE0-0xEF; 1 below 0xC0 (continuation bytes count as 1); else 2.
int Utf8CharLength(const char* lead);
// Writes the UTF-8 form (1-4 bytes) of a code point; 0 and nothing written
// for U+FEFF, U+FFFE, U+FFFF and above U+10FFFF. Surrogates are encoded.
int Utf8Encode(std::uint32_t codePoint, char* out);
// Decodes the sequence at text; 0 for the terminating zero and for a
// malformed sequence (a continuation byte as lead, a following byte without
// its top bit), which is also logged. Never reads past a zero byte.
std::uint32_t Utf8DecodeChar(const char* text);

// Conversions between UTF-8 and UTF-16 (the script language's wide text).
// Malformed input becomes U+FFFD and is logged once per call.
std::u16string Utf8ToWide(const TString& text);
TString WideToUtf8(const char16_t* text);
TString WideToUtf8(const std::u16string& text);
