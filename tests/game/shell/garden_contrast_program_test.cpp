// The words of the garden's panels against what they are drawn on, in the
// real program on a hidden OpenGL surface: the first garden's shop (the key
// G on the start screen), where each roll-over panel, pop-up and board of
// the garden's interface is shown in its turn over the garden and every
// text in it must stand out from its ground by at least 4.5 : 1 on the
// rendered screen. A panel whose words the game writes as the pointer
// comes (a flower's name, a price) is given a line of such words first:
// what is measured is the panel's ink against its card. The flower's own
// panel is measured as a player brings it up: the first bed dug and planted
// with the shop's tools by clicks, the pointer resting on the flower.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/render/render_host.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/seedbed/seedbed.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/garden/drawn_place.h"
#include "tests/support/source_dir.h"
#include "tests/support/text_contrast.h"

namespace {

class GardenContrastProgram : public shelltest::InProcessProgram {
 protected:
  // The welcome's words are read before it is answered.
  GardenContrastProgram() : InProcessProgram("garden-contrast-program") { answersWelcome_ = false; }
  // Enters the garden (the first from the start screen as a new player does,
  // a later one from the world map) and points at every picture button of
  // its shop; expected names the buttons it must have pointed at.
  void PointAtEveryButton(int garden, const std::vector<std::string>& expected);
  // While a fresh garden's welcome stands over the shop, its OK is pressed
  // as a player does, once it has come (on every 40th of the frames
  // counted): true while it stands.
  bool AnswerWelcome(int frame);
};

// The garden interface's panels that carry words: the buildings' roll-overs,
// the shop's tip, the tools' pop-ups, the garden's question and the boards.
// Each panel is hidden again before the next is shown; the boards come
// last (once shown, the garden brings its board back while a quest waits),
// the welcome of a fresh garden before the board it stands on.
// The flower's panel is placed by the flower the pointer is on: it comes
// first, from a flower planted for it.
const char* const kPanels[] = {
    "storage_rollover", "water_rollover",    "fountain_rollover", "magic_rollover", "gates_rollover",
    "shop_tip",         "dig_pop_up",        "plant_pop_up",      "sell_pop_up",    "plant_info_pop_up",
    "garden_question",  "blight_mirror_dlg", "quest_mirror_dlg",
};

// The garden's question (and its notice, the same panel) is a dialog of its
// own the interface script opens over the garden and closes as it is
// answered.
const char* const kQuestion = "garden_question";

void RunScript(const char* text) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  const int top = lua_gettop(L);
  script->DoLuaString(TString(text));
  lua_settop(L, top);
}

TWindow* Panel(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
}

cWindowExt* AsControl(TWindow* w) {
  return w && w->IsKindOf(cWindowExt::GetCreator()) ? static_cast<cWindowExt*>(w) : nullptr;
}

void ShowPanel(TWindow* w, bool show) {
  // The buildings' panels are controls that take no commands of their own
  // (their building shows them as the pointer comes): forced, as it does.
  if (AsControl(w)) {
    if (show)
      cControlCommands::ForceShowControl(w->GetName());
    else
      cControlCommands::ForceHideControl(w->GetName());
  } else {
    w->SetVisible(show);
  }
}

// The name of the garden's current tool ("ShopClick" while none is held).
std::string ToolName() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  return objects ? objects->GetActionName().CStr() : "";
}

bool PanelShown(TWindow* w) {
  const cWindowExt* control = AsControl(w);
  return w->IsVisible() && (!control || control->GetState() == cControl::kShowed);
}

// The tutorial's hint's OK, while a hint shows one, and that hint.
TWindow* HintOk(const void** hint = nullptr) {
  cHintManager* hints = cHintManager::FindInstance();
  cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
  TWindow* ok = overlay ? overlay->FindChild(TString("hint_ok"), -1) : nullptr;
  if (!ok || !ok->IsShown() || overlay->IsCovered()) return nullptr;
  if (hint) *hint = overlay->GetCurrentHint();
  return ok;
}

