/*
 * Drives the high-score window as a state machine: state_ says whether the local table, the global
 * table, a running fetch or an error is on screen. Buttons and the script's SubmissionDone change
 * state_ and start requests, while Update polls the running request and moves from categories to
 * scores to the global table, or to the error panel. UpdateText redraws from that state by hiding
 * everything and showing again only what applies, so it can run at any time. Child windows are
 * found by name, and a missing one is logged once and skipped. The constructor also lends
 * functions to the scripts, which the destructor takes back.
 */
#include "game/shell/scores/hiscore_window.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/ui/image_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/shell/scores/score_services.h"

namespace {

using score_services::kErrorBytes;
using score_services::ProfileHiscores;
using score_services::ScriptState;

// The panels the window switches, in the order they are hidden.
constexpr const char* kPanels[] = {"eligible",
                                   "eligibleasterisk",
                                   "server",
                                   "error",
                                   "info",
                                   "category",
                                   "local",
                                   "shadow_local",
                                   "global",
                                   "topplayers",
                                   "shadow_topplayers",
                                   "congratulations",
                                   "dnq",
                                   "yourrank",
                                   "yourrankglobalinfo",
                                   "rankvalue",
                                   "scrollup",
                                   "scrolldown"};

// FitName lowers the size before setting it, so the first size it tries is 19.
constexpr int kFitStartSize = 20;
constexpr int kNameBytes = 64;        // a table name: 63 bytes and the zero
constexpr int kCategoryBytes = 64;    // a category name
constexpr int kLeftPanelShift = 130;  // the local-only layout moves "leftpanel" right

// Whether the laid-out text lies inside its window.
bool Fits(TText* text) {
  // The right edge must stay strictly inside while the bottom may touch: in a window 100 wide and
  // 20 high, right 99 with bottom 20 fits, but right 100 does not.
  const TRect r = text->MeasureText();
  return r.right < text->GetWidth() && r.top >= 0 && r.bottom <= text->GetHeight();
}

// Accepts null, so a row whose window was not found needs no check at the call.
void SetFontSize(TText* text, int size) {
  if (TTextGraphic* graphic = text ? text->GetTextGraphic() : nullptr) graphic->SetFontSize(size);
}

// Returns 0 when there is no window or no graphic; FitName takes 0 as "no style size to restore".
int FontSize(TText* text) {
  TTextGraphic* graphic = text ? text->GetTextGraphic() : nullptr;
  return graphic ? graphic->GetFontSize() : 0;
}

}  // namespace

void LaunchPrivacyPolicy() {
  const TString url = GetConfig(TString(kSettingPrivacyPolicyUrl));
  if (url.IsEmpty()) {
    LogPrintf("LaunchPrivacyPolicy: the setting \"%s\" names no page; nothing is opened",
              kSettingPrivacyPolicyUrl);
    return;
  }
  if (TPlatform* platform = TPlatform::GetInstance())
    platform->LaunchBrowser(url);
  else
    LogPrintf("LaunchPrivacyPolicy: no platform; the page is not opened");
}

// hiscores_ may stay null for the window's whole life, so its uses are guarded. Without a script
// state nothing is bound, and the destructor recognises that by the empty bindings_.
THiscore::THiscore() : hiscores_(ProfileHiscores()) {
  if (!hiscores_) LogPrintf("THiscore: no player profiles; the high scores stay empty");
  lua_State* L = ScriptState();
  if (!L) return;
  // The game-state function this window's "GetState" stands in for.
  lua_pushstring(L, "GetState");
  // Must be read before Bind replaces the global, or the wrapper would keep this window's own
  // function instead of the one to restore.
  lua_gettable(L, LUA_GLOBALSINDEX);
  shadowedGetState_ = std::make_unique<TLuaObjectWrapper>(L);
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("GetState", this, &THiscore::GetState);
  bindings_->Bind("ScoreAvailable", this, &THiscore::ScoreAvailable);
  bindings_->Bind("UpdateText", this, &THiscore::UpdateText);
  bindings_->Bind("SubmissionDone", this, &THiscore::SubmissionDone);
  // Not the window's: it stays when the window goes.
  LuaBindFunction(L, "LaunchPrivacyPolicy", &LaunchPrivacyPolicy);
}

