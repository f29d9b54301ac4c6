// The steps every walking kind shares (cWalkingPest), kind by kind where
// their Parts tell them apart and no other test looks: none can be clicked
// before it shows (the eyes aside); only the stag's shadow fades in with
// its body;
// while a pest rises its body stands at the ground point plus the rise
// truncated (the first garden's walkers and the wanderers) or at their sum
// truncated (the others); and a wanderer whacked at its meal goes back to
// it without the eating sound. Pressed through the object manager: every
// kind takes a press just beside its body within its outline, none beyond
// it: not in the corners of the outline's box that the outline leaves
// out, nor past it on any side; a ripe bud drawn inside the outline takes
// the press there; a kind whose outline is missing or broken in bugs.ini
// takes a press on its picture only, and the load says so. The pest card
// retires at the first kill of a garden once it has shown, and in the
// first garden at any time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/data/game_math.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/garden_objects.h"
#include "game/pests/kinds/walking_pest.h"
#include "game/pests/kinds/wanderers.h"
#include "tests/support/log_capture.h"
#include "tests/support/pests/outline_places.h"
#include "tests/support/pests/pest_scene.h"
#include "tests/support/source_dir.h"

namespace {

using thornmere_test::CornersOffTheOutline;
using thornmere_test::OffOutline;
using thornmere_test::OutlineBox;
using thornmere_test::PastTheOutline;

// Every walking kind the gardens send: garden, type, section.
struct Sent {
  int garden, type;
  const char* section;
};
constexpr Sent kWalkingKinds[] = {
    {1, 1, "stag"},        {1, 2, "fallen_beetle"}, {1, 3, "wanderer"},
    {1, 4, "beetle5_g1"},  {2, 1, "g2_scorpion"},   {2, 2, "beetle5_g2"},
    {2, 3, "wanderer_g2"}, {3, 1, "g3_golem"},      {3, 2, "g3_burning_golem"},
    {3, 3, "g3_lizard"},   {3, 4, "wanderer_g3"},   {4, 1, "g4_toad"},
    {4, 2, "beetle5_g4"},  {4, 3, "rat"},           {5, 1, "g5_firefly"},
    {5, 2, "g5_spider"},   {5, 3, "wanderer_g5"},
};

class WalkingPest : public thornmere_test::PestScene {
 protected:
  // No eyes: the pests come up at once.
  void SetUp() override {
    PestScene::SetUp();
    if (HasFatalFailure()) return;
    Set("hint_click_magnet_plant", 1);
  }

  // The kind of the garden and type on its way to a flower, pressable, its
  // outline on the screen with room around it (where a person can press).
  cWalkingPest* OnItsWay(int garden, int type) {
    Garden(garden);
    Bed("bed_1", 1000.0f).longPath = {TString("long_1")};
    Done();
    auto* pest = dynamic_cast<cWalkingPest*>(&Spawn(type));
    for (int frame = 0; pest && frame < 1000; ++frame) {
      const TRect box = OutlineBox(*pest);
      if (pest->GetState() == cBeetleBase::kWalk && pest->HasActionTag(TString("GameClick")) &&
          box.left >= kRoom && box.top >= kRoom && box.right <= 1024 - kRoom && box.bottom <= 768 - kRoom)
        return pest;
      Frames(1);
    }
    ADD_FAILURE() << "not on its way in sight within 1000 frames";
    return nullptr;
  }
  // The room on the screen around a pest's outline: presses past it land
  // on the screen.
  static constexpr int kRoom = 16;

