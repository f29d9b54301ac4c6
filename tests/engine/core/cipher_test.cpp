/*
 * Pins down the Blowfish block cipher, the Base64 coder and TCipher, which joins the two with a
 * key derivation and padding. The tests work outwards: single blocks against known vectors, Base64
 * alone, then TCipher's size, key and pad rules, and last whole messages against Python. Many of
 * them rest on one calling rule: Encrypt and Decrypt return the size needed when the buffer is
 * missing or too small, and 0 once they have written, with the length then in GetOutputLength.
 */
#include "engine/core/cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

// Takes two digits per byte; the loop bound drops an odd last digit, so "f0e" gives just 0xf0.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Writes the high half of each byte first and in lower case, the form Python's hex() prints,
// because the comparison with Python is made on the text.
std::string ToHex(const std::uint8_t* data, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// Needs at least 16 hex digits of plain text, as eight bytes are read without a check. The way
// back is tested here too, so each vector covers both directions; a mismatch there is reported but
// the cipher text is still returned.
std::string EncryptOneBlock(const std::string& keyHex, const std::string& plainHex) {
  const auto key = FromHex(keyHex);
  const auto plain = FromHex(plainHex);
  TBlowfish blowfish;
  blowfish.SetKey(key.data(), static_cast<int>(key.size()));
  // The first byte goes on top: 01 23 45 67 becomes 0x01234567. It is widened to unsigned before
  // the shift, since a byte of 0x80 or more moved up 24 bits does not fit a signed int.
  std::uint32_t l = (std::uint32_t(plain[0]) << 24) | (plain[1] << 16) | (plain[2] << 8) | plain[3];
  std::uint32_t r = (std::uint32_t(plain[4]) << 24) | (plain[5] << 16) | (plain[6] << 8) | plain[7];
  // The block calls change their arguments in place, so they work on copies and l and r stay for
  // the comparison.
  std::uint32_t el = l, er = r;
  blowfish.EncryptBlock(el, er);
  std::uint32_t dl = el, dr = er;
  blowfish.DecryptBlock(dl, dr);
  EXPECT_EQ(dl, l);
  EXPECT_EQ(dr, r);
  char text[17];
  // The width of 8 keeps leading zeros, as in 0aceab0fc6a0a28d; the 16 digits and the closing zero
  // fill the buffer exactly.
  std::snprintf(text, sizeof(text), "%08x%08x", el, er);
  return text;
}

// A log folder of its own for the tests that look at log lines.
class CipherLog : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so log lines are not looked for
  // when no log was started.
  void SetUp() override { ASSERT_TRUE(LogStarted()); }
};

}  // namespace

