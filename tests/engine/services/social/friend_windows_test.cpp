// The friend feed and the friend picker, built by the sample dialog scripts
// (assets/dialogs/social) against the service stand-in, in dialogs whose
// clocks run on manual time; and the text truncation they use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/services/social/friend_windows.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "tests/engine/services/social/social_window_fixture.h"

namespace social_test {
namespace {

using CWFacebook::TFBUI_FriendFeed;
using CWFacebook::TFBUI_FriendPicker;
using CWFacebook::TFBUI_Image;
using CWFacebook::TFBUI_ScrollPane;

// ---- truncation ----------------------------------------------------------------------

class TextTruncation : public FriendWindowTest {
 protected:
  TText* MakeText(int width, int height) {
    OpenDialog();
    Run("MakeDialog { Text { name = 't', w = " + std::to_string(width) + ", h = " + std::to_string(height) +
        ", font = { '__DEFAULT', 16, FColor(1, 1, 1) } } }");
    return Find("t")->CastToText();
  }
  static std::string Words(const std::vector<std::string>& words, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? " " : "") + words[i];
    return out;
  }
};

// Words go from the end one at a time: what is left is the longest start of
// the text that fits with "..." after it.
TEST_F(TextTruncation, WordsLeaveFromTheEndUntilTheTextFits) {
  const std::vector<std::string> words = {"Roses", "climbed", "over", "the", "garden"};
  TText* text = MakeText(90, 200);
  ASSERT_NE(text, nullptr);
  text->SetText(Words(words, 5).c_str());
  ASSERT_EQ(text->GetLineCount(), 3) << "the fixture text must need three lines";
  CWFacebook::SetTruncatedText(Words(words, 5).c_str(), 2, text);
  const std::string result = text->GetText().CStr();
  EXPECT_LE(text->GetLineCount(), 2);
  size_t kept = 5;
  while (kept > 0 && result != Words(words, kept) + "...") --kept;
  ASSERT_GT(kept, 0u) << result;
  ASSERT_LT(kept, 5u) << result;
  // One word more would not have fitted.
  text->SetText((Words(words, kept + 1) + "...").c_str());
  EXPECT_GT(text->GetLineCount(), 2);
}

TEST_F(TextTruncation, LimitsAndWindowsThatChangeNothing) {
  TText* text = MakeText(110, 200);
  ASSERT_NE(text, nullptr);
  const TString long_text("Roses climbed over the garden wall at dawn");
  struct Case {
    const char* what;
    int limit;
    const char* expected;
  };
  const Case cases[] = {
      {"limit 0: no truncation", 0, "Roses climbed over the garden wall at dawn"},
      {"a limit the text meets", 9, "Roses climbed over the garden wall at dawn"},
  };
  for (const Case& c : cases) {
    CWFacebook::SetTruncatedText(long_text, c.limit, text);
    EXPECT_STREQ(text->GetText().CStr(), c.expected) << c.what;
  }
  // No window, or one that is not a text window: skipped.
  CWFacebook::SetTruncatedText(long_text, 1, nullptr);
  CWFacebook::SetTruncatedText(long_text, 1, root_);
  CWFacebook::TruncateText(root_, 1);
}

// A window so narrow that even "..." needs more lines than allowed: the
// truncation ends once no word is left instead of going round for ever.
TEST_F(TextTruncation, EndsWhenNoWordIsLeft) {
  TText* text = MakeText(6, 200);
  ASSERT_NE(text, nullptr);
  text->SetText("...");
  ASSERT_GT(text->GetLineCount(), 1) << "the fixture window must wrap the dots";
  CWFacebook::SetTruncatedText("Sunflowers everywhere", 1, text);
  EXPECT_STREQ(text->GetText().CStr(), "...");
}

// ---- friend feed ---------------------------------------------------------------------

TEST(FriendFeedFade, RisesHoldsAndFalls) {
  struct Case {
    uint32_t left, story, fade;
    float alpha;
  };
  const Case cases[] = {
      {10000, 10000, 1000, 0.0f},
      {9750, 10000, 1000, 0.25f},
      {9001, 10000, 1000, 0.999f},
      {9000, 10000, 1000, 1.0f},
      {5000, 10000, 1000, 1.0f},
      {1000, 10000, 1000, 1.0f},
      {999, 10000, 1000, 0.999f},
      {500, 10000, 1000, 0.5f},
      {0, 10000, 1000, 0.0f},
      // No fade: neither branch applies.
      {10000, 10000, 0, 1.0f},
      {0, 10000, 0, 1.0f},
      // A fade longer than the story: the falling branch covers it all.
      {300, 400, 1000, 0.3f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TFBUI_FriendFeed::FadeAlpha(c.left, c.story, c.fade), c.alpha, 1e-6)
        << c.left << " of " << c.story << ", fade " << c.fade;
}

TEST(FriendFeedPicture, ShrunkToFitNeverEnlarged) {
  struct Case {
    float boxW, boxH;
    int w, h;
    float scale;
  };
  const Case cases[] = {
      {50, 50, 100, 50, 0.5f}, {50, 50, 20, 20, 1.0f},  {50, 50, 50, 50, 1.0f},
      {50, 50, 50, 100, 0.5f}, {200, 20, 40, 40, 0.5f}, {50, 50, 0, 20, 1.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(TFBUI_FriendFeed::FitScale(c.boxW, c.boxH, c.w, c.h), c.scale) << c.w << "x" << c.h;
}

class FriendFeed : public FriendWindowTest {
 protected:
  TFBUI_FriendFeed* OpenFeed() {
    OpenSample("feed.lua");
    NoteFeedCalls();
    return dynamic_cast<TFBUI_FriendFeed*>(Find("friend_feed"));
  }
  // Ticks until the first story shows and its picture has arrived.
  bool WaitForFirstStory(TFBUI_FriendFeed* feed) {
    return TickUntil([&] { return feed->GetStoryIndex() >= 0 && !feed->IsPictureDownloading(); });
  }
};

TEST_F(FriendFeed, StoriesShowInTurnWithTheirPictureAndFade) {
  Manager();
  TFBUI_FriendFeed* feed = OpenFeed();
  ASSERT_NE(feed, nullptr) << LogText();
  EXPECT_TRUE(feed->IsRunning());
  EXPECT_EQ(Label("feed_status"), "Connecting…");
  ASSERT_TRUE(WaitForFirstStory(feed));
  EXPECT_EQ(Noted(), "Facebook_FriendFeed_Connecting(false);");
  EXPECT_EQ(Label("feed_status"), "");
  Run("r = Facebook_FriendFeed_NumFriends()");
  EXPECT_EQ(Global("r"), "2");  // the stand-in's two newest stories
  EXPECT_EQ(Label("friendfeed_friendname"), "Ada Brook");
  EXPECT_EQ(Label("friendfeed_friendcomment"), "Planted roses");
  ASSERT_NE(feed->GetPicture(), nullptr);
  EXPECT_EQ(feed->GetPicture()->GetWidth(), 100);

  // The fade follows the dialog's clock: from the story's start.
  struct Step {
    uint32_t at;  // ms since the story began
    float alpha;
  };
  const Step steps[] = {{500, 0.5f}, {1000, 1.0f}, {6000, 1.0f}, {9250, 0.75f}, {9900, 0.1f}};
  for (const Step& s : steps) {
    Tick(s.at - (10000 - feed->GetTimeLeft()));
    EXPECT_NEAR(feed->GetAlpha(), s.alpha, 1e-5) << s.at;
    EXPECT_NEAR(static_cast<TText*>(Find("friendfeed_friendname"))->GetAlpha(), s.alpha, 1e-5);
  }
  Tick(100);  // the story's ten seconds are over
  EXPECT_EQ(feed->GetStoryIndex(), 1);
  // The story's picture is gone: the next is on its way (or, from a quick
  // server, already here).
  EXPECT_TRUE(feed->GetPicture() == nullptr || feed->GetPicture()->GetWidth() == 20);
  EXPECT_EQ(Label("friendfeed_friendname"), "Bo Reed");
  EXPECT_EQ(Label("friendfeed_friendtitle"), "A medal");
  EXPECT_NEAR(feed->GetAlpha(), 0.0f, 1e-6);
  ASSERT_TRUE(TickUntil([&] { return !feed->IsPictureDownloading(); }));
  ASSERT_NE(feed->GetPicture(), nullptr);
  EXPECT_EQ(feed->GetPicture()->GetWidth(), 20);
}

TEST_F(FriendFeed, LoggingOutStopsItAtTheNextFiringAndLoggingInStartsIt) {
  TFacebookManager* manager = Manager();
  TFBUI_FriendFeed* feed = OpenFeed();
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(WaitForFirstStory(feed));
  Noted();
  manager->LogoutCurrentUser();
  Tick(49);
  EXPECT_TRUE(feed->IsRunning());
  Tick(1);
  EXPECT_FALSE(feed->IsRunning());
  EXPECT_EQ(Noted(), "Facebook_FriendFeed_Stop;");
  EXPECT_EQ(feed->GetPicture(), nullptr);
  EXPECT_EQ(Label("friendfeed_friendname"), "");
  manager->SetSession(kUserId, kSessionKey, kSecret);
  Tick(50);
  EXPECT_TRUE(feed->IsRunning());
  EXPECT_EQ(Noted(), "Facebook_FriendFeed_Start;");
}

// A failed request: protocol errors end the login (reported unless the code
// is one of 102, 200, 612); a network failure is reported and stops the feed
// but keeps the login, and the feed waits for a login change or a script's
// StartFeed; an abandoned request only stops it.
TEST_F(FriendFeed, FailuresByKind) {
  struct Case {
    const char* what;
    const char* scenario;
    const char* noted;
    bool loggedInAfter;
    bool restartsByItself;
  };
  const Case cases[] = {
      {"protocol error 190", "error190", "Facebook_FriendFeed_Error;Facebook_FriendFeed_Stop;", false, false},
      {"protocol error 102", "error102", "Facebook_FriendFeed_Stop;", false, false},
      {"protocol error 612", "error612", "Facebook_FriendFeed_Stop;", false, false},
      {"network error", "refuse", "Facebook_FriendFeed_Error;Facebook_FriendFeed_Stop;", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseScenario(c.scenario);
    TFacebookManager* manager = Manager();
    TFBUI_FriendFeed* feed = OpenFeed();
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(TickUntil([&] { return !feed->IsRunning(); }));
    EXPECT_EQ(Noted(), c.noted);
    EXPECT_EQ(manager->IsLoggedIn(), c.loggedInAfter);
    for (int i = 0; i < 5; ++i) Tick(50);
    EXPECT_FALSE(feed->IsRunning());
    EXPECT_EQ(Noted(), "");
    if (c.loggedInAfter) {
      // A script's call starts it again; so does a login change.
      UseScenario("ok");
      Run("Facebook_FriendFeed_StartFeed()");
      EXPECT_TRUE(feed->IsRunning());
      EXPECT_EQ(Noted(), "Facebook_FriendFeed_Start;");
    }
    CloseSample();
    EXPECT_EQ(Find("friend_feed"), nullptr);
    TFacebookManager::Shutdown();
  }
}

TEST_F(FriendFeed, AfterANetworkFailureALoginChangeStartsItAgain) {
  UseScenario("refuse");
  TFacebookManager* manager = Manager();
  TFBUI_FriendFeed* feed = OpenFeed();
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(TickUntil([&] { return !feed->IsRunning(); }));
  UseScenario("ok");
  Tick(50);
  EXPECT_FALSE(feed->IsRunning());
  manager->SetSession("1002", "2.another-session", kSecret);
  Tick(50);
  EXPECT_TRUE(feed->IsRunning());
}

TEST_F(FriendFeed, AnAbandonedRequestStopsItWithoutEndingTheLogin) {
  UseScenario("stall");
  TFacebookManager* manager = Manager();
  TFBUI_FriendFeed* feed = OpenFeed();
  ASSERT_NE(feed, nullptr);
  auto first = feed->GetFeedRequest();
  ASSERT_NE(first, nullptr);
  Noted();
  manager->AbandonAllRequests();
  Tick(50);
  EXPECT_EQ(Noted(), "Facebook_FriendFeed_Stop;");
  EXPECT_TRUE(manager->IsLoggedIn());
  Tick(50);  // still logged in: a new request for the same session
  EXPECT_TRUE(feed->IsRunning());
  EXPECT_NE(feed->GetFeedRequest(), first);
}

// A stand-in that serves no pictures: every story's picture fails; the box
// stays empty, the failure is logged once, the stories go on.
class FriendFeedWithoutPictures : public FriendFeed {
 protected:
  std::string StubArguments() const override { return std::string(); }
};

TEST_F(FriendFeedWithoutPictures, PicturesThatFailLeaveTheBoxEmpty) {
  Manager();
  TFBUI_FriendFeed* feed = OpenFeed();
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(WaitForFirstStory(feed));
  EXPECT_EQ(feed->GetPicture(), nullptr);
  Tick(10000);  // the second story, its picture failing as well
  EXPECT_EQ(feed->GetStoryIndex(), 1);
  ASSERT_TRUE(TickUntil([&] { return !feed->IsPictureDownloading(); }));
  EXPECT_EQ(feed->GetPicture(), nullptr);
  EXPECT_EQ(Label("friendfeed_friendname"), "Bo Reed");
  EXPECT_EQ(CountOf("a friend feed picture was not downloaded"), 1);
}

// Each window binds its globals; a window's destruction clears only those
// still bound to it.
TEST_F(FriendFeed, GlobalsFollowTheNewestWindow) {
  Manager();
  OpenDialog("first");
  Run("MakeDialog { FBUI_FriendFeed { name = 'feed_a', timer = 1000 } }");
  auto* first = dynamic_cast<TFBUI_FriendFeed*>(Find("feed_a"));
  ASSERT_NE(first, nullptr);
  OpenDialog("second");
  Run("MakeDialog { FBUI_FriendFeed { name = 'feed_b', timer = 1000 } }");
  auto* second = dynamic_cast<TFBUI_FriendFeed*>(Find("feed_b"));
  ASSERT_NE(second, nullptr);
  Run("Facebook_FriendFeed_StopFeed()");
  EXPECT_TRUE(first->IsRunning());
  EXPECT_FALSE(second->IsRunning());
  delete first;
  Run("r = type(Facebook_FriendFeed_StartFeed)");
  EXPECT_EQ(Global("r"), "function");
  Run("Facebook_FriendFeed_StartFeed()");
  EXPECT_TRUE(second->IsRunning());
  windows_->PopModal();
  windows_->FlushDeletedWindows();
  Run("r = type(Facebook_FriendFeed_StartFeed) .. type(Facebook_FriendFeed_NumFriends)");
  EXPECT_EQ(Global("r"), "nilnil");
}

// ---- friend picker -------------------------------------------------------------------

class FriendPicker : public FriendWindowTest {
 protected:
  TFBUI_FriendPicker* Picker() { return dynamic_cast<TFBUI_FriendPicker*>(Find("friend_picker")); }
  std::string Field(int index, const char* field) {
    Run("r = Facebook_FriendPicker_GetField(" + std::to_string(index) + ", '" + field + "')");
    return Global("r");
  }
};

TEST_F(FriendPicker, TheSampleDialogListsTheFriendsWithTheirPictures) {
  TFacebookManager* manager = Manager();
  const int id = FriendListRequest();
  OpenSample("picker.lua");
  TFBUI_FriendPicker* picker = Picker();
  ASSERT_NE(picker, nullptr) << LogText();
  EXPECT_EQ(picker->NumFriends(), 3);
  Run("r = Facebook_FriendPicker_NumFriends()");
  EXPECT_EQ(Global("r"), "3");
  struct Case {
    int index;
    const char* field;
    std::string value;
  };
  const Case cases[] = {
      {0, "name", "Ada Brook"}, {2, "uid", "2003"}, {1, "pic_small", PictureUrl("bo.jpg")},
      {0, "first_name", ""},                      // not asked for
      {-1, "name", ""},         {3, "name", ""},  // past the last friend
  };
  for (const Case& c : cases) EXPECT_EQ(Field(c.index, c.field), c.value) << c.index << " " << c.field;

  // MakeFriendChoices made one row per friend in the container, which grew
  // to hold them; the pane shows its bar as the rows are taller than the view.
  TWindow* rows = Find("friend_rows");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->GetChildren().size(), 3u);
  EXPECT_EQ(rows->GetHeight(), 2 * 64 + 60);
  EXPECT_TRUE(Find("scrollbar")->IsVisible());
  EXPECT_STREQ(Find("friend0")->FindChild("label", -1)->CastToText()->GetText().CStr(), "Ada Brook");
  auto* picture = dynamic_cast<TFBUI_Image*>(Find("friend2")->FindChild("picture", -1));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetUrl(), TString(PictureUrl("cy.jpg").c_str()));
  ASSERT_TRUE(TickUntil([&] { return picture->GetPicture() != nullptr; }));

  // Closing the dialog removes the request and the picker's globals.
  ASSERT_NE(manager->FindRequest(id), nullptr);
  CloseSample();
  EXPECT_EQ(Find("friend_picker"), nullptr);
  EXPECT_EQ(manager->FindRequest(id), nullptr);
  Run("r = type(Facebook_FriendPicker_GetField)");
  EXPECT_EQ(Global("r"), "nil");
}

TEST_F(FriendPicker, ARequestThatIsNoFriendListShowsNoFriends) {
  Manager();
  Run("gFriendRequestId = Facebook_PostNewsStream('hello', {})");
  OpenSample("picker.lua");
  TFBUI_FriendPicker* picker = Picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->GetRequest(), nullptr);
  EXPECT_EQ(Field(0, "name"), "");
  Run("r = Facebook_FriendPicker_NumFriends()");
  EXPECT_EQ(Global("r"), "0");
  EXPECT_TRUE(Find("friend_rows")->GetChildren().empty());
  EXPECT_FALSE(Find("scrollbar")->IsVisible());
  EXPECT_TRUE(Contains("is no friend list"));
}

// ---- the login and post samples -----------------------------------------------------

class SocialSamples : public FriendWindowTest {};

// This build shows no web pages: the login's first poll reports failure and
// the dialog says so; nothing is saved.
TEST_F(SocialSamples, TheLoginDialogReportsFailureAtTheFirstPoll) {
  Manager(7, false);
  Run("ReadFile('dialogs/social/login.lua')");
  Run("return function() result = FacebookLogin() end");
  ASSERT_NE(Find("login_dialog"), nullptr) << LogText();
  EXPECT_EQ(Label("login_status"), "Connecting\u2026");
  // The script's wait for 100 ms ends (its task runs on the platform's list
  // in the game; no platform here).
  Tick(100);
  TAnimTask* wait = script_.get();
  ASSERT_TRUE(wait->Ready(0));
  wait->Run();
  EXPECT_EQ(Label("login_status"), "The connection did not succeed.") << LogText();
  CloseSample();
  Run("r = tostring(result)");
  EXPECT_EQ(Global("r"), "false");
  EXPECT_FALSE(TFacebookManager::GetInstance()->IsLoggedIn());
}

// "Share" queues a news-stream post and a response window, which reports
// the outcome through the dialog's callbacks.
TEST_F(SocialSamples, ThePostDialogReportsTheOutcome) {
  struct Case {
    const char* scenario;
    const char* status;
  };
  const Case cases[] = {{"ok", "Shared!"},
                        {"error340", "Sharing did not work (error 340)."},
                        {"refuse", "The service cannot be reached just now."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    UseScenario(c.scenario);
    Manager();
    OpenSample("post.lua");
    ASSERT_NE(Find("post_dialog"), nullptr) << LogText();
    ASSERT_TRUE(static_cast<TModalWindow*>(windows_->GetTopModal())->PressChildButton("share"));
    Tick(1);
    ASSERT_NE(Find("post_response"), nullptr) << LogText();
    ASSERT_TRUE(TickUntil([&] { return Label("post_status") != "Connecting\u2026"; }));
    EXPECT_EQ(Label("post_status"), c.status);
    CloseSample();
    TFacebookManager::Shutdown();
  }
}

}  // namespace
}  // namespace social_test
