/*
 * Decides which hint card is up, which ones wait and when each goes. The hints are read once from
 * XML; after that a card is either forced by name or wanted by its own conditions, and each
 * request becomes a Turn. A Turn is shown through Take, or queued in waiting_ while another card
 * is up or the day is ending. Update, driven by a platform task, closes cards that were seen long
 * enough, lets a dialog's card go ahead and shows the next Turn that still stands. The members
 * closing_, about_ and subject_ describe the card on the overlay and must change together with it.
 */
#include "game/garden/hints/hint_manager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/hints/overlay.h"

namespace {

cHintManager* gInstance = nullptr;
// Stays true for the life of the process, so destroying and recreating the manager does not
// register the hook again.
bool gExitHookRegistered = false;

void ExitHook() { cHintManager::Destroy(); }

// The cards' turns on the platform's tasks: before every frame drawn and
// every kTickMs between. The list owns the task; it updates the manager of
// the moment and leaves the list at its first run without one.
class HintTurns;
HintTurns* gTurns = nullptr;

class HintTurns : public TAnimTask {
 public:
  HintTurns() {
    SetRunEveryFrame(true);
    Schedule(cHintManager::kTickMs, true, true, false);
  }
  ~HintTurns() override {
    // Step may have cleared the pointer already and a new task may have been installed since, so
    // only the current task may reset it.
    if (gTurns == this) gTurns = nullptr;
  }
  bool Step() override {
    if (!gInstance) {
      gTurns = nullptr;
      return false;
    }
    gInstance->Update();
    return true;
  }
};

// The task outlives a destroyed manager until its next step. If a new manager is installed before
// then, the same task serves it and no second one is added.
cHintManager* Install(cHintManager* manager) {
  gInstance = manager;
  if (!gExitHookRegistered) {
    gExitHookRegistered = true;
    std::atexit(ExitHook);
  }
  if (!gTurns) {
    if (TPlatform* platform = TPlatform::GetInstance()) {
      gTurns = new HintTurns();
      platform->AddTask(gTurns);
    } else {
      LogWrite("hints: no platform; the cards move on only when the game updates them");
    }
  }
  return gInstance;
}

// The reader keeps comments (and declarations) as childless elements named
// after their opening ("!--", "?xml"): they are no tutorials and no hints.
bool IsMarkup(const TString& name) { return name.CStr()[0] == '!' || name.CStr()[0] == '?'; }

// The arrow a card about a thing shows beside it.
const TString& ThingArrow() {
  // Never freed, so no destructor runs for it at exit and late callers can still use it.
  static const TString& name = *new TString("arrow_click");
  return name;
}

}  // namespace

// The subject keeps a bare pointer to the thing, so the alive watch has to be asked before each
// use of that pointer. An empty stillThere means that being alive is enough.
cHintSubject cHintSubject::Of(const cGameObject& thing, std::function<bool()> stillThere, TPoint arrowOffset,
                              float arrowAngle) {
  cHintSubject subject;
  subject.thing = &thing;
  subject.alive = thing.WatchAlive();
  subject.stillThere = std::move(stillThere);
  subject.arrowOffset = arrowOffset;
  subject.arrowAngle = arrowAngle;
  return subject;
}

// The order matters: stillThere may look at the thing, so it is called only once the thing is
// known to be alive.
bool cHintSubject::Present() const { return thing && IsAlive(alive) && (!stillThere || stillThere()); }

// Needs only a living thing and does not ask stillThere. A thing at (300, 200) with an offset of
// (-10, -40) gives the tip (290, 160).
std::optional<TPoint> cHintSubject::ArrowTip() const {
  if (!thing || !IsAlive(alive)) return std::nullopt;
  const TPoint at = thing->GetPosition();
  return TPoint(at.x + arrowOffset.x, at.y + arrowOffset.y);
}

lua_State* WindowManagerState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

cHintManager* cHintManager::Create() {
  if (gInstance) return gInstance;
  TXmlNode document;
  document.ParseFile(TString(kFileName));
  return Install(new cHintManager(document, WindowManagerState()));
}

// A manager that already exists wins, and the document and state passed in are then ignored.
cHintManager* cHintManager::CreateFrom(const TXmlNode& document, lua_State* L) {
  if (gInstance) return gInstance;
  return Install(new cHintManager(document, L));
}

// This getter can load the file and create the manager; FindInstance never does, so it suits
// callers that must not bring one to life.
cHintManager* cHintManager::GetInstance() { return gInstance ? gInstance : Create(); }

cHintManager* cHintManager::FindInstance() { return gInstance; }

