/*
 * Carries a submission from a script dialog to the score tables object and brings the outcome
 * back. The script enters through a binding made in the constructor; that call hands over the data
 * and starts a timer, and Update then polls until the request ends. The waiting flag links the two
 * halves: it is set only after something was really sent and is cleared on the first final status.
 * Success goes back as a script global followed by popping the modal window, failure as text in
 * the dialog's own panels.
 */
#include "game/shell/scores/server_submit.h"

#include "engine/core/log.h"
#include "engine/files/prefs.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/script/script_literal.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/shell/scores/score_services.h"

namespace {

using score_services::kErrorBytes;
using score_services::ProfileHiscores;
using score_services::ScriptState;

// Gives empty text both for a missing window and for one that is not a text window, so callers
// need no check of their own.
TString TextOf(TWindow* window) {
  TText* text = window ? window->CastToText() : nullptr;
  return text ? text->GetText() : TString();
}

}  // namespace

TString GetLuaServerSubmitSetupVars(bool medals) {
  cProfileManager* profiles = cProfileManager::GetInstance();
  TLkHiscores* hiscores = ProfileHiscores();
  TString name;
  if (TPrefs* prefs = profiles ? profiles->GetPrefs() : nullptr)
    name = prefs->GetString(TString(kAnonUserNamePref), TString(), profiles->GetCurrentUser());
  // The result is run as script, so values a player typed go in as literals and not as bare text.
  TString text = "gNameEdit=" + ScriptStringLiteral(name) + "; ";
  TString account, password;
  if (hiscores && hiscores->GetSavedAccount(&account, &password)) {
    text += "gAccountEdit=" + ScriptStringLiteral(account) + "; ";
    text += "gPassEdit=" + ScriptStringLiteral(password) + "; ";
    text += "gRemember=true; ";
  } else {
    text += "gAccountEdit=''; gPassEdit=''; gRemember=false; ";
  }
  if (medals) {
    text += "gMedalsMode=true;";
  } else {
    int score = 0, rank = 0;
    // No tables and a failed lookup both end as gEligibleScore=0.
    if (!hiscores || !hiscores->GetPlayerScore(0, &score, &rank, nullptr, 0)) score = 0;
    text += TString::Format("gMedalsMode=false;gEligibleScore=%d", score);
  }
  return text;
}

// The score tables are looked up only here, so a window built before the profiles exist stays
// unable to submit.
TServerSubmit::TServerSubmit() : hiscores_(ProfileHiscores()) {
  if (!hiscores_) LogPrintf("TServerSubmit: no player profiles; nothing can be submitted");
  if (lua_State* L = ScriptState()) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("SubmitToServer", this, &TServerSubmit::SubmitToServer);
  }
}

TServerSubmit::~TServerSubmit() {
  // The bound script function holds this window's pointer, so the timer and the binding both go
  // while the object is still whole.
  KillTimer();
  bindings_.reset();
}

void TServerSubmit::Register(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("TServerSubmit: no window script; \"SubmitWindow\" is not registered");
    return;
  }
  script->AddWindowType(TString("SubmitWindow"), GetCreator());
  if (lua_State* L = script->GetState())
    LuaBindFunction(L, "GetLuaServerSubmitSetupVars", &GetLuaServerSubmitSetupVars);
}

TWindow* TServerSubmit::Creator() { return new TServerSubmit(); }

TWindow* TServerSubmit::Named(const char* name) {
  TWindow* found = FindChild(TString(name), -1);
  // The insertion reports true only for a name not seen before, so a lookup repeated on each text
  // change logs once.
  if (!found && reported_.insert(name).second)
    LogPrintf("TServerSubmit %s: the style has no window \"%s\"; it is skipped", GetName(), name);
  return found;
}

