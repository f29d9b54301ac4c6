// cSellScreen ("SellScreen"): the laboratory, where the player sells potions
// and buds and brews potions from buds.
//
// The scripts open it over a running garden (scripts/laboratory.lua) and
// build its children; it shares the garden's world: its coins, sparkles and
// cauldron effect live in the world's layer "laboratory", which nothing but
// the laboratory draws, over its children (the garden's own effects, in the
// layer "effect", stay under the laboratory with the rest of the garden). While it is open the game variable
// "pnl_sell_screen_state" is not 0 (the scripts set it; the screen clears it when it goes).
//
// Construction reads "config/world<curr_garden>/slots.xml" (lab_workbook.h);
// PostCreate fills the money display, the storage gauge (style key
// "storage_progress_position": where its back picture goes) and the price
// texts, binds the nine potion slots and starts a 10 ms update on the
// ("main", "game") timer's delta: cooldowns, the next trophy pop-up, the
// game-object manager and the laboratory's effects.
//
// Children it reads by name (anywhere below it): "money", "money_shadow",
// "price_potion_<n>" and "..._shadow" (n = 1..9), "price_<bud>" and
// "..._shadow" (texts); "store01".."store04", "boiler",
// "potion_<n>_quest_tag" (any window). A missing child, or a text that is
// not a text window, is skipped and logged once per name.
//
// Script functions, bound while the screen lives (each cleared only while
// it still holds this screen's): SellOne, SellAll, SellOneFlower,
// SellAllFlower (name, coin picture, x, y, index), AssemblyPotion (slot),
// LabUpdateMouse, LabResetMouse.
//
// Sales take the goods at once and fly coins from (x, y) to the money
// display; the money arrives with each coin (lab_sales.h splits a whole
// sale). The index is the potion's slot or the bud's place in bud order,
// 1 to 9; another index sells nothing (logged). A count of goods that is
// not above 0 sells nothing.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/ui/window.h"
#include "game/framework/cursor/pointer_watch.h"
#include "game/framework/data/workbook.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/lab/lab_workbook.h"

class TFxSprite;
class TImage;
class TLuaBindingScope;
class TText;
class cButtonExt;
class cSpriteExt;
class cTimer;
class cWndProgressV;
class cWndFxSprite;

// One of the nine potion slots "Slot1" .. "Slot9".
struct PotionSlot {
  TWindow* slotWindow = nullptr;
  cButtonExt* button = nullptr;
  TWindow* recipeWindow = nullptr;
  TImage* holder = nullptr;
  cWndProgressV* progress = nullptr;
  // The quest sparkle, which a slot may leave out: looked for once when the
  // slot is bound, not by every refresh.
  cWndFxSprite* questSparkle = nullptr;
  TString potionPicture;
  TString shelfPicture;
  lab::cRecipe recipe;
  int cost = 0;
  float cooldown = 0.0f;
  // The store holds every bud the recipe still lacks (at the last refresh).
  bool canBrew = false;
  std::shared_ptr<TFxSprite> clickEffect;

  // Lets go of the slot's windows (the window tree owns them).
  void ForgetWindows() {
    slotWindow = nullptr;
    button = nullptr;
    recipeWindow = nullptr;
    holder = nullptr;
    progress = nullptr;
    questSparkle = nullptr;
  }
};

