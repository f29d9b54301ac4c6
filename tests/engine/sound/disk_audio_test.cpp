// The real output through SDL's disk driver: what the system device gets is
// captured into a file and compared with the reference decoder's output.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "sound_test_support.h"

namespace {

using namespace sound_test;
namespace fs = std::filesystem;

class DiskAudio : public SoundFixture {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("thornmere-disk-audio-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
    capture_ = folder_ / "capture.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    Start(TSoundDeviceKind::kSystem);
  }
  void TearDown() override {
    SoundFixture::TearDown();
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  fs::path folder_;
  fs::path capture_;
};

TEST_F(DiskAudio, ToneReachesTheDeviceUnchanged) {
  if (std::system("command -v oggdec >/dev/null 2>&1") != 0) GTEST_SKIP() << "no oggdec";
  ASSERT_TRUE(initResult_) << "the disk driver did not open";
  const fs::path refPath = folder_ / "ref.raw";
  const std::string command =
      "oggdec -Q -R -o '" + refPath.string() + "' '" + (SoundFolder() / "tone_0800.ogg").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string reference = ReadFile(refPath);
  ASSERT_EQ(reference.size(), 4u * 35280u);

  auto sound = TSound::Get(TString("audio/tone_0800.ogg"), true, -1);
  ASSERT_TRUE(sound);
  // The whole tone lies in the buffer's first half, written at Play: no
  // refill is needed for it to be heard.
  auto instance = sound->Play(false);
  ASSERT_TRUE(instance);
  TMixerBuffer* buffer = instance->GetStream()->GetBuffer();
  ASSERT_NE(buffer, nullptr);

  // Wait (bounded) until the device has played the whole play-once buffer,
  // then until the capture has grown by a further second after that, so the
  // tone has certainly reached the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!buffer->HasEnded()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device stopped mixing";
    std::this_thread::yield();
  }
  const uint64_t underruns = buffer->Underruns();
  std::error_code error;
  const uintmax_t ended = fs::file_size(capture_, error);
  ASSERT_FALSE(error);
  while (fs::file_size(capture_, error) < ended + 4u * 44100u || error) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the capture stopped growing";
    std::this_thread::yield();
  }
  instance.reset();
  platform_.reset();  // closes the device

  const std::string captured = ReadFile(capture_);
  const auto* cap = reinterpret_cast<const int16_t*>(captured.data());
  const auto* ref = reinterpret_cast<const int16_t*>(reference.data());
  const size_t capSamples = captured.size() / 2, refSamples = reference.size() / 2;
  size_t c = 0, r = 0;
  while (c < capSamples && cap[c] == 0) ++c;
  while (r < refSamples && ref[r] == 0) ++r;
  ASSERT_LT(c, capSamples) << "nothing was heard; stale frames played: " << underruns;
  // Align on whole frames.
  c -= c % 2;
  r -= r % 2;
  ASSERT_GE(capSamples - c, refSamples - r);
  for (size_t k = 0; r + k < refSamples; ++k) ASSERT_NEAR(cap[c + k], ref[r + k], 1) << "sample " << k;
}

}  // namespace
