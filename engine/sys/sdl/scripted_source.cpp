/*
 * Serves prepared messages from a queue in the order they were added, and counts waits and
 * tracking requests so that a test can read them back.
 */
#include "engine/sys/sdl/native_message.h"

namespace sys {

bool ScriptedMessageSource::Peek(NativeMessage* out) {
  if (queue_.empty()) return false;
  *out = queue_.front();
  queue_.pop_front();
  return true;
}

// Takes the first quit from anywhere in the queue, leaving the messages ahead of it in place.
bool ScriptedMessageSource::PeekQuit() {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->type == MessageType::kQuit) {
      queue_.erase(it);
      return true;
    }
  }
  return false;
}

void ScriptedMessageSource::Wait(uint32_t timeoutMs) {
  // Added before the callback, which therefore sees the new total.
  waited_ += timeoutMs;
  if (onWait_) onWait_(timeoutMs);
}

void ScriptedMessageSource::Post(const NativeMessage& message) { queue_.push_back(message); }

void ScriptedMessageSource::Push(MessageType type, int32_t code, uint32_t mods, int32_t x, int32_t y) {
  NativeMessage m;
  m.type = type;
  m.code = code;
  m.mods = mods;
  m.x = x;
  m.y = y;
  queue_.push_back(m);
}

bool ScriptedMessageSource::TrackHover() {
  ++hoverRequests_;
  return true;
}

bool ScriptedMessageSource::TrackLeave() {
  ++leaveRequests_;
  return true;
}

}  // namespace sys
