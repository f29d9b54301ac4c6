// EngineMain run in-process with a test main function: an install folder and
// data folders of the test's own, events from a scripted source, drawing on
// a recording device and time on a manual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/command_line.h"
#include "engine/entry/engine_main.h"
#include "engine/platform/gamestate.h"
#include "engine/services/hosting/html_host.h"
#include "engine/sys/posix/single_instance.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "tests/support/engine_scope.h"
#include "tests/support/fake_embed_provider.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty text, so a missing log shows up as a failed search in
// a test and not as an exception.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent folders are made first because an ofstream doesn't create them. The temporary stream
// is closed at the end of the statement, so the text is on disk before the engine starts.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A spreadsheet file of one label.
std::string StringFile(const std::string& label, const std::string& text) {
  // Label and text go in without escaping, so callers must pass text free of markup characters.
  return "<Workbook><Worksheet><Table><Row><Cell><Data>" + label + "</Data></Cell><Cell><Data>" + text +
         "</Data></Cell></Row></Table></Worksheet></Workbook>";
}

// Each test gets its own folder tree, environment, clock and event source, and EngineMain is
// called directly through Run. The engine and its singletons exist just while the main function
// runs, so tests copy what they need into locals inside the lambda and compare after Run returns.
class EngineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("entry");
    install_ = root_ / "install";
    fs::create_directories(install_ / "assets");
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "run");
    fs::create_directories(root_ / "start");
    // The data folders and the single-instance lock are looked up through these variables.
    // Pointing them into the tree keeps the tests away from the real folders of the account and
    // from a running copy's lock.
    SaveEnv("XDG_DATA_HOME", (root_ / "data").string());
    SaveEnv("XDG_RUNTIME_DIR", (root_ / "run").string());
    oldCwd_ = fs::current_path();
    // The engine starts from a folder that is neither the install nor the data folder, so a test
    // can tell the start folder from the one the engine switches to.
    fs::current_path(root_ / "start");
    scope_.UseRecordingDevice(nullptr, nullptr);
    options_.installFolder = install_.string();
    options_.messageSource = &source_;
    options_.platform.time = &clock_;
    // Sleeping moves the manual clock instead of blocking. A loop that sleeps until a time is
    // reached therefore ends at once in real time; without this the clock would stand still and
    // the loop would spin forever.
    options_.platform.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
    options_.platform.startTime = 1234;
  }
  void TearDown() override {
    // The log is let go of before its folder is deleted below.
    SetLogDirectory(nullptr);
    // The process has to leave the tree before it's removed: with a deleted working folder, the
    // next SetUp's call to current_path would throw.
    fs::current_path(oldCwd_);
    for (const auto& [name, value] : savedEnv_) {
      // An empty variable and an absent one are different states, so the flag decides between
      // setting the old value and removing the name.
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // The overload with an error code doesn't throw, so a file that can't be deleted doesn't fail
    // a test that has passed.
    std::error_code error;
    fs::remove_all(root_, error);
    ClearSettings();
  }
  // Call this once per name: a second call would save the test's own value as the old one, and
  // TearDown would restore that. The old text is copied before setenv, which may invalidate the
  // pointer from getenv.
  void SaveEnv(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    savedEnv_[name] = {old ? old : "", old != nullptr};
    setenv(name.c_str(), value.c_str(), 1);
  }
  // The folder for the default publisher and title. Tests that change either one build their own
  // path.
  fs::path UserFolder() const { return root_ / "data" / "Larkspan" / "Thornmere"; }
  std::string Log() const { return ReadText(UserFolder() / "logfile.txt"); }

  // Runs the engine; the main function sees it started.
  int Run(const char* line, const TGameMainFunction& main) { return EngineMain(line, main, options_); }

  fs::path root_, install_, oldCwd_;
  // For each name, the old value and whether the variable was set at all.
  std::map<std::string, std::pair<std::string, bool>> savedEnv_;
  // options_ keeps plain pointers to the clock and to the event source, so both have to live as
  // long as a run does. As members of the same fixture, they do.
  TManualTimeSource clock_{0};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
};

