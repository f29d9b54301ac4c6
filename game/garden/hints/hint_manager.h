// cHintManager: every hint of "config/hints.xml", in document order (all
// hints of the first tutorial, then those of the second, ...).
//
// The garden screen attaches the hints to the game-variable store when a
// garden starts and detaches them when it ends (so does the map). Game code
// and scripts force a named hint onto the overlay ("HM_ForceHint") and show
// single arrows ("HM_ShowArrow"); both globals live in the window manager's
// script while the manager does.
//
// One card at a time: the panel shows one hint, and a hint that asks for it
// while another is up (its activation holding, or forced) waits its turn; it
// shows when the one up has closed and it still stands (its activation
// holds, or the thing it was forced about is still there and its lesson not
// done). A card that closes by itself (its lesson done, its thing gone, or
// the screen it was forced on gone) stays until it has been in sight for
// kLeastShowMs, so that every card can be read; one the player answers (its
// OK, the tutorial's skip) goes at once. A card's arrows are its own: they
// go with it, and the arrows of a card about a thing in the garden follow
// the thing and go as soon as it does. A hint forced while its lesson is
// done (its deactivation holds) is not shown. The hints of a tutorial bound
// to a garden show only in that garden.
//
// The file: root "hints" with "tutorials" (one element per tutorial, its
// attribute "cmd_on_skip_tutorial" shared by its hints; each child element
// is a hint named after the element) and "arrows" (read by the overlay). A
// missing file, root or "tutorials" gives no hints; a hint lacking
// "activation", "deactivation" or "scripted_responce" is skipped; each is
// logged. Comments in the file are no tutorials and no hints.
//
// The manager does not own the overlay (the game's main function does).
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/garden/hints/hint_wrapper.h"

class TLuaBindingScope;
class TXmlNode;
class cGameObject;
class cWndOverlay;
struct lua_State;

// What a card about a thing in the garden is about: the thing (its life
// watched), whether it still is what the card speaks of (a bud still ripe, a
// flower still thirsty; asked only while the thing lives; empty: its life is
// enough), and the card's arrow, whose tip lies at the thing's position plus
// the offset, turned by the angle.
struct cHintSubject {
  const cGameObject* thing = nullptr;
  std::shared_ptr<const bool> alive;
  std::function<bool()> stillThere;
  bool arrow = true;
  TPoint arrowOffset;
  float arrowAngle = 0.0f;

  // The thing, with an arrow at the offset and angle.
  static cHintSubject Of(const cGameObject& thing, std::function<bool()> stillThere, TPoint arrowOffset,
                         float arrowAngle);
  // Whether there is a thing and it still is what the card speaks of.
  bool Present() const;
  // Where the arrow's tip is now; none once the thing is gone (a thing gone
  // is never read).
  std::optional<TPoint> ArrowTip() const;
};

class cHintManager {
 public:
  static constexpr const char* kFileName = "config/hints.xml";

  // Makes the manager once from "config/hints.xml", binding its globals in
  // the window manager's script; Destroy runs at exit.
  static cHintManager* Create();
  // The same from a parsed document, binding into L (may be null).
  static cHintManager* CreateFrom(const TXmlNode& document, lua_State* L);
  // The manager, made first when there is none.
  static cHintManager* GetInstance();
  // The manager or null.
  static cHintManager* FindInstance();
  // Deletes the manager (its globals become nil); nothing when there is none.
  static void Destroy();

  ~cHintManager();
  cHintManager(const cHintManager&) = delete;
  cHintManager& operator=(const cHintManager&) = delete;

  void SetOverlay(cWndOverlay* overlay) { overlay_ = overlay; }
  cWndOverlay* GetOverlay() const { return overlay_; }

  // The least time a card that closes by itself stays in sight.
  static constexpr uint32_t kLeastShowMs = 2000;

  // Forwarded to the overlay (nothing without one).
  void ShowHint(cHintWrapper* hint);
  // Takes the card up away at once (with its arrows); the cards waiting
  // stay.
  void ClearHint();
  // The first hint of that name: placed at (x, y), shown on the overlay and
  // activated (no arrows, no conditions tested), at once when no other card
  // is up (again when it is the one up), else when its turn comes. Nothing
  // for an unknown name, a hint whose lesson is done or one bound to another
  // garden.
  void HM_ForceHint(TString name, int x, int y);
  // The arrow of that name, at (x, y), turned by angle degrees: with the
  // card the last HM_ForceHint named when that one waits for its turn, else
  // on the overlay.
  void HM_ShowArrow(TString name, int x, int y, float angle);

  // A hint's activation holds: shown now, shown again (the one up), or
  // waiting for its turn.
  void HintWanted(cHintWrapper* hint);
  // A shown hint's deactivation holds: when it is the card up, it goes now
  // (answered, or not yet seen) or once it has been in sight long enough.
  void HintClosed(cHintWrapper* hint);
  // The player answers the card up (its OK or skip): what closes it while
  // this runs closes it at once.
  void Answering(bool on) { answering_ = on; }
  // The game's update of the cards, drawn or not: a card whose dialog has
  // closed goes with it when it no longer stands, the arrows of a card about
  // a thing follow it, the card whose thing has gone closes, a card closing
  // goes once it has been read, and the next one waiting comes. The manager
  // runs it from the platform's tasks (made with a platform): before every
  // frame drawn, so that a frame shows what the turns leave up, and every
  // kTickMs between frames, so that the cards move on over a screen that
  // asks for no redraw.
  void Update();
  static constexpr int kTickMs = 20;
  // The card up went with the screen it was shown on: the next one comes.
  void ShowNext();

