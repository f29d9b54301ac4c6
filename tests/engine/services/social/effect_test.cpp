// The social screens' effect sprite, its particle functions and its three
// window types: fMod's remainder table (the divisor of 0 or less included),
// child effects made by CreateFx acting as a group, updates gated by the
// first draw, the animation that drives dFrame on the sprite's own clock,
// the effect window on its modal window's clock, the stretched picture's
// size, and the text entry's hint clearing, typing sounds and enable window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/particles/particle_system.h"
#include "engine/platform/platform.h"
#include "engine/render/animated_sprite.h"
#include "engine/script/lua_wrappers.h"
#include "engine/services/social/social_fx.h"
#include "engine/services/social/social_manager.h"
#include "engine/services/social/social_widgets.h"
#include "engine/ui/modal_window.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

namespace {

using namespace CWFacebook;

// ---- fMod --------------------------------------------------------------------------

TEST(SocialFMod, RemainderTable) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float a, b, expected;
  } cases[] = {
      {7.5f, 2.0f, 1.5f},
      {6.0f, 2.0f, 0.0f},
      {2.0f, 2.0f, 2.0f},
      {1.0f, 2.0f, 1.0f},
      {-3.0f, 2.0f, -3.0f},  // not above the divisor: unchanged
      {5.0f, 0.0f, 5.0f},    // a divisor of 0 would never bring a down
      {5.0f, -1.0f, 5.0f},
      {-0.5f, -1.0f, -0.5f},
      {3.0e9f, 1.0f, 0.0f},  // the quotient passes what an int holds
      {1.0e30f, 7.0f, std::fmod(1.0e30f, 7.0f)},
      {1.0e30f, 1.0e-30f, -1},  // checked for range below: must end
      {inf, 2.0f, inf},
      {1.0f, inf, 1.0f},
  };
  for (const Case& c : cases) {
    const float r = FMod::Compute(c.a, c.b);
    if (c.expected == -1) {
      EXPECT_TRUE(r >= 0 && r <= c.b) << c.a << " " << c.b << " -> " << r;
    } else {
      EXPECT_FLOAT_EQ(r, c.expected) << c.a << " " << c.b;
    }
  }
  EXPECT_TRUE(std::isnan(FMod::Compute(std::nanf(""), 2.0f)));
}

TEST(SocialFMod, EvaluateNeedsTwoOneFloatOperands) {
  struct Case {
    int argCount;
    uint8_t size0, size1;
    bool ok;
  } cases[] = {{2, 1, 1, true}, {1, 1, 0, false}, {3, 1, 1, false}, {2, 2, 1, false}, {2, 1, 2, false}};
  for (const Case& c : cases) {
    TParticleEvalContext context;
    context.Reset();
    const float values[] = {7.5f, 2.0f, 9.0f, 1.0f};
    const uint8_t sizes[] = {c.size0, c.size1, 1};
    // Lay out the operands as the compiler would push them.
    int offset = 0;
    for (int i = 0; i < c.argCount; ++i) {
      for (int k = 0; k < sizes[i]; ++k) context.scratch[offset + k] = values[(offset + k) % 4];
      offset += sizes[i];
    }
    context.stack.SetSizes(0, sizes, c.argCount);
    context.nextFree = c.argCount;
    context.SetArgs(c.argCount);
    FMod mod;
    TParticleValueBuffer particle;
    EXPECT_EQ(mod.Evaluate(particle, context), c.ok) << c.argCount << " " << int(c.size0) << int(c.size1);
    if (c.ok) {
      EXPECT_FLOAT_EQ(context.scratch[0], 1.5f);
    }
  }
}

TEST(SocialEmitters, StartValuesSizesAndIdentities) {
  TEmitterLocus locus;
  TEmitterUp up;
  TEmitterFrame frame;
  FMod mod;
  EXPECT_EQ(locus.value, TVec2(400, 300));
  EXPECT_EQ(up.value, TVec2(0, -1));
  EXPECT_EQ(frame.value, 0.0f);
  EXPECT_STREQ(locus.GetClassName(), "TEmitterLocus");
  EXPECT_STREQ(up.GetClassName(), "TEmitterUp");
  EXPECT_STREQ(frame.GetClassName(), "TEmitterFrame");
  EXPECT_STREQ(mod.GetClassName(), "FMod");
  EXPECT_EQ(locus.GetResultSize(0, nullptr), 2);
  EXPECT_EQ(up.GetResultSize(0, nullptr), 2);
  EXPECT_EQ(frame.GetResultSize(0, nullptr), 1);
  EXPECT_EQ(mod.GetResultSize(2, nullptr), 1);
  EXPECT_TRUE(locus.IsKindOf(&TEmitterLocus::ClassId));
  EXPECT_TRUE(locus.IsKindOf(&TParticleFunction::ClassId));
  EXPECT_FALSE(locus.IsKindOf(&TEmitterUp::ClassId));
  EXPECT_TRUE(mod.IsKindOf(&FMod::ClassId));
  EXPECT_FALSE(frame.IsKindOf(&FMod::ClassId));
}

