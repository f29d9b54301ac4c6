/*
 * Implements text windows and buttons, and the label access windows get through a child named
 * "label". A text window wraps a text graphic and turns mouse events on links into presses of the
 * button the link names. A button moves between states on mouse events; each state picks the layer
 * of pictures shown, and a completed click runs the button's action and posts a message. Redraws
 * and hover tracking go through the window manager, which may be absent, so its pointer is tested
 * before use. An action may destroy the button, so the results of Press and Click decide what
 * callers may still do.
 */
#include "engine/ui/text_window.h"

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/sound/sound.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace {

int ShownTextLength(const TString& s) { return static_cast<int>(s.Length()); }

// "12.5" passes and "-3" does not, because of the minus sign. An empty string passes too, but
// TranslateLabel returns before asking about one.
bool OnlyDigitsAndPoints(const TString& s) {
  for (int i = 0; i < ShownTextLength(s); ++i) {
    const char c = s.CStr()[i];
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  return true;
}

TWindow* RootWindow() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow() : nullptr;
}

void RequestTextRedraw() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

void PlayOnce(const std::shared_ptr<TSound>& sound) {
  if (sound) sound->Play(false);
}

// Walks a radio button's siblings from the oldest: the last group start up
// to the button, then releases every other button of that group.
class TRadioButtonSpider : public TWindowSpider {
 public:
  explicit TRadioButtonSpider(TButton* self) : self_(self) {}

  // Two passes over the siblings: the first finds the group, the second releases it. With siblings
  // A (group start), B, C (group start), D, a call for D finds C and leaves A and B alone. Without
  // a group start up to the button nothing is released.
  void Release(TWindow* parent) {
    pass_ = 0;
    parent->ForEachChild(this, true);
    if (!groupStart_) return;
    pass_ = 1;
    inGroup_ = false;
    parent->ForEachChild(this, true);
  }

  bool Visit(TWindow* w) override {
    if (pass_ == 0) {
      // The flag is looked at before the walk stops, so a button that begins a group counts as its
      // own group start.
      if (w->GetFlags() & kWindowGroupStart) groupStart_ = w;
      return w != self_;
    }
    if (w == groupStart_) {
      inGroup_ = true;
    } else if (inGroup_ && (w->GetFlags() & kWindowGroupStart)) {
      // The next group start ends the group and the walk.
      return false;
    }
    if (inGroup_ && w != self_) {
      // Passing false cannot start another release, since SetToggleState walks the siblings only
      // when switching on.
      if (TButton* b = w->CastToButton()) b->SetToggleState(false);
    }
    return true;
  }

 private:
  TButton* self_;
  TWindow* groupStart_ = nullptr;
  int pass_ = 0;
  bool inGroup_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Labels of windows

void TWindow::SetLabel(const TString& text) {
  TWindow* w = FindChild(TString("label"), -1);
  if (TText* t = w ? w->CastToText() : nullptr) t->SetText(text);
}

TString TWindow::GetLabel() {
  TWindow* w = FindChild(TString("label"), -1);
  TText* t = w ? w->CastToText() : nullptr;
  return t ? t->GetText() : TString();
}

// ---------------------------------------------------------------------------
// TText

TText::TText(bool pass1) {
  if (pass1) SetInternalFlags(kWindowPass1);
}

// The text is held by a raw pointer that this window owns; the children are destroyed while it
// still exists.
TText::~TText() {
  PrepareDestruction();
  DestroyChildren();
  TTextGraphic::Delete(text_);
  text_ = nullptr;
}

// The order of the tests matters. With translation on, "#Play" gives "Play" without a table lookup
// and "12.5" stays as it is; other labels are looked up. With translation off the label is
// returned whole, with any leading #.
TString TText::TranslateLabel(const TString& label) {
  if (label.IsEmpty()) return label;
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm || !wm->GetTranslateLabels()) return label;
  if (label.CStr()[0] == '#') return TString(label.CStr() + 1, ShownTextLength(label) - 1);
  if (OnlyDigitsAndPoints(label)) return label;
  return GetStringTable()->GetString(label);
}

void TText::Init(TWindowStyle* style) {
  TString face(TFontCache::kDefaultFace);
  int size = 16;
  TColor color(0, 1, 0, 1);
  // The font table is positional: face, size, colour. An entry that is absent keeps the default
  // set above.
  if (std::unique_ptr<TLuaTable> font = style->GetTable("font")) {
    face = font->GetStringAt(1, face);
    size = LuaNumberToInt(font->GetNumberAt(2, size));
    color = font->GetColorAt(3, color);
  }
  if (size == 0) size = 12;
  const TString name = style->GetString("name", TString());
  const TString label = TranslateLabel(style->GetString("label", TString()));
  const int defflags = style->GetInt("defflags", 0);
  const int flags = style->GetInt("flags", defflags);
  const int padding = style->GetInt("padding", 0);
  const float rotation = static_cast<float>(style->GetNumber("rotation", 0.0));
  const int originX = style->GetInt("rotationOriginX", 0);
  const int originY = style->GetInt("rotationOriginY", 0);
  const int rotationAlign = style->GetInt("rotationAlign", 0);
  // The base Init has to come before the size is read below, as the text is laid out in the
  // window's width and height.
  TWindow::Init(style);
  // Leaving here on a first Init keeps text_ null, which is why the other methods test it before
  // use.
  if (GetWidth() == 0 || GetHeight() == 0) {
    LogPrintf("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'", name, label);
    return;
  }
  inset_ = padding;
  // A repeated Init replaces the earlier text instead of leaking it.
  TTextGraphic::Delete(text_);
  text_ = TTextGraphic::Create(label, GetWidth(), GetHeight(), flags, face, size, color);
  SetSize(GetWidth(), GetHeight());
  SetInitialText(label);
  if (rotation != 0.0f) {
    TWindow* parent = GetParent();
    int pw = parent ? parent->GetWidth() : 0;
    int ph = parent ? parent->GetHeight() : 0;
    // The origin is resolved one axis at a time. The parent's size is passed through local copies,
    // or as null when there is no parent.
    const TPlacementAxis ax = ResolvePlacementAxis(originX, GetWidth(), rotationAlign & kAlignHCenter,
                                                   rotationAlign & kAlignRight, true, parent ? &pw : nullptr);
    const TPlacementAxis ay =
        ResolvePlacementAxis(originY, GetHeight(), rotationAlign & kAlignVCenter,
                             rotationAlign & kAlignBottom, true, parent ? &ph : nullptr);
    SetRotation(rotation, ax.position, ay.position);
  }
}

void TText::Draw() {
  if (!text_ || !TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  // The style's padding, kept in inset_, serves as the line spacing. Link lookup and scrolling
  // pass the same value, so that they agree with the lines drawn here.
  text_->DrawInRect(GetLocalRect(), scale_, inset_, alpha_, nullptr);
}

void TText::SetText(const TString& text) {
  if (!text_ || text_->GetText() == text) return;
  if (!text_->GetText().IsEmpty()) RequestTextRedraw();
  text_->SetText(text);
}

TString TText::GetText() const { return text_ ? text_->GetText() : TString(); }

void TText::SetColor(const TColor& color) {
  if (!text_) return;
  const TColor current = text_->GetColor();
  if (current.r == color.r && current.g == color.g && current.b == color.b && current.a == color.a) return;
  text_->SetColor(color);
  RequestTextRedraw();
}

// Measured at scale 1, whatever scale_ holds. Without a text the rectangle is returned as
// constructed.
TRect TText::MeasureText() const {
  TRect r;
  if (text_) text_->Measure(&r, 1.0f);
  return r;
}

int TText::GetLineCount() const { return text_ ? text_->GetLineCount() : 0; }

void TText::SetRotation(float degrees, int originX, int originY) {
  if (text_) text_->SetRotation(degrees, originX, originY);
}

void TText::SetScrollFraction(float fraction, int how) {
  (void)how;
  if (!text_) return;
  // A scrolled text shows a page of a longer one: no cut mark on any page.
  text_->SetEllipsis(false);
  text_->SetFirstVisibleLine(
      (scrollOffset_ + static_cast<float>(text_->GetFirstLineOfLastPage(scale_, inset_))) * fraction);
  RequestTextRedraw();
}

// Claims the press only when it lands on a link; OnMouseUp compares the remembered link with the
// one under the release.
bool TText::OnMouseDown(const TPoint* point) {
  if (!text_) return false;
  pressedLink_ = text_->GetLinkAt(*point, inset_);
  return !pressedLink_.IsEmpty();
}

bool TText::OnMouseMove(const TPoint* point) {
  if (!text_ || !text_->UpdateHoverLink(point, inset_)) return false;
  RequestTextRedraw();
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->AddHover(this);
  return true;
}

bool TText::OnMouseLeave() {
  if (text_) text_->UpdateHoverLink(nullptr, inset_);
  RequestTextRedraw();
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->RemoveHover(this);
  return true;
}

bool TText::OnMouseUp(const TPoint* point) {
  if (pressedLink_.IsEmpty()) return false;
  const TString pressed = pressedLink_;
  // Cleared before anything else can return, so one press serves one release at most.
  pressedLink_ = TString();
  // Letting go elsewhere cancels the link, yet the event still counts as handled because the press
  // began on a link.
  if (!text_ || text_->GetLinkAt(*point, inset_) != pressed) return true;
  TWindow* modal = GetModalParent();
  // The link id doubles as the name of a window, searched for under the modal parent.
  TWindow* w = modal ? modal->FindChild(pressed, -1) : nullptr;
  if (!w) {
    LogPrintf("ERROR: Command window %s not found", pressed);
  } else if (TButton* b = w->CastToButton()) {
    // The button's action may destroy windows, this text among them, so nothing of this object is
    // used after the call.
    b->Press();
  } else {
    LogPrintf("ERROR: Command window %s not a derived class of TButton", pressed);
  }
  return true;
}

// ---------------------------------------------------------------------------
// TButton

TButton::LuaAction::LuaAction(std::unique_ptr<TLuaFunction> function) : function_(std::move(function)) {}
TButton::LuaAction::~LuaAction() = default;

namespace {

// Body of the closure made in Run: upvalue 1 is the button's name, and it is the single result.
int ReturnUpvalue(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

}  // namespace

// Sets the global GetButtonName for the button being run, then delivers the message and the
// function to the script. Each run overwrites that global. Without a manager or a script the
// message is deleted here.
void TButton::LuaAction::Run(TButton* button) {
  auto* message = new TMessage(kCommandOnly, TString("LuaAction:") + button->GetName(), nullptr);
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  if (!wm || !script) {
    delete message;
    return;
  }
  // GetButtonName answers the name as a value: no name is ever run as code.
  if (lua_State* L = script->GetState()) {
    lua_checkstack(L, 3);
    lua_pushliteral(L, "GetButtonName");
    PushLuaString(L, button->GetName());
    // The closure takes the name off the stack and the raw set takes the key and closure, so the
    // stack ends as it began. A raw set also bypasses any metatable on the globals.
    lua_pushcclosure(L, &ReturnUpvalue, 1);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  script->DeliverToScript(message, function_.get());
}

// Four layers cover the largest picture set, that of toggle and radio buttons.
TButton::TButton() : TLayeredWindow(4) {
  InstallButtonOps();
  SetLayer(0);
}

TButton::~TButton() {
  // Comes first so that a button destroyed while hovered or pressed is taken off the manager's
  // hover list.
  OnMouseLeave();
  action_.reset();
  mask_.clear();
}

bool TButton::OnActivate() {
  SetState(kButtonNormal);
  return true;
}

// Bits only add flags and never clear one: 6 sends to the parent and closes. The group start goes
// into the window flags, where the radio button walk reads it on any sibling; the others are the
// button's own.
void TButton::SetButtonFlags(int styleBits) {
  if (styleBits & 1) SetInternalFlags(kWindowGroupStart);
  if (styleBits & 2) flags_ |= kButtonSendToParent;
  if (styleBits & 4) flags_ |= kButtonClose;
  if (styleBits & 8) flags_ |= kButtonDefault;
  if (styleBits & 16) flags_ |= kButtonCancel;
}

void TButton::Init(TWindowStyle* style) {
  TWindow::Init(style);
  const TString sound = style->GetString("sound", TString());
  const TString rollover = style->GetString("rolloversound", TString());
  const TString mask = style->GetString("mask", TString());
  // The type has to be set before the toggle state and the picture count below, which both depend
  // on it.
  SetType(style->GetInt("type", 0));
  const float scale = static_cast<float>(style->GetNumber("scale", 1.0));
  int bits = 0;
  if (style->GetBool("sendToParent", false)) bits |= 2;
  if (style->GetBool("beginGroup", false)) bits |= 1;
  if (style->GetBool("close", false)) bits |= 4;
  if (style->GetBool("default", false)) bits |= 8;
  if (style->GetBool("cancel", false)) bits |= 16;
  if (style->GetBool("on", false)) SetToggleState(true);
  SetButtonFlags(bits);
  if (!sound.IsEmpty()) SetSound(1, sound);
  if (!rollover.IsEmpty()) SetSound(2, rollover);
  if (!mask.IsEmpty()) SetMask(TTexture::Get(mask, 0));
  if (std::unique_ptr<TLuaTable> graphics = style->GetTable("graphics")) {
    // Push buttons use one picture per state. The other types use four: off, on, off hovered, on
    // hovered.
    const int count = type_ == kButtonPush ? 3 : 4;
    const bool hflip = style->GetBool("hflip", false);
    const bool vflip = style->GetBool("vflip", false);
    const bool rotate = style->GetBool("rotate", false);
    TImage* previous = nullptr;
    for (int i = 0; i < count; ++i) {
      const TString picture = graphics->GetStringAt(i + 1, TString());
      TImage* image = nullptr;
      if (!picture.IsEmpty()) {
        image = new TImage(true);
        image->SetTexture(TTexture::Get(picture, 0), scale);
        char name[16];
        std::snprintf(name, sizeof name, "image%d", i);
        image->SetName(TString(name));
        image->SetFlips((hflip ? 1 : 0) | (vflip ? 2 : 0));
        image->SetRotate(rotate);
        previous = image;
      } else {
        // A picture left out reuses the last image, so a table with one entry shows the same image
        // in every layer. If the first is left out, its layer gets no image.
        image = previous;
      }
      if (!image) continue;
      // The selected layer is the one the image is added to.
      SetLayer(i);
      AddChild(image, true);
    }
    FitToChildren();
  }
  if (std::unique_ptr<TLuaFunction> command = style->GetFunction("command")) {
    SetAction(new LuaAction(std::move(command)));
  }
  SetLayer(kAllLayers);
}

void TButton::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  SetState(kButtonNormal);
}

// The new state is stored before the notification, which runs even when nothing changed. Toggle
// and SetToggleState rely on that to refresh the layer after flipping the on flag.
void TButton::SetState(int state) {
  const int old = state_;
  state_ = state;
  OnStateChanged(state, old);
}

void TButton::OnStateChanged(int newState, int oldState) {
  // Pressing is silent here because Click plays its own sound. The range test keeps the index
  // inside the three sound slots.
  if (newState != oldState && newState != kButtonPressed && oldState != kButtonClicked && newState >= 0 &&
      newState < 3 && IsVisible()) {
    PlayOnce(sounds_[newState]);
  }
  const bool on = IsOn();
  // A state that picks no layer leaves this negative, and the layer on show stays.
  int layer = -2;
  if (type_ == kButtonPush) {
    if (newState >= kButtonNormal && newState <= kButtonHover) layer = newState;
  } else if (type_ == kButtonToggle || type_ == kButtonRadio) {
    // A toggle that is on shows layer 1 at rest, 3 when hovered and 0 while pressed: the press
    // previews what the click will bring.
    if (newState == kButtonNormal) layer = on ? 1 : 0;
    if (newState == kButtonPressed) layer = on ? 0 : 1;
    if (newState == kButtonHover) layer = on ? 3 : 2;
  }
  if (layer >= 0) SetLayer(layer);
}

void TButton::Toggle() {
  flags_ ^= kButtonOn;
  SetState(state_);
}

void TButton::SetToggleState(bool on) {
  // The rest of the group is released before this button goes on. Without a parent there are no
  // siblings to release.
  if (type_ == kButtonRadio && on && GetParent()) {
    TRadioButtonSpider spider(this);
    spider.Release(GetParent());
  }
  if (on)
    flags_ |= kButtonOn;
  else
    flags_ &= ~kButtonOn;
  SetState(state_);
  RequestTextRedraw();
}

// Returns true when the action took the button out of the window tree or got it queued for
// deletion, false when it is still in place. Without an action it is always false.
bool TButton::Press() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* modal = GetModalParent();
  if ((flags_ & kButtonClose) && modal) {
    if (wm) wm->PostMessage(new TMessage(kCloseWindow, modal->GetIdString(), nullptr));
    if (TWindowScript* script = wm ? wm->GetScript() : nullptr)
      script->SetGlobalString("gReturnValue", GetName());
  }
  TWindow* target = GetParent();
  if (flags_ & kButtonSendToParent) target = wm ? wm->GetTopModalParent() : nullptr;
  // Built before the action runs, while the name and target can still be read from the button.
  auto* message = new TMessage(kButtonPress, GetName(), target);
  // Takes over the message: it is posted, or deleted when there is no manager.
  auto post = [wm](TMessage* m) {
    if (wm)
      wm->PostMessage(m);
    else
      delete m;
  };
  if (!action_) {
    post(message);
    return false;
  }
  // The action may delete this button: what follows uses copies only.
  const int32_t serial = GetSerial();
  const bool sendToParent = (flags_ & kButtonSendToParent) != 0;
  TWindow* root = RootWindow();
  Action* action = action_.get();
  action->Run(this);
  (void)serial;
  const bool inTree = root && root->Contains(this) && !(wm && wm->IsQueuedForDeletion(this));
  if (inTree) {
    post(message);
    return false;
  }
  // The button is gone or going. A message for the top modal window is still posted, but one aimed
  // at the direct parent is dropped, since that parent may have gone too.
  if (sendToParent) {
    post(message);
  } else {
    delete message;
  }
  return true;
}

bool TButton::Click() {
  // Only a notification: state_ itself stays as it was.
  OnStateChanged(kButtonClicked, kButtonPressed);
  if (IsShown()) PlayOnce(sounds_[1]);
  if (Press()) {
    OnMouseLeave();
    return false;
  }
  // The on flag changes after Press, so an action that reads it sees the value from before the
  // click.
  if (type_ == kButtonRadio) {
    SetToggleState(true);
  } else if (type_ == kButtonToggle) {
    Toggle();
  }
  TWindowManager* wm = TWindowManager::GetInstance();
  // True only while the button's window is still the top modal one. If the click opened or closed
  // a window, the button returns to normal rather than staying lit.
  if (wm && GetModalParent() == wm->GetTopModal()) return true;
  OnMouseLeave();
  return false;
}

void TButton::SetAction(Action* action) { action_.reset(action); }

// Slot 1 is the sound Click plays; OnStateChanged uses the number of the new state as the slot.
// Other slot numbers are ignored.
void TButton::SetSound(int slot, const TString& name) {
  if (slot < 0 || slot > 2) return;
  sounds_[slot] = TSound::Get(name, true, 0);
}

// Copies the pixels so the texture need not stay locked. A null texture or a failed lock keeps the
// old mask, while one without pixels clears it.
void TButton::SetMask(const std::shared_ptr<TTexture>& texture) {
  if (!texture) return;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&pixels, &pitch)) return;
  const int w = texture->GetWidth();
  const int h = texture->GetHeight();
  std::vector<uint32_t> copy;
  if (pixels && w > 0 && h > 0) {
    copy.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
      // The pitch counts pixels.
      std::memcpy(&copy[static_cast<size_t>(y) * static_cast<size_t>(w)],
                  pixels + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(pitch),
                  static_cast<size_t>(w) * sizeof(uint32_t));
    }
  }
  texture->Unlock();
  mask_ = std::move(copy);
  maskWidth_ = mask_.empty() ? 0 : w;
  maskHeight_ = mask_.empty() ? 0 : h;
}

