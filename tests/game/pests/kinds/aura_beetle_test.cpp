// The pests with an aura (scorpion, toad, burning golem, firefly) built by
// the pest factory from the shipped files, walking the shipped path graphs
// to a test bed, clicked through the real object manager and cursor
// manager: the stand and its bite with the poisoned cursor, whacks, the
// might power, the aura's fade, turn and rebuild, the pest magnet, the
// scorpion's eyes, the effects of the golem and the firefly, and bad
// configuration.
#include "game/pests/kinds/aura_beetle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/eat_cursor.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/pest_factories.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/log_capture.h"
#include "tests/support/pests/test_bed.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/source_dir.h"

namespace {

struct AuraNoOwner : IPestOwner {
  void GenerateBug(int) override {}
};

// A point on the pest's body as it is placed now: of the pixels its
// current frame shows, the one nearest the point 20 above its object point
// (that point while it shows nothing near).
TPoint OnBody(const cWalkingPest& pest) {
  const TPoint aim(pest.GetPosition().x, pest.GetPosition().y - 20);
  const std::shared_ptr<cAnimatedSpriteExt>& body = pest.GetBody();
  for (int r = 0; body && r <= 40; ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if ((dx == -r || dx == r || dy == -r || dy == r) &&
            body->ShowsAt(TPoint(aim.x + dx, aim.y + dy), TDrawSpec()))
          return TPoint(aim.x + dx, aim.y + dy);
  return aim;
}

class AuraBeetle : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterPestFactories();
    Set("day_elapsed", 3);
    Set("hint_pest", 2);
    Set("hint_bug_final_blow", 2);
    // The second garden's bed_3, entered from long_1, with a hardy flower.
    bed = std::make_unique<thornmere_test::TestBed>("bed_3", TPoint(570, 310), 1000.0f);
    bed->longPath = {TString("long_1")};
  }
  void TearDown() override {
    pest.reset();
    bed.reset();
    garden_makers::Clear();
    PlantScene::TearDown();
  }
  // The kind of the garden and type from the factory, after the day's plan,
  // going for the test bed.
  cAuraBeetle* Make(int garden, int type) {
    Set("curr_garden", garden);
    manager.PlanDay(60.0f);
    manager.SetBeds({bed.get()});
    std::unique_ptr<cBeetle> made = cBeetle::Create(type, &manager);
    Apply();
    if (!made || !made->IsKindOf(cBeetle::TypeId())) return nullptr;
    pest.reset(static_cast<cAuraBeetle*>(made.release()));
    return pest.get();
  }
  // One frame: the game clock, the pest, the manager's actions (the poison).
  void Frame(float seconds = 0.05f) {
    Tick(static_cast<uint32_t>(std::lround(seconds * 1000.0f)));
    if (pest) pest->Update(seconds);
    Objects()->Update(seconds);
    Apply();
  }
  // Frames until the pest is in the state (false after `limit` seconds).
  bool RunUntil(int state, float limit = 30.0f) {
    for (float t = 0.0f; t < limit; t += 0.05f) {
      if (pest->GetState() == state) return true;
      Frame();
    }
    return pest->GetState() == state;
  }
  TPoint At() const { return pest->GetPosition(); }
  // A point of the pest's outline (every kind's outline holds 20 pixels
  // above its ground point).
  TPoint Body() const { return OnBody(*pest); }
  bool MouseOn() { return Objects()->IsMouseEnabled(); }

  std::unique_ptr<thornmere_test::TestBed> bed;
  AuraNoOwner owner;
  cPestSpawnManager manager{&owner};
  std::unique_ptr<cAuraBeetle> pest;
};

