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
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/lab_sales.h"
#include "game/garden/quests/quest.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

namespace {

// The seven script functions, in binding order.
const char* const kGlobals[] = {"SellOne",        "SellAll",        "SellOneFlower", "SellAllFlower",
                                "AssemblyPotion", "LabUpdateMouse", "LabResetMouse"};
// The game variables the screen listens to.
const char* const kListened[] = {"money", "potion_1", "hint_sell_buds"};
const char* const kEffectHolder = "effect";
const char* const kEffectPool = "laboratory";
const char* const kLeafTexture = "game/common/particle_white_circle";
const char* const kLeafCurves = "curves/fx_leaf.xml";

cContextManager* Vars() { return cContextManager::GetInstance(); }

// Per bud kind, in bud order: the variable that locks its flower level, its
// picture (the garden's number for %d) and its row in the bud column.
const char* const kLockNames[lab::kBudKinds] = {
    "lock_camomile_lvl_1",   "lock_camomile_lvl_2",   "lock_camomile_lvl_3",
    "lock_cornflower_lvl_1", "lock_cornflower_lvl_2", "lock_cornflower_lvl_3",
    "lock_rose_lvl_1",       "lock_rose_lvl_2",       "lock_rose_lvl_3"};
const char* const kBudPictures[lab::kBudKinds] = {
    "game/garden_%d/camomile/flower_01",   "game/garden_%d/camomile/flower_02",
    "game/garden_%d/camomile/flower_03",   "game/garden_%d/cornflower/flower_01",
    "game/garden_%d/cornflower/flower_02", "game/garden_%d/cornflower/flower_03",
    "game/garden_%d/rose/flower_01",       "game/garden_%d/rose/flower_02",
    "game/garden_%d/rose/flower_03"};
const int kBudRows[lab::kBudKinds] = {150, 205, 260, 345, 400, 460, 540, 600, 645};

// The centre of a rectangle, halved in integers.
TVec2 CentreOf(const TRect& r) {
  return TVec2(static_cast<float>(r.left + (r.right - r.left) / 2),
               static_cast<float>(r.top + (r.bottom - r.top) / 2));
}

// Seconds as "%f" writes them, whatever the locale.
std::string FormatSeconds(double seconds) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

int Count(const TString& name) {
  cContextManager* vars = Vars();
  return vars ? vars->GetCount(name) : 0;
}
int Count(const char* name) { return Count(TString(name)); }

void Set(const char* name, int value) {
  if (cContextManager* vars = Vars()) vars->SetItemCount(TString(name), value);
}

void Supply(const TString& name, int amount) {
  if (cContextManager* vars = Vars()) vars->SupplyItem(name, amount);
}

void Remove(const TString& name, int amount) {
  if (cContextManager* vars = Vars()) vars->RemoveItem(name, amount);
}

// The item the active quest asks for; empty without one.
TString ActiveQuestItem() {
  cQuestManager* quests = cQuestManager::FindInstance();
  cQuest* quest = quests ? quests->GetActiveQuest() : nullptr;
  return quest ? quest->GetItemName() : TString();
}

std::shared_ptr<cSpriteHolder> EffectHolder() {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(TString(kEffectHolder)) : nullptr;
}

TString Caption(const char* label, int value) {
  TStringTable* table = GetStringTable();
  const TString number = TString::Format("%d", value);
  return table ? table->GetString(TString(label), number) : number;
}

// The scale that fits a bud's picture into the height of its recipe line
// (never enlarged; a line without a ground shows the picture as it is).
float IconScale(const TTexture* texture, const TWindow* line) {
  if (!texture || !line) return 1.0f;
  const TRect& r = line->GetRect();
  const int side = texture->GetWidth() > texture->GetHeight() ? texture->GetWidth() : texture->GetHeight();
  const int room = r.bottom - r.top;
  if (side <= 0 || room <= 0 || room >= side) return 1.0f;
  return static_cast<float>(room) / static_cast<float>(side);
}

// A leaf of a sparkle: the y offset is drawn before the x offset, then the
// curve folder; the draws go into named locals so their order is fixed.
void MakeLeaf(float left, float top, float xFrom, float xTo, float yFrom, float yTo) {
  const float y = RandRangeFloat(yFrom, yTo);
  const float x = RandRangeFloat(xFrom, xTo);
  const int folder = RandRange(0, 2);
  new cFxParticle(TVec2(left + x, top + y), TString(kLeafTexture), TString(kLeafCurves),
                  TString::Format("%d", folder), TString(kEffectHolder), 0, 0.0f);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

TWindow* cSellScreen::Creator() { return new cSellScreen(); }

cSellScreen::cSellScreen() {
  BindScriptFunctions();
  const int garden = Count("curr_garden");
  workbook_.Load(TString::Format("config/world%d/slots.xml", garden));

  cauldron_ = TFxSprite::Create(kCauldronLayer, TString("fx/boiler.lua"), TString(kEffectPool));
  if (cauldron_) {
    cauldron_->Deactivate();
    cauldron_->locus.value = TVec2(0.0f, 0.0f);
    cauldron_->locusPinned = true;
    if (auto holder = EffectHolder())
      holder->AddSprite(cauldron_);
    else
      LogOnce("world", TString("laboratory: there is no world; its effects are not shown"));
  }
}

void cSellScreen::BindScriptFunctions() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogWrite("laboratory: no window script; its script functions are not bound");
    return;
  }
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  TLuaBindingScope& b = *bindings_;
  b.Bind(kGlobals[0], this, &cSellScreen::SellOne);
  b.Bind(kGlobals[1], this, &cSellScreen::SellAll);
  b.Bind(kGlobals[2], this, &cSellScreen::SellOneFlower);
  b.Bind(kGlobals[3], this, &cSellScreen::SellAllFlower);
  b.Bind(kGlobals[4], this, &cSellScreen::AssemblyPotion);
  b.Bind(kGlobals[5], this, &cSellScreen::LabUpdateMouse);
  b.Bind(kGlobals[6], this, &cSellScreen::LabResetMouse);
}

