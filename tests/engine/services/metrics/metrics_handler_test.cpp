// The metrics handler: block lines, quoting, timers, play time and the end
// of a run, read back through Python's csv and struct modules.
#include <gtest/gtest.h>

#include "engine/platform/gamestate.h"
#include "tests/engine/services/metrics/metrics_fixture.h"
#include "tests/support/log_capture.h"

namespace metrics_test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Passes the pairs to the handler in order and drops what SetState returns, so a pair that the
// handler consumes or refuses does not stop the ones after it.
void Send(TGameStateHandler& handler, const Pairs& pairs) {
  for (const auto& [key, value] : pairs) handler.SetState(TString(key.c_str()), TString(value.c_str()));
}

// A handler after the metrics handler that records what reaches it.
class Recorder : public TGameStateHandler {
 public:
  explicit Recorder(std::vector<std::string>* seen) : seen_(seen) {}
  bool SetState(const TString& key, const TString&) override {
    seen_->push_back(key.CStr());
    // Says the key was not taken, so this handler would hide nothing from one added after it.
    return false;
  }

 private:
  // Points to the test's own vector, so the recorded keys can still be read after
  // TGameState::Destroy().
  std::vector<std::string>* seen_;
};

class MetricsHandlerTest : public MetricsFixture {};

struct QuotingCase {
  const char* value;
  const char* raw;  // the field as it stands in the file
};

// In these cases a value stands bare only if it starts with a digit and holds no comma or line
// break: 12 is bare, while 1,5 and -3 and the empty value are quoted. Quotes inside a value are
// doubled either way.
TEST_F(MetricsHandlerTest, ValuesAreQuotedSoThatCsvReadsThemBack) {
  const QuotingCase cases[] = {
      {"12", "12"},
      {"1,5", "\"1,5\""},
      {"abc", "\"abc\""},
      {"", "\"\""},
      {"5\"x", "5\"\"x"},  // bare, quote doubled
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"7\nrow", "\"7\nrow\""},
      {"8\r\nrow", "\"8\r\nrow\""},
      {"-3", "\"-3\""},
  };
  {
    // The inner scope ends the handler before the file is read, so the rows it writes on
    // destruction are in the text too.
    auto handler = MakeHandler();
    for (const auto& c : cases)
      Send(*handler, {{"begin-status", "q"}, {"add-value", c.value}, {"end-status", ""}});
  }
  const std::string text = MetricsText();
  // The comma in front and the line end behind pin the complete last field: for 12 the search is
  // for ,12 and CRLF, which a quoted "12" would not match.
  for (const auto& c : cases)
    EXPECT_NE(text.find(std::string(",") + c.raw + "\r\n"), std::string::npos) << c.raw;

  const Rows rows = RowsNamed(Csv(), "q");
  // Has to stop the test on a mismatch, since the loop below uses the row number as an index into
  // cases.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A single value shows that the comma or line break inside it did not split the field or the
    // row.
    ASSERT_EQ(rows[i].size(), 1u) << cases[i].raw;
    // A bare field keeps its doubled quote, as csv reads it.
    const std::string expected = std::string(cases[i].value) == "5\"x" ? "5\"\"x" : cases[i].value;
    EXPECT_EQ(rows[i][0], expected) << cases[i].raw;
  }
}

// One script for a new handler and the rows it should leave. The pairs are sent in order, then
// Finish is called.
struct BlockCase {
  const char* name;
  Pairs pairs;
  Rows rows;  // (name, values...) in file order, Finish and exit rows included
};

