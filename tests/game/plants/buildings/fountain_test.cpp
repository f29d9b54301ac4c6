// The fountain on the garden scene: what it builds from the shipped garden
// 1 configuration, its fill, water pictures, harvests, hint and upgrades
// against the model tools/garden_model/fountain.py over random scripts, the
// edge cases of its levels, lock and badge, and the input it must survive.
#include "game/plants/buildings/fountain.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "engine/ui/text_graphic.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/button_visual.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/support/log_capture.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/python_oracle.h"

namespace {

// Fixture for the fountain tests. Make writes a settings script and a picture INI, sets the level
// and hands back a built fountain. Frames supplies an INI body, and FlyTexts reads back the texts
// a click sent flying. The model test builds its fountains itself, because there building and the
// first notification are separate steps of the script.
class Fountain : public thornmere_test::PlantScene {
 protected:
  // A fountain of the settings (INI written under a name of its own) at the
  // level, as the garden builds it: constructed, then the one notification.
  std::unique_ptr<cGardenFountain> Make(const std::string& lua, const std::string& ini, int level) {
    // The counter goes up before use, so two fountains built in one test have different files and
    // neither reads settings written for the other.
    const std::string name = "fountain_" + std::to_string(++made_);
    WriteAsset(name + ".ini", ini);
    // The lua argument is spliced inside the outer table after graphics, so callers pass bare
    // fields such as "lvl_2 = { ... }". A trailing comma is fine in a Lua table.
    WriteAsset(name + ".lua", "fountain = { graphics = '" + name + ".ini', " + lua + " }");
    // The level is stored before the fountain exists, so the fountain first learns of it from
    // NotifyAll below and not from this change.
    Set("lvl_fountain", level);
    auto fountain = std::make_unique<cGardenFountain>(TString((name + ".lua").c_str()));
    Apply();
    (*vars)->NotifyAll();
    return fountain;
  }
  // Picture i gets alpha i, so an alpha tells which picture is shown. The INI counts from 1 and
  // GetFrame from 0: with n = 4 the last picture is frame 3 with alpha 4. With n = 0 only the
  // count and the layer remain in the section.
  static std::string Frames(int n) {
    std::string out = "[PROGRESS]\nsprite_count = " + std::to_string(n) + "\nlayer = 6\n";
    for (int i = 1; i <= n; ++i)
      out += "tex_" + std::to_string(i) + " = water/frame_" + std::to_string(i) + "\nalpha_" +
             std::to_string(i) + " = " + std::to_string(i) + "\n";
    return out + "[GRAPHICS]\nposition = 300, 200\nlayer = 4\n";
  }
  // Joins the texts of the active effects with a bar. An extra text therefore makes a comparison
  // with a single expected text fail instead of going unnoticed.
  std::string FlyTexts() {
    std::string out;
    cFxFlyText::Registry().ForEachActive([&](const cFxFlyText& text) {
      out += (out.empty() ? "" : "|") + std::string(text.GetSprite()->GetTextGraphic().GetText().CStr());
    });
    return out;
  }
  // Shared by Make and the model test. GoogleTest makes a new fixture object for each test, so the
  // count starts again at 0.
  int made_ = 0;
};

TEST_F(Fountain, BuildsTheFirstGardensFountain) {
  // Loading stays on while the fountain is built and told its first level, and goes off before the
  // restoration further down, whose sound is checked.
  Set("loading_flag", 1);
  // Reads the shipped script instead of one written by Make, so the counts, texture names and
  // productions expected below must change along with that configuration.
  auto fountain = std::make_unique<cGardenFountain>(TString("config/world1/fountain.lua"));
  Set("lvl_fountain", 1);
  (*vars)->NotifyAll();
  Set("loading_flag", 0);
  EXPECT_STREQ(fountain->GetClassName(), "cFountain");
  EXPECT_TRUE(fountain->IsKindOf(cGardenFountain::TypeId()));
  EXPECT_EQ(fountain->GetLevel(), 1);
  EXPECT_EQ(fountain->GetRolloverName(), TString("fountain_rollover"));
  EXPECT_EQ(fountain->GetFrames().size(), 5u);
  EXPECT_TRUE(fountain->HasSprinkler());
  // The sprinkler exists from the start but is hidden at level 1. Reaching level 2 shows it.
  EXPECT_FALSE(fountain->GetSprinkler()->IsVisible());
  EXPECT_EQ(fountain->GetLevelRecord(2).production, 2);
  EXPECT_EQ(fountain->GetLevelRecord(3).sprinklerTexture, TString("game/garden_1/fountain/sprinkler_3"));
  ASSERT_EQ(fountain->GetWaterEffects().size(), 1u);
  const std::shared_ptr<TFxSprite>& water = fountain->GetWaterEffects()[0];
  EXPECT_EQ(water->GetFileName(), TString("fx/fountain_water.lua"));
  EXPECT_EQ(water->GetParameters().count(TString("dSystemAlpha")), 1u);
  for (int level = 1; level <= 3; ++level) {
    const std::shared_ptr<TFxSprite>& effect = fountain->GetLevelEffect(level);
    EXPECT_EQ(effect->GetFileName(), TString::Format("fx/fountain_level_%d.lua", level));
    // All three level effects exist at once, and a change of level only switches which one is
    // visible.
    EXPECT_EQ(effect->IsVisible(), level == 1) << level;
  }
  EXPECT_TRUE(water->Load(water->GetFileName(), false)) << "the shipped water script runs";
  EXPECT_NE(fountain->GetBody()->GetTexture(), nullptr);
  EXPECT_EQ(fountain->GetBadge(), nullptr) << "no badge window here";
  for (const char* tag : {"ShopClick", "StartDay", "EndDay", "FinishGarden", "NullAction"})
    EXPECT_TRUE(fountain->HasActionTag(TString(tag))) << tag;
  // The click tag is held only while there is water to harvest; it appears below once the fountain
  // is full.
  EXPECT_FALSE(fountain->HasActionTag(TString("GameClick")));
  EXPECT_TRUE(fountain->HitTest(fountain->GetPosition()));
  // 200 seconds is far more than the 31 allowed for the level 2 fill below, so a level 1 that
  // filled slowly would still be caught.
  for (int i = 0; i < 200; ++i) fountain->Update(1.0f);
  EXPECT_FALSE(fountain->IsFull()) << "the broken fountain never fills";
  EXPECT_EQ(fountain->GetFrame(), -1);

  // Restored: it fills during the day's click and waits full for a click.
  Set("lvl_fountain", 2);
  EXPECT_EQ(Heard(TakeSounds(), "object_restored.ogg"), 1);
  EXPECT_TRUE(fountain->GetSprinkler()->IsVisible());
  EXPECT_FALSE(fountain->GetLevelEffect(1)->IsVisible());
  EXPECT_TRUE(fountain->GetLevelEffect(2)->IsVisible());
  fountain->OnAction(TString("StartDay"), 1);
  // Starting the day swaps the clickable outline for that of the water. Only the number of points
  // is compared, not their places.
  EXPECT_EQ(fountain->GetHitPolygon().points.size(), fountain->GetWaterArea().points.size());
  // Stops at the first full frame and gives up after 31 one-second steps, so a fill that never
  // ends fails the next check instead of hanging the test.
  for (int i = 0; i < 31 && !fountain->IsFull(); ++i) fountain->Update(1.0f);
  EXPECT_TRUE(fountain->IsFull());
  EXPECT_EQ(fountain->GetFrame(), 4);
  EXPECT_TRUE(fountain->HasActionTag(TString("GameClick")));
  EXPECT_EQ(water->fxState, TFxSprite::kActive);
}

// ---- against the model ----------------------------------------------------------------

// Random operation scripts in the model's language (tools/garden_model/fountain.py).
std::string MakeScript(int runs) {
  // The seed is fixed and the standard fixes the output of mt19937, so each run of the test gets
  // the same script. Adding, removing or reordering a draw changes everything generated after it.
  std::mt19937 gen(20261215);
  // Gives 0 to n - 1, so n must be above zero. A plain remainder is used because the results of
  // the standard distributions differ between libraries.
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  // Nine significant digits are enough to bring any float back exactly. 0.016f is written as
  // 0.0160000008, so both sides start from the same value and not from a rounded one.
  auto number = [](float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return std::string(text);
  };
  std::ostringstream out;
  for (int run = 0; run < runs; ++run) {
    out << "run " << gen() << "\n";
    for (int level = 1; level <= 3; ++level) {
      out << "production " << level << " " << pick(5) << "\n";
      out << "times " << level;
      // One to three fill times, each from 0.5 to 6 seconds in half-second steps. The count is
      // drawn once, when the loop starts.
      for (int n = 1 + pick(3); n > 0; --n) out << " " << number(static_cast<float>(1 + pick(12)) * 0.5f);
      out << "\n";
    }
    // From 0 to 5 pictures, so fountains with none and with a single one are covered too.
    out << "frames " << pick(6) << "\n";
    // Capacity runs from 3 to 12 and the starting water from 0 to 5, so some runs begin with more
    // water than the barrel holds, such as 5 in a barrel of 3.
    out << "var waterbarrel_capacity " << 3 + pick(10) << "\n";
    out << "var water " << pick(6) << "\n";
    // A quarter of the runs start with 2, the value a click on a full fountain leaves behind.
    out << "var hint_click_fountain " << (pick(4) == 0 ? 2 : 0) << "\n";
    out << "var day_elapsed " << pick(3) << "\n";
    const bool loading = pick(3) == 0;
    // The saved charge is 0 to 7 while a fill time is at most 6, so some loads resume at or past
    // the end of the fill.
    if (loading) out << "var loading_flag 1\nvar fountain_charge " << pick(8) << "\n";
    // A third of the runs start unbuilt (level 0) and are restored at once,
    // which sets the click hint going.
    const bool fresh = pick(3) == 0;
    // The order matters: the level is stored, then the fountain is built, then it is told. In a
    // fresh run that is also loading, the restoration to level 2 comes while the loading flag is
    // still 1.
    out << "var lvl_fountain " << (fresh ? 0 : 1 + pick(3)) << "\nbuild\nnotify\n";
    if (fresh) out << "level 2\n";
    if (loading) out << "var loading_flag 0\n";
    for (int op = 30 + pick(30); op > 0; --op) {
      // Of the 14 outcomes, 0 to 4 are one operation each, 5 to 7 are clicks and the remaining six
      // are updates, so time passes often enough for fills to finish between the other events.
      switch (pick(14)) {
        case 0: out << "level " << 1 + pick(3) << "\n"; break;
        case 1: out << "var water " << pick(12) << "\n"; break;
        case 2: out << "action " << (pick(3) == 0 ? "ShopClick" : "GameClick") << "\n"; break;
        case 3: out << "event StartDay 1\n"; break;
        case 4: out << "var day_elapsed " << pick(4) << "\n"; break;
        case 5:
        case 6:
        case 7:
          // The other tests click with event number 3. A third of the clicks here carry 1 instead,
          // so the handling of the number is compared as well.
          out << "event " << (pick(4) == 0 ? "HintClickMe" : "GameClick") << " " << (pick(3) == 0 ? 1 : 3)
              << "\n";
          break;
        default: {
          // From a short frame to one of 2.5 seconds, which can run past a whole fill of 0.5
          // seconds in a single update.
          static const float kFrames[] = {0.016f, 0.1f, 0.5f, 1.0f, 2.5f};
          out << "update " << number(kFrames[pick(5)]) << "\n";
        }
      }
    }
    out << "end\n";
  }
  return out.str();
}

TEST_F(Fountain, MatchesTheModelOverRandomScripts) {
  const std::string model = thornmere_test::SourceDir() + "/tools/garden_model/fountain.py";
  const std::string script = MakeScript(60);
  // The model is run as a main program. Its argument list is rebuilt first, so that it sees its
  // own name followed by the script argument.
  std::optional<std::string> expected = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['fountain.py', sys.argv[1]]\nrunpy.run_path('" + model +
          "', run_name='__main__')\n",
      script);
  // Without Python there is nothing to compare with, so the test is skipped and not failed.
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  // Guards the comparison itself: if no script led to a hint, equal traces would prove nothing
  // about the hint.
  ASSERT_NE(expected->find(" hint\n"), std::string::npos) << "the scripts reach the click hint";

  std::ostringstream trace;
  std::unique_ptr<cGardenFountain> fountain;
  std::string lua, ini;
  int production[3] = {}, frames = 0, tick = 0;
  std::string times[3];
  std::istringstream lines(script);
  std::string line;
  auto setAction = [&](const std::string& name) {
    Objects()->StartAction(new cActPersistent(TString(name.c_str())));
    Apply();
  };
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "run") {
      uint32_t seed = 0;
      words >> seed;
      // The old fountain goes before the variables are zeroed, so it cannot react to the reset and
      // disturb the new run.
      fountain.reset();
      // The game's generator takes the run's seed, which makes random choices repeatable. The
      // closing rng line then shows whether both sides drew equally often.
      GetGameRandom().Seed(seed);
      for (const char* name : {"lvl_fountain", "water", "waterbarrel_capacity", "hint_click_fountain",
                               "day_elapsed", "loading_flag", "fountain_charge", "lock_fountain"})
        Set(name, 0);
      // The run line itself is not counted, so the operation after it is tick 1.
      frames = tick = 0;
      DeleteAllEffects();
      setAction("GameClick");
      continue;
    }
    // Every later line counts, even those that only collect settings and leave no trace, so a tick
    // is the line's place within its run.
    ++tick;
    if (op == "production") {
      int level = 0;
      words >> level;
      // Levels are 1 to 3 in the script and 0 to 2 in the arrays. The figures are only kept here
      // until the build line turns them into a settings file.
      words >> production[level - 1];
    } else if (op == "times") {
      int level = 0;
      words >> level;
      std::string rest, value;
      while (words >> value) rest += (rest.empty() ? "" : ", ") + value;
      times[level - 1] = rest;
    } else if (op == "frames") {
      words >> frames;
    } else if (op == "build") {
      std::string settings;
      for (int level = 1; level <= 3; ++level)
        settings += "lvl_" + std::to_string(level) +
                    " = { production = " + std::to_string(production[level - 1]) + ", production_time = { " +
                    times[level - 1] + " } }, ";
      // The notification comes with "notify"; Make's own pass is undone by
      // building here directly.
      const std::string name = "model_" + std::to_string(++made_);
      WriteAsset(name + ".ini", Frames(frames));
      WriteAsset(name + ".lua", "fountain = { graphics = '" + name + ".ini', " + settings + " }");
      fountain = std::make_unique<cGardenFountain>(TString((name + ".lua").c_str()));
      Apply();
    } else if (op == "var") {
      std::string name;
      int value = 0;
      words >> name >> value;
      (*vars)->SetNotify(false);
      // Stored with notification off, so this is a silent change that the fountain meets when it
      // next reads the variable. The level operation below leaves notification on.
      Set(name.c_str(), value);
      (*vars)->SetNotify(true);
    } else if (op == "level") {
      int value = 0;
      words >> value;
      Set("lvl_fountain", value);
    } else if (op == "notify") {
      const int value = Get("lvl_fountain");
      // Delivers the first notification to the fountain directly, with the current level as both
      // values.
      fountain->OnContextChanged(TString("lvl_fountain"), value, value);
    } else if (op == "action") {
      std::string name;
      words >> name;
      setAction(name);
    } else if (op == "update") {
      float dt = 0.0f;
      words >> dt;
      fountain->Update(dt);
    } else if (op == "event") {
      std::string name;
      int event = 0;
      words >> name >> event;
      fountain->OnAction(TString(name.c_str()), event);
    } else if (op == "end") {
      // One more draw exposes a differing number of random draws even where the visible states
      // agree.
      trace << "rng " << GetGameRandom().Next() << "\n";
      continue;
    }
    // Before the build line there is no state to write, though the tick has already moved on.
    if (!fountain) continue;
    // The hint line comes before the state line of the same tick. Clearing the hint keeps it from
    // being reported again on later ticks.
    if (overlay->GetCurrentHint()) {
      trace << tick << " hint\n";
      ClearHints();
    }
    trace << tick << " " << fountain->GetFrame() << " " << (fountain->IsFull() ? 1 : 0) << " " << Get("water")
          << "\n";
  }
  fountain.reset();
  EXPECT_TRUE(thornmere_test::SameLines(*expected, trace.str()));
  TakeSounds();
}

