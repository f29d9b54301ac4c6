// The scripted player: plays the real program through its input path only,
// the way a patient first-time player would. At each wait of the program's
// pump it looks at the running game (the top dialog, window rectangles,
// game objects and their positions, game variables), moves the pointer,
// lets the game update under it, and only then presses and releases, or
// types. The game's clock is the test's manual clock: nothing sleeps.
//
// Its policy, in order of what it looks at:
//  - a dialog on top: a new player types a name and adds it; the main menu
//    plays; the world map, once it has stood a second (it opens the panel
//    of the garden just left by itself, which goes back), enters the first
//    garden not yet finished (and its panel plays); a story goes on with Next; a medal, a message or the
//    pause says OK or plays on; a question of the garden is answered yes;
//    the quit question is answered yes only when the driver quits.
//  - a tutorial hint, once read (a person's pace reads each card that comes
//    into sight two seconds first, and holds a press on its way when a card
//    came its reaction time before the press would go out): its OK when it
//    has one (never "Skip tutorial"), else what its click arrow points at;
//    the garden's welcome panel: OK.
//  - the quest board: accept an offered quest, hand in a gathered one (and
//    take its rewards with "next"), close.
//  - in the shop between days: open the board when the quest can be
//    accepted or handed in; open the laboratory when a potion is asked for,
//    or buds are to be sold because money is short or the storage half
//    full; buy a potion for an empty, open slot of the magic object (water,
//    then harvest, then bugs) and an upgrade badge that shows (the magic
//    object's once a potion is sold), each when the money covers it and two
//    more beds with their flowers; dig beds and
//    plant the flower the quest asks for (for a potion: of the buds its
//    recipe still lacks, the flower in the fewest beds; else the first one
//    open) while the money covers them, up to a number of living plants
//    that follows the water (four on entry, one more after a day without a
//    plant lost, one fewer, not below three, after a day that lost two);
//    when the flower needed grows in fewer than half the living beds and
//    there is no bed to plant, sell a plant of a flower not needed (or of
//    a needed one that grows in two beds more); then start the day.
//  - in the laboratory: read the recipes; brew the potion the quest asks for
//    when its slot glows; sell buds the quest and the asked potion do not
//    take; close.
//  - during a day: whack pests, water the plants that ask, gather ripe buds
//    and water drops, and click whatever else offers a day click (the
//    fountain, the magic object's potions; the fountain and the drops not
//    while the barrel is full, a pest not while it stands in its aura), the
//    pests first, plants last:
//    those of the flowers the quest needs, the higher levels first, before
//    the others; the buds of the flowers the quest needs before other buds;
//    but a plant whose drop shows its last ten seconds before anything but
//    the pests; the water potion only while a plant asks and the barrel is
//    low.
//  - a finished garden: the quest button opens the board to take the gates
//    quest and to hand it in; then the open gates lead back to the map; after the
//    last garden the closing scene goes on with Next and the credits go
//    back to the map.
//
// What it checks of the game on the way (play_checks.h), for the tests to
// assert: the gardens it entered and whether it left each through its open
// gates; what each hand-in changed of the money, the water and the gates
// against the terms the board showed when the quest was handed in; and, once
// a garden for each kind (a flower, an upgrade, a potion, digging), a press
// on a purchase the money does not cover, just before a day starts, which
// the shop must refuse with its notice and nothing changed. Checked as it
// plays, ending the run at the first fault: every change of the money
// against what the screen showed for it (MoneyLedger: the price a press
// read off the shop's tip, the laboratory, the question before a sale or
// the board, and each bounty's flying figure); the storage gauge against
// the buds held, at every look; the finished garden's gates pressed only
// once seen open; and a pest on every full day of a garden whose pest
// settings send them.
//
// It presses what is drawn, as a person sees it: a garden thing (a water
// drop over a thirsty flower, a bud, the water plant's drop, a tool
// plant's bud, a pest or its decoy eyes, a bed, a building, the magic
// object's slot) and a picture button in the middle of their picture where
// nothing else is drawn over it (tests/support/garden/drawn_place.h),
// never where only a click outline lies, nor at a point found by asking
// the game which thing a point hits; another button about its middle.
//
// Its hands go at a Pace. The whole-game test's quick one (about nine
// presses a game second) presses exactly there, once the game shows that
// thing under the pointer (its hover) and takes presses (what came by
// itself, a card or the shop at dusk, has stood a person's reaction time);
// else the player looks again. A person's (at most two presses a second,
// 0.7 s from something asking for a click to the first act on it, for the
// balance a first-time player meets) lands up to 12 px off the point aimed
// at, drawn from a fixed seed, and waits for nothing of the game: on a
// still thing the error is drawn again until the press lands where its
// picture shows (or inside a button), on a pest it lands where it falls,
// and a pest is pressed where its picture was drawn 0.4 s before the press
// (the player keeps each pest's trail of where it showed, look by look),
// as a hand that follows the eye does. Its hand sets out when its press
// can follow (the pointer rests on its aim the settle time, then presses),
// and a press on its way goes out whatever came meanwhile, but for a card
// that came its reaction time before: what comes by itself under a hand
// already on its way is the game's to keep from the press.
//
// The player's hands are a PlayerInput: in-process its moves, presses and
// keys are queued on the program's message source; under an X server they
// go through xdotool as real X events (campaign_xvfb_test.cpp). Its eyes
// are the running game's own state in both.
//
// Every wait has a bound in game time: a screen that changes nothing for
// kStuckMs, or a garden that takes more than its day budget, ends the run
// as a failure naming the garden, the day and the last log lines.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/plants/buds/flower_bud.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/buildings/magic_potion.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/game/campaign/play_checks.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/garden/drawn_place.h"

namespace campaign {

// What the player did and saw in one garden (a row of the balance table).
struct GardenRecord {
  int days = 0;            // days started
  uint64_t gameMs = 0;     // game time spent in the garden's screen
  int questsHandedIn = 0;  // quests of the board handed in
  int moneyAtEnd = 0;      // "money" when the garden was finished
  int plantsLost = 0;      // plants that died
  int pestsKilled = 0;     // pests that left dead under the player's clicks
  int pestPresses = 0;     // presses aimed at pests
  int pestHits = 0;        // of those, the ones after which a pest had lost a hit point or died
  int pestPressesOff = 0;  // presses at pests off the pest's picture as the screen showed it then
  int pestHitsOff = 0;     // and the hits among those
  int plantsBitten = 0;    // flowers seen with fewer hit points than their level's
  // Each day that ran to its end, in order: its flowers (those alive at its
  // end and those lost during it) and those alive at its end.
  struct DayEnd {
    int plants = 0;
    int alive = 0;
  };
  std::vector<DayEnd> dayEnds;
};

// How the player's hands go: how long the pointer rests before a press, the
// pause after one, the least time from one press to the next, the least time
// from something asking for a click (a dialog, a hint, a thirsty plant, a
// pest, a ripe bud) to the first act on it, how far a press may land from
// the point chosen on its target (in pixels, any way; drawn from the seed);
// how long a tutorial card that comes into sight is read before anything
// else is done; how long before a press a moving thing (a pest) was drawn
// where the press is aimed (the eye and the hand lag behind it); and whether
// a press waits for the game to show its thing under the pointer.
//
// A press aimed at a still thing (a button, a bud, a drop, a bed, a
// building) lands off the chosen point by up to aimPx, drawn again (a few
// times) until it lands where that thing's picture shows, or inside a
// button's rectangle, as a person's eye corrects the hand on what stands
// still. One aimed at a pest lands where the error takes it, on its
// picture or beside it.
struct Pace {
  const char* name;
  uint64_t settleMs;
  uint64_t afterPressMs;
  uint64_t pressGapMs;
  uint64_t reactionMs;
  int aimPx;
  uint32_t seed;
  uint64_t readMs = 0;
  uint64_t seenAgoMs = 0;
  bool waitsForHover = true;
};
// The whole-game test's quick hands: about nine presses a game second,
// acting on what comes at once, exactly where aimed, each press once the
// game shows its thing under the pointer.
inline constexpr Pace kFastPace{"fast", 40, 60, 0, 0, 0, 1};
// A person's: at most two presses a second, 0.7 s before acting on what
// comes, a press up to 12 px off the point aimed at, two seconds to read a
// card, a pest pressed where it was drawn 400 ms before the press, and no
// wait for the game to show the thing under the pointer.
inline constexpr Pace kPersonPace{"person", 120, 150, 500, 700, 12, 91, 2000, 400, false};

// The player's hands: pointer, buttons, keys and the window's close.
class PlayerInput {
 public:
  virtual ~PlayerInput() = default;
  virtual void Move(TPoint at) = 0;
  // Through `via` to `at` (a small last step, so that the game sees the
  // pointer move onto what it aims at).
  virtual void MoveVia(TPoint via, TPoint at) {
    Move(via);
    Move(at);
  }
  // The left button pressed and released where the pointer rests.
  virtual void Press(TPoint at) = 0;
  // The right button pressed and released (puts a tool down).
  virtual void RightPress(TPoint at) = 0;
  virtual void Type(const std::string& text) = 0;
  virtual void Close() = 0;
  // Whether the game has seen the pointer at `at` yet (input that another
  // process sends comes a little later than the call).
  virtual bool Arrived(TPoint /*at*/) { return true; }
};

// Input queued on the in-process program's message source.
class QueuedInput : public PlayerInput {
 public:
  explicit QueuedInput(sys::ScriptedMessageSource& source) : source_(source) {}
  void Move(TPoint at) override { source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y); }
  void Press(TPoint at) override {
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y);
  }
  void RightPress(TPoint at) override {
    source_.Push(sys::MessageType::kRButtonDown, 0, 0, at.x, at.y);
    source_.Push(sys::MessageType::kRButtonUp, 0, 0, at.x, at.y);
  }
  void Type(const std::string& text) override {
    for (char c : text) source_.Push(sys::MessageType::kChar, static_cast<unsigned char>(c));
  }
  void Close() override { source_.Push(sys::MessageType::kClose, sys::kCloseByButton); }

 private:
  sys::ScriptedMessageSource& source_;
};

class ScriptedPlayer {
 public:
  static constexpr uint64_t kStuckMs = 4 * 60 * 1000;  // game time without any change
  static constexpr int kDayBudget = 40;                // days a garden may take
  static constexpr int kHoverFrames = 6;               // frames the hover may take to follow the pointer
  static constexpr uint64_t kHoverMs = 1000;           // and the game time they may take at most
  static constexpr int kReadFrames = 60;               // frames a price's tip may take to show
  static constexpr float kLastSeconds = 10.0f;         // a thirsty flower's time left that comes first

  using LogTail = std::function<std::string()>;

  ScriptedPlayer(sys::ScriptedMessageSource& source, TManualTimeSource& clock, std::string name,
                 LogTail logTail, const Pace& pace = kFastPace)
      : owned_(std::make_unique<QueuedInput>(source)),
        input_(*owned_),
        clock_(clock),
        name_(std::move(name)),
        logTail_(std::move(logTail)),
        pace_(pace),
        aimRandom_(pace.seed) {}
  ScriptedPlayer(PlayerInput& input, TManualTimeSource& clock, std::string name, LogTail logTail,
                 const Pace& pace = kFastPace)
      : input_(input),
        clock_(clock),
        name_(std::move(name)),
        logTail_(std::move(logTail)),
        pace_(pace),
        aimRandom_(pace.seed) {}

  // Ends the run (Step answers false) once done() holds.
  void StopWhen(std::function<bool()> done) { done_ = std::move(done); }
  // Cards the player does not answer: it plays on under them, as a person
  // who whacks the pest a card is about rather than press its OK (none by
  // default).
  void LeaveUnanswered(std::set<std::string> cards) { unanswered_ = std::move(cards); }
  // From now on the player leaves the game in order: the main menu's quit,
  // or the window's close with the quit question answered yes.
  void QuitInOrder() { quitting_ = true; }

