// The laboratory screen as the shipped script builds it, on the manual clock
// with the audio manager recording: the money display (quiet when opened, 40
// leaves and one coin sound per later change, where Python's random on the
// same generator puts them), the storage gauge against a float32 model, the
// quest tags, the sales with their real coin flights, and closing while
// coins fly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/ui/image_window.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/button_ext.h"
#include "game/garden/actions/action.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/lab/lab_sales.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/quests/quest.h"
#include "game/garden/trophies/trophy_manager.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/garden/lab_conservation.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const char* const kCoin = "game/common/laboratory/gold";

// A workbook whose slot n costs costs[n - 1] and takes one camomile bud,
// with the given bud prices.
std::string LabWorkbook(const std::vector<int>& costs, const std::vector<int>& budPrices) {
  std::string out =
      "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Potions\"><Table "
      "ss:ExpandedColumnCount=\"2\" "
      "ss:ExpandedRowCount=\"" +
      std::to_string(costs.size() + 1) +
      "\"><Row><Cell><Data>cost</Data></Cell><Cell><Data>101</Data></Cell></Row>";
  for (int cost : costs)
    out += "<Row><Cell><Data>" + std::to_string(cost) + "</Data></Cell><Cell><Data>1</Data></Cell></Row>";
  out +=
      "</Table></Worksheet><Worksheet ss:Name=\"Buds\"><Table ss:ExpandedColumnCount=\"9\" "
      "ss:ExpandedRowCount=\"2\"><Row>";
  for (const char* column : lab::kBudColumns) out += std::string("<Cell><Data>") + column + "</Data></Cell>";
  out += "</Row><Row>";
  for (int price : budPrices) out += "<Cell><Data>" + std::to_string(price) + "</Data></Cell>";
  return out + "</Row></Table></Worksheet></Workbook>";
}

class LabScreen : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    RegisterLabWindows(manager.get());
    // The generated pictures, the curves and the shipped scripts and texts.
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    GetStringTable()->Load(TString("strings.xml"));
    Run("ReadFile('scripts/laboratory.lua')");
    Set("storage_capacity", 20);
  }
  void TearDown() override {
    CloseLab();
    cQuestManager::Destroy();
    cTrophyManager::Destroy();
    GardenScreenTest::TearDown();
  }
  cSellScreen* OpenLab() {
    Run("OpenLaboratory()");
    TWindow* found = manager->GetRootWindow()->FindChild(TString("sell_screen"), -1);
    if (!found || !found->IsKindOf(cSellScreen::GetCreator())) {
      ADD_FAILURE() << "no laboratory screen\n" << LogText();
      return nullptr;
    }
    return static_cast<cSellScreen*>(found);
  }
  void CloseLab() {
    if (!manager || !manager->GetRootWindow()->FindChild(TString("sell_screen"), -1)) return;
    Run("CloseLaboratory()");
    manager->FlushDeletedWindows();
  }
  std::string TextOf(const char* name) {
    TWindow* w = manager->GetRootWindow()->FindChild(TString(name), -1);
    TText* text = w ? w->CastToText() : nullptr;
    return text ? text->GetText().CStr() : "<none>";
  }
  bool Visible(const char* name) {
    TWindow* w = manager->GetRootWindow()->FindChild(TString(name), -1);
    return w && w->IsVisible();
  }
  int CountSounds(const std::string& name) {
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), name));
  }
  // Time passes without drawing: the game timers, the laboratory's own
  // update and the messages (drawing every step would take most of a long
  // run, the more so in the sanitizer build).
  void Step(uint32_t ms) {
    clock.Advance(ms);
    scope.Platform()->GetTaskList().DoAll(0);
    if (TWindow* top = manager->GetTopModal()) {
      if (top->IsKindOf(&TModalWindow::ClassId)) static_cast<TModalWindow*>(top)->RunTasks(0);
    }
    manager->DeliverQueuedMessages();
  }
};

TEST_F(LabScreen, OpeningFillsTheMoneyQuietlyAndEveryChangeSparklesWherePythonsRandomSays) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  Set("money", 250);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  EXPECT_EQ(Get("pnl_sell_screen_state"), 1);
  EXPECT_EQ(TextOf("money"), "250");
  EXPECT_EQ(TextOf("money_shadow"), "250");
  EXPECT_EQ(cFxParticle::GetActiveCount(), 0u);
  EXPECT_EQ(CountSounds(cSellScreen::kCoinSound), 0);
  EXPECT_FALSE(lab->IsCreating());

  TWindow* money = manager->GetRootWindow()->FindChild(TString("money"), -1);
  ASSERT_NE(money, nullptr);
  const TRect r = money->GetRect();
  const char* const script = R"PY(
import math, random, struct, sys
def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
left, top, seed = (int(x) for x in open(sys.argv[1]).read().split())
random.seed(seed)
for change in range(2):
    for leaf in range(40):
        y = f32(-50.0 + 30.0 * f32(random.getrandbits(32) * 2.3283063671497593e-10))
        x = f32(-25.0 + 140.0 * f32(random.getrandbits(32) * 2.3283063671497593e-10))
        folder = math.floor(random.random() * 3)
        print(repr(f32(left + x)), repr(f32(top + y)), folder)
)PY";
  const uint32_t seed = 9176;
  const auto out = thornmere_test::RunPython(
      script, std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(seed));
  ASSERT_TRUE(out.has_value());
  GetGameRandom().SeedArray(&seed, 1);
  // Each folder of the leaf curves ends at its own time.
  const float ends[3] = {1.2f, 1.4f, 1.0f};
  std::istringstream expected(*out);
  for (int change = 0; change < 2; ++change) {
    SCOPED_TRACE(change);
    Set("money", 300 + change);
    EXPECT_EQ(TextOf("money"), std::to_string(300 + change));
    EXPECT_EQ(TextOf("money_shadow"), std::to_string(300 + change));
    EXPECT_EQ(CountSounds(cSellScreen::kCoinSound), change + 1);
    std::vector<const cFxParticle*> leaves;
    cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) { leaves.push_back(&p); });
    ASSERT_EQ(leaves.size(), 40u * (change + 1));
    for (std::size_t i = 40u * change; i < leaves.size(); ++i) {
      float x, y;
      int folder;
      expected >> x >> y >> folder;
      EXPECT_EQ(leaves[i]->GetBasePosition().x, x) << "leaf " << i;
      EXPECT_EQ(leaves[i]->GetBasePosition().y, y) << "leaf " << i;
      EXPECT_FLOAT_EQ(leaves[i]->GetCurveEnd(), ends[folder]) << "leaf " << i;
    }
  }
  // The leaves fade and go.
  for (int i = 0; i < 45; ++i) Tick(40);
  EXPECT_EQ(cFxParticle::GetActiveCount(), 0u);
}

TEST_F(LabScreen, StorageGaugeTableAgainstAFloat32Model) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  const TRect bar = lab->GetBarRect();
  // The generated bar picture: 300 x 40 from the origin.
  EXPECT_EQ(bar, TRect(0, 0, 300, 40));
  struct Case {
    int collected, capacity;
  };
  const Case cases[] = {{30, 40},  {29, 40},  {0, 40},   {1, 0},    {0, 0},          {40, 40},
                        {50, 40},  {74, 100}, {49, 100}, {25, 100}, {24, 100},       {1, 3},
                        {1, 1000}, {5, -10},  {-3, 10},  {0, -4},   {2147483647, 1}, {7, 9}};
  std::string input = std::to_string(bar.left) + " " + std::to_string(bar.right) + "\n";
  for (const Case& c : cases) input += std::to_string(c.collected) + " " + std::to_string(c.capacity) + "\n";
  const char* const script = R"PY(
import math, struct, sys
def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
lines = open(sys.argv[1]).read().split("\n")
L, R = (int(x) for x in lines[0].split())
for line in lines[1:]:
    if not line: continue
    collected, capacity = (int(x) for x in line.split())
    if capacity == 0:
        fill = 1.0 if collected > 0 else 0.0
    else:
        fill = f32(f32(collected) / f32(capacity))
    fill = min(max(fill, 0.0), 1.0)
    right = math.trunc(f32(f32(f32((R - L) - 65) * fill) + f32(L + 65))) if collected > 0 else 0
    picture = 4 if fill > 0.74 else 3 if fill > 0.49 else 2 if fill > 0.24 else 1 if fill > 0 else 0
    print(right, picture)
)PY";
  const auto out = thornmere_test::RunPython(script, input);
  ASSERT_TRUE(out.has_value());
  std::istringstream expected(*out);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.collected) + " of " + std::to_string(c.capacity));
    Set("bud_collected", c.collected);
    Set("storage_capacity", c.capacity);
    lab->UpdateDisplays();
    int right, picture;
    expected >> right >> picture;
    EXPECT_EQ(lab->GetGaugeBar()->GetSourceRect(), TRect(bar.left, bar.top, right, bar.bottom));
    for (int p = 1; p <= 4; ++p)
      EXPECT_EQ(Visible(TString::Format("store0%d", p).CStr()), p == picture) << "store0" << p;
  }
}

