// Text layout on a fixture font of round metrics (text_fixture.h): runs,
// alignment, the four wrap rules under both wrap settings, soft hyphens, tabs,
// line padding, colours, face case, the fallback font, stack limits, links,
// last page and measuring.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/drawn_text.h"
#include "text_fixture.h"

namespace {

using text_test::DescribeAll;
using text_test::TextTest;
using thornmere_test::BuildFont;
using thornmere_test::FontGlyph;
using Lines = std::vector<std::string>;

class TextLayout : public TextTest {};

TEST_F(TextLayout, LinesAndRuns) {
  struct Case {
    const char* what;
    const char* text;
    int width;
    int flags;
    Lines lines;
  };
  const Case cases[] = {
      {"plain", "abc", 100, 0, {"10 30 0 1.500 | 0-2:0-13"}},
      {"bold word between plain letters",
       "a<b>b</b>c",
       100,
       0,
       {"10 30 0 1.500 | 0-0:0-5 4-4:5-9b 9-9:9-13"}},
      {"centre tag: empty line, then centred",
       "<center>ab",
       100,
       0,
       {"0 0 0 0.500 | 0--1:0-0s0", "10 30 50 -3.00 | 8-9:0-9"}},
      {"centre flag", "ab", 100, 1, {"10 30 50 -3.00 | 0-1:0-9"}},
      {"right flag", "ab", 100, 2, {"10 30 99 -7.50 | 0-1:0-9"}},
      {"right tag, then closed again",
       "<right>a</right>b",
       100,
       0,
       {"0 0 0 0.500 | 0--1:0-0s0", "10 30 99 -3.50 | 7-7:0-5", "10 30 0 1.500 | 16-16:0-5"}},
      {"line feed", "a\nb", 100, 0, {"10 30 0 1.500 | 0-0:0-5", "10 30 0 1.500 | 2-2:0-5"}},
      {"escaped less-than and backslash", "a\\<b\\\\", 100, 0, {"10 30 0 1.500 | 0-5:0-9"}},
      {"less-than without a closing sign is text", "a<b", 100, 0, {"10 30 0 1.500 | 0-2:0-9"}},
      {"unknown tag swallowed (\"blink\" begins with \"b\")",
       "a<blink><zz>b",
       100,
       0,
       {"10 30 0 1.500 | 0-0:0-5 8-7:5-5bs0 12-12:5-9b"}},
      {"break padding", "a<br pad='5'>b", 100, 0, {"15 30 0 1.500 | 0-0:0-5", "10 30 0 1.500 | 13-13:0-5"}},
      {"paragraph end", "a</p>b", 100, 0, {"10 30 0 1.500 | 0-0:0-5", "10 30 0 1.500 | 5-5:0-5"}},
      {"tab", "a<tab pos='20'>b", 100, 0, {"10 30 0 1.500 | 0-0:0-20t80 15-15:20-24"}},
      {"cursor", "ab<cursor>", 100, 0, {"10 30 0 1.500 | 0-1:0-9c"}},
      {"font size",
       "a<font size='20'>b</font>c",
       100,
       0,
       {"20 60 0 1.500 | 0-0:0-5 17-17:5-13s20 25-25:13-17"}},
      {"fallback font for a missing glyph",
       "a\xC3\xA9"
       "b",
       100,
       0,
       {"10 30 0 1.500 | 0-0:0-5 1-2:5-9F 3-3:9-13"}},
      {"glyph in neither font skipped", "a~b", 100, 0, {"10 30 0 1.500 | 0-2:0-9"}},
      {"UTF-8 cut by the end", "a\xC3", 100, 0, {"10 30 0 1.500 | 0-1:0-5"}},
      {"backslash cut by the end", "a\\", 100, 0, {"10 30 0 1.500 | 0-1:0-5"}},
  };
  for (const Case& c : cases) {
    TTextGraphic* g = Make(c.text, c.width, 100, c.flags);
    EXPECT_EQ(DescribeAll(*g), c.lines) << c.what;
  }
}

// Text a player typed (a name) goes into markup escaped: it is drawn as
// typed, its backslashes and angle brackets included, with no style, tag
// or line break taken from it.
TEST_F(TextLayout, EscapedTypedTextIsDrawnAsTyped) {
  const char* const typed[] = {
      "C:\\dir\\n\\x\\\\",  // C:\dir\n\x\\ as typed
      "Lt<b>x</b>y<",        "%Ann", "100%", "<center>a</center>", "<br pad='40'>", "a\\<b\\>",
      "<font size='30'>big", "\\",   "<",    "Zo\xC3\xAB <i>",
  };
  for (const char* text : typed) {
    TTextGraphic* g = Make(EscapeTextMarkup(TString(text)).CStr(), 10000, 100, 0);
    EXPECT_EQ(thornmere_test::DrawnText(*g), text);
    EXPECT_EQ(g->GetLineCount(), 1) << text;
    EXPECT_FALSE(thornmere_test::AnyStyledRun(*g)) << text;
  }
  // Unescaped, such a name loses characters (the case the escape is for).
  EXPECT_EQ(thornmere_test::DrawnText(*Make("Lt<b>x</b>y<", 10000, 100, 0)), "Ltxy<");
  EXPECT_EQ(thornmere_test::DrawnText(*Make("C:\\dir\\n\\x\\\\", 10000, 100, 0)), "C:dirnx\\");
}

// A letter or symbol that neither the face nor the fallback font has (a
// player's name in CJK letters or emoji) takes the width of the face's
// replacement mark, "?" here, instead of nothing; plain ASCII the face lacks
// and the joiners and selectors of emoji sequences stay invisible.
TEST_F(TextLayout, CharactersNoFontHasShowTheReplacementMark) {
  std::vector<FontGlyph> glyphs = text_test::RoundGlyphs(false);
  glyphs.push_back({'?', 0, 16 * 128, -24 * 128, 0, 16 * 128, text_test::Box(14 * 128, -24 * 128, 0)});
  std::sort(glyphs.begin(), glyphs.end(),
            [](const FontGlyph& a, const FontGlyph& b) { return a.codePoint < b.codePoint; });
  const std::vector<uint8_t> marked = BuildFont(glyphs);
  AddMemoryFile("fonts/marked.mvec", marked.data(), marked.size());
  struct Case {
    const char* what;
    const char* text;
    std::string line;
  } cases[] = {
      {"CJK letter",
       "a\xE4\xB8\xAD"
       "b",
       "10 30 0 1.500 | 0-4:0-13"},
      {"emoji",
       "a\xF0\x9F\x98\x80"
       "b",
       "10 30 0 1.500 | 0-5:0-13"},
      {"emoji, joiner, emoji with its selector", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x8C\xB1\xEF\xB8\x8F",
       "10 30 0 1.500 | 0-13:0-9"},
      {"plain ASCII the face lacks", "a~b", "10 30 0 1.500 | 0-2:0-9"},
      {"a letter the fallback has still comes from it",
       "a\xC3\xA9"
       "b",
       "10 30 0 1.500 | 0-0:0-5 1-2:5-9F 3-3:9-13"},
  };
  for (const Case& c : cases) {
    TTextGraphic* g = TTextGraphic::Create(c.text, 100, 100, 0, "fonts/marked.mvec", 10, TColor(0, 0, 0, 1));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(DescribeAll(*g), Lines{c.line}) << c.what;
    TTextGraphic::Delete(g);
  }
}

TEST_F(TextLayout, WrapRulesUnderBothWrapSettings) {
  struct Case {
    const char* what;
    const char* text;
    int width;
    Lines normal;  // every line as "start-end" of its runs
    Lines legacy;
  };
  const Case cases[] = {
      {"rule 4: a long word breaks inside",
       "abcdefgh",
       10,
       {"0-1", "2-3", "4-5", "6-7"},
       {"0-2", "3-5", "6-7"}},
      {"rule 3: first character stays", "ab", 3, {"0-0", "1-1"}, {"0-0", "1-1"}},
      {"rule 2: at the blank", "ab cd", 12, {"0-1", "3-4"}, {"0-1", "3-4"}},
      {"blank that overflows", "ab cd", 10, {"0-1", "3-4"}, {"0-1", "3-4"}},
      {"leading blank is no break", " abcdef", 10, {"0-1", "2-3", "4-5", "6-6"}, {"0-2", "3-5", "6-6"}},
      {"rule 1: soft hyphen",
       "ab\xC2\xAD"
       "cdef",
       14,
       {"0-3", "4-6", "7-7"},
       {"0-3", "4-7"}},
      {"soft hyphen beats an earlier blank",
       "a b\xC2\xAD"
       "cdef",
       14,
       {"0-4", "5-7", "8-8"},
       {"0-4", "5-8"}},
      {"a later blank beats the hyphen",
       "ab\xC2\xAD cdefgh",
       14,
       {"0-1 4-3", "5-7", "8-10"},
       {"0-1 4-3", "5-8", "9-10"}},
  };
  for (bool legacy : {false, true}) {
    SetLegacyLineWrap(legacy);
    for (const Case& c : cases) {
      TTextGraphic* g = Make(c.text, c.width);
      Lines got;
      for (const auto& line : g->GetLines()) {
        std::string s;
        for (const TTextRun& r : line->runs)
          s += (s.empty() ? "" : " ") + std::to_string(r.start) + "-" + std::to_string(r.end);
        got.push_back(s);
      }
      EXPECT_EQ(got, legacy ? c.legacy : c.normal) << c.what << (legacy ? " (legacy)" : "");
    }
  }
  SetLegacyLineWrap(false);
}

TEST_F(TextLayout, MovedCharacterKeepsItsWidthUnlessCentringIsFixed) {
  EXPECT_EQ(DescribeAll(*Make("abc", 10))[0], "10 30 0 1.500 | 0-1:0-13");
  SetConfig("textgraphicfixcentering", "1");
  EXPECT_EQ(DescribeAll(*Make("abc", 10))[0], "10 30 0 1.500 | 0-1:0-9");
}

TEST_F(TextLayout, ColoursFacesAndLinks) {
  TTextGraphic* g = Make(
      "<font color='ff000080'>a</font><font color='#ff000080'>b</font>"
      "<a id='go' color='#00ff00'>c</a><a id='x'>d</a><outline color='0000ff'>e",
      100);
  const auto& runs = g->GetLines().at(0)->runs;
  auto run = [&](char c) -> const TTextRun& {
    for (const TTextRun& r : runs)
      if (r.end >= r.start && g->GetText().CharAt(unsigned(r.start)) == c) return r;
    static TTextRun none;
    ADD_FAILURE() << "no run for " << c;
    return none;
  };
  EXPECT_EQ(run('a').color, TColor(1, 0, 0, 128 / 255.0f));
  EXPECT_EQ(run('b').color, TColor(0, 0, 128 / 255.0f, 1));
  EXPECT_EQ(run('c').linkColor, TColor(0, 1, 0, 1));
  EXPECT_STREQ(run('c').linkId.CStr(), "go");
  EXPECT_EQ(run('d').linkColor, TColor(0, 0, 0, 1));  // the font's colour
  EXPECT_STREQ(run('e').linkId.CStr(), "");
  EXPECT_EQ(run('e').outlineSize, 2.0f);
  EXPECT_EQ(run('e').outlineColor, TColor(0, 0, 1, 1));

  // A face keeps its case up to its first blank.
  Make("<font face='fonts/Round Two.mvec'>a", 100);
  EXPECT_TRUE(GetFontCache()->Holds("fonts/Round two.mvec"));
  EXPECT_FALSE(GetFontCache()->Holds("fonts/Round Two.mvec"));
}

TEST_F(TextLayout, StacksIgnorePushesBeyondTheirDepthWithTheirPops) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "<font size='" + std::to_string(10 + i) + "'>";
  text += "a";
  for (int i = 0; i < 9; ++i) text += "</font>";
  text += "b</font>c";
  for (int i = 0; i < 40; ++i) text += "<center>";
  for (int i = 0; i < 45; ++i) text += "</center>";
  text += "d";
  TTextGraphic* g = Make(text.c_str(), 1000);
  std::vector<int> sizes;
  for (const auto& line : g->GetLines())
    for (const TTextRun& r : line->runs)
      if (r.size) sizes.push_back(r.size);
  EXPECT_EQ(sizes, (std::vector<int>{41, 41, 40, 40}));
  // The last line is left-aligned again.
  EXPECT_EQ(g->GetLines().back()->startX, 0);
}

