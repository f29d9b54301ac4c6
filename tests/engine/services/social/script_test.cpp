// The module's script globals, in the window manager's script.
#include <gtest/gtest.h>

#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "tests/engine/services/social/social_fixture.h"
#include "tests/support/log_capture.h"

namespace social_test {
namespace {

// Runs short Lua texts against the module's globals and compares what they leave behind.
// SocialScript adds a window manager with a real window script to the social fixture; its Eval
// runs code and hands back the global "r" as text. The window manager and its script must stand
// before a test calls Manager(), because the globals appear there when the facebook manager is
// made and go when it shuts down. This list is checked in both states, as functions and as nil.
const char* const kManagerGlobals[] = {
    "FB_SetState",
    "FB_GetScreenWidth",
    "FB_GetScreenHeight",
    "FB_GetTopModalWindow",
    "IsModalWindowOpen",
    "GetModalWindowTime",
    "Facebook_PostNewsStream",
    "Facebook_PostPhoto",
    "Facebook_FriendList",
    "FBPauseAudio",
    "Facebook_TriggerMedalPopup",
    "Facebook_StartLogin",
    "Facebook_UpdateLogin",
    "Facebook_StopLogin",
    "Facebook_StartLogout",
    "Facebook_UpdateLogout",
    "Facebook_StopLogout",
    "Facebook_IsLoggedIn",
    "Facebook_IsVersionTwo",
    "Facebook_SaveCurrentUser",
    "Facebook_LogoutCurrentUser",
    "Facebook_RemoveRequest",
    "SetGlobalIntPreference",
    "GetGlobalIntPreference",
    "CommitQueuedSaves",
};

// The window manager's script: a real window script that also records the
// texts run in windows.
class Script : public IWindowManagerScript {
 public:
  TWindowScript window;
  std::vector<std::string> ran;
  void SetParentWindow(TWindow*) override {}
  void PushParentWindow(TWindow*) override {}
  void PopParentWindow() override {}
  void ForgetWindow(TWindow*) override {}
  // The message belongs to the script once passed, so dropping it means deleting it.
  void PassMessage(TMessage* m) override { delete m; }
  bool IsScriptSuspended() const override { return false; }
  void ResumeWithNothing() override {}
  void StopMovieSafe() override {}
  bool RunScriptFile(const TString&) override { return false; }
  void RunScriptText(const TString& t) override {
    // Only texts that come through the window manager's script are recorded. Eval calls the window
    // script directly, so a test's own code never counts in ran.
    ran.emplace_back(t.CStr());
    window.DoLuaString(t);
  }
  TWindowScript* GetWindowScript() override { return &window; }
};

class SocialScript : public SocialTest {
 protected:
  void SetUp() override {
    SocialTest::SetUp();
    windows_ = std::make_unique<TWindowManager>();
    windows_->SetScript(&script_);
    root_ = new TModalWindow();
    root_->SetName("root");
    windows_->SetRootWindow(root_);
  }
  void TearDown() override {
    // Shutdown takes the globals out of the window manager's script, so it runs while that script
    // is still attached. The base TearDown calls it again, by then with no windows left.
    TFacebookManager::Shutdown();
    windows_.reset();
    SocialTest::TearDown();
  }
  // Runs code and returns what it leaves in the global "r", as text.
  std::string Eval(const std::string& code) {
    // Clearing r first makes code that sets no result read as "nil" instead of repeating the
    // previous answer.
    script_.window.DoLuaString(TString(("r = nil; " + code).c_str()));
    // lua_tostring gives null for booleans and nil, so Lua's own tostring turns them into text
    // first.
    script_.window.DoLuaString("r = tostring(r)");
    lua_State* L = script_.window.GetState();
    lua_pushstring(L, "r");
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
  }
  std::string TypeOf(const char* name) { return Eval(std::string("r = type(") + name + ")"); }

