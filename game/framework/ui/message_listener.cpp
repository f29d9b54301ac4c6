#include "game/framework/ui/message_listener.h"

cMessageTranslator::~cMessageTranslator() {
  if (listener_) listener_->translator_ = nullptr;
}

bool cMessageTranslator::OnMessage(TMessage* message) {
  return listener_ ? listener_->OnMessage(message) : false;
}

cMessageListener::cMessageListener() : translator_(new cMessageTranslator(this)) {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->AddMessageListener(translator_);
}

cMessageListener::~cMessageListener() {
  cMessageTranslator* translator = translator_;
  if (!translator) return;  // the window manager freed it with itself
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->RemoveMessageListener(translator);
  // Not in any list now (or never was: no manager when this was made).
  translator->listener_ = nullptr;
  translator_ = nullptr;
  delete translator;
}