// The account decides the path: if it is filled, the plain name is ignored; if it is empty, the
// name goes out with an empty password and without being remembered, whatever the caller passed
// for these.
void TServerSubmit::SubmitToServer(const TString& name, const TString& account, const TString& password,
                                   bool remember, bool medals) {
  if (!hiscores_) {
    LogPrintf("TServerSubmit %s: no player profiles; nothing is submitted", GetName());
    return;
  }
  const int selector = medals ? kSubmitMedals : kSubmitScore;
  bool sent;
  if (!account.IsEmpty()) {
    sent = hiscores_->Submit(account, password, remember, selector);
  } else {
    // The name is stored before sending, so it is kept even if nothing goes out;
    // GetLuaServerSubmitSetupVars reads it back for the same user.
    cProfileManager* profiles = cProfileManager::GetInstance();
    if (TPrefs* prefs = profiles ? profiles->GetPrefs() : nullptr)
      prefs->SetString(TString(kAnonUserNamePref), name, profiles->GetCurrentUser(), true);
    sent = hiscores_->Submit(name, TString(), false, selector);
  }
  // Comes before ShowError, which hides the waiting panel; the other way round the script's switch
  // could cover the error again.
  SwitchModes(true);
  if (!sent) {
    // No request left: polling would wait for nothing.
    LogPrintf("TServerSubmit %s: nothing was sent (no %s to send, or a name that is not plain ASCII)",
              GetName(), medals ? "medals" : "score");
    ShowError(GetStringTable() ? GetStringTable()->GetString(TString("SUBMIT_NOTHING"))
                               : TString("Nothing was sent."));
    return;
  }
  // Without this flag Update returns before it polls.
  waiting_ = true;
  SetTimer(kPollMs, true, true, false);
}

void TServerSubmit::ShowError(const TString& text) {
  if (TWindow* panel = Named("submiterror")) {
    panel->SetVisible(true);
    if (TText* label = panel->CastToText()) label->SetText(text);
  }
  if (TWindow* panel = Named("submitconnect")) panel->SetVisible(false);
  if (TWindow* panel = Named("submiterrorok")) panel->SetVisible(true);
}

void TServerSubmit::SwitchModes(bool waiting) {
  if (TWindowManager* windows = TWindowManager::GetInstance())
    windows->DoLuaStringInWindow(this, TString::Format("SwitchModes(%s)", waiting ? "true" : "false"));
}

bool TServerSubmit::OnMessage(TMessage* message) {
  if (!message || message->GetKind() != kTextEditChanged) return false;
  // Either field is enough, matching the two paths of SubmitToServer.
  const bool typed = !TextOf(Named("nameedit")).IsEmpty() || !TextOf(Named("accountedit")).IsEmpty();
  if (TWindow* button = Named("submittoserver")) {
    button->SetVisible(typed);
    // A hidden button drops its hover look at once.
    if (!typed && button->CastToButton()) button->OnMouseLeave();
  }
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  return true;
}

bool TServerSubmit::Update() {
  if (!hiscores_ || !waiting_) return false;
  char error[kErrorBytes] = {0};
  bool accepted = false;
  const int status = hiscores_->PollRequest(error, sizeof error, &accepted);
  // Status 1 means the request is still running, so the flag stays set for the next poll.
  if (status == 1) return true;
  // Cleared before the outcome is handled, so a finished request is not polled again.
  waiting_ = false;
  switch (status) {
    case 2: ShowError(TString(error)); return false;
    default: break;
  }
  TWindowManager* windows = TWindowManager::GetInstance();
  // Set before the pop, so the value is in place for script that runs once the dialog has closed.
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr)
    script->DoLuaString(TString(accepted ? "gReturnValue='qualified'" : "gReturnValue='success'"));
  TModalWindow* modal = GetModalParent();
  if (!modal) {
    LogPrintf(
        "TServerSubmit %s: the submission is done, but the dialog stands in no modal window; nothing is "
        "closed",
        GetName());
    return false;
  }
  // Popping deletes this window: nothing of it is touched afterwards.
  if (windows) windows->DoPopModal(modal->GetIdString());
  return false;
}
