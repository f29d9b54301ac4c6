#include "game/garden/screen/garden_state.h"

#include <cmath>
#include <initializer_list>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/files/file_index.h"
#include "engine/lua/lua.h"
#include "engine/script/script.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/quests/quest.h"

namespace {

struct Setting {
  const char* name;
  int value;
};

void SetAll(cContextManager& vars, std::initializer_list<Setting> settings) {
  for (const Setting& s : settings) vars.SetItemCount(TString(s.name), s.value);
}

int Count(cContextManager& vars, const char* name) { return vars.GetCount(TString(name)); }

TString QuestState(int garden, int quest) { return TString::Format("g%d_q%d_state", garden, quest); }
TString QuestPrefix(int garden, int quest) { return TString::Format("g%d_q%d_", garden, quest); }
TString DayPrefix(int garden) { return TString::Format("g%d_last_", garden); }

const TString kLive("current_");

// The tutorial steps of the names, at their done values (a name the list
// does not hold is logged).
void SetStepsDone(cContextManager& vars, const std::vector<cTutorialStep>& steps,
                  std::initializer_list<const char*> names) {
  for (const char* name : names) {
    bool found = false;
    for (const cTutorialStep& step : steps)
      if (step.name == name) {
        vars.SetItemCount(step.name, step.done);
        found = true;
      }
    if (!found)
      LogPrintf("garden: %s lists no tutorial step \"%s\"; it is left as it is", TutorialFile(), name);
  }
}

// The state of the tutorial quest q (2 to 4) of the first garden, whatever
// the garden being entered.
TString TutorialQuestState(int quest) { return QuestState(1, quest); }

// A tutorial quest restarted at its checkpoint: the hints of the steps
// before it count as seen.
// The first shop's lessons (the welcome, digging, planting, the day's
// button) come before every tutorial quest's checkpoint.
void FirstShopDone(cContextManager& vars, const std::vector<cTutorialStep>& steps) {
  SetStepsDone(vars, steps,
               {"hint_group_welcome", "hint_shovel", "hint_dig", "hint_camomile", "hint_plant_flower",
                "hint_plant_flower_success", "hint_start_day"});
}

void RestoreTutorialQuest(cContextManager& vars, int quest) {
  vars.SetItemCount(TutorialQuestState(quest), 2);
  const std::vector<cTutorialStep> steps = ReadTutorialSteps();
  // The fourth quest's checkpoint comes after the water's and the
  // laboratory's lessons too.
  FirstShopDone(vars, steps);
  if (quest == 4) {
    SetStepsDone(vars, steps,
                 {"hint_group_water", "hint_group_lab", "hint_water_reserve", "hint_buy_water", "hint_close",
                  "hint_force_lab", "hint_enter_lab", "hint_see_harvest", "hint_potion_make",
                  "hint_click_potion", "hint_potion_make_2", "hint_click_potion_2", "hint_good_job",
                  "hint_great_job", "hint_harvest_more", "hint_go_back"});
    vars.SetItemCount(TString("potions_assembled"), 2);
  } else {
    vars.SetItemCount(TString("potions_assembled"), 0);
  }
}

bool IsTutorialQuest(int quest) { return quest >= 2 && quest <= 4; }

const char* const kDayHints[] = {"hint_attack_scorpion", "hint_watering_dry",
                                 "hint_pest_die",        "hint_click_water_plant",
                                 "hint_click_fountain",  "hint_click_fertilizer_plant"};

cGardenEntry EnterGardenSteps(cContextManager& vars);

}  // namespace

void ResetDayHints(cContextManager& vars) {
  for (const char* name : kDayHints)
    if (Count(vars, name) == 1) vars.SetItemCount(TString(name), 0);
}

TString InitialResourcesFile(int garden) {
  return TString::Format("config/world%d/initial_resources.lua", garden);
}

TString CommonResourcesFile() { return TString("config/common/initial_resources.lua"); }

void ApplyInitialResources(cContextManager& vars, int garden, bool hintKeys) {
  const TString file = InitialResourcesFile(garden);
  TScript script;
  const TString common = CommonResourcesFile();
  if (FileExists(common) && !script.RunScript(common)) {
    LogPrintf("garden: the common initial resources \"%s\" could not be run; none applied", common);
    return;
  }
  if (!script.RunScript(file)) {
    LogPrintf("garden: the initial resources \"%s\" could not be run; none applied", file);
    return;
  }
  std::unique_ptr<TLuaTable> table = script.GetGlobalTable("initial_resources");
  if (!table) {
    LogPrintf("garden: \"%s\" defines no table \"initial_resources\"; none applied", file);
    return;
  }
  lua_State* L = script.GetState();
  std::unique_ptr<TLuaObjectWrapper> key;
  while (std::unique_ptr<TLuaObjectWrapper> value = table->Next(key)) {
    if (!key) break;
    const TString name = key->ToString();
    if (name.IsEmpty()) {
      LogPrintf("garden: \"%s\": an entry without a name is skipped", file);
      continue;
    }
    if (!hintKeys && name.Find(TString("hint")) >= 0) continue;
    int amount = 0;
    if (L && value->Push()) {
      if (lua_isnumber(L, -1))
        amount = SaturateToInt(lua_tonumber(L, -1));
      else
        LogPrintf("garden: \"%s\": the value of \"%s\" is not a number; 0 is used", file, name);
      lua_pop(L, 1);
    }
    vars.SetItemCount(name, amount);
  }
}

