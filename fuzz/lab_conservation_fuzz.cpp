// Bytes become a laboratory and a run in it (tests/support/garden/
// lab_conservation.h): a workbook, the starting counters, then presses,
// sales, pointer moves, harvests, clock steps and closings. Every bud, coin
// and potion must be accounted for after each step and no slot may hold
// more than it needs; a broken rule aborts with its description.
//
// The laboratory is a small one of this file's own: the screen with the
// windows it reads and nine slots of the windows a slot binds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/lab/sell_screen.h"
#include "tests/support/clock_host.h"
#include "tests/support/garden/lab_conservation.h"
#include "tests/support/garden/lab_process.h"

namespace {

// Keeps one simulated game process alive and plays one laboratory run in it per input. The process
// joins a manual clock, a recording graphics device, a window manager and a script engine, and the
// script text below is loaded into that engine once. For each input the entry point registers a
// workbook file, creates a fresh context manager and hands the shared driver four callbacks: open,
// close, run script and tick. The driver returns a description of the first broken rule, or an
// empty string. The laboratory is closed before the effects and the context manager are taken
// down, so the next input starts anew.
const char kContexts[] =
    "<contexts><independent><curr_garden/><money/></independent><game_state/></contexts>";

// The slots and the screen, with every window the screen reads by name.
const char kLaboratory[] = R"LUA(
function FuzzGrid(n)
  local row, column = 0, n - 1
  while column >= 3 do
    row, column = row + 1, column - 3
  end
  return column, row
end
function FuzzSlot(n)
  local s = "Slot" .. n
  local recipe = { name = "recipe" .. s, x = 0, y = 0, w = 110, h = 140,
    Bitmap { name = "recipe_name_top_scroll", x = 0, y = 0, w = 8, h = 8 } }
  for p = 1, 7 do
    for _, part in ipairs({ "back", "ingr", "pointer", "cross" }) do
      table.insert(recipe, Bitmap { name = part .. p .. s, x = 0, y = 18 * p, w = 8, h = 8 })
    end
    table.insert(recipe, Text { name = "count" .. p .. s, x = 10, y = 18 * p, w = 20, h = 16, label = "#" })
    table.insert(recipe, Text { name = "have" .. p .. s, x = 30, y = 18 * p, w = 20, h = 16, label = "#" })
  end
  local column, row = FuzzGrid(n)
  MakeDialog { Window { name = s, x = 310 + 120 * column, y = 96 + 150 * row, w = 110, h = 140,
    Bitmap { name = "holder" .. s, x = 23, y = 20, w = 64, h = 64 },
    Window(recipe),
    BitmapVisual { name = "glow_" .. s, x = 55, y = 60 },
    Bitmap { name = "quest_glow_" .. s, x = 23, y = 20, w = 64, h = 64 },
    WndProgressVertical { name = "pic_progress" .. s, x = 96, y = 20, w = 12, h = 100 },
    ButtonExt { name = "button" .. s, x = 23, y = 28, w = 64, h = 64,
      command = function() AssemblyPotion(s) end },
  } }
end
for n = 1, 9 do
  local number = n -- each function keeps its own
  _G["CreateSlot" .. number] = function(cost) FuzzSlot(number) end
end
local buds = { "camomile_bud_1", "camomile_bud_2", "camomile_bud_3", "cornflower_bud_1", "cornflower_bud_2",
  "cornflower_bud_3", "rose_bud_1", "rose_bud_2", "rose_bud_3" }
function OpenFuzzLaboratory()
  local screen = { name = "sell_screen", x = 0, y = 0, w = 1024, h = 768,
    Bitmap { name = "boiler", x = 432, y = 560, w = 160, h = 160 },
    Text { name = "money", x = 860, y = 706, w = 150, h = 30, label = "#" } }
  for i, bud in ipairs(buds) do
    table.insert(screen, Bitmap { name = bud, x = 36, y = 100 + 55 * i, w = 48, h = 48 })
  end
  for n = 1, 9 do
    local column, row = FuzzGrid(n)
    table.insert(screen, Bitmap { name = "potion_" .. n, x = 668 + 110 * column, y = 118 + 170 * row,
      w = 64, h = 64 })
  end
  PushModal("laboratory")
  MakeDialog { SellScreen(screen) }
end
)LUA";

// Lives for the whole process.
struct Process {
  // Declared ahead of the host, whose initializer takes its address; the platform's options point
  // at it too, so time moves only when Tick advances it.
  TManualTimeSource clock{1000};
  thornmere_test::ClockHost host{&clock};
  std::unique_ptr<TPlatform> platform;
  std::unique_ptr<TAssetManager> assets;
  std::unique_ptr<TWindowManager> manager;
  std::unique_ptr<TWindowScript> script;

