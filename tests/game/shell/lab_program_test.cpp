// The laboratory in the real program, headless: the game's own main loop
// under the real engine entry on a hidden OpenGL surface, with the content
// the build lays out. The first garden's debug key A fills the storage; the
// garden's Laboratory button opens the laboratory, whose money text shows the
// money, and the garden's quest button beneath it is neither lit nor
// pressed by the pointer over the laboratory; the pointer on a bud's sell
// button shows a tip with the bud's name and price; the button takes the bud
// at once and flies a coin, and the money text rises by the bud's price when
// it lands; once the medals a sale brings are answered, no tip or lit button
// stays where the pointer no longer is; Escape does not pause while the laboratory is open; its close
// button returns to the garden. A press on the first slot's potion brews it
// from the stored buds, and its sell pair sells it for the slot's cost. A
// player short of a recipe's buds sees it on the slot pointed at (a golden).
// The tutorial's potion step asks to gather the buds while the store lacks
// them and for the press once they are there, its panel off the potion. A
// press on each bud row's sell buttons where they are drawn, at their top,
// middle and bottom rows of pixels, sells from that row alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/image_window.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/lab_workbook.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/garden/drawn_place.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_contrast.h"

namespace {

namespace fs = std::filesystem;

class LabProgram : public shelltest::InProcessProgram {
 protected:
  explicit LabProgram(Display display = Display::kHiddenGl) : InProcessProgram("lab-program", display) {}
  static cSellScreen* Lab() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    TWindow* found = root ? root->FindChild(TString("sell_screen"), -1) : nullptr;
    return found && found->IsKindOf(cSellScreen::GetCreator()) ? static_cast<cSellScreen*>(found) : nullptr;
  }
  // The laboratory's tip card: over its screen, beside what the pointer is
  // on (null while the laboratory is closed).
  static TWindow* LabTip() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    return Lab() && root ? root->FindChild(TString("lab_tip"), -1) : nullptr;
  }
  static std::string LabMoneyText() {
    cSellScreen* lab = Lab();
    TWindow* w = lab ? lab->FindChild(TString("money"), -1) : nullptr;
    TText* text = w ? w->CastToText() : nullptr;
    return text ? std::string(text->GetText().CStr()) : "<none>";
  }
  // The words of the text window name anywhere under the root.
  static std::string WordsOf(const char* name) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* w = wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
    TText* text = w ? w->CastToText() : nullptr;
    return text ? std::string(text->GetText().CStr()) : "<none>";
  }
  // The storage gauges' labels, the garden's and the laboratory's, and the
  // words both should say of the store as it stands (strings.xml,
  // GARDEN_STORAGE_GAUGE).
  static std::vector<std::string> GaugeLabels() {
    return {WordsOf("storage_gauge_label"), WordsOf("lab_storage_label")};
  }
  static std::vector<std::string> GaugeWordsOfTheStore() {
    const std::string words = "Storage: " + std::to_string(Count("bud_collected")) + " / " +
                              std::to_string(Count("storage_capacity")) + " buds";
    return {words, words};
  }
  void ClickAt(int x, int y) {
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, x, y);
  }

  // Start screen -> first garden -> debug key A (ten buds of each kind) ->
  // the garden's Laboratory button. Each call is one wait of the pump;
  // kOpen once the laboratory has drawn a frame, kFailed when it never came.
  enum class Opening { kBusy, kOpen, kFailed };
  Opening OpenLabStep() {
    switch (opening_) {
      case kStartScreen: {
        if (setUpFrames_ < 0) setUpFrames_ = shelltest::FramesBegun();
        if (shelltest::FramesBegun() <= setUpFrames_) return Opening::kBusy;
        TWindowManager* wm = TWindowManager::GetInstance();
        TWindow* top = wm ? wm->GetTopModal() : nullptr;
        if (top && top->GetName() == TString("dialogs/start.lua")) {
          Key('G', 'g');
          opening_ = kEntering;
        } else if (!samplesClicked_ && shelltest::TopDialog() == "dialogs/mainmenu.lua") {
          samplesClicked_ = true;
          source_.Push(sys::MessageType::kMouseMove, 0, 0, 80, 730);
          ClickAt(80, 730);
        }
        return Opening::kBusy;
      }
      case kEntering:
        if (!Garden()) return Opening::kBusy;
        stageFrames_ = shelltest::FramesBegun();
        opening_ = kGarden;
        return Opening::kBusy;
      case kGarden:
        if (!NewFrame()) return Opening::kBusy;
        if (tutorial_) {
          // The tutorial's potion step with the starting camomile buds gone
          // to the first quest and the rose open, nothing in store.
          cContextManager* vars = cContextManager::GetInstance();
          for (const char* bud : {"camomile_bud_1", "rose_bud_1", "bud_collected", "hint_group_lab"})
            vars->SetItemCount(TString(bud), 0);
          vars->SetItemCount(TString("lock_rose_lvl_1"), 0);
          vars->SetItemCount(TString("hint_potion_make"), 1);
          // The garden's welcome was read and closed long before.
          cControlCommands::ForceHideControl(TString("blight_mirror_dlg"));
        } else if (stock_) {
          Key('A', 'a');
        } else {
          // Past the laboratory's lessons, with camomile and rose grown
          // before but no bud in store.
          cContextManager* vars = cContextManager::GetInstance();
          for (const char* lesson : {"hint_sell_buds", "hint_potion_make", "hint_potion_make_2"})
            vars->SetItemCount(TString(lesson), 0);
          vars->SetItemCount(TString("hint_group_lab"), 2);
          for (const char* lock : {"lock_camomile_lvl_1", "lock_rose_lvl_1"})
            vars->SetItemCount(TString(lock), 0);
        }
        opening_ = kStocked;
        return Opening::kBusy;
      case kStocked:
        if (!NewFrame()) return Opening::kBusy;
        // The garden's Laboratory button: rest on it, then press.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 76, 610);
        opening_ = kHoverLab;
        return Opening::kBusy;
      case kHoverLab:
        if (!NewFrame()) return Opening::kBusy;
        ClickAt(76, 610);
        opening_ = kWaitLab;
        return Opening::kBusy;
      case kWaitLab:
        if (!Lab()) return ++labWaits_ < 3000 ? Opening::kBusy : Opening::kFailed;
        if (!NewFrame()) return Opening::kBusy;
        opening_ = readIntro_ || readSellBuds_ ? kIntro : kLabOpen;
        return readIntro_ || readSellBuds_ ? Opening::kBusy : Opening::kOpen;
      case kIntro:
        // Opened in the first garden's tutorial, the laboratory first says
        // what it is for (and, to a player whose buds brew nothing, that
        // they sell): a player reads it and presses its OK.
        if (!NewFrame()) return Opening::kBusy;
        if ((readIntro_ && ShownHint() == "hint_group_lab") ||
            (readSellBuds_ && ShownHint() == "hint_sell_buds")) {
          // Read first: pressed a person's reaction time after it came.
          if (!introPressed_ && !TakesPressOn(Overlay(), "hint_ok")) return Opening::kBusy;
          if (!introPressed_) ClickChild(Overlay(), "hint_ok");
          introPressed_ = true;
          return ++labWaits_ < 3000 ? Opening::kBusy : Opening::kFailed;
        }
        opening_ = kLabOpen;
        return Opening::kOpen;
      case kLabOpen: return Opening::kOpen;
    }
    return Opening::kFailed;
  }
  // True once per frame begun since the last true.
  bool NewFrame() {
    const int frames = shelltest::FramesBegun();
    if (frames <= stageFrames_) return false;
    stageFrames_ = frames;
    return true;
  }
  // Lets time run faster than the pump's short waits while flights are in
  // the air (each frame with flights is drawn anew, so fewer frames keep
  // the run short); true while some fly (and the budget lasts).
  bool FlightsInTheAir(int& budget) {
    if (cFxAFlyImage::GetActiveCount() == 0) return false;
    clock_.Advance(40);
    return --budget > 0;
  }

  static cWndOverlay* Overlay() {
    cHintManager* hints = cHintManager::FindInstance();
    return hints ? hints->GetOverlay() : nullptr;
  }
  // The hint whose panel shows, "" for none.
  static std::string ShownHint() {
    cWndOverlay* overlay = Overlay();
    cHintWrapper* current = overlay ? overlay->GetCurrentHint() : nullptr;
    return current && !overlay->IsCovered() ? current->GetName().CStr() : "";
  }

  enum {
    kStartScreen,
    kEntering,
    kGarden,
    kStocked,
    kHoverLab,
    kWaitLab,
    kIntro,
    kLabOpen
  } opening_ = kStartScreen;
  int setUpFrames_ = -1, stageFrames_ = 0, labWaits_ = 0;
  bool samplesClicked_ = false;
  // Whether the opening stocks the storage with the debug key A.
  bool stock_ = true;
  // Whether the opening sets up the tutorial's potion step instead.
  bool tutorial_ = false;
  // Whether the opening reads the laboratory's first hint and closes it.
  bool readIntro_ = true;
  // Whether the laboratory's word that buds which brew nothing sell is read
  // and closed with its OK as it opens.
  bool readSellBuds_ = false;
  bool introPressed_ = false;
};

