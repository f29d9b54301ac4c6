// The friend picker and the friend feed of the sample dialogs drawn headless
// on OpenGL, with the stand-in's friends, stories and pictures:
//   - the pictures' pixels against tools/golden/make_social_golden.py, which
//     computes placement, scale and fade from the picture files decoded by
//     djpeg (tolerance 3 per channel: JPEG files decode alike, the GPU
//     blends in 8 bits);
//   - the whole dialog, text included, against a reviewed golden under
//     tests/golden (tolerance 8 per channel, for glyph edges and JPEG
//     encoder differences between ImageMagick versions).
// And every word of the four sample dialogs (login, post, feed, picker),
// with the words the dialogs write as they go, against what it is drawn on,
// over a dark and a light scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/script/message.h"
#include "engine/services/social/friend_windows.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/ui/image_window.h"
#include "tests/engine/services/social/social_window_fixture.h"
#include "tests/support/text_contrast.h"

namespace social_test {
namespace {

using CWFacebook::TFBUI_FriendFeed;
using CWFacebook::TFBUI_Image;

constexpr int kPictureTolerance = 3;
constexpr int kDialogTolerance = 8;
// The root's clear colour beneath the dialogs, as the frame holds it.
constexpr const char* kGround = "0,0,127";
// The parchment inside the dialogs' card (dialogs/art/card_WxH.png), beneath
// the feed's story.
constexpr const char* kCard = "246,236,204";

class SocialGolden : public FriendWindowTest {
 protected:
  bool UseGlDisplay() const override { return true; }
  void SetUp() override {
    FriendWindowTest::SetUp();
    if (HasFatalFailure()) return;
    if (!fs::exists("/usr/bin/djpeg")) GTEST_SKIP() << "no djpeg (libjpeg-turbo-progs)";
    root_->SetClearColor(TColor(0, 0, 0.5f, 1));
    root_->SetAlwaysClear(true);
  }

  // Draws one frame and reads a rectangle of the screen.
  rtest::Image Shoot(const TRect& area) {
    Tick(20);
    windows_->Invalidate();
    Tick(20);
    EXPECT_FALSE(windows_->IsRedrawRequested());
    TDxDisplayHandler* h = renderer_->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    rtest::Image shot;
    shot.width = area.right - area.left;
    shot.height = area.bottom - area.top;
    TGfxLockedRect locked;
    TGfxRect rect{area.left, area.top, area.right, area.bottom};
    EXPECT_EQ(dev->Lock(back, &rect, &locked), kGfxOk);
    if (!locked.bits) return shot;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint8_t* p =
            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
        shot.px.push_back(GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)) | 0xFF000000u);
      }
    }
    dev->Unlock(back);
    return shot;
  }

  // A box for the golden script: the picture, how it is drawn, the box in
  // the shot's coordinates and the alpha.
  static std::string Box(const char* picture, const char* mode, const TRect& box, const TRect& area,
                         float alpha) {
    char text[160];
    std::snprintf(text, sizeof text, "%s:%s:%d:%d:%d:%d:%.4f", picture, mode, box.left - area.left,
                  box.top - area.top, box.right - box.left, box.bottom - box.top, alpha);
    return text;
  }

  // The shot's picture pixels against the script's: only the pixels the
  // script checks (alpha 255).
  ::testing::AssertionResult PicturesMatch(const std::string& name, const rtest::Image& shot,
                                           const std::string& boxes, const char* ground = kGround) {
    const std::string out = rtest::FailureFolder() + "/" + name + ".expected.png";
    const std::string command = "cd '" + thornmere_test::SourceDir() + "/tools/golden' && /usr/bin/python3 " +
                                "make_social_golden.py '" + PicturesDir() + "' '" + out + "' " +
                                std::to_string(shot.width) + " " + std::to_string(shot.height) + " " +
                                ground + " " + boxes;
    if (std::system(command.c_str()) != 0) return ::testing::AssertionFailure() << "failed: " << command;
    rtest::Image expected;
    if (!rtest::ReadPng(out, &expected)) return ::testing::AssertionFailure() << "unreadable " << out;
    int checked = 0, bad = 0, worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t e = expected.At(x, y);
        if ((e >> 24) != 0xFF) continue;
        ++checked;
        int d = 0;
        for (int s = 0; s < 24; s += 8)
          d = std::max(d, std::abs(int((e >> s) & 0xFF) - int((shot.At(x, y) >> s) & 0xFF)));
        worst = std::max(worst, d);
        if (d > kPictureTolerance && bad++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    }
    if (checked == 0) return ::testing::AssertionFailure() << "the script checks no pixel";
    if (bad == 0) return ::testing::AssertionSuccess();
    rtest::WritePng(rtest::FailureFolder() + "/" + name + ".actual.png", shot);
    return ::testing::AssertionFailure()
           << name << ": " << bad << " of " << checked << " picture pixels differ (worst " << worst
           << "), first at (" << firstX << "," << firstY << "); images in " << rtest::FailureFolder();
  }

  TRect ScreenRect(const char* name) {
    TWindow* w = Find(name);
    EXPECT_NE(w, nullptr) << name;
    return w ? w->GetScreenRect() : TRect();
  }
};

