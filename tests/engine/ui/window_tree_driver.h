// Drives a window manager with random tree edits, pushes, pops, deletions
// (also from inside handlers), messages, timers, draws and events, and checks
// after every step that each pointer the manager keeps is a live window.
// The choices come from bytes (the fuzz target) or a seeded generator (the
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
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"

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
  bool OnMouseDown(const TPoint*) override { return React(); }
  bool OnMouseUp(const TPoint*) override { return React(); }
  bool OnMouseMove(const TPoint*) override { return React(); }
  bool OnMouseButton(const TPoint*, int) override { return React(); }
  bool OnMouseLeave() override { return React(); }
  // A reaction may delete this window (its parent's children go, for one): the
  // base handler runs only while it still exists.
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
  bool Update() override { return React(); }
  void Draw() override { React(); }
  void OnModalPopped() override { React(); }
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
    SetGfxDeviceFactory([] { return std::make_unique<TRecordingDevice>(); });
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(400, 300, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
    r->PushClipRect(TRect(0, 0, 400, 300));
  }

  explicit Driver(Choices* choices) : choices_(choices), host_(&clock_), time_(&clock_) {
    SetRenderHost(&host_);
    manager_ = std::make_unique<TWindowManager>();
    manager_->SetDebugOutline(true);
    manager_->SetRootWindow(new DScreen(this));
  }
  ~Driver() {
    manager_.reset();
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
    switch (choices_->Next(22)) {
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
  bool Check() {
    const TWindowManager& m = *manager_;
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
      if (!IsLive(w)) return Fail("queued window not live", w);
      if (w->GetParent()) return Fail("queued window still linked", w);
    }
    for (TMessage* msg : m.GetMessageQueue()) {
      if (msg->GetTarget() && !IsLive(msg->GetTarget()))
        return Fail("message target not live", msg->GetTarget());
    }
    for (TWindow* w : Live()) {
      for (TWindow* c : w->GetChildren()) {
        if (!IsLive(c)) return Fail("child not live", c);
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

  Choices* choices_;
  TManualTimeSource clock_{1000};
  DriverHost host_;
  TScopedPlatformTimeSource time_;
  std::unique_ptr<TWindowManager> manager_;
  int reactionDepth_ = 0;
  std::string failure_;
};

template <class Base>
bool Reacting<Base>::React() {
  return driver_->Reaction();
}

}  // namespace wdriver
