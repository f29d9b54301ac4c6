// The garden in the real program, headless: the game's own main loop under
// the real engine entry on a hidden OpenGL surface, with the content the
// build lays out. The key G on the start screen enters the first garden
// through its loader; its shop is drawn (still parts of the frame against
// tests/golden/garden1_shop.png); with the debug keys on, M raises the money
// text and earns a medal, whose pop-up the next frame shows, whose OK lights
// under the pointer in the frame after and closes it when pressed; Escape
// opens the pause and stops the game's clocks; the shovel picked in the shop
// digs the first bed (a real seedbed, counted free), and the shop's first
// flower is planted there for its price; the scenario makes no game variable
// the game does not declare; closing the window stores the garden and ends
// with status 0.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/garden/garden_vars.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

// Parts of the shop that never move: the money text and the row of shop
// buttons (the environment's sprites, scroller and particles do move).
const TRect kMoneyArea(0, 0, 320, 44);
const TRect kShopRow(300, 680, 900, 752);
constexpr int kShopTolerance = 24;

rtest::Image Crop(const rtest::Image& shot, const TRect& area) {
  rtest::Image out;
  out.width = area.right - area.left;
  out.height = area.bottom - area.top;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) out.px.push_back(shot.At(x, y));
  return out;
}

// Where the medal's pop-up sits (its 400 x 300 card centred on the screen)
// and its OK button.
const TRect kMedalPopUp(312, 234, 712, 534);
const TRect kMedalOkButton(572, 482, 692, 518);
// A part of the OK button left of its label and of the drawn pointer.
const TRect kMedalOkPlain(578, 490, 608, 510);

// Pixels inside area where a and b differ by more than the shop's tolerance.
int PixelsChangedIn(const rtest::Image& a, const rtest::Image& b, const TRect& area) {
  if (a.width != b.width || a.height != b.height) return -1;
  int changed = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t p = a.At(x, y), q = b.At(x, y);
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > kShopTolerance) {
          ++changed;
          break;
        }
    }
  return changed;
}

// The largest channel difference between the screen inside area and the
// same-sized part of picture starting at (px, py).
int LargestChannelGap(const rtest::Image& screen, const TRect& area, const rtest::Image& picture, int px,
                      int py) {
  if (screen.width < area.right || screen.height < area.bottom || picture.width < px + area.Width() ||
      picture.height < py + area.Height())
    return 256;
  int largest = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t p = screen.At(x, y), q = picture.At(px + x - area.left, py + y - area.top);
      for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
    }
  return largest;
}

rtest::Image ShownFrame() {
  TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
  return rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, kScreenWidth, kScreenHeight));
}

// The names the game declares in its configuration.
std::set<std::string> Declared() {
  std::set<std::string> names;
  TXmlNode config;
  config.ParseFile(TString("config/contexts.xml"));
  if (const TXmlNode* root = config.FindChild("contexts"))
    for (const char* list : {"independent", "game_state"})
      if (TXmlNode* node = root->FindChild(list)) {
        node->ResetChildIterator();
        TString name;
        TXmlNode* child = nullptr;
        while (node->NextChild(name, child)) names.insert(name.CStr());
      }
  return names;
}

class GardenProgram : public shelltest::InProcessProgram {
 protected:
  GardenProgram() : InProcessProgram("garden-program") {}
  static std::string MoneyText() {
    cGameWindow* garden = Garden();
    TWindow* w = garden ? garden->FindChild(TString("money_text"), -1) : nullptr;
    TText* text = w ? w->CastToText() : nullptr;
    return text ? std::string(text->GetText().CStr()) : "<none>";
  }
  // The shop's tip over the button the pointer rests on ("" while none
  // shows) and the price it names (-1 when it names none).
  static std::string ShopTipText() {
    cGameWindow* garden = Garden();
    TWindow* panel = garden ? garden->FindChild(TString("shop_tip"), -1) : nullptr;
    TWindow* w = panel && panel->IsShown() ? panel->FindChild(TString("shop_tip_text"), -1) : nullptr;
    TText* text = w ? w->CastToText() : nullptr;
    return text ? std::string(text->GetText().CStr()) : "";
  }
  static int PriceIn(const std::string& text) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(R"((\d+) coins)")) ? std::stoi(m[1]) : -1;
  }
};