// Gives "GetState" back only if this window still owned it. The proof is a global that is set
// before Unbind and nil after it; if another owner has bound the name since, it survives Unbind
// and is left alone.
THiscore::~THiscore() {
  KillTimer();
  if (!bindings_) return;
  lua_State* L = bindings_->GetState();
  bool held = false;
  if (L) {
    lua_pushstring(L, "GetState");
    lua_gettable(L, LUA_GLOBALSINDEX);
    // Sampled before Unbind, because a name that was already nil would otherwise look as if this
    // window had just cleared it.
    held = !lua_isnil(L, -1);
    lua_pop(L, 1);
  }
  // Clears only the names that still hold this window's functions.
  bindings_->Unbind();
  if (!L || !held || !shadowedGetState_) return;
  lua_pushstring(L, "GetState");
  lua_gettable(L, LUA_GLOBALSINDEX);
  const bool cleared = lua_isnil(L, -1);
  lua_pop(L, 1);
  // "GetState" held this window's function: the game state answers again.
  if (cleared) {
    lua_pushstring(L, "GetState");
    if (!shadowedGetState_->PushTo(L)) {
      lua_pop(L, 2);
      return;
    }
    lua_settable(L, LUA_GLOBALSINDEX);
  }
}

TWindow* THiscore::Creator() { return new THiscore(); }

// Returns null for a missing child. The insertion into reported_ succeeds only the first time,
// which keeps the frequent redraws from repeating the log line.
TWindow* THiscore::Named(const char* name) {
  TWindow* found = FindChild(TString(name), -1);
  if (!found && reported_.insert(name).second)
    LogPrintf("THiscore %s: the style has no window \"%s\"; it is skipped", GetName(), name);
  return found;
}

TText* THiscore::NamedText(const TString& name) {
  TWindow* found = Named(name.CStr());
  if (!found) return nullptr;
  TText* text = found->CastToText();
  // The " kind" suffix gives the wrong-type report its own key, apart from the missing-window
  // report for the same name.
  if (!text && reported_.insert(std::string(name.CStr()) + " kind").second)
    LogPrintf("THiscore %s: \"%s\" is not a text window; it is skipped", GetName(), name);
  return text;
}

void THiscore::ShowNamed(const char* name, bool on) {
  if (TWindow* window = Named(name)) window->SetVisible(on);
}

void THiscore::SetNamedText(const char* name, const TString& text) {
  if (TText* window = NamedText(TString(name))) window->SetText(text);
}

void THiscore::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  // Paces the polling in Update, without which a started request would never leave the fetching
  // states.
  SetTimer(kPollMs, true, true, false);
  for (int i = 0; i < kRows; ++i) {
    const int n = i + 1;
    Row& row = rows_[i];
    row.name = NamedText(TString::Format("name%d", n));
    row.shadowName = NamedText(TString::Format("shadow_name%d", n));
    row.score = NamedText(TString::Format("score%d", n));
    row.shadowScore = NamedText(TString::Format("shadow_score%d", n));
    // The rank windows are named by the bare number, such as "1", and their shadows "shadow_1".
    row.rank = NamedText(TString::Format("%d", n));
    row.shadowRank = NamedText(TString::Format("shadow_%d", n));
    const TString p1 = TString::Format("p1_%d", n);
    if (TWindow* picture = Named(p1.CStr())) {
      row.p1 = dynamic_cast<TImage*>(picture);
      if (!row.p1 && reported_.insert(std::string(p1.CStr()) + " kind").second)
        LogPrintf("THiscore %s: \"%s\" is not a picture window; it is skipped", GetName(), p1);
    }
    // Taken before the first UpdateText, since FitName may shrink the fonts and needs the style's
    // sizes to start again from.
    row.nameSize = FontSize(row.name);
    row.shadowNameSize = FontSize(row.shadowName);
  }
  if (IsEnabled(TString(kSettingHiscoreLocal))) {
    if (TWindow* panel = Named("leftpanel")) {
      const TRect screen = panel->GetScreenRect();
      // The shift is made in screen coordinates and then converted, because SetPosition is given a
      // place relative to the parent: a screen left of 40 becomes 170 before the conversion.
      TPoint at(screen.left + kLeftPanelShift, screen.top);
      if (TWindow* parent = panel->GetParent()) parent->ScreenToClient(&at);
      panel->SetPosition(at.x, at.y);
    }
  }
  UpdateText();
  UpdateButtons();
}

