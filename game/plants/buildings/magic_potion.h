// cMagicPotion: one potion kind in one slot of the magic object. While
// installed it shows its bottle with a row of charge icons; a click in the
// day ("GameClick"; "HintClickMe" while its hint shows) uses one charge,
// runs the potion's script command in the window manager's script and
// starts the recharge animation, after which it takes clicks again (at
// "EndDay" at once). The last charge empties its slot variable, and the
// magic object then uninstalls it. The magic object owns it, installs and
// uninstalls it, places it and sets its recharge time by its level.
//
// Configuration: the potion's table of the magic object's script (graphics,
// section, lua_cmd, time_hint, hint_handle) and its section of that INI
// (offset, layer, tex_normal, tex_over, tex_push, tex_recharge, tex_charge,
// off_odd_1..6, off_even_1..6) with the click area in "<section>_RECT".
// Missing keys read as zeros and empty names.
//
// Odd counts: the charges are the count variable as it is (below 0 counts
// as none); at most six icons show, however many charges are counted. A
// potion installed without a charge takes no click until it is installed
// again with one.
#pragma once

#include <array>
#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/objects/hit_polygon.h"

class TLuaTable;
class cAnimatedSpriteExt;
class cSpriteExt;
class cSpriteHolder;

class cMagicPotion : public cGameObject {
 public:
  static constexpr int kIcons = 6;
  static constexpr int kInstallLeaves = 20;

  // Builds its sprites, all hidden, in the world's "buildings" layer and
  // registers with the object manager. table may be null (an empty potion).
  cMagicPotion(const TLuaTable* table, const TString& slotVariable, const TString& countVariable);
  ~cMagicPotion() override;
  cMagicPotion(const cMagicPotion&) = delete;
  cMagicPotion& operator=(const cMagicPotion&) = delete;

  static cGameClassId TypeId();
  const char* GetClassName() const override { return "cMagicPotion"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  void OnAction(const TString& actionName, int event) override;

  void Install();
  void Uninstall();
  // The slot's point; the potion stands at it plus its own offset.
  void SetSlotPosition(int x, int y);
  void SetRechargeTime(float seconds) { rechargeTime_ = seconds; }
  void Update(float seconds);

  // ---- inspection ----
  bool IsInstalled() const { return installed_; }
  int GetCharges() const { return charges_; }
  float GetRechargeTime() const { return rechargeTime_; }
  bool IsRecharging() const;
  bool IsHintArmed() const { return hintArmed_; }
  const TString& GetCommand() const { return command_; }
  const TPoint& GetOffset() const { return offset_; }
  const std::shared_ptr<cSpriteExt>& GetNormal() const { return normal_; }
  const std::shared_ptr<cSpriteExt>& GetOver() const { return over_; }
  const std::shared_ptr<cSpriteExt>& GetPushed() const { return pushed_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetRecharge() const { return recharge_; }
  const std::array<std::shared_ptr<cSpriteExt>, kIcons>& GetIcons() const { return icons_; }
  const std::array<TPoint, kIcons>& GetOddOffsets() const { return odd_; }
  const std::array<TPoint, kIcons>& GetEvenOffsets() const { return even_; }

 private:
  // One of the three state sprites shown: 0 normal, 1 over, 2 pressed.
  void ShowState(int state);
  void LayoutCharges();
  void ShowIcons();
  void Use(const TString& actionName);
  // The hint-name variable is 1: the hint is due and not yet settled.
  bool HintDue() const;
  void SpawnLeaves(const TString& image, int count);
  // "GameClick" back once the potion may be used.
  void Ready();

  std::shared_ptr<cSpriteExt> normal_;
  std::shared_ptr<cSpriteExt> over_;
  std::shared_ptr<cSpriteExt> pushed_;
  std::shared_ptr<cAnimatedSpriteExt> recharge_;
  std::array<std::shared_ptr<cSpriteExt>, kIcons> icons_;
  std::array<TPoint, kIcons> odd_{};
  std::array<TPoint, kIcons> even_{};
  TPoint offset_;
  TString command_;
  cHitPolygon polygon_;
  TString slotVariable_;
  TString countVariable_;
  TString chargeTexture_;
  float hintDelay_ = 0.0f;
  TString hintName_;
  bool hintArmed_ = false;
  int charges_ = 0;
  float rechargeTime_ = 0.0f;
  bool installed_ = false;
  std::weak_ptr<cSpriteHolder> holder_;
};
