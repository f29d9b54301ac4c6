// MD5 message digest (RFC 1321), written out here so that the engine needs no
// crypto library for the one place it is asked for: the request signatures of
// the social service. MD5 is not a security measure anywhere in the engine; it
// is the digest the service's protocol names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/tstring.h"

class TMd5 {
 public:
  using Digest = std::array<std::uint8_t, 16>;

  TMd5() { Reset(); }

  // Starts a new message.
  void Reset();
  // Adds bytes to the message; may be called any number of times.
  void Update(const void* data, std::size_t length);
  // Pads the message, returns its digest and starts a new message.
  Digest Finish();

  // The digest of one whole message.
  static Digest Of(const void* data, std::size_t length);
  // The digest as 32 lower-case hexadecimal digits, in digest byte order.
  static std::string ToHex(const Digest& digest);
  static TString HexOf(const TString& text);

 private:
  void Transform(const std::uint8_t block[64]);

  std::uint32_t state_[4];
  std::uint64_t bitCount_;
  std::uint8_t buffer_[64];
  std::size_t buffered_;
};