TEST_F(EngineStart, SettingsComeInOrderAndStartUpWritesItsOwn) {
  // The game's fixed settings, before the engine exists.
  SetConfig("gamename", "thornmere");
  // This value loses twice: the engine's default replaces it, and the settings file's 7 replaces
  // that.
  SetConfig("texturememorymax", "314572800");
  SetConfig("fromgame", "game");
  SetConfig("shared", "game");
  // Each entry meets a rival from another source, apart from fromfile: shared and texturememorymax
  // were set by the game, cmd comes again on the command line, and gamename must give way to the
  // title.
  WriteText(install_ / "assets" / "settings.xml",
            "<settings><shared>file</shared><fromfile>file</fromfile><texturememorymax>7</texturememorymax>"
            "<gamename>Other</gamename><cmd>file</cmd></settings>");
  std::map<std::string, std::string> seen;
  bool ran = false;
  // The line mixes the accepted forms: a switch with its value as the next argument, a switch
  // joined to its value by "=", a bare switch that becomes "1", and an options list split at "&".
  const int status = Run("--cheat C0DE -url=http://example.org/get --stringtest options=cmd=line&extra=1",
                         [&](TPlatform* platform, const char* line) {
                           ran = platform == TPlatform::GetInstance() && TEngine::GetInstance() != nullptr;
                           EXPECT_STREQ(line,
                                        "--cheat C0DE -url=http://example.org/get --stringtest "
                                        "options=cmd=line&extra=1");
                           // The settings are copied out as plain strings because shutdown clears
                           // them before Run returns.
                           for (const auto& [key, value] : GetAllSettings()) seen[key.CStr()] = value.CStr();
                           return 0;
                         });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ran);
  // Just the listed keys are compared, so the engine may hold further settings without failing the
  // test.
  const std::map<std::string, std::string> expected = {
      {"fromgame", "game"},
      {"shared", "file"},         // the settings file over the game's
      {"fromfile", "file"},       //
      {"texturememorymax", "7"},  // the file over the engine's default over the game's
      {"memorymax", "100000000"},
      {"gamename", "thornmere"},  // the title over the file's
      {"cmd", "line"},            // the command line over the file
      {"extra", "1"},
      {"cheatcode", "C0DE"},
      {"downloadurl", "http://example.org/get"},
      {"stringtest", "1"},
      {"version", "0.1.0.0"},
      {"buildtag", "thornmere"},
      {"postsettingsparam", "?game=thornmere"},
      {"installkey", fs::weakly_canonical(install_).string()},
      {"startupdir", fs::weakly_canonical(root_ / "start").string()},
  };
  // Indexing creates an empty string for a key that was never set, so a missing setting is
  // reported as a mismatch under its own name.
  for (const auto& [key, value] : expected) EXPECT_EQ(seen[key], value) << key;
  // The id has no fixed value to compare with, so it only has to be there and the metrics id has
  // to repeat it.
  EXPECT_FALSE(seen["computerid"].empty());
  EXPECT_EQ(seen["postmetricsid"], seen["computerid"]);
  // Shutdown leaves no settings and no engine behind.
  EXPECT_TRUE(GetAllSettings().empty());
  EXPECT_EQ(TEngine::GetInstance(), nullptr);
  EXPECT_EQ(TPlatform::GetInstance(), nullptr);
  EXPECT_NE(Log().find("thornmere, version 0.1.0.0."), std::string::npos);
}

