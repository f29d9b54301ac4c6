// Native functions bound as script globals.
//
// An object offers its member functions to scripts through a
// TLuaBindingScope: each Bind stores a global holding a native closure over
// a small binding record (the object, the member and a live flag). The call
// adapter for each signature is a template instance; it converts the
// arguments by the tables below, calls the member (or free function) and
// pushes the result. When the scope is destroyed it marks its records dead,
// so a closure that a script kept (local f = Foo) raises a script error
// naming the function instead of calling a dead object, and it clears each
// name only while that name still holds its own closure.
//
// Parameter conversion (argument k is stack slot k + 1):
//   TString           lua_tostring of the slot (numbers as "%.14g"); "" for
//                     anything else and for a missing argument
//   int, unsigned     lua_tonumber truncated toward zero, saturated to the
//                     type's range; NaN and missing give 0
//   float             lua_tonumber, saturated to the float range; NaN gives 0
//   double            lua_tonumber (0 when missing)
//   bool              false only for nil, false and a missing argument
//   TLuaTable*        TLuaTable::FromStack (nil for a missing argument); valid
//                     until the next outermost run, never deleted by the callee
//   TMessage*         GetLuaMessage: the message of a script message, else none
//   lua_State*        (only as the single parameter of a function returning
//                     int) the state itself: a raw binding reads its own
//                     arguments and returns its result count
// Results: void pushes nothing; TString, bool and numbers push one value
// (unsigned values stay positive); TMessage* pushes a script message that
// owns it (nil for none).
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/saturate.h"
#include "engine/core/tstring.h"
#include "engine/lua/lua.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/message.h"

class TLuaStateRecord;

// ---- string conversions ----------------------------------------------------------

// Pushes the text of s (its full byte length).
void PushLuaString(lua_State* L, const TString& s);
// lua_tostring of the value at index as a new TString ("" for values that
// are neither strings nor numbers, and for an index above the top).
TString GetLuaString(lua_State* L, int index);
// The same for an argument of a bound function: a short text met again (a
// name written in the script) shares the buffer kept from its last call on
// the thread that bound functions run on, so the call takes no heap block.
TString GetLuaArgString(lua_State* L, int index);

// ---- number conversions ----------------------------------------------------------

