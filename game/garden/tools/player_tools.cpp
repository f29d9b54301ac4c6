/*
 * Carries out the player's tools as actions that receive object events: planting, digging,
 * selling, buying potions and sending a butterfly. A click on a fitting object does the work and
 * sets done_. Selling a plant or replacing a potion first asks through the window script, and the
 * tool waits until the answer comes or its object is gone. Money, potion slots and lesson steps
 * are shared through named garden counters. In the lessons 1 marks the step at hand and 2 a step
 * done, and several tools set an unfinished step back when they are put down.
 */
#include "game/garden/tools/player_tools.h"

#include <initializer_list>

#include "engine/core/log.h"
#include "engine/lua/lua.h"
#include "engine/script/binding.h"
#include "engine/script/script_literal.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/butterfly.h"
#include "game/garden/effects/fly_images.h"

namespace {

void SetAll(std::initializer_list<std::pair<const char*, int>> values) {
  for (const auto& [name, value] : values) garden::SetCount(TString(name), value);
}

// Whether a tool's price can be paid from "money". A negative price (which
// would pay the player) or one above the money is refused with the refusal
// sound; the tool then changes nothing.
bool CanPay(int price, const char* what) {
  if (price < 0) {
    // The flag is shared by all tools, so only the first negative price is logged, whichever tool
    // it came from. The sound still plays each time.
    static bool logged = false;
    if (!logged) {
      logged = true;
      LogPrintf("garden: the price of %s is %d, below 0; it is refused", what, price);
    }
  } else if (garden::Count("money") >= price) {
    // Nothing is taken here; the caller removes the price itself. Money equal to the price is
    // enough, so 50 pays for 50.
    return true;
  }
  garden::PlaySound("audio/sfx/game/plant_is_dead.ogg");
  return false;
}

void StartClickMode(const char* name) {
  if (cGameObjectManager* manager = cGameObjectManager::GetInstance())
    manager->StartAction(new cActPersistent(TString(name)));
}

void Forward(cGameObject* object, const char* name, int event) {
  if (object) object->OnAction(TString(name), event);
}

lua_State* WindowScriptState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

}  // namespace

// Tells success by the height of the Lua stack. Callers that ask the player a question rely on
// false here to stop waiting for an answer that can't come.
bool RunGardenScript(const TString& text) {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogPrintf("garden: no script to run \"%s\"", text);
    return false;
  }
  // A failed text leaves its error value on the stack (and reports it).
  const int top = lua_gettop(L);
  script->DoLuaString(text);
  const bool ok = lua_gettop(L) <= top;
  // Puts the stack back to its old height, so repeated failures do not pile up values on it.
  lua_settop(L, top);
  return ok;
}

// ---- planting --------------------------------------------------------------------

cActPlantFlower::cActPlantFlower(const TString& plantConfig, const TString& cursorName, int price)
    : plantConfig_(plantConfig), cursorName_(cursorName), price_(price) {}

void cActPlantFlower::OnStart() {
  garden::SetActionCursor(cursorName_);
  // The first shop's planting lesson: the flower taken, the bed is next.
  if (garden::Count("hint_camomile") == 1) SetAll({{"hint_camomile", 2}, {"hint_plant_flower", 1}});
}

// The name follows the lesson's counter at the moment of the call, so one tool can answer to both
// names during its life.
TString cActPlantFlower::GetName() const {
  return TString(garden::Count("hint_plant_flower") == 1 ? "ActHintCamomilePlant_1" : "PlantFlower");
}

// A release on a dug bed ends the tool, planted or not. A release on a bed that is not dug
// replaces the tool with the click modes, and other events are just passed on to the object.
bool cActPlantFlower::OnObjectEvent(cGameObject* object, int event) {
  cPlantBed* bed = event == kActionMouseUp ? AsPlantBed(object) : nullptr;
  if (bed && bed->IsDug()) {
    done_ = true;
    // An occupied bed refuses the flower, and so does a flower the money does
    // not cover: nothing is planted, nothing charged.
    if (!bed->GetCurrentPlant() && CanPay(price_, "a flower")) {
      bed->PlantFlower(plantConfig_, false);
      // The bed is asked again whether it now holds a plant, and the charge depends on that answer
      // alone.
      if (bed->GetCurrentPlant()) {
        garden::Remove("money", price_);
        // A flower planted is the planting lesson, taught or not.
        if (garden::Count("hint_camomile") < 2) garden::SetCount(TString("hint_camomile"), 2);
        if (garden::Count("hint_plant_flower") < 2) garden::SetCount(TString("hint_plant_flower"), 2);
      } else {
        static bool logged = false;
        if (!logged) {
          logged = true;
          LogPrintf("garden: planting \"%s\" made no plant; nothing is charged", plantConfig_);
        }
      }
    }
  } else if (bed) {
    // The wrong place: this tool is replaced (and freed after the call).
    // Nothing of it is touched from here on.
    if (cGameObjectManager* manager = cGameObjectManager::GetInstance()) {
      // Both actions are started and processed within this event, first the one for the wrong
      // place and then the shop's click mode.
      manager->StartAction(new cActPersistent(TString("WrongPlanting")));
      manager->StartAction(new cActPersistent(TString("ShopClick")));
      manager->GM_ProcessGOActions();
    }
  }
  // Uses the arguments alone and no member, because the branch above may have replaced this tool.
  Forward(object, "PlantFlower", event);
  return true;
}

