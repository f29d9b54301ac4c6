// The eaten cursor with the real cursor manager, object manager and world on
// a recording display, over the content the build lays out in bin/assets:
// the countdown's text, the mouse and the cursor switched off and back, the
// poison's place and layer, the script global, and two at once.
#include "game/garden/actions/eat_cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/animated_texture.h"
#include "engine/ui/string_table.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/world/world.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"

namespace {

const char kEatContexts[] = R"(<contexts>
  <independent><curr_garden/><hint_attack_scorpion/></independent>
  <game_state/><phases><current_/></phases>
</contexts>)";

class EatCursor : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options).UseRecordingDevice(nullptr, nullptr).UseAssetManager();
    LibraryTest::SetUp();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    ASSERT_NE(scope.OpenDisplay(320, 240), nullptr);
    cResourceManager::CreateWithTable({});
    ASSERT_TRUE(strings_.Load(TString("strings.xml")));
    SetStringTable(&strings_);
    contexts_.ParseString(kEatContexts);
    cContextManager* store = cContextManager::CreateFrom(contexts_, nullptr);
    store->SetNotify(true);
    store->SetItemCount(TString("curr_garden"), 3);
    cTimerManager::Create()->AddTimer(TString("game"), TString("game"));
    CreateGardenWorld();
    cGameObjectManager::Create()->StartAction(new cActPersistent(TString("GameClick")));
    cCursorManager::Create()->SetCursorAllowed(true);
    Move(200, 150);
  }
  void TearDown() override {
    cGameObjectManager::Destroy();
    cWorld::Destroy();
    cCursorManager::Destroy();
    cTimerManager::Destroy();
    cContextManager::Destroy();
    SetStringTable(nullptr);
    cResourceManager::Destroy();
    LibraryTest::TearDown();
  }

  static cGameObjectManager& Objects() { return *cGameObjectManager::GetInstance(); }
  static cCursorManager& Cursor() { return *cCursorManager::GetInstance(); }
  static cSpriteHolder& PostDraw() {
    return *cWorld::GetInstance()->GetHolder(TString("interface_post_draw"));
  }
  static bool Shown(const std::shared_ptr<cAnimatedSpriteExt>& poison) {
    for (const auto& s : PostDraw().GetSprites())
      if (s == poison) return true;
    return false;
  }
  void Move(int x, int y) {
    TPlatformEvent e;
    e.type = kEventMouseMove;
    e.x = x;
    e.y = y;
    Cursor().HandleEvent(e);
  }
  // Mouse input, the cursor's permission and whether its sprite shows.
  std::string MouseState() {
    return std::string(Objects().IsMouseEnabled() ? "input" : "no input") +
           (Cursor().IsCursorAllowed() ? ", allowed" : ", not allowed") +
           (Cursor().GetCursorSprite()->IsVisible() ? ", shown" : ", hidden");
  }

  TStringTable strings_;
  TXmlNode contexts_;
};

TEST_F(EatCursor, CountdownShowsTheWholeSecondsLeftRoundedUp) {
  struct Case {
    float duration;
    std::vector<float> dts;
    std::vector<std::string> texts;  // after each update
    int lastUpdate;                  // the update that ends it (answers false)
  } cases[] = {
      {2.5f, {0.0f, 0.5f, 0.25f, 0.75f, 0.5f, 0.5f}, {"3", "2", "2", "1", "1", "0"}, 6},
      {2.0f, {0.0f, 1.0f, 1.0f}, {"2", "1", "0"}, 3},
      {0.0f, {0.01f}, {"0"}, 1},
      {0.0f, {0.0f}, {"0"}, 1},
      {-3.0f, {0.01f}, {"-3"}, 1},
      {1e30f, {1.0f}, {"2147483647"}, 0},
      {std::numeric_limits<float>::quiet_NaN(), {0.01f}, {"0"}, 1},
      {std::numeric_limits<float>::infinity(), {0.01f}, {"0"}, 1},
  };
  for (const Case& c : cases) {
    cActEatCursor eaten(c.duration);
    int ended = 0;
    for (std::size_t i = 0; i < c.dts.size(); ++i) {
      const bool keep = eaten.Update(c.dts[i]);
      EXPECT_EQ(std::string(eaten.GetText().CStr()), c.texts[i]) << c.duration << " update " << i + 1;
      ASSERT_NE(eaten.GetTimerSprite(), nullptr);
      if (!keep && !ended) ended = int(i) + 1;
    }
    EXPECT_EQ(ended, c.lastUpdate) << c.duration;
  }
  EXPECT_EQ(cActEatCursor::CountdownSeconds(2.1f), 3);
  EXPECT_EQ(cActEatCursor::CountdownSeconds(-0.5f), 0);
}

