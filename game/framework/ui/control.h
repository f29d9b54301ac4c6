// cControl: the show and hide life cycle of a game window, steered by name.
//
// A control is a mix-in combined with an engine window (cWindowExt below,
// the extended buttons elsewhere). It has five states, plays a curve
// animation of its draw parameters on the way in (showing) and out
// (hiding), runs a script function (its state handler) on entering each
// state, keeps an active flag for its subclasses, and reports an integer
// position that follows its draw parameters. It hears its commands as
// untargeted window messages whose text is its window's name.
//
// Style keys (read by ReadSettings):
//   x, y            base position, and the first draw-parameter position
//   state_curves    { container = "curves/file.xml",
//                     showing = { set = "show", inverse = false, offset = true }, ... }
//   state_handlers  { justcreated = f, showing = f, showed = f, hiding = f, hidden = f }
//   timer_settings  { name = "control", category = "control" }
//
// The control's game timer is looked up by name and category at every tick
// (never kept as a pointer), so a timer manager that goes away or is made
// again is simply followed; without one the curves stand still.
//
// Handlers may do anything, including deleting the control itself: no
// operation touches the control after a handler or a state callback that
// deleted it.
#pragma once

#include <array>
#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/ui/window.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/ui/message_listener.h"

class TLuaFunction;
class TLuaTable;
class TMessage;
class TWindowStyle;
class cTimer;

// One entry of a control's state curve table.
struct cStateCurve {
  TString container;  // curve file; empty: no curve
  TString set;        // name prefix of the curves inside the file
  bool inverse = false;
  bool offset = false;  // the curve's x and y are relative to the base position
};

class cControl : public cMessageListener, public cDrawParamsListener {
 public:
  enum State : int { kJustCreated = 0, kShowing = 1, kShowed = 2, kHiding = 3, kHidden = 4 };
  static constexpr int kStateCount = 5;
  // "justcreated", "showing", "showed", "hiding", "hidden".
  static const char* const kStateNames[kStateCount];

  cControl();
  ~cControl() override;

  // The window manager's listener slot hands every message to HandleMessage.
  bool OnMessage(TMessage* message) override { return HandleMessage(message); }

  // By kind alone: 1001 Activate, 1002 Deactivate, 1003 Show, 1004 Hide,
  // 1005 (justcreated, then Show), 1006 (justcreated, then Hide): true.
  // Any other kind: false.
  virtual bool HandleMessage(TMessage* message);
  virtual void Activate() { active_ = true; }
  virtual void Deactivate() { active_ = false; }
  // From justcreated or hidden: starts the showing curve and enters showing.
  virtual void Show();
  // From justcreated or showed: starts the hiding curve and enters hiding.
  virtual void Hide();
  // Each runs the state's handler when there is one.
  virtual void OnJustCreated();
  virtual void OnShowing();
  virtual void OnShowed();
  virtual void OnHiding();
  virtual void OnHidden();
  virtual void SetPosition(int x, int y) = 0;

  // Reads the style (see above), then enters justcreated.
  void ReadSettings(TWindowStyle* style);
  // One tick: advances a running curve by the timer's delta; otherwise
  // completes a pending transition (justcreated -> showing, showing ->
  // showed, hiding -> hidden).
  void UpdateState();

  int GetState() const { return state_; }
  bool IsActive() const { return active_; }
  bool IsTransitionPending() const { return pending_; }
  bool GetApplyOffset() const { return applyOffset_; }
  // The draw-parameter position truncated toward zero (held at int's
  // range), plus the base position while the running curve is relative
  // to it (the sum held at int's range too).
  TPoint GetPosition() const;
  TPoint GetBasePosition() const { return base_; }
  const cStateCurve& GetStateCurve(int state) const { return curves_[static_cast<size_t>(state)]; }
  // Replaces one entry (until the settings are read again).
  void SetStateCurve(int state, const cStateCurve& entry) { curves_[static_cast<size_t>(state)] = entry; }
  bool HasStateHandler(int state) const { return handlers_[static_cast<size_t>(state)] != nullptr; }
  const TString& GetTimerName() const { return timerName_; }
  const TString& GetTimerCategory() const { return timerCategory_; }
  // The control's timer as of now, or null (no manager, or no such timer).
  cTimer* FindTimer() const;

