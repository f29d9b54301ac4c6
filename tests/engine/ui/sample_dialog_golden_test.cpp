// The widget sampler drawn headless on the OpenGL device after scripted
// input, compared with a picture computed by
// tools/golden/make_sample_dialog_golden.py from the window placement, the
// button and slider state rules and the sampler's own pictures (text windows
// hidden), and the same dialog with its text against a reviewed picture
// taken from this drawing once the text goldens passed; typed text is also
// compared pixel for pixel with the same text in a label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/platform/event_pump.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_edit.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"

namespace {

using sys::MessageType;

// The dialog's rectangle on the 800 x 600 screen (centred 480 x 400); the
// golden covers it alone.
constexpr int kLeft = 160, kTop = 100, kWidth = 480, kHeight = 400;

class SampleDialogGolden : public wlib::LibraryTest {
 protected:
  SampleDialogGolden() : pump(source, clock, [this](uint32_t ms) { clock.Advance(ms); }) {}

  void SetUp() override {
    scope.UseHost(&host).UseHiddenGlWindow().UseAssetManager();
    LibraryTest::SetUp();
    renderer = scope.OpenDisplay(800, 600);
    ASSERT_NE(renderer, nullptr);
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    ScanAssetDirectory(TString((std::string(bin) + "/assets").c_str()), TString("."));
    std::ifstream in(thornmere_test::SourceDir() + "/assets/strings.xml", std::ios::binary);
    strings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    AddMemoryFile("strings.xml", strings.data(), static_cast<unsigned long>(strings.size()));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    manager->SetTranslateLabels(true);
    root->SetClearColor(TColor(0, 0, 0.5f, 1));
    root->SetAlwaysClear(true);  // the dialog is the top modal window
    source.SetWaitCallback([this](uint32_t ms) { clock.Advance(ms); });
    pump.SetWindowManager(manager.get());
    TPlatformEvent e;
    pump.GetEvent(&e);  // the start-up announcements
    Run("return function() result = DoModal('dialogs/widgets.lua') end");
    ASSERT_EQ(manager->GetModalStack().size(), 2u) << LogText();
  }

  void TearDown() override {
    SetStringTable(nullptr);
    LibraryTest::TearDown();
  }