// The factory's four cells, each from its own section: hit points, the
// bite's poison, the aura's lead time and speed, the effects; every
// animation a kind names has a file among the built assets.
TEST_F(AuraBeetle, FactoryBuildsEachKindFromItsSection) {
  struct Row {
    int garden, type;
    const char* className;
    cGameClassId id;
    int hitPoints;
    const char* attackFx;
    const char* alwaysFx;
  } const rows[] = {
      {2, 1, "cBeetle4", cBeetle4::TypeId(), 3, "", ""},
      {3, 2, "cBurningGolemBeetle", cBurningGolemBeetle::TypeId(), 5, "fx/world3/golem_attack.lua",
       "fx/world3/golem_fire.lua"},
      {4, 1, "cToadBeetle", cToadBeetle::TypeId(), 4, "", ""},
      {5, 1, "cFireflyBeetle", cFireflyBeetle::TypeId(), 4, "fx/world5/firefly_attack.lua",
       "fx/world5/firefly_glow.lua"},
  };
  namespace fs = std::filesystem;
  const fs::path assets = fs::path(thornmere_test::BuildDir()) / "bin" / "assets";
  Set("hint_pest", 0);  // no eyes
  for (const Row& row : rows) {
    SCOPED_TRACE(row.className);
    cAuraBeetle* p = Make(row.garden, row.type);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->GetClassName(), row.className);
    EXPECT_TRUE(p->IsKindOf(row.id));
    EXPECT_TRUE(p->IsKindOf(cBeetle::TypeId()));
    EXPECT_EQ(p->GetHitPoints(), row.hitPoints);
    EXPECT_EQ(p->GetCursorFreezingTime(), 2.5f);
    EXPECT_EQ(p->GetAuraLeadTime(), 3.0f);
    EXPECT_EQ(p->GetAuraSpeed(), 180.0f);
    EXPECT_GE(p->GetWalkTimer(), 4.0f);
    EXPECT_LE(p->GetWalkTimer(), 6.0f);
    EXPECT_EQ(std::string(p->GetAttackFxName().CStr()), row.attackFx);
    EXPECT_EQ(std::string(p->GetAlwaysFxName().CStr()), row.alwaysFx);
    EXPECT_EQ(p->GetState(), cBeetleBase::kAppear);
    EXPECT_FALSE(p->HasActionTag(TString("GameClick"))) << "not clickable while it appears";
    EXPECT_EQ(p->GetBody()->GetAlpha(), 0.0f);
    std::vector<TString> names(p->GetWalkAnims().begin(), p->GetWalkAnims().end());
    names.insert(names.end(), p->GetStandAnims().begin(), p->GetStandAnims().end());
    names.insert(names.end(), p->GetAttackAnims().begin(), p->GetAttackAnims().end());
    names.push_back(p->GetEatAnim());
    names.push_back(TString::Format("game/garden_%d/beetle/ice", row.garden));
    for (const TString& name : names)
      EXPECT_TRUE(fs::exists(assets / (std::string(name.CStr()) + ".xml"))) << name.CStr();
    for (const char* picture : {"aura", "shadow"})
      EXPECT_TRUE(
          fs::exists(assets / ("game/garden_" + std::to_string(row.garden) + "/beetle/" + picture + ".png")));
    for (const TString& fx : {p->GetAttackFxName(), p->GetAlwaysFxName()})
      if (!fx.IsEmpty()) {
        EXPECT_TRUE(fs::exists(assets / fx.CStr())) << fx.CStr();
      }
    pest.reset();
  }
}

