// The structural windows: TModalWindow (a dialog or screen that can be
// pushed on the window manager's modal stack, with its own clock and task
// list for its windows' timers, a focus child, hot keys and the bookkeeping
// of children that cover it), TScreen (the full-screen modal window that
// clears the display) and TLayeredWindow (children in layers, one layer
// shown at a time).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/color.h"
#include "engine/core/task.h"
#include "engine/ui/window.h"

// What modal windows need of buttons (hot keys, Enter and Escape). The
// button code installs it; without it no window answers CastToButton.
struct TModalButtonOps {
  // Clicks the button (a hot key).
  void (*click)(TButton* button) = nullptr;
  // Presses the button (Enter, Escape); true when the press took the button
  // out of the window tree.
  bool (*press)(TButton* button) = nullptr;
  // The button's flags: kButtonDefault, kButtonCancel.
  int (*flags)(const TButton* button) = nullptr;
};
enum : int { kButtonDefault = 8, kButtonCancel = 16 };
void SetModalButtonOps(const TModalButtonOps& ops);

class TModalWindow : public TWindow {
 public:
  static constexpr int kDefaultKey = 13;  // Enter
  static constexpr int kCancelKey = 27;   // Escape

  TModalWindow();
  ~TModalWindow() override;

  static TWindow* ClassId() { return nullptr; }
  const char* ClassName() const override { return "TModalWindow"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TModalWindow::ClassId || TWindow::IsKindOf(id);
  }

  bool OnActivate() override;
  void PostCreate(TWindowStyle* style) override;
  bool OnMessage(TMessage* message) override;
  bool OnChar(uint8_t character) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  void OnSetFocus(TWindow* previous) override;
  // Maps a key name to a button name; an empty button name removes the
  // key, an empty key name registers nothing.
  virtual void RegisterHotkey(const TString& keyName, const TString& buttonName);

  // Timers of this window and its descendants.
  void AddTask(TTask* task) { tasks_->AddTask(task); }
  void RunTasks(int pass) { tasks_->DoAll(pass); }
  void DeleteTasks() { tasks_->DeleteAll(); }
  TTaskList& GetTaskList() { return *tasks_; }
  TClock& GetClock() { return clock_; }

  // The window that gets the keyboard focus with this modal window.
  void SetFocus(TWindow* window);
  TWindow* GetFocusChild() const { return focusChild_; }
  // A descendant reports whether it covers this window.
  void SetCovered(TWindow* window, bool covers);
  const std::set<TWindow*>& GetCoveringSet() const { return covering_; }
  bool IsCoveredBy(const TWindow* window) const { return covering_.count(const_cast<TWindow*>(window)) != 0; }
  // Whether the window is opaque by itself (a screen), whatever its children.
  void SetOwnCovering(bool on);

  // The canonical form of a key name: lower case, then "shift-", "ctrl-"
  // ("control-" too), "alt-" in that order when present, then the last
  // character in upper case; "@..." gives "@" and the last character.
  static TString BuildHotkeyName(const TString& keyName);
  // The button the hot key names, or none.
  TString GetHotkeyButton(const TString& canonicalName) const;

  // Clicks the named button of this window's subtree; logs when there is
  // none.
  bool PressChildButton(const TString& buttonName);

  // Every modal window alive (the manager forgets deleted windows in them).
  static const std::vector<TModalWindow*>& LiveModals();

 private:
  friend class TWindow;
  friend class TWindowManager;
  // Drops the window and everything inside it from the covering set.
  void ForgetCoveringSubtree(const TWindow* root);
  void UpdateCoveringFlag();

  std::unique_ptr<TTaskList> tasks_;
  TWindow* focusChild_ = nullptr;
  std::set<TWindow*> covering_;
  TClock clock_;
  std::map<TString, TString, TStringLess> hotkeys_;
  bool ownCovering_ = false;
};

class TScreen : public TModalWindow {
 public:
  TScreen();
  ~TScreen() override = default;

  static TWindow* ClassId() { return nullptr; }
  const char* ClassName() const override { return "TScreen"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TScreen::ClassId || TModalWindow::IsKindOf(id);
  }
  void Draw() override;

  void SetAlwaysClear(bool on) { alwaysClear_ = on; }
  void SetNeverClear(bool on) { neverClear_ = on; }
  void SetClearColor(const TColor& color) { clearColor_ = color; }
  const TColor& GetClearColor() const { return clearColor_; }

 private:
  bool alwaysClear_ = false;
  bool neverClear_ = false;
  TColor clearColor_{0, 0, 0, 0};
};

class TLayeredWindow : public TWindow {
 public:
  static constexpr int kAllLayers = -1;

  explicit TLayeredWindow(unsigned layerCount);
  ~TLayeredWindow() override;

  static TWindow* ClassId() { return nullptr; }
  const char* ClassName() const override { return "TLayeredWindow"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TLayeredWindow::ClassId || TWindow::IsKindOf(id);
  }
  // Adds the child to the current layer (to every layer while all are shown).
  bool AddChild(TWindow* child, bool activate) override;
  void RemoveChild(TWindow* child) override;

  // Shows the layer's children only (layer 0's for kAllLayers). An index
  // outside kAllLayers .. count - 1 is ignored (logged).
  void SetLayer(int index);
  int GetLayer() const { return current_; }
  unsigned GetLayerCount() const { return static_cast<unsigned>(layers_.size()); }
  const std::vector<TWindow*>& GetLayerChildren(unsigned layer) const { return layers_[layer]; }

 private:
  int current_ = 0;
  std::vector<std::vector<TWindow*>> layers_;
};
