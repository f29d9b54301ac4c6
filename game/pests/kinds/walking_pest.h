// What every pest kind that walks into the garden shares (all but the
// decoy), written once; each kind's own file keeps only what makes it that
// kind. Sprite-free steps of the states (a leg's arrival, eating, the entry
// points, the decoy's place and frame) are the base's (beetle_base.h); the
// sprites themselves are cPestBody's (pest_body.h). Here:
// - construction: registration with the game-object manager, the appear
//   curves ("bug" and "shadow"), the settings every walker reads from its
//   bugs.ini section (speeds, eating, pauses and walk times, the shadow's
//   offsets, the path to its pictures), the walk table and the eating
//   animation, the body, and the way in (ComeIn);
// - the decoy eyes a kind may hide behind: the draw for them, their place
//   on the pest's body and its hit points on their bar;
// - the entry actions and frame steps of the states the kinds share:
//   Appear, Walk, the pause of Stand, the stops of the kinds that stop on
//   the way (ToStand, Stand, ToMove), Eat, Frozen and Gone;
// - the pull of the pest magnet, the freeze at its point with the
//   final-blow hint, the slow-down of a whack and a kind's kill counter.
// Where the kinds differ in a shared step, their Habits say how.
// Main thread only.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>

#include "engine/core/rect.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/kinds/pest_body.h"

class cAnimatedSpriteExt;
class cBezierDrawParams;
class cBeetleFake;
class cSpriteExt;
class TFxSprite;

class cWalkingPest : public cBeetleBase {
 public:
  // The stops of the kinds that stop on the way (2 to 4), and the stand of
  // the kinds that stand still now and then (3).
  static constexpr int kToStand = 2;
  static constexpr int kStand = 3;
  static constexpr int kToMove = 4;

  // How the shared steps go for a kind where the kinds differ.
  struct Habits {
    // The curve file of the appearance ("bug" and "shadow"); null for a
    // kind that shows at once.
    const char* appearCurves = nullptr;
    // The appear effect starts with Appear (else once the pest is up).
    bool appearEffectAtStart = true;
    // The shadow fades in with the body.
    bool shadowFadesIn = false;
    // May first hide behind a pair of eyes ("eyes_probability"); such a
    // kind keeps its "GameClick" on entering Appear, and takes it (with
    // its bar shown) while it has eyes.
    bool mayHideBehindEyes = false;
    // The eyes' draw is compared with the probability in single precision.
    bool eyesDrawnInSinglePrecision = false;
    // Shows the final-blow hint when the magnet freezes it.
    bool finalBlowHint = false;
    // Draws its first walk time at construction.
    bool drawsWalkTime = true;
    // A setting that is not a finite number reads as 0 (logged once per
    // section and key).
    bool checkedSettings = false;
    // The body stands at the ground point plus the appear offset truncated
    // (else at their sum, truncated).
    bool offsetTruncatedFirst = false;
    // The magnet's point draws its y before its x.
    bool magnetDrawsYFirst = false;
    // While the first is 1, a kill adds 1 to the second (null: none).
    const char* killSwitch = nullptr;
    const char* killCounter = nullptr;
  };

  ~cWalkingPest() override;

  // The eyes first (while they show), then the base's frame.
  void Update(float seconds) override;
  // Ranked for presses by the layer its body is drawn at where it stands
  // (its eyes', while it hides behind them).
  int PressRank(int priority) const override;
  // Where the pest is drawn: its outline holds the point (a press outside
  // it misses), and its body's current frame, placed as it is now, shows
  // an opaque pixel there (see cAnimatedSpriteExt::ShowsAt), or, while it
  // hides behind them, its decoy eyes' frame does. A press inside the
  // outline on a clear part of the frame goes to what lies beneath, when
  // something there takes it. A kind whose outline is missing or has no
  // area is tested by its picture alone (logged once per kind).
  bool HitTest(const TPoint& worldPoint) const override;
  // Its outline, while it does not hide behind its eyes: asked where no
  // picture that takes the press shows, so that a press just beside the
  // body of a pest on the move still hits it. None without an outline.
  bool LooseHitTest(const TPoint& worldPoint) const override;
  // Freezes the pest (state 7); the final-blow hint when the kind shows it.
  void Stop() override;
  // The pest magnet: a pest that is not frozen, gone or hiding behind eyes
  // is cut short in its appearance, walks to a point up to 50 away from
  // the target in a random direction and freezes there (when its bed still
  // holds a flower).
  void MoveTo(TVec2 target) override;

