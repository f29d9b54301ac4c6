/*
 * Tests the store of named integer counters that scripts and windows share: how a plain name finds
 * its counter, who is told of a change, and what is kept in the preferences. The fixture builds a
 * store from a small XML configuration; tests of saved records first give it real TPrefs on a
 * scratch file. A separate Python tool reads and writes that file from outside, so the record
 * format isn't checked against the store's own code. The store is one global object, destroyed
 * before the next is made and before the preferences go.
 */
#include "game/framework/vars/context_manager.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "tests/engine/files/files_fixture.h"
#include "tests/engine/script/script_support.h"

using namespace files_test;

namespace {

// The settings and the Python tool's command line both take this key, and they must agree or the
// tool can't read what TPrefs wrote.
constexpr const char* kKey = "Gr33nThumbAB";

// The order of the names is the order of the numbers in a record: flowers, day for each phase, and
// coins, money, already_played, hint in the persistent one. A phase ends in an underscore and is
// put straight before the name, giving current_flowers, while its record adds another, giving
// current__data.
const char* const kConfig = R"(<contexts>
  <independent><coins val="7"/><money val="100"/><already_played/><hint val="x"/></independent>
  <game_state><flowers/><day/></game_state>
  <phases><current_/><g1_last_/></phases>
</contexts>)";

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<failed>";
  char chunk[512];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  return pclose(pipe) == 0 ? out : "<failed>";
}

// Every call a listener receives, as "name old new".
struct Recorder : cContextListener {
  std::vector<std::string>* log;
  std::string tag;
  std::function<void()> action;
  explicit Recorder(std::vector<std::string>* l, std::string t = "") : log(l), tag(std::move(t)) {}
  void OnContextChanged(const TString& name, int oldValue, int newValue) override {
    log->push_back(tag + std::string(name.CStr()) + " " + std::to_string(oldValue) + " " +
                   std::to_string(newValue));
    // Runs after the entry is logged, so changes the action makes appear in the log behind the
    // call that caused them.
    if (action) action();
  }
};

class ContextStore : public FilesFixture {
 protected:
  void SetUp() override {
    FilesFixture::SetUp();
    ClearSettings();
    SetConfig(kSettingEncryptionKey, kKey);
    SetConfig(kSettingInstallKey, "gardenhome");
    config_.ParseString(kConfig);
  }
  void TearDown() override {
    // The store goes while its preferences still exist. The source is cleared next because it
    // holds a pointer to this fixture, which dies after the test.
    cContextManager::Destroy();
    cContextManager::SetPrefsSource(nullptr);
    prefs_.reset();
    ClearSettings();
    FilesFixture::TearDown();
  }
  cContextManager& Make(lua_State* L = nullptr) { return *cContextManager::CreateFrom(config_, L); }
  // Real preferences in the scratch folder, player 0 selected.
  TPrefs& UsePrefs() {
    prefs_ = std::make_unique<TPrefs>(true);
    prefs_->SetInt(TString("curuser"), 0, -1, false);
    cContextManager::SetPrefsSource([this] { return prefs_.get(); });
    return *prefs_;
  }
  fs::path PrefsFile() const { return User() / "prefs.dat"; }
  // A record of the file as the independent reader decodes it ('<i' array).
  std::string OracleRecord(const std::string& key) {
    const std::string oracle =
        "/usr/bin/python3 " + thornmere_test::SourceDir() + "/tests/data/files/prefs_oracle.py";
    // Picks the one record's hex and unpacks it as signed 32-bit little-endian numbers, so
    // 05000000ffffffff prints as [5, -1]. A key the file lacks prints nothing, and an empty record
    // prints [].
    const std::string decode =
        "import sys,struct\n"
        "for line in sys.stdin:\n"
        "  p=line.split()\n"
        "  if p[0]=='value' and p[1]=='" +
        key +
        "':\n"
        "    b=bytes.fromhex(p[2]) if len(p)>2 else b''\n"
        "    print(list(struct.unpack('<%di'%(len(b)//4),b)))\n";
    WriteText(mRoot / "decode.py", decode);
    return RunCommand(oracle + " read '" + PrefsFile().string() + "' " + kKey + " | /usr/bin/python3 '" +
                      (mRoot / "decode.py").string() + "'");
  }
  // Writes records with the independent writer: each entry is key and hex.
  void WriteRecords(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string ops = R"([["IKEY", "gardenhome"], ["USER", 0], ["KVPR", "curuser", "0"], ["USER", 1])";
    for (const auto& [key, hex] : records) ops += R"(, ["KVPRHEX", ")" + key + R"(", ")" + hex + R"("])";
    ops += "]";
    WriteText(mRoot / "ops.json", ops);
    ASSERT_NE(RunCommand("/usr/bin/python3 " + thornmere_test::SourceDir() +
                         "/tests/data/files/prefs_oracle.py write '" + PrefsFile().string() + "' " + kKey +
                         " '" + (mRoot / "ops.json").string() + "'"),
              "<failed>");
  }

