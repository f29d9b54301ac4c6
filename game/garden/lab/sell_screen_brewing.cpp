// The laboratory screen's potion slots: binding a slot's windows, showing
// its recipe against the buds held, and brewing a potion onto its shelf.
#include "game/garden/lab/sell_screen.h"

#include <algorithm>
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
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/lab_sales.h"
#include "game/garden/lab/sell_screen_parts.h"
#include "game/garden/quests/quest.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

namespace {

// Per bud kind, in bud order: the variable that locks its flower level, its
// picture (the garden's number for %d) and its row in the bud column.
const char* const kLockNames[lab::kBudKinds] = {
    "lock_camomile_lvl_1",   "lock_camomile_lvl_2",   "lock_camomile_lvl_3",
    "lock_cornflower_lvl_1", "lock_cornflower_lvl_2", "lock_cornflower_lvl_3",
    "lock_rose_lvl_1",       "lock_rose_lvl_2",       "lock_rose_lvl_3"};
// Both tables are indexed directly with the result of lab::BudIndex, so their rows must stay in
// that order, and each picture must keep exactly one %d for GetBudTexture to fill.
const char* const kBudPictures[lab::kBudKinds] = {
    "game/garden_%d/camomile/flower_01",   "game/garden_%d/camomile/flower_02",
    "game/garden_%d/camomile/flower_03",   "game/garden_%d/cornflower/flower_01",
    "game/garden_%d/cornflower/flower_02", "game/garden_%d/cornflower/flower_03",
    "game/garden_%d/rose/flower_01",       "game/garden_%d/rose/flower_02",
    "game/garden_%d/rose/flower_03"};

// The centre of a rectangle, halved in integers.
TVec2 CentreOf(const TRect& r) {
  // Half the size is added to the near edge, so an odd width rounds down: left 10 and right 15
  // give 10 + 5 / 2 = 12.
  return TVec2(static_cast<float>(r.left + (r.right - r.left) / 2),
               static_cast<float>(r.top + (r.bottom - r.top) / 2));
}

// Seconds as "%f" writes them, whatever the locale.
std::string FormatSeconds(double seconds) {
  char buffer[64];
  // std::to_chars writes no closing zero, so the string is built from the range up to result.ptr.
  // For example, 0.5 gives "0.500000", with a point even where the locale would write a comma.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

// The scale that fits a bud's picture into the height of its recipe line
// (never enlarged; a line without a ground shows the picture as it is).
float IconScale(const TTexture* texture, const TWindow* line) {
  // The texture may be null when neither the icon nor the bud's picture was found; the scale of 1
  // then means nothing.
  if (!texture || !line) return 1.0f;
  const TRect& r = line->GetRect();
  const int side = texture->GetWidth() > texture->GetHeight() ? texture->GetWidth() : texture->GetHeight();
  const int room = r.bottom - r.top;
  if (side <= 0 || room <= 0 || room >= side) return 1.0f;
  return static_cast<float>(room) / static_cast<float>(side);
}

}  // namespace

using namespace lab_screen;

// ---- potion slots -----------------------------------------------------------------------

int cSellScreen::GetSlotIndex(const TString& slotName) {
  // An unknown name falls back to slot 0, so a caller that must refuse one has to ask SlotNumber
  // first, as AssemblyPotion does.
  const int n = SlotNumber(slotName);
  return n > 0 ? n - 1 : 0;
}

PotionSlot& cSellScreen::GetSlot(const TString& slotName) { return slots_[GetSlotIndex(slotName)]; }

int cSellScreen::SlotNumber(const TString& slotName) {
  // The whole name is compared, so "Slot10" is not taken for "Slot1"; it gives 0.
  for (int n = 1; n <= lab::kPotionCount; ++n)
    if (slotName == TString::Format("Slot%d", n)) return n;
  return 0;
}

TString cSellScreen::GetBudTexture(const TString& bud) {
  const int index = lab::BudIndex(bud);
  return index < 0 ? TString() : TString::Format(kBudPictures[index], garden::Count("curr_garden"));
}

TString cSellScreen::GetRecipeIcon(const TString& bud) {
  return lab::BudIndex(bud) < 0 ? TString() : TString::Format("game/common/laboratory/recipe_%s", bud);
}

TWindow* cSellScreen::KindChild(const TString& name, TWindowClassId kind, bool required, TWindow* within) {
  TWindow* child = within ? within->FindChild(name, -1) : nullptr;
  // This also runs when the slot's window exists but lacks the child, so a slot's part may sit
  // elsewhere on the screen. A child of the wrong kind found in the slot's window ends the search,
  // however: the whole screen is not tried for a better match.
  if (!child) child = FindChild(name, -1);
  if (!child) {
    if (required)
      LogOnce(name.CStr(),
              TString::Format("laboratory: the screen has no child \"%s\"; it is skipped", name));
    return nullptr;
  }
  // Callers static_cast the result to the kind they asked for, so this test is what makes those
  // casts valid. A caller that passes null must not cast.
  if (kind && !child->IsKindOf(kind)) {
    // The "kind:" prefix gives this message a key of its own, so an earlier "no child" message for
    // the same name does not silence it.
    LogOnce(
        std::string("kind:") + name.CStr(),
        TString::Format("laboratory: the child \"%s\" is a %s, not the kind the slot needs; it is skipped",
                        name, child->ClassName()));
    return nullptr;
  }
  return child;
}

// Flights to and from a slot and its click effect all use this point. It needs a bound button:
// after ClearSlot it would give (0, 0), so callers test the button first.
TVec2 cSellScreen::ButtonCentre(const PotionSlot& slot) const {
  if (!slot.button) return TVec2(0.0f, 0.0f);
  return CentreOf(slot.button->GetScreenRect());
}

bool cSellScreen::CauldronPoint(TVec2& at) {
  TWindow* boiler = Child("boiler");
  if (!boiler) return false;
  const TRect& r = boiler->GetRect();
  // Buds drop to a point 40 below the boiler's top edge, midway across, rather than to its centre.
  // When there is no boiler, the function returns false and leaves the point unset.
  at = TVec2(static_cast<float>(r.left + (r.right - r.left) / 2), static_cast<float>(r.top + 40));
  return true;
}

void cSellScreen::BindSlot(const TString& slotName) {
  if (quiet_) return;
  PotionSlot& slot = GetSlot(slotName);
  // During construction the slot's windows do not exist yet, so the script builds them first, with
  // a call such as CreateSlot3(120) for a cost of 120. The searches below must come after it.
  // Later calls find windows that are already there.
  if (creating_) {
    if (TWindowManager* windows = TWindowManager::GetInstance())
      windows->DoLuaStringInWindow(this, TString::Format("Create%s(%d)", slotName, slot.cost));
  }
  slot.slotWindow = KindChild(slotName, nullptr, true);
  slot.button = static_cast<cButtonExt*>(
      KindChild(TString::Format("button%s", slotName), cButtonExt::GetCreator(), true, slot.slotWindow));
  slot.recipeWindow = KindChild(TString::Format("recipe%s", slotName), nullptr, true, slot.slotWindow);
  slot.progress = static_cast<cWndProgressV*>(KindChild(TString::Format("pic_progress%s", slotName),
                                                        cWndProgressV::GetCreator(), true, slot.slotWindow));
  slot.holder = static_cast<TImage*>(
      KindChild(TString::Format("holder%s", slotName), TImage::GetCreator(), true, slot.slotWindow));
  slot.questSparkle = static_cast<cWndFxSprite*>(KindChild(
      TString::Format("quest_sparkle_%s", slotName), cWndFxSprite::GetCreator(), false, slot.slotWindow));
  // ClearSlot hides the window when a potion is finished, so binding has to show it again.
  if (slot.slotWindow) slot.slotWindow->SetVisible(true);
  if (slot.button) slot.button->Update();
  if (slot.button && slot.clickEffect) slot.clickEffect->locus.value = ButtonCentre(slot);
  // The refresh can finish a potion and end in ClearSlot, which sets slot.button to null. That is
  // why the button is tested again below instead of relying on the earlier test.
  RefreshSlot(slotName);
  if (slot.button) {
    slot.button->Activate();
    // While the tutorial asks to sell buds no potion can be pressed.
    if (garden::Count("hint_sell_buds") == 1) slot.button->Deactivate();
  }
}

void cSellScreen::RefreshSlot(const TString& slotName) {
  PotionSlot& slot = GetSlot(slotName);
  const int index = GetSlotIndex(slotName);
  // A slot that is not bound, or that ClearSlot has just let go, is left alone until BindSlot
  // finds its windows again.
  if (!slot.slotWindow) return;
  auto* glow = static_cast<cBitmapVisual*>(
      KindChild(TString::Format("glow_%s", slotName), cBitmapVisual::GetCreator(), true, slot.slotWindow));
  TWindow* questGlow =
      KindChild(TString::Format("quest_glow_%s", slotName), TImage::GetCreator(), true, slot.slotWindow);
  cWndFxSprite* questSparkle = slot.questSparkle;
  // Every place starts hidden, the seventh too: a place left over from an
  // earlier refresh would show a bud the recipe no longer lacks.
  for (int place = 1; place <= kRecipePlaces; ++place)
    if (TWindow* back = KindChild(TString::Format("back%d%s", place, slotName), TImage::GetCreator(), true,
                                  slot.slotWindow))
      back->SetVisible(false);
  // A potion the garden's workbook gives no recipe is not the garden's:
  // neither its slot nor its place on the shelf shows (a padlock there
  // would never open).
  if (slot.recipe.empty()) {
    // The early return skips the assignment further down, so an old true value has to be cleared
    // here.
    slot.canBrew = false;
    slot.slotWindow->SetVisible(false);
    if (glow) glow->SetVisible(false);
    if (questGlow) questGlow->SetVisible(false);
    const int number = SlotNumber(slotName);
    if (number > 0) HideShelfPlace(TString::Format("potion_%d", number));
    return;
  }

  bool unlocked = true;
  // The first bud the recipe takes of a flower level still closed.
  TString closedBud;
  // Both flags start true and the loop can only lower them: one ingredient short in storage ends
  // canBrew, and one not fully put in ends finished. Ingredients already complete affect neither.
  bool canBrew = slot.button != nullptr && !slot.recipe.empty();
  bool finished = !slot.recipe.empty();
  // The sums are 64 bits wide, so adding several int counts cannot overflow.
  int64_t needSum = 0, putSum = 0;
  int places = 0;
  for (auto it = slot.recipe.rbegin(); it != slot.recipe.rend(); ++it) {
    const TString& bud = it->first;
    const int need = it->second;
    const int budIndex = lab::BudIndex(bud);
    // A lock variable of 0 means the level is open. Once one closed level is found the test stops,
    // so closedBud keeps the first one met in this reverse walk. A name that is no known bud locks
    // nothing.
    if (unlocked && budIndex >= 0) {
      unlocked = garden::Count(kLockNames[budIndex]) == 0;
      if (!unlocked) closedBud = bud;
    }
    // The place advances only when an ingredient is still missing, so the lines close up: of three
    // ingredients with the middle one complete, the others take places 1 and 2.
    const int place = places + 1;
    TWindow* back =
        KindChild(TString::Format("back%d%s", place, slotName), TImage::GetCreator(), true, slot.slotWindow);
    auto* ingredient = static_cast<TImage*>(
        KindChild(TString::Format("ingr%d%s", place, slotName), TImage::GetCreator(), true, slot.slotWindow));
    TWindow* countWindow =
        KindChild(TString::Format("count%d%s", place, slotName), nullptr, true, slot.slotWindow);
    TText* count = countWindow ? countWindow->CastToText() : nullptr;
    TWindow* pointer = KindChild(TString::Format("pointer%d%s", place, slotName), TImage::GetCreator(), true,
                                 slot.slotWindow);
    TWindow* cross =
        KindChild(TString::Format("cross%d%s", place, slotName), TImage::GetCreator(), true, slot.slotWindow);
    TWindow* have = KindChild(TString::Format("have%d%s", place, slotName), nullptr, true, slot.slotWindow);
    // The counter's name is the slot's name followed directly by the bud's. AssemblyPotion sends
    // its rises to the same name and ClearSlot resets it, so the three must build it alike.
    const int put = garden::Count(TString::Format("%s%s", slotName, bud));
    // Both sums are taken before complete ingredients are skipped, otherwise the progress gauge
    // would fall as ingredients were finished.
    needSum += need;
    putSum += put;
    for (TWindow* w : {pointer, cross, have})
      if (w) w->SetVisible(false);
    if (put >= need) continue;  // complete: takes no place
    finished = false;
    if (ingredient) {
      // The bud's recipe icon, which shows its level (the bud's own picture
      // shrunk to the line's height does not), else its picture.
      std::shared_ptr<TTexture> texture;
      if (cResourceManager* resources = cResourceManager::FindInstance()) {
        texture = resources->GetTexture(GetRecipeIcon(bud));
        if (!texture) texture = resources->GetTexture(GetBudTexture(bud));
      }
      ingredient->SetTexture(texture, IconScale(texture.get(), back));
    }
    const int missing = need - put;
    if (count) count->SetText(Caption("black_outline", missing));
    const int held = garden::Count(bud);
    // With 5 needed and 2 put in, 3 are missing: 3 or more in storage show the pointer and a green
    // count, none shows the cross and a red count, and 1 or 2 show an orange count without a mark.
    if (held >= missing) {
      if (pointer) pointer->SetVisible(true);
      if (count) count->SetColor(TColor(0.0f, 1.0f, 0.0f, 1.0f));
    } else if (held <= 0) {
      canBrew = false;
      if (cross) cross->SetVisible(true);
      if (count) count->SetColor(TColor(1.0f, 0.0f, 0.0f, 1.0f));
    } else {
      canBrew = false;
      if (count) count->SetColor(TColor(1.0f, 0.4f, 0.0f, 1.0f));
    }
    if (back) back->SetVisible(true);
    places = place;
  }
  if (slot.recipeWindow) {
    // The scroll's top moves 70 for each line: three lines put it at 0, one line at 140 and four
    // lines at -70.
    if (TWindow* scroll = slot.recipeWindow->FindChild(TString("recipe_name_top_scroll"), -1))
      scroll->SetPosition(0, 70 * (3 - places));
    else
      LogOnce("scroll" + std::string(slotName.CStr()),
              TString::Format("laboratory: the recipe of %s has no \"recipe_name_top_scroll\"", slotName));
  }
  if (slot.button) slot.button->SetVisible(unlocked);
  if (glow) glow->SetVisible(canBrew);
  slot.canBrew = canBrew;
  // A refresh only raises this flag, so a slot that cannot brew does not undo what another slot
  // reported. Clearing it is up to whoever starts a new round of refreshes.
  if (canBrew) brewable_ = true;
  // The tutorial brews in the first slot: its press step says "you have the
  // buds" only while storage and the buds already on their way cover the
  // recipe, and asks the player to gather them otherwise.
  if (index == 0) {
    bool ready = slot.button != nullptr && unlocked && !slot.recipe.empty();
    // Buds count wherever they are: with 4 needed, 1 in storage, 2 put in and 1 rising make the
    // slot ready. Leaving out the rising ones would make the state drop to 0 during a brew.
    for (const auto& [bud, need] : slot.recipe) {
      const TString counter = TString::Format("%s%s", slotName, bud);
      if (static_cast<int64_t>(garden::Count(bud)) + garden::Count(counter) + RisingTo(counter) < need)
        ready = false;
    }
    // Told only when it changes: every notice shows a waiting hint again.
    static const TString& readyName = *new TString(kFirstPotionReady);
    if (garden::Count(readyName) != (ready ? 1 : 0)) garden::SetCount(readyName, ready ? 1 : 0);
  }

  // GetSlot answers an unknown name with the first slot. The number stays 0 for such a name, so no
  // shelf place or "_enabled" variable is touched under a wrong potion.
  const int number = SlotNumber(slotName);
  const TString potion = number > 0 ? TString::Format("potion_%d", number) : TString();
  if (!potion.IsEmpty()) ShowShelfPlace(potion, closedBud);
  if (unlocked && !potion.IsEmpty()) garden::SetCount(TString::Format("%s_enabled", potion).CStr(), 1);
  const TString wanted = ActiveQuestItem();
  const bool asked = !wanted.IsEmpty() && wanted == potion;
  if (questGlow) questGlow->SetVisible(asked);
  if (questSparkle) {
    if (asked)
      questSparkle->Start();
    else
      questSparkle->Stop();
  }
  // The gauge shows buds put in over buds needed, so 3 of 6 gives 0.5; a total need of 0 gives 0
  // instead of a division by zero.
  if (slot.progress)
    slot.progress->_Fill(
        needSum > 0 ? static_cast<float>(static_cast<double>(putSum) / static_cast<double>(needSum)) : 0.0f);

  if (finished && slot.button) {
    TVec2 shelf(0.0f, 0.0f);
    if (TWindow* place = Child(TString::Format("potion_%d", index + 1).CStr()))
      shelf = CentreOf(place->GetRect());
    // The flight has to be made before ClearSlot, because ButtonCentre needs the button that
    // ClearSlot forgets. It carries one potion for the shelf's counter and the slot's name. When
    // quiet, its sound names are empty.
    new cFxAFlyImage(this, slot.shelfPicture, ButtonCentre(slot), shelf,
                     TString::Format("potion_%d", index + 1), slotName, 1, 0.0f,
                     TString(quiet_ ? "" : kPotionCompletedSound), TString(quiet_ ? "" : kPotionFliesSound),
                     TString(kEffectHolder), 1.0f);
    // Clearing the counters and windows at once keeps the next refresh from finding the recipe
    // still complete and sending a second potion.
    ClearSlot(slotName);
  }
}

void cSellScreen::HideShelfPlace(const TString& potion) {
  // Each pattern takes the potion's name once, giving "held_potion_3" or "potion_3_locked".
  // FindChild is used instead of Child so that a screen without some of these parts logs nothing.
  for (const char* part :
       {"%s", "held_%s", "price_%s", "price_%s_shadow", "sell_%s", "%s_locked", "%s_quest_tag"})
    if (TWindow* window = FindChild(TString::Format(part, potion), -1)) window->SetVisible(false);
}

void cSellScreen::ShowShelfPlace(const TString& potion, const TString& closedBud) {
  // Optional children: a screen without them shows every place alike.
  const TString lockedName = TString::Format("%s_locked", potion);
  TWindow* locked = FindChild(lockedName, -1);
  TWindow* pair = FindChild(TString::Format("sell_%s", potion), -1);
  TWindow* reason = FindChild(TString::Format("%s_lock_reason", potion), -1);
  const bool closed = !closedBud.IsEmpty();
  if (locked) locked->SetVisible(closed);
  // What is held of it can still be sold.
  if (pair && locked) pair->SetVisible(!closed || garden::Count(potion) > 0);
  // For an open potion closedBud is empty, which clears a reason left from when it was locked.
  if (TText* text = reason ? reason->CastToText() : nullptr) text->SetText(closedBud);
}

void cSellScreen::ClearSlot(const TString& slotName) {
  PotionSlot& slot = GetSlot(slotName);
  for (const auto& [bud, need] : slot.recipe) {
    const TString counter = TString::Format("%s%s", slotName, bud);
    // With a recipe of 4 and a counter of 6, 2 buds go back. They are added to both the bud's
    // count and "bud_collected", because AssemblyPotion takes them from both.
    const int put = garden::Count(counter);
    if (put > need) {
      // Buds beyond the recipe (a restored state) go back to storage.
      const int excess = put - need;
      LogPrintf("laboratory: %s held %d more of \"%s\" than its recipe takes; they go back to storage",
                slotName, excess, bud);
      garden::Supply(bud, excess);
      garden::Supply(TString("bud_collected"), excess);
    }
    garden::SetCount(counter.CStr(), 0);
  }
  if (slot.slotWindow) slot.slotWindow->SetVisible(false);
  // With slotWindow null, RefreshSlot and AssemblyPotion both return early, so the slot rests
  // until BindSlot runs again.
  slot.ForgetWindows();
}

void cSellScreen::OnPotionArrived(const TString& potion, const TVec2& target) {
  if (quiet_) return;
  LogPrintf("laboratory: %s brewed and on its shelf (%d held)", potion, garden::Count(potion));
  garden::Supply(TString("potions_assembled"), 1);
  // The tutorial's press step is done once its potion is on the shelf.
  if (potion == "potion_1") {
    for (const auto& [make, press] :
         {std::pair<const char*, const char*>{"hint_potion_make", "hint_click_potion"},
          {"hint_potion_make_2", "hint_click_potion_2"}}) {
      // Only the tutorial step whose press hint is at 1 is closed; a first potion brewed at
      // another time leaves both pairs as they are.
      if (garden::Count(press) != 1) continue;
      garden::SetCount(press, 0);
      garden::SetCount(make, 0);
    }
  }
  for (int i = 0; i < kLeavesPerPotion; ++i) MakeLeaf(target.x, target.y, -25.0f, 25.0f, -25.0f, 25.0f);
}

int cSellScreen::RisingTo(const TString& counter) {
  long long rising = 0;
  cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& flight) {
    // The drop into the cauldron carries an amount of 0 and only the rise carries the buds, so
    // each bud is counted once. The owner test leaves out flights started by others.
    if (flight.GetOwner() == this && flight.GetCounterName() == counter && flight.GetAmount() > 0)
      rising += flight.GetAmount();
  });
  // The sum is kept in a wider type and capped, so the conversion to int cannot wrap to a negative
  // count.
  return rising > INT32_MAX ? INT32_MAX : static_cast<int>(rising);
}

