// cSeedbed: one seedbed of the garden, the garden's bed object. The player
// digs it free of weeds, then plants a flower in it; it holds at most one
// planted flower, which it owns: it makes it, passes it the frame time,
// the pests' bites and saving, and deletes it when the flower dies, is
// sold or destroyed. It answers the garden's tools (the shovel, the plant
// buttons, the butterfly that lifts a flower a level), runs the garden
// script's bed hooks "SeedbedOnEnter" and "SeedbedOnExit", and holds the
// bed's approach points for the pests.
//
// Lifecycle: locked ("seedbed_<n>_locked" is 1: hidden, no tags) -> undug
// (tag "RemoveWeed") -> dug -> planted -> dug and empty again when the
// flower goes. "available_beds" counts the dug beds without a flower: each
// bed adds itself while it is one and takes itself out when it stops being
// one or is deleted, so the count always equals a recount of the garden's
// beds (a dug bed dug again, a death notice reaching an empty bed or a
// garden entered twice change nothing).
//
// The bed INI: [GRAPHICS] "tex_digged" (the bed's picture), "off" (where
// the bed's object sits relative to its layout position); [RECT] the hit
// polygon ("v0", "v1", ...). The bed path file "config/world<g>/bed_path.ini"
// of the current garden has a section per bed name with "long_path_pnt" and
// "short_path_pnt": comma-separated names of path-graph points.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

class TFxSprite;
class cPlantedFlower;
class cSpriteExt;
class cSpriteHolder;

class cSeedbed : public cPlantBed, public cContextListener {
 public:
  static constexpr const char* kSeedbedEffect = "fx/seedbed.lua";
  static constexpr const char* kPlantingEffect = "fx/plant_flower.lua";
  static constexpr const char* kBedPathFile = "config/world%d/bed_path.ini";

  // The bed of the INI, number 1-based (its saved variables' number).
  cSeedbed(const TString& iniName, int bedNumber);
  ~cSeedbed() override;
  cSeedbed(const cSeedbed&) = delete;
  cSeedbed& operator=(const cSeedbed&) = delete;

  // ---- cGameObject ----
  // While the butterfly is the current action ("Butterfly", or its
  // tutorial step "HintClickMe1") the bed is hit through its flower only.
  bool HitTest(const TPoint& point) const override;
  void OnAction(const TString& name, int event) override;

  // ---- cPlantBed ----
  void PlaceAt(const TPoint& point) override;
  void LoadBedPaths(const TString& bedName) override;
  // An occupied bed refuses (logged); a plant script that makes no flower
  // leaves the bed as it was.
  void PlantFlower(const TString& plantScript, bool quiet) override;
  void SaveState(int bedNumber) override;
  void Update(float seconds) override;
  bool IsDug() const override { return digged_; }
  cProductivePlant* GetCurrentPlant() const override;
  bool DamagePlant(float amount) override;
  void HideLifeBar() override;
  const TString& GetBedName() const override { return bedName_; }
  const std::vector<TString>& GetLongPathPoints() const override { return longPath_; }
  const std::vector<TString>& GetShortPathPoints() const override { return shortPath_; }

  // ---- cContextListener ----
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // ---- inspection ----
  int GetBedNumber() const { return bedNumber_; }
  cPlantedFlower* GetPlant() const { return plant_.get(); }
  const TPoint& GetOffset() const { return offset_; }
  const std::shared_ptr<cSpriteExt>& GetBedSprite() const { return bed_; }
  const std::shared_ptr<cSpriteExt>& GetHighlight() const { return highlight_; }
  const std::shared_ptr<TFxSprite>& GetSeedbedEffect() const { return seedbedEffect_; }
  const std::shared_ptr<TFxSprite>& GetPlantingEffect() const { return plantingEffect_; }

 private:
  // Digs the bed (tags, look, count); the caller adds the noise.
  void Dig();
  // The flower goes (death, sale, destruction).
  void DropPlant();
  // Adds or takes out this bed's share of "available_beds".
  void SyncAvailable();
  void RestartPlantingEffect();
  void EnterHover();
  void LeaveHover();
  // The look at the end of a day or in the shop.
  void RestLook(bool showBed);

  std::shared_ptr<cSpriteExt> bed_;
  std::shared_ptr<cSpriteExt> highlight_;
  TPoint offset_;
  bool digged_ = false;
  std::unique_ptr<cPlantedFlower> plant_;
  std::shared_ptr<TFxSprite> seedbedEffect_;
  std::shared_ptr<TFxSprite> plantingEffect_;
  int bedNumber_;
  TString bedName_;
  std::vector<TString> longPath_;
  std::vector<TString> shortPath_;
  TString lockName_;
  std::weak_ptr<cSpriteHolder> buildings_;
  std::weak_ptr<cSpriteHolder> effects_;
  bool listening_ = false;
  // Counted in "available_beds" (dug and empty).
  bool available_ = false;
};
