// The pests' base on a minimal kind (tests/support/pests/test_beetle.h)
// with the shipped pest configuration, the real spawn manager, the drawn
// cursor and the garden's effects: the direction index, the health bar's
// fade (against a float32 model in Python) and width, the click and kill
// protocol, the resume rule, the final gone state, leaving without a bed
// and the kind table of the pest factory.
#include "game/pests/base/beetle_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/text_graphic.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/paths/graph.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/pest_factories.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/log_capture.h"
#include "tests/support/pests/test_beetle.h"
#include "tests/support/plants/plant_scene.h"
#include "tests/support/python_oracle.h"

namespace {

using thornmere_test::TestBeetle;

// The spawn manager is built with an owner to ask for bugs. These tests make their pests
// themselves, so a request is dropped and no pest appears that a test did not create.
struct NoOwner : IPestOwner {
  void GenerateBug(int) override {}
};

class BeetleBase : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    // A fatal failure in the base's SetUp returns only from that function, so without this check
    // the lines below would run on a scene that is half built.
    if (HasFatalFailure()) return;
    // Pests take their settings from the current garden, so this must stand before the first pest
    // is made. The 3 hit points of type 1 and the 2 of type 2 hold for garden 1.
    Set("curr_garden", 1);
    Set("hint_pest", 2);
    Set("hint_pest_die", 2);
    Set("hint_bug_final_blow", 2);
  }
  void TearDown() override {
    // The pests go while the scene they act on still stands. Left to the fixture's destructor,
    // they would outlive the base's TearDown.
    pests.clear();
    PlantScene::TearDown();
  }

  // A test pest of the type (garden 1: type 1 the stag, 3 hit points; type
  // 2 the fallen beetle, 2 hit points) at the point.
  TestBeetle& Pest(int type, const TPoint& at = TPoint(400, 400)) {
    // The vector holds pointers, so the reference returned stays good when later pests make the
    // vector grow. It ends at pests.clear().
    pests.push_back(std::make_unique<TestBeetle>(type, &manager, at));
    Apply();
    return *pests.back();
  }
  static std::string FlyTexts() {
    // Active texts are joined by spaces, so one bounty reads as "+N" and a second, unwanted text
    // would break the comparison.
    std::string out;
    cFxFlyText::Registry().ForEachActive([&](const cFxFlyText& t) {
      out += (out.empty() ? "" : " ") + std::string(t.GetSprite()->GetTextGraphic().GetText().CStr());
    });
    return out;
  }

  // The order of these three members matters: they are destroyed from the last to the first, so
  // the pests go before the manager they point to, and the manager before its owner.
  NoOwner owner;
  cPestSpawnManager manager{&owner};
  std::vector<std::unique_ptr<TestBeetle>> pests;
};

TEST_F(BeetleBase, ReadsItsConfiguration) {
  TestBeetle& stag = Pest(1);
  EXPECT_EQ(stag.GetBeetleType(), TString("stag"));
  EXPECT_EQ(stag.GetMaxHitPoints(), 3);
  EXPECT_EQ(stag.GetHitPoints(), 3);
  EXPECT_EQ(stag.GetCost(), thornmere_test::PestBounty(1, "stag"));
  EXPECT_EQ(stag.GetHealthBarTimer(), 1.5f);
  EXPECT_EQ(stag.GetHealthBarOffset().y, -70.0f);
  EXPECT_EQ(stag.GetHitPolygon().points.size(), 4u);
  EXPECT_EQ(stag.GetPriority(), 20);
  EXPECT_EQ(stag.GetState(), cBeetleBase::kAppear);
  // No state has been left yet, so there is none to resume and the value is still kGone.
  EXPECT_EQ(stag.GetResumeState(), cBeetle::kGone);
  // 8 lies past the 0 to 7 that DirectionIndex gives in the cases below, so a new pest matches
  // none of those directions.
  EXPECT_EQ(stag.GetDirection(), 8);
  EXPECT_EQ(Get("bug_count"), 1);
  // A type without a section reads zeros: the first whack kills it. Its
  // bounty is not given: logged once, and the fallback used (none, as the
  // type is none of the four).
  thornmere_test::LogCapture log;
  TestBeetle& none = Pest(7, TPoint(700, 300));
  // A second pest of the same type reads the same missing section, which is what puts the "logged
  // once" rule to the test.
  Pest(7, TPoint(720, 300));
  EXPECT_EQ(none.GetMaxHitPoints(), 0);
  EXPECT_EQ(none.GetCost(), 0);
  EXPECT_EQ(Get("bug_count"), 3);
  EXPECT_TRUE(none.GetHitPolygon().points.empty()) << "nothing to click on";
  const std::string said = log.LogText();
  const std::string line = "[BUG7] cost is not given; 0 is used";
  const std::size_t at = said.find(line);
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "told twice";
  // With an empty polygon no mouse press could reach this pest, so the click's action is handed to
  // it directly.
  none.OnAction(TString("GameClick"), 3);
  EXPECT_EQ(none.GetState(), cBeetle::kGone);
  EXPECT_EQ(none.BarWidth(), 0) << "no maximum: an empty bar";
}

