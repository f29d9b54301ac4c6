// The quest board in a garden on the manual clock: what it shows for each
// kind of quest, the typed-in text, accepting, the verdict on the deadline,
// the reward flights and the hand-in after they land, the final quest,
// hiding, and the faults it survives (no quest to offer, a second NextQuest,
// the quest manager gone, children missing).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_ext.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/quest_mirror.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/log_capture.h"

namespace {

// The board with every child it looks for.
const char* const kBoard = R"(
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
  QuestMirror { name = 'quest_mirror_dlg', x = 512, y = 384, w = 410, h = 420, pic_quest_item_coords = '500,300',
    Text { name = 'm_quest_caption', x = 0, y = 0, w = 100, h = 20, label = '#' },
    Text { name = 'm_quest_caption_sh', x = 0, y = 0, w = 100, h = 20, label = '#' },
    Text { name = 'm_g_quest_caption', x = 0, y = 0, w = 100, h = 20, label = '#' },
    Text { name = 'm_g_quest_caption_sh', x = 0, y = 0, w = 100, h = 20, label = '#' },
    Window { name = 'mirror_gem_holder', x = 0, y = 0, w = 10, h = 10 },
    Window { name = 'quest_text', x = 0, y = 200, w = 300, h = 100,
      Text { name = 'msg_body', x = 0, y = 0, w = 300, h = 100, label = '#' } },
    Window { name = 'quest_expert_fail', x = 0, y = 200, w = 300, h = 100,
      Text { name = 'msg_expert_fail', x = 0, y = 0, w = 300, h = 40, label = '#' },
      Text { name = 'msg_expert_fail_cheer', x = 0, y = 50, w = 300, h = 40, label = '#' } },
    Window { name = 'quest_expert_achieved', x = 0, y = 200, w = 300, h = 100,
      Text { name = 'msg_expert_achieved', x = 0, y = 0, w = 300, h = 40, label = '#' } },
    Text { name = 'quest_item_count', x = 100, y = 160, w = 200, h = 28, label = '#' },
    Text { name = 'quest_terms', x = 20, y = 294, w = 370, h = 40, label = '#' },
    BitmapVisual { name = 'reward_single', x = 330, y = 120, w = 64, h = 64 },
    BitmapVisual { name = 'reward_s_1', x = 330, y = 120, w = 64, h = 64 },
    BitmapVisual { name = 'reward_double', x = 330, y = 120, w = 64, h = 128 },
    BitmapVisual { name = 'reward_d_1', x = 330, y = 90, w = 64, h = 64 },
    BitmapVisual { name = 'reward_d_2', x = 330, y = 150, w = 64, h = 64 },
    Button { name = 'accept_quest', x = 145, y = 355, w = 120, h = 36 },
    ButtonExt { name = 'complete_quest', x = 135, y = 355, w = 120, h = 36 },
    Button { name = 'next_quest', x = 145, y = 355, w = 120, h = 36 },
    ButtonExt { name = 'close_mirror', x = 275, y = 355, w = 120, h = 36 },
  },
)";

struct QuestSpec {
  int rewards = 1;
  const char* flags = "";  // attributes of the quest element
  int count = 5;
  int time = 3;
  bool captions = false;  // the rewards say what they pay (coins, then water)
};

