// Cutscene stages and the cutscene and movie scene windows on a manual clock,
// over a scratch asset tree whose curves are straight lines (a fade from 0 at
// t0 to 255 at t1 has the value 255 (t - t0) / (t1 - t0)): stage time,
// milestones and restarts; the elements read from their sections (alignment,
// blend, flip, atlas frames, parents in any letter case, missing parents and
// loops); the window's cutscene choice, forced and locked stages, the first
// update, stage changes, Skip and the closing fade, the modal check, the
// ending's script call, a cutscene opened by another's ending; the movie
// windows without a movie host and with a scripted one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/window_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/shell/cutscenes/cutscene_stage.h"
#include "game/shell/cutscenes/cutscene_window.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/fake_embed_provider.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A straight curve through the points (x, y) of the list.
std::string Line(const std::string& name, std::vector<std::pair<float, float>> points) {
  std::string s = "<Curve name=\"" + name +
                  "\" left_extension=\"Constant\" right_extension=\"Constant\" point_count=\"" +
                  std::to_string(points.size()) + "\">";
  for (size_t i = 0; i < points.size(); ++i)
    s += "<Point" + std::to_string(i + 1) + " position=\"" + std::to_string(points[i].first) + "," +
         std::to_string(points[i].second) + "\" left_anchor=\"0,0\" right_anchor=\"0,0\"/>";
  return s + "</Curve>";
}

const std::string kCurves = "<Curves><Folder name=\"st\">" + Line("fade", {{0, 0}, {2, 255}}) +
                            Line("late", {{1, 0}, {3, 255}}) + Line("long", {{0, 255}, {10, 255}}) +
                            "<Folder name=\"pic\">" + Line("x", {{0, 10}, {2, 30}}) +
                            Line("y", {{0, 5}, {2, 5}}) + "</Folder></Folder></Curves>";
const std::string kFade = "<Curves>" + Line("disappear_fade", {{0, 255}, {1, 0}}) + "</Curves>";

// A stage file: the fade curve and milestones, then any sections.
std::string StageIni(const std::string& fade, const std::string& milestones, const std::string& rest = "") {
  std::string s = "[COMMON]\ncurve_file = cs/curves.xml\ncurve_fade = " + fade + "\n[MILESTONES]\n";
  int n = 1;
  std::string m = milestones;
  while (!m.empty()) {
    const size_t comma = m.find(',');
    s += std::to_string(n++) + " = " + m.substr(0, comma) + "\n";
    m = comma == std::string::npos ? "" : m.substr(comma + 1);
  }
  return s + rest;
}

struct RecordingCover : iCutsceneCover {
  std::vector<float> values;
  void SetFadeAlpha(float value) override { values.push_back(value); }
};

