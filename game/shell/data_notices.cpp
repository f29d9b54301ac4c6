/*
 * Hands waiting notices about the player's saved data to the window script, one at a time, as
 * calls of ShowDataNotice. A task on the platform does the polling; it holds back until the script
 * calls AllowDataNotices, which reaches it through gNoticeTask. The script function is bound when
 * the task is added, and only if the window script exists by then, so the window manager has to be
 * set up first.
 */
#include "game/shell/data_notices.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/script/script_literal.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace {

// The notice card's window (scripts/ok.lua).
constexpr const char* kNoticeCard = "dlg_ok";

const char* NoticeLabel(TPlayerDataProblem problem) {
  switch (problem) {
    case TPlayerDataProblem::kNotLoaded: return "DATA_NOTICE_NOT_LOADED";
    case TPlayerDataProblem::kKeptAside: return "DATA_NOTICE_KEPT_ASIDE";
    case TPlayerDataProblem::kNotSaved: return "DATA_NOTICE_NOT_SAVED";
    case TPlayerDataProblem::kFolderNotMade: return "DATA_NOTICE_FOLDER_NOT_MADE";
    case TPlayerDataProblem::kFolderReadOnly: return "DATA_NOTICE_FOLDER_READ_ONLY";
    case TPlayerDataProblem::kOtherCopy: return "DATA_NOTICE_OTHER_COPY";
  }
  // Reached only by a value outside the enumerators above; it still gives a label that can be
  // looked up.
  return "DATA_NOTICE_NOT_SAVED";
}

class DataNoticeTask final : public TTask {
 public:
  bool Ready(int pass) override { return pass == 1; }
  bool Run() override {
    if (!allowed_ || !HasPlayerDataNotice()) return true;
    TWindowManager* windows = TWindowManager::GetInstance();
    TWindowScript* script = windows ? windows->GetScript() : nullptr;
    TWindow* root = windows ? windows->GetRootWindow() : nullptr;
    if (!script || !root) return true;
    // One card at a time.
    if (root->GetName() == kNoticeCard || root->FindChild(TString(kNoticeCard), -1)) return true;
    // Taken only now that a script and a root window are known to exist and no card is open, so no
    // notice is taken in a run that could not show it.
    TPlayerDataNotice notice;
    if (!TakePlayerDataNotice(&notice)) return true;
    const TString text = DataNoticeText(notice);
    LogPrintf("Notice to the player: %s", text);
    // The text goes in as a string literal, so a quote or backslash in the subject stays part of
    // the text and does not end the call early.
    script->DoLuaString(TString::Format("ShowDataNotice(%s)", ScriptStringLiteral(text)));
    // The card comes over whatever was open, by itself.
    windows->CameByItself(TString("a notice about the saved games"));
    return true;
  }
  void Allow() { allowed_ = true; }

 private:
  bool allowed_ = false;
};

DataNoticeTask* gNoticeTask = nullptr;
std::unique_ptr<TLuaBindingScope> gNoticeBindings;

void AllowDataNotices() {
  if (gNoticeTask) gNoticeTask->Allow();
}

}  // namespace

TString DataNoticeText(const TPlayerDataNotice& notice) {
  TStringTable* strings = GetStringTable();
  // Without a string table the bare subject has to serve as the text.
  if (!strings) return notice.subject;
  return strings->GetString(TString(NoticeLabel(notice.problem)), notice.subject);
}

void AddDataNoticeTask(TPlatform* platform) {
  if (!platform || gNoticeTask) return;
  gNoticeTask = new DataNoticeTask();
  platform->AddTask(gNoticeTask);
  TWindowManager* windows = TWindowManager::GetInstance();
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr) {
    gNoticeBindings = std::make_unique<TLuaBindingScope>(script->GetState());
    gNoticeBindings->Bind("AllowDataNotices", &AllowDataNotices);
  }
}

void RemoveDataNoticeTask(TPlatform* platform) {
  gNoticeBindings.reset();
  if (!gNoticeTask) return;
  // The task is deleted only once the platform reports it removed; otherwise the platform may
  // still hold the pointer, so it is just forgotten here.
  if (platform && platform->RemoveTask(gNoticeTask)) delete gNoticeTask;
  gNoticeTask = nullptr;
}
