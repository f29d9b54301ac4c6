#include "engine/platform/platform.h"

#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/codepage.h"
#include "engine/platform/gamestate.h"
#include "engine/sys/posix/system.h"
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
  // The run-time generator first, from the start time, as the program's
  // entry does before anything else draws from it.
  const uint32_t startTime = options_.startTime ? *options_.startTime : sys::MillisecondsSinceBoot();
  std::srand(static_cast<unsigned>((startTime * 8627u) % 104729u));
  g_instance = this;
  // From here on the keys that act when set reach the platform.
  settingHooks_.setVSync = [this](bool on) {
    if (display_) display_->SetVSync(on);
  };
  settingHooks_.setViewScaleX = [this](float scale) { viewScaleX_ = scale; };
  SetPlatformSettingHooks(&settingHooks_);
  SetConfig(kSettingMemoryMax, "100000000");
  SetConfig("texturememorymax", "100000000");
  // One time base for the whole run: the pump's waits, the modal windows'
  // clocks and every task read the same source, also when one is given.
  if (options_.time) {
    time_ = options_.time;
  } else {
    systemTime_ = std::make_unique<SystemTime>();
    time_ = systemTime_.get();
  }
  // The source is only read through it (GetMilliseconds is const).
  previousTime_ = SetPlatformTimeSource(const_cast<TTimeSource*>(time_));
  timeInstalled_ = true;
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
  // The last start-up step: the game-state store, so that the pump's first
  // reports ("loadbroadcast", "sessionready") and window messages reach it.
  TGameState::SetPlatformExists(true);
  TGameState::GetInstance();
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
  // Handlers finish (and write their files) while the platform still exists.
  TGameState::Destroy();
  TGameState::SetPlatformExists(false);
  if (timeInstalled_) SetPlatformTimeSource(previousTime_);
  SetPlatformSettingHooks(nullptr);
  if (g_instance == this) g_instance = nullptr;
  systemCursor_.reset();
  normalCursor_ = CursorSlot();
  secondCursor_ = CursorSlot();
  // Nothing may read settings after shutdown.
  ClearSettings();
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

bool TPlatform::IsForeground() const {
  if (window_) return window_->HasInputFocus();
  return options_.windowlessForeground && pump_ && pump_->IsAppActive();
}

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

void TPlatform::SetDisplay(IPlatformDisplay* display) {
  display_ = display;
  // A "vsync" stored before the display existed (the game's own settings,
  // the settings file) takes effect now.
  if (display_ && HasConfig(kSettingVSync)) display_->SetVSync(IsEnabled(kSettingVSync));
}

void TPlatform::InitDisplay(int width, int height, bool fullScreen) {
  if (!display_) {
    LogPrintf("InitDisplay: no display to set up");
    return;
  }
  // A host-messaging program stays in a window; every set-up starts unscaled.
  if (options_.pqMode) fullScreen = false;
  viewScaleX_ = 1.0f;
  display_->SetDisplay(width, height, fullScreen);
  display_->TestDevice();
  RefreshCursors();
  display_->ResetClip(width, height);
}

void TPlatform::GetDisplayMode(int* width, int* height, bool* fullScreen) {
  int w = 0, h = 0;
  bool full = false;
  if (display_) display_->GetDisplaySize(&w, &h, &full);
  if (options_.pqMode) full = false;
  if (width) *width = w;
  if (height) *height = h;
  if (fullScreen) *fullScreen = full;
}

bool TPlatform::IsPresentDone() { return display_ ? display_->IsPresentDone() : true; }

void TPlatform::OutOfVideoMemory() {
  if (display_) display_->OutOfVideoMemory();
}

void TPlatform::SetMouseCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second) {
  CursorSlot& slot = second ? secondCursor_ : normalCursor_;
  slot.image = texture;
  slot.hotX = hotX;
  slot.hotY = hotY;
  if (!second && !cursorVisible_) return;
  if (!display_) return;
  std::shared_ptr<TTexture> shown = texture;
  if (!second && !shown) {
    if (!systemCursor_) systemCursor_ = display_->LoadSystemCursor();
    shown = systemCursor_;
  }
  display_->SetCursorImage(shown, hotX, hotY, second);
}

void TPlatform::RefreshCursors() {
  // Copies: SetMouseCursor stores into the slot it reads.
  const CursorSlot normal = normalCursor_, second = secondCursor_;
  if (normal.image) SetMouseCursor(normal.image, normal.hotX, normal.hotY, false);
  if (second.image) SetMouseCursor(second.image, second.hotX, second.hotY, true);
}
