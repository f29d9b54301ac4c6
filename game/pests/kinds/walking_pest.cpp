/*
 * Supplies the steps that the walking pests have in common, from reading their settings to the
 * freeze at the magnet. A kind's constructor runs after this one, sets its own tables, calls
 * MakeBody and then ComeIn; the order matters, because the state steps use body_ without testing
 * it. A kind calls the entry helpers (StartAppearing, EnterWalk, EnterEat) when a state begins and
 * the frame helpers (AppearStep, StopStep, ThawStep) on each frame. They work together through
 * position_, appearOffset_, the timers and the "GameClick" tag, and PlaceSprites turns the
 * position and offset into places for the sprites.
 */
#include "game/pests/kinds/walking_pest.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"

namespace {

// Logs the text once per key (a pest section and what is wrong with it).
void LogOncePerSetting(const std::string& key, const TString& text) {
  static std::set<std::string> logged;
  if (logged.insert(key).second) LogPrintf("%s", text);
}

float DrawIn(TVec2 range) { return RandRangeFloat(range.x, range.y); }

}  // namespace

// ---- construction ----------------------------------------------------------------------------

cWalkingPest::cWalkingPest(int type, cBugManager* bugManager, const Habits& habits)
    : cBeetleBase(type, bugManager), habits_(habits) {
  Register();
  // Both curve sets are made or neither is: a kind without a curve file has null pointers here and
  // must not call AppearStep. Without a resource manager the curves are still made, from an empty
  // set.
  if (habits_.appearCurves) {
    cResourceManager* resources = cResourceManager::GetInstance();
    const std::shared_ptr<const cBezierFunctionSet> curves =
        resources ? resources->GetCurveSetHandle(TString(habits_.appearCurves))
                  : std::make_shared<const cBezierFunctionSet>();
    appearCurve_ = std::make_unique<cBezierDrawParams>(curves, TString("bug"));
    shadowCurve_ = std::make_unique<cBezierDrawParams>(curves, TString("shadow"));
  }
  speedAfterHit_ = Real("speed_after_hit");
  speedRecovery_ = Real("speed_inc_after_hit");
  magnetSpeed_ = Real("speed_force_to_magnet");
  cursorFreezingTime_ = Real("cursor_freezing_time");
  eatSpeedRange_ = Pair("speed_eat");
  moveSpeedRange_ = Pair("speed_move");
  pauseRange_ = Pair("delay_in_point");
  walkTimeRange_ = Pair("time_to_delay");
  // For a kind that does not draw here the timer stays at 0, which makes its first StartPause draw
  // the time.
  if (habits_.drawsWalkTime) walkTimer_ = DrawIn(walkTimeRange_);
  static const char* const kShadowKeys[8] = {"shadow_off_u",  "shadow_off_ur", "shadow_off_r",
                                             "shadow_off_dr", "shadow_off_d",  "shadow_off_dl",
                                             "shadow_off_l",  "shadow_off_ul"};
  for (int i = 0; i < 8; ++i) shadowOffsets_[i] = ParsePoint(BugsValue(kShadowKeys[i]), TPoint(0, 0));
  // Table and SameEveryWay put this prefix straight before their keys, so it has to be read before
  // any table is made.
  graphics_ = BugsValue("path_to_graphics");
  hasOutline_ = HitPolygonHasArea(GetHitPolygon());
  if (!hasOutline_)
    LogOncePerSetting(
        std::string(beetleType_.CStr()) + ":bounding_points",
        TString::Format("pests: \"bounding_points\" of [%s] in config/common/bugs.ini is %s; the "
                        "pest takes a press only where its picture shows",
                        beetleType_,
                        GetHitPolygon().points.empty() ? "missing" : "not an outline (no area)"));
  walkAnims_ = Table("walk_");
  eatAnim_ = graphics_ + "eat";
}

cWalkingPest::~cWalkingPest() { Unregister(); }

