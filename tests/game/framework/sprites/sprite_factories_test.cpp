// Sprites made by name through the resource manager, from real files in a
// scratch asset tree: INI sections, atlas frames with their fall-back, the
// text sprite factory, and what missing files leave.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// PNG stores its integers with the highest byte first: 64 becomes the bytes 0, 0, 0, 64. Each cast
// keeps the low eight bits of the shifted value.
std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// A grey RGB picture, written without the image code.
void WritePng(const fs::path& path, int w, int h) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Each PNG row starts with a filter byte, 0 for unfiltered, followed by three bytes per pixel.
    // An 8 x 8 picture gives 8 * (1 + 24) = 200 bytes.
    raw.push_back('\0');
    raw.append(static_cast<size_t>(w) * 3, '\x80');
  }
  // compressBound gives the largest size the result can need. compress2 then overwrites packedSize
  // with the real size, and the resize below cuts off the unused tail.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  packed.resize(packedSize);
  // The length field counts the data alone, while the checksum covers type and data. IEND
  // therefore has length 0 but a checksum over its four letters.
  auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(crc);
  };
  // The 13 header bytes: width, height, 8 bits per channel, colour type 2 for RGB, then zero for
  // compression, filter and interlace. The braces build the string from single bytes, so the zeros
  // are kept.
  const std::string ihdr =
      Be32(static_cast<uint32_t>(w)) + Be32(static_cast<uint32_t>(h)) + std::string{8, 2, 0, 0, 0};
  fs::create_directories(path.parent_path());
  // Binary mode keeps the line ends inside the signature and the packed data from being
  // translated.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", ihdr)
                                        << chunk("IDAT", packed) << chunk("IEND", "");
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each section drives one path of the factories, and a key left out tests its default. "bare" has
// no keys at all, and the test also asks for a section that is not here.
constexpr char kFactoryIni[] = R"([bare]
[leaf]
atlasName = ui/atlas
imageName = art/leaf
position = 10, 20
layer = 4
[plain]
atlasName = ui/atlas
imageName = art/plain
scale = 2
alpha = 0.5
rotation = 3.14159
[direct]
imageName = art/plain
[noimage]
atlasName = ui/noimage
imageName = leaf.png
[label]
text = LBL_HELLO
width = 300
height = 50
layer = 2
position = 5,6
[junk]
layer = many
alpha = lots
)";

class SpriteFactories : public rtest::RecordingDisplayTest, protected thornmere_test::LogCapture {
 protected:
  // All files are written before the scan, and strings.xml is loaded after it because it is opened
  // by its indexed name. The resource manager gets an empty table, so the names used in the tests
  // are resolved from this scratch tree.
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    dir_ = thornmere_test::ScratchFolder("thornmere-spritefactories");
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    WritePng(dir_ / "ui/atlas.png", 64, 32);
    WritePng(dir_ / "art/plain.png", 8, 8);
    // An atlas: its image and its frame description share one name.
    WriteText(dir_ / "ui/atlas.xml",
              "<sequence><img name=\"atlas.png\"/><framelist>"
              "<frame name=\"stem.png\" x=\"0\" y=\"0\" w=\"16\" h=\"16\"/>"
              "<frame name=\"leaf.png\" x=\"16\" y=\"8\" w=\"20\" h=\"12\"/></framelist></sequence>");
    // A frame description whose image of the same name is missing.
    WriteText(dir_ / "ui/noimage.xml",
              "<sequence><img name=\"atlas.png\"/><framelist>"
              "<frame name=\"leaf.png\" x=\"0\" y=\"0\" w=\"4\" h=\"4\"/></framelist></sequence>");
    WriteText(dir_ / "config/sprites.ini", kFactoryIni);
    WriteText(dir_ / "strings.xml",
              "<Workbook><Worksheet><Table><Row><Cell><Data>LBL_HELLO</Data></Cell>"
              "<Cell><Data>Hello</Data></Cell></Row></Table></Worksheet></Workbook>");
    ScanAssetDirectory(TString(dir_.string().c_str()), TString("."));
    GetStringTable()->Load("strings.xml");
    ASSERT_NE(scope_.OpenDisplay(), nullptr);
    cResourceManager::CreateWithTable({});
  }
  // The resource manager and the string table are reached globally, so both are taken down here to
  // keep one test's state out of the next.
  void TearDown() override {
    cResourceManager::Destroy();
    ResetStringTable();
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  TManualTimeSource time_{0};
  fs::path dir_;
};

