// The roll-over area: its target shown (and filled when it is a text
// window) while the mouse is over it, hidden when the mouse leaves, moves
// out without a leave event, or the area is deleted while hovered.
#include "game/shell/frontend/rollover_window.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/text_window.h"
#include "game/shell/frontend/frontend_windows.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

class Rollover : public fwtest::PumpedWindowTest {
 protected:
  void SetUp() override {
    fwtest::PumpedWindowTest::SetUp();
    RegisterFrontEndWindows(manager.get());
  }
  // An area at (100, 100) 80 x 40 and two targets: a text and a plain window.
  TRolloverWindow* Open(const char* activate, const char* text) {
    Run("PushModal('case')");
    EXPECT_EQ(Lua(std::string("MakeDialog{ RolloverWindow{ name = 'area', x = 100, y = 100, w = 80, h = 40, "
                              "activate = '") +
                  activate + "', text = '" + text +
                  "' }, Text{ name = 'caption', x = 300, y = 300, w = 200, h = 30, label = '#old' },"
                  " Window{ name = 'panel', x = 400, y = 0, w = 50, h = 50 } }"),
              "");
    caption = Find("caption");
    panel = Find("panel");
    caption->SetVisible(false);
    panel->SetVisible(false);
    return FindAs<TRolloverWindow>("area");
  }
  std::string Caption() { return caption->CastToText()->GetText().CStr(); }
  TWindow* caption = nullptr;
  TWindow* panel = nullptr;
};

TEST_F(Rollover, TargetFollowsTheMouse) {
  struct Case {
    const char* activate;
    const char* text;
    bool plainTarget;
    const char* captionWhileOver;
  } cases[] = {
      {"caption", "Rose garden", false, "Rose garden"},
      {"caption", "", false, "#old"},      // no text: the content stays
      {"panel", "ignored", true, "#old"},  // not a text window: shown, not filled
  };
  for (const Case& c : cases) {
    TRolloverWindow* area = Open(c.activate, c.text);
    ASSERT_NE(area, nullptr);
    TWindow* target = c.plainTarget ? panel : caption;
    MoveTo(120, 110);
    EXPECT_TRUE(area->IsHovered());
    EXPECT_TRUE(manager->IsHovered(area));
    EXPECT_TRUE(target->IsVisible()) << c.activate;
    EXPECT_EQ(Caption(), c.captionWhileOver);
    MoveTo(500, 500);
    EXPECT_FALSE(area->IsHovered());
    EXPECT_FALSE(manager->IsHovered(area));
    EXPECT_FALSE(target->IsVisible()) << c.activate;
    Run("PopModal()");
  }
}

TEST_F(Rollover, AnEmptyActivateOnlyJoinsAndLeavesTheHoverList) {
  TRolloverWindow* area = Open("", "x");
  MoveTo(120, 110);
  EXPECT_TRUE(manager->IsHovered(area));
  EXPECT_FALSE(caption->IsVisible());
  EXPECT_FALSE(panel->IsVisible());
  MoveTo(10, 10);
  EXPECT_FALSE(manager->IsHovered(area));
}

TEST_F(Rollover, AMoveOutsideHidesWithoutALeaveEvent) {
  TRolloverWindow* area = Open("panel", "");
  const TPoint inside(5, 5);
  area->OnMouseMove(&inside);
  EXPECT_TRUE(panel->IsVisible());
  // Points in the area's own coordinates; right and bottom are outside.
  for (const TPoint& outside : {TPoint(80, 5), TPoint(5, 40), TPoint(-1, 0)}) {
    EXPECT_FALSE(area->OnMouseMove(&outside));
    EXPECT_FALSE(panel->IsVisible()) << outside.x << "," << outside.y;
    EXPECT_FALSE(area->IsHovered());
    EXPECT_FALSE(manager->IsHovered(area));
    area->OnMouseMove(&inside);
  }
  const TPoint corner(79, 39);
  EXPECT_FALSE(area->OnMouseMove(&corner));
  EXPECT_TRUE(panel->IsVisible());
}

TEST_F(Rollover, DeletingAHoveredAreaHidesItsTarget) {
  for (const bool later : {false, true}) {
    TRolloverWindow* area = Open("caption", "shown");
    MoveTo(120, 110);
    ASSERT_TRUE(caption->IsVisible());
    if (later) {
      manager->DeleteWindowLater(area);
      Idle();
    } else {
      TWindow::Destroy(area);
    }
    EXPECT_FALSE(caption->IsVisible()) << "deleted later: " << later;
    EXPECT_TRUE(manager->GetHoverList().empty());
    MoveTo(130, 110);  // nothing is left to reach the deleted area
    Run("PopModal()");
  }
}

TEST_F(Rollover, AnAreaOutlivingItsTargetTouchesNothing) {
  TRolloverWindow* area = Open("caption", "shown");
  MoveTo(120, 110);
  TWindow::Destroy(caption);
  caption = nullptr;
  TWindow::Destroy(area);
  EXPECT_TRUE(manager->GetHoverList().empty());
}

}  // namespace
