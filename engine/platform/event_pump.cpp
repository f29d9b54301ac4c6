/*
 * Turns native window messages into platform events, at most one for each GetEvent call.
 * WindowProc applies a message's side effects and leaves what the game must hear in pending flags;
 * GetEvent reports those flags first, in a fixed order, and only then reads the queue. A queued
 * message is translated by FillFromMessage before WindowProc sees it, while sent messages go to
 * WindowProc alone. When the queue is empty, IdleTick does the background work and reports an idle
 * event.
 */
#include "engine/platform/event_pump.h"

#include "engine/core/log.h"
#include "engine/platform/codepage.h"
#include "engine/sys/sdl/display_loss.h"
#include "engine/sys/sdl/window.h"
#include "engine/sys/virtual_keys.h"

using sys::MessageType;
using sys::NativeMessage;

namespace {

// Clears position and flags too, so callers set those after this call, not before.
void Fill(TPlatformEvent* e, int type, int code = 0) {
  e->type = type;
  e->code = code;
  e->x = 0;
  e->y = 0;
  e->flags = 0;
}

int ShiftCtrl(uint32_t mods) {
  return ((mods & sys::kModShift) ? kKeyFlagShift : 0) | ((mods & sys::kModCtrl) ? kKeyFlagCtrl : 0);
}

}  // namespace

TEventPump::TEventPump(sys::NativeMessageSource& source, const TTimeSource& time,
                       std::function<void(uint32_t)> sleep, TEventPumpOptions options)
    : source_(&source), time_(time), sleep_(std::move(sleep)), options_(options) {}

bool TEventPump::SetFullScreen(bool fullScreen) {
  if (options_.pqMode) return true;  // a host-messaging program stays windowed
  return display_ ? display_->SetFullScreen(fullScreen) : false;
}

bool TEventPump::IsFullScreen() { return display_ ? display_->IsFullScreen() : false; }

void TEventPump::SetVisible(bool visible) {
  if (visible == windowVisible_) return;
  if (sound_) sound_->SetActive(visible);
  visibilityChanged_ = !visibilityChanged_;  // a change and its undo cancel out
  windowVisible_ = visible;
}

// The visibility change is recorded first, and GetEvent also reports it first. Unlike
// visibilityChanged_, activationChanged_ is set rather than toggled: losing and regaining
// activation between two reads still gives one event, carrying the final state.
void TEventPump::SetAppActive(bool active) {
  if (active == appActive_) return;
  SetVisible(active);
  appActive_ = active;
  activationChanged_ = true;
  if (!active) {
    // Needed besides SetVisible, which returns early without touching the sound when the window
    // was already hidden.
    if (sound_) sound_->SetActive(false);
    // While this is set, GetEvent does not restore a lost device and KeepInFront does not raise
    // the window.
    if (IsFullScreen()) inactiveFullScreen_ = true;
  } else {
    if (sound_) sound_->SetActive(true);
    inactiveFullScreen_ = false;
  }
}

