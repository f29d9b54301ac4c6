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

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/fx/fx_sprite.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

std::string AuraDayBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

float AuraDayFloat(const std::string& hex) {
  const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

float AuraDayFlower(cPlantBed* bed) {
  const auto* flower = dynamic_cast<const cPlantedFlower*>(bed->GetCurrentPlant());
  return flower ? flower->GetHitPoints() : 0.0f;
}

int AuraDayCount(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

bool AuraDayMouse() {
  const cGameObjectManager* objects = cGameObjectManager::GetInstance();
  return objects && objects->IsMouseEnabled();
}

// The game variables the pests read or change, as the first pest of the
// day finds them.
const char* const kAuraDayVars[] = {"money",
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

// The run of a scenario with the pests' own steps:
//   plant X Y FILE     (in the shop) the bed at X Y gets the flower FILE
//   whack N|eyes       a click on the N-th pest of the day (or the scorpion
//                      behind its eyes), 20 above its object point
//   wait state N S     the N-th pest of the day is in state S
//   wait gone N        the N-th pest of the day has gone
//   wait inside N      the N-th pest of the day is well inside the screen
//   wait eyes KEY      a scorpion of the day hides behind its eyes (KEY is
//                      pressed once a second until then, at most 20 times)
//   wait mouse 0|1     the garden's objects take mouse input or not
// and the model's input of every update of the day.
class AuraDayRun : public dayscenario::DayScenarioRun {
 public:
  explicit AuraDayRun(std::vector<dayscenario::DayStep> steps) : DayScenarioRun(std::move(steps)) {
    stuckLimit_ = 1500;  // a pest's whole visit, at 100 ms a wait
  }

  std::string input;                  // for the model: beds, pests, clicks, updates
  std::vector<std::string> observed;  // the run's "f", "b", "m" and "c" lines
  std::vector<float> deltas;          // each update's time
  std::vector<int> pressedAfter;      // the update each press came after

 protected:
  void OnWait() override {
    cGameWindow* garden = Garden();
    // The garden frees its pests at the day's end (and with itself).
    if (!garden || garden->GetPests().size() < seen_) {
      pests_.clear();
      seen_ = 0;
    }
    if (garden && garden->GetPhase() == cGameWindow::kDay) {
      const float elapsed = garden->GetDayTimer().GetElapsed();
      if (elapsed != elapsed_) {
        elapsed_ = elapsed;
        Update(*garden);
      }
    }
    delta_ = GameDelta();
    for (const char* name : kAuraDayVars) counts_[name] = AuraDayCount(name);
    if (const cBeetleBase* pest = pressing_ >= 0 ? Pest(static_cast<std::size_t>(pressing_)) : nullptr) {
      // Handled in the next turn of the loop, after its update.
      ClickNow(pest->GetPosition().x, pest->GetPosition().y - 20);
      clicks_ += "whack " + std::to_string(updates_) + " " + std::to_string(pressing_) + "\n";
      pressedAfter.push_back(updates_);
    }
    pressing_ = -1;
  }

  std::optional<bool> HoldsMore(const dayscenario::DayStep& step) override {
    const std::string what = step.words.empty() ? "" : step.words[0];
    if (what == "state" || what == "gone") {
      const cBeetleBase* pest = Pest(std::stoul(step.words.at(1)));
      const int state = what == "gone" ? cBeetle::kGone : std::stoi(step.words.at(2));
      SetSeen(pest ? "state " + std::to_string(pest->GetState()) : "no such pest");
      return pest && pest->GetState() == state;
    }
    if (what == "inside") {
      // Well inside the screen (the pests come in from beyond its edges).
      const cBeetleBase* pest = Pest(std::stoul(step.words.at(1)));
      const TPoint at = pest ? pest->GetPosition() : TPoint(-1, -1);
      return at.x > 100 && at.x < 920 && at.y > 100 && at.y < 680;
    }
    if (what == "mouse") return AuraDayMouse() == (step.words.at(1) == "1");
    if (what == "eyes") {
      if (Peeker() >= 0) return true;
      if (keys_ < 20 && Now() >= lastKey_ + 1000) {
        const char key = step.words.at(1)[0];
        Key(std::toupper(key), std::tolower(key));
        ++keys_;
        lastKey_ = Now();
      }
      SetSeen(std::to_string(keys_) + " keys");
      return false;
    }
    return std::nullopt;
  }

  bool RunMore(const dayscenario::DayStep& step) override {
    if (step.verb == "plant") {
      cGameWindow* garden = Garden();
      cPestSpawnManager* manager = garden ? cPestSpawnManager::From(garden->GetBugManager()) : nullptr;
      const TPoint at(std::stoi(step.words.at(0)), std::stoi(step.words.at(1)));
      for (cPlantBed* bed : manager ? manager->GetBeds() : std::vector<cPlantBed*>())
        if (bed->GetPosition() == at) bed->PlantFlower(TString(step.words.at(2).c_str()), true);
      return true;
    }
    if (step.verb == "whack") {
      const int n = step.words.at(0) == "eyes" ? Peeker() : std::stoi(step.words.at(0));
      // The pointer goes over the pest now; the press follows once an
      // update has seen the pointer there (OnWait).
      if (const cBeetleBase* pest = n >= 0 ? Pest(static_cast<std::size_t>(n)) : nullptr) {
        MoveNow(pest->GetPosition().x, pest->GetPosition().y - 20);
        pressing_ = n;
      }
      return true;
    }
    return false;
  }

 private:
  const cBeetleBase* Pest(std::size_t n) const { return n < pests_.size() ? pests_[n] : nullptr; }
  // The scorpion of the day behind its eyes, or -1.
  int Peeker() const {
    for (std::size_t i = 0; i < pests_.size(); ++i)
      if (pests_[i]->IsKindOf(cBeetle4::TypeId()) &&
          static_cast<const cAuraBeetle*>(pests_[i])->GetDecoyPoint())
        return static_cast<int>(i);
    return -1;
  }

  static float GameDelta() {
    cTimerManager* timers = cTimerManager::FindInstance();
    cTimer* game = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr;
    return game ? game->GetDelta() : 0.0f;
  }

  // One update of the day: the pests made in it, then what it did.
  void Update(cGameWindow& garden) {
    const int k = updates_++;
    cPestSpawnManager* manager = cPestSpawnManager::From(garden.GetBugManager());
    // A turn of the loop updates the garden, then handles the input: the
    // clicks sent at the last wait and the pests of the keys come after
    // the update.
    if (!pests_.empty()) input += "u " + std::to_string(k) + " " + AuraDayBits(delta_) + "\n";
    deltas.push_back(delta_);
    input += clicks_;
    clicks_.clear();
    const auto& all = garden.GetPests();
    for (std::size_t i = seen_; i < all.size(); ++i) {
      if (pests_.empty()) Start(manager);
      pests_.push_back(static_cast<const cBeetleBase*>(all[i].get()));
      input += "new " + std::to_string(k) + " " + std::to_string(pests_.size() - 1) + " " +
               std::to_string(pests_.back()->GetType()) + "\n";
    }
    seen_ = all.size();
    if (pests_.empty()) return;
    for (std::size_t i = 0; i < pests_.size(); ++i) Observe(k, i, *pests_[i]);
    std::string flowers = "b " + std::to_string(k);
    for (cPlantBed* bed : beds_) {
      const float hp = AuraDayFlower(bed);
      flowers += " " + (hp > 0.0f ? AuraDayBits(hp) : std::string("-"));
    }
    Line(flowers);
    Line("m " + std::to_string(k) + " " + std::to_string(AuraDayCount("money")) + " " +
         std::to_string(AuraDayCount("bug_count")));
    Line("c " + std::to_string(k) + (AuraDayMouse() ? " 1" : " 0"));
  }

  // The garden as the first pest of the day finds it.
  void Start(cPestSpawnManager* manager) {
    input += "garden " + std::to_string(AuraDayCount("curr_garden")) + "\n";
    for (const char* name : kAuraDayVars)
      input += "var " + std::string(name) + " " + std::to_string(counts_[name]) + "\n";
    beds_ = manager ? manager->GetBeds() : std::vector<cPlantBed*>();
    for (cPlantBed* bed : beds_) {
      auto names = [](const std::vector<TString>& list) {
        std::string text;
        for (const TString& n : list) text += (text.empty() ? "" : ",") + std::string(n.CStr());
        return text.empty() ? std::string("-") : text;
      };
      input += "bed " + std::string(bed->GetBedName().CStr()) + " " + std::to_string(bed->GetPosition().x) +
               " " + std::to_string(bed->GetPosition().y) + " " + AuraDayBits(AuraDayFlower(bed)) + " " +
               names(bed->GetLongPathPoints()) + " " + names(bed->GetShortPathPoints()) + "\n";
    }
  }

  void Observe(int k, std::size_t i, const cBeetleBase& base) {
    const TVec2 at = base.GetFloatPosition();
    std::string line = "f " + std::to_string(k) + " " + std::to_string(i) + " " +
                       std::to_string(base.GetState()) + " " + AuraDayBits(at.x) + " " + AuraDayBits(at.y) +
                       " " + std::to_string(base.GetHitPoints()) + " " +
                       (base.HasActionTag(TString("GameClick")) ? "1" : "0") + " " +
                       (base.GetTargetBed() ? std::string(base.GetTargetBed()->GetBedName().CStr()) : "-");
    const auto& pest = static_cast<const cAuraBeetle&>(base);
    const cAuraBeetle::Kind& kind = pest.GetKind();
    for (float v : {pest.GetWalkTimer(), pest.GetPauseTimer(), pest.GetMoveSpeed(), pest.GetEatSpeed()})
      line += " " + AuraDayBits(v);
    line += " " + std::to_string(pest.GetPriority());
    for (float v : {pest.GetAura()->GetAlpha(), pest.GetAura()->GetRotation(), pest.GetCurrentSpeed(),
                    pest.GetAuraTimer()})
      line += " " + AuraDayBits(v);
    auto onOff = [&](const std::shared_ptr<TFxSprite>& fx) -> std::string {
      if (!kind.effects) return "-";
      return fx && fx->fxState == TFxSprite::kActive ? "1" : "0";
    };
    line += " " + onOff(pest.GetAlwaysFx()) + " " + onOff(pest.GetAttackFx());
    line += " " + (kind.killCounter ? std::to_string(AuraDayCount(kind.killCounter)) : std::string("-"));
    if (kind.eyes) {
      const cBeetleBase* eyes = pest.GetDecoy();
      line +=
          eyes ? " " + std::to_string(eyes->GetState()) + " " + std::to_string(eyes->GetHitPoints()) : " - -";
      const cGraphPoint* place = pest.GetDecoyPoint();
      line += place ? " " + AuraDayBits(place->GetPosition().x) + " " + AuraDayBits(place->GetPosition().y)
                    : " - -";
    }
    Line(line);
  }

  void Line(const std::string& line) {
    observed.push_back(line);
    if (line[0] == 'f') input += line + "\n";
  }

  std::vector<const cBeetleBase*> pests_;
  std::string clicks_;
  std::vector<cPlantBed*> beds_;
  std::map<std::string, int> counts_;
  std::size_t seen_ = 0;
  int updates_ = 0, keys_ = 0, pressing_ = -1;
  uint32_t lastKey_ = 0;
  float elapsed_ = -1.0f, delta_ = 0.0f;
};

// Lines equal, or with reals (eight hex digits) within 1e-3 of each other.
bool AuraDaySame(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  std::istringstream a(expected), b(actual);
  std::vector<std::string> wa, wb;
  for (std::string w; a >> w;) wa.push_back(w);
  for (std::string w; b >> w;) wb.push_back(w);
  if (wa.size() != wb.size()) return false;
  for (std::size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] == wb[i]) continue;
    if (wa[i].size() != 8 || wb[i].size() != 8 || i < 3) return false;
    if (!(std::fabs(AuraDayFloat(wa[i]) - AuraDayFloat(wb[i])) <= 1e-3f)) return false;
  }
  return true;
}

struct AuraDay {
  dayscenario::DayRun run;
  std::vector<std::string> observed, model;
  std::vector<float> deltas;
  std::vector<int> pressedAfter;

  // The words of the pest's line after update k, or none.
  std::vector<std::string> PestAt(int k, int pest) const {
    const std::string head = "f " + std::to_string(k) + " " + std::to_string(pest) + " ";
    for (const std::string& line : observed)
      if (line.rfind(head, 0) == 0) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        return words;
      }
    return {};
  }
  // The first update after which the pest is in the state, or -1.
  int FirstIn(int pest, int state, int from = 0) const {
    for (int k = from; k < static_cast<int>(deltas.size()); ++k) {
      const std::vector<std::string> w = PestAt(k, pest);
      if (w.size() > 3 && std::stoi(w[3]) == state) return k;
    }
    return -1;
  }
  // Whether the mouse reached the objects after update k.
  bool MouseAt(int k) const {
    const std::string head = "c " + std::to_string(k) + " ";
    for (const std::string& line : observed)
      if (line.rfind(head, 0) == 0) return line.back() == '1';
    return true;
  }
};

