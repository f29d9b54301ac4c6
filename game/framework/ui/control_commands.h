// cControlCommands: steering named controls from scripts and game code.
//
// The posters queue an untargeted message of the control kind (control_kinds.h)
// whose text is the control's name; the window manager delivers it after the
// current event, first to its message listeners (the controls). The Invoke_
// members call the control's own script function, the global named by the
// control name followed by a suffix ("_SetText" and so on), with the
// arguments as script values: nothing of the name or the arguments is ever
// read as script text. A missing function or a failing call is logged and
// passed to the script's LuaErrorMessage, as a failed DoLuaString is.
//
// Create binds the script functions in the window manager's script. Nothing
// here keeps state, so the bound functions go on working after Destroy.
// "ForceShowControl" and "ForceHideControl" are for game code only and are
// not bound.
#pragma once

#include "engine/core/tstring.h"

class cControlCommands {
 public:
  // Makes the instance (binding the script functions) unless there is one;
  // Destroy runs at exit.
  static cControlCommands* Create();
  // The instance; null before Create and after Destroy.
  static cControlCommands* GetInstance();
  // Deletes the instance; nothing when there is none.
  static void Destroy();

  static void ActivateControl(const TString& name);
  static void DeactivateControl(const TString& name);
  static void ShowControl(const TString& name);
  static void HideControl(const TString& name);
  static void ForceShowControl(const TString& name);
  static void ForceHideControl(const TString& name);
  static void EnableControl(const TString& name);
  static void DisableControl(const TString& name);

  static void Invoke_SetClickable(const TString& name, bool flag);
  static void Invoke_SetLocked(const TString& name, bool flag);
  static void Invoke_SetVisible(const TString& name, bool flag);
  static void Invoke_SetPosition(const TString& name, int x, int y);
  static void Invoke_SetText(const TString& name, const TString& text);
  static void Invoke_StartCurveCallBack(const TString& name, const TString& container, const TString& set,
                                        const TString& callback);
  static void Invoke_StartCurveInfinite(const TString& name, const TString& container, const TString& set,
                                        int startTime);

 private:
  cControlCommands();
  ~cControlCommands() = default;
};
