// The first garden's tutorial steps and their done values as Debian's Lua
// 5.1 (/usr/bin/lua5.1, an independent oracle) reads them from a tutorial
// file (the shipped one is assets/config/tutorial.lua): its list
// "tutorial_done" of {name, value} pairs, in order.
//
//   auto steps = LuaTutorialSteps(text);   // std::nullopt without lua5.1
//   if (!steps) GTEST_SKIP() << "no /usr/bin/lua5.1";
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/source_dir.h"

namespace thornmere_test {

using TutorialSteps = std::vector<std::pair<std::string, int>>;

inline std::string ShippedTutorialFile() {
  std::ifstream in(SourceDir() + "/assets/config/tutorial.lua", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::optional<TutorialSteps> LuaTutorialSteps(const std::string& text) {
  static const char* const kLua = "/usr/bin/lua5.1";
  namespace fs = std::filesystem;
  if (!fs::exists(kLua)) return std::nullopt;
  const fs::path file =
      fs::temp_directory_path() / ("thornmere-tutorial-" + std::to_string(::getpid()) + ".lua");
  std::ofstream(file, std::ios::binary) << text;
  const std::string command = std::string(kLua) + " -e 'dofile(\"" + file.string() +
                              "\") for i, s in ipairs(tutorial_done) do print(s[1], s[2]) end'";
  TutorialSteps steps;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream words(line);
    std::string name;
    int value = 0;
    if (words >> name >> value) steps.emplace_back(name, value);
  }
  const int status = ::pclose(pipe);
  std::error_code error;
  fs::remove(file, error);
  if (status != 0) return std::nullopt;
  return steps;
}

}  // namespace thornmere_test
