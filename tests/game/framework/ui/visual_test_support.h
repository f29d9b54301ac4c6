// Shared by the visual tests: a window manager with a real window script on
// a recording display, pictures and configuration files written for the test
// into a scratch folder of the file index, the resource manager and the
// timers on the test's clock, and recording fakes for what the garden
// registers below the framework: the object manager and the world's
// holders; and the sound effects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/framework_windows.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/scratch_folder.h"

namespace vtest {

namespace fs = std::filesystem;

// The object manager as the garden's queues and applies, recorded.
struct RecordingManager : IGameObjectManager {
  void AddObject(cGameObject* o) override {
    log.push_back("add");
    objects.push_back(o);
  }
  void RemoveObject(cGameObject* o) override {
    log.push_back("remove");
    std::erase(objects, o);
  }
  void SetObjectPriority(cGameObject* o, int p) override {
    log.push_back("priority");
    o->SetHitPriority(p);
  }
  void ProcessActions() override { log.push_back("process"); }
  bool Holds(const cGameObject* o) const {
    for (const cGameObject* held : objects)
      if (held == o) return true;
    return false;
  }
  std::vector<std::string> log;
  std::vector<cGameObject*> objects;
};

struct FakeWorld : IWorldHolders {
  std::shared_ptr<cSpriteHolder> GetHolder(const TString& name) override {
    auto it = holders.find(name.CStr());
    return it == holders.end() ? nullptr : it->second;
  }
  std::map<std::string, std::shared_ptr<cSpriteHolder>> holders;
};

// The screen position of a window's parent's top-left.
inline TPoint ScreenOrigin(const TWindow* w) {
  const TRect r = w->GetParent() ? w->GetParent()->GetScreenRect() : TRect();
  return TPoint(r.left, r.top);
}

class VisualTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    ClearSettings();
    dir = thornmere_test::ScratchFolder("thornmere-visuals");
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options).UseHost(&host).UseRecordingDevice(nullptr, &device).UseAssetManager();
    LibraryTest::SetUp();
    ASSERT_NE(scope.OpenDisplay(800, 600), nullptr);
    SetGameObjectManager(&objects);
    cResourceManager::CreateWithTable({});
    cTimerManager::Create()->SetTimeSource(&clock);
    cAudioManager::Create([this](const TString& name) -> cExtendedSound* {
      sounds += std::string(name.CStr()) + ";";
      return nullptr;
    });
    RegisterFrameworkWindows(manager.get());
    Run("log = ''");
  }
  void TearDown() override {
    // The windows go first: they unregister and leave their holders.
    manager.reset();
    script.reset();
    cAudioManager::Destroy();
    cTimerManager::Destroy();
    cResourceManager::Destroy();
    SetWorldHolders(nullptr);
    SetGameObjectManager(nullptr);
    LibraryTest::TearDown();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // A picture of one colour with a one-pixel dark corner marker, in the
  // scratch folder, then the folder (re)scanned.
  void Picture(const std::string& name, int w, int h, uint32_t argb) {
    rtest::Image img;
    img.width = w;
    img.height = h;
    img.px.assign(size_t(w) * size_t(h), argb);
    img.At(0, 0) = 0xFF000000u;
    fs::create_directories((dir / name).parent_path());
    ASSERT_TRUE(rtest::WritePng((dir / name).string(), img));
    Rescan();
  }
  void WriteFile(const std::string& name, const std::string& text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
    Rescan();
  }
  void Rescan() { ScanAssetDirectory(TString(dir.string().c_str()), TString(".")); }
  // A dialog of the given windows on a modal at the screen's origin.
  void Open(const std::string& windows) { Run("PushModal('visuals') MakeDialog{ " + windows + " }"); }
  template <class W>
  W* Get(const char* name) {
    TWindow* w = manager->GetTopModal() ? manager->GetTopModal()->FindChild(TString(name), -1) : nullptr;
    return dynamic_cast<W*>(w);
  }
  // Moves the clock by ms in 10 ms steps, running the platform's tasks and
  // the window timers as the running program would.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock.Advance(10);
      // The timers and the animation scripts run on the platform's tasks.
      scope.Platform()->GetTaskList().DoAll(0);
      Idle();
    }
  }

  fs::path dir;
  TRecordingDevice* device = nullptr;
  RecordingManager objects;
  FakeWorld world;
  std::string sounds;
};

}  // namespace vtest