TEST_F(GardenProgram, KeyGEntersTheFirstGardensShop) {
  enum Stage {
    kStartScreen,
    kEntering,
    kShop,
    kMoney,
    kMedal,
    kHover,
    kDig,
    kBed,
    kDug,
    kPlantHover,
    kPlantTool,
    kPlantBed,
    kPlanted,
    kPause,
    kDone
  } stage = kStartScreen;
  // On the first bed of the layout (at 250,330), below its flower's spot.
  const int bedX = 300, bedY = 356;
  bool dug = false, planted = false;
  std::string plantTool, moneyBeforePlant, moneyAfterPlant, plantTip;
  int freeBeds = -1;
  StartScreenEntry entry;
  int stageFrames = 0;
  rtest::Image shop;
  std::string moneyBefore, moneyAfter;
  bool pausedClocks = false, digStarted = false, shovelCursor = false, medalShown = false;
  bool okPressed = false, medalClosed = false;
  int medalFrame = -1;
  rtest::Image medalShot, okLit;
  std::string shovelTexture;
  int pauseWaits = 0, medalWaits = 0;
  std::vector<std::string> undeclared;
  auto newFrame = [&] { return shelltest::NewFrameSince(&stageFrames); };
  const int status = Run([&] {
    switch (stage) {
      case kStartScreen:
        // The pointer rests mid-screen, so the drawn cursor stays off the
        // compared parts (and away from the scrolling edges).
        if (EnterFromStartScreen(entry)) stage = kEntering;
        return true;
      case kEntering:
        // The loader swaps to the garden's sector, then the garden opens.
        if (!Garden()) return true;
        stageFrames = shelltest::FramesBegun();
        stage = kShop;
        return true;
      case kShop:
        if (!newFrame()) return true;
        shop = ShownFrame();
        moneyBefore = MoneyText();
        Key('M', 'm');
        stage = kMoney;
        return true;
      case kMoney:
        if (!newFrame()) return true;
        moneyAfter = MoneyText();
        stage = kMedal;
        return true;
      case kMedal: {
        // A hundred coins in a day earn a medal: its pop-up comes over the
        // shop and is drawn at the next frame; the pointer coming onto its
        // OK lights the button in a frame of its own, and the press closes
        // the pop-up.
        TWindow* top = TWindowManager::GetInstance()->GetTopModal();
        const bool medal = top && top->FindChild(TString("dlg_medal"), -1);
        if (medalFrame < 0) {
          if (!medal) return ++medalWaits < 2000;
          medalFrame = shelltest::FramesBegun();
          return true;
        }
        if (!medalShown) {
          if (!medal) return false;
          if (shelltest::FramesBegun() <= medalFrame) return ++medalWaits < 4000;
          medalShot = ShownFrame();
          medalShown = true;
          medalFrame = shelltest::FramesBegun();
          source_.Push(sys::MessageType::kMouseMove, 0, 0, 628, 496);
          source_.Push(sys::MessageType::kMouseMove, 0, 0, 632, 500);
          return true;
        }
        if (!okPressed) {
          if (!medal) return false;
          if (shelltest::FramesBegun() <= medalFrame) return ++medalWaits < 4000;
          // A person presses it a reaction time after it came.
          if (!shelltest::TakesPressAt(TPoint(632, 500))) return ++medalWaits < 4000;
          okLit = ShownFrame();
          okPressed = true;
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, 632, 500);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, 632, 500);
          return true;
        }
        if (medal || !newFrame()) return ++medalWaits < 4000;
        medalClosed = true;
        // The dig button of the shop: the pointer rests on it while the
        // garden's updates move the hover there, then a press and a release
        // (a frame alone does not tell that an update saw the pointer).
        PointAt(340, 716, true);
        stage = kHover;
        return true;
      }
      case kHover:
        if (PointerResting()) return true;
        stageFrames = shelltest::FramesBegun();
        stage = kDig;
        return true;
      case kDig:
        if (!newFrame()) return true;
        digStarted = cGameObjectManager::GetInstance()->GetActionName() == TString("RemoveWeed");
        // The drawn cursor carries the shovel's picture.
        if (cCursorManager* cursor = cCursorManager::FindInstance()) {
          const auto& action = cursor->GetActionSprite();
          const auto shovel = cursor->GetActionCursors().find(TString("shovel"));
          shovelTexture = action && action->GetTexture() ? action->GetTexture()->GetName().CStr() : "<none>";
          // The texture resource of the name ("cursor/shovel:tex").
          shovelCursor = action && action->IsVisible() && shovel != cursor->GetActionCursors().end() &&
                         shovelTexture.rfind(std::string(shovel->second.texture.CStr()) + ":", 0) == 0;
        }
        source_.Push(sys::MessageType::kMouseMove, 0, 0, bedX, bedY);
        stage = kBed;
        return true;
      case kBed:
        if (!newFrame()) return true;
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, bedX, bedY);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, bedX, bedY);
        stage = kDug;
        return true;
      case kDug:
        if (!newFrame()) return true;
        dug = Garden() && !Garden()->GetBeds().empty() && Garden()->GetBeds()[0]->IsDug() &&
              std::string(Garden()->GetBeds()[0]->GetClassName()) == "cPlantBed";
        freeBeds = cContextManager::GetInstance()->GetCount(TString("available_beds"));
        // The shop's first flower: the pointer rests on its button, a press
        // and a release take the planting tool, a click on the dug bed plants.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 484, 716);
        stage = kPlantHover;
        return true;
      case kPlantHover:
        if (!newFrame()) return true;
        moneyBeforePlant = MoneyText();
        plantTip = ShopTipText();
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, 484, 716);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, 484, 716);
        stage = kPlantTool;
        return true;
      case kPlantTool:
        if (!newFrame()) return true;
        plantTool = cGameObjectManager::GetInstance()->GetActionName().CStr();
        source_.Push(sys::MessageType::kMouseMove, 0, 0, bedX, bedY);
        stage = kPlantBed;
        return true;
      case kPlantBed:
        if (!newFrame()) return true;
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, bedX, bedY);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, bedX, bedY);
        stage = kPlanted;
        return true;
      case kPlanted:
        if (!newFrame()) return true;
        planted = Garden() && !Garden()->GetBeds().empty() && Garden()->GetBeds()[0]->GetCurrentPlant();
        moneyAfterPlant = MoneyText();
        Key(27, 27);
        stage = kPause;
        return true;
      case kPause: {
        TWindowManager* wm = TWindowManager::GetInstance();
        if (wm->GetTopModal()->GetName() != TString("dialogs/pause.lua")) return ++pauseWaits < 2000;
        cTimer* game = cTimerManager::FindInstance()->GetTimer(TString("game"), TString("game"));
        pausedClocks = game && game->IsPaused();
        // Every variable made so far is declared (or a screen's flag).
        const std::set<std::string> declared = Declared();
        for (const auto& [name, counter] : cContextManager::GetInstance()->GetIndependentCounters())
          if (!declared.count(name.CStr()) && !thornmere_test::GardenVars::IsTransient(name.CStr()))
            undeclared.push_back(name.CStr());
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(dug);
  EXPECT_EQ(freeBeds, 1);
  EXPECT_TRUE(plantTool == "PlantFlower" || plantTool == "ActHintCamomilePlant_1") << plantTool;
  EXPECT_TRUE(planted);
  ASSERT_EQ(moneyAfterPlant.substr(0, 7), "Coins: ");
  // The flower cost what the shop's tip over its button said.
  ASSERT_GT(PriceIn(plantTip), 0) << "the tip over the flower's button: \"" << plantTip << "\"";
  EXPECT_EQ(std::stoi(moneyAfterPlant.substr(7)), std::stoi(moneyBeforePlant.substr(7)) - PriceIn(plantTip))
      << moneyBeforePlant << "; " << plantTip;
  ASSERT_EQ(stage, kDone) << "stopped early";
  EXPECT_TRUE(medalShown);
  EXPECT_TRUE(medalClosed) << "the medal's OK did not close it";
  // The pop-up was on the screen while it was up, not only in the game's
  // window list.
  EXPECT_GT(PixelsChangedIn(medalShot, shop, kMedalPopUp), 2000);
  // The button shows the built pictures: at rest, then lit under the
  // pointer (the two differ by 7 to 14 in each channel).
  rtest::Image normal, lit;
  const fs::path art = fs::path(options_.installFolder) / "assets" / "dialogs" / "art";
  ASSERT_TRUE(rtest::ReadPng((art / "button_normal.png").string(), &normal));
  ASSERT_TRUE(rtest::ReadPng((art / "button_hover.png").string(), &lit));
  const int ox = kMedalOkPlain.left - kMedalOkButton.left, oy = kMedalOkPlain.top - kMedalOkButton.top;
  EXPECT_LE(LargestChannelGap(medalShot, kMedalOkPlain, normal, ox, oy), 3);
  EXPECT_LE(LargestChannelGap(okLit, kMedalOkPlain, lit, ox, oy), 3);
  EXPECT_GE(LargestChannelGap(okLit, kMedalOkPlain, normal, ox, oy), 7);
  ASSERT_EQ(shop.width, kScreenWidth);
  EXPECT_TRUE(rtest::MatchesGolden("garden1_shop_money", Crop(shop, kMoneyArea), kShopTolerance, false));
  EXPECT_TRUE(rtest::MatchesGolden("garden1_shop_row", Crop(shop, kShopRow), kShopTolerance, false));
  EXPECT_EQ(moneyAfter.substr(0, 7), "Coins: ");
  EXPECT_EQ(std::stoi(moneyAfter.substr(7)), std::stoi(moneyBefore.substr(7)) + 100) << moneyBefore;
  EXPECT_TRUE(digStarted);
  EXPECT_TRUE(shovelCursor) << "the cursor's action picture: " << shovelTexture;
  EXPECT_TRUE(pausedClocks);
  EXPECT_EQ(undeclared, std::vector<std::string>());
  // The garden went before the game variables: nothing of it is left.
  EXPECT_EQ(cGameWindow::GetLiveCount(), 0);
}

}  // namespace

