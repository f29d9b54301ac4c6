// Shared by the window library tests: a window manager with an 800 x 600
// root screen whose script is a real window script, dialog scripts served
// from memory as "assets/<name>", and helpers that click and type through
// the manager.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/script/message.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "tests/engine/script/script_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"

namespace wlib {

class LibraryTest : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    ResetFontCache();
    scope.UseFileIndex();
    TWindow::SetSwallowNextChar(false);
    SetRenderHost(&host);
    manager = std::make_unique<TWindowManager>();
    script = std::make_unique<TWindowScript>();
    manager->SetScript(script.get());
    L = script->GetState();
    root = new TScreen();
    root->SetName(TString("root"));
    root->SetSize(800, 600);
    manager->SetRootWindow(root);
  }
  void TearDown() override {
    manager.reset();
    script.reset();
    SetRenderHost(nullptr);
    // Fonts the fields asked for stay out of later tests' caches.
    ResetFontCache();
    TWindow::SetSwallowNextChar(false);
  }

  // A dialog script readable as ReadFile(name).
  void AddDialog(const std::string& name, const std::string& text) {
    files.push_back(text);
    AddMemoryFile(TString(name.c_str()), files.back().data(),
                  static_cast<unsigned long>(files.back().size()));
  }
  void Run(const std::string& code) { script->DoLuaString(TString(code.c_str())); }
  std::string Global(const char* name) { return script_test::Global(L, name); }
  void Send(const TPlatformEvent& e) { manager->HandleEvent(e); }
  void Idle() { Send(wtest::Event(kEventIdle)); }
  // Press and release at a point of the screen.
  void Click(int x, int y) {
    Send(wtest::Event(kEventMouseMove, x, y));
    Send(wtest::Event(kEventMouseDown, x, y));
    Send(wtest::Event(kEventMouseUp, x, y));
  }
  void ClickCentre(TWindow* w) {
    const TRect r = w->GetScreenRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  TWindow* Find(const char* name) { return manager->GetTopModal()->FindChild(TString(name), -1); }
  TButton* FindButton(const char* name) {
    TWindow* w = Find(name);
    return w ? w->CastToButton() : nullptr;
  }

  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  wtest::TestHost host{&clock};
  thornmere_test::TEngineScope scope;
  std::unique_ptr<TWindowManager> manager;
  std::unique_ptr<TWindowScript> script;
  std::list<std::string> files;  // stable addresses: the file index points into them
  lua_State* L = nullptr;
  TScreen* root = nullptr;
};

}  // namespace wlib
