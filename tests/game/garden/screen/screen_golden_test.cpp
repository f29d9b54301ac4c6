// The garden screen drawn on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver), read back and compared with the picture
// tools/golden/make_garden_golden.py computes from the scene and the drawing
// rules: the ground, the environment's sprite, stand-in beds, the night
// overlay at its curve's alpha, a seedbed pop-up window and the day's dial
// with its hand above the windows. The scene constants here and there must
// agree. Tolerance 2 per channel: the GPU blends in 8 bits.
//
// The screenshot the script function CreateScreenshot saves is the frame
// the player sees: decoded by djpeg, it matches the back buffer within the
// losses of JPEG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/file_index.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;
using rtest::Image;

const TRect kArea(160, 380, 1000, 720);

void WriteSolid(const fs::path& path, int w, int h, uint32_t rgb) {
  Image img;
  img.width = w;
  img.height = h;
  img.px.assign(size_t(w) * h, 0xFF000000u | rgb);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(rtest::WritePng(path.string(), img));
}

class ScreenGolden : public thornmere_test::GardenScreenTest {
 protected:
  ScreenGolden() {
    useGl = true;
    thornmere_test::StandInArt art;
    art.bed = TString("golden/bed");
    garden.reset();  // its makers go before the new ones come
    garden = std::make_unique<thornmere_test::StandInGarden>(art);
  }
  void SetUp() override {
    GardenScreenTest::SetUp();
    folder = thornmere_test::ScratchFolder("thornmere-garden-golden");
    Image back;
    back.width = 1024;
    back.height = 768;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) back.px.push_back(0xFF000000u | (y < 384 ? 0x40704Cu : 0x5A8A40u));
    fs::create_directories(folder / "golden");
    ASSERT_TRUE(rtest::WritePng((folder / "golden" / "back.png").string(), back));
    WriteSolid(folder / "golden" / "bed.png", 100, 60, 0x7A5030u);
    WriteSolid(folder / "golden" / "stone.png", 48, 48, 0x888888u);
    WriteSolid(folder / "golden" / "popup.png", 120, 40, 0xE0D8B0u);
    WriteSolid(folder / "game" / "garden_1" / "night.png", 1024, 768, 0x101840u);
    WriteSolid(folder / "interface" / "game" / "timer" / "timer.png", 64, 64, 0xE8BC40u);
    WriteSolid(folder / "interface" / "game" / "timer" / "arrow.png", 8, 40, 0x281C10u);
    std::ofstream(folder / "interface" / "game" / "timer" / "timer.xml")
        << "<sequence name=\"timer\"><img name=\"timer.png\" w=\"64\" h=\"64\"/><framelist>"
           "<frame name=\"1\" x=\"0\" y=\"0\" w=\"64\" h=\"64\" regx=\"32\" regy=\"32\"/></framelist>"
           "<script>timer = { 1 }</script></sequence>";
    ScanAssetDirectory(TString(folder.string().c_str()), TString("."));
    WriteAsset("config/world1/seedbed.ini",
               "[LAYOUT]\ncount = 3\nposition_1 = 300,500\nposition_2 = 520,500\nposition_3 = 740,500\n");
    WriteAsset("config/world1/initial_resources.lua", "initial_resources = { level_time = 60 }");
    WriteAsset("config/golden/environment.ini",
               "[a_stone]\ntype = sprite\nimageName = golden/stone\nposition = 200,600\nlayer = 2\n");
    WriteAsset("curves/night_1.xml", R"(<Curves><Folder name="night">
      <Curve name="alpha" point_count="2" left_extension="Constant" right_extension="Constant">
        <Point1 position="0,64" left_anchor="0,0" right_anchor="1,0"/>
        <Point2 position="4,64" left_anchor="-1,0" right_anchor="0,0"/></Curve></Folder></Curves>)");
    root->SetClearColor(TColor(0, 0, 0, 1));
    root->SetAlwaysClear(true);
  }
  void TearDown() override {
    GardenScreenTest::TearDown();
    std::error_code error;
    fs::remove_all(folder, error);
  }
  cGameWindow* OpenScene() {
    cGameWindow* screen = OpenGarden(R"(
        config_seedbed = 'config/world1/seedbed.ini',
        config_environment = 'config/golden/environment.ini',
        tex_background = 'golden/back',
        timer_position = '900,640',
      )",
                                     R"(
        Window { name = 'sell_flowers', x = 0, y = 0, w = 1, h = 1 },
        Window { name = 'pic_sell_flowers', x = 0, y = 0, w = 1, h = 1 },
        Window { name = 'plant_info_pop_up', x = 0, y = 0, w = 120, h = 40,
          Bitmap { name = 'back', x = 0, y = 0, image = 'golden/popup' } },
      )");
    if (!screen) return nullptr;
    for (auto& bed : garden->Beds()) bed->dug = true;
    screen->GetDial()->SetVisible(true);
    screen->GetArrow()->SetVisible(true);
    Objects()->StartAction(new cActPersistent(TString("ShopClick")));
    Run("SeedbedOnEnter(600, 620, 'x')");
    return screen;
  }
  // Draws one frame of the whole window tree; the back buffer's area.
  Image Shoot(const TRect& area) {
    manager->Invalidate();
    Tick(20);
    return rtest::ReadBackBuffer(TRenderer::GetInstance()->GetDisplayHandler(), area);
  }

  fs::path folder;
};

