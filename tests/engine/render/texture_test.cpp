// Texture names and the texture loader: flag words, extension probing, masks,
// surface sizes and limits, checked on pictures written by the test itself.
#include <gtest/gtest.h>

#include <zlib.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/render/model.h"
#include "engine/render/render_assets.h"
#include "engine/render/texture.h"
#include "engine/render/texture_data.h"
#include "engine/render/texture_load.h"
#include "engine/render/texture_name.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// Checks how texture names are parsed and how picture files become surfaces. Pixel functions
// define the pictures, small writers turn them into files in a scratch folder, and a directory
// scan makes them known to the loader. The loader then fills a RecordingSurface, whose stored
// upload is compared with the same pixel functions. A second fixture puts the asset manager on
// top, to check cached names, lifetimes and restoring. Tests that add files later scan the folder
// again, since the index dates from set-up.
struct Rgba {
  std::uint8_t r, g, b, a;
};
using PixelFn = std::function<Rgba(int x, int y)>;

// The test pictures: every channel a different function of the position.
Rgba Pattern(int x, int y) {
  // The casts wrap at 256: red at (39, 29) is 273 + 87 = 360, stored as 104. Green ignores y and
  // blue ignores x, so swapped channels or axes show up as mismatches.
  return Rgba{static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x * 5 + 40),
              static_cast<std::uint8_t>(y * 11 + 9), static_cast<std::uint8_t>(x + 2 * y + 1)};
}
// Mask pictures: the red channel is what matters.
Rgba MaskPattern(int x, int y) { return Rgba{static_cast<std::uint8_t>(200 - 37 * x - 61 * y), 3, 250, 255}; }

// PNG stores its integers with the high byte first: 300 is 0x12C and becomes the bytes 00 00 01
// 2C. The braced list keeps zero bytes, which a C string would cut off.
std::string Be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// A plain PNG writer (colour type 2 or 6, filter 0), independent of the codec
// under test.
void WritePng(const fs::path& path, int w, int h, bool alpha, const PixelFn& fn) {
  // Holds the uncompressed scanlines, h * (1 + 3 * w) bytes, or 4 * w with alpha. A 300 by 200
  // picture with alpha takes 200 * 1201 = 240200 bytes.
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // The format wants a filter type in front of each row; 0 means the bytes are stored unchanged.
    raw.push_back('\0');
    for (int x = 0; x < w; ++x) {
      Rgba p = fn(x, y);
      raw.push_back(static_cast<char>(p.r));
      raw.push_back(static_cast<char>(p.g));
      raw.push_back(static_cast<char>(p.b));
      if (alpha) raw.push_back(static_cast<char>(p.a));
    }
  }
  // compressBound gives the worst case, and compress2 overwrites it with the length really used.
  // Without the resize below, the data chunk would end in leftover zero bytes.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  packed.resize(packedSize);
  // The length field counts the data alone, while the checksum covers the type and the data. An
  // empty chunk such as IEND therefore has length 0 but still a checksum over its four letters.
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string body = type + data;
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return Be32(static_cast<std::uint32_t>(data.size())) + body + Be32(crc);
  };
  // Thirteen bytes: width, height, 8 bits per channel, colour type 6 with alpha or 2 without, then
  // zeros for compression, filter method and no interlacing.
  std::string ihdr = Be32(static_cast<std::uint32_t>(w)) + Be32(static_cast<std::uint32_t>(h)) +
                     std::string{8, static_cast<char>(alpha ? 6 : 2), 0, 0, 0};
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a loader opens it.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", ihdr)
                                        << chunk("IDAT", packed) << chunk("IEND", "");
}

// Binary PPM: a text header with the size and the maximum value 255, then three bytes a pixel. It
// has no room for alpha, so p.a is dropped. The external encoders take these files as input.
void WritePpm(const fs::path& path, int w, int h, const PixelFn& fn) {
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba p = fn(x, y);
      bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
    }
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The shell's own lookup exits with 0 when it finds the tool. A different status, including a
// shell that could not be started, counts as missing.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Surface data that keeps what the loader hands it.
class RecordingSurface : public TTextureData {
 public:
  void Release() override {}
  bool Restore() override { return false; }
  // The pitch is in pixels of four bytes. The bytes are copied, so they can be examined after the
  // loader has let go of its buffer; a 256 by 512 upload stores 524288 bytes.
  bool UploadPixels(int sourcePitch, int height, const std::uint8_t* pixels) override {
    uploadPitch = sourcePitch;
    uploadHeight = height;
    uploaded.assign(pixels, pixels + static_cast<std::size_t>(sourcePitch) * height * 4);
    return true;
  }
  bool CreateSurface(std::uint32_t width, std::uint32_t height, bool) override {
    // Counted before the refusal below, so creations tells how often the loader asked, not how
    // often it succeeded.
    ++creations;
    // A refusal leaves the size fields untouched. Sizes found there afterwards were written by the
    // loader itself.
    if (!canMakeSurface) return false;
    surfaceWidth = width;
    surfaceHeight = height;
    // Image and surface size are equal when this returns. For a 300 pixel picture on a 512 pixel
    // surface, the loader has to store the picture's size after the call.
    imageWidth = width;
    imageHeight = height;
    return true;
  }
  void Copy(int, int, const TRect*, const std::shared_ptr<TTexture>&) override {}
  void Clear() override {}
  bool Lock(std::uint32_t**, int*) override { return false; }
  void Unlock() override {}

