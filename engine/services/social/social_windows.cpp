/*
 * Lets dialog scripts show downloaded pictures, learn the outcome of a queued request and scroll
 * tall content. Picture and response windows work by timer: PostCreate arms it, and Update polls
 * the transfer or request and returns false once the outcome is handled. Picture windows share a
 * program-wide slot count and file counter, so a started download must end through EndDownload or
 * its slot is lost. The scroll pane has no timer; it reacts to slider messages, finds its children
 * by name each time and keeps slider value and content position in step.
 */
#include "engine/services/social/social_windows.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/files/file_index.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/services/http/simple_http.h"
#include "engine/services/social/friend_windows.h"
#include "engine/services/social/social_manager.h"
#include "engine/services/social/social_request.h"
#include "engine/ui/image_window.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace CWFacebook {

namespace {

// The picture downloads in flight in the whole program, and the number of
// the next picture file.
int gActiveDownloads = 0;
// Grows with each started download, so downloads running side by side write to different files.
int32_t gPictureCounter = 0;

void InvalidateWindows() {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
}

}  // namespace

void RunWindowManagerScript(const TString& text) {
  TWindowManager* windows = TWindowManager::GetInstance();
  IWindowManagerScript* script = windows ? windows->GetScriptLink() : nullptr;
  if (!script) {
    // The text is logged and dropped, not kept for a script that is linked later.
    LogPrintf("social: no window script to run %s", text);
    return;
  }
  script->RunScriptText(text);
}

// ---- picture window ----------------------------------------------------------------

TFBUI_ImageRefreshListener::~TFBUI_ImageRefreshListener() {
  // Keeps the window's destructor from using a deleted listener. After Forget, window_ is null and
  // the window is not touched.
  if (window_ && window_->refreshListener_ == this) window_->refreshListener_ = nullptr;
}

bool TFBUI_ImageRefreshListener::Run() {
  if (window_) window_->Reload();
  // A listener whose window went while another host held the list ends here.
  return window_ != nullptr;
}

TFBUI_Image::TFBUI_Image() {
  refreshListener_ = new TFBUI_ImageRefreshListener(this);
  GetRenderHost().AddRestoreListener(refreshListener_);
  // Remembered because the current host may be another one by the time the window is destroyed.
  refreshHost_ = &GetRenderHost();
}

TFBUI_Image::~TFBUI_Image() {
  if (refreshListener_) {
    // Comes first on both paths: a listener left in an old host's list must not call Reload on a
    // destroyed window, and its own destructor must not write to it.
    refreshListener_->Forget();
    // Deleted only from the list it is in; a list of a host that is no
    // longer current deletes it itself (it ends at its next run).
    if (&GetRenderHost() == refreshHost_) {
      refreshHost_->RemoveRestoreListener(refreshListener_);
      delete refreshListener_;
    }
    refreshListener_ = nullptr;
  }
  // Needed for a window closed during its download: without it the slot would stay taken, and
  // after four such windows no picture would start.
  EndDownload();
  download_.reset();
  picture_.reset();
}

void TFBUI_Image::EndDownload() {
  // Makes repeated calls harmless, so Reload, Update and the destructor can call it without
  // checking, and the count drops once per download.
  if (!active_) return;
  active_ = false;
  --gActiveDownloads;
}

void TFBUI_Image::PostCreate(TWindowStyle* style) {
  url_ = style ? style->GetString("url", TString()) : TString();
  Reload();
}

// Starts no transfer itself; Update does so when a slot is free. An address changed with SetUrl
// after the download began takes effect only through this call, which also arms the timer again.
void TFBUI_Image::Reload() {
  picture_.reset();
  EndDownload();
  download_ = std::make_unique<TSimpleHttp>();
  failureLogged_ = false;
  SetTimer(kPollMs, true, true, false);
}

int TFBUI_Image::PeekPictureCounter() { return gPictureCounter; }

int TFBUI_Image::CountActiveDownloads() { return gActiveDownloads; }

TString TFBUI_Image::PictureFileName(int number) {
  return TString::Format("user:socialpicture%d.jpg", number);
}

float TFBUI_Image::CoverScale(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight) {
  if (windowWidth == 0 || windowHeight == 0 || pictureWidth <= 0 || pictureHeight <= 0) return 0.0f;
  // A 200x50 picture in a 100x100 window has ratios 0.5 and 2; the larger gives 400x100, which
  // fills the height and exceeds the width. The smaller would leave part of the window empty.
  return std::max(static_cast<float>(windowWidth) / static_cast<float>(pictureWidth),
                  static_cast<float>(windowHeight) / static_cast<float>(pictureHeight));
}

