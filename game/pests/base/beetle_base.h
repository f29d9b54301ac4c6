// What every pest kind shares: the fields read from the pest configuration
// ("config/common/bugs.ini" by the kind's section, "config/world<g>/
// bug_manager.ini" by its type), the state numbers with the resume rule,
// the click protocol, the kill bookkeeping (a live decoy companion triples
// the bounty), the health bar's fade and width, the eight-way direction
// index, and the pest's spawn manager (its graphs and bed choice).
//
// A kind builds its sprites and registers with the game-object manager
// itself, implements Stop, MoveTo, ChooseTarget and Think, and adds its
// entry actions in EnterState; the base keeps the rules every kind obeys:
// - Gone (state 9) is final: SetState out of it is ignored, Killed and
//   clicks on a gone pest do nothing, so the bounty is paid and
//   "bug_count" falls only once;
// - a pest that finds no bed to go for (or whose bed names no point of the
//   path graph) calls Leave: at its next update it goes (state 9) without
//   a bounty, logged once per kind and reason.
// - a bounty ([BUG<type>] cost) that is not given or is no whole number of
//   coins from 0 to a million is logged once and the first garden's bounty
//   of the type is used (kFallbackBounty; 0 for a type outside 1 to 4).
//
// The walking kinds share the walk machinery here: the path (waypoints
// still to walk), the float position, the waypoint of the current leg and
// the heading towards it. A kind builds its path (FindWalkPath along the
// spawn manager's path graph, or straight legs of its own), enters Walk
// through EnterWalkLeg, moves with StepAlongLeg each frame and decides what
// an arrival means (ArriveAtLegEnd, for a walk to the bed). EnterWalkLeg
// retargets at most once: a kind whose ChooseTarget leaves the path empty
// waits on its spot for a frame instead of entering Walk again and again.
// The other steps of the walking kinds' states that need no sprite are
// here as well: the frame of eating, the entry point drawn from a bed's
// approach, and a decoy companion's place, its draw and its frame (the
// kinds make the companion and place it: game/pests/kinds/walking_pest.h).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/garden/actions/garden_objects.h"
#include "game/pests/base/walk_path.h"

class cGraph;
class cGraphPoint;
class cPestSpawnManager;
class cSpriteExt;
class TFxSprite;
class TSprite;

class cBeetleBase : public cBeetle {
 public:
  // States shared by the family (2-5 and 8 belong to some kinds).
  // The first garden's bounties of types 1 to 4: what a pest pays when its
  // bounty cannot be used.
  static constexpr int kFallbackBounty[4] = {5, 8, 10, 12};

  static constexpr int kAppear = 0;
  static constexpr int kWalk = 1;
  static constexpr int kEat = 6;
  static constexpr int kFrozen = 7;
  // kGone = 9 comes from cBeetle.

  // Reads the pest's configuration for the current garden ("curr_garden")
  // and the type (1 to 4), and counts the pest in "bug_count".
  cBeetleBase(int type, cBugManager* bugManager);
  ~cBeetleBase() override;
  cBeetleBase(const cBeetleBase&) = delete;
  cBeetleBase& operator=(const cBeetleBase&) = delete;

  // The click protocol for "GameClick" (and "HintClickMe" while the pest
  // carries that tag): hover, press (the whack) and release.
  void OnAction(const TString& name, int event) override;
  // Nothing once gone; a pest that was told to leave goes now; otherwise
  // the health bar's fade, the kind's frame step (UpdateSprites) and Think.
  void Update(float seconds) override;
  // Freezes the pest (kinds: state 7).
  virtual void Stop() = 0;
  // The kill bookkeeping, ending in state 9; nothing on a gone pest.
  void Killed() override;
  // Enters state n: ignored once gone; the current state becomes the
  // resume state unless it is transient (2, 3, 4, 5, 7) or the kind keeps
  // none; the kind's entry actions (EnterState); then the state is n.
  virtual void SetState(int n);
  // Picks a target bed (PickTargetBed when there is none) and a path.
  virtual void ChooseTarget(bool fromStart) = 0;
  // The kind's per-frame step.
  virtual void Think(float seconds) = 0;
  int GetState() const override { return state_; }

  // The bar shows fully again for the delay.
  void ResetHealthBarDelay() { healthBarTimer_ = healthBarDelay_; }
  void HideHealthBar() {
    healthBarTimer_ = 0.0f;
    healthBarAlpha_ = 0.0f;
  }
  // Advances the fade: 1 while the delay runs, then falling by the fade
  // speed per second down to 0. Returns the alpha to draw with.
  float FadeHealthBar(float seconds);
  // The bar's width for the hit points: the full width scaled by hit points
  // over maximum hit points, truncated, held to 0..full (0 without a
  // maximum).
  static int HealthBarWidth(int fullWidth, int hitPoints, int maxHitPoints);

