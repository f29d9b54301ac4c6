// The bounty the shipped content gives a pest: the "cost" of the [BUG<n>]
// section of config/world<g>/bug_manager.ini that names its type, read from
// the sources' assets, so that tests of kills follow the content's figure.
#pragma once

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/source_dir.h"

namespace thornmere_test {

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
