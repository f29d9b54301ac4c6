// TWindow: the base of everything shown on screen. A window is a rectangle
// in its parent's coordinates (right and bottom exclusive) with a name, flag
// bits, an ordered list of owned children (front = topmost) and an optional
// timer. The window manager owns the tree through its modal stack, feeds it
// events and messages and draws it.
//
// Ownership: a window owns its children. A window ends through the window
// manager's deferred deletion (DeleteWindowLater) or through TWindow::Destroy,
// which deletes the children before the window's own destructor runs; a
// plain `delete` is safe too (the window unlinks itself from its parent and
// the manager forgets it and its whole subtree).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/platform/platform_event.h"

class TButton;
class TMessage;
class TModalWindow;
class TSlider;
class TText;
class TWindow;
class TWindowStyle;

// A class identity: the address of a function that takes nothing and
// returns a window. For creatable classes it is the class's creator (it
// makes a new window); for the structural classes (TModalWindow,
// TLayeredWindow, TScreen) it is a ClassId function that makes nothing.
using TWindowClassId = TWindow* (*)();

// Flag bits. The low byte is internal: only the classes set it; SetFlags
// replaces bits 8 to 15.
enum : uint32_t {
  kWindowModal = 0x1,            // a TModalWindow: bubbling stops here, its parent does not draw it
  kWindowFocusOnClick = 0x2,     // a press inside gives this window the keyboard focus
  kWindowPass1 = 0x4,            // drawn in the render-target pass
  kWindowGroupStart = 0x8,       // a radio button beginning a new group
  kWindowPointerThrough = 0x10,  // drawn, but passed over by the pointer (SetPointerThrough)
  kWindowVisible = 0x100,        // drawn and hit-tested (set at construction)
  kWindowPass1Drawn = 0x400,     // drawn in this frame's render-target pass
  kWindowCovering = 0x800,       // opaque; a modal-sized one hides what lies beneath its modal
  kWindowRaised = 0x1000,        // drawn over its whole screen and the overlays' own drawing (see
                                 // TWindowManager::DrawRaised); style "raised"
};

// Layout codes of positions and sizes (see ResolvePlacementAxis).
enum : int {
  kPlacementCenter = 80000,
  kPlacementMax = 160000,
};

// Alignment bits of "align" (and of text rotation origins).
enum : int {
  kAlignHCenter = 1,
  kAlignRight = 2,
  kAlignVCenter = 4,
  kAlignBottom = 8,
};

// One axis of a placement. Positions 0..40000 are offsets from the parent's
// near edge, 40001..106666 are centred (moved by p - kPlacementCenter), from
// 106667 they count from the far edge (p - kPlacementMax + extent), and a
// negative position without an "align" counts back from the far edge. Sizes
// above 80000 stretch to the far edge (kPlacementMax reaches it), negative
// sizes extend backwards from the position. A centre or far code together
// with a stretching size gives the largest window centred on the point that
// fits the parent. centreBit and farBit are the axis's alignment bits: the
// position is then the window's centre or its far edge.
struct TPlacementAxis {
  int position = 0;
  int size = 0;
  bool resolved = false;  // false: the combination has no meaning; leave the window alone
};
// parentExtent: the parent's width or height, or null without a parent (the
// codes are then left as they are, only the alignment applies).
TPlacementAxis ResolvePlacementAxis(int position, int size, bool centreBit, bool farBit, bool alignGiven,
                                    const int* parentExtent);
// The position part alone (a size of 0 ... 80000 is taken as given).
int ResolvePlacementPosition(int position, int size, bool alignGiven, int parentExtent);

// The window's timer: a task in its modal window's task list, on that
// modal window's clock. Each firing calls the window's Update; false ends it.
class TWindowAnim : public TAnimTask {
 public:
  TWindowAnim(TWindow* window, TClock* clock);
  ~TWindowAnim() override;
  bool Step() override;
  TWindow* GetWindow() const { return window_; }
  // Forgets the window (the task ends at its next firing).
  void Detach() { window_ = nullptr; }

 private:
  TWindow* window_;
};

// Visits windows; Visit returns true to go on with the next one.
class TWindowSpider {
 public:
  virtual ~TWindowSpider() = default;
  virtual bool Visit(TWindow* window) = 0;
};

class TWindow {
 public:
  TWindow();
  virtual ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;

  // Deletes a window whose children are deleted first, deepest first, while
  // every ancestor is still whole. Null is ignored.
  static void Destroy(TWindow* window);

