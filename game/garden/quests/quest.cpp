/*
 * Turns a parsed quests document into three lines of quests and moves each quest from inactive to
 * completed. Loading checks an element's required parts first, then builds the quest, which
 * registers itself with the game-variable store for its activation names. A change there re-tests
 * the conditions and may make the quest available; acceptance and completion are calls from
 * outside, and neither tests the current state, so the caller keeps the order. State lives in the
 * quest object, while scores, deadlines and progress are counters in the store. Completion ends by
 * copying the current state under a quest's prefix and saving it.
 */
#include "game/garden/quests/quest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/files/xml.h"
#include "engine/script/binding.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/parsers.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/ui/control_commands.h"
#include "game/garden/actions/garden_access.h"

namespace {

cQuestManager* gInstance = nullptr;
// Stays true after Destroy: a garden destroys and makes the manager anew, and the hook must not be
// registered again for each one.
bool gExitHookRegistered = false;

void ExitHook() { cQuestManager::Destroy(); }

// Checked in this order, so the log names the first one lacking.
const char* const kQuestChildren[] = {"activation", "requested_item", "rewards", "messages",
                                      "complete_messages"};

// Empty text does nothing, and without a window manager or its script link the text is dropped
// without a log line.
void RunScript(const TString& text) {
  if (text.IsEmpty()) return;
  TWindowManager* windows = TWindowManager::GetInstance();
  if (IWindowManagerScript* script = windows ? windows->GetScriptLink() : nullptr)
    script->RunScriptText(text);
}

lua_State* WindowManagerScriptState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

// Just the exact text "1" sets a flag; an absent attribute or "true" reads as false.
bool IsFlag(const TXmlNode& element, const char* name) { return element.GetAttribute(name) == "1"; }

// The string-table text of the "id" of the element's child "msg_1", with the
// requested count's raw text as its argument.
TString LookUpMessage(const TXmlNode* messages, const TString& count) {
  const TXmlNode* first = messages ? messages->FindChild("msg_1") : nullptr;
  return GetStringTable()->GetString(first ? first->GetAttribute("id") : TString(), count);
}

// The first child of a quest element that the quest needs and lacks, or null.
const char* MissingPart(const TXmlNode& element) {
  for (const char* name : kQuestChildren)
    if (!element.FindChild(name)) return name;
  // The loop has already returned if "messages" or "complete_messages" is absent, so both lookups
  // can be used here without a null test.
  if (!element.FindChild("messages")->FindChild("msg_1")) return "messages/msg_1";
  if (!element.FindChild("complete_messages")->FindChild("msg_1")) return "complete_messages/msg_1";
  return nullptr;
}

}  // namespace

// ---- cQuest -------------------------------------------------------------------------

cQuest::cQuest(const TXmlNode& element) {
  const TXmlNode* item = element.FindChild("requested_item");
  TString countText;
  if (item) {
    texture_ = item->GetAttribute("tex");
    statusTexture_ = item->GetAttribute("tex_status");
    itemName_ = item->GetAttribute("name");
    // The raw text is kept beside the number because both messages take it as their argument.
    countText = item->GetAttribute("count");
    requestedCount_ = countText.ToInt();
    time_ = item->GetAttribute("time").ToInt();
    mirrorScale_ = item->GetAttribute("mirror_scale").ToFloat();
    tagScale_ = item->GetAttribute("tag_scale").ToFloat();
  }
  if (TXmlNode* rewards = element.FindChild("rewards")) {
    // The node itself holds the iteration position, so it is rewound before reading; otherwise an
    // earlier reader's position would decide which rewards are seen.
    rewards->ResetChildIterator();
    TString name;
    TXmlNode* child = nullptr;
    // The child's name is not tested: each child becomes a reward, and file order gives the index
    // GetReward takes.
    while (rewards->NextChild(name, child)) {
      rewards_.push_back(cQuestReward{child->GetAttribute("tex"), child->GetAttribute("scale").ToFloat(),
                                      ParsePoint(child->GetAttribute("destination"), TPoint(0, 0)),
                                      child->GetAttribute("command"), child->GetAttribute("caption"),
                                      child->GetAttribute("amount").ToInt()});
    }
  }
  if (TXmlNode* activation = element.FindChild("activation")) {
    activation->ResetAttributeIterator();
    TString name, value;
    while (activation->NextAttribute(name, value)) {
      // The stored names serve twice: as the conditions to test and as the list the destructor
      // uses to stop listening.
      activation_.emplace(name, value.ToInt());
      if (cContextManager* store = garden::Vars()) store->AddListener(name, this);
    }
  }
  message_ = LookUpMessage(element.FindChild("messages"), countText);
  completeMessage_ = LookUpMessage(element.FindChild("complete_messages"), countText);
  trackMessage_ = element.GetAttribute("track_msg");
  completeCommand_ = element.GetAttribute("on_complete");
  activateCommand_ = element.GetAttribute("on_activate");
  keepItems_ = IsFlag(element, "keep_items");
  final_ = IsFlag(element, "final");
  notCountable_ = IsFlag(element, "not_countable");
  isGate_ = IsFlag(element, "is_gate");
  isTutorial_ = IsFlag(element, "is_tutorial");
  // The variables may hold the wanted values already, in which case no change would come to
  // trigger the test. It runs last, when all conditions have been read.
  OnContextChanged(TString(), 0, 0);
}

