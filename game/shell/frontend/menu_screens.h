// The front end's screens that hand the mouse to the game-object manager:
// the main menu ("MainMenu"), the world map ("Map") and the trophy room
// ("ScreenTrophy"). Their looks, buttons and click scripts live in their
// dialogs; these classes prepare the screen when it is built, keep the
// manager's command queue running every 10 ms and request the cursor's
// particle trail for exactly as long as they exist.
//
// TMainMenu starts the menu music, allows the drawn cursor, removes a garden
// screen ("GameWindow") left in the window tree, greets the current player
// in "welcome" and "shadow_welcome" with the name as it stands, never read
// as escapes of the string table (hiding them and "changeplayer" when
// nobody plays), hides "moregames" without "xsell/xsell.xml", takes the
// keyboard focus, runs its updates on the clock of the timer ("panels",
// "UI") and binds "SetWelcomeName". While the setting "cheatmode" is on,
// releasing O or Z marks every garden started or finished, R reloads the
// current sector's resources and T awards every trophy.
//
// cMap removes a garden screen, plays the map music, detaches the hints,
// gives each finished garden's button ("btn_world_N", progress 2) its
// finished pictures and, on its first update, presses the button of the
// garden the game comes from ("curr_garden", then set to 0). Once its
// parent is the top modal window it runs "kQuitConfirmShowed = false;" once.
//
// cScreenTrophy makes a fresh "UIClick" the manager's current action and
// passes only pointer movement on.
//
// When the pointer leaves the game's window while one of these screens is
// on top, the manager is told the pointer is nowhere: the button it lit goes
// back to its plain picture (the window library tells only the windows that
// asked for the leave, and these screens hand the pointer on).
//
// Every manager is looked up when needed; a missing one is skipped.
#pragma once

#include <functional>
#include <memory>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TLuaBindingScope;
class cButtonVisual;

// The players as the menu greets them: how many there are and the current
// one's name. The game's player profiles answer through this once the game
// sets it; unset, nobody plays.
struct cMenuPlayers {
  std::function<int()> count;
  std::function<TString()> currentName;
};
void SetMenuPlayers(cMenuPlayers players);

// A trail request held for a screen's lifetime: given back only to the
// cursor manager it was made with.
class cTrailRequest {
 public:
  cTrailRequest();
  ~cTrailRequest();
  cTrailRequest(const cTrailRequest&) = delete;
  cTrailRequest& operator=(const cTrailRequest&) = delete;

 private:
  void* manager_ = nullptr;
};

// Held for a screen's lifetime: the pointer's leaving the game's window,
// while the screen's dialog is on top, leaves the object the manager
// hovers.
class cPointerLeftWatch {
 public:
  explicit cPointerLeftWatch(TWindow* screen);
  ~cPointerLeftWatch();
  cPointerLeftWatch(const cPointerLeftWatch&) = delete;
  cPointerLeftWatch& operator=(const cPointerLeftWatch&) = delete;

 private:
  class Listener;
  std::unique_ptr<Listener> listener_;
};

class TMainMenu : public TWindow {
 public:
  static constexpr const char* kCheatSound = "audio/sfx/main_menu/cheat.ogg";

  TMainMenu();
  ~TMainMenu() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TMainMenu::Creator; }
  const char* ClassName() const override { return "TMainMenu"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }

  void PostCreate(TWindowStyle* style) override;
  bool Update() override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;
  bool OnKeyUp(uint8_t key) override;

  // Shows the greeting for the current player, or hides it without one.
  void SetWelcomeName();

 private:
  cTrailRequest trail_;
  cPointerLeftWatch pointerLeft_{this};
  std::unique_ptr<TLuaBindingScope> bindings_;
};

class cMap : public TWindow {
 public:
  static constexpr int kGardens = 5;

  cMap();
  ~cMap() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cMap::Creator; }
  const char* ClassName() const override { return "cMap"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }

  void PostCreate(TWindowStyle* style) override;
  bool Update() override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;

  // The world button of garden 1 .. 5: the child "btn_world_N", looked up
  // on each use (a button its scripts deleted is never reached); null when
  // the style lacks it or it is no picture button.
  cButtonVisual* GetWorldButton(int garden);

 private:
  cTrailRequest trail_;
  cPointerLeftWatch pointerLeft_{this};
  bool firstUpdatePending_ = false;
  bool quitResetPending_ = true;
};

class cScreenTrophy : public TWindow {
 public:
  static constexpr const char* kActionName = "UIClick";

  cScreenTrophy();
  ~cScreenTrophy() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cScreenTrophy::Creator; }
  const char* ClassName() const override { return "cScreenTrophy"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }

  void PostCreate(TWindowStyle* style) override;
  bool Update() override;
  bool OnMouseDown(const TPoint*) override { return false; }
  bool OnMouseUp(const TPoint*) override { return false; }
  bool OnMouseMove(const TPoint* point) override;

 private:
  cTrailRequest trail_;
  cPointerLeftWatch pointerLeft_{this};
};

// Deletes the garden screen ("GameWindow") wherever it is in the window
// tree; nothing when there is none.
void RemoveGardenScreen();
