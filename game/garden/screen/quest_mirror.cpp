/*
 * Runs the board on which the player takes a quest, reads the verdict on its deadline and collects
 * the pay. Script calls set flags such as justAccepted_ and handInPending_, Refresh rebuilds the
 * child windows from those flags and the live quest, and Update does what takes time: typing the
 * body text and finishing a hand-in. A quest normally passes through LoadCurrentQuest,
 * AcceptQuest, a later load with its goal reached, CompleteQuest, NextQuest and FinishHandIn,
 * which loads the next one. A quest's command may destroy the board, so methods that go on using
 * members afterwards test an alive token first.
 */
#include "game/garden/screen/quest_mirror.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/data/parsers.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/garden_state.h"
#include "game/garden/world/world.h"

namespace {

TString Text(const char* label, const TString& argument = TString(), const TString& second = TString()) {
  return GetStringTable()->GetString(TString(label), argument, second);
}

TString Decimal(int value) { return TString::Format("%d", value); }

// The centre of a window on the screen.
TVec2 ScreenCentre(TWindow* window) {
  // A picture that was not found gives (0, 0): its reward's image still flies, from the corner,
  // and still carries the command that pays.
  if (!window) return TVec2(0.0f, 0.0f);
  const TRect r = window->GetScreenRect();
  // Halved as a float, so an odd sum keeps its half pixel: 100 and 301 give 200.5.
  return TVec2(static_cast<float>(r.left + r.right) * 0.5f, static_cast<float>(r.top + r.bottom) * 0.5f);
}

// The board's line under the request: what the rewards are and how many
// days are left for the best score (before acceptance: how many it gives).
TString Terms(const cQuest& quest) {
  TString rewards;
  for (int i = 0; i < quest.GetRewardCount(); ++i) {
    const cQuestReward reward = quest.GetReward(i);
    // A reward without a caption is only left out of the sentence; Refresh and NextQuest do not
    // look at captions.
    if (reward.caption.IsEmpty()) continue;
    const TString one = Text(reward.caption.CStr(), Decimal(reward.amount));
    // The text joined so far becomes the first argument, so captions A, B and C end up as ((A and
    // B) and C).
    rewards = rewards.IsEmpty() ? one : Text("QUEST_REWARD_AND", rewards, one);
  }
  TString days;
  // Once the quest is taken the days come from the running counter, before that from the quest's
  // own time. A quest on offer with a time of 0 or less says nothing about days.
  if (quest.GetState() == cQuest::kAccepted) {
    const int left = garden::Count("quest_deadline");
    // One day has a string of its own; 3 left gives QUEST_DAYS_LEFT with "3", and 0 or below reads
    // as over.
    days = left == 1  ? Text("QUEST_DAYS_LEFT_1")
           : left > 1 ? Text("QUEST_DAYS_LEFT", Decimal(left))
                      : Text("QUEST_DAYS_OVER");
  } else if (quest.GetTime() > 0) {
    days = quest.GetTime() == 1 ? Text("QUEST_DAYS_1") : Text("QUEST_DAYS", Decimal(quest.GetTime()));
  }
  // With neither rewards nor days this returns an empty string, because days is empty then too.
  if (rewards.IsEmpty()) return days;
  return days.IsEmpty() ? Text("QUEST_REWARD", rewards) : Text("QUEST_TERMS", rewards, days);
}

// A picture takes a reward's (or the quest's) look.
void Dress(cBitmapVisual* picture, const TString& texture, float scale, float alpha) {
  if (!picture) return;
  picture->_SetTexture(texture);
  picture->SetUniformScale(scale);
  picture->SetAlpha(alpha);
}

}  // namespace

TWindow* cQuestMirrorWindow::Creator() { return new cQuestMirrorWindow(); }

