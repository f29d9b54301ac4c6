// cQuestMirrorWindow ("QuestMirror"): the quest board of a garden.
//
// A show-and-hide control window (cWindowExt) that offers the current quest
// of the board's line (line 2 of the quest manager), accepts it, shows the
// verdict on its deadline when its goal is reached, and flies its one or two
// rewards out; once the last reward image has landed the quest is handed in
// (cQuest::Complete) and the board loads the next quest, or closes after the
// line's final quest. The garden addresses it as the control
// "quest_mirror_dlg".
//
// Script functions while the board lives (each cleared only while it still
// holds this board): AcceptQuest, CompleteQuest, NextQuest,
// BoardQuestWaiting, HandInGatesQuest. An accepted gates quest whose gates
// are open offers its hand-in at once; another quest whose items are held
// when it is accepted says that it can be handed in, which it is at the
// board's next opening. The verdict counts the days as the player does:
// those started since the quest was taken, praised while they are within
// its time.
//
// Children found by name at any depth (a missing or mistyped one is skipped,
// logged once): "msg_body" and "quest_item_count" (texts), "accept_quest"
// and "next_quest" (buttons), "complete_quest" and "close_mirror" (extended
// buttons), "reward_single", "reward_double", "reward_s_1", "reward_d_1",
// "reward_d_2" (pictures; a layout puts each reward picture inside its
// frame, so that hiding a frame hides its pictures). Looked up at each use:
// "mirror_gem_holder", "m_g_quest_caption_sh", "m_g_quest_caption",
// "m_quest_caption_sh", "m_quest_caption", "quest_expert_fail",
// "quest_expert_achieved", "quest_text" and the texts "msg_expert_fail",
// "msg_expert_fail_cheer", "msg_expert_achieved".
//
// Style key: "pic_quest_item_coords" (x,y), where the item's picture sits on
// the board (from its top-left corner; the board may drop in and out), in
// the world layer "mirror_post_draw", which the board draws over its
// children on the whole screen (the rewards fly out of it). The body text
// types itself in: a pending text is appended one piece every 0.03 s of the
// ("mirror", "game") timer.
//
// The quest shown is read through the live quest manager at each use, so a
// board that outlives the manager shows nothing. With no quest of line 2 to
// offer the board shows an empty body and its close button, and loads again
// once the line offers one; AcceptQuest then does nothing.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/core/tstring.h"
#include "game/framework/ui/control.h"

class TButton;
class TLuaBindingScope;
class TText;
class cBitmapVisual;
class cButtonExt;
class cQuest;
class cSpriteExt;

class cQuestMirrorWindow : public cWindowExt {
 public:
  static constexpr float kTextDelay = 0.03f;
  static constexpr float kSecondRewardDelay = 0.7f;
  static constexpr int kItemSpriteLayer = 10;
  static constexpr const char* kControlName = "quest_mirror_dlg";
  static constexpr const char* kHolder = "mirror_post_draw";

  cQuestMirrorWindow();
  ~cQuestMirrorWindow() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cQuestMirrorWindow::Creator; }
  const char* ClassName() const override { return "cQuestMirrorWindow"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || cWindowExt::IsKindOf(id); }

  void PostCreate(TWindowStyle* style) override;
  void PostDraw() override;
  bool Update() override;
  // The control shows, then the current quest is loaded.
  void Show() override;

  // --- script functions ---
  void NextQuest();
  void AcceptQuest();
  void CompleteQuest();
  // Whether the board's line offers a quest (available or accepted).
  bool QuestWaiting();
  // The way out through the open gates: an accepted gates quest whose gates
  // are open is paid and handed in at once (nothing else is).
  void HandInGatesQuest();

  // A hand-in whose rewards are still flying is finished at once: the
  // rewards land (their commands run), the quest is handed in and saved as
  // when the last image lands by itself. False: no hand-in was under way.
  // The garden calls it before it may be left (the pause).
  bool LandHandInNow();

  void LoadCurrentQuest();
  void Refresh();

  // --- inspection ---
  // The quest shown, through the live quest manager (null: none).
  cQuest* GetCurrentQuest() const;
  const TString& GetPendingText() const { return pending_; }
  bool IsHandInPending() const { return handInPending_; }
  bool IsJustAccepted() const { return justAccepted_; }
  bool IsJustCompleted() const { return justCompleted_; }
  const std::shared_ptr<cSpriteExt>& GetItemSprite() const { return item_; }
  // The days started since the accepted quest was taken (0 in the shop it
  // was taken in).
  static int DaysPlayed();

 private:
  TWindow* Named(const char* name);
  void Reveal(TWindow* window, bool visible);
  void ShowNamed(const char* name, bool visible);
  void SetNamedText(const char* name, const TString& text);
  void PlaceControl(cButtonExt* button, int x, int y);
  void Missing(const char* name, const char* kind);
  float TimerDelta();
  // The hand-in once its rewards have landed: the quest handed in, the day
  // snapshot and one write, then the next quest. False when the board is
  // gone or closes (the line's final quest).
  bool FinishHandIn();

  TText* body_ = nullptr;
  TButton* accept_ = nullptr;
  cButtonExt* complete_ = nullptr;
  TButton* next_ = nullptr;
  cButtonExt* close_ = nullptr;
  TText* goal_ = nullptr;
  TText* terms_ = nullptr;
  cBitmapVisual* rewardSingle_ = nullptr;
  cBitmapVisual* rewardDouble_ = nullptr;
  cBitmapVisual* rewardS1_ = nullptr;
  cBitmapVisual* rewardD1_ = nullptr;
  cBitmapVisual* rewardD2_ = nullptr;
  // The quest shown: its place in the board's line (-1: none).
  int current_ = -1;
  // The board was last refreshed with no quest to offer.
  bool emptyShown_ = false;
  TString pending_;
  float countdown_ = 0.0f;
  std::shared_ptr<cSpriteExt> item_;
  TPoint itemAt_;  // where the item's picture sits on the board
  bool justAccepted_ = false;
  bool justCompleted_ = false;
  bool handInPending_ = false;
  std::set<std::string> logged_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