// ---- effect sprites -----------------------------------------------------------------

// One particle per update, holding fMod(7.5, 2), the emitter and dFrame.
constexpr char kProbe[] = R"(
pR = Allocate(1)
pL = Allocate(2)
pF = Allocate(1)
SetNumParticles(16)
pR:Init(fMod(7.5, 2))
pL:Init(dLocus)
pF:Init(dFrame)
updates = 0
function Update(seconds)
  updates = updates + 1
  CreateParticles(1)
end
)";

// A group of two probes; the second below the first.
constexpr char kGroup[] = R"(
CreateFx{spec = "probe.lua", x = 10, y = 20}
CreateFx{spec = "probe.lua", x = -5, y = 7.9, layer = -2.7}
hasCreateFx = CreateFx ~= nil
function Update(seconds) groupUpdates = (groupUpdates or 0) + 1 end
)";

// Makes a child at its first update (after the window placed it).
constexpr char kLate[] = R"(
made = false
function Update(seconds)
  if not made then
    made = true
    CreateFx{spec = "probe.lua"}
  end
end
)";

// Makes itself as its own child, without end.
constexpr char kSelfish[] = "CreateFx{spec = 'selfish.lua'}\nfunction Update(s) end\n";

double FxGlobal(TFxSprite& sprite, const char* name) {
  lua_State* L = sprite.GetSystem().GetState();
  TLuaStackGuard guard(L);
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  return lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? 1 : 0) : lua_tonumber(L, -1);
}

// The floats of the first live particle's member run.
std::vector<float> FirstParticle(TFxSprite& sprite) {
  const TParticleCollection& c = sprite.GetSystem().GetCollection();
  const int i = c.FirstLive();
  if (i < 0) return {};
  const float* run = c.Run(i);
  return std::vector<float>(run, run + c.GetFloatsPerParticle());
}

class SocialFxTest : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &clock_;
    scope_.UseFileIndex().UsePlatform(options);
    Register("fx/probe.lua", kProbe);
    Register("fx/group.lua", kGroup);
    Register("fx/late.lua", kLate);
    Register("fx/selfish.lua", kSelfish);
  }
  static void Register(const char* name, const char* text) {
    AddMemoryFile(TString(name), text, static_cast<unsigned long>(std::char_traits<char>::length(text)));
  }
  // The member floats after the built-in ones (position, colour, scale, frame...).
  static int Base(TFxSprite& sprite) {
    return sprite.GetSystem().GetStride() - 4;  // pR, pL (2), pF
  }

  TManualTimeSource clock_{1000};
  TScopedPlatformTimeSource time_{&clock_};
  thornmere_test::TEngineScope scope_;
};

TEST_F(SocialFxTest, ScriptsBuildRemainderNodesAndReadTheEmitter) {
  auto fx = TFxSprite::Create(0, "fx/probe.lua", true);
  ASSERT_EQ(fx->GetFileName(), TString("fx/probe.lua")) << LogText();
  fx->GetDrawSpec().transform.SetRow(2, TVec3(30, 40, 1));
  fx->Draw(TDrawSpec(TVec2(100, 200)), -1);
  EXPECT_EQ(fx->GetLocus().value, TVec2(130, 240));
  EXPECT_EQ(fx->GetUp().value, TVec2(0, -1));
  fx->Update(10);
  const auto p = FirstParticle(*fx);
  ASSERT_FALSE(p.empty());
  const int base = Base(*fx);
  EXPECT_FLOAT_EQ(p[base], 1.5f);
  EXPECT_FLOAT_EQ(p[base + 1], 130);
  EXPECT_FLOAT_EQ(p[base + 2], 240);
  EXPECT_FLOAT_EQ(p[base + 3], 0);
}

