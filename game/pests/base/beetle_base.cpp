/*
 * Carries the life of a pest from its configuration to its removal. Each frame Update either sends
 * a leaving pest away or fades the health bar, lets the kind refresh its sprites and then calls
 * Think, where the kind moves along path_ or eats. Clicks arrive through OnAction and lead to
 * Whack and, at zero hit points, to Killed. Both a kill and a departure end in SetState(kGone),
 * which takes back the count the constructor added to "bug_count". A claimed decoy place is shared
 * state too: it stays marked taken until one of these routes frees it.
 */
#include "game/pests/base/beetle_base.h"

#include <algorithm>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/render/sprite.h"
#include "engine/ui/string_table.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/paths/graph.h"
#include "game/pests/base/spawn_manager.h"

namespace {

const cIniFile* Ini(const TString& name) {
  cResourceManager* resources = cResourceManager::GetInstance();
  return resources ? &resources->GetIniFile(name) : nullptr;
}

}  // namespace

// The order of the reads matters: ManagerValue builds its file name from garden_, and BugsValue
// looks in the section named by beetleType_, so both must be set before the values that depend on
// them.
cBeetleBase::cBeetleBase(int type, cBugManager* bugManager) : type_(type), bugManager_(bugManager) {
  SetHitPriority(20);
  garden_ = garden::Count("curr_garden");
  showPestHint_ = garden::Count("hint_pest") == 0;
  beetleType_ = ManagerValue("beetle_type");
  healthBarOffset_ = ParseVec2(BugsValue("progress_off"));
  maxHitPoints_ = BugsValue("hitpoints").ToInt();
  hitPoints_ = maxHitPoints_;
  // Type 2 reads index 1 and gets 8; a type outside the table gets 0 instead of an out-of-range
  // read.
  const int fallbackBounty = type_ >= 1 && type_ <= 4 ? kFallbackBounty[type_ - 1] : 0;
  if (const cIniFile* manager = Ini(TString::Format("config/world%d/bug_manager.ini", garden_)))
    cost_ = GetIniWholeFigure(*manager, TString::Format("BUG%d", type_), TString("cost"), kCoinFigure,
                              fallbackBounty);
  else
    cost_ = fallbackBounty;
  healthBarDelay_ = BugsValue("progress_delay").ToFloat();
  healthBarFadeSpeed_ = BugsValue("progress_disappear_speed").ToFloat();
  if (const cIniFile* bugs = Ini(TString("config/common/bugs.ini")))
    ReadHitPolygonKey(*bugs, beetleType_, TString("bounding_points"), boundingPoints_);
  SetHitPolygon(boundingPoints_);
  // A new pest shows its bar for one full delay before the fade begins.
  healthBarTimer_ = healthBarDelay_;
  garden::Supply("bug_count", 1);
}

cBeetleBase::~cBeetleBase() = default;

TString cBeetleBase::BugsValue(const char* key) const {
  return GetIniValue(Ini(TString("config/common/bugs.ini")), beetleType_, TString(key), TString(), TString());
}

TString cBeetleBase::ManagerValue(const char* key) const {
  return GetIniValue(Ini(TString::Format("config/world%d/bug_manager.ini", garden_)),
                     TString::Format("BUG%d", type_), TString(key), TString(), TString());
}

cPestSpawnManager* cBeetleBase::GetSpawnManager() const { return cPestSpawnManager::From(bugManager_); }

cGraph* cBeetleBase::GetPathGraph() const {
  cPestSpawnManager* manager = GetSpawnManager();
  return manager ? manager->GetPathGraph() : nullptr;
}

cGraph* cBeetleBase::GetDecoyGraph() const {
  cPestSpawnManager* manager = GetSpawnManager();
  return manager ? manager->GetDecoyGraph() : nullptr;
}

cPlantBed* cBeetleBase::PickTargetBed() {
  cPestSpawnManager* manager = GetSpawnManager();
  return manager ? manager->PickTargetBed() : nullptr;
}

// ---- walking ----------------------------------------------------------------------------

bool cBeetleBase::EnterWalkLeg() {
  if (path_.empty()) {
    // Dropping the bed first makes ChooseTarget pick one afresh instead of planning again for the
    // old bed.
    targetBed_ = nullptr;
    ChooseTarget(false);
  }
  if (path_.empty()) {
    // With the waypoint on the pest itself no way is left, so the next StepAlongLeg reports an
    // arrival whatever the step, and the arrival rule gets another try.
    waypoint_ = position_;
    heading_ = TVec2();
    return false;
  }
  waypoint_ = path_.front();
  path_.pop_front();
  HeadForWaypoint();
  return true;
}

