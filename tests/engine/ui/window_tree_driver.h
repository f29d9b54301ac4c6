// Drives a window manager with random tree edits, pushes, pops, deletions
// (also from inside handlers), messages, timers, draws and events, and checks
// after every step that each pointer the manager keeps is a live window.
// Besides plain windows it builds every standard window type through the
// window script (text, buttons, text edits, pictures, sliders, cross-sell
// panels), and it deletes any window of the tree, the parts the widgets
// make themselves (a slider's thumb) among them, from any handler. The
// choices come from bytes (the fuzz target) or a seeded generator (the
// stress test). No gtest here: the fuzz target uses it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/script/message.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/ui/image_window.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/xsell_window.h"

namespace wdriver {

class Choices {
 public:
  virtual ~Choices() = default;
  virtual bool More() const = 0;
  // 0 .. bound - 1 (0 once the choices are used up).
  virtual uint32_t Next(uint32_t bound) = 0;
};

class ByteChoices : public Choices {
 public:
  ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const override { return pos_ < size_; }
  uint32_t Next(uint32_t bound) override {
    if (bound == 0 || pos_ >= size_) return 0;
    uint32_t v = data_[pos_++];
    if (bound > 256 && pos_ < size_) v = v << 8 | data_[pos_++];
    return v % bound;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class SeededChoices : public Choices {
 public:
  SeededChoices(uint32_t seed, uint32_t budget) : rng_(seed), budget_(budget) {}
  bool More() const override { return budget_ > 0; }
  uint32_t Next(uint32_t bound) override {
    if (bound == 0 || budget_ == 0) return 0;
    --budget_;
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng_);
  }

 private:
  std::mt19937 rng_;
  uint32_t budget_;
};

class Driver;

// Every window the driver made and that still exists, oldest first.
inline std::vector<TWindow*>& Live() {
  static std::vector<TWindow*> live;
  return live;
}
inline bool IsLive(const TWindow* w) { return std::find(Live().begin(), Live().end(), w) != Live().end(); }
inline void Forget(TWindow* w) { Live().erase(std::remove(Live().begin(), Live().end(), w), Live().end()); }

// The handlers of every window class of the driver.
template <class Base>
class Reacting : public Base {
 public:
  template <class... A>
  explicit Reacting(Driver* driver, A... args) : Base(args...), driver_(driver) {
    Live().push_back(this);
  }
  ~Reacting() override {
    *alive_ = false;
    Forget(this);
  }
  // A reaction may delete this window (its parent's children go, for one): the
  // base handler (the widget's own) runs only while it still exists.
  bool OnMouseDown(const TPoint* p) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnMouseDown(p));
  }
  bool OnMouseUp(const TPoint* p) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnMouseUp(p));
  }
  bool OnMouseMove(const TPoint* p) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnMouseMove(p));
  }
  bool OnMouseButton(const TPoint* p, int button) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnMouseButton(p, button));
  }
  bool OnMouseLeave() override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnMouseLeave());
  }
  bool OnText(TString text) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnText(text));
  }
  bool OnKeyDown(uint8_t key, int mods) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnKeyDown(key, mods));
  }
  bool OnChar(uint8_t c) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnChar(c));
  }
  bool OnMessage(TMessage* m) override {
    const auto alive = alive_;
    return React() || (*alive && Base::OnMessage(m));
  }
  bool Update() override {
    const auto alive = alive_;
    return React() || (*alive && Base::Update());
  }
  void Draw() override {
    const auto alive = alive_;
    React();
    if (*alive) Base::Draw();
  }
  void OnModalPopped() override {
    const auto alive = alive_;
    React();
    if (*alive) Base::OnModalPopped();
  }
  void OnSetFocus(TWindow* previous) override {
    const auto alive = alive_;
    React();
    if (*alive) Base::OnSetFocus(previous);
  }

 private:
  bool React();
  Driver* driver_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

