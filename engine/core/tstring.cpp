// TString: shared copy-on-write UTF-8 text, and the UTF-8 helpers.
#include "engine/core/tstring.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/collation.h"
#include "engine/core/log.h"

namespace {

// Capacity for a buffer made to hold n result bytes.
int CapacityFor(int n) { return n >= 15 ? n + 1 : 16; }

// The capacity a buffer grows to when it must hold `needed` bytes: at least
// double the old one, so that text built a piece at a time costs time in
// proportion to its length.
std::size_t GrownCapacity(std::size_t capacity, std::size_t needed) {
  // A capacity of 16 that must hold 40 bytes goes 16, 32, 64. Doubling stops once the size passes
  // half of INT_MAX, because capacities are stored as int; from there the exact need is taken,
  // capped at INT_MAX.
  std::size_t grown = capacity < 16 ? 16 : capacity;
  while (grown < needed && grown <= static_cast<std::size_t>(INT_MAX) / 2) grown *= 2;
  if (grown < needed) grown = needed;
  return grown > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : grown;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case is folded for ASCII letters only. Bytes of multi-byte UTF-8 characters must match exactly,
// even with noCase.
bool SameByte(char a, char b, bool noCase) { return noCase ? UpperAscii(a) == UpperAscii(b) : a == b; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// ---------------------------------------------------------------------------
// Buffers

TStringBuffer* TString::NewBuffer(int capacity) {
  // At least one byte is needed for the terminator written below. The header and the text are
  // separate blocks, so the text can be reallocated while every string sharing the header still
  // finds it.
  if (capacity < 1) capacity = 1;
  auto* buffer = static_cast<TStringBuffer*>(std::malloc(sizeof(TStringBuffer)));
  if (!buffer) return nullptr;
  buffer->text = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (!buffer->text) {
    std::free(buffer);
    return nullptr;
  }
  buffer->text[0] = '\0';
  buffer->refCount = 1;
  buffer->capacity = capacity;
  buffer->length = 0;
  return buffer;
}

// Gives up this string's share of the buffer; the last holder frees the text and the header. The
// pointer is cleared either way, so a second call does nothing.
void TString::Release() {
  if (!mBuffer) return;
  if (--mBuffer->refCount == 0) {
    std::free(mBuffer->text);
    std::free(mBuffer);
  }
  mBuffer = nullptr;
}

// Must run before any write to the text, since other strings may share the buffer. It also returns
// true when there is no buffer at all, so callers that need one have to check for it. If the copy
// can't be allocated, this string loses its text and ends up without a buffer, while the other
// holders keep theirs.
bool TString::MakePrivate() {
  if (!mBuffer || mBuffer->refCount <= 1) return true;
  const std::size_t length = static_cast<std::size_t>(mBuffer->length);
  TStringBuffer* copy = NewBuffer(static_cast<int>(length + 1));
  if (!copy) {
    Release();
    return false;
  }
  std::memcpy(copy->text, mBuffer->text, length + 1);
  copy->length = static_cast<int>(length);
  Release();
  mBuffer = copy;
  return true;
}

// The capacity must be at least count + 1 to leave room for the terminator; nothing here checks
// it. If allocation fails, the result has no buffer.
TString TString::FromBytes(const char* bytes, int count, int capacity) {
  TString result;
  result.mBuffer = NewBuffer(capacity);
  if (result.mBuffer && count > 0) {
    std::memcpy(result.mBuffer->text, bytes, static_cast<std::size_t>(count));
    result.mBuffer->text[count] = '\0';
    result.mBuffer->length = count;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Construction and assignment

TString::TString(const char* text) : mBuffer(nullptr) {
  // A null pointer gives an empty text with a buffer of its own. A text of INT_MAX bytes or more
  // gives a string with no buffer, because its length plus the terminator would not fit an int.
  if (!text) {
    mBuffer = NewBuffer(16);
    return;
  }
  const std::size_t length = std::strlen(text);
  if (length >= static_cast<std::size_t>(INT_MAX)) return;
  mBuffer = NewBuffer(static_cast<int>(length + 1));
  if (mBuffer) {
    std::memcpy(mBuffer->text, text, length + 1);
    mBuffer->length = static_cast<int>(length);
  }
}

TString::TString(const char* bytes, int count) : mBuffer(nullptr) {
  if (count < 0 || (!bytes && count > 0)) count = 0;
  if (count == INT_MAX) return;
  // A zero byte inside the range ends the text.
  const void* zero = count > 0 ? std::memchr(bytes, 0, static_cast<std::size_t>(count)) : nullptr;
  // Only the bytes before the first zero are kept, but the capacity follows the requested count:
  // 20 bytes with a zero at index 5 give length 5 and capacity 21.
  const int used = zero ? static_cast<int>(static_cast<const char*>(zero) - bytes) : count;
  *this = FromBytes(bytes, used, CapacityFor(count));
}

TString::TString(const TString& other) noexcept : mBuffer(other.mBuffer) {
  if (mBuffer) ++mBuffer->refCount;
}

TString::~TString() { Release(); }

TString& TString::operator=(const TString& other) noexcept {
  // Strings that already share one buffer, or both have none, need no change to the count.
  if (this == &other || mBuffer == other.mBuffer) return *this;
  if (other.mBuffer) ++other.mBuffer->refCount;
  Release();
  mBuffer = other.mBuffer;
  return *this;
}

// Takes over the other string's reference without touching the count, and leaves the other without
// a buffer, which reads as length 0.
TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    Release();
    mBuffer = other.mBuffer;
    other.mBuffer = nullptr;
  }
  return *this;
}

TString& TString::operator=(const char* text) {
  // The new text is copied before the old buffer is released, so the argument may point into this
  // string's own text.
  TString fresh(text);
  return *this = std::move(fresh);
}

// ---------------------------------------------------------------------------
// Reading

unsigned TString::Length() const { return mBuffer ? static_cast<unsigned>(mBuffer->length) : 0u; }

char TString::CharAt(unsigned index) const { return index < Length() ? mBuffer->text[index] : '\0'; }

int TString::ToInt() const {
  const char* p = CStr();
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    // Holding the value at INT_MAX + 1 after each digit keeps the long long from overflowing on
    // long input, yet still lets "-2147483648" through exactly. A positive value at that limit is
    // cut to INT_MAX below, so "99999999999" gives 2147483647.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

float TString::ToFloat() const {
  const char* p = CStr();
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // from_chars accepts a minus sign itself, so without this test "+-5" would be read as -5.
  if (*p == '+' || *p == '-') return 0.0f;
  const char* end = p + std::strlen(p);
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: find which by the exponent's sign.
    const char* e = p;
    while (e < ptr && *e != 'e' && *e != 'E') ++e;
    // from_chars reports overflow and underflow with the same error and leaves value unset, but
    // moves ptr past the number it matched. Thus "1e-400" becomes 0 and "1e400" becomes infinity.
    const bool tiny = e + 1 < ptr && e[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0.0f;
  }
  return static_cast<float>(negative ? -value : value);
}

int TString::FindChar(char c, int flags, int start) const {
  const unsigned length = Length();
  // The cast turns a negative start into a huge number, so it is rejected by the same test as a
  // start past the end.
  if (length == 0 || static_cast<unsigned>(start) >= length) return -1;
  const char* text = mBuffer->text;
  const bool noCase = (flags & kNoCase) != 0;
  if (flags & kBackward) {
    // Going backward, start counts bytes skipped from the end: with length 10 and start 3 the
    // search begins at index 6 and runs down to 0.
    for (int i = static_cast<int>(length) - 1 - start; i >= 0; --i)
      if (SameByte(text[i], c, noCase)) return i;
    return -1;
  }
  for (unsigned i = static_cast<unsigned>(start); i < length; ++i)
    if (SameByte(text[i], c, noCase)) return static_cast<int>(i);
  return -1;
}

int TString::Find(const TString& needle, int flags, int start) const {
  const unsigned length = Length();
  if (length == 0 || static_cast<unsigned>(start) >= length) return -1;
  const int needleLength = static_cast<int>(needle.Length());
  // The last position where the needle still fits. It bounds both directions, so matchesAt never
  // reads past the text.
  const int last = static_cast<int>(length) - needleLength;
  if (last < 0) return -1;
  const char* text = mBuffer->text;
  const char* pattern = needle.CStr();
  const bool noCase = (flags & kNoCase) != 0;
  auto matchesAt = [&](int p) {
    for (int k = 0; k < needleLength; ++k)
      if (!SameByte(text[p + k], pattern[k], noCase)) return false;
    return true;
  };
  if (flags & kBackward) {
    // Start moves the first candidate back from the last fitting position. For "abc" in "abcabc",
    // start 0 tries 3 and finds it; start 1 begins at 2 and finds 0.
    const int from = last - start;
    // An empty needle would match at once, but with start 0 the position equals the length and
    // lies past the last byte, so the answer is -1. Start 1 gives length - 1.
    if (needleLength == 0) return from < static_cast<int>(length) ? from : -1;
    for (int p = from; p >= 0; --p)
      if (matchesAt(p)) return p;
    return -1;
  }
  for (int p = start; p <= last; ++p)
    if (matchesAt(p)) return p;
  return -1;
}

// Returns the length, not -1, when no byte of the set occurs or start is out of range. The set is
// compared byte by byte, so a multi-byte character in it counts as several separate bytes.
int TString::FindFirstOf(const TString& set, int start) const {
  const unsigned length = Length();
  if (length == 0) return 0;
  if (static_cast<unsigned>(start) >= length) return static_cast<int>(length);
  return start + static_cast<int>(std::strcspn(mBuffer->text + start, set.CStr()));
}

// The counterpart of FindFirstOf, also returning the length when nothing is found: for "  ab" and
// a set of one space the result is 2.
int TString::FindFirstNotOf(const TString& set, int start) const {
  const unsigned length = Length();
  if (length == 0) return 0;
  if (static_cast<unsigned>(start) >= length) return static_cast<int>(length);
  return start + static_cast<int>(std::strspn(mBuffer->text + start, set.CStr()));
}

TString TString::Substring(int start, int count) const {
  const unsigned length = Length();
  if (static_cast<unsigned>(start) >= length || count == 0) return FromBytes("", 0, 16);
  const int available = static_cast<int>(length) - start;
  // A negative count means the rest of the text, and a count past the end is cut. From "hello"
  // with start 1, count 3 gives "ell", while -1 and 9 both give "ello".
  const int n = (count < 0 || count > available) ? available : count;
  return FromBytes(mBuffer->text + start, n, CapacityFor(n));
}

// ---------------------------------------------------------------------------
// Joining

TString TString::operator+(const TString& other) const {
  const long long a = Length();
  const long long b = other.Length();
  // A sum of INT_MAX leaves no room for the terminator, so the result is a default string instead
  // of a cut text.
  if (a + b >= INT_MAX) return TString();
  const int n = static_cast<int>(a + b);
  TString result;
  result.mBuffer = NewBuffer(CapacityFor(n));
  if (!result.mBuffer) return result;
  std::memcpy(result.mBuffer->text, CStr(), static_cast<std::size_t>(a));
  std::memcpy(result.mBuffer->text + a, other.CStr(), static_cast<std::size_t>(b));
  result.mBuffer->text[n] = '\0';
  result.mBuffer->length = n;
  return result;
}

TString TString::operator+(char c) const { return *this + TString(&c, 1); }

TString operator+(const char* left, const TString& right) { return TString(left) + right; }

TString& TString::operator+=(const TString& other) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): stays valid if other shares our buffer
  const TString keep(other);
  // The kept copy adds a reference. When a string is appended to itself, MakePrivate therefore
  // moves this string to a new buffer, and the bytes being read stay in the old one.
  AppendText(keep.CStr(), keep.Length());
  return *this;
}

// The bytes must not lie in this string's own buffer, because realloc may move or free it before
// they are copied. They must also hold no zero byte, or the stored length would no longer match
// the terminated text. The callers see to both.
void TString::AppendText(const char* bytes, std::size_t add) {
  if (!mBuffer) {
    *this = TString(bytes, static_cast<int>(add));
    return;
  }
  if (add == 0 || !MakePrivate()) return;
  const std::size_t length = static_cast<std::size_t>(mBuffer->length);
  const std::size_t needed = length + add + 1;
  // Text that would grow too long is left as it was, with nothing appended.
  if (needed > static_cast<std::size_t>(INT_MAX)) return;
  if (static_cast<std::size_t>(mBuffer->capacity) < needed) {
    const std::size_t size = GrownCapacity(static_cast<std::size_t>(mBuffer->capacity), needed);
    char* grown = static_cast<char*>(std::realloc(mBuffer->text, size));
    if (!grown) {
      // A failed realloc leaves the old block allocated, so it is freed here. The string loses its
      // whole text, not just the addition.
      Release();
      return;
    }
    mBuffer->text = grown;
    mBuffer->capacity = static_cast<int>(size);
  }
  std::memcpy(mBuffer->text + length, bytes, add);
  mBuffer->text[length + add] = '\0';
  mBuffer->length = static_cast<int>(length + add);
}

TString& TString::Append(const char* bytes, int count) {
  if (!bytes || count <= 0) return *this;
  // Bytes up to the first zero; copied aside when they lie in our own buffer.
  const std::size_t add = strnlen(bytes, static_cast<std::size_t>(count));
  // Tests against the whole capacity, not only the used length, since a pointer anywhere in the
  // block would dangle after a realloc.
  if (mBuffer && bytes >= mBuffer->text && bytes < mBuffer->text + mBuffer->capacity) {
    const std::string aside(bytes, add);
    AppendText(aside.data(), add);
  } else {
    AppendText(bytes, add);
  }
  return *this;
}

// A zero character adds nothing, since Append stops at the first zero byte.
TString& TString::operator+=(char c) { return Append(&c, 1); }

// ---------------------------------------------------------------------------
// Changing in place

void TString::Reserve(int capacity) {
  const std::size_t length = Length();
  std::size_t size = capacity < 16 ? 16 : static_cast<std::size_t>(capacity);
  if (size < length + 1) size = length + 1;  // the text is always kept whole
  // A new buffer is made even when the old one is large enough or the requested size is smaller.
  // After a successful call the buffer is unshared, may have shrunk, and pointers taken into the
  // old text must not be used.
  TStringBuffer* fresh = NewBuffer(static_cast<int>(size));
  if (!fresh) {
    Release();
    return;
  }
  if (mBuffer) std::memcpy(fresh->text, mBuffer->text, length + 1);
  fresh->length = static_cast<int>(length);
  Release();
  mBuffer = fresh;
}

// Writes raw bytes at a position, where -1 means the end of the text, and returns the position
// just after them, or -1 on failure. That value is a write position and can differ from the
// resulting length.
int TString::WriteAt(int position, const void* bytes, int count, bool terminate) {
  if (position < -1 || count < 0 || (!bytes && count > 0)) {
    LogWrite("ERROR: TString::WriteAt: negative position or count, or no bytes");
    return -1;
  }
  if (!MakePrivate()) return -1;
  const long long length = Length();
  if (position == -1) position = static_cast<int>(length);
  const long long needed = static_cast<long long>(position) + count + 1;
  if (needed > INT_MAX) {
    LogWrite("ERROR: TString::WriteAt: text would exceed 2 GB");
    return -1;
  }
  if (!mBuffer) {
    Reserve(static_cast<int>(needed));
  } else if (mBuffer->capacity < needed) {
    // Doubling always ends, because NewBuffer never makes a capacity below 1.
    long long grown = mBuffer->capacity;
    while (grown < needed) grown *= 2;
    Reserve(static_cast<int>(grown > INT_MAX ? INT_MAX : grown));
  }
  // Reserve reports failure only by leaving the string without a buffer.
  if (!mBuffer) return -1;
  char* text = mBuffer->text;
  // Bytes between the old end and the position are zero, never stale.
  if (position > length) std::memset(text + length, 0, static_cast<std::size_t>(position - length));
  if (count > 0) std::memcpy(text + position, bytes, static_cast<std::size_t>(count));
  // The text stays zero-terminated even when the caller asks for no
  // terminator and the bytes run over the old end.
  if (terminate || position + count > length) text[position + count] = '\0';
  // Writing "xy" at 5 into "abc" stores two zeros and then the bytes. The length stays 3, as the
  // text ends at the first zero, but the call returns 7, so a following write at 7 continues after
  // them.
  if (position > length || (count > 0 && std::memchr(bytes, 0, static_cast<std::size_t>(count)))) {
    // A zero byte now ends the text early (the gap before the position is
    // zeros, or the bytes hold one).
    mBuffer->length = static_cast<int>(std::strlen(text));
  } else if (terminate || position + count > length) {
    // Overwriting "BC" at 1 in "abcdef" gives "aBC" with length 3 when terminate is set. Without
    // it the text becomes "aBCdef", neither branch applies and the length stays 6.
    mBuffer->length = position + count;
  }
  return position + count;
}

void TString::Erase(int start, int count) {
  const unsigned length = Length();
  if (static_cast<unsigned>(start) >= length) return;
  if (!MakePrivate()) return;
  const int available = static_cast<int>(length) - start;
  const int n = (count < 0 || count > available) ? available : count;
  char* text = mBuffer->text;
  // The extra byte moves the terminator along with the tail. Erasing 2 bytes at 1 from "abcdef"
  // moves 4 bytes, "def" and the zero, and leaves "adef".
  std::memmove(text + start, text + start + n, static_cast<std::size_t>(available - n) + 1);
  mBuffer->length = static_cast<int>(length) - n;
}

TString& TString::Replace(const TString& search, const TString& replacement, int flags, int start) {
  // Copies keep both texts alive and unchanged even when they share our buffer.
  const TString what(search);       // NOLINT(performance-unnecessary-copy-initialization)
  const TString with(replacement);  // NOLINT(performance-unnecessary-copy-initialization)
  const int searchLength = static_cast<int>(what.Length());
  if (searchLength == 0 || Length() == 0) return *this;  // an empty search would match forever
  const int replaceLength = static_cast<int>(with.Length());
  const int delta = replaceLength - searchLength;
  const bool backward = (flags & kBackward) != 0;
  if ((flags & kReplaceAll) && !backward && delta != 0) {
    // Every occurrence forward: one pass into a new text (moving the tail
    // for each occurrence would cost the text's length every time). Each
    // search starts right after the previous occurrence, as in place.
    int p = Find(what, flags, start);
    if (p < 0) return *this;
    TString out;
    int copied = 0;
    while (p >= 0) {
      out.AppendText(CStr() + copied, static_cast<std::size_t>(p - copied));
      out.AppendText(with.CStr(), static_cast<std::size_t>(replaceLength));
      // Marks the end of the source text already dealt with. Replacing "-" by "--" in "a-b-c"
      // finds 1 and 3, sets this to 2 and then 4, and the tail "c" after the loop completes
      // "a--b--c".
      copied = p + searchLength;
      p = Find(what, flags, copied);
    }
    out.AppendText(CStr() + copied, Length() - static_cast<unsigned>(copied));
    *this = std::move(out);
    return *this;
  }
  // Handles a single replacement, backward searches, and replacing all with a text of equal
  // length. These edit the buffer in place.
  int from = start;
  for (;;) {
    const int p = Find(what, flags, from);
    if (p < 0) break;
    // Done only after a match, so a string without the search text keeps sharing its buffer.
    if (!MakePrivate()) return *this;
    const long long length = Length();
    // Stops when the longer text would not fit an int. Replacements made in earlier rounds stay.
    if (length + delta + 1 > INT_MAX) return *this;
    if (delta > 0 && mBuffer->capacity < length + delta + 1) {
      const std::size_t size = GrownCapacity(static_cast<std::size_t>(mBuffer->capacity),
                                             static_cast<std::size_t>(length + delta + 1));
      char* grown = static_cast<char*>(std::realloc(mBuffer->text, size));
      if (!grown) {
        Release();
        return *this;
      }
      mBuffer->text = grown;
      mBuffer->capacity = static_cast<int>(size);
    }
    char* text = mBuffer->text;
    const int tail = p + searchLength;
    // The tail, with its terminator, must move before the replacement is written, since a longer
    // replacement would overwrite its first bytes. The regions may overlap, hence memmove.
    std::memmove(text + tail + delta, text + tail, static_cast<std::size_t>(length - tail + 1));
    std::memcpy(text + p, with.CStr(), static_cast<std::size_t>(replaceLength));
    mBuffer->length = static_cast<int>(length + delta);
    if (!(flags & kReplaceAll)) break;
    if (backward) {
      // Continue in the text before this occurrence only, so that a
      // replacement holding the search text is never found again.
      if (p - searchLength < 0) break;
      // Find counts a backward start from the end, so this makes the next candidate p -
      // searchLength whatever the new length is. With length 10, p 6 and a search text of 2, start
      // is 4 and the search begins at 8 - 4 = 4, touching bytes 4 and 5 only.
      from = static_cast<int>(Length()) - p;
    } else {
      from = p + replaceLength;
    }
  }
  return *this;
}

void TString::MakeLower() {
  // Only ASCII letters change. The bytes of multi-byte UTF-8 characters lie outside A to Z, so
  // they are never altered.
  if (!mBuffer || !MakePrivate() || !mBuffer) return;
  for (char* p = mBuffer->text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

// ---------------------------------------------------------------------------
// Comparison

std::int8_t TString::Compare(const TString& other) const {
  if (mBuffer == other.mBuffer) return 0;
  // A string without a buffer equals one with an empty text, and both sort before anything else.
  // This is settled before collation, so the collate function only sees non-empty texts.
  const bool emptyA = Length() == 0;
  const bool emptyB = other.Length() == 0;
  if (emptyA && emptyB) return 0;
  if (emptyA) return -1;
  if (emptyB) return 1;
  if (TCollateFunction collate = GetProcessCollation().Get()) {
    const int r = collate(CStr(), other.CStr());
    // Reduced to its sign before narrowing: a result of 256 cast straight to int8_t would turn
    // into 0 and read as equal.
    return static_cast<std::int8_t>(r < 0 ? -1 : (r > 0 ? 1 : 0));
  }
  const int r = std::strcmp(CStr(), other.CStr());  // compares as unsigned char
  return static_cast<std::int8_t>(r < 0 ? -1 : (r > 0 ? 1 : 0));
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// Output of the formatter: a stack buffer first, the heap past 4096 bytes.
class FormatOutput {
 public:
  void Add(const char* bytes, std::size_t n) {
    // Once anything has spilled, all later pieces must go to the heap as well, or their order
    // would be lost. The >= keeps one byte free for the terminator: at 4000 used bytes, 95 more
    // still fit and 96 spill.
    if (!mSpill.empty() || mUsed + n >= sizeof(mStack)) {
      if (mSpill.empty()) mSpill.assign(mStack, mUsed);
      mSpill.append(bytes, n);
      return;
    }
    std::memcpy(mStack + mUsed, bytes, n);
    mUsed += n;
  }
  // Both branches read up to the first zero byte, so a zero printed by %c ends the result there.
  TString Take() {
    if (!mSpill.empty()) return TString(mSpill.c_str());
    mStack[mUsed] = '\0';
    return TString(mStack);
  }

 private:
  char mStack[4096];
  std::size_t mUsed = 0;
  std::string mSpill;
};

// Logs the reason and hands back a default string, so callers can return it directly. Output
// gathered before the failure is dropped.
TString FormatFailure(const char* format, const char* why) {
  TString line("ERROR: TString::Format(\"");
  line += TString(format ? format : "(null)");
  line += TString("\"): ");
  line += TString(why);
  LogWrite(line);
  return TString();
}

// Formats one conversion with snprintf; false when snprintf fails.
template <class V>
bool FormatOne(FormatOutput& out, const std::string& spec, V value) {
  char local[512];
  const int n = std::snprintf(local, sizeof(local), spec.c_str(), value);
  if (n < 0 || n > (1 << 26)) return false;  // failed, or a width beyond any sane text
  // snprintf returns the length without the terminator, so exactly 512 would already have been
  // cut. Longer output is formatted again into a buffer of the measured size.
  if (static_cast<std::size_t>(n) < sizeof(local)) {
    out.Add(local, static_cast<std::size_t>(n));
    return true;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  if (std::snprintf(big.data(), big.size(), spec.c_str(), value) != n) return false;
  out.Add(big.data(), static_cast<std::size_t>(n));
  return true;
}

bool IsNumber(const TFormatArg& a) {
  return a.kind == TFormatArg::kSigned || a.kind == TFormatArg::kUnsigned || a.kind == TFormatArg::kFloat;
}

long long AsSigned(const TFormatArg& a) {
  switch (a.kind) {
    case TFormatArg::kSigned: return a.i;
    case TFormatArg::kUnsigned: return static_cast<long long>(a.u);
    case TFormatArg::kFloat:
      if (!(a.f == a.f)) return 0;
      // Converting an out-of-range double to an integer is undefined, so values are clamped first.
      // 9.2e18 lies just under 2^63, which means the few values between them also become
      // LLONG_MAX. NaN gives 0.
      if (a.f >= 9.2e18) return LLONG_MAX;
      if (a.f <= -9.2e18) return LLONG_MIN;
      return static_cast<long long>(a.f);
    default: return 0;
  }
}

double AsDouble(const TFormatArg& a) {
  switch (a.kind) {
    case TFormatArg::kSigned: return static_cast<double>(a.i);
    case TFormatArg::kUnsigned: return static_cast<double>(a.u);
    case TFormatArg::kFloat: return a.f;
    default: return 0.0;
  }
}

}  // namespace

// Rebuilds each conversion as its own small format and prints it with one snprintf call, taking
// arguments in order. The argument kinds are checked against the conversion first, so a mismatch
// is logged and fails instead of reading a wrong type. Arguments left over at the end are ignored.
TString TString::FormatList(const char* format, const TFormatArg* args, int count) {
  if (!format) return FormatFailure(format, "no format");
  FormatOutput out;
  int next = 0;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* run = p;
      while (*p && *p != '%') ++p;
      out.Add(run, static_cast<std::size_t>(p - run));
      continue;
    }
    ++p;
    if (*p == '%') {
      out.Add("%", 1);
      ++p;
      continue;
    }
    std::string spec("%");
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'') spec += *p++;
    // Width: digits or '*' from the arguments.
    if (*p == '*') {
      ++p;
      if (next >= count) return FormatFailure(format, "too few arguments");
      if (!IsNumber(args[next]) || args[next].kind == TFormatArg::kFloat)
        return FormatFailure(format, "'*' width needs an integer argument");
      const long long w = AsSigned(args[next++]);
      // A negative width is allowed: -8 is written into the format as "-8", which snprintf reads
      // as left-justified with width 8. INT_MIN is excluded because its positive counterpart does
      // not fit an int.
      if (w < INT_MIN + 1 || w > INT_MAX) return FormatFailure(format, "width out of range");
      spec += std::to_string(w);
    } else {
      while (*p >= '0' && *p <= '9') spec += *p++;
    }
    if (*p == '$') return FormatFailure(format, "numbered arguments are not supported");
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        if (next >= count) return FormatFailure(format, "too few arguments");
        if (!IsNumber(args[next]) || args[next].kind == TFormatArg::kFloat)
          return FormatFailure(format, "'*' precision needs an integer argument");
        const long long prec = AsSigned(args[next++]);
        if (prec > INT_MAX) return FormatFailure(format, "precision out of range");
        // A negative precision from an argument counts as none given, as in C's printf.
        if (prec >= 0) spec += "." + std::to_string(prec);
      } else {
        spec += '.';
        while (*p >= '0' && *p <= '9') spec += *p++;
      }
    }
    // Length modifier.
    std::string length;
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't')
      length += *p++;
    const char conversion = *p;
    if (conversion == '\0') return FormatFailure(format, "format ends inside a conversion");
    ++p;
    if (conversion == 'n') return FormatFailure(format, "%n is refused");
    // The end of the format has to be caught before this, because strchr would also find the
    // terminating zero.
    if (!std::strchr("diouxXcsfFeEgGaAp", conversion)) return FormatFailure(format, "unknown conversion");
    if (next >= count) return FormatFailure(format, "too few arguments");
    const TFormatArg& arg = args[next++];
    bool ok = true;
    switch (conversion) {
      case 'd':
      case 'i': {
        if (!IsNumber(arg)) return FormatFailure(format, "a number conversion was given text or a pointer");
        // The value is first narrowed to the size the length modifier names, then printed as long
        // long. With %hhd, 300 prints as 44. The modifiers ll, q, j and L keep the full value.
        long long v = AsSigned(arg);
        if (length == "hh")
          v = static_cast<signed char>(v);  // NOLINT(bugprone-signed-char-misuse): %hhd sign-extends
        else if (length == "h")
          v = static_cast<short>(v);
        else if (length.empty())
          v = static_cast<int>(v);
        else if (length == "l" || length == "z" || length == "t")
          v = static_cast<long>(v);
        ok = FormatOne(out, spec + "ll" + conversion, v);
        break;
      }
      case 'o':
      case 'u':
      case 'x':
      case 'X': {
        if (!IsNumber(arg)) return FormatFailure(format, "a number conversion was given text or a pointer");
        // A negative argument wraps at the named size: -1 prints as 4294967295 with %u and as ff
        // with %hhx.
        unsigned long long v = static_cast<unsigned long long>(AsSigned(arg));
        if (arg.kind == TFormatArg::kUnsigned) v = arg.u;
        if (length == "hh")
          v = static_cast<unsigned char>(v);
        else if (length == "h")
          v = static_cast<unsigned short>(v);
        else if (length.empty())
          v = static_cast<unsigned>(v);
        else if (length == "l" || length == "z" || length == "t")
          v = static_cast<unsigned long>(v);
        ok = FormatOne(out, spec + "ll" + conversion, v);
        break;
      }
      case 'c':
        if (!IsNumber(arg) || !length.empty()) return FormatFailure(format, "%c needs a character argument");
        ok = FormatOne(out, spec + 'c', static_cast<int>(static_cast<unsigned char>(AsSigned(arg))));
        break;
      case 's':
        if (arg.kind != TFormatArg::kText || !length.empty()) {
          // A null pointer passed without a text type is accepted for %s and prints "(null)", like
          // a null text argument. Other pointers are refused, since nothing shows that they point
          // to text.
          if (arg.kind == TFormatArg::kPointer && arg.p == nullptr && length.empty()) {
            ok = FormatOne(out, spec + 's', "(null)");
            break;
          }
          return FormatFailure(format, "%s needs a text argument");
        }
        ok = FormatOne(out, spec + 's', arg.s ? arg.s : "(null)");
        break;
      case 'p':
        if (arg.kind != TFormatArg::kPointer && arg.kind != TFormatArg::kText)
          return FormatFailure(format, "%p needs a pointer argument");
        ok = FormatOne(out, spec + 'p',
                       arg.kind == TFormatArg::kText ? static_cast<const void*>(arg.s) : arg.p);
        break;
      default:  // floating point
        if (!IsNumber(arg)) return FormatFailure(format, "a number conversion was given text or a pointer");
        // The value is always passed as a double, so the length modifier is dropped; keeping an L
        // would make snprintf expect a long double.
        ok = FormatOne(out, spec + conversion, AsDouble(arg));
        break;
    }
    if (!ok) return FormatFailure(format, "the conversion failed");
  }
  return out.Take();
}

