// The tool buds of the four special plants: a click gives the player a
// tool instead of a harvest.
//   cBudButterfly  ("butterfly")   starts the butterfly tool; the bud stays
//                                  ripe until the tool hides it at the bed
//                                  the player picks
//   cBudFertilizer ("fertilize")   goes and fertilizes the planted flowers
//                                  within the plant's radius of a point 30
//                                  pixels below it
//   cBudCursorMight ("might")      goes and gives the cursor the might power
//                                  for the plant's aura time; while the power
//                                  runs it stays and says so
//   cBudPestMagnet ("pest_magnet") goes and calls every pest to a point 30
//                                  pixels below it; its lights grow while
//                                  pests are about ("bug_count") and shrink
//                                  when none are; its first bud calls one
//                                  pest in and shows itself 0.2 s later
// Each ripe bud shows two turning lights (the might bud one) and, while its
// tutorial variable asks for it, its click hint (the panel in the garden's
// hint band above the beds, the arrow beside the bud).
//
// The bud INI section gives tex_normal, tex_highlight, curve_set_name (the
// ripening animation; the magnet's also has "spawn", "light_grow" and
// "light_reduce") and rect (the section of the click area); missing keys
// leave a sprite without picture, no animation and an empty click area.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/garden/actions/garden_objects.h"

class TFxSprite;
class cIniFile;
class cSpriteExt;
class cSpriteHolder;

// What the four kinds share; each kind fills in its click and differences.
class aToolBud : public aBud {
 public:
  static constexpr int kMainLayer = 1000;

  struct Kind {
    const char* lightTexture;
    // Empty: no effect.
    const char* effectFile;
    bool twoLights;
    const char* readySound;
    const char* hintVariable;
  };

  aToolBud(const cIniFile& ini, const TString& section, const Kind& kind);
  ~aToolBud() override;
  aToolBud(const aToolBud&) = delete;
  aToolBud& operator=(const aToolBud&) = delete;

  void OnAction(const TString& actionName, int event) override;
  void Update(float seconds) override;
  void Ripen() override;
  void Hide() override;
  void PlaceAt(const TPoint& position, int layer) override;

  // ---- inspection ----
  const std::shared_ptr<cSpriteExt>& GetMainSprite() const { return main_; }
  const std::shared_ptr<cSpriteExt>& GetHighlightSprite() const { return highlight_; }
  const std::shared_ptr<cSpriteExt>& GetLight(int i) const { return i == 0 ? light1_ : light2_; }
  float GetLightAngle(int i) const { return i == 0 ? angle1_ : angle2_; }
  const std::shared_ptr<TFxSprite>& GetEffect() const { return effect_; }
  const TString& GetCurveFile() const { return curveFile_; }

 protected:
  // The kind's click (event 3), and whether its tutorial hint shows now.
  virtual void Click(const TString& actionName) = 0;
  virtual bool HintWanted() const;
  // The tags Ripen adds besides "GameClick" and Hide takes away.
  virtual bool UsesShopClick() const { return false; }
  virtual bool HideDropsGameClick() const { return false; }
  // The ripening curve's prefix.
  virtual TString CurvePrefix() const { return TString(); }
  // Between the curve step and the hint: the magnet's lights.
  virtual void UpdateLights(float seconds) { (void)seconds; }
  // Steps before Ripen's sound.
  virtual void BeforeReadySound() {}
  // Event 2 drops the tags only while the bud is hidden (might) or always.
  virtual bool KeepsOnButtonUpWhileShown() const { return false; }

  void ShowLights(bool show);
  void DropTagsIfHidden();
  // The hint variable, and moving it on.
  int HintValue() const;
  void SetHint(int value);
  void ActionCursor(const char* name);
  void PlayKindSound(const char* sound);

  Kind kind_;
  std::shared_ptr<cSpriteExt> main_;
  std::shared_ptr<cSpriteExt> highlight_;
  std::shared_ptr<cSpriteExt> light1_;
  std::shared_ptr<cSpriteExt> light2_;
  float angle1_ = 0.0f;
  float angle2_;
  cHitPolygon polygon_;
  TString curveFile_;
  std::shared_ptr<TFxSprite> effect_;
  std::weak_ptr<cSpriteHolder> holder_;
};

class cBudButterfly : public aToolBud {
 public:
  cBudButterfly(const cIniFile& ini, const TString& section);
  ~cBudButterfly() override;
  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cBudButterfly"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || aBud::IsKindOf(id); }
  // Not a target of the butterfly tool it started.
  bool HitTest(const TPoint& point) const override;
  void OnAction(const TString& actionName, int event) override;
  void Hide() override;
  bool IsHintEnabled() const { return hintEnabled_; }

 protected:
  void Click(const TString& actionName) override;
  bool HintWanted() const override;
  bool HideDropsGameClick() const override { return true; }
  void BeforeReadySound() override;

 private:
  bool hintEnabled_ = false;
  // The tool's name, carried from the press that starts it until the
  // pointer leaves the bud: the release and the leave that follow the
  // press reach the bud under the tool's name, so that the object manager
  // does not end the tool for an object without it.
  TString toolTag_;
};

class cBudFertilizer : public aToolBud {
 public:
  cBudFertilizer(const cIniFile& ini, const TString& section, float radius);
  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cBudFertilizer"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || aBud::IsKindOf(id); }
  float GetRadius() const { return radius_; }

 protected:
  void Click(const TString& actionName) override;

 private:
  float radius_;
};

class cBudCursorMight : public aToolBud {
 public:
  cBudCursorMight(const cIniFile& ini, const TString& section, float auraTime);
  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cBudCursorMight"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || aBud::IsKindOf(id); }
  float GetAuraTime() const { return auraTime_; }

 protected:
  void Click(const TString& actionName) override;
  bool UsesShopClick() const override { return true; }
  bool KeepsOnButtonUpWhileShown() const override { return true; }

 private:
  float auraTime_;
};

class cBudPestMagnet : public aToolBud {
 public:
  static constexpr float kTutorialDelay = 0.2f;

  cBudPestMagnet(const cIniFile& ini, const TString& section);
  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cBudPestMagnet"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || aBud::IsKindOf(id); }
  void Update(float seconds) override;
  void Ripen() override;
  void Hide() override;
  bool IsTutorialPending() const { return tutorialPending_; }
  bool ArePestsPresent() const { return pestsPresent_; }

 protected:
  void Click(const TString& actionName) override;
  bool HintWanted() const override;
  bool UsesShopClick() const override { return true; }
  TString CurvePrefix() const override { return TString("spawn"); }
  void UpdateLights(float seconds) override;

 private:
  bool pestsPresent_ = true;
  float tutorialDelay_ = kTutorialDelay;
  bool tutorialPending_ = false;
};
