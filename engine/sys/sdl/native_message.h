// Native messages: what the operating system tells the main window, in the
// shape the engine's event pump was built around.
//
// A source hands out one message at a time. Messages are "posted" (queued
// input, paint and quit: the pump turns each into one engine event and then
// hands it to the window procedure) or "sent" (window state changes: only the
// window procedure sees them, while the pump looks for the next posted one).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace sys {

enum class MessageType : uint8_t {
  kNone = 0,
  // Posted.
  kQuit,        // code: exit code
  kPaint,       // the window needs painting
  kKeyDown,     // code: virtual-key code
  kKeyUp,       // code: virtual-key code
  kSysKeyDown,  // a key pressed with Alt held (or F10); code: virtual-key code
  kSysKeyUp,
  kChar,       // code: one UTF-16 unit
  kSysChar,    // a character typed with Alt held; code: one UTF-16 unit
  kMouseMove,  // x, y: client position
  kLButtonDown,
  kLButtonUp,
  kRButtonDown,
  kRButtonUp,
  kMButtonDown,
  kMButtonUp,
  kXButtonDown,  // code: 1 or 2 (first or second extra button)
  kXButtonUp,
  kMouseWheel,      // code: delta, 120 per notch, above 0 forward
  kMouseLeave,      // the pointer left the window (only while leave tracking is on)
  kMouseHover,      // the pointer rested (only while hover tracking is on)
  kCaptureChanged,  // code: 1 when the capture went to another window
  kUser,            // code: message number above the first user message; param: its argument
                    // (from an SDL_USEREVENT: user.code and data1)
  // Sent.
  kClose,             // a close request; code: kCloseByButton or kCloseBySignal
  kActivateApp,       // code: 1 activated, 0 deactivated
  kSize,              // code: kSizeRestored, kSizeMinimized or kSizeMaximized
  kMouseActivate,     // a click arrived in an inactive window (before its button message)
  kWindowPosChanged,  // code: 1 when the window went away (minimised or zero size), else 0
  kDisplayChange,     // the desktop mode changed
};

// Codes of kClose: the window's close button, or a termination signal
// (SIGTERM, SIGINT), which asks the program to quit in order.
constexpr int kCloseByButton = 0;
constexpr int kCloseBySignal = 1;

constexpr int kSizeRestored = 0;
constexpr int kSizeMinimized = 1;
constexpr int kSizeMaximized = 2;

// Bits of NativeMessage::mods: the modifier keys held when the message arose,
// and for key messages whether the key is an extended one.
constexpr uint32_t kModShift = 1;
constexpr uint32_t kModCtrl = 2;
constexpr uint32_t kModAlt = 4;
constexpr uint32_t kModExtended = 8;

struct NativeMessage {
  MessageType type = MessageType::kNone;
  int32_t code = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t mods = 0;
  int32_t param = 0;
  uint32_t time = 0;  // milliseconds, the timer's reading when the message arose
};

// True for the messages that only the window procedure sees.
constexpr bool IsSentMessage(MessageType t) { return t >= MessageType::kClose; }

class NativeMessageSource {
 public:
  virtual ~NativeMessageSource() = default;

  // Removes the oldest waiting message into *out; false when none waits.
  virtual bool Peek(NativeMessage* out) = 0;
  // Removes a waiting quit message (and only that); true when there was one.
  virtual bool PeekQuit() = 0;
  // Returns when a message may be waiting, or after timeoutMs.
  virtual void Wait(uint32_t timeoutMs) = 0;
  // Appends a message to the queue (quit requests, user messages).
  virtual void Post(const NativeMessage& message) = 0;

  // Ask for one kMouseHover after the pointer next rests in the window, and
  // for one kMouseLeave when it next leaves. Each request is used up by its
  // message. Return false when tracking could not be started.
  virtual bool TrackHover() = 0;
  virtual bool TrackLeave() = 0;
};

// A source whose messages a test writes in advance: no operating system
// involved. Wait() reports the time asked for to an optional callback (a test
// advances its manual clock there) and returns at once.
class ScriptedMessageSource : public NativeMessageSource {
 public:
  ScriptedMessageSource() = default;

  bool Peek(NativeMessage* out) override;
  bool PeekQuit() override;
  void Wait(uint32_t timeoutMs) override;
  void Post(const NativeMessage& message) override;
  bool TrackHover() override;
  bool TrackLeave() override;

  // Queues a message (same as Post).
  void Push(const NativeMessage& message) { Post(message); }
  void Push(MessageType type, int32_t code = 0, uint32_t mods = 0, int32_t x = 0, int32_t y = 0);

  size_t Pending() const { return queue_.size(); }
  int HoverRequests() const { return hoverRequests_; }
  int LeaveRequests() const { return leaveRequests_; }
  uint32_t TotalWaited() const { return waited_; }
  void SetWaitCallback(std::function<void(uint32_t)> onWait) { onWait_ = std::move(onWait); }

 private:
  std::deque<NativeMessage> queue_;
  std::function<void(uint32_t)> onWait_;
  int hoverRequests_ = 0;
  int leaveRequests_ = 0;
  uint32_t waited_ = 0;
};

}  // namespace sys