void cSellScreen::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (cContextManager* vars = Vars()) {
    for (const char* name : kListened) vars->AddListener(TString(name), this);
    listening_ = true;
  }

  // The storage gauge: the bar is a child of the back and draws with it.
  gaugeBar_ = cSpriteExt::CreateTextured(10, TString("game/common/progress/storage_progress_bar"));
  gaugeBack_ = cSpriteExt::CreateTextured(11, TString("game/common/progress/storage_progress_back"));
  const TString where = style ? style->GetString("storage_progress_position", TString()) : TString();
  gaugeBack_->SetPositionPoint(ParsePoint(where, TPoint(0, 0)));
  gaugeBack_->AddChild(gaugeBar_);
  gaugeBack_->SetOffset(TVec2(0.0f, 0.0f));
  gaugeBar_->SetOffset(TVec2(0.0f, 0.0f));
  gaugeBar_->GetRect(barRect_, gaugeBar_->GetDrawSpec(), 0);

  LoadPotions();
  LoadBudPrices();

  const cSheet& potions = workbook_.GetSheet(TString("Potions"));
  const int rows = potions.RowCount() - 1 < lab::kPotionCount ? potions.RowCount() - 1 : lab::kPotionCount;
  for (int n = 1; n <= rows; ++n) {
    SetCaption(TString::Format("price_potion_%d", n).CStr(), slots_[n - 1].cost);
    SetCaption(TString::Format("price_potion_%d_shadow", n).CStr(), slots_[n - 1].cost);
  }

  for (int n = 1; n <= lab::kPotionCount; ++n) BindSlot(TString::Format("Slot%d", n));
  UpdateDisplays();

  SetTimer(kUpdatePeriodMs, true, true, false);

  if (TWindow* boiler = Child("boiler")) {
    const TRect& r = boiler->GetRect();
    const TVec2 at(static_cast<float>(r.left + (r.right - r.left) / 2), static_cast<float>(r.top + 40));
    if (cauldron_) cauldron_->locus.value = at;
  }

  // Only the tag of the potion the active quest asks for stays as made.
  const TString wanted = ActiveQuestItem();
  for (int n = 1; n <= lab::kPotionCount; ++n) {
    const TString potion = TString::Format("potion_%d", n);
    if (!wanted.IsEmpty() && wanted == potion) continue;
    if (TWindow* tag = Child(TString::Format("%s_quest_tag", potion).CStr())) tag->SetVisible(false);
  }

  if (cContextManager* vars = Vars()) vars->NotifyAll();
  creating_ = false;
}

