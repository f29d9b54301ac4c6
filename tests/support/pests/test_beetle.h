// A minimal pest kind on the pests' base, for tests of what the base does:
// it registers with the game-object manager at a point, keeps a health bar
// (the shipped "heart_bar" picture) and a highlight, goes for a bed through
// its spawn manager and leaves when there is none, freezes on Stop and
// records its entry actions and steps.
//
//   auto pest = std::make_unique<thornmere_test::TestBeetle>(1, manager, TPoint(300, 400));
//   Objects()->GM_ProcessGOActions();      // registered: clicks reach it
//   pest->GetHitPoints(); pest->entered    // "0 1 7 ..." states entered
#pragma once

#include <memory>
#include <string>

#include "engine/render/texture.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/pests/base/beetle_base.h"

namespace thornmere_test {

class TestBeetle : public cBeetleBase {
 public:
  TestBeetle(int type, cBugManager* manager, const TPoint& at) : cBeetleBase(type, manager) {
    SetPosition(at);
    AddActionTag(TString("GameClick"));
    highlight = cSpriteExt::Create(2);
    highlight->SetVisible(false);
    highlightSprite_ = highlight;
    healthBarSprite_ = cSpriteExt::CreateTextured(1, TString("game/common/progress/heart_bar"));
    if (const std::shared_ptr<TTexture>& bar = healthBarSprite_->GetTexture())
      healthBarRect_ = TRect(0, 0, bar->GetWidth(), bar->GetHeight());
    Register();
  }
  ~TestBeetle() override { Unregister(); }

  const char* GetClassName() const override { return "TestBeetle"; }
  void Stop() override {
    SetState(kFrozen);
    drawnByMagnet_ = false;
  }
  void MoveTo(TVec2 target) override {
    drawnByMagnet_ = true;
    magnet = target;
  }
  void ChooseTarget(bool) override {
    targetBed_ = PickTargetBed();
    if (!targetBed_) Leave("no bed to go for");
  }
  void Think(float seconds) override { thought += seconds; }

  // The base's fields the tests set.
  void GiveDecoy(std::unique_ptr<cBeetleBase> decoy, cGraphPoint* point) {
    decoy_ = std::move(decoy);
    decoyPoint_ = point;
  }
  int BarWidth() const {
    return healthBarSprite_->GetSourceRect().right - healthBarSprite_->GetSourceRect().left;
  }
  int FullBarWidth() const { return healthBarRect_.right - healthBarRect_.left; }
  using cBeetleBase::healthBarSprite_;

  std::string entered;
  float thought = 0.0f;
  float lastAlpha = -1.0f;
  TVec2 magnet;
  std::shared_ptr<cSpriteExt> highlight;

 protected:
  void EnterState(int n) override { entered += (entered.empty() ? "" : " ") + std::to_string(n); }
  void UpdateSprites(float alpha) override { lastAlpha = alpha; }
};

}  // namespace thornmere_test