TEST_F(LabScreen, PricesQuestTagsAndScriptFunctionsLiveWithTheScreen) {
  WriteAsset("config/world3/slots.xml",
             LabWorkbook({11, 22, 33, 44, 55, 66, 77, 88, 99}, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Set("curr_garden", 3);
  for (const char* name : {"SellOne", "SellAll", "SellOneFlower", "SellAllFlower", "AssemblyPotion",
                           "LabUpdateMouse", "LabResetMouse"})
    EXPECT_EQ(Global(name), "<nil>") << name;
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  for (const char* name : {"SellOne", "SellAll", "SellOneFlower", "SellAllFlower", "AssemblyPotion",
                           "LabUpdateMouse", "LabResetMouse"})
    EXPECT_NE(Global(name), "<nil>") << name;
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(TextOf(TString::Format("price_potion_%d", n).CStr()), std::to_string(11 * n));
    EXPECT_EQ(TextOf(TString::Format("price_potion_%d_shadow", n).CStr()), std::to_string(11 * n));
    EXPECT_EQ(TextOf((std::string("price_") + lab::kBudNames[n - 1]).c_str()), std::to_string(n));
    EXPECT_EQ(TextOf((std::string("price_") + lab::kBudNames[n - 1] + "_shadow").c_str()), std::to_string(n));
    // No quest is active: every tag is hidden.
    EXPECT_FALSE(Visible(TString::Format("potion_%d_quest_tag", n).CStr()));
  }
  EXPECT_EQ(lab->GetSlots()[3].potionPicture, TString("game/garden_3/laboratory/potions/pot_04"));
  EXPECT_EQ(lab->GetSlots()[3].shelfPicture, TString("game/garden_3/laboratory/potions_store/pot_04"));
  EXPECT_EQ(lab->GetSlots()[3].cost, 44);
  CloseLab();
  for (const char* name : {"SellOne", "SellAll", "SellOneFlower", "SellAllFlower", "AssemblyPotion",
                           "LabUpdateMouse", "LabResetMouse"})
    EXPECT_EQ(Global(name), "<nil>") << name;
  EXPECT_EQ(Get("pnl_sell_screen_state"), 0);
}

// Opened in the first garden before its lessons, the laboratory starts
// them ("hint_group_lab" 1: its first hint says what it is for); in another
// garden, or with the lessons under way or done, the value stays.
// The first opening in the first garden starts the laboratory's lessons
// ("hint_group_lab" 1); once they are over (the first garden's fourth quest
// handed in, or the tutorial skipped), and in every later garden, the
// laboratory shows the recipe of the flask pointed at ("hint_group_lab" 2),
// whatever the lessons' own course left (3).
TEST_F(LabScreen, TheFirstOpeningInTheFirstGardenStartsTheLessonsAndLaterOnesShowRecipes) {
  const struct {
    int garden, before, questFour, skipped, after;
  } cases[] = {{1, 0, 0, 0, 1}, {1, 3, 0, 0, 3}, {1, 2, 0, 0, 2}, {1, 3, 4, 0, 2},
               {1, 0, 0, 1, 2}, {2, 0, 0, 0, 2}, {3, 0, 0, 0, 2}, {3, 3, 4, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("garden " + std::to_string(c.garden) + " at " + std::to_string(c.before) + ", quest 4 at " +
                 std::to_string(c.questFour) + ", skipped " + std::to_string(c.skipped));
    WriteAsset(TString::Format("config/world%d/slots.xml", c.garden).CStr(),
               LabWorkbook({1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
    Set("curr_garden", c.garden);
    Set("hint_group_lab", c.before);
    Set("g1_q4_state", c.questFour);
    Set("tutorial_skipped", c.skipped);
    ASSERT_NE(OpenLab(), nullptr);
    EXPECT_EQ(Get("hint_group_lab"), c.after);
    CloseLab();
  }
}

TEST_F(LabScreen, SalesTable) {
  WriteAsset("config/world1/slots.xml",
             LabWorkbook({40, 10, 7, 1, 1, 1, 1, 1, 1}, {3, 5, 1, 1, 1, 1, 1, 1, 25}));
  struct Case {
    const char* what;
    const char* call;
    const char* good;
    int held, collected, hintGroupLab;
    std::vector<int> amounts;  // the coins, in order of their delays
    int heldAfter, collectedAfter;
    float endScale;
  };
  const Case cases[] = {
      {"all of three potions at 40",
       "SellAll('potion_1', '%s', 500, 300, 1)",
       "potion_1",
       3,
       0,
       0,
       {40, 40, 40},
       0,
       0,
       1.0f},
      {"all of twelve potions at 10",
       "SellAll('potion_2', '%s', 500, 300, 2)",
       "potion_2",
       12,
       0,
       0,
       {10, 10, 10, 10, 80},
       0,
       0,
       1.0f},
      {"one potion", "SellOne('potion_3', '%s', 500, 300, 3)", "potion_3", 4, 0, 2, {7}, 3, 0, 1.0f},
      {"the last potion during the tutorial",
       "SellOne('potion_1', '%s', 5, 5, 1)",
       "potion_1",
       1,
       0,
       1,
       {},
       1,
       0,
       1.0f},
      {"all, last one, tutorial", "SellAll('potion_1', '%s', 5, 5, 1)", "potion_1", 1, 0, 1, {}, 1, 0, 1.0f},
      {"the last potion otherwise",
       "SellAll('potion_1', '%s', 5, 5, 1)",
       "potion_1",
       1,
       0,
       2,
       {40},
       0,
       0,
       1.0f},
      {"one bud of two",
       "SellOneFlower('camomile_bud_2', '%s', 80, 205, 2)",
       "camomile_bud_2",
       2,
       5,
       0,
       {5},
       1,
       4,
       0.5f},
      {"all buds of none",
       "SellAllFlower('camomile_bud_1', '%s', 80, 150, 1)",
       "camomile_bud_1",
       0,
       5,
       0,
       {},
       0,
       5,
       0.5f},
      {"all of seven roses",
       "SellAllFlower('rose_bud_3', '%s', 80, 645, 9)",
       "rose_bud_3",
       7,
       9,
       0,
       {25, 25, 25, 25, 75},
       0,
       2,
       0.5f},
      {"a negative count sells nothing",
       "SellAllFlower('rose_bud_3', '%s', 80, 645, 9)",
       "rose_bud_3",
       -4,
       9,
       0,
       {},
       -4,
       9,
       0.5f},
      {"negative potions", "SellAll('potion_2', '%s', 5, 5, 2)", "potion_2", -3, 0, 0, {}, -3, 0, 1.0f},
      {"slot 10", "SellAll('potion_2', '%s', 5, 5, 10)", "potion_2", 3, 0, 0, {}, 3, 0, 1.0f},
      {"bud 0", "SellOneFlower('rose_bud_3', '%s', 5, 5, 0)", "rose_bud_3", 3, 3, 0, {}, 3, 3, 0.5f},
  };
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(c.good, c.held);
    Set("bud_collected", c.collected);
    Set("hint_group_lab", c.hintGroupLab);
    Set("money", 1000);
    Set("money_total", 5000);
    sounds.clear();
    Run(TString::Format(c.call, kCoin).CStr());
    // The goods leave at once; the coins carry the price.
    EXPECT_EQ(Get(c.good), c.heldAfter);
    EXPECT_EQ(Get("bud_collected"), c.collectedAfter);
    std::vector<int> amounts;
    std::vector<float> scales;
    cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
      amounts.push_back(f.GetAmount());
      EXPECT_EQ(f.GetCounterName(), TString("money"));
      EXPECT_EQ(f.GetCounterOperation(), TString("Add"));
      EXPECT_EQ(f.GetOwner(), lab);
      EXPECT_EQ(f.GetPath().target, cSellScreen::kMoneyTarget);
    });
    EXPECT_EQ(amounts, c.amounts);
    int total = 0;
    for (int a : c.amounts) total += a;
    // Money arrives coin by coin, never before its coin lands.
    EXPECT_EQ(Get("money"), 1000);
    int arrivals = 0, last = 1000;
    for (int i = 0; i < 500 && cFxAFlyImage::GetActiveCount() > 0; ++i) {
      std::vector<float> now;
      cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
        if (f.IsStarted()) now.push_back(f.GetScale());
      });
      for (float s : now) scales.push_back(s);
      // Under the 0.1 s between two coins, so each arrival shows alone.
      Tick(80);
      if (Get("money") != last) {
        ++arrivals;
        last = Get("money");
      }
    }
    EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
    EXPECT_EQ(Get("money"), 1000 + total);
    EXPECT_EQ(Get("money_total"), 5000 + total);
    EXPECT_EQ(arrivals, static_cast<int>(c.amounts.size()));
    EXPECT_EQ(CountSounds(cSellScreen::kCoinSound), static_cast<int>(c.amounts.size()));
    // A bud's coin shrinks towards half size; a potion's keeps its size.
    if (!scales.empty()) {
      const float smallest = *std::min_element(scales.begin(), scales.end());
      if (c.endScale < 1.0f) {
        EXPECT_LT(smallest, 0.8f);
      } else {
        EXPECT_FLOAT_EQ(smallest, 1.0f);
      }
    }
  }
  EXPECT_TRUE(Contains("no potion slot 10 to sell from")) << LogText();
  EXPECT_TRUE(Contains("no bud kind 0 to sell")) << LogText();
}