// ---- teardown ---------------------------------------------------------------------------

cSellScreen::~cSellScreen() {
  Set("pnl_sell_screen_state", 0);
  if (cContextManager* vars = Vars(); vars && listening_)
    for (const char* name : kListened) vars->RemoveListener(TString(name), this);
  listening_ = false;
  quiet_ = true;
  // The window tree takes the children down first: no slot keeps one.
  for (PotionSlot& slot : slots_) {
    slot.slotWindow = nullptr;
    slot.button = nullptr;
    slot.recipeWindow = nullptr;
    slot.holder = nullptr;
    slot.progress = nullptr;
    slot.questSparkle = nullptr;
  }
  // The prompt to sell buds belongs to the visit that raised it: left open
  // (another hint took its place before its OK), it would keep the potion
  // buttons off on every later visit.
  if (Count("hint_sell_buds") == 1) Set("hint_sell_buds", 2);
  if (bindings_) bindings_->Unbind();
  bindings_.reset();
  ResumeFXPool(TString());
  if (auto holder = EffectHolder()) {
    for (PotionSlot& slot : slots_)
      if (slot.clickEffect) holder->RemoveSprite(slot.clickEffect);
    if (cauldron_) holder->RemoveSprite(cauldron_);
  }
  // Coins still in the air credit their money now, quietly.
  DeleteLabEffects();
  gaugeBack_.reset();
  gaugeBar_.reset();
  cauldron_.reset();
  for (PotionSlot& slot : slots_) slot = PotionSlot();
}

// ---- children ---------------------------------------------------------------------------

void cSellScreen::LogOnce(const std::string& key, const TString& text) {
  if (logged_.insert(key).second) LogWrite(text);
}

TWindow* cSellScreen::Child(const char* name) {
  TWindow* child = FindChild(TString(name), -1);
  if (!child)
    LogOnce(name, TString::Format("laboratory: the screen has no child \"%s\"; it is skipped", name));
  return child;
}

TText* cSellScreen::TextChild(const char* name) {
  TWindow* child = Child(name);
  if (!child) return nullptr;
  TText* text = child->CastToText();
  if (!text)
    LogOnce(std::string("text:") + name,
            TString::Format("laboratory: the child \"%s\" is not a text window; it is skipped", name));
  return text;
}

void cSellScreen::SetCaption(const char* name, int value) {
  if (TText* text = TextChild(name)) text->SetText(Caption("caption_outline", value));
}

// ---- the workbook -----------------------------------------------------------------------

void cSellScreen::LoadPotions() {
  const int garden = Count("curr_garden");
  const std::array<lab::cPotionRow, lab::kPotionCount> rows = lab::ReadPotions(workbook_);
  std::shared_ptr<cSpriteHolder> holder = EffectHolder();
  for (int n = 1; n <= lab::kPotionCount; ++n) {
    PotionSlot& slot = slots_[n - 1];
    slot.potionPicture = TString::Format("game/garden_%d/laboratory/potions/pot_0%d", garden, n);
    slot.shelfPicture = TString::Format("game/garden_%d/laboratory/potions_store/pot_0%d", garden, n);
    if (holder) {
      slot.clickEffect =
          TFxSprite::Create(kClickEffectLayer, TString("fx/potion_click.lua"), TString(kEffectPool));
      if (slot.clickEffect) {
        slot.clickEffect->Deactivate();
        slot.clickEffect->locus.value = TVec2(0.0f, 0.0f);
        slot.clickEffect->locusPinned = true;
        holder->AddSprite(slot.clickEffect);
      }
    }
    slot.cost = rows[n - 1].cost;
    slot.recipe = rows[n - 1].recipe;
  }
}

