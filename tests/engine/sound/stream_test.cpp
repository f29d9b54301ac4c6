// Streams, the manager and sound assets driven together: the virtual device
// is pulled 10 ms at a time while the manual clock moves, so what the streams
// write is checked as the frames that come out.
#include "engine/sound/sound_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "engine/platform/gamestate.h"
#include "sound_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using namespace sound_test;

class SoundStreams : public SoundFixture {
 protected:
  // Index in the output where the data's first frame appears (left side),
  // with the next frames following; npos when it never does.
  size_t FindRun(const std::vector<int16_t>& data, size_t from = 0, size_t check = 64) const {
    // A start counts only while check frames still fit in the output. Data shorter than check is
    // compared over its own length.
    for (size_t f = from; f + check <= Frames(); ++f) {
      bool match = true;
      for (size_t k = 0; k < check && k < data.size(); ++k) {
        if (Left(f + k) != data[k]) {
          match = false;
          break;
        }
      }
      if (match) return f;
    }
    return std::string::npos;
  }
  // The number of frames from at that equal data frame by frame.
  size_t MatchLength(const std::vector<int16_t>& data, size_t at) const {
    // Counting ends at the first difference, at the end of the data or at the end of the output,
    // so a full match equals data.size().
    size_t k = 0;
    while (k < data.size() && at + k < Frames() && Left(at + k) == data[k]) ++k;
    return k;
  }
  // Looks at both sides but stops at the end of the output: frames not mixed yet pass as silent,
  // so the caller must have run long enough.
  bool SilentFrom(size_t from, size_t count) const {
    for (size_t f = from; f < from + count && f < Frames(); ++f)
      if (Left(f) != 0 || Right(f) != 0) return false;
    return true;
  }
};

// ---------------------------------------------------------------------------
// Output

TEST_F(SoundStreams, LoopingShortSoundRepeatsToTheSampleForFiveSeconds) {
  // 13230 frames do not divide the stream's one-second half of 44100, so the loop point falls
  // inside refills, at a different place from one to the next. Five seconds cross it 16 times.
  const std::vector<int16_t> data = Ramp(13230);  // 0.3 s
  auto sound = MakeSound(data, 1, 44100);
  // Taken before Play, so that the first frame mixed afterwards is frame start of the output.
  const size_t start = Frames();
  auto instance = sound->Play(true);
  ASSERT_TRUE(instance);
  Run(5000);
  for (size_t k = 0; k < 5 * 44100; ++k) {
    ASSERT_EQ(Left(start + k), data[k % data.size()]) << "frame " << k;
    ASSERT_EQ(Right(start + k), data[k % data.size()]) << "frame " << k;
  }
  EXPECT_EQ(instance->GetStream()->GetBuffer()->Underruns(), 0u);
}

TEST_F(SoundStreams, QueuedSoundJoinsThePreviousOneSampleExactly) {
  // A 1.5 s sound is played once; the 1 s follow-up queued on it makes the
  // buffer loop, so the follow-up is not cut where the buffer ends.
  const std::vector<int16_t> first = Ramp(66150, 1);
  // The ramp starts at the value 20002, while the first sound ends on 6151, so a lost or doubled
  // frame at the join cannot go unnoticed.
  const std::vector<int16_t> second = Ramp(44100, 20001);
  auto a = MakeSound(first, 1, 44100);
  auto b = MakeSound(second, 1, 44100);
  RecordingCallBack callback;
  const size_t start = Frames();
  auto instance = a->Play(false);
  ASSERT_TRUE(instance);
  EXPECT_TRUE(instance->GetStream()->IsPlayOnce());
  // Passing a sound along with the callback queues it on the running stream, which must stop being
  // play-once for the follow-up to be heard whole.
  instance->SetCallBack(&callback, b);
  EXPECT_EQ(instance->GetQueuedSound(), b);
  Run(4000);
  for (size_t k = 0; k < first.size(); ++k) ASSERT_EQ(Left(start + k), first[k]) << "frame " << k;
  for (size_t k = 0; k < second.size(); ++k)
    ASSERT_EQ(Left(start + first.size() + k), second[k]) << "frame " << k;
  EXPECT_TRUE(SilentFrom(start + first.size() + second.size(), 44100));
  // Told once at the switch (no next sound), once at the end of the second.
  EXPECT_EQ(callback.calls, 2);
  EXPECT_EQ(callback.lastInstance, instance);
  EXPECT_EQ(manager_->ActiveCount(), 0u);
}

