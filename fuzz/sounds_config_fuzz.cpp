// Reads arbitrary bytes as the sound-effect configuration and checks what
// every entry may hold: a finite volume and a delay that is not negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/files/xml.h"
#include "game/framework/audio/sound_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TXmlNode document;
  document.ParseString(text.c_str());
  cSoundTable table;
  if (!ReadSoundTable(document, &table) && !table.empty()) std::abort();
  for (const auto& [path, settings] : table) {
    if (!std::isfinite(settings.volume) || settings.delay < 0) std::abort();
  }
  return 0;
}
