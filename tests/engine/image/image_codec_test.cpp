// Image codecs against independent decoders and encoders: PngSuite's text dumps,
// djpeg, opj_compress, pngcheck and ImageMagick.
#include <gtest/gtest.h>

#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/file_index.h"
#include "engine/image/image_codec.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

// These tests check how PNG, JPEG and JPEG 2000 pictures are loaded and saved by comparing the
// results with pixels and reports from external programs. The fixture makes a scratch folder the
// current directory, so a shell command using a bare file name and a codec call using a "::" or
// "user:" name reach the same file. A typical test creates or picks a file, gets reference pixels
// from a tool, loads the file into an Image, compares through Image::At and releases the buffer
// with the matching Free function. Tests that can't do without a tool skip when it is missing.
std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // pclose gives a wait status, not a plain exit code, so callers compare it only with 0. If
    // popen fails, status keeps the caller's value and the result is an empty string.
    int code = pclose(pipe);
    if (status) *status = code;
  }
  return out;
}

// The shell's "command -v" accepts both a bare name, looked up in PATH, and an absolute path such
// as /usr/bin/python3.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Two digits make one byte, so "0aff" gives 10 and 255. A lone last character, such as the newline
// a script prints after the digits, is dropped by the i + 1 bound. Digits that stoi can't read
// raise an exception.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A view of a buffer that the codec allocated. It has no destructor, so each test must hand pixels
// to the right Free function itself.
struct Image {
  std::uint8_t* pixels = nullptr;
  // side is the edge of the padded square and also the row length in pixels. alpha starts at -1,
  // so a loader that never sets it can't pass for a 0 or 1 answer.
  int width = 0, height = 0, side = 0, alpha = -1;
  // Rows are side pixels long, not width: with a side of 512, pixel (1, 2) starts at byte (2 * 512
  // + 1) * 4 = 4100. There is no bounds check.
  const std::uint8_t* At(int x, int y) const { return pixels + (static_cast<std::size_t>(y) * side + x) * 4; }
};

// Works in a scratch folder; data files are read through "::" names and
// written through "user:" (the same folder).
class ImageCodec : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    // Must be read before the directory changes below, because TearDown returns to it.
    mOld = fs::current_path();
    mDir = thornmere_test::ScratchFolder("thornmere-images");
    // Clears what a run that ended before its TearDown may have left behind.
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    fs::current_path(mDir);
    fs::copy(thornmere_test::SourceDir() + "/tests/data/images", mDir / "data", fs::copy_options::recursive);
    ClearFileIndex();
    // New files are written through "user:" (a "::" name must already exist).
    SetFileRoots(mDir.string().c_str(), "", "");
  }
  void TearDown() override {
    // Leave the scratch folder first, so the process isn't standing in a directory that is being
    // deleted.
    fs::current_path(mOld);
    fs::remove_all(mDir);
  }
  fs::path mOld, mDir;
};

// Reads a PPM (P6) into rows of RGB bytes.
bool ReadPpm(const std::string& bytes, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  int maxval = 0, consumed = 0;
  // %n doesn't count towards sscanf's result, so 3 means that the whole header matched. A maximum
  // of 255 ensures one byte per sample, which the size check below relies on.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
    return false;
  // Exactly one whitespace byte separates the header from the samples. Skipping more would eat
  // samples that happen to look like whitespace.
  rgb.assign(bytes.begin() + consumed + 1, bytes.end());
  return rgb.size() == static_cast<std::size_t>(w) * h * 3;
}

