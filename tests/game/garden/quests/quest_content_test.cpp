// The shipped quests: each garden's file, read through the resource manager
// into the real game-variable store (assets/config/contexts.xml), offers its
// board line as a chain that a player starting fresh follows to the final
// quest; every label the quests name exists, and every variable they keep
// is saved with the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/ui/string_table.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/quests/quest.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

class ShippedQuests : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    scope.UseAssetManager();
    LibraryTest::SetUp();
    folder = thornmere_test::ScratchFolder("thornmere-quest-content");
    fs::create_directories(folder / "user");
    fs::create_directories(folder / "common");
    SetFileRoots((folder / "user").string().c_str(), (folder / "common").string().c_str(), "");
    SetConfig(kSettingEncryptionKey, "QuestKey0123");
    SetConfig(kSettingInstallKey, "questhome");
    prefs = std::make_unique<TPrefs>(true);
    prefs->SetInt(TString("curuser"), 0, -1, false);
    cContextManager::SetPrefsSource([this] { return prefs.get(); });
    ScanAssetDirectory(TString((thornmere_test::SourceDir() + "/assets").c_str()), TString("."));
    ASSERT_TRUE(table.Reload("strings.xml"));
    SetStringTable(&table);
    cAudioManager::Create([](const TString&) -> cExtendedSound* { return nullptr; });
    Run("function Dump() end");
  }
  void TearDown() override {
    cQuestManager::Destroy();
    cAudioManager::Destroy();
    cContextManager::Destroy();
    cContextManager::SetPrefsSource(nullptr);
    cResourceManager::Destroy();
    prefs.reset();
    SetStringTable(nullptr);
    LibraryTest::TearDown();
    ClearSettings();
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // A player who has not played yet, in the garden, as the garden's entry
  // leaves the store: live prefix, the line started at quest 1.
  cContextManager* FreshStore(int garden) {
    cContextManager::Destroy();
    cContextManager* store = cContextManager::Create();
    store->LoadUserData();  // leaves the last phase selected
    store->SetPrefix(TString("current_"), false);
    store->SetNotify(true);
    store->SetItemCount(TString("curr_garden"), garden);
    store->SetItemCount(TString("curr_quest"), 1);
    store->SetItemCount(TString("quest_line_2"), 1);
    return store;
  }

  fs::path folder;
  std::unique_ptr<TPrefs> prefs;
  TStringTable table;
};

TEST_F(ShippedQuests, FilesAreWellFormedForXmllint) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  for (int garden = 1; garden <= 5; ++garden) {
    const std::string file =
        thornmere_test::SourceDir() + "/assets/config/world" + std::to_string(garden) + "/quest.xml";
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << file;
  }
}

// From quest 1 to the final one: at each step exactly the next quest of the
// line is on offer; it is accepted, its items supplied, completed; the last
// closes the board and the count of completions is the line's length.
TEST_F(ShippedQuests, EveryGardensBoardLineRunsToItsFinalQuest) {
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    cContextManager* store = FreshStore(garden);
    cQuestManager* quests = cQuestManager::Create();
    quests->LoadQuests(TString::Format("config/world%d/quest.xml", garden));
    const auto& line = quests->GetLine(cQuestManager::kBoardLine);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(store->GetCount(TString("quests_count")),
              static_cast<int>(quests->GetLine(0).size() + line.size() + quests->GetLine(2).size()));
    for (size_t n = 0; n < line.size(); ++n) {
      SCOPED_TRACE(n + 1);
      cQuest* quest = quests->GetLineQuest(cQuestManager::kBoardLine);
      ASSERT_EQ(quest, line[n].get());
      EXPECT_EQ(quest->GetState(), cQuest::kAvailable);
      EXPECT_EQ(quest->IsFinal(), n + 1 == line.size());
      quest->Accept();
      EXPECT_FALSE(quests->ForceNeeded());
      store->SupplyItem(quest->GetItemName(), quest->GetRequestedCount());
      EXPECT_TRUE(quests->ForceNeeded());
      quest->Complete();
      EXPECT_EQ(store->GetCount(TString::Format("g%d_q%d_state", garden, static_cast<int>(n + 1))), 4);
    }
    EXPECT_EQ(quests->GetLineQuest(cQuestManager::kBoardLine), nullptr);
    EXPECT_EQ(store->GetCount(TString("quests_completed")), static_cast<int>(line.size()));
    EXPECT_EQ(store->GetCount(TString("curr_quest")), static_cast<int>(line.size()));
    // Lines 1 and 3 wait for their own switches.
    EXPECT_EQ(quests->GetActiveQuest(), nullptr);
    cQuestManager::Destroy();
  }
}

