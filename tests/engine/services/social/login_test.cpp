// The login and logout pages: without a page host (the Linux build) a login
// ends at its first poll; with the scripted provider the page "loads" the
// stub's login address (its redirect, fetched by Python, becomes the page's
// location) and the polls read the session from it.
#include <gtest/gtest.h>

#include "engine/platform/gamestate.h"
#include "engine/services/hosting/html_host.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "tests/engine/services/social/social_fixture.h"
#include "tests/support/fake_embed_provider.h"
#include "tests/support/log_capture.h"

namespace social_test {
namespace {

using thornmere_test::TFakeEmbedProvider;

// Where the address redirects (its Location header), asked without
// following it.
std::string Redirect(const std::string& url) {
  // The script reads the address from the file named by its first argument. Python's http.client
  // never follows redirects by itself, so the Location header comes back just as the stub sent it.
  const std::string script =
      "import sys, http.client, urllib.parse\n"
      "u = urllib.parse.urlsplit(open(sys.argv[1]).read())\n"
      "c = http.client.HTTPConnection(u.hostname, u.port, timeout=10)\n"
      "c.request('GET', u.path + '?' + u.query)\n"
      "r = c.getresponse()\n"
      "print(r.getheader('Location', ''), end='')\n";
  auto out = thornmere_test::RunPython(script, url);
  return out ? *out : std::string("<python failed>");
}

// Points the web host setting at the stub, so login and logout addresses lead there. The scripted
// provider is only a member here: a test that wants a page must call Install itself, and one that
// doesn't runs without a page host.
class LoginTest : public SocialTest {
 protected:
  void SetUp() override {
    // The base set-up goes first because the next line already asks the stub for its address.
    SocialTest::SetUp();
    SetConfig("socialwebhost", TString(stub_.Base()));
  }
  TString Counter(const char* name) { return TGameState::GetInstance()->GetState(name); }
  // The address the page was opened on (the container's title).
  std::string PageAddress() {
    const TEmbedHandle container = fake_.FindWindow("container");
    return container ? fake_.windows[container].title.CStr() : "";
  }
  // Plays the browser: the manager learns where the page is only by reading this property at its
  // next poll, so setting it has no effect until UpdateLogin or UpdateLogout runs.
  void SetLocation(const std::string& location) {
    fake_.properties["LocationURL"] = TString(location.c_str());
  }
  std::string Success() { return stub_.Base() + "/connect/login_success.html"; }
  std::string Failure() { return stub_.Base() + "/connect/login_failure.html"; }

