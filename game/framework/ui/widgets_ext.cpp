/*
 * Adds small behaviours around the engine's button, slider and text, whose own handlers still run
 * in each override. The slider and the text take their options from the window style in Init and
 * bind one script global per window there, provided the window manager has a script state. The
 * text also registers with cContextManager under each watched name; a change then comes back
 * through OnContextChanged and goes on to the style's script function. Both destructors drop the
 * script binding before anything else, because the bound function calls into the object.
 */
#include "game/framework/ui/widgets_ext.h"

#include "engine/core/log.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/state_record.h"
#include "engine/sound/sound.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/ui/visual_settings.h"

// ---- cButtonCursor ----------------------------------------------------------------

cButtonCursor::~cButtonCursor() = default;

bool cButtonCursor::OnMouseDown(const TPoint* point) {
  TButton::OnMouseDown(point);
  return true;
}

bool cButtonCursor::OnMouseUp(const TPoint* point) {
  // The release may run a command that closes the dialog: nothing of this
  // button is touched after it.
  TButton::OnMouseUp(point);
  return true;
}

bool cButtonCursor::OnMouseMove(const TPoint* point) {
  TButton::OnMouseMove(point);
  return false;
}

bool cButtonCursor::OnMouseLeave() {
  TButton::OnMouseLeave();
  hovered_ = false;
  return false;
}

void cButtonCursor::OnStateChanged(int newState, int oldState) {
  TButton::OnStateChanged(newState, oldState);
  // Only entering the hover state is noted here. A step from hover to another state, such as
  // pressed, leaves the flag set, and OnMouseLeave is the one place that clears it.
  if (newState == kButtonHover) hovered_ = true;
}

// ---- cSliderExt -------------------------------------------------------------------

cSliderExt::~cSliderExt() {
  bindings_.reset();
  sound_.reset();
  soundName_ = TString();
}

void cSliderExt::Init(TWindowStyle* style) {
  TSlider::Init(style);
  // Without a style the slider still works as a plain TSlider, but has no test sound and no script
  // global.
  if (!style) return;
  soundName_ = style->GetString("sound_test", TString());
  // TSound::Get logs a sound it cannot find.
  if (!soundName_.IsEmpty()) sound_ = TSound::Get(soundName_, true, -1);
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  if (lua_State* L = script ? script->GetState() : nullptr) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    // A slider named "Music" gets the global "Music_GetValue".
    const TString global = GetName() + TString("_GetValue");
    bindings_->Bind(global.CStr(), this, &cSliderExt::ScriptGetValue);
  }
}

bool cSliderExt::OnMouseUp(const TPoint* point) {
  // The value is read before the base class handles the release, so the sound plays at the level
  // the thumb had when it was let go. A failed Play gives no instance and is passed over.
  if (!soundName_.IsEmpty() && sound_) {
    // The sound keeps its instance alive until the playback ends.
    if (std::shared_ptr<TSoundInstance> instance = sound_->Play(false)) instance->SetVolume(GetValue());
  }
  return TSlider::OnMouseUp(point);
}

// ---- cTextVisual ------------------------------------------------------------------

cTextVisual::cTextVisual() = default;

cTextVisual::~cTextVisual() {
  // "<name>_SetText" becomes nil only while it still holds this visual's
  // function; a closure a script kept raises an error from now on.
  bindings_.reset();
  if (cContextManager* store = cContextManager::GetInstance()) {
    // RemoveListener finds only the counter a name resolves to under the current prefix.
    // Registrations left on copies under other prefixes are removed by the cContextListener
    // destructor, which runs after this one.
    for (const TString& name : contexts_) store->RemoveListener(name, this);
  }
  onChange_.reset();
}

void cTextVisual::Init(TWindowStyle* style) {
  TText::Init(style);
  if (!style) return;
  onChange_ = style->GetFunction("context_change");

  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  if (lua_State* L = script ? script->GetState() : nullptr) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    const TString global = GetName() + TString("_SetText");
    bindings_->Bind(global.CStr(), this, &cTextVisual::ScriptSetText);
  }

  std::unique_ptr<TLuaTable> context = style->GetTable("context");
  if (!context) return;
  cContextManager* store = cContextManager::GetInstance();
  // Script lists count from 1, and the first missing or empty entry ends the list: { "a", "", "b"
  // } watches "a" alone.
  for (int i = 1;; ++i) {
    const TString name = context->GetStringAt(i, TString());
    if (name.IsEmpty()) break;
    // The name is kept even when there is no store, so GetContextNames reports what the style
    // asked for.
    contexts_.push_back(name);
    if (store)
      store->AddListener(name, this);
    else
      LogPrintf("TextVisual %s: no game-variable store; \"%s\" is not watched", GetName().CStr(),
                name.CStr());
  }
}

void cTextVisual::OnContextChanged(const TString& name, int oldValue, int newValue) {
  CallContextChangeHandler(onChange_, name, oldValue, newValue);
}
