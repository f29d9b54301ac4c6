/*
 * Runs TSimpleHttp against a loopback server and checks the status, HTTP code, reply and
 * downloaded file that come out of good, failing, slow and abandoned requests. A request is
 * opened, given its parameters and sent; a worker then carries it out while the test polls the
 * status, and the reply is read once polling ends. Status 1 means success, 2 a failure or nothing
 * sent, and 3 an output file that could not be made. Time-outs, the certificate authority and the
 * file roots are shared by the whole process, so the fixture sets them up for each test and resets
 * the first two afterwards.
 */
#include "engine/services/http/simple_http.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/sys/net/http_transfer.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/support/log_capture.h"

using namespace services_test;

namespace {

// Matches the lowercase hex in which /echo reports fields and bodies, so line breaks and zero
// bytes still fit on one line.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: where char is signed, a byte such as 0xC3 would be negative and
  // index outside the digits. Here it gives 12 and 3, "c3".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The lines of an /echo reply that begin with prefix.
std::vector<std::string> EchoLines(const char* reply, const std::string& prefix) {
  std::vector<std::string> lines;
  // A null reply reads as no lines, so a failed request shows up as a mismatch and not as a crash.
  std::istringstream in(reply ? reply : "");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

// The log capture is a base class so that tests can ask it directly what was logged, through
// Contains, CountOf and LogText.
class Http : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    // A proxy set in the environment would otherwise be able to take the requests meant for the
    // loopback server.
    ClearProxyVariables();
    ClearFileIndex();
    fs::create_directories(scratch_.Path() / "user");
    // This makes "user:dl/out.bin" land in the scratch folder's user/dl. The dl folder is not made
    // here, so a download has to create it.
    SetFileRoots((scratch_.Path() / "user").string().c_str(), "", "");
    log_ = (scratch_.Path() / "server.log").string();
    ASSERT_TRUE(server_.Start("--log '" + log_ + "'")) << "the loopback server did not start";
    // Short limits let the stalling cases fail within seconds; passing zeros puts the real ones
    // back.
    TSimpleHttp::SetTestTimeouts(5000, 1500);
  }
  void TearDown() override {
    // Workers have to be gone before the settings below change and before the server and the
    // scratch folder are destroyed. The zero also makes each test using this fixture check that it
    // left no worker behind.
    EXPECT_EQ(ShutdownHttpWorkers(5000), 0);
    TSimpleHttp::SetTestTimeouts(0, 0);
    TSimpleHttp::SetTestCertificateAuthority("");
    ClearFileIndex();
  }

  // Files left in the download folder (a temporary file would show here).
  std::vector<std::string> DownloadFolder() const {
    std::vector<std::string> names;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(scratch_.Path() / "user" / "dl", error))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to be comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before the server, so it is destroyed after it: the server's log lies in this folder.
  TScratch scratch_;
  TLoopbackServer server_;
  std::string log_;
};

TEST(HttpEncoding, UrlEncodeReplacesExactlyItsTable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {" \"#$%&+,/:;<=>?@[\\]^`{|}",
       "%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D"},
      {"az-AZ_09.~!*'()", "az-AZ_09.~!*'()"},
      {"gr\xC3\xBCn \xE2\x82\xAC", "gr\xC3\xBCn%20\xE2\x82\xAC"},  // multi-byte UTF-8 passes unchanged
      {"tab\there\x01", "tab\there\x01"},                          // control bytes too
      {"a+b=c", "a%2Bb%3Dc"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(UrlEncode(c.in.c_str()).CStr()), c.out) << c.in;
  EXPECT_TRUE(UrlEncode(static_cast<const char*>(nullptr)).IsEmpty());
  // Every byte outside the table is copied unchanged.
  int encoded = 0;
  // Starts at 1 because a zero byte would end the string. An encoded byte becomes three
  // characters, "%20" for a space. The first case above already shows 24 encoded characters, so a
  // count of exactly 24 leaves room for no other.
  for (int c = 1; c < 256; ++c) {
    const char text[2] = {static_cast<char>(c), 0};
    if (UrlEncode(text).Length() != 1) ++encoded;
  }
  EXPECT_EQ(encoded, 24);
}