TEST_F(SocialFxTest, UpdatesWaitForTheFirstDrawAndStopWhileHiddenButTheClockMoves) {
  auto fx = TFxSprite::Create(0, "fx/probe.lua", true);
  // step -> (draw first, visible, updates counted so far, clock time)
  struct Step {
    bool draw, visible;
    int ms;
    double updates;
    uint32_t clock;
  } steps[] = {{false, true, 40, 0, 40},
               {false, true, 20, 0, 60},
               {true, true, 20, 1, 80},
               {false, false, 20, 1, 100},
               {false, true, 30, 2, 130}};
  for (const Step& s : steps) {
    fx->SetVisible(s.visible);
    if (s.draw) fx->Draw(TDrawSpec(), -1);
    fx->Update(s.ms);
    EXPECT_EQ(FxGlobal(*fx, "updates"), s.updates) << s.clock;
    EXPECT_EQ(fx->GetClock().GetTime(), s.clock);
  }
}

TEST_F(SocialFxTest, ChildEffectsFormAGroupThatOnlyItsChildrenDraw) {
  auto fx = TFxSprite::Create(0, "fx/group.lua", true);
  ASSERT_EQ(fx->GetChildEffects().size(), 2u) << LogText();
  EXPECT_EQ(FxGlobal(*fx, "hasCreateFx"), 1);
  fx->SetParticleOffset(TVec3(5, 6, 0));
  // child -> translation, layer (truncated), sprite child of the group
  struct Expect {
    TVec2 at;
    int layer;
  } expect[] = {{TVec2(10, 20), 0}, {TVec2(-5, 7.9f), -2}};
  for (int i = 0; i < 2; ++i) {
    TFxSprite& child = *fx->GetChildEffects()[i];
    EXPECT_EQ(child.GetDrawSpec().transform.m[2][0], expect[i].at.x);
    EXPECT_EQ(child.GetDrawSpec().transform.m[2][1], expect[i].at.y);
    EXPECT_EQ(child.GetLayer(), expect[i].layer);
    EXPECT_EQ(child.GetParent(), fx.get());
    EXPECT_EQ(child.GetParticleOffset(), TVec3(5, 6, 0));
    // Children are not offered CreateFx.
    EXPECT_EQ(FxGlobal(child, "hasCreateFx"), 0);
  }
  fx->Draw(TDrawSpec(TVec2(100, 0)), -1);
  for (int i = 0; i < 3; ++i) fx->Update(10);
  // The group's own script is never updated; each child made three particles.
  EXPECT_EQ(FxGlobal(*fx, "groupUpdates"), 0);
  EXPECT_EQ(fx->GetSystem().GetParticleCount(), 0);
  for (const auto& child : fx->GetChildEffects()) {
    EXPECT_EQ(child->GetSystem().GetParticleCount(), 3);
    EXPECT_TRUE(child->IsDrawn());
  }
  // The children's emitters lie where the group's draw put them.
  EXPECT_EQ(fx->GetChildEffects()[0]->GetLocus().value, TVec2(110, 20));
  EXPECT_EQ(fx->GetChildEffects()[1]->GetLocus().value, TVec2(95, 7.9f));
}

TEST_F(SocialFxTest, AChildMadeLaterDrawsAtItsParentsOffset) {
  auto fx = TFxSprite::Create(0, "fx/late.lua", true);
  fx->SetParticleOffset(TVec3(30, 40, 0));
  fx->Draw(TDrawSpec(), -1);
  fx->Update(10);
  ASSERT_EQ(fx->GetChildEffects().size(), 1u);
  EXPECT_EQ(fx->GetChildEffects()[0]->GetParticleOffset(), TVec3(30, 40, 0));
}

TEST_F(SocialFxTest, BadFilesAndRunawayNestingEndQuietly) {
  auto missing = TFxSprite::Create(0, "fx/none.lua", true);
  EXPECT_TRUE(missing->GetFileName().IsEmpty());
  missing->Draw(TDrawSpec(), -1);
  missing->Update(20);
  EXPECT_EQ(missing->GetSystem().GetParticleCount(), 0);
  EXPECT_TRUE(Contains("does not load")) << LogText();

  // A script that makes itself: only the sprite that was offered CreateFx
  // makes a child (children are not offered it), so the chain stops at one.
  auto selfish = TFxSprite::Create(0, "fx/selfish.lua", true);
  ASSERT_EQ(selfish->GetChildEffects().size(), 1u);
  EXPECT_TRUE(selfish->GetChildEffects()[0]->GetChildEffects().empty());
}