// ---- edge cases -----------------------------------------------------------------------

// A level's production or fill time that is not given, is negative, is no
// number or lies past its field's range is refused: the first garden's
// figure of that level is used, and one line names the file, the field, the
// text and the value used.
TEST_F(Fountain, AFigureThatCannotBeUsedFallsBackAndIsToldOnce) {
  // Values go into the script as raw Lua: 'two' is a string, 0/0 is not a number, and 1e40 is a
  // valid Lua number too large for a float. For 0/0 the expected text stops at the quote, because
  // its printed form differs between platforms.
  struct Case {
    const char* production;  // as written, or null for none
    const char* time;
    int producing;
    float filling;
    const char* logged;  // part of the line, or null for none
  } const cases[] = {
      {"4", "{ 6, 7 }", 4, 6.0f, nullptr},
      {nullptr, "6", 2, 6.0f, "lvl_2.production is not given; 2 is used"},
      {"-1", "6", 2, 6.0f, "lvl_2.production = \"-1\" is not a whole number from 0 to 10000; 2 is used"},
      {"'two'", "6", 2, 6.0f, "lvl_2.production = \"two\" is not"},
      {"0/0", "6", 2, 6.0f, "lvl_2.production = \""},
      {"1e40", "6", 2, 6.0f, "lvl_2.production = \"1e+40\" is not"},
      {"2.5", "6", 2, 6.0f, "lvl_2.production = \"2.5\" is not"},
      {"3", nullptr, 3, 20.0f, "lvl_2.production_time is not given; 20 is used"},
      {"3", "-6", 3, 20.0f, "lvl_2.production_time = \"-6\" is not a number from 0 to 86400; 20 is used"},
      {"3", "{ 6, 'soon' }", 3, 6.0f, "lvl_2.production_time[2] = \"soon\" is not"},
      {"3", "1e40", 3, 20.0f, "lvl_2.production_time = \"1e+40\" is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.production ? c.production : "none") + " / " + (c.time ? c.time : "none"));
    // A new capture for each case, begun before the fountain is built, so that only this case's
    // lines are searched.
    thornmere_test::LogCapture log;
    std::string level = "lvl_2 = { ";
    if (c.production) level += std::string("production = ") + c.production + ", ";
    if (c.time) level += std::string("production_time = ") + c.time + ", ";
    // Levels 1 and 3 are given in full. Otherwise their own fallbacks would be logged, and the
    // case that expects no " is used" line would fail.
    auto fountain = Make("lvl_1 = { production = 0, production_time = 1 }, " + level +
                             "}, lvl_3 = { production = 3, production_time = 5 }",
                         Frames(2), 2);
    EXPECT_EQ(fountain->GetLevelRecord(2).production, c.producing);
    const std::vector<float>& values = fountain->GetLevelRecord(2).fill.GetValues();
    ASSERT_FALSE(values.empty());
    // Only the first time is checked. In the case { 6, 'soon' } the bad second entry is reported
    // while the good first one stays 6.
    EXPECT_EQ(values[0], c.filling);
    const std::string said = log.LogText();
    if (c.logged) {
      const std::size_t at = said.find(c.logged);
      EXPECT_NE(at, std::string::npos) << said;
      // The search resumes one character past the first find. If nothing was found, npos + 1 wraps
      // to 0 and the whole text is searched again in vain, so only the first expectation fails.
      EXPECT_EQ(said.find(c.logged, at + 1), std::string::npos) << "told twice:\n" << said;
    } else {
      EXPECT_EQ(said.find(" is used"), std::string::npos) << said;
    }
  }
}

TEST_F(Fountain, HarvestsAsMuchAsTheBarrelTakes) {
  // The harvest is the smaller of production and room: with 7 of 10 in the barrel and production
  // 5, 3 are taken and the water ends at 10. Water already above capacity stays at 12 and is not
  // cut down.
  const struct {
    const char* what;
    int water, capacity, want;
    const char* text;
    const char* sound;
  } cases[] = {
      {"room 3 of production 5", 7, 10, 10, "+3 water", "fountain_click.ogg"},
      {"room for all", 0, 10, 5, "+5 water", "fountain_click.ogg"},
      {"no room", 10, 10, 10, "The water barrel is full!", "plant_is_dead.ogg"},
      {"more water than room counts as full", 12, 10, 12, "The water barrel is full!", "plant_is_dead.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto fountain = Make("lvl_2 = { production = 5, production_time = 4 }", Frames(3), 2);
    // A single step equal to the fill time is enough, so reaching the time exactly counts as full.
    fountain->Update(4.0f);
    ASSERT_TRUE(fountain->IsFull());
    Set("water", c.water);
    Set("waterbarrel_capacity", c.capacity);
    // The previous case left this at 2, which would hide a click that fails to set it.
    Set("hint_click_fountain", 0);
    // Empties the recorded sounds, so the count below covers the click alone.
    TakeSounds();
    fountain->OnAction(TString("GameClick"), 3);
    EXPECT_EQ(Get("water"), c.want);
    // Set even when the barrel had no room, so a refused click counts for the hint as well.
    EXPECT_EQ(Get("hint_click_fountain"), 2);
    EXPECT_EQ(FlyTexts(), c.text);
    EXPECT_EQ(Heard(TakeSounds(), c.sound), 1);
    const bool harvested = c.want > c.water;
    // A refused click keeps the water and the click tag, so the player can try again once there is
    // room.
    EXPECT_EQ(fountain->IsFull(), !harvested);
    EXPECT_EQ(fountain->HasActionTag(TString("GameClick")), !harvested);
    EXPECT_EQ(cFxFlyImage::GetActiveCount(), harvested ? 1u : 0u);
    // Clears the flying texts and images so the next case counts from none.
    DeleteAllEffects();
  }
}

TEST_F(Fountain, UpgradesAndTheSavedCharge) {
  const std::string lua =
      "lvl_1 = { production_time = 9 }, lvl_2 = { production = 2, production_time = 10 }, "
      "lvl_3 = { production = 3, production_time = 8 }";
  {
    SCOPED_TRACE("a full level 2 makes level 3 full at once, with the last picture");
    auto fountain = Make(lua, Frames(4), 2);
    fountain->Update(10.0f);
    ASSERT_TRUE(fountain->IsFull());
    Set("lvl_fountain", 3);
    EXPECT_TRUE(fountain->IsFull());
    // The charge becomes 1000, not level 3's own fill time of 8 seconds.
    EXPECT_FLOAT_EQ(fountain->GetWaterCharge(), 1000.0f);
    EXPECT_EQ(fountain->GetFrame(), 3);
    EXPECT_FLOAT_EQ(fountain->GetWaterAlpha(), 4.0f);
  }
  {
    SCOPED_TRACE("a filling level 2 starts level 3 empty");
    auto fountain = Make(lua, Frames(4), 2);
    fountain->Update(6.0f);
    Set("lvl_fountain", 3);
    EXPECT_FALSE(fountain->IsFull());
    // The 6 seconds gained at level 2 are dropped, not carried over into level 3's fill.
    EXPECT_FLOAT_EQ(fountain->GetWaterCharge(), 0.0f);
    EXPECT_EQ(fountain->GetFrame(), -1);
  }
  {
    SCOPED_TRACE("without pictures a full upgrade shows none");
    auto fountain = Make(lua, Frames(0), 2);
    fountain->Update(10.0f);
    Set("lvl_fountain", 3);
    EXPECT_TRUE(fountain->IsFull());
    // The last picture of none has no valid index, so the frame stays at -1 and the sprite is
    // hidden.
    EXPECT_EQ(fountain->GetFrame(), -1);
    EXPECT_FALSE(fountain->GetWaterSprite()->IsVisible());
  }
  {
    SCOPED_TRACE("a saved charge of 37 resumes the fill at 37 seconds");
    // The flag and the saved charge must both be set before Make, since the fountain takes up the
    // charge during the notification inside it.
    Set("loading_flag", 1);
    Set("fountain_charge", 37);
    auto fountain = Make("lvl_2 = { production = 2, production_time = 60 }", Frames(5), 2);
    Set("loading_flag", 0);
    EXPECT_FLOAT_EQ(fountain->GetWaterCharge(), 37.0f);
    EXPECT_EQ(fountain->GetFrame(), 2);  // floor(4 x 37 / 60)
    // Put back to 0 so that the fountains built after this block do not meet a saved charge.
    Set("fountain_charge", 0);
  }
  {
    SCOPED_TRACE("one picture: shown as soon as any water is in");
    auto fountain = Make(lua, Frames(1), 2);
    EXPECT_EQ(fountain->GetFrame(), -1);
    fountain->Update(0.01f);
    // With one picture the index can only be 0, so the sole change is from -1 when empty to 0
    // after the first hundredth of a second.
    EXPECT_EQ(fountain->GetFrame(), 0);
    fountain->Update(9.0f);
    EXPECT_EQ(fountain->GetFrame(), 0);
  }
  {
    SCOPED_TRACE("levels outside 1 to 3 are ignored");
    auto fountain = Make(lua, Frames(2), 2);
    for (int odd : {0, 4, -1}) {
      Set("lvl_fountain", odd);
      EXPECT_EQ(fountain->GetLevel(), 2);
    }
    EXPECT_NE(LogText().find("\"lvl_fountain\" is 4"), std::string::npos);
  }
  TakeSounds();
}

TEST_F(Fountain, TheLockAndTheBadge) {
  Run("MakeDialog { Window { name = 'shop', x = 0, y = 0, w = 400, h = 300, "
      "ButtonVisual { name = 'badge_fountain', x = 20, y = 20, w = 40, h = 40 } } }");
  // Lock 1 hides the badge, takes its tag and ignores the shop. Level 3 also loses badge and tag,
  // having no further upgrade to offer here, yet still answers the shop.
  const struct {
    int lock, level;
    bool visible, tagged, answersShop;
  } cases[] = {
      {0, 2, true, true, true},
      {1, 2, false, false, false},
      {0, 3, false, false, true},
      {2, 2, false, true, false},  // 2 ignores the shop but leaves the badge's tag
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("lock " + std::to_string(c.lock) + " level " + std::to_string(c.level));
    Set("lock_fountain", c.lock);
    // Each case begins again from the unbuilt level, whatever the one before left.
    Set("lvl_fountain", 0);
    TWindow* found = manager->GetRootWindow()->FindChild(TString("badge_fountain"), -1);
    // The kind is checked before the static cast below, which does no check of its own.
    ASSERT_TRUE(found && found->IsKindOf(cButtonVisual::GetCreator()));
    auto* badge = static_cast<cButtonVisual*>(found);
    // Added afresh because an earlier case may have removed it from this same window. It must be
    // there before Make, which decides whether it stays.
    badge->AddActionTag(TString("ShopClick"));
    auto fountain = Make("lvl_2 = { production_time = 5 }", Frames(2), c.level);
    ASSERT_EQ(fountain->GetBadge(), badge);
    EXPECT_EQ(badge->IsVisible(), c.visible);
    EXPECT_EQ(badge->HasActionTag(TString("ShopClick")), c.tagged);
    TakeSounds();
    fountain->OnAction(TString("ShopClick"), 4);
    EXPECT_EQ(fountain->GetHighlight()->IsVisible(), c.answersShop);
    EXPECT_EQ(Heard(TakeSounds(), "jug_rollover.ogg"), c.answersShop ? 1 : 0);
    fountain->OnAction(TString("FinishGarden"), 1);
    EXPECT_FALSE(badge->IsVisible());
  }
}

TEST_F(Fountain, TheClickHintWaitsFiveSecondsOfAFullFountainOnce) {
  // Set before level 2 is reached, because the fountain records the day of that change; it is read
  // back as 3 below.
  Set("day_elapsed", 3);
  Set("lvl_fountain", 0);
  auto fountain = Make("lvl_2 = { production = 1, production_time = 2 }", Frames(2), 1);
  Set("lvl_fountain", 2);
  EXPECT_FALSE(fountain->IsHintPending()) << "restored from level 1, not from 0";
  EXPECT_EQ(fountain->GetLevel2Day(), 3);
  Set("day_elapsed", 4);
  fountain->OnAction(TString("StartDay"), 1);
  // Day 4 is later than the recorded day 3, so starting it sets the hint going even though the
  // restoration itself did not.
  EXPECT_TRUE(fountain->IsHintPending());
  fountain->Update(2.0f);
  ASSERT_TRUE(fountain->IsFull());
  // The delay runs from the frame that filled it.
  fountain->Update(2.9f);
  // The 2 seconds of the filling frame count in full: 2.0 + 2.9 = 4.9, just short of five.
  EXPECT_EQ(Hints(), "");
  fountain->Update(0.2f);
  // Now 5.1 seconds have passed. With the fountain at 300, 200, as Frames places it, the text lies
  // 70 right and 115 up, and the arrow 5 right.
  EXPECT_EQ(Hints(), "hint_click_fountain@370,85 arrow_click@305,200/90");
  EXPECT_TRUE(fountain->HasActionTag(TString("HintClickMe")));
  // No longer pending once shown, so further updates do not bring it up a second time.
  EXPECT_FALSE(fountain->IsHintPending());
  // The hint's click harvests as the day's click does.
  Set("waterbarrel_capacity", 5);
  fountain->OnAction(TString("HintClickMe"), 3);
  EXPECT_EQ(Get("water"), 1);
  EXPECT_EQ(Get("hint_click_fountain"), 2);
  // The hint's tag goes with the harvest, so the same click cannot be answered twice.
  EXPECT_FALSE(fountain->HasActionTag(TString("HintClickMe")));
  TakeSounds();
}

TEST_F(Fountain, SurvivesMissingAndBrokenSettings) {
  for (const char* config : {"no_such_fountain.lua", ""}) {
    SCOPED_TRACE(config);
    Set("lvl_fountain", 2);
    // Built directly, since Make would write working settings first.
    auto fountain = std::make_unique<cGardenFountain>(TString(config));
    (*vars)->NotifyAll();
    // The level is still followed when no settings could be read.
    EXPECT_EQ(fountain->GetLevel(), 2);
    fountain->Update(1.0f);
    fountain->OnAction(TString("GameClick"), 3);
    EXPECT_GE(Get("water"), 0);
    // Without settings there is no outline to hit, so even the fountain's own position misses.
    EXPECT_FALSE(fountain->HitTest(fountain->GetPosition()));
  }
  DeleteAllEffects();
  TakeSounds();
}

}  // namespace
