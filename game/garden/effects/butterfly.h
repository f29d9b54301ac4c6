// cFxButterfly: the butterfly tool's butterfly. It flies in an arc to a
// seedbed, rests there for a moment and flies off the screen, trailing a
// particle effect. Its action creates it, steps it, decides when it leaves
// (FlyAway) and deletes it once it is gone; it is not registered.
//
// Each leg runs along the ground line from P to the target T at a speed
// drawn from 270 to 320 units per second, scaled by the arc: the butterfly
// is drawn above P by an arc height that is 0 at both ends of the leg and
// 60 in its middle, so it creeps off the ground, is fastest at the top and
// slows down before landing. It never passes the target on either axis.
#pragma once

#include <memory>

#include "engine/core/vec.h"
#include "game/framework/data/random_pool.h"

class TFxSprite;
class cAnimatedSpriteExt;

class cFxButterfly {
 public:
  enum State { kFlyingIn = 0, kResting = 1, kFlyingAway = 2, kGone = 3 };

  static constexpr float kMaxArcHeight = 60.0f;
  static constexpr int kSpriteLayer = 1100;
  static constexpr int kParticleLayer = 1101;
  static constexpr const char* kAnimation = "game/common/plants/butterfly_plant/butterfly";
  static constexpr const char* kParticles = "fx/butterfly.lua";
  // Where FlyAway sends it: off the 1024 x 768 screen.
  static constexpr TVec2 kAway{2000.0f, 2000.0f};

  // Both sprites go into the world's layer "objects"; the first leg starts.
  cFxButterfly(const TVec2& start, const TVec2& target);
  virtual ~cFxButterfly();
  cFxButterfly(const cFxButterfly&) = delete;
  cFxButterfly& operator=(const cFxButterfly&) = delete;

  // Flying in: one move; on landing the rest timer starts (0.3 to 0.7 s)
  // and the state becomes resting. Resting: the rest timer advances.
  // Flying away: one move; off the screen the state becomes gone.
  void Update(float dt);
  // A new leg to kAway.
  void FlyAway();

  int GetState() const { return state_; }
  bool IsRestOver() const { return rest_.IsExpired(); }
  const cRandomPool& GetRestTimer() const { return rest_; }
  const TVec2& GetGroundPosition() const { return position_; }
  const TVec2& GetTarget() const { return target_; }
  float GetArcHeight() const { return arcHeight_; }
  float GetSpeed() const { return speed_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetSprite() const { return sprite_; }
  const std::shared_ptr<TFxSprite>& GetParticles() const { return particles_; }

 private:
  void StartFlight();
  void Move(float dt);

  int state_ = kFlyingIn;
  TVec2 position_;
  TVec2 target_;
  float speed_ = 0.0f;
  TVec2 direction_;
  float legLength_ = 0.0f;
  float arcHeight_ = 0.0f;
  cRandomPool rest_;
  std::shared_ptr<cAnimatedSpriteExt> sprite_;
  std::shared_ptr<TFxSprite> particles_;
};
