// TServerSubmit, window type "SubmitWindow": the native side of the dialog
// that sends the player's best unsubmitted score, or the earned medals, to
// the hiscore service, under a service account (name and password, maybe
// remembered) or under a plain player name.
//
// "GetLuaServerSubmitSetupVars(medals)" gives the script text that fills
// the dialog's globals gNameEdit (the name last submitted without an
// account, the player's preference "_anonusername"), gAccountEdit,
// gPassEdit and gRemember (the remembered account), gMedalsMode and, for a
// score, gEligibleScore; every value arrives as a script string literal.
// "SubmitToServer(name, account, password, remember, medals)" starts the
// request, switches the dialog's script to its waiting view
// ("SwitchModes(true)") and polls every 20 ms: a failure shows the
// service's text in "submiterror" (with "submiterrorok", hiding
// "submitconnect"); an answer sets gReturnValue to 'success' or 'qualified'
// and closes the dialog down to its modal window. "submittoserver" is shown
// only while "nameedit" or "accountedit" holds text.
//
// A submission that sends nothing (no score or medals to send, or a name
// the service cannot take) shows the error panel at once. The password is
// never logged.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TLkHiscores;
class TLuaBindingScope;
class TMessage;
class TWindowManager;

// The per-player preference holding the name last submitted without an
// account.
inline constexpr const char* kAnonUserNamePref = "_anonusername";

// The set-up text of the dialog's script.
TString GetLuaServerSubmitSetupVars(bool medals);

class TServerSubmit : public TWindow {
 public:
  static constexpr int kPollMs = 20;
  // The submission selectors: the score (with the medals), the medals alone.
  static constexpr int kSubmitScore = -1;
  static constexpr int kSubmitMedals = 2;

  TServerSubmit();
  ~TServerSubmit() override;

  // Registers "SubmitWindow" and binds "GetLuaServerSubmitSetupVars".
  static void Register(TWindowManager* manager);
  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TServerSubmit::Creator; }
  const char* ClassName() const override { return "TServerSubmit"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TServerSubmit::Creator || TWindow::IsKindOf(id);
  }

  bool OnMessage(TMessage* message) override;
  bool Update() override;

  void SubmitToServer(const TString& name, const TString& account, const TString& password, bool remember,
                      bool medals);
  void SwitchModes(bool waiting);
  // Whether a submission is being polled.
  bool IsWaiting() const { return waiting_; }

 private:
  TWindow* Named(const char* name);
  // The error panel with the text, the waiting panel hidden.
  void ShowError(const TString& text);

  TLkHiscores* hiscores_ = nullptr;
  std::unique_ptr<TLuaBindingScope> bindings_;
  std::set<std::string> reported_;
  bool waiting_ = false;
};