namespace {

cQuestMirrorWindow* Board() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  TWindow* screen = root ? root->FindChild(TString("GameWindow"), -1) : nullptr;
  cGameWindow* garden =
      screen && screen->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(screen) : nullptr;
  TWindow* found = garden ? garden->FindChild(TString("quest_mirror_dlg"), -1) : nullptr;
  return found && found->IsKindOf(cQuestMirrorWindow::GetCreator()) ? static_cast<cQuestMirrorWindow*>(found)
                                                                    : nullptr;
}

}  // namespace

cButtonExt* StartDayButton() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  TWindow* found = root ? root->FindChild(TString("start_day"), -1) : nullptr;
  return found && found->IsKindOf(cButtonExt::GetCreator()) ? static_cast<cButtonExt*>(found) : nullptr;
}

// A whole day of the first garden in the real program: the shop opens at
// the garden's first update, the quest button shows the board with the
// garden's first quest, which is accepted; the board closes; the start
// button starts a 25-second tutorial day whose dial turns, and is gone
// until the day ends (a press where it was mid-day starts nothing); the
// day ends, the medals (none) pass and the shop comes back with the start
// button; Escape pauses; closing ends with 0.
TEST_F(GardenProgram, ADayOfTheFirstGardenWithItsQuestBoard) {
  enum Stage {
    kStartScreen,
    kEntering,
    kShop,
    kBoard,
    kAccepted,
    kClosed,
    kDay,
    kPause,
    kDone
  } stage = kStartScreen;
  StartScreenEntry entry;
  std::vector<int> phases;
  int questState = -1, boardState = -1;
  float dayLength = 0.0f, midDayTurn = -1.0f;
  // The start button through the day, and whether the day ever started over.
  bool buttonShownInDay = false, dayRestarted = false, pressedMidDay = false;
  float lastElapsed = 0.0f;
  int daysAtStart = -1, daysAtEnd = -1;
  bool buttonShownAfter = false;
  int buttonStateAfter = -1;
  // A click: the pointer moves there, rests while the garden's updates
  // move the hover under it, then presses and releases.
  const int status = Run(
      [&] {
        if (cGameWindow* garden = Garden(); garden && (phases.empty() || phases.back() != garden->GetPhase()))
          phases.push_back(garden->GetPhase());
        if (PointerResting()) return true;
        switch (stage) {
          case kStartScreen:
            if (EnterFromStartScreen(entry)) stage = kEntering;
            return true;
          case kEntering:
            if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
            PointAt(60, 96, true);  // the quest button
            stage = kShop;
            return true;
          case kShop: {
            cQuestMirrorWindow* board = Board();
            if (!board || board->GetState() != cControl::kShowed || !board->GetCurrentQuest()) return true;
            PointAt(512, 529, true);  // accept, centred at the board's (205, 355)
            stage = kBoard;
            return true;
          }
          case kBoard: {
            cQuestMirrorWindow* board = Board();
            if (!board->GetCurrentQuest() || board->GetCurrentQuest()->GetState() != cQuest::kAccepted)
              return true;
            questState = board->GetCurrentQuest()->GetState();
            PointAt(512, 529, true);  // the close button, moved there
            stage = kAccepted;
            return true;
          }
          case kAccepted:
            if (Board()->GetState() != cControl::kHidden) return true;
            boardState = Board()->GetState();
            PointAt(930, 650, true);  // start the day
            stage = kClosed;
            return true;
          case kClosed:
            if (Garden()->GetPhase() != cGameWindow::kDay) return true;
            dayLength = Garden()->GetDayTimer().GetDuration();
            daysAtStart = cContextManager::GetInstance()->GetCount(TString("day_elapsed"));
            stage = kDay;
            return true;
          case kDay: {
            const cRandomPool& timer = Garden()->GetDayTimer();
            if (Garden()->GetPhase() == cGameWindow::kDay) {
              if (timer.GetElapsed() < lastElapsed) dayRestarted = true;
              lastElapsed = timer.GetElapsed();
              if (StartDayButton()->IsVisible()) buttonShownInDay = true;
            }
            if (midDayTurn < 0.0f && timer.GetElapsed() >= timer.GetDuration() / 2) {
              midDayTurn = Garden()->GetArrow()->GetRotation();
              // A press where the start button was.
              PointAt(930, 650, true);
              pressedMidDay = true;
              return true;
            }
            if (Garden()->GetPhase() != cGameWindow::kShop || phases.size() < 4) return true;
            daysAtEnd = cContextManager::GetInstance()->GetCount(TString("day_elapsed"));
            // The keys are the garden's again after the board: Escape pauses.
            Key(27, 27);
            stage = kPause;
            return true;
          }
          case kPause:
            if (TWindowManager::GetInstance()->GetTopModal()->GetName() != TString("dialogs/pause.lua"))
              return true;
            buttonShownAfter = StartDayButton()->IsVisible();
            buttonStateAfter = StartDayButton()->cControl::GetState();
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(questState, cQuest::kAccepted);
  EXPECT_EQ(boardState, cControl::kHidden);
  EXPECT_EQ(dayLength, 25.0f);
  EXPECT_GT(midDayTurn, 3.0f);
  EXPECT_LT(midDayTurn, 3.5f);
  EXPECT_TRUE(pressedMidDay);
  EXPECT_FALSE(buttonShownInDay);
  EXPECT_FALSE(dayRestarted);
  EXPECT_EQ(daysAtEnd, daysAtStart);
  EXPECT_TRUE(buttonShownAfter);
  EXPECT_EQ(buttonStateAfter, cControl::kShowed);
  EXPECT_EQ(phases, (std::vector<int>{cGameWindow::kCreated, cGameWindow::kShop, cGameWindow::kDay,
                                      cGameWindow::kDayOver, cGameWindow::kShop}));
}
