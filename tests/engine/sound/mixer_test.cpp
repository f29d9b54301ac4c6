// The software mixer on its own: exact mixing of raw PCM, resampling,
// cursors and stale data.
#include "engine/sound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sound_test_support.h"

namespace {

// Gives a stopped buffer that exactly holds the samples, at two bytes each, filled through Lock
// and Unlock as a stream would fill it. A refused format fails the test and returns null, so
// callers that use the result at once must pass a format the mixer accepts.
std::shared_ptr<TMixerBuffer> Loaded(TSoundMixer& mixer, const std::vector<int16_t>& samples, int channels,
                                     int rate = 44100) {
  std::string why;
  auto buffer = mixer.CreateBuffer(channels, rate, static_cast<uint32_t>(samples.size() * 2), &why);
  EXPECT_TRUE(buffer) << why;
  if (!buffer) return nullptr;
  uint8_t* area = buffer->Lock(0, buffer->Size());
  std::memcpy(area, samples.data(), buffer->Size());
  EXPECT_TRUE(buffer->Unlock());
  return buffer;
}

// Pulls the frames synchronously, which also moves the cursors of the playing buffers. The output
// is interleaved stereo even for mono buffers: frame f has its left sample at 2 * f and its right
// one at 2 * f + 1.
std::vector<int16_t> MixFrames(TSoundMixer& mixer, int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  mixer.Mix(out.data(), frames);
  return out;
}

// The samples are interleaved when channels is 2, so eight of them make eight mono frames but four
// stereo ones. The attenuation is in hundredths of a decibel, from 0 down to -10000.
struct Voice {
  std::vector<int16_t> samples;
  int channels;
  int32_t attenuation;
};

struct MixCase {
  const char* name;
  std::vector<Voice> voices;
  // Expected interleaved stereo output for every frame of the first voice.
  std::function<std::pair<double, double>(size_t frame)> expect;
  double tolerance;
};

TEST(SoundMixer, MixesRawPcmExactly) {
  const std::vector<int16_t> a = {1000, -2000, 32767, -32768, 12345, 0, 7, -7};
  const std::vector<int16_t> b = {30000, -30000, 30000, -30000, 100, 200, -300, 400};
  const std::vector<int16_t> stereoA = {1000, 2000, -3000, 4000, 32767, -32768, 5, -5};
  const std::vector<int16_t> leftOnly = {1200, 0, -1300, 0, 1400, 0, 32000, 0};
  // An attenuation of -2500 is -25 dB, an amplitude factor of 10^(-2500/2000), about 0.0562: a
  // sample of 1000 comes out near 56. The product is rarely whole, hence the tolerance of 1 in
  // that case.
  const double scale = std::pow(10.0, -1.25);
  const std::vector<MixCase> cases = {
      {"attenuation 0 leaves samples unchanged",
       {{stereoA, 2, 0}},
       [&](size_t f) { return std::pair<double, double>(stereoA[2 * f], stereoA[2 * f + 1]); },
       0.0},
      {"-10000 is silence",
       {{stereoA, 2, -10000}},
       [](size_t) { return std::pair<double, double>(0, 0); },
       0.0},
      {"-2500 scales by 10^-1.25",
       {{stereoA, 2, -2500}},
       [&](size_t f) {
         return std::pair<double, double>(stereoA[2 * f] * scale, stereoA[2 * f + 1] * scale);
       },
       1.0},
      {"two voices sum and saturate",
       {{a, 1, 0}, {b, 1, 0}},
       [&](size_t f) {
         // Adding as doubles keeps the expectation itself from overflowing. Frame 2 gives 32767 +
         // 30000 = 62767, clamped to 32767, while frame 0 gives 31000 and stays as it is.
         const double s = std::clamp(double(a[f]) + b[f], -32768.0, 32767.0);
         return std::pair<double, double>(s, s);
       },
       0.0},
      {"mono plays on both sides",
       {{a, 1, 0}},
       [&](size_t f) { return std::pair<double, double>(a[f], a[f]); },
       0.0},
      {"one-sided stereo stays one-sided",
       {{leftOnly, 2, 0}},
       [&](size_t f) { return std::pair<double, double>(leftOnly[2 * f], 0); },
       0.0},
  };
  for (const MixCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new mixer for each case keeps the voices of the previous one out of the sum.
    TSoundMixer mixer(64);
    std::vector<std::shared_ptr<TMixerBuffer>> buffers;
    for (const Voice& v : c.voices) {
      buffers.push_back(Loaded(mixer, v.samples, v.channels));
      buffers.back()->SetAttenuation(v.attenuation);
      buffers.back()->Play(false);
    }
    // The first voice sets the length, so voices mixed together need equal frame counts. Four more
    // frames are mixed to look past the end.
    const size_t frames = c.voices[0].samples.size() / static_cast<size_t>(c.voices[0].channels);
    const std::vector<int16_t> out = MixFrames(mixer, static_cast<int>(frames) + 4);
    for (size_t f = 0; f < frames; ++f) {
      const auto [l, r] = c.expect(f);
      EXPECT_NEAR(out[2 * f], l, c.tolerance) << "frame " << f;
      EXPECT_NEAR(out[2 * f + 1], r, c.tolerance) << "frame " << f;
    }
    // Play-once buffers stop at their end: silence after it.
    for (size_t f = frames; f < frames + 4; ++f) EXPECT_EQ(out[2 * f], 0);
  }
}

// At 22050 Hz a 441 Hz cycle takes 50 samples, and after resampling 100 output frames. The
// one-second buffer holds 441 whole cycles, so looping it makes no click that would blur the
// spectrum.
TEST(SoundMixer, HalfRateToneKeepsItsPitch) {
  const int rate = 22050;
  const double hz = 441.0;
  std::vector<int16_t> tone(static_cast<size_t>(rate));
  for (size_t n = 0; n < tone.size(); ++n)
    tone[n] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * hz * n / rate)));
  TSoundMixer mixer(1024);
  auto buffer = Loaded(mixer, tone, 1, rate);
  buffer->Play(true);
  const std::vector<int16_t> out = MixFrames(mixer, 44100);
  std::vector<double> left;
  for (size_t f = 0; f < 44100; ++f) left.push_back(out[2 * f]);
  const double at = sound_test::Goertzel(left, hz, 44100);
  const double octaveUp = sound_test::Goertzel(left, 2 * hz, 44100);
  const double octaveDown = sound_test::Goertzel(left, hz / 2, 44100);
  // Reading the source at the wrong step would move the power to 882 Hz or 220.5 Hz. A power ratio
  // of 1000 is 30 dB.
  EXPECT_GT(at, 1000 * octaveUp);
  EXPECT_GT(at, 1000 * octaveDown);
  // One second of 22,050 Hz data lasts one second of output: the looping
  // buffer is back at its start.
  uint32_t play = 1, write = 0;
  buffer->GetPositions(&play, &write);
  EXPECT_EQ(play, 0u);
}