TEST_F(SocialFxTest, CreateFxAfterItsSpriteIsGoneDoesNothing) {
  auto fx = TFxSprite::Create(0, "", true);
  lua_State* L = fx->GetSystem().GetState();
  ASSERT_NE(L, nullptr);
  // Keep the function, drop the sprite, then call it from another state's copy.
  auto other = TFxSprite::Create(0, "", true);
  lua_State* L2 = other->GetSystem().GetState();
  lua_pushstring(L, "CreateFx");
  lua_rawget(L, LUA_GLOBALSINDEX);
  ASSERT_TRUE(lua_iscfunction(L, -1));
  lua_CFunction f = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  fx.reset();
  // The same native with a gone sprite as its upvalue.
  lua_pushlightuserdata(L2, reinterpret_cast<void*>(0x10));
  lua_pushcclosure(L2, f, 1);
  lua_newtable(L2);
  lua_pushstring(L2, "spec");
  lua_pushstring(L2, "probe.lua");
  lua_rawset(L2, -3);
  EXPECT_EQ(lua_pcall(L2, 1, 0, 0), 0);
  EXPECT_TRUE(other->GetChildEffects().empty());
  EXPECT_TRUE(Contains("is gone")) << LogText();
}

// The shipped samples: assets/fx/social_sparks.lua groups two glows, each of
// which plays assets/fx/social_pulse.xml on its own clock (150 ms a frame).
class SocialFxSamples : public SocialFxTest {
 protected:
  void SetUp() override {
    SocialFxTest::SetUp();
    for (const auto& entry :
         std::filesystem::directory_iterator(thornmere_test::BuildDir() + "/bin/assets/fx")) {
      const std::string name = "fx/" + entry.path().filename().string();
      AddFileIndexEntry(TString(name.c_str()), TString(entry.path().string().c_str()));
    }
  }
  void RunTasks() { scope_.Platform()->GetTaskList().DoAll(0); }
};

TEST_F(SocialFxSamples, TheAnimationDrivesTheFrameOnTheSpritesOwnClock) {
  auto fx = TFxSprite::Create(0, "fx/social_glow.lua", true);
  ASSERT_FALSE(fx->GetFileName().IsEmpty()) << LogText();
  ASSERT_NE(fx->GetAnimation(), nullptr);
  fx->Draw(TDrawSpec(), -1);
  EXPECT_EQ(fx->GetFrame().value, 0);
  // Platform time alone does not move it: the sprite's clock does.
  clock_.Advance(1000);
  RunTasks();
  fx->Draw(TDrawSpec(), -1);
  EXPECT_EQ(fx->GetFrame().value, 0);
  // clock ms given to Update -> frame (150 ms each, frames 0..3 in a loop)
  struct Step {
    int ms;
    float frame;
  } steps[] = {{150, 1}, {150, 2}, {150, 3}, {150, 0}, {150, 1}};
  for (const Step& s : steps) {
    fx->Update(s.ms);
    RunTasks();
    fx->Draw(TDrawSpec(), -1);
    EXPECT_EQ(fx->GetFrame().value, s.frame) << fx->GetClock().GetTime();
  }
}

TEST_F(SocialFxSamples, TheSparksSampleIsAGroupOfTwoGlows) {
  auto fx = TFxSprite::Create(0, "fx/social_sparks.lua", true);
  ASSERT_EQ(fx->GetChildEffects().size(), 2u) << LogText();
  fx->Draw(TDrawSpec(), -1);
  for (int i = 0; i < 10; ++i) fx->Update(20);
  EXPECT_EQ(fx->GetSystem().GetParticleCount(), 0);
  for (const auto& child : fx->GetChildEffects()) {
    EXPECT_GT(child->GetSystem().GetParticleCount(), 0);
    EXPECT_NE(child->GetAnimation(), nullptr);
  }
}

// ---- windows ------------------------------------------------------------------------

class SocialWindows : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    RegisterEffectWindowTypes(script.get());
    AddMemoryFile(TString("fx/probe.lua"), kProbe, static_cast<unsigned long>(sizeof kProbe - 1));
  }
  void Open(const std::string& body) {
    AddDialog("social.lua", "MakeDialog{ Window{ name = 'panel', w = 400, h = 300, " + body + " } }");
    Run("return function() DoModal('social.lua') end");
    ASSERT_EQ(manager->GetModalStack().size(), 2u) << LogText();
  }
  TModalWindow* Modal() { return static_cast<TModalWindow*>(manager->GetTopModal()); }
  // Moves the test clock and lets the modal window's tasks run.
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    Idle();
  }
};

