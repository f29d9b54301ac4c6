/*
 * Computes MD5 digests of data that may arrive in pieces. Update feeds 64-byte blocks to Transform
 * and keeps the remainder in buffer_; Finish pads the message, appends its length, reads the
 * digest out of state_ and resets the object for the next message. Of does all this in one call,
 * and ToHex gives the text form.
 */
#include "engine/core/md5.h"

#include <cstring>

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the table below stays within 4 to 23.
inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Shift amounts per round, four per round repeated over its sixteen steps.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The sine table: floor(2^32 * |sin(i + 1)|) for i = 0 .. 63.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

}  // namespace

void TMd5::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  bitCount_ = 0;
  buffered_ = 0;
}

void TMd5::Transform(const std::uint8_t block[64]) {
  std::uint32_t x[16];
  // Words are assembled byte by byte, lowest first, so the result does not depend on the machine's
  // byte order.
  for (std::size_t i = 0; i < 16; ++i)
    x[i] = static_cast<std::uint32_t>(block[i * 4]) | static_cast<std::uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<std::uint32_t>(block[i * 4 + 2]) << 16 |
           static_cast<std::uint32_t>(block[i * 4 + 3]) << 24;
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    std::uint32_t mix;
    int word;
    switch (round) {
      case 0:
        mix = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        mix = (b & d) | (c & ~d);
        // Step 16 reads word 1, step 17 word 6. The factors 5, 3 and 7 are odd, so each round
        // visits all sixteen words once.
        word = (5 * step + 1) % 16;
        break;
      case 2:
        mix = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        mix = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    // Unsigned sums wrap modulo 2^32, as the algorithm requires.
    const std::uint32_t rotated = RotateLeft(a + mix + x[word] + kSine[step], kShift[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  // The block's result is added to the previous state, chaining each block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

// On a fresh object 100 bytes transform one block straight from the input and buffer 36; 30 more
// fill the buffer with 28, transform it and leave 2. Between calls buffered_ is therefore below
// 64.
void TMd5::Update(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  bitCount_ += static_cast<std::uint64_t>(length) * 8u;
  while (length > 0) {
    if (buffered_ == 0 && length >= 64) {
      Transform(bytes);
      bytes += 64;
      length -= 64;
      continue;
    }
    const std::size_t take = length < 64 - buffered_ ? length : 64 - buffered_;
    std::memcpy(buffer_ + buffered_, bytes, take);
    buffered_ += take;
    bytes += take;
    length -= take;
    if (buffered_ == 64) {
      Transform(buffer_);
      buffered_ = 0;
    }
  }
}

TMd5::Digest TMd5::Finish() {
  // Saved first, because the padding goes through Update and is counted in bitCount_ as well.
  const std::uint64_t bits = bitCount_;
  // A single 1 bit, zeros up to 56 bytes modulo 64, then the bit length.
  static const std::uint8_t kPad[64] = {0x80};
  // With 3 bytes buffered the pad is 53, with 60 it is 60 and runs into a second block. At 56 it
  // reaches its maximum of 64, the size of kPad.
  const std::size_t padLength = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
  Update(kPad, padLength);
  std::uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // These 8 bytes complete the last block, so Update transforms it and state_ is final before it
  // is read.
  Update(lengthBytes, 8);
  Digest digest;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<std::uint8_t>(state_[i] >> (8 * j));
  Reset();
  return digest;
}

TMd5::Digest TMd5::Of(const void* data, std::size_t length) {
  TMd5 md5;
  md5.Update(data, length);
  return md5.Finish();
}

std::string TMd5::ToHex(const Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : digest) {
    // High four bits first, so byte 10 becomes "0a" and the text has 32 digits.
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

TString TMd5::HexOf(const TString& text) { return TString(ToHex(Of(text.CStr(), text.Length()))); }
