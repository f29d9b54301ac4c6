// cCursorManager: the mouse cursor the game draws itself.
//
// The system pointer is hidden; in its place the manager keeps a few sprites
// that follow the mouse: the cursor image (default or hover, with a pressed
// look while the left button is held), an action image beneath it (the tool
// the player holds), an additive "might" aura that turns while its time
// runs, and a particle trail that screens request. The game's main loop
// hands it every platform event before the window manager sees the event;
// the topmost overlay window draws it last in every frame.
//
// Image numbers: 1 the default arrow, 2 the hover hand. A choice made while
// the left button is held waits for the release.
//
// Which of the two shows is decided in one place, once per update
// (DecideImage, run by the manager's task on the platform's task list
// before every frame drawn and every kDecideMs between): the hand while a
// button of the window tree has the pointer, else while the game object the
// pointer rests on shows it (cGameObject::ShowsHand of the object manager's
// pointed object), else the arrow. Buttons, pictures and garden things only
// say whether they have the pointer or show the hand; none of them switches
// the image, so that leaving one for another never takes the hand from the
// other.
//
// Action cursors come from "cursor/config.xml": a root element "cursor"
// whose children name the cursors; each has "tex" (a texture resource) and
// "off" (the draw offset, two reals). A broken or missing file leaves no
// action cursors; a missing picture leaves its sprite empty (both logged).
//
// While it lives it binds the script globals "SetCursorAllowed" (boolean),
// "CR_SwitchToDefault", "CR_ShowEffect" and "CR_HideEffect". Main thread
// only.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/ui/game_messages.h"

class TFxSprite;
class TLuaBindingScope;
class TTexture;
class TXmlNode;
class cSpriteExt;
struct TPlatformEvent;

// One action cursor: the texture resource and the draw offset (the image
// point placed on the cursor's hot spot).
struct cActionCursor {
  TString texture;
  TVec2 offset;
};

using cActionCursorMap = std::map<TString, cActionCursor, TStringLess>;

// Reads the action cursors of a parsed "cursor/config.xml" into *out
// (emptied first). A later element of a name replaces the earlier one; an
// element without "tex" is skipped. False (logged, *out empty) when the
// document has no "cursor" root. source names the file in log lines.
bool ReadActionCursors(const TXmlNode& document, cActionCursorMap* out, const TString& source);

class cCursorManager {
 public:
  // Image numbers and the slots kept for them.
  static constexpr int kDefaultImage = 1;
  static constexpr int kHoverImage = 2;
  static constexpr int kImageSlots = 4;
  // Sprite layers: the cursor, the action image under it (a child of the
  // cursor sprite), the aura and the trail.
  static constexpr int kCursorLayer = 10;
  static constexpr int kActionLayer = -2;
  static constexpr int kAuraLayer = -3;
  static constexpr int kTrailLayer = kCursorLayer - 1;
  // Where the aura sits relative to the pointer.
  static constexpr int kAuraDx = 6;
  static constexpr int kAuraDy = 13;
  // The aura turns by this many degrees a second.
  static constexpr float kAuraDegreesPerSecond = 45.0f;
  // The image is decided at least this often between frames.
  static constexpr int kDecideMs = 10;

  static constexpr const char* kConfigFile = "cursor/config.xml";
  static constexpr const char* kTrailScript = "fx/main_menu/cursor_particles.lua";
  static constexpr const char* kTrailPool = "menucursor";

  // Makes the manager unless it exists (its deletion also runs at exit).
  static cCursorManager* Create();
  // The manager, made first when there is none.
  static cCursorManager* GetInstance();
  // The manager or null; never makes one.
  static cCursorManager* FindInstance();
  // Deletes the manager; nothing when there is none.
  static void Destroy();

  ~cCursorManager();
  cCursorManager(const cCursorManager&) = delete;
  cCursorManager& operator=(const cCursorManager&) = delete;

