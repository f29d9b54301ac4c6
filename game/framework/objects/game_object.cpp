/*
 * Links game objects to the registered manager and world, kept as plain pointers that the
 * registering code must clear before deleting either.
 */
#include "game/framework/objects/game_object.h"

namespace {
IGameObjectManager* gManager = nullptr;
IWorldHolders* gWorld = nullptr;
}  // namespace

void SetGameObjectManager(IGameObjectManager* manager) { gManager = manager; }
IGameObjectManager* GetGameObjectManager() { return gManager; }
void SetWorldHolders(IWorldHolders* world) { gWorld = world; }
IWorldHolders* GetWorldHolders() { return gWorld; }

cGameClassId cGameObject::TypeId() {
  static const char token = 0;
  return &token;
}

bool cGameObject::HitTest(const TPoint& worldPoint) const {
  // Widened before subtracting: 2000000000 minus -2000000000 does not fit in 32 bits.
  return HitPolygonContains64(static_cast<int64_t>(worldPoint.x) - position_.x,
                              static_cast<int64_t>(worldPoint.y) - position_.y, polygon_);
}

void cGameObject::Register() {
  if (gManager) gManager->AddObject(this);
}

void cGameObject::Unregister() {
  if (!gManager) return;
  gManager->RemoveObject(this);
  // Applied at once, so no queued command still names this object if it is destroyed next.
  gManager->ProcessActions();
}

void cGameObject::SetPriority(int priority) {
  if (priority == priority_ || !gManager) return;
  gManager->SetObjectPriority(this, priority);
}
