// Drawing the window tree on a recording display device (order, clipping,
// covering, frame pacing) and one headless picture on the OpenGL device
// compared with a golden image from tools/golden/make_window_golden.py.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/engine_scope.h"

using wtest::Count;
using wtest::Event;
using wtest::Journal;
using wtest::ModalProbe;
using wtest::Probe;

namespace {

// A probe that records the viewport and clip rectangle it draws in.
class ClipProbe : public Probe {
 public:
  using Probe::Probe;
  void Draw() override {
    Probe::Draw();
    TRenderer* r = TRenderer::GetExistingInstance();
    viewport = r->GetViewport();
    clip = r->GetClipRect();
  }
  TRect viewport, clip;
};

class WindowDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    ClearSettings();
    scope.UseHost(&host).UseRecordingDevice(&config, &device);
    ASSERT_NE(scope.OpenDisplay(800, 600), nullptr);
    manager = std::make_unique<TWindowManager>();
    root = new TScreen();
    ASSERT_TRUE(manager->SetRootWindow(root));
    background = new Probe("bg", TRect(0, 0, 800, 600));
    root->AddChild(background, false);
    Journal().clear();
  }
  void TearDown() override {
    manager.reset();
    ClearSettings();
  }
  // One idle tick with a redraw requested; true when a frame was drawn.
  bool Frame() {
    const int before = Count("bg:draw");
    manager->Invalidate();
    manager->HandleEvent(Event(kEventIdle));
    return Count("bg:draw") > before;
  }
  std::vector<std::string> Draws() const {
    std::vector<std::string> out;
    for (const auto& e : Journal()) {
      if (e.size() > 5 && e.compare(e.size() - 5, 5, ":draw") == 0) out.push_back(e.substr(0, e.size() - 5));
    }
    return out;
  }

  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  wtest::TestHost host{&clock};
  TRecordingConfig config;
  TRecordingDevice* device = nullptr;
  thornmere_test::TEngineScope scope;
  std::unique_ptr<TWindowManager> manager;
  TScreen* root = nullptr;
  Probe* background = nullptr;
};

TEST_F(WindowDrawing, RootTakesTheViewportAndTreesDrawBackToFront) {
  EXPECT_EQ(root->GetRect(), TRect(0, 0, 800, 600));
  auto* back = new Probe("back", TRect(10, 10, 100, 100));
  auto* front = new Probe("front", TRect(20, 20, 90, 90));
  auto* inner = new Probe("inner", TRect(5, 5, 10, 10));
  root->AddChild(back, false);
  root->AddChild(front, false);
  back->AddChild(inner, false);
  ModalProbe* dialog = new ModalProbe("dialog", TRect(300, 300, 400, 400));
  manager->PushModal(dialog);
  auto* button = new Probe("button", TRect(0, 0, 10, 10));
  dialog->AddChild(button, false);
  ASSERT_TRUE(Frame());
  const std::vector<std::string> expected = {"bg", "back", "inner", "front", "dialog", "button"};
  EXPECT_EQ(Draws(), expected);
}

TEST_F(WindowDrawing, WindowsDrawInTheirScreenRectangleClippedByTheirParents) {
  auto* panel = new Probe("panel", TRect(100, 100, 200, 200));
  auto* half = new ClipProbe("half", TRect(50, 60, 150, 90));
  auto* outside = new Probe("outside", TRect(120, 0, 150, 10));
  auto* hidden = new Probe("hidden", TRect(0, 0, 10, 10));
  root->AddChild(panel, false);
  panel->AddChild(half, false);
  panel->AddChild(outside, false);
  panel->AddChild(hidden, false);
  hidden->SetVisible(false);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(half->viewport, TRect(150, 160, 250, 190));
  EXPECT_EQ(half->clip, TRect(150, 160, 200, 190));
  EXPECT_EQ(Count("outside:draw"), 0);
  EXPECT_EQ(Count("hidden:draw"), 0);
  // The stacks are balanced after the frame.
  EXPECT_EQ(TRenderer::GetExistingInstance()->GetClipRect(), TRect(0, 0, 800, 600));
}