TEST(HttpEncoding, TransportEscapesBytesThatCouldSplitARequest) {
  // This works on a whole URL, so ":" and "/" stay, and "%41" is not escaped a second time. The
  // line break becomes %0D%0A, which keeps "X: y" from turning into a header line of its own.
  EXPECT_EQ(sys::EscapeUrlBytes("http://h/a b\r\nX: y\x7f\xc3\xbc%41"),
            "http://h/a%20b%0D%0AX:%20y%7F%C3%BC%41");
  // User name, password, query and fragment are dropped, since each may hold a secret; host, port
  // and path remain.
  EXPECT_EQ(sys::UrlForLog("https://user:secret@h:1/p/q?password=x#frag"), "https://h:1/p/q");
}

TEST(HttpClient, NothingSentReadsAsFailedWithoutReply) {
  TSimpleHttp http;
  EXPECT_EQ(http.GetStatus(), 2);
  EXPECT_EQ(http.GetResponse(), nullptr);
  EXPECT_EQ(http.GetHttpCode(), 0);
}

// One table of replies and failures: status, status code, reply, output file
// and the time it took.
TEST_F(Http, RepliesAndFailures) {
  TScratch certs;
  TTestCertificates pki;
  ASSERT_TRUE(pki.Make(certs.Path())) << "openssl could not make the test certificates";
  // Both speak TLS, but only the first server's certificate is accepted under the test authority
  // set below.
  TLoopbackServer tls, rogue;
  ASSERT_TRUE(tls.Start("--tls '" + pki.serverCert.string() + "' '" + pki.serverKey.string() + "'"));
  ASSERT_TRUE(rogue.Start("--tls '" + pki.rogueCert.string() + "' '" + pki.rogueKey.string() + "'"));
  TSimpleHttp::SetTestCertificateAuthority(pki.ca.string());

  const std::string refused = "http://127.0.0.1:" + std::to_string(server_.ClosedPort()) + "/ok";
  auto redirect = [](const TLoopbackServer& from, bool https, int code, const std::string& to) {
    // The target travels inside the query, so it is encoded; otherwise an "&" or "?" of its own
    // would be taken as part of the outer URL.
    return from.Url("/redirect?code=" + std::to_string(code) + "&to=" + UrlEncode(to.c_str()).CStr(), https);
  };
  // Six redirects in a row, one more than is followed.
  std::string chain = server_.Url("/ok");
  // Each round wraps the URL so far in another redirect, and each hop unwraps one layer. The
  // client gives up at the sixth answer, so the table expects status 2 with code 302 and never the
  // "/ok" at the core.
  for (int i = 0; i < 6; ++i) chain = redirect(server_, false, 302, chain);

  // Tells a null reply from an empty one: the "empty body" case expects "", a failed request
  // expects this text.
  const std::string kMissing = "<no reply>";
  struct Case {
    const char* name;
    std::string url;
    bool post;
    bool toFile;
    // An HTTP error still counts as success when the reply is kept in memory, so the caller can
    // read its text, but as a failure when it was meant for a file. The code tells how far a
    // request got: 0 if no valid status line came, 200 for a body that broke off, 302 for a
    // redirect that was not followed. A POST is repeated as GET after 303, while 307 to another
    // host and 308 fail and do not send the body again.
    int status;
    int code;
    std::string reply;  // kMissing: GetResponse is null
    std::string file;   // kMissing: no file afterwards
  } cases[] = {
      {"200", server_.Url("/ok"), false, false, 1, 200, "hello from loopback", kMissing},
      {"200 by POST", server_.Url("/ok"), true, false, 1, 200, "hello from loopback", kMissing},
      {"empty body", server_.Url("/empty"), false, false, 1, 200, "", kMissing},
      {"to a file", server_.Url("/ok"), false, true, 1, 200, kMissing, "hello from loopback"},
      {"404", server_.Url("/status/404"), false, false, 1, 404, "status 404", kMissing},
      {"500", server_.Url("/status/500"), true, false, 1, 500, "status 500", kMissing},
      {"404 to a file", server_.Url("/status/404"), false, true, 2, 404, kMissing, kMissing},
      {"refused port", refused, false, false, 2, 0, kMissing, kMissing},
      {"stall", server_.Url("/stall"), false, false, 2, 0, kMissing, kMissing},
      {"stall to a file", server_.Url("/stall"), false, true, 2, 0, kMissing, kMissing},
      {"garbage status line", server_.Url("/garbage"), false, false, 2, 0, kMissing, kMissing},
      {"truncated body", server_.Url("/truncated"), false, false, 2, 200, kMissing, kMissing},
      {"truncated to a file", server_.Url("/truncated"), false, true, 2, 200, kMissing, kMissing},
      {"body past the cap", server_.Url("/bytes?n=" + std::to_string(kHttpReplyCap + 1)), false, false, 2,
       200, kMissing, kMissing},
      {"redirect followed", redirect(server_, false, 302, server_.Url("/ok")), false, false, 1, 200,
       "hello from loopback", kMissing},
      {"303 turns POST into GET", redirect(server_, false, 303, server_.Url("/ok")), true, false, 1, 200,
       "hello from loopback", kMissing},
      {"six redirects", chain, false, false, 2, 302, kMissing, kMissing},
      {"redirect to file:", redirect(server_, false, 302, "file:///etc/hostname"), false, false, 2, 302,
       kMissing, kMissing},
      {"https", tls.Url("/ok", true), true, false, 1, 200, "hello from loopback", kMissing},
      {"https to http", redirect(tls, true, 302, server_.Url("/ok")), false, false, 2, 302, kMissing,
       kMissing},
      {"307 POST elsewhere",
       redirect(server_, false, 307, "http://127.0.0.2:" + std::to_string(server_.Port()) + "/echo"), true,
       false, 2, 307, kMissing, kMissing},
      {"308 POST", redirect(server_, false, 308, server_.Url("/echo")), true, false, 2, 308, kMissing,
       kMissing},
      {"untrusted certificate", rogue.Url("/ok", true), false, false, 2, 0, kMissing, kMissing},
      {"ftp URL", "ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/ok", false, false, 2, 0, kMissing,
       kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case would make a failed download look like a finished one.
    fs::remove_all(scratch_.Path() / "user" / "dl");
    TSimpleHttp http;
    http.Open(c.url.c_str(), c.post, c.toFile ? "user:dl/out.bin" : nullptr);
    // This pair also serves the log check after the loop, which looks for "a=b".
    if (c.post) http.AddParameter("a", "b");
    const auto start = std::chrono::steady_clock::now();
    http.Send(1);
    EXPECT_EQ(WaitForStatus(http), c.status);
    // Above the 5000 ms set in SetUp, so a request may use up its time-out but must not hang
    // beyond it.
    EXPECT_LT(ElapsedMs(start), 8000);
    EXPECT_EQ(http.GetHttpCode(), c.code);
    const char* reply = http.GetResponse();
    // The string is built from the reported length, so a length that disagrees with the text is
    // noticed as well.
    EXPECT_EQ(reply ? std::string(reply, http.GetResponseLength()) : kMissing, c.reply);
    const fs::path out = scratch_.Path() / "user" / "dl" / "out.bin";
    EXPECT_EQ(fs::exists(out) ? ReadFile(out) : kMissing, c.file);
    // No temporary file is ever left behind.
    for (const std::string& name : DownloadFolder()) EXPECT_EQ(name, "out.bin");
  }
  // What was logged names neither queries nor bodies.
  EXPECT_EQ(LogText().find("code="), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find("a=b"), std::string::npos);
  // These two failures look the same as others from outside, status 2 and no reply, so the log has
  // to show that they failed for the intended reason.
  EXPECT_TRUE(Contains("redirect from https to http"));
  EXPECT_TRUE(Contains("reply too large"));
}

TEST_F(Http, ReplyAtTheCapArrivesWhole) {
  TSimpleHttp http;
  http.Open(server_.Url("/bytes?n=" + std::to_string(kHttpReplyCap)).c_str(), false);
  http.Send(1);
  ASSERT_EQ(WaitForStatus(http, 30000), 1);
  ASSERT_EQ(http.GetResponseLength(), kHttpReplyCap);
  const char* reply = http.GetResponse();
  std::size_t wrong = 0;
  // The expected bytes repeat every 251, which is no divisor of the usual buffer sizes. A lost or
  // doubled block of 4096 bytes would shift the pattern by 80 places and show up as wrong bytes.
  // Counting them gives one failure message instead of one for each byte.
  for (std::size_t i = 0; i < kHttpReplyCap; ++i)
    if (static_cast<unsigned char>(reply[i]) != i * 7 % 251) ++wrong;
  EXPECT_EQ(wrong, 0u);
  // One byte past the length there is a terminating zero, even for the largest reply, so the text
  // can be used as a C string.
  EXPECT_EQ(reply[kHttpReplyCap], 0);
}

TEST_F(Http, FailedDownloadKeepsTheOldFile) {
  WriteFile(scratch_.Path() / "user" / "dl" / "out.bin", "the old picture");
  // Three ways to fail: after part of the body, with a complete error page, and with no answer at
  // all. None of them may touch the target, so the new content can replace it only after the whole
  // download has succeeded.
  for (const char* path : {"/truncated", "/status/500", "/stall"}) {
    TSimpleHttp http;
    http.Open(server_.Url(path).c_str(), false, "user:dl/out.bin");
    http.Send(0);
    EXPECT_EQ(WaitForStatus(http), 2) << path;
    EXPECT_EQ(ReadFile(scratch_.Path() / "user" / "dl" / "out.bin"), "the old picture") << path;
    EXPECT_EQ(DownloadFolder(), std::vector<std::string>{"out.bin"}) << path;
  }
  TSimpleHttp http;
  http.Open(server_.Url("/ok").c_str(), false, "user:dl/out.bin");
  http.Send(0);
  EXPECT_EQ(WaitForStatus(http), 1);
  EXPECT_EQ(ReadFile(scratch_.Path() / "user" / "dl" / "out.bin"), "hello from loopback");
}

TEST_F(Http, OutputFileThatCannotBeMadeIsStatus3) {
  // A plain file in the place of the folder blocks the path whatever rights the test runs with,
  // which removing write permission would not do for root.
  WriteFile(scratch_.Path() / "user" / "blocked", "a file where a folder should be");
  TSimpleHttp http;
  http.Open(server_.Url("/ok").c_str(), false, "user:blocked/out.bin");
  http.Send(0);
  EXPECT_EQ(WaitForStatus(http), 3);
  EXPECT_EQ(http.GetResponse(), nullptr);
}

// The server's parse_qs gets back every byte value we send, by POST and by GET.
TEST_F(Http, FormFieldsCarryEveryByteValue) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(20);
  for (bool post : {true, false}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    std::vector<std::string> values;
    std::string all;
    // Zero is left out, here and in the random values below, because AddParameter takes a C string
    // and would stop at it.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    values.push_back(all);
    for (int n = 0; n < 4; ++n) {
      std::string value;
      for (int i = 0; i < 64; ++i) value += static_cast<char>(1 + random() % 255);
      values.push_back(value);
    }
    TSimpleHttp http;
    http.Open(server_.Url("/echo").c_str(), post);
    for (std::size_t i = 0; i < values.size(); ++i)
      http.AddParameter(TString::Format("v%d", int(i)), values[i].c_str());
    http.AddIntParameter("n", -42);
    http.Send(1);
    ASSERT_EQ(WaitForStatus(http), 1);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < values.size(); ++i)
      expected.push_back("v" + std::to_string(i) + " " + Hex(values[i]));
    expected.push_back("n " + Hex("-42"));
    // The comparison also fixes the order: v0 to v4 and then n, just as they were added. The
    // number travels as text, so -42 comes back as 2d3432.
    EXPECT_EQ(EchoLines(http.GetResponse(), "field "), expected);
    EXPECT_EQ(EchoLines(http.GetResponse(), "method "), std::vector<std::string>{post ? "POST" : "GET"});
    EXPECT_EQ(EchoLines(http.GetResponse(), "ua "), std::vector<std::string>{"lklib"});
    // A GET carries its fields in the URL and has no form body, so the content type is checked for
    // POST alone.
    if (post) {
      EXPECT_EQ(EchoLines(http.GetResponse(), "ctype "),
                std::vector<std::string>{"application/x-www-form-urlencoded"});
    }
  }
}

