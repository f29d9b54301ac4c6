// The machine rows: the device values, the diagnostic rows taken from
// fixture trees, and this machine's own report checked against Python
// reading /proc and against a headless GL display.
#include <gtest/gtest.h>

#include "engine/files/xml.h"
#include "engine/render/renderer.h"
#include "engine/services/metrics/system_report.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/services/metrics/metrics_fixture.h"
#include "tests/support/engine_scope.h"
#include "tests/support/source_dir.h"

namespace metrics_test {
namespace {

std::string Fixture(const char* name) {
  return ReadAll(fs::path(thornmere_test::SourceDir()) / "tests/data/services" / name);
}

// Turns the values into std::string so that whole lists can be compared with literals.
std::vector<std::string> Texts(const std::vector<TString>& values) {
  std::vector<std::string> out;
  for (const TString& v : values) out.push_back(v.CStr());
  return out;
}

TEST(SystemReport, DeviceValuesKeepTheirTenFormats) {
  TSystemReport report;
  // A new report has no device, which gives a single line of text in place of the ten values.
  EXPECT_EQ(Texts(DeviceInfoValues(report)),
            (std::vector<std::string>{"DirectX 9 lib not found or couldn't load"}));
  report.hasDevice = true;
  // Width and height differ so that swapping them would show.
  report.caps.maxTextureWidth = 8192;
  report.caps.maxTextureHeight = 4096;
  // The shader versions and caps are printed as lower-case hex without a prefix: this gives
  // ffff0300, and 0x1A below gives 1a. Fields left unset print as 0.
  report.caps.pixelShaderVersion = 0xFFFF0300u;
  report.caps.maxSimultaneousTextures = 8;
  report.caps.rasterCaps = 0x1A;
  EXPECT_EQ(Texts(DeviceInfoValues(report)),
            (std::vector<std::string>{"Max Texture Size 8192x4096", "Pixel/Vertex ffff0300/0",
                                      "MaxSimultaneousTextures 8", "MaxPrimitiveCount 0",
                                      "StretchRectFilterCaps 0", "TextureAddressCaps  0",
                                      "PrimitiveMiscCaps  0", "RasterCaps  1a", "DevCaps  0", "FVFCaps  0"}));
}

// What one fixture tree should give: the lengths of both lists and a few chosen values, not the
// whole list.
struct DiagCase {
  const char* file;
  std::size_t names, values;
  std::vector<std::pair<std::size_t, std::string>> someValues;  // index, value
};

TEST(SystemReport, DiagnosticRowsFollowTheWantedElements) {
  // A name's index matches its value's index only when nothing is missing. In the sparse tree
  // "Memory" is the second of three names, but its value is at index 5 of fourteen, because
  // missing elements still take up a value.
  const DiagCase cases[] = {
      // Processor taken twice (entries 5 and 8); only the first display device.
      {"dxdiag_full.xml",
       30,
       30,
       {{0, "bench-7"},
        {4, "Example CPU @ 3.00GHz"},
        {7, "Example CPU @ 3.00GHz"},
        {8, "llvmpipe (LLVM 15.0.6, 256 bits)"},
        {29, "1"}}},
      // Missing elements give "none" values and no names; no display devices,
      // no display part at all.
      {"dxdiag_sparse.xml",
       3,
       14,
       {{0, "quiet"}, {1, "none"}, {4, "none"}, {5, "512MB RAM"}, {7, "none"}, {8, "dummy"}, {13, "none"}}},
      {"dxdiag_no_system.xml", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TXmlNode tree;
    tree.ParseString(Fixture(c.file).c_str());
    std::vector<TString> names, values;
    DiagnosticValues(tree, &names, &values);
    EXPECT_EQ(names.size(), c.names);
    // Stops the test on a wrong length, since the loop below indexes into the list.
    ASSERT_EQ(values.size(), c.values);
    for (const auto& [index, value] : c.someValues) EXPECT_EQ(values[index].CStr(), value) << index;
  }
  TXmlNode full;
  full.ParseString(Fixture("dxdiag_full.xml").c_str());
  std::vector<TString> names, values;
  DiagnosticValues(full, &names, &values);
  EXPECT_EQ(names[4], TString("Processor"));
  EXPECT_EQ(names[7], TString("Processor"));
  EXPECT_EQ(names[29], TString("PrimaryBuffers"));
  TXmlNode empty;
  // The vectors still hold the full tree's 30 entries here. They must come back empty, so a caller
  // can reuse them without clearing them first.
  DiagnosticValues(empty, &names, &values);
  EXPECT_TRUE(names.empty() && values.empty());
}

class SystemRowsTest : public MetricsFixture {};

TEST_F(SystemRowsTest, RowsAtTheEndOfTheLogComeFromTheReportTakenEarlier) {
  TMetricsClocks clocks = Clocks();
  // Stands in for the machine's own probe and fills only the tree. hasDevice stays false, which is
  // why DxInfo holds the "not found" text below.
  clocks.probe = [](TSystemReport* report) {
    report->tree->ParseString(Fixture("dxdiag_sparse.xml").c_str());
    return true;
  };
  { TMetricsLog log(clocks); }  // no folder: nothing written
  EXPECT_FALSE(fs::exists(MetricsFile()));
  {
    TMetricsLog log(clocks);
    // With a folder set, the log's destructor writes the rows; the log above had none and left no
    // file.
    log.SetUserDataDir(folder_.string().c_str());
  }
  const Rows rows = Csv();
  // One row each for DxInfo, DxDiagNames and DxDiag, as no other rows were logged.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(RowsNamed(rows, "DxInfo"), (Rows{{"DirectX 9 lib not found or couldn't load"}}));
  EXPECT_EQ(RowsNamed(rows, "DxDiagNames"), (Rows{{"MachineName", "Memory", "Description"}}));
  ASSERT_EQ(RowsNamed(rows, "DxDiag").at(0).size(), 14u);
  // Both rows are written even when empty.
  fs::remove(MetricsFile());
  // A probe that fails leaves the report without values, yet the same three rows are expected.
  clocks.probe = [](TSystemReport*) { return false; };
  {
    TMetricsLog log(clocks);
    log.SetUserDataDir(folder_.string().c_str());
  }
  EXPECT_NE(MetricsText().find("\r\nDxDiagNames,"), std::string::npos);
  EXPECT_EQ(Csv().size(), 3u);
}

// The folder arrives during start-up, before the game sets the display up:
// the report waits for the display (every later state change asks), is
// taken once, and a run that never had one takes it when the log ends.
TEST_F(SystemRowsTest, ReportWaitsForTheDisplayAndIsTakenOnce) {
  bool up = false;
  int probes = 0;
  TMetricsClocks clocks = Clocks();
  // Reads the flag by reference, so changing "up" during the test changes what the log sees.
  clocks.displayUp = [&up] { return up; };
  clocks.probe = [&probes, &up](TSystemReport* report) {
    ++probes;
    // The machine name records the display's state at the moment of the probe, so the row written
    // at the end shows when the report was taken.
    report->tree->ParseString(up ? "<DxDiag><SystemInformation><MachineName>with display</MachineName>"
                                   "</SystemInformation></DxDiag>"
                                 : "<DxDiag><SystemInformation><MachineName>without</MachineName>"
                                   "</SystemInformation></DxDiag>");
    return true;
  };
  {
    TMetricsLog log(clocks);
    log.SetUserDataDir(folder_.string().c_str());
    log.ProbeWhenDisplayIsUp();
    // Neither setting the folder nor asking again may probe while the display is down.
    EXPECT_EQ(probes, 0);
    up = true;
    log.ProbeWhenDisplayIsUp();
    // The second call finds the report already taken and must not probe again.
    log.ProbeWhenDisplayIsUp();
    EXPECT_EQ(probes, 1);
    // A probe at the end of the log would now give "without" and raise the count to 2. The checks
    // below therefore show that the earlier report was kept.
    up = false;  // shutdown takes the display down before the log ends
  }
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(RowsNamed(Csv(), "DxDiag").at(0).at(0), "with display");
  fs::remove(MetricsFile());
  {
    // The display stays down for this log's whole life, so its one probe happens at the end and
    // brings the count to 2.
    TMetricsLog log(clocks);
    log.SetUserDataDir(folder_.string().c_str());
  }
  EXPECT_EQ(probes, 2);
  EXPECT_EQ(RowsNamed(Csv(), "DxDiag").at(0).at(0), "without");
}

TEST(SystemProbe, MachineRowsMatchProcAsPythonReadsIt) {
  // Prints three lines in a fixed order: memory in whole megabytes, the first processor model, and
  // the host name. The code below takes them off in that order.
  auto expected = thornmere_test::RunPython(
      "model = ''\n"
      "for line in open('/proc/cpuinfo'):\n"
      "    k, _, v = line.partition(':')\n"
      "    if k.strip() == 'model name' and not model: model = v.strip()\n"
      "mem = [int(l.split()[1]) for l in open('/proc/meminfo') if l.startswith('MemTotal:')][0]\n"
      "print('%dMB RAM' % (mem // 1024))\n"
      "print(model)\n"
      "print(open('/proc/sys/kernel/hostname').read().strip())\n");
  if (!expected) GTEST_SKIP() << "no python3";
  TSystemReport report;
  ASSERT_TRUE(ProbeSystemReport(&report));
  std::vector<TString> names, values;
  DiagnosticValues(*report.tree, &names, &values);
  // The probe has to fill a complete tree, which gives 30 values; the fixed indexes below depend
  // on that.
  ASSERT_EQ(values.size(), 30u);
  std::string text = *expected;
  const std::string memory = text.substr(0, text.find('\n'));
  // The extra 1 removes the line break, so the next line starts at the front of the text.
  text.erase(0, memory.size() + 1);
  const std::string model = text.substr(0, text.find('\n'));
  text.erase(0, model.size() + 1);
  const std::string host = text.substr(0, text.find('\n'));
  EXPECT_EQ(values[5].CStr(), memory);
  // Some machines list no "model name". Python then prints an empty line, while the report gives
  // "none".
  EXPECT_EQ(values[4].CStr(), model.empty() ? "none" : model);
  // The processor is listed twice, at indexes 4 and 7, and both must agree.
  EXPECT_EQ(values[7], values[4]);
  EXPECT_EQ(values[0].CStr(), host);
  // No display exists here: its elements are "none" and DxInfo says so.
  EXPECT_STREQ(values[8].CStr(), "none");
  EXPECT_FALSE(report.hasDevice);
}

TEST(SystemProbe, HeadlessGlDisplayGivesARealTextureSize) {
  // Declared before the scope that uses it, so it is destroyed after it.
  rtest::TestHost host;
  thornmere_test::TEngineScope scope;
  ASSERT_NE(scope.UseHost(&host).UseHiddenGlWindow().OpenDisplay(640, 480), nullptr);
  TSystemReport report;
  ASSERT_TRUE(ProbeSystemReport(&report));
  ASSERT_TRUE(report.hasDevice);
  EXPECT_GE(report.caps.maxTextureWidth, 1024);
  // GL has one size limit for both sides of a texture, so width and height are the same number.
  EXPECT_EQ(report.caps.maxTextureWidth, report.caps.maxTextureHeight);
  const std::vector<TString> info = DeviceInfoValues(report);
  // Ten values show that the device was found; without one there would be a single line.
  ASSERT_EQ(info.size(), 10u);
  EXPECT_EQ(info[0], TString::Format("Max Texture Size %dx%d", report.caps.maxTextureWidth,
                                     report.caps.maxTextureHeight));
  std::vector<TString> names, values;
  DiagnosticValues(*report.tree, &names, &values);
  EXPECT_STRNE(values[8].CStr(), "none");  // the renderer's name
  EXPECT_STRNE(values[6].CStr(), "none");  // the GL version
}

}  // namespace
}  // namespace metrics_test