TEST_F(SocialWindows, TheEffectWindowRunsOnItsModalWindowsClock) {
  Open(
      "FBFXWindow{ name = 'fx', w = 200, h = 100, fx = 'fx/probe.lua', posx = 30, posy = 40,"
      " spriteflags = 1 }");
  auto* window = dynamic_cast<TFXWindow*>(Find("fx"));
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetEffect(), nullptr);
  TFxSprite& fx = *window->GetEffect();
  EXPECT_EQ(fx.GetParticleOffset(), TVec3(30, 40, 0));
  EXPECT_EQ(fx.GetDrawSpec().flags & 1, 1);
  EXPECT_TRUE(window->IsKindOf(TWindow::GetCreator()));
  EXPECT_STREQ(window->ClassName(), "TFXWindow");
  fx.Draw(TDrawSpec(), -1);
  // The first firing only takes the start time.
  Tick(20);
  ASSERT_NE(window->GetLastTime(), 0u);
  EXPECT_EQ(FxGlobal(fx, "updates"), 0);
  const uint32_t start = fx.GetClock().GetTime();
  Tick(20);
  Tick(20);
  EXPECT_EQ(fx.GetClock().GetTime() - start, 40u);
  EXPECT_EQ(FxGlobal(fx, "updates"), 2);
  // A paused modal window pauses the effect.
  Modal()->GetClock().Pause();
  Tick(100);
  EXPECT_EQ(fx.GetClock().GetTime() - start, 40u);
  Modal()->GetClock().Start();
  Tick(20);
  EXPECT_EQ(fx.GetClock().GetTime() - start, 60u);
  // A modal clock set back gives no step at all (not four billion
  // milliseconds): that firing only takes the new base.
  // (The firings are called directly: the timer itself waits for the
  // clock to come back to its due time.)
  Modal()->GetClock().SetTime(5);
  EXPECT_TRUE(window->Update());
  EXPECT_EQ(fx.GetClock().GetTime() - start, 60u);
  clock.Advance(20);
  EXPECT_TRUE(window->Update());
  EXPECT_EQ(fx.GetClock().GetTime() - start, 80u);
}

TEST_F(SocialWindows, TheStretchedPictureTakesItsSizeFromTheStyle) {
  Open("FBBitmap{ name = 'pic', x = 5, y = 6, w = 120, h = 80 }, FBBitmap{ name = 'none' }");
  auto* pic = dynamic_cast<TImageFB*>(Find("pic"));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->GetRect(), TRect(5, 6, 125, 86));
  EXPECT_EQ(Find("none")->GetRect().right - Find("none")->GetRect().left, 0);
  EXPECT_TRUE(pic->IsKindOf(TImage::GetCreator()));
  EXPECT_TRUE(pic->IsKindOf(TWindow::GetCreator()));
  EXPECT_TRUE(pic->GetFlags() & kWindowPass1);
  EXPECT_STREQ(pic->ClassName(), "TImageFB");
}

class SocialTextEdit : public SocialWindows {
 protected:
  void OpenEntry(bool clearInitial, const char* enable = "post") {
    Open(std::string("FBTextEdit{ name = 'entry', w = 200, h = 24, length = 20, label = 'say hello', ") +
         "clearinitial = " + (clearInitial ? "true" : "false") + ", enablewindow = '" + enable +
         "' }, Window{ name = 'box', Button{ name = 'post', w = 40, h = 20 } }");
    entry = dynamic_cast<TTextEditFB*>(Find("entry"));
    ASSERT_NE(entry, nullptr);
    post = Find("post");
    post->SetVisible(false);
  }
  std::string Text() { return entry->GetText().CStr(); }
  void Type(const char* text) {
    for (const char* p = text; *p; ++p) entry->OnText(TString(p, 1));
  }
  void Backspace() { entry->OnText(TString("\b")); }

  TTextEditFB* entry = nullptr;
  TWindow* post = nullptr;
};

