// TScript: a task that runs script code in a state it owns, or on a
// coroutine of another script's state.
//
// Every state gets the base, string and table libraries and the globals
// _ALERT (logs "Lua error: %s"), DebugOut (discards its text), toparams,
// DumpTable (with its helpers) and _SCRIPT. Script errors never reach the
// caller as failures: protected calls log them through _ALERT, and the
// optional script function LuaErrorMessage hears about every failed
// DoLuaString and script file run, parse and run-time errors alike (it is
// itself called protected).
//
// A script function that a run returns is started as a coroutine on the
// script's own state; the task then resumes it on every tick until it ends.
#pragma once

#include <memory>

#include "engine/core/color.h"
#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/lua/lua.h"
#include "engine/script/lua_wrappers.h"

class TLuaStateRecord;

// The process-wide module search path (initially "assets/?;?;../?;../../?"),
// handed to every run as the global LUA_PATH.
TString GetLuaSearchPath();
void SetLuaSearchPath(const TString& path);

// Pops the value on top of L as a boolean: nil false, a boolean itself, a
// number true unless 0; a string (logged "PopBool used on lua string %s")
// and any other type (logged with its type number) false. An empty stack
// gives false.
bool PopLuaBool(lua_State* L);

class TScript : public TAnimTask {
 public:
  // Without a state: creates one and becomes its main script. With one:
  // runs in it (a coroutine state, typically). The task starts stopped.
  explicit TScript(lua_State* L = nullptr);
  ~TScript() override;
  TScript(const TScript&) = delete;
  TScript& operator=(const TScript&) = delete;

  // Resumes the coroutine once per due tick; stops when it is over.
  bool Step() override;
  // Asked to start the closure on top of the stack as a coroutine. This
  // version pops it and refuses.
  virtual bool StartClosure();

  void OpenLibraries();

  // Runs code (length -1: the whole text). With results 0 the stack is left
  // as it was; otherwise that many results stay on the stack. Failures are
  // logged (a run-time error once, by _ALERT) and passed to LuaErrorMessage;
  // the error value stays on the stack.
  void DoLuaString(const TString& code, int length = -1, int results = 0);
  // DoLuaString in two halves, for code run again and again: the chunk
  // compiled once and kept (none when it does not parse, reported as
  // DoLuaString reports it), then run as DoLuaString runs it (results 0;
  // code names it in the reports).
  std::unique_ptr<TLuaFunction> CompileLuaString(const TString& code);
  void RunLuaChunk(const TLuaFunction& chunk, const TString& code);
  // Runs a script file (compiled once and shared through the asset cache).
  // False for an empty or missing name (silently) and for a file that does
  // not compile or fails.
  bool RunScript(const TString& fileName);
  // Calls the function below the nargs arguments on top of the stack;
  // returns the call status (0 = success). A function returned as the only
  // result is started as a coroutine.
  int RunFunction(int nargs, int nresults);
  // Resumes the coroutine with nargs values; returns the resume status.
  // A failure is logged, or, with error given, its message is stored there
  // instead.
  int Resume(int nargs, TString* error = nullptr);
  // A new script running on a new coroutine of this script's state.
  std::unique_ptr<TScript> NewThread();
  // A script of NewThread only, and not while it runs: its coroutine goes
  // back to its start (whatever call was parked in it is dropped) and the
  // task stops, as NewThread leaves a new one; false for any other script.
  bool RestartThread();
  void ReleaseLater(TLuaObjectWrapper* wrapper);
  // True while the state is a coroutine parked in a yield. A call that
  // native code makes on the parked state meanwhile (a window's handler run
  // from an update, say) runs it: it is not parked until that call returns,
  // and a resume then would fail and leave the coroutine's wait behind.
  bool IsSuspended() const;

  double PopNumber();
  TString PopString();
  // Elements 1 to 4 of the table on top as r, g, b, a (0 when missing).
  TColor PopColor();
  // The value on top as a boolean (PopLuaBool).
  bool PopBool();
  // Sets a global to a string (stack unchanged).
  void SetGlobalString(const char* name, const TString& value);
  // The global as a table wrapper, or none when it is not a table.
  std::unique_ptr<TLuaTable> GetGlobalTable(const char* name);

  // The state this script runs in (null once its main state was closed).
  lua_State* GetState() const;
  // The script that created L's state, if it still exists.
  static TScript* GetMainScript(lua_State* L);

 protected:
  TLuaStateRecord* Record() const { return record_.get(); }

 private:
  // Resumes L with nargs values counted as a run; updates the suspended
  // flag.
  int ResumeCounted(int nargs);
  // Logs a failed DoLuaString and tells LuaErrorMessage. A run that failed
  // with nil as its error value takes the text _ALERT logged since
  // alertsBefore (and is not logged twice).
  void ReportFailure(const char* phase, const TString& code, unsigned alertsBefore);
  // Calls the script's LuaErrorMessage with the text, protected.
  void TellErrorHandler(const TString& text);

  lua_State* L_;
  bool ownsState_ = false;
  bool suspended_ = false;
  std::unique_ptr<TLuaThread> thread_;
  std::shared_ptr<TLuaStateRecord> record_;
};
