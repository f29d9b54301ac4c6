// The spider of the fifth garden. What it shares with the other walking
// kinds (its body, its settings, the stops' states, eating, the magnet's
// pull and the freeze) is cWalkingPest's; this file keeps what makes it the
// spider: it hangs on a thread from just above the top edge of the screen,
// straight over its bed, and lowers itself onto the bed, stopping now and
// then for a short stand during which whacks do nothing; it eats the plant
// and climbs back up its thread when the plant is gone, leaving at the top
// edge without a bounty. A whack only slows it down (it regains speed at a
// constant rate). The pest magnet tears it off its thread: it runs to the
// magnet and freezes there with one hit point.
//
// Its stops wait for the body's one-shot "ToStand" and "ToMove" to end, its
// thaw for the ice's "SpiderFreeze"; a missing function ends at once (the
// animation logs it), so a stop never lasts for ever.
//
// It moves on the base's path fields (one straight leg at a time: down onto
// its bed, back up to its thread's anchor, or to the magnet), but not along
// the path graph, and its walk entry never looks for another bed.
//
// Once it has climbed out it is gone for good: the frame that takes it out
// goes no further. Without a bed (none in the garden) it leaves at its first
// update.
#pragma once

#include "game/pests/kinds/walking_pest.h"

class cSpiderBeetle : public cWalkingPest {
 public:
  // Where the thread hangs from: this far above the top edge.
  static constexpr float kThreadTop = -30.0f;
  // A spider without a bed that climbs to this height has left (unless
  // the magnet draws it).
  static constexpr float kExitHeight = -20.0f;

  static cGameClassId TypeId();

  cSpiderBeetle(int type, cBugManager* bugManager);

  const char* GetClassName() const override { return "cSpiderBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cBeetleBase::IsKindOf(id); }

  void OnAction(const TString& name, int event) override;
  void Stop() override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  TVec2 GetThreadAnchor() const { return threadAnchor_; }
  const std::shared_ptr<cSpriteExt>& GetThread() const { return stringSprite_; }

 protected:
  void EnterState(int n) override;
  // Torn off its thread for good, and off its bed.
  void OnMagnetPull() override;

 private:
  // The spider's step while it moves.
  void Walk(float seconds);

  std::shared_ptr<cSpriteExt> stringSprite_;
  TVec2 threadAnchor_;
};
