// The action-cursor configuration from arbitrary bytes: parsed as a document
// and read into the map. Nothing may crash; every entry read names a texture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/tstring.h"
#include "engine/files/xml.h"
#include "game/framework/cursor/cursor_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TXmlNode document;
  document.ParseString(text.c_str());
  cActionCursorMap map;
  const bool read = ReadActionCursors(document, &map, TString("fuzz.xml"));
  if (!read && !map.empty()) std::abort();
  for (const auto& entry : map) {
    if (entry.second.texture.IsEmpty()) std::abort();
  }
  return 0;
}
