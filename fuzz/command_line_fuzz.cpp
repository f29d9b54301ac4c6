// The command-line scanners on any line: they stay inside the text, and the
// pairs they find keep the separators out of keys and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/entry/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const char* text = line.c_str();  // stops at the first zero byte, as a real line would
  for (const auto& [key, value] : ScanOptions(text)) {
    if (key.IsEmpty()) std::abort();
    for (const TString* part : {&key, &value}) {
      const std::string s(part->CStr(), part->Length());
      if (s.find_first_of("& ") != std::string::npos) std::abort();
    }
    if (std::string(key.CStr()).find('=') != std::string::npos) std::abort();
  }
  const TString cheat = ScanCheatCode(text);
  if (std::string(cheat.CStr()).find(' ') != std::string::npos) std::abort();
  TString folder, url;
  ScanWorkingFolder(text, &folder);
  if (ScanDownloadUrl(text, &url) && std::string(url.CStr()).find(' ') != std::string::npos) std::abort();
  HasSwitch(text, "--multiple");
  // Arguments split at blanks and joined again read back the same folder.
  const char* argv[] = {"thornmere", text};
  const std::string joined = JoinCommandLine(2, argv);
  if (line.find('"') == std::string::npos && line.find("-wd=") == 0) {
    TString again;
    if (!ScanWorkingFolder(joined.c_str(), &again)) std::abort();
    if (std::string(again.CStr()) != std::string(text + 4)) std::abort();
  }
  return 0;
}
