// A press goes to what lies under it, in the real program: a move and a
// press that the game takes in one update (a slow frame on a busy machine)
// act on the thing under the pointer, as a press after the pointer rested
// there does. The shovel digs the bed it is pressed on, the laboratory's
// first slot brews its potion, the map's first garden opens its panel. A
// press where nothing lies puts the shovel down; one below the screen is
// ignored.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/screen/game_window.h"
#include "tests/game/shell/program_fixture.h"

namespace {

// The garden's shovel in the shop's row, and its Laboratory button.
constexpr int kShovelX = 340, kShovelY = 716;
constexpr int kLabButtonX = 76, kLabButtonY = 610;

class PressProgram : public shelltest::InProcessProgram {
 protected:
  // Nothing is looked at but the game's state: the recording display.
  PressProgram() : InProcessProgram("press-program", Display::kRecording) {}

  // A move to (x, y), a press and a release, all taken before the game's
  // next update.
  void MoveAndPress(TPoint at) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y);
  }

  // The first object under the point that the current action would hover.
  static cGameObject* Under(TPoint at) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!objects) return nullptr;
    const TString name = objects->GetActionName();
    for (cGameObject* o : objects->GetObjects())
      if (o->HitTest(at) && o->HasActionTag(name)) return o;
    return nullptr;
  }
  // A point of the object where a press reaches it (the first in its box,
  // from the middle out), or (-1, -1).
  static TPoint PointOn(cGameObject* object) {
    const cHitPolygon& poly = object->GetHitPolygon();
    const TPoint at = object->GetPosition();
    const int cx = at.x + (poly.left + poly.right) / 2, cy = at.y + (poly.top + poly.bottom) / 2;
    for (int r = 0; r < 200; r += 2)
      for (int dy = -r; dy <= r; dy += 2)
        for (int dx = -r; dx <= r; dx += 2) {
          const TPoint p(cx + dx, cy + dy);
          if (p.x >= 0 && p.y >= 0 && p.x < 1024 && p.y < 768 && Under(p) == object) return p;
        }
    return TPoint(-1, -1);
  }
  // A point of the screen where the current action finds nothing.
  static TPoint PointOnNothing() {
    for (int y = 40; y < 700; y += 8)
      for (int x = 40; x < 1000; x += 8)
        if (!Under(TPoint(x, y))) return TPoint(x, y);
    return TPoint(-1, -1);
  }
  // Whether two frames have begun since *mark was set (then set anew);
  // *mark is set when it is behind the frames begun by more.
  static bool TwoFramesSince(int* mark) {
    const int now = shelltest::FramesBegun();
    if (now < *mark + 2) return false;
    *mark = now;
    return true;
  }
  static std::string Action() {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    return objects ? objects->GetActionName().CStr() : "";
  }
  static cSellScreen* Lab() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    TWindow* found = root ? root->FindChild(TString("sell_screen"), -1) : nullptr;
    return found && found->IsKindOf(cSellScreen::GetCreator()) ? static_cast<cSellScreen*>(found) : nullptr;
  }
};

