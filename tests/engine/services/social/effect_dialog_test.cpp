// The sample dialog of the social effect widgets (assets/dialogs/
// social_effects.lua) run from the asset folder beside the binaries: the
// entry's hint, typing clicks and post button; and the dialog drawn
// headless on the OpenGL device (Mesa llvmpipe under the offscreen video
// driver) on a stepped manual clock with a seeded particle generator,
// against a reviewed golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/particles/particle_system.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderer.h"
#include "engine/services/social/social_fx.h"
#include "engine/services/social/social_widgets.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound_manager.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/ui/text_edit.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/text_contrast.h"

namespace {

using namespace CWFacebook;

// The dialog's rectangle on the 800 x 600 screen (320 x 240, centred).
constexpr int kLeft = 240, kTop = 180, kWidth = 320, kHeight = 240;
constexpr uint32_t kSeed = 2027;

class SocialEffectsDialog : public wlib::LibraryTest {
 protected:
  void Open(bool gl) {
    if (gl) {
      scope.UseHost(&host).UseHiddenGlWindow().UseAssetManager();
    } else {
      scope.UseHost(&host).UseRecordingDevice(nullptr, nullptr).UseAssetManager();
    }
    LibraryTest::SetUp();
    renderer = scope.OpenDisplay(800, 600);
    ASSERT_NE(renderer, nullptr);
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    RegisterRenderAssetLoaders();
    // The sound asset loader alone: no platform here makes a sound manager,
    // and none made later in this process should get one from this test.
    InstallSound();
    TPlatform::SetSoundMaker({});
    RegisterEffectWindowTypes(script.get());
    root->SetClearColor(TColor(0, 0, 0.25f, 1));
    root->SetAlwaysClear(true);
    // The particle generator is shared while a system lives: keep one, so
    // that the seed holds for the dialog's effects.
    keeper = std::make_unique<TLuaParticleSystem>();
    TLuaParticleSystem::SeedSharedRandom(kSeed);
    Run("return function() result = DoModal('dialogs/social_effects.lua') end");
    ASSERT_EQ(manager->GetModalStack().size(), 2u) << LogText();
    entry = dynamic_cast<TTextEditFB*>(Find("message"));
    ASSERT_NE(entry, nullptr);
  }
  void SetUp() override {}
  void TearDown() override {
    keeper.reset();
    LibraryTest::TearDown();
  }
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    Idle();
  }
  // Hides every text window and text edit below w.
  static void HideText(TWindow* w) {
    for (TWindow* c : w->GetChildren()) {
      if (c->CastToText() || dynamic_cast<TTextEdit*>(c)) c->SetVisible(false);
      HideText(c);
    }
  }
  rtest::Image Shoot() {
    manager->Invalidate();
    Tick(20);
    TDxDisplayHandler* h = renderer->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    rtest::Image shot;
    shot.width = kWidth;
    shot.height = kHeight;
    TGfxLockedRect locked;
    TGfxRect area{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    EXPECT_EQ(dev->Lock(back, &area, &locked), kGfxOk);
    if (!locked.bits) return shot;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p =
            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
        shot.px.push_back(GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(back);
    return shot;
  }

  TRenderer* renderer = nullptr;
  std::unique_ptr<TLuaParticleSystem> keeper;
  TTextEditFB* entry = nullptr;
};

TEST_F(SocialEffectsDialog, TheHintClearsTypingClicksAndThePostButtonFollowsTheText) {
  Open(false);
  TWindow* post = Find("post");
  ASSERT_NE(post, nullptr);
  EXPECT_FALSE(post->IsVisible());
  EXPECT_EQ(static_cast<TModalWindow*>(manager->GetTopModal())->GetFocusChild(), entry);
  EXPECT_NE(std::string(entry->GetText().CStr()).find("Say something"), std::string::npos);
  EXPECT_FALSE(entry->IsCleared());
  // Every character clicks with one of the four sounds built beside the binaries.
  for (const char* c : {"h", "e", "y"}) entry->OnText(TString(c));
  EXPECT_STREQ(entry->GetText().CStr(), "hey");
  EXPECT_TRUE(post->IsVisible());
  EXPECT_FALSE(Contains("typing sound")) << LogText();
  EXPECT_FALSE(Contains("Failed to find asset")) << LogText();
  for (int i = 0; i < 3; ++i) entry->OnText(TString("\b"));
  EXPECT_FALSE(post->IsVisible());
  // The effect groups two glows placed either side of (160, 60).
  auto* sparks = dynamic_cast<TFXWindow*>(Find("sparks"));
  ASSERT_NE(sparks, nullptr);
  ASSERT_EQ(sparks->GetEffect()->GetChildEffects().size(), 2u) << LogText();
  for (const auto& glow : sparks->GetEffect()->GetChildEffects())
    EXPECT_EQ(glow->GetParticleOffset(), TVec3(160, 60, 0));
  // The banner's size comes from the dialog, not from the 96 x 64 picture.
  EXPECT_EQ(Find("banner")->GetRect(), TRect(16, 16, 208, 80));
}

// The glows after 600 ms of the modal clock in 20 ms steps, the banner
// stretched to 192 x 64, text hidden. Reviewed by eye (two blue-white
// puffs columns rising either side of the centre below the leaves, the
// leaves twice as wide as they are drawn elsewhere, on the dialog's green
// ground). Tolerance as for the particle samples: 3 per channel, and at
// most 40 pixels beyond that, for quad edges within the rasteriser's
// sub-pixel precision of a pixel centre.
TEST_F(SocialEffectsDialog, GlowsAndStretchedBannerOnAManualClock) {
  Open(true);
  HideText(manager->GetTopModal());
  for (int i = 0; i < 30; ++i) Tick(20);
  const rtest::Image shot = Shoot();
  ASSERT_EQ(shot.px.size(), size_t(kWidth) * kHeight);

  // The placement rule, checked on the picture itself: the leaves' box in
  // logo.png, scaled by (192 / 96, 64 / 64) and moved to (16, 16), is where
  // the banner's pixels are (one pixel either way for filtering).
  rtest::Image logo;
  ASSERT_TRUE(
      rtest::ReadPng(std::string(std::getenv("THORNMERE_BIN_DIR")) + "/assets/dialogs/art/logo.png", &logo));
  int l = logo.width, t = logo.height, r = -1, b = -1;
  for (int y = 0; y < logo.height; ++y) {
    for (int x = 0; x < logo.width; ++x) {
      if ((logo.At(x, y) >> 24) == 0) continue;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
  }
  const double sx = 192.0 / logo.width, sy = 64.0 / logo.height;
  // The dialog's ground is one colour along each row: the right edge,
  // where nothing else is drawn above the glows, gives each row's.
  int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
  for (int y = 0; y < 88; ++y) {
    const uint32_t background = shot.px[size_t(y) * kWidth + kWidth - 1];
    for (int x = 0; x < kWidth; ++x) {
      if (shot.px[size_t(y) * kWidth + x] == background) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  EXPECT_NEAR(minX, 16 + l * sx, 1);
  EXPECT_NEAR(maxX, 16 + (r + 1) * sx - 1, 1);
  EXPECT_NEAR(minY, 16 + t * sy, 1);
  EXPECT_NEAR(maxY, 16 + (b + 1) * sy - 1, 1);

  rtest::Image golden;
  const std::string name = "social_effects_dialog";
  if (!rtest::ReadPng(rtest::GoldenPath(name), &golden)) {
    EXPECT_TRUE(rtest::MatchesGolden(name, shot, 3, false));
    return;
  }
  ASSERT_EQ(golden.px.size(), shot.px.size());
  int bad = 0;
  for (size_t i = 0; i < shot.px.size(); ++i) {
    for (int s = 0; s < 24; s += 8) {
      if (std::abs(int((shot.px[i] >> s) & 0xFF) - int((golden.px[i] >> s) & 0xFF)) > 3) {
        ++bad;
        break;
      }
    }
  }
  if (bad > 40) {
    EXPECT_TRUE(rtest::MatchesGolden(name, shot, 3, false)) << bad << " pixels differ";
  }
}

// Every word of the dialog (the entry's hint, then a typed line with Post
// shown, and Close) stands out from what it is drawn on by 4.5 : 1 and fits
// its box, over a dark and over a light scene: the dialog carries its own
// ground.
TEST_F(SocialEffectsDialog, EveryWordStandsOutOverADarkAndALightScene) {
  Open(true);
  const struct {
    const char* name;
    TColor colour;
  } scenes[] = {{"dark", TColor(0, 0, 0.25f, 1)}, {"light", TColor(1, 1, 1, 1)}};
  for (const char* line : {"", "Look at my garden!"}) {
    const std::string typed = line;
    SCOPED_TRACE(typed);
    for (char c : typed) entry->OnText(TString(std::string(1, c).c_str()));
    std::vector<TText*> texts;
    textcontrast::VisibleTexts(manager->GetTopModal(), &texts);
    // This window library leaves labels untranslated: the buttons read
    // "#Post" and "CLOSE" here.
    std::string shown;
    for (TText* text : texts) shown += std::string(text->GetText().CStr()) + "|";
    EXPECT_NE(shown.find(typed.empty() ? "Say something" : typed), std::string::npos) << shown;
    EXPECT_NE(shown.find("CLOSE"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Post") != std::string::npos, !typed.empty()) << shown;
    for (const auto& scene : scenes) {
      root->SetClearColor(scene.colour);
      manager->Invalidate();
      Tick(20);
      const rtest::Image screen = rtest::ReadBackBuffer(renderer->GetDisplayHandler(), TRect(0, 0, 800, 600));
      for (TText* text : texts) {
        textcontrast::ExpectReadable(screen, text, std::string(" over the ") + scene.name + " scene");
      }
    }
  }
}

// ---- typing clicks on the virtual audio device ---------------------------------------

constexpr int kStepFrames = 441;

// The click as oggdec decodes it: 16-bit mono samples.
std::vector<int16_t> DecodeClick(int number) {
  char name[64];
  std::snprintf(name, sizeof name, "/assets/facebook/common/sfx_typing_%02d.ogg", number);
  const std::string command =
      "oggdec -Q -R -o - '" + std::string(std::getenv("THORNMERE_BIN_DIR")) + name + "' 2>/dev/null";
  std::vector<int16_t> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  int16_t buffer[1024];
  size_t n;
  while ((n = std::fread(buffer, sizeof(int16_t), 1024, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  pclose(pipe);
  return out;
}

class SocialTypingClicks : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options).UseAssetManager();
    LibraryTest::SetUp();
    TSoundManagerOptions sound;
    sound.device = TSoundDeviceKind::kVirtual;
    sound.time = &clock;
    sound.startThread = false;
    sound.periodFrames = kStepFrames;
    InstallSound([sound] { return std::make_unique<TSoundManager>(sound); });
    scope.Platform()->InitSound();
    sounds = TSoundManager::Get();
    ASSERT_NE(sounds, nullptr);
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    RegisterEffectWindowTypes(script.get());
    AddDialog("typing.lua",
              "MakeDialog{ Window{ name = 'panel', w = 300, h = 100,"
              " FBTextEdit{ name = 'entry', w = 200, h = 24, length = 20 } } }");
    Run("return function() DoModal('typing.lua') end");
    entry = dynamic_cast<TTextEditFB*>(Find("entry"));
    ASSERT_NE(entry, nullptr);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    TPlatform::SetSoundMaker({});
  }
  void Mix(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock.Advance(10);
      const size_t at = output.size();
      output.resize(at + 2 * kStepFrames);
      sounds->GetMixer()->Mix(output.data() + at, kStepFrames);
      sounds->Update();
      sounds->ServiceStreams();
    }
  }

  TSoundManager* sounds = nullptr;
  TTextEditFB* entry = nullptr;
  std::vector<int16_t> output;
};

// Each typed character plays the click it chose, as oggdec decodes it (on
// both channels, within 1); nothing plays before the key.
TEST_F(SocialTypingClicks, ACharacterPlaysItsClick) {
  Mix(100);
  for (int16_t s : output) ASSERT_EQ(s, 0);
  output.clear();
  entry->OnText(TString("a"));
  const int n = entry->GetLastSoundNumber();
  ASSERT_GE(n, 1);
  Mix(200);
  const std::vector<int16_t> click = DecodeClick(n);
  ASSERT_GT(click.size(), 2000u) << "oggdec decoded nothing";
  int worst = 0, loudest = 0;
  for (size_t i = 0; i < click.size() && 2 * i + 1 < output.size(); ++i) {
    worst = std::max({worst, std::abs(output[2 * i] - click[i]), std::abs(output[2 * i + 1] - click[i])});
    loudest = std::max(loudest, std::abs(int(click[i])));
  }
  EXPECT_GT(loudest, 1000);
  EXPECT_LE(worst, 1);
  EXPECT_FALSE(Contains("typing sound")) << LogText();
}

}  // namespace
