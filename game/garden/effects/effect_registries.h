// The screens' side of the effect registries: which kinds each screen
// steps every frame and deletes when it closes, in the order each one
// needs (an effect made by a kind stepped earlier in the order takes its
// first step in the same frame; one made by a later kind, in the next).
//
// A kind that no screen steps waits, unstepped, until one does or deletes
// it; a kind two screens step in one frame takes two steps.
#pragma once

// The garden screen, every frame with the seconds of the ("effects",
// "game") timer: cFxFlyText, cFxParticle, cFxFlyImage, cFxFlyImageReward,
// cFxMoution, each stepped and then purged.
void UpdateGardenEffects(float dt);
// The garden screen's teardown: every live effect of those kinds, in that
// order.
void DeleteGardenEffects();
// The laboratory, every frame with its own timer's seconds: cFxParticle,
// cFxAFlyImage, cFxMoution.
void UpdateLabEffects(float dt);
// The laboratory's teardown: cFxParticle, cFxMoution, cFxAFlyImage.
void DeleteLabEffects();
// Shutdown, before the game variables, the world and the scripts go: every
// kind, so that the changes of flights still in the air are made and saved.
void DeleteAllEffects();
// Live effects of every kind together.
unsigned CountAllEffects();
