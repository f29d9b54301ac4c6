// TWindowScript: the window manager's script, owner of the engine's main
// script state. This part carries its message side: scripts create, post
// and wait for messages, and the window manager hands it the messages no
// window handled and the script commands of buttons.
//
// A script waits with HandleGetMessage([timeout]) from the coroutine the
// window script runs; a delivery resumes it with the message (and the
// command, if any), a timeout with nothing. Deliveries while the script is
// not waiting go to the script queues gMessageQueue and gCommandQueue.
#pragma once

#include "engine/core/tstring.h"
#include "engine/lua/lua.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/script/script.h"

class TWindow;

// What the window script needs of the window manager, which registers it.
class IScriptMessagePoster {
 public:
  virtual ~IScriptMessagePoster() = default;
  // Queues a message; the poster owns it from then on.
  virtual void PostMessage(TMessage* message) = 0;
  // The parent of the top modal window, or null without a top modal.
  virtual TWindow* GetTopModalParent() = 0;
};

class TWindowScript : public TScript {
 public:
  // Value of the wait flag while a script waits in HandleGetMessage.
  static constexpr int kWaiting = 3;

  TWindowScript();
  ~TWindowScript() override;

  // Resumes a waiting script with nil and the closure on top of the stack.
  bool StartClosure() override;

  // A message no window handled and/or a button's script command. Takes the
  // message; the command stays the caller's.
  void DeliverToScript(TMessage* message, const TLuaFunction* command);

  // The window manager's side (not owned; null: posts are dropped, logged).
  void SetMessagePoster(IScriptMessagePoster* poster) { poster_ = poster; }
  int GetWaitFlag() const { return waitFlag_; }

  // Bound functions.
  int HandleGetMessage(lua_State* L);
  TMessage* CreateCloseMessage();
  int PostMessage(lua_State* L);
  int PostMessageToParent(lua_State* L);
  static TMessage* CreateNamedMessage(int kind, TString name);

 protected:
  // Names the close message: the id string of the window on top of the
  // parent stack ("" while it is empty).
  virtual TString GetTopParentIdString() const { return TString(); }

 private:
  int Post(lua_State* L, bool toParent);
  // Runs one of the queue texts protected; failures go to _ALERT.
  void RunQueueText(const char* text);

  IScriptMessagePoster* poster_ = nullptr;
  int waitFlag_ = 1;
  TLuaBindingScope bindings_;
};