// May run for several messages within one GetEvent call, so it cannot return events; it sets flags
// that a later check picks up.
void TEventPump::WindowProc(const NativeMessage& m) {
  switch (m.type) {
    case MessageType::kSize:
      if (m.code == sys::kSizeMinimized)
        SetVisible(false);
      else
        SetVisible(true);
      break;
    case MessageType::kPaint:
      if (windowManager_) {
        windowManager_->Invalidate();
        paintPending_ = true;
      }
      break;
    case MessageType::kClose:
      if (m.code == sys::kCloseBySignal && sys::DisplayLost() && !displayLossLogged_) {
        displayLossLogged_ = true;
        LogPrintf("The connection to the display was lost: quitting in order.");
      }
      if (notifyClose_) notifyClose_();
      // The window stays; the game decides. A signal's request wins over a
      // button's that waits with it.
      if (!closeRequested_ || m.code == sys::kCloseBySignal) closeCode_ = m.code;
      // Requests that arrive before the next report merge into one close event, though
      // notifyClose_ has run for each of them.
      closeRequested_ = true;
      break;
    case MessageType::kActivateApp:
      // Logged when it changes: a press is only the game's once the window
      // has the focus (the one that gives it is the activation click).
      if (windowFocus_ != (m.code == 1 ? 1 : 0)) {
        windowFocus_ = m.code == 1 ? 1 : 0;
        LogPrintf(windowFocus_ ? "Window focus gained" : "Window focus lost");
      }
      SetAppActive(m.code == 1);
      break;
    case MessageType::kMouseActivate:
      if (!options_.hosted) {
        mouseActivation_ = true;
        // Starts the period in which ButtonGuard drops the click that activated the window.
        mouseActivationTime_ = time_.GetMilliseconds();
      }
      break;
    case MessageType::kWindowPosChanged:
      if (m.code == 0) {
        inactiveFullScreen_ = false;
        // Only a deactivation made by the branch below is undone here; code 0 alone does not
        // activate a program that is inactive for another reason.
        if (movedAway_) {
          SetAppActive(true);
          movedAway_ = false;
        }
      } else {
        inactiveFullScreen_ = true;
        SetAppActive(false);
        movedAway_ = true;
      }
      break;
    case MessageType::kDisplayChange:
      if (!windowVisible_ && display_) display_->ReadDesktopMode();
      break;
    case MessageType::kMouseMove:
      // No cursor thread here: every move draws the cursor and asks for a redraw.
      if (display_) display_->MouseMoved(m.x, m.y);
      if (windowManager_) windowManager_->Invalidate();
      break;
    case MessageType::kMouseLeave:
      if (display_) display_->MouseLeft();
      hoverTracking_ = false;
      mouseLeftPending_ = true;
      // Cleared so that the next mouse move asks for leave tracking again.
      leaveTracking_ = false;
      break;
    case MessageType::kUser:
      if (m.code == 0 && gameState_) gameState_->SetStateInt("windowmessage", m.param);
      break;
    default: break;
  }
}

// False means the queue is empty. Flags that WindowProc sets here come after GetEvent's checks, so
// they are reported by the next call.
bool TEventPump::PeekPosted(NativeMessage* m) {
  while (source_->Peek(m)) {
    if (!sys::IsSentMessage(m->type)) return true;
    WindowProc(*m);  // sent messages reach only the window procedure
  }
  return false;
}

// Earlier checks win, and a flag that is not reached stays set for a later call. The event starts
// as kEventNone, which is what the caller gets when a message is swallowed.
void TEventPump::GetEvent(TPlatformEvent* e) {
  Fill(e, kEventNone);

  if (firstCall_) {
    firstCall_ = false;
    if (gameState_) gameState_->SetStateInt("loadbroadcast", 0);
    // The first call blocks for half a second between the two state changes, even if messages are
    // waiting.
    Sleep(500);
    if (gameState_) gameState_->SetStateInt("sessionready", 0);
  }

  // A busy game-state handler: only pump messages until it is done.
  while (gameState_ && gameState_->IsHandlerBusy()) {
    Sleep(1);
    NativeMessage m;
    // Messages read here go to WindowProc only, so keys, characters and clicks that arrive
    // meanwhile produce no events. Quit is the exception: it ends the wait at once.
    if (source_->Peek(&m)) {
      if (m.type == MessageType::kQuit) {
        Fill(e, kEventQuit);
        return;
      }
      WindowProc(m);
    }
  }

  if (visibilityChanged_) {
    visibilityChanged_ = false;
    if (!windowVisible_ && display_) display_->ResetFrameCount();
    Fill(e, kEventActivate, windowVisible_ ? 1 : 0);
    return;
  }

  // Having no display counts as a working device, so a false result also means display_ is not
  // null below.
  const bool deviceOk = display_ ? display_->CheckDevice() : true;
  if (!deviceOk && source_->PeekQuit()) {  // a lost display never blocks quitting
    Fill(e, kEventQuit);
    return;
  }
  // A hidden or inactive full-screen window skips the restore and goes on, so its flags and
  // messages are still handled. Otherwise they wait until the device is back.
  if (!deviceOk && !inactiveFullScreen_ && windowVisible_) {
    display_->Restore();
    return;  // kEventNone
  }

  if (displayRestoredPending_) {
    displayRestoredPending_ = false;
    Fill(e, kEventDisplayRestored);
    return;
  }
  if (paintPending_) {
    paintPending_ = false;
    Fill(e, kEventRedraw);
    if (display_ && !display_->CheckDevice() && !inactiveFullScreen_) display_->Restore();
    return;
  }
  if (activationChanged_) {
    activationChanged_ = false;
    Fill(e, kEventActivate, appActive_ ? 1 : 0);
    return;
  }
  if (closeRequested_) {
    closeRequested_ = false;
    if (windowManager_) windowManager_->StopMovieSafe();
    Fill(e, kEventClose, closeCode_ == sys::kCloseBySignal ? kCloseBySignal : kCloseByButton);
    return;
  }
  if (mouseLeftPending_) {
    mouseLeftPending_ = false;
    NativeMessage at;
    // The event carries the last position seen in a mouse message, passed through the same mapping
    // as other mouse events.
    at.x = lastClientX_;
    at.y = lastClientY_;
    Fill(e, kEventMouseLeave);
    Position(at, e);
    return;
  }

  NativeMessage m;
  if (!PeekPosted(&m)) {
    IdleTick(e);
    return;
  }
  // The event reflects the state before WindowProc acts on the message. A close request read here,
  // for instance, gives kEventNone now and kEventClose on the next call.
  FillFromMessage(m, e);
  // A hosted window passes right clicks to the game only (the host shows no menu).
  if (options_.hosted && (m.type == MessageType::kRButtonDown || m.type == MessageType::kRButtonUp)) {
    return;
  }
  WindowProc(m);
}