TEST_F(LabScreen, WholeSalesOfAnySizeFlyAtMostFiveCoinsWorthTheWhole) {
  WriteAsset("config/world1/slots.xml",
             LabWorkbook({13, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // Past the laboratory's lessons (while they run, a kind's last potion stays).
  Set("hint_group_lab", 2);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  for (int n = 0; n <= 2000; n += (n < 20 ? 1 : 97)) {
    SCOPED_TRACE(n);
    Set("potion_1", n);
    Run(TString::Format("SellAll('potion_1', '%s', 5, 5, 1)", kCoin).CStr());
    long long total = 0;
    std::size_t flights = 0;
    cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
      total += f.GetAmount();
      ++flights;
    });
    EXPECT_EQ(flights, static_cast<std::size_t>(std::min(n, 5)));
    EXPECT_EQ(total, 13LL * n);
    EXPECT_EQ(Get("potion_1"), 0);
    DeleteLabEffects();
  }
  // The last coin's worth is held to the int range.
  const lab::cSaleSplit huge = lab::SplitSale(2147483647, 1000);
  EXPECT_EQ(huge.flights, 5);
  EXPECT_EQ(huge.lastAmount, 2147483647);
}

TEST_F(LabScreen, ClosingWhileCoinsFlyCreditsThemQuietly) {
  WriteAsset("config/world1/slots.xml",
             LabWorkbook({40, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  Set("money", 100);
  Set("money_total", 900);
  Set("potion_1", 3);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  Run(TString::Format("SellAll('potion_1', '%s', 500, 300, 1)", kCoin).CStr());
  ASSERT_EQ(cFxAFlyImage::GetActiveCount(), 3u);
  // The coins leave 0.1 s apart.
  auto started = [] {
    int n = 0;
    cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) { n += f.IsStarted() ? 1 : 0; });
    return n;
  };
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(started(), 1);
  for (int i = 0; i < 10; ++i) Tick(10);
  EXPECT_EQ(started(), 2);
  sounds.clear();
  const std::size_t leaves = cFxParticle::GetActiveCount();
  CloseLab();
  EXPECT_EQ(Get("money"), 220);
  EXPECT_EQ(Get("money_total"), 1020);
  EXPECT_EQ(Get("pnl_sell_screen_state"), 0);
  EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(cFxParticle::GetActiveCount(), 0u);
  EXPECT_LE(leaves, 40u);
  EXPECT_EQ(CountSounds(cSellScreen::kCoinSound), 0);
  EXPECT_EQ(Global("SellAll"), "<nil>");
  // Later clock steps make no sound and no leaf.
  for (int i = 0; i < 50; ++i) Tick(10);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(cFxParticle::GetActiveCount(), 0u);
}

TEST_F(LabScreen, ActiveQuestKeepsItsPotionsTagAndTrophiesWaitWhileBudsAreToBeSold) {
  // Nine potions, each with its recipe.
  WriteAsset("config/world1/slots.xml",
             LabWorkbook({1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // A quest that asks for potion 3 is on offer at once.
  cQuestManager* quests = cQuestManager::CreateWith(L);
  TXmlNode document;
  document.ParseString(
      "<quests><line_2 count=\"1\"><quest_1><activation/><requested_item name=\"potion_3\" count=\"2\"/>"
      "<rewards><a tex=\"r1\" destination=\"10,20\"/></rewards><messages><msg_1 id=\"Q\"/></messages>"
      "<complete_messages><msg_1 id=\"T\"/></complete_messages></quest_1></line_2></quests>");
  quests->LoadQuestsFrom(document);
  ASSERT_NE(quests->GetActiveQuest(), nullptr);
  cTrophyManager* trophies = cTrophyManager::CreateWith(L);
  Set("hint_sell_buds", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(Visible(TString::Format("potion_%d_quest_tag", n).CStr()), n == 3) << n;
    EXPECT_EQ(Visible(TString::Format("quest_glow_Slot%d", n).CStr()), n == 3) << n;
  }
  // Five potions made: a trophy pop-up queues, and waits for the tutorial.
  Set("potions_assembled", 5);
  ASSERT_EQ(trophies->GetQueue().size(), 1u);
  Tick(20);
  Tick(20);
  EXPECT_EQ(trophies->GetQueue().size(), 1u);
  Set("hint_sell_buds", 0);
  Tick(20);
  EXPECT_EQ(trophies->GetQueue().size(), 0u);
  CloseLab();
  cQuestManager::Destroy();
  // Without a quest every tag is hidden; without a trophy manager the update
  // goes on.
  cTrophyManager::Destroy();
  lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  for (int n = 1; n <= 9; ++n) {
    EXPECT_FALSE(Visible(TString::Format("potion_%d_quest_tag", n).CStr())) << n;
    EXPECT_FALSE(Visible(TString::Format("quest_glow_Slot%d", n).CStr())) << n;
  }
  Tick(20);
}

}  // namespace

namespace {

class LabSlots : public LabScreen {};

TEST_F(LabSlots, BrewingSendsTheMissingBudsThroughTheCauldronAndTheFinishedPotionFliesToTheShelf) {
  // Slot 1 takes 8 camomile buds.
  std::string book = LabWorkbook({50, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  const std::string from = "<Cell><Data>50</Data></Cell><Cell><Data>1</Data></Cell>";
  book.replace(book.find(from), from.size(), "<Cell><Data>50</Data></Cell><Cell><Data>8</Data></Cell>");
  WriteAsset("config/world1/slots.xml", book);
  Set("camomile_bud_1", 20);
  Set("bud_collected", 20);
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  const PotionSlot& slot = lab->GetSlots()[0];
  ASSERT_NE(slot.slotWindow, nullptr) << LogText();
  ASSERT_NE(slot.button, nullptr) << LogText();
  EXPECT_TRUE(lab->IsBrewable());
  sounds.clear();
  Run("AssemblyPotion('Slot1')");
  // Storage pays at once; five single drops and one batch of three.
  EXPECT_EQ(Get("camomile_bud_1"), 12);
  EXPECT_EQ(Get("bud_collected"), 12);
  std::vector<int> rises;
  cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
    if (f.GetCounterName() == TString("Slot1camomile_bud_1")) rises.push_back(f.GetAmount());
  });
  EXPECT_EQ(rises, (std::vector<int>{1, 1, 1, 1, 1, 3}));
  EXPECT_EQ(CountSounds(cSellScreen::kBlossomsSound), 1);
  // A press within the cooldown only plays the click effect.
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 12);
  // Every rise lands, the potion flies to the shelf and arrives.
  for (int i = 0; i < 200 && cFxAFlyImage::GetActiveCount() > 0; ++i) Tick(40);
  EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(Get("Slot1camomile_bud_1"), 0);
  EXPECT_EQ(Get("potion_1"), 1);
  EXPECT_EQ(Get("potions_assembled"), 1);
  EXPECT_NE(lab->GetSlots()[0].slotWindow, nullptr);
  EXPECT_EQ(CountSounds(cSellScreen::kCauldronWorksSound), 1);
  EXPECT_EQ(CountSounds(cSellScreen::kCauldronReleasesSound), 1);
  EXPECT_EQ(Get("camomile_bud_1"), 12);
}

}  // namespace

namespace {

class LabSlotRefresh : public LabScreen {};

TEST_F(LabSlotRefresh, SlotRefreshTable) {
  // Slot 1 takes 2 camomile_bud_1 and 1 rose_bud_1; the rest one camomile.
  std::string book = LabWorkbook({50, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  book.replace(book.find("ss:ExpandedColumnCount=\"2\""), 26, "ss:ExpandedColumnCount=\"8\"");
  const std::string header = "<Cell><Data>101</Data></Cell></Row>";
  book.replace(book.find(header), header.size(),
               "<Cell><Data>101</Data></Cell><Cell ss:Index=\"8\"><Data>301</Data></Cell></Row>");
  const std::string row1 = "<Cell><Data>50</Data></Cell><Cell><Data>1</Data></Cell></Row>";
  book.replace(book.find(row1), row1.size(),
               "<Cell><Data>50</Data></Cell><Cell><Data>2</Data></Cell><Cell "
               "ss:Index=\"8\"><Data>1</Data></Cell></Row>");
  WriteAsset("config/world1/slots.xml", book);
  Set("tutorial_skipped", 1);
  struct Case {
    const char* what;
    int camomile, rose, roseLock;
    const char* count1;  // place 1: the rose (descending order), then camomile
    const char* count2;
    bool cross1, pointer1, pointer2, glow, button, enabled;
    // The potion's shelf place: its padlock, its sell pair, the bud it waits for.
    bool padlock, pair;
    const char* waitsFor;
  };
  const Case cases[] = {
      {"one camomile, no rose", 1, 0, 0, "1", "2", true, false, false, false, true, true, false, true, ""},
      {"enough of both", 5, 3, 0, "1", "2", false, true, true, true, true, true, false, true, ""},
      {"rose locked", 5, 3, 1, "1", "2", false, true, true, true, false, false, true, false, "rose_bud_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("camomile_bud_1", c.camomile);
    Set("rose_bud_1", c.rose);
    Set("bud_collected", c.camomile + c.rose);
    Set("lock_rose_lvl_1", c.roseLock);
    Set("potion_1_enabled", 0);
    cSellScreen* lab = OpenLab();
    ASSERT_NE(lab, nullptr);
    const PotionSlot& slot = lab->GetSlots()[0];
    ASSERT_EQ(slot.recipe.size(), 2u);
    EXPECT_EQ(TextOf("count1Slot1"), c.count1);
    EXPECT_EQ(TextOf("count2Slot1"), c.count2);
    EXPECT_EQ(Visible("cross1Slot1"), c.cross1);
    EXPECT_EQ(Visible("pointer1Slot1"), c.pointer1);
    EXPECT_EQ(Visible("pointer2Slot1"), c.pointer2);
    EXPECT_TRUE(Visible("back1Slot1"));
    EXPECT_TRUE(Visible("back2Slot1"));
    EXPECT_FALSE(Visible("back3Slot1"));
    EXPECT_FALSE(Visible("back7Slot1"));  // an unused seventh place too
    EXPECT_FALSE(Visible("have1Slot1"));
    EXPECT_EQ(Visible("glow_Slot1"), c.glow);
    EXPECT_EQ(slot.button && slot.button->IsVisible(), c.button);
    EXPECT_EQ(Get("potion_1_enabled"), c.enabled ? 1 : 0);
    EXPECT_EQ(Visible("potion_1_locked"), c.padlock);
    EXPECT_EQ(Visible("sell_potion_1"), c.pair);
    EXPECT_EQ(TextOf("potion_1_lock_reason"), c.waitsFor);
    // Each place shows its bud's recipe icon, which tells its level.
    for (const auto& [place, bud] :
         {std::pair{"ingr1Slot1", "rose_bud_1"}, {"ingr2Slot1", "camomile_bud_1"}}) {
      TWindow* w = manager->GetRootWindow()->FindChild(TString(place), -1);
      ASSERT_TRUE(w && w->IsKindOf(TImage::GetCreator())) << place;
      const auto& texture = static_cast<TImage*>(w)->GetTexture();
      ASSERT_NE(texture, nullptr) << place;
      const std::string file = texture->GetFileName().CStr();
      EXPECT_EQ(file.substr(0, file.find('.')), std::string("game/common/laboratory/recipe_") + bud);
    }
    TWindow* scroll =
        slot.recipeWindow ? slot.recipeWindow->FindChild(TString("recipe_name_top_scroll"), -1) : nullptr;
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->GetRect().top, 70);
    CloseLab();
  }
}

// A potion whose recipe waits for a closed flower level shows its padlocked
// picture on the shelf; the pointer on it brings the tip naming the bud it
// waits for, and the tip goes with the pointer. Once the level opens, the
// potion's sell buttons come back in its place.
TEST_F(LabSlotRefresh, APotionWaitingForAClosedLevelTellsWhatItWaitsFor) {
  Set("tutorial_skipped", 1);
  Set("lock_rose_lvl_1", 1);  // the first garden's first recipe takes a rose of level 1
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_TRUE(Visible("potion_1_locked"));
  ASSERT_FALSE(Visible("sell_potion_1"));
  // The garden's click mode, under which the laboratory's buttons answer.
  Objects()->StartAction(new cActPersistent(TString("GameClick")));
  TWindow* padlock = manager->GetRootWindow()->FindChild(TString("potion_1_locked"), -1);
  const TRect r = padlock->GetScreenRect();
  Objects()->OnMouseMove(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_TRUE(Visible("lab_tip"));
  EXPECT_EQ(TextOf("lab_tip_text"), "Needs Rose of level 1: not open yet");
  Objects()->OnMouseMove(TPoint(520, 60));
  EXPECT_FALSE(Visible("lab_tip"));
  Set("lock_rose_lvl_1", 0);
  lab->UpdateDisplays();
  EXPECT_FALSE(Visible("potion_1_locked"));
  EXPECT_TRUE(Visible("sell_potion_1"));
}

// Each bud's recipe icon shows its level as pips a player can count at the
// recipe line's 16 px: one, two or three separate dots under the flower.
TEST(LabRecipeIcons, EachBudsIconShowsItsLevelAsPips) {
  for (const char* flower : {"camomile", "cornflower", "rose"})
    for (int level = 1; level <= 3; ++level) {
      const std::string name = std::string(flower) + "_bud_" + std::to_string(level);
      SCOPED_TRACE(name);
      rtest::Image icon;
      ASSERT_TRUE(rtest::ReadPng(
          thornmere_test::BuildDir() + "/bin/assets/game/common/laboratory/recipe_" + name + ".png", &icon));
      ASSERT_EQ(icon.height, 16);
      // Pips: runs of yellow columns in the icon's lowest rows.
      int pips = 0;
      bool inPip = false;
      for (int x = 0; x < icon.width; ++x) {
        bool yellow = false;
        for (int y = icon.height - 5; y < icon.height; ++y) {
          const uint32_t px = icon.At(x, y);
          const int a = px >> 24, red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
          yellow = yellow || (a > 128 && red > 200 && green > 170 && blue < 150);
        }
        if (yellow && !inPip) ++pips;
        inPip = yellow;
      }
      EXPECT_EQ(pips, level);
    }
}

// A potion of seven kinds of bud fills all seven places (the seventh too,
// which starts hidden like the rest); one that names no bud never finishes,
// although nothing it needs is missing, and is not the garden's: neither its
// slot nor any part of its place on the shelf shows (a padlock there would
// never open).
TEST_F(LabSlotRefresh, SevenIngredientsReachTheSeventhPlaceAndAnEmptyRecipeIsNotOnTheShelves) {
  std::string book =
      "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Potions\"><Table "
      "ss:ExpandedColumnCount=\"10\" ss:ExpandedRowCount=\"10\"><Row><Cell><Data>cost</Data></Cell>";
  for (const char* column : lab::kBudColumns) book += std::string("<Cell><Data>") + column + "</Data></Cell>";
  book += "</Row><Row><Cell><Data>50</Data></Cell>";  // slot 1: one of each of the first seven kinds
  for (int bud = 0; bud < lab::kBudKinds; ++bud) book += bud < 7 ? "<Cell><Data>1</Data></Cell>" : "<Cell/>";
  book += "</Row><Row><Cell><Data>60</Data></Cell></Row>";  // slot 2: no bud
  for (int n = 3; n <= 9; ++n) book += "<Row><Cell><Data>1</Data></Cell><Cell><Data>1</Data></Cell></Row>";
  book +=
      "</Table></Worksheet><Worksheet ss:Name=\"Buds\"><Table ss:ExpandedColumnCount=\"9\" "
      "ss:ExpandedRowCount=\"2\"><Row>";
  for (const char* column : lab::kBudColumns) book += std::string("<Cell><Data>") + column + "</Data></Cell>";
  book += "</Row><Row>";
  for (int bud = 0; bud < lab::kBudKinds; ++bud) book += "<Cell><Data>1</Data></Cell>";
  WriteAsset("config/world1/slots.xml", book + "</Row></Table></Worksheet></Workbook>");
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_EQ(lab->GetSlots()[0].recipe.size(), 7u) << LogText();
  ASSERT_TRUE(lab->GetSlots()[1].recipe.empty());
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "every bud held" : "nothing held");
    for (int bud = 0; bud < 7; ++bud) Set(lab::kBudNames[bud], held ? 1 : 0);
    lab->UpdateDisplays();
    for (int p = 1; p <= 7; ++p) {
      const std::string place = std::to_string(p) + "Slot1";
      EXPECT_TRUE(Visible(("back" + place).c_str())) << p;
      EXPECT_EQ(TextOf(("count" + place).c_str()), "1") << p;
      EXPECT_EQ(Visible(("pointer" + place).c_str()), held) << p;
      EXPECT_EQ(Visible(("cross" + place).c_str()), !held) << p;
    }
    EXPECT_EQ(Visible("glow_Slot1"), held);
    const PotionSlot& slot = lab->GetSlots()[0];
    ASSERT_NE(slot.recipeWindow, nullptr);
    EXPECT_EQ(slot.recipeWindow->FindChild(TString("recipe_name_top_scroll"), -1)->GetRect().top,
              70 * (3 - 7));
    // The empty recipe: still bound, no place, no glow, nothing flies; its
    // slot and its shelf place are away, the third potion's stay.
    EXPECT_NE(lab->GetSlots()[1].slotWindow, nullptr);
    EXPECT_FALSE(Visible("Slot2"));
    EXPECT_FALSE(Visible("glow_Slot2"));
    for (int p = 1; p <= 7; ++p) EXPECT_FALSE(Visible(("back" + std::to_string(p) + "Slot2").c_str())) << p;
    for (const char* part : {"potion_2", "held_potion_2", "price_potion_2", "price_potion_2_shadow",
                             "sell_potion_2", "potion_2_locked", "potion_2_quest_tag"})
      EXPECT_FALSE(Visible(part)) << part;
    EXPECT_TRUE(Visible("Slot3"));
    EXPECT_TRUE(Visible("potion_3"));
    EXPECT_TRUE(Visible("price_potion_3"));
    EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
  }
}

}  // namespace

namespace {

class LabSlotTeardown : public LabScreen {};

TEST_F(LabSlotTeardown, ClosingWhileBudsRiseKeepsEveryBud) {
  std::string book = LabWorkbook({50, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  const std::string from = "<Cell><Data>50</Data></Cell><Cell><Data>1</Data></Cell>";
  book.replace(book.find(from), from.size(), "<Cell><Data>50</Data></Cell><Cell><Data>8</Data></Cell>");
  WriteAsset("config/world1/slots.xml", book);
  Set("camomile_bud_1", 5);
  Set("camomile_bud_2", 1);
  Set("bud_collected", 6);
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 0);
  for (int i = 0; i < 27; ++i) Tick(40);  // some rises have landed, some fly
  CloseLab();
  // Every bud sent is in the slot's counter, none lost with the flights.
  EXPECT_EQ(Get("Slot1camomile_bud_1") + Get("camomile_bud_1"), 5);
  EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
}

}  // namespace

namespace {

class LabPointer : public LabScreen {
 protected:
  // Every tutorial step and the storage count the pointer rules read, at 0.
  void ClearSteps() {
    for (const char* name : {"hint_group_lab", "hint_potion_make", "hint_potion_make_2", "hint_click_potion",
                             "hint_click_potion_2", "hint_good_job", "hint_great_job", "bud_collected"})
      Set(name, 0);
  }
};

TEST_F(LabPointer, PointerRulesTable) {
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  using Vars = std::vector<std::pair<const char*, int>>;
  struct Case {
    const char* what;
    Vars vars;
    std::vector<std::pair<int, int>> buttons;  // slot, button state (1 pressed, 2 hovered)
    std::vector<int> recipes;                  // the slots showing their recipe panel
    Vars after;
  };
  const Case cases[] = {
      {"recipes for all: slot 4 hovered", {{"hint_group_lab", 2}}, {{4, 2}}, {4}, {}},
      {"recipes for all: the first pointed at, in slot order",
       {{"hint_group_lab", 2}},
       {{7, 2}, {2, 1}},
       {2},
       {}},
      {"recipes for all: nothing pointed at", {{"hint_group_lab", 2}}, {}, {}, {}},
      {"no tutorial step: never a recipe", {}, {{1, 2}, {5, 2}}, {}, {}},
      {"the recipe step: hovering the first slot shows it and moves the step on",
       {{"hint_potion_make", 1}},
       {{1, 2}},
       {1},
       {{"hint_potion_make", 2}}},
      {"the recipe step done: away, the recipe hides",
       {{"hint_potion_make", 2}},
       {},
       {},
       {{"hint_potion_make", 2}}},
      {"the recipe step done: pressed shows it",
       {{"hint_potion_make", 2}},
       {{1, 1}},
       {1},
       {{"hint_potion_make", 2}}},
      {"the recipe step: pressed but not hovered hides it again",
       {{"hint_potion_make", 1}},
       {{1, 1}},
       {},
       {{"hint_potion_make", 1}}},
      {"the click step: pressed shows the recipe",
       {{"hint_potion_make", 1}, {"hint_click_potion", 1}},
       {{1, 1}},
       {1},
       {{"hint_potion_make", 1}}},
      {"another slot hovered does nothing",
       {{"hint_potion_make", 1}},
       {{2, 2}},
       {},
       {{"hint_potion_make", 1}}},
      {"the second recipe step", {{"hint_potion_make_2", 1}}, {{1, 2}}, {1}, {{"hint_potion_make_2", 2}}},
      {"the second recipe step after the great job: pressed, hidden",
       {{"hint_potion_make_2", 2}, {"hint_great_job", 1}},
       {{1, 1}},
       {},
       {{"hint_potion_make_2", 2}}},
      {"the second recipe step after the first brew's good job: pressed shows it",
       {{"hint_potion_make_2", 2}, {"hint_good_job", 2}},
       {{1, 1}},
       {1},
       {{"hint_potion_make_2", 2}}},
      {"the click step undone: away with 4 buds",
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}, {"bud_collected", 4}},
       {},
       {},
       {{"hint_potion_make", 0}, {"hint_click_potion", 0}}},
      {"the click step kept: 5 buds",
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}, {"bud_collected", 5}},
       {},
       {},
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}}},
      {"the click step kept: hovered",
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}, {"bud_collected", 4}},
       {{1, 2}},
       {1},
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}}},
      {"the click step kept: after the good job",
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}, {"bud_collected", 4}, {"hint_good_job", 1}},
       {},
       {},
       {{"hint_potion_make", 2}, {"hint_click_potion", 1}}},
      {"the second click step undone: away with 2 buds",
       {{"hint_potion_make_2", 2}, {"hint_click_potion_2", 1}, {"bud_collected", 2}},
       {},
       {},
       {{"hint_potion_make_2", 0}, {"hint_click_potion_2", 0}}},
      {"the second click step undone after the first brew's good job",
       {{"hint_potion_make_2", 2}, {"hint_click_potion_2", 1}, {"bud_collected", 2}, {"hint_good_job", 2}},
       {},
       {},
       {{"hint_potion_make_2", 0}, {"hint_click_potion_2", 0}}},
      {"the second click step kept: after the great job",
       {{"hint_potion_make_2", 2}, {"hint_click_potion_2", 1}, {"bud_collected", 2}, {"hint_great_job", 1}},
       {},
       {},
       {{"hint_potion_make_2", 2}, {"hint_click_potion_2", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearSteps();
    for (const auto& [name, value] : c.vars) Set(name, value);
    for (const PotionSlot& slot : lab->GetSlots()) {
      ASSERT_NE(slot.button, nullptr);
      slot.button->SetState(0);
    }
    for (const auto& [n, state] : c.buttons) lab->GetSlots()[n - 1].button->SetState(state);
    const TPoint away(5, 5);
    lab->OnMouseMove(&away);
    for (int n = 1; n <= 9; ++n) {
      const PotionSlot& slot = lab->GetSlots()[n - 1];
      const bool recipe = std::find(c.recipes.begin(), c.recipes.end(), n) != c.recipes.end();
      EXPECT_EQ(slot.recipeWindow->IsVisible(), recipe) << "slot " << n;
      // Showing recipes for all swaps each slot's picture for its recipe.
      if (Get("hint_group_lab") == 2) {
        EXPECT_EQ(slot.holder->IsVisible(), !recipe) << "slot " << n;
      }
    }
    for (const auto& [name, value] : c.after) EXPECT_EQ(Get(name), value) << name;
    EXPECT_EQ(lab->GetPointer(), away);
  }
  // The script functions: the stored point again, and (0, 0) from then on.
  const TPoint at(300, 200);
  lab->OnMouseMove(&at);
  Run("LabUpdateMouse()");
  EXPECT_EQ(lab->GetPointer(), at);
  Run("LabResetMouse()");
  EXPECT_EQ(lab->GetPointer(), TPoint(0, 0));
  Tick(20);
  EXPECT_EQ(Objects()->GetLastMousePosition(), TPoint(0, 0));
}

TEST_F(LabPointer, SellBudsPromptTable) {
  WriteAsset("config/world1/slots.xml",
             LabWorkbook({10, 10, 10, 10, 10, 10, 10, 10, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  TXmlNode document;
  document.ParseString(
      "<hints><tutorials><lab><hint_sell_buds close_hint=\"1\"><activation hint_forced=\"1\"/>"
      "<deactivation hint_sell_buds=\"2\"/><scripted_responce/></hint_sell_buds></lab></tutorials>"
      "<arrows><arrow_point tex_name=\"interface/game/pnl_tutorial/arrow\" "
      "anim=\"DoAnim\"/></arrows></hints>");
  auto* overlay = new cWndOverlay(document, L);
  manager->AddOverlay(overlay);
  cHintManager::CreateFrom(document, L)->SetOverlay(overlay);
  struct Case {
    const char* what;
    int camomile1, camomile2, rose3, collected, skipped, prompted;
    bool shown;
    int x, y;
  };
  // Every slot takes one camomile_bud_1: with one held, a potion can be brewed.
  const Case cases[] = {
      {"two of the second camomile", 0, 2, 0, 2, 0, 0, true, 320, 205},
      {"only the last rose", 0, 0, 3, 3, 0, 0, true, 320, 645},
      {"the storage count without buds", 0, 0, 0, 5, 0, 0, true, 240, 0},
      {"already prompted", 0, 2, 0, 2, 0, 1, false, 0, 0},
      {"the tutorial skipped", 0, 2, 0, 2, 1, 0, false, 0, 0},
      {"an empty storage", 0, 0, 0, 0, 0, 0, false, 0, 0},
      {"a potion can be brewed", 1, 2, 0, 3, 0, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    overlay->ClearHint();
    Set("camomile_bud_1", c.camomile1);
    Set("camomile_bud_2", c.camomile2);
    Set("rose_bud_3", c.rose3);
    Set("bud_collected", c.collected);
    Set("tutorial_skipped", c.skipped);
    Set("hint_sell_buds", c.prompted);
    cSellScreen* lab = OpenLab();
    ASSERT_NE(lab, nullptr);
    cHintWrapper* hint = overlay->GetCurrentHint();
    EXPECT_EQ(hint != nullptr, c.shown);
    EXPECT_EQ(Get("hint_sell_buds"), c.shown ? 1 : c.prompted);
    if (hint) {
      EXPECT_EQ(hint->GetName(), TString("hint_sell_buds"));
      EXPECT_EQ(hint->GetX(), c.x);
      EXPECT_EQ(hint->GetY(), c.y);
      ASSERT_EQ(overlay->GetShownArrows(), std::vector<TString>{TString("arrow_point")});
      const auto& arrow = *overlay->GetArrows().at(TString("arrow_point"));
      EXPECT_FLOAT_EQ(arrow.GetPosition().x, static_cast<float>(c.x - 235));
      EXPECT_FLOAT_EQ(arrow.GetPosition().y, static_cast<float>(c.y));
      EXPECT_NEAR(arrow.GetRotation(), 1.5707963f, 1e-6);
      // Not again while the step is not 0.
      overlay->ClearHint();
      lab->UpdateDisplays();
      EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
    } else {
      EXPECT_TRUE(overlay->GetShownArrows().empty());
    }
    CloseLab();
  }
  cHintManager::Destroy();
  manager->RemoveOverlay(overlay);
  delete overlay;
}

// A prompt to sell buds that waits for its OK keeps the potion buttons off
// when the laboratory opens. When another tutorial hint takes its place
// before the OK, closing the laboratory ends the prompt: on the next visit,
// with the buds of a recipe held, the first potion takes a press and brews.
// An OK given while the laboratory is open turns the buttons on at once.
TEST_F(LabPointer, APromptReplacedBeforeItsOkLeavesNoPotionButtonOff) {
  WriteAsset("config/world1/slots.xml",
             LabWorkbook({10, 10, 10, 10, 10, 10, 10, 10, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1}));
  TXmlNode document;
  document.ParseString(
      "<hints><tutorials><lab><hint_sell_buds close_hint=\"1\"><activation hint_forced=\"1\"/>"
      "<deactivation hint_sell_buds=\"2\"/><scripted_responce/></hint_sell_buds></lab></tutorials>"
      "<arrows><arrow_point tex_name=\"interface/game/pnl_tutorial/arrow\" "
      "anim=\"DoAnim\"/></arrows></hints>");
  auto* overlay = new cWndOverlay(document, L);
  manager->AddOverlay(overlay);
  cHintManager::CreateFrom(document, L)->SetOverlay(overlay);
  auto slotButton = [](cSellScreen* lab) { return lab->GetSlots()[0].button; };

  // Nothing can be brewed: the prompt comes and the buttons go off.
  Set("camomile_bud_2", 2);
  Set("bud_collected", 2);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_NE(overlay->GetCurrentHint(), nullptr);
  EXPECT_EQ(Get("hint_sell_buds"), 1);
  // Another hint takes the overlay: the prompt's OK is never given.
  overlay->ClearHint();
  CloseLab();
  EXPECT_EQ(Get("hint_sell_buds"), 2);

  // Next visit with the recipe's bud held: the press brews.
  Set("camomile_bud_1", 1);
  Set("bud_collected", 3);
  lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_NE(slotButton(lab), nullptr);
  EXPECT_TRUE(slotButton(lab)->IsActive());
  EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 0);
  CloseLab();

  // A prompt still waiting when the laboratory opens (a state saved by an
  // older build) keeps the buttons off until its OK.
  Set("hint_sell_buds", 1);
  lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_NE(lab->GetSlots()[1].button, nullptr);
  EXPECT_FALSE(lab->GetSlots()[1].button->IsActive());
  Set("hint_sell_buds", 2);
  for (const PotionSlot& slot : lab->GetSlots()) {
    if (slot.button) {
      EXPECT_TRUE(slot.button->IsActive());
    }
  }
  CloseLab();
  EXPECT_EQ(Get("hint_sell_buds"), 2);

  cHintManager::Destroy();
  manager->RemoveOverlay(overlay);
  delete overlay;
}

// The first potion's card ("hint_good_job" 1 while it shows: sales go one
// at a time) belongs to the visit it came in: a player who closes the
// laboratory without its OK has it done, and sells whole rows again; a
// card not come yet, or answered, is left as it is.
TEST_F(LabScreen, TheFirstPotionsCardLeftUnansweredIsDoneWhenTheLaboratoryCloses) {
  for (const auto& [before, after] : {std::pair{0, 0}, {1, 2}, {2, 2}}) {
    Set("hint_good_job", before);
    ASSERT_NE(OpenLab(), nullptr);
    CloseLab();
    EXPECT_EQ(Get("hint_good_job"), after) << "the laboratory closed with hint_good_job at " << before;
  }
}

}  // namespace

namespace {

class LabBrewClock : public LabScreen {
 protected:
  // Slot 1 takes `need` camomile_bud_1 and, with `rose`, one rose_bud_1 too.
  void WriteSlot1(int need, bool rose) {
    std::string book = LabWorkbook({50, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    book.replace(book.find("ss:ExpandedColumnCount=\"2\""), 26, "ss:ExpandedColumnCount=\"8\"");
    const std::string header = "<Cell><Data>101</Data></Cell></Row>";
    book.replace(book.find(header), header.size(),
                 "<Cell><Data>101</Data></Cell><Cell ss:Index=\"8\"><Data>301</Data></Cell></Row>");
    const std::string row1 = "<Cell><Data>50</Data></Cell><Cell><Data>1</Data></Cell></Row>";
    book.replace(book.find(row1), row1.size(),
                 "<Cell><Data>50</Data></Cell><Cell><Data>" + std::to_string(need) + "</Data></Cell>" +
                     (rose ? "<Cell ss:Index=\"8\"><Data>1</Data></Cell>" : "") + "</Row>");
    WriteAsset("config/world1/slots.xml", book);
  }
};

TEST_F(LabBrewClock, DropsRisesAndSoundsOnTheClock) {
  // 8 camomile of 20 held go; no rose is held, so the slot fills to 8 and
  // waits there.
  WriteSlot1(8, true);
  Set("camomile_bud_1", 20);
  Set("bud_collected", 20);
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  sounds.clear();
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 12);
  EXPECT_EQ(Get("bud_collected"), 12);
  EXPECT_EQ(TakeSounds(), cSellScreen::kBlossomsSound);
  // Creation order: drop and rise of each batch, then the two sound carriers.
  std::vector<const cFxAFlyImage*> flights;
  cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) { flights.push_back(&f); });
  ASSERT_EQ(flights.size(), 14u);
  std::vector<int> started(flights.size(), -1);
  std::vector<int> amounts;
  for (std::size_t i = 0; i < 12; i += 2) amounts.push_back(flights[i + 1]->GetAmount());
  EXPECT_EQ(amounts, (std::vector<int>{1, 1, 1, 1, 1, 3}));
  int worksAt = -1, releasesAt = -1, filledAt = -1;
  // Ten-millisecond steps up to 1.5 s: every flight has left by then (the
  // carriers of the sounds go at once), none of the rises can have landed
  // before 1.07 s.
  for (int t = 10; t <= 1500; t += 10) {
    Step(10);
    std::size_t i = 0;
    cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
      for (; i < flights.size(); ++i)
        if (flights[i] == &f) {
          if (started[i] < 0 && f.IsStarted()) started[i] = t;
          break;
        }
    });
    for (const std::string& s : sounds) {
      if (s == cSellScreen::kCauldronWorksSound && worksAt < 0) worksAt = t;
      if (s == cSellScreen::kCauldronReleasesSound && releasesAt < 0) releasesAt = t;
    }
    sounds.clear();
    if (Get("Slot1camomile_bud_1") == 8 && filledAt < 0) filledAt = t;
  }
  for (int d = 1; d <= 6; ++d) {
    SCOPED_TRACE(d);
    // Drop d leaves at 0.07 d, its rise a second later (the update runs
    // every 10 ms).
    EXPECT_NEAR(started[2 * (d - 1)], 70 * d, 10);
    EXPECT_NEAR(started[2 * (d - 1) + 1], 70 * d + 1000, 10);
  }
  EXPECT_NEAR(worksAt, 600, 10);
  EXPECT_NEAR(releasesAt, 850, 10);
  // The put-in counter reaches 8 with the last rise, which left at 1.42 s.
  for (int i = 0; i < 100 && filledAt < 0; ++i) {
    Step(10);
    if (Get("Slot1camomile_bud_1") == 8) filledAt = 1500 + 10 * (i + 1);
  }
  EXPECT_GT(filledAt, 1420);
  EXPECT_EQ(Get("Slot1camomile_bud_1"), 8);
  EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(Get("potion_1"), 0);
  EXPECT_EQ(Get("camomile_bud_1"), 12);
}

TEST_F(LabBrewClock, NothingHeldStartsOnlyTheCooldown) {
  WriteSlot1(2, false);
  Set("camomile_bud_1", 0);
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  sounds.clear();
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(TakeSounds(), "");
  EXPECT_FLOAT_EQ(lab->GetSlots()[0].cooldown, cSellScreen::kBrewCooldown);
  // Buds arrive during the cooldown: a press then still sends nothing.
  Set("camomile_bud_1", 5);
  Set("bud_collected", 5);
  Tick(1000);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 5);
  for (int i = 0; i < 11; ++i) Tick(100);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 3);
}

