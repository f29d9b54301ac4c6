// Reads arbitrary bytes as an INI file and runs every value through the
// value parsers and string helpers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"

// Each value goes through every parser on its own, and the results are dropped, so only a crash,
// hang or sanitizer report can fail an input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cIniFile ini;
  ini.LoadFromBytes(reinterpret_cast<const char*>(data), size);
  std::vector<TString> names;
  ini.GetSectionNames(names);
  std::vector<TString> pieces;
  for (const auto& [section, keys] : ini.GetSections()) {
    for (const auto& [key, value] : keys) {
      ini.GetValue(section, key, names.empty() ? TString() : names[0], "default");
      ParsePoint(value, TPoint(1, 2));
      ParseVec2(value);
      ParseColor(value);
      cNumberScanner scanner(value);
      // The bound is inclusive, so a value of length 3 gets four rounds and an empty one still
      // gets one, which makes the scanner read at its end.
      for (unsigned i = 0; i <= value.Length(); ++i) {
        scanner.NextInt(0);
        scanner.NextFloat(0.0f);
      }
      pieces.clear();
      SplitString(value, key, pieces, true);
      SplitString(value, ",", pieces, false);
      EnsureSuffix(value, key);
      StripDirectory(value);
      StringOrDefault(value, key);
    }
  }
  return 0;
}
