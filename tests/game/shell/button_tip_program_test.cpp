// The buttons a player meets, in the real program (in-process, debug keys
// off), each pointed at where it is drawn as a player does, the pointer a
// little off its middle: the main menu, the world map and a garden's panel
// on it, a garden's shop come back to in the middle of its quest (the
// expert's rosette shows there), the pause over it and its laboratory.
//
// A button that takes a press shows the drawn cursor's hand while the
// pointer rests on it; a picture that takes none (the expert's rosette, a
// closed garden on the map, a flask for sale) keeps the arrow. Each says
// what it is or does where it stands: a tip that comes with the pointer,
// or, when none comes, words on it or beside it (a bar's label, a
// garden's name plate). Its words are its own, as the test's table tells
// them for its name (not another button's). Beside means within kNear
// pixels of the edge of its picture's opaque box; a tip card stands
// wholly on the screen, covers neither the picture nor the point the
// pointer rests on, and is drawn over every other button and badge of its
// screen. A flower's panel, planted and pointed at in the bed
// beside the magic object's upgrade badge, is drawn over the badge.
//
// The first garden's welcome and its tutorial's cards, come to as a new
// player comes: their OK and skip show the hand, their words do not.
//
// The notices the content raises over a garden (a purchase the coins do not
// cover, the board with nothing to offer, the questions before a sale, a
// brew and a potion poured over another, a bed not dug, a saved game's
// notice) carry their title in the card's title band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_cover.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/lab/button_sell.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/seedbed/seedbed.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/garden/drawn_place.h"

