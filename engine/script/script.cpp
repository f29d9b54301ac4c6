/*
 * Runs Lua text, compiled chunks and script files on a state that a TScript either owns or
 * borrows, and lets a script carry on as a coroutine over several steps. The entry points load
 * code and pass it to RunFunction, which makes the protected call; a function returned as the
 * single result is then resumed as a coroutine, and Step resumes it again while it stays parked.
 * The suspended_ flag records that parking. Error reporting compares the built-in handler's count
 * before and after a run, as that handler leaves nil as the error value.
 */
#include "engine/script/script.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/files/file_index.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lualib.h"
#include "engine/script/binding.h"
#include "engine/script/script_code.h"
#include "engine/script/state_record.h"

namespace {

// One path serves all scripts of the process. A change reaches a state's LUA_PATH at its next
// DoLuaString or RunLuaChunk, while RunScript reads the path directly.
TString& SearchPath() {
  static TString path("assets/?;?;../?;../../?");
  return path;
}

// Written for DebugOut: DumpTable's text goes nowhere unless a script
// replaces DebugOut.
const char kDumpTableText[] = R"(
function _Internal_DumpEntry(key, value, indent)
  local pad = string.rep(" ", indent)
  if type(value) == "table" then
    return pad .. tostring(key) .. " -> {\n" .. _Internal_DumpTable(value, indent + 2) .. pad .. "}\n"
  end
  return pad .. tostring(key) .. " -> " .. tostring(value) .. "\n"
end

function _Internal_DumpTable(t, indent)
  if indent > 10 then
    return string.rep(" ", indent) .. "...\n"
  end
  local lines = {}
  table.foreach(t, function(k, v) table.insert(lines, _Internal_DumpEntry(k, v, indent)) end)
  _accumulated_table_data = table.concat(lines)
  return _accumulated_table_data
end

function DumpTable(t)
  DebugOut("Dump Table: \n" .. _Internal_DumpTable(t, 2))
  _accumulated_table_data = ""
end
)";

// Binds a function to the values it was given, for a later start without
// arguments.
const char kGetClosureText[] =
    "function GetClosure(f, ...) local a = arg return function() return f(unpack(a)) end end";

void DebugOut(const TString&) {}

// t[1] .. t[n] as n results, n = lua_tablesize(t).
int Toparams(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  int n = lua_tablesize(L, 1);
  if (n <= 0) return 0;
  if (!lua_checkstack(L, n)) luaL_error(L, "toparams: too many values (%d)", n);
  for (int i = 1; i <= n; ++i) lua_rawgeti(L, 1, i);
  return n;
}

void SetGlobal(lua_State* L, const char* name) {
  // Raw: a metatable a script put on the globals cannot run here.
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

void GetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
}

void SetLuaPathGlobal(lua_State* L) {
  const TString path = GetLuaSearchPath();
  lua_pushlstring(L, path.CStr(), path.Length());
  SetGlobal(L, "LUA_PATH");
}

const char* TopText(lua_State* L) {
  const char* text = lua_gettop(L) > 0 ? lua_tostring(L, -1) : nullptr;
  return text ? text : "(no message)";
}

// Pushes GetClosure, defining it first when a script has not (or removed it).
void PushGetClosure(lua_State* L) {
  GetGlobal(L, "GetClosure");
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  if (luaL_loadbuffer(L, kGetClosureText, sizeof kGetClosureText - 1, "GetClosure") == 0) {
    PushLuaErrorHandler(L);
    lua_insert(L, -2);
    lua_pcall(L, 0, 0, -2);
  }
  lua_pop(L, 1);
  GetGlobal(L, "GetClosure");
}

}  // namespace

TString GetLuaSearchPath() { return SearchPath(); }
void SetLuaSearchPath(const TString& path) { SearchPath() = path; }

// ---- construction ----------------------------------------------------------------

TScript::TScript(lua_State* L) : TAnimTask(nullptr) {
  Stop();
  if (!L) {
    L_ = lua_open();
    ownsState_ = true;
    record_ = GetLuaStateRecord(L_);
    record_->SetMainScript(this);
    lua_pushlightuserdata(L_, this);
    SetGlobal(L_, "_SCRIPT");
  } else {
    L_ = L;
    record_ = GetLuaStateRecord(L_);
  }
  OpenLibraries();
}

TScript::~TScript() {
  // Cleared first so that GetMainScript cannot hand out a script that is being destroyed.
  if (record_->GetMainScript() == this) record_->SetMainScript(nullptr);
  if (ownsState_) {
    if (record_->IsOpen()) {
      record_->ReleasePending();
      lua_close(L_);
    }
  } else {
    thread_.reset();
  }
}

