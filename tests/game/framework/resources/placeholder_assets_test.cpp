// The placeholder assets the build writes for the asset table
// (bin/assets, by tools/make-placeholder-assets): every sector loads them
// without a log line, independent readers accept every file, and the tool
// writes the same bytes twice while leaving samples and other tools' files
// alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/sound/data_source.h"
#include "engine/sound/sound.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/audio/sound_player.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/asset_table.h"
#include "game/framework/resources/resource_kinds.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kAssets = fs::path(thornmere_test::BuildDir()) / "bin/assets";
const fs::path kSamples = fs::path(thornmere_test::SourceDir()) / "assets";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files the tool wrote, from its list ("sha256  path" lines).
std::vector<std::string> WrittenFiles(const fs::path& out) {
  std::vector<std::string> files;
  std::istringstream lines(ReadBytes(out / "placeholders.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 66) files.push_back(line.substr(66));
  }
  return files;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Names by the sectors that hold them.
std::map<int, std::vector<const cAssetRow*>> RowsBySector() {
  std::map<int, std::vector<const cAssetRow*>> rows;
  for (const cAssetRow& row : GetAssetTable()) rows[row.sector].push_back(&row);
  return rows;
}

class PlaceholderSweep : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    // The build's asset tree, then the samples (which win, as in bin/assets
    // once the sample content is copied there).
    ScanAssetDirectory(TString(kAssets.string().c_str()), TString("."));
    ScanAssetDirectory(TString(kSamples.string().c_str()), TString("."));
    RegisterOggDataSourceBuilder();
    InstallGameAudio();
  }
  void TearDown() override {
    cResourceManager::Destroy();
    cSoundData::SetSoundMaker(nullptr);
    ClearSoundDataSourceBuilders();
  }

  TManualTimeSource time_{0};
  thornmere_test::TEngineScope scope_;
};

// Whether the loaded resource of a row holds its payload; what is missing
// otherwise.
std::string MissingPayload(cResourceManager& m, const cAssetRow& row) {
  const TString name(row.name);
  if (row.kind == cTextureData::ClassId()) return m.GetTexture(name) ? "" : "no texture";
  if (row.kind == cAnimatedTextureData::ClassId()) {
    auto anim = m.GetAnimatedTexture(name);
    return anim && anim->GetFrameCount() > 0 ? "" : "no animation frames";
  }
  if (row.kind == cBezierData::ClassId()) return m.GetCurveSet(name).Curves().empty() ? "no curves" : "";
  if (row.kind == cXmlData::ClassId()) {
    // Workbooks, the navigation graphs written for the gardens, or their quests.
    const TXmlNode& xml = m.GetXml(name);
    return xml.FindChild("Workbook") || xml.FindChild("root") || xml.FindChild("quests")
               ? ""
               : "no Workbook, root or quests element";
  }
  if (row.kind == cInifileData::ClassId())
    return m.GetIniFile(name).GetSections().empty() ? "no sections" : "";
  if (row.kind == cSoundData::ClassId()) {
    cExtendedSound* sound = m.GetSound(name);
    return sound && sound->GetSound() ? "" : "no sound";
  }
  return "unknown kind";
}

TEST_F(PlaceholderSweep, EverySectorLoadsItsResourcesWithPayloadsAndNoLogLine) {
  ASSERT_TRUE(fs::exists(kAssets / "placeholders.txt")) << "the placeholder assets are not built";
  ASSERT_TRUE(LogStarted());
  const std::map<int, std::vector<const cAssetRow*>> rows = RowsBySector();
  const std::map<int, size_t> names = {{0, 6}, {1, 104}, {2, 483}, {3, 504}, {4, 495}, {5, 503}, {6, 483}};

  cResourceManager* m = cResourceManager::Create();
  for (int sector = 0; sector <= 6; ++sector) {
    SCOPED_TRACE("sector " + std::to_string(sector));
    if (sector > 0) m->SilentSwapToSector(sector);
    ASSERT_EQ(m->GetCurrentSector(), sector);
    std::set<std::string> seen;
    for (const cAssetRow* row : rows.at(sector)) {
      if (!seen.insert(row->name).second) continue;
      cResource* resource = m->Find(TString(row->name));
      ASSERT_NE(resource, nullptr) << row->name;
      EXPECT_TRUE(resource->IsLoaded()) << row->name;
      // The empty name is an ordinary resource whose texture does not load.
      if (*row->name == '\0') continue;
      const std::string missing = MissingPayload(*m, *row);
      EXPECT_EQ(missing, "") << row->name;
    }
    EXPECT_EQ(seen.size(), names.at(sector));
    // Every loader reports its failures in the log: none may have failed.
    EXPECT_EQ(LogText(), "");
  }
}