float cWalkingPest::Real(const char* key) const {
  const float value = BugsValue(key).ToFloat();
  if (!habits_.checkedSettings || std::isfinite(value)) return value;
  LogOncePerSetting(
      std::string(beetleType_.CStr()) + ":" + key,
      TString::Format("pests: \"%s\" of [%s] is not a finite number; 0 used", key, beetleType_));
  return 0.0f;
}

// One bad half spoils the pair: a finite x beside an infinite y gives 0,0, not x,0. Kinds without
// checkedSettings get the value as parsed.
TVec2 cWalkingPest::Pair(const char* key) const {
  const TVec2 value = ParseVec2(BugsValue(key));
  if (!habits_.checkedSettings || (std::isfinite(value.x) && std::isfinite(value.y))) return value;
  LogOncePerSetting(
      std::string(beetleType_.CStr()) + ":" + key,
      TString::Format("pests: \"%s\" of [%s] is not a pair of finite numbers; 0,0 used", key, beetleType_));
  return TVec2(0.0f, 0.0f);
}

// The index runs clockwise from up, and 5 to 7 reuse the names of 3 to 1. With the path
// "pics/bug_" and the key "walk_", index 2 (right) and index 6 (left) both give "pics/bug_walk_r".
std::array<TString, 8> cWalkingPest::Table(const char* key) const {
  static const char* const kSuffixes[8] = {"u", "ur", "r", "dr", "d", "dr", "r", "ur"};
  std::array<TString, 8> table;
  for (int i = 0; i < 8; ++i) table[i] = graphics_ + key + kSuffixes[i];
  return table;
}

std::array<TString, 8> cWalkingPest::SameEveryWay(const char* key) const {
  std::array<TString, 8> table;
  table.fill(graphics_ + key);
  return table;
}

void cWalkingPest::MakeBody(const cPestBody::Depths& depths,
                            std::initializer_list<const std::array<TString, 8>*> prepared) {
  body_ = std::make_unique<cPestBody>(garden_, walkAnims_[4], ManagerValue("appear_fx"), depths);
  if (prepared.size() > 0) {
    std::vector<TString> animations;
    for (const std::array<TString, 8>* table : prepared)
      animations.insert(animations.end(), table->begin(), table->end());
    animations.push_back(eatAnim_);
    body_->PrepareAnimations(animations);
  }
  // The base works on the body's own sprites through these pointers, so they must be taken again
  // if body_ is ever replaced.
  highlightSprite_ = body_->Highlight();
  hitEffect_ = body_->HitEffect();
  healthBarSprite_ = body_->HealthBar();
  healthBarRect_ = body_->HealthBarRect();
}

// The order counts. The eyes are settled first, because ChooseTargetOnGraph starts from their
// place when there are any; the target comes next, because StartAppearing turns the pest towards
// the first point of the path.
void cWalkingPest::ComeIn() {
  RemoveActionTag(TString("GameClick"));
  if (habits_.mayHideBehindEyes) {
    eyesProbability_ = Real("eyes_probability");
    if (ClaimDecoyPlace(eyesProbability_, habits_.eyesDrawnInSinglePrecision))
      decoy_ = std::make_unique<cBeetleFake>(type_, bugManager_);
  }
  ChooseTarget(true);
  SetState(kAppear);
}

