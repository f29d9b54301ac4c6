// Native bookkeeping kept per script state.
//
// Native code holds script values long after the code that made them has
// returned, sometimes after the state itself was closed or the coroutine it
// was made on was collected. Every main thread therefore gets one record,
// shared by the wrappers and bindings made on it: it says whether the state
// is still open, which TScript owns it, which wrappers wait for release and
// how deeply runs are nested. A finaliser kept in the state's registry marks
// the record closed when lua_close runs, whoever calls it.
#pragma once

#include <memory>
#include <vector>

#include "engine/lua/lua.h"

class TScript;
class TLuaObjectWrapper;

class TLuaStateRecord {
 public:
  explicit TLuaStateRecord(lua_State* main) : main_(main) {}
  ~TLuaStateRecord();
  TLuaStateRecord(const TLuaStateRecord&) = delete;
  TLuaStateRecord& operator=(const TLuaStateRecord&) = delete;

  // The main thread, or null once the state was closed.
  lua_State* GetMainThread() const { return main_; }
  bool IsOpen() const { return main_ != nullptr; }

  // The TScript that created the state (null for states made elsewhere and
  // after that script is gone).
  TScript* GetMainScript() const { return mainScript_; }
  void SetMainScript(TScript* script) { mainScript_ = script; }

  // Wrappers to delete before the next outermost run (see TScript).
  void ReleaseLater(TLuaObjectWrapper* wrapper);
  // Deletes the pending wrappers unless a run is in progress on the state.
  void ReleasePendingIfIdle();
  // Deletes the pending wrappers.
  void ReleasePending();
  std::size_t GetPendingCount() const { return pending_.size(); }

  // Runs of script code (calls, resumes, bindings holding script values)
  // currently in progress on the state.
  int GetRunDepth() const { return runDepth_; }
  void EnterRun() { ++runDepth_; }
  void LeaveRun() { --runDepth_; }

  // Called by the registry finaliser: the state is being closed.
  void MarkClosed();

 private:
  lua_State* main_;
  TScript* mainScript_ = nullptr;
  std::vector<TLuaObjectWrapper*> pending_;
  int runDepth_ = 0;
};

// The record of the state L belongs to (any of its threads), created on first
// use. Never null for a valid L.
std::shared_ptr<TLuaStateRecord> GetLuaStateRecord(lua_State* L);

// Counts one run in progress for its lifetime.
class TLuaRunScope {
 public:
  explicit TLuaRunScope(TLuaStateRecord* record) : record_(record) { record_->EnterRun(); }
  ~TLuaRunScope() { record_->LeaveRun(); }
  TLuaRunScope(const TLuaRunScope&) = delete;
  TLuaRunScope& operator=(const TLuaRunScope&) = delete;

 private:
  TLuaStateRecord* record_;
};