// The picker with the stand-in's three friends, at the top of its list and
// after one page down (a click on the rail below the thumb).
TEST_F(SocialGolden, FriendPickerAtTheTopAndAfterAPageDown) {
  Manager();
  FriendListRequest();
  OpenSample("picker.lua");
  ASSERT_NE(Find("friend_picker"), nullptr) << LogText();
  TFBUI_Image* pictures[3];
  for (int i = 0; i < 3; ++i) {
    pictures[i] =
        dynamic_cast<TFBUI_Image*>(Find(("friend" + std::to_string(i)).c_str())->FindChild("picture", -1));
    ASSERT_NE(pictures[i], nullptr);
  }
  // The downloads run side by side: any of them may end first.
  ASSERT_TRUE(TickUntil([&] {
    return pictures[0]->GetPicture() && pictures[1]->GetPicture() && pictures[2]->GetPicture();
  })) << LogText();

  const TRect area = ScreenRect("friend_picker_dialog");
  const TRect view = ScreenRect("window");
  // The first two rows show whole pictures; the third lies below the view.
  rtest::Image top = Shoot(area);
  EXPECT_TRUE(PicturesMatch("social_picker_top_pictures", top,
                            Box("ada", "cover", pictures[0]->GetScreenRect(), area, 1) + " " +
                                Box("bo", "cover", pictures[1]->GetScreenRect(), area, 1)));
  EXPECT_TRUE(rtest::MatchesGolden("social_picker_top", top, kDialogTolerance, false));

  // Page down: the rows move up by one page (64), limited to the overflow.
  TWindow* bar = Find("scrollbar");
  ASSERT_TRUE(bar->IsVisible());
  const TRect rail = bar->GetScreenRect();
  TPlatformEvent e;
  e.x = (rail.left + rail.right) / 2;
  e.y = rail.bottom - 3;
  for (int type : {kEventMouseMove, kEventMouseDown, kEventMouseUp}) {
    e.type = type;
    windows_->HandleEvent(e);
  }
  const int overflow = Find("friend_rows")->GetHeight() - view.Height();
  EXPECT_EQ(Find("friend_rows")->GetRect().top, -std::min(64, overflow));
  rtest::Image paged = Shoot(area);
  // Only the third picture lies wholly inside the view now.
  EXPECT_TRUE(PicturesMatch("social_picker_paged_pictures", paged,
                            Box("cy", "cover", pictures[2]->GetScreenRect(), area, 1)));
  EXPECT_TRUE(rtest::MatchesGolden("social_picker_paged", paged, kDialogTolerance, false));
}

// The feed's first story (Ada, her 100 x 50 picture shrunk to 50 x 25) at
// full alpha, then half-way through its fade-out, on the dialog's clock.
TEST_F(SocialGolden, FriendFeedAtFullAlphaAndMidFade) {
  Manager();
  OpenSample("feed.lua");
  auto* feed = dynamic_cast<TFBUI_FriendFeed*>(Find("friend_feed"));
  ASSERT_NE(feed, nullptr) << LogText();
  ASSERT_TRUE(TickUntil([&] { return feed->GetStoryIndex() >= 0 && !feed->IsPictureDownloading(); }));
  ASSERT_NE(feed->GetPicture(), nullptr);
  // Step the clock into the story's steady part: 5 s left.
  Tick(feed->GetTimeLeft() - 5000 - 40);  // Shoot advances 40 ms more
  const TRect area = ScreenRect("friend_feed_dialog");
  const TRect feedRect = feed->GetScreenRect();
  const TRect box(feedRect.left + 8, feedRect.top + 8, feedRect.left + 58, feedRect.top + 58);
  rtest::Image full = Shoot(area);
  EXPECT_FLOAT_EQ(feed->GetAlpha(), 1.0f);
  EXPECT_TRUE(PicturesMatch("social_feed_full_pictures", full, Box("ada", "fit", box, area, 1)));
  EXPECT_TRUE(rtest::MatchesGolden("social_feed_full", full, kDialogTolerance, false));

  // 500 ms before the story's end: half faded.
  Tick(feed->GetTimeLeft() - 500 - 40);
  rtest::Image half = Shoot(area);
  EXPECT_FLOAT_EQ(feed->GetAlpha(), 0.5f);
  EXPECT_TRUE(PicturesMatch("social_feed_fade_pictures", half, Box("ada", "fit", box, area, 0.5f), kCard));
  EXPECT_TRUE(rtest::MatchesGolden("social_feed_fade", half, kDialogTolerance, false));
}

