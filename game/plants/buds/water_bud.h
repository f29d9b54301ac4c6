// cBudWater: the bud of the water plant, a drop that ripens on the plant
// and gives one unit of "water" for a click while the barrel has room
// ("water" below "waterbarrel_capacity"). A full barrel answers with the
// "jug full" text: the drop stays ripe on the plant but takes no click
// until "water" drops again. The plant's bud places ripen, update and hide
// it like every bud.
//
// Its INI section (product_name "water") gives tex_normal, tex_highlight,
// curve_set_name (the ripening animation) and rect (the section of its
// click area); missing keys leave a sprite without picture, no animation
// and an empty click area that nothing hits.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

class TFxSprite;
class cIniFile;
class cSpriteExt;
class cSpriteHolder;

class cBudWater : public aBud, public cContextListener {
 public:
  static constexpr int kMainLayer = 1000;
  static constexpr const char* kEffect = "fx/plants/water.lua";

  // Registers with the object manager and puts its sprite and effect in the
  // world's "objects" layer, hidden.
  cBudWater(const cIniFile& ini, const TString& section);
  ~cBudWater() override;
  cBudWater(const cBudWater&) = delete;
  cBudWater& operator=(const cBudWater&) = delete;

  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cBudWater"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || aBud::IsKindOf(id); }

  void OnAction(const TString& actionName, int event) override;
  void Update(float seconds) override;
  void Ripen() override;
  void Hide() override;
  void PlaceAt(const TPoint& position, int layer) override;
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // One unit into the barrel when it has room, else the "jug full" answer.
  void Collect();

  // ---- inspection ----
  const std::shared_ptr<cSpriteExt>& GetMainSprite() const { return main_; }
  const std::shared_ptr<cSpriteExt>& GetHighlightSprite() const { return highlight_; }
  const std::shared_ptr<TFxSprite>& GetWaterEffect() const { return effect_; }
  const TString& GetCurveFile() const { return curveFile_; }

 private:
  void DropTagsIfHidden();

  std::shared_ptr<cSpriteExt> main_;
  std::shared_ptr<cSpriteExt> highlight_;
  cHitPolygon polygon_;
  TString curveFile_;
  std::shared_ptr<TFxSprite> effect_;
  std::weak_ptr<cSpriteHolder> holder_;
  bool listening_ = false;
};