  // One wait of the pump; false ends the run (done, or failed).
  bool Step() {
    const uint64_t now = clock_.GetMilliseconds();
    gardenLooked_ = false;
    scene_.reset();
    Observe(now);
    // The card in sight, and since when (a person's pace reads cards).
    if (pace_.readMs > 0)
      if (const std::string card = CardInSight(); card != cardSeen_) cardSeen_ = card, cardSeenAt_ = now;
    if (!failure_.empty()) return false;
    if (done_ && done_()) return false;
    if (now > lastChange_ + kStuckMs)
      return Fail("nothing changed for " + std::to_string(kStuckMs / 1000) + " s");
    if (pending_.active) {
      if (now < pending_.movedAt + pace_.settleMs || FramesBegun() <= pending_.frame) return true;
      if (lastPressAt_ && now < lastPressAt_ + pace_.pressGapMs) return true;
      // The pointer not seen there yet: waited for (a bounded number of
      // frames, then moved there again).
      if (!input_.Arrived(pending_.at)) {
        if (FramesBegun() > pending_.frame + 200) {
          input_.Move(pending_.at);
          pending_.frame = FramesBegun();
          if (++pending_.retries > 5)
            return Fail("the game never saw the pointer at " + std::to_string(pending_.at.x) + "," +
                        std::to_string(pending_.at.y));
        }
        return true;
      }
      if (pending_.ready && !pending_.ready() && FramesBegun() <= pending_.frame + kReadFrames) return true;
      // A card that came into sight while the pointer was on its way, its
      // reaction time before the press would go out, is read first, as a
      // person stops to read what pops up: the press is held, and aimed again
      // once the card has been read. A card that came later than that is
      // seen too late to stop the hand.
      if (pace_.readMs > 0 && !cardSeen_.empty() && cardSeen_ != pending_.card &&
          now >= cardSeenAt_ + pace_.reactionMs) {
        if (pending_.onPress) pending_.onPress(false);
        Remember(std::to_string(now) + " ms: " + note_ + " (not pressed: the card " + cardSeen_ +
                 " came) at " + std::to_string(pending_.at.x) + "," + std::to_string(pending_.at.y));
        pending_.active = false;
        nextActAt_ = now;
        return true;
      }
      // A press at a pest by a hand that lags behind the eye goes where the
      // pest was drawn the pace's lag before now, off by the error drawn when
      // it was aimed: the pointer goes there and the press follows at once,
      // on the pest or beside it, whatever the game shows under it.
      // A pest pressed where the test picks goes there as the press goes
      // out (given up when the pick finds no point now).
      bool givenUp = false;
      if (pending_.picked) {
        const std::optional<TPoint> at =
            Registered(pending_.target) ? pestAim_(*pending_.target) : std::optional<TPoint>();
        if (!at)
          givenUp = true;
        else if (!(*at == pending_.at))
          input_.Move(*at), pending_.at = *at, pointer_ = *at;
      }
      if (!givenUp && pending_.moving && now > pace_.seenAgoMs)
        if (const std::optional<TPoint> seen = SeenAt(pending_.key, now - pace_.seenAgoMs)) {
          const TPoint at(seen->x + pending_.error.x, seen->y + pending_.error.y);
          if (!(at == pending_.at)) input_.Move(at), pending_.at = at, pointer_ = at;
        }
      // The thing under the pointer shows as such once the screen has had
      // its update since the move (a card over the garden leaves the hover
      // to the garden's next update): a few frames are waited for it before
      // the press is given up.
      // The frames are bounded by a time as well: a screen where nothing
      // moves draws no frame (a medal that came up at dusk under a press
      // aimed at a pest of the day), and the wait would never end.
      const bool pressed = !givenUp && pending_.check();
      if (!pressed && !givenUp && FramesBegun() <= pending_.frame + kHoverFrames &&
          now < pending_.movedAt + kHoverMs)
        return true;
      // The game takes no press that begins within a person's reaction time
      // of something that came by itself (the shop at dusk, a card, a
      // medal): the quick hands, which act on what comes at once, wait that
      // long; a person's press already on its way goes out, and the game
      // does not take it (nothing is owed for it, nor counted).
      const TString* refusedFor = pressed ? GameRefusesPressAt(pending_.at) : nullptr;
      if (refusedFor && pace_.waitsForHover) return true;
      const bool taken = pressed && !refusedFor;
      if (taken) MoneyPress(now);
      if (pending_.onPress) pending_.onPress(taken);
      if (pending_.target && watchPresses_) watchPresses_({pending_.target, pending_.at, taken});
      if (pressed) Press(pending_.at), lastPressAt_ = now;
      if (taken && pending_.pest) {
        GardenRecord& record = records_[garden_];
        ++record.pestPresses;
        pestPressAt_ = now;
        // Off the pest's picture as the screen shows it when the press goes
        // out.
        pestPressOff_ = Registered(pending_.target) &&
                        !Scene().Place(thornmere_test::PictureOf(*pending_.target)).Shows(pending_.at);
        if (pestPressOff_) ++record.pestPressesOff;
      }
      Remember(std::to_string(now) + " ms: " + note_ +
               (!pressed     ? " (not pressed: it moved or went)"
                : refusedFor ? std::string(" (not taken: ") + refusedFor->CStr() + " came by itself)"
                             : std::string()) +
               " at " + std::to_string(pending_.at.x) + "," + std::to_string(pending_.at.y));
      pending_.active = false;
      nextActAt_ = now + pace_.afterPressMs;
      return true;
    }
    if (now < nextActAt_) return true;
    // The hand sets out when its press can follow it: the pointer rests on
    // its aim the settle time and presses, at most a press a press gap (it
    // does not hold on its aim while the gap runs out).
    if (lastPressAt_ && now + pace_.settleMs < lastPressAt_ + pace_.pressGapMs) return true;
    if (!Reacted(now)) return true;
    Decide(now);
    return failure_.empty();
  }

  const std::string& Failure() const { return failure_; }
  // The tutorial card whose panel shows now, "" for none.
  static std::string CardInSight() {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    cHintWrapper* card = overlay ? overlay->GetCurrentHint() : nullptr;
    if (!card || overlay->IsCovered()) return std::string();
    TWindow* panel = overlay->FindChild(TString("hint"), -1);
    return panel && panel->IsVisible() ? std::string(card->GetName().CStr()) : std::string();
  }
  const std::map<int, GardenRecord>& Records() const { return records_; }
  int LowestMoney() const { return lowestMoney_; }
  // Whether the game's end showed its credits.
  bool CreditsSeen() const { return creditsSeen_; }
  // The garden of the latest look at a garden screen (0 before any).
  int CurrentGarden() const { return garden_; }
  // What the player checked of the game on the way (play_checks.h).
  const std::vector<GardenVisit>& Visits() const { return visits_.Visits(); }
  const std::vector<HandIn>& HandIns() const { return ledger_.HandIns(); }
  const std::vector<RefusalTry>& Refusals() const { return probe_.Tries(); }
  // The money's changes, each with the action the screen showed it for.
  const std::vector<MoneyLedger::Row>& MoneyRows() const { return money_.Rows(); }
  // A press aimed at a garden thing, told as it is judged: the thing (it
  // may be gone by then: compared, not used), the screen point and whether
  // the press went out (the game showed the thing under the pointer there).
  struct ObjectPress {
    const cGameObject* target;
    TPoint at;
    bool pressed;
  };
  void WatchObjectPresses(std::function<void(const ObjectPress&)> watch) { watchPresses_ = std::move(watch); }
  // For a test of where a press on a pest counts: each pest is pressed at
  // the screen point `pick` gives for it, asked again as the press goes
  // out (none then: the press is not made), in place of the pace's aim.
  using PestAim = std::function<std::optional<TPoint>(const cGameObject& pest)>;
  void AimAtPests(PestAim pick) { pestAim_ = std::move(pick); }

 private:
  struct Pending {
    bool active = false;
    TPoint at;
    uint64_t movedAt = 0;
    int frame = 0;
    int retries = 0;
    std::function<bool()> check;
    // The garden thing pressed, when it is one.
    const cGameObject* target = nullptr;
    // The window pressed, when it is one (a button's name), else "".
    std::string button;
    // What must show before the press (the tip naming a price), waited
    // for a bounded number of frames; none: nothing.
    std::function<bool()> ready;
    // Told whether the press went out (what it meant is judged later).
    std::function<void(bool pressed)> onPress;
    // The tutorial card in sight when the pointer set out ("" for none).
    std::string card;
    // Aimed at a pest; and by a hand that lags behind the eye (the pest's
    // key, the error drawn for the press): the press goes out where the
    // pest was drawn the pace's lag before it (SeenAt).
    bool pest = false;
    bool moving = false;
    // Aimed where the test's pick (AimAtPests) says.
    bool picked = false;
    uint64_t key = 0;
    TPoint error;
  };

