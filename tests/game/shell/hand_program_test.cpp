// The hand cursor in the real program, headless on a recording display: a
// returning player's first garden, entered from the main menu with the
// debug keys on (A and U open the potions and restore the fountain and the
// magic object, Z brings a pest, F opens the gates). The pointer moves
// through the program's input path as a person's does, and what the game
// reports is read: the object manager's hover, the cursor's image after the
// garden's next hover pass and a frame.
//
// Straight from each kind of garden thing onto a window button: in the shop
// the day's button, by day and at the open gates a card's OK. Whatever the
// thing showed, the button shows the hand once the garden has heard of the
// move, and the thing is hovered no more. Each kind is a row of a table,
// printed when a row fails.
//
// Nothing of the garden is hovered under a window button or a dialog: with
// the pointer resting on a flower in the shop, a card's OK brought over the
// flower under the pointer takes the hover from it (the hand is the OK's),
// and the pause opened with Escape takes it too (the arrow over the pause,
// where no button of it lies under the pointer).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/garden_cover.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buds/flower_bud.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/plants/buildings/fountain.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/buildings/magic_potion.h"
#include "game/plants/buildings/water_barrel.h"
#include "game/plants/flower/planted_flower.h"
#include "game/plants/seedbed/seedbed.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/drawn_place.h"

namespace {

using thornmere_test::DrawnPlace;
using thornmere_test::PlaceOf;

// The card forced over the garden for its OK: a card of no tutorial step
// the garden is at (its lesson is not done, and nothing closes it by day).
constexpr const char* kCard = "hint_level_up";

cGameObjectManager* Objects() { return cGameObjectManager::GetInstance(); }

// The first registered object of the kind that takes the current action
// and answers ok (null: none).
template <class T>
T* Pointable(const std::function<bool(const T&)>& ok = {}) {
  cGameObjectManager* objects = Objects();
  if (!objects) return nullptr;
  const TString action = objects->GetActionName();
  for (cGameObject* object : objects->GetObjects()) {
    auto* found = dynamic_cast<T*>(object);
    if (found && found->HasActionTag(action) && (!ok || ok(*found))) return found;
  }
  return nullptr;
}

bool HandShown() {
  const cCursorManager* cursor = cCursorManager::FindInstance();
  return cursor && cursor->GetCurrentImage() == cCursorManager::kHoverImage;
}

cWndOverlay* Overlay() {
  cHintManager* hints = cHintManager::FindInstance();
  return hints ? hints->GetOverlay() : nullptr;
}

// The screen rectangle of a shown window: the root's child of that name,
// or the hint overlay's; empty when it does not show.
TRect ShownWindow(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  for (TWindow* within : {wm ? wm->GetRootWindow() : nullptr, static_cast<TWindow*>(Overlay())}) {
    TWindow* found = within ? within->FindChild(TString(name), -1) : nullptr;
    if (found && found->IsShown()) return found->GetScreenRect();
  }
  return TRect();
}

TPoint Middle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Whether a button of the dialog on top lies at the screen point.
bool DialogButtonAt(const TPoint& p) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  if (!top) return false;
  TPoint local = p;
  top->ScreenToClient(&local);
  for (TWindow* w = top->DeepestWindowAt(local, -1); w && w != top; w = w->GetParent())
    if (w->CastToButton()) return true;
  return false;
}

// The card forced, placed so that its OK's middle lies at the screen point;
// true once its OK shows there.
bool CardWithItsOkAt(const TPoint& at) {
  cHintManager* hints = cHintManager::FindInstance();
  cWndOverlay* overlay = Overlay();
  if (!hints || !overlay) return false;
  const TRect ok = ShownWindow("hint_ok");
  TWindow* panel = overlay->FindChild(TString("hint"), -1);
  cHintWrapper* up = overlay->GetCurrentHint();
  if (!up || up->GetName() != TString(kCard) || ok.Width() <= 0 || !panel) {
    hints->HM_ForceHint(TString(kCard), 512, 200);
    return false;
  }
  const TPoint centre = Middle(panel->GetScreenRect());
  const TPoint okAt = Middle(ok);
  if (okAt.x == at.x && okAt.y == at.y) return !overlay->IsCovered();
  hints->HM_ForceHint(TString(kCard), centre.x + at.x - okAt.x, centre.y + at.y - okAt.y);
  const TPoint now = Middle(ShownWindow("hint_ok"));
  return now.x == at.x && now.y == at.y && !overlay->IsCovered();
}

