// cGardenFountain: the garden's fountain (the object manager knows it as
// "cFountain"). Level 1 ("lvl_fountain") is the broken fountain, which never
// fills; from level 2 it fills during the day over a duration drawn from its
// level's pool, shows the rising water in its basin, and once full gives its
// level's production of "water" for a click, as much as the barrel has room
// for. A full barrel answers with the "jug full" text and the fountain stays
// full. Upgrades come from the shop's scripts through the badge
// "badge_fountain" and the panel named by the configuration; the fountain
// only follows "lvl_fountain" and "lock_fountain".
//
// Configuration: a script with the table "fountain" (rollover_pnl_name,
// click_layer, graphics, lvl_1..lvl_3 = { production, production_time })
// and its graphics INI ([LEVEL_n] tex_normal, sys_sprinkle; [LEVEL_n_RECT];
// [PROGRESS] sprite_count, tex_i, alpha_i, layer; [WATER_RECT]; [GRAPHICS]
// position, layer; optional [SPRINKLER] offset, tex_lvl_2, tex_lvl_3;
// [FX_UPGRADE_SPARKLES] and [FX_UPGRADE_FLASH] script, position, layer;
// [FX_WATER_1], [FX_WATER_2], ... script, position, layer). Missing keys read
// as zeros and empty names.
//
// Bad input: a level outside 1 to 3 is ignored (logged once per value);
// "water" above the capacity counts as a full barrel (never a negative
// harvest); a [PROGRESS] without frames shows none, also on an upgrade to a
// full level 3; without the badge window the badge steps are skipped. A
// level's production that is not given or is no whole number from 0 to
// 10000, and a production_time that is not given or is no number of 0 to
// 86400 seconds, are logged once and the shipped figure of the first
// garden's fountain at that level is used (kDefaultProduction,
// kDefaultProductionTime).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

class TParticleParam1;
class cButtonVisual;
class cSpriteExt;
class cSpriteHolder;

class cGardenFountain : public cFountain, public cContextListener {
 public:
  static constexpr int kLevels = 3;
  static constexpr int kDefaultProduction[kLevels] = {0, 2, 3};
  static constexpr float kDefaultProductionTime[kLevels] = {30.0f, 20.0f, 24.0f};
  // Seconds a full fountain waits before its first click hint.
  static constexpr float kHintDelay = 5.0f;
  // Seconds an upgrade from a full level 2 gives the new level's fill.
  static constexpr float kFullUpgradeBonus = 1000.0f;

  struct Frame {
    TString texture;
    float alpha = 0.0f;
  };
  struct Level {
    TString texNormal;
    int production = 0;
    cRandomPool fill;
    cHitPolygon polygon;
    TString sprinklerTexture;
  };

  explicit cGardenFountain(const TString& configPath);
  ~cGardenFountain() override;
  cGardenFountain(const cGardenFountain&) = delete;
  cGardenFountain& operator=(const cGardenFountain&) = delete;

  static cGameClassId TypeId();
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  void OnAction(const TString& actionName, int event) override;
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;
  // A frame of the day: fills only while the day's click ("GameClick") is
  // the current action and the fountain is restored.
  void Update(float seconds) override;
  // The fill and the water shown, and the click hint once due.
  void UpdateCharge(float seconds);
  // The current level's elapsed fill time (0 before a level).
  float GetWaterCharge() const override;

  // ---- inspection ----
  int GetLevel() const { return level_; }
  const Level& GetLevelRecord(int level) const { return levels_[level - 1]; }
  int GetFrame() const { return frame_; }
  const std::vector<Frame>& GetFrames() const { return frames_; }
  bool IsFull() const;
  bool IsHintPending() const { return hintPending_; }
  const cRandomPool& GetHintDelay() const { return hintDelay_; }
  int GetLevel2Day() const { return level2Day_; }
  bool HasSprinkler() const { return hasSprinkler_; }
  float GetWaterAlpha() const;
  const cButtonVisual* GetBadge() const;
  const TString& GetRolloverName() const { return rolloverName_; }
  const cHitPolygon& GetWaterArea() const { return waterArea_; }
  const std::shared_ptr<cSpriteExt>& GetBody() const { return body_; }
  const std::shared_ptr<cSpriteExt>& GetWaterSprite() const { return water_; }
  const std::shared_ptr<cSpriteExt>& GetHighlight() const { return highlight_; }
  const std::shared_ptr<cSpriteExt>& GetSprinkler() const { return sprinkler_; }
  const std::shared_ptr<TFxSprite>& GetLevelEffect(int level) const { return levelEffects_[level - 1]; }
  const std::vector<std::shared_ptr<TFxSprite>>& GetWaterEffects() const { return waterEffects_; }
  const std::shared_ptr<TFxSprite>& GetSparkles() const { return sparkles_; }
  const std::shared_ptr<TFxSprite>& GetFlash() const { return flash_; }

 private:
  void ApplyLevel(int oldValue, int level);
  void ShowFrame(int frame);
  void Harvest();
  void SetBadgeVisible(bool visible);
  cButtonVisual* Badge() const;
  cRandomPool* Timer() { return level_ >= 1 && level_ <= kLevels ? &levels_[level_ - 1].fill : nullptr; }
  const cRandomPool* Timer() const {
    return level_ >= 1 && level_ <= kLevels ? &levels_[level_ - 1].fill : nullptr;
  }

  std::shared_ptr<cSpriteExt> body_;
  std::shared_ptr<cSpriteExt> container_;
  std::shared_ptr<cSpriteExt> water_;
  std::shared_ptr<cSpriteExt> highlight_;
  std::vector<Frame> frames_;
  int frame_ = -1;
  int level_ = 0;
  Level levels_[kLevels];
  cHitPolygon waterArea_;
  std::vector<std::shared_ptr<TFxSprite>> waterEffects_;
  std::shared_ptr<TParticleParam1> waterAlpha_;
  TFxParameterMap waterParameters_;
  TString rolloverName_;
  // The upgrade badge (not owned); used while it is alive.
  cButtonVisual* badge_ = nullptr;
  std::shared_ptr<const bool> badgeAlive_;
  std::shared_ptr<TFxSprite> levelEffects_[kLevels];
  std::shared_ptr<TFxSprite> sparkles_;
  std::shared_ptr<TFxSprite> flash_;
  TString sparklesScript_;
  TString flashScript_;
  int level2Day_ = -1;
  cRandomPool hintDelay_;
  bool hintPending_ = false;
  bool hasSprinkler_ = false;
  std::shared_ptr<cSpriteExt> sprinkler_;
  TPoint position_;
  std::weak_ptr<cSpriteHolder> buildings_;
  std::weak_ptr<cSpriteHolder> upgrades_;
  bool listening_ = false;
};
