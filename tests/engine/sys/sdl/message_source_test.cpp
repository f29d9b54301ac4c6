// The SDL message source over SDL's real event queue (offscreen driver).
#include "engine/sys/sdl/sdl_message_source.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "engine/sys/sdl/message_box.h"
#include "engine/sys/sdl/window.h"

namespace {

using sys::MessageType;

// Fixture with a hidden window and a message source over SDL's queue. The queue belongs to the
// whole process, so SetUp empties it before a test pushes events of its own.
class SdlSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::WindowOptions o;
    o.visible = false;
    std::string error;
    window_ = sys::Window::Open(o, &error);
    ASSERT_NE(window_, nullptr) << error;
    source_ = sys::OpenSdlMessageSource(window_.get(), &error);
    ASSERT_NE(source_, nullptr) << error;
    Drain();  // whatever opening the window produced
  }

  void Drain() {
    sys::NativeMessage m;
    while (source_->Peek(&m)) {}
  }

  void PushKey(SDL_Keycode sym, SDL_Scancode sc) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_->Id();
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  std::vector<MessageType> Types() {
    std::vector<MessageType> out;
    sys::NativeMessage m;
    while (source_->Peek(&m)) out.push_back(m.type);
    return out;
  }

  // Declared before source_ so that it is destroyed after it: the source was opened on a plain
  // pointer to this window.
  std::unique_ptr<sys::Window> window_;
  std::unique_ptr<sys::NativeMessageSource> source_;
};

TEST_F(SdlSourceTest, QueuedSdlEventsComeOutAsMessagesInOrder) {
  PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  SDL_Event t;
  std::memset(&t, 0, sizeof t);
  t.type = SDL_TEXTINPUT;
  t.text.windowID = window_->Id();
  std::strcpy(t.text.text, "\xC3\xA9");
  ASSERT_EQ(SDL_PushEvent(&t), 1);
  std::vector<sys::NativeMessage> got;
  sys::NativeMessage m;
  while (source_->Peek(&m)) got.push_back(m);
  // Two events give three messages: Return yields a key-down and the character 13, and the two
  // UTF-8 bytes C3 A9 decode to the one code point E9.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].type, MessageType::kKeyDown);
  EXPECT_EQ(got[0].code, 13);
  EXPECT_EQ(got[1].type, MessageType::kChar);
  EXPECT_EQ(got[1].code, 13);
  EXPECT_EQ(got[2].type, MessageType::kChar);
  EXPECT_EQ(got[2].code, 0xE9);
}

TEST_F(SdlSourceTest, PostedQuitFollowsWhatTheSystemDeliveredAndCanBePickedOut) {
  PushKey(SDLK_a, SDL_SCANCODE_A);
  sys::NativeMessage quit;
  quit.type = MessageType::kQuit;
  source_->Post(quit);
  PushKey(SDLK_b, SDL_SCANCODE_B);
  // The quit was posted between two key presses; PeekQuit finds it without taking the keys and
  // removes it, so the second call finds none.
  EXPECT_TRUE(source_->PeekQuit());
  EXPECT_FALSE(source_->PeekQuit());
  EXPECT_EQ(Types(), (std::vector<MessageType>{MessageType::kKeyDown, MessageType::kKeyDown}));
}

TEST_F(SdlSourceTest, CloseButtonIsACloseRequestNeverAQuit) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window_->Id();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_EQ(Types(), std::vector<MessageType>{MessageType::kClose});
  EXPECT_FALSE(source_->PeekQuit());
}

TEST_F(SdlSourceTest, WaitReturnsAfterItsTimeoutWhenNothingArrives) {
  const uint32_t before = SDL_GetTicks();
  source_->Wait(1);
  // The limit is far above the wait asked for, so a slow machine does not fail the test; it
  // catches a wait that goes on much too long. Unsigned subtraction stays right if the tick
  // counter wraps.
  EXPECT_LT(SDL_GetTicks() - before, 1000u);
}

TEST(MessageBox, NothingIsShownHeadless) {
  auto window = sys::Window::Open([] {
    sys::WindowOptions o;
    o.visible = false;
    return o;
  }());
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(sys::ShowMessageBox(sys::MessageBoxKind::kError, "Error", "Sorry"));
}

}  // namespace