TString TString::FormatV(const char* format, va_list args) {
  if (!format) return FormatFailure(format, "no format");
  char local[4096];
  va_list again;
  // The first vsnprintf uses up args, so a copy is needed for any further pass over the arguments.
  va_copy(again, args);
  int n = std::vsnprintf(local, sizeof(local), format, args);
  if (n >= 0 && n < static_cast<int>(sizeof(local))) {
    va_end(again);
    return TString(local);
  }
  if (n < 0) {
    // Counts on yet another copy, so that the saved one is still unread for the final pass.
    va_list count;
    va_copy(count, again);
    n = std::vsnprintf(nullptr, 0, format, count);
    va_end(count);
  }
  // INT_MAX is refused because n + 1 below would overflow.
  if (n < 0 || n == INT_MAX) {
    va_end(again);
    return FormatFailure(format, "the formatter failed");
  }
  TString result;
  result.Reserve(n + 1);
  if (result.mBuffer) {
    std::vsnprintf(result.mBuffer->text, static_cast<std::size_t>(n) + 1, format, again);
    // Measured again instead of using n, since a zero byte printed by %c ends the text early.
    result.mBuffer->length = static_cast<int>(std::strlen(result.mBuffer->text));
  }
  va_end(again);
  return result;
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

// Decodes one sequence. Returns the bytes it spans, 0 at the terminating
// zero, or -1 when malformed (cp is then 0). Never reads past a zero byte.
int DecodeSequence(const char* text, std::uint32_t& cp) {
  cp = 0;
  const int length = Utf8CharLength(text);
  if (length == 0) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (length == 1) {
    // Utf8CharLength gives 1 for bytes 0x80 to 0xBF, so this is where a stray continuation byte is
    // caught.
    if (s[0] >= 0x80) return -1;  // a continuation byte as lead
    cp = s[0];
    return 1;
  }
  static const unsigned char kLeadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
  std::uint32_t value = s[0] & kLeadMask[length];
  for (int k = 1; k < length; ++k) {
    if (!(s[k] & 0x80)) return -1;  // also stops at the terminating zero
    // Each further byte adds six bits. For E2 82 AC the lead gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6) | (s[k] & 0x3F);
  }
  cp = value;
  return length;
}

// Writes one to four bytes without a terminator, so out must have room for four. 0x20AC becomes E2
// 82 AC. No range is checked here; Utf8Encode does that for its callers.
int EncodeAny(std::uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void LogMalformed(const char* where, const char* text, std::ptrdiff_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  LogPrintf("ERROR: %s: malformed UTF-8 sequence at byte %d (lead byte 0x%02x)", where,
            static_cast<long long>(offset), static_cast<unsigned>(lead));
}

}  // namespace

// Judges by the lead byte alone and does not look at the bytes after it. The tests run from the
// highest range down, so their order matters. A continuation byte counts as 1, which lets a caller
// stepping through bad text move on.
int Utf8CharLength(const char* lead) {
  const auto b = static_cast<unsigned char>(*lead);
  if (b == 0) return 0;
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b < 0xC0) return 1;
  return 2;
}