void cHintManager::Destroy() {
  cHintManager* doomed = gInstance;
  // Cleared before the delete, so FindInstance and the task see no manager while the destructor
  // runs.
  gInstance = nullptr;
  delete doomed;
}

cHintManager::cHintManager(const TXmlNode& document, lua_State* L) {
  // The hints are read before the functions are bound, so a script cannot force a hint that is not
  // loaded yet.
  Read(document);
  if (L) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("HM_ForceHint", this, &cHintManager::HM_ForceHint);
    bindings_->Bind("HM_ShowArrow", this, &cHintManager::HM_ShowArrow);
  }
}

cHintManager::~cHintManager() {
  // Scripts lose the functions first, then the hints go (each leaves the
  // store's listener lists on its way out).
  bindings_.reset();
  // The overlay holds a plain pointer to the current hint, so it has to let go before the hints
  // are freed.
  if (overlay_) overlay_->ForgetHints();
  hints_.clear();
}

void cHintManager::Read(const TXmlNode& document) {
  const TXmlNode* root = document.FindChild("hints");
  const TXmlNode* tutorials = root ? root->FindChild("tutorials") : nullptr;
  if (!tutorials) {
    LogPrintf("hints: %s has no \"%s\" element; there are no hints", kFileName, root ? "tutorials" : "hints");
    return;
  }
  // Walking the children moves a cursor kept inside the node, hence the cast; the reset makes the
  // walk start at the first child.
  auto* tutorialWalker = const_cast<TXmlNode*>(tutorials);
  tutorialWalker->ResetChildIterator();
  TString tutorialName;
  TXmlNode* tutorial = nullptr;
  while (tutorialWalker->NextChild(tutorialName, tutorial)) {
    if (IsMarkup(tutorialName)) continue;
    const TString skipCommand = tutorial->GetAttribute("cmd_on_skip_tutorial");
    const int garden = tutorial->GetAttribute("garden").ToInt();
    tutorial->ResetChildIterator();
    TString hintName;
    TXmlNode* hint = nullptr;
    while (tutorial->NextChild(hintName, hint)) {
      if (IsMarkup(hintName)) continue;
      // Names the first missing element in this order. Only that hint is left out; the rest of its
      // tutorial still loads.
      const char* missing = !hint->FindChild("activation")          ? "activation"
                            : !hint->FindChild("deactivation")      ? "deactivation"
                            : !hint->FindChild("scripted_responce") ? "scripted_responce"
                                                                    : nullptr;
      if (missing) {
        LogPrintf("hints: the hint \"%s\" has no \"%s\" element; it is skipped", hintName, missing);
        continue;
      }
      hints_.push_back(std::make_unique<cHintWrapper>(this, *hint, skipCommand, garden));
    }
  }
}

void cHintManager::ShowHint(cHintWrapper* hint) {
  if (overlay_) overlay_->ShowHint(hint);
}

// Clears the card together with everything said about it. The queue is left alone, so waiting
// turns can follow.
void cHintManager::ClearHint() {
  closing_ = nullptr;
  about_ = false;
  subject_ = cHintSubject();
  if (overlay_) overlay_->ClearHint();
}

cHintWrapper* cHintManager::Current() const { return overlay_ ? overlay_->GetCurrentHint() : nullptr; }

// With duplicate names the first one in document order is found.
cHintWrapper* cHintManager::FindHint(const TString& name) const {
  for (const auto& hint : hints_)
    if (hint->GetName() == name) return hint.get();
  return nullptr;
}

std::vector<TString> cHintManager::GetWaiting() const {
  std::vector<TString> names;
  for (const Turn& turn : waiting_) names.push_back(turn.hint->GetName());
  return names;
}

bool cHintManager::AllowedHere(const cHintWrapper& hint) {
  // Garden 0 means the hint is allowed anywhere. Any other number needs the store, so without one
  // such a hint is refused.
  if (hint.GetGarden() == 0) return true;
  static const TString& garden = *new TString("curr_garden");
  cContextManager* store = cContextManager::GetInstance();
  return store && store->GetCount(garden) == hint.GetGarden();
}

// A wanted card stands while its activation conditions hold. A forced one ignores those and falls
// only to its deactivation conditions or, if it is about a thing, to that thing's absence.
bool cHintManager::Stands(const Turn& turn) const {
  if (!AllowedHere(*turn.hint)) return false;
  if (!turn.forced) return cHintWrapper::CheckConditions(turn.hint->GetActivation());
  if (cHintWrapper::CheckConditions(turn.hint->GetDeactivation())) return false;
  return !turn.about || turn.subject.Present();
}

