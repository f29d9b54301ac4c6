// Shared by the shell's tests: the preferences file read by the independent
// reader (tests/data/files/prefs_oracle.py), and the game variables' record
// decoded from its bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/window_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace shelltest {

// A player who has played before: when the preferences of the data folder
// hold nobody, the profiles add `name` and make them current, and save, as
// an earlier session's player choice would have. Without it a fresh folder
// opens the game on the player choice rather than the main menu. Runs
// inside the engine, before the game's main function.
inline void KeepAReturningPlayer(const char* name = "Ann") {
  cProfileManager* profiles = cProfileManager::Create();
  if (profiles->GetNumUsers() == 0) profiles->CreateNewUser(TString(name));
  cProfileManager::Destroy();
}

// The dialog on top of the running game, by name ("" before the first one).
inline std::string TopDialog() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? std::string(top->GetName().CStr()) : std::string();
}

// The game opens with its movie scene, which takes whatever input comes
// while it is on top; a run's first input waits for the first dialog after
// it (the player choice or the main menu). "_..." names the engine's own
// screen between dialogs.
constexpr const char* kIntroDialog = "movie";
inline bool PastTheIntro() {
  const std::string top = TopDialog();
  return !top.empty() && top[0] != '_' && top != kIntroDialog;
}

// Block -> key -> value bytes of the file's first install: block 0 is the
// shared one, block u + 1 player u's.
using PrefsBlocks = std::map<int, std::map<std::string, std::string>>;

// The file as the oracle reads it with the key text; nullopt when the
// oracle cannot run (no Python or no Blowfish module) or fails.
inline std::optional<PrefsBlocks> ReadPrefsFile(const std::filesystem::path& file, const std::string& key) {
  if (!thornmere_test::HavePython("Cryptodome")) return std::nullopt;
  const std::string script = "import runpy, sys\nsys.argv = ['prefs_oracle.py', 'read', '" + file.string() +
                             "', '" + key + "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
                             "/tests/data/files/prefs_oracle.py', run_name='__main__')\n";
  const auto out = thornmere_test::RunPython(script);
  if (!out) return std::nullopt;
  PrefsBlocks blocks;
  std::istringstream lines(*out);
  std::string first, install, word;
  int block = -1;
  bool inFirst = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    words >> word;
    if (word == "first") {
      words >> first;
    } else if (word == "install") {
      words >> install;
      inFirst = install == first;
    } else if (word == "block") {
      words >> block;
    } else if (word == "value" && inFirst) {
      std::string name, hex;
      words >> name >> hex;
      std::string bytes;
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      blocks[block][name] = bytes;
    }
  }
  return blocks;
}

// A text value without its terminating zero.
inline std::string Text(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// A record of little-endian 32-bit integers.
inline std::vector<int32_t> Record(const std::string& bytes) {
  std::vector<int32_t> values;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<uint8_t>(bytes[i + b]);
    values.push_back(static_cast<int32_t>(v));
  }
  return values;
}

// The names of one list of the sample content's "config/contexts.xml"
// ("independent", "game_state"), in their order (the order of a saved
// record).
inline std::vector<std::string> ContextList(const std::string& list) {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/config/contexts.xml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  const size_t start = text.find("<" + list + ">"), end = text.find("</" + list + ">");
  if (start == std::string::npos || end == std::string::npos) return names;
  for (size_t at = text.find('<', start + 1); at < end; at = text.find('<', at + 1)) {
    if (text.compare(at, 4, "<!--") == 0) continue;
    size_t stop = text.find_first_of(" />", at + 1);
    names.push_back(text.substr(at + 1, stop - at - 1));
  }
  return names;
}

// The independent counters (one value per player, "persistent_data").
inline std::vector<std::string> IndependentCounters() { return ContextList("independent"); }

}  // namespace shelltest