TEST_F(Http, GetParametersAfterAQueryAddASecondQuestionMark) {
  TSimpleHttp http;
  http.Open(server_.Url("/echo?x=1").c_str(), false);
  http.AddParameter("a", "b c");
  http.AddParameter("d", "e");
  http.Send(1);
  ASSERT_EQ(WaitForStatus(http), 1);
  // Parameters are appended with "?" without looking for one already in the URL. The server
  // therefore sees x with the value "1?a=b c" and d as a separate field; callers that open a URL
  // with a query depend on this exact form.
  EXPECT_EQ(EchoLines(http.GetResponse(), "path "), std::vector<std::string>{"/echo?x=1?a=b%20c&d=e"});
  // The server's own log confirms the path as it arrived, apart from what /echo makes of it.
  EXPECT_NE(ReadFile(log_).find("\"path\": \"/echo?x=1?a=b%20c&d=e\""), std::string::npos) << ReadFile(log_);
}

TEST_F(Http, PostRawSendsExactlyItsBody) {
  // A length of -1 means up to the first zero byte, so "abc\0def" is sent as "abc"; a length of 7
  // sends all of it. The std::string needs its explicit 7 for the same reason. A Content-Type
  // among the headers replaces the form default, with or without a line break at its end.
  struct Case {
    std::string body;
    int length;
    std::string sent;
    std::string headers;
    std::string ctype;
  } cases[] = {
      {std::string("abc\0def", 7), -1, "abc", "", "application/x-www-form-urlencoded"},
      {std::string("abc\0def", 7), 7, std::string("abc\0def", 7),
       "Content-Type: multipart/form-data; boundary=xy\r\n", "multipart/form-data; boundary=xy"},
      {"", -1, "", "Content-Type: text/plain", "text/plain"},
  };
  for (const Case& c : cases) {
    TSimpleHttp http;
    http.PostRaw(server_.Url("/echo").c_str(), c.headers.c_str(), c.body.data(), c.length);
    ASSERT_EQ(WaitForStatus(http), 1);
    // An empty body still gives one "body " line with nothing after it, so the last case expects a
    // list holding one empty string and not an empty list.
    EXPECT_EQ(EchoLines(http.GetResponse(), "body "), std::vector<std::string>{Hex(c.sent)});
    EXPECT_EQ(EchoLines(http.GetResponse(), "ctype "), std::vector<std::string>{c.ctype});
  }
}