// Every label a quest names is in the string table; every flag is used
// somewhere; the first garden's first four quests are its tutorial.
TEST_F(ShippedQuests, LabelsExistAndEveryFlagIsUsed) {
  std::set<std::string> flags;
  for (int garden = 1; garden <= 5; ++garden) {
    TXmlNode document;
    document.ParseFile(TString::Format("config/world%d/quest.xml", garden));
    const TXmlNode* root = document.FindChild("quests");
    ASSERT_NE(root, nullptr) << garden;
    for (const char* lineName : {"line_1", "line_2", "line_3"}) {
      TXmlNode* line = root->FindChild(lineName);
      ASSERT_NE(line, nullptr) << garden << lineName;
      line->ResetChildIterator();
      TString name;
      TXmlNode* quest = nullptr;
      int count = 0;
      while (line->NextChild(name, quest)) {
        ++count;
        for (const char* messages : {"messages", "complete_messages"}) {
          const TString id = quest->FindChild(messages)->FindChild("msg_1")->GetAttribute("id");
          EXPECT_TRUE(table.Has(id)) << id.CStr();
        }
        EXPECT_TRUE(table.Has(quest->GetAttribute("track_msg"))) << garden << name.CStr();
        for (const char* flag : {"keep_items", "final", "not_countable", "is_gate", "is_tutorial"})
          if (quest->GetAttribute(flag) == "1") flags.insert(flag);
        const bool tutorial = quest->GetAttribute("is_tutorial") == "1";
        const bool expected = garden == 1 && std::string(lineName) == "line_2" && count <= 4;
        EXPECT_EQ(tutorial, expected) << garden << lineName << name.CStr();
      }
      EXPECT_EQ(line->GetAttribute("count").ToInt(), count) << garden << lineName;
    }
  }
  EXPECT_EQ(flags.size(), 5u);
}

// The board tells each reward by its caption and amount: the caption's label
// exists and names the item the command supplies, and the amount is what it
// supplies.
TEST_F(ShippedQuests, EveryRewardSaysWhatItPays) {
  const std::map<std::string, std::string> itemOfCaption = {{"QUEST_REWARD_COINS", "money"},
                                                            {"QUEST_REWARD_WATER", "water"}};
  const std::regex supply(R"(^SupplyItem\('(\w+)', (\d+)\);?$)");
  int rewards = 0;
  for (int garden = 1; garden <= 5; ++garden) {
    cContextManager* store = FreshStore(garden);
    (void)store;
    cQuestManager* quests = cQuestManager::Create();
    quests->LoadQuests(TString::Format("config/world%d/quest.xml", garden));
    for (int line = 0; line < 3; ++line)
      for (const auto& quest : quests->GetLine(line))
        for (int i = 0; i < quest->GetRewardCount(); ++i) {
          const cQuestReward reward = quest->GetReward(i);
          SCOPED_TRACE(std::to_string(garden) + " " + reward.command.CStr());
          ++rewards;
          std::cmatch m;
          ASSERT_TRUE(std::regex_match(reward.command.CStr(), m, supply));
          ASSERT_TRUE(itemOfCaption.count(reward.caption.CStr())) << reward.caption.CStr();
          EXPECT_TRUE(table.Has(reward.caption));
          EXPECT_EQ(itemOfCaption.at(reward.caption.CStr()), m[1].str());
          EXPECT_EQ(reward.amount, std::stoi(m[2].str()));
        }
    cQuestManager::Destroy();
  }
  EXPECT_GT(rewards, 0);
}