// A card's OK shows: the card up, or else the card forced in the sky above
// the beds (true once an OK shows).
bool CardUp() {
  if (ShownWindow("hint_ok").Width() > 0 && Overlay() && !Overlay()->IsCovered()) return true;
  if (cHintManager* hints = cHintManager::FindInstance(); hints && Overlay() && !Overlay()->GetCurrentHint())
    hints->HM_ForceHint(TString(kCard), 512, 90);
  return false;
}

// A row: a kind of garden thing left straight for a window button.
struct Row {
  Row(const char* kind, const char* phase, const char* button, std::function<const cGameObject*()> find,
      bool handOnThing)
      : kind(kind), phase(phase), button(button), find(std::move(find)), handOnThing(handOnThing) {}
  const char* kind;
  const char* phase;   // "shop", "day" or "open gates": when it is met
  const char* button;  // the window button: "start_day" or "hint_ok"
  std::function<const cGameObject*()> find;
  bool handOnThing;  // the thing itself shows the hand
  // What the run saw.
  bool reached = false;
  bool sawHandOnThing = false;
  bool handOnButton = false;
  bool thingStillHovered = true;
  std::string note;
};

class HandProgram : public shelltest::InProcessProgram {
 protected:
  HandProgram() : InProcessProgram("hand-program", Display::kRecording) {}

  // The first garden from the main menu by its script, past the tutorial,
  // the shop settled and no panel over it.
  bool InTheShop(bool& entered, uint64_t& since) {
    TWindowManager* wm = TWindowManager::GetInstance();
    if (!entered) {
      if (shelltest::TopDialog() != kMenu) return false;
      if (since == 0) since = Now();
      if (Now() < since + 300) return false;
      cContextManager::GetInstance()->SetItemCount(TString("tutorial_skipped"), 1);
      wm->GetScript()->DoLuaString(TString("SetItemCount('curr_garden', 1); DoModal('scripts/garden.lua')"));
      entered = true;
      since = 0;
      return false;
    }
    cGameWindow* garden = Garden();
    if (!garden || garden->GetPhase() != cGameWindow::kShop || garden::CoveringPanel(garden)) {
      since = 0;
      return false;
    }
    if (since == 0) since = Now();
    return Now() >= since + 500;
  }

  uint64_t Now() const { return clock_.GetMilliseconds(); }