// Each way of failing empties the path before Leave, so no old route remains, and returns before
// position_ is changed.
void cWalkingPest::ChooseTargetOnGraph(bool fromStart, bool longApproach) {
  if (!targetBed_) targetBed_ = PickTargetBed();
  if (!targetBed_) {
    path_.clear();
    Leave("no bed to go for");
    return;
  }
  TVec2 start = position_;
  if (fromStart && decoyPoint_ && decoy_) {
    start = decoyPoint_->GetPosition();
  } else if (fromStart) {
    const Entry entry =
        DrawEntry(longApproach ? targetBed_->GetLongPathPoints() : targetBed_->GetShortPathPoints());
    // An entry with a name but no point is a broken setting and makes the pest leave; one without
    // a name is a bed that lists no entries, and the pest starts from below the garden.
    if (entry.name && !entry.point) {
      path_.clear();
      Leave("an entry of its bed is not in the path graph");
      return;
    }
    start = entry.point ? entry.point->GetPosition() : entry.below;
  }
  cGraphPoint* end = FindPathPoint(targetBed_->GetBedName());
  if (!end) {
    path_.clear();
    Leave("its bed is not in the path graph");
    return;
  }
  FindWalkPath(start, end->GetPosition());
  position_ = start;
  PlaceSprites(Vec2ToPoint(position_));
}

// ---- the frame and the eyes ------------------------------------------------------------------

void cWalkingPest::Update(float seconds) {
  if (state_ == kGone) return;
  FollowDecoy(seconds);
  cBeetleBase::Update(seconds);
}

cBeetleFake* cWalkingPest::GetEyes() const { return static_cast<cBeetleFake*>(decoy_.get()); }

bool cWalkingPest::HitTest(const TPoint& worldPoint) const {
  // Without an outline of its own (a missing or broken bounding_points) the
  // picture alone decides.
  if (hasOutline_ && !cGameObject::HitTest(worldPoint)) return false;
  // The conditional yields a temporary shared pointer, since its other branch is nullptr; binding
  // it to a const reference keeps it alive to the end of the method.
  const std::shared_ptr<cAnimatedSpriteExt>& body = body_ ? body_->Body() : nullptr;
  // Without a picture to test (its animation failed to load) the outline
  // alone decides, so that the pest can still be whacked.
  if (!body || !body->GetTexture()) return hasOutline_;
  // The parts are placed in world coordinates, the point's own.
  const TDrawSpec world;
  if (body->ShowsAt(worldPoint, world)) return true;
  return HasLiveDecoy() && GetEyes()->GetEyes() && GetEyes()->GetEyes()->ShowsAt(worldPoint, world);
}

bool cWalkingPest::LooseHitTest(const TPoint& worldPoint) const {
  // Behind its eyes, only where they show.
  return hasOutline_ && !HasLiveDecoy() && cGameObject::HitTest(worldPoint);
}

int cWalkingPest::PressRank(int priority) const {
  // Behind its eyes, what shows of it is the eyes.
  if (HasLiveDecoy()) return GetEyes()->PressRank(priority);
  return body_ ? body_->BodyLayer(GetPosition()) : priority;
}

void cWalkingPest::PlaceSprites(const TPoint& p) {
  // The two ways can differ by a pixel. With p.y at 100 and an offset of -10.5, truncating the
  // offset first gives 100 - 10 = 90, while truncating the sum 89.5 gives 89.
  const TPoint bodyAt = habits_.offsetTruncatedFirst
                            ? TPoint(p.x + Vec2ToPoint(appearOffset_).x, p.y + Vec2ToPoint(appearOffset_).y)
                            : Vec2ToPoint(PointToVec2(p) + appearOffset_);
  body_->Place(p, bodyAt, cPestBody::ShadowOffset(shadowOffsets_, direction_), healthBarOffset_);
  if (decoy_) GetEyes()->PlaceSprites(bodyAt);
  SetPosition(p);
}

void cWalkingPest::ShowHitPointsOnEyes() {
  if (!HasLiveDecoy()) return;
  GetEyes()->SetHitPoints(hitPoints_);
  HideHealthBar();
}

void cWalkingPest::CountKill() {
  // A kind that names a counter must name a switch as well, as only the counter is tested for
  // null. A switch count of 0 or 2 adds nothing.
  if (habits_.killCounter && garden::Count(habits_.killSwitch) == 1) garden::Supply(habits_.killCounter, 1);
}

// ---- the states ------------------------------------------------------------------------------

