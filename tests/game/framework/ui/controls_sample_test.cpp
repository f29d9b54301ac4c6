// The control sampler (assets/dialogs/controls.lua with its pictures drawn at
// build time) as a modal dialog on the OpenGL device of a hidden window
// (SDL's offscreen driver): its buttons steer the "WindowExt" panel by name,
// its counter reads the game variables, and the panel's drop-in is compared
// at three game times with pictures computed by
// tools/golden/make_controls_golden.py from the curve file and the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "engine/files/xml.h"
#include "engine/platform/event_pump.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_edit.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"
#include "tests/support/text_contrast.h"

namespace {

using sys::MessageType;

// Curve files from the asset folder beside the binaries (the game's
// resource manager gives the same sets).
std::shared_ptr<const cBezierFunctionSet> AssetCurves(const TString& file) {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  std::ifstream in(std::string(bin ? bin : ".") + "/assets/" + file.CStr(), std::ios::binary);
  if (!in) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TXmlNode document;
  document.ParseString(text.c_str());
  return std::make_shared<cBezierFunctionSet>(document);
}

// The dialog's top on the 800 x 600 screen (560 x 440 centred at (120, 80)):
// the panel's drop path; the buttons lie below it.
constexpr int kLeft = 120, kTop = 80, kWidth = 560, kHeight = 290;

class ControlsSample : public wlib::LibraryTest {
 protected:
  ControlsSample() : pump(source, clock, [this](uint32_t ms) { clock.Advance(ms); }) {}

  void SetUp() override {
    scope.UseHost(&host).UseHiddenGlWindow().UseAssetManager();
    LibraryTest::SetUp();
    renderer = scope.OpenDisplay(800, 600);
    ASSERT_NE(renderer, nullptr);
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    std::ifstream in(thornmere_test::SourceDir() + "/assets/strings.xml", std::ios::binary);
    strings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    AddMemoryFile("strings.xml", strings.data(), static_cast<unsigned long>(strings.size()));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    manager->SetTranslateLabels(true);
    root->SetClearColor(TColor(0, 0, 0.5f, 1));
    root->SetAlwaysClear(true);  // the dialog is the top modal window

    // The game's pieces in its start-up order. Game time runs on its own clock.
    TXmlNode vars;
    vars.ParseString("<contexts><independent/><game_state/><phases/></contexts>");
    cContextManager::CreateFrom(vars, L);
    cControlCommands::Create();
    timers = cTimerManager::Create();
    timers->SetTimeSource(&gameClock);
    RegisterFrameworkWindows(manager.get());
    previousCurves = GetCurveSetSource();
    SetCurveSetSource(&AssetCurves);

    source.SetWaitCallback([this](uint32_t ms) { clock.Advance(ms); });
    pump.SetWindowManager(manager.get());
    TPlatformEvent e;
    pump.GetEvent(&e);  // the start-up announcements
    Run("return function() result = DoModal('dialogs/controls.lua') end");
    ASSERT_EQ(manager->GetModalStack().size(), 2u) << LogText();
    Idle();  // the dialog's own ShowControl("panel")
    panel = dynamic_cast<cWindowExt*>(Find("panel"));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    SetCurveSetSource(previousCurves);
    cTimerManager::Destroy();
    cControlCommands::Destroy();
    cContextManager::Destroy();
    SetStringTable(nullptr);
    LibraryTest::TearDown();
  }