// Sizes as the rule file gives them, read from the files' own headers.
TEST(PlaceholderAssets, PictureSizesFollowTheRules) {
  struct Case {
    const char* file;
    uint32_t width, height;
  };
  const std::vector<Case> cases = {
      {"game/garden_3/back.png", 1024, 768},
      {"map/back.png", 1024, 768},
      {"cursor/hand.png", 32, 32},
      {"map/selector.png", 64, 64},
      {"game/common/laboratory/potion_makeable.png", 64, 64},
      {"interface/loader_screen/garden_1_loading.png", 512, 80},  // 20 frames, 4 a row
      {"interface/game/pnl_tutorial/arrow.png", 256, 64},         // 4 cells
      // A flower's life bar: its filling, drawn 8 px below the back's top,
      // lies in the back's frame (the back's lowest 10 rows).
      {"game/common/progress/life_back.png", 48, 18},
      {"game/common/progress/life_bar.png", 48, 10},
  };
  for (const Case& c : cases) {
    const std::string bytes = ReadBytes(kAssets / c.file);
    ASSERT_GE(bytes.size(), 24u) << c.file;
    auto be32 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
             static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
             static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
             static_cast<uint8_t>(bytes[at + 3]);
    };
    EXPECT_EQ(bytes.substr(12, 4), "IHDR") << c.file;
    EXPECT_EQ(be32(16), c.width) << c.file;
    EXPECT_EQ(be32(20), c.height) << c.file;
  }
}

// Every named file but the empty name's is written, or given by a sample;
// pngcheck, xmllint and oggdec accept every written file, and each tone
// decodes to 0.2 s (4,410 samples at 22,050 Hz).
TEST(PlaceholderAssets, IndependentReadersAcceptEveryFile) {
  for (const char* tool : {"pngcheck", "xmllint", "oggdec"}) {
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "no " << tool;
  }
  const std::vector<std::string> files = WrittenFiles(kAssets);
  ASSERT_FALSE(files.empty()) << "the placeholder assets are not built";
  std::set<std::string> written;
  for (const std::string& f : files) written.insert(f);
  std::set<std::string> named;
  for (const cAssetRow& row : GetAssetTable()) {
    std::string name = row.name;
    if (name.empty()) continue;
    if (row.kind == cTextureData::ClassId() && name.find(".png") == std::string::npos) name += ".png";
    if (row.kind == cAnimatedTextureData::ClassId()) name += ".xml";
    named.insert(name);
  }
  EXPECT_EQ(named.size(), 1447u);
  for (const std::string& name : named)
    EXPECT_TRUE(written.count(name) || fs::exists(kSamples / name) || fs::exists(kAssets / name)) << name;

  const fs::path dir = thornmere_test::ScratchFolder("thornmere-placeholders");
  fs::create_directories(dir);
  std::ofstream pngs(dir / "png.txt"), xmls(dir / "xml.txt"), oggs(dir / "ogg.txt");
  int counts[3] = {0, 0, 0};
  for (const std::string& f : files) {
    const std::string path = (kAssets / f).string() + "\n";
    const std::string ext = fs::path(f).extension().string();
    if (ext == ".png") pngs << path, ++counts[0];
    if (ext == ".xml") xmls << path, ++counts[1];
    if (ext == ".ogg") oggs << path, ++counts[2];
  }
  pngs.close(), xmls.close(), oggs.close();
  EXPECT_GT(counts[0], 1000);
  EXPECT_GT(counts[1], 150);  // the samples replace more of them as content lands
  EXPECT_GT(counts[2], 60);
  const std::string err = Quoted(dir / "err.txt");
  EXPECT_EQ(
      std::system(("xargs -d '\\n' pngcheck -q < " + Quoted(dir / "png.txt") + " >" + err + " 2>&1").c_str()),
      0)
      << ReadBytes(dir / "err.txt");
  EXPECT_EQ(
      std::system(
          ("xargs -d '\\n' xmllint --noout < " + Quoted(dir / "xml.txt") + " >" + err + " 2>&1").c_str()),
      0)
      << ReadBytes(dir / "err.txt");
  // One line per tone: the decoded byte count (16-bit mono).
  const std::string decode = "while IFS= read -r f; do oggdec -Q -R -o - \"$f\" | wc -c; done < " +
                             Quoted(dir / "ogg.txt") + " > " + Quoted(dir / "sizes.txt");
  ASSERT_EQ(std::system(decode.c_str()), 0);
  std::istringstream sizes(ReadBytes(dir / "sizes.txt"));
  int tones = 0;
  for (std::string line; std::getline(sizes, line); ++tones) EXPECT_EQ(std::stoi(line), 8820) << tones;
  EXPECT_EQ(tones, counts[2]);
  fs::remove_all(dir);
}