TEST_F(ScreenGolden, LayersWindowsAndTheDialDrawInTheirOrder) {
  ASSERT_NE(OpenScene(), nullptr) << LogText();
  EXPECT_TRUE(rtest::MatchesGolden("garden_screen", Shoot(kArea), 2, false));
}

// The golden picture in the tree is the script's own.
TEST(ScreenGoldenFile, PictureIsTheScriptsOwn) {
  auto hex = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['make_garden_golden.py', '--print']\n"
      "runpy.run_path('" +
      thornmere_test::SourceDir() + "/tools/golden/make_garden_golden.py', run_name='__main__')\n");
  if (!hex) GTEST_SKIP() << "no /usr/bin/python3";
  Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("garden_screen"), &golden));
  ASSERT_EQ(hex->size(), size_t(golden.width) * golden.height * 6 + 1);
  for (size_t i = 0; i < golden.px.size(); ++i) {
    const uint32_t want = uint32_t(std::stoul(hex->substr(i * 6, 6), nullptr, 16));
    ASSERT_EQ(golden.px[i] & 0xFFFFFF, want) << "pixel " << i;
  }
}

// Reads a binary PPM (P6, maxval 255) as opaque pixels.
bool ReadPpm(const std::string& bytes, Image* out) {
  std::istringstream in(bytes);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  out->width = w;
  out->height = h;
  out->px.clear();
  for (int i = 0; i < w * h; ++i) {
    const int r = in.get(), g = in.get(), b = in.get();
    if (!in) return false;
    out->px.push_back(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
  }
  return true;
}

TEST_F(ScreenGolden, ScreenshotIsTheFrame) {
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no djpeg";
  ASSERT_NE(OpenScene(), nullptr);
  const Image frame = Shoot(TRect(0, 0, 1024, 768));
  Run("gSaved = CreateScreenshot(95)");
  ASSERT_EQ(Global("gSaved"), "true") << LogText();
  const fs::path shot = vars->Root() / "data" / "user" / "screenshot.jpg";
  ASSERT_TRUE(fs::exists(shot)) << LogText();
  const std::string command = "djpeg -pnm '" + shot.string() + "'";
  std::string bytes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, got);
    ASSERT_EQ(pclose(pipe), 0);
  }
  Image decoded;
  ASSERT_TRUE(ReadPpm(bytes, &decoded));
  ASSERT_EQ(decoded.width, 1024);
  ASSERT_EQ(decoded.height, 768);
  // JPEG at quality 95 keeps flat areas within a few steps; edges ring more,
  // so the measure is the mean difference and the share of far-off pixels.
  long long total = 0;
  int far = 0;
  for (std::size_t i = 0; i < frame.px.size(); ++i) {
    int worst = 0;
    for (int s = 0; s < 24; s += 8)
      worst = std::max(worst, std::abs(int((frame.px[i] >> s) & 0xFF) - int((decoded.px[i] >> s) & 0xFF)));
    total += worst;
    far += worst > 24;
  }
  EXPECT_LT(double(total) / double(frame.px.size()), 2.0);
  EXPECT_LT(far, 1024 * 768 / 200);
}

}  // namespace
