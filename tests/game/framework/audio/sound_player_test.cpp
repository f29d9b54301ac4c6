// Sound effects: the configuration reader, and what the configured and
// plain play routines put on the virtual device, against the reference
// decoding scaled by the device's attenuation rule.
#include "game/framework/audio/sound_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "tests/game/framework/audio/audio_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using audio_test::AudioFixture;
using audio_test::Decoded;

// Tests of the effect settings and of playback, in two layers. The reader test feeds small XML
// texts to ReadSoundTable and compares the whole table. The playback tests register a
// configuration, add effects to a map owned by the fixture, and send requests through a
// cSoundPlayer that finds them by a lookup. Run then moves the clock and collects the mixed
// output, which is compared with a sum of scaled reference decodings. The last fixture repeats the
// requests with no sound manager in place.
constexpr const char* kToneA = "audio/sfx/tone_a.ogg";
constexpr const char* kToneB = "audio/sfx/tone_b.ogg";

// ---------------------------------------------------------------------------
// The configuration reader

TEST(SoundTable, ReadsEachChildsAttributesWithoutTheLocale) {
  struct Case {
    const char* what;
    const char* xml;
    bool found;
    std::map<std::string, cSoundSettings> expected;
  };
  const Case cases[] = {
      {"a full entry, the child's name unread",
       R"(<sounds><anything path="a.ogg" volume="80.5" delay="500" max_instances="2"/></sounds>)",
       true,
       {{"a.ogg", {80.5f, 500, 2}}}},
      {"missing attributes read 0", R"(<sounds><s path="a.ogg"/></sounds>)", true, {{"a.ogg", {0.0f, 0, 0}}}},
      {"text that is no number reads 0; a number's leading digits count",
       R"(<sounds><s path="a.ogg" volume="loud" delay="12ms" max_instances="two"/></sounds>)",
       true,
       {{"a.ogg", {0.0f, 12, 0}}}},
      {"volumes that are not finite read 0, a negative delay 0",
       R"(<sounds><s path="a" volume="inf" delay="-5"/><s path="b" volume="nan"/><s path="c" volume="1e999"/></sounds>)",
       true,
       {{"a", {0.0f, 0, 0}}, {"b", {0.0f, 0, 0}}, {"c", {0.0f, 0, 0}}}},
      {"a later child with the same path replaces the earlier",
       R"(<sounds><s path="a" volume="10" delay="1" max_instances="1"/><t path="a" volume="20"/></sounds>)",
       true,
       {{"a", {20.0f, 0, 0}}}},
      {"without \"sounds\"", R"(<effects><s path="a" volume="10"/></effects>)", false, {}},
      {"not XML", "volume=80 delay=500", false, {}},
      {"empty text", "", false, {}},
  };
  // Each case gets a new document and table, so no entry carries over from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlNode document;
    document.ParseString(c.xml);
    cSoundTable table;
    EXPECT_EQ(ReadSoundTable(document, &table), c.found);
    // Copying into a map with std::string keys allows lookups by the expected paths, and the size
    // check below catches entries nobody expected.
    std::map<std::string, cSoundSettings> got;
    for (const auto& [path, settings] : table) got[path.CStr()] = settings;
    ASSERT_EQ(got.size(), c.expected.size());
    for (const auto& [path, settings] : c.expected) {
      // This must stop the test on a missing path, because got[path] would insert a default entry
      // and compare that.
      ASSERT_EQ(got.count(path), 1u) << path;
      // Exact comparison works here because 80.5 and the whole numbers used are all exact in a
      // float.
      EXPECT_EQ(got[path].volume, settings.volume) << path;
      EXPECT_EQ(got[path].delay, settings.delay) << path;
      EXPECT_EQ(got[path].maxInstances, settings.maxInstances) << path;
    }
  }
}

// ---------------------------------------------------------------------------
// Playing effects

class SoundEffects : public AudioFixture, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    // A skip in the base SetUp returns only from that function, so the derived one has to look for
    // it and leave too.
    if (IsSkipped()) return;
    if (!audio_test::HaveOggdec()) GTEST_SKIP() << "no oggdec";
  }

  // The effects a resource manager would hold, by name.
  cEffectLookup Lookup() {
    // The lambda reads effects_ at the time of each call, so clearing or refilling the map takes
    // effect for a player that already exists. The pointer it returns stays owned by the map.
    return [this](const TString& name) -> cExtendedSound* {
      auto found = effects_.find(name.CStr());
      return found == effects_.end() ? nullptr : found->second.get();
    };
  }
  // Adding a name again destroys the effect that held it and puts a new one in its place.
  void AddEffect(const char* name) { effects_[name] = std::make_unique<cExtendedSound>(name); }

  // Sole owner of the effects: clearing it destroys them, which is how the tests unload a
  // resource.
  std::map<std::string, std::unique_ptr<cExtendedSound>> effects_;
};

