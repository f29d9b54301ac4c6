// The laboratory screen's sales: a potion or buds sold one or all at a
// time for the workbook's prices, the coins flying to the money, and the
// prompt to sell buds.
#include "game/garden/lab/sell_screen.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_ext.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/lab_sales.h"
#include "game/garden/lab/sell_screen_parts.h"
#include "game/garden/quests/quest.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

namespace {

const int kBudRows[lab::kBudKinds] = {150, 205, 260, 345, 400, 460, 540, 600, 645};

}  // namespace

using namespace lab_screen;

// ---- the sell-buds prompt ---------------------------------------------------------------

bool cSellScreen::Brewing() const {
  bool brewing = false;
  cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& flight) {
    const TString& counter = flight.GetCounterName();
    brewing = brewing || (flight.GetOwner() == this && !counter.IsEmpty() && counter != "money");
  });
  return brewing;
}

bool cSellScreen::FirstPotionCardPending() {
  static const TString& name = *new TString("hint_good_job");
  cHintManager* hints = cHintManager::FindInstance();
  cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
  const cHintWrapper* card = hints ? hints->FindHint(name) : nullptr;
  if (!card) return false;
  if (overlay && overlay->GetCurrentHint() == card) return true;
  return cHintManager::AllowedHere(*card) && cHintWrapper::CheckConditions(card->GetActivation());
}

void cSellScreen::SellBudsPrompt() {
  promptWaits_ = false;
  // Nothing while the laboratory goes: the prompt would point at a closed
  // screen and keep the potion buttons off next time.
  if (quiet_ || brewable_) return;
  if (garden::Count("tutorial_skipped") != 0 || garden::Count("bud_collected") == 0 ||
      garden::Count("hint_sell_buds") != 0)
    return;
  // Nothing while a brew is under way: the buds it took have left storage
  // at the press, and "no potion can be brewed" came before the brewed
  // potion. While the flights land, the last buds of a brew may be taken
  // off the flights and not yet counted in the slot; and once the potion
  // is on its shelf, its card comes first.
  if (steppingFlights_ || Brewing() || FirstPotionCardPending()) {
    promptWaits_ = true;
    return;
  }
  garden::SetCount("hint_sell_buds", 1);
  int x = 0, y = 0;
  for (int bud = 0; bud < lab::kBudKinds; ++bud)
    if (garden::Count(lab::kBudNames[bud]) > 0) {
      x = 80;
      y = kBudRows[bud];
      break;
    }
  cHintManager* hints = cHintManager::FindInstance();
  if (!hints) return;
  hints->HM_ForceHint(TString("hint_sell_buds"), x + 240, y);
  hints->HM_ShowArrow(TString("arrow_point"), x + 5, y, 90.0f);
}

// ---- sales ------------------------------------------------------------------------------

bool cSellScreen::PotionPrice(int index, int& price) {
  if (index < 1 || index > lab::kPotionCount) {
    LogPrintf("laboratory: no potion slot %d to sell from; nothing is sold", index);
    return false;
  }
  price = slots_[index - 1].cost;
  return true;
}

bool cSellScreen::BudPrice(int index, int& price) {
  if (index < 1 || index > lab::kBudKinds) {
    LogPrintf("laboratory: no bud kind %d to sell; nothing is sold", index);
    return false;
  }
  price = budPrices_[index - 1];
  return true;
}

void cSellScreen::FlyCoins(const TString& imageFile, TVec2 start, int n, int price, bool whole,
                           float endScale) {
  const lab::cSaleSplit split = whole ? lab::SplitSale(n, price) : lab::cSaleSplit{1, price, price};
  for (int k = 0; k < split.flights; ++k) {
    const int amount = k == split.flights - 1 ? split.lastAmount : split.amount;
    const float delay = whole ? 0.1f * static_cast<float>(k) : 0.0f;
    new cFxAFlyImage(this, imageFile, start, kMoneyTarget, TString("money"), TString("Add"), amount, delay,
                     TString(), TString(), TString(kEffectHolder), endScale);
  }
}

void cSellScreen::SellOne(TString name, TString imageFile, float x, float y, int index) {
  const int held = garden::Count(name);
  if (held == 1 && garden::Count("hint_group_lab") == 1) return;
  if (held <= 0) return;
  int price = 0;
  if (!PotionPrice(index, price)) return;
  FlyCoins(imageFile, TVec2(x, y), 1, price, false, 1.0f);
  garden::Remove(name, 1);
  UpdateDisplays();
}

void cSellScreen::SellAll(TString name, TString imageFile, float x, float y, int index) {
  const int held = garden::Count(name);
  if (held == 1 && garden::Count("hint_group_lab") == 1) return;
  if (held <= 0) return;
  int price = 0;
  if (!PotionPrice(index, price)) return;
  FlyCoins(imageFile, TVec2(x, y), held, price, true, 1.0f);
  garden::Remove(name, garden::Count(name));
  UpdateDisplays();
}

void cSellScreen::SellOneFlower(TString name, TString imageFile, float x, float y, int index) {
  if (garden::Count(name) <= 0) return;
  int price = 0;
  if (!BudPrice(index, price)) return;
  FlyCoins(imageFile, TVec2(x, y), 1, price, false, 0.5f);
  garden::Remove(TString("bud_collected"), 1);
  garden::Remove(name, 1);
  UpdateDisplays();
}

void cSellScreen::SellAllFlower(TString name, TString imageFile, float x, float y, int index) {
  int price = 0;
  if (!BudPrice(index, price)) return;
  const int held = garden::Count(name);
  if (held > 0) {
    FlyCoins(imageFile, TVec2(x, y), held, price, true, 0.5f);
    garden::Remove(TString("bud_collected"), held);
    garden::Remove(name, held);
  }
  UpdateDisplays();
}
