// Image windows, buttons with pictures and masks, sliders and the
// cross-sell panel, built from dialog tables over pictures written for the
// test, on a recording display.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/ui/image_window.h"
#include "engine/ui/xsell_window.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a new scratch folder of small solid pictures and one mask, which the asset
// manager scans, and then builds its windows from dialog tables run through the script. The tests
// send mouse and key events or call script functions, and read the outcome from the windows, from
// script globals and from the script's message queue.
class WidgetTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    ClearSettings();
    dir = thornmere_test::ScratchFolder("thornmere-widgets");
    fs::create_directories(dir / "art");
    Picture("art/wide.png", 100, 50, 0xFF808080u);
    Picture("art/b0.png", 40, 20, 0xFF101010u);
    Picture("art/b2.png", 40, 20, 0xFF202020u);
    Picture("art/thumb.png", 20, 20, 0xFFFFFFFFu);
    Picture("art/thumbover.png", 20, 20, 0xFFFF0000u);
    Picture("art/rail.png", 10, 10, 0xFF404040u);
    // A mask twice the size of a 20 x 20 button: its left half lets clicks
    // through, its right half does not.
    rtest::Image mask;
    mask.width = mask.height = 40;
    mask.px.assign(40 * 40, 0xFF000000u);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 20; ++x) mask.At(x, y) = 0xFFFFFFFFu;
    ASSERT_TRUE(rtest::WritePng((dir / "art/mask.png").string(), mask));
    scope.UseHost(&host).UseRecordingDevice(nullptr, &device).UseAssetManager();
    LibraryTest::SetUp();
    ASSERT_NE(scope.OpenDisplay(800, 600), nullptr);
    // The scan comes after the pictures are written. A test that writes more files later scans the
    // folder again before it opens a dialog that needs them.
    ScanAssetDirectory(TString(dir.string().c_str()), TString("."));
  }
  // The windows and the base fixture go first, while the picture files still exist, and the folder
  // last.
  void TearDown() override {
    LibraryTest::TearDown();
    fs::remove_all(dir);
  }
  void Picture(const char* name, int w, int h, uint32_t argb) {
    rtest::Image img;
    img.width = w;
    img.height = h;
    img.px.assign(size_t(w) * size_t(h), argb);
    ASSERT_TRUE(rtest::WritePng((dir / name).string(), img));
  }
  // The temporary stream closes at the end of its statement, so the whole text is on disk before
  // the caller scans the folder. A file of the same name is replaced.
  void WriteFile(const char* name, const std::string& text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name) << text;
  }
  // The dialog goes into a new modal level named 'widgets'. A test that opens a second dialog pops
  // that level first, so that its lookups by name find the new windows.
  void Open(const std::string& windows) { Run("PushModal('widgets') MakeDialog{ " + windows + " }"); }
  // The cast is unchecked: the name must belong to an image window. A null from Find stays null,
  // so the caller can test for it.
  TImage* Image(const char* name) { return static_cast<TImage*>(Find(name)); }
  // Find's result is used at once, so a window of that name must exist.
  TSlider* Slider(const char* name) { return Find(name)->CastToSlider(); }
  // The message kinds the script queue received, oldest first.
  std::string QueuedKinds() {
    // Any-key messages of unhandled releases are left out.
    Run("kinds = '' for i = 1, table.getn(gMessageQueue) do local k = gMessageQueue[i].type"
        " if k ~= kPressAnyKey then kinds = kinds .. k .. ';' end end gMessageQueue = {}");
    // The script has also emptied the queue, so each call reports what arrived since the last one.
    // Kinds are joined as numbers with a semicolon after each, as in "9;9;10;", and an empty
    // string means nothing was queued. Some tests call this just to discard leftovers.
    return Global("kinds");
  }

  fs::path dir;
  TRecordingDevice* device = nullptr;
};