// With the shovel taken, each case moves or rests the pointer and presses;
// its look follows once the game has drawn two frames since.
TEST_F(PressProgram, TheShovelGoesWhereThePointerIsPressed) {
  struct Case {
    const char* what;
    // Where the press goes (beds by their number in the layout; -1: a
    // point where nothing lies; -2: below the screen).
    int bed;
    bool rested;         // the pointer rested there (the game's updates saw it) before the press
    bool dug;            // the bed is dug after it
    const char* action;  // the current action after it
  } cases[] = {
      {"a move onto a bed and a press in one update dig it", 0, false, true, "ShopClick"},
      {"a press after the pointer rested on a bed digs it", 1, true, true, "ShopClick"},
      {"a move onto bare ground and a press in one update put the shovel down", -1, false, false,
       "ShopClick"},
      {"a press where nothing lies, the pointer resting there, puts the shovel down", -1, true, false,
       "ShopClick"},
      {"a press below the screen is ignored: the shovel stays", -2, false, false, "RemoveWeed"},
  };
  struct Seen {
    std::string shovel, action;
    bool dug = false;
    bool done = false;
  };
  std::vector<Seen> seen(std::size(cases));
  enum { kEnter, kGarden, kTakeShovel, kShovelTaken, kAim, kPress, kLook, kDone } stage = kEnter;
  StartScreenEntry entry;
  std::size_t at = 0;
  int frames = 0, waits = 0;
  TPoint target;
  const auto newFrame = [&] { return shelltest::NewFrameSince(&frames); };
  const int status = Run([&] {
    if (++waits > 20000) return false;
    switch (stage) {
      case kEnter:
        if (EnterFromStartScreen(entry)) stage = kGarden;
        return true;
      case kGarden:
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop || !newFrame()) return true;
        stage = kTakeShovel;
        return true;
      case kTakeShovel:
        // The shovel as a player takes it: the pointer rests on it, then presses.
        if (at == std::size(cases)) {
          stage = kDone;
          return false;
        }
        PointAt(kShovelX, kShovelY, true);
        stage = kShovelTaken;
        return true;
      case kShovelTaken:
        if (PointerResting()) frames = shelltest::FramesBegun();
        if (!TwoFramesSince(&frames)) return true;
        seen[at].shovel = Action();
        if (seen[at].shovel != "RemoveWeed") {
          ADD_FAILURE() << "the shovel was not taken: " << seen[at].shovel << " top "
                        << shelltest::TopDialog();
          return false;
        }
        stage = kAim;
        return true;
      case kAim: {
        const Case& c = cases[at];
        if (c.bed >= 0) {
          const auto& beds = Garden()->GetBeds();
          if (static_cast<std::size_t>(c.bed) >= beds.size()) {
            ADD_FAILURE() << "beds: " << beds.size();
            return false;
          }
          target = PointOn(beds[static_cast<std::size_t>(c.bed)].get());
        } else if (c.bed == -1) {
          target = PointOnNothing();
        } else {
          target = TPoint(300, 800);
        }
        if (target.x < 0) {
          ADD_FAILURE() << "no point for the case";
          return false;
        }
        if (c.bed == -2) {
          // A press with no move: the pointer cannot go there.
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, target.x, target.y);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, target.x, target.y);
        } else if (c.rested) {
          PointAt(target.x, target.y, true);
        } else {
          MoveAndPress(target);
        }
        frames = shelltest::FramesBegun();
        stage = kPress;
        return true;
      }
      case kPress:
        if (PointerResting()) frames = shelltest::FramesBegun();
        if (!TwoFramesSince(&frames)) return true;
        stage = kLook;
        return true;
      case kLook: {
        const Case& c = cases[at];
        seen[at].action = Action();
        seen[at].dug = c.bed >= 0 && Garden()->GetBeds()[static_cast<std::size_t>(c.bed)]->IsDug();
        seen[at].done = true;
        // The shovel put down before the next case takes it again.
        if (Action() == "RemoveWeed") source_.Push(sys::MessageType::kRButtonDown, 0, 0, 512, 384);
        if (Action() == "RemoveWeed") source_.Push(sys::MessageType::kRButtonUp, 0, 0, 512, 384);
        ++at;
        stage = kTakeShovel;
        return true;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  const std::string log = LogText();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_TRUE(seen[i].done) << "stopped before this case\n" << log;
    EXPECT_EQ(seen[i].dug, cases[i].dug);
    EXPECT_EQ(seen[i].action, cases[i].action);
    // Each bed dug is in the log, for those who read it.
    if (cases[i].dug) {
      EXPECT_NE(log.find("garden: bed " + std::to_string(cases[i].bed + 1) + " dug"), std::string::npos)
          << log;
    }
  }
}