  // A (normalised) direction as 0 up, 1 up-right, 2 right, 3 down-right,
  // 4 down, 5 down-left, 6 left, 7 up-left (screen y grows downwards).
  static int DirectionIndex(TVec2 direction);

  int GetType() const { return type_; }
  int GetHitPoints() const { return hitPoints_; }
  int GetMaxHitPoints() const { return maxHitPoints_; }
  int GetCost() const { return cost_; }
  int GetResumeState() const { return resumeState_; }
  int GetDirection() const { return direction_; }
  TVec2 GetHealthBarOffset() const { return healthBarOffset_; }
  float GetHealthBarAlpha() const { return healthBarAlpha_; }
  float GetHealthBarTimer() const { return healthBarTimer_; }
  const TString& GetBeetleType() const { return beetleType_; }
  cPlantBed* GetTargetBed() const { return targetBed_; }
  bool IsDrawnByMagnet() const { return drawnByMagnet_; }
  bool IsLeaving() const { return leaving_ != nullptr; }
  // Why it leaves (or left), as its log line says; empty when it does not.
  std::string GetLeavingReason() const { return leaving_ ? leaving_ : ""; }
  cBugManager* GetBugManager() const { return bugManager_; }
  TVec2 GetFloatPosition() const { return position_; }
  TVec2 GetWaypoint() const { return waypoint_; }
  TVec2 GetHeading() const { return heading_; }
  const cWalkPath& GetPath() const { return path_; }
  // The spawn manager when the pest's manager is one (null otherwise), and
  // its graphs (null without).
  cPestSpawnManager* GetSpawnManager() const;
  cGraph* GetPathGraph() const;
  cGraph* GetDecoyGraph() const;
  // The decoy companion, while the pest has one.
  cBeetleBase* GetDecoy() const { return decoy_.get(); }

 protected:
  // Entry actions of the kind for state n (the base's own for 9 come
  // first: "bug_count" falls and the "GameClick" tag goes).
  virtual void EnterState(int n) { (void)n; }
  // False for a kind without the resume rule (the decoy).
  virtual bool KeepsResumeState() const { return true; }
  // The kind's per-frame sprite work before Think (highlight frame,
  // health-bar alpha on its sprites).
  virtual void UpdateSprites(float healthBarAlpha) { (void)healthBarAlpha; }
  // The pest goes at its next update (state 9, no bounty), logged once per
  // kind and reason.
  void Leave(const char* reason);
  // Whether the click protocol takes the action of the name: "GameClick",
  // or "HintClickMe" while the pest carries that tag.
  bool Accepts(const TString& name) const;
  // The whack of the click protocol (event 3 of an accepted action).
  void Whack();
  // Hooks of the click protocol and the kill bookkeeping: a whack begins
  // with OnWhack; LostHitPoint comes right after a hit point was taken
  // (before the might power's rule), AfterHitPoints right after the hit
  // points fell (before the kill or the whack sound); CountKill right after
  // "pest_killed_total" counted a kill.
  virtual void OnWhack() {}
  virtual void LostHitPoint() {}
  virtual void AfterHitPoints() {}
  virtual void CountKill() {}
  // The health bar's filling sprite and its full source rectangle, for the
  // width after each whack (kinds set them).
  void UpdateHealthBarWidth();
  // The bed from the spawn manager (null without one or without beds).
  cPlantBed* PickTargetBed();