// One quest on line 2 (available at once), asking for "camomile_bud_1".
std::string QuestsFile(const QuestSpec& q) {
  std::string rewards;
  for (int i = 0; i < q.rewards; ++i)
    rewards += "<r" + std::to_string(i) + " tex=\"quest/reward" + std::to_string(i) + "\" scale=\"0." +
               std::to_string(i + 5) + "\" destination=\"" + std::to_string(900 - 100 * i) +
               ",40\" command=\"SupplyItem('money', " + std::to_string(10 * (i + 1)) + ")\"" +
               (q.captions ? std::string(" caption=\"") + (i == 0 ? "COINS" : "WATER") + "\" amount=\"" +
                                 std::to_string(10 * (i + 1)) + "\""
                           : std::string()) +
               "/>";
  return std::string("<quests><line_1 count=\"0\"/><line_2 count=\"1\"><quest_1 track_msg=\"T\" ") + q.flags +
         "><activation/><requested_item name=\"camomile_bud_1\" count=\"" + std::to_string(q.count) +
         "\" time=\"" + std::to_string(q.time) +
         "\" tex=\"quest/item\" mirror_scale=\"0.75\" tag_scale=\"1\"/><rewards>" + rewards +
         "</rewards><messages><msg_1 id=\"OFFER\"/></messages><complete_messages><msg_1 id=\"THANKS\"/>"
         "</complete_messages></quest_1></line_2><line_3 count=\"0\"/></quests>";
}

class QuestBoard : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    cTimerManager::FindInstance()->AddTimer(TString("mirror"), TString("game"));
    WriteAsset("config/world1/seedbed.ini", "[LAYOUT]\ncount = 1\nposition_1 = 500,700\n");
    WriteAsset("config/world1/initial_resources.lua", "initial_resources = { level_time = 30 }");
    Run("return function() while true do WaitForMessage() end end");
  }
  // A garden whose line 2 holds the quest, with the board shown.
  cQuestMirrorWindow* OpenBoard(const QuestSpec& q, const std::string& board = kBoard) {
    CloseGarden();
    // A fresh first garden each time (a completed quest moves the garden
    // on to its next quest's checkpoint).
    for (const char* name : {"g1_q1_state", "g1_q2_state", "quests_completed"}) Set(name, 0);
    Set("curr_quest", 1);
    // A file of its own each time: the resources keep what they read once.
    const std::string questSet = "config/world1/quest_" + std::to_string(++files_) + ".xml";
    WriteAsset(questSet, QuestsFile(q));
    screen =
        OpenGarden("config_seedbed = 'config/world1/seedbed.ini', quest_set = '" + questSet + "',", board);
    if (!screen) return nullptr;
    Tick(10);
    TWindow* found = screen->FindChild(TString("quest_mirror_dlg"), -1);
    board_ = found && found->IsKindOf(cQuestMirrorWindow::GetCreator())
                 ? static_cast<cQuestMirrorWindow*>(found)
                 : nullptr;
    if (board_) {
      Run("ShowControl('quest_mirror_dlg')");
      Tick(10);
      Tick(10);
    }
    return board_;
  }
  cQuest* Quest() { return cQuestManager::FindInstance()->GetLine(1)[0].get(); }
  TWindow* Child(const char* name) { return board_->FindChild(TString(name), -1); }
  bool Shown(const char* name) {
    TWindow* w = Child(name);
    if (cBitmapVisual* picture = ToBitmapVisual(w)) return picture->IsShownFlag();
    return w && w->IsVisible();
  }
  std::string TextOf(const char* name) {
    TWindow* w = Child(name);
    return w && w->CastToText() ? std::string(w->CastToText()->GetText().CStr()) : "<none>";
  }
  std::string S(const char* label, const char* a1 = "") {
    return GetStringTable()->GetString(TString(label), TString(a1)).CStr();
  }
  // The shown buttons, as a word: A accept, C complete, N next, X close.
  std::string Buttons() {
    std::string out;
    if (Shown("accept_quest")) out += 'A';
    if (Shown("complete_quest")) out += 'C';
    if (Shown("next_quest")) out += 'N';
    if (Shown("close_mirror")) out += 'X';
    return out;
  }
  TPoint ControlAt(const char* name) { return static_cast<cButtonExt*>(Child(name))->GetPosition(); }
  // Ticks until the board's text has typed itself in.
  void TypeIn() {
    for (int i = 0; i < 20 && !board_->GetPendingText().IsEmpty(); ++i) Tick(10);
  }

  cGameWindow* screen = nullptr;
  cQuestMirrorWindow* board_ = nullptr;
  int files_ = 0;
};