// Without a window script there is nothing to bind to: the board is still made, and bindings_
// stays null, which the destructor allows for.
cQuestMirrorWindow::cQuestMirrorWindow() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("NextQuest", this, &cQuestMirrorWindow::NextQuest);
  bindings_->Bind("AcceptQuest", this, &cQuestMirrorWindow::AcceptQuest);
  bindings_->Bind("CompleteQuest", this, &cQuestMirrorWindow::CompleteQuest);
  bindings_->Bind("BoardQuestWaiting", this, &cQuestMirrorWindow::QuestWaiting);
  bindings_->Bind("HandInGatesQuest", this, &cQuestMirrorWindow::HandInGatesQuest);
}

// The script functions are cleared first, so no script can reach a board that is being torn down.
// The sprite was also handed to the world layer, so dropping item_ alone would not take it out of
// there.
cQuestMirrorWindow::~cQuestMirrorWindow() {
  if (bindings_) bindings_->Unbind();
  if (item_) {
    if (auto holder = garden::Layer(cQuestMirrorWindow::kHolder)) holder->RemoveSprite(item_);
    item_.reset();
  }
}

// The order matters: TWindow's part runs before the children are looked up, and cWindowExt's part
// only after the child pointers and the item sprite are set.
void cQuestMirrorWindow::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (cTimerManager* timers = cTimerManager::FindInstance())
    if (cTimer* timer = timers->GetTimer(TString("mirror"), TString("game"))) timer->Update();

  // The typed lookups below build on this one. An absent child is logged here and one of the wrong
  // type is logged by them, so a lookup that fails logs one reason, not two.
  auto find = [this](const char* name) -> TWindow* {
    TWindow* child = FindChild(TString(name), -1);
    if (!child) Missing(name, "window");
    return child;
  };
  auto picture = [&](const char* name) {
    TWindow* child = find(name);
    cBitmapVisual* visual = child ? ToBitmapVisual(child) : nullptr;
    if (child && !visual) Missing(name, "picture");
    return visual;
  };
  auto extended = [&](const char* name) -> cButtonExt* {
    TWindow* child = find(name);
    // static_cast checks nothing by itself, so IsKindOf has to confirm the class first.
    if (child && child->IsKindOf(cButtonExt::GetCreator())) return static_cast<cButtonExt*>(child);
    if (child) Missing(name, "extended button");
    return nullptr;
  };
  auto button = [&](const char* name) -> TButton* {
    TWindow* child = find(name);
    TButton* b = child ? child->CastToButton() : nullptr;
    if (child && !b) Missing(name, "button");
    return b;
  };
  auto text = [&](const char* name) -> TText* {
    TWindow* child = find(name);
    TText* t = child ? child->CastToText() : nullptr;
    if (child && !t) Missing(name, "text");
    return t;
  };
  rewardSingle_ = picture("reward_single");
  rewardDouble_ = picture("reward_double");
  rewardS1_ = picture("reward_s_1");
  rewardD1_ = picture("reward_d_1");
  rewardD2_ = picture("reward_d_2");
  complete_ = extended("complete_quest");
  accept_ = button("accept_quest");
  body_ = text("msg_body");
  next_ = button("next_quest");
  close_ = extended("close_mirror");
  goal_ = text("quest_item_count");
  terms_ = text("quest_terms");
  current_ = -1;

  if (auto holder = garden::Layer(cQuestMirrorWindow::kHolder)) {
    item_ = cSpriteExt::Create(kItemSpriteLayer);
    // This is an offset from the board's corner, not a screen position: PostDraw adds the board's
    // own place at each draw. Without the style key the picture sits right at that corner.
    itemAt_ = ParsePoint(style->GetString("pic_quest_item_coords", TString()), TPoint(0, 0));
    item_->SetPositionPoint(itemAt_);
    // Stays hidden until Refresh has a quest to picture.
    item_->SetVisible(false);
    holder->AddSprite(item_);
  } else {
    Missing(kHolder, "world layer (no item picture)");
  }
  cWindowExt::PostCreate(style);
}

