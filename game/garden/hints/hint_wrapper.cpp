/*
 * Turns changes in the variable store into hint cards. The constructor reads conditions, commands
 * and arrows from an XML element; Attach then registers the hint with the store, whose
 * notifications pass through OnContextChanged into React. React compares the store with both
 * condition maps and reports to the manager, which decides when the panel appears and calls Show.
 * Commands run in the window manager's script and may change variables, so a notification can
 * arrive inside another one of the same hint.
 */
#include "game/garden/hints/hint_wrapper.h"

#include "engine/core/log.h"
#include "engine/files/xml.h"
#include "engine/script/lua_wrappers.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/parsers.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/hints/hint_manager.h"

namespace {

// Every attribute of the element as a condition, in attribute order (a name
// met again keeps its first value).
void ReadConditions(const TXmlNode* element, cHintWrapper::Conditions& conditions) {
  // A missing element leaves the map empty, and CheckConditions counts an empty map as holding.
  if (!element) return;
  auto* walker = const_cast<TXmlNode*>(element);
  walker->ResetAttributeIterator();
  TString name, value;
  while (walker->NextAttribute(name, value)) conditions.emplace(name, value.ToInt());
}

}  // namespace

void RunGameScript(const TString& text) {
  if (text.IsEmpty()) return;
  TWindowManager* windows = TWindowManager::GetInstance();
  IWindowManagerScript* script = windows ? windows->GetScriptLink() : nullptr;
  if (script) script->RunScriptText(text);
}

// Defined here, not in the header, where TLuaFunction is only declared and the unique_ptr could
// not delete it.
cKeptCommand::cKeptCommand() = default;
cKeptCommand::cKeptCommand(const TString& text) : text_(text) {}
cKeptCommand::~cKeptCommand() = default;

void cKeptCommand::Run() {
  if (text_.IsEmpty()) return;
  TWindowManager* windows = TWindowManager::GetInstance();
  IWindowManagerScript* link = windows ? windows->GetScriptLink() : nullptr;
  if (!link) return;
  TWindowScript* script = link->GetWindowScript();
  lua_State* L = script ? script->GetState() : nullptr;
  // With no state there is nothing to compile into, so the link gets the plain text on each run.
  if (!L) {
    link->RunScriptText(text_);
    return;
  }
  // A chunk of a closed state is inert and tells no state.
  if (!chunk_ || chunk_->GetState() != L) chunk_ = script->CompileLuaString(text_);
  // A failed compile leaves chunk_ null: nothing runs now, and the next Run compiles again.
  if (chunk_) script->RunLuaChunk(*chunk_, text_);
}

namespace {

// Gives the constructor's initializer list its text: a cKeptCommand can be neither copied nor
// assigned, so it must be built in place. A missing attribute holder gives empty text, which Run
// skips.
TString Response(const TXmlNode& element, const char* name) {
  const TXmlNode* responses = element.FindChild("scripted_responce");
  return responses ? responses->GetAttribute(name) : TString();
}

}  // namespace

cHintWrapper::cHintWrapper(cHintManager* owner, const TXmlNode& element, const TString& skipCommand,
                           int garden)
    : owner_(owner),
      activateCommand_(Response(element, "cmd_on_activate")),
      deactivateCommand_(Response(element, "cmd_on_deactivate")),
      skipCommand_(skipCommand),
      garden_(garden) {
  name_ = element.GetName();
  text_ = GetStringTable()->GetString(name_);
  close_ = element.GetAttribute("close_hint") == "1";
  skip_ = element.GetAttribute("skip_tutorial") == "1";
  const TPoint position = ParsePoint(element.GetAttribute("position"), TPoint(0, 0));
  x_ = position.x;
  y_ = position.y;
  ReadConditions(element.FindChild("activation"), activation_);
  ReadConditions(element.FindChild("deactivation"), deactivation_);
  if (TXmlNode* arrows = element.FindChild("arrows")) {
    arrows->ResetChildIterator();
    TString arrowName;
    TXmlNode* child = nullptr;
    while (arrows->NextChild(arrowName, child)) {
      const TPoint at = ParsePoint(child->GetAttribute("position"), TPoint(0, 0));
      // The rotation stays in degrees; the overlay turns it into radians when it shows the arrow,
      // so 90 becomes about 1.57.
      arrows_.push_back(cHintArrow{arrowName, at.x, at.y, child->GetAttribute("rotation").ToFloat()});
    }
  }
  if (const TXmlNode* responses = element.FindChild("scripted_responce")) {
    closeCommand_ = responses->GetAttribute("cmd_on_close_hint");
  }
}