TEST_F(SoundStreams, FollowUpQueuedAfterTheFirstRanDryPlaysToItsEnd) {
  // A constant level cannot be mistaken for the ramp that FindRun looks for later.
  const std::vector<int16_t> first(110250, 1000);  // 2.5 s, streamed through the buffer
  const std::vector<int16_t> second = Ramp(110250, 3);
  auto a = MakeSound(first, 1, 44100);
  auto b = MakeSound(second, 1, 44100);
  auto instance = a->Play(false);
  ASSERT_FALSE(instance->GetStream()->IsPlayOnce());
  // The first sound ends at 2.5 s, but the stream still lives through its closing silence and can
  // take a follow-up. QueueIsRefusedOnceTheStreamRanDry shows the later point at which it no
  // longer can.
  Run(2600);  // the first sound has run dry and a half of silence was filled
  instance->SetCallBack(nullptr, b);
  ASSERT_EQ(instance->GetQueuedSound(), b);
  Run(8000);
  // The follow-up starts wherever the next refill lands, after some silence, so its place is
  // searched for. From there it must run through without a gap.
  const size_t at = FindRun(second);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(MatchLength(second, at), second.size());
  EXPECT_EQ(manager_->ActiveCount(), 0u);
}

TEST_F(SoundStreams, HeldBackPollsGiveSilenceThenRecover) {
  const std::vector<int16_t> data = Ramp(26460);  // 0.6 s, looping
  auto sound = MakeSound(data, 1, 44100);
  const size_t start = Frames();
  auto instance = sound->Play(true);
  TMixerBuffer* buffer = instance->GetStream()->GetBuffer();
  // Without Update nothing refills the buffer, while the device keeps pulling frames and the
  // service pass still runs.
  Run(3000, /*poll=*/false);
  // The first half (1 s) was written at creation; the rest of the time
  // nothing was: silence, counted.
  for (size_t k = 0; k < 44100; ++k) ASSERT_EQ(Left(start + k), data[k % data.size()]);
  EXPECT_TRUE(SilentFrom(start + 44100, 2 * 44100));
  EXPECT_EQ(buffer->Underruns(), 2u * 44100u);
  // Gives the polls time to bring the refills back in step with the device. The underruns counted
  // up to here are the baseline for the next three seconds.
  Run(3000);
  const uint64_t underruns = buffer->Underruns();
  const size_t from = Frames();
  Run(3000);
  EXPECT_EQ(buffer->Underruns(), underruns);
  // The last seconds are the looping data again, frame after frame.
  const size_t phase = static_cast<size_t>(std::find(data.begin(), data.end(), Left(from)) - data.begin());
  ASSERT_LT(phase, data.size());
  for (size_t k = 0; k < 3 * 44100; ++k) ASSERT_EQ(Left(from + k), data[(phase + k) % data.size()]) << k;
}

// ---------------------------------------------------------------------------
// Streams

TEST_F(SoundStreams, ShortSoundIsPlayedOnceFillingTheSecondHalfAtTheNextPoll) {
  // The buffer lasts two seconds: 88200 mono frames or 176400 bytes. A sound of 66150 frames fits,
  // which makes it play-once; its first 44100 frames are written at creation and the other 22050
  // are left for a poll.
  auto sound = MakeSound(Ramp(66150), 1, 44100);  // 1.5 s
  auto instance = sound->Play(false);
  TSoundStream* stream = instance->GetStream();
  EXPECT_TRUE(stream->IsPlayOnce());
  EXPECT_EQ(stream->GetBufferSize(), 176400u);
  // Run calls Update at each 10 ms step, but the manager acts on it only once its poll interval
  // has passed, which 500 ms does not do yet.
  Run(500);  // no poll yet: the second half is stale
  TMixerBuffer* buffer = stream->GetBuffer();
  // Byte 88200 is where the second half starts, frame 44100 of the sound. Locking a few bytes
  // there lets the test read what the stream has written.
  uint8_t* half = buffer->Lock(88200, 4);
  ASSERT_NE(half, nullptr);
  const int16_t before = *reinterpret_cast<int16_t*>(half);
  buffer->Unlock();
  EXPECT_EQ(before, 0);
  Run(100);  // the first poll (after 510 ms) fills it
  half = buffer->Lock(88200, 4);
  const int16_t after = *reinterpret_cast<int16_t*>(half);
  buffer->Unlock();
  // Sample 44100 of the ramp is 44101 % 30000 + 1 = 14102, clearly different from the zero read
  // before.
  EXPECT_EQ(after, Ramp(66150)[44100]);
}

