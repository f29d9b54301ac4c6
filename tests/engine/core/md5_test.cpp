// MD5 against the RFC's own test suite and against Python's hashlib.
#include "engine/core/md5.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"

namespace {

std::string HexOf(const std::string& bytes) { return TMd5::ToHex(TMd5::Of(bytes.data(), bytes.size())); }

// Bytes that are not all text: i * 31 + 7 modulo 256, so every byte value occurs.
std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
  return bytes;
}

TEST(Md5, RfcTestSuite) {
  const struct {
    const char* message;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(HexOf(c.message), c.digest) << '"' << c.message << '"';
}

// Every length from 0 to 300 crosses the padding's boundaries (55, 56, 63, 64
// bytes and their multiples); 1 MB runs many blocks and a long bit count.
TEST(Md5, AgreesWithHashlibOnEveryShortLengthAndOneMegabyte) {
  const char* script =
      "import hashlib, sys\n"
      "data = bytes((i * 31 + 7) & 0xff for i in range(1 << 20))\n"
      "for n in list(range(301)) + [1 << 20]:\n"
      "    print(hashlib.md5(data[:n]).hexdigest())\n";
  auto out = thornmere_test::RunPython(script);
  if (!out) GTEST_SKIP() << "no /usr/bin/python3";
  std::ostringstream ours;
  const std::string data = Pattern(1 << 20);
  for (std::size_t n = 0; n <= 300; ++n) ours << HexOf(data.substr(0, n)) << '\n';
  ours << HexOf(data) << '\n';
  EXPECT_TRUE(thornmere_test::SameLines(*out, ours.str()));
}

// Feeding a message in pieces of any size gives the digest of the whole; a
// finished digest starts the next message afresh.
TEST(Md5, PiecewiseUpdatesMatchOneShot) {
  const std::string data = Pattern(1000);
  const std::string whole = HexOf(data);
  TMd5 md5;
  for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 999u}) {
    for (std::size_t at = 0; at < data.size(); at += piece)
      md5.Update(data.data() + at, std::min(piece, data.size() - at));
    EXPECT_EQ(TMd5::ToHex(md5.Finish()), whole) << "pieces of " << piece;
  }
  EXPECT_EQ(TMd5::ToHex(md5.Finish()), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
