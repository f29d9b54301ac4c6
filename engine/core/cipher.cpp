// Blowfish, the user-data cipher and Base64.
#include "engine/core/cipher.h"

#include <cstring>
#include <vector>

#include "engine/core/log.h"

#include "engine/core/blowfish_pi.inc"

// ---------------------------------------------------------------------------
// Base64

namespace {

// Turns bytes into padded Blowfish cipher text and back, with Base64 as the optional text form.
// TCipher's constructor derives a key from text and runs the key schedule once; after that its
// calls only read the Blowfish tables. Encrypting pads a copy, enciphers it block by block and
// then encodes it, while decrypting runs the same steps in reverse. The calls of one TCipher share
// the last output length.
const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every character yields a value, so decoding has no failure result. Line breaks and spaces count
// as 63 instead of being skipped.
unsigned Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '=') return 0;
  return 63;  // '/' and anything outside the alphabet
}

}  // namespace

// Rounds up to whole groups: 4 bytes give (4 + 2) / 3 = 2 groups, so 8 characters. A terminator is
// not counted.
int Base64EncodedLength(int n) { return n <= 0 ? 0 : 4 * ((n + 2) / 3); }

// An upper bound for sizing buffers, because padding still counts: 8 characters give 6, though
// Base64Decode returns 4 if they end in "==".
int Base64DecodedSize(int n) { return n <= 0 ? 0 : 3 * ((n + 3) / 4); }

int Base64Encode(char* out, const std::uint8_t* data, int n) {
  int written = 0;
  for (int i = 0; i < n; i += 3) {
    const int left = n - i;
    // Absent bytes enter as zero bits. The single byte 0x4D makes 0x4D0000, whose first two digits
    // are 19 and 16, giving "TQ==".
    const std::uint32_t group = (static_cast<std::uint32_t>(data[i]) << 16) |
                                (left > 1 ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0u) |
                                (left > 2 ? static_cast<std::uint32_t>(data[i + 2]) : 0u);
    out[written++] = kBase64Digits[(group >> 18) & 63];
    out[written++] = kBase64Digits[(group >> 12) & 63];
    out[written++] = left > 1 ? kBase64Digits[(group >> 6) & 63] : '=';
    out[written++] = left > 2 ? kBase64Digits[group & 63] : '=';
  }
  return written;
}

int Base64Decode(std::uint8_t* out, const char* text, int n) {
  int written = 0;
  for (int i = 0; i < n; i += 4) {
    char group[4];
    // A short last group is completed with '=', so "TQ" decodes like "TQ==".
    for (int k = 0; k < 4; ++k) group[k] = i + k < n ? text[i + k] : '=';
    const std::uint32_t bits = (Base64Value(group[0]) << 18) | (Base64Value(group[1]) << 12) |
                               (Base64Value(group[2]) << 6) | Base64Value(group[3]);
    int bytes = 3;
    if (group[3] == '=') bytes = group[2] == '=' ? 1 : 2;
    out[written++] = static_cast<std::uint8_t>(bits >> 16);
    if (bytes > 1) out[written++] = static_cast<std::uint8_t>(bits >> 8);
    if (bytes > 2) out[written++] = static_cast<std::uint8_t>(bits);
  }
  return written;
}

// ---------------------------------------------------------------------------
// Blowfish

TBlowfish::TBlowfish() {
  // The first 18 words seed the subkeys and the words after them the four boxes; SetKey restarts
  // from the same layout.
  std::memcpy(mP, kPiWords, sizeof(mP));
  std::memcpy(mS, kPiWords + 18, sizeof(mS));
}

std::uint32_t TBlowfish::F(std::uint32_t x) const {
  return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
}

void TBlowfish::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  // Two rounds per pass with the halves' roles exchanged, which saves a swap after each round. The
  // crossed assignment at the end settles the final order.
  for (int round = 0; round < 16; round += 2) {
    l ^= mP[round];
    r ^= F(l);
    r ^= mP[round + 1];
    l ^= F(r);
  }
  l ^= mP[16];
  r ^= mP[17];
  left = r;
  right = l;
}