TEST_F(LabBrewClock, ASecondPressWhileRisesFlyToAFarSlotSendsNothingMore) {
  WriteSlot1(8, false);
  Set("camomile_bud_1", 20);
  Set("bud_collected", 20);
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  // The cauldron in the bottom right corner, the first slot in the top
  // left: each rise flies well over a second.
  TWindow* boiler = lab->FindChild(TString("boiler"), -1);
  ASSERT_NE(boiler, nullptr);
  boiler->SetPosition(1000, 740);
  lab->GetSlots()[0].slotWindow->SetPosition(0, 0);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 12);
  for (int i = 0; i < 21; ++i) Step(100);  // the cooldown is over
  ASSERT_GT(cFxAFlyImage::GetActiveCount(), 0u) << "the rises should still be in the air";
  ASSERT_LT(Get("Slot1camomile_bud_1"), 8);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("camomile_bud_1"), 12) << "buds still rising count as put in";
  for (int i = 0; i < 300 && cFxAFlyImage::GetActiveCount() > 0; ++i) Step(40);
  EXPECT_EQ(Get("potion_1"), 1);
  EXPECT_EQ(Get("Slot1camomile_bud_1"), 0);
  EXPECT_EQ(Get("camomile_bud_1"), 12);
  EXPECT_NE(lab->GetSlots()[0].slotWindow, nullptr);
}

}  // namespace

