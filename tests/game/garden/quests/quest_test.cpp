// Quests with the real game-variable store and window script: availability,
// acceptance, completion (score, records, items, the checkpoint the next
// quest starts from, read back from real preferences in a scratch folder),
// the manager's queries and script functions, and reading the quests file.
#include "game/garden/quests/quest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/script/message.h"
#include "engine/ui/string_table.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/ui/control_kinds.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The live counters the quests move are game-state counters; so are the
// garden's own ("money", "day_elapsed"). Phases: the live copy and the start
// of quests 2 and 3 of garden 1.
const char* const kContexts = R"(<contexts>
  <independent><already_played val="1"/><curr_garden val="1"/><highscore/><g1_q3_state/><g1_top_quest/></independent>
  <game_state><quest_line_2/><curr_quest/><quest_deadline/><day_accept_quest/><quest_day_active/>
    <quests_completed/><day_elapsed/><money/></game_state>
  <phases><current_/><g1_q2_/><g1_q3_/></phases>
</contexts>)";

// One quest in a line of its own; the test fills in the attributes.
std::string OneQuest(const std::string& attributes, const std::string& activation, const std::string& item) {
  return "<quests><line_2 count=\"1\"><quest_1 " + attributes + "><activation " + activation +
         "/><requested_item " + item +
         "/><rewards><a tex=\"r1\" scale=\"0.5\" destination=\"10,20\" command=\"Log('r1')\"/>"
         "<b tex=\"r2\" destination=\"7\"/></rewards>"
         "<messages><msg_1 id=\"QUEST_ASK_CAMOMILE_BUD_1\"/></messages>"
         "<complete_messages><msg_1 id=\"QUEST_THANKS_1\"/></complete_messages></quest_1></line_2></quests>";
}

class Quests : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    folder = thornmere_test::ScratchFolder("thornmere-quests");
    fs::create_directories(folder / "user");
    fs::create_directories(folder / "common");
    SetFileRoots((folder / "user").string().c_str(), (folder / "common").string().c_str(), "");
    SetConfig(kSettingEncryptionKey, "QuestKey0123");
    SetConfig(kSettingInstallKey, "questhome");
    prefs = std::make_unique<TPrefs>(true);
    prefs->SetInt(TString("curuser"), 0, -1, false);
    cContextManager::SetPrefsSource([this] { return prefs.get(); });

    table.Reload("strings.xml");  // absent: the labels give the placeholder
    SetStringTable(&table);
    TXmlNode contexts;
    contexts.ParseString(kContexts);
    store = cContextManager::CreateFrom(contexts, L);
    store->LoadUserData();  // leaves the last phase selected
    store->SetPrefix(TString("current_"), false);
    store->SetNotify(true);
    cAudioManager::Create([this](const TString& name) -> cExtendedSound* {
      sounds.push_back(name.CStr());
      return nullptr;
    });
    Run("gLog = {} function Log(s) table.insert(gLog, s) end function Dump() Log('Dump') end");
  }
  void TearDown() override {
    cQuestManager::Destroy();
    cAudioManager::Destroy();
    cContextManager::Destroy();
    cContextManager::SetPrefsSource(nullptr);
    prefs.reset();
    SetStringTable(nullptr);
    LibraryTest::TearDown();
    ClearSettings();
    std::error_code error;
    fs::remove_all(folder, error);
  }

  cQuestManager* Load(const std::string& text) {
    cQuestManager* quests = cQuestManager::CreateWith(L);
    TXmlNode document;
    document.ParseString(text.c_str());
    quests->LoadQuestsFrom(document);
    return quests;
  }
  int Get(const char* name) { return store->GetCount(TString(name)); }
  void Set(const char* name, int value) { store->SetItemCount(TString(name), value); }
  std::string TakeLog() {
    EXPECT_EQ(script_test::RunLua(L, "gLogText = table.concat(gLog, '|') gLog = {}"), "");
    return Global("gLogText");
  }
  // The control messages queued so far, as "kind:name".
  std::string ControlMessages() {
    std::string out;
    for (TMessage* m : manager->GetMessageQueue())
      if (m->GetKind() >= kControlActivate && m->GetKind() <= kControlDisable)
        out += std::to_string(m->GetKind()) + ":" + m->GetName().CStr() + " ";
    return out;
  }

  fs::path folder;
  std::unique_ptr<TPrefs> prefs;
  TStringTable table;
  cContextManager* store = nullptr;
  std::vector<std::string> sounds;
};