  static int FramesBegun() { return std::max(0, shelltest::FramesBegun()); }
  // What the game would not take a press beginning now at the point for
  // (something that came there by itself within a person's reaction time),
  // or null.
  static const TString* GameRefusesPressAt(TPoint at) {
    TWindowManager* wm = TWindowManager::GetInstance();
    return wm ? wm->GetPressGuard().RefusedFor(at, GetPlatformTime()) : nullptr;
  }
  static int Count(const char* name) {
    cContextManager* vars = cContextManager::GetInstance();
    return vars ? vars->GetCount(TString(name)) : 0;
  }
  static int Count(const std::string& name) { return Count(name.c_str()); }
  static TWindow* Top() {
    TWindowManager* wm = TWindowManager::GetInstance();
    return wm ? wm->GetTopModal() : nullptr;
  }
  static std::string TopName() {
    TWindow* top = Top();
    return top ? std::string(top->GetName().CStr()) : std::string();
  }
  static cGameWindow* GardenWindow() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    TWindow* found = Find(root, "GameWindow");
    return found && found->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(found) : nullptr;
  }
  // The same, looked up once a wait of the pump.
  cGameWindow* GardenNow() {
    if (!gardenLooked_) gardenWindow_ = GardenWindow(), gardenLooked_ = true;
    return gardenWindow_;
  }
  // A window that a click can reach now: shown, and (for a control) fully
  // shown rather than coming or going.
  static TWindow* Clickable(TWindow* within, const char* name) { return ClickableWindow(Find(within, name)); }
  static TWindow* ClickableWindow(TWindow* w) {
    if (!w || !w->IsShown()) return nullptr;
    // A control coming or going takes no click yet.
    if (const cControl* control = dynamic_cast<const cControl*>(w))
      if (control->GetState() != cControl::kShowed && control->GetState() != cControl::kJustCreated)
        return nullptr;
    const TRect r = w->GetScreenRect();
    if (r.right <= r.left || r.bottom <= r.top) return nullptr;
    return w;
  }
  // The first window of each name under within (or null), as FindChild
  // finds it (a window, then each child's subtree in list order), all in
  // one walk that compares a name in full only when its first letter
  // matches.
  template <std::size_t N>
  static std::array<TWindow*, N> FindEach(TWindow* within, const std::array<TString, N>& names) {
    std::array<TWindow*, N> found{};
    std::size_t left = N;
    static std::vector<TWindow*> walk;  // kept for its room
    walk.clear();
    if (within) walk.push_back(within);
    while (!walk.empty() && left > 0) {
      TWindow* w = walk.back();
      walk.pop_back();
      const TString& own = w->GetName();
      const char first = own.CStr()[0];
      for (std::size_t i = 0; i < N; ++i)
        if (!found[i] && first == names[i].CStr()[0] && own == names[i]) found[i] = w, --left;
      const auto& children = w->GetChildren();
      for (std::size_t i = children.size(); i-- > 0;) walk.push_back(children[i]);
    }
    return found;
  }
  // The first window of the name under within, as FindChild finds it.
  static TWindow* Find(TWindow* within, const char* name) {
    return FindEach<1>(within, std::array<TString, 1>{TString(name)})[0];
  }

  // ---- input ----

  void Press(TPoint at) { input_.Press(at); }
  // The pointer goes there; after the game has updated under it, the press
  // follows when check() still holds.
  void Aim(TPoint at, std::function<bool()> check) {
    input_.MoveVia(TPoint(at.x - 2, at.y - 2), at);
    pointer_ = at;
    pending_.active = true;
    pending_.at = at;
    pending_.movedAt = clock_.GetMilliseconds();
    pending_.frame = FramesBegun();
    pending_.retries = 0;
    pending_.check = std::move(check);
    pending_.onPress = nullptr;
    pending_.button.clear();
    pending_.target = nullptr;
    pending_.ready = nullptr;
    pending_.card = cardSeen_;
    pending_.pest = pending_.moving = pending_.picked = false;
  }
  // A click on a window found by name under within.
  bool ClickWindow(TWindow* within, const char* name) { return ClickFound(within, name, Find(within, name)); }
  // The same for the window of that name found there (null: none to
  // click): a picture button where its picture shows (none when something
  // is drawn over all of it), any other window about its middle.
  bool ClickFound(TWindow* within, const char* name, TWindow* found) {
    TWindow* w = ClickableWindow(found);
    if (!w) return false;
    TPoint at = OffTheMiddle(w->GetScreenRect());
    if (const auto* button = dynamic_cast<const cButtonVisual*>(w)) {
      const thornmere_test::DrawnPlace place = Scene().Place(*button);
      if (place.opaque > 0 && !place.Found()) return false;
      if (place.Found()) at = OffThePoint(place);
    }
    const std::string wanted = name;
    Aim(at, [within, wanted] { return Clickable(within, wanted.c_str()) != nullptr; });
    pending_.button = wanted;
    note_ = "click " + wanted;
    return true;
  }
  void Type(const std::string& text) { input_.Type(text); }

  // The part of the screen where the player presses the garden's things:
  // not its edges (a pointer resting there scrolls the garden) nor the
  // interface strip at the bottom.
  static constexpr TRect kPressArea{8, 8, 1016, 671};

  // What the screen shows, looked at once a wait of the pump.
  const thornmere_test::DrawnScene& Scene() {
    if (!scene_) scene_.emplace();
    return *scene_;
  }
  static bool Registered(const cGameObject* target) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!objects) return false;
    for (cGameObject* o : objects->GetObjects())
      if (o == target) return true;
    return false;
  }
  // A press on the object's picture where it shows (drawn_place.h), when
  // any of it shows in the press area. The pointer goes there; the press
  // follows when the game then shows the object under the pointer (its
  // hover) and `also` holds (the magic object's slot the pointer selects,
  // say).
  bool ClickObject(const cGameObject* target, const std::string& what, std::function<bool()> also = nullptr) {
    return ClickPicture(target, thornmere_test::PictureOf(*target), what, std::move(also));
  }
  bool ClickPicture(const cGameObject* target, const std::vector<const TSprite*>& picture,
                    const std::string& what, std::function<bool()> also = nullptr) {
    const thornmere_test::DrawnPlace place = Scene().Place(picture, kPressArea);
    if (!place.Found()) return false;
    const bool hover = pace_.waitsForHover;
    Aim(OffThePoint(place), [target, also, hover] {
      cGameObjectManager* objects = cGameObjectManager::GetInstance();
      return objects && Registered(target) && (!hover || objects->GetHoveredObject() == target) &&
             (!also || also());
    });
    pending_.target = target;
    note_ = what;
    return true;
  }
  // A press on a pest by a hand that lags behind the eye: aimed where the
  // pest was drawn the pace's lag before the press (the trail the player
  // keeps of it), off by up to the pace's aim, wherever that lands; false
  // when the pest was not seen then.
  bool ClickMoving(const cGameObject* pest, uint64_t key, const std::string& what) {
    const uint64_t pressAt =
        std::max(clock_.GetMilliseconds() + pace_.settleMs, lastPressAt_ + pace_.pressGapMs);
    if (pressAt <= pace_.seenAgoMs) return false;
    const std::optional<TPoint> seen = SeenAt(key, pressAt - pace_.seenAgoMs);
    if (!seen) return false;
    const TPoint error = AimError();
    Aim(TPoint(seen->x + error.x, seen->y + error.y), [] { return true; });
    pending_.target = pest;
    pending_.moving = true;
    pending_.key = key;
    pending_.error = error;
    note_ = what;
    return true;
  }
  // A press on a pest where the test's pick says (AimAtPests).
  bool ClickPicked(const cGameObject* pest) {
    const std::optional<TPoint> at = pestAim_(*pest);
    if (!at) return false;
    Aim(*at, [] { return true; });
    pending_.target = pest;
    pending_.picked = true;
    note_ = "a pest where the test picks";
    return true;
  }
  // Where the pest of the key was drawn at game time t: the last look at
  // it at or before t (none when it was not seen by then, or the look is
  // older than the trail keeps).
  std::optional<TPoint> SeenAt(uint64_t key, uint64_t t) const {
    auto trail = trails_.find(key);
    if (trail == trails_.end()) return std::nullopt;
    std::optional<TPoint> seen;
    for (const auto& [at, point] : trail->second) {
      if (at > t) break;
      seen = point;
    }
    return seen;
  }
  // Each look in a day, for a hand that lags behind the eye: where each
  // pest's picture shows (the middle of what shows of it, as a press on it
  // is aimed), kept for the lag and a second more.
  void DrawTrails(uint64_t now, cGameWindow* garden) {
    if (pace_.seenAgoMs == 0) return;
    std::set<uint64_t> present;
    if (garden && garden->GetPhase() == cGameWindow::kDay)
      for (const auto& pest : garden->GetPests()) {
        const uint64_t key = Key(pest.get());
        const thornmere_test::DrawnPlace place = Scene().Place(thornmere_test::PictureOf(*pest), kPressArea);
        present.insert(key);
        auto& trail = trails_[key];
        if (place.Found()) trail.push_back({now, place.press});
        while (!trail.empty() && trail.front().first + pace_.seenAgoMs + 1000 < now) trail.pop_front();
      }
    std::erase_if(trails_, [&present](const auto& e) { return !present.count(e.first); });
  }

  // ---- what the player sees ----

  void Observe(uint64_t now) {
    if (lastLook_ == 0) lastLook_ = lastChange_ = now;
    cGameWindow* garden = GardenNow();
    const int money = Count("money");
    if (Moved(garden, money)) lastChange_ = now;
    if (garden) {
      const int g = Count("curr_garden");
      garden_ = g;
      chosenGarden_ = 0;
      GardenRecord& record = records_[g];
      record.gameMs += now - lastLook_;
      lowestMoney_ = std::min(lowestMoney_, money);
      const int phase = garden->GetPhase();
      // The beds kept planted follow the water: one more after a day that
      // lost no plant, one fewer (not below three) after a day that lost two.
      if (g != capGarden_) capGarden_ = g, plantCap_ = 4;
      if (phase != cGameWindow::kDay && lastPhase_ == cGameWindow::kDay) {
        const int lost = record.plantsLost - lostAtDawn_;
        plantCap_ = lost == 0   ? std::min(8, plantCap_ + 1)
                    : lost >= 2 ? std::max(3, plantCap_ - 1)
                                : plantCap_;
      }
      if (phase != cGameWindow::kDay && lastPhase_ == cGameWindow::kDay) NoteDayEnd(garden, record);
      if (phase == cGameWindow::kDay && lastPhase_ != cGameWindow::kDay) {
        lostAtDawn_ = record.plantsLost;
        ++record.days;
        if (record.days > kDayBudget)
          Fail("the garden is not finished after " + std::to_string(kDayBudget) + " days");
      }
      if (phase == cGameWindow::kFinished) record.moneyAtEnd = money;
      if (phase != lastPhase_) {
        cQuest* quest = ActiveQuest();
        std::printf(
            "[player] %u ms: garden %d day %d phase %d money %d buds %d plants %d water %d quest %s/%d\n",
            static_cast<unsigned>(now), g, record.days, phase, money, Count("bud_collected"),
            Count("plant_count"), Count("water"), quest ? quest->GetItemName().CStr() : "-",
            quest ? quest->GetState() : -1);
        // With the trace on, what grows (flower kind and level per bed) and
        // the buds held, for the balance of the content.
        static const bool trace = getenv("CAMPAIGN_TRACE") != nullptr;
        if (trace) {
          std::string grows = "[player]   grows";
          for (const auto& bed : garden->GetBeds())
            if (cProductivePlant* p = bed->GetCurrentPlant())
              if (p->IsKindOf(cPlantedFlower::TypeId())) {
                const auto* flower = static_cast<const cPlantedFlower*>(p);
                grows += " " + std::to_string(flower->GetId()) + ":" + std::to_string(flower->GetLevel()) +
                         (flower->IsDead() ? "x" : "");
              }
          grows += "; holds";
          for (int k = 1; k <= 3; ++k)
            for (int level = 1; level <= 3; ++level)
              grows += " " + std::to_string(Count(FlowerName(k) + "_bud_" + std::to_string(level)));
          std::printf("%s\n", grows.c_str());
        }
        std::fflush(stdout);
      }
      lastPhase_ = phase;
      // Plants that died and pests that went under the player's clicks.
      for (const auto& bed : garden->GetBeds())
        if (cProductivePlant* p = bed->GetCurrentPlant())
          if (p->IsKindOf(cPlantedFlower::TypeId()) && static_cast<cPlantedFlower*>(p)->IsDead() &&
              deadPlants_.insert(Key(p)).second)
            ++record.plantsLost;
      // A pest that lost a hit point since the last look was hit by the
      // player's latest press at a pest (only a press takes one); that
      // press is judged a miss once a second goes by without one.
      bool hit = false;
      std::map<uint64_t, int> hitPoints;
      for (const auto& pest : garden->GetPests()) {
        const uint64_t key = Key(pest.get());
        const bool gone = pest->GetState() == cBeetle::kGone;
        if (gone && whacked_.count(key) && !counted_.count(key)) {
          counted_.insert(key);
          ++record.pestsKilled;
        }
        if (const auto* base = dynamic_cast<const cBeetleBase*>(pest.get())) {
          hitPoints[key] = base->GetHitPoints();
          auto was = pestHitPoints_.find(key);
          if (was != pestHitPoints_.end() && hitPoints[key] < was->second) hit = true;
        }
      }
      pestHitPoints_ = std::move(hitPoints);
      if (pestPressAt_ && hit) ++record.pestHits, record.pestHitsOff += pestPressOff_ ? 1 : 0;
      if (pestPressAt_ && (hit || now > pestPressAt_ + 1000)) pestPressAt_ = 0;
      // Flowers bitten: seen with fewer hit points than their level has.
      for (const auto& bed : garden->GetBeds())
        if (const auto* flower = dynamic_cast<const cPlantedFlower*>(bed->GetCurrentPlant()))
          if (!flower->IsDead() && flower->GetHitPoints() < flower->GetLevelHitPoints() &&
              bitten_.insert(Key(flower)).second)
            ++record.plantsBitten;
      if (cQuestManager* quests = cQuestManager::FindInstance()) {
        int handedIn = 0;
        for (const auto& q : quests->GetLine(1))  // the board's line, line_2
          if (q->GetState() == cQuest::kCompleted) ++handedIn;
        record.questsHandedIn = handedIn;
      }
    } else {
      lastPhase_ = -1;
    }
    CheckPlay(now, garden);
    WatchMoney(now, garden);
    WatchStorageGauge(garden);
    WatchPests(now, garden);
    DrawTrails(now, garden);
    lastLook_ = now;
  }

  // What tells that the game moved on, compared at every look: the dialog
  // on top, the garden's phase and day, the money, buds, plants and water,
  // the player's latest act and the active quest's state and item.
  struct Signature {
    TString top, questItem;
    std::string note;
    int phase = 0, day = 0, money = 0, buds = 0, plants = 0, water = 0, questState = 0;
    bool quest = false;
  };
  // Whether anything of the signature changed since the last look (kept).
  bool Moved(cGameWindow* garden, int money) {
    TWindow* top = Top();
    Signature now;
    now.top = top ? top->GetName() : TString();
    now.phase = garden ? garden->GetPhase() : -1;
    now.day = Count("day_elapsed");
    now.money = money;
    now.buds = Count("bud_collected");
    now.plants = Count("plant_count");
    now.water = Count("water");
    if (garden)
      if (cQuestManager* quests = cQuestManager::FindInstance())
        if (cQuest* q = quests->GetActiveQuest()) {
          now.quest = true;
          now.questState = q->GetState();
          now.questItem = q->GetItemName();
        }
    const Signature& was = signature_;
    const bool moved = !looked_ || now.phase != was.phase || now.day != was.day || now.money != was.money ||
                       now.buds != was.buds || now.plants != was.plants || now.water != was.water ||
                       now.quest != was.quest || now.questState != was.questState || !(now.top == was.top) ||
                       !(now.questItem == was.questItem) || note_ != was.note;
    if (moved) {
      now.note = note_;
      signature_ = std::move(now);
      looked_ = true;
    }
    return moved;
  }

  // ---- the pace of the player's hands (Pace) ----

  // Whether the player has had its reaction time since what it sees last
  // changed: the dialog on top, the garden's phase, the quest board, the
  // hint shown.
  bool Reacted(uint64_t now) {
    if (pace_.reactionMs == 0) return true;
    TWindow* top = Top();
    Seen seen;
    seen.top = top ? top->GetName() : TString();
    if (cGameWindow* garden = GardenNow()) {
      seen.phase = garden->GetPhase();
      if (TWindow* board = Find(garden, "quest_mirror_dlg"); board && board->IsShown()) seen.board = true;
    }
    if (cHintManager* hints = cHintManager::FindInstance())
      if (cWndOverlay* overlay = hints->GetOverlay(); overlay && overlay->GetCurrentHint())
        seen.hint = overlay->GetCurrentHint()->GetName();
    if (!(seen.top == seen_.top) || seen.phase != seen_.phase || seen.board != seen_.board ||
        !(seen.hint == seen_.hint))
      seen_ = seen, seenSince_ = now;
    return now >= seenSince_ + pace_.reactionMs;
  }
  // How far a press lands from the point aimed at: a whole-pixel offset of
  // at most the pace's aim, each one within that distance equally likely.
  TPoint AimError() {
    if (pace_.aimPx <= 0) return TPoint(0, 0);
    std::uniform_int_distribution<int> d(-pace_.aimPx, pace_.aimPx);
    for (;;) {
      const int dx = d(aimRandom_), dy = d(aimRandom_);
      if (dx * dx + dy * dy <= pace_.aimPx * pace_.aimPx) return TPoint(dx, dy);
    }
  }
  // A point of the rectangle off its middle by up to the pace's aim (kept
  // a pixel inside it).
  TPoint OffTheMiddle(const TRect& r) {
    TPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const TPoint error = AimError();
    at.x = std::clamp(at.x + error.x, r.left + 1, std::max(r.left + 1, r.right - 2));
    at.y = std::clamp(at.y + error.y, r.top + 1, std::max(r.top + 1, r.bottom - 2));
    return at;
  }
  // The point to press a still picture, off by up to the pace's aim where
  // the picture still shows (a few draws, else the point itself).
  TPoint OffThePoint(const thornmere_test::DrawnPlace& place) {
    if (pace_.aimPx <= 0) return place.press;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const TPoint error = AimError();
      const TPoint at(place.press.x + error.x, place.press.y + error.y);
      if (place.Shows(at)) return at;
    }
    return place.press;
  }
  // A day's end: its flowers, alive and lost during it.
  void NoteDayEnd(cGameWindow* garden, GardenRecord& record) {
    // (A flower that died in the day's last moment is still in its bed,
    // not yet counted lost.)
    int alive = 0, dying = 0;
    for (const auto& bed : garden->GetBeds())
      if (cProductivePlant* p = bed->GetCurrentPlant())
        if (p->IsKindOf(cPlantedFlower::TypeId())) {
          if (!static_cast<cPlantedFlower*>(p)->IsDead())
            ++alive;
          else if (!deadPlants_.count(Key(p)))
            ++dying;
        }
    const int plants = alive + dying + (record.plantsLost - lostAtDawn_);
    record.dayEnds.push_back({plants, alive});
  }

  // ---- what the player checks of the game (play_checks.h) ----

  static Purse PurseNow() {
    return {Count("money"), Count("water"), Count("lvl_gates"), Count("money_total")};
  }
  static Holdings HoldingsNow(cGameWindow* garden) {
    Holdings h;
    h.money = Count("money");
    for (const char* name : {"lvl_storage", "lvl_water_barrel", "lvl_fountain", "lvl_magic_object",
                             "magic_object_slot_1", "magic_object_slot_2"})
      h.counts[name] = Count(name);
    if (garden)
      for (const auto& bed : garden->GetBeds()) {
        h.dug += bed->IsDug() ? 1 : 0;
        h.planted += bed->GetCurrentPlant() ? 1 : 0;
      }
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    h.action = objects ? objects->GetActionName().CStr() : "";
    return h;
  }
  static bool HintShown() {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    return overlay && overlay->GetCurrentHint();
  }
  // The board's quest line and the number of a quest in it (0 when not there).
  static int QuestNumber(const cQuest* quest) {
    cQuestManager* quests = cQuestManager::FindInstance();
    if (!quests || !quest) return 0;
    const auto& line = quests->GetLine(cQuestManager::kBoardLine);
    for (size_t i = 0; i < line.size(); ++i)
      if (line[i].get() == quest) return static_cast<int>(i) + 1;
    return 0;
  }

  void CheckPlay(uint64_t now, cGameWindow* garden) {
    const int g = garden ? Count("curr_garden") : 0;
    visits_.Look(g, garden && garden->GetPhase() == cGameWindow::kFinished);
    if (g != checkedGarden_) ledger_.Forget(), checkedGarden_ = g;
    if (!garden) return;
    if (cQuestManager* quests = cQuestManager::FindInstance())
      for (const auto& q : quests->GetLine(cQuestManager::kBoardLine))
        if (ledger_.Waiting(q.get()) && q->GetState() == cQuest::kCompleted)
          ledger_.Completed(q.get(), PurseNow());
    // (What a purchase changed is looked at only while its press awaits
    // judging.)
    if (probe_.Busy() && !probe_.AwaitingPress())
      probe_.Look(now, TopName() == "garden_notice", HoldingsNow(garden));
  }

  // ---- the money against what the screen showed (MoneyLedger) ----

  // The words of a text window under within while its panel shows, else "".
  static std::string ShownText(TWindow* within, const char* panel, const char* text) {
    TWindow* p = within ? within->FindChild(TString(panel), -1) : nullptr;
    if (!p || !p->IsShown()) return "";
    TWindow* w = p->FindChild(TString(text), -1);
    TText* t = w ? w->CastToText() : nullptr;
    return t && w->IsShown() ? std::string(t->GetText().CStr()) : std::string();
  }
  // The press on a shop's button waits until the button is the one the
  // pointer rests on and its tip, which names the price, shows: a player
  // reads what a thing costs before buying it.
  void ReadThePriceFirst() {
    const std::string button = pending_.button;
    pending_.ready = [button] {
      cGameWindow* garden = GardenWindow();
      cGameObjectManager* objects = cGameObjectManager::GetInstance();
      TWindow* w = garden ? garden->FindChild(TString(button.c_str()), -1) : nullptr;
      const cGameObject* object = dynamic_cast<const cGameObject*>(w);
      return object && objects && objects->GetHoveredObject() == object &&
             !ShownText(garden, "shop_tip", "shop_tip_text").empty();
    };
  }
  static std::string ActionInHand() {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    return objects ? objects->GetActionName().CStr() : "";
  }
  static bool PlantingTool(const std::string& a) {
    return a == "PlantFlower" || a == "ActHintCamomilePlant_1";
  }
  static bool DiggingTool(const std::string& a) { return a == "RemoveWeed" || a == "ActHintDig"; }
  static bool PotionTool(const std::string& a) { return a == "BuyPotion" || a == "BuyPotion_1"; }
  static bool SellingTool(const std::string& a) { return a == "SellFlower" || a == "ActHintSellClick"; }
  std::set<uint64_t> PlantsIn(cGameWindow* garden) {
    std::set<uint64_t> plants;
    for (const auto& bed : garden->GetBeds())
      if (cProductivePlant* p = bed->GetCurrentPlant()) plants.insert(Key(p));
    return plants;
  }
  static int BedsDug(cGameWindow* garden) {
    int dug = 0;
    for (const auto& bed : garden->GetBeds()) dug += bed->IsDug() ? 1 : 0;
    return dug;
  }
  static int Owed(const std::string& shown, int sign) { return std::max(0, ShownCoins(shown)) * sign; }

  // A press that goes out now: what it buys or sells, for the price the
  // screen shows as it is pressed (the shop's tip over the button the
  // pointer rests on, the laboratory's tip or price column, the question
  // before a sale, the board's reward), is owed from now on.
  void MoneyPress(uint64_t now) {
    cGameWindow* garden = GardenWindow();
    if (!garden || !money_.IsOpen()) return;
    const std::string button = pending_.button, top = TopName(), action = ActionInHand();
    lastShopTip_ = ShownText(garden, "shop_tip", "shop_tip_text");
    const int g = Count("curr_garden");
    if (button.empty() && PlantingTool(action)) {
      const std::set<uint64_t> before = PlantsIn(garden);
      money_.Owe({"a flower planted (" + toolWhat_ + ")", toolShown_, Owed(toolShown_, -1), now + 1500,
                  [this, before] {
                    cGameWindow* w = GardenWindow();
                    if (!w) return false;
                    for (uint64_t p : PlantsIn(w))
                      if (!before.count(p)) return true;
                    return false;
                  }});
    } else if (button.empty() && DiggingTool(action)) {
      const int dug = BedsDug(garden);
      money_.Owe({"a bed dug (" + toolWhat_ + ")", toolShown_, Owed(toolShown_, -1), now + 1500, [dug] {
                    cGameWindow* w = GardenWindow();
                    return w && BedsDug(w) > dug;
                  }});
    } else if (button.empty() && PotionTool(action)) {
      // Bought: the slot pressed holds the potion taken.
      const int kind = Count("selected_potion"), at = Count("selected_slot");
      const std::string slot = "magic_object_slot_" + std::to_string(at);
      money_.Owe({"a potion put in the magic object (potion " + std::to_string(kind) + " in slot " +
                      std::to_string(at) + ", " + toolWhat_ + ")",
                  toolShown_, Owed(toolShown_, -1), now + 1500,
                  [slot, kind, held = Count(slot)] { return held != kind && Count(slot) == kind; }});
    } else if (button.empty() && SellingTool(action)) {
      sellPlants_ = PlantsIn(garden);
    } else if (button.rfind("badge_", 0) == 0) {
      const std::string building = button.substr(6);
      const int level = Count("lvl_" + building);
      money_.Owe({"the " + building + " upgraded to level " + std::to_string(level + 1), lastShopTip_,
                  Owed(lastShopTip_, -1), now + 1500,
                  [building, level] { return Count("lvl_" + building) > level; }});
    } else if (top == "laboratory" && button.rfind("sell_", 0) == 0 && button.size() > 12 &&
               button.compare(button.size() - 7, 7, "_sell_1") == 0) {
      const std::string good = button.substr(5, button.size() - 12);
      // The good's price, in its row beside the button (else the tip).
      TWindow* lab = Top();
      TWindow* w = lab ? lab->FindChild(TString(("price_" + good).c_str()), -1) : nullptr;
      TText* t = w && w->IsShown() ? w->CastToText() : nullptr;
      std::string shown = t ? t->GetText().CStr() : "";
      if (ShownCoins(shown) < 0) shown = ShownText(lab, "lab_tip", "lab_tip_text");
      // Made when its coins take off from beside the button (a press a
      // medal's dialog took sells nothing).
      TWindow* pressed = lab ? lab->FindChild(TString(button.c_str()), -1) : nullptr;
      const TRect r = pressed ? pressed->GetScreenRect() : TRect(0, 0, 0, 0);
      auto made = std::make_shared<bool>(false);
      pressedSales_.push_back({made, TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2), now + 5000});
      money_.Owe({"one " + good + " sold in the laboratory", shown, Owed(shown, 1), now + 5000,
                  [made] { return *made; }, true});
    } else if (top == "garden_question" && button == "yes" && SellingTool(lastTool_)) {
      TWindow* question = Top();
      TWindow* w = question ? question->FindChild(TString("question"), -1) : nullptr;
      TText* t = w ? w->CastToText() : nullptr;
      const std::string shown = t ? t->GetText().CStr() : "";
      const std::set<uint64_t> before = sellPlants_;
      money_.Owe({"a planted flower sold", shown, Owed(shown, 1), now + 2000, [this, before] {
                    cGameWindow* w = GardenWindow();
                    if (!w) return false;
                    const std::set<uint64_t> now = PlantsIn(w);
                    for (uint64_t p : before)
                      if (!now.count(p)) return true;
                    return false;
                  }});
    } else if (button == "next_quest" && !handInTerms_.empty()) {
      const cQuest* quest = ActiveQuest();
      money_.Owe(
          {"quest " + std::to_string(QuestNumber(quest)) + " of garden " + std::to_string(g) + " handed in",
           handInTerms_, Owed(handInTerms_, 1), now + HandInLedger::kCompleteWithinMs,
           [quest] { return quest && Registered(quest) && quest->GetState() == cQuest::kCompleted; }});
      handInTerms_.clear();
    }
  }
  static bool Registered(const cQuest* quest) {
    cQuestManager* quests = cQuestManager::FindInstance();
    if (!quests) return false;
    for (const auto& q : quests->GetLine(cQuestManager::kBoardLine))
      if (q.get() == quest) return true;
    return false;
  }

  // Each look: a garden screen opens the ledger at its money; the tool
  // taken up keeps the price its press showed; a pest's bounty is owed
  // from when its figure flies up; then the money is looked at.
  void WatchMoney(uint64_t now, cGameWindow* garden) {
    if (!garden) {
      if (money_.IsOpen()) money_.Close();
      ledgerWindow_ = nullptr;
      return;
    }
    const int g = Count("curr_garden");
    if (garden != ledgerWindow_ || g != ledgerGarden_ || !money_.IsOpen()) {
      money_.Open(g, Count("money"));
      ledgerWindow_ = garden, ledgerGarden_ = g;
      cFxFlyText::Registry().ForEachActive(
          [this](const cFxFlyText& fx) { flyTextSerial_ = std::max(flyTextSerial_, fx.GetFxSerial()); });
      cFxAFlyImage::ForEachActive([this](const cFxAFlyImage& fx) {
        labFlightSerial_ = std::max(labFlightSerial_, fx.GetFxSerial());
      });
      pressedSales_.clear();
    }
    const std::string action = ActionInHand();
    if (action != toolAction_) {
      toolAction_ = action;
      if (PlantingTool(action) || DiggingTool(action) || PotionTool(action) || SellingTool(action)) {
        toolShown_ = lastShopTip_;
        toolWhat_ = action;
        lastTool_ = action;
      }
    }
    // Coins that took off in the laboratory: each makes the sale whose
    // button lies nearest to where they start (the oldest press of it).
    std::erase_if(pressedSales_, [now](const LabSale& sale) { return now > sale.due; });
    cFxAFlyImage::ForEachActive([this](const cFxAFlyImage& coins) {
      if (coins.GetFxSerial() <= labFlightSerial_) return;
      labFlightSerial_ = coins.GetFxSerial();
      if (coins.GetCounterName() != TString("money")) return;
      const TVec2 start = coins.GetPath().start;
      auto nearest = pressedSales_.end();
      float best = 0;
      for (auto it = pressedSales_.begin(); it != pressedSales_.end(); ++it) {
        const float dx = start.x - static_cast<float>(it->button.x),
                    dy = start.y - static_cast<float>(it->button.y);
        if (nearest == pressedSales_.end() || dx * dx + dy * dy < best)
          nearest = it, best = dx * dx + dy * dy;
      }
      if (nearest == pressedSales_.end()) return;
      *nearest->made = true;
      pressedSales_.erase(nearest);
    });
    std::vector<std::string> bounties;
    cFxFlyText::Registry().ForEachActive([this, &bounties](const cFxFlyText& fx) {
      if (fx.GetFxSerial() <= flyTextSerial_) return;
      flyTextSerial_ = fx.GetFxSerial();
      const std::string text = fx.GetSprite() ? fx.GetSprite()->GetTextGraphic().GetText().CStr() : "";
      static const std::regex figure(R"(^\s*\+\d+\s*$)");
      if (std::regex_match(text, figure)) bounties.push_back(text);
    });
    for (const std::string& text : bounties)
      money_.Owe({"a pest's bounty", text, Owed(text, 1), now + 1000, [] { return true; }});
    money_.Look(now, Count("money"), records_[g].days);
    if (!money_.Fault().empty()) Fail(money_.Fault());
  }

  // The storage's gauge (and the laboratory's, while it is open) tells the
  // buds held: the figure it shows is the sum of the buds of every flower
  // and level, at every look.
  void WatchStorageGauge(cGameWindow* garden) {
    if (!garden) return;
    static const std::vector<std::string> kBuds = [] {
      std::vector<std::string> names;
      for (int k = 1; k <= 3; ++k)
        for (int level = 1; level <= 3; ++level)
          names.push_back(FlowerName(k) + "_bud_" + std::to_string(level));
      return names;
    }();
    int held = 0;
    for (const std::string& bud : kBuds) held += Count(bud);
    for (auto [within, label] : {std::pair<TWindow*, const char*>{garden, "storage_gauge_label"},
                                 std::pair<TWindow*, const char*>{Top(), "lab_storage_label"}}) {
      TWindow* w = Find(within, label);
      TText* t = w && w->IsShown() ? w->CastToText() : nullptr;
      if (!t) continue;
      // Its figure: the first run of digits.
      const std::string text = t->GetText().CStr();
      const std::size_t from = text.find_first_of("0123456789");
      if (from == std::string::npos) continue;
      const std::size_t to = text.find_first_not_of("0123456789", from);
      if (std::stoi(text.substr(from, to == std::string::npos ? std::string::npos : to - from)) != held) {
        std::string kinds;
        for (const std::string& bud : kBuds)
          if (const int n = Count(bud)) kinds += " " + bud + " " + std::to_string(n);
        Fail(std::string("the storage gauge (") + label + ") shows \"" + text +
             "\" while the buds held are " + std::to_string(held) + ":" +
             (kinds.empty() ? std::string(" none") : kinds));
        return;
      }
    }
  }

  // A garden's settings send pests when its pest file names a pest and its
  // first wave comes within a day.
  struct PestSettings {
    bool sends = false;
    int first = 0, interval = 0;
  };
  static PestSettings ReadPestSettings(int g) {
    PestSettings settings;
    std::string text;
    if (!FileReadAll(TString::Format("config/world%d/bug_manager.ini", g), text)) return settings;
    std::smatch m;
    static const std::regex first(R"(\n\s*first\s*=\s*(\d+))"), interval(R"(\n\s*interval\s*=\s*(\d+))"),
        pest(R"(\[BUG\d\][^\[]*beetle_type\s*=\s*\w)");
    if (std::regex_search(text, m, first)) settings.first = std::stoi(m[1]);
    if (std::regex_search(text, m, interval)) settings.interval = std::stoi(m[1]);
    settings.sends = std::regex_search(text, pest) && settings.interval > 0;
    return settings;
  }
  // Every full day of a garden whose settings send pests brings at least
  // one: the pests that came are counted over the day.
  void WatchPests(uint64_t now, cGameWindow* garden) {
    const int phase = garden ? garden->GetPhase() : -1;
    std::set<uint64_t> present;
    if (garden)
      for (const auto& pest : garden->GetPests()) present.insert(Key(pest.get()));
    if (phase == cGameWindow::kDay) {
      if (!pestDay_) {
        pestDay_ = true;
        pestsCame_ = 0;
        const float length = garden->GetDayTimer().GetDuration();
        pestDayLength_ = length;
        pestDayFull_ = length >= static_cast<float>(Count("level_time")) - 0.5f;
        pestDayStart_ = now;
      } else {
        for (uint64_t p : present)
          if (!pestsPresent_.count(p)) ++pestsCame_;
      }
    } else if (pestDay_) {
      pestDay_ = false;
      const int g = Count("curr_garden");
      const PestSettings settings = ReadPestSettings(g);
      if (pestDayFull_ && garden && settings.sends && settings.first < pestDayLength_ && pestsCame_ == 0)
        Fail("no pest came in garden " + std::to_string(g) + "'s day " + std::to_string(records_[g].days) +
             " (a full day of " + std::to_string(static_cast<int>(pestDayLength_)) + " s, " +
             std::to_string((now - pestDayStart_) / 1000) +
             " s seen), though the garden's pest settings send a first wave at " +
             std::to_string(settings.first) + " s and one every " + std::to_string(settings.interval) + " s");
    }
    pestsPresent_ = present;
  }

  // The board's line of terms (its rewards) as it stands.
  static std::string BoardTerms(TWindow* board) {
    TWindow* w = board ? board->FindChild(TString("quest_terms"), -1) : nullptr;
    TText* text = w ? w->CastToText() : nullptr;
    return text && w->IsShown() ? std::string(text->GetText().CStr()) : std::string();
  }

  // Once a garden, after its first day and with no hint on the screen, each
  // kind of purchase (a flower, an upgrade, a potion, digging) whose price
  // the money does not cover is pressed for once: the shop must refuse it
  // with its notice and change nothing. Pressed just before the day starts,
  // when the money is at its lowest.
  bool TryRefusal(cGameWindow* garden) {
    const int g = Count("curr_garden");
    if (records_[g].days < 1 || HintShown()) return false;
    const int money = Count("money");
    static const char* const kPotionLocks[] = {"", "lock_potion_harvest", "lock_potion_bugs",
                                               "lock_potion_water"};
    for (const std::string kind : RefusalProbe::kKinds) {
      if (probe_.Tried(g, kind)) continue;
      std::string button;
      int price = 0;
      if (kind == "plant") {
        for (const auto& [k, p] : prices_.plants)
          if (button.empty() && p > money && Count("lock_" + FlowerName(k) + "_lvl_1") == 0 &&
              Clickable(garden, ("btn_plant_" + std::to_string(k)).c_str()))
            button = "btn_plant_" + std::to_string(k), price = p;
      } else if (kind == "upgrade") {
        for (const auto& [building, levels] : prices_.upgrades) {
          const int level = Count("lvl_" + building);
          if (button.empty() && level >= 1 && level <= 2 && levels[level - 1] > money &&
              Clickable(garden, ("badge_" + building).c_str()))
            button = "badge_" + building, price = levels[level - 1];
        }
      } else if (kind == "potion") {
        for (int k = 1; k <= 3 && k <= static_cast<int>(prices_.potions.size()); ++k)
          if (button.empty() && prices_.potions[k - 1] > money && Count(kPotionLocks[k]) == 0 &&
              Clickable(garden, ("btn_potion_" + std::to_string(k)).c_str()))
            button = "btn_potion_" + std::to_string(k), price = prices_.potions[k - 1];
      } else if (prices_.dig > money && Clickable(garden, "btn_remove_weed")) {
        for (const auto& bed : garden->GetBeds())
          if (!bed->IsDug()) button = "btn_remove_weed", price = prices_.dig;
      }
      if (button.empty()) continue;
      probe_.Start({g, kind, button, price, money, ""}, HoldingsNow(garden));
      ClickWindow(garden, button.c_str());
      note_ += " (it costs more than the money)";
      pending_.onPress = [this](bool pressed) {
        if (pressed)
          probe_.Pressed(clock_.GetMilliseconds());
        else
          probe_.Dropped();
      };
      return true;
    }
    return false;
  }

  // What the garden shows: its phase, the current action, the hint and
  // which of its buttons and panels take clicks.
  std::string Situation() const {
    cGameWindow* garden = GardenWindow();
    if (!garden) return "";
    std::ostringstream out;
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    out << "phase " << garden->GetPhase() << ", action " << (objects ? objects->GetActionName().CStr() : "-");
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    if (overlay && overlay->GetCurrentHint()) out << ", hint " << overlay->GetCurrentHint()->GetName().CStr();
    if (cQuest* q = ActiveQuest()) {
      out << ", quest " << q->GetItemName().CStr() << " state " << q->GetState();
      // A potion asked for: its recipe as last seen, each bud as held / in
      // the slot / taken.
      if (const int potion = PotionAsked(q->GetItemName().CStr())) {
        out << ", recipe";
        for (const auto& [bud, count] : Recipe(potion))
          out << " " << bud << " " << Count(bud) << "/" << Count("Slot" + std::to_string(potion) + bud) << "/"
              << count;
      }
    }
    out << "\nclickable:";
    for (const char* name :
         {"quest_mirror_dlg", "accept_quest", "complete_quest", "next_quest", "close_mirror", "new_quest",
          "start_day", "btn_remove_weed", "btn_plant_1", "btn_laboratory"}) {
      TWindow* w = garden->FindChild(TString(name), -1);
      const cControl* control = w ? dynamic_cast<const cControl*>(w) : nullptr;
      out << " " << name << "="
          << (!w                        ? "none"
              : Clickable(garden, name) ? "yes"
              : w->IsShown()            ? "shown"
                                        : "no");
      if (control) out << "(" << control->GetState() << ")";
    }
    out << "\n";
    return out.str();
  }

  void Remember(const std::string& act) {
    // CAMPAIGN_TRACE=1 in the environment prints every act as it happens,
    // with the water in the barrel then.
    static const bool trace = getenv("CAMPAIGN_TRACE") != nullptr;
    if (trace) std::printf("[player] %s (water %d)\n", act.c_str(), Count("water"));
    acts_.push_back(act);
    if (acts_.size() > 20) acts_.erase(acts_.begin());
  }

  bool Fail(const std::string& why) {
    if (!failure_.empty()) return false;
    std::ostringstream out;
    out << why << " (garden " << Count("curr_garden") << ", day " << Count("day_elapsed") << ", screen '"
        << TopName() << "')\n"
        << Situation() << "last acts:\n";
    for (const std::string& act : acts_) out << "  " << act << "\n";
    out << "last log lines:\n" << logTail_();
    failure_ = out.str();
    return false;
  }

  // ---- the policy ----

  void Decide(uint64_t now) {
    TWindow* top = Top();
    const std::string name = TopName();
    if (!top || name.empty() || name[0] == '_' || name == "movie") return;
    if (name == "dialogs/chooseplayer.lua") return ChoosePlayer(top);
    if (name == "dialogs/quit.lua") {
      ClickWindow(top, quitting_ ? "quit_yes" : "quit_no");
      return;
    }
    if (name == "dialogs/mainmenu.lua") {
      ClickWindow(top, quitting_ ? "quit" : "play");
      return;
    }
    if (name != lastTop_) lastTop_ = name, topSince_ = now;
    if (name == "dialogs/map.lua") {
      // The map, back from a garden, opens that garden's panel by itself a
      // moment after it comes: the player lets it.
      if (now < topSince_ + 1000) return;
      if (quitting_) {
        ClickWindow(top, "back");
        return;
      }
      const std::string button = "btn_world_" + std::to_string(NextGarden());
      if (ClickWindow(top, button.c_str())) chosenGarden_ = NextGarden();
      return;
    }
    if (name == "dialogs/map_panel.lua") {
      // The panel the map opens by itself for the garden just left goes
      // back to the map; the one chosen there plays.
      ClickWindow(top, quitting_ || chosenGarden_ != NextGarden() ? "back" : "play");
      return;
    }
    // The game's end: after the closing scene, the credits go back to the map.
    if (name == "dialogs/credits.lua") {
      creditsSeen_ = true;
      ClickWindow(top, "back");
      return;
    }
    // The messages and pop-ups that only go on.
    static const std::array<const char*, 6> kGoOn = {"medal_ok", "ok_button", "ok",
                                                     "btn_next", "play_on",   "yes"};
    static const std::array<TString, 6> kGoOnNames = {TString(kGoOn[0]), TString(kGoOn[1]),
                                                      TString(kGoOn[2]), TString(kGoOn[3]),
                                                      TString(kGoOn[4]), TString(kGoOn[5])};
    const std::array<TWindow*, 6> goOn = FindEach(top, kGoOnNames);
    for (std::size_t i = 0; i < kGoOn.size(); ++i)
      if (ClickFound(top, kGoOn[i], goOn[i])) return;
    if (name == "laboratory") return Laboratory(top);
    if (cGameWindow* garden = GardenNow()) {
      if (quitting_ && quitAskedAt_ + 2000 < now) {
        quitAskedAt_ = now;
        input_.Close();
        note_ = "close the window";
        return;
      }
      return Garden(garden, now);
    }
  }

  void ChoosePlayer(TWindow* top) {
    if (!typed_) {
      typed_ = true;
      Type(name_);
      note_ = "type the name";
      nextActAt_ = clock_.GetMilliseconds() + 200;
      return;
    }
    ClickWindow(top, "create");
  }

  // The first garden whose progress says reached and not finished; the
  // first one on a new player.
  static int NextGarden() {
    for (int g = 1; g <= 5; ++g)
      if (Count("garden_" + std::to_string(g) + "_progress") < 2) return g;
    return 5;
  }

  // A card that came into sight is read first (a person's pace): true while
  // it is, a tool in hand waiting meanwhile.
  bool StillReading(cWndOverlay* overlay, uint64_t now) {
    const std::string card = overlay->GetCurrentHint()->GetName().CStr();
    if (card != readCard_) readCard_ = card, readSince_ = now;
    if (now >= readSince_ + pace_.readMs) return false;
    toolSince_ = now;
    return true;
  }

  // A tutorial hint: its OK button when it has one; else, when it shows a
  // click arrow, what the arrow points at (at most every 1.5 s, so that the
  // rest of the policy can act between).
  bool Hint(uint64_t now) {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    if (!overlay || !overlay->GetCurrentHint() || overlay->IsCovered()) return false;
    if (unanswered_.count(overlay->GetCurrentHint()->GetName().CStr())) return false;
    if (StillReading(overlay, now)) return true;
    if (ClickWindow(overlay, "hint_ok")) return true;
    if (now < arrowAt_ + 1500) return false;
    for (const TString& name : overlay->GetShownArrows()) {
      auto arrow = overlay->GetArrows().find(name);
      if (name != TString("arrow_click") || arrow == overlay->GetArrows().end()) continue;
      arrowAt_ = now;
      const TPoint at = arrow->second->GetPositionPoint();
      // A shop's button at the arrow's tip (which may stop a pixel or two
      // short of it) is what a person aims at: pressed where its picture
      // shows, its price read first, as when the button is pressed unasked.
      if (const char* button = ShopButtonAt(at, 4); button && ClickWindow(GardenNow(), button)) {
        ReadThePriceFirst();
      } else {
        Aim(OffTheMiddle(TRect(at.x - 7, at.y - 7, at.x + 8, at.y + 8)), [] { return true; });
        if (const char* under = ShopButtonAt(pending_.at)) {
          pending_.button = under;
          ReadThePriceFirst();
        }
      }
      note_ = std::string("follow the arrow of ") + overlay->GetCurrentHint()->GetName().CStr();
      return true;
    }
    return false;
  }

  // The shop's button with a price under the point (or within `near`
  // pixels of it), if any.
  static const char* ShopButtonAt(TPoint at, int near = 0) {
    static const char* const kPriced[] = {
        "btn_remove_weed",    "btn_plant_1",    "btn_plant_2",        "btn_plant_3",  "btn_plant_4",
        "btn_plant_5",        "btn_plant_6",    "btn_potion_1",       "btn_potion_2", "btn_potion_3",
        "badge_magic_object", "badge_fountain", "badge_water_barrel", "badge_storage"};
    cGameWindow* garden = GardenWindow();
    if (!garden) return nullptr;
    for (const char* name : kPriced) {
      TWindow* w = garden->FindChild(TString(name), -1);
      if (!w || !w->IsShown()) continue;
      const TRect r = w->GetScreenRect();
      if (at.x >= r.left - near && at.x < r.right + near && at.y >= r.top - near && at.y < r.bottom + near)
        return name;
    }
    return nullptr;
  }

  static cQuest* ActiveQuest() {
    cQuestManager* quests = cQuestManager::FindInstance();
    return quests ? quests->GetActiveQuest() : nullptr;
  }

  void Garden(cGameWindow* garden, uint64_t now) {
    // A hand-in under way is waited for.
    if (ledger_.Underway(now, PurseNow())) return;
    if (Hint(now)) return;
    const int phase = garden->GetPhase();
    // The quest board over the garden (waited for while it comes or goes).
    if (TWindow* board = Find(garden, "quest_mirror_dlg"); board && board->IsShown()) {
      if (!Clickable(garden, "quest_mirror_dlg")) return;
      // After "complete", "next" hands the quest in and pays its rewards.
      cQuest* quest = ActiveQuest();
      // Coins still flying in from the laboratory land first: the hand-in's
      // own change of the money is what is measured.
      if (Clickable(board, "next_quest") && cFxAFlyImage::GetActiveCount() > 0) return;
      for (const char* button : {"accept_quest", "complete_quest", "next_quest", "close_mirror"})
        if (ClickWindow(board, button)) {
          const std::string pressed = button;
          if (pressed == "complete_quest" && quest) {
            ledger_.Promised(quest, Count("curr_garden"), QuestNumber(quest), quest->IsGate(),
                             BoardTerms(board));
            handInTerms_ = BoardTerms(board);
          }
          if (pressed == "next_quest" && quest)
            pending_.onPress = [this, quest](bool went) {
              if (went) ledger_.Pressed(quest, PurseNow(), clock_.GetMilliseconds());
            };
          return;
        }
      return;
    }
    // The garden's welcome panel goes with its OK.
    if (ClickWindow(garden, "blight_ok")) return;
    if (phase == cGameWindow::kFinished) return Finished(garden);
    if (phase == cGameWindow::kDay) return Day(garden, now);
    if (phase == cGameWindow::kShop) return Shop(garden, now);
  }

  // The fifth hand-in leaves the gates quest on the board: the quest button
  // opens the board to take it, and again to hand it in, before the open
  // gates are clicked.
  void Finished(cGameWindow* garden) {
    cQuest* quest = ActiveQuest();
    // (At most a few times a garden: a board that offers nothing to do
    // does not hold the player from the gates.)
    int& opened = gatesBoardOpened_[Count("curr_garden")];
    if (quest && opened < 4 &&
        (quest->GetState() == cQuest::kAvailable ||
         (quest->GetState() == cQuest::kAccepted && quest->IsItemCollected())) &&
        ClickWindow(garden, "new_quest")) {
      ++opened;
      note_ += " for the gates quest";
      return;
    }
    // The gates are pressed once they are seen open; a finished garden
    // whose gates stay shut is a fault the player cannot get past.
    const cGameObject* gates = garden->GetGates();
    const auto* building = dynamic_cast<const cGardenGatesBuilding*>(garden->GetGates());
    if (!building || !building->IsOpen()) {
      const uint64_t now = clock_.GetMilliseconds();
      if (!gatesShutSince_) gatesShutSince_ = now;
      if (now > gatesShutSince_ + 60000)
        Fail(std::string("the garden is finished and its gates stay shut (") +
             (!building               ? "no gates"
              : building->IsOpening() ? "opening"
                                      : "not open") +
             ") after 60 s");
      note_ = "wait for the finished garden's gates to open";
      return;
    }
    gatesShutSince_ = 0;
    if (gates)
      if (ClickObject(gates, "the open gates")) {
        const int g = Count("curr_garden");
        pending_.onPress = [this, g](bool pressed) {
          if (pressed) visits_.GatesPressed(g);
        };
      }
  }

  void Day(cGameWindow* garden, uint64_t now) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!objects) return;
    const TString action = objects->GetActionName();
    std::vector<const cGameObject*> pests, others;
    std::set<uint64_t> pestSet;
    for (const auto& pest : garden->GetPests()) pestSet.insert(Key(pest.get()));
    // What offers a click now, and since when (a click taken back and
    // offered again is a new request).
    std::set<uint64_t> offeredNow;
    struct Forget {
      std::map<uint64_t, uint64_t>& since;
      std::set<uint64_t>& now;
      ~Forget() {
        std::erase_if(since, [this](const auto& e) { return !now.count(e.first); });
      }
    } forget{offeredSince_, offeredNow};
    const bool storageFull = StorageFull();
    const bool barrelFull = BarrelFull();
    for (cGameObject* o : objects->GetObjects()) {
      // The interface's own picture buttons (pause, quests) are not the garden's.
      if (!o->GetActionTags().count(action) || std::strncmp(o->GetClassName(), "cButton", 7) == 0) continue;
      const uint64_t key = Key(o);
      offeredNow.insert(key);
      if (!offeredSince_.count(key)) offeredSince_[key] = now;
      if (now < offeredSince_[key] + pace_.reactionMs) continue;
      auto it = cooldown_.find(key);
      if (it != cooldown_.end() && it->second > now) continue;
      // A ripe bud refused by a full storage stays ripe and pressable; a
      // player who saw the refusal leaves it until there is room. So with
      // the fountain and the water plant's drop while the barrel is full
      // (they keep their water and say the barrel is full).
      if (storageFull && o->IsKindOf(cBudProduct::TypeId())) continue;
      if (barrelFull && (std::strcmp(o->GetClassName(), "cFountain") == 0 ||
                         std::strcmp(o->GetClassName(), "cBudWater") == 0))
        continue;
      // A pest standing in its turning aura bites the cursor that presses
      // it: a player who has seen it waits until it walks on.
      if (const auto* aura = dynamic_cast<const cAuraBeetle*>(o);
          aura && (aura->GetState() == cAuraBeetle::kStand || aura->GetState() == cAuraBeetle::kBite))
        continue;
      (pestSet.count(key) ? pests : others).push_back(o);
    }
    // Water goes first to the plants of the flowers the quest needs, the
    // higher levels first (the others may go dry when water is short);
    // fountains, buds and potions before any plant, and the buds of the
    // flowers the quest needs before the rest; but a plant whose drop, which
    // runs down as it waits, shows that it has under kLastSeconds left goes
    // before all of them: a person who sees a flower about to die waters it
    // before picking the next bud. (Picking every bud first, in the order
    // the garden lists them, a person lost six of eight flowers to thirst
    // on the day after the storage's third level, gathering 72 buds; and
    // with four level-3 camomiles ripening beside four roses a day gathered
    // three or four of the roses' buds, so that the roses a quest asked for
    // took four days to climb a level.)
    const std::set<int> wanted = WantedKinds();
    auto rank = [&wanted](const cGameObject* o) {
      if (const auto* bud = dynamic_cast<const cBudProduct*>(o))
        return wanted.count(FlowerKind(bud->GetProductKey().CStr())) ? -1 : 0;
      if (!o->IsKindOf(cPlantedFlower::TypeId())) return 0;
      const auto* plant = static_cast<const cPlantedFlower*>(o);
      const cRandomPool& request = plant->GetRequestTimer();
      if (plant->IsRequestingWater() && request.GetDuration() - request.GetElapsed() < kLastSeconds)
        return -2;
      return wanted.count(plant->GetId()) ? 4 - plant->GetLevel() : 8 - plant->GetLevel();
    };
    std::stable_sort(others.begin(), others.end(),
                     [&rank](const cGameObject* a, const cGameObject* b) { return rank(a) < rank(b); });
    // The water potion is kept for plants that ask for water (their click
    // waters them) while the barrel is low.
    bool thirsty = false;
    for (const cGameObject* o : others)
      if (o->IsKindOf(cPlantedFlower::TypeId())) thirsty = true;
    thirsty = thirsty && Count("water") < 3;
    others.erase(std::remove_if(others.begin(), others.end(),
                                [thirsty](const cGameObject* o) {
                                  if (!o->IsKindOf(cMagicPotion::TypeId())) return false;
                                  const std::string command =
                                      static_cast<const cMagicPotion*>(o)->GetCommand().CStr();
                                  return !thirsty && command.find("Water") != std::string::npos;
                                }),
                 others.end());
    for (const auto* list : {&pests, &others})
      for (const cGameObject* o : *list) {
        const uint64_t key = Key(o);
        const bool pest = pestSet.count(key) != 0;
        const bool aimed = pest && pestAim_ ? ClickPicked(o)
                           : pest && pace_.seenAgoMs > 0
                               ? ClickMoving(o, key, "a pest")
                               : ClickObject(o, pest ? "a pest" : std::string("a ") + o->GetClassName());
        if (!aimed) continue;
        pending_.pest = pest;
        if (pest) whacked_.insert(key);
        cooldown_[key] = now + (pest ? 120 : 600);
        return;
      }
  }

  // The shop's prices as its buttons show them, read once per garden from
  // the garden's screen script: the flowers', digging's and the potions'.
  struct Prices {
    std::map<int, int> plants;
    int dig = 0;
    std::vector<int> potions;
    // The buildings' upgrades: the price of level 2 and of level 3.
    std::map<std::string, std::vector<int>> upgrades;
  };
  static Prices ReadPrices(int g) {
    Prices prices;
    std::string text;
    FileReadAll(TString::Format("dialogs/garden/world%d.lua", g), text);
    static const std::regex plant(R"(\[(\d)\]\s*=\s*\{\s*price\s*=\s*(\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), plant), end; it != end; ++it)
      prices.plants[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    std::smatch m;
    static const std::regex dig(R"(dig\s*=\s*(\d+))");
    if (std::regex_search(text, m, dig)) prices.dig = std::stoi(m[1]);
    static const std::regex potions(R"(potions\s*=\s*\{\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+))");
    if (std::regex_search(text, m, potions))
      for (int i = 1; i <= 3; ++i) prices.potions.push_back(std::stoi(m[i]));
    static const std::regex upgrade(
        R"((storage|water_barrel|fountain|magic_object)\s*=\s*\{\s*(\d+)\s*,\s*(\d+))");
    for (std::sregex_iterator it(text.begin(), text.end(), upgrade), end; it != end; ++it)
      prices.upgrades[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
    return prices;
  }

  static int FlowerKind(const std::string& item) {
    static const char* const kFlowers[] = {"camomile", "cornflower", "rose"};
    for (int k = 0; k < 3; ++k)
      if (item.rfind(kFlowers[k], 0) == 0) return k + 1;
    return 0;
  }
  static std::string FlowerName(int kind) {
    static const char* const kFlowers[] = {"camomile", "cornflower", "rose"};
    return kind >= 1 && kind <= 3 ? kFlowers[kind - 1] : "";
  }

  // The flowers the active quest needs: the one it asks for, or those
  // whose buds its potion's recipe still lacks.
  std::set<int> WantedKinds() const {
    std::set<int> kinds;
    cQuest* quest = ActiveQuest();
    if (!quest) return kinds;
    const std::string item = quest->GetItemName().CStr();
    if (FlowerKind(item)) kinds.insert(FlowerKind(item));
    if (const int asked = PotionAsked(item)) {
      const std::string slot = "Slot" + std::to_string(asked);
      for (const auto& [bud, count] : Recipe(asked))
        if (FlowerKind(bud) && Count(bud) + Count(slot + bud) < count * quest->GetRequestedCount())
          kinds.insert(FlowerKind(bud));
    }
    return kinds;
  }

  // A tool in hand goes to the first object that takes it.
  bool UseTool(const std::string& what) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    const TString action = objects->GetActionName();
    // A potion goes into an empty slot of the magic object, never over one
    // in use: pressed on the slot's faint potion (its light while the
    // pointer is on it).
    if (PotionTool(action.CStr())) {
      const int empty = Count("magic_object_slot_1") == 0 ? 1 : 2;
      for (cGameObject* o : objects->GetObjects())
        if (const auto* magic = dynamic_cast<const cGardenMagicObject*>(o);
            magic && o->GetActionTags().count(action))
          return ClickPicture(o, {magic->GetPreview(empty - 1).get(), magic->GetLight(empty - 1).get()},
                              what + " on the magic object's slot " + std::to_string(empty),
                              [empty] { return Count("selected_slot") == empty; });
      return false;
    }
    if (action == TString("SellFlower")) {
      cGameWindow* garden = GardenWindow();
      const cGameObject* plant = garden ? SellablePlant(garden, sellFor_) : nullptr;
      return plant && ClickObject(plant, what + " on an unneeded flower");
    }
    // A flower goes into a bed that shows dug earth and no plant, a spade
    // into one that shows its weeds (any bed takes either tool: an undug
    // one answers a flower with a notice to dig first).
    const bool planting = PlantingTool(action.CStr()), digging = DiggingTool(action.CStr());
    for (cGameObject* o : objects->GetObjects()) {
      if (!o->GetActionTags().count(action)) continue;
      if (const auto* bed = dynamic_cast<const cPlantBed*>(o)) {
        if (planting && (!bed->IsDug() || bed->GetCurrentPlant())) continue;
        if (digging && bed->IsDug()) continue;
      }
      if (ClickObject(o, what + " on " + o->GetClassName())) return true;
    }
    return false;
  }

  // A living plant to make room for the flower kind: one of a flower the
  // quest does not need, else one of the needed flower that grows in the
  // most beds when that is at least two more than kind's; the lowest level
  // first.
  const cPlantedFlower* SellablePlant(cGameWindow* garden, int kind) const {
    const std::set<int> wanted = WantedKinds();
    std::map<int, std::vector<const cPlantedFlower*>> living;
    for (const auto& bed : garden->GetBeds())
      if (cProductivePlant* p = bed->GetCurrentPlant())
        if (p->IsKindOf(cPlantedFlower::TypeId())) {
          const auto* flower = static_cast<const cPlantedFlower*>(p);
          if (!flower->IsDead() && flower->GetId() <= 3) living[flower->GetId()].push_back(flower);
        }
    auto lowest = [](const std::vector<const cPlantedFlower*>& plants) {
      const cPlantedFlower* best = nullptr;
      for (const cPlantedFlower* p : plants)
        if (!best || p->GetLevel() < best->GetLevel()) best = p;
      return best;
    };
    std::vector<const cPlantedFlower*> unneeded;
    int crowded = 0;
    for (const auto& [id, plants] : living) {
      if (!wanted.count(id))
        unneeded.insert(unneeded.end(), plants.begin(), plants.end());
      else if (id != kind && (!crowded || plants.size() > living[crowded].size()))
        crowded = id;
    }
    if (!unneeded.empty()) return lowest(unneeded);
    if (crowded && living[crowded].size() >= living[kind].size() + 2) return lowest(living[crowded]);
    return nullptr;
  }

  void Shop(cGameWindow* garden, uint64_t now) {
    // A purchase pressed to be refused is judged before anything else.
    if (probe_.Busy()) return;
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    const std::string action = objects ? objects->GetActionName().CStr() : "";
    const int g = Count("curr_garden");
    if (pricesOf_ != g) {
      prices_ = ReadPrices(g);
      pricesOf_ = g;
      if (prices_.plants.empty()) return void(Fail("no flower prices in the garden's screen script"));
    }
    // A tool picked up is used at once.
    // A tool that finds nothing to take it for a few seconds is put down
    // (the right button).
    if (!action.empty() && action != "ShopClick" && action != "NullAction" && action != "GameClick") {
      if (now > toolSince_ + 3000) {
        input_.RightPress(pointer_);
        Remember(std::to_string(now) + " ms: put the tool " + action + " down");
        toolSince_ = now;
        nextActAt_ = now + 500;
        return;
      }
      UseTool(action);
      return;
    }
    toolSince_ = now;
    cQuest* quest = ActiveQuest();
    if (quest && !boardSeenThisShop_ &&
        (quest->GetState() == cQuest::kAvailable ||
         (quest->GetState() == cQuest::kAccepted && quest->IsItemCollected()))) {
      if (ClickWindow(garden, "new_quest")) {
        boardSeenThisShop_ = true;
        return;
      }
    }
    const std::string item = quest ? quest->GetItemName().CStr() : "";
    const int money = Count("money");
    // The flower to plant: the one the quest asks for when it grows here,
    // else the first one open.
    // For a potion, the flower of a bud its recipe still lacks that grows
    // in the fewest beds, so that every bud of the recipe comes.
    std::map<int, int> beds;
    for (const auto& bed : garden->GetBeds())
      if (cProductivePlant* p = bed->GetCurrentPlant())
        if (p->IsKindOf(cPlantedFlower::TypeId()) && !static_cast<cPlantedFlower*>(p)->IsDead())
          ++beds[static_cast<cPlantedFlower*>(p)->GetId()];
    int kind = FlowerKind(item);
    if (const int asked = PotionAsked(item)) {
      const std::string slot = "Slot" + std::to_string(asked);
      for (const auto& [bud, count] : Recipe(asked)) {
        const int k = FlowerKind(bud);
        if (!k || Count("lock_" + FlowerName(k) + "_lvl_1") != 0 ||
            Count(bud) + Count(slot + bud) >= count * quest->GetRequestedCount())
          continue;
        if (kind == 0 || FlowerKind(item) == kind || beds[k] < beds[kind]) kind = k;
      }
    }
    if (!kind || Count("lock_" + FlowerName(kind) + "_lvl_1") != 0) kind = 0;
    for (int k = 1; k <= 3 && !kind; ++k)
      if (Count("lock_" + FlowerName(k) + "_lvl_1") == 0 && prices_.plants.count(k)) kind = k;
    const int plantPrice = prices_.plants.count(kind) ? prices_.plants[kind] : 1 << 20;
    int dugEmpty = 0, undug = 0, living = 0;
    for (const auto& bed : garden->GetBeds()) {
      if (!bed->IsDug())
        ++undug;
      else if (!bed->GetCurrentPlant())
        ++dugEmpty;
      else if (!bed->GetCurrentPlant()->IsKindOf(cPlantedFlower::TypeId()) ||
               !static_cast<cPlantedFlower*>(bed->GetCurrentPlant())->IsDead())
        ++living;
    }
    if (living >= plantCap_) dugEmpty = undug = 0;
    // The laboratory once a shop: for the potion asked, or to sell buds.
    const int potion = quest && quest->GetState() == cQuest::kAccepted ? PotionAsked(item) : 0;
    if (!labThisShop_ && ((potion && Count(item) < quest->GetRequestedCount()) ||
                          ((MoneyShort() || StorageHalfFull()) && !SpareBuds(item).empty()))) {
      if (ClickWindow(garden, "btn_laboratory")) {
        labThisShop_ = true;
        labPresses_ = labSales_ = 0;
        return;
      }
    }
    // A potion for an open, empty slot of the magic object: the water
    // potion first, then the harvest's, then the bugs'.
    static const char* const kPotionLocks[] = {"", "lock_potion_harvest", "lock_potion_bugs",
                                               "lock_potion_water"};
    const int magicLevel = Count("lvl_magic_object");
    const int slot1 = Count("magic_object_slot_1"), slot2 = Count("magic_object_slot_2");
    if ((magicLevel >= 2 && slot1 == 0) || (magicLevel == 3 && slot2 == 0))
      for (int potionKind : {3, 1, 2}) {
        if (Count(kPotionLocks[potionKind]) != 0 || slot1 == potionKind || slot2 == potionKind) continue;
        const int price =
            static_cast<int>(prices_.potions.size()) >= potionKind ? prices_.potions[potionKind - 1] : 0;
        const std::string button = "btn_potion_" + std::to_string(potionKind);
        if (price > 0 && money >= price + 2 * (prices_.dig + plantPrice) &&
            ButtonReady(garden, button, now)) {
          ClickWindow(garden, button.c_str());
          ReadThePriceFirst();
          return;
        }
      }
    // An upgrade the shop offers, when the money covers it with enough left
    // for two more beds and flowers (the magic object's once a potion is
    // sold).
    for (const char* building : {"magic_object", "fountain", "water_barrel", "storage"}) {
      const int level = Count(std::string("lvl_") + building);
      auto price = prices_.upgrades.find(building);
      if (price == prices_.upgrades.end() || level < 1 || level > 2) continue;
      // The magic object's slot is of no use while no potion is sold.
      if (building == std::string("magic_object") && Count("lock_potion_harvest") != 0 &&
          Count("lock_potion_bugs") != 0 && Count("lock_potion_water") != 0)
        continue;
      const std::string badge = std::string("badge_") + building;
      if (money >= price->second[level - 1] + 2 * (prices_.dig + plantPrice) &&
          ButtonReady(garden, badge, now)) {
        ClickWindow(garden, badge.c_str());
        ReadThePriceFirst();
        return;
      }
    }
    // A flower the quest needs that grows in fewer than half the living
    // beds, with no bed to spare: a plant of a flower it does not need is
    // sold to make room.
    if (kind && beds[kind] * 2 < living && dugEmpty == 0 && (undug == 0 || living >= plantCap_) &&
        SellablePlant(garden, kind) && ButtonReady(garden, "btn_sell_flower", now)) {
      sellFor_ = kind;
      ClickWindow(garden, "btn_sell_flower");
      return;
    }
    const std::string plantButton = "btn_plant_" + std::to_string(kind);
    if (kind && dugEmpty > 0 && money >= plantPrice && ButtonReady(garden, plantButton, now)) {
      ClickWindow(garden, plantButton.c_str());
      ReadThePriceFirst();
      return;
    }
    if (kind && dugEmpty == 0 && undug > 0 && money >= prices_.dig + plantPrice &&
        ButtonReady(garden, "btn_remove_weed", now)) {
      ClickWindow(garden, "btn_remove_weed");
      ReadThePriceFirst();
      return;
    }
    if (TryRefusal(garden)) return;
    if (ClickWindow(garden, "start_day")) {
      boardSeenThisShop_ = labThisShop_ = false;
      return;
    }
  }

  // A shop button not pressed in the last few seconds (a press that changed
  // nothing is not repeated at once).
  // A press that took money (a purchase made) may follow at once.
  bool ButtonReady(cGameWindow* garden, const std::string& name, uint64_t now) {
    if (!Clickable(garden, name.c_str())) return false;
    auto it = buttonAt_.find(name);
    if (it != buttonAt_.end() && it->second.first + 3000 > now && it->second.second == Count("money"))
      return false;
    buttonAt_[name] = {now, Count("money")};
    return true;
  }

  // The buds held beyond what the quest asks for.
  static std::vector<std::string> SpareBuds(const std::string& asked) {
    std::vector<std::string> spare;
    for (int k = 1; k <= 3; ++k)
      for (int level = 1; level <= 3; ++level) {
        const std::string bud = FlowerName(k) + "_bud_" + std::to_string(level);
        if (bud != asked && Count(bud) > 0) spare.push_back(bud);
      }
    return spare;
  }
  static int PotionAsked(const std::string& item) {
    return item.rfind("potion_", 0) == 0 ? std::atoi(item.c_str() + 7) : 0;
  }
  static bool StorageHalfFull() { return Count("bud_collected") * 2 >= Count("storage_capacity"); }
  static bool StorageFull() { return Count("bud_collected") >= Count("storage_capacity"); }
  static bool BarrelFull() { return Count("water") >= Count("waterbarrel_capacity"); }
  bool MoneyShort() const {
    int cheapest = 1 << 20;
    for (const auto& [kind, price] : prices_.plants) cheapest = std::min(cheapest, price);
    return Count("money") < prices_.dig + cheapest;
  }

  // The buds a potion's recipe takes, as the laboratory showed it.
  std::map<std::string, int> Recipe(int potion) const {
    auto it = recipes_.find(potion);
    return it == recipes_.end() ? std::map<std::string, int>() : it->second;
  }

  // The laboratory's tutorial, as a player who follows it: its OK, and the
  // first potion its recipe steps point at (the pointer on it shows the
  // recipe, a press brews it). At most 20 presses a garden.
  bool LabTutorial(TWindow* top) {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    if (!overlay || !overlay->GetCurrentHint()) return false;
    if (!overlay->IsCovered() && StillReading(overlay, clock_.GetMilliseconds())) return true;
    if (ClickWindow(overlay, "hint_ok")) return true;
    const std::string hint = overlay->GetCurrentHint()->GetName().CStr();
    if (hint.rfind("hint_potion_make", 0) != 0 && hint.rfind("hint_click_potion", 0) != 0) return false;
    int& presses = labTutorialPresses_[Count("curr_garden")];
    if (presses >= 20 || !ClickWindow(top, "buttonSlot1")) return false;
    ++presses;
    note_ += " for the laboratory's tutorial";
    return true;
  }

  void Laboratory(TWindow* top) {
    if (LabTutorial(top)) return;
    // The recipes, read off the laboratory's slots.
    if (auto* screen = dynamic_cast<cSellScreen*>(top->FindChild(TString("sell_screen"), -1)))
      for (size_t n = 0; n < screen->GetSlots().size(); ++n) {
        std::map<std::string, int>& recipe = recipes_[static_cast<int>(n) + 1];
        recipe.clear();
        for (const auto& [item, count] : screen->GetSlots()[n].recipe) recipe[item.CStr()] = count;
      }
    cQuest* quest = ActiveQuest();
    const std::string item =
        quest && quest->GetState() == cQuest::kAccepted ? quest->GetItemName().CStr() : "";
    const int potion = PotionAsked(item);
    if (potion && Count(item) < quest->GetRequestedCount()) {
      // A press puts the held buds the slot still lacks into it; the
      // potion is made once its recipe is full.
      const std::string slot = "Slot" + std::to_string(potion);
      bool lacking = false;
      for (const auto& [bud, count] : Recipe(potion))
        if (Count(bud) > 0 && Count(slot + bud) < count) lacking = true;
      if ((lacking || Clickable(top, ("glow_" + slot).c_str())) && labPresses_ < 20) {
        ++labPresses_;
        ClickWindow(top, ("button" + slot).c_str());
        return;
      }
    }
    // Buds beyond what the quest's potion takes (with two to spare) are sold
    // when money is short or the storage half full.
    const std::map<std::string, int> recipe = Recipe(potion);
    const int wanted = potion ? quest->GetRequestedCount() : 0;
    // Once selling, every such bud goes, so that the next day's buds have
    // room.
    if ((MoneyShort() || StorageHalfFull() || labSales_ > 0) && labSales_ < 200)
      for (const std::string& bud : SpareBuds(item))
        if ((!recipe.count(bud) || Count(bud) > recipe.at(bud) * wanted + 2) &&
            ClickWindow(top, ("sell_" + bud + "_sell_1").c_str())) {
          ++labSales_;
          return;
        }
    ClickWindow(top, "lab_close");
  }

  std::unique_ptr<PlayerInput> owned_;
  PlayerInput& input_;
  TManualTimeSource& clock_;
  std::string name_;
  LogTail logTail_;
  std::function<bool()> done_;
  bool quitting_ = false;
  uint64_t quitAskedAt_ = 0;
  bool typed_ = false;
  bool creditsSeen_ = false;
  std::string lastTop_;  // the dialog on top at the last decision, and since when
  uint64_t topSince_ = 0;
  int chosenGarden_ = 0;  // the garden last chosen on the map
  bool boardSeenThisShop_ = false, labThisShop_ = false;
  std::map<int, int> gatesBoardOpened_;  // board openings in a finished garden
  int labPresses_ = 0, labSales_ = 0;
  int sellFor_ = 0;  // the flower a plant is sold to make room for
  Pending pending_;
  std::function<void(const ObjectPress&)> watchPresses_;
  PestAim pestAim_;
  std::optional<thornmere_test::DrawnScene> scene_;  // the screen of this wait, once looked at
  uint64_t nextActAt_ = 0;
  TPoint pointer_{-1, -1};
  std::string note_ = "none";
  Signature signature_;
  bool looked_ = false;
  bool gardenLooked_ = false;
  cGameWindow* gardenWindow_ = nullptr;
  uint64_t lastChange_ = 0, lastLook_ = 0;
  std::string failure_;
  std::vector<std::string> acts_;
  std::map<int, GardenRecord> records_;
  int lowestMoney_ = 1 << 30;
  int garden_ = 0;
  int lastPhase_ = -1;
  int plantCap_ = 4, capGarden_ = 0, lostAtDawn_ = 0;
  // What is kept about the garden's objects, by ObjectKeys' numbers.
  ObjectKeys keys_;
  uint64_t Key(const cGameObject* o) { return keys_.Of(o, o->WatchAlive()); }
  std::set<uint64_t> deadPlants_, whacked_, counted_, bitten_;
  // Each pest's hit points at the last look, and the game time of the
  // latest press at a pest not yet judged (0: none).
  std::map<uint64_t, int> pestHitPoints_;
  uint64_t pestPressAt_ = 0;
  bool pestPressOff_ = false;  // that press off the pest's picture
  // Where each pest was drawn, look by look (DrawTrails).
  std::map<uint64_t, std::deque<std::pair<uint64_t, TPoint>>> trails_;
  std::map<uint64_t, uint64_t> cooldown_;
  std::map<std::string, std::pair<uint64_t, int>> buttonAt_;  // press time, money then
  Prices prices_;
  VisitLog visits_;
  HandInLedger ledger_;
  RefusalProbe probe_;
  int checkedGarden_ = 0;
  std::map<int, std::map<std::string, int>> recipes_;
  int pricesOf_ = 0;
  uint64_t toolSince_ = 0, arrowAt_ = 0;
  // The card in sight at the latest look ("" for none) and since when.
  std::string cardSeen_;
  uint64_t cardSeenAt_ = 0;
  // The card being read and since when.
  std::string readCard_;
  std::set<std::string> unanswered_;
  uint64_t readSince_ = 0;
  // The pace of the hands (Pace).
  Pace pace_;
  std::mt19937 aimRandom_;
  uint64_t lastPressAt_ = 0;
  // What the reaction time is counted from: the dialog on top, the
  // garden's phase (-1 without one), the quest board up and the hint shown.
  struct Seen {
    TString top, hint;
    int phase = -1;
    bool board = false;
  };
  Seen seen_;
  uint64_t seenSince_ = 0;
  std::map<uint64_t, uint64_t> offeredSince_;
  std::map<int, int> labTutorialPresses_;  // by garden
  // The money's ledger and what it reads (MoneyLedger).
  MoneyLedger money_;
  cGameWindow* ledgerWindow_ = nullptr;
  int ledgerGarden_ = 0;
  uint64_t flyTextSerial_ = 0;
  std::string lastShopTip_;           // the shop's tip at the last press
  std::string toolAction_;            // the action in hand at the last look
  std::string toolShown_, toolWhat_;  // the tool taken up: its tip and name
  std::string lastTool_;              // the last tool taken up
  std::set<uint64_t> sellPlants_;     // the plants when the sell tool was used
  std::string handInTerms_;           // the board's terms at the hand-in's press
  // The laboratory's sales pressed and not yet seen made (their coins).
  struct LabSale {
    std::shared_ptr<bool> made;
    TPoint button;
    uint64_t due;
  };
  std::vector<LabSale> pressedSales_;
  uint64_t labFlightSerial_ = 0;
  // The pests of the day under way (WatchPests).
  bool pestDay_ = false, pestDayFull_ = false;
  float pestDayLength_ = 0;
  uint64_t pestDayStart_ = 0;
  int pestsCame_ = 0;
  std::set<uint64_t> pestsPresent_;
  // Since when the finished garden's gates have been seen shut.
  uint64_t gatesShutSince_ = 0;
};

}  // namespace campaign