// A server that trickles (a byte now and then, so the stall time-out never
// fires) is given up on once the transfer falls below the minimum rate over
// a rate window, or once its total deadline has passed: status 2 and a log
// line, long before the trickle would have ended. The settings hold the
// limits; a wrong value is logged once and its default used.
TEST_F(Http, TricklingRepliesEndAtTheMinimumRateOrTheDeadline) {
  struct Case {
    const char* name;
    const char* minRate;
    const char* rateWindow;
    const char* deadline;
    std::string url;
    const char* logged;
  } const cases[] = {
      // 5 bytes a second against a minimum of 100 over 600 ms (it would take 200 s).
      {"below the minimum rate", "100", "600", "60000", server_.Url("/trickle?every=200&n=1000"),
       "failed: too slow: fewer than 100 bytes a second over 600 ms"},
      // 50 bytes a second keeps up with a minimum of 1, but not with the deadline (20 s).
      {"past the deadline", "1", "60000", "800", server_.Url("/trickle?every=20&n=1000"),
       "failed: timed out: not over within 800 ms"},
  };
  // In each case the other limit is set out of reach: the 60 s deadline cannot pass within the
  // first 600 ms, and the 60 s rate window cannot fill before the 800 ms deadline. That way the
  // logged reason is certain to belong to the limit under test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConfig("httpminrate", c.minRate);
    SetConfig("httpminratetime", c.rateWindow);
    SetConfig("httptimeout", c.deadline);
    TSimpleHttp http;
    http.Open(c.url.c_str(), false);
    http.Send(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForStatus(http, 15000), 2);
    EXPECT_LT(ElapsedMs(start), 10000);
    EXPECT_TRUE(Contains(c.logged)) << LogText();
  }
  SetConfig("httptimeout", "soon");
  SetConfig("httpminrate", "");
  SetConfig("httpminratetime", "");
  // Two requests both meet the wrong value and still succeed; the count below shows that only one
  // of them complained.
  for (int i = 0; i < 2; ++i) {
    TSimpleHttp http;
    http.Open(server_.Url("/ok").c_str(), false);
    http.Send(1);
    EXPECT_EQ(WaitForStatus(http), 1);
  }
  EXPECT_EQ(CountOf("the setting httptimeout = \"soon\" is not a positive whole number; 120000 is used"), 1);
  SetConfig("httptimeout", "");
}

