// Requests: signing, bodies, and what Poll makes of every kind of reply. The
// stub checks each signature with hashlib and refuses a bad one, so every
// test here that expects a finished request also checks signing.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/services/social/social_fixture.h"
#include "tests/support/log_capture.h"

namespace social_test {
namespace {

// Two lower-case digits per byte, the form in which the stub's log gives file contents. The loop
// variable is unsigned so that bytes from 0x80 up don't become negative indexes: 0xff gives 15 and
// 15, thus ff.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A friend-list request that counts its reply readings.
class CountingList : public TFBR_FriendList {
 public:
  CountingList() : TFBR_FriendList({"name", "uid"}) {}
  int readings = 0;

 protected:
  // Counts first and then lets the base class read the reply, so the friend list is filled as
  // usual and a test can check both.
  void OnResponse() override {
    ++readings;
    TFBR_FriendList::OnResponse();
  }
};

TEST(SocialSigning, ExpireSessionExampleGivesPythonsDigest) {
  // The order here is deliberately not the signing order. The signed text joins key=value pairs
  // sorted by key, with nothing between them, and ends with the secret. The dialogfile entry is
  // for local use and the last entry has no key, so neither may enter the digest.
  TParameterMap parameters{{"method", "Auth.expireSession"},
                           {"session_key", "sk-77"},
                           {"api_key", "k123"},
                           {"call_id", "42"},
                           {"v", "1.0"},
                           {"dialogfile", "local only"},
                           {"", "no key"}};
  const char* script =
      "import hashlib\n"
      "text = 'api_key=k123' + 'call_id=42' + 'method=Auth.expireSession' + 'session_key=sk-77' + 'v=1.0'\n"
      "print(hashlib.md5((text + 'the secret').encode()).hexdigest())\n";
  auto expected = thornmere_test::RunPython(script);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  // Python's print ends with a line break, so one is added to the digest before comparing.
  EXPECT_EQ(std::string(TFacebookRequest::Sign(parameters, "the secret").CStr()) + "\n", *expected);
}

TEST(SocialSigning, MultipartBodyOfTheStandardParametersIsExact) {
  const TParameterMap parameters{{"api_key", "K"}, {"call_id", "1"}, {"sig", "S"}, {"v", "1.0"}};
  const std::string b = std::string("--") + kMultipartBoundary;
  // Each section ends with the delimiter that opens the next one. The delimiter after the last
  // section becomes the closing one through the two extra dashes added at the end.
  auto section = [&](const char* name, const char* value) {
    return std::string("Content-Disposition: form-data; name=\"") + name + "\"\r\n\r\n" + value + "\r\n" + b;
  };
  const std::string expected = "\r\n\r\n\r\n" + b + "\r\n" + section("api_key", "K") + "\r\n" +
                               section("call_id", "1") + "\r\n" + section("sig", "S") + "\r\n" +
                               section("v", "1.0") + "--";
  // No file parts are given, so the body consists of the form fields alone, in the order of their
  // keys.
  const std::string body = TFacebookRequest::BuildMultipartBody(parameters, {});
  EXPECT_EQ(body, expected);
  // Python's email package reads it as four form fields.
  const std::string script =
      std::string(
          "import sys\n"
          "from email import policy\n"
          "from email.parser import BytesParser\n"
          "head = b'Content-Type: multipart/form-data; boundary=") +
      kMultipartBoundary +
      "\\r\\n\\r\\n'\n"
      "m = BytesParser(policy=policy.HTTP).parsebytes(head + open(sys.argv[1], 'rb').read())\n"
      "for p in m.iter_parts():\n"
      "    print(p.get_param('name', header='content-disposition'), "
      "p.get_payload(decode=True).decode())\n";
  auto parsed = thornmere_test::RunPython(script, body);
  if (!parsed) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_EQ(*parsed, "api_key K\ncall_id 1\nsig S\nv 1.0\n");
}

TEST_F(SocialTest, EveryKindIsSignedAndAcceptedWithRisingCallIds) {
  Manager();
  // One request of each kind. The stream post carries a dialogfile parameter that must stay on
  // this side, and the photo doesn't exist, which still makes a request the service accepts.
  std::vector<std::shared_ptr<TFacebookRequest>> requests = {
      std::make_shared<TFBR_Logout>(), std::make_shared<TFBR_FriendList>(TFBR_FriendList::TFieldSet{"uid"}),
      std::make_shared<TFBR_FriendFeed>("", 5),
      std::make_shared<TFBR_StreamPost>("hello \"world\" & more",
                                        TParameterMap{{"target_id", "7"}, {"dialogfile", "post.lua"}}),
      std::make_shared<TFBR_PhotoPost>("a caption", TString("user:missing.jpg"))};
  // Request ids are given out when a request is made, so the five objects already have theirs.
  // Call ids are given out on sending, so the first one is still to come.
  const int firstId = requests.front()->GetRequestId();
  const int firstCall = TFacebookRequest::PeekLastCallId() + 1;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i]->GetRequestId(), firstId + static_cast<int>(i));
    // Sent directly and not through the manager's queue. Waiting for each before sending the next
    // keeps the stub's log in the order of the list.
    requests[i]->Send();
    EXPECT_EQ(WaitForRequest(*requests[i]), kRequestFinished) << requests[i]->ClassName();
  }
  // The stub records the names of all fields it received, so the last column would read True if
  // dialogfile had been sent.
  EXPECT_EQ(QueryLog(stub_,
                     "for r in rows: print(r['refused'] or 'ok', field(r, 'method'), field(r, 'call_id'), "
                     "'dialogfile' in r['names'])\n"),
            "ok Auth.expireSession " + std::to_string(firstCall) + " False\nok Fql.query " +
                std::to_string(firstCall + 1) + " False\nok Fql.multiquery " + std::to_string(firstCall + 2) +
                " False\nok stream.publish " + std::to_string(firstCall + 3) + " False\nok Photos.upload " +
                std::to_string(firstCall + 4) + " False\n");
}

