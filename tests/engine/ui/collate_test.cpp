// The locale module: loaded from one folder only, its comparison deciding
// every lookup by name once installed; byte order without it.
#include "engine/ui/collate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/settings.h"
#include "engine/sys/posix/library.h"
#include "engine/ui/window.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"

namespace {

// Tests a text comparison taken from a library loaded at run time, and what is left when none can
// be loaded. The fixture installs the module's function globally, so text comparison, child lookup
// and configuration keys all run through it, and removes it after each test. A second handle on
// the same library reads its call counter, which shows when a comparison was settled without the
// module. The other tests load from folders whose module is incomplete, absent or damaged and
// expect a null handler.
std::string ModuleFolder(const char* kind) {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  return std::string(bin ? bin : "") + "/tests/locale_" + kind;
}

// Searches the process's own memory map, because a null result from Load does not prove that the
// library was unmapped.
bool IsMapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find(part) != std::string::npos;
}

class CaseBlindCollation : public ::testing::Test {
 protected:
  void SetUp() override {
    handler = TDllCollateHandler::Load(ModuleFolder("full"));
    ASSERT_NE(handler, nullptr) << "module folder " << ModuleFolder("full");
    // Opening a file that is already loaded yields the same mapped copy, so this counter is the
    // one the handler's calls raise.
    probe.Open(ModuleFolder("full"), "lklocale.so");
    calls = probe.FindFunction<int (*)()>("LocaleModuleCalls");
    ASSERT_NE(calls, nullptr);
    SetCollateFunction(handler->GetFunction());
  }
  void TearDown() override {
    // The installed pointer leads into the module, so it has to go before the handler member is
    // destroyed.
    SetCollateFunction(nullptr);
    ClearSettings();
  }
  std::unique_ptr<TDllCollateHandler> handler;
  sys::TLibrary probe;
  int (*calls)() = nullptr;
};

TEST_F(CaseBlindCollation, NamesDifferingInCaseAreOne) {
  EXPECT_EQ(handler->Compare("Alpha", "alpha"), 0);
  // The sign of the whole result counts (256 has a zero low byte).
  EXPECT_EQ(handler->Compare("a", "b"), -256);
  // In byte order "B" (66) comes before "a" (97), so a negative result can only come from the
  // module.
  EXPECT_LT(TString("a").Compare(TString("B")), 0);
  EXPECT_EQ(TString("OK").Compare(TString("ok")), 0);

  TWindow root;
  auto* child = new TWindow();
  child->SetName(TString("OkButton"));
  root.AddChild(child, false);
  EXPECT_EQ(root.FindChild(TString("okbutton"), -1), child);
  EXPECT_EQ(root.FindChild(TString("OKBUTTON"), -1), child);

  SetConfig(TString("Volume"), TString("3"));
  // Equal to "Volume" for the module, so this replaces the 3 instead of adding a second key.
  SetConfig(TString("VOLUME"), TString("7"));
  EXPECT_EQ(std::string(GetConfig(TString("volume")).CStr()), "7");
}

TEST_F(CaseBlindCollation, EmptyTextsAndSharedBuffersNeverReachTheModule) {
  const int before = calls();
  TString shared("same");
  TString copy = shared;
  EXPECT_EQ(TString().Compare(TString("a")), -1);
  EXPECT_EQ(TString("a").Compare(TString("")), 1);
  EXPECT_EQ(TString("").Compare(TString()), 0);
  EXPECT_EQ(shared.Compare(copy), 0);
  EXPECT_EQ(calls(), before);
  EXPECT_EQ(TString("x").Compare(TString("X")), 0);
  EXPECT_EQ(calls(), before + 1);
}

TEST(CollateModule, WithoutTheExportItIsUnloadedAgain) {
  thornmere_test::LogCapture log;
  EXPECT_EQ(TDllCollateHandler::Load(ModuleFolder("partial")), nullptr);
  EXPECT_TRUE(log.Contains("has no lkCollate"));
  EXPECT_FALSE(IsMapped("locale_partial/lklocale.so"));
}

TEST(CollateModule, MissingOrBrokenModulesGiveByteOrder) {
  thornmere_test::LogCapture log;
  namespace fs = std::filesystem;
  const fs::path empty = thornmere_test::ScratchFolder("collate-empty");
  const fs::path broken = thornmere_test::ScratchFolder("collate-broken");
  fs::create_directories(empty);
  fs::create_directories(broken);
  EXPECT_EQ(TDllCollateHandler::Load(empty.string()), nullptr);
  EXPECT_EQ(log.LogText().find("Locale module"), std::string::npos);  // absent: silent
  // The temporary stream closes at the end of this statement, so the file is complete before Load
  // opens it.
  std::ofstream(broken / "lklocale.so") << "not a library";
  EXPECT_EQ(TDllCollateHandler::Load(broken.string()), nullptr);
  EXPECT_TRUE(log.Contains("Locale module lklocale.so not loaded"));
  // Relative folders are refused: the search path never plays a part.
  EXPECT_EQ(TDllCollateHandler::Load(std::string("tests/locale_full")), nullptr);
  // Beside the test program there is no module.
  EXPECT_EQ(TDllCollateHandler::Load(), nullptr);
  EXPECT_LT(TString("B").Compare(TString("a")), 0);
  fs::remove_all(empty);
  fs::remove_all(broken);
}

}  // namespace
