// The two plain walkers of the first garden. Each comes out at an entry
// point of its bed's approach, walks the path graph's shortest way to the
// bed and eats its flower until the flower is gone or the pest is whacked
// to death; a whack slows it down and it speeds up again; the pest magnet
// draws it to a point near the magnet, where it freezes with one hit point
// left (when its bed still holds a flower).
// - cStagBeetle (type 1) comes in on the long approach, appears out of the
//   ground, may first hide behind a pair of eyes (a decoy companion at a
//   free decoy place, whackable for a triple bounty), and shows the first
//   pest's click hint and the final-blow hint of a frozen pest.
// - cBeetle2 (type 2) drops in on the short approach.
#pragma once

#include <array>
#include <memory>

#include "game/pests/base/beetle_base.h"
#include "game/pests/kinds/pest_body.h"

class cBezierDrawParams;

class cPathWalkerBeetle : public cBeetleBase {
 public:
  ~cPathWalkerBeetle() override;

  void Update(float seconds) override;
  void Stop() override;
  void MoveTo(TVec2 target) override;
  void ChooseTarget(bool fromStart) override;
  void Think(float seconds) override;

  // Every part of the pest at the point (and the eyes, while it hides).
  void PlaceAt(const TPoint& p);

  const cPestBody& GetBody() const { return *body_; }
  float GetWalkSpeed() const { return walkSpeed_; }
  float GetWalkSpeedMax() const { return walkSpeedMax_; }
  float GetEatRate() const { return eatRate_; }
  TVec2 GetBodyOffset() const { return bodyOffset_; }
  cGraphPoint* GetDecoyPoint() const { return decoyPoint_; }

 protected:
  struct Traits {
    const char* appearCurves;  // curve file
    bool stag;                 // long approach, eyes, hints, effect at the start
  };
  cPathWalkerBeetle(int type, cBugManager* bugManager, const Traits& traits);

  void EnterState(int n) override;
  void UpdateSprites(float healthBarAlpha) override;
  void OnWhack() override;
  void AfterHitPoints() override;

 private:
  bool HasLiveDecoy() const;
  void SetWalkAnimation();
  void DrawEyes();
  TVec2 StartPoint();
  void ShowHint(const char* hint);

  Traits traits_;
  std::unique_ptr<cPestBody> body_;
  std::unique_ptr<cBezierDrawParams> appearCurve_;
  std::unique_ptr<cBezierDrawParams> shadowCurve_;
  TVec2 walkSpeedRange_;
  TVec2 eatRateRange_;
  float walkSpeedMax_ = 0.0f;
  float walkSpeed_ = 99999.0f;
  float magnetSpeed_ = 0.0f;
  float eatRate_ = 0.0f;
  float speedAfterHit_ = 0.0f;
  float speedIncAfterHit_ = 0.0f;
  TVec2 bodyOffset_;
  std::array<TPoint, 8> shadowOffsets_{};
  std::array<TString, 8> walkAnimations_;
  TString eatAnimation_;
  float eyesProbability_ = 0.5f;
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
