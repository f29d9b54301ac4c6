// The command-line reader on any line: splitting stays inside the text, a
// split line joined again splits back to the same arguments, and the parser
// either names a problem or hands back settings whose keys are not empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/entry/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const char* text = line.c_str();  // stops at the first zero byte, as a real line would

  const std::vector<std::string> args = SplitCommandLine(text);
  std::vector<const char*> argv{"thornmere"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  const std::string joined = JoinCommandLine(static_cast<int>(argv.size()), argv.data());
  if (SplitCommandLine(joined.c_str()) != args) std::abort();

  TProgramDescription program;
  program.switches.push_back({"--frames", "N", "frames to draw"});
  TCommandLine parsed;
  std::string error;
  if (ParseCommandLine(text, program, &parsed, &error)) {
    for (const auto& [key, value] : parsed.options) {
      if (key.empty()) std::abort();
    }
    if (parsed.ProgramValue("--frames", 1) < 1) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
