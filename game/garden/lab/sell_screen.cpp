// The laboratory screen: its construction and teardown, its children,
// the workbook it reads, the displays (money, the storage gauge), the frame
// and the pointer. The potion slots and the brewing are in
// sell_screen_brewing.cpp, the sales and the sell-buds prompt in
// sell_screen_sales.cpp.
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
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/lab_sales.h"
#include "game/garden/lab/sell_screen_parts.h"
#include "game/garden/quests/quest.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

namespace {

// The eight script functions, in binding order.
const char* const kGlobals[] = {"SellOne",        "SellAll",        "SellOneFlower", "SellAllFlower",
                                "AssemblyPotion", "LabUpdateMouse", "LabResetMouse", "LabBrewTakesQuestBuds"};
// The game variables the screen listens to.
const char* const kListened[] = {"money", "potion_1", "hint_sell_buds"};
const char* const kLeafTexture = "game/common/particle_white_circle";
const char* const kLeafCurves = "curves/fx_leaf.xml";

}  // namespace

namespace lab_screen {

// An empty name stands for no quest manager or no active quest; callers test for it before they
// compare.
TString ActiveQuestItem() {
  cQuestManager* quests = cQuestManager::FindInstance();
  cQuest* quest = quests ? quests->GetActiveQuest() : nullptr;
  return quest ? quest->GetItemName() : TString();
}

// Null while there is no world, so each use has to check. It is looked up anew at each use rather
// than kept by the screen.
std::shared_ptr<cSpriteHolder> EffectHolder() {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(TString(kEffectHolder)) : nullptr;
}

// Without a string table the bare number is shown, so a price stays readable.
TString Caption(const char* label, int value) {
  TStringTable* table = GetStringTable();
  const TString number = TString::Format("%d", value);
  return table ? table->GetString(TString(label), number) : number;
}

// The ranges are offsets from the given corner: with left at 100 and x from -25 to 115, the leaf
// starts between 75 and 215.
void MakeLeaf(float left, float top, float xFrom, float xTo, float yFrom, float yTo) {
  const float y = RandRangeFloat(yFrom, yTo);
  const float x = RandRangeFloat(xFrom, xTo);
  const int folder = RandRange(0, 2);
  new cFxParticle(TVec2(left + x, top + y), TString(kLeafTexture), TString(kLeafCurves),
                  TString::Format("%d", folder), TString(kEffectHolder), 0, 0.0f);
}

}  // namespace lab_screen

using namespace lab_screen;

// ---- construction ----------------------------------------------------------------------

TWindow* cSellScreen::Creator() { return new cSellScreen(); }

cSellScreen::cSellScreen() {
  BindScriptFunctions();
  // The current garden picks the workbook: garden 2 reads "config/world2/slots.xml". It is loaded
  // here once, and PostCreate takes the recipes and prices from it.
  const int garden = garden::Count("curr_garden");
  workbookFile_ = TString::Format("config/world%d/slots.xml", garden);
  workbook_.Load(workbookFile_);

  // The cauldron effect is made idle and pinned at the origin; PostCreate moves it onto the boiler
  // once that child can be found.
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
  // Any link of this chain may be null; the screen then works without its script functions.
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogWrite("laboratory: no window script; its script functions are not bound");
    return;
  }
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  TLuaBindingScope& b = *bindings_;
  // The indices follow the order of kGlobals, so a name moved in that list would be bound to
  // another method.
  b.Bind(kGlobals[0], this, &cSellScreen::SellOne);
  b.Bind(kGlobals[1], this, &cSellScreen::SellAll);
  b.Bind(kGlobals[2], this, &cSellScreen::SellOneFlower);
  b.Bind(kGlobals[3], this, &cSellScreen::SellAllFlower);
  b.Bind(kGlobals[4], this, &cSellScreen::AssemblyPotion);
  b.Bind(kGlobals[5], this, &cSellScreen::LabUpdateMouse);
  b.Bind(kGlobals[6], this, &cSellScreen::LabResetMouse);
  b.Bind(kGlobals[7], this, &cSellScreen::LabBrewTakesQuestBuds);
}

