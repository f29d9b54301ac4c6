// The first garden's story, its first scene, played by the real cutscene
// dialog (dialogs/cutscene.lua) on the shipped scene files and the pictures
// the build generates, drawn on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver), read back and compared with the picture
// tools/golden/make_cutscene_golden.py computes from the same files and the
// drawing rules, at three stage times: 0.25 s (the cover half open, the sun
// faint behind the hill), 1 s (cover gone, sun risen) and 2 s (the scene
// stopped at its milestone, the cloud drifted). The caption and the
// buttons lie below the compared area.
//
// Tolerance 2 per channel: the GPU filters with 8-bit weights and blends in
// 8 bits, rounding a step differently from exact arithmetic, and the cover
// and the sun add a second blend over the first.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/render/renderer.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/shell/cutscenes/cutscene_window.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// Must match AREA of tools/golden/make_cutscene_golden.py.
const TRect kCutsceneArea(140, 200, 700, 668);
constexpr int kCutsceneTolerance = 2;

class CutsceneGolden : public fwtest::GoldenWindowTest {
 protected:
  void SetUp() override {
    GoldenWindowTest::SetUp();
    if (HasFatalFailure()) return;
    assets = AssetsDir();
    root->SetSize(1024, 768);
    TXmlNode config;
    vars = cContextManager::CreateFrom(config, L);
    timers = cTimerManager::Create();
    RegisterCutsceneWindows(manager.get());
    Run("function CutsceneExit() end");
  }
  void TearDown() override {
    manager.reset();
    cTimerManager::Destroy();
    cContextManager::Destroy();
    GoldenWindowTest::TearDown();
  }

  // One update ms after the last: the "main" timer takes the time, then the
  // window updates (as its own 10 ms timer would).
  void Step(TWindow* window, uint32_t ms) {
    clock.Advance(ms);
    if (cTimer* t = timers->GetTimer(TString("main"), TString("UI"))) t->Update();
    window->Update();
  }

  // The window's tree drawn over the screen filled with `ground` (black
  // unless told), read back.
  rtest::Image Shoot(TWindow* window, const TRect& area = kCutsceneArea,
                     const TColor& ground = TColor(0, 0, 0, 1)) {
    EXPECT_TRUE(renderer->BeginDraw(false));
    {
      TBegin2dGuard block;
      renderer->FillRect(TRect(0, 0, 1024, 768), ground, nullptr);
    }
    window->DrawTree(0);
    renderer->EndDraw(false);
    return rtest::ReadBackBuffer(renderer->GetDisplayHandler(), area);
  }

  std::string assets;
  cContextManager* vars = nullptr;
  cTimerManager* timers = nullptr;
};

TEST_F(CutsceneGolden, FirstSceneOfTheFirstStoryAtThreeTimes) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  vars->SetItemCount(TString("cutscene"), 1);
  std::ifstream in(assets + "/dialogs/cutscene.lua");
  std::stringstream text;
  text << in.rdbuf();
  AddDialog("assets/dialogs/cutscene.lua", text.str());
  Run("PushModal('cutscene_window') ReadFile('dialogs/cutscene.lua')");
  auto* window = dynamic_cast<cCutsceneWindow*>(Find("cutscene"));
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->GetStageIndex(), 0);
  cCutsceneStage* stage = window->GetStages().at(0).get();

  // The model draws the scene at the three times into a folder of its own.
  const std::filesystem::path out = rtest::FailureFolder() + "/cutscene_model";
  const auto ran = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['make_cutscene_golden.py', '" + assets + "', '" + out.string() +
      "', '0.25', '1', '2']\nrunpy.run_path('" + thornmere_test::SourceDir() +
      "/tools/golden/make_cutscene_golden.py', run_name='__main__')\n");
  ASSERT_TRUE(ran.has_value()) << "the model failed";

  Step(window, 10);  // the first update only begins the scene
  struct Shot {
    float seconds;
    bool milestone;  // the scene has stopped there
    const char* name;
  } shots[] = {{0.25f, false, "cutscene_stage1_250"},
               {1.0f, false, "cutscene_stage1_1000"},
               {2.0f, true, "cutscene_stage1_2000"}};
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    for (int guard = 0;
         guard < 100 && (shot.milestone ? !stage->IsWaiting() : stage->GetTime() < shot.seconds - 0.001f);
         ++guard)
      Step(window, 50);
    ASSERT_NEAR(stage->GetTime(), shot.seconds, 1e-4);
    ASSERT_EQ(stage->IsWaiting(), shot.milestone);
    ASSERT_EQ(window->GetStageIndex(), 0);
    rtest::Image expected;
    ASSERT_TRUE(rtest::ReadPng((out / (std::string(shot.name) + ".png")).string(), &expected));
    EXPECT_TRUE(rtest::MatchesImage(shot.name, Shoot(window), expected, kCutsceneTolerance, false));
  }
  std::error_code error;
  std::filesystem::remove_all(out, error);
}

}  // namespace

