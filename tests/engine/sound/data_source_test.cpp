// Data sources against the reference decoder (oggdec -R), the builder
// registry, and sound assets loaded by name.
#include "engine/sound/data_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "engine/core/settings.h"
#include "sound_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using namespace sound_test;
namespace fs = std::filesystem;

// The reference decoding: oggdec's raw output (16-bit signed little-endian).
std::string Reference(const fs::path& ogg, const fs::path& folder) {
  const fs::path out = folder / (ogg.stem().string() + ".raw");
  // The quotes keep paths with spaces whole, and -R writes bare samples without a header, so the
  // file can be compared byte for byte.
  const std::string command = "oggdec -Q -R -o '" + out.string() + "' '" + ogg.string() + "' 2>/dev/null";
  // An empty string stands for a failed decoding; callers that need the reference check for it.
  if (std::system(command.c_str()) != 0) return std::string();
  return ReadFile(out);
}

// Gives each test a scratch folder for the reference decodings and skips the tests where oggdec is
// not installed.
class SoundSources : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    if (std::system("command -v oggdec >/dev/null 2>&1") != 0) GTEST_SKIP() << "no oggdec";
    // The random suffix keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("thornmere-sound-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // With an error code remove_all does not throw. After a skip TearDown still runs with folder_
    // empty, and then nothing is removed.
    std::error_code error;
    fs::remove_all(folder_, error);
    // Settings outlast a test; without this, keepogguncompressed would carry over into the next
    // one.
    ClearSettings();
    SoundFixture::TearDown();
  }
  fs::path folder_;
};

// Reads from offset 0 in chunks until a read comes back short, which counts as the end. 176400
// bytes in chunks of 4096 are 43 full reads and one of 272; a length that is an exact multiple
// takes one more read, which returns 0.
std::string ReadAll(TSoundDataSource& source, uint32_t chunk) {
  std::string out;
  std::string buffer(chunk, '\0');
  for (uint32_t at = 0;;) {
    const uint32_t got = source.Read(buffer.data(), at, chunk);
    out.append(buffer.data(), got);
    at += got;
    if (got < chunk) break;
  }
  return out;
}

TEST_F(SoundSources, DecodingMatchesTheReferenceWholeAndFromRandomOffsets) {
  // A fixed seed, so that a failing offset comes up again in the next run.
  std::mt19937 random(20261214);
  int files = 0;
  for (int channels : {1, 2}) {
    for (int rate : {22050, 44100, 48000}) {
      for (int ms : {500, 1900, 2000, 10000}) {
        const std::string name = "tone_" + std::to_string(channels) + "ch_" + std::to_string(rate) + "_" +
                                 std::to_string(ms) + "ms";
        SCOPED_TRACE(name);
        const std::string reference = Reference(SoundFolder() / (name + ".ogg"), folder_);
        ASSERT_FALSE(reference.empty());
        // Each tone is read both streamed from its file and from memory; the results must not
        // differ.
        for (bool fromFile : {true, false}) {
          TOggDataSource source;
          ASSERT_TRUE(source.Open(TString(("audio/" + name).c_str()), fromFile));
          EXPECT_EQ(source.GetChannels(), channels);
          EXPECT_EQ(source.GetRate(), rate);
          EXPECT_EQ(source.GetLength(), reference.size());
          EXPECT_NEAR(source.GetDuration(), ms / 1000.0, 0.001);
          // Compared inside EXPECT_TRUE so that a mismatch does not print the whole sound into the
          // log.
          EXPECT_TRUE(ReadAll(source, 65536) == reference);
          // 16-bit samples: 2 bytes for mono, 4 for stereo.
          const uint32_t frame = static_cast<uint32_t>(2 * channels);
          for (int i = 0; i < 6; ++i) {
            // The remainder is taken in frames and then scaled to bytes, so the offset is aligned
            // and at least one frame is left after it.
            const uint32_t offset = static_cast<uint32_t>(random() % (reference.size() / frame)) * frame;
            // Whole frames: the decoder hands out whole samples.
            const uint32_t count = static_cast<uint32_t>(random() % 12000) * frame;
            std::string part(count, '\0');
            const uint32_t got = source.Read(part.data(), offset, count);
            part.resize(got);
            // The count may run past the end: a 500 ms tone at 22050 Hz has 11025 frames, while up
            // to 11999 are asked for. The read then returns just the rest.
            EXPECT_EQ(got, std::min<uint32_t>(count, static_cast<uint32_t>(reference.size()) - offset));
            EXPECT_TRUE(part == reference.substr(offset, got)) << "at " << offset << " for " << count;
          }
        }
        ++files;
      }
    }
  }
  // 2 channel counts x 3 rates x 4 lengths.
  EXPECT_EQ(files, 24);
}