  TFakeEmbedProvider fake_;
};

TEST_F(LoginTest, WithoutAPageHostALoginFailsAtItsFirstPoll) {
  TFacebookManager* manager = Manager(7, false);
  thornmere_test::LogCapture log;
  // Two rounds, with no StopLogin or StopLogout between them, show that a start that could not
  // open a page doesn't block the next one.
  for (int round = 0; round < 2; ++round) {
    manager->StartLogin(400, 300, kButtonCentreX);
    EXPECT_EQ(manager->GetPage(), nullptr);
    EXPECT_EQ(manager->UpdateLogin(), 2);
    manager->StartLogout(400, 300, 0);
    EXPECT_EQ(manager->UpdateLogout(), 2);
  }
  // The polls above returned 2 without a click on the cancel button, so they must not count as
  // cancels.
  EXPECT_TRUE(Counter("FBConnectCancels") == "" || Counter("FBConnectCancels") == "0");
  EXPECT_FALSE(manager->IsLoggedIn());
  EXPECT_NE(log.LogText().find("login page cannot be shown"), std::string::npos);
}

TEST_F(LoginTest, StubLoginGivesTheSessionAndTheFailurePageGivesTwo) {
  fake_.Install();
  TFacebookManager* manager = Manager(7, false);
  manager->StartLogin(400, 300, kButtonCentreX);
  ASSERT_NE(manager->GetPage(), nullptr);
  const std::string address = PageAddress();
  // With position 0, rfind can only match at the very start, so this checks that the address
  // begins with the stub's login page and the API key.
  EXPECT_EQ(address.rfind(stub_.Base() + "/login.php?api_key=" + kApiKey + "&", 0), 0u) << address;
  // The poll results are 0 while the page is still waiting, 1 for a session received and 2 for a
  // login that ended without one.
  EXPECT_EQ(manager->UpdateLogin(), 0);  // nothing loaded yet

  SetLocation(Redirect(address));
  EXPECT_EQ(manager->UpdateLogin(), 1);
  EXPECT_EQ(manager->GetSessionKey(), "stub-session-key");
  EXPECT_EQ(manager->GetUserId(), "1001");
  EXPECT_STREQ(manager->GetSessionSecret().CStr(), kSecret);
  EXPECT_EQ(Counter("FBConnectSuccesses"), "1");
  // Success alone does not close the page. StopLogin does, taking down the container together with
  // every other window of the page.
  manager->StopLogin();
  EXPECT_EQ(manager->GetPage(), nullptr);
  EXPECT_TRUE(fake_.windows.empty());

  // The stub sends a refused login to the page's cancel address.
  manager->StartLogin(400, 300, 0);
  SetLocation(Redirect(PageAddress() + "&fail=1"));
  EXPECT_EQ(manager->UpdateLogin(), 2);
  // The refused login leaves the success counter where the first login put it.
  EXPECT_EQ(Counter("FBConnectSuccesses"), "1");
}

TEST_F(LoginTest, LocationsOfTheSuccessPage) {
  fake_.Install();
  TFacebookManager* manager = Manager(7, false);
  struct Case {
    const char* name;
    std::string location;
    int result;
    const char *key, *secret, *uid;  // after the poll
  };
  const std::string s = Success();
  // All rows run within one login, so the last three columns add up from row to row: a value the
  // location lacks keeps what an earlier row set. The second row has no secret and so still shows
  // s1. In the third only %22 is decoded; %3a stays, no colon follows the name, and k3 is not
  // taken although the poll still gives 1. The fourth has no closing quote, so its secret runs to
  // the end. The failure page's key is ignored.
  const Case cases[] = {
      {"bare uid",
       s + "?session=%7B%22session_key%22%3A%22k1%22%2C%22uid%22%3A4242%2C%22secret%22%3A%22s1%22%7D", 1,
       "k1", "s1", "4242"},
      {"quoted uid", s + "?session={%22uid%22:%2277%22,%22session_key%22:%22k2%22}", 1, "k2", "s1", "77"},
      {"lower-case escapes stay", s + "?session=%7b%22session_key%22%3a%22k3%22%7d", 1, "k2", "s1", "77"},
      {"value to the end", s + "?x=%22secret%22%3A%22tail", 1, "k2", "tail", "77"},
      {"success address not at the start", "https://elsewhere.invalid/?" + s, 0, "k2", "tail", "77"},
      {"failure page", Failure() + "?session=%22session_key%22%3A%22bad%22", 2, "k2", "tail", "77"},
      {"nothing loaded", "", 0, "k2", "tail", "77"},
      {"escape cut short", s + "?%2", 1, "k2", "tail", "77"},
  };
  manager->StartLogin(0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLocation(c.location);
    EXPECT_EQ(manager->UpdateLogin(), c.result);
    EXPECT_EQ(manager->GetSessionKey(), c.key);
    EXPECT_EQ(manager->GetSessionSecret(), c.secret);
    EXPECT_EQ(manager->GetUserId(), c.uid);
  }
}

TEST_F(LoginTest, CancelsAreCountedPerPollAndASecondStartClosesTheFirstPage) {
  fake_.Install();
  TFacebookManager* manager = Manager(7, false);
  manager->StartLogin(100, 100, kButtonRightX);
  // The cancel button is a window of its own next to the container, and its label comes from the
  // string table.
  const TEmbedHandle button = fake_.FindWindow("button");
  ASSERT_NE(button, 0);
  EXPECT_EQ(fake_.windows[button].title, GetStringTable()->GetString("facebook_logincancel"));
  ASSERT_TRUE(fake_.Click(button));
  EXPECT_EQ(manager->UpdateLogin(), 2);
  // The click is remembered, so every further poll reports the cancel again and counts it again:
  // two polls make two cancels.
  EXPECT_EQ(manager->UpdateLogin(), 2);
  EXPECT_EQ(Counter("FBConnectCancels"), "2");

  // A new start replaces the page; the old one is closed, not leaked.
  manager->StartLogout(100, 100, 0);
  EXPECT_EQ(fake_.windows.size(), 2u);  // the new page and its button
  EXPECT_EQ(fake_.liveControls, 1);
  // The click on the first page's button must not carry over, so the new page is simply waiting.
  EXPECT_EQ(manager->UpdateLogout(), 0);
  // Login and logout share one page, which is why StopLogin also closes a page that StartLogout
  // opened.
  manager->StopLogin();
  EXPECT_TRUE(fake_.windows.empty());
  EXPECT_EQ(fake_.liveControls, 0);
}

TEST_F(LoginTest, LogoutPageThenStopLogoutExpiresTheSessionAtTheService) {
  fake_.Install();
  TFacebookManager* manager = Manager();
  manager->StartLogout(0, 0, 0);
  const std::string address = PageAddress();
  EXPECT_NE(address.find(std::string("&session_key=") + kSessionKey + "&"), std::string::npos) << address;
  EXPECT_EQ(manager->UpdateLogout(), 0);
  SetLocation(Redirect(address));
  EXPECT_EQ(manager->UpdateLogout(), 1);
  EXPECT_TRUE(manager->IsLoggedIn());  // the poll changes no session data

  // Closes the page first-hand and then logs out, which forgets the session and queues the request
  // that expires its key at the service.
  manager->StopLogout();
  EXPECT_EQ(manager->GetPage(), nullptr);
  EXPECT_FALSE(manager->IsLoggedIn());
  // StopLogout makes the request itself and hands back no pointer. Ids rise by one per request, so
  // the newest one has the next id less one.
  auto logout = manager->FindRequest(TFacebookRequest::PeekNextRequestId() - 1);
  ASSERT_NE(logout, nullptr);
  EXPECT_EQ(WaitForRequest(*logout), kRequestFinished);
  EXPECT_EQ(
      QueryLog(stub_, "r = rows[-1]\nprint(r['sig_ok'], field(r, 'method'), field(r, 'session_key'))\n"),
      std::string("True Auth.expireSession ") + kSessionKey + "\n");
}

TEST(DecodeUrlEscapes, EveryCodeOfTheTableAndWhatStaysAsItIs) {
  // The 24 codes against Python's own decoding of the same escapes.
  const char* codes[] = {"2B", "24", "26", "2C", "2F", "3A", "3B", "3D", "3F", "40", "20", "22",
                         "3C", "3E", "23", "25", "7B", "7D", "7C", "5C", "5E", "5B", "5D", "60"};
  std::string escaped;
  for (const char* code : codes) escaped += std::string("%") + code;
  // Python decodes any valid escape, so it can serve as the expected value here; the cases further
  // down cover the escapes that DecodeUrlEscapes leaves alone.
  auto oracle = thornmere_test::RunPython(
      "import sys, urllib.parse\nprint(urllib.parse.unquote(open(sys.argv[1]).read()), end='')\n", escaped);
  ASSERT_TRUE(oracle);
  EXPECT_EQ(DecodeUrlEscapes(TString(escaped.c_str())), TString(oracle->c_str()));

  // Only the upper-case codes of the table are decoded, and in a single pass: %252F turns into %2F
  // and stops there. In %%22 the first percent sign starts no known code and is kept, then %22
  // becomes a quote.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"a+b", "a+b"},   {"%2b%3a", "%2b%3a"}, {"%41%42", "%41%42"},
      {"%", "%"},       {"%2", "%2"},         {"50%25", "50%"},
      {"%252F", "%2F"}, {"%%22", "%\""},      {"%7B%22a%22%7D", "{\"a\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUrlEscapes(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace social_test