// Plays the scenario and runs the model over what the run saw.
AuraDay PlayAuraDay(const char* scenario) {
  AuraDay day;
  AuraDayRun run(
      dayscenario::ReadDayScenario(fs::path(thornmere_test::SourceDir()) / "tests/data/garden" / scenario));
  day.run = run.Play();
  if (getenv("THORNMERE_DAY_VERBOSE")) std::fputs(run.input.c_str(), stderr);
  day.observed = run.observed;
  day.deltas = run.deltas;
  day.pressedAfter = run.pressedAfter;
  const std::optional<std::string> out = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['pests_aura.py', 'day', sys.argv[1]]\nrunpy.run_path('" +
          (fs::path(thornmere_test::SourceDir()) / "tools/garden_model/pests_aura.py").string() +
          "', run_name='__main__')\n",
      run.input);
  std::istringstream in(out.value_or(""));
  for (std::string line; std::getline(in, line);) day.model.push_back(line);
  return day;
}

void ExpectAuraDayFollowsTheModel(const AuraDay& day) {
  ASSERT_FALSE(day.model.empty()) << "the model failed";
  ASSERT_EQ(day.model.size(), day.observed.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < day.model.size() && mismatches < 5; ++i)
    if (!AuraDaySame(day.model[i], day.observed[i])) {
      ADD_FAILURE() << "line " << i << ": model \"" << day.model[i] << "\", game \"" << day.observed[i]
                    << "\"";
      ++mismatches;
    }
}

