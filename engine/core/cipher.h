// The user-data cipher: Blowfish (16 rounds, ECB) with a key derived from a
// 12-character key text, pad bytes to whole blocks, and Base64 as text form.
//
// Key text: 12 Base64 digits. A text of another length is padded with
// kCipherKeyFiller (or cut) to 12; its last three characters are always
// replaced by kCipherKeySuffix; the 12 characters Base64-decode to the 9-byte
// Blowfish key. Both constants are fixed for every file ever written.
//
// Padding: p = 8 - (n mod 8) bytes of value p are appended (a whole block
// when n is a multiple of 8). On deciphering, the last byte gives the pad
// count; an impossible count gives an empty output.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/tstring.h"

constexpr char kCipherKeyFiller = 'Q';
constexpr const char* kCipherKeySuffix = "TMR";

class TBlowfish {
 public:
  TBlowfish();
  // Standard key schedule over 1 to 56 key bytes (others are clamped).
  void SetKey(const std::uint8_t* key, int length);
  void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
  void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;
  // Pads n bytes in place and enciphers them; data must have room for
  // n + 8 bytes. Returns the output length n + p.
  int EncryptBlocks(std::uint8_t* data, int n) const;
  // Deciphers n bytes (a whole number of blocks) in place and returns the
  // length left after removing the pad (0 when the pad count is impossible).
  int DecryptBlocks(std::uint8_t* data, int n) const;

 private:
  std::uint32_t F(std::uint32_t x) const;

  std::uint32_t mS[4][256];
  std::uint32_t mP[18];
};

class TCipher {
 public:
  explicit TCipher(const TString& keyText);
  ~TCipher();
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;

  // Enciphers length bytes. Returns 0 when the output was copied into out,
  // else (out null or outSize too small) the size the output needs. As
  // text the output is Base64 with a terminating zero (counted).
  int Encrypt(const void* data, int length, void* out, int outSize, bool asText);
  // Deciphers length bytes (or, from text, length Base64 characters).
  // Results as for Encrypt. Cipher text that is not a whole number of
  // blocks is logged and gives an empty output.
  int Decrypt(const void* data, int length, void* out, int outSize, bool fromText);
  // Length of the last output copied by Encrypt or Decrypt.
  int GetOutputLength() const;
  // Deciphers Base64 text; the bytes up to the first zero, or empty.
  TString DecryptString(const TString& text);

  // The 9-byte Blowfish key derived from a key text.
  static void DeriveKey(const TString& keyText, std::uint8_t key[9]);

 private:
  struct State;
  std::unique_ptr<State> mState;
};

// Base64 (RFC 4648 alphabet, "=" padding).
int Base64EncodedLength(int n);  // 4 * ceil(n / 3)
int Base64DecodedSize(int n);    // 3 * ceil(n / 4): room to allocate for decoding
// Writes Base64EncodedLength(n) characters (no terminating zero); returns that count.
int Base64Encode(char* out, const std::uint8_t* data, int n);
// Decodes n characters (padded with "=" to a multiple of 4); characters
// outside the alphabet count as 63. Returns the bytes written.
int Base64Decode(std::uint8_t* out, const char* text, int n);