// Runs only with no flag pending and no message waiting, so a steady stream of messages holds back
// the sound streams and frame tasks.
void TEventPump::IdleTick(TPlatformEvent* e) {
  if (IsFullScreen() && windowVisible_ && !visibilityChanged_) KeepInFront();
  if (sound_) sound_->ServiceStreams();
  if (frameTasks_) frameTasks_();
  Fill(e, kEventIdle);
  source_->Wait(1);
}

void TEventPump::KeepInFront() {
  if (inactiveFullScreen_) {
    // An inactive full-screen program idles here instead of taking the focus back.
    Sleep(50);
    return;
  }
  if (window_ && !window_->HasInputFocus()) window_->Raise();
}

// True means the button message is to be dropped. A press leaves the activation mark set and the
// release clears it, so both halves of a quick activating click are dropped. A release after the
// guard time clears the mark and passes. Blocked input drops buttons whatever the mark says.
bool TEventPump::ButtonGuard(bool release) {
  bool drop = false;
  if (mouseActivation_ && !(windowManager_ && windowManager_->IsSuspended())) {
    if (release) mouseActivation_ = false;
    if (time_.GetMilliseconds() - mouseActivationTime_ < kActivationClickGuardMs) drop = true;
  }
  if (windowManager_ && windowManager_->IsInputBlocked()) drop = true;
  return drop;
}

// Must follow Fill, which zeroes x and y. Without a display the client coordinates pass unmapped.
void TEventPump::Position(const NativeMessage& m, TPlatformEvent* e) {
  int x = m.x, y = m.y;
  if (display_) display_->CursorPosition(m.x, m.y, &x, &y);
  e->x = static_cast<int16_t>(x);
  e->y = static_cast<int16_t>(y);
}