  // The hint panel's size (the window "hint" of scripts/hint.lua).
  static constexpr int kPanelWidth = 360;
  static constexpr int kPanelHeight = 170;
  // Where the panel of a hint about something in the garden (a bud, a drop,
  // a flower, a helper plant, a building, a pest) is centred: in the band of
  // sky above the beds (the panel's top on the screen's top, its foot above
  // the highest bud of the upper row in every garden), as near above the
  // thing as the band between the quest scrolls and the storage gauge
  // allows. The arrow beside the thing links the two; a panel beside a bud
  // lay over the buds and drops of the beds next to it for a whole day.
  static void GardenHintPlace(int targetX, int& x, int& y);
  // The named hint forced to its garden place for a thing at x targetX
  // (no arrow; the card stays until its lesson is done).
  void ForceGardenHint(const TString& name, int targetX);
  // The named hint about a thing of the garden, at its garden place over
  // the thing, with the subject's arrow; it goes when the thing does. While
  // the card is up (or waits) about a thing still there, forcing it about
  // another thing changes nothing.
  void ForceGardenHint(const TString& name, const cHintSubject& subject);

  // The days of a garden: a day's start puts the hint showing and those
  // waiting aside (its panel and arrows go, its state stays); the next shop
  // shows them again with their arrows when they still stand. In a day's
  // last seconds no card starts (it would be gone before it was read): the
  // cards wait. A day's end clears the overlay: the day's cards are gone at
  // dusk, those waiting about things of the day too; a waiting hint whose
  // activation holds comes next.
  void SetAsideForDay();
  void ResumeAfterDay();
  void DayEnding();
  void EndOfDay();
  // Closes the card up when it is the hint of that name (a card about a
  // plant that has just died, say), as a card that closes by itself.
  void CloseIfShowing(const TString& name);
  // Whether the hint may show now: its tutorial's garden is the current one.
  static bool AllowedHere(const cHintWrapper& hint);
  // Clear the overlay, then every hint in order starts (stops) listening.
  void AttachHints();
  void DetachHints();

  const std::vector<std::unique_ptr<cHintWrapper>>& GetHints() const { return hints_; }
  // The first hint of the name, or null.
  cHintWrapper* FindHint(const TString& name) const;
  // The names of the cards waiting for their turn, in turn.
  std::vector<TString> GetWaiting() const;
  // The card up closes once it has been in sight long enough.
  bool IsClosing() const { return closing_ != nullptr; }

 private:
  // A card waiting for its turn: a hint whose activation held, or one
  // forced (at its place, with its arrows, about its subject when it has
  // one), and the screen it belongs to (the dialogs open when it asked).
  struct Turn {
    cHintWrapper* hint = nullptr;
    std::size_t depth = 0;
    bool forced = false;
    int x = 0, y = 0;
    bool about = false;
    cHintSubject subject;
    std::vector<cHintArrow> arrows;
  };

  cHintManager(const TXmlNode& document, lua_State* L);
  void Read(const TXmlNode& document);
  cHintWrapper* Current() const;
  // Whether the turn still stands.
  bool Stands(const Turn& turn) const;
  // Whether the turn's screen lies under a dialog opened since.
  static bool Buried(const Turn& turn);
  // A turn of the card up, to show it again later.
  Turn TurnOfCurrent() const;
  // The card up belongs to a screen a dialog now covers, and a card of
  // that dialog waits: the card up steps back into the line and that one
  // comes.
  void MakeWayForTheDialogOnTop();
  // The turn's card up now.
  void Take(Turn turn);
  // A forced card: up now, or waiting (replacing its own earlier turn
  // unless that one's thing is still there).
  void Force(Turn turn);
  // The card up goes now: no current card, the next one comes.
  void CloseNow();
  // Whether the card up has been in sight long enough to go (or was never
  // seen).
  bool ReadLongEnough() const;

  std::vector<std::unique_ptr<cHintWrapper>> hints_;
  cWndOverlay* overlay_ = nullptr;
  std::unique_ptr<TLuaBindingScope> bindings_;
  // The cards a day put aside, in turn.
  std::vector<Turn> asideForDay_;
  std::deque<Turn> waiting_;
  // The card up when it was forced about a thing (about_), and that thing.
  bool about_ = false;
  cHintSubject subject_;
  // The card up, closing once it has been read; null when none is.
  cHintWrapper* closing_ = nullptr;
  bool answering_ = false;
  bool dayEnding_ = false;
  // The hint the last HM_ForceHint named while it waits its turn.
  cHintWrapper* lastForced_ = nullptr;
};

// The window manager's script state, or null.
lua_State* WindowManagerState();
