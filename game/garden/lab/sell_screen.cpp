#include "game/garden/lab/sell_screen.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/lab/lab_sales.h"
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

int Count(const TString& name) {
  cContextManager* vars = Vars();
  return vars ? vars->GetCount(name) : 0;
}
int Count(const char* name) { return Count(TString(name)); }

void Set(const char* name, int value) {
  if (cContextManager* vars = Vars()) vars->SetItemCount(TString(name), value);
}

void Remove(const TString& name, int amount) {
  if (cContextManager* vars = Vars()) vars->RemoveItem(name, amount);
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

  // No active quest until quests exist here: every tag is hidden.
  for (int n = 1; n <= lab::kPotionCount; ++n)
    if (TWindow* tag = Child(TString::Format("potion_%d_quest_tag", n).CStr())) tag->SetVisible(false);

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
  else if (name == "hint_sell_buds")
    sellBudsHint_ = newValue == 1;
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
  UpdateStorageGauge();
  RefreshSlots();
}

void cSellScreen::RefreshSlots() {}

void cSellScreen::BindSlot(const TString&) {}

void cSellScreen::OnPotionArrived(const TVec2&) {}

void cSellScreen::AssemblyPotion(TString) {}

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
    LogPrintf("RegisterLabWindows: no window script; \"SellScreen\" is not registered");
    return;
  }
  script->AddWindowType(TString("SellScreen"), cSellScreen::GetCreator());
}