void cQuestMirrorWindow::Missing(const char* name, const char* kind) {
  // insert reports true only for a new entry, so a name and kind are logged once per board, even
  // from TimerDelta, which can run at every Update.
  if (logged_.insert(std::string(name) + kind).second)
    LogPrintf("quest board: no %s \"%s\"; it is skipped", kind, name);
}

TWindow* cQuestMirrorWindow::Named(const char* name) { return FindChild(TString(name), -1); }

// Pictures are switched through cBitmapVisual and other windows through TWindow. Null is accepted,
// so callers can pass child pointers that were never found.
void cQuestMirrorWindow::Reveal(TWindow* window, bool visible) {
  if (!window) return;
  if (cBitmapVisual* picture = ToBitmapVisual(window))
    picture->SetVisible(visible);
  else
    window->SetVisible(visible);
}

void cQuestMirrorWindow::ShowNamed(const char* name, bool visible) { Reveal(Named(name), visible); }

void cQuestMirrorWindow::SetNamedText(const char* name, const TString& text) {
  TWindow* window = Named(name);
  TText* t = window ? window->CastToText() : nullptr;
  if (t)
    t->SetText(text);
  else
    Missing(name, "text");
}

void cQuestMirrorWindow::PlaceControl(cButtonExt* button, int x, int y) {
  // The extended button stays centred on its control position.
  if (button) button->SetPositionInt(x, y);
}

// A missing timer gives 0, and the first text after a load still appears, since the countdown
// starts at 0 and Update appends as soon as it is not above 0.
float cQuestMirrorWindow::TimerDelta() {
  cTimerManager* timers = cTimerManager::FindInstance();
  cTimer* timer = timers ? timers->GetTimer(TString("mirror"), TString("game")) : nullptr;
  if (!timer) {
    Missing("mirror", "timer");
    return 0.0f;
  }
  return timer->GetDelta();
}

// The board keeps an index and not a pointer, so the quest is looked up afresh and checked against
// the line's present length: index 2 in a line of 2 gives null. Callers must be ready for null at
// any call.
cQuest* cQuestMirrorWindow::GetCurrentQuest() const {
  cQuestManager* quests = cQuestManager::FindInstance();
  if (!quests || current_ < 0) return nullptr;
  const auto& line = quests->GetLine(cQuestManager::kBoardLine);
  return static_cast<std::size_t>(current_) < line.size() ? line[static_cast<std::size_t>(current_)].get()
                                                          : nullptr;
}

// The token is taken before the base call, so a board destroyed during it is noticed before a
// member is touched.
void cQuestMirrorWindow::Show() {
  const std::weak_ptr<int> alive = AliveToken();
  cWindowExt::Show();
  if (alive.expired()) return;
  LoadCurrentQuest();
}

// Finds the index of the quest the line offers by comparing pointers, then resets the typing and
// both flags before the windows are rebuilt. If the line offers none, GetCurrentQuest gives null
// and Refresh shows the empty board.
void cQuestMirrorWindow::LoadCurrentQuest() {
  current_ = -1;
  if (cQuestManager* quests = cQuestManager::FindInstance()) {
    const cQuest* wanted = quests->GetLineQuest(cQuestManager::kBoardLine);
    const auto& line = quests->GetLine(cQuestManager::kBoardLine);
    for (std::size_t i = 0; i < line.size(); ++i)
      if (line[i].get() == wanted) current_ = static_cast<int>(i);
  }
  const cQuest* quest = GetCurrentQuest();
  pending_ = TString();
  if (quest) {
    pending_ = quest->GetMessage();
    // A taken quest whose goal is reached opens with its completion text in place of its request.
    if (quest->IsItemCollected() && quest->GetState() == cQuest::kAccepted)
      pending_ = quest->GetCompleteMessage();
  }
  // Zero lets the new text appear at the next Update instead of after kTextDelay.
  countdown_ = 0.0f;
  justAccepted_ = justCompleted_ = false;
  Refresh();
}

