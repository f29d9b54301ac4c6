// cQuest: one quest of a garden (gather a number of one item within a number
// of days for one or two rewards), and cQuestManager: the garden's quests in
// three lines, of which the quest board serves line 2.
//
// A quest listens to the game variables of its activation conditions and
// becomes available (state 1) the first time all of them hold their exact
// values at once; nothing lowers a state again. Accepting it (state 2) starts
// its deadline counters; completing it (state 3) scores it, hands the items
// over, runs its command and, unless it is the line's last, saves a
// checkpoint of the live game state as the start of the next quest. From a
// completion until the next acceptance the game-state variable
// "quest_offered" is 1: the next quest of the line is offered, not accepted.
//
// Every effect goes through the game-variable store. The commands
// ("on_activate", "on_complete", the rewards' "command") are script text of
// the shipped content, run in the window manager's script; a failing command
// is logged there and the quest goes on.
//
// The quests file: top element "quests" with "line_1" .. "line_3", each with
// "count" and the elements "quest_1" .. "quest_<count>". A quest element
// holds "activation", "requested_item", "rewards", "messages" and
// "complete_messages" (the last two each with "msg_1" and its "id"). A quest
// lacking one of them is skipped, a line stops at its first missing quest
// element, and a missing line holds no quests (each logged); "quests_count"
// is the number of quests built. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/vars/context_manager.h"

class TLuaBindingScope;
class TXmlNode;
struct lua_State;

// 1 from a quest's completion until a quest is accepted: the line's next
// quest has been offered but not taken.
inline constexpr const char* kQuestOffered = "quest_offered";

struct cQuestReward {
  TString texture;
  float scale = 0.0f;
  TPoint destination;
  // Run when the reward's picture has flown to its destination.
  TString command;
  // What the board says the reward is: a string label whose %1% is the
  // amount (no label: the board names no reward).
  TString caption;
  int amount = 0;
};

class cQuest : public cContextListener {
 public:
  using Conditions = std::map<TString, int32_t, TStringLess>;
  enum State { kInactive = 0, kAvailable = 1, kAccepted = 2, kCompleted = 3 };
  static constexpr const char* kCompletedSound = "audio/sfx/game/quest_completed.ogg";

  // Reads the quest from its element (checked by the caller), listens to
  // its activation variables and tests them once.
  explicit cQuest(const TXmlNode& element);
  ~cQuest() override;
  cQuest(const cQuest&) = delete;
  cQuest& operator=(const cQuest&) = delete;

  // Re-tests the activation conditions (the arguments are not used).
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  void Accept();
  void Complete();
  // Runs every reward's command at once (a hand-in without the board's
  // flying rewards).
  void PayRewards() const;
  // The score of a completion on the given quest day for a quest of the
  // given days: 25 before the last day, 20 on it, then 15, 10 and 5.
  static int Score(int questDay, int days);

  bool IsItemCollected() const;
  TString GetStatusTexture() const { return statusTexture_.IsEmpty() ? texture_ : statusTexture_; }
  // A copy of a reward; an index outside the list gives an empty reward
  // (logged).
  cQuestReward GetReward(int index) const;
  int GetRewardCount() const { return static_cast<int>(rewards_.size()); }

  TString GetItemName() const { return itemName_; }
  TString GetTexture() const { return texture_; }
  TString GetMessage() const { return message_; }
  TString GetCompleteMessage() const { return completeMessage_; }
  TString GetTrackMessage() const { return trackMessage_; }
  const TString& GetCompleteCommand() const { return completeCommand_; }
  const TString& GetActivateCommand() const { return activateCommand_; }
  const Conditions& GetActivation() const { return activation_; }

  int32_t GetRequestedCount() const { return requestedCount_; }
  int32_t GetTime() const { return time_; }
  float GetMirrorScale() const { return mirrorScale_; }
  float GetTagScale() const { return tagScale_; }
  int32_t GetState() const { return state_; }
  bool KeepsItems() const { return keepItems_; }
  bool IsFinal() const { return final_; }
  bool IsNotCountable() const { return notCountable_; }
  bool IsGate() const { return isGate_; }
  bool IsTutorial() const { return isTutorial_; }

 private:
  TString texture_;
  TString statusTexture_;
  TString itemName_;
  int32_t requestedCount_ = 0;
  int32_t time_ = 0;
  float mirrorScale_ = 0.0f;
  float tagScale_ = 0.0f;
  std::vector<cQuestReward> rewards_;
  Conditions activation_;
  TString message_;
  TString completeMessage_;
  int32_t state_ = kInactive;
  TString trackMessage_;
  TString completeCommand_;
  TString activateCommand_;
  bool keepItems_ = false;
  bool final_ = false;
  bool notCountable_ = false;
  bool isGate_ = false;
  bool isTutorial_ = false;
};

class cQuestManager {
 public:
  static constexpr int kLineCount = 3;
  // The line the quest board serves (index of "line_2").
  static constexpr int kBoardLine = 1;

  // Makes the manager unless there is one, binding "QuestAvailable",
  // "ForceNeeded" and "ResetDeclined" in the window manager's script.
  static cQuestManager* Create();
  // The same, binding into L (may be null).
  static cQuestManager* CreateWith(lua_State* L);
  // Create, then the manager.
  static cQuestManager* GetInstance();
  // The manager or null.
  static cQuestManager* FindInstance();
  // Deletes the manager and its quests; nothing when there is none.
  static void Destroy();

  ~cQuestManager();
  cQuestManager(const cQuestManager&) = delete;
  cQuestManager& operator=(const cQuestManager&) = delete;

  // Reads the quests XML resource of the name and loads its three lines.
  void LoadQuests(const TString& resourceName);
  // The same from a parsed document (the element holding "quests").
  void LoadQuestsFrom(const TXmlNode& document);
  // Appends the line's quests ("quest_1" on); gives how many were built.
  int LoadLine(const TXmlNode* line, int lineIndex);

  // The first quest of the line that is available or accepted, or null.
  cQuest* GetLineQuest(int lineIndex) const;
  // The first such quest of lines 1 to 3, or null.
  cQuest* GetActiveQuest() const;

  bool QuestAvailable();
  bool ForceNeeded();
  void ResetDeclined() {}

  const std::vector<std::unique_ptr<cQuest>>& GetLine(int lineIndex) const { return lines_.at(lineIndex); }

 private:
  explicit cQuestManager(lua_State* L);

  std::array<std::vector<std::unique_ptr<cQuest>>, kLineCount> lines_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
