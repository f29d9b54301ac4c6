// The sample content read by the framework's readers: every XML file under
// assets/ is well-formed for xmllint, the garden's environment INI holds each
// kind of section, and the curve files hold the "show" and "hide" sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

// Built from the source directory, so the tests do not depend on the working directory. It is
// initialised before main runs.
const fs::path kAssets = fs::path(thornmere_test::SourceDir()) / "assets";

class SampleAssets : public ::testing::Test {
 protected:
  // The readers open files by their asset-relative names, and the index maps those names to paths
  // on disk. It is global, so it is cleared before filling and again afterwards.
  void SetUp() override {
    ClearFileIndex();
    for (const char* name : {"config/world1/environment.ini", "curves/fade.xml", "curves/dlg_drop_down.xml"})
      AddFileIndexEntry(name, (kAssets / name).string().c_str());
  }
  void TearDown() override { ClearFileIndex(); }
};

}  // namespace

TEST_F(SampleAssets, EveryXmlFileIsWellFormed) {
  // The shell's exit status tells whether xmllint is installed. Without it the test is skipped
  // rather than failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    // The single quotes keep a path with spaces as one shell argument.
    const std::string command = "xmllint --noout '" + entry.path().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << entry.path();
    ++files;
  }
  // Guards against passing on an empty or wrong directory, where the loop would check nothing.
  EXPECT_GE(files, 3);
}

TEST_F(SampleAssets, EnvironmentHasEverySectionType) {
  cIniFile ini("config/world1/environment.ini");
  std::vector<TString> sections;
  ini.GetSectionNames(sections);
  std::set<std::string> types;
  // A section without a type adds an empty string, which does not disturb the checks below.
  for (const TString& section : sections) types.insert(ini.GetValue(section, "type", "", "").CStr());
  for (const char* type : {"sprite", "texture_scroller", "particles", "drop"})
    EXPECT_EQ(types.count(type), 1u) << type;

  // Quotes, comments and blanks as the garden reads them.
  EXPECT_STREQ(ini.GetValue("b_tree_swaying", "imageName", "", "").CStr(), "game/garden_1/location/tree_04");
  EXPECT_EQ(ParseVec2(ini.GetValue("f_fountain_drop", "position", "", "")), TVec2(138.5f, 298.0f));
  EXPECT_EQ(ini.GetValue("f_fountain_drop", "period", "", "").ToFloat(), 6.5f);
  EXPECT_STREQ(ini.GetValue("e_pollen", "script", "", "").CStr(), "fx/garden_1_pollen.lua");
  EXPECT_STREQ(ini.GetValue("z_notes", "text", "", "").CStr(),
               "Drops of equal period start at different times.");

  // Every drop names a curve file whose sets exist.
  for (const TString& section : sections) {
    // Only drops carry the curve keys read here, so other sections are passed over.
    if (ini.GetValue(section, "type", "", "") != "drop") continue;
    TXmlNode document;
    document.ParseFile(ini.GetValue(section, "curve_file", "", ""));
    cBezierFunctionSet set(document);
    // The INI value is the folder name, so a value of "show" looks up "show.alpha".
    for (const char* key : {"drop_curve_set", "smoke_curve_set"})
      EXPECT_NE(set.FindCurve(ini.GetValue(section, key, "", "") + ".alpha"), nullptr)
          << section.CStr() << key;
  }
}

TEST_F(SampleAssets, CurveFilesHoldShowAndHideInEveryMode) {
  // Collected across both files, since the check at the end is on their union.
  std::set<int> modes;
  for (const char* name : {"curves/fade.xml", "curves/dlg_drop_down.xml"}) {
    SCOPED_TRACE(name);
    TXmlNode document;
    document.ParseFile(name);
    cBezierFunctionSet set(document);
    for (const char* folder : {"show", "hide"})
      for (const char* curve : {"x", "y", "alpha", "scale"})
        EXPECT_NE(set.FindCurve(std::string(folder).append(".").append(curve).c_str()), nullptr)
            << folder << "." << curve;
    for (const auto& [fullName, curve] : set.Curves()) {
      modes.insert(curve->GetLeftMode());
      modes.insert(curve->GetRightMode());
      // Runs 3 past either end of the set, so the left and right modes are evaluated as well as
      // the curve itself. The assertion stops at the first bad value instead of reporting
      // hundreds.
      for (float x = set.GetStart() - 3.0f; x < set.GetEnd() + 3.0f; x += 0.01f) {
        const float v = curve->Evaluate(x);
        ASSERT_TRUE(std::isfinite(v)) << fullName.CStr() << " at " << x;
      }
    }
    // Alpha stays within 0..255 and the shows end opaque.
    EXPECT_EQ(set.FindCurve("show.alpha")->Evaluate(10.0f), 255.0f);
    EXPECT_EQ(set.FindCurve("hide.alpha")->Evaluate(10.0f), 0.0f);
  }
  // The sets must match exactly: the two files together have to use these five modes and no other,
  // so editing a sample curve's mode can fail here.
  EXPECT_EQ(modes,
            (std::set<int>{kCurveConstant, kCurveLinear, kCurveLoop, kCurvePingPong, kCurveRelativeLoop}));
}
