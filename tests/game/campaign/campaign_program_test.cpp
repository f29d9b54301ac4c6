// The game as a whole, played by the scripted player (scripted_player.h) in
// the real program in-process: the engine entry and the game's main loop
// with the content the build lays out, a fresh data folder, the debug keys
// off and the test's clock as the platform's. A new player is added in the
// player choice, goes from the main menu over the world map into the first
// garden and plays its tutorial as it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/campaign/scripted_player.h"
#include "tests/game/shell/program_fixture.h"

namespace {

class CampaignProgram : public shelltest::InProcessProgram {
 protected:
  CampaignProgram() : InProcessProgram("campaign-program", Display::kRecording) {
    returningPlayer_ = false;
    cheatMode_ = false;
    // Each wait of the pump passes a little more game time than it asked
    // for: about two of the garden's updates per frame.
    extraMs_ = 20;
  }

  // The last lines of the program's log.
  std::string LogTail(size_t lines = 20) const {
    const std::string text = LogText();
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  campaign::ScriptedPlayer NewPlayer() {
    return campaign::ScriptedPlayer(source_, clock_, "Wren", [this] { return LogTail(); });
  }
};

// The lines of the log that report an error (a script's, the display's, a
// file's), whatever their case.
std::vector<std::string> ErrorLines(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("error") != std::string::npos) found.push_back(line);
  }
  return found;
}

// A new player's first garden with its tutorial as it comes: the name is
// typed in the player choice, the menu's play and the map's first garden
// lead into the garden's story and then its shop; the tutorial's hints are
// answered with OK, the first quest is accepted on the board, a bed is dug
// and planted, and the first day is played: the plant is watered and its
// ripe buds are gathered, so that the quest's buds are there at dusk.
// Still to come, with the content that lets the shop work after the first
// day: the rest of the first garden's quest line up to its gates.
TEST_F(CampaignProgram, Garden1TutorialFromANewPlayer) {
  campaign::ScriptedPlayer player = NewPlayer();
  int buds = -1, questState = -1;
  player.StopWhen([&] {
    cGameWindow* garden = shelltest::GardenWindow();
    const auto& records = player.Records();
    if (!garden || garden->GetPhase() != cGameWindow::kShop || !records.count(1) || records.at(1).days < 1)
      return false;
    buds = shelltest::GameCount("camomile_bud_1");
    cQuestManager* quests = cQuestManager::FindInstance();
    // The board's line (line_2 of the quests file) and its first quest.
    questState = quests && !quests->GetLine(1).empty() ? quests->GetLine(1)[0]->GetState() : -1;
    return true;
  });
  const int status = Run(
      [&] {
        // The recorded drawing is not looked at: it goes frame by frame.
        if (recording_) recording_->ClearCalls();
        return player.Step();
      },
      4000000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_GE(player.LowestMoney(), 0);
  EXPECT_EQ(player.Records().at(1).plantsLost, 0);
  EXPECT_GE(buds, 3);
  EXPECT_GE(questState, cQuest::kAccepted);
  EXPECT_EQ(ErrorLines(LogText()), std::vector<std::string>());
}

}  // namespace
