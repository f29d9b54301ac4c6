// Shared by the tests of the framework's window types: a window manager with
// a real window script and an 800 x 600 root, a recording display, a
// platform on a manual clock, and a texture loader that makes pictures from
// "test/<w>x<h>" pictures of a few sizes in a scratch folder (other names
// are missing files); and for the golden pictures of windows, the same
// manager on a hidden OpenGL window over the assets the build lays out.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <utility>

#include "engine/files/file_index.h"
#include "engine/platform/event_pump.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/sys/sdl/native_message.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fwtest {

// Writes "test/<w>x<h>.png" for each size into the folder: one colour per
// picture, a darker rim one pixel wide.
inline void WriteTestPictures(const std::filesystem::path& folder,
                              const std::vector<std::pair<int, int>>& sizes) {
  std::filesystem::create_directories(folder / "test");
  for (auto [w, h] : sizes) {
    rtest::Image img;
    img.width = w;
    img.height = h;
    img.px.assign(size_t(w) * h, 0xFF40A060u);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) img.At(x, y) = 0xFF204030u;
    rtest::WritePng((folder / "test" / (std::to_string(w) + "x" + std::to_string(h) + ".png")).string(), img);
  }
}

class WindowTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    wlib::LibraryTest::SetUp();
    TPlatformOptions options;
    options.time = &clock;
    scope.UseRecordingDevice(&config, &device).UseAssetManager().UsePlatform(options);
    folder = thornmere_test::ScratchFolder("thornmere-fwwin");
    WriteTestPictures(folder, {{40, 200}, {40, 100}, {60, 220}, {256, 64}, {64, 64}});
    ScanAssetDirectory(TString(folder.string().c_str()), ".");
    ASSERT_NE(scope.OpenDisplay(800, 600), nullptr);
    Run("PushModal('dlg')");
  }
  // Time passes and the platform's tasks run once.
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    scope.Platform()->GetTaskList().DoAll(0);
  }
  std::string Lua(const std::string& code) { return script_test::RunLua(L, code); }
  template <class W>
  W* FindAs(const char* name) {
    return dynamic_cast<W*>(Find(name));
  }

  void TearDown() override {
    wlib::LibraryTest::TearDown();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  std::filesystem::path folder;
  TRecordingConfig config;
  TRecordingDevice* device = nullptr;
};

// The same, with input arriving as native messages through the event pump.
class PumpedWindowTest : public WindowTest {
 protected:
  PumpedWindowTest() : pump(source, clock, [this](uint32_t ms) { clock.Advance(ms); }) {}
  void SetUp() override {
    WindowTest::SetUp();
    source.SetWaitCallback([this](uint32_t ms) { clock.Advance(ms); });
    pump.SetWindowManager(manager.get());
    TPlatformEvent e;
    pump.GetEvent(&e);  // the start-up announcements
  }

 public:
  // Feeds one native message and hands every event it makes to the manager.
  void Feed(sys::MessageType type, int x = 0, int y = 0) {
    Queue(type, x, y);
    for (int guard = 0; guard < 64 && source.Pending() > 0; ++guard) {
      TPlatformEvent e;
      pump.GetEvent(&e);
      if (e.type != kEventIdle) manager->HandleEvent(e);
    }
    // One idle pass: posted messages are delivered.
    manager->HandleEvent(wtest::Event(kEventIdle));
  }
  // Queues a native message for the next Feed, which handles it in the
  // same run (no idle pass between them).
  void Queue(sys::MessageType type, int x = 0, int y = 0) {
    sys::NativeMessage m;
    m.type = type;
    m.x = x;
    m.y = y;
    source.Post(m);
  }
  void MoveTo(int x, int y) { Feed(sys::MessageType::kMouseMove, x, y); }
  void Press(int x, int y) { Feed(sys::MessageType::kLButtonDown, x, y); }
  void Release(int x, int y) { Feed(sys::MessageType::kLButtonUp, x, y); }

 protected:
  sys::ScriptedMessageSource source;
  TEventPump pump;
};

// Windows drawn on a hidden OpenGL window (Mesa llvmpipe under the offscreen
// video driver) with the pictures, scripts and texts of bin/assets, loaded
// on demand by the resource manager; a fixture that adds to SetUp returns
// when this one failed (HasFatalFailure).
class GoldenWindowTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    wlib::LibraryTest::SetUp();
    TPlatformOptions options;
    options.time = &clock;
    scope.UseHiddenGlWindow().UseAssetManager().UsePlatform(options);
    ScanAssetDirectory(TString(AssetsDir().c_str()), TString("."));
    renderer = scope.OpenDisplay();
    ASSERT_NE(renderer, nullptr);
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    wlib::LibraryTest::TearDown();
    cResourceManager::Destroy();
  }
  static std::string AssetsDir() { return thornmere_test::BuildDir() + "/bin/assets"; }

  TRenderer* renderer = nullptr;
};

}  // namespace fwtest
