#include "game/pests/kinds/aura_beetle.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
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
#include "game/garden/actions/eat_cursor.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"

namespace {

int AuraCount(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

constexpr int kEffectLayer = 1600;

constexpr cPestBody::Depths kAuraDepths{{19}, {20}, {21}, {22}, {23}};

// Logs the text once per key (a pest section and what is wrong with it).
void LogOnce(const std::string& key, const TString& text) {
  static std::set<std::string> logged;
  if (logged.insert(key).second) LogPrintf("%s", text);
}

}  // namespace

// ---- the kinds -----------------------------------------------------------------------------

const cAuraBeetle::Kind cBeetle4::kKind = {"cBeetle4",
                                           "curves/bug_appear.xml",
                                           "stand_",
                                           true,
                                           false,
                                           false,
                                           false,
                                           cAuraBeetle::Kind::kNone,
                                           true,
                                           "count_scorpion_kills",
                                           "killed_scorpion"};
const cAuraBeetle::Kind cToadBeetle::kKind = {
    "cToadBeetle", "curves/toad_appear.xml", "stand_", false,   true,   false,
    false,         cAuraBeetle::Kind::kNone, false,    nullptr, nullptr};
const cAuraBeetle::Kind cBurningGolemBeetle::kKind = {"cBurningGolemBeetle",
                                                      "curves/bug_appear.xml",
                                                      "burning_stand_",
                                                      false,
                                                      true,
                                                      true,
                                                      true,
                                                      cAuraBeetle::Kind::kWhileStanding,
                                                      false,
                                                      "count_golem_kills",
                                                      "killed_golem"};
const cAuraBeetle::Kind cFireflyBeetle::kKind = {"cFireflyBeetle",
                                                 "curves/bug_appear.xml",
                                                 "stand_",
                                                 false,
                                                 true,
                                                 true,
                                                 true,
                                                 cAuraBeetle::Kind::kExceptFrozenOrGone,
                                                 false,
                                                 nullptr,
                                                 nullptr};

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
    : cBeetleBase(type, bugManager), kind_(kind) {
  Register();
  cResourceManager* resources = cResourceManager::GetInstance();
  std::shared_ptr<const cBezierFunctionSet> curves =
      resources ? resources->GetCurveSetHandle(TString(kind_.appearCurves))
                : std::make_shared<const cBezierFunctionSet>();
  appearCurve_ = std::make_unique<cBezierDrawParams>(curves, TString("bug"));
  shadowCurve_ = std::make_unique<cBezierDrawParams>(curves, TString("shadow"));

  ReadConfiguration();

  const TString prefix = BugsValue("path_to_graphics");
  static const char* const kDirections[8] = {"u", "ur", "r", "dr", "d", "dr", "r", "ur"};
  for (int d = 0; d < 8; ++d) {
    walkAnims_[d] = TString::Format("%s%s", prefix, TString::Format("walk_%s", kDirections[d]));
    standAnims_[d] = TString::Format("%s%s", prefix, TString::Format("%s%s", kind_.standKey, kDirections[d]));
    attackAnims_[d] = TString::Format("%s%s", prefix, TString::Format("attack_%s", kDirections[d]));
  }
  eatAnim_ = TString::Format("%s%s", prefix, TString("eat"));

  body_ = std::make_unique<cPestBody>(garden_, walkAnims_[4], ManagerValue("appear_fx"), kAuraDepths);
  // The ring lies on the shadow's depth, drawn over it and under the body.
  aura_ = cSpriteExt::CreateTextured(1, TString::Format("game/garden_%d/beetle/aura", garden_));
  aura_->SetBlendMode(2);
  body_->AddPart(aura_, {19}, body_->Body());
  if (kind_.effects) {
    attackFxName_ = ManagerValue("attack_fx");
    alwaysFxName_ = ManagerValue("always_fx");
    attackFx_ = TFxSprite::Create(kEffectLayer, attackFxName_, TString());
    attackFx_->Deactivate();
    alwaysFx_ = TFxSprite::Create(kEffectLayer, alwaysFxName_, TString());
    alwaysFx_->SetVisible(true);
    body_->AddPart(alwaysFx_, {22}, body_->HitEffect());
    body_->AddPart(attackFx_, {22}, body_->HitEffect());
  } else {
    body_->LayerPart(body_->AppearEffect(), {23}, body_->HitEffect());
  }
  highlightSprite_ = body_->Highlight();
  hitEffect_ = body_->HitEffect();
  healthBarSprite_ = body_->HealthBar();
  healthBarRect_ = body_->HealthBarRect();

  if (kind_.eyes) TryEyes();

  RemoveActionTag(TString("GameClick"));
  if (kind_.auraHiddenAtStart) aura_->SetAlpha(0.0f);
  ChooseTarget(true);
  SetState(kAppear);
}

void cAuraBeetle::ReadConfiguration() {
  // A real that is not a finite number reads as 0 (one log line per section
  // and key), so nothing downstream divides or moves by NaN or infinity.
  auto real = [this](const char* key) {
    const float value = BugsValue(key).ToFloat();
    if (std::isfinite(value)) return value;
    LogOnce(std::string(beetleType_.CStr()) + ":" + key,
            TString::Format("pests: \"%s\" of [%s] is not a finite number; 0 used", key, beetleType_));
    return 0.0f;
  };
  auto pair = [this](const char* key) {
    TVec2 value = ParseVec2(BugsValue(key));
    if (std::isfinite(value.x) && std::isfinite(value.y)) return value;
    LogOnce(
        std::string(beetleType_.CStr()) + ":" + key,
        TString::Format("pests: \"%s\" of [%s] is not a pair of finite numbers; 0,0 used", key, beetleType_));
    return TVec2(0.0f, 0.0f);
  };
  speedAfterHit_ = real("speed_after_hit");
  speedRecovery_ = real("speed_inc_after_hit");
  magnetSpeed_ = real("speed_force_to_magnet");
  cursorFreezingTime_ = real("cursor_freezing_time");
  if (!(cursorFreezingTime_ > 0.0f))
    LogOnce(
        std::string(beetleType_.CStr()) + ":cursor_freezing_time",
        TString::Format("pests: \"cursor_freezing_time\" of [%s] is %g, not a positive number of seconds: "
                        "the standing aura shows fully and a bite poisons the cursor for 0 s",
                        beetleType_, double(cursorFreezingTime_)));
  maxHitPoints_ = hitPoints_;
  eatSpeedRange_ = pair("speed_eat");
  moveSpeedRange_ = pair("speed_move");
  pauseRange_ = pair("delay_in_point");
  walkTimeRange_ = pair("time_to_delay");
  walkTimer_ = RandRangeFloat(walkTimeRange_.x, walkTimeRange_.y);
  static const char* const kSuffixes[8] = {"u", "ur", "r", "dr", "d", "dl", "l", "ul"};
  for (int d = 0; d < 8; ++d)
    shadowOffsets_[d] =
        ParsePoint(BugsValue(TString::Format("shadow_off_%s", kSuffixes[d]).CStr()), TPoint(0, 0));
  auraLeadTime_ = real("time_to_aura");
  for (int d = 0; d < 8; ++d)
    auraOffsets_[d] =
        ParsePoint(BugsValue(TString::Format("aura_offset_%s", kSuffixes[d]).CStr()), TPoint(0, 0));
  auraSpeed_ = real("aura_speed");
  if (kind_.eyes) eyesProbability_ = real("eyes_probability");
}

void cAuraBeetle::TryEyes() {
  if (AuraCount("hint_pest") != 2 || AuraCount("hint_click_magnet_plant") == 1) return;
  const double u = GetGameRandom().Next() * (1.0 / 4294967296.0);
  if (!(u <= eyesProbability_)) return;
  cGraph* places = GetDecoyGraph();
  if (!places) return;
  cGraphFilter filter;
  filter[TString("free")] = TString("1");
  std::vector<cGraphPoint*> free;
  places->SelectPoints(filter, free);
  if (free.empty()) return;
  decoyPoint_ = free[static_cast<std::size_t>(RandRange(0, static_cast<int>(free.size()) - 1))];
  decoyPoint_->SetProperty(TString("free"), TString("0"));
  HideHealthBar();
  decoy_ = std::make_unique<cBeetleFake>(type_, bugManager_);
}

cAuraBeetle::~cAuraBeetle() { Unregister(); }

// ---- placing and animating -----------------------------------------------------------------

void cAuraBeetle::PlaceSprites(const TPoint& p) {
  const TPoint bodyAt = Vec2ToPoint(PointToVec2(p) + appearOffset_);
  body_->Place(p, bodyAt, cPestBody::ShadowOffset(shadowOffsets_, direction_), healthBarOffset_);
  if (decoy_) static_cast<cBeetleFake*>(decoy_.get())->PlaceSprites(bodyAt);
  const TPoint ring = cPestBody::ShadowOffset(auraOffsets_, direction_);
  aura_->SetPositionPoint(TPoint(p.x + ring.x, p.y + ring.y));
  SetPosition(p);
  if (alwaysFx_) {
    alwaysFx_->locus.value = PointToVec2(p);
    alwaysFx_->locusPinned = true;
  }
}

void cAuraBeetle::StartAnimation(const TString& name, int directionUsed) {
  body_->SetAnimation(name, directionUsed);
}

// ---- states --------------------------------------------------------------------------------

void cAuraBeetle::EnterState(int n) {
  const int d = direction_ >= 0 && direction_ < 8 ? direction_ : 4;
  if (alwaysFx_) {
    if (kind_.alwaysFx == Kind::kWhileStanding) {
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
    case kAppear: {
      if (kind_.eyes && decoy_) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
      }
      waypoint_ = path_.empty() ? position_ : path_.front();
      HeadForWaypoint();
      StartAnimation(walkAnims_[direction_], direction_);
      body_->Body()->SetAlpha(0.0f);
      if (kind_.unclickableAppear) RemoveActionTag(TString("GameClick"));
      appearCurve_->Start(false, false);
      shadowCurve_->Start(false, false);
      if (kind_.appearFxAtStart) {
        body_->AppearEffect()->locus.value = position_;
        body_->AppearEffect()->locusPinned = true;
        body_->AppearEffect()->Activate();
      }
      break;
    }
    case kWalk:
      if (state_ != kWalk) SetPriority(20);
      if (EnterWalkLeg()) {
        StartAnimation(walkAnims_[direction_], direction_);
        moveSpeed_ = RandRangeFloat(moveSpeedRange_.x, moveSpeedRange_.y);
      }
      break;
    case kStand:
      SetPriority(0);
      if (walkTimer_ <= 0.0f) walkTimer_ = RandRangeFloat(walkTimeRange_.x, walkTimeRange_.y);
      pauseTimer_ = RandRangeFloat(pauseRange_.x, pauseRange_.y);
      StartAnimation(standAnims_[d], d);
      break;
    case kEat:
      SetPriority(1000);
      // The heading turns to the waypoint (zero on arrival); the direction
      // stays the last walking one for the stand or bite that follows.
      heading_ = TVec2(waypoint_.x - position_.x, waypoint_.y - position_.y);
      heading_.Normalize();
      StartAnimation(eatAnim_, DirectionIndex(heading_));
      eatSpeed_ = RandRangeFloat(eatSpeedRange_.x, eatSpeedRange_.y);
      if (cAudioManager* audio = cAudioManager::GetInstance())
        audio->PlaySound(TString("audio/sfx/game/pest_eats_plant.ogg"));
      break;
    case kFrozen:
      hitPoints_ = 1;
      body_->Freeze("DoAnim");
      break;
    case kBite:
      auraTimer_ = cursorFreezingTime_;
      StartAnimation(attackAnims_[d], d);
      if (attackFx_) {
        attackFx_->Load(attackFxName_, true);
        attackFx_->locus.value = position_;
        attackFx_->locusPinned = true;
        attackFx_->Activate();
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
  return 1.0f - auraTimer_ / cursorFreezingTime_;
}

// ---- the frame -----------------------------------------------------------------------------

void cAuraBeetle::Update(float seconds) {
  if (state_ == kGone || !std::isfinite(seconds) || seconds < 0.0f) return;
  if (decoy_) {
    if (decoy_->GetState() != kGone) decoy_->Update(seconds);
    if (decoy_->GetState() == kGone && decoyPoint_) {
      decoyPoint_->SetProperty(TString("free"), TString("1"));
      decoyPoint_ = nullptr;
    }
  }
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
    if (aura_->GetAlpha() >= 0.9f && std::isfinite(degrees)) aura_->SetRotation(degrees * 0.017453292f);
  } else {
    aura_->SetAlpha(0.0f);
  }
  body_->ShowFrame(healthBarAlpha);
}

void cAuraBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: {
      if (decoy_ && decoy_->GetState() != kGone) return;
      appearCurve_->Advance(seconds);
      shadowCurve_->Advance(seconds);
      if (appearCurve_->IsFinished() && shadowCurve_->IsFinished()) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
        if (!kind_.appearFxAtStart) {
          body_->AppearEffect()->locus.value = position_;
          body_->AppearEffect()->locusPinned = true;
          body_->AppearEffect()->Activate();
        }
        SetState(kWalk);
      }
      float alpha = 1.0f;
      appearCurve_->GetAlpha(alpha);
      body_->Body()->SetAlpha(alpha);
      float y = 0.0f;
      appearCurve_->GetY(y);
      appearOffset_.y = y;
      float scale = 1.0f;
      shadowCurve_->GetScaleX(scale);
      body_->Shadow()->SetUniformScale(scale);
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kWalk: {
      walkTimer_ -= seconds;
      if (walkTimer_ <= 0.0f) {
        walkTimer_ = 0.0f;
        auraTimer_ = 0.0f;
        SetState(kStand);
      }
      float factor = 1.0f;
      if (state_ != kStand) {
        if (auraLeadTime_ < walkTimer_) {
          aura_->SetAlpha(0.0f);
        } else {
          auraTimer_ = auraLeadTime_ - walkTimer_;
          const float r = auraTimer_ / auraLeadTime_;
          aura_->SetAlpha(r);
          factor = 1.0f - r;
        }
      }
      currentSpeed_ = std::min(currentSpeed_ + speedRecovery_ * seconds, moveSpeed_);
      currentSpeed_ *= factor;
      const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
      if (StepAlongLeg(TVec2(heading_.x * speed * seconds, heading_.y * speed * seconds))) {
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
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kStand:
      pauseTimer_ -= seconds;
      auraTimer_ = std::max(auraTimer_ - seconds, 0.0f);
      aura_->SetAlpha(StandAuraAlpha());
      if (pauseTimer_ <= 0.0f) {
        pauseTimer_ = 0.0f;
        SetState(kWalk);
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
    case kBite:
      auraTimer_ -= seconds;
      if (!body_->Body()->IsPlaying(-1)) SetState(kStand);
      break;
    default: break;
  }
}

// ---- the player and the tools --------------------------------------------------------------

void cAuraBeetle::OnAction(const TString& name, int event) {
  const bool accepted = name == TString("GameClick") ||
                        (name == TString("HintClickMe") && HasActionTag(TString("HintClickMe")));
  const cCursorManager* cursor = cCursorManager::FindInstance();
  if (event == 3 && accepted && state_ == kStand && !(cursor && cursor->IsMightActive())) {
    // The bite: no hit point lost, the cursor poisoned.
    SetState(kBite);
    const float poison = cursorFreezingTime_ > 0.0f ? cursorFreezingTime_ : 0.0f;
    if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
      objects->StartAction(new cActEatCursor(poison));
    return;
  }
  cBeetleBase::OnAction(name, event);
}

void cAuraBeetle::AfterHitPoints() {
  // While the eyes show, they show the pest's hit points; its own bar stays
  // hidden.
  if (decoy_ && decoy_->GetState() != kGone) {
    static_cast<cBeetleFake*>(decoy_.get())->SetHitPoints(hitPoints_);
    HideHealthBar();
  }
}

void cAuraBeetle::CountKill() {
  if (kind_.killCounter && AuraCount(kind_.killSwitch) == 1)
    if (cContextManager* vars = cContextManager::GetInstance())
      vars->SupplyItem(TString(kind_.killCounter), 1);
}

void cAuraBeetle::Stop() {
  if (state_ == kGone) return;
  SetState(kFrozen);
  drawnByMagnet_ = false;
  if (kind_.eyes && AuraCount("hint_bug_final_blow") == 0) {
    AddActionTag(TString("HintClickMe"));
    if (cHintManager* hints = cHintManager::GetInstance()) {
      const TPoint at = GetPosition();
      hints->HM_ForceHint(TString("hint_bug_final_blow"), at.x, at.y - 195);
      hints->HM_ShowArrow(TString("arrow_click"), at.x, at.y - 10, 0.0f);
    }
  }
}

void cAuraBeetle::MoveTo(TVec2 point) {
  if (state_ == kGone || state_ == kFrozen) return;
  if (decoy_ && decoy_->GetState() != kGone) return;
  if (state_ == kAppear) {
    position_ = position_ + appearOffset_;
    appearOffset_ = TVec2(0.0f, 0.0f);
    body_->Body()->SetAlpha(1.0f);
    PlaceSprites(Vec2ToPoint(position_));
    AddActionTag(TString("GameClick"));
  }
  drawnByMagnet_ = true;
  if (targetBed_) targetBed_->HideLifeBar();
  const float ux = RandRangeFloat(-1.0f, 1.0f);
  const float uy = RandRangeFloat(-1.0f, 1.0f);
  TVec2 u(ux, uy);
  u.Normalize();
  const float reach = RandRangeFloat(0.0f, 50.0f);
  path_.assign(1, point + u * reach);
  PlaceSprites(Vec2ToPoint(position_));
  SetState(kWalk);
}

void cAuraBeetle::ChooseTarget(bool fromStart) {
  if (!targetBed_) targetBed_ = PickTargetBed();
  if (!targetBed_) {
    Leave("no bed to go for");
    return;
  }
  TVec2 start = position_;
  if (fromStart) {
    if (kind_.eyes && decoy_ && decoyPoint_) {
      start = decoyPoint_->GetPosition();
    } else {
      const std::vector<TString>& names = targetBed_->GetLongPathPoints();
      const int index = RandRange(0, static_cast<int>(names.size()) - 1);
      start = TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
      if (!names.empty()) {
        cGraphPoint* entry = FindPathPoint(names[static_cast<std::size_t>(index)]);
        if (!entry) {
          Leave("its bed's entry point is not in the garden's paths");
          return;
        }
        start = entry->GetPosition();
      }
    }
  }
  cGraphPoint* end = FindPathPoint(targetBed_->GetBedName());
  if (!end) {
    Leave("its bed is not in the garden's paths");
    return;
  }
  FindWalkPath(start, end->GetPosition());
  position_ = start;
  PlaceSprites(Vec2ToPoint(position_));
}
