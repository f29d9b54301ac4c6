// The player's tools: actions picked up in the shop (or from a butterfly
// bud) and applied to one object with a click. Each becomes the current
// action with its own cursor, lets only objects tagged with its name be
// hovered, forwards every event to the object under a fixed name, and acts
// on one mouse event; then it reports persistence and the object manager
// moves it to its persistent list, where it ends at once or waits for the
// player's answer to a question or for its butterfly. A tool that ends,
// is cancelled or is replaced starts the screen's click mode again ("ShopClick",
// or "GameClick" for the butterfly) unless a tutorial step says otherwise.
//
//   cActPlantFlower  plants on a dug bed; an undug bed gets the notices
//                    "ShopClick", "WrongPlanting", "ShopClick"
//   cActRemoveWeed   digs a bed ("shovel"); free during the dig tutorial
//   cActSellPlant    asks AskForSell(name) and sells when the script calls
//                    SellPlant(true)
//   cActBuyPotion    fills the selected magic-object slot, or asks
//                    AskForPotionReplace(potion) for a filled one and
//                    replaces it when the script calls DoBuyPotion(true)
//   cActButterfly    sends a butterfly from its bud to the pressed object,
//                    which gets "Butterfly" with event 0 once it rested there
//
// Questions go to the window manager's script with the name as a quoted
// string literal, never pasted in as script text; a question that cannot
// run ends its tool. The objects a tool remembers may die before the
// answer or the landing (their garden closes): the tool then ends having
// sold, charged and sent nothing. "SellPlant" and "DoBuyPotion" are bound
// only while their tool waits, and cleared by the tool only while they
// still hold its function.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/garden/actions/action.h"

class TLuaBindingScope;
class aBud;
class cFxButterfly;
class cGameObject;

// The base of the five: the done flag (persistence) and the usual answers.
class aPlayerTool : public aAction {
 public:
  bool IsPersistent() const override { return done_; }
  bool Update(float) override { return false; }
  bool IsDone() const { return done_; }

 protected:
  bool done_ = false;
};

class cActPlantFlower : public aPlayerTool {
 public:
  cActPlantFlower(const TString& plantConfig, const TString& cursorName, int price);
  void OnStart() override;
  bool OnObjectEvent(cGameObject* object, int event) override;
  void OnStartPersistent() override;
  TString GetName() const override;
  void OnStop() override;

  const TString& GetPlantConfig() const { return plantConfig_; }
  int GetPrice() const { return price_; }

 private:
  TString plantConfig_;
  TString cursorName_;
  int price_;
};

class cActRemoveWeed : public aPlayerTool {
 public:
  explicit cActRemoveWeed(int price) : price_(price) {}
  void OnStart() override;
  bool OnObjectEvent(cGameObject* object, int event) override;
  void OnStartPersistent() override;
  TString GetName() const override;
  void OnStop() override;

  int GetPrice() const { return price_; }

 private:
  int price_;
};

class cActSellPlant : public aPlayerTool {
 public:
  cActSellPlant();
  ~cActSellPlant() override;
  void OnStart() override;
  bool OnObjectEvent(cGameObject* object, int event) override;
  // Waits while the question is open and the plant lives.
  bool Update(float dt) override;
  void OnStartPersistent() override;
  TString GetName() const override;
  void OnStop() override;

  // The script's answer: sells the plant when sell is true and it lives.
  void SellPlant(bool sell);

  bool IsWaiting() const { return waiting_; }

 private:
  void StopWaiting();

  bool waiting_ = true;
  cGameObject* plant_ = nullptr;
  int sellPrice_ = 0;
  std::shared_ptr<const bool> plantAlive_;
  std::unique_ptr<TLuaBindingScope> binding_;
};

class cActBuyPotion : public aPlayerTool {
 public:
  cActBuyPotion(int potionKind, const TString& cursorName, int price);
  ~cActBuyPotion() override;
  void OnStart() override;
  bool OnObjectEvent(cGameObject* object, int event) override;
  // Waits while the question is open and the clicked object lives.
  bool Update(float dt) override;
  void OnStartPersistent() override;
  TString GetName() const override;
  void OnStop() override;

  // The script's answer: replaces the selected slot's potion when replace
  // is true, the slot is 1 or 2 and the clicked object lives.
  void DoBuyPotion(bool replace);

  bool IsWaiting() const { return waiting_; }
  int GetPotionKind() const { return kind_; }
  int GetPrice() const { return price_; }

 private:
  void StopWaiting();

  int kind_;
  TString cursorName_;
  int price_;
  bool waiting_ = true;
  bool asked_ = false;
  std::shared_ptr<const bool> objectAlive_;
  std::unique_ptr<TLuaBindingScope> binding_;
};

class cActButterfly : public aPlayerTool {
 public:
  // The bud is not owned; start is its position.
  cActButterfly(aBud* bud, const TPoint& start);
  ~cActButterfly() override;
  bool OnObjectEvent(cGameObject* object, int event) override;
  // Steps the butterfly: true until it is gone.
  bool Update(float dt) override;
  void OnStartPersistent() override;
  TString GetName() const override;
  void OnStop() override;

  const cFxButterfly* GetButterfly() const { return butterfly_.get(); }

 private:
  aBud* bud_;
  std::shared_ptr<const bool> budAlive_;
  TPoint start_;
  cGameObject* target_ = nullptr;
  std::shared_ptr<const bool> targetAlive_;
  std::unique_ptr<cFxButterfly> butterfly_;
  bool landed_ = false;
};

// Runs a line of script text on the window manager's script; false when
// there is no script or the text failed to parse or run (reported by the
// script as any failed text is).
bool RunGardenScript(const TString& text);
