// The interface of a handler module: a shared library, installed in the
// game's asset folder under a file name containing ".lkmod", that observes
// the game's state. This header is all a module's author needs; it includes
// nothing of the engine.
//
// The module exports two C functions:
//   TModuleHandler* CreateHandler(void);      a new handler, or null
//   void DestroyHandler(TModuleHandler* h);   destroys what CreateHandler made
// The engine calls only SetState, GetValue and the four questions, on its
// main thread; it never deletes the handler nor calls its Finish (it calls
// DestroyHandler instead, before it unloads the library). Keys and values
// are zero-terminated UTF-8.
//
// The virtual operations keep this order: the library and the engine must
// agree on it.
#pragma once

class TModuleHandler {
 public:
  virtual ~TModuleHandler() {}
  // True when the handler takes the pair: no later handler sees it.
  virtual bool SetState(const char* key, const char* value) = 0;
  // The value a read of key gives, from the value so far. The text must stay
  // valid until the next call into the handler (the engine copies it at
  // once). Null keeps the value so far.
  virtual const char* GetValue(const char* key, const char* current) {
    (void)key;
    return current;
  }
  virtual bool QueryRestartMode() { return false; }
  virtual bool QueryJumpToMenu() { return false; }
  virtual bool QueryMuteGame() { return false; }
  // While true the game's event loop only pumps window messages.
  virtual bool IsBusy() { return false; }
  virtual void Finish() { finished_ = true; }

 protected:
  bool finished_ = false;
};

extern "C" {
typedef TModuleHandler* (*TCreateHandlerFunction)(void);
typedef void (*TDestroyHandlerFunction)(TModuleHandler* handler);
}