  // ---- walking ----
  // The walk entry every walking kind calls from its entry actions of Walk
  // (state 1). A path with waypoints: the first is taken off it as the
  // leg's waypoint, the heading points there (normalised; zero when it is
  // the position), the direction follows the heading, and the answer is
  // true: the kind sets its walk animation and draws its speed. An empty
  // path retargets once (no target bed, ChooseTarget(false)) and takes the
  // first waypoint of the fresh path; when that is empty too the pest
  // waits on its spot: the waypoint is its position, the heading zero, the
  // direction unchanged, and the answer false (the kind leaves its
  // animation and speed as they are). The next frame's arrival rule
  // decides again, so Walk is never entered from inside Walk's entry.
  bool EnterWalkLeg();
  // Turns towards the waypoint: heading = normalised (waypoint - position),
  // direction from the heading.
  void HeadForWaypoint();
  // One frame's step along the leg: when the step is shorter than the way
  // left to the waypoint the position moves by it and the answer is false;
  // otherwise the pest arrives (position = waypoint) and the answer is true.
  // A zero step arrives only when the pest stands on its waypoint.
  bool StepAlongLeg(TVec2 step);
  // The path from start to destination along the spawn manager's path graph
  // (the shortest, never varied), or the straight line start, destination
  // when the graph has no way; the start is then taken off, so the path
  // holds what is still to walk. The path's room is made for the longest
  // path of the graph first, so the search never makes it grow.
  void FindWalkPath(TVec2 start, TVec2 destination);
  // The path graph's point whose "name" is the name (null when there is no
  // graph or no such point).
  cGraphPoint* FindPathPoint(const TString& name) const;
  // What an arrival at the leg's end means for a pest that walks to its
  // bed: with waypoints left, the next leg (Walk again); at a bed with a
  // plant, Eat, or a freeze (Stop) when the magnet drew it there; else
  // another bed (FindAnotherBed).
  void ArriveAtLegEnd();
  // No bed now: a new target chosen from where the pest stands, and Walk.
  void FindAnotherBed();
  // One frame of Eat: the bar stays shown; the bed's plant takes the bite.
  // False when there was nothing to eat (no plant, or it died): the pest
  // has let go of its bed then (no target bed).
  bool EatStep(float bite);
  // An entry point for a pest coming in on one of the bed's approaches: a
  // name of the list at a random index (drawn even for an empty list), then
  // a random place just below the garden (x in 0..1024, y 800) as the
  // fallback. `name` is null for an empty list; `point` is the name's point
  // of the path graph, null when it has none.
  struct Entry {
    TVec2 below;
    const TString* name = nullptr;
    cGraphPoint* point = nullptr;
  };
  Entry DrawEntry(const std::vector<TString>& names) const;

  // ---- a decoy companion ----
  // Whether the pest has a decoy companion that has not gone yet.
  bool HasLiveDecoy() const { return decoy_ && decoy_->GetState() != kGone; }
  // The companion's frame while it lives (it is in no pest list of its
  // own); once it has gone its place is free again.
  void FollowDecoy(float seconds);
  // Claims a free place of the decoy graph for a companion: only while
  // "hint_pest" is 2 and "hint_click_magnet_plant" is not 1, when the
  // generator's next number over 2^32 is at most the probability (compared
  // in single precision when singlePrecision is set) and the graph has a
  // free place; then a free place is drawn, marked taken ("free" "0") and
  // kept as decoyPoint_, and the pest's own bar is hidden. True when a place
  // was claimed: the kind then makes the companion.
  bool ClaimDecoyPlace(float probability, bool singlePrecision);

  // Configuration lookups of the pest's sections (no fallback, empty
  // default).
  TString BugsValue(const char* key) const;
  TString ManagerValue(const char* key) const;

  int type_;
  int maxHitPoints_ = 0;
  int hitPoints_ = 0;
  int cost_ = 0;
  cHitPolygon boundingPoints_;
  int state_ = kAppear;
  int resumeState_ = kGone;
  int direction_ = 8;
  TVec2 healthBarOffset_;
  float healthBarDelay_ = 1.0f;
  float healthBarTimer_ = 0.0f;
  float healthBarFadeSpeed_ = 3.0f;
  float healthBarAlpha_ = 1.0f;
  cPlantBed* targetBed_ = nullptr;
  cBugManager* bugManager_;
  bool drawnByMagnet_ = false;
  float cursorFreezingTime_ = 0.0f;
  bool showPestHint_ = false;

  int garden_ = 0;
  TString beetleType_;
  // What the click protocol touches when the kind has it.
  std::shared_ptr<TSprite> highlightSprite_;
  std::shared_ptr<TFxSprite> hitEffect_;
  std::shared_ptr<cSpriteExt> healthBarSprite_;
  TRect healthBarRect_;
  // Walking: the waypoints still to walk, the float position, the waypoint
  // of the current leg and the unit vector towards it. The path keeps its
  // room from leg to leg, so walking allocates nothing once it is warm.
  cWalkPath path_;
  TVec2 position_;
  TVec2 waypoint_;
  TVec2 heading_;
  // A decoy companion (owned) and the decoy place it holds.
  std::unique_ptr<cBeetleBase> decoy_;
  cGraphPoint* decoyPoint_ = nullptr;

 private:
  const char* leaving_ = nullptr;
};
