// The flower storage drawn through the garden world's layers on the OpenGL
// device (Mesa llvmpipe under the offscreen video driver), read back and
// compared with the picture tools/golden/make_storage_golden.py computes
// from the generated pictures and the storage's drawing rules, empty, with
// its first bud, half full, full and over its capacity. Tolerance 2 per
// channel: the GPU blends in 8 bits. A mismatch writes the actual, expected
// and difference pictures to the golden-failures folder.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/files/file_index.h"
#include "game/plants/buildings/flower_storage.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_golden.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

constexpr int kTolerance = 2;

class StorageGolden : public thornmere_test::GardenGoldenTest {
 protected:
  void SetUp() override {
    GardenGoldenTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* name : {"storage_golden.ini", "storage_golden.lua"})
      AddFileIndexEntry(TString(name), TString((DataDir() + name).c_str()));
    ShowWorldLayers();
  }
  void TearDown() override {
    storage.reset();
    GardenGoldenTest::TearDown();
  }
  static std::string DataDir() { return thornmere_test::SourceDir() + "/tests/data/plants/"; }

  std::unique_ptr<cFlowerStorageBuilding> storage;
};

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
    rtest::Image expected;
    ASSERT_TRUE(thornmere_test::ReadModelPicture(lines, &area, &expected));
    rtest::Image shot = Shoot(area);
    for (uint32_t& px : shot.px) px |= 0xFF000000u;
    EXPECT_TRUE(rtest::MatchesImage(fill.name, shot, expected, kTolerance, false));
  }
}

}  // namespace