TEST_F(SoundStreams, LongSoundPlaysThroughThenEndsAfterOneHalfOfSilence) {
  const std::vector<int16_t> data = Ramp(441000, 9);  // 10 s
  auto sound = MakeSound(data, 1, 44100);
  RecordingCallBack callback;
  const size_t start = Frames();
  auto instance = sound->Play(false);
  instance->SetCallBack(&callback, nullptr);
  // Stops exactly where the data ends: the last sample has been heard, but the end must not have
  // been told yet.
  Run(10000);
  EXPECT_EQ(callback.calls, 0);
  for (size_t k = 0; k < data.size(); ++k) ASSERT_EQ(Left(start + k), data[k]) << k;
  // Leaves time for the half of silence after the data and for the poll that then retires the
  // stream.
  Run(3000);
  EXPECT_EQ(callback.calls, 1);
  EXPECT_TRUE(SilentFrom(start + data.size(), Frames() - start - data.size()));
}

TEST_F(SoundStreams, VolumeBecomesAttenuation) {
  auto sound = MakeSound(Ramp(100000), 1, 44100);
  auto instance = sound->Play(true);
  TSoundStream* stream = instance->GetStream();
  // Above zero the attenuation is 5000 * (volume - 1), cut toward zero and never above 0: 0.5
  // gives -2500, and 0.0001 gives -4999.5, cut to -4999. Zero, negative volumes and NaN jump to
  // -10000, which is silence.
  struct Case {
    float volume;
    int32_t attenuation;
  } cases[] = {{0.0f, -10000},
               {0.0001f, -4999},
               {1.0f, 0},
               {2.0f, 0},
               {0.5f, -2500},
               {-1.0f, -10000},
               {std::numeric_limits<float>::quiet_NaN(), -10000}};
  for (const Case& c : cases) {
    stream->SetVolume(c.volume);
    EXPECT_EQ(stream->GetBuffer()->GetAttenuation(), c.attenuation) << c.volume;
  }
}

TEST_F(SoundStreams, PauseResumesFromTheSamePlace) {
  const std::vector<int16_t> data = Ramp(88200);
  auto sound = MakeSound(data, 1, 44100);
  const size_t start = Frames();
  auto instance = sound->Play(false);
  Run(300);
  instance->Pause(true);
  Run(400);
  // 10 ms are 441 frames, so 300 ms are 13230. Multiplying before dividing keeps the frame count
  // exact.
  EXPECT_TRUE(SilentFrom(start + 300 * 441 / 10, 400 * 441 / 10));
  instance->Pause(false);
  const size_t resumed = Frames();
  Run(300);
  // The sound goes on at frame 13230, where the pause began; the 400 ms of silence used up none of
  // the data.
  for (size_t k = 0; k < 300 * 441 / 10; ++k) ASSERT_EQ(Left(resumed + k), data[13230 + k]);
}

// Holding by the window and pausing by the user are separate states, and the buffer plays only
// when neither is set. Reactivation must therefore leave userPaused silent.
TEST_F(SoundStreams, WindowDeactivationHoldsStreamsButKeepsUserPauses) {
  auto a = MakeSound(Ramp(100000), 1, 44100);
  auto userPaused = a->Play(true);
  auto playing = a->Play(true);
  userPaused->Pause(true);
  manager_->SetActive(false);
  EXPECT_TRUE(playing->GetStream()->IsHeld());
  EXPECT_FALSE(playing->GetStream()->GetBuffer()->IsPlaying());
  // A stream started while inactive waits for the activation.
  auto started = a->Play(true);
  EXPECT_FALSE(started->GetStream()->GetBuffer()->IsPlaying());
  manager_->SetActive(true);
  EXPECT_TRUE(playing->GetStream()->GetBuffer()->IsPlaying());
  EXPECT_TRUE(started->GetStream()->GetBuffer()->IsPlaying());
  EXPECT_TRUE(userPaused->GetStream()->IsPaused());
  EXPECT_FALSE(userPaused->GetStream()->GetBuffer()->IsPlaying());
}