bool StoreDaySnapshot(cContextManager& vars, bool quiet) {
  const int garden = Count(vars, "curr_garden");
  const int line = Count(vars, "quest_line_2");
  if (vars.GetCount(QuestState(garden, line)) != 2) return false;
  const bool notify = vars.GetNotify();
  if (quiet) vars.SetNotify(false);
  const TString prefix = DayPrefix(garden);
  vars.CopyGameState(kLive, prefix, false);
  // The snapshot and the counters beside it reach the file in one write.
  cContextManager::SaveBatch batch;
  vars.SaveGameState(prefix);
  vars.SavePersistent();
  vars.SaveItems();
  if (quiet) vars.SetNotify(notify);
  return true;
}

// A garden is entered between days: a day hint still at 1 (the program ended
// during the day it belonged to, or a snapshot kept it) would otherwise open
// in the shop.
cGardenEntry EnterGardenState(cContextManager& vars) {
  const cGardenEntry entry = EnterGardenSteps(vars);
  ResetDayHints(vars);
  // Over, the tutorial stays over whatever the steps above gave: no card of
  // it shows in a finished first garden or in a later one. (Its skip gave
  // every step its done value when it was pressed.)
  if (TutorialOver(vars) && Count(vars, "tutorial_skipped") == 0) FinishTutorial(vars);
  return entry;
}

TString TutorialFile() { return TString("config/tutorial.lua"); }

std::vector<cTutorialStep> ReadTutorialSteps() {
  std::vector<cTutorialStep> steps;
  const TString file = TutorialFile();
  TScript script;
  if (!script.RunScript(file)) {
    LogPrintf("garden: the tutorial's steps \"%s\" could not be run; none are known", file);
    return steps;
  }
  std::unique_ptr<TLuaTable> list = script.GetGlobalTable("tutorial_done");
  if (!list) {
    LogPrintf("garden: \"%s\" defines no list \"tutorial_done\"; no tutorial step is known", file);
    return steps;
  }
  lua_State* L = script.GetState();
  for (int i = 1;; ++i) {
    if (!list->PushElement(i)) break;
    lua_pop(L, 1);
    std::unique_ptr<TLuaTable> entry = list->GetTableAt(i);
    const TString name = entry ? entry->GetStringAt(1, TString()) : TString();
    const double value = entry ? entry->GetNumberAt(2, -1.0) : -1.0;
    bool number = false;
    if (entry && entry->PushElement(2)) {
      number = lua_isnumber(L, -1) != 0;
      lua_pop(L, 1);
    }
    if (name.IsEmpty() || !number || value < 0.0 || value != std::floor(value) || value > 1000.0) {
      LogPrintf(
          "garden: \"%s\": entry %d of \"tutorial_done\" is no step name and whole number; it is left out",
          file, i);
      continue;
    }
    steps.push_back(cTutorialStep{name, static_cast<int>(value)});
  }
  return steps;
}

bool TutorialOver(cContextManager& vars) {
  return Count(vars, "hint_new_plant") != 0 || Count(vars, "tutorial_skipped") != 0 ||
         Count(vars, "g1_q4_state") >= 3 || Count(vars, "garden_1_progress") >= 2;
}

void FinishTutorial(cContextManager& vars) {
  for (const cTutorialStep& step : ReadTutorialSteps()) vars.SetItemCount(step.name, step.done);
}

