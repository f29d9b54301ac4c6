// The credits roll: how file lines become the three texts (header colour,
// the column bar, empty parts, long lines, a last line without a break,
// CRLF and lone CR), the settings that would divide by zero, and the
// scroll offset on the platform clock: still during the intro pause, moving
// at time per copy, back at the start one loop on, and without the 32-bit
// wrap of a long roll.
#include "game/shell/frontend/credits_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/ui/text_graphic.h"
#include "game/shell/frontend/frontend_windows.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kWhite = "ffffffff";
const std::string kOpen = "<font color='ffffffff'>";

TEST(CreditsLayout, LinesBecomeColumnsOrCentredText) {
  struct Case {
    const char* line;
    std::string left, right, centre;
  } cases[] = {
      {"Gardener | Ann", "Gardener\n", "Ann\n", "\n"},
      {"  \tplanting\t |\t Bo  ", "planting\n", "Bo\n", "\n"},
      {"[Music]", "\n", "\n", kOpen + "Music</font>\n"},
      {"[Art] | [Sky] and sea", kOpen + "Art</font>\n", kOpen + "Sky</font> and sea\n", "\n"},
      {"", "\n", "\n", "\n"},                 // an empty line: one empty line in each
      {"|", "\n", "\n", "\n"},                // both parts empty
      {"role |", "role\n", "\n", "\n"},       // an empty right part stays empty
      {"a | b | c", "a\n", "b | c\n", "\n"},  // split at the first bar only
      {"[open only", "\n", "\n", kOpen + "open only\n"},
      {"Thanks to all", "\n", "\n", "Thanks to all\n"},
  };
  for (const Case& c : cases) {
    TCredits::Columns columns;
    TCredits::AddLine(c.line, kWhite, &columns);
    EXPECT_EQ(columns.left, c.left) << c.line;
    EXPECT_EQ(columns.right, c.right) << c.line;
    EXPECT_EQ(columns.centre, c.centre) << c.line;
  }
}

TEST(CreditsLayout, HeaderColourTextIsHeldToItsRange) {
  struct Case {
    TColor colour;
    const char* text;
  } cases[] = {
      {TColor(1, 1, 1, 1), "ffffffff"},
      {TColor(0, 0, 0, 0), "00000000"},
      {TColor(0.5f, 0.25f, 1, 1), "7f3fffff"},  // truncated, not rounded
      {TColor(2, -1, 1.5f, 0.999f), "ff00fffe"},
  };
  for (const Case& c : cases) EXPECT_EQ(TCredits::ColourText(c.colour), c.text);
}

class CreditsFiles : public ::testing::Test {
 protected:
  void SetUp() override { scope.UseFileIndex(); }
  TString Add(const std::string& name, const std::string& bytes) {
    store.push_back(bytes);
    AddMemoryFile(TString(name.c_str()), store.back().data(),
                  static_cast<unsigned long>(store.back().size()));
    return TString(name.c_str());
  }
  thornmere_test::TEngineScope scope;
  std::list<std::string> store;
};

TEST_F(CreditsFiles, OnlyLineBreaksAreTakenOff) {
  const std::string longLine = std::string(1500, 'x') + "|" + std::string(700, 'y');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"plain", "a\nb\n", {"a", "b"}},
      {"no final break", "a\nlast", {"a", "last"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"empty lines", "\n\n", {"", ""}},
      {"a line over the buffer", longLine + "\nend", {longLine, "end"}},
      {"exactly one buffer", std::string(1023, 'z'), {std::string(1023, 'z')}},
      {"empty file", "", {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const TString name = Add("credits_" + std::to_string(n++) + ".txt", c.bytes);
    EXPECT_EQ(TCredits::ReadLines(name), c.lines) << c.what;
  }
  EXPECT_TRUE(TCredits::ReadLines(TString("no_such_credits.txt")).empty());
}

// Files on disk: carriage returns alone, or before a line feed, break lines.
TEST_F(CreditsFiles, CarriageReturnsOnDisk) {
  const std::filesystem::path folder = thornmere_test::ScratchFolder("thornmere-credits");
  std::filesystem::create_directories(folder / "credits");
  {
    std::ofstream out(folder / "credits" / "mixed.txt", std::ios::binary);
    out << "one\r\ntwo\rthree\r\rfour|4\r";
  }
  ScanAssetDirectory(TString(folder.string().c_str()), ".");
  EXPECT_EQ(TCredits::ReadLines(TString("credits/mixed.txt")),
            (std::vector<std::string>{"one", "two", "three", "", "four|4"}));
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

TEST(CreditsScroll, OffsetFollowsTheClock) {
  struct Case {
    uint32_t elapsed, pause, time;
    int loop;
    double offset;
  } cases[] = {
      {0, 500, 20000, 2000, 0},       // in the pause
      {499, 500, 20000, 2000, 0},     // still in it
      {1500, 500, 20000, 2000, 100},  // 1 s of roll at 100 px/s
      {20500, 500, 20000, 2000, 0},   // one loop on: the start again
      {30500, 500, 20000, 2000, 1000},
      {5000, 0, 0, 2000, 0},  // a time of 0 stands still
      {5000, 0, 1000, 0, 0},  // nothing to scroll
      // (e mod time) x loop is 1e10, beyond 32 bits: 1e10 / 2e5.
      {100000, 0, 200000, 100000, 50000},
      // The largest elapsed time of the 32-bit clock.
      {0xFFFFFFFFu, 0, 0x7FFFFFFF, 3, 3.0 / 2147483647.0},  // 2^32 - 1 = 2 x (2^31 - 1) + 1
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TCredits::ScrollOffset(c.elapsed, c.pause, c.time, c.loop), c.offset)
        << c.elapsed << " " << c.pause << " " << c.time << " " << c.loop;
}

class CreditsWindowTest : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    RegisterFrontEndWindows(manager.get());
  }
  TCredits* Open(const std::string& style) {
    EXPECT_EQ(
        Lua("MakeDialog{ CreditsWindow{ name = 'roll', x = 0, y = 0, w = 400, h = 160, " + style + " } }"),
        "");
    return FindAs<TCredits>("roll");
  }
  TString AddFile(const std::string& name, const std::string& bytes) {
    store.push_back(bytes);
    AddMemoryFile(TString(name.c_str()), store.back().data(),
                  static_cast<unsigned long>(store.back().size()));
    return TString(name.c_str());
  }
  std::list<std::string> store;
};

