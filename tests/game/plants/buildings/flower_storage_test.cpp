// The flower storage: built from its script and graphics INI into the
// garden world's layers; its bar, flower pictures and kinds against the
// Python model tools/garden_model/storage.py over seeded changes of the
// count, the level and the planted kinds; the edge cases as one table; the
// level changes with their sound, effects and badge; the shop's events; and
// broken configurations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/texture.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/widgets_ext.h"
#include "game/garden/actions/action.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/flower_storage.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// Picture patterns with a two-digit slot. The edge cases show what fills it for a first bud: with
// cornflower_bud_2 set to 1, flower 1 carries game/garden_1/cornflower/flower_02. KindLetters
// tells the kinds apart by the plant names inside these paths.
constexpr const char* kCamomile = "game/garden_1/camomile/flower_%02d";
constexpr const char* kCornflower = "game/garden_1/cornflower/flower_%02d";
constexpr const char* kRose = "game/garden_1/rose/flower_%02d";
// The whole bar as the storage must report it, 300 wide. The bar ends expected in the edge cases
// are worked out from this width, so a bar picture of another size changes them too.
const TRect kBar(0, 0, 300, 40);

// What a test may vary in a storage. Write turns it into files, with capacities[0] going to lvl_1,
// and the rotation limits are in degrees, while the storage reports them in radians. Without
// effects the two FX sections are left out of the graphics INI.
struct StorageConfig {
  int points = 10;
  int capacities[3] = {20, 40, 80};
  int rotateMin = -20, rotateMax = 20;
  bool effects = true;
};

// The points of a storage: a row 30 px apart.
std::string PointList(int n) {
  // Ten points run from x = -135 to x = 135 (9 * 30 - 135), twelve to 195, all at y = -40. For n =
  // 0 the list is empty, which the "no point" case uses.
  std::string out;
  for (int i = 0; i < n; ++i)
    out += (i ? ";" : "") + std::to_string(i * 30 - 135) + "," + std::to_string(-40);
  return out;
}

