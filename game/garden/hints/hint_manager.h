// cHintManager: every hint of "config/hints.xml", in document order (all
// hints of the first tutorial, then those of the second, ...).
//
// The garden screen attaches the hints to the game-variable store when a
// garden starts and detaches them when it ends (so does the map). Game code
// and scripts force a named hint onto the overlay ("HM_ForceHint") and show
// single arrows ("HM_ShowArrow"); both globals live in the window manager's
// script while the manager does.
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

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "game/garden/hints/hint_wrapper.h"

class TLuaBindingScope;
class TXmlNode;
class cWndOverlay;
struct lua_State;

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

  // Forwarded to the overlay (nothing without one).
  void ShowHint(cHintWrapper* hint);
  void ClearHint();
  // The first hint of that name: placed at (x, y), shown on the overlay and
  // activated (no arrows, no conditions tested). Nothing for an unknown name.
  void HM_ForceHint(TString name, int x, int y);
  // The overlay's arrow of that name, at (x, y), turned by angle degrees.
  void HM_ShowArrow(TString name, int x, int y, float angle);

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
  // The named hint forced to its garden place for a thing at x targetX.
  void ForceGardenHint(const TString& name, int targetX);

  // The days of a garden: a day's start puts the hint showing aside (its
  // panel and arrows go, its state stays); the next shop shows it again with
  // its arrows when it is still shown and its activation still holds. A
  // day's end clears the overlay: the day's hints are gone at dusk.
  void SetAsideForDay();
  void ResumeAfterDay();
  void EndOfDay();
  // Clears the overlay when the hint of that name is the one showing (a hint
  // about a plant that has just died, say); nothing else changes.
  void CloseIfShowing(const TString& name);
  // Clear the overlay, then every hint in order starts (stops) listening.
  void AttachHints();
  void DetachHints();

  const std::vector<std::unique_ptr<cHintWrapper>>& GetHints() const { return hints_; }
  // The first hint of the name, or null.
  cHintWrapper* FindHint(const TString& name) const;

 private:
  cHintManager(const TXmlNode& document, lua_State* L);
  void Read(const TXmlNode& document);

  std::vector<std::unique_ptr<cHintWrapper>> hints_;
  cWndOverlay* overlay_ = nullptr;
  std::unique_ptr<TLuaBindingScope> bindings_;
  // The name of the hint a day put aside, empty when none.
  TString asideForDay_;
};

// The window manager's script state, or null.
lua_State* WindowManagerState();