TString cSellScreen::LabBrewTakesQuestBuds(TString slotName) {
  if (SlotNumber(slotName) == 0) return TString();
  cQuestManager* quests = cQuestManager::FindInstance();
  const cQuest* quest = quests ? quests->GetActiveQuest() : nullptr;
  // Only an accepted quest matters; one that is merely active in another state raises no question.
  if (!quest || quest->GetState() != cQuest::kAccepted) return TString();
  const TString item = quest->GetItemName();
  const PotionSlot& slot = GetSlot(slotName);
  for (const auto& [bud, need] : slot.recipe) {
    if (bud != item) continue;
    const TString counter = TString::Format("%s%s", slotName, bud);
    const int64_t missing = static_cast<int64_t>(need) - garden::Count(counter) - RisingTo(counter);
    const int64_t held = garden::Count(bud);
    // The amount matches what a press would send: the missing buds, limited by storage and never
    // below 0. If the quest asks for 5, 6 are held and 3 are missing, the press takes 3 and leaves
    // 3, so the bud is returned. A press that takes none never asks.
    const int64_t taken = std::min(held, std::max<int64_t>(missing, 0));
    if (taken > 0 && held - taken < quest->GetRequestedCount()) return bud;
  }
  return TString();
}

// A press sends whatever storage holds towards the recipe, even if that is not enough to finish
// it. Buds leave storage now but reach the slot's counters by flight; RefreshSlot makes the potion
// once every counter meets its need.
void cSellScreen::AssemblyPotion(TString slotName) {
  if (SlotNumber(slotName) == 0) {
    LogPrintf("laboratory: there is no slot \"%s\" to brew in; nothing happens", slotName);
    return;
  }
  PotionSlot& slot = GetSlot(slotName);
  // The click effect comes before the cooldown test, so a press during the rest still gets a
  // visible answer.
  if (slot.clickEffect) slot.clickEffect->Activate();
  if (!slot.slotWindow || slot.cooldown > 0.0f) return;
  if (!slot.button) return;  // not brewable without its button
  TVec2 cauldron;
  // This check comes before any bud is taken, so a screen without a boiler loses no goods and
  // starts no cooldown.
  if (!CauldronPoint(cauldron)) return;
  const TVec2 target = ButtonCentre(slot);
  int64_t sent = 0;
  for (auto it = slot.recipe.rbegin(); it != slot.recipe.rend(); ++it) {
    const TString& bud = it->first;
    const TString counter = TString::Format("%s%s", slotName, bud);
    // Buds still rising to the slot count as put in: a second press does
    // not send them again.
    const int64_t put = static_cast<int64_t>(garden::Count(counter)) + RisingTo(counter);
    int64_t remaining = static_cast<int64_t>(it->second) - put;
    int64_t held = garden::Count(bud);
    TVec2 from(0.0f, 0.0f);
    if (TWindow* budWindow = Child(bud.CStr())) from = CentreOf(budWindow->GetRect());
    const TString picture = GetBudTexture(bud);
    int64_t k = 0;
    int d = 0;
    while (held > 0 && remaining > 0) {
      // k counts the buds already sent. With 12 needed and 20 held, five go singly and then 7
      // together; with only 8 held, the batch is 3 and 4 stay missing for a later press.
      const int64_t batch = k < kSingleBuds ? 1 : (remaining < held ? remaining : held);
      k += batch;
      d += 1;
      held -= batch;
      remaining -= batch;
      // d starts again for each ingredient, so different buds drop side by side. The first drop
      // leaves at 0.07 s and the sixth at 0.42 s, with its rise at 1.42 s.
      const float delay = static_cast<float>(kDropStep * d);
      // This first leg is for show: it has no counter and an amount of 0. The second leg delivers
      // the batch.
      new cFxAFlyImage(this, picture, from, cauldron, TString(), TString(), 0, delay, TString(), TString(),
                       TString(kEffectHolder), 0.5f);
      new cFxAFlyImage(this, picture, cauldron, target, counter, TString("Add"), static_cast<int>(batch),
                       static_cast<float>(kDropStep * d + kRiseDelay), TString(), TString(),
                       TString(kEffectHolder), 0.5f);
      // Storage is reduced at launch, not on arrival, so the same buds cannot be sold or sent
      // again while in the air. RisingTo accounts for them until they land.
      garden::Remove(bud, static_cast<int>(batch));
      garden::Remove(TString("bud_collected"), static_cast<int>(batch));
    }
    sent += k;
  }
  // The rest begins even if nothing was sent, so repeated presses on an empty store are held back
  // too.
  slot.cooldown = kBrewCooldown;
  if (sent > 0 && !quiet_) {
    // These two flights have no picture, path or amount; they serve as delayed sounds, at 0.6 s
    // and 0.85 s.
    new cFxAFlyImage(this, TString(), TVec2(0.0f, 0.0f), TVec2(0.0f, 0.0f), TString(), TString(), 0, 0.6f,
                     TString(kCauldronWorksSound), TString(), TString(kEffectHolder), 1.0f);
    new cFxAFlyImage(this, TString(), TVec2(0.0f, 0.0f), TVec2(0.0f, 0.0f), TString(), TString(), 0, 0.85f,
                     TString(kCauldronReleasesSound), TString(), TString(kEffectHolder), 1.0f);
    if (cauldron_) {
      // The text run is "gTime = 0; gDelayTime = 0.500000;". It is set before Activate so that a
      // repeated brew starts with both values fresh.
      cauldron_->RunScriptText(TString(("gTime = 0; gDelayTime = " + FormatSeconds(0.5) + ";").c_str()));
      cauldron_->Activate();
    }
    if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(kBlossomsSound));
  }
  UpdateDisplays();
}
