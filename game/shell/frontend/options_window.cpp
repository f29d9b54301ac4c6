/*
 * Ties the options dialog's switches and sliders to the current player's preferences and to the
 * sound manager. One table pairs each slider with its preference and sound types, and loading,
 * live changes and saving all walk it. While the dialog is built, setting a slider sends its
 * change back through OnMessage, so opening the dialog applies the stored levels as well as
 * showing them. Later moves change only what is heard; SaveVolumes reads the levels back from the
 * sliders and stores them.
 */
#include "game/shell/frontend/options_window.h"

#include "engine/core/log.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/image_window.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/audio/sound_player.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/timers/timer.h"

namespace {

// One volume slider: its name, its preference with the default level, and
// the sound types it sets.
struct VolumeSlider {
  const char* name;
  const char* key;
  int defaultLevel;
  int types[2];
  // Entries of types in use. The unused second entry is 0, which equals kTypePlain, so a loop over
  // both entries would let the music and ambient sliders change the plain sounds too.
  int typeCount;
};
// Default levels are in thousandths of the slider's range: 750 puts the slider at 0.75.
constexpr VolumeSlider kSliders[] = {
    {"sfxlevelslider", "soundlevel", 750, {TOptions::kTypeEffects, TOptions::kTypePlain}, 2},
    {"musiclevelslider", "musiclevel", 600, {TOptions::kTypeMusic, 0}, 1},
    {"ambientlevelslider", "ambientlevel", 750, {TOptions::kTypeAmbient, 0}, 1},
};

// The current player ("curuser" of the shared block), -1 when unset.
int CurrentUser(TPrefs* prefs) { return prefs ? prefs->GetInt(TString("curuser"), -1, -1) : -1; }

void ApplyVolume(const VolumeSlider& slider, float value) {
  TSoundManager* sound = TSoundManager::Get();
  if (!sound) return;
  for (int i = 0; i < slider.typeCount; ++i) sound->SetTypeVolume(slider.types[i], value);
}

}  // namespace

// Without a window manager, script or Lua state the window is still built, only "SaveVolumes"
// stays unbound.
TOptions::TOptions() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  if (lua_State* L = script ? script->GetState() : nullptr) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("SaveVolumes", this, &TOptions::SaveVolumes);
  }
}

// The bound function calls into this object, so the binding goes first, while the members are
// still whole.
TOptions::~TOptions() { bindings_.reset(); }

TWindow* TOptions::Creator() { return new TOptions(); }

// Null both for a missing child and for a child of that name that is no slider.
TSlider* TOptions::FindSlider(const char* name) {
  TWindow* child = FindChild(TString(name), -1);
  return child ? child->CastToSlider() : nullptr;
}

void TOptions::PostCreate(TWindowStyle* style) {
  TPrefs* prefs = GetAudioPreferences();
  if (!prefs)
    LogPrintf("Options %s: no preferences; the defaults are shown and nothing is stored", GetName());
  const int user = CurrentUser(prefs);
  TPlatform* platform = TPlatform::GetInstance();
  if (TWindow* child = FindChild(TString("fullscreen"), -1)) {
    if (TButton* button = child->CastToButton()) button->SetToggleState(platform && platform->IsFullScreen());
  }
  if (TWindow* child = FindChild(TString("mutebox"), -1)) {
    if (TButton* button = child->CastToButton())
      button->SetToggleState(prefs && prefs->GetInt(TString("soundoff"), 0, user) == 1);
  }
  for (const VolumeSlider& s : kSliders) {
    if (TSlider* slider = FindSlider(s.name)) {
      const int level = prefs ? prefs->GetInt(TString(s.key), s.defaultLevel, user) : s.defaultLevel;
      // Not silent: the slider's news comes back here and applies the level.
      slider->SetValue(static_cast<float>(level) / 1000.0f, false);
    }
  }
  cWindowExt::PostCreate(style);
  // Pausing the control's timer freezes the window's own task too.
  if (cTimer* timer = FindTimer()) {
    if (TWindowAnim* task = GetExistingAnimTask()) task->SetClock(timer->GetClock());
  }
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(kOpenSound));
}

bool TOptions::OnMessage(TMessage* message) {
  // The base class sees every message first, but its answer is dropped: the result tells only
  // whether one of the three sliders was handled here.
  cWindowExt::OnMessage(message);
  if (!message || message->GetKind() != kSliderValChanged) return false;
  for (const VolumeSlider& s : kSliders) {
    if (!(message->GetName() == TString(s.name))) continue;
    TSlider* slider = FindSlider(s.name);
    if (!slider) return false;
    // The level comes from the slider itself; the message only says which one moved.
    ApplyVolume(s, slider->GetValue());
    return true;
  }
  return false;
}

// A slider missing from the dialog leaves its stored level untouched. A slider at 0.7506 is stored
// as 750 and shows as 0.75 next time.
void TOptions::SaveVolumes() {
  TPrefs* prefs = GetAudioPreferences();
  if (!prefs) {
    LogPrintf("Options %s: no preferences; the volumes are not stored", GetName());
    return;
  }
  // Looked up afresh, so the levels go to whoever is the current player at the time of saving.
  const int user = CurrentUser(prefs);
  for (const VolumeSlider& s : kSliders) {
    if (TSlider* slider = FindSlider(s.name))
      prefs->SetInt(TString(s.key), static_cast<int>(slider->GetValue() * 1000.0f), user, true);
  }
  // The embedded movies read the new levels from their own file.
  if (cProfileManager* profiles = cProfileManager::GetInstance())
    profiles->SaveFlashVolumes();
  else
    LogPrintf("Options %s: no player profiles; %s is not rewritten", GetName(), kFlashVolumeFile);
}
