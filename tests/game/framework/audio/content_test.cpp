// The generated placeholder music, ambience and front-end effects
// (bin/assets/audio): every path the players and the start dialog load
// exists and decodes (reference decoder) to the length the generator wrote, loops join without a click, the
// output is the same on every run, and the whole stays small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/framework/audio/music_player.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

// The tests hold the generated audio under the build folder against two things: the manifest
// written beside it, and a second run of the generator. The list of paths comes from the players'
// own tables plus the front end's effects, so a path added to a table is checked without a change
// here. The first test decodes each file through a temporary raw file and needs oggdec, or it is
// skipped. The second compares bytes alone and needs python3 instead.
const fs::path kAssets = fs::path(thornmere_test::BuildDir()) / "bin/assets";

// Binary mode keeps each byte as stored. A file that cannot be opened reads as an empty string,
// not as an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line counts only if its first four fields parse, and later fields are ignored. A missing
// manifest gives an empty map, which the test then reports at the first path it looks up.
std::map<std::string, size_t> ManifestFrames(const fs::path& folder) {
  std::map<std::string, size_t> out;
  std::istringstream lines(ReadBytes(folder / "audio" / "manifest.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string path;
    int channels = 0, rate = 0;
    size_t frames = 0;
    if (words >> path >> channels >> rate >> frames) out[path] = frames;
  }
  return out;
}

// Returns no samples if oggdec fails, so the length comparison reports the failure. The raw file's
// name depends on the process alone and is reused by each call, which works because the file is
// read and removed before the call returns.
std::vector<int16_t> Decode(const fs::path& ogg) {
  const fs::path raw =
      fs::temp_directory_path() / ("thornmere-content-" + std::to_string(::getpid()) + ".raw");
  std::vector<int16_t> samples;
  if (std::system(("oggdec -Q -R -o '" + raw.string() + "' '" + ogg.string() + "'").c_str()) == 0) {
    const std::string bytes = ReadBytes(raw);
    samples.resize(bytes.size() / 2);
    // The samples are little-endian: bytes 34 12 (hex) give 0x1234. The casts to uint8_t stop a
    // low byte of 80 or more from being sign-extended over the high byte.
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  fs::remove(raw);
  return samples;
}

std::vector<std::string> PlayerPaths() {
  std::vector<std::string> paths;
  for (const auto& world : kWorldMusic) paths.insert(paths.end(), std::begin(world), std::end(world));
  paths.insert(paths.end(), {kMenuMusic, kMapMusic, kShopMusic});
  for (int w = 0; w < kAudioWorldCount; ++w) {
    paths.push_back(kAmbientBase[w]);
    paths.insert(paths.end(), std::begin(kAmbientOneShots[w]), std::end(kAmbientOneShots[w]));
  }
  // std::unique drops only neighbouring duplicates, so the sort must come first. A path that
  // stands in several tables then counts once.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

// The listed effects the generator makes for the front end.
const char* const kFrontEndEffects[] = {"audio/sfx/main_menu/screenswitch.ogg"};

// The players' paths and the front end's effects.
std::vector<std::string> GeneratedPaths() {
  std::vector<std::string> paths = PlayerPaths();
  paths.insert(paths.end(), std::begin(kFrontEndEffects), std::end(kFrontEndEffects));
  return paths;
}

TEST(GameAudioContent, EveryPathDecodesToItsLengthAndLoopsJoinCleanly) {
  if (std::system("command -v oggdec >/dev/null 2>&1") != 0) GTEST_SKIP() << "no oggdec";
  const std::map<std::string, size_t> manifest = ManifestFrames(kAssets);
  // Guards the tables themselves: the count is of distinct player paths and leaves out the front
  // end's effects.
  ASSERT_EQ(PlayerPaths().size(), 48u) << "19 music and 29 ambient paths";
  const std::vector<std::string> paths = GeneratedPaths();
  uintmax_t total = 0;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs::exists(kAssets / path));
    ASSERT_EQ(manifest.count(path), 1u);
    total += fs::file_size(kAssets / path);
    const std::vector<int16_t> pcm = Decode(kAssets / path);  // mono
    // The manifest counts frames, which equal samples only because these files are mono.
    EXPECT_EQ(pcm.size(), manifest.at(path));
    const bool loops = path == kMenuMusic || path == kMapMusic || path == kShopMusic ||
                       path.find("/base.ogg") != std::string::npos;
    // With fewer than two samples there is no step to measure, and the code below would index an
    // empty vector.
    if (!loops || pcm.size() < 2) continue;
    // The step from the last sample back to the first is no larger than
    // the steps the sound takes inside itself.
    std::vector<int> steps;
    for (size_t i = 1; i < pcm.size(); ++i) steps.push_back(std::abs(pcm[i] - pcm[i - 1]));
    // A partial sort is enough to find the 99.9th percentile: 44,100 samples give 44,099 steps and
    // index 44,054, so at most 44 steps are larger.
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000),
                     steps.end());
    const int typical = steps[steps.size() * 999 / 1000];
    // The floor of 64 keeps a very quiet loop, whose own steps are tiny, from failing on a join
    // just as quiet.
    EXPECT_LE(std::abs(pcm.front() - pcm.back()), std::max(typical, 64))
        << "loop point " << pcm.back() << " -> " << pcm.front();
  }
  EXPECT_LT(total, 15u * 1024 * 1024);
}

TEST(GameAudioContent, SameBytesOnEveryRun) {
  const fs::path again =
      fs::temp_directory_path() / ("thornmere-content-again-" + std::to_string(::getpid()));
  const std::string command =
      "python3 '" + (fs::path(thornmere_test::SourceDir()) / "tools/gen-game-audio/gen-game-audio").string() +
      "' '" + again.string() + "'";
  // A failed run ends the test here, before files that may not exist are compared.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const std::string& path : GeneratedPaths())
    EXPECT_EQ(ReadBytes(again / path), ReadBytes(kAssets / path)) << path;
  EXPECT_EQ(ReadBytes(again / "audio/manifest.txt"), ReadBytes(kAssets / "audio/manifest.txt"));
  // The comparisons above do not stop the test when they fail, so the second copy is removed
  // either way.
  fs::remove_all(again);
}

}  // namespace
