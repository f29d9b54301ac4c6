/*
 * Drives TLkHiscores through whole exchanges, from the request to the saved result, against a
 * loopback HTTP service and against a stub of the client library. For HTTP, a test writes the
 * service's address with UseScenario before it constructs the scores object, starts a request or
 * submission, polls until the result is no longer 1, and then reads from the service's log what
 * really arrived. A result of 0 is success and 2 is failure with a text for the player. The
 * library tests inherit the same fixture but set the status by hand, poll one step at a time and
 * compare the stub's list of calls.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/sys/posix/library.h"
#include "hiscores_fixture.h"

using namespace hiscores_test;

namespace {

// The exchange against the loopback hiscore service, which deciphers the
// documents with pycryptodome's Blowfish and parses them with ElementTree.
class Exchange : public HiscoresFixture {
 protected:
  // The base comes first because the log path is built in its scratch folder. The service gets the
  // same key as the client, without which it could not read the documents, and a server that fails
  // to start ends the test here.
  void SetUp() override {
    HiscoresFixture::SetUp();
    log_ = scratch_.Path() / "server.log";
    ASSERT_TRUE(server_.Start(std::string("--key ") + kKey + " --log '" + log_.string() + "'"));
    TSimpleHttp::SetTestTimeouts(5000, 1500);
  }
  void TearDown() override {
    // The timeouts are static and would carry over into later tests, so they are put back before
    // the base cleans up.
    TSimpleHttp::SetTestTimeouts(0, 0);
    HiscoresFixture::TearDown();
  }

  // Points "hiscoreserver.txt" at a scenario of the loopback service.
  void UseScenario(const std::string& scenario) {
    // The line ends in CR LF, so each scenario also relies on the reader taking the first line
    // without its line ending.
    WriteFile(scratch_.Path() / "hiscoreserver.txt", server_.Url("/hiscore/" + scenario) + "\r\n");
  }

  // Polls until the request is no longer pending (bounded).
  static int Poll(TLkHiscores& scores, std::string* text = nullptr, bool* accepted = nullptr) {
    // Zeroed, so that a poll that writes no text hands back an empty string rather than leftover
    // bytes.
    char buffer[512] = {0};
    // If the minute runs out the loop ends with result still 1, which is neither success nor
    // failure, so the caller's check fails instead of the test hanging. The steady clock is not
    // moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int result;
    while ((result = scores.PollRequest(buffer, sizeof buffer, accepted)) == 1 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (text) *text = buffer;
    return result;
  }

  // One poll, for the library, whose status only the test moves on.
  static int PollOnce(TLkHiscores& scores, std::string* text = nullptr, bool* accepted = nullptr) {
    // Exactly one call, because the stub records each status query and the list of calls is
    // compared word for word.
    char buffer[512] = {0};
    const int result = scores.PollRequest(buffer, sizeof buffer, accepted);
    if (text) *text = buffer;
    return result;
  }

  // The requests the service saw, one JSON object per line.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log_));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }
  std::string LastRequest() const {
    // Gives an empty string when nothing was received, so a search in it fails cleanly instead of
    // reading past an empty vector.
    auto all = Requests();
    return all.empty() ? std::string() : all.back();
  }

  // A player with two scores in "Classic" and two medals.
  void MakePlayer(TLkHiscores& scores) {
    // The mode and player are set first because scores and medals are filed under the current
    // ones. The entry of 50 is the better one, which the submissions are expected to send; the
    // medal flag decides between per="game" for false and per="type" for true.
    scores.SetParameter(2, "Classic");
    scores.SetParameter(1, "Ann");
    scores.LogScore(50, false, "gd");
    scores.LogScore(40, false, "");
    scores.AddMedal("Gold", false, "");
    scores.AddMedal("Bloom", true, "");
  }

  // Looks through all modes and all players, not just the current ones, so a mark set on the wrong
  // entry is found as well.
  static bool AnySubmitted(const TLkHiscores& scores) {
    for (const auto& [mode, table] : scores.GetTables())
      for (const THiscoreEntry& entry : table.entries)
        if (entry.submitted) return true;
    for (const auto& [player, list] : scores.GetMedals())
      for (const THiscoreMedal& medal : list)
        if (medal.submitted) return true;
    return false;
  }

  TLoopbackServer server_;
  fs::path log_;
};

TEST_F(Exchange, CategoriesThenScores) {
  UseScenario("ok");
  TLkHiscores scores(true);
  scores.SetParameter(2, "Classic");
  scores.RequestCategoryInformation();
  ASSERT_EQ(Poll(scores), 0);
  ASSERT_EQ(scores.GetNumCategories(), 2);
  // Six bytes hold five characters and the terminator, so a longer name comes back cut to "All t"
  // and the call still counts as a success.
  char name[6];
  EXPECT_TRUE(scores.GetCategoryName(1, name, sizeof name));
  EXPECT_STREQ(name, "All t");
  // Two categories have the indexes 0 and 1, so 2 is the first one out of range. A null buffer is
  // refused too, even with a valid index.
  EXPECT_FALSE(scores.GetCategoryName(2, name, sizeof name));
  EXPECT_FALSE(scores.GetCategoryName(0, nullptr, 4));
  // Compares names, values and order together. The log line is JSON, so a field that moved, went
  // missing or was added in between breaks the match.
  EXPECT_NE(LastRequest().find(
                "\"fields\": [[\"lang\", \"en\"], [\"ver\", \"1.0\"], [\"action\", \"tables\"], [\"game\", "
                "\"thornmere-test\"]]"),
            std::string::npos)
      << LastRequest();
  EXPECT_NE(LastRequest().find("\"method\": \"POST\""), std::string::npos);

  // Index 1 picks the second category, whose table goes out as "all"; the mode set above becomes
  // "type".
  EXPECT_NE(scores.RequestScores(1), nullptr);
  ASSERT_EQ(Poll(scores), 0);
  EXPECT_NE(LastRequest().find("\"names\": [\"lang\", \"ver\", \"action\", \"game\", \"type\", \"table\", "
                               "\"numScores\"]"),
            std::string::npos)
      << LastRequest();
  EXPECT_NE(LastRequest().find("[\"type\", \"Classic\"], [\"table\", \"all\"], [\"numScores\", \"500\"]"),
            std::string::npos);
  ASSERT_EQ(scores.GetNumScores(false), 3);
  char entryName[32];
  int rank = 0, score = 0;
  bool anonymous = true;
  ASSERT_TRUE(scores.GetScore(false, 0, &rank, entryName, sizeof entryName, &anonymous, &score, nullptr, 0));
  EXPECT_STREQ(entryName, "top-Classic-all");
  EXPECT_EQ(rank, 1);
  EXPECT_EQ(score, 900);
  EXPECT_FALSE(anonymous);
  // Each output may be null when the caller does not want it. anonymous was false after the entry
  // before, so the true read here must have been written by this call.
  ASSERT_TRUE(scores.GetScore(false, 1, nullptr, nullptr, 0, &anonymous, nullptr, nullptr, 0));
  EXPECT_TRUE(anonymous);

  // An invalid category index sends no "table".
  scores.RequestScores(7);
  ASSERT_EQ(Poll(scores), 0);
  EXPECT_NE(
      LastRequest().find("\"names\": [\"lang\", \"ver\", \"action\", \"game\", \"type\", \"numScores\"]"),
      std::string::npos)
      << LastRequest();
}

// Follows one full submission with an account: the best score goes out with the medals as its
// children, the reply marks the entries, and the account is kept for later requests. A second
// object then reads the saved file to show that all this also reached the disk.
TEST_F(Exchange, ScoreWithMedalsMarksEveryEntryAndRemembersTheAccount) {
  UseScenario("ok");
  {
    TLkHiscores scores(true);
    MakePlayer(scores);
    // Taken before the submission, to prove that the request carries the identifier of this very
    // entry. entries[0] is the score of 50.
    const TString guid = scores.GetTables().at("Classic").entries[0].guid;
    // The third argument asks to remember the account. The last one selects what to send: 1 the
    // score, 2 the medals, 3 both.
    ASSERT_TRUE(scores.Submit("ann_online", "s3cr3t-pw", true, 3));
    bool accepted = false;
    ASSERT_EQ(Poll(scores, nullptr, &accepted), 0);
    EXPECT_TRUE(accepted);
    const std::string request = LastRequest();
    EXPECT_NE(request.find("\"names\": [\"lang\", \"ver\", \"game\", \"action\", \"score\"]"),
              std::string::npos)
        << request;
    EXPECT_NE(request.find("\"root\": \"score\""), std::string::npos) << request;
    EXPECT_NE(
        request.find("\"attrs\": [[\"guid\", \"" + std::string(guid.CStr()) +
                     "\"], [\"name\", \"ann_online\"], [\"password\", \"s3cr3t-pw\"], [\"type\", "
                     "\"Classic\"], [\"game\", \"thornmere-test\"], [\"score\", \"50\"], [\"data\", \"gd\"], "
                     "[\"ver\", \"2.5\"]]"),
        std::string::npos)
        << request;
    // The medals ride along without their game mode.
    EXPECT_NE(
        request.find("\"children\": [[\"medal\", [[\"name\", \"Gold\"], [\"per\", \"game\"]]], [\"medal\", "
                     "[[\"name\", \"Bloom\"], [\"per\", \"type\"]]]]"),
        std::string::npos)
        << request;
    // The request held the 50 alone, yet the 40 is marked as well: once the best score is
    // accepted, the lower ones of that player need no sending.
    for (const THiscoreEntry& entry : scores.GetTables().at("Classic").entries) EXPECT_TRUE(entry.submitted);
    EXPECT_EQ(scores.GetNumMedalsToSubmit(), 0);

    // The account is now sent with score requests.
    scores.RequestScores(0);
    ASSERT_EQ(Poll(scores), 0);
    EXPECT_NE(LastRequest().find("[\"username\", \"ann_online\"]"), std::string::npos) << LastRequest();
    int score = 0, rank = 0;
    char data[8];
    // Index 1 gives the player's score as the service reported it, here 500 at rank 3. Index 0 is
    // the local score still waiting to be sent, which is why the reloaded object further down
    // finds none.
    ASSERT_TRUE(scores.GetPlayerScore(1, &score, &rank, data, sizeof data));
    EXPECT_EQ(score, 500);
    EXPECT_EQ(rank, 3);
    EXPECT_STREQ(data, "d3");
  }
  // Everything was saved at once.
  TLkHiscores reloaded(false);
  reloaded.SetParameter(1, "Ann");
  reloaded.SetParameter(2, "Classic");
  TString name, password;
  ASSERT_TRUE(reloaded.GetSavedAccount(&name, &password));
  EXPECT_EQ(name, TString("ann_online"));
  EXPECT_EQ(password, TString("s3cr3t-pw"));
  EXPECT_EQ(reloaded.GetNumMedalsToSubmit(), 0);
  EXPECT_FALSE(reloaded.GetPlayerScore(0, nullptr, nullptr, nullptr, 0));  // nothing left unsubmitted
  // Neither the password, the key nor the enciphered document reached the log.
  EXPECT_EQ(LogText().find("s3cr3t-pw"), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find(kKey), std::string::npos);
  EXPECT_EQ(LogText().find("score="), std::string::npos);
}

// An empty password makes the submission anonymous. The password attribute is then left out
// altogether rather than sent empty, the medals stay behind although 3 asked for them, and both
// are still waiting afterwards. No account is saved, so the next score request carries no user
// name.
TEST_F(Exchange, AnonymousScoreCarriesNoPasswordAndNoMedals) {
  UseScenario("ok");
  TLkHiscores scores(true);
  MakePlayer(scores);
  ASSERT_TRUE(scores.Submit("ann", "", false, 3));
  ASSERT_EQ(Poll(scores), 0);
  const std::string request = LastRequest();
  EXPECT_NE(request.find("], [\"name\", \"ann\"], [\"type\", \"Classic\"], [\"game\", \"thornmere-test\"], "
                         "[\"score\", \"50\"], [\"data\", \"gd\"], [\"ver\", \"2.5\"]], \"children\": []"),
            std::string::npos)
      << request;
  EXPECT_EQ(request.find("password"), std::string::npos);
  EXPECT_EQ(scores.GetNumMedalsToSubmit(), 2);
  EXPECT_FALSE(scores.GetSavedAccount(nullptr, nullptr));
  scores.RequestScores(0);
  ASSERT_EQ(Poll(scores), 0);
  EXPECT_EQ(LastRequest().find("username"), std::string::npos) << LastRequest();
}

// Sent without a score, a medal won per mode has to name its mode itself, so Bloom gains a "type"
// attribute that it lacks when it rides with a score. Gold counts for the whole game and has none
// in either case.
TEST_F(Exchange, MedalsAloneCarryTheirModeAndMarkNoScore) {
  UseScenario("ok");
  TLkHiscores scores(true);
  MakePlayer(scores);
  // Holds the characters that XML treats specially, so a name written without escaping would break
  // the document or come back changed. In the expected text the quote has a backslash because the
  // log is JSON.
  scores.AddMedal("Q\"<&>'", false, "");
  ASSERT_TRUE(scores.Submit("ann_online", "pw", false, 2));
  // Starts as true so that the false below must come from the poll: medals alone are a success,
  // but no score was accepted.
  bool accepted = true;
  ASSERT_EQ(Poll(scores, nullptr, &accepted), 0);
  EXPECT_FALSE(accepted);
  const std::string request = LastRequest();
  EXPECT_NE(
      request.find("\"root\": \"medals\", \"attrs\": [[\"name\", \"ann_online\"], [\"password\", \"pw\"], "
                   "[\"game\", \"thornmere-test\"]]"),
      std::string::npos)
      << request;
  // The names come back exactly, quotes and brackets included.
  EXPECT_NE(
      request.find("[[\"medal\", [[\"name\", \"Gold\"], [\"per\", \"game\"]]], [\"medal\", [[\"name\", "
                   "\"Bloom\"], [\"per\", \"type\"], [\"type\", \"Classic\"]]], [\"medal\", [[\"name\", "
                   "\"Q\\\"<&>'\"], [\"per\", \"game\"]]]]"),
      std::string::npos)
      << request;
  EXPECT_EQ(scores.GetNumMedalsToSubmit(), 0);
  for (const THiscoreEntry& entry : scores.GetTables().at("Classic").entries) EXPECT_FALSE(entry.submitted);
}

// A refusal happens inside Submit, before anything is sent: it returns false, and the service's
// log stays empty until the last case.
TEST_F(Exchange, RefusedSubmissionsSendNothing) {
  UseScenario("ok");
  TLkHiscores scores(true);
  scores.SetParameter(2, "Classic");
  scores.SetParameter(1, "Nobody");
  // Player Nobody has neither scores nor medals at this point, so each selection lacks something
  // to send, and 0 selects nothing.
  EXPECT_FALSE(scores.Submit("nobody", "pw", false, 2));  // no medals
  EXPECT_FALSE(scores.Submit("nobody", "pw", false, 1));  // no entry, no medals
  EXPECT_FALSE(scores.Submit("nobody", "pw", false, 0));
  MakePlayer(scores);
  // The user name holds a letter outside ASCII. The refusal comes before the account is stored, so
  // although this call asks to remember it, nothing is saved.
  EXPECT_FALSE(scores.Submit("J\xC3\xB6rg", "pw", true, 3));
  EXPECT_TRUE(Contains("ERROR -------- ERROR -------- Invalid User name J\xC3\xB6rg")) << LogText();
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(scores.GetSavedAccount(nullptr, nullptr));
  // A player without an entry but with medals sends the medals.
  scores.SetParameter(2, "Zen");
  ASSERT_TRUE(scores.Submit("ann_online", "pw", false, 3));
  ASSERT_EQ(Poll(scores), 0);
  EXPECT_NE(LastRequest().find("\"root\": \"medals\""), std::string::npos);
}

// Each way the service can misbehave: PollRequest 2 with a text for the
// player, and nothing marked as submitted.
TEST_F(Exchange, MisbehavingServiceMarksNothing) {
  // The text for failures that bring no usable message: a broken or oversized reply, an HTTP
  // error, a stalled or refused connection. A text sent by the service takes its place.
  const std::string fallback = "Unable to connect to server. Please try again later.";
  // The scenario "both" carries two texts, and verbose decides which the player sees. The long
  // message is expected as 511 characters because Poll's buffer has 512 bytes and the last one
  // holds the terminator.
  struct Case {
    std::string scenario;
    std::string text;
    bool verbose = false;
  } cases[] = {
      {"message", "Server busy"},
      {"both", "Try later"},
      {"both", "field x is bad", true},
      {"garbage", fallback},
      {"badlogin", "Wrong password"},
      {"status500", fallback},
      {"stall", fallback},
      {"huge", fallback},
      {"manyscores", fallback},  // 15 MiB: refused as far more than a table
      {"trickle", fallback},     // a byte a second: below the minimum rate
      {"longmessage", std::string(511, 'm')},
      {"truncated", fallback},
      {"refused", fallback},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario + (c.verbose ? " verbose" : ""));
    // Each case starts without saved data; otherwise the account remembered by the case before
    // could hide that this one failed to store or forget its own.
    fs::remove(DataFile());
    // Uses a port on which nothing listens, so the connection itself fails and the service is not
    // involved.
    if (c.scenario == "refused")
      WriteFile(scratch_.Path() / "hiscoreserver.txt",
                "http://127.0.0.1:" + std::to_string(server_.ClosedPort()) + "/hiscore/ok\n");
    else
      UseScenario(c.scenario);
    SetConfig("hiscoreverbose", c.verbose ? "1" : "0");
    // The trickle is given up within a second here (the defaults wait 30 s);
    // the other replies keep the defaults, which a busy machine never trips.
    const bool trickle = c.scenario == "trickle";
    SetConfig("httpminrate", trickle ? "100" : "");
    SetConfig("httpminratetime", trickle ? "500" : "");
    TLkHiscores scores(true);
    MakePlayer(scores);
    ASSERT_TRUE(scores.Submit("ann_online", "pw", true, 3));
    // The account is remembered as soon as Submit accepts it, before the reply. That is what gives
    // the "badlogin" case something to forget.
    ASSERT_TRUE(scores.GetSavedAccount(nullptr, nullptr));
    std::string text;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Poll(scores, &text), 2);
    // Eight seconds is well below Poll's own limit of sixty, so it is the client's timeouts that
    // must have ended the request.
    EXPECT_LT(ElapsedMs(start), 8000);
    EXPECT_EQ(text, c.text);
    EXPECT_FALSE(AnySubmitted(scores));
    // Reads the file back with a fresh object, since a mark could be absent in memory and still
    // have been saved, or the other way round.
    TLkHiscores reloaded(false);
    EXPECT_FALSE(AnySubmitted(reloaded));
    reloaded.SetParameter(1, "Ann");
    // A refused login forgets the remembered account, in the file too.
    EXPECT_EQ(reloaded.GetSavedAccount(nullptr, nullptr), c.scenario != "badlogin");
  }
  EXPECT_TRUE(Contains("HiScore User Message: Server busy"));
  EXPECT_TRUE(Contains("HiScore Protocol Error: field x is bad"));
  EXPECT_TRUE(Contains("HiScore XML parsing error!"));
  EXPECT_TRUE(Contains("failed: reply too large"));
  EXPECT_TRUE(Contains("failed: too slow"));
  // The 100 KiB message is logged cut; the log stays within its wrap.
  EXPECT_TRUE(Contains("HiScore User Message: mmmm"));
  EXPECT_TRUE(Contains(" more bytes cut]"));
  // A reply may be huge, but what it adds to the log is bounded: the threshold at which the log
  // wraps, one line of the greatest length, and a small allowance.
  EXPECT_LT(LogText().size(), static_cast<std::size_t>(kLogWrapThreshold) + kLogLineMax + 200);
  // These settings are shared by the process, so the last case's values must not reach the tests
  // that follow.
  SetConfig("httpminrate", "");
  SetConfig("httpminratetime", "");
}

// A reply with more entries than the request asked for gives the entries
// asked for, and says so.
TEST_F(Exchange, ScoresBeyondTheTableAreIgnored) {
  UseScenario("morescores");
  TLkHiscores scores(false);
  scores.RequestScores(0);
  ASSERT_EQ(Poll(scores), 0);
  EXPECT_EQ(scores.GetNumScores(false), kHiscoreTableMax);
  EXPECT_EQ(CountOf("the reply holds more than the 500 entries asked for"), 1);
}

// A score request depends on the categories, which name the table to ask for. The same "message"
// scenario that gives "Server busy" to a submission gives the text about missing categories here.
// In the last case the categories arrive first, so the service's own text comes through.
TEST_F(Exchange, ScoreRequestFailureTexts) {
  struct Case {
    std::string scenario;
    bool withCategories;
    std::string text;
  } cases[] = {
      {"missingtype", false, "Score request failed because game mode is not valid"},
      {"message", false, "Score request failed because no category information has been received yet"},
      {"scoresbusy", true, "Server busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    UseScenario(c.scenario);
    TLkHiscores scores(false);
    if (c.withCategories) {
      scores.RequestCategoryInformation();
      ASSERT_EQ(Poll(scores), 0);
    }
    scores.RequestScores(0);
    std::string text;
    EXPECT_EQ(Poll(scores, &text), 2);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(Exchange, ServerAddressComesFromTheSettingOrTheServerFile) {
  {
    TLkHiscores scores(false);
    // With neither a setting nor a file the address is empty. The request can still be started,
    // and the failure then arrives by the usual way, as a poll result of 2 with the standard text.
    EXPECT_TRUE(scores.GetServerUrl().IsEmpty());
    scores.RequestCategoryInformation();
    std::string text;
    EXPECT_EQ(Poll(scores, &text), 2);
    EXPECT_EQ(text, "Unable to connect to server. Please try again later.");
    EXPECT_TRUE(Contains("no hiscore server is set"));
  }
  // A host, with or without a port, is completed to an https address with a fixed path. The next
  // value brings a path and a query of its own, so it is no plain host, and the address stays
  // empty rather than being built from it.
  SetConfig("hiscorehost", "scores.invalid:8443");
  EXPECT_EQ(TLkHiscores(false).GetServerUrl(), TString("https://scores.invalid:8443/go/hiscore"));
  SetConfig("hiscorehost", "evil.invalid/x?y");
  EXPECT_TRUE(TLkHiscores(false).GetServerUrl().IsEmpty());
  // An empty url means the file's line is refused. The first line alone counts, without its line
  // ending; the scheme is matched in any case and kept as written; schemes other than http and
  // https are refused, and so is an address with a space in it.
  struct Case {
    std::string file;
    std::string url;
  } cases[] = {
      {"http://127.0.0.1:9/go/hiscore\r\nsecond line\n", "http://127.0.0.1:9/go/hiscore"},
      {"HTTPS://h.invalid/a\n", "HTTPS://h.invalid/a"},
      {"file:///etc/passwd\n", ""},
      {"ftp://h.invalid/\n", ""},
      {"http://h.invalid/a b\n", ""},
      {"", ""},
  };
  // Cleared so that the addresses below come from the file and not from the host set above.
  SetConfig("hiscorehost", "");
  for (const Case& c : cases) {
    WriteFile(scratch_.Path() / "hiscoreserver.txt", c.file);
    EXPECT_EQ(std::string(TLkHiscores(false).GetServerUrl().CStr()), c.url) << c.file;
  }
  EXPECT_TRUE(Contains("hiscoreserver.txt does not hold an http or https URL"));
}

TEST_F(Exchange, MessagesFileFixesLanguageAndFailureText) {
  WriteFile(scratch_.Path() / "hiscore.xml",
            "<hiscore><language>fr</language><defaulterror>Pas de serveur</defaulterror></hiscore>");
  UseScenario("ok");
  TLkHiscores scores(false);
  // The language in hiscore.xml wins over the one set by the program: after asking for "de" the
  // object still reports "fr", and that is what the request carries.
  scores.SetParameter(0, "de");
  EXPECT_EQ(scores.GetLanguage(), TString("fr"));
  scores.RequestCategoryInformation();
  ASSERT_EQ(Poll(scores), 0);
  EXPECT_NE(LastRequest().find("[\"lang\", \"fr\"]"), std::string::npos);
  UseScenario("garbage");
  // A new object is made because the scenario was changed by rewriting the address file. The
  // garbage reply has no text of its own, so the file's default error is shown in place of the
  // built-in one.
  TLkHiscores failing(false);
  failing.RequestCategoryInformation();
  std::string text;
  EXPECT_EQ(Poll(failing, &text), 2);
  EXPECT_EQ(text, "Pas de serveur");
}

// The client library: built from fake_hiscore_library.cpp into folders inside
// the tests' install folder.
class Library : public Exchange {
 protected:
  // An unset variable gives "/tests" instead of building a string from a null pointer.
  static std::string BinFolder() {
    const char* bin = std::getenv("THORNMERE_BIN_DIR");
    return std::string(bin ? bin : "") + "/tests";
  }
  std::string Calls() {
    // Opening a shared library that is already loaded gives the same instance, so the probe sees
    // the calls made through the scores object. Its own handle also keeps the library, and the
    // recorded list, loaded after that object has gone.
    if (!probe_.IsOpen()) probe_.Open(BinFolder() + "/hiscore_full", "lkservlet_stub.so");
    auto calls = probe_.FindFunction<const char* (*)()>("FakeHiscore_Calls");
    return calls ? calls() : "<no library>";
  }
  // Sets what the stub answers from now on. In the test below, status 1 makes the poll fetch the
  // contents and finish, while 7 makes it fail without fetching them.
  void SetReply(int status, const char* reply) {
    if (!probe_.IsOpen()) probe_.Open(BinFolder() + "/hiscore_full", "lkservlet_stub.so");
    probe_.FindFunction<void (*)(int, const char*)>("FakeHiscore_SetReply")(status, reply);
  }
  sys::TLibrary probe_;
};

// Compares the whole list of calls at the end, so each step above it leaves its lines there in
// order, and an added or missing poll changes the expected text.
TEST_F(Library, CallsInOrderWithTheirArguments) {
  UseScenario("ok");
  SetConfig(kSettingGameHandle, "garden");
  SetConfig("lkgamemodename1", "Classic");
  SetConfig("lkgamemodename2", "Zen");
  // Number 3 is missing, and the list of modes stops at the first gap: the library is told of
  // [Classic,Zen] and a count of 2, without this name.
  SetConfig("lkgamemodename4", "Skipped");
  SetConfig("lkgamemedalname1", "Gold");
  {
    TLkHiscores scores(true);
    EXPECT_FALSE(scores.UsesServerLibrary());  // none beside the test programs
    ASSERT_TRUE(scores.LoadServerLibrary((BinFolder() + "/hiscore_full").c_str())) << LogText();
    EXPECT_TRUE(scores.UsesServerLibrary());
    MakePlayer(scores);
    scores.RequestCategoryInformation();
    // No reply has been set yet, so the request is still pending. This poll accounts for the first
    // of the two GetStatus lines that follow the category request.
    EXPECT_EQ(PollOnce(scores), 1);
    SetReply(1, "<hiscore><tables><table table=\"t1\" name=\"One\"/></tables></hiscore>");
    EXPECT_EQ(PollOnce(scores), 0);
    EXPECT_EQ(scores.GetNumCategories(), 1);
    void* first = scores.RequestScores(0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(scores.RequestScores(0), first);  // the library's own value
    SetReply(7, "");
    std::string text;
    EXPECT_EQ(PollOnce(scores, &text), 2);
    EXPECT_EQ(text, "Unable to connect to server. Please try again later.");
    ASSERT_TRUE(scores.Submit("ann_online", "pw", false, 3));
    const TString guid = scores.GetTables().at("Classic").entries[0].guid;
    SetReply(1, "<hiscore><score/></hiscore>");
    bool accepted = false;
    EXPECT_EQ(PollOnce(scores, nullptr, &accepted), 0);
    EXPECT_TRUE(accepted);
    // The same two medals go out again, though the score carried them just before, now with the
    // mode named on Bloom. No poll follows, so this call is the last line of the expected list.
    ASSERT_TRUE(scores.Submit("ann_online", "pw", false, 2));
    EXPECT_EQ(Calls(),
              std::string("CreateLocalServer\n"
                          "SetServerInfo H \"garden\" \"") +
                  kKey +
                  "\" [Classic,Zen] 2 [Gold] 1\n"
                  "RequestCategoryInformation H \"garden\"\n"
                  "GetStatus H\n"
                  "GetStatus H\n"
                  "GetContents H\n"
                  "RequestScores H \"garden\" \"Classic\" \"t1\" null\n"
                  "RequestScores H \"garden\" \"Classic\" \"t1\" null\n"
                  "GetStatus H\n"
                  "SubmitScore H \"garden\" \"Classic\" \"ann_online\" \"pw\" \"" +
                  guid.CStr() + "\" \"2.5\" \"gd\" 50 \"" + kKey +
                  "\" \"<medal name=\"Gold\" per=\"game\"/><medal name=\"Bloom\" per=\"type\"/>\"\n"
                  "GetStatus H\n"
                  "GetContents H\n"
                  "SubmitMedals H \"garden\" \"Classic\" \"ann_online\" \"pw\" \"<medal name=\"Gold\" "
                  "per=\"game\"/><medal name=\"Bloom\" per=\"type\" type=\"Classic\"/>\" \"" +
                  kKey + "\"\n");
  }
  // The destructor frees the server object.
  const std::string calls = Calls();
  // Cuts out the last line: the search starts before the final newline, finds the newline that
  // ends the line before, and the text after it is the last call made.
  EXPECT_EQ(calls.substr(calls.rfind("\n", calls.size() - 2) + 1), "FreeLocalServer H\n");
  EXPECT_TRUE(Requests().empty());  // nothing went over HTTP
}

// With no game handle set, the server object is set up from its definition file: LoadServerDefFile
// follows CreateLocalServer where the test above has SetServerInfo.
TEST_F(Library, DefinitionFileWithoutAGameHandle) {
  TLkHiscores scores(false);
  ASSERT_TRUE(scores.LoadServerLibrary((BinFolder() + "/hiscore_full").c_str()));
  EXPECT_NE(Calls().find("CreateLocalServer\nLoadServerDefFile H\n"), std::string::npos) << Calls();
}

// The library is used as a whole or not at all. One missing function makes loading fail and names
// that function in the log, and the object goes on over HTTP, where the one request proves it.
TEST_F(Library, MissingExportFallsBackToHttp) {
  UseScenario("ok");
  TLkHiscores scores(false);
  EXPECT_FALSE(scores.LoadServerLibrary((BinFolder() + "/hiscore_partial").c_str()));
  EXPECT_TRUE(Contains("lkservlet_stub.so lacks HiscoreServer_GetContents and is not used")) << LogText();
  EXPECT_FALSE(scores.UsesServerLibrary());
  scores.RequestCategoryInformation();
  EXPECT_EQ(Poll(scores), 0);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(Library, OnlyLoadedFromInsideTheInstallFolder) {
  TScratch elsewhere;
  // Copies the complete library, the one that loads in the tests above, so the folder alone can be
  // the cause of the refusal.
  fs::copy_file(BinFolder() + "/hiscore_full/lkservlet_stub.so", elsewhere.Path() / "lkservlet_stub.so");
  TLkHiscores scores(false);
  EXPECT_FALSE(scores.LoadServerLibrary(elsewhere.Path().string().c_str()));
  // This path begins inside the install folder but climbs out of the tests folder by its ".."
  // parts, so comparing the beginning of the text would not be enough. The relative path after it
  // is refused as well.
  EXPECT_FALSE(scores.LoadServerLibrary((BinFolder() + "/../tests/hiscore_full/../..").c_str()));
  EXPECT_FALSE(scores.LoadServerLibrary("hiscore_full"));
  EXPECT_FALSE(scores.UsesServerLibrary());
  EXPECT_TRUE(Contains("only loaded from the install folder")) << LogText();
}

}  // namespace