// The fixture holds one storage at a time. A test sets the variables and, if it needs the badge or
// the rollover, calls MakeInterface, then Build; after that it changes variables or sends actions
// and reads the result through the helpers below.
class FlowerStorage : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    // Both start from known values: a capacity of 0 lets the construction test see that building
    // alone writes no capacity.
    Set("loading_flag", 0);
    Set("storage_capacity", 0);
  }
  void TearDown() override {
    // The storage goes before the scene it lives in, since its destruction takes its sprites out
    // of the world's layers and itself out of the object manager.
    storage.reset();
    PlantScene::TearDown();
  }

  // Writes the script and the graphics INI of the configuration under new
  // names and returns the script's name.
  std::string Write(const StorageConfig& c) {
    // Counted up before use, so two configurations in one test do not share a file name.
    // BrokenConfigurationsBuildAnEmptyStorage draws on the same counter under another prefix.
    const std::string n = std::to_string(++written_);
    // The hit areas written here are 50, 60 and 70 to the right of the storage's position for
    // levels 1, 2 and 3, so the polygon's right edge alone tells which level's area is in use.
    const std::string ini = "storage_test_" + n + ".ini";
    std::string text =
        "[GRAPHICS]\nposition = 500,300\nlayer = 2\n"
        "[LEVEL_1]\ntex_normal = game/garden_1/storage/storage_1\n"
        "[LEVEL_2]\ntex_normal = game/garden_1/storage/storage_2\n"
        "[LEVEL_3]\ntex_normal = game/garden_1/storage/storage_3\n"
        "[LEVEL_1_RECT]\nv0 = -50,-40\nv1 = 50,-40\nv2 = 50,40\nv3 = -50,40\n"
        "[LEVEL_2_RECT]\nv0 = -60,-40\nv1 = 60,-40\nv2 = 60,40\nv3 = -60,40\n"
        "[LEVEL_3_RECT]\nv0 = -70,-40\nv1 = 70,-40\nv2 = 70,40\nv3 = -70,40\n"
        "[PROGRESS]\ntex_plant_1 = " +
        std::string(kCamomile) + "\ntex_plant_2 = " + kCornflower + "\ntex_plant_3 = " + kRose +
        "\npoints = " + PointList(c.points) + "\nrotate = " + std::to_string(c.rotateMin) + "," +
        std::to_string(c.rotateMax) +
        "\n[FLOWER_COUNTER]\nlayer = 10\ngfx_position = 350,380\n"
        "tex_bar = game/common/progress/storage_progress_bar\n"
        "tex_back = game/common/progress/storage_progress_back\n";
    // Both effects are placed relative to the counter at 350,380 on layer 10: 150,-80 brings them
    // to 500,300, and their layers 2 and 1 become 12 and 11. The construction test checks these
    // sums, so change them together.
    if (c.effects)
      text +=
          "[FX_UPGRADE_SPARKLES]\nscript = fx/upgrade_sparkles.lua\nposition = 150,-80\nlayer = 2\n"
          "[FX_UPGRADE_FLASH]\nscript = fx/upgrade_flash.lua\nposition = 150,-80\nlayer = 1\n";
    WriteAsset(ini, text);
    const std::string script = "storage_test_" + n + ".lua";
    WriteAsset(script, "storage = { rollover_pnl_name = 'storage_rollover', click_layer = 40, graphics = '" +
                           ini + "', lvl_1 = { capacity = " + std::to_string(c.capacities[0]) +
                           " }, lvl_2 = { capacity = " + std::to_string(c.capacities[1]) +
                           " }, lvl_3 = { capacity = " + std::to_string(c.capacities[2]) + " } }");
    return script;
  }
  // Calls for a fresh storage may be repeated within a test; references to the former one, and to
  // what it owned, are dead afterwards.
  cFlowerStorageBuilding& Build(const StorageConfig& c = StorageConfig()) {
    // Releases the old storage first. A plain assignment would construct the new one while the old
    // one still stood in the layers and listened to the variables.
    storage.reset();
    storage = std::make_unique<cFlowerStorageBuilding>(TString(Write(c).c_str()));
    Apply();
    return *storage;
  }
  // The badge and the rollover panel of the garden's interface.
  void MakeInterface() {
    // Must run before Build in tests that need the badge: a storage built without this window
    // reports no badge and logs that it is missing.
    Run("MakeDialog { Window { name = 'storage_ui', x = 0, y = 0, w = 1024, h = 768, "
        "ButtonVisual { name = 'badge_storage', x = 600, y = 200, w = 40, h = 40, actions = { 'ShopClick' } "
        "}, "
        "WindowExt { name = 'storage_rollover', x = 400, y = 100, w = 100, h = 60 } } }");
  }
  cButtonVisual* Badge() {
    TWindow* w = manager->GetRootWindow()->FindChild(TString("badge_storage"), -1);
    // The kind is checked before the cast, so a window of the right name but another type gives
    // null, just as a missing one does.
    return w && w->IsKindOf(cButtonVisual::GetCreator()) ? static_cast<cButtonVisual*>(w) : nullptr;
  }
  cWindowExt* Rollover() {
    TWindow* w = manager->GetRootWindow()->FindChild(TString("storage_rollover"), -1);
    return w && w->IsKindOf(cWindowExt::GetCreator()) ? static_cast<cWindowExt*>(w) : nullptr;
  }
  bool RolloverShown() {
    // Not a pure query: each call runs Idle before it reads the panel's state, so asking also
    // moves the scene on.
    Idle();
    cWindowExt* panel = Rollover();
    // Shown, or on its way in; a hidden panel may still be on its way out.
    return panel && panel->IsVisible() &&
           (panel->GetState() == cControl::kShowing || panel->GetState() == cControl::kShowed);
  }

  // "PICTURE" of a sprite's texture (its resource name), "" without one.
  static std::string Picture(const cSpriteExt& sprite) {
    // A name without a colon is kept whole, because find then returns npos and substr takes
    // everything.
    const std::shared_ptr<TTexture>& texture = sprite.GetTexture();
    if (!texture) return "";
    const std::string name = texture->GetName().CStr();
    return name.substr(0, name.find(':'));
  }
  // The shown flowers as "I:PICTURE@TURN" (turn "%.6f"), joined by commas.
  std::string Shown() const {
    // The index is the flower's place in the full list, so hidden flowers leave gaps in the
    // numbers. The format is what SameTrace takes apart at the commas and the '@'; changing it
    // here means changing it there and in the model.
    std::string out;
    const auto& flowers = storage->GetFlowers();
    for (std::size_t i = 0; i < flowers.size(); ++i) {
      if (!flowers[i]->IsVisible()) continue;
      char turn[32];
      std::snprintf(turn, sizeof turn, "%.6f", static_cast<double>(flowers[i]->GetRotation()));
      out += (out.empty() ? "" : ",") + std::to_string(i) + ":" + Picture(*flowers[i]) + "@" + turn;
    }
    return out;
  }
  // The indices of the shown flowers, "1 2 3".
  std::string ShownIndices() const {
    // Leaves out pictures and turns, which partly hang on random numbers, so the edge cases can
    // state their expectation as a fixed text.
    std::string out;
    const auto& flowers = storage->GetFlowers();
    for (std::size_t i = 0; i < flowers.size(); ++i)
      if (flowers[i]->IsVisible()) out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
  }
  // The kinds by their first letters ("ccfr...").
  std::string KindLetters() const {
    // One letter per flower in list order, hidden flowers included. An unknown kind becomes '?',
    // which shows up in the failed comparison instead of being dropped. No kinds chosen gives "".
    std::string out;
    for (const TString& kind : storage->GetFlowerKinds()) {
      const std::string k = kind.CStr();
      out += k.find("camomile") != std::string::npos     ? 'c'
             : k.find("cornflower") != std::string::npos ? 'f'
             : k.find("rose") != std::string::npos       ? 'r'
                                                         : '?';
    }
    return out;
  }
  // Tells an uncut bar from an empty one: -1 means that no source rectangle was set, as before the
  // first valid level, while 0 is a bar cut to nothing.
  int BarRight() const {
    const cSpriteExt& bar = *storage->GetCounterBar();
    return bar.HasSourceRect() ? bar.GetSourceRect().right : -1;
  }

  // Owned by the fixture and null until Build; Shown, ShownIndices, KindLetters and BarRight use
  // it without a check.
  std::unique_ptr<cFlowerStorageBuilding> storage;
  int written_ = 0;
};

