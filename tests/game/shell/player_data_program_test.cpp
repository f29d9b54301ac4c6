// The player's saved data in the real program (in-process GameMain over a
// manual clock, the recording display): saves that cannot be read are left
// as they are, a damaged one is kept aside without leaving a nameless
// player, a kill right after a quest's hand-in or in the shop resumes the
// garden as the player last saw it, another copy on the same data folder
// and a folder that cannot be used keep this copy from writing, a save
// refused by the file-size limit keeps the old file, and more than ten
// stored players can all be chosen. Where progress is touched the player
// is told on the notice card, whose text each test reads from the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/prefs.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/sys/posix/fs.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/shell/frontend/choose_player.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/restart_check.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/unprivileged.h"

// Its own namespace: the folder's test files share translation units.
namespace player_data_test {

namespace fs = std::filesystem;
using shelltest::ControlUp;
using shelltest::Showed;

constexpr const char* kChoice = "dialogs/chooseplayer.lua";
constexpr const char* kNoticeCard = "scripts/ok.lua";
constexpr int kMenuPlayersY = 428;
// The second garden's place on the map.
constexpr int kShop = 3;

// The file's identity: a save replaces the file by one renamed over it,
// whose inode and change time (to the nanosecond) differ from the old one's,
// even when it holds the same bytes.
std::string Stamp(const fs::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "none";
  return std::to_string(st.st_ino) + "@" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Phase() { return shelltest::GardenPhase(); }

// A garden panel that has gone away altogether (hidden, not on its way).
bool Away(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* found = wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
  if (!found || !found->IsShown()) return true;
  return found->IsKindOf(cWindowExt::GetCreator()) &&
         static_cast<cWindowExt*>(found)->GetState() == cControl::kHidden;
}

// The text of the notice card on the screen ("" when none is).
std::string NoticeText() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* card = wm ? wm->GetRootWindow()->FindChild(TString("dlg_ok"), -1) : nullptr;
  TWindow* body = card ? card->FindChild(TString("ok_body"), -1) : nullptr;
  TText* text = body ? body->CastToText() : nullptr;
  return text ? std::string(text->GetText().CStr()) : std::string();
}

using shelltest::GameState;

class PlayerDataProgram : public shelltest::InProcessProgram {
 protected:
  PlayerDataProgram() : InProcessProgram("player-data", Display::kRecording) {
    cheatMode_ = false;
    // The steps answer the welcome.
    answersWelcome_ = false;
  }

  void TearDown() override {
    beforeGame_ = nullptr;
    InProcessProgram::TearDown();
  }

  // One start of the program on the data folder as it stands: each step
  // waits for its dialog on top and its condition, held for a moment (what
  // it waits for may still be moving in), then queues its input; after the
  // last the program is ended by a termination signal. False when a step
  // was never reached.
  bool Play(const std::vector<Step>& steps) {
    StepPlay play;
    play.maxWaits = kMaxWaits;
    play.readyHoldMs = 300;
    play.endAfterLast = true;
    play.where = [] {
      return "top " + shelltest::TopDialog() + ", phase " + std::to_string(Phase()) + ", board " +
             std::to_string(shelltest::WindowShowing("quest_mirror_dlg")) + ", quest button " +
             std::to_string(ControlUp("new_quest")) + ", close " + std::to_string(ControlUp("close_mirror")) +
             ", quest day " + std::to_string(shelltest::GameCount("quest_day_active"));
    };
    return PlaySteps(steps, play);
  }

  // Reads the notice card on top into notices and presses its OK.
  Step ReadNotice(std::vector<std::string>* notices) {
    return {kNoticeCard, nullptr, [this, notices](TWindow* card) {
              notices->push_back(NoticeText());
              ClickChild(card, "ok_button");
            }};
  }

  // From the main menu into the second garden, reached before with its
  // story seen: its first quest is the one under way.
  std::vector<Step> IntoTheSecondGarden(bool setUp) {
    return ToTheSecondGarden([setUp] {
      if (setUp) AtTheSecondGarden();
    });
  }