// Hides every control that depends on the state, then reveals what the present state calls for, so
// nothing is left over from the state before. Set the flags before calling it, and make any
// exceptions after it, as AcceptQuest and CompleteQuest do.
void cQuestMirrorWindow::Refresh() {
  const cQuest* quest = GetCurrentQuest();
  // Update reads this so that it does not reload an empty board at every call.
  emptyShown_ = quest == nullptr;
  const bool gate = quest && quest->IsGate();
  for (const char* name : {"mirror_gem_holder", "m_g_quest_caption_sh", "m_g_quest_caption"})
    ShowNamed(name, gate);
  for (const char* name : {"m_quest_caption_sh", "m_quest_caption"}) ShowNamed(name, !gate);

  if (body_) body_->SetText(TString());
  // The casts give the list a single element type, as the pointers are of different classes.
  for (TWindow* w :
       {static_cast<TWindow*>(next_), static_cast<TWindow*>(accept_), static_cast<TWindow*>(complete_),
        static_cast<TWindow*>(close_), static_cast<TWindow*>(goal_), static_cast<TWindow*>(terms_)})
    Reveal(w, false);
  if (item_) item_->SetVisible(false);
  Reveal(rewardDouble_, false);
  Reveal(rewardSingle_, false);

  if (!quest) {
    // Nothing to offer: the board can only be closed.
    Reveal(close_, true);
    return;
  }
  const int state = quest->GetState();
  // Either flag replaces the message that LoadCurrentQuest chose; with neither set, that message
  // stays.
  if (justAccepted_) {
    // A quest whose items are held already can be handed in: the board says
    // so (its hand-in comes at the board's next opening).
    pending_ = Text(state == cQuest::kAccepted && quest->IsItemCollected() ? "quest_accept_ready_msg"
                                                                           : "quest_accept_msg");
  } else if (justCompleted_) {
    pending_ = Text("quest_complete_msg");
    Reveal(next_, true);
    Reveal(complete_, false);
    Reveal(close_, false);
  } else if (state == cQuest::kAvailable) {
    Reveal(accept_, true);
  }
  // This also runs after the verdict, because the quest stays accepted until its hand-in. It may
  // show the complete and close buttons again, which is why CompleteQuest hides both once more
  // after its Refresh.
  if (state == cQuest::kAccepted) {
    if (quest->IsItemCollected()) {
      Reveal(complete_, true);
      // A tutorial quest can't be put off: there is no close button, and the complete button
      // stands alone at x 205. Otherwise the two buttons stand at 135 and 275, evenly around that
      // same 205.
      if (quest->IsTutorial()) {
        PlaceControl(complete_, 205, 355);
        Reveal(close_, false);
      } else {
        PlaceControl(complete_, 135, 355);
        Reveal(close_, true);
        PlaceControl(close_, 275, 355);
      }
    } else {
      Reveal(close_, true);
    }
  }
  // In another state the goal, terms, item and reward frames stay hidden, as they were set above.
  if (state != cQuest::kAvailable && state != cQuest::kAccepted) return;

  if (!quest->IsNotCountable() && goal_) {
    goal_->SetText(Text("quest_goal", Decimal(quest->GetRequestedCount())));
    Reveal(goal_, true);
  }
  if (terms_) {
    terms_->SetText(Terms(*quest));
    Reveal(terms_, true);
  }
  // Item and rewards are half transparent while the quest is only on offer, and solid once it is
  // taken.
  const float alpha = state == cQuest::kAvailable ? 0.5f : 1.0f;
  if (item_) {
    item_->SetVisible(true);
    item_->SetTextureByName(quest->GetTexture());
    item_->SetUniformScale(quest->GetMirrorScale());
    item_->SetAlpha(alpha);
  }
  // The layout has frames for one reward and for two. With another count both frames stay hidden,
  // and NextQuest flies nothing either.
  if (quest->GetRewardCount() == 1) {
    const cQuestReward reward = quest->GetReward(0);
    Dress(rewardS1_, reward.texture, reward.scale, alpha);
    Reveal(rewardDouble_, false);
    Reveal(rewardSingle_, true);
  } else if (quest->GetRewardCount() == 2) {
    const cQuestReward first = quest->GetReward(0), second = quest->GetReward(1);
    Dress(rewardD1_, first.texture, first.scale, alpha);
    Dress(rewardD2_, second.texture, second.scale, alpha);
    Reveal(rewardDouble_, true);
    Reveal(rewardSingle_, false);
  }
}