// The garden's Laboratory button and then the laboratory's first slot are
// each reached by a move and a press in one update, the slot as soon as the
// laboratory is there: the laboratory opens over the garden, and the slot
// brews its potion from the stocked buds.
TEST_F(PressProgram, AMoveAndAPressInOneUpdateOpenTheLabAndBrewInItsFirstSlot) {
  enum { kEnter, kGarden, kStocked, kLabButton, kBrewing, kDone } stage = kEnter;
  StartScreenEntry entry;
  int frames = 0, waits = 0, potionsBefore = -1, potionsAfter = -1;
  const int status = Run([&] {
    if (++waits > 20000) return false;
    switch (stage) {
      case kEnter:
        if (EnterFromStartScreen(entry)) stage = kGarden;
        return true;
      case kGarden:
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kShop) return true;
        Key('A', 'a');  // ten buds of each kind
        frames = shelltest::FramesBegun();
        stage = kStocked;
        return true;
      case kStocked:
        if (!TwoFramesSince(&frames)) return true;
        MoveAndPress(TPoint(kLabButtonX, kLabButtonY));
        stage = kLabButton;
        return true;
      case kLabButton: {
        if (!Lab()) return true;
        const PotionSlot& slot = Lab()->GetSlots()[0];
        if (!slot.button) return false;
        const TRect r = slot.button->GetScreenRect();
        potionsBefore = Count("potion_1");
        MoveAndPress(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        stage = kBrewing;
        waits = 0;
        return true;
      }
      case kBrewing:
        // The buds drop into the cauldron, rise to the slot, and the potion
        // flies to its shelf: time runs faster while they fly.
        if (cFxAFlyImage::GetActiveCount() > 0) clock_.Advance(40);
        if (Count("potion_1") == potionsBefore) return waits < 6000;
        potionsAfter = Count("potion_1");
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_GE(potionsBefore, 0) << "the laboratory did not open\n" << LogText();
  EXPECT_EQ(potionsAfter, potionsBefore + 1) << LogText();
  // The game said so, for those who read its log (and the tests on an X
  // server, which cannot look inside it).
  EXPECT_NE(LogText().find("laboratory: potion_1 brewed and on its shelf (" + std::to_string(potionsAfter) +
                           " held)"),
            std::string::npos)
      << LogText();
}

// The main menu's play and the world map's first garden are pressed as
// soon as each screen is on top, before its first update (a busy machine's
// press may come right after the first frame): a move onto the picture
// button and a press in one update open the map, then the garden's panel.
TEST_F(PressProgram, TheMenusPlayAndTheMapsGardenTakeAMoveAndAPressAtOnce) {
  std::string name, last, panelAfter;
  uint64_t settled = 0, pressedAt = 0;
  bool played = false, pressed = false;
  const int status = Run([&] {
    TWindow* top = WatchTop(name, last, settled);
    if (!top) return true;
    if (name == "dialogs/mainmenu.lua" && !played) {
      cContextManager* vars = cContextManager::GetInstance();
      vars->SetItemCount(TString("garden_1_progress"), 1);
      vars->SetItemCount(TString("cutscene_seen_1"), 1);
      vars->SetItemCount(TString("curr_garden"), 0);
      played = true;
      MoveAndPress(TPoint(512, 300));  // play
      return true;
    }
    if (name == "dialogs/map.lua" && !pressed) {
      auto* button = dynamic_cast<cButtonVisual*>(top->FindChild(TString("btn_world_1"), -1));
      if (!button) return false;
      const TRect r = button->GetScreenRect();
      MoveAndPress(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
      pressed = true;
      pressedAt = clock_.GetMilliseconds();
      return true;
    }
    if (!pressed) return !played || clock_.GetMilliseconds() < settled + 5000;
    panelAfter = name;
    // The panel, or five seconds of the game's time without it.
    return name != "dialogs/map_panel.lua" && clock_.GetMilliseconds() < pressedAt + 5000;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(played && pressed) << "the map did not open: " << last << "\n" << LogText();
  EXPECT_EQ(panelAfter, "dialogs/map_panel.lua") << LogText();
}

}  // namespace
