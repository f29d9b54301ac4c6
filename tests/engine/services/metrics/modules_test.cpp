// Handler modules: test modules built from test_module.cpp are copied into an
// install-like folder (assets, per-user and common folders) and loaded
// through the file index as the engine entry does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/platform/gamestate.h"
#include "engine/services/metrics/dll_game_state.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class ModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    // THORNMERE_BIN_DIR has to be set when these tests run: getenv gives null otherwise, and a
    // path cannot be built from that.
    built_ = fs::path(std::getenv("THORNMERE_BIN_DIR")) / "tests" / "metrics_modules";
    root_ = thornmere_test::ScratchFolder("thornmere-modules");
    for (const char* folder : {"assets/sub", "user", "common"}) fs::create_directories(root_ / folder);
    // Comes after the folders are made, because canonical() fails on a path that does not exist.
    root_ = fs::canonical(root_);
    // Tells the modules where to write their calls, so it has to be set before one is loaded.
    // Calls() reads the same file.
    setenv("THORNMERE_MODULE_LOG", (root_ / "calls.txt").c_str(), 1);
    previousFolder_ = fs::current_path();
    TGameState::SetPlatformExists(true);
  }
  void TearDown() override {
    // Also runs after a test that has already destroyed the store itself. The modules go first,
    // while the call file and its variable still exist.
    TGameState::Destroy();
    TGameState::SetPlatformExists(false);
    ClearFileIndex();
    SetFileRoots(TString(), TString(), TString());
    // Leaves the scratch folder, which BuildIndex() made the working directory, before it is
    // deleted.
    fs::current_path(previousFolder_);
    unsetenv("THORNMERE_MODULE_LOG");
    std::error_code error;
    fs::remove_all(root_, error);
  }

  // The variant picks the module's behaviour and the target its name and place, so one build can
  // stand under several names. copy_file throws if the target exists, so a test can use each
  // target once.
  void Install(const char* variant, const fs::path& where) {
    fs::copy_file(built_ / (std::string(variant) + ".so"), root_ / where);
  }
  // The file index as start-up builds it, from the scratch install.
  void BuildIndex() {
    // The roots set below name only the per-user and common folders; the assets are found from the
    // working directory, so this has to come first.
    fs::current_path(root_);
    SetFileRoots((root_ / "user").c_str(), (root_ / "common").c_str(), TString());
    BuildFileIndex();
  }
  std::vector<std::string> Calls() const {
    // If no module has written yet, the file cannot be opened and the list is empty.
    std::ifstream in(root_ / "calls.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Assets() const { return (root_ / "assets").string(); }

  fs::path built_, root_, previousFolder_;
};

TEST_F(ModulesTest, StartUpWalkLoadsTopLevelAssetModulesOnly) {
  thornmere_test::LogCapture log;
  Install("a", "assets/a.lkmod");
  Install("b", "assets/B.LkMod");
  Install("bak", "assets/x.lkmod.bak");
  // A canary's line in the call list would mean that a module was loaded which should not be. This
  // one lies in the right folder and is kept out by its name.
  Install("canary", "assets/foreglance.lkmod");
  Install("canary", "assets/sub/deep.lkmod");
  Install("canary", "user/canary.lkmod");
  Install("canary", "common/canary.lkmod");
  Install("nullcreate", "assets/nullcreate.lkmod");
  Install("nodestroy", "assets/nodestroy.lkmod");
  std::ofstream(root_ / "assets/broken.lkmod") << "not a library";
  std::ofstream(root_ / "assets/readme.txt") << "text";
  BuildIndex();

  // Counts the modules that stay loaded: a, B and x.lkmod.bak. The extension matches in any case,
  // and a trailing ".bak" does not keep a module out.
  EXPECT_EQ(LoadHandlerModules(), 3);
  // The order follows the file names without regard to case, so B comes after a. "nodestroy" is
  // unloaded before anything is created, "nullcreate" only after its create call gave nothing.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a load", "a create", "b load", "b create", "nodestroy load",
                                               "nodestroy unload", "nullcreate load", "nullcreate create",
                                               "nullcreate unload", "bak load", "bak create"}));
  EXPECT_TRUE(log.Contains("broken.lkmod not loaded: "));
  EXPECT_TRUE(log.Contains("nodestroy.lkmod not loaded: it exports no DestroyHandler"));
  EXPECT_TRUE(log.Contains("nullcreate.lkmod not loaded: CreateHandler gave no handler"));
  EXPECT_TRUE(log.Contains("user:canary.lkmod skipped"));
  EXPECT_TRUE(log.Contains("common:canary.lkmod skipped"));
  // The loader's own reason is in the line.
  EXPECT_TRUE(log.Contains("invalid ELF header") || log.Contains("file too short")) << log.LogText();
}