TEST_F(ImageCodec, PngSuiteDecodesToTheDumpedPixels) {
  if (!Have("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const char* names[] = {"basn0g01",  "basn0g02",  "basn0g04",     "basn0g08",    "basn0g16",  "basn2c08",
                         "basn2c16",  "basn3p01",  "basn3p02",     "basn3p04",    "basn3p08",  "basn4a08",
                         "basn4a16",  "basn6a08",  "basn6a16",     "basn0g01-30", "ftbbn0g01", "ftbbn2c16",
                         "ftbrn2c08", "ftbbn3p08", "basn3p08-trns"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The script's output is read as four numbers (width, height, alpha flag, gamma flag), one
    // separator and then the RGBA-sized pixel data in hex.
    std::string expectation =
        RunCommand("/usr/bin/python3 " + thornmere_test::SourceDir() + "/tests/data/images/sng_expect.py " +
                   thornmere_test::SourceDir() + "/tests/data/images/pngsuite/" + name + ".sng");
    int w = 0, h = 0, alpha = 0, gamma = 0, consumed = 0;
    ASSERT_EQ(std::sscanf(expectation.c_str(), "%d %d %d %d%n", &w, &h, &alpha, &gamma, &consumed), 4);
    std::vector<std::uint8_t> expected = FromHex(expectation.substr(static_cast<std::size_t>(consumed) + 1));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(w) * h * 4);

    Image image;
    // Starts at a value other than 0, so the check for 0 below proves that the loader wrote it.
    std::uint32_t key = 7;
    ASSERT_TRUE(LoadPngImage(TString::Format("::data/pngsuite/%s.png", name), &image.pixels, &image.width,
                             &image.height, &image.side, &key, &image.alpha));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(image.side, ImageSquareSide(w, h));
    EXPECT_EQ(image.alpha, alpha);
    // Gamma correction involves rounding, so colour bytes may then differ by 2. Without it they
    // must match exactly.
    int tolerance = gamma ? 2 : 0;
    int mismatches = 0;
    // Walks the whole square rather than the picture alone, so the padding is checked too.
    for (int y = 0; y < image.side; ++y) {
      for (int x = 0; x < image.side; ++x) {
        const std::uint8_t* got = image.At(x, y);
        for (int c = 0; c < 4; ++c) {
          // Outside the picture every byte must be 0, alpha included.
          int want = (x < w && y < h) ? expected[(static_cast<std::size_t>(y) * w + x) * 4 + c] : 0;
          // Byte 3 is alpha, which gets no tolerance even when gamma applies.
          int limit = c == 3 ? 0 : tolerance;
          // The counter moves only on a mismatch, and just the first five for each picture are
          // reported, which keeps a wholly wrong picture from flooding the output.
          if (std::abs(got[c] - want) > limit && mismatches++ < 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " byte " << c << ": " << int(got[c]) << " vs "
                          << want;
        }
      }
    }
    FreePngImage(image.pixels);
  }
}

// Round trip through the codec's own writer and reader, with pngcheck as an outside opinion where
// it is installed. The rest of the test runs without it.
TEST_F(ImageCodec, SavedPngPassesPngcheckAndReadsBack) {
  const int w = 300, h = 200;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      // The casts wrap, so byte 0 starts again at 0 when x reaches 256. Alpha falls from 255 to 56
      // down the picture, so the file has real transparency and alpha must read back as 1.
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y),
      p[2] = static_cast<std::uint8_t>(x ^ y), p[3] = static_cast<std::uint8_t>(255 - y);
    }
  ASSERT_TRUE(SavePngImage("user:out.png", 1.0f, w, h, w * 4, pixels.data()));
  if (Have("pngcheck")) {
    int status = 0;
    std::string report = RunCommand("pngcheck out.png 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
  }
  Image image;
  ASSERT_TRUE(LoadPngImage("user:out.png", &image.pixels, &image.width, &image.height, &image.side, nullptr,
                           &image.alpha));
  // The longer edge is 300, and the next power of two is 512.
  EXPECT_EQ(image.side, 512);
  EXPECT_EQ(image.alpha, 1);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const std::uint8_t* got = image.At(x, y);
      const std::uint8_t zero[4] = {0, 0, 0, 0};
      const std::uint8_t* want = (x < w && y < h) ? &pixels[(static_cast<std::size_t>(y) * w + x) * 4] : zero;
      // PNG is lossless, so all four bytes must return unchanged and in the same order. Stops at
      // the first difference.
      ASSERT_EQ(std::memcmp(got, want, 4), 0) << x << "," << y;
    }
  FreePngImage(image.pixels);

  // The smallest picture: its side stays 1. Colours that survive next to an alpha of 4 also show
  // that they aren't scaled by alpha.
  const std::uint8_t one[4] = {1, 2, 3, 4};
  ASSERT_TRUE(SavePngImage("user:one.png", 0.0f, 1, 1, 4, one));
  ASSERT_TRUE(LoadPngImage("user:one.png", &image.pixels, &image.width, &image.height, &image.side, nullptr,
                           nullptr));
  EXPECT_EQ(image.side, 1);
  EXPECT_EQ(std::memcmp(image.pixels, one, 4), 0);
  FreePngImage(image.pixels);
}

