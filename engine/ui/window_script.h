// TWindowScript: the window manager's script, owner of the engine's main
// script state. It keeps the stack of parent windows that script-built
// windows are added to, the registry of window types that scripts can
// create by name, at most one embedded movie, and the script functions of
// the window layer; at construction it runs the window library, which
// defines the dialog vocabulary (constants, message kinds, DoModal,
// WaitForMessage, ...).
//
// Messages: a script waits with HandleGetMessage([timeout]) from the
// coroutine the window script runs; a delivery resumes it with the message
// (and the command, if any), a timeout with nothing. Deliveries while the
// script is not waiting go to the script queues gMessageQueue and
// gCommandQueue.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/lua/lua.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/script/script.h"
#include "engine/ui/manager_script.h"
#include "engine/ui/window.h"

class TLuaTable;

// What the window script needs of the window manager, which registers it.
class IScriptMessagePoster {
 public:
  virtual ~IScriptMessagePoster() = default;
  // Queues a message; the poster owns it from then on.
  virtual void PostMessage(TMessage* message) = 0;
  // The parent of the top modal window, or null without a top modal.
  virtual TWindow* GetTopModalParent() = 0;
};

// An embedded movie player. The Linux build has none (no factory is
// installed, so StartMovie reports false); tests install scripted ones.
class TMovieHost {
 public:
  virtual ~TMovieHost() = default;
  virtual bool Start(bool translate, bool allowInput) = 0;
  virtual bool IsReady() = 0;
  virtual bool IsPlaying() = 0;
  virtual TString GetVariable(const TString& name, const TString& fallback) = 0;
  virtual void SetVariable(const TString& name, const TString& value) = 0;
  virtual void Stop() = 0;
};
using TMovieHostFactory = std::unique_ptr<TMovieHost> (*)(const TString& file);
// Process-wide; null (the default) removes it.
void SetMovieHostFactory(TMovieHostFactory factory);

class TWindowScript : public TScript, public IWindowManagerScript {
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

  // --- parent stack ---
  void SetParentWindow(TWindow* window) override;
  void PushParent(TWindow* window) { parents_.push_back(window); }
  // Pops unless only one entry remains.
  void PopParent();
  // The window new windows go in; none when the stack is empty or its top
  // window was deleted (ForgetWindow leaves an empty entry in its place).
  TWindow* GetTopParent() const { return parents_.empty() ? nullptr : parents_.back(); }
  const std::vector<TWindow*>& GetParentStack() const { return parents_; }

  // --- window types ---
  // Registers (or replaces) a type and its script constructor: `Name(t)`
  // notes the type in t.typename and returns a function that builds t.
  void AddWindowType(const TString& name, TWindowClassId creator);
  TWindowClassId FindWindowType(const TString& name) const;

  // --- movie ---
  void StopMovie();
  bool HasMovie() const { return movie_ != nullptr; }

  // --- IWindowManagerScript ---
  void PushParentWindow(TWindow* window) override { PushParent(window); }
  void PopParentWindow() override;
  void ForgetWindow(TWindow* window) override;
  void PassMessage(TMessage* message) override { DeliverToScript(message, nullptr); }
  bool IsScriptSuspended() const override { return IsSuspended(); }
  void ResumeWithNothing() override;
  void StopMovieSafe() override;
  bool RunScriptFile(const TString& fileName) override { return RunScript(fileName); }
  void RunScriptText(const TString& text) override { DoLuaString(text); }
  TWindowScript* GetWindowScript() override { return this; }

  // Runs window library source instead of the built-in chunk (tests compare
  // the two); returns the run's status.
  static int RunLibrarySource(lua_State* L, const TString& source);
  // The built-in chunk of the window library.
  static const unsigned char* LibraryChunk();
  static size_t LibraryChunkSize();

  // --- bound functions ---
  void PostCreate(TLuaTable* table, const TString& typeName);
  TString GetLabel(const TString& name);
  void RegisterHotkey(const TString& key, const TString& name);
  void SetLabel(const TString& name, const TString& text);
  static TString TagHotKey(const TString& key, TString label, const TString& ignored);
  void SetBitmap(const TString& name, const TString& file, float scale);
  void SetPosition(const TString& name, int x, int y);
  int SetCommand(lua_State* L);
  static int StripKeyFromLabel(lua_State* L);
  void SetWindowName(const TString& name);
  void FillRect(TLuaTable* rect, TLuaTable* color);
  uint32_t GetTimer();
  void DoSelectLayer(int layer);
  bool EnableWindow(const TString& name, bool on);
  bool GetButtonToggleState(const TString& name);
  void SetButtonToggleState(const TString& name, bool on);
  void PopWindow() { PopParent(); }
  void RealSetFocus(const TString& name);
  bool StringToClipboard(const TString& text);
  void UpdateWindow();
  TString PushModal(const TString& name);
  void ClearModalChildren();
  int GetWindowDepth();
  int HandleGetMessage(lua_State* L);
  int GenericCreate(lua_State* L);
  static TMessage* CreateNamedMessage(int kind, const TString& name);
  TMessage* CreateCloseMessage();
  int PostMessage(lua_State* L);
  int PostMessageToParent(lua_State* L);
  static TString GetStringBound(const TString& key, const TString& a1, const TString& a2, const TString& a3,
                                const TString& a4, const TString& a5);
  bool StartMovie(const TString& file, bool translate, bool allowInput);
  bool IsMovieReady();
  bool IsMoviePlaying();
  TString GetMovieVariable(const TString& name, TString fallback);
  bool SetMovieVariable(const TString& name, const TString& value);
  bool ImageLoaded(const TString& name);
  void DestroyWindow(const TString& name);
  void DoFitToChildren();

 protected:
  // Names the close message: the id string of the window on top of the
  // parent stack ("" while it is empty).
  virtual TString GetTopParentIdString() const;

 private:
  int Post(lua_State* L, bool toParent);
  // Runs one of the queue texts protected; failures go to _ALERT.
  void RunQueueText(const char* text);
  void BindGlobals();
  void RunLibrary();
  // The named window under the top modal (none without one).
  TWindow* FindInTopModal(const TString& name) const;
  // The named window under the top modal, then under each of its parents.
  std::vector<TWindow*> FindUpward(const TString& name) const;

  IScriptMessagePoster* poster_ = nullptr;
  int waitFlag_ = 1;
  std::vector<TWindow*> parents_;
  std::map<TString, TWindowClassId, TStringLess> types_;
  std::unique_ptr<TMovieHost> movie_;
  TLuaBindingScope bindings_;
};