void cSellScreen::LoadBudPrices() {
  budPrices_ = lab::ReadBudPrices(workbook_);
  for (int bud = 0; bud < lab::kBudKinds; ++bud)
    SetCaption((std::string("price_") + lab::kBudNames[bud]).c_str(), budPrices_[bud]);
  for (int bud = 0; bud < lab::kBudKinds; ++bud)
    SetCaption((std::string("price_") + lab::kBudNames[bud] + "_shadow").c_str(), budPrices_[bud]);
}

// ---- displays ---------------------------------------------------------------------------

void cSellScreen::OnContextChanged(const TString& name, int, int newValue) {
  if (name == "money")
    UpdateMoney();
  else if (name == "potion_1")
    potion1Changed_ = true;
  else if (name == "hint_sell_buds") {
    sellBudsHint_ = newValue == 1;
    // The prompt answered: the potions can be pressed again.
    if (newValue != 1)
      for (PotionSlot& slot : slots_)
        if (slot.button && !slot.button->IsActive()) slot.button->Activate();
  }
}

void cSellScreen::UpdateMoney() {
  const int money = Count("money");
  if (!creating_) {
    SparkleMoney();
    if (!quiet_) {
      if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(kCoinSound));
    }
  }
  SetCaption("money", money);
  SetCaption("money_shadow", money);
}

void cSellScreen::SparkleMoney() {
  if (quiet_) return;
  TWindow* money = Child("money");
  if (!money) return;
  const TRect& r = money->GetRect();
  for (int i = 0; i < kLeavesPerChange; ++i)
    MakeLeaf(static_cast<float>(r.left), static_cast<float>(r.top), -25.0f, 115.0f, -50.0f, -20.0f);
}

void cSellScreen::UpdateStorageGauge() {
  const lab::cGaugeView view =
      lab::ComputeStorageGauge(Count("bud_collected"), Count("storage_capacity"), barRect_);
  if (gaugeBar_) gaugeBar_->SetSourceRect(barRect_.left, barRect_.top, view.right, barRect_.bottom);
  for (int picture = 1; picture <= 4; ++picture)
    if (TWindow* store = Child(TString::Format("store0%d", picture).CStr()))
      store->SetVisible(picture == view.picture);
}

void cSellScreen::UpdateDisplays() {
  // During the teardown the children are gone: flights cut short change
  // their counters and nothing more.
  if (quiet_) return;
  UpdateStorageGauge();
  RefreshSlots();
}

void cSellScreen::RefreshSlots() {
  brewable_ = false;
  for (int n = 1; n <= lab::kPotionCount; ++n) RefreshSlot(TString::Format("Slot%d", n));
  SellBudsPrompt();
}

// ---- potion slots -----------------------------------------------------------------------

int cSellScreen::GetSlotIndex(const TString& slotName) {
  const int n = SlotNumber(slotName);
  return n > 0 ? n - 1 : 0;
}

PotionSlot& cSellScreen::GetSlot(const TString& slotName) { return slots_[GetSlotIndex(slotName)]; }

int cSellScreen::SlotNumber(const TString& slotName) {
  for (int n = 1; n <= lab::kPotionCount; ++n)
    if (slotName == TString::Format("Slot%d", n)) return n;
  return 0;
}

TString cSellScreen::GetBudTexture(const TString& bud) {
  const int index = lab::BudIndex(bud);
  return index < 0 ? TString() : TString::Format(kBudPictures[index], Count("curr_garden"));
}

TWindow* cSellScreen::KindChild(const TString& name, TWindowClassId kind, bool required, TWindow* within) {
  TWindow* child = within ? within->FindChild(name, -1) : nullptr;
  if (!child) child = FindChild(name, -1);
  if (!child) {
    if (required)
      LogOnce(name.CStr(),
              TString::Format("laboratory: the screen has no child \"%s\"; it is skipped", name));
    return nullptr;
  }
  if (kind && !child->IsKindOf(kind)) {
    LogOnce(
        std::string("kind:") + name.CStr(),
        TString::Format("laboratory: the child \"%s\" is a %s, not the kind the slot needs; it is skipped",
                        name, child->ClassName()));
    return nullptr;
  }
  return child;
}

