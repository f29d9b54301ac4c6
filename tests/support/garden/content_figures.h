// Figures of the shipped content a test needs, read from the sources'
// assets (never copied into the test), so that a change of content fails
// only the tests whose play it changes: a pest's bounty, a garden's start
// money and water, its shop's prices, a quest's coins and what the water
// barrel holds.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/source_dir.h"

namespace thornmere_test {

inline std::string ContentText(const std::string& path) {
  std::ifstream in(SourceDir() + "/assets/" + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first whole number the pattern's group 1 catches in the asset, or -1.
inline int ContentFigure(const std::string& path, const std::string& pattern) {
  const std::string text = ContentText(path);
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? std::stoi(m[1]) : -1;
}

// The money a garden starts with (config/world<g>/initial_resources.lua).
inline int StartMoney(int garden) {
  return ContentFigure("config/world" + std::to_string(garden) + "/initial_resources.lua",
                       R"(\bmoney\s*=\s*(\d+))");
}
// The shop's price of digging a bed and of a flower kind (1 to 3), from the
// garden's screen script (dialogs/garden/world<g>.lua).
inline int DigPrice(int garden) {
  return ContentFigure("dialogs/garden/world" + std::to_string(garden) + ".lua", R"(\bdig\s*=\s*(\d+))");
}
inline int FlowerPrice(int garden, int kind) {
  return ContentFigure("dialogs/garden/world" + std::to_string(garden) + ".lua",
                       R"(\[)" + std::to_string(kind) + R"(\]\s*=\s*\{\s*price\s*=\s*(\d+))");
}
// The coins the board's quest (its line_2, number 1 to 6) pays
// (config/world<g>/quest.xml).
inline int QuestCoins(int garden, int quest) {
  const std::string text = ContentText("config/world" + std::to_string(garden) + "/quest.xml");
  const size_t line = text.find("<line_2");
  const size_t at = line == std::string::npos ? line : text.find("<quest_" + std::to_string(quest), line);
  if (at == std::string::npos) return -1;
  const size_t end = text.find("</quest_" + std::to_string(quest) + ">", at);
  const std::string body = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::smatch m;
  return std::regex_search(body, m, std::regex(R"re(<coins\b[^>]*\bamount="(\d+)")re")) ? std::stoi(m[1])
                                                                                        : -1;
}

// What the water barrel's level (1 to 3) holds (config/common/waterbarrel.lua),
// and the water a garden starts with (the common start, unless the garden's
// own says otherwise).
inline int BarrelCapacity(int level) {
  return ContentFigure("config/common/waterbarrel.lua",
                       "lvl_" + std::to_string(level) + R"(\s*=\s*\{\s*capacity\s*=\s*(\d+))");
}
inline int StartWater(int garden) {
  const int own = ContentFigure("config/world" + std::to_string(garden) + "/initial_resources.lua",
                                R"(\bwater\s*=\s*(\d+))");
  return own >= 0 ? own : ContentFigure("config/common/initial_resources.lua", R"(\bwater\s*=\s*(\d+))");
}

// The water a click on a garden's fountain gives at a level (its
// config/world<g>/fountain.lua, "lvl_<n> = { production = <water>").
inline int FountainProduction(int garden, int level) {
  return ContentFigure("config/world" + std::to_string(garden) + "/fountain.lua",
                       "lvl_" + std::to_string(level) + R"(\s*=\s*\{\s*production\s*=\s*(\d+))");
}

// -1 when the garden's pest settings name no such pest (or give no cost).
inline int PestBounty(int garden, const std::string& beetleType) {
  std::ifstream in(SourceDir() + "/assets/config/world" + std::to_string(garden) + "/bug_manager.ini");
  std::string line, type;
  int cost = -1;
  bool inBug = false;
  static const std::regex section(R"(^\s*\[(\w+)\])"), entry(R"(^\s*(\w+)\s*=\s*([\w.]+))");
  auto done = [&] { return inBug && type == beetleType && cost >= 0; };
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, section)) {
      if (done()) return cost;
      inBug = std::string(m[1]).rfind("BUG", 0) == 0;
      type.clear();
      cost = -1;
    } else if (inBug && std::regex_search(line, m, entry)) {
      if (m[1] == "beetle_type") type = m[2];
      if (m[1] == "cost") cost = std::stoi(m[2]);
    }
  }
  return done() ? cost : -1;
}

}  // namespace thornmere_test
