// The manager: its queue (one request in flight), sessions per profile in the
// preferences, play metrics, preferences and the pump task.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/core/timesource.h"
#include "engine/platform/platform.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "tests/engine/services/social/social_fixture.h"
#include "tests/support/log_capture.h"

namespace social_test {
namespace {

// A game-state handler that records what it is offered and takes nothing.
class Recorder : public TGameStateHandler {
 public:
  // The list belongs to the test. It is borrowed so that the test can clear and read it while the
  // game state holds the handler.
  explicit Recorder(std::vector<std::pair<std::string, std::string>>* seen) : seen_(seen) {}
  bool SetState(const TString& key, const TString& value) override {
    seen_->emplace_back(key.CStr(), value.CStr());
    return false;
  }

 private:
  std::vector<std::pair<std::string, std::string>>* seen_;
};

// A logout is used wherever a test just needs some request. Each call makes a new one, which takes
// the next request id.
std::shared_ptr<TFacebookRequest> Logout() { return std::make_shared<TFBR_Logout>(); }

TEST_F(SocialTest, QueueSendsOneRequestAtATime) {
  TFacebookManager* manager = Manager();
  auto first = Logout(), second = Logout(), third = Logout();
  ASSERT_EQ(second->GetRequestId(), first->GetRequestId() + 1);
  // The first request finds an empty queue and is sent inside AddRequest. The flag decides whether
  // the manager goes on tracking the request after it has left the queue, so that FindRequest can
  // still find it.
  manager->AddRequest(first, false);
  manager->AddRequest(second, true);
  manager->AddRequest(third, true);
  EXPECT_TRUE(first->IsSent());
  EXPECT_FALSE(second->IsSent());

  // Pumping while the head is in flight changes nothing.
  UseScenario("stall");  // (only later sends see it)
  manager->PumpRequests();
  // Waits for the transfer without going through the manager. A finished transfer alone doesn't
  // move the queue: the second request stays unsent until the next pump polls the head and removes
  // it.
  WaitForTransfer(*first);
  EXPECT_FALSE(second->IsSent());
  manager->PumpRequests();  // the head finished: removed, the next one sent
  EXPECT_EQ(first->Poll(), kRequestFinished);
  EXPECT_TRUE(second->IsSent());
  // The first request is gone; the second, now in flight against the stalling scenario, and the
  // third remain. The stall keeps the second one unfinished, so that the removal below really hits
  // a request in flight.
  EXPECT_EQ(manager->GetQueueLength(), 2u);

  // Removing the head in flight sends the one waiting at once; the holder
  // of the removed one sees it abandoned.
  manager->RemoveRequest(second->GetRequestId());
  EXPECT_EQ(second->Poll(), kRequestAbandoned);
  EXPECT_TRUE(third->IsSent());
  // Removal also ends the tracking, although this request was added with the flag set.
  EXPECT_EQ(manager->FindRequest(second->GetRequestId()), nullptr);
  EXPECT_EQ(manager->FindRequest(third->GetRequestId()), third);

  // An unknown id changes nothing; a request that left the queue is still
  // found while it is tracked.
  manager->RemoveRequest(-5);
  EXPECT_EQ(manager->GetQueueLength(), 1u);
  // Empties both the queue and the tracked list. Requests still held elsewhere live on through
  // their shared pointers and report that they were abandoned.
  manager->AbandonAllRequests();
  EXPECT_EQ(third->Poll(), kRequestAbandoned);
  EXPECT_EQ(manager->GetQueueLength(), 0u);
  EXPECT_EQ(manager->GetTrackedCount(), 0u);
  // The service saw the first request; the removed and the abandoned ones may
  // or may not have reached it before their transfers were stopped, but
  // never out of order.
  EXPECT_EQ(QueryLog(stub_,
                     "ids = [int(dict(r['fields']).get('call_id', 0)) for r in rows]\n"
                     "print(1 <= len(rows) <= 3 and ids == sorted(set(ids)))\n"),
            "True\n");
}

TEST_F(SocialTest, FailedRequestsAreDroppedAndTheQueueMovesOn) {
  TFacebookManager* manager = Manager();
  thornmere_test::LogCapture log;
  // The scenario counts at the moment of sending. The first request goes out at once and gets the
  // 500; the second waits in the queue and is sent only after the switch to the good scenario.
  UseScenario("status500");
  auto failing = Logout();
  manager->AddRequest(failing, true);
  UseScenario("ok");
  auto next = Logout();
  manager->AddRequest(next, false);
  WaitForTransfer(*failing);
  // One pump does both steps: it polls the failed head, drops it and sends the next one. A failure
  // is not retried and doesn't hold up the queue.
  manager->PumpRequests();
  EXPECT_EQ(failing->Poll(), kRequestNetworkError);
  EXPECT_EQ(manager->FindRequest(failing->GetRequestId()), failing);  // tracked: its outcome stays readable
  EXPECT_TRUE(next->IsSent());
  // The log line names the request by its id and method, so a failure can be matched to its
  // request.
  EXPECT_TRUE(log.Contains("request " + std::to_string(failing->GetRequestId()) + " (Auth.expireSession)"));
}

TEST_F(SocialTest, PumpTaskRunsEvery50MsOnThePlatformClock) {
  TManualTimeSource clock(1000);
  // Must be in place before the platform and the manager are made, so that both run on the manual
  // clock from the start.
  TScopedPlatformTimeSource time(&clock);
  TPlatformOptions options;
  options.time = &clock;
  options.startTime = 0;
  // The platform has to exist before Manager() is called, since the manager puts its pump task on
  // the platform's task list.
  auto platform = std::make_unique<TPlatform>(options);
  TFacebookManager* manager = Manager();
  ASSERT_TRUE(platform->GetTaskList().Contains(manager->GetPumpTask()));
  auto request = Logout();
  manager->AddRequest(request, false);
  // The transfer runs in real time while the clock stands still. Waiting for it here leaves the
  // pump interval as the only thing that decides when the queue empties.
  WaitForTransfer(*request);
  // At 49 ms the task is not due and the finished request stays queued; one more millisecond
  // reaches 50 and the pump removes it.
  clock.Advance(49);
  platform->GetTaskList().DoAll(0);
  EXPECT_EQ(manager->GetQueueLength(), 1u);
  clock.Advance(1);
  platform->GetTaskList().DoAll(0);
  EXPECT_EQ(manager->GetQueueLength(), 0u);
  // The manager takes its task off the list when it goes.
  TFacebookManager::Shutdown();
  EXPECT_EQ(platform->GetTaskList().Size(), 0u);
}

TEST_F(SocialTest, SessionSurvivesANewPreferencesObject) {
  TFacebookManager* manager = TFacebookManager::GetInstance();
  // The profile is chosen before the manager has preferences. Manager() then gives it a session,
  // and SaveCurrentUser stores that session under player 2.
  manager->SetCurrentUser(2);
  manager = Manager();
  manager->SaveCurrentUser();
  // Writes the preferences to disk. Dropping the object afterwards makes the next Prefs() start
  // from the file, so nothing can survive in memory alone.
  ASSERT_TRUE(Prefs()->Save());
  TFacebookManager::Shutdown();
  prefs_.reset();

  manager = TFacebookManager::GetInstance();
  manager->SetCurrentUser(2);  // before Initialize: no preferences yet
  EXPECT_FALSE(manager->IsLoggedIn());
  // Initialize loads the session of the profile chosen earlier, so SetCurrentUser may come before
  // or after it.
  manager->Initialize("123456789012", kApiKey, "", Prefs(), 7);
  EXPECT_TRUE(manager->IsLoggedIn());
  EXPECT_EQ(std::string(manager->GetUserId().CStr()), kUserId);
  EXPECT_EQ(std::string(manager->GetSessionKey().CStr()), kSessionKey);
  EXPECT_EQ(std::string(manager->GetSessionSecret().CStr()), kSecret);
  // The text round-trips values that need escaping too.
  TString user, key, secret;
  // The session is kept as tagged text, so angle brackets, ampersands and quotes inside a value
  // must be escaped on writing or they would be taken for tags on reading.
  TFacebookManager::ReadSessionText(TFacebookManager::WriteSessionText("<&>", " a  b ", "\"q'"), &user, &key,
                                    &secret);
  EXPECT_STREQ(user.CStr(), "<&>");
  EXPECT_STREQ(secret.CStr(), "\"q'");
}

TEST_F(SocialTest, SwitchingToAProfileWithoutSessionLogsOutAndAbandons) {
  TFacebookManager* manager = Manager();
  manager->SetCurrentUser(0);
  manager->SetSession(kUserId, kSessionKey, kSecret);
  // A stalled reply keeps the request in flight until the profile changes; with a quick reply it
  // might have finished first.
  UseScenario("stall");
  auto request = Logout();
  manager->AddRequest(request, true);
  // Player 1 has no saved session, so the switch clears the current one. The waiting requests
  // belong to the old player and are abandoned with it.
  manager->SetCurrentUser(1);
  EXPECT_FALSE(manager->IsLoggedIn());
  EXPECT_EQ(request->Poll(), kRequestAbandoned);
  EXPECT_EQ(manager->GetQueueLength(), 0u);
}

TEST_F(SocialTest, NoProfileNeverLoadsOrSavesASession) {
  // A session stored in the shared block must not be taken for a player's.
  Prefs()->SetString("facebook", TFacebookManager::WriteSessionText("9", "shared-key", "x"), -1, false);
  TFacebookManager* manager = Manager(7, false);
  manager->SetCurrentUser(-1);
  EXPECT_FALSE(manager->IsLoggedIn());
  manager->SetSession(kUserId, kSessionKey, kSecret);
  // With no profile chosen, saving must do nothing. Otherwise it would overwrite the shared entry,
  // which the last check expects unchanged.
  manager->SaveCurrentUser();
  EXPECT_STREQ(Prefs()->GetString("facebook", "", -1).CStr(),
               TFacebookManager::WriteSessionText("9", "shared-key", "x").CStr());
}

TEST_F(SocialTest, DamagedSavedSessionLogsOutAndKeepsThePreference) {
  thornmere_test::LogCapture log;
  // The text breaks off inside the second tag. The user id before it is complete, but a session is
  // taken as a whole or not at all, so the player ends up logged out.
  Prefs()->SetString("facebook", "<userid>5</userid><sessiontok", 3, false);
  TFacebookManager* manager = Manager(7, false);
  manager->SetCurrentUser(3);
  EXPECT_FALSE(manager->IsLoggedIn());
  EXPECT_TRUE(log.Contains("saved session of player 3 cannot be read"));
  EXPECT_STREQ(Prefs()->GetString("facebook", "", 3).CStr(), "<userid>5</userid><sessiontok");
}

TEST_F(SocialTest, LogoutExpiresTheOldKeyAndForgetsTheSession) {
  TFacebookManager* manager = Manager();
  manager->SetCurrentUser(0);
  manager->SetSession(kUserId, kSessionKey, kSecret);
  manager->SaveCurrentUser();
  manager->LogoutCurrentUser();
  EXPECT_FALSE(manager->IsLoggedIn());
  EXPECT_TRUE(manager->GetUserId().IsEmpty());
  EXPECT_STREQ(manager->GetSessionSecret().CStr(), kSecret);  // the secret stays
  // The default of x tells the two cases apart: a missing preference would read as x, while the
  // logout leaves an entry that holds an empty text.
  EXPECT_TRUE(Prefs()->GetString("facebook", "x", 0).IsEmpty());
  ASSERT_EQ(manager->GetQueueLength(), 1u);
  // LogoutCurrentUser makes and queues its own request, so the test finds it as the newest id
  // handed out.
  auto logout = manager->FindRequest(TFacebookRequest::PeekNextRequestId() - 1);
  ASSERT_NE(logout, nullptr);
  EXPECT_EQ(WaitForRequest(*logout), kRequestFinished);
  // The service still gets the old session key, although the manager has already forgotten it: the
  // request must take the key before the session is cleared.
  EXPECT_EQ(
      QueryLog(stub_,
               "r = rows[-1]\nprint(r['refused'] or 'ok', field(r, 'method'), field(r, 'session_key'))\n"),
      std::string("ok Auth.expireSession ") + kSessionKey + "\n");
  // Logged out already: nothing more, not even abandoning the queue.
  UseScenario("stall");
  // The stalling scenario keeps this request pending. Only an abandon could change its state at
  // once, so the check below shows that a second logout leaves the queue alone.
  auto waiting = Logout();
  manager->AddRequest(waiting, false);
  manager->LogoutCurrentUser();
  EXPECT_EQ(waiting->Poll(), kRequestPending);
}

TEST_F(SocialTest, MetricsBlocksAndLoginCounters) {
  std::vector<std::pair<std::string, std::string>> seen;
  // Bit 1 turns on the second version of the metrics; the cases add 2, 4, 8 or 16 to it for the
  // medal, screenshot, avatar and score counters. Each row lists names that must have a value and
  // names that must have none.
  struct Case {
    unsigned flags;
    std::vector<std::string> present, absent;
  } kCases[] = {
      {0, {"FBTriedIt"}, {"FBPostFormShown", "FBRandomPostClicks"}},
      {1,
       {"FBPostFormShown", "FBPostSubmitted", "FBRandomPostClicks", "FBReceivedFanStories"},
       {"FBMedalPostPrompts", "FBScreenshotPostClicks", "FBAvatarPostClicks", "FBScorePostClicks"}},
      {1 | 2, {"FBMedalPostPrompts", "FBMedalPostSubmits"}, {"FBScreenshotPostClicks"}},
      {1 | 4, {"FBScreenshotPostClicks", "FBScreenshotPostSubmits"}, {"FBMedalPostPrompts"}},
      {1 | 8, {"FBAvatarPostClicks", "FBAvatarPostSubmits"}, {"FBScorePostClicks"}},
      {1 | 16, {"FBScorePostClicks", "FBScorePostSubmits"}, {"FBAvatarPostClicks"}},
  };
  for (const Case& c : kCases) {
    // A new game state for each row, or counters set by an earlier row would still be there when
    // the absent names are checked. The recorder is added before the manager is made.
    TGameState::Destroy();
    seen.clear();
    TGameState::AddHandler(new Recorder(&seen));
    TFacebookManager* manager = Manager(c.flags);
    TGameState* state = TGameState::GetInstance();
    for (const std::string& key : c.present)
      EXPECT_FALSE(state->GetState(key.c_str()).IsEmpty()) << c.flags << key;
    for (const std::string& key : c.absent)
      EXPECT_TRUE(state->GetState(key.c_str()).IsEmpty()) << c.flags << key;
    EXPECT_STREQ(state->GetState("FBLoggedIn").CStr(), c.flags & 1 ? "1" : "0") << c.flags;
    (void)manager;
    // Drops what was recorded while the manager started, so that the list holds only the report it
    // sends on shutdown.
    seen.clear();
    TFacebookManager::Shutdown();
    const bool v2 = c.flags & 1;
    // The report is the metric names framed by a begin and an end entry, which leaves 20 names in
    // the second version and 16 in the first. The optional counters don't change the length: flags
    // 1 and 1 | 16 both give 22.
    ASSERT_EQ(seen.size(), v2 ? 22u : 18u);
    EXPECT_EQ(seen.front(), std::make_pair(std::string("begin-status"),
                                           std::string(v2 ? "SessionDataFB_V2" : "SessionDataFB")));
    EXPECT_EQ(seen.back(), std::make_pair(std::string("end-status"),
                                          std::string(v2 ? "SessionDataFB_V2" : "SessionDataFB")));
    // Inside the frame the second half of each pair holds the metric's name, so entry 1 is the
    // first name and the one before the last entry is the final name.
    EXPECT_EQ(seen[1].second, v2 ? "FBTriedIt" : "FBConnectClicks");
    EXPECT_EQ(seen[seen.size() - 2].second, v2 ? "FBReceivedFanStories" : "FBRandomPostSubmits");
  }
}

TEST_F(SocialTest, GlobalPreferencesUseTheSharedBlockAndNeedPreferences) {
  thornmere_test::LogCapture log;
  TFacebookManager* manager = TFacebookManager::GetInstance();
  // Without preferences the write is dropped, the read gives back the caller's default and the
  // commit does nothing. Each of the three calls logs one line, hence the count of 3.
  manager->SetGlobalIntPreference("fbasked", 4, false);
  EXPECT_EQ(manager->GetGlobalIntPreference("fbasked", 9), 9);
  manager->CommitQueuedSaves();
  EXPECT_EQ(log.CountOf("no preferences yet"), 3);
  manager = Manager();
  manager->SetGlobalIntPreference("fbasked", 4, false);
  EXPECT_EQ(manager->GetGlobalIntPreference("fbasked", 9), 4);
  // Reads the value past the manager, to show that it lies in the shared block and not with a
  // player.
  EXPECT_EQ(Prefs()->GetInt("fbasked", 0, -1), 4);
}

TEST_F(SocialTest, CommitQueuedSavesKeepsTheModalClockAsItWas) {
  TManualTimeSource clock(500);
  TScopedPlatformTimeSource time(&clock);
  TWindowManager windows;
  auto* root = new TModalWindow();
  ASSERT_TRUE(windows.SetRootWindow(root));
  auto* dialog = new TModalWindow();
  windows.PushModal(dialog);
  TFacebookManager* manager = Manager();
  manager->SetGlobalIntPreference("fbasked", 1, false);
  // Both states are tried because a commit that simply restarted the clock afterwards would pass
  // while it is running but wrongly wake a paused one.
  for (bool paused : {false, true}) {
    if (paused)
      dialog->GetClock().Pause();
    else
      dialog->GetClock().Start();
    // Time must have passed before the commit; if the clock were still at its first value, a reset
    // could go unnoticed.
    clock.Advance(30);
    const uint32_t before = dialog->GetClock().GetTime();
    manager->CommitQueuedSaves();
    EXPECT_EQ(dialog->GetClock().IsPaused(), paused);
    EXPECT_EQ(dialog->GetClock().GetTime(), before);
  }
  // The commit writes the preferences file at once, and doesn't only mark them for a later save.
  EXPECT_TRUE(fs::exists(scratch_.Path() / "prefs.dat"));
}

}  // namespace
}  // namespace social_test

