// The seam between the movie and web-page hosts and the system's control
// embedding: a container library that makes controls inside child windows of
// the main window, the controls' methods and properties, a blocker window, a
// native push button and a few window-system calls.
//
// The Linux build installs no provider: the hosts then fail to start at the
// point where the container library proves missing, with the screen, the
// cursor and the flags as before. Tests install a scripted one.
#pragma once

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "engine/core/tstring.h"

// A window or control of the provider; 0 is none.
using TEmbedHandle = int;

// A value passed to or read from a control.
using TEmbedValue = std::variant<std::monostate, bool, int32_t, TString>;

struct TEmbedRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class IEmbedProvider {
 public:
  virtual ~IEmbedProvider() = default;

  // Loads the container library on first use (later calls answer the same);
  // false when the library or one of its entry points is missing.
  virtual bool LoadContainer() = 0;

  virtual void ReleaseMouseCapture() = 0;
  // The main window's cursor becomes the system arrow.
  virtual void SetArrowClassCursor() = 0;
  virtual void FocusMainWindow() = 0;
  virtual void GetClientSize(int* width, int* height) = 0;

  // Visible children of the main window covering its client area: a blocker
  // that takes the mouse, and a container window whose title names what it
  // holds (a control class id or a page address). 0 when not made.
  virtual TEmbedHandle CreateBlocker() = 0;
  virtual TEmbedHandle CreateContainer(const TString& title) = 0;
  // False once the window is gone (destroyed by the system or by us).
  virtual bool WindowExists(TEmbedHandle window) = 0;
  // Destroys the window and its children (their click callbacks are dropped).
  virtual void DestroyWindow(TEmbedHandle window) = 0;

  // The control inside a container (a reference is held until
  // ReleaseControl), or 0.
  virtual TEmbedHandle GetControl(TEmbedHandle container) = 0;
  virtual void ReleaseControl(TEmbedHandle control) = 0;
  // Methods take zero, one or two texts; the result may be none.
  virtual bool CallMethod(TEmbedHandle control, const TString& name, const std::vector<TString>& args,
                          TEmbedValue* result) = 0;
  virtual bool PutProperty(TEmbedHandle control, const TString& name, const TEmbedValue& value) = 0;
  virtual bool GetProperty(TEmbedHandle control, const TString& name, TEmbedValue* value) = 0;

  // The container's first child (the control's own window) stops seeing
  // right-button presses, so its context menu never shows.
  virtual void SwallowRightButton(TEmbedHandle container) = 0;

  // Text metrics of the window's drawing context.
  virtual void GetTextMetrics(TEmbedHandle window, int* averageCharWidth, int* lineHeight) = 0;
  // A visible push button child of the window on top of its siblings;
  // onClick runs (on the main thread) when it is clicked. 0 when not made.
  virtual TEmbedHandle CreateButton(TEmbedHandle parent, const TString& label, const TEmbedRect& rect,
                                    std::function<void()> onClick) = 0;
};

// Process-wide; null (the default, and the only value in the Linux build)
// means no embedding. Not owned.
void SetEmbedProvider(IEmbedProvider* provider);
IEmbedProvider* GetEmbedProvider();

// True when the setting "dxbroken" holds a non-zero integer.
bool IsDisplayBroken();