  TXmlNode config_;
  std::unique_ptr<TPrefs> prefs_;
};

// ---------------------------------------------------------------------------
// Counters and notification

TEST_F(ContextStore, CountersFollowTheLookupRuleAndTellListeners) {
  cContextManager& store = Make();
  store.CreateGameState(TString("current_"));
  store.CreateGameState(TString("g1_last_"));
  store.SetPrefix(TString("current_"), false);
  store.SetNotify(true);
  std::vector<std::string> log;
  Recorder listener(&log);

  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> heard;
    const char* name;
    int value;
  };
  // The cases run in order on one store, and each starts from the values the earlier ones left: x
  // is 5 after the first, y is -4 after the third.
  const std::vector<Case> cases = {
      {"absent name created by SupplyItem, nobody told",
       [&] {
         store.AddListener(TString("flowers"), &listener);
         store.SupplyItem(TString("x"), 5);
       },
       {},
       "x",
       5},
      {"unchanged value is still told",
       [&] {
         store.AddListener(TString("x"), &listener);
         store.SupplyItem(TString("x"), 0);
       },
       {"x 5 5"},
       "x",
       5},
      {"RemoveItem on an absent name gives the negative",
       [&] { EXPECT_TRUE(store.RemoveItem(TString("y"), 4)); },
       {},
       "y",
       -4},
      {"game-state name reads the current prefix's counter",
       [&] { store.SetItemCount(TString("flowers"), 9); },
       {"flowers 0 9"},
       "flowers",
       9},
      {"sums saturate upward",
       [&] {
         store.SetItemCount(TString("x"), INT_MAX - 1);
         // 2147483646 + 2147483647 doesn't fit an int; the sum stops at INT_MAX, and the listener
         // hears the clamped value.
         store.SupplyItem(TString("x"), INT_MAX);
       },
       {"x 5 2147483646", "x 2147483646 2147483647"},
       "x",
       INT_MAX},
      {"differences saturate downward", [&] { store.RemoveItem(TString("y"), INT_MAX); }, {}, "y", INT_MIN},
      {"removing INT_MIN from an absent name saturates",
       [&] { store.RemoveItem(TString("z"), INT_MIN); },
       {},
       "z",
       INT_MAX},
      {"added twice, told once; removed, told never",
       [&] {
         store.AddListener(TString("y"), &listener);
         store.AddListener(TString("y"), &listener);
         store.SetItemCount(TString("y"), 1);
         store.RemoveListener(TString("y"), &listener);
         store.SetItemCount(TString("y"), 2);
       },
       {"y -2147483648 1"},
       "y",
       2},
      {"notify flag clear tells nobody",
       [&] {
         store.SetNotify(false);
         store.SetItemCount(TString("x"), 3);
         store.SetNotify(true);
       },
       {},
       "x",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    c.run();
    EXPECT_EQ(log, c.heard);
    EXPECT_EQ(store.GetCount(TString(c.name)), c.value);
  }
  // The game-state counter lives under the prefix; the other phase is apart.
  EXPECT_EQ(store.GetGameStateCounters().at(TString("current_flowers"))->GetValue(), 9);
  EXPECT_EQ(store.GetGameStateCounters().at(TString("g1_last_flowers"))->GetValue(), 0);
  EXPECT_EQ(store.GetIndependentCounters().count(TString("flowers")), 0u);
}