// A turn asked for at depth 1 is buried while dialogs are 2 deep and comes free when the upper one
// closes.
bool cHintManager::Buried(const Turn& turn) { return turn.depth < cWndOverlay::DialogDepth(); }

cHintManager::Turn cHintManager::TurnOfCurrent() const {
  Turn turn;
  turn.hint = Current();
  // The card's own depth is used, not the present dialog depth, so a card put aside stays buried
  // until the dialog above it closes.
  turn.depth = overlay_ ? overlay_->CardDepth() : 0;
  turn.forced = turn.hint && turn.hint->IsForced();
  if (turn.forced) {
    turn.x = turn.hint->GetX();
    turn.y = turn.hint->GetY();
    turn.about = about_;
    turn.subject = subject_;
  }
  return turn;
}

void cHintManager::MakeWayForTheDialogOnTop() {
  cHintWrapper* up = Current();
  // A card that is already closing is left to finish, since putting it in the queue would bring it
  // back.
  if (!up || closing_ == up || !overlay_) return;
  const std::size_t upDepth = overlay_->CardDepth();
  if (upDepth >= cWndOverlay::DialogDepth()) return;
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    // Only a turn from above the current card and from the top dialog may cut in: with the card at
    // 0 and dialogs at 1, a turn of depth 1 qualifies.
    if (it->depth <= upDepth || Buried(*it) || !Stands(*it)) continue;
    Turn comes = std::move(*it);
    waiting_.erase(it);
    // Must be recorded before ClearHint, which wipes about_ and subject_. Put at the front, the
    // card is the first considered once the dialog closes.
    Turn aside = TurnOfCurrent();
    ClearHint();
    waiting_.push_front(std::move(aside));
    Take(std::move(comes));
    return;
  }
}

bool cHintManager::ReadLongEnough() const {
  const int64_t seen = overlay_ ? overlay_->SightMs() : -1;
  // A negative time means there is no sighting to wait for, so the card may go at once.
  return seen < 0 || seen >= static_cast<int64_t>(kLeastShowMs);
}

void cHintManager::Take(Turn turn) {
  // The card is going up now, so arrows that follow belong on the overlay and not to a waiting
  // turn.
  lastForced_ = nullptr;
  closing_ = nullptr;
  cHintWrapper* hint = turn.hint;
  hint->SetForced(turn.forced);
  if (!turn.forced) {
    about_ = false;
    subject_ = cHintSubject();
    hint->Show();
    return;
  }
  hint->SetPosition(turn.x, turn.y);
  ShowHint(hint);
  // Set before Activate, because the activation command may clear the card; setting them
  // afterwards would leave a subject with no card.
  about_ = turn.about;
  subject_ = turn.subject;
  hint->Activate();
  if (Current() != hint) return;  // its activation command took it away
  // The activation command may have taken the thing away: no arrow then
  // (the card closes at the next update).
  if (about_ && subject_.arrow) {
    if (const std::optional<TPoint> tip = subject_.ArrowTip())
      HM_ShowArrow(ThingArrow(), tip->x, tip->y, subject_.arrowAngle);
  }
  for (const cHintArrow& arrow : turn.arrows) HM_ShowArrow(arrow.name, arrow.x, arrow.y, arrow.rotation);
}

void cHintManager::Force(Turn turn) {
  cHintWrapper* hint = turn.hint;
  lastForced_ = nullptr;
  // A forced hint that is not allowed in this garden, or whose deactivation already holds, is
  // dropped and not queued.
  if (!AllowedHere(*hint) || cHintWrapper::CheckConditions(hint->GetDeactivation())) return;
  cHintWrapper* up = Current();
  // A card that is closing does not count as up: forcing it again queues a new turn, which shows
  // it afresh after it has gone.
  if (up == hint && closing_ != hint) {
    if (!turn.about) {
      // Forced again: placed anew and activated again, its arrows kept.
      about_ = false;
      hint->SetForced(true);
      hint->SetPosition(turn.x, turn.y);
      ShowHint(hint);
      hint->Activate();
      return;
    }
    // About a thing: the card stays with the thing it shows while that is
    // there; else it takes the new one, arrow and all.
    if (about_ && subject_.Present()) return;
    about_ = true;
    subject_ = turn.subject;
    if (overlay_) overlay_->ClearArrows();
    if (subject_.arrow) {
      if (const std::optional<TPoint> tip = subject_.ArrowTip())
        HM_ShowArrow(ThingArrow(), tip->x, tip->y, subject_.arrowAngle);
    }
    return;
  }
  turn.depth = cWndOverlay::DialogDepth();
  if (up || dayEnding_) {
    // A hint has at most one forced turn in the queue. Forced at x 100 and again at x 300, it
    // keeps its place in line but appears at 300. A waiting turn whose thing is still present is
    // not replaced.
    for (Turn& waiting : waiting_) {
      if (waiting.hint != hint || !waiting.forced) continue;
      if (!(waiting.about && waiting.subject.Present())) waiting = std::move(turn);
      // Read after the replacement, so it reflects the turn that stays. A turn about a thing draws
      // its arrow from its subject and collects none from scripts.
      lastForced_ = waiting.about ? nullptr : hint;
      return;
    }
    waiting_.push_back(std::move(turn));
    lastForced_ = waiting_.back().about ? nullptr : hint;
    return;
  }
  Take(std::move(turn));
}

