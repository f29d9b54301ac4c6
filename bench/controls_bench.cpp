// One control command (an untargeted message naming a control) delivered
// through the window manager among 200 extended windows, against the same
// command with a single control, measured in the same run. The named
// control is the last one made, so every other control is offered the
// message first. Reports the time ratio (200 / 1) and the time per command.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "engine/core/timesource.h"
#include "engine/render/render_host.h"
#include "engine/script/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/control_kinds.h"

namespace {

class Host : public TWindowRenderHost {
 public:
  uint32_t GetTimer() override { return now; }
  bool IsForeground() override { return true; }
  uint32_t now = 0;
};

// Commands per timed pass.
constexpr int kCommands = 2000;

// A window manager with a root screen and one dialog holding `count`
// controls named "c0" .. "c<count-1>"; times kCommands activations of the
// last one (delivered as the manager delivers a posted message).
double TimeCommands(int count) {
  Host host;
  SetRenderHost(&host);
  double seconds = 0.0;
  {
    TWindowManager manager;
    auto* root = new TScreen();
    root->SetSize(800, 600);
    manager.SetRootWindow(root);
    auto* dialog = new TModalWindow();
    dialog->SetName(TString("dialog"));
    dialog->SetSize(800, 600);
    manager.PushModal(dialog);
    cWindowExt* last = nullptr;
    for (int i = 0; i < count; ++i) {
      last = new cWindowExt();
      last->SetName(TString::Format("c%d", i));
      last->SetSize(20, 20);
      dialog->AddChild(last, false);
    }
    const TString name = last->GetName();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCommands; ++i)
      manager.DeliverMessage(new TMessage(i % 2 ? kControlActivate : kControlDeactivate, name, nullptr));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!last->IsActive()) std::abort();  // the last command was an activation
  }
  SetRenderHost(nullptr);
  return seconds;
}

void CommandAmong200Against1(benchmark::State& state) {
  double many = 0.0, one = 0.0;
  for (auto _ : state) {
    many += TimeCommands(200);
    one += TimeCommands(1);
  }
  const double commands = static_cast<double>(state.iterations()) * kCommands;
  state.counters["among_200_over_1"] = one > 0.0 ? many / one : 0.0;
  state.counters["ns_per_command_200"] = commands > 0.0 ? many / commands * 1e9 : 0.0;
  state.counters["ns_per_command_1"] = commands > 0.0 ? one / commands * 1e9 : 0.0;
}
BENCHMARK(CommandAmong200Against1)->Unit(benchmark::kMillisecond);

}  // namespace