// Availability: every condition equal at one moment, once; nothing lowers
// the state again.
TEST_F(Quests, AvailableWhenEveryConditionHoldsExactly) {
  const struct {
    const char* activation;
    std::vector<std::pair<const char*, int>> changes;
    std::vector<int> states;  // after each change
  } cases[] = {
      {"", {{"x", 1}}, {1}},                                   // none: available at once
      {"x=\"3\"", {{"x", 2}, {"x", 3}, {"x", 4}}, {0, 1, 1}},  // exactly 3, then kept
      {"x=\"3\"", {{"x", 2}, {"x", 4}, {"x", 3}}, {0, 0, 1}},  // 2 to 4 skips it
      {"x=\"1\" y=\"2\"", {{"x", 1}, {"y", 2}}, {0, 1}},       // both at once
      {"x=\"1\" y=\"2\"", {{"y", 2}, {"y", 0}, {"x", 1}}, {0, 0, 0}},
      {"x=\"oops\"", {{"x", 1}, {"x", 0}}, {1, 1}},  // a non-number reads 0: at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.activation);
    Set("x", 0);
    Set("y", 0);
    cQuestManager* quests = Load(OneQuest("", c.activation, "name=\"camomile_bud_1\" count=\"3\""));
    cQuest* quest = quests->GetLine(1).at(0).get();
    if (std::string(c.activation).empty()) {
      EXPECT_EQ(quest->GetState(), cQuest::kAvailable);
    }
    for (size_t i = 0; i < c.changes.size(); ++i) {
      Set(c.changes[i].first, c.changes[i].second);
      EXPECT_EQ(quest->GetState(), c.states[i]) << i;
    }
    cQuestManager::Destroy();
  }
}

TEST_F(Quests, AcceptStartsTheQuestDays) {
  cQuestManager* quests =
      Load(OneQuest("on_activate=\"Log('accepted')\"", "", "name=\"potion_2\" count=\"2\" time=\"4\""));
  Set("day_elapsed", 7);
  Set("quest_deadline", 99);
  cQuest& quest = *quests->GetLine(1).at(0);
  quest.Accept();
  EXPECT_EQ(quest.GetState(), cQuest::kAccepted);
  EXPECT_EQ(Get("quest_deadline"), 4);
  EXPECT_EQ(Get("day_accept_quest"), 7);
  EXPECT_EQ(Get("quest_day_active"), 1);
  EXPECT_EQ(TakeLog(), "accepted");
}

// The score of a completion by the quest day, for a quest of three days and
// at the ends of the range.
TEST_F(Quests, ScoreByQuestDay) {
  const struct {
    int day, days, score;
  } cases[] = {{1, 3, 25},
               {2, 3, 25},
               {3, 3, 20},
               {4, 3, 15},
               {5, 3, 10},
               {6, 3, 5},
               {60, 3, 5},
               {0, 0, 20},
               {-5, 0, 25},
               {2147483647, 2147483647, 20},
               {-2147483647 - 1, 2147483647, 25},
               {2147483647, 2147483646, 15}};
  for (const auto& c : cases) EXPECT_EQ(cQuest::Score(c.day, c.days), c.score) << c.day << " of " << c.days;
}