  // One row's moves, a call per wait of the pump: the pointer comes to the
  // thing's picture (a few pixels off first, as a hand does) until the
  // garden hovers it, rests there for a frame, then goes in one move to the
  // middle of the button; once the garden's hover pass has seen the pointer
  // there and a frame has begun, the hand and the hover are read. True once
  // the row is done.
  bool Walk(Row& row) {
    cGameObjectManager* objects = Objects();
    switch (walk_) {
      case kFind: {
        thing_ = row.find();
        if (!thing_) return ++waits_ > kFindWaits && Give(row, "never met");
        const DrawnPlace place = PlaceOf(*thing_);
        if (!place.Found()) return ++waits_ > kFindWaits && Give(row, "never drawn");
        // The middle of what shows first, then the rest of it: another
        // thing's outline (a badge on a building) may hold the middle.
        aims_.clear();
        aims_.push_back(place.press);
        for (int y = place.box.top + 2; y < place.box.bottom; y += 6)
          for (int x = place.box.left + 2; x < place.box.right; x += 6)
            if (place.Shows(TPoint(x, y))) aims_.push_back(TPoint(x, y));
        aim_ = 0;
        Aim();
        walk_ = kAim;
        return false;
      }
      case kAim:
        if (objects->GetHoveredObject() == thing_) {
          frame_ = shelltest::FramesBegun();
          walk_ = kOnThing;
          return false;
        }
        if (++waits_ % 12 != 0) return false;
        // A thing on the move is aimed at where it is drawn now.
        if (waits_ > kAimWaits || !row.find()) return Give(row, "never hovered");
        if (row.find() != thing_) {
          walk_ = kFind;
          return false;
        }
        if (dynamic_cast<const cBeetle*>(thing_)) {
          const DrawnPlace place = PlaceOf(*thing_);
          if (place.Found()) aims_[aim_] = place.press;
        } else if (aim_ + 1 < aims_.size()) {
          ++aim_;
        }
        Aim();
        return false;
      case kOnThing: {
        if (objects->GetHoveredObject() != thing_) {
          walk_ = kAim;
          return false;
        }
        if (!shelltest::NewFrameSince(&frame_)) return false;
        row.sawHandOnThing = HandShown();
        const TRect button = ShownWindow(row.button);
        if (button.Width() <= 0) return Give(row, "no button to go to");
        buttonAt_ = Middle(button);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, buttonAt_.x, buttonAt_.y);
        walk_ = kOnButton;
        waits_ = 0;
        return false;
      }
      case kOnButton: {
        // The garden's hover pass has run since the move: its point is no
        // longer the thing's.
        if (objects->GetLastMousePosition() == aims_[aim_] || source_.Pending() > 0) {
          frame_ = shelltest::FramesBegun();
          return ++waits_ > kFindWaits && Give(row, "the garden never heard of the move");
        }
        if (!shelltest::NewFrameSince(&frame_)) return false;
        row.reached = true;
        row.handOnButton = HandShown();
        row.thingStillHovered = objects->GetHoveredObject() == thing_;
        walk_ = kFind;
        waits_ = 0;
        return true;
      }
    }
    return false;
  }

  void Aim() {
    const TPoint at = aims_[aim_];
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 3, at.y - 2);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
  }

  bool Give(Row& row, const char* why) {
    row.note = why;
    walk_ = kFind;
    waits_ = 0;
    return true;
  }

  static std::string Table(const std::vector<Row>& rows) {
    std::ostringstream out;
    out << "kind | met in | button | hand on it | hand on the button | still hovered | note\n";
    for (const Row& r : rows)
      out << r.kind << " | " << r.phase << " | " << r.button << " | " << (r.sawHandOnThing ? "hand" : "arrow")
          << " | " << (r.reached ? (r.handOnButton ? "hand" : "arrow") : "-") << " | "
          << (r.reached ? (r.thingStillHovered ? "yes" : "no") : "-") << " | " << r.note << "\n";
    return out.str();
  }

  static constexpr int kFindWaits = 3000;
  static constexpr int kAimWaits = 400;
  enum Stage { kFind, kAim, kOnThing, kOnButton } walk_ = kFind;
  const cGameObject* thing_ = nullptr;
  std::vector<TPoint> aims_;
  std::size_t aim_ = 0;
  TPoint buttonAt_;
  int waits_ = 0;
  int frame_ = -1;
};