TEST_F(WidgetTest, ImagesTakeTheSizeOfTheScaledPicture) {
  Open(
      "Bitmap{ name = 'plain', image = 'art/wide.png' },"
      "Bitmap{ name = 'double', image = 'art/wide.png', scale = 2 },"
      "Bitmap{ name = 'turned', image = 'art/wide.png', scale = 2, rotate = true, alpha = true },"
      "Bitmap{ name = 'missing', image = 'art/none.png', w = 7, h = 9 }");
  // The 100 x 50 picture at scale 2 is 200 x 100, and rotating it swaps the sides to 100 x 200. A
  // picture that can't be found leaves the table's own 7 x 9 in force. The window with alpha is
  // the one that must not count as covering what lies behind it.
  struct Case {
    const char* name;
    int w, h;
    bool covering;
  } const cases[] = {{"plain", 100, 50, true},
                     {"double", 200, 100, true},
                     {"turned", 100, 200, false},
                     {"missing", 7, 9, true}};
  for (const Case& c : cases) {
    TImage* image = Image(c.name);
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->GetWidth(), c.w) << c.name;
    EXPECT_EQ(image->GetHeight(), c.h) << c.name;
    EXPECT_EQ((image->GetFlags() & kWindowCovering) != 0, c.covering) << c.name;
  }
  Run("a = ImageLoaded('double') b = ImageLoaded('missing')");
  EXPECT_EQ(Global("a"), "true");
  EXPECT_EQ(Global("b"), "false");
  // A picture set later brings its own size: 40 x 20 at scale 0.5 replaces the 7 x 9 from the
  // table with 20 x 10.
  Run("SetBitmap('missing', 'art/b0.png', 0.5)");
  EXPECT_EQ(Image("missing")->GetWidth(), 20);
  EXPECT_EQ(Image("missing")->GetHeight(), 10);
}