TEST_F(SoundSources, RegistryFindsBuildersByExtensionOrByTheFilesPresent) {
  RegisterOggDataSourceBuilder();
  struct Case {
    const char* name;
    bool streamFromFile;
    bool found;
    bool memory;
  } cases[] = {
      {"audio/tone_1500", false, true, true},      // completed from the files present
      {"audio/tone_1500.ogg", false, true, true},  // straight to the Ogg builder
      {"audio/tone_1500.ogg", true, true, false},  // streamed from the file
      {"audio/missing.ogg", false, false, false},
      {"audio/missing", false, false, false},
      {"audio/tone_1ch_44100_1900ms", false, true, true},   // under 2 s: decoded into memory
      {"audio/tone_1ch_44100_2000ms", false, true, false},  // 2 s: decoded while playing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = OpenSoundDataSource(TString(c.name), c.streamFromFile);
    EXPECT_EQ(source != nullptr, c.found);
    // A missing sound has no type to check; a source that was found must be exactly one of the two
    // types below.
    if (!source) continue;
    EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.memory);
    EXPECT_EQ(dynamic_cast<TOggDataSource*>(source.get()) != nullptr, !c.memory);
  }
  // The same 2 s tone that was decoded while playing above must now come back as a memory source.
  SetConfig(TString("keepogguncompressed"), TString("1"));
  auto kept = OpenSoundDataSource(TString("audio/tone_1ch_44100_2000ms"), false);
  EXPECT_NE(dynamic_cast<TMemDataSource*>(kept.get()), nullptr);
}

TEST_F(SoundSources, LengthsAndShortReads) {
  RegisterOggDataSourceBuilder();
  auto source = OpenSoundDataSource(TString("audio/left_only.ogg"), false);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->GetLength(), 176400u);  // 44,100 stereo frames
  std::string buffer(100000, '\0');
  // Ten bytes are two and a half stereo frames, so the end is respected to the byte and not just
  // to the frame.
  EXPECT_EQ(source->Read(buffer.data(), 176400 - 10, 100000), 10u);
  EXPECT_EQ(source->Read(buffer.data(), 176400, 100000), 0u);
  const std::string reference = Reference(SoundFolder() / "left_only.ogg", folder_);
  EXPECT_TRUE(ReadAll(*source, 4096) == reference);
}

// A source whose header promises more than it delivers.
class ShortSource : public RawSource {
 public:
  using RawSource::RawSource;
  // For 1000 mono samples, 2000 bytes, this claims 6000.
  uint64_t GetLength() override { return RawSource::GetLength() + 4000; }
};

TEST_F(SoundSources, MemorySourceKeepsOnlyWhatWasDelivered) {
  auto shortSource = std::make_shared<ShortSource>(Ramp(1000), 1, 44100);
  TMemDataSource memory(shortSource);
  // The length comes from the bytes actually read and not from the 6000 the source announced;
  // otherwise the sound would end in data that never arrived.
  EXPECT_EQ(memory.GetLength(), 2000u);
  std::vector<int16_t> out(2000, -1);
  EXPECT_EQ(memory.Read(out.data(), 0, 4000), 2000u);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 1000), Ramp(1000));
}