  Script script_;
  std::unique_ptr<TWindowManager> windows_;
  TModalWindow* root_ = nullptr;
};

TEST_F(SocialScript, SwitchedOffLeavesOnlyTheEnabledQuery) {
  SetConfig("facebook", "0");
  Manager();
  EXPECT_EQ(Eval("r = IsFacebookEnabled()"), "false");
  for (const char* name : kManagerGlobals) EXPECT_EQ(TypeOf(name), "nil") << name;
}

TEST_F(SocialScript, GlobalsExistWhileTheManagerLives) {
  Manager();
  EXPECT_EQ(Eval("r = IsFacebookEnabled()"), "true");
  for (const char* name : kManagerGlobals) EXPECT_EQ(TypeOf(name), "function") << name;
  TFacebookManager::Shutdown();
  EXPECT_EQ(TypeOf("IsFacebookEnabled"), "nil");
  for (const char* name : kManagerGlobals) EXPECT_EQ(TypeOf(name), "nil") << name;
}

TEST_F(SocialScript, NumbersArriveTruncated) {
  thornmere_test::LogCapture log;
  Manager();
  Eval("Facebook_StartLogin(10.7, 20.2, 5)");
  EXPECT_TRUE(log.Contains("button at 10,20, align 5"));
  EXPECT_EQ(Eval("r = Facebook_UpdateLogin()"), "2");
  EXPECT_EQ(Eval("r = Facebook_UpdateLogout()"), "2");
  Eval("SetGlobalIntPreference('asked', 10.7, false)");
  EXPECT_EQ(Prefs()->GetInt("asked", 0, -1), 10);
  // The key is missing, so the default comes back, cut towards zero: -3.9 gives -3, where rounding
  // down would give -4.
  EXPECT_EQ(Eval("r = GetGlobalIntPreference('missing', -3.9)"), "-3");
  EXPECT_EQ(Eval("r = FB_GetScreenWidth() .. 'x' .. FB_GetScreenHeight()"), "800x600");
  EXPECT_EQ(Eval("r = Facebook_IsLoggedIn() and Facebook_IsVersionTwo()"), "true");
}

TEST_F(SocialScript, ModalWindowQueries) {
  TManualTimeSource clock(0);
  TScopedPlatformTimeSource time(&clock);
  auto* dialog = new TModalWindow();
  dialog->SetName("post_dialog");
  windows_->PushModal(dialog);
  auto* inner = new TWindow();
  inner->SetName("inner");
  dialog->AddChild(inner, false);
  clock.Advance(250);
  Manager();
  EXPECT_EQ(Eval("r = FB_GetTopModalWindow()"), "post_dialog");
  EXPECT_EQ(Eval("r = IsModalWindowOpen('inner')"), "true");
  // The root is a TModalWindow too, but it was set as root and not pushed, so it does not count as
  // open.
  EXPECT_EQ(Eval("r = IsModalWindowOpen('root')"), "false");
  EXPECT_EQ(Eval("r = IsModalWindowOpen('nowhere')"), "false");
  // The expected value is read after the call; the manual clock stands still in between, so both
  // readings agree.
  EXPECT_EQ(Eval("r = GetModalWindowTime('post_dialog')"), std::to_string(dialog->GetClock().GetTime()));
  EXPECT_EQ(Eval("r = GetModalWindowTime('inner')"), "0");
  EXPECT_EQ(Eval("r = GetModalWindowTime('nowhere')"), "0");
}

TEST_F(SocialScript, MedalPopupRunsOnlyWhenLoggedInWithTheNameAsAString) {
  TFacebookManager* manager = Manager(7, false);
  Eval("function InjectFacebookPost(name) posted = name end");
  Eval("Facebook_TriggerMedalPopup('Gold')");
  EXPECT_TRUE(script_.ran.empty());  // not logged in
  manager->SetSession(kUserId, kSessionKey, kSecret);
  Eval("Facebook_TriggerMedalPopup('Gold')");
  ASSERT_EQ(script_.ran.size(), 1u);
  EXPECT_EQ(script_.ran[0], "InjectFacebookPost('Gold')");
  // A name that is not plain arrives as it was, and runs nothing else.
  Eval("marker = 1; Facebook_TriggerMedalPopup(\"x') marker = nil --\")");
  EXPECT_EQ(Eval("r = posted"), "x') marker = nil --");
  EXPECT_EQ(Eval("r = marker"), "1");
  Eval("Facebook_TriggerMedalPopup('line\\none \\\\ \\t')");
  EXPECT_EQ(Eval("r = posted == 'line\\none \\\\ \\t'"), "true");
  SetConfig("facebook", "0");
  Eval("Facebook_TriggerMedalPopup('Silver')");
  // Three texts ran: the logged-in Gold and the two awkward names. Silver adds none, although the
  // manager still has its session, because the setting is now off.
  EXPECT_EQ(script_.ran.size(), 3u);
}

TEST_F(SocialScript, WrongArgumentTypesReadAsEmpty) {
  TFacebookManager* manager = Manager();
  UseScenario("stall");
  const std::string id = Eval("r = Facebook_FriendList('not a table')");
  auto list = manager->FindRequest(std::stoi(id));
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(
      list->GetParameters().at("query").CStr(),
      (std::string("SELECT  FROM user WHERE uid IN (select uid2 FROM friend WHERE uid1=") + kUserId + ")")
          .c_str());
  auto post = manager->FindRequest(std::stoi(Eval("r = Facebook_PostNewsStream(nil, 5)")));
  ASSERT_NE(post, nullptr);
  // An empty message is still a parameter of the request, whereas the attachment is left out
  // altogether.
  EXPECT_STREQ(post->GetParameters().at("message").CStr(), "");
  EXPECT_EQ(post->GetParameters().count("attachment"), 0u);
  auto photo = manager->FindRequest(std::stoi(Eval("r = Facebook_PostPhoto({}, 'x')")));
  ASSERT_NE(photo, nullptr);
  EXPECT_TRUE(photo->GetFileParts().begin()->second.data.empty());
  // A text reads as id 0: that is the friend list's id when this test is the first of its process.
  const bool listIsZero = std::stoi(id) == 0;
  // The first call removes the friend list only if its id is 0; the second names an id that is not
  // queued and changes nothing.
  Eval("Facebook_RemoveRequest('no id'); Facebook_RemoveRequest(123456)");
  EXPECT_EQ(manager->GetQueueLength(), listIsZero ? 2u : 3u);
  // With id 4 the call passes 4.9, which must be cut to 4 to hit the list. With id 0 the list is
  // already gone, so the count is 2 either way.
  Eval("Facebook_RemoveRequest(" + id + ".9)");
  EXPECT_EQ(manager->GetQueueLength(), 2u);
  // A Lua error in an earlier call would end the chunk, so the count of 2 also shows that
  // FBPauseAudio returned and that the second argument may be left out.
  Eval("FBPauseAudio(true); FB_SetState('++FBPostFormShown', ''); FB_SetState('++FBPostFormShown')");
  EXPECT_STREQ(TGameState::GetInstance()->GetState("FBPostFormShown").CStr(), "2");
}

}  // namespace
}  // namespace social_test