void cActPlantFlower::OnStartPersistent() {
  StartClickMode("ShopClick");
  if (garden::Count("loading_flag") == 0) RunGardenScript(TString("ResetShopStarted();"));
}

// A planted flower has moved "hint_plant_flower" to 2 by now, so the lesson goes back only when
// the tool is put down in the middle of it.
void cActPlantFlower::OnStop() {
  StartClickMode("ShopClick");
  // Put down unplanted during its lesson: the lesson asks for the flower again.
  if (garden::Count("hint_plant_flower") == 1) SetAll({{"hint_plant_flower", 0}, {"hint_camomile", 1}});
}

// ---- digging ---------------------------------------------------------------------

void cActRemoveWeed::OnStart() {
  garden::SetActionCursor(TString("shovel"));
  // The first shop's digging lesson: the shovel taken, a bed is next.
  if (garden::Count("hint_shovel") == 1) SetAll({{"hint_shovel", 2}, {"hint_dig", 1}});
}

TString cActRemoveWeed::GetName() const {
  return TString(garden::Count("hint_dig") == 1 ? "ActHintDig" : "RemoveWeed");
}

// A release on a plant bed is a dig: the price is checked, the bed gets the event, and then the
// money is taken. Other events are passed on free of charge.
bool cActRemoveWeed::OnObjectEvent(cGameObject* object, int event) {
  const bool act = event == kActionMouseUp && AsPlantBed(object);
  // A dig the money does not cover reaches no bed: the bed stays as it is.
  // The lesson's dig costs what the shop's tip says, as every dig.
  if (act && !CanPay(price_, "digging")) {
    // A refusal ends the tool too, so the player has to take the shovel again.
    done_ = true;
    return true;
  }
  Forward(object, "RemoveWeed", event);
  if (!act) return true;
  done_ = true;
  garden::Remove("money", price_);
  // A bed dug is the digging lesson, taught or not.
  if (garden::Count("hint_shovel") < 2) garden::SetCount(TString("hint_shovel"), 2);
  // The value 2 also keeps OnStop from setting the lesson back, since it looks for 1.
  if (garden::Count("hint_dig") < 2) garden::SetCount(TString("hint_dig"), 2);
  return true;
}

void cActRemoveWeed::OnStartPersistent() { StartClickMode("ShopClick"); }

void cActRemoveWeed::OnStop() {
  // Put down before a bed was dug during its lesson: the lesson asks for
  // the shovel again, and the shop takes presses as ever (left with no click
  // mode, its buttons took none and the first day could never come).
  if (garden::Count("hint_dig") == 1) SetAll({{"hint_dig", 0}, {"hint_shovel", 1}});
  StartClickMode("ShopClick");
}

// ---- selling ---------------------------------------------------------------------

cActSellPlant::cActSellPlant() = default;

cActSellPlant::~cActSellPlant() = default;

void cActSellPlant::OnStart() { garden::SetActionCursor(TString("sell")); }

TString cActSellPlant::GetName() const {
  return TString(garden::Count("hint_sell_click") == 1 || garden::Count("hint_sell_click2") == 1
                     ? "ActHintSellClick"
                     : "SellFlower");
}

// The release only picks the plant; the sale waits for the script to call SellPlant with the
// player's answer. done_ turns away later releases, so a tool asks once.
bool cActSellPlant::OnObjectEvent(cGameObject* object, int event) {
  Forward(object, "SellFlower", event);
  cProductivePlant* plant = event == kActionMouseUp ? AsProductivePlant(object) : nullptr;
  if (!plant || done_) return true;
  if (garden::Count("hint_sell_click") == 1) garden::SetCount(TString("hint_sell_click"), 2);
  if (garden::Count("hint_sell_click2") == 1) garden::SetCount(TString("hint_sell_click2"), 2);
  done_ = true;
  plant_ = plant;
  // The plant may go while the question is open. This token, not the pointer, tells whether plant_
  // can still be used.
  plantAlive_ = plant->WatchAlive();
  // The plant published its price when the pointer came onto it.
  sellPrice_ = garden::Count("plant_sell_cost");
  if (lua_State* L = WindowScriptState()) {
    // The function must be bound before the script runs, since the script needs it to give its
    // answer.
    binding_ = std::make_unique<TLuaBindingScope>(L);
    binding_->Bind("SellPlant", this, &cActSellPlant::SellPlant);
  }
  // If the script fails no answer will come, so the waiting ends at once and the tool does not
  // hang on until the plant is gone.
  if (!RunGardenScript(TString("AskForSell(") + ScriptStringLiteral(plant->GetPlantName()) + ");"))
    StopWaiting();
  return true;
}