TEST_F(SoundStreams, StopTwiceStopsOnce) {
  auto sound = MakeSound(Ramp(100000), 1, 44100);
  RecordingCallBack callback;
  auto instance = sound->Play(true);
  instance->SetCallBack(&callback, nullptr);
  // Own share of the stream: the manager lets go of it at the first Stop, and the later calls need
  // it alive.
  std::shared_ptr<TSoundStream> stream = instance->GetStream()->shared_from_this();
  stream->Stop(false);
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  stream->Stop(false);
  stream->Stop(true);
  // Stopping again must not put the stream on the retired list, from which a service pass would
  // handle its end a second time.
  EXPECT_EQ(manager_->RetiredCount(), 0u);
  // Drops the test's share before counting, so that a second call made on destruction would show
  // as well.
  stream.reset();
  EXPECT_EQ(callback.calls, 1);
}

TEST_F(SoundStreams, QueueIsRefusedOnceTheStreamRanDry) {
  auto a = MakeSound(std::vector<int16_t>(110250, 5), 1, 44100);  // 2.5 s
  auto b = MakeSound(Ramp(1000), 1, 44100);
  auto instance = a->Play(false);
  // A second later than in FollowUpQueuedAfterTheFirstRanDryPlaysToItsEnd, where queueing at 2600
  // ms still works.
  Run(3600);  // dry, and the countdown is spent at the next due half
  TSoundStream* stream = instance->GetStream();
  // The stream may already be retired and gone by now. The refusal is then checked through the
  // instance alone.
  if (stream) {
    auto spooler = std::make_unique<TStreamSpooler>(b->GetData()->source);
    EXPECT_FALSE(stream->QueueNext(b->GetData(), spooler));
    // QueueNext takes the spooler by reference and takes it over only on success, so after a
    // refusal the caller still owns it.
    EXPECT_TRUE(spooler);  // left to the caller
  }
  instance->SetCallBack(nullptr, b);
  EXPECT_EQ(instance->GetQueuedSound(), nullptr);
}

TEST_F(SoundStreams, LoopingEmptySourceEnds) {
  TStreamSpooler spooler(std::make_shared<RawSource>(std::vector<int16_t>{}, 1, 44100));
  // The 0xAA bytes and the 99 in written make sure that the zeros checked below really come from
  // Fill.
  std::vector<uint8_t> area(100, 0xAA);
  uint32_t written = 99;
  // With no data to wrap to, a looping Fill has to give up and report the end, or it would read
  // zero bytes for ever.
  EXPECT_FALSE(spooler.Fill(100, area.data(), &written, true));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(std::count(area.begin(), area.end(), 0), 100);
  auto sound = MakeSound({}, 1, 44100);
  RecordingCallBack callback;
  // The same rule on a whole stream: although asked to loop, it ends and tells its callback once.
  auto instance = sound->Play(true);
  instance->SetCallBack(&callback, nullptr);
  Run(5000);
  EXPECT_EQ(callback.calls, 1);
}