TEST_F(WidgetTest, ButtonPicturesFollowItsStatesAndAnEmptyEntryReusesThePrevious) {
  Open("Button{ name = 'b', x = 100, y = 100, graphics = { 'art/b0.png', '', 'art/b2.png' } }");
  TButton* b = FindButton("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 40);
  // The names are joined without a separator, so two pictures visible at once would give
  // "image0image2" and fail the comparison. The checks thus also prove that a state shows exactly
  // one picture.
  auto shown = [b] {
    std::string names;
    for (TWindow* c : b->GetChildren())
      if (c->IsVisible()) names += c->GetName().CStr();
    return names;
  };
  EXPECT_EQ(shown(), "image0");
  Send(wtest::Event(kEventMouseMove, 110, 110));
  EXPECT_EQ(shown(), "image2");
  Send(wtest::Event(kEventMouseDown, 110, 110));
  EXPECT_EQ(b->GetState(), kButtonPressed);
  // The second entry, for the pressed state, is empty, so the first picture comes back instead of
  // the mouse-over one staying.
  EXPECT_EQ(shown(), "image0");
  // Released outside: nothing posted, back to normal.
  Send(wtest::Event(kEventMouseUp, 300, 300));
  EXPECT_EQ(b->GetState(), kButtonNormal);
  EXPECT_EQ(QueuedKinds(), "");
  ClickCentre(b);
  // A press and release inside the button queues one message, in contrast to the release outside
  // above.
  EXPECT_EQ(QueuedKinds(), "3;");
}

TEST_F(WidgetTest, MaskCellsScaleOneWayOrTheOtherWithFixButtonMask) {
  for (bool fix : {false, true}) {
    SetConfig(TString("fixbuttonmask"), TString(fix ? "1" : "0"));
    Open("Button{ name = 'm', x = 100, y = 100, w = 20, h = 20, mask = 'art/mask.png' }");
    TButton* b = FindButton("m");
    ASSERT_TRUE(b->HasMask());
    // The mask is bright below column 20. For x = 8 the cell is 4 without the setting and 16 with
    // it, bright both ways, so this point takes clicks under either rule. For x = 15 the two rules
    // disagree, which makes it the point that tells them apart.
    const TPoint inLeftQuarter(8, 5), inRightHalf(15, 5);
    // Without the setting the cell is x * (width / mask width): 15 -> 7, a
    // bright cell; with it x / (width / mask width): 15 -> 30, a dark one.
    EXPECT_FALSE(b->IsMaskedOut(&inLeftQuarter)) << fix;
    EXPECT_EQ(b->IsMaskedOut(&inRightHalf), fix);
    // This is the point (15, 5) of the button at (100, 100), now sent as a real click: where the
    // mask blocks it, no message may arrive.
    Click(115, 105);
    EXPECT_EQ(QueuedKinds(), fix ? "" : "3;");
    // The level is popped and the queue emptied so that the second pass finds its own button 'm'
    // and counts its own messages.
    Run("PopModal('widgets')");
    Idle();
    QueuedKinds();
  }
}

TEST_F(WidgetTest, SliderValueThumbAndPaging) {
  Open(
      "Window{ name = 'panel', w = 400, h = 100,"
      " Slider{ name = 's', x = 50, y = 10, w = 300, h = 20, railtop = 'art/rail.png', railmid = "
      "'art/rail.png',"
      "   railbot = 'art/rail.png', sliderimage = 'art/thumb.png', sliderrollimage = 'art/thumbover.png',"
      "   value = 0.25 },"
      " Slider{ name = 'v', x = 10, y = 40, w = 300, h = 20, hslider = false, sliderimage = 'art/thumb.png' "
      "} }");
  TSlider* s = Slider("s");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsHorizontal());
  EXPECT_FALSE(Slider("v")->IsHorizontal());
  EXPECT_EQ(s->GetHeight(), 20);                 // the thumb is the broadest part
  EXPECT_EQ(s->GetThumb()->GetRect().left, 70);  // 0.25 x (300 - 20)
  // The thumb's left edge travels 300 - 20 = 280 pixels, so 0.5 puts it at 140. Values outside 0
  // to 1 are clamped, and NaN, which no comparison would clamp, must end as 0.
  struct Case {
    float value;
    float stored;
    int thumbX;
  } const cases[] = {{1.5f, 1.0f, 280}, {-0.2f, 0.0f, 0}, {std::nanf(""), 0.0f, 0}, {0.5f, 0.5f, 140}};
  for (const Case& c : cases) {
    s->SetValue(c.value, true);
    EXPECT_EQ(s->GetValue(), c.stored) << c.value;
    EXPECT_EQ(s->GetThumb()->GetRect().left, c.thumbX) << c.value;
  }
  // Setting the value from code queues no message, even when it changes.
  EXPECT_EQ(QueuedKinds(), "");
  // Clicks beside the thumb page without moving it.
  Click(50 + 20, 20);
  // At 0.5 the thumb covers 140 to 160 of the slider's length, so the click at 20 lies before it
  // and the one at 250 beyond it. The two sides queue different kinds, 11 and 12, and leave it to
  // the receiver to move the value.
  Click(50 + 250, 20);
  EXPECT_EQ(s->GetValue(), 0.5f);
  EXPECT_EQ(QueuedKinds(), "11;12;");
  // Dragging the thumb to the far edge gives 1 even though the thumb stops
  // one thumb length earlier; the drag goes on outside the slider.
  Send(wtest::Event(kEventMouseMove, 50 + 150, 20));
  // The press lands on the thumb's centre, 150 of 300, where the value is already 0.5.
  Send(wtest::Event(kEventMouseDown, 50 + 150, 20));
  EXPECT_TRUE(s->IsDragging());
  EXPECT_EQ(s->GetThumb()->GetTexture(), TTexture::Get(TString("art/thumbover.png"), 0));
  Send(wtest::Event(kEventMouseMove, 50 + 300, 200));
  EXPECT_EQ(s->GetValue(), 1.0f);
  EXPECT_EQ(s->GetThumb()->GetRect().left, 280);
  Send(wtest::Event(kEventMouseMove, 50 + 75, 200));
  // The pointer's 75 pixels count against the full length of 300, not against the thumb's travel
  // of 280, which would not give exactly 0.25.
  EXPECT_EQ(s->GetValue(), 0.25f);
  Send(wtest::Event(kEventMouseUp, 50 + 75, 200));
  EXPECT_FALSE(s->IsDragging());
  // Two drag moves and the release give three messages; the hover and the press add none.
  EXPECT_EQ(QueuedKinds(), "9;9;10;");
}

