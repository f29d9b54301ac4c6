#include "game/pests/kinds/wanderers.h"

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"

namespace {

int WandererVar(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

constexpr cPestBody::Depths kWandererDepths{{19}, {2000}, {2001}, {2002}, {2003}};

void LogOnceForWanderers(const std::string& line) {
  static std::set<std::string> logged;
  if (logged.insert(line).second) LogPrintf("pests: %s", line.c_str());
}

std::unique_ptr<cBezierDrawParams> WandererCurve(const char* prefix) {
  cResourceManager* resources = cResourceManager::GetInstance();
  return std::make_unique<cBezierDrawParams>(
      resources ? resources->GetCurveSetHandle(TString("curves/bug_appear.xml"))
                : std::make_shared<const cBezierFunctionSet>(),
      TString(prefix));
}

const char* const kWandererSuffix[8] = {"u", "ur", "r", "dr", "d", "dr", "r", "ur"};
const char* const kWandererShadowKeys[8] = {"shadow_off_u", "shadow_off_ur", "shadow_off_r", "shadow_off_dr",
                                            "shadow_off_d", "shadow_off_dl", "shadow_off_l", "shadow_off_ul"};

}  // namespace

cGameClassId cBeetle3::TypeId() {
  static const char token = 0;
  return &token;
}

cGameClassId cRatBeetle::TypeId() {
  static const char token = 0;
  return &token;
}

cWanderingBeetle::cWanderingBeetle(int type, cBugManager* bugManager, bool rat)
    : cBeetleBase(type, bugManager), rat_(rat) {
  SetHitPriority(10);
  Register();
  appearCurve_ = WandererCurve("bug");
  shadowCurve_ = WandererCurve("shadow");

  if (cResourceManager* resources = cResourceManager::GetInstance())
    ReadHitPolygonKey(resources->GetIniFile(TString::Format("config/world%d/bug_manager.ini", garden_)),
                      TString("LOCATION_BOX"), TString("box"), locationBox_);
  speedAfterHit_ = BugsValue("speed_after_hit").ToFloat();
  speedRecovery_ = BugsValue("speed_inc_after_hit").ToFloat();
  magnetSpeed_ = BugsValue("speed_force_to_magnet").ToFloat();
  cursorFreezingTime_ = BugsValue("cursor_freezing_time").ToFloat();
  eatSpeedRange_ = ParseVec2(BugsValue("speed_eat"));
  moveSpeedRange_ = ParseVec2(BugsValue("speed_move"));
  pauseRange_ = ParseVec2(BugsValue("delay_in_point"));
  afterHitDelayRange_ = ParseVec2(BugsValue("delay_after_hit"));
  walkTimeRange_ = ParseVec2(BugsValue("time_to_delay"));
  if (walkTimer_ <= 0.0f) walkTimer_ = RandRangeFloat(walkTimeRange_.x, walkTimeRange_.y);
  for (int i = 0; i < 8; ++i) shadowOffsets_[i] = ParsePoint(BugsValue(kWandererShadowKeys[i]), TPoint(0, 0));
  const TString graphics = BugsValue("path_to_graphics");
  for (int i = 0; i < 8; ++i) walkAnims_[i] = graphics + "walk_" + kWandererSuffix[i];
  if (rat_)
    for (int i = 0; i < 8; ++i) standAnims_[i] = graphics + "stand_" + kWandererSuffix[i];
  eatAnim_ = graphics + "eat";

  body_ = std::make_unique<cPestBody>(garden_, walkAnims_[4], ManagerValue("appear_fx"), kWandererDepths);
  std::vector<TString> animations(walkAnims_.begin(), walkAnims_.end());
  if (rat_) animations.insert(animations.end(), standAnims_.begin(), standAnims_.end());
  animations.push_back(eatAnim_);
  body_->PrepareAnimations(animations);
  highlightSprite_ = body_->Highlight();
  hitEffect_ = body_->HitEffect();
  healthBarSprite_ = body_->HealthBar();
  healthBarRect_ = body_->HealthBarRect();

  eyesProbability_ = BugsValue("eyes_probability").ToFloat();
  DrawEyes();
  RemoveActionTag(TString("GameClick"));

  wanderCount_ = 4;
  ChooseTarget(true);
  SetState(kAppear);
}

cWanderingBeetle::~cWanderingBeetle() { Unregister(); }

bool cWanderingBeetle::HasLiveDecoy() const { return decoy_ && decoy_->GetState() != kGone; }

void cWanderingBeetle::DrawEyes() {
  if (WandererVar("hint_pest") != 2 || WandererVar("hint_click_magnet_plant") == 1) return;
  const float r = TMersenneTwister::UnitFloat(GetGameRandom().Next());
  if (r > eyesProbability_) return;
  cGraph* places = GetDecoyGraph();
  if (!places) return;
  std::vector<cGraphPoint*> free;
  places->SelectPoints(cGraphFilter{{TString("free"), TString("1")}}, free);
  if (free.empty()) return;
  decoyPoint_ = free[static_cast<std::size_t>(RandRange(0, static_cast<int>(free.size()) - 1))];
  decoyPoint_->SetProperty(TString("free"), TString("0"));
  HideHealthBar();
  decoy_ = std::make_unique<cBeetleFake>(type_, bugManager_);
}

TVec2 cWanderingBeetle::Destination() {
  if (wanderCount_ != 0) {
    for (int draw = 0; draw < kMaxWanderDraws; ++draw) {
      const float dx = RandRangeFloat(-1.0f, 1.0f);
      const float dy = RandRangeFloat(-1.0f, 1.0f);
      TVec2 d(dx, dy);
      d.Normalize();
      const float reach = RandRangeFloat(250.0f, 400.0f);
      const TVec2 candidate(position_.x + d.x * reach, position_.y + d.y * reach);
      if (HitPolygonContains(Vec2ToPoint(candidate), locationBox_)) return candidate;
    }
    LogOnceForWanderers(std::string("no wander point in the location box of garden ") +
                        std::to_string(garden_) + "; the pest heads for its bed");
  }
  if (cGraphPoint* bed = FindPathPoint(targetBed_->GetBedName())) return bed->GetPosition();
  if (wanderCount_ == 0) Leave("its bed has no point on the path graph");
  return position_;
}

void cWanderingBeetle::ChooseTarget(bool fromStart) {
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
      const std::vector<TString>& names = targetBed_->GetLongPathPoints();
      const int k = RandRange(0, static_cast<int>(names.size()) - 1);
      position_ = TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
      if (k < static_cast<int>(names.size())) {
        if (cGraphPoint* entry = FindPathPoint(names[static_cast<std::size_t>(k)]))
          position_ = entry->GetPosition();
        else
          LogOnceForWanderers(std::string("the entry \"") + names[static_cast<std::size_t>(k)].CStr() +
                              "\" has no point on the path graph; the pest comes in from below the garden");
      }
    }
  }
  path_.push_back(Destination());
  PlaceSprites(Vec2ToPoint(position_));
}