void cHintManager::HM_ForceHint(TString name, int x, int y) {
  cHintWrapper* hint = FindHint(name);
  if (!hint) return;
  Turn turn;
  turn.hint = hint;
  turn.forced = true;
  turn.x = x;
  turn.y = y;
  Force(std::move(turn));
}

void cHintManager::GardenHintPlace(int targetX, int& x, int& y) {
  // The band between the quest scrolls (to x 190) and the storage gauge
  // (from x 710): the panel's left edge from 190, its right edge to 700.
  constexpr int kLeft = 190 + kPanelWidth / 2;
  // std::clamp needs kLeft not above kRight, so the panel may be at most 510 wide. For a panel 300
  // wide the centre runs from 340 to 550, and a target of 600 gives 550.
  constexpr int kRight = 700 - kPanelWidth / 2;
  x = std::clamp(targetX, kLeft, kRight);
  // Half the height as the centre puts the panel's top edge at 0.
  y = kPanelHeight / 2;
}

void cHintManager::ForceGardenHint(const TString& name, int targetX) {
  int x = 0, y = 0;
  GardenHintPlace(targetX, x, y);
  HM_ForceHint(name, x, y);
}

void cHintManager::ForceGardenHint(const TString& name, const cHintSubject& subject) {
  cHintWrapper* hint = FindHint(name);
  // Present has to pass before the thing's position is read below. The panel keeps the place
  // computed here even if the thing moves; only the arrow follows it.
  if (!hint || !subject.Present()) return;
  Turn turn;
  turn.hint = hint;
  turn.forced = true;
  GardenHintPlace(subject.thing->GetPosition().x, turn.x, turn.y);
  turn.about = true;
  turn.subject = subject;
  Force(std::move(turn));
}

// A script forces a card and then adds its arrows, without knowing whether the card is up.
// lastForced_ tells the cases apart: while it names a queued forced turn, the arrows are stored
// there for Take to draw later.
void cHintManager::HM_ShowArrow(TString name, int x, int y, float angle) {
  if (lastForced_) {
    // The card just forced waits for its turn: the arrow goes with it.
    for (Turn& turn : waiting_)
      if (turn.hint == lastForced_ && turn.forced) {
        turn.arrows.push_back(cHintArrow{name, x, y, angle});
        return;
      }
    lastForced_ = nullptr;
  }
  if (overlay_) overlay_->ShowArrow(name, x, y, angle);
}

void cHintManager::HintWanted(cHintWrapper* hint) {
  if (!AllowedHere(*hint)) return;
  cHintWrapper* up = Current();
  if (up == hint) {
    // Shown again (its activation holds once more).
    closing_ = nullptr;
    about_ = false;
    hint->SetForced(false);
    hint->Show();
    return;
  }
  if (up || dayEnding_) {
    // One wanted turn per hint is enough, so repeated requests are ignored. A forced turn of the
    // same hint does not count and may wait beside it.
    for (const Turn& turn : waiting_)
      if (turn.hint == hint && !turn.forced) return;
    Turn turn;
    turn.hint = hint;
    turn.depth = cWndOverlay::DialogDepth();
    waiting_.push_back(std::move(turn));
    return;
  }
  Turn turn;
  turn.hint = hint;
  Take(std::move(turn));
}

void cHintManager::HintClosed(cHintWrapper* hint) {
  // A hint that is only waiting needs no action here, as its conditions are checked again when its
  // turn comes.
  if (hint != Current()) return;
  if (answering_ || ReadLongEnough()) {
    ClearHint();
    return;
  }
  // Up but not yet read: it goes once it has been in sight long enough.
  closing_ = hint;
}

void cHintManager::CloseNow() { ClearHint(); }