// Any key starting with "end-" closes an open block, as "end-x" does here. A block with a bad
// count gives an error row but still runs to its end line: in the "no count" case the later "st"
// block would otherwise be ignored as a nested begin. In the second case "level" is sent inside
// the block, so it is swallowed rather than stored, and the row shows an empty value.
TEST_F(MetricsHandlerTest, BlockLanguage) {
  const BlockCase cases[] = {
      {"status block at its end line",
       {{"level", "3"},
        {"begin-status", "st"},
        {"add-value", "x"},
        {"add-state", "level"},
        {"end-status", ""}},
       {{"st", "x", "3"}}},
      {"state read when the row is written",
       {{"begin-status", "st"}, {"add-state", "level"}, {"level", "9"}, {"end-", ""}},
       {{"st", ""}}},
      {"sessions share one block, written at Finish",
       {{"begin-session", "s"},
        {"add-value", "a"},
        {"end-session", ""},
        {"begin-session", "s"},
        {"add-value", "b"},
        {"end-x", ""},
        {"begin-session", "r"},
        {"add-value", "c"},
        {"end-session", ""}},
       {{"r", "c"}, {"s", "a", "b"}}},
      {"nested begin ignored",
       {{"begin-status", "st"}, {"begin-status", "inner"}, {"add-value", "v"}, {"end-status", ""}},
       {{"st", "v"}}},
      {"end line while idle is a state",
       {{"end-game", "5"}, {"begin-status", "st"}, {"add-state", "end-game"}, {"end-status", ""}},
       {{"st", "5"}}},
      {"zero count is an error",
       {{"begin-elapsed-0", "e"}, {"add-value", "lost"}, {"end-elapsed", ""}},
       {{"TForeglanceHandlerError", "Incorrect time value in: begin-elapsed-0"}}},
      {"no count is an error",
       {{"begin-elapsed", "e"},
        {"add-state", "k"},
        {"end-", ""},
        {"begin-status", "st"},
        {"add-state", "k"},
        {"end-", ""}},
       {{"TForeglanceHandlerError", "Incorrect time value in: begin-elapsed"}, {"st", ""}}},
      {"text count is an error",
       {{"begin-elapsed-ten", "e"}, {"end-", ""}},
       {{"TForeglanceHandlerError", "Incorrect time value in: begin-elapsed-ten"}}},
      {"negative count is an error, not a huge one",
       {{"begin-elapsed--5", "e"}, {"add-value", "v"}, {"end-", ""}},
       {{"TForeglanceHandlerError", "Incorrect time value in: begin-elapsed--5"}}},
      {"huge count saturates and stays pending",
       {{"begin-elapsed-99999999999999", "e"}, {"add-value", "v"}, {"end-", ""}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows from the case before would otherwise be read again with this one's.
    fs::remove(MetricsFile());
    {
      auto handler = MakeHandler();
      Send(*handler, c.pairs);
      // Called before the destructor runs, and the session rows are still expected once each.
      handler->Finish();
    }
    Rows got;
    // Drops the machine rows, whose names start with Dx, and cuts the date, time and play seconds
    // in columns 1 to 3, which vary. A row of st, date, time, 0, x, 3 becomes st, x, 3. The cut
    // relies on four leading columns in each row that is kept.
    for (const auto& row : Csv()) {
      if (row.empty() || row[0].rfind("Dx", 0) == 0) continue;
      std::vector<std::string> r{row[0]};
      r.insert(r.end(), row.begin() + 4, row.end());
      got.push_back(r);
    }
    EXPECT_EQ(got, c.rows);
  }
}

TEST_F(MetricsHandlerTest, BlockKeysNeverReachALaterHandler) {
  // Set before the store is asked for, and put back to false at the end so that the setting does
  // not carry over into later tests.
  TGameState::SetPlatformExists(true);
  TGameState* store = TGameState::GetInstance();
  ASSERT_NE(store, nullptr);
  std::vector<std::string> seen;
  // Added first, so the metrics handler sees each key before the recorder does. release() gives up
  // the pointer, so the test itself deletes neither handler.
  TGameState::AddHandler(MakeHandler().release());
  TGameState::AddHandler(new Recorder(&seen));
  // Only "score" and "end-later" arrive while no block is open. The block with the bad count 0
  // swallows its lines up to "end-" just like a valid one.
  const Pairs pairs = {{"begin-status", "st"}, {"add-value", "x"}, {"add-state", "a"},
                       {"end-status", ""},     {"score", "4"},     {"begin-elapsed-1", "e"},
                       {"add-timer", "t"},     {"end-", ""},       {"begin-elapsed-0", "bad"},
                       {"add-value", "y"},     {"end-", ""},       {"end-later", "1"}};
  for (const auto& [key, value] : pairs) store->SetState(key.c_str(), value.c_str());
  TGameState::Destroy();
  TGameState::SetPlatformExists(false);
  EXPECT_EQ(seen, (std::vector<std::string>{"score", "end-later"}));
  // Keys inside a block are not recorded as states either.
  const Rows rows = RowsNamed(Csv(), "st");
  ASSERT_EQ(rows.size(), 1u);
  // The second value is empty because no state "a" was ever set; the "add-state" line only names
  // it.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"x", ""}));
}

TEST_F(MetricsHandlerTest, TimersFollowTheirKeys) {
  timer_.Set(0);  // a timer started at platform time 0 still runs
  auto handler = MakeHandler();
  // Setting an "elapsed-time-" key sets the timer itself, here to 5000 ms. Reading it back gives
  // the number right-aligned in 12 characters.
  Send(*handler, {{"elapsed-time-level", "5000"}});
  EXPECT_STREQ(handler->GetValue("elapsed-time-level", "ignored").CStr(), "        5000");
  // A key without that prefix gets the value that was passed in.
  EXPECT_STREQ(handler->GetValue("plain", "kept").CStr(), "kept");

  Send(*handler, {{"round", "1"}});
  timer_.Advance(10000);
  Send(*handler, {{"round", "0"}});
  timer_.Advance(5000);  // stopped: no more time counts
  EXPECT_STREQ(handler->GetValue("elapsed-time-round", "").CStr(), "       10000");
  // Starts the stopped timer again from where it stood: 10000 + 2500 = 12500, without the 5000 ms
  // that passed in between.
  Send(*handler, {{"round", "go on"}});
  timer_.Advance(2500);
  EXPECT_STREQ(handler->GetValue("elapsed-time-round", "").CStr(), "       12500");
  // Puts the running timer back to zero and lets it go on, so only the next 1500 ms count.
  Send(*handler, {{"round", "restart now"}});
  timer_.Advance(1500);
  EXPECT_STREQ(handler->GetValue("elapsed-time-round", "").CStr(), "        1500");
  // Whole seconds in a block; a timer nobody set gives 0.
  Send(*handler, {{"begin-status", "t"}, {"add-timer", "round"}, {"add-timer", "never"}, {"end-", ""}});
  handler.reset();
  // 1500 ms gives 1, not 2: the seconds are cut, not rounded.
  EXPECT_EQ(RowsNamed(Csv(), "t"), (Rows{{"1", "0"}}));
}

// The 32-bit clock goes from 0xFFFFF000 to 0x1000. An unsigned difference still gives 0x2000,
// which is 8192 ms; a plain "later is larger" comparison would take the clock as having gone
// backwards.
TEST_F(MetricsHandlerTest, PlatformTimerWrapDoesNotStopATimer) {
  timer_.Set(0xFFFFF000u);
  auto handler = MakeHandler();
  Send(*handler, {{"wrap", "1"}});
  timer_.Advance(0x2000);  // past 2^32
  EXPECT_STREQ(handler->GetValue("elapsed-time-wrap", "").CStr(), "        8192");
}

TEST_F(MetricsHandlerTest, ElapsedBlocksFollowPlayTimeOverRuns) {
  // Seven minutes played in earlier runs.
  auto made =
      thornmere_test::RunPython("import struct, sys\nsys.stdout.write(struct.pack('<I', 7 * 60000).hex())\n");
  if (!made) GTEST_SKIP() << "no python3";
  // Written before the handler gets its folder, because the stored play time is the starting point
  // for the block times.
  WriteAll(folder_ / "time.dat", Unhex(*made));
  {
    // The counts are minutes of total play time. With 420000 ms stored, minute 5 has already
    // passed and its block is dropped. The two blocks for minute 8 share one row, which takes the
    // later name "eight" and holds both values.
    auto handler = MakeHandler();
    Send(*handler, {{"begin-elapsed-5", "five"},
                    {"add-value", "v"},
                    {"add-state", "k"},
                    {"end-", ""},
                    {"begin-elapsed-8", "eight-a"},
                    {"add-value", "a"},
                    {"end-", ""},
                    {"begin-elapsed-8", "eight"},
                    {"add-value", "b"},
                    {"end-", ""},
                    {"begin-elapsed-9", "nine"},
                    {"add-value", "n"},
                    {"end-", ""}});
    // 420000 + 59999 = 479999 ms, one short of minute 8, so the call must write nothing yet.
    timer_.Advance(59999);
    EXPECT_FALSE(handler->IsBusy());
    EXPECT_TRUE(RowsNamed(Csv(), "eight").empty());
    timer_.Advance(1);
    handler->IsBusy();  // the scheduler runs on every call
    EXPECT_EQ(RowsNamed(Csv(), "eight"), (Rows{{"a", "b"}}));
  }
  const Rows all = Csv();
  EXPECT_TRUE(RowsNamed(all, "five").empty());
  EXPECT_TRUE(RowsNamed(all, "nine").empty());  // not due at exit: dropped
  EXPECT_EQ(RowsNamed(all, "eight").size(), 1u);
  // Timestamps carry the total play seconds.
  for (const auto& row : all) EXPECT_EQ(row[3], "480") << row[0];
}

TEST_F(MetricsHandlerTest, ScheduledBlocksWaitForTheDataFolder) {
  auto handler = MakeHandler(false);
  Send(*handler, {{"begin-elapsed-1", "one"}, {"add-value", "v"}, {"end-", ""}});
  // The block is due at 60000 ms. It has to stay pending past that time while there is nowhere to
  // write it.
  timer_.Advance(120000);
  handler->IsBusy();
  EXPECT_FALSE(fs::exists(MetricsFile()));
  handler->SetState("userdatadir", folder_.string().c_str());
  handler->IsBusy();  // the next call runs the scheduler
  EXPECT_EQ(RowsNamed(Csv(), "one"), (Rows{{"v"}}));
}

TEST_F(MetricsHandlerTest, BlockDueWhileBeingFilledIsWrittenOnceAndClosed) {
  auto handler = MakeHandler();
  Send(*handler, {{"begin-elapsed-1", "one"}, {"add-value", "a"}});
  // The block falls due while still open. The next call runs the scheduler before it takes the
  // key, so the row goes out with "a" alone and "b" is left out. "end-" must then not write a
  // second row.
  timer_.Advance(60000);
  Send(*handler, {{"add-value", "b"}, {"end-", ""}, {"after", "1"}});
  handler.reset();
  EXPECT_EQ(RowsNamed(Csv(), "one"), (Rows{{"a"}}));
}

TEST_F(MetricsHandlerTest, BlockDueAtDestructionIsWrittenOnceWithoutACrash) {
  for (bool post : {false, true}) {
    SCOPED_TRACE(post ? "post metrics" : "foreglance");
    fs::remove(MetricsFile());
    // The first pass leaves 120000 ms of play time behind. With that file in place the second pass
    // would not start at 0, and minute 2 would no longer lie ahead.
    fs::remove(folder_ / "time.dat");
    timer_.Set(0);
    std::unique_ptr<TForeglanceHandler> handler(post ? TPostMetricsHandler::Create(Clocks())
                                                     : TForeglanceHandler::Create(Clocks()));
    handler->SetState("userdatadir", folder_.string().c_str());
    Send(*handler, {{"begin-elapsed-2", "two"}, {"add-value", "v"}, {"end-", ""}});
    // With no call in between, the write falls to the destructor. A block that is due is written
    // there, unlike one whose time has not come.
    timer_.Advance(2 * 60000);  // due now; no handler call before the end
    handler.reset();
    const Rows all = Csv();
    EXPECT_EQ(RowsNamed(all, "two"), (Rows{{"v"}}));
    EXPECT_EQ(RowsNamed(all, "DxInfo").size(), 1u);
  }
}

TEST_F(MetricsHandlerTest, OutputFileStaysInTheDataFolder) {
  thornmere_test::LogCapture log;
  auto handler = MakeHandler();
  Send(*handler, {{"outputfile", "other.csv"}, {"begin-status", "a"}, {"end-", ""}});
  EXPECT_NE(ReadAll(folder_ / "other.csv").find("a,"), std::string::npos);
  // Parent folders, subfolders, absolute paths, a drive prefix and an empty name are refused; only
  // a plain file name directly in the data folder is left.
  for (const char* bad : {"../escape.csv", "sub/x.csv", "/a/b.csv", "..", "", "c:\\x.csv"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(handler->GetLog().SetOutputFile(bad));
  }
  // A refused name leaves the earlier one in force, so row "b" still goes to other.csv.
  Send(*handler, {{"outputfile", "../escape.csv"}, {"begin-status", "b"}, {"end-", ""}});
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "escape.csv"));
  EXPECT_NE(ReadAll(folder_ / "other.csv").find("b,"), std::string::npos);
  EXPECT_TRUE(log.Contains("output file \"../escape.csv\" refused"));
}

TEST_F(MetricsHandlerTest, OutputFileBeforeTheDataFolderWritesNothing) {
  auto handler = MakeHandler(false);
  // The name is accepted before there is a folder, but the output path stays empty until one is
  // set. The name is then joined to the folder, so its leading slash does not lead to the root of
  // the disk.
  Send(*handler, {{"outputfile", "/rows.csv"}, {"begin-status", "a"}, {"end-", ""}});
  EXPECT_TRUE(handler->GetLog().GetOutputPath().IsEmpty());
  handler->SetState("userdatadir", folder_.string().c_str());
  Send(*handler, {{"begin-status", "b"}, {"end-", ""}});
  EXPECT_EQ(RowsNamed(*ReadCsv(folder_ / "rows.csv"), "b").size(), 1u);
}

}  // namespace
}  // namespace metrics_test
