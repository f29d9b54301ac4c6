/*
 * Checks the log by reading back the whole file and comparing it byte for byte with the expected
 * text. A fixture freezes the log's clock, so the stamp in front of each line is known in advance.
 * The folder, clock and failure reporter are shared by the whole process, so tests that change
 * them have to put them back. Setting the folder starts an empty log, which some tests use to
 * separate their cases. The time stamp format is checked on its own against Python.
 */
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFixedTime = 1700000000250;  // milliseconds

class LogFile : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    // The clock must be frozen before any line is written, since mStamp is built from the same
    // instant and is expected in front of each message.
    SetLogClock([] { return kFixedTime; });
    ASSERT_TRUE(LogStarted());
    mStamp = std::string(FormatLogTime(kFixedTime).CStr()) + ": ";
  }
  // The folder and clock are global to the log, so they are cleared here to keep a later test from
  // inheriting the frozen time or this folder.
  void TearDown() override {
    SetLogDirectory(nullptr);
    SetLogClock(nullptr);
  }
  std::string mStamp;
};

}  // namespace

TEST_F(LogFile, LinesCarryTheTimeAndMessage) {
  LogPrintf("%s has %d beds", "garden", 3);
  LogWrite("plain");
  EXPECT_EQ(LogText(), mStamp + "garden has 3 beds\n" + mStamp + "plain\n");
  EXPECT_EQ(GetLogFilePath(), TString((LogFolder() / "logfile.txt").c_str()));
}

TEST_F(LogFile, WrapsAt102401BackTo51200AfterTheBanner) {
  const std::size_t lineLength = 1024;
  // Leaves room for the stamp and the newline, so that each line takes exactly 1024 bytes in the
  // file.
  const std::string body(lineLength - mStamp.size() - 1, 'a');
  // 100 lines of 1024 bytes end exactly at 102400.
  for (int i = 0; i < 100; ++i) LogWrite(body.c_str());
  ASSERT_EQ(GetLogWriteOffset(), 102400);
  // At 102400 the line is still appended...
  const std::string atEnd(lineLength - mStamp.size() - 1, 'b');
  LogWrite(atEnd.c_str());
  // The limit is tested before a line is written, not after: a line starting at exactly 102400
  // still fits, and only a start beyond it wraps.
  ASSERT_EQ(GetLogWriteOffset(), 102400 + 1024);
  // ...and the next one goes to 51200 after the banner.
  LogWrite("after the wrap");

  const std::string text = LogText();
  EXPECT_EQ(text.size(), 102400u + 1024u);  // the file did not grow
  EXPECT_EQ(text.substr(102400), mStamp + atEnd + "\n");
  const std::string banner =
      "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n" + mStamp + "after the wrap\n";
  // The banner has no time stamp of its own; the stamp belongs to the message that follows it.
  // Both overwrite old text in place.
  EXPECT_EQ(text.substr(51200, banner.size()), banner);
  EXPECT_EQ(GetLogWriteOffset(), static_cast<long>(51200 + banner.size()));
  // Older text before the wrap point is untouched.
  EXPECT_EQ(text.substr(0, 1024), mStamp + body + "\n");

  // The following lines continue after the newest one.
  LogWrite("next");
  EXPECT_EQ(LogText().substr(51200 + banner.size(), mStamp.size() + 5), mStamp + "next\n");
}

// A message longer than a line may hold (a server's 15 MiB error text) is
// cut on a character boundary and says how much went; the file stays
// within its wrap-around however many such lines come.
TEST_F(LogFile, LongMessagesAreCutAndTheLogKeepsItsSize) {
  // cut counts the bytes dropped from the message. In the third case the two-byte character would
  // end one byte past the limit, so it goes whole: its 2 bytes and the 4 of "tail" make 6.
  struct Case {
    std::string message;
    std::string kept;
    std::size_t cut;
  } const cases[] = {
      {std::string(kLogLineMax, 'x'), std::string(kLogLineMax, 'x'), 0},
      {std::string(kLogLineMax + 1, 'y'), std::string(kLogLineMax, 'y'), 1},
      // "\xC3\xA9" straddles the limit: the whole character goes.
      {std::string(kLogLineMax - 1, 'z') + "\xC3\xA9tail", std::string(kLogLineMax - 1, 'z'), 6},
      {std::string(15u << 20, 'w'), std::string(kLogLineMax, 'w'), (15u << 20) - kLogLineMax},
  };
  for (const Case& c : cases) {
    // Starts an empty log for each case, so LogText holds just this one line.
    SetLogDirectory(LogFolder().string().c_str());
    LogWrite(c.message.c_str());
    // The notice comes after the kept text and does not count towards kLogLineMax; a message of
    // exactly the limit gets none.
    const std::string expected =
        mStamp + c.kept + (c.cut ? " ... [" + std::to_string(c.cut) + " more bytes cut]" : "") + "\n";
    EXPECT_EQ(LogText(), expected) << c.message.size();
  }
  SetLogDirectory(LogFolder().string().c_str());
  const std::string huge(1u << 20, 'q');
  for (int i = 0; i < 200; ++i) LogWrite(huge.c_str());
  // The last line may start as late as the threshold and then add a full line. The extra 200 bytes
  // leave room for the stamp, the notice and the newline.
  EXPECT_LT(LogText().size(), static_cast<std::size_t>(kLogWrapThreshold) + kLogLineMax + 200);
}

