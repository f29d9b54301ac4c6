// What the display code needs of the layers around it: the platform (time,
// window state, message boxes, exit), the asset manager (release and restore
// of every asset), the window manager (redraws) and the restore listeners.
// The default host (TDefaultRenderHost) answers from the platform where it
// exists and otherwise as a lone, active, visible program would; the layers
// above replace parts of it as they arrive, tests replace all of it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"

class TTask;

namespace sys {
class Window;
}

enum class TRenderMessageKind { kOk, kWarning, kError };

class TRenderHost {
 public:
  virtual ~TRenderHost();

  // Time and waiting.
  virtual uint32_t GetTimer() = 0;
  virtual void Sleep(uint32_t ms) = 0;

  // The application and its main window.
  virtual sys::Window* GetMainWindow() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsForeground() = 0;
  // A change of the window's show state is pending and the window is not shown.
  virtual bool IsShowStatePending() = 0;
  // "-pq=" mode: hosted by a program that reports full-screen wishes.
  virtual bool IsPqMode() = 0;
  // Hosting inside another program's window (never on this platform by default).
  virtual bool HasExternalParent() = 0;
  virtual bool IsViewScaledToHost() = 0;
  virtual float GetViewScale() = 0;
  // Window frame sizes a framed window adds to its client area.
  virtual void GetFrameMetrics(int* cxEdge, int* cxFrame, int* cyEdge, int* cyFrame, int* cyCaption) = 0;
  // Centres and shows the window after a display set-up; full screen also activates it.
  virtual void ShowMainWindow(bool fullScreen) = 0;
  virtual void SetSystemCursorVisible(bool visible) = 0;
  // Makes the system pointer over the window show these pixels (B, G, R, A
  // bytes, top row first); false when the platform cannot.
  virtual bool SetHardwareCursor(const uint8_t* pixels, int width, int height, int hotX, int hotY) = 0;
  // The mouse in display coordinates; false when unknown.
  virtual bool GetMousePosition(TPoint* out) = 0;

  // A message for the player. Logged in every case; shown only where a person
  // can see it, and never blocking a headless run.
  virtual void ShowMessage(const TString& text, const TString& title, TRenderMessageKind kind) = 0;
  // Ends the program at once with the code.
  virtual void Exit(int code) = 0;
  // Asks the message loop to end with the code.
  virtual void PostQuit(int code) = 0;

  // The platform's low-video-memory entry (it ends in the display handler's).
  virtual void OutOfVideoMemory() = 0;
  // The event pump delivers the display-restored event after this.
  virtual void SetDisplayRestoredPending() = 0;
  // Restore listeners run once after each display restore (pass 0).
  virtual void AddRestoreListener(TTask* task) = 0;     // the list owns the task
  virtual void RemoveRestoreListener(TTask* task) = 0;  // unlinks without deleting
  virtual void RunRestoreListeners() = 0;
  virtual void RefreshCursors() = 0;
  // Installs the platform's default mouse cursor with hot spot (x, y).
  virtual void InstallDefaultCursor(int hotX, int hotY) = 0;

  // The asset manager.
  virtual void ReleaseAllAssets() = 0;
  virtual void RestoreAllAssets() = 0;
  virtual int AssetCount() = 0;

  // The window manager.
  virtual void InvalidateWindows() = 0;
  virtual bool IsUpdateSuspended() = 0;
  // The root window's rectangle; false without one.
  virtual bool GetRootWindowRect(TRect* out) = 0;

  // Files: the low-memory setting file and the existence test for restores.
  virtual bool FileExists(const TString& name) = 0;
  virtual bool ReadTextFile(const TString& name, TString* out) = 0;
  virtual bool WriteTextFile(const TString& name, const TString& text) = 0;
};

// Answers from the platform when one exists, otherwise as a lone, active,
// visible program. Assets are the live textures (until an asset manager
// takes over through SetAssetHooks).
class TDefaultRenderHost : public TRenderHost {
 public:
  TDefaultRenderHost();
  ~TDefaultRenderHost() override;

  uint32_t GetTimer() override;
  void Sleep(uint32_t ms) override;
  sys::Window* GetMainWindow() override;
  bool IsActive() override;
  bool IsMinimized() override;
  bool IsForeground() override;
  bool IsShowStatePending() override { return false; }
  bool IsPqMode() override { return false; }
  bool HasExternalParent() override { return false; }
  // The platform's view scale while it runs hosted.
  bool IsViewScaledToHost() override;
  float GetViewScale() override;
  void GetFrameMetrics(int* cxEdge, int* cxFrame, int* cyEdge, int* cyFrame, int* cyCaption) override;
  void ShowMainWindow(bool fullScreen) override;
  void SetSystemCursorVisible(bool visible) override;
  bool SetHardwareCursor(const uint8_t*, int, int, int, int) override { return false; }
  bool GetMousePosition(TPoint* out) override;
  void ShowMessage(const TString& text, const TString& title, TRenderMessageKind kind) override;
  void Exit(int code) override;
  void PostQuit(int code) override;
  void OutOfVideoMemory() override;
  void SetDisplayRestoredPending() override;
  void AddRestoreListener(TTask* task) override;
  void RemoveRestoreListener(TTask* task) override;
  void RunRestoreListeners() override;
  // The platform's cursor slots (nothing without a platform).
  void RefreshCursors() override;
  void InstallDefaultCursor(int hotX, int hotY) override;
  void ReleaseAllAssets() override;
  void RestoreAllAssets() override;
  int AssetCount() override;
  void InvalidateWindows() override {}
  bool IsUpdateSuspended() override { return false; }
  bool GetRootWindowRect(TRect*) override { return false; }
  bool FileExists(const TString& name) override;
  bool ReadTextFile(const TString& name, TString* out) override;
  bool WriteTextFile(const TString& name, const TString& text) override;

 private:
  struct Listeners;
  std::unique_ptr<Listeners> listeners_;
};

// The pointer position the event pump last saw, in display coordinates; the
// default host answers GetMousePosition with it. Any thread may call these.
void SetRenderPointerPosition(TPoint p);
void ForgetRenderPointerPosition();
bool GetRenderPointerPosition(TPoint* out);

// The host the display code uses (never null; the default one unless replaced).
TRenderHost& GetRenderHost();
// Replaces the host (not owned); null goes back to the default host.
void SetRenderHost(TRenderHost* host);
