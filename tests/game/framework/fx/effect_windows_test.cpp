// Effect windows made from dialog tables: the effect window's parameters,
// start state and timer clock; the vertical progress bar's fill rule (NaN
// included) and its per-window script function; the texture scroller's
// start phase against Python's MT19937 seeded with the engine's fixed key.
#include "game/framework/fx/effect_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/files/file_index.h"
#include "engine/script/script.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/python_oracle.h"

namespace {

// Publishes whether it is active and which parameters it was given.
constexpr char kProbeFx[] = R"(
SetNumParticles(4)
function Update(seconds)
  if gActive then seen = "on" else seen = "off" end
end
)";

// Builds effect windows the way the game does, from Lua dialog tables run by MakeDialog, then
// finds them by name and checks the C++ objects behind them. SetUp adds the probe script as a
// memory file and registers the three window types, which has to happen before a table can name
// them. Time stands still except in Tick, which moves the manual clock and runs the platform's
// tasks once, so a test decides exactly when effects and scrollers step. Timers are shared through
// one manager that a test creates when it needs it and TearDown destroys.
class EffectWindows : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    // The array's size counts the closing zero byte, which is not part of the script text, hence
    // the minus one.
    AddMemoryFile(TString("fx/probe.lua"), kProbeFx, static_cast<unsigned long>(sizeof kProbeFx - 1));
    // These names are what the dialog tables call. They need not match ClassName():
    // "WndProgressVertical" makes a window that reports "cWndProgressV".
    script->AddWindowType(TString("WndFxSprite"), cWndFxSprite::GetCreator());
    script->AddWindowType(TString("WndProgressVertical"), cWndProgressV::GetCreator());
    script->AddWindowType(TString("WndTextureScroller"), cWndTextureScroller::GetCreator());
  }
  void TearDown() override {
    // Runs after each test, including those that never created a manager. A manager left over
    // would let the next test's windows find timers it did not add.
    cTimerManager::Destroy();
    fwtest::WindowTest::TearDown();
  }
};