TEST_F(SocialTest, UploadedPhotoArrivesByteIdentical) {
  Manager();
  std::string photo;
  // As 13 is odd, the low byte runs through all 256 values in every 256 steps, including zero (i =
  // 0) and carriage return (i = 1). Code that treats the photo as text or stops at a zero byte
  // would damage it.
  for (int i = 0; i < 3000; ++i) photo += static_cast<char>((i * 13) & 0xff);
  photo += std::string("\r\n--") + kMultipartBoundary + "\r\n";  // a delimiter look-alike inside the data
  services_test::WriteFile(scratch_.Path() / "shot.jpg", photo);
  auto post = std::make_shared<TFBR_PhotoPost>("caption", TString("user:shot.jpg"));
  post->Send();
  ASSERT_EQ(WaitForRequest(*post), kRequestFinished);
  // The first line gives the number of files with the name and type of the first one, the second
  // line its bytes in hex.
  const std::string seen =
      QueryLog(stub_, "f = rows[-1]['files']\nprint(len(f), f[0][0], f[0][2])\nprint(f[0][1])\n");
  EXPECT_EQ(seen.substr(0, seen.find('\n') + 1), std::string("1 ") + kUploadFileName + " image/jpg\n");
  // Compared as a whole (a mismatch would print two 6 KB texts).
  EXPECT_TRUE(seen.substr(seen.find('\n') + 1) == Hex(photo) + "\n");
}

