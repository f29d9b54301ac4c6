// Deciphering outside data: a key text and Base64 or raw cipher text of any
// shape (damaged preferences, a cheat code from the command line).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t keyLength = data[0] % 24;
  if (size < 1 + keyLength) return 0;
  const TString key(reinterpret_cast<const char*>(data + 1), static_cast<int>(keyLength));
  const std::uint8_t* body = data + 1 + keyLength;
  const int n = static_cast<int>(size - 1 - keyLength);

  TCipher cipher(key);
  for (bool fromText : {false, true}) {
    const int needed = cipher.Decrypt(body, n, nullptr, 0, fromText);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(needed > 0 ? needed : 1));
    cipher.Decrypt(body, n, out.data(), needed, fromText);
  }
  cipher.DecryptString(TString(reinterpret_cast<const char*>(body), n));

  std::vector<std::uint8_t> decoded(static_cast<std::size_t>(Base64DecodedSize(n)) + 1);
  Base64Decode(decoded.data(), reinterpret_cast<const char*>(body), n);

  const int enciphered = cipher.Encrypt(body, n, nullptr, 0, true);
  std::vector<char> text(static_cast<std::size_t>(enciphered));
  cipher.Encrypt(body, n, text.data(), enciphered, true);
  return 0;
}