// A PNG whose header claims 30000 x 30000 pixels is refused before any pixel
// buffer exists; damaged files fail with a log line.
TEST_F(ImageCodec, PngHeadersAreCheckedBeforeAllocating) {
  // PNG stores its integers with the high byte first: 30000 is 0x7530 and becomes 00 00 75 30.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length field counts the data alone, while the CRC covers the type and the data. Mixing the
  // two up would make the file fail for the wrong reason.
  auto chunk = [&](const std::string& type, const std::string& data) {
    std::string body = type + data;
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
  };
  // Width and height are followed by 8 bits per channel, colour type 6 (RGBA) and three zero
  // bytes. The explicit length 5 keeps those zeros, which a plain C string would cut off. Such a
  // picture would need 30000 * 30000 * 4 bytes, about 3.6 GB.
  std::string ihdr = be32(30000) + be32(30000) + std::string("\x08\x06\x00\x00\x00", 5);
  std::string huge =
      std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", "x") + chunk("IEND", "");
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // loader opens it.
  std::ofstream("huge.png", std::ios::binary) << huge;
  // 20 bytes hold the signature (8), chunk length (4), type (4) and width (4), so the file ends
  // before the height.
  std::ofstream("truncated.png", std::ios::binary) << huge.substr(0, 20);
  std::ofstream("notpng.png", std::ios::binary) << "GIF89a";

  for (const char* name : {"::huge.png", "::truncated.png", "::notpng.png", "::missing.png"}) {
    // A fresh Image for each name, so the null check below can't be affected by an earlier pass.
    Image image;
    EXPECT_FALSE(
        LoadPngImage(name, &image.pixels, &image.width, &image.height, &image.side, nullptr, &image.alpha))
        << name;
    EXPECT_EQ(image.pixels, nullptr) << name;
  }
  EXPECT_NE(LogText().find("huge.png could not be loaded"), std::string::npos) << LogText();
}

TEST_F(ImageCodec, JpegMatchesTheReferenceDecoder) {
  if (!Have("cjpeg") || !Have("djpeg")) GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) are missing";
  // A 97 x 61 test card with smooth and sharp detail.
  const int w = 97, h = 61;
  std::string ppm = "P6 97 61 255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Three kinds of content: a ramp across (252 at x = 96), a board of 8-pixel squares that
      // jumps between 20 and 230, and a ramp down that ends at 240.
      ppm += static_cast<char>(x * 255 / w);
      ppm += static_cast<char>(((x / 8 + y / 8) % 2) ? 230 : 20);
      ppm += static_cast<char>(y * 4);
    }
  std::ofstream("card.ppm", std::ios::binary) << ppm;
  // The same card is encoded as baseline and as progressive, since the two store their
  // coefficients in different orders.
  ASSERT_EQ(std::system("cjpeg -quality 85 -outfile base.jpg card.ppm"), 0);
  ASSERT_EQ(std::system("cjpeg -quality 85 -progressive -outfile prog.jpg card.ppm"), 0);

  for (const char* name : {"base.jpg", "prog.jpg"}) {
    SCOPED_TRACE(name);
    int rw = 0, rh = 0;
    std::vector<std::uint8_t> reference;
    ASSERT_TRUE(ReadPpm(RunCommand(std::string("djpeg -ppm ") + name), rw, rh, reference));
    Image image;
    ASSERT_TRUE(LoadJpegImage(TString("::") + name, &image.pixels, &image.width, &image.height, &image.side));
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    EXPECT_EQ(image.side, 128);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* got = image.At(x, y);
        const std::uint8_t* want = &reference[(static_cast<std::size_t>(y) * w + x) * 3];
        // The loader gives blue first and djpeg gives red first, so bytes 0 and 2 are compared
        // crosswise.
        worst = std::max(
            {worst, std::abs(got[0] - want[2]), std::abs(got[1] - want[1]), std::abs(got[2] - want[0])});
        EXPECT_EQ(got[3], 255);
      }
    // Two correct decoders may round differently, so one step per channel is allowed.
    EXPECT_LE(worst, 1);
    FreeJpegImage(image.pixels);
  }
}