  void Feed(std::initializer_list<sys::NativeMessage> messages) {
    for (const auto& m : messages) source.Post(m);
    for (int guard = 0; guard < 256 && source.Pending() > 0; ++guard) {
      TPlatformEvent e;
      pump.GetEvent(&e);
      manager->HandleEvent(e);
    }
    Idle();
  }
  static sys::NativeMessage Msg(MessageType type, int x = 0, int y = 0) {
    sys::NativeMessage m;
    m.type = type;
    m.x = x;
    m.y = y;
    return m;
  }
  void ClickButton(const char* name) {
    const TRect r = Find(name)->GetScreenRect();
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    Feed({Msg(MessageType::kMouseMove, x, y), Msg(MessageType::kLButtonDown, x, y),
          Msg(MessageType::kLButtonUp, x, y)});
  }
  // Game time moves by ms in one step; one control tick sees it, and the
  // delta is then spent (the window's own timer ticks with 0 afterwards).
  void GameStep(uint32_t ms) {
    gameClock.Advance(ms);
    timers->Step();
    panel->Update();
    timers->Step();
  }
  // Runs the panel to the end of its transition in 10 ms game steps.
  void Settle() {
    for (int i = 0; i < 200 && (panel->IsCurveRunning() || panel->IsTransitionPending()); ++i) GameStep(10);
  }
  std::string Label(const char* name) {
    TText* text = Find(name)->CastToText();
    return text ? text->GetText().CStr() : "<not text>";
  }
  static void HideText(TWindow* w) {
    for (TWindow* c : w->GetChildren()) {
      if (c->CastToText() || dynamic_cast<TTextEdit*>(c)) c->SetVisible(false);
      HideText(c);
    }
  }
  // Draws one frame and reads the dialog's top from the back buffer.
  rtest::Image Shoot() {
    clock.Advance(100);
    manager->Invalidate();
    Idle();
    TDxDisplayHandler* h = renderer->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    rtest::Image shot;
    shot.width = kWidth;
    shot.height = kHeight;
    TGfxLockedRect locked;
    TGfxRect area{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    EXPECT_EQ(dev->Lock(back, &area, &locked), kGfxOk);
    if (!locked.bits) return shot;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p =
            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
        shot.px.push_back(GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(back);
    return shot;
  }

  TManualTimeSource gameClock{0};
  sys::ScriptedMessageSource source;
  TEventPump pump;
  TRenderer* renderer = nullptr;
  std::string strings;
  TStringTable table;
  cTimerManager* timers = nullptr;
  cWindowExt* panel = nullptr;
  cCurveSetSource previousCurves = nullptr;
};

// Game time 0.25, 0.4 and 0.7 s into the drop: the panel's place follows the
// curve as Python evaluates it. Tolerance 2 per channel: every picture is
// drawn at its own size with alpha 0 or 255, so only rounding may differ.
TEST_F(ControlsSample, PanelDropInMatchesTheCurve) {
  ASSERT_EQ(panel->GetState(), cControl::kShowing);
  HideText(manager->GetTopModal());
  const struct {
    uint32_t step;
    const char* golden;
    TPoint corner;  // the panel's top-left in the dialog, as the golden places it
  } shots[] = {
      {250, "controls_panel_250", TPoint(120, 50 - 157)},
      {150, "controls_panel_400", TPoint(120, 50 + 28)},
      {300, "controls_panel_700", TPoint(120, 50)},
  };
  for (const auto& s : shots) {
    SCOPED_TRACE(s.golden);
    GameStep(s.step);
    EXPECT_EQ(TPoint(panel->GetRect().left, panel->GetRect().top), s.corner);
    EXPECT_TRUE(rtest::MatchesGolden(s.golden, Shoot(), 2, false));
  }
  GameStep(10);
  EXPECT_EQ(panel->GetState(), cControl::kShowed);
  EXPECT_EQ(Label("state"), "Shown");
}

// Once the panel is in, every text of the sampler stands out from what it
// is drawn on by 4.5 : 1 on the rendered screen and fits its box.
TEST_F(ControlsSample, EveryTextStandsOutFromItsGroundOnceThePanelIsIn) {
  Settle();
  ASSERT_EQ(panel->GetState(), cControl::kShowed);
  clock.Advance(100);
  manager->Invalidate();
  Idle();
  const TRect screen = manager->GetRootWindow()->GetScreenRect();
  const rtest::Image shot = rtest::ReadBackBuffer(renderer->GetDisplayHandler(), screen);
  std::vector<TText*> texts;
  textcontrast::VisibleTexts(manager->GetTopModal(), &texts);
  EXPECT_FALSE(texts.empty());
  for (TText* text : texts) {
    const TRect box = text->GetScreenRect();
    EXPECT_GE(textcontrast::TextInkContrast(shot, text), 4.5) << "\"" << text->GetText().CStr() << "\"";
    EXPECT_LE(text->MeasureText().Height(), box.Height()) << "\"" << text->GetText().CStr() << "\"";
  }
}

// The four buttons post their commands under the panel's name; the state
// line follows the panel's handlers.
TEST_F(ControlsSample, ButtonsSteerThePanelByName) {
  Settle();
  ASSERT_EQ(panel->GetState(), cControl::kShowed);
  ClickButton("hide");
  EXPECT_EQ(panel->GetState(), cControl::kHiding);
  EXPECT_EQ(Label("state"), "Hiding");
  Settle();
  EXPECT_EQ(panel->GetState(), cControl::kHidden);
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_EQ(Label("state"), "Hidden");

  ClickButton("show");
  EXPECT_EQ(panel->GetState(), cControl::kShowing);
  EXPECT_TRUE(panel->IsVisible());
  Settle();
  EXPECT_EQ(panel->GetState(), cControl::kShowed);

  ClickButton("disable");
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_EQ(panel->GetState(), cControl::kShowed) << "only the visible flag";
  ClickButton("enable");
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_EQ(panel->GetState(), cControl::kShowed);
}

TEST_F(ControlsSample, CounterShowsTheGameVariable) {
  EXPECT_EQ(Label("count"), "No presses yet");
  ClickButton("supply");
  EXPECT_EQ(Label("count"), "Presses: 1");
  cContextManager::GetInstance()->SupplyItem(TString("sample_presses"), 40);
  ClickButton("supply");
  EXPECT_EQ(Label("count"), "Presses: 42");
  EXPECT_EQ(cContextManager::GetInstance()->GetCount(TString("sample_presses")), 42);
}

// The panel takes the dialog's close request while it is not hidden, so
// Close and Escape lift it away first and the sampler closes once it is
// hidden, whatever the panel was doing; the state line says so meanwhile.
TEST_F(ControlsSample, CloseAndEscapeHideThePanelFirstThenClose) {
  struct Case {
    const char* name;
    std::function<void()> before;  // brings the panel into its state
    bool escape;
    bool saysClosing;  // the state line shows the close going on
  };
  const Case cases[] = {
      {"dropping in, Close", [] {}, false, true},
      {"dropping in, Escape", [] {}, true, true},
      {"shown, Close", [this] { Settle(); }, false, true},
      {"shown, Escape", [this] { Settle(); }, true, true},
      {"hidden, Close",
       [this] {
         Settle();
         ClickButton("hide");
         Settle();
       },
       false, false},
      {"disabled, Escape",
       [this] {
         Settle();
         ClickButton("disable");
       },
       true, true},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      Run("return function() result = DoModal('dialogs/controls.lua') end");
      ASSERT_EQ(manager->GetModalStack().size(), 2u) << LogText();
      Idle();
      panel = dynamic_cast<cWindowExt*>(Find("panel"));
      ASSERT_NE(panel, nullptr);
    }
    first = false;
    c.before();
    if (c.escape) {
      sys::NativeMessage escape = Msg(MessageType::kChar);
      escape.code = 27;
      Feed({escape});
    } else {
      ClickButton("close");
    }
    if (c.saysClosing) {
      ASSERT_EQ(manager->GetModalStack().size(), 2u) << "the panel goes first";
      EXPECT_EQ(Label("state"), "Closing: the panel lifts away first");
    }
    for (int i = 0; i < 200 && manager->GetModalStack().size() > 1; ++i) {
      GameStep(10);
      Feed({});
    }
    EXPECT_EQ(manager->GetModalStack().size(), 1u) << "the sampler closed";
    Feed({});  // the script's DoModal returns
    EXPECT_EQ(Global("result"), "close");
  }
}

}  // namespace
