/*
 * Gives scripts their window functions and carries messages between the window manager and the
 * script coroutine. Construction binds the functions, registers the window types with their script
 * constructors, then runs the window library. While a dialog is built, GenericCreate attaches a
 * window to the top of the parent stack and pushes it, so the calls that follow (PostCreate,
 * SetWindowName, DoFitToChildren) act on that window until it is popped. Calls on finished dialogs
 * mostly look windows up by name under the manager's top modal window instead. Posted messages go
 * out through the poster, and DeliverToScript brings them back, by resuming a waiting script or
 * filling its queues.
 */
#include "engine/ui/window_script.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/lua/lauxlib.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/image_window.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

extern const unsigned char kScreenInitChunk[];
extern const std::size_t kScreenInitChunkSize;

namespace {

int ScriptTextLength(const TString& s) { return static_cast<int>(s.Length()); }

// The queue texts take no arguments: DeliverToScript puts the value in a global first, and the
// text moves it to the queue and clears the global, so no stale reference keeps it alive.
// RunQueueText uses the array's address as its cache key, so these must stay static arrays with
// fixed contents.
const char kQueueMessage[] = "table.insert(gMessageQueue,gMessageToQueue); gMessageToQueue=nil;";
const char kQueueCommand[] = "table.insert(gCommandQueue,gMessageCommand); gMessageCommand=nil;";

// Builds a type's script constructor from the type name, handed in as a
// value: no name can change what the code does.
const char kConstructorFactory[] =
    "return function(typename)\n"
    "  return function(t) Creating(typename, t) t.typename = typename\n"
    "    return function() DoWindow(t) end end end\n";

TMovieHostFactory gMovieFactory = nullptr;

// Expects the value on top of the stack and removes it. The name is pushed and swapped beneath the
// value because lua_rawset wants key, then value; the raw write also bypasses any metamethods on
// the globals table.
void SetGlobal(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

void SetGlobalNumber(lua_State* L, const char* name, double value) {
  lua_pushnumber(L, value);
  SetGlobal(L, name);
}

// Folds A to Z and leaves other bytes as they are, whatever the locale, so bytes of multi-byte
// characters pass through unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Accepts null, so the result of a lookup can be passed in directly; a window of another kind also
// gives null.
TImage* AsImage(TWindow* w) { return w && w->IsKindOf(&TImage::Creator) ? static_cast<TImage*>(w) : nullptr; }

TString DoPopModalName(const TString& name) {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->DoPopModal(name);
  return TString();
}

void DoPopModalBound(const TString& name) { DoPopModalName(name); }

// Text a player typed (a name) as a label draws it: layout codes literal.
TString LiteralTextBound(const TString& text) { return EscapeTextMarkup(text); }

}  // namespace

void SetMovieHostFactory(TMovieHostFactory factory) { gMovieFactory = factory; }

const unsigned char* TWindowScript::LibraryChunk() { return kScreenInitChunk; }
size_t TWindowScript::LibraryChunkSize() { return kScreenInitChunkSize; }

// RunLibrary has to come last: the library can then use the bound functions and type constructors
// while it loads, and a global it sets under a type's name replaces the constructor made here.
TWindowScript::TWindowScript() : bindings_(GetState()) {
  BindGlobals();
  static const std::pair<const char*, TWindowClassId> kTypes[] = {
      {"Slider", TSlider::GetCreator()},     {"Bitmap", TImage::GetCreator()},
      {"Button", TButton::GetCreator()},     {"Text", TText::GetCreator()},
      {"TextEdit", TTextEdit::GetCreator()}, {"Window", TWindow::GetCreator()}};
  for (const auto& [name, creator] : kTypes) AddWindowType(TString(name), creator);
  InstallButtonOps();
  RunLibrary();
}

TWindowScript::~TWindowScript() {
  StopMovie();
  // Collect now, so message finalisers run while the engine still exists.
  if (lua_State* L = GetState()) lua_setgcthreshold(L, 0);
  types_.clear();
  // The stack holds plain pointers it does not own, so clearing it destroys no window.
  parents_.clear();
}

// The first argument of Bind is the name scripts use, and it can differ from the method's, as with
// _SetBitmap or PopWindow, so renaming a method must leave the string alone. Methods bound with
// `this` reach into this object; bindings_ is declared last in the class and so is destroyed
// before the members those methods use.
void TWindowScript::BindGlobals() {
  TLuaBindingScope& b = bindings_;
  b.Bind("PostCreate", this, &TWindowScript::PostCreate);
  b.Bind("GetLabel", this, &TWindowScript::GetLabel);
  b.Bind("_RegisterHotkey", this, &TWindowScript::RegisterHotkey);
  b.Bind("SetLabel", this, &TWindowScript::SetLabel);
  b.Bind("TagHotKey", &TWindowScript::TagHotKey);
  b.Bind("_SetBitmap", this, &TWindowScript::SetBitmap);
  b.Bind("SetPosition", this, &TWindowScript::SetPosition);
  b.Bind("SetCommand", this, &TWindowScript::SetCommand);
  b.Bind("StripKeyFromLabel", &TWindowScript::StripKeyFromLabel);
  b.Bind("SetWindowName", this, &TWindowScript::SetWindowName);
  b.Bind("FillRect", this, &TWindowScript::FillRect);
  b.Bind("GetTimer", this, &TWindowScript::GetTimer);
  b.Bind("GetConfig", &GetConfig);
  b.Bind("IsEnabled", &IsEnabled);
  b.Bind("DoSelectLayer", this, &TWindowScript::DoSelectLayer);
  b.Bind("EnableWindow", this, &TWindowScript::EnableWindow);
  b.Bind("GetButtonToggleState", this, &TWindowScript::GetButtonToggleState);
  b.Bind("SetButtonToggleState", this, &TWindowScript::SetButtonToggleState);
  b.Bind("PopWindow", this, &TWindowScript::PopWindow);
  b.Bind("RealSetFocus", this, &TWindowScript::RealSetFocus);
  b.Bind("StringToClipboard", this, &TWindowScript::StringToClipboard);
  b.Bind("UpdateWindow", this, &TWindowScript::UpdateWindow);
  b.Bind("PushModal", this, &TWindowScript::PushModal);
  b.Bind("ClearModalChildren", this, &TWindowScript::ClearModalChildren);
  b.Bind("GetWindowDepth", this, &TWindowScript::GetWindowDepth);
  b.Bind("DoPopModal", &DoPopModalBound);
  b.Bind("HandleGetMessage", this, &TWindowScript::HandleGetMessage);
  b.Bind("GenericCreate", this, &TWindowScript::GenericCreate);
  b.Bind("CreateNamedMessage", &TWindowScript::CreateNamedMessage);
  b.Bind("CreateCloseMessage", this, &TWindowScript::CreateCloseMessage);
  b.Bind("PostMessage", this, &TWindowScript::PostMessage);
  b.Bind("PostMessageToParent", this, &TWindowScript::PostMessageToParent);
  b.Bind("_GetString", &TWindowScript::GetStringBound);
  b.Bind("LiteralText", &LiteralTextBound);
  b.Bind("StartMovie", this, &TWindowScript::StartMovie);
  b.Bind("IsMovieReady", this, &TWindowScript::IsMovieReady);
  b.Bind("IsMoviePlaying", this, &TWindowScript::IsMoviePlaying);
  b.Bind("StopMovie", this, &TWindowScript::StopMovie);
  b.Bind("GetMovieVariable", this, &TWindowScript::GetMovieVariable);
  b.Bind("SetMovieVariable", this, &TWindowScript::SetMovieVariable);
  b.Bind("ImageLoaded", this, &TWindowScript::ImageLoaded);
  b.Bind("DestroyWindow", this, &TWindowScript::DestroyWindow);
  b.Bind("DoFitToChildren", this, &TWindowScript::DoFitToChildren);
}

// A library that fails to run is logged and construction carries on, so the object exists without
// the vocabulary the library would have defined.
void TWindowScript::RunLibrary() {
  lua_State* L = GetState();
  if (!L) return;
  TLuaStackGuard guard(L);
  const int status =
      lua_dobuffer(L, reinterpret_cast<const char*>(kScreenInitChunk), kScreenInitChunkSize, "gScreenInit");
  if (status != 0) LogPrintf("ERROR: The window library did not run (status %d)", status);
}

// Uses the same chunk name as the built-in library, so error messages from both read alike. The
// length is passed explicitly, so a zero byte does not end the source early.
int TWindowScript::RunLibrarySource(lua_State* L, const TString& source) {
  TLuaStackGuard guard(L);
  return lua_dobuffer(L, source.CStr(), static_cast<size_t>(ScriptTextLength(source)), "gScreenInit");
}

// ---------------------------------------------------------------------------
// Parent stack and types

void TWindowScript::SetParentWindow(TWindow* window) {
  // Whatever was on the stack is dropped, not covered: the window becomes the sole entry. Null
  // leaves the stack empty, a state in which GenericCreate refuses to build.
  parents_.clear();
  if (window) parents_.push_back(window);
}

// Keeping the bottom entry means surplus pops from a script cannot take away the base window: with
// three entries, four pops still leave the first one.
void TWindowScript::PopParent() {
  if (parents_.size() > 1) parents_.pop_back();
}

void TWindowScript::PopParentWindow() {
  // The manager pushes and pops around script runs; a run that popped the
  // window it ran in leaves the new top modal window as the only entry.
  PopParent();
}

// Has to run while the window and those inside it still exist, because the walk reads their parent
// links. Forgetting `dialog` in the stack root, dialog, button gives root, null, null: dialog
// matches at once, and button reaches it through its parent.
void TWindowScript::ForgetWindow(TWindow* window) {
  if (!window) return;
  // Entries stay in place as empty ones: the library pops once for every
  // window it began, so the stack keeps its depth while a dialog is built,
  // and what is built inside a deleted window goes nowhere else.
  // The entries of a deep build each lie inside the one before: every
  // window above an entry is looked at once, whatever the stack's depth.
  std::unordered_map<const TWindow*, bool> inside;
  std::vector<const TWindow*> path;
  for (TWindow*& entry : parents_) {
    if (!entry) continue;
    bool held = false;
    path.clear();
    for (const TWindow* w = entry; w; w = w->GetParent()) {
      if (w == window) {
        held = true;
        break;
      }
      // An earlier entry already settled this ancestor, so its answer holds for the windows below
      // it on this path and the climb can stop.
      if (auto known = inside.find(w); known != inside.end()) {
        held = known->second;
        break;
      }
      path.push_back(w);
    }
    // The windows climbed through share one answer: if the climb ended inside the deleted window
    // they all lie in it, otherwise none does.
    for (const TWindow* w : path) inside[w] = held;
    if (held) entry = nullptr;
  }
}

// Makes the constructor in two protected calls: the first runs the chunk and leaves the factory
// function, the second passes it the type name and leaves the constructor, which is then stored as
// a global under that name. As the name is a plain value throughout, one that is not a valid Lua
// identifier still works as a key.
void TWindowScript::AddWindowType(const TString& name, TWindowClassId creator) {
  lua_State* L = GetState();
  if (L) {
    TLuaStackGuard guard(L);
    PushLuaErrorHandler(L);
    const int handler = lua_gettop(L);
    // The size is reduced by one to leave out the string's closing zero byte, which is not Lua
    // source.
    if (luaL_loadbuffer(L, kConstructorFactory, sizeof kConstructorFactory - 1, "AddWindowType") == 0 &&
        lua_pcall(L, 0, 1, handler) == 0) {
      PushLuaString(L, name);
      if (lua_pcall(L, 1, 1, handler) == 0) {
        PushLuaString(L, name);
        lua_insert(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
      }
    } else {
      LogPrintf("ERROR: The script constructor of window type '%s' was not made", name);
    }
  }
  // Recorded even without a script state or when the constructor could not be made, so
  // GenericCreate can still find the type through t.typename. An earlier creator of the same name
  // is replaced.
  types_[name] = creator;
}

// Null stands for an unknown type, which GenericCreate turns into an error; the lookup adds no
// entry to the map.
TWindowClassId TWindowScript::FindWindowType(const TString& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second;
}

TString TWindowScript::GetTopParentIdString() const {
  TWindow* top = GetTopParent();
  return top ? top->GetIdString() : TString();
}

// ---------------------------------------------------------------------------
// Window lookups

TWindow* TWindowScript::FindInTopModal(const TString& name) const {
  // No manager, no modal window and an unknown name all give null, so callers need a single test.
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? top->FindChild(name, -1) : nullptr;
}

// Results run from the nearest level outwards, starting at the top modal window. EnableWindow and
// GetButtonToggleState rely on that order by taking the first one, while SetButtonToggleState goes
// through the whole list.
std::vector<TWindow*> TWindowScript::FindUpward(const TString& name) const {
  std::vector<TWindow*> found;
  TWindowManager* wm = TWindowManager::GetInstance();
  for (TWindow* w = wm ? wm->GetTopModal() : nullptr; w; w = w->GetParent()) {
    if (TWindow* f = w->FindChild(name, -1)) found.push_back(f);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Building windows

int TWindowScript::GenericCreate(lua_State* L) {
  // Looks up the type and the parent, then creates, attaches and initialises the window before
  // making it the new parent. The numbers returned are counts of Lua results: the script gets
  // none, whether or not the window was made, and failures show up in the log or as an unchanged
  // parent.
  TLuaTable* table = TLuaTable::FromStack(L, 1);
  TWindowStyle style(table);
  const TString type = style.GetString("typename", TString());
  const TWindowClassId creator = FindWindowType(type);
  TWindow* parent = GetTopParent();
  // The library pops once for every GenericCreate: a window not made leaves
  // the same parent (or the same empty entry) on top.
  const bool building = !parents_.empty();
  auto keepDepth = [this, building, parent] {
    // Pushes the current top again to balance the library's pop: a stack of A becomes A, A and
    // returns to A. An emptied top is repeated as null in the same way, so children of a deleted
    // window still find no parent.
    if (building) PushParent(parent);
  };
  if (!creator) {
    LogPrintf("ERROR: Unknown window type '%s'; window '%s' not created", type,
              style.GetString("name", TString()));
    keepDepth();
    return 0;
  }
  if (!parent) {
    if (building) {
      LogPrintf("ERROR: Window '%s' of type '%s' not created: the window it belongs in was deleted",
                style.GetString("name", TString()), type);
    } else {
      LogPrintf("ERROR: Window '%s' of type '%s' created without a parent window; not created",
                style.GetString("name", TString()), type);
    }
    keepDepth();
    return 0;
  }
  TWindow* window = TWindow::CreateFromId(creator);
  if (!window) {
    keepDepth();
    return 0;
  }
  // Attaching comes before Init, so the window already has its parent when its style is applied. A
  // refused window belongs to nobody and is destroyed here.
  if (!parent->AddChild(window, true)) {
    LogPrintf("ERROR: Window '%s' refused child '%s' of type '%s'", parent->GetName(),
              style.GetString("name", TString()), type);
    TWindow::Destroy(window);
    keepDepth();
    return 0;
  }
  window->Init(&style);
  // From here on the window receives the children built next, and the setup calls that work on the
  // top of the stack apply to it.
  PushParent(window);
  lua_checkstack(L, 2);
  // Read after Init, so the script sees the size the style produced.
  SetGlobalNumber(L, "gDialogWidth", window->GetWidth());
  SetGlobalNumber(L, "gDialogHeight", window->GetHeight());
  return 0;
}

void TWindowScript::PostCreate(TLuaTable* table, const TString& typeName) {
  (void)typeName;
  // Depends on the parent stack, not on a name: it must be called after GenericCreate has pushed
  // the window and before the library pops it. An empty entry makes it do nothing.
  TWindow* top = GetTopParent();
  if (!top) return;
  TWindowStyle style(table);
  top->PostCreate(&style);
}

void TWindowScript::SetWindowName(const TString& name) {
  if (TWindow* top = GetTopParent()) top->SetName(name);
}

void TWindowScript::DoFitToChildren() {
  if (TWindow* top = GetTopParent()) top->FitToChildren();
}

void TWindowScript::DoSelectLayer(int layer) {
  TWindow* top = GetTopParent();
  // The kind test is what makes the cast valid; on any other window the call has no effect.
  if (top && top->IsKindOf(&TLayeredWindow::ClassId)) static_cast<TLayeredWindow*>(top)->SetLayer(layer);
}

TString TWindowScript::PushModal(const TString& name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) {
    LogPrintf("ERROR: PushModal('%s') without a window manager", name);
    return TString();
  }
  auto* modal = new TModalWindow();
  modal->SetName(name);
  // Taken before the push, since a refused window is destroyed below. The caller gets the id on
  // success and an empty string on failure.
  TString id = modal->GetIdString();
  if (!wm->PushModal(modal)) {
    TWindow::Destroy(modal);
    return TString();
  }
  // The manager's link may be another object: this stack follows the push.
  SetParentWindow(modal);
  return id;
}

// Empties the top modal window but keeps it in place, shrunk to nothing at the origin, ready to be
// filled again. Tasks are deleted before the children so that none is left running for windows
// that are gone.
void TWindowScript::ClearModalChildren() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  if (!top) return;
  if (top->IsKindOf(&TModalWindow::ClassId)) static_cast<TModalWindow*>(top)->DeleteTasks();
  top->DeleteChildren();
  top->SetSize(0, 0);
  top->SetPosition(0, 0);
}

// Counts the top modal window and its ancestors: a modal whose parent has no parent itself gives
// 2, and no modal gives 0.
int TWindowScript::GetWindowDepth() {
  TWindowManager* wm = TWindowManager::GetInstance();
  int depth = 0;
  for (TWindow* w = wm ? wm->GetTopModal() : nullptr; w; w = w->GetParent()) ++depth;
  return depth;
}

// Searches below the top of the parent stack, not the top modal window. A window without a parent
// is left alone.
void TWindowScript::DestroyWindow(const TString& name) {
  TWindow* top = GetTopParent();
  TWindow* w = top ? top->FindChild(name, -1) : nullptr;
  if (!w || !w->GetParent()) return;
  // Detached first, so lookups by name stop finding it at once even though the manager deletes it
  // later; the script making this call may itself have been started by that window.
  w->GetParent()->RemoveChild(w);
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    wm->DeleteWindowLater(w);
  } else {
    // The stack must drop its pointers before the window is destroyed, as nothing later could
    // follow the parent links.
    ForgetWindow(w);
    TWindow::Destroy(w);
  }
}

// ---------------------------------------------------------------------------
// Labels, commands, hot keys

TString TWindowScript::GetLabel(const TString& name) {
  // Problems come back as text: asking for a missing `ok` returns `ok_is_not_found`, and a window
  // that is neither text nor button gets the other suffix. Without a modal window the result is
  // empty. A script can tell these from a real label by their wording alone.
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm || !wm->GetTopModal()) return TString();
  TWindow* w = FindInTopModal(name);
  if (!w) return name + TString("_is_not_found");
  if (TText* t = w->CastToText()) return t->GetText();
  if (w->CastToButton()) return w->GetLabel();
  return name + TString("_is_not_a_TText_window_or_TButton");
}