// Runs the same network with the subkeys from 17 down to 0. F needs no inverse, since XORing the
// same value again cancels it.
void TBlowfish::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left, r = right;
  for (int round = 17; round > 1; round -= 2) {
    l ^= mP[round];
    r ^= F(l);
    r ^= mP[round - 1];
    l ^= F(r);
  }
  l ^= mP[1];
  r ^= mP[0];
  left = r;
  right = l;
}

void TBlowfish::SetKey(const std::uint8_t* key, int length) {
  // A missing key becomes one zero byte, which also keeps the modulo below from dividing by zero.
  if (length < 1 || !key) {
    static const std::uint8_t kZero = 0;
    key = &kZero;
    length = 1;
  }
  if (length > 56) length = 56;
  // Starting from the initial tables makes the result independent of any key set earlier.
  std::memcpy(mP, kPiWords, sizeof(mP));
  std::memcpy(mS, kPiWords + 18, sizeof(mS));
  int at = 0;
  for (std::uint32_t& word : mP) {
    std::uint32_t k = 0;
    for (int b = 0; b < 4; ++b) {
      // The key repeats across the subkeys: with 9 bytes, the third word takes bytes 8, 0, 1 and
      // 2.
      k = (k << 8) | key[at];
      at = (at + 1) % length;
    }
    word ^= k;
  }
  std::uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    // Each result is the next input and is enciphered with the entries replaced so far, so the
    // order of these loops determines the tables.
    EncryptBlock(l, r);
    mP[i] = l;
    mP[i + 1] = r;
  }
  for (auto& box : mS) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