// A bounty that is not given, is negative, is no whole number or lies past
// the coins a bounty may pay is refused: the pest pays the first garden's
// bounty of its type, and one log line names the file, the text and the
// value used. The money never falls.
TEST_F(BeetleBase, ABountyThatCannotBeUsedPaysTheFallbackAndIsToldOnce) {
  struct Case {
    const char* cost;  // the file's text, or null for no cost
    int paid;
    const char* logged;  // part of the line, or null for none
  } const cases[] = {
      {"9", 9, nullptr},
      {"0", 0, nullptr},
      {nullptr, 5, "[BUG1] cost is not given; 5 is used"},
      {"-5", 5, "[BUG1] cost = \"-5\" is not a whole number from 0 to 1000000; 5 is used"},
      {"abc", 5, "[BUG1] cost = \"abc\" is not"},
      {"nan", 5, "[BUG1] cost = \"nan\" is not"},
      {"2.5", 5, "[BUG1] cost = \"2.5\" is not"},
      {"1e40", 5, "[BUG1] cost = \"1e40\" is not"},
      {"66666666666666666666666662", 5, "[BUG1] cost = \"66666666666666666666666662\" is not"},
      {"-2147483648", 5, "[BUG1] cost = \"-2147483648\" is not"},
  };
  // Each case moves on to a garden of its own, 11 to 20, and so to a settings file that no earlier
  // case has written or read.
  int garden = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost ? c.cost : "not given");
    thornmere_test::LogCapture log;
    Set("curr_garden", ++garden);
    // A null cost leaves the whole line out, which is a different case from a cost line whose text
    // is unusable.
    WriteAsset(
        "config/world" + std::to_string(garden) + "/bug_manager.ini",
        std::string("[BUG1]\nbeetle_type = stag\n") + (c.cost ? std::string("cost = ") + c.cost + "\n" : ""));
    Set("money", 100);
    // Two pests share the bad value: both must pay, yet only one line may be logged. With "-5" the
    // fallback 5 is paid twice and the money goes from 100 to 110; with "9" it goes to 118.
    for (int n = 0; n < 2; ++n) {
      TestBeetle& pest = Pest(1, TPoint(300 + 100 * n, 400));
      EXPECT_EQ(pest.GetCost(), c.paid);
      pest.Killed();
    }
    EXPECT_EQ(Get("money"), 100 + 2 * c.paid);
    const std::string said = log.LogText();
    if (c.logged) {
      const std::size_t at = said.find(c.logged);
      EXPECT_NE(at, std::string::npos) << said;
      // The search starts one character past the first hit and looks for the common beginning
      // only, so a second message about the cost is caught even if its wording differs.
      EXPECT_EQ(said.find("[BUG1] cost", at + 1), std::string::npos) << "told twice:\n" << said;
    } else {
      EXPECT_EQ(said.find("[BUG1] cost"), std::string::npos) << said;
    }
    pests.clear();
  }
}