TEST_F(TextLayout, VerticalPlacementMeasureLinksAndLastPage) {
  TTextGraphic* empty = Make("", 100);
  EXPECT_EQ(empty->GetLineCount(), 0);
  EXPECT_EQ(empty->GetTotalHeight(), 0);
  TRect r;
  empty->Measure(&r, 1.0f);
  EXPECT_EQ(r.right - r.left, 0);

  TTextGraphic* g = Make("ab\ncd", 100, 100, TTextGraphic::kAlignVCenter);
  EXPECT_EQ(g->GetAnchorY(), 50);
  EXPECT_FLOAT_EQ(g->GetVerticalOffset(), -10.0f);
  g->Measure(&r, 1.0f);
  EXPECT_EQ(r.left, 1);  // 0 + 0 + 1.5, truncated
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.bottom, 60);
  g = Make("ab", 100, 100, TTextGraphic::kAlignBottom);
  EXPECT_EQ(g->GetAnchorY(), 100);
  EXPECT_FLOAT_EQ(g->GetVerticalOffset(), -10.0f);

  TTextGraphic* links = Make("<a id='one'>ab</a>cd\n<a id='two'>ef</a>", 100);
  EXPECT_STREQ(links->GetLinkAt(TPoint(3, 5), 0).CStr(), "one");
  EXPECT_STREQ(links->GetLinkAt(TPoint(12, 5), 0).CStr(), "");
  EXPECT_STREQ(links->GetLinkAt(TPoint(3, 15), 0).CStr(), "two");
  EXPECT_STREQ(links->GetLinkAt(TPoint(3, 25), 0).CStr(), "");
  // The spacing above a line belongs to it.
  EXPECT_STREQ(links->GetLinkAt(TPoint(3, 9), 4).CStr(), "one");
  EXPECT_STREQ(links->GetLinkAt(TPoint(3, 10), 4).CStr(), "two");
  const TPoint over(3, 5);
  EXPECT_TRUE(links->UpdateHoverLink(&over, 0));
  EXPECT_FALSE(links->UpdateHoverLink(&over, 0));
  EXPECT_STREQ(links->GetHoveredLink().CStr(), "one");
  EXPECT_TRUE(links->UpdateHoverLink(nullptr, 0));

  TTextGraphic* pages = Make("a\nb\nc\nd\ne", 100, 25);
  EXPECT_EQ(pages->GetLineCount(), 5);
  EXPECT_EQ(pages->GetFirstLineOfLastPage(1.0f, 0), 3);
  EXPECT_EQ(pages->GetFirstLineOfLastPage(0.5f, 0), 0);
  EXPECT_EQ(pages->GetFirstLineOfLastPage(1.0f, 3), 4);
}

