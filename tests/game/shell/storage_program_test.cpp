// The flower storage in the real program, headless: the game's own main
// loop under the real engine entry on a hidden OpenGL surface, with the
// content the build lays out. The key G on the start screen enters the first
// garden, whose shop shows its storage at level 1 with the counter bar cut
// for the three buds a fresh garden starts with; once the welcome and the
// tutorial's first card are answered, the pointer on the storage
// shows its panel; ten more buds counted as the harvest counts them fill the
// bar and the flowers further in the next frame's pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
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
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The counter of config/world1/storage.ini: its corner, and the bar's rows.
constexpr int kGaugeX = 712, kGaugeY = 12, kBarHeight = 40;

cFlowerStorageBuilding* TheStorage() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (object->IsKindOf(cFlowerStorageBuilding::TypeId()))
      return static_cast<cFlowerStorageBuilding*>(object);
  return nullptr;
}

class StorageProgram : public shelltest::InProcessProgram {
 protected:
  StorageProgram() : InProcessProgram("storage-program") {}
  static bool RolloverShown() { return shelltest::WindowShowing("storage_rollover"); }
  static rtest::Image Counter() {
    TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
    return rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(),
                              TRect(kGaugeX, kGaugeY, kGaugeX + 300, kGaugeY + kBarHeight));
  }
};

// Columns of the counter's bar rows whose pixels changed between the shots.
int ChangedColumns(const rtest::Image& before, const rtest::Image& after, int from, int to) {
  int changed = 0;
  for (int x = from; x < to; ++x)
    for (int y = 0; y < before.height; ++y)
      if ((before.At(x, y) & 0xFFFFFF) != (after.At(x, y) & 0xFFFFFF)) {
        ++changed;
        break;
      }
  return changed;
}

TEST_F(StorageProgram, TheFirstGardensStorageFillsAsBudsAreCounted) {
  enum Stage { kStartScreen, kEntering, kShop, kHover, kHarvest, kFilled, kDone } stage = kStartScreen;
  StartScreenEntry entry{TPoint(512, 600)};
  int stageFrames = 0, hoverWaits = 0;
  bool rollover = false;
  int level = 0, capacity = 0, shopBar = -1, filledBar = -1;
  std::string shopShown, filledShown;
  bool buildingShown = false;
  rtest::Image shopCounter, filledCounter, panelShot;
  auto newFrame = [&] { return shelltest::NewFrameSince(&stageFrames); };
  auto shown = [](const cFlowerStorageBuilding& s) {
    std::string out;
    const auto& flowers = s.GetFlowers();
    for (std::size_t i = 0; i < flowers.size(); ++i)
      if (flowers[i]->IsVisible() && flowers[i]->GetTexture())
        out += (out.empty() ? "" : " ") + std::to_string(i);
    return out;
  };
  auto barRight = [](const cFlowerStorageBuilding& s) {
    return s.GetCounterBar()->HasSourceRect() ? s.GetCounterBar()->GetSourceRect().right : -1;
  };
  const int status = Run([&] {
    if (PointerResting()) return true;
    switch (stage) {
      case kStartScreen:
        if (EnterFromStartScreen(entry)) stage = kEntering;
        return true;
      case kEntering:
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
        // The tutorial's first card stands over the storage's panel: read
        // and closed first.
        if (AnsweringHint("hint_group_welcome")) return true;
        stageFrames = shelltest::FramesBegun();
        stage = kShop;
        return true;
      case kShop: {
        if (!newFrame()) return true;
        cFlowerStorageBuilding* s = TheStorage();
        if (!s) return false;
        level = s->GetLevel();
        capacity = cContextManager::GetInstance()->GetCount(TString("storage_capacity"));
        buildingShown = s->GetBuilding()->GetTexture() != nullptr;
        shopBar = barRight(*s);
        shopShown = shown(*s);
        shopCounter = Counter();
        // The pointer rests on the storage.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 886, 416);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 890, 420);
        stage = kHover;
        return true;
      }
      case kHover:
        if (!newFrame()) return true;
        if (!RolloverShown()) return ++hoverWaits < 200;
        {
          // Once the panel has come in whole, its picture over the evening
          // garden.
          TWindow* panel =
              TWindowManager::GetInstance()->GetRootWindow()->FindChild(TString("storage_rollover"), -1);
          if (static_cast<cWindowExt*>(panel)->GetState() != cControl::kShowed) return ++hoverWaits < 200;
          TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
          panelShot = rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), panel->GetScreenRect());
        }
        rollover = true;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 512, 600);
        stage = kHarvest;
        return true;
      case kHarvest: {
        if (!newFrame()) return true;
        // Ten camomile buds counted as the harvest counts each one.
        cContextManager* vars = cContextManager::GetInstance();
        for (int i = 0; i < 10; ++i)
          for (const char* name : {"bud_collected", "bud_collected_total", "camomile_bud_1"})
            vars->SupplyItem(TString(name), 1);
        stage = kFilled;
        return true;
      }
      case kFilled: {
        if (!newFrame()) return true;
        cFlowerStorageBuilding* s = TheStorage();
        if (!s) return false;
        filledBar = barRight(*s);
        filledShown = shown(*s);
        filledCounter = Counter();
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(level, 1);
  EXPECT_EQ(capacity, 20);
  EXPECT_TRUE(buildingShown);
  EXPECT_TRUE(rollover) << "the storage's panel under the pointer";
  EXPECT_TRUE(rtest::MatchesGolden("garden1_storage_rollover", panelShot, 24, false));
  // Three buds of twenty: the bar to trunc(270 x 0.15 + 20), flowers 1 and 2;
  // thirteen: trunc(270 x 0.65 + 20), flowers 1 to 7.
  EXPECT_EQ(shopBar, 60);
  EXPECT_EQ(shopShown, "1 2");
  EXPECT_EQ(filledBar, 195);
  EXPECT_EQ(filledShown, "1 2 3 4 5 6 7");
  // On the screen: the bar's rows changed from its old edge to its new one
  // and nowhere else.
  ASSERT_EQ(shopCounter.width, 300);
  ASSERT_EQ(filledCounter.width, 300);
  EXPECT_EQ(ChangedColumns(shopCounter, filledCounter, 0, 60), 0);
  EXPECT_EQ(ChangedColumns(shopCounter, filledCounter, 60, 195), 135);
  EXPECT_EQ(ChangedColumns(shopCounter, filledCounter, 195, 300), 0);
}

}  // namespace
