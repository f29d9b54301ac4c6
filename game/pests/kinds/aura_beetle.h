// Pests that walk to a bed and, from time to time, stand still inside a
// turning aura: the scorpion (garden 2), the toad (garden 4), the burning
// golem (garden 3) and the firefly (garden 5). One core, cAuraBeetle, does
// everything; the four kinds differ only by the rows of cAuraBeetle::Kind.
//
// States: 0 Appear (the appear curves), 1 Walk (along the path to its bed),
// 3 Stand (the aura up), 6 Eat, 7 Frozen (the pest magnet), 8 Bite (the
// pest bites the cursor), 9 Gone.
//
// The aura: during the last "time_to_aura" seconds of each walk it fades
// in while the pest slows down; standing, it shows fully (or builds up
// again after a bite over "cursor_freezing_time" seconds); it turns at
// "aura_speed" degrees a second, but only while it shows at 0.9 or more.
// A press on a standing pest without the might power is a bite: no hit
// point is lost and the cursor is poisoned for "cursor_freezing_time"
// seconds (cActEatCursor). Any other press whacks it.
//
// A "cursor_freezing_time" that is not a positive number (a missing key
// reads 0) shows the standing aura fully and makes the bite's poison last
// 0 seconds, logged once per pest section.
//
// Main thread only.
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

class cAuraBeetle : public cBeetleBase {
 public:
  static constexpr int kStand = 3;
  static constexpr int kBite = 8;

  // What sets one kind apart.
  struct Kind {
    const char* className;
    // Curve set of the appearance ("bug" and "shadow" curves).
    const char* appearCurves;
    // Animation key of the stand before the direction ("stand_").
    const char* standKey;
    // Hides behind a pair of eyes at first, and shows the final-blow hint
    // when frozen.
    bool eyes;
    // "GameClick" taken away on entering Appear (else left as it is).
    bool unclickableAppear;
    // The appear effect starts with the appearance (else at its end).
    bool appearFxAtStart;
    // The attack and always-on effects of bug_manager.ini.
    bool effects;
    enum AlwaysFx { kNone, kWhileStanding, kExceptFrozenOrGone } alwaysFx;
    // The aura starts unseen (alpha 0) at construction.
    bool auraHiddenAtStart;
    // Kills counted into `killCounter` while `killSwitch` is 1 (or null).
    const char* killSwitch;
    const char* killCounter;
  };

  cAuraBeetle(int type, cBugManager* bugManager, const Kind& kind);
  ~cAuraBeetle() override;

  const char* GetClassName() const override { return kind_.className; }

  void OnAction(const TString& name, int event) override;
  void Update(float seconds) override;
  void Stop() override;
  void MoveTo(TVec2 point) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  // Every sprite and effect of the pest at the ground point, with its depth.
  void PlaceSprites(const TPoint& p);

  const Kind& GetKind() const { return kind_; }
  float GetCurrentSpeed() const { return currentSpeed_; }
  float GetMoveSpeed() const { return moveSpeed_; }
  float GetEatSpeed() const { return eatSpeed_; }
  float GetWalkTimer() const { return walkTimer_; }
  float GetPauseTimer() const { return pauseTimer_; }
  float GetAuraTimer() const { return auraTimer_; }
  float GetAuraLeadTime() const { return auraLeadTime_; }
  float GetAuraSpeed() const { return auraSpeed_; }
  float GetCursorFreezingTime() const { return cursorFreezingTime_; }
  float GetEyesProbability() const { return eyesProbability_; }
  cGraphPoint* GetDecoyPoint() const { return decoyPoint_; }
  const TString& GetAttackFxName() const { return attackFxName_; }
  const TString& GetAlwaysFxName() const { return alwaysFxName_; }
  const std::array<TString, 8>& GetWalkAnims() const { return walkAnims_; }
  const std::array<TString, 8>& GetStandAnims() const { return standAnims_; }
  const std::array<TString, 8>& GetAttackAnims() const { return attackAnims_; }
  const TString& GetEatAnim() const { return eatAnim_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetBody() const { return body_->Body(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetIce() const { return body_->Ice(); }
  const std::shared_ptr<cSpriteExt>& GetAura() const { return aura_; }
  const std::shared_ptr<cSpriteExt>& GetShadow() const { return body_->Shadow(); }
  const std::shared_ptr<cSpriteExt>& GetHealthBarBack() const { return body_->HealthBarBack(); }
  const std::shared_ptr<TFxSprite>& GetAttackFx() const { return attackFx_; }
  const std::shared_ptr<TFxSprite>& GetAlwaysFx() const { return alwaysFx_; }
  const std::shared_ptr<TFxSprite>& GetAppearFx() const { return body_->AppearEffect(); }

 protected:
  void EnterState(int n) override;
  void UpdateSprites(float healthBarAlpha) override;
  void OnWhack() override { currentSpeed_ = speedAfterHit_; }
  void AfterHitPoints() override;
  void CountKill() override;

 private:
  void ReadConfiguration();
  void TryEyes();
  void StartAnimation(const TString& name, int directionUsed);
  float StandAuraAlpha() const;

  Kind kind_;
  std::unique_ptr<cPestBody> body_;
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
  float auraTimer_ = 0.0f;
  float auraLeadTime_ = 10.0f;
  std::shared_ptr<cSpriteExt> aura_;
  std::array<TPoint, 8> auraOffsets_{};
  float auraSpeed_ = 180.0f;
  TVec2 appearOffset_;
  std::array<TPoint, 8> shadowOffsets_{};
  std::array<TString, 8> walkAnims_;
  std::array<TString, 8> standAnims_;
  std::array<TString, 8> attackAnims_;
  TString eatAnim_;
  std::unique_ptr<cBezierDrawParams> appearCurve_;
  std::unique_ptr<cBezierDrawParams> shadowCurve_;
  TString attackFxName_;
  TString alwaysFxName_;
  std::shared_ptr<TFxSprite> attackFx_;
  std::shared_ptr<TFxSprite> alwaysFx_;
  float eyesProbability_ = 0.5f;
  // The frame's seconds, for the aura's turn.
  float frameSeconds_ = 0.0f;
};

// The scorpion: garden 2, type 1; hides behind a pair of eyes at first.
class cBeetle4 : public cAuraBeetle {
 public:
  static const Kind kKind;
  static cGameClassId TypeId();
  cBeetle4(int type, cBugManager* bugManager) : cAuraBeetle(type, bugManager, kKind) {}
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cAuraBeetle::IsKindOf(id); }
};

// The toad: garden 4, type 1; hops in.
class cToadBeetle : public cAuraBeetle {
 public:
  static const Kind kKind;
  static cGameClassId TypeId();
  cToadBeetle(int type, cBugManager* bugManager) : cAuraBeetle(type, bugManager, kKind) {}
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cAuraBeetle::IsKindOf(id); }
};

// The burning golem: garden 3, type 2; burns while it stands.
class cBurningGolemBeetle : public cAuraBeetle {
 public:
  static const Kind kKind;
  static cGameClassId TypeId();
  cBurningGolemBeetle(int type, cBugManager* bugManager) : cAuraBeetle(type, bugManager, kKind) {}
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cAuraBeetle::IsKindOf(id); }
};

// The firefly: garden 5, type 1; glows unless frozen or gone.
class cFireflyBeetle : public cAuraBeetle {
 public:
  static const Kind kKind;
  static cGameClassId TypeId();
  cFireflyBeetle(int type, cBugManager* bugManager) : cAuraBeetle(type, bugManager, kKind) {}
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cAuraBeetle::IsKindOf(id); }
};
