#include "engine/platform/platform.h"

#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/codepage.h"
#include "engine/platform/gamestate.h"
#include "engine/sys/posix/web_link.h"
#include "engine/sys/sdl/clipboard.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/sys/sdl/sdl_message_source.h"
#include "engine/sys/sdl/timer.h"
#include "engine/sys/sdl/window.h"

namespace {

TPlatform* g_instance = nullptr;

TSoundMaker& SoundMaker() {
  static TSoundMaker maker;
  return maker;
}

// A source with nothing in it, until a window or a test supplies one.
class EmptySource final : public sys::NativeMessageSource {
 public:
  bool Peek(sys::NativeMessage*) override { return false; }
  bool PeekQuit() override { return false; }
  void Wait(uint32_t) override {}
  void Post(const sys::NativeMessage&) override {}
  bool TrackHover() override { return false; }
  bool TrackLeave() override { return false; }
};

}  // namespace

// The system timer, counting from the platform's start.
class TPlatform::SystemTime final : public TTimeSource {
 public:
  SystemTime() : start_(sys::TimerMilliseconds()) {}
  uint32_t GetMilliseconds() const override { return sys::TimerMilliseconds() - start_; }

 private:
  uint32_t start_;
};

// The pump's view of the game-state store.
class TPlatform::GameStateLink final : public IPumpGameState {
 public:
  void SetStateInt(const char* key, int value) override {
    if (TGameState* gs = TGameState::GetInstance()) gs->SetStateInt(TString(key), value);
  }
  bool IsHandlerBusy() override {
    TGameState* gs = TGameState::GetInstance();
    return gs && gs->IsHandlerBusy();
  }
};

TPlatform::TPlatform(const TPlatformOptions& options) : options_(options) {
  g_instance = this;
  if (options_.time) {
    time_ = options_.time;
  } else {
    systemTime_ = std::make_unique<SystemTime>();
    previousTime_ = SetPlatformTimeSource(systemTime_.get());
    time_ = systemTime_.get();
  }
  if (!options_.sleep) options_.sleep = [](uint32_t ms) { sys::SleepMilliseconds(ms); };
  nullSource_ = std::make_unique<EmptySource>();
  source_ = nullSource_.get();
  gameState_ = std::make_unique<GameStateLink>();
  pump_ = std::make_unique<TEventPump>(
      *source_, *time_, options_.sleep,
      TEventPumpOptions{.utf8Mode = options_.utf8Mode, .hosted = options_.hosted, .pqMode = options_.pqMode});
  pump_->SetGameState(gameState_.get());
  pump_->SetFrameTasks([this] { tasks_.DoAll(0); });
  // The platform generator: four words from the run-time generator.
  uint32_t seed[4];
  for (uint32_t& word : seed) {
    const uint32_t r1 = static_cast<uint32_t>(std::rand());
    const uint32_t r2 = static_cast<uint32_t>(std::rand());
    const uint32_t r3 = static_cast<uint32_t>(std::rand());
    word = r2 * (r1 * 8u) + (r3 >> 3);
  }
  random_.SeedArray(seed, 4);
}

TPlatform::~TPlatform() {
  tasks_.DeleteAll();
  pump_.reset();
  ownSource_.reset();
  window_.reset();
  // After the windows: the sound manager stops its thread and its streams.
  if (sound_) {
    TGameState::SetVolumeControl(nullptr);
    sound_->StopThread();
    sound_.reset();
  }
  if (systemTime_) SetPlatformTimeSource(previousTime_);
  if (g_instance == this) g_instance = nullptr;
}

TPlatform* TPlatform::GetInstance() { return g_instance; }

void TPlatform::SetSoundMaker(TSoundMaker maker) { SoundMaker() = std::move(maker); }

bool TPlatform::InitSound() {
  if (!sound_) {
    if (!SoundMaker()) return false;
    sound_ = SoundMaker()();
    if (!sound_) return false;
    pump_->SetSound(sound_.get());
    TGameState::SetVolumeControl(sound_.get());
  }
  return sound_->Init();
}

bool TPlatform::CreateMainWindow(const sys::WindowOptions& options, TString* error) {
  std::string why;
  auto window = sys::Window::Open(options, &why);
  std::unique_ptr<sys::NativeMessageSource> source;
  if (window) source = sys::OpenSdlMessageSource(window.get(), &why);
  if (!window || !source) {
    LogPrintf("Error: cannot open the main window: %s", why.c_str());
    if (error) *error = TString(why.c_str());
    return false;
  }
  // Messages of the old source (if any) go with it; the new window starts fresh.
  pump_->SetSource(*source);
  pump_->SetWindow(window.get());
  ownSource_ = std::move(source);
  window_ = std::move(window);
  source_ = ownSource_.get();
  return true;
}

void TPlatform::UseMessageSource(sys::NativeMessageSource* source) {
  source_ = source ? source : nullSource_.get();
  pump_->SetSource(*source_);
}

void TPlatform::GetEvent(TPlatformEvent* event) { pump_->GetEvent(event); }

uint32_t TPlatform::GetTimer() const { return time_->GetMilliseconds(); }

void TPlatform::Sleep(uint32_t ms) { options_.sleep(ms); }

void TPlatform::PostQuit(int exitCode) {
  sys::NativeMessage m;
  m.type = sys::MessageType::kQuit;
  m.code = exitCode;
  m.time = GetTimer();
  source_->Post(m);
}

void TPlatform::SetWindowTitle(const TString& title) {
  if (!window_) return;
  const std::string bytes(title.CStr(), title.Length());
  window_->SetTitle(options_.utf8Mode ? bytes : Cp1252ToUtf8(bytes));
}

bool TPlatform::IsForeground() const { return window_ && window_->HasInputFocus(); }

bool TPlatform::SetFullScreen(bool fullScreen) { return pump_->SetFullScreen(fullScreen); }

bool TPlatform::IsFullScreen() { return pump_->IsFullScreen(); }

void TPlatform::LaunchBrowser(const TString& url) {
  const std::string address(url.CStr());
  if (!sys::IsWebLink(address)) {
    LogPrintf("LaunchBrowser: refused to open \"%s\" (only http and https addresses are opened)",
              address.c_str());
    return;
  }
  if (options_.openWebLink) {
    options_.openWebLink(address);
    return;
  }
  std::string why;
  if (!sys::OpenWebLink(address, &why)) LogPrintf("LaunchBrowser: %s", why.c_str());
}

bool TPlatform::StringToClipboard(const TString& text) {
  const std::string bytes(text.CStr(), text.Length());
  return sys::SetClipboardText(options_.utf8Mode ? bytes : Cp1252ToUtf8(bytes));
}

TString TPlatform::StringFromClipboard() {
  std::string text;
  if (!sys::GetClipboardText(&text)) return TString();
  if (!options_.utf8Mode) text = Utf8ToCp1252(text);
  return TString(text.data(), static_cast<int>(text.size()));
}

void TPlatform::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  if (IPumpDisplay* display = pump_->Display()) {
    display->ShowCursor(visible);
  } else if (window_) {
    window_->ShowSystemCursor(visible);
  }
}