// The stand and the bite, clicked as the player clicks: a standing pest
// bites without losing a hit point and poisons the cursor for 2.5 s, clicks
// meanwhile are swallowed; the aura, hidden during the bite, builds up
// again over 2.5 s while the walk time drawn before the bite stays; a
// click while it walks whacks it and slows it down.
TEST_F(AuraBeetle, BitesWhileStandingAndIsWhackedOtherwise) {
  Set("hint_pest", 0);
  ASSERT_NE(Make(2, 1), nullptr);
  ASSERT_TRUE(RunUntil(cBeetleBase::kWalk));
  EXPECT_TRUE(pest->HasActionTag(TString("GameClick")));

  // A whack while it walks.
  Press(Body());
  EXPECT_EQ(pest->GetHitPoints(), 2);
  EXPECT_EQ(pest->GetCurrentSpeed(), 10.0f) << "speed_after_hit";
  Frame(0.1f);
  EXPECT_NEAR(pest->GetCurrentSpeed(), std::min(10.0f + 2.5f, pest->GetMoveSpeed()), 1e-3f)
      << "regained at speed_inc_after_hit per second";

  ASSERT_TRUE(RunUntil(cAuraBeetle::kStand));
  Frame();
  EXPECT_EQ(pest->GetAura()->GetAlpha(), 1.0f) << "full at once after a walk";
  const float walkTime = pest->GetWalkTimer();
  EXPECT_GE(walkTime, 4.0f);
  EXPECT_LE(walkTime, 6.0f);
  EXPECT_GT(pest->GetPauseTimer(), 1.9f);

  Press(Body());
  EXPECT_EQ(pest->GetState(), cAuraBeetle::kBite);
  EXPECT_EQ(pest->GetHitPoints(), 2) << "a bite costs the pest nothing";
  EXPECT_FALSE(MouseOn()) << "the cursor is poisoned";
  EXPECT_EQ(Objects()->GetPersistentCount(), 1u);
  Press(Body());
  EXPECT_EQ(pest->GetState(), cAuraBeetle::kBite) << "swallowed";
  EXPECT_EQ(pest->GetHitPoints(), 2);

  // The aura timer counts down from 2.5 s since the bite began, through the
  // bite and the stand after it, so the aura is full when the poison ends.
  float poisoned = 0.0f;
  int standFrames = 0;
  float lastAlpha = 0.0f;
  while (!MouseOn() && poisoned < 5.0f) {
    const int before = pest->GetState();
    Frame(0.05f);
    poisoned += 0.05f;
    if (pest->GetState() == cAuraBeetle::kBite) {
      EXPECT_EQ(pest->GetAura()->GetAlpha(), 0.0f) << "hidden during the bite";
    }
    if (pest->GetState() == cAuraBeetle::kStand && before == cAuraBeetle::kStand) {
      const float alpha = pest->GetAura()->GetAlpha();
      EXPECT_NEAR(alpha, 1.0f - pest->GetAuraTimer() / 2.5f, 1e-5f);
      EXPECT_NEAR(pest->GetAuraTimer(), std::max(0.0f, 2.5f - poisoned), 1e-3f);
      EXPECT_GE(alpha, lastAlpha) << "building up";
      EXPECT_EQ(pest->GetWalkTimer(), walkTime) << "the walk time drawn before stays";
      lastAlpha = alpha;
      ++standFrames;
    }
  }
  EXPECT_NEAR(poisoned, 2.5f, 0.051f) << "the poison's length";
  EXPECT_GT(standFrames, 20) << "the attack animation is short: most of the poison is a stand";
  EXPECT_NEAR(lastAlpha, 1.0f, 0.03f);
}