// A script may delete the slider's unnamed thumb (DestroyWindow("") finds
// it), during a drag too: the slider keeps its value, answers the mouse and
// says once what happened.
TEST_F(WidgetTest, SliderSurvivesLosingItsThumb) {
  for (bool dragging : {false, true}) {
    Open(
        "Slider{ name = 's', x = 50, y = 10, w = 300, h = 20, sliderimage = 'art/thumb.png',"
        " sliderrollimage = 'art/thumbover.png', value = 0.5 }");
    TSlider* s = Slider("s");
    ASSERT_NE(s->GetThumb(), nullptr);
    if (dragging) {
      Send(wtest::Event(kEventMouseMove, 50 + 150, 20));
      Send(wtest::Event(kEventMouseDown, 50 + 150, 20));
      ASSERT_TRUE(s->IsDragging());
    }
    Run("DestroyWindow('')");
    Idle();
    EXPECT_EQ(s->GetThumb(), nullptr);
    EXPECT_FALSE(s->IsDragging());
    // The slider spans 50 to 350, so the first three positions are on it and the last is outside.
    // None of them may reach for the lost thumb.
    for (int x : {60, 200, 340, 500}) {
      Send(wtest::Event(kEventMouseMove, x, 20));
      Click(x, 20);
    }
    s->SetValue(0.75f, true);
    EXPECT_EQ(s->GetValue(), 0.75f);
    // The count runs on over both passes, each with its own slider: one report after the first,
    // two after the second, despite all the mouse events in between.
    EXPECT_EQ(CountOf("Slider 's': its thumb was taken away"), dragging ? 2 : 1);
    QueuedKinds();
    Run("PopModal('widgets')");
    Idle();
  }
}

TEST_F(WidgetTest, DragOnASliderWithoutLengthChangesNothing) {
  Open(
      "Slider{ name = 'z', x = 10, y = 10, w = 0, h = 20, hslider = true, sliderimage = 'art/thumb.png',"
      " value = 0.5 }");
  TSlider* z = Slider("z");
  // The width is set to 0 again after the build, so the drag below has no length to divide by,
  // whatever size the slider took from its pictures.
  z->SetSize(0, 20);
  const TPoint on(0, 5);
  // The handlers are called directly, with points relative to the slider, since a window without
  // width could not be reached by an ordinary mouse event.
  ASSERT_TRUE(z->OnMouseDown(&on));
  ASSERT_TRUE(z->IsDragging());
  const TPoint elsewhere(30, 5);
  z->OnMouseMove(&elsewhere);
  EXPECT_EQ(z->GetValue(), 0.5f);
  z->OnMouseUp(&elsewhere);
}

// Adds a platform whose web links are recorded instead of opened, so the tests can check which
// address a slot launches without starting a browser.
class XSellTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    TPlatformOptions options;
    options.openWebLink = [this](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    scope.UsePlatform(options);
  }
  // A panel with eight description texts and buttons, the site area and a
  // logo, as a dialog script lays it out.
  void OpenPanel(const std::string& extra) {
    // Slot i has its text and its button at the same height, 30 x i, so slot 8 sits at 240.
    std::string children;
    for (int i = 1; i <= 8; ++i) {
      const std::string n = std::to_string(i);
      children += "Text{ name = 'descrip" + n + "', y = " + std::to_string(i * 30) + ", w = 300, h = 25 },";
      children += "Button{ name = 'xsellbutton" + n + "', x = 400, y = " + std::to_string(i * 30) +
                  ", w = 100, h = 20 },";
    }
    // The extra text is spliced into the Lua table as it stands, so it must be empty or end with a
    // comma.
    Open("XSellWindow{ name = 'xs', w = 800, h = 600, " + extra + children +
         " Window{ name = 'gamesite', x = 300, y = 500, w = 100, h = 40 } }");
  }
  // Returns the text with its markup, so the tests can compare the link tags too. The window must
  // exist and be a text.
  std::string Description(int n) {
    TWindow* w = Find(("descrip" + std::to_string(n)).c_str());
    return w->CastToText()->GetText().CStr();
  }
  bool Shown(const std::string& name) { return Find(name.c_str())->IsVisible(); }
  std::vector<std::string> opened;
};

