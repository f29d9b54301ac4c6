/*
 * Runs the pests that break their walk with short stops: one state machine for three kinds, told
 * apart by a Traits table. The constructor fills the animation tables, builds the body and the
 * stand effect, and ends with ComeIn, which picks a bed and enters Appear. EnterState does what a
 * state needs once, on entry; Think does each frame's work and asks for the next state. Appear
 * leads to ToMove, after which Walk, ToStand, Stand and ToMove go round until the walk ends.
 * OnAction filters whacks by state before the base handles them.
 */
#include "game/pests/kinds/walk_stand_beetle.h"

#include <algorithm>

#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"

namespace {

// A pest keeps a reference to its table in traits_, so the table must outlive it; a temporary
// passed to the constructor would leave that reference dangling.
constexpr cWalkStandBeetle::Traits kBeetle5Traits{.habits = {.appearCurves = "curves/bug_fallen_appear.xml",
                                                             .appearEffectAtStart = false,
                                                             .magnetDrawsYFirst = true},
                                                  .risesWithToMove = false,
                                                  .layersAppearEffect = true,
                                                  .sinksWhileStopping = true,
                                                  .whackableAppearing = false};
constexpr cWalkStandBeetle::Traits kGolemTraits{.habits = {.appearCurves = "curves/bug_appear.xml",
                                                           .magnetDrawsYFirst = true,
                                                           .killSwitch = "count_golem_kills",
                                                           .killCounter = "killed_golem"},
                                                .risesWithToMove = true,
                                                .layersAppearEffect = false,
                                                .sinksWhileStopping = false,
                                                .whackableAppearing = false};
// This kind has to take whacks during Appear: its state is kAppear for as long as it hides behind
// eyes, and OnAction would drop them otherwise.
constexpr cWalkStandBeetle::Traits kLizardTraits{.habits = {.appearCurves = "curves/bug_lizard_appear.xml",
                                                            .mayHideBehindEyes = true,
                                                            .magnetDrawsYFirst = true},
                                                 .risesWithToMove = true,
                                                 .layersAppearEffect = false,
                                                 .sinksWhileStopping = false,
                                                 .whackableAppearing = true};

}  // namespace

// The address of the static token is the id, so each class needs a TypeId with its own token; the
// token's value does not matter.
cGameClassId cBeetle5::TypeId() {
  static const char token = 0;
  return &token;
}
cBeetle5::cBeetle5(int type, cBugManager* bugManager) : cWalkStandBeetle(type, bugManager, kBeetle5Traits) {}

cGameClassId cGolemBeetle::TypeId() {
  static const char token = 0;
  return &token;
}
cGolemBeetle::cGolemBeetle(int type, cBugManager* bugManager)
    : cWalkStandBeetle(type, bugManager, kGolemTraits) {}

cGameClassId cLizardBeetle::TypeId() {
  static const char token = 0;
  return &token;
}
cLizardBeetle::cLizardBeetle(int type, cBugManager* bugManager)
    : cWalkStandBeetle(type, bugManager, kLizardTraits) {}

// ComeIn must stay last, since entering Appear uses the body, the tables and traits_. Virtual
// calls made from here stop at this class: an override of EnterState in a derived kind would not
// run for Appear.
cWalkStandBeetle::cWalkStandBeetle(int type, cBugManager* bugManager, const Traits& traits)
    : cWalkingPest(type, bugManager, traits.habits), traits_(traits) {
  appearFxName_ = ManagerValue("appear_fx");
  toStandAnims_ = Table("to_stand_");
  standAnims_ = Table("stand_");
  MakeBody(kGroundDepths, {&walkAnims_, &toStandAnims_, &standAnims_});
  // The stand effect plays the appear effect's file again at each stop.
  standFx_ = TFxSprite::Create(1600, appearFxName_, TString());
  standFx_->Deactivate();
  body_->AddPart(standFx_, {23});
  if (traits_.layersAppearEffect) body_->LayerPart(body_->AppearEffect(), {23});
  ComeIn();
}

void cWalkStandBeetle::ChooseTarget(bool fromStart) { ChooseTargetOnGraph(fromStart, false); }

void cWalkStandBeetle::RestartStandEffect() {
  // As loaded anew; the script is loaded once and restarted after that.
  standFx_->Restart(appearFxName_);
  ++standFxStarts_;
  StartEffect(standFx_);
}

void cWalkStandBeetle::EnterState(int n) {
  switch (n) {
    case kAppear:
      if (traits_.risesWithToMove)
        StartAppearing(toStandAnims_, "ToMove");
      else
        StartAppearing(standAnims_, "DoAnim");
      break;
    case kWalk: EnterWalk(); break;
    case kToStand:
      // Priority 0 lasts through Stand and ToMove too, until EnterWalk sets 20 again.
      if (traits_.sinksWhileStopping) SetPriority(0);
      LetGoOfPointer();
      body_->SetAnimation(toStandAnims_, direction_, "ToStand");
      RestartStandEffect();
      break;
    case kStand: EnterStand(); break;
    case kToMove:
      AddActionTag(TString("GameClick"));
      body_->SetAnimation(toStandAnims_, direction_, "ToMove");
      RestartStandEffect();
      break;
    case kEat: EnterEat(); break;
    case kFrozen: EnterFrozen(); break;
    case kGone: body_->Hide(); break;
    default: break;
  }
}

void cWalkStandBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: AppearStep(seconds, kToMove); break;
    case kWalk: {
      // Under the magnet's pull the timer stands still and no stop is made. Otherwise it runs on
      // across legs until it is spent, and StartPause then draws a new time.
      if (!drawnByMagnet_) {
        walkTimer_ -= seconds;
        if (walkTimer_ <= 0.0f) {
          SetState(kToStand);
          break;
        }
      }
      // The initial 99999 is cut to moveSpeed_ at the first step. After a whack the speed climbs
      // back: from 10, with a recovery of 20 per second and a moveSpeed_ of 40, it is 30 after one
      // second and full after one and a half.
      currentSpeed_ = std::min(currentSpeed_ + speedRecovery_ * seconds, moveSpeed_);
      const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
      if (StepAlongLeg(TVec2(heading_.x * speed * seconds, heading_.y * speed * seconds))) ArriveAtLegEnd();
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kToStand:
    case kStand:
    case kToMove: StopStep(seconds); break;
    case kEat: EatFrame(seconds); break;
    case kFrozen: ThawStep(); break;
    default: break;
  }
}

// Event 3 is the whack; other events go to the base in any state. Without a cursor manager the
// might power counts as off.
void cWalkStandBeetle::OnAction(const TString& name, int event) {
  if (event == 3 && state_ != kGone && Accepts(name)) {
    const cCursorManager* cursor = cCursorManager::FindInstance();
    const bool might = cursor && cursor->IsMightActive();
    // Stopped, only the might power reaches it; appearing, some kinds not at all.
    if ((state_ == kToStand || state_ == kStand || state_ == kToMove) && !might) return;
    if (state_ == kAppear && !traits_.whackableAppearing) return;
  }
  cBeetleBase::OnAction(name, event);
}

// A pest pulled out of a stop by the magnet has lost its "GameClick" to LetGoOfPointer, and MoveTo
// gives it back only when it interrupts Appear. The frozen pest has to be clickable, so the tag is
// added here.
void cWalkStandBeetle::Stop() {
  AddActionTag(TString("GameClick"));
  cWalkingPest::Stop();
}