void TWindowScript::SetLabel(const TString& name, const TString& text) {
  // Handles the same two kinds of window as GetLabel, but a missing or unsuitable window is
  // ignored silently.
  TWindow* w = FindInTopModal(name);
  if (!w) return;
  if (TText* t = w->CastToText()) {
    t->SetText(text);
  } else if (w->CastToButton()) {
    w->SetLabel(text);
  }
}

void TWindowScript::RegisterHotkey(const TString& key, const TString& name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* top = wm ? wm->GetTopModal() : nullptr;
  if (key.IsEmpty() || !top || !top->IsKindOf(&TModalWindow::ClassId)) return;
  static_cast<TModalWindow*>(top)->RegisterHotkey(key, name);
}

// Underlines the first letter of the label that matches the last character of the key, ignoring
// ASCII case and keeping the label's own. Key `@x` with label `Exit` fails on E, matches at index
// 1 and gives `E<u>x</u>it`. A label without the letter, or an empty key, returns the label
// unchanged.
TString TWindowScript::TagHotKey(const TString& key, TString label, const TString& ignored) {
  (void)ignored;
  if (key.IsEmpty()) return label;
  const char c = FoldAscii(key.CStr()[ScriptTextLength(key) - 1]);
  const char* s = label.CStr();
  for (int i = 0; i < ScriptTextLength(label); ++i) {
    if (FoldAscii(s[i]) != c) continue;
    TString out(s, i);
    out += TString("<u>");
    out.Append(s + i, 1);
    out += TString("</u>");
    out.Append(s + i + 1, ScriptTextLength(label) - i - 1);
    return out;
  }
  return label;
}