// A variable of a mark of the trace ("mark LABEL NAME=VALUE ..."), or -1.
int AuraDayMark(const std::string& trace, const std::string& label, const std::string& name) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("mark " + label + " ", 0) != 0) continue;
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + name.size() + 2));
  }
  return -1;
}

// The bite of the pest: the update it began after (the press), the mouse
// off from then until an update whose time brings the poison's 2.5 s to an
// end. Returns the seconds of the updates the mouse stayed off.
float AuraDayPoison(const AuraDay& day, int pest, int* bittenAfter) {
  const int bite = day.FirstIn(pest, cAuraBeetle::kBite);
  *bittenAfter = bite;
  if (bite < 0) return 0.0f;
  float seconds = 0.0f;
  int k = bite;
  while (k + 1 < static_cast<int>(day.deltas.size()) && !day.MouseAt(k))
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
  ExpectAuraDayFollowsTheModel(day);

  int bitten = -1;
  const float poison = AuraDayPoison(day, 0, &bitten);
  ASSERT_GE(bitten, 0) << "the first scorpion bites";
  EXPECT_EQ(day.PestAt(bitten, 0).at(6), "3") << "a bite costs it no hit point";
  EXPECT_FALSE(day.MouseAt(bitten)) << "the mouse is off from the bite on";
  EXPECT_GE(poison, 2.5f - 1e-4f);
  EXPECT_LT(poison, 2.5f + 0.2f) << "the poison's 2.5 s, to the update";
  // The press at the bite and one while the mouse was off, which takes no
  // hit point.
  ASSERT_GE(day.pressedAfter.size(), 2u);
  const int swallowed = day.pressedAfter[1];
  EXPECT_FALSE(day.MouseAt(swallowed - 1));
  EXPECT_EQ(day.PestAt(swallowed, 0).at(6), "3") << "the press while poisoned was swallowed";

  const std::string& t = day.run.trace;
  EXPECT_EQ(AuraDayMark(t, "killed", "killed_scorpion"), AuraDayMark(t, "day", "killed_scorpion") + 1);
  EXPECT_EQ(AuraDayMark(t, "killed", "pest_killed_total"), AuraDayMark(t, "day", "pest_killed_total") + 1);
  // The scorpion's bounty in the garden's pest settings is 10.
  EXPECT_EQ(AuraDayMark(t, "killed", "money"), AuraDayMark(t, "day", "money") + 10);
  // A scorpion behind its eyes: they peek out (state 0) at a decoy place.
  bool peeked = false;
  for (const std::string& line : day.observed) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    peeked = peeked || (w.size() == 25 && w[21] == "0" && w[23] != "-");
  }
  EXPECT_TRUE(peeked);
  EXPECT_EQ(AuraDayMark(t, "behind", "money"), AuraDayMark(t, "eyes", "money") + 3 * 10) << "three times";
  EXPECT_EQ(AuraDayMark(t, "behind", "killed_scorpion"), AuraDayMark(t, "eyes", "killed_scorpion") + 1);
}