  // Byte c (0 blue, 1 green, 2 red, 3 alpha) of the uploaded pixel (x, y).
  int At(int x, int y, int c) const {
    // With a pitch of 4, the red byte of (1, 1) lies at (1 * 4 + 1) * 4 + 2 = 22.
    return uploaded[(static_cast<std::size_t>(y) * uploadPitch + x) * 4 + c];
  }

  // Cleared by a test to play a device that refuses to make surfaces.
  bool canMakeSurface = true;
  int creations = 0;
  int uploadPitch = 0, uploadHeight = 0;
  std::vector<std::uint8_t> uploaded;
};

// Pictures in a scratch asset tree, indexed as the game's assets are.
class TextureLoad : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    dir_ = thornmere_test::ScratchFolder("thornmere-textures");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The index has to be in place before the scan at the end of this function can fill it.
    scope_.UseFileIndex();
    haveJp2_ = Have("opj_compress");
    // Without cjpeg the whole test is skipped and no picture is written, whereas a missing
    // opj_compress costs just the one JPEG-2000 row of the table.
    if (!Have("cjpeg")) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is missing";

    WriteJpeg("art/tree.jpg", 40, 30, Pattern);
    WritePng(dir_ / "art/bush.png", 16, 8, false, Pattern);
    // Shares its stem with the PNG above, so that a name without extension has two candidates and
    // the probing order can be seen.
    WriteJpeg("art/bush.jpg", 16, 8, Pattern);
    if (haveJp2_) {
      WritePpm(dir_ / "work/fern.ppm", 12, 10, Pattern);
      fs::create_directories(dir_ / "art");
      const std::string command = "opj_compress -n 2 -i '" + (dir_ / "work/fern.ppm").string() + "' -o '" +
                                  (dir_ / "art/fern.jp2").string() + "' >/dev/null 2>&1";
      // An encoder that is installed but fails is treated like a missing one.
      haveJp2_ = std::system(command.c_str()) == 0;
    }
    WritePng(dir_ / "ui/panel.png", 300, 200, true, Pattern);
    WritePng(dir_ / "ui/flat.png", 3, 2, false, Pattern);
    WritePng(dir_ / "ui/flatmask.png", 3, 2, false, MaskPattern);
    WritePng(dir_ / "ui/jmask.png", 3, 2, false, MaskPattern);
    // The same stem as a PNG and a JPEG again, this time for masks, where the JPEG is tried first.
    WriteJpeg("ui/jmask.jpg", 3, 2, MaskPattern);
    // Nine pixels round up to a side of 16, while the 3 by 2 picture needs 4, so the two buffers
    // cannot be combined.
    WritePng(dir_ / "ui/bigmask.png", 9, 9, false, MaskPattern);
    WritePng(dir_ / "ui/tall.png", 200, 300, false, Pattern);
    // The next three widths surround the size limit: one pixel over it, exactly on it, and twice
    // as wide.
    WritePng(dir_ / "big/wide.png", 1025, 10, false, Pattern);
    WritePng(dir_ / "big/edge.png", 1024, 4, false, Pattern);
    WritePng(dir_ / "big/huge.png", 2048, 2, false, Pattern);
    WriteJpeg("photo/bg.jpg", 5, 5, Pattern);
    WritePng(dir_ / "photo/bg.mask.png", 5, 5, false, MaskPattern);
    WriteJpeg("photo/lone.jpg", 5, 5, Pattern);
    fs::create_directories(dir_ / "doc");
    std::ofstream(dir_ / "doc/readme.txt") << "not a picture\n";
    std::ofstream(dir_ / "doc/readme") << "not a picture either\n";
    // Comes last, since the scan has to see the files written above.
    ScanAssetDirectory(dir_.string().c_str(), ".");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // JPEGs come from cjpeg (an encoder independent of the one under test).
  void WriteJpeg(const std::string& name, int w, int h, const PixelFn& fn) {
    // Each call overwrites the same intermediate picture, which is fine because cjpeg has finished
    // with it before the function returns.
    WritePpm(dir_ / "work/picture.ppm", w, h, fn);
    fs::create_directories((dir_ / name).parent_path());
    const std::string command =
        "cjpeg -quality 95 '" + (dir_ / "work/picture.ppm").string() + "' > '" + (dir_ / name).string() + "'";
    // A failure here leaves this helper but not the caller, so SetUp goes on writing the remaining
    // files.
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
  }

  thornmere_test::TEngineScope scope_;
  fs::path dir_;
  bool haveJp2_ = false;
};

