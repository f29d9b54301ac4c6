// The audio manager's single instance, its script functions and its
// shutdown in every order the game can reach.
#include "game/framework/audio/audio_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "game/framework/resources/resource_kinds.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/game/framework/audio/audio_test_support.h"

namespace {

using audio_test::AudioFixture;

// Checks who owns what in the game's audio and that its parts can be created, used and destroyed
// in different orders. Effects belong either to the fixture's map, reached through a lookup
// callback, or to sound resources, while music stops with the audio manager. Tests set the sound
// configuration, create the managers, start playback directly or through script, then tear down
// and count what is still active. The audio manager and resource manager are process-wide, so each
// test must end with both destroyed.
class AudioManager : public AudioFixture {
 protected:
  // The callback hands out raw pointers into effects_ and captures the fixture, so it must not be
  // used after either is gone. An unknown name gives null.
  cEffectLookup Lookup() {
    return [this](const TString& name) -> cExtendedSound* {
      auto found = effects_.find(name.CStr());
      return found == effects_.end() ? nullptr : found->second.get();
    };
  }
  // The audio manager goes first because its lookup reaches into effects_. The sound maker is
  // static and would otherwise carry over into the next test, and the effects are released before
  // the base fixture takes down what they play on.
  void TearDown() override {
    cAudioManager::Destroy();
    cResourceManager::Destroy();
    cSoundData::SetSoundMaker({});
    effects_.clear();
    AudioFixture::TearDown();
  }
  std::map<std::string, std::unique_ptr<cExtendedSound>> effects_;
};

TEST_F(AudioManager, OneInstanceUntilDestroyed) {
  EXPECT_EQ(cAudioManager::GetInstance(), nullptr);
  cAudioManager* first = cAudioManager::Create(Lookup());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cAudioManager::Create(Lookup()), first);
  EXPECT_EQ(cAudioManager::GetInstance(), first);
  cAudioManager::Destroy();
  EXPECT_EQ(cAudioManager::GetInstance(), nullptr);
  cAudioManager::Destroy();  // again, as at process exit: nothing
  // A destroyed manager can be created again; TearDown destroys this one.
  EXPECT_NE(cAudioManager::Create(Lookup()), nullptr);
}

TEST_F(AudioManager, ScriptFunctionsReachTheCurrentManagerOrNothing) {
  SetSoundsConfig(
      R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="50" delay="0" max_instances="3"/></sounds>)");
  effects_["audio/sfx/tone_a.ogg"] = std::make_unique<cExtendedSound>("audio/sfx/tone_a.ogg");
  TScript script;
  // Bound once, before any manager exists, and used again after Create and Destroy, so the
  // functions have to find the manager at each call and not at binding time.
  BindAudioScriptFunctions(script.GetState());
  // No manager yet: the calls do nothing.
  script.DoLuaString("PlaySound('audio/sfx/tone_a.ogg') PlayMenuMusic()");
  EXPECT_TRUE(effects_["audio/sfx/tone_a.ogg"]->GetInstances().empty());
  EXPECT_EQ(manager_->ActiveCount(), 0u);

  cAudioManager* audio = cAudioManager::Create(Lookup());
  // Only the first and last calls start anything. The unknown name and the missing argument must
  // not abort the script either, or PlayMenuMusic would never be reached.
  script.DoLuaString(
      "PlaySound('audio/sfx/tone_a.ogg') PlaySound('audio/sfx/unknown.ogg') PlaySound() PlayMenuMusic()");
  EXPECT_EQ(effects_["audio/sfx/tone_a.ogg"]->GetInstances().size(), 1u);
  EXPECT_EQ(audio->GetMusicPlayer().GetCurrentWorld(), cMusicPlayer::kMenuWorld);
  EXPECT_EQ(manager_->ActiveCount(), 2u) << "the effect and the menu music";

  cAudioManager::Destroy();
  EXPECT_EQ(manager_->ActiveCount(), 1u) << "the music stopped; the effect belongs to its resource";
  script.DoLuaString("PlaySound('audio/sfx/tone_a.ogg') PlayMenuMusic()");
  EXPECT_EQ(manager_->ActiveCount(), 1u);
}

TEST_F(AudioManager, ShutdownWhileEverythingPlaysInEitherOrder) {
  SetSoundsConfig(
      R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="50" delay="400" max_instances="3"/></sounds>)");
  for (bool soundManagerFirst : {false, true}) {
    SCOPED_TRACE(soundManagerFirst ? "sound manager gone first" : "audio manager first");
    Start(TSoundDeviceKind::kVirtual);
    effects_["audio/sfx/tone_a.ogg"] = std::make_unique<cExtendedSound>("audio/sfx/tone_a.ogg");
    cAudioManager* audio = cAudioManager::Create(Lookup());
    audio->PlayWorldMusic(1);
    audio->StartAmbient(1);
    audio->PlaySound("audio/sfx/tone_a.ogg");
    audio->PlaySound("audio/sfx/tone_b.ogg");
    Run(300);
    // Five seconds is the longest gap the ambient timers draw, so this single step makes one-shots
    // fire before the shutdown.
    audio->UpdateAmbient(5.0f);
    audio->PlayWorldMusic(3);  // switched mid-chain
    Run(300);
    if (soundManagerFirst) {
      // The sound manager goes away with the platform, so the fixture's pointer to it is cleared
      // too. Destroying the audio manager and the effects must then work with no sound manager
      // left.
      platform_.reset();
      manager_ = nullptr;
    }
    cAudioManager::Destroy();
    cAudioManager::Destroy();
    effects_.clear();  // the resources go last, a delay still waiting
    // Running on after the shutdown gives any task left behind the chance to fire on a deleted
    // object; without a platform there is nothing to run.
    if (platform_) Run(500);
    EXPECT_EQ(cAudioManager::GetInstance(), nullptr);
  }
}

