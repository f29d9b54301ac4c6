// What a restart of the program must give back, read in the real program
// in-process: the whole of what the player's save holds, compared variable
// by variable. That is the player's progress (every independent counter),
// each garden's record of its day and each quest's checkpoint (every
// game-state counter under each of their prefixes), the open garden's
// record being its live copy, which its leaving stores. The few variables
// that a restart sets back on purpose are named once, in one table, each
// with its reason; every restart check of the program tests uses this one
// comparison. (A check that read a list of its own let through whatever
// the list left out: a restart that emptied the magic object's slots passed
// every one of them.)
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/ui/window_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/screen/game_window.h"

namespace shelltest {

// Each variable of the save by where it is kept and its name:
// "player: garden_2_progress", "garden 3's day: money", "garden 3's quest 2:
// lvl_storage".
using GameState = std::map<std::string, int>;

// Where a record's variables are kept, in words: "garden 3's day" for the
// prefix "g3_last_", "garden 3's quest 2" for "g3_q2_", else the prefix.
inline std::string RecordName(const std::string& prefix) {
  static const std::regex day(R"(g(\d+)_last_)"), quest(R"(g(\d+)_q(\d+)_)");
  std::smatch m;
  if (std::regex_match(prefix, m, day)) return "garden " + m[1].str() + "'s day";
  if (std::regex_match(prefix, m, quest)) return "garden " + m[1].str() + "'s quest " + m[2].str();
  return prefix;
}

// The variable's own name in a key of GameState.
inline std::string VariableName(const std::string& key) {
  const std::size_t colon = key.find(": ");
  return colon == std::string::npos ? key : key.substr(colon + 2);
}

// The whole save as the game would store it now, or empty without the
// game's variables: the player's counters, and every record but the live
// one, the open garden's day from its live copy. While a day runs, the
// beds' and the fountain's variables lag behind the plants and the water
// (the garden writes them at each of its saves, its leaving among them):
// the open garden writes them first.
inline GameState WholeGameState() {
  GameState state;
  cContextManager* vars = cContextManager::GetInstance();
  if (!vars) return state;
  const TString live = vars->GetPrefix();
  cGameWindow* garden = nullptr;
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    TWindow* found =
        wm->GetRootWindow() ? wm->GetRootWindow()->FindChild(TString("GameWindow"), -1) : nullptr;
    if (found && found->IsKindOf(cGameWindow::GetCreator())) garden = static_cast<cGameWindow*>(found);
  }
  if (garden && (garden->GetPhase() == cGameWindow::kDay || garden->GetPhase() == cGameWindow::kDayOver))
    garden->Dump();
  const TString openDay =
      garden ? TString::Format("g%d_last_", vars->GetCount(TString("curr_garden"))) : TString();
  const cContextManager::CounterMap& counters = vars->GetGameStateCounters();
  for (const TString& prefix : vars->GetPhaseNames()) {
    if (prefix == live) continue;
    const TString from = prefix == openDay ? live : prefix;
    const std::string record = RecordName(prefix.CStr()) + ": ";
    for (const TString& name : vars->GetGameStateNames()) {
      auto it = counters.find(from + name);
      state[record + name.CStr()] = it == counters.end() ? 0 : it->second->GetValue();
    }
  }
  const cContextManager::CounterMap& independent = vars->GetIndependentCounters();
  for (const TString& name : vars->GetIndependentNames()) {
    auto it = independent.find(name);
    state[std::string("player: ") + name.CStr()] = it == independent.end() ? 0 : it->second->GetValue();
  }
  return state;
}

// Whether a key of GameState is of the player's counters or of a garden's
// day (the table below speaks of those; a quest's checkpoint comes back
// exactly as it was).
inline bool PlayerOrDay(const std::string& key) {
  return key.rfind("player: ", 0) == 0 || key.find("'s day: ") != std::string::npos;
}

// What a restart may do to one variable on purpose: its value before and
// after, and the whole states, with the key (its record) it is read under.
struct RestartChangeCase {
  int before, after;
  const GameState& was;
  const GameState& now;
  const std::string& key;
};

// A variable a restart gives back otherwise than the player left it, on
// purpose; the rule of what it may become, and why.
struct RestartChange {
  const char* name;
  bool (*allows)(const RestartChangeCase&);
  const char* why;
};

namespace restart_rules {
inline int Read(const GameState& state, const std::string& key) {
  auto it = state.find(key);
  return it == state.end() ? 0 : it->second;
}
// The first garden's tutorial under way when the program was left (its
// closing card unread, not skipped).
inline bool TutorialUnderWay(const RestartChangeCase& c) {
  return Read(c.was, "player: hint_new_plant") == 0 && Read(c.was, "player: tutorial_skipped") == 0;
}
inline bool BackToNothing(const RestartChangeCase& c) { return c.after == 0; }
// The count starts at the coins the player holds in all.
inline bool FromTheMoneyHeld(const RestartChangeCase& c) {
  const std::size_t colon = c.key.find(": ");
  return c.after == Read(c.now, c.key.substr(0, colon + 2) + "money_total");
}
}  // namespace restart_rules