bool GardenContrastProgram::AnswerWelcome(int frame) {
  TWindow* welcome = Panel("blight_mirror_dlg");
  if (!welcome || !welcome->IsVisible()) return false;
  TWindow* ok = PanelShown(welcome) ? welcome->FindChild(TString("blight_ok"), -1) : nullptr;
  if (ok && frame % 40 == 0) {
    const TRect r = ok->GetScreenRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  return true;
}

TEST_F(GardenContrastProgram, EveryTextOfTheGardensPanelsStandsOutFromItsGround) {
  enum Stage {
    kStartScreen,
    kEntering,
    kFlower,
    kFlowerShown,
    kFlowerGone,
    kShowing,
    kReading,
    kHiding,
    kPotionOpen,
    kMagicFull,
    kDone
  } stage = kStartScreen;
  StartScreenEntry entry{TPoint(512, 600)};
  // The magic object's upgrade once a quest has opened its first potion.
  std::string magicWithAPotion;
  // And once fully upgraded, its slots still empty.
  std::string magicFullNoPotion;
  std::size_t panel = 0;
  bool asked = false;
  int frames = 0, waits = 0, shownFor = 0, stillWaits = 0;
  struct Reading {
    std::string panel, text;
    double contrast;
    int64_t textWidth, textHeight, boxWidth, boxHeight;
  };
  std::vector<Reading> readings;
  std::vector<std::string> missing;
  auto newFrame = [&] { return shelltest::NewFrameSince(&frames); };
  auto read = [&](const char* name, TWindow* w) {
    TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
    const rtest::Image screen =
        rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
    std::vector<TText*> texts;
    textcontrast::VisibleTexts(w, &texts);
    if (texts.empty()) missing.push_back(name);
    for (TText* text : texts) {
      const TRect box = text->GetScreenRect(), ink = text->MeasureText();
      readings.push_back({name, text->GetText().CStr(), textcontrast::TextInkContrast(screen, text),
                          ink.Width(), ink.Height(), box.Width(), box.Height()});
    }
  };

  // The flower's panel as a player brings it up. The first bed is the
  // layout's top-left one, the nearest to the screen's top and left edges:
  // the shovel digs it, the first flower of the shop is planted in it, and
  // the pointer comes to rest on the flower's stem (above the bed, below
  // where the panel comes). What the fresh garden puts up meanwhile (its
  // welcome, the tutorial's hint, the quest board) is answered first, as a
  // player does, so that the panel is read with nothing over it. Input
  // goes out again when a few frames see nothing come of it.
  const char* const kFlowerPanel = "plant_info_panel";
  const TPoint onBed(300, 356), onFlower(250, 290);
  cPlantBed* bed = nullptr;
  // A press on a window once the pointer has rested on it for three frames
  // (the game has then seen it there).
  TPoint pressAt(-1, -1);
  int restFrames = 0;
  auto pressOn = [&](TWindow* w) {
    const TRect r = w->GetScreenRect();
    pressAt = TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, pressAt.x - 4, pressAt.y - 4);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, pressAt.x, pressAt.y);
    restFrames = 0;
  };
  auto up = [](const char* name) {
    TWindow* w = Panel(name);
    const cWindowExt* control = AsControl(w);
    return w && w->IsVisible() && (!control || control->GetState() != cControl::kHidden);
  };
  // What the garden put up is read once it has stood two frames (the
  // welcome and the board as the game brings them), then answered: the
  // name of what was answered, or null while nothing is ready.
  const char* const kHint = "hint";
  int standing = 0;
  // The button last pressed in answer, or the hint whose OK it was.
  TWindow* answerButton = nullptr;
  const void* answerHint = nullptr;
  auto answerTheGarden = [&]() -> const char* {
    TWindow* w = nullptr;
    const char* what = nullptr;
    if (TWindow* welcome = Panel("blight_mirror_dlg"); welcome && PanelShown(welcome)) {
      w = welcome;
      what = "blight_mirror_dlg";
    } else if (TWindow* board = Panel("quest_mirror_dlg"); board && PanelShown(board)) {
      w = board;
      what = "quest_mirror_dlg";
    } else if (TWindow* ok = HintOk(&answerHint)) {
      pressOn(ok);
      return kHint;
    }
    if (!w || standing++ < 2) return nullptr;
    standing = 0;
    read(what, w);
    // The welcome's OK; the board's Close, or its Accept where it offers
    // nothing else (the tutorial's first quest is taken on).
    for (const char* name : {"blight_ok", "close_mirror", "accept_quest"})
      if (TWindow* button = w->FindChild(TString(name), -1); button && PanelShown(button)) {
        pressOn(button);
        answerButton = button;
        return what;
      }
    return nullptr;
  };
  // Whether what was answered still stands as it was (the press not yet
  // taken), or the garden has moved on to something new.
  auto stillUp = [&](const char* what) {
    const void* hint = nullptr;
    if (what == kHint) return HintOk(&hint) && hint == answerHint;
    return up(what) && PanelShown(answerButton);
  };
  auto quiet = [&] { return !up("blight_mirror_dlg") && !up("quest_mirror_dlg") && !HintOk(); };
  auto holding = [](std::vector<std::string> tools) {
    return [tools] {
      const std::string now = ToolName();
      return std::find(tools.begin(), tools.end(), now) != tools.end();
    };
  };
  auto pressButton = [&](const char* name) {
    return [&, name] {
      TWindow* w = Panel(name);
      if (w) pressOn(w);
      return w != nullptr;
    };
  };
  struct FlowerStep {
    const char* what;
    std::function<bool()> act, done;
  };
  const std::vector<FlowerStep> flowerSteps = {
      {"the shovel", pressButton("btn_remove_weed"), holding({"RemoveWeed", "ActHintDig"})},
      {"the bed dug", [&] { return PressOn(bed, onBed); }, [&] { return bed->IsDug(); }},
      {"the flower's seed", pressButton("btn_plant_1"), holding({"PlantFlower", "ActHintCamomilePlant_1"})},
      {"the flower planted", [&] { return PressOn(bed, onBed); },
       [&] { return bed->GetCurrentPlant() && ToolName() == "ShopClick"; }},
      {"the flower's panel",
       [&] {
         source_.Push(sys::MessageType::kMouseMove, 0, 0, onFlower.x - 4, onFlower.y - 4);
         source_.Push(sys::MessageType::kMouseMove, 0, 0, onFlower.x, onFlower.y);
         return true;
       },
       [&] {
         cGameObjectManager* objects = cGameObjectManager::GetInstance();
         TWindow* w = Panel(kFlowerPanel);
         return objects && objects->GetHoveredObject() == bed->GetCurrentPlant() && w && w->IsVisible();
       }},
  };
  std::size_t flowerStep = 0;
  bool sent = false;
  const char* answered = nullptr;
  int looks = 0, answerLooks = 0, stepFrames = 0;
  TRect flowerPanelRect;
  bool tipAfterPlanting = true;
  std::string flowerTitle, flowerBody;
  const int status = Run([&] {
    switch (stage) {
      case kStartScreen:
        if (EnterFromStartScreen(entry)) stage = kEntering;
        return true;
      case kEntering:
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !newFrame()) return true;
        // The panels come and go on the clock: it moves on faster, fastest
        // while the garden's own panels drop in and out around the flower.
        extraMs_ = 150;
        if (Garden()->GetBeds().empty()) return false;
        bed = Garden()->GetBeds().front().get();
        stage = kFlower;
        return true;
      case kFlower: {
        if (!newFrame()) return true;
        if (pressAt.x >= 0) {
          if (++restFrames < 3) return true;
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, pressAt.x, pressAt.y);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, pressAt.x, pressAt.y);
          pressAt = TPoint(-1, -1);
          return true;
        }
        if (++stepFrames > 600) return false;
        if (!quiet()) {
          if (!answered || !stillUp(answered) || ++answerLooks > 40) {
            answered = answerTheGarden();
            answerLooks = 0;
          }
          return true;
        }
        answered = nullptr;
        if (flowerSteps[flowerStep].done()) {
          sent = false;
          looks = stepFrames = 0;
          if (++flowerStep == flowerSteps.size()) {
            shownFor = 0;
            stage = kFlowerShown;
          }
          return true;
        }
        if (!sent || ++looks > 40) {
          sent = flowerSteps[flowerStep].act();
          looks = 0;
        }
        return true;
      }
      case kFlowerShown: {
        // Two frames with the panel up: the screen then holds it whole.
        TWindow* w = Panel(kFlowerPanel);
        if (!newFrame()) return true;
        if (!quiet() || !w->IsVisible()) {
          // Something came over the garden, or took the panel away: it is
          // answered and the pointer comes again.
          --flowerStep;
          sent = false;
          stage = kFlower;
          return true;
        }
        if (shownFor++ < 2) return true;
        flowerPanelRect = w->GetScreenRect();
        if (TWindow* t = w->FindChild(TString("title"), -1); t && t->CastToText())
          flowerTitle = t->CastToText()->GetText().CStr();
        if (TWindow* t = w->FindChild(TString("body"), -1); t && t->CastToText())
          flowerBody = t->CastToText()->GetText().CStr();
        read(kFlowerPanel, w);
        // The shop's tip went with the press on the flower's button.
        tipAfterPlanting = Panel("shop_tip")->IsVisible();
        // The pointer leaves the flower: its panel goes.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, entry.pointer.x, entry.pointer.y);
        waits = 0;
        stage = kFlowerGone;
        return true;
      }
      case kFlowerGone:
        if (!newFrame()) return true;
        if (Panel(kFlowerPanel)->IsVisible()) return ++waits < 300;
        extraMs_ = 60;
        stage = kShowing;
        return true;
      case kShowing: {
        if (panel == std::size(kPanels)) {
          // A quest opens the harvest potion: the magic object's slot has
          // something to hold.
          RunScript("SetItemCount('lock_potion_harvest', 0)");
          stage = kPotionOpen;
          return true;
        }
        TWindow* w = Panel(kPanels[panel]);
        if (!w && kPanels[panel] == std::string(kQuestion) && !asked) {
          asked = true;
          RunScript("AskForSell('Camomile')");
          return true;
        }
        if (!w) {
          missing.push_back(kPanels[panel++]);
          return true;
        }
        for (TWindow* child : w->GetChildren())
          if (TText* text = child->CastToText();
              text && (text->GetText().IsEmpty() || text->GetText() == "#"))
            text->SetText(TString("Camomile, level 2: 45 coins"));
        // The panels a flower or a tool places beside the pointer stand in
        // the middle of the garden.
        if (!AsControl(w) && kPanels[panel] != std::string(kQuestion)) w->SetPosition(400, 300);
        ShowPanel(w, true);
        waits = shownFor = stillWaits = 0;
        stage = kReading;
        return true;
      }
      case kReading: {
        TWindow* w = Panel(kPanels[panel]);
        // Two frames once it is in: the screen then holds it whole. Over a
        // garden that waits for an answer nothing moves and no frame comes
        // after the one that drew the question: that one stands.
        if (!newFrame()) {
          if (shownFor == 0 || ++stillWaits < 100) return true;
        } else {
          stillWaits = 0;
          if (++waits > 300) return false;
          if (!PanelShown(w)) return true;
          if (shownFor++ < 2) return true;
        }
        read(kPanels[panel], w);
        if (kPanels[panel] == std::string(kQuestion))
          RunScript("DoPopModal('garden_question')");
        else
          ShowPanel(w, false);
        waits = 0;
        stage = kHiding;
        return true;
      }
      case kHiding: {
        TWindow* w = Panel(kPanels[panel]);
        if (!w) {  // the question, closed
          ++panel;
          stage = kShowing;
          return true;
        }
        if (!newFrame()) return true;
        const cWindowExt* control = AsControl(w);
        if (w->IsVisible() && control && control->GetState() != cControl::kHidden) return ++waits < 300;
        ++panel;
        stage = kShowing;
        return true;
      }
      case kPotionOpen:
        if (!newFrame()) return true;
        if (TWindow* w = Panel("magic_object_upgrade"); w && w->CastToText())
          magicWithAPotion = w->CastToText()->GetText().CStr();
        // Both slots bought while no potion is open yet.
        RunScript("SetItemCount('lock_potion_harvest', 1) SetItemCount('lvl_magic_object', 3)");
        stage = kMagicFull;
        return true;
      case kMagicFull:
        if (!newFrame()) return true;
        if (TWindow* w = Panel("magic_object_upgrade"); w && w->CastToText())
          magicFullNoPotion = w->CastToText()->GetText().CStr();
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_GT(stage, kFlowerShown) << "no flower's panel: stopped waiting for "
                                 << flowerSteps[std::min(flowerStep, flowerSteps.size() - 1)].what
                                 << " (tool " << ToolName() << ")";
  ASSERT_NE(stage, kFlowerGone) << "the flower's panel stayed after the pointer left";
  ASSERT_EQ(stage, kDone) << "stopped at panel " << panel;
  // The flower wrote its own name and growth into its panel, and the panel
  // of the bed nearest the corner lies wholly on the screen.
  EXPECT_EQ(flowerTitle, "Camomile");
  EXPECT_EQ(flowerBody.rfind("Level 1. ", 0), 0u) << flowerBody;
  EXPECT_TRUE(flowerPanelRect.left >= 0 && flowerPanelRect.top >= 0 && flowerPanelRect.right <= 1024 &&
              flowerPanelRect.bottom <= 768)
      << flowerPanelRect.left << "," << flowerPanelRect.top << " - " << flowerPanelRect.right << ","
      << flowerPanelRect.bottom;
  EXPECT_FALSE(tipAfterPlanting) << "the shop's tip stayed over the garden after the pointer left its button";
  EXPECT_TRUE(missing.empty()) << "panels without words: " << ::testing::PrintToString(missing);
  // The first garden's magic object is at its first level: one more slot,
  // which holds nothing until a quest opens a potion, and the panel says so
  // while no potion is open.
  // Its second level's price, as the first garden's screen sells it.
  std::ifstream world(thornmere_test::SourceDir() + "/assets/dialogs/garden/world1.lua");
  const std::string worldText((std::istreambuf_iterator<char>(world)), std::istreambuf_iterator<char>());
  std::smatch price;
  ASSERT_TRUE(std::regex_search(worldText, price, std::regex(R"(magic_object\s*=\s*\{\s*(\d+))")))
      << "no magic object's price in world1.lua";
  const std::string oneSlot = "Upgrade: " + price[1].str() + " coins, 1 potion slot";
  bool magicUpgrade = false;
  for (const Reading& r : readings)
    magicUpgrade |=
        r.panel == "magic_rollover" && r.text == oneSlot + ". No potion to hold yet: quests open them later.";
  EXPECT_TRUE(magicUpgrade) << "the magic object's upgrade in the singular, and its potions opened later";
  EXPECT_EQ(magicWithAPotion, oneSlot);
  EXPECT_EQ(magicFullNoPotion, "Fully upgraded. No potion to hold yet: quests open them later.")
      << "the bought slots' emptiness unsaid";
  for (const Reading& r : readings) {
    EXPECT_GE(r.contrast, 4.5) << "\"" << r.text << "\" in " << r.panel;
    // Every word is read whole: a text taller than its box is cut short,
    // one wider runs over its edge.
    EXPECT_LE(r.textHeight, r.boxHeight) << "\"" << r.text << "\" in " << r.panel;
    EXPECT_LE(r.textWidth, r.boxWidth) << "\"" << r.text << "\" in " << r.panel;
  }
}

