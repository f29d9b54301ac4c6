// The garden gates and the ambient butterflies in the real program,
// headless: the game's own main loop under the real engine entry on a hidden
// OpenGL surface, with the content the build lays out. The key G on the
// start screen enters the first garden: its six butterflies fly between
// their resting points and sit; in the shop the gates stand closed with the
// pointer's panel; the cheat G adds a gem, F opens the gates (the gems light
// one by one, the valves slide apart), and a click on the open gates leaves
// the garden.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/npc/npc_butterflies.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

cGardenGatesBuilding* TheGates() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (auto* gates = dynamic_cast<cGardenGatesBuilding*>(object)) return gates;
  return nullptr;
}

cNPCButterflyManager* TheButterflies() {
  return dynamic_cast<cNPCButterflyManager*>(cNPCManager::GetInstance());
}

class GatesProgram : public shelltest::InProcessProgram {
 protected:
  GatesProgram() : InProcessProgram("gates-program") {}
  static bool RolloverShown() { return shelltest::WindowShowing("gates_rollover"); }
};

TEST_F(GatesProgram, ButterfliesFlyAndTheOpenGatesLeaveTheGarden) {
  enum Stage { kStartScreen, kEntering, kShop, kHover, kGem, kOpen, kClick, kLeaving, kDone };
  Stage stage = kStartScreen;
  StartScreenEntry entry{TPoint(512, 600)};
  int stageFrames = 0, waits = 0, medalWaits = 0;
  std::size_t butterflies = 0;
  std::set<int> statesSeen;
  int moved = 0, landings = 0;
  bool ownsDistinct = true, rollover = false;
  int levelAfterG = 0, gemsAfterG = 0;
  bool valvesSlid = false, open = false, fadeRan = false;
  std::vector<TVec2> lastPositions;
  std::vector<bool> movedSeen;
  std::vector<int> lastStates;
  auto newFrame = [&] { return shelltest::NewFrameSince(&stageFrames); };
  auto watchButterflies = [&] {
    cNPCButterflyManager* flock = TheButterflies();
    if (!flock) return;
    std::set<const cGraphPoint*> owned;
    const auto& list = flock->GetButterflies();
    if (lastStates.size() != list.size()) {
      lastStates.assign(list.size(), 1);
      movedSeen.assign(list.size(), false);
      lastPositions.assign(list.size(), TVec2());
      for (std::size_t i = 0; i < list.size(); ++i) lastPositions[i] = list[i]->GetSprite()->GetPosition();
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const cNPCButterfly& b = *list[i];
      statesSeen.insert(b.GetState());
      if (lastStates[i] == 1 && b.GetState() == 0) ++landings;
      lastStates[i] = b.GetState();
      const TVec2 now = b.GetSprite()->GetPosition();
      if (now.x != lastPositions[i].x || now.y != lastPositions[i].y) movedSeen[i] = true;
      lastPositions[i] = now;
      ownsDistinct = ownsDistinct && owned.insert(b.GetPoint()).second;
    }
  };
  const int status = Run([&] {
    watchButterflies();
    switch (stage) {
      case kStartScreen:
        if (EnterFromStartScreen(entry)) stage = kEntering;
        return true;
      case kEntering: {
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
        cNPCButterflyManager* flock = TheButterflies();
        if (!flock) return false;
        butterflies = flock->GetButterflies().size();
        stageFrames = shelltest::FramesBegun();
        extraMs_ = 80;
        stage = kShop;
        return true;
      }
      case kShop: {
        // A few seconds of the shop: the butterflies fly and land.
        // The shop runs until every butterfly has moved and one has landed.
        if (!newFrame()) return true;
        moved = 0;
        for (bool seen : movedSeen) moved += seen ? 1 : 0;
        if ((moved < static_cast<int>(butterflies) || landings == 0) && ++waits < 400) return true;
        extraMs_ = 0;
        if (!TheGates()) return false;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 475, 165);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 480, 170);
        waits = 0;
        stage = kHover;
        return true;
      }
      case kHover:
        if (!newFrame()) return true;
        if (!RolloverShown()) return ++waits < 200;
        rollover = true;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 512, 600);
        Key('G', 'g');
        waits = 0;
        stage = kGem;
        return true;
      case kGem: {
        if (!newFrame()) return true;
        cGardenGatesBuilding* gates = TheGates();
        if (!gates) return false;
        levelAfterG = gates->GetGatesLevel();
        gemsAfterG = 0;
        for (int i = 1; i <= 5; ++i) gemsAfterG += gates->GetGem(i)->IsVisible() ? 1 : 0;
        if (levelAfterG < 2 && ++waits < 50) return true;
        Key('F', 'f');
        waits = 0;
        extraMs_ = 80;
        stage = kOpen;
        return true;
      }
      case kOpen: {
        // The garden's medal comes first: its OK (the default key) goes on.
        TWindow* top = TWindowManager::GetInstance()->GetTopModal();
        if (top && top->FindChild(TString("dlg_medal"), -1) && ++medalWaits % 50 == 1) Click(632, 500);
        if (!newFrame()) return true;
        cGardenGatesBuilding* gates = TheGates();
        if (!gates) return false;
        if (gates->GetLeftValve()->GetPosition().x < -35.0f) valvesSlid = true;
        if (!gates->IsOpen()) return ++waits < 2000;
        open = true;
        waits = 0;
        extraMs_ = 0;
        stage = kClick;
        return true;
      }
      case kClick:
        // The pointer comes to the gates; a frame later (the garden's hover
        // pass) the press and the release.
        if (!newFrame()) return true;
        if (waits++ == 0) {
          source_.Push(sys::MessageType::kMouseMove, 0, 0, 475, 165);
          source_.Push(sys::MessageType::kMouseMove, 0, 0, 480, 170);
          return true;
        }
        Click(480, 170);
        waits = 0;
        stage = kLeaving;
        return true;
      case kLeaving: {
        cGardenGatesBuilding* gates = TheGates();
        if (gates && gates->HasActionTag(TString("FinishGarden"))) return ++waits < 2000;
        fadeRan = true;
        // The garden's modal window goes.
        for (TWindow* modal : TWindowManager::GetInstance()->GetModalStack())
          if (modal->GetName() == TString("scripts/garden.lua")) return ++waits < 4000;
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(butterflies, 6u);
  EXPECT_EQ(moved, 6) << "every butterfly left its first place";
  EXPECT_GT(landings, 0) << "butterflies land and sit";
  EXPECT_EQ(statesSeen, (std::set<int>{0, 1}));
  EXPECT_TRUE(ownsDistinct) << "never two on one point";
  EXPECT_TRUE(rollover) << "the gates' panel under the pointer in the shop";
  EXPECT_EQ(levelAfterG, 2);
  EXPECT_EQ(gemsAfterG, 1);
  EXPECT_TRUE(valvesSlid);
  EXPECT_TRUE(open);
  EXPECT_TRUE(fadeRan) << "the click took the gates' last tag";
}

}  // namespace
