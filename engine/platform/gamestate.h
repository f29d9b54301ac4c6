// TGameState: the store through which the game announces its state to
// outside observers (metrics recorders, handler modules).
//
// Named text values plus a process-wide list of game-state handlers. Every
// change is offered to the handlers first; the first that takes it ends the
// change. Values read back pass through every handler. Handlers may also ask
// the game to mute, restart or jump to the menu, and hold the event pump
// while they are busy.
#pragma once

#include <functional>
#include <map>

#include "engine/core/timesource.h"
#include "engine/core/tstring.h"

// A game-state observer. The store owns the handlers given to it.
class TGameStateHandler {
 public:
  virtual ~TGameStateHandler() = default;
  // True when the handler took the pair; no later handler sees it then.
  virtual bool SetState(const TString& key, const TString& value) = 0;
  // The value a read of key gives, from the value it would give so far.
  virtual TString GetValue(const TString& key, const TString& current) {
    (void)key;
    return current;
  }
  virtual bool QueryRestartMode() { return false; }
  virtual bool QueryJumpToMenu() { return false; }
  virtual bool QueryMuteGame() { return false; }
  // While true the event pump only pumps messages.
  virtual bool IsBusy() { return false; }
  // Called on every handler before any handler is deleted; sets the
  // finished flag, which only records the call.
  virtual void Finish() { finished_ = true; }
  bool IsFinished() const { return finished_; }

 private:
  bool finished_ = false;
};

// How long the exit-statistics upload may take in all, on which clock, and
// how it waits between polls. Null and empty members: the platform time
// source and the system's sleep.
struct TExitUploadLimit {
  const TTimeSource* clock = nullptr;
  std::function<void(uint32_t ms)> sleep;
  uint32_t deadlineMs = 5000;
};

// What the services layer (above the platform) does for the platform and the
// engine entry, registered once from above. An empty member does nothing.
struct TGameStateServiceHooks {
  // Platform start-up: the metrics handler the settings ask for, or null.
  std::function<TGameStateHandler*()> createMetricsHandler;
  // Engine entry: loads the handler modules and appends them to the store.
  std::function<void()> loadHandlerModules;
  // Shutdown, after the store is gone: the exit-statistics upload, which
  // gives up (keeping its file) once the limit's deadline has passed.
  std::function<void(const TExitUploadLimit& limit)> uploadExitStats;
};

// What the store needs of the sound manager to mute the game.
class IVolumeControl {
 public:
  virtual ~IVolumeControl() = default;
  // Volume of a sound type; for a type that is not registered (-1) the
  // master volume.
  virtual float GetVolume(int soundType) = 0;
  virtual void SetMasterVolume(float volume) = 0;
};

class TGameState {
 public:
  virtual ~TGameState();
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  // The store, created on first use once the platform exists; null before.
  static TGameState* GetInstance();
  // Deletes the store: every handler is finished, then deleted.
  static void Destroy();
  // Appends a handler (also before the store exists); the store owns it.
  static void AddHandler(TGameStateHandler* handler);

  // The platform reports that it exists (true, before its last start-up
  // step) and is going away (false, after Destroy).
  static void SetPlatformExists(bool exists);
  // The sound manager used for "mute" (not owned); null = no sound, in
  // which case muting changes no volume.
  static void SetVolumeControl(IVolumeControl* volume);

  // Registers the services' hooks (the pointer is kept; null removes them).
  static void SetServiceHooks(const TGameStateServiceHooks* hooks);
  // Run the hooks: AddMetricsHandler appends what createMetricsHandler gives.
  static void AddMetricsHandler();
  static void LoadHandlerModules();
  static void UploadExitStats(const TExitUploadLimit& limit = {});

  // Stores value under key. A key starting with "++" increments the counter
  // named by the rest of the key instead. "mute" set to non-zero silences
  // the master volume, set back to 0 restores it (unless a handler took it).
  void SetState(const TString& key, const TString& value);
  void SetStateInt(const TString& key, int value);
  // The stored value (an absent key is created empty), as the handlers
  // answer for it.
  TString GetState(const TString& key);

  bool QueryMuteGame();
  bool QueryRestartMode();
  bool QueryJumpToMenu();
  bool IsHandlerBusy();

 private:
  TGameState() = default;

  std::map<TString, TString, TStringLess> values_;
  // Master volume saved while muted.
  float savedVolume_ = 0.0f;
  bool volumeSaved_ = false;
};