// A tree 100,000 windows deep (as a script nesting windows without end can
// build): it is drawn, a click at its deepest window bubbles all the way up
// to the window that takes it, a search by name reaches the bottom, and
// popping its dialog deletes it, all without a call per level.
TEST_F(WindowDrawing, HundredThousandNestedWindowsDrawTakeAClickAndGo) {
  constexpr int kLevels = 100000;
  auto* dialog = new ModalProbe("dialog", TRect(100, 100, 400, 400));
  manager->PushModal(dialog);
  auto* outer = new Probe("outer", TRect(10, 20, 110, 120));
  outer->handles = {"down", "up"};
  dialog->AddChild(outer, false);
  TWindow* level = outer;
  for (int i = 0; i < kLevels; ++i) {
    auto* w = new TWindow();
    w->SetSize(100, 100);
    level->AddChild(w, false);
    level = w;
  }
  auto* deep = new Probe("deep", TRect(0, 0, 50, 50));
  level->AddChild(deep, false);
  Journal().clear();
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Count("outer:draw"), 1);
  EXPECT_EQ(Count("deep:draw"), 1);
  EXPECT_EQ(TRenderer::GetExistingInstance()->GetClipRect(), TRect(0, 0, 800, 600));
  EXPECT_EQ(dialog->FindChild(TString("deep"), -1), deep);
  EXPECT_EQ(deep->GetScreenRect(), TRect(110, 120, 160, 170));
  manager->HandleEvent(Event(kEventMouseMove, 130, 140));
  manager->HandleEvent(Event(kEventMouseDown, 130, 140));
  manager->HandleEvent(Event(kEventMouseUp, 130, 140));
  EXPECT_EQ(manager->GetWindowUnderMouse(), deep);
  EXPECT_TRUE(wtest::Saw("deep:down@20,20"));
  EXPECT_TRUE(wtest::Saw("outer:down@20,20"));
  EXPECT_TRUE(wtest::Saw("outer:up@20,20"));
  manager->PopModal();
  manager->HandleEvent(Event(kEventIdle));
  EXPECT_EQ(Count("deep:deleted"), 1);
  EXPECT_EQ(Count("outer:deleted"), 1);
}

TEST_F(WindowDrawing, CoveringChildHidesLowerModalsUntilRemoved) {
  ModalProbe* lower = new ModalProbe("lower", TRect(0, 0, 800, 600));
  manager->PushModal(lower);
  ModalProbe* dialog = new ModalProbe("dialog", TRect(100, 100, 300, 300));
  manager->PushModal(dialog);
  auto* picture = new Probe("picture");
  dialog->AddChild(picture, false);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Count("lower:draw"), 1);
  EXPECT_EQ(Count("bg:draw"), 1);
  // A screen-sized opaque child: the dialog covers everything beneath.
  picture->SetFlags(picture->GetFlags() | kWindowCovering);
  picture->SetSize(800, 600);
  dialog->SetSize(800, 600);
  Journal().clear();
  clock.Advance(20);
  manager->Invalidate();
  manager->HandleEvent(Event(kEventIdle));
  EXPECT_EQ(Count("lower:draw"), 0);
  EXPECT_EQ(Count("bg:draw"), 0);
  EXPECT_EQ(Count("dialog:draw"), 1);
  manager->DeleteWindowLater(picture);
  clock.Advance(20);
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Count("lower:draw"), 1);
}

// An overlay that draws its own things after its children ("arrows") and
// then, once the raised windows are drawn, the pointer ("cursor"), as the
// hint overlay does.
class ArrowsOverlay : public Probe {
 public:
  using Probe::Probe;
  void PostDraw() override {
    Note("arrows");
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->DrawRaised();
    Note("cursor");
  }
};

// A raised window (a tip card) is drawn once the rest of its screen is: the
// top screen's after the overlay's arrows and before its cursor (or at the
// frame's end without an overlay that draws them), a lower screen's straight
// after that screen, under the dialog above it; its children with it. A tree
// drawn outside a frame draws it in place.
TEST_F(WindowDrawing, RaisedWindowsComeOverTheirScreenAndTheArrowsButUnderTheScreensAbove) {
  auto* tip = new Probe("tip", TRect(10, 10, 200, 50));
  tip->SetFlags(tip->GetFlags() | kWindowRaised);
  tip->AddChild(new Probe("words", TRect(4, 4, 180, 40)), false);
  root->AddChild(tip, false);
  root->AddChild(new Probe("button", TRect(10, 60, 60, 110)), false);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Draws(), (std::vector<std::string>{"bg", "button", "tip", "words"})) << "no overlay: at the end";

  auto* overlay = new ArrowsOverlay("overlay", TRect(0, 0, 800, 600));
  manager->AddOverlay(overlay);
  Journal().clear();
  clock.Advance(20);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Journal(), (std::vector<std::string>{"bg:draw", "button:draw", "overlay:draw", "overlay:arrows",
                                                 "tip:draw", "words:draw", "overlay:cursor"}));

  ModalProbe* dialog = new ModalProbe("dialog", TRect(100, 100, 300, 300));
  manager->PushModal(dialog);
  Journal().clear();
  clock.Advance(20);
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"bg:draw", "button:draw", "tip:draw", "words:draw", "dialog:draw",
                                      "overlay:draw", "overlay:arrows", "overlay:cursor"}));
  manager->PopModal();

  Journal().clear();
  root->DrawTree(0);
  EXPECT_EQ(Draws(), (std::vector<std::string>{"bg", "tip", "words", "button"}))
      << "outside a frame: in place";
  manager->RemoveOverlay(overlay);
  delete overlay;
}