class cSellScreen : public TWindow, public cContextListener, public IFlyImageOwner {
 public:
  static constexpr int kUpdatePeriodMs = 10;
  static constexpr int kCauldronLayer = 389;
  static constexpr int kClickEffectLayer = 89;
  static constexpr int kLeavesPerChange = 40;
  // Where the coins of a sale fly to: the money display.
  static constexpr TVec2 kMoneyTarget{950.0f, 720.0f};
  static constexpr const char* kCoinSound = "audio/sfx/potion/coins_credit.ogg";
  static constexpr const char* kPotionCompletedSound = "audio/sfx/potion/potion_completed.ogg";
  static constexpr const char* kPotionFliesSound = "audio/sfx/potion/potion_flies.ogg";
  static constexpr const char* kCauldronWorksSound = "audio/sfx/potion/cauldron_works.ogg";
  static constexpr const char* kCauldronReleasesSound = "audio/sfx/potion/cauldron_releases_product.ogg";
  static constexpr const char* kBlossomsSound = "audio/sfx/potion/blossoms_fly.ogg";
  static constexpr int kLeavesPerPotion = 16;
  // Brewing: the first buds of an ingredient go one by one, the rest in one
  // batch; drops leave 0.07 s apart and rise a second later; a slot rests
  // two seconds after each press.
  static constexpr int kSingleBuds = 5;
  static constexpr double kDropStep = 0.07;
  static constexpr double kRiseDelay = 1.0;
  static constexpr float kBrewCooldown = 2.0f;
  // 1 while what storage holds and the buds on their way cover the first
  // slot's recipe, else 0: the tutorial's press step and its gather step wait
  // on it.
  static constexpr const char* kFirstPotionReady = "pnl_lab_first_potion_state";
  // Ingredient places of a recipe panel.
  static constexpr int kRecipePlaces = 7;