  // Every platform event but the quit event: button down and up, moves and
  // the pointer leaving the window act; the rest is ignored.
  void HandleEvent(const TPlatformEvent& event);

  // The wanted image; shown at once unless the button is held.
  void SelectCursor(int image);
  void SwitchToHover() { SelectCursor(kHoverImage); }
  void CR_SwitchToDefault() { SelectCursor(kDefaultImage); }
  // The one choice of the image from what is under the pointer: a button
  // of the window tree that has it (window_hand.h) first, else the object
  // the registered object manager has the pointer resting on, when it shows
  // the hand. Selects the image only when it differs from the one wanted.
  void DecideImage();

  // Shows the action cursor of the name; the empty name hides the action
  // image; a name that is not configured changes nothing.
  void SetActionCursor(const TString& name);

  // Shows or hides the cursor sprite, then re-evaluates the trail.
  void SetVisible(bool visible);
  // Whether the cursor may show; takes effect at the next mouse move.
  void SetCursorAllowed(bool allowed) { allowed_ = allowed; }
  bool IsCursorAllowed() const { return allowed_; }

  // One more or one fewer request for the particle trail (not clamped).
  void CR_ShowEffect();
  void CR_HideEffect();
  // The trail runs exactly while the cursor sprite is visible and the
  // requests are above 0.
  void UpdateTrail();

  // Shows the aura with the texture, turning, for the seconds given.
  void StartMight(const TString& textureName, float seconds);
  bool IsMightActive() const { return mightLeft_ > 0.0f; }
  float GetMightTimeLeft() const { return mightLeft_; }

  // Per-frame step: turns the aura and counts its time down (hidden when it
  // runs out), then re-evaluates the trail.
  void Update(float dt);
  // Draws the trail, the cursor (its action image beneath it) and the aura
  // in screen coordinates.
  void Draw();

  // ---- inspection ----
  TPoint GetMousePosition() const { return TPoint(x_, y_); }
  int GetCurrentImage() const { return current_; }
  int GetWantedImage() const { return wanted_; }
  bool IsButtonHeld() const { return buttonHeld_; }
  int GetTrailRequests() const { return trailRequests_; }
  const std::shared_ptr<cSpriteExt>& GetCursorSprite() const { return cursor_; }
  const std::shared_ptr<cSpriteExt>& GetActionSprite() const { return action_; }
  const std::shared_ptr<cSpriteExt>& GetAuraSprite() const { return aura_; }
  const std::shared_ptr<TFxSprite>& GetTrail() const { return trail_; }
  const cActionCursorMap& GetActionCursors() const { return actionCursors_; }
  // The image of a number (pressed: its pressed look); null outside 0..3.
  std::shared_ptr<TTexture> GetImage(int image, bool pressed) const;

 private:
  cCursorManager();
  void LoadCursorImages();
  void LoadActionCursors();
  std::shared_ptr<TTexture> LoadTexture(const TString& name);
  // Logs a missing picture once per name.
  void WarnMissing(const TString& texture);
  void OnButtonDown();
  void OnButtonUp();
  void OnMouseMove(int x, int y);
  void OnMouseLeave();

  std::shared_ptr<cSpriteExt> cursor_;
  std::shared_ptr<cSpriteExt> action_;
  std::shared_ptr<cSpriteExt> aura_;
  std::shared_ptr<TFxSprite> trail_;
  int x_ = 0;
  int y_ = 0;
  std::shared_ptr<TTexture> images_[kImageSlots];
  TVec2 hotSpots_[kImageSlots];
  std::shared_ptr<TTexture> pressedImages_[kImageSlots];
  int current_ = 0;
  int wanted_ = kDefaultImage;
  bool buttonHeld_ = false;
  bool allowed_ = true;
  int trailRequests_ = 0;
  float mightLeft_ = 0.0f;
  cActionCursorMap actionCursors_;
  std::set<TString, TStringLess> warned_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