// Splits a label at its first ampersand and returns two strings, the label without it and the key
// in the form TagHotKey and RegisterHotkey take. `Save &As` has it at index 5 and gives `Save As`
// and `@A`. Without an ampersand the key is empty; later ampersands stay in the text.
int TWindowScript::StripKeyFromLabel(lua_State* L) {
  const TString label = GetLuaString(L, 1);
  const char* s = label.CStr();
  const int n = ScriptTextLength(label);
  const char* amp = static_cast<const char*>(std::memchr(s, '&', static_cast<size_t>(n)));
  lua_checkstack(L, 2);
  if (!amp) {
    PushLuaString(L, label);
    lua_pushstring(L, "");
    return 2;
  }
  const int at = static_cast<int>(amp - s);
  TString stripped(s, at);
  stripped.Append(s + at + 1, n - at - 1);
  TString key;
  // No key is made when the ampersand ends the label, or when the next byte is 0x80 or above: that
  // byte is just part of a multi-byte character and cannot stand alone.
  if (at + 1 < n && static_cast<unsigned char>(s[at + 1]) < 0x80) {
    key = TString("@");
    key.Append(s + at + 1, 1);
  }
  PushLuaString(L, stripped);
  PushLuaString(L, key);
  return 2;
}

int TWindowScript::SetCommand(lua_State* L) {
  const TString name = GetLuaString(L, 1);
  TWindow* w = FindInTopModal(name);
  TButton* button = w ? w->CastToButton() : nullptr;
  if (!button) return 0;
  lua_checkstack(L, 1);
  // TLuaFunction is built from the top of the stack, so the second argument is copied there. With
  // just a name given, nil is pushed instead, as index 2 would not exist.
  if (lua_gettop(L) >= 2)
    lua_pushvalue(L, 2);
  else
    lua_pushnil(L);
  button->SetAction(new TButton::LuaAction(std::make_unique<TLuaFunction>(L)));
  return 0;
}

