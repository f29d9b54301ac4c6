// cPlantedFlower: a flower (or a special plant) growing in a seedbed, the
// garden's planted-flower object. Built from a plant script (a table
// "plant" with up to three levels) and its graphics INI, it shows the stem
// of its level, carries up to four bud places whose buds the player
// harvests, asks for water and dies of drought when nobody gives it, loses
// hit points to pests, and climbs a level when the player has done enough
// actions on it and the next level is not locked.
//
// Plant kinds by id: 1 camomile, 2 cornflower, 3 rose (flowers); 4 the
// butterfly, 5 the fertilizer, 6 the magnet, 7 the water and 8 the might
// plant (special plants: no water, a saved charge, a bud back every day).
// While it lives, a plant counts itself in "plant_count" and its kind's
// "planted_*" counters (and the flowers' "planted_*_lvl_*"): the garden
// rebuilds those live counts when it plants its saved beds.
//
// A plant dies once: the first death (drought or a bite at 0 hit points)
// reports to its seedbed with one cActDestroyPlant, and from then on the
// plant answers nothing more, takes no bite and keeps no time. Its death
// says why where the player looks, a line rising over the plant ("Eaten by
// pests!" or "Died of thirst!"), and in the log.
//
// A level's figures must be numbers of their field's range (figures.h):
// hitpoints of 0 or more, sell_cost coins, water_consumption a whole amount of
// water, actions_to_upgrade a whole count, the times (time_harvest,
// time_water_consuming, time_water_requesting) seconds of 0 or more. One
// that is not given or is refused is logged once and the first garden's
// camomile's level-1 figure is used (the kFallback* constants).
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/plants/buds/bud_place.h"

class TFxSprite;
class cAnimatedSpriteExt;
class cSpriteExt;
class cSpriteHolder;

class cPlantedFlower : public cProductivePlant, public cContextListener {
 public:
  static constexpr int kLevels = 3;
  static constexpr int kPlaces = 4;
  static constexpr int kFirstSpecialId = 4;
  static constexpr int kLastId = 8;
  static constexpr const char* kLeafCurves = "curves/fx_leaf.xml";
  static constexpr const char* kSeedbedEffect = "fx/seedbed.lua";
  // What a plant dies of, and the label of the line that says so over it
  // (on the curves "plant_dead" of the flying texts).
  enum class Death { kThirst, kEaten };
  static constexpr const char* kThirstLabel = "fly_text_plant_thirst";
  static constexpr const char* kEatenLabel = "fly_text_plant_eaten";
  static constexpr const char* kDeathCurves = "plant_dead";
  // A level's figures when its script gives none that can be used.
  static constexpr float kFallbackHitPoints = 10.0f;
  static constexpr int kFallbackSellCost = 16;
  static constexpr int kFallbackWaterConsumption = 1;
  static constexpr int kFallbackActionsToUpgrade = 6;
  static constexpr float kFallbackHarvestTime = 8.0f;
  static constexpr float kFallbackConsumingTime = 20.0f;
  static constexpr float kFallbackRequestingTime = 18.0f;

  // The plant of the script for the bed (1-based), or null (logged) when
  // the script leaves no table "plant" or its id is not 1 to 8.
  static std::unique_ptr<cPlantedFlower> Load(const TString& scriptPath, int bedNumber);
  ~cPlantedFlower() override;
  cPlantedFlower(const cPlantedFlower&) = delete;
  cPlantedFlower& operator=(const cPlantedFlower&) = delete;

  // ---- cProductivePlant ----
  void LevelUp() override;
  void SetWaterTime(float seconds) override;
  void ForceTimers(float seconds) override;
  void Update(float dt) override;
  bool IsNextLevelLocked() const override;
  TString GetPlantName() const override { return plantNames_[level_]; }
  void OnAction(const TString& actionName, int event) override;

  // ---- cContextListener ----
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // The plant stands at (x, y): stem, bars, effect, buds and depth follow.
  void PlaceAt(int x, int y);
  // "flower_%d_level", "_water", "_action" (and "_charge" for a special
  // plant) of the bed.
  void SaveState(int bedNumber);
  // The panel "plant_info_panel" beside the plant, or hidden.
  void ShowInfoPanel(bool show);
  void SetHighlight(bool visible);
  // count leaves of the texture fall from the plant.
  void SpawnLeaves(const TString& texture, unsigned count);
  // A bite: true while the plant lives.
  bool TakeDamage(float amount);