namespace {

std::uint32_t ReadBig(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void WriteBig(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

// Works in place, so data needs room for 1 to 8 bytes beyond n. Five bytes get three bytes of
// value 3; eight get a whole extra block, so the last byte always tells the pad length.
int TBlowfish::EncryptBlocks(std::uint8_t* data, int n) const {
  const int pad = 8 - (n % 8);
  std::memset(data + n, pad, static_cast<std::size_t>(pad));
  const int total = n + pad;
  for (int i = 0; i < total; i += 8) {
    std::uint32_t l = ReadBig(data + i), r = ReadBig(data + i + 4);
    EncryptBlock(l, r);
    WriteBig(data + i, l);
    WriteBig(data + i + 4, r);
  }
  return total;
}

int TBlowfish::DecryptBlocks(std::uint8_t* data, int n) const {
  if (n <= 0 || n % 8 != 0) return 0;
  for (int i = 0; i < n; i += 8) {
    std::uint32_t l = ReadBig(data + i), r = ReadBig(data + i + 4);
    DecryptBlock(l, r);
    WriteBig(data + i, l);
    WriteBig(data + i + 4, r);
  }
  // A pad byte above 127 reads as negative, so the length check below refuses it.
  const int pad = static_cast<std::int8_t>(data[n - 1]);  // NOLINT(bugprone-signed-char-misuse)
  // With 16 bytes ending in 3, the plain length is 13. Zero can mean either an empty message or a
  // refused one.
  const int length = n - pad;
  return (length < 0 || length > n) ? 0 : length;
}

// ---------------------------------------------------------------------------
// TCipher

struct TCipher::State {
  TBlowfish blowfish;
  // Size queries leave this unchanged. For text output from Encrypt it includes the terminator.
  int outputLength = 0;
};

void TCipher::DeriveKey(const TString& keyText, std::uint8_t key[9]) {
  char text[12];
  const char* given = keyText.CStr();
  const int length = static_cast<int>(keyText.Length());
  // Only the first nine characters of the key text count: shorter text is filled up, and the
  // suffix then takes the last three places. Twelve digits without '=' decode to exactly 9 bytes.
  for (int i = 0; i < 12; ++i) text[i] = i < length ? given[i] : kCipherKeyFiller;
  // The key text is a 12-byte block, not a C string: no terminator.
  std::memcpy(text + 9, kCipherKeySuffix, 3);  // NOLINT(bugprone-not-null-terminated-result)
  Base64Decode(key, text, 12);
}

TCipher::TCipher(const TString& keyText) : mState(std::make_unique<State>()) {
  std::uint8_t key[9];
  DeriveKey(keyText, key);
  mState->blowfish.SetKey(key, 9);
  std::memset(key, 0, sizeof(key));
}

TCipher::~TCipher() = default;

int TCipher::GetOutputLength() const { return mState->outputLength; }

// Returns 0 once the output is written, otherwise the size needed, with nothing written. Ten bytes
// pad to 16, which as text need 24 characters plus a terminator, so 25.
int TCipher::Encrypt(const void* data, int length, void* out, int outSize, bool asText) {
  if (length < 0 || (!data && length > 0) || length > (1 << 29)) {
    LogPrintf("ERROR: TCipher::Encrypt: bad input length %d", length);
    // Rejected input is handled as empty, so the call still produces one block of padding.
    length = 0;
  }
  const int pad = 8 - (length % 8);
  const int blocks = length + pad;
  const int needed = asText ? Base64EncodedLength(blocks) + 1 : blocks;
  if (!out || outSize < needed) return needed;
  // The copy has exactly the room EncryptBlocks needs for its padding and leaves the caller's
  // input untouched.
  std::vector<std::uint8_t> work(static_cast<std::size_t>(blocks));
  if (length > 0) std::memcpy(work.data(), data, static_cast<std::size_t>(length));
  mState->blowfish.EncryptBlocks(work.data(), length);
  if (asText) {
    char* text = static_cast<char*>(out);
    const int chars = Base64Encode(text, work.data(), blocks);
    text[chars] = '\0';
  } else {
    std::memcpy(out, work.data(), static_cast<std::size_t>(blocks));
  }
  mState->outputLength = needed;
  return 0;
}

namespace {

// Deciphers into plain; false (plain empty) when the cipher text is not a
// whole number of blocks.
bool Decipher(const TBlowfish& blowfish, const void* data, int length, bool fromText,
              std::vector<std::uint8_t>& plain) {
  plain.clear();
  if (length < 0 || (!data && length > 0) || length > (1 << 29)) {
    LogPrintf("ERROR: TCipher::Decrypt: bad input length %d", length);
    return false;
  }
  if (fromText) {
    // Sized for the upper bound first, then cut to the bytes really decoded.
    plain.resize(static_cast<std::size_t>(Base64DecodedSize(length)));
    plain.resize(
        static_cast<std::size_t>(Base64Decode(plain.data(), static_cast<const char*>(data), length)));
  } else if (length > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    plain.assign(bytes, bytes + length);
  }
  const int n = static_cast<int>(plain.size());
  // Empty input is refused too, since even an empty message enciphers to one block.
  if (n == 0 || n % 8 != 0) {
    LogPrintf("ERROR: TCipher::Decrypt: %d bytes of cipher text are not whole 8-byte blocks", n);
    plain.clear();
    return false;
  }
  plain.resize(static_cast<std::size_t>(blowfish.DecryptBlocks(plain.data(), n)));
  return true;
}

}  // namespace

int TCipher::Decrypt(const void* data, int length, void* out, int outSize, bool fromText) {
  std::vector<std::uint8_t> plain;
  // The result can be ignored because a refusal leaves plain empty. Decrypt then returns 0, just
  // as for an empty message.
  Decipher(mState->blowfish, data, length, fromText, plain);
  const int needed = static_cast<int>(plain.size());
  if (!out || outSize < needed) return needed;
  if (needed > 0) std::memcpy(out, plain.data(), static_cast<std::size_t>(needed));
  mState->outputLength = needed;
  return 0;
}

// Expects Base64 text. The length is passed explicitly, so the plain bytes need no terminator; an
// empty result leaves the stored output length as it was.
TString TCipher::DecryptString(const TString& text) {
  std::vector<std::uint8_t> plain;
  Decipher(mState->blowfish, text.CStr(), static_cast<int>(text.Length()), true, plain);
  if (plain.empty()) return TString();
  mState->outputLength = static_cast<int>(plain.size());
  return TString(reinterpret_cast<const char*>(plain.data()), static_cast<int>(plain.size()));
}