class Cutscenes : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    WriteFile(folder / "cs/curves.xml", kCurves);
    WriteFile(folder / "cutscenes/fade.xml", kFade);
    // Stages: a, b (two seconds each, b stops at 0.5 s), c (ten seconds).
    WriteFile(folder / "cs/a.ini", StageIni("st.fade", ""));
    WriteFile(folder / "cs/b.ini", StageIni("st.fade", "0.5"));
    WriteFile(folder / "cs/c.ini", StageIni("st.long", ""));
    WriteFile(folder / "cutscenes/config.ini",
              "[FADE]\nimageName = test/64x64\n"
              "[CUTSCENE_1]\nstage_1 = cs/a.ini\nstage_2 = cs/b.ini\n"
              "[CUTSCENE_2]\nstage_1 = cs/c.ini\n"
              "[CUTSCENE_3]\nstage_1 = cs/a.ini\nstage_2 = cs/c.ini\nstage_3 = cs/b.ini\n"
              "[CUTSCENE_4]\nstage_1 = cs/a.ini\nstage_3 = cs/b.ini\n");
    WriteFile(folder / "ui/atlas.xml",
              "<sequence><img name=\"atlas.png\"/><framelist>"
              "<frame name=\"leaf\" x=\"16\" y=\"8\" w=\"20\" h=\"12\"/></framelist></sequence>");
    fs::copy_file(folder / "test/256x64.png", folder / "ui/atlas.png", fs::copy_options::overwrite_existing);
    ScanAssetDirectory(TString(folder.string().c_str()), ".");
    cResourceManager::CreateWithTable({});
    TXmlNode config;
    vars = cContextManager::CreateFrom(config, L);
    timers = cTimerManager::Create();
    RegisterCutsceneWindows(manager.get());
    Run("gExits = 0 function CutsceneExit() gExits = gExits + 1 end");
  }
  void TearDown() override {
    manager.reset();
    cTimerManager::Destroy();
    cContextManager::Destroy();
    cResourceManager::Destroy();
    fwtest::WindowTest::TearDown();
  }
  void Set(const char* name, int value) { vars->SetItemCount(TString(name), value); }
  int Exits() { return std::stoi(script_test::Global(L, "gExits")); }

  // A cutscene dialog in a modal named "cutscene_window" with both buttons.
  cCutsceneWindow* Open(const std::string& style = "") {
    Run("PushModal('cutscene_window') MakeDialog{ name = 'cutscene_window', Cutscene{ name = 'cs', w = 800, "
        "h = 600," +
        style +
        " Button{ name = 'btn_next', w = 10, h = 10 }, Button{ name = 'btn_skip', w = 10, h = 10 } } }");
    return FindAs<cCutsceneWindow>("cs");
  }
  // One update dt ms after the last: the "main" timer takes the time, then
  // the window updates (as its 10 ms timer would).
  void Update(TWindow* window, uint32_t ms) {
    clock.Advance(ms);
    if (cTimer* t = timers->GetTimer(TString("main"), TString("UI"))) t->Update();
    window->Update();
  }
  // Pops the modal window of that name; the windows go at the next idle.
  void Close(const char* name) {
    Run(std::string("DoPopModal('") + name + "')");
    manager->HandleEvent(wtest::Event(kEventIdle));
  }
  bool Shown(const char* name) { return Find(name) && Find(name)->IsVisible(); }

  cContextManager* vars = nullptr;
  cTimerManager* timers = nullptr;
};

// ---- stages -------------------------------------------------------------------------