  cSellScreen();
  ~cSellScreen() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cSellScreen::Creator; }

  // --- window ---
  const char* ClassName() const override { return "cSellScreen"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || id == &TWindow::Creator; }
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool Update() override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;

  // --- game variables ("money", "potion_1", "hint_sell_buds") ---
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // --- what its flights tell it ---
  void UpdateDisplays() override;
  void OnPotionArrived(const TString& potion, const TVec2& target) override;
  void BindSlot(const TString& slotName) override;

  // --- displays ---
  void UpdateMoney();
  void SparkleMoney();
  void UpdateStorageGauge();
  void RefreshSlots();

  // --- potion slots ---
  // The slot of a name "Slot1" .. "Slot9"; any other name gives the first.
  PotionSlot& GetSlot(const TString& slotName);
  static int GetSlotIndex(const TString& slotName);
  // 1 .. 9 for "Slot1" .. "Slot9", 0 for any other name.
  static int SlotNumber(const TString& slotName);
  // The bud's picture in the current garden; empty for another name.
  static TString GetBudTexture(const TString& bud);
  // The bud's icon on a recipe line (its flower and its level); empty for
  // another name.
  static TString GetRecipeIcon(const TString& bud);
  void RefreshSlot(const TString& slotName);
  // The potion's place on the shelf ("potion_<n>"): while its recipe takes
  // a bud of a flower level still closed (closedBud), the padlocked picture
  // "potion_<n>_locked" shows, the sell pair "sell_potion_<n>" hides unless
  // some are held, and the hidden text "potion_<n>_lock_reason" holds the
  // bud for the picture's tip; each child is optional.
  void ShowShelfPlace(const TString& potion, const TString& closedBud);
  // Hides every part of a potion's place on the shelf (its picture, count,
  // price, sell buttons, padlock and quest tag).
  void HideShelfPlace(const TString& potion);
  void ClearSlot(const TString& slotName);
  // Tells the script which flask of the brewing shelf the pointer is on.
  void TellFlaskUnderPointer();
  // --- script functions ---
  void SellOne(TString name, TString imageFile, float x, float y, int index);
  void SellAll(TString name, TString imageFile, float x, float y, int index);
  void SellOneFlower(TString name, TString imageFile, float x, float y, int index);
  void SellAllFlower(TString name, TString imageFile, float x, float y, int index);
  void AssemblyPotion(TString slotName);
  // The bud of the accepted quest that a press in the slot would take so
  // that fewer than the quest asks for stay held, or empty: the laboratory
  // asks before such a brew.
  TString LabBrewTakesQuestBuds(TString slotName);
  void LabUpdateMouse();
  void LabResetMouse();

  // --- the workbook ---
  void LoadPotions();
  void LoadBudPrices();

  // --- inspection ---
  const std::array<PotionSlot, lab::kPotionCount>& GetSlots() const { return slots_; }
  const std::array<int, lab::kBudKinds>& GetBudPrices() const { return budPrices_; }
  const cWorkbook& GetWorkbook() const { return workbook_; }
  const std::shared_ptr<cSpriteExt>& GetGaugeBack() const { return gaugeBack_; }
  const std::shared_ptr<cSpriteExt>& GetGaugeBar() const { return gaugeBar_; }
  const TRect& GetBarRect() const { return barRect_; }
  const std::shared_ptr<TFxSprite>& GetCauldron() const { return cauldron_; }
  TPoint GetPointer() const { return pointer_; }
  bool IsCreating() const { return creating_; }
  bool IsQuiet() const { return quiet_; }
  bool IsBrewable() const { return brewable_; }
  bool IsSellBudsHint() const { return sellBudsHint_; }

 private:
  void BindScriptFunctions();
  // A child by name (null when there is none; logged once per name).
  TWindow* Child(const char* name);
  TText* TextChild(const char* name);
  void SetCaption(const char* name, int value);
  void LogOnce(const std::string& key, const TString& text);
  // The sale's price: the slot's cost (potions) or the bud price (buds) of
  // index 1..9; false (logged) for another index.
  bool PotionPrice(int index, int& price);
  bool BudPrice(int index, int& price);
  void FlyCoins(const TString& imageFile, TVec2 start, int n, int price, bool whole, float endScale);

  cTimer* Timer() const;
  // A child of the kind (any kind for null), else null; a missing one is
  // logged once when required, one of another kind always. The search
  // starts in `within` (a slot's window: its own windows are found there
  // without walking the whole screen) and goes on over the whole screen.
  TWindow* KindChild(const TString& name, TWindowClassId kind, bool required, TWindow* within = nullptr);
  TVec2 ButtonCentre(const PotionSlot& slot) const;
  bool CauldronPoint(TVec2& at);
  // Buds of this screen's rises still in the air to a put-in counter.
  int RisingTo(const TString& counter);
  // Whether a brew of this screen is under way: buds rising to a slot, or
  // its potion flying to the shelf.
  bool Brewing() const;
  // Whether the card of the first potion brewed ("hint_good_job") is up, or
  // due: its activation holds in a garden it belongs to.
  static bool FirstPotionCardPending();
  // The prompt to sell buds, once no potion can be brewed with those in
  // storage. It waits while a brew is under way (until its potion is on the
  // shelf) and while the first potion's card is due or up, so that the
  // brew's own card comes first; the screen's update looks again while it
  // waits. Asked while the screen's flights land (one of them may still be
  // on its way to its counter), it waits for the end of the update.
  void SellBudsPrompt();

  TPoint pointer_;
  cPointerWatch pointerWatch_;
  std::array<PotionSlot, lab::kPotionCount> slots_;
  std::array<int, lab::kBudKinds> budPrices_{};
  bool creating_ = true;
  cWorkbook workbook_;
  TString workbookFile_;
  std::shared_ptr<TFxSprite> cauldron_;
  bool quiet_ = false;
  bool brewable_ = false;
  // The brewing shelf's flask whose tip shows (its slot index, -1 none) and
  // whether it was told ready.
  int tipSlot_ = -1;
  bool tipReady_ = false;
  bool potion1Changed_ = false;
  bool sellBudsHint_ = false;
  // The screen's flights are being stepped (some land, each refreshing the
  // screen); the prompt to sell buds waits for a brew it has not seen end.
  bool steppingFlights_ = false;
  bool promptWaits_ = false;
  std::shared_ptr<cSpriteExt> gaugeBack_;
  std::shared_ptr<cSpriteExt> gaugeBar_;
  TRect barRect_;
  bool listening_ = false;
  std::set<std::string> logged_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};

// Registers the window types "SellScreen" and "BtnSell" (button_sell.h) with the window manager's script.
void RegisterLabWindows(class TWindowManager* manager);