// Short forms for the before and after columns of the case table. With kI the file decides: a PNG
// that has alpha adds kA, and one without removes it. Without kI the caller's choice stands.
constexpr std::uint8_t kA = TTextureData::kAlpha, kI = TTextureData::kAlphaFromImage,
                       kM = TTextureData::kMipmaps, kP = TTextureData::kPlainSurface,
                       kS = TTextureData::kNoSizeLimit;

// One call of LoadTextureFiles with its expected outcome. When loads is false the names and sizes
// are not compared, but flagsAfter still is.
struct LoadCase {
  const char* what;
  const char* name;
  const char* mask;
  std::uint8_t flagsBefore;
  bool square;     // the device accepts square textures only
  bool automerge;  // the setting "automergemask"
  bool loads;
  const char* firstName;
  const char* secondName;
  std::uint8_t flagsAfter;
  // Each border is half the difference between surface and image, rounded down: 40 by 30 on 64 by
  // 32 gives 12 and 1, and 1025 on 2048 gives 1023 / 2 = 511.
  int imageW, imageH, surfaceW, surfaceH, borderX, borderY;
};

TEST(TextureName, SplitsAtTheLastQuestionMarkAndReadsFlagWords) {
  TTextureNameParts parts = SplitTextureName("ui/a.png?x?alpha");
  // An earlier question mark stays part of the file name, so such a name points to a file that
  // must really contain one. The parameter part keeps its own question mark.
  EXPECT_STREQ(parts.file.CStr(), "ui/a.png?x");
  EXPECT_STREQ(parts.parameters.CStr(), "?alpha");
  parts = SplitTextureName("ui/a.png");
  EXPECT_STREQ(parts.file.CStr(), "ui/a.png");
  EXPECT_TRUE(parts.parameters.IsEmpty());

  // Words are found anywhere, with any separator, and only in lower case.
  EXPECT_EQ(ApplyTextureFlagWords("?alpha&mipmap", kI), kA | kM);
  // slow stands for two flags, a plain surface and no size limit; simple gives the first of them
  // without lifting the limit.
  EXPECT_EQ(ApplyTextureFlagWords("?slow", 0), kP | kS);
  EXPECT_EQ(ApplyTextureFlagWords("?simple", 0), kP);
  EXPECT_EQ(ApplyTextureFlagWords("?verysimplemipmapping", 0), kP | kM);
  // An unrecognised word changes nothing. The lower-case word would have replaced kI by kA.
  EXPECT_EQ(ApplyTextureFlagWords("?ALPHA", kI), kI);
  EXPECT_EQ(ApplyTextureFlagWords("", kI | kM), kI | kM);

  // The decoder follows the first of ".png", ".jpg", ".jp2" found anywhere.
  EXPECT_EQ(ImageKindOfName("a.jpg.png"), TImageKind::kPng);
  // The order of the tests decides, not the place in the name: .jpg is tried before .jp2, although
  // .jp2 stands further left here.
  EXPECT_EQ(ImageKindOfName("a.jp2.jpg"), TImageKind::kJpeg);
  EXPECT_EQ(ImageKindOfName("a.jp2"), TImageKind::kJpeg2000);
  EXPECT_EQ(ImageKindOfName("a.PNG"), TImageKind::kNone);
  // Just the final .jpg is replaced; the earlier one remains in the name.
  EXPECT_STREQ(AutoMaskName("photo/a.jpg.old.jpg").CStr(), "photo/a.jpg.old.mask.png");
  // A name that is not a JPEG's yields an empty mask name, meaning there is no automatic mask to
  // look for.
  EXPECT_TRUE(AutoMaskName("photo/a.png").IsEmpty());
}

TEST(TextureName, AssetNamesCarryTheLoadChoices) {
  // Backslashes become slashes, so both spellings of a path lead to one cached texture. The three
  // choices append :a, :m and :s in that order, ahead of the closing :tex.
  EXPECT_STREQ(MakeTextureAssetName("ui\\panel.png", true, false, false).CStr(), "ui/panel.png:a:tex");
  EXPECT_STREQ(MakeTextureAssetName("__systemcursor__.png", false, false, true).CStr(),
               "__systemcursor__.png:s:tex");
  EXPECT_STREQ(MakeTextureAssetName("a\\b\\c.jpg?slow", true, true, true).CStr(), "a/b/c.jpg?slow:a:m:s:tex");
  EXPECT_STREQ(MakeTextureAssetName("c.jpg", false, false, false).CStr(), "c.jpg:tex");
  // The masked form keeps both names exactly as given.
  EXPECT_STREQ(MakeMaskedTextureAssetName("ui\\a.jpg", "ui\\m", true, false).CStr(), "ui\\a.jpg:ui\\m:m:tex");
  // An empty mask name still leaves its colon, which keeps the masked form distinct from the
  // unmasked one.
  EXPECT_STREQ(MakeMaskedTextureAssetName("a.jpg", "", false, true).CStr(), "a.jpg::s:tex");

  int a = 0, b = 0;
  // The name is built from the object's address, so two objects that exist at the same time cannot
  // share one.
  const TString nameA = MakeAnonymousTextureName(&a), nameB = MakeAnonymousTextureName(&b);
  EXPECT_NE(nameA, nameB);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%llx:tex:r",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&a)));
  EXPECT_STREQ(nameA.CStr(), expected);
}