TEST_F(SocialTest, MissingOrOversizedPhotoGoesWithoutData) {
  Manager();
  thornmere_test::LogCapture log;
  const fs::path big = scratch_.Path() / "big.jpg";
  std::ofstream(big, std::ios::binary).put('x');
  // Extends the one-byte file to one byte over the limit without having to write all that data.
  // The file must exist before it can be resized.
  fs::resize_file(big, static_cast<std::uintmax_t>(kMaxPhotoBytes) + 1);
  for (const char* name : {"user:none.jpg", "user:big.jpg"}) {
    TFBR_PhotoPost post("caption", TString(name));
    // The photo is read when the request is made, so the outcome shows before anything is sent.
    // The file part is still there in both cases, only without data.
    ASSERT_EQ(post.GetFileParts().size(), 1u);
    EXPECT_TRUE(post.GetFileParts().begin()->second.data.empty()) << name;
  }
  EXPECT_TRUE(log.Contains("cannot be opened"));
  EXPECT_TRUE(log.Contains("larger than"));
}

// What Poll makes of the service's answers and failures.
TEST_F(SocialTest, ReplyTable) {
  Manager();
  thornmere_test::LogCapture log;
  // Three groups: a reply that arrives whole is finished, even if it can't be read as a friend
  // list and gives no data; an error reply is a protocol error that keeps the service's code; a
  // transfer that fails or grows too large is a network error with code 0.
  struct Case {
    const char* scenario;
    int result;
    int errorCode;
    bool data;
  } kCases[] = {
      {"ok", kRequestFinished, 0, true},
      {"notxml", kRequestFinished, 0, false},
      {"nested", kRequestFinished, 0, false},
      {"error102", kRequestProtocolError, 102, false},
      {"error1", kRequestProtocolError, 1, false},
      {"error200", kRequestProtocolError, 200, false},
      {"error612", kRequestProtocolError, 612, false},
      {"status500", kRequestNetworkError, 0, false},
      {"stall", kRequestNetworkError, 0, false},
      {"refuse", kRequestNetworkError, 0, false},
      {"truncated", kRequestNetworkError, 0, false},
      {"oversize", kRequestNetworkError, 0, false},
      // 15 MiB of friends: refused long before the main thread would read it.
      {"manyfriends", kRequestNetworkError, 0, false},
  };
  for (const Case& c : kCases) {
    UseScenario(c.scenario);
    // Only the stalling case gets the short stall limit: a busy machine can keep the stub
    // silent for longer than that before a reply it does send.
    const bool stall = std::string(c.scenario) == "stall";
    TSimpleHttp::SetTestTimeouts(10000, stall ? 400 : 20000);
    // A new request per row, made after the scenario is set, so the reading count starts at zero
    // each time.
    CountingList request;
    request.Send();
    EXPECT_EQ(WaitForRequest(request), c.result) << c.scenario;
    // The outcome is final: a second poll gives the same result and must not read the reply again,
    // which the count of readings below confirms.
    EXPECT_EQ(request.Poll(), c.result) << c.scenario << " (a second poll)";
    EXPECT_EQ(request.GetErrorCode(), c.errorCode) << c.scenario;
    EXPECT_EQ(!request.GetFriends().empty(), c.data) << c.scenario;
    // OnResponse runs only for a finished request. Error replies and broken transfers never reach
    // it.
    EXPECT_EQ(request.readings, c.result == kRequestFinished ? 1 : 0) << c.scenario;
    if (c.result != kRequestFinished) {
      EXPECT_TRUE(log.Contains("request " + std::to_string(request.GetRequestId()) + " (Fql.query)"))
          << c.scenario;
    }
  }
  // These limits are static and would otherwise stay in force for the tests that follow.
  TSimpleHttp::SetTestTimeouts(0, 0);
  EXPECT_TRUE(log.Contains("failed: reply too large"));
}

// A list longer than the service's limit of friends gives the first ones.
TEST_F(SocialTest, FriendListsKeepAtMostTheServicesLimit) {
  Manager();
  thornmere_test::LogCapture log;
  UseScenario("morefriends");
  CountingList request;
  request.Send();
  // Too many friends is no error: the request finishes and the list is cut at the limit.
  ASSERT_EQ(WaitForRequest(request), kRequestFinished);
  EXPECT_EQ(request.GetFriends().size(), TFBR_FriendList::kMaxFriends);
  // The warning comes once per list and not once for every friend left out.
  EXPECT_EQ(log.CountOf("the friend list holds more than 5000 friends"), 1);
}