// The entries differ on purpose: the first has a three-digit colour, the second no link text and
// no colour, the third a full six-digit colour.
const char kThreeEntries[] = R"(<xsell>
 <gameinfo description="Tend a moonlit orchard." linktext="Try it" color="fff" link="https://example.org/orchard"/>
 <gameinfo description="Sail between lighthouses." link="https://example.org/lighthouse"/>
 <gameinfo description="Sort seeds by colour." linktext="More" color="22aa44" link="https://example.org/seeds"/>
 <centertext text1="Three more games" text2="from the same garden"/>
</xsell>
)";

TEST_F(XSellTest, ThreeEntriesFillTheirSlotsAndHideTheRest) {
  WriteFile("xsell/xsell.xml", kThreeEntries);
  ScanAssetDirectory(TString(dir.string().c_str()), TString("."));
  OpenPanel("Text{ name = 'centertext1', y = 400, w = 300, h = 25 },");
  Run("SetupXSell()");
  // The three-digit colour is not used; the link gets 003cff instead. The anchor's id is the name
  // of the slot's button, which ties the link in the text to that button.
  EXPECT_EQ(Description(1),
            "Tend a moonlit orchard. <u><font color=\"003cff\"><a id='xsellbutton1'>Try it</a></font></u>");
  // Without a link text no markup is added, yet the entry's address is kept, as the launch of slot
  // 2 below shows.
  EXPECT_EQ(Description(2), "Sail between lighthouses.");
  EXPECT_EQ(Description(3),
            "Sort seeds by colour. <u><font color=\"22aa44\"><a id='xsellbutton3'>More</a></font></u>");
  EXPECT_STREQ(Find("centertext1")->CastToText()->GetText().CStr(), "Three more games");
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(Shown("descrip" + std::to_string(i)), i <= 3) << i;
    EXPECT_EQ(Shown("xsellbutton" + std::to_string(i)), i <= 3) << i;
  }
  EXPECT_FALSE(Shown("gamesite"));  // no site link
  // 2.7 is cut to 2 and opens the second entry. 0 means the site link, which this file lacks, and
  // is no error. 9 and -1 lie outside the slots and account for the two error lines.
  Run("LaunchGameLink(2.7) LaunchGameLink(0) LaunchGameLink(9) LaunchGameLink(-1)");
  ASSERT_EQ(opened.size(), 1u);  // the empty site link opens nothing
  EXPECT_EQ(opened[0], "https://example.org/lighthouse");
  EXPECT_EQ(CountOf("ERROR: LaunchGameLink("), 2);
}