// Gives UpdateText a blank start, so each state only has to show its own panels and unused table
// rows stay hidden.
void THiscore::HideAll() {
  for (Row& row : rows_) {
    for (TWindow* window : {static_cast<TWindow*>(row.name), static_cast<TWindow*>(row.shadowName),
                            static_cast<TWindow*>(row.score), static_cast<TWindow*>(row.shadowScore),
                            static_cast<TWindow*>(row.rank), static_cast<TWindow*>(row.shadowRank),
                            static_cast<TWindow*>(row.p1)})
      if (window) window->SetVisible(false);
  }
  for (const char* panel : kPanels) ShowNamed(panel, false);
}

// Needs the name already set, since it measures the laid-out text. It first restores the style's
// sizes, then steps down until the name fits: with a style size of 24 and a name that fits at 17,
// it tries 19, 18 and 17. It stops at size 1 even if the name still does not fit, and the shadow
// follows the size of the name without being measured itself.
void THiscore::FitName(Row& row) {
  // A row keeps no size from an earlier, longer name.
  if (row.nameSize > 0) SetFontSize(row.name, row.nameSize);
  if (row.shadowNameSize > 0) SetFontSize(row.shadowName, row.shadowNameSize);
  if (!row.name) return;
  for (int size = kFitStartSize; size > 1 && !Fits(row.name);) {
    --size;
    SetFontSize(row.name, size);
    SetFontSize(row.shadowName, size);
  }
}

// Fills the rows for the local or global table and expects HideAll to have run, because it never
// hides a leftover row. It is also where scrollOffset_ is brought into range.
void THiscore::FillTable() {
  const bool localOnly = IsEnabled(TString(kSettingHiscoreLocal));
  const bool anonymous = IsEnabled(TString(kSettingHiscoreAnon));
  const bool global = state_ == kGlobal;
  int count = 0;
  if (global) {
    count = hiscores_ ? hiscores_->GetNumScores(false) : 0;
    if (!localOnly) ShowNamed("global", true);
    // The scroll buttons change the offset without limits, so it is clamped here. With 12 scores
    // an offset of 15 becomes 7; with 3 scores this line gives -2 and the next raises it to 0,
    // which is why the lower bound comes second.
    if (scrollOffset_ > count - 5) scrollOffset_ = count - 5;
    if (scrollOffset_ < 0) scrollOffset_ = 0;
    ShowNamed("scrollup", scrollOffset_ > 0);
    ShowNamed("scrolldown", scrollOffset_ + kRows < count);
  } else {
    count = hiscores_ ? hiscores_->GetNumScores(true) : 0;
    ShowNamed("local", !localOnly);
    ShowNamed("shadow_local", !localOnly);
    ShowNamed("topplayers", localOnly);
    ShowNamed("shadow_topplayers", localOnly);
    ShowNamed("scrollup", false);
    ShowNamed("scrolldown", false);
    scrollOffset_ = 0;
  }
  // A null hiscores_ leaves count at 0, so the body never runs and may use the pointer unchecked.
  for (int r = 0; r < kRows && scrollOffset_ + r < count; ++r) {
    int rank = 0, score = 0;
    bool anonymousEntry = false;
    char name[kNameBytes] = {0};
    // An entry that cannot be read leaves its row hidden; later entries keep their own rows.
    if (!hiscores_->GetScore(!global, scrollOffset_ + r, &rank, name, sizeof name, &anonymousEntry, &score,
                             nullptr, 0))
      continue;
    Row& row = rows_[r];
    // A name as its player typed it, layout codes and all.
    const TString shownName = EscapeTextMarkup(TString(name));
    for (TText* text : {row.name, row.shadowName}) {
      if (!text) continue;
      text->SetVisible(true);
      text->SetText(shownName);
    }
    FitName(row);
    const TString scoreText = TString::Format("%d", score);
    for (TText* text : {row.score, row.shadowScore}) {
      if (!text) continue;
      text->SetText(scoreText);
      text->SetVisible(true);
    }
    const TString rankText = TString::Format("%d.", rank);
    for (TText* text : {row.rank, row.shadowRank}) {
      if (!text) continue;
      text->SetVisible(true);
      text->SetText(rankText);
    }
    // The picture needs all three: an entry not marked anonymous, and both the local-only and the
    // anonymous setting off.
    if (row.p1) row.p1->SetVisible(!anonymousEntry && !localOnly && !anonymous);
  }
}