// Straight from each kind of garden thing onto a window button: the hand
// is the button's after the garden's next update, whatever the thing
// showed and whatever its leave does; the thing is hovered no more.
TEST_F(HandProgram, StraightFromEachKindOfGardenThingOntoAWindowButtonTheHandStays) {
  auto shop = [] { return shelltest::GardenPhase() == cGameWindow::kShop; };
  std::vector<Row> rows = {
      {"storage", "shop", "start_day", [] { return Pointable<cFlowerStorageBuilding>(); }, false},
      {"water barrel", "shop", "start_day", [] { return Pointable<cGardenWaterBarrel>(); }, false},
      {"fountain", "shop", "start_day", [] { return Pointable<cGardenFountain>(); }, false},
      {"magic object", "shop", "start_day", [] { return Pointable<cGardenMagicObject>(); }, false},
      {"planted flower", "shop", "start_day", [] { return Pointable<cPlantedFlower>(); }, true},
      {"bed, the spade in hand", "shop", "start_day",
       [] { return Pointable<cSeedbed>([](const cSeedbed& bed) { return !bed.IsDug(); }); }, true},
      {"potion in the magic object", "day", "hint_ok",
       [] { return Pointable<cMagicPotion>([](const cMagicPotion& p) { return p.IsInstalled(); }); }, true},
      // A bud whose harvest card is still to come takes no press yet.
      {"ripe bud", "day", "hint_ok",
       [] {
         return Pointable<cBudProduct>([](const cBudProduct& b) { return b.IsRipe() && !b.IsHintPending(); });
       },
       true},
      {"full fountain", "day", "hint_ok", [] { return Pointable<cGardenFountain>(); }, true},
      {"flower asking for water", "day", "hint_ok",
       [] {
         return Pointable<cPlantedFlower>([](const cPlantedFlower& f) { return f.IsRequestingWater(); });
       },
       true},
      {"pest", "day", "hint_ok",
       [] { return Pointable<cBeetle>([](const cBeetle& p) { return p.GetState() != cBeetle::kGone; }); },
       true},
      {"open gates", "open gates", "hint_ok",
       [] {
         return Pointable<cGardenGatesBuilding>(
             [](const cGardenGatesBuilding& gates) { return gates.IsOpen(); });
       },
       true},
  };
  enum Stage {
    kEnter,
    kRestore,
    kShopRows,
    kSpade,
    kSpadeRow,
    kStartDay,
    kDayRows,
    kToTheShop,
    kOpenGates,
    kGatesRow,
    kDone
  } stage = kEnter;
  bool entered = false;
  uint64_t since = 0;
  std::size_t next = 0;
  int stageWaits = 0;
  bool keyedPest = false, pressedDay = false, pressedSpade = false, keyedGates = false;
  const int status = Run(
      [&] {
        ++stageWaits;
        if (PointerResting()) return true;
        cGameWindow* garden = Garden();
        switch (stage) {
          case kEnter:
            if (!InTheShop(entered, since)) return true;
            // The potions open, the fountain and the magic object restored.
            Key('A', 'a');
            Key('U', 'u');
            stage = kRestore;
            stageWaits = 0;
            return true;
          case kRestore: {
            auto* magic = dynamic_cast<cGardenMagicObject*>(garden->GetMagicObject());
            auto* fountain = dynamic_cast<cGardenFountain*>(garden->GetFountain());
            if (!magic || !fountain || magic->GetLevel() != 2 || fountain->GetLevel() != 2)
              return stageWaits < 400;
            // A harvest potion in the object's slot, with its charges, and a
            // flower in the lower bed, as a player would have them.
            cContextManager* vars = cContextManager::GetInstance();
            vars->SetItemCount(TString("magic_object_slot_count_1"), 6);
            vars->SetItemCount(TString("magic_object_slot_1"), 1);
            cPlantBed& bed = *garden->GetBeds().at(6);
            bed.OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
            bed.PlantFlower(TString("config/world1/plant_1.lua"), true);
            stage = kShopRows;
            return true;
          }
          case kShopRows:
            if (!Walk(rows[next])) return true;
            if (rows[++next].kind != std::string("bed, the spade in hand")) return true;
            stage = kSpade;
            stageWaits = 0;
            return true;
          case kSpade:
            // The shop's spade, pressed where it shows.
            if (Objects()->GetActionName() == TString("RemoveWeed")) {
              stage = kSpadeRow;
              return true;
            }
            if (!pressedSpade) {
              const TRect spade = ShownWindow("btn_remove_weed");
              if (spade.Width() <= 0) return stageWaits < 400;
              PointAt(Middle(spade).x, Middle(spade).y, true);
              pressedSpade = true;
            }
            return stageWaits < 400;
          case kSpadeRow:
            if (!Walk(rows[next])) return true;
            ++next;
            stage = kStartDay;
            stageWaits = 0;
            return true;
          case kStartDay:
            if (shelltest::GardenPhase() == cGameWindow::kDay) {
              if (!CardUp()) return stageWaits < 400;
              stage = kDayRows;
              return true;
            }
            if (!pressedDay && shop()) {
              const TRect day = ShownWindow("start_day");
              if (day.Width() <= 0) return stageWaits < 400;
              PointAt(Middle(day).x, Middle(day).y, true);
              pressedDay = true;
            }
            return stageWaits < 400;
          case kDayRows:
            if (shelltest::GardenPhase() != cGameWindow::kDay) {
              ADD_FAILURE() << "the day ended before its rows";
              return false;
            }
            // A card that went (its day's turn taken by another) is followed
            // by one forced again.
            CardUp();
            if (std::string(rows[next].kind) == "pest" && !keyedPest) {
              Key('Z', 'z');
              keyedPest = true;
            }
            // While a row waits for its thing (a bud to ripen, a flower to
            // thirst), the day goes faster.
            extraMs_ = walk_ == kFind && waits_ > 0 ? 40 : 0;
            if (!Walk(rows[next])) return true;
            extraMs_ = 0;
            if (std::string(rows[++next].phase) == "day") return true;
            stage = kToTheShop;
            return true;
          case kToTheShop:
            extraMs_ = 60;
            if (!shop()) return true;
            extraMs_ = 0;
            stage = kOpenGates;
            stageWaits = 0;
            return true;
          case kOpenGates: {
            // The garden's medal comes first; its OK goes on.
            TWindowManager* wm = TWindowManager::GetInstance();
            TWindow* top = wm->GetTopModal();
            if (TWindow* ok = top ? top->FindChild(TString("medal_ok"), -1) : nullptr; ok && ok->IsShown()) {
              if (!PressToCome()) RestClick(top, "medal_ok");
              return true;
            }
            if (!keyedGates) {
              Key('F', 'f');
              keyedGates = true;
              return true;
            }
            extraMs_ = 40;
            if (Objects()->GetActionName() != TString("FinishGarden") || !rows[next].find())
              return stageWaits < 3000;
            extraMs_ = 0;
            if (!CardUp()) return stageWaits < 3000;
            stage = kGatesRow;
            return true;
          }
          case kGatesRow:
            if (!Walk(rows[next])) return true;
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped at stage " << stage << " (row " << next << ")\n" << Table(rows);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    EXPECT_TRUE(r.reached) << r.note << "\n" << Table(rows);
    EXPECT_EQ(r.sawHandOnThing, r.handOnThing) << Table(rows);
    EXPECT_TRUE(r.handOnButton) << "the hand was gone from the " << r.button << " reached straight from the "
                                << r.kind << "\n"
                                << Table(rows);
    EXPECT_FALSE(r.thingStillHovered) << "the " << r.kind << " stayed hovered under the " << r.button << "\n"
                                      << Table(rows);
  }
}

// Nothing of the garden is hovered under a window button or a dialog: the
// pointer rests on a flower in the shop (the flower hovered, the hand
// shown); a card comes with its OK right over the flower under the still
// pointer, and the hand's next move of a pixel puts the pointer on the OK:
// the flower is hovered no more and the hand is the OK's. With the card
// gone elsewhere the flower is hovered again; Escape opens the pause over
// the garden: the flower is hovered no more, and the cursor over the pause,
// where none of its buttons lies, is the arrow.
TEST_F(HandProgram, NothingOfTheGardenIsHoveredUnderAWindowButtonOrADialog) {
  enum Stage { kEnter, kRest, kCard, kOnOk, kAway, kPaused, kDone } stage = kEnter;
  bool entered = false;
  uint64_t since = 0;
  int stageWaits = 0, frames = -1, framesSince = 0, pauseWaits = 0;
  const cPlantedFlower* flower = nullptr;
  TPoint at;
  struct Seen {
    bool hovered = false;
    bool hand = false;
  } onFlower, underOk, backOnFlower, underPause;
  bool pauseButtonThere = true;
  std::string pauseTop;
  // Frames begun since the last input, once none is pending: the garden has
  // run its updates (every 10 ms; a frame comes every 12) past the input.
  auto settled = [&](int wanted) {
    if (source_.Pending() > 0) {
      framesSince = 0;
      frames = shelltest::FramesBegun();
      return false;
    }
    if (shelltest::NewFrameSince(&frames)) ++framesSince;
    return framesSince >= wanted;
  };
  auto seen = [&] {
    Seen s;
    s.hovered = Objects()->GetHoveredObject() == flower;
    s.hand = HandShown();
    return s;
  };
  auto nudge = [&] {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x + 1, at.y);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
    framesSince = 0;
  };
  const int status = Run(
      [&] {
        ++stageWaits;
        cGameWindow* garden = Garden();
        switch (stage) {
          case kEnter: {
            if (!InTheShop(entered, since)) return true;
            // A lower bed clear of the pause's buttons, with room for the
            // card beside it.
            cPlantBed& bed = *garden->GetBeds().at(5);
            bed.OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
            bed.PlantFlower(TString("config/world1/plant_1.lua"), true);
            flower = dynamic_cast<const cPlantedFlower*>(bed.GetCurrentPlant());
            if (!flower) return false;
            stage = kRest;
            stageWaits = 0;
            return true;
          }
          case kRest: {
            // Aimed again until the flower is hovered (its picture is placed
            // at its first frame).
            if (Objects()->GetHoveredObject() != flower && stageWaits % 40 == 1) {
              const DrawnPlace place = PlaceOf(*flower);
              if (!place.Found()) return stageWaits < 400;
              at = place.press;
              source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x - 3, at.y - 2);
              source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
              framesSince = 0;
            }
            if (!settled(3) || Objects()->GetHoveredObject() != flower) return stageWaits < 400;
            onFlower = seen();
            stage = kCard;
            stageWaits = 0;
            return true;
          }
          case kCard:
            if (!CardWithItsOkAt(at)) return stageWaits < 400;
            nudge();
            stage = kOnOk;
            return true;
          case kOnOk:
            if (!settled(3)) return stageWaits < 400;
            underOk = seen();
            // The card elsewhere, off the flower; the hand back on it.
            if (!CardWithItsOkAt(TPoint(512, 140))) return stageWaits < 400;
            nudge();
            stage = kAway;
            stageWaits = 0;
            return true;
          case kAway:
            if (!settled(3)) return stageWaits < 400;
            backOnFlower = seen();
            Key(27, 27);
            framesSince = 0;
            stage = kPaused;
            stageWaits = 0;
            return true;
          case kPaused:
            // Over the still pause no frame is drawn (nothing moves): the
            // cursor's choice runs between frames all the same. Its outcome
            // is awaited a while (a pointer left hovered stays so).
            pauseTop = shelltest::TopDialog();
            if (pauseTop != kPause) return stageWaits < 400;
            if (pauseWaits++ < 300 && Objects()->GetHoveredObject() == flower) return true;
            underPause = seen();
            pauseButtonThere = DialogButtonAt(at);
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      20000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << " under " << pauseTop;
  EXPECT_TRUE(onFlower.hovered);
  EXPECT_TRUE(onFlower.hand) << "a flower in the shop shows the hand";
  EXPECT_FALSE(underOk.hovered) << "the flower was hovered under the card's OK";
  EXPECT_TRUE(underOk.hand) << "the card's OK over the flower showed no hand";
  EXPECT_TRUE(backOnFlower.hovered);
  EXPECT_TRUE(backOnFlower.hand);
  ASSERT_FALSE(pauseButtonThere) << "a button of the pause lies over the flower";
  EXPECT_FALSE(underPause.hovered) << "the flower was hovered under the pause";
  EXPECT_FALSE(underPause.hand) << "the flower's hand stayed over the pause";
}

}  // namespace
