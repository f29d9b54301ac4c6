// The picture, response and scroll-pane windows, built by dialog script in a
// dialog whose clock runs on manual time, against the service stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/ui/image_window.h"
#include "tests/engine/services/social/social_window_fixture.h"

namespace social_test {
namespace {

using CWFacebook::TFBUI_Image;
using CWFacebook::TFBUI_Response;
using CWFacebook::TFBUI_ScrollPane;

// Tests of the picture windows: each builds its boxes by script, lets the manual clock run until
// the downloads settle, then looks at the pictures, the log and the numbered files in the scratch
// folder. The picture counter and the count of active downloads are static and outlive a test, so
// tests read the counter first and compare differences, not absolute numbers.
class SocialPictures : public SocialWindowTest {
 protected:
  // Null both when no window has the name and when the window is of another type, so a null check
  // after MakePictures also catches a script that failed to build the box.
  TFBUI_Image* Picture(const char* name) { return dynamic_cast<TFBUI_Image*>(Find(name)); }
  bool UserFileExists(int number) {
    return fs::exists(scratch_.Path() / ("socialpicture" + std::to_string(number) + ".jpg"));
  }
  void MakePictures(const std::string& windows) { Run("MakeDialog { " + windows + " }"); }
  // The entry ends in a comma so that several can be joined into one MakeDialog table; Lua accepts
  // the comma after the last one.
  std::string ImageStyle(const char* name, const std::string& url, int w = 200, int h = 200) {
    return "FBUI_Image { name = '" + std::string(name) + "', w = " + std::to_string(w) +
           ", h = " + std::to_string(h) + ", url = '" + url + "' },";
  }
};

TEST_F(SocialPictures, TheTypesAreRegisteredOnlyWhenTheServiceIsOn) {
  SetConfig("facebook", "0");
  Manager();
  EXPECT_EQ(script_->FindWindowType("FBUI_Image"), nullptr);
  // The first manager has to go before the setting changes, so that the next Manager() call starts
  // afresh with the service on.
  TFacebookManager::Shutdown();
  SetConfig("facebook", "1");
  Manager();
  EXPECT_EQ(script_->FindWindowType("FBUI_Image"), TFBUI_Image::GetCreator());
  EXPECT_EQ(script_->FindWindowType("FBUI_Response"), TFBUI_Response::GetCreator());
  EXPECT_EQ(script_->FindWindowType("FBUI_ScrollPane"), TFBUI_ScrollPane::GetCreator());
  TFBUI_Image image;
  EXPECT_STREQ(image.ClassName(), "TFBUI_Image");
  EXPECT_TRUE(image.IsKindOf(TWindow::GetCreator()));
  EXPECT_FALSE(image.IsKindOf(TFBUI_Response::GetCreator()));
}

// Pictures download side by side, up to the slots there are; the others
// wait for a free slot. Each download takes the next file number when it
// starts, and each file is deleted once loaded.
TEST_F(SocialPictures, PicturesDownloadSideBySideIntoNumberedFilesDeletedOnceLoaded) {
  // Two more than the slots, so that exactly two boxes have to wait while the rest download.
  constexpr int kPictures = TFBUI_Image::kDownloadSlots + 2;
  Manager();
  OpenDialog();
  // Read before any box exists: the downloads then take the numbers first to first + kPictures -
  // 1, which the file and counter checks below rely on.
  const int first = TFBUI_Image::PeekPictureCounter();
  std::string windows =
      ImageStyle("wide", PictureUrl("ada.jpg")) + ImageStyle("square", PictureUrl("cy.jpg"));
  // Starts at 2 because "wide" and "square" are boxes 0 and 1, the two whose picture sizes are
  // checked.
  for (int i = 2; i < kPictures; ++i)
    windows += ImageStyle(("p" + std::to_string(i)).c_str(), PictureUrl("bo.jpg"));
  MakePictures(windows);
  std::vector<TFBUI_Image*> boxes = {Picture("wide"), Picture("square")};
  for (int i = 2; i < kPictures; ++i) boxes.push_back(Picture(("p" + std::to_string(i)).c_str()));
  for (TFBUI_Image* box : boxes) ASSERT_NE(box, nullptr) << LogText();
  // A single step of manual time must be enough to fill all the slots; the boxes left over must
  // not start beyond them.
  Tick(50);
  int downloading = 0;
  for (TFBUI_Image* box : boxes) downloading += box->IsDownloading();
  EXPECT_EQ(downloading, TFBUI_Image::kDownloadSlots);
  EXPECT_EQ(TFBUI_Image::CountActiveDownloads(), TFBUI_Image::kDownloadSlots);
  ASSERT_TRUE(TickUntil([&] {
    return std::all_of(boxes.begin(), boxes.end(), [](TFBUI_Image* b) { return b->GetPicture() != nullptr; });
  }));
  EXPECT_EQ(boxes[0]->GetPicture()->GetWidth(), 100);
  EXPECT_EQ(boxes[0]->GetPicture()->GetHeight(), 50);
  EXPECT_EQ(boxes[1]->GetPicture()->GetWidth(), 64);
  std::vector<std::string> names;
  for (TFBUI_Image* box : boxes) {
    names.push_back(box->GetPicture()->GetName().CStr());
    EXPECT_EQ(box->GetExistingAnimTask(), nullptr);  // the timer stopped
  }
  // Sorting brings equal names together, so std::unique returns the end only if no name occurs
  // twice.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "two downloads shared a file";
  for (int n = first; n < first + kPictures; ++n) EXPECT_FALSE(UserFileExists(n)) << n;
  // One number for each picture: a box that waited for a slot used none up while waiting.
  EXPECT_EQ(TFBUI_Image::PeekPictureCounter(), first + kPictures);
  EXPECT_EQ(TFBUI_Image::CountActiveDownloads(), 0);
}

// Failures leave the box empty, are logged once and never retried; an empty
// address stops the timer at the first tick.
TEST_F(SocialPictures, FailuresLeaveTheBoxEmpty) {
  struct Case {
    const char* what;
    std::string url;
    int counterStep;  // a download uses up its number when it starts
    const char* logged;
  };
  Manager();
  const Case cases[] = {
      {"no such picture (404)", PictureUrl("missing.jpg"), 1, "was not downloaded (status 2)"},
      {"not a picture", PictureUrl("broken.jpg"), 1, "cannot be read"},
      {"empty address", "", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The captured log grows over the cases, so the message is counted before and after, and the
    // difference must be one.
    const int loggedBefore = c.logged ? CountOf(c.logged) : 0;
    OpenDialog();
    const int before = TFBUI_Image::PeekPictureCounter();
    MakePictures(ImageStyle("box", c.url));
    TFBUI_Image* box = Picture("box");
    ASSERT_NE(box, nullptr);
    // The picture is null before and after a failure, so it cannot tell when the box has given up;
    // the end of its timer task can.
    ASSERT_TRUE(TickUntil([&] { return box->GetExistingAnimTask() == nullptr; }));
    EXPECT_EQ(box->GetPicture(), nullptr);
    EXPECT_EQ(TFBUI_Image::PeekPictureCounter(), before + c.counterStep);
    EXPECT_FALSE(UserFileExists(before));
    // Another 500 ms of manual time, in which a retry would have the chance to start.
    for (int i = 0; i < 10; ++i) Tick(50);
    EXPECT_FALSE(box->IsDownloading());  // not retried
    if (c.logged) {
      EXPECT_EQ(CountOf(c.logged), loggedBefore + 1) << LogText();
    }
    windows_->PopModal();
  }
}

// The scale is the larger of w / pw and h / ph. For 200 x 200 over 100 x 50 that is max(2, 4) = 4;
// for 300 x 20 it is max(3, 0.4) = 3. A zero width on either side gives 0, even where the height
// alone would give 4.
TEST_F(SocialPictures, CoverScaleTable) {
  struct Case {
    int w, h, pw, ph;
    float scale;
  };
  const Case cases[] = {
      {200, 200, 100, 50, 4.0f},  // the taller ratio wins: the picture covers the window
      {200, 100, 100, 50, 2.0f}, {50, 50, 100, 50, 1.0f},
      {300, 20, 100, 50, 3.0f},  {0, 200, 100, 50, 0.0f},  // nothing to cover
      {200, 200, 0, 50, 0.0f},                             // an empty picture is not drawn
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(TFBUI_Image::CoverScale(c.w, c.h, c.pw, c.ph), c.scale) << c.w << "x" << c.h;
}

// A 100 x 50 picture in a 200 x 200 window is drawn at scale 4, centred: a
// 400 x 200 quad from (-100, 0) to (300, 200) in the window's coordinates
// (the window's viewport places and clips it). The recording device keeps
// the quad.
TEST_F(SocialPictures, APictureCoversItsWindowCentred) {
  Manager();
  OpenDialog();
  // The window stands away from the origin on purpose: the expected quad below does not contain
  // the 100, which shows that the vertices are in the window's own coordinates.
  Run("MakeDialog { FBUI_Image { name = 'box', x = 100, y = 100, w = 200, h = 200, url = '" +
      PictureUrl("ada.jpg") + "' } }");
  TFBUI_Image* box = Picture("box");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(TickUntil([&] { return box->GetPicture() != nullptr; }));
  // Drops what was drawn while the picture was loading; Invalidate and one Tick then record a
  // fresh frame with the picture in it.
  device_->ClearCalls();
  windows_->Invalidate();
  Tick(20);
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  int quads = 0;
  for (const TRecordedCall& call : device_->Calls()) {
    if (call.vertices.empty()) continue;
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    // Steps from vertex to vertex and takes the first two floats of each as x and y; the bound
    // leaves out an incomplete vertex at the end.
    for (size_t at = 0; at + kGfxVertexSize <= call.vertices.size(); at += kGfxVertexSize) {
      float xy[2];
      std::memcpy(xy, call.vertices.data() + at, sizeof xy);
      l = std::min(l, xy[0]);
      r = std::max(r, xy[0]);
      t = std::min(t, xy[1]);
      b = std::max(b, xy[1]);
    }
    // Only a quad of the full 800 x 600 is skipped, with a pixel of tolerance. The picture's quad
    // is 400 x 200 and so is kept.
    if (r - l >= 799.0f && b - t >= 599.0f) continue;  // the root's clearing
    ++quads;
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  // With exactly one quad left, the edges saved in the loop are known to be the picture's and not
  // those of some later call.
  ASSERT_EQ(quads, 1);
  EXPECT_NEAR(left, -100.0f, 0.01f);
  EXPECT_NEAR(top, 0.0f, 0.01f);
  EXPECT_NEAR(right, 300.0f, 0.01f);
  EXPECT_NEAR(bottom, 200.0f, 0.01f);
}

TEST_F(SocialPictures, AfterADeviceLossThePictureIsDownloadedAgain) {
  Manager();
  OpenDialog();
  // Counted after the dialog is open and before the box is made, so that the one extra listener is
  // the box's own.
  const size_t listeners = host_.listeners.Size();
  MakePictures(ImageStyle("box", PictureUrl("bo.jpg")));
  TFBUI_Image* box = Picture("box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(host_.listeners.Size(), listeners + 1);
  ASSERT_TRUE(TickUntil([&] { return box->GetPicture() != nullptr; }));
  const int after = TFBUI_Image::PeekPictureCounter();
  const TString firstName = box->GetPicture()->GetName();

  TDxDisplayHandler* handler = renderer_->GetDisplayHandler();
  // Loss and restore follow each other without a Tick, so the check below sees the box with its
  // old picture released and no new one loaded yet.
  handler->SimulateDeviceLoss();
  handler->Restore();
  ASSERT_TRUE(handler->IsReady());
  EXPECT_EQ(box->GetPicture(), nullptr);  // released: its file is gone
  ASSERT_TRUE(TickUntil([&] { return box->GetPicture() != nullptr; }));
  EXPECT_EQ(box->GetPicture()->GetWidth(), 20);
  // The second download takes a new number, just like a first one, which is also why the picture's
  // name differs.
  EXPECT_EQ(TFBUI_Image::PeekPictureCounter(), after + 1);
  EXPECT_NE(box->GetPicture()->GetName(), firstName);

  windows_->PopModal();
  // The popped dialog's windows are deleted here; only then must the box's listener be gone from
  // the host.
  windows_->FlushDeletedWindows();
  EXPECT_EQ(host_.listeners.Size(), listeners);
}

// ---- responses -----------------------------------------------------------------------

class SocialResponses : public SocialWindowTest {
 protected:
  // A friend list queued and tracked; waited for when asked.
  int QueueFriendList(bool wait) {
    // The local pointer allows waiting on the request itself; the script knows it only by the id
    // returned here.
    auto request = std::make_shared<TFBR_FriendList>(TFBR_FriendList::TFieldSet{"name", "uid"});
    TFacebookManager::GetInstance()->AddRequest(request, true);
    if (wait) WaitForRequest(*request);
    return request->GetRequestId();
  }
  // The extra text goes straight into the Lua table after the id, so it must be empty or begin
  // with a comma.
  void MakeResponse(int id, const char* extra = "") {
    Run("MakeDialog { FBUI_Response { name = 'response', requestid = " + std::to_string(id) + extra + " } }");
  }
};

TEST_F(SocialResponses, EachOutcomeIsReportedOnceAtTheFirstTickAfterIt) {
  struct Case {
    const char* what;
    const char* scenario;
    bool known;  // the window names a request the manager tracks
    const char* reported;
  };
  const Case cases[] = {
      {"finished", "ok", true, "received;"},
      {"protocol error", "error190", true, "protocol 190;"},
      {"network error", "refuse", true, "network;"},
      {"unknown request id", "ok", false, "network;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseScenario(c.scenario);
    Manager();
    OpenDialog();
    // The request is finished before the window is made, so the moment of the report depends on
    // the manual clock alone and not on the speed of the HTTP workers.
    const int id = c.known ? QueueFriendList(true) : 987654;
    // The script state is shared by the cases, so the notes of the previous one are cleared first.
    Run("calls = ''");
    MakeResponse(id);
    // One millisecond short of the 20 ms tick: an outcome that is already known must still not be
    // reported.
    Tick(19);
    EXPECT_EQ(Global("calls"), "");
    Tick(1);  // 20 ms after the window was made
    EXPECT_EQ(Global("calls"), c.reported);
    // Five more periods, in which a second report would show up as a longer string.
    for (int i = 0; i < 5; ++i) Tick(20);
    EXPECT_EQ(Global("calls"), c.reported);
    windows_->PopModal();
    windows_->FlushDeletedWindows();
    // Ends the case's manager so that the next scenario is met by a new one.
    TFacebookManager::Shutdown();
  }
}

TEST_F(SocialResponses, ARequestRemovedBeforeItFinishedKeepsTheWindowWaiting) {
  UseScenario("stall");
  TFacebookManager* manager = Manager();
  OpenDialog();
  // Not waited for: the removal below has to happen while the outcome is still open.
  const int id = QueueFriendList(false);
  MakeResponse(id);
  auto* response = dynamic_cast<TFBUI_Response*>(Find("response"));
  ASSERT_NE(response, nullptr);
  ASSERT_NE(response->GetRequest(), nullptr);
  manager->RemoveRequest(id);
  // Ten periods pass without a callback. An id unknown from the start is reported as a network
  // error, but here the window had found its request, so it goes on waiting with its timer alive.
  for (int i = 0; i < 10; ++i) Tick(20);
  EXPECT_EQ(Global("calls"), "");
  EXPECT_NE(response->GetExistingAnimTask(), nullptr);
}

TEST_F(SocialResponses, TheWindowRemovesItsRequestUnlessToldNotTo) {
  struct Case {
    const char* extra;
    bool keptAfterwards;
  };
  // The first two cases must agree, which makes removal the default.
  const Case cases[] = {{"", false}, {", removerequest = true", false}, {", removerequest = false", true}};
  TFacebookManager* manager = Manager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    OpenDialog();
    const int id = QueueFriendList(true);
    MakeResponse(id, c.extra);
    Tick(20);
    EXPECT_EQ(Global("calls"), "received;");
    Run("calls = ''");
    // Reporting the outcome does not remove the request; it stays tracked until the window itself
    // is deleted.
    EXPECT_NE(manager->FindRequest(id), nullptr);
    windows_->PopModal();
    windows_->FlushDeletedWindows();
    EXPECT_EQ(manager->FindRequest(id) != nullptr, c.keptAfterwards);
  }
}

// ---- scroll pane ---------------------------------------------------------------------

class SocialScrollPane : public SocialWindowTest {
 protected:
  // A pane with a 100-pixel viewport, content of the height given and a slider.
  TFBUI_ScrollPane* MakePane(int contentHeight) {
    // The slider starts at 0.5 so that a reset to 0 can be told from a bar left alone. The
    // content's x of 5 lets tests see that scrolling leaves it in place sideways, and "elsewhere"
    // lies outside the pane to send messages from there.
    Run("MakeDialog { FBUI_ScrollPane { name = 'pane', w = 120, h = 100, pagebuttonamount = 30,"
        "  Window { name = 'window', w = 100, h = 100,"
        "    Window { name = 'scroller', x = 5, w = 100, h = " +
        std::to_string(contentHeight) +
        " } },"
        "  Slider { name = 'scrollbar', x = 100, w = 20, h = 100, value = 0.5 } },"
        "  Slider { name = 'elsewhere', x = 200, w = 20, h = 100 } }");
    return dynamic_cast<TFBUI_ScrollPane*>(Find("pane"));
  }
  TSlider* Bar() { return Find("scrollbar")->CastToSlider(); }
  // Relative to the viewport: 0 at the start, negative once scrolled down.
  int ContentTop() { return Find("scroller")->GetRect().top; }
  // Sends the message up from the bar as its own page click would; the tests see its effect at
  // once, without a Tick.
  void Page(int kind) { Bar()->SendMessageToParents(new TMessage(kind, "scrollbar", nullptr)); }
};

TEST_F(SocialScrollPane, ContentNoTallerThanTheViewportHidesTheBarAndStaysPut) {
  Manager();
  TModalWindow* dialog = OpenDialog();
  // Content of exactly the viewport's height is the limit case: the overflow is 0, so there is
  // nothing to scroll.
  TFBUI_ScrollPane* pane = MakePane(100);
  ASSERT_NE(pane, nullptr) << LogText();
  EXPECT_FALSE(Bar()->IsVisible());
  // The pane takes the focus even when it has nothing to scroll.
  EXPECT_EQ(dialog->GetFocusChild(), pane);
  Page(kSliderPageDown);
  Page(kSliderPageUp);
  EXPECT_EQ(ContentTop(), 0);
  EXPECT_FLOAT_EQ(Bar()->GetValue(), 0.5f);  // untouched
}

// Page messages move the content by the page amount inside the viewport; the
// slider follows without a change message; the slider's own change moves the
// content (-(value x overflow), truncated).
TEST_F(SocialScrollPane, PagesAndTheSliderMoveTheContent) {
  Manager();
  OpenDialog();
  ASSERT_NE(MakePane(250), nullptr) << LogText();
  EXPECT_TRUE(Bar()->IsVisible());
  EXPECT_FLOAT_EQ(Bar()->GetValue(), 0.0f);  // reset silently when shown
  EXPECT_TRUE(windows_->GetMessageQueue().empty());
  struct Step {
    int kind;
    int top;
    float value;
  };
  // The overflow is 250 - 100 = 150, so a page of 30 moves the slider by 30 / 150 = 0.2. The sixth
  // page in either direction is one too many and must stop at -150 or 0.
  const Step steps[] = {
      {kSliderPageDown, -30, 0.2f},  {kSliderPageDown, -60, 0.4f},  {kSliderPageDown, -90, 0.6f},
      {kSliderPageDown, -120, 0.8f}, {kSliderPageDown, -150, 1.0f}, {kSliderPageDown, -150, 1.0f},
      {kSliderPageUp, -120, 0.8f},   {kSliderPageUp, -90, 0.6f},    {kSliderPageUp, -60, 0.4f},
      {kSliderPageUp, -30, 0.2f},    {kSliderPageUp, 0, 0.0f},      {kSliderPageUp, 0, 0.0f},
  };
  for (const Step& s : steps) {
    Page(s.kind);
    EXPECT_EQ(ContentTop(), s.top);
    EXPECT_NEAR(Bar()->GetValue(), s.value, 1e-6);
    EXPECT_EQ(Find("scroller")->GetRect().left, 5);
  }
  EXPECT_TRUE(windows_->GetMessageQueue().empty());  // the slider followed silently
  // A page message from outside the pane reaches it once, as the focus child.
  Find("elsewhere")->SendMessageToParents(new TMessage(kSliderPageDown, "elsewhere", nullptr));
  EXPECT_EQ(ContentTop(), -30);
  Page(kSliderPageUp);
  EXPECT_EQ(ContentTop(), 0);

  struct Slide {
    float value;
    int top;
  };
  // 0.333 x 150 is 49.95 and gives -49, not -50, which tells truncation from rounding.
  for (const Slide& s : {Slide{0.5f, -75}, Slide{0.333f, -49}, Slide{1.0f, -150}, Slide{0.0f, 0}}) {
    Bar()->SetValue(s.value, false);
    // The slider's own change needs a Tick to reach the pane, unlike the page messages above.
    Tick(1);
    EXPECT_EQ(ContentTop(), s.top) << s.value;
  }
}

}  // namespace
}  // namespace social_test
