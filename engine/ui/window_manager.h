// TWindowManager: the single owner of the window tree while the program
// runs. It keeps the modal stack (the root screen at the bottom, dialogs and
// screens above it, each a child of the one below), the focus window, the
// windows that follow the mouse (the hover list), overlay windows above the
// stack, a queue of messages with their listeners, and the windows waiting
// for deletion. The main loop hands it every platform event; idle ticks run
// the top modal window's tasks, deliver the queued messages and draw a frame
// when one was requested and is due.
//
// Re-entrancy: handlers may push and pop modal windows, queue deletions and
// post messages. Deletions wait until the outermost HandleEvent starts
// again; messages wait for the end of the current event; a deleted or
// queued window is forgotten at once, with everything inside it, by every
// list the manager keeps.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/platform/platform_event.h"
#include "engine/platform/pump_hooks.h"
#include "engine/render/render_host.h"
#include "engine/script/binding.h"
#include "engine/ui/manager_script.h"
#include "engine/ui/press_guard.h"
#include "engine/ui/window.h"
#include "engine/ui/window_script.h"

class TMessage;
class TTexture;
class TWindowScript;

class TMessageListener {
 public:
  virtual ~TMessageListener() = default;
  // True when the listener consumed the message.
  virtual bool OnMessage(TMessage* message) = 0;
};

class TWindowManager : public IPumpWindowManager, public IScriptMessagePoster {
 public:
  // Frame intervals in ms: in the foreground (or hosted), in the background.
  static constexpr uint32_t kFrameInterval = 12;
  static constexpr uint32_t kBackgroundFrameInterval = 200;

  // Registers itself as the instance (and with the platform's event pump
  // when a platform exists).
  TWindowManager();
  ~TWindowManager() override;
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  static TWindowManager* GetInstance();

  // --- script ---
  // Stores the script (not owned). With a real window script it binds the
  // script functions SetTopModalOnly and DoPopModal, becomes its message
  // poster and puts the script's task on the platform's per-frame task list
  // (when a platform exists), so that a waiting coroutine is resumed when
  // its time comes without any input; the top modal window becomes the
  // script's parent window.
  void SetScript(IWindowManagerScript* script);
  IWindowManagerScript* GetScriptLink() const { return script_; }
  TWindowScript* GetScript() const;
  void RunScriptInWindow(TWindow* window, const TString& fileName);
  void DoLuaStringInWindow(TWindow* window, const TString& text);
  // Hands a message to the script (deleted without one).
  void PassToScript(TMessage* message);

  // --- IPumpWindowManager ---
  void Invalidate() override { redrawRequested_ = true; }
  bool IsSuspended() const override { return suspended_; }
  bool IsInputBlocked() const override { return inputBlocked_; }
  void StopMovieSafe() override;

  // --- IScriptMessagePoster ---
  void PostMessage(TMessage* message) override;
  TWindow* GetTopModalParent() override;

  // --- state ---
  void SetSuspended(bool on) { suspended_ = on; }
  void SetInputBlocked(bool on) { inputBlocked_ = on; }
  void SetTopModalOnly(bool on) { topModalOnly_ = on; }
  // Whether text windows look their labels up in the string table; returns
  // the previous value.
  bool SetTranslateLabels(bool on) {
    const bool previous = translateLabels_;
    translateLabels_ = on;
    return previous;
  }
  bool GetTranslateLabels() const { return translateLabels_; }
  bool IsTopModalOnly() const { return topModalOnly_; }
  bool IsRedrawRequested() const { return redrawRequested_; }
  // A 2-pixel yellow frame around the window under the mouse.
  void SetDebugOutline(bool on) { debugOutline_ = on; }
  bool GetDebugOutline() const { return debugOutline_; }
  // The texture drawing pass 1 draws into (tests only; released by event 17).
  void SetRenderTarget(std::shared_ptr<TTexture> texture);
  const std::shared_ptr<TTexture>& GetRenderTarget() const { return renderTarget_; }

  // --- windows ---
  TWindow* GetRootWindow() const { return root_; }
  // Pushes the root, sizes it to the renderer's viewport (when there is a
  // renderer) and activates it once more; returns that activation's result.
  bool SetRootWindow(TWindow* window);
  TWindow* GetTopModal() const { return modals_.empty() ? nullptr : modals_.back(); }
  // The modal stack, bottom first.
  const std::vector<TWindow*>& GetModalStack() const { return modals_; }
  // Refuses none and a window already on the stack (false).
  bool PushModal(TWindow* window);
  void PopModal();
  // Pops up to and including the modal window (or one of its parents) whose
  // name or id string is the name; nothing when none matches.
  void DoPopModal(const TString& name);
  TWindow* GetFocus() const { return focus_; }
  void SetFocus(TWindow* window);
  TWindow* GetWindowUnderMouse() const { return underMouse_; }
  void AddHover(TWindow* window);
  void RemoveHover(TWindow* window);
  bool IsHovered(const TWindow* window) const;
  const std::vector<TWindow*>& GetHoverList() const { return hover_; }
  void AddOverlay(TWindow* window);
  bool RemoveOverlay(TWindow* window);
  const std::vector<TWindow*>& GetOverlays() const { return overlays_; }
  void AddMessageListener(TMessageListener* listener);
  bool RemoveMessageListener(TMessageListener* listener);
  // Unlinks the window from its parent and deletes it at the start of the
  // next outermost HandleEvent; the window and its subtree are forgotten at
  // once. A window already queued is ignored.
  void DeleteWindowLater(TWindow* window);
  bool IsQueuedForDeletion(const TWindow* window) const { return window && window->queued_; }
  size_t GetDeleteListSize() const { return deleteList_.size(); }
  const std::vector<TWindow*>& GetDeleteList() const { return deleteList_; }
  // Called by every window that is deleted.
  void OnWindowDestroyed(TWindow* window);
  // Messages waiting for delivery, oldest first.
  const std::deque<TMessage*>& GetMessageQueue() const { return messages_; }