TEST_F(BeetleBase, QuantisesDirections) {
  float justAbove;
  const float f92 = 0.92f;
  std::memcpy(&justAbove, &f92, sizeof justAbove);
  // The index runs clockwise from 0 for up, with y growing downwards: 2 is right, 4 down and 6
  // left, with the diagonals between. The vector is not normalised first: (0.93, 0) gives 2 but
  // (0.5, 0) gives 4, as does the zero vector. Near the vertical, an x of 0.38 still counts as
  // straight down while 0.39 turns to the diagonal 3.
  struct Case {
    float x, y;
    int index;
  } const cases[] = {
      {0, 1, 4},         {0, -1, 0},        {0.9f, 0.4f, 3},    {-0.6f, -0.8f, 7},
      {0.93f, 0, 2},     {0.5f, 0, 4},      {0, 0, 4},          {justAbove, 0.39f, 2},
      {-0.93f, 0.3f, 6}, {-0.5f, 0.8f, 5},  {0.5f, -0.8f, 1},   {0.38f, 0.9f, 4},
      {0.39f, 0.9f, 3},  {-0.38f, 0.9f, 4}, {-0.38f, -0.9f, 0}, {0.37f, -0.9f, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cBeetleBase::DirectionIndex(TVec2(c.x, c.y)), c.index) << c.x << "," << c.y;
}

TEST_F(BeetleBase, FadesItsHealthBarAsTheModelDoes) {
  // Steps of uneven lengths through the delay and the fade, with a whack
  // (the delay again) half way; the model rounds every operation to float32.
  const float steps[] = {0.4f, 0.5f, 0.3f,   0.35f, 0.1f, 0.2f, 0.05f,
                         0.6f, 0.4f, 0.016f, 0.9f,  0.3f, 0.2f, 0.25f};
  TestBeetle& pest = Pest(1);
  // The first line gives the model the delay of 1.5 seconds and the fade's speed, 2 units of alpha
  // per second. The lines after it are steps or resets, in the order the pest gets them.
  std::string actual, input = "1.5 2\n";
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    if (i == 8) {
      pest.ResetHealthBarDelay();
      input += "reset\n";
    }
    char line[64];
    // Nine significant digits bring a float32 back exactly, so the text passed to the model and
    // the text compared with its output lose nothing.
    std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(steps[i]));
    input += line;
    // The first four steps leave about 0.05 of the delay, so alpha stays 1. The step of 0.1 takes
    // the timer below zero and is charged in full, 0.1 * 2, giving 0.8 and not 0.9. The next ones
    // give 0.4 and 0.3, and the step of 0.6 is clamped at 0. After the reset alpha is back at 1
    // until the delay runs out again.
    const float alpha = pest.FadeHealthBar(steps[i]);
    std::snprintf(line, sizeof line, "%.9g %.9g\n", static_cast<double>(alpha),
                  static_cast<double>(pest.GetHealthBarTimer()));
    actual += line;
  }
  std::optional<std::string> expected = thornmere_test::RunPython(R"(
import struct, sys
f = lambda x: struct.unpack('f', struct.pack('f', x))[0]
lines = open(sys.argv[1]).read().split('\n')
delay, speed = [f(float(v)) for v in lines[0].split()]
timer, alpha = delay, 1.0
for line in lines[1:]:
    if not line:
        continue
    if line == 'reset':
        timer = delay
        continue
    dt = f(float(line))
    timer = f(timer - dt)
    if timer > 0:
        alpha = 1.0
    else:
        alpha = min(1.0, max(0.0, f(alpha - f(dt * speed))))
    print('%.9g %.9g' % (alpha, timer))
)",
                                                                  input);
  // The skip returns from the test, so without Python the check of the hidden bar below is not run
  // either.
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_TRUE(thornmere_test::SameLines(*expected, actual));
  pest.HideHealthBar();
  EXPECT_EQ(pest.FadeHealthBar(0.1f), 0.0f);
}