TEST_F(SoundStreams, SpoolerWrapsLoopingDataInsideOneFill) {
  const std::vector<int16_t> data = {1, 2, 3};
  TStreamSpooler spooler(std::make_shared<RawSource>(data, 1, 44100));
  std::vector<int16_t> area(8);
  uint32_t written = 0;
  // 16 bytes take eight samples from a source of three: two whole laps and then 1, 2. The spooler
  // keeps its position inside the data for the next call.
  EXPECT_TRUE(spooler.Fill(16, reinterpret_cast<uint8_t*>(area.data()), &written, true));
  EXPECT_EQ(written, 16u);
  EXPECT_EQ(area, (std::vector<int16_t>{1, 2, 3, 1, 2, 3, 1, 2}));
  // Without looping only the 3 is left: 2 bytes are written, the rest is zeroed, and false says
  // that the data has run out.
  EXPECT_FALSE(spooler.Fill(16, reinterpret_cast<uint8_t*>(area.data()), &written, false));
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(area, (std::vector<int16_t>{3, 0, 0, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Manager

TEST_F(SoundStreams, VolumesCombineMasterAndType) {
  // The volume of a type is the master volume times its own, 0.8 x 0.5 = 0.4. Type -1 and a type
  // never set, such as 7, give the master volume alone.
  EXPECT_FLOAT_EQ(manager_->GetVolume(1001), 1.0f);
  manager_->SetTypeVolume(1001, 0.5f);
  manager_->SetMasterVolume(0.8f);
  EXPECT_FLOAT_EQ(manager_->GetVolume(1001), 0.4f);
  EXPECT_FLOAT_EQ(manager_->GetVolume(-1), 0.8f);
  EXPECT_FLOAT_EQ(manager_->GetVolume(7), 0.8f);
  auto music = MakeSound(Ramp(100000), 1, 44100, 1001);
  auto instance = music->Play(true);
  // 0.8f x 0.5 is a float just above 0.4, so the truncation gives -2999.
  EXPECT_EQ(instance->GetStream()->GetBuffer()->GetAttenuation(), -2999);
  instance->SetVolume(1.0f);  // lasts until the volumes are applied again
  EXPECT_EQ(instance->GetStream()->GetBuffer()->GetAttenuation(), 0);
  // Setting the same master volume again still applies it to the playing streams, which replaces
  // the instance's own 1.0.
  manager_->SetMasterVolume(0.8f);
  EXPECT_EQ(instance->GetStream()->GetBuffer()->GetAttenuation(), -2999);
}

TEST_F(SoundStreams, PauseTypeActsOnTheTypeOrOnEveryStream) {
  auto music = MakeSound(Ramp(100000), 1, 44100, 1001);
  auto effect = MakeSound(Ramp(100000), 1, 44100, 0);
  auto m = music->Play(true);
  auto e = effect->Play(true);
  // Type -1 stands for all streams, while 1001 further down reaches only the music.
  manager_->PauseType(true, -1);
  EXPECT_TRUE(m->GetStream()->IsPaused());
  EXPECT_TRUE(e->GetStream()->IsPaused());
  // Sets a clearly quieter level, so the attenuation of 0 at the end proves that resuming applied
  // the manager's volumes anew.
  m->SetVolume(0.1f);
  manager_->PauseType(false, 1001);
  EXPECT_FALSE(m->GetStream()->IsPaused());
  EXPECT_TRUE(e->GetStream()->IsPaused());
  EXPECT_EQ(m->GetStream()->GetBuffer()->GetAttenuation(), 0);  // volumes applied again
}

TEST_F(SoundStreams, EndedStreamIsDestroyedOnlyByTheMainThreadPass) {
  auto sound = MakeSound(Ramp(4410), 1, 44100);  // 0.1 s
  RecordingCallBack callback;
  auto instance = sound->Play(false);
  instance->SetCallBack(&callback, nullptr);
  // Does what Run does but leaves out ServiceStreams, so the ended stream stays on the retired
  // list. The bound of 300 steps, three seconds, stops the test from hanging if it never ends.
  for (int i = 0; i < 300 && manager_->RetiredCount() == 0; ++i) {
    clock_.Advance(10);
    std::vector<int16_t> out(2 * kStepFrames);
    manager_->GetMixer()->Mix(out.data(), kStepFrames);
    manager_->Update();
  }
  ASSERT_EQ(manager_->RetiredCount(), 1u);
  EXPECT_EQ(callback.calls, 0);
  // This pass tells the callback and destroys the stream. Update may run on the refill thread, so
  // it must do neither.
  manager_->ServiceStreams();
  EXPECT_EQ(callback.calls, 1);
  EXPECT_EQ(manager_->RetiredCount(), 0u);
  EXPECT_EQ(instance->GetStream(), nullptr);
}

TEST_F(SoundStreams, DeletingTheManagerRunsNoCallbacks) {
  auto sound = MakeSound(Ramp(100000), 1, 44100);
  RecordingCallBack callback;
  auto instance = sound->Play(true);
  instance->SetCallBack(&callback, nullptr);
  auto done = MakeSound(Ramp(441), 1, 44100)->Play(false);
  Run(2000);
  // Destroys the manager while the looping stream still plays. manager_ must not be used after
  // this, so the checks go through the callback and the instance.
  platform_.reset();
  EXPECT_EQ(callback.calls, 0);
  EXPECT_EQ(instance->GetStream(), nullptr);
}

TEST_F(SoundStreams, CallbackMayStopOtherStreamsDuringTheServicePass) {
  const std::vector<int16_t> data = Ramp(66150);
  auto a = MakeSound(data, 1, 44100);
  auto b = MakeSound(Ramp(44100), 1, 44100);
  auto other = MakeSound(Ramp(100000), 1, 44100);
  // One victim starts before the chained sound and one after it, so the callback removes streams
  // on both sides of the one being serviced. The pass has to survive its list changing under it.
  auto victim1 = other->Play(true);
  RecordingCallBack callback;
  auto chain = a->Play(false);
  auto victim2 = other->Play(true);
  chain->SetCallBack(&callback, b);
  callback.onEnd = [&](const std::shared_ptr<TSoundInstance>&, const std::shared_ptr<TSound>&) {
    victim1->Stop();
    victim2->Stop();
  };
  // The switch to b at 1.5 s makes the first call. The end of b may bring a second one, whose Stop
  // calls then meet instances without a stream.
  Run(2500);
  EXPECT_GE(callback.calls, 1);
  EXPECT_EQ(victim1->GetStream(), nullptr);
  EXPECT_EQ(victim2->GetStream(), nullptr);
}

TEST(SoundManagerInit, SecondInitKeepsTheOneThread) {
  // Declared before the manager and so destroyed after it, because the manager's thread reads this
  // clock.
  TManualTimeSource clock;
  TSoundManagerOptions options;
  options.device = TSoundDeviceKind::kVirtual;
  options.time = &clock;
  TSoundManager manager(options);
  // Construction alone starts no thread; Init does. The fixture turns the thread off through
  // startThread, which is left at its default here.
  EXPECT_FALSE(manager.HasThread());
  EXPECT_TRUE(manager.Init());
  EXPECT_TRUE(manager.HasThread());
  EXPECT_TRUE(manager.Init());
  EXPECT_TRUE(manager.HasThread());
}

// The log capture is a base class so that it exists before SetUp runs and catches what Start logs.
class NoDevice : public SoundFixture, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override { Start(TSoundDeviceKind::kNone); }
};

TEST_F(NoDevice, SoundsRunSilentlyByTheirClock) {
  EXPECT_FALSE(initResult_);
  EXPECT_EQ(CountOf("Sound: no sound device"), 1);
  EXPECT_EQ(CountOf("DX Error"), 0);
  auto sound = MakeSound(Ramp(132300), 1, 44100);  // 3 s
  RecordingCallBack callback;
  auto instance = sound->Play(false);
  ASSERT_TRUE(instance);
  instance->SetCallBack(&callback, nullptr);
  Run(1000);
  instance->Pause(true);
  Run(5000);  // paused time does not count
  EXPECT_EQ(callback.calls, 0);
  instance->Pause(false);
  // Played time is now 1000 + 1900 = 2900 ms of the 3000, so the sound is still running. The next
  // 700 ms pass its end and leave room for the poll that notices it.
  Run(1900);
  EXPECT_EQ(callback.calls, 0);
  Run(700);
  EXPECT_EQ(callback.calls, 1);
}

TEST_F(NoDevice, RefillThreadRetiresEndedStreamsForTheMainThread) {
  // A manager with its thread, on the test's clock: the thread polls once
  // the clock has moved past the poll interval.
  platform_.reset();
  TPlatformOptions options;
  options.time = &clock_;
  platform_ = std::make_unique<TPlatform>(options);
  // startThread is not switched off this time, so InitSound starts the refill thread.
  TSoundManagerOptions sound;
  sound.device = TSoundDeviceKind::kNone;
  sound.time = &clock_;
  InstallSound([sound] { return std::make_unique<TSoundManager>(sound); });
  platform_->InitSound();
  manager_ = TSoundManager::Get();
  ASSERT_TRUE(manager_->HasThread());
  auto effect = MakeSound(Ramp(4410), 1, 44100);  // 0.1 s
  RecordingCallBack callback;
  // Play, the callback and the clock step happen under the manager's lock, so that the thread's
  // first due poll finds all three in place.
  manager_->Lock();
  auto instance = effect->Play(false);
  instance->SetCallBack(&callback, nullptr);
  clock_.Advance(600);
  manager_->Unlock();
  // The limit is in real time, since the manual clock stands still while the test waits for the
  // thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (manager_->RetiredCount() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the thread never polled";
    std::this_thread::yield();
  }
  // The thread only retires the stream. The callback waits for the service pass on the main
  // thread.
  EXPECT_EQ(callback.calls, 0);
  manager_->ServiceStreams();
  EXPECT_EQ(callback.calls, 1);
}

TEST_F(SoundStreams, FormatTheDeviceRefusesRunsByTheClock) {
  thornmere_test::LogCapture log;
  // These formats break one limit each: three channels, a rate under 8000 and a rate over 192000.
  // Play still gives an instance, but its stream has no buffer and ends by the clock.
  struct Case {
    int channels, rate;
  } cases[] = {{3, 44100}, {2, 4000}, {1, 200000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    auto sound =
        MakeSound(std::vector<int16_t>(static_cast<size_t>(c.channels * c.rate / 2), 100), c.channels,
                  c.rate);  // 0.5 s
    RecordingCallBack callback;
    auto instance = sound->Play(false);
    ASSERT_TRUE(instance);
    EXPECT_FALSE(instance->GetStream()->HasBuffer());
    instance->SetCallBack(&callback, nullptr);
    Run(500);
    EXPECT_EQ(callback.calls, 0);
    // 1100 ms have now passed for a sound of 500 ms, enough for a poll to see the end and for the
    // service pass to tell it.
    Run(600);
    EXPECT_EQ(callback.calls, 1);
  }
  // One entry for each refused format. The text is compared literally, so a change to the logged
  // message has to be made here too.
  EXPECT_EQ(log.CountOf("File .\\soundstream, Line 233"), 3);
}

// ---------------------------------------------------------------------------
// Sound assets

TEST_F(SoundStreams, LoopingSoundEndsOnlyWhenStoppedAndTellsAtOnce) {
  auto sound = MakeSound(Ramp(4410), 1, 44100);
  RecordingCallBack callback;
  auto instance = sound->Play(true);
  instance->SetCallBack(&callback, nullptr);
  // 60 laps of the 0.1 s sound without a single call: reaching the loop point is not an end.
  Run(6000);
  EXPECT_EQ(callback.calls, 0);
  instance->Stop();
  // No Run lies between Stop and this check, so the callback is told inside Stop and not at the
  // next service pass.
  EXPECT_EQ(callback.calls, 1);
  EXPECT_EQ(callback.lastNext, nullptr);
  EXPECT_EQ(manager_->ActiveCount(), 0u);
}

TEST_F(SoundStreams, CallbackCanQueueTheFollowingSoundOnTheSameInstance) {
  auto a = MakeSound(Ramp(66150, 1), 1, 44100);
  auto b = MakeSound(Ramp(66150, 100), 1, 44100);
  auto c = MakeSound(Ramp(66150, 200), 1, 44100);
  RecordingCallBack callback;
  std::vector<std::shared_ptr<TSoundInstance>> told;
  callback.onEnd = [&](const std::shared_ptr<TSoundInstance>& instance, const std::shared_ptr<TSound>& next) {
    EXPECT_EQ(next, nullptr);
    told.push_back(instance);
    // Queues c from inside the callback, at the switch from a to b. Without the condition c would
    // be queued again at each call and the chain would not end.
    if (told.size() == 1) instance->SetCallBack(&callback, c);
  };
  auto instance = a->Play(false);
  instance->SetCallBack(&callback, b);
  Run(8000);
  // Told at the switch to b, at the switch to c and at the end of c, with the same instance
  // throughout.
  ASSERT_EQ(told.size(), 3u);
  for (const auto& t : told) EXPECT_EQ(t, instance);
}

TEST_F(SoundStreams, CallbackSetOnAnEndedPlaybackIsToldOnce) {
  auto sound = MakeSound(Ramp(441), 1, 44100);
  auto instance = sound->Play(false);
  Run(3000);
  ASSERT_EQ(instance->GetStream(), nullptr);
  RecordingCallBack callback;
  // The playback is already over, so no end will come to trigger the callback. The call is left to
  // the next service pass instead of being made in here.
  sound->SetInstanceCallBack(instance, &callback, nullptr);
  EXPECT_EQ(callback.calls, 0);
  Run(10);
  EXPECT_EQ(callback.calls, 1);
  Run(2000);
  EXPECT_EQ(callback.calls, 1);
}

TEST_F(SoundStreams, DestroyedCallbackIsNeverCalled) {
  auto sound = MakeSound(Ramp(4410), 1, 44100);
  auto instance = sound->Play(false);
  {
    // The inner scope destroys the callback while the sound still plays. That must clear the
    // instance's pointer to it, or the end of the sound would call a dead object.
    RecordingCallBack callback;
    instance->SetCallBack(&callback, nullptr);
  }
  EXPECT_EQ(instance->GetCallBack(), nullptr);
  Run(3000);
  EXPECT_EQ(manager_->ActiveCount(), 0u);
}

TEST_F(SoundStreams, DroppingTheLastSoundHandleStopsItsPlaybackSilently) {
  auto sound = MakeSound(Ramp(100000), 1, 44100);
  RecordingCallBack callback;
  auto instance = sound->Play(true);
  instance->SetCallBack(&callback, nullptr);
  Run(100);
  // Holding the instance does not keep the sound alive: its stream goes with the last handle, and
  // unlike Stop this tells no callback.
  sound.reset();
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  EXPECT_EQ(callback.calls, 0);
  EXPECT_EQ(instance->GetStream(), nullptr);
}

TEST_F(SoundStreams, PlayWithoutDataOrManagerLogsAndGivesNothing) {
  thornmere_test::LogCapture log;
  TSound empty;
  EXPECT_EQ(empty.Play(false), nullptr);
  EXPECT_TRUE(log.Contains("Play of uninitialized sound"));
  auto sound = MakeSound(Ramp(100), 1, 44100);
  // The sound outlives the manager here, so Play has to look the manager up at each call and cope
  // with finding none.
  platform_.reset();
  EXPECT_EQ(sound->Play(false), nullptr);
  EXPECT_TRUE(log.Contains("No Sound Manager"));
}

// ---------------------------------------------------------------------------
// Mute through the game-state store

class MuteHandler : public TGameStateHandler {
 public:
  // Returning true claims the key, and the store's own handling of mute is then skipped.
  bool SetState(const TString& key, const TString&) override { return take && key == TString("mute"); }
  bool take = false;
};

TEST_F(SoundStreams, MuteSilencesAtTheNextMixAndRestoresTheMasterVolume) {
  TGameState::SetPlatformExists(true);
  auto* handler = new MuteHandler;
  TGameState::AddHandler(handler);
  TGameState* state = TGameState::GetInstance();
  ASSERT_NE(state, nullptr);
  manager_->SetMasterVolume(0.8f);
  // A constant level makes the expected output the same at any position in the sound.
  auto sound = MakeSound(std::vector<int16_t>(100000, 10000), 1, 44100);
  auto instance = sound->Play(true);
  // 0.8f lies just above 0.8: attenuation -999.
  const int16_t loud = static_cast<int16_t>(std::lround(10000 * std::pow(10.0, -999 / 2000.0)));
  // The last two steps have the handler take the key: "1" then no longer silences, because the
  // manager is not told.
  struct Step {
    const char* value;
    bool handlerTakes;
    int16_t expect;
  } steps[] = {{"0", false, loud}, {"1", false, 0}, {"0", false, loud}, {"1", true, loud}, {"0", true, loud}};
  for (const Step& s : steps) {
    handler->take = s.handlerTakes;
    state->SetState(TString("mute"), TString(s.value));
    const size_t from = Frames();
    Run(10);
    EXPECT_EQ(Left(from), s.expect) << "mute " << s.value;
    // The first and the last frame of the step agree, so the mute acts on the whole next mix,
    // without a fade.
    EXPECT_EQ(Left(from + kStepFrames - 1), s.expect) << "mute " << s.value;
  }
  // Muting leaves the stored master volume alone, which is why unmuting can restore it.
  EXPECT_FLOAT_EQ(manager_->GetVolume(-1), 0.8f);
  // The store is reached through static calls and would outlast this test, so it is taken down for
  // the tests that follow.
  TGameState::Destroy();
  TGameState::SetPlatformExists(false);
}

}  // namespace