// Completion, step by step: the outcome for one quest of garden 1 at line
// position 2 (quest_line_2 = 2), with the record, the best score, the
// deadline, the quest day and the items as each case sets them.
TEST_F(Quests, CompletionTable) {
  const struct {
    const char* name;
    const char* item;  // requested_item attributes
    const char* flags;
    int deadline, questDay, record, best;
    int items, buds;                // in store before
    int state, highscore, newBest;  // record, highscore raised by, best after
    int itemsAfter, budsAfter;
  } cases[] = {
      {"in time, first", "name=\"camomile_bud_1\" count=\"5\" time=\"3\"", "", 1, 4, 0, 0, 7, 9, 4, 15, 15, 2,
       4},
      {"late: recorded 3", "name=\"camomile_bud_1\" count=\"5\" time=\"3\"", "", 0, 2, 2, 0, 5, 5, 3, 25, 25,
       0, 0},
      {"late replay keeps 4, better score adds the difference",
       "name=\"camomile_bud_1\" count=\"5\" time=\"3\"", "", 0, 3, 4, 15, 5, 5, 4, 5, 20, 0, 0},
      {"worse replay changes nothing", "name=\"camomile_bud_1\" count=\"5\" time=\"3\"", "", 0, 5, 3, 15, 5,
       5, 3, 0, 15, 0, 0},
      {"a potion gives only its own", "name=\"potion_2\" count=\"5\" time=\"3\"", "", 1, 1, 0, 0, 6, 9, 4, 25,
       25, 1, 9},
      {"keep_items takes nothing", "name=\"camomile_bud_1\" count=\"5\" time=\"3\"", "keep_items=\"1\"", 1, 1,
       0, 0, 6, 9, 4, 25, 25, 6, 9},
      {"keep_items other than 1 is false", "name=\"rose_bud_3\" count=\"5\" time=\"3\"",
       "keep_items=\"true\"", 1, 1, 0, 0, 6, 9, 4, 25, 25, 1, 4},
      {"case-sensitive bud test", "name=\"BUD_potion\" count=\"2\" time=\"3\"", "", 1, 1, 0, 0, 6, 9, 4, 25,
       25, 4, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set("quest_line_2", 2);
    Set("quest_deadline", c.deadline);
    Set("quest_day_active", c.questDay);
    Set("g1_q2_state", c.record);
    Set("g1_q2_score", c.best);
    Set("highscore", 100);
    const std::string itemName = std::string(c.item).substr(6, std::string(c.item).find('"', 6) - 6);
    Set(itemName.c_str(), c.items);
    Set("bud_collected", c.buds);
    cQuestManager* quests = Load(OneQuest(c.flags, "", c.item));
    quests->GetLine(1).at(0)->Complete();
    EXPECT_EQ(Get("g1_q2_state"), c.state);
    EXPECT_EQ(Get("highscore"), 100 + c.highscore);
    EXPECT_EQ(Get("g1_q2_score"), c.newBest);
    EXPECT_EQ(Get(itemName.c_str()), c.itemsAfter);
    EXPECT_EQ(Get("bud_collected"), c.budsAfter);
    EXPECT_EQ(quests->GetLine(1).at(0)->GetState(), cQuest::kCompleted);
    cQuestManager::Destroy();
  }
}

// A player's file may hold any number: a quest handed in with its line's
// number and its best score at the int's ends raises the high score to the
// largest int and offers no quest past the largest number.
TEST_F(Quests, CompletionWithItsNumbersAtTheIntsEnds) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  Set("quest_line_2", kMax);
  Set("quest_deadline", 1);
  Set("quest_day_active", 1);
  Set(TString::Format("g1_q%d_score", kMax).CStr(), kMin);
  Set("highscore", 0);
  Set("camomile_bud_1", 5);
  cQuestManager* quests = Load(OneQuest("", "", "name=\"camomile_bud_1\" count=\"5\" time=\"3\""));
  quests->GetLine(1).at(0)->Complete();
  EXPECT_EQ(Get("highscore"), kMax);
  EXPECT_EQ(Get(TString::Format("g1_q%d_score", kMax).CStr()), 25);
  EXPECT_EQ(Get(TString::Format("g1_q%d_state", kMax).CStr()), 4) << "the quest handed in is recorded";
  EXPECT_EQ(Get(TString::Format("g1_q%d_state", kMin).CStr()), 0)
      << "a quest offered past the largest number";
}