// The might power kills a standing pest at once (and counts a scorpion
// kill while counting is on); the magnet freezes a pest with one hit point
// and (scorpion) shows the final-blow hint; frozen and gone pests ignore it.
TEST_F(AuraBeetle, MightKillsAndTheMagnetFreezes) {
  Set("hint_pest", 0);
  Set("count_scorpion_kills", 1);
  Set("money", 0);
  ASSERT_NE(Make(2, 1), nullptr);
  ASSERT_TRUE(RunUntil(cAuraBeetle::kStand));
  cCursorManager::FindInstance()->StartMight(TString(), 10.0f);
  Press(Body());
  EXPECT_EQ(pest->GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("money"), thornmere_test::PestBounty(2, "g2_scorpion"));
  EXPECT_EQ(Get("killed_scorpion"), 1);
  EXPECT_TRUE(MouseOn()) << "no bite";
  EXPECT_EQ(Get("hint_pest"), 0) << "the pest card is the first garden's: its step stays";

  cCursorManager::Destroy();
  cCursorManager::Create()->SetCursorAllowed(true);
  Set("hint_bug_final_blow", 0);
  ASSERT_NE(Make(2, 1), nullptr);
  pest->MoveTo(TVec2(500.0f, 500.0f));  // cuts the appearance short
  EXPECT_EQ(pest->GetState(), cBeetleBase::kWalk);
  EXPECT_TRUE(pest->IsDrawnByMagnet());
  EXPECT_FALSE(pest->GetHealthBarBack()->IsVisible()) << "kept hidden after a cut appearance";
  // The hint stands over the pest where it was when it froze (the frame's
  // placing follows the freeze).
  TPoint at = At();
  for (int i = 0; i < 400 && pest->GetState() != cBeetleBase::kFrozen; ++i) {
    at = At();
    Frame();
  }
  ASSERT_EQ(pest->GetState(), cBeetleBase::kFrozen);
  EXPECT_EQ(pest->GetHitPoints(), 1);
  EXPECT_FALSE(pest->IsDrawnByMagnet());
  // Its panel in the band above the beds, over the pest as far as the band goes.
  EXPECT_EQ(Hints(), "hint_bug_final_blow@" + std::to_string(std::clamp(at.x, 370, 520)) + ",85" +
                         " arrow_click@" + std::to_string(at.x) + "," + std::to_string(at.y - 10) + "/0");
  EXPECT_TRUE(pest->HasActionTag(TString("HintClickMe")));
  const TVec2 before = pest->GetFloatPosition();
  pest->MoveTo(TVec2(10.0f, 10.0f));
  EXPECT_EQ(pest->GetState(), cBeetleBase::kFrozen) << "a frozen pest ignores the magnet";
  pest->OnAction(TString("HintClickMe"), 3);
  EXPECT_EQ(pest->GetState(), cBeetle::kGone) << "the next blow kills";
  pest->MoveTo(TVec2(10.0f, 10.0f));
  EXPECT_EQ(pest->GetFloatPosition(), before);
  EXPECT_EQ(Get("killed_scorpion"), 2);
}

// The golem's fire burns only while it stands; the firefly glows in every
// state but frozen and gone; a bite reloads and starts the attack effect.
TEST_F(AuraBeetle, GolemBurnsWhileStandingAndFireflyGlowsUnlessFrozenOrGone) {
  struct Row {
    int garden, type;
    bool appear, walk, stand, bite, frozen;
  } const rows[] = {
      {3, 2, false, false, true, false, false},
      {5, 1, true, true, true, true, false},
  };
  Set("hint_pest", 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.garden);
    ASSERT_NE(Make(row.garden, row.type), nullptr);
    auto on = [this] { return pest->GetAlwaysFx()->fxState == TFxSprite::kActive; };
    EXPECT_EQ(on(), row.appear);
    ASSERT_TRUE(RunUntil(cBeetleBase::kWalk));
    EXPECT_EQ(on(), row.walk);
    ASSERT_TRUE(RunUntil(cAuraBeetle::kStand));
    EXPECT_EQ(on(), row.stand);
    EXPECT_NE(pest->GetAttackFx()->fxState, TFxSprite::kActive);
    Press(Body());
    ASSERT_EQ(pest->GetState(), cAuraBeetle::kBite);
    EXPECT_EQ(on(), row.bite);
    EXPECT_EQ(pest->GetAttackFx()->fxState, TFxSprite::kActive);
    EXPECT_EQ(pest->GetAttackFx()->GetFileName(), pest->GetAttackFxName());
    for (int i = 0; i < 80 && !MouseOn(); ++i) Frame();
    pest->MoveTo(TVec2(500.0f, 500.0f));
    pest->Stop();
    ASSERT_EQ(pest->GetState(), cBeetleBase::kFrozen);
    EXPECT_EQ(on(), row.frozen);
    pest->Killed();
    EXPECT_FALSE(on());
    EXPECT_NE(pest->GetAttackFx()->fxState, TFxSprite::kActive);
  }
}