// Each of the five gardens has its story in the shipped files, and the
// game's end its closing scene (cutscene 6): the dialog finds its stages,
// the first stage has pictures and a caption whose label the string table
// holds, its fade lasts a while, and nothing is reported missing on the way.
TEST_F(CutsceneGolden, EveryGardenHasItsStoryAndTheGameItsEnd) {
  std::ifstream strings(assets + "/strings.xml");
  std::stringstream table;
  table << strings.rdbuf();
  std::ifstream in(assets + "/dialogs/cutscene.lua");
  std::stringstream text;
  text << in.rdbuf();
  AddDialog("assets/dialogs/cutscene.lua", text.str());
  for (int garden = 1; garden <= 6; ++garden) {
    SCOPED_TRACE(garden);
    const std::string before = LogText();
    vars->SetItemCount(TString("cutscene"), garden);
    Run("PushModal('cutscene_window') ReadFile('dialogs/cutscene.lua')");
    auto* window = dynamic_cast<cCutsceneWindow*>(Find("cutscene"));
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(window->GetStages().empty());
    const cCutsceneStage* stage = window->GetStages().at(0).get();
    EXPECT_FALSE(stage->GetPictures().empty());
    ASSERT_FALSE(stage->GetTexts().empty());
    EXPECT_GE(stage->GetEnd(), 1.0f);
    // The caption's label (the stage file's "string") is in the table.
    const std::string label = "CUTSCENE_" + std::to_string(garden) + "_";
    EXPECT_NE(table.str().find(">" + label), std::string::npos) << label;
    EXPECT_EQ(LogText().substr(before.size()).find("Cutscene"), std::string::npos)
        << LogText().substr(before.size());
    Run("PopModal('cutscene_window')");
  }
}

// Nothing of an earlier frame shows through any scene: every cutscene,
// played from its start to its end (a scene stopped at a milestone is sent
// on), is drawn each second while a scene plays over two different grounds,
// and the two screens match everywhere. The screen is not cleared between frames,
// so a ground that showed would be the trail of the frame before.
TEST_F(CutsceneGolden, EveryScenePaintsTheWholeScreen) {
  std::ifstream in(assets + "/dialogs/cutscene.lua");
  std::stringstream text;
  text << in.rdbuf();
  AddDialog("assets/dialogs/cutscene.lua", text.str());
  const TRect screen(0, 0, 1024, 768);
  for (int number = 1; number <= 6; ++number) {
    SCOPED_TRACE(number);
    vars->SetItemCount(TString("cutscene"), number);
    Run("gEnded = false function CutsceneExit() gEnded = true end "
        "PushModal('cutscene_window') ReadFile('dialogs/cutscene.lua')");
    auto* window = dynamic_cast<cCutsceneWindow*>(Find("cutscene"));
    ASSERT_NE(window, nullptr);
    int shots = 0;
    for (int ms = 0; ms < 60000 && Global("gEnded") != "true"; ms += 50) {
      Step(window, 50);
      const int index = window->GetStageIndex();
      const bool playing = index >= 0 && index < static_cast<int>(window->GetStages().size());
      if (playing && window->GetStages()[index]->IsWaiting()) Run("CutsceneNext()");
      // The closing fade draws only the cover, darkening what stands.
      if (!playing || ms % 1000 != 0) continue;
      SCOPED_TRACE(ms);
      const rtest::Image red = Shoot(window, screen, TColor(1, 0, 0.5f, 1));
      const rtest::Image green = Shoot(window, screen, TColor(0, 1, 0.25f, 1));
      ASSERT_EQ(red.px.size(), green.px.size());
      int showing = 0;
      for (size_t i = 0; i < red.px.size(); ++i) showing += red.px[i] != green.px[i] ? 1 : 0;
      EXPECT_EQ(showing, 0) << "pixels of the ground show through";
      ++shots;
    }
    EXPECT_EQ(Global("gEnded"), "true") << "the cutscene came to its end";
    EXPECT_GE(shots, 2);
    Run("PopModal('cutscene_window')");
  }
}
