// Display set-up, its fallbacks and messages, restore, low-memory mode and the
// device description, on the recording device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/settings.h"
#include "render_test_support.h"
#include "tests/support/source_dir.h"

namespace {

using rtest::LogCapture;
using rtest::TestHost;

// Tests change config_ and host_ first and then call Handler, which creates the renderer on first
// use. Several destroy the renderer halfway to play a second program start, so the handler is
// fetched anew each time instead of being stored.
class DisplaySetup : public rtest::RecordingDisplayTest {
 protected:
  TDxDisplayHandler* Handler() { return TRenderer::GetInstance()->GetDisplayHandler(); }
  // The fourth argument forces a full set-up even if size and mode are unchanged; the fifth, false
  // here, would keep the fallback message quiet.
  void Windowed() { Handler()->SetDisplay(1024, 768, false, true, false, false); }

  LogCapture log_;
};

TEST_F(DisplaySetup, WindowedSetUpLeavesAReadyDeviceWithTheFixedStates) {
  Windowed();
  TDxDisplayHandler* h = Handler();
  ASSERT_TRUE(h->IsReady());
  EXPECT_FALSE(h->IsFullScreen());
  EXPECT_FALSE(device_->IsFullScreenMode());
  EXPECT_EQ(h->GetViewport(), TRect(0, 0, 1024, 768));
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
  // With reference 1 and greater-or-equal, pixels of alpha 0 are dropped and those of alpha 1 or
  // more are drawn.
  EXPECT_EQ(device_->GetRenderState(TGfxRS::AlphaTestEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(TGfxRS::AlphaRef), 1u);
  EXPECT_EQ(device_->GetRenderState(TGfxRS::AlphaFunc), uint32_t(kGfxCmpGreaterEqual));
  EXPECT_EQ(device_->GetRenderState(TGfxRS::SrcBlend), uint32_t(kGfxBlendSrcAlpha));
  EXPECT_EQ(device_->GetRenderState(TGfxRS::DestBlend), uint32_t(kGfxBlendInvSrcAlpha));
  EXPECT_EQ(device_->GetRenderState(TGfxRS::Ambient), 0xFFFFFFFFu);
  EXPECT_EQ(GetConfig("monitorfrequency"), TString("60"));
  EXPECT_TRUE(log_.Contains("Description: 'Recording display device'"));
  // Find returns a position, so 0 is a hit as well.
  EXPECT_TRUE(h->GetContext()->GetDeviceInfo().Find("D3DDESC: 0000") >= 0);
}

TEST_F(DisplaySetup, SameSizeAndModeWithoutForceOnlySetsReady) {
  Windowed();
  const int devices = device_->Count("CreateDevice");
  // Cleared by hand so that the call has something visible to do: it must set the flag again
  // without creating a device.
  Handler()->Data().ready = false;
  Handler()->SetDisplay(1024, 768, false, false, false, false);
  EXPECT_TRUE(Handler()->IsReady());
  EXPECT_EQ(device_->Count("CreateDevice"), devices);
}

TEST_F(DisplaySetup, SetUpWhileOneIsRunningWaitsAndChangesNothing) {
  Windowed();
  const int opens = device_->Count("Open");
  // Raised by hand to stand for a set-up in progress. The request below asks for another size and
  // mode, so it would change the target rectangle if it went ahead.
  Handler()->Data().setupRunning = true;
  host_.sleeps.clear();
  Handler()->SetDisplay(800, 600, true, true, false, false);
  // Exactly one wait of 50 ms, recorded by the host; after it the call returns with the flag still
  // up.
  EXPECT_EQ(host_.sleeps, std::vector<uint32_t>{50});
  EXPECT_EQ(device_->Count("Open"), opens);
  EXPECT_EQ(Handler()->Data().targetRect, TRect(0, 0, 1024, 768));
  Handler()->Data().setupRunning = false;
}

TEST_F(DisplaySetup, WindowThatDoesNotFitTheDesktopBecomesFullScreen) {
  config_.desktop.width = 1024;
  config_.desktop.height = 768;
  // The desktop is exactly as large as the picture, so it is the window frame that makes it too
  // big.
  host_.frameEdge = 4;
  Windowed();
  EXPECT_TRUE(log_.Contains("SetDisplay Forcing Fullscreen (SMALL)"));
  EXPECT_TRUE(Handler()->IsFullScreen());
  EXPECT_TRUE(device_->IsFullScreenMode());
  EXPECT_EQ(device_->CurrentMode().bitsPerPixel, 32);
}

TEST_F(DisplaySetup, PalettisedDesktopForcesFullScreenAndSixteenColoursEndTheProgram) {
  config_.desktop.colors = 256;
  Windowed();
  EXPECT_TRUE(log_.Contains("SetDisplay Forcing Fullscreen (PALLETTED)"));
  EXPECT_TRUE(Handler()->IsFullScreen());
  EXPECT_TRUE(Handler()->IsReady());
  // The second half needs a new renderer, so that the changed desktop is met by a fresh set-up.
  TRenderer::DestroyInstance();

  config_.desktop.colors = 16;
  Handler()->SetDisplay(1024, 768, true, true, false, false);
  EXPECT_TRUE(Handler()->GetContext()->NeedsPalette());
  EXPECT_TRUE(host_.SawMessageContaining("256 color mode or higher"));
  // The test host only counts the exit and notes its code, so the code after it runs on and the
  // fatal flag can be checked.
  EXPECT_EQ(host_.exits, 1);
  EXPECT_EQ(host_.lastExit, -1);
  EXPECT_TRUE(Handler()->Data().fatal);
}

TEST_F(DisplaySetup, FullScreenOnASmallCardDropsToSixteenBits) {
  // A 1024 x 768 buffer takes 3 MB at 32 bits and 1.5 MB at 16, so two 32-bit buffers would leave
  // just 2 MB of these 8.
  config_.videoMemory = 8u << 20;
  Handler()->SetDisplay(1024, 768, true, true, false, false);
  ASSERT_TRUE(Handler()->IsReady());
  EXPECT_EQ(device_->CurrentMode().bitsPerPixel, 16);
  EXPECT_TRUE(log_.Contains("Created screen at 16 bpp."));
  EXPECT_EQ(Handler()->GetOption("16bitmode"), TString("1"));
}

TEST_F(DisplaySetup, MissingRequestedDepthPrefersSixteenBits) {
  // At 1024 x 768 the list has 24 and 16 bits but not 32, which only the smaller size offers. 16
  // must win although 24 is listed first and is nearer to 32.
  config_.modes = {{1024, 768, 24, 60}, {1024, 768, 16, 60}, {800, 600, 32, 60}};
  Handler()->SetDisplay(1024, 768, true, true, false, false);
  ASSERT_TRUE(Handler()->IsReady());
  EXPECT_EQ(device_->CurrentMode().bitsPerPixel, 16);
}

// The identifier is the OpenGL renderer string: no name switches a driver
// workaround on by itself.
TEST_F(DisplaySetup, NoRendererNameTurnsOnADriverWorkaround) {
  const char* const descriptions[] = {
      "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
      "Intel(R) 82845G Graphics",
      "SiS Mirage 3 Graphics",
      "llvmpipe (LLVM 15.0.6, 256 bits)",
      "AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49)",
  };
  for (const char* description : descriptions) {
    // Settings outlive the renderer, so without this a workaround switched on for one name would
    // carry over to the next.
    ClearSettings();
    config_.identifier.description = description;
    Windowed();
    ASSERT_TRUE(Handler()->IsReady()) << description;
    EXPECT_FALSE(IsEnabled("brokenindexedverts")) << description;
    EXPECT_FALSE(Handler()->ExpandIndexedDraws()) << description;
    TRenderer::DestroyInstance();
  }
}

// A failed device call is logged with a name for the result and the source
// file and line that made the call.
TEST_F(DisplaySetup, DeviceErrorLineNamesTheResultAndARealSourceLine) {
  // Two codes that have names and one that has none, which must fall back to the general text.
  struct Case {
    TGfxResult code;
    const char* name;
  } cases[] = {
      {kGfxErrSurfaceLost, "surface lost"},
      {kGfxErrInvalidArg, "invalid argument"},
      {static_cast<TGfxResult>(0x80001234u), "unknown device error"},
  };
  for (const Case& c : cases) {
    // A failed draw marks the display broken: each case starts a new one.
    Windowed();
    ASSERT_TRUE(Handler()->IsReady());
    TRenderer* renderer = TRenderer::GetInstance();
    renderer->PushClipRect(TRect(0, 0, 1024, 768));
    // A capture of its own per case, so the search below cannot find the line logged by an earlier
    // one.
    LogCapture log;
    ASSERT_TRUE(renderer->BeginDraw(false));
    ASSERT_TRUE(renderer->Begin2d());
    // Only the next draw fails; the error is then reported from inside DrawVertices.
    device_->FailNext("DrawPrimitive", c.code);
    TColoredVertex v[3] = {};
    renderer->DrawVertices(kPrimitiveTriangleList, TVertexSet::FromVertices(v, 3));
    renderer->End2d();
    renderer->EndDraw(false);
    const std::string text = log.LogText();
    char head[96];
    // The code is printed in hex after the name, so a result that is named correctly but logged
    // with another value fails too.
    std::snprintf(head, sizeof head, "DX Error: %s (0x%x), File ", c.name, static_cast<unsigned>(c.code));
    const std::size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    unsigned line = 0;
    char file[64] = {};
    // Reads the file name up to the comma, at most 63 characters plus the terminator to fit the
    // array, then the line number. Both must be found for a result of 2.
    ASSERT_EQ(std::sscanf(text.c_str() + at + std::strlen(head), "%63[^,], Line %u", file, &line), 2) << text;
    // The named file exists among the display sources and its line reports
    // the error.
    std::ifstream source(thornmere_test::SourceDir() + "/engine/render/" + file);
    ASSERT_TRUE(source.good()) << file;
    std::string lineText;
    // Lines count from 1, so reading as many lines as the number says leaves the named one in
    // lineText.
    for (unsigned i = 0; i < line && std::getline(source, lineText); ++i) {}
    EXPECT_NE(lineText.find("ReportDxError("), std::string::npos) << file << ":" << line << ": " << lineText;
    TRenderer::DestroyInstance();
  }
}

TEST_F(DisplaySetup, FailingWindowFallsBackToFullScreenAndThenGivesUp) {
  device_ = nullptr;
  Handler();  // the device exists from here on
  // The count of -1 makes every call fail, not just the next, so the full-screen fallback fails as
  // well.
  device_->FailNext("CreatePrimary", kGfxErrFail, -1);
  Windowed();
  EXPECT_TRUE(host_.SawMessageContaining("Failed to initialize windowed mode. Trying full screen."));
  EXPECT_TRUE(log_.Contains("Failed to create a DirectDraw device after trying all GUIDs"));
  EXPECT_TRUE(host_.SawMessageContaining("isn't compatible with your display"));
  EXPECT_TRUE(log_.Contains("ERROR FALLBACK FAILED"));
  EXPECT_TRUE(host_.SawMessageContaining("Failed to initialize window. Please try running the game again."));
  // After both modes have failed the host is asked to quit once, and the fatal flag stays set.
  EXPECT_EQ(host_.quits, 1);
  EXPECT_TRUE(Handler()->Data().fatal);
  EXPECT_FALSE(Handler()->IsReady());
}

TEST_F(DisplaySetup, FailingFullScreenFallsBackToAWindowQuietlyWhenAsked) {
  Handler();
  // Only the mode change fails. A window does not need one, so the fallback can succeed.
  device_->FailNext("SetDisplayMode", kGfxErrUnsupportedMode, -1);
  Handler()->SetDisplay(1024, 768, true, true, true, false);
  EXPECT_TRUE(log_.Contains("Failed to create screen at 32 bpp."));
  EXPECT_TRUE(Handler()->IsReady());
  EXPECT_FALSE(Handler()->IsFullScreen());
  // The fifth argument of SetDisplay was true: the failure is still logged, but the player gets no
  // message.
  EXPECT_FALSE(host_.SawMessageContaining("Failed to initialize full screen mode"));
}

TEST_F(DisplaySetup, FailureInTheBackgroundMarksTheDisplayBroken) {
  Handler();
  device_->FailNext("CreatePrimary", kGfxErrFail, -1);
  // Each flag adds its own word to the log line, INACTIVE for the first and BACKGROUND for the
  // second.
  host_.active = false;
  host_.foreground = false;
  Windowed();
  EXPECT_TRUE(log_.Contains("SetDisplay marking DirectX Broken: INACTIVE, BACKGROUND"));
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  // No message may pop up while the program is in the background; the broken mark is all that is
  // left of the failure.
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(DisplaySetup, RefusesAWindowThatCannotBeHad) {
  Windowed();
  Handler()->Data().lowMemoryVideo = true;
  EXPECT_FALSE(Handler()->SetFullScreen(false));
  // Lowered again so that the second refusal can only come from the narrow desktop.
  Handler()->Data().lowMemoryVideo = false;
  config_.desktop.width = 640;
  // The device already exists, so its own configuration has to be changed along with the
  // fixture's.
  device_->Config().desktop.width = 640;
  EXPECT_FALSE(Handler()->SetFullScreen(false));
  EXPECT_FALSE(Handler()->IsFullScreen());
  // Going full screen is still allowed on the desktop that is too narrow for the window.
  EXPECT_TRUE(Handler()->SetFullScreen(true));
  EXPECT_TRUE(Handler()->IsFullScreen());
}

TEST_F(DisplaySetup, ThrottledBrokenMarksOncePerQuarterSecond) {
  Windowed();
  TDxDisplayHandler* h = Handler();
  h->SetBrokenThrottled();
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  // The mark is wiped by hand after each step, so a 1 can only come from the call that follows.
  // The calls come at 0, 100 and 300 ms: the second falls inside the quarter second and is
  // ignored, the third is past it.
  SetConfig("dxbroken", "0");
  host_.now += 100;
  h->SetBrokenThrottled();
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
  host_.now += 200;
  h->SetBrokenThrottled();
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  SetConfig("dxbroken", "0");
  // The direct call comes at the same moment as the last throttled one and still marks the
  // display.
  h->SetBroken();
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
}

TEST_F(DisplaySetup, OutOfVideoMemoryIsRememberedAndTheNextStartRunsSixteenBitFullScreen) {
  Windowed();
  Handler()->OutOfVideoMemory();
  EXPECT_TRUE(log_.Contains("OutOfVideoMemory triggered!"));
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  // Checked first because operator[] below would add an empty entry if the file had not been
  // written.
  ASSERT_EQ(host_.files.count("common:display.xml"), 1u);
  const std::string xml = host_.files["common:display.xml"];
  EXPECT_NE(xml.find("<Settings"), std::string::npos) << xml;
  EXPECT_NE(xml.find("LowMemoryVideo=\"1\""), std::string::npos) << xml;
  // The restore that follows rebuilds the display at 16 bits and says why once.
  Handler()->Restore();
  EXPECT_TRUE(host_.SawMessageContaining("Reconfiguring: Your video card doesn't have enough memory"));
  EXPECT_TRUE(Handler()->IsFullScreen());
  EXPECT_EQ(device_->CurrentMode().bitsPerPixel, 16);

  TRenderer::DestroyInstance();
  // Emptied so that the last check proves the new start does not explain the switch a second time.
  host_.messages.clear();
  Windowed();  // a new start
  EXPECT_TRUE(log_.Contains("Low memory video card setting enabled!"));
  // Windowed asks for a window, but the setting saved by the first run overrides it.
  EXPECT_TRUE(log_.Contains("SetDisplay Forcing Fullscreen (MEMORY)"));
  EXPECT_TRUE(Handler()->IsFullScreen());
  EXPECT_EQ(device_->CurrentMode().bitsPerPixel, 16);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(DisplaySetup, RestoreSoonAfterSetUpRebuildsTheDisplay) {
  Windowed();
  const int devices = device_->Count("CreateDevice");
  // No frame has been drawn since set-up, which gives the working count of 0 in the log line and
  // sends Restore down the way of a full rebuild.
  Handler()->SetBroken();
  Handler()->Restore();
  EXPECT_TRUE(log_.Contains("TPlatformData::Restore: Working count too small (0). Calling SetDisplay()"));
  EXPECT_EQ(device_->Count("CreateDevice"), devices + 1);
  EXPECT_TRUE(Handler()->IsReady());
}

TEST_F(DisplaySetup, RestoreAfterSomeFramesRestoresSurfacesAndAssetsInPlace) {
  Windowed();
  TRenderer* r = TRenderer::GetInstance();
  // Three frames raise the working count far enough for the in-place restore.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(r->BeginDraw(false));
    r->EndDraw(true);
  }
  const int devices = device_->Count("CreateDevice");
  // Counted from here because only the restore below is of interest: it must call the host's
  // restore exactly once.
  const int restores = host_.restores;
  device_->SimulateDeviceLoss();
  EXPECT_FALSE(r->BeginDraw(false));
  EXPECT_EQ(GetConfig("dxbroken"), TString("1"));
  Handler()->Restore();
  EXPECT_EQ(device_->Count("RestoreAllSurfaces"), 1);
  // An unchanged device count is what tells this way from the rebuild in the test before.
  EXPECT_EQ(device_->Count("CreateDevice"), devices);
  EXPECT_EQ(host_.restores, restores + 1);
  EXPECT_EQ(GetConfig("dxbroken"), TString("0"));
  EXPECT_TRUE(r->BeginDraw(false));
  r->EndDraw(true);
}

TEST_F(DisplaySetup, LostExclusiveModeIsTakenBackThenTheDisplayIsRebuilt) {
  Windowed();
  // Fails once only, so the rebuild that follows meets a working device.
  device_->FailNext("TestCooperativeLevel", kGfxErrNoExclusiveMode);
  const int devices = device_->Count("CreateDevice");
  Handler()->Restore();
  // Comparing the whole list also shows that the set-up itself did not sleep.
  EXPECT_EQ(host_.sleeps, std::vector<uint32_t>{100});
  EXPECT_TRUE(log_.Contains("Restore: Test Cooperative level failed. Calling SetDisplay"));
  EXPECT_EQ(device_->Count("CreateDevice"), devices + 1);
}

TEST_F(DisplaySetup, TheDeviceTestRunsOnce) {
  Windowed();
  Handler()->TestDevice();
  EXPECT_TRUE(Handler()->Data().deviceTested);
  EXPECT_FLOAT_EQ(Handler()->Data().texelOffset, -0.5f);
  // Comparing the number of recorded device calls shows that the second test does not touch the
  // device at all.
  const size_t calls = device_->Calls().size();
  Handler()->TestDevice();
  EXPECT_EQ(device_->Calls().size(), calls);
}

TEST(BytesToHex, WritesTwoUpperCaseDigitsPerByte) {
  const uint8_t bytes[] = {0x0A, 0xFF};
  // The leading zero of 0x0A is kept, so the text is twice as long as the data.
  EXPECT_EQ(BytesToHex(bytes, 2), TString("0AFF"));
  EXPECT_EQ(BytesToHex(bytes, 0), TString(""));
  // A null pointer gives an empty text even with a length of 3, so the pointer is checked before
  // any byte is read.
  EXPECT_EQ(BytesToHex(nullptr, 3), TString(""));
}

}  // namespace