cHintWrapper::~cHintWrapper() = default;

void cHintWrapper::Activate() {
  static const TString& appear = *new TString(kAppearSound);
  // Set before the command runs, so that a change the command makes finds the hint already shown
  // and can close it.
  state_ = kShown;
  garden::PlaySound(appear);
  activateCommand_.Run();
}

void cHintWrapper::Deactivate() {
  static const TString& disappear = *new TString(kDisappearSound);
  garden::PlaySound(disappear);
  deactivateCommand_.Run();
}

void cHintWrapper::Attach() {
  state_ = kNotShown;
  cContextManager* store = cContextManager::GetInstance();
  if (!store) return;
  for (const auto& [name, value] : activation_) store->AddListener(name, this);
  for (const auto& [name, value] : deactivation_) store->AddListener(name, this);
}

void cHintWrapper::Detach() {
  cContextManager* store = cContextManager::GetInstance();
  if (!store) return;
  for (const auto& [name, value] : activation_) store->RemoveListener(name, this);
  for (const auto& [name, value] : deactivation_) store->RemoveListener(name, this);
}

// Values must match exactly: a condition of 2 fails at 3. Without a store, any condition fails but
// an empty map still holds.
bool cHintWrapper::CheckConditions(const Conditions& conditions) {
  cContextManager* store = cContextManager::GetInstance();
  for (const auto& [name, value] : conditions)
    if (!store || store->GetCount(name) != value) return false;
  return true;
}

void cHintWrapper::Show() {
  Activate();
  // Comes before the arrows, because the overlay clears the arrows of the previous card when a
  // different hint arrives.
  owner_->ShowHint(this);
  // Copies: a command run above may not touch the list, but the overlay is
  // free to run scripts that do.
  const std::vector<cHintArrow> arrows = arrows_;
  for (const cHintArrow& arrow : arrows) owner_->HM_ShowArrow(arrow.name, arrow.x, arrow.y, arrow.rotation);
}

void cHintWrapper::React() {
  bool closed = false;
  const bool wanted = CheckConditions(activation_);
  if (state_ == kShown && CheckConditions(deactivation_)) {
    // The state changes before the manager and the command are called, so a nested notification
    // does not close the same showing twice.
    state_ = kClosed;
    owner_->HintClosed(this);
    Deactivate();
    closed = true;
  } else if (state_ == kShown && !close_ && !forced_ && !wanted) {
    // Nothing to answer and its situation gone: it makes way.
    state_ = kClosed;
    owner_->HintClosed(this);
    closed = true;
  }
  // Tested afresh instead of reusing wanted, since the deactivation command may have changed the
  // variables in between.
  if (CheckConditions(activation_)) owner_->HintWanted(this);
  // A card closed: the next one waiting comes (nothing while one is up).
  if (closed) owner_->ShowNext();
}

void cHintWrapper::OnContextChanged(const TString&, int, int) {
  // The count is per hint: depths 0 to 7 run React, and a call arriving at 8 is dropped.
  if (depth_ >= kMaxDepth) {
    if (!depthLogged_) {
      depthLogged_ = true;
      LogPrintf(
          "hints: \"%s\" changes what it listens to from its own commands; nested calls past %d ignored",
          name_, kMaxDepth);
    }
    return;
  }
  ++depth_;
  React();
  --depth_;
}