using DWindow = Reacting<TWindow>;
using DModal = Reacting<TModalWindow>;
using DScreen = Reacting<TScreen>;
using DLayered = Reacting<TLayeredWindow>;

// The driver whose script builds windows now (the creators the script calls
// take no arguments).
inline Driver*& CurrentDriver() {
  static Driver* driver = nullptr;
  return driver;
}
template <class W>
TWindow* CreateReacting() {
  return new Reacting<W>(CurrentDriver());
}

// The standard window types as the window script names them, each made as a
// reacting window, and a style table that sets each one up.
struct WidgetKind {
  const char* type;
  TWindowClassId creator;
  const char* style;
};
inline const WidgetKind kWidgetKinds[] = {
    {"Window", &CreateReacting<TWindow>, ""},
    {"Text", &CreateReacting<TText>, "label = 'some <b>text</b> here', font = { '__DEFAULT', 12 },"},
    {"Button", &CreateReacting<TButton>,
     "label = 'Go', graphics = { 'art/b.png', 'art/b.png', 'art/b.png' }, command = function() end,"},
    {"TextEdit", &CreateReacting<TTextEdit>, "label = 'edit me', length = 40,"},
    {"Bitmap", &CreateReacting<TImage>, "image = 'art/picture.png',"},
    {"Slider", &CreateReacting<TSlider>,
     "sliderimage = 'art/thumb.png', sliderrollimage = 'art/over.png', railmid = 'art/rail.png', value = "
     "0.3,"},
    {"XSellWindow", &CreateReacting<TXSellWindow>, ""},
};

// Answers time from the driver's clock; never quits.
class DriverHost : public TWindowRenderHost {
 public:
  explicit DriverHost(TManualTimeSource* clock) : clock_(clock) {}
  uint32_t GetTimer() override { return clock_->GetMilliseconds(); }
  bool IsForeground() override { return true; }
  void PostQuit(int) override { ++quits; }
  int quits = 0;

 private:
  TManualTimeSource* clock_;
};

class Driver {
 public:
  static constexpr size_t kMaxWindows = 160;

