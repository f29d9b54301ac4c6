// The Ogg reader on arbitrary bytes: opened from memory and through the file
// layer, then read, seeked and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/sound/data_source.h"

namespace {

void Exercise(TOggDataSource& source, const uint8_t* data, size_t size) {
  std::vector<uint8_t> buffer(16384);
  const uint32_t first = source.Read(buffer.data(), 0, static_cast<uint32_t>(buffer.size()));
  const uint64_t length = source.GetLength();
  // A seek picked by the input, inside or past the end.
  uint32_t offset = 0;
  if (size >= 4) offset = (uint32_t{data[size - 1]} << 16 | uint32_t{data[size - 2]} << 8 | data[size - 3]);
  if (length > 0) offset %= static_cast<uint32_t>(length % 0xFFFFFFFFu + 1);
  source.Read(buffer.data(), offset, 4096);
  source.Read(buffer.data(), 0, 1024);
  (void)first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TOggDataSource fromMemory;
    if (fromMemory.OpenMemory(data, size)) Exercise(fromMemory, data, size);
  }
  {
    // The file callbacks over a memory file of the file layer.
    AddMemoryFile(TString("fuzz.ogg"), data, static_cast<unsigned long>(size));
    TOggDataSource fromFile;
    if (fromFile.Open(TString("fuzz.ogg"), true)) Exercise(fromFile, data, size);
    AddMemoryFile(TString("fuzz.ogg"), nullptr, 0);
  }
  return 0;
}