void TScript::OpenLibraries() {
  lua_State* L = L_;
  TLuaStackGuard guard(L);
  lua_checkstack(L, 8);
  luaopen_base(L);
  luaopen_string(L);
  luaopen_table(L);
  lua_pushcfunction(L, LuaAlert);
  SetGlobal(L, "_ALERT");
  LuaBindFunction(L, "DebugOut", &DebugOut);
  lua_pushcfunction(L, Toparams);
  SetGlobal(L, "toparams");
  lua_dobuffer(L, kDumpTableText, sizeof kDumpTableText - 1, "DumpTable");
}

lua_State* TScript::GetState() const { return record_->IsOpen() ? L_ : nullptr; }

TScript* TScript::GetMainScript(lua_State* L) { return GetLuaStateRecord(L)->GetMainScript(); }

void TScript::ReleaseLater(TLuaObjectWrapper* wrapper) { record_->ReleaseLater(wrapper); }

// ---- running ---------------------------------------------------------------------

void TScript::DoLuaString(const TString& code, int length, int results) {
  lua_State* L = L_;
  lua_checkstack(L, 4);
  SetLuaPathGlobal(L);
  int total = static_cast<int>(code.Length());
  // A negative length takes the whole text and one that is too large is cut: for 20 characters, -1
  // and 50 both give 20.
  int size = length < 0 ? total : std::min(length, total);
  const unsigned alerts = LuaAlertCount();
  if (luaL_loadbuffer(L, code.CStr(), static_cast<size_t>(size), code.CStr()) != 0) {
    ReportFailure("parsing", code, alerts);
    return;
  }
  // With results 0 one value is still asked for, because RunFunction starts a coroutine only from
  // a single returned function. That value is dropped here; results the caller did ask for stay on
  // the stack.
  if (RunFunction(0, results == 0 ? 1 : results) == 0) {
    if (results == 0 && lua_gettop(L) > 0) lua_pop(L, 1);
    return;
  }
  ReportFailure("running", code, alerts);
}

std::unique_ptr<TLuaFunction> TScript::CompileLuaString(const TString& code) {
  lua_State* L = L_;
  lua_checkstack(L, 4);
  const unsigned alerts = LuaAlertCount();
  if (luaL_loadbuffer(L, code.CStr(), code.Length(), code.CStr()) != 0) {
    ReportFailure("parsing", code, alerts);
    return nullptr;
  }
  return std::make_unique<TLuaFunction>(L);
}

void TScript::RunLuaChunk(const TLuaFunction& chunk, const TString& code) {
  lua_State* L = L_;
  lua_checkstack(L, 4);
  SetLuaPathGlobal(L);
  const unsigned alerts = LuaAlertCount();
  if (!chunk.PushTo(L)) {
    lua_pop(L, 1);
    return;
  }
  if (RunFunction(0, 1) == 0) {
    if (lua_gettop(L) > 0) lua_pop(L, 1);
    return;
  }
  ReportFailure("running", code, alerts);
}

// A failed load leaves its text on top of the stack, and so does a run whose handler returned a
// string. Otherwise the count taken before the run tells whether LuaAlert saw the error; if it did
// not move, LuaErrorMessage is not called.
void TScript::ReportFailure(const char* phase, const TString& code, unsigned alertsBefore) {
  lua_State* L = L_;
  if (lua_gettop(L) > 0 && lua_isstring(L, -1)) {
    const TString text = TString::Format("Lua Error: %s\n\twhen %s", lua_tostring(L, -1), phase);
    LogPrintf("DoLuaString %s %s", text, code);
    TellErrorHandler(text);
    return;
  }
  // _ALERT, the handler of the run, logged the error and left nil behind:
  // the script's own handler hears of it all the same.
  if (LuaAlertCount() != alertsBefore)
    TellErrorHandler(TString::Format("Lua Error: %s\n\twhen %s", LastLuaAlert(), phase));
}

void TScript::TellErrorHandler(const TString& text) {
  lua_State* L = L_;
  TLuaStackGuard guard(L);
  GetGlobal(L, "LuaErrorMessage");
  if (lua_isnil(L, -1)) return;
  // Protected: an error inside the script's own handler is logged, not fatal.
  PushLuaErrorHandler(L);
  lua_insert(L, -2);
  PushLuaString(L, text);
  TLuaRunScope run(record_.get());
  // The stack holds handler, LuaErrorMessage, text, so -3 is the handler.
  lua_pcall(L, 1, 0, -3);
}