TEST_F(EngineStart, TitleNamesTheDataFolderAndTheLog) {
  // The flag separates a gamename that was never set from one set to empty text; the two lead to
  // different titles.
  struct Case {
    bool set;
    const char* gamename;
    const char* title;
    const char* folder;
  };
  const Case cases[] = {
      {true, "thornmere", "thornmere", "Thornmere"},  // the players' folder keeps its spelling
      {true, "Bramble Hill", "Bramble Hill", "Bramble Hill"},
      {false, "", "Thornmere", "Thornmere"},  // the version block's product name
      {true, "", "Cobbleway Application", "Cobbleway Application"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The third case needs gamename to be absent, so nothing may be left from the case before.
    ClearSettings();
    if (c.set) SetConfig("gamename", c.gamename);
    std::string title;
    EXPECT_EQ(Run("",
                  [&](TPlatform*, const char*) {
                    title = TEngine::GetInstance()->GetTitle().CStr();
                    return 0;
                  }),
              0);
    EXPECT_EQ(title, c.title);
    // Title and folder can differ in spelling: for "thornmere" the log is looked for in the folder
    // "Thornmere", while the line inside it must start with the lower-case title.
    const fs::path folder = root_ / "data" / "Larkspan" / c.folder;
    EXPECT_NE(ReadText(folder / "logfile.txt").find(std::string(c.title) + ", version"), std::string::npos);
  }
}

// File names beginning with "strings" are picked up from the user and common folders. The file
// mystrings.xml fails on its beginning, and strings_deep.xml lies in a subfolder, which isn't
// searched.
TEST_F(EngineStart, StringFilesOfTheDataFoldersJoinTheTable) {
  WriteText(install_ / "assets" / "strings.xml", StringFile("base", "from assets"));
  WriteText(UserFolder() / "strings_extra.xml", StringFile("extra", "x"));
  WriteText(UserFolder() / "mystrings.xml", StringFile("mine", "x"));
  WriteText(UserFolder() / "sub" / "strings_deep.xml", StringFile("deep", "x"));
  WriteText(root_ / "data" / "Larkspan" / "common" / "Thornmere" / "stringsCommon.xml",
            StringFile("common", "x"));
  std::map<std::string, bool> has;
  Run("", [&](TPlatform*, const char*) {
    TStringTable* table = TEngine::GetInstance()->GetStringTable();
    EXPECT_EQ(table, GetStringTable());
    // The table is asked while the engine is alive, and the answers are kept for the comparison
    // after shutdown.
    for (const char* label : {"base", "extra", "mine", "deep", "common"}) has[label] = table->Has(label);
    return 0;
  });
  const std::map<std::string, bool> expected = {
      {"base", true}, {"extra", true}, {"mine", false}, {"deep", false}, {"common", true}};
  EXPECT_EQ(has, expected);
}

// A settings file cut off inside a closing tag and a string file that isn't XML must not stop the
// start: the main function runs, the status is 0 and the command line still takes effect.
TEST_F(EngineStart, MissingAndBrokenFilesStillStart) {
  WriteText(install_ / "assets" / "settings.xml", "<settings><a>1</a");
  WriteText(install_ / "assets" / "strings.xml", "\x01\x02 not a workbook");
  bool ran = false;
  EXPECT_EQ(Run("options=b=2",
                [&](TPlatform*, const char*) {
                  ran = true;
                  EXPECT_EQ(GetConfig("b"), TString("2"));
                  return 0;
                }),
            0);
  EXPECT_TRUE(ran);
}

TEST_F(EngineStart, GameStateKnowsTheCommandLineAndFoldersAndScriptsSeeIt) {
  std::map<std::string, std::string> state;
  Run("--multiple options=q=1", [&](TPlatform*, const char*) {
    TGameState* gs = TGameState::GetInstance();
    // The game state is read inside the run, since the platform and engine are gone afterwards.
    for (const char* key : {"cmdline", "commondatadir", "userdatadir"}) state[key] = gs->GetState(key).CStr();
    return 0;
  });
  // The state holds the whole line as it was passed, not the settings parsed from it.
  EXPECT_EQ(state["cmdline"], "--multiple options=q=1");
  EXPECT_EQ(state["userdatadir"], UserFolder().string());
  EXPECT_EQ(state["commondatadir"], (root_ / "data" / "Larkspan" / "common" / "Thornmere").string());
}

// The start-up connects the close listeners to the main window: a close
// request closes and flags an open page in the window procedure, before the
// request is recorded for the game.
TEST_F(EngineStart, CloseRequestTearsDownAnOpenPage) {
  // The provider is declared outside the run, so it outlives the page and its window list can
  // still be examined at the end.
  thornmere_test::TFakeEmbedProvider provider;
  provider.Install();
  bool shown = false, closed = false;
  Run("--multiple", [&](TPlatform* platform, const char*) {
    THTMLHost page("https://example.invalid/");
    shown = page.Show(true, true, 10, 10, "Cancel", 0);
    sys::NativeMessage close;
    close.type = sys::MessageType::kClose;
    // The request goes straight to the window procedure, not through the scripted source, so its
    // effect can be checked as soon as the call returns.
    platform->GetEventPump().WindowProc(close);
    // This is read while the page object still exists, which proves that the close request closed
    // it and not the page's destructor.
    closed = page.IsClosed() && !page.IsShown();
    return 0;
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(provider.windows.empty());
}

// The second round would fail if the first left behind a singleton or other state that blocks a
// start.
TEST_F(EngineStart, RunsTwiceInOneProcess) {
  for (int round = 0; round < 2; ++round) {
    // The name is set in each round because the shutdown of the round before has cleared all
    // settings.
    SetConfig("gamename", "thornmere");
    int calls = 0;
    EXPECT_EQ(Run("--multiple",
                  [&](TPlatform* platform, const char*) {
                    ++calls;
                    TEngine* engine = TEngine::GetInstance();
                    EXPECT_NE(engine->GetWindowManager(), nullptr);
                    EXPECT_EQ(engine->GetWindowManager(), TWindowManager::GetInstance());
                    EXPECT_NE(engine->GetAssetManager(), nullptr);
                    EXPECT_EQ(&engine->GetTaskList(), &platform->GetTaskList());
                    engine->InitDisplay(1024, 768, false);
                    int w = 0, h = 0;
                    // The variables start with values that differ from the expected ones, so the
                    // check passes only if GetDisplayMode writes all three.
                    bool full = true;
                    platform->GetDisplayMode(&w, &h, &full);
                    EXPECT_EQ(w, 1024);
                    EXPECT_EQ(h, 768);
                    EXPECT_FALSE(full);
                    // A restore listener is owned by the list.
                    struct Listener : TTask {
                      bool Run() override { return true; }
                    };
                    // The engine takes the raw pointer over, so the test must not delete it.
                    engine->AddRestoreListener(new Listener());
                    return 0;
                  }),
              0);
    EXPECT_EQ(calls, 1);
  }
}

// With -wnd= the run returns 255 before the main function is called and before a log file is made.
TEST_F(EngineStart, HostWindowSwitchEndsAtOnce) {
  bool ran = false;
  EXPECT_EQ(Run("-wnd=1a2b",
                [&](TPlatform*, const char*) {
                  ran = true;
                  return 0;
                }),
            255);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(fs::exists(UserFolder() / "logfile.txt"));
}

TEST_F(EngineStart, SecondCopyAsksTheFirstToComeForwardAndEnds) {
  // The key must be spelled exactly as the engine builds it, with the resolved install path, or
  // the two copies would take different locks and never meet.
  const std::string key = fs::weakly_canonical(install_).string() + "/thornmere";
  const std::string lockFolder = (root_ / "run").string();
  std::unique_ptr<sys::SingleInstance> first;
  // An ASSERT and not an EXPECT, because the thread below uses the lock object and must not start
  // without it.
  ASSERT_EQ(sys::SingleInstance::Acquire(lockFolder, key, &first, nullptr),
            sys::SingleInstance::Outcome::kFirst);
  // Both flags are shared between the test's thread and the answering one, hence atomic.
  std::atomic<bool> asked{false}, stop{false};
  // Run blocks this thread, so a second one has to play the first copy and poll for the raise
  // request while the engine starts.
  std::thread answer([&] {
    while (!stop && !asked) {
      if (first->PollRaiseRequests(nullptr)) asked = true;
      std::this_thread::yield();
    }
  });
  bool ran = false;
  const int status = Run("", [&](TPlatform*, const char*) {
    ran = true;
    return 0;
  });
  // Setting stop ends the loop even if no request ever came, so a failing test reports its result
  // and doesn't hang in join.
  stop = true;
  answer.join();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(fs::exists(UserFolder() / "logfile.txt"));  // no file of ours was made
  // "--multiple" runs beside it.
  EXPECT_EQ(Run("--multiple",
                [&](TPlatform*, const char*) {
                  ran = true;
                  return 0;
                }),
            0);
  EXPECT_TRUE(ran);
  // Once the first copy is gone, a start runs.
  first.reset();
  // Set back to false, since the run before left it true and would hide a start that never reached
  // the main function.
  ran = false;
  Run("", [&](TPlatform*, const char*) {
    ran = true;
    return 0;
  });
  EXPECT_TRUE(ran);
}

// The program's arguments, joined as its main function joins them: a value
// keeps its blanks and its text, whatever switch it looks like, and no quote
// enters a key; the publisher of the settings file or the command line names
// the data folders.
TEST_F(EngineStart, ArgumentsKeepTheirTextAndSwitchesAreWholeArguments) {
  // The folder's name contains a blank, so the -wd case also shows that a path with a blank
  // arrives whole.
  fs::create_directories(root_ / "my game" / "assets");
  struct Case {
    std::vector<std::string> argv;  // after the program's name
    const char* settingsFile;       // the install's settings.xml, or none
    bool otherCopy;                 // another copy holds the single-instance lock
    std::map<std::string, std::string> settings;
    const char* publisher;  // the data folders' publisher folder
    fs::path workingFolder;
    const char* logged;
  };
  // Paths are resolved because current_path reports a resolved one; with a symbolic link above the
  // scratch folder, the plain path would compare unequal.
  const fs::path myGame = fs::weakly_canonical(root_ / "my game");
  const fs::path install = fs::weakly_canonical(install_);
  // Several values contain text that looks like a switch, such as "-wnd=1" inside a URL. If it
  // were taken as a switch, the run would end with 255 and not reach the main function. The last
  // case offers "../away" as publisher, which is refused and logged, so the data stays under
  // "Larkspan".
  const Case cases[] = {
      {{"options=msg=hello world"}, nullptr, false, {{"msg", "hello world"}}, "Larkspan", install, nullptr},
      {{"options=a=1&b=x y", "c=3"},
       nullptr,
       false,
       {{"a", "1"}, {"b", "x y"}, {"c", "3"}},
       "Larkspan",
       install,
       nullptr},
      {{"-url=http://h/?q=-wnd=1"},
       nullptr,
       false,
       {{"downloadurl", "http://h/?q=-wnd=1"}},
       "Larkspan",
       install,
       nullptr},
      {{"--cheat", "two words", "options=note=-wnd=1"},
       nullptr,
       false,
       {{"cheatcode", "two words"}, {"note", "-wnd=1"}},
       "Larkspan",
       install,
       nullptr},
      // The guard stays: the copy asks the other to come forward and ends.
      {{"options=note=--multiple"}, nullptr, true, {}, "Larkspan", install, nullptr},
      {{"-wd=" + (root_ / "my game").string()},
       nullptr,
       false,
       {},
       "Larkspan",
       myGame,
       "Switching current directory to: "},
      {{"options=publisher=Quill"}, nullptr, false, {{"publisher", "Quill"}}, "Quill", install, nullptr},
      {{},
       "<settings><publisher>Inkwell</publisher></settings>",
       false,
       {{"publisher", "Inkwell"}},
       "Inkwell",
       install,
       nullptr},
      {{"options=publisher=Quill"},
       "<settings><publisher>Inkwell</publisher></settings>",
       false,
       {{"publisher", "Quill"}},
       "Quill",
       install,
       nullptr},
      {{"options=publisher=../away"}, nullptr, false, {}, "Larkspan", install, "is not a plain folder name"},
  };
  const std::string key = install.string() + "/thornmere";
  for (const Case& c : cases) {
    // The pointers refer to the strings of the case itself, which stay in place for the whole loop
    // body.
    std::vector<const char*> argv = {"thornmere"};
    for (const std::string& arg : c.argv) argv.push_back(arg.c_str());
    const std::string line = JoinCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(line);
    ClearSettings();
    // The engine changes the working folder during a run, so each case is put back to the same
    // starting point.
    fs::current_path(root_ / "start");
    // A settings file from an earlier case would add its publisher to this one. Removing a file
    // that isn't there is no error.
    fs::remove(install_ / "assets" / "settings.xml");
    if (c.settingsFile) WriteText(install_ / "assets" / "settings.xml", c.settingsFile);
    std::unique_ptr<sys::SingleInstance> first;
    std::atomic<bool> asked{false}, stop{false};
    std::thread answer;
    if (c.otherCopy) {
      // The lock is taken before the thread starts, so a failure here returns with no running
      // thread; destroying a joinable one would end the process.
      ASSERT_EQ(sys::SingleInstance::Acquire((root_ / "run").string(), key, &first, nullptr),
                sys::SingleInstance::Outcome::kFirst);
      answer = std::thread([&] {
        while (!stop && !asked) {
          if (first->PollRaiseRequests(nullptr)) asked = true;
          std::this_thread::yield();
        }
      });
    }
    bool ran = false, quoteInAKey = false;
    std::map<std::string, std::string> seen;
    std::string userFolder, workingFolder;
    const int status = Run(line.c_str(), [&](TPlatform*, const char*) {
      ran = true;
      for (const auto& [name, value] : GetAllSettings()) {
        seen[name.CStr()] = value.CStr();
        // A quote in a key would mean that the quoting added when the arguments were joined had
        // leaked into the parsed settings.
        quoteInAKey = quoteInAKey || std::string(name.CStr()).find('"') != std::string::npos;
      }
      userFolder = TEngine::GetInstance()->GetUserFolder().CStr();
      workingFolder = fs::current_path().string();
      return 0;
    });
    stop = true;
    // The thread was started just for the case with another copy, and join on an empty thread
    // object would throw.
    if (answer.joinable()) answer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ran, !c.otherCopy);
    EXPECT_EQ(asked.load(), c.otherCopy);
    // Without a run there are no settings, folders or log to compare.
    if (!ran) continue;
    EXPECT_FALSE(quoteInAKey);
    for (const auto& [name, value] : c.settings) EXPECT_EQ(seen[name], value) << name;
    const fs::path expectedFolder = root_ / "data" / c.publisher / "Thornmere";
    EXPECT_EQ(userFolder, expectedFolder.string());
    EXPECT_EQ(workingFolder, c.workingFolder.string());
    const std::string log = ReadText(expectedFolder / "logfile.txt");
    EXPECT_NE(log.find("version"), std::string::npos) << "the log is in the publisher's folder";
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // The next case may log to another publisher's folder, so the log is detached from this one
    // first.
    SetLogDirectory(nullptr);
  }
}

TEST_F(EngineStart, TestHookOnlyFromTheInstallFolderReplacesTheLine) {
  // THORNMERE_BIN_DIR must be set for this test, because the built hook libraries are copied from
  // below it.
  const fs::path hooks = fs::path(getenv("THORNMERE_BIN_DIR")) / "tests" / "entry_hooks";
  struct Case {
    const char* variant;
    fs::path where;
    bool replaced;
    const char* logged;
  };
  // The same library is placed in three folders and counts in the install folder alone. The last
  // case has a library without the expected export: the line stays as given and the log says why.
  const Case cases[] = {
      {"replace", install_, true, nullptr},
      {"replace", UserFolder(), false, nullptr},
      {"replace", root_ / "start", false, nullptr},  // the working folder at start
      {"nohook", install_, false, "has no TestHook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where.string() + " " + c.variant);
    // All three places are emptied first, so a library left by an earlier case can't be the one
    // that is found.
    for (const fs::path& folder : {install_, UserFolder(), root_ / "start"})
      fs::remove(folder / "lkHarness.so");
    fs::create_directories(c.where);
    fs::copy_file(hooks / c.variant / "lkHarness.so", c.where / "lkHarness.so");
    std::string line, hooked;
    // The given line sets hooked to 0 and the hook's own line sets it to 1, so the setting tells
    // which of the two was parsed. The line passed to the main function must agree with it.
    Run("--multiple options=hooked=0", [&](TPlatform*, const char* given) {
      line = given;
      hooked = GetConfig("hooked").CStr();
      return 0;
    });
    EXPECT_EQ(hooked, c.replaced ? "1" : "0");
    EXPECT_EQ(line, c.replaced ? "options=hooked=1&from=hook" : "--multiple options=hooked=0");
    if (c.logged) {
      EXPECT_NE(Log().find(c.logged), std::string::npos);
    }
  }
}

// The exit upload runs after the handlers have finished (and written their
// files), gets the deadline on the engine's clock, and a hook that stalls
// is given up on at that deadline: shutdown completes.
TEST_F(EngineStart, ExitUploadStopsAtTheDeadline) {
  // The handler and the upload hook both append to this one string, which turns their relative
  // order into a plain comparison.
  std::string order;
  struct Recorder : TGameStateHandler {
    explicit Recorder(std::string* order) : order_(order) {}
    // The destructor leaves a mark as well, so the test sees that the handler is deleted, not
    // merely finished, before the upload begins.
    ~Recorder() override { *order_ += "handler deleted; "; }
    bool SetState(const TString&, const TString&) override { return false; }
    void Finish() override { *order_ += "handler finished; "; }
    std::string* order_;
  };
  uint32_t waited = 0, deadline = 0;
  TGameStateServiceHooks hooks;
  // The new handler passes to the engine, which deletes it during shutdown. The test keeps no
  // pointer to it.
  hooks.createMetricsHandler = [&order]() -> TGameStateHandler* { return new Recorder(&order); };
  hooks.uploadExitStats = [&](const TExitUploadLimit& limit) {
    order += "upload; ";
    deadline = limit.deadlineMs;
    // A reply that never comes: wait in polls until the time is up.
    const uint32_t start = limit.clock->GetMilliseconds();
    while (limit.clock->GetMilliseconds() - start < limit.deadlineMs) limit.sleep(50);
    // Each poll moves the clock by 50 ms, so 60 polls make exactly 3000. A step that doesn't
    // divide the deadline would overshoot it, and the equality below would no longer hold.
    waited = limit.clock->GetMilliseconds() - start;
  };
  // The engine gets a pointer, so hooks and the locals it captures must outlive Run.
  options_.serviceHooks = &hooks;
  options_.exitUploadDeadlineMs = 3000;
  const uint32_t before = clock_.GetMilliseconds();
  EXPECT_EQ(Run("--multiple", [](TPlatform*, const char*) { return 0; }), 0);
  EXPECT_EQ(order, "handler finished; handler deleted; upload; ");
  EXPECT_EQ(deadline, 3000u);
  EXPECT_EQ(waited, 3000u);
  // At least, not exactly: start-up and shutdown may sleep on the same clock too.
  EXPECT_GE(clock_.GetMilliseconds() - before, 3000u);
}

}  // namespace