// Not a plain query: a point found to be out also puts the button through OnMouseLeave, and
// callers depend on that.
bool TButton::IsMaskedOut(const TPoint* point) {
  const TRect local = GetLocalRect();
  bool out =
      !(point->x >= local.left && point->x < local.right && point->y >= local.top && point->y < local.bottom);
  if (!out && !mask_.empty() && maskWidth_ > 0 && maskHeight_ > 0) {
    const double fx = static_cast<double>(GetWidth()) / maskWidth_;
    const double fy = static_cast<double>(GetHeight()) / maskHeight_;
    double cx, cy;
    if (IsEnabled(TString("fixbuttonmask"))) {
      // A mask 50 wide on a button 100 wide gives a factor of 2, so x = 60 reads mask column 30.
      cx = fx != 0 ? point->x / fx : 0;
      cy = fy != 0 ? point->y / fy : 0;
    } else {
      cx = point->x * fx;
      cy = point->y * fy;
    }
    const int x = static_cast<int>(cx);
    const int y = static_cast<int>(cy);
    if (x < 0 || y < 0 || x >= maskWidth_ || y >= maskHeight_) {
      out = true;
    } else {
      // Pixels are blue, green, red, alpha from the low byte up.
      const uint32_t p =
          mask_[static_cast<size_t>(y) * static_cast<size_t>(maskWidth_) + static_cast<size_t>(x)];
      const int b = static_cast<int>(p & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                r = static_cast<int>((p >> 16) & 0xFF);
      // A pixel is out when red, green and blue are all below 20: (19, 19, 19) is out, (20, 0, 0)
      // is in. Alpha plays no part.
      out = !(r >= 20 || g >= 20 || b >= 20);
    }
  }
  if (out) OnMouseLeave();
  return out;
}

bool TButton::OnMouseDown(const TPoint* point) {
  TWindowManager* wm = TWindowManager::GetInstance();
  // The hover entry is added only on leaving the normal state, matching OnMouseLeave, which
  // removes it only from another state.
  if (state_ == kButtonNormal && wm) wm->AddHover(this);
  SetState(kButtonPressed);
  // The result is not needed: for a masked point the call itself undoes the press. It must follow
  // SetState, or the state set there would outlast the leave.
  IsMaskedOut(point);
  return true;
}

bool TButton::OnMouseMove(const TPoint* point) {
  if (IsMaskedOut(point)) return false;
  if (state_ == kButtonNormal) {
    SetState(kButtonHover);
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->AddHover(this);
  }
  return true;
}

bool TButton::OnMouseUp(const TPoint* point) {
  // A normal state here means the press was cancelled, for instance by moving off the mask.
  if (state_ == kButtonNormal || IsMaskedOut(point)) return true;
  if (state_ == kButtonPressed) {
    // Click has already dealt with leaving when it returns false, and the button may no longer
    // exist, so hover must not be set.
    if (!Click()) return true;
  }
  if (IsShown()) {
    SetState(kButtonHover);
  } else {
    OnMouseLeave();
  }
  return true;
}

// May be called repeatedly: the hover entry is removed only when the state was not normal, while
// the layer is refreshed each time.
bool TButton::OnMouseLeave() {
  if (state_ != kButtonNormal) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->RemoveHover(this);
  }
  SetState(kButtonNormal);
  return true;
}

// ---------------------------------------------------------------------------
// Modal windows' way to buttons

void InstallButtonOps() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TModalButtonOps ops;
  ops.click = [](TButton* b) { b->Click(); };
  ops.press = [](TButton* b) { return b->Press(); };
  ops.flags = [](const TButton* b) { return b->GetButtonFlags(); };
  SetModalButtonOps(ops);
}