TEST_F(LogFile, LinesFromSeveralThreadsNeverInterleave) {
  // Each thread repeats its own letter, and a different number of times, so a piece of another
  // thread's line would spoil either the text or the length.
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        LogPrintf("thread %d line %03d %s", t, i, std::string(40 + t, static_cast<char>('A' + t)));
    });
  }
  for (auto& thread : threads) thread.join();

  std::istringstream lines(LogText());
  std::set<std::string> seen;
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.compare(0, mStamp.size(), mStamp), 0) << line;
    int t = -1, i = -1;
    char rest[128] = {};
    // The width 127 leaves room for the terminator in rest; the longest run of letters is 47.
    ASSERT_EQ(std::sscanf(line.c_str() + mStamp.size(), "thread %d line %d %127s", &t, &i, rest), 3) << line;
    EXPECT_EQ(std::string(rest), std::string(40 + t, static_cast<char>('A' + t))) << line;
    EXPECT_EQ(line.size(), mStamp.size() + std::string("thread 0 line 000 ").size() + 40 + t) << line;
    // Together with the line count, the set shows that no line was lost or written twice: 800
    // lines and 800 different pairs.
    seen.insert(std::to_string(t) + ":" + std::to_string(i));
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(LogFile, SettingTheFolderAgainStartsANewLog) {
  LogWrite("first run");
  ASSERT_TRUE(SetLogDirectory(LogFolder().c_str()));
  EXPECT_EQ(GetLogWriteOffset(), 0);
  // Setting the folder removes the old file at once, while the new one appears only with the first
  // line.
  EXPECT_FALSE(fs::exists(LogFolder() / "logfile.txt"));
  LogWrite("second run");
  EXPECT_EQ(LogText(), mStamp + "second run\n");
}

TEST_F(LogFile, NoFolderMeansLinesAreDropped) {
  SetLogDirectory(nullptr);
  LogWrite("dropped");
  EXPECT_STREQ(GetLogFilePath().CStr(), "");
  EXPECT_FALSE(fs::exists(LogFolder() / "logfile.txt"));
}

TEST_F(LogFile, UnwritableFolderIsReportedAndSkipped) {
  // A folder under a regular file can never be created.
  std::ofstream(LogFolder() / "plainfile") << "x";
  const fs::path impossible = LogFolder() / "plainfile" / "logs";
  // The failure is reported through the return value; a write afterwards is dropped quietly.
  EXPECT_FALSE(SetLogDirectory(impossible.c_str()));
  LogWrite("goes nowhere");  // no crash, nothing written
  EXPECT_FALSE(fs::exists(impossible));
}

TEST_F(LogFile, MemoryLimitIsSetDirectlyAndKeepsTheLog) {
  SetLogMemoryLimit(123456);
  EXPECT_EQ(GetMemoryLimit(), 123456);
  EXPECT_EQ(GetLogFilePath(), TString((LogFolder() / "logfile.txt").c_str()));
  // Setting the limit does not touch the usage figures, which stay at 0.
  EXPECT_EQ(GetMemoryUsed(), 0);
  EXPECT_EQ(GetMaxMemoryUsed(), 0);
}

TEST_F(LogFile, FailureReporterLogsWithAndWithoutLocation) {
  GetFailureReporter()->ReportWithLocation("bad curve", 42, "particles.cpp");
  GetFailureReporter()->Report("plain failure");
  EXPECT_EQ(LogText(), mStamp + "particles.cpp(42): bad curve\n" + mStamp + "plain failure\n");

  struct Counting : TFailure {
    int count = 0;
    void Report(const char*) override { ++count; }
  } counting;
  SetFailureReporter(&counting);
  GetFailureReporter()->Report("x");
  // counting is a local object, so it must be unregistered before it goes out of scope.
  SetFailureReporter(nullptr);
  EXPECT_EQ(counting.count, 1);
}

// The time stamp reads as C's ctime writes it, with the milliseconds after
// the seconds (checked against Python's time.ctime, which formats the same
// local time).
TEST(LogTime, MatchesCtimeWithMilliseconds) {
  // The values cover the last millisecond of a second (999), a one-digit day of the month, and
  // times before 1970. For -1 the seconds must round down: second -1 with 999 milliseconds, not
  // second 0 with -1.
  const std::int64_t times[] = {
      0, 999, (86400 * 3 + 5) * 1000LL + 7, 1700000000123, 1786000000500, 951782400001, -1, -86400001};
  std::string input;
  for (std::int64_t t : times) input += std::to_string(static_cast<long long>(t)) + "\n";
  const auto output = thornmere_test::RunPython(R"(
import sys, time
for line in open(sys.argv[1]):
    ms = int(line)
    text = time.ctime(ms // 1000)
    print(text[:19] + ".%03d" % (ms % 1000) + text[19:])
)",
                                                input);
  if (!output) GTEST_SKIP() << "no /usr/bin/python3";
  std::istringstream lines(*output);
  for (std::int64_t t : times) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    EXPECT_EQ(std::string(FormatLogTime(t).CStr()), expected) << t;
  }
}
