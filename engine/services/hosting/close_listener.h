// Close listeners: objects that want to hear when the main window is asked to
// close, before the request is recorded. Each one is registered while it
// lives. The main window's event pump is handed ICloseListener::NotifyAll.
#pragma once

class ICloseListener {
 public:
  ICloseListener();
  virtual ~ICloseListener();
  ICloseListener(const ICloseListener&) = delete;
  ICloseListener& operator=(const ICloseListener&) = delete;

  virtual void OnClose() = 0;

  // Tells every registered listener, in registry order (pointer order). The
  // listeners present when the call starts are asked in turn; one removed or
  // deleted by an earlier one's OnClose (itself included) is skipped.
  static void NotifyAll();
  static bool IsRegistered(const ICloseListener* listener);

 private:
  static void Register(ICloseListener* listener);
  static void Unregister(ICloseListener* listener);
};