  // ---- inspection ----
  int GetId() const { return id_; }
  int GetLevel() const { return level_; }
  int GetMaxLevel() const { return maxLevel_; }
  int GetBedNumber() const { return bedNumber_; }
  bool IsDead() const { return dead_; }
  bool IsRequestingWater() const;
  float GetHitPoints() const { return hitPoints_; }
  float GetLevelHitPoints() const { return levelHitPoints_[level_]; }
  int GetActionsToUpgrade() const { return actionsToUpgrade_[level_]; }
  int GetPlaceCount() const { return placeCount_[level_]; }
  int GetSellCost() const { return sellCosts_[level_]; }
  int GetWaterConsumption() const { return waterConsumption_[level_]; }
  float GetPulseScale() const { return pulseScale_; }
  const TString& GetActionCounter() const { return actionCounter_; }
  const TString& GetLockKey(int levelIndex) const { return lockKeys_[levelIndex]; }
  const cBudPlace& GetPlace(int index) const { return places_[index]; }
  cBudPlace& GetPlace(int index) { return places_[index]; }
  const cRandomPool& GetConsumptionTimer() const { return consumption_[level_]; }
  const cRandomPool& GetRequestTimer() const { return request_[level_]; }
  const std::shared_ptr<cSpriteExt>& GetStem() const { return stem_; }
  const std::shared_ptr<cSpriteExt>& GetHighlight() const { return highlight_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetWaterBar() const { return waterBar_; }
  const std::shared_ptr<cSpriteExt>& GetLifeBack() const { return lifeBack_; }
  const std::shared_ptr<cSpriteExt>& GetLifeBar() const { return lifeBar_; }
  const std::shared_ptr<TFxSprite>& GetSeedbedEffect() const { return seedbedEffect_; }

 private:
  explicit cPlantedFlower(int bedNumber);
  bool Build(const TString& scriptPath);
  bool IsSpecial() const { return id_ >= kFirstSpecialId; }
  // The level's places take the level and the angles, then their spots.
  void SetPlacesLevel();
  void PlaceBuds();
  void ApplyLevelLook();
  void StartRequest();
  // Both timers drawn anew and the water bar hidden: the plant is content.
  void Satisfy();
  void Die(Death cause);
  // The hint's panel in the garden's hint band, its arrow beside the flower,
  // while the flower lives (and, thirsty, while it asks for water).
  void ShowHintBeside(const TString& hint, bool thirsty = false);
  // A card about this flower, with its arrow at the offset from it, while
  // the flower lives (and, thirsty, while it asks for water).
  void ForceHintAbout(const TString& hint, TPoint arrowOffset, float arrowAngle, bool thirsty);
  void Water();
  void CountLevel(int newLevel);
  void UncountLevel();

  // Look.
  std::shared_ptr<cAnimatedSpriteExt> waterBar_;
  std::shared_ptr<cSpriteExt> lifeBar_;
  std::shared_ptr<cSpriteExt> lifeBack_;
  std::shared_ptr<TFxSprite> seedbedEffect_;
  std::shared_ptr<cSpriteExt> stem_;
  std::shared_ptr<cSpriteExt> highlight_;
  std::weak_ptr<cSpriteHolder> objectsLayer_;
  std::weak_ptr<cSpriteHolder> effectLayer_;
  // Per level.
  TString stemTextures_[kLevels];
  TString highlightTextures_[kLevels];
  int sellCosts_[kLevels] = {};
  int actionsToUpgrade_[kLevels] = {};
  cHitPolygon polygons_[kLevels];
  cRandomPool consumption_[kLevels];
  cRandomPool request_[kLevels];
  TString lockKeys_[kLevels];
  int waterConsumption_[kLevels] = {};
  TString plantNames_[kLevels];
  float levelHitPoints_[kLevels] = {};
  float hitPoints_ = 0.0f;
  cBudPlace places_[kPlaces];
  TPoint placeOffsets_[kLevels][kPlaces];
  bool placeFlips_[kLevels][kPlaces] = {};
  float placeAngles_[kLevels][kPlaces] = {};
  int placeCount_[kLevels] = {};
  TPoint stemOffset_;
  TRect lifeBarRect_;
  int level_ = 0;
  int maxLevel_ = 1;
  TPoint position_;
  TString reachedLevel_;
  TString leafTexture_;
  TString whiteLeafTexture_;
  int bedNumber_;
  TString actionCounter_;
  TString infoNormal_;
  TString infoLocked_;
  TString infoMaximal_;
  float pulseScale_ = 1.0f;
  bool pulseGrowing_ = true;
  TPoint lifeOffset_;
  TPoint waterOffset_;
  int id_ = 0;
  bool dead_ = false;
  // The drying-out card was shown about this flower's request.
  bool dryAsked_ = false;
  // Counted in its kind's counters / in "plant_count" (a plant refused
  // half-way is taken out of what it was counted in only).
  bool counted_ = false;
  bool inPlantCount_ = false;
};
