// The metrics service at exit: post settings and the upload of
// "user:metrics.txt", against the loopback server (HTTPS with a test
// certificate authority), with the server's own record of each request read
// back by Python's json module.
#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/services/http/simple_http.h"
#include "engine/services/metrics/exit_upload.h"
#include "engine/services/metrics/metrics_services.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/engine/services/metrics/metrics_fixture.h"
#include "tests/support/log_capture.h"

namespace metrics_test {
namespace {

// Runs the exit upload and the post settings check against a live local server and judges them by
// what the server logged and what is left on disk. The certificates are made once for the suite,
// while each test of the fixture gets its own server process, log and user folder. A typical test
// writes the metrics file, picks the server's behaviour through the site setting, calls the upload
// and reads the log back as text lines. Settings, file roots and the test authority outlive a
// test, so teardown undoes them.
class ExitUploadTest : public MetricsFixture {
 protected:
  static void SetUpTestSuite() {
    services_test::ClearProxyVariables();
    certificates_ = new services_test::TTestCertificates;
    scratch_ = new services_test::TScratch;
    // The result is kept rather than asserted, so a machine without openssl skips the tests in
    // SetUp instead of failing them.
    made_ = certificates_->Make(scratch_->Path());
  }
  static void TearDownTestSuite() {
    delete certificates_;
    delete scratch_;
  }
  void SetUp() override {
    MetricsFixture::SetUp();
    // GoogleTest runs TearDown even after a skip, so the teardown steps must also work when no
    // server was started.
    if (!made_ || !thornmere_test::HavePython()) GTEST_SKIP() << "no openssl or python3";
    requests_ = folder_ / "requests.jsonl";
    ASSERT_TRUE(server_.Start("--tls '" + certificates_->serverCert.string() + "' '" +
                              certificates_->serverKey.string() + "' --log '" + requests_.string() + "'"));
    TSimpleHttp::SetTestCertificateAuthority(certificates_->ca.string());
    ClearSettings();
    SetFileRoots(folder_.string().c_str(), TString(), TString());
    SetConfig("postmetrics", "1");
    SetConfig("lkgamehandle", "thornmere-garden");
    SetConfig("version", "1.2.3.4");
    // The ampersand and the spaces would break up a form value sent unescaped; the field test
    // expects this name back whole.
    SetConfig("portalname", "home & away");
    SetConfig("postmetricsid", "ABCDEFGH12345678");
  }
  void TearDown() override {
    // Killing the server first closes its end of the connections, so a request left open by the
    // stall case has no live peer when the workers shut down.
    server_.Stop();
    ShutdownHttpWorkers(3000);
    TSimpleHttp::SetTestCertificateAuthority(std::string());
    ClearFileIndex();
    SetFileRoots(TString(), TString(), TString());
    ClearSettings();
    MetricsFixture::TearDown();
  }

  void UseScenario(const std::string& scenario) {
    // The scenario is a path segment: "ok" makes the upload arrive at
    // /metrics/ok/servlet/exitStats, so one server can act differently per request.
    SetConfig("site", ("127.0.0.1:" + std::to_string(server_.Port()) + "/metrics/" + scenario).c_str());
  }
  // Field names and the game data of every request the server saw.
  std::vector<std::string> Requests() {
    // Each request becomes one line: method, path without query, field names, game data, portal
    // name. The game data is in hex because its own line ends would split the line. A missing
    // field prints as nothing, which is why a settings request ends in two spaces.
    auto out = thornmere_test::RunPython(
        "import json, sys\n"
        "for line in open(sys.argv[1]):\n"
        "    e = json.loads(line)\n"
        "    f = dict(e['fields'])\n"
        "    print(e['method'], e['path'].split('?')[0], ','.join(e['names']),\n"
        "          f.get('game_data', '').encode('latin-1').hex(), f.get('portalname', ''))\n",
        ReadAll(requests_));
    std::vector<std::string> lines;
    if (!out) return lines;
    std::size_t at = 0;
    while (at < out->size()) {
      const std::size_t end = out->find('\n', at);
      lines.push_back(out->substr(at, end - at));
      // A last line without a newline has end at npos: substr takes the rest and this step ends
      // the loop.
      at = end == std::string::npos ? out->size() : end + 1;
    }
    return lines;
  }
  // Waits without time passing: the deadline's clock moves by each poll.
  TMetricsUploadOptions ManualWait() {
    TMetricsUploadOptions options;
    options.clock = &waitClock_;
    // Without this step the clock would stand still and the deadline would never come. The lambda
    // holds the fixture's pointer, so the options must not outlive the test.
    options.sleep = [this](uint32_t ms) { waitClock_.Advance(ms); };
    return options;
  }

