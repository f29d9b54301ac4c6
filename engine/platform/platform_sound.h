// The sound manager as the platform sees it. The sound layer, above this
// one, installs a maker with TPlatform::SetSoundMaker; TPlatform::InitSound
// makes the manager with it, owns it, and hands it to the event pump and the
// game-state store.
#pragma once

#include <functional>
#include <memory>

#include "engine/platform/gamestate.h"
#include "engine/platform/pump_hooks.h"

class IPlatformSound : public IPumpSound, public IVolumeControl {
 public:
  // Opens the sound device and starts the refill thread; true when the
  // device is ready (also when it already was).
  virtual bool Init() = 0;
  // Stops the refill thread (the platform calls it before deleting the
  // manager, so the thread never sees a half-deleted manager).
  virtual void StopThread() = 0;
};

using TSoundMaker = std::function<std::unique_ptr<IPlatformSound>()>;