bool THiscore::ScoreAvailable() const {
  int score = 0, rank = 0;
  return hiscores_ && hiscores_->GetPlayerScore(0, &score, &rank, nullptr, 0);
}

// Safe to repeat, as it starts from HideAll and changes no member but scrollOffset_, through
// FillTable. Scripts can call it too.
void THiscore::UpdateText() {
  HideAll();
  if (state_ == kLocal || state_ == kGlobal) FillTable();
  if (state_ == kLocal) {
    if (ScoreAvailable()) {
      ShowNamed("eligible", true);
      ShowNamed("eligibleasterisk", true);
    }
    ShowNamed("info", true);
  } else if (state_ == kGlobal) {
    ShowNamed("category", true);
    char category[kCategoryBytes] = {0};
    if (hiscores_ && hiscores_->GetCategoryName(category_, category, sizeof category))
      SetNamedText("category", TString(category));
    // Shown first and hidden again below, so it remains only when there is neither a submission
    // result nor a rank for the player.
    ShowNamed("yourrankglobalinfo", true);
    if (result_ == kQualified) ShowNamed("congratulations", true);
    if (result_ == kNotQualified) ShowNamed("dnq", true);
    if (result_ != kNoResult) ShowNamed("yourrankglobalinfo", false);
    int score = 0, rank = 0;
    if (hiscores_ && hiscores_->GetPlayerScore(1, &score, &rank, nullptr, 0)) {
      ShowNamed("yourrank", true);
      TStringTable* strings = GetStringTable();
      const TString rankText = TString::Format("%d", rank);
      // Without a string table the bare rank number is shown.
      SetNamedText("yourrank", strings ? strings->GetString(TString("yourrank"), rankText) : rankText);
      ShowNamed("yourrankglobalinfo", false);
    }
  } else if (state_ == kFetchingCategories || state_ == kFetchingScores) {
    ShowNamed("server", true);
  } else if (state_ == kError) {
    ShowNamed("error", true);
    SetNamedText("error", errorText_);
  }
  // Has to come last, because the local branch above has just shown these panels.
  if (IsEnabled(TString(kSettingHiscoreLocal))) {
    ShowNamed("info", false);
    ShowNamed("eligible", false);
    ShowNamed("eligibleasterisk", false);
  }
}

// Leaves the buttons to the script function of the same name, so state_ must be up to date before
// this is called.
void THiscore::UpdateButtons() {
  if (TWindowManager* windows = TWindowManager::GetInstance())
    windows->DoLuaStringInWindow(this, TString("UpdateButtons();"));
}

void THiscore::Refresh() {
  UpdateText();
  UpdateButtons();
}

void THiscore::RequestScores() {
  if (hiscores_) hiscores_->RequestScores(category_);
}

void THiscore::RequestCategories() {
  if (hiscores_) hiscores_->RequestCategoryInformation();
}