TEST_F(ContextStore, NotifyAllMatchesThePrefixAnywhereInTheKey) {
  cContextManager& store = Make();
  store.CreateGameState(TString("current_"));
  store.CreateGameState(TString("g1_last_"));
  store.CreateGameState(TString("g1_last_current_"));  // contains "current_" in the middle
  store.SetPrefix(TString("current_"), false);
  std::vector<std::string> log;
  Recorder a(&log, "a:"), b(&log, "b:"), c(&log, "c:");
  // Set before anyone listens, so the only call for coins comes from NotifyAll, which gives the
  // current value as both old and new: 3 3.
  store.SetItemCount(TString("coins"), 3);
  store.AddListener(TString("coins"), &a);
  store.AddListener(TString("flowers"), &b);
  store.SetPrefix(TString("g1_last_"), false);
  // AddListener puts the prefix of the moment before the name, so this listens to g1_last_day and
  // the next one to g1_last_current_day.
  store.AddListener(TString("day"), &c);
  store.SetPrefix(TString("g1_last_current_"), false);
  store.AddListener(TString("day"), &c);
  store.SetPrefix(TString("current_"), false);
  store.NotifyAll();  // the flag is clear: NotifyAll tells anyway
  // The third listener hears once: g1_last_current_day contains current_, g1_last_day doesn't. It
  // gets the bare name day without the prefix, and the independent counter comes before the
  // game-state ones.
  EXPECT_EQ(log, (std::vector<std::string>{"a:coins 3 3", "b:flowers 0 0", "c:day 0 0"}));
}

// Listeners that change the store while they are told.
TEST_F(ContextStore, ListenersMayChangeTheStoreMidWalk) {
  struct Case {
    const char* what;
    // Sets up actions on the three listeners (first, second, third).
    std::function<void(cContextManager&, std::vector<std::unique_ptr<Recorder>>&)> arm;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"first removes the second",
       [](cContextManager& s, auto& r) {
         r[0]->action = [&s, &r] { s.RemoveListener(TString("coins"), r[1].get()); };
       },
       {"0:coins 0 1", "2:coins 0 1"}},
      {"first deletes the second",
       [](cContextManager&, auto& r) { r[0]->action = [&r] { r[1].reset(); }; },
       {"0:coins 0 1", "2:coins 0 1"}},
      {"second removes itself, then the change goes on",
       [](cContextManager& s, auto& r) {
         Recorder* self = r[1].get();
         r[1]->action = [&s, self] { s.RemoveListener(TString("coins"), self); };
       },
       {"0:coins 0 1", "1:coins 0 1", "2:coins 0 1"}},
      {"first adds a fourth, who waits",
       [](cContextManager& s, auto& r) {
         r.push_back(std::make_unique<Recorder>(r[0]->log, "3:"));
         // The vector may move its elements when it grows, but each Recorder stays where it is on
         // the heap, so this pointer holds. The fourth joins the list in mid walk and isn't told
         // of the change under way.
         Recorder* late = r[3].get();
         r[0]->action = [&s, late] { s.AddListener(TString("coins"), late); };
       },
       {"0:coins 0 1", "1:coins 0 1", "2:coins 0 1"}},
      {"first reloads the store: later ones dropped",
       [](cContextManager& s, auto& r) { r[0]->action = [&s] { s.LoadUserData(); }; },
       {"0:coins 0 1"}},
      {"first moves the prefix",
       [](cContextManager& s, auto& r) { r[0]->action = [&s] { s.SetPrefix(TString("g1_last_"), true); }; },
       {"0:coins 0 1", "1:coins 0 1", "2:coins 0 1"}},
      {"second changes the counter again (nested)",
       [](cContextManager& s, auto& r) {
         // The second sets coins to 2 while 0 to 1 is still being told. The inner change runs
         // through all three listeners first; then the outer walk goes on and the third gets 0 1
         // last, although the counter is already 2. The flag stops the second from answering its
         // own change; it is shared because std::function copies its lambda.
         auto once = std::make_shared<bool>(false);
         r[1]->action = [&s, once] {
           if (*once) return;
           *once = true;
           s.SetItemCount(TString("coins"), 2);
         };
       },
       {"0:coins 0 1", "1:coins 0 1", "0:coins 1 2", "1:coins 1 2", "2:coins 1 2", "2:coins 0 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cContextManager& store = Make();
    store.CreateGameState(TString("current_"));
    store.SetPrefix(TString("current_"), false);
    // Set while the flag is clear and before anyone listens, so the cases all begin at 0 and
    // nothing is logged for it.
    store.SetItemCount(TString("coins"), 0);
    store.SetNotify(true);
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 3; ++i) {
      recorders.push_back(std::make_unique<Recorder>(&log, std::to_string(i) + ":"));
      store.AddListener(TString("coins"), recorders.back().get());
    }
    c.arm(store, recorders);
    store.SetItemCount(TString("coins"), 1);
    EXPECT_EQ(log, c.heard);
    // The actions refer to the store about to be destroyed. One case has deleted its second
    // recorder, hence the null test.
    for (auto& r : recorders)
      if (r) r->action = nullptr;
    // The recorders go after the store here, so a listener's destructor must cope with counters
    // that no longer exist.
    cContextManager::Destroy();
  }
}

