// The pests that walk and stand: they come up on an appear curve, walk the
// garden's path graph to a seedbed, and every few seconds of walking stop,
// stand a while out of the player's reach (a whack then hurts only with
// the might power, and kills), and walk on; at the bed they eat the flower.
// One core, three kinds that differ only in a few points (Traits):
// - cBeetle5 (gardens 1 and 4 type 4 and 2, garden 2 type 2): appears with
//   its stand animation from above, ignores whacks while appearing, starts
//   its appear effect when it is up, sinks to the back (hit priority 0)
//   while stopping;
// - cGolemBeetle (garden 3 type 1): rises with "ToMove", ignores whacks
//   while appearing, counts its kills for the golem quest;
// - cLizardBeetle (garden 3 type 3): rises like the golem, but may first
//   peek out as a pair of eyes at a free decoy place; whacks on the eyes
//   hurt it, and killing it behind them pays three times its bounty.
//
// Stops wait for the body's one-shot "ToStand" and "ToMove", a freeze for
// the ice's "DoAnim"; a missing function ends at once (the animation logs
// it). The walk entry is the base's: it retargets at most once.
// Without a bed, or with a bed or an entry that names no point of the path
// graph, the pest leaves at its next update (logged once).
#pragma once

#include <array>
#include <memory>

#include "engine/core/rect.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/kinds/pest_body.h"

class cAnimatedSpriteExt;
class cBezierDrawParams;
class cBeetleFake;
class cSpriteExt;
class TFxSprite;

class cWalkStandBeetle : public cBeetleBase {
 public:
  static constexpr int kToStand = 2;
  static constexpr int kStand = 3;
  static constexpr int kToMove = 4;

  // Where the kinds differ.
  struct Traits {
    const char* appearCurves;  // the appear curve file ("bug" and "shadow")
    bool risesWithToMove;      // Appear plays "ToMove" on the to-stand table (else the stand table)
    bool appearEffectAtStart;  // the appear effect starts with Appear (else when it is up)
    bool layersAppearEffect;   // PlaceSprites also layers the appear effect
    bool sinksWhileStopping;   // hit priority 0 on ToStand
    bool whackableAppearing;   // whacks reach it during Appear
    bool mayHideBehindEyes;    // eyes first ("eyes_probability"), triple bounty behind them
    const char* killQuest;     // while this variable is 1 ...
    const char* killCounter;   // ... a kill adds 1 to this one (null: none)
  };

  cWalkStandBeetle(int type, cBugManager* bugManager, const Traits& traits);
  ~cWalkStandBeetle() override;

  void OnAction(const TString& name, int event) override;
  // The eyes first (while they show), then the common update.
  void Update(float seconds) override;
  void Stop() override;
  void MoveTo(TVec2 target) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  // Puts the pest's sprites and effects at the ground point and sorts them
  // by depth in the world's "objects" holder.
  void PlaceSprites(const TPoint& p);

  float GetWalkTimer() const { return walkTimer_; }
  float GetPauseTimer() const { return pauseTimer_; }
  float GetMoveSpeed() const { return moveSpeed_; }
  float GetCurrentSpeed() const { return currentSpeed_; }
  float GetEatSpeed() const { return eatSpeed_; }
  TVec2 GetAppearOffset() const { return appearOffset_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetBody() const { return body_->Body(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetHighlight() const { return body_->Highlight(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetIce() const { return body_->Ice(); }
  const std::shared_ptr<cSpriteExt>& GetShadow() const { return body_->Shadow(); }
  const std::shared_ptr<cSpriteExt>& GetHealthBarBack() const { return body_->HealthBarBack(); }
  const std::shared_ptr<TFxSprite>& GetAppearEffect() const { return body_->AppearEffect(); }
  const std::shared_ptr<TFxSprite>& GetStandEffect() const { return standFx_; }
  // How often the stand effect was (re)started.
  int GetStandEffectStarts() const { return standFxStarts_; }
  const TString& GetAnimation() const { return body_->Animation(); }
  const TString& GetAnimationFunction() const { return body_->AnimationFunction(); }
  // The eyes it hides behind (null without), their place, and the chance
  // of them it read.
  cBeetleFake* GetEyes() const;
  cGraphPoint* GetEyesPlace() const { return decoyPoint_; }
  float GetEyesProbability() const { return eyesProbability_; }
  // Still hiding behind eyes that show.
  bool BehindEyes() const;

 protected:
  void EnterState(int n) override;
  void UpdateSprites(float healthBarAlpha) override;
  // The kind's quest counter, right after the common kill total.
  void CountKill() override;

 private:
  void TryEyes();
  void StartAnimation(const TString& name, int mirrorDirection, const char* function);
  void StartAnimation(const std::array<TString, 8>& table, const char* function);
  void StartEffect(const std::shared_ptr<TFxSprite>& effect, bool reload);
  void Walk(float seconds);
  void Whack();

  std::unique_ptr<cPestBody> body_;
  std::shared_ptr<TFxSprite> standFx_;
  std::unique_ptr<cBezierDrawParams> appearCurve_;
  std::unique_ptr<cBezierDrawParams> shadowCurve_;
  TString appearFxName_;

  TVec2 moveSpeedRange_;
  TVec2 eatSpeedRange_;
  TVec2 pauseRange_;
  TVec2 walkTimeRange_;
  float moveSpeed_ = 0.0f;
  float currentSpeed_ = 99999.0f;
  float magnetSpeed_ = 0.0f;
  float eatSpeed_ = 0.0f;
  float speedAfterHit_ = 0.0f;
  float speedRecovery_ = 0.0f;
  float pauseTimer_ = 0.0f;
  float walkTimer_ = 0.0f;
  TVec2 appearOffset_;
  std::array<TPoint, 8> shadowOffsets_{};
  std::array<TString, 8> walkAnims_;
  std::array<TString, 8> toStandAnims_;
  std::array<TString, 8> standAnims_;
  TString eatAnim_;
  int standFxStarts_ = 0;
  float eyesProbability_ = 0.5f;
  const Traits& traits_;
};

// The small beetle that stops now and then.
class cBeetle5 : public cWalkStandBeetle {
 public:
  static cGameClassId TypeId();
  cBeetle5(int type, cBugManager* bugManager);
  const char* GetClassName() const override { return "cBeetle5"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};

// The stone golem of the third garden.
class cGolemBeetle : public cWalkStandBeetle {
 public:
  static cGameClassId TypeId();
  cGolemBeetle(int type, cBugManager* bugManager);
  const char* GetClassName() const override { return "cGolemBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};

// The lizard of the third garden, which may peek out as eyes first.
class cLizardBeetle : public cWalkStandBeetle {
 public:
  static cGameClassId TypeId();
  cLizardBeetle(int type, cBugManager* bugManager);
  const char* GetClassName() const override { return "cLizardBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};