bool TScript::RunScript(const TString& fileName) {
  lua_State* L = L_;
  int top = lua_gettop(L);
  if (fileName.IsEmpty() || !FileExists(fileName)) return false;
  TString error;
  std::shared_ptr<TScriptCode> code = TScriptCode::Get(fileName, GetLuaSearchPath(), &error);
  lua_checkstack(L, 4);
  int status = -1;
  if (code) {
    const std::string& bytes = code->GetCode();
    status = luaL_loadbuffer(L, bytes.data(), bytes.size(), fileName.CStr());
  }
  const unsigned alerts = LuaAlertCount();
  if (status != 0) {
    PushLuaErrorHandler(L);
    if (!code)
      PushLuaString(L, error);
    else
      lua_insert(L, -2);
    // Here the handler is called as an ordinary function with the error as its argument, because
    // no protected run took place that would have called it. The built-in one raises the alert
    // count, and the check below relies on that.
    lua_pcall(L, 1, 0, 0);
    lua_settop(L, top);
    if (LuaAlertCount() != alerts)
      TellErrorHandler(TString::Format("Lua Error: %s\n\twhen parsing %s", LastLuaAlert(), fileName));
    return false;
  }
  status = RunFunction(0, 1);
  if (status != 0) {
    LogPrintf("Failed to run script %s: %d", fileName, status);
    if (LuaAlertCount() != alerts)
      TellErrorHandler(TString::Format("Lua Error: %s\n\twhen running %s", LastLuaAlert(), fileName));
  }
  lua_settop(L, top);
  return status == 0;
}

// Expects the function on the stack with its nargs arguments above it, and uses them up. A result
// of 0 means success, with the return values on the stack unless a returned function was started
// as a coroutine; any other result is a Lua status, with the error value on top.
int TScript::RunFunction(int nargs, int nresults) {
  lua_State* L = L_;
  record_->ReleasePendingIfIdle();
  // Leaves room for the function itself: with 3 values on the stack, nargs 5 becomes 2.
  nargs = std::clamp(nargs, 0, std::max(lua_gettop(L) - 1, 0));
  lua_checkstack(L, 4);
  if (IsSuspended() && nresults <= 1) {
    // A state parked in a yield cannot run a call that yields: bind the
    // function to its arguments and offer the closure to StartClosure. (A
    // call nested in a run of the parked state is run as it stands.)
    int fn = lua_gettop(L) - nargs;
    PushLuaErrorHandler(L);
    lua_insert(L, fn);
    PushGetClosure(L);
    lua_insert(L, fn + 1);
    int status;
    {
      TLuaRunScope run(record_.get());
      // GetClosure takes the function as well as its arguments, hence nargs + 1. With height 5 and
      // nargs 2, fn is 3 and the order becomes handler at 3, GetClosure at 4, the function at 5
      // and its arguments at 6 and 7.
      status = lua_pcall(L, nargs + 1, 1, fn);
    }
    lua_remove(L, fn);
    if (status != 0) return status;
    // The wrapper keeps the closure in the registry, so it can be pushed a second time after
    // StartClosure has popped the first copy.
    TLuaFunction closure(L);
    closure.PushTo(L);
    if (StartClosure()) return 0;
    closure.PushTo(L);
    nargs = 0;
  }
  int fn = lua_gettop(L) - nargs;
  PushLuaErrorHandler(L);
  lua_insert(L, fn);
  int status;
  {
    TLuaRunScope run(record_.get());
    status = lua_pcall(L, nargs, nresults, fn);
  }
  lua_remove(L, fn);
  if (status != 0) {
    if (nresults > 1)
      LogPrintf("TScript::RunFunction failure. Too many return results? (%d, FAILURE CODE %d)", nresults,
                status);
    return status;
  }
  if (!suspended_ && nresults == 1 && lua_isfunction(L, -1)) {
    // A returned function runs as a coroutine on this script's state.
    if (GetTimeSinceDue() == -1) Schedule(0, true, true, false);
    if (ResumeCounted(0) != 0) LogPrintf("lua_resume error: %s", TopText(L));
  }
  return 0;
}

int TScript::ResumeCounted(int nargs) {
  TLuaRunScope run(record_.get());
  suspended_ = false;
  int status = lua_resume(L_, nargs);
  lua_Debug ar;
  // A zero status covers both finishing and yielding. Only a coroutine that yielded still has an
  // active call at level 0, so lua_getstack tells them apart.
  suspended_ = status == 0 && lua_getstack(L_, 0, &ar) != 0;
  return status;
}