TVec2 cSellScreen::ButtonCentre(const PotionSlot& slot) const {
  if (!slot.button) return TVec2(0.0f, 0.0f);
  return CentreOf(slot.button->GetScreenRect());
}

bool cSellScreen::CauldronPoint(TVec2& at) {
  TWindow* boiler = Child("boiler");
  if (!boiler) return false;
  const TRect& r = boiler->GetRect();
  at = TVec2(static_cast<float>(r.left + (r.right - r.left) / 2), static_cast<float>(r.top + 40));
  return true;
}

void cSellScreen::BindSlot(const TString& slotName) {
  if (quiet_) return;
  PotionSlot& slot = GetSlot(slotName);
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
  if (slot.slotWindow) slot.slotWindow->SetVisible(true);
  if (slot.button) slot.button->Update();
  if (slot.button && slot.clickEffect) slot.clickEffect->locus.value = ButtonCentre(slot);
  RefreshSlot(slotName);
  if (slot.button) {
    slot.button->Activate();
    // While the tutorial asks to sell buds no potion can be pressed.
    if (Count("hint_sell_buds") == 1) slot.button->Deactivate();
  }
}

void cSellScreen::RefreshSlot(const TString& slotName) {
  PotionSlot& slot = GetSlot(slotName);
  const int index = GetSlotIndex(slotName);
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

  bool unlocked = true;
  bool canBrew = slot.button != nullptr && !slot.recipe.empty();
  bool finished = !slot.recipe.empty();
  int64_t needSum = 0, putSum = 0;
  int places = 0;
  for (auto it = slot.recipe.rbegin(); it != slot.recipe.rend(); ++it) {
    const TString& bud = it->first;
    const int need = it->second;
    const int budIndex = lab::BudIndex(bud);
    if (unlocked && budIndex >= 0) unlocked = Count(kLockNames[budIndex]) == 0;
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
    const int put = Count(TString::Format("%s%s", slotName, bud));
    needSum += need;
    putSum += put;
    for (TWindow* w : {pointer, cross, have})
      if (w) w->SetVisible(false);
    if (put >= need) continue;  // complete: takes no place
    finished = false;
    if (ingredient) {
      std::shared_ptr<TTexture> texture;
      if (cResourceManager* resources = cResourceManager::FindInstance())
        texture = resources->GetTexture(GetBudTexture(bud));
      ingredient->SetTexture(texture, IconScale(texture.get(), back));
    }
    const int missing = need - put;
    if (count) count->SetText(Caption("black_outline", missing));
    const int held = Count(bud);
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
    if (TWindow* scroll = slot.recipeWindow->FindChild(TString("recipe_name_top_scroll"), -1))
      scroll->SetPosition(0, 70 * (3 - places));
    else
      LogOnce("scroll" + std::string(slotName.CStr()),
              TString::Format("laboratory: the recipe of %s has no \"recipe_name_top_scroll\"", slotName));
  }
  if (slot.button) slot.button->SetVisible(unlocked);
  if (glow) glow->SetVisible(canBrew);
  if (canBrew) brewable_ = true;

  const int number = SlotNumber(slotName);
  const TString potion = number > 0 ? TString::Format("potion_%d", number) : TString();
  if (unlocked && !potion.IsEmpty()) Set(TString::Format("%s_enabled", potion).CStr(), 1);
  const TString wanted = ActiveQuestItem();
  const bool asked = !wanted.IsEmpty() && wanted == potion;
  if (questGlow) questGlow->SetVisible(asked);
  if (questSparkle) {
    if (asked)
      questSparkle->Start();
    else
      questSparkle->Stop();
  }
  if (slot.progress)
    slot.progress->_Fill(
        needSum > 0 ? static_cast<float>(static_cast<double>(putSum) / static_cast<double>(needSum)) : 0.0f);

  if (finished && slot.button) {
    TVec2 shelf(0.0f, 0.0f);
    if (TWindow* place = Child(TString::Format("potion_%d", index + 1).CStr()))
      shelf = CentreOf(place->GetRect());
    new cFxAFlyImage(this, slot.shelfPicture, ButtonCentre(slot), shelf,
                     TString::Format("potion_%d", index + 1), slotName, 1, 0.0f,
                     TString(quiet_ ? "" : kPotionCompletedSound), TString(quiet_ ? "" : kPotionFliesSound),
                     TString(kEffectHolder), 1.0f);
    ClearSlot(slotName);
  }
}