// The tool on a small list: the same bytes from two runs, nothing for a
// name with a sample, another tool's file left as it was, and a refusal when
// two names would write one file.
TEST(PlaceholderAssetsTool, DeterministicAndLeavesOtherFilesAlone) {
  if (!thornmere_test::HavePython() || std::system("command -v oggenc >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3 or oggenc";
  const fs::path dir = thornmere_test::ScratchFolder("thornmere-placeholder-tool");
  const fs::path samples = dir / "samples";
  fs::create_directories(samples / "art");
  std::ofstream(samples / "art" / "Given.PNG") << "sample";
  const std::string tool =
      thornmere_test::SourceDir() + "/tools/make-placeholder-assets/make-placeholder-assets";
  const std::string sizes = thornmere_test::SourceDir() + "/tools/make-placeholder-assets/sizes.txt";
  const std::string list =
      "cTextureData\t2\tart/leaf\n"
      "cTextureData\t2\tart/given\n"
      "cTextureData\t2\t\n"
      "cAnimatedTextureData\t2\tart/spin\n"
      "cSoundData\t2\taudio/chime.ogg\n"
      "cSoundData\t2\taudio/other.ogg\n"
      "cBezierData\t2\tcurves/c.xml\n"
      "cXmlData\t2\tconfig/q.xml\n"
      "cInifileData\t2\tconfig/p.ini\n";
  std::ofstream(dir / "list.txt") << list;
  auto run = [&](const fs::path& out, const fs::path& listFile) {
    const std::string command = "/usr/bin/python3 '" + tool + "' " + Quoted(listFile) + " '" + sizes + "' " +
                                Quoted(samples) + " " + Quoted(out) + " 2>" + Quoted(dir / "err.txt");
    return std::system(command.c_str());
  };
  const fs::path a = dir / "a", b = dir / "b";
  // Another generator's tone is there before the first run.
  fs::create_directories(b / "audio");
  std::ofstream(b / "audio" / "other.ogg") << "made by another tool";
  ASSERT_EQ(run(a, dir / "list.txt"), 0) << ReadBytes(dir / "err.txt");
  ASSERT_EQ(run(b, dir / "list.txt"), 0) << ReadBytes(dir / "err.txt");
  ASSERT_EQ(run(b, dir / "list.txt"), 0) << ReadBytes(dir / "err.txt");

  const std::vector<std::string> expected = {"art/leaf.png",    "art/spin.xml",    "art/spin.png",
                                             "audio/chime.ogg", "audio/other.ogg", "curves/c.xml",
                                             "config/q.xml",    "config/p.ini"};
  EXPECT_EQ(WrittenFiles(a), expected);
  for (const std::string& f : expected) {
    if (f == "audio/other.ogg") continue;
    EXPECT_EQ(ReadBytes(a / f), ReadBytes(b / f)) << f;
    EXPECT_FALSE(ReadBytes(a / f).empty()) << f;
  }
  EXPECT_EQ(ReadBytes(b / "audio/other.ogg"), "made by another tool");
  EXPECT_EQ(WrittenFiles(b).size(), expected.size() - 1);
  EXPECT_FALSE(fs::exists(a / "art/given.png"));

  // A texture named "x/y.png" and an animation "x/y" (whose sheet is x/y.png).
  std::ofstream(dir / "clash.txt") << "cTextureData\t2\tx/y.png\ncAnimatedTextureData\t3\tx/y\n";
  EXPECT_NE(run(dir / "c", dir / "clash.txt"), 0);
  EXPECT_NE(ReadBytes(dir / "err.txt").find("would both write x/y.png"), std::string::npos)
      << ReadBytes(dir / "err.txt");
  fs::remove_all(dir);
}

// Bad input: a kind the tool cannot make and a size rule it cannot read are
// each reported on standard error, and the build goes on: the name gets a
// 64 x 64 labelled box that pngcheck accepts.
TEST(PlaceholderAssetsTool, UnknownKindAndBrokenSizeRuleFallBackToALabelledBox) {
  if (!thornmere_test::HavePython("PIL") || std::system("command -v pngcheck >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no python3 with Pillow, or no pngcheck";
  const fs::path dir = thornmere_test::ScratchFolder("thornmere-placeholder-bad");
  fs::create_directories(dir / "samples");
  const std::string tool =
      thornmere_test::SourceDir() + "/tools/make-placeholder-assets/make-placeholder-assets";
  std::ofstream(dir / "list.txt") << "cMysteryData\t2\tart/odd\ncTextureData\t2\tart/sized\n";
  std::ofstream(dir / "sizes.txt") << "art/sized 0x12\nart/* wide\n";
  const std::string command = "/usr/bin/python3 '" + tool + "' " + Quoted(dir / "list.txt") + " " +
                              Quoted(dir / "sizes.txt") + " " + Quoted(dir / "samples") + " " +
                              Quoted(dir / "out") + " 2>" + Quoted(dir / "err.txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(dir / "err.txt");
  const std::string err = ReadBytes(dir / "err.txt");
  EXPECT_NE(err.find("unknown kind cMysteryData of 'art/odd'"), std::string::npos) << err;
  EXPECT_NE(err.find("sizes.txt:1: sizes run from 1 to 1024"), std::string::npos) << err;
  EXPECT_NE(err.find("sizes.txt:2: not 'PATTERN WIDTHxHEIGHT'"), std::string::npos) << err;
  for (const char* f : {"art/odd.png", "art/sized.png"}) {
    const std::string bytes = ReadBytes(dir / "out" / f);
    ASSERT_GE(bytes.size(), 24u) << f;
    EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\0\x40\0\0\0\x40", 8)) << f << " is 64 x 64";
    EXPECT_EQ(std::system(("pngcheck -q " + Quoted(dir / "out" / f) + " >/dev/null").c_str()), 0) << f;
  }
  fs::remove_all(dir);
}

// Where each animation's frames are registered (the point the game puts on
// a sprite's position): a pest's cell middle at the middle of its click
// outline from the pests' settings (the outline -40..10 around the feet: 15
// px up), a folder no section names 14 px up, the ice at its garden's pests'
// middle, the eyes over theirs, a butterfly at its middle; the loading bar
// and the potions' recharge dial keep their top-left corner. Without the
// settings file the tool says so and every pest takes the 14 px; an outline
// missing or holding no area is told by file and key and left out.
TEST(PlaceholderAssetsTool, CreaturesAreRegisteredWhereTheGamePlacesThem) {
  if (!thornmere_test::HavePython("PIL")) GTEST_SKIP() << "no python3 with Pillow";
  const fs::path dir = thornmere_test::ScratchFolder("thornmere-placeholder-registration");
  fs::create_directories(dir / "samples/config/common");
  fs::create_directories(dir / "bare");
  fs::create_directories(dir / "broken/config/common");
  std::ofstream(dir / "broken/config/common/bugs.ini")
      << "[first]\npath_to_graphics = game/garden_1/beetle/pest01/\n"
         "[eyes]\nbounding_points = -20,-14;0,0;20,14\n";
  std::ofstream(dir / "samples/config/common/bugs.ini")
      << "// pests\n[first]\nbounding_points = -30,-40;30,-40;34,10;-34,10\n"
         "path_to_graphics = game/garden_1/beetle/pest01/\n"
         "[eyes]\nbounding_points = -20,-14;20,-14;20,10;-20,10\n";
  const std::string tool =
      thornmere_test::SourceDir() + "/tools/make-placeholder-assets/make-placeholder-assets";
  const std::string sizes = thornmere_test::SourceDir() + "/tools/make-placeholder-assets/sizes.txt";
  std::ofstream(dir / "list.txt") << "cAnimatedTextureData\t2\tgame/garden_1/beetle/pest01/walk_u\n"
                                     "cAnimatedTextureData\t2\tgame/garden_1/beetle/pest02/eat\n"
                                     "cAnimatedTextureData\t2\tgame/garden_1/beetle/ice\n"
                                     "cAnimatedTextureData\t2\tgame/garden_1/beetle/eyes\n"
                                     "cAnimatedTextureData\t2\tgame/garden_1/location/butterfly01\n"
                                     "cAnimatedTextureData\t2\tinterface/loader_screen/garden_1_loading\n"
                                     "cAnimatedTextureData\t2\tgame/common/magic_potions/recharge\n";
  auto run = [&](const char* samples, const char* out) {
    const std::string command = "/usr/bin/python3 '" + tool + "' " + Quoted(dir / "list.txt") + " '" + sizes +
                                "' " + Quoted(dir / samples) + " " + Quoted(dir / out) + " 2>" +
                                Quoted(dir / "err.txt");
    return std::system(command.c_str());
  };
  // The first frame's registration attributes ("" when it has none).
  auto point = [&](const char* out, const std::string& name) {
    const std::string xml = ReadBytes(dir / out / (name + ".xml"));
    const std::size_t frame = xml.find("<frame ");
    const std::size_t end = xml.find("/>", frame);
    if (frame == std::string::npos || end == std::string::npos) return std::string("no frame");
    const std::string tag = xml.substr(frame, end - frame);
    const std::size_t reg = tag.find(" regx=");
    return reg == std::string::npos ? std::string() : tag.substr(reg + 1);
  };
  ASSERT_EQ(run("samples", "a"), 0) << ReadBytes(dir / "err.txt");
  EXPECT_EQ(ReadBytes(dir / "err.txt"), "");
  const struct {
    const char* name;
    const char* with;
    const char* without;
  } cases[] = {
      {"game/garden_1/beetle/pest01/walk_u", "regx=\"32\" regy=\"47\"", "regx=\"32\" regy=\"46\""},
      {"game/garden_1/beetle/pest02/eat", "regx=\"32\" regy=\"46\"", "regx=\"32\" regy=\"46\""},
      {"game/garden_1/beetle/ice", "regx=\"32\" regy=\"47\"", "regx=\"32\" regy=\"46\""},
      {"game/garden_1/beetle/eyes", "regx=\"32\" regy=\"40\"", "regx=\"32\" regy=\"40\""},
      {"game/garden_1/location/butterfly01", "regx=\"32\" regy=\"32\"", "regx=\"32\" regy=\"32\""},
      {"interface/loader_screen/garden_1_loading", "", ""},
      {"game/common/magic_potions/recharge", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(point("a", c.name), c.with) << c.name;
  ASSERT_EQ(run("bare", "b"), 0) << ReadBytes(dir / "err.txt");
  EXPECT_NE(ReadBytes(dir / "err.txt").find("bugs.ini"), std::string::npos) << ReadBytes(dir / "err.txt");
  for (const auto& c : cases) EXPECT_EQ(point("b", c.name), c.without) << c.name;
  // A pest's outline missing, the eyes' holding no area: each told by file
  // and key, and the pictures registered as with no file.
  ASSERT_EQ(run("broken", "c"), 0) << ReadBytes(dir / "err.txt");
  const std::string told = ReadBytes(dir / "err.txt");
  EXPECT_NE(told.find("bugs.ini [first]: bounding_points missing"), std::string::npos) << told;
  EXPECT_NE(told.find("bugs.ini [eyes]: bounding_points holds no area"), std::string::npos) << told;
  for (const auto& c : cases) EXPECT_EQ(point("c", c.name), c.without) << c.name;
  fs::remove_all(dir);
}

// A player tells the garden's things apart by their outlines: the first
// frame of every pest's walk and the three buds, read back from the built
// files with Pillow, differ pairwise in shape (the overlap of two opaque
// areas is under 80% of their union), and no cell is empty.
TEST(PlaceholderAssets, PestsAndBudsDifferInShape) {
  if (!thornmere_test::HavePython("PIL")) GTEST_SKIP() << "no python3 with Pillow";
  ASSERT_TRUE(fs::exists(kAssets / "placeholders.txt")) << "the placeholder assets are not built";
  const std::string script = R"PY(
import sys
from PIL import Image
root = open(sys.argv[1]).read()
names = ["game/garden_%d/beetle/pest0%d/walk_d.png" % (g, p) for g in range(1, 6) for p in range(1, 4)]
names += ["game/garden_1/%s/flower_02.png" % k for k in ("camomile", "cornflower", "rose")]
masks = {}
for n in names:
    im = Image.open(root + "/" + n).convert("RGBA").crop((0, 0, 64, 64))
    masks[n] = {i for i, a in enumerate(im.getchannel("A").getdata()) if a >= 128}
    if not masks[n]:
        print("empty", n)
# Pests of one kind in two gardens (the wanderers, the shell pests) may share a shape.
same = {"pest03": {1, 2, 3, 5}, "pest02": {2, 4}}
for i, a in enumerate(names):
    for b in names[i + 1:]:
        ka, kb = a.split("/")[3], b.split("/")[3]
        if ka == kb and ka in same and int(a[12]) in same[ka] and int(b[12]) in same[kb]:
            continue
        union = len(masks[a] | masks[b])
        if union and len(masks[a] & masks[b]) >= 0.8 * union:
            print("alike", a, b)
print("done")
)PY";
  const auto out = thornmere_test::RunPython(script, kAssets.string());
  ASSERT_TRUE(out.has_value()) << "the oracle failed";
  EXPECT_EQ(*out, "done\n");
}

}  // namespace