// What the board shows for a quest: buttons, goal text, item picture and
// reward frames, offered and with its goal reached.
TEST_F(QuestBoard, ShowsEachKindOfQuestTable) {
  struct Case {
    const char* name;
    QuestSpec quest;
    bool accepted, collected;
    std::string buttons;
    bool goal;
    const char* frame;  // "single", "double" or "" (none)
    float alpha;
  };
  const Case cases[] = {
      {"offered, one reward", {1}, false, false, "A", true, "single", 0.5f},
      {"offered, two rewards", {2}, false, false, "A", true, "double", 0.5f},
      {"three rewards: none shown", {3}, false, false, "A", true, "", 0.5f},
      {"no reward", {0}, false, false, "A", true, "", 0.5f},
      {"not countable: no goal", {1, "not_countable=\"1\""}, false, false, "A", false, "single", 0.5f},
      {"accepted, goal not reached", {1}, true, false, "X", true, "single", 1.0f},
      {"accepted, goal reached", {1}, true, true, "CX", true, "single", 1.0f},
      {"tutorial, goal reached: the complete button alone",
       {1, "is_tutorial=\"1\""},
       true,
       true,
       "C",
       true,
       "single",
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set("camomile_bud_1", c.collected ? 5 : 0);
    ASSERT_NE(OpenBoard(c.quest), nullptr);
    if (c.accepted) {
      Quest()->Accept();
      board_->LoadCurrentQuest();
    }
    EXPECT_EQ(Buttons(), c.buttons);
    EXPECT_EQ(Shown("quest_item_count"), c.goal);
    if (c.goal) {
      EXPECT_EQ(TextOf("quest_item_count"), S("quest_goal", "5"));
    }
    EXPECT_EQ(Shown("reward_single"), std::string(c.frame) == "single");
    EXPECT_EQ(Shown("reward_double"), std::string(c.frame) == "double");
    ASSERT_NE(board_->GetItemSprite(), nullptr);
    EXPECT_TRUE(board_->GetItemSprite()->IsVisible());
    EXPECT_EQ(board_->GetItemSprite()->GetAlpha(), c.alpha);
    EXPECT_EQ(board_->GetItemSprite()->GetScale(), TVec2(0.75f, 0.75f));
    if (std::string(c.frame) == "double") {
      auto* second = ToBitmapVisual(Child("reward_d_2"));
      EXPECT_EQ(second->GetScale(), TVec2(0.6f, 0.6f));
      EXPECT_EQ(second->GetAlpha(), c.alpha);
    }
    if (c.buttons == "CX") {
      EXPECT_EQ(ControlAt("complete_quest"), TPoint(135, 355));
      EXPECT_EQ(ControlAt("close_mirror"), TPoint(275, 355));
    }
    if (c.buttons == "C") {
      EXPECT_EQ(ControlAt("complete_quest"), TPoint(205, 355));
    }
  }
}

// Under the request the board names what the rewards pay and the days for
// the best score: before acceptance the quest's time, after it the days left,
// which fall as days pass; rewards without a caption are not named.
TEST_F(QuestBoard, NamesTheRewardsAndTheDaysLeft) {
  WriteAsset("terms.xml",
             "<Workbook><Worksheet><Table>"
             "<Row><Cell><Data>COINS</Data></Cell><Cell><Data>%1% coins</Data></Cell></Row>"
             "<Row><Cell><Data>WATER</Data></Cell><Cell><Data>%1% water</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_REWARD_AND</Data></Cell><Cell><Data>%1% and %2%</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_REWARD</Data></Cell><Cell><Data>Reward: %1%.</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_TERMS</Data></Cell><Cell><Data>Reward: %1%. %2%</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_DAYS</Data></Cell><Cell><Data>Within %1% days.</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_DAYS_1</Data></Cell><Cell><Data>Within a day.</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_DAYS_LEFT</Data></Cell><Cell><Data>%1% days left.</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_DAYS_LEFT_1</Data></Cell><Cell><Data>1 day left.</Data></Cell></Row>"
             "<Row><Cell><Data>QUEST_DAYS_OVER</Data></Cell><Cell><Data>Late.</Data></Cell></Row>"
             "</Table></Worksheet></Workbook>");
  ASSERT_TRUE(GetStringTable()->Load(TString("terms.xml")));
  struct Case {
    const char* name;
    QuestSpec quest;
    int deadline;  // -1: offered, else accepted with this many days left
    const char* terms;
  };
  const Case cases[] = {
      {"offered, two rewards", {2, "", 5, 3, true}, -1, "Reward: 10 coins and 20 water. Within 3 days."},
      {"offered, one day", {1, "", 5, 1, true}, -1, "Reward: 10 coins. Within a day."},
      {"offered, no time", {1, "", 5, 0, true}, -1, "Reward: 10 coins."},
      {"rewards without captions", {2, "", 5, 2, false}, -1, "Within 2 days."},
      {"accepted, two days left", {1, "", 5, 3, true}, 2, "Reward: 10 coins. 2 days left."},
      {"accepted, one day left", {1, "", 5, 3, true}, 1, "Reward: 10 coins. 1 day left."},
      {"accepted, past its days", {1, "", 5, 3, true}, 0, "Reward: 10 coins. Late."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(OpenBoard(c.quest), nullptr);
    if (c.deadline >= 0) {
      Quest()->Accept();
      Set("quest_deadline", c.deadline);
      board_->LoadCurrentQuest();
    }
    EXPECT_TRUE(Shown("quest_terms"));
    EXPECT_EQ(TextOf("quest_terms"), c.terms);
  }
}

// The body types itself in: the offer at the first update, then after
// AcceptQuest the acceptance at most one piece each 0.03 s.
TEST_F(QuestBoard, TextTypesInAndAcceptingShowsTheClosingButton) {
  ASSERT_NE(OpenBoard({1}), nullptr);
  TypeIn();
  EXPECT_EQ(TextOf("msg_body"), S("OFFER", "5"));
  Run("AcceptQuest()");
  EXPECT_EQ(Quest()->GetState(), cQuest::kAccepted);
  EXPECT_EQ(Get("quest_deadline"), 3);
  EXPECT_EQ(TextOf("msg_body"), "");
  EXPECT_EQ(board_->GetPendingText(), TString(S("quest_accept_msg").c_str()));
  EXPECT_EQ(Buttons(), "X");
  EXPECT_EQ(ControlAt("close_mirror"), TPoint(205, 355));
  // The countdown still runs from the offer: the piece waits for it.
  Tick(10);
  Tick(10);
  EXPECT_EQ(TextOf("msg_body"), "");
  TypeIn();
  EXPECT_EQ(TextOf("msg_body"), S("quest_accept_msg"));
}

// The verdict when the goal is handed in counts the days as the player
// does: those started since the quest was taken. Within the quest's time
// they are praised (also when the deadline's counters were lost: a quest
// called late the day it was taken), past it the board says how many.
TEST_F(QuestBoard, DeadlineVerdictTable) {
  struct Case {
    int time, accepted, elapsed, deadline, questDay;
    const char* shown;
    const char* textWindow;
    std::string text, cheer;
  };
  const Case cases[] = {
      {3, 4, 4, 3, 1, "quest_expert_achieved", "msg_expert_achieved", S("expert_achieved_0day"), ""},
      {3, 4, 5, 3, 1, "quest_expert_achieved", "msg_expert_achieved", S("expert_achieved_1day"), ""},
      {3, 4, 6, 2, 2, "quest_expert_achieved", "msg_expert_achieved", S("expert_achieved", "2"), ""},
      {3, 4, 7, 1, 3, "quest_expert_achieved", "msg_expert_achieved", S("expert_achieved", "3"), ""},
      {3, 4, 8, 0, 4, "quest_expert_fail", "msg_expert_fail", S("expert_fail", "4"),
       S("expert_fail_cheer", "3")},
      {1, 0, 2, 0, 2, "quest_expert_fail", "msg_expert_fail", S("expert_fail", "2"),
       S("expert_fail_cheer_1day")},
      {0, 0, 1, 0, 1, "quest_expert_fail", "msg_expert_fail", S("expert_fail_1day"),
       S("expert_fail_cheer", "0")},
      // Counters a save lost: nothing started since the quest was taken.
      {2, 0, 0, 0, 0, "quest_expert_achieved", "msg_expert_achieved", S("expert_achieved_0day"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Set("camomile_bud_1", 5);
    ASSERT_NE(OpenBoard({1, "", 5, c.time}), nullptr);
    Quest()->Accept();
    board_->LoadCurrentQuest();
    Set("day_accept_quest", c.accepted);
    Set("day_elapsed", c.elapsed);
    Set("quest_deadline", c.deadline);
    Set("quest_day_active", c.questDay);
    Run("CompleteQuest()");
    EXPECT_TRUE(Shown(c.shown));
    EXPECT_FALSE(Shown("quest_text"));
    EXPECT_EQ(TextOf(c.textWindow), c.text);
    if (!c.cheer.empty()) {
      EXPECT_EQ(TextOf("msg_expert_fail_cheer"), c.cheer);
    }
    EXPECT_EQ(Buttons(), "N");
    EXPECT_EQ(board_->GetPendingText(), TString(S("quest_complete_msg").c_str()));
  }
}

// Accepted with its items held, the quest says it can be handed in; the
// board's next opening offers the hand-in. Without them it asks for them.
TEST_F(QuestBoard, AQuestCoveredAtItsAcceptSaysItCanBeHandedIn) {
  for (const int held : {5, 4}) {
    SCOPED_TRACE(held);
    Set("camomile_bud_1", held);
    ASSERT_NE(OpenBoard({1}), nullptr);
    Run("AcceptQuest()");
    TypeIn();
    EXPECT_EQ(TextOf("msg_body"), held >= 5 ? S("quest_accept_ready_msg") : S("quest_accept_msg"));
    EXPECT_EQ(Buttons(), "X");
    Run("HideControl('quest_mirror_dlg')");
    for (int i = 0; i < 100 && board_->GetState() != cControl::kHidden; ++i) Tick(10);
    Run("ShowControl('quest_mirror_dlg')");
    Tick(10);
    Tick(10);
    EXPECT_EQ(Buttons(), held >= 5 ? "CX" : "X");
  }
}

// NextQuest flies the rewards (the second 0.7 s after the first) and the
// quest is handed in once every reward image has landed: their commands
// pay, then the quest completes; a second NextQuest pays nothing more.
TEST_F(QuestBoard, RewardsFlyAndTheQuestIsHandedInAfterTheyLandTable) {
  struct Case {
    int rewards;
    size_t flying;
    int money;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 10}, Case{2, 2, 30}, Case{3, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.rewards) + " rewards");
    Set("camomile_bud_1", 5);
    Set("money", 0);
    ASSERT_NE(OpenBoard({c.rewards}), nullptr);
    Quest()->Accept();
    board_->LoadCurrentQuest();
    Run("CompleteQuest()");
    Run("NextQuest()");
    Run("NextQuest()");  // pays nothing twice
    EXPECT_EQ(cFxFlyImageReward::GetActiveCount(), c.flying);
    EXPECT_EQ(cFxParticle::GetActiveCount(), c.flying);
    EXPECT_TRUE(board_->IsHandInPending());
    if (c.rewards == 2) {
      // The second image waits 0.7 s before it starts.
      Tick(10);
      const auto& flights = cFxFlyImageReward::Registry();
      int started = 0;
      flights.ForEachActive([&](const cFxFlyImageReward& f) { started += f.IsStarted() ? 1 : 0; });
      EXPECT_EQ(started, 1);
    }
    int updates = 0;
    while (board_->IsHandInPending() && updates < 500) {
      EXPECT_NE(Quest()->GetState(), cQuest::kCompleted);
      Tick(10);
      ++updates;
    }
    EXPECT_FALSE(board_->IsHandInPending());
    if (c.rewards == 0 || c.rewards == 3) {
      EXPECT_EQ(updates, 1);
    } else {
      EXPECT_GT(updates, c.rewards == 2 ? 70 : 1);
    }
    EXPECT_EQ(Quest()->GetState(), cQuest::kCompleted);
    EXPECT_EQ(Get("money"), c.money);
    EXPECT_EQ(Get("quests_completed"), 1);
  }
}

// Every image of the players' file that reached the disk, as the file
// would stand after a crash at that moment.
std::vector<std::string>& BoardWrites() {
  static std::vector<std::string> writes;
  return writes;
}
bool KeepBoardWrite(sys::AtomicWriteStage stage, std::size_t) {
  if (stage != sys::AtomicWriteStage::kSynced) return true;
  const TString temp = ResolveFilePath(TString("user:prefs.dat"), false) + ".tmp";
  std::ifstream in(temp.CStr(), std::ios::binary);
  BoardWrites().emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A value of a record of the game variables in an image of the players'
// file (player 0), by its place in its list.
int RecordValue(const std::string& image, const char* record, const std::vector<TString>& names,
                const char* name) {
  TPrefs reader(false);
  if (!reader.ReadImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size())) return -999;
  std::vector<unsigned char> bytes(names.size() * 4, 0);
  if (reader.GetData(TString(record), bytes.data(), static_cast<int>(bytes.size()), 0) != 0) return -998;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == TString(name))
      return static_cast<int>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                              static_cast<unsigned>(bytes[4 * i + 3]) << 24);
  return -997;
}

