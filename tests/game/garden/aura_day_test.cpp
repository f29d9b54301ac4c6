// Whole days of the second, third and fifth garden in the real program with
// the pests that stand inside a turning aura (tests/data/garden/aura_g2.scn,
// aura_g3.scn, aura_g5.scn): a scorpion pressed while it stands bites the
// cursor (the mouse off for its poison's 2.5 s, a press meanwhile
// swallowed), another dies of presses while it walks, and one hides behind
// a pair of eyes; the burning golem burns while it stands and its bite
// starts the attack effect; the firefly glows until it dies. Each update of
// the day the run writes what the pests did (state, position, hit points,
// click, target, timers, speeds, hit priority, the aura's alpha and turn,
// the stored speed, the aura timer, the effects, the kill counter, the
// eyes), the flowers, the money, "bug_count" and whether the mouse reaches
// the garden's objects; the model of tools/garden_model/pests_aura.py, fed
// with the update's time, what the pests drew and when their bites ended,
// must write the same.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/fx/fx_sprite.h"
#include "game/garden/paths/graph.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/pests/kinds/beetle_fake.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/garden/pest_day_run.h"

namespace {

// The game variables the pests read or change, as the first pest of the
// day finds them.
const std::vector<const char*> kAuraDayVars = {"money",
                                               "bug_count",
                                               "pest_killed_total",
                                               "hint_pest",
                                               "hint_click_magnet_plant",
                                               "hint_bug_final_blow",
                                               "hint_pest_die",
                                               "count_scorpion_kills",
                                               "killed_scorpion",
                                               "count_golem_kills",
                                               "killed_golem"};

// A pest's line holds its timers and speeds, its hit priority, the aura's
// alpha and turn, the stored speed, the aura timer, the effects, the kill
// counter and the eyes; each update adds whether the mouse reaches the
// garden's objects ("c").
class AuraDayRun : public pestday::PestDayRun {
 public:
  explicit AuraDayRun(std::vector<dayscenario::DayStep> steps) : PestDayRun(std::move(steps), kAuraDayVars) {}

 protected:
  // The scorpion of the day behind its eyes, or -1.
  int Peeker() const override {
    for (std::size_t i = 0; i < PestCount(); ++i)
      if (Pest(i)->IsKindOf(cBeetle4::TypeId()) && static_cast<const cAuraBeetle*>(Pest(i))->GetDecoyPoint())
        return static_cast<int>(i);
    return -1;
  }

  void DescribePest(const cBeetleBase& base, std::string& line) const override {
    using pestday::Bits;
    const auto& pest = static_cast<const cAuraBeetle&>(base);
    const cAuraBeetle::Kind& kind = pest.GetKind();
    for (float v : {pest.GetWalkTimer(), pest.GetPauseTimer(), pest.GetMoveSpeed(), pest.GetEatSpeed()})
      line += " " + Bits(v);
    line += " " + std::to_string(pest.GetPriority());
    for (float v : {pest.GetAura()->GetAlpha(), pest.GetAura()->GetRotation(), pest.GetCurrentSpeed(),
                    pest.GetAuraTimer()})
      line += " " + Bits(v);
    auto onOff = [&](const std::shared_ptr<TFxSprite>& fx) -> std::string {
      if (!kind.effects) return "-";
      return fx && fx->fxState == TFxSprite::kActive ? "1" : "0";
    };
    line += " " + onOff(pest.GetAlwaysFx()) + " " + onOff(pest.GetAttackFx());
    line += " " + (kind.habits.killCounter ? std::to_string(pestday::Count(kind.habits.killCounter))
                                           : std::string("-"));
    if (kind.habits.mayHideBehindEyes) {
      const cBeetleBase* eyes = pest.GetDecoy();
      line +=
          eyes ? " " + std::to_string(eyes->GetState()) + " " + std::to_string(eyes->GetHitPoints()) : " - -";
      const cGraphPoint* place = pest.GetDecoyPoint();
      line += place ? " " + Bits(place->GetPosition().x) + " " + Bits(place->GetPosition().y) : " - -";
    }
  }

