// Feeds arbitrary bytes to the preferences reader (the chunked form and the
// older XML form), then checks that whatever it accepted is written back in a
// form that reads back to the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The seeds in fuzz/corpus/prefs are enciphered with this key. No file
  // roots are set, so the preferences never touch the disk.
  static const bool configured = [] {
    SetConfig(kSettingEncryptionKey, "FuzzSeedKey1");
    SetConfig(kSettingInstallKey, "fuzzhome");
    return true;
  }();
  (void)configured;

  TPrefs prefs(false);
  prefs.ReadImage(data, size);
  prefs.GetString("volume", "", -1);
  prefs.GetInt("level", 0, 0);

  const std::vector<std::uint8_t> image = prefs.BuildImage();
  TPrefs again(false);
  if (!again.ReadImage(image.data(), image.size()) || again.GetInstalls() != prefs.GetInstalls())
    std::abort();
  return 0;
}