// Where the garden starts flying words: above each bed (a bud's name, a
// refusal), over the sky and at the fountain. Only open ground is kept: a
// spot whose box (half a width and half a height about it) reaches under
// one of the garden's own windows would show that window, not the words.
std::vector<std::pair<TPoint, std::string>> OpenFlySpots(cGameWindow* garden, int halfWidth, int halfHeight) {
  std::vector<std::pair<TPoint, std::string>> spots;
  for (const auto& bed : garden->GetBeds()) {
    const TPoint at = bed->GetPosition();
    spots.push_back({TPoint(at.x, at.y - 70), "above a bed"});
  }
  for (int x = 160; x < 1000; x += 280) spots.push_back({TPoint(x, 110), "in the sky"});
  if (cFountain* fountain = garden->GetFountain())
    spots.push_back({fountain->GetPosition(), "at the fountain"});
  TWindow* root = TWindowManager::GetInstance()->GetRootWindow();
  auto open = [&](const TPoint& at) {
    for (const TPoint& corner :
         {TPoint(at.x - halfWidth, at.y - halfHeight), TPoint(at.x + halfWidth, at.y - halfHeight), at,
          TPoint(at.x - halfWidth, at.y + halfHeight), TPoint(at.x + halfWidth, at.y + halfHeight)})
      if (root->DeepestWindowAt(corner, -1) != garden) return false;
    return true;
  };
  std::erase_if(spots, [&](const auto& spot) { return !open(spot.first); });
  for (auto& [at, where] : spots) where += " (" + std::to_string(at.x) + "," + std::to_string(at.y) + ")";
  return spots;
}