void THiscore::StepGameMode(int delta) {
  cProfileManager* profiles = cProfileManager::GetInstance();
  if (profiles) {
    // The game has a single mode: stepping either way keeps mode 0.
    int mode = profiles->GetCurrentGameMode() + delta;
    if (mode < 0 || mode >= 1) mode = 0;
    profiles->SetCurrentGameMode(mode);
  }
  // Only the global table is fetched again; the local one is simply redrawn by Refresh.
  if (state_ == kGlobal) {
    state_ = kFetchingScores;
    RequestScores();
  }
  // The result belongs to the earlier submission, so "congratulations" or "dnq" must not show over
  // the new selection.
  result_ = kNoResult;
  Refresh();
}

void THiscore::StepCategory(int delta) {
  const int count = hiscores_ ? hiscores_->GetNumCategories() : 0;
  if (count <= 0) {
    LogPrintf("THiscore %s: no categories have arrived yet; the category button is ignored", GetName());
    return;
  }
  // Wraps at both ends: with 4 categories, stepping right from 3 gives 4 and then 0, and stepping
  // left from 0 gives -1 and then 3.
  category_ += delta;
  if (category_ < 0) category_ = count - 1;
  if (category_ >= count) category_ = 0;
  state_ = kFetchingScores;
  RequestScores();
  Refresh();
}

// Returns true only for the game mode and category buttons it handles itself. Mode buttons are
// declined while a fetch runs or an error shows.
bool THiscore::OnMessage(TMessage* message) {
  if (!message || message->GetKind() != kButtonPress) return false;
  const TString& button = message->GetName();
  if (button == "gamemodeleft" || button == "gamemoderight") {
    if (state_ != kLocal && state_ != kGlobal) return false;
    StepGameMode(button == "gamemodeleft" ? -1 : 1);
    return true;
  }
  if (button == "categoryleft" || button == "categoryright") {
    StepCategory(button == "categoryleft" ? -1 : 1);
    return true;
  }
  if (button == "view") {
    // A plain look at the global scores follows no submission, so an old result is dropped before
    // the fetch.
    result_ = kNoResult;
    state_ = kFetchingCategories;
    RequestCategories();
    Refresh();
  } else if (button == "viewlocal") {
    state_ = kLocal;
    Refresh();
  } else if (button == "scrollup") {
    // May go below zero or past the end; UpdateText clamps it through FillTable in the global view
    // and resets it to 0 in the local one.
    scrollOffset_ -= kRows;
    UpdateText();
  } else if (button == "scrolldown") {
    scrollOffset_ += kRows;
    UpdateText();
  }
  // These reach the window's script too.
  return false;
}

bool THiscore::Update() {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  if (state_ != kFetchingCategories && state_ != kFetchingScores) return true;
  // The request methods do nothing without hiscores_, so no answer could ever arrive; the error
  // state ends the wait.
  if (!hiscores_) {
    errorText_ = TString("no player profiles");
    state_ = kError;
    Refresh();
    return true;
  }
  char error[kErrorBytes] = {0};
  bool accepted = false;
  // 2 is a failure with its text in error, 0 is a finished request, and other values leave the
  // state alone until the next poll.
  switch (hiscores_->PollRequest(error, sizeof error, &accepted)) {
    case 2:
      errorText_ = TString(error);
      state_ = kError;
      Refresh();
      break;
    case 0:
      // Categories come first, then the scores of category_. No Refresh is needed between them, as
      // both fetching states show the same "server" panel.
      if (state_ == kFetchingCategories) {
        state_ = kFetchingScores;
        RequestScores();
      } else {
        state_ = kGlobal;
        Refresh();
      }
      break;
    default: break;
  }
  return true;
}

// Called by the scripts when a submission ends. result_ is kept through both fetches and shows as
// "congratulations" or "dnq" once the global table appears, unless a button clears it first.
void THiscore::SubmissionDone(bool success) {
  state_ = kFetchingCategories;
  RequestCategories();
  result_ = success ? kQualified : kNotQualified;
  Refresh();
}
