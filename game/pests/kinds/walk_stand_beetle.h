// The pests that walk and stand. What they share with the other walking
// kinds (the appearance, the walk along the path graph to a bed, eating,
// the stops' states, the magnet's pull and the freeze, the eyes) is
// cWalkingPest's; this file keeps what makes them walk-and-stand pests:
// every few seconds of walking they stop, stand a while out of the player's
// reach (a whack then hurts only with the might power, and kills), and walk
// on, restarting their appear effect's file at each stop and each start.
// One core, three kinds that differ only in a few points (Traits):
// - cBeetle5 (gardens 1 and 4 type 4 and 2, garden 2 type 2): appears with
//   its stand animation from above, ignores whacks while appearing, starts
//   its appear effect when it is up, sinks to the back (hit priority 0)
//   while stopping;
// - cGolemBeetle (garden 3 type 1): rises with "ToMove", ignores whacks
//   while appearing, counts its kills for the golem quest;
// - cLizardBeetle (garden 3 type 3): rises like the golem, but may first
//   peek out as a pair of eyes at a free decoy place; whacks on the eyes
//   hurt it (the eyes show its hit points before the might power's rule),
//   and killing it behind them pays three times its bounty.
//
// Stops wait for the body's one-shot "ToStand" and "ToMove", a freeze for
// the ice's "DoAnim"; a missing function ends at once (the animation logs
// it). The walk entry is the base's: it retargets at most once.
// Without a bed, or with a bed or an entry that names no point of the path
// graph, the pest leaves at its next update (logged once).
#pragma once

#include "game/pests/kinds/walking_pest.h"

class cWalkStandBeetle : public cWalkingPest {
 public:
  // Where the kinds differ.
  struct Traits {
    Habits habits;
    bool risesWithToMove;     // Appear plays "ToMove" on the to-stand table (else the stand table)
    bool layersAppearEffect;  // PlaceSprites also layers the appear effect
    bool sinksWhileStopping;  // hit priority 0 on ToStand
    bool whackableAppearing;  // whacks reach it during Appear
  };

  cWalkStandBeetle(int type, cBugManager* bugManager, const Traits& traits);

  void OnAction(const TString& name, int event) override;
  void Stop() override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  const std::shared_ptr<TFxSprite>& GetStandEffect() const { return standFx_; }
  // How often the stand effect was (re)started.
  int GetStandEffectStarts() const { return standFxStarts_; }
  cGraphPoint* GetEyesPlace() const { return decoyPoint_; }
  // Still hiding behind eyes that show.
  bool BehindEyes() const { return HasLiveDecoy(); }

 protected:
  void EnterState(int n) override;
  // The eyes show the hit points right after the hit point was taken.
  void LostHitPoint() override { ShowHitPointsOnEyes(); }
  void AfterHitPoints() override {}

 private:
  void RestartStandEffect();

  std::shared_ptr<TFxSprite> standFx_;
  TString appearFxName_;
  int standFxStarts_ = 0;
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
