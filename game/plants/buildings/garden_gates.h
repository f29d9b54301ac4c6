// cGardenGatesBuilding: the garden's exit gates, a door with a holder for
// five gems and two valves. "lvl_gates" counts the progress: at level L
// (1 to 6) the first L - 1 gems sit in the holder, and the interface's gem
// glows "gate_gem_<i>_fx" run for i < L. At 6 the gates open: the sun
// comes out, the shop's panels go, every planted flower gets
// "SuperFertilize" and "FinishGarden" starts; then, while the garden screen
// runs its finished phase, the gems light one per fx_delay milliseconds,
// the valves and the holder play their curves, and at their end the gates
// are open (the sound "gates_open", "FinishGarden" again). A click on the
// open gates leaves for the map ("fn_FadeToMap();" in the interface's
// script). The object manager knows the gates as a plain cGameObject.
//
// Configuration, INI section [MAGIC_GATES]: rollover (the shop's panel),
// layer, tex_door, gem_layer, tex_gem_holder, pos_gem_holder, tex_gem_1 ..
// tex_gem_5, pos_gem_1 .. pos_gem_5, tex_gem_fx, fx_delay (ms), tex_left,
// tex_right, pos_left, pos_right, crv_set_valves (curve file),
// crv_valve_left, crv_valve_right, crv_valve_gem_holder (prefixes),
// position; the click outline in [RECT]. Missing keys give empty
// textures, layer 0, position (0, 0) and delay 0.
//
// Bad input: a level above 6 shows the five gems and opens nothing
// (logged); gates whose curves do not run (none named, or none found)
// finish at once after the last gem; without the badge "badge_gates" its
// steps are skipped.
#pragma once

#include <array>
#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

class cBitmapVisual;
class cSpriteExt;
class cSpriteHolder;

class cGardenGatesBuilding : public cContextListener, public cGardenGates {
 public:
  static constexpr int kGems = 5;
  static constexpr int kOpenLevel = 6;
  static constexpr const char* kLevelVar = "lvl_gates";
  static constexpr const char* kOpenSound = "audio/sfx/game/gates_open.ogg";
  static constexpr const char* kGemCurves = "curves/gem_fx.xml";

  explicit cGardenGatesBuilding(const TString& iniName);
  ~cGardenGatesBuilding() override;
  cGardenGatesBuilding(const cGardenGatesBuilding&) = delete;
  cGardenGatesBuilding& operator=(const cGardenGatesBuilding&) = delete;

  const char* GetClassName() const override { return cGameObject::GetClassName(); }
  bool IsKindOf(cGameClassId id) const override { return cGameObject::IsKindOf(id); }
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;
  void OnAction(const TString& actionName, int event) override;
  // One frame of the opening.
  void Update(float seconds) override;

  // ---- inspection ----
  int GetGatesLevel() const { return gatesLevel_; }
  int GetGemsLit() const { return gemsLit_; }
  bool IsOpening() const { return opening_; }
  bool IsOpen() const { return gatesOpen_; }
  const cRandomPool& GetGemTimer() const { return gemTimer_; }
  const TString& GetRolloverName() const { return rollover_; }
  const std::shared_ptr<cSpriteExt>& GetDoor() const { return door_; }
  const std::shared_ptr<cSpriteExt>& GetGemHolder() const { return gemHolder_; }
  const std::shared_ptr<cSpriteExt>& GetGem(int i) const { return gems_[i - 1]; }
  const std::shared_ptr<cSpriteExt>& GetGemFx(int i) const { return gemFx_[i - 1]; }
  const std::shared_ptr<cSpriteExt>& GetLeftValve() const { return leftValve_; }
  const std::shared_ptr<cSpriteExt>& GetRightValve() const { return rightValve_; }
  const cBitmapVisual* GetBadge() const { return Badge(); }

 private:
  void BeginOpening();
  void StartValves();
  cBitmapVisual* Badge() const;
  void SetBadgeVisible(bool visible);

  std::shared_ptr<cSpriteExt> door_;
  std::shared_ptr<cSpriteExt> gemHolder_;
  std::array<std::shared_ptr<cSpriteExt>, kGems> gems_;
  std::array<std::shared_ptr<cSpriteExt>, kGems> gemFx_;
  std::shared_ptr<cSpriteExt> leftValve_;
  std::shared_ptr<cSpriteExt> rightValve_;
  cRandomPool gemTimer_;
  int gemsLit_ = 0;
  bool opening_ = false;
  bool finishPending_ = false;
  // The valve and holder curves were started; they have ended (or never
  // ran) and the finish step for them has come.
  bool valvesStarted_ = false;
  bool valvesDone_ = false;
  int gatesLevel_ = 0;
  TString rollover_;
  TString valveCurveSet_;
  TString leftValveCurve_;
  TString rightValveCurve_;
  TString gemHolderCurve_;
  bool gatesOpen_ = false;
  cBitmapVisual* badge_ = nullptr;
  std::shared_ptr<const bool> badgeAlive_;
  std::weak_ptr<cSpriteHolder> holder_;
  bool listening_ = false;
};