  // The order matters: the render host and device factory are in place before the platform and
  // renderer are used, and the script engine is attached to the window manager before any script
  // runs.
  Process() {
    SetRenderHost(&host);
    SetGfxDeviceFactory([] { return std::make_unique<TRecordingDevice>(); });
    TPlatformOptions options;
    options.time = &clock;
    platform = std::make_unique<TPlatform>(options);
    assets = std::make_unique<TAssetManager>();
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(1024, 768, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
    r->PushClipRect(TRect(0, 0, 1024, 768));
    manager = std::make_unique<TWindowManager>();
    script = std::make_unique<TWindowScript>();
    manager->SetScript(script.get());
    auto* root = new TScreen();
    root->SetSize(1024, 768);
    manager->SetRootWindow(root);
    // The size leaves out the array's closing NUL, so the file holds just the XML text.
    AddMemoryFile(TString("config/contexts.xml"), kContexts, sizeof kContexts - 1);
    thornmere_test::CreateLabManagers(manager.get());
    // Running the text only defines functions, among them CreateSlot1 to CreateSlot9; no window
    // appears until an input calls OpenFuzzLaboratory.
    script->DoLuaString(TString(kLaboratory));
  }

  // Searches the live window tree on every call instead of keeping a pointer, since the screen is
  // made and deleted many times. Gives null when the screen is absent or the window of that name
  // is of another kind, which also guards the cast.
  cSellScreen* Lab() const {
    TWindow* found = manager->GetRootWindow()->FindChild(TString("sell_screen"), -1);
    return found && found->IsKindOf(cSellScreen::GetCreator()) ? static_cast<cSellScreen*>(found) : nullptr;
  }
  // With no laboratory on the modal stack this only flushes deleted windows, so it can be called
  // again after the driver has already closed it.
  void Close() {
    for (TWindow* modal : manager->GetModalStack())
      if (modal->GetName() == TString("laboratory")) {
        script->DoLuaString(TString("DoPopModal('laboratory')"));
        // Leave at once: the script just run pops a modal, and the stack being walked may have
        // changed.
        break;
      }
    manager->FlushDeletedWindows();
  }
  // Splits the time into slices of at most 40 ms, so 100 ms runs as 40, 40 and 20, and 0 does
  // nothing. In each slice the clock moves first, then the platform's tasks, the top modal's tasks
  // and the queued messages follow, so all of them see the new time.
  void Tick(uint32_t ms) {
    while (ms > 0) {
      const uint32_t step = ms < 40 ? ms : 40;
      clock.Advance(step);
      platform->GetTaskList().DoAll(0);
      // The laboratory's update and the messages; nothing is drawn.
      if (TWindow* top = manager->GetTopModal()) {
        if (top->IsKindOf(&TModalWindow::ClassId)) static_cast<TModalWindow*>(top)->RunTasks(0);
      }
      manager->DeliverQueuedMessages();
      ms -= step;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never deleted, so no teardown runs at exit. Being static, it can also be used by the lambdas
  // below without a capture.
  static Process& process = *new Process;
  thornmere_test::LabBytes bytes(data, size);
  const std::string workbook = thornmere_test::LabDriverWorkbook(bytes);
  AddMemoryFile(TString("config/world1/slots.xml"), workbook.data(),
                static_cast<unsigned long>(workbook.size()));
  // Created anew for each input and destroyed at the end, so counters from one run do not reach
  // the next.
  cContextManager* vars = cContextManager::Create();
  vars->SetPrefix(TString("current_"), false);
  vars->SetItemCount(TString("curr_garden"), 1);

  thornmere_test::LabDriverHost host;
  // Returns whatever Lab finds after the script has run, which is null if the screen did not come
  // up.
  host.open = [] {
    process.script->DoLuaString(TString("OpenFuzzLaboratory()"));
    return process.Lab();
  };
  host.close = [] { process.Close(); };
  host.run = [](const std::string& text) { process.script->DoLuaString(TString(text.c_str())); };
  host.tick = [](uint32_t ms) { process.Tick(ms); };
  thornmere_test::LabConservation books;
  const std::string broken = books.Run(bytes, host);
  // The run may stop with the laboratory still open, and its windows must go before the effects
  // and context manager they work with.
  process.Close();
  if (!broken.empty()) {
    std::fprintf(stderr, "laboratory books: %s\n", broken.c_str());
    std::abort();
  }
  DeleteAllEffects();
  cContextManager::Destroy();
  // Withdrawn while the workbook string is still alive, so the file index keeps no entry for text
  // that is gone.
  AddMemoryFile(TString("config/world1/slots.xml"), nullptr, 0);
  return 0;
}