  // In the garden's shop: the welcome answered with its OK, the quest
  // button pressed and the quest the board offers accepted.
  std::vector<Step> TakeTheFirstQuest() {
    return {{kGardenModal, [] { return Phase() == kShop && Showed("blight_mirror_dlg"); },
             [this](TWindow* m) { ClickChild(m, "blight_ok"); }},
            {kGardenModal, [] { return !Showed("blight_mirror_dlg") && ControlUp("new_quest"); },
             [this](TWindow* m) { RestClick(m, "new_quest"); }},
            {kGardenModal, [] { return Showed("quest_mirror_dlg") && ControlUp("accept_quest"); },
             [this](TWindow* m) { RestClick(m, "accept_quest"); }}};
  }

  fs::path User() const { return root_ / "data" / "Larkspan" / "Thornmere"; }

  // Runs the steps in a copy of this process and ends that copy with
  // SIGKILL once its log holds `line` (more often than before the start)
  // and `ready` holds. False when that never came.
  bool KillWhen(const std::vector<Step>& steps, const std::string& line, const std::function<bool()>& ready) {
    const std::size_t before = Occurrences(LogText(), line);
    const pid_t child = fork();
    if (child == 0) {
      Play(steps);
      std::_Exit(0);
    }
    if (child < 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    bool seen = false;
    int status = 0;
    while (!seen && std::chrono::steady_clock::now() < end) {
      seen = Occurrences(LogText(), line) > before && ready();
      if (seen || waitpid(child, &status, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (seen) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the copy never logged \"" << line << "\"\n" << LogText();
    }
    return seen;
  }
  static std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  static constexpr int kMaxWaits = 200000;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The saves of a player and of the high scores, made unreadable as a run of
// the player meets them (the preferences of mode 000, the scores another
// user's private file), are left byte for byte, and the player is told of
// each on the notice card over the player choice.
TEST_F(PlayerDataProgram, SavesThatCannotBeReadAreLeftAsTheyAreAndThePlayerIsTold) {
  beforeGame_ = [] {
    TLkHiscores scores(true);
    scores.SetParameter(2, TString("story"));
    for (const char* name : {"Ann", "Bob", "Cy"}) {
      scores.SetParameter(1, TString(name));
      scores.LogScore(42, true, TString());
    }
  };
  ASSERT_TRUE(Play({{kMenu, nullptr, [](TWindow*) {}}}));
  beforeGame_ = nullptr;
  const fs::path prefs = User() / "prefs.dat", hiscores = User() / "hiscore.dat";
  const std::string prefsBefore = ReadBytes(prefs), scoresBefore = ReadBytes(hiscores);
  ASSERT_FALSE(prefsBefore.empty());
  ASSERT_FALSE(scoresBefore.empty());

  // Only the program's own guards keep it from writing the two files.
  thornmere_test::Unprivileged::OpenUp(root_ / "data");
  fs::permissions(prefs, fs::perms::none);
  ASSERT_EQ(chown(prefs.c_str(), thornmere_test::Unprivileged::Uid(), thornmere_test::Unprivileged::Gid()),
            0);
  fs::permissions(hiscores, fs::perms::owner_read | fs::perms::owner_write);
  const bool otherOwner = thornmere_test::Unprivileged::CanGiveAway() &&
                          chown(hiscores.c_str(), thornmere_test::Unprivileged::OtherUid(),
                                thornmere_test::Unprivileged::OtherGid()) == 0;
  if (!otherOwner) fs::permissions(hiscores, fs::perms::none);
  const std::string prefsStamp = Stamp(prefs), scoresStamp = Stamp(hiscores);

  returningPlayer_ = false;
  storeWindowed_ = false;
  std::vector<std::string> notices;
  int players = -1;
  {
    thornmere_test::Unprivileged unprivileged;
    ASSERT_TRUE(unprivileged.Active());
    ASSERT_TRUE(Play(
        {ReadNotice(&notices), ReadNotice(&notices), {kChoice, nullptr, [&](TWindow*) {
                                                        players =
                                                            cProfileManager::GetInstance()->GetNumUsers();
                                                      }}}));
  }
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_TRUE(Contains(notices[0], "prefs.dat could not be read")) << notices[0];
  EXPECT_TRUE(Contains(notices[0], "this game will not save over it")) << notices[0];
  EXPECT_TRUE(Contains(notices[1], "hiscore.dat could not be read")) << notices[1];
  EXPECT_EQ(players, 0) << "nobody's data could be read";
  EXPECT_EQ(ReadBytes(prefs), prefsBefore);
  EXPECT_EQ(Stamp(prefs), prefsStamp);
  EXPECT_EQ(ReadBytes(hiscores), scoresBefore) << "the three rows are still there";
  EXPECT_EQ(Stamp(hiscores), scoresStamp);
  const std::string log = LogText();
  EXPECT_TRUE(Contains(log, "user:prefs.dat is there but could not be read (Permission denied)")) << log;
  EXPECT_TRUE(Contains(log, "user:hiscore.dat is there but could not be read (Permission denied)")) << log;
  EXPECT_TRUE(Contains(log, "Notice to the player: prefs.dat could not be read")) << log;
}

// A preferences file cut to half is kept aside and the player whose record
// the cut fell in is left out whole: no player without a name is greeted,
// and the player is told where the file went.
TEST_F(PlayerDataProgram, ACutSaveIsKeptAsideAndLeavesNoNamelessPlayer) {
  ASSERT_TRUE(Play({{kMenu, nullptr, [](TWindow*) {}}}));
  const fs::path prefs = User() / "prefs.dat";
  const std::string whole = ReadBytes(prefs);
  ASSERT_GT(whole.size(), 400u);
  {
    std::ofstream out(prefs, std::ios::binary | std::ios::trunc);
    out << whole.substr(0, whole.size() / 2);
  }
  returningPlayer_ = false;
  storeWindowed_ = false;
  std::vector<std::string> notices;
  std::vector<std::string> names;
  ASSERT_TRUE(Play({ReadNotice(&notices), {kChoice, nullptr, [&](TWindow*) {
                                             cProfileManager* profiles = cProfileManager::GetInstance();
                                             for (int user = 0; user < profiles->GetNumUsers(); ++user)
                                               names.push_back(profiles->GetUserName(user).CStr());
                                           }}}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Contains(notices[0], "kept as prefs.dat.damaged-1")) << notices[0];
  EXPECT_EQ(names, std::vector<std::string>{}) << "the cut player is left out, not greeted without a name";
  EXPECT_EQ(ReadBytes(User() / "prefs.dat.damaged-1"), whole.substr(0, whole.size() / 2));
}

// The number of the quest the board's line offers or runs (0: none), and
// whether it is only offered.
int LineQuestNumber(bool* offered) {
  cQuestManager* quests = cQuestManager::FindInstance();
  const cQuest* quest = quests ? quests->GetLineQuest(cQuestManager::kBoardLine) : nullptr;
  if (!quest) return 0;
  const auto& line = quests->GetLine(cQuestManager::kBoardLine);
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i].get() == quest) {
      *offered = quest->GetState() == cQuest::kAvailable;
      return static_cast<int>(i) + 1;
    }
  return 0;
}

// A quest of the second garden handed in through its board, then the
// program killed outright (SIGKILL) once it logged the hand-in: the next
// start resumes the garden as the board showed it after the hand-in (its
// money, gate gem and buds, the quest line on the next quest, offered and
// not taken as accepted), and the quest handed in is not asked again, so
// every gem of the gates can still be won.
TEST_F(PlayerDataProgram, AKillRightAfterAHandInResumesTheGardenAsTheBoardShowedIt) {
  const fs::path shownFile = root_ / "shown.txt";
  int gatesBefore = -1;
  std::vector<Step> steps = Then(IntoTheSecondGarden(true), TakeTheFirstQuest());
  const std::vector<Step> handIn = {
      {kGardenModal,
       [] { return ControlUp("close_mirror") && shelltest::GameCount("quest_day_active") == 1; },
       [&](TWindow* m) {
         // The quest's buds, as ten harvested cornflowers of the second level.
         gatesBefore = shelltest::GameCount("lvl_gates");
         cContextManager* vars = cContextManager::GetInstance();
         vars->SupplyItem(TString("cornflower_bud_2"), 10);
         vars->SupplyItem(TString("bud_collected"), 10);
         RestClick(m, "close_mirror");
       }},
      {kGardenModal, [] { return Away("quest_mirror_dlg") && ControlUp("new_quest"); },
       [this](TWindow* m) { RestClick(m, "new_quest"); }},
      {kGardenModal, [] { return Showed("quest_mirror_dlg") && ControlUp("complete_quest"); },
       [this](TWindow* m) { RestClick(m, "complete_quest"); }},
      {kGardenModal, [] { return ControlUp("next_quest"); },
       [this](TWindow* m) { RestClick(m, "next_quest"); }},
      {kGardenModal, [] { return shelltest::GameCount("g2_q1_state") >= 3; },
       [&](TWindow*) {
         GameState shown = shelltest::WholeGameState();
         shown["test: gates before"] = gatesBefore;
         shelltest::WriteGameState(shownFile, shown);
       }},
      // The program goes on until it is killed.
      {kGardenModal, [] { return false; }, [](TWindow*) {}},
  };
  steps.insert(steps.end(), handIn.begin(), handIn.end());
  ASSERT_TRUE(KillWhen(steps, "quest board: quest 1 of garden 2 handed in and saved",
                       [&] { return fs::exists(shownFile); }));
  GameState shown = shelltest::ReadGameState(shownFile);
  ASSERT_TRUE(shown.count("test: gates before"));
  EXPECT_EQ(shown["garden 2's day: lvl_gates"], shown["test: gates before"] + 1) << "the hand-in's gem";
  EXPECT_EQ(shown["garden 2's day: cornflower_bud_2"], 0) << "the quest took its buds";
  shown.erase("test: gates before");

  GameState resumed;
  int offeredQuest = 0;
  bool offered = false;
  std::vector<Step> restart = IntoTheSecondGarden(false);
  restart.push_back({kGardenModal, [] { return Phase() == kShop; },
                     [&](TWindow* m) {
                       resumed = shelltest::WholeGameState();
                       if (!Showed("quest_mirror_dlg")) RestClick(m, "new_quest");
                     }});
  restart.push_back({kGardenModal, [] { return Showed("quest_mirror_dlg"); },
                     [&](TWindow*) { offeredQuest = LineQuestNumber(&offered); }});
  ASSERT_TRUE(Play(restart));
  EXPECT_EQ(shelltest::RestartLosses(shown, resumed), std::vector<std::string>())
      << "the garden as the board showed it after the hand-in, against the one the restart resumed";
  EXPECT_EQ(offeredQuest, 2) << "the line goes on from the next quest";
  EXPECT_TRUE(offered) << "the next quest is offered, not taken as accepted with the last one's days";
  EXPECT_TRUE(Contains(LogText(), "garden: resumed before the quest was accepted")) << LogText();
}

// In the shop between days, a quest accepted and a purchase made, then the
// program killed outright once it logged that the shop's changes are
// stored: the next start has both, and the rest of the save as it was.
TEST_F(PlayerDataProgram, AKillInTheShopKeepsWhatThePlayerDidThere) {
  const fs::path shownFile = root_ / "shown.txt";
  const std::string stored = "garden: the shop's changes are stored with the day";
  std::size_t storedBefore = 0;
  std::vector<Step> steps = Then(IntoTheSecondGarden(true), TakeTheFirstQuest());
  const std::vector<Step> shop = {
      {kGardenModal,
       [] { return ControlUp("close_mirror") && shelltest::GameCount("quest_day_active") == 1; },
       [this](TWindow* m) { RestClick(m, "close_mirror"); }},
      {kGardenModal, [] { return Away("quest_mirror_dlg"); },
       [&](TWindow*) {
         storedBefore = Occurrences(LogText(), stored);
         RestClick(975, 345);  // the storage's badge: its next level
       }},
      {kGardenModal,
       [&] {
         return shelltest::GameCount("lvl_storage") == 2 && Occurrences(LogText(), stored) > storedBefore;
       },
       [&](TWindow*) { shelltest::WriteGameState(shownFile, shelltest::WholeGameState()); }},
      {kGardenModal, [] { return false; }, [](TWindow*) {}},
  };
  steps.insert(steps.end(), shop.begin(), shop.end());
  ASSERT_TRUE(KillWhen(steps, stored, [&] { return fs::exists(shownFile); }));
  const GameState shown = shelltest::ReadGameState(shownFile);
  ASSERT_EQ(shown.at("garden 2's day: lvl_storage"), 2);
  EXPECT_EQ(shown.at("garden 2's day: quest_day_active"), 1) << "the quest accepted in the shop";

  GameState resumed;
  int lineQuest = 0;
  bool offered = true;
  std::vector<Step> restart = IntoTheSecondGarden(false);
  restart.push_back({kGardenModal, [] { return Phase() == kShop; },
                     [&](TWindow*) {
                       resumed = shelltest::WholeGameState();
                       lineQuest = LineQuestNumber(&offered);
                     }});
  ASSERT_TRUE(Play(restart));
  EXPECT_EQ(shelltest::RestartLosses(shown, resumed), std::vector<std::string>())
      << "the garden as the shop left it when the program was killed, against the one the restart resumed";
  EXPECT_EQ(lineQuest, 1);
  EXPECT_FALSE(offered) << "the quest accepted in the shop is under way";
}

// Another copy holds the data folder (one started with "--multiple", as
// this one is): this copy reads the players but writes nothing, and says so
// on the notice card over the menu that greets the player.
TEST_F(PlayerDataProgram, AnotherCopyOnTheDataFolderLeavesThisOneReadingOnly) {
  ASSERT_TRUE(Play({{kMenu, nullptr, [](TWindow*) {}}}));
  const std::string before = ReadBytes(User() / "prefs.dat"), stamp = Stamp(User() / "prefs.dat");
  std::unique_ptr<sys::FileLock> otherCopy;
  ASSERT_EQ(sys::FileLock::TryLock((User() / "thornmere.lock").string(), &otherCopy, nullptr),
            sys::FileLock::Outcome::kLocked);
  storeWindowed_ = false;
  std::vector<std::string> notices;
  std::string greeted;
  ASSERT_TRUE(Play({ReadNotice(&notices), {kMenu, nullptr, [&](TWindow*) {
                                             greeted =
                                                 cProfileManager::GetInstance()->GetCurrentUserName().CStr();
                                           }}}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Contains(notices[0], "Another copy of the game is playing these saves")) << notices[0];
  EXPECT_EQ(greeted, "Ann");
  EXPECT_EQ(ReadBytes(User() / "prefs.dat"), before);
  EXPECT_EQ(Stamp(User() / "prefs.dat"), stamp) << "this copy wrote the players' file";
}

// A save the file-size limit refuses fails without ending the program: the
// player is told, and the file stays as it was.
TEST_F(PlayerDataProgram, ASaveTheFileSizeLimitRefusesIsToldAndKeepsTheOldFile) {
  ASSERT_TRUE(Play({{kMenu, nullptr, [](TWindow*) {}}}));
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  std::string padded;
  beforeGame_ = [&] {
    // The players' file grows past what the limit lets a save write.
    TPrefs prefs(true);
    const std::string big(300 * 1024, 'p');
    prefs.SetData(TString("padding"), big.data(), static_cast<int>(big.size()), -1, true);
    padded = ReadBytes(User() / "prefs.dat");
    rlimit limit = old;
    limit.rlim_cur = 200 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  storeWindowed_ = false;
  std::vector<std::string> notices;
  const bool played = Play({ReadNotice(&notices), {kMenu, nullptr, [](TWindow*) {}}});
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(played);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Contains(notices[0], "Your progress could not be saved in prefs.dat")) << notices[0];
  ASSERT_GT(padded.size(), 300u * 1024u);
  EXPECT_EQ(ReadBytes(User() / "prefs.dat"), padded);
  EXPECT_TRUE(Contains(LogText(), "not saved (write failed: File too large)")) << LogText();
}

// A data folder that cannot be written still holds the player's save: it is
// read (the menu greets the player) and never written, and the player is
// told that nothing will be saved.
TEST_F(PlayerDataProgram, ADataFolderThatCannotBeWrittenIsReadAndTold) {
  ASSERT_TRUE(Play({{kMenu, nullptr, [](TWindow*) {}}}));
  const std::string before = ReadBytes(User() / "prefs.dat"), stamp = Stamp(User() / "prefs.dat");
  fs::permissions(User(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  storeWindowed_ = false;
  std::vector<std::string> notices;
  std::string greeted;
  const bool played =
      Play({ReadNotice(&notices), {kMenu, nullptr, [&](TWindow*) {
                                     greeted = cProfileManager::GetInstance()->GetCurrentUserName().CStr();
                                   }}});
  fs::permissions(User(), fs::perms::owner_all);
  ASSERT_TRUE(played);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Contains(notices[0], "The saved-games folder cannot be written")) << notices[0];
  EXPECT_EQ(greeted, "Ann") << "the save in the folder was read";
  EXPECT_EQ(ReadBytes(User() / "prefs.dat"), before);
  EXPECT_EQ(Stamp(User() / "prefs.dat"), stamp) << "the players' file was written";
}

// A data folder that cannot be made (XDG_DATA_HOME names a file): the
// players' data goes to the install folder, as the documented fallback, and
// the player is told; the file in the way is left alone.
TEST_F(PlayerDataProgram, ADataFolderThatCannotBeMadeIsTold) {
  const fs::path install = root_ / "install";
  fs::create_directories(install);
  fs::create_directory_symlink(fs::path(options_.installFolder) / "assets", install / "assets");
  options_.installFolder = install.string();
  const fs::path inTheWay = root_ / "not-a-folder";
  std::ofstream(inTheWay) << "a file where the data folder goes";
  setenv("XDG_DATA_HOME", inTheWay.c_str(), 1);
  returningPlayer_ = false;
  std::vector<std::string> notices;
  ASSERT_TRUE(Play({ReadNotice(&notices), {kChoice, nullptr, [](TWindow*) {}}}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(Contains(notices[0], "The saved-games folder could not be made")) << notices[0];
  EXPECT_EQ(ReadBytes(inTheWay), "a file where the data folder goes");
  EXPECT_TRUE(fs::exists(install / "prefs.dat")) << "the players' data went to the install folder";
}

// More than ten stored players (a file from elsewhere): the player choice
// opens on the current player's page with that player's button on, Play
// keeps that player, and the page turns back to the first ten, whose
// buttons choose them.
TEST_F(PlayerDataProgram, MoreThanTenStoredPlayersCanAllBeChosen) {
  returningPlayer_ = false;
  beforeGame_ = [] {
    cProfileManager* profiles = cProfileManager::Create();
    for (int i = 1; i <= 12; ++i) profiles->CreateNewUser(TString::Format("Gardener %d", i));
    profiles->SetCurrentUser(11);
    cProfileManager::Destroy();
  };
  auto dialog = [] {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* found = wm ? wm->GetRootWindow()->FindChild(TString("choose_player"), -1) : nullptr;
    return found && found->IsKindOf(TChoosePlayer::GetCreator()) ? static_cast<TChoosePlayer*>(found)
                                                                 : nullptr;
  };
  int selectedAtOpen = -1, currentAfterPlay = -1, currentAfterChoice = -1;
  std::string chosenShown;
  ASSERT_TRUE(Play({
      {kMenu, nullptr, [this](TWindow*) { Click(kMenuX, kMenuPlayersY); }},
      {kChoice, nullptr,
       [&](TWindow* m) {
         selectedAtOpen = dialog()->GetCurrentSelectedUser();
         TWindow* label = m->FindChild(TString("chosen_label"), -1);
         if (TText* text = label ? label->CastToText() : nullptr) chosenShown = text->GetText().CStr();
         ClickChild(m, "play");
       }},
      {kMenu, nullptr,
       [&](TWindow*) {
         currentAfterPlay = cProfileManager::GetInstance()->GetCurrentUser();
         Click(kMenuX, kMenuPlayersY);
       }},
      {kChoice, nullptr, [this](TWindow* m) { ClickChild(m, "page_back"); }},
      {kChoice, [&] { return dialog() && dialog()->GetFirstShown() == 0; },
       [this](TWindow* m) { ClickChild(m, "button3"); }},
      {kChoice, [&] { return dialog() && dialog()->GetCurrentSelectedUser() == 3; },
       [this](TWindow* m) { ClickChild(m, "play"); }},
      {kMenu, nullptr,
       [&](TWindow*) { currentAfterChoice = cProfileManager::GetInstance()->GetCurrentUser(); }},
  }));
  EXPECT_EQ(selectedAtOpen, 11);
  EXPECT_EQ(chosenShown, "Gardener 12");
  EXPECT_EQ(currentAfterPlay, 11) << "Play kept the twelfth player";
  EXPECT_EQ(currentAfterChoice, 3);
}

}  // namespace player_data_test