TEST_F(LabProgram, SellABudAndABrewedPotionInTheFirstGardensLaboratory) {
  enum Stage {
    kOpening,
    kOverGardenButton,
    kPressedGardenButton,
    kHoverSell,
    kSold,
    kLanded,
    kHoverSlot,
    kBrewing,
    kLeaveSlot,
    kHoverPotionSell,
    kPotionSold,
    kPotionCoinLanded,
    kMedals,
    kEscape,
    kClosing,
    kDone
  } stage = kOpening;
  int waits = 0;
  std::string moneyOpened, tipWords;
  bool tipHiddenAtOpen = false, tipShown = false;
  int moneyAtOpen = 0, budsBefore = 0, budsAfterSale = 0, flightsAfterSale = 0;
  std::string moneyAfterSale, moneyLanded;
  std::vector<std::string> gaugesOpened, gaugeWordsOpened, gaugesAfterSale, gaugeWordsAfterSale;
  TPoint slotButton;
  int potionsBefore = 0, camomileBefore = 0, roseBefore = 0;
  int potionsBrewed = 0, camomileAfter = 0, roseAfter = 0;
  uint64_t brewPressedAt = 0, brewMs = 0;
  std::string hoveredPair, hoveredInner;
  int moneyBeforePotionSale = 0, potionsAfterSale = 0, potionCoins = 0, moneyAfterPotionCoin = 0;
  int medals = 0, afterMedals = 0, cursorAfterMedals = -1;
  TPoint okAt(-1, -1);
  bool tipAfterMedals = true;
  std::string hoveredAfterMedals;
  bool pausedByEscape = true, labAfterEscape = false, backInGarden = false;
  int stateAfterClose = -1;
  // The garden's quest button lies under the laboratory, where no
  // laboratory button is: the pointer there neither lights nor presses it.
  cButtonVisual* gardenButton = nullptr;
  TPoint underLab(-1, -1);
  bool gardenButtonHovered = true;
  int boardAfterPress = -1;
  const int status = Run([&] {
    switch (stage) {
      case kOpening: {
        const Opening opening = OpenLabStep();
        if (opening != Opening::kOpen) return opening == Opening::kBusy;
        moneyOpened = LabMoneyText();
        if (TWindow* tip = LabTip()) tipHiddenAtOpen = !tip->IsVisible();
        moneyAtOpen = Count("money");
        budsBefore = Count("camomile_bud_1");
        gaugesOpened = GaugeLabels();
        gaugeWordsOpened = GaugeWordsOfTheStore();
        gardenButton = ToButtonVisual(Garden() ? Garden()->FindChild(TString("new_quest"), -1) : nullptr);
        if (!gardenButton) return false;
        // The laboratory passes screen points to the object manager as they are.
        for (int y = 0; y < 768 && underLab.x < 0; y += 2)
          for (int x = 0; x < 1024 && underLab.x < 0; x += 2)
            if (gardenButton->cGameObject::HitTest(TPoint(x, y))) underLab = TPoint(x, y);
        if (underLab.x < 0) return false;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, underLab.x, underLab.y);
        stage = kOverGardenButton;
        return true;
      }
      case kOverGardenButton:
        if (!NewFrame()) return true;
        gardenButtonHovered = cGameObjectManager::GetInstance()->GetHoveredObject() == gardenButton;
        ClickAt(underLab.x, underLab.y);
        stage = kPressedGardenButton;
        return true;
      case kPressedGardenButton: {
        if (!NewFrame()) return true;
        TWindow* board = Garden()->FindChild(TString("quest_mirror_dlg"), -1);
        boardAfterPress = board ? static_cast<cQuestMirrorWindow*>(board)->GetState() : -1;
        // The sell-one button of the first bud kind.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 196, 150);
        stage = kHoverSell;
        return true;
      }
      case kHoverSell: {
        if (!NewFrame()) return true;
        TWindow* tip = LabTip();
        tipShown = tip && tip->IsVisible();
        TWindow* tipText = tip ? tip->FindChild(TString("lab_tip_text"), -1) : nullptr;
        tipWords = tipText && tipText->CastToText() ? tipText->CastToText()->GetText().CStr() : "<none>";
        ClickAt(196, 150);
        stage = kSold;
        return true;
      }
      case kSold:
        if (!NewFrame()) return true;
        budsAfterSale = Count("camomile_bud_1");
        flightsAfterSale = static_cast<int>(cFxAFlyImage::GetActiveCount());
        moneyAfterSale = LabMoneyText();
        gaugesAfterSale = GaugeLabels();
        gaugeWordsAfterSale = GaugeWordsOfTheStore();
        waits = 3000;
        stage = kLanded;
        return true;
      case kLanded: {
        // The coin's flight takes most of a second: let time run faster than
        // the pump's short waits.
        if (cFxAFlyImage::GetActiveCount() > 0) return FlightsInTheAir(waits);
        if (!NewFrame()) return true;
        moneyLanded = LabMoneyText();
        // The first slot's potion button.
        potionsBefore = Count("potion_1");
        camomileBefore = Count("camomile_bud_1");
        roseBefore = Count("rose_bud_1");
        const PotionSlot& slot = Lab()->GetSlots()[0];
        if (!slot.button) return false;
        const TRect r = slot.button->GetScreenRect();
        slotButton = TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, slotButton.x, slotButton.y);
        stage = kHoverSlot;
        return true;
      }
      case kHoverSlot:
        if (!NewFrame()) return true;
        ClickAt(slotButton.x, slotButton.y);
        brewPressedAt = clock_.GetMilliseconds();
        waits = 4000;
        stage = kBrewing;
        return true;
      case kBrewing:
        // The buds drop into the cauldron, rise to the slot, and the potion
        // flies to its place on the shelf.
        if (FlightsInTheAir(waits)) return true;
        if (Count("potion_1") == potionsBefore) return --waits > 0;
        potionsBrewed = Count("potion_1") - potionsBefore;
        brewMs = clock_.GetMilliseconds() - brewPressedAt;
        camomileAfter = Count("camomile_bud_1");
        roseAfter = Count("rose_bud_1");
        // The first potion's sell-one button, under the shelf's first place.
        // The first move only takes the pointer off the slot's button.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 670, 240);
        stage = kLeaveSlot;
        return true;
      case kLeaveSlot:
        if (!NewFrame()) return true;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 670, 236);
        stage = kHoverPotionSell;
        return true;
      case kHoverPotionSell: {
        if (!NewFrame()) return true;
        cGameObject* hovered = cGameObjectManager::GetInstance()->GetHoveredObject();
        if (hovered && hovered->IsKindOf(cButtonSell::TypeId())) {
          auto* pair = static_cast<cButtonSell*>(hovered);
          hoveredPair = pair->GetName().CStr();
          hoveredInner = pair->GetHovered() ? pair->GetHovered()->GetName().CStr() : "";
        }
        moneyBeforePotionSale = Count("money");
        ClickAt(670, 236);
        stage = kPotionSold;
        return true;
      }
      case kPotionSold:
        if (!NewFrame()) return true;
        potionsAfterSale = Count("potion_1");
        potionCoins = static_cast<int>(cFxAFlyImage::GetActiveCount());
        waits = 3000;
        stage = kPotionCoinLanded;
        return true;
      case kPotionCoinLanded:
        if (cFxAFlyImage::GetActiveCount() > 0) return FlightsInTheAir(waits);
        if (!NewFrame()) return true;
        moneyAfterPotionCoin = Count("money");
        waits = 0;
        stage = kMedals;
        return true;
      case kMedals: {
        // The money earned may bring medals: each pop-up waits for its OK,
        // pressed a person's reaction time after it came.
        if (!shelltest::NothingJustCame()) return true;
        if (!NewFrame()) return true;
        TWindow* top = TWindowManager::GetInstance()->GetTopModal();
        TWindow* ok = top ? top->FindChild(TString("medal_ok"), -1) : nullptr;
        if (ok) {
          ++medals;
          const TRect r = ok->GetScreenRect();
          okAt = TPoint(r.left + 10, r.top + 10);
          source_.Push(sys::MessageType::kMouseMove, 0, 0, okAt.x, okAt.y);
          ClickAt(okAt.x, okAt.y);
          afterMedals = 0;
          return ++waits < 50;
        }
        // The last medal gone, the pointer rests on its OK's place, where
        // the laboratory has no button: what the laboratory shows is where
        // the pointer is, not where it was when the medal came (on the
        // potion's sell button).
        if (medals > 0 && ++afterMedals < 5) return true;
        if (TWindow* tip = LabTip()) tipAfterMedals = tip->IsVisible();
        if (cGameObject* hovered = cGameObjectManager::GetInstance()->GetHoveredObject())
          hoveredAfterMedals = hovered->GetClassName();
        if (cCursorManager* cursor = cCursorManager::FindInstance())
          cursorAfterMedals = cursor->GetCurrentImage();
        Key(27, 27);
        stage = kEscape;
        return true;
      }
      case kEscape: {
        if (!NewFrame()) return true;
        cTimer* game = cTimerManager::FindInstance()->GetTimer(TString("game"), TString("game"));
        pausedByEscape = game && game->IsPaused();
        labAfterEscape = Lab() != nullptr;
        // The close button at the top right.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 944, 34);
        ClickAt(944, 34);
        waits = 0;
        stage = kClosing;
        return true;
      }
      case kClosing:
        // The screen goes with its window, after the close message.
        if (Lab() || Count("pnl_sell_screen_state") != 0) return ++waits < 3000;
        backInGarden = Garden() != nullptr;
        stateAfterClose = Count("pnl_sell_screen_state");
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped early";
  EXPECT_GE(underLab.x, 0);
  EXPECT_FALSE(gardenButtonHovered);
  EXPECT_TRUE(boardAfterPress == cControl::kJustCreated || boardAfterPress == cControl::kHidden)
      << "the quest board opened under the laboratory: state " << boardAfterPress;
  EXPECT_EQ(moneyOpened, std::to_string(moneyAtOpen));
  EXPECT_GE(budsBefore, 10) << "the debug key A stocks ten buds of each kind";
  // The pointer on the sell-one button shows its tip: the good and its price.
  EXPECT_TRUE(tipHiddenAtOpen);
  EXPECT_TRUE(tipShown);
  EXPECT_EQ(tipWords, "Sell one Camomile bud of level 1: 3 coins");
  EXPECT_EQ(budsAfterSale, budsBefore - 1);
  EXPECT_EQ(flightsAfterSale, 1);
  EXPECT_EQ(moneyAfterSale, moneyOpened) << "the money arrives with the coin";
  // Both storage labels, the garden's under the laboratory and the
  // laboratory's own, tell the store in words, and follow a sale.
  EXPECT_EQ(gaugesOpened, gaugeWordsOpened);
  EXPECT_EQ(gaugesAfterSale, gaugeWordsAfterSale);
  EXPECT_NE(gaugeWordsAfterSale, gaugeWordsOpened) << "a bud sold leaves the store";
  // The first garden's workbook prices a level-1 camomile bud at 3.
  EXPECT_EQ(moneyLanded, std::to_string(moneyAtOpen + 3));
  // Its first potion takes two camomile buds and a rose bud.
  EXPECT_EQ(potionsBrewed, 1);
  // The brew and the potion's flight to the shelf are over within 5 s.
  EXPECT_GT(brewMs, 0u);
  EXPECT_LE(brewMs, 5000u);
  EXPECT_EQ(camomileAfter, camomileBefore - 2);
  EXPECT_EQ(roseAfter, roseBefore - 1);
  // The potion's sell pair hands the pointer to its sell-one button, which
  // sells it for the slot's cost, 120, in one coin.
  EXPECT_EQ(hoveredPair, "sell_potion_1");
  EXPECT_EQ(hoveredInner, "sell_potion_1_sell_1");
  EXPECT_EQ(potionsAfterSale, potionsBefore);
  EXPECT_EQ(potionCoins, 1);
  EXPECT_EQ(moneyAfterPotionCoin, moneyBeforePotionSale + 120);
  EXPECT_LT(medals, 50) << "a medal pop-up stays";
  // The potion's sale brought a medal; once its OK was pressed, the
  // pointer on the OK's place shows no sale tip, lights no button and is the
  // arrow.
  EXPECT_GT(medals, 0);
  EXPECT_FALSE(tipAfterMedals) << "the sale's tip came back with the pointer at " << okAt.x << "," << okAt.y;
  EXPECT_EQ(hoveredAfterMedals, "") << "a button stays lit under no pointer";
  EXPECT_EQ(cursorAfterMedals, cCursorManager::kDefaultImage);
  EXPECT_FALSE(pausedByEscape);
  EXPECT_TRUE(labAfterEscape);
  EXPECT_TRUE(backInGarden);
  EXPECT_EQ(stateAfterClose, 0);
}

