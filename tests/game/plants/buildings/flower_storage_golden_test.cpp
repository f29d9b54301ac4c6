// The flower storage drawn through the garden world's layers on the OpenGL
// device (Mesa llvmpipe under the offscreen video driver), read back and
// compared with the picture tools/golden/make_storage_golden.py computes
// from the generated pictures and the storage's drawing rules, empty, with
// its first bud, half full, full and over its capacity. Tolerance 2 per
// channel: the GPU blends in 8 bits. A mismatch writes the actual, expected
// and difference pictures to the golden-failures folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/flower_storage.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

constexpr int kTolerance = 2;

// Draws the garden world as the garden screen does: its layers between a
// begin and an end of 2D drawing, the world's origin on the screen's.
class WorldLayers : public TWindow {
 public:
  WorldLayers() { SetSize(1024, 768); }
  void Draw() override {
    cWorld* world = cWorld::GetInstance();
    TRenderer* renderer = TRenderer::GetInstance();
    if (!world || !renderer || !renderer->Begin2d()) return;
    world->Draw();
    renderer->End2d();
  }
};

class StorageGolden : public thornmere_test::GardenScreenTest {
 protected:
  StorageGolden() { useGl = true; }
  void SetUp() override {
    GardenScreenTest::SetUp();
    if (HasFatalFailure()) return;
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    for (const char* name : {"storage_golden.ini", "storage_golden.lua"})
      AddFileIndexEntry(TString(name), TString((DataDir() + name).c_str()));
    root->SetClearColor(TColor(0, 0, 0, 1));
    root->SetAlwaysClear(true);
    root->AddChild(new WorldLayers(), false);
  }
  void TearDown() override {
    storage.reset();
    GardenScreenTest::TearDown();
  }
  static std::string DataDir() { return thornmere_test::SourceDir() + "/tests/data/plants/"; }

  rtest::Image Shoot(const TRect& area) {
    manager->Invalidate();
    Tick(20);
    return rtest::ReadBackBuffer(TRenderer::GetInstance()->GetDisplayHandler(), area);
  }

  std::unique_ptr<cFlowerStorageBuilding> storage;
};

// Compares within the tolerance; on a mismatch writes NAME.actual.png,
// NAME.expected.png and NAME.diff.png (differing pixels red, the rest dimmed).
::testing::AssertionResult SamePicture(const std::string& name, const rtest::Image& actual,
                                       const rtest::Image& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << name << ": sizes differ";
  rtest::Image diff = actual;
  int bad = 0, worst = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x) {
      int d = 0;
      for (int shift : {0, 8, 16})
        d = std::max(d, std::abs(static_cast<int>((actual.At(x, y) >> shift) & 0xFF) -
                                 static_cast<int>((expected.At(x, y) >> shift) & 0xFF)));
      worst = std::max(worst, d);
      if (d > kTolerance) {
        if (bad++ == 0) firstX = x, firstY = y;
        diff.At(x, y) = 0xFFFF0000u;
      } else {
        const uint32_t a = actual.At(x, y);
        const uint32_t v = (((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF)) / 12;
        diff.At(x, y) = 0xFF000000u | v << 16 | v << 8 | v;
      }
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  const std::string dir = rtest::FailureFolder();
  rtest::WritePng(dir + "/" + name + ".actual.png", actual);
  rtest::WritePng(dir + "/" + name + ".expected.png", expected);
  rtest::WritePng(dir + "/" + name + ".diff.png", diff);
  return ::testing::AssertionFailure()
         << name << ": " << bad << " pixels differ by more than " << kTolerance << " (worst " << worst
         << "), first at (" << firstX << "," << firstY << "); pictures in " << dir;
}

TEST_F(StorageGolden, EmptyFirstBudHalfFullAndOverCapacity) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  Set("camomile_bud_2", 1);
  storage = std::make_unique<cFlowerStorageBuilding>(TString("storage_golden.lua"));
  Set("lvl_storage", 1);
  ASSERT_EQ(Get("storage_capacity"), 20);
  const struct {
    const char* name;
    int count;
  } fills[] = {{"storage_empty", 0},
               {"storage_first_bud", 1},
               {"storage_half", 10},
               {"storage_full", 20},
               {"storage_over", 25}};
  std::string counts;
  for (const auto& fill : fills) counts += ", '" + std::to_string(fill.count) + "'";
  const std::optional<std::string> model = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['make_storage_golden.py', '" + DataDir() + "storage_golden.ini', '" +
      thornmere_test::BuildDir() + "/bin/assets', '20', '2'" + counts + "]\n" + "runpy.run_path('" +
      thornmere_test::SourceDir() + "/tools/golden/make_storage_golden.py', run_name='__main__')\n");
  ASSERT_TRUE(model.has_value());
  std::istringstream lines(*model);
  for (const auto& fill : fills) {
    SCOPED_TRACE(fill.name);
    Set("bud_collected", fill.count);
    TRect area;
    lines >> area.left >> area.top >> area.right >> area.bottom;
    std::string hex;
    lines >> hex;
    rtest::Image expected;
    expected.width = area.right - area.left;
    expected.height = area.bottom - area.top;
    ASSERT_EQ(hex.size(), static_cast<std::size_t>(expected.width) * expected.height * 6);
    for (std::size_t i = 0; i < hex.size(); i += 6)
      expected.px.push_back(0xFF000000u | static_cast<uint32_t>(std::stoul(hex.substr(i, 6), nullptr, 16)));
    rtest::Image shot = Shoot(area);
    for (uint32_t& px : shot.px) px |= 0xFF000000u;
    EXPECT_TRUE(SamePicture(fill.name, shot, expected));
  }
}

}  // namespace