// The one table of them, shared by every restart check: everything else of
// the save comes back as it was.
inline const std::vector<RestartChange>& RestartChanges() {
  using namespace restart_rules;
  static const char* const kTutorial =
      "a step of the first garden's tutorial, left unfinished: an interrupted step shows again from its "
      "start, and the lessons before the tutorial quest under way count as done";
  static const char* const kCard =
      "a card about something that happened in a day or in the shop, left showing: it is due again from "
      "its start";
  static const std::vector<RestartChange> table = [] {
    std::vector<RestartChange> rows;
    for (const char* step : {"hint_group_welcome", "hint_shovel",         "hint_dig",
                             "hint_camomile",      "hint_plant_flower",   "hint_plant_flower_success",
                             "hint_start_day",     "hint_harvest",        "hint_watering",
                             "hint_last_harvest",  "hint_watering_dry",   "hint_pest",
                             "hint_pest_die",      "hint_gate",           "hint_group_water",
                             "hint_water_reserve", "hint_buy_water",      "hint_close",
                             "hint_group_lab",     "hint_force_lab",      "hint_enter_lab",
                             "hint_see_harvest",   "hint_potion_make",    "hint_click_potion",
                             "hint_potion_make_2", "hint_click_potion_2", "hint_good_job",
                             "hint_great_job",     "hint_harvest_more",   "hint_go_back",
                             "hint_new_plant",     "potions_assembled"})
      rows.push_back({step, TutorialUnderWay, kTutorial});
    for (const char* card :
         {"hint_attack_scorpion", "hint_watering_dry", "hint_pest_die", "hint_click_water_plant",
          "hint_click_fountain", "hint_click_fertilizer_plant", "hint_click_magnet_plant",
          "hint_bug_final_blow", "hint_click_butterfly_plant", "hint_click_butterfly_target",
          "hint_sell_plant", "hint_shovel", "hint_upgrade_storage", "hint_upgrade_water_jug"})
      rows.push_back({card, BackToNothing, kCard});
    rows.push_back({"bug_count", BackToNothing,
                    "the pests of the day: a garden comes back in its shop, between days, where none walks"});
    rows.push_back(
        {"day_money", FromTheMoneyHeld,
         "where the coins earned in one day (a trophy's) are counted from: a garden entered counts "
         "them anew from what the player holds"});
    return rows;
  }();
  return table;
}

// The reason the table gives for the change of the variable under the key,
// or null when it allows none.
inline const char* RestartChangeWhy(const std::string& key, int before, int after, const GameState& was,
                                    const GameState& now) {
  if (!PlayerOrDay(key)) return nullptr;
  const std::string name = VariableName(key);
  const RestartChangeCase change{before, after, was, now, key};
  for (const RestartChange& row : RestartChanges())
    if (name == row.name && row.allows(change)) return row.why;
  return nullptr;
}

// The variables whose value differs between the two, one line each ("garden
// 2's day: money 530 before the restart, 0 after"), as the table takes them:
// into allowed those it allows (with their reason), into lost the rest. A
// variable only one side holds counts as 0 on the other.
inline void CompareRestart(const GameState& before, const GameState& after, std::vector<std::string>* lost,
                           std::vector<std::string>* allowed) {
  GameState keys = before;
  keys.insert(after.begin(), after.end());
  for (const auto& [key, unused] : keys) {
    const int was = restart_rules::Read(before, key), now = restart_rules::Read(after, key);
    if (was == now) continue;
    const std::string line =
        key + " " + std::to_string(was) + " before the restart, " + std::to_string(now) + " after";
    if (const char* why = RestartChangeWhy(key, was, now, before, after)) {
      if (allowed) allowed->push_back(line + ": " + why);
    } else if (lost) {
      lost->push_back(line);
    }
  }
}

// What the restart did not give back as the table has it: empty when
// everything came back.
inline std::vector<std::string> RestartLosses(const GameState& before, const GameState& after) {
  std::vector<std::string> lost;
  CompareRestart(before, after, &lost, nullptr);
  return lost;
}

// What went back on purpose, with the table's reason, for a check to tell.
inline std::vector<std::string> RestartChangesAllowed(const GameState& before, const GameState& after) {
  std::vector<std::string> allowed;
  CompareRestart(before, after, nullptr, &allowed);
  return allowed;
}

// The state written to a file and read back, for a copy of the program that
// ends by a kill: one "key<TAB>value" line each.
inline void WriteGameState(const std::filesystem::path& file, const GameState& state) {
  const std::filesystem::path part = file.string() + ".part";
  {
    std::ofstream out(part);
    for (const auto& [key, value] : state) out << key << '\t' << value << '\n';
  }
  std::filesystem::rename(part, file);
}
inline GameState ReadGameState(const std::filesystem::path& file) {
  GameState state;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) state[line.substr(0, tab)] = std::stoi(line.substr(tab + 1));
  }
  return state;
}

}  // namespace shelltest
