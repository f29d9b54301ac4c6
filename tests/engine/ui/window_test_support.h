// Shared by the window tests: a window that records what reaches it, a fake
// of the manager's script, and a fixture with a manager and a root screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/script/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"

namespace wtest {

// Every call a probe receives, as "name:op" (mouse points as "name:op@x,y").
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

inline bool Saw(const std::string& entry) {
  for (const auto& e : Journal()) {
    if (e == entry) return true;
  }
  return false;
}

inline int Count(const std::string& entry) {
  int n = 0;
  for (const auto& e : Journal()) n += e == entry;
  return n;
}

// A window that writes what reaches it to the journal. Each operation can be
// made to report handled, and to run an action (a handler's side effects).
class Probe : public TWindow {
 public:
  explicit Probe(const char* name, TRect rect = TRect()) {
    SetName(TString(name));
    SetPosition(rect.left, rect.top);
    SetSize(rect.right - rect.left, rect.bottom - rect.top);
  }
  ~Probe() override { Note("deleted"); }

  std::string Tag() const { return GetName().CStr(); }
  void MakeFocusOnClick() { SetInternalFlags(kWindowFocusOnClick); }
  void Note(const std::string& op) { Journal().push_back(Tag() + ":" + op); }
  void NotePoint(const std::string& op, const TPoint* p) {
    Journal().push_back(Tag() + ":" + op + "@" + std::to_string(p->x) + "," + std::to_string(p->y));
  }

  bool Handle(const std::string& op) {
    if (auto it = actions.find(op); it != actions.end()) it->second();
    return handles.count(op) != 0;
  }

  bool OnMouseDown(const TPoint* p) override {
    NotePoint("down", p);
    return Handle("down");
  }
  bool OnMouseUp(const TPoint* p) override {
    NotePoint("up", p);
    return Handle("up");
  }
  bool OnMouseMove(const TPoint* p) override {
    NotePoint("move", p);
    return Handle("move");
  }
  bool OnMouseButton(const TPoint* p, int button) override {
    NotePoint("button" + std::to_string(button), p);
    return Handle("button");
  }
  bool OnMouseLeave() override {
    Note("leave");
    return Handle("leave");
  }
  bool OnKeyDown(uint8_t key, int mods) override {
    Note("key" + std::to_string(key) + "/" + std::to_string(mods));
    return Handle("key");
  }
  bool OnChar(uint8_t c) override {
    Note("char" + std::to_string(c));
    return Handle("char");
  }
  bool OnText(TString text) override {
    Note(std::string("text:") + text.CStr());
    return Handle("text");
  }
  void OnSetFocus(TWindow*) override { Note("focus"); }
  bool OnMessage(TMessage* m) override {
    Note("msg" + std::to_string(m->GetKind()) + ":" + m->GetName().CStr());
    return Handle("msg");
  }
  bool Update() override {
    Note("update");
    if (auto it = actions.find("update"); it != actions.end()) it->second();
    return keepTimer;
  }
  void OnModalPopped() override { Note("popped"); }
  void Draw() override {
    Note("draw");
    if (auto it = actions.find("draw"); it != actions.end()) it->second();
  }

  std::set<std::string> handles;
  std::map<std::string, std::function<void()>> actions;
  bool keepTimer = true;
};

// A modal window that records like a probe.
class ModalProbe : public TModalWindow {
 public:
  explicit ModalProbe(const char* name, TRect rect = TRect()) {
    SetName(TString(name));
    SetPosition(rect.left, rect.top);
    SetSize(rect.right - rect.left, rect.bottom - rect.top);
  }
  ~ModalProbe() override { Journal().push_back(std::string(GetName().CStr()) + ":deleted"); }
  void Draw() override {
    Journal().push_back(std::string(GetName().CStr()) + ":draw");
    if (onDraw) onDraw();
  }
  bool OnMessage(TMessage* m) override {
    Journal().push_back(std::string(GetName().CStr()) + ":msg" + std::to_string(m->GetKind()) + ":" +
                        m->GetName().CStr());
    return TModalWindow::OnMessage(m);
  }
  void OnSetFocus(TWindow* previous) override {
    if (onFocus) onFocus();
    TModalWindow::OnSetFocus(previous);
  }
  std::function<void()> onDraw;
  std::function<void()> onFocus;
};

// The manager's script, recorded.
class FakeScript : public IWindowManagerScript {
 public:
  std::vector<TWindow*> parents;
  std::vector<std::unique_ptr<TMessage>> received;
  bool suspended = false;
  int resumes = 0, stops = 0;
  std::vector<std::string> ran;

  void SetParentWindow(TWindow* w) override {
    parents.clear();
    if (w) parents.push_back(w);
  }
  void PushParentWindow(TWindow* w) override { parents.push_back(w); }
  void PopParentWindow() override {
    if (!parents.empty()) parents.pop_back();
  }
  void ForgetWindow(TWindow* w) override {
    std::erase_if(parents, [w](TWindow* p) { return w->Contains(p); });
  }
  void PassMessage(TMessage* m) override { received.emplace_back(m); }
  bool IsScriptSuspended() const override { return suspended; }
  void ResumeWithNothing() override { ++resumes; }
  void StopMovieSafe() override { ++stops; }
  bool RunScriptFile(const TString& f) override {
    ran.push_back(std::string("file:") + f.CStr());
    return true;
  }
  void RunScriptText(const TString& t) override { ran.push_back(std::string("text:") + t.CStr()); }
  TWindowScript* GetWindowScript() override { return nullptr; }
};

inline TPlatformEvent Event(int type, int x = 0, int y = 0, int code = 0, int flags = 0) {
  TPlatformEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.code = code;
  e.flags = flags;
  return e;
}

// The render host of the window tests: time from the test's clock, the
// foreground as the test says, quits counted.
class TestHost : public TWindowRenderHost {
 public:
  explicit TestHost(TManualTimeSource* clock) : clock_(clock) {}
  uint32_t GetTimer() override { return clock_->GetMilliseconds(); }
  bool IsForeground() override { return foreground; }
  void PostQuit(int code) override {
    ++quits;
    lastQuit = code;
  }
  bool foreground = true;
  int quits = 0, lastQuit = -1;

 private:
  TManualTimeSource* clock_;
};

// A manager with a fake script and an 800 x 600 root screen; platform time
// on a manual clock.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Journal().clear();
    ClearSettings();
    // Process-wide window state: a hot key in an earlier test of this program may have left the
    // next character marked as swallowed.
    TWindow::SetSwallowNextChar(false);
    SetRenderHost(&host);
    manager = std::make_unique<TWindowManager>();
    manager->SetScript(&script);
    root = new TScreen();
    root->SetSize(800, 600);
    manager->SetRootWindow(root);
  }
  void TearDown() override {
    manager.reset();
    SetRenderHost(nullptr);
    ClearSettings();
    TWindow::SetSwallowNextChar(false);
  }
  void Send(const TPlatformEvent& e) { manager->HandleEvent(e); }
  // Pushes a modal probe of the given rectangle.
  ModalProbe* PushDialog(const char* name, TRect rect) {
    auto* d = new ModalProbe(name, rect);
    manager->PushModal(d);
    return d;
  }

  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  TestHost host{&clock};
  FakeScript script;
  std::unique_ptr<TWindowManager> manager;
  TScreen* root = nullptr;
};

}  // namespace wtest