  void Feed(std::initializer_list<sys::NativeMessage> messages) {
    for (const auto& m : messages) source.Post(m);
    for (int guard = 0; guard < 256 && source.Pending() > 0; ++guard) {
      TPlatformEvent e;
      pump.GetEvent(&e);
      manager->HandleEvent(e);
    }
    Idle();
  }
  static sys::NativeMessage Msg(MessageType type, int code = 0, int x = 0, int y = 0) {
    sys::NativeMessage m;
    m.type = type;
    m.code = code;
    m.x = x;
    m.y = y;
    return m;
  }
  static TPoint Centre(TWindow* w) {
    const TRect r = w->GetScreenRect();
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Hides every text window and text edit below w.
  static void HideText(TWindow* w) {
    for (TWindow* c : w->GetChildren()) {
      if (c->CastToText() || dynamic_cast<TTextEdit*>(c)) c->SetVisible(false);
      HideText(c);
    }
  }
  // Draws one frame and reads the dialog's rectangle from the back buffer.
  rtest::Image Shoot(uint32_t advance = 100) {
    clock.Advance(advance);
    manager->Invalidate();
    Idle();
    EXPECT_FALSE(manager->IsRedrawRequested());
    TDxDisplayHandler* h = renderer->GetDisplayHandler();
    TGfxDevice* dev = h->GetDevice();
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    rtest::Image shot;
    shot.width = kWidth;
    shot.height = kHeight;
    TGfxLockedRect locked;
    TGfxRect area{kLeft, kTop, kLeft + kWidth, kTop + kHeight};
    EXPECT_EQ(dev->Lock(back, &area, &locked), kGfxOk);
    if (!locked.bits) return shot;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p =
            static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
        shot.px.push_back(GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(back);
    return shot;
  }

  // The scripted input both pictures show: "hello" typed into the entry,
  // the "large" radio chosen, the mouse held down on "apply".
  void ScriptedInput() {
    for (char16_t c : std::u16string(u"hello")) Feed({Msg(MessageType::kChar, c)});
    const TPoint large = Centre(Find("large"));
    Feed({Msg(MessageType::kMouseMove, 0, large.x, large.y),
          Msg(MessageType::kLButtonDown, 0, large.x, large.y),
          Msg(MessageType::kLButtonUp, 0, large.x, large.y)});
    const TPoint apply = Centre(Find("apply"));
    Feed({Msg(MessageType::kMouseMove, 0, apply.x, apply.y),
          Msg(MessageType::kLButtonDown, 0, apply.x, apply.y)});
    ASSERT_STREQ(static_cast<TTextEdit*>(Find("entry"))->GetText().CStr(), "hello");
    ASSERT_TRUE(FindButton("large")->IsOn());
    ASSERT_FALSE(FindButton("small")->IsOn());
    ASSERT_EQ(FindButton("apply")->GetState(), kButtonPressed);
    ASSERT_EQ(FindButton("close")->GetState(), kButtonNormal);
    ASSERT_EQ(Find("volume")->CastToSlider()->GetThumb()->GetRect(), TRect(69, 0, 93, 24));
  }

  sys::ScriptedMessageSource source;
  TEventPump pump;
  TRenderer* renderer = nullptr;
  std::string strings;
  TStringTable table;
};

// Typed text in the entry, the "large" radio chosen, the mouse held down on
// "apply" (its pressed picture; "close" stays normal); the slider keeps 0.25
// (thumb at 69, its normal picture). Tolerance 2 per channel: every picture
// is drawn at its own size with alpha 0 or 255, so only rounding may differ.
TEST_F(SampleDialogGolden, PicturesAndStatesWithoutText) {
  ScriptedInput();
  if (HasFatalFailure()) return;
  HideText(manager->GetTopModal());
  EXPECT_TRUE(rtest::MatchesGolden("sample_dialog_no_text", Shoot(), 2, false));
}

// The same input with the labels and the typed text drawn, without a
// cursor (the clicks on the radio and on "apply" take the focus from the
// entry; should it keep the focus, the clock is stepped into the half of the
// blink period without the cursor): a picture taken once from this test and
// checked by eye (title, status, "hello" in the entry, the
// empty fields, the labels of the toggle, the radios and the two picture
// buttons with the underlined hot key). Glyph edges are blended, so the
// tolerance is 8 per channel; a moved or missing glyph differs by far more.
TEST_F(SampleDialogGolden, WithTextAsReviewed) {
  ScriptedInput();
  if (HasFatalFailure()) return;
  // Step the clock to the moment the cursor goes out (seen in the display
  // text: the typed text never holds the cursor code).
  auto cursorShown = [this] {
    const TString shown = static_cast<TTextEdit*>(Find("entry"))->GetDisplayText();
    return std::string(shown.CStr()).find("<cursor>") != std::string::npos;
  };
  bool wasShown = false;
  for (int step = 0; step < 200 && !(wasShown && !cursorShown()); ++step) {
    wasShown = cursorShown();
    clock.Advance(10);
    manager->Invalidate();
    Idle();
  }
  ASSERT_FALSE(cursorShown());
  const rtest::Image shot = Shoot(20);
  ASSERT_FALSE(cursorShown());
  EXPECT_TRUE(rtest::MatchesGolden("sample_dialog_text", shot, 8, false));
}

// Text typed into a field is drawn glyph for glyph like the same text in a
// label: the same font, size and colour, so the pixels relative to each
// window's corner agree exactly (the two windows differ in width and place,
// which once changed the pixels line-drawn glyph edges lit).
TEST_F(SampleDialogGolden, TypedTextDrawsLikeTheSameTextInALabel) {
  const TString text("hello hoolo");
  TText* label = Find("status")->CastToText();
  auto* edit = static_cast<TTextEdit*>(Find("spare"));  // not focused: no cursor
  ASSERT_NE(label, nullptr);
  label->SetText(text);
  edit->SetText(text);
  ASSERT_STREQ(edit->CastToText()->GetText().CStr(), text.CStr());
  const rtest::Image shot = Shoot();
  const TRect a = label->GetScreenRect(), b = edit->GetScreenRect();
  const int w = static_cast<int>(std::min(a.Width(), b.Width()));
  const int h = static_cast<int>(std::min(a.Height(), b.Height()));
  const uint32_t ground = shot.At(0, kHeight - 1);
  int drawn = 0, differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t inLabel = shot.At(a.left - kLeft + x, a.top - kTop + y);
      const uint32_t inEdit = shot.At(b.left - kLeft + x, b.top - kTop + y);
      drawn += inLabel != ground;
      if (inLabel != inEdit && ++differing <= 5)
        ADD_FAILURE() << "at " << x << "," << y << ": label " << std::hex << inLabel << ", field " << inEdit;
    }
  }
  EXPECT_GT(drawn, 100);  // the text is there
  EXPECT_EQ(differing, 0);
}

}  // namespace