namespace {

// The laboratory's two effects from the shipped files: the cauldron boils
// only once the delay a brew gives it has passed, for a second and a half;
// the click effect throws one ring of glints per activation.
class LabEffects : public LabScreen {};

TEST_F(LabEffects, CauldronBoilsAfterItsDelayAndEveryPressThrowsOneRing) {
  auto cauldron = TFxSprite::Create(0, TString("fx/boiler.lua"), TString());
  ASSERT_NE(cauldron, nullptr);
  EXPECT_EQ(cauldron->GetFileName(), TString("fx/boiler.lua")) << LogText();
  cauldron->Draw(TDrawSpec(), -1);  // an effect starts with its first drawing
  cauldron->Activate();
  cauldron->Advance(500);
  EXPECT_EQ(cauldron->GetSystem().GetParticleCount(), 0) << "no boil before the first brew";
  cauldron->RunScriptText(TString("gTime = 0; gDelayTime = 0.500000;"));
  for (int t = 0; t < 480; t += 20) cauldron->Advance(20);
  EXPECT_EQ(cauldron->GetSystem().GetParticleCount(), 0) << "still within the delay";
  for (int t = 0; t < 200; t += 20) cauldron->Advance(20);
  EXPECT_GT(cauldron->GetSystem().GetParticleCount(), 0) << "boiling";
  for (int t = 0; t < 3000; t += 20) cauldron->Advance(20);
  EXPECT_EQ(cauldron->GetSystem().GetParticleCount(), 0) << "settled again";

  auto click = TFxSprite::Create(0, TString("fx/potion_click.lua"), TString());
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->GetFileName(), TString("fx/potion_click.lua")) << LogText();
  click->Draw(TDrawSpec(), -1);
  click->Advance(20);
  EXPECT_EQ(click->GetSystem().GetParticleCount(), 0);
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    click->Activate();
    click->Advance(20);
    const int ring = click->GetSystem().GetParticleCount();
    EXPECT_GT(ring, 0);
    click->Advance(20);
    EXPECT_EQ(click->GetSystem().GetParticleCount(), ring) << "one ring per press";
    for (int t = 0; t < 600; t += 20) click->Advance(20);
    EXPECT_EQ(click->GetSystem().GetParticleCount(), 0);
  }
  EXPECT_FALSE(Contains("fx/boiler.lua")) << LogText();
  EXPECT_FALSE(Contains("fx/potion_click.lua")) << LogText();
}

}  // namespace

