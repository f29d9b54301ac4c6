// cBudProduct: the ordinary bud of a flower. When its place's wait ends it
// ripens on the stem with a little grow animation, a glow, a sparkle effect
// and a sound; the player clicks it and it flies to the flower storage,
// raising "bud_collected", "bud_collected_total" and its own product
// counter. A storage with no room left refuses it: the bud says so with a
// flying text and stays on the stem, no longer clickable, until its plant
// drops it at the end of the day.
//
// The bud's INI is its plant's graphics INI; the bud reads its own section
// (product_name, product_key, tex_normal, tex_highlight, curve_set_name,
// rect) and the plant's shared ones ([BUD_DESTINATION] ini_name, [GRAPHICS]
// tex_glow, [FX_GROWN] script, layer, position). Missing keys leave their
// part out: no texture, no glow, no effect, an empty hit polygon (never
// hit), a flight to (0, 0).
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/garden/actions/garden_objects.h"

class TFxSprite;
class cIniFile;
class cSpriteExt;
class cSpriteHolder;

class cBudProduct : public aBud {
 public:
  // Sprite layers of the bud and its parts.
  static constexpr int kMainLayer = 1000;
  static constexpr int kHighlightLayer = 1;
  static constexpr int kGlowLayer = -1;
  // Seconds between ripening and the first harvest hint.
  static constexpr float kHintDelay = 0.5f;
  // The might power collects every ripe bud this close to a clicked one.
  static constexpr float kMightRadius = 100.0f;

  // Registers with the object manager and puts its sprites in the world's
  // "objects" layer, hidden.
  cBudProduct(const cIniFile& ini, const TString& section, const TString& actionCounter);
  ~cBudProduct() override;
  cBudProduct(const cBudProduct&) = delete;
  cBudProduct& operator=(const cBudProduct&) = delete;

  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cBudProduct"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || aBud::IsKindOf(id); }

  void OnAction(const TString& actionName, int event) override;
  void Update(float seconds) override;
  void Ripen() override;
  void Hide() override;
  void PlaceAt(const TPoint& position, int layer) override;
  void SetAngle(float radians) override { angle_ = radians; }
  void SetFlip(bool on) override;

  // Into the storage when it has room (counters, flights), else the
  // "storage full" answer.
  void Collect();

  // ---- inspection ----
  const std::shared_ptr<cSpriteExt>& GetMainSprite() const { return main_; }
  const std::shared_ptr<cSpriteExt>& GetHighlightSprite() const { return highlight_; }
  const std::shared_ptr<cSpriteExt>& GetGlowSprite() const { return glow_; }
  const std::shared_ptr<TFxSprite>& GetGrownEffect() const { return grown_; }
  const TString& GetProductName() const { return productName_; }
  const TString& GetProductKey() const { return productKey_; }
  const TString& GetActionCounter() const { return actionCounter_; }
  const TString& GetCurveFile() const { return curveFile_; }
  TVec2 GetDestination() const { return destination_; }
  TVec2 GetEffectOffset() const { return effectOffset_; }
  int GetEffectLayer() const { return effectLayer_; }
  bool IsHintPending() const { return hintPending_; }
  float GetAngle() const { return angle_; }

 private:
  // The harvest hint of the name in the garden's hint band, its arrow
  // beside the bud.
  void ShowHarvestHint(const char* hint);
  // Without a shown bud, the click tags go.
  void DropTagsIfHidden();

  std::shared_ptr<cSpriteExt> main_;
  TString textureName_;
  std::shared_ptr<cSpriteExt> highlight_;
  std::shared_ptr<cSpriteExt> glow_;
  TString productName_;
  TVec2 destination_;
  std::shared_ptr<TFxSprite> grown_;
  TVec2 effectOffset_;
  int effectLayer_ = 0;
  TString curveFile_;
  float hintDelay_ = 0.0f;
  bool hintPending_ = false;
  float angle_ = 0.0f;
  TString actionCounter_;
  TString productKey_;
  // The layer the sprites went to; they leave it when the bud goes.
  std::weak_ptr<cSpriteHolder> holder_;
};
