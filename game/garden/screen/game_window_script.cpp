// The garden screen's script functions: the quests on offer, the shop's
// tools and potions, the magic potions, the beds' roll-overs, and what the
// scripts ask of the garden.
#include "game/garden/screen/game_window.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/message.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/garden/screen/seedbed_layout.h"
#include "game/garden/tools/player_tools.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

// ---- script functions -------------------------------------------------------------------

void cGameWindow::ProcessQuestAvailability() {
  // While quest info is not allowed, the counter, scroll and picture are left exactly as they are:
  // switching the flag off does not hide what already shows.
  if (!questInfoAllowed_) return;
  // Runs at every update: the names are made once, and the counter's text
  // and the scroll's picture are made again only when what they show
  // changed, so that a steady update allocates nothing.
  static const TString kCounterName("quest_counter");
  static const TString kScrollName("scroll");
  static const TString kPictureName("scroll_picture");
  // Hides or shows a child by name. A bitmap visual is switched through its own SetVisible instead
  // of the window's, and a child the layout lacks is passed over.
  auto show = [this](const TString& name, bool visible) {
    TWindow* child = FindChild(name, -1);
    if (!child) return;
    if (cBitmapVisual* picture = ToBitmapVisual(child))
      picture->SetVisible(visible);
    else
      child->SetVisible(visible);
  };
  cQuestManager* quests = cQuestManager::FindInstance();
  const cQuest* quest = quests ? quests->GetActiveQuest() : nullptr;
  TWindow* counterWindow = FindChild(kCounterName, -1);
  TText* counter = counterWindow ? counterWindow->CastToText() : nullptr;
  // No quest manager, no active quest and a quest not yet accepted all end here with the three
  // children hidden.
  if (!quest || quest->GetState() != cQuest::kAccepted) {
    if (counter) counter->SetVisible(false);
    show(kScrollName, false);
    show(kPictureName, false);
    // Forgetting what was shown makes the next accepted quest differ from the stored null quest,
    // so its text and texture are set afresh.
    questShown_ = QuestShown();
    return;
  }
  const int have = garden::Count(quest->GetItemName());
  const int wanted = quest->GetRequestedCount();
  // Taken once, before the record changes, because both the counter and the picture below depend
  // on it.
  const bool sameQuest = questShown_.quest == quest;
  if (counter) {
    // The text on the control is compared too, so words put there by something else are replaced
    // at the next update. With 3 of 5 items held, the quest's track message is filled with "3" and
    // "5", then left alone until one of these values changes.
    if (!sameQuest || counter != questShown_.counter || have != questShown_.have ||
        wanted != questShown_.wanted || counter->GetText() != questShown_.text) {
      counter->SetText(GetStringTable()->GetString(quest->GetTrackMessage(), TString::Format("%d", have),
                                                   TString::Format("%d", wanted)));
      // Read back from the control rather than kept from the string table, so that the next
      // comparison is with what the control really returns.
      questShown_.text = counter->GetText();
      questShown_.counter = counter;
      questShown_.have = have;
      questShown_.wanted = wanted;
    }
    counter->SetVisible(true);
  }
  show(kScrollName, true);
  show(kPictureName, true);
  if (cBitmapVisual* picture = ToBitmapVisual(FindChild(kPictureName, -1))) {
    const TString texture = quest->GetStatusTexture();
    if (!sameQuest || picture != questShown_.picture || texture != questShown_.texture) {
      picture->_SetTexture(texture);
      questShown_.picture = picture;
      questShown_.texture = texture;
    }
    // The scale is outside the change test and is set at every update that finds the picture.
    picture->SetUniformScale(quest->GetTagScale());
  }
  // Stored last: set any earlier, it would still not disturb sameQuest, but it must be set on this
  // path or every update would rebuild the text and texture.
  questShown_.quest = quest;
}

// Like the three starters after it, this makes its action only when there is an object manager to
// take it; without one the call does nothing.
void cGameWindow::StartRemoveWeed(int price) {
  if (cGameObjectManager* objects = garden::Objects()) objects->StartAction(new cActRemoveWeed(price));
}

void cGameWindow::StartSellFlower() {
  if (cGameObjectManager* objects = garden::Objects()) objects->StartAction(new cActSellPlant());
}

void cGameWindow::StartPlantFlower(TString plantConfig, TString cursorName, int price) {
  if (cGameObjectManager* objects = garden::Objects())
    objects->StartAction(new cActPlantFlower(plantConfig, cursorName, price));
}

void cGameWindow::StartBuyPotion(int potionKind, TString cursorName, int price) {
  if (cGameObjectManager* objects = garden::Objects())
    objects->StartAction(new cActBuyPotion(potionKind, cursorName, price));
}

// The harvest goes out as a broadcast instead of becoming the started action. The spell and the
// sounds do not depend on the object manager, so they run even when there is none.
void cGameWindow::MagicPotionCollectHarvest() {
  if (cGameObjectManager* objects = garden::Objects())
    objects->BroadcastAction(new cActCollectHarvest(TVec2(0.0f, 0.0f), 2000.0f));
  if (harvestSpell_) harvestSpell_->Activate();
  garden::PlaySound("audio/sfx/game/harvest_potion_effect.ogg");
  garden::PlaySound(TString::Format("audio/sfx/game/player_harvest_fruit%d.ogg", RandRange(1, 5)).CStr());
}

// Works on the window's own pests and needs no object manager. Pests already gone are not killed a
// second time, and the killed ones stay in the list here.
void cGameWindow::MagicPotionFreezeBugs() {
  for (const auto& pest : pests_)
    if (pest->GetState() != cBeetle::kGone) pest->Killed();
  if (bugsSpell_) bugsSpell_->Activate();
  garden::PlaySound("audio/sfx/game/bugkilling_potion_effect.ogg");
}