// Runs each row on a fresh surface. For ui/panel.png, 300 by 200 rounds up to 512 by 256, leaving
// borders of (512 - 300) / 2 = 106 and (256 - 200) / 2 = 28. For art/tree?alpha the parameters are
// split off, the file is found as art/tree.jpg, and the parameters are put back behind it. Flag
// words take effect before the file is loaded, so a row that fails can still end with changed
// flags.
TEST_F(TextureLoad, NamesFlagsProbingMasksAndLimits) {
  const LoadCase cases[] = {
      // what, name, mask, before, square, automerge -> loads, first, second, after, image, surface, border
      {"no extension: the JPEG is found", "art/tree", "", kI, false, false, true, "art/tree.jpg", "", kI, 40,
       30, 64, 32, 12, 1},
      {"no extension: PNG wins over JPEG", "art/bush", "", kA | kI, false, false, true, "art/bush.png", "",
       kI, 16, 8, 16, 8, 0, 0},
      {"no extension: flag words follow the completed name", "art/tree?alpha", "", kI, false, false, true,
       "art/tree.jpg?alpha", "", kA, 40, 30, 64, 32, 12, 1},
      {"no extension: JPEG-2000 comes last", "art/fern", "", kA | kI, false, false, true, "art/fern.jp2", "",
       kI, 12, 10, 16, 16, 2, 3},
      {"an extension whose file is missing is not completed", "art/tree.png", "", kI, false, false, false, "",
       "", kI, 0, 0, 0, 0, 0, 0},
      {"nothing on disk", "art/missing", "", kI, false, false, false, "", "", kI, 0, 0, 0, 0, 0, 0},
      {"a PNG with alpha turns alpha on", "ui/panel.png", "", kI, false, false, true, "ui/panel.png", "",
       kA | kI, 300, 200, 512, 256, 106, 28},
      {"a PNG without alpha turns it off", "ui/flat.png", "", kA | kI, false, false, true, "ui/flat.png", "",
       kI, 3, 2, 4, 2, 0, 0},
      {"alpha chosen by the caller stays", "ui/flat.png", "", kA, false, false, true, "ui/flat.png", "", kA,
       3, 2, 4, 2, 0, 0},
      {"the word alpha forces an alpha channel", "ui/flat.png?alpha", "", kI, false, false, true,
       "ui/flat.png?alpha", "", kA, 3, 2, 4, 2, 0, 0},
      {"mipmap and simple together", "ui/flat.png?mipmap&simple", "", 0, false, false, true,
       "ui/flat.png?mipmap&simple", "", kM | kP, 3, 2, 4, 2, 0, 0},
      {"slow makes a plain surface without limit", "ui/flat.png?slow", "", 0, false, false, true,
       "ui/flat.png?slow", "", kP | kS, 3, 2, 4, 2, 0, 0},
      {"flag words are case-sensitive", "ui/flat.png?ALPHA", "", kI, false, false, true, "ui/flat.png?ALPHA",
       "", kI, 3, 2, 4, 2, 0, 0},
      {"only the last question mark splits", "ui/flat.png?x?alpha", "", kI, false, false, false, "", "", kA,
       0, 0, 0, 0, 0, 0},
      {"1025 pixels wide is too wide", "big/wide.png", "", 0, false, false, false, "", "", 0, 0, 0, 0, 0, 0,
       0},
      {"slow lifts the 1024 limit", "big/wide.png?slow", "", 0, false, false, true, "big/wide.png?slow", "",
       kP | kS, 1025, 10, 2048, 16, 511, 3},
      {"slow allows 2048 wide", "big/huge.png?slow", "", 0, false, false, true, "big/huge.png?slow", "",
       kP | kS, 2048, 2, 2048, 2, 0, 0},
      {"simple alone keeps the limit", "big/huge.png?simple", "", 0, false, false, false, "", "", kP, 0, 0, 0,
       0, 0, 0},
      {"1024 wide is allowed", "big/edge.png", "", 0, false, false, true, "big/edge.png", "", 0, 1024, 4,
       1024, 4, 0, 0},
      {"rows of a tall picture: its own powers of two", "ui/tall.png", "", 0, false, false, true,
       "ui/tall.png", "", 0, 200, 300, 256, 512, 28, 106},
      {"square device: the square side", "ui/tall.png", "", 0, true, false, true, "ui/tall.png", "", 0, 200,
       300, 512, 512, 156, 106},
      {"square device: a plain surface is not squared", "ui/tall.png?simple", "", 0, true, false, true,
       "ui/tall.png?simple", "", kP, 200, 300, 256, 512, 28, 106},
      {"square device: a wide strip becomes a square", "big/edge.png", "", 0, true, false, true,
       "big/edge.png", "", 0, 1024, 4, 1024, 1024, 0, 510},
      {"a mask with its extension", "ui/flat.png", "ui/flatmask.png", kA, false, false, true, "ui/flat.png",
       "ui/flatmask.png", kA, 3, 2, 4, 2, 0, 0},
      {"a mask without extension: .png found", "ui/flat.png", "ui/flatmask", kA, false, false, true,
       "ui/flat.png", "ui/flatmask.png", kA, 3, 2, 4, 2, 0, 0},
      {"a mask without extension: .jpg tried first", "ui/flat.png", "ui/jmask", kA, false, false, true,
       "ui/flat.png", "ui/jmask.jpg", kA, 3, 2, 4, 2, 0, 0},
      {"completing the mask drops the parameter part, keeps its flags", "ui/flat.png?mipmap", "ui/flatmask",
       kA, false, false, true, "ui/flat.png", "ui/flatmask.png", kA | kM, 3, 2, 4, 2, 0, 0},
      {"a missing mask with extension fails", "ui/flat.png", "ui/nomask.png", kA, false, false, false, "", "",
       kA, 0, 0, 0, 0, 0, 0},
      {"a missing mask without extension fails", "ui/flat.png", "ui/nomask", kA, false, false, false, "", "",
       kA, 0, 0, 0, 0, 0, 0},
      {"automatic mask beside a JPEG", "photo/bg.jpg", "", kI, false, true, true, "photo/bg.jpg",
       "photo/bg.mask.png", kA, 5, 5, 8, 8, 1, 1},
      {"automatic mask only with the setting", "photo/bg.jpg", "", kI, false, false, true, "photo/bg.jpg", "",
       kI, 5, 5, 8, 8, 1, 1},
      {"automatic mask replaces a given one", "photo/bg.jpg", "ui/flatmask.png", kI, false, true, true,
       "photo/bg.jpg", "photo/bg.mask.png", kA, 5, 5, 8, 8, 1, 1},
      {"no automatic mask without the file", "photo/lone.jpg", "", kI, false, true, true, "photo/lone.jpg",
       "", kI, 5, 5, 8, 8, 1, 1},
      {"an unknown extension is no image", "doc/readme.txt", "", 0, false, false, false, "", "", 0, 0, 0, 0,
       0, 0, 0},
      {"a file without extension is no image", "doc/readme", "", 0, false, false, false, "", "", 0, 0, 0, 0,
       0, 0, 0},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the row that needs the JPEG-2000 picture when that could not be made; the others still
    // run.
    if (!haveJp2_ && std::string(c.firstName).find(".jp2") != std::string::npos) continue;
    // Written in both directions, so that a row does not inherit the setting from the one before.
    SetConfig("automergemask", c.automerge ? "1" : "0");
    RecordingSurface surface;
    surface.flags = c.flagsBefore;
    const bool loaded = LoadTextureFiles(surface, c.name, c.mask, c.square);
    // Stops at the first wrong result, because what follows depends on whether the load succeeded.
    ASSERT_EQ(loaded, c.loads);
    // The casts make a failure print numbers; bytes would be shown as characters.
    EXPECT_EQ(int(surface.flags), int(c.flagsAfter));
    if (!c.loads) {
      // A rejected picture must be turned down before a surface is asked for.
      EXPECT_EQ(surface.creations, 0);
      continue;
    }
    EXPECT_STREQ(surface.firstName.CStr(), c.firstName);
    EXPECT_STREQ(surface.secondName.CStr(), c.secondName);
    EXPECT_EQ(surface.imageWidth, std::uint32_t(c.imageW));
    EXPECT_EQ(surface.imageHeight, std::uint32_t(c.imageH));
    EXPECT_EQ(surface.surfaceWidth, std::uint32_t(c.surfaceW));
    EXPECT_EQ(surface.surfaceHeight, std::uint32_t(c.surfaceH));
    EXPECT_EQ(surface.borderX, c.borderX);
    EXPECT_EQ(surface.borderY, c.borderY);
    EXPECT_EQ(surface.creations, 1);
    // The upload covers the whole surface including the padding, not just the picture.
    EXPECT_EQ(surface.uploadPitch, c.surfaceW);
    EXPECT_EQ(surface.uploadHeight, c.surfaceH);
  }
}

