// The wandering pests: each comes into view at an entry point of its bed
// (or below the garden), walks three straight legs to random points of the
// garden's location box, standing a while at the end of each and now and
// then on the way, then walks straight to its bed and eats its flower. A
// whack stuns it for a moment and slows it down; it then speeds up again
// by a share of its speed per second. The pest magnet draws it to a point
// near the magnet, where it freezes with one hit point (when its bed
// still holds a flower); from then on, as after its flower is gone, it
// wanders the box until it is killed. It may first hide behind a pair of
// eyes at a free decoy place (whackable there for a triple bounty) and
// come out there when the eyes have gone.
// - cBeetle3 keeps its walking animation while it stands.
// - cRatBeetle shows its standing animation and counts "killed_rat".
#pragma once

#include <array>
#include <memory>

#include "game/framework/objects/hit_polygon.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/kinds/pest_body.h"

class cBezierDrawParams;

class cWanderingBeetle : public cBeetleBase {
 public:
  // States of their own: standing still and stunned by a whack.
  static constexpr int kStand = 3;
  static constexpr int kStunned = 5;
  // Draws of a wander point before the pest gives up on the box.
  static constexpr int kMaxWanderDraws = 64;

  ~cWanderingBeetle() override;

  void Update(float seconds) override;
  void Stop() override;
  void MoveTo(TVec2 target) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  // Every part of the pest at the ground point (and the eyes, while it
  // hides).
  void PlaceSprites(const TPoint& p);

  const cPestBody& GetBody() const { return *body_; }
  int GetWanderCount() const { return wanderCount_; }
  float GetCurrentSpeed() const { return currentSpeed_; }
  float GetMoveSpeed() const { return moveSpeed_; }
  float GetPauseTimer() const { return pauseTimer_; }
  float GetWalkTimer() const { return walkTimer_; }
  float GetAfterHitTimer() const { return afterHitTimer_; }
  TVec2 GetAppearOffset() const { return appearOffset_; }
  cGraphPoint* GetDecoyPoint() const { return decoyPoint_; }
  const cHitPolygon& GetLocationBox() const { return locationBox_; }

 protected:
  cWanderingBeetle(int type, cBugManager* bugManager, bool rat);

  void EnterState(int n) override;
  void UpdateSprites(float healthBarAlpha) override;
  void OnWhack() override;
  void AfterHitPoints() override;
  void CountKill() override;

 private:
  bool HasLiveDecoy() const;
  void SetAnimationSet(const std::array<TString, 8>& names);
  void DrawEyes();
  TVec2 Destination();

  bool rat_;
  std::unique_ptr<cPestBody> body_;
  std::unique_ptr<cBezierDrawParams> appearCurve_;
  std::unique_ptr<cBezierDrawParams> shadowCurve_;
  TVec2 moveSpeedRange_;
  TVec2 eatSpeedRange_;
  TVec2 pauseRange_;
  TVec2 afterHitDelayRange_;
  TVec2 walkTimeRange_;
  float moveSpeed_ = 0.0f;
  float currentSpeed_ = 99999.0f;
  float magnetSpeed_ = 0.0f;
  float eatSpeed_ = 0.0f;
  float pauseTimer_ = 0.0f;
  float walkTimer_ = 0.0f;
  float afterHitTimer_ = 0.0f;
  float speedAfterHit_ = 0.0f;
  float speedRecovery_ = 0.0f;
  TVec2 appearOffset_;
  std::array<TPoint, 8> shadowOffsets_{};
  std::array<TString, 8> walkAnims_;
  std::array<TString, 8> standAnims_;
  TString eatAnim_;
  int wanderCount_ = 0;
  cHitPolygon locationBox_;
  float eyesProbability_ = 0.5f;
};

class cBeetle3 : public cWanderingBeetle {
 public:
  static cGameClassId TypeId();
  cBeetle3(int type, cBugManager* bugManager) : cWanderingBeetle(type, bugManager, false) {}
  const char* GetClassName() const override { return "cBeetle3"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};

class cRatBeetle : public cWanderingBeetle {
 public:
  static cGameClassId TypeId();
  cRatBeetle(int type, cBugManager* bugManager) : cWanderingBeetle(type, bugManager, true) {}
  const char* GetClassName() const override { return "cRatBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};
