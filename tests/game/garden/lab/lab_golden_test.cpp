// The laboratory's storage gauge drawn on the OpenGL device (Mesa llvmpipe
// under the offscreen video driver), read back and compared with the
// picture tools/golden/make_lab_golden.py computes from the generated gauge
// pictures, the laboratory's ground beneath them and the gauge's rules, at
// two fills (its label's words left out); and the first potion slot
// with its recipe shown, short of a bud and then brewable, compared with
// tools/golden/make_lab_slot_golden.py. Tolerance 2 per channel: the GPU
// blends in 8 bits. A mismatch of the slot writes the actual, expected and
// difference pictures to the golden-failures folder.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "game/framework/ui/button_ext.h"
#include "game/garden/lab/sell_screen.h"
#include "tests/support/garden/garden_golden.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kGaugeArea(40, 688, 340, 768);
constexpr int kLabTolerance = 2;

class LabGolden : public thornmere_test::GardenGoldenTest {
 protected:
  void SetUp() override {
    GardenGoldenTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterLabWindows(manager.get());
    GetStringTable()->Load(TString("strings.xml"));
    Run("ReadFile('scripts/laboratory.lua')");
  }
  void TearDown() override {
    if (manager && manager->GetRootWindow()->FindChild(TString("sell_screen"), -1)) {
      Run("CloseLaboratory()");
      manager->FlushDeletedWindows();
    }
    GardenGoldenTest::TearDown();
  }
};

TEST_F(LabGolden, StorageGaugeAtTwoFillsIsTheModelsPicture) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  Run("OpenLaboratory()");
  TWindow* found = manager->GetRootWindow()->FindChild(TString("sell_screen"), -1);
  ASSERT_TRUE(found && found->IsKindOf(cSellScreen::GetCreator())) << LogText();
  cSellScreen* lab = static_cast<cSellScreen*>(found);
  // The gauge's label (its words) is left out of the shot.
  TWindow* label = found->FindChild(TString("lab_storage_label"), -1);
  ASSERT_NE(label, nullptr);
  label->SetVisible(false);
  const struct { int collected, capacity; } fills[] = {{5, 20}, {18, 20}};
  for (const auto& fill : fills) {
    SCOPED_TRACE(fill.collected);
    Set("bud_collected", fill.collected);
    Set("storage_capacity", fill.capacity);
    lab->UpdateDisplays();
    const rtest::Image shot = Shoot(kGaugeArea);
    const auto hex = thornmere_test::RunPython(
        "import runpy, sys\nsys.argv = ['make_lab_golden.py', '" + thornmere_test::BuildDir() +
        "/bin/assets', '" + std::to_string(fill.collected) + "', '" + std::to_string(fill.capacity) +
        "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
        "/tools/golden/make_lab_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    EXPECT_TRUE(thornmere_test::NearModelPicture(shot, *hex, kLabTolerance));
  }
}

TEST_F(LabGolden, FirstSlotShortOfABudThenBrewableWithItsRecipeIsTheModelsPicture) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  // The recipe panels follow the pointer.
  Set("hint_group_lab", 2);
  Run("OpenLaboratory()");
  TWindow* found = manager->GetRootWindow()->FindChild(TString("sell_screen"), -1);
  ASSERT_TRUE(found && found->IsKindOf(cSellScreen::GetCreator())) << LogText();
  cSellScreen* lab = static_cast<cSellScreen*>(found);
  const PotionSlot& slot = lab->GetSlots()[0];
  // The model's recipe is the shipped workbook's.
  const std::map<std::string, int> recipe({{"camomile_bud_1", 2}, {"rose_bud_1", 1}});
  std::map<std::string, int> shipped;
  for (const auto& [bud, need] : slot.recipe) shipped[bud.CStr()] = need;
  ASSERT_EQ(shipped, recipe);
  ASSERT_TRUE(slot.button && slot.recipeWindow && slot.holder);
  // The texts of the places are left out of the shot.
  for (int p = 1; p <= 7; ++p)
    for (const char* kind : {"count", "have"})
      if (TWindow* text = found->FindChild(TString::Format("%s%dSlot1", kind, p), -1))
        text->SetVisible(false);

  const TRect button = slot.button->GetScreenRect();
  Send(wtest::Event(kEventMouseMove, (button.left + button.right) / 2, (button.top + button.bottom) / 2));
  ASSERT_TRUE(slot.recipeWindow->IsVisible());
  ASSERT_FALSE(slot.holder->IsVisible());

  const auto model = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['make_lab_slot_golden.py', '" + thornmere_test::BuildDir() +
      "/bin/assets', 'short', 'brewable']\nrunpy.run_path('" + thornmere_test::SourceDir() +
      "/tools/golden/make_lab_slot_golden.py', run_name='__main__')\n");
  ASSERT_TRUE(model.has_value());
  std::istringstream lines(*model);
  const struct {
    const char* name;
    std::map<const char*, int> counters;
  } shots[] = {
      {"lab_slot_short", {{"Slot1camomile_bud_1", 1}, {"camomile_bud_1", 1}, {"rose_bud_1", 0}}},
      {"lab_slot_brewable", {{"Slot1camomile_bud_1", 0}, {"camomile_bud_1", 5}, {"rose_bud_1", 3}}},
  };
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    for (const auto& [name, value] : shot.counters) Set(name, value);
    lab->UpdateDisplays();
    TRect area;
    rtest::Image expected;
    ASSERT_TRUE(thornmere_test::ReadModelPicture(lines, &area, &expected));
    ASSERT_EQ(area, slot.slotWindow->GetScreenRect());
    rtest::Image taken = Shoot(area);
    for (uint32_t& px : taken.px) px |= 0xFF000000u;
    EXPECT_TRUE(rtest::MatchesImage(shot.name, taken, expected, kLabTolerance, false));
  }
}

}  // namespace