void cActSellPlant::SellPlant(bool sell) {
  // Once the question is settled a further answer is ignored, so a plant is paid for once.
  if (!waiting_) return;
  if (sell && IsAlive(plantAlive_)) {
    if (cGameObjectManager* manager = cGameObjectManager::GetInstance())
      manager->BroadcastAction(new cActDestroyPlant(plant_));
    new cFxFlyImage(TString("fx/yellow_dot.png"), PointToVec2(plant_->GetPosition()), TVec2(795.0f, 680.0f),
                    TString(), TString("audio/sfx/game/coins_credit.ogg"), TString(), TString(), 0, 0.0f,
                    TString("interface_post_draw"), 1.0f);
    garden::PlaySound("audio/sfx/shop/plant_sold.ogg");
    // This is the price noted at the click. A pointer moved over another plant while the question
    // was open does not change what is paid.
    if (sellPrice_ > 0)
      if (cContextManager* vars = cContextManager::GetInstance())
        vars->SupplyItem(TString("money"), sellPrice_);
  }
  StopWaiting();
}

// This can run inside the very SellPlant call that the binding made, so binding_ is unbound here
// but not destroyed.
void cActSellPlant::StopWaiting() {
  waiting_ = false;
  // Clears "SellPlant" while it still holds this tool's function.
  if (binding_) binding_->Unbind();
}

bool cActSellPlant::Update(float) {
  // A plant lost under the open question counts as no sale. Testing plant_ first keeps a tool that
  // has not picked a plant yet in hand.
  if (waiting_ && plant_ && !IsAlive(plantAlive_)) StopWaiting();
  return waiting_;
}

void cActSellPlant::OnStartPersistent() { StartClickMode("ShopClick"); }

// Picking a plant moves the lesson's counter from 1 to 2, so a step is set back only if the tool
// is put down before a plant was picked.
void cActSellPlant::OnStop() {
  if (garden::Count("hint_sell_click") == 1) {
    SetAll({{"hint_sell_click", 0}, {"hint_sell_plant", 1}});
    return;
  }
  if (garden::Count("hint_sell_click2") == 1) {
    SetAll({{"hint_sell_click2", 0}, {"hint_sell_plant2", 1}});
    return;
  }
  StartClickMode("ShopClick");
}

// ---- potions ---------------------------------------------------------------------

cActBuyPotion::cActBuyPotion(int potionKind, const TString& cursorName, int price)
    : kind_(potionKind), cursorName_(cursorName), price_(price) {}

cActBuyPotion::~cActBuyPotion() = default;

void cActBuyPotion::OnStart() {
  garden::SetActionCursor(cursorName_);
  garden::SetCount(TString("selected_potion"), kind_);
}

TString cActBuyPotion::GetName() const {
  return TString(garden::Count("hint_place_spell") == 1 ? "BuyPotion_1" : "BuyPotion");
}

// The slot comes from the "selected_slot" counter and not from the object. An empty slot is filled
// and charged at once; a filled one leads to a question, and DoBuyPotion finishes the purchase.
bool cActBuyPotion::OnObjectEvent(cGameObject* object, int event) {
  if (event == kActionMouseUp && !done_) {
    const int slot = garden::Count("selected_slot");
    if (slot == 1 || slot == 2) {
      const TString slotName = TString::Format("magic_object_slot_%d", slot);
      const TString countName = TString::Format("magic_object_slot_count_%d", slot);
      const int held = garden::Count(slotName.CStr());
      if (held == 0) {
        // The price is checked before either slot counter changes, so a refused purchase leaves
        // the slot empty.
        if (!CanPay(price_, "a potion")) {
          done_ = true;
          waiting_ = false;
          Forward(object, "BuyPotion", event);
          return true;
        }
        garden::SetCount(countName, 6);
        garden::SetCount(slotName, kind_);
        garden::Remove("money", price_);
      } else {
        // No price check yet: it comes in DoBuyPotion, when the player has agreed to the
        // replacement.
        asked_ = true;
        objectAlive_ = object ? object->WatchAlive() : nullptr;
        if (lua_State* L = WindowScriptState()) {
          binding_ = std::make_unique<TLuaBindingScope>(L);
          binding_->Bind("DoBuyPotion", this, &cActBuyPotion::DoBuyPotion);
        }
        TStringTable* strings = GetStringTable();
        // A slot holds the potion's kind, with 0 for empty, so a held 3 asks about "potion_3".
        // Without a string table the label itself stands in for the name.
        const TString label = TString::Format("game/common/magic_potions/potion_%d", held);
        const TString potion = strings ? strings->GetString(label) : label;
        if (!RunGardenScript(TString("AskForPotionReplace(") + ScriptStringLiteral(potion) + ");"))
          StopWaiting();
      }
    }
    // With no slot selected (0) the tool stays in hand. A number above 2 ends it with nothing
    // bought or asked.
    if (slot >= 1) done_ = true;
    // Nothing was asked: nothing to wait for.
    if (done_ && !asked_) waiting_ = false;
  }
  Forward(object, "BuyPotion", event);
  return true;
}

