/*
 * Gives two ways to steer a control by its name. The posters go through Post, which queues a
 * message and returns before any control has reacted. The Invoke_ members go through
 * CallControlFunction, which runs the control's script function before it returns, and a failure
 * there ends in ReportFailure. Both look up the window manager anew on each call, so neither needs
 * the instance. Creating the instance only binds the script names, which needs a window manager
 * that already has its script.
 */
#include "game/framework/ui/control_commands.h"

#include <cstdlib>
#include <memory>

#include "engine/core/log.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/control_kinds.h"

namespace {

// Owned here: set by Create, deleted and cleared by Destroy.
cControlCommands* gInstance = nullptr;

// The bindings outlive the instance on purpose (they use no state). One set
// per script state; a new state gets a new set. Reachable until exit.
TLuaBindingScope*& Bindings() {
  // A plain pointer, so no destructor runs for the scope at exit. It is returned by reference
  // because the constructor replaces it in place.
  static TLuaBindingScope* scope = nullptr;
  return scope;
}

void DestroyAtExit() { cControlCommands::Destroy(); }

// The message is made only when there is a manager to take it. Without one the command is logged
// and dropped, not kept for a manager made later.
void Post(int kind, const TString& name) {
  if (TWindowManager* manager = TWindowManager::GetInstance()) {
    manager->PostMessage(new TMessage(kind, name, nullptr));
  } else {
    LogPrintf("control command %d for \"%s\": no window manager", kind, name);
  }
}

// Logs a failed call and hands it to the script's LuaErrorMessage, as a
// failed DoLuaString is reported.
void ReportFailure(lua_State* L, const TString& error, const TString& call) {
  const TString text = TString::Format("Lua Error: %s\n\twhen running", error);
  LogPrintf("DoLuaString %s %s", text, call);
  // The early return below leaves a value on the stack and a failed lua_pcall leaves its error
  // there; the guard takes the stack back to its height here in both cases.
  TLuaStackGuard guard(L);
  lua_pushstring(L, "LuaErrorMessage");
  // The raw read skips metamethods, so a missing global gives nil and cannot raise an error
  // outside a protected call.
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) return;
  PushLuaErrorHandler(L);
  // Moves the error handler below the function. With the text pushed, the stack is handler,
  // function, text, which puts the handler at -3 for lua_pcall.
  lua_insert(L, -2);
  PushLuaString(L, text);
  // The result is ignored on purpose of order: an error inside LuaErrorMessage is not reported
  // through ReportFailure again, so the reporting cannot loop.
  lua_pcall(L, 1, 0, -3);
}

// Calls the global named name + suffix with the arguments push leaves on
// the stack (it returns their count), protected.
template <class PushArgs>
void CallControlFunction(const TString& name, const char* suffix, PushArgs push) {
  // The suffix is appended as it stands: "Play" with "_SetText" looks up the global
  // "Play_SetText".
  const TString global = name + TString(suffix);
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogPrintf("%s: no script to run it in", global);
    return;
  }
  TLuaStackGuard guard(L);
  lua_checkstack(L, 8);
  PushLuaString(L, global);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_isfunction(L, -1)) {
    // Follows Lua's own wording for such a call. When "Play_SetText" does not exist, the text is
    // "attempt to call global `Play_SetText' (a nil value)".
    const TString what =
        TString::Format("attempt to call global `%s' (a %s value)", global, lua_typename(L, lua_type(L, -1)));
    ReportFailure(L, what, global);
    return;
  }
  // The function is already on the stack, so push must leave exactly as many values above it as it
  // returns; a wrong count would make RunFunction take another slot for the function.
  const int count = push(L);
  if (script->RunFunction(count, 0) != 0) {
    // A script can raise any value as an error. lua_tostring gives null for a table or nil, hence
    // the substitute text.
    const char* error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error without text)";
    ReportFailure(L, TString(error), global);
  }
}

// Pushes a real boolean rather than 0 or 1, because Lua treats the number 0 as true and a false
// flag would arrive as set.
void CallWithFlag(const TString& name, const char* suffix, bool flag) {
  CallControlFunction(name, suffix, [flag](lua_State* L) {
    lua_pushboolean(L, flag ? 1 : 0);
    return 1;
  });
}

}  // namespace

