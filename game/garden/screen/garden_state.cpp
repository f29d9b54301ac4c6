#include "game/garden/screen/garden_state.h"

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

// The state of the tutorial quest q (2 to 4) of the first garden, whatever
// the garden being entered.
TString TutorialQuestState(int quest) { return QuestState(1, quest); }

// A tutorial quest restarted at its checkpoint: the hints of the steps
// before it count as seen.
void RestoreTutorialQuest(cContextManager& vars, int quest) {
  vars.SetItemCount(TutorialQuestState(quest), 2);
  if (quest == 4) {
    SetAll(vars, {{"hint_group_welcome", 2},
                  {"hint_start_day", 2},
                  {"hint_group_water", 2},
                  {"hint_group_lab", 2},
                  {"hint_water_reserve", 2},
                  {"hint_buy_water", 1},
                  {"hint_close", 1},
                  {"hint_force_lab", 2},
                  {"hint_enter_lab", 2},
                  {"hint_see_harvest", 1},
                  {"hint_potion_make", 2},
                  {"hint_click_potion", 2},
                  {"hint_potion_make_2", 2},
                  {"hint_click_potion_2", 2},
                  {"hint_good_job", 2},
                  {"hint_great_job", 2},
                  {"hint_harvest_more", 1},
                  {"hint_go_back", 1},
                  {"potions_assembled", 2}});
  } else {
    SetAll(vars, {{"hint_group_welcome", 2}, {"hint_start_day", 2}, {"potions_assembled", 0}});
  }
}

bool IsTutorialQuest(int quest) { return quest >= 2 && quest <= 4; }

// The hints about something that happened during a day (a sting, a thirsty
// flower, a ripe tool): a step left showing (1) is due again from the start.
const char* const kDayHints[] = {"hint_attack_scorpion", "hint_watering_dry",
                                 "hint_pest_die",        "hint_click_water_plant",
                                 "hint_click_fountain",  "hint_click_fertilizer_plant"};

void ResetDayHints(cContextManager& vars) {
  for (const char* name : kDayHints)
    if (Count(vars, name) == 1) vars.SetItemCount(TString(name), 0);
}

cGardenEntry EnterGardenSteps(cContextManager& vars);

}  // namespace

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
  return entry;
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
        SetAll(vars,
               {{"hint_group_welcome", 2}, {"hint_start_day", 2}, {"potions_assembled", q == 4 ? 2 : 0}});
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
    SetAll(
        vars,
        {{"hint_group_welcome", 2}, {"hint_start_day", 2}, {"hint_group_water", 0}, {"pnl_refill_state", 0}});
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
    const bool tutorialOver = Count(vars, "hint_new_plant") != 0 || Count(vars, "tutorial_skipped") != 0 ||
                              Count(vars, "g1_q4_state") >= 3;
    if (!tutorialOver) {
      SetAll(vars, {{"hint_harvest", 0},
                    {"hint_watering", 0},
                    {"hint_last_harvest", 2},
                    {"hint_gate", 0},
                    {"hint_camomile", 0},
                    {"hint_plant_flower", 0},
                    {"hint_plant_flower_success", 0},
                    {"hint_pest", 0},
                    {"hint_group_water", 0},
                    {"hint_group_lab", 0},
                    {"hint_water_reserve", 0},
                    {"hint_buy_water", 0},
                    {"hint_close", 0},
                    {"hint_force_lab", 0},
                    {"hint_enter_lab", 0},
                    {"hint_see_harvest", 0},
                    {"hint_potion_make", 0},
                    {"hint_click_potion", 0},
                    {"hint_potion_make_2", 0},
                    {"hint_click_potion_2", 0},
                    {"hint_good_job", 0},
                    {"hint_great_job", 0},
                    {"hint_harvest_more", 0},
                    {"hint_go_back", 0},
                    {"hint_new_plant", 0},
                    {"potions_assembled", 0}});
      // The interrupted step shows again; the quest under way keeps its
      // record and the day its count, so that the next entry resumes the
      // garden as it was left rather than from the quest's checkpoint.
    } else {
      SetAll(vars, {{"hint_harvest", 2},
                    {"hint_watering", 2},
                    {"hint_last_harvest", 2},
                    {"hint_gate", 3},
                    {"hint_camomile", 3},
                    {"hint_plant_flower", 2},
                    {"hint_plant_flower_success", 2},
                    {"hint_pest", 2},
                    {"hint_group_water", 2},
                    {"hint_group_lab", 2},
                    {"hint_water_reserve", 2},
                    {"hint_buy_water", 1},
                    {"hint_close", 1},
                    {"hint_force_lab", 2},
                    {"hint_enter_lab", 2},
                    {"hint_see_harvest", 1},
                    {"hint_potion_make", 2},
                    {"hint_click_potion", 2},
                    {"hint_potion_make_2", 2},
                    {"hint_click_potion_2", 2},
                    {"hint_good_job", 2},
                    {"hint_great_job", 2},
                    {"hint_harvest_more", 1},
                    {"hint_go_back", 1},
                    {"hint_new_plant", 2}});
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