// The frame last drawn, whole.
rtest::Image ReadScreen() {
  TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
  return rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
}

// The screen rectangle a flying text's words cover where it is now.
TRect FlyingInk(cFxFlyText* text) {
  cTextSpriteExt& sprite = *text->GetSprite();
  TRect ink;
  sprite.GetTextGraphic().Measure(&ink, 1.0f);
  const TPoint at = sprite.GetPositionPoint();
  const TVec2 anchor = sprite.GetAnchor();
  ink.left += at.x - static_cast<int>(anchor.x);
  ink.right += at.x - static_cast<int>(anchor.x);
  ink.top += at.y - static_cast<int>(anchor.y);
  ink.bottom += at.y - static_cast<int>(anchor.y);
  return ink;
}

// The garden's flying lines (a refusal, a flower's name, coins) over the
// first garden in night and in day light: each is read at its strongest,
// where it flies, and its words must stand out from what they are drawn on
// by 4.5 : 1. They start where the garden starts them: above each bed (a
// bud's name or a refusal), over the sky and over the garden's buildings.
TEST_F(GardenContrastProgram, FlyingLinesStandOutByDayAndByNight) {
  StartScreenEntry entry{TPoint(512, 740)};
  struct Light {
    const char* name;
    float nightAlpha;
  } const lights[] = {{"night", 1.0f}, {"day", 0.0f}};
  struct Line {
    const char* text;
    const char* curve;
  } const lines[] = {{"The storage is full!", ""}, {"Camomile", "bud_1"}, {"+25", "bud_3"}};
  struct Flying {
    cFxFlyText* text;
    std::string where;
    bool read;
  };
  std::vector<Flying> flying;
  struct Reading {
    std::string text, where;
    double contrast;
  };
  std::vector<Reading> readings;
  std::size_t light = 0;
  int frames = 0, waits = 0, shopFrames = 0;
  bool entered = false;
  auto quieten = [] {
    // What a fresh garden puts up over itself is put away: the lines are
    // read against the garden.
    for (const char* name : {"quest_mirror_dlg"})
      if (TWindow* w = Panel(name); w && w->IsVisible()) cControlCommands::ForceHideControl(TString(name));
    if (cHintManager* hints = cHintManager::FindInstance())
      if (cWndOverlay* overlay = hints->GetOverlay()) overlay->SetVisible(false);
  };
  auto launch = [&] {
    Garden()->GetNightSprite()->SetAlpha(lights[light].nightAlpha);
    std::size_t n = 0;
    for (const auto& [at, where] : OpenFlySpots(Garden(), 70, 14)) {
      const Line& line = lines[n++ % std::size(lines)];
      flying.push_back({new cFxFlyText(at, TString(line.text), TString(line.curve)),
                        where + ", " + lights[light].name, false});
    }
  };
  const int status = Run([&] {
    if (!entered) {
      if (EnterFromStartScreen(entry)) entered = true;
      return true;
    }
    if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !shelltest::NewFrameSince(&frames))
      return true;
    if (flying.empty()) {
      // The fresh garden's welcome stands over its middle: answered as a
      // player does.
      // It comes a little after the shop: the garden is given time to put
      // it up.
      if (AnswerWelcome(waits)) return ++waits < 400;
      if (++shopFrames < 30) return true;
      quieten();
      launch();
      waits = 0;
      return true;
    }
    // Read from the second frame on: the first may have drawn the lines
    // before their curves began.
    if (waits++ == 0) return true;
    if (waits > 400) return false;
    // The frame just drawn shows each line where it is now: those at full
    // strength are read.
    const rtest::Image screen = ReadScreen();
    bool waiting = false;
    for (Flying& f : flying) {
      if (f.read) continue;
      if (f.text->GetAlpha() < 0.99f) {
        waiting = true;
        continue;
      }
      f.read = true;
      const TRect ink = FlyingInk(f.text);
      readings.push_back({f.text->GetSprite()->GetTextGraphic().GetText().CStr(), f.where,
                          textcontrast::DrawnTextContrast(screen, ink)});
    }
    if (waiting) return true;
    flying.clear();
    cFxFlyText::DeleteAll();
    return ++light < std::size(lights);
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(light, std::size(lights))
      << "stopped in the " << lights[std::min(light, std::size(lights) - 1)].name;
  // Most of the garden is open ground in both lights.
  EXPECT_GE(readings.size(), 2 * 8u);
  for (const Reading& r : readings) EXPECT_GE(r.contrast, 4.5) << "\"" << r.text << "\" " << r.where;
}

// How tall words are drawn in a rectangle of a rendered screen: from the
// first row to the last that holds a pixel standing out from the
// rectangle's ground (its commonest colour) by 1.5 : 1, the strokes with
// their softened edges; for words with a capital and a descender, from the
// capital's top to the descender's foot. 0 when nothing stands out.
int InkHeight(const rtest::Image& screen, const TRect& r) {
  std::map<uint32_t, int> counts;
  for (int y = std::max(0, r.top); y < std::min(screen.height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(screen.width, r.right); ++x)
      ++counts[screen.At(x, y) & 0xFFFFFFu];
  if (counts.empty()) return 0;
  uint32_t ground = counts.begin()->first;
  for (const auto& [colour, n] : counts)
    if (n > counts[ground]) ground = colour;
  const double g = textcontrast::Luminance(ground);
  int top = -1, bottom = -1;
  for (int y = std::max(0, r.top); y < std::min(screen.height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(screen.width, r.right); ++x)
      if (textcontrast::Contrast(g, textcontrast::Luminance(screen.At(x, y))) >= 1.5) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

// The words that fly up over the garden in a day, as the game makes them
// (their string, its argument, the curves they fly on): a flower eaten or
// dead of thirst, a flower watered or pressed with the barrel empty, a
// pest's bounty, a water drop picked. Each is drawn at least as tall as the
// shop's tip draws the same words (the garden's small words), and stands
// out from what it is drawn on by 4.5 : 1, by night and by day, where the
// garden starts such words: above its beds, over the sky, at the fountain.
TEST_F(GardenContrastProgram, TheDaysFlyingWordsAreAsLargeAsTheShopsTipAndStandOut) {
  struct Line {
    const char* label;
    const char* argument;
    const char* curve;
    const char* what;
  } const lines[] = {
      {"fly_text_plant_eaten", "", "plant_dead", "a flower eaten"},
      {"fly_text_plant_thirst", "", "plant_dead", "a flower dead of thirst"},
      {"fly_text_demand_water", "1", "bud_2", "a flower watered"},
      {"fly_text_no_water", "", "bud_1", "a flower pressed with the barrel empty"},
      {"beetle_bounty", "5", "bud_3", "a pest's bounty"},
      {"fly_text_harvest_water", "1", "bud_4", "a water drop picked"},
  };
  const std::size_t kLines = std::size(lines);
  // The words, from the game's strings while it runs.
  std::vector<std::string> said(kLines);
  auto words = [&](std::size_t i) {
    if (said[i].empty())
      said[i] = GetStringTable()->GetString(TString(lines[i].label), TString(lines[i].argument)).CStr();
    return said[i];
  };
  struct Light {
    const char* name;
    float nightAlpha;
  } const lights[] = {{"night", 1.0f}, {"day", 0.0f}};
  struct Flying {
    cFxFlyText* text;
    std::size_t line;
    std::string where;
    bool read;
  };
  struct Reading {
    std::size_t line;
    std::string where;
    int height;
    double contrast;
  };
  std::vector<Flying> flying;
  std::vector<Reading> readings;
  std::vector<int> tipHeights(kLines, 0);
  std::size_t light = 0, tipLine = 0;
  int frames = 0, waits = 0, shopFrames = 0, tipFrames = 0;
  bool entered = false;
  StartScreenEntry entry{TPoint(512, 740)};
  auto launch = [&] {
    Garden()->GetNightSprite()->SetAlpha(lights[light].nightAlpha);
    std::size_t n = 0;
    for (const auto& [at, where] : OpenFlySpots(Garden(), 80, 16)) {
      const std::size_t line = n++ % kLines;
      flying.push_back({new cFxFlyText(at, TString(words(line).c_str()), TString(lines[line].curve)), line,
                        where + ", " + lights[light].name, false});
    }
  };
  const int status = Run([&] {
    if (!entered) {
      if (EnterFromStartScreen(entry)) entered = true;
      return true;
    }
    if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !shelltest::NewFrameSince(&frames))
      return true;
    if (++waits > 3000) return false;
    if (AnswerWelcome(waits)) return true;
    if (++shopFrames < 30) return true;
    // What a fresh garden puts over itself is put away: the words are read
    // against the garden.
    if (TWindow* board = Panel("quest_mirror_dlg"); board && board->IsVisible())
      cControlCommands::ForceHideControl(TString("quest_mirror_dlg"));
    if (cHintManager* hints = cHintManager::FindInstance())
      if (cWndOverlay* overlay = hints->GetOverlay()) overlay->SetVisible(false);
    // First the shop's tip with each line's words, in the middle of the
    // garden: the height of the garden's small words.
    TWindow* tip = Panel("shop_tip");
    if (!tip) return false;
    if (tipLine < kLines) {
      TText* text = tip->FindChild(TString("shop_tip_text"), -1)->CastToText();
      if (!tip->IsVisible() || text->GetText() != TString(words(tipLine).c_str())) {
        text->SetText(TString(words(tipLine).c_str()));
        tip->SetPosition(330, 330);
        tip->SetVisible(true);
        tipFrames = 0;
        return true;
      }
      // Two frames with the words in: the screen holds them whole.
      if (++tipFrames < 2) return true;
      tipHeights[tipLine++] = InkHeight(ReadScreen(), textcontrast::InkRect(text));
      if (tipLine == kLines) tip->SetVisible(false);
      return true;
    }
    if (flying.empty()) {
      launch();
      if (flying.empty()) return false;
      waits = 0;
      return true;
    }
    // From the second frame on: the first may have drawn the words before
    // their curves began.
    if (waits == 1) return true;
    const rtest::Image screen = ReadScreen();
    bool waiting = false;
    for (Flying& f : flying) {
      if (f.read) continue;
      if (f.text->GetAlpha() < 0.99f) {
        waiting = true;
        continue;
      }
      f.read = true;
      const TRect ink = FlyingInk(f.text);
      readings.push_back(
          {f.line, f.where, InkHeight(screen, ink), textcontrast::DrawnTextContrast(screen, ink)});
    }
    if (waiting) return waits < 400;
    flying.clear();
    cFxFlyText::DeleteAll();
    return ++light < std::size(lights);
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(light, std::size(lights)) << "stopped after " << tipLine << " tips, in the "
                                      << lights[std::min(light, std::size(lights) - 1)].name;
  // Every line flew.
  std::set<std::size_t> flown;
  for (const Reading& r : readings) flown.insert(r.line);
  EXPECT_EQ(flown.size(), kLines);
  for (std::size_t i = 0; i < kLines; ++i)
    EXPECT_GT(tipHeights[i], 0) << "the shop's tip drew no \"" << words(i) << "\"";
  for (const Reading& r : readings) {
    const std::string what = "\"" + words(r.line) + "\" (" + lines[r.line].what + ") " + r.where;
    EXPECT_GE(r.height, tipHeights[r.line])
        << what << " flies " << r.height << " px high, the shop's tip draws the same words "
        << tipHeights[r.line] << " px high";
    EXPECT_GE(r.contrast, 4.5) << what;
  }
}

// The tutorial's arrows that point at a button of the garden's shop
// (config/hints.xml, their "target"), each shown where the tutorial shows
// it while the pointer rests on its button: the button's tip card comes
// beside the button, and the arrow is drawn under the card, which stays as
// it is drawn without the arrow. The shovel's arrow reaches into its tip's
// card (the frames with and without the arrow differ there once the tip is
// away): the card is then what hides it.
TEST_F(GardenContrastProgram, TipsStandOverTheTutorialArrowsAtTheirButtons) {
  struct Row {
    std::string arrow, target;
    int x = 0, y = 0;
    float angle = 0.0f;
    // Pixels of the tip card's inside that the arrow changed: with the tip
    // up (it must be none), and with the tip away (the arrow's reach). The
    // same as the scripted player's model of the screen sees them: the
    // arrow's pixels that show inside the card.
    int overTip = -1, reach = -1, modelOverTip = -1, modelReach = -1;
    TRect card;
    std::string words;
  };
  std::vector<Row> rows;
  {
    std::ifstream in(thornmere_test::SourceDir() + "/assets/config/hints.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex arrow(
        R"re(<(arrow_\w+) position="(-?\d+),(-?\d+)" rotation="(-?[\d.]+)" target="(\w+)"/>)re");
    std::set<std::string> seen;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), arrow); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      if (!seen.insert(m[5].str() + m[2].str() + "," + m[3].str()).second) continue;
      Row r;
      r.arrow = m[1].str();
      r.target = m[5].str();
      r.x = std::stoi(m[2].str());
      r.y = std::stoi(m[3].str());
      r.angle = std::stof(m[4].str());
      rows.push_back(r);
    }
  }
  ASSERT_FALSE(rows.empty()) << "no arrow with a target in config/hints.xml";
  enum Stage { kEntering, kPoint, kTipUp, kTipNoArrow, kAway, kAwayNoArrow, kDone } stage = kEntering;
  StartScreenEntry entry{TPoint(512, 740)};
  // The tutorial left aside: only the arrows the test shows are drawn.
  entry.instead = [this] {
    RunScript("SetItemCount('tutorial_skipped', 1)");
    Key('G', 'g');
  };
  const TPoint away(600, 440);
  std::size_t row = 0;
  int frames = 0, waits = 0, still = 0;
  rtest::Image withArrow;
  std::vector<std::string> skipped;
  cWndOverlay* overlay = nullptr;
  // The pixels inside the card (its edge left out) that differ in two frames.
  auto differing = [](const rtest::Image& a, const rtest::Image& b, const TRect& card) {
    int n = 0;
    for (int y = std::max(0, card.top + 3); y < std::min(a.height, card.bottom - 3); ++y)
      for (int x = std::max(0, card.left + 3); x < std::min(a.width, card.right - 3); ++x)
        n += (a.At(x, y) & 0xFFFFFFu) != (b.At(x, y) & 0xFFFFFFu);
    return n;
  };
  // The arrow's pixels inside the card that show, in the model of the
  // screen the scripted player presses by (drawn_place.h).
  auto arrowShown = [&](const Row& r) {
    const auto& arrows = overlay->GetArrows();
    const auto it = arrows.find(TString(r.arrow.c_str()));
    if (it == arrows.end()) return -1;
    const thornmere_test::DrawnScene scene;
    return scene.Place(std::vector<const TSprite*>{it->second.get()}, r.card).shown;
  };
  auto move = [&](const TPoint& at) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 3, at.y - 3);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
  };
  const int status = Run([&] {
    if (stage == kEntering) {
      if (!EnterFromStartScreen(entry)) return true;
      stage = kPoint;
      return true;
    }
    if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !shelltest::NewFrameSince(&frames))
      return true;
    if (++waits > 4000) return false;
    if (AnswerWelcome(waits)) return true;
    if (TWindow* board = Panel("quest_mirror_dlg"); board && board->IsVisible()) {
      cControlCommands::ForceHideControl(TString("quest_mirror_dlg"));
      return true;
    }
    if (!overlay) {
      cHintManager* hints = cHintManager::FindInstance();
      overlay = hints ? hints->GetOverlay() : nullptr;
      if (!overlay) return false;
      overlay->ClearHint();
    }
    TWindow* tip = Panel("shop_tip");
    if (!tip) return false;
    // Two frames after each change: the screen then holds it.
    if (++still < 3) return true;
    Row& r = rows[row];
    switch (stage) {
      case kPoint: {
        TWindow* button = Panel(r.target.c_str());
        if (!ToButtonVisual(button) || !button->IsShown()) {
          skipped.push_back(r.target);
          if (++row == rows.size()) stage = kDone;
          return stage != kDone;
        }
        overlay->ShowArrow(TString(r.arrow.c_str()), r.x, r.y, r.angle);
        const TRect b = button->GetScreenRect();
        move(TPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
        stage = kTipUp;
        still = 0;
        waits = 0;
        return true;
      }
      case kTipUp: {
        if (!tip->IsVisible()) {
          if (waits < 100) return true;
          skipped.push_back(r.target + " (no tip)");
          overlay->ClearArrows();
          move(away);
          if (++row == rows.size()) stage = kDone;
          still = 0;
          return stage != kDone;
        }
        withArrow = ReadScreen();
        r.card = tip->GetScreenRect();
        r.words = tip->FindChild(TString("shop_tip_text"), -1)->CastToText()->GetText().CStr();
        r.modelOverTip = arrowShown(r);
        overlay->ClearArrows();
        stage = kTipNoArrow;
        still = 0;
        return true;
      }
      case kTipNoArrow:
        r.overTip = differing(withArrow, ReadScreen(), r.card);
        overlay->ShowArrow(TString(r.arrow.c_str()), r.x, r.y, r.angle);
        move(away);
        stage = kAway;
        still = 0;
        waits = 0;
        return true;
      case kAway:
        if (tip->IsVisible()) return waits < 100;
        withArrow = ReadScreen();
        r.modelReach = arrowShown(r);
        overlay->ClearArrows();
        stage = kAwayNoArrow;
        still = 0;
        return true;
      case kAwayNoArrow:
        r.reach = differing(withArrow, ReadScreen(), r.card);
        still = 0;
        if (++row == rows.size()) {
          stage = kDone;
          return false;
        }
        stage = kPoint;
        return true;
      default: return false;
    }
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at row " << row << " (" << rows[std::min(row, rows.size() - 1)].target
                          << "), stage " << stage;
  bool shovel = false;
  for (const Row& r : rows) {
    if (r.overTip < 0) continue;
    const std::string what = "the arrow \"" + r.arrow + "\" at " + std::to_string(r.x) + "," +
                             std::to_string(r.y) + " over the tip of " + r.target + " (\"" + r.words + "\")";
    EXPECT_EQ(r.overTip, 0) << what << ": " << r.overTip << " pixels of the tip's card changed by the arrow";
    EXPECT_EQ(r.modelOverTip, 0) << what << ": the scripted player's model shows " << r.modelOverTip
                                 << " pixels of the arrow over the card";
    if (r.target == "btn_remove_weed") {
      shovel = true;
      EXPECT_GT(r.reach, 50) << what << ": the arrow does not reach into the card, so the card hides nothing";
      EXPECT_GT(r.modelReach, 50) << what << ": the scripted player's model does not see the arrow there";
    }
  }
  EXPECT_TRUE(shovel) << "the shovel's arrow was not shown at its button; skipped: "
                      << ::testing::PrintToString(skipped);
}

// The picture buttons of the garden screen that are shown, in the order
// of the window tree.
void ShownPictureButtons(TWindow* window, std::vector<cButtonVisual*>& found) {
  if (!window || !window->IsVisible()) return;
  if (cButtonVisual* button = ToButtonVisual(window)) found.push_back(button);
  for (TWindow* child : window->GetChildren()) ShownPictureButtons(child, found);
}

// Every picture button of a garden's shop and every upgrade badge, pointed
// at as a player does: each one that shows the hand gives a tip with words
// (its name and price, what its upgrade brings, what it opens) and runs
// something when pressed, and keeps a picture under the pointer; the tip
// goes once the pointer has left. The buds' sale, pressed, opens the
// laboratory where the buds are sold.
void GardenContrastProgram::PointAtEveryButton(int garden, const std::vector<std::string>& expected) {
  StartScreenEntry entry{TPoint(512, 740)};
  GardenWalk walk{garden, TPoint(540, 560)};
  std::string lastTop, topName;
  uint64_t settled = 0;
  struct Tip {
    std::string button, words;
    bool hand, picture, presses, goneAfter;
  };
  std::vector<Tip> tips;
  std::vector<cButtonVisual*> buttons;
  std::size_t next = 0;
  int frames = 0, waits = 0, shopFrames = 0;
  bool entered = false, listed = false, pointed = false, left = false, pressedSale = false;
  bool labOpenedBySale = false;
  // The tip's words on the shop's tip card, "" while it does not show.
  auto tipWords = [] {
    TWindow* tip = Panel("shop_tip");
    if (!tip || !tip->IsVisible()) return std::string();
    TWindow* words = tip->FindChild(TString("shop_tip_text"), -1);
    TText* text = words ? words->CastToText() : nullptr;
    return std::string(text ? text->GetText().CStr() : "");
  };
  const int status = Run([&] {
    if (!entered) {
      if (garden == 1) {
        entered = EnterFromStartScreen(entry);
      } else {
        TWindow* top = WatchTop(topName, lastTop, settled);
        entered = WalkIntoGarden(walk, top, topName, clock_.GetMilliseconds() >= settled + 300);
      }
      return true;
    }
    if (PointerResting()) return true;
    if (!Garden() || !shelltest::NewFrameSince(&frames)) return true;
    if (++waits > 3000) return false;
    if (pressedSale) {
      // The buds' sale's press: the laboratory comes.
      labOpenedBySale = Panel("sell_screen") != nullptr;
      return !labOpenedBySale && waits < 200;
    }
    if (Garden()->GetPhase() != cGameWindow::kShop) return true;
    // The fresh garden's welcome, answered as a player does.
    if (AnswerWelcome(waits)) return true;
    if (++shopFrames < 30) return true;
    if (cHintManager* hints = cHintManager::FindInstance())
      if (cWndOverlay* overlay = hints->GetOverlay()) overlay->SetVisible(false);
    if (TWindow* board = Panel("quest_mirror_dlg"); board && board->IsVisible())
      cControlCommands::ForceHideControl(TString("quest_mirror_dlg"));
    if (!listed) {
      ShownPictureButtons(Garden(), buttons);
      listed = true;
    }
    while (next < buttons.size() && !buttons[next]->IsShown()) ++next;
    if (next == buttons.size()) {
      // Last, the buds' sale is pressed as a player does.
      if (TWindow* sale = Panel("sell_flowers"); sale && sale->IsShown()) {
        const TRect r = sale->GetScreenRect();
        PointAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, true);
        pressedSale = true;
        waits = 0;
        return true;
      }
      return false;
    }
    cButtonVisual* button = buttons[next];
    const TRect r = button->GetScreenRect();
    if (!pointed) {
      source_.Push(sys::MessageType::kMouseMove, 0, 0, (r.left + r.right) / 2 - 3,
                   (r.top + r.bottom) / 2 - 3);
      source_.Push(sys::MessageType::kMouseMove, 0, 0, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      pointed = true;
      waits = 0;
      return true;
    }
    const bool hand = cCursorManager::FindInstance()->GetCurrentImage() == cCursorManager::kHoverImage;
    if (!left) {
      if (tipWords().empty() && waits < 60) return true;
      tips.push_back({button->GetName().CStr(), tipWords(), hand,
                      button->GetSprite()->GetTexture() != nullptr, button->HasClickHandler(), false});
      // Away to open ground above the garden.
      source_.Push(sys::MessageType::kMouseMove, 0, 0, 512, 200);
      left = true;
      waits = 0;
      return true;
    }
    if (!tipWords().empty() && waits < 60) return true;
    tips.back().goneAfter = tipWords().empty();
    ++next;
    pointed = left = false;
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(listed);
  std::set<std::string> pointedAt;
  for (const Tip& t : tips) {
    pointedAt.insert(t.button);
    if (!t.hand) continue;  // a picture with a tip that takes no press (the expert's rosette)
    EXPECT_FALSE(t.words.empty() || t.words == "#") << t.button << " shows the hand and gave no tip";
    EXPECT_TRUE(t.presses) << t.button << " shows the hand and does nothing when pressed";
    EXPECT_TRUE(t.picture) << t.button << " has no picture under the pointer";
    EXPECT_TRUE(t.goneAfter) << t.button << "'s tip stayed after the pointer left";
  }
  for (const std::string& name : expected)
    EXPECT_TRUE(pointedAt.count(name)) << name << " was not in the shop";
  EXPECT_TRUE(labOpenedBySale) << "the buds' sale did not open the laboratory";
}

// The first garden's shop, entered as a new player does.
TEST_F(GardenContrastProgram, EveryButtonThatShowsAHandGivesATipAndDoesSomething) {
  PointAtEveryButton(
      1, {"pause", "new_quest", "sell_flowers", "btn_laboratory", "btn_remove_weed", "btn_sell_flower",
          "btn_plant_1", "badge_storage", "badge_water_barrel", "badge_fountain", "badge_magic_object"});
}

// The third garden's shop, entered from the world map by a player who
// finished the first two: besides the first garden's buttons, the flowers
// it opens from the start and the special plant it sells.
TEST_F(GardenContrastProgram, EveryButtonOfALaterGardensShopThatShowsAHandGivesATip) {
  cheatMode_ = false;
  PointAtEveryButton(3, {"pause", "new_quest", "sell_flowers", "btn_laboratory", "btn_remove_weed",
                         "btn_sell_flower", "btn_plant_1", "btn_plant_2", "btn_special_plant",
                         "badge_storage", "badge_water_barrel", "badge_fountain", "badge_magic_object"});
}

// The expert's rosette comes with the quest scroll when a player returns to
// a garden in the middle of its quest: the second garden entered from the
// world map, its welcome answered and its first quest taken on the board,
// the program closed in its shop and started again, and the garden entered
// once more. Pointed at, the rosette keeps its picture, takes
// no hand cursor (it cannot be pressed) and gives its tip, whose words read
// on their card and fit it; the tip goes once the pointer has left.
TEST_F(GardenContrastProgram, TheExpertsRosetteOnAReturnToAGardenGivesItsTip) {
  GardenWalk walk;
  walk.garden = 2;
  walk.onMap = TPoint(350, 340);
  std::string lastTop;
  uint64_t settled = 0;
  // The first visit: the garden's shop reached, its quest taken on, then
  // the program closed.
  bool firstShown = true;
  answersWelcome_ = true;
  const int first = Run([&] {
    std::string name;
    TWindow* top = WatchTop(name, lastTop, settled);
    if (PointerResting()) return true;
    if (!WalkIntoGarden(walk, top, name, clock_.GetMilliseconds() > settled + 300)) return true;
    if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
    if (TakingTheBoardsQuest()) return true;
    TWindow* rosette = Panel("pic_small_expert_badge");
    firstShown = rosette && rosette->IsShown();
    return false;
  });
  answersWelcome_ = false;
  EXPECT_EQ(first, 0);
  EXPECT_FALSE(firstShown) << "the rosette showed on the garden's first visit";

  enum Stage { kEntering, kBoard, kPointing, kTip, kLeaving, kDone } stage = kEntering;
  walk = GardenWalk();
  walk.garden = 2;
  walk.onMap = TPoint(350, 340);
  lastTop.clear();
  int frames = 0, waits = 0;
  std::string words, expected;
  bool picture = false, hand = true, gone = false;
  double contrast = 0;
  TRect ink, box;
  const int second = Run([&] {
    std::string name;
    TWindow* top = WatchTop(name, lastTop, settled);
    if (stage == kEntering) {
      if (!WalkIntoGarden(walk, top, name, clock_.GetMilliseconds() > settled + 300)) return true;
      if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
      stage = kBoard;
      waits = 0;
      return true;
    }
    if (!shelltest::NewFrameSince(&frames)) return true;
    if (++waits > 600) return false;
    auto* rosette = static_cast<cButtonVisual*>(Panel("pic_small_expert_badge"));
    const TRect r = rosette ? rosette->GetScreenRect() : TRect();
    const TPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    TWindow* tip = Panel("shop_tip");
    switch (stage) {
      case kBoard: {
        // The quest board the garden brings up is closed with its button
        // once it stands still.
        TWindow* board = Panel("quest_mirror_dlg");
        if (board && board->IsVisible()) {
          TWindow* close = board->FindChild(TString("close_mirror"), -1);
          if (PanelShown(board) && close && close->IsVisible() && waits % 40 == 0) {
            const TRect c = close->GetScreenRect();
            Click((c.left + c.right) / 2, (c.top + c.bottom) / 2);
          }
          return true;
        }
        if (!rosette || !rosette->IsShown()) return waits < 100;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, middle.x - 3, middle.y - 3);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, middle.x, middle.y);
        stage = kPointing;
        waits = 0;
        return true;
      }
      case kPointing: {
        if (!tip->IsVisible()) return waits < 60;
        // A frame drawn with the tip up is read.
        stage = kTip;
        return true;
      }
      case kTip: {
        TText* text = tip->FindChild(TString("shop_tip_text"), -1)->CastToText();
        words = text->GetText().CStr();
        picture = rosette->GetSprite()->GetTexture() != nullptr && rosette->GetSprite()->IsVisible();
        expected = GetStringTable()->GetString(TString("GARDEN_EXPERT_TIP")).CStr();
        hand = cCursorManager::FindInstance() &&
               cCursorManager::FindInstance()->GetWantedImage() == cCursorManager::kHoverImage;
        TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
        const rtest::Image screen =
            rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(), TRect(0, 0, 1024, 768));
        contrast = textcontrast::TextInkContrast(screen, text);
        ink = text->MeasureText();
        box = text->GetScreenRect();
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 512, 200);
        stage = kLeaving;
        waits = 0;
        return true;
      }
      case kLeaving:
        if (tip->IsVisible() && waits < 60) return true;
        gone = !tip->IsVisible();
        stage = kDone;
        return false;
      default: return false;
    }
  });
  EXPECT_EQ(second, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " under " << lastTop;
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(words, expected);
  EXPECT_TRUE(picture);
  EXPECT_FALSE(hand);
  EXPECT_GE(contrast, 4.5) << words;
  EXPECT_LE(ink.Height(), box.Height()) << words;
  EXPECT_LE(ink.Width(), box.Width()) << words;
  EXPECT_TRUE(gone);
}

}  // namespace