TEST_F(WindowDrawing, PopModalWhileDrawingStopsTheLoop) {
  ModalProbe* a = new ModalProbe("a", TRect(0, 0, 100, 100));
  manager->PushModal(a);
  ModalProbe* b = new ModalProbe("b", TRect(0, 0, 50, 50));
  manager->PushModal(b);
  a->onDraw = [&] { manager->PopModal(); };
  ASSERT_TRUE(Frame());
  EXPECT_EQ(Count("a:draw"), 1);
  EXPECT_EQ(Count("b:draw"), 0);
  EXPECT_EQ(manager->GetTopModal(), a);
}

TEST_F(WindowDrawing, FramesAreTwelveMillisecondsApartAndNoneWhilePresenting) {
  ASSERT_TRUE(Frame());
  clock.Advance(5);
  EXPECT_FALSE(Frame());
  clock.Advance(6);
  EXPECT_FALSE(Frame());
  clock.Advance(1);
  EXPECT_TRUE(Frame());
  // In the background: 200 ms.
  host.foreground = false;
  clock.Advance(100);
  EXPECT_FALSE(Frame());
  clock.Advance(100);
  EXPECT_TRUE(Frame());
  host.foreground = true;
  // The previous frame still presenting: nothing, and the request stays.
  device->FailNext("GetBltStatus", kGfxErrWasStillDrawing, -1);
  clock.Advance(50);
  EXPECT_FALSE(Frame());
  EXPECT_TRUE(manager->IsRedrawRequested());
  device->FailNext("GetBltStatus", kGfxErrWasStillDrawing, 0);
  manager->HandleEvent(Event(kEventIdle));
  EXPECT_FALSE(manager->IsRedrawRequested());
  // Suspended: nothing.
  manager->SetSuspended(true);
  clock.Advance(50);
  EXPECT_FALSE(Frame());
}

TEST_F(WindowDrawing, TopModalOnlyDrawsJustTheTop) {
  ModalProbe* dialog = new ModalProbe("dialog", TRect(0, 0, 100, 100));
  manager->PushModal(dialog);
  manager->SetTopModalOnly(true);
  manager->Invalidate();
  manager->HandleEvent(Event(kEventIdle));
  EXPECT_EQ(Count("dialog:draw"), 1);
  EXPECT_EQ(Count("bg:draw"), 0);
}

// Headless OpenGL: a cleared root, a dialog with a panel, the debug outline
// around the window under the mouse. The scene constants must match
// tools/golden/make_window_golden.py.
class FilledModal : public TModalWindow {
 public:
  explicit FilledModal(TColor color) : color_(color) {}
  void Draw() override {
    TRenderer* r = TRenderer::GetExistingInstance();
    r->FillRect(GetLocalRect(), color_, nullptr);
  }

 private:
  TColor color_;
};

class FilledWindow : public TWindow {
 public:
  explicit FilledWindow(TColor color) : color_(color) {}
  void Draw() override { TRenderer::GetExistingInstance()->FillRect(GetLocalRect(), color_, nullptr); }

 private:
  TColor color_;
};

TEST(WindowGolden, RootDialogAndOutline) {
  Journal().clear();
  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  wtest::TestHost host{&clock};
  thornmere_test::TEngineScope scope;
  scope.UseHost(&host).UseHiddenGlWindow();
  TRenderer* r = scope.OpenDisplay(160, 120);
  ASSERT_NE(r, nullptr);
  {
    TWindowManager manager;
    auto* root = new TScreen();
    root->SetClearColor(TColor(0, 0, 0.5f, 1));
    root->SetAlwaysClear(true);  // it is not the top modal window
    manager.SetRootWindow(root);
    auto* dialog = new FilledModal(TColor(0.5f, 0.5f, 0.5f, 1));
    dialog->SetPosition(20, 30);
    dialog->SetSize(100, 60);
    manager.PushModal(dialog);
    auto* panel = new FilledWindow(TColor(1, 0.25f, 0, 1));
    panel->SetPosition(90, 10);  // half outside the dialog: clipped
    panel->SetSize(40, 20);
    dialog->AddChild(panel, false);
    manager.SetDebugOutline(true);
    manager.HandleEvent(Event(kEventMouseMove, 30, 45));  // over the dialog, outside the panel
    ASSERT_EQ(manager.GetWindowUnderMouse(), dialog);
    manager.HandleEvent(Event(kEventIdle));
    ASSERT_FALSE(manager.IsRedrawRequested());
    TDxDisplayHandler* h = r->GetDisplayHandler();
    rtest::Image shot;
    shot.width = 160;
    shot.height = 120;
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    TGfxLockedRect locked;
    TGfxRect area{0, 0, 160, 120};
    ASSERT_EQ(dev->Lock(back, &area, &locked), kGfxOk);
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        const uint8_t* p =
            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
        shot.px.push_back(GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(back);
    EXPECT_TRUE(rtest::MatchesGolden("window_root_dialog_outline", shot, 0, false));
  }
}

}  // namespace