// The counters the quests keep are saved with the player: the records, best
// scores and top quests, the board line and the running quest's days (each
// in one list or the other), and a snapshot phase for each quest of the
// board line.
TEST_F(ShippedQuests, EveryCounterTheyKeepIsSaved) {
  cContextManager* store = FreshStore(1);
  const auto& independent = store->GetIndependentNames();
  const auto& live = store->GetGameStateNames();
  const auto& phases = store->GetPhaseNames();
  auto has = [](const std::vector<TString>& list, const TString& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  auto saved = [&](const TString& name) { return has(independent, name) != has(live, name); };
  for (const char* name : {"highscore", "tutorial_skipped", "quest_line_2", "curr_quest", "quest_deadline",
                           "day_accept_quest", "quest_day_active", "quests_completed", "quests_count"})
    EXPECT_TRUE(saved(TString(name))) << name;
  for (int garden = 1; garden <= 5; ++garden) {
    TXmlNode document;
    document.ParseFile(TString::Format("config/world%d/quest.xml", garden));
    const int count = document.FindChild("quests")->FindChild("line_2")->GetAttribute("count").ToInt();
    EXPECT_TRUE(saved(TString::Format("g%d_top_quest", garden))) << garden;
    for (int q = 1; q <= count; ++q) {
      for (const char* format : {"g%d_q%d_state", "g%d_q%d_score"})
        EXPECT_TRUE(saved(TString::Format(format, garden, q))) << format << garden << q;
      EXPECT_TRUE(has(phases, TString::Format("g%d_q%d_", garden, q))) << garden << q;
    }
  }
}

// ---- each garden's own words ---------------------------------------------------------

// The text file's content.
std::string GardenTextFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The board line's quests of a garden as the player reads them: what each
// asks for, how many, and the text that asks.
struct BoardQuestText {
  std::string item;
  int count;
  std::string text;
};

std::vector<BoardQuestText> BoardQuestTexts(int garden, TStringTable& table) {
  TXmlNode document;
  document.ParseFile(TString::Format("config/world%d/quest.xml", garden));
  TXmlNode* line = document.FindChild("quests")->FindChild("line_2");
  line->ResetChildIterator();
  std::vector<BoardQuestText> quests;
  TString name;
  TXmlNode* quest = nullptr;
  while (line->NextChild(name, quest)) {
    const TXmlNode* item = quest->FindChild("requested_item");
    const TString count = item->GetAttribute("count");
    const TString id = quest->FindChild("messages")->FindChild("msg_1")->GetAttribute("id");
    quests.push_back({item->GetAttribute("name").CStr(), count.ToInt(), table.GetString(id, count).CStr()});
  }
  return quests;
}

// A garden's story as the player meets it: the captions of its cutscene
// (cutscenes/config.ini names the stages, each stage its captions' labels)
// and the welcome of its fresh screen.
std::vector<std::string> GardenStory(int garden, TStringTable& table) {
  const std::string assets = thornmere_test::SourceDir() + "/assets/";
  const std::string config = GardenTextFile(assets + "cutscenes/config.ini");
  const std::string head = "[CUTSCENE_" + std::to_string(garden) + "]";
  const std::size_t at = config.find(head);
  std::vector<std::string> story;
  if (at == std::string::npos) return story;
  const std::string section = config.substr(at + head.size(), config.find('[', at + 1) - at - head.size());
  const std::regex stage(R"(stage_\d+\s*=\s*(\S+))"), caption(R"(string\s*=\s*(\w+))");
  for (std::sregex_iterator s(section.begin(), section.end(), stage), end; s != end; ++s) {
    const std::string file = GardenTextFile(assets + (*s)[1].str());
    for (std::sregex_iterator c(file.begin(), file.end(), caption); c != end; ++c)
      story.push_back(table.GetString(TString((*c)[1].str().c_str())).CStr());
  }
  story.push_back(table.GetString(TString::Format("BLIGHT_TEXT_%d", garden)).CStr());
  return story;
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Every garden tells its own story and asks in its own words: its cutscene's
// first caption and its welcome name its own place (the word of its name
// below) and no text of its story another garden's, and no story or quest text of one garden is
// another's (the stories once looked shifted by one garden, embers over the
// moonlit terrace, and gardens 3 and 4 opened with the same quest).
TEST_F(ShippedQuests, EachGardensStoryAndQuestTextsAreItsOwn) {
  const char* const place[] = {"meadow", "brook", "ember", "moon", "golden"};
  std::map<std::string, int> gardenOfText;
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    const std::vector<std::string> story = GardenStory(garden, table);
    ASSERT_GE(story.size(), 2u) << "a caption and the welcome";
    std::vector<std::string> texts = story;
    for (const BoardQuestText& quest : BoardQuestTexts(garden, table)) texts.push_back(quest.text);
    // The cutscene's first caption and the welcome (the story's last text)
    // name the garden's place; no text of the story names another's.
    for (const std::string& text : {story.front(), story.back()})
      EXPECT_NE(Lowered(text).find(place[garden - 1]), std::string::npos)
          << "\"" << text << "\" names not its place";
    for (const std::string& text : story) {
      for (int other = 1; other <= 5; ++other) {
        if (other == garden) continue;
        EXPECT_EQ(Lowered(text).find(place[other - 1]), std::string::npos)
            << "\"" << text << "\" names garden " << other << "'s place";
      }
    }
    for (const std::string& text : texts) {
      const auto [first, added] = gardenOfText.emplace(text, garden);
      EXPECT_TRUE(added || first->second == garden)
          << "\"" << text << "\" is garden " << first->second << "'s as well";
    }
  }
}

// A quest's text names what the quest asks for: the flower and its level,
// the recipe by its number, or the gates. A quest whose ask changes without
// its words would send the player after the wrong buds.
TEST_F(ShippedQuests, EveryBoardQuestsTextNamesWhatItAsksFor) {
  const char* const ordinal[] = {"first", "second",  "third",  "fourth", "fifth",
                                 "sixth", "seventh", "eighth", "ninth"};
  const std::regex bud(R"((\w+)_bud_(\d))"), potion(R"(potion_(\d))");
  for (int garden = 1; garden <= 5; ++garden) {
    const std::vector<BoardQuestText> quests = BoardQuestTexts(garden, table);
    ASSERT_EQ(quests.size(), 6u) << garden;
    for (const BoardQuestText& quest : quests) {
      SCOPED_TRACE(std::to_string(garden) + " " + quest.item + ": " + quest.text);
      std::smatch m;
      std::vector<std::string> words;
      if (std::regex_match(quest.item, m, bud))
        words = {m[1].str(), "level " + m[2].str()};
      else if (std::regex_match(quest.item, m, potion))
        words = {std::string(ordinal[std::stoi(m[1]) - 1]) + " recipe"};
      else
        words = {quest.item == "lvl_gates" ? "gates" : quest.item};
      words.push_back(std::to_string(quest.count));
      for (const std::string& word : words)
        EXPECT_NE(Lowered(quest.text).find(word), std::string::npos) << word;
    }
  }
}

// Each quest's picture shows what it asks for, on the board and on the
// accepted quest's scroll by it: a bud's flower of its level in the
// garden's art, a potion's flask of its recipe, the gates' gem; a picture the
// build did not draw shows nothing.
TEST_F(ShippedQuests, EveryQuestsPictureShowsWhatItAsksFor) {
  const std::regex bud(R"((\w+)_bud_(\d))"), potion(R"(potion_(\d))");
  for (int garden = 1; garden <= 5; ++garden) {
    FreshStore(garden);
    cQuestManager* quests = cQuestManager::Create();
    quests->LoadQuests(TString::Format("config/world%d/quest.xml", garden));
    for (int line = 0; line < 3; ++line) {
      for (const auto& quest : quests->GetLine(line)) {
        const std::string item = quest->GetItemName().CStr();
        SCOPED_TRACE(std::to_string(garden) + " " + item);
        const std::string art = "game/garden_" + std::to_string(garden) + "/";
        std::smatch m;
        std::string picture;
        if (std::regex_match(item, m, bud))
          picture = art + m[1].str() + "/flower_0" + m[2].str();
        else if (std::regex_match(item, m, potion))
          picture = art + "laboratory/potions/pot_0" + m[1].str();
        else if (item == "lvl_gates")
          picture = art + "garden_gates/gem_05";
        EXPECT_FALSE(picture.empty()) << "a quest for something no picture shows";
        EXPECT_EQ(std::string(quest->GetTexture().CStr()), picture) << "on the board";
        EXPECT_EQ(std::string(quest->GetStatusTexture().CStr()), picture) << "on the scroll";
        EXPECT_TRUE(fs::exists(thornmere_test::BuildDir() + "/bin/assets/" + picture + ".png")) << picture;
      }
    }
    cQuestManager::Destroy();
  }
}

}  // namespace