namespace {

cGardenEntry EnterGardenSteps(cContextManager& vars) {
  cGardenEntry entry;
  const int g = Count(vars, "curr_garden");
  const int q = Count(vars, "curr_quest");
  const TString stateName = QuestState(g, q);
  const int s = vars.GetCount(stateName);

  if (Count(vars, "restart_flag") == 1) {
    if (q == 1) {
      ApplyInitialResources(vars, g, s < 3);
      if (s == 1) vars.SetItemCount(stateName, 2);
      vars.SetItemCount(TString(kQuestOffered), 1);
      vars.SetItemCount(TString("day_garden_start"), Count(vars, "day_elapsed"));
      entry.initialResources = true;
    } else {
      vars.CopyGameState(QuestPrefix(g, q), kLive, true);
      entry.restored = true;
      if (s == 1 && IsTutorialQuest(q)) {
        vars.SetItemCount(TutorialQuestState(q), 2);
        FirstShopDone(vars, ReadTutorialSteps());
        vars.SetItemCount(TString("potions_assembled"), q == 4 ? 2 : 0);
        entry.tutorialQuestRestart = true;
        entry.restored = false;
      }
    }
    vars.SetItemCount(TString("restart_flag"), 0);
    return entry;
  }

  const bool untouchedTutorial = Count(vars, "hint_new_plant") == 0 && Count(vars, "tutorial_skipped") == 0;
  if (q == 1 && s != 2) {
    const bool fresh = untouchedTutorial;
    ApplyInitialResources(vars, g, s < 3 || fresh);
    if (s < 3 || fresh) vars.SetItemCount(TString("potions_assembled"), 0);
    // The first quest counts as reached from the first entry on (also before
    // its conditions made it available): from then on the day's snapshot is
    // kept and the next entry resumes it instead of starting over.
    if (s < 2) vars.SetItemCount(stateName, 2);
    // ... and it is offered, not accepted, until the board's Accept: an
    // entry resumed from the day's snapshot offers it again (taking it as
    // accepted gave it no days and no deadline, and the board said it was
    // late the day it was taken).
    vars.SetItemCount(TString(kQuestOffered), 1);
    vars.SetItemCount(TString("day_garden_start"), Count(vars, "day_elapsed"));
    entry.initialResources = true;
  }
  if (s > 2 && q != 1) {
    vars.CopyGameState(QuestPrefix(g, q), kLive, true);
    entry.restored = true;
  }
  if (s == 1 && IsTutorialQuest(q)) {
    vars.CopyGameState(QuestPrefix(g, q), kLive, true);
    RestoreTutorialQuest(vars, q);
    entry.tutorialQuestRestart = true;
  }
  // The entry reads these again: the steps above may have changed them.
  if (Count(vars, "hint_new_plant") == 0 && Count(vars, "tutorial_skipped") == 0 && g == 1 &&
      IsTutorialQuest(q)) {
    FirstShopDone(vars, ReadTutorialSteps());
    SetAll(vars, {{"hint_group_water", 0}, {"pnl_refill_state", 0}});
    entry.tutorialQuestRestart = true;
  }
  if (s == 2) {
    vars.CopyGameState(DayPrefix(g), kLive, false);
    entry.restored = true;
    entry.restoredFromDay = true;
  }
  return entry;
}

}  // namespace

void LeaveGardenState(cContextManager& vars, int phase, const std::function<void()>& dump) {
  const int g = Count(vars, "curr_garden");
  // The introductions of the second and third gardens show again at the next
  // entry when they were left unread. Their quest records stay: lowering
  // them would make the next entry start the garden over from its initial
  // resources and lose what was handed in, dug and planted.
  if (Count(vars, "hint_mech_plants_buy") != 1 && g == 2) {
    vars.SetItemCount(TString("hint_mech_plants"), 0);
    vars.SavePersistent();
    vars.SaveItems();
  }
  if (Count(vars, "hint_place_spell") != 3 && g == 3) {
    SetAll(vars, {{"hint_place_spell", 0}, {"hint_spells", 0}});
    vars.SavePersistent();
    vars.SaveItems();
  }
  if (g == 1) {
    // The tutorial is over once its last quest (the fourth) was handed in,
    // also when its closing hint was never read.
    // The first shop's lessons and the day's harvest, watering and pest
    // cards, once done, stay done: a card retires with its lesson.
    if (!TutorialOver(vars)) {
      SetAll(vars, {{"hint_last_harvest", 2},  {"hint_gate", 0},           {"hint_group_water", 0},
                    {"hint_group_lab", 0},     {"hint_water_reserve", 0},  {"hint_buy_water", 0},
                    {"hint_close", 0},         {"hint_force_lab", 0},      {"hint_enter_lab", 0},
                    {"hint_see_harvest", 0},   {"hint_potion_make", 0},    {"hint_click_potion", 0},
                    {"hint_potion_make_2", 0}, {"hint_click_potion_2", 0}, {"hint_good_job", 0},
                    {"hint_great_job", 0},     {"hint_harvest_more", 0},   {"hint_go_back", 0},
                    {"hint_new_plant", 0},     {"potions_assembled", 0}});
      // The interrupted step shows again; the quest under way keeps its
      // record and the day its count, so that the next entry resumes the
      // garden as it was left rather than from the quest's checkpoint.
    } else {
      FinishTutorial(vars);
    }
  }
  if (phase == 1) {
    ResetDayHints(vars);
    if (Count(vars, "hint_click_magnet_plant") <= 2 || Count(vars, "hint_bug_final_blow") == 1)
      SetAll(vars, {{"hint_click_magnet_plant", 0}, {"hint_bug_final_blow", 0}});
    if (Count(vars, "hint_click_butterfly_plant") <= 2 || Count(vars, "hint_click_butterfly_target") == 1)
      SetAll(vars, {{"hint_click_butterfly_plant", 0}, {"hint_click_butterfly_target", 0}});
  } else {
    for (const char* name :
         {"hint_sell_plant", "hint_shovel", "hint_upgrade_storage", "hint_upgrade_water_jug"})
      if (Count(vars, name) == 1) vars.SetItemCount(TString(name), 0);
  }
  // The garden as it is left, in a day too: what the day brought so far
  // (buds, money, beds) is kept, and the next entry goes on from it in the
  // shop with the interrupted day counted.
  if (dump) dump();
  StoreDaySnapshot(vars, true);
}
