// The magic object and its potions on the garden scene, built from the
// shipped first-garden configuration: levels and slots, purchases through
// the buy action and the object manager, the potions' charges, recharge,
// hint and use, each as a table of steps; and the broken settings and odd
// saved values it must survive.
#include "game/plants/buildings/magic_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/tools/player_tools.h"
#include "tests/support/plants/plant_scene.h"

namespace {

// Drives a cGardenMagicObject from outside: the tests write game variables, start or broadcast
// actions and press points, then read the object's getters and the same variables back. One
// fixture builds objects and condenses their state into a line of text that tables of steps are
// compared with; a second keeps an object at level 2 and works on single potions. Both share the
// variable store and the object manager, so loops over rows must put these back between rows.
// Slots and kinds count from 1 in the variables, where 0 is an empty slot, but from 0 in the
// getters, where an empty slot has kind -1.
constexpr const char* kMagicConfig = "config/world1/magic_object.lua";
// The shipped first garden: the object at (100, 440); at level 2 slot 1 at
// (0, -30) from it; at level 3 slot 1 at (-26, -30) and slot 2 at (26, -30).
const TPoint kObject(100, 440);

// Potion commands are script calls, so this fixture defines the three functions they name and lets
// each raise its own probe variable. A probe's value is then the number of times that command ran.
class MagicObject : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    // A fatal assertion leaves just the function it stands in, so a failed base SetUp still
    // returns here. Without this check the script would be loaded into a scene that was not built.
    if (HasFatalFailure()) return;
    for (const char* probe : {"probe_harvest", "probe_bugs", "probe_water"}) acceptedCounters.insert(probe);
    // The garden's potion effects, counted.
    RunWindowScript(
        "function MagicPotionCollectHarvest() SetItemCount('probe_harvest', GetCount('probe_harvest') + 1) "
        "end "
        "function MagicPotionFreezeBugs() SetItemCount('probe_bugs', GetCount('probe_bugs') + 1) end "
        "function MagicPotionWaterFlowers() SetItemCount('probe_water', GetCount('probe_water') + 1) end");
  }
  void RunWindowScript(const std::string& text) {
    TWindowScript* script = TWindowManager::GetInstance()->GetScript();
    ASSERT_NE(script, nullptr);
    script->DoLuaString(TString(text.c_str()));
  }
  // The object as the garden builds it: constructed, then the one
  // notification of every variable.
  std::unique_ptr<cGardenMagicObject> Make(int level, const char* config = kMagicConfig) {
    // The level goes into the store before the object exists, so both the constructor and the
    // later notification find it there. Code that needs another level afterwards sets the variable
    // again, as the "level" step does.
    Set("lvl_magic_object", level);
    auto object = std::make_unique<cGardenMagicObject>(TString(config));
    Apply();
    (*vars)->NotifyAll();
    return object;
  }
  // The potion's world position and its shown icons' offsets from it.
  static std::string Icons(const cMagicPotion& potion) {
    // Hidden icons are skipped and the rest keep the order of GetIcons(), so the text pins both
    // how many charges show and which icon takes which place. An icon at (93, 448) of a potion at
    // (100, 410) reads "-7,38". No shown icon gives an empty string.
    std::string out;
    for (const std::shared_ptr<cSpriteExt>& icon : potion.GetIcons()) {
      if (!icon->IsVisible()) continue;
      const TPoint at = icon->GetPositionPoint();
      out += (out.empty() ? "" : " ") + std::to_string(at.x - potion.GetPosition().x) + "," +
             std::to_string(at.y - potion.GetPosition().y);
    }
    return out;
  }
  // Everything a row looks at, in one line.
  std::string Describe(const cGardenMagicObject& object) {
    // Kinds and slots are printed counting from 1, as the variables hold them.
    // "s1=2@100,410/c4+click" is the second kind in slot 1 at (100, 410) with four charges and
    // ready for a click. In the pairs of digits the first belongs to slot 1, so "previews=01
    // lights=10" is a light on slot 1 and a preview on slot 2.
    std::ostringstream out;
    out << "L" << object.GetLevel();
    for (int s = 0; s < 2; ++s) {
      out << " s" << s + 1 << "=";
      const int kind = object.GetSlotKind(s);
      // A negative kind must be caught before GetPotion, which takes the kind as an index.
      if (kind < 0) {
        out << "-";
      } else {
        const cMagicPotion& p = *object.GetPotion(s, kind);
        out << kind + 1 << "@" << p.GetPosition().x << "," << p.GetPosition().y << "/c" << p.GetCharges()
            << (p.HasActionTag(TString("GameClick")) ? "+click" : "")
            << (p.IsRecharging() ? "+recharge" : "");
      }
    }
    // The count runs over all kinds of both slots, not just the kind each slot reports. A potion
    // left installed after a change from kind 1 to kind 2 would give installed=2 while "s1=" still
    // looked right.
    int installed = 0;
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < object.GetPotionCount(); ++k) installed += object.GetPotion(s, k)->IsInstalled();
    out << " installed=" << installed;
    out << " ghosts=" << object.GetGhost(0)->IsVisible() << object.GetGhost(1)->IsVisible();
    out << " previews=" << object.GetPreview(0)->IsVisible() << object.GetPreview(1)->IsVisible();
    out << " lights=" << object.GetLight(0)->IsVisible() << object.GetLight(1)->IsVisible();
    // The selection is read from the store, not from the object, because the object publishes the
    // hovered slot there: 1 or 2, or 0 when the point is on neither place.
    out << " selected=" << Get("selected_slot");
    return out.str();
  }
};

