#include "game/pests/kinds/path_walkers.h"

#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"

namespace {

int WalkerVar(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

constexpr cPestBody::Depths kWalkerDepths{{19}, {20}, {21}, {22}, {23}};

void LogOnceForWalkers(const std::string& line) {
  static std::set<std::string> logged;
  if (logged.insert(line).second) LogPrintf("pests: %s", line.c_str());
}

std::unique_ptr<cBezierDrawParams> AppearCurve(const char* file, const char* prefix) {
  cResourceManager* resources = cResourceManager::GetInstance();
  return std::make_unique<cBezierDrawParams>(
      resources ? resources->GetCurveSetHandle(TString(file)) : std::make_shared<const cBezierFunctionSet>(),
      TString(prefix));
}

const char* const kDirectionSuffix[8] = {"u", "ur", "r", "dr", "d", "dr", "r", "ur"};
const char* const kShadowKeys[8] = {"shadow_off_u", "shadow_off_ur", "shadow_off_r", "shadow_off_dr",
                                    "shadow_off_d", "shadow_off_dl", "shadow_off_l", "shadow_off_ul"};

}  // namespace

cPathWalkerBeetle::cPathWalkerBeetle(int type, cBugManager* bugManager, const Traits& traits)
    : cBeetleBase(type, bugManager), traits_(traits) {
  Register();
  appearCurve_ = AppearCurve(traits.appearCurves, "bug");
  shadowCurve_ = AppearCurve(traits.appearCurves, "shadow");

  speedAfterHit_ = BugsValue("speed_after_hit").ToFloat();
  speedIncAfterHit_ = BugsValue("speed_inc_after_hit").ToFloat();
  magnetSpeed_ = BugsValue("speed_force_to_magnet").ToFloat();
  cursorFreezingTime_ = BugsValue("cursor_freezing_time").ToFloat();
  eatRateRange_ = ParseVec2(BugsValue("speed_eat"));
  walkSpeedRange_ = ParseVec2(BugsValue("speed_move"));
  for (int i = 0; i < 8; ++i) shadowOffsets_[i] = ParsePoint(BugsValue(kShadowKeys[i]), TPoint(0, 0));
  const TString graphics = BugsValue("path_to_graphics");
  for (int i = 0; i < 8; ++i) walkAnimations_[i] = graphics + "walk_" + kDirectionSuffix[i];
  eatAnimation_ = graphics + "eat";

  body_ = std::make_unique<cPestBody>(garden_, walkAnimations_[4], ManagerValue("appear_fx"), kWalkerDepths);
  std::vector<TString> animations(walkAnimations_.begin(), walkAnimations_.end());
  animations.push_back(eatAnimation_);
  body_->PrepareAnimations(animations);
  highlightSprite_ = body_->Highlight();
  hitEffect_ = body_->HitEffect();
  healthBarSprite_ = body_->HealthBar();
  healthBarRect_ = body_->HealthBarRect();
  if (!traits_.stag) RemoveActionTag(TString("GameClick"));

  if (traits_.stag) {
    eyesProbability_ = BugsValue("eyes_probability").ToFloat();
    DrawEyes();
  }
  ChooseTarget(true);
  SetState(kAppear);
}

cPathWalkerBeetle::~cPathWalkerBeetle() { Unregister(); }

cGameClassId cStagBeetle::TypeId() {
  static const char token = 0;
  return &token;
}
cStagBeetle::cStagBeetle(int type, cBugManager* bugManager)
    : cPathWalkerBeetle(type, bugManager, Traits{"curves/bug_appear.xml", true}) {}

cGameClassId cBeetle2::TypeId() {
  static const char token = 0;
  return &token;
}
cBeetle2::cBeetle2(int type, cBugManager* bugManager)
    : cPathWalkerBeetle(type, bugManager, Traits{"curves/bug_fallen_appear.xml", false}) {}

bool cPathWalkerBeetle::HasLiveDecoy() const { return decoy_ && decoy_->GetState() != kGone; }

void cPathWalkerBeetle::DrawEyes() {
  if (WalkerVar("hint_pest") != 2 || WalkerVar("hint_click_magnet_plant") == 1) return;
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

TVec2 cPathWalkerBeetle::StartPoint() {
  if (traits_.stag && decoy_ && decoyPoint_) return decoyPoint_->GetPosition();
  if (traits_.stag && showPestHint_) {
    const TVec2 near(RandRangeFloat(400.0f, 800.0f), 800.0f);
    cGraph* graph = GetPathGraph();
    cGraphPoint* point = graph ? graph->FindNearestPoint(near) : nullptr;
    return point ? point->GetPosition() : near;
  }
  const std::vector<TString>& names =
      traits_.stag ? targetBed_->GetLongPathPoints() : targetBed_->GetShortPathPoints();
  if (names.empty()) return TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
  const TString& name = names[static_cast<std::size_t>(RandRange(0, static_cast<int>(names.size()) - 1))];
  if (cGraphPoint* point = FindPathPoint(name)) return point->GetPosition();
  LogOnceForWalkers(std::string("the entry \"") + name.CStr() + "\" has no point on the path graph; " +
                    GetClassName() + " comes in from below the garden");
  return TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
}

void cPathWalkerBeetle::ChooseTarget(bool fromStart) {
  if (!targetBed_) targetBed_ = PickTargetBed();
  if (!targetBed_) {
    path_.clear();
    Leave("no bed to go for");
    return;
  }
  const TVec2 start = fromStart ? StartPoint() : position_;
  cGraphPoint* destination = FindPathPoint(targetBed_->GetBedName());
  position_ = start;
  if (!destination) {
    path_.clear();
    Leave("its bed has no point on the path graph");
  } else {
    FindWalkPath(start, destination->GetPosition());
  }
  PlaceAt(Vec2ToPoint(position_));
}

void cPathWalkerBeetle::PlaceAt(const TPoint& p) {
  const TPoint offset = Vec2ToPoint(bodyOffset_);
  const TPoint bodyAt(p.x + offset.x, p.y + offset.y);
  body_->Place(p, bodyAt, cPestBody::ShadowOffset(shadowOffsets_, direction_), healthBarOffset_);
  if (decoy_) static_cast<cBeetleFake*>(decoy_.get())->PlaceSprites(bodyAt);
  SetPosition(p);
}

void cPathWalkerBeetle::SetWalkAnimation() { body_->SetAnimation(walkAnimations_[direction_], direction_); }

void cPathWalkerBeetle::EnterState(int n) {
  switch (n) {
    case kAppear: {
      if (traits_.stag && decoy_) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
      }
      waypoint_ = path_.empty() ? position_ : path_.front();
      HeadForWaypoint();
      SetWalkAnimation();
      body_->Body()->SetAlpha(0.0f);
      appearCurve_->Start(false, false);
      shadowCurve_->Start(false, false);
      if (traits_.stag) {
        body_->AppearEffect()->locus.value = position_;
        body_->AppearEffect()->locusPinned = true;
        body_->AppearEffect()->Activate();
      } else {
        RemoveActionTag(TString("GameClick"));
      }
      break;
    }
    case kWalk:
      if (state_ != kWalk) SetPriority(20);
      if (EnterWalkLeg()) {
        SetWalkAnimation();
        walkSpeedMax_ = RandRangeFloat(walkSpeedRange_.x, walkSpeedRange_.y);
      }
      break;
    case kEat:
      SetPriority(1000);
      heading_ = TVec2(waypoint_.x - position_.x, waypoint_.y - position_.y);
      heading_.Normalize();
      body_->SetAnimation(eatAnimation_, DirectionIndex(heading_));
      eatRate_ = RandRangeFloat(eatRateRange_.x, eatRateRange_.y);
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

void cPathWalkerBeetle::Update(float seconds) {
  if (state_ == kGone) return;
  if (traits_.stag && decoy_) {
    if (decoy_->GetState() != kGone) decoy_->Update(seconds);
    if (decoy_->GetState() == kGone && decoyPoint_) {
      decoyPoint_->SetProperty(TString("free"), TString("1"));
      decoyPoint_ = nullptr;
    }
  }
  if (traits_.stag && state_ != kAppear && showPestHint_) {
    AddActionTag(TString("HintClickMe"));
    ShowHint("hint_pest");
    showPestHint_ = false;
  }
  cBeetleBase::Update(seconds);
}

void cPathWalkerBeetle::ShowHint(const char* hint) {
  const TPoint at = GetPosition();
  if (cHintManager* hints = cHintManager::FindInstance()) {
    hints->HM_ForceHint(TString(hint), at.x, at.y - 195);
    hints->HM_ShowArrow(TString("arrow_click"), at.x, at.y - 10, 0.0f);
  }
}

void cPathWalkerBeetle::UpdateSprites(float healthBarAlpha) { body_->ShowFrame(healthBarAlpha); }

void cPathWalkerBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: {
      if (traits_.stag && HasLiveDecoy()) return;
      appearCurve_->Advance(seconds);
      shadowCurve_->Advance(seconds);
      if (appearCurve_->IsFinished() && shadowCurve_->IsFinished()) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
        if (!traits_.stag) {
          body_->AppearEffect()->locus.value = position_;
          body_->AppearEffect()->locusPinned = true;
          body_->AppearEffect()->Activate();
        }
        SetState(kWalk);
      }
      float alpha = 1.0f;
      float y = 0.0f;
      float scale = 1.0f;
      appearCurve_->GetAlpha(alpha);
      appearCurve_->GetY(y);
      shadowCurve_->GetScaleX(scale);
      bodyOffset_.y = y;
      body_->Body()->SetAlpha(alpha);
      body_->Shadow()->SetUniformScale(scale);
      if (traits_.stag) body_->Shadow()->SetAlpha(alpha);
      PlaceAt(Vec2ToPoint(position_));
      break;
    }
    case kWalk: {
      walkSpeed_ += seconds * speedIncAfterHit_;
      if (walkSpeed_ > walkSpeedMax_) walkSpeed_ = walkSpeedMax_;
      const float speed = drawnByMagnet_ ? magnetSpeed_ : walkSpeed_;
      const TVec2 step(heading_.x * speed * seconds, heading_.y * speed * seconds);
      if (StepAlongLeg(step)) {
        if (!path_.empty()) {
          SetState(kWalk);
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
      PlaceAt(Vec2ToPoint(position_));
      break;
    }
    case kEat:
      ResetHealthBarDelay();
      if (!targetBed_ || !targetBed_->DamagePlant(eatRate_ * seconds)) {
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

void cPathWalkerBeetle::MoveTo(TVec2 target) {
  if (state_ == kFrozen || state_ == kGone || (traits_.stag && HasLiveDecoy())) return;
  if (state_ == kAppear) {
    position_ += bodyOffset_;
    bodyOffset_ = TVec2();
    body_->Body()->SetAlpha(1.0f);
    PlaceAt(Vec2ToPoint(position_));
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
  PlaceAt(Vec2ToPoint(position_));
  SetState(kWalk);
}

void cPathWalkerBeetle::Stop() {
  SetState(kFrozen);
  drawnByMagnet_ = false;
  if (traits_.stag && WalkerVar("hint_bug_final_blow") == 0) {
    AddActionTag(TString("HintClickMe"));
    ShowHint("hint_bug_final_blow");
  }
}

void cPathWalkerBeetle::OnWhack() { walkSpeed_ = speedAfterHit_; }

void cPathWalkerBeetle::AfterHitPoints() {
  if (!traits_.stag || !HasLiveDecoy()) return;
  static_cast<cBeetleFake*>(decoy_.get())->SetHitPoints(hitPoints_);
  HideHealthBar();
}