// A completion other than the last: sound, command, Dump, the counters, the
// next quest reached, and the checkpoint of the live counters under the next
// quest's prefix, written to the preferences file at once: a new store on
// the file as another run would find it holds it.
TEST_F(Quests, CompletionSavesTheNextQuestsCheckpoint) {
  cQuestManager* quests = Load(OneQuest("on_complete=\"Log('done') SetItemCount('quest_line_2', 3)\"", "",
                                        "name=\"potion_1\" count=\"1\""));
  Set("quest_line_2", 2);
  Set("curr_quest", 2);
  Set("money", 345);
  Set("day_elapsed", 6);
  Set("potion_1", 1);
  Set("g1_top_quest", 2);
  Set("g1_q3_state", 0);
  quests->GetLine(1).at(0)->Complete();
  EXPECT_EQ(sounds, std::vector<std::string>{cQuest::kCompletedSound});
  EXPECT_EQ(TakeLog(), "done|Dump");
  EXPECT_EQ(Get("quests_completed"), 1);
  EXPECT_EQ(Get("curr_quest"), 3);
  EXPECT_EQ(Get("g1_top_quest"), 3);
  EXPECT_EQ(Get("g1_q3_state"), 2);
  EXPECT_EQ(ControlMessages(), "");

  // What another run reads back: the file, by a new preferences object.
  cContextManager::Destroy();
  prefs = std::make_unique<TPrefs>(true);
  TXmlNode contexts;
  contexts.ParseString(kContexts);
  store = cContextManager::CreateFrom(contexts, nullptr);
  store->LoadUserData();
  store->SetPrefix(TString("g1_q3_"), false);
  EXPECT_EQ(Get("quest_line_2"), 3);  // the command ran before the checkpoint
  EXPECT_EQ(Get("curr_quest"), 3);
  EXPECT_EQ(Get("money"), 345);
  EXPECT_EQ(Get("day_elapsed"), 6);
  EXPECT_EQ(Get("quests_completed"), 1);
  // The persistent counters were saved too: the score (day 0 of a quest of
  // no days: 20) and the record of quest 3.
  EXPECT_EQ(Get("highscore"), 20);
  EXPECT_EQ(Get("g1_q3_state"), 2);
}

// The final quest hides the board and stops: no counter, no next quest, no
// checkpoint.
TEST_F(Quests, FinalCompletionHidesTheBoardAndStops) {
  cQuestManager* quests = Load(OneQuest("final=\"1\"", "", "name=\"lvl_gates\" count=\"6\""));
  Set("quest_line_2", 5);
  Set("curr_quest", 5);
  Set("g1_top_quest", 5);
  quests->GetLine(1).at(0)->Complete();
  EXPECT_EQ(ControlMessages(), std::to_string(kControlHide) + ":quest_mirror_dlg ");
  EXPECT_EQ(Get("curr_quest"), 5);
  EXPECT_EQ(Get("g1_top_quest"), 5);
  EXPECT_EQ(Get("g1_q6_state"), 0);
  EXPECT_EQ(Get("quests_completed"), 1);
  char byte = 0;
  EXPECT_EQ(prefs->GetData(TString("g1_q6__data"), &byte, 1, 0), -1);
}

TEST_F(Quests, ManagerQueriesAndScriptFunctions) {
  cQuestManager* quests = Load(R"(<quests>
    <line_1 count="1"><quest_1><activation a="1"/><requested_item name="potion_1" count="2"/><rewards/>
      <messages><msg_1/></messages><complete_messages><msg_1/></complete_messages></quest_1></line_1>
    <line_2 count="1"><quest_1><activation b="1"/><requested_item name="potion_2" count="2"/><rewards/>
      <messages><msg_1/></messages><complete_messages><msg_1/></complete_messages></quest_1></line_2>
    <line_3 count="0"/>
  </quests>)");
  cQuest& first = *quests->GetLine(0).at(0);
  cQuest& second = *quests->GetLine(1).at(0);
  auto script = [this](const char* name) {
    Run(std::string("gAnswer = ") + name + "()");
    return Global("gAnswer");
  };
  EXPECT_EQ(quests->GetActiveQuest(), nullptr);
  EXPECT_EQ(script("QuestAvailable"), "false");
  EXPECT_EQ(script("ForceNeeded"), "false");
  Set("b", 1);
  EXPECT_EQ(quests->GetActiveQuest(), &second);
  EXPECT_EQ(quests->GetLineQuest(0), nullptr);
  EXPECT_EQ(script("ForceNeeded"), "true");
  Set("a", 1);
  EXPECT_EQ(quests->GetActiveQuest(), &first);  // lines in order
  first.Accept();
  second.Accept();
  EXPECT_EQ(script("QuestAvailable"), "true");
  EXPECT_EQ(script("ForceNeeded"), "false");  // accepted, items short
  Set("potion_2", 2);
  EXPECT_EQ(script("ForceNeeded"), "true");
  Run("ResetDeclined()");
  EXPECT_EQ(quests->GetLineQuest(5), nullptr);
  cQuestManager::Destroy();
  for (const char* name : {"QuestAvailable", "ForceNeeded", "ResetDeclined"})
    EXPECT_EQ(Global(name), "<nil>");
}