void cBeetleBase::HeadForWaypoint() {
  heading_ = TVec2(waypoint_.x - position_.x, waypoint_.y - position_.y);
  heading_.Normalize();
  direction_ = DirectionIndex(heading_);
}

bool cBeetleBase::StepAlongLeg(TVec2 step) {
  const TVec2 left(waypoint_.x - position_.x, waypoint_.y - position_.y);
  // Only lengths are compared, so the step is expected to point along the heading. With 3 units
  // left, a step of 2 moves the pest and a step of 5 puts it exactly on the waypoint, never past
  // it.
  if (step.Length() < left.Length()) {
    position_ += step;
    return false;
  }
  position_ = waypoint_;
  return true;
}

void cBeetleBase::FindWalkPath(TVec2 start, TVec2 destination) {
  path_.clear();
  cGraph* graph = GetPathGraph();
  // Room for each graph point once, plus the start and the destination.
  if (graph) path_.reserve(graph->GetPointCount() + 2);
  if (!graph || !graph->FindPath(start, destination, path_.Refill(), false)) {
    // Discards whatever the failed search may have put in, so the straight line holds just its two
    // ends and one waypoint remains after the pop below.
    path_.clear();
    path_.push_back(start);
    path_.push_back(destination);
  }
  path_.pop_front();
}

cGraphPoint* cBeetleBase::FindPathPoint(const TString& name) const {
  cGraph* graph = GetPathGraph();
  return graph ? graph->FindPointByProperty(TString("name"), name) : nullptr;
}

void cBeetleBase::ArriveAtLegEnd() {
  if (!path_.empty()) {
    // Entering Walk again is what takes the next waypoint off the path, through the kind's entry
    // actions and EnterWalkLeg.
    SetState(kWalk);
  } else if (targetBed_ && targetBed_->GetCurrentPlant()) {
    if (drawnByMagnet_)
      Stop();
    else
      SetState(kEat);
  } else {
    FindAnotherBed();
  }
}

void cBeetleBase::FindAnotherBed() {
  targetBed_ = nullptr;
  ChooseTarget(false);
  SetState(kWalk);
}

bool cBeetleBase::EatStep(float bite) {
  ResetHealthBarDelay();
  // The bed is kept only while DamagePlant answers true; otherwise it is let go, so a later
  // ChooseTarget does not return to it.
  if (targetBed_ && targetBed_->DamagePlant(bite)) return true;
  targetBed_ = nullptr;
  return false;
}

cBeetleBase::Entry cBeetleBase::DrawEntry(const std::vector<TString>& names) const {
  Entry entry;
  // Drawn before the empty check, so the number of random draws does not depend on the list. For
  // an empty list k is never used.
  const int k = RandRange(0, static_cast<int>(names.size()) - 1);
  entry.below = TVec2(RandRangeFloat(0.0f, 1024.0f), 800.0f);
  if (names.empty()) return entry;
  // Points into the caller's vector, so the list must outlive the Entry and must not be changed
  // while the Entry is in use.
  entry.name = &names[static_cast<std::size_t>(k)];
  entry.point = FindPathPoint(*entry.name);
  return entry;
}

// ---- a decoy companion -------------------------------------------------------------------

void cBeetleBase::FollowDecoy(float seconds) {
  if (!decoy_) return;
  if (decoy_->GetState() != kGone) decoy_->Update(seconds);
  // Tested again after the update because the companion may have gone during it; its place is then
  // freed in the same frame. Clearing decoyPoint_ keeps a later frame from freeing a place that
  // another pest has claimed since.
  if (decoy_->GetState() == kGone && decoyPoint_) {
    decoyPoint_->SetProperty(TString("free"), TString("1"));
    decoyPoint_ = nullptr;
  }
}

bool cBeetleBase::ClaimDecoyPlace(float probability, bool singlePrecision) {
  // These checks come before the draw, so a pest that may not have a companion uses up no random
  // number.
  if (garden::Count("hint_pest") != 2 || garden::Count("hint_click_magnet_plant") == 1) return false;
  // In the double comparison a probability of 0.25 accepts draws up to and including 1073741824, a
  // quarter of 2^32. The draw is spent even when no place turns out to be free.
  const uint32_t draw = GetGameRandom().Next();
  if (singlePrecision ? TMersenneTwister::UnitFloat(draw) > probability
                      : !(static_cast<double>(draw) / 4294967296.0 <= probability))
    return false;
  cGraph* places = GetDecoyGraph();
  if (!places) return false;
  std::vector<cGraphPoint*> free;
  places->SelectPoints(cGraphFilter{{TString("free"), TString("1")}}, free);
  if (free.empty()) return false;
  decoyPoint_ = free[static_cast<std::size_t>(RandRange(0, static_cast<int>(free.size()) - 1))];
  // Taken at once, so the filter on "free" "1" passes over this point when another pest looks for
  // a place.
  decoyPoint_->SetProperty(TString("free"), TString("0"));
  HideHealthBar();
  return true;
}