  // A recording display of 400 x 300 (made once per process and kept).
  static void OpenDisplay() {
    static bool open = false;
    if (open) return;
    open = true;
    SetGfxDeviceFactory([] {
      auto device = std::make_unique<TRecordingDevice>();
      Device() = device.get();
      return device;
    });
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(400, 300, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
    r->PushClipRect(TRect(0, 0, 400, 300));
  }

  // Forgets what the display recorded so far: a run starts with nothing
  // kept from the runs before it.
  static void ForgetRecordedCalls() {
    if (Device()) Device()->ClearCalls();
  }

  explicit Driver(Choices* choices) : choices_(choices), host_(&clock_), time_(&clock_) {
    SetRenderHost(&host_);
    CurrentDriver() = this;
    manager_ = std::make_unique<TWindowManager>();
    script_ = std::make_unique<TWindowScript>();
    manager_->SetScript(script_.get());
    for (const WidgetKind& kind : kWidgetKinds) script_->AddWindowType(TString(kind.type), kind.creator);
    manager_->SetDebugOutline(true);
    manager_->SetRootWindow(new DScreen(this));
  }
  ~Driver() {
    manager_.reset();
    script_.reset();
    if (CurrentDriver() == this) CurrentDriver() = nullptr;
    // Windows left outside the tree (none should be).
    while (!Live().empty()) TWindow::Destroy(Live().back());
    SetRenderHost(nullptr);
  }

  TWindowManager& Manager() { return *manager_; }
  const std::string& Failure() const { return failure_; }

  // Runs steps until the choices are used up or a check fails; false on a
  // failed check.
  bool Run(size_t maxSteps) {
    for (size_t i = 0; i < maxSteps && choices_->More(); ++i) {
      Step(false);
      if (!Check()) return false;
    }
    return true;
  }

  // A handler's reaction: sometimes one step (no direct deletions), and a
  // random answer.
  bool Reaction() {
    if (reactionDepth_ >= 2 || !choices_->More()) return false;
    if (choices_->Next(4) == 0) {
      ++reactionDepth_;
      Step(true);
      --reactionDepth_;
    }
    return choices_->Next(2) == 0;
  }

 private:
  TWindow* Pick() {
    auto& live = Live();
    if (live.empty()) return nullptr;
    return live[choices_->Next(static_cast<uint32_t>(live.size()))];
  }
  TWindow* PickOrNone() { return choices_->Next(5) == 0 ? nullptr : Pick(); }
  // Any window of the tree, the ones the widgets made themselves included.
  TWindow* PickAny() {
    std::vector<TWindow*> all;
    std::vector<TWindow*> pending(manager_->GetModalStack().begin(), manager_->GetModalStack().end());
    pending.insert(pending.end(), manager_->GetOverlays().begin(), manager_->GetOverlays().end());
    if (manager_->GetRootWindow()) pending.push_back(manager_->GetRootWindow());
    while (!pending.empty()) {
      TWindow* w = pending.back();
      pending.pop_back();
      if (std::find(all.begin(), all.end(), w) != all.end()) continue;
      all.push_back(w);
      pending.insert(pending.end(), w->GetChildren().begin(), w->GetChildren().end());
    }
    if (all.empty()) return nullptr;
    return all[choices_->Next(static_cast<uint32_t>(all.size()))];
  }
  // A standard window made by the window script inside the parent.
  void BuildWidget(TWindow* parent) {
    const WidgetKind& kind = kWidgetKinds[choices_->Next(sizeof kWidgetKinds / sizeof kWidgetKinds[0])];
    const TRect r = SomeRect();
    const std::string text = std::string("MakeDialog{ ") + kind.type + "{ x = " + std::to_string(r.left) +
                             ", y = " + std::to_string(r.top) + ", w = " + std::to_string(r.right - r.left) +
                             ", h = " + std::to_string(r.bottom - r.top) + ", " + kind.style + " } }";
    manager_->DoLuaStringInWindow(parent, TString(text.c_str()));
  }
  TRect SomeRect() {
    const int x = static_cast<int>(choices_->Next(300)) - 20, y = static_cast<int>(choices_->Next(260)) - 20;
    return TRect(x, y, x + static_cast<int>(choices_->Next(200)), y + static_cast<int>(choices_->Next(160)));
  }
  template <class W>
  W* Place(W* w) {
    const TRect r = SomeRect();
    w->SetPosition(r.left, r.top);
    w->SetSize(r.right - r.left, r.bottom - r.top);
    return w;
  }
  TWindow* TopOrRoot() {
    TWindow* top = manager_->GetTopModal();
    return top ? top : manager_->GetRootWindow();
  }

  void Step(bool inHandler) {
    const bool full = Live().size() >= kMaxWindows;
    switch (choices_->Next(25)) {
      case 0:
      case 1: {  // a new window somewhere
        if (full) break;
        TWindow* parent = choices_->Next(2) ? TopOrRoot() : Pick();
        TWindow* w = choices_->Next(6) == 0
                         ? static_cast<TWindow*>(Place(new DLayered(this, 1 + choices_->Next(3))))
                         : Place(new DWindow(this));
        if (!parent || !parent->AddChild(w, choices_->Next(2) == 0)) TWindow::Destroy(w);
        break;
      }
      case 2: {  // push a dialog
        if (full) break;
        DModal* m = Place(new DModal(this));
        if (choices_->Next(2)) m->SetSize(0, 0);
        if (!manager_->PushModal(m)) TWindow::Destroy(m);
        break;
      }
      case 3: manager_->PopModal(); break;
      case 4: manager_->DeleteWindowLater(Pick()); break;
      case 5:  // a direct deletion, never of a window whose handler may run
        if (!inHandler) {
          if (TWindow* w = Pick()) TWindow::Destroy(w);
        }
        break;
      case 6: {
        TWindow* a = Pick();
        TWindow* b = Pick();
        if (a && b) a->AddChild(b, choices_->Next(2) == 0);
        break;
      }
      case 7:
        if (TWindow* w = Pick()) w->SetVisible(!w->IsVisible());
        break;
      case 8:
        if (choices_->Next(2)) {
          manager_->AddHover(Pick());
        } else {
          manager_->RemoveHover(Pick());
        }
        break;
      case 9:
        if (choices_->Next(2)) {
          manager_->SetFocus(PickOrNone());
        } else if (TWindow* w = Pick(); w && w->IsKindOf(&TModalWindow::ClassId)) {
          static_cast<TModalWindow*>(w)->SetFocus(PickOrNone());
        }
        break;
      case 10: {
        static const int kinds[] = {kGeneric, kCloseWindow, kDefaultAction, kPressAnyKey, kModalClosed, 1001};
        TWindow* named = Pick();
        TString name = named && choices_->Next(2)
                           ? (choices_->Next(2) ? named->GetName() : named->GetIdString())
                           : TString();
        manager_->PostMessage(new TMessage(kinds[choices_->Next(6)], name, PickOrNone()));
        break;
      }
      case 11:
        if (TWindow* w = Pick()) {
          if (choices_->Next(3) == 0) {
            w->KillTimer();
          } else {
            w->SetTimer(static_cast<int>(choices_->Next(40)), choices_->Next(2), choices_->Next(2),
                        choices_->Next(2));
          }
        }
        break;
      case 12:
        if (TWindow* w = Pick()) {
          w->SetFlags(w->GetFlags() ^ kWindowCovering);
          if (choices_->Next(2)) w->SetSize(400, 300);
        }
        break;
      case 13:
        if (choices_->Next(2)) {
          if (!full) manager_->AddOverlay(Place(new DWindow(this)));
        } else if (!inHandler && !manager_->GetOverlays().empty()) {
          TWindow* o =
              manager_->GetOverlays()[choices_->Next(static_cast<uint32_t>(manager_->GetOverlays().size()))];
          if (manager_->RemoveOverlay(o)) TWindow::Destroy(o);
        }
        break;
      case 14:
        if (TWindow* w = Pick()) manager_->DoPopModal(choices_->Next(2) ? w->GetName() : w->GetIdString());
        break;
      case 15:
        if (TWindow* w = Pick(); w && w->IsKindOf(&TLayeredWindow::ClassId)) {
          static_cast<TLayeredWindow*>(w)->SetLayer(static_cast<int>(choices_->Next(5)) - 2);
        }
        break;
      case 16:
        if (TWindow* w = Pick()) w->DeleteChildren();
        break;
      case 17:
        if (TWindow* w = Pick(); w && w->IsKindOf(&TModalWindow::ClassId)) {
          static_cast<TModalWindow*>(w)->RegisterHotkey(TString("@a"),
                                                        choices_->Next(2) ? w->GetName() : TString());
        }
        break;
      case 18:
        if (!manager_->GetTopModal() && !full) manager_->SetRootWindow(new DScreen(this));
        break;
      case 19:
        if (!full) {
          if (TWindow* parent = choices_->Next(2) ? TopOrRoot() : Pick()) BuildWidget(parent);
        }
        break;
      case 20:  // any window of the tree goes, from a handler too
        manager_->DeleteWindowLater(PickAny());
        break;
      case 21:  // the same through the script: the first unnamed window from there down
        if (TWindow* w = PickAny()) manager_->DoLuaStringInWindow(w, TString("DestroyWindow('')"));
        break;
      default: {  // an event; idle ticks move the clock
        static const int types[] = {kEventIdle,        kEventMouseDown,       kEventMouseUp,
                                    kEventMouseMove,   kEventMouseLeave,      kEventKeyDown,
                                    kEventUnicodeChar, kEventRedraw,          kEventClose,
                                    kEventMouseButton, kEventDisplayRestored, kEventMouseHover};
        TPlatformEvent e;
        e.type = types[choices_->Next(12)];
        e.x = static_cast<int>(choices_->Next(420)) - 10;
        e.y = static_cast<int>(choices_->Next(320)) - 10;
        e.code = static_cast<int>(choices_->Next(128));
        if (e.type == kEventIdle) clock_.Advance(choices_->Next(30));
        manager_->Invalidate();
        manager_->HandleEvent(e);
        break;
      }
    }
  }

  bool Fail(const char* what, const TWindow* w) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (%p)", what, static_cast<const void*>(w));
    failure_ = text;
    return false;
  }