// The device's gain for a stream volume: attenuation trunc(-(1 - v) * 5000)
// hundredths of a decibel, gain 10^(attenuation / 2000); 0 is silence.
double DeviceGain(double v) {
  if (v <= 0.0) return 0.0;
  // Narrowing to float matters at the truncation. As a float 0.6 is slightly above 0.6, so the
  // product is about -1999.9999 and truncates to -1999, a gain of about 0.1001; in double it would
  // be -2000 and 0.1. A volume of 0.5 gives -2500, about 0.056.
  return std::pow(10.0, std::trunc(-(1.0 - static_cast<double>(static_cast<float>(v))) * 5000.0) / 2000.0);
}

TEST_F(SoundEffects, CaptureMatchesTheConfiguredPlaybacks) {
  // One expected stretch of sound, in ms from the start of the case. The volume is the stream's,
  // before DeviceGain turns it into a factor.
  struct Playback {
    int onsetMs;
    int stopMs;  // -1: plays to its end
    double volume;
  };
  struct Case {
    const char* what;
    const char* config;
    int soundLevel, soundOff;  // -1: no preferences registered
    float master;
    const char* name;
    std::vector<int> requestsMs;
    std::vector<Playback> heard;
  };
  // For a listed effect the expected volume is level / 1000 times volume / 100 times master: 750
  // and 80 give 0.6, and 1000 and 100 at master 0.5 give 0.5. An unlisted effect takes the master
  // volume alone. Without preferences, volume 100 is expected at 0.6.
  const Case cases[] = {
      {"a delay of 500 drops a request 100 ms later, not one 650 ms later",
       R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="100" delay="500" max_instances="4"/></sounds>)",
       -1,
       0,
       1.0f,
       kToneA,
       {0, 100, 650},
       {{0, -1, 0.6}, {650, -1, 0.6}}},
      {"two instances at most: the third start stops the first",
       R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="100" delay="0" max_instances="2"/></sounds>)",
       -1,
       0,
       1.0f,
       kToneA,
       {0, 200, 400},
       {{0, 400, 0.6}, {200, -1, 0.6}, {400, -1, 0.6}}},
      {"sound level 750 and volume 80 play at 0.6",
       R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="80" delay="0" max_instances="4"/></sounds>)",
       750,
       0,
       1.0f,
       kToneA,
       {0},
       {{0, -1, 0.6}}},
      {"sound off",
       R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="80" delay="0" max_instances="4"/></sounds>)",
       750,
       1,
       1.0f,
       kToneA,
       {0},
       {}},
      {"muted: the master volume is 0",
       R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="80" delay="0" max_instances="4"/></sounds>)",
       750,
       0,
       0.0f,
       kToneA,
       {0},
       {}},
      {"master volume 0.5 scales a listed effect too",
       R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="100" delay="0" max_instances="4"/></sounds>)",
       1000,
       0,
       0.5f,
       kToneA,
       {0},
       {{0, -1, 0.5}}},
      {"an unlisted effect plays at the master volume",
       R"(<sounds><s path="audio/sfx/tone_b.ogg" volume="10" delay="0" max_instances="1"/></sounds>)",
       750,
       0,
       0.8f,
       kToneA,
       {0, 100},
       {{0, -1, 0.8}, {100, -1, 0.8}}},
      {"a name without an effect plays nothing",
       R"(<sounds><s path="audio/sfx/none.ogg" volume="100" delay="0" max_instances="4"/></sounds>)",
       -1,
       0,
       1.0f,
       "audio/sfx/none.ogg",
       {0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Destroying the old effects drops their instances and delays, and emptying the capture makes
    // its first frame time 0 of this case.
    effects_.clear();
    output_.clear();
    SetSoundsConfig(c.config);
    if (c.soundLevel >= 0)
      UsePrefs(c.soundLevel, c.soundOff);
    else
      SetAudioPreferences(nullptr);
    manager_->SetMasterVolume(c.master);
    AddEffect(kToneA);
    AddEffect(kToneB);
    cSoundPlayer player(Lookup());
    int now = 0;
    // Request times must ascend and be multiples of 10, since Run moves in 10 ms steps. For 0, 100
    // and 650 it runs 0, 100 and 550 ms.
    for (int at : c.requestsMs) {
      Run(at - now);
      now = at;
      player.PlaySound(c.name);
    }
    // Fills the case up to 5,000 ms whatever the requests were, so each capture holds 500 steps of
    // 441 frames, or 220,500 frames.
    Run(5000 - now);

    const std::vector<int16_t>& tone = Decoded(kToneA);
    std::vector<double> expected(output_.size(), 0.0);
    for (const Playback& p : c.heard) {
      // Milliseconds become an index into interleaved stereo: 650 ms is frame 28,665 and index
      // 57,330. Doubling last keeps the index on a left sample.
      const size_t onset = static_cast<size_t>(p.onsetMs) * 441 / 10 * 2;
      const size_t end = p.stopMs < 0 ? expected.size() : static_cast<size_t>(p.stopMs) * 441 / 10 * 2;
      const double gain = DeviceGain(p.volume);
      // A playback ends at its stop time, the end of the capture or the end of the tone, whichever
      // comes first. Overlapping playbacks add up, and they stay in double so that rounding
      // happens once, at the comparison.
      for (size_t i = onset; i < end && i < expected.size() && i - onset < tone.size(); ++i)
        expected[i] += gain * tone[i - onset];
    }
    // Only the largest error is kept, so a mismatch gives one message with its place instead of
    // one for each sample.
    int worst = 0;
    size_t worstAt = 0;

    for (size_t i = 0; i < output_.size(); ++i) {
      const int error = std::abs(output_[i] - static_cast<int>(std::lround(expected[i])));
      if (error > worst) {
        worst = error;
        worstAt = i;
      }
    }
    // One unit of tolerance allows for the device rounding a scaled sample differently from
    // lround.
    EXPECT_LE(worst, 1) << "at frame " << worstAt / 2 << ": heard " << output_[worstAt] << ", expected "
                        << expected[worstAt];
    // The capture has been compared by now, so this call only has to return.
    player.PlaySound("");  // nothing for an empty name either
  }
}

