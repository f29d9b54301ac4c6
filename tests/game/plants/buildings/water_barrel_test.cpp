// The water barrel on the garden scene, built from the shipped script and
// INI: the gauge's crop, the level and water it follows through the game
// variables (capacity, lid, effect, restore sound), the rollover in the shop
// and in the water tutorial with the tutorial's five writes, the hover that
// carries over onto the panel's picture, and the levels and amounts it has
// no sensible picture for.
#include "game/plants/buildings/water_barrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/vars/context_manager.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/source_dir.h"

namespace {

constexpr const char* kConfig = "config/common/waterbarrel.lua";

// Every change of the variables it listens to, as "name=value".
class WriteLog : public cContextListener {
 public:
  void OnContextChanged(const TString& name, int, int newValue) override {
    writes.push_back(std::string(name.CStr()) + "=" + std::to_string(newValue));
  }
  std::vector<std::string> writes;
};

class WaterBarrel : public thornmere_test::PlantScene {
 protected:
  // The barrel as the garden builds it: constructed, then the one
  // notification pass with the stored level and water.
  std::unique_ptr<cGardenWaterBarrel> Build(int level, int water, const char* config = kConfig) {
    Set("lvl_water_barrel", level);
    Set("water", water);
    auto barrel = std::make_unique<cGardenWaterBarrel>(TString(config));
    Apply();
    (*vars)->NotifyAll();
    return barrel;
  }
  static int Capacity(int level) { return thornmere_test::BarrelCapacity(level); }
  // The rows of the 70-row gauge that show water of capacity: the lower
  // part, the cut row rounded toward the top.
  static int Rows(int water, int capacity) {
    return 70 - static_cast<int>(std::trunc(70.0 - 70.0 * water / capacity));
  }
  static std::string Texture(const cSpriteExt& sprite) {
    return sprite.GetTexture() ? std::string(sprite.GetTexture()->GetFileName().CStr()) : "";
  }
  // "open"/"closed" from the body's picture, with the effect's state.
  static std::string Lid(const cGardenWaterBarrel& barrel) {
    const bool openPicture = Texture(*barrel.GetBody()).find("water_barrel_open") != std::string::npos;
    const bool running = barrel.GetOpenEffect()->fxState == TFxSprite::kActive;
    return std::string(openPicture ? "open" : "closed") + (running ? "+fx" : "");
  }
  // The gauge's visible rows: its source rectangle's height.
  static int GaugeRows(const cSpriteExt& gauge) {
    const TRect r = gauge.GetSourceRect();
    return r.bottom - r.top;
  }
};

TEST(WaterBarrelFill, CropsTheLowerFractionAnchoredAtTheBottomCentre) {
  const struct {
    double fraction;
    int top;
    float offsetY;
  } cases[] = {
      {0.25, 37, 13.0f},  // 37.5 truncated
      {0.0, 50, 0.0f},    // nothing shows
      {1.0, 0, 50.0f},    // the whole picture
      {1.5, 0, 50.0f},    // more than full: held to full
      {-0.5, 50, 0.0f},   // below empty: held to empty
      {std::numeric_limits<double>::quiet_NaN(), 50, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    cSpriteExt gauge;
    cGardenWaterBarrel::SetFill(gauge, c.fraction, TRect(0, 0, 24, 50));
    EXPECT_TRUE(gauge.HasSourceRect());
    EXPECT_EQ(gauge.GetSourceRect(), TRect(0, c.top, 24, 50));
    EXPECT_EQ(gauge.GetWrappedSpec().offset, TVec2(12.0f, c.offsetY));
  }
}

TEST_F(WaterBarrel, BuildsFromTheShippedConfiguration) {
  auto barrel = Build(1, 2);
  EXPECT_STREQ(barrel->GetClassName(), "cWaterBarrel");
  EXPECT_TRUE(barrel->IsKindOf(cGardenWaterBarrel::TypeId()));
  EXPECT_TRUE(barrel->IsKindOf(cGameObject::TypeId()));
  EXPECT_EQ(barrel->GetLevel(), 1);
  EXPECT_EQ(barrel->GetRolloverName(), TString("water_rollover"));
  for (int level = 1; level <= 3; ++level) EXPECT_EQ(barrel->GetLevelRecord(level).capacity, Capacity(level));
  ASSERT_GT(Capacity(1), 2);
  EXPECT_EQ(Get("waterbarrel_capacity"), Capacity(1));
  EXPECT_EQ(barrel->GetFillRect(), TRect(0, 0, 24, 70));
  EXPECT_EQ(barrel->GetFillOffset(), TPoint(0, 6));
  EXPECT_EQ(GaugeRows(*barrel->GetFill()), Rows(2, Capacity(1)));
  EXPECT_EQ(GaugeRows(*barrel->GetHoverFill()), Rows(2, Capacity(1)));
  EXPECT_FALSE(barrel->GetHoverFill()->IsVisible());
  EXPECT_EQ(barrel->GetOpenEffect()->GetFileName(), TString("fx/water_barrel_open.lua"));
  EXPECT_TRUE(barrel->GetOpenEffect()->Load(barrel->GetOpenEffect()->GetFileName(), false))
      << "the shipped effect script runs";
  const TPoint at = barrel->GetPosition();
  EXPECT_TRUE(barrel->HitTest(at));
  EXPECT_FALSE(barrel->HitTest(TPoint(at.x + 60, at.y)));
  for (const char* tag : {"ShopClick", "ActWaterTutorial", "StartDay", "EndDay", "NightRain", "NullAction"})
    EXPECT_TRUE(barrel->HasActionTag(TString(tag))) << tag;
  TakeSounds();
}

// The edge cases of the level and the water, one row each: the level and
// water it is built with, what then changes, and what it must show.
TEST_F(WaterBarrel, FollowsItsLevelAndTheWater) {
  struct Step {
    const char* name;
    int value;
  };
  struct Case {
    const char* what;
    int level, water;
    std::vector<Step> steps;
    int wantLevel;
    const char* wantLid;
    int wantRows;  // of 70
    int restoreSounds;
  };
  const int one = Capacity(1), two = Capacity(2);
  ASSERT_GT(one, 2);
  ASSERT_GT(two, one);
  const Case cases[] = {
      {"restored silently at level 2, 3 below its capacity",
       2,
       two - 3,
       {},
       2,
       "open+fx",
       Rows(two - 3, two),
       0},
      {"restored full", 2, two, {}, 2, "closed", 70, 0},
      // A full barrel made larger is full at its new size (the day after
      // an upgrade starts with what the barrel holds); one short of full
      // keeps its water.
      {"upgraded full 1 -> 2 plays once, full", 1, one, {{"lvl_water_barrel", 2}}, 2, "closed", 70, 1},
      {"upgraded short of full keeps its water",
       1,
       one - 2,
       {{"lvl_water_barrel", 2}},
       2,
       "open+fx",
       Rows(one - 2, two),
       1},
      {"the same level again changes nothing",
       1,
       one - 2,
       {{"lvl_water_barrel", 2}, {"lvl_water_barrel", 2}},
       2,
       "open+fx",
       Rows(one - 2, two),
       1},
      {"rising to the capacity closes the lid", 1, one - 2, {{"water", one}}, 1, "closed", 70, 0},
      {"falling again leaves it closed",
       1,
       one - 2,
       {{"water", one}, {"water", 1}},
       1,
       "closed",
       Rows(1, one),
       0},
      {"empty shows nothing", 3, 0, {}, 3, "open+fx", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto barrel = Build(c.level, c.water);
    TakeSounds();
    for (const Step& step : c.steps) Set(step.name, step.value);
    EXPECT_EQ(barrel->GetLevel(), c.wantLevel);
    EXPECT_EQ(Get("waterbarrel_capacity"), Capacity(c.wantLevel));
    EXPECT_EQ(Lid(*barrel), c.wantLid);
    EXPECT_EQ(GaugeRows(*barrel->GetFill()), c.wantRows);
    EXPECT_EQ(Heard(TakeSounds(), "object_restored.ogg"), c.restoreSounds);
  }
}

// The full gauge stands on the barrel, below its lid, at every level: each
// of its pixels lies on a pixel of the barrel's picture, closed and open,
// and its top at least 8 px below the picture's first row (the lid; the
// full gauge once stuck out above the barrel).
TEST_F(WaterBarrel, TheFullGaugeStandsOnTheBarrelBelowItsLid) {
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    auto barrel = Build(level, Capacity(level));
    ASSERT_EQ(Lid(*barrel), "closed");
    std::string closed = Texture(*barrel->GetBody());
    // The texture's file name, without its type.
    closed = closed.substr(0, closed.find('.'));
    // Each picture's rectangle around its sprite's place.
    auto placed = [](cSpriteExt& sprite) {
      TRect r;
      sprite.GetRect(r, TDrawSpec(), 0);
      const TVec2 at = sprite.GetPosition();
      const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
      return TRect(r.left + x, r.top + y, r.right + x, r.bottom + y);
    };
    const TRect body = placed(*barrel->GetBody()), gauge = placed(*barrel->GetFill());
    ASSERT_EQ(gauge.Height(), GaugeRows(*barrel->GetFill()));
    ASSERT_GT(gauge.Height(), 0);
    // The open barrel's picture is the same size, with the water for a lid.
    for (const std::string& file : {closed, closed + "_open"}) {
      SCOPED_TRACE(file);
      rtest::Image picture;
      ASSERT_TRUE(rtest::ReadPng(thornmere_test::BuildDir() + "/bin/assets/" + file + ".png", &picture));
      ASSERT_EQ(picture.width, body.Width());
      int firstRow = picture.height;
      for (int y = 0; y < picture.height && firstRow == picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
          if ((picture.At(x, y) >> 24) > 0) {
            firstRow = y;
            break;
          }
      EXPECT_GE(gauge.top - body.top, firstRow + 8) << "the gauge reaches the lid";
      for (int y = gauge.top; y < gauge.bottom; ++y)
        for (int x = gauge.left; x < gauge.right; ++x) {
          const int u = x - body.left, v = y - body.top;
          const bool onBarrel =
              u >= 0 && v >= 0 && u < picture.width && v < picture.height && (picture.At(u, v) >> 24) == 255;
          ASSERT_TRUE(onBarrel) << "the gauge's pixel (" << x << ", " << y << ") is off the barrel";
        }
    }
  }
}

TEST_F(WaterBarrel, TheDayClosesTheLidAndItsEndOpensItWhenNotFull) {
  auto barrel = Build(1, 2);
  EXPECT_EQ(Lid(*barrel), "open+fx");
  barrel->OnAction(TString("StartDay"), 1);
  EXPECT_EQ(Lid(*barrel), "closed");
  Set("water", 4);
  EXPECT_EQ(Lid(*barrel), "closed");
  barrel->OnAction(TString("EndDay"), 1);
  EXPECT_EQ(Lid(*barrel), "open+fx");
  EXPECT_EQ(Get("water"), 4) << "the garden's entry also sets the barrel up with EndDay: no rain then";
  barrel->OnAction(TString("NightRain"), 1);
  EXPECT_EQ(Get("water"), Capacity(1));
  EXPECT_EQ(Lid(*barrel), "closed") << "the rain filled it";
  Set("water", Capacity(1));
  barrel->OnAction(TString("EndDay"), 1);
  EXPECT_EQ(Lid(*barrel), "closed");
}

// The night's rain: each day that ran to its end fills the shipped barrel
// to what its level holds (the figure the shop's panel shows for it), so an
// upgraded barrel starts the day after a dry one with its larger amount; the
// day's start and the setting up with EndDay add nothing.
TEST_F(WaterBarrel, EachDaysEndFillsTheShippedBarrelToWhatItsLevelHolds) {
  const struct {
    int level, water;
  } cases[] = {
      {1, 0}, {1, 3}, {1, 5},  {1, 8},  // more than room stays as it is
      {2, 0}, {2, 4}, {2, 10}, {3, 0}, {3, 12}, {3, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.water));
    auto barrel = Build(c.level, c.water);
    const int holds = Get("waterbarrel_capacity");
    EXPECT_EQ(holds, barrel->GetLevelRecord(c.level).capacity);
    EXPECT_EQ(barrel->GetRefill(), holds);
    barrel->OnAction(TString("StartDay"), 1);
    barrel->OnAction(TString("EndDay"), 1);
    EXPECT_EQ(Get("water"), c.water);
    barrel->OnAction(TString("NightRain"), 1);
    EXPECT_EQ(Get("water"), std::max(c.water, holds));
  }
}

// A refill is a level's own, else the table's for every level, else the
// level's capacity. One that is no whole number of 0 or more is told in the
// log: the table's falls back to the default, a level's to what the level
// would have without it.
TEST_F(WaterBarrel, ARefillThatIsNoWholeNumberFallsBackAndIsLogged) {
  const struct {
    const char* refill;  // the table's text, or null for none
    const char* level2;  // the second level's text, or null for none
    int used1, used2;    // the refill of levels 1 and 2 (capacities 10, 20)
    const char* logged;  // part of the log line, or "" for none
  } cases[] = {
      {"3", nullptr, 3, 3, ""},
      {"0", nullptr, 0, 0, ""},
      {nullptr, nullptr, 10, 20, ""},
      {nullptr, "7", 10, 7, ""},
      {"3", "7", 3, 7, ""},
      {"-2", nullptr, cGardenWaterBarrel::kDefaultRefill, cGardenWaterBarrel::kDefaultRefill,
       "not a whole number"},
      {"2.5", nullptr, cGardenWaterBarrel::kDefaultRefill, cGardenWaterBarrel::kDefaultRefill,
       "not a whole number"},
      {"0/0", nullptr, cGardenWaterBarrel::kDefaultRefill, cGardenWaterBarrel::kDefaultRefill,
       "not a whole number"},
      {"'lots'", nullptr, cGardenWaterBarrel::kDefaultRefill, cGardenWaterBarrel::kDefaultRefill,
       "not a whole number"},
      {"1e300", nullptr, cGardenWaterBarrel::kDefaultRefill, cGardenWaterBarrel::kDefaultRefill,
       "not a whole number"},
      {nullptr, "-1", 10, 20, "lvl_2.refill"},
      {"3", "'lots'", 3, 3, "lvl_2.refill"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.refill ? c.refill : "none") + " / " + (c.level2 ? c.level2 : "none"));
    WriteAsset("refill_barrel.lua",
               std::string("waterbarrel = { graphics = 'config/common/waterbarrel.ini', ") +
                   (c.refill ? std::string("refill = ") + c.refill + ", " : "") +
                   "lvl_1 = { capacity = 10 }, lvl_2 = { capacity = 20" +
                   (c.level2 ? std::string(", refill = ") + c.level2 : "") +
                   " }, "
                   "lvl_3 = { capacity = 30 } }");
    const size_t logBefore = LogText().size();
    auto barrel = Build(1, 1, "refill_barrel.lua");
    EXPECT_EQ(barrel->GetRefill(), c.used1);
    barrel->OnAction(TString("NightRain"), 1);
    EXPECT_EQ(Get("water"), std::min(10, 1 + c.used1));
    Set("lvl_water_barrel", 2);
    Set("water", 1);
    Apply();
    EXPECT_EQ(barrel->GetRefill(), c.used2);
    barrel->OnAction(TString("NightRain"), 1);
    EXPECT_EQ(Get("water"), std::min(20, 1 + c.used2));
    const std::string logged = LogText().substr(logBefore);
    if (*c.logged)
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    else
      EXPECT_EQ(logged.find("refill"), std::string::npos) << logged;
  }
}

TEST_F(WaterBarrel, ShowsItsRolloverInTheShopAndCarriesTheHoverOntoThePicture) {
  Run("MakeDialog { WindowExt { name = 'water_rollover', x = 700, y = 400, w = 200, h = 120, "
      "BitmapVisual { name = 'picture', x = 720, y = 420, w = 100, h = 60 } } }");
  auto barrel = Build(1, 2);
  ASSERT_NE(barrel->GetPictureWindow(), nullptr);
  const TPoint onPicture = barrel->GetPictureWindow()->cGameObject::GetPosition();
  ASSERT_FALSE(barrel->cGameObject::HitTest(onPicture)) << "the picture lies beside the barrel";
  TakeSounds();

  barrel->OnAction(TString("ShopClick"), 4);
  EXPECT_TRUE(barrel->IsHovered());
  EXPECT_TRUE(barrel->GetHighlight()->IsVisible());
  EXPECT_TRUE(barrel->GetHoverFill()->IsVisible());
  EXPECT_EQ(TakeSounds(), "audio/sfx/shop/jug_rollover.ogg");
  Idle();
  TWindow* panel = manager->GetRootWindow()->FindChild(TString("water_rollover"), -1);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_TRUE(barrel->HitTest(onPicture)) << "the pointer may move onto the panel's picture";

  barrel->OnAction(TString("ShopClick"), 5);
  EXPECT_FALSE(barrel->IsHovered());
  EXPECT_FALSE(barrel->GetHighlight()->IsVisible());
  EXPECT_FALSE(barrel->GetHoverFill()->IsVisible());
  EXPECT_FALSE(barrel->HitTest(onPicture));
}

TEST_F(WaterBarrel, LeavingItInTheWaterTutorialMovesTheHintsOnInOrder) {
  const char* hints[] = {"hint_group_water", "hint_water_reserve", "hint_buy_water"};
  const struct {
    int group, reserve;
    std::vector<std::string> writes;
  } cases[] = {
      {1,
       0,
       {"hint_water_reserve=2", "hint_group_water=0", "hint_water_reserve=1", "hint_buy_water=0",
        "hint_water_reserve=0", "hint_group_water=1"}},
      {0, 0, {"hint_water_reserve=2"}},
      {2, 1, {"hint_water_reserve=2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    auto barrel = Build(1, 2);
    Set("hint_group_water", c.group);
    Set("hint_water_reserve", c.reserve);
    WriteLog log;
    for (const char* hint : hints) (*vars)->AddListener(TString(hint), &log);
    barrel->OnAction(TString("ActWaterTutorial"), 4);
    EXPECT_TRUE(barrel->ShowsHand()) << "the tutorial's barrel takes a press";
    EXPECT_TRUE(barrel->IsHovered());
    barrel->OnAction(TString("ActWaterTutorial"), 5);
    EXPECT_FALSE(barrel->IsHovered());
    EXPECT_EQ(log.writes, c.writes);
    for (const char* hint : hints) (*vars)->RemoveListener(TString(hint), &log);
  }
}

// What the barrel makes of levels and amounts it has no picture for.
TEST_F(WaterBarrel, OddLevelsAndAmountsNeverBreakTheGauge) {
  WriteAsset("odd_barrel.lua",
             "waterbarrel = { graphics = 'config/common/waterbarrel.ini', lvl_1 = { capacity = 0 },"
             " lvl_2 = { capacity = 4 }, lvl_3 = { capacity = -2 } }");
  {
    SCOPED_TRACE("a level without capacity: empty gauge, lid closed");
    auto barrel = Build(1, 0, "odd_barrel.lua");
    EXPECT_EQ(barrel->GetLevel(), 1);
    EXPECT_EQ(Lid(*barrel), "closed");
    EXPECT_EQ(GaugeRows(*barrel->GetFill()), 0);
    barrel->OnAction(TString("EndDay"), 1);
    EXPECT_EQ(Lid(*barrel), "closed");
  }
  {
    SCOPED_TRACE("a negative capacity is refused: the level's shipped capacity, logged");
    auto barrel = Build(3, 0, "odd_barrel.lua");
    EXPECT_EQ(Get("waterbarrel_capacity"), cGardenWaterBarrel::kDefaultCapacity[2]);
    EXPECT_EQ(GaugeRows(*barrel->GetFill()), 0);
    EXPECT_NE(
        LogText().find("odd_barrel.lua: lvl_3.capacity = \"-2\" is not a whole number from 0 to 10000; 20 "
                       "is used"),
        std::string::npos)
        << LogText();
  }
  {
    SCOPED_TRACE("more water than room: the full gauge, lid closed");
    auto barrel = Build(2, 9, "odd_barrel.lua");
    EXPECT_EQ(Lid(*barrel), "closed");
    EXPECT_EQ(GaugeRows(*barrel->GetFill()), 70);
    barrel->OnAction(TString("EndDay"), 1);
    EXPECT_EQ(Lid(*barrel), "closed");
  }
  {
    SCOPED_TRACE("a stored level outside 1 to 3 is ignored");
    auto barrel = Build(7, 2);
    EXPECT_EQ(barrel->GetLevel(), 0);
    EXPECT_EQ(barrel->GetBody()->GetTexture(), nullptr);
    EXPECT_NE(LogText().find("\"lvl_water_barrel\" is 7"), std::string::npos) << LogText();
    Set("lvl_water_barrel", 2);
    EXPECT_EQ(barrel->GetLevel(), 2);
    Set("lvl_water_barrel", 0);
    EXPECT_EQ(barrel->GetLevel(), 2);
    EXPECT_EQ(Get("waterbarrel_capacity"), Capacity(2));
  }
  {
    SCOPED_TRACE("no script at all: nothing to show, nothing hit");
    auto barrel = Build(1, 2, "no_such_barrel.lua");
    EXPECT_EQ(barrel->GetLevel(), 1);
    EXPECT_EQ(Lid(*barrel), "closed");
    EXPECT_FALSE(barrel->HitTest(barrel->GetPosition()));
    EXPECT_EQ(barrel->GetPictureWindow(), nullptr);
  }
  TakeSounds();
}

}  // namespace