void TWindowScript::SetBitmap(const TString& name, const TString& file, float scale) {
  if (TImage* image = AsImage(FindInTopModal(name))) image->SetTexture(TTexture::Get(file, 0), scale);
}

bool TWindowScript::ImageLoaded(const TString& name) {
  TImage* image = AsImage(FindInTopModal(name));
  // False covers a missing window, one that is not an image, and an image without a texture.
  return image && image->GetTexture() != nullptr;
}

void TWindowScript::SetPosition(const TString& name, int x, int y) {
  TWindow* w = FindInTopModal(name);
  if (!w) return;
  TWindow* parent = w->GetParent();
  // A window without a parent is placed as if inside an area of zero size.
  const int pw = parent ? parent->GetWidth() : 0;
  const int ph = parent ? parent->GetHeight() : 0;
  w->SetPosition(ResolvePlacementPosition(x, w->GetWidth(), false, pw),
                 ResolvePlacementPosition(y, w->GetHeight(), false, ph));
}

// Switches visibility, despite its name, on the nearest match. The result tells whether a window
// was found, not whether its state changed.
bool TWindowScript::EnableWindow(const TString& name, bool on) {
  const std::vector<TWindow*> found = FindUpward(name);
  if (found.empty()) return false;
  TWindow* w = found.front();
  w->SetVisible(on);
  if (!on) {
    // A button hidden under the pointer is told the mouse has left, so it does not come back still
    // looking hovered.
    if (TButton* b = w->CastToButton()) b->OnMouseLeave();
  }
  UpdateWindow();
  return true;
}