// The mask's red channel becomes the alpha of every pixel of the square
// buffer; colours stay the picture's.
TEST_F(TextureLoad, MaskRedChannelBecomesAlpha) {
  RecordingSurface surface;
  surface.flags = kA;
  ASSERT_TRUE(LoadTextureFiles(surface, "ui/flat.png", "ui/flatmask.png", false));
  // Three pixels round up to four, so column 3 is padding and is expected to be zero in all four
  // channels.
  ASSERT_EQ(surface.uploadPitch, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      Rgba want = x < 3 ? Pattern(x, y) : Rgba{0, 0, 0, 0};
      EXPECT_EQ(surface.At(x, y, 0), want.b);
      EXPECT_EQ(surface.At(x, y, 1), want.g);
      EXPECT_EQ(surface.At(x, y, 2), want.r);
      // At (2, 1) the mask's red is 200 - 74 - 61 = 65. Its green is 3 and its blue 250, so
      // reading the wrong mask channel would fail here.
      EXPECT_EQ(surface.At(x, y, 3), x < 3 ? MaskPattern(x, y).r : 0);
    }
}

// A mask whose buffer has another side is left out; the alpha channel the
// caller asked for stays, with the picture's own (opaque) alpha.
TEST_F(TextureLoad, MaskOfAnotherSizeIsIgnored) {
  RecordingSurface surface;
  surface.flags = kA;
  // The unusable mask is no error: the load still succeeds, unlike with a mask file that is
  // missing.
  ASSERT_TRUE(LoadTextureFiles(surface, "ui/flat.png", "ui/bigmask.png", false));
  EXPECT_EQ(int(surface.flags), int(kA));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(surface.At(x, y, 3), 255) << x << "," << y;
}

