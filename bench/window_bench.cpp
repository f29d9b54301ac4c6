// Drawing and hit-testing a window tree of 2,000 windows on the recording
// display device: a tree whose windows are mostly clipped away (they lie
// outside their parents) against one where every window is visible. Drawing
// clips before calling a window's Draw, so the clipped tree should cost only
// the intersection tests. Both trees are measured in every iteration and the
// time ratio (visible / clipped) is reported with the windows drawn per frame.
//
// Also: nested windows built by the window script, 20,000 levels against
// 5,000 (the ratio per window is 1 when building, clicking and deleting
// grow in proportion to the depth); one window's 20,000 children deleted
// against 5,000 (per child, likewise 1 when deletion is linear); and a text
// edit holding 1 MB against a plain text window of the same text, made and
// refreshed (the edit escapes its text and lays it out once), against a
// quarter of the text (per byte, 1 when linear), and the cost of the timer's
// refreshes that change nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace {

constexpr int kWindows = 2000;
constexpr int kWidth = 800, kHeight = 600;

int gDraws = 0;

class Leaf : public TWindow {
 public:
  void Draw() override {
    ++gDraws;
    TRenderer::GetExistingInstance()->FillRect(GetLocalRect(), TColor(0.5f, 0.5f, 0.5f, 1), nullptr);
  }
};

class Host : public TWindowRenderHost {
 public:
  uint32_t GetTimer() override { return now += 100; }
  bool IsForeground() override { return true; }
  uint32_t now = 0;
};

// 40 panels of 50 windows each. Visible: every window inside its panel.
// Clipped: all but one window of each panel lie beyond the panel's edge.
std::unique_ptr<TScreen> MakeTree(bool clipped) {
  auto root = std::make_unique<TScreen>();
  root->SetSize(kWidth, kHeight);
  const int perPanel = kWindows / 40;
  for (int p = 0; p < 40; ++p) {
    auto* panel = new Leaf();
    panel->SetPosition((p % 8) * 100, (p / 8) * 120);
    panel->SetSize(100, 120);
    root->AddChild(panel, false);
    for (int i = 0; i < perPanel - 1; ++i) {
      auto* w = new Leaf();
      const bool outside = clipped && i > 0;
      w->SetPosition(outside ? 200 + i : (i % 10) * 10, outside ? 0 : (i / 10) * 24);
      w->SetSize(10, 24);
      panel->AddChild(w, false);
    }
  }
  return root;
}