void cActBuyPotion::DoBuyPotion(bool replace) {
  if (!waiting_) return;
  // Slot and money are both read again here, because the counters may have changed since the
  // question was asked.
  const int slot = garden::Count("selected_slot");
  if (replace && (slot == 1 || slot == 2) && IsAlive(objectAlive_) && CanPay(price_, "a potion")) {
    garden::SetCount(TString::Format("magic_object_slot_count_%d", slot), 6);
    garden::SetCount(TString::Format("magic_object_slot_%d", slot), kind_);
    garden::Remove("money", price_);
  }
  StopWaiting();
}

// As with selling, this may run inside the bound function's own call, so the binding is released
// but its object is kept.
void cActBuyPotion::StopWaiting() {
  waiting_ = false;
  if (binding_) binding_->Unbind();
}

bool cActBuyPotion::Update(float) {
  // The object matters only once a question is open; before that the tool simply waits to be used.
  if (waiting_ && asked_ && !IsAlive(objectAlive_)) StopWaiting();
  return waiting_;
}

void cActBuyPotion::OnStartPersistent() { StartClickMode("ShopClick"); }

void cActBuyPotion::OnStop() {
  if (garden::Count("hint_place_spell") == 2) {
    SetAll({{"hint_place_spell", 0}, {"hint_spells", 1}});
    return;
  }
  StartClickMode("ShopClick");
}

// ---- the butterfly ---------------------------------------------------------------

cActButterfly::cActButterfly(aBud* bud, const TPoint& start)
    : bud_(bud), budAlive_(bud ? bud->WatchAlive() : nullptr), start_(start) {
  garden::SetActionCursor(TString("butterfly_cross"));
}

cActButterfly::~cActButterfly() = default;

TString cActButterfly::GetName() const {
  return TString(garden::Count("hint_click_butterfly_target") == 1 ? "HintClickMe1" : "Butterfly");
}

bool cActButterfly::OnObjectEvent(cGameObject* object, int event) {
  // The press picks the target here, where the shop's tools act on the release. Only the first
  // press on an object counts.
  if (event == kActionMouseDown && object && !done_) {
    if (garden::Count("hint_click_butterfly_target") == 1)
      garden::SetCount(TString("hint_click_butterfly_target"), 2);
    target_ = object;
    targetAlive_ = object->WatchAlive();
    done_ = true;
    // The bud gives way to the butterfly, which sets off from start_. The bud may be gone by now,
    // and the flight does not depend on it.
    if (IsAlive(budAlive_)) bud_->Hide();
    butterfly_ = std::make_unique<cFxButterfly>(PointToVec2(start_), PointToVec2(object->GetPosition()));
  }
  Forward(object, "Butterfly", event);
  return true;
}

// Before a target is picked there is no butterfly and the tool goes on waiting. After that it
// lasts until the butterfly has flown in, rested, flown off and reached kGone.
bool cActButterfly::Update(float dt) {
  if (!butterfly_) return true;
  butterfly_->Update(dt);
  // landed_ lets the arrival happen once, so the target gets a single event from each flight.
  if (!landed_ && butterfly_->GetState() == cFxButterfly::kResting && butterfly_->IsRestOver()) {
    landed_ = true;
    // The target can vanish during the flight; then no one is told, and the butterfly still flies
    // away so that the action can end.
    if (IsAlive(targetAlive_)) target_->OnAction(TString("Butterfly"), kActionEffectArrived);
    butterfly_->FlyAway();
  }
  return butterfly_->GetState() != cFxButterfly::kGone;
}

// Starts the garden's "GameClick" mode, unlike the shop's tools, which go back to "ShopClick".
void cActButterfly::OnStartPersistent() { StartClickMode("GameClick"); }

void cActButterfly::OnStop() { StartClickMode("GameClick"); }