TEST_F(ContextStore, DyingListenerLeavesEveryCounter) {
  cContextManager& store = Make();
  store.SetNotify(true);
  std::vector<std::string> log;
  {
    Recorder gone(&log);
    store.AddListener(TString("coins"), &gone);
    store.AddListener(TString("money"), &gone);
  }
  // The listener is dead by now. If its destructor had not taken it off both counters, these
  // changes would call an object that no longer exists.
  store.SetItemCount(TString("coins"), 1);
  store.SetItemCount(TString("money"), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(store.GetIndependentCounters().at(TString("coins"))->GetListeners().empty());
}

// ---------------------------------------------------------------------------
// Records in real preferences

TEST_F(ContextStore, RecordsAreLittleEndianInt32Arrays) {
  UsePrefs();
  cContextManager& store = Make();
  store.LoadUserData();
  store.SetPrefix(TString("current_"), false);
  store.SetItemCount(TString("flowers"), -2);
  store.SetItemCount(TString("day"), 70000);
  store.SetItemCount(TString("coins"), INT_MIN);
  store.SaveGameState(TString("current_"));
  store.SavePersistent();
  EXPECT_EQ(OracleRecord("current__data"), "[-2, 70000]\n");
  // In order: coins as set, money at its configured 100, then 0 for already_played, which has no
  // val, and for hint, whose val is no number.
  EXPECT_EQ(OracleRecord("persistent_data"), "[-2147483648, 100, 0, 0]\n");
}

TEST_F(ContextStore, LoadUserDataReadsShortLongAndMissingRecords) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> records;
    int flowers, day, g1Day, coins, money;
  };
  // Records are hex of little-endian numbers, 05000000 being 5 and ffffffff -1. The third number
  // of persistent_data is already_played: at 0, or with no record, the stored coins and money are
  // passed over for the configured 7 and 100, even where the record holds 3 and 4.
  const std::vector<Case> cases = {
      {"full records, played",
       {{"current__data", "05000000ffffffff"},
        {"g1_last__data", "0000000009000000"},
        {"persistent_data", "03000000040000000100000000000000"}},
       5,
       -1,
       9,
       3,
       4},
      {"short record: missing entries are 0",
       {{"current__data", "05000000"}, {"persistent_data", "030000000400000001000000"}},
       5,
       0,
       0,
       3,
       4},
      {"long record: the known names load, the rest is left",
       {{"current__data", "010000000200000003000000"},
        {"persistent_data", "0300000004000000010000000000000001000000"}},
       1,
       2,
       0,
       3,
       4},
      {"not played: configured values",
       {{"persistent_data", "03000000040000000000000000000000"}},
       0,
       0,
       0,
       7,
       100},
      {"nothing stored", {}, 0, 0, 0, 7, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRecords(c.records);
    // The file is written first and a new TPrefs made after it, so no case works on the
    // preferences of the one before.
    UsePrefs();
    cContextManager& store = Make();
    store.LoadUserData();
    // LoadUserData leaves g1_last_ as the prefix, so the first day read is g1_last_day; the other
    // game-state values need the switch to current_.
    EXPECT_EQ(store.GetPrefix(), TString("g1_last_"));
    EXPECT_EQ(store.GetCount(TString("day")), c.g1Day);
    store.SetPrefix(TString("current_"), false);
    EXPECT_EQ(store.GetCount(TString("flowers")), c.flowers);
    EXPECT_EQ(store.GetCount(TString("day")), c.day);
    EXPECT_EQ(store.GetCount(TString("coins")), c.coins);
    EXPECT_EQ(store.GetCount(TString("money")), c.money);
    cContextManager::Destroy();
  }
}