// With automergemask on, the companion ".mask.png" gives a JPEG its alpha.
TEST_F(TextureLoad, AutomaticMaskGivesAJpegAlpha) {
  SetConfig("automergemask", "1");
  RecordingSurface surface;
  // kI alone would leave a JPEG without alpha; the companion mask is what supplies it.
  surface.flags = kI;
  ASSERT_TRUE(LoadTextureFiles(surface, "photo/bg.jpg", "", false));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      // Compared exactly, because the mask is a lossless PNG. Its values wrap as well: at (4, 4),
      // 200 - 148 - 244 = -192 is stored as 64.
      EXPECT_EQ(surface.At(x, y, 3), MaskPattern(x, y).r) << x << "," << y;
      // The colours went through JPEG, so they are allowed to differ by up to 12.
      EXPECT_NEAR(surface.At(x, y, 2), Pattern(x, y).r, 12) << x << "," << y;
    }
}

// A picture narrower than its square buffer is compacted in place: rows lie
// surface-width pixels apart, each row intact.
TEST_F(TextureLoad, NarrowSurfaceRowsAreCompacted) {
  RecordingSurface surface;
  ASSERT_TRUE(LoadTextureFiles(surface, "ui/tall.png", "", false));
  // A square buffer for 200 by 300 has a side of 512, but the surface is 256 wide. Row y therefore
  // has to move from pixel y * 512 to pixel y * 256 before the upload.
  ASSERT_EQ(surface.uploadPitch, 256);
  ASSERT_EQ(surface.uploadHeight, 512);
  // Counts the wrong pixels so that five at most are reported; one misplaced row would otherwise
  // flood the output with messages.
  int mismatches = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 256; ++x) {
      // Columns 200 to 255 belong to the surface but not to the picture, and must hold no remains
      // of rows that were moved.
      Rgba want = x < 200 ? Pattern(x, y) : Rgba{0, 0, 0, 0};
      // The count goes up just for a pixel that differs, since the right side of && is evaluated
      // after a mismatch.
      if ((surface.At(x, y, 2) != want.r || surface.At(x, y, 1) != want.g || surface.At(x, y, 0) != want.b) &&
          mismatches++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
    }
  // Below the picture the buffer is transparent black.
  for (int x = 0; x < 256; ++x) ASSERT_EQ(surface.At(x, 300, 3), 0);
}

// A device that cannot make the surface now still leaves a loaded texture
// with its names and sizes, for a later restore to make it.
TEST_F(TextureLoad, SurfaceThatCannotBeMadeStillCountsAsLoaded) {
  RecordingSurface surface;
  surface.canMakeSurface = false;
  ASSERT_TRUE(LoadTextureFiles(surface, "ui/panel.png?mipmap", "", false));
  EXPECT_STREQ(surface.firstName.CStr(), "ui/panel.png?mipmap");
  // The refused CreateSurface set no sizes, so these values show that the loader stores them on
  // its own.
  EXPECT_EQ(surface.imageWidth, 300u);
  EXPECT_EQ(surface.imageHeight, 200u);
  EXPECT_EQ(surface.borderX, 106);
  EXPECT_EQ(surface.borderY, 28);
  // With no surface there is nothing to upload to, and UploadPixels must not have been called with
  // pixels.
  EXPECT_TRUE(surface.uploaded.empty());
}

// The getters cache textures in the asset manager under names made from the
// file name and the load choices (no display device here: the surfaces are
// not made, the names, sizes and flags are).
class TextureGet : public TextureLoad {
 protected:
  // The base SetUp comes last because it may skip. A skip returns from the base alone, so a step
  // placed after it would run without the pictures.
  void SetUp() override {
    scope_.UseAssetManager();
    TextureLoad::SetUp();
  }
};