  // Every part of the pest at the ground point, with its depth (and the
  // eyes, while it has them).
  virtual void PlaceSprites(const TPoint& p);

  const cPestBody& GetParts() const { return *body_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetBody() const { return body_->Body(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetHighlight() const { return body_->Highlight(); }
  const std::shared_ptr<cAnimatedSpriteExt>& GetIce() const { return body_->Ice(); }
  const std::shared_ptr<cSpriteExt>& GetShadow() const { return body_->Shadow(); }
  const std::shared_ptr<cSpriteExt>& GetHealthBarBack() const { return body_->HealthBarBack(); }
  const std::shared_ptr<cSpriteExt>& GetHealthBar() const { return body_->HealthBar(); }
  const std::shared_ptr<TFxSprite>& GetAppearEffect() const { return body_->AppearEffect(); }
  // The name of the body's current animation and the function it plays.
  const TString& GetAnimation() const { return body_->Animation(); }
  const TString& GetAnimationFunction() const { return body_->AnimationFunction(); }
  const std::array<TString, 8>& GetWalkAnims() const { return walkAnims_; }
  const std::array<TString, 8>& GetStandAnims() const { return standAnims_; }
  const TString& GetEatAnim() const { return eatAnim_; }

  float GetCurrentSpeed() const { return currentSpeed_; }
  float GetMoveSpeed() const { return moveSpeed_; }
  float GetEatSpeed() const { return eatSpeed_; }
  float GetWalkTimer() const { return walkTimer_; }
  float GetPauseTimer() const { return pauseTimer_; }
  TVec2 GetAppearOffset() const { return appearOffset_; }
  // The eyes it hides behind (null without), their place, and the chance
  // of them it read.
  cBeetleFake* GetEyes() const;
  cGraphPoint* GetDecoyPoint() const { return decoyPoint_; }
  float GetEyesProbability() const { return eyesProbability_; }

 protected:
  // Registers with the game-object manager, makes the appear curves, reads
  // the shared settings (drawing the first walk time when the kind does),
  // the shadow's offsets and the walk and eat animations' names. The kind
  // then sets its own tables and calls MakeBody.
  cWalkingPest(int type, cBugManager* bugManager, const Habits& habits);

  // The shared depths of the body's parts: shadow 19 above the ground
  // point's y, body 20, bar 21, ice 22, hit effect 23.
  static constexpr cPestBody::Depths kGroundDepths{{19}, {20}, {21}, {22}, {23}};

  // A setting of the pest's section: a real, or a pair "x,y" (see
  // Habits::checkedSettings).
  float Real(const char* key) const;
  TVec2 Pair(const char* key) const;
  // Eight names of the picture path: the key and the direction (up, up-
  // right, right, down-right, down, and the right-hand ones again for the
  // mirrored left-hand directions); or the same name for every direction.
  std::array<TString, 8> Table(const char* key) const;
  std::array<TString, 8> SameEveryWay(const char* key) const;
  // The body, first showing the walk animation facing down, its animation
  // scripts built now for the tables listed (and the eating animation, when
  // any is listed) so that no change of state builds one; its highlight,
  // hit effect and health bar are the click protocol's.
  void MakeBody(const cPestBody::Depths& depths,
                std::initializer_list<const std::array<TString, 8>*> prepared);
  // The way in: no "GameClick" yet, the eyes tried for when the kind may
  // hide, the first target chosen from the start, and Appear.
  void ComeIn();

  void UpdateSprites(float healthBarAlpha) override { body_->ShowFrame(healthBarAlpha); }
  // A whack slows the pest down.
  void OnWhack() override { currentSpeed_ = speedAfterHit_; }
  // The eyes show the hit points after the might power's rule.
  void AfterHitPoints() override { ShowHitPointsOnEyes(); }
  void CountKill() override;
  // What a kind adds to the magnet's pull, before the pest is placed and
  // walks.
  virtual void OnMagnetPull() {}

  // A target along the path graph, for the kinds that come in at an entry
  // point of the bed's approach (long or short) and leave when the graph
  // does not serve them: the target bed (picked when there is none); from
  // the start the eyes' place, or an entry drawn with DrawEntry (its point,
  // or below the garden for a bed without entries), else where the pest
  // stands; then the graph's way from there to the bed.
  void ChooseTargetOnGraph(bool fromStart, bool longApproach);

  // ---- the eyes ----
  // While its eyes show, they show the pest's hit points and its own bar
  // stays hidden.
  void ShowHitPointsOnEyes();

  // ---- the states ----
  // Appear's entry: the first leg's heading, the animation of the table,
  // the body unseen, the clicks as the kind has them, the appear effect
  // (when it starts now) and the curves.
  void StartAppearing(const std::array<TString, 8>& table, const char* function);
  // Appear's frame: nothing while the eyes show; once both curves have
  // ended the pest can be clicked, shows its bar, starts its appear effect
  // (when it has not yet) and enters next; each frame the body takes the
  // curves' alpha and height, the shadow their scale.
  void AppearStep(float seconds, int next);
  // Walk's entry through the base's walk leg: hit priority 20 from another
  // state; with a leg to walk, the walk animation and a new speed.
  void EnterWalk();
  // A pause: a new walk time when the last has run out, and a pause.
  void StartPause();
  // Stand's entry for the kinds that stop: a pause on the stand animation.
  void EnterStand() {
    StartPause();
    body_->SetAnimation(standAnims_, direction_);
  }
  // The pause's frame; true (the pause at 0) once it is over.
  bool PauseOver(float seconds);
  // ToStand and ToMove last while the body's one-shot plays.
  bool OneShotOver() const;
  // The stops' frames: ToStand, Stand (its pause), ToMove, then Walk.
  void StopStep(float seconds);
  // Out of the player's reach: no "GameClick", and a highlight shown goes
  // as if the pointer had left.
  void LetGoOfPointer();
  // Eat's entry: hit priority 1000, turned to the waypoint (the heading is
  // zero on arrival; the direction stays the last walking one, for a stand
  // or bite that follows), the eating animation facing that way, a new
  // eating speed, and the eating sound unless told not.
  void EnterEat(bool sound = true);
  // Eat's frame: a bite of eatSpeed per second; without a plant another
  // bed.
  void EatFrame(float seconds) {
    if (!EatStep(eatSpeed_ * seconds)) FindAnotherBed();
  }
  // Frozen: one hit point, the ice playing the function; thawed, back to
  // the state before.
  void EnterFrozen(const char* iceFunction = "DoAnim");
  void ThawStep();
  // The effect at the pest's position, started.
  void StartEffect(const std::shared_ptr<TFxSprite>& effect);
  // A hint over the pest with the click arrow under it.
  void ShowHintOver(const char* hint);

  std::unique_ptr<cPestBody> body_;
  std::unique_ptr<cBezierDrawParams> appearCurve_;
  std::unique_ptr<cBezierDrawParams> shadowCurve_;
  TString graphics_;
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
  // The body's offset from the ground point while it appears.
  TVec2 appearOffset_;
  std::array<TPoint, 8> shadowOffsets_{};
  std::array<TString, 8> walkAnims_;
  std::array<TString, 8> toStandAnims_;
  std::array<TString, 8> standAnims_;
  TString eatAnim_;
  float eyesProbability_ = 0.5f;
  // Its bounding_points hold some area.
  bool hasOutline_ = true;

 private:
  const Habits habits_;
};