TEST_F(MagicObject, BuildsTheFirstGardensObject) {
  auto object = Make(1);
  EXPECT_STREQ(object->GetClassName(), "cMagicObject");
  EXPECT_TRUE(object->IsKindOf(cGardenMagicObject::TypeId()));
  EXPECT_EQ(object->GetPotionCount(), 3);
  // The argument is the object's level, not a slot: level 2 recharges in 30 s and level 3 in 20 s.
  // At level 1 the potions themselves still have a time of 0, which is checked further down.
  EXPECT_EQ(object->GetRechargeTime(2), 30.0f);
  EXPECT_EQ(object->GetRechargeTime(3), 20.0f);
  EXPECT_EQ(object->GetRolloverName(), TString("magic_rollover"));
  // Both indexes count from 0, so (0, 1) is kind 2 in slot 1 and (1, 2) is kind 3 in slot 2. The
  // command texts must match the function names the fixture defines, or the probes would stay at
  // 0.
  EXPECT_EQ(object->GetPotion(0, 1)->GetCommand(), TString("MagicPotionFreezeBugs();"));
  EXPECT_EQ(object->GetPotion(1, 2)->GetCommand(), TString("MagicPotionWaterFlowers();"));
  EXPECT_EQ(object->GetFires().size(), 2u);
  for (const auto& fire : object->GetFires()) EXPECT_EQ(fire->GetFileName(), TString("fx/magic_fire.lua"));
  EXPECT_NE(object->GetBody()->GetTexture(), nullptr);
  EXPECT_NE(object->GetGhost(0)->GetTexture(), nullptr);
  EXPECT_EQ(object->GetBadge(), nullptr) << "no badge window here";
  for (const char* tag :
       {"ShopClick", "BuyPotion", "BuyPotion_1", "StartDay", "EndDay", "FinishGarden", "NullAction"})
    EXPECT_TRUE(object->HasActionTag(TString(tag))) << tag;
  EXPECT_TRUE(object->HitTest(kObject));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(object->GetPotion(0, k)->GetRechargeTime(), 0.0f);
  EXPECT_EQ(Describe(*object), "L1 s1=- s2=- installed=0 ghosts=00 previews=00 lights=00 selected=0");
  // The ghost bobs along its curve while it shows.
  Set("lvl_magic_object", 2);
  EXPECT_EQ(Heard(TakeSounds(), "object_restored.ogg"), 1);
  // Twenty updates of 0.1 s cover 2 s of the curve. The set keeps distinct whole heights, so three
  // or more show real movement without pinning the curve's shape. The x stays 0 because the
  // ghost's position is relative to the object, which itself stands at x = 100.
  std::set<int> heights;
  for (int i = 0; i < 20; ++i) {
    object->Update(0.1f);
    heights.insert(object->GetGhost(0)->GetPositionPoint().y);
  }
  EXPECT_GE(heights.size(), 3u) << "the ghost moves";
  EXPECT_EQ(object->GetGhost(0)->GetPositionPoint().x, 0);
}