// ---- construction ---------------------------------------------------------------

TEST_F(FlowerStorage, BuildsItsSpritesIntoTheWorldsLayers) {
  cWorld* world = cWorld::GetInstance();
  // Counts by pointer, so 1 means the very sprite is in that layer once and neither doubled nor
  // replaced by a like one; 0 means it is gone.
  auto holds = [&](const char* holder, const std::shared_ptr<TSprite>& sprite) {
    int n = 0;
    for (const auto& s : world->GetHolder(TString(holder))->GetSprites()) n += s == sprite;
    return n;
  };
  cFlowerStorageBuilding& s = Build();
  EXPECT_EQ(s.GetLevel(), 0);
  EXPECT_EQ(Get("storage_capacity"), 0) << "not written before the first level";
  EXPECT_EQ(s.GetPriority(), 40);
  EXPECT_EQ(s.GetPosition(), TPoint(500, 300));
  EXPECT_EQ(s.GetClassName(), std::string("cFlowerStorage"));
  EXPECT_TRUE(s.IsKindOf(cFlowerStorageBuilding::TypeId()));
  EXPECT_TRUE(s.IsKindOf(cGameObject::TypeId()));
  for (const char* tag : {"ShopClick", "StartDay", "EndDay", "FinishGarden", "NullAction"})
    EXPECT_TRUE(s.HasActionTag(TString(tag))) << tag;
  EXPECT_EQ(holds("back", s.GetBuilding()), 1);
  EXPECT_EQ(holds("buildings", s.GetFlowerFrame()), 1);
  EXPECT_EQ(holds("buildings", s.GetCounterBack()), 1);
  EXPECT_EQ(holds("interface", s.GetCounterBack()), 1) << "the counter is in two layers";
  EXPECT_EQ(holds("effect_upg", s.GetSparkles()), 1);
  EXPECT_EQ(holds("effect_upg", s.GetFlash()), 1);
  EXPECT_FALSE(s.GetBuilding()->GetTexture()) << "no level yet";
  ASSERT_EQ(s.GetFlowers().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    const cSpriteExt& flower = *s.GetFlowers()[i];
    EXPECT_EQ(flower.GetParent(), s.GetFlowerFrame().get());
    EXPECT_EQ(flower.GetLayer(), static_cast<int>(i) + 1);
    EXPECT_EQ(flower.GetPositionPoint(), TPoint(static_cast<int>(i) * 30 - 135, -40));
  }
  EXPECT_EQ(s.GetCounterBar()->GetParent(), s.GetCounterBack().get());
  EXPECT_EQ(s.GetCounterBar()->GetLayer(), 10);
  EXPECT_EQ(s.GetCounterBack()->GetLayer(), 11);
  EXPECT_EQ(s.GetBarRect(), kBar);
  EXPECT_FLOAT_EQ(s.GetRotationRange().x, -20.0f * 3.14159265f / 180.0f);
  EXPECT_FLOAT_EQ(s.GetRotationRange().y, 20.0f * 3.14159265f / 180.0f);
  // The effects wait silent at the counter's corner plus their place, on
  // their layer plus the counter's.
  EXPECT_TRUE(s.GetSparkles()->GetSystem().IsDone());
  EXPECT_TRUE(s.GetFlash()->GetSystem().IsDone());
  // The counter's layer 10 plus 2 for the sparkles and plus 1 for the flash; the place below is
  // 350 + 150 and 380 - 80.
  EXPECT_EQ(s.GetSparkles()->GetLayer(), 12);
  EXPECT_EQ(s.GetFlash()->GetLayer(), 11);
  EXPECT_EQ(s.GetSparkles()->locus.value.x, 500.0f);
  EXPECT_EQ(s.GetSparkles()->locus.value.y, 300.0f);

  // Gone: out of every layer, deaf to the variables, unregistered.
  const std::shared_ptr<cSpriteExt> back = s.GetCounterBack();
  // The test's own share in the counter's back keeps that sprite alive past the storage, so the
  // pointer can still be looked for in the layers after the reset.
  const std::size_t objects = Objects()->GetObjectCount();
  storage.reset();
  EXPECT_EQ(Objects()->GetObjectCount(), objects - 1);
  EXPECT_EQ(holds("buildings", back), 0);
  EXPECT_EQ(holds("interface", back), 0);
  EXPECT_EQ(world->GetHolder(TString("effect_upg"))->Size(), 0u);
  EXPECT_EQ(world->GetHolder(TString("back"))->Size(), 0u);
  // Nothing is compared after these two: the point is that they run through. A listener left
  // behind would be called here for a storage that no longer exists.
  Set("lvl_storage", 2);
  Set("bud_collected", 3);
}