void cSellScreen::ClearSlot(const TString& slotName) {
  PotionSlot& slot = GetSlot(slotName);
  for (const auto& [bud, need] : slot.recipe) {
    const TString counter = TString::Format("%s%s", slotName, bud);
    const int put = Count(counter);
    if (put > need) {
      // Buds beyond the recipe (a restored state) go back to storage.
      const int excess = put - need;
      LogPrintf("laboratory: %s held %d more of \"%s\" than its recipe takes; they go back to storage",
                slotName, excess, bud);
      Supply(bud, excess);
      Supply(TString("bud_collected"), excess);
    }
    Set(counter.CStr(), 0);
  }
  if (slot.slotWindow) slot.slotWindow->SetVisible(false);
  slot.slotWindow = nullptr;
  slot.button = nullptr;
  slot.recipeWindow = nullptr;
  slot.holder = nullptr;
  slot.progress = nullptr;
  slot.questSparkle = nullptr;
}

void cSellScreen::OnPotionArrived(const TVec2& target) {
  if (quiet_) return;
  Supply(TString("potions_assembled"), 1);
  for (int i = 0; i < kLeavesPerPotion; ++i) MakeLeaf(target.x, target.y, -25.0f, 25.0f, -25.0f, 25.0f);
}

int cSellScreen::RisingTo(const TString& counter) {
  long long rising = 0;
  cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& flight) {
    if (flight.GetOwner() == this && flight.GetCounterName() == counter && flight.GetAmount() > 0)
      rising += flight.GetAmount();
  });
  return rising > INT32_MAX ? INT32_MAX : static_cast<int>(rising);
}

void cSellScreen::AssemblyPotion(TString slotName) {
  if (SlotNumber(slotName) == 0) {
    LogPrintf("laboratory: there is no slot \"%s\" to brew in; nothing happens", slotName);
    return;
  }
  PotionSlot& slot = GetSlot(slotName);
  if (slot.clickEffect) slot.clickEffect->Activate();
  if (!slot.slotWindow || slot.cooldown > 0.0f) return;
  if (!slot.button) return;  // not brewable without its button
  TVec2 cauldron;
  if (!CauldronPoint(cauldron)) return;
  const TVec2 target = ButtonCentre(slot);
  int64_t sent = 0;
  for (auto it = slot.recipe.rbegin(); it != slot.recipe.rend(); ++it) {
    const TString& bud = it->first;
    const TString counter = TString::Format("%s%s", slotName, bud);
    // Buds still rising to the slot count as put in: a second press does
    // not send them again.
    const int64_t put = static_cast<int64_t>(Count(counter)) + RisingTo(counter);
    int64_t remaining = static_cast<int64_t>(it->second) - put;
    int64_t held = Count(bud);
    TVec2 from(0.0f, 0.0f);
    if (TWindow* budWindow = Child(bud.CStr())) from = CentreOf(budWindow->GetRect());
    const TString picture = GetBudTexture(bud);
    int64_t k = 0;
    int d = 0;
    while (held > 0 && remaining > 0) {
      const int64_t batch = k < kSingleBuds ? 1 : (remaining < held ? remaining : held);
      k += batch;
      d += 1;
      held -= batch;
      remaining -= batch;
      const float delay = static_cast<float>(kDropStep * d);
      new cFxAFlyImage(this, picture, from, cauldron, TString(), TString(), 0, delay, TString(), TString(),
                       TString(kEffectHolder), 0.5f);
      new cFxAFlyImage(this, picture, cauldron, target, counter, TString("Add"), static_cast<int>(batch),
                       static_cast<float>(kDropStep * d + kRiseDelay), TString(), TString(),
                       TString(kEffectHolder), 0.5f);
      Remove(bud, static_cast<int>(batch));
      Remove(TString("bud_collected"), static_cast<int>(batch));
    }
    sent += k;
  }
  slot.cooldown = kBrewCooldown;
  if (sent > 0 && !quiet_) {
    new cFxAFlyImage(this, TString(), TVec2(0.0f, 0.0f), TVec2(0.0f, 0.0f), TString(), TString(), 0, 0.6f,
                     TString(kCauldronWorksSound), TString(), TString(kEffectHolder), 1.0f);
    new cFxAFlyImage(this, TString(), TVec2(0.0f, 0.0f), TVec2(0.0f, 0.0f), TString(), TString(), 0, 0.85f,
                     TString(kCauldronReleasesSound), TString(), TString(kEffectHolder), 1.0f);
    if (cauldron_) {
      cauldron_->RunScriptText(TString(("gTime = 0; gDelayTime = " + FormatSeconds(0.5) + ";").c_str()));
      cauldron_->Activate();
    }
    if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(kBlossomsSound));
  }
  UpdateDisplays();
}