TEST_F(SocialTextEdit, IdentityFocusAndTheHintCleared) {
  OpenEntry(true);
  EXPECT_TRUE(entry->IsKindOf(TTextEdit::GetCreator()));
  EXPECT_TRUE(entry->IsKindOf(TText::GetCreator()));
  EXPECT_TRUE(entry->IsKindOf(TWindow::GetCreator()));
  EXPECT_STREQ(entry->ClassName(), "TTextEditFB");
  EXPECT_EQ(Modal()->GetFocusChild(), entry);
  EXPECT_FALSE(entry->IsCleared());
  EXPECT_EQ(Text(), "say hello");
  // A control character the entry ignores leaves the hint.
  entry->OnText(TString("\x01"));
  EXPECT_EQ(Text(), "say hello");
  // The first key goes into the emptied entry.
  Type("h");
  EXPECT_EQ(Text(), "h");
  EXPECT_TRUE(entry->IsCleared());
  Type("i");
  EXPECT_EQ(Text(), "hi");
}

TEST_F(SocialTextEdit, TheFirstClickClearsTheHintAndLaterClicksDoNot) {
  OpenEntry(true);
  const TPoint inside(3, 3);
  EXPECT_TRUE(entry->OnMouseUp(&inside));
  EXPECT_EQ(Text(), "");
  Type("ab");
  entry->OnMouseUp(&inside);
  EXPECT_EQ(Text(), "ab");
}

TEST_F(SocialTextEdit, WithoutClearInitialTheHintStays) {
  OpenEntry(false);
  EXPECT_TRUE(entry->IsCleared());
  Type("!");
  EXPECT_EQ(Text(), "say hello!");
}

TEST_F(SocialTextEdit, TheEnableWindowFollowsWhetherTheEntryHoldsText) {
  OpenEntry(true);
  // action -> text afterwards, enable window shown
  struct Step {
    const char* type;  // typed, or "\b" for a backspace
    const char* text;
    bool shown;
  } steps[] = {{"", "", false},  // a backspace on the hint: cleared, nothing to delete
               {"a", "a", true},  {"b", "ab", true}, {"c", "abc", true}, {"\b", "ab", true},
               {"\b", "a", true}, {"\b", "", false}, {"\b", "", false}};
  for (const Step& s : steps) {
    if (std::string(s.type) == "\b" || std::string(s.type).empty())
      Backspace();
    else
      Type(s.type);
    EXPECT_EQ(Text(), s.text);
    EXPECT_EQ(post->IsVisible(), s.shown) << "after '" << s.type << "' -> '" << s.text << "'";
  }
  // Delete at the start of one character, and a click after clearing, keep it right.
  Type("x");
  ASSERT_TRUE(post->IsVisible());
  entry->OnKeyDown(0x24, 0);  // Home: not an edit
  entry->OnKeyDown(0x82, 0);  // Left
  entry->OnKeyDown(0xFF, 0);  // Delete
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(post->IsVisible());
}

TEST_F(SocialTextEdit, AnUnknownEnableWindowChangesNothing) {
  OpenEntry(true, "nowhere");
  Type("abc");
  EXPECT_EQ(Text(), "abc");
  EXPECT_FALSE(post->IsVisible());
}

TEST_F(SocialTextEdit, TypingSoundNumbersStayBetweenOneAndFourAndMissingSoundsAreSkipped) {
  OpenEntry(false, "");
  // The generator's doubles, four bins: every bin is hit and none is outside.
  int seen[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 400; ++i) {
    entry->SetText(TString());
    Type("k");
    const int n = entry->GetLastSoundNumber();
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 4);
    ++seen[n];
  }
  for (int n = 1; n <= 4; ++n) EXPECT_GT(seen[n], 50) << n;
  // No sound files here: the characters went in all the same, logged once per sound.
  EXPECT_EQ(Text(), "k");
  const std::string log = LogText();
  size_t count = 0;
  for (size_t at = log.find("typing sound"); at != std::string::npos; at = log.find("typing sound", at + 1))
    ++count;
  EXPECT_EQ(count, 4u) << log;
}

// ---- registration -------------------------------------------------------------------

TEST_F(SocialWindows, TheManagerRegistersTheTypesOnlyWhenTheModuleIsOn) {
  for (const bool on : {false, true}) {
    SetConfig("facebook", on ? "1" : "0");
    script->DoLuaString("FBFXWindow = nil FBBitmap = nil FBTextEdit = nil");
    TFacebookManager::GetInstance()->Initialize("1", "k", "", nullptr, 0);
    for (const char* type : {"FBFXWindow", "FBBitmap", "FBTextEdit"})
      EXPECT_EQ(Global(type) != "<nil>", on) << type << " on=" << on;
    TFacebookManager::Shutdown();
  }
}

}  // namespace