int Utf8Encode(std::uint32_t codePoint, char* out) {
  // Returns 0 with nothing written for the byte order mark, its swapped form, 0xFFFF and values
  // beyond the Unicode range.
  if (codePoint == 0xFEFF || codePoint == 0xFFFE || codePoint == 0xFFFF || codePoint > 0x10FFFF) return 0;
  return EncodeAny(codePoint, out);
}

std::uint32_t Utf8DecodeChar(const char* text) {
  std::uint32_t cp = 0;
  // A malformed sequence is logged and returns 0, the same value as the end of the text.
  if (DecodeSequence(text, cp) < 0) LogMalformed("Utf8DecodeChar", text, 0);
  return cp;
}

TString TString::FromCodePoint(std::uint32_t codePoint) {
  char bytes[4];
  const int n = Utf8Encode(codePoint, bytes);
  // A refused code point gives a default string. Code point 0 encodes to one zero byte, which the
  // constructor cuts, so that result is an empty text.
  return n > 0 ? TString(bytes, n) : TString();
}

std::u16string Utf8ToWide(const TString& text) {
  std::u16string wide;
  const char* s = text.CStr();
  std::ptrdiff_t firstBad = -1;
  std::size_t i = 0;
  while (s[i]) {
    std::uint32_t cp = 0;
    const int n = DecodeSequence(s + i, cp);
    // The range test is needed because a four-byte sequence carries 21 bits and can decode to as
    // much as 0x1FFFFF. Each bad sequence becomes one U+FFFD, but only the first offset is kept,
    // so a damaged text logs once.
    if (n < 0 || cp > 0x10FFFF) {
      if (firstBad < 0) firstBad = static_cast<std::ptrdiff_t>(i);
      wide.push_back(u'\xFFFD');
      // Skip the lead byte and any continuation bytes after it.
      ++i;
      while ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Code points above 0xFFFF need a surrogate pair. 0x1F600 leaves 0xF600, whose upper bits
      // 0x3D give D83D and lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(n);
  }
  if (firstBad >= 0) LogMalformed("Utf8ToWide", s, firstBad);
  return wide;
}

TString WideToUtf8(const char16_t* text) {
  TString result("");
  if (!text) return result;
  std::string bytes;
  for (std::size_t i = 0; text[i]; ++i) {
    std::uint32_t cp = text[i];
    // Reading the next unit is within bounds, as the current one is not the terminator. The pair
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step skips its second
    // half.
    if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    char out[4];
    bytes.append(out, static_cast<std::size_t>(EncodeAny(cp, out)));
  }
  return TString(bytes.c_str());
}

// Passes a plain pointer, so a zero unit inside the string ends the converted text.
TString WideToUtf8(const std::u16string& text) { return WideToUtf8(text.c_str()); }