void cWanderingBeetle::PlaceSprites(const TPoint& p) {
  const TPoint offset = Vec2ToPoint(appearOffset_);
  const TPoint bodyAt(p.x + offset.x, p.y + offset.y);
  body_->Place(p, bodyAt, cPestBody::ShadowOffset(shadowOffsets_, direction_), healthBarOffset_);
  if (decoy_) static_cast<cBeetleFake*>(decoy_.get())->PlaceSprites(bodyAt);
  SetPosition(p);
}

void cWanderingBeetle::SetAnimationSet(const std::array<TString, 8>& names) {
  body_->SetAnimation(names[static_cast<std::size_t>(direction_ >= 0 && direction_ < 8 ? direction_ : 4)],
                      direction_);
}

void cWanderingBeetle::EnterState(int n) {
  switch (n) {
    case kAppear:
      if (decoy_) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
      }
      waypoint_ = path_.empty() ? position_ : path_.front();
      HeadForWaypoint();
      SetAnimationSet(walkAnims_);
      body_->Body()->SetAlpha(0.0f);
      appearCurve_->Start(false, false);
      shadowCurve_->Start(false, false);
      body_->AppearEffect()->locus.value = position_;
      body_->AppearEffect()->locusPinned = true;
      body_->AppearEffect()->Activate();
      break;
    case kWalk:
      if (state_ != kWalk) SetPriority(20);
      if (EnterWalkLeg()) {
        SetAnimationSet(walkAnims_);
        moveSpeed_ = RandRangeFloat(moveSpeedRange_.x, moveSpeedRange_.y);
      }
      break;
    case kStand:
      if (walkTimer_ <= 0.0f) walkTimer_ = RandRangeFloat(walkTimeRange_.x, walkTimeRange_.y);
      pauseTimer_ = RandRangeFloat(pauseRange_.x, pauseRange_.y);
      if (rat_) SetAnimationSet(standAnims_);
      break;
    case kStunned:
      currentSpeed_ = speedAfterHit_;
      afterHitTimer_ = RandRangeFloat(afterHitDelayRange_.x, afterHitDelayRange_.y);
      break;
    case kEat:
      SetPriority(1000);
      heading_ = TVec2(waypoint_.x - position_.x, waypoint_.y - position_.y);
      heading_.Normalize();
      body_->SetAnimation(eatAnim_, DirectionIndex(heading_));
      eatSpeed_ = RandRangeFloat(eatSpeedRange_.x, eatSpeedRange_.y);
      if (state_ != kStunned)
        if (cAudioManager* audio = cAudioManager::GetInstance())
          audio->PlaySound(TString("audio/sfx/game/pest_eats_plant.ogg"));
      break;
    case kFrozen:
      hitPoints_ = 1;
      body_->Freeze("DoAnim");
      break;
    case kGone: body_->Hide(); break;
    default: break;
  }
}