TEST_F(TextureGet, TexturesAreCachedUnderTheirAssetNames) {
  std::shared_ptr<TTexture> alpha = TTexture::Get("ui/panel.png", getflags::kAlpha);
  ASSERT_TRUE(alpha);
  EXPECT_STREQ(alpha->GetName().CStr(), "ui/panel.png:a:tex");
  // The lookup wants the full asset name with its suffixes, not the file name.
  EXPECT_EQ(TTexture::FindCached("ui/panel.png:a:tex"), alpha);
  // The second request returns the same object instead of loading the file again.
  EXPECT_EQ(TTexture::Get("ui/panel.png", getflags::kAlpha), alpha);
  EXPECT_EQ(alpha->GetWidth(), 300);
  EXPECT_EQ(alpha->GetHeight(), 200);

  // Another alpha choice is another asset.
  std::shared_ptr<TTexture> plain = TTexture::Get("ui/panel.png", 0);
  ASSERT_TRUE(plain);
  EXPECT_NE(plain, alpha);
  EXPECT_EQ(TTexture::FindCached("ui/panel.png:tex"), plain);

  std::shared_ptr<TTexture> mip = TTexture::Get("ui/flat.png", getflags::kMipmaps);
  ASSERT_TRUE(mip);
  EXPECT_STREQ(mip->GetName().CStr(), "ui/flat.png:m:tex");
  EXPECT_TRUE(mip->GetTextureData()->flags & TTextureData::kMipmaps);

  std::shared_ptr<TTexture> cursor = TTexture::GetOffscreenImage("ui/flat.png");
  // This getter adds the :s suffix, so its texture is a separate asset from one fetched under the
  // same file name with other choices.
  ASSERT_TRUE(cursor);
  EXPECT_STREQ(cursor->GetName().CStr(), "ui/flat.png:s:tex");
  EXPECT_TRUE(cursor->IsOffscreenImage());

  EXPECT_STREQ(alpha->GetClassName(), "TTexture");
  EXPECT_TRUE(alpha->IsKindOf(&TTexture::ClassId));
  EXPECT_TRUE(alpha->IsKindOf(&TAsset::ClassId));
  // The class test follows the chain of base classes; a model shares TAsset with a texture but is
  // not in the texture's chain.
  EXPECT_FALSE(alpha->IsKindOf(&TModel::ClassId));
}

// "No alpha" is not part of the name: whoever asks first decides.
TEST_F(TextureGet, TheNoAlphaFlagDoesNotEnterTheAssetName) {
  std::shared_ptr<TTexture> decided = TTexture::Get("ui/panel.png", 0);
  ASSERT_TRUE(decided);
  EXPECT_TRUE(decided->HasAlpha());  // the PNG has alpha
  // The last reference has to go, or the next request would find this texture still alive under
  // ui/panel.png:tex and return it with its alpha.
  decided.reset();

  std::shared_ptr<TTexture> without = TTexture::Get("ui/panel.png", getflags::kNoAlpha);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->HasAlpha());
  // These flags gave a texture with alpha at the start of the test. Now the same name is taken by
  // the one without, and the request gets that.
  std::shared_ptr<TTexture> again = TTexture::Get("ui/panel.png", 0);
  EXPECT_EQ(again, without);
  EXPECT_FALSE(again->HasAlpha());
}

TEST_F(TextureGet, MaskedTexturesAreNamedByBothFiles) {
  std::shared_ptr<TTexture> masked = TTexture::GetWithMask("ui/flat.png", "ui/flatmask", getflags::kMipmaps);
  ASSERT_TRUE(masked);
  // The asset name repeats the mask name as it was passed, while the file name checked below
  // contains the completed .png.
  EXPECT_STREQ(masked->GetName().CStr(), "ui/flat.png:ui/flatmask:m:tex");
  EXPECT_TRUE(masked->HasAlpha());
  EXPECT_STREQ(masked->GetFileName().CStr(), "ui/flat.png.ui/flatmask.png");
  EXPECT_EQ(TTexture::GetWithMask("ui/flat.png", "ui/flatmask", getflags::kMipmaps), masked);
  // The picture exists, but a mask that was asked for and cannot be found makes the whole request
  // fail.
  EXPECT_FALSE(TTexture::GetWithMask("ui/flat.png", "ui/nomask", 0));
}

// A failed load gives null and leaves nothing alive under the name; the
// next call tries again.
TEST_F(TextureGet, FailedLoadsLeaveNothingCached) {
  EXPECT_FALSE(TTexture::Get("ui/none.png", 0));
  EXPECT_FALSE(TTexture::FindCached("ui/none.png:tex"));
  EXPECT_FALSE(TTexture::Get("big/wide.png", 0));
  WritePng(dir_ / "ui/none.png", 2, 2, false, Pattern);
  // The file was written after the scan in SetUp, so the index has to be refreshed before the
  // retry can find it.
  ScanAssetDirectory(dir_.string().c_str(), ".");
  EXPECT_TRUE(TTexture::Get("ui/none.png", 0));
}