  // Every pointer the manager keeps is a live window; the tree is consistent.
  // A widget's parts (children that are not the driver's) count as live
  // while they are in the tree; once queued for deletion (out of the tree)
  // the checks read them, which ASan watches.
  bool Check() {
    const TWindowManager& m = *manager_;
    std::vector<TWindow*> parts;
    for (TWindow* w : Live()) {
      for (TWindow* c : w->GetChildren()) {
        if (!IsLive(c)) parts.push_back(c);
      }
    }
    auto IsLive = [&parts](const TWindow* w) {
      return wdriver::IsLive(w) || std::find(parts.begin(), parts.end(), w) != parts.end();
    };
    for (TWindow* w : m.GetModalStack()) {
      if (!IsLive(w)) return Fail("stacked window not live", w);
    }
    if (m.GetFocus() && !IsLive(m.GetFocus())) return Fail("focus not live", m.GetFocus());
    if (m.GetWindowUnderMouse() && !IsLive(m.GetWindowUnderMouse()))
      return Fail("under mouse", m.GetWindowUnderMouse());
    if (m.GetRootWindow() && !IsLive(m.GetRootWindow())) return Fail("root not live", m.GetRootWindow());
    for (TWindow* w : m.GetHoverList()) {
      if (!IsLive(w)) return Fail("hovered window not live", w);
    }
    for (TWindow* w : m.GetOverlays()) {
      if (!IsLive(w)) return Fail("overlay not live", w);
    }
    for (TWindow* w : m.GetDeleteList()) {
      if (w->GetParent()) return Fail("queued window still linked", w);
    }
    for (TMessage* msg : m.GetMessageQueue()) {
      if (msg->GetTarget() && !IsLive(msg->GetTarget()))
        return Fail("message target not live", msg->GetTarget());
    }
    for (TWindow* w : Live()) {
      for (TWindow* c : w->GetChildren()) {
        // A part a widget made itself (a slider's thumb) is not the driver's;
        // reading it (ASan watches) is the check.
        if (c->GetParent() != w) return Fail("child's parent differs", c);
      }
      if (w->IsKindOf(&TModalWindow::ClassId)) {
        const auto* modal = static_cast<const TModalWindow*>(w);
        if (modal->GetFocusChild() && !IsLive(modal->GetFocusChild())) return Fail("focus child", w);
        for (TWindow* c : modal->GetCoveringSet()) {
          if (!IsLive(c)) return Fail("covering window not live", c);
        }
      }
      if (w->IsKindOf(&TLayeredWindow::ClassId)) {
        const auto* layered = static_cast<const TLayeredWindow*>(w);
        for (unsigned i = 0; i < layered->GetLayerCount(); ++i) {
          for (TWindow* c : layered->GetLayerChildren(i)) {
            if (!IsLive(c)) return Fail("layer entry not live", c);
          }
        }
      }
    }
    return true;
  }

  static TRecordingDevice*& Device() {
    static TRecordingDevice* device = nullptr;
    return device;
  }

  Choices* choices_;
  TManualTimeSource clock_{1000};
  DriverHost host_;
  TScopedPlatformTimeSource time_;
  std::unique_ptr<TWindowManager> manager_;
  std::unique_ptr<TWindowScript> script_;
  int reactionDepth_ = 0;
  std::string failure_;
};

template <class Base>
bool Reacting<Base>::React() {
  return driver_->Reaction();
}

}  // namespace wdriver
