// Native handles on script values.
//
// A wrapper keeps one script value alive in the registry, under a
// light-userdata key equal to the wrapper's own address, so a wrapper can
// be neither copied nor moved. Wrappers work through the main thread of
// their state: the coroutine they were made on may be collected long before
// them. Once the state is closed every wrapper is inert: reads give their
// defaults, pushes push nothing (or nil onto a state given explicitly) and
// deleting it touches nothing.
//
// Reads that can run script code (an __index metamethod, lua_next over a
// key that was removed) run protected: a failure is logged and the read
// gives its default, whether or not a script is running.
#pragma once

#include <memory>

#include "engine/core/color.h"
#include "engine/core/tstring.h"
#include "engine/lua/lua.h"

class TLuaStateRecord;

class TLuaObjectWrapper {
 public:
  // Takes the value on top of L's stack (popping it).
  explicit TLuaObjectWrapper(lua_State* L);
  virtual ~TLuaObjectWrapper();
  TLuaObjectWrapper(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper& operator=(const TLuaObjectWrapper&) = delete;
  TLuaObjectWrapper(TLuaObjectWrapper&&) = delete;
  TLuaObjectWrapper& operator=(TLuaObjectWrapper&&) = delete;

  // The main thread of the wrapper's state, or null once it was closed.
  lua_State* GetState() const;
  bool IsAlive() const { return GetState() != nullptr; }

  // Pushes the value onto the main thread; false (nothing pushed) once the
  // state is closed.
  bool Push() const;
  // Pushes the value onto L, a thread of the same state; pushes nil and
  // returns false when the wrapper's state is closed or is another one.
  bool PushTo(lua_State* L) const;
  // The value as lua_tostring gives it ("" for values without a text form).
  TString ToString() const;
  // Hands the wrapper to its state's release list: it is deleted before
  // the next outermost script run on that state (or when the state closes).
  void ReleaseLater();

 protected:
  TLuaStateRecord* Record() const { return record_.get(); }

 private:
  std::shared_ptr<TLuaStateRecord> record_;
};

class TLuaFunction : public TLuaObjectWrapper {
 public:
  using TLuaObjectWrapper::TLuaObjectWrapper;
  ~TLuaFunction() override = default;

  // Calls the function protected, with no arguments, on the main thread; a
  // failure goes to the state's _ALERT. The stack is left as it was found.
  // False when the value is not a function, the state is closed or the call
  // failed.
  bool Call() const;
};

class TLuaTable : public TLuaObjectWrapper {
 public:
  using TLuaObjectWrapper::TLuaObjectWrapper;
  ~TLuaTable() override = default;

  // Wraps a copy of the value at index of L (nil for an index above the
  // top) and hands it to the release list: the table is valid until the
  // state's next outermost run. The caller must not delete it.
  static TLuaTable* FromStack(lua_State* L, int index);

  // Push table[name] (table[index]) onto the main thread when it is not
  // nil and return true; otherwise leave the stack alone and return false.
  bool PushField(const char* name) const;
  bool PushElement(int index) const;

  // lua_tostring of the field; the default when the field is nil.
  TString GetString(const char* name, const TString& fallback) const;
  TString GetStringAt(int index, const TString& fallback) const;
  // lua_tonumber of the field (0 for a value that is not a number); the
  // default when the field is nil.
  double GetNumber(const char* name, double fallback) const;
  double GetNumberAt(int index, double fallback) const;
  // The field's truth value; the default when the field is nil.
  bool GetBool(const char* name, bool fallback) const;
  // The field wrapped when it is a function (a table), else none.
  std::unique_ptr<TLuaFunction> GetFunction(const char* name) const;
  std::unique_ptr<TLuaTable> GetTable(const char* name) const;
  std::unique_ptr<TLuaTable> GetTableAt(int index) const;
  // The sub-table at index read as {r, g, b, a}; a missing element takes the
  // default's component; the default itself without a sub-table.
  TColor GetColorAt(int index, const TColor& fallback) const;
  // One traversal step. key holds the previous key (empty to start); it is
  // replaced by the next key, and the value is returned. At the end (or
  // when the step fails) key is emptied and none is returned.
  std::unique_ptr<TLuaObjectWrapper> Next(std::unique_ptr<TLuaObjectWrapper>& key) const;

 private:
  // Pushes table[key] onto the main thread, where key is on top of the main
  // thread's stack (popped). A failed read logs and pushes nil. False when
  // the state is closed (nothing pushed).
  bool PushProtectedGet() const;
};

// A coroutine on a state, kept alive while this object lives.
class TLuaThread {
 public:
  explicit TLuaThread(lua_State* L);
  virtual ~TLuaThread() = default;
  TLuaThread(const TLuaThread&) = delete;
  TLuaThread& operator=(const TLuaThread&) = delete;
  TLuaThread(TLuaThread&&) = delete;
  TLuaThread& operator=(TLuaThread&&) = delete;

  // The coroutine's own state, or null once the main state was closed.
  lua_State* GetState() const { return wrapper_->IsAlive() ? thread_ : nullptr; }

 private:
  lua_State* thread_;
  std::unique_ptr<TLuaObjectWrapper> wrapper_;
};

// Restores the stack height of a state when it goes out of scope.
class TLuaStackGuard {
 public:
  explicit TLuaStackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~TLuaStackGuard() { lua_settop(L_, top_); }
  TLuaStackGuard(const TLuaStackGuard&) = delete;
  TLuaStackGuard& operator=(const TLuaStackGuard&) = delete;
  TLuaStackGuard(TLuaStackGuard&&) = delete;
  TLuaStackGuard& operator=(TLuaStackGuard&&) = delete;

 private:
  lua_State* L_;
  int top_;
};

// Pushes the state's error handler for protected calls: the global _ALERT
// when it is a function, else the built-in one that logs "Lua error: %s".
void PushLuaErrorHandler(lua_State* L);
// The built-in handler: logs "Lua error: %s" with its last argument and
// keeps that text. As the handler of a protected call it leaves nil as the
// error value, so callers that report a failure further take the text from
// here.
int LuaAlert(lua_State* L);
// How many texts the built-in handler has logged, and the last of them
// (main thread only).
unsigned LuaAlertCount();
TString LastLuaAlert();
