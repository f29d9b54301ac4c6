// Time to the first frame: the game from the engine's entry to its start
// screen on the display, against the window demo's path to its first frame
// (the platform, a main window, one cleared and swapped frame). Both run in
// every iteration on hidden windows of SDL's offscreen driver, with the
// sample content beside the binaries; the ratio (game / demo) is reported.
// The game is ended by a termination signal's close request (it quits
// without asking).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/folders.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/sys/sdl/window.h"
#include "game/shell/game_main.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned kColorBufferBit = 0x00004000;

// The window demo's start: platform, hidden main window, one cleared frame.
double DemoFirstFrame() {
  const auto start = Clock::now();
  TPlatform platform;
  sys::WindowOptions options;
  options.visible = false;
  TString error;
  if (!platform.CreateMainWindow(options, &error)) return -1;
  sys::Window& window = *platform.GetMainWindow();
  auto clearColor =
      reinterpret_cast<void (*)(float, float, float, float)>(window.GetGlProcAddress("glClearColor"));
  auto clear = reinterpret_cast<void (*)(unsigned)>(window.GetGlProcAddress("glClear"));
  if (!clearColor || !clear) return -1;
  TPlatformEvent event;
  platform.GetEvent(&event);
  clearColor(0.2f, 0.4f, 0.8f, 1.0f);
  clear(kColorBufferBit);
  window.SwapBuffers();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The game from EngineMain to the first frame its main loop presents; a
// close request then ends it (not timed).
double GameFirstFrame(const std::string& install) {
  sys::ScriptedMessageSource source;
  TEngineOptions options;
  options.installFolder = install;
  options.messageSource = &source;
  double seconds = -1;
  int setUpFrames = -1;
  const auto start = Clock::now();
  source.SetWaitCallback([&](uint32_t) {
    if (seconds >= 0) return;
    TRenderer* r = TRenderer::GetExistingInstance();
    TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
    if (!h || !h->IsReady() || !h->GetContext()) return;
    // Frames begun before the first wait belong to the display's set-up.
    const int frames = h->Data().framesBegun;
    if (setUpFrames < 0) {
      setUpFrames = frames;
      return;
    }
    if (frames == setUpFrames) return;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    source.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  });
  SetPreInitSettings();
  EngineMain(
      "--multiple",
      [](TPlatform* platform, const char* line) {
        TPrefs(true).SetInt("fullscreen", 0, -1, true);
        return GameMain(platform, line);
      },
      options);
  SetLogDirectory(nullptr);
  ClearSettings();
  return seconds;
}

void BM_FirstFrameGameOverWindowDemo(benchmark::State& state) {
  const fs::path data =
      fs::temp_directory_path() / ("thornmere-startup-bench-" + std::to_string(sys::CurrentProcessId()));
  fs::create_directories(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", data.c_str(), 1);
  if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The benchmarks live in bin/bench; the game's content in bin/assets.
  const std::string install = fs::path(GetExecutableFolder().CStr()).parent_path().string();
  const fs::path cwd = fs::current_path();
  SetGfxDeviceFactory([] {
    sys::WindowOptions o;
    o.visible = false;
    return std::make_unique<TGlDevice>(sys::Window::Open(o));
  });
  double game = 0, demo = 0;
  for (auto _ : state) {
    const double d = DemoFirstFrame();
    const double g = GameFirstFrame(install);
    if (d < 0 || g < 0) {
      state.SkipWithError("no display or no first frame here");
      break;
    }
    demo += d;
    game += g;
  }
  fs::current_path(cwd);
  std::error_code error;
  fs::remove_all(data, error);
  state.counters["game_ms"] = state.iterations() ? 1000 * game / state.iterations() : 0.0;
  state.counters["demo_ms"] = state.iterations() ? 1000 * demo / state.iterations() : 0.0;
  state.counters["time_ratio"] = demo > 0 ? game / demo : 0.0;
}

BENCHMARK(BM_FirstFrameGameOverWindowDemo)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