  // --- identity ---
  virtual const char* ClassName() const { return "TWindow"; }
  virtual bool IsKindOf(TWindowClassId id) const { return id == &TWindow::Creator; }
  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TWindow::Creator; }
  // A new window of the class, or none when the id is only a class identity.
  static TWindow* CreateFromId(TWindowClassId id);
  // The window as a text window, button or slider (the classes answer for
  // themselves), else none.
  virtual TText* CastToText() { return nullptr; }
  virtual TButton* CastToButton() { return nullptr; }
  virtual TSlider* CastToSlider() { return nullptr; }

  // --- virtual operations ---
  virtual bool OnActivate() { return true; }
  virtual void Init(TWindowStyle* style);
  virtual void PostCreate(TWindowStyle* style);
  virtual void Draw() {}
  virtual void PostDraw() {}
  // Links the child in front (unless it is listed already) and activates it
  // on request. Refuses none, this window and its ancestors; a child of
  // another window is first removed from it. False when refused or when
  // the child's OnActivate refused (the child is then unlinked again).
  virtual bool AddChild(TWindow* child, bool activate);
  virtual void RemoveChild(TWindow* child);
  virtual void OnModalPopped() {}
  virtual void SetScrollFraction(float fraction, int how) {
    (void)fraction;
    (void)how;
  }
  virtual bool OnMessage(TMessage* message) {
    (void)message;
    return false;
  }
  // Each firing of the timer; false ends the timer.
  virtual bool Update() { return false; }
  virtual bool OnMouseDown(const TPoint* point) {
    (void)point;
    return false;
  }
  virtual bool OnMouseButton(const TPoint* point, int button) {
    (void)point;
    (void)button;
    return false;
  }
  virtual bool OnMouseUp(const TPoint* point) {
    (void)point;
    return false;
  }
  virtual bool OnMouseMove(const TPoint* point) {
    (void)point;
    return false;
  }
  virtual bool OnMouseLeave() { return false; }
  virtual bool OnChar(uint8_t character) {
    (void)character;
    return false;
  }
  // One code point as UTF-8.
  virtual bool OnText(TString text) {
    (void)text;
    return false;
  }
  virtual bool OnKeyDown(uint8_t key, int modifiers) {
    (void)key;
    (void)modifiers;
    return false;
  }
  virtual bool OnKeyUp(uint8_t key) {
    (void)key;
    return false;
  }
  virtual bool OnMouseHover(const TPoint* point) {
    (void)point;
    return false;
  }
  virtual void OnSetFocus(TWindow* previous) { (void)previous; }

  // --- tree ---
  TWindow* GetParent() const { return parent_; }
  void SetParent(TWindow* parent) { parent_ = parent; }
  // Children, front (topmost) first.
  const std::vector<TWindow*>& GetChildren() const { return children_; }
  bool HasChild(const TWindow* child) const;
  // True when other is this window or lies inside it.
  bool Contains(const TWindow* other) const;
  // This window or the first match in its subtree (topmost children first)
  // down to depth levels (-1: unlimited).
  TWindow* FindChild(const TString& name, int depth);
  // Visits the direct children front to back (or back to front); a visited
  // child may leave the list. Returns the last Visit result (true when
  // there were no children).
  bool ForEachChild(TWindowSpider* spider, bool backwards);
  // Unlinks every child and queues it for deletion.
  void DeleteChildren();
  // The nearest modal ancestor.
  TModalWindow* GetModalParent() const;

  // --- geometry ---
  const TRect& GetRect() const { return rect_; }
  int GetWidth() const { return rect_.right - rect_.left; }
  int GetHeight() const { return rect_.bottom - rect_.top; }
  void SetPosition(int x, int y);
  void SetSize(int width, int height);
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags);
  void SetVisible(bool on);
  bool IsVisible() const { return (flags_ & kWindowVisible) != 0; }
  // Visible together with every ancestor up to and including its modal window.
  bool IsShown() const;
  const TString& GetName() const { return name_; }
  // The text of the descendant named "label" (any depth) when it is a text
  // window; setting does nothing without one.
  void SetLabel(const TString& text);
  TString GetLabel();
  void SetName(const TString& name) { name_ = name; }
  // The serial number as eight hexadecimal characters, space-padded.
  TString GetIdString() const;
  int32_t GetSerial() const { return serial_; }
  TRect GetLocalRect() const { return TRect(0, 0, GetWidth(), GetHeight()); }
  TRect GetScreenRect() const;
  void ClientToScreen(TPoint* point) const;
  void ScreenToClient(TPoint* point) const;
  void LocalToParent(TPoint* point) const;
  void ParentToLocal(TPoint* point) const;
  // Grows (never shrinks) to the largest right and bottom edges of the children.
  void FitToChildren();
  // Places the window from the style's "x", "y", "w", "h" and "align"; only
  // a position or size that is still 0 is filled.
  void ReadPlacement(TWindowStyle* style);

  // --- hit testing ---
  // A window that lets the pointer through is drawn as before, but neither
  // it nor anything in it is found under the pointer: presses, moves and
  // hit tests go to what lies beneath it (a panel on its way out). Set here,
  // or answered by a class from its own state.
  void SetPointerThrough(bool on);
  virtual bool LetsPointerThrough() const { return (flags_ & kWindowPointerThrough) != 0; }
  // Shown, and neither this window nor one above it up to its modal window
  // lets the pointer through: the pointer can reach it.
  bool TakesPointer() const;
  // The first child from list position `from` on (0 = topmost) that is
  // shown, takes the pointer and contains the point (in this window's
  // coordinates); this window when none does.
  TWindow* ChildAtPoint(const TPoint& point, size_t from = 0);
  // The deepest shown window at the point (in this window's coordinates);
  // none for depth 0.
  TWindow* DeepestWindowAt(const TPoint& point, int depth);

  // --- timer ---
  // The timer task, made on first use in the modal window's task list;
  // none (logged) when no modal window owns this one.
  TWindowAnim* GetAnimTask();
  TWindowAnim* GetExistingAnimTask() const { return anim_; }
  void SetTimer(int delay, bool repeat, bool fromNow, bool catchUp);
  void KillTimer();

  // --- events, messages, drawing ---
  // The event's point is in this window's coordinates. Returns whether some
  // window handled it.
  bool DispatchEvent(const TPlatformEvent& event, bool focusDone);
  // Offers the message to this window and its ancestors up to their modal
  // window, then to that modal window's focus child, then to the script.
  // Takes the message.
  void SendMessageToParents(TMessage* message);
  // Pass 0 normal, 1 render-target pass, 2 normal after a render-target pass.
  bool DrawTree(int pass);

  // The character event after a handled hot key is dropped.
  static void SetSwallowNextChar(bool on);
  static bool GetSwallowNextChar();

 protected:
  // Internal flag bits (the low byte).
  void SetInternalFlags(uint32_t bits) { flags_ |= bits; }
  void ClearInternalFlags(uint32_t bits) { flags_ &= ~bits; }
  // The first steps of every deletion, run once: the timer is detached, the
  // window unlinks itself from its parent and the manager forgets it and
  // its subtree. Classes whose own parts the children or the manager reach
  // call it (and DestroyChildren) first in their destructors.
  void PrepareDestruction();
  // Deletes the children (each through Destroy), front to back.
  void DestroyChildren();
  // The window's own deletion has begun (its children are leaving with it).
  bool IsBeingDestroyed() const { return prepared_; }

 private:
  friend class TWindowManager;
  friend class TWindowAnim;
  friend class TModalWindow;

  // Unlinks the child (no redraw, no covering news); false when not listed.
  bool Unlink(TWindow* child);
  // Tells the modal parent whether this window covers it: it covers with
  // the covering bit and the size of `reference` (the root or the modal).
  void TellModalParentCovering(bool compareWithRoot);
  void ClearPass1Recursive();
  // The handler of the event's type on this window alone.
  bool CallHandler(const TPlatformEvent& event);
  // Whether this window's visible children are shown: it is visible, and
  // so is every window above it up to and including its modal window.
  bool ChildrenShown() const;
  // ChildAtPoint with the children's shown state given.
  TWindow* ShownChildAt(const TPoint& point, size_t from, bool childrenShown);
  // The visibility and pass tests of DrawTree for this window (pass 1 marks
  // the window drawn).
  bool BeginDrawing(int pass);

  TWindow* parent_ = nullptr;
  std::vector<TWindow*> children_;
  TRect rect_;
  TString name_;
  uint32_t flags_ = kWindowVisible;
  int32_t serial_;
  TWindowAnim* anim_ = nullptr;
  bool queued_ = false;      // in the manager's delete list
  bool prepared_ = false;    // PrepareDestruction ran
  bool coverNoted_ = false;  // a modal window holds it as covering
};
