// cMessageListener: a game object that sees the window manager's untargeted
// messages.
//
// The listener does not register itself: it registers a small forwarding
// object (cMessageTranslator) in the manager's listener list, so the
// manager's list never holds a half-destroyed game object. The manager
// deletes the translators it still holds when it goes; either shutdown
// order frees the translator exactly once.
#pragma once

#include "engine/ui/window_manager.h"

class cMessageListener;

class cMessageTranslator : public TMessageListener {
 public:
  explicit cMessageTranslator(cMessageListener* listener) : listener_(listener) {}
  // Tells the listener (when there still is one) that it is gone.
  ~cMessageTranslator() override;
  cMessageTranslator(const cMessageTranslator&) = delete;
  cMessageTranslator& operator=(const cMessageTranslator&) = delete;

  // The listener's answer; false without a listener.
  bool OnMessage(TMessage* message) override;

 private:
  friend class cMessageListener;
  cMessageListener* listener_;
};

class cMessageListener : public TMessageListener {
 public:
  // Registers a translator with the window manager (when there is one),
  // after the listeners made before.
  cMessageListener();
  // Leaves the manager's list and frees the translator, unless the manager
  // freed it already.
  ~cMessageListener() override;
  cMessageListener(const cMessageListener&) = delete;
  cMessageListener& operator=(const cMessageListener&) = delete;

  // The translator while it lives (null after the manager freed it).
  const cMessageTranslator* GetTranslator() const { return translator_; }

 private:
  friend class cMessageTranslator;
  cMessageTranslator* translator_ = nullptr;
};