TEST_F(Quests, ReadsTheQuestElement) {
  table.Reload("strings.xml");
  cQuestManager* quests = Load(OneQuest(
      "track_msg=\"QUEST_TRACK\" not_countable=\"1\" is_gate=\"1\" is_tutorial=\"1\" final=\"0\"", "",
      "name=\"camomile_bud_1\" count=\"12\" time=\"3\" tex=\"t\" mirror_scale=\"1.5\" tag_scale=\"0.25\""));
  const cQuest& quest = *quests->GetLine(1).at(0);
  EXPECT_EQ(std::string(quest.GetTexture().CStr()), "t");
  EXPECT_EQ(std::string(quest.GetStatusTexture().CStr()), "t");  // no tex_status: the picture
  EXPECT_EQ(quest.GetRequestedCount(), 12);
  EXPECT_EQ(quest.GetTime(), 3);
  EXPECT_FLOAT_EQ(quest.GetMirrorScale(), 1.5f);
  EXPECT_FLOAT_EQ(quest.GetTagScale(), 0.25f);
  EXPECT_TRUE(quest.IsNotCountable() && quest.IsGate() && quest.IsTutorial());
  EXPECT_FALSE(quest.IsFinal() || quest.KeepsItems());
  EXPECT_EQ(std::string(quest.GetTrackMessage().CStr()), "QUEST_TRACK");
  // The labels are looked up with the requested count's text.
  EXPECT_EQ(std::string(quest.GetMessage().CStr()),
            table.GetString(TString("QUEST_ASK_CAMOMILE_BUD_1"), TString("12")).CStr());
  ASSERT_EQ(quest.GetRewardCount(), 2);
  const cQuestReward first = quest.GetReward(0), second = quest.GetReward(1);
  EXPECT_EQ(std::string(first.texture.CStr()), "r1");
  EXPECT_FLOAT_EQ(first.scale, 0.5f);
  EXPECT_EQ(first.destination.x, 10);
  EXPECT_EQ(first.destination.y, 20);
  EXPECT_EQ(std::string(first.command.CStr()), "Log('r1')");
  EXPECT_EQ(second.destination.x, 7);
  EXPECT_EQ(second.destination.y, 0);
  // Past the list: an empty reward and a log line, never a read outside it.
  for (int index : {2, -1, 1000000}) {
    const cQuestReward none = quest.GetReward(index);
    EXPECT_TRUE(none.texture.IsEmpty() && none.command.IsEmpty()) << index;
  }
  EXPECT_TRUE(Contains("reward 2 asked of a quest with 2"));
}

// Broken files: a line stops at its first missing quest element, a quest
// lacking a part is skipped, a missing line is empty; "quests_count" counts
// the quests built.
TEST_F(Quests, BrokenFilesLoadWhatIsThere) {
  const std::string part =
      "<requested_item name=\"x\" count=\"1\"/><rewards/>"
      "<messages><msg_1/></messages><complete_messages><msg_1/></complete_messages>";
  const struct {
    std::string text;
    int line1, line2, line3;
    const char* log;
  } cases[] = {
      {"<quests><line_1 count=\"2000000000\"><quest_1><activation/>" + part + "</quest_1></line_1></quests>",
       1, 0, 0, "counts 2000000000 quests but has no \"quest_2\""},
      {"<quests><line_2 count=\"3\"><quest_1>" + part + "</quest_1><quest_2><activation/>" + part +
           "</quest_2><quest_3><activation/><rewards/></quest_3></line_2></quests>",
       0, 1, 0, "\"quest_1\" of \"line_2\" has no \"activation\""},
      {"<quests><line_3 count=\"1\"><quest_1><activation/><requested_item/><rewards/><messages/>"
       "<complete_messages><msg_1/></complete_messages></quest_1></line_3></quests>",
       0, 0, 0, "has no \"messages/msg_1\""},
      {"<quests><line_1 count=\"-4\"/><line_2 count=\"many\"/></quests>", 0, 0, 0, "has no \"line_3\""},
      {"<other/>", 0, 0, 0, "no \"quests\" element"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    cQuestManager* quests = Load(c.text);
    EXPECT_EQ(quests->GetLine(0).size(), static_cast<size_t>(c.line1));
    EXPECT_EQ(quests->GetLine(1).size(), static_cast<size_t>(c.line2));
    EXPECT_EQ(quests->GetLine(2).size(), static_cast<size_t>(c.line3));
    EXPECT_EQ(Get("quests_count"), c.line1 + c.line2 + c.line3);
    EXPECT_TRUE(Contains(c.log));
    cQuestManager::Destroy();
  }
}

}  // namespace
