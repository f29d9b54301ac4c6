// The metrics log's files: the play-time file against Python's struct, and
// files that cannot be read or written.
#include <gtest/gtest.h>

#include "tests/engine/services/metrics/metrics_fixture.h"
#include "tests/support/log_capture.h"

namespace metrics_test {
namespace {

class MetricsLogTest : public MetricsFixture {
 protected:
  // A "time.dat" holding the number, made by Python's struct.
  bool MakePlayTime(uint32_t ms) {
    // The format "<I" is a little-endian unsigned 32-bit number, four bytes in all. The hex text
    // keeps raw bytes out of the script's output.
    auto made = thornmere_test::RunPython("import struct, sys\nsys.stdout.write(struct.pack('<I', " +
                                          std::to_string(ms) + ").hex())\n");
    // Without Python there is nothing to compare with, so the tests skip on false.
    if (!made) return false;
    WriteAll(folder_ / "time.dat", Unhex(*made));
    return true;
  }
  // The play-time file as Python's struct reads it.
  std::optional<long long> ReadPlayTime() {
    // The script opens its first argument, so the bytes passed here reach it as a file.
    auto out = thornmere_test::RunPython(
        "import struct, sys\nprint(struct.unpack('<I', open(sys.argv[1], 'rb').read())[0])\n",
        ReadAll(folder_ / "time.dat"));
    if (!out) return std::nullopt;
    return std::stoll(*out);
  }
};

TEST_F(MetricsLogTest, StoredPlayTimeCarriesIntoTimestampsAndTheNextFile) {
  if (!MakePlayTime(3600000)) GTEST_SKIP() << "no python3";
  {
    // The play time is stored when the handler goes, so time.dat can only be checked after this
    // scope.
    auto handler = MakeHandler();
    handler->SetState("begin-status", "first");
    handler->SetState("end-", "");
    timer_.Advance(90500);
    handler->SetState("begin-status", "later");
    handler->SetState("end-", "");
  }
  const Rows rows = Csv();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "first");
  EXPECT_EQ(rows[0][3], "3600");
  // 3600000 + 90500 = 3690500 ms. The row shows whole seconds, 3690, while the file keeps the
  // milliseconds.
  EXPECT_EQ(rows[1][3], "3690");
  EXPECT_EQ(ReadPlayTime(), 3690500);
  // Day, month and year, then the time, from the local calendar.
  std::time_t when = 1796000000;
  std::tm parts{};
  localtime_r(&when, &parts);
  char date[48], time[48];
  // tm_mon counts from 0 and tm_year from 1900.
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec);
  EXPECT_EQ(rows[0][1], date);
  EXPECT_EQ(rows[0][2], time);
}

TEST_F(MetricsLogTest, PlayTimeSaturatesInsteadOfWrapping) {
  if (!MakePlayTime(0xFFFF0000u)) GTEST_SKIP() << "no python3";
  {
    auto handler = MakeHandler();
    // Only 65535 ms are left below the 32-bit limit. Adding 600000 would wrap to 534464 and lose
    // the stored time.
    timer_.Advance(10 * 60000);
    EXPECT_EQ(handler->GetLog().GetTotalMs(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(ReadPlayTime(), 0xFFFFFFFFll);
  // 4294967295 ms cut to whole seconds.
  EXPECT_EQ(Csv().at(0)[3], "4294967");
}

TEST_F(MetricsLogTest, PlayTimeFileOfAnotherSizeIsIgnored) {
  for (const std::string& bytes :
       {std::string("\x10\x20\x30", 3), std::string("\x01\x02\x03\x04\x05", 5), std::string()}) {
    SCOPED_TRACE(bytes.size());
    // Made anew for each size, so a line logged in an earlier pass cannot satisfy the check.
    thornmere_test::LogCapture log;
    WriteAll(folder_ / "time.dat", bytes);
    {
      auto handler = MakeHandler();
      // Even five bytes, enough to hold a number, count as no play time.
      EXPECT_EQ(handler->GetLog().GetTotalMs(), 0u);
      timer_.Advance(1000);
    }
    EXPECT_TRUE(log.Contains("time.dat ignored: it is not 4 bytes long"));
    // Rewritten whole, from this run alone.
    EXPECT_EQ(ReadAll(folder_ / "time.dat"), std::string("\xe8\x03\x00\x00", 4));
  }
}

TEST_F(MetricsLogTest, UnwritableFilesAreSkippedAndLoggedOnce) {
  thornmere_test::LogCapture log;
  const fs::path missing = folder_ / "gone";
  {
    std::unique_ptr<TForeglanceHandler> handler(TForeglanceHandler::Create(Clocks()));
    handler->SetState("userdatadir", missing.string().c_str());
    // Three failing rows, and the failing rows at the end of the run, must together give one log
    // line.
    for (int i = 0; i < 3; ++i) {
      handler->SetState("begin-status", "row");
      handler->SetState("end-", "");
    }
  }
  // The log does not create a missing data folder.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(log.CountOf("rows cannot be written"), 1);
  EXPECT_EQ(log.CountOf("play-time file"), 1);
}

}  // namespace
}  // namespace metrics_test
