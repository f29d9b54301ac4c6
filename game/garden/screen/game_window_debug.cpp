// The garden screen's debug keys, heard only while the cheat mode setting
// is on.
#include "game/garden/screen/game_window.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/message.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/garden/screen/seedbed_layout.h"
#include "game/garden/tools/player_tools.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

// One debug key; true when the cheat sound is to play.
bool cGameWindow::DebugKey(uint8_t key) {
  // These names are spliced into counter names, such as "rose_bud_2" or "lock_rose_lvl_2", so
  // their spelling has to match the counters exactly.
  static const char* const kFlowers[] = {"camomile", "cornflower", "rose"};
  // OnKeyUp calls this on a key's release, so holding a key does not repeat its case. The result
  // decides only whether OnKeyUp logs the key and plays the cheat sound: several cases change the
  // garden and still return false, so false does not mean that nothing happened.
  switch (key) {
    case '1': {
      // Steps the potion in slot 1 round the ring 1, 2, 3 and back to 1.
      auto stepSlot1 = [] {
        garden::SetCount("magic_object_slot_1", garden::Count("magic_object_slot_1") == 3
                                                    ? 1
                                                    : garden::Count("magic_object_slot_1") + 1);
      };
      const int level = garden::Count("lvl_magic_object");
      if (level == 2) {
        garden::SetCount("magic_object_slot_count_1", 6);
        stepSlot1();
      } else if (level == 3) {
        // Slot 2 takes slot 1's potion before slot 1 steps on, which keeps the two different: with
        // 2 in slot 1, slot 2 becomes 2 and slot 1 becomes 3. Stepping first would put the same
        // potion in both.
        garden::SetCount("magic_object_slot_count_2", 6);
        garden::SetCount("magic_object_slot_2", garden::Count("magic_object_slot_1"));
        garden::SetCount("magic_object_slot_count_1", 6);
        stepSlot1();
      }
      return true;
    }
    case 'A':
      for (int i = 1; i <= 9; ++i) garden::Supply(TString::Format("potion_%d", i), 10);
      for (const char* flower : kFlowers)
        for (int level = 1; level <= 3; ++level)
          garden::Supply(TString::Format("%s_bud_%d", flower, level), 10);
      // Matches the loop above: 3 flowers with 3 levels of 10 buds each make 90, so the total
      // stays in step with the counts by kind.
      garden::Supply("bud_collected", 90);
      for (const char* flower : kFlowers) garden::SetCount(TString::Format("%s_top_level", flower), 3);
      for (const char* flower : kFlowers)
        for (int level = 1; level <= 3; ++level)
          garden::SetCount(TString::Format("lock_%s_lvl_%d", flower, level), 0);
      for (const char* lock : {"lock_potion_harvest", "lock_potion_water", "lock_potion_bugs"})
        garden::SetCount(lock, 0);
      garden::SetCount("hint_shovel", 2);
      return true;
    case 'B':
      if (bugManager_) bugManager_->ToggleSkip();
      return true;
    case 'Z':
    case 'X':
    case 'C':
    // Z, X, C and V ask for bug kinds 1 to 4 in that order.
    case 'V': GenerateBug(key == 'Z' ? 1 : key == 'X' ? 2 : key == 'C' ? 3 : 4); return true;
    case 'D':
      // The total and the count of the bud's own kind go up together, as for the other keys that
      // hand out buds.
      garden::Supply("bud_collected", 1);
      garden::Supply("camomile_bud_1", 1);
      return true;
    case 'F':
      // RunPhase finishes the garden when it finds gates level 6 in the shop phase, so a press
      // during a day takes effect only once the shop has opened.
      garden::SetCount("lvl_gates", 6);
      garden::SetCount(progressName_, 2);
      return false;
    case 'G':
      // Level 6 is the top. The step from 5 to 6 also finishes the garden at the shop's next
      // update.
      if (garden::Count("lvl_gates") >= 6) return false;
      garden::Supply("lvl_gates", 1);
      return true;
    case 'H':
      garden::SetCount("trophy_1000pests", 0);
      // Going through 0 makes the next write a real change to 1000 even if the total already stood
      // there.
      garden::SetCount("pest_killed_total", 0);
      garden::SetCount("pest_killed_total", 1000);
      return false;
    case 'I': {
      // Moves the day counters on as StartDay and EndDay do, but leaves the phase and the day's
      // timer alone. A day counts as survived only when it passes the garden's record: going from
      // day 4 to 5 with a record of 4 raises both, while a replayed day raises neither.
      garden::Supply("day_elapsed", 1);
      const int day = garden::Count("day_elapsed");
      const TString maxDay = TString::Format("max_day_g%d", garden::Count("curr_garden"));
      if (day > garden::Count(maxDay)) {
        garden::SetCount(maxDay, day);
        if (garden::Count("plant_count") != 0) garden::Supply("day_plant_survive", 1);
      }
      garden::Supply("quest_day_active", 1);
      // The check keeps the deadline from being counted below 0.
      if (garden::Count("quest_deadline") > 0) garden::Remove("quest_deadline", 1);
      return true;
    }
    case 'J': {
      const int garden = garden::Count("curr_garden");
      // In garden 2 this sets garden_3_progress to 1. Garden 5 is left out because no garden
      // follows it.
      if (garden != 5) garden::SetCount(TString::Format("garden_%d_progress", garden + 1), 1);
      garden::SetCount("lvl_gates", 6);
      return true;
    }
    case 'L':
      // Each planted bed goes up one level per press; empty beds and plants whose next level is
      // locked stay as they are.
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant(); plant && !plant->IsNextLevelLocked())
          plant->LevelUp();
      return true;
    case 'M':
      garden::Supply("money", 100);
      garden::Supply("money_total", 100);
      return true;
    case 'P':
      // The same broadcast, with the same arguments, that StartDay sends when the tutorial first
      // finds potion 1 in a slot.
      if (cGameObjectManager* objects = garden::Objects())
        objects->BroadcastAction(new cActFertilize(TString("FertilizePlants"), TVec2(0.0f, 0.0f), 2000.0f));
      return false;
    case 'Q': garden::Remove("gates_increment_count", 1); return true;
    case 'R': RunGardenScript(TString("SwapToModal('scripts/reload.lua')")); return true;
    case 'S':
      for (const char* flower : kFlowers) {
        const int top = garden::Count(TString::Format("%s_top_level", flower));
        for (int level = 1; level <= 3; ++level) {
          // Only levels the flower has reached get buds: with a top level of 2, levels 1 and 2 get
          // 10 each and the total rises by 20. A flower at 0 gets none.
          if (top < level) continue;
          garden::Supply("bud_collected", 10);
          garden::Supply(TString::Format("%s_bud_%d", flower, level), 10);
        }
      }
      return false;
    case 'U':
      for (const char* lock :
           {"lock_camomile_lvl_2", "lock_camomile_lvl_3", "lock_cornflower_lvl_1", "lock_cornflower_lvl_2",
            "lock_cornflower_lvl_3", "lock_rose_lvl_1", "lock_rose_lvl_2", "lock_rose_lvl_3"})
        garden::SetCount(lock, 0);
      garden::SetCount("lvl_fountain", 2);
      // Level 2 is also the lowest at which key 1 fills a slot.
      garden::SetCount("lvl_magic_object", 2);
      garden::SetCount("lock_fountain", 0);
      garden::SetCount("lock_magic_object", 0);
      // Both flowers count as unlocked on the current day.
      garden::SetCount("day_unlock_rose", garden::Count("day_elapsed"));
      garden::SetCount("day_unlock_cornflower", garden::Count("day_elapsed"));
      return true;
    // Water added here does not clear barrelRanDry_ if the barrel was already found empty during
    // this day.
    case 'W': garden::Supply("water", 50); return true;
    default: return false;
  }
}
