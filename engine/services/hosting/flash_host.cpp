/*
 * Plays a movie in a control that the embed provider makes inside a child window. Start takes over
 * cursor, windows, drawing and input in steps; it undoes them itself if a step fails before shown_
 * is set, and through Stop afterwards. Call, Put and IsPlaying first check that the control and
 * its window still exist, so the variable and version queries built on them fail quietly once the
 * movie is gone.
 */
#include "engine/services/hosting/flash_host.h"

#include "engine/core/settings.h"
#include "engine/platform/folders.h"
#include "engine/services/hosting/host_screen.h"
#include "engine/sys/posix/fs.h"
#include "engine/ui/string_table.h"

TFlashHost::TFlashHost(const TString& movieFile)
    : movieFile_(movieFile), savedCursorVisible_(host_screen::IsCursorVisible()) {}

TFlashHost::~TFlashHost() { Stop(); }

std::unique_ptr<TMovieHost> TFlashHost::Make(const TString& movieFile) {
  return std::make_unique<TFlashHost>(movieFile);
}

bool TFlashHost::Start(bool loop, bool withStrings, bool interactive) {
  if (shown_) return false;  // one movie per host
  IEmbedProvider* provider = GetEmbedProvider();
  if (interactive && provider) provider->ReleaseMouseCapture();
  if (IsDisplayBroken()) return false;

  savedCursorVisible_ = host_screen::IsCursorVisible();
  host_screen::SetCursorVisible(false);
  if (interactive && provider) provider->SetArrowClassCursor();
  if (!provider || !provider->LoadContainer() || IsDisplayBroken()) {
    host_screen::SetCursorVisible(savedCursorVisible_);
    return false;
  }
  // Call and Put refuse to work while provider_ is null, so it is set before the version query and
  // LoadMovie.
  provider_ = provider;
  provider->GetClientSize(&movieWidth_, &movieHeight_);

  // The setting can raise the required version but not lower it: with texts, "5" leaves 6 and "8"
  // gives 8.
  int minimum = withStrings ? 6 : 4;
  const TString wanted = GetConfig("flashmajorversion");
  if (!wanted.IsEmpty() && wanted.ToInt() > minimum) minimum = wanted.ToInt();

  if (!interactive) blockerWindow_ = provider->CreateBlocker();
  movieWindow_ = provider->CreateContainer(kPlayerClassId);
  bool ok = false;
  if (movieWindow_ != 0) {
    control_ = provider->GetControl(movieWindow_);
    // The order matters: a player that is too old is turned away before LoadMovie looks for the
    // file.
    ok = control_ != 0 && GetFlashVersion() >= minimum && LoadMovie(loop, withStrings);
  }
  // Stop would return at once here because shown_ is still false, so this path gives back by hand
  // what was made, the control's reference before its window.
  if (!ok) {
    if (control_ != 0) provider->ReleaseControl(control_);
    if (movieWindow_ != 0) provider->DestroyWindow(movieWindow_);
    if (blockerWindow_ != 0) provider->DestroyWindow(blockerWindow_);
    control_ = movieWindow_ = blockerWindow_ = 0;
    host_screen::SetCursorVisible(savedCursorVisible_);
    return false;
  }

  // Set before the last display check, since Stop undoes the steps above only when shown_ is true.
  shown_ = true;
  host_screen::SetDrawingSuspended(true);
  if (interactive) {
    interactive_ = true;
    host_screen::SetEmbeddedInput(true);
    provider->SwallowRightButton(movieWindow_);
  }
  if (IsDisplayBroken()) {
    Stop();
    return false;
  }
  return true;
}

