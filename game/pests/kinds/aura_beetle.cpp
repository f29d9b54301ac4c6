/*
 * Runs walking pests that carry a turning aura: one core class reads its settings, builds the
 * sprites and moves through the states, while four constant rows pick the curves, animations and
 * effects of each kind. Update keeps the frame's time for the aura's turn and passes the frame to
 * the base class; Think advances the timers and the movement, and EnterState does the work due
 * once per state change. auraTimer_ is shared between states: it counts up while the aura fades in
 * on a walk, and down through a bite and the stand after it. OnAction starts that bite on a
 * standing pest.
 */
#include "game/pests/kinds/aura_beetle.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/eat_cursor.h"
#include "game/garden/actions/object_manager.h"

namespace {

constexpr int kEffectLayer = 1600;

}  // namespace

// ---- the kinds -----------------------------------------------------------------------------

// Their settings are checked (Habits::checkedSettings).
const cAuraBeetle::Kind cBeetle4::kKind = {.className = "cBeetle4",
                                           .habits = {.appearCurves = "curves/bug_appear.xml",
                                                      .appearEffectAtStart = false,
                                                      .mayHideBehindEyes = true,
                                                      .finalBlowHint = true,
                                                      .checkedSettings = true,
                                                      .killSwitch = "count_scorpion_kills",
                                                      .killCounter = "killed_scorpion"},
                                           .standKey = "stand_",
                                           .effects = false,
                                           .alwaysFx = cAuraBeetle::Kind::kNone,
                                           .auraHiddenAtStart = true};
// Habits left out of a row take the defaults of the Habits struct, so this row names no kill
// switch or counter.
const cAuraBeetle::Kind cToadBeetle::kKind = {.className = "cToadBeetle",
                                              .habits = {.appearCurves = "curves/toad_appear.xml",
                                                         .appearEffectAtStart = false,
                                                         .checkedSettings = true},
                                              .standKey = "stand_",
                                              .effects = false,
                                              .alwaysFx = cAuraBeetle::Kind::kNone,
                                              .auraHiddenAtStart = false};
// alwaysFx has an effect only together with effects = true, because the constructor creates the
// sprite it steers only then.
const cAuraBeetle::Kind cBurningGolemBeetle::kKind = {.className = "cBurningGolemBeetle",
                                                      .habits = {.appearCurves = "curves/bug_appear.xml",
                                                                 .checkedSettings = true,
                                                                 .killSwitch = "count_golem_kills",
                                                                 .killCounter = "killed_golem"},
                                                      .standKey = "burning_stand_",
                                                      .effects = true,
                                                      .alwaysFx = cAuraBeetle::Kind::kWhileStanding,
                                                      .auraHiddenAtStart = false};
const cAuraBeetle::Kind cFireflyBeetle::kKind = {
    .className = "cFireflyBeetle",
    .habits = {.appearCurves = "curves/bug_appear.xml", .checkedSettings = true},
    .standKey = "stand_",
    .effects = true,
    .alwaysFx = cAuraBeetle::Kind::kExceptFrozenOrGone,
    .auraHiddenAtStart = false};

// The address of the local static is the id and its value is not read, so each class needs a token
// of its own for IsKindOf to tell the kinds apart.
cGameClassId cBeetle4::TypeId() {
  static const char token = 0;
  return &token;
}
cGameClassId cToadBeetle::TypeId() {
  static const char token = 0;
  return &token;
}
cGameClassId cBurningGolemBeetle::TypeId() {
  static const char token = 0;
  return &token;
}
cGameClassId cFireflyBeetle::TypeId() {
  static const char token = 0;
  return &token;
}

// ---- construction --------------------------------------------------------------------------

