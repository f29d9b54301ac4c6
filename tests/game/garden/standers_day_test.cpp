// Whole days of the fifth and the third garden in the real program with the
// pests that stop and stand (tests/data/garden/standers_g5.scn and
// standers_g3.scn): a spider lowers itself onto a planted bed, eats the
// flower and climbs out at the top without a bounty; a golem stops out of
// reach of a click, and a lizard behind its eyes dies of clicks for three
// times its bounty. Each update of the day the run writes what the pests
// did (state, position, hit points, click, target, timers, speeds, the
// spider's thread, the eyes), the flowers, the money and "bug_count"; the
// model of tools/garden_model/pests_standers.py, fed with the update's
// time, what the pests drew and when their stops' animations ended, must
// write the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/spider_beetle.h"
#include "game/pests/kinds/walk_stand_beetle.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/garden/pest_day_run.h"

namespace {

// The game variables the pests read or change, as the first pest of the
// day finds them.
const std::vector<const char*> kStanderDayVars = {"money",
                                                  "bug_count",
                                                  "hint_pest",
                                                  "hint_click_magnet_plant",
                                                  "count_spider_kills",
                                                  "count_golem_kills",
                                                  "hint_bug_final_blow",
                                                  "hint_pest_die"};

// A pest's line holds its timers and speeds, then the spider's thread or a
// stander's stand effects and a lizard's eyes. The run also notes the update
// the first pest went at.
class StanderDayRun : public pestday::PestDayRun {
 public:
  explicit StanderDayRun(std::vector<dayscenario::DayStep> steps)
      : PestDayRun(std::move(steps), kStanderDayVars) {}

  int gone = -1;  // the update the first pest went at

 protected:
  // The lizard of the day behind its eyes, or -1.
  int Peeker() const override {
    for (std::size_t i = 0; i < PestCount(); ++i)
      if (Pest(i)->IsKindOf(cLizardBeetle::TypeId()) &&
          static_cast<const cWalkStandBeetle*>(Pest(i))->GetEyesPlace())
        return static_cast<int>(i);
    return -1;
  }

  void DescribePest(const cBeetleBase& pest, std::string& line) const override {
    using pestday::Bits;
    if (pest.IsKindOf(cSpiderBeetle::TypeId())) {
      const auto& spider = static_cast<const cSpiderBeetle&>(pest);
      for (float v :
           {spider.GetWalkTimer(), spider.GetPauseTimer(), spider.GetMoveSpeed(), spider.GetEatSpeed()})
        line += " " + Bits(v);
      line += " " + Bits(spider.GetThread()->GetScale().y) + (spider.GetThread()->IsVisible() ? " 1" : " 0");
      return;
    }
    const auto& stander = static_cast<const cWalkStandBeetle&>(pest);
    for (float v :
         {stander.GetWalkTimer(), stander.GetPauseTimer(), stander.GetMoveSpeed(), stander.GetEatSpeed()})
      line += " " + Bits(v);
    line += " " + std::to_string(stander.GetStandEffectStarts());
    if (pest.IsKindOf(cLizardBeetle::TypeId())) {
      const cBeetleFake* eyes = stander.GetEyes();
      line +=
          eyes ? " " + std::to_string(eyes->GetState()) + " " + std::to_string(eyes->GetHitPoints()) : " - -";
      const cGraphPoint* place = stander.GetEyesPlace();
      line += place ? " " + Bits(place->GetPosition().x) + " " + Bits(place->GetPosition().y) : " - -";
    }
  }

  void ExtraLines(int k) override {
    if (gone < 0 && Pest(0)->GetState() == cBeetle::kGone) {
      gone = k;
      Trace("first pest gone at update " + std::to_string(k));
    }
  }
};

struct StanderDay : pestday::PlayedDay {
  int gone = -1;
};

StanderDay PlayStanderDay(const char* scenario) {
  StanderDayRun run(pestday::Scenario(scenario));
  StanderDay day;
  static_cast<pestday::PlayedDay&>(day) = pestday::PlayDay(run, "pests_standers.py");
  day.gone = run.gone;
  return day;
}

}  // namespace

// The fifth garden: X brings a spider over the planted bed; it lowers itself
// on its thread, stopping now and then, eats the flower and climbs back out
// at the top: gone at the update the model says, "bug_count" down by one,
// no bounty, no kill.
TEST(StanderDay, TheFifthGardensSpiderEatsAFlowerAndClimbsOutForNothing) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const StanderDay day = PlayStanderDay("standers_g5.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  pestday::ExpectFollowsTheModel(day);
  EXPECT_GT(day.gone, 0) << "climbed out";
  for (const char* name : {"money", "bug_count", "pest_killed_total", "killed_spider"}) {
    EXPECT_NE(pestday::Mark(day.run.trace, "day", name), -1) << name;
    EXPECT_EQ(pestday::Mark(day.run.trace, "out", name), pestday::Mark(day.run.trace, "day", name)) << name;
  }
}

// The third garden: a golem stops and stands out of reach (a click does
// nothing) and takes a hit point from a click while it walks; lizards come
// until one hides behind its eyes, and three clicks there kill it for three
// times its bounty.
TEST(StanderDay, TheThirdGardensGolemStandsOutOfReachAndALizardDiesBehindItsEyes) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const StanderDay day = PlayStanderDay("standers_g3.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  pestday::ExpectFollowsTheModel(day);
  // Three times the lizard's bounty in the garden's pest settings.
  ASSERT_GT(thornmere_test::PestBounty(3, "g3_lizard"), 0);
  EXPECT_EQ(pestday::Mark(day.run.trace, "eyes", "money"),
            pestday::Mark(day.run.trace, "day", "money") + 3 * thornmere_test::PestBounty(3, "g3_lizard"));
  EXPECT_EQ(pestday::Mark(day.run.trace, "eyes", "pest_killed_total"),
            pestday::Mark(day.run.trace, "day", "pest_killed_total") + 1);
}