// ---- states ------------------------------------------------------------------------------

void cBeetleBase::SetState(int n) {
  if (state_ == kGone) return;
  const bool transient = (state_ >= 2 && state_ <= 5) || state_ == kFrozen;
  // Passing through several transient states keeps the last lasting one: Eat (6) to Frozen (7)
  // stores 6, and going from 7 to 5 leaves it at 6.
  if (KeepsResumeState() && !transient) resumeState_ = state_;
  if (n == kGone) {
    garden::Supply("bug_count", -1);
    if (targetBed_) targetBed_->HideLifeBar();
    RemoveActionTag(TString("GameClick"));
  }
  // While the entry actions run, state_ still holds the old state. They must not call SetState
  // themselves, since the assignment below would overwrite the inner change; Leave is the way to
  // ask for a departure from there.
  EnterState(n);
  state_ = n;
}

void cBeetleBase::Leave(const char* reason) {
  // Only notes the reason, so it can be called in the middle of a state change or a target choice.
  // The first reason wins. The pointer is kept, not the text, so pass a string literal or
  // something that lives as long.
  if (!leaving_) leaving_ = reason;
}

void cBeetleBase::Update(float seconds) {
  if (state_ == kGone) return;
  if (leaving_) {
    // Shared by all pests for the whole run, so a garden full of stuck pests writes one line per
    // class and reason rather than one per pest.
    static std::set<std::string> logged;
    if (logged.insert(std::string(GetClassName()) + ":" + leaving_).second)
      LogPrintf("pests: a %s leaves the garden: %s", GetClassName(), leaving_);
    // Eyes it hides behind go with it, and their hiding place is free again.
    if (HasLiveDecoy()) decoy_->SetState(kGone);
    if (decoyPoint_) decoyPoint_->SetProperty(TString("free"), TString("1"));
    decoyPoint_ = nullptr;
    SetState(kGone);
    return;
  }
  UpdateSprites(FadeHealthBar(seconds));
  Think(seconds);
}

// ---- health bar --------------------------------------------------------------------------

float cBeetleBase::FadeHealthBar(float seconds) {
  // Keeps falling below zero once the delay is over, which holds the bar in its fade until
  // ResetHealthBarDelay. After HideHealthBar the alpha therefore stays at 0.
  healthBarTimer_ -= seconds;
  if (healthBarTimer_ > 0.0f) {
    healthBarAlpha_ = 1.0f;
    return 1.0f;
  }
  // At a fade speed of 3, a frame of 0.1 seconds takes the alpha from 1 to 0.7.
  healthBarAlpha_ = ClampFloat(healthBarAlpha_ - seconds * healthBarFadeSpeed_, 0.0f, 1.0f);
  return healthBarAlpha_;
}

int cBeetleBase::HealthBarWidth(int fullWidth, int hitPoints, int maxHitPoints) {
  if (maxHitPoints <= 0 || fullWidth <= 0) return 0;
  // Multiplied before dividing, in 64 bits, so small bars keep their precision: 3 of 7 hit points
  // on a bar 50 wide give 150 / 7 = 21. The clamp also covers hit points below zero.
  const long long width = static_cast<long long>(fullWidth) * hitPoints / maxHitPoints;
  return static_cast<int>(std::clamp<long long>(width, 0, fullWidth));
}

void cBeetleBase::UpdateHealthBarWidth() {
  if (!healthBarSprite_) return;
  const TRect& r = healthBarRect_;
  // The left edge stays fixed and the right edge moves in, so the bar empties from the right.
  healthBarSprite_->SetSourceRect(
      r.left, r.top, r.left + HealthBarWidth(r.right - r.left, hitPoints_, maxHitPoints_), r.bottom);
}

// The horizontal part picks the column and the sign of y picks up or down. For (0.6, -0.8), x lies
// between 0.38 and 0.92 and y is negative, giving 1. A zero direction matches no branch and gives
// 4, so a pest already on its waypoint faces down.
int cBeetleBase::DirectionIndex(TVec2 direction) {
  const double d = direction.x;  // single precision against the double thresholds
  const float y = direction.y;
  if (d < -0.92) return 6;
  if (d > 0.92) return 2;
  if (d < -0.38) {
    if (y > 0.0f) return 5;
    if (y < 0.0f) return 7;
  } else if (d < 0.38) {
    if (y > 0.0f) return 4;
    if (y < 0.0f) return 0;
  } else {
    if (y > 0.0f) return 3;
    if (y < 0.0f) return 1;
  }
  return 4;
}