void cQuestMirrorWindow::AcceptQuest() {
  // Update forgets the index while the board is not fully shown, so a call that comes before the
  // next load looks the quest up again.
  if (current_ < 0) {
    if (cQuestManager* quests = cQuestManager::FindInstance()) {
      const cQuest* wanted = quests->GetLineQuest(cQuestManager::kBoardLine);
      const auto& line = quests->GetLine(cQuestManager::kBoardLine);
      for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i].get() == wanted) current_ = static_cast<int>(i);
    }
  }
  cQuest* quest = GetCurrentQuest();
  if (!quest) {
    LogPrintf("quest board: AcceptQuest with no quest of the board's line to accept; nothing happens");
    return;
  }
  const std::weak_ptr<int> alive = AliveToken();
  LogPrintf("quest board: the quest for %d of \"%s\" accepted", quest->GetRequestedCount(),
            quest->GetItemName());
  quest->Accept();  // its command may close the board
  if (alive.expired()) return;
  if (quest->IsGate() && quest->IsItemCollected()) {
    // The gates stand open already: their quest is handed in from here at
    // once, rather than waiting for a gathering that is over.
    LogPrintf("quest board: the gates are open already; their quest's hand-in is offered at once");
    LoadCurrentQuest();
    return;
  }
  justAccepted_ = true;
  Refresh();
  // Refresh shows the complete button when the items are held already. Right after acceptance the
  // close button alone is offered, in the middle place.
  Reveal(complete_, false);
  Reveal(close_, true);
  PlaceControl(close_, 205, 355);
}

// Taken on day 5 with 7 days elapsed gives 2. The clamp keeps the result at 0 if the stored
// acceptance day is ahead of the elapsed days.
int cQuestMirrorWindow::DaysPlayed() {
  return std::max(0, garden::Count("day_elapsed") - garden::Count("day_accept_quest"));
}

void cQuestMirrorWindow::CompleteQuest() {
  const cQuest* quest = GetCurrentQuest();
  // The days as the player counts them: those started since the quest was
  // taken. Within its time they are praised; past it (which is when its
  // deadline has run out) the board says how many they were.
  const int played = DaysPlayed();
  const int time = quest ? quest->GetTime() : 0;
  // The last day still counts as in time: with a time of 3, 3 days played are praised and 4 are
  // not. With no quest the time is 0.
  if (played > time) {
    // The verdict panel takes the place of "quest_text" in both branches, and NextQuest swaps them
    // back.
    ShowNamed("quest_expert_fail", true);
    ShowNamed("quest_text", false);
    SetNamedText("msg_expert_fail",
                 played == 1 ? Text("expert_fail_1day") : Text("expert_fail", Decimal(played)));
    SetNamedText("msg_expert_fail_cheer",
                 time == 1 ? Text("expert_fail_cheer_1day") : Text("expert_fail_cheer", Decimal(time)));
  } else {
    ShowNamed("quest_expert_achieved", true);
    ShowNamed("quest_text", false);
    SetNamedText("msg_expert_achieved", played > 1    ? Text("expert_achieved", Decimal(played))
                                        : played == 1 ? Text("expert_achieved_1day")
                                                      : Text("expert_achieved_0day"));
  }
  // Only the board's flag changes here. The quest itself is still accepted, and is paid and
  // completed through NextQuest and FinishHandIn.
  justCompleted_ = true;
  Refresh();
  Reveal(complete_, false);
  Reveal(close_, false);
}