// Each row must still yield a usable object: no flowers and no pictures, yet a level and a
// capacity, and it must take count and planting changes without any points to show them on.
TEST_F(FlowerStorage, BrokenConfigurationsBuildAnEmptyStorage) {
  struct Case {
    const char* what;
    const char* script;
    const char* log;
  } const cases[] = {
      {"no script", nullptr, "did not run"},
      {"no table", "shelf = {}", "defines no table \"storage\""},
      {"not a script", "storage = {", "did not run"},
      {"no graphics", "storage = { lvl_1 = { capacity = 5 } }", nullptr},
      {"levels not tables", "storage = { graphics = 'none.ini', lvl_1 = 3, lvl_2 = 'x' }",
       "lvl_1.capacity is not given; 20 is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage.reset();
    // Stays in force for the row without a script; no file of this name is written by the test, so
    // the load has to fail.
    std::string name = "missing_storage.lua";
    if (c.script) {
      name = std::string("broken_storage_") + std::to_string(++written_) + ".lua";
      WriteAsset(name, c.script);
    }
    storage = std::make_unique<cFlowerStorageBuilding>(TString(name.c_str()));
    EXPECT_TRUE(storage->GetFlowers().empty());
    // With no picture to measure, the rectangle stays inside out, its right edge 20000000 below
    // its left. The check compares the two edges with each other instead of fixing either.
    EXPECT_EQ(storage->GetBarRect().right, storage->GetBarRect().left - 20000000) << "no bar picture";
    Set("lvl_storage", 1);
    Set("bud_collected", 4);
    Set("planted_rose", 1);
    EXPECT_EQ(storage->GetLevel(), 1);
    // Without a capacity the first level holds its shipped capacity.
    EXPECT_EQ(Get("storage_capacity"),
              std::string(c.what) == "no graphics" ? 5 : cFlowerStorageBuilding::kDefaultCapacity[0]);
    EXPECT_FALSE(storage->GetBuilding()->GetTexture());
    if (c.log) {
      EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
    }
    // Back to zero so that the next row's storage does not start out with this row's level, count
    // and planting.
    Set("lvl_storage", 0);
    Set("bud_collected", 0);
    Set("planted_rose", 0);
  }
}

// ---- against the model ------------------------------------------------------------

// Random changes in the model's language (tools/garden_model/storage.py).
std::string StorageScript(int runs) {
  // The seed is fixed and pick uses a plain remainder, not a standard distribution, whose results
  // may differ between libraries. The same script therefore comes out on each run, and a failing
  // line can be found again.
  std::mt19937 gen(20261215);
  auto pick = [&](int n) { return static_cast<int>(gen() % static_cast<unsigned>(n)); };
  std::ostringstream out;
  for (int run = 0; run < runs; ++run) {
    // About one run in five gets 0 to 2 points, the range where flowers stop being shown; the
    // others get 2 to 12. Capacities are 0 about once in eight, else 1 to 60, and are drawn
    // separately, so a higher level may hold less than a lower one.
    const int points = pick(5) == 0 ? pick(3) : 2 + pick(11);
    int caps[3];
    for (int& c : caps) c = pick(8) == 0 ? 0 : 1 + pick(60);
    int low = pick(61) - 30, high = pick(61) - 30;
    // Keeps the range in order, since the two ends are drawn separately from -30 to 30 degrees.
    if (low > high) std::swap(low, high);
    out << "run " << gen() << " " << points << " " << caps[0] << " " << caps[1] << " " << caps[2] << " "
        << kBar.left << " " << kBar.top << " " << kBar.right << " " << kBar.bottom << " " << low << " "
        << high << "\n";
    static const char* kKinds[] = {"camomile", "cornflower", "rose"};
    for (int op = 10 + pick(30); op > 0; --op) {
      switch (pick(12)) {
        case 0:
        case 1: {
          // Two entries in nine for each valid level and one each for 0, 4 and -1, so ignored
          // levels turn up among the real upgrades.
          static const int kLevels[] = {1, 1, 2, 2, 3, 3, 0, 4, -1};
          out << "set lvl_storage " << kLevels[pick(9)] << "\n";
          break;
        }
        case 2:
        case 3: out << "set planted_" << kKinds[pick(3)] << " " << pick(3) << "\n"; break;
        case 4:
        case 5: out << "set " << kKinds[pick(3)] << "_bud_" << 1 + pick(3) << " " << pick(3) << "\n"; break;
        // Aims at the edge around empty: -1, 0 or 1.
        case 6: out << "set bud_collected " << pick(3) - 1 << "\n"; break;
        // From 0 to 5 above the third capacity: with caps[2] = 40 the counts reach 45, so overfull
        // storages occur even at level 3.
        default: out << "set bud_collected " << pick(caps[2] + 6) << "\n";
      }
    }
    out << "end\n";
  }
  return out.str();
}

// Lines equal but for the turns, which may differ by the last bits of a
// float (the game rounds once, the model at each step).
::testing::AssertionResult SameTrace(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both sides are read in each round, even when one has ended, so a trace that stops early
    // fails at its first missing line.
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return ::testing::AssertionSuccess();
    auto fail = [&] {
      return ::testing::AssertionFailure() << "line " << line << ":\n  model: " << (ha ? la : "<end>")
                                           << "\n  game:  " << (hb ? lb : "<end>");
    };
    if (ha != hb) return fail();
    // All before "shown=" must match exactly. A line without that part, such as the "rng" one, has
    // npos here, is compared whole and needs nothing further.
    const std::size_t sa = la.find("shown="), sb = lb.find("shown=");
    if (la.substr(0, sa) != lb.substr(0, sb)) return fail();
    if (sa == std::string::npos) continue;
    std::istringstream fa(la.substr(sa + 6)), fb(lb.substr(sb + 6));
    std::string ea, eb;
    // Walks both flower lists in step. Two empty lists end at once, and a list longer than the
    // other fails at its first extra flower.
    for (;;) {
      const bool ga = static_cast<bool>(std::getline(fa, ea, ',')),
                 gb = static_cast<bool>(std::getline(fb, eb, ','));
      if (!ga && !gb) break;
      if (ga != gb) return fail();
      // Index and picture before the '@' must be equal; the turn is compared as a number. Turns
      // are printed to six places, so a last-bit difference can give 0.123456 against 0.123457;
      // that gap of about 1e-6 is within the 2e-6 allowed.
      const std::size_t at = ea.find('@'), bt = eb.find('@');
      if (ea.substr(0, at) != eb.substr(0, bt)) return fail();
      if (std::fabs(std::stod(ea.substr(at + 1)) - std::stod(eb.substr(bt + 1))) > 2e-6) return fail();
    }
  }
}