void cSellScreen::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (cContextManager* vars = garden::Vars()) {
    for (const char* name : kListened) vars->AddListener(TString(name), this);
    // Remembered so that the destructor removes the listeners only if they were added.
    listening_ = true;
  }

  // The storage gauge: the bar is a child of the back and draws with it.
  gaugeBar_ = cSpriteExt::CreateTextured(10, TString("game/common/progress/storage_progress_bar"));
  gaugeBack_ = cSpriteExt::CreateTextured(11, TString("game/common/progress/storage_progress_back"));
  const TString where = style ? style->GetString("storage_progress_position", TString()) : TString();
  // A style without the entry, or no style at all, puts the gauge at (0, 0).
  gaugeBack_->SetPositionPoint(ParsePoint(where, TPoint(0, 0)));
  gaugeBack_->AddChild(gaugeBar_);
  gaugeBack_->SetOffset(TVec2(0.0f, 0.0f));
  gaugeBar_->SetOffset(TVec2(0.0f, 0.0f));
  // Read while the bar is still whole. UpdateDisplays crops the bar further down, and each crop is
  // worked out from this full rectangle.
  gaugeBar_->GetRect(barRect_, gaugeBar_->GetDrawSpec(), 0);

  LoadPotions();
  LoadBudPrices();

  const cSheet& potions = workbook_.GetSheet(TString("Potions"));
  // At most nine, less when the sheet is shorter: with five potion rows, captions 6 to 9 keep the
  // text they were made with. An empty sheet gives -1 and the loop does not run.
  const int rows = potions.RowCount() - 1 < lab::kPotionCount ? potions.RowCount() - 1 : lab::kPotionCount;
  for (int n = 1; n <= rows; ++n) {
    SetCaption(TString::Format("price_potion_%d", n).CStr(), slots_[n - 1].cost);
    SetCaption(TString::Format("price_potion_%d_shadow", n).CStr(), slots_[n - 1].cost);
  }

  // Comes after LoadPotions, which fills the slots, and before the displays are refreshed from
  // them.
  for (int n = 1; n <= lab::kPotionCount; ++n) BindSlot(TString::Format("Slot%d", n));
  UpdateDisplays();

  SetTimer(kUpdatePeriodMs, true, true, false);

  if (TWindow* boiler = Child("boiler")) {
    const TRect& r = boiler->GetRect();
    // The middle of the boiler, 40 below its top: a boiler from 100 to 300 with its top at 200
    // puts the effect at (200, 240).
    const TVec2 at(static_cast<float>(r.left + (r.right - r.left) / 2), static_cast<float>(r.top + 40));
    if (cauldron_) cauldron_->locus.value = at;
  }

  // Only the tag of the potion the active quest asks for stays as made.
  const TString wanted = ActiveQuestItem();
  for (int n = 1; n <= lab::kPotionCount; ++n) {
    const TString potion = TString::Format("potion_%d", n);
    // With no quest the wanted name is empty and the tags of all nine potions are hidden.
    if (!wanted.IsEmpty() && wanted == potion) continue;
    if (TWindow* tag = Child(TString::Format("%s_quest_tag", potion).CStr())) tag->SetVisible(false);
  }

  // creating_ is still true here, so a money notice raised by this call sets the captions without
  // the coin sound and the leaves.
  if (cContextManager* vars = garden::Vars()) vars->NotifyAll();
  creating_ = false;
}

// ---- teardown ---------------------------------------------------------------------------