bool TFBUI_Image::Update() {
  if (!download_) return true;
  if (active_) {
    // 0 means still running and 1 means the file is complete; any other value is treated as a
    // failure.
    const int status = download_->GetStatus();
    if (status == 0) return true;
    // The slot is given back on success and failure alike, and the client is destroyed before its
    // file is read and deleted.
    EndDownload();
    download_.reset();
    if (status == 1) {
      const TString file = PictureFileName(pictureNumber_);
      picture_ = TTexture::Get(file, 0);
      // Deleted even when it could not be read, so no picture files pile up.
      RemoveFile(file);
      if (!picture_ && !failureLogged_) {
        LogPrintf("social: the picture of window '%s' cannot be read; the box stays empty", GetName());
        failureLogged_ = true;
      }
      InvalidateWindows();
    } else if (!failureLogged_) {
      LogPrintf("social: the picture of window '%s' was not downloaded (status %d); not retried", GetName(),
                status);
      failureLogged_ = true;
    }
    return false;
  }
  // Without an address no slot is taken and polling ends.
  if (url_.IsEmpty()) return false;
  // There is no queue: waiting windows keep polling, and the first whose timer fires after a slot
  // frees takes it.
  if (gActiveDownloads >= kDownloadSlots) return true;
  active_ = true;
  ++gActiveDownloads;
  // Takes the current number and leaves the next: a counter at 7 names this file with 7 and
  // becomes 8.
  pictureNumber_ = gPictureCounter++;
  download_->Open(url_, false, PictureFileName(pictureNumber_).CStr());
  download_->Send(0);
  return true;
}

void TFBUI_Image::Draw() {
  if (!picture_) return;
  const int w = GetWidth(), h = GetHeight();
  const float scale = CoverScale(w, h, picture_->GetWidth(), picture_->GetHeight());
  if (scale <= 0.0f) return;
  TBegin2dGuard guard;
  picture_->DrawAt(static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f, 1.0f, scale, 0.0f, 0);
}

// ---- response window ---------------------------------------------------------------

TFBUI_Response::~TFBUI_Response() {
  // With "removerequest" false the request stays with the manager after the window closes.
  // Existing is used so that closing a window copes with there being no manager.
  if (request_ && removeRequest_) {
    if (TFacebookManager* manager = TFacebookManager::Existing())
      manager->RemoveRequest(request_->GetRequestId());
  }
  request_.reset();
}

void TFBUI_Response::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  const int id = style ? style->GetInt("requestid", 0) : 0;
  TFacebookManager* manager = TFacebookManager::Existing();
  // An unknown id or a missing manager leaves the handle null; the first Update then reports a
  // network error, so the scripts still get an answer.
  request_ = manager ? manager->FindRequest(id) : nullptr;
  removeRequest_ = style ? style->GetBool("removerequest", true) : true;
  SetTimer(kPollMs, true, true, false);
}

bool TFBUI_Response::Update() {
  if (!request_) {
    RunWindowManagerScript("OnFBNetworkError();");
    return false;
  }
  switch (request_->Poll()) {
    case kRequestFinished: RunWindowManagerScript("OnFBResponseReceived();"); return false;
    case kRequestProtocolError:
      RunWindowManagerScript(TString::Format("OnFBProtocolError(%d);", request_->GetErrorCode()));
      return false;
    case kRequestNetworkError: RunWindowManagerScript("OnFBNetworkError();"); return false;
    // An abandoned request tells the scripts nothing; the window just goes on polling.
    default: return true;  // pending, or removed before it finished
  }
}

// ---- scroll pane -------------------------------------------------------------------

void TFBUI_ScrollPane::PostCreate(TWindowStyle* style) {
  // The names must be set before UpdateScrollbar below, which finds the children by them.
  pageAmount_ = style ? style->GetInt("pagebuttonamount", 1) : 1;
  scrollbarName_ = style ? style->GetString("scrollbar", "scrollbar") : TString("scrollbar");
  contentName_ = style ? style->GetString("scroller", "scroller") : TString("scroller");
  viewportName_ = style ? style->GetString("window", "window") : TString("window");
  TWindow::PostCreate(style);
  UpdateScrollbar();
  if (TModalWindow* modal = GetModalParent()) modal->SetFocus(this);
}