  void ExtraLines(int k) override {
    Line("c " + std::to_string(k) + (pestday::MouseReachesObjects() ? " 1" : " 0"));
  }
};

using AuraDay = pestday::PlayedDay;

// The words of the pest's line after update k, or none.
std::vector<std::string> AuraPestAt(const AuraDay& day, int k, int pest) {
  const std::string head = "f " + std::to_string(k) + " " + std::to_string(pest) + " ";
  for (const std::string& line : day.observed)
    if (line.rfind(head, 0) == 0) {
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      return words;
    }
  return {};
}

// The first update after which the pest is in the state, or -1.
int AuraFirstIn(const AuraDay& day, int pest, int state, int from = 0) {
  for (int k = from; k < static_cast<int>(day.deltas.size()); ++k) {
    const std::vector<std::string> w = AuraPestAt(day, k, pest);
    if (w.size() > 3 && std::stoi(w[3]) == state) return k;
  }
  return -1;
}

// Whether the mouse reached the objects after update k.
bool AuraMouseAt(const AuraDay& day, int k) {
  const std::string head = "c " + std::to_string(k) + " ";
  for (const std::string& line : day.observed)
    if (line.rfind(head, 0) == 0) return line.back() == '1';
  return true;
}

AuraDay PlayAuraDay(const char* scenario) {
  AuraDayRun run(pestday::Scenario(scenario));
  return pestday::PlayDay(run, "pests_aura.py");
}

// The bite of the pest: the update it began after (the press), the mouse
// off from then until an update whose time brings the poison's 2.5 s to an
// end. Returns the seconds of the updates the mouse stayed off.
float AuraDayPoison(const AuraDay& day, int pest, int* bittenAfter) {
  const int bite = AuraFirstIn(day, pest, cAuraBeetle::kBite);
  *bittenAfter = bite;
  if (bite < 0) return 0.0f;
  float seconds = 0.0f;
  int k = bite;
  while (k + 1 < static_cast<int>(day.deltas.size()) && !AuraMouseAt(day, k))
    seconds += day.deltas[static_cast<std::size_t>(++k)];
  return seconds;
}

}  // namespace

// The second garden: Z brings a scorpion; pressed while it stands inside
// its aura it bites: no hit point lost, the mouse off for the poison's
// 2.5 s and a press meanwhile swallowed. A second scorpion dies of three
// presses while it walks ("killed_scorpion" counts it); then scorpions come
// until one hides behind a pair of eyes, and three presses on the eyes kill
// it for three times its bounty.
TEST(AuraDay, TheSecondGardensScorpionsBiteDieAndHideBehindEyes) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const AuraDay day = PlayAuraDay("aura_g2.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  pestday::ExpectFollowsTheModel(day);

  int bitten = -1;
  const float poison = AuraDayPoison(day, 0, &bitten);
  ASSERT_GE(bitten, 0) << "the first scorpion bites";
  EXPECT_EQ(AuraPestAt(day, bitten, 0).at(6), "3") << "a bite costs it no hit point";
  EXPECT_FALSE(AuraMouseAt(day, bitten)) << "the mouse is off from the bite on";
  EXPECT_GE(poison, 2.5f - 1e-4f);
  EXPECT_LT(poison, 2.5f + 0.2f) << "the poison's 2.5 s, to the update";
  // The press at the bite and one while the mouse was off, which takes no
  // hit point.
  ASSERT_GE(day.pressedAfter.size(), 2u);
  const int swallowed = day.pressedAfter[1];
  EXPECT_FALSE(AuraMouseAt(day, swallowed - 1));
  EXPECT_EQ(AuraPestAt(day, swallowed, 0).at(6), "3") << "the press while poisoned was swallowed";

  const std::string& t = day.run.trace;
  EXPECT_EQ(pestday::Mark(t, "killed", "killed_scorpion"), pestday::Mark(t, "day", "killed_scorpion") + 1);
  EXPECT_EQ(pestday::Mark(t, "killed", "pest_killed_total"),
            pestday::Mark(t, "day", "pest_killed_total") + 1);
  // The scorpion's bounty in the garden's pest settings.
  const int bounty = thornmere_test::PestBounty(2, "g2_scorpion");
  ASSERT_GT(bounty, 0);
  EXPECT_EQ(pestday::Mark(t, "killed", "money"), pestday::Mark(t, "day", "money") + bounty);
  // A scorpion behind its eyes: they peek out (state 0) at a decoy place.
  bool peeked = false;
  for (const std::string& line : day.observed) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    peeked = peeked || (w.size() == 25 && w[21] == "0" && w[23] != "-");
  }
  EXPECT_TRUE(peeked);
  EXPECT_EQ(pestday::Mark(t, "behind", "money"), pestday::Mark(t, "eyes", "money") + 3 * bounty)
      << "three times";
  EXPECT_EQ(pestday::Mark(t, "behind", "killed_scorpion"), pestday::Mark(t, "eyes", "killed_scorpion") + 1);
}