// Feeds one script to the Python model and to the real storage and compares their traces line by
// line. The trace written here and the model's output must keep the same fields in the same order.
TEST_F(FlowerStorage, MatchesTheModelOverSeededChanges) {
  const std::string script = StorageScript(150);
  const std::string model = thornmere_test::SourceDir() + "/tools/garden_model/storage.py";
  const std::optional<std::string> expected = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['storage.py', sys.argv[1]]\nrunpy.run_path('" + model +
          "', run_name='__main__')\n",
      script);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  // These and the counters below are all the variables the script can set. A variable added to
  // StorageScript must be added here too, or its value leaks into the next run.
  static const char* kWatched[] = {"lvl_storage", "bud_collected", "planted_camomile", "planted_cornflower",
                                   "planted_rose"};
  static const char* kCounters[] = {"camomile_bud_1",   "camomile_bud_2",   "camomile_bud_3",
                                    "cornflower_bud_1", "cornflower_bud_2", "cornflower_bud_3",
                                    "rose_bud_1",       "rose_bud_2",       "rose_bud_3"};
  std::ostringstream trace;
  int tick = 0, upgrades = 0;
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op == "run") {
      uint32_t seed = 0;
      StorageConfig c;
      int l, t, r, b;
      words >> seed >> c.points >> c.capacities[0] >> c.capacities[1] >> c.capacities[2] >> l >> t >> r >>
          b >> c.rotateMin >> c.rotateMax;
      // The old storage goes before the variables are zeroed; otherwise it would answer each zero
      // and play its part in a run that is over.
      storage.reset();
      for (const char* name : kWatched) Set(name, 0);
      for (const char* name : kCounters) Set(name, 0);
      // A value no valid level writes, so the trace shows whether the storage has set a capacity
      // yet.
      Set("storage_capacity", -1);
      c.effects = false;
      Build(c);
      ASSERT_EQ(storage->GetBarRect(), kBar);
      // Seeded after Build, so that numbers drawn during construction do not shift the sequence
      // the model starts from the same seed.
      GetGameRandom().Seed(seed);
      tick = upgrades = 0;
      // Drops whatever was heard while building, so the upgrade count starts at nothing.
      TakeSounds();
      continue;
    }
    if (op == "end") {
      // The next random number shows whether the game drew exactly as many as the model. One draw
      // too many or too few would otherwise stay hidden if it came after the last flower was
      // chosen.
      trace << "rng " << GetGameRandom().Next() << "\n";
      continue;
    }
    std::string name;
    int value = 0;
    words >> name >> value;
    // The trace is taken straight after this, with no update in between, so the storage has to
    // answer a variable within the Set itself.
    Set(name.c_str(), value);
    // A running total for the run, told by the upgrade sound, because the storage's state alone
    // does not say whether a level change counted as an upgrade.
    upgrades += Heard(TakeSounds(), "object_restored");
    std::string kinds;
    for (const TString& kind : storage->GetFlowerKinds())
      kinds += (kinds.empty() ? "" : ",") + std::string(kind.CStr());
    trace << ++tick << " level=" << storage->GetLevel() << " capacity=" << Get("storage_capacity")
          << " bar=" << (BarRight() < 0 ? std::string("-") : std::to_string(BarRight()))
          << " last=" << storage->GetLastShown() << " upgrades=" << upgrades << " kinds=" << kinds
          << " shown=" << Shown() << "\n";
  }
  EXPECT_TRUE(SameTrace(*expected, trace.str()));
}

// ---- edge cases -------------------------------------------------------------------

