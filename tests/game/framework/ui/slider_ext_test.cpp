// The slider's test sound on the virtual audio device: a release plays the
// sound at the slider's value, mixed at the device's gain for that volume
// against the reference decoding (oggdec), and the slider's release message
// goes up whether or not anything played.
#include "game/framework/ui/widgets_ext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"
#include "game/framework/ui/framework_windows.h"
#include "tests/game/framework/audio/audio_test_support.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

// The same path names the sound in the dialog and picks the reference decoding it is compared
// with.
constexpr const char* kTone = "audio/sfx/tone_a.ogg";
// Mix produces this many frames for each 10 ms of clock time, which makes 44100 frames a second.
constexpr int kStepFrames = 441;

// The device's gain for a stream volume: attenuation trunc(-(1 - v) * 5000)
// hundredths of a decibel, gain 10^(attenuation / 2000).
double DeviceGain(double v) { return std::pow(10.0, std::trunc(-(1.0 - v) * 5000.0) / 2000.0); }

// A parent that records the messages its children send up.
class Parent : public wtest::Probe {
 public:
  Parent() : wtest::Probe("parent", TRect(0, 0, 800, 600)) {}
  bool OnMessage(TMessage* message) override {
    kinds.push_back(message->GetKind());
    return true;
  }
  std::vector<int> kinds;
};

// Puts a sound manager on the virtual device and the test clock, with its thread off, so sound
// moves on only when Mix is called. A recording parent sits under the top modal window; each test
// builds a slider by script, drags it under that parent, then checks both the messages and the
// mixed samples.
class SliderSound : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    // A skip leaves SetUp early but TearDown still runs, so TearDown must not rely on the sound
    // manager or the parent.
    if (audio_test::Manifest().empty()) GTEST_SKIP() << "no generated test tones";
    TSoundManagerOptions sound;
    sound.device = TSoundDeviceKind::kVirtual;
    sound.time = &clock;
    sound.startThread = false;
    sound.periodFrames = kStepFrames;
    // The options are captured by value because the maker is called later, from InitSound.
    InstallSound([sound] { return std::make_unique<TSoundManager>(sound); });
    scope.Platform()->InitSound();
    sounds = TSoundManager::Get();
    ASSERT_NE(sounds, nullptr);
    ScanAssetDirectory(TString(audio_test::ToneFolder().string().c_str()), TString("."));
    RegisterFrameworkWindows(manager.get());
    parent = new Parent();
    manager->GetTopModal()->AddChild(parent, false);
  }
  void TearDown() override {
    fwtest::WindowTest::TearDown();
    // The maker is static and holds a pointer to this fixture's clock, so it must not outlast the
    // test.
    TPlatform::SetSoundMaker({});
  }
  // Drags the thumb of a 200-pixel slider at (100, 100) to the value and lets go.
  void DragAndRelease(const char* name, float value) {
    auto* slider = FindAs<cSliderExt>(name);
    ASSERT_NE(slider, nullptr);
    // Moved under the recording parent first, so that the release message reaches it.
    parent->AddChild(slider, false);
    const TRect thumb = slider->GetThumb()->GetRect();
    TPoint at((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    ASSERT_TRUE(slider->OnMouseDown(&at));
    ASSERT_TRUE(slider->IsDragging());
    // Setting the value directly, in place of a mouse move, avoids rounding to whole pixels.
    slider->SetValue(value, true);
    slider->OnMouseUp(&at);
  }
  void Mix(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock.Advance(10);
      const size_t at = output.size();
      // Two samples per frame, appended to what was mixed before. The write pointer is taken after
      // the resize, which may move the buffer.
      output.resize(at + 2 * kStepFrames);
      sounds->GetMixer()->Mix(output.data() + at, kStepFrames);
      sounds->Update();
      sounds->ServiceStreams();
    }
  }
  std::string Slider(const std::string& name, const std::string& extra) {
    return Lua("MakeDialog{ SliderExt{ name = '" + name +
               "', x = 100, y = 100, w = 200, h = 24, hslider = true,"
               " sliderimage = 'test/64x64'" +
               extra + " } }");
  }

  TSoundManager* sounds = nullptr;
  Parent* parent = nullptr;
  std::vector<int16_t> output;
};

TEST_F(SliderSound, ReleasePlaysTheTestSoundAtTheSliderValue) {
  if (!audio_test::HaveOggdec()) GTEST_SKIP() << "no oggdec";
  ASSERT_EQ(Slider("volume", std::string(", sound_test = '") + kTone + "'"), "");
  ASSERT_NE(FindAs<cSliderExt>("volume")->GetTestSound(), nullptr);
  DragAndRelease("volume", 0.25f);
  ASSERT_EQ(Lua("got = volume_GetValue()"), "");
  EXPECT_EQ(Global("got"), "0.25");
  EXPECT_EQ(parent->kinds, std::vector<int>{kSliderMouseUp});
  Mix(600);
  const std::vector<int16_t>& tone = audio_test::Decoded(kTone);
  ASSERT_FALSE(tone.empty()) << "oggdec decoded nothing";
  // At 0.25 the attenuation is -0.75 * 5000 = -3750, so the gain is 10^-1.875, about 0.0133; a
  // full-scale sample of 32767 comes out near 437.
  const double gain = DeviceGain(0.25);
  int worst = 0;
  double loudest = 0.0;
  for (size_t i = 0; i < output.size() && i < tone.size(); ++i) {
    worst = std::max(worst, std::abs(output[i] - static_cast<int>(std::lround(gain * tone[i]))));
    loudest = std::max(loudest, std::abs(gain * tone[i]));
  }
  // This measures the expected signal. With a peak above 10 and an error of at most 1, silent
  // output cannot pass.
  EXPECT_GT(loudest, 10.0) << "the tone is heard at all";
  EXPECT_LE(worst, 1);
}

TEST_F(SliderSound, WithoutOrWithAMissingSoundNothingPlaysAndTheMessageGoes) {
  struct Case {
    const char* name;
    std::string extra;
  } cases[] = {{"plain", ""}, {"missing", ", sound_test = 'audio/sfx/nowhere.ogg'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one parent and one buffer, so each starts with them empty. The sliders have
    // different names because the first still exists when the second is made.
    parent->kinds.clear();
    output.clear();
    ASSERT_EQ(Slider(c.name, c.extra), "");
    EXPECT_EQ(FindAs<cSliderExt>(c.name)->GetTestSound(), nullptr);
    DragAndRelease(c.name, 0.8f);
    EXPECT_EQ(parent->kinds, std::vector<int>{kSliderMouseUp});
    Mix(200);
    for (int16_t s : output) ASSERT_EQ(s, 0);
  }
  EXPECT_TRUE(Contains("No valid sound file found: audio/sfx/nowhere.ogg"));
}

}  // namespace