cControlCommands::cControlCommands() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogWrite("control commands: no script to bind them in");
    return;
  }
  TLuaBindingScope*& scope = Bindings();
  // Reached when the instance is destroyed and made again for the same script state: the earlier
  // bindings still hold, so nothing is bound twice.
  if (scope && scope->GetState() == L) return;  // bound already
  // The old scope goes before the new one is made, so at most one set of bindings exists. On the
  // first run this deletes null, which does nothing.
  delete scope;
  scope = new TLuaBindingScope(L);
  scope->Bind("ActivateControl", &cControlCommands::ActivateControl);
  scope->Bind("DeactivateControl", &cControlCommands::DeactivateControl);
  scope->Bind("ShowControl", &cControlCommands::ShowControl);
  scope->Bind("HideControl", &cControlCommands::HideControl);
  scope->Bind("EnableControl", &cControlCommands::EnableControl);
  scope->Bind("DisableControl", &cControlCommands::DisableControl);
  scope->Bind("Invoke_SetClickable", &cControlCommands::Invoke_SetClickable);
  scope->Bind("Invoke_SetLocked", &cControlCommands::Invoke_SetLocked);
  scope->Bind("Invoke_SetVisible", &cControlCommands::Invoke_SetVisible);
  scope->Bind("Invoke_SetPosition", &cControlCommands::Invoke_SetPosition);
  scope->Bind("Invoke_SetText", &cControlCommands::Invoke_SetText);
  scope->Bind("Invoke_StartCurveCallBack", &cControlCommands::Invoke_StartCurveCallBack);
  scope->Bind("Invoke_StartCurveInfinite", &cControlCommands::Invoke_StartCurveInfinite);
}

cControlCommands* cControlCommands::Create() {
  // An existing instance is returned without another try at binding. If it was made before there
  // was a script, only Destroy followed by Create binds the functions.
  if (gInstance) return gInstance;
  static bool registered = false;
  // The flag outlives the instance, so repeated Destroy and Create pairs register the exit
  // function once.
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  gInstance = new cControlCommands();
  return gInstance;
}

cControlCommands* cControlCommands::GetInstance() { return gInstance; }

void cControlCommands::Destroy() {
  delete gInstance;
  // Clearing the pointer lets Create build a new instance and makes a second Destroy, such as the
  // one at exit, do nothing.
  gInstance = nullptr;
}

// ---- posters ----------------------------------------------------------------------

void cControlCommands::ActivateControl(const TString& name) { Post(kControlActivate, name); }
void cControlCommands::DeactivateControl(const TString& name) { Post(kControlDeactivate, name); }
void cControlCommands::ShowControl(const TString& name) { Post(kControlShow, name); }
void cControlCommands::HideControl(const TString& name) { Post(kControlHide, name); }
void cControlCommands::ForceShowControl(const TString& name) { Post(kControlForceShow, name); }
void cControlCommands::ForceHideControl(const TString& name) { Post(kControlForceHide, name); }
void cControlCommands::EnableControl(const TString& name) { Post(kControlEnable, name); }
void cControlCommands::DisableControl(const TString& name) { Post(kControlDisable, name); }

// ---- per-control functions -------------------------------------------------------

void cControlCommands::Invoke_SetClickable(const TString& name, bool flag) {
  CallWithFlag(name, "_SetClickable", flag);
}

void cControlCommands::Invoke_SetLocked(const TString& name, bool flag) {
  CallWithFlag(name, "_SetLocked", flag);
}

void cControlCommands::Invoke_SetVisible(const TString& name, bool flag) {
  CallWithFlag(name, "_SetVisible", flag);
}

void cControlCommands::Invoke_SetPosition(const TString& name, int x, int y) {
  // The order of the pushes is the order of the script function's parameters: x first, then y.
  CallControlFunction(name, "_SetPosition", [x, y](lua_State* L) {
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
  });
}

void cControlCommands::Invoke_SetText(const TString& name, const TString& text) {
  CallControlFunction(name, "_SetText", [&text](lua_State* L) {
    PushLuaString(L, text);
    return 1;
  });
}

void cControlCommands::Invoke_StartCurveCallBack(const TString& name, const TString& container,
                                                 const TString& set, const TString& callback) {
  // Capturing by reference is enough because push runs before CallControlFunction returns and is
  // not kept.
  CallControlFunction(name, "_StartCurveCallBack", [&](lua_State* L) {
    PushLuaString(L, container);
    PushLuaString(L, set);
    PushLuaString(L, callback);
    return 3;
  });
}

void cControlCommands::Invoke_StartCurveInfinite(const TString& name, const TString& container,
                                                 const TString& set, int startTime) {
  CallControlFunction(name, "_StartCurveInfinite", [&](lua_State* L) {
    PushLuaString(L, container);
    PushLuaString(L, set);
    lua_pushnumber(L, startTime);
    return 3;
  });
}
