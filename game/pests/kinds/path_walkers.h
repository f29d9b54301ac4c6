// The two plain walkers of the first garden. What they share with the other
// walking kinds (the appearance, the walk to the bed, eating, the magnet's
// pull and the freeze, the eyes) is cWalkingPest's; this file keeps what
// makes them these kinds: each comes out at an entry point of its bed's
// approach and walks the path graph's shortest way to the bed (a whack
// slows it down, and it speeds up again by a constant amount per second).
// - cStagBeetle (type 1) comes in on the long approach, appears out of the
//   ground, may first hide behind a pair of eyes, and shows the first
//   pest's click hint and the final-blow hint of a frozen pest; the first
//   pest of the game comes in near the lower edge's middle.
// - cBeetle2 (type 2) drops in on the short approach.
#pragma once

#include "game/pests/kinds/walking_pest.h"

class cPathWalkerBeetle : public cWalkingPest {
 public:
  void Update(float seconds) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

 protected:
  cPathWalkerBeetle(int type, cBugManager* bugManager, bool stag);

  void EnterState(int n) override;

 private:
  TVec2 StartPoint();

  const bool stag_;
};

class cStagBeetle : public cPathWalkerBeetle {
 public:
  static cGameClassId TypeId();
  cStagBeetle(int type, cBugManager* bugManager);
  const char* GetClassName() const override { return "cStagBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};

class cBeetle2 : public cPathWalkerBeetle {
 public:
  static cGameClassId TypeId();
  cBeetle2(int type, cBugManager* bugManager);
  const char* GetClassName() const override { return "cBeetle2"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }
};