int TScript::Resume(int nargs, TString* error) {
  record_->ReleasePendingIfIdle();
  int status = ResumeCounted(nargs);
  if (status != 0) {
    if (error) {
      *error = TopText(L_);
    } else {
      LogPrintf("lua_resume ERROR: %s", TopText(L_));
    }
    lua_pop(L_, 1);
  }
  return status;
}

bool TScript::IsSuspended() const {
  lua_State* L = suspended_ ? GetState() : nullptr;
  return L && lua_isyielded(L) != 0;
}

// Resumes a parked coroutine once, without arguments. The task is stopped when nothing is parked,
// when the resume fails and when the coroutine ends; after another yield it is left alone for a
// later step. The answer is true in every case.
bool TScript::Step() {
  // A parked coroutine running a nested call is resumed at a later step.
  if (suspended_ && !IsSuspended()) return true;
  // Only a parked coroutine is resumed: resuming a state at rest would
  // start whatever value happens to lie on top of its stack.
  if (!suspended_ || Resume(0) != 0 || !suspended_) Stop();
  return true;
}

bool TScript::StartClosure() {
  lua_pop(L_, 1);
  return false;
}

std::unique_ptr<TScript> TScript::NewThread() {
  auto thread = std::make_unique<TLuaThread>(L_);
  auto script = std::make_unique<TScript>(thread->GetState());
  // The constructor treated the coroutine as a borrowed state. Moving the handle in keeps the
  // coroutine from being collected while the script lives, and lets RestartThread accept this
  // script.
  script->thread_ = std::move(thread);
  return script;
}

bool TScript::RestartThread() {
  if (!thread_ || !GetState()) return false;
  lua_resetthread(L_);
  suspended_ = false;
  Stop();
  return true;
}

// ---- values ----------------------------------------------------------------------

double TScript::PopNumber() {
  double n = lua_gettop(L_) > 0 ? lua_tonumber(L_, -1) : 0.0;
  if (lua_gettop(L_) > 0) lua_pop(L_, 1);
  return n;
}

TString TScript::PopString() {
  TString s = GetLuaString(L_, lua_gettop(L_));
  if (lua_gettop(L_) > 0) lua_pop(L_, 1);
  return s;
}

TColor TScript::PopColor() {
  float c[4] = {0, 0, 0, 0};
  if (lua_gettop(L_) > 0 && lua_istable(L_, -1)) {
    lua_checkstack(L_, 1);
    for (int i = 0; i < 4; ++i) {
      // Raw reads in the order r, g, b, a. A missing element counts as 0, so {1, 0.5} gives (1,
      // 0.5, 0, 0).
      lua_rawgeti(L_, -1, i + 1);
      c[i] = LuaNumberToFloat(lua_tonumber(L_, -1));
      lua_pop(L_, 1);
    }
  }
  if (lua_gettop(L_) > 0) lua_pop(L_, 1);
  return TColor(c[0], c[1], c[2], c[3]);
}

bool PopLuaBool(lua_State* L) {
  if (lua_gettop(L) <= 0) return false;
  bool result = false;
  switch (lua_type(L, -1)) {
    case LUA_TNIL: break;
    case LUA_TBOOLEAN: result = lua_toboolean(L, -1) != 0; break;
    // The number 0 counts as false here, unlike in Lua itself and in TLuaTable::GetBool, where it
    // is true.
    case LUA_TNUMBER: result = lua_tonumber(L, -1) != 0; break;
    case LUA_TSTRING:
    case LUA_TWSTRING: LogPrintf("PopBool used on lua string %s", GetLuaString(L, -1)); break;
    default:
      LogPrintf("PopBool used on a type that isn't a number, a boolean, or nil. (type: %d)", lua_type(L, -1));
      break;
  }
  lua_pop(L, 1);
  return result;
}

bool TScript::PopBool() { return L_ ? PopLuaBool(L_) : false; }

void TScript::SetGlobalString(const char* name, const TString& value) {
  lua_checkstack(L_, 2);
  PushLuaString(L_, value);
  SetGlobal(L_, name);
}

std::unique_ptr<TLuaTable> TScript::GetGlobalTable(const char* name) {
  lua_checkstack(L_, 2);
  GetGlobal(L_, name);
  if (!lua_istable(L_, -1)) {
    lua_pop(L_, 1);
    return nullptr;
  }
  // The wrapper takes the table off the stack, so the height is unchanged on both paths.
  return std::make_unique<TLuaTable>(L_);
}