// ---- clicks and kills --------------------------------------------------------------------

bool cBeetleBase::Accepts(const TString& name) const {
  return name == TString("GameClick") ||
         (name == TString("HintClickMe") && HasActionTag(TString("HintClickMe")));
}

void cBeetleBase::OnAction(const TString& name, int event) {
  if (state_ == kGone || !Accepts(name)) return;
  switch (event) {
    case 2: garden::SetActionCursor("poison0"); break;
    case 3: Whack(); break;
    case 4:
      ShowHand(true);
      garden::SetActionCursor("poison0");
      if (highlightSprite_) highlightSprite_->SetVisible(true);
      break;
    case 5:
      garden::SetActionCursor("");
      if (highlightSprite_) highlightSprite_->SetVisible(false);
      break;
    default: break;
  }
}

// The order is part of the contract with the hooks: LostHitPoint sees the loss of one point, and
// AfterHitPoints sees the final figure, already 0 when the might power is active.
void cBeetleBase::Whack() {
  OnWhack();
  ResetHealthBarDelay();
  garden::SetActionCursor("poison1");
  if (hitEffect_) {
    hitEffect_->Activate();
    // Puts the script's gTime back to 0, so a quick second whack does not carry on from the first
    // one's time.
    hitEffect_->RunScriptText(TString("gTime = 0;"));
  }
  hitPoints_ -= 1;
  LostHitPoint();
  const cCursorManager* cursor = cCursorManager::FindInstance();
  if (cursor && cursor->IsMightActive()) hitPoints_ = 0;
  AfterHitPoints();
  if (hitPoints_ <= 0)
    Killed();
  else
    garden::PlaySound(TString::Format("audio/sfx/game/player_whacks_a_pest%d.ogg", RandRange(1, 5)));
  // Also runs after a kill, so Killed must leave this object and its bar sprite alive.
  UpdateHealthBarWidth();
}

void cBeetleBase::Killed() {
  if (state_ == kGone) return;
  // A pest killed is the pest card's lesson once the card has shown, and in
  // the first garden, where its card shows, whether or not it has shown yet
  // or was answered (as a harvest is the harvest card's); the cards about
  // finishing one off retire once they have shown.
  const int pestCard = garden::Count("hint_pest");
  // In garden 1 a count of 0 goes straight to 2, while in garden 3 it stays 0 until the card has
  // shown. The value 2 is also what ClaimDecoyPlace waits for, so this kill can open the way for
  // companions.
  if (pestCard == 1 || (garden_ == 1 && pestCard != 2)) garden::SetCount("hint_pest", 2);
  for (const char* hint : {"hint_pest_die", "hint_bug_final_blow"})
    if (garden::Count(hint) == 1) garden::SetCount(hint, 2);
  garden::Supply("pest_killed_total", 1);
  CountKill();
  garden::PlaySound(TString("audio/sfx/game/player_destroyed_pest.ogg"));
  ShowHand(false);
  garden::SetActionCursor("");
  RemoveActionTag(TString("GameClick"));

  int bounty = cost_;
  TString curve;
  if (HasLiveDecoy()) {
    // The companion was counted in "bug_count" by its own constructor; sending it to state 9 takes
    // that count back.
    decoy_->SetState(kGone);
    if (decoyPoint_) decoyPoint_->SetProperty(TString("free"), TString("1"));
    // Tripled in 64 bits and then held to the int range; a cost of 8 pays 24.
    bounty = static_cast<int>(std::clamp<long long>(3LL * cost_, INT32_MIN, INT32_MAX));
  } else {
    // Only an ordinary bounty draws one of the four curves; a tripled one leaves the name empty
    // and uses no random number.
    curve = TString::Format("bud_%d", RandRange(1, 4));
  }
  garden::Supply("money", bounty);
  garden::Supply("money_total", bounty);
  TStringTable* strings = GetStringTable();
  const TString amount = TString::Format("%d", bounty);
  // Without a string table the bare number is shown, so the bounty text does not depend on the
  // table being loaded.
  new cFxFlyText(GetPosition(), strings ? strings->GetString(TString("beetle_bounty"), amount) : amount,
                 curve);
  new cFxFlyImage(TString("fx/yellow_dot.png"), PointToVec2(GetPosition()), TVec2(795.0f, 680.0f), TString(),
                  TString("audio/sfx/game/coins_credit.ogg"), TString(), TString(), 0, 0.0f,
                  TString("interface_post_draw"), 1.0f);
  // Kept last so that the bookkeeping and the CountKill hook run in the old state; from here on
  // the guard at the top turns further kills away.
  SetState(kGone);
}