// The third garden: X brings a burning golem. Its fire burns only while it
// stands; a press then is a bite that starts the attack effect and
// poisons the cursor; five presses while it walks kill it.
TEST(AuraDay, TheThirdGardensBurningGolemBurnsWhileItStandsAndBites) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const AuraDay day = PlayAuraDay("aura_g3.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  pestday::ExpectFollowsTheModel(day);
  int bitten = -1;
  EXPECT_GE(AuraDayPoison(day, 0, &bitten), 2.5f - 1e-4f);
  ASSERT_GE(bitten, 0);
  const int stand = AuraFirstIn(day, 0, cAuraBeetle::kStand);
  const int walk = AuraFirstIn(day, 0, cBeetleBase::kWalk, bitten);
  ASSERT_GE(stand, 0);
  ASSERT_GE(walk, 0);
  // Words 18 and 19: the fire and the attack effect.
  EXPECT_EQ(AuraPestAt(day, stand, 0).at(18), "1") << "it burns while it stands";
  EXPECT_EQ(AuraPestAt(day, bitten, 0).at(19), "1") << "the bite's attack effect";
  EXPECT_EQ(AuraPestAt(day, walk, 0).at(18), "0") << "the fire goes out as it walks";
  const std::string& t = day.run.trace;
  EXPECT_EQ(pestday::Mark(t, "out", "killed_golem"), pestday::Mark(t, "day", "killed_golem") + 1);
  EXPECT_EQ(pestday::Mark(t, "out", "money"),
            pestday::Mark(t, "day", "money") + thornmere_test::PestBounty(3, "g3_burning_golem"));
}

// The fifth garden: Z brings a firefly that glows while it walks, stands
// and bites, and goes dark as it dies of four presses.
TEST(AuraDay, TheFifthGardensFireflyGlowsUntilItDies) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const AuraDay day = PlayAuraDay("aura_g5.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  pestday::ExpectFollowsTheModel(day);
  int bitten = -1;
  EXPECT_GE(AuraDayPoison(day, 0, &bitten), 2.5f - 1e-4f);
  ASSERT_GE(bitten, 0);
  const int gone = AuraFirstIn(day, 0, cBeetle::kGone);
  ASSERT_GT(gone, bitten);
  for (const int state : {cBeetleBase::kWalk, cAuraBeetle::kStand, cAuraBeetle::kBite}) {
    const int k = AuraFirstIn(day, 0, state);
    ASSERT_GE(k, 0) << state;
    EXPECT_EQ(AuraPestAt(day, k, 0).at(18), "1") << "it glows in state " << state;
  }
  EXPECT_EQ(AuraPestAt(day, gone, 0).at(18), "0") << "dark once gone";
  const std::string& t = day.run.trace;
  EXPECT_EQ(pestday::Mark(t, "out", "money"),
            pestday::Mark(t, "day", "money") + thornmere_test::PestBounty(5, "g5_firefly"));
}
