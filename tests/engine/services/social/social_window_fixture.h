// Shared by the tests of the social module's windows: the service stand-in
// serving the build's pictures (tools/social-pictures), a window manager with
// a real window script, a display on the recording device, and a dialog
// whose clock runs on the test's manual time.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/services/social/social_windows.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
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
  // Tests that read pixels draw on OpenGL (headless), the others record.
  virtual bool UseGlDisplay() const { return false; }

  void SetUp() override {
    SocialTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(PicturesDir() + "/ada.jpg")) << "the build draws the pictures (social_pictures)";
    ResetFontCache();
    scope_.UseHost(&host_).UseAssetManager();
    if (UseGlDisplay()) {
      scope_.UseHiddenGlWindow();
    } else {
      scope_.UseRecordingDevice(&config_, &device_);
    }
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
    // Fonts the text windows asked for go with the test (the cache is
    // process-wide and must not outlive the shape drawer at exit).
    ResetFontCache();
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
    host_.now = clock_.GetMilliseconds();
    TPlatformEvent idle;
    idle.type = kEventIdle;
    windows_->HandleEvent(idle);
  }
  // Ticks in 10 ms steps until done() holds; between steps waits a little
  // for the HTTP workers (bounded by real time, never by the manual clock).
  bool TickUntil(const std::function<bool()>& done, int boundMs = 60000) {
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

// The sample dialogs and the module's strings, as the game finds them.
class FriendWindowTest : public SocialWindowTest {
 protected:
  void SetUp() override {
    SocialWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ResetStringTable();
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    for (const char* name : {kCommonStringsFile, kGameStringsFile})
      AddFileIndexEntry(name, TString((thornmere_test::SourceDir() + "/" + name).c_str()));
    windows_->SetTranslateLabels(true);  // as in the game: labels come from the string table
    // What the feed's sample dialog does with the calls, noted as well.
    Run("noted = ''");
  }
  void TearDown() override {
    // The sample dialogs ran without a script error.
    EXPECT_FALSE(Contains("Lua Error")) << LogText();
    SocialWindowTest::TearDown();
    ResetStringTable();
  }
  // Opens a sample dialog the way the game does (DoModal in the script's
  // coroutine); the dialog stays open until closed.
  void OpenSample(const char* file) {
    Run(std::string("return function() result = DoModal('dialogs/social/") + file + "') end");
  }
  // Presses the sample dialog's close button; DoModal returns.
  void CloseSample() {
    ASSERT_TRUE(static_cast<TModalWindow*>(windows_->GetTopModal())->PressChildButton("close"));
    Tick(1);
    Tick(1);
  }
  // Wraps the feed's callbacks of the sample dialog so that each call is noted.
  void NoteFeedCalls() {
    Run("for _, n in ipairs({ 'Facebook_FriendFeed_Start', 'Facebook_FriendFeed_Stop', "
        "'Facebook_FriendFeed_Error',"
        "  'Facebook_FriendFeed_Connecting' }) do\n"
        "  local name, f = n, _G[n]\n"
        "  _G[n] = function(a) noted = noted .. name .. (a == nil and '' or ('(' .. tostring(a) .. ')')) .. "
        "';'"
        "    if f then f(a) end end\n"
        "end");
  }
  std::string Noted() {
    const std::string text = Global("noted");
    Run("noted = ''");
    return text;
  }
  std::string Label(const char* name) {
    TWindow* w = Find(name);
    TText* t = w ? w->CastToText() : nullptr;
    return t ? t->GetText().CStr() : "<no text window>";
  }
  int FriendListRequest(const char* fields = "{ 'name', 'pic_small', 'uid' }") {
    Run(std::string("gFriendRequestId = Facebook_FriendList(") + fields + ")");
    const int id = std::atoi(Global("gFriendRequestId").c_str());
    auto request = TFacebookManager::GetInstance()->FindRequest(id);
    EXPECT_NE(request, nullptr);
    if (request) WaitForRequest(*request);
    return id;
  }
};

}  // namespace social_test
