// The game widgets sample (assets/dialogs/game_widgets.lua) built by the
// window script over the assets the build lays out (bin/assets): every new
// type is there and wired as the dialog says.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/files/xml.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/widgets_ext.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/source_dir.h"

namespace {

// Runs the sample dialog from the source tree against the pictures the build lays out. Resources,
// the context manager, commands and window types are set up before the test reads the dialog, and
// TearDown drops the context and resource managers after the base fixture has finished.
class GameWidgetsSample : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), ".");
    // A file that does not open gives an empty dialog rather than an error here; the test then
    // stops at its first null check on a widget.
    std::ifstream in(thornmere_test::SourceDir() + "/assets/dialogs/game_widgets.lua");
    std::stringstream text;
    text << in.rdbuf();
    AddDialog("assets/dialogs/game_widgets.lua", text.str());
    cResourceManager::CreateWithTable({});
    TXmlNode config;
    cContextManager::CreateFrom(config, L)->SetNotify(true);
    cControlCommands::Create();
    RegisterFrameworkWindows(manager.get());
  }
  void TearDown() override {
    cControlCommands::Destroy();
    fwtest::WindowTest::TearDown();
    cContextManager::Destroy();
    cResourceManager::Destroy();
  }
};

TEST_F(GameWidgetsSample, EveryTypeIsBuiltAndWired) {
  ASSERT_EQ(Lua("ReadFile('dialogs/game_widgets.lua')"), "");
  Tick(20);
  Idle();
  auto* raise = FindAs<cButtonExt>("gw_raise");
  ASSERT_NE(raise, nullptr);
  EXPECT_TRUE(raise->IsActive()) << "activated by name";
  ASSERT_NE(FindAs<cButtonCursor>("gw_cursor"), nullptr);
  auto* volume = FindAs<cSliderExt>("gw_volume");
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->GetTestSoundName(), TString("audio/sfx/main_menu/button_rollover.ogg"));
  auto* count = FindAs<cTextVisual>("gw_count");
  ASSERT_NE(count, nullptr);
  // The button's command raises the variable; the label follows it.
  raise->Click();
  // Click only queues the command, so the test runs the queue itself, oldest first. Each entry is
  // removed before it is called, so a command queued by another command still runs before the loop
  // ends.
  ASSERT_EQ(Lua("while table.getn(gCommandQueue) > 0 do table.remove(gCommandQueue, 1)() end"), "");
  EXPECT_STREQ(count->GetText().CStr(), "Clicks: 1");
  // The bar: 40 x 200 placeholder pictures, a quarter full.
  auto* bar = FindAs<cWndProgressV>("gw_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetProgressHeight(), 200);
  // The bar fills from the bottom, so a quarter of 200 pixels leaves the source rectangle starting
  // at 200 - 50 = 150.
  EXPECT_EQ(bar->GetProgress()->GetDrawSpec().sourceRect.top, 150);
  // The second slider's value fills it (what the dialog's loop does).
  ASSERT_EQ(Lua("gw_bar_Fill(gw_fill_slider_GetValue())"), "");
  // The top stays at 150 because the slider's starting value is a quarter as well.
  EXPECT_EQ(bar->GetProgress()->GetDrawSpec().sourceRect.top, 150);
  auto* clouds = FindAs<cWndTextureScroller>("gw_clouds");
  ASSERT_NE(clouds, nullptr);
  ASSERT_NE(clouds->GetScroller(), nullptr);
  EXPECT_NE(clouds->GetScroller()->GetTexture(), nullptr);
  auto* harvest = FindAs<cWndFxSprite>("gw_harvest");
  ASSERT_NE(harvest, nullptr);
  ASSERT_NE(harvest->GetFloatParam(TString("dTotalAlpha")), nullptr);
  EXPECT_FLOAT_EQ(harvest->GetFloatParam(TString("dTotalAlpha"))->value, 0.8f);
  ASSERT_NE(harvest->GetSprite(), nullptr);
  EXPECT_EQ(harvest->GetSprite()->fxState, TFxSprite::kActive);
  // Nothing is compared here: the whole tree only has to draw without failing.
  root->DrawTree(0);
}

}  // namespace
