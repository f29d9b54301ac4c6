/*
 * Shows a page in a browser control inside a provider window and keeps its state in a separate
 * THTMLHostData, which hears the main window's close request. Show builds the windows and then
 * takes over drawing and input; Close undoes that and does nothing unless shown_ is set. A button
 * click only raises closed_, which the owner polls, while a close request goes through
 * CloseAndFlag.
 */
#include "engine/services/hosting/html_host.h"

#include "engine/services/hosting/host_screen.h"

void THTMLHostData::OnClose() {
  if (owner_) owner_->CloseAndFlag();
}

THTMLHost::THTMLHost(const TString& url) : url_(url), data_(std::make_unique<THTMLHostData>(this)) {
  data_->savedCursorVisible_ = host_screen::IsCursorVisible();
}

THTMLHost::~THTMLHost() {
  // Close works through data_, so it has to run before the data is destroyed, which also ends its
  // registration as a close listener.
  Close();
  data_.reset();
}

bool THTMLHost::Show(bool interactive, bool withButton, int buttonX, int buttonY, const TString& buttonLabel,
                     int buttonAlign) {
  THTMLHostData& d = *data_;
  if (d.shown_) return false;  // one page at a time
  IEmbedProvider* provider = GetEmbedProvider();
  if (interactive && provider) provider->ReleaseMouseCapture();
  if (IsDisplayBroken()) return false;

  d.savedCursorVisible_ = host_screen::IsCursorVisible();
  host_screen::SetCursorVisible(false);
  if (interactive && provider) provider->SetArrowClassCursor();
  if (!provider || !provider->LoadContainer() || IsDisplayBroken()) {
    host_screen::SetCursorVisible(d.savedCursorVisible_);
    return false;
  }
  // CreateCloseButton and Close reach the provider through this field, so it is set before a
  // window is made.
  d.provider_ = provider;
  provider->GetClientSize(&d.pageWidth_, &d.pageHeight_);

  if (!interactive) d.blockerWindow_ = provider->CreateBlocker();
  d.hostWindow_ = provider->CreateContainer(url_);
  bool ok = false;
  if (d.hostWindow_ != 0) {
    if (withButton) CreateCloseButton(buttonX, buttonY, buttonLabel, buttonAlign);
    d.control_ = provider->GetControl(d.hostWindow_);
    // Script errors and dialogs of the page must never show.
    ok = d.control_ != 0 && provider->PutProperty(d.control_, "Silent", TEmbedValue(true));
  }
  if (!ok) {
    if (d.control_ != 0) provider->ReleaseControl(d.control_);
    if (d.hostWindow_ != 0) provider->DestroyWindow(d.hostWindow_);
    if (d.blockerWindow_ != 0) provider->DestroyWindow(d.blockerWindow_);
    // The button went with its host window, so its handle is only cleared.
    d.control_ = d.hostWindow_ = d.blockerWindow_ = d.buttonWindow_ = 0;
    host_screen::SetCursorVisible(d.savedCursorVisible_);
    return false;
  }

  // From here on Close can undo the whole show, which the display check below relies on.
  d.shown_ = true;
  host_screen::SetDrawingSuspended(true);
  if (interactive) {
    d.interactive_ = true;
    host_screen::SetEmbeddedInput(true);
  }
  if (IsDisplayBroken()) {
    Close();
    return false;
  }
  return true;
}

TEmbedRect THTMLHost::ButtonRect(int x, int y, int labelBytes, int averageCharWidth, int lineHeight,
                                 int align) {
  TEmbedRect r;
  // With a 6-byte label, character width 8 and line height 16 the button is (6 + 4) * 8 = 80 wide
  // and 7 * 16 / 4 = 28 high; centring then moves it left by 40 and up by 14. The length is in
  // bytes, so multi-byte characters widen the button.
  r.width = (labelBytes + 4) * averageCharWidth;
  r.height = (7 * lineHeight) / 4;
  r.x = x;
  r.y = y;
  // If both bits of an axis are set, centring wins.
  if (align & kButtonCentreX)
    r.x -= r.width / 2;
  else if (align & kButtonRightX)
    r.x -= r.width;
  if (align & kButtonCentreY)
    r.y -= (7 * lineHeight) / 8;
  else if (align & kButtonBottomY)
    r.y -= (7 * lineHeight) / 4;
  return r;
}

void THTMLHost::CreateCloseButton(int x, int y, const TString& label, int align) {
  THTMLHostData& d = *data_;
  int charWidth = 0, lineHeight = 0;
  d.provider_->GetTextMetrics(d.hostWindow_, &charWidth, &lineHeight);
  const TEmbedRect rect = ButtonRect(x, y, static_cast<int>(label.Length()), charWidth, lineHeight, align);
  // The button belongs to the host window and goes with it, so the callback
  // never outlives the data it flags.
  THTMLHostData* data = data_.get();
  // The click only sets the flag, so the host window is not torn down from inside its own button's
  // callback.
  d.buttonWindow_ = d.provider_->CreateButton(d.hostWindow_, label, rect, [data] { data->closed_ = true; });
}

void THTMLHost::Close() {
  if (!data_) return;
  THTMLHostData& d = *data_;
  // A page that never showed has nothing of the screen to give back.
  if (!d.shown_) return;
  d.shown_ = false;
  if (d.control_ != 0) d.provider_->ReleaseControl(d.control_);
  d.control_ = 0;
  if (d.hostWindow_ != 0) {
    // This lookup takes a reference of its own, released after "Quit"; the browser is told to quit
    // while its window still exists.
    if (TEmbedHandle browser = d.provider_->GetControl(d.hostWindow_)) {
      d.provider_->CallMethod(browser, "Quit", {}, nullptr);
      d.provider_->ReleaseControl(browser);
    }
    d.provider_->DestroyWindow(d.hostWindow_);
    d.hostWindow_ = d.buttonWindow_ = 0;
    host_screen::SetDrawingSuspended(false);
  }
  if (d.blockerWindow_ != 0) d.provider_->DestroyWindow(d.blockerWindow_);
  d.blockerWindow_ = 0;
  d.provider_->FocusMainWindow();
  host_screen::GiveScreenBack();
  if (d.interactive_) host_screen::SetEmbeddedInput(false);
  d.interactive_ = false;
  host_screen::SetCursorVisible(d.savedCursorVisible_);
}

void THTMLHost::CloseAndFlag() {
  Close();
  // Set even when Close found no page to remove.
  data_->closed_ = true;
}

TString THTMLHost::GetLocationUrl() {
  const THTMLHostData& d = *data_;
  // A non-zero hostWindow_ implies that provider_ was set, so the pointer needs no check of its
  // own.
  if (d.hostWindow_ == 0 || d.control_ == 0 || !d.provider_->WindowExists(d.hostWindow_)) return TString();
  TEmbedValue value;
  if (!d.provider_->GetProperty(d.control_, "LocationURL", &value)) return TString();
  const TString* text = std::get_if<TString>(&value);
  return text ? *text : TString();
}
