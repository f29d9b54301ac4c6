// cFlowerStorageBuilding: the garden's flower storage, the building the
// harvested buds fly into. It has three levels, each with its own picture,
// click area and capacity; the level is the game variable "lvl_storage" and
// the storage publishes the level's capacity as "storage_capacity". It does
// not count buds: the harvest and the laboratory change "bud_collected" and
// the per-kind counters, and the storage shows them, as a counter bar whose
// visible width follows the fill and as small flower pictures on the
// building that appear as it fills, cycling through the kinds planted in the
// garden.
//
// Configuration: a script with a table "storage" (rollover_pnl_name,
// click_layer, graphics, lvl_1 .. lvl_3 = { capacity = n }), and the
// graphics INI it names ([LEVEL_n] tex_normal, [LEVEL_n_RECT] v0.., [GRAPHICS]
// position and layer, [PROGRESS] flower templates, points and rotate,
// [FLOWER_COUNTER] layer, gfx_position, tex_bar and tex_back,
// [FX_UPGRADE_SPARKLES] and [FX_UPGRADE_FLASH] script, position and layer).
// Missing keys read as zeros and empty names.
//
// The level comes with the first notification of "lvl_storage" (the
// garden's NotifyAll): quietly the first time, with a sound and the two
// upgrade effects afterwards. A value outside 1..3 is ignored (logged). A
// level of capacity 0 shows the full look while anything is stored. The
// flower pictures need at least two points (the first never shows one);
// with fewer only the bar follows the count. Without the window
// "badge_storage" (a ButtonVisual) the badge steps are skipped. A level's
// capacity that is not given or is no whole number from 0 to 10000 is
// logged once and the first garden's capacity of that level
// (kDefaultCapacity) is used.
//
// Main thread only; no per-frame update.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

class TFxSprite;
class TSprite;
class cButtonVisual;
class cSpriteExt;
class cSpriteHolder;

class cFlowerStorageBuilding : public cFlowerStorage, public cContextListener {
 public:
  static constexpr int kLevels = 3;
  static constexpr int kDefaultCapacity[kLevels] = {20, 40, 80};
  static constexpr int kKinds = 3;

  static cGameClassId TypeId();

  explicit cFlowerStorageBuilding(const TString& configPath);
  ~cFlowerStorageBuilding() override;
  cFlowerStorageBuilding(const cFlowerStorageBuilding&) = delete;
  cFlowerStorageBuilding& operator=(const cFlowerStorageBuilding&) = delete;

  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  void OnAction(const TString& actionName, int event) override;
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // ---- inspection ----
  int GetLevel() const { return level_; }
  // Of the level (1..3).
  int GetCapacity(int level) const { return levels_[level - 1].capacity; }
  const TString& GetLevelTexture(int level) const { return levels_[level - 1].texture; }
  const cHitPolygon& GetLevelPolygon(int level) const { return levels_[level - 1].polygon; }
  const TString& GetRolloverName() const { return rollover_; }
  // The badge while it lives, else null.
  cButtonVisual* GetBadge() const;
  // The counter bar's own rectangle, measured at construction.
  const TRect& GetBarRect() const { return barRect_; }
  int GetLastShown() const { return lastShown_; }
  const TVec2& GetRotationRange() const { return rotation_; }
  const std::vector<TString>& GetFlowerKinds() const { return kinds_; }
  const TString& GetFlowerTemplate(int kind) const { return templates_[kind]; }
  const std::vector<std::shared_ptr<cSpriteExt>>& GetFlowers() const { return flowers_; }
  const std::shared_ptr<cSpriteExt>& GetBuilding() const { return building_; }
  const std::shared_ptr<cSpriteExt>& GetFlowerFrame() const { return flowerFrame_; }
  const std::shared_ptr<cSpriteExt>& GetCounterBack() const { return counterBack_; }
  const std::shared_ptr<cSpriteExt>& GetCounterBar() const { return counterBar_; }
  const std::shared_ptr<TFxSprite>& GetSparkles() const { return sparkles_; }
  const std::shared_ptr<TFxSprite>& GetFlash() const { return flash_; }

 private:
  struct Level {
    TString texture;
    int capacity = 0;
    cHitPolygon polygon;
  };
  struct Effect {
    TString script;
    TVec2 position;
    int layer = 0;
  };

  void SetLevel(int level);
  // The bar and the flower pictures for count buds in the storage.
  void UpdateFill(int count);
  // The flower pictures' kinds anew from the kinds planted.
  void ChooseFlowerKinds();
  void ShowBadge(bool visible) const;
  void AddTo(const char* holder, const std::shared_ptr<TSprite>& sprite);

  std::shared_ptr<cSpriteExt> building_;
  std::shared_ptr<cSpriteExt> flowerFrame_;
  std::shared_ptr<cSpriteExt> counterBack_;
  std::shared_ptr<cSpriteExt> counterBar_;
  TRect barRect_;
  int level_ = 0;
  Level levels_[kLevels];
  TString rollover_;
  cButtonVisual* badge_ = nullptr;
  std::shared_ptr<const bool> badgeAlive_;
  std::shared_ptr<TFxSprite> sparkles_;
  std::shared_ptr<TFxSprite> flash_;
  Effect sparklesConfig_;
  Effect flashConfig_;
  TString templates_[kKinds];
  std::vector<std::shared_ptr<cSpriteExt>> flowers_;
  std::vector<TString> kinds_;
  int lastShown_ = 0;
  TVec2 rotation_;
  // Where each sprite went, to take it out again while the world lives.
  struct Held {
    std::weak_ptr<cSpriteHolder> holder;
    std::shared_ptr<TSprite> sprite;
  };
  std::vector<Held> held_;
  bool listening_ = false;
};
