// cGardenWaterBarrel: the garden's water barrel (the object manager knows it
// as "cWaterBarrel"). It turns its level ("lvl_water_barrel", 1 to 3) into
// the capacity it publishes as "waterbarrel_capacity", shows "water" as a
// gauge rising from the bottom of its fill picture, opens its lid (other
// pictures and a particle effect) between days while it is not full, and
// shows its rollover panel while the pointer is on it in the shop and in
// the water tutorial, whose hint variables it moves on. When a day has run
// to its end (the garden's "NightRain"), the rain adds "refill" water, up to
// the capacity, so no day starts dry, and a full barrel made larger is
// full at its new size; otherwise it never changes "water" nor its level
// itself, and follows both through its listener.
//
// Configuration: a script with the table "waterbarrel" (rollover_pnl_name,
// click_layer, refill, graphics, lvl_1..lvl_3 = { capacity }) and its graphics INI
// ([LEVEL_n] tex_normal, tex_highlight, tex_progress, tex_open_normal,
// tex_open_highlight; [LEVEL_n_RECT]; [GRAPHICS] position, progress_off,
// layer; [FX_OPEN] layer, script, position). Missing keys read as zeros
// and empty names: no picture, an empty click area that nothing hits.
//
// Bad levels and amounts: a level outside 1 to 3 is ignored (logged once
// per value); a level of capacity 0 or less shows an empty gauge with the
// lid closed; "water" above the capacity shows the full gauge, lid closed.
// A level's refill is its own "refill", else the table's "refill", else
// its capacity (a barrel the night fills). A table's refill that is
// negative, not a whole number or above kMaxRefill is logged and
// kDefaultRefill is used; a level's that is no whole number from 0 to
// 10000 is logged once and the table's (or its capacity) is used. A
// level's capacity that is not given or is no whole number from 0 to 10000
// is logged once and the shipped capacity of that level (kDefaultCapacity)
// is used.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

class TFxSprite;
class TLuaTable;
class cBitmapVisual;
class cSpriteExt;
class cSpriteHolder;

class cGardenWaterBarrel : public cWaterBarrel, public cContextListener {
 public:
  static constexpr int kLevels = 3;
  // Where the hover gauge sits (from the barrel position) until a level
  // places it.
  static constexpr int kHoverFillX = -43;
  static constexpr int kHoverFillY = -20;
  // The night's rain when the table's refill is no usable number: a full
  // barrel of the first level.
  static constexpr int kDefaultRefill = 5;
  static constexpr int kMaxRefill = 1000;
  static constexpr int kDefaultCapacity[kLevels] = {5, 10, 20};

  struct Level {
    TString texNormal;
    TString texHighlight;
    TString texProgress;
    TString texOpenNormal;
    TString texOpenHighlight;
    int capacity = 0;
    // What the night's rain adds at this level.
    int refill = 0;
    cHitPolygon polygon;
  };

  // Reads the configuration script, builds its sprites in the world's
  // "interface" layer, listens to "lvl_water_barrel" and "water" and
  // registers with the object manager. The level comes with the first
  // notification of "lvl_water_barrel".
  explicit cGardenWaterBarrel(const TString& configPath);
  ~cGardenWaterBarrel() override;
  cGardenWaterBarrel(const cGardenWaterBarrel&) = delete;
  cGardenWaterBarrel& operator=(const cGardenWaterBarrel&) = delete;

  static cGameClassId TypeId();
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  bool HitTest(const TPoint& point) const override;
  void OnAction(const TString& actionName, int event) override;
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // Crops the gauge sprite to the lower fraction of its picture (rect with
  // left and top 0), anchored at the bottom centre; the fraction is held to
  // 0..1.
  static void SetFill(cSpriteExt& sprite, double fraction, const TRect& rect);

  // ---- inspection ----
  int GetLevel() const { return level_; }
  // The night's rain at the current level (0 before a level is applied).
  int GetRefill() const { return level_ >= 1 && level_ <= kLevels ? levels_[level_ - 1].refill : 0; }
  const Level& GetLevelRecord(int level) const { return levels_[level - 1]; }
  bool IsHovered() const { return hovered_; }
  bool IsOpen() const { return open_; }
  const TRect& GetFillRect() const { return fillRect_; }
  const TPoint& GetFillOffset() const { return fillOffset_; }
  const TString& GetRolloverName() const { return rolloverName_; }
  const cBitmapVisual* GetPictureWindow() const { return picture_; }
  const std::shared_ptr<cSpriteExt>& GetBody() const { return body_; }
  const std::shared_ptr<cSpriteExt>& GetHighlight() const { return highlight_; }
  const std::shared_ptr<cSpriteExt>& GetFill() const { return fill_; }
  const std::shared_ptr<cSpriteExt>& GetHoverFill() const { return hoverFill_; }
  const std::shared_ptr<TFxSprite>& GetOpenEffect() const { return openEffect_; }

 private:
  // The table's refill, or -1 when it gives none.
  static int ReadRefill(const TLuaTable& table, const TString& configPath);
  // The night's rain: the level's refill more water, never past the capacity.
  void Refill();
  void ApplyLevel(int level);
  void ShowWater();
  void SetLid(bool open);
  void ShowRollover(bool show);
  int Capacity() const { return level_ >= 1 && level_ <= kLevels ? levels_[level_ - 1].capacity : 0; }
  // Not full, with a capacity to fill.
  bool WantsWater() const;

  std::shared_ptr<cSpriteExt> body_;
  std::shared_ptr<cSpriteExt> highlight_;
  std::shared_ptr<cSpriteExt> fill_;
  std::shared_ptr<cSpriteExt> hoverFill_;
  TPoint fillOffset_;
  TRect fillRect_;
  Level levels_[kLevels];
  int level_ = 0;
  TString rolloverName_;
  // The rollover panel's "picture", or null; used while it is alive.
  cBitmapVisual* picture_ = nullptr;
  std::shared_ptr<const bool> pictureAlive_;
  bool hovered_ = false;
  bool open_ = false;
  std::shared_ptr<TFxSprite> openEffect_;
  TPoint position_;
  std::weak_ptr<cSpriteHolder> holder_;
  bool listening_ = false;
};
