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

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/render/renderer.h"
#include "engine/ui/string_table.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "game/shell/cutscenes/cutscene_window.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"
#include "tests/support/text_contrast.h"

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
    // The game's window types, as the game registers them at start (the
    // dialog's buttons show the hand).
    RegisterFrameworkWindows(manager.get());
    RegisterCutsceneWindows(manager.get());
    // The captions and the buttons read as the game shows them.
    std::ifstream in(assets + "/strings.xml", std::ios::binary);
    strings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    AddMemoryFile("strings.xml", strings.data(), static_cast<unsigned long>(strings.size()));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    manager->SetTranslateLabels(true);
    Run("function CutsceneExit() end");
  }
  void TearDown() override {
    SetStringTable(nullptr);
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
  std::string strings;
  TStringTable table;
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

namespace {

// A colour as the screen holds it (0xRRGGBB, channels rounded).
uint32_t Packed(const TColor& c) {
  auto channel = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Where a caption's text box lies on the screen as it was last drawn: its
// spec composed up the stage's tree, the box's anchor (set by the
// alignment) on that point, the box scaled with it.
TRect CaptionBox(cTextFx& text) {
  TDrawSpec spec = text.GetDrawSpec();
  for (TSprite* up = text.GetParent(); up; up = up->GetParent()) spec.Compose(spec, up->GetDrawSpec());
  const float scale = std::hypot(spec.transform.m[0][0], spec.transform.m[0][1]);
  const int left = static_cast<int>(std::lround(spec.transform.m[2][0] - text.GetAnchor().x));
  const int top = static_cast<int>(std::lround(spec.transform.m[2][1] - text.GetAnchor().y));
  return TRect(left, top, left + static_cast<int>(std::lround(text.GetBoxWidth() * scale)),
               top + static_cast<int>(std::lround(text.GetBoxHeight() * scale)));
}

// One caption on the screen: the frame with it and the same frame without.
struct CaptionShot {
  cTextFx* caption;
  TVec2 place;  // where it stood
  TRect box;
  rtest::Image shown, behind;
  std::vector<std::pair<std::string, TRect>> buttons;  // the dialog's buttons, by name, where they lie
};

// The cutscene's two buttons, "Skip" and "Next", where they lie on the
// screen: a scene may stop and show "Next" under any caption it shows.
std::vector<std::pair<std::string, TRect>> ButtonPlaces(TWindow* window) {
  std::vector<std::pair<std::string, TRect>> places;
  for (const char* name : {"btn_skip", "btn_next"})
    if (TWindow* button = window->FindChild(TString(name), -1))
      places.emplace_back(name, button->GetScreenRect());
  return places;
}

// The caption's box lies on the screen, its words are not cut, what it draws
// lies in its box and clear of the dialog's buttons, and its colour stands
// out by 4.5 : 1 from every pixel of the picture behind the words.
void JudgeCaption(const CaptionShot& shot) {
  cTextFx& caption = *shot.caption;
  const std::string words = caption.GetTextGraphic().GetText().CStr();
  SCOPED_TRACE(words);
  const TRect& box = shot.box;
  const TRect screen(0, 0, shot.shown.width, shot.shown.height);
  EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= screen.right && box.bottom <= screen.bottom)
      << "box " << box.left << "," << box.top << " " << box.right << "," << box.bottom;
  const TTextGraphic* drawn = caption.GetTextGraphic().CutToFit(box.Height(), 1.0f, 0);
  EXPECT_EQ(std::string(drawn->GetText().CStr()), words) << "the words are cut";
  TRect ink(screen.right, screen.bottom, 0, 0);
  for (int y = 0; y < screen.bottom; ++y)
    for (int x = 0; x < screen.right; ++x)
      if (shot.shown.At(x, y) != shot.behind.At(x, y))
        ink = TRect(std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                    std::max(ink.bottom, y + 1));
  ASSERT_LT(ink.left, ink.right) << "the caption draws nothing";
  EXPECT_TRUE(ink.left >= box.left && ink.top >= box.top && ink.right <= box.right &&
              ink.bottom <= box.bottom)
      << "drawn " << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom
      << " outside its box";
  EXPECT_EQ(shot.buttons.size(), 2u) << "the dialog's Skip and Next buttons";
  for (const auto& [name, button] : shot.buttons) {
    const bool apart = ink.right <= button.left || button.right <= ink.left || ink.bottom <= button.top ||
                       button.bottom <= ink.top;
    EXPECT_TRUE(apart) << "drawn " << ink.left << "," << ink.top << " " << ink.right << "," << ink.bottom
                       << " over " << name << " at " << button.left << "," << button.top << " "
                       << button.right << "," << button.bottom;
  }
  const double colour = textcontrast::Luminance(Packed(caption.GetTextGraphic().GetColor()));
  double worst = 100.0;
  uint32_t worstPixel = 0;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x)
      if (const double c = textcontrast::Contrast(colour, textcontrast::Luminance(shot.behind.At(x, y)));
          c < worst) {
        worst = c;
        worstPixel = shot.behind.At(x, y) & 0xFFFFFFu;
      }
  EXPECT_GE(worst, 4.5) << "against " << std::hex << worstPixel;
}

}  // namespace

