// The effect registries as the screens use them, on the recording device:
// what each screen steps and deletes, in which order, what is drawn, and
// the changes the flights make when they are deleted, on arrival or cut
// short.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/script/binding.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/game/garden/effects/effects_test_support.h"

namespace {

// The laboratory as its flights reach it: every call, with the potion
// counters as they stand at the call.
class RecordingOwner : public IFlyImageOwner {
 public:
  explicit RecordingOwner(std::vector<std::string>* log) : log_(log) {}
  ~RecordingOwner() override = default;
  void OnPotionArrived(const TString&, const TVec2& target) override {
    log_->push_back("arrived " + std::to_string(int(target.x)) + "," + std::to_string(int(target.y)) +
                    State());
  }
  void BindSlot(const TString& slot) override {
    log_->push_back(std::string("bind ") + slot.CStr() + State());
  }
  void UpdateDisplays() override { log_->push_back("displays" + State()); }

 private:
  static std::string State() {
    cContextManager* store = cContextManager::GetInstance();
    return " potion_1=" + std::to_string(store->GetCount(TString("potion_1")));
  }
  std::vector<std::string>* log_;
};

class EffectRegistries : public fxtest::EffectsTest {
 protected:
  void SetCounters(std::initializer_list<std::pair<const char*, int>> values) {
    for (auto [name, value] : values) cContextManager::GetInstance()->SetItemCount(TString(name), value);
  }
  // Frames of the screens until no effect of any kind is left.
  void RunOut(bool garden, bool lab, int limit = 400) {
    for (int i = 0; i < limit && CountAllEffects() > 0; ++i) {
      if (garden) UpdateGardenEffects(0.01f);
      if (lab) UpdateLabEffects(0.01f);
    }
  }
};

// One table: each operation of each kind, on arrival and cut short by the
// screen's teardown mid-flight; counters change only then, and exactly once.
TEST_F(EffectRegistries, FlightsMakeTheirChangeWhenDeletedWhetherArrivedOrCutShort) {
  enum Kind { kGarden, kLab };
  struct Case {
    Kind kind;
    const char* counter;
    const char* operation;
    std::map<std::string, int> after;  // counters that end up changed
    std::vector<std::string> owner;
  } cases[] = {
      {kGarden, "coins", "Add", {{"coins", 125}}, {}},
      {kGarden, "coins", "Remove", {{"coins", 75}}, {}},
      {kGarden, "coins", "SetCount", {{"coins", 25}}, {}},
      {kGarden, "coins", "Grow", {}, {}},
      {kGarden, "", "Add", {}, {}},
      {kLab, "money", "Add", {{"money", 125}, {"money_total", 25}}, {}},
      {kLab, "money", "Remove", {{"money", 75}}, {}},
      {kLab, "money", "SetCount", {{"money", 25}}, {}},
      {kLab, "money", "Grow", {}, {}},
      {kLab,
       "potion_1",
       "Remove",
       {{"potion_1", 25}},
       {"arrived 600,100 potion_1=25", "bind Remove potion_1=25", "displays potion_1=25"}},
      {kLab,
       "potion_1",
       "slot_3",
       {{"potion_1", 25}},
       {"arrived 600,100 potion_1=25", "bind slot_3 potion_1=25", "displays potion_1=25"}},
      {kLab, "coins", "Add", {{"coins", 125}}, {"displays potion_1=0"}},
      {kLab, "coins", "Grow", {}, {"displays potion_1=0"}},
  };
  const std::map<std::string, int> start = {
      {"coins", 100}, {"money", 100}, {"money_total", 0}, {"potion_1", 0}};
  for (const Case& c : cases) {
    for (bool cutShort : {false, true}) {
      const std::string what =
          std::string(c.counter) + " " + c.operation + (cutShort ? " cut short" : " arrived");
      for (const auto& [name, value] : start)
        cContextManager::GetInstance()->SetItemCount(TString(name.c_str()), value);
      std::vector<std::string> calls;
      RecordingOwner owner(&calls);
      if (c.kind == kGarden)
        new cFxFlyImage("fx/yellow_dot.png", {100, 500}, {600, 100}, "", "", c.counter, c.operation, 25, 0.0f,
                        "effect", 1.0f);
      else
        new cFxAFlyImage(&owner, "fx/yellow_dot.png", {100, 500}, {600, 100}, c.counter, c.operation, 25,
                         0.0f, "", "", "effect", 1.0f);
      for (int i = 0; i < 5; ++i) c.kind == kGarden ? UpdateGardenEffects(0.01f) : UpdateLabEffects(0.01f);
      for (const auto& [name, value] : start) EXPECT_EQ(Count(name.c_str()), value) << what << ": in flight";
      EXPECT_TRUE(calls.empty()) << what;
      if (cutShort)
        c.kind == kGarden ? DeleteGardenEffects() : DeleteLabEffects();
      else
        RunOut(c.kind == kGarden, c.kind == kLab);
      EXPECT_EQ(CountAllEffects(), 0u) << what;
      for (const auto& [name, value] : start) {
        auto changed = c.after.find(name);
        EXPECT_EQ(Count(name.c_str()), changed == c.after.end() ? value : changed->second)
            << what << ": " << name;
      }
      EXPECT_EQ(calls, c.owner) << what;
    }
  }
}

TEST_F(EffectRegistries, RewardScriptRunsOnceOnArrivalAndOnceWhenCutShort) {
  for (bool cutShort : {false, true}) {
    script_->DoLuaString("rewarded = 0");
    new cFxFlyImageReward("fx/yellow_dot.png", {100, 100}, {300, 300}, 1, 1, "", "",
                          "rewarded = rewarded + 1", 0, "mirror_post_draw");
    UpdateGardenEffects(0.01f);
    EXPECT_EQ(Global("rewarded"), "0");
    if (cutShort)
      DeleteGardenEffects();
    else
      RunOut(true, false);
    EXPECT_EQ(Global("rewarded"), "1") << cutShort;
    EXPECT_EQ(cFxFlyImageReward::GetActiveCount(), 0u);
  }
}

// A flight waits out its delay unseen, then the start sound plays once; the
// arrival sound plays once, in the frame the image leaves its layer.
TEST_F(EffectRegistries, DelayHidesTheImageThenSoundsPlayOnce) {
  auto* fx = new cFxFlyImage("fx/yellow_dot.png", {10, 10}, {250, 10}, "audio/start.ogg", "audio/end.ogg", "",
                             "", 0, 0.5f, "effect", 1.0f);
  const std::shared_ptr<cSpriteExt> sprite = fx->GetSprite();
  for (int i = 0; i < 49; ++i) UpdateGardenEffects(0.01f);
  EXPECT_EQ(sprite->GetAlpha(), 0.0f);
  EXPECT_TRUE(sounds_.empty());
  EXPECT_EQ(cFxMoution::GetActiveCount(), 0u) << "no trail while waiting";
  UpdateGardenEffects(0.02f);
  EXPECT_EQ(sprite->GetAlpha(), 1.0f);
  EXPECT_EQ(sounds_, std::vector<std::string>{"audio/start.ogg"});
  RunOut(true, false);
  EXPECT_EQ(sounds_, (std::vector<std::string>{"audio/start.ogg", "audio/end.ogg"}));
  EXPECT_FALSE(world_.Holds("effect", sprite.get()));
}

// An effect that finishes in its first step is gone in the same frame: its
// sprite is never drawn finished. A flight whose start is its target shows
// only its trail copy.
TEST_F(EffectRegistries, FinishedAtOnceIsDeletedInTheSameFrameAndNeverDrawn) {
  new cFxParticle({50, 50}, "fx/yellow_dot", "curves/none.xml", "show", "effect", 0, 0.0f);
  EXPECT_EQ(DrawnAlphas({"effect"}).size(), 1u) << "shown at its first values until stepped";
  UpdateGardenEffects(0.01f);
  EXPECT_EQ(cFxParticle::GetActiveCount(), 0u);
  EXPECT_TRUE(DrawnAlphas({"effect"}).empty());

  auto* still = new cFxFlyImage("fx/yellow_dot.png", {80, 80}, {80, 80}, "s", "a", "coins", "Add", 1, 0.0f,
                                "interface", 0.5f);
  const std::shared_ptr<cSpriteExt> image = still->GetSprite();
  EXPECT_TRUE(DrawnAlphas({"interface"}).empty()) << "invisible before its first step";
  UpdateGardenEffects(0.01f);
  EXPECT_EQ(cFxFlyImage::GetActiveCount(), 0u);
  EXPECT_FALSE(world_.Holds("interface", image.get()));
  EXPECT_EQ(image->GetPosition().x, 80.0f);
  EXPECT_EQ(image->GetScale().x, 1.0f) << "a flight of length 0 has no scale rate";
  EXPECT_EQ(sounds_, (std::vector<std::string>{"s", "a"}));
  EXPECT_EQ(Count("coins"), 1);
  // The copy it left behind, stepped in the same frame (its kind comes later).
  ASSERT_EQ(cFxMoution::GetActiveCount(), 1u);
  EXPECT_EQ(DrawnAlphas({"effect"}), std::vector<uint32_t>{242}) << "alpha 1 - 5 x 0.01";
}

// A kind that no screen steps waits; a kind both screens step takes two
// steps a frame; later kinds made in a step take their first step in the
// same frame, earlier ones in the next.
TEST_F(EffectRegistries, EachScreenStepsItsKindsInItsOrder) {
  auto* lab = new cFxAFlyImage(nullptr, "fx/yellow_dot", {10, 10}, {200, 10}, "coins", "Add", 7, 0, "", "",
                               "effect", 1.0f);
  auto* text = new cFxFlyText(TPoint(50, 50), "+7", "");
  for (int i = 0; i < 5; ++i) UpdateGardenEffects(0.01f);
  ASSERT_TRUE(cFxFlyText::Registry().IsActive(text)) << "curves/fx_text.xml runs for more than 0.05 s";
  EXPECT_TRUE(cFxAFlyImage::Registry().IsActive(lab));
  EXPECT_FALSE(lab->IsStarted()) << "the garden does not step laboratory flights";
  ASSERT_NE(text->GetAnimation(), nullptr);
  const float textTime = text->GetAnimation()->GetTime();
  for (int i = 0; i < 50; ++i) UpdateLabEffects(0.01f);
  EXPECT_EQ(cFxAFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(Count("coins"), 7);
  EXPECT_EQ(text->GetAnimation()->GetTime(), textTime) << "the laboratory does not step fly texts";
  cFxFlyText::DeleteAll();

  auto* fade = new cFxMoution("fx/yellow_dot", {20, 20}, 0, 5, 1, "effect", 1);
  UpdateGardenEffects(0.05f);
  UpdateLabEffects(0.05f);
  EXPECT_FLOAT_EQ(fade->GetAlpha(), 0.5f) << "one step from each screen";
  DeleteLabEffects();

  // A flight's first copy is stepped in the frame that made it; a fly text
  // made by a counter listener on arrival waits for the next frame.
  struct MakeText : cContextListener {
    void OnContextChanged(const TString&, int, int) override { made = new cFxFlyText(TPoint(0, 0), "!", ""); }
    cFxFlyText* made = nullptr;
  } listener;
  cContextManager::GetInstance()->AddListener(TString("coins"), &listener);
  new cFxFlyImage("fx/yellow_dot", {30, 30}, {31, 30}, "", "", "coins", "Add", 1, 0, "effect", 1.0f);
  UpdateGardenEffects(0.01f);
  ASSERT_EQ(cFxMoution::GetActiveCount(), 1u);
  cFxMoution::Registry().ForEachActive([](const cFxMoution& m) { EXPECT_LT(m.GetAlpha(), 1.0f); });
  ASSERT_NE(listener.made, nullptr);
  ASSERT_NE(listener.made->GetAnimation(), nullptr) << "curves/fx_text.xml has the empty prefix";
  EXPECT_EQ(listener.made->GetAnimation()->GetTime(), listener.made->GetCurveStart()) << "not stepped yet";
  UpdateGardenEffects(0.01f);
  EXPECT_GT(listener.made->GetAnimation()->GetTime(), listener.made->GetCurveStart());
  cContextManager::GetInstance()->RemoveListener(TString("coins"), &listener);
}

// Members are stepped, purged and deleted in the order they were made.
TEST_F(EffectRegistries, CreationOrderRulesPurgeAndDeleteAll) {
  for (bool cutShort : {false, true}) {
    script_->DoLuaString("order = ''");
    for (const char* tag : {"a", "b", "c", "d"})
      new cFxFlyImageReward("fx/yellow_dot", {10, 10}, {40, 40}, 1, 1, "", "",
                            TString::Format("order = order .. '%s'", tag), 0, "effect");
    if (cutShort)
      DeleteGardenEffects();
    else
      RunOut(true, false);
    EXPECT_EQ(Global("order"), "abcd") << cutShort;
  }
  DeleteGardenEffects();
  DeleteGardenEffects();
  DeleteLabEffects();
  EXPECT_EQ(CountAllEffects(), 0u);
}

// Destructors that delete every effect of their own kind, while a purge or a
// DeleteAll of that kind is running: nothing is deleted twice and every
// script runs once (the sanitizer build checks the memory).
TEST_F(EffectRegistries, RewardScriptsDeletingAllRewardsDuringPurgeAndDeleteAll) {
  TLuaBindingScope bindings(script_->GetState());
  bindings.Bind("DeleteGardenEffects", &DeleteGardenEffects);
  for (bool cutShort : {false, true}) {
    script_->DoLuaString("runs = ''");
    // Two arrive together in the first frame; the third is still far away.
    new cFxFlyImageReward("fx/yellow_dot", {10, 10}, {10, 10}, 1, 1, "", "",
                          "runs = runs .. 'a'; DeleteGardenEffects()", 0, "effect");
    new cFxFlyImageReward("fx/yellow_dot", {20, 20}, {20, 20}, 1, 1, "", "",
                          "runs = runs .. 'b'; DeleteGardenEffects()", 0, "effect");
    new cFxFlyImageReward("fx/yellow_dot", {10, 10}, {300, 200}, 1, 1, "", "", "runs = runs .. 'c'", 0,
                          "effect");
    new cFxFlyImage("fx/yellow_dot", {10, 10}, {300, 200}, "", "", "coins", "Add", 3, 0, "effect", 1);
    cContextManager::GetInstance()->SetItemCount(TString("coins"), 0);
    if (cutShort)
      DeleteGardenEffects();
    else
      UpdateGardenEffects(0.01f);
    // Arriving, a's script deletes c before b's turn; cut short, b goes
    // inside a's script, then c.
    EXPECT_EQ(Global("runs"), cutShort ? "abc" : "acb");
    EXPECT_EQ(Count("coins"), 3);
    EXPECT_EQ(CountAllEffects(), 0u);
  }
}

// A destructor that always makes another of its kind cannot hold DeleteAll
// for ever: after a bounded number of rounds the rest stays listed (logged).
TEST_F(EffectRegistries, DeleteAllStopsWhenDestructorsKeepMakingTheirKind) {
  TLuaBindingScope bindings(script_->GetState());
  struct Maker {
    static void Again() {
      new cFxFlyImageReward("fx/yellow_dot", {0, 0}, {50, 50}, 1, 1, "", "", "Again()", 0, "effect");
    }
  };
  bindings.Bind("Again", &Maker::Again);
  Maker::Again();
  DeleteGardenEffects();
  EXPECT_EQ(cFxFlyImageReward::GetActiveCount(), 1u);
  EXPECT_TRUE(Contains("keep making new ones"));
  script_->DoLuaString("Again = nil");
  DeleteGardenEffects();
  EXPECT_EQ(cFxFlyImageReward::GetActiveCount(), 0u);
}

// A layer the world does not have: the sprite joins nothing (logged once per
// name), the effect still runs and its destructor still acts.
TEST_F(EffectRegistries, UnknownLayerShowsNothingButTheFlightStillCounts) {
  const std::size_t held = world_.SpriteCount();
  for (int i = 0; i < 2; ++i)
    new cFxFlyImage("fx/yellow_dot", {0, 0}, {100, 0}, "", "", "coins", "Add", 2, 0, "nowhere", 1);
  new cFxMoution("fx/yellow_dot", {0, 0}, 0, 5, 1, "elsewhere", 1);
  EXPECT_EQ(world_.SpriteCount(), held);
  RunOut(true, false);
  EXPECT_EQ(Count("coins"), 4);
  const std::string log = LogText();
  std::size_t reports = 0;
  for (std::size_t at = log.find("\"nowhere\""); at != std::string::npos;
       at = log.find("\"nowhere\"", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u);
  EXPECT_TRUE(Contains("\"elsewhere\""));
}

// The laboratory reads what is still on its way; an owner that goes first is
// forgotten by its flights.
TEST_F(EffectRegistries, LaboratoryReadsFlightsInTheAirAndMayGoFirst) {
  std::vector<std::string> calls;
  auto* owner = new RecordingOwner(&calls);
  for (int amount : {5, 10, 20})
    new cFxAFlyImage(owner, "fx/yellow_dot", {0, 0}, {500, 0}, "money", "Add", amount, 0, "", "", "effect",
                     1);
  new cFxAFlyImage(owner, "fx/yellow_dot", {0, 0}, {500, 0}, "potion_1", "slot_1", 1, 0, "", "", "effect", 1);
  int rising = 0;
  cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& fx) {
    if (fx.GetCounterName() == "money" && fx.GetCounterOperation() == "Add") rising += fx.GetAmount();
  });
  EXPECT_EQ(rising, 35);
  delete owner;
  DeleteLabEffects();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Count("potion_1"), 1);
  EXPECT_EQ(Count("money_total"), 35);
}

}  // namespace
