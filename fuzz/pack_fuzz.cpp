// Feeds arbitrary bytes to the pack directory reader which copies out every entry it accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/files/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<TPackEntry> entries;
  ParsePackImage(data, size, entries);
  return 0;
}