TEST_F(FlowerStorage, EdgeCases) {
  // One variable change. The changes of a case run in the order given and may name a variable
  // twice, as in the sale from 20 buds to 6.
  struct Set_ {
    const char* name;
    int value;
  };
  struct Case {
    const char* what;
    StorageConfig config;
    std::vector<Set_> sets;
    int bar;              // the bar's right edge, -1: never cut
    const char* shown;    // indices of the shown flowers
    const char* kinds;    // kind letters, "" for none chosen
    const char* flower1;  // flower 1's picture, nullptr: not checked
    const char* log;      // a line the log must hold, nullptr: none
  };
  StorageConfig hundred;
  hundred.capacities[0] = 100;
  StorageConfig zero;
  zero.capacities[0] = 0;
  StorageConfig one;
  one.points = 1;
  StorageConfig none;
  none.points = 0;
  StorageConfig two;
  two.points = 2;
  // Partly filled bars end at 270 * share + 20, cut to a whole number: 1 of 100 gives 22, 6 of 20
  // gives 101, 10 of 40 gives 87. A share of 1 would give 290, which is what an overfull storage
  // shows; an exactly full one shows the whole 300.
  const Case cases[] = {
      {"capacity 100, first bud: end 1, flower 1 of the bud's kind and grade",
       hundred,
       {{"cornflower_bud_2", 1}, {"lvl_storage", 1}, {"bud_collected", 1}},
       static_cast<int>(270.0f * 0.01f + 20.0f),
       "1",
       "cfcccccccc",
       "game/garden_1/cornflower/flower_02",
       nullptr},
      {"nothing stored",
       StorageConfig(),
       {{"lvl_storage", 1}, {"bud_collected", 0}},
       0,
       "",
       "cccccccccc",
       nullptr,
       nullptr},
      {"full",
       StorageConfig(),
       {{"lvl_storage", 1}, {"bud_collected", 20}},
       300,
       "1 2 3 4 5 6 7 8 9",
       "cccccccccc",
       nullptr,
       nullptr},
      {"over the capacity: the bar ends 10 short",
       StorageConfig(),
       {{"lvl_storage", 1}, {"bud_collected", 21}},
       290,
       "1 2 3 4 5 6 7 8 9",
       "cccccccccc",
       nullptr,
       nullptr},
      {"selling hides the flowers above the new end",
       StorageConfig(),
       {{"lvl_storage", 1}, {"bud_collected", 20}, {"bud_collected", 6}},
       static_cast<int>(270.0f * 0.3f + 20.0f),
       "1 2 3",
       "cccccccccc",
       nullptr,
       nullptr},
      {"only roses",
       StorageConfig(),
       {{"planted_rose", 2}, {"lvl_storage", 1}, {"bud_collected", 20}},
       300,
       "1 2 3 4 5 6 7 8 9",
       "rrrrrrrrrr",
       "game/garden_1/rose/flower_01",
       nullptr},
      {"the first level comes quietly, an unchanged one does nothing",
       StorageConfig(),
       {{"lvl_storage", 2}, {"lvl_storage", 2}, {"bud_collected", 10}},
       static_cast<int>(270.0f * 0.25f + 20.0f),
       "1 2 3",
       "cccccccccc",
       nullptr,
       nullptr},
      // Mended: a level of capacity 0 looks full while anything is stored.
      {"capacity 0, empty",
       zero,
       {{"lvl_storage", 1}, {"bud_collected", 0}},
       0,
       "",
       "cccccccccc",
       nullptr,
       nullptr},
      {"capacity 0, a bud",
       zero,
       {{"lvl_storage", 1}, {"bud_collected", 1}},
       290,
       "1 2 3 4 5 6 7 8 9",
       "cccccccccc",
       nullptr,
       nullptr},
      // Mended: the fill before any planted notice chooses the kinds first.
      {"a fill before any planted notice",
       StorageConfig(),
       {{"bud_collected", 4}, {"lvl_storage", 1}},
       static_cast<int>(270.0f * 0.2f + 20.0f),
       "1 2",
       "cccccccccc",
       "game/garden_1/camomile/flower_01",
       nullptr},
      // Mended: fewer than two points show nothing (the bar still moves).
      {"one point",
       one,
       {{"camomile_bud_1", 1}, {"lvl_storage", 1}, {"bud_collected", 1}},
       static_cast<int>(270.0f * 0.05f + 20.0f),
       "",
       "",
       nullptr,
       nullptr},
      {"no point",
       none,
       {{"lvl_storage", 1}, {"bud_collected", 20}, {"planted_rose", 1}},
       300,
       "",
       "",
       nullptr,
       nullptr},
      {"two points, the first bud",
       two,
       {{"rose_bud_3", 1}, {"lvl_storage", 1}, {"bud_collected", 1}},
       static_cast<int>(270.0f * 0.05f + 20.0f),
       "1",
       "cr",
       "game/garden_1/rose/flower_03",
       nullptr},
      // Mended: a count below 0 shows what 0 shows.
      {"a count below 0",
       StorageConfig(),
       {{"lvl_storage", 1}, {"bud_collected", 5}, {"bud_collected", -3}},
       0,
       "",
       "cccccccccc",
       nullptr,
       nullptr},
      // Mended: a level outside 1..3 is ignored.
      {"level 4",
       StorageConfig(),
       {{"lvl_storage", 4}, {"bud_collected", 3}},
       -1,
       "",
       "",
       nullptr,
       "\"lvl_storage\" is 4, not a level from 1 to 3"},
      {"back to level 0",
       StorageConfig(),
       {{"lvl_storage", 2}, {"lvl_storage", 0}, {"bud_collected", 40}},
       300,
       "1 2 3 4 5 6 7 8 9",
       "cccccccccc",
       nullptr,
       "\"lvl_storage\" is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Released before the variables are cleared, so the last case's storage does not react to the
    // zeros.
    storage.reset();
    // Holds the variables the cases touch, not every counter there is. A new case that sets
    // another one, say rose_bud_1, must add it here.
    for (const char* name : {"lvl_storage", "bud_collected", "planted_camomile", "planted_cornflower",
                             "planted_rose", "camomile_bud_1", "cornflower_bud_2", "rose_bud_3"})
      Set(name, 0);
    Build(c.config);
    for (const Set_& s : c.sets) Set(s.name, s.value);
    EXPECT_EQ(BarRight(), c.bar);
    EXPECT_EQ(ShownIndices(), c.shown);
    EXPECT_EQ(KindLetters(), c.kinds);
    if (c.flower1) {
      // Needs a second flower to exist, so a case that names this picture must have at least two
      // points.
      EXPECT_EQ(Picture(*storage->GetFlowers()[1]), c.flower1);
    }
    if (c.log) {
      EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
    }
    // Holds for the cases with two level changes as well: the repeated level 2 is no change, and
    // the step back to 0 is ignored.
    EXPECT_EQ(Heard(TakeSounds(), "object_restored"), 0) << "never an upgrade here";
  }
}

TEST_F(FlowerStorage, KindsCycleThroughThePlantedKindsInFreshOrders) {
  Set("planted_camomile", 1);
  Set("planted_cornflower", 1);
  // A different amount on purpose: the cycles below expect roses as often as the other kinds, so
  // being planted counts and not how many.
  Set("planted_rose", 3);
  StorageConfig c;
  c.points = 12;
  Build(c);
  // Repeats a value set before Build, this time with the storage there to hear it; the kinds are
  // read after this.
  Set("planted_rose", 3);
  const std::string kinds = KindLetters();
  ASSERT_EQ(kinds.size(), 12u);
  // Twelve flowers make four blocks of three. Sorting a block drops its random order and leaves
  // the rule: each planted kind once per block.
  for (std::size_t cycle = 0; cycle < 12; cycle += 3) {
    std::string three = kinds.substr(cycle, 3);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(three, "cfr") << kinds;
  }
  // Shown flowers keep their pictures and turns when the kinds change;
  // those shown again after a sale get new ones.
  Set("lvl_storage", 1);
  // Fills level 1 exactly, which puts flowers 1 to 11 on show.
  Set("bud_collected", 20);
  const std::string full = Shown();
  Set("planted_cornflower", 0);
  EXPECT_EQ(KindLetters().find('f'), std::string::npos);
  EXPECT_EQ(Shown(), full);
  // Down to two flowers and up again: 3 to 11 are hidden and chosen anew, while 1 and 2 stay on
  // show throughout.
  Set("bud_collected", 2);
  Set("bud_collected", 20);
  const std::string again = Shown();
  // Cuts both texts before flower 3, leaving flowers 1 and 2 with picture and turn.
  EXPECT_EQ(again.substr(0, again.find(",3:")), full.substr(0, full.find(",3:"))) << "flowers 1 and 2 stayed";
  // Rests on nine new turns and pictures not all repeating the old ones, some of which were
  // cornflowers that can no longer be chosen.
  EXPECT_NE(again, full);
}

// ---- levels, badge and the shop -----------------------------------------------------

TEST_F(FlowerStorage, UpgradesPlayTheirSoundAndEffectsAndMoveTheBadge) {
  MakeInterface();
  cButtonVisual* badge = Badge();
  ASSERT_NE(badge, nullptr);
  // Up while the storage is built and given its first level, and cleared before the first upgrade,
  // as in a garden being loaded.
  Set("loading_flag", 1);
  cFlowerStorageBuilding& s = Build();
  EXPECT_EQ(s.GetBadge(), badge);
  EXPECT_FALSE(RolloverShown()) << "disabled at construction";
  Set("lvl_storage", 1);
  Set("loading_flag", 0);
  EXPECT_EQ(TakeSounds(), "") << "the first level is quiet";
  EXPECT_EQ(Get("storage_capacity"), 20);
  EXPECT_TRUE(s.GetSparkles()->GetSystem().IsDone());
  EXPECT_TRUE(Picture(*s.GetBuilding()).find("storage_1") != std::string::npos);
  EXPECT_EQ(s.GetHitPolygon().right, 50);
  EXPECT_TRUE(badge->IsVisible());

  Set("lvl_storage", 2);
  // Compares everything heard since the last take, so a second sound or a doubled one fails as
  // well.
  EXPECT_EQ(TakeSounds(), "audio/sfx/game/object_restored.ogg");
  EXPECT_EQ(Get("storage_capacity"), 40);
  EXPECT_FALSE(s.GetSparkles()->GetSystem().IsDone()) << "replayed";
  EXPECT_FALSE(s.GetFlash()->GetSystem().IsDone());
  EXPECT_TRUE(Picture(*s.GetBuilding()).find("storage_2") != std::string::npos);
  EXPECT_EQ(s.GetHitPolygon().right, 60);
  EXPECT_TRUE(badge->IsVisible());
  EXPECT_TRUE(badge->HasActionTag(TString("ShopClick")));

  Set("lvl_storage", 3);
  EXPECT_EQ(Heard(TakeSounds(), "object_restored"), 1);
  EXPECT_EQ(Get("storage_capacity"), 80);
  // Level 3 is the last, so the badge loses both its visibility and its shop click; a hidden badge
  // that kept the tag would still count as clickable.
  EXPECT_FALSE(badge->IsVisible());
  EXPECT_FALSE(badge->HasActionTag(TString("ShopClick")));
  s.OnAction(TString("ShopClick"), 1);
  EXPECT_FALSE(badge->IsVisible()) << "hidden at every shop start at level 3";
}

// The rows are one continuous story, not separate cases: each starts from the state the row before
// left. That is why "ShopClick" 4 keeps coming back; it puts the panel up so that the next row has
// something to hide.
TEST_F(FlowerStorage, ShopEventsShowAndHideTheRolloverAndTheBadge) {
  MakeInterface();
  cFlowerStorageBuilding& s = Build();
  Set("lvl_storage", 1);
  cButtonVisual* badge = Badge();
  struct Step {
    const char* action;
    int event;
    bool rollover;  // shown afterwards
    bool badge;     // visible afterwards
    const char* sound;
  } const steps[] = {
      {"ShopClick", 4, true, true, "audio/sfx/shop/storage_rollover.ogg"},
      {"ShopClick", 2, true, true, ""},
      {"ShopClick", 3, true, true, ""},
      {"ShopClick", 5, false, true, ""},
      {"ShopClick", 4, true, true, "audio/sfx/shop/storage_rollover.ogg"},
      {"StartDay", 1, false, false, ""},
      {"ShopClick", 1, false, true, ""},
      {"ShopClick", 4, true, true, "audio/sfx/shop/storage_rollover.ogg"},
      {"EndDay", 1, false, true, ""},
      {"ShopClick", 4, true, true, "audio/sfx/shop/storage_rollover.ogg"},
      {"UIClick", 2, true, true, ""},
      {"UIClick", 1, false, true, ""},
      {"ShopClick", 4, true, true, "audio/sfx/shop/storage_rollover.ogg"},
      {"NullAction", 5, false, true, ""},
      {"FinishGarden", 1, false, false, ""},
      {"GameClick", 4, false, false, ""},
  };
  // An empty sound is checked too, so hiding the panel and repeated events must stay silent.
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.action) + " " + std::to_string(step.event));
    s.OnAction(TString(step.action), step.event);
    EXPECT_EQ(RolloverShown(), step.rollover);
    EXPECT_EQ(badge->IsVisible(), step.badge);
    EXPECT_EQ(TakeSounds(), step.sound);
  }
  // Through the object manager: the shop's click mode brings the pointer's
  // arrival on the storage's level-1 area.
  Objects()->GM_StartPersistentAction(TString("ShopClick"));
  Apply();
  // Starts outside, so that the next move is an arrival. 540,320 lies 40 right of and 20 below the
  // storage at 500,300, inside the level-1 area of 50 by 40 to each side.
  MoveTo(TPoint(300, 600));
  MoveTo(TPoint(540, 320));
  EXPECT_TRUE(RolloverShown());
  EXPECT_NE(TakeSounds().find("storage_rollover.ogg"), std::string::npos);
  MoveTo(TPoint(300, 600));
  EXPECT_FALSE(RolloverShown());
}