// A crash at any write of a hand-in leaves a file the player saw: the quest
// line never stands past the quest in a file whose day snapshot still has
// the money, the gem and the buds of before it (it goes in one write).
TEST_F(QuestBoard, AHandInReachesTheFileWithTheDaysSnapshotInOneWrite) {
  Set("camomile_bud_1", 5);
  Set("money", 0);
  Set("quest_line_2", 1);
  ASSERT_NE(OpenBoard({1, "on_complete=\"SetItemCount('quest_line_2', 2); SupplyItem('lvl_gates', 1)\""}),
            nullptr);
  Quest()->Accept();
  board_->LoadCurrentQuest();
  Run("CompleteQuest()");
  Run("NextQuest()");
  BoardWrites().clear();
  sys::SetAtomicWriteHook(&KeepBoardWrite);
  for (int updates = 0; board_->IsHandInPending() && updates < 500; ++updates) Tick(10);
  sys::SetAtomicWriteHook(nullptr);
  ASSERT_EQ(Quest()->GetState(), cQuest::kCompleted);
  ASSERT_EQ(Get("money"), 10);
  const int gems = Get("lvl_gates");
  const std::vector<TString>& independent = (*vars)->GetIndependentNames();
  const std::vector<TString>& state = (*vars)->GetGameStateNames();
  int handedIn = 0;
  for (std::size_t i = 0; i < BoardWrites().size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i + 1) + " of " + std::to_string(BoardWrites().size()));
    const std::string& image = BoardWrites()[i];
    if (RecordValue(image, "persistent_data", independent, "g1_q1_state") < 3) continue;
    ++handedIn;
    EXPECT_EQ(RecordValue(image, "persistent_data", independent, "quest_line_2"), 2);
    EXPECT_EQ(RecordValue(image, "g1_last__data", state, "money"), 10);
    EXPECT_EQ(RecordValue(image, "g1_last__data", state, "lvl_gates"), gems);
    EXPECT_EQ(RecordValue(image, "g1_last__data", state, "camomile_bud_1"), 0);
    EXPECT_EQ(RecordValue(image, "g1_last__data", state, "quest_offered"), 1);
  }
  EXPECT_GE(handedIn, 1) << "the hand-in was written at once";
}