TEST_F(ImageCodec, DamagedJpegsFailOrDecodeWhatTheyHave) {
  if (!Have("cjpeg")) GTEST_SKIP() << "cjpeg is missing";
  std::string ppm = "P6 256 256 255\n";
  // The largest product, 196607 * 7919, is about 1.56 billion and still fits an int. The noisy
  // pattern compresses badly, so the cut below lands in pixel data, well past the headers.
  for (int i = 0; i < 256 * 256 * 3; ++i) ppm += static_cast<char>((i * 7919) % 251);
  std::ofstream("grey.ppm", std::ios::binary) << ppm;
  ASSERT_EQ(std::system("cjpeg -outfile whole.jpg grey.ppm"), 0);
  std::ifstream in("whole.jpg", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream("cut.jpg", std::ios::binary) << whole.substr(0, whole.size() * 2 / 3);
  std::ofstream("empty.jpg", std::ios::binary) << "";
  // Keeps only the two-byte start marker, so the file begins like a JPEG but no valid segment
  // follows.
  std::string garbled = whole.substr(0, 2) + std::string(200, '\x5A');
  std::ofstream("garbled.jpg", std::ios::binary) << garbled;

  Image image;
  EXPECT_TRUE(LoadJpegImage("::cut.jpg", &image.pixels, &image.width, &image.height, &image.side))
      << "a truncated file decodes what it has";
  FreeJpegImage(image.pixels);
  for (const char* name : {"::empty.jpg", "::garbled.jpg"}) {
    // After the free above, pixels still holds the old address, and the check for null needs a
    // clean start.
    image.pixels = nullptr;
    EXPECT_FALSE(LoadJpegImage(name, &image.pixels, &image.width, &image.height, &image.side)) << name;
    EXPECT_EQ(image.pixels, nullptr);
  }
  EXPECT_NE(LogText().find("garbled.jpg could not be loaded"), std::string::npos) << LogText();
}

TEST_F(ImageCodec, SavedJpegOpensWithTheRequestedQuality) {
  if (!Have("identify")) GTEST_SKIP() << "ImageMagick identify is missing";
  const int w = 640, h = 480;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 / 3);
  struct Case {
    float quality;
    const char* expected;
  } cases[] = {{0.8f, "80"}, {0.9f, "89"}, {0.7f, "69"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(SaveJpegImage("user:shot.jpg", c.quality, w, h, w * 4, pixels.data()));
    int status = 0;
    // identify estimates the quality from the file's quantization tables, so this checks what was
    // really written. "None" for interlace means that the file isn't progressive.
    std::string info = RunCommand("identify -format '%w %h %Q %[interlace]' shot.jpg", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(info, std::string("640 480 ") + c.expected + " None") << c.quality;
  }
}

// /dev/full accepts the open and refuses every byte, like a full disk.
TEST_F(ImageCodec, SavesReportAFullDisk) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
  // With /dev as the root, "user:full" names /dev/full.
  SetFileRoots("/dev", "", "");
  std::vector<std::uint8_t> pixels(64 * 64 * 4, 0x7F);
  // A picture of one repeated value compresses to very little, so with buffered writing the
  // refusal may show up only at the flush or close.
  EXPECT_FALSE(SavePngImage("user:full", 1.0f, 64, 64, 64 * 4, pixels.data()));
  EXPECT_FALSE(SaveJpegImage("user:full", 0.8f, 64, 64, 64 * 4, pixels.data()));
  EXPECT_NE(LogText().find("could not be saved"), std::string::npos) << LogText();
}

TEST_F(ImageCodec, Jpeg2000LosslessDecodesExactly) {
  if (!Have("opj_compress") || !Have("/usr/bin/python3"))
    GTEST_SKIP() << "opj_compress (libopenjp2-tools) or /usr/bin/python3 is missing";
  struct Case {
    const char* name;
    int alpha;
  } cases[] = {{"basn0g08", 0}, {"basn2c08", 0}, {"basn6a08", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = thornmere_test::SourceDir() + "/tests/data/images/pngsuite/" + c.name;
    // A jp2 file wraps the code stream in boxes and a j2k file is the bare stream. The loader must
    // take both.
    for (const char* extension : {"jp2", "j2k"}) {
      std::string out = std::string(c.name) + "." + extension;
      // Without a rate option opj_compress works losslessly, which is what allows the exact
      // comparison below.
      ASSERT_EQ(std::system(("opj_compress -i " + source + ".png -o " + out + " >/dev/null 2>&1").c_str()),
                0);
      std::string expectation = RunCommand("/usr/bin/python3 " + thornmere_test::SourceDir() +
                                           "/tests/data/images/sng_expect.py " + source + ".sng --no-gamma");
      int w, h, a, g, consumed;
      ASSERT_EQ(std::sscanf(expectation.c_str(), "%d %d %d %d%n", &w, &h, &a, &g, &consumed), 4);
      std::vector<std::uint8_t> expected =
          FromHex(expectation.substr(static_cast<std::size_t>(consumed) + 1));

      Image image;
      ASSERT_TRUE(LoadJpeg2000Image(TString("::") + out.c_str(), &image.pixels, &image.width, &image.height,
                                    &image.side, &image.alpha));
      EXPECT_EQ(image.alpha, c.alpha);
      ASSERT_EQ(image.width, w);
      // Compares the picture area only; the padding has its own test below.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(std::memcmp(image.At(x, y), &expected[(static_cast<std::size_t>(y) * w + x) * 4], 4), 0)
              << extension << " " << x << "," << y;
      FreeJpeg2000Image(image.pixels);
    }
  }
}

TEST_F(ImageCodec, Jpeg2000RepeatsTheLastColumnAndRow) {
  if (!Have("opj_compress") || !Have("/usr/bin/python3"))
    GTEST_SKIP() << "opj_compress or /usr/bin/python3 is missing";
  const int w = 30, h = 20;
  // Expected pixels in the loader's byte order. They must agree with the pattern that
  // make_rgb_png.py draws, and w and h with the 30 and 20 passed to it.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 8), p[1] = static_cast<std::uint8_t>(y * 12), p[2] = 77,
      p[3] = 255;
    }
  // The && stops the command when the script fails, so the status covers both steps.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + thornmere_test::SourceDir() +
                         "/tests/data/images/make_rgb_png.py edge.png 30 20 && "
                         "opj_compress -n 3 -i edge.png -o edge.jp2 >/dev/null 2>&1")
                            .c_str()),
            0);
  Image image;
  ASSERT_TRUE(
      LoadJpeg2000Image("::edge.jp2", &image.pixels, &image.width, &image.height, &image.side, &image.alpha));
  EXPECT_EQ(image.side, 32);
  EXPECT_EQ(image.alpha, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Padding takes the nearest edge pixel, unlike the zero padding of PNG: (31, 25) reads (29,
      // 19), whose bytes are 232, 228, 77, 255.
      int sx = std::min(x, w - 1), sy = std::min(y, h - 1);
      const std::uint8_t* want = &pixels[(static_cast<std::size_t>(sy) * w + sx) * 4];
      const std::uint8_t* got = image.At(x, y);
      ASSERT_EQ(std::memcmp(got, want, 4), 0) << x << "," << y << ": " << int(got[0]) << " " << int(got[1])
                                              << " " << int(got[2]) << " " << int(got[3]);
    }
  FreeJpeg2000Image(image.pixels);

  // A correct 12-byte signature box followed by junk, so the name and the first bytes look right
  // and decoding has to fail later. The explicit length is needed because the data starts with
  // zero bytes.
  std::ofstream("junk.jp2", std::ios::binary)
      << std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + std::string(40, '\x11');
  EXPECT_FALSE(
      LoadJpeg2000Image("::junk.jp2", &image.pixels, &image.width, &image.height, &image.side, &image.alpha));
  // The test doesn't reset the pointer after the first picture, so the codec calls themselves must
  // have left it null.
  EXPECT_EQ(image.pixels, nullptr);
}

}  // namespace