// Started through the manager: persistent at once (the click mode stays),
// the mouse and the cursor off until the time has run out, the poison at
// the cursor's place in "interface_post_draw", then everything back.
TEST_F(EatCursor, EatsTheCursorForItsDurationThenGivesItBack) {
  cContextManager::GetInstance()->SetItemCount(TString("hint_attack_scorpion"), 0);
  EXPECT_EQ(MouseState(), "input, allowed, shown");
  auto* eaten = new cActEatCursor(0.5f);
  const std::shared_ptr<cAnimatedSpriteExt> poison = eaten->GetPoisonSprite();
  Objects().StartAction(eaten);
  EXPECT_EQ(Objects().GetActionName(), TString("GameClick"));
  EXPECT_EQ(Objects().GetPersistentCount(), 1u);
  EXPECT_EQ(MouseState(), "no input, not allowed, shown") << "hidden at the next move";
  Move(210, 150);
  EXPECT_EQ(MouseState(), "no input, not allowed, hidden");
  EXPECT_FALSE(Objects().OnMouseMove(TPoint(10, 10)));
  EXPECT_FALSE(Objects().OnMouseDown(TPoint(10, 10)));

  EXPECT_TRUE(Shown(poison));
  EXPECT_EQ(poison->GetPosition().x, 200.0f);
  EXPECT_EQ(poison->GetPosition().y, 150.0f);
  EXPECT_EQ(poison->GetLayer(), cActEatCursor::kPoisonLayer);
  ASSERT_NE(poison->GetAnimatedTexture(), nullptr);
  EXPECT_EQ(poison->GetFrameCount(), 4) << "cursor/cursor_poison_3";
  EXPECT_EQ(poison->GetClock(),
            cTimerManager::GetInstance()->GetTimer(TString("game"), TString("game"))->GetClock());
  ASSERT_EQ(poison->GetChildren().size(), 1u);
  EXPECT_EQ(poison->GetChildren()[0], eaten->GetTimerSprite());
  EXPECT_EQ(cContextManager::GetInstance()->GetCount(TString("hint_attack_scorpion")), 1);

  for (int i = 0; i < 3; ++i) Objects().Update(0.125f);
  EXPECT_EQ(Objects().GetPersistentCount(), 1u);
  EXPECT_EQ(std::string(eaten->GetText().CStr()), "1");
  Objects().Update(0.125f);
  EXPECT_EQ(Objects().GetPersistentCount(), 0u) << "deleted once its time ran out";
  EXPECT_FALSE(Shown(poison));
  EXPECT_EQ(MouseState(), "input, allowed, shown");
  EXPECT_EQ(Objects().GetActionName(), TString("GameClick"));

  // A later poisoning leaves the hint variable as it is.
  cContextManager::GetInstance()->SetItemCount(TString("hint_attack_scorpion"), 5);
  Objects().StartAction(new cActEatCursor(0.0f));
  EXPECT_EQ(cContextManager::GetInstance()->GetCount(TString("hint_attack_scorpion")), 5);
  Objects().Update(0.01f);
  EXPECT_EQ(MouseState(), "input, allowed, shown");
}

// "RestoreEatenCursorState" puts the eaten state back after something else
// lifted it. Of two eaten cursors each counts down on its own; the first to
// end gives the mouse back while the other runs, and leaves the other's
// global bound.
TEST_F(EatCursor, ScriptRestoresTheEatenStateAndTwoRunSideBySide) {
  auto* first = new cActEatCursor(0.3f);
  Objects().StartAction(first);
  Objects().SetMouseEnabled(true);
  Cursor().SetCursorAllowed(true);
  Run("RestoreEatenCursorState()");
  EXPECT_EQ(MouseState().substr(0, 22), "no input, not allowed,");

  auto* second = new cActEatCursor(0.6f);
  Objects().StartAction(second);
  Objects().Update(0.2f);
  EXPECT_EQ(std::string(first->GetText().CStr()), "1");
  EXPECT_EQ(std::string(second->GetText().CStr()), "1");
  Objects().Update(0.2f);
  EXPECT_EQ(Objects().GetPersistentCount(), 1u);
  EXPECT_EQ(MouseState(), "input, allowed, shown") << "the first gave the mouse back";
  EXPECT_EQ(Global("RestoreEatenCursorState"), "<function>") << "still the second's";
  Run("RestoreEatenCursorState()");
  EXPECT_EQ(MouseState(), "no input, not allowed, shown");
  Objects().Update(0.2f);
  Objects().Update(0.2f);
  EXPECT_EQ(Objects().GetPersistentCount(), 0u);
  EXPECT_EQ(MouseState(), "input, allowed, shown");
  EXPECT_EQ(Global("RestoreEatenCursorState"), "<nil>");
}

// Without a cursor manager the poison stands at (0, 0); without a world it
// is shown nowhere; the mouse switch still works.
TEST_F(EatCursor, WithoutCursorManagerOrWorld) {
  cCursorManager::Destroy();
  {
    cActEatCursor eaten(1.0f);
    EXPECT_EQ(eaten.GetPoisonSprite()->GetPosition().x, 0.0f);
    EXPECT_EQ(eaten.GetPoisonSprite()->GetPosition().y, 0.0f);
    EXPECT_FALSE(Objects().IsMouseEnabled());
    EXPECT_FALSE(eaten.Update(1.0f));
    EXPECT_TRUE(Objects().IsMouseEnabled());
  }
  cWorld::Destroy();
  {
    cActEatCursor eaten(1.0f);
    EXPECT_FALSE(eaten.Update(2.0f));
  }
}

}  // namespace
