// Bytes become a visual's INI section and style table (button, still or
// animated picture), then its life: Init and PostCreate through the window
// script, timer ticks, the object manager's events, calls of its script
// globals, context changes and its destruction, with handlers and curve-end
// statements that close its dialog; and the hit-polygon readers with the
// point test. ASan catches any use of a visual after it is gone.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/render/render_host.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"

namespace {

// Hands out the input from front to back, a byte at a time. Once it is used up, Next gives 0 and
// Text gives no characters, so code that reads too far still gets a valid choice instead of an
// error.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  // The result is 0..bound-1: byte 203 with bound 5 gives 3. A bound of 0 gives 0 and uses no
  // byte. One byte is read, so a bound above 256 would leave its upper values unreachable.
  uint32_t Next(uint32_t bound) {
    if (bound == 0 || pos_ >= size_) return 0;
    return data_[pos_++] % bound;
  }
  // Up to max bytes of text (a length byte first).
  std::string Text(size_t max) {
    // The length is 0..max: with max 200, a length byte of 210 asks for 210 % 201 = 9 characters.
    // Fewer come back if the input ends first.
    size_t n = Next(static_cast<uint32_t>(max + 1));
    std::string out;
    while (n-- > 0 && pos_ < size_) out += static_cast<char>(data_[pos_++]);
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A script string literal of any bytes.
std::string Quote(const std::string& text) {
  // Each byte becomes a decimal escape, so a quote, line break or zero byte in the text can't end
  // the literal. An escape is always followed by a backslash or the closing quote, so short
  // numbers stay unambiguous: "A1" becomes \65\49.
  std::string out = "\"";
  for (unsigned char c : text) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%u", c);
    out += buf;
  }
  return out + "\"";
}

// Time comes from the manual clock, so a run depends on its input and not on how fast it executes.
struct Host : TWindowRenderHost {
  TManualTimeSource* clock;
  explicit Host(TManualTimeSource* c) : clock(c) {}
  uint32_t GetTimer() override { return clock->GetMilliseconds(); }
  bool IsForeground() override { return true; }
  void PostQuit(int) override {}
};

// Records which objects are registered and owns none of them. The end of each run checks that the
// list is empty again.
struct Manager : IGameObjectManager {
  std::vector<cGameObject*> objects;
  void AddObject(cGameObject* o) override { objects.push_back(o); }
  void RemoveObject(cGameObject* o) override { std::erase(objects, o); }
  void SetObjectPriority(cGameObject* o, int p) override { o->SetHitPriority(p); }
  void ProcessActions() override {}
};

// Knows one sprite holder, "h", and gives null for other names, so a style can name a holder that
// exists or one that doesn't.
struct World : IWorldHolders {
  std::shared_ptr<cSpriteHolder> holder = std::make_shared<cSpriteHolder>(1);
  std::shared_ptr<cSpriteHolder> GetHolder(const TString& name) override {
    return name == TString("h") ? holder : nullptr;
  }
};

// The clock is declared first because the time source and the host take its address, and members
// are built in declaration order. The objects and world are members too, since the globals set in
// the constructor keep pointing at them.
struct Setup {
  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  Host host{&clock};
  std::unique_ptr<TWindowManager> manager;
  std::unique_ptr<TWindowScript> script;
  Manager objects;
  World world;
  Setup() {
    SetRenderHost(&host);
    manager = std::make_unique<TWindowManager>();
    script = std::make_unique<TWindowScript>();
    manager->SetScript(script.get());
    auto* root = new TScreen();
    root->SetSize(800, 600);
    manager->SetRootWindow(root);
    RegisterFrameworkWindows(manager.get());
    cTimerManager::Create()->SetTimeSource(&clock);
    SetGameObjectManager(&objects);
    SetWorldHolders(&world);
    static const char kCurve[] =
        "<Curves><Folder name=\"go\"><Curve name=\"x\" point_count=\"2\">"
        "<Point1 position=\"0,0\" left_anchor=\"0,0\" right_anchor=\"0.01,1\"/>"
        "<Point2 position=\"0.03,3\" left_anchor=\"-0.01,-1\" right_anchor=\"0,0\"/></Curve>"
        "<Curve name=\"alpha\" point_count=\"1\"><Point1 position=\"0,9\" left_anchor=\"0,0\" "
        "right_anchor=\"0,0\"/></Curve></Folder></Curves>";
    // The size leaves out the literal's closing zero byte. The handler bodies and calls below name
    // this file and its folder "go".
    AddMemoryFile(TString("fuzz/c.xml"), kCurve, sizeof kCurve - 1);
  }
  void Idle() {
    TPlatformEvent e;
    e.type = kEventIdle;
    manager->HandleEvent(e);
  }
};

// These tables hold the script words that input bytes choose from. The visual is named "v" in its
// style, hence the v_ prefix of the globals used below.
const char* const kTypes[] = {"ButtonVisual", "BitmapVisual", "AnimatedBitmapVisual"};
const char* const kTextKeys[] = {
    "ini_file",     "ini_tag",   "tex_normal", "tex_over",   "tex_push",    "tex_disabled",
    "tex_locked",   "image",     "w",          "h",          "x",           "y",
    "rect",         "center",    "holder",     "layer_draw", "layer_click", "scale_val",
    "rotation_val", "snd_click", "snd_over",   "blendmode",  "anim_pos",    "anim_func",
    "position"};
const char* const kFlagKeys[] = {"eat_mouse", "disabled"};
const char* const kHandlerKeys[] = {"on_enter", "on_exit", "on_click", "on_create", "context_change"};
// Besides the plain and the failing handler, these bodies change, close or destroy the visual
// while it may still be inside the event that called them.
const char* const kBodies[] = {
    "function() end",
    "function() error('handler') end",
    "function() PopModal('f') end",
    "function() v_SetLocked(true) end",
    "function() v_SetClickable(false) end",
    "function() DestroyWindow('v') end",
    "function() v_StartCurveCallBack('fuzz/c.xml', 'go', \"PopModal('f')\") end",
};
// The same kinds of change made from outside a handler, with curve-end statements that remove the
// visual later, a curve file with no name, and positions at the int limits or with fractions.
const char* const kCalls[] = {
    "v_SetLocked(true)",
    "v_SetLocked(false)",
    "v_SetClickable(false)",
    "v_SetClickable(true)",
    "v_StartCurveCallBack('fuzz/c.xml', 'go', \"PopModal('f')\")",
    "v_StartCurveCallBack('fuzz/c.xml', 'go', 'DestroyWindow([[v]])')",
    "v_StartCurveCallBack('', 'go', 'x = 1')",
    "v_StartCurveInfinite('fuzz/c.xml', 'go', 0.01)",
    "v_SetTexture('fuzz/none.png')",
    "v_SetVisible(false)",
    "v_SetPosition(2147483647, -2147483648)",
    "v_SetPosition(10.9, -3.7)",
    "PopModal('f')",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made for the first input and kept for the whole process, so each run has to leave the windows,
  // objects and holder as it found them.
  static Setup* setup = new Setup();
  Bytes bytes(data, size);
  cResourceManager::CreateWithTable({});

  // The polygon readers and the point test.
  std::string ini = bytes.Text(200);
  // The style below names this same file and its section "s", so the visual reads the bytes that
  // the polygon readers get here.
  AddMemoryFile(TString("fuzz/v.ini"), ini.data(), static_cast<unsigned long>(ini.size()));
  {
    cIniFile file;
    file.LoadFromBytes(ini.data(), ini.size());
    cHitPolygon polygon;
    // The same polygon goes through both readers, so the key reader starts from whatever the text
    // parser left in it.
    ParseHitPolygon(TString(bytes.Text(60).c_str()), polygon);
    ReadHitPolygonKey(file, TString("s"), TString("rect"), polygon);
    cHitPolygon section;
    ReadHitPolygonSection(file, TString("s"), section);
    for (int i = 0; i < 4; ++i) {
      // Each coordinate is -128..127: byte 0 gives -128 and byte 255 gives 127.
      const TPoint p(static_cast<int32_t>(bytes.Next(256)) - 128,
                     static_cast<int32_t>(bytes.Next(256)) - 128);
      HitPolygonContains(p, polygon);
      HitPolygonContains(p, section);
    }
  }

  // The style table.
  std::string style =
      std::string(kTypes[bytes.Next(3)]) + "{ name = 'v', ini_file = 'fuzz/v.ini', ini_tag = 's', ";
  // Up to 11 extra fields follow the fixed three. A key can come up twice, even one of the fixed
  // ones.
  for (int fields = static_cast<int>(bytes.Next(12)); fields > 0; --fields) {
    switch (bytes.Next(5)) {
      case 0:
        style += std::string(kTextKeys[bytes.Next(std::size(kTextKeys))]) + " = " + Quote(bytes.Text(12));
        break;
      case 1:
        // The factor spreads one byte over large numbers of both signs without overflowing int: 0
        // gives -100000000, 100 gives 300 and 255 gives 155000765.
        style += std::string(kTextKeys[bytes.Next(std::size(kTextKeys))]) + " = " +
                 std::to_string(static_cast<int>(bytes.Next(256)) * 1000003 - 100000000);
        break;
      case 2:
        style += std::string(kFlagKeys[bytes.Next(2)]) + " = " + (bytes.Next(2) ? "true" : "false");
        break;
      case 3:
        style += std::string(kHandlerKeys[bytes.Next(std::size(kHandlerKeys))]) + " = " +
                 kBodies[bytes.Next(std::size(kBodies))];
        break;
      default:
        style += bytes.Next(2) ? "actions = { 'GameClick', " + Quote(bytes.Text(6)) + " }, context = { 'c' }"
                               : "timer_settings = { name = " + Quote(bytes.Text(4)) + " }, alpha_val = 0.5";
        break;
    }
    // Lua allows a separator after the last field, so the final one needs no special case.
    style += ", ";
  }
  style += "}";
  TWindowScript* script = setup->script.get();
  script->DoLuaString(TString(("PushModal('f') MakeDialog{ " + style + " }").c_str()));
  script->DoLuaString(TString("return function() while true do WaitForMessage() end end"));

  // Its life.
  while (bytes.More()) {
    // The visual is looked up again in every step, because the step before may have destroyed it
    // or closed its dialog. A pointer kept from one step to the next could dangle.
    TWindow* top = setup->manager->GetTopModal();
    TWindow* found = top ? top->FindChild(TString("v"), -1) : nullptr;
    auto* button = dynamic_cast<cButtonVisual*>(found);
    // This choice uses a byte on each pass, so the loop ends even when there is no visual left to
    // act on.
    switch (bytes.Next(5)) {
      case 0:
        setup->clock.Advance(10);
        cTimerManager::GetInstance()->Step();
        setup->Idle();
        break;
      case 1:
        if (button) button->OnAction(TString(bytes.Next(4) ? "GameClick" : "NullAction"), bytes.Next(6));
        break;
      case 2:
        // "c" is the context that the style's actions field subscribes to.
        if (button) button->OnContextChanged(TString("c"), static_cast<int>(bytes.Next(256)), -1);
        break;
      case 3: script->DoLuaString(TString(kCalls[bytes.Next(std::size(kCalls))])); break;
      default:
        if (found && bytes.Next(2)) TWindow::Destroy(found);
        break;
    }
  }

  while (setup->manager->GetModalStack().size() > 1) setup->manager->PopModal();
  // One more idle event passes through the window manager before the checks, after the last dialog
  // has been popped.
  setup->Idle();
  // An object still registered, or a sprite still in the holder, means that a visual left
  // something behind when it went. It would also carry over into the next input, as both lists
  // live in the shared setup.
  if (!setup->objects.objects.empty() || setup->world.holder->Size() != 0) std::abort();
  cResourceManager::Destroy();
  return 0;
}