TEST_F(ModulesTest, ModulesSeeTheStoreInListOrder) {
  Install("a", "assets/a.lkmod");
  Install("b", "assets/b.lkmod");
  Install("bak", "assets/c.lkmod.bak");
  BuildIndex();
  ASSERT_EQ(LoadHandlerModules(), 3);
  // Drops the load and create lines, so the list checked below starts with the first state change.
  fs::remove(root_ / "calls.txt");
  TGameState* store = TGameState::GetInstance();

  store->SetState("level", "2");
  store->SetState("take-a", "1");  // taken by a: hidden from b and bak
  store->SetState("take-b", "1");
  // Each module gets the text the one before it returned and adds its own name, starting from an
  // empty state.
  EXPECT_EQ(store->GetState("chain").CStr(), std::string("+a+b+bak"));
  store->SetState("null", "kept");
  EXPECT_EQ(store->GetState("null").CStr(), std::string("kept"));
  EXPECT_TRUE(store->QueryMuteGame());  // b answers: bak is not asked
  // Nobody answers yes, so each of the three is asked.
  EXPECT_FALSE(store->IsHandlerBusy());
  // Done before the calls are read, so that the destroy and unload lines are among them.
  TGameState::Destroy();

  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "a set level=2", "b set level=2", "bak set level=2", "a set take-a=1",
                         "a set take-b=1", "b set take-b=1", "a set null=kept", "b set null=kept",
                         "bak set null=kept", "a mute?", "b mute?", "a busy?", "b busy?", "bak busy?",
                         // No Finish; each handler is destroyed before its library goes.
                         "a destroy", "a unload", "b destroy", "b unload", "bak destroy", "bak unload"}));
}

TEST_F(ModulesTest, LoadRefusesNamesOutsideTheAssetFolder) {
  thornmere_test::LogCapture log;
  Install("canary", "user/canary.lkmod");
  Install("canary", "assets/sub/deep.lkmod");
  BuildIndex();
  // A pack entry, and an index entry that points into the per-user folder.
  AddFileIndexEntry("packed.lkmod", "@0:0,100");
  // The name looks like a plain asset name, so only a check on the path behind it can refuse this
  // one.
  AddFileIndexEntry("moved.lkmod", (root_ / "user/canary.lkmod").c_str());
  for (const char* name : {"user:canary.lkmod", "sub/deep.lkmod", "packed.lkmod", "moved.lkmod",
                           "missing.lkmod", "::assets/sub/deep.lkmod"}) {
    SCOPED_TRACE(name);
    // A new object for each name, so nothing from an earlier attempt can affect the result.
    TDllGameState module;
    EXPECT_FALSE(module.Load(name, Assets()));
    // Without a module every answer is the neutral one.
    EXPECT_FALSE(module.SetState("k", "v"));
    EXPECT_STREQ(module.GetValue("k", "v").CStr(), "v");
    EXPECT_FALSE(module.IsBusy());
  }
  // An empty record shows that the refusal came before any module code ran.
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(log.Contains("packed.lkmod skipped: it is not a file on disk"));
  EXPECT_TRUE(log.Contains("moved.lkmod skipped: modules load only from the game's asset folder"));
}

}  // namespace
