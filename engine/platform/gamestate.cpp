#include "engine/platform/gamestate.h"

#include <climits>
#include <memory>
#include <vector>

namespace {

struct Registry {
  std::vector<std::unique_ptr<TGameStateHandler>> handlers;
  // Cleared only after the store is gone, so handlers finishing during its
  // destruction still reach it.
  TGameState* instance = nullptr;
  bool platformExists = false;
  IVolumeControl* volume = nullptr;
  const TGameStateServiceHooks* hooks = nullptr;
};

Registry& Global() {
  static Registry registry;
  return registry;
}

// Handlers may add handlers while they are called, so every walk goes by
// index and re-reads the size.
template <class F>
bool AnyHandler(F&& ask) {
  auto& handlers = Global().handlers;
  for (size_t i = 0; i < handlers.size(); ++i) {
    if (ask(*handlers[i])) return true;
  }
  return false;
}

}  // namespace

TGameState* TGameState::GetInstance() {
  Registry& g = Global();
  if (g.instance == nullptr && g.platformExists) g.instance = new TGameState();
  return g.instance;
}

void TGameState::Destroy() {
  Registry& g = Global();
  delete g.instance;
  g.instance = nullptr;
}

TGameState::~TGameState() {
  auto& handlers = Global().handlers;
  for (size_t i = 0; i < handlers.size(); ++i) handlers[i]->Finish();
  // Deleted in list order; the list is taken first so that a handler's
  // destructor cannot reach a half-emptied list.
  std::vector<std::unique_ptr<TGameStateHandler>> dying;
  dying.swap(handlers);
  for (auto& h : dying) h.reset();
}

void TGameState::AddHandler(TGameStateHandler* handler) {
  if (handler != nullptr) Global().handlers.emplace_back(handler);
}

void TGameState::SetPlatformExists(bool exists) { Global().platformExists = exists; }

void TGameState::SetVolumeControl(IVolumeControl* volume) { Global().volume = volume; }

void TGameState::SetServiceHooks(const TGameStateServiceHooks* hooks) { Global().hooks = hooks; }

void TGameState::AddMetricsHandler() {
  const TGameStateServiceHooks* hooks = Global().hooks;
  if (hooks != nullptr && hooks->createMetricsHandler) AddHandler(hooks->createMetricsHandler());
}

void TGameState::LoadHandlerModules() {
  const TGameStateServiceHooks* hooks = Global().hooks;
  if (hooks != nullptr && hooks->loadHandlerModules) hooks->loadHandlerModules();
}

void TGameState::UploadExitStats(const TExitUploadLimit& limit) {
  const TGameStateServiceHooks* hooks = Global().hooks;
  if (hooks != nullptr && hooks->uploadExitStats) hooks->uploadExitStats(limit);
}

void TGameState::SetState(const TString& keyIn, const TString& valueIn) {
  TString key = keyIn;
  TString value = valueIn;
  if (key.Length() >= 2 && key.CharAt(0) == '+' && key.CharAt(1) == '+') {
    key = key.Substring(2);
    const int count = GetState(key).ToInt();
    // A counter stops at the largest int rather than turning negative.
    value = TString::Format("%d", count == INT_MAX ? count : count + 1);
  }

  const auto stored = values_.find(TString("mute"));
  const int wasMuted = stored != values_.end() ? stored->second.ToInt() : 0;
  values_[key] = value;

  auto& handlers = Global().handlers;
  for (size_t i = 0; i < handlers.size(); ++i) {
    if (handlers[i]->SetState(key, value)) return;
  }

  if (!(key == TString("mute"))) return;
  const int muted = value.ToInt();
  IVolumeControl* volume = Global().volume;
  if (muted != 0 && wasMuted == 0) {
    if (volume != nullptr) {
      // A volume saved by an earlier mute whose lifting a handler took is
      // still the one to come back to; the master volume is 0 since then.
      if (!volumeSaved_) {
        savedVolume_ = volume->GetVolume(-1);
        volumeSaved_ = true;
      }
      volume->SetMasterVolume(0.0f);
    }
  } else if (muted == 0 && wasMuted != 0) {
    // Only a volume this store saved is put back: a mute that changed no
    // volume (taken by a handler, or without sound) must not silence the
    // game when it is lifted.
    if (volumeSaved_ && volume != nullptr) volume->SetMasterVolume(savedVolume_);
    savedVolume_ = 0.0f;
    volumeSaved_ = false;
  }
}

void TGameState::SetStateInt(const TString& key, int value) { SetState(key, TString::Format("%d", value)); }

TString TGameState::GetState(const TString& key) {
  TString value = values_[key];
  auto& handlers = Global().handlers;
  for (size_t i = 0; i < handlers.size(); ++i) value = handlers[i]->GetValue(key, value);
  return value;
}

bool TGameState::QueryMuteGame() {
  if (AnyHandler([](TGameStateHandler& h) { return h.QueryMuteGame(); })) return true;
  return GetState(TString("mute")).ToInt() != 0;
}

bool TGameState::QueryRestartMode() {
  return AnyHandler([](TGameStateHandler& h) { return h.QueryRestartMode(); });
}

bool TGameState::QueryJumpToMenu() {
  return AnyHandler([](TGameStateHandler& h) { return h.QueryJumpToMenu(); });
}

bool TGameState::IsHandlerBusy() {
  return AnyHandler([](TGameStateHandler& h) { return h.IsBusy(); });
}
