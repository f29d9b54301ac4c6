// The first garden's tutorial steps and their done values as Debian's Lua
// 5.1 (/usr/bin/lua5.1, an independent oracle) reads them from a tutorial
// file (the shipped one is assets/config/tutorial.lua): its list
// "tutorial_done" of {name, value} pairs, in order.
//
// Only a missing lua5.1 lets a test skip; a file that does not run (a syntax
// error, no list) is an error that names the file:
//
//   const auto list = LuaTutorialSteps(text);
//   if (list.noLua) GTEST_SKIP() << "no /usr/bin/lua5.1";
//   ASSERT_TRUE(list.error.empty()) << list.error;
//   ... list.steps ...
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/source_dir.h"

namespace thornmere_test {

using TutorialSteps = std::vector<std::pair<std::string, int>>;

inline constexpr const char* kShippedTutorialName = "assets/config/tutorial.lua";

inline std::string ShippedTutorialFile() {
  std::ifstream in(SourceDir() + "/" + kShippedTutorialName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What Lua 5.1 made of a tutorial file.
struct LuaTutorialList {
  // There is no /usr/bin/lua5.1 to ask.
  bool noLua = false;
  // The file did not run or gave no list: the file's name and Lua's words.
  std::string error;
  TutorialSteps steps;
};

// The list of the tutorial file's text; `name` is what messages call the
// file.
inline LuaTutorialList LuaTutorialSteps(const std::string& text,
                                        const std::string& name = kShippedTutorialName) {
  static const char* const kLua = "/usr/bin/lua5.1";
  namespace fs = std::filesystem;
  LuaTutorialList list;
  if (!fs::exists(kLua)) {
    list.noLua = true;
    return list;
  }
  const fs::path file =
      fs::temp_directory_path() / ("thornmere-tutorial-" + std::to_string(::getpid()) + ".lua");
  std::ofstream(file, std::ios::binary) << text;
  // Lua's complaint comes on the same pipe, after whatever was printed.
  const std::string command = std::string(kLua) + " -e 'dofile(\"" + file.string() +
                              "\") for i, s in ipairs(tutorial_done) do print(s[1], s[2]) end' 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    list.error = name + ": " + kLua + " could not be started";
    return list;
  }
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    output += line;
    std::istringstream words(line);
    std::string step;
    int value = 0;
    if (words >> step >> value) list.steps.emplace_back(step, value);
  }
  const int status = ::pclose(pipe);
  std::error_code error;
  fs::remove(file, error);
  if (status != 0) {
    // Lua names the copy it ran: the message names the file instead.
    for (std::size_t at = output.find(file.string()); at != std::string::npos;
         at = output.find(file.string(), at + name.size()))
      output.replace(at, file.string().size(), name);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    list.error =
        name + " does not run under Lua 5.1, so its list of the tutorial's steps cannot be read: " + output;
    list.steps.clear();
  }
  return list;
}

}  // namespace thornmere_test
