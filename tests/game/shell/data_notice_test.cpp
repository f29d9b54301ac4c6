// The notice about the saved games comes by itself (the frame's task shows
// it over whatever is open): a press that begins within a person's reaction
// time of it is not taken, a later one is.
#include "game/shell/data_notices.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/player_data.h"
#include "engine/platform/platform.h"
#include "engine/ui/press_guard.h"
#include "tests/engine/ui/window_library_support.h"

namespace {

class DataNoticeArrival : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ResetPlayerDataNotices();
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options);
    AddDataNoticeTask(scope.Platform());
    // The start-up script's card, reduced to what the test reads.
    Run("function ShowDataNotice(text) gShown = text end");
  }
  void TearDown() override {
    RemoveDataNoticeTask(scope.Platform());
    ResetPlayerDataNotices();
    LibraryTest::TearDown();
  }
  // The platform's tasks of a frame.
  void Frame() { scope.Platform()->GetTaskList().DoAll(1); }
};

TEST_F(DataNoticeArrival, APressOnItsWayAsTheNoticeComesIsNotTaken) {
  Run("AllowDataNotices()");
  ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, TString("prefs.dat"));
  Frame();
  ASSERT_NE(Global("gShown"), "<nil>");
  const uint32_t came = clock.GetMilliseconds();
  const TPressGuard& guard = manager->GetPressGuard();
  for (const uint32_t after : {0u, 40u, TPressGuard::kReactionMs - 1}) {
    const TString* refused = guard.RefusedFor(TPoint(512, 384), came + after);
    ASSERT_NE(refused, nullptr) << after << " ms after";
    EXPECT_EQ(std::string(refused->CStr()), "a notice about the saved games");
  }
  EXPECT_EQ(guard.RefusedFor(TPoint(512, 384), came + TPressGuard::kReactionMs), nullptr);
}

}  // namespace