TEST_F(Cutscenes, StageTimeMilestonesAndRestarts) {
  struct Case {
    const char* what;
    std::string ini;
    std::function<void(cCutsceneStage&, const char*)> run;
  } cases[] = {
      {"a milestone at the starting time stops the first update", StageIni("st.late", "1"),
       [](cCutsceneStage& s, const char* w) {
         EXPECT_FLOAT_EQ(s.GetTime(), 1.0f) << w << ": the time starts at the fade's first point";
         EXPECT_FALSE(s.Advance(0.1f)) << w;
         EXPECT_TRUE(s.IsWaiting()) << w;
         EXPECT_FLOAT_EQ(s.GetTime(), 1.0f) << w;
         EXPECT_FALSE(s.Advance(0.5f)) << w << ": waiting, nothing moves";
         EXPECT_FLOAT_EQ(s.GetTime(), 1.0f) << w;
         s.Resume();
         EXPECT_NEAR(s.GetTime(), 1.001f, 1e-6) << w << ": 1 ms past the milestone";
         EXPECT_FALSE(s.Advance(0.1f)) << w;
         EXPECT_FALSE(s.IsWaiting()) << w << ": the same milestone is behind";
       }},
      {"milestones in file order, not by value", StageIni("st.long", "5,3"),
       [](cCutsceneStage& s, const char* w) {
         s.Advance(6.0f);
         EXPECT_FLOAT_EQ(s.GetTime(), 5.0f) << w;
         s.Resume();
         s.Advance(1.0f);
         EXPECT_FALSE(s.IsWaiting()) << w << ": 3 lies behind";
         EXPECT_NEAR(s.GetTime(), 6.001f, 1e-5) << w;
       }},
      {"Start runs from 0 though the fade begins later", StageIni("st.late", ""),
       [](cCutsceneStage& s, const char* w) {
         s.Advance(0.5f);
         s.Start();
         EXPECT_FLOAT_EQ(s.GetTime(), 0.0f) << w;
       }},
      {"Resume of a stage that does not wait still moves 1 ms", StageIni("st.fade", ""),
       [](cCutsceneStage& s, const char* w) {
         s.Resume();
         EXPECT_FLOAT_EQ(s.GetTime(), 0.001f) << w;
       }},
      {"a milestone before the end wins over the end", StageIni("st.fade", "1.5"),
       [](cCutsceneStage& s, const char* w) {
         EXPECT_FALSE(s.Advance(3.0f)) << w;
         EXPECT_TRUE(s.IsWaiting()) << w;
         EXPECT_FLOAT_EQ(s.GetTime(), 1.5f) << w;
       }},
      {"a milestone past the end: the stage ends and waits", StageIni("st.fade", "2.5"),
       [](cCutsceneStage& s, const char* w) {
         EXPECT_TRUE(s.Advance(3.0f)) << w;
         EXPECT_TRUE(s.IsWaiting()) << w;
         EXPECT_FLOAT_EQ(s.GetTime(), 2.0f) << w;
       }},
      {"no fade curve: the stage lasts no time", StageIni("st.nothing", ""),
       [](cCutsceneStage& s, const char* w) {
         EXPECT_TRUE(s.Advance(0.1f)) << w;
         EXPECT_FLOAT_EQ(s.GetTime(), 0.0f) << w;
       }},
      {"no fade curve, a milestone at 0 still stops it", StageIni("", "0"),
       [](cCutsceneStage& s, const char* w) {
         EXPECT_TRUE(s.Advance(0.1f)) << w;
         EXPECT_TRUE(s.IsWaiting()) << w;
       }},
      {"milestones end at the first gap", StageIni("st.long", "1") + "3 = 2\n",
       [](cCutsceneStage& s, const char* w) { EXPECT_EQ(s.GetMilestones(), std::vector<float>{1.0f}) << w; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "cs/case" + std::to_string(n++) + ".ini";
    WriteFile(folder / name, c.ini);
    ScanAssetDirectory(TString(folder.string().c_str()), ".");
    RecordingCover cover;
    cCutsceneStage stage(&cover);
    stage.Load(TString(name.c_str()));
    c.run(stage, c.what);
  }
  EXPECT_TRUE(Contains("no fade curve \"st.nothing\""));
}

TEST_F(Cutscenes, FadeValuesReachTheCoverAlongTheCurve) {
  RecordingCover cover;
  cCutsceneStage stage(&cover);
  stage.Load(TString("cs/a.ini"));
  for (int i = 0; i < 4; ++i) stage.Advance(0.5f);
  ASSERT_EQ(cover.values.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(cover.values[i], 255.0f * 0.5f * (i + 1) / 2.0f, 0.6f) << i;
}

TEST_F(Cutscenes, ElementsFromTheirSections) {
  WriteFile(
      folder / "cs/elements.ini",
      StageIni("st.fade", "",
               "[PICTURE_1]\npicture = test/64x64\nadditive = 1\nflip = 1\ninfinite = 1\ncurve_tag = st.pic\n"
               "[PICTURE_2]\npicture = test/64x64\nadditive = 2\nparent = text_1\nlayer = -1\n"
               "[PICTURE_3]\natlasName = ui/atlas\npicture = some/dir/leaf.png\nparent = Picture_1\n"
               "[PICTURE_4]\npicture = test/64x64\nparent = picture_5\n"
               "[PICTURE_5]\npicture = test/64x64\nparent = PICTURE_4\n"
               "[PICTURE_6]\npicture = test/64x64\nparent = picture_6\n"
               "[PICTURE_7]\npicture = test/64x64\nparent = nobody\n"
               "[PICTURE_9]\npicture = test/64x64\n"
               "[TEXT_1]\nalign_hor = Right\nalign_ver = CENTER\nline_height = 31\nwidth = 300\nheight = 40\n"
               "[TEXT_2]\ncolor = 255, 0, 0\nalign_ver = bottom\nalign_hor = center\nparent = PICTURE_3\n"));
  ScanAssetDirectory(TString(folder.string().c_str()), ".");
  cCutsceneStage stage;
  stage.Load(TString("cs/elements.ini"));
  const auto& p = stage.GetPictures();
  const auto& t = stage.GetTexts();
  ASSERT_EQ(p.size(), 7u) << "PICTURE_8 is missing: PICTURE_9 is not read";
  ASSERT_EQ(t.size(), 2u);
  // Blend, flip and the endless curve.
  EXPECT_EQ(p[0]->GetBlendMode(), 2);
  EXPECT_NE(p[0]->GetWrappedSpec().flags & TDrawSpec::kMirrorX, 0);
  EXPECT_TRUE(p[0]->IsCurveInfinite());
  EXPECT_FLOAT_EQ(p[0]->GetPosition().x, 10.0f) << "put at the start of its curve at once";
  EXPECT_EQ(p[1]->GetBlendMode(), 0) << "additive 2 is the normal blend";
  // The atlas frame is the picture's file name without ".png".
  EXPECT_TRUE(p[2]->HasSourceRect());
  EXPECT_EQ(p[2]->GetSourceRect(), TRect(16, 8, 36, 20));
  // The tree: the stage holds 1, 9 and text 1; 1 holds 3; 3 holds text 2;
  // text 1 holds 2 (a text may be a picture's parent).
  EXPECT_EQ(p[0]->GetParent(), &stage);
  EXPECT_EQ(p[6]->GetParent(), nullptr) << "7 names nobody";
  EXPECT_EQ(p[2]->GetParent(), p[0].get()) << "parent names match in any letter case";
  EXPECT_EQ(p[1]->GetParent(), t[0].get());
  EXPECT_EQ(t[1]->GetParent(), p[2].get());
  // Loops are left unattached: 4 hangs below 5, then 5 would hang below 4.
  EXPECT_EQ(p[3]->GetParent(), p[4].get());
  EXPECT_EQ(p[4]->GetParent(), nullptr);
  EXPECT_EQ(p[5]->GetParent(), nullptr) << "a picture naming itself";
  EXPECT_TRUE(Contains("PICTURE_5 would hang below itself"));
  EXPECT_TRUE(Contains("PICTURE_6 would hang below itself"));
  EXPECT_TRUE(Contains("PICTURE_7 names no element \"nobody\""));
  // Texts: alignment in any letter case, colour (opaque black by default).
  EXPECT_EQ(t[0]->GetAlignment() & 0xF, TTextGraphic::kAlignRight | TTextGraphic::kAlignVCenter);
  EXPECT_EQ(t[1]->GetAlignment() & 0xF, TTextGraphic::kAlignCenter | TTextGraphic::kAlignBottom);
  EXPECT_EQ(t[0]->GetBoxWidth(), 300u);
  EXPECT_EQ(t[0]->GetTextGraphic().GetFontSize(), 31);
  EXPECT_EQ(t[0]->GetTextGraphic().GetColor(), TColor(0, 0, 0, 1));
  EXPECT_EQ(t[1]->GetTextGraphic().GetColor(), TColor(1, 0, 0, 1));
  // A drawn tree with a loop left out draws (and so ends).
  stage.Advance(1.0f);
  EXPECT_FLOAT_EQ(p[0]->GetPosition().x, 20.0f) << "half way along x 10 -> 30";
}

// ---- the cutscene window -------------------------------------------------------------

TEST_F(Cutscenes, WindowChoosesItsCutsceneAndFirstStage) {
  struct Case {
    int cutscene, forced, forcedStage;
    size_t stages;
    int index;
    bool locked;
  } cases[] = {
      {2, 0, 0, 1, 0, false},   // "cutscene" alone, from the first stage
      {2, 3, 2, 3, 1, true},    // forced: cutscene 3 from its second stage, locked
      {1, 3, 0, 3, 0, false},   // forced without a stage: from the first
      {1, 3, -1, 3, -2, true},  // a negative stage lies outside the list
      {1, 4, 0, 1, 0, false},   // the list ends at the first missing number
      {7, 0, 0, 0, 0, false},   // no such section: no stages
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cutscene << " " << c.forced << " " << c.forcedStage);
    Set("cutscene", c.cutscene);
    Set("force_cutscene", c.forced);
    Set("force_cutscene_stage", c.forcedStage);
    cCutsceneWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetStages().size(), c.stages);
    EXPECT_EQ(w->GetStageIndex(), c.index);
    EXPECT_EQ(w->IsStageLocked(), c.locked);
    EXPECT_FLOAT_EQ(w->GetCoverAlpha(), 1.0f) << "an opaque cover at the start";
    EXPECT_EQ(cCutsceneWindow::GetCurrent(), w);
    Close("cutscene_window");
  }
}

TEST_F(Cutscenes, StagesPlayInTurnThenTheClosingFadeCallsTheExitOnce) {
  Set("cutscene", 1);
  cCutsceneWindow* w = Open();
  ASSERT_NE(w, nullptr);
  const auto& stages = w->GetStages();
  Update(w, 10);  // the first update only begins
  EXPECT_FLOAT_EQ(stages[0]->GetTime(), 0.0f);
  Update(w, 1000);
  EXPECT_NEAR(stages[0]->GetTime(), 1.0f, 1e-4);
  EXPECT_NEAR(w->GetCoverAlpha(), 1.0f - 127.5f / 255.0f, 1e-3);
  // Stage a ends: b starts in the same update; "btn_next" follows a.
  Update(w, 1500);
  EXPECT_EQ(w->GetStageIndex(), 1);
  EXPECT_FALSE(Shown("btn_next"));
  // b stops at its milestone: "btn_next" shows; CutsceneNext goes on.
  Update(w, 700);
  EXPECT_TRUE(stages[1]->IsWaiting());
  EXPECT_TRUE(Shown("btn_next"));
  Update(w, 700);
  EXPECT_NEAR(stages[1]->GetTime(), 0.5f, 1e-4) << "waiting: nothing moves";
  Run("CutsceneNext()");
  Update(w, 100);
  EXPECT_FALSE(Shown("btn_next"));
  Update(w, 2000);  // b ends: the closing fade follows
  EXPECT_TRUE(w->IsInExitFade());
  Update(w, 500);
  EXPECT_NEAR(w->GetCoverAlpha(), 1.0f - 127.5f / 255.0f, 1e-3) << "half way along disappear_fade";
  EXPECT_FALSE(Shown("btn_next"));
  EXPECT_FALSE(Shown("btn_skip"));
  EXPECT_EQ(Exits(), 0);
  Update(w, 600);
  EXPECT_EQ(Exits(), 1);
  EXPECT_TRUE(w->HasEnded());
  EXPECT_FLOAT_EQ(w->GetCoverAlpha(), 1.0f) << "the fade's value 0: opaque";
  Update(w, 600);
  EXPECT_EQ(Exits(), 1);
}

TEST_F(Cutscenes, SkipLockedStagesAndTheModalCheck) {
  // A locked stage replays from 0 until Skip.
  Set("force_cutscene", 1);
  Set("force_cutscene_stage", 1);
  cCutsceneWindow* w = Open();
  ASSERT_NE(w, nullptr);
  Update(w, 10);
  Update(w, 2500);
  EXPECT_EQ(w->GetStageIndex(), 0);
  EXPECT_FLOAT_EQ(w->GetStages()[0]->GetTime(), 0.0f) << "restarted";
  Update(w, 300);
  // Another modal on top: nothing moves, no time is made up afterwards.
  const float before = w->GetStages()[0]->GetTime();
  Run("PushModal('other')");
  Update(w, 500);
  EXPECT_FLOAT_EQ(w->GetStages()[0]->GetTime(), before);
  Run("DoPopModal('other')");
  Update(w, 100);
  EXPECT_NEAR(w->GetStages()[0]->GetTime(), before + 0.1f, 1e-4);
  // Skip in the middle: the closing fade from its start.
  Run("CutsceneSkip()");
  Update(w, 250);
  EXPECT_NEAR(w->GetCoverAlpha(), 0.25f, 1e-3);
  Update(w, 800);
  EXPECT_EQ(Exits(), 1);
}

TEST_F(Cutscenes, NoStagesOrNoClosingCurveEndAtOnce) {
  // A negative forced stage: only the cover; Skip ends it.
  Set("force_cutscene", 1);
  Set("force_cutscene_stage", -1);
  cCutsceneWindow* w = Open();
  Update(w, 10);
  Update(w, 5000);
  EXPECT_EQ(Exits(), 0);
  Run("CutsceneNext() CutsceneSkip()");
  Update(w, 1100);
  EXPECT_EQ(Exits(), 1);
  Close("cutscene_window");
  // No section: the closing fade runs from the first update.
  Set("force_cutscene", 0);
  Set("cutscene", 9);
  w = Open();
  Update(w, 500);
  Update(w, 600);
  EXPECT_EQ(Exits(), 2);
  Close("cutscene_window");
  // Without "disappear_fade" the closing fade ends at its first step.
  fs::remove(folder / "cutscenes/fade.xml");
  cResourceManager::Destroy();
  ScanAssetDirectory(TString(folder.string().c_str()), ".");
  cResourceManager::CreateWithTable({});
  w = Open();
  Update(w, 10);
  EXPECT_EQ(Exits(), 3);
  EXPECT_TRUE(Contains("no curve \"disappear_fade\""));
}

// An ending that opens the next cutscene makes the new window before the old
// one goes: the new one stays current and its stages fade its own cover.
TEST_F(Cutscenes, AnEndingThatOpensAnotherCutsceneKeepsTheNewOneCurrent) {
  Set("cutscene", 9);
  Run("function CutsceneExit() gExits = gExits + 1 SetItemCount('cutscene', 1) "
      "ClearModalChildren() MakeDialog{ name = 'cutscene_window', Cutscene{ name = 'second', w = 800, h = "
      "600 } } end");
  cCutsceneWindow* first = Open();
  Update(first, 10);
  Update(first, 1100);
  EXPECT_EQ(Exits(), 1);
  manager->HandleEvent(wtest::Event(kEventIdle));  // the first window goes
  cCutsceneWindow* second = FindAs<cCutsceneWindow>("second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cCutsceneWindow::GetCurrent(), second);
  Update(second, 10);
  Update(second, 1000);
  EXPECT_NEAR(second->GetCoverAlpha(), 1.0f - 127.5f / 255.0f, 1e-3) << "stage a of cutscene 1 at 1 s";
}

// ---- movies -----------------------------------------------------------------------

TEST_F(Cutscenes, MovieWindowsWithoutAHostEndAtTheirFirstUpdate) {
  for (const char* kind : {"FlashScene", "Cutscene"}) {
    SCOPED_TRACE(kind);
    const int before = Exits();
    Run(std::string("PushModal('m') MakeDialog{ ") + kind +
        "{ name = 'movie', flash = 'movies/none.swf' } }");
    TWindow* w = Find("movie");
    ASSERT_NE(w, nullptr);
    w->Update();
    EXPECT_EQ(Exits(), before + 1);
    w->Update();
    EXPECT_EQ(Exits(), before + 1) << "once";
    Close("m");
  }
  EXPECT_TRUE(Contains("the movie \"movies/none.swf\" cannot play here"));
  // Without a movie file the scene plays nothing and never ends by itself.
  Run("PushModal('m') MakeDialog{ FlashScene{ name = 'still' } }");
  Find("still")->Update();
  EXPECT_EQ(Exits(), 2);
}

TEST_F(Cutscenes, MovieThatPlaysHasTheScreenEndsOnceAfterItStopsAndADeletedWindowStopsIt) {
  thornmere_test::TFakeEmbedProvider embed;
  embed.Install();
  embed.properties["Playing"] = true;
  WriteFile(folder / "movies/intro.swf", "movie");
  const std::string movie = (folder / "movies/intro.swf").string();
  Run("PushModal('m') MakeDialog{ FlashScene{ name = 'movie', flash = '" + movie + "' } }");
  auto* scene = FindAs<cWndFlashScene>("movie");
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->HasMovie());
  scene->Update();
  scene->Update();
  EXPECT_EQ(Exits(), 0);
  embed.properties["Playing"] = false;
  scene->Update();
  EXPECT_EQ(Exits(), 1);
  EXPECT_FALSE(scene->HasMovie());
  scene->Update();
  EXPECT_EQ(Exits(), 1);
  Close("m");
  // Deleted while playing: the host goes, no ending is called.
  embed.properties["Playing"] = true;
  Run("PushModal('m2') MakeDialog{ Cutscene{ name = 'moviecut', flash = '" + movie + "' } }");
  ASSERT_NE(FindAs<cCutsceneWindow>("moviecut"), nullptr);
  cCutsceneWindow* cut = FindAs<cCutsceneWindow>("moviecut");
  EXPECT_TRUE(cut->IsMovieMode());
  EXPECT_EQ(embed.liveControls, 1);
  // The movie has the screen while it plays: the windows draw no frame,
  // however they ask for one, until the window with the movie goes.
  const int scenes = device->Count("BeginScene");
  for (int i = 0; i < 3; ++i) {
    Update(cut, 100);
    manager->Invalidate();
    manager->HandleEvent(wtest::Event(kEventIdle));
  }
  EXPECT_TRUE(manager->IsSuspended());
  EXPECT_EQ(device->Count("BeginScene"), scenes);
  Close("m2");
  EXPECT_EQ(embed.liveControls, 0);
  EXPECT_EQ(Exits(), 1);
  EXPECT_FALSE(manager->IsSuspended());
  clock.Advance(100);
  manager->HandleEvent(wtest::Event(kEventIdle));
  EXPECT_GT(device->Count("BeginScene"), scenes) << "the windows draw again";
}

}  // namespace
