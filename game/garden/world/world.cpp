/*
 * Keeps one scene object alive and routes its layers and scroll offset. CreateGardenWorld makes
 * the instance, adds the layers and then scrolls by zero, because a holder learns the offset only
 * inside ScrollBy. The name map and the two layer sets share ownership of the holders: lookups go
 * through the map, while scrolling and drawing walk the sets.
 */
#include "game/garden/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "game/framework/sprites/sprite_holder.h"

namespace {

cWorld* gInstance = nullptr;

void DestroyAtExit() { cWorld::Destroy(); }

int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// The sets treat two holders with equal order numbers as the same element, which is why a second
// one is not inserted. The number is read at each comparison, so it must not change while a holder
// is in a set.
bool cWorld::ByLayer::operator()(const std::shared_ptr<cSpriteHolder>& a,
                                 const std::shared_ptr<cSpriteHolder>& b) const {
  return a->GetOrder() < b->GetOrder();
}

cWorld* cWorld::Create(int sceneWidth, int sceneHeight) {
  if (gInstance) return gInstance;
  // Outlives the instance, so a Create after Destroy makes a new world without registering the
  // exit handler twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  gInstance = new cWorld(sceneWidth, sceneHeight);
  SetWorldHolders(gInstance);
  return gInstance;
}

cWorld* cWorld::GetInstance() { return gInstance; }

void cWorld::Destroy() {
  cWorld* world = gInstance;
  if (!world) return;
  // Cleared before the delete, so GetInstance already answers null while the destructor runs.
  gInstance = nullptr;
  if (GetWorldHolders() == world) SetWorldHolders(nullptr);
  delete world;
}

// Subtracts in 64 bits so that an extreme scene size cannot overflow. A scene 1500 wide gives
// minX_ -476, one 800 wide gives 224.
cWorld::cWorld(int sceneWidth, int sceneHeight)
    : minX_(Saturate(int64_t{kScreenWidth} - sceneWidth)),
      minY_(Saturate(int64_t{kScreenHeight} - sceneHeight)) {}

cWorld::~cWorld() {
  holders_.clear();
  drawn_.clear();
  scrolling_.clear();
}

void cWorld::AddHolder(const TString& name, int layer, bool scrolls, bool drawn) {
  auto holder = std::make_shared<cSpriteHolder>(layer);
  holders_[name] = holder;
  if (scrolls) scrolling_.insert(holder);
  if (drawn) drawn_.insert(holder);
}

std::shared_ptr<cSpriteHolder> cWorld::GetHolder(const TString& name) {
  auto it = holders_.find(name);
  return it == holders_.end() ? nullptr : it->second;
}

TPoint cWorld::ScreenToWorld(const TPoint& screen) const {
  // With an offset of -100.7 this is -100, so screen x 50 becomes world x 150.
  const int64_t dx = SaturateToInt(scroll_.x);
  const int64_t dy = SaturateToInt(scroll_.y);
  return TPoint(Saturate(screen.x - dx), Saturate(screen.y - dy));
}

void cWorld::ScrollBy(const TVec2& delta) {
  if (std::isnan(delta.x) || std::isnan(delta.y))
    LogPrintf("world: a scroll by a value that is not a number is ignored on that axis");
  if (!std::isnan(delta.x)) scroll_.x += delta.x;
  if (!std::isnan(delta.y)) scroll_.y += delta.y;
  scroll_.x = std::max(std::min(scroll_.x, static_cast<float>(maxX_)), static_cast<float>(minX_));
  scroll_.y = std::max(std::min(scroll_.y, static_cast<float>(maxY_)), static_cast<float>(minY_));
  for (const auto& holder : scrolling_) holder->SetPositionVec(scroll_);
}

void cWorld::Draw() {
  for (const auto& holder : drawn_) holder->Draw();
}

cWorld* CreateGardenWorld() {
  struct Layer {
    const char* name;
    int number;
    bool scrolls;
    bool drawn;
  };
  static constexpr Layer kLayers[] = {
      {"pre-terrain", 0, true, true},
      {"back", 1, true, true},
      {"terrain", 2, true, true},
      {"buildings", 3, true, true},
      {"objects", 4, true, true},
      {"night", 5, true, true},
      {"effect_upg", 6, true, true},
      {"effect", 7, true, true},
      {"interface", 8, true, true},
      {"interface_post_draw", 11, false, false},
      {"laboratory", 12, false, false},  // the laboratory draws it over its screen
      {"mirror_post_draw", 20, true, false},
  };
  cWorld* world = cWorld::Create(cWorld::kScreenWidth, cWorld::kScreenHeight);
  for (const Layer& layer : kLayers)
    world->AddHolder(TString(layer.name), layer.number, layer.scrolls, layer.drawn);
  world->ScrollBy(TVec2(0.0f, 0.0f));
  return world;
}
