/*
 * Filters the objects a broadcast offers, one call per object, and turns each match into an
 * effect: a named event, a move order or a tag. A call tests the kind, tag or plant first and
 * then, for the actions that have a radius, the distance. Each handler answers true whether or not
 * the object qualified, so the result says nothing about a match. Only the plant's destruction
 * changes its own state, to stop after one bed.
 */
#include "game/garden/actions/broadcasts.h"

#include <cmath>

#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/random_range.h"
#include "game/framework/objects/game_object.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/garden_kinds.h"

namespace {

// Takes the object by reference, so callers test for null first; they also test kind or tag first,
// which spares the square root for objects that can't match.
float DistanceTo(const cGameObject& object, TVec2 position) {
  const TVec2 at = PointToVec2(object.GetPosition());
  const float dx = at.x - position.x;
  const float dy = at.y - position.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

cActFertilize::cActFertilize(const TString& name, TVec2 position, float radius)
    : name_(name), position_(position), radius_(radius) {}

// With a radius of 100, a plant at 9.9 is skipped, those at 10 and 100 are reached, and one at
// 100.1 is not. A radius below 10 reaches nothing.
bool cActFertilize::OnObjectEvent(cGameObject* object, int event) {
  if (!object || !object->IsKindOf(ProductivePlantClassId())) return true;
  const float distance = DistanceTo(*object, position_);
  if (distance >= 10.0f && distance <= radius_) object->OnAction(name_, event);
  return true;
}

cActWaterPlants::cActWaterPlants() {
  garden::PlaySound(TString::Format("audio/sfx/game/player_water_plant%d.ogg", RandRange(1, 5)));
  garden::PlaySound(TString("audio/sfx/game/rain_potion_effect.ogg"));
}

bool cActWaterPlants::OnObjectEvent(cGameObject* object, int event) {
  // The event name is written out here because GetName answers the null action's name, which the
  // plants would not know as watering.
  if (object && object->IsKindOf(ProductivePlantClassId())) object->OnAction(TString("WaterPlants"), event);
  return true;
}

cActCollectHarvest::cActCollectHarvest(TVec2 position, float radius) : position_(position), radius_(radius) {}

bool cActCollectHarvest::OnObjectEvent(cGameObject* object, int event) {
  static const TString kName("CollectHarvest");
  // The strict comparison means a radius of 0 reaches nothing, not even an object exactly at the
  // position.
  if (object && object->HasActionTag(kName) && DistanceTo(*object, position_) < radius_)
    object->OnAction(kName, event);
  return true;
}

bool cActDestroyPlant::OnObjectEvent(cGameObject* object, int event) {
  // Liveness is tested before the addresses are compared, since a freed plant's address may be in
  // use again. The null test also keeps an empty bed, whose plant is null, from matching a null
  // plant_.
  if (!plant_ || !IsAlive(alive_)) return true;
  ISeedbed* bed = AsSeedbed(object);
  if (!bed || bed->GetCurrentPlant() != plant_) return true;
  // Only the first bed holding the plant.
  plant_ = nullptr;
  // plant_ is already null here, so an event that comes back to this action during the call finds
  // nothing more to destroy.
  object->OnAction(TString("DestroyPlant"), event);
  return true;
}

bool cActPestMagnet::OnObjectEvent(cGameObject* object, int) {
  if (IPest* pest = AsPest(object)) pest->MoveTo(position_);
  return true;
}

bool cActBeetleClick::OnObjectEvent(cGameObject* object, int) {
  if (object && object->IsKindOf(BeetleClassId()) && DistanceTo(*object, position_) <= radius_)
    object->AddActionTag(TString("HintClickMe"));
  return true;
}