TEST_F(EffectWindows, ClassNamesAndKindTests) {
  ASSERT_EQ(Lua("MakeDialog{ WndFxSprite{ name = 'fx' }, WndProgressVertical{ name = 'bar' },"
                " WndTextureScroller{ name = 'sc' } }"),
            "");
  struct Case {
    const char* name;
    const char* className;
    // The creator doubles as the identity of the class: the value registered with the script is
    // also the one IsKindOf compares.
    TWindowClassId own;
  } cases[] = {{"fx", "cWndFxSprite", cWndFxSprite::GetCreator()},
               {"bar", "cWndProgressV", cWndProgressV::GetCreator()},
               {"sc", "cWndTextureScroller", cWndTextureScroller::GetCreator()}};
  for (const Case& c : cases) {
    TWindow* w = Find(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_STREQ(w->ClassName(), c.className);
    EXPECT_TRUE(w->IsKindOf(c.own));
    EXPECT_TRUE(w->IsKindOf(TWindow::GetCreator()));
    // The negative checks matter as much as the positive ones: an IsKindOf that said yes to
    // everything would pass the two lines above.
    EXPECT_FALSE(w->IsKindOf(TText::GetCreator()));
  }
  EXPECT_FALSE(Find("fx")->IsKindOf(cWndProgressV::GetCreator()));
}

TEST_F(EffectWindows, ParametersByTypeUntilTheFirstMissingNumber) {
  ASSERT_EQ(Lua("MakeDialog{ WndFxSprite{ name = 'fx', file_name = 'fx/probe.lua',"
                " param_1 = { type = 'float', name = 'kSize', value = '2.5' },"
                " param_2 = { type = 'vec2', name = 'kDrift', value = '3, -4' },"
                " param_3 = { type = 'color', name = 'kTint', value = '255,0,51' },"
                " param_4 = { type = 'matrix', name = 'kOdd', value = '1' },"
                " param_5 = { type = 'float', name = '', value = '1' },"
                " param_6 = { type = 'float', name = 'kEmpty', value = '' },"
                " param_7 = { type = 'float', name = 'kSize', value = '7' },"
                " param_9 = { type = 'float', name = 'kLate', value = '9' } } }"),
            "");
  auto* w = FindAs<cWndFxSprite>("fx");
  ASSERT_NE(w, nullptr);
  const TFxParameterMap& p = w->GetParameters();
  // Tables 1 to 7 are read. 4, 5 and 6 are dropped, and 1 and 7 share the key kSize, which leaves
  // kSize, kDrift and kTint.
  EXPECT_EQ(p.size(), 3u) << "unknown types and empty fields are skipped, 9 is past the gap at 8";
  // A later table of the same name replaces the earlier one.
  ASSERT_NE(w->GetFloatParam(TString("kSize")), nullptr);
  EXPECT_EQ(w->GetFloatParam(TString("kSize"))->value, 7.0f);
  // The cast checks that 'vec2' chose the two-float parameter type. The value was written as '3,
  // -4', so a space after the comma is accepted too.
  auto drift = std::dynamic_pointer_cast<TParticleParam2>(p.at(TString("kDrift")));
  ASSERT_NE(drift, nullptr);
  EXPECT_EQ(drift->value.x, 3.0f);
  EXPECT_EQ(drift->value.y, -4.0f);
  auto tint = std::dynamic_pointer_cast<TParticleParamColor>(p.at(TString("kTint")));
  ASSERT_NE(tint, nullptr);
  // Channels are scaled from 0..255 to 0..1: 255 gives 1, and 51 / 255 gives 0.2, which a float
  // cannot hold exactly.
  EXPECT_FLOAT_EQ(tint->value[0], 1.0f);
  EXPECT_FLOAT_EQ(tint->value[1], 0.0f);
  EXPECT_FLOAT_EQ(tint->value[2], 0.2f);
  EXPECT_FLOAT_EQ(tint->value[3], 1.0f) << "alpha 255 when missing";
  // Only one-float parameters are handed out as floats.
  EXPECT_EQ(w->GetFloatParam(TString("kDrift")), nullptr);
  EXPECT_EQ(w->GetFloatParam(TString("kTint")), nullptr);
  EXPECT_EQ(w->GetFloatParam(TString("kLate")), nullptr);
  // The effect holds the same parameter objects: a written value reaches it.
  ASSERT_NE(w->GetSprite(), nullptr);
  // Compares the shared pointers, not the numbers in them, so an equal copy would fail here.
  EXPECT_EQ(w->GetSprite()->GetParameters().at(TString("kSize")), p.at(TString("kSize")));
  EXPECT_TRUE(Contains("unknown type \"matrix\""));
}

TEST_F(EffectWindows, StartStatePositionAndPreRoll) {
  ASSERT_EQ(Lua("MakeDialog{ WndFxSprite{ name = 'on', file_name = 'fx/probe.lua', effect_position = '12,34',"
                "  advance = 250.9 },"
                " WndFxSprite{ name = 'off', file_name = 'fx/probe.lua', start_activate = false },"
                " WndFxSprite{ name = 'none' } }"),
            "");
  auto* on = FindAs<cWndFxSprite>("on");
  auto* off = FindAs<cWndFxSprite>("off");
  auto* none = FindAs<cWndFxSprite>("none");
  ASSERT_TRUE(on && off && none);
  // 'on' sets no start_activate, so this is also the check that a window starts its effect by
  // default.
  EXPECT_EQ(on->GetSprite()->fxState, TFxSprite::kActive);
  // The fraction of 250.9 is cut off, not rounded. The time is still waiting as pre-roll because
  // the sprite has not been drawn yet.
  EXPECT_EQ(on->GetSprite()->GetPreRoll(), 250);
  // Row 2 of the matrix holds the translation, so effect_position ends up there.
  const TMat3& m = on->GetSprite()->GetDrawSpec().transform;
  EXPECT_EQ(m.m[2][0], 12.0f);
  EXPECT_EQ(m.m[2][1], 34.0f);
  EXPECT_EQ(off->GetSprite()->fxState, TFxSprite::kDeactivated);
  // The script of the deactivated one sees gActive false at its update.
  off->GetSprite()->Draw(TDrawSpec(), -1);
  // Effects move only once drawn, and the pool steps when 40 ms have passed. The global "seen" is
  // not set until the script's Update has run.
  Tick(40);
  Tick(40);
  lua_State* S = off->GetSprite()->GetSystem().GetState();
  EXPECT_EQ(script_test::Global(S, "seen"), "off");
  off->Start();
  EXPECT_EQ(off->GetSprite()->fxState, TFxSprite::kActive);
  off->Stop();
  EXPECT_EQ(off->GetSprite()->fxState, TFxSprite::kDeactivated);
  // Without a file: no effect, and Start, Stop and drawing do nothing.
  EXPECT_EQ(none->GetSprite(), nullptr);
  // GetSprite() is null for this window, so both calls have to cope without an effect, as does the
  // DrawTree below.
  none->Start();
  none->Stop();
  root->DrawTree(0);
}

TEST_F(EffectWindows, StartMovesThePoolOntoTheNamedTimerOnly) {
  // The timers have to exist before MakeDialog, since the windows start while they are made and
  // look their timer up then.
  cTimerManager* timers = cTimerManager::Create();
  cTimer* ui = timers->AddTimer(TString("ui"), TString("UI"));
  cTimer* control = timers->AddTimer(TString("control"), TString("control"));
  // Each window has an anim_pool of its own because the clock belongs to the pool. In a shared
  // pool, one window's switch would change the clock the others are checked against.
  ASSERT_EQ(Lua("MakeDialog{ WndFxSprite{ name = 'a', file_name = 'fx/probe.lua', anim_pool = 'pa',"
                "  timer_settings = { name = 'ui', category = 'UI' } },"
                " WndFxSprite{ name = 'b', file_name = 'fx/probe.lua', anim_pool = 'pb' },"
                " WndFxSprite{ name = 'c', file_name = 'fx/probe.lua', anim_pool = 'pc',"
                "  timer_settings = { name = 'nosuch', category = '' } } }"),
            "");
  auto* a = FindAs<cWndFxSprite>("a");
  auto* b = FindAs<cWndFxSprite>("b");
  auto* c = FindAs<cWndFxSprite>("c");
  ASSERT_TRUE(a && b && c);
  ASSERT_NE(a->GetSprite()->GetPool(), nullptr);
  EXPECT_EQ(a->GetSprite()->GetPool()->GetClock(), ui->GetClock());
  // No settings: the control timer, which exists here.
  EXPECT_EQ(b->GetTimerName(), TString("control"));
  EXPECT_EQ(b->GetSprite()->GetPool()->GetClock(), control->GetClock());
  // An empty category is "control"; no timer of that key leaves the clock.
  EXPECT_EQ(c->GetTimerCategory(), TString("control"));
  // The window has already started once by itself. Starting it again with the same unknown key
  // must still leave the clock alone.
  TClock* before = c->GetSprite()->GetPool()->GetClock();
  c->Start();
  EXPECT_EQ(c->GetSprite()->GetPool()->GetClock(), before);
  // Also shows that the switch made for 'a' stayed in its own pool.
  EXPECT_NE(before, ui->GetClock());
}

TEST_F(EffectWindows, ProgressFillsFromTheBottom) {
  ASSERT_EQ(
      Lua("MakeDialog{ WndProgressVertical{ name = 'bar', w = 60, h = 220, picture_back = 'test/60x220',"
          " picture_progress = 'test/40x200', progress_x = '10', progress_y = 10 } }"),
      "");
  auto* bar = FindAs<cWndProgressV>("bar");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->GetProgress(), nullptr);
  EXPECT_EQ(bar->GetProgressWidth(), 40);
  EXPECT_EQ(bar->GetProgressHeight(), 200);
  EXPECT_EQ(bar->GetProgress()->GetPosition().x, 10.0f);
  EXPECT_EQ(bar->GetProgress()->GetPosition().y, 10.0f);
  // The back picture sits at the middle of the 60 x 220 window (60 / 2 and 220 / 2), while the
  // progress picture sits at the progress_x and progress_y given, one as a string and one as a
  // number.
  EXPECT_EQ(bar->GetBack()->GetPosition().x, 30.0f);
  EXPECT_EQ(bar->GetBack()->GetPosition().y, 110.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // fraction -> first source row shown (and minus the draw offset)
  struct Case {
    float fraction;
    // Rows cut from the top of the 200: 200 * (1 - fraction), with the fraction held to 0..1. So
    // 0.25 hides 150, 1.7 counts as 1 and hides none, -1 counts as 0 and hides all. NaN counts as
    // empty, infinity as full.
    int hidden;
  } cases[] = {{0.25f, 150}, {1.7f, 0},   {-1.0f, 200}, {0.0f, 200},
               {1.0f, 0},    {0.5f, 100}, {nan, 200},   {std::numeric_limits<float>::infinity(), 0}};
  // One bar runs through all the cases in order. NaN comes after 0.5, so a fill that merely
  // ignored it would leave 100 hidden rows instead of 200.
  for (const Case& c : cases) {
    bar->_Fill(c.fraction);
    const TDrawSpec& spec = bar->GetProgress()->GetDrawSpec();
    // Source rect and offset have to change together: at 0.25 rows 150 to 200 are shown with an
    // offset of -150. Changing only one would shift the visible strip away from the bottom of the
    // bar.
    EXPECT_EQ(spec.sourceRect, TRect(0, c.hidden, 40, 200)) << c.fraction;
    EXPECT_EQ(spec.offset.x, 0.0f);
    EXPECT_EQ(spec.offset.y, static_cast<float>(-c.hidden)) << c.fraction;
    EXPECT_NE(spec.flags & TDrawSpec::kSourceRect, 0);
  }
  // Through the script function; 0/0 arrives as 0.
  ASSERT_EQ(Lua("bar_Fill(0.75)"), "");
  // 200 * (1 - 0.75) = 50 rows hidden.
  EXPECT_EQ(bar->GetProgress()->GetDrawSpec().sourceRect.top, 50);
  ASSERT_EQ(Lua("bar_Fill(0/0)"), "");
  EXPECT_EQ(bar->GetProgress()->GetDrawSpec().sourceRect.top, 200);
}

TEST_F(EffectWindows, ProgressStartFillAndMissingPictures) {
  ASSERT_EQ(Lua("MakeDialog{ WndProgressVertical{ name = 'unset', picture_progress = 'test/40x200' },"
                " WndProgressVertical{ name = 'half', picture_progress = 'test/40x200', fill_coef = '0.5' },"
                " WndProgressVertical{ name = 'nan', picture_progress = 'test/40x200', fill_coef = 'nan' },"
                " WndProgressVertical{ name = 'lost', picture_back = 'nowhere/back',"
                "  picture_progress = 'nowhere/bar', fill_coef = '1' },"
                " WndProgressVertical{ name = 'bare' } }"),
            "");
  EXPECT_EQ(FindAs<cWndProgressV>("unset")->GetProgress()->GetDrawSpec().sourceRect.top, 200)
      << "starts empty";
  EXPECT_EQ(FindAs<cWndProgressV>("half")->GetProgress()->GetDrawSpec().sourceRect.top, 100);
  EXPECT_EQ(FindAs<cWndProgressV>("nan")->GetProgress()->GetDrawSpec().sourceRect.top, 200);
  // Missing pictures: nothing to show, the function still works.
  auto* lost = FindAs<cWndProgressV>("lost");
  // With no picture the height is 0, so there are no rows for a fraction to hide or show.
  EXPECT_EQ(lost->GetProgressHeight(), 0);
  // An empty result means no script error: both windows have their fill function, though 'bare'
  // has no progress sprite at all.
  EXPECT_EQ(Lua("lost_Fill(0.5) bare_Fill(0.5)"), "");
  EXPECT_EQ(FindAs<cWndProgressV>("bare")->GetProgress(), nullptr);
  // Every window draws without a texture of its own.
  root->DrawTree(0);
  // Drawing must leave the renderer outside its 2D state, also when a window had nothing to draw.
  EXPECT_FALSE(TRenderer::GetInstance()->IsIn2dState());
}

TEST_F(EffectWindows, SameNamedBarsKeepTheirOwnFillFunction) {
  ASSERT_EQ(Lua("MakeDialog{ WndProgressVertical{ name = 'bar', picture_progress = 'test/40x200' } }"), "");
  TWindow* first = Find("bar");
  // Keeps the first window's function under another name, because making the second 'bar' replaces
  // the global bar_Fill.
  ASSERT_EQ(Lua("first = bar_Fill"), "");
  ASSERT_EQ(Lua("MakeDialog{ WndProgressVertical{ name = 'bar', picture_progress = 'test/40x100' } }"), "");
  TWindow* second = nullptr;
  // Both windows have the same name, so a lookup by name cannot tell them apart; the second is the
  // child that is not the first.
  for (TWindow* w : manager->GetTopModal()->GetChildren())
    if (w != first && w->GetName() == TString("bar")) second = w;
  ASSERT_NE(second, nullptr);
  // The first goes: the global keeps the second's function.
  TWindow::Destroy(first);
  ASSERT_EQ(Lua("bar_Fill(0.5)"), "");
  // The picture heights show whose function ran: half of the second bar's 100 rows is 50, half of
  // the first's 200 would be 100.
  EXPECT_EQ(static_cast<cWndProgressV*>(second)->GetProgress()->GetDrawSpec().sourceRect.top, 50);
  // A kept function of the gone window raises a script error.
  EXPECT_NE(Lua("first(0.5)"), "");
  TWindow::Destroy(second);
  // The global goes with the window that owns it, so destroying the first must not remove it but
  // destroying the second must.
  EXPECT_EQ(Global("bar_Fill"), "<nil>");
}

TEST_F(EffectWindows, ScrollerStartsAtTheFixedGeneratorsFirstOutput) {
  // Python's random module is MT19937 as well. It seeds from the integer's 32-bit words, and
  // getrandbits(32) returns one whole output, so the first call gives the generator's first
  // output.
  const auto out = thornmere_test::RunPython(
      "import random\n"
      "random.seed(0x5746fcb5e64897973e2019a7d4c4cf4b)\n"
      "print(random.getrandbits(32))\n");
  if (!out) GTEST_SKIP() << "no /usr/bin/python3";
  // A double holds every 32-bit integer exactly and a float does not, so the value is narrowed
  // only after scaling.
  const double first = std::stod(*out);
  const float u = static_cast<float>(first * cWndTextureScroller::kUnitScale);
  ASSERT_EQ(Lua("MakeDialog{ WndTextureScroller{ name = 'drift', w = 300, h = 80, tex_name = 'test/256x64',"
                "  scroll_speed = '20, 0' },"
                " WndTextureScroller{ name = 'still', w = 10, h = 10, tex_name = 'test/256x64' },"
                " WndTextureScroller{ name = 'set', w = 10, h = 10, tex_name = 'test/256x64',"
                "  scroll_speed = '20,0', start_offset = '5,6' },"
                " WndTextureScroller{ name = 'empty', w = 10, h = 10 } }"),
            "");
  auto* drift = FindAs<cWndTextureScroller>("drift");
  ASSERT_NE(drift->GetScroller(), nullptr);
  // 10 u seconds at 20 texels a second: 200 u, inside the 256 texels.
  EXPECT_FLOAT_EQ(drift->GetScroller()->GetOffset().x, 20.0f * (10.0f * u));
  EXPECT_EQ(drift->GetScroller()->GetOffset().y, 0.0f);
  EXPECT_EQ(drift->GetScroller()->size.x, 300.0f);
  EXPECT_EQ(drift->GetScroller()->size.y, 80.0f);
  EXPECT_EQ(drift->GetScroller()->speed.x, 20.0f);
  // Without scroll_speed the speed is zero, and a start phase of any length moves the picture by
  // nothing.
  EXPECT_EQ(FindAs<cWndTextureScroller>("still")->GetScroller()->GetOffset().x, 0.0f);
  // A given start_offset takes the place of the random phase: the result is exactly 5 and 6
  // although the speed is 20.
  EXPECT_EQ(FindAs<cWndTextureScroller>("set")->GetScroller()->GetOffset().x, 5.0f);
  EXPECT_EQ(FindAs<cWndTextureScroller>("set")->GetScroller()->GetOffset().y, 6.0f);
  // No tex_name means no scroller at all, unlike a name whose file is missing, which still gives a
  // scroller with a null texture.
  EXPECT_EQ(FindAs<cWndTextureScroller>("empty")->GetScroller(), nullptr);
  root->DrawTree(0);
  EXPECT_FALSE(TRenderer::GetInstance()->IsIn2dState());
}

TEST_F(EffectWindows, MissingFilesAndTexturesDrawNothingAndStillWork) {
  cTimerManager* timers = cTimerManager::Create();
  timers->AddTimer(TString("ui"), TString("UI"));
  ASSERT_EQ(Lua("MakeDialog{ WndFxSprite{ name = 'lost', file_name = 'fx/nowhere.lua', advance = 100,"
                "  timer_settings = { name = 'ui', category = 'UI' } },"
                " WndTextureScroller{ name = 'bare', w = 50, h = 50, tex_name = 'nowhere/tex', scroll_speed "
                "= '5,5' } }"),
            "");
  auto* lost = FindAs<cWndFxSprite>("lost");
  ASSERT_NE(lost, nullptr);
  ASSERT_NE(lost->GetSprite(), nullptr) << "made, though its script did not load";
  // The window already started active, so it is stopped first; otherwise the check for kActive
  // would pass even if Start did nothing. A sprite whose script did not load has no pool, so Start
  // has no clock to switch here.
  lost->Stop();
  lost->Start();
  EXPECT_EQ(lost->GetSprite()->fxState, TFxSprite::kActive);
  auto* bare = FindAs<cWndTextureScroller>("bare");
  ASSERT_NE(bare->GetScroller(), nullptr);
  EXPECT_EQ(bare->GetScroller()->GetTexture(), nullptr);
  // 200 ms in steps of 40, so the scroller's task runs over a moving scroller that has no texture.
  for (int i = 0; i < 5; ++i) Tick(40);
  root->DrawTree(0);
  EXPECT_FALSE(TRenderer::GetInstance()->IsIn2dState());
}

TEST_F(EffectWindows, ScrollerTaskFollowsAnExistingTimerOnly) {
  cTimerManager* timers = cTimerManager::Create();
  cTimer* ui = timers->AddTimer(TString("ui"), TString("UI"));
  ASSERT_EQ(Lua("MakeDialog{ WndTextureScroller{ name = 'a', w = 10, h = 10, tex_name = 'test/64x64',"
                "  timer_settings = { name = 'ui', category = 'UI' } } }"),
            "");
  ASSERT_NE(FindTextureScrollerTask(), nullptr);
  // The scrollers are moved by one common task, so the timer settings of a single window set the
  // clock for all of them.
  EXPECT_EQ(FindTextureScrollerTask()->GetClock(), ui->GetClock());
  ASSERT_EQ(Lua("MakeDialog{ WndTextureScroller{ name = 'b', w = 10, h = 10, tex_name = 'test/64x64',"
                "  timer_settings = { name = 'gone', category = 'UI' } } }"),
            "");
  // 'b' names a timer that does not exist. The task keeps the clock it got from 'a' and does not
  // fall back to another.
  EXPECT_EQ(FindTextureScrollerTask()->GetClock(), ui->GetClock());
}

}  // namespace