// Nothing of an earlier frame shows through any scene: every cutscene,
// played from its start to its end (a scene stopped at a milestone is sent
// on), is drawn each second while a scene plays over two different grounds,
// and the two screens match everywhere. The screen is not cleared between frames,
// so a ground that showed would be the trail of the frame before.
//
// And every caption can be read: once a caption is fully shown (no cover,
// its alpha whole, standing still), and again at each later second it is,
// its box lies on the screen, its words are not cut, what it draws lies in
// its box and clear of the Skip and Next buttons, and its colour stands out
// by 4.5 : 1 from every pixel of the picture behind the words (the scene
// drawn without it). A caption drawn under a picture or over a button, or a
// light caption over a light patch of the scene, is the fault this catches. The words of the buttons a
// waiting scene shows stand out from their buttons and fit them.
TEST_F(CutsceneGolden, EveryScenePaintsTheWholeScreen) {
  std::ifstream in(assets + "/dialogs/cutscene.lua");
  std::stringstream text;
  text << in.rdbuf();
  AddDialog("assets/dialogs/cutscene.lua", text.str());
  const TRect screen(0, 0, 1024, 768);
  int buttonsMeasured = 0;
  // Every cutscene the game ships: the sections CUTSCENE_1, CUTSCENE_2, ...
  // of cutscenes/config.ini (the list ends at the first missing number).
  std::ifstream config(assets + "/cutscenes/config.ini");
  std::stringstream configText;
  configText << config.rdbuf();
  int shipped = 0;
  while (configText.str().find("[CUTSCENE_" + std::to_string(shipped + 1) + "]") != std::string::npos)
    ++shipped;
  ASSERT_GT(shipped, 0) << "no cutscene in cutscenes/config.ini";
  for (int number = 1; number <= shipped; ++number) {
    SCOPED_TRACE(number);
    vars->SetItemCount(TString("cutscene"), number);
    Run("gEnded = false function CutsceneExit() gEnded = true end "
        "PushModal('cutscene_window') ReadFile('dialogs/cutscene.lua')");
    auto* window = dynamic_cast<cCutsceneWindow*>(Find("cutscene"));
    ASSERT_NE(window, nullptr);

    std::set<const cTextFx*> measured;
    std::vector<CaptionShot> taken;
    std::map<const cTextFx*, TVec2> lastPlace;  // of the current stage's captions, one update ago
    int lastIndex = -1;
    int shots = 0;
    for (int ms = 0; ms < 60000 && Global("gEnded") != "true"; ms += 50) {
      Step(window, 50);
      // The shots of one update ago count where their captions stood still.
      for (const CaptionShot& shot : taken)
        if (shot.caption->GetPosition() == shot.place) {
          JudgeCaption(shot);
          measured.insert(shot.caption);
        }
      taken.clear();
      const int index = window->GetStageIndex();
      const bool playing = index >= 0 && index < static_cast<int>(window->GetStages().size());
      const cCutsceneStage* stage = playing ? window->GetStages()[index].get() : nullptr;
      if (index != lastIndex) lastPlace.clear();
      lastIndex = index;
      if (stage && stage->IsWaiting()) {
        const rtest::Image shown = Shoot(window, screen);
        std::vector<TText*> words;
        textcontrast::VisibleTexts(window, &words);
        EXPECT_FALSE(words.empty());
        for (TText* label : words) {
          SCOPED_TRACE(label->GetText().CStr());
          const TRect box = label->GetScreenRect();
          EXPECT_GE(textcontrast::TextInkContrast(shown, label), 4.5);
          const TRect need = label->MeasureText();
          EXPECT_TRUE(need.Height() <= box.Height() && need.Width() <= box.Width());
          EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= screen.right &&
                      box.bottom <= screen.bottom);
          ++buttonsMeasured;
        }
        Run("CutsceneNext()");
      }
      const bool second = ms % 1000 == 0;
      // Drawn each second while a scene plays over two grounds (below); the
      // captions' shots are drawn over the first of them.
      const TColor red(1, 0, 0.5f, 1), green(0, 1, 0.25f, 1);
      std::optional<rtest::Image> overRed;
      if (playing && second) overRed = Shoot(window, screen, red);
      // A caption fully shown (no cover, its alpha whole) that did not move
      // since the last update, or has just come on: shot now, judged once
      // the next update finds it where it was. Each is shot the first time
      // and at each second it is shown so.
      const bool uncovered = stage && !window->IsInExitFade() && window->GetCoverAlpha() < 0.002f;
      for (const auto& caption : stage ? stage->GetTexts() : std::vector<std::shared_ptr<cTextFx>>()) {
        const TVec2 place = caption->GetPosition();
        const auto last = lastPlace.find(caption.get());
        const bool still = last == lastPlace.end() || last->second == place;
        lastPlace[caption.get()] = place;
        if (!uncovered || !still || caption->GetAlpha() < 0.998f) continue;
        if (!second && measured.count(caption.get())) continue;
        CaptionShot shot{
            caption.get(), place, TRect(), overRed ? *overRed : Shoot(window, screen, red), {}, {}};
        shot.box = CaptionBox(*caption);
        shot.buttons = ButtonPlaces(window);
        caption->SetVisible(false);
        shot.behind = Shoot(window, screen, red);
        caption->SetVisible(true);
        taken.push_back(std::move(shot));
      }
      // The closing fade draws only the cover, darkening what stands.
      if (!playing || !second) continue;
      SCOPED_TRACE(ms);
      const rtest::Image overGreen = Shoot(window, screen, green);
      ASSERT_EQ(overRed->px.size(), overGreen.px.size());
      int showing = 0;
      for (size_t i = 0; i < overGreen.px.size(); ++i) showing += overRed->px[i] != overGreen.px[i] ? 1 : 0;
      EXPECT_EQ(showing, 0) << "pixels of the ground show through";
      ++shots;
    }
    EXPECT_EQ(Global("gEnded"), "true") << "the cutscene came to its end";
    EXPECT_GE(shots, 2);
    for (const auto& stage : window->GetStages())
      for (const auto& caption : stage->GetTexts())
        EXPECT_TRUE(measured.count(caption.get()))
            << "\"" << caption->GetTextGraphic().GetText().CStr() << "\" was never fully shown";
    Run("PopModal('cutscene_window')");
  }
  EXPECT_GT(buttonsMeasured, 0) << "no scene waited with its buttons shown";
}