TEST_F(FlowerStorage, WithoutTheBadgeTheStorageStillWorks) {
  cFlowerStorageBuilding& s = Build();
  EXPECT_EQ(s.GetBadge(), nullptr);
  EXPECT_NE(LogText().find("no ButtonVisual window \"badge_storage\""), std::string::npos);
  Set("lvl_storage", 3);
  // The upgrade tests show these events working on the badge, so here they must get by with none.
  s.OnAction(TString("ShopClick"), 1);
  s.OnAction(TString("FinishGarden"), 1);
  EXPECT_EQ(Get("storage_capacity"), 80);
  // A badge that goes before the storage is let alone.
  storage.reset();
  MakeInterface();
  cFlowerStorageBuilding& t = Build();
  ASSERT_NE(t.GetBadge(), nullptr);
  // The window is destroyed by script and then flushed, so the badge is really gone while the
  // storage lives on; the storage must have let go of its pointer by the next line.
  Run("DestroyWindow('storage_ui')");
  manager->FlushDeletedWindows();
  EXPECT_EQ(t.GetBadge(), nullptr);
  // A level change and the start of a day both deal with the badge when there is one. Running
  // through them without it is the whole check.
  Set("lvl_storage", 1);
  t.OnAction(TString("StartDay"), 1);
}

}  // namespace