TEST_F(SoundEffects, DelayTaskOutlivingItsEffectFindsItGone) {
  SetSoundsConfig(
      R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="100" delay="300" max_instances="4"/></sounds>)");
  AddEffect(kToneA);
  cSoundPlayer player(Lookup());
  player.PlaySound(kToneA);
  ASSERT_EQ(effects_[kToneA]->GetPendingDelays(), 1);
  // The delay is the only task in the list, so the size of 0 checked later can only mean that this
  // one has gone.
  ASSERT_EQ(platform_->GetTaskList().Size(), 1u);
  // The resource unloads (a sector swap, a reload) while the delay waits.
  effects_.clear();
  // 500 ms passes the 300 ms delay, so the task comes due after its effect has been destroyed.
  Run(500);
  EXPECT_EQ(platform_->GetTaskList().Size(), 0u);
  // Everything it played was stopped with it.
  const size_t frames = Frames();
  Run(100);
  // Only the 100 ms captured after the delay ran out are examined, starting at the first sample of
  // that stretch.
  for (size_t i = 2 * frames; i < output_.size(); ++i) ASSERT_EQ(output_[i], 0) << "sample " << i;
}

TEST_F(SoundEffects, EndsAndStopsKeepTheListConsistent) {
  SetSoundsConfig(
      R"(<sounds><s path="audio/sfx/tone_b.ogg" volume="100" delay="0" max_instances="3"/></sounds>)");
  AddEffect(kToneB);
  cExtendedSound& effect = *effects_[kToneB];
  // An end reported with nothing listed changes nothing.
  effect.OnSoundEnd(nullptr, nullptr);
  EXPECT_TRUE(effect.GetInstances().empty());
  cSoundPlayer player(Lookup());
  // Three starts just fill max_instances, so none of them stops an earlier one and all three stay
  // listed.
  for (int i = 0; i < 3; ++i) {
    player.PlaySound(kToneB);
    Run(100);
  }
  EXPECT_EQ(effect.GetInstances().size(), 3u);
  // tone_b lasts 2.5 s; a stream ends within two half buffers (2 s) after
  // its data. Each end takes one off.
  Run(5000);
  EXPECT_TRUE(effect.GetInstances().empty());
  // The manager must have let go of the streams too, not just the effect's own list.
  EXPECT_EQ(manager_->ActiveCount(), 0u);
}

// Without a sound manager nothing starts: nothing is timed or listed.
class SoundEffectsWithoutManager : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    if (IsSkipped()) return;
    // The base SetUp has already started a platform with a virtual device. That one goes first,
    // then the sound maker, so the new platform has nothing to build a manager from.
    platform_.reset();
    TPlatform::SetSoundMaker({});
    TPlatformOptions options;
    options.time = &clock_;
    platform_ = std::make_unique<TPlatform>(options);
    // Run tests this pointer before it mixes or polls, so it must not keep pointing at the manager
    // of the old platform.
    manager_ = nullptr;
  }
};

TEST_F(SoundEffectsWithoutManager, RequestsPlayNothingAndWaitForNothing) {
  SetSoundsConfig(
      R"(<sounds><s path="audio/sfx/tone_a.ogg" volume="100" delay="400" max_instances="1"/></sounds>)");
  cExtendedSound listed(kToneA);
  cExtendedSound plain(kToneB);
  // The sound has to load even without a manager; otherwise the empty lists below could come from
  // a missing sound.
  ASSERT_NE(listed.GetSound(), nullptr);
  // Names other than tone_a get the plain effect. Both effects are locals captured by reference
  // and outlive the player.
  cSoundPlayer player([&](const TString& name) { return name == TString(kToneA) ? &listed : &plain; });
  for (int i = 0; i < 3; ++i) {
    player.PlaySound(kToneA);
    player.PlaySound(kToneB);
  }
  // The configuration is still applied to the listed effect, so its 400 ms delay is known and yet
  // no task is queued for it.
  EXPECT_TRUE(listed.IsConfigured());
  EXPECT_FALSE(plain.IsConfigured());
  EXPECT_TRUE(listed.GetInstances().empty());
  EXPECT_EQ(listed.GetPendingDelays(), 0);
  EXPECT_EQ(platform_->GetTaskList().Size(), 0u);
}

}  // namespace
