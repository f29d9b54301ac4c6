#include "game/pests/kinds/walk_stand_beetle.h"

#include <algorithm>
#include <vector>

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
#include "game/garden/paths/graph.h"
#include "game/pests/kinds/beetle_fake.h"

namespace {

int StanderCount(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

constexpr cPestBody::Depths kStanderDepths{{19}, {20}, {21}, {22}, {23}};

float DrawFrom(TVec2 range) { return RandRangeFloat(range.x, range.y); }

// Eight names by direction: up, up-right, right, down-right, down, and the
// right-hand ones again for the mirrored left-hand directions.
std::array<TString, 8> StanderTable(const TString& prefix, const char* key) {
  static const char* const kSuffixes[8] = {"u", "ur", "r", "dr", "d", "dr", "r", "ur"};
  std::array<TString, 8> table;
  for (int i = 0; i < 8; ++i) table[i] = prefix + TString(key) + TString(kSuffixes[i]);
  return table;
}

const cWalkStandBeetle::Traits kBeetle5Traits{
    "curves/bug_fallen_appear.xml", false, false, true, true, false, false, nullptr, nullptr};
const cWalkStandBeetle::Traits kGolemTraits{
    "curves/bug_appear.xml", true, true, false, false, false, false, "count_golem_kills", "killed_golem"};
const cWalkStandBeetle::Traits kLizardTraits{
    "curves/bug_lizard_appear.xml", true, true, false, false, true, true, nullptr, nullptr};

}  // namespace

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

// ---- construction ------------------------------------------------------------------------

cWalkStandBeetle::cWalkStandBeetle(int type, cBugManager* bugManager, const Traits& traits)
    : cBeetleBase(type, bugManager), traits_(traits) {
  Register();
  cResourceManager* resources = cResourceManager::GetInstance();
  const std::shared_ptr<const cBezierFunctionSet> curves =
      resources ? resources->GetCurveSetHandle(TString(traits_.appearCurves))
                : std::make_shared<const cBezierFunctionSet>();
  appearCurve_ = std::make_unique<cBezierDrawParams>(curves, TString("bug"));
  shadowCurve_ = std::make_unique<cBezierDrawParams>(curves, TString("shadow"));

  appearFxName_ = ManagerValue("appear_fx");

  speedAfterHit_ = BugsValue("speed_after_hit").ToFloat();
  speedRecovery_ = BugsValue("speed_inc_after_hit").ToFloat();
  magnetSpeed_ = BugsValue("speed_force_to_magnet").ToFloat();
  eatSpeedRange_ = ParseVec2(BugsValue("speed_eat"));
  moveSpeedRange_ = ParseVec2(BugsValue("speed_move"));
  pauseRange_ = ParseVec2(BugsValue("delay_in_point"));
  walkTimeRange_ = ParseVec2(BugsValue("time_to_delay"));
  if (walkTimer_ <= 0.0f) walkTimer_ = DrawFrom(walkTimeRange_);
  static const char* const kShadowKeys[8] = {"shadow_off_u",  "shadow_off_ur", "shadow_off_r",
                                             "shadow_off_dr", "shadow_off_d",  "shadow_off_dl",
                                             "shadow_off_l",  "shadow_off_ul"};
  for (int i = 0; i < 8; ++i) shadowOffsets_[i] = ParsePoint(BugsValue(kShadowKeys[i]), TPoint(0, 0));
  const TString prefix = BugsValue("path_to_graphics");
  walkAnims_ = StanderTable(prefix, "walk_");
  toStandAnims_ = StanderTable(prefix, "to_stand_");
  standAnims_ = StanderTable(prefix, "stand_");
  eatAnim_ = prefix + TString("eat");

  body_ = std::make_unique<cPestBody>(garden_, walkAnims_[4], appearFxName_, kStanderDepths);
  // Every animation's script state now, so that no change of state builds one.
  std::vector<TString> animations;
  for (const auto* table : {&walkAnims_, &toStandAnims_, &standAnims_})
    animations.insert(animations.end(), table->begin(), table->end());
  animations.push_back(eatAnim_);
  body_->PrepareAnimations(animations);
  // The stand effect plays the appear effect's file again at each stop.
  standFx_ = TFxSprite::Create(1600, appearFxName_, TString());
  standFx_->Deactivate();
  body_->AddPart(standFx_, {23});
  if (traits_.layersAppearEffect) body_->LayerPart(body_->AppearEffect(), {23});
  highlightSprite_ = body_->Highlight();
  hitEffect_ = body_->HitEffect();
  healthBarSprite_ = body_->HealthBar();
  healthBarRect_ = body_->HealthBarRect();

  RemoveActionTag(TString("GameClick"));
  if (traits_.mayHideBehindEyes) TryEyes();
  ChooseTarget(true);
  SetState(kAppear);
}

void cWalkStandBeetle::TryEyes() {
  eyesProbability_ = BugsValue("eyes_probability").ToFloat();
  if (StanderCount("hint_pest") != 2 || StanderCount("hint_click_magnet_plant") == 1) return;
  const double u = static_cast<double>(GetGameRandom().Next()) / 4294967296.0;
  if (!(u <= eyesProbability_)) return;
  cGraph* places = GetDecoyGraph();
  std::vector<cGraphPoint*> free;
  if (places) places->SelectPoints(cGraphFilter{{TString("free"), TString("1")}}, free);
  if (free.empty()) return;
  decoyPoint_ = free[static_cast<std::size_t>(RandRange(0, static_cast<int>(free.size()) - 1))];
  decoyPoint_->SetProperty(TString("free"), TString("0"));
  HideHealthBar();
  decoy_ = std::make_unique<cBeetleFake>(type_, bugManager_);
}

cWalkStandBeetle::~cWalkStandBeetle() { Unregister(); }

cBeetleFake* cWalkStandBeetle::GetEyes() const { return static_cast<cBeetleFake*>(decoy_.get()); }

bool cWalkStandBeetle::BehindEyes() const { return decoy_ && decoy_->GetState() != kGone; }

// ---- where it goes -----------------------------------------------------------------------

void cWalkStandBeetle::ChooseTarget(bool fromStart) {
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
    const std::vector<TString>& entries = targetBed_->GetShortPathPoints();
    const int k = RandRange(0, static_cast<int>(entries.size()) - 1);
    const float x = RandRangeFloat(0.0f, 1024.0f);
    start = TVec2(x, 800.0f);
    if (!entries.empty()) {
      cGraphPoint* entry = FindPathPoint(entries[static_cast<std::size_t>(k)]);
      if (!entry) {
        path_.clear();
        Leave("an entry of its bed is not in the path graph");
        return;
      }
      start = entry->GetPosition();
    }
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

void cWalkStandBeetle::PlaceSprites(const TPoint& p) {
  const TPoint body = Vec2ToPoint(PointToVec2(p) + appearOffset_);
  body_->Place(p, body, cPestBody::ShadowOffset(shadowOffsets_, direction_), healthBarOffset_);
  if (decoy_) GetEyes()->PlaceSprites(body);
  SetPosition(p);
}

// ---- states ------------------------------------------------------------------------------

void cWalkStandBeetle::StartAnimation(const TString& name, int mirrorDirection, const char* function) {
  body_->SetAnimation(name, mirrorDirection, function);
}

void cWalkStandBeetle::StartAnimation(const std::array<TString, 8>& table, const char* function) {
  body_->SetAnimation(table, direction_, function);
}

void cWalkStandBeetle::StartEffect(const std::shared_ptr<TFxSprite>& effect, bool reload) {
  if (reload) {
    // As loaded anew; the script is loaded once and restarted after that.
    effect->Restart(appearFxName_);
    ++standFxStarts_;
  }
  effect->locus.value = position_;
  effect->locusPinned = true;
  effect->Activate();
}

void cWalkStandBeetle::EnterState(int n) {
  switch (n) {
    case kAppear:
      waypoint_ = path_.empty() ? position_ : path_.front();
      HeadForWaypoint();
      if (traits_.risesWithToMove)
        StartAnimation(toStandAnims_, "ToMove");
      else
        StartAnimation(standAnims_, "DoAnim");
      body_->Body()->SetAlpha(0.0f);
      if (!traits_.mayHideBehindEyes) {
        RemoveActionTag(TString("GameClick"));
      } else if (decoy_) {
        // Behind its eyes it can be whacked at once.
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
      }
      if (traits_.appearEffectAtStart) StartEffect(body_->AppearEffect(), false);
      appearCurve_->Start(false, false);
      shadowCurve_->Start(false, false);
      break;
    case kWalk:
      if (state_ != kWalk) SetPriority(20);
      if (EnterWalkLeg()) {
        StartAnimation(walkAnims_, "DoAnim");
        moveSpeed_ = DrawFrom(moveSpeedRange_);
      }
      break;
    case kToStand:
      if (traits_.sinksWhileStopping) SetPriority(0);
      RemoveActionTag(TString("GameClick"));
      if (body_->Highlight()->IsVisible()) OnAction(TString("GameClick"), 5);
      StartAnimation(toStandAnims_, "ToStand");
      StartEffect(standFx_, true);
      break;
    case kStand:
      if (walkTimer_ <= 0.0f) walkTimer_ = DrawFrom(walkTimeRange_);
      pauseTimer_ = DrawFrom(pauseRange_);
      StartAnimation(standAnims_, "DoAnim");
      break;
    case kToMove:
      AddActionTag(TString("GameClick"));
      StartAnimation(toStandAnims_, "ToMove");
      StartEffect(standFx_, true);
      break;
    case kEat: {
      SetPriority(1000);
      heading_ = TVec2(waypoint_.x - position_.x, waypoint_.y - position_.y);
      heading_.Normalize();
      StartAnimation(eatAnim_, DirectionIndex(heading_), "DoAnim");
      eatSpeed_ = DrawFrom(eatSpeedRange_);
      if (cAudioManager* audio = cAudioManager::GetInstance())
        audio->PlaySound(TString("audio/sfx/game/pest_eats_plant.ogg"));
      break;
    }
    case kFrozen:
      hitPoints_ = 1;
      body_->Freeze("DoAnim");
      break;
    case kGone: body_->Hide(); break;
    default: break;
  }
}

void cWalkStandBeetle::Update(float seconds) {
  if (state_ == kGone) return;
  if (decoy_ && decoy_->GetState() != kGone) decoy_->Update(seconds);
  if (decoy_ && decoy_->GetState() == kGone && decoyPoint_) {
    // The eyes have sunk: their place is free again, and the pest comes up
    // there itself.
    decoyPoint_->SetProperty(TString("free"), TString("1"));
    decoyPoint_ = nullptr;
  }
  cBeetleBase::Update(seconds);
}

void cWalkStandBeetle::UpdateSprites(float healthBarAlpha) { body_->ShowFrame(healthBarAlpha); }

void cWalkStandBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear: {
      if (BehindEyes()) return;
      appearCurve_->Advance(seconds);
      shadowCurve_->Advance(seconds);
      if (appearCurve_->IsFinished() && shadowCurve_->IsFinished()) {
        AddActionTag(TString("GameClick"));
        body_->HealthBarBack()->SetVisible(true);
        if (!traits_.appearEffectAtStart) StartEffect(body_->AppearEffect(), false);
        SetState(kToMove);
      }
      float alpha = 1.0f, y = 0.0f, scale = 1.0f;
      appearCurve_->GetAlpha(alpha);
      appearCurve_->GetY(y);
      shadowCurve_->GetScaleX(scale);
      body_->Body()->SetAlpha(alpha);
      appearOffset_.y = y;
      body_->Shadow()->SetUniformScale(scale);
      PlaceSprites(Vec2ToPoint(position_));
      break;
    }
    case kWalk: Walk(seconds); break;
    case kToStand:
      if (!body_->Body()->IsPlaying(-1)) SetState(kStand);
      break;
    case kStand:
      pauseTimer_ -= seconds;
      if (pauseTimer_ <= 0.0f) {
        pauseTimer_ = 0.0f;
        SetState(kToMove);
      }
      break;
    case kToMove:
      if (!body_->Body()->IsPlaying(-1)) SetState(kWalk);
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

void cWalkStandBeetle::Walk(float seconds) {
  if (!drawnByMagnet_) {
    walkTimer_ -= seconds;
    if (walkTimer_ <= 0.0f) {
      SetState(kToStand);
      return;
    }
  }
  currentSpeed_ = std::min(currentSpeed_ + speedRecovery_ * seconds, moveSpeed_);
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
}

// ---- the player ----------------------------------------------------------------------------

void cWalkStandBeetle::OnAction(const TString& name, int event) {
  if (state_ == kGone) return;
  if (event != 3) {
    cBeetleBase::OnAction(name, event);
    return;
  }
  const bool accepted = name == TString("GameClick") ||
                        (name == TString("HintClickMe") && HasActionTag(TString("HintClickMe")));
  if (!accepted) return;
  cCursorManager* cursor = cCursorManager::FindInstance();
  const bool might = cursor && cursor->IsMightActive();
  // Stopped, only the might power reaches it; appearing, some kinds not at all.
  if ((state_ == kToStand || state_ == kStand || state_ == kToMove) && !might) return;
  if (state_ == kAppear && !traits_.whackableAppearing) return;
  Whack();
}

void cWalkStandBeetle::Whack() {
  ResetHealthBarDelay();
  currentSpeed_ = speedAfterHit_;
  cCursorManager* cursor = cCursorManager::FindInstance();
  if (cursor) cursor->SetActionCursor(TString("poison1"));
  hitEffect_->Activate();
  hitEffect_->RunScriptText(TString("gTime = 0;"));
  hitPoints_ -= 1;
  if (BehindEyes()) {
    // The eyes show its hit points; its own bar stays hidden.
    GetEyes()->SetHitPoints(hitPoints_);
    HideHealthBar();
  }
  if (cursor && cursor->IsMightActive()) hitPoints_ = 0;
  if (hitPoints_ <= 0) {
    Killed();
  } else if (cAudioManager* audio = cAudioManager::GetInstance()) {
    audio->PlaySound(TString::Format("audio/sfx/game/player_whacks_a_pest%d.ogg", RandRange(1, 5)));
  } else {
    RandRange(1, 5);
  }
  UpdateHealthBarWidth();
}

void cWalkStandBeetle::CountKill() {
  if (traits_.killCounter && StanderCount(traits_.killQuest) == 1)
    if (cContextManager* vars = cContextManager::GetInstance())
      vars->SupplyItem(TString(traits_.killCounter), 1);
}

void cWalkStandBeetle::Stop() {
  AddActionTag(TString("GameClick"));
  SetState(kFrozen);
  drawnByMagnet_ = false;
}

void cWalkStandBeetle::MoveTo(TVec2 target) {
  if (state_ == kGone || state_ == kFrozen || BehindEyes()) return;
  if (state_ == kAppear) {
    position_ += appearOffset_;
    appearOffset_ = TVec2();
    body_->Body()->SetAlpha(1.0f);
    PlaceSprites(Vec2ToPoint(position_));
    AddActionTag(TString("GameClick"));
  }
  drawnByMagnet_ = true;
  if (targetBed_) targetBed_->HideLifeBar();
  TVec2 offset;
  offset.y = RandRangeFloat(-1.0f, 1.0f);
  offset.x = RandRangeFloat(-1.0f, 1.0f);
  offset.Normalize();
  const float length = RandRangeFloat(0.0f, 50.0f);
  path_.assign(1, TVec2(target.x + offset.x * length, target.y + offset.y * length));
  PlaceSprites(Vec2ToPoint(position_));
  SetState(kWalk);
}