cSellScreen::~cSellScreen() {
  garden::SetCount("pnl_sell_screen_state", 0);
  // The listeners go before the hint counters are changed below, so those changes do not call back
  // into a screen that is being taken down.
  if (cContextManager* vars = garden::Vars(); vars && listening_)
    for (const char* name : kListened) vars->RemoveListener(TString(name), this);
  listening_ = false;
  // From here on UpdateDisplays and SparkleMoney return at once, and the flask tip is no longer
  // told to the script.
  quiet_ = true;
  // The window tree takes the children down first: no slot keeps one.
  for (PotionSlot& slot : slots_) slot.ForgetWindows();
  // The prompt to sell buds belongs to the visit that raised it: left open
  // (another hint took its place before its OK), it would keep the potion
  // buttons off on every later visit.
  if (garden::Count("hint_sell_buds") == 1) garden::SetCount("hint_sell_buds", 2);
  // So does the first potion's card: gone with the laboratory before its
  // OK, it would keep whole rows from selling until the garden is left.
  if (garden::Count("hint_good_job") == 1) garden::SetCount("hint_good_job", 2);
  // The bound functions call into this object, so they are taken away while it is still whole.
  if (bindings_) bindings_->Unbind();
  bindings_.reset();
  ResumeFXPool(TString());
  if (auto holder = EffectHolder()) {
    // The holder comes from the world and not from this screen, so the effects have to be taken
    // out by hand. This must happen before the slots are reset below, which drops the pointers
    // needed to name them.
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
  // insert reports true only for a key not yet in the set, so a fault met at every update is
  // written once.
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
  // The prefix keeps this key apart from the one Child uses, so a child of the wrong kind and one
  // that is absent are logged separately.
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
  const int garden = garden::Count("curr_garden");
  // The reader always gives nine rows, with zeros and empty recipes where the sheet falls short,
  // so the loop can index them unchecked.
  const std::array<lab::cPotionRow, lab::kPotionCount> rows = lab::ReadPotions(workbook_, workbookFile_);
  std::shared_ptr<cSpriteHolder> holder = EffectHolder();
  for (int n = 1; n <= lab::kPotionCount; ++n) {
    PotionSlot& slot = slots_[n - 1];
    // Garden 2 and potion 3 give "game/garden_2/laboratory/potions/pot_03". The zero is part of
    // the text, so the pattern suits one-digit potions only.
    slot.potionPicture = TString::Format("game/garden_%d/laboratory/potions/pot_0%d", garden, n);
    slot.shelfPicture = TString::Format("game/garden_%d/laboratory/potions_store/pot_0%d", garden, n);
    // Without a holder the slot keeps a null click effect, which whoever plays it has to allow
    // for.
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
  budPrices_ = lab::ReadBudPrices(workbook_, workbookFile_);
  // The child name is built from the bud's counter name, for example "price_camomile_bud_1"; the
  // second loop sets its "_shadow" twin to the same number.
  for (int bud = 0; bud < lab::kBudKinds; ++bud)
    SetCaption((std::string("price_") + lab::kBudNames[bud]).c_str(), budPrices_[bud]);
  for (int bud = 0; bud < lab::kBudKinds; ++bud)
    SetCaption((std::string("price_") + lab::kBudNames[bud] + "_shadow").c_str(), budPrices_[bud]);
}

// ---- displays ---------------------------------------------------------------------------

void cSellScreen::OnContextChanged(const TString& name, int, int newValue) {
  // Money is redrawn at once, while a change of potion_1 only raises a flag that Update acts on
  // later.
  if (name == "money")
    UpdateMoney();
  else if (name == "potion_1")
    potion1Changed_ = true;
  else if (name == "hint_sell_buds") {
    // Update reads this flag to hold back the trophy pop-ups while the prompt is up.
    sellBudsHint_ = newValue == 1;
    // The prompt answered: the potions can be pressed again.
    if (newValue != 1)
      for (PotionSlot& slot : slots_)
        if (slot.button && !slot.button->IsActive()) slot.button->Activate();
  }
}

void cSellScreen::UpdateMoney() {
  const int money = garden::Count("money");
  // The first filling of the caption is no gain or loss, so it makes no sound and throws no
  // leaves.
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
      lab::ComputeStorageGauge(garden::Count("bud_collected"), garden::Count("storage_capacity"), barRect_);
  // The bar is filled by cropping its source rectangle, not by stretching it: only the right edge
  // moves. With nothing collected that edge is 0.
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
  // Cleared first so that a true from the last pass cannot carry over; the prompt comes last,
  // after all nine slots have been gone over.
  brewable_ = false;
  for (int n = 1; n <= lab::kPotionCount; ++n) RefreshSlot(TString::Format("Slot%d", n));
  SellBudsPrompt();
}

// ---- update and drawing -----------------------------------------------------------------

cTimer* cSellScreen::Timer() const {
  // Null when there is no timer manager; Update then takes the step as 0 and the cooldowns stand
  // still.
  cTimerManager* timers = cTimerManager::FindInstance();
  return timers ? timers->GetTimer(TString("main"), TString("game")) : nullptr;
}

bool cSellScreen::Update() {
  cTimer* timer = Timer();
  const float dt = timer ? timer->GetDelta() : 0.0f;
  for (PotionSlot& slot : slots_) {
    slot.cooldown -= dt;
    // Held at 0, so that a long idle time does not build up a negative cooldown.
    if (slot.cooldown < 0.0f) slot.cooldown = 0.0f;
  }
  // The trophy pop-ups wait while the tutorial asks to sell buds; the
  // manager lives only with a garden screen.
  if (!sellBudsHint_) {
    if (cTrophyManager* trophies = cTrophyManager::GetInstance()) trophies->ShowNextMedal(dt);
  }
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->Update(dt);
  // The flag is up only while the flights are stepped, which lets code called from inside the step
  // tell that it is.
  steppingFlights_ = true;
  UpdateLabEffects(dt);
  steppingFlights_ = false;
  // A prompt that was put off is taken up here, after the step is over and the flag is down again.
  if (promptWaits_) SellBudsPrompt();
  // A medal's dialog over the laboratory had the pointer meanwhile: the
  // hover follows the pointer, not where it was when the dialog came.
  pointerWatch_.Follow(&pointer_);
  // Replays the last position, since a changed counter can alter which recipe should show though
  // the mouse has not moved.
  if (potion1Changed_) OnMouseMove(&pointer_);
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  return true;
}

void cSellScreen::Draw() {
  // The gauge exists only between PostCreate and the teardown, so a draw outside that span does
  // nothing.
  if (!gaugeBack_) return;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer) return;
  TBegin2dGuard bracket;
  if (!bracket.Began()) return;
  TDrawSpec plain;
  // The bar was added to the back as a child in PostCreate, so this one call draws both.
  gaugeBack_->Draw(plain, 0x7fffffff);
}

void cSellScreen::PostDraw() {
  // The base goes first, so the effects held by the world's holder are drawn after it.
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
  // Update and LabUpdateMouse pass the address of pointer_ itself. The copy keeps this call's
  // position even if something called below changes that member.
  const TPoint p = *point;
  // Passed on first, so that the button states read below are those after the move.
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->OnMouseMove(p);
  // A button is pointed at while pressed or hovered, hovered in state 2.
  auto pointed = [](const cButtonExt* b) {
    // The qualified call reads TButton's own state even if a derived class overrides GetState.
    return b && (b->TButton::GetState() == 1 || b->TButton::GetState() == 2);
  };
  auto hovered = [](const cButtonExt* b) { return b && b->TButton::GetState() == 2; };
  // Only the value 2 gives the ordinary hover over all slots; any other value runs the tutorial
  // steps below, which look at the first slot alone.
  if (garden::Count("hint_group_lab") == 2) {
    // The first slot pointed at shows its recipe; every other its potion.
    bool chosen = false;
    for (PotionSlot& slot : slots_) {
      if (!slot.recipeWindow) continue;
      // Every slot is first put back to showing its potion, which is what closes a recipe the
      // pointer has left.
      slot.recipeWindow->SetVisible(false);
      if (slot.holder) slot.holder->SetVisible(true);
      // At most one recipe opens. If slot 2 is held down while slot 5 is hovered, slot 2 wins
      // because it comes first.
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
    // May be null, which is why the lambda checks it on each call.
    TWindow* recipe = slots_[0].recipeWindow;
    auto show = [recipe](bool on) {
      if (recipe) recipe->SetVisible(on);
    };
    // The first round: from the moment its make step has begun until the second round's begins,
    // pressing or hovering the button opens the recipe.
    if (garden::Count("hint_potion_make") != 0 && garden::Count("hint_potion_make_2") == 0 && pointed(button))
      show(true);
    // The second round's steps stand until its brew's card ("hint_great_job";
    // the first brew's is the good job).
    if (garden::Count("hint_potion_make_2") != 0 && garden::Count("hint_great_job") == 0 && pointed(button))
      show(true);
    // Both rounds run the same steps on their own pair of counters, named by the make step and the
    // click step.
    for (const auto& [make, click] :
         {std::pair<const char*, const char*>{"hint_potion_make", "hint_click_potion"},
          {"hint_potion_make_2", "hint_click_potion_2"}}) {
      // A round counts here only once its make step has begun and while its click step has not.
      if (garden::Count(make) == 0 || garden::Count(click) != 0) continue;
      if (hovered(button)) {
        show(true);
        // The first hover moves the step from 1 to 2. Later hovers find 2 and leave the counter
        // alone.
        if (garden::Count(make) == 1) garden::SetCount(make, 2);
      } else if (recipe && garden::Count(make) != 2) {
        // A pressed button counts as pointed at but not as hovered. With the make step at 1, a
        // recipe opened above for a press is closed again here; at 2 it stays open.
        show(false);
      }
    }
    // The click step is at 1, the pointer is off the button and exactly four buds are held: both
    // counters go back to 0. The loop above then passes over this round until its make step is set
    // again.
    if (garden::Count("hint_good_job") == 0 && garden::Count("hint_click_potion") == 1 && button &&
        !hovered(button) && garden::Count("bud_collected") == 4) {
      garden::SetCount("hint_click_potion", 0);
      garden::SetCount("hint_potion_make", 0);
    }
    // The same step back for the second round, which turns on exactly two buds and on its own
    // card.
    if (garden::Count("hint_great_job") == 0 && garden::Count("hint_click_potion_2") == 1 && button &&
        !hovered(button) && garden::Count("bud_collected") == 2) {
      garden::SetCount("hint_click_potion_2", 0);
      garden::SetCount("hint_potion_make_2", 0);
    }
  }
  TellFlaskUnderPointer();
  // Kept for Update and LabUpdateMouse, which replay it when the screen changes under a resting
  // mouse.
  pointer_ = p;
  return false;
}

void cSellScreen::TellFlaskUnderPointer() {
  // The brewing shelf's flask under the pointer says what it does: the
  // script's LabPointsAtSlot words its tip from the slot and whether the
  // store holds its buds ("" once the pointer has left the shelf). Told
  // only when that changes: the screen's every update moves the pointer.
  int under = -1;
  for (std::size_t i = 0; i < slots_.size() && under < 0; ++i) {
    const cButtonExt* button = slots_[i].button;
    const bool pointedAt = button && (button->TButton::GetState() == 1 || button->TButton::GetState() == 2);
    // A slot with an empty recipe or a hidden button gives no tip, and the search goes on to the
    // next slot.
    if (pointedAt && !slots_[i].recipe.empty() && button->IsVisible()) under = static_cast<int>(i);
  }
  // The test for -1 comes first, so the index is not used when no flask is pointed at.
  const bool ready = under >= 0 && slots_[static_cast<std::size_t>(under)].canBrew;
  // Readiness is compared as well as the slot: if the buds for a flask run out while the pointer
  // rests on it, the tip is told again.
  if (under == tipSlot_ && ready == tipReady_) return;
  // Stored before the checks below, so a change met during the teardown or without a window
  // manager counts as told.
  tipSlot_ = under;
  tipReady_ = ready;
  TWindowManager* windows = TWindowManager::GetInstance();
  if (!windows || quiet_) return;
  const TString slot = under >= 0 ? TString::Format("Slot%d", under + 1) : TString();
  // The script tests for the function first, so a screen script that does not define it raises no
  // error. Index 2 with its buds in store runs LabPointsAtSlot('Slot3', true).
  windows->DoLuaStringInWindow(this, TString::Format("if LabPointsAtSlot then LabPointsAtSlot('%s', %s) end",
                                                     slot, ready ? "true" : "false"));
}

// Lets a script have the hover worked out again at the last known position.
void cSellScreen::LabUpdateMouse() { OnMouseMove(&pointer_); }

void cSellScreen::LabResetMouse() {
  const TPoint origin(0, 0);
  // OnMouseMove also stores the point, so replays use the origin until the mouse really moves
  // again.
  OnMouseMove(&origin);
}

void RegisterLabWindows(TWindowManager* manager) {
  // A null manager is treated like one without a script: logged, and nothing is registered.
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterLabWindows: no window script; \"SellScreen\" and \"BtnSell\" are not registered");
    return;
  }
  // Scripts make these windows by name, so both names have to be added before a script uses them.
  script->AddWindowType(TString("SellScreen"), cSellScreen::GetCreator());
  script->AddWindowType(TString("BtnSell"), cButtonSell::GetCreator());
}
