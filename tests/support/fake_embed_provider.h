// A scripted embedding provider for the movie and web-page hosts: windows and
// controls are entries in maps, the control's properties and the movie's
// variables are plain maps the test fills and reads, members listed in
// `failing` fail, and every call is written to `log` in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/services/hosting/embed_provider.h"

namespace thornmere_test {

class TFakeEmbedProvider : public IEmbedProvider {
 public:
  struct Window {
    TEmbedHandle parent = 0;
    std::string kind;  // "blocker", "container" or "button"
    TString title;
    TEmbedRect rect;
    std::function<void()> onClick;
  };

  // --- script ---
  bool containerPresent = true;
  bool makeControls = true;
  int clientWidth = 800, clientHeight = 600;
  int averageCharWidth = 7, lineHeight = 16;
  int32_t flashVersion = 10 << 16;
  std::set<std::string> failing;                  // member names whose calls and puts fail
  std::map<std::string, TEmbedValue> properties;  // read by GetProperty, written by PutProperty
  std::map<std::string, TString> variables;       // the movie's variables
  // Runs inside a call of the named member (after it took effect).
  std::map<std::string, std::function<void()>> during;

  // --- record ---
  std::vector<std::string> log;
  std::map<TEmbedHandle, Window> windows;
  int liveControls = 0;
  int focusedMain = 0;  // FocusMainWindow calls
  int loads = 0;

  ~TFakeEmbedProvider() override { SetEmbedProvider(nullptr); }

  // The provider for the test's scope.
  TFakeEmbedProvider& Install() {
    SetEmbedProvider(this);
    return *this;
  }

  TEmbedHandle FindWindow(const std::string& kind) const {
    for (const auto& [handle, window] : windows)
      if (window.kind == kind) return handle;
    return 0;
  }
  // Presses the button: its click callback runs as the window system would.
  bool Click(TEmbedHandle button) {
    auto it = windows.find(button);
    if (it == windows.end() || !it->second.onClick) return false;
    auto onClick = it->second.onClick;
    onClick();
    return true;
  }

  // --- IEmbedProvider ---
  bool LoadContainer() override {
    ++loads;
    log.push_back("LoadContainer");
    return containerPresent;
  }
  void ReleaseMouseCapture() override { log.push_back("ReleaseMouseCapture"); }
  void SetArrowClassCursor() override { log.push_back("SetArrowClassCursor"); }
  void FocusMainWindow() override {
    ++focusedMain;
    log.push_back("FocusMainWindow");
  }
  void GetClientSize(int* width, int* height) override {
    *width = clientWidth;
    *height = clientHeight;
  }
  TEmbedHandle CreateBlocker() override { return Add(0, "blocker", TString()); }
  TEmbedHandle CreateContainer(const TString& title) override { return Add(0, "container", title); }
  bool WindowExists(TEmbedHandle window) override { return windows.count(window) != 0; }
  void DestroyWindow(TEmbedHandle window) override {
    log.push_back("DestroyWindow " + windows[window].kind);
    std::vector<TEmbedHandle> children;
    for (const auto& [handle, w] : windows)
      if (w.parent == window) children.push_back(handle);
    for (TEmbedHandle child : children) DestroyWindow(child);
    windows.erase(window);
  }
  TEmbedHandle GetControl(TEmbedHandle container) override {
    if (!makeControls || windows.count(container) == 0) return 0;
    ++liveControls;
    return 1000 + container;
  }
  void ReleaseControl(TEmbedHandle) override { --liveControls; }
  bool CallMethod(TEmbedHandle, const TString& name, const std::vector<TString>& args,
                  TEmbedValue* result) override {
    std::string line = std::string("Call ") + name.CStr();
    for (const TString& a : args) line += std::string(" ") + a.CStr();
    log.push_back(line);
    const std::string n = name.CStr();
    if (failing.count(n)) return false;
    if (n == "FlashVersion" && result) *result = flashVersion;
    if (n == "SetVariable" && args.size() == 2) variables[args[0].CStr()] = args[1];
    if (n == "GetVariable" && args.size() == 1) {
      auto it = variables.find(args[0].CStr());
      if (it == variables.end()) return false;
      if (result) *result = it->second;
    }
    RunDuring(n);
    return true;
  }
  bool PutProperty(TEmbedHandle, const TString& name, const TEmbedValue& value) override {
    log.push_back(std::string("Put ") + name.CStr());
    if (failing.count(name.CStr())) return false;
    properties[name.CStr()] = value;
    RunDuring(name.CStr());
    return true;
  }
  bool GetProperty(TEmbedHandle, const TString& name, TEmbedValue* value) override {
    if (failing.count(name.CStr())) return false;
    auto it = properties.find(name.CStr());
    if (it == properties.end()) return false;
    *value = it->second;
    return true;
  }
  void SwallowRightButton(TEmbedHandle) override { log.push_back("SwallowRightButton"); }
  void GetTextMetrics(TEmbedHandle, int* charWidth, int* height) override {
    *charWidth = averageCharWidth;
    *height = lineHeight;
  }
  TEmbedHandle CreateButton(TEmbedHandle parent, const TString& label, const TEmbedRect& rect,
                            std::function<void()> onClick) override {
    const TEmbedHandle handle = Add(parent, "button", label);
    windows[handle].rect = rect;
    windows[handle].onClick = std::move(onClick);
    return handle;
  }

 private:
  TEmbedHandle Add(TEmbedHandle parent, const std::string& kind, const TString& title) {
    const TEmbedHandle handle = next_++;
    windows[handle] = Window{parent, kind, title, {}, {}};
    log.push_back("Create " + kind);
    return handle;
  }
  void RunDuring(const std::string& name) {
    auto it = during.find(name);
    if (it != during.end()) it->second();
  }
  TEmbedHandle next_ = 1;
};

}  // namespace thornmere_test
