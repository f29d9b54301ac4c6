// The string table: the input is a string file (plain or "ZXML"), loaded and
// then asked for every label it defined with none to three arguments.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/ui/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearFileIndex();
  AddMemoryFile("strings.xml", data, size);
  TStringTable table;
  table.Load("strings.xml");
  std::vector<TString> movie;
  table.ExportFlashStrings(&movie);
  const TString args[3] = {"1", "%%", "%LABEL%"};
  for (const TString& label : table.GetLabels())
    for (int count = 0; count <= 3; ++count) (void)table.Lookup(label, count, args);
  ClearFileIndex();
  return 0;
}