// Every word of the sample dialogs, each with the words it writes as it
// goes (the login's failure, a post's text and its service's error, the
// feed's first story, the friends' names), stands out from what it is drawn
// on by 4.5 : 1 and fits its box, over a dark and over a light scene: each
// dialog carries its own ground wherever the game opens it.
TEST_F(SocialGolden, EveryWordOfTheDialogsStandsOutOverADarkAndALightScene) {
  struct Dialog {
    const char* name;
    std::function<void()> open;      // opens it and lets it write its words (asserts on failure)
    std::vector<std::string> words;  // some of the words it must show
  };
  const Dialog dialogs[] = {
      {"login",
       [&] {
         Manager(7, false);
         Run("ReadFile('dialogs/social/login.lua')");
         Run("return function() result = FacebookLogin() end");
         ASSERT_NE(Find("login_dialog"), nullptr) << LogText();
         // Its first poll (a wait of 100 ms) fails in a build without web pages.
         Tick(100);
         TAnimTask* wait = script_.get();
         ASSERT_TRUE(wait->Ready(0));
         wait->Run();
       },
       {"Connect to the service", "The connection did not succeed.", "Close"}},
      {"feed",
       [&] {
         Manager();
         OpenSample("feed.lua");
         auto* feed = dynamic_cast<TFBUI_FriendFeed*>(Find("friend_feed"));
         ASSERT_NE(feed, nullptr) << LogText();
         ASSERT_TRUE(TickUntil([&] { return feed->GetStoryIndex() >= 0 && !feed->IsPictureDownloading(); }));
         // Into the story's steady part, past its fade-in.
         Tick(feed->GetTimeLeft() - 5000);
         ASSERT_FLOAT_EQ(feed->GetAlpha(), 1.0f);
       },
       {"Ada Brook", "Close"}},
      {"picker",
       [&] {
         Manager();
         FriendListRequest();
         OpenSample("picker.lua");
         ASSERT_NE(Find("friend_picker"), nullptr) << LogText();
       },
       {"Choose a friend", "Ada Brook", "Bo Reed", "Not now"}},
      {"post",
       [&] {
         UseScenario("error340");
         Manager();
         OpenSample("post.lua");
         ASSERT_NE(Find("post_dialog"), nullptr) << LogText();
         Find("post_text")->CastToText()->SetText(TString("My garden has its first cornflowers!"));
         ASSERT_TRUE(static_cast<TModalWindow*>(windows_->GetTopModal())->PressChildButton("share"));
         Tick(1);
         ASSERT_TRUE(TickUntil([&] { return Label("post_status") != "Connecting\u2026"; }));
       },
       {"Share with your friends", "My garden has its first cornflowers!",
        "Sharing did not work (error 340).", "Share", "Not now"}},
  };
  const struct {
    const char* name;
    TColor colour;
  } scenes[] = {{"dark", TColor(0, 0, 0.5f, 1)}, {"light", TColor(1, 1, 1, 1)}};
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.name);
    d.open();
    if (HasFatalFailure()) return;
    TWindow* modal = windows_->GetTopModal();
    ASSERT_NE(modal, nullptr);
    // The shown texts whose words are not scrolled out of view.
    std::vector<TText*> all, texts;
    textcontrast::VisibleTexts(modal, &all);
    for (TText* text : all)
      if (textcontrast::InkInsideItsParents(text)) texts.push_back(text);
    std::vector<std::string> shown;
    for (TText* text : texts) shown.push_back(text->GetText().CStr());
    for (const std::string& word : d.words)
      EXPECT_NE(std::find(shown.begin(), shown.end(), word), shown.end())
          << "\"" << word << "\" is not shown";
    for (const auto& scene : scenes) {
      root_->SetClearColor(scene.colour);
      const rtest::Image screen = Shoot(TRect(0, 0, 800, 600));
      for (TText* text : texts) {
        textcontrast::ExpectReadable(screen, text, std::string(" over the ") + scene.name + " scene");
      }
    }
    root_->SetClearColor(TColor(0, 0, 0.5f, 1));
    CloseSample();
    TFacebookManager::Shutdown();
  }
}

}  // namespace
}  // namespace social_test