// Starts the pay but does not move on to the next quest. Each reward's command goes with its
// flying image, and Update finishes the hand-in once no image is left; with nothing to fly, that
// can be as soon as the next Update.
void cQuestMirrorWindow::NextQuest() {
  // The rewards are paid once: a second NextQuest before the hand-in is
  // ignored.
  if (handInPending_) return;
  const cQuest* quest = GetCurrentQuest();
  const int rewards = quest ? quest->GetRewardCount() : 0;
  if (rewards == 1 || rewards == 2) {
    const TString highlightImage("interface/game/pnl_quest_mirror/reward_highlight");
    for (int i = 0; i < rewards; ++i) {
      const cQuestReward reward = quest->GetReward(i);
      // A single reward leaves from its own frame's picture, a pair from the two pictures of the
      // double frame. The second image and its highlight both start 0.7 s after the first.
      cBitmapVisual* from = rewards == 1 ? rewardS1_ : (i == 0 ? rewardD1_ : rewardD2_);
      const float delay = i == 0 ? 0.0f : kSecondRewardDelay;
      const TVec2 target(static_cast<float>(reward.destination.x), static_cast<float>(reward.destination.y));
      // The pointer is not kept: the images are counted and ended through the class's static
      // GetActiveCount and DeleteAll.
      new cFxFlyImageReward(reward.texture, ScreenCentre(from), target, reward.scale, reward.scale, TString(),
                            TString(), reward.command, delay, TString(kHolder));
      new cFxParticle(target, highlightImage, TString("curves/reward_highlight.xml"), TString(),
                      TString(kHolder), 2, delay);
    }
  }
  ShowNamed("quest_expert_fail", false);
  ShowNamed("quest_expert_achieved", false);
  ShowNamed("quest_text", true);
  // From here on Update or LandHandInNow may finish the hand-in, and HandInGatesQuest stands back.
  handInPending_ = true;
}

// Asks the manager and not current_, so the answer also holds while the board is hidden and has
// forgotten its quest.
bool cQuestMirrorWindow::QuestWaiting() {
  cQuestManager* quests = cQuestManager::FindInstance();
  return quests && quests->GetLineQuest(cQuestManager::kBoardLine);
}

// Works on the manager's quest, so the board need not be shown. No image flies here to run the
// reward commands, hence the direct PayRewards call.
void cQuestMirrorWindow::HandInGatesQuest() {
  cQuestManager* quests = cQuestManager::FindInstance();
  cQuest* quest = quests ? quests->GetLineQuest(cQuestManager::kBoardLine) : nullptr;
  // The board's own hand-in, under way, pays it already.
  if (!quest || handInPending_ || !quest->IsGate() || quest->GetState() != cQuest::kAccepted ||
      !quest->IsItemCollected())
    return;
  // Read before Complete, in case the hand-in moves the counter on, so that the log names the
  // quest that was paid.
  const int handedIn = garden::Count("quest_line_2");
  {
    // Paid, handed in and saved in one write, as on the board.
    cContextManager::SaveBatch batch;
    quest->PayRewards();
    quest->Complete();
    if (cContextManager* vars = garden::Vars()) {
      StoreDaySnapshot(*vars, true);
      vars->SavePersistent();
      vars->SaveItems();
    }
  }
  LogPrintf("quest board: quest %d of garden %d (the gates) handed in on the way out and saved", handedIn,
            garden::Count("curr_garden"));
}

bool cQuestMirrorWindow::FinishHandIn() {
  const std::weak_ptr<int> alive = AliveToken();
  // Cleared first, so that neither Update nor LandHandInNow, if reached from the quest's command,
  // starts the same hand-in again.
  handInPending_ = false;
  cQuest* quest = GetCurrentQuest();
  // Read while the quest is still known to be there; after Complete the pointer is not used again.
  const bool final = quest && quest->IsFinal();
  const int handedIn = garden::Count("quest_line_2");
  {
    // The hand-in, its checkpoint and the garden's day snapshot go to the
    // file together, in one write: a crash after it resumes the garden as
    // the board shows it now, never the quest line after the hand-in with
    // the money, buds and gems of before.
    cContextManager::SaveBatch batch;
    if (quest) quest->Complete();  // runs the quest's command and may close the board
    if (cContextManager* vars = garden::Vars()) {
      StoreDaySnapshot(*vars, true);
      vars->SavePersistent();
      vars->SaveItems();
    }
  }
  LogPrintf("quest board: quest %d of garden %d handed in and saved", handedIn, garden::Count("curr_garden"));
  // The save above touches no member, so it is carried out even if the command destroyed the
  // board. From here on members are used.
  if (alive.expired()) return false;
  justCompleted_ = false;
  if (final) {
    Hide();
    return false;
  }
  LoadCurrentQuest();
  return true;
}

