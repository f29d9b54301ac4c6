// A click mode taking over from a tool hides the drawn cursor's action
// picture; without a drawn cursor it makes none.
#include <gtest/gtest.h>

#include "engine/core/timesource.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/action.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"

namespace {

class ClickModeCursor : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // The platform runs on a manual clock and the resource table is empty, so the cursor is built
  // without real time or listed resources.
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    cCursorManager::Destroy();
    cResourceManager::Destroy();
  }
  // Declared before scope_, so it is destroyed after it: the platform options hold a pointer to
  // this clock.
  TManualTimeSource time_{0};
  thornmere_test::TEngineScope scope_;
};

TEST_F(ClickModeCursor, MakingOneHidesTheActionPicture) {
  ASSERT_EQ(cCursorManager::FindInstance(), nullptr);
  { cActPersistent mode(TString("ShopClick")); }
  EXPECT_EQ(cCursorManager::FindInstance(), nullptr) << "no drawn cursor is made for it";

  cCursorManager* cursor = cCursorManager::Create();
  // Made visible first, so the final check can pass only if the picture was hidden. Constructing
  // the mode is enough for that: it is never handed to an object manager.
  cursor->GetActionSprite()->SetVisible(true);  // a tool's picture
  cActPersistent mode(TString("ShopClick"));
  EXPECT_FALSE(cursor->GetActionSprite()->IsVisible());
}

}  // namespace