void cHintManager::ShowNext() {
  if (Current() || dayEnding_) return;
  // The first turn that stands, of a screen in sight; those of a screen
  // under a dialog wait for it to close, those that no longer stand go.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // Conditions are tested now and not when the turn was queued, so a hint that has become
    // pointless disappears unseen.
    if (!Stands(*it)) {
      it = waiting_.erase(it);
      continue;
    }
    if (Buried(*it)) {
      ++it;
      continue;
    }
    // The turn leaves the queue before Take, whose activation command may change waiting_; the
    // iterator is not used again after that.
    Turn turn = std::move(*it);
    waiting_.erase(it);
    Take(std::move(turn));
    return;
  }
}

void cHintManager::Update() {
  if (overlay_) overlay_->FollowClosedDialog();
  cHintWrapper* up = Current();
  // Another card has replaced the closing one, so the mark must not close the newcomer.
  if (closing_ && closing_ != up) closing_ = nullptr;
  if (up && about_ && closing_ != up) {
    const std::optional<TPoint> tip = subject_.ArrowTip();
    if (tip && subject_.Present()) {
      if (subject_.arrow && overlay_) overlay_->MoveArrow(ThingArrow(), tip->x, tip->y);
    } else {
      // The thing has gone: its arrow at once, the card once it was read.
      if (overlay_) overlay_->ClearArrows();
      up->SetClosed();
      closing_ = up;
    }
  }
  // Closing comes before the two calls below, so a waiting card can take the free place in the
  // same update.
  if (closing_ && ReadLongEnough()) CloseNow();
  MakeWayForTheDialogOnTop();
  ShowNext();
}

void cHintManager::SetAsideForDay() {
  asideForDay_.clear();
  cHintWrapper* up = Current();
  // A card about a thing, or one already closing, is not kept over the day; neither are the
  // queue's forced turns.
  if (up && !about_ && closing_ != up && up->GetState() == cHintWrapper::kShown) {
    Turn turn;
    turn.hint = up;
    asideForDay_.push_back(std::move(turn));
  }
  for (Turn& turn : waiting_)
    if (!turn.forced) asideForDay_.push_back(std::move(turn));
  waiting_.clear();
  dayEnding_ = false;
  // Comes after the current card was recorded, since Current answers null from here on.
  ClearHint();
  for (Turn& turn : asideForDay_) turn.depth = cWndOverlay::DialogDepth();
}

void cHintManager::ResumeAfterDay() {
  // Moved into a local list, so calls made while showing cards cannot disturb the loop by clearing
  // the member.
  std::vector<Turn> aside = std::move(asideForDay_);
  asideForDay_.clear();
  for (Turn& turn : aside) {
    if (!Stands(turn)) continue;
    // Only one card can be up, so the first that was already shown gets the overlay and the others
    // queue behind it. It bypasses Take, so its activation is not run a second time.
    if (Current() || turn.hint->GetState() != cHintWrapper::kShown) {
      waiting_.push_back(std::move(turn));
      continue;
    }
    // The card the day put aside, as it was: its panel and its arrows.
    ShowHint(turn.hint);
    for (const cHintArrow& arrow : turn.hint->GetArrows())
      HM_ShowArrow(arrow.name, arrow.x, arrow.y, arrow.rotation);
  }
  ShowNext();
}

// The card that is up stays, but new requests queue and ShowNext does nothing until the flag is
// cleared.
void cHintManager::DayEnding() { dayEnding_ = true; }

void cHintManager::EndOfDay() {
  ClearHint();
  // Has to be cleared before ShowNext, which returns at once while the day is ending. Forced turns
  // are dropped and wanted ones keep their order.
  dayEnding_ = false;
  std::deque<Turn> kept;
  for (Turn& turn : waiting_)
    if (!turn.forced) kept.push_back(std::move(turn));
  waiting_ = std::move(kept);
  ShowNext();
}

void cHintManager::CloseIfShowing(const TString& name) {
  cHintWrapper* up = Current();
  if (!up || up->GetName() != name) return;
  up->SetClosed();
  // If it was read, the next card follows at once. Otherwise only the arrows go now, and the panel
  // stays until Update finds it was in sight long enough.
  if (ReadLongEnough()) {
    CloseNow();
    ShowNext();
    return;
  }
  if (overlay_) overlay_->ClearArrows();
  closing_ = up;
}

void cHintManager::AttachHints() {
  // The old state is wiped before the hints attach, so a request made during Attach would not be
  // lost.
  asideForDay_.clear();
  waiting_.clear();
  dayEnding_ = false;
  ClearHint();
  for (const auto& hint : hints_) hint->Attach();
}

// The hints stay loaded, so AttachHints can start them again without reading the file.
void cHintManager::DetachHints() {
  asideForDay_.clear();
  waiting_.clear();
  dayEnding_ = false;
  ClearHint();
  for (const auto& hint : hints_) hint->Detach();
}
