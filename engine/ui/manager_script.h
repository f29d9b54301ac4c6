// IWindowManagerScript: what the window manager needs of its script. The
// window script implements it; tests fake it.
#pragma once

#include "engine/core/tstring.h"

class TMessage;
class TWindow;
class TWindowScript;

class IWindowManagerScript {
 public:
  virtual ~IWindowManagerScript() = default;
  // The window becomes the only entry of the parent-window stack (null
  // empties the stack).
  virtual void SetParentWindow(TWindow* window) = 0;
  virtual void PushParentWindow(TWindow* window) = 0;
  virtual void PopParentWindow() = 0;
  // Drops every parent-stack entry that is the window or lies inside it
  // (window->Contains(entry)).
  virtual void ForgetWindow(TWindow* window) = 0;
  // A message no window handled; takes it.
  virtual void PassMessage(TMessage* message) = 0;
  // Whether the script waits in a yield, and resuming it with no values.
  virtual bool IsScriptSuspended() const = 0;
  virtual void ResumeWithNothing() = 0;
  // A close request while a movie plays.
  virtual void StopMovieSafe() = 0;
  // Runs a script file or text with the current parent stack.
  virtual bool RunScriptFile(const TString& fileName) = 0;
  virtual void RunScriptText(const TString& text) = 0;
  // The script object itself; none in fakes.
  virtual TWindowScript* GetWindowScript() = 0;
};