// The third garden: X brings a burning golem. Its fire burns only while it
// stands; a press then is a bite that starts the attack effect and
// poisons the cursor; five presses while it walks kill it.
TEST(AuraDay, TheThirdGardensBurningGolemBurnsWhileItStandsAndBites) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const AuraDay day = PlayAuraDay("aura_g3.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  ExpectAuraDayFollowsTheModel(day);
  int bitten = -1;
  EXPECT_GE(AuraDayPoison(day, 0, &bitten), 2.5f - 1e-4f);
  ASSERT_GE(bitten, 0);
  const int stand = day.FirstIn(0, cAuraBeetle::kStand);
  const int walk = day.FirstIn(0, cBeetleBase::kWalk, bitten);
  ASSERT_GE(stand, 0);
  ASSERT_GE(walk, 0);
  // Words 18 and 19: the fire and the attack effect.
  EXPECT_EQ(day.PestAt(stand, 0).at(18), "1") << "it burns while it stands";
  EXPECT_EQ(day.PestAt(bitten, 0).at(19), "1") << "the bite's attack effect";
  EXPECT_EQ(day.PestAt(walk, 0).at(18), "0") << "the fire goes out as it walks";
  const std::string& t = day.run.trace;
  EXPECT_EQ(AuraDayMark(t, "out", "killed_golem"), AuraDayMark(t, "day", "killed_golem") + 1);
  EXPECT_EQ(AuraDayMark(t, "out", "money"), AuraDayMark(t, "day", "money") + 15);
}

// The fifth garden: Z brings a firefly that glows while it walks, stands
// and bites, and goes dark as it dies of four presses.
TEST(AuraDay, TheFifthGardensFireflyGlowsUntilItDies) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const AuraDay day = PlayAuraDay("aura_g5.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  ExpectAuraDayFollowsTheModel(day);
  int bitten = -1;
  EXPECT_GE(AuraDayPoison(day, 0, &bitten), 2.5f - 1e-4f);
  ASSERT_GE(bitten, 0);
  const int gone = day.FirstIn(0, cBeetle::kGone);
  ASSERT_GT(gone, bitten);
  for (const int state : {cBeetleBase::kWalk, cAuraBeetle::kStand, cAuraBeetle::kBite}) {
    const int k = day.FirstIn(0, state);
    ASSERT_GE(k, 0) << state;
    EXPECT_EQ(day.PestAt(k, 0).at(18), "1") << "it glows in state " << state;
  }
  EXPECT_EQ(day.PestAt(gone, 0).at(18), "0") << "dark once gone";
  const std::string& t = day.run.trace;
  EXPECT_EQ(AuraDayMark(t, "out", "money"), AuraDayMark(t, "day", "money") + 18);
}
