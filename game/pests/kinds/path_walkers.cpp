/*
 * Drives two kinds of pest that walk the path graph to a flower bed, both through one class whose
 * stag_ flag picks the habits and the entry point. ChooseTarget settles the bed, the start and the
 * path; Think then moves along the legs, eats or thaws according to the state, and EnterState sets
 * up each state as it begins. A missing bed or path point makes the pest leave instead of stopping
 * the game.
 */
#include "game/pests/kinds/path_walkers.h"

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/random_range.h"
#include "game/garden/paths/graph.h"

namespace {

// The set is shared by all walkers and keyed by the whole text, so a line that names another entry
// or class is still logged once of its own.
void LogOnceForWalkers(const std::string& line) {
  static std::set<std::string> logged;
  if (logged.insert(line).second) LogPrintf("pests: %s", line.c_str());
}

// Designated initializers must keep the order in which Habits declares its fields; a field left
// out takes its default.
constexpr cWalkingPest::Habits kStagHabits{.appearCurves = "curves/bug_appear.xml",
                                           .shadowFadesIn = true,
                                           .mayHideBehindEyes = true,
                                           .eyesDrawnInSinglePrecision = true,
                                           .finalBlowHint = true,
                                           .drawsWalkTime = false,
                                           .offsetTruncatedFirst = true};
constexpr cWalkingPest::Habits kBeetle2Habits{.appearCurves = "curves/bug_fallen_appear.xml",
                                              .appearEffectAtStart = false,
                                              .drawsWalkTime = false,
                                              .offsetTruncatedFirst = true};

}  // namespace

// The body is made and the pest comes in here, not in the base constructor, because only now do
// virtual calls reach this class's overrides and is stag_ set. Overrides in cStagBeetle and
// cBeetle2 are still out of reach at this point.
cPathWalkerBeetle::cPathWalkerBeetle(int type, cBugManager* bugManager, bool stag)
    : cWalkingPest(type, bugManager, stag ? kStagHabits : kBeetle2Habits), stag_(stag) {
  MakeBody(kGroundDepths, {&walkAnims_});
  ComeIn();
}

cGameClassId cStagBeetle::TypeId() {
  static const char token = 0;
  return &token;
}
cStagBeetle::cStagBeetle(int type, cBugManager* bugManager) : cPathWalkerBeetle(type, bugManager, true) {}

cGameClassId cBeetle2::TypeId() {
  static const char token = 0;
  return &token;
}
cBeetle2::cBeetle2(int type, cBugManager* bugManager) : cPathWalkerBeetle(type, bugManager, false) {}

// Tries the decoy's place first, then the hinted pest's entry, then a random entry of the bed's
// approach. The last case reads targetBed_, so the caller must have a bed by then.
TVec2 cPathWalkerBeetle::StartPoint() {
  if (stag_ && decoy_ && decoyPoint_) return decoyPoint_->GetPosition();
  if (stag_ && showPestHint_) {
    // The first pest of the game comes in near the lower edge's middle.
    const TVec2 near(RandRangeFloat(400.0f, 800.0f), 800.0f);
    cGraph* graph = GetPathGraph();
    cGraphPoint* point = graph ? graph->FindNearestPoint(near) : nullptr;
    return point ? point->GetPosition() : near;
  }
  const std::vector<TString>& names =
      stag_ ? targetBed_->GetLongPathPoints() : targetBed_->GetShortPathPoints();
  // An empty list must be caught before the draw below, whose upper bound would be -1. With 3
  // names the index runs from 0 to 2.
  if (names.empty()) return TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
  const TString& name = names[static_cast<std::size_t>(RandRange(0, static_cast<int>(names.size()) - 1))];
  if (cGraphPoint* point = FindPathPoint(name)) return point->GetPosition();
  LogOnceForWalkers(std::string("the entry \"") + name.CStr() + "\" has no point on the path graph; " +
                    GetClassName() + " comes in from below the garden");
  return TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
}

// Keeps a bed already chosen and picks one only if there is none. With fromStart false the path is
// found anew from where the pest stands.
void cPathWalkerBeetle::ChooseTarget(bool fromStart) {
  if (!targetBed_) targetBed_ = PickTargetBed();
  if (!targetBed_) {
    path_.clear();
    Leave("no bed to go for");
    return;
  }
  const TVec2 start = fromStart ? StartPoint() : position_;
  cGraphPoint* destination = FindPathPoint(targetBed_->GetBedName());
  // Set before the destination is checked, so that a pest about to leave is still placed at its
  // start by PlaceSprites below.
  position_ = start;
  if (!destination) {
    path_.clear();
    Leave("its bed has no point on the path graph");
  } else {
    FindWalkPath(start, destination->GetPosition());
  }
  PlaceSprites(Vec2ToPoint(position_));
}

void cPathWalkerBeetle::EnterState(int n) {
  switch (n) {
    case kAppear: StartAppearing(walkAnims_, "DoAnim"); break;
    case kWalk: EnterWalk(); break;
    case kEat: EnterEat(); break;
    case kFrozen: EnterFrozen(); break;
    case kGone: body_->Hide(); break;
    default: break;
  }
}

void cPathWalkerBeetle::Update(float seconds) {
  if (state_ == kGone) return;
  FollowDecoy(seconds);
  // Waits until the appearance is over. Clearing the flag shows the hint once and also ends the
  // hinted entry in StartPoint.
  if (stag_ && state_ != kAppear && showPestHint_) {
    AddActionTag(TString("HintClickMe"));
    ShowHintOver("hint_pest");
    showPestHint_ = false;
  }
  cBeetleBase::Update(seconds);
}

void cPathWalkerBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: AppearStep(seconds, kWalk); break;
    case kWalk: {
      // Back to full speed by a constant amount per second after a whack.
      currentSpeed_ += seconds * speedRecovery_;
      // Caps the recovery: at 49 with a recovery of 20 and a step of 0.1 seconds the sum is 51,
      // cut to a moveSpeed_ of 50. The magnet's speed replaces the result below, but the recovery
      // goes on underneath.
      if (currentSpeed_ > moveSpeed_) currentSpeed_ = moveSpeed_;
      const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
      // The end of a leg is handled before PlaceSprites, so the sprites show the position this
      // frame ends with.
      if (StepAlongLeg(TVec2(heading_.x * speed * seconds, heading_.y * speed * seconds))) ArriveAtLegEnd();
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kEat: EatFrame(seconds); break;
    case kFrozen: ThawStep(); break;
    default: break;
  }
}