cQuest::~cQuest() {
  if (cContextManager* store = garden::Vars())
    for (const auto& [name, value] : activation_) store->RemoveListener(name, this);
}

// Values must match exactly: a condition of 3 fails at 4. With no conditions the quest becomes
// available at once, even without a store; with conditions and no store it stays inactive. The
// state test keeps an accepted or completed quest from falling back to available.
void cQuest::OnContextChanged(const TString&, int, int) {
  cContextManager* store = garden::Vars();
  for (const auto& [name, value] : activation_)
    if (!store || store->GetCount(name) != value) return;
  if (state_ == kInactive) state_ = kAvailable;
}

// Without a store the count is taken as 0, so a quest requesting 0 items still counts as
// collected.
bool cQuest::IsItemCollected() const {
  cContextManager* store = garden::Vars();
  return (store ? store->GetCount(itemName_) : 0) >= requestedCount_;
}

cQuestReward cQuest::GetReward(int index) const {
  if (index < 0 || index >= GetRewardCount()) {
    LogPrintf("quests: reward %d asked of a quest with %d; an empty one given", index, GetRewardCount());
    return cQuestReward();
  }
  return rewards_[static_cast<size_t>(index)];
}

void cQuest::PayRewards() const {
  for (const cQuestReward& reward : rewards_) RunScript(reward.command);
}

void cQuest::Accept() {
  state_ = kAccepted;
  garden::SetCount(TString(kQuestOffered), 0);
  garden::SetCount(TString("quest_deadline"), time_);
  garden::SetCount(TString("day_accept_quest"), garden::Count("day_elapsed"));
  // Days count from 1, so a quest handed in while this is still 1 is scored as day 1.
  garden::SetCount(TString("quest_day_active"), 1);
  // Runs last, so the script finds the counters above already set and may change them.
  RunScript(activateCommand_);
}

int cQuest::Score(int questDay, int days) {
  // The wider type keeps t + 2 from overflowing for a huge day count. For 3 days: day 2 gives 25,
  // day 3 gives 20, day 4 gives 15, day 5 gives 10, and day 6 on gives 5.
  const long long d = questDay, t = days;
  if (d < t) return 25;
  if (d == t) return 20;
  if (d == t + 1) return 15;
  if (d == t + 2) return 10;
  return 5;
}