  static inline services_test::TTestCertificates* certificates_ = nullptr;
  static inline services_test::TScratch* scratch_ = nullptr;
  static inline bool made_ = false;
  services_test::TLoopbackServer server_;
  fs::path requests_;
  TManualTimeSource waitClock_{0};
};

// Adds whole rows until the size is reached, so the text may be longer than asked: rows 0 to 9
// take 92 bytes each, and RowsOf(100) gives two rows, 184 bytes. The row number keeps the rows
// distinct.
std::string RowsOf(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i)
    text += "row" + std::to_string(i) + ",14.12.2026,12:00:00,60,\"" + std::string(60, 'x') + "\"\r\n";
  return text;
}

TEST_F(ExitUploadTest, SendsTheFieldsInOrderAndDeletesOnlyAfter2xx) {
  const std::string rows = RowsOf(300);
  for (const char* scenario : {"ok", "accepted"}) {
    SCOPED_TRACE(scenario);
    WriteAll(MetricsFile(), rows);
    // Drops the previous round's record, so the comparison below sees one request. A file that
    // does not exist yet is no error here.
    fs::remove(requests_);
    UseScenario(scenario);
    EXPECT_TRUE(UploadExitStats());
    EXPECT_FALSE(fs::exists(MetricsFile()));
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"POST /metrics/" + std::string(scenario) +
                                        "/servlet/exitStats game,game_version,game_variant,portalname,"
                                        "guid,game_data " +
                                        Hex(rows) + " home & away"}));
  }
}

TEST_F(ExitUploadTest, FailedUploadKeepsTheFile) {
  thornmere_test::LogCapture log;
  const std::string rows = RowsOf(200);
  for (const char* scenario : {"status500", "garbage", "refused"}) {
    SCOPED_TRACE(scenario);
    WriteAll(MetricsFile(), rows);
    // This case never reaches the scenario server: the site points at the closed port that the
    // server reported at start.
    if (std::string(scenario) == "refused")
      SetConfig("site", ("127.0.0.1:" + std::to_string(server_.ClosedPort())).c_str());
    else
      UseScenario(scenario);
    EXPECT_FALSE(UploadExitStats());
    EXPECT_EQ(ReadAll(MetricsFile()), rows);
  }
  // The capture spans the loop, so this asks for one message from each of the three failures.
  EXPECT_EQ(log.CountOf("the upload failed"), 3);
}

TEST_F(ExitUploadTest, StalledServiceEndsByTheDeadline) {
  WriteAll(MetricsFile(), RowsOf(100));
  UseScenario("stall");
  TMetricsUploadOptions options = ManualWait();
  options.deadlineMs = 2000;
  EXPECT_FALSE(UploadExitStats(options));
  EXPECT_GE(waitClock_.GetMilliseconds(), 2000u);
  // The clock starts at 0, so its reading is the time waited. The last poll may step past the
  // deadline, hence the margin of under 100 ms.
  EXPECT_LT(waitClock_.GetMilliseconds(), 2100u);
  EXPECT_TRUE(fs::exists(MetricsFile()));
}

TEST_F(ExitUploadTest, LargeFileSendsWholeRowsAndKeepsTheRest) {
  const std::string rows = RowsOf(70 * 1024);
  WriteAll(MetricsFile(), rows);
  UseScenario("ok");
  EXPECT_TRUE(UploadExitStats());
  const std::string kept = ReadAll(MetricsFile());
  ASSERT_FALSE(kept.empty());
  const std::string sent = rows.substr(0, rows.size() - kept.size());
  // The sent part is worked out from the length of the kept part, so this equality proves that the
  // file now holds the exact tail of the old rows.
  EXPECT_EQ(sent + kept, rows);
  EXPECT_LE(sent.size(), kMetricsUploadLimit);
  // Rows of this text are at most 94 bytes long, so a cut at the last row end that fits stays well
  // within 200 bytes of the limit.
  EXPECT_GT(sent.size(), kMetricsUploadLimit - 200);
  EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The spaces on both sides make the match cover the whole game data field, not a piece of a
  // longer one.
  EXPECT_NE(requests[0].find(" " + Hex(sent) + " "), std::string::npos);
  // The next exit sends the rest.
  EXPECT_TRUE(UploadExitStats());
  EXPECT_FALSE(fs::exists(MetricsFile()));
}

TEST_F(ExitUploadTest, EmptyOrMissingFileSendsNothing) {
  UseScenario("ok");
  EXPECT_FALSE(UploadExitStats());
  WriteAll(MetricsFile(), "");
  EXPECT_FALSE(UploadExitStats());
  // Only a successful upload deletes the file; an empty one stays where it is.
  EXPECT_TRUE(fs::exists(MetricsFile()));
  EXPECT_TRUE(Requests().empty());
}

TEST(MetricsUpload, UploadLengthKeepsRowsWhole) {
  EXPECT_EQ(MetricsUploadLength("a\r\nb\r\n", 6, 100), 6u);
  // Five bytes end inside the second row, so the cut falls back to the end of the first: "a", CR
  // and LF, 3 bytes.
  EXPECT_EQ(MetricsUploadLength("a\r\nbb\r\n", 7, 5), 3u);
  // A row longer than the limit goes alone, cut.
  EXPECT_EQ(MetricsUploadLength("abcdefgh\r\n", 10, 4), 4u);
}