// Effects are the sound resources' payloads; a swap or a reload deletes
// them while their delays wait.
TEST_F(AudioManager, EffectsOfSoundResourcesAcrossSwapsReloadsAndShutdown) {
  SetSoundsConfig(R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="50" delay="400" max_instances="3"/>
                              <s path="audio/sfx/tone_b.ogg" volume="50" delay="400" max_instances="3"/></sounds>)");
  // The last column is the sector: tone_a belongs to 0 and tone_b to 1, so a swap to sector 1
  // drops the first and brings in the second.
  const std::vector<cAssetRow> rows = {{"audio/sfx/tone_a.ogg", cSoundData::ClassId(), 0},
                                       {"audio/sfx/tone_b.ogg", cSoundData::ClassId(), 1}};
  for (bool resourcesFirst : {false, true}) {
    SCOPED_TRACE(resourcesFirst ? "resources end first" : "audio ends first");
    Start(TSoundDeviceKind::kVirtual);
    // Installed before the resources load, so the sounds are made as effects from the start.
    InstallGameAudio();
    cResourceManager* resources = cResourceManager::CreateWithTable(rows);
    cAudioManager* audio = cAudioManager::Create();
    TScript script;
    BindAudioScriptFunctions(script.GetState());

    script.DoLuaString("PlaySound('audio/sfx/tone_a.ogg')");
    cExtendedSound* a = resources->GetSound("audio/sfx/tone_a.ogg");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsConfigured());
    EXPECT_EQ(a->GetInstances().size(), 1u);
    EXPECT_EQ(a->GetPendingDelays(), 1);
    // The swap unloads tone_a (its effect and playback go) with the delay pending.
    resources->SilentSwapToSector(1);
    Run(500);
    // The run outlasts the delay of 400; an empty task list shows that the deleted effect left no
    // task behind.
    EXPECT_EQ(platform_->GetTaskList().Size(), 0u);

    audio->PlaySound("audio/sfx/tone_b.ogg");
    ASSERT_NE(resources->GetSound("audio/sfx/tone_b.ogg"), nullptr);
    EXPECT_EQ(resources->GetSound("audio/sfx/tone_b.ogg")->GetPendingDelays(), 1);
    resources->ReloadAssets();
    Run(500);
    // The effect is fetched again because the reload deleted the old one, and a pointer kept from
    // before would dangle. The pending delay went with it, so the new effect starts at zero.
    EXPECT_EQ(resources->GetSound("audio/sfx/tone_b.ogg")->GetPendingDelays(), 0) << "a new effect";

    audio->PlaySound("audio/sfx/tone_b.ogg");
    audio->PlayMapMusic();
    audio->StartAmbient(0);
    // The resources own the effect's playback and the audio manager owns the music and ambience,
    // so both must end before the active count reaches zero, whichever goes first.
    if (resourcesFirst) {
      cResourceManager::Destroy();
      cAudioManager::Destroy();
    } else {
      cAudioManager::Destroy();
      cResourceManager::Destroy();
    }
    Run(500);
    EXPECT_EQ(manager_->ActiveCount(), 0u);
    // The script outlives both managers, and its bound functions must still be callable and start
    // nothing.
    script.DoLuaString("PlaySound('audio/sfx/tone_b.ogg') PlayMenuMusic()");
    EXPECT_EQ(manager_->ActiveCount(), 0u);
  }
}

// Sound resources loaded before the game audio was installed get their
// effect on first use.
TEST_F(AudioManager, SoundsLoadedBeforeTheAudioManagerBecomeEffects) {
  SetSoundsConfig(
      R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="50" delay="0" max_instances="1"/></sounds>)");
  cResourceManager* resources = cResourceManager::CreateWithTable(
      std::vector<cAssetRow>{{"audio/sfx/tone_a.ogg", cSoundData::ClassId(), 0}});
  // Null here means that the resource holds no effect yet, not that the sound failed to load.
  ASSERT_EQ(resources->GetSound("audio/sfx/tone_a.ogg"), nullptr) << "a plain sound so far";
  cAudioManager* audio = cAudioManager::Create();
  // The first call turns the plain sound into a configured effect; the second runs into
  // max_instances of 1, so one instance remains.
  audio->PlaySound("audio/sfx/tone_a.ogg");
  audio->PlaySound("audio/sfx/tone_a.ogg");
  cExtendedSound* effect = resources->GetSound("audio/sfx/tone_a.ogg");
  ASSERT_NE(effect, nullptr);
  EXPECT_TRUE(effect->IsConfigured());
  EXPECT_EQ(effect->GetInstances().size(), 1u) << "one instance at most";
}

}  // namespace