void TEventPump::FillFromMessage(const NativeMessage& m, TPlatformEvent* e) {
  // The range test relies on the order of the MessageType enumerators from kLButtonDown to
  // kMouseWheel.
  const bool hasPosition = m.type == MessageType::kMouseMove || m.type == MessageType::kMouseHover ||
                           (m.type >= MessageType::kLButtonDown && m.type <= MessageType::kMouseWheel);
  if (hasPosition) {
    lastClientX_ = m.x;
    lastClientY_ = m.y;
  }
  switch (m.type) {
    case MessageType::kPaint:
      Fill(e, kEventRedraw);
      hoverTracking_ = false;
      return;
    case MessageType::kQuit: Fill(e, kEventQuit); return;
    case MessageType::kSysKeyDown:
      if (m.mods & sys::kModAlt) {
        const int vk = m.code;
        if (vk == kVkReturn) {
          if (!options_.hosted || options_.pqMode) {
            SetFullScreen(!IsFullScreen());
            // Asks for the mode again, so the event tells the actual result even when the switch
            // was refused or, in pqMode, skipped.
            Fill(e, kEventFullScreen, IsFullScreen() ? 1 : 0);
          }
          return;
        }
        if (vk == kVkF1) {
          if (display_) display_->ToggleDebugInfo();
          return;
        }
        Fill(e, kEventKeyDown, vk);  // Alt combinations keep the unmapped code
        e->flags = kKeyFlagAlt | ShiftCtrl(m.mods) | ((m.mods & sys::kModExtended) ? kKeyFlagExtended : 0);
        return;
      }
      [[fallthrough]];
    case MessageType::kKeyDown: {
      const int flags = ShiftCtrl(m.mods) | ((m.mods & sys::kModExtended) ? kKeyFlagExtended : 0);
      // Insert alone does nothing; Shift+Insert pastes.
      if (m.code == kVkInsert && (flags & ~kKeyFlagExtended) != kKeyFlagShift) return;
      Fill(e, kEventKeyDown, MapKey(m.code));
      e->flags = flags;
      return;
    }
    case MessageType::kKeyUp: Fill(e, kEventKeyUp, MapKey(m.code)); return;
    case MessageType::kChar: {
      const uint32_t unit = static_cast<uint32_t>(m.code) & 0xFFFF;
      if (!options_.utf8Mode) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) return;  // one "?" per astral character
        const int byte = (unit >= 0xD800 && unit <= 0xDBFF) ? -1 : CodePointToCp1252(unit);
        Fill(e, kEventChar, byte < 0 ? '?' : byte);
        return;
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        // The first half of a pair is held across calls and reports nothing yet.
        leadingSurrogate_ = unit;
        return;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (leadingSurrogate_ == 0) return;
        // For example, D83D DE00 gives 0x10000 + 61 * 1024 + 0x200 = 0x1F600.
        const uint32_t cp = 0x10000 + (leadingSurrogate_ - 0xD800) * 1024 + (unit - 0xDC00);
        leadingSurrogate_ = 0;
        Fill(e, kEventUnicodeChar, static_cast<int>(cp));
        return;
      }
      Fill(e, kEventUnicodeChar, static_cast<int>(unit));
      return;
    }
    case MessageType::kMouseMove:
      Fill(e, kEventMouseMove);
      Position(m, e);
      // The result is stored, so a request that returns false is repeated at the next move, and
      // one that succeeded is not.
      if (!hoverTracking_) hoverTracking_ = source_->TrackHover();
      if (!leaveTracking_) leaveTracking_ = source_->TrackLeave();
      return;
    case MessageType::kLButtonDown:
      if (ButtonGuard(false)) return;
      Fill(e, kEventMouseDown);
      Position(m, e);
      e->flags = ShiftCtrl(m.mods);
      return;
    case MessageType::kLButtonUp:
      if (ButtonGuard(true)) return;
      Fill(e, kEventMouseUp);
      Position(m, e);
      return;
    case MessageType::kRButtonDown:
    case MessageType::kMButtonDown:
      if (ButtonGuard(false)) return;
      Fill(e, kEventMouseButton, m.type == MessageType::kRButtonDown ? kButtonRightDown : kButtonMiddleDown);
      Position(m, e);
      e->flags = ShiftCtrl(m.mods);
      return;
    case MessageType::kRButtonUp:
    case MessageType::kMButtonUp:
      if (ButtonGuard(true)) return;
      Fill(e, kEventMouseButton, m.type == MessageType::kRButtonUp ? kButtonRightUp : kButtonMiddleUp);
      Position(m, e);
      return;
    case MessageType::kMouseWheel:
      if (ButtonGuard(false)) return;
      // The sign of the low 16 bits gives the direction: 0xFF88 is -120, so backward. Zero also
      // counts as backward.
      Fill(e, kEventMouseButton,
           static_cast<int16_t>(m.code) > 0 ? kButtonWheelForward : kButtonWheelBackward);
      Position(m, e);
      e->flags = ShiftCtrl(m.mods);
      return;
    case MessageType::kXButtonDown:
      if (ButtonGuard(false)) return;
      // Any code other than 2 is reported as the first extra button.
      Fill(e, kEventMouseButton, m.code == 2 ? kButtonExtra2Down : kButtonExtra1Down);
      Position(m, e);
      return;
    case MessageType::kCaptureChanged:
      if (m.code == 1) Fill(e, kEventMouseLeave);  // at 0, 0
      return;
    case MessageType::kMouseHover:
      // Asks again at once, because a set hoverTracking_ keeps mouse moves from doing so.
      hoverTracking_ = source_->TrackHover();
      Fill(e, kEventMouseHover);
      Position(m, e);
      return;
    default: return;  // kEventNone
  }
}