  // --- what comes by itself ---
  // Something came on the screen that no act of the player brought: a
  // garden's shop at the end of a day, a medal, a tutorial card, a notice.
  // A press that begins over `area` (screen coordinates; null: anywhere)
  // within TPressGuard::kReactionMs of now is not taken, neither its down
  // nor its up (logged). What comes while the player's own move, press,
  // release or key is being handled is the player's doing, and no arrival:
  // the next card after a card's OK, the screen a button opens.
  void CameByItself(const TString& what, const TRect* area = nullptr);
  // Whether the player's own input is being handled now.
  bool InPlayerInput() const { return playerInput_ > 0; }
  const TPressGuard& GetPressGuard() const { return pressGuard_; }

  // --- events and frames ---
  void HandleEvent(const TPlatformEvent& event);
  // Nesting of HandleEvent and of the manager's own work that runs handlers
  // (pushes, pops, deliveries, deletions, frames); deletions are carried
  // out only at depth 0, when a HandleEvent starts.
  int GetEventDepth() const { return eventDepth_; }
  void FlushDeletedWindows();
  void DeliverQueuedMessages();
  void DeliverMessage(TMessage* message);
  // Draws a frame when one is requested and due.
  void Update();
  void DrawWindows(int pass);
  // Raised windows (kWindowRaised: a tip card beside the pointer). While a
  // frame draws, each one its screen holds is drawn once the rest of that
  // screen is: a screen under another one straight after itself (under the
  // screens above it), the top screen's after the overlays' own drawing (the
  // hint overlay calls DrawRaised after its arrows and before the cursor),
  // else at the end of the frame. Outside a frame (a window tree drawn on its
  // own) they are drawn in place.
  // Whether the window is kept for DrawRaised (false: draw it now).
  bool RaiseLater(TWindow* window);
  // Draws the raised windows kept so far, in the order they were met.
  void DrawRaised();

 private:
  friend class TModalWindow;
  class ScriptTask;
  // Takes the script's task off the platform's task list.
  void DetachScriptTask();
  // Drops every reference to the window and its subtree; pops the stacked
  // modal windows inside it first (queueing them unless destroying is set
  // and they are the window itself).
  void ForgetSubtree(TWindow* window, bool destroying);
  void RouteMouse(const TPlatformEvent& event);
  // Whether the guard keeps the press or release from every window.
  bool PressRefused(const TPlatformEvent& event);
  void NoteUnderMouse(TWindow* window);
  void MouseLeaveAll(bool stopOnTopChange);
  bool IsDisplayReady() const;
  bool IsPresentDone() const;
  void DrawDebugOutline();

  std::shared_ptr<TTexture> renderTarget_;
  TWindow* root_ = nullptr;
  bool stopDrawing_ = false;
  bool lastDrawSet_ = false;
  uint32_t lastDraw_ = 0;
  // The first frame this manager presents is logged (the log's time stamps
  // then tell how long start-up took).
  bool firstFrameLogged_ = false;
  // The top modal window of the latest frame presented, by address, serial
  // and name: each new one is logged once a frame shows it (what the player
  // sees has changed screens).
  const TWindow* shownTop_ = nullptr;
  int32_t shownTopSerial_ = 0;
  TString shownTopName_;
  std::vector<TWindow*> modals_;  // back = top
  std::vector<TWindow*> deleteList_;
  std::vector<TWindow*> overlays_;
  // While a frame is drawn: raised windows are kept in raised_.
  bool gatherRaised_ = false;
  std::vector<TWindow*> raised_;
  bool suspended_ = false;
  bool inputBlocked_ = false;
  bool topModalOnly_ = false;
  bool translateLabels_ = false;
  bool redrawRequested_ = true;
  bool debugOutline_ = false;
  bool hoverChanged_ = false;
  TWindow* underMouse_ = nullptr;
  std::vector<TWindow*> hover_;    // front = newest
  std::vector<TWindow*> leaving_;  // told of the mouse leaving by PushModal
  TWindow* focus_ = nullptr;
  IWindowManagerScript* script_ = nullptr;
  ScriptTask* scriptTask_ = nullptr;  // owned by the platform's task list
  std::deque<TMessage*> messages_;
  std::vector<TMessageListener*> listeners_;
  std::unique_ptr<TLuaBindingScope> bindings_;
  int eventDepth_ = 0;
  bool destroying_ = false;
  TPressGuard pressGuard_;
  // Nesting of the player's own input being handled (0 in idle ticks).
  int playerInput_ = 0;
};

// The render host of a program with windows: the display code's questions
// about the windows (redraw, suspended drawing, the root's rectangle) go to
// the window manager, hosting questions to the platform's event pump, the
// rest as TDefaultRenderHost answers them.
class TWindowRenderHost : public TDefaultRenderHost {
 public:
  bool IsPqMode() override;
  bool HasExternalParent() override;
  void InvalidateWindows() override;
  bool IsUpdateSuspended() override;
  bool GetRootWindowRect(TRect* out) override;
};