TEST_F(ContextStore, SetPrefixWithMoveCarriesValuesAndListeners) {
  UsePrefs();
  cContextManager& store = Make();
  store.LoadUserData();
  store.SetPrefix(TString("current_"), false);
  store.SetItemCount(TString("flowers"), 4);
  store.SaveGameState(TString("current_"));
  store.SetNotify(true);
  std::vector<std::string> log;
  Recorder listener(&log);
  store.AddListener(TString("flowers"), &listener);
  store.SetItemCount(TString("flowers"), 11);  // live, unsaved

  // The move takes the live 11 and the listener to g1_last_flowers, while current_flowers falls
  // back to the 4 last saved and keeps no listener.
  store.SetPrefix(TString("g1_last_"), true);
  EXPECT_EQ(store.GetPrefix(), TString("g1_last_"));
  EXPECT_EQ(store.GetCount(TString("flowers")), 11);
  const auto& counters = store.GetGameStateCounters();
  EXPECT_EQ(counters.at(TString("current_flowers"))->GetValue(), 4);  // back to its saved record
  EXPECT_TRUE(counters.at(TString("current_flowers"))->GetListeners().empty());
  log.clear();
  store.SupplyItem(TString("flowers"), 1);
  EXPECT_EQ(log, std::vector<std::string>{"flowers 11 12"});

  // Moving onto the current prefix changes nothing.
  store.SetPrefix(TString("g1_last_"), true);
  // Were the move done from the prefix onto itself, the fall back to the saved record would lose
  // the 12, and the listener could be entered twice.
  EXPECT_EQ(store.GetCount(TString("flowers")), 12);
  EXPECT_EQ(counters.at(TString("g1_last_flowers"))->GetListeners().size(), 1u);
}

// ---------------------------------------------------------------------------
// Script globals