// A missing window, one that is not a button and a button that is off all give false.
bool TWindowScript::GetButtonToggleState(const TString& name) {
  const std::vector<TWindow*> found = FindUpward(name);
  if (found.empty()) return false;
  TButton* b = found.front()->CastToButton();
  return b && b->IsOn();
}

// Unlike EnableWindow, it changes matches at every level from the top modal window outwards, so
// buttons sharing a name stay in step; other kinds of window are skipped.
void TWindowScript::SetButtonToggleState(const TString& name, bool on) {
  for (TWindow* w : FindUpward(name)) {
    if (TButton* b = w->CastToButton()) b->SetToggleState(on);
  }
}

void TWindowScript::RealSetFocus(const TString& name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return;
  TWindow* top = GetTopParent();
  // The search starts at the top of the parent stack. A name that is not found passes null to the
  // manager instead of skipping the call.
  wm->SetFocus(top ? top->FindChild(name, -1) : nullptr);
}

void TWindowScript::UpdateWindow() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

TString TWindowScript::GetStringBound(const TString& key, const TString& a1, const TString& a2,
                                      const TString& a3, const TString& a4, const TString& a5) {
  // A leading # marks literal text that bypasses the string table: `#Hello` gives `Hello`, with
  // the arguments ignored. Just one # is removed, so `##1` gives `#1`.
  if (ScriptTextLength(key) > 0 && key.CStr()[0] == '#')
    return TString(key.CStr() + 1, ScriptTextLength(key) - 1);
  return GetStringTable()->GetString(key, a1, a2, a3, a4, a5);
}