bool cQuestMirrorWindow::LandHandInNow() {
  // As in Update: a hand-in is finished only by the board that shows it.
  if (!handInPending_ || GetState() != kShowed) return false;
  // Each reward runs its command as its image goes: the pay comes now, once,
  // and nothing is left flying to pay again.
  cFxFlyImageReward::DeleteAll();
  LogPrintf("quest board: the rewards still flying land at once");
  // The result is not needed: the hand-in is done either way, and nothing after it touches the
  // board.
  FinishHandIn();
  return true;
}

bool cQuestMirrorWindow::Update() {
  const std::weak_ptr<int> alive = AliveToken();
  cWindowExt::Update();
  if (alive.expired()) return true;
  // Forgetting the quest here makes the first Update of a fully shown board load it again. A
  // pending hand-in is kept and waits for that moment too.
  if (GetState() != kShowed) {
    current_ = -1;
    emptyShown_ = false;
    return true;
  }
  if (handInPending_ && cFxFlyImageReward::GetActiveCount() == 0) {
    // False means that the board is gone or closing, so no member may be used after it.
    if (!FinishHandIn()) return true;
  }
  if (!GetCurrentQuest()) {
    // An empty board shown once is loaded again only when its line offers
    // a quest.
    cQuestManager* quests = cQuestManager::FindInstance();
    if (!emptyShown_ || (quests && quests->GetLineQuest(cQuestManager::kBoardLine))) LoadCurrentQuest();
    return true;
  }
  if (!pending_.IsEmpty()) {
    // The whole pending text is added in one go to what the body already shows. The countdown then
    // holds back a text that follows it by kTextDelay.
    countdown_ -= TimerDelta();
    if (countdown_ <= 0.0f) {
      countdown_ = kTextDelay;
      if (body_) body_->SetText(body_->GetText() + pending_);
      pending_ = TString();
    }
  }
  return true;
}

void cQuestMirrorWindow::PostDraw() {
  cWindowExt::PostDraw();
  auto holder = garden::Layer(cQuestMirrorWindow::kHolder);
  if (!holder) return;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer) return;
  // The layer is drawn on the whole screen: the rewards fly from the board
  // to the money and the water far outside it. The item's picture keeps its
  // place on the board, wherever the board stands (it drops in and out).
  const TRect board = GetScreenRect();
  // With the board at (100, 50) and an offset of (20, 30) the picture is drawn at (120, 80), so it
  // moves along with the board.
  if (item_) item_->SetPositionPoint(TPoint(board.left + itemAt_.x, board.top + itemAt_.y));
  // Used as it is only when there is no root window; it reaches from the screen's origin to the
  // board's far corner, so the board is still covered.
  TRect screen(0, 0, board.right, board.bottom);
  if (const TWindowManager* windows = TWindowManager::GetInstance())
    if (const TWindow* root = windows->GetRootWindow()) screen = root->GetScreenRect();
  // The viewport and clip rectangle are popped in reverse order even when Begin2d fails, while
  // End2d belongs only to a Begin2d that succeeded.
  renderer->PushViewport(screen);
  renderer->PushClipRect(screen);
  if (renderer->Begin2d()) {
    holder->Draw();
    renderer->End2d();
  }
  renderer->PopClipRect();
  renderer->PopViewport();
}
