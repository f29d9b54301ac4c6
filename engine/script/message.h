// Window messages and their script form.
//
// A TMessage is a small record (kind, name, target window) that the window
// manager queues and offers to windows. Scripts see a message as a full
// userdata whose metatable is the registry table "lkMessageMetatable":
// fields "type" and "name" read the kind and name, nothing can be written,
// getmetatable hides the table, and the collector deletes the message.
// Only a value carrying exactly that metatable is taken as a message.
#pragma once

#include "engine/core/tstring.h"
#include "engine/files/asset.h"
#include "engine/lua/lua.h"
#include "engine/script/lua_wrappers.h"

// Defined by the window layer; messages only carry the pointer.
class TWindow;

// Kinds shared by native code and the window library's script constants.
enum TMessageKind : int {
  kGeneric = 0,
  kCloseWindow = 1,
  kDefaultAction = 2,
  kButtonPress = 3,
  kPressAnyKey = 4,
  kQuitNow = 5,
  kModalClosed = 6,
  kTextEditChanged = 7,
  kCommandOnly = 8,
  kSliderValChanged = 9,
  kSliderMouseUp = 10,
  kSliderPageUp = 11,
  kSliderPageDown = 12,
  kUserMessageBase = 1000,
};

class TMessage {
 public:
  TMessage(int kind, const TString& name, TWindow* target) : kind_(kind), name_(name), target_(target) {}
  virtual ~TMessage() = default;
  TMessage(const TMessage&) = delete;
  TMessage& operator=(const TMessage&) = delete;

  static const char* ClassId();
  virtual const char* GetClassName() const { return "TMessage"; }
  virtual bool IsKindOf(TClassId id) const { return id == &TMessage::ClassId; }

  int GetKind() const { return kind_; }
  const TString& GetName() const { return name_; }
  TWindow* GetTarget() const { return target_; }
  void SetKind(int kind) { kind_ = kind; }
  void SetName(const TString& name) { name_ = name; }
  void SetTarget(TWindow* target) { target_ = target; }

 private:
  int kind_;
  TString name_;
  TWindow* target_;
};

// Name of the registry entry holding the message metatable.
inline constexpr const char* kLuaMessageMetatable = "lkMessageMetatable";

// Pushes a new script message owning the message (nil for none); from then
// on the state's collector deletes it.
void PushLuaMessage(lua_State* L, TMessage* message);
// The message of a script message at index; none for any other value.
TMessage* GetLuaMessage(lua_State* L, int index);
// Whether the value at index is a script message.
bool IsLuaMessage(lua_State* L, int index);

// Keeps a script message alive from native code.
class TLuaMessage : public TLuaObjectWrapper {
 public:
  using TLuaObjectWrapper::TLuaObjectWrapper;
  ~TLuaMessage() override = default;
};

// The native copy of a message a script posted: kind, name and target are
// copied from the script message on top of the stack (which it takes and
// keeps alive); a value that is not a script message gives kind 0, no name
// and no target (IsScriptMessage is then false).
class TLuaMessageWrapper : public TMessage {
 public:
  explicit TLuaMessageWrapper(lua_State* L);
  ~TLuaMessageWrapper() override = default;

  static const char* ClassId();
  const char* GetClassName() const override { return "TLuaMessageWrapper"; }
  bool IsKindOf(TClassId id) const override {
    return id == &TLuaMessageWrapper::ClassId || TMessage::IsKindOf(id);
  }

  // Whether the taken value was a script message.
  bool IsScriptMessage() const { return isScriptMessage_; }
  // Pushes the script's own message object onto L.
  bool PushScriptObject(lua_State* L) const { return luaMessage_.PushTo(L); }
  // The native message the script's message object holds (none when the
  // taken value was not a script message or its state is closed). The
  // script object owns it.
  TMessage* GetScriptMessage() const;

 private:
  TLuaMessage luaMessage_;
  bool isScriptMessage_ = false;
};

// Pushes the script form of a message onto L and takes the message: a
// TLuaMessageWrapper gives its script object and is deleted, any other
// message becomes a new script message. Null pushes nil.
void PushMessageForScript(lua_State* L, TMessage* message);