TEST_F(ExitUploadTest, UntilDatesSwitchPostingOff) {
  // Noon on a fixed day; "until" compares with the local date.
  constexpr std::time_t noon = 1796040000;
  std::tm parts{};
  localtime_r(&noon, &parts);
  // Packs the date as year, month, day in one number, so a later day is always a larger number.
  // tm_year counts from 1900 and tm_mon from 0.
  const int today = (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
  // Posting is off for -1 and for a day after today. The day named is itself no longer covered,
  // and a missing attribute, another element or broken XML leaves posting on.
  struct UntilCase {
    std::string document;
    bool disabled;
  } cases[] = {
      {"<disablepostmetrics until=\"0\"/>", false},
      {"<disablepostmetrics until=\"-1\"/>", true},
      {"<disablepostmetrics/>", false},
      {"<disablepostmetrics until=\"" + std::to_string(today + 1) + "\"/>", true},
      {"<disablepostmetrics until=\"" + std::to_string(today) + "\"/>", false},
      {"<other until=\"-1\"/>", false},
      {"not xml at all", false},
  };
  TMetricsUploadOptions options;
  options.wallClock = [] { return noon; };
  EXPECT_FALSE(IsPostMetricsDisabled(options));  // no file
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    WriteAll(folder_ / "postsettings.xml", "<?xml version=\"1.0\"?>\n" + c.document);
    EXPECT_EQ(IsPostMetricsDisabled(options), c.disabled);
    EXPECT_EQ(ShouldPostMetrics(false, options), !c.disabled);
  }
  SetConfig("postmetrics", "0");
  WriteAll(folder_ / "postsettings.xml", "<disablepostmetrics until=\"0\"/>");
  // The postmetrics setting wins over the file, and with it off even a call that asks for a fetch
  // sends no request.
  EXPECT_FALSE(ShouldPostMetrics(true, options));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(ExitUploadTest, FetchedSettingsDecideAndAFailedFetchKeepsTheOldOnes) {
  const std::string old = "<?xml version=\"1.0\"?>\n<disablepostmetrics until=\"0\"/>";
  WriteAll(folder_ / "postsettings.xml", old);
  SetConfig("postsettingsparam", "?game=Thornmere");
  UseScenario("status500");
  // The fetch fails, so the old file decides, and its until of 0 allows posting.
  EXPECT_TRUE(ShouldPostMetrics(true));
  EXPECT_EQ(ReadAll(folder_ / "postsettings.xml"), old);
  UseScenario("until=-1");
  EXPECT_FALSE(ShouldPostMetrics(true));
  EXPECT_NE(ReadAll(folder_ / "postsettings.xml").find("until=\"-1\""), std::string::npos);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The settings parameter rides on the query.
  EXPECT_EQ(requests[1], "GET /metrics/until=-1/servlet/postSettings game  ");
}

TEST_F(ExitUploadTest, ShutdownHookUploadsOnlyWhenPostingIsEnabled) {
  RegisterMetricsServices();
  const std::string rows = RowsOf(100);
  WriteAll(MetricsFile(), rows);
  UseScenario("ok");
  SetConfig("postmetrics", "0");
  TGameState::UploadExitStats();
  EXPECT_EQ(ReadAll(MetricsFile()), rows);
  EXPECT_TRUE(Requests().empty());
  SetConfig("postmetrics", "1");
  TGameState::UploadExitStats();  // fetches the settings, then uploads
  // The hooks are static state of TGameState and would stay in place for later tests.
  TGameState::SetServiceHooks(nullptr);
  EXPECT_FALSE(fs::exists(MetricsFile()));
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, 37), "GET /metrics/ok/servlet/postSettings ");
  EXPECT_EQ(requests[1].substr(0, 35), "POST /metrics/ok/servlet/exitStats ");
}

TEST(MetricsServices, StartUpHookMakesTheHandlerTheSettingsAskFor) {
  struct HookCase {
    const char* foreglance;
    const char* postmetrics;
    const char* made;
  } cases[] = {{"1", "1", "foreglance"}, {"0", "1", "post"}, {"", "0", "none"}, {"1", "0", "foreglance"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.foreglance) + "/" + c.postmetrics);
    ClearSettings();
    SetConfig("foreglance", c.foreglance);
    SetConfig("postmetrics", c.postmetrics);
    // The hook hands over a raw pointer that the caller owns; it is null when neither setting asks
    // for a handler.
    std::unique_ptr<TGameStateHandler> handler(GetMetricsServiceHooks().createMetricsHandler());
    const char* made = !handler                                            ? "none"
                       : dynamic_cast<TPostMetricsHandler*>(handler.get()) ? "post"
                       : dynamic_cast<TForeglanceHandler*>(handler.get())  ? "foreglance"
                                                                           : "other";
    EXPECT_STREQ(made, c.made);
  }
  ClearSettings();
}

}  // namespace
}  // namespace metrics_test
