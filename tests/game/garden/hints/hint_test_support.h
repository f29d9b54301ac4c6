// Shared by the hint tests: the game's pieces the hints meet, for real, on
// the OpenGL device of a hidden window (SDL's offscreen driver): a window
// manager with the window script, the asset folder the build lays out beside
// the binaries, the string table of assets/strings.xml, the game-variable
// store (notifying), the audio manager with a recording effect lookup, the
// overlay filled by scripts/hint.lua and the hint manager, both read from a
// document the test gives, and a platform on the test's clock whose tasks run
// the manager's turns. Script commands write to the global list gLog through
// Log(text).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/ui/string_table.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"

namespace hint_test {

inline std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(thornmere_test::SourceDir() + "/" + relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string BinAssets() {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  return std::string(bin ? bin : ".") + "/assets";
}

class HintFixture : public wlib::LibraryTest {
 protected:
  // The hints document both the overlay and the manager read.
  virtual std::string Document() const = 0;

  void SetUp() override {
    // A platform on the test's clock: the hint manager's turns run on its
    // tasks, before every frame drawn (Idle) and between frames (Tick).
    TPlatformOptions platform;
    platform.time = &clock;
    scope.UseHost(&host).UseHiddenGlWindow().UseAssetManager().UsePlatform(platform);
    LibraryTest::SetUp();
    renderer = scope.OpenDisplay(1024, 768);
    ASSERT_NE(renderer, nullptr);
    root->SetSize(1024, 768);
    ScanAssetDirectory(TString(BinAssets().c_str()), TString("."));
    strings = ReadSourceFile("assets/strings.xml");
    AddMemoryFile("strings.xml", strings.data(), static_cast<unsigned long>(strings.size()));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    manager->SetTranslateLabels(true);

    TXmlNode vars;
    vars.ParseString("<contexts><independent/><game_state/><phases/></contexts>");
    store = cContextManager::CreateFrom(vars, L);
    store->SetNotify(true);
    // The game's own window types, as the game registers them at start-up
    // (the panel's and the dialogs' buttons are the game's).
    RegisterFrameworkWindows(manager.get());
    cAudioManager::Create([this](const TString& name) -> cExtendedSound* {
      sounds.push_back(name.CStr());
      return nullptr;
    });
    Run("gLog = {} function Log(s) table.insert(gLog, s) end");

    document.ParseString(Document().c_str());
    overlay = new cWndOverlay(document, L);
    manager->AddOverlay(overlay);
    manager->RunScriptInWindow(overlay, "scripts/hint.lua");
    overlay->ClearHint();
    hints = cHintManager::CreateFrom(document, L);
    hints->SetOverlay(overlay);
  }
  void TearDown() override {
    cHintManager::Destroy();
    if (overlay) {
      manager->RemoveOverlay(overlay);
      delete overlay;
    }
    cAudioManager::Destroy();
    cContextManager::Destroy();
    cResourceManager::Destroy();
    SetStringTable(nullptr);
    LibraryTest::TearDown();
  }

  // The script log since the last call, joined by "|".
  std::string TakeLog() {
    const std::string error = script_test::RunLua(L,
                                                  "gLogText = '' for i = 1, table.getn(gLog) do gLogText = "
                                                  "gLogText .. (i > 1 and '|' or '') .. gLog[i] end "
                                                  "gLog = {}");
    EXPECT_EQ(error, "");
    return Global("gLogText");
  }
  // The recorded sounds since the last call: A for the appear sound, D for
  // the disappear sound, ? for any other.
  std::string TakeSounds() {
    std::string out;
    for (const std::string& s : sounds)
      out += s == cHintWrapper::kAppearSound ? 'A' : s == cHintWrapper::kDisappearSound ? 'D' : '?';
    sounds.clear();
    return out;
  }
  TWindow* Part(const char* name) { return overlay->FindChild(TString(name), -1); }
  bool PartVisible(const char* name) {
    TWindow* w = Part(name);
    return w && w->IsVisible();
  }
  // The arrows that would draw, in name order.
  std::string VisibleArrows() {
    std::string out;
    for (const auto& [name, arrow] : overlay->GetArrows())
      if (arrow->IsVisible()) out += std::string(out.empty() ? "" : ",") + name.CStr();
    return out;
  }
  std::string ShownList() {
    std::string out;
    for (const TString& name : overlay->GetShownArrows())
      out += std::string(out.empty() ? "" : ",") + name.CStr();
    return out;
  }
  // Time passes with no frame drawn: the platform's idle passes of its
  // tasks, as its pump runs them, every 5 ms of the clock.
  void Tick(uint32_t ms) {
    for (uint32_t passed = 0; passed < ms; passed += 5) {
      clock.Advance(std::min<uint32_t>(5, ms - passed));
      scope.Platform()->GetTaskList().DoAll(0);
    }
  }
  // Draws one frame and reads the whole screen back.
  rtest::Image Shoot() {
    clock.Advance(100);
    manager->Invalidate();
    Idle();
    return rtest::ReadBackBuffer(renderer->GetDisplayHandler(), TRect(0, 0, 1024, 768));
  }

  TRenderer* renderer = nullptr;
  std::string strings;
  TStringTable table;
  TXmlNode document;
  cContextManager* store = nullptr;
  std::vector<std::string> sounds;
  cWndOverlay* overlay = nullptr;
  cHintManager* hints = nullptr;
};

}  // namespace hint_test
