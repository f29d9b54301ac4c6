// THTMLHost: shows one web page over the game in an embedded browser
// control, optionally with a native cancel button on top. The owner polls
// the page's address and the closed flag; a click on the button or a close
// request of the main window sets the flag (the close request also tears
// the page down at once), and the owner then deletes the host.
//
// The Linux build has no embedding provider, so Show fails with the cursor,
// the flags and the focus as before.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/services/hosting/close_listener.h"
#include "engine/services/hosting/embed_provider.h"

class THTMLHost;

// Alignment bits of the button: centred or right-aligned on x, centred or
// bottom-aligned on y.
enum : int {
  kButtonCentreX = 1,
  kButtonRightX = 2,
  kButtonCentreY = 4,
  kButtonBottomY = 8,
};

// The host's state; a close listener for as long as it lives.
class THTMLHostData : public ICloseListener {
 public:
  explicit THTMLHostData(THTMLHost* owner) : owner_(owner) {}
  void OnClose() override;

 private:
  friend class THTMLHost;
  THTMLHost* owner_;
  IEmbedProvider* provider_ = nullptr;
  TEmbedHandle hostWindow_ = 0;
  TEmbedHandle blockerWindow_ = 0;
  TEmbedHandle buttonWindow_ = 0;
  TEmbedHandle control_ = 0;
  bool savedCursorVisible_ = true;
  bool interactive_ = false;
  bool shown_ = false;
  bool closed_ = false;
  int pageWidth_ = 0, pageHeight_ = 0;
};

class THTMLHost {
 public:
  explicit THTMLHost(const TString& url);
  ~THTMLHost();
  THTMLHost(const THTMLHost&) = delete;
  THTMLHost& operator=(const THTMLHost&) = delete;

  bool Show(bool interactive, bool withButton, int buttonX, int buttonY, const TString& buttonLabel,
            int buttonAlign);
  // Removes the page and gives the screen back (only after a show that
  // succeeded); the host may be shown again.
  void Close();
  void CloseAndFlag();
  bool IsClosed() const { return data_->closed_; }
  void SetClosed() { data_->closed_ = true; }
  bool IsShown() const { return data_->shown_; }
  // The address the browser shows now; empty without a page.
  TString GetLocationUrl();
  const TString& GetUrl() const { return url_; }
  const THTMLHostData* GetData() const { return data_.get(); }

  // The button's rectangle for a label of labelBytes bytes, from the text
  // metrics and the alignment bits.
  static TEmbedRect ButtonRect(int x, int y, int labelBytes, int averageCharWidth, int lineHeight, int align);

 private:
  void CreateCloseButton(int x, int y, const TString& label, int align);

  TString url_;
  std::unique_ptr<THTMLHostData> data_;
};
