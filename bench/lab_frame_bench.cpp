// Frames of the first garden's laboratory as the program runs them (the
// screen's update, its flights, the window tree drawn on the OpenGL device,
// headless under SDL_VIDEODRIVER=offscreen), built from the shipped script,
// texts and pictures of bin/assets, with nine slots of three ingredients
// each. The measured frame is one in which seven rises land in the first
// slot: each arrival refreshes the nine slots, finding their windows by
// name. The reference, in the same run, is a quiet frame of the same
// laboratory (nothing flies). Counters: the CPU time of the program's
// thread per frame of each, the medians over the run (the rasteriser's own
// threads are left out), and their ratio (the aim is at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/headless_display.h"
#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/lab/lab_workbook.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/screen/game_window.h"
#include "tests/support/clock_host.h"
#include "tests/support/garden/lab_process.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr int kRises = 7;

// Every potion takes 50 camomile, 40 cornflower and 30 rose buds (of the
// first grade): never finished by the rises, three places in every slot.
std::string BenchWorkbook() {
  std::string out =
      "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Potions\"><Table "
      "ss:ExpandedColumnCount=\"4\" ss:ExpandedRowCount=\"10\">"
      "<Row><Cell><Data>cost</Data></Cell><Cell><Data>101</Data></Cell><Cell><Data>201</Data></Cell>"
      "<Cell><Data>301</Data></Cell></Row>";
  for (int n = 1; n <= lab::kPotionCount; ++n)
    out +=
        "<Row><Cell><Data>" + std::to_string(100 + n) +
        "</Data></Cell><Cell><Data>50</Data></Cell><Cell><Data>40</Data></Cell><Cell><Data>30</Data></Cell>"
        "</Row>";
  out +=
      "</Table></Worksheet><Worksheet ss:Name=\"Buds\"><Table ss:ExpandedColumnCount=\"9\" "
      "ss:ExpandedRowCount=\"2\"><Row>";
  for (const char* column : lab::kBudColumns) out += std::string("<Cell><Data>") + column + "</Data></Cell>";
  out += "</Row><Row>";
  for (int bud = 0; bud < lab::kBudKinds; ++bud) out += "<Cell><Data>5</Data></Cell>";
  return out + "</Row></Table></Worksheet></Workbook>";
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

class Laboratory {
 public:
  static Laboratory& Get() {
    static Laboratory* lab = new Laboratory();  // lives for the whole process
    return *lab;
  }
  bool Ready() const { return screen_ != nullptr; }

  // The CPU time of this thread.
  static double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }

  // One frame as the program's loop runs it: the game timers, then the idle
  // event (the screen's update with its flights, the messages, the drawing).
  void Frame() {
    clock_.Advance(kFrameMs);
    platform_->GetTaskList().DoAll(0);
    TPlatformEvent idle{};
    idle.type = kEventIdle;
    manager_->HandleEvent(idle);
  }

  // Seven rises from the cauldron to the first slot's button, run until the
  // next frame lands them all. Nothing of this is measured.
  void LaunchRises() {
    vars_->SetItemCount(TString("Slot1camomile_bud_1"), 0);
    const PotionSlot& slot = screen_->GetSlots()[0];
    const TRect button = slot.button->GetScreenRect();
    const TVec2 target(float(button.left + (button.right - button.left) / 2),
                       float(button.top + (button.bottom - button.top) / 2));
    for (int i = 0; i < kRises; ++i)
      new cFxAFlyImage(screen_, TString("game/garden_1/camomile/flower_01"), cauldron_, target,
                       TString("Slot1camomile_bud_1"), TString("Add"), 1, 0.0f, TString(), TString(),
                       TString("effect"), 0.5f);
    for (int i = 0; i + 1 < framesToLand_; ++i) Frame();
  }

  // Frames the display has begun so far.
  static int FramesDrawn() { return TRenderer::GetInstance()->GetDisplayHandler()->Data().framesBegun; }

  int Landed() const { return vars_->GetCount(TString("Slot1camomile_bud_1")); }
  size_t Flying() const { return cFxAFlyImage::GetActiveCount(); }

 private:
  Laboratory() {
    SetRenderHost(&host_);
    if (!OpenHeadlessDisplay()) return;
    TPlatformOptions options;
    options.time = &clock_;
    platform_ = std::make_unique<TPlatform>(options);
    assets_ = std::make_unique<TAssetManager>();
    const std::filesystem::path assets =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets";
    ScanAssetDirectory(TString(assets.string().c_str()), TString("."));
    workbook_ = BenchWorkbook();
    AddMemoryFile(TString("config/world1/slots.xml"), workbook_.data(),
                  static_cast<unsigned long>(workbook_.size()));
    manager_ = std::make_unique<TWindowManager>();
    script_ = std::make_unique<TWindowScript>();
    manager_->SetScript(script_.get());
    auto* root = new TScreen();
    root->SetSize(1024, 768);
    manager_->SetRootWindow(root);
    vars_ = cContextManager::Create();
    vars_->SetPrefix(TString("current_"), false);
    thornmere_test::CreateLabManagers(manager_.get());
    GetStringTable()->Load(TString("strings.xml"));

    vars_->SetItemCount(TString("curr_garden"), 1);
    vars_->SetItemCount(TString("tutorial_skipped"), 1);
    vars_->SetItemCount(TString("storage_capacity"), 500);
    // Enough camomile, some cornflower, no rose: every colour of a count.
    vars_->SetItemCount(TString("camomile_bud_1"), 100);
    vars_->SetItemCount(TString("cornflower_bud_1"), 10);
    vars_->SetItemCount(TString("bud_collected"), 110);
    script_->DoLuaString(TString("ReadFile('scripts/laboratory.lua') OpenLaboratory()"));
    TWindow* found = root->FindChild(TString("sell_screen"), -1);
    if (!found || !found->IsKindOf(cSellScreen::GetCreator()) ||
        !static_cast<cSellScreen*>(found)->GetSlots()[0].button) {
      std::fprintf(stderr, "the laboratory did not open\n");
      return;
    }
    auto* screen = static_cast<cSellScreen*>(found);
    for (const PotionSlot& slot : screen->GetSlots())
      if (slot.recipe.size() != 3) {
        std::fprintf(stderr, "the bench's workbook was not read (a recipe of %zu buds)\n",
                     slot.recipe.size());
        return;
      }
    if (TWindow* boiler = screen->FindChild(TString("boiler"), -1)) {
      const TRect& r = boiler->GetRect();
      cauldron_ = TVec2(float(r.left + (r.right - r.left) / 2), float(r.top + 40));
    }
    for (int i = 0; i < 20; ++i) Frame();  // the pictures load, the opening settles

    // How many frames a rise takes: one flies alone and is counted.
    screen_ = screen;
    vars_->SetItemCount(TString("Slot1camomile_bud_1"), 0);
    framesToLand_ = 1;
    LaunchRises();  // with framesToLand_ = 1 no frame is run yet
    framesToLand_ = 0;
    while (Landed() == 0 && framesToLand_ < 1000) {
      Frame();
      ++framesToLand_;
    }
    for (int i = 0; i < 100; ++i) Frame();  // the trails fade
    if (Landed() != kRises) {
      std::fprintf(stderr, "the rises did not land together (%d of %d)\n", Landed(), kRises);
      screen_ = nullptr;
    }
  }

  TManualTimeSource clock_{1000};
  thornmere_test::ClockHost host_{&clock_};
  std::unique_ptr<TPlatform> platform_;
  std::unique_ptr<TAssetManager> assets_;
  std::unique_ptr<TWindowManager> manager_;
  std::unique_ptr<TWindowScript> script_;
  cContextManager* vars_ = nullptr;
  std::string workbook_;
  cSellScreen* screen_ = nullptr;
  TVec2 cauldron_{512.0f, 600.0f};
  int framesToLand_ = 1;
};