// One row: steps in a small language, then the object's description.
//   level N | slot S K | count S N | sell N | loading N | buy K (the buy
//   action starts) | shop (the shop's click mode) | hover X,Y (the object's
//   hit test at that point from the object) | use S (a click on slot S's
//   potion) | update SECONDS | endday | startday
struct Row {
  // The name is more than a label for failures: the test looks for certain words in it to choose
  // extra checks for that row.
  const char* name;
  int startLevel;
  std::vector<std::string> steps;
  const char* expected;
  // Variables checked after the steps: "name=value" items.
  std::vector<std::string> vars = {};
};

TEST_F(MagicObject, LevelsSlotsAndPurchases) {
  // Positions follow from the object's point plus the slot's offset. Slot 1 at level 2 is (100 +
  // 0, 440 - 30) = 100,410; at level 3 it is (100 - 26, 440 - 30) = 74,410, and slot 2 is 126,410.
  // Steps that fill a slot set its count first, so the charges are in the store when the slot's
  // change installs the potion.
  const Row rows[] = {
      {"level 1 ignores slots, hits and recharge",
       1,
       {"count 1 6", "slot 1 1", "buy 1", "hover 0,-30"},
       "L1 s1=- s2=- installed=0 ghosts=00 previews=00 lights=00 selected=0"},
      {"level 2 installs slot 1 at its point",
       2,
       {"count 1 3", "slot 1 1"},
       "L2 s1=1@100,410/c3+click s2=- installed=1 ghosts=10 previews=00 lights=00 selected=0",
       {"day_unlock_potion_harvest=-3"}},
      {"slot 2 waits for level 3",
       2,
       {"count 2 3", "slot 2 2"},
       "L2 s1=- s2=- installed=0 ghosts=10 previews=00 lights=00 selected=0"},
      {"2 to 3 moves the potion, opens slot 2, recharge 20",
       2,
       {"count 1 3", "slot 1 1", "level 3"},
       "L3 s1=1@74,410/c3+click s2=- installed=1 ghosts=01 previews=00 lights=00 selected=0"},
      {"kind 1 to 2 in slot 1",
       2,
       {"count 1 3", "slot 1 1", "count 1 4", "slot 1 2"},
       "L2 s1=2@100,410/c4+click s2=- installed=1 ghosts=10 previews=00 lights=00 selected=0",
       {"day_unlock_potion_bugs=-3", "day_unlock_potion_water=0"}},
      {"the sell screen defers a slot change",
       2,
       {"sell 1", "count 1 3", "slot 1 3"},
       "L2 s1=- s2=- installed=0 ghosts=10 previews=00 lights=00 selected=0",
       {"day_unlock_potion_water=0"}},
      {"the change shows at a later notification",
       2,
       {"sell 1", "count 1 3", "slot 1 3", "sell 0", "slot 1 3"},
       "L2 s1=3@100,410/c3+click s2=- installed=1 ghosts=10 previews=00 lights=00 selected=0"},
      {"a purchase shows the previews and selects slot 1",
       3,
       {"buy 2", "hover 0,-30"},
       "L3 s1=- s2=- installed=0 ghosts=00 previews=01 lights=10 selected=1"},
      {"overlapping places pick slot 1",
       3,
       {"buy 2", "hover 0,-50"},
       "L3 s1=- s2=- installed=0 ghosts=00 previews=01 lights=10 selected=1"},
      {"slot 2's place",
       3,
       {"buy 3", "hover 40,-30"},
       "L3 s1=- s2=- installed=0 ghosts=00 previews=10 lights=01 selected=2"},
      {"off the places nothing is selected",
       3,
       {"buy 3", "hover 40,-30", "hover 0,60"},
       "L3 s1=- s2=- installed=0 ghosts=00 previews=11 lights=00 selected=0"},
      {"at level 2 the level-3 place of slot 2 is nothing",
       2,
       {"buy 1", "hover 50,-30"},
       "L2 s1=- s2=- installed=0 ghosts=00 previews=10 lights=00 selected=0"},
      {"the shop's click ends the purchase look",
       3,
       {"buy 1", "hover 0,-30", "shop"},
       "L3 s1=- s2=- installed=0 ghosts=11 previews=00 lights=00 selected=1",
       {"selected_potion=0"}},
      {"a filled slot shows no ghost or preview",
       3,
       {"count 2 2", "slot 2 2", "buy 1"},
       "L3 s1=- s2=2@126,410/c2+click installed=1 ghosts=00 previews=10 lights=00 selected=0"},
      {"the day hides the ghosts, its end shows them",
       2,
       {"startday"},
       "L2 s1=- s2=- installed=0 ghosts=00 previews=00 lights=00 selected=0"},
      {"", 2, {"startday", "endday"}, "L2 s1=- s2=- installed=0 ghosts=10 previews=00 lights=00 selected=0"},
      {"a slot value past the kinds stays empty",
       2,
       {"count 1 3", "slot 1 1", "slot 1 7"},
       "L2 s1=- s2=- installed=0 ghosts=10 previews=00 lights=00 selected=0"},
      {"a negative slot value stays empty",
       3,
       {"slot 2 -2"},
       "L3 s1=- s2=- installed=0 ghosts=11 previews=00 lights=00 selected=0"},
      {"a level outside 1..3 is ignored",
       2,
       {"level 4", "level 0", "level -1"},
       "L2 s1=- s2=- installed=0 ghosts=10 previews=00 lights=00 selected=0"},
      {"a damaged count shows six icons and counts all",
       2,
       {"count 1 9", "slot 1 1"},
       "L2 s1=1@100,410/c9+click s2=- installed=1 ghosts=10 previews=00 lights=00 selected=0"},
      {"a potion without a charge takes no click",
       2,
       {"count 1 0", "slot 1 1", "use 1"},
       "L2 s1=1@100,410/c0 s2=- installed=1 ghosts=10 previews=00 lights=00 selected=0",
       {"magic_object_slot_1=1", "probe_harvest=0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The store outlives each row's object, so what an earlier row wrote is cleared before the
    // next object is built. The level is not in the list because Make sets it.
    for (const char* name :
         {"magic_object_slot_1", "magic_object_slot_2", "magic_object_slot_count_1",
          "magic_object_slot_count_2", "selected_slot", "selected_potion", "pnl_sell_screen_state",
          "loading_flag", "day_unlock_potion_harvest", "day_unlock_potion_bugs", "day_unlock_potion_water",
          "probe_harvest", "lock_magic_object"})
      Set(name, 0);
    // An earlier row may have ended in a purchase or in the day's click. Starting the shop's click
    // again gives each object the same current action to be built under.
    Objects()->StartAction(new cActPersistent(TString("ShopClick")));
    Apply();
    auto object = Make(row.startLevel);
    for (const std::string& step : row.steps) {
      std::istringstream in(step);
      std::string word;
      in >> word;
      // Both numbers start at 0 for the steps that read one or none. In "hover 0,-30" the separate
      // char takes the comma, leaving a = 0 and b = -30.
      int a = 0, b = 0;
      char comma = 0;
      if (word == "level") {
        in >> a;
        Set("lvl_magic_object", a);
      } else if (word == "slot") {
        in >> a >> b;
        Set(a == 1 ? "magic_object_slot_1" : "magic_object_slot_2", b);
      } else if (word == "count") {
        in >> a >> b;
        Set(a == 1 ? "magic_object_slot_count_1" : "magic_object_slot_count_2", b);
      } else if (word == "sell") {
        in >> a;
        Set("pnl_sell_screen_state", a);
      } else if (word == "buy") {
        in >> a;
        // The price is 0, so these rows need no money; paying is checked in the test that buys
        // through a press.
        Objects()->StartAction(new cActBuyPotion(a, TString("basket0"), 0));
        Apply();
      } else if (word == "shop") {
        Objects()->StartAction(new cActPersistent(TString("ShopClick")));
        Apply();
      } else if (word == "hover") {
        in >> a >> comma >> b;
        // The return value is dropped on purpose: the call is made for its side effect, since
        // during a purchase the hit test also picks the slot under the point and updates lights,
        // previews and "selected_slot".
        object->HitTest(TPoint(kObject.x + a, kObject.y + b));
      } else if (word == "use") {
        in >> a;
        // The day's click has to be the current action before the press, since potions take their
        // use as "GameClick" and the row began in the shop's mode.
        Objects()->StartAction(new cActPersistent(TString("GameClick")));
        Apply();
        const int kind = object->GetSlotKind(a - 1);
        // An empty slot has no potion to aim at, so the press falls on the object's own point
        // instead.
        const TPoint at = kind >= 0 ? object->GetPotion(a - 1, kind)->GetPosition() : kObject;
        Press(at);
      } else if (word == "startday" || word == "endday") {
        Objects()->BroadcastAction(new cActBypass(TString(word == "startday" ? "StartDay" : "EndDay")));
        Apply();
      } else {
        // FAIL returns from the whole test, so a misspelt step stops the table there instead of
        // passing unnoticed.
        FAIL() << "unknown step " << step;
      }
    }
    EXPECT_EQ(Describe(*object), row.expected);
    for (const std::string& item : row.vars) {
      // The text splits at the first '=', and stoi accepts a sign: "day_unlock_potion_bugs=-3"
      // compares that variable with -3.
      const std::size_t eq = item.find('=');
      EXPECT_EQ(Get(item.substr(0, eq).c_str()), std::stoi(item.substr(eq + 1))) << item;
    }
    // The extra checks are tied to words in the row's name. Renaming such a row drops its check
    // without any failure, so change both together. Here all six potions must have the new time,
    // installed or not.
    if (std::string(row.name).find("recharge 20") != std::string::npos) {
      for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(object->GetPotion(s, k)->GetRechargeTime(), 20.0f);
    }
    // Nine charges are stored but the row of icons ends at six, placed in pairs to the left and
    // right of the potion's centre.
    if (std::string(row.name).find("six icons") != std::string::npos) {
      EXPECT_EQ(Icons(*object->GetPotion(0, 0)), "-7,38 7,38 -20,38 20,38 -33,38 33,38");
    }
    if (std::string(row.name).find("kind 1 to 2") != std::string::npos) {
      // The old kind must be gone as well as the new one present, and the install effect must play
      // at the slot's place, (100, 440) plus (0, -30).
      EXPECT_FALSE(object->GetPotion(0, 0)->IsInstalled());
      EXPECT_EQ(object->GetInstallEffect()->fxState, TFxSprite::kActive);
      EXPECT_EQ(object->GetInstallEffect()->locus.value.x, 100.0f);
      EXPECT_EQ(object->GetInstallEffect()->locus.value.y, 410.0f);
    }
    // The object goes before the next row clears the variables, so it does not react to that
    // clearing. The sounds are drained so none carries over.
    object.reset();
    Apply();
    TakeSounds();
  }
}

// A potion's charges, use and recharge, through the object manager's day click.
class MagicPotions : public MagicObject {
 protected:
  // The object at level 2 with the kind in slot 1 holding the charges.
  cMagicPotion& Install(int kind, int charges) {
    // The count precedes the slot for the same reason as in the table. The returned reference
    // points into the object and must not be used after the object is reset; it stays usable when
    // the potion is merely uninstalled.
    Set("magic_object_slot_count_1", charges);
    Set("magic_object_slot_1", kind);
    Objects()->StartAction(new cActPersistent(TString("GameClick")));
    Apply();
    return *object->GetPotion(0, kind - 1);
  }
  void Use(const cMagicPotion& potion) { Press(potion.GetPosition()); }
  void SetUp() override {
    MagicObject::SetUp();
    if (HasFatalFailure()) return;
    object = Make(2);
  }
  // The member would otherwise be destroyed with the fixture, which happens after TearDown, when
  // the scene it was built on has already been taken down.
  void TearDown() override {
    object.reset();
    MagicObject::TearDown();
  }
  std::unique_ptr<cGardenMagicObject> object;
};

TEST_F(MagicPotions, ChargesShowOnTheRowOfTheirCount) {
  struct ChargeRow {
    int charges, uses;
    const char* icons;
    // The slot holds the water potion (kind 3) until its last charge.
    int countAfter, slotAfter, commandsRun;
  };
  // The icon rows are centred: odd counts start at 0 and step by 13, even counts start at -7 and
  // 7. With {9, 4} the four uses leave 5 charges, shown as 0, -13, 13, -26, 26. With {1, 1} the
  // last use empties the slot, so no icon is left.
  const ChargeRow rows[] = {
      {3, 0, "0,38 -13,38 13,38", 3, 3, 0},
      {3, 1, "-7,38 7,38", 2, 3, 1},
      {2, 1, "0,38", 1, 3, 1},
      {6, 0, "-7,38 7,38 -20,38 20,38 -33,38 33,38", 6, 3, 0},
      {1, 1, "", 0, 0, 1},
      {9, 4, "0,38 -13,38 13,38 -26,38 26,38", 5, 3, 4},
  };
  for (const ChargeRow& row : rows) {
    SCOPED_TRACE(std::to_string(row.charges) + " charges, " + std::to_string(row.uses) + " uses");
    Set("probe_water", 0);
    cMagicPotion& potion = Install(3, row.charges);
    for (int i = 0; i < row.uses; ++i) {
      Use(potion);
      // The day's end completes the recharge. Without it the next press would meet a potion still
      // in its 30 s recharge and use no charge.
      Objects()->BroadcastAction(new cActBypass(TString("EndDay")));
      Apply();
    }
    EXPECT_EQ(Icons(potion), row.icons);
    EXPECT_EQ(potion.GetCharges(), row.countAfter);
    EXPECT_EQ(Get("magic_object_slot_count_1"), row.countAfter);
    EXPECT_EQ(Get("magic_object_slot_1"), row.slotAfter);
    EXPECT_EQ(potion.IsInstalled(), row.slotAfter != 0);
    EXPECT_EQ(Get("probe_water"), row.commandsRun);
    // Emptying the slot makes the next Install a real change from 0 to 3, with the row's new
    // count.
    Set("magic_object_slot_1", 0);
  }
}

TEST_F(MagicPotions, UseRechargesAndTheLastChargeEmptiesTheSlot) {
  cMagicPotion& potion = Install(2, 2);
  TakeSounds();
  Use(potion);
  EXPECT_EQ(Get("probe_bugs"), 1);
  EXPECT_TRUE(potion.IsRecharging());
  EXPECT_FALSE(potion.HasActionTag(TString("GameClick")));
  EXPECT_TRUE(potion.GetNormal()->IsVisible());
  EXPECT_EQ(Heard(TakeSounds(), "magic_potion_click.ogg"), 1);
  Use(potion);
  EXPECT_EQ(Get("probe_bugs"), 1) << "no click while recharging";
  // After 29.5 s half a second is left; the next 0.6 s bring the total to 30.1 s, past the end.
  // Stepping to either side avoids comparing float sums at exactly 30.
  object->Update(29.5f);
  EXPECT_TRUE(potion.IsRecharging()) << "level 2 recharges for 30 s";
  object->Update(0.6f);
  EXPECT_FALSE(potion.IsRecharging());
  EXPECT_TRUE(potion.HasActionTag(TString("GameClick")));
  EXPECT_EQ(Heard(TakeSounds(), "recharging_completed.ogg"), 1);
  // The last charge: the slot empties, no recharge, the command still runs.
  Use(potion);
  EXPECT_EQ(Get("probe_bugs"), 2);
  EXPECT_EQ(Get("magic_object_slot_1"), 0);
  EXPECT_EQ(object->GetSlotKind(0), -1);
  EXPECT_FALSE(potion.IsInstalled());
  EXPECT_FALSE(potion.IsRecharging());
  EXPECT_FALSE(potion.GetPushed()->IsVisible());
  EXPECT_FALSE(potion.HasActionTag(TString("GameClick")));
}

TEST_F(MagicPotions, RechargeEndsAtTimeZeroAndAtTheDaysEnd) {
  cMagicPotion& potion = Install(1, 4);
  // This replaces the 30 s the level gave the potion. Even at 0 the use starts a recharge, and
  // completing it is left to Update, so the state can be seen in between.
  potion.SetRechargeTime(0.0f);
  Use(potion);
  EXPECT_TRUE(potion.IsRecharging());
  object->Update(0.0f);
  EXPECT_FALSE(potion.IsRecharging()) << "a recharge of 0 ends at the next update";
  EXPECT_TRUE(potion.HasActionTag(TString("GameClick")));

  potion.SetRechargeTime(30.0f);
  Use(potion);
  EXPECT_TRUE(potion.IsRecharging());
  Objects()->BroadcastAction(new cActBypass(TString("EndDay")));
  Apply();
  EXPECT_FALSE(potion.IsRecharging()) << "the day's end completes it";
  EXPECT_TRUE(potion.HasActionTag(TString("GameClick")));
  EXPECT_EQ(Get("probe_harvest"), 2);
}

TEST_F(MagicPotions, LoadingInstallsSilentlyAndPurchasesShrinkInstalledPotions) {
  TakeSounds();
  Set("loading_flag", 1);
  // The reference is to kind 1 of the slot. After the variable changes to 2 below, the potion of
  // kind 2 is a different object and has to be fetched again.
  cMagicPotion& loaded = Install(1, 3);
  Set("loading_flag", 0);
  EXPECT_TRUE(loaded.IsInstalled());
  EXPECT_EQ(Heard(TakeSounds(), "magic_potion_installs.ogg"), 0);
  Set("magic_object_slot_1", 2);
  EXPECT_EQ(Heard(TakeSounds(), "magic_potion_installs.ogg"), 1);
  cMagicPotion& bugs = *object->GetPotion(0, 1);
  Objects()->StartAction(new cActBuyPotion(3, TString("water0"), 0));
  Apply();
  EXPECT_FLOAT_EQ(bugs.GetNormal()->GetAlpha(), 0.65f);
  EXPECT_FLOAT_EQ(bugs.GetNormal()->GetScale().x, 0.5f);
  Objects()->StartAction(new cActPersistent(TString("ShopClick")));
  Apply();
  EXPECT_FLOAT_EQ(bugs.GetNormal()->GetAlpha(), 1.0f);
  EXPECT_FLOAT_EQ(bugs.GetNormal()->GetScale().x, 1.0f);
}

TEST_F(MagicPotions, TheHintFiresOnceItsDelayHasRunDuringTheDay) {
  cMagicPotion& potion = Install(1, 3);
  // The variable is 1 before the day starts, because StartDay is where the potion arms its hint.
  Set("hint_click_harvest_spell", 1);
  Objects()->BroadcastAction(new cActBypass(TString("StartDay")));
  Apply();
  EXPECT_TRUE(potion.IsHintArmed());
  // The two updates, 3.9 s and then 4.1 s in total, bracket the delay. The arrow then points 5 to
  // the left of the potion at (100, 410), and the hint is no longer armed.
  object->Update(3.9f);
  EXPECT_EQ(Hints(), "");
  object->Update(0.2f);
  EXPECT_EQ(Hints(), "hint_click_harvest_spell@370,85 arrow_click@95,410/-90");
  EXPECT_TRUE(potion.HasActionTag(TString("HintClickMe")));
  EXPECT_FALSE(potion.IsHintArmed());
}

// The day's press comes as "GameClick": a press where the arrow points, or
// on the potion before the hint is up, uses a charge and settles the hint
// for good (not again later that day, nor the next).
TEST_F(MagicPotions, APressSettlesTheHintForGood) {
  struct Row {
    const char* name;
    float before;  // the day's seconds before the press
    TPoint at;
    const char* shownBefore;
  };
  const Row rows[] = {
      {"at the arrow once it shows", 4.5f, TPoint(95, 410),
       "hint_click_harvest_spell@370,85 arrow_click@95,410/-90"},
      {"on the potion before the hint", 1.0f, TPoint(100, 410), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cHintManager::FindInstance()->AttachHints();  // as a garden's start does
    // In the first row the object from SetUp is still alive while the new one is built and is
    // destroyed by this assignment, so a single object is left when Install fills the slot.
    object = Make(2);
    cMagicPotion& potion = Install(1, 3);
    // A short recharge lets the potion become ready again within the ten seconds that follow, so a
    // hint that could return would have the time to do so.
    potion.SetRechargeTime(2.0f);
    Set("hint_click_harvest_spell", 1);
    Objects()->BroadcastAction(new cActBypass(TString("StartDay")));
    Apply();
    object->Update(row.before);
    EXPECT_EQ(Hints(), row.shownBefore);
    Press(row.at);
    EXPECT_EQ(Get("magic_object_slot_count_1"), 2) << "the press reaches the potion";
    // The press moves the variable from 1 to 2, and that value outlasts the day, which is why the
    // next StartDay arms nothing.
    EXPECT_EQ(Get("hint_click_harvest_spell"), 2);
    EXPECT_EQ(Hints(), "");
    EXPECT_FALSE(potion.HasActionTag(TString("HintClickMe")));
    for (int i = 0; i < 10; ++i) object->Update(1.0f);
    EXPECT_EQ(Hints(), "") << "not forced later in the day";
    Objects()->BroadcastAction(new cActBypass(TString("EndDay")));
    Objects()->BroadcastAction(new cActBypass(TString("StartDay")));
    Apply();
    EXPECT_FALSE(potion.IsHintArmed()) << "nor the next day";
    object.reset();
    // The slot is cleared after the object is gone, so the next row starts from an empty slot and
    // its Install is again a change.
    Set("magic_object_slot_1", 0);
    Apply();
    cHintManager::FindInstance()->DetachHints();
  }
}

TEST_F(MagicObject, BuyingThroughTheBuyActionFillsTheHoveredSlot) {
  auto object = Make(3);
  Set("money", 500);
  Objects()->StartAction(new cActBuyPotion(2, TString("poison0"), 40));
  Apply();
  EXPECT_EQ(Describe(*object), "L3 s1=- s2=- installed=0 ghosts=00 previews=11 lights=00 selected=0");
  EXPECT_EQ(object->GetSlotEffect(0)->fxState, TFxSprite::kActive);
  EXPECT_EQ(object->GetSlotEffect(1)->fxState, TFxSprite::kActive);
  // The point (130, 410) lies 4 to the right of slot 2's place at (126, 410). The purchase takes
  // 40 of the 500 and fills the slot with six charges of kind 2.
  Press(TPoint(kObject.x + 30, kObject.y - 30));
  EXPECT_EQ(Get("magic_object_slot_2"), 2);
  EXPECT_EQ(Get("magic_object_slot_count_2"), 6);
  EXPECT_EQ(Get("money"), 460);
  EXPECT_EQ(Get("day_unlock_potion_bugs"), -3);
  // The tool hands back to the shop's click: the shop look returns.
  for (int i = 0; i < 3; ++i) {
    Objects()->Update(0.1f);
    Apply();
  }
  EXPECT_EQ(Describe(*object),
            "L3 s1=- s2=2@126,410/c6+click installed=1 ghosts=10 previews=00 lights=00 selected=2");
  EXPECT_NE(object->GetSlotEffect(0)->fxState, TFxSprite::kActive);
}

TEST_F(MagicObject, BrokenSettingsBuildAnEmptyObject) {
  WriteAsset("magic_broken.lua", "magic_object = { graphics = 'missing.ini', potion_count = 2 }");
  WriteAsset("magic_none.lua", "this is not a script");
  // The first script is readable but names a missing graphics file and gives a potion count
  // without describing any potion; the second does not parse, and the third does not exist.
  for (const char* config : {"magic_broken.lua", "magic_none.lua", "nowhere.lua", ""}) {
    SCOPED_TRACE(config);
    auto object = Make(2, config);
    EXPECT_EQ(object->GetLevel(), 2);
    EXPECT_TRUE(object->GetFires().empty());
    EXPECT_FALSE(object->HitTest(kObject));
    // Filling the slot, changing its kind and updating have no expectations of their own: the
    // check is that they run through without the potions' settings.
    Set("magic_object_slot_count_1", 3);
    Set("magic_object_slot_1", 1);
    Set("magic_object_slot_1", 2);
    for (int i = 0; i < 3; ++i) object->Update(0.5f);
    object.reset();
    Set("magic_object_slot_1", 0);
    Apply();
  }
}

}  // namespace