TEST_F(XSellTest, AutoExpandCentresAgainOnEveryCall) {
  WriteFile("xsell/xsell.xml",
            R"(<xsell><gameinfo description="one"/><sitelink link="https://example.org/"/></xsell>)");
  ScanAssetDirectory(TString(dir.string().c_str()), TString("."));
  Open(
      "XSellWindow{ name = 'xs', x = 10, y = 10, w = 700, h = 500, autoexpand = true,"
      " Button{ name = 'xsellbutton1', x = 300, y = 200, w = 100, h = 40 },"
      " Button{ name = 'xsellbutton7', x = 300, y = 300, w = 100, h = 40 },"
      " Button{ name = 'xsellbutton8', x = 300, y = 400, w = 100, h = 40 } }");
  Run("SetupXSell()");
  // Each call shifts a button left by half its width and up by half its height: 300 - 50 = 250 and
  // 200 - 20 = 180. The second call starts from there and gives 200 and 160, so the shifts add up.
  EXPECT_EQ(Find("xsellbutton1")->GetRect(), TRect(250, 180, 350, 220));
  // Button 7 moves although the file has a single entry: the shift does not depend on its slot
  // being filled.
  EXPECT_EQ(Find("xsellbutton7")->GetRect(), TRect(250, 280, 350, 320));
  Run("SetupXSell()");
  EXPECT_EQ(Find("xsellbutton1")->GetRect(), TRect(200, 160, 300, 200));
  // The buttons 1 to 7 are centred; the eighth keeps its place.
  EXPECT_EQ(Find("xsellbutton8")->GetRect(), TRect(300, 400, 400, 440));
  Run("LaunchGameLink(0)");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.org/");
}

TEST_F(XSellTest, MissingFileHidesEverySlotAndAnEighthEntryKeepsTheSiteLink) {
  OpenPanel("config = 'xsell/none.xml',");
  Run("SetupXSell()");
  for (int i = 1; i <= 8; ++i) EXPECT_FALSE(Shown("descrip" + std::to_string(i))) << i;
  // Without a file the site area stays as the dialog made it, whereas a file that was read but has
  // no site link hides it.
  EXPECT_TRUE(Shown("gamesite"));
  Run("PopModal('widgets')");
  Idle();
  std::string xml = R"(<xsell><sitelink link="https://example.org/site"/>)";
  // Nine entries for eight slots, after a site link: the surplus one must overwrite neither the
  // last slot nor the site link, which is launched as number 0.
  for (int i = 1; i <= 9; ++i) {
    const std::string n = std::to_string(i);
    xml += "<gameinfo description=\"g" + n + "\" link=\"https://example.org/g" + n + "\"/>";
  }
  WriteFile("xsell/many.xml", xml + "</xsell>");
  ScanAssetDirectory(TString(dir.string().c_str()), TString("."));
  OpenPanel("config = 'xsell/many.xml',");
  Run("SetupXSell() LaunchGameLink(0) LaunchGameLink(8)");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://example.org/site");
  EXPECT_EQ(opened[1], "https://example.org/g8");
}

TEST_F(XSellTest, GlobalsGoWithTheirPanelButNotWithAnOlderOne) {
  // Both panels are alive together, and both provide the same two script globals, so the newer
  // one's must survive the end of the older.
  Run("PushModal('a') MakeDialog{ XSellWindow{ name = 'first', w = 10, h = 10 } }");
  TWindow* first = Find("first");
  Run("MakeDialog{ XSellWindow{ name = 'second', w = 10, h = 10 } }");
  TWindow* second = Find("second");
  // The older panel goes: the globals still reach the newer one.
  Run("DestroyWindow('first')");
  (void)first;
  Idle();
  Run("t = type(SetupXSell)");
  EXPECT_EQ(Global("t"), "function");
  Run("DestroyWindow('second')");
  (void)second;
  Idle();
  Run("t = type(SetupXSell) u = type(LaunchGameLink)");
  // Here "nil" is the text returned by Lua's type(), not the "<nil>" that Global gives for an
  // unset variable.
  EXPECT_EQ(Global("t"), "nil");
  EXPECT_EQ(Global("u"), "nil");
}

}  // namespace

namespace {

TEST_F(WidgetTest, SplashShowsItsImageUntilItsTimeOrAKey) {
  for (bool byKey : {false, true}) {
    // The flag after the call is set once DisplaySplash returns, so it shows whether the script is
    // still waiting. No intro.swf is written by the fixture; the picture is what must appear.
    Run("return function() DisplaySplash('intro.swf', 'art/wide.png', 300) done = true end");
    ASSERT_EQ(manager->GetModalStack().size(), 2u);
    auto* image = static_cast<TImage*>(Find("splashimage"));
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetTexture(), nullptr);
    // Ten steps of 10 make 100 of the 300 the splash lasts, so it must still be up.
    for (int step = 0; step < 10; ++step) {
      clock.Advance(10);
      if (script->Ready(0)) script->Run();
      Idle();
    }
    EXPECT_EQ(Global("done"), "<nil>") << byKey;
    if (byKey) Send(wtest::Event(kEventKeyDown, 0, 0, 'K'));
    // After a key, five more steps reach only 150, so the time cannot have ended the splash.
    // Without one, forty steps reach 500, well past 300.
    for (int step = 0; step < (byKey ? 5 : 40); ++step) {
      clock.Advance(10);
      if (script->Ready(0)) script->Run();
      Idle();
    }
    EXPECT_EQ(Global("done"), "true") << byKey;
    EXPECT_EQ(manager->GetModalStack().size(), 1u) << byKey;
    // Cleared so that the second pass does not see the first one's result.
    Run("done = nil");
  }
}

}  // namespace