// ---------------------------------------------------------------------------
// Drawing, time, clipboard

void TWindowScript::FillRect(TLuaTable* rect, TLuaTable* color) {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  if (!renderer || !root) return;
  // Lua arrays count from 1, hence the indices below. A missing table or element reads as 0, so a
  // colour given with three numbers has a fourth value of 0.
  auto element = [](TLuaTable* t, int i) { return t ? t->GetNumberAt(i, 0.0) : 0.0; };
  const TRect r(LuaNumberToInt(element(rect, 1)), LuaNumberToInt(element(rect, 2)),
                LuaNumberToInt(element(rect, 3)), LuaNumberToInt(element(rect, 4)));
  const TColor c(LuaNumberToFloat(element(color, 1)), LuaNumberToFloat(element(color, 2)),
                 LuaNumberToFloat(element(color, 3)), LuaNumberToFloat(element(color, 4)));
  // Limits the fill to the root window's area. The push and the pop must stay paired, or the clip
  // would carry over to later drawing.
  renderer->PushClipRect(root->GetRect());
  renderer->FillRect(r, c, nullptr);
  renderer->PopClipRect();
}

uint32_t TWindowScript::GetTimer() {
  if (TPlatform* p = TPlatform::GetInstance()) return p->GetTimer();
  return GetPlatformTime();
}