TEST_F(SoundSources, BrokenFilesFailOrPlayWhatDecodes) {
  RegisterOggDataSourceBuilder();
  thornmere_test::LogCapture log;
  EXPECT_EQ(OpenSoundDataSource(TString("audio/not_ogg.ogg"), false), nullptr);
  EXPECT_EQ(log.CountOf("OGG file could not be opened"), 1);
  for (bool fromFile : {true, false}) {
    auto damaged = OpenSoundDataSource(TString("audio/damaged.ogg"), fromFile);
    ASSERT_TRUE(damaged);
    const std::string bytes = ReadAll(*damaged, 8192);
    EXPECT_GT(bytes.size(), 0u);
    // Damage may shorten the sound, so the announced length is only an upper limit here, where
    // intact files match it exactly.
    EXPECT_LE(bytes.size(), damaged->GetLength());
  }
}

// ---------------------------------------------------------------------------
// Sound assets by name

TEST_F(SoundSources, SoundNamesCarryGroupsAndShareOneAsset) {
  thornmere_test::LogCapture log;
  // The key is the name without its query, followed by the group. A group in the name is used as
  // it stands; without one, as with "?volume=3", the default group goes into the key.
  struct Case {
    const char* name;
    int defaultGroup;
    const char* key;
    int group;
  } cases[] = {
      {"audio/tone_1500.ogg?group=1000", -1, "audio/tone_1500.ogg;1;1000", 1000},
      {"audio/tone_1500.ogg?volume=3", 7, "audio/tone_1500.ogg;1;7", 7},
      {"audio/tone_1500", 1001, "audio/tone_1500;1;1001", 1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sound = TSound::Get(TString(c.name), true, c.defaultGroup);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetData()->group, c.group);
    EXPECT_EQ(AssetCast<TSound>(assets_.FindAsset(TString(c.key))), sound);
    // A second request must give the same object, not an equal copy.
    EXPECT_EQ(TSound::Get(TString(c.name), true, c.defaultGroup), sound);
    EXPECT_STREQ(sound->GetClassName(), "TSound");
    EXPECT_TRUE(sound->IsKindOf(&TAsset::ClassId));
  }
  EXPECT_EQ(TSound::Get(TString(""), true, -1), nullptr);
  EXPECT_EQ(TSound::Get(TString("audio/nothing_here.ogg"), true, -1), nullptr);
  EXPECT_TRUE(log.Contains("TSound::Get: No valid sound file found: audio/nothing_here.ogg"));
}

TEST_F(SoundSources, AssetMapLoadsSoundsThroughTheInstalledLoader) {
  TAssetMap map;
  // The map starts empty, so GetSound has to load the sound itself, and this must be set before
  // the call.
  map.mAutoLoad = true;
  auto sound = map.GetSound<TSound>(TString("audio/tone_short"));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->GetData()->source->GetChannels(), 2);
  EXPECT_EQ(map.GetSound<TSound>(TString("audio/tone_short")), sound);
}

TEST_F(SoundSources, PlayedFileSoundsEqualTheReference) {
  const std::string reference = Reference(SoundFolder() / "tone_0800.ogg", folder_);
  auto sound = TSound::Get(TString("audio/tone_0800.ogg"), true, -1);
  ASSERT_TRUE(sound);
  // Taken just before Play: the sound is expected to begin with the very next frame, with no gap.
  const size_t start = Frames();
  auto instance = sound->Play(false);
  ASSERT_TRUE(instance);
  Run(1500);
  const auto* ref = reinterpret_cast<const int16_t*>(reference.data());
  // The output holds two samples per frame, hence 2 * start, while i counts single samples. ASSERT
  // stops at the first difference instead of reporting thousands.
  for (size_t i = 0; i < reference.size() / 2; ++i) ASSERT_EQ(output_[2 * start + i], ref[i]) << i;
}

}  // namespace