// ---- the sell-buds prompt ---------------------------------------------------------------

void cSellScreen::SellBudsPrompt() {
  // Nothing while the laboratory goes: the prompt would point at a closed
  // screen and keep the potion buttons off next time.
  if (quiet_ || brewable_) return;
  if (Count("tutorial_skipped") != 0 || Count("bud_collected") == 0 || Count("hint_sell_buds") != 0) return;
  Set("hint_sell_buds", 1);
  int x = 0, y = 0;
  for (int bud = 0; bud < lab::kBudKinds; ++bud)
    if (Count(lab::kBudNames[bud]) > 0) {
      x = 80;
      y = kBudRows[bud];
      break;
    }
  cHintManager* hints = cHintManager::FindInstance();
  if (!hints) return;
  hints->HM_ForceHint(TString("hint_sell_buds"), x + 240, y);
  hints->HM_ShowArrow(TString("arrow_point"), x + 5, y, 90.0f);
}

// ---- update and drawing -----------------------------------------------------------------

cTimer* cSellScreen::Timer() const {
  cTimerManager* timers = cTimerManager::FindInstance();
  return timers ? timers->GetTimer(TString("main"), TString("game")) : nullptr;
}

bool cSellScreen::Update() {
  cTimer* timer = Timer();
  const float dt = timer ? timer->GetDelta() : 0.0f;
  for (PotionSlot& slot : slots_) {
    slot.cooldown -= dt;
    if (slot.cooldown < 0.0f) slot.cooldown = 0.0f;
  }
  // The trophy pop-ups wait while the tutorial asks to sell buds; the
  // manager lives only with a garden screen.
  if (!sellBudsHint_) {
    if (cTrophyManager* trophies = cTrophyManager::GetInstance()) trophies->ShowNextMedal(dt);
  }
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->Update(dt);
  UpdateLabEffects(dt);
  if (potion1Changed_) OnMouseMove(&pointer_);
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  return true;
}

void cSellScreen::Draw() {
  if (!gaugeBack_) return;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer) return;
  TBegin2dGuard bracket;
  if (!bracket.Began()) return;
  TDrawSpec plain;
  gaugeBack_->Draw(plain, 0x7fffffff);
}

void cSellScreen::PostDraw() {
  TWindow::PostDraw();
  auto holder = EffectHolder();
  if (!holder || !TRenderer::GetInstance()) return;
  TBegin2dGuard bracket;
  if (!bracket.Began()) return;
  holder->Draw();
}

// ---- input ------------------------------------------------------------------------------

bool cSellScreen::OnMouseDown(const TPoint* point) {
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->OnMouseDown(*point);
  return false;
}

bool cSellScreen::OnMouseUp(const TPoint* point) {
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->OnMouseUp(*point);
  return false;
}