  // Just beside the pest's picture as it is drawn now: a point within
  // `gap` pixels of a pixel where its body's frame shows, where it does not
  // show, inside its outline, nearest the middle of its picture; none when
  // its picture fills its outline.
  static std::optional<TPoint> Beside(const cWalkingPest& pest, int gap) {
    const TRect box = OutlineBox(pest);
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::vector<bool> shows(static_cast<std::size_t>(w * h));
    TRect shown(box.right, box.bottom, box.left, box.top);
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        if (pest.GetBody()->ShowsAt(TPoint(x, y), TDrawSpec())) {
          shows[static_cast<std::size_t>((y - box.top) * w + x - box.left)] = true;
          shown = TRect(std::min(shown.left, x), std::min(shown.top, y), std::max(shown.right, x + 1),
                        std::max(shown.bottom, y + 1));
        }
    const auto showsAt = [&](int x, int y) {
      return x >= box.left && x < box.right && y >= box.top && y < box.bottom &&
             shows[static_cast<std::size_t>((y - box.top) * w + x - box.left)];
    };
    const TPoint middle((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    std::optional<TPoint> best;
    long bestD = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        if (showsAt(x, y) || !pest.cGameObject::HitTest(TPoint(x, y))) continue;
        bool near = false;
        for (int dy = -gap; dy <= gap && !near; ++dy)
          for (int dx = -gap; dx <= gap && !near; ++dx) near = showsAt(x + dx, y + dy);
        if (!near) continue;
        const long d = static_cast<long>(x - middle.x) * (x - middle.x) +
                       static_cast<long>(y - middle.y) * (y - middle.y);
        if (!best || d < bestD) best = TPoint(x, y), bestD = d;
      }
    return best;
  }
  // Where a press must miss: each corner of the box of its outline that
  // the outline leaves out, and past the outline on each side, `gap`
  // pixels beyond its farthest reach there (outline_places.h).
  static std::vector<OffOutline> OffItsOutline(const cWalkingPest& pest, const std::vector<int>& gaps) {
    std::vector<OffOutline> off;
    for (const OffOutline& corner : CornersOffTheOutline(pest))
      off.push_back({"in its outline's box at its " + corner.where + " corner", corner.at});
    for (int gap : gaps)
      for (const OffOutline& side : PastTheOutline(pest, gap))
        off.push_back({side.where + " " + std::to_string(gap) + " px past its outline", side.at});
    return off;
  }
  // Whether the press took a hit point (or the pest's life).
  static bool Hit(const cWalkingPest& pest, int before) {
    return pest.GetState() == cBeetle::kGone || pest.GetHitPoints() < before;
  }
  // The shipped bugs.ini with each section's bounding_points written as
  // given (left out for null), in place of the shipped one (before any pest
  // reads it: the file is read once). A kind's broken outline is logged
  // once a run: the kinds broken here are broken by no other test.
  void BreakOutlines(const std::vector<std::pair<const char*, const char*>>& sections) {
    std::ifstream in(thornmere_test::BuildDir() + "/bin/assets/config/common/bugs.ini");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [section, points] : sections) {
      const std::regex line("(\\[" + std::string(section) + "\\][^\\[]*?\\n)bounding_points *=[^\\n]*\\n");
      ASSERT_TRUE(std::regex_search(text, line)) << section;
      text =
          std::regex_replace(text, line, points ? "$1bounding_points = " + std::string(points) + "\n" : "$1",
                             std::regex_constants::format_first_only);
    }
    WriteAsset("config/common/bugs.ini", text);
  }
};

TEST_F(WalkingPest, EachKindComesUpAsItsPartSays) {
  struct Kind {
    int garden, type;
    const char* name;
    bool shadowFades, riseTruncated;
  };
  const Kind kinds[] = {
      {1, 1, "cStagBeetle", true, true},
      {1, 2, "cBeetle2", false, true},
      {1, 3, "cBeetle3", false, true},
      {1, 4, "cBeetle5", false, false},
      {2, 1, "cBeetle4", false, false},
      {3, 1, "cGolemBeetle", false, false},
      {3, 2, "cBurningGolemBeetle", false, false},
      {3, 3, "cLizardBeetle", false, false},
      {4, 1, "cToadBeetle", false, false},
      {4, 3, "cRatBeetle", false, true},
      {5, 1, "cFireflyBeetle", false, false},
      {5, 2, "cSpiderBeetle", false, false},
  };
  // Frames in which the two ways of placing the body part, for each way.
  int telling[2] = {0, 0};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Garden(k.garden);
    Bed("bed_1", 5.0f);
    Done();
    const auto& pest = dynamic_cast<const cWalkingPest&>(Spawn(k.type));
    ASSERT_STREQ(pest.GetClassName(), k.name);
    EXPECT_FALSE(pest.HasActionTag(TString("GameClick"))) << "not clickable before it shows";
    for (int frame = 0; frame < 200 && pest.GetState() == cBeetleBase::kAppear; ++frame) {
      Frames(1);
      const float body = pest.GetBody()->GetAlpha(), shadow = pest.GetShadow()->GetAlpha();
      EXPECT_EQ(shadow, k.shadowFades ? body : 1.0f) << "frame " << frame;
      const TPoint at = pest.GetPosition();
      const TVec2 rise = pest.GetAppearOffset();
      const TPoint truncatedRise(at.x + Vec2ToPoint(rise).x, at.y + Vec2ToPoint(rise).y);
      const TPoint truncatedSum = Vec2ToPoint(PointToVec2(at) + rise);
      const TPoint drawn = Vec2ToPoint(pest.GetBody()->GetPosition());
      const TPoint want = k.riseTruncated ? truncatedRise : truncatedSum;
      EXPECT_TRUE(drawn == want) << "frame " << frame << ": at " << at.x << "," << at.y << " risen " << rise.y
                                 << " the body stands at " << drawn.x << "," << drawn.y << ", not " << want.x
                                 << "," << want.y;
      telling[k.riseTruncated ? 1 : 0] += truncatedRise != truncatedSum;
    }
    EXPECT_NE(pest.GetState(), cBeetleBase::kAppear) << "up within 200 frames";
    pests.clear();
    beds.clear();
  }
  EXPECT_GT(telling[0], 0) << "no frame told the sum truncated from the rise truncated";
  EXPECT_GT(telling[1], 0) << "no frame told the rise truncated from the sum truncated";
}