void cWanderingBeetle::Update(float seconds) {
  if (state_ == kGone) return;
  if (decoy_) {
    if (decoy_->GetState() != kGone) decoy_->Update(seconds);
    if (decoy_->GetState() == kGone && decoyPoint_) {
      decoyPoint_->SetProperty(TString("free"), TString("1"));
      decoyPoint_ = nullptr;
    }
  }
  cBeetleBase::Update(seconds);
}

void cWanderingBeetle::UpdateSprites(float healthBarAlpha) { body_->ShowFrame(healthBarAlpha); }

void cWanderingBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: {
      if (HasLiveDecoy()) return;
      appearCurve_->Advance(seconds);
      shadowCurve_->Advance(seconds);
      if (appearCurve_->IsFinished() && shadowCurve_->IsFinished()) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
        SetState(kWalk);
      }
      float alpha = 1.0f;
      float y = 0.0f;
      float scale = 1.0f;
      appearCurve_->GetAlpha(alpha);
      appearCurve_->GetY(y);
      shadowCurve_->GetScaleX(scale);
      body_->Body()->SetAlpha(alpha);
      appearOffset_.y = y;
      body_->Shadow()->SetUniformScale(scale);
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kWalk: {
      walkTimer_ -= seconds;
      if (walkTimer_ <= 0.0f) SetState(kStand);
      currentSpeed_ += speedRecovery_ * currentSpeed_ * seconds;
      if (currentSpeed_ > moveSpeed_) currentSpeed_ = moveSpeed_;
      const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
      const TVec2 step(heading_.x * seconds * speed, heading_.y * seconds * speed);
      if (StepAlongLeg(step)) {
        if (!path_.empty()) {
          SetState(kWalk);
        } else if (wanderCount_ != 0) {
          SetState(kStand);
        } else if (targetBed_ && targetBed_->GetCurrentPlant()) {
          if (drawnByMagnet_)
            Stop();
          else
            SetState(kEat);
        } else {
          targetBed_ = nullptr;
          ChooseTarget(false);
          SetState(kWalk);
        }
      }
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kStand:
      pauseTimer_ -= seconds;
      if (pauseTimer_ <= 0.0f) {
        pauseTimer_ = 0.0f;
        SetState(kWalk);
      }
      break;
    case kStunned:
      afterHitTimer_ -= seconds;
      if (afterHitTimer_ <= 0.0f) {
        afterHitTimer_ = 0.0f;
        SetState(resumeState_);
      }
      break;
    case kEat:
      ResetHealthBarDelay();
      if (!targetBed_ || !targetBed_->DamagePlant(eatSpeed_ * seconds)) {
        targetBed_ = nullptr;
        ChooseTarget(false);
        SetState(kWalk);
      }
      break;
    case kFrozen:
      if (body_->Thawed()) SetState(resumeState_);
      break;
    default: break;
  }
}

void cWanderingBeetle::MoveTo(TVec2 target) {
  if (state_ == kGone || state_ == kFrozen || HasLiveDecoy()) return;
  if (state_ == kAppear) {
    position_ += appearOffset_;
    appearOffset_ = TVec2();
    body_->Body()->SetAlpha(1.0f);
    PlaceSprites(Vec2ToPoint(position_));
    AddActionTag(TString("GameClick"));
  }
  drawnByMagnet_ = true;
  if (targetBed_) targetBed_->HideLifeBar();
  const float dx = RandRangeFloat(-1.0f, 1.0f);
  const float dy = RandRangeFloat(-1.0f, 1.0f);
  TVec2 d(dx, dy);
  d.Normalize();
  const float reach = RandRangeFloat(0.0f, 50.0f);
  path_.clear();
  path_.push_back(TVec2(target.x + d.x * reach, target.y + d.y * reach));
  wanderCount_ = 0;
  PlaceSprites(Vec2ToPoint(position_));
  SetState(kWalk);
}

void cWanderingBeetle::Stop() {
  SetState(kFrozen);
  drawnByMagnet_ = false;
}

void cWanderingBeetle::OnWhack() { SetState(kStunned); }

void cWanderingBeetle::AfterHitPoints() {
  if (!HasLiveDecoy()) return;
  static_cast<cBeetleFake*>(decoy_.get())->SetHitPoints(hitPoints_);
  HideHealthBar();
}

void cWanderingBeetle::CountKill() {
  if (rat_ && WandererVar("count_rat_kills") == 1)
    if (cContextManager* vars = cContextManager::GetInstance()) vars->SupplyItem(TString("killed_rat"), 1);
}