// A final quest closes the board when it is handed in; the board then holds
// no quest, and with no quest of line 2 to offer it shows only its close
// button (and AcceptQuest does nothing).
TEST_F(QuestBoard, FinalQuestClosesTheBoardAndAnEmptyLineOffersNothing) {
  Set("camomile_bud_1", 5);
  ASSERT_NE(OpenBoard({0, "final=\"1\" keep_items=\"1\""}), nullptr);
  Quest()->Accept();
  board_->LoadCurrentQuest();
  Run("CompleteQuest() NextQuest()");
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(Quest()->GetState(), cQuest::kCompleted);
  EXPECT_NE(board_->GetState(), cControl::kShowed);
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(board_->GetCurrentQuest(), nullptr);

  Run("ShowControl('quest_mirror_dlg')");
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(board_->GetState(), cControl::kShowed);
  EXPECT_EQ(board_->GetCurrentQuest(), nullptr);
  EXPECT_EQ(Buttons(), "X");
  EXPECT_EQ(TextOf("msg_body"), "");
  thornmere_test::LogCapture log;
  Run("AcceptQuest()");
  EXPECT_EQ(Quest()->GetState(), cQuest::kCompleted);
  EXPECT_TRUE(log.Contains("AcceptQuest with no quest"));
}

// Hiding drops the quest; showing loads the first quest of line 2 anew.
// A board whose quest manager went away shows nothing and goes on.
TEST_F(QuestBoard, HidingDropsTheQuestAndTheManagerMayGo) {
  ASSERT_NE(OpenBoard({1}), nullptr);
  ASSERT_EQ(board_->GetCurrentQuest(), Quest());
  Run("HideControl('quest_mirror_dlg')");
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(board_->GetCurrentQuest(), nullptr);
  Run("ShowControl('quest_mirror_dlg')");
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(board_->GetCurrentQuest(), Quest());

  cQuestManager::Destroy();
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(board_->GetCurrentQuest(), nullptr);
  Run("AcceptQuest() CompleteQuest() NextQuest()");
  for (int i = 0; i < 5; ++i) Tick(10);
  EXPECT_EQ(Buttons(), "X");
}