// A player past the laboratory's lessons who has grown camomile and rose
// but holds no rose bud: the pointer on the first slot's potion shows its recipe
// in place of the potion, each bud it takes with the number lacking, a
// tick where the store has enough and a cross where it has none. The slot is compared with
// tests/golden/lab_recipe.png once two reads some frames apart agree, the drawn pointer's corner blanked.
TEST_F(LabProgram, APlayerWithoutBudsSeesTheRecipeOfThePotionPointedAt) {
  stock_ = false;
  // Its buds brew nothing: the laboratory says they sell, over the first
  // recipe, until its OK.
  readSellBuds_ = true;
  enum Stage { kOpening, kPointing, kSettling, kDone } stage = kOpening;
  int waits = 0, roseHeld = -1, camomileHeld = -1, recipesBefore = -1;
  bool recipeShown = false, holderHidden = false;
  TRect area, button;
  TPoint at;
  rtest::Image shot, previous;
  struct Reading {
    std::string text;
    double contrast;
    int64_t textHeight, boxHeight;
  };
  std::vector<Reading> readings;
  auto readArea = [&] {
    TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
    rtest::Image image = rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), area);
    // The drawn pointer (a hand around the point it rests on).
    for (int y = std::max<int>(at.y - 12, area.top); y < std::min<int>(at.y + 36, area.bottom); ++y)
      for (int x = std::max<int>(at.x - 12, area.left); x < std::min<int>(at.x + 28, area.right); ++x)
        image.At(x - area.left, y - area.top) = 0xff000000u;
    return image;
  };
  const int status = Run([&] {
    switch (stage) {
      case kOpening: {
        const Opening opening = OpenLabStep();
        if (opening != Opening::kOpen) return opening == Opening::kBusy;
        roseHeld = Count("rose_bud_1");
        camomileHeld = Count("camomile_bud_1");
        recipesBefore = 0;
        for (const PotionSlot& slot : Lab()->GetSlots())
          recipesBefore += slot.recipeWindow && slot.recipeWindow->IsVisible();
        const PotionSlot& first = Lab()->GetSlots()[0];
        if (!first.slotWindow || !first.button || !first.button->IsVisible()) return false;
        area = first.slotWindow->GetScreenRect();
        button = first.button->GetScreenRect();
        at = TPoint(button.right - 4, button.bottom - 4);
        PointAt(at.x, at.y, false);
        stage = kPointing;
        return true;
      }
      case kPointing:
        if (!NewFrame()) return true;
        if (!Lab()->GetSlots()[0].recipeWindow->IsVisible()) return ++waits < 200;
        recipeShown = true;
        holderHidden = !Lab()->GetSlots()[0].holder->IsVisible();
        waits = 0;
        stage = kSettling;
        return true;
      case kSettling: {
        // A read every few frames until two in a row agree.
        if (!NewFrame()) return true;
        if (++waits % 8 != 0) return true;
        shot = readArea();
        if (!previous.px.empty() && previous.px == shot.px) {
          // Every word the laboratory shows, its recipe included, on the
          // whole screen.
          TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
          const rtest::Image screen =
              rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
          std::vector<TText*> texts;
          textcontrast::VisibleTexts(Lab(), &texts);
          for (TText* text : texts)
            readings.push_back({text->GetText().CStr(), textcontrast::TextInkContrast(screen, text),
                                text->MeasureText().Height(), text->GetScreenRect().Height()});
          stage = kDone;
          return false;
        }
        previous = shot;
        return waits < 400;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "the laboratory never stood still";
  // The first potion takes two camomile buds and a rose bud: the player
  // starts with three camomile buds and no rose bud (a green 2 with a tick,
  // a red 1 with a cross).
  EXPECT_EQ(roseHeld, 0);
  EXPECT_GE(camomileHeld, 2);
  EXPECT_EQ(recipesBefore, 0) << "each slot shows its potion until pointed at";
  EXPECT_TRUE(recipeShown);
  EXPECT_TRUE(holderHidden);
  EXPECT_TRUE(rtest::MatchesGolden("lab_recipe", shot, 24, false));
  // Its words stand out from their ground by 4.5 : 1 and fit their boxes.
  EXPECT_FALSE(readings.empty());
  for (const Reading& r : readings) {
    EXPECT_GE(r.contrast, 4.5) << "\"" << r.text << "\"";
    EXPECT_LE(r.textHeight, r.boxHeight) << "\"" << r.text << "\"";
  }
}

// The tutorial's potion step after the first quest took the starting buds:
// pointed at, the first potion's step asks the player to gather its buds and
// never says they are held; with the recipe's buds in store it asks for the
// press. Each panel leaves the potion's button and its recipe in sight.
TEST_F(LabProgram, TheTutorialsPotionStepTellsWhatTheStoreHolds) {
  tutorial_ = true;
  enum Stage { kOpening, kPointing, kStocked, kDone } stage = kOpening;
  int waits = 0;
  struct Seen {
    std::string hint, text;
    TRect panel, button, recipe;
    bool covered = true;
  };
  std::vector<Seen> seen;
  auto look = [&]() {
    Seen s;
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    cHintWrapper* current = overlay ? overlay->GetCurrentHint() : nullptr;
    if (!current) return s;
    s.hint = current->GetName().CStr();
    s.text = current->GetText().CStr();
    s.covered = overlay->IsCovered();
    if (TWindow* panel = overlay->FindChild(TString("hint"), -1)) s.panel = panel->GetScreenRect();
    const PotionSlot& first = Lab()->GetSlots()[0];
    if (first.button) s.button = first.button->GetScreenRect();
    if (first.recipeWindow) s.recipe = first.recipeWindow->GetScreenRect();
    return s;
  };
  const int status = Run([&] {
    switch (stage) {
      case kOpening: {
        const Opening opening = OpenLabStep();
        if (opening != Opening::kOpen) return opening == Opening::kBusy;
        const PotionSlot& first = Lab()->GetSlots()[0];
        if (!first.button || !first.button->IsVisible()) return false;
        const TRect button = first.button->GetScreenRect();
        PointAt(button.left + 20, button.top + 20, false);
        stage = kPointing;
        return true;
      }
      case kPointing: {
        if (!NewFrame()) return true;
        const Seen s = look();
        if (s.hint != "hint_gather_buds") return ++waits < 300;
        seen.push_back(s);
        // The buds come into store (brought from the garden).
        cContextManager* vars = cContextManager::GetInstance();
        vars->SetItemCount(TString("camomile_bud_1"), 2);
        vars->SetItemCount(TString("rose_bud_1"), 1);
        vars->SetItemCount(TString("bud_collected"), 3);
        Lab()->RefreshSlots();
        waits = 0;
        stage = kStocked;
        return true;
      }
      case kStocked: {
        if (!NewFrame()) return true;
        const Seen s = look();
        if (s.hint != "hint_click_potion") return ++waits < 300;
        seen.push_back(s);
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << (seen.empty() ? "no gather step" : "no press step");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text.find("You have"), std::string::npos) << seen[0].text;
  EXPECT_NE(seen[1].text.find("You have"), std::string::npos) << seen[1].text;
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.hint);
    EXPECT_FALSE(s.covered);
    TRect overlap;
    overlap.Intersect(s.panel, s.button);
    EXPECT_TRUE(overlap.Width() <= 0 || overlap.Height() <= 0) << "the panel covers the potion";
    overlap.Intersect(s.panel, s.recipe);
    EXPECT_TRUE(overlap.Width() <= 0 || overlap.Height() <= 0) << "the panel covers the recipe";
  }
}

// The first time the laboratory opens in the first garden's tutorial it says
// what it is for; its OK closes it and the tutorial's step it stood over
// shows. Closed and opened again, the laboratory does not say it again.
TEST_F(LabProgram, TheLaboratorySaysWhatItIsForOnceWhenFirstOpened) {
  tutorial_ = true;
  readIntro_ = false;
  enum Stage { kOpening, kIntro, kAfterOk, kClosing, kReopening, kReopened, kDone } stage = kOpening;
  int waits = 0, framesAfterReopen = 0;
  std::string introText, stepAfterOk;
  int groupAtOpen = -1, groupAfterOk = -1;
  bool introAgain = false;
  const int status = Run([&] {
    switch (stage) {
      case kOpening: {
        const Opening opening = OpenLabStep();
        if (opening != Opening::kOpen) return opening == Opening::kBusy;
        groupAtOpen = shelltest::GameCount("hint_group_lab");
        stage = kIntro;
        return true;
      }
      case kIntro: {
        if (!NewFrame()) return true;
        if (ShownHint() != "hint_group_lab") return ++waits < 300;
        // Read first: pressed a person's reaction time after it came.
        if (!TakesPressOn(Overlay(), "hint_ok")) return true;
        introText = Overlay()->GetCurrentHint()->GetText().CStr();
        ClickChild(Overlay(), "hint_ok");
        waits = 0;
        stage = kAfterOk;
        return true;
      }
      case kAfterOk: {
        if (!NewFrame()) return true;
        if (ShownHint() == "hint_group_lab" || ShownHint().empty()) return ++waits < 300;
        stepAfterOk = ShownHint();
        groupAfterOk = shelltest::GameCount("hint_group_lab");
        ClickChild(Lab(), "lab_close");
        waits = 0;
        stage = kClosing;
        return true;
      }
      case kClosing: {
        if (!NewFrame()) return true;
        if (Lab()) return ++waits < 300;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 76, 610);
        waits = 0;
        stage = kReopening;
        return true;
      }
      case kReopening: {
        if (!NewFrame()) return true;
        ClickAt(76, 610);
        stage = kReopened;
        return true;
      }
      case kReopened: {
        if (!Lab()) return ++waits < 3000;
        if (!NewFrame()) return true;
        introAgain = introAgain || ShownHint() == "hint_group_lab";
        if (++framesAfterReopen < 30) return true;
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage;
  EXPECT_EQ(groupAtOpen, 1) << "the laboratory's tutorial runs";
  EXPECT_EQ(introText, "The laboratory turns buds into potions.");
  EXPECT_EQ(groupAfterOk, 3);
  EXPECT_EQ(stepAfterOk, "hint_potion_make") << "the step the first hint stood over";
  EXPECT_FALSE(introAgain);
  const std::string log = LogText();
  std::size_t shown = 0;
  for (std::size_t at = log.find("hints: \"hint_group_lab\" shown"); at != std::string::npos;
       at = log.find("hints: \"hint_group_lab\" shown", at + 1))
    ++shown;
  EXPECT_EQ(shown, 1u) << log;
}

// What each flask says, in the third garden as a player who followed the
// first garden's lessons to their end finds it ("hint_group_lab" left at 3),
// with buds of every kind in store: the pointer on a flask of the brewing
// shelf shows its recipe beside it (in place of its shelf board) and a tip
// that a press brews it and the buds are held, and the hand; on a flask of
// the shelf for sale a tip with how many are held and the price, and no
// hand (it takes no press); on open ground no tip.
TEST_F(LabProgram, EachFlaskSaysWhatItDoes) {
  cheatMode_ = false;
  enum Stage { kWalk, kShop, kLabButton, kBrewFlask, kStockFlask, kAway, kDone } stage = kWalk;
  GardenWalk walk{3, TPoint(540, 560)};
  std::string lastTop, name;
  uint64_t settled = 0;
  int frames = 0, waits = 0, settleFrames = 0;
  struct Look {
    std::string tip;
    bool recipe = false, holder = true;
    int cursor = -1;
  };
  Look brew, stock, away;
  std::string stockWords;
  auto tipWords = [] {
    TWindow* tip = LabTip();
    TWindow* words = tip && tip->IsVisible() ? tip->FindChild(TString("lab_tip_text"), -1) : nullptr;
    return std::string(words && words->CastToText() ? words->CastToText()->GetText().CStr() : "");
  };
  auto centre = [](TWindow* w) {
    const TRect r = w->GetScreenRect();
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  auto cursor = [] { return cCursorManager::FindInstance()->GetCurrentImage(); };
  const int status = Run([&] {
    TWindow* top = WatchTop(name, lastTop, settled);
    const bool rested = clock_.GetMilliseconds() >= settled + 300;
    if (PointerResting()) return true;
    switch (stage) {
      case kWalk:
        if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
        return true;
      case kShop: {
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !shelltest::NewFrameSince(&frames))
          return true;
        if (AnsweringTheWelcome()) return true;
        // The first garden's lessons followed to their end, and ten buds of
        // each kind in store.
        cContextManager* vars = cContextManager::GetInstance();
        vars->SetItemCount(TString("hint_group_lab"), 3);
        for (const char* bud : lab::kBudNames) vars->SetItemCount(TString(bud), 10);
        vars->SetItemCount(TString("bud_collected"), 10 * lab::kBudKinds);
        stage = kLabButton;
        return true;
      }
      case kLabButton:
        if (!Lab()) {
          if (!shelltest::NewFrameSince(&frames)) return true;
          PointAt(76, 610, true);  // the garden's Laboratory button
          return ++waits < 3000;
        }
        // The laboratory settles a few frames, as it does before a player's
        // eyes, before the pointer goes to it.
        if (!NewFrame() || ++settleFrames < 10) return true;
        {
          const PotionSlot& slot = Lab()->GetSlots()[1];
          if (!slot.button) return false;
          const TPoint at = centre(slot.button);
          PointAt(at.x, at.y, false);
        }
        stage = kBrewFlask;
        return true;
      case kBrewFlask: {
        if (!NewFrame()) return true;
        const PotionSlot& slot = Lab()->GetSlots()[1];
        brew = {tipWords(), slot.recipeWindow && slot.recipeWindow->IsVisible(),
                slot.holder && slot.holder->IsVisible(), cursor()};
        TWindow* flask = Lab()->FindChild(TString("potion_2"), -1);
        if (!flask) return false;
        PointAt(centre(flask).x, centre(flask).y, false);
        stage = kStockFlask;
        return true;
      }
      case kStockFlask: {
        if (!NewFrame()) return true;
        stock = {tipWords(), false, true, cursor()};
        const std::string price = WordsOf("price_potion_2");
        stockWords = "Potions of recipe 2 for sale: " + std::to_string(Count("potion_2")) + " held, " +
                     price + " coins each";
        PointAt(520, 60, false);  // open ground under the tip's panel
        stage = kAway;
        return true;
      }
      case kAway:
        if (!NewFrame()) return true;
        away = {tipWords(), false, true, cursor()};
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " on " << name;
  EXPECT_EQ(brew.tip, "Brews recipe 2: you hold its buds, press to brew");
  EXPECT_TRUE(brew.recipe) << "no recipe beside the flask whose buds are held";
  EXPECT_FALSE(brew.holder);
  EXPECT_EQ(brew.cursor, cCursorManager::kHoverImage);
  EXPECT_EQ(stock.tip, stockWords);
  EXPECT_EQ(stock.cursor, cCursorManager::kDefaultImage) << "the flask for sale takes no press";
  EXPECT_EQ(away.tip, "");
}

// The buttons of the laboratory that are shown, in the order of the window
// tree: its picture buttons (a sell pair's two, not the pair that hands them
// the pointer) and its engine buttons (the brewing flasks, Close).
void ShownLabButtons(TWindow* window, std::vector<TWindow*>& found) {
  if (!window || !window->IsVisible()) return;
  const bool pair = window->IsKindOf(cButtonSell::GetCreator());
  if ((ToButtonVisual(window) && !pair) || window->CastToButton()) found.push_back(window);
  for (TWindow* child : window->GetChildren()) ShownLabButtons(child, found);
}

// Every button of the laboratory, pointed at as a player does, in the third
// garden with buds of each kind in store (some of its potions wait for a
// flower level still closed there): each one that shows the hand gives a
// tip on the laboratory's tip panel, or carries its words (Close), and runs
// something when pressed; one without the hand still says what it is (a
// flask for sale, a padlocked potion naming the bud it waits for); every
// tip goes once the pointer has left.
TEST_F(LabProgram, EveryButtonThatShowsAHandGivesATipAndDoesSomething) {
  cheatMode_ = false;
  enum Stage { kWalk, kShop, kLabButton, kPoint, kRead, kLeft, kDone } stage = kWalk;
  GardenWalk walk{3, TPoint(540, 560)};
  std::string lastTop, name;
  uint64_t settled = 0;
  int frames = 0, waits = 0, settleFrames = 0;
  struct Tip {
    std::string button, tip, words;
    bool hand = false, presses = false, goneAfter = false;
  };
  std::vector<Tip> tips;
  std::vector<TWindow*> buttons;
  std::size_t next = 0;
  auto tipWords = [] {
    TWindow* tip = LabTip();
    TWindow* words = tip && tip->IsVisible() ? tip->FindChild(TString("lab_tip_text"), -1) : nullptr;
    return std::string(words && words->CastToText() ? words->CastToText()->GetText().CStr() : "");
  };
  auto centre = [](TWindow* w) {
    const TRect r = w->GetScreenRect();
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  const int status = Run([&] {
    TWindow* top = WatchTop(name, lastTop, settled);
    const bool rested = clock_.GetMilliseconds() >= settled + 300;
    if (PointerResting()) return true;
    switch (stage) {
      case kWalk:
        if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
        return true;
      case kShop: {
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !shelltest::NewFrameSince(&frames))
          return true;
        if (AnsweringTheWelcome()) return true;
        cContextManager* vars = cContextManager::GetInstance();
        for (const char* bud : lab::kBudNames) vars->SetItemCount(TString(bud), 10);
        vars->SetItemCount(TString("bud_collected"), 10 * lab::kBudKinds);
        stage = kLabButton;
        return true;
      }
      case kLabButton:
        if (!Lab()) {
          if (!shelltest::NewFrameSince(&frames)) return true;
          PointAt(76, 610, true);  // the garden's Laboratory button
          return ++waits < 3000;
        }
        if (!NewFrame() || ++settleFrames < 10) return true;
        ShownLabButtons(Lab(), buttons);
        stage = kPoint;
        return true;
      case kPoint: {
        if (!NewFrame()) return true;
        while (next < buttons.size() && !buttons[next]->IsShown()) ++next;
        if (next == buttons.size()) {
          stage = kDone;
          return false;
        }
        const TPoint at = centre(buttons[next]);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 3, at.y - 3);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
        waits = 0;
        stage = kRead;
        return true;
      }
      case kRead: {
        if (!NewFrame()) return true;
        if (tipWords().empty() && ++waits < 5) return true;
        TWindow* button = buttons[next];
        Tip t;
        t.button = button->GetName().CStr();
        t.tip = tipWords();
        t.hand = cCursorManager::FindInstance()->GetCurrentImage() == cCursorManager::kHoverImage;
        if (cButtonVisual* picture = ToButtonVisual(button)) {
          t.presses = picture->HasClickHandler();
        } else if (TButton* engine = button->CastToButton()) {
          t.presses = engine->GetAction() != nullptr;
          t.words = engine->GetLabel().CStr();
        }
        tips.push_back(t);
        PointAt(520, 60, false);  // open ground under the tip's panel
        waits = 0;
        stage = kLeft;
        return true;
      }
      case kLeft:
        if (!NewFrame()) return true;
        if (!tipWords().empty() && ++waits < 5) return true;
        tips.back().goneAfter = tipWords().empty();
        ++next;
        stage = kPoint;
        return true;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " on " << name;
  std::map<std::string, int> kinds;  // pointed at, by the start of their names
  for (const Tip& t : tips) {
    const std::string kind = t.button.substr(0, t.button.find_first_of("0123456789"));
    ++kinds[t.button.find("_locked") != std::string::npos ? "locked" : kind];
    if (t.hand) {
      EXPECT_FALSE(t.tip.empty() && (t.words.empty() || t.words == "#"))
          << t.button << " shows the hand and says nothing of what it does";
      EXPECT_TRUE(t.presses) << t.button << " shows the hand and does nothing when pressed";
    } else {
      EXPECT_FALSE(t.tip.empty() && (t.words.empty() || t.words == "#")) << t.button << " says nothing";
    }
    EXPECT_EQ(t.tip.find('?'), std::string::npos) << t.button << ": \"" << t.tip << "\"";
    EXPECT_TRUE(t.goneAfter) << t.button << "'s tip stayed after the pointer left";
  }
  // The laboratory's kinds of button were all pointed at: the brewing
  // flasks, the flasks for sale, the padlocked potions, the sell buttons
  // and Close.
  for (const char* kind :
       {"buttonSlot", "potion_", "locked", "sell_camomile_bud_", "sell_potion_", "lab_close"})
    EXPECT_GT(kinds[kind], 0) << kind << " was not pointed at";
}

// Each sell button of every bud row, pressed where it is drawn: at the top,
// the middle and the bottom rows of the pixels that show of it (the point
// of each row nearest its middle), with ten buds of each kind in store
// before every press. Each press sells from the button's own row and from
// no other: one bud for the sell-one button, all ten for the sell-all. A
// medal the coins bring is read and answered before the next press.
// (Drawn on the recording device: where the pictures show is read from
// what the game draws, not from the device's pixels.)
class LabPressProgram : public LabProgram {
 protected:
  LabPressProgram() : LabProgram(Display::kRecording) {}
};

TEST_F(LabPressProgram, APressAtTheTopMiddleOrBottomOfASellButtonSellsFromItsOwnRow) {
  enum Stage { kOpening, kPark, kPoint, kPress, kRead, kMedal, kDone } stage = kOpening;
  struct Press {
    int row = 0;  // the bud's place in bud order
    bool all = false;
    const char* part = "";
    TPoint at;
  };
  std::vector<Press> presses;
  std::vector<std::string> missing, wrong;
  std::size_t next = 0;
  int frames = 0, medals = 0;
  uint64_t medalSince = 0;
  auto restock = [] {
    cContextManager* vars = cContextManager::GetInstance();
    for (const char* bud : lab::kBudNames) vars->SetItemCount(TString(bud), 10);
    vars->SetItemCount(TString("bud_collected"), 10 * lab::kBudKinds);
  };
  auto medalOk = []() -> TWindow* {
    TWindow* top = TWindowManager::GetInstance()->GetTopModal();
    return top ? top->FindChild(TString("medal_ok"), -1) : nullptr;
  };
  // Where each bud row's buttons show, three rows of pixels each.
  auto placePresses = [&] {
    const thornmere_test::DrawnScene scene;
    for (int row = 0; row < lab::kBudKinds; ++row)
      for (bool all : {false, true}) {
        const std::string name = std::string("sell_") + lab::kBudNames[row] + (all ? "_sell_all" : "_sell_1");
        cButtonVisual* button = ToButtonVisual(Lab()->FindChild(TString(name.c_str()), -1));
        const thornmere_test::DrawnPlace place = button ? scene.Place(*button) : thornmere_test::DrawnPlace();
        if (!place.Found()) {
          missing.push_back(name);
          continue;
        }
        const int middle = (place.box.left + place.box.right) / 2;
        const std::pair<const char*, int> parts[] = {{"top", place.box.top},
                                                     {"middle", (place.box.top + place.box.bottom) / 2},
                                                     {"bottom", place.box.bottom - 1}};
        for (const auto& [part, y] : parts) {
          // Of the pixels of that row that show, the one nearest the middle.
          int best = -1;
          for (int x = place.box.left; x < place.box.right; ++x)
            if (place.Shows(TPoint(x, y)) && (best < 0 || std::abs(x - middle) < std::abs(best - middle)))
              best = x;
          if (best < 0)
            missing.push_back(name + " " + part);
          else
            presses.push_back(Press{row, all, part, TPoint(best, y)});
        }
      }
  };
  // What the press sold, by the rows no longer at 10 ("" for none).
  auto soldRows = [] {
    std::string sold;
    for (const char* bud : lab::kBudNames) {
      const int held = Count(bud);
      if (held != 10) sold += (sold.empty() ? "" : ", ") + std::string(bud) + " " + std::to_string(held);
    }
    return sold;
  };
  auto step = [&] {
    switch (stage) {
      case kOpening: {
        const Opening opening = OpenLabStep();
        if (opening != Opening::kOpen) return opening == Opening::kBusy;
        // The prompt to sell buds was answered long ago.
        cContextManager::GetInstance()->SetItemCount(TString("hint_sell_buds"), 2);
        restock();
        // The pointer on open ground: no tip over the buttons.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 520, 60);
        stage = kPark;
        return true;
      }
      case kPark:
        if (!NewFrame() || ++frames < 5) return true;
        placePresses();
        stage = kPoint;
        return true;
      case kPoint:
        // A medal's dialog stands still: no frame comes while it waits.
        if (medalOk()) {
          medalSince = clock_.GetMilliseconds();
          stage = kMedal;
          return true;
        }
        if (!NewFrame()) return true;
        if (next == presses.size()) {
          stage = kDone;
          return false;
        }
        restock();
        source_.Push(sys::MessageType::kMouseMove, 0, 0, presses[next].at.x, presses[next].at.y);
        stage = kPress;
        return true;
      case kPress:
        if (!NewFrame()) return true;
        ClickAt(presses[next].at.x, presses[next].at.y);
        stage = kRead;
        return true;
      case kRead: {
        if (!NewFrame() && !medalOk()) return true;
        const Press& p = presses[next];
        const std::string sold = soldRows();
        // A medal that came up by itself before the press took it: the
        // press is made again once the medal is answered.
        if (sold.empty() && medalOk()) {
          medalSince = clock_.GetMilliseconds();
          stage = kMedal;
          return true;
        }
        const std::string want = std::string(lab::kBudNames[p.row]) + (p.all ? " 0" : " 9");
        if (sold != want)
          wrong.push_back(std::string(lab::kBudNames[p.row]) + (p.all ? " sell-all" : " sell-one") +
                          " at its " + p.part + " (" + std::to_string(p.at.x) + ", " +
                          std::to_string(p.at.y) + "): left " + (sold.empty() ? "every row at 10" : sold) +
                          ", not " + want);
        ++next;
        stage = kPoint;
        return true;
      }
      case kMedal: {
        // The medal is read before its OK is pressed.
        TWindow* ok = medalOk();
        if (!ok) {
          stage = kPoint;
          return true;
        }
        if (clock_.GetMilliseconds() < medalSince + 1500) return true;
        const TRect r = ok->GetScreenRect();
        PointAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
        medalSince = clock_.GetMilliseconds();
        return ++medals < 20;
      }
      case kDone: return false;
    }
    return false;
  };
  const int status = Run([&] { return PointerResting() || step(); });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " after " << next << " presses";
  EXPECT_EQ(missing, std::vector<std::string>()) << "sell buttons not drawn";
  EXPECT_EQ(presses.size(), static_cast<std::size_t>(lab::kBudKinds * 2 * 3));
  EXPECT_EQ(wrong, std::vector<std::string>());
}

}  // namespace
