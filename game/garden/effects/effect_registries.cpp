#include "game/garden/effects/effect_registries.h"

#include "engine/core/log.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/effects/fx_registry.h"

namespace {

struct cFxRegistries {
  cFxRegistry<cFxFlyText> flyText;
  cFxRegistry<cFxParticle> particle;
  cFxRegistry<cFxFlyImage> flyImage;
  cFxRegistry<cFxFlyImageReward> flyImageReward;
  cFxRegistry<cFxMoution> moution;
  cFxRegistry<cFxAFlyImage> aFlyImage;
};

// Deletes what is still listed when the process ends (the game's shutdown
// normally leaves nothing). Each destructor checks for the store, the
// world and the script it needs, which are gone by then.
struct cFxExitSweep {
  cFxExitSweep() = default;
  cFxExitSweep(const cFxExitSweep&) = delete;
  cFxExitSweep& operator=(const cFxExitSweep&) = delete;
  ~cFxExitSweep() { DeleteAllEffects(); }
};

cFxRegistries& Registries() {
  // Never destroyed: an effect made or deleted by a late destructor still
  // finds its registry.
  static cFxRegistries* registries = new cFxRegistries;
  static cFxExitSweep sweep;
  return *registries;
}

template <class T>
void DeleteKind(cFxRegistry<T>& registry, const char* kind) {
  if (!registry.DeleteAll())
    LogPrintf("Effects: %s destructors keep making new ones; %d left listed", kind,
              static_cast<int>(registry.GetActiveCount()));
}

template <class T>
void StepKind(cFxRegistry<T>& registry, float dt) {
  registry.UpdateAll(dt);
  registry.PurgeFinished();
}

}  // namespace

uint64_t NextFxSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

cFxRegistry<cFxFlyText>& cFxFlyText::Registry() { return Registries().flyText; }
cFxRegistry<cFxParticle>& cFxParticle::Registry() { return Registries().particle; }
cFxRegistry<cFxFlyImage>& cFxFlyImage::Registry() { return Registries().flyImage; }
cFxRegistry<cFxFlyImageReward>& cFxFlyImageReward::Registry() { return Registries().flyImageReward; }
cFxRegistry<cFxMoution>& cFxMoution::Registry() { return Registries().moution; }
cFxRegistry<cFxAFlyImage>& cFxAFlyImage::Registry() { return Registries().aFlyImage; }

void cFxFlyText::DeleteAll() { DeleteKind(Registry(), "cFxFlyText"); }
void cFxParticle::DeleteAll() { DeleteKind(Registry(), "cFxParticle"); }
void cFxFlyImage::DeleteAll() { DeleteKind(Registry(), "cFxFlyImage"); }
void cFxFlyImageReward::DeleteAll() { DeleteKind(Registry(), "cFxFlyImageReward"); }
void cFxMoution::DeleteAll() { DeleteKind(Registry(), "cFxMoution"); }
void cFxAFlyImage::DeleteAll() { DeleteKind(Registry(), "cFxAFlyImage"); }

void UpdateGardenEffects(float dt) {
  cFxRegistries& r = Registries();
  StepKind(r.flyText, dt);
  StepKind(r.particle, dt);
  StepKind(r.flyImage, dt);
  StepKind(r.flyImageReward, dt);
  StepKind(r.moution, dt);
}

void DeleteGardenEffects() {
  cFxFlyText::DeleteAll();
  cFxParticle::DeleteAll();
  cFxFlyImage::DeleteAll();
  cFxFlyImageReward::DeleteAll();
  cFxMoution::DeleteAll();
}

void UpdateLabEffects(float dt) {
  cFxRegistries& r = Registries();
  StepKind(r.particle, dt);
  StepKind(r.aFlyImage, dt);
  StepKind(r.moution, dt);
}

void DeleteLabEffects() {
  cFxParticle::DeleteAll();
  cFxMoution::DeleteAll();
  cFxAFlyImage::DeleteAll();
}

void DeleteAllEffects() {
  // The flights first: their destructors make no effects, but their
  // counter listeners might; the kinds they could make go after them.
  cFxFlyImage::DeleteAll();
  cFxFlyImageReward::DeleteAll();
  cFxAFlyImage::DeleteAll();
  cFxFlyText::DeleteAll();
  cFxParticle::DeleteAll();
  cFxMoution::DeleteAll();
}

unsigned CountAllEffects() {
  cFxRegistries& r = Registries();
  return static_cast<unsigned>(r.flyText.GetActiveCount() + r.particle.GetActiveCount() +
                               r.flyImage.GetActiveCount() + r.flyImageReward.GetActiveCount() +
                               r.moution.GetActiveCount() + r.aFlyImage.GetActiveCount());
}