// A board without its children still works with what it has, each missing
// one logged once; closing the garden while rewards fly pays them.
TEST_F(QuestBoard, MissingChildrenAreSkippedAndFlightsEndWithTheGarden) {
  thornmere_test::LogCapture log;
  Set("camomile_bud_1", 5);
  Set("money", 0);
  ASSERT_NE(OpenBoard({2}, R"(
    QuestMirror { name = 'quest_mirror_dlg', x = 512, y = 384, w = 410, h = 420,
      Window { name = 'msg_body', x = 0, y = 0, w = 10, h = 10 },
      Text { name = 'accept_quest', x = 0, y = 0, w = 10, h = 10, label = '#' },
    },
  )"),
            nullptr);
  EXPECT_TRUE(log.Contains("quest board: no text \"msg_body\""));
  EXPECT_TRUE(log.Contains("quest board: no button \"accept_quest\""));
  EXPECT_TRUE(log.Contains("quest board: no window \"reward_d_2\""));
  Run("AcceptQuest()");
  Run("CompleteQuest() NextQuest()");
  Tick(10);
  EXPECT_EQ(Quest()->GetState(), cQuest::kAccepted);
  EXPECT_EQ(cFxFlyImageReward::GetActiveCount(), 2u);
  CloseGarden();
  DeleteAllEffects();
  EXPECT_EQ(Get("money"), 30);
  EXPECT_EQ(Global("AcceptQuest"), "<nil>");
  EXPECT_EQ(Global("NextQuest"), "<nil>");
}

}  // namespace
