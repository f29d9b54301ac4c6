/*
 * Moves the walking pests that roam a garden's box before they make for a bed; one class serves
 * both kinds, told apart by a flag. ChooseTarget counts the legs down and pushes one point from
 * Destination onto the path. Think moves the pest along that leg and switches states, while
 * EnterState sets up what a new state needs. The leg counter ties them together: it decides both
 * where a leg goes and what reaching its end means.
 */
#include "game/pests/kinds/wanderers.h"

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/paths/graph.h"

namespace {

// Repeats are dropped by their exact text, so a line holding an ever-changing value would be
// logged every time and keep the set growing.
void LogOnceForWanderers(const std::string& line) {
  static std::set<std::string> logged;
  if (logged.insert(line).second) LogPrintf("pests: %s", line.c_str());
}

constexpr cPestBody::Depths kWandererDepths{{19}, {2000}, {2001}, {2002}, {2003}};

constexpr cWalkingPest::Habits WandererHabits(bool rat) {
  return {.appearCurves = "curves/bug_appear.xml",
          .mayHideBehindEyes = true,
          .eyesDrawnInSinglePrecision = true,
          .offsetTruncatedFirst = true,
          .killSwitch = rat ? "count_rat_kills" : nullptr,
          .killCounter = rat ? "killed_rat" : nullptr};
}
constexpr cWalkingPest::Habits kBeetle3Habits = WandererHabits(false);
constexpr cWalkingPest::Habits kRatHabits = WandererHabits(true);

}  // namespace

// The address of the token is the id, distinct from that of the other class for the whole run; the
// value stored in it plays no part.
cGameClassId cBeetle3::TypeId() {
  static const char token = 0;
  return &token;
}

cGameClassId cRatBeetle::TypeId() {
  static const char token = 0;
  return &token;
}

cWanderingBeetle::cWanderingBeetle(int type, cBugManager* bugManager, bool rat)
    : cWalkingPest(type, bugManager, rat ? kRatHabits : kBeetle3Habits), rat_(rat) {
  SetHitPriority(10);
  if (cResourceManager* resources = cResourceManager::GetInstance())
    ReadHitPolygonKey(resources->GetIniFile(TString::Format("config/world%d/bug_manager.ini", garden_)),
                      TString("LOCATION_BOX"), TString("box"), locationBox_);
  afterHitDelayRange_ = ParseVec2(BugsValue("delay_after_hit"));
  if (rat_) {
    standAnims_ = Table("stand_");
    MakeBody(kWandererDepths, {&walkAnims_, &standAnims_});
  } else {
    MakeBody(kWandererDepths, {&walkAnims_});
  }
  // ChooseTarget lowers the count before Destination reads it: 4 gives legs in the box at 3, 2 and
  // 1, and the fourth leg, at 0, goes to the bed.
  wanderCount_ = 4;
  ComeIn();
}

TVec2 cWanderingBeetle::Destination() {
  if (wanderCount_ != 0) {
    for (int draw = 0; draw < kMaxWanderDraws; ++draw) {
      const float dx = RandRangeFloat(-1.0f, 1.0f);
      const float dy = RandRangeFloat(-1.0f, 1.0f);
      TVec2 d(dx, dy);
      d.Normalize();
      const float reach = RandRangeFloat(250.0f, 400.0f);
      // A draw of (0.3, 0.4) normalizes to (0.6, 0.8); with a reach of 300 from (500, 400) the
      // candidate is (680, 640).
      const TVec2 candidate(position_.x + d.x * reach, position_.y + d.y * reach);
      if (HitPolygonContains(Vec2ToPoint(candidate), locationBox_)) return candidate;
    }
    LogOnceForWanderers(std::string("no wander point in the location box of garden ") +
                        std::to_string(garden_) + "; the pest heads for its bed");
  }
  if (cGraphPoint* bed = FindPathPoint(targetBed_->GetBedName())) return bed->GetPosition();
  // While wander legs remain, a bed without a point does not send the pest away: its own position
  // becomes the target.
  if (wanderCount_ == 0) Leave("its bed has no point on the path graph");
  return position_;
}

void cWanderingBeetle::ChooseTarget(bool fromStart) {
  // The 0 set by OnMagnetPull turns into -1 here, and since any nonzero count means wandering, the
  // pest then keeps to the box.
  wanderCount_ -= 1;
  if (!targetBed_) targetBed_ = PickTargetBed();
  if (!targetBed_) {
    Leave("no bed to go for");
    return;
  }
  if (fromStart) {
    if (decoy_ && decoyPoint_) {
      position_ = decoyPoint_->GetPosition();
    } else {
      const Entry entry = DrawEntry(targetBed_->GetLongPathPoints());
      position_ = entry.point ? entry.point->GetPosition() : entry.below;
      if (entry.name && !entry.point)
        LogOnceForWanderers(std::string("the entry \"") + entry.name->CStr() +
                            "\" has no point on the path graph; the pest comes in from below the garden");
    }
  }
  // The start position must be set before this call, because Destination measures its wander
  // points from position_.
  path_.push_back(Destination());
  PlaceSprites(Vec2ToPoint(position_));
}

void cWanderingBeetle::EnterState(int n) {
  switch (n) {
    case kAppear: StartAppearing(walkAnims_, "DoAnim"); break;
    case kWalk: EnterWalk(); break;
    case kStand:
      StartPause();
      if (rat_) body_->SetAnimation(standAnims_, direction_);
      break;
    case kStunned:
      currentSpeed_ = speedAfterHit_;
      afterHitTimer_ = RandRangeFloat(afterHitDelayRange_.x, afterHitDelayRange_.y);
      break;
    // A stunned pest that comes to eat makes no sound.
    case kEat: EnterEat(state_ != kStunned); break;
    case kFrozen: EnterFrozen(); break;
    case kGone: body_->Hide(); break;
    default: break;
  }
}

void cWanderingBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: AppearStep(seconds, kWalk); break;
    case kWalk: {
      walkTimer_ -= seconds;
      if (walkTimer_ <= 0.0f) SetState(kStand);
      // Back to full speed by a share of its speed per second after a whack.
      currentSpeed_ += speedRecovery_ * currentSpeed_ * seconds;
      // The gain compounds: at speed 40 and a recovery of 0.5, a frame of 0.1 seconds adds 2,
      // until this cap holds it.
      if (currentSpeed_ > moveSpeed_) currentSpeed_ = moveSpeed_;
      const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
      if (StepAlongLeg(TVec2(heading_.x * seconds * speed, heading_.y * seconds * speed))) {
        // A wander leg's end is a stand; the bed's is the arrival.
        if (path_.empty() && wanderCount_ != 0)
          SetState(kStand);
        else
          ArriveAtLegEnd();
      }
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kStand:
      if (PauseOver(seconds)) SetState(kWalk);
      break;
    case kStunned:
      afterHitTimer_ -= seconds;
      if (afterHitTimer_ <= 0.0f) {
        afterHitTimer_ = 0.0f;
        SetState(resumeState_);
      }
      break;
    case kEat: EatFrame(seconds); break;
    case kFrozen: ThawStep(); break;
    default: break;
  }
}