class Fixture {
 public:
  static Fixture& Get() {
    static Fixture f;
    return f;
  }
  // One frame of the tree; its wall time in seconds.
  double Draw(TWindow* tree) {
    const auto start = std::chrono::steady_clock::now();
    TRenderer* r = TRenderer::GetInstance();
    if (r->BeginDraw(false)) {
      tree->DrawTree(0);
      r->EndDraw(true);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Hit tests on a grid of points; wall time in seconds.
  double HitTest(TWindow* tree, int* found) {
    const auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < kHeight; y += 15) {
      for (int x = 0; x < kWidth; x += 15) *found += tree->DeepestWindowAt(TPoint(x, y), -1) != tree;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::unique_ptr<TScreen> visible = MakeTree(false);
  std::unique_ptr<TScreen> clipped = MakeTree(true);

 private:
  Fixture() {
    SetRenderHost(&host_);
    SetGfxDeviceFactory([] { return std::make_unique<TRecordingDevice>(); });
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(kWidth, kHeight, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
    r->PushClipRect(TRect(0, 0, kWidth, kHeight));
  }
  Host host_;
};

void BM_DrawVisibleOverClipped(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  double visible = 0, clipped = 0;
  int drawsVisible = 0, drawsClipped = 0;
  for (auto _ : state) {
    gDraws = 0;
    visible += f.Draw(f.visible.get());
    drawsVisible = gDraws;
    gDraws = 0;
    clipped += f.Draw(f.clipped.get());
    drawsClipped = gDraws;
  }
  state.counters["time_ratio"] = clipped > 0 ? visible / clipped : 0.0;
  state.counters["draws_visible"] = drawsVisible;
  state.counters["draws_clipped"] = drawsClipped;
}

void BM_HitTestVisibleOverClipped(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  double visible = 0, clipped = 0;
  int found = 0;
  for (auto _ : state) {
    visible += f.HitTest(f.visible.get(), &found);
    clipped += f.HitTest(f.clipped.get(), &found);
  }
  benchmark::DoNotOptimize(found);
  state.counters["time_ratio"] = clipped > 0 ? visible / clipped : 0.0;
}

// A window manager with its window script and an empty screen of the
// bench's size as its root. The script outlives the manager, whose
// destructor pops into it.
struct ScriptedScreen {
  ScriptedScreen() {
    manager.SetScript(&script);
    root = new TScreen();
    root->SetSize(kWidth, kHeight);
    manager.SetRootWindow(root);
  }
  TWindowScript script;
  TWindowManager manager;
  TScreen* root = nullptr;
};

// Builds `levels` nested windows through the window script, clicks the
// deepest and deletes them; wall time in seconds.
double NestedRun(int levels) {
  const auto start = std::chrono::steady_clock::now();
  {
    ScriptedScreen screen;
    screen.script.DoLuaString(TString(("PushModal('deep') for i = 1, " + std::to_string(levels) +
                                       " do GenericCreate({ typename = 'Window', w = 100, h = 100 }) end")
                                          .c_str()));
    TPlatformEvent e;
    e.x = 50;
    e.y = 50;
    for (int type : {kEventMouseMove, kEventMouseDown, kEventMouseUp}) {
      e.type = type;
      screen.manager.HandleEvent(e);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NestedWindowsDeepOverShallow(benchmark::State& state) {
  Fixture::Get();
  double deep = 0, shallow = 0;
  for (auto _ : state) {
    shallow += NestedRun(5000);
    deep += NestedRun(20000);
  }
  state.counters["per_window_ratio"] = shallow > 0 ? (deep / 4.0) / shallow : 0.0;
}

// A panel with `children` direct children under the manager's root,
// deleted with TWindow::Destroy; the thread's CPU time of the deletion in
// seconds.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WideRun(int children) {
  ScriptedScreen screen;
  auto* panel = new TWindow();
  screen.root->AddChild(panel, false);
  for (int i = 0; i < children; ++i) panel->AddChild(new Leaf(), false);
  const double start = ThreadSeconds();
  TWindow::Destroy(panel);
  return ThreadSeconds() - start;
}

void BM_DestroyWideOverNarrow(benchmark::State& state) {
  Fixture::Get();
  double wide = 0, narrow = 0;
  for (auto _ : state) {
    narrow += WideRun(5000);
    wide += WideRun(20000);
  }
  state.counters["wide_ms"] = wide * 1000.0 / double(state.iterations());
  state.counters["per_child_ratio"] = narrow > 0 ? (wide / 4.0) / narrow : 0.0;
}

// `bytes` of text with markup characters among the words.
TString TextOfSize(size_t bytes) {
  std::string text;
  const char* const words[] = {"garden ", "thorn<b> ", "mere\\ ", "bloom ", "weed\n", "soil "};
  for (size_t i = 0; text.size() < bytes; ++i) text += words[i % 6];
  return TString(std::string_view(text));
}

// The text window and the text edit made with the text and refreshed once
// by their timer; thread CPU seconds of the plain text, of the edit, and of
// ten more refreshes of the edit with nothing changed.
struct EditRun {
  double plain = 0, edit = 0, steady = 0;
};
EditRun MakeAndRefresh(TWindowScript& script, TWindowManager& manager, const TString& text) {
  script.DoLuaString(
      TString("PushModal('m') MakeDialog{ Text{ name = 't', w = 600, h = 400 },"
              " TextEdit{ name = 'e', w = 600, h = 400, length = 4000000 } }"));
  TWindow* top = manager.GetTopModal();
  auto* window = top->FindChild(TString("t"), -1)->CastToText();
  auto* field = static_cast<TTextEdit*>(top->FindChild(TString("e"), -1));
  EditRun run;
  const double a = ThreadSeconds();
  window->SetText(text);
  const double b = ThreadSeconds();
  field->SetText(text);
  field->Update();  // one refresh of its timer
  const double c = ThreadSeconds();
  for (int i = 0; i < 10; ++i) field->Update();
  const double d = ThreadSeconds();
  run.plain = b - a;
  run.edit = c - b;
  run.steady = d - c;
  manager.PopModal();
  manager.FlushDeletedWindows();
  return run;
}

// 1 MB, and a quarter of it: the edit against the plain text window, the
// edit's time per byte at 1 MB against a quarter (1 when linear), and the
// cost of a refresh that changes nothing.
void BM_MegabyteTextEditOverText(benchmark::State& state) {
  Fixture::Get();
  const TString text = TextOfSize(1u << 20);
  const TString quarter = TextOfSize(1u << 18);
  ScriptedScreen screen;
  double edit = 0, plain = 0, steady = 0, quarterEdit = 0;
  for (auto _ : state) {
    const EditRun whole = MakeAndRefresh(screen.script, screen.manager, text);
    plain += whole.plain;
    edit += whole.edit;
    steady += whole.steady;
    quarterEdit += MakeAndRefresh(screen.script, screen.manager, quarter).edit;
  }
  const double n = double(state.iterations());
  state.counters["edit_ms"] = edit * 1000.0 / n;
  state.counters["text_ms"] = plain * 1000.0 / n;
  state.counters["time_ratio"] = plain > 0 ? edit / plain : 0.0;
  state.counters["edit_per_byte_ratio"] = quarterEdit > 0 ? (edit / 4.0) / quarterEdit : 0.0;
  state.counters["steady_refresh_ms"] = steady * 1000.0 / (10.0 * n);
}

BENCHMARK(BM_DrawVisibleOverClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTestVisibleOverClipped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedWindowsDeepOverShallow)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DestroyWideOverNarrow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MegabyteTextEditOverText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