namespace {

class LabBooks : public LabScreen {};

// Seeded runs of the byte-driven laboratory (the fuzz target's driver):
// storage + in the air + put in + used + sold stays what the storage held
// and received, the money is the sum of the prices sold, no slot overfills.
TEST_F(LabBooks, SeededRunsKeepEveryBudCoinAndSlot) {
  int presses = 0, sales = 0, made = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<uint8_t> data(300);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    thornmere_test::LabBytes bytes(data.data(), data.size());
    WriteAsset("config/world1/slots.xml", thornmere_test::LabDriverWorkbook(bytes));
    thornmere_test::LabDriverHost host;
    host.open = [this] { return OpenLab(); };
    host.close = [this] { CloseLab(); };
    host.run = [this](const std::string& code) { Run(code); };
    host.tick = [this](uint32_t ms) {
      while (ms > 0) {
        const uint32_t step = std::min<uint32_t>(ms, 100);
        Step(step);
        ms -= step;
      }
    };
    thornmere_test::LabConservation books;
    EXPECT_EQ(books.Run(bytes, host), "");
    presses += books.Presses();
    sales += books.Sales();
    made += books.PotionsMade();
  }
  // The runs brewed and sold.
  EXPECT_GT(presses, 0);
  EXPECT_GT(sales, 0);
  EXPECT_GT(made, 0);
}

}  // namespace