// A text taller than its box is cut after the last line that fits, and that
// line ends with an ellipsis inside the box (lines are 10 px high; a letter
// is 4 px wide, a blank 2 px, the ellipsis 4 px, each line starts 1.5 px in).
TEST_F(TextLayout, TextTallerThanItsBoxEndsWithAnEllipsisInsideIt) {
  struct Case {
    const char* what;
    const char* text;
    int width, limit;
    const char* shown;  // null: the text itself is drawn
  } cases[] = {
      {"fits", "ab cd\nef", 40, 20, nullptr},
      {"fits exactly", "ab\ncd", 40, 20, nullptr},
      {"no limit", "ab\ncd\nef", 40, -1, nullptr},
      {"not even one line fits: nothing is drawn, as before", "ab\ncd", 40, 9, nullptr},
      {"line feed: the ellipsis follows the last line kept", "ab\ncd\nef", 40, 20, "ab\ncd\xE2\x80\xA6"},
      {"wrapped words: the blank before the cut goes", "ab cd ef gh", 26, 10, "ab cd\xE2\x80\xA6"},
      {"a full line gives up letters for the ellipsis", "abcde fgh", 24, 10, "abcd\xE2\x80\xA6"},
      {"a long word broken inside", "abcdefghijklmnop", 24, 10, "abcd\xE2\x80\xA6"},
      {"a tag opened at the cut styles the ellipsis", "abcd<b>e</b> fgh", 24, 10, "abcd<b>\xE2\x80\xA6"},
      {"a tag given up with the letters goes whole", "abcde<b>f</b>", 24, 10, "abcd\xE2\x80\xA6"},
      {"soft hyphen at the cut goes",
       "abcd\xC2\xAD"
       "efgh",
       24, 10, "abcd\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    TTextGraphic* g = Make(c.text, c.width, c.limit < 0 ? 100 : c.limit);
    const TTextGraphic* shown = g->CutToFit(c.limit, 1.0f, 0);
    ASSERT_NE(shown, nullptr) << c.what;
    if (!c.shown) {
      EXPECT_EQ(shown, g) << c.what;
      continue;
    }
    ASSERT_NE(shown, g) << c.what;
    EXPECT_STREQ(shown->GetText().CStr(), c.shown) << c.what;
    EXPECT_LE(shown->GetTotalHeight(), c.limit) << c.what;
    for (const auto& line : shown->GetLines()) {
      ASSERT_FALSE(line->runs.empty()) << c.what;
      EXPECT_LE(line->startX + line->runs.back().xEnd + line->xOffset, float(c.width)) << c.what;
    }
    // The original keeps its own text and lines.
    EXPECT_STREQ(g->GetText().CStr(), c.text) << c.what;
  }

  // Scrolled past its first line the text is a page of a longer one: no mark.
  TTextGraphic* scrolled = Make("ab\ncd\nef", 40, 10);
  scrolled->SetFirstVisibleLine(1.0f);
  EXPECT_EQ(scrolled->CutToFit(10, 1.0f, 0), scrolled);
  // Text being typed is never cut (its cursor would go).
  TTextGraphic* typed = Make("ab\ncd<cursor>", 40, 10);
  typed->SetEllipsis(false);
  EXPECT_EQ(typed->CutToFit(10, 1.0f, 0), typed);
  // Twice the scale: only one line of 20 px fits in 25.
  TTextGraphic* big = Make("ab\ncd", 40, 25);
  EXPECT_STREQ(big->CutToFit(25, 2.0f, 0)->GetText().CStr(), "ab\xE2\x80\xA6");
  // The copy follows a change of the text.
  big->SetText("ef\ngh");
  EXPECT_STREQ(big->CutToFit(25, 2.0f, 0)->GetText().CStr(), "ef\xE2\x80\xA6");
}

TEST_F(TextLayout, SettersLayOutAgainOnlyOnChangeAndRotationZeroIsExact) {
  TTextGraphic* g = Make("ab", 100);
  g->SetRotation(0.0f, 5, 5);
  g->SetRotation(360.0f, 5, 5);
  EXPECT_EQ(DescribeAll(*g)[0], "10 30 0 1.500 | 0-1:0-9");
  g->SetFontSize(20);
  EXPECT_EQ(g->GetLines()[0]->height, 20);
  g->SetFont("");
  EXPECT_STREQ(g->GetFontFace().CStr(), "__DEFAULT");
  EXPECT_STREQ(g->GetText().CStr(), "ab");
}

TEST_F(TextLayout, DamagedFontStillLaysOutLineHeights) {
  std::vector<uint8_t> junk = {'M', 'V', 'C', '4', 200, 0, 1, 2, 3};
  AddMemoryFile("fonts/junk.mvec", junk.data(), junk.size());
  TTextGraphic* g = TTextGraphic::Create("ab\ncd", 100, 100, 0, "fonts/junk.mvec", 10, TColor(0, 0, 0, 1));
  made_.emplace_back(g);
  // Every glyph comes from the fallback font, and the lines keep their height.
  ASSERT_EQ(g->GetLineCount(), 2);
  EXPECT_EQ(g->GetTotalHeight(), 20);
}

}  // namespace

namespace {

TEST_F(TextLayout, HugeSizesAndPadsStopAtTheEdgeOfTheRange) {
  // Markup sizes and pads read up to a billion; their sums stay in range.
  TTextGraphic* g = Make(
      "<font size='888888888'>a<br pad='999999999'>b<br pad='999999999'>c</font>\n"
      "<font size='888888888'>d</font>",
      100);
  ASSERT_GE(g->GetLineCount(), 3);  // giant letters also wrap
  EXPECT_EQ(g->GetTotalHeight(), INT_MAX);
  TTextGraphic* negative = Make("a<br pad='-999999999'><br pad='-999999999'>b", 100);
  EXPECT_LT(negative->GetTotalHeight(), 0);
  TRect r;
  g->Measure(&r, 1.0f);
  EXPECT_GE(r.bottom, r.top);
}

}  // namespace
