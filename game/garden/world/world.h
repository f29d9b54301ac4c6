// cWorld: the garden scene. A set of named sprite-holder layers into which
// every garden object, effect and interface sprite goes, a scroll offset
// that moves the scrolling layers together, and the conversion of screen
// points to world points.
//
// One instance exists from the game's start-up to its shutdown (Create /
// Destroy); while it exists it is the framework's world (SetWorldHolders),
// so picture windows and effects find their layers by name. Layers the
// world does not draw are drawn by the windows that own them.
//
// The scroll offset is world to screen and never positive: a screen point
// is the world point plus the offset. Its bounds are 1024 - scene width and
// 768 - scene height below, 0 above.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/objects/game_object.h"

class cSpriteHolder;

class cWorld : public IWorldHolders {
 public:
  // The screen the offset bounds are measured against.
  static constexpr int kScreenWidth = 1024;
  static constexpr int kScreenHeight = 768;

  // Makes the instance once (later calls return it) and, the first time,
  // registers Destroy to run at process exit.
  static cWorld* Create(int sceneWidth, int sceneHeight);
  // The instance, or null before Create and after Destroy.
  static cWorld* GetInstance();
  // Deletes the instance; nothing when there is none.
  static void Destroy();

  ~cWorld() override;
  cWorld(const cWorld&) = delete;
  cWorld& operator=(const cWorld&) = delete;

  // A new holder with that layer number, stored under the name (a holder
  // stored before under the name loses its name but stays in the sets it
  // joined). It joins the scrolling set and the drawn set as asked; a set
  // that already holds a holder of that layer number ignores it. A new
  // holder takes the offset at the next ScrollBy.
  void AddHolder(const TString& name, int layer, bool scrolls, bool drawn);
  // The holder stored under the name; empty for a name never added.
  std::shared_ptr<cSpriteHolder> GetHolder(const TString& name) override;

  // The screen point minus the offset (each offset coordinate truncated
  // toward zero first).
  TPoint ScreenToWorld(const TPoint& screen) const;
  // Adds the delta, clamps the offset (upper bound first, so a scene smaller
  // than the screen ends at its lower bound) and moves every scrolling
  // layer to it. A NaN component of the delta is ignored (logged).
  void ScrollBy(const TVec2& delta);
  // Draws the drawn layers in ascending layer order.
  void Draw();

  TVec2 GetScroll() const { return scroll_; }
  int GetMinX() const { return minX_; }
  int GetMinY() const { return minY_; }
  int GetMaxX() const { return maxX_; }
  int GetMaxY() const { return maxY_; }

 private:
  cWorld(int sceneWidth, int sceneHeight);

  struct ByLayer {
    bool operator()(const std::shared_ptr<cSpriteHolder>& a, const std::shared_ptr<cSpriteHolder>& b) const;
  };
  using LayerSet = std::set<std::shared_ptr<cSpriteHolder>, ByLayer>;

  std::map<TString, std::shared_ptr<cSpriteHolder>, TStringLess> holders_;
  LayerSet drawn_;
  LayerSet scrolling_;
  TVec2 scroll_;
  int32_t minX_ = 0;
  int32_t minY_ = 0;
  int32_t maxX_ = 0;
  int32_t maxY_ = 0;
};

// The game's world as the start-up makes it: a 1024 x 768 scene with its
// twelve layers, scrolled by (0, 0) so that the scrolling layers take the
// offset. Names, layer numbers, scrolling, drawn by the world:
//   "pre-terrain" 0, "back" 1, "terrain" 2, "buildings" 3, "objects" 4,
//   "night" 5, "effect_upg" 6, "effect" 7, "interface" 8: scroll, drawn;
//   "interface_post_draw" 11: neither (the garden screen draws it);
//   "laboratory" 12: neither (the laboratory draws it over its own screen);
//   "mirror_post_draw" 20: scrolls, not drawn (the quest board draws it).
cWorld* CreateGardenWorld();