TEST_F(ContextStore, GlobalsWorkWhileTheStoreLives) {
  script_test::BareState state;
  lua_State* L = state.L;
  cContextManager& store = Make(L);
  // Only current_ gets its counters; the script's later read under g1_last_ finds none and yields
  // 0.
  store.CreateGameState(TString("current_"));
  store.SetPrefix(TString("current_"), false);
  ASSERT_EQ(
      script_test::RunLua(L,
                          "SupplyItem('coins', 2.9); SupplyItem('coins', -1.9)\n"
                          "r = RemoveItem('money', 1)\n"
                          "SetItemCount('flowers', '12')\n"
                          "c = GetCount('coins'); f = GetCount('flowers')\n"
                          "RaiseItemCount('level', 2); RaiseItemCount('level', 1); up = GetCount('level')\n"
                          "RaiseItemCount('flowers', 13); more = GetCount('flowers')\n"
                          "RaiseItemCount('flowers', 2); more2 = GetCount('flowers')\n"
                          "SetPrefix('g1_last_', false); g = GetCount('flowers')\n"),
      "");
  // A raise never lowers: 2 then 1 leaves 2; 13 over 12 raises.
  EXPECT_EQ(script_test::Global(L, "up"), "2");
  EXPECT_EQ(script_test::Global(L, "more"), "13");
  EXPECT_EQ(script_test::Global(L, "more2"), "13");
  EXPECT_EQ(script_test::Global(L, "c"), "1");  // 2.9 adds 2, -1.9 adds -1
  EXPECT_EQ(script_test::Global(L, "r"), "true");
  EXPECT_EQ(script_test::Global(L, "f"), "12");
  EXPECT_EQ(script_test::Global(L, "g"), "0");
  EXPECT_EQ(store.GetPrefix(), TString("g1_last_"));
  cContextManager::Destroy();
  EXPECT_EQ(cContextManager::GetInstance(), nullptr);
  // The global functions would call into a store that is gone, so Destroy has to take each of them
  // out of the script.
  for (const char* name :
       {"SupplyItem", "RemoveItem", "GetCount", "SetItemCount", "RaiseItemCount", "SaveItems", "SetPrefix"})
    EXPECT_EQ(script_test::Global(L, name), "<nil>") << name;
  // Destroy again, and after the script closed, does nothing.
  Make(L);
  // The script dies before its store, so Destroy must not touch the closed state to remove the
  // globals. The second Destroy finds no store.
  state.Close();
  cContextManager::Destroy();
  cContextManager::Destroy();
}

TEST_F(ContextStore, MissingListsAreEmptyAndLogged) {
  TXmlNode partial;
  partial.ParseString(R"(<contexts><independent><a val="3"/></independent></contexts>)");
  cContextManager& store = *cContextManager::CreateFrom(partial, nullptr);
  EXPECT_TRUE(store.GetGameStateNames().empty());
  EXPECT_TRUE(store.GetPhaseNames().empty());
  store.LoadUserData();  // no preferences: every record missing
  EXPECT_EQ(store.GetCount(TString("a")), 3);
  EXPECT_TRUE(Contains("\"game_state\" is missing"));
}

}  // namespace

namespace {

// The shipped configuration parses into the lists the game relies on.
TEST_F(ContextStore, ShippedConfigurationLoads) {
  fs::create_directories(mRoot / "assets" / "config");
  fs::copy_file(thornmere_test::SourceDir() + "/assets/config/contexts.xml",
                mRoot / "assets" / "config" / "contexts.xml");
  BuildFileIndex();
  cContextManager& store = *cContextManager::Create();
  // The lists are compared in order: the six phases here, then g1_q1_ to g5_q6_, 5 x 6 = 30, so 36
  // in all.
  std::vector<TString> phases = {TString("current_"), TString("g1_last_"), TString("g2_last_"),
                                 TString("g3_last_"), TString("g4_last_"), TString("g5_last_")};
  // The start of each quest of the gardens' board lines (six in each).
  for (int garden = 1; garden <= 5; ++garden)
    for (int quest = 1; quest <= 6; ++quest) phases.push_back(TString::Format("g%d_q%d_", garden, quest));
  EXPECT_EQ(store.GetPhaseNames(), phases);
  EXPECT_FALSE(store.GetGameStateNames().empty());
  store.LoadUserData();
  EXPECT_EQ(store.GetCount(TString("already_played")), 0);
  EXPECT_EQ(store.GetCount(TString("curr_garden")), 1);
}

}  // namespace
