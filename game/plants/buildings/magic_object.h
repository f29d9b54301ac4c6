// cGardenMagicObject: the garden's potion station (the object manager knows
// it as "cMagicObject"). Three levels: none of its two slots opens at level
// 1, slot 1 at level 2, both at level 3 ("lvl_magic_object"). It owns one
// cMagicPotion per potion kind and slot, installs the kind that
// "magic_object_slot_<s>" names (1 to the kind count, 0 empty), lays the
// slots out for its level and sets the potions' recharge time by it. While
// a potion is being bought ("BuyPotion"/"BuyPotion_1") it shows the chosen
// potion pulsing in the open empty slots, lights the slot under the pointer
// and tells the buy action which one that is ("selected_slot"); between
// purchases an empty open slot shows a bobbing ghost bottle.
//
// Configuration: a script with the table "magic_object" (rollover_pnl_name,
// click_layer, recharge_time_lvl_1 (level 2), recharge_time_lvl_2 (level
// 3), graphics, potion_count, potion_1..potion_<n>) and its graphics INI
// ([LEVEL_n] tex_normal, off_slot_1, off_slot_2; [LEVEL_n_RECT];
// [POTION_PLACE_1..3_RECT]; [GRAPHICS] position, layer; [LIGHT] tex,
// center; [BUY_POTION] ghost; [FX_UPGRADE_SPARKLES], [FX_UPGRADE_FLASH] and
// [FX_FIRE_1], [FX_FIRE_2], ... script, position, layer). Missing keys read
// as zeros and empty names; without [FX_FIRE_1] there is no fire.
//
// Odd values: a level outside 1 to 3 and a slot value outside 0 to the kind
// count are ignored, logged once per value (such a slot stays empty). Slot
// changes wait while the sell screen is open ("pnl_sell_screen_state" not
// 0). Without the "badge_magic_object" button the badge steps are skipped.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/plants/buildings/magic_potion.h"

class TFxSprite;
class cBezierDrawParams;
class cButtonVisual;
class cSpriteExt;
class cSpriteHolder;

class cGardenMagicObject : public cMagicObject, public cContextListener {
 public:
  static constexpr int kLevels = 3;
  static constexpr int kSlots = 2;

  struct Level {
    TString texNormal;
    cHitPolygon polygon;
    std::array<TPoint, kSlots> slot{};
  };

  explicit cGardenMagicObject(const TString& configPath);
  ~cGardenMagicObject() override;
  cGardenMagicObject(const cGardenMagicObject&) = delete;
  cGardenMagicObject& operator=(const cGardenMagicObject&) = delete;

  static cGameClassId TypeId();
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  bool HitTest(const TPoint& point) const override;
  void OnAction(const TString& actionName, int event) override;
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;
  void Update(float seconds) override;

  // ---- inspection ----
  int GetLevel() const { return level_; }
  const Level& GetLevelRecord(int level) const { return levels_[level - 1]; }
  // The 0-based kind in the slot (0 or 1), -1 when empty.
  int GetSlotKind(int slot) const { return slotKind_[slot]; }
  int GetPotionCount() const { return static_cast<int>(potions_[0].size()); }
  cMagicPotion* GetPotion(int slot, int kind) const { return potions_[slot][kind].get(); }
  float GetRechargeTime(int level) const { return level == 2 ? recharge2_ : level == 3 ? recharge3_ : 0.0f; }
  const TString& GetRolloverName() const { return rolloverName_; }
  const cHitPolygon& GetPlace(int i) const { return places_[i]; }
  const std::shared_ptr<cSpriteExt>& GetBody() const { return body_; }
  const std::shared_ptr<cSpriteExt>& GetContainer() const { return container_; }
  const std::shared_ptr<cSpriteExt>& GetLight(int slot) const { return lights_[slot]; }
  const std::shared_ptr<cSpriteExt>& GetGhost(int slot) const { return ghosts_[slot]; }
  const std::shared_ptr<cSpriteExt>& GetPreview(int slot) const { return previews_[slot]; }
  const std::shared_ptr<TFxSprite>& GetSlotEffect(int slot) const { return slotEffects_[slot]; }
  const std::shared_ptr<TFxSprite>& GetInstallEffect() const { return install_; }
  const std::shared_ptr<TFxSprite>& GetSparkles() const { return sparkles_; }
  const std::vector<std::shared_ptr<TFxSprite>>& GetFires() const { return fires_; }
  const cButtonVisual* GetBadge() const { return Badge(); }

 private:
  void ApplyLevel(int level);
  void ChangeSlot(int slot, int kind);
  bool SlotOpen(int slot) const { return slot == 0 ? level_ >= 2 : level_ == 3; }
  bool SlotEmptyAndOpen(int slot) const { return slotKind_[slot] < 0 && SlotOpen(slot); }
  void ShowGhosts();
  void ShowPreviews();
  void SelectSlot(int slot);
  void SetSlotEffects(bool first, bool second);
  void ShowRollover(bool show);
  cButtonVisual* Badge() const;
  void SetBadgeVisible(bool visible);

  std::shared_ptr<cSpriteExt> body_;
  std::shared_ptr<cSpriteExt> container_;
  std::array<std::shared_ptr<cSpriteExt>, kSlots> lights_;
  std::vector<std::shared_ptr<TFxSprite>> fires_;
  Level levels_[kLevels];
  int level_ = 0;
  std::array<int, kSlots> slotKind_{-1, -1};
  std::array<std::vector<std::unique_ptr<cMagicPotion>>, kSlots> potions_;
  float recharge2_ = 0.0f;
  float recharge3_ = 0.0f;
  TString rolloverName_;
  std::array<cHitPolygon, 3> places_;
  std::array<std::shared_ptr<TFxSprite>, kSlots> slotEffects_;
  std::shared_ptr<TFxSprite> sparkles_;
  std::shared_ptr<TFxSprite> flash_;
  TString sparklesScript_;
  TString flashScript_;
  std::shared_ptr<TFxSprite> install_;
  std::array<std::shared_ptr<cSpriteExt>, kSlots> ghosts_;
  std::array<std::shared_ptr<cSpriteExt>, kSlots> previews_;
  std::array<std::unique_ptr<cBezierDrawParams>, kSlots> ghostCurves_;
  std::array<std::unique_ptr<cBezierDrawParams>, kSlots> previewCurves_;
  cButtonVisual* badge_ = nullptr;
  std::shared_ptr<const bool> badgeAlive_;
  TPoint position_;
  std::weak_ptr<cSpriteHolder> back_;
  std::weak_ptr<cSpriteHolder> buildings_;
  std::weak_ptr<cSpriteHolder> upgrades_;
  bool listening_ = false;
};