void BM_LabFrameWithSevenRisesOverQuietFrame(benchmark::State& state) {
  Laboratory& lab = Laboratory::Get();
  if (!lab.Ready()) {
    state.SkipWithError("no display, no assets beside the binaries, or the laboratory did not open");
    return;
  }
  std::vector<double> rises, quiet;
  int missed = 0, undrawn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lab.LaunchRises();
    if (lab.Landed() != 0) ++missed;
    int drawn = Laboratory::FramesDrawn();
    state.ResumeTiming();
    double start = Laboratory::ThreadSeconds();
    lab.Frame();
    rises.push_back(Laboratory::ThreadSeconds() - start);
    state.PauseTiming();
    if (lab.Landed() != kRises) ++missed;
    if (Laboratory::FramesDrawn() != drawn + 1) ++undrawn;
    // The trails of the rises fade before the quiet frame.
    while (lab.Flying() > 0) lab.Frame();
    for (int i = 0; i < 60; ++i) lab.Frame();
    drawn = Laboratory::FramesDrawn();
    state.ResumeTiming();
    start = Laboratory::ThreadSeconds();
    lab.Frame();
    quiet.push_back(Laboratory::ThreadSeconds() - start);
    state.PauseTiming();
    if (Laboratory::FramesDrawn() != drawn + 1) ++undrawn;
    state.ResumeTiming();
  }
  // Medians: a busy machine now and then stretches a single frame.
  const double risesMs = Median(rises) * 1000.0, quietMs = Median(quiet) * 1000.0;
  state.counters["rises_frame_cpu_ms"] = risesMs;
  state.counters["quiet_frame_cpu_ms"] = quietMs;
  state.counters["time_ratio"] = quietMs > 0 ? risesMs / quietMs : 0.0;
  if (missed > 0) state.SkipWithError("some measured frames did not land all seven rises");
  if (undrawn > 0) state.SkipWithError("some measured frames were not drawn");
}

BENCHMARK(BM_LabFrameWithSevenRisesOverQuietFrame)->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