bool TFlashHost::LoadMovie(bool loop, bool withStrings) {
  // The movie is looked for in the asset folder, then as given.
  TString path = GetFullPath(TString("assets/") + movieFile_);
  if (path.IsEmpty() || !sys::PathAccessible(path.CStr(), false)) {
    path = GetFullPath(movieFile_);
    if (path.IsEmpty() || !sys::PathAccessible(path.CStr(), false)) return false;
  }
  if (!Put("Movie", TEmbedValue(path)) || !Put("Loop", TEmbedValue(loop))) return false;
  if (!withStrings) return true;

  // The movie is halted while its texts are set, and Play below lets it run once they are in
  // place.
  if (!Call("Stop", {}, nullptr)) return false;
  TStringTable* strings = GetStringTable();
  // "textvarnames" lists variable names, each ended by ";"; a trailing name
  // without its ";" is ignored.
  const TString names = GetVariable("textvarnames", TString());
  int start = 0;
  // For "title;;ok;" the separators at 5, 6 and 9 give "title", an empty name that is skipped, and
  // "ok".
  for (int end = names.FindChar(';', 0, start); end >= 0; end = names.FindChar(';', 0, start)) {
    const TString name = names.Substring(start, end - start);
    if (!name.IsEmpty()) SetVariable(name, strings->GetString(name));
    start = end + 1;
  }
  static const TString kPrefix("FLASH_");
  // A label "FLASH_intro" sets the variable "intro"; the bare prefix would give an empty name and
  // is passed over. This loop runs after the list above, so its text wins when both set the same
  // variable.
  for (const TString& label : strings->GetLabels()) {
    if (label.Length() > kPrefix.Length() && label.Substring(0, kPrefix.Length()) == kPrefix)
      SetVariable(label.Substring(kPrefix.Length()), strings->GetString(label));
  }
  return Call("Play", {}, nullptr);
}

void TFlashHost::Stop() {
  // A host that never showed has nothing of the screen to give back.
  if (!shown_) return;
  // Cleared first, so a second call, such as the destructor's after an explicit Stop, does
  // nothing.
  shown_ = false;
  if (control_ != 0) provider_->ReleaseControl(control_);
  control_ = 0;
  if (movieWindow_ != 0) provider_->DestroyWindow(movieWindow_);
  movieWindow_ = 0;
  host_screen::SetDrawingSuspended(false);
  // Only a non-interactive start makes the blocker, so the focus is handed back here in that mode
  // alone.
  if (blockerWindow_ != 0) {
    provider_->DestroyWindow(blockerWindow_);
    blockerWindow_ = 0;
    provider_->FocusMainWindow();
  }
  host_screen::GiveScreenBack();
  if (interactive_) host_screen::SetEmbeddedInput(false);
  interactive_ = false;
  host_screen::SetCursorVisible(savedCursorVisible_);
}

bool TFlashHost::Call(const TString& name, const std::vector<TString>& args, TEmbedValue* result) {
  if (!provider_ || control_ == 0 || !provider_->WindowExists(movieWindow_)) return false;
  return provider_->CallMethod(control_, name, args, result);
}

bool TFlashHost::Put(const TString& name, const TEmbedValue& value) {
  if (!provider_ || control_ == 0 || !provider_->WindowExists(movieWindow_)) return false;
  return provider_->PutProperty(control_, name, value);
}

bool TFlashHost::IsPlaying() {
  if (!provider_ || control_ == 0 || !provider_->WindowExists(movieWindow_)) return false;
  TEmbedValue value;
  if (!provider_->GetProperty(control_, "Playing", &value)) return false;
  // The property may arrive as a bool or an integer; a value of another type counts as not
  // playing.
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  if (const int32_t* i = std::get_if<int32_t>(&value)) return *i != 0;
  return false;
}

void TFlashHost::SetVariable(const TString& name, const TString& value) {
  Call("SetVariable", {name, value}, nullptr);
}

TString TFlashHost::GetVariable(const TString& name, const TString& fallback) {
  TEmbedValue result;
  if (!Call("GetVariable", {name}, &result)) return fallback;
  const TString* text = std::get_if<TString>(&result);
  // The text "undefined" is treated like a failed call, so the caller gets its fallback.
  if (!text || *text == "undefined") return fallback;
  return *text;
}

int TFlashHost::GetFlashVersion() {
  TEmbedValue result;
  if (!Call("FlashVersion", {}, &result)) return 0;
  const int32_t* version = std::get_if<int32_t>(&result);
  // The major version is taken from bits 16 to 23: 0x00090073 gives 9.
  return version ? static_cast<int>((static_cast<uint32_t>(*version) >> 16) & 0xFF) : 0;
}