// Positions are in bytes, two per mono frame here, in a buffer of 2000 bytes. After 950 frames
// play is at 1900, and write, 200 bytes ahead, is 2100 - 2000 = 100.
TEST(SoundMixer, CursorsFollowThePeriod) {
  TSoundMixer mixer(100);
  auto buffer = Loaded(mixer, sound_test::Ramp(1000), 1);
  uint32_t play = 0, write = 0;
  buffer->GetPositions(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 200u);  // a period of 100 frames ahead, also while stopped
  buffer->Play(true);
  MixFrames(mixer, 950);
  buffer->GetPositions(&play, &write);
  EXPECT_EQ(play, 1900u);
  EXPECT_EQ(write, 100u);  // wraps with the buffer
  // Changing to play-once keeps the position: 50 frames are left, so mixing 100 runs past the end.
  buffer->Play(false);
  MixFrames(mixer, 100);  // runs past the end of a play-once buffer
  EXPECT_TRUE(buffer->HasEnded());
  EXPECT_FALSE(buffer->IsPlaying());
  // Once ended, both cursors rest at 0, unlike a freshly loaded buffer, whose write cursor is one
  // period ahead.
  buffer->GetPositions(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
}

// Played bytes turn stale until they are written again. The ramp holds no zero, so a zero in the
// output can only be silence.
TEST(SoundMixer, StaleBytesPlayAsSilenceAndCountAsUnderruns) {
  TSoundMixer mixer(10);
  const std::vector<int16_t> ramp = sound_test::Ramp(100);
  auto buffer = Loaded(mixer, ramp, 1);
  buffer->Play(true);
  std::vector<int16_t> out = MixFrames(mixer, 100);
  for (size_t f = 0; f < 100; ++f) ASSERT_EQ(out[2 * f], ramp[f]);
  EXPECT_EQ(buffer->Underruns(), 0u);
  // Second lap: nothing rewritten, so silence.
  out = MixFrames(mixer, 50);
  for (size_t f = 0; f < 50; ++f) ASSERT_EQ(out[2 * f], 0);
  // Underruns count frames, not bytes: 50, though 100 bytes were stale.
  EXPECT_EQ(buffer->Underruns(), 50u);
  // The rest of the lap rewritten: it plays again.
  uint8_t* area = buffer->Lock(100, 100);
  ASSERT_NE(area, nullptr);
  // The offsets differ in unit: the lock starts at byte 100, which is sample 50 of the ramp.
  std::memcpy(area, ramp.data() + 50, 100);
  ASSERT_TRUE(buffer->Unlock());
  out = MixFrames(mixer, 50);
  for (size_t f = 0; f < 50; ++f) ASSERT_EQ(out[2 * f], ramp[50 + f]);
  EXPECT_EQ(buffer->Underruns(), 50u);
}

TEST(SoundMixer, RefusesFormatsItCannotPlay) {
  TSoundMixer mixer;
  // The accepted rates include both ends, 8000 and 192000. The size must be a whole, nonzero
  // number of frames: 6 bytes fail for stereo, whose frame takes 4.
  struct Case {
    int channels, rate;
    uint32_t size;
    bool ok;
  } cases[] = {{1, 44100, 4, true},   {2, 8000, 8, true},   {2, 192000, 8, true},
               {3, 44100, 12, false}, {0, 44100, 4, false}, {2, 7999, 8, false},
               {2, 192001, 8, false}, {2, 44100, 6, false}, {2, 44100, 0, false}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(mixer.CreateBuffer(c.channels, c.rate, c.size, &why) != nullptr, c.ok)
        << c.channels << " channels at " << c.rate;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
    }
  }
}

}  // namespace
