// The login success address reader on arbitrary bytes: escape decoding and
// the session values read from the decoded address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/services/social/social_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.find('\0') != std::string::npos) return 0;  // addresses are texts
  const TString location(bytes);
  const TString decoded = CWFacebook::DecodeUrlEscapes(location);
  // Every escape takes three characters and gives one; nothing else changes
  // length, and a text without "%" comes back as it was.
  if (decoded.Length() > location.Length()) __builtin_trap();
  if ((location.Length() - decoded.Length()) % 2 != 0) __builtin_trap();
  if (bytes.find('%') == std::string::npos && !(decoded == location)) __builtin_trap();

  const CWFacebook::TLoginSession session = CWFacebook::ParseLoginSession(location);
  // Values end before a quote; the uid also before a comma.
  for (const TString* value : {&session.key, &session.secret, &session.uid})
    if (value->FindChar('"') >= 0) __builtin_trap();
  if (session.uid.FindChar(',') >= 0) __builtin_trap();
  if (!session.hasKey && !session.key.IsEmpty()) __builtin_trap();
  return 0;
}