  // Fills the entry's set, inverse and offset from the table; without a
  // table the entry is left as it is.
  static void ReadStateCurve(const TLuaTable* table, cStateCurve& entry);

 protected:
  // For the forced commands: the state set without any call.
  void SetStateDirect(int state) { state_ = state; }
  // Runs the handler of the state (protected; errors go to _ALERT).
  void RunStateHandler(int state);
  // Expires when the control is deleted: callers of virtual callbacks hold
  // a weak copy and stop when it has expired.
  std::weak_ptr<int> AliveToken() const { return alive_; }

 private:
  // Starts the state's curve, enters it, runs its callback; pending set
  // when the control outlived the callback.
  void Enter(int state);

  int state_ = kJustCreated;
  TPoint base_;
  std::array<cStateCurve, kStateCount> curves_;
  // Shared so that a handler running while the control is deleted (or its
  // settings read again) keeps its own handle until it returns.
  std::array<std::shared_ptr<TLuaFunction>, kStateCount> handlers_;
  bool active_ = false;
  bool applyOffset_ = false;
  bool pending_ = false;
  TString timerName_;
  TString timerCategory_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The plain window with a control inside: window type "WindowExt". The
// window stays centred on the control's position; entering justcreated or
// showing makes it visible, entering hidden hides it. From PostCreate on a
// 10 ms window timer drives Update.
class cWindowExt : public TWindow, public cControl {
 public:
  cWindowExt() = default;
  ~cWindowExt() override = default;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cWindowExt::Creator; }
  const char* ClassName() const override { return "cWindowExt"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cWindowExt::Creator || TWindow::IsKindOf(id);
  }

  void Init(TWindowStyle* style) override;
  void PostCreate(TWindowStyle* style) override;
  // Centring, then one control tick, then centring again when the tick
  // moved the control (so the window never shows last tick's place, nor
  // the base position counted twice between a relative curve's start and
  // its first tick); always true (the timer goes on).
  bool Update() override;
  // Both the window's message slot and the control's listener slot:
  //  - false when there is no top modal window or no window of this name
  //    lies in the top modal's tree;
  //  - a close request (kind 1) is swallowed unless the control is hidden;
  //  - with this window's name: 1007 shows and 1008 hides the window (the
  //    state stays), other kinds go to cControl::HandleMessage;
  //  - otherwise false.
  bool OnMessage(TMessage* message) override;
  bool HandleMessage(TMessage* message) override { return OnMessage(message); }

  void OnJustCreated() override;
  void OnShowing() override;
  // A panel that moves in (a showing curve) logs that it is shown once it
  // stands in its place, and that it is hidden once it has moved out again.
  void OnShowed() override;
  void OnHidden() override;
  // The control's SetPosition: the window follows its draw parameters, so
  // this does nothing. Move the control with SetControlPosition; the
  // window's own placement is TWindow::SetPosition.
  void SetPosition(int x, int y) override {
    (void)x;
    (void)y;
  }
  // Sets the draw-parameter position and centres the window on the control.
  void SetControlPosition(int x, int y);
  // Moves the window so that its centre (half its size, rounded down) lies
  // on the control's position. Far positions are held where the window's
  // edges stay inside int's range.
  void Centre();
  // Asked to, the window lets the pointer through while it is leaving (in
  // hiding): what it still draws on its way out takes no press or hover,
  // its buttons included, and what lies beneath it does. Off until asked.
  void SetPointerThroughWhileLeaving(bool on) { throughWhileLeaving_ = on; }
  bool LetsPointerThrough() const override {
    return (throughWhileLeaving_ && GetState() == kHiding) || TWindow::LetsPointerThrough();
  }

 private:
  // Whether the panel's arrival was logged (its leaving is logged once).
  bool shownLogged_ = false;
  bool throughWhileLeaving_ = false;
};