// An unnamed texture is registered under its anonymous name while it lives
// and takes the name out of the asset manager when it dies.
TEST_F(TextureGet, UnnamedTexturesLeaveTheAssetManagerWhenTheyDie) {
  const int before = scope_.Assets()->GetAssetCount();
  std::shared_ptr<TTexture> target = TTexture::CreateEmpty(16, 8, true);
  ASSERT_TRUE(target);
  // Rebuilt from the object's address, which must give the name the texture was registered under.
  const TString name = TTexture::MakeAnonymousName(target.get());
  EXPECT_STREQ(target->GetName().CStr(), name.CStr());
  EXPECT_EQ(TTexture::FindCached(name), target);
  EXPECT_EQ(scope_.Assets()->GetAssetCount(), before + 1);
  target.reset();
  // The entry itself must be gone, not merely point to a dead texture, so the count is checked and
  // not just the lookup.
  EXPECT_EQ(scope_.Assets()->GetAssetCount(), before);
}

TEST_F(TextureGet, SavingNeedsAPngOrJpegName) {
  std::shared_ptr<TTexture> texture = TTexture::Get("ui/flat.png", 0);
  ASSERT_TRUE(texture);
  EXPECT_FALSE(texture->Save("shot.bmp", 1.0f));
  // The message is checked too, because a false result alone could have other causes, such as a
  // texture without a surface.
  EXPECT_NE(LogText().find("TTexture::Save only supports .jpg and .png files"), std::string::npos)
      << LogText();
}

// Restoring reloads from the first name, the completed file name with its
// flag words, so the texture comes back as it was.
TEST_F(TextureGet, RestoreReloadsTheFileThatWasLoaded) {
  // The completed name is stored with its parameters. They carry the plain-surface choice, which
  // the last check of this test looks for after the restore.
  std::shared_ptr<TTexture> tree = TTexture::Get("art/tree?simple", 0);
  ASSERT_TRUE(tree);
  EXPECT_STREQ(tree->GetTextureData()->firstName.CStr(), "art/tree.jpg?simple");
  fs::remove(dir_ / "art/tree.jpg");
  WritePng(dir_ / "art/tree.png", 4, 4, false, Pattern);  // would win a new probe
  ScanAssetDirectory(dir_.string().c_str(), ".");
  // The three files differ in size, 40 by 30 at first, 4 by 4 for the PNG and 20 by 10 here, so
  // the size after the restore tells which one was read.
  WriteJpeg("art/tree.jpg", 20, 10, Pattern);
  // The surfaces are dropped first, so that the restore has to go back to the files.
  scope_.Assets()->ReleaseAll();
  scope_.Assets()->RestoreAll();
  EXPECT_EQ(tree->GetWidth(), 20);
  EXPECT_EQ(tree->GetHeight(), 10);
  EXPECT_TRUE(tree->IsOffscreenImage());
}

// Asset maps load textures and models by plain names through the kinds'
// loaders: the extension is completed, the kind follows from it.
TEST_F(TextureGet, AssetMapsLoadTexturesAndModelsByPlainNames) {
  std::string mesh = "TRIS";
  // The count of one vertex is stored low byte first. The explicit length is needed because the
  // bytes contain zeros, at which a plain string literal would end.
  mesh += std::string("\x01\x00\x00\x00", 4) + std::string(16, '\0');
  std::ofstream(dir_ / "art/stone.mesh", std::ios::binary) << mesh;
  ScanAssetDirectory(dir_.string().c_str(), ".");
  // Registered before the map is used, since the map finds the loader for a kind of file among
  // these.
  RegisterRenderAssetLoaders();

  TAssetMap map;
  map.AddAsset("ui\\flat", nullptr, false);
  map.AddAsset("art/stone", nullptr, false);
  // Added with a backslash and fetched with a slash: the map treats both as the same name.
  std::shared_ptr<TTexture> flat = map.GetTexture("ui/flat");
  ASSERT_TRUE(flat);
  EXPECT_EQ(TTexture::FindCached("ui/flat:tex"), flat);
  // The texture answers to the plain name as well as to the completed one, so a direct request for
  // the file shares it.
  EXPECT_EQ(TTexture::FindCached("ui/flat.png:tex"), flat);
  EXPECT_TRUE(map.HasAsset("art/stone"));
  std::shared_ptr<TModel> stone = TModel::Get("art/stone.mesh");
  ASSERT_TRUE(stone);
  EXPECT_EQ(stone->GetMesh()->vertexCount, 1);
  // Removes the loaders again, so they do not stay registered for the tests that follow.
  ClearAssetLoaders();
}

}  // namespace