bool TFBUI_ScrollPane::OnMessage(TMessage* message) {
  if (!message) return false;
  switch (message->GetKind()) {
    case kSliderValChanged:
      // A value change from any other slider is left for other handlers.
      if (message->GetName() != scrollbarName_) return false;
      SyncContentToSlider();
      return true;
    case kSliderPageUp:
    case kSliderPageDown: {
      // Page messages are left unhandled (the scripts see them too), so one
      // from inside the pane reaches it twice while the pane is its modal
      // window's focus child: up through the parents, then as the focus
      // child. The second offer of the same message moves nothing.
      if (message == pageEcho_) {
        // Without this, one page click with an amount of 40 would move the content by 80.
        pageEcho_ = nullptr;
        return false;
      }
      TWindow* sender = message->GetName().IsEmpty() ? nullptr : FindChild(message->GetName(), -1);
      TModalWindow* modal = GetModalParent();
      // Remembered only when a second offer is expected. The pointer is compared and never
      // followed, so it does not matter that the message may be gone later.
      pageEcho_ = (sender && sender != this && modal && modal->GetFocusChild() == this) ? message : nullptr;
      // Page up is a positive delta: the content moves down and shows what lies above.
      ScrollBy(message->GetKind() == kSliderPageUp ? GetPageAmount() : -GetPageAmount());
      return false;
    }
    default: return false;
  }
}

void TFBUI_ScrollPane::SyncContentToSlider() {
  TWindow* bar = FindChild(scrollbarName_, -1);
  TSlider* slider = bar ? bar->CastToSlider() : nullptr;
  TWindow* content = FindChild(contentName_, -1);
  TWindow* viewport = FindChild(viewportName_, -1);
  if (!slider || !content || !viewport) return;
  // Content no taller than the viewport stays at the top.
  const int overflow = std::max(0, content->GetHeight() - viewport->GetHeight());
  // Content of 500 in a viewport of 200 overflows by 300, so a slider value of 0.5 puts its top at
  // -150.
  const int top = overflow == 0 ? 0 : -static_cast<int>(slider->GetValue() * static_cast<float>(overflow));
  content->SetPosition(content->GetRect().left, top);
}

void TFBUI_ScrollPane::SyncSliderToContent() {
  TWindow* bar = FindChild(scrollbarName_, -1);
  TSlider* slider = bar ? bar->CastToSlider() : nullptr;
  TWindow* content = FindChild(contentName_, -1);
  TWindow* viewport = FindChild(viewportName_, -1);
  if (!slider || !content || !viewport) return;
  const int overflow = content->GetHeight() - viewport->GetHeight();
  // Content that fits has no scroll range; returning here also avoids a division by zero.
  if (overflow <= 0) return;
  const float value = static_cast<float>(-content->GetRect().top) / static_cast<float>(overflow);
  // The inverse of SyncContentToSlider: a top of -150 with an overflow of 300 gives 0.5. Set
  // silently, so that no value message comes back and moves the content again.
  slider->SetValue(std::clamp(value, 0.0f, 1.0f), true);
}

void TFBUI_ScrollPane::ScrollBy(int delta) {
  TWindow* content = FindChild(contentName_, -1);
  TWindow* viewport = FindChild(viewportName_, -1);
  if (!content || !viewport) return;
  const int overflow = content->GetHeight() - viewport->GetHeight();
  if (overflow <= 0) return;
  // Added in 64 bits because the page amount comes from the style and could overflow an int. With
  // an overflow of 300, a top of -280 and a delta of -40 give -320, which is held at -300.
  const long long wanted = static_cast<long long>(content->GetRect().top) + delta;
  const int top = static_cast<int>(std::clamp<long long>(wanted, -overflow, 0));
  content->SetPosition(content->GetRect().left, top);
  SyncSliderToContent();
}

void TFBUI_ScrollPane::UpdateScrollbar() {
  TWindow* bar = FindChild(scrollbarName_, -1);
  TWindow* content = FindChild(contentName_, -1);
  TWindow* viewport = FindChild(viewportName_, -1);
  if (!bar || !content || !viewport) return;
  // Equal heights hide the bar, as there is nothing to scroll.
  if (viewport->GetHeight() < content->GetHeight()) {
    bar->SetVisible(true);
    if (TSlider* slider = bar->CastToSlider()) slider->SetValue(0.0f, true);
  } else {
    bar->SetVisible(false);
  }
}

// ---- registration ------------------------------------------------------------------

void RegisterSocialWindowTypes(TWindowScript* script) {
  // Each creator registered here is also its class's identity in IsKindOf.
  if (!script) return;
  script->AddWindowType("FBUI_Image", TFBUI_Image::GetCreator());
  script->AddWindowType("FBUI_Response", TFBUI_Response::GetCreator());
  script->AddWindowType("FBUI_ScrollPane", TFBUI_ScrollPane::GetCreator());
  script->AddWindowType("FBUI_FriendFeed", TFBUI_FriendFeed::GetCreator());
  script->AddWindowType("FBUI_FriendPicker", TFBUI_FriendPicker::GetCreator());
}

}  // namespace CWFacebook