cAuraBeetle::cAuraBeetle(int type, cBugManager* bugManager, const Kind& kind)
    : cWalkingPest(type, bugManager, kind.habits), kind_(kind) {
  // Written as a negated comparison so that NaN is caught along with zero and negative values. The
  // static set is shared by all aura pests, which limits the message to one per section however
  // many pests are built.
  if (!(cursorFreezingTime_ > 0.0f)) {
    static std::set<std::string> logged;
    if (logged.insert(beetleType_.CStr()).second)
      LogPrintf(
          "pests: \"cursor_freezing_time\" of [%s] is %g, not a positive number of seconds: "
          "the standing aura shows fully and a bite poisons the cursor for 0 s",
          beetleType_, double(cursorFreezingTime_));
  }
  auraLeadTime_ = Real("time_to_aura");
  // The order is the direction index: entry d fills auraOffsets_[d], which PlaceSprites looks up
  // with direction_. Reordering the suffixes would shift the ring for the wrong headings.
  static const char* const kSuffixes[8] = {"u", "ur", "r", "dr", "d", "dl", "l", "ul"};
  for (int d = 0; d < 8; ++d)
    auraOffsets_[d] =
        ParsePoint(BugsValue(TString::Format("aura_offset_%s", kSuffixes[d]).CStr()), TPoint(0, 0));
  auraSpeed_ = Real("aura_speed");
  standAnims_ = Table(kind_.standKey);
  attackAnims_ = Table("attack_");

  // The body has to exist before the aura and the effects can be added to it as parts.
  MakeBody(kGroundDepths, {});
  // The ring lies on the shadow's depth, drawn over it and under the body.
  aura_ = cSpriteExt::CreateTextured(1, TString::Format("game/garden_%d/beetle/aura", garden_));
  aura_->SetBlendMode(2);
  body_->AddPart(aura_, {19}, body_->Body());
  if (kind_.effects) {
    attackFxName_ = ManagerValue("attack_fx");
    alwaysFxName_ = ManagerValue("always_fx");
    attackFx_ = TFxSprite::Create(kEffectLayer, attackFxName_, TString());
    // Kept inactive until a bite; EnterState loads it again by name and starts it then.
    attackFx_->Deactivate();
    alwaysFx_ = TFxSprite::Create(kEffectLayer, alwaysFxName_, TString());
    alwaysFx_->SetVisible(true);
    body_->AddPart(alwaysFx_, {22}, body_->HitEffect());
    body_->AddPart(attackFx_, {22}, body_->HitEffect());
  } else {
    body_->LayerPart(body_->AppearEffect(), {23}, body_->HitEffect());
  }
  if (kind_.auraHiddenAtStart) aura_->SetAlpha(0.0f);
  // Comes last, since EnterState and PlaceSprites use body_ and aura_ without a null check.
  ComeIn();
}

// ---- placing -------------------------------------------------------------------------------

void cAuraBeetle::PlaceSprites(const TPoint& p) {
  cWalkingPest::PlaceSprites(p);
  const TPoint ring = cPestBody::ShadowOffset(auraOffsets_, direction_);
  aura_->SetPositionPoint(TPoint(p.x + ring.x, p.y + ring.y));
  // Null for kinds whose row has effects = false.
  if (alwaysFx_) {
    alwaysFx_->locus.value = PointToVec2(p);
    alwaysFx_->locusPinned = true;
  }
}

void cAuraBeetle::ChooseTarget(bool fromStart) { ChooseTargetOnGraph(fromStart, true); }

// ---- states --------------------------------------------------------------------------------

void cAuraBeetle::EnterState(int n) {
  if (alwaysFx_) {
    if (kind_.alwaysFx == Kind::kWhileStanding) {
      // Switched off on every state change and on again only for Stand, so a bite interrupts the
      // effect and the return to Stand restarts it.
      alwaysFx_->Deactivate();
      if (n == kStand) alwaysFx_->Activate();
    } else if (kind_.alwaysFx == Kind::kExceptFrozenOrGone) {
      if (n == kFrozen || n == kGone)
        alwaysFx_->Deactivate();
      else
        alwaysFx_->Activate();
    }
  }
  switch (n) {
    case kAppear: StartAppearing(walkAnims_, "DoAnim"); break;
    case kWalk: EnterWalk(); break;
    case kStand:
      SetPriority(0);
      EnterStand();
      break;
    case kEat: EnterEat(); break;
    case kFrozen: EnterFrozen(); break;
    case kBite:
      // Starts the aura's rebuilding at the bite itself. With a freezing time of 4 s and a bite
      // animation of 1 s, the pest is back in Stand with 3 s left, so the aura shows at 1 - 3/4 =
      // 0.25 and reaches 1 three seconds later.
      auraTimer_ = cursorFreezingTime_;
      body_->SetAnimation(attackAnims_, direction_);
      if (attackFx_) {
        attackFx_->Load(attackFxName_, true);
        StartEffect(attackFx_);
      }
      break;
    case kGone:
      body_->Hide();
      aura_->SetVisible(false);
      if (attackFx_) attackFx_->Deactivate();
      if (alwaysFx_) alwaysFx_->Deactivate();
      break;
    default: break;
  }
}

float cAuraBeetle::StandAuraAlpha() const {
  // Without a positive freezing time the fraction has no meaning: full.
  if (!(cursorFreezingTime_ > 0.0f)) return 1.0f;
  // After a walk auraTimer_ is 0, which gives a full aura at once; only a bite leaves time on it.
  return 1.0f - auraTimer_ / cursorFreezingTime_;
}

// ---- the frame -----------------------------------------------------------------------------

