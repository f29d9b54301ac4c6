// Pests that walk to a bed and, from time to time, stand still inside a
// turning aura: the scorpion (garden 2), the toad (garden 4), the burning
// golem (garden 3) and the firefly (garden 5). What they share with the
// other walking kinds (the appearance, the walk along the path graph,
// eating, the magnet's pull and the freeze, the scorpion's eyes) is
// cWalkingPest's; this file keeps what makes them aura pests: the aura, the
// bite and the attack and always-on effects. One core, cAuraBeetle; the
// four kinds differ only by the rows of cAuraBeetle::Kind.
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
// Their settings that are not finite numbers read as 0 (logged once per
// section and key). A "cursor_freezing_time" that is not a positive number
// (a missing key reads 0) shows the standing aura fully and makes the
// bite's poison last 0 seconds, logged once per pest section.
//
// Main thread only.
#pragma once

#include "game/pests/kinds/walking_pest.h"

class cAuraBeetle : public cWalkingPest {
 public:
  static constexpr int kBite = 8;

  // What sets one kind apart.
  struct Kind {
    const char* className;
    // The shared steps' habits: the appear curves, when the appear effect
    // starts, the eyes (with the final-blow hint) and the kill counter.
    Habits habits;
    // Animation key of the stand before the direction ("stand_").
    const char* standKey;
    // The attack and always-on effects of bug_manager.ini.
    bool effects;
    enum AlwaysFx { kNone, kWhileStanding, kExceptFrozenOrGone } alwaysFx;
    // The aura starts unseen (alpha 0) at construction.
    bool auraHiddenAtStart;
  };

  cAuraBeetle(int type, cBugManager* bugManager, const Kind& kind);

  const char* GetClassName() const override { return kind_.className; }

  void OnAction(const TString& name, int event) override;
  void Update(float seconds) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  // The body's parts as every kind places them, then the aura's ring and
  // the always-on effect.
  void PlaceSprites(const TPoint& p) override;

  const Kind& GetKind() const { return kind_; }
  float GetAuraTimer() const { return auraTimer_; }
  float GetAuraLeadTime() const { return auraLeadTime_; }
  float GetAuraSpeed() const { return auraSpeed_; }
  float GetCursorFreezingTime() const { return cursorFreezingTime_; }
  const TString& GetAttackFxName() const { return attackFxName_; }
  const TString& GetAlwaysFxName() const { return alwaysFxName_; }
  const std::array<TString, 8>& GetAttackAnims() const { return attackAnims_; }
  const std::shared_ptr<cSpriteExt>& GetAura() const { return aura_; }
  const std::shared_ptr<TFxSprite>& GetAttackFx() const { return attackFx_; }
  const std::shared_ptr<TFxSprite>& GetAlwaysFx() const { return alwaysFx_; }

 protected:
  void EnterState(int n) override;
  void UpdateSprites(float healthBarAlpha) override;

 private:
  float StandAuraAlpha() const;

  Kind kind_;
  float auraTimer_ = 0.0f;
  float auraLeadTime_ = 10.0f;
  std::shared_ptr<cSpriteExt> aura_;
  std::array<TPoint, 8> auraOffsets_{};
  float auraSpeed_ = 180.0f;
  std::array<TString, 8> attackAnims_;
  TString attackFxName_;
  TString alwaysFxName_;
  std::shared_ptr<TFxSprite> attackFx_;
  std::shared_ptr<TFxSprite> alwaysFx_;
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