TEST_F(SocialTest, RequestsWithoutKeyOrUsableAddressFailAtOnce) {
  thornmere_test::LogCapture log;
  TFacebookManager* manager = Manager();
  // Plain http is accepted for the stub's own loopback address but not for other hosts. The
  // address 127.0.0.1.example only begins like the loopback address and names a different host, so
  // comparing the beginning alone would not be enough. Another scheme is refused even for the
  // loopback address.
  struct Case {
    const char* url;
    const char* apiKey;
  } kCases[] = {
      {"", kApiKey},
      {"http://example.invalid/restserver.php", kApiKey},
      {"ftp://127.0.0.1/restserver.php", kApiKey},
      {"http://127.0.0.1.example/restserver.php", kApiKey},
      {nullptr, ""},  // the stub's address, no key
  };
  for (const Case& c : kCases) {
    if (c.url)
      SetConfig("socialresturl", c.url);
    else
      UseScenario("ok");
    // Initializing again for each row is how the API key changes, since the manager supplies it to
    // the requests.
    manager->Initialize("123456789012", c.apiKey, "", Prefs(), 7);
    TFBR_Logout request;
    const int calls = TFacebookRequest::PeekLastCallId();
    request.Send();
    EXPECT_EQ(request.Poll(), kRequestNetworkError) << (c.url ? c.url : "no key");
    // A request that is never sent takes no call id, so the numbers the service sees have no gaps
    // from it.
    EXPECT_EQ(TFacebookRequest::PeekLastCallId(), calls);
  }
  // The stub's log is checked after all rows: not one of these requests may have opened a
  // connection that reached it.
  EXPECT_EQ(stub_.LogText(), "");
  EXPECT_TRUE(log.Contains("not sent: no API key"));
  EXPECT_TRUE(log.Contains("not sent: no usable REST address"));
}

TEST_F(SocialTest, AbandonedGivesFourEvenWhenFinishedAndTwoPollersReadOnce) {
  Manager();
  auto request = std::make_shared<CountingList>();
  request->Send();
  // The transfer is over but nobody has read the reply yet, so the first poll below is the one
  // that does.
  WaitForTransfer(*request);
  // The manager's pump and a window both poll the same request.
  EXPECT_EQ(request->Poll(), kRequestFinished);
  EXPECT_EQ(request->Poll(), kRequestFinished);
  EXPECT_EQ(request->readings, 1);
  // Abandoning wins over any earlier outcome, so a holder that polls late is told to let go even
  // though the reply was good.
  request->Abandon();
  EXPECT_EQ(request->Poll(), kRequestAbandoned);
}

TEST_F(SocialTest, HttpsWithTheTestAuthority) {
  services_test::TTestCertificates pki;
  ASSERT_TRUE(pki.Make(scratch_.Path()));
  // A second stub that speaks TLS, with its own directory so that its files don't mix with those
  // of the fixture's stub.
  TSocialStub secure;
  fs::create_directories(scratch_.Path() / "tls");
  ASSERT_TRUE(secure.Start(scratch_.Path() / "tls",
                           "--tls '" + pki.serverCert.string() + "' '" + pki.serverKey.string() + "'"));
  Manager();
  // The server's certificate is signed by the test authority, which the client must be told about;
  // the system's authorities don't know it.
  TSimpleHttp::SetTestCertificateAuthority(pki.ca.string());
  SetConfig("socialresturl", TString(secure.RestUrl("ok", true)));
  TFBR_FriendList trusted({"name"});
  trusted.Send();
  EXPECT_EQ(WaitForRequest(trusted), kRequestFinished);
  EXPECT_EQ(trusted.GetFriends().size(), 3u);
  // Same server and address, but the client now trusts only a certificate that did not sign the
  // server's. The handshake has to fail, which the request reports as a network error.
  TSimpleHttp::SetTestCertificateAuthority(pki.rogueCert.string());
  TFBR_FriendList untrusted({"name"});
  untrusted.Send();
  EXPECT_EQ(WaitForRequest(untrusted), kRequestNetworkError);
  TSimpleHttp::SetTestCertificateAuthority("");
}