namespace social_test {
namespace {

TEST_F(SocialTest, EmptyIdsComeFromTheStringsFilesAndMissingLabelsReadEmpty) {
  ResetStringTable();
  // The string table looks its files up through the file index, so both must be listed there
  // before the first label is read.
  for (const char* name : {kCommonStringsFile, kGameStringsFile})
    AddFileIndexEntry(name, TString((thornmere_test::SourceDir() + "/" + name).c_str()));
  TFacebookManager* manager = TFacebookManager::GetInstance();
  EXPECT_STREQ(GetStringTable()->GetString("facebook_logincancel").CStr(), "Cancel");
  manager->Initialize("", "", "", Prefs(), 7);
  EXPECT_STREQ(manager->GetAppId().CStr(), "000000000000");
  EXPECT_EQ(manager->GetApiKey().Length(), 32u);
  EXPECT_TRUE(manager->GetFanPageId().IsEmpty());
  // Initialize may be called again on the same manager, and the new fan page id takes effect.
  manager->Initialize("", "", "77", Prefs(), 7);
  EXPECT_STREQ(manager->GetFanPageId().CStr(), "77");
  TFacebookManager::Shutdown();
  // Without the files the labels are missing: ids and key stay empty, so
  // nothing is sent (rather than the table's placeholder text).
  ResetStringTable();
  // Both the table and the index are cleared: a new table could otherwise load the same files
  // again.
  ClearFileIndex();
  manager = TFacebookManager::GetInstance();
  manager->InitializeFromSettings(Prefs(), 7);
  EXPECT_TRUE(manager->GetAppId().IsEmpty());
  EXPECT_TRUE(manager->GetApiKey().IsEmpty());
  // A key from the settings works without the strings files, and is picked up by the next
  // InitializeFromSettings.
  SetConfig("socialapikey", kApiKey);
  manager->InitializeFromSettings(Prefs(), 7);
  EXPECT_STREQ(manager->GetApiKey().CStr(), kApiKey);
  // Leaves no table behind that was built without the files, so later tests load their labels
  // anew.
  ResetStringTable();
}

}  // namespace
}  // namespace social_test