void cQuest::Complete() {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(kCompletedSound));
  const int line = garden::Count("quest_line_2");
  // The local shares the namespace's name, but a name before "::" is looked up among namespaces
  // and types, so the calls below still reach the namespace. Both numbers are read before the
  // command runs, so a script that changes them cannot redirect the results to another quest.
  const int garden = garden::Count("curr_garden");
  RunScript(completeCommand_);

  const TString stateName = TString::Format("g%d_q%d_state", garden, line);
  // A stored 4 is kept when the quest is handed in again; otherwise it becomes 3, and the next
  // line raises it to 4 if the deadline counter is still above 0.
  if (garden::Count(stateName) != 4) garden::SetCount(stateName, 3);
  if (garden::Count("quest_deadline") > 0) garden::SetCount(stateName, 4);

  const int score = Score(garden::Count("quest_day_active"), time_);
  const TString scoreName = TString::Format("g%d_q%d_score", garden, line);
  const int best = garden::Count(scoreName);
  // The high score gains just the improvement: with 15 stored, a new 20 adds 5 and stores 20,
  // while a second 15 changes nothing.
  if (best < score) {
    // A best score from a player's file may be any number: the raise is
    // held to the int range.
    garden::Supply(TString("highscore"),
                   static_cast<int>(std::min<int64_t>(int64_t{score} - best, INT32_MAX)));
    garden::SetCount(scoreName, score);
  }

  state_ = kCompleted;
  if (!keepItems_) {
    if (cContextManager* store = garden::Vars()) {
      store->RemoveItem(itemName_, requestedCount_);
      // An item whose name contains "bud" is also counted in a shared total, which must drop by
      // the same amount.
      if (itemName_.Find(TString("bud")) >= 0) store->RemoveItem(TString("bud_collected"), requestedCount_);
    }
  }
  garden::Supply(TString("quests_completed"), 1);
  // Runs after the items and counters have changed and before either branch below copies the
  // state.
  RunScript(TString("Dump();"));

  if (final_) {
    // The line has no next quest: its last quest's checkpoint takes the
    // garden as this hand-in leaves it, for an entry of the finished garden
    // resumes from it (its rewards stay paid).
    if (cContextManager* store = garden::Vars()) {
      // The prefix is the finished quest's own, such as "g2_q5_" for quest 5 of garden 2. The
      // return below leaves "curr_quest" and "quest_offered" as they are.
      const TString own = TString::Format("g%d_q%d_", garden, line);
      store->CopyGameState(TString("current_"), own, false);
      store->SaveGameState(own);
      store->SavePersistent();
      store->SaveItems();
    }
    cControlCommands::HideControl(TString("quest_mirror_dlg"));
    return;
  }
  garden::Supply(TString("curr_quest"), 1);
  // The next quest is offered, not yet accepted: a garden resumed from a
  // snapshot taken before its acceptance offers it again.
  garden::SetCount(TString(kQuestOffered), 1);
  // The quest's number comes from the player's file: the next one is held
  // to the int range.
  const int next = SaturatedSum(line, 1);
  const TString top = TString::Format("g%d_top_quest", garden);
  // Finishing quest 4 with the top at 4 raises it to 5; replaying quest 2 then leaves it at 5.
  if (garden::Count(top) < next) garden::Supply(top, 1);
  const TString nextState = TString::Format("g%d_q%d_state", garden, next);
  // A next quest already stored as 3 or 4 from an earlier play keeps that result.
  if (garden::Count(nextState) < 2) garden::SetCount(nextState, 2);

  // The checkpoint the next quest starts from, written at once.
  cContextManager* store = garden::Vars();
  if (!store) return;
  const TString prefix = TString::Format("g%d_q%d_", garden, next);
  // Copied after the steps above, so the checkpoint starts with the next quest current and
  // offered. The copy must come before the saves that write it out.
  store->CopyGameState(TString("current_"), prefix, false);
  store->SaveGameState(prefix);
  store->SavePersistent();
  store->SaveItems();
}

// ---- cQuestManager ------------------------------------------------------------------

cQuestManager* cQuestManager::Create() { return CreateWith(WindowManagerScriptState()); }

cQuestManager* cQuestManager::CreateWith(lua_State* L) {
  // An existing manager is returned as it is: a different L is ignored and nothing is bound again.
  if (gInstance) return gInstance;
  gInstance = new cQuestManager(L);
  if (!gExitHookRegistered) {
    gExitHookRegistered = true;
    std::atexit(ExitHook);
  }
  return gInstance;
}

cQuestManager* cQuestManager::GetInstance() { return Create(); }

cQuestManager* cQuestManager::FindInstance() { return gInstance; }

void cQuestManager::Destroy() {
  cQuestManager* doomed = gInstance;
  // Cleared before the delete, so FindInstance answers null while the quests are being torn down.
  gInstance = nullptr;
  delete doomed;
}