// The published Blowfish test vectors (key, plain, cipher), with the
// variable-key set: prefixes of F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677
// enciphering FEDCBA9876543210.
TEST(Blowfish, PublishedVectors) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // Cipher texts must be in lower case, because they are compared as text with what
  // EncryptOneBlock prints. The key's length follows from its digits: "f0" is a key of one byte.
  const Vector vectors[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
      {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
      {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
      {"07a1133e4a0b2686", "0248d43806f67172", "1730e5778bea1da4"},
      {"3849674c2602319e", "51454b582ddf440a", "a25e7856cf2651eb"},
      {"04b915ba43feb5b6", "42fd443059577fa2", "353882b109ce8f1a"},
      {"0113b970fd34f2ce", "059b5e0851cf143a", "48f4d0884c379918"},
      {"0170f175468fb5e6", "0756d8e0774761d2", "432193b78951fc98"},
      {"43297fad38e373fe", "762514b829bf486a", "13f04154d69d1ae5"},
      {"07a7137045da2a16", "3bdd119049372802", "2eedda93ffd39c79"},
      {"04689104c2fd3b2f", "26955f6835af609a", "d887e0393c2da6e3"},
      {"37d06bb516cb7546", "164d5e404f275232", "5f99d04f5b163969"},
      {"1f08260d1ac2465e", "6b056e18759f5cca", "4a057a3b24d3977b"},
      {"584023641aba6176", "004bd6ef09176062", "452031c1e4fada8e"},
      {"025816164629b007", "480d39006ee762f2", "7555ae39f59b87bd"},
      {"49793ebc79b3258f", "437540c8698f3cfa", "53c55f9cb49fc019"},
      {"4fb05e1515ab73a7", "072d43a077075292", "7a8e7bfa937e89a3"},
      {"49e95d6d4ca229bf", "02fe55778117f12a", "cf9c5d7a4986adb5"},
      {"018310dc409b26d6", "1d9d5c5018f728c2", "d1abb290658bc778"},
      {"1c587f1c13924fef", "305532286d6f295a", "55cb3774d13ef201"},
      {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
      {"1f1f1f1f0e0e0e0e", "0123456789abcdef", "a790795108ea3cae"},
      {"e0fee0fef1fef1fe", "0123456789abcdef", "c39e072d9fac631d"},
      {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
      {"ffffffffffffffff", "0000000000000000", "f21e9a77b71c49bc"},
      {"0123456789abcdef", "0000000000000000", "245946885754369a"},
      {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
      // Variable key lengths 1 to 24.
      {"f0", "fedcba9876543210", "f9ad597c49db005e"},
      {"f0e1", "fedcba9876543210", "e91d21c1d961a6d6"},
      {"f0e1d2", "fedcba9876543210", "e9c2b70a1bc65cf3"},
      {"f0e1d2c3", "fedcba9876543210", "be1e639408640f05"},
      {"f0e1d2c3b4", "fedcba9876543210", "b39e44481bdb1e6e"},
      {"f0e1d2c3b4a5", "fedcba9876543210", "9457aa83b1928c0d"},
      {"f0e1d2c3b4a596", "fedcba9876543210", "8bb77032f960629d"},
      {"f0e1d2c3b4a59687", "fedcba9876543210", "e87a244e2cc85e82"},
      {"f0e1d2c3b4a5968778", "fedcba9876543210", "15750e7a4f4ec577"},
      {"f0e1d2c3b4a596877869", "fedcba9876543210", "122ba70b3ab64ae0"},
      {"f0e1d2c3b4a5968778695a", "fedcba9876543210", "3a833c9affc537f6"},
      {"f0e1d2c3b4a5968778695a4b", "fedcba9876543210", "9409da87a90f6bf2"},
      {"f0e1d2c3b4a5968778695a4b3c", "fedcba9876543210", "884f80625060b8b4"},
      {"f0e1d2c3b4a5968778695a4b3c2d", "fedcba9876543210", "1f85031c19e11968"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e", "fedcba9876543210", "79d9373a714ca34f"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f00", "fedcba9876543210", "03429e838ce2d14b"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011", "fedcba9876543210", "a4299e27469ff67b"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f001122", "fedcba9876543210", "afd5aed1c1bc96a8"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f00112233", "fedcba9876543210", "10851c0e3858da9f"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344", "fedcba9876543210", "e6f51ed79b9db21f"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f001122334455", "fedcba9876543210", "64a6e14afd36b46f"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f00112233445566", "fedcba9876543210", "80c7d7d45a5479ad"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
  };
  // A failed EXPECT does not end the loop, so one run names all the vectors that fail.
  for (const Vector& v : vectors)
    EXPECT_EQ(EncryptOneBlock(v.key, v.plain), v.cipher) << "key " << v.key << " plain " << v.plain;
}

// RFC 4648 section 10.
TEST(Base64, RfcVectorsRoundTrip) {
  // Lengths 0 to 6 meet each remainder by three at least twice: one byte over gives two pad signs,
  // two bytes over give one, none gives none.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, text] : cases) {
    const int n = static_cast<int>(std::strlen(plain));
    // Zeroed, so the string comparison finds an end; the longest text here has 8 characters.
    char encoded[16] = {};
    EXPECT_EQ(Base64Encode(encoded, reinterpret_cast<const std::uint8_t*>(plain), n), Base64EncodedLength(n));
    EXPECT_STREQ(encoded, text);
    std::uint8_t decoded[16] = {};
    const int m = static_cast<int>(std::strlen(text));
    // Base64DecodedSize is checked as an upper bound for sizing buffers, not as the exact count:
    // "Zg==" has 4 characters but holds 1 byte.
    ASSERT_LE(Base64Decode(decoded, text, m), Base64DecodedSize(m));
    EXPECT_EQ(Base64Decode(decoded, text, m), n) << text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), static_cast<std::size_t>(n)), plain);
  }
}

TEST(Base64, DecodingPadsShortTextAndTakesStrangeCharactersAs63) {
  std::uint8_t out[8] = {};
  // "Zm8" lacks its pad: read as "Zm8=".
  EXPECT_EQ(Base64Decode(out, "Zm8", 3), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "fo");
  // '*' is outside the alphabet and counts as '/' (63).
  std::uint8_t a[3], b[3];
  EXPECT_EQ(Base64Decode(a, "**//", 4), 3);
  EXPECT_EQ(Base64Decode(b, "////", 4), 3);
  // Four characters of value 63 are 24 set bits, so both buffers should hold three bytes of 0xff.
  EXPECT_EQ(0, std::memcmp(a, b, 3));
}

// Padding adds 1 to 8 bytes and is never left out: 7 bytes grow to 8, 8 bytes to 16, and empty
// data still makes one block.
TEST(Cipher, OutputSizesFollowThePadRule) {
  TCipher cipher("Abc123Def456");
  const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(cipher.Encrypt(data, 8, nullptr, 0, false), 16);  // a whole pad block
  EXPECT_EQ(cipher.Encrypt(data, 0, nullptr, 0, false), 8);
  EXPECT_EQ(cipher.Encrypt(data, 7, nullptr, 0, false), 8);
  // The 16 cipher bytes need six Base64 groups, as five hold only 15; six groups of four are the
  // 24 characters.
  EXPECT_EQ(cipher.Encrypt(data, 8, nullptr, 0, true), 25);  // 24 characters and a zero

  char small[10];
  EXPECT_EQ(cipher.Encrypt(data, 8, small, sizeof(small), false), 16);  // too small: nothing copied
  char text[25];
  // A buffer of exactly the size asked for is enough, and success shows as 0, not as a length.
  ASSERT_EQ(cipher.Encrypt(data, 8, text, sizeof(text), true), 0);
  // For text output the length includes the closing zero, which strlen leaves out.
  EXPECT_EQ(cipher.GetOutputLength(), 25);
  EXPECT_EQ(std::strlen(text), 24u);

  char plain[32] = {};
  // The answer is already the length without the pad: 24 characters decode to 16 bytes, of which 8
  // are pad. The last block therefore has to be deciphered even when no buffer is given.
  EXPECT_EQ(cipher.Decrypt(text, 24, nullptr, 0, true), 8);  // asks first, copies nothing
  ASSERT_EQ(cipher.Decrypt(text, 24, plain, sizeof(plain), true), 0);
  EXPECT_EQ(cipher.GetOutputLength(), 8);
  EXPECT_EQ(0, std::memcmp(plain, data, 8));
}

// Each key text is compared with one that spells out the expected rule. Nine characters of it and
// the suffix are read as Base64, which gives the nine key bytes.
TEST(Cipher, KeyTextIsPaddedCutAndGetsTheFixedSuffix) {
  std::uint8_t a[9], b[9];
  // 5 characters: padded with the filler, then the suffix.
  TCipher::DeriveKey("abcde", a);
  // Five characters and four fillers make up the nine that count, so the suffix written after them
  // lands where DeriveKey puts its own.
  const std::string padded = std::string("abcde") + std::string(4, kCipherKeyFiller) + kCipherKeySuffix;
  TCipher::DeriveKey(padded.c_str(), b);
  EXPECT_EQ(0, std::memcmp(a, b, 9));
  // 20 characters: cut to 12, then the suffix.
  TCipher::DeriveKey("0123456789abcdefghij", a);
  // The cut leaves "0123456789ab", and of that only "012345678" is used before the suffix.
  TCipher::DeriveKey((std::string("012345678") + kCipherKeySuffix).c_str(), b);
  EXPECT_EQ(0, std::memcmp(a, b, 9));
  // Only the first nine characters matter.
  TCipher::DeriveKey("Abc123Def456", a);
  TCipher::DeriveKey("Abc123Defxyz", b);
  EXPECT_EQ(0, std::memcmp(a, b, 9));
  // The change from f to x is in the ninth character, the last one that counts, so this key must
  // differ.
  TCipher::DeriveKey("Abc123Dex456", b);
  EXPECT_NE(0, std::memcmp(a, b, 9));
}

TEST(Cipher, PadByteDecidesTheDecipheredLength) {
  TCipher cipher("Abc123Def456");
  // Encipher raw blocks (no pad) with the same key to control the last byte.
  std::uint8_t key[9];
  // Must be the same key text as the cipher's above; with another key the last deciphered byte
  // would not be the one chosen here.
  TCipher::DeriveKey("Abc123Def456", key);
  TBlowfish blowfish;
  blowfish.SetKey(key, 9);
  // Does the cipher's block step without its padding, since Encrypt would append a pad of its own
  // and the last byte could not be chosen.
  auto encipherRaw = [&](std::uint8_t lastByte) {
    // Two blocks of a fixed filler byte, so only the last byte differs from case to case. The
    // blocks are enciphered independently, with no chaining between them.
    std::vector<std::uint8_t> block(16, 0x41);
    block[15] = lastByte;
    for (int i = 0; i < 16; i += 8) {
      std::uint32_t l =
          (std::uint32_t(block[i]) << 24) | (block[i + 1] << 16) | (block[i + 2] << 8) | block[i + 3];
      std::uint32_t r =
          (std::uint32_t(block[i + 4]) << 24) | (block[i + 5] << 16) | (block[i + 6] << 8) | block[i + 7];
      blowfish.EncryptBlock(l, r);
      for (int k = 0; k < 4; ++k) {
        // Mirrors the loading above, high byte first: k = 0 takes the top byte with a shift of 24,
        // k = 3 the lowest with a shift of 0.
        block[i + k] = static_cast<std::uint8_t>(l >> (24 - 8 * k));
        block[i + 4 + k] = static_cast<std::uint8_t>(r >> (24 - 8 * k));
      }
    }
    return block;
  };
  // The expected length is 16 less the last byte, with 0 as the floor: 1 leaves 15, 16 leaves 0,
  // and 17 stops at 0. The values 128 and 255 show that the byte is read as unsigned; taken as
  // negative, they would lengthen the output.
  const std::pair<std::uint8_t, int> cases[] = {{0, 16}, {1, 15}, {16, 0}, {17, 0}, {128, 0}, {255, 0}};
  for (const auto& [last, expected] : cases) {
    const auto block = encipherRaw(last);
    std::uint8_t out[16];
    // Asking and writing must agree on the length. Where that length is 0, the asking call's
    // answer looks just like the 0 for success.
    EXPECT_EQ(cipher.Decrypt(block.data(), 16, nullptr, 0, false), expected) << int(last);
    ASSERT_EQ(cipher.Decrypt(block.data(), 16, out, sizeof(out), false), 0);
    EXPECT_EQ(cipher.GetOutputLength(), expected) << int(last);
  }
}

TEST_F(CipherLog, CipherTextOfAWrongLengthGivesEmptyOutputAndALogLine) {
  TCipher cipher("Abc123Def456");
  const std::uint8_t bytes[13] = {};
  std::uint8_t out[32];
  // Thirteen bytes are one block and five left over. The return value is 0 as after a success, so
  // the empty output length and the log line are what tell the two apart.
  EXPECT_EQ(cipher.Decrypt(bytes, 13, out, sizeof(out), false), 0);
  EXPECT_EQ(cipher.GetOutputLength(), 0);
  EXPECT_EQ(cipher.Decrypt(bytes, 13, nullptr, 0, false), 0);
  // As text: 5 characters decode to 3 bytes, not a block.
  EXPECT_TRUE(cipher.DecryptString("AAAAA").IsEmpty());
  EXPECT_TRUE(cipher.DecryptString("").IsEmpty());
  // Read after all the calls, so that the lines of both wrong lengths are in it.
  const std::string log = LogText();
  EXPECT_NE(log.find("ERROR: TCipher::Decrypt: 13 bytes of cipher text are not whole 8-byte blocks"),
            std::string::npos)
      << log;
  // This line comes from the five-character text: 3 bytes from its first group and 1 from the
  // padded second, which is half a block.
  EXPECT_NE(log.find("ERROR: TCipher::Decrypt: 4 bytes"), std::string::npos) << log;
  // The key never reaches the log.
  EXPECT_EQ(log.find("Abc123Def456"), std::string::npos);
}

TEST(Cipher, DecryptStringStopsAtTheFirstZero) {
  TCipher cipher("Zx9Yw8Vu7Ts6");
  const char data[] = "hello\0world";
  char text[64];
  // The length 11 takes in the zero and "world", so the whole array except its closing zero is
  // enciphered. With the pad that makes 16 bytes, or 25 characters with the zero, well within the
  // buffer.
  ASSERT_EQ(cipher.Encrypt(data, 11, text, sizeof(text), true), 0);
  EXPECT_STREQ(cipher.DecryptString(text).CStr(), "hello");
}

// The enciphered output equals that of an independent implementation
// (Python's pycryptodome, or the cryptography package) on random data under
// random keys, as bytes and as text.
TEST(Cipher, MatchesAnIndependentImplementation) {
  // One package is enough, as the script tries the first and falls back on the second. Without
  // either the test is skipped, not failed.
  if (!thornmere_test::HavePython("Cryptodome") && !thornmere_test::HavePython("cryptography"))
    GTEST_SKIP() << "no /usr/bin/python3 with pycryptodome or cryptography";
  // The fixed seed gives the same cases on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string input;
  struct Case {
    std::string key;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  for (int i = 0; i < 60; ++i) {
    Case c;
    const int keyLength = static_cast<int>(random() % 16);  // also shorter and longer than 12
    // All 62 characters are valid Base64, which the key derivation needs, and none is a space that
    // would split the input line.
    for (int k = 0; k < keyLength; ++k) c.key += alphabet[random() % 62];
    // Gives 0 to 69 bytes, so empty data and data ending on a block boundary can both turn up.
    const int n = static_cast<int>(random() % 70);
    for (int k = 0; k < n; ++k) c.data.push_back(static_cast<std::uint8_t>(random()));
    // The script splits each line into exactly two fields, so an empty key or empty data is sent
    // as "-". That sign is neither in the alphabet nor a hex digit, so it cannot be mistaken for a
    // real value.
    input += (c.key.empty() ? std::string("-") : c.key) + " " +
             (n ? ToHex(c.data.data(), c.data.size()) : "-") + "\n";
    cases.push_back(c);
  }
  // The script restates the scheme on its own: fit the key text to 12 characters, decode nine of
  // them with the suffix, pad, then encipher block by block. A change to one of these steps in
  // TCipher has to be made here as well. Filler and suffix are taken from the C++ constants and
  // pasted between single quotes, so neither may contain a quote or a backslash.
  const std::string script = std::string(R"(
import sys, base64
FILLER, SUFFIX = ')") + kCipherKeyFiller +
                             "', '" + kCipherKeySuffix + R"('
def make(key):
    try:
        from Cryptodome.Cipher import Blowfish
        c = Blowfish.new(key, Blowfish.MODE_ECB)
        return c.encrypt
    except ImportError:
        import warnings
        warnings.simplefilter('ignore')
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        c = Cipher(algorithms.Blowfish(key), modes.ECB())
        return lambda data: c.encryptor().update(data)
for line in open(sys.argv[1]):
    key_text, hex_data = line.split()
    key_text = '' if key_text == '-' else key_text
    data = b'' if hex_data == '-' else bytes.fromhex(hex_data)
    if len(key_text) != 12:
        key_text = (key_text + FILLER * 12)[:12]
    key = base64.b64decode(key_text[:9] + SUFFIX)
    pad = 8 - len(data) % 8
    out = make(key)(data + bytes([pad]) * pad)
    print(out.hex(), base64.b64encode(out).decode())
)";
  const auto output = thornmere_test::RunPython(script, input);
  // Has to stop the test, as the output is dereferenced on the next line.
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  for (const Case& c : cases) {
    std::string hex, text;
    // Results come back in the order of the cases. Since the pad makes even empty data a full
    // block, neither field is ever empty and the reading cannot fall out of step.
    ASSERT_TRUE(lines >> hex >> text);
    TCipher cipher(c.key.c_str());
    const int n = static_cast<int>(c.data.size());
    // Asks for the size first and allocates exactly that, so the real call also shows that the
    // size given is sufficient.
    std::vector<std::uint8_t> out(
        static_cast<std::size_t>(cipher.Encrypt(c.data.data(), n, nullptr, 0, false)));
    ASSERT_EQ(cipher.Encrypt(c.data.data(), n, out.data(), static_cast<int>(out.size()), false), 0);
    EXPECT_EQ(ToHex(out.data(), out.size()), hex) << "key '" << c.key << "'";
    std::vector<char> asText(static_cast<std::size_t>(cipher.Encrypt(c.data.data(), n, nullptr, 0, true)));
    ASSERT_EQ(cipher.Encrypt(c.data.data(), n, asText.data(), static_cast<int>(asText.size()), true), 0);
    // The asked size covered the closing zero, so the characters can be read as a C string.
    EXPECT_EQ(std::string(asText.data()), text);
    // And back.
    std::vector<std::uint8_t> back(out.size());
    // The cipher text's size is room enough for the plain text, which is at least one pad byte
    // shorter.
    ASSERT_EQ(cipher.Decrypt(text.c_str(), static_cast<int>(text.size()), back.data(),
                             static_cast<int>(back.size()), true),
              0);
    // Cut to the real length before comparing, because the buffer was sized with the pad and
    // vectors of different sizes are never equal.
    back.resize(static_cast<std::size_t>(cipher.GetOutputLength()));
    EXPECT_EQ(back, c.data);
  }
}
