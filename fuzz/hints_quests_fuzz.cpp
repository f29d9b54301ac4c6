// Turns bytes into a hints file, a quests file and a run of operations on
// them through the game-variable store: attaching and detaching the hints,
// changing the variables their conditions and the quests' conditions name,
// telling every listener, forcing hints, accepting and completing quests,
// reading rewards, and building the quests again. Nothing may crash, hang
// or touch freed memory. (No window manager exists, so the files' script
// commands are not run: they are shipped content, not outside input.)
//
// Layout: the hints file up to the first zero byte, the quests file up to the
// next zero byte, then two bytes per operation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/files/xml.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/quests/quest.h"

namespace {

const char* const kContexts =
    "<contexts><independent><curr_garden val=\"1\"/></independent>"
    "<game_state><quest_line_2/><curr_quest/><quest_deadline/><quest_day_active/></game_state>"
    "<phases><current_/><g1_q2_/></phases></contexts>";

// Every variable the files name, and a few the quests move themselves.
std::vector<TString> Names(const cHintManager& hints, const cQuestManager& quests) {
  std::vector<TString> names = {TString("quest_line_2"), TString("curr_garden"), TString("quest_deadline"),
                                TString("quest_day_active"), TString("pnl_mirror_state")};
  for (const auto& hint : hints.GetHints()) {
    for (const auto& [name, value] : hint->GetActivation()) names.push_back(name);
    for (const auto& [name, value] : hint->GetDeactivation()) names.push_back(name);
  }
  for (int line = 0; line < cQuestManager::kLineCount; ++line)
    for (const auto& quest : quests.GetLine(line)) {
      names.push_back(quest->GetItemName());
      for (const auto& [name, value] : quest->GetActivation()) names.push_back(name);
    }
  return names;
}

cQuest* QuestAt(const cQuestManager& quests, std::uint8_t index) {
  std::vector<cQuest*> all;
  for (int line = 0; line < cQuestManager::kLineCount; ++line)
    for (const auto& quest : quests.GetLine(line)) all.push_back(quest.get());
  return all.empty() ? nullptr : all[index % all.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t end = 0;
  while (end < size && data[end] != 0) ++end;
  const std::string hintsText(reinterpret_cast<const char*>(data), end);
  std::size_t questsStart = end < size ? end + 1 : size;
  std::size_t questsEnd = questsStart;
  while (questsEnd < size && data[questsEnd] != 0) ++questsEnd;
  const std::string questsText(reinterpret_cast<const char*>(data) + questsStart, questsEnd - questsStart);
  const std::uint8_t* ops = questsEnd < size ? data + questsEnd + 1 : nullptr;
  const std::size_t opCount = questsEnd < size ? (size - questsEnd - 1) / 2 : 0;

  TXmlNode contexts, hintsDocument, questsDocument;
  contexts.ParseString(kContexts);
  hintsDocument.ParseString(hintsText.c_str());
  questsDocument.ParseString(questsText.c_str());
  cContextManager* store = cContextManager::CreateFrom(contexts, nullptr);
  store->SetPrefix(TString("current_"), false);
  store->SetNotify(true);
  cHintManager* hints = cHintManager::CreateFrom(hintsDocument, nullptr);
  cQuestManager* quests = cQuestManager::CreateWith(nullptr);
  quests->LoadQuestsFrom(questsDocument);
  std::vector<TString> names = Names(*hints, *quests);

  for (std::size_t i = 0; i < opCount; ++i) {
    const std::uint8_t op = ops[2 * i], arg = ops[2 * i + 1];
    const TString& name = names[arg % names.size()];
    // Mostly small values near the conditions' ones, sometimes near either
    // end. The ends stop at the greatest int on both sides, so that a value
    // and its negation (a forced card's x and y) are both ints.
    const int end = std::numeric_limits<int>::max() - (arg & 0x3f) * 0x1000000;
    const int value = (arg & 0x80) ? ((arg & 0x40) ? -end : end) : (arg >> 3) % 8;
    switch (op % 12) {
      case 0: hints->AttachHints(); break;
      case 1: hints->DetachHints(); break;
      case 2: store->SetItemCount(name, value); break;
      case 3: store->SupplyItem(name, value); break;
      case 4: store->NotifyAll(); break;
      case 5:
        if (!hints->GetHints().empty())
          hints->HM_ForceHint(hints->GetHints()[arg % hints->GetHints().size()]->GetName(), value, -value);
        break;
      case 6:
        if (cQuest* quest = QuestAt(*quests, arg)) quest->Accept();
        break;
      case 7:
        if (cQuest* quest = QuestAt(*quests, arg)) quest->Complete();
        break;
      case 8:
        if (cQuest* quest = QuestAt(*quests, arg)) quest->GetReward(static_cast<int>(arg % 5) - 1);
        break;
      case 9: store->SetNotify((arg & 1) != 0); break;
      case 10:
        quests->QuestAvailable();
        quests->ForceNeeded();
        quests->GetActiveQuest();
        break;
      case 11:
        // The quests built anew, as every garden screen does.
        cQuestManager::Destroy();
        quests = cQuestManager::CreateWith(nullptr);
        quests->LoadQuestsFrom(questsDocument);
        names = Names(*hints, *quests);
        break;
    }
  }
  // The managers going before and after the store.
  if (opCount % 2) cContextManager::Destroy();
  cQuestManager::Destroy();
  cHintManager::Destroy();
  cContextManager::Destroy();
  return 0;
}