void cWalkingPest::StartAppearing(const std::array<TString, 8>& table, const char* function) {
  // With an empty path the pest is its own waypoint, so there is no way to turn to.
  waypoint_ = path_.empty() ? position_ : path_.front();
  HeadForWaypoint();
  body_->SetAnimation(table, direction_, function);
  body_->Body()->SetAlpha(0.0f);
  // A kind that may hide but got no eyes takes neither branch: ComeIn has already removed its tag,
  // and AppearStep adds it once the curves end.
  if (!habits_.mayHideBehindEyes) {
    RemoveActionTag(TString("GameClick"));
  } else if (decoy_) {
    // Behind its eyes it can be whacked at once.
    AddActionTag(TString("GameClick"));
    body_->HealthBarBack()->SetVisible(true);
  }
  if (habits_.appearEffectAtStart) StartEffect(body_->AppearEffect());
  if (appearCurve_) {
    appearCurve_->Start(false, false);
    shadowCurve_->Start(false, false);
  }
}

// The curves stand still while the eyes show, so the rise begins when they are gone. The longer of
// the two curves decides when the next state is entered.
void cWalkingPest::AppearStep(float seconds, int next) {
  if (HasLiveDecoy()) return;
  appearCurve_->Advance(seconds);
  shadowCurve_->Advance(seconds);
  if (appearCurve_->IsFinished() && shadowCurve_->IsFinished()) {
    AddActionTag(TString("GameClick"));
    body_->HealthBarBack()->SetVisible(true);
    if (!habits_.appearEffectAtStart) StartEffect(body_->AppearEffect());
    SetState(next);
  }
  // Whatever the state now is, the frame takes the curves' look.
  float alpha = 1.0f;
  float y = 0.0f;
  float scale = 1.0f;
  appearCurve_->GetAlpha(alpha);
  appearCurve_->GetY(y);
  shadowCurve_->GetScaleX(scale);
  body_->Body()->SetAlpha(alpha);
  // PlaceSprites adds this offset in later states too, so the curve's last height stays in force
  // after Appear; a curve that does not end at 0 leaves the body shifted.
  appearOffset_.y = y;
  body_->Shadow()->SetUniformScale(scale);
  if (habits_.shadowFadesIn) body_->Shadow()->SetAlpha(alpha);
  PlaceSprites(Vec2ToPoint(position_));
}

void cWalkingPest::EnterWalk() {
  // On entry state_ still holds the state being left, so going from one leg to the next keeps the
  // priority and coming from a stop or Appear resets it.
  if (state_ != kWalk) SetPriority(20);
  if (EnterWalkLeg()) {
    body_->SetAnimation(walkAnims_, direction_);
    moveSpeed_ = DrawIn(moveSpeedRange_);
  }
}

void cWalkingPest::StartPause() {
  // Walk time left over from an earlier draw is kept; a pause does not shorten or renew it.
  if (walkTimer_ <= 0.0f) walkTimer_ = DrawIn(walkTimeRange_);
  pauseTimer_ = DrawIn(pauseRange_);
}

// Time beyond the end is dropped: with 0.1 left, a frame of 0.25 gives -0.15, which is set to 0
// and not taken from the next state.
bool cWalkingPest::PauseOver(float seconds) {
  pauseTimer_ -= seconds;
  if (pauseTimer_ > 0.0f) return false;
  pauseTimer_ = 0.0f;
  return true;
}

bool cWalkingPest::OneShotOver() const { return !body_->Body()->IsPlaying(-1); }

// One call makes at most one change of state, so even a pause of zero length spends a frame in
// Stand.
void cWalkingPest::StopStep(float seconds) {
  switch (state_) {
    case kToStand:
      if (OneShotOver()) SetState(kStand);
      break;
    case kStand:
      if (PauseOver(seconds)) SetState(kToMove);
      break;
    case kToMove:
      // Walk goes on with the leg it stopped on.
      if (OneShotOver()) SetState(kWalk);
      break;
    default: break;
  }
}

