// Shared by the tests of the social module's windows: the service stand-in
// serving the build's pictures (tools/social-pictures), a window manager with
// a real window script, a display on the recording device, and a dialog
// whose clock runs on the test's manual time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/timesource.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/services/social/social_windows.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/services/social/social_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

namespace social_test {

inline std::string PicturesDir() { return thornmere_test::BuildDir() + "/social-pictures"; }

class SocialWindowTest : public SocialTest, protected thornmere_test::LogCapture {
 protected:
  std::string StubArguments() const override { return "--pictures '" + PicturesDir() + "'"; }

  void SetUp() override {
    SocialTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(PicturesDir() + "/ada.jpg")) << "the build draws the pictures (social_pictures)";
    scope_.UseHost(&host_).UseRecordingDevice(&config_, &device_).UseAssetManager();
    renderer_ = scope_.OpenDisplay(800, 600);
    ASSERT_NE(renderer_, nullptr);
    windows_ = std::make_unique<TWindowManager>();
    script_ = std::make_unique<TWindowScript>();
    windows_->SetScript(script_.get());
    root_ = new TScreen();
    root_->SetName("root");
    root_->SetSize(800, 600);
    windows_->SetRootWindow(root_);
    // What the dialog scripts would define: each callback notes its call.
    Run("calls = ''\n"
        "function OnFBResponseReceived() calls = calls .. 'received;' end\n"
        "function OnFBNetworkError() calls = calls .. 'network;' end\n"
        "function OnFBProtocolError(code) calls = calls .. 'protocol ' .. code .. ';' end\n");
  }
  void TearDown() override {
    windows_.reset();
    script_.reset();
    SocialTest::TearDown();
  }

  // A dialog on top of the root, its clock started; the script builds into it.
  TModalWindow* OpenDialog(const char* name = "dialog") {
    auto* dialog = new TModalWindow();
    dialog->SetName(name);
    dialog->SetSize(800, 600);
    windows_->PushModal(dialog);
    dialog->GetClock().Start();
    script_->SetParentWindow(dialog);
    return dialog;
  }
  void Run(const std::string& code) { script_->DoLuaString(TString(code.c_str())); }
  std::string Global(const char* name) {
    lua_State* L = script_->GetState();
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  }
  TWindow* Find(const char* name) {
    TWindow* top = windows_->GetTopModal();
    return top ? top->FindChild(name, -1) : nullptr;
  }
  // Advances the manual time and runs one idle pass (timers, messages, a frame).
  void Tick(uint32_t ms) {
    clock_.Advance(ms);
    TPlatformEvent idle;
    idle.type = kEventIdle;
    windows_->HandleEvent(idle);
  }
  // Ticks in 10 ms steps until done() holds; between steps waits a little
  // for the HTTP workers (bounded by real time, never by the manual clock).
  bool TickUntil(const std::function<bool()>& done, int boundMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Tick(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::string PictureUrl(const char* name) const { return stub_.Base() + "/pictures/" + name; }

  TManualTimeSource clock_{1000};
  TScopedPlatformTimeSource time_{&clock_};
  rtest::TestHost host_;
  TRecordingConfig config_;
  TRecordingDevice* device_ = nullptr;
  thornmere_test::TEngineScope scope_;
  TRenderer* renderer_ = nullptr;
  std::unique_ptr<TWindowManager> windows_;
  std::unique_ptr<TWindowScript> script_;
  TScreen* root_ = nullptr;
};

}  // namespace social_test