namespace {

// The tutorial's press step in the first slot: the laboratory says whether
// storage covers the recipe (the buds already rising count as in), and the
// potion reaching its shelf ends the step.
TEST_F(LabBrewClock, TheFirstRecipeCoveredOrNotAndTheBrewedPotionEndsThePressStep) {
  WriteSlot1(2, true);  // two camomile and a rose
  const char* const ready = cSellScreen::kFirstPotionReady;
  struct Case {
    int camomile;
    int rose;
    int covered;
  };
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  for (const Case& c :
       {Case{0, 0, 0}, Case{2, 0, 0}, Case{1, 1, 0}, Case{2, 1, 1}, Case{5, 3, 1}, Case{0, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.camomile << " camomile, " << c.rose << " rose");
    Set("camomile_bud_1", c.camomile);
    Set("rose_bud_1", c.rose);
    Set("bud_collected", c.camomile + c.rose);
    lab->RefreshSlots();
    EXPECT_EQ(Get(ready), c.covered);
  }
  Set("camomile_bud_1", 2);
  Set("rose_bud_1", 1);
  Set("bud_collected", 3);
  Set("hint_potion_make", 2);
  Set("hint_click_potion", 1);
  lab->RefreshSlots();
  ASSERT_EQ(Get(ready), 1);
  Run("AssemblyPotion('Slot1')");
  EXPECT_EQ(Get("bud_collected"), 0);
  // On their way the buds still cover the recipe: the press step stands.
  EXPECT_EQ(Get(ready), 1);
  EXPECT_EQ(Get("hint_click_potion"), 1);
  for (int t = 0; t < 400 && Get("potion_1") == 0; ++t) Step(10);
  ASSERT_EQ(Get("potion_1"), 1);
  EXPECT_EQ(Get("hint_click_potion"), 0);
  EXPECT_EQ(Get("hint_potion_make"), 0);
  EXPECT_EQ(Get(ready), 0);
}

}  // namespace

namespace {

// A brew that would leave fewer buds than the accepted quest asks for asks
// first; the brew happens on yes only. Buds to spare, a quest not accepted
// and a quest for something else brew at once.
TEST_F(LabBrewClock, ABrewTakingTheAcceptedQuestsBudsAsksFirst) {
  WriteSlot1(2, false);  // two camomile
  cQuestManager* quests = cQuestManager::CreateWith(L);
  TXmlNode document;
  document.ParseString(
      "<quests><line_2 count=\"1\"><quest_1><activation/><requested_item name=\"camomile_bud_1\" "
      "count=\"5\"/>"
      "<rewards><a tex=\"r1\" destination=\"10,20\"/></rewards><messages><msg_1 id=\"Q\"/></messages>"
      "<complete_messages><msg_1 id=\"T\"/></complete_messages></quest_1></line_2></quests>");
  quests->LoadQuestsFrom(document);
  cQuest* quest = quests->GetActiveQuest();
  ASSERT_NE(quest, nullptr);
  Set("tutorial_skipped", 1);
  cSellScreen* lab = OpenLab();
  ASSERT_NE(lab, nullptr);
  Run("function AskBeforeBrewing(text, brew) gAsked = text; gBrew = brew end");
  struct Case {
    bool accepted;
    int held;
    bool asks;
  };
  for (const Case& c : {Case{false, 4, false}, Case{true, 7, false}, Case{true, 6, true}, Case{true, 1, true},
                        Case{true, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "accepted " << c.accepted << ", " << c.held << " held");
    if (c.accepted && quest->GetState() != cQuest::kAccepted) quest->Accept();
    Set("camomile_bud_1", c.held);
    Set("bud_collected", c.held);
    Run("gAsked = nil; gBrew = nil");
    EXPECT_EQ(lab->LabBrewTakesQuestBuds(TString("Slot1")) == "camomile_bud_1", c.asks);
    Run("BrewInSlot('Slot1')");
    EXPECT_EQ(Global("gAsked") != "<nil>", c.asks) << Global("gAsked");
    if (c.asks) {
      EXPECT_NE(Global("gAsked").find("amomile bud of level 1"), std::string::npos) << Global("gAsked");
      // Nothing goes until the player says yes.
      EXPECT_EQ(Get("camomile_bud_1"), c.held);
      Run("gBrew()");
    }
    EXPECT_EQ(Get("camomile_bud_1"), std::max(0, c.held - 2));
    // The slot rests and the buds land before the next case.
    for (int t = 0; t < 400; ++t) Step(10);
  }
  CloseLab();
  cQuestManager::Destroy();
}

}  // namespace

namespace {

// The first brew's lesson, whatever the length of the laboratory's updates:
// a store left with buds that brew nothing once the first potion's buds have
// gone to the cauldron. The prompt to sell buds comes only once the potion
// is on its shelf and its card ("Good job! The potion is ready") has come
// and been answered; before, its card is the first to come after the press.
// At updates of 100 ms and more the last buds of the brew land in one
// update, and the prompt came as the potion left the slot.
TEST_F(LabBrewClock, TheSellPromptWaitsForTheBrewedPotionOnItsShelfAndItsCard) {
  WriteSlot1(2, true);  // two camomile and a rose
  TXmlNode document;
  document.ParseString(
      "<hints><tutorials><lab garden=\"1\">"
      "<hint_good_job close_hint=\"1\"><activation potions_assembled=\"1\" hint_good_job=\"0\" "
      "pnl_sell_screen_state=\"1\"/><deactivation hint_good_job=\"2\"/>"
      "<scripted_responce cmd_on_activate=\"SetItemCount('hint_good_job', 1);\" "
      "cmd_on_close_hint=\"SetItemCount('hint_good_job', 2);\"/></hint_good_job>"
      "<hint_sell_buds close_hint=\"1\"><activation hint_forced=\"1\"/>"
      "<deactivation hint_sell_buds=\"2\"/><scripted_responce/></hint_sell_buds></lab></tutorials>"
      "<arrows><arrow_point tex_name=\"interface/game/pnl_tutorial/arrow\" "
      "anim=\"DoAnim\"/></arrows></hints>");
  for (const uint32_t frame : {10u, 40u, 100u, 150u, 250u}) {
    SCOPED_TRACE(testing::Message() << "updates of " << frame << " ms");
    auto* overlay = new cWndOverlay(document, L);
    manager->AddOverlay(overlay);
    cHintManager* hints = cHintManager::CreateFrom(document, L);
    hints->SetOverlay(overlay);
    hints->AttachHints();
    for (const char* name : {"potion_1", "potions_assembled", "hint_good_job", "hint_sell_buds"})
      Set(name, 0);
    Set("camomile_bud_1", 2);
    Set("rose_bud_1", 1);
    Set("camomile_bud_2", 2);  // brews nothing
    Set("bud_collected", 5);
    cSellScreen* lab = OpenLab();
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(overlay->GetCurrentHint(), nullptr) << "a card before the brew";
    Run("AssemblyPotion('Slot1')");
    // What came, in order, with the test's time (ms from the press).
    std::vector<std::string> order;
    auto note = [&order](const std::string& what, bool now) {
      if (now && std::find(order.begin(), order.end(), what) == order.end()) order.push_back(what);
    };
    int goodJobAt = -1;
    for (int t = 0; t < 12000 && Get("hint_sell_buds") == 0; t += static_cast<int>(frame)) {
      Step(frame);
      const cHintWrapper* up = overlay->GetCurrentHint();
      note("the potion on its shelf", Get("potion_1") == 1);
      note("the good job", up && up->GetName() == TString("hint_good_job"));
      note("the prompt", Get("hint_sell_buds") == 1 || (up && up->GetName() == TString("hint_sell_buds")));
      if (up && up->GetName() == TString("hint_good_job")) {
        // Read for two and a half seconds, then answered with its OK.
        if (goodJobAt < 0) goodJobAt = t;
        if (t >= goodJobAt + 2500) Run("HM_HintOkPress()");
      }
      note("the good job answered", Get("hint_good_job") == 2);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"the potion on its shelf", "the good job",
                                               "the good job answered", "the prompt"}));
    overlay->ClearHint();
    CloseLab();
    cHintManager::Destroy();
    manager->RemoveOverlay(overlay);
    delete overlay;
  }
}

}  // namespace