// Truncated toward zero; NaN gives 0, values beyond the range saturate.
inline int LuaNumberToInt(double v) { return SaturateToInt(v); }
inline unsigned LuaNumberToUnsigned(double v) { return SaturateCast<unsigned>(v); }
// NaN gives 0; values beyond the float range (infinities included) saturate
// to the largest finite float of their sign.
inline float LuaNumberToFloat(double v) {
  if (std::isnan(v)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v >= kMax) return std::numeric_limits<float>::max();
  if (v <= -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(v);
}

namespace lua_binding {

// ---- argument and result conversion ----------------------------------------------

inline bool Missing(lua_State* L, int index) { return index > lua_gettop(L); }

template <class T>
struct Arg;

template <>
struct Arg<TString> {
  static TString Get(lua_State* L, int i) { return GetLuaArgString(L, i); }
};
template <>
struct Arg<int> {
  static int Get(lua_State* L, int i) { return Missing(L, i) ? 0 : LuaNumberToInt(lua_tonumber(L, i)); }
};
template <>
struct Arg<unsigned> {
  static unsigned Get(lua_State* L, int i) {
    return Missing(L, i) ? 0u : LuaNumberToUnsigned(lua_tonumber(L, i));
  }
};
template <>
struct Arg<float> {
  static float Get(lua_State* L, int i) {
    return Missing(L, i) ? 0.0f : LuaNumberToFloat(lua_tonumber(L, i));
  }
};
template <>
struct Arg<double> {
  static double Get(lua_State* L, int i) { return Missing(L, i) ? 0.0 : lua_tonumber(L, i); }
};
template <>
struct Arg<bool> {
  static bool Get(lua_State* L, int i) { return !Missing(L, i) && lua_toboolean(L, i) != 0; }
};
template <>
struct Arg<TLuaTable*> {
  static TLuaTable* Get(lua_State* L, int i) { return TLuaTable::FromStack(L, i); }
};
template <>
struct Arg<TMessage*> {
  static TMessage* Get(lua_State* L, int i) { return Missing(L, i) ? nullptr : GetLuaMessage(L, i); }
};

template <class T>
struct Result;

template <>
struct Result<TString> {
  static int Push(lua_State* L, const TString& v) {
    PushLuaString(L, v);
    return 1;
  }
};
template <>
struct Result<bool> {
  static int Push(lua_State* L, bool v) {
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
  }
};
template <>
struct Result<int> {
  static int Push(lua_State* L, int v) {
    lua_pushnumber(L, v);
    return 1;
  }
};
template <>
struct Result<unsigned> {
  static int Push(lua_State* L, unsigned v) {
    lua_pushnumber(L, static_cast<double>(v));
    return 1;
  }
};
template <>
struct Result<float> {
  static int Push(lua_State* L, float v) {
    lua_pushnumber(L, v);
    return 1;
  }
};
template <>
struct Result<double> {
  static int Push(lua_State* L, double v) {
    lua_pushnumber(L, v);
    return 1;
  }
};
template <>
struct Result<TMessage*> {
  static int Push(lua_State* L, TMessage* v) {
    PushLuaMessage(L, v);
    return 1;
  }
};

template <class T>
using Plain = std::remove_cvref_t<T>;

template <class... A>
inline constexpr bool kHoldsTables = (std::is_same_v<Plain<A>, TLuaTable*> || ...);

// A raw binding: int f(lua_State*).
template <class R, class... A>
inline constexpr bool kIsRaw = std::is_same_v<R, int> && sizeof...(A) == 1 &&
                               (std::is_same_v<Plain<A>, lua_State*> && ...);

// ---- records ---------------------------------------------------------------------

// The first member of every binding record.
struct RecordHeader {
  bool alive = true;
};

template <class C, class M>
struct MemberRecord {
  RecordHeader header;
  C* object;
  M member;
};

template <class F>
struct FreeRecord {
  RecordHeader header;
  F function;
};

// Raises "<name>: called after its object was destroyed" (name = upvalue 2).
[[noreturn]] void RaiseDeadBinding(lua_State* L);
// Counts a run on L's state while a binding holding script tables runs.
class TBindingRunScope {
 public:
  explicit TBindingRunScope(lua_State* L);
  ~TBindingRunScope();
  TBindingRunScope(const TBindingRunScope&) = delete;
  TBindingRunScope& operator=(const TBindingRunScope&) = delete;

 private:
  std::shared_ptr<TLuaStateRecord> record_;
};

template <class Record>
Record* GetRecord(lua_State* L) {
  auto* record = static_cast<Record*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (!record || !record->header.alive) RaiseDeadBinding(L);
  return record;
}

template <class R, class... A, class Call, std::size_t... I>
int Invoke(lua_State* L, Call&& call, std::index_sequence<I...>) {
  if constexpr (kIsRaw<R, A...>) {
    return call(L);
  } else {
    // Braced initialisation converts the arguments strictly in order.
    std::tuple<Plain<A>...> args{Arg<Plain<A>>::Get(L, static_cast<int>(I) + 1)...};
    auto run = [&]() -> decltype(auto) { return std::apply(call, std::move(args)); };
    if constexpr (kHoldsTables<A...>) {
      TBindingRunScope scope(L);
      if constexpr (std::is_void_v<R>) {
        run();
        return 0;
      } else {
        return Result<Plain<R>>::Push(L, run());
      }
    } else if constexpr (std::is_void_v<R>) {
      run();
      return 0;
    } else {
      return Result<Plain<R>>::Push(L, run());
    }
  }
}

template <class C, class M, class R, class... A>
int MemberAdapter(lua_State* L) {
  auto* record = GetRecord<MemberRecord<C, M>>(L);
  C* object = record->object;
  M member = record->member;
  return Invoke<R, A...>(
      L, [object, member](auto&&... a) -> R { return (object->*member)(std::forward<decltype(a)>(a)...); },
      std::index_sequence_for<A...>{});
}

template <class F, class R, class... A>
int FreeAdapter(lua_State* L) {
  F function = GetRecord<FreeRecord<F>>(L)->function;
  return Invoke<R, A...>(
      L, [function](auto&&... a) -> R { return function(std::forward<decltype(a)>(a)...); },
      std::index_sequence_for<A...>{});
}

// Pushes a closure over a new record of type Record built from args, with
// the name as its second upvalue. Returns the record.
template <class Record, class... Args>
Record* PushClosure(lua_State* L, lua_CFunction adapter, const char* name, Args&&... args) {
  static_assert(std::is_trivially_destructible_v<Record>, "records are freed by the collector");
  static_assert(alignof(Record) <= alignof(void*), "userdata areas are pointer-aligned");
  lua_checkstack(L, 3);
  void* area = lua_newuserdata(L, sizeof(Record) < 2 ? 2 : sizeof(Record));
  auto* record = new (area) Record{RecordHeader{}, std::forward<Args>(args)...};
  lua_pushstring(L, name);
  lua_pushcclosure(L, adapter, 2);
  return record;
}

}  // namespace lua_binding

// ---- free functions without a scope -----------------------------------------------

// Stores a global name holding a closure that calls a free function. The
// binding lives as long as the state (for functions that never go away).
// Makes sure the state has its native record (and so its close finaliser)
// before scripts can reach native code.
void PrepareLuaState(lua_State* L);

template <class R, class... A>
void LuaBindFunction(lua_State* L, const char* name, R (*function)(A...)) {
  using F = R (*)(A...);
  PrepareLuaState(L);
  lua_checkstack(L, 4);
  lua_pushstring(L, name);
  lua_binding::PushClosure<lua_binding::FreeRecord<F>>(L, &lua_binding::FreeAdapter<F, R, A...>, name,
                                                       function);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// ---- TLuaBindingScope ------------------------------------------------------------

class TLuaBindingScope {
 public:
  // Binds into the globals of L's state (through its main thread).
  explicit TLuaBindingScope(lua_State* L);
  // Unbind().
  ~TLuaBindingScope();
  TLuaBindingScope(const TLuaBindingScope&) = delete;
  TLuaBindingScope& operator=(const TLuaBindingScope&) = delete;
  TLuaBindingScope(TLuaBindingScope&&) = delete;
  TLuaBindingScope& operator=(TLuaBindingScope&&) = delete;

  // The main thread of the state, or null once it was closed.
  lua_State* GetState() const;

  // Member bindings: object->*member. A member int (C::*)(lua_State*) is a
  // raw binding. Registering an existing name replaces the global.
  template <class C, class R, class... A>
  void Bind(const char* name, C* object, R (C::*member)(A...)) {
    using M = R (C::*)(A...);
    BindMember<C, M, R, A...>(name, object, member);
  }
  template <class C, class R, class... A>
  void Bind(const char* name, C* object, R (C::*member)(A...) const) {
    using M = R (C::*)(A...) const;
    BindMember<C, M, R, A...>(name, object, member);
  }
  // Free function bindings (a free int (*)(lua_State*) is raw).
  template <class R, class... A>
  void Bind(const char* name, R (*function)(A...)) {
    using F = R (*)(A...);
    lua_State* L = GetState();
    if (!L) return;
    auto* record = lua_binding::PushClosure<lua_binding::FreeRecord<F>>(
        L, &lua_binding::FreeAdapter<F, R, A...>, name, function);
    Register(name, &record->header);
  }

  // Marks every record of this scope dead and clears each of its names that
  // still holds this scope's closure. Later Binds start a new set.
  void Unbind();
  // How many names the scope has bound (since the last Unbind).
  std::size_t Size() const { return entries_.size(); }

 private:
  template <class C, class M, class R, class... A>
  void BindMember(const char* name, C* object, M member) {
    lua_State* L = GetState();
    if (!L) return;
    auto* record = lua_binding::PushClosure<lua_binding::MemberRecord<C, M>>(
        L, &lua_binding::MemberAdapter<C, M, R, A...>, name, object, member);
    Register(name, &record->header);
  }
  // The closure is on top of the main thread's stack (popped).
  void Register(const char* name, lua_binding::RecordHeader* header);

  struct Entry {
    TString name;
    lua_binding::RecordHeader* header;
    // Keeps the closure (and so its record) alive while the scope lives.
    std::unique_ptr<TLuaObjectWrapper> closure;
  };
  std::shared_ptr<TLuaStateRecord> record_;
  std::vector<Entry> entries_;
};