bool TWindowScript::StringToClipboard(const TString& text) {
  TPlatform* p = TPlatform::GetInstance();
  return p && p->StringToClipboard(text);
}

// ---------------------------------------------------------------------------
// Movie

bool TWindowScript::StartMovie(const TString& file, bool translate, bool allowInput) {
  // An empty name leaves a running movie alone; any later failure has already stopped it.
  if (file.IsEmpty()) return false;
  StopMovie();
  if (!gMovieFactory) return false;
  std::unique_ptr<TMovieHost> movie = gMovieFactory(file);
  if (!movie || !movie->Start(translate, allowInput)) return false;
  // The host is kept only once Start has succeeded, so movie_ does not hold one that failed to
  // start; such a host is destroyed on return.
  movie_ = std::move(movie);
  return true;
}

bool TWindowScript::IsMovieReady() { return movie_ && movie_->IsReady(); }
bool TWindowScript::IsMoviePlaying() { return movie_ && movie_->IsPlaying(); }

TString TWindowScript::GetMovieVariable(const TString& name, TString fallback) {
  // The fallback is also used while a movie is loaded but not playing.
  if (!movie_ || !movie_->IsPlaying()) return fallback;
  return movie_->GetVariable(name, fallback);
}

bool TWindowScript::SetMovieVariable(const TString& name, const TString& value) {
  if (!movie_ || !movie_->IsPlaying()) return false;
  movie_->SetVariable(name, value);
  return true;
}

void TWindowScript::StopMovie() {
  if (!movie_) return;
  // Ownership moves to a local before Stop is called. If stopping leads back into this class,
  // movie_ is already empty and a nested StopMovie returns at once, while the host lives until
  // this function ends.
  std::unique_ptr<TMovieHost> movie = std::move(movie_);
  movie->Stop();
}

// Puts the Lua stack back to its earlier height, because stopping a movie may run code that leaves
// values behind, and the caller may be in the middle of using the stack.
void TWindowScript::StopMovieSafe() {
  lua_State* L = GetState();
  const int top = L ? lua_gettop(L) : 0;
  StopMovie();
  if (L) lua_settop(L, top);
}

// ---------------------------------------------------------------------------
// Messages

TMessage* TWindowScript::CreateNamedMessage(int kind, const TString& name) {
  return new TMessage(kind, name, nullptr);
}

TMessage* TWindowScript::CreateCloseMessage() {
  return new TMessage(kCloseWindow, GetTopParentIdString(), nullptr);
}

int TWindowScript::HandleGetMessage(lua_State* L) {
  int argc = lua_gettop(L);
  // Exactly one argument means a timed wait. A value that is not a number converts to 0.
  int timeout = argc == 1 ? LuaNumberToInt(lua_tonumber(L, 1)) : 0;
  lua_checkstack(L, 2);
  lua_pushliteral(L, "gYieldResult");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // lua_yield raises a script error where the caller cannot yield; the
  // task and the flag change only once the yield is certain.
  int result = lua_yield(L, 1);
  if (argc == 1)
    Schedule(timeout, true, true, false);
  else
    Stop();
  waitFlag_ = kWaiting;
  return result;
}

int TWindowScript::PostMessage(lua_State* L) { return Post(L, false); }

int TWindowScript::PostMessageToParent(lua_State* L) { return Post(L, true); }

