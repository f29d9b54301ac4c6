/*
 * Flies butterflies between the points of a graph and builds them from an INI. A butterfly claims
 * its point by writing the property "free" on it, so the graph is the state they share, and new
 * points are chosen only among those still marked free. Update either counts the sitting time down
 * or moves the flight on: TakeOff claims the next point and lays a path of three corners, Fly
 * walks it, and Land starts the next sitting time. The manager loads the graph before it makes the
 * first butterfly, because the constructor only looks it up by name.
 */
#include "game/plants/npc/npc_butterflies.h"

#include <cmath>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/random_range.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/garden/paths/graph.h"
#include "game/garden/world/world.h"

namespace {

constexpr const char* kHolder = "buildings";
// Added to the heading in Fly: flight along positive x has the angle 0 and turns the sprite a
// quarter turn, flight straight up the screen gives the rotation 0.
constexpr float kHalfPi = 1.57079632679489661923f;
// Time left over below this ends a frame's flight.
constexpr float kTimeEpsilon = 0.00001f;

TString Value(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

// A text that parses to infinity or NaN reads as 0, so it cannot spread into the sums for
// position, scale and alpha.
float Number(const cIniFile& ini, const TString& section, const char* key) {
  const float value = Value(ini, section, key).ToFloat();
  return std::isfinite(value) ? value : 0.0f;
}

// The point property a butterfly sits on, and its two values: made once
// (a take-off reads and writes them) and kept for the process's life.
const TString& FreeKey() {
  static const TString& key = *new TString("free");
  return key;
}
const TString& Free(bool free) {
  static const TString& yes = *new TString("1");
  static const TString& no = *new TString("0");
  return free ? yes : no;
}

}  // namespace

cNPCButterfly::cNPCButterfly(const cIniFile& ini, const TString& section) {
  animations_[kResting] = Value(ini, section, "anim_sit");
  animations_[kFlying] = Value(ini, section, "anim_fly");
  graphName_ = Value(ini, TString("COMMON"), "graph_path");
  area_ = Value(ini, section, "habitation_area");
  alphaMin_ = Number(ini, section, "shadow_alpha_min");
  alphaMax_ = Number(ini, section, "shadow_alpha_max");
  scaleMin_ = Number(ini, section, "shadow_scale_min");
  scaleMax_ = Number(ini, section, "shadow_scale_max");
  flightHeight_ = Number(ini, section, "flight_height_max");
  speed_ = Number(ini, section, "speed");
  sitTimer_.SetSingle(Number(ini, section, "sit_time"));
  if (!(speed_ > 0.0f))
    LogPrintf("butterflies: [%s] has the speed %g; its butterflies stay on their points", section,
              static_cast<double>(speed_));

  sprite_ = cAnimatedSpriteExt::Create(kSpriteLayer);
  // It switches between sitting and flying all day: the coroutine is kept
  // from play to play rather than made anew at each.
  sprite_->SetKeepsScripts(true);
  sprite_->SetAnimatedTexture(Value(ini, section, "tex_npc"));
  // With a game timer at hand the animation runs on its clock; without one the sprite keeps the
  // clock it was made with.
  if (cTimerManager* timers = cTimerManager::FindInstance())
    if (cTimer* game = timers->GetTimer(TString("game"), TString("game")))
      sprite_->SetClock(game->GetClock());
  shadow_ = cSpriteExt::Create(kShadowLayer);
  shadow_->SetTextureByName(Value(ini, section, "tex_shadow"));
  if (cWorld* world = cWorld::GetInstance())
    if (std::shared_ptr<cSpriteHolder> holder = world->GetHolder(TString(kHolder))) {
      holder->AddSprite(sprite_);
      holder->AddSprite(shadow_);
      holder_ = holder;
    }

  if (cGraphManager* graphs = cGraphManager::GetInstance()) graph_ = graphs->Find(graphName_);
  const std::vector<cGraphPoint*> free = FreePoints();
  // The sprites are already in the holder at this point. A butterfly that finds no free point
  // leaves point_ null, which makes Update do nothing, and its destructor takes the sprites out
  // again.
  if (free.empty()) return;
  point_ = free[RandRange(0, static_cast<int>(free.size()) - 1)];
  // Claimed before the take-off below, so that the point under the butterfly is not among the free
  // ones it may fly to.
  point_->SetProperty(FreeKey(), Free(false));
  ground_ = point_->GetPosition();
  sprite_->SetPositionVec(ground_);
  shadow_->SetPositionVec(ground_);
  flight_ = TVec3(ground_, 0.0f);
  // TakeOff may leave the butterfly sitting, so the path gets defined corners before any flight is
  // laid.
  for (TVec3& p : path_) p = flight_;
  TakeOff();
}

cNPCButterfly::~cNPCButterfly() {
  // The holder is known only weakly: the sprites are taken out when both the world and the holder
  // still exist.
  if (cWorld::GetInstance())
    if (std::shared_ptr<cSpriteHolder> holder = holder_.lock()) {
      holder->RemoveSprite(sprite_);
      holder->RemoveSprite(shadow_);
    }
}

// No graph gives an empty list, which the callers treat like an area with every point taken.
std::vector<cGraphPoint*> cNPCButterfly::FreePoints() const {
  std::vector<cGraphPoint*> points;
  if (cGraph* graph = graph_) {
    cGraphFilter filter;
    filter[TString("area")] = area_;
    filter[FreeKey()] = Free(true);
    graph->SelectPoints(filter, points);
  }
  return points;
}

bool cNPCButterfly::ChooseNextPoint() {
  cGraph* graph = graph_;
  if (!graph || !point_) return false;
  std::vector<cGraphPoint*>& candidates = candidates_;
  candidates.clear();
  // Room for every point at the first take-off: no later one grows the list.
  if (candidates.capacity() < graph->GetPointCount()) candidates.reserve(graph->GetPointCount());
  // A linked point is asked only whether it is free; the area counts in the fallback below.
  for (int32_t index : point_->GetLinks())
    if (cGraphPoint* linked = graph->GetPoint(static_cast<std::size_t>(index));
        linked && linked->GetProperty(FreeKey()) == Free(true))
      candidates.push_back(linked);
  if (candidates.empty()) candidates = FreePoints();
  if (candidates.empty()) return false;
  // The old point is given up only once a new one is certain. Until here it is still marked taken,
  // so it is not a candidate, and a failed search changes nothing.
  point_->SetProperty(FreeKey(), Free(true));
  point_ = candidates[RandRange(0, static_cast<int>(candidates.size()) - 1)];
  point_->SetProperty(FreeKey(), Free(false));

  // The arc starts where the butterfly was last drawn on the ground, so the picture does not jump
  // at take-off.
  path_[0] = TVec3(ground_, 0.0f);
  path_[2] = TVec3(point_->GetPosition(), 0.0f);
  // The middle corner lies halfway on the ground and at full height: from (100, 200) to (300, 240)
  // with a height of 50 it is (200, 220, 50).
  path_[1] = TVec3((path_[0].x + path_[2].x) * 0.5f, (path_[0].y + path_[2].y) * 0.5f, flightHeight_);
  flight_ = path_[0];
  return true;
}

void cNPCButterfly::TakeOff() {
  // The speed is tested first: ChooseNextPoint would otherwise swap the claimed point for one the
  // butterfly can never reach.
  if (speed_ > 0.0f && ChooseNextPoint()) {
    state_ = kFlying;
    segment_ = 0;
    Play(kFlying);
    return;
  }
  // Nowhere to go, or no speed to get there: another round on the point.
  state_ = kResting;
  sitTimer_.Draw();
  Play(kResting);
}

void cNPCButterfly::Play(int state) { sprite_->Play(animations_[state]); }

void cNPCButterfly::Update(float seconds) {
  if (!point_) return;
  if (!std::isfinite(seconds)) seconds = 0.0f;
  if (state_ == kResting) {
    sitTimer_.Advance(seconds);
    // The frame in which the sitting time ends only starts the flight; the first movement comes
    // with the next Update.
    if (sitTimer_.IsExpired()) TakeOff();
    return;
  }
  Fly(seconds);
}

void cNPCButterfly::Fly(float seconds) {
  if (segment_ >= 2) {
    Land();
    return;
  }
  float remaining = seconds;
  // The loop spends the frame's time across corners. At speed 100 a frame of 0.5 s covers 50: with
  // 30 left to the middle corner, that takes 0.3 s and the other 0.2 s moves 20 along the second
  // half.
  while (remaining > kTimeEpsilon) {
    const TVec3& next = path_[segment_ + 1];
    const TVec3 d(next.x - flight_.x, next.y - flight_.y, next.z - flight_.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float step = remaining * speed_;
    // A distance equal to the step counts as arrived, and so does a distance of 0, which keeps the
    // division by length below away from zero.
    if (length > step) {
      const TVec3 unit(d.x / length, d.y / length, d.z / length);
      flight_ = TVec3(flight_.x + unit.x * step, flight_.y + unit.y * step, flight_.z + unit.z * step);
      remaining = 0.0f;
    } else {
      // The reference next was bound before this increment and still names the corner just
      // reached.
      ++segment_;
      flight_ = next;
      if (segment_ >= 2) {
        Land();
        return;
      }
      remaining -= length / speed_;
    }
    // A distance of 0 has no direction, so the sprite keeps its last rotation.
    if (length > 0.0f) sprite_->SetRotation(std::atan2(d.y, d.x) + kHalfPi);
  }
  ground_ = TVec2(flight_.x, flight_.y);
  // Height is shown by lifting the sprite: at y 220 and height 50 it is drawn at 170 while the
  // shadow stays at 220.
  sprite_->SetPosition(flight_.x, flight_.y - flight_.z);
  shadow_->SetPositionVec(ground_);
  // A flight height of 0 leaves nothing to climb: the shadow keeps its
  // ground look.
  const float f = flightHeight_ != 0.0f ? flight_.z / flightHeight_ : 0.0f;
  // The factor is 0 on the ground and 1 at the middle corner, so the "min" values are the ground
  // look even when they are the larger ones: 1.0 and 0.5 give 0.75 at half height.
  shadow_->SetUniformScale(scaleMin_ + (scaleMax_ - scaleMin_) * f);
  shadow_->SetAlpha(alphaMin_ + (alphaMax_ - alphaMin_) * f);
}

void cNPCButterfly::Land() {
  state_ = kResting;
  // A fresh sitting time is drawn at each landing; the timer that ran out before the flight would
  // send the butterfly off again at once.
  sitTimer_.Draw();
  shadow_->SetPositionVec(ground_);
  Play(kResting);
}

cNPCButterflyManager::~cNPCButterflyManager() {
  // In the order they were made.
  for (std::unique_ptr<cNPCButterfly>& butterfly : butterflies_) butterfly.reset();
}

void cNPCButterflyManager::Load(const TString& iniName) {
  cResourceManager* resources = cResourceManager::GetInstance();
  if (!resources) return;
  const cIniFile& ini = resources->GetIniFile(iniName);
  const TString common("COMMON");
  const TString graphName = Value(ini, common, "graph_path");
  // A missing or empty graph does not stop the loading: the first butterfly of each section then
  // finds no point and ends that section.
  cGraph* graph = cGraphManager::Create()->Load(graphName);
  if (!graph || graph->GetPointCount() == 0)
    LogPrintf("butterflies: \"%s\" gives no graph \"%s\" with points; no butterfly can rest", iniName,
              graphName);

  const TString pattern = Value(ini, common, "npc_handle");
  std::set<std::string> seen;
  for (int n = 1;; ++n) {
    const TString section = TString::Format(pattern.CStr(), n);
    if (!ini.HasSection(section)) break;
    // A pattern without a number gives the same name for 2 as for 1; unnoticed, it would build the
    // same section again up to kMaxSections times.
    if (!seen.insert(section.CStr()).second) {
      LogPrintf(
          "butterflies: \"npc_handle\" \"%s\" of \"%s\" names the section \"%s\" again; the list ends there",
          pattern, iniName, section);
      break;
    }
    // Tested after HasSection, so a list of exactly 64 sections ends quietly and only an existing
    // 65th is logged.
    if (n > kMaxSections) {
      LogPrintf("butterflies: \"%s\" has more than %d butterfly sections; the rest are not read", iniName,
                kMaxSections);
      break;
    }
    const int count = GetIniInt(ini, section, TString("count"), 0, kMaxPerSection, 0);
    for (int made = 0; made < count; ++made) {
      auto butterfly = std::make_unique<cNPCButterfly>(ini, section);
      // The butterfly without a point is not stored: leaving the loop body destroys it and takes
      // its sprites out of the world.
      if (!butterfly->HasPoint()) {
        LogPrintf(
            "butterflies: [%s] of \"%s\": no free point of the area \"%s\" is left for butterfly %d; "
            "the section makes no more",
            section, iniName, butterfly->GetArea(), made + 1);
        break;
      }
      butterflies_.push_back(std::move(butterfly));
    }
  }
}

void cNPCButterflyManager::Update(float seconds) {
  for (const std::unique_ptr<cNPCButterfly>& butterfly : butterflies_) butterfly->Update(seconds);
}