void cWalkingPest::LetGoOfPointer() {
  RemoveActionTag(TString("GameClick"));
  if (body_->Highlight()->IsVisible()) OnAction(TString("GameClick"), 5);
}

void cWalkingPest::EnterEat(bool sound) {
  SetPriority(1000);
  heading_ = TVec2(waypoint_.x - position_.x, waypoint_.y - position_.y);
  heading_.Normalize();
  body_->SetAnimation(eatAnim_, DirectionIndex(heading_));
  eatSpeed_ = DrawIn(eatSpeedRange_);
  if (sound) garden::PlaySound(TString("audio/sfx/game/pest_eats_plant.ogg"));
}

void cWalkingPest::EnterFrozen(const char* iceFunction) {
  // The earlier hit points are not kept, and ThawStep does not restore them.
  hitPoints_ = 1;
  body_->Freeze(iceFunction);
}

void cWalkingPest::ThawStep() {
  if (body_->Thawed()) SetState(resumeState_);
}

void cWalkingPest::StartEffect(const std::shared_ptr<TFxSprite>& effect) {
  // The position is copied once, so the effect stays where it started while the pest walks on.
  effect->locus.value = position_;
  effect->locusPinned = true;
  effect->Activate();
}

void cWalkingPest::ShowHintOver(const char* hint) {
  // The card stays with this pest while it is on the field, its arrow over
  // it wherever it walks.
  if (cHintManager* hints = cHintManager::FindInstance())
    hints->ForceGardenHint(TString(hint),
                           cHintSubject::Of(
                               *this, [this] { return state_ != kGone; }, TPoint(0, -10), 0.0f));
}

// ---- the pest magnet -------------------------------------------------------------------------

void cWalkingPest::MoveTo(TVec2 target) {
  if (state_ == kGone || state_ == kFrozen || HasLiveDecoy()) return;
  // The ground point moves to where the body is drawn, so the body does not jump. With the ground
  // at y 300 and an offset of -40, position_ becomes 260 and the offset 0, and the body is still
  // at 260.
  if (state_ == kAppear) {
    // Cut short: up at once, and clickable.
    position_ += appearOffset_;
    appearOffset_ = TVec2();
    body_->Body()->SetAlpha(1.0f);
    PlaceSprites(Vec2ToPoint(position_));
    AddActionTag(TString("GameClick"));
  }
  drawnByMagnet_ = true;
  if (targetBed_) targetBed_->HideLifeBar();
  TVec2 d;
  // The order of the two draws decides which axis gets which number of the random sequence;
  // swapping them sends the pest elsewhere for the same sequence.
  if (habits_.magnetDrawsYFirst) {
    d.y = RandRangeFloat(-1.0f, 1.0f);
    d.x = RandRangeFloat(-1.0f, 1.0f);
  } else {
    d.x = RandRangeFloat(-1.0f, 1.0f);
    d.y = RandRangeFloat(-1.0f, 1.0f);
  }
  d.Normalize();
  const float reach = RandRangeFloat(0.0f, 50.0f);
  // This single point replaces the whole route to the bed. With a direction of (0.6, 0.8), a reach
  // of 50 and a target at (400, 300), the pest heads for (430, 340).
  path_.assign(1, TVec2(target.x + d.x * reach, target.y + d.y * reach));
  OnMagnetPull();
  PlaceSprites(Vec2ToPoint(position_));
  SetState(kWalk);
}

void cWalkingPest::Stop() {
  SetState(kFrozen);
  drawnByMagnet_ = false;
  // The hint and its tag come only while the hint's count is 0.
  if (habits_.finalBlowHint && garden::Count("hint_bug_final_blow") == 0) {
    AddActionTag(TString("HintClickMe"));
    ShowHintOver("hint_bug_final_blow");
  }
}