void cGameWindow::MagicPotionWaterFlowers() {
  if (cGameObjectManager* objects = garden::Objects()) objects->BroadcastAction(new cActWaterPlants());
  if (waterSpell_) waterSpell_->Activate();
  garden::PlaySound("audio/sfx/game/rain_potion_effect.ogg");
}

// Shows the card over a bed that fits the current action. With "RemoveWeed" and an empty text, for
// instance, dig_pop_up opens at x, y with the words of GARDEN_POPUP_DIG; a text given by the
// caller takes precedence over the label.
void cGameWindow::SeedbedOnEnter(int x, int y, TString text) {
  cGameObjectManager* objects = garden::Objects();
  const TString action = objects ? objects->GetActionName() : TString(kNullActionName);
  // Each pop-up with the label of the words it shows when the caller gives
  // none (a bed names no words of its own).
  const char* name = nullptr;
  const char* label = nullptr;
  if (action == "RemoveWeed") {
    name = "dig_pop_up";
    label = "GARDEN_POPUP_DIG";
  } else if (action == "PlantFlower" || action == "ActHintCamomilePlant_1") {
    name = "plant_pop_up";
    label = "GARDEN_POPUP_PLANT";
  } else if (action == "SellFlower") {
    name = "sell_pop_up";
    label = "GARDEN_POPUP_SELL";
  } else if (action == "ShopClick") {
    name = "plant_info_pop_up";
    label = "GARDEN_POPUP_INFO";
  }
  // An action without a card leaves the name null, and then nothing on the screen is touched.
  TWindow* popUp = name ? Child(name) : nullptr;
  if (!popUp) return;
  if (text.IsEmpty())
    if (TStringTable* strings = GetStringTable(); strings && strings->Has(TString(label)))
      text = strings->GetString(TString(label));
  // A pop-up without words is an empty card over the bed: none is shown.
  if (text.IsEmpty()) {
    // Hidden explicitly, since the same card may still be open from an earlier call.
    popUp->SetVisible(false);
    return;
  }
  popUp->SetPosition(x, y);
  popUp->SetVisible(true);
  if (TWindow* body = popUp->FindChild(TString("body"), -1))
    if (TText* label = body->CastToText()) label->SetText(text);
}

void cGameWindow::SeedbedOnExit() {
  for (const char* name : {"dig_pop_up", "plant_pop_up", "sell_pop_up"})
    if (TWindow* popUp = Child(name)) popUp->SetVisible(false);
}

// With curr_garden at 2 this gives "game/garden_2/", while GetCurrGardenString gives "garden2"
// without the underscore.
TString cGameWindow::GetCurrGardenPath() {
  return TString::Format("game/garden_%d/", garden::Count("curr_garden"));
}

TString cGameWindow::GetCurrGardenString() {
  return TString::Format("garden%d", garden::Count("curr_garden"));
}

bool cGameWindow::IsDay() { return phase_ == kDay; }

// Stores the beds and the fountain's charge. LeaveGardenState runs its dump callback before the
// day's snapshot is copied, since values stored later would miss it.
void cGameWindow::Dump() {
  // Beds are numbered from 1 when saved: the one at index 0 is saved as 1.
  for (std::size_t i = 0; i < beds_.size(); ++i) beds_[i]->SaveState(static_cast<int>(i + 1));
  if (!fountain_) {
    // The beds are already saved by now; only the charge keeps its earlier stored value.
    LogOnce("fountain", TString("garden: no fountain; its charge is not stored"));
    return;
  }
  // Rounded up, so a charge of 3.2 is stored as 4 and a small remainder as 1, not as empty. An
  // infinite or NaN charge is stored as 0.
  const double charge = std::ceil(static_cast<double>(fountain_->GetWaterCharge()));
  garden::SetCount("fountain_charge", std::isfinite(charge) ? SaturateToInt(charge) : 0);
}

// The window owns the new pest through pests_, while the bug manager is only lent to it. When
// Create returns null, the list stays as it was, so it holds no null from here.
void cGameWindow::GenerateBug(int type) {
  if (std::unique_ptr<cBeetle> pest = cBeetle::Create(type, bugManager_.get()))
    pests_.push_back(std::move(pest));
}

void cGameWindow::MakeSunShine() {
  if (nightCurve_) nightCurve_->Start(false, false);
  // An empty name means there is no sprite to light, which is not logged; a name whose sprite was
  // not found is logged once below. The night curve has started in either case.
  if (ruledSpriteName_.IsEmpty()) return;
  if (!ruledSprite_) {
    LogOnce("ruled",
            TString::Format("garden: the environment has no sprite \"%s\" to light", ruledSpriteName_));
    return;
  }
  ruledSprite_->StartCurve(TString("curves/alpha_fade.xml"), TString(), false, false);
}

void cGameWindow::SetAllowQuestInfo(bool allowed) { questInfoAllowed_ = allowed; }

// Makes "ShopClick" the persistent action, the name under which SeedbedOnEnter picks the plant's
// info card.
void cGameWindow::ResetShopStarted() {
  if (cGameObjectManager* objects = garden::Objects())
    objects->GM_StartPersistentAction(TString("ShopClick"));
  cQuestManager* quests = cQuestManager::FindInstance();
  // The quest board opens by itself only when the manager asks for it and hint_group_welcome is
  // exactly 2; at any other value it stays closed.
  if (quests && quests->ForceNeeded() && garden::Count("hint_group_welcome") == 2)
    cControlCommands::ShowControl(TString("quest_mirror_dlg"));
}

bool cGameWindow::CreateScreenshot(float quality) { return CWFacebook::SaveScreenshot(this, quality); }
