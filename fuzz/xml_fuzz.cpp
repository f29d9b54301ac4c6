// Parses arbitrary bytes as an XML document (plain or "ZXML") and writes the tree back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TXmlNode document;
  document.ParseString(text.c_str());
  document.WriteToString();
  TXmlNode compressed;
  compressed.ParseCompressed(text.data(), static_cast<int>(text.size()));
  return 0;
}