TEST_F(CreditsWindowTest, TextsAreDoubledAfterAScreenfulOfEmptyLines) {
  AddFile("roll.txt", "[Team]\nGardener|Ann\n");
  TCredits* roll = Open("time = 20000, fontsize = 16, columnwidth = 150, columngap = 20, file = 'roll.txt'");
  ASSERT_NE(roll, nullptr);
  const std::string screenful(160 / 16, '\n');
  EXPECT_EQ(roll->GetColumns().left, "\n\nGardener\n" + screenful);
  EXPECT_EQ(roll->GetColumns().right, "\n\nAnn\n" + screenful);
  EXPECT_EQ(roll->GetColumns().centre, "\n" + kOpen + "Team</font>\n\n" + screenful);
  const std::string left = roll->GetColumns().left;
  EXPECT_EQ(std::string(roll->GetText(0)->GetText().CStr()), left + left);
  EXPECT_GT(roll->GetLoopHeight(), 0);
  EXPECT_STREQ(roll->ClassName(), "TCredits");
  EXPECT_TRUE(roll->IsKindOf(TWindow::GetCreator()));
}

TEST_F(CreditsWindowTest, DivisorsOfZeroOrLessAreLoggedAndReplaced) {
  AddFile("still.txt", "one\ntwo\n");
  TCredits* roll = Open("time = 0, fontsize = -3, file = 'still.txt'");
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->GetFontSize(), 16);
  EXPECT_EQ(roll->GetTime(), 0);
  roll->Draw();
  Tick(5000);
  roll->Draw();
  EXPECT_EQ(roll->GetLastOffset(), 0.0);
  EXPECT_NE(LogText().find("\"time\" is 0"), std::string::npos);
  EXPECT_NE(LogText().find("\"fontsize\" is -3"), std::string::npos);
}

TEST_F(CreditsWindowTest, AMissingFileGivesAnEmptyRoll) {
  TCredits* roll = Open("time = 1000, file = 'nowhere.txt'");
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->GetColumns().centre, std::string(1 + 160 / 16, '\n'));
  EXPECT_NE(LogText().find("nowhere.txt"), std::string::npos);
}

TEST_F(CreditsWindowTest, TheRollStartsAtTheFirstFrameAndLoops) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Role " + std::to_string(i) + " | Name " + std::to_string(i) + "\n";
  AddFile("long.txt", text);
  TCredits* roll =
      Open("time = 4000, intropause = 1000, fontsize = 16, columnwidth = 150, file = 'long.txt'");
  ASSERT_NE(roll, nullptr);
  const int loop = roll->GetLoopHeight();
  ASSERT_GT(loop, 160);
  Tick(3000);  // time before the first frame does not count
  roll->Draw();
  EXPECT_EQ(roll->GetStartTime(), clock.GetMilliseconds());
  EXPECT_EQ(roll->GetLastOffset(), 0.0);
  Tick(999);
  roll->Draw();
  EXPECT_EQ(roll->GetLastOffset(), 0.0) << "still in the intro pause";
  Tick(1001);
  roll->Draw();
  EXPECT_DOUBLE_EQ(roll->GetLastOffset(), 1000.0 * loop / 4000);
  Tick(4000);
  roll->Draw();
  EXPECT_DOUBLE_EQ(roll->GetLastOffset(), 1000.0 * loop / 4000) << "one loop on: the same place";
  Tick(3000);
  roll->Draw();
  EXPECT_DOUBLE_EQ(roll->GetLastOffset(), 0.0);
  // The window timer asks for frames.
  manager->Update();
  EXPECT_TRUE(roll->Update());
  EXPECT_TRUE(manager->IsRedrawRequested());
}

}  // namespace