// A section without "cursor_freezing_time" (nor the aura's keys): zeros
// replace the defaults, the standing aura shows fully (never NaN), a bite
// poisons the cursor for no time at all, and the fault is logged once for
// the section however many pests read it.
TEST_F(AuraBeetle, AMissingFreezingTimeShowsTheAuraFullyAndPoisonsForNoTime) {
  thornmere_test::LogCapture log;
  WriteAsset("config/common/bugs.ini",
             "[g2_scorpion]\nhitpoints = 3\nbounding_points = -34,-38;34,-38;38,12;-38,12\n"
             "speed_move = 40,50\ntime_to_delay = 1,1\ndelay_in_point = 3,3\n"
             "path_to_graphics = game/garden_2/beetle/pest01/\n");
  Set("hint_pest", 0);
  ASSERT_NE(Make(2, 1), nullptr);
  EXPECT_EQ(pest->GetCursorFreezingTime(), 0.0f);
  EXPECT_EQ(pest->GetAuraLeadTime(), 0.0f);
  EXPECT_EQ(pest->GetAuraSpeed(), 0.0f);
  ASSERT_TRUE(RunUntil(cAuraBeetle::kStand));
  Frame();
  EXPECT_EQ(pest->GetAura()->GetAlpha(), 1.0f);
  Press(Body());
  ASSERT_EQ(pest->GetState(), cAuraBeetle::kBite);
  Frame();
  EXPECT_TRUE(MouseOn()) << "a poison of no time";
  ASSERT_TRUE(RunUntil(cAuraBeetle::kStand));
  for (int i = 0; i < 10; ++i) {
    Frame();
    EXPECT_EQ(pest->GetAura()->GetAlpha(), 1.0f);
    EXPECT_TRUE(std::isfinite(pest->GetAura()->GetRotation()));
  }
  ASSERT_NE(Make(2, 1), nullptr);
  const std::string text = log.LogText();
  std::size_t lines = 0;
  for (std::size_t at = text.find("\"cursor_freezing_time\" of [g2_scorpion]"); at != std::string::npos;
       at = text.find("\"cursor_freezing_time\" of [g2_scorpion]", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << text;
}

// A bite's poison belongs to the garden, not to its pest: it outlives a
// pest deleted mid-bite and ends on time; a garden closed in the middle of
// a bite gives the mouse and the cursor back at once (the screens after it
// would have neither) and leaves no poison to run on in the next garden.
TEST_F(AuraBeetle, ThePoisonOutlivesItsPestAndEndsWithItsGarden) {
  Set("hint_pest", 0);
  ASSERT_NE(Make(2, 1), nullptr);
  ASSERT_TRUE(RunUntil(cAuraBeetle::kStand));
  Press(Body());
  ASSERT_FALSE(MouseOn());
  pest.reset();
  Apply();
  float poisoned = 0.0f;
  while (!MouseOn() && poisoned < 5.0f) {
    Frame(0.05f);
    poisoned += 0.05f;
  }
  EXPECT_NEAR(poisoned, 2.5f, 0.051f) << "the whole poison, without its pest";
  EXPECT_TRUE(cCursorManager::FindInstance()->IsCursorAllowed());

  // The second garden's screen and its day; a scorpion from the garden's
  // own pest call.
  Run("function fn_InterfacePanels_Hide() end function fn_InterfacePanels_Show() end");
  Run("return function() while true do WaitForMessage() end end");
  Set("curr_garden", 2);
  cGameWindow* screen = OpenGarden("config_seedbed = 'config/world2/seedbed.ini',");
  ASSERT_NE(screen, nullptr);
  Tick(10);
  Run("StartDay()");
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kDay);
  Run("GenerateBug(1)");
  ASSERT_FALSE(screen->GetPests().empty());
  const auto* scorpion = dynamic_cast<const cBeetle4*>(screen->GetPests().back().get());
  ASSERT_NE(scorpion, nullptr);
  for (int i = 0; i < 400 && scorpion->GetState() != cAuraBeetle::kStand; ++i) Tick(50);
  ASSERT_EQ(scorpion->GetState(), cAuraBeetle::kStand);
  Press(OnBody(*scorpion));
  ASSERT_EQ(scorpion->GetState(), cAuraBeetle::kBite);
  ASSERT_FALSE(MouseOn());
  CloseGarden();
  EXPECT_TRUE(MouseOn()) << "the mouse is back once the garden is gone";
  EXPECT_TRUE(cCursorManager::FindInstance()->IsCursorAllowed()) << "and the cursor shows";
  EXPECT_EQ(Objects()->GetPersistentCount(), 0u) << "no poison left to run in the next garden";
}

}  // namespace