TEST_F(SpriteFactories, IniSectionsPlaceAndTextureTheSprite) {
  // Fetched first so the cases can compare pointers: a sprite passes when it holds this very
  // texture, not just an equal picture.
  auto plain = TTexture::Get("art/plain", 0);
  auto atlas = TTexture::Get("ui/atlas", 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(atlas, nullptr);
  struct Case {
    const char* section;
    TVec2 position;
    int layer;
    TVec2 scale;
    float alpha, rotation;
    std::shared_ptr<TTexture> texture;
    bool source;
    TRect rect;
  } cases[] = {
      {"bare", {0, 0}, 0, {1, 1}, 1, 0, nullptr, false, {}},
      {"absent", {0, 0}, 0, {1, 1}, 1, 0, nullptr, false, {}},
      // The frame named by the image's last part with ".png" appended.
      {"leaf", {10, 20}, 4, {1, 1}, 1, 0, atlas, true, {16, 8, 36, 20}},
      // No such frame: the image itself; "2" alone is (2, 0); radians as given.
      {"plain", {0, 0}, 0, {2, 0}, 0.5f, 3.14159f, plain, false, {}},
      {"direct", {0, 0}, 0, {1, 1}, 1, 0, plain, false, {}},
      // Frame found but the atlas image missing: the fall-back ("leaf.png").
      {"noimage", {0, 0}, 0, {1, 1}, 1, 0, nullptr, false, {}},
      // Non-numbers read 0.
      {"junk", {0, 0}, 0, {1, 1}, 0, 0, nullptr, false, {}},
  };
  // For "leaf", "art/leaf" becomes "leaf.png", found in the atlas at (16, 8) with size 20 x 12.
  // The rectangle holds edges, so it reads 16, 8, 36, 20. For "plain" the atlas has no
  // "plain.png", so the sprite takes the whole picture and no source rectangle.
  for (const Case& c : cases) {
    auto s = cSpriteExt::CreateFromIni("config/sprites.ini", c.section);
    // Even an absent section yields a sprite, with default values.
    ASSERT_NE(s, nullptr) << c.section;
    EXPECT_EQ(s->GetPosition().x, c.position.x) << c.section;
    EXPECT_EQ(s->GetPosition().y, c.position.y) << c.section;
    EXPECT_EQ(s->GetLayer(), c.layer) << c.section;
    EXPECT_EQ(s->GetScale().x, c.scale.x) << c.section;
    EXPECT_EQ(s->GetScale().y, c.scale.y) << c.section;
    // An alpha key that is left out gives 1, but one that is not a number gives 0, so "junk" ends
    // up fully transparent.
    EXPECT_EQ(s->GetAlpha(), c.alpha) << c.section;
    EXPECT_EQ(s->GetRotation(), c.rotation) << c.section;
    EXPECT_EQ(s->GetTexture(), c.texture) << c.section;
    EXPECT_EQ(s->HasSourceRect(), c.source) << c.section;
    if (c.source) {
      EXPECT_EQ(s->GetSourceRect(), c.rect) << c.section;
    }
  }
  // A missing file behaves like an absent section: a sprite with defaults and no texture.
  auto missing = cSpriteExt::CreateFromIni("config/none.ini", "leaf");
  EXPECT_EQ(missing->GetTexture(), nullptr);
  EXPECT_EQ(missing->GetScale().x, 1.0f);
}

TEST_F(SpriteFactories, AtlasFrameFailuresChangeNothing) {
  // Starting from a real texture makes a failed call visible if it clears or replaces anything.
  auto s = cSpriteExt::CreateTextured(1, "art/plain");
  auto plain = s->GetTexture();
  ASSERT_NE(plain, nullptr);
  struct Case {
    const char* atlas;
    const char* frame;
    bool ok;
  } cases[] = {{"ui/none", "leaf.png", false},
               {"ui/atlas", "bud.png", false},
               {"ui/noimage", "leaf.png", false},
               {"ui/atlas", "stem.png", true}};
  // The failures are an unknown atlas, an unknown frame and a missing atlas image. The successful
  // case must stay last, because it changes the texture and source rectangle that the failing ones
  // expect untouched.
  for (const Case& c : cases) {
    EXPECT_EQ(s->SetAtlasFrame(c.atlas, c.frame), c.ok) << c.atlas << " " << c.frame;
    if (!c.ok) {
      EXPECT_EQ(s->GetTexture(), plain) << c.atlas << " " << c.frame;
      EXPECT_FALSE(s->HasSourceRect());
    }
  }
  EXPECT_EQ(s->GetSourceRect(), TRect(0, 0, 16, 16));
  // An empty name leaves the texture; another replaces it.
  s->SetTextureByName("");
  EXPECT_NE(s->GetTexture(), nullptr);
  s->SetTextureByName("art/plain");
  EXPECT_EQ(s->GetTexture(), plain);
}

TEST_F(SpriteFactories, TextSpritesFromIniSections) {
  // With no keys, the box takes the default size of 1024 x 768.
  auto bare = cTextSpriteExt::CreateFromIni("config/sprites.ini", "bare");
  EXPECT_EQ(bare->GetBoxWidth(), 1024u);
  EXPECT_EQ(bare->GetBoxHeight(), 768u);
  EXPECT_EQ(bare->GetLayer(), 0);
  EXPECT_EQ(bare->GetScale().x, 1.0f);
  EXPECT_EQ(bare->GetScale().y, 1.0f);
  EXPECT_EQ(bare->GetAlpha(), 1.0f);
  EXPECT_EQ(bare->GetParent(), nullptr);
  auto label = cTextSpriteExt::CreateFromIni("config/sprites.ini", "label");
  EXPECT_EQ(label->GetBoxWidth(), 300u);
  EXPECT_EQ(label->GetBoxHeight(), 50u);
  EXPECT_EQ(label->GetLayer(), 2);
  EXPECT_EQ(label->GetPosition().x, 5.0f);
  // The text key is looked up in the string table: LBL_HELLO becomes "Hello" through the row in
  // strings.xml. The section without that key gives an empty text.
  EXPECT_EQ(label->GetTextGraphic().GetText(), TString("Hello"));
  EXPECT_TRUE(bare->GetTextGraphic().GetText().IsEmpty());
}

TEST_F(SpriteFactories, AnimatedTextureByName) {
  auto s = cAnimatedSpriteExt::Create(0);
  // The atlas description doubles as an animation: its two frame elements give a frame count of 2.
  s->SetAnimatedTexture("ui/atlas");
  ASSERT_NE(s->GetAnimatedTexture(), nullptr);
  EXPECT_EQ(s->GetFrameCount(), 2);
  // An unknown name clears the texture set before, whereas SetAtlasFrame keeps the old one when
  // its atlas is not found.
  s->SetAnimatedTexture("ui/none");
  EXPECT_EQ(s->GetAnimatedTexture(), nullptr);
}

}  // namespace