TEST_F(BeetleBase, WhacksAndKillsAsThePlayerClicks) {
  struct Case {
    const char* what;
    int type;
    bool might, decoy;
    int whacks, money, bounty;
  };
  // The bounties of garden 1's stag and fallen beetle, as its pest settings give them.
  const int stag = thornmere_test::PestBounty(1, "stag"),
            fallen = thornmere_test::PestBounty(1, "fallen_beetle");
  // With a bounty of zero the money checks below would pass even if a kill paid nothing.
  ASSERT_GT(stag, 0);
  ASSERT_GT(fallen, 0);
  const Case cases[] = {
      {"a 2-hit-point pest", 2, false, false, 2, fallen, fallen},
      {"might kills at once", 1, true, false, 1, stag, stag},
      {"a live decoy triples the bounty", 1, false, true, 3, 3 * stag, 3 * stag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("money", 100);
    Set("money_total", 200);
    Set("pest_killed_total", 4);
    // Texts of the case before may still be flying, and FlyTexts would add them to this case's
    // bounty.
    cFxFlyText::DeleteAll();
    if (c.might) cCursorManager::GetInstance()->StartMight(TString("cursor/might_aura"), 5.0f);
    TestBeetle& pest = Pest(c.type);
    TestBeetle* decoy = nullptr;
    // The place the decoy occupies, marked as taken. The kill must set it free again. The pest is
    // given its address, so it must live until pests.clear() at the end of the loop's body.
    cGraphPoint place(0, TVec2(10, 10));
    place.SetProperty(TString("free"), TString("0"));
    if (c.decoy) {
      auto companion = std::make_unique<TestBeetle>(4, &manager, TPoint(-500, -500));
      // The pest takes ownership of the decoy below. This plain pointer stays usable after the
      // kill, because the gone decoy is kept until its pest is destroyed.
      decoy = companion.get();
      pest.GiveDecoy(std::move(companion), &place);
    }
    // Counted after the decoy was made, so the number includes it, and killing the pest takes off
    // 2 instead of 1.
    const int countBefore = Get("bug_count");
    TakeSounds();
    MoveTo(TPoint(400, 400));
    EXPECT_EQ(Cursor(), "hover+poison0");
    EXPECT_TRUE(pest.highlight->IsVisible());
    for (int i = 1; i <= c.whacks; ++i) {
      // The press goes through the scene's objects and not straight to the pest, so the hit
      // polygon and the action tag take part as they do in play.
      Objects()->OnMouseDown(TPoint(400, 400));
      const std::string sounds = TakeSounds();
      if (i < c.whacks) {
        EXPECT_EQ(Cursor(), "hover+poison1");
        EXPECT_EQ(Heard(sounds, "player_whacks_a_pest"), 1) << sounds;
        // The stag's bar is at two thirds of its full width after the first of three whacks and at
        // one third after the second.
        EXPECT_EQ(pest.BarWidth(), pest.FullBarWidth() * pest.GetHitPoints() / pest.GetMaxHitPoints());
        EXPECT_EQ(pest.GetHealthBarTimer(), 1.5f);
        Objects()->OnMouseUp(TPoint(400, 400));
        EXPECT_EQ(Cursor(), "hover+poison0");
      } else {
        // The last whack plays the kill's sound in place of the whack's, not on top of it.
        EXPECT_EQ(Heard(sounds, "player_whacks_a_pest"), 0) << sounds;
        EXPECT_EQ(Heard(sounds, "player_destroyed_pest"), 1) << sounds;
        EXPECT_EQ(Cursor(), "default") << "the kill leaves the plain cursor";
        Objects()->OnMouseUp(TPoint(400, 400));
      }
      Apply();
    }
    EXPECT_EQ(pest.GetState(), cBeetle::kGone);
    EXPECT_FALSE(pest.HasActionTag(TString("GameClick")));
    EXPECT_EQ(Get("money"), 100 + c.money);
    EXPECT_EQ(Get("money_total"), 200 + c.money);
    EXPECT_EQ(Get("pest_killed_total"), 5);
    EXPECT_EQ(Get("bug_count"), countBefore - (c.decoy ? 2 : 1));
    // The decoy's triple bounty shows as one text with the whole sum, not as three texts.
    EXPECT_EQ(FlyTexts(), "+" + std::to_string(c.bounty));
    bool dot = false;
    cFxFlyImage::Registry().ForEachActive(
        [&](const cFxFlyImage& image) { dot = dot || image.GetTextureName() == TString("fx/yellow_dot"); });
    EXPECT_TRUE(dot);
    if (decoy) {
      EXPECT_EQ(decoy->GetState(), cBeetle::kGone);
      EXPECT_EQ(place.GetProperty(TString("free")), TString("1"));
    }
    // Gone is final: no second bounty, no second count, no way back.
    pest.Killed();
    pest.SetState(cBeetleBase::kWalk);
    // The click's tag is gone by now, so the action is handed over directly to show that the state
    // alone also refuses it.
    pest.OnAction(TString("GameClick"), 3);
    EXPECT_EQ(pest.GetState(), cBeetle::kGone);
    EXPECT_EQ(Get("money"), 100 + c.money);
    EXPECT_EQ(Get("bug_count"), countBefore - (c.decoy ? 2 : 1));
    MoveTo(TPoint(0, 0));
    // A might of zero seconds replaces the one of the second case. If that one lasted, the decoy's
    // pest would die at the first whack instead of the third.
    cCursorManager::GetInstance()->StartMight(TString(), 0.0f);
    pests.clear();
    Apply();
  }
}

TEST_F(BeetleBase, TakesOnlyItsClicks) {
  TestBeetle& pest = Pest(1);
  pest.OnAction(TString("HintClickMe"), 3);  // without the tag: ignored
  pest.OnAction(TString("SellFlower"), 3);
  // Of the action codes used here, 3 is the one that whacks, 4 turns the highlight on and 5 turns
  // it off. Code 1 must leave the hit points alone, even for a tag the pest has.
  pest.OnAction(TString("GameClick"), 1);
  EXPECT_EQ(pest.GetHitPoints(), 3);
  pest.AddActionTag(TString("HintClickMe"));
  pest.OnAction(TString("HintClickMe"), 3);
  EXPECT_EQ(pest.GetHitPoints(), 2);
  pest.OnAction(TString("GameClick"), 4);
  EXPECT_TRUE(pest.highlight->IsVisible());
  pest.OnAction(TString("GameClick"), 5);
  EXPECT_FALSE(pest.highlight->IsVisible());
  EXPECT_EQ(Cursor(), "default");
}

TEST_F(BeetleBase, ResumesTheStateBeforeATransientOne) {
  struct Case {
    std::vector<int> states;
    int resume;
  } const cases[] = {
      {{1, 7}, 1},        // frozen while walking: back to walking
      {{1, 3, 7}, 1},     // frozen from 3: whatever preceded 3
      {{6, 2, 4, 5}, 6},  // transient states are never recorded
      {{1, 6}, 1},       {{8, 7}, 8},
  };
  for (const Case& c : cases) {
    TestBeetle& pest = Pest(1);
    // Each change records the state being left, unless that is a transient one. In {1, 3, 7}
    // leaving 1 records it and leaving 3 does not, so 1 remains. In {6, 2, 4, 5} only 6 is
    // recorded.
    for (int s : c.states) pest.SetState(s);
    EXPECT_EQ(pest.GetResumeState(), c.resume);
    EXPECT_EQ(pest.GetState(), c.states.back());
  }
}

TEST_F(BeetleBase, LeavesWithoutABedAtItsNextUpdate) {
  thornmere_test::LogCapture log;
  TestBeetle& pest = Pest(1);
  const int count = Get("bug_count");
  // The manager was given no beds, so the choice finds no target. It only marks the pest as
  // leaving; the state changes in the next Update, which also takes it off the count.
  pest.ChooseTarget(true);
  EXPECT_TRUE(pest.IsLeaving());
  EXPECT_EQ(pest.GetState(), cBeetleBase::kAppear);
  pest.Update(0.1f);
  EXPECT_EQ(pest.GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("bug_count"), count - 1);
  EXPECT_EQ(Get("money"), 0) << "no bounty";
  // A second pest leaves for the same reason, so that a repeated log line would show.
  TestBeetle& second = Pest(1);
  second.ChooseTarget(true);
  second.Update(0.1f);
  const std::string text = log.LogText();
  EXPECT_NE(text.find("leaves the garden: no bed to go for"), std::string::npos) << text;
  // The first and the last occurrence are at the same position only if there is exactly one.
  EXPECT_EQ(text.find("leaves the garden"), text.rfind("leaves the garden")) << "logged once";
  pest.Update(0.1f);
  // Neither the update that made it leave nor the one after it reached the pest's own thinking.
  EXPECT_EQ(pest.thought, 0.0f) << "a gone pest does nothing";
}

TEST_F(BeetleBase, FactoryBuildsTheKindsOfItsTable) {
  // Create finds its makers through this registration, so it comes first. The makers are cleared
  // at the end so that later tests do not inherit them.
  RegisterPestFactories();
  struct Case {
    int garden, type;
    const char* kind;  // null: no pest
  } const cases[] = {
      {6, 3, nullptr}, {1, 5, nullptr},       {0, 1, nullptr},
      {4, 0, nullptr}, {4, 4, "cBeetleFake"}, {5, 4, "cBeetleFake"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.garden) + "," + std::to_string(c.type));
    Set("curr_garden", c.garden);
    // The day is planned again after the garden changes, so that the manager does not work from
    // the garden of the case before.
    manager.PlanDay(60.0f);
    std::unique_ptr<cBeetle> pest = cBeetle::Create(c.type, &manager);
    // A type without an entry for the garden yields a null pointer, which callers must expect. The
    // garden counts as well as the type: type 1 gives nothing in garden 0.
    if (!c.kind) {
      EXPECT_EQ(pest, nullptr);
      continue;
    }
    ASSERT_NE(pest, nullptr);
    EXPECT_STREQ(pest->GetClassName(), c.kind);
    EXPECT_TRUE(pest->IsKindOf(cBeetle::TypeId()));
    EXPECT_NE(AsBeetle(pest.get()), nullptr);
  }
  std::unique_ptr<cBugManager> schedule = cBugManager::Create(&owner);
  // Create hands back the general manager type. From must recognise the spawn manager behind it,
  // which shows that the registration also covers the schedule.
  EXPECT_NE(cPestSpawnManager::From(schedule.get()), nullptr);
  garden_makers::Clear();
}

}  // namespace