TEST_F(Http, ANewRequestNeverShowsTheOldReply) {
  TSimpleHttp http;
  http.Open(server_.Url("/stall").c_str(), false);
  http.Send(1);
  // Opening again drops the stalled request without waiting for it. Its worker may still be
  // running, so whatever it ends with must not reach the new request, which reads as not sent
  // until Send is called.
  http.Open(server_.Url("/ok").c_str(), false);
  EXPECT_EQ(http.GetStatus(), 2);
  EXPECT_EQ(http.GetResponse(), nullptr);
  http.Send(1);
  ASSERT_EQ(WaitForStatus(http), 1);
  EXPECT_STREQ(http.GetResponse(), "hello from loopback");
}

// Hundreds of requests dropped at random points of their lives; every worker
// ends and is joined (run under AddressSanitizer to see the memory side).
TEST_F(Http, RequestsDroppedAtRandomPointsEndCleanly) {
  // The seed fixes the sequence of operations; how they meet the running workers still varies from
  // run to run.
  std::mt19937 random(7);
  const std::string urls[] = {server_.Url("/ok"), server_.Url("/bytes?n=300000"), server_.Url("/stall"),
                              server_.Url("/status/404"), server_.Url("/truncated")};
  std::vector<std::unique_ptr<TSimpleHttp>> clients(16);
  for (auto& client : clients) client = std::make_unique<TSimpleHttp>();
  for (int i = 0; i < 300; ++i) {
    auto& client = clients[random() % clients.size()];
    switch (random() % 4) {
      case 0:
        client = std::make_unique<TSimpleHttp>();  // destroyed while running
        break;
      // Open without Send drops whatever the client was doing and leaves it idle, so a later step
      // may reuse or destroy it in that state.
      case 1:
        client->Open(urls[random() % 5].c_str(), random() % 2 == 0,
                     random() % 3 == 0 ? "user:dl/r.bin" : nullptr);
        break;
      // Covers 2 and 3, so about half of all steps start a request. With no, one or two polls
      // after it, the next step finds requests at different stages.
      default:
        client->Open(urls[random() % 5].c_str(), random() % 2 == 0);
        client->AddParameter("i", TString::Format("%d", i));
        client->Send(1);
        for (int polls = random() % 3; polls > 0; --polls) (void)client->GetStatus();
        break;
    }
  }
  // The clients go before the workers are joined, so from here on a worker still running has no
  // client left and must not depend on one.
  clients.clear();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ShutdownHttpWorkers(5000), 0);
  EXPECT_LT(ElapsedMs(start), 8000);
  EXPECT_EQ(CountHttpWorkers(), 0);
}

TEST_F(Http, ShutdownDuringAStallEndsWithinItsBound) {
  // With the short test limits the stalls might end by themselves, and the test would not show
  // that shutdown cuts them off.
  TSimpleHttp::SetTestTimeouts(0, 0);  // the real stall time-out: far longer than the bound
  std::vector<std::unique_ptr<TSimpleHttp>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<TSimpleHttp>());
    clients.back()->Open(server_.Url("/stall").c_str(), i % 2 == 0);
    clients.back()->Send(1);
  }
  // No waiting is needed before this count: a worker is counted by the time Send returns.
  EXPECT_EQ(CountHttpWorkers(), 4);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ShutdownHttpWorkers(2000), 0);
  EXPECT_LT(ElapsedMs(start), 2000);
  // The clients outlive their workers here; a request cut off by shutdown reads as failed and does
  // not stay pending for ever.
  for (auto& client : clients) EXPECT_EQ(client->GetStatus(), 2);
}

}  // namespace
