// cWndOverlay: the full-screen window above every other that shows the
// current hint's panel and the hint arrows, and draws the game's cursor last
// of all.
//
// The game's main function makes it once, adds it to the window manager's
// overlays and fills it with the panel by running "scripts/hint.lua" with the
// overlay as parent. The panel is the child "hint" (found at any depth), with
// "text" (a text window) for the hint's text, "skip_tutorial" and
// "txt_skip_tutorial" shown only for hints that offer the skip, and
// "skip_frame" shown only for hints with a close control. Missing or
// wrong-kind children are skipped (logged once each).
//
// The arrows are the animated sprites of the "arrows" section of
// "config/hints.xml" (child name = arrow name; "tex_name" the animated
// texture, "anim" the animation started at once); an arrow shown stays on
// the list of shown arrows until the panel is cleared.
//
// Script functions while it lives: "HM_HintOkPress", "HM_HintSkipPress",
// "HM_HideHint", "HM_RestoreHint" and "HM_SetMouseProcessing" (flag). While
// mouse processing is on, the overlay hands every mouse press, release and
// move to the garden's object manager as well (the point unchanged); it
// never keeps an event, so the windows below still get it. Hiding the hint
// hides the cursor's might aura too; restoring it shows the aura again while
// it has time left.
//
// It draws over its children: the arrows, then the game's cursor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TLuaBindingScope;
class TXmlNode;
class cAnimatedSpriteExt;
class cHintWrapper;
struct lua_State;

class cWndOverlay : public TWindow {
 public:
  using ArrowMap = std::map<TString, std::shared_ptr<cAnimatedSpriteExt>, TStringLess>;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cWndOverlay::Creator; }

  // 1024 x 768; reads the arrows from "config/hints.xml" and binds the
  // script functions in the window manager's script.
  cWndOverlay();
  // The same from a parsed document, binding into L (may be null).
  cWndOverlay(const TXmlNode& document, lua_State* L);
  ~cWndOverlay() override;

  const char* ClassName() const override { return "cWndOverlay"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }
  void Draw() override;
  void PostDraw() override;
  bool Update() override { return false; }
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;

  // Makes the hint current and shows the panel centred on its position with
  // its text and its skip and close controls. A hint other than the current
  // one takes the panel without the arrows of the one before.
  void ShowHint(cHintWrapper* hint);
  // Hides the panel and every arrow; no current hint, no shown arrows.
  void ClearHint();
  // Shows the arrow of that name at (x, y) turned by angle degrees and adds
  // it to the shown list (an undeclared name is ignored).
  void ShowArrow(const TString& name, int x, int y, float angle);
  // Moves the arrow of that name to (x, y) (its turn and the list as they
  // are).
  void MoveArrow(const TString& name, int x, int y);
  // Hides every arrow and empties the shown list; the panel stays.
  void ClearArrows();
  // How long the current hint's panel has been in sight (shown and not
  // covered, as the frames drew it), in milliseconds; -1 while it is not.
  int64_t SightMs() const;
  // The dialogs open now (the window manager's modal stack).
  static std::size_t DialogDepth();
  // The dialogs open when the current hint was shown (now without one):
  // the screen it belongs to.
  std::size_t CardDepth() const;

  // The panel's buttons and the game's scripts.
  void HM_HintOkPress();
  void HM_HintSkipPress();
  void HM_HideHint();
  void HM_RestoreHint();
  void HM_SetMouseProcessing(bool on) { mouseProcessing_ = on; }

  cHintWrapper* GetCurrentHint() const { return current_; }
  const ArrowMap& GetArrows() const { return arrows_; }
  const std::vector<TString>& GetShownArrows() const { return shown_; }
  bool GetMouseProcessing() const { return mouseProcessing_; }
  // The panel and the arrows stand aside while something covers the screen
  // the hint was shown on: a dialog pushed over it (a question, the pause,
  // the options) or a panel that covers the garden (garden_cover.h: the quest
  // board, the welcome). They come back when it is gone. Worked out at every
  // frame.
  bool IsCovered() const { return covered_; }
  // The dialog the hint was shown on has closed: a hint that no longer
  // stands (forced there, or about that dialog) goes with it, and the next
  // card comes; one that stands stays on the screen below. Run by the hint
  // manager's update (by the frame for an overlay no manager uses).
  void FollowClosedDialog();
  // The hint manager is going away: its hints with it.
  void ForgetHints() { current_ = nullptr; }

 private:
  void ReadArrows(const TXmlNode& document);
  void BindGlobals(lua_State* L);
  // The child of that name at any depth, or null (logged once per name).
  TWindow* Part(const TString& name);
  void SetPartVisible(const TString& name, bool visible);
  void HideArrows();
  bool CoveredNow() const;
  void ApplyCover();
  // Logs a hint's panel coming into sight ("hints: \"<name>\" shown") and
  // going out of it ("... gone"), frame by frame.
  void NoteShownHint();
  // The current card came into sight: when it came by itself, a press on
  // its panel within a person's reaction time is not taken.
  void NoteCardInSight();
  // The card up goes; when this overlay is the manager's, the card waiting
  // next comes.
  void CloseAndShowNext();

  cHintWrapper* current_ = nullptr;
  // The panel is meant to show (shown and not hidden by "HM_HideHint").
  bool panelWanted_ = false;
  bool covered_ = false;
  // The hint whose panel the latest frame showed (empty: none) and the
  // platform time it came into sight.
  TString seenHint_;
  uint32_t seenSince_ = 0;
  // The current card came by itself (not while the player's own input was
  // handled).
  bool cameByItself_ = false;
  // The card the press guard was last told about while it stays in sight
  // (told once as it comes, not again as the frames note it).
  TString guardedHint_;
  // The dialogs open when the current hint was shown.
  static constexpr std::size_t kDepthUnknown = static_cast<std::size_t>(-1);
  std::size_t modalDepth_ = kDepthUnknown;
  ArrowMap arrows_;
  std::vector<TString> shown_;
  bool mouseProcessing_ = false;
  std::set<TString, TStringLess> warned_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