TEST_F(WalkingPest, AWandererWhackedAtItsMealGoesBackToItInSilence) {
  Garden(1);
  Bed("bed_7", 1000.0f).longPath = {TString("long_1")};
  Done();
  cBeetleBase& pest = Spawn(3);
  ASSERT_STREQ(pest.GetClassName(), "cBeetle3");
  for (int frame = 0; frame < 6000 && pest.GetState() != cBeetleBase::kEat; ++frame) Frames(1);
  ASSERT_EQ(pest.GetState(), cBeetleBase::kEat);
  EXPECT_NE(TakeSounds().find("pest_eats_plant"), std::string::npos) << "it sits down to eat with a sound";
  ASSERT_TRUE(Whack(pest));
  ASSERT_EQ(pest.GetState(), cWanderingBeetle::kStunned);
  for (int frame = 0; frame < 100 && pest.GetState() != cBeetleBase::kEat; ++frame) Frames(1);
  ASSERT_EQ(pest.GetState(), cBeetleBase::kEat) << "back at its meal";
  EXPECT_EQ(TakeSounds().find("pest_eats_plant"), std::string::npos);
}

// A press just beside a walking pest's body, inside its outline where
// nothing else is drawn, hits it, kind by kind: a person's press at a
// thing on the move lands a little off its picture. None off its outline
// does: in a corner of the outline's box the outline leaves out, or past
// the outline to its left, its right, above or below it, a couple of
// pixels off and farther.
TEST_F(WalkingPest, EachKindTakesAPressBesideItsBodyWithinItsOutlineAndNoneOffIt) {
  // The kinds whose outline leaves a corner of its box out.
  int cornered = 0;
  for (const Sent& k : kWalkingKinds) {
    SCOPED_TRACE(k.section);
    cWalkingPest* pest = OnItsWay(k.garden, k.type);
    if (!pest) continue;
    ASSERT_EQ(pest->GetBeetleType(), TString(k.section));
    std::vector<OffOutline> off = OffItsOutline(*pest, {2, 12});
    ASSERT_GE(off.size(), 8u) << "its outline holds no point";
    cornered += off.size() > 8;
    for (std::size_t i = 0; i < off.size(); ++i) {
      const int before = pest->GetHitPoints();
      Press(off[i].at);
      if (!Hit(*pest, before)) continue;
      ADD_FAILURE() << "the " << k.section << " took a press at " << off[i].at.x << "," << off[i].at.y << ", "
                    << off[i].where << ", off its outline";
      // The next press on a fresh pest of the kind (the same draws bring
      // it to the same place).
      beds.clear();
      pest = OnItsWay(k.garden, k.type);
      if (!pest) break;
      off = OffItsOutline(*pest, {2, 12});
    }
    if (!pest) continue;
    const int before = pest->GetHitPoints();
    const std::optional<TPoint> beside = Beside(*pest, 3);
    ASSERT_TRUE(beside) << "its picture fills its outline";
    Press(*beside);
    EXPECT_TRUE(Hit(*pest, before)) << "not hit at " << beside->x << "," << beside->y
                                    << ", beside its picture inside its outline";
    pests.clear();
    beds.clear();
  }
  EXPECT_GT(cornered, 0) << "no kind's outline leaves a corner of its box out";
}

// The pest card (game variable hint_pest: 0 not shown yet, 1 showing, 2
// retired) at the first kill of a garden's first pest kind: a kill is the
// card's lesson once the card has shown, in every garden, and in the first
// garden, where the card comes, whether or not it has shown yet; in a
// later garden a card not shown yet stays so, and a retired card stays
// retired. Each row is a test of its own name.
struct CardAtAKill {
  const char* name;
  int garden, before, after;
};
const CardAtAKill kCardAtAKill[] = {
    {"RetiresInGarden1", 1, 1, 2},      {"RetiresInGarden1BeforeItHasShown", 1, 0, 2},
    {"RetiresInGarden2", 2, 1, 2},      {"RetiresInGarden3", 3, 1, 2},
    {"RetiresInGarden4", 4, 1, 2},      {"RetiresInGarden5", 5, 1, 2},
    {"StaysUnshownInGarden2", 2, 0, 0}, {"StaysRetiredInGarden2", 2, 2, 2},
};