void cAuraBeetle::Update(float seconds) {
  // A gone pest, or a negative or non-finite step, skips the whole frame, which keeps NaN out of
  // the timers and the position. A step of 0 still passes.
  if (state_ == kGone || !std::isfinite(seconds) || seconds < 0.0f) return;
  FollowDecoy(seconds);
  // UpdateSprites receives no time, so the step is kept here for it and must be set before the
  // base update.
  frameSeconds_ = seconds;
  cBeetleBase::Update(seconds);
}

void cAuraBeetle::UpdateSprites(float healthBarAlpha) {
  if (state_ == kWalk || state_ == kStand) {
    // Degrees, wrapped once past a full turn either way; the turn shows
    // only while the aura is (almost) fully there.
    float degrees = aura_->GetRotation() * 57.29578f + auraSpeed_ * frameSeconds_;
    if (degrees > 360.0f)
      degrees -= 360.0f;
    else if (degrees < -360.0f)
      degrees += 360.0f;
    // Below 0.9 the ring holds its last angle, and a non-finite result is dropped so it can't
    // stick in the sprite.
    if (aura_->GetAlpha() >= 0.9f && std::isfinite(degrees)) aura_->SetRotation(degrees * 0.017453292f);
  } else {
    // Covers every state but Walk and Stand, so the aura is hidden during a bite while auraTimer_
    // keeps running.
    aura_->SetAlpha(0.0f);
  }
  cWalkingPest::UpdateSprites(healthBarAlpha);
}

void cAuraBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: AppearStep(seconds, kWalk); break;
    case kWalk: {
      walkTimer_ -= seconds;
      if (walkTimer_ <= 0.0f) {
        walkTimer_ = 0.0f;
        // Clears what the fade-in counted up, since Stand reads the same timer as time still
        // missing and would otherwise show a faded aura.
        auraTimer_ = 0.0f;
        SetState(kStand);
      }
      // The aura fades in over the walk's last seconds while the pest slows.
      float factor = 1.0f;
      // On the frame that switches to Stand the factor stays 1 and the step below is still taken.
      if (state_ != kStand) {
        // Also guards the division below: walkTimer_ is above 0 here, so a lead time of 0 or less
        // takes this branch and the aura stays hidden until Stand.
        if (auraLeadTime_ < walkTimer_) {
          aura_->SetAlpha(0.0f);
        } else {
          auraTimer_ = auraLeadTime_ - walkTimer_;
          // With a lead time of 10 s and 4 s of walk left, auraTimer_ is 6, the alpha 0.6 and the
          // speed factor 0.4.
          const float r = auraTimer_ / auraLeadTime_;
          aura_->SetAlpha(r);
          factor = 1.0f - r;
        }
      }
      currentSpeed_ = std::min(currentSpeed_ + speedRecovery_ * seconds, moveSpeed_);
      // The reduced speed is stored, so the slowing builds up from frame to frame, against the
      // recovery added above. At a full speed of 50 and a factor of 0.4 the next frame starts from
      // 20.
      currentSpeed_ *= factor;
      // A pest drawn by the magnet moves at the magnet's speed, untouched by the aura's slowing.
      const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
      if (StepAlongLeg(TVec2(heading_.x * speed * seconds, heading_.y * speed * seconds))) ArriveAtLegEnd();
      // Follows the step and any arrival, so the sprites are placed from the updated position.
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kStand:
      // Held at 0 so the alpha can't pass 1; a bite longer than the freezing time leaves the timer
      // negative.
      auraTimer_ = std::max(auraTimer_ - seconds, 0.0f);
      aura_->SetAlpha(StandAuraAlpha());
      if (PauseOver(seconds)) SetState(kWalk);
      break;
    case kEat: EatFrame(seconds); break;
    case kFrozen: ThawStep(); break;
    case kBite:
      // The bite's own length counts toward the rebuilding, without a floor here because Stand
      // applies it.
      auraTimer_ -= seconds;
      if (OneShotOver()) SetState(kStand);
      break;
    default: break;
  }
}

// ---- the player ----------------------------------------------------------------------------

void cAuraBeetle::OnAction(const TString& name, int event) {
  const cCursorManager* cursor = cCursorManager::FindInstance();
  // Only Stand can be bitten from, so a second press during the bite goes to the base class.
  // Without a cursor manager the might power counts as inactive.
  if (event == 3 && Accepts(name) && state_ == kStand && !(cursor && cursor->IsMightActive())) {
    // The bite: no hit point lost, the cursor poisoned.
    SetState(kBite);
    const float poison = cursorFreezingTime_ > 0.0f ? cursorFreezingTime_ : 0.0f;
    // Without an object manager the pest still plays its bite, but no poison action is created.
    if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
      objects->StartAction(new cActEatCursor(poison));
    // Returning here keeps the press from the base class, which would otherwise handle it as well.
    return;
  }
  cBeetleBase::OnAction(name, event);
}