namespace buttontips {
namespace {

// How far from the edge of a button's picture its words may stand: about
// half a shop button's side.
constexpr int kNear = 40;
// The tip cards of the screens: the garden's and the laboratory's.
const char* const kTipCards[] = {"shop_tip", "lab_tip"};
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// What each button says, told here and not read from the content: a
// pattern over the button's name, and one the whole of its words (its tip,
// or the words on it or beside it) must match, in which {1} and {2} stand
// for what the name's groups caught and {1^} for the first with a capital.
// The first row whose name pattern matches the whole name holds.
struct Says {
  const char* name;
  const char* words;
};
const Says kSays[] = {
    // The main menu, the map's garden panel, the pause.
    {"play", "Play"},
    {"options", "Options"},
    {"players", "Players"},
    {"trophies", "Trophies"},
    {"credits", "Credits"},
    {"quit", "Quit"},
    {"changeplayer", "Not you\\?"},
    {"hiscores", "High scores"},
    {"moregames", "More games"},
    {"back", "Back"},
    {"play_on", "Back to the garden"},
    {"to_map", "Leave for the map"},
    // The world map's gardens, by their name plates.
    {"btn_world_1", "Meadow Garden"},
    {"btn_world_2", "Brookside Garden"},
    {"btn_world_3", "Ember Hollow"},
    {"btn_world_4", "Moonlit Terrace"},
    {"btn_world_5", "Golden Glade"},
    // A garden's shop (the fourth garden's: its helper plant is the
    // butterfly plant).
    {"pause", "Menu: pause, options, back to the map"},
    {"new_quest", "The quest board: .*"},
    {"pic_small_expert_badge", "Expert: .*"},
    {"sell_flowers", "Sell your buds: opens the laboratory"},
    {"btn_laboratory", "Laboratory: brew potions, sell buds"},
    {"btn_remove_weed", "Dig a bed: \\d+ coins"},
    {"btn_sell_flower", "Sell a flower: .*"},
    {"btn_plant_1", "Camomile: \\d+ coins"},
    {"btn_plant_2", "Cornflower: \\d+ coins"},
    {"btn_plant_3", "Rose: \\d+ coins"},
    {"btn_special_plant", "Butterfly plant: \\d+ coins"},
    {"badge_storage", "Upgrade: \\d+ coins, holds \\d+ buds|Fully upgraded"},
    {"badge_water_barrel", "Upgrade: \\d+ coins, holds \\d+ water|Fully upgraded"},
    {"badge_fountain", "Upgrade: \\d+ coins, gives \\d+ water|Fully upgraded|Not for sale yet"},
    {"badge_magic_object", "Upgrade: \\d+ coins, \\d+ potion slots?\\b.*|Fully upgraded|Not for sale yet"},
    {"start_day", "Start the day"},
    // The laboratory.
    {"buttonSlot(\\d+)", "Brews recipe {1}: .*"},
    {"potion_(\\d+)", "Potions of recipe {1} for sale: \\d+ held, \\d+ coins each"},
    {"potion_(\\d+)_locked", "Needs .* of level \\d: not open yet"},
    {"sell_potion_(\\d+)_sell_1", "Sell one potion of recipe {1}: \\d+ coins"},
    {"sell_potion_(\\d+)_sell_all", "Sell every potion of recipe {1} held: \\d+ coins each"},
    {"sell_(camomile|cornflower|rose)_bud_(\\d)_sell_1", "Sell one {1^} bud of level {2}: \\d+ coins"},
    {"sell_(camomile|cornflower|rose)_bud_(\\d)_sell_all",
     "Sell every {1^} bud of level {2} held: \\d+ coins each"},
    {"lab_close", "Close"},
};

// The pattern kSays gives the button's words, with its name's groups put
// in; none when no row names it.
std::optional<std::string> WordsFor(const std::string& name) {
  for (const Says& says : kSays) {
    std::smatch caught;
    if (!std::regex_match(name, caught, std::regex(says.name))) continue;
    std::string words = says.words;
    for (std::size_t i = 1; i < caught.size() && i <= 2; ++i) {
      std::string group = caught[i].str(), capital = group;
      if (!capital.empty())
        capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
      for (const auto& [mark, with] :
           {std::pair<std::string, std::string>{"{" + std::to_string(i) + "^}", capital},
            {"{" + std::to_string(i) + "}", group}})
        for (std::size_t at = words.find(mark); at != std::string::npos; at = words.find(mark))
          words.replace(at, mark.size(), with);
    }
    return words;
  }
  return std::nullopt;
}

TWindow* Named(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
}

std::string Describe(const TRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// How far apart two boxes lie: the larger of the gaps along the two axes
// (0 when they meet).
int Gap(const TRect& a, const TRect& b) {
  const int dx = std::max({0, a.left - b.right, b.left - a.right});
  const int dy = std::max({0, a.top - b.bottom, b.top - a.bottom});
  return std::max(dx, dy);
}

bool Meet(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Holds(const TRect& r, TPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// What the pointer may rest on: picture buttons (a sale's pair of buttons
// is a holder, its buttons are the things) and the engine's buttons, shown.
void Things(TWindow* w, std::vector<TWindow*>& out) {
  for (TWindow* child : w->GetChildren()) {
    if (!child || !child->IsShown() || (child->GetFlags() & kWindowModal)) continue;
    const std::string name = child->GetName().CStr();
    if (std::find(std::begin(garden::kCoveringPanels), std::end(garden::kCoveringPanels), name) !=
        std::end(garden::kCoveringPanels))
      continue;
    if (!child->IsKindOf(cButtonSell::GetCreator()) && (ToButtonVisual(child) || child->CastToButton())) {
      out.push_back(child);
      continue;
    }
    Things(child, out);
  }
}

// The texts with words under a window that show, tip cards left out.
void Captions(TWindow* w, std::vector<TText*>& out) {
  for (TWindow* child : w->GetChildren()) {
    if (!child || !child->IsShown() || (child->GetFlags() & kWindowModal)) continue;
    const std::string name = child->GetName().CStr();
    if (std::find(std::begin(kTipCards), std::end(kTipCards), name) != std::end(kTipCards)) continue;
    if (TText* text = child->CastToText()) {
      const std::string words = text->GetText().CStr();
      if (!words.empty() && words != "#") out.push_back(text);
    }
    Captions(child, out);
  }
}

TRect InkOf(TText* text) {
  const TRect box = text->GetScreenRect(), ink = text->MeasureText();
  return TRect(box.left + ink.left, box.top + ink.top, box.left + ink.right, box.top + ink.bottom);
}

// Where a window is drawn in a frame: its place in the drawing order (a
// window before its children, which are listed the topmost first and drawn
// from the last; the dialogs each drawn whole, in the order they were
// opened, over the window tree they were opened from).
int DrawOrder(TWindow* target) {
  int index = 0, found = -1;
  std::function<void(TWindow*)> walk = [&](TWindow* w) {
    if (w == target) found = index;
    ++index;
    const auto& children = w->GetChildren();
    for (std::size_t i = children.size(); i-- > 0;)
      if (children[i] && !(children[i]->GetFlags() & kWindowModal)) walk(children[i]);
  };
  TWindowManager* wm = TWindowManager::GetInstance();
  walk(wm->GetRootWindow());
  for (TWindow* modal : wm->GetModalStack()) walk(modal);
  return found;
}

// What was seen with the pointer resting on one thing.
struct Pointed {
  std::string screen, name;
  bool presses = false, hand = false;
  TRect picture;
  TPoint at;
  // The tip that came, or the words on or beside it (empty when none).
  std::string words, tip;
  TRect wordsBox;
  // The buttons drawn over the tip's card.
  std::vector<std::string> over;
};

// One screen of the walk: how it is reached from the one before (a press
// queued when it is due, given the dialog on top) and when it stands ready
// (its window, or null), and the things it must have.
struct Screen {
  const char* name;
  // A point of the screen where nothing takes a press.
  TPoint ground;
  std::function<void(TWindow* top)> open;
  std::function<TWindow*()> ready;
  std::vector<std::string> expected;
  // In place of pointing at its things: what is looked at once it is ready.
  std::function<void(TWindow* window)> look = nullptr;
};

class ButtonTipProgram : public shelltest::InProcessProgram {
 protected:
  ButtonTipProgram() : InProcessProgram("button-tip-program", Display::kRecording) { cheatMode_ = false; }

  // The fourth garden, entered from the map, its first quest taken on the
  // board; the program is then closed, in its shop.
  void TakeTheFourthGardensQuest() {
    GardenWalk walk{4, kFourth};
    std::string lastTop;
    uint64_t settled = 0;
    const int status = Run([&] {
      std::string name;
      TWindow* top = WatchTop(name, lastTop, settled);
      if (PointerResting()) return true;
      if (!WalkIntoGarden(walk, top, name, clock_.GetMilliseconds() > settled + 300)) return true;
      if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
      return TakingTheBoardsQuest();
    });
    ASSERT_EQ(status, 0);
  }

  // Where the pointer rests on a thing, a little off its middle: a picture
  // button's picture where it shows, an engine button's bar.
  static TPoint AimAt(TWindow* thing, TRect* picture) {
    const TRect r = thing->GetScreenRect();
    *picture = r;
    TPoint middle((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (cButtonVisual* button = ToButtonVisual(thing)) {
      const thornmere_test::DrawnPlace place = thornmere_test::DrawnScene().Place(*button);
      if (!place.Found()) return TPoint(-1, -1);
      *picture = place.box;
      const TPoint off(place.press.x + 3, place.press.y + 2);
      return place.Shows(off) ? off : place.press;
    }
    return TPoint(middle.x + 3, middle.y + 2);
  }

  // What the pointer resting on the thing brings: the hand, the tip, the
  // words beside it.
  static Pointed Read(const std::string& screen, TWindow* window, TWindow* thing, TPoint at,
                      const TRect& picture) {
    Pointed p;
    p.screen = screen;
    p.name = thing->GetName().CStr();
    p.at = at;
    p.picture = picture;
    if (cButtonVisual* button = ToButtonVisual(thing))
      p.presses = button->HasClickHandler() && button->IsClickable();
    else if (auto* extended = dynamic_cast<cButtonExt*>(thing))
      p.presses = extended->IsActive();
    else
      p.presses = true;
    cCursorManager* cursor = cCursorManager::FindInstance();
    p.hand = cursor && cursor->GetCurrentImage() == cCursorManager::kHoverImage &&
             cursor->GetCursorSprite() && cursor->GetCursorSprite()->IsVisible();
    for (const char* card : kTipCards) {
      TWindow* tip = Named(card);
      TWindow* words = tip && tip->IsShown() ? tip->FindChild(TString(card) + TString("_text"), -1) : nullptr;
      TText* text = words ? words->CastToText() : nullptr;
      if (!text || text->GetText().IsEmpty()) continue;
      p.tip = p.words = text->GetText().CStr();
      p.wordsBox = tip->GetScreenRect();
      // What is drawn over the card: a picture button's pixels showing
      // through it, an engine button after it.
      const thornmere_test::DrawnScene scene;
      std::vector<TWindow*> others;
      Things(window, others);
      for (TWindow* other : others) {
        if (other == thing || !Meet(other->GetScreenRect(), p.wordsBox)) continue;
        const cButtonVisual* picture = ToButtonVisual(other);
        if (picture ? scene.Place(*picture, p.wordsBox).shown > 0 : DrawOrder(other) > DrawOrder(tip))
          p.over.push_back(other->GetName().CStr());
      }
      return p;
    }
    // No tip: the nearest words on or beside the picture.
    std::vector<TText*> captions;
    Captions(window, captions);
    int best = 1 << 30;
    for (TText* text : captions) {
      const TRect ink = InkOf(text);
      if (Gap(ink, picture) < best) {
        best = Gap(ink, picture);
        p.words = text->GetText().CStr();
        p.wordsBox = ink;
      }
    }
    return p;
  }

  static cPlantBed* FifthBed() {
    cGameWindow* garden = Garden();
    return garden && garden->GetBeds().size() >= 5 ? garden->GetBeds()[4].get() : nullptr;
  }
  // One step at a time, as a player does: the shovel taken and the fifth
  // bed dug, the first flower taken and planted there, then the pointer
  // on the flower where it is drawn.
  void PlantTheFifthBed() {
    cPlantBed* bed = FifthBed();
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!bed || !objects) return;
    const std::string tool = objects->GetActionName().CStr();
    if (!bed->IsDug() || !bed->GetCurrentPlant()) {
      const char* needed = bed->IsDug() ? "PlantFlower" : "RemoveWeed";
      if (tool != needed)
        RestClick(bed->IsDug() ? "btn_plant_1" : "btn_remove_weed");
      else
        PressOn(bed, thornmere_test::PlaceOf(*bed).press);
      return;
    }
    const TPoint flower = thornmere_test::PlaceOf(*bed->GetCurrentPlant()).press;
    source_.Push(sys::MessageType::kMouseMove, 0, 0, flower.x - 4, flower.y - 4);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, flower.x, flower.y);
  }

  static constexpr TPoint kFourth{730, 330};
};

// Each button and picture of the screens a player meets in the fourth
// garden come back to in the middle of its quest, rested on in turn.
TEST_F(ButtonTipProgram, EveryButtonShowsTheHandAndSaysWhatItDoesBesideIt) {
  TakeTheFourthGardensQuest();
  auto topNamed = [](const char* name) -> TWindow* {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    return top && top->GetName() == TString(name) ? top : nullptr;
  };
  std::vector<std::string> besideFlowerPanel, overFlowerPanel;
  auto inGardenShop = [] { return Garden() && Garden()->GetPhase() == cGameWindow::kShop; };
  const std::vector<Screen> screens = {
      {"the main menu",
       {160, 420},
       nullptr,
       [&] { return topNamed(kMenu); },
       {"play", "options", "players", "trophies", "credits", "quit", "changeplayer", "hiscores",
        "moregames"}},
      // Back from a garden, the map opens on that garden's panel.
      {"the fourth garden's panel",
       {512, 420},
       [this](TWindow*) { Click(kMenuX, kMenuPlayY); },
       [&] { return topNamed(kPanel); },
       {"play", "back"}},
      {"the world map",
       {600, 180},
       [this](TWindow* top) { ClickChild(top, "back"); },
       [&] { return topNamed(kMap); },
       {"btn_world_1", "btn_world_2", "btn_world_4", "back"}},
      {"the fourth garden's shop, come back to",
       {480, 410},
       [this](TWindow* top) {
         if (top->GetName() == TString(kMap))
           Click(kFourth.x, kFourth.y);
         else if (top->GetName() == TString(kPanel))
           ClickChild(top, "play");
       },
       [&]() -> TWindow* { return inGardenShop() && topNamed(kGardenModal) ? Garden() : nullptr; },
       {"pause", "new_quest", "pic_small_expert_badge", "sell_flowers", "btn_laboratory", "btn_remove_weed",
        "btn_sell_flower", "btn_plant_1", "btn_special_plant", "badge_storage", "badge_water_barrel",
        "badge_fountain", "badge_magic_object", "start_day"}},
      // The fifth bed, dug and planted with the shop's tools, its flower
      // pointed at: the flower's panel stands over the magic object's
      // upgrade badge, beside the bed.
      {"a flower's panel in the fourth garden's shop",
       {480, 410},
       [&](TWindow*) { PlantTheFifthBed(); },
       [&]() -> TWindow* {
         cPlantBed* bed = FifthBed();
         TWindow* panel = Named("plant_info_panel");
         cGameObjectManager* objects = cGameObjectManager::GetInstance();
         return bed && bed->GetCurrentPlant() && panel && panel->IsShown() && objects &&
                        objects->GetHoveredObject() == bed->GetCurrentPlant()
                    ? Garden()
                    : nullptr;
       },
       {},
       [&](TWindow* garden) {
         const TRect panel = Named("plant_info_panel")->GetScreenRect();
         const thornmere_test::DrawnScene scene;
         std::vector<TWindow*> buttons;
         Things(garden, buttons);
         for (TWindow* button : buttons) {
           const cButtonVisual* picture = ToButtonVisual(button);
           if (!picture || !Meet(button->GetScreenRect(), panel)) continue;
           besideFlowerPanel.push_back(button->GetName().CStr());
           if (scene.Place(*picture, panel).shown > 0) overFlowerPanel.push_back(button->GetName().CStr());
         }
       }},
      {"the pause",
       {400, 300},
       [this](TWindow*) { RestClick("pause"); },
       [&] { return topNamed(kPause); },
       {"play_on", "options", "to_map"}},
      {"the laboratory",
       {520, 60},
       [this, inGardenShop](TWindow* top) {
         if (top->GetName() == TString(kPause))
           ClickChild(top, "play_on");
         else if (inGardenShop())
           RestClick("btn_laboratory");
       },
       [&] { return topNamed("laboratory"); },
       {"buttonSlot1", "potion_1", "sell_camomile_bud_1_sell_1", "sell_camomile_bud_1_sell_all",
        "sell_potion_1_sell_1", "lab_close"}},
  };
  enum Stage { kOpen, kSettle, kGround, kNext, kRead } stage = kOpen;
  // The screens where the hand showed over nothing.
  std::vector<std::string> handOverNothing;
  std::size_t screen = 0, next = 0;
  std::vector<TWindow*> things;
  std::vector<Pointed> seen;
  std::map<std::string, std::set<std::string>> pointedAt;
  int waits = 0;
  uint64_t restSince = 0;
  TWindow* window = nullptr;
  TPoint at;
  TRect picture;
  std::string lastTop, topName;
  uint64_t settled = 0;
  const int status = Run(
      [&] {
        TWindow* top = WatchTop(topName, lastTop, settled);
        if (PointerResting() || !top || !shelltest::PastTheIntro() || source_.Pending() > 0) return true;
        // A screen stuck opening, or a thing whose pointer never arrives.
        if (++waits > 20000) return false;
        const Screen& s = screens[screen];
        switch (stage) {
          case kOpen: {
            // What the garden brings up as it opens (its quest board, a card)
            // is answered first, as a player does.
            if (TWindow* board = Named("quest_mirror_dlg"); board && board->IsShown()) {
              if (shelltest::ControlUp("close_mirror", "quest_mirror_dlg") && waits % 40 == 0)
                RestClick("close_mirror");
              return true;
            }
            if (cHintManager* hints = cHintManager::FindInstance())
              if (cWndOverlay* overlay = hints->GetOverlay(); overlay && overlay->GetCurrentHint())
                if (AnsweringHint(overlay->GetCurrentHint()->GetName().CStr())) return true;
            window = s.ready();
            if (window && clock_.GetMilliseconds() > settled + 300) {
              stage = kSettle;
              return true;
            }
            if (!window && s.open && clock_.GetMilliseconds() > settled + 300 && waits % 60 == 1) s.open(top);
            return true;
          }
          case kSettle:
            if (clock_.GetMilliseconds() < settled + 600) return true;
            things.clear();
            if (s.look)
              s.look(window);
            else
              Things(window, things);
            next = 0;
            // First the pointer rests where nothing takes a press.
            at = s.ground;
            source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 5, at.y - 4);
            source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
            restSince = 0;
            stage = kGround;
            return true;
          case kGround: {
            cCursorManager* cursor = cCursorManager::FindInstance();
            if (!cursor || cursor->GetMousePosition().x != at.x || cursor->GetMousePosition().y != at.y)
              return true;
            if (restSince == 0) restSince = clock_.GetMilliseconds();
            if (clock_.GetMilliseconds() < restSince + 200) return true;
            if (cursor->GetCurrentImage() == cCursorManager::kHoverImage)
              handOverNothing.push_back(std::string(s.name) + " at " + std::to_string(at.x) + "," +
                                        std::to_string(at.y));
            stage = kNext;
            return true;
          }
          case kNext: {
            waits = 0;
            if (next == things.size()) {
              if (++screen == screens.size()) return false;
              stage = kOpen;
              waits = 0;
              return true;
            }
            at = AimAt(things[next], &picture);
            if (at.x < 0) {
              ++next;  // drawn nowhere on the screen (under another window)
              return true;
            }
            source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 5, at.y - 4);
            source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
            restSince = 0;
            stage = kRead;
            return true;
          }
          case kRead: {
            // The hover and its tip come with the game's updates once the
            // pointer is there: read as a person would, a fifth of a second on.
            cCursorManager* cursor = cCursorManager::FindInstance();
            if (!cursor || cursor->GetMousePosition().x != at.x || cursor->GetMousePosition().y != at.y)
              return true;
            if (restSince == 0) restSince = clock_.GetMilliseconds();
            if (clock_.GetMilliseconds() < restSince + 200) return true;
            seen.push_back(Read(s.name, window, things[next], at, picture));
            pointedAt[s.name].insert(seen.back().name);
            ++next;
            stage = kNext;
            return true;
          }
        }
        return false;
      },
      400000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(screen, screens.size()) << "stopped at " << screens[std::min(screen, screens.size() - 1)].name
                                    << " (stage " << stage << ") under " << topName << "\n"
                                    << LogText();
  for (const Pointed& p : seen) {
    const std::string what = p.name + " on " + p.screen + " at " + std::to_string(p.at.x) + "," +
                             std::to_string(p.at.y) + ", its picture " + Describe(p.picture);
    EXPECT_EQ(p.hand, p.presses) << what
                                 << (p.presses ? ": takes a press and shows no hand"
                                               : ": takes no press and shows the hand");
    if (p.words.empty()) {
      ADD_FAILURE() << what << ": says nothing of what it is";
      continue;
    }
    EXPECT_LE(Gap(p.wordsBox, p.picture), kNear)
        << what << ": its words \"" << p.words << "\" stand at " << Describe(p.wordsBox) << ", "
        << Gap(p.wordsBox, p.picture) << " px from it";
    // Its words are its own: another button's words beside it are named.
    if (const std::optional<std::string> own = WordsFor(p.name); !own) {
      ADD_FAILURE() << what << ": says \"" << p.words << "\", and the test's table tells no words for it";
    } else if (!std::regex_match(p.words, std::regex(*own))) {
      std::string whose;
      for (const Pointed& other : seen)
        if (other.screen == p.screen && other.name != p.name)
          if (const std::optional<std::string> theirs = WordsFor(other.name);
              theirs && std::regex_match(p.words, std::regex(*theirs)))
            whose += (whose.empty() ? "" : ", ") + other.name;
      ADD_FAILURE() << what << ": says \"" << p.words << "\", not what it does (/" << *own << "/)"
                    << (whose.empty() ? "" : "; those are the words of " + whose);
    }
    if (p.tip.empty()) continue;
    // The tip's card stands wholly on the screen.
    EXPECT_TRUE(p.wordsBox.left >= 0 && p.wordsBox.top >= 0 && p.wordsBox.right <= kScreenWidth &&
                p.wordsBox.bottom <= kScreenHeight)
        << what << ": its tip's card " << Describe(p.wordsBox) << " stands off the " << kScreenWidth << "x"
        << kScreenHeight << " screen";
    EXPECT_FALSE(Meet(p.wordsBox, p.picture)) << what << ": its tip " << Describe(p.wordsBox) << " covers it";
    EXPECT_FALSE(Holds(p.wordsBox, p.at))
        << what << ": its tip " << Describe(p.wordsBox) << " covers the pointer";
    EXPECT_EQ(p.over, std::vector<std::string>{}) << what << ": drawn over its tip";
  }
  EXPECT_EQ(handOverNothing, std::vector<std::string>{}) << "the hand over nothing";
  // The flower's panel is drawn over the badge beside its bed.
  EXPECT_NE(std::find(besideFlowerPanel.begin(), besideFlowerPanel.end(), "badge_magic_object"),
            besideFlowerPanel.end())
      << "the flower's panel stands beside no badge";
  EXPECT_EQ(overFlowerPanel, std::vector<std::string>{}) << "drawn over the flower's panel";
  for (const Screen& s : screens)
    for (const std::string& name : s.expected)
      EXPECT_TRUE(pointedAt[s.name].count(name)) << name << " was not pointed at on " << s.name;
}

// The first garden come to as a new player comes (over the map, its
// tutorial not skipped): the cards that show rested on where they are
// drawn, a little off the middle of each, as a player reads them: the
// garden's welcome's OK, then each tutorial card's OK and skip show the
// hand, and its words keep the arrow. Each card is answered with its OK
// once read; the first card without one (a lesson's, which waits for the
// player to take the tool it points at) is the last.
TEST_F(ButtonTipProgram, AShowingCardsOkAndSkipShowTheHand) {
  answersWelcome_ = false;
  // What was seen with the pointer resting on a part of a card.
  struct Rest {
    std::string card, part;
    bool button = false, hand = false;
    TPoint at;
  };
  std::vector<Rest> rests;
  // The parts of the card on the screen now to rest on, in turn: its
  // buttons, then its words.
  struct Part {
    std::string card, part;
    bool button;
    TWindow* window;
  };
  std::vector<Part> parts;
  std::size_t next = 0;
  std::set<std::string> read;
  GardenWalk walk{1, TPoint(-1, -1)};
  enum Stage { kWalk, kLook, kRest, kAnswer } stage = kWalk;
  std::string lastTop, topName, card;
  uint64_t settled = 0, restSince = 0, answered = 0;
  TPoint at;
  int waits = 0;
  bool done = false;
  const int status = Run(
      [&] {
        TWindow* top = WatchTop(topName, lastTop, settled);
        if (PointerResting() || !top || !shelltest::PastTheIntro() || source_.Pending() > 0) return true;
        if (++waits > 20000) return false;
        const bool rested = clock_.GetMilliseconds() > settled + 300;
        cHintManager* hints = cHintManager::FindInstance();
        cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
        switch (stage) {
          case kWalk:
            if (topName == kMap)
              if (TWindow* garden = top->FindChild(TString("btn_world_1"), -1)) {
                const TRect r = garden->GetScreenRect();
                walk.onMap = TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
              }
            if (!WalkIntoGarden(walk, top, topName, rested)) return true;
            if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
            stage = kLook;
            return true;
          case kLook: {
            if (done) return false;
            if (!rested || topName != kGardenModal || clock_.GetMilliseconds() < answered + 600) return true;
            parts.clear();
            next = 0;
            // The welcome, once it has come in; then the card on the
            // overlay, once on the screen.
            if (TWindow* welcome = Named("blight_mirror_dlg"); welcome && welcome->IsShown()) {
              if (!shelltest::Showed("blight_mirror_dlg")) return true;
              card = "the garden's welcome";
              parts = {{card, "blight_ok", true, welcome->FindChild(TString("blight_ok"), -1)},
                       {card, "blight_text", false, welcome->FindChild(TString("blight_text"), -1)}};
            } else if (cHintWrapper* hint = overlay ? overlay->GetCurrentHint() : nullptr) {
              TWindow* panel = overlay->FindChild(TString("hint"), -1);
              if (overlay->IsCovered() || !panel || !panel->IsShown() || read.count(hint->GetName().CStr()))
                return true;
              card = hint->GetName().CStr();
              for (const char* button : {"hint_ok", "skip_tutorial"})
                if (TWindow* w = panel->FindChild(TString(button), -1); w && w->IsShown())
                  parts.push_back({card, button, true, w});
              parts.push_back({card, "text", false, panel->FindChild(TString("text"), -1)});
            } else {
              return true;
            }
            read.insert(card);
            stage = kRest;
            restSince = 0;
            at = TPoint(-1, -1);
            return true;
          }
          case kRest: {
            if (next == parts.size()) {
              stage = kAnswer;
              return true;
            }
            const Part& part = parts[next];
            if (!part.window) {
              ADD_FAILURE() << part.card << " has no " << part.part;
              ++next;
              return true;
            }
            if (at.x < 0) {
              // A little off its middle: a button's picture, the words' ink.
              TRect r = part.window->GetScreenRect();
              if (TText* text = part.window->CastToText()) r = InkOf(text);
              at = TPoint((r.left + r.right) / 2 + 3, (r.top + r.bottom) / 2 + 2);
              source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 5, at.y - 4);
              source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
              return true;
            }
            // Read a fifth of a second after the pointer came to rest.
            cCursorManager* cursor = cCursorManager::FindInstance();
            if (!cursor || cursor->GetMousePosition().x != at.x || cursor->GetMousePosition().y != at.y)
              return true;
            if (restSince == 0) restSince = clock_.GetMilliseconds();
            if (clock_.GetMilliseconds() < restSince + 200) return true;
            Rest rest;
            rest.card = part.card;
            rest.part = part.part;
            rest.button = part.button;
            rest.at = at;
            rest.hand = cursor->GetCurrentImage() == cCursorManager::kHoverImage &&
                        cursor->GetCursorSprite() && cursor->GetCursorSprite()->IsVisible();
            rests.push_back(rest);
            ++next;
            restSince = 0;
            at = TPoint(-1, -1);
            return true;
          }
          case kAnswer: {
            // Its OK, where it is drawn: the card goes and the next comes.
            const Part* ok = nullptr;
            for (const Part& part : parts)
              if (part.part == "hint_ok" || part.part == "blight_ok") ok = &part;
            if (!ok) {
              done = true;
            } else {
              const TRect r = ok->window->GetScreenRect();
              RestClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
            answered = clock_.GetMilliseconds();
            stage = kLook;
            return true;
          }
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(done) << "no card without an OK came (stage " << stage << ", at " << card << ") under "
                    << topName << "\n"
                    << LogText();
  int oks = 0, skips = 0;
  for (const Rest& r : rests) {
    oks += r.part == "hint_ok";
    skips += r.part == "skip_tutorial";
    const std::string what =
        r.part + " of " + r.card + " at " + std::to_string(r.at.x) + "," + std::to_string(r.at.y);
    EXPECT_EQ(r.hand, r.button) << what
                                << (r.button ? ": takes a press and shows no hand" : ": shows the hand");
  }
  EXPECT_GT(oks, 0) << "no card's OK was rested on";
  EXPECT_GT(skips, 1) << "no two cards' skip were rested on";
}

// Each notice the content raises over a garden, raised as the game raises
// it (the shop's buttons pressed, the garden's script functions its tools
// and the laboratory call), in the second garden entered from the map: its
// title, the string the content names for it, stands in the card's band,
// above its words; its button closes it.
TEST_F(ButtonTipProgram, EveryNoticeOverAGardenCarriesItsTitle) {
  struct Notice {
    const char* what;
    // Queues what raises it; true once it is raised (called each wait).
    std::function<bool()> raise;
    const char* dialog;
    const char* titleWindow;
    const char* bodyWindow;
    const char* title;
    const char* close;
  };
  auto run = [](const char* text) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindowScript* script = wm ? wm->GetScript() : nullptr;
    if (script) script->DoLuaString(TString(text));
  };
  cPlantBed* bed = nullptr;
  bool pressed = false;
  auto pressOnce = [&](const char* name) {
    return [&, name] {
      if (!pressed) RestClick(name);
      pressed = true;
      return true;
    };
  };
  const std::vector<Notice> notices = {
      {"a purchase the coins do not cover",
       [&] {
         cContextManager::GetInstance()->SetItemCount(TString("money"), 5);
         return pressOnce("btn_remove_weed")();
       },
       "garden_notice", "title", "notice", "GARDEN_NO_MONEY_TITLE", "ok"},
      // The board's button once the garden's line has no quest left (a
      // finished garden come back to): the board's answer stands in for it.
      {"the quest board with nothing to offer",
       [&] {
         run("BoardQuestWaiting = function() return false end");
         return pressOnce("new_quest")();
       },
       "garden_notice", "title", "notice", "QUEST_BOARD_TITLE", "ok"},
      // The garden's questions as its tools ask them; the answer goes to the
      // tool's own function, which the tool binds while it asks (stood in
      // for here: the answer is "no").
      {"the question before a flower is sold",
       [&] {
         run("SellPlant = SellPlant or function() end AskForSell('Camomile')");
         return true;
       },
       "garden_question", "title", "question", "GARDEN_ASK_SELL_TITLE", "no"},
      {"the question before a potion is poured over another",
       [&] {
         run("DoBuyPotion = DoBuyPotion or function() end AskForPotionReplace('Harvest potion')");
         return true;
       },
       "garden_question", "title", "question", "GARDEN_ASK_POTION_TITLE", "no"},
      {"the question before a brew takes the quest's buds",
       [&] {
         run("AskBeforeBrewing(GetString('LAB_ASK_QUEST_BUDS', 'Camomile bud of level 1'), function() end)");
         return true;
       },
       "garden_question", "title", "question", "LAB_ASK_QUEST_BUDS_TITLE", "no"},
      {"a flower planted in a bed not dug",
       [&] {
         cContextManager::GetInstance()->SetItemCount(TString("money"), 300);
         cGameObjectManager* objects = cGameObjectManager::GetInstance();
         if (objects->GetActionName() != TString("PlantFlower")) return pressOnce("btn_plant_1")(), false;
         bed = Garden()->GetBeds().front().get();
         return PressOn(bed, thornmere_test::PlaceOf(*bed).press);
       },
       "scripts/ok.lua", "ok_title", "ok_body", "NOTICE_DIG_FIRST_TITLE", "ok_button"},
      {"a notice on the saved games",
       [&] {
         run("ShowDataNotice('A saved game could not be read; it was kept aside.')");
         return true;
       },
       "scripts/ok.lua", "ok_title", "ok_body", "DATA_NOTICE_TITLE", "ok_button"},
  };
  struct Read {
    std::string title, expected;
    TRect titleInk, bodyInk, card;
    bool closed = false;
  };
  std::vector<Read> reads(notices.size());
  GardenWalk walk{2, TPoint(350, 340)};
  enum Stage { kWalk, kBoard, kRaise, kRead, kClose } stage = kWalk;
  std::size_t next = 0;
  int waits = 0;
  bool raised = false;
  std::string lastTop, topName;
  uint64_t settled = 0;
  const int status = Run(
      [&] {
        TWindow* top = WatchTop(topName, lastTop, settled);
        if (PointerResting() || !top || source_.Pending() > 0) return true;
        if (++waits > 20000) return false;
        const bool rested = clock_.GetMilliseconds() > settled + 300;
        switch (stage) {
          case kWalk:
            if (!WalkIntoGarden(walk, top, topName, rested)) return true;
            if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
            stage = kBoard;
            return true;
          case kBoard: {
            // The board's quest is taken on: the board has nothing more to
            // offer until it is handed in.
            if (TakingTheBoardsQuest()) return true;
            if (TWindow* board = Named("quest_mirror_dlg"); board && board->IsShown()) {
              if (shelltest::ControlUp("close_mirror", "quest_mirror_dlg") && waits % 60 == 0)
                RestClick("close_mirror");
              return true;
            }
            if (cHintManager* hints = cHintManager::FindInstance())
              if (cWndOverlay* overlay = hints->GetOverlay(); overlay && overlay->GetCurrentHint())
                if (AnsweringHint(overlay->GetCurrentHint()->GetName().CStr())) return true;
            if (!rested || topName != kGardenModal) return true;
            stage = kRaise;
            raised = pressed = false;
            waits = 0;
            return true;
          }
          case kRaise:
            if (next == notices.size()) return false;
            if (!raised && waits % 40 == 1) raised = notices[next].raise();
            if (topName != notices[next].dialog || !rested) return true;
            stage = kRead;
            return true;
          case kRead: {
            const Notice& n = notices[next];
            Read& r = reads[next];
            TText* title = top->FindChild(TString(n.titleWindow), -1)->CastToText();
            TText* body = top->FindChild(TString(n.bodyWindow), -1)->CastToText();
            r.title = title ? title->GetText().CStr() : "";
            r.expected = GetStringTable()->GetString(TString(n.title)).CStr();
            if (title) r.titleInk = InkOf(title);
            if (body) r.bodyInk = InkOf(body);
            r.card = top->GetChildren().empty() ? TRect() : top->GetChildren().back()->GetScreenRect();
            RestClick(top, n.close);
            stage = kClose;
            return true;
          }
          case kClose:
            if (topName == notices[next].dialog) {
              return true;
            }
            reads[next].closed = true;
            // The pointer leaves the place of the card's button.
            source_.Push(sys::MessageType::kMouseMove, 0, 0, 480, 410);
            ++next;
            raised = pressed = false;
            waits = 0;
            stage = kRaise;
            return true;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(next, notices.size()) << "stopped at " << notices[std::min(next, notices.size() - 1)].what
                                  << " (stage " << stage << ") under " << topName << "\n"
                                  << LogText();
  for (std::size_t i = 0; i < notices.size(); ++i) {
    const Read& r = reads[i];
    SCOPED_TRACE(notices[i].what);
    EXPECT_NE(r.expected, TStringTable::kMissing);
    EXPECT_EQ(r.title, r.expected) << "the card's title";
    // The title stands in the card's band: on the card, above its words.
    EXPECT_GT(r.titleInk.Width(), 0) << "no title drawn";
    EXPECT_GE(r.titleInk.top, r.card.top) << Describe(r.titleInk) << " on " << Describe(r.card);
    EXPECT_LE(r.titleInk.bottom, r.bodyInk.top) << Describe(r.titleInk) << " over " << Describe(r.bodyInk);
    EXPECT_TRUE(r.closed);
  }
}

}  // namespace
}  // namespace buttontips
