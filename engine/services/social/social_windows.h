// Three small window types of the social module that dialog scripts build by
// name:
//
//   "FBUI_Image"       a picture fetched from a web address, drawn to cover
//                      its window. One picture download runs in the whole
//                      program at a time; the others wait for their turn.
//   "FBUI_Response"    waits for the outcome of one queued request and tells
//                      the scripts once, through OnFBResponseReceived(),
//                      OnFBProtocolError(code) or OnFBNetworkError().
//   "FBUI_ScrollPane"  scrolls a tall content window inside a shorter
//                      viewport with a slider and the slider's page messages.
//
// The module's manager registers them (RegisterSocialWindowTypes) when the
// service is switched on.
#pragma once

#include <memory>

#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TMessage;
class TRenderHost;
class TSimpleHttp;
class TTexture;
class TWindowScript;

namespace CWFacebook {

class TFacebookRequest;
class TFBUI_Image;

// Runs script text through the window manager's script (nothing without one).
void RunWindowManagerScript(const TString& text);

// A restore listener: after every display restore its picture window fetches
// its picture again (the texture's file was deleted once it was loaded).
class TFBUI_ImageRefreshListener : public TTask {
 public:
  explicit TFBUI_ImageRefreshListener(TFBUI_Image* window) : window_(window) {}
  // A list that deletes the listener first (its host went) tells the window.
  ~TFBUI_ImageRefreshListener() override;
  bool Run() override;
  // The window goes: the listener does nothing more.
  void Forget() { window_ = nullptr; }

 private:
  TFBUI_Image* window_;
};

class TFBUI_Image : public TWindow {
 public:
  static constexpr int kPollMs = 50;
  // Picture downloads in flight at once in the whole program; a window
  // waits for a free one (a slow server holds one, not all of them).
  static constexpr int kDownloadSlots = 4;

  TFBUI_Image();
  ~TFBUI_Image() override;

  static TWindow* Creator() { return new TFBUI_Image(); }
  static TWindowClassId GetCreator() { return &TFBUI_Image::Creator; }
  const char* ClassName() const override { return "TFBUI_Image"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TFBUI_Image::Creator || id == TWindow::GetCreator();
  }

  void PostCreate(TWindowStyle* style) override;
  bool Update() override;
  void Draw() override;

  // Forgets the picture and any download of this window and waits for its
  // turn to download the address again.
  void Reload();

  const TString& GetUrl() const { return url_; }
  void SetUrl(const TString& url) { url_ = url; }
  const std::shared_ptr<TTexture>& GetPicture() const { return picture_; }
  bool IsDownloading() const { return active_; }
  // The number the next download's picture file is named with
  // ("user:socialpicture%d.jpg"); each download takes its own when it starts.
  static int PeekPictureCounter();
  static int CountActiveDownloads();
  static TString PictureFileName(int number);
  // The cover scale of a picture in a window: the larger of the two ratios
  // (0 when either size is 0).
  static float CoverScale(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

 private:
  std::unique_ptr<TSimpleHttp> download_;
  TString url_;
  friend class TFBUI_ImageRefreshListener;
  TFBUI_ImageRefreshListener* refreshListener_ = nullptr;  // owned by the restore list while listed
  TRenderHost* refreshHost_ = nullptr;                     // the host whose list holds it
  std::shared_ptr<TTexture> picture_;
  bool failureLogged_ = false;
  bool active_ = false;    // download_ holds one of the slots
  int pictureNumber_ = 0;  // of the file the active download writes
  // Gives back the slot of the active download.
  void EndDownload();
};

class TFBUI_Response : public TWindow {
 public:
  static constexpr int kPollMs = 20;

  TFBUI_Response() = default;
  ~TFBUI_Response() override;

  static TWindow* Creator() { return new TFBUI_Response(); }
  static TWindowClassId GetCreator() { return &TFBUI_Response::Creator; }
  const char* ClassName() const override { return "TFBUI_Response"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TFBUI_Response::Creator || id == TWindow::GetCreator();
  }

  void PostCreate(TWindowStyle* style) override;
  bool Update() override;

  const std::shared_ptr<TFacebookRequest>& GetRequest() const { return request_; }
  bool GetRemoveRequest() const { return removeRequest_; }

 private:
  std::shared_ptr<TFacebookRequest> request_;
  bool removeRequest_ = true;
};

class TFBUI_ScrollPane : public TWindow {
 public:
  TFBUI_ScrollPane() = default;
  ~TFBUI_ScrollPane() override = default;

  static TWindow* Creator() { return new TFBUI_ScrollPane(); }
  static TWindowClassId GetCreator() { return &TFBUI_ScrollPane::Creator; }
  const char* ClassName() const override { return "TFBUI_ScrollPane"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TFBUI_ScrollPane::Creator || id == TWindow::GetCreator();
  }

  void PostCreate(TWindowStyle* style) override;
  bool OnMessage(TMessage* message) override;
  virtual int GetPageAmount() const { return pageAmount_; }

  // Shows the scroll bar (value 0, silently) while the content is taller
  // than the viewport, hides it otherwise; the content stays where it is.
  void UpdateScrollbar();
  // Moves the content to the slider's value.
  void SyncContentToSlider();
  // Gives the slider the content's position, silently.
  void SyncSliderToContent();
  // Moves the content by delta pixels (positive: down), kept inside the viewport.
  void ScrollBy(int delta);

  const TString& GetScrollbarName() const { return scrollbarName_; }
  const TString& GetContentName() const { return contentName_; }
  const TString& GetViewportName() const { return viewportName_; }

 private:
  int pageAmount_ = 1;
  TString scrollbarName_, contentName_, viewportName_;
  const TMessage* pageEcho_ = nullptr;  // a page message that will be offered again
};

// Registers the module's window types with the window script.
void RegisterSocialWindowTypes(TWindowScript* script);

}  // namespace CWFacebook
