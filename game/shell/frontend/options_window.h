// TOptions, window type "OptionsWindow": the options dialog's window, a
// control window (cWindowExt) whose children are a full-screen switch
// ("fullscreen"), a mute switch ("mutebox") and three volume sliders
// ("sfxlevelslider", "musiclevelslider", "ambientlevelslider").
//
// When the dialog is built the switches and sliders show the current
// player's settings; a slider's value reaches the sound manager at once
// while it moves; the script function "SaveVolumes" stores the three levels
// (value x 1000, truncated) in the current player's preferences and writes
// the movie volume file. The switches themselves are the scripts' business
// ("ToggleFullScreen", "ToggleSoundMute"). Missing children are skipped.
// The preferences are the ones the game registered for its audio
// (SetAudioPreferences); without them the defaults show and nothing is
// stored (logged).
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "game/framework/ui/control.h"

class TLuaBindingScope;
class TMessage;
class TPrefs;
class TSlider;

class TOptions : public cWindowExt {
 public:
  // Sound types of the game's volumes.
  enum : int { kTypePlain = 0, kTypeEffects = 1000, kTypeMusic = 1001, kTypeAmbient = 1002 };
  static constexpr const char* kOpenSound = "audio/sfx/main_menu/screenswitch.ogg";

  TOptions();
  ~TOptions() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TOptions::Creator; }
  const char* ClassName() const override { return "TOptions"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || cWindowExt::IsKindOf(id); }

  void PostCreate(TWindowStyle* style) override;
  bool OnMessage(TMessage* message) override;

  // Stores the three levels of the sliders that exist ("SaveVolumes").
  void SaveVolumes();

 private:
  TSlider* FindSlider(const char* name);

  std::unique_ptr<TLuaBindingScope> bindings_;
};