bool cSellScreen::OnMouseMove(const TPoint* point) {
  const TPoint p = *point;
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->OnMouseMove(p);
  // A button is pointed at while pressed or hovered, hovered in state 2.
  auto pointed = [](const cButtonExt* b) {
    return b && (b->TButton::GetState() == 1 || b->TButton::GetState() == 2);
  };
  auto hovered = [](const cButtonExt* b) { return b && b->TButton::GetState() == 2; };
  if (Count("hint_group_lab") == 2) {
    // The first slot pointed at shows its recipe; every other its potion.
    bool chosen = false;
    for (PotionSlot& slot : slots_) {
      if (!slot.recipeWindow) continue;
      slot.recipeWindow->SetVisible(false);
      if (slot.holder) slot.holder->SetVisible(true);
      if (!chosen && pointed(slot.button)) {
        slot.recipeWindow->SetVisible(true);
        if (slot.holder) slot.holder->SetVisible(false);
        chosen = true;
      }
    }
  } else {
    for (PotionSlot& slot : slots_)
      if (slot.recipeWindow) slot.recipeWindow->SetVisible(false);
    // The tutorial's steps, all on the first slot.
    cButtonExt* button = slots_[0].button;
    TWindow* recipe = slots_[0].recipeWindow;
    auto show = [recipe](bool on) {
      if (recipe) recipe->SetVisible(on);
    };
    if (Count("hint_potion_make") != 0 && Count("hint_potion_make_2") == 0 && pointed(button)) show(true);
    if (Count("hint_potion_make_2") != 0 && Count("hint_good_job") == 0 && pointed(button)) show(true);
    for (const auto& [make, click] :
         {std::pair<const char*, const char*>{"hint_potion_make", "hint_click_potion"},
          {"hint_potion_make_2", "hint_click_potion_2"}}) {
      if (Count(make) == 0 || Count(click) != 0) continue;
      if (hovered(button)) {
        show(true);
        if (Count(make) == 1) Set(make, 2);
      } else if (recipe && Count(make) != 2) {
        show(false);
      }
    }
    if (Count("hint_good_job") == 0 && Count("hint_click_potion") == 1 && button && !hovered(button) &&
        Count("bud_collected") == 4) {
      Set("hint_click_potion", 0);
      Set("hint_potion_make", 0);
    }
    if (Count("hint_good_job") == 0 && Count("hint_click_potion_2") == 1 && button && !hovered(button) &&
        Count("bud_collected") == 2) {
      Set("hint_click_potion_2", 0);
      Set("hint_potion_make_2", 0);
    }
  }
  pointer_ = p;
  return false;
}

void cSellScreen::LabUpdateMouse() { OnMouseMove(&pointer_); }

void cSellScreen::LabResetMouse() {
  const TPoint origin(0, 0);
  OnMouseMove(&origin);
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
  const int held = Count(name);
  if (held == 1 && Count("hint_group_lab") == 1) return;
  if (held <= 0) return;
  int price = 0;
  if (!PotionPrice(index, price)) return;
  FlyCoins(imageFile, TVec2(x, y), 1, price, false, 1.0f);
  Remove(name, 1);
  UpdateDisplays();
}

void cSellScreen::SellAll(TString name, TString imageFile, float x, float y, int index) {
  const int held = Count(name);
  if (held == 1 && Count("hint_group_lab") == 1) return;
  if (held <= 0) return;
  int price = 0;
  if (!PotionPrice(index, price)) return;
  FlyCoins(imageFile, TVec2(x, y), held, price, true, 1.0f);
  Remove(name, Count(name));
  UpdateDisplays();
}

void cSellScreen::SellOneFlower(TString name, TString imageFile, float x, float y, int index) {
  if (Count(name) <= 0) return;
  int price = 0;
  if (!BudPrice(index, price)) return;
  FlyCoins(imageFile, TVec2(x, y), 1, price, false, 0.5f);
  Remove(TString("bud_collected"), 1);
  Remove(name, 1);
  UpdateDisplays();
}

void cSellScreen::SellAllFlower(TString name, TString imageFile, float x, float y, int index) {
  int price = 0;
  if (!BudPrice(index, price)) return;
  const int held = Count(name);
  if (held > 0) {
    FlyCoins(imageFile, TVec2(x, y), held, price, true, 0.5f);
    Remove(TString("bud_collected"), held);
    Remove(name, held);
  }
  UpdateDisplays();
}

void RegisterLabWindows(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterLabWindows: no window script; \"SellScreen\" and \"BtnSell\" are not registered");
    return;
  }
  script->AddWindowType(TString("SellScreen"), cSellScreen::GetCreator());
  script->AddWindowType(TString("BtnSell"), cButtonSell::GetCreator());
}