class PestCard : public WalkingPest, public ::testing::WithParamInterface<CardAtAKill> {};

TEST_P(PestCard, AtTheFirstKill) {
  const CardAtAKill& row = GetParam();
  Set("hint_pest", row.before);
  cWalkingPest* pest = OnItsWay(row.garden, 1);
  ASSERT_NE(pest, nullptr);
  // Whacked as the object manager delivers it while it takes presses.
  for (int frame = 0; frame < 400 && pest->GetState() != cBeetle::kGone; ++frame) {
    Whack(*pest);
    Frames(1);
  }
  ASSERT_EQ(pest->GetState(), cBeetle::kGone) << "not killed within 400 frames";
  const std::string rule =
      row.after == 2 && row.before != 2
          ? "the pest card retires at the first kill in garden " + std::to_string(row.garden)
          : "the pest card stays as it was at the first kill in garden " + std::to_string(row.garden);
  EXPECT_EQ(Get("hint_pest"), row.after) << rule << " (hint_pest " << row.before << " before the kill)";
}

INSTANTIATE_TEST_SUITE_P(Gardens, PestCard, ::testing::ValuesIn(kCardAtAKill),
                         [](const ::testing::TestParamInfo<CardAtAKill>& info) { return info.param.name; });

// A ripe bud drawn inside a walking pest's outline, where the pest's frame
// is clear, takes the press there: the pest does not.
TEST_F(WalkingPest, ARipeBudInsideItsOutlineTakesThePressThere) {
  cWalkingPest* pest = OnItsWay(1, 1);
  ASSERT_NE(pest, nullptr);
  const std::optional<TPoint> beside = Beside(*pest, 3);
  ASSERT_TRUE(beside);
  std::unique_ptr<aBud> bud = MakeBud("BUD_1");
  bud->PlaceAt(*beside, 10);
  Apply();
  bud->Ripen();
  const int before = pest->GetHitPoints();
  Press(*beside);
  EXPECT_FALSE(bud->IsRipe()) << "the bud was not taken";
  EXPECT_FALSE(Hit(*pest, before)) << "the pest took the press meant for the bud";
}

// A kind whose bounding_points is missing, or holds no area, is pressed on
// its picture (not nowhere, and not everywhere), and the load logs which
// key of which section.
TEST_F(WalkingPest, AKindWithoutAUsableOutlineIsPressedOnItsPictureOnly) {
  const struct {
    int garden, type;
    const char* section;
    const char* points;  // null: left out
    const char* logged;
  } cases[] = {
      {2, 1, "g2_scorpion", nullptr,
       "\"bounding_points\" of [g2_scorpion] in config/common/bugs.ini is missing"},
      {1, 2, "fallen_beetle", "-30,-40;0,0;30,40",
       "\"bounding_points\" of [fallen_beetle] in config/common/bugs.ini is not an outline"},
  };
  thornmere_test::LogCapture log;
  std::vector<std::pair<const char*, const char*>> broken;
  for (const auto& c : cases) broken.push_back({c.section, c.points});
  BreakOutlines(broken);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    cWalkingPest* pest = OnItsWay(c.garden, c.type);
    ASSERT_NE(pest, nullptr);
    EXPECT_TRUE(log.Contains(c.logged)) << log.LogText();
    const int before = pest->GetHitPoints();
    // Around the ground point: where its shipped outline lies.
    std::optional<TPoint> on, off;
    const TPoint at = pest->GetPosition();
    for (int y = at.y - 60; y <= at.y + 20 && !(on && off); ++y)
      for (int x = at.x - 40; x <= at.x + 40; ++x) {
        if (!pest->GetBody()->ShowsAt(TPoint(x, y), TDrawSpec())) continue;
        on = on ? on : TPoint(x, y);
        if (!pest->GetBody()->ShowsAt(TPoint(x + 2, y), TDrawSpec())) off = TPoint(x + 2, y);
      }
    ASSERT_TRUE(on && off) << "its picture shows nowhere near its ground point";
    Press(*off);
    EXPECT_FALSE(Hit(*pest, before)) << "hit at " << off->x << "," << off->y << ", off its picture";
    Press(*on);
    EXPECT_TRUE(Hit(*pest, before)) << "not hit at " << on->x << "," << on->y << ", on its picture";
    pests.clear();
    beds.clear();
  }
}

}  // namespace