TEST_F(SocialTest, LogHoldsNoKeySecretOrSignature) {
  thornmere_test::LogCapture log;
  TFacebookManager* manager = Manager();
  // Failing scenarios are included on purpose, because failures write log lines and those are
  // where a request's contents could slip in.
  for (const char* scenario : {"ok", "error102", "notxml", "status500"}) {
    UseScenario(scenario);
    TFBR_FriendFeed feed("", 3);
    feed.Send();
    WaitForRequest(feed);
  }
  manager->SaveCurrentUser();
  // The logout request carries the session key, so its path through the log is covered too.
  manager->LogoutCurrentUser();
  ASSERT_EQ(manager->GetQueueLength(), 1u);
  WaitForRequest(*manager->FindRequest(TFacebookRequest::PeekNextRequestId() - 1));
  const std::string text = log.LogText();
  // An empty log would pass every search below without proving anything.
  ASSERT_FALSE(text.empty());
  for (const std::string& secret : {std::string(kApiKey), std::string(kSecret), std::string(kSessionKey)})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  // Signatures differ from request to request, so the ones to look for are taken from what the
  // stub received.
  const std::string sigs = QueryLog(stub_, "for r in rows: print(field(r, 'sig'))\n");
  std::istringstream lines(sigs);
  for (std::string sig; std::getline(lines, sig);) EXPECT_EQ(text.find(sig), std::string::npos) << sig;
}

}  // namespace
}  // namespace social_test

namespace social_test {
namespace {

// The counters are program-wide, so their first values are checked in a
// fresh process: this test runs itself again, alone.
TEST(SocialIds, FirstRequestIsZeroAndFirstCallIdIsOne) {
  // The variable marks the second process, the one that does the real checks. The first process
  // skips this block and starts the second.
  if (std::getenv("THORNMERE_SOCIAL_FRESH")) {
    // Checked before any request is made; if something else had already taken an id in this
    // process, the values below would mean nothing.
    ASSERT_EQ(TFacebookRequest::PeekNextRequestId(), 0);
    services_test::TScratch scratch;
    // This is a plain test without the fixture, so it starts the stub, sets the address and cleans
    // up by itself.
    TSocialStub stub;
    ASSERT_TRUE(stub.Start(scratch.Path()));
    SetConfig("socialresturl", TString(stub.RestUrl("ok")));
    TFacebookManager::GetInstance()->Initialize("1", kApiKey, "", nullptr, 0);
    TFacebookManager::GetInstance()->SetSession(kUserId, kSessionKey, kSecret);
    // Both ids are taken here, before either request is sent. The call ids follow the order of
    // sending, 1 for the first and 2 for the second.
    TFBR_Logout first, second;
    EXPECT_EQ(first.GetRequestId(), 0);
    EXPECT_EQ(second.GetRequestId(), 1);
    first.Send();
    EXPECT_EQ(WaitForRequest(first), kRequestFinished);
    second.Send();
    EXPECT_EQ(WaitForRequest(second), kRequestFinished);
    EXPECT_EQ(QueryLog(stub, "for r in rows: print(r['refused'] or 'ok', field(r, 'call_id'))\n"),
              "ok 1\nok 2\n");
    TFacebookManager::Shutdown();
    ClearSettings();
    // Without this return the second process would go on to start a third, and so on.
    return;
  }
  // The link /proc/self/exe gives the path of the running test program on Linux, however it was
  // started.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // The filter limits the new process to this one test, so no other test can move the counters
  // first. Its output is thrown away, and the exit status alone tells whether its checks passed.
  const std::string command =
      "THORNMERE_SOCIAL_FRESH=1 '" + self +
      "' --gtest_filter=SocialIds.FirstRequestIsZeroAndFirstCallIdIsOne >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace social_test