cQuestManager::cQuestManager(lua_State* L) {
  // Without a script state the manager still works for C++ callers; just the script functions are
  // absent.
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("QuestAvailable", this, &cQuestManager::QuestAvailable);
  bindings_->Bind("ResetDeclined", this, &cQuestManager::ResetDeclined);
  bindings_->Bind("ForceNeeded", this, &cQuestManager::ForceNeeded);
}

cQuestManager::~cQuestManager() {
  // The script functions call into this object, so their bindings go before the quests they read.
  bindings_.reset();
  for (auto& line : lines_) line.clear();
}

void cQuestManager::LoadQuests(const TString& resourceName) {
  LoadQuestsFrom(cResourceManager::GetInstance()->GetXml(resourceName));
}

// Quests are appended to the lines, so a fresh set needs a fresh manager; the garden screen calls
// Destroy and Create before loading. Without "quests" the loop still runs, and the count is
// written as 0 rather than left from an earlier garden.
void cQuestManager::LoadQuestsFrom(const TXmlNode& document) {
  const TXmlNode* quests = document.FindChild("quests");
  if (!quests) LogWrite("quests: the quests file has no \"quests\" element; there are no quests");
  int total = 0;
  for (int i = 0; i < kLineCount; ++i) {
    const TString name = TString::Format("line_%d", i + 1);
    const TXmlNode* line = quests ? quests->FindChild(name.CStr()) : nullptr;
    if (quests && !line) LogPrintf("quests: the quests file has no \"%s\"; the line is empty", name);
    total += LoadLine(line, i);
  }
  garden::SetCount(TString("quests_count"), total);
}

int cQuestManager::LoadLine(const TXmlNode* line, int lineIndex) {
  if (!line || lineIndex < 0 || lineIndex >= kLineCount) return 0;
  const int count = line->GetAttribute("count").ToInt();
  int built = 0;
  for (int i = 1; i <= count; ++i) {
    const TString name = TString::Format("quest_%d", i);
    const TXmlNode* element = line->FindChild(name.CStr());
    // With a count of 5 and no "quest_3", two quests are built and "quest_4" is not looked for.
    if (!element) {
      LogPrintf("quests: \"%s\" counts %d quests but has no \"%s\"; the line ends there", line->GetName(),
                count, name);
      break;
    }
    if (const char* missing = MissingPart(*element)) {
      LogPrintf("quests: \"%s\" of \"%s\" has no \"%s\"; it is skipped", name, line->GetName(), missing);
      // A skipped quest leaves no gap: if "quest_3" is incomplete, "quest_4" takes index 2 of the
      // line, so an index is not the file's number minus one.
      continue;
    }
    lines_[static_cast<size_t>(lineIndex)].push_back(std::make_unique<cQuest>(*element));
    ++built;
  }
  return built;
}

cQuest* cQuestManager::GetLineQuest(int lineIndex) const {
  if (lineIndex < 0 || lineIndex >= kLineCount) return nullptr;
  // Completed and inactive quests are passed over, so an open quest later in the line is still
  // found.
  for (const auto& quest : lines_[static_cast<size_t>(lineIndex)])
    if (quest->GetState() == cQuest::kAvailable || quest->GetState() == cQuest::kAccepted) return quest.get();
  return nullptr;
}

cQuest* cQuestManager::GetActiveQuest() const {
  // The lower line wins when several have an open quest.
  for (int i = 0; i < kLineCount; ++i)
    if (cQuest* quest = GetLineQuest(i)) return quest;
  return nullptr;
}

bool cQuestManager::QuestAvailable() { return GetActiveQuest() != nullptr; }

// Looks at each quest of the three lines, not just the first open one. An accepted quest still
// short of its items does not count, which is where this differs from QuestAvailable.
bool cQuestManager::ForceNeeded() {
  for (const auto& line : lines_)
    for (const auto& quest : line) {
      if (quest->GetState() == cQuest::kAvailable) return true;
      if (quest->GetState() == cQuest::kAccepted && quest->IsItemCollected()) return true;
    }
  return false;
}
