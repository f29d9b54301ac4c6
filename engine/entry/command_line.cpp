#include "engine/entry/command_line.h"

#include <cstring>

namespace {

const char* After(const char* line, const char* name) {
  if (!line) return nullptr;
  const char* at = std::strstr(line, name);
  return at ? at + std::strlen(name) : nullptr;
}

TString UpToBlank(const char* from) {
  const char* end = from;
  while (*end && *end != ' ') ++end;
  return TString(from, static_cast<int>(end - from));
}

}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    const std::string arg = argv[i];
    if (!line.empty()) line += ' ';
    if (arg.find(' ') == std::string::npos) {
      line += arg;
      continue;
    }
    const size_t equals = arg.find('=');
    const size_t split = equals == std::string::npos ? 0 : equals + 1;
    line.append(arg, 0, split);
    line += '"';
    line.append(arg, split, std::string::npos);
    line += '"';
  }
  return line;
}

bool HasSwitch(const char* line, const char* name) { return After(line, name) != nullptr; }

TString ScanCheatCode(const char* line) {
  const char* at = After(line, "--cheat");
  if (!at || !*at) return TString();
  return UpToBlank(at + 1);
}

bool ScanWorkingFolder(const char* line, TString* folder) {
  const char* at = After(line, "-wd=");
  if (!at) return false;
  if (*at == '"') {
    const char* start = at + 1;
    const char* end = std::strchr(start, '"');
    if (!end) end = start + std::strlen(start);
    *folder = TString(start, static_cast<int>(end - start));
  } else {
    *folder = UpToBlank(at);
  }
  return true;
}

bool ScanDownloadUrl(const char* line, TString* url) {
  const char* at = After(line, "-url=");
  if (!at) return false;
  *url = UpToBlank(at);
  return true;
}

std::vector<std::pair<TString, TString>> ScanOptions(const char* line) {
  std::vector<std::pair<TString, TString>> pairs;
  const char* p = After(line, "options=");
  if (!p) return pairs;
  while (*p && *p != ' ') {
    const char* key = p;
    while (*p && *p != '=' && *p != '&' && *p != ' ') ++p;
    if (*p != '=') break;  // a word without "=" ends the list
    const TString name(key, static_cast<int>(p - key));
    const char* value = ++p;
    while (*p && *p != '&' && *p != ' ') ++p;
    if (!name.IsEmpty()) pairs.emplace_back(name, TString(value, static_cast<int>(p - value)));
    if (!*p) break;
    ++p;  // the one separator
  }
  return pairs;
}