// Wraps the script's first argument as a message and hands it to the poster. Ownership passes with
// PostMessage; on the paths that return earlier the wrapper is deleted here.
int TWindowScript::Post(lua_State* L, bool toParent) {
  lua_checkstack(L, 1);
  // The wrapper reads the top of the stack, so a call without arguments supplies nil, which the
  // check below then reports.
  if (lua_gettop(L) >= 1)
    lua_pushvalue(L, 1);
  else
    lua_pushnil(L);
  auto* message = new TLuaMessageWrapper(L);
  if (!message->IsScriptMessage()) {
    LogPrintf("%s: the argument is not a message (a %s value); nothing posted",
              toParent ? "PostMessageToParent" : "PostMessage", lua_typename(L, lua_type(L, 1)));
    delete message;
    return 0;
  }
  // A poster set through SetMessagePoster takes precedence over the window manager.
  IScriptMessagePoster* poster = poster_ ? poster_ : TWindowManager::GetInstance();
  if (!poster) {
    LogPrintf("%s: no window manager; message dropped", toParent ? "PostMessageToParent" : "PostMessage");
    delete message;
    return 0;
  }
  // Set before posting, because the message belongs to the poster afterwards.
  if (toParent) message->SetTarget(poster->GetTopModalParent());
  poster->PostMessage(message);
  return 0;
}

bool TWindowScript::StartClosure() {
  lua_State* L = GetState();
  if (!L || !IsSuspended() || waitFlag_ != kWaiting) {
    // The closure was pushed by the caller, so it is removed here too, and the stack comes out the
    // same height as if it had been used.
    if (L) lua_pop(L, 1);
    return false;
  }
  lua_checkstack(L, 1);
  // Nil goes beneath the closure, giving the waiting script the same two positions as a delivery:
  // message first, command second.
  lua_pushnil(L);
  lua_insert(L, -2);
  if (Resume(2) != 0) {
    waitFlag_ = 0;
    return false;
  }
  return true;
}

void TWindowScript::ResumeWithNothing() {
  if (!IsSuspended()) return;
  // Resuming with no values is how the waiting script recognises a timeout. A failed resume clears
  // the flag, so the script no longer counts as waiting.
  if (Resume(0) != 0) waitFlag_ = 0;
}

void TWindowScript::RunQueueText(const char* text) {
  lua_State* L = GetState();
  PushLuaErrorHandler(L);
  int handler = lua_gettop(L);
  // Each text is compiled once per state and kept in the registry under its
  // own address: a delivery then costs a call, not a compilation.
  lua_pushlightuserdata(L, const_cast<char*>(text));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, text, std::strlen(text), text) != 0) {
      lua_settop(L, handler - 1);
      return;
    }
    lua_pushlightuserdata(L, const_cast<char*>(text));
    // Storing in the registry uses up one copy of the function; the other stays on top for the
    // call below.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pcall(L, 0, 0, handler);
  // Drops the error handler and anything above it, leaving the stack as it was on entry whether or
  // not the call succeeded.
  lua_settop(L, handler - 1);
}

// Chooses by the script's state: not suspended, the values are queued; waiting in
// HandleGetMessage, it is resumed with them; suspended for another reason, just the command runs.
// The message is either passed to Lua or deleted here, so callers must not touch it afterwards.
void TWindowScript::DeliverToScript(TMessage* message, const TLuaFunction* command) {
  lua_State* L = GetState();
  if (!L) {
    delete message;
    return;
  }
  lua_checkstack(L, 4);
  // A coroutine that is not suspended cannot be resumed, so the message and the command go to
  // separate queues for the script to pick up.
  if (!IsSuspended()) {
    TLuaStackGuard guard(L);
    if (message) {
      PushMessageForScript(L, message);
      SetGlobal(L, "gMessageToQueue");
      RunQueueText(kQueueMessage);
    }
    if (command) {
      command->PushTo(L);
      SetGlobal(L, "gMessageCommand");
      RunQueueText(kQueueCommand);
    }
    return;
  }
  // The command must arrive as the second value. When there is no message, a kCommandOnly one
  // fills the first place, so the script can read both by position.
  if (waitFlag_ == kWaiting) {
    if (message)
      PushMessageForScript(L, message);
    else
      PushLuaMessage(L, new TMessage(kCommandOnly, TString(), nullptr));
    // Tells Resume how many values on top of the stack to hand over: 1 for a message alone, 2 when
    // a command follows it.
    int count = 1;
    if (command) {
      command->PushTo(L);
      count = 2;
    }
    if (Resume(count) != 0) waitFlag_ = 0;
    return;
  }
  // Suspended, but not waiting for messages: run the command, drop the
  // message.
  if (command) command->Call();
  delete message;
}
