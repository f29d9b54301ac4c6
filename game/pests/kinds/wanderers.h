// The wandering pests. What they share with the other walking kinds (the
// appearance, eating, the magnet's pull and the freeze, the eyes they may
// first hide behind) is cWalkingPest's; this file keeps what makes them
// wanderers: each walks three straight legs to random points of the
// garden's location box, standing a while at the end of each and now and
// then on the way, then walks straight to its bed. A whack stuns it for a
// moment and slows it down; it then speeds up again by a share of its speed
// per second. Drawn by the magnet (and frozen there), or once its flower is
// gone, it wanders the box until it is killed.
// - cBeetle3 keeps its walking animation while it stands.
// - cRatBeetle shows its standing animation and counts "killed_rat".
#pragma once

#include "game/framework/objects/hit_polygon.h"
#include "game/pests/kinds/walking_pest.h"

class cWanderingBeetle : public cWalkingPest {
 public:
  // Stunned by a whack (3, standing, is cWalkingPest::kStand).
  static constexpr int kStunned = 5;
  // Draws of a wander point before the pest gives up on the box.
  static constexpr int kMaxWanderDraws = 64;

  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  int GetWanderCount() const { return wanderCount_; }
  float GetAfterHitTimer() const { return afterHitTimer_; }
  const cHitPolygon& GetLocationBox() const { return locationBox_; }

 protected:
  cWanderingBeetle(int type, cBugManager* bugManager, bool rat);

  void EnterState(int n) override;
  // A whack stuns it.
  void OnWhack() override { SetState(kStunned); }
  // Pulled by the magnet it wanders no more.
  void OnMagnetPull() override { wanderCount_ = 0; }

 private:
  TVec2 Destination();

  const bool rat_;
  TVec2 afterHitDelayRange_;
  float afterHitTimer_ = 0.0f;
  int wanderCount_ = 0;
  cHitPolygon locationBox_;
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
