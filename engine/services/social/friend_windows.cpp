/*
 * Runs two script-facing windows over requests held by the social manager: a rotating story ticker
 * and a list of friends to pick from. The ticker is a small state machine stepped by UpdateFeed:
 * stopped, waiting for its request while storyIndex_ is negative, then showing stories.
 * ShowNextStory fills the texts and starts a picture download, which later UpdateFeed passes
 * collect for PostDraw; texts and picture share alpha_. The picker looks up an existing request in
 * PostCreate, and its script functions then read records from it.
 */
#include "engine/services/social/friend_windows.h"

#include <algorithm>

#include "engine/core/drawspec.h"
#include "engine/core/log.h"
#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/services/http/simple_http.h"
#include "engine/services/social/social_kinds.h"
#include "engine/services/social/social_manager.h"
#include "engine/services/social/social_request.h"
#include "engine/services/social/social_windows.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"

namespace CWFacebook {

namespace {

TFacebookManager* Manager() { return TFacebookManager::Existing(); }

// A missing manager counts as logged out, which is what makes UpdateFeed stop a feed that has lost
// its manager.
bool LoggedIn() {
  TFacebookManager* manager = Manager();
  return manager && manager->IsLoggedIn();
}

TString SessionKey() {
  TFacebookManager* manager = Manager();
  return manager ? manager->GetSessionKey() : TString();
}

// A scope binding into the window manager's script, or none without one.
std::unique_ptr<TLuaBindingScope> MakeBindingScope() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogPrintf("social: no window script; the window's script functions are not bound");
    return nullptr;
  }
  return std::make_unique<TLuaBindingScope>(L);
}

TText* FindText(TWindow* window, const char* name) {
  TWindow* found = window->FindChild(name, -1);
  return found ? found->CastToText() : nullptr;
}

// Service errors after which the feed only reports nothing (the session's
// permissions, an expired session): they still end the login.
bool IsQuietError(int code) { return code == 102 || code == 200 || code == 612; }

}  // namespace

// ---- truncation --------------------------------------------------------------------

void TruncateText(TWindow* window, int lineLimit) {
  TText* text = window ? window->CastToText() : nullptr;
  if (!text) return;
  TString rest = text->GetText();
  // rest never contains the dots, so they do not pile up between passes. With a limit of one line,
  // "Ann likes green tea" is tried as "Ann likes green...", then "Ann likes...", until it fits. A
  // single word that is too long ends as "..." alone.
  while (text->GetLineCount() > lineLimit) {
    int blank = static_cast<int>(rest.Length()) - 1;
    while (blank >= 0 && rest.CharAt(static_cast<unsigned>(blank)) != ' ') --blank;
    rest = blank >= 0 ? rest.Substring(0, blank) : TString();
    text->SetText(rest + "...");
    // With no word left there is nothing more to remove.
    if (rest.IsEmpty()) break;
  }
}

void SetTruncatedText(const TString& value, int lineLimit, TWindow* window) {
  TText* text = window ? window->CastToText() : nullptr;
  if (!text) return;
  text->SetText(value);
  // A limit of 0, the default when the style sets none, leaves the text whole.
  if (lineLimit > 0) TruncateText(window, lineLimit);
}

// ---- friend feed -------------------------------------------------------------------

TFBUI_FriendFeed::TFBUI_FriendFeed() = default;

TFBUI_FriendFeed::~TFBUI_FriendFeed() {
  // The script functions point at this window, so they are unbound before the members they use go
  // away.
  globals_.reset();
  download_.reset();
  picture_.reset();
  // The request finishes in the manager's queue.
  feed_.reset();
}

void TFBUI_FriendFeed::PostCreate(TWindowStyle* style) {
  // Bound ahead of the base PostCreate, so the functions exist while it runs. The style values are
  // read after it, and StartFeed comes last because its request needs fanPageId_ and maxStories_.
  globals_ = MakeBindingScope();
  if (globals_) {
    globals_->Bind("Facebook_FriendFeed_StopFeed", this, &TFBUI_FriendFeed::StopFeed);
    globals_->Bind("Facebook_FriendFeed_StartFeed", this, &TFBUI_FriendFeed::StartFeed);
    globals_->Bind("Facebook_FriendFeed_NumFriends", this, &TFBUI_FriendFeed::NumFriends);
  }
  TWindow::PostCreate(style);
  if (style) {
    picX_ = static_cast<float>(style->GetInt("picx", 0));
    picY_ = static_cast<float>(style->GetInt("picy", 0));
    picWidth_ = static_cast<float>(style->GetInt("picwidth", 0));
    picHeight_ = static_cast<float>(style->GetInt("picheight", 0));
    nameLines_ = style->GetInt("nametruncatelines", 0);
    titleLines_ = style->GetInt("titletruncatelines", 0);
    commentLines_ = style->GetInt("commenttruncatelines", 0);
    maxStories_ = style->GetInt("maxfeeds", 0);
    storyTime_ = static_cast<uint32_t>(style->GetInt("timer", 0));
    fadeTime_ = static_cast<uint32_t>(style->GetInt("fadetime", 0));
  }
  if (TFacebookManager* manager = Manager()) fanPageId_ = manager->GetFanPageId();
  SetTimer(kPollMs, true, true, false);
  if (LoggedIn()) {
    StartFeed();
  } else {
    StopFeed();
  }
}

// Also serves as a restart: a new request replaces the old one, and an index of -1 puts UpdateFeed
// back to waiting for an answer. Clearing the hold lets a script retry after a network failure.
void TFBUI_FriendFeed::StartFeed() {
  heldAfterFailure_ = false;
  storyIndex_ = -1;
  // A restart counts its stories from its own first tick.
  lastTick_ = 0;
  RunWindowManagerScript("Facebook_FriendFeed_Start();");
  running_ = true;
  feed_ = std::make_shared<TFBR_FriendFeed>(fanPageId_, maxStories_);
  if (TFacebookManager* manager = Manager()) {
    manager->AddRequest(feed_, false);
  } else {
    LogPrintf("social: the friend feed has no manager to send its request");
  }
}

// Releases the request, so anything needed from it, such as its error code, must be read before
// this call. The hold flag is left alone.
void TFBUI_FriendFeed::StopFeed() {
  picture_.reset();
  download_.reset();
  feed_.reset();
  RunWindowManagerScript("Facebook_FriendFeed_Stop();");
  running_ = false;
}

// The number is that of the stories fetched, not of distinct friends; it is 0 once the feed is
// stopped.
int TFBUI_FriendFeed::NumFriends() { return feed_ ? static_cast<int>(feed_->GetStories().size()) : 0; }

bool TFBUI_FriendFeed::Update() {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  UpdateFeed();
  return true;
}

// The hold applies only to the session that failed. A new session key lifts it even if no tick saw
// the player logged out in between.
bool TFBUI_FriendFeed::IsHeldAfterFailure() const {
  return heldAfterFailure_ && heldSession_ == SessionKey();
}

void TFBUI_FriendFeed::UpdateFeed() {
  if (!running_) {
    if (!LoggedIn()) {
      heldAfterFailure_ = false;  // a later login starts afresh
    } else if (!IsHeldAfterFailure()) {
      StartFeed();
    }
  } else if (!LoggedIn()) {
    StopFeed();
  } else if (storyIndex_ < 0) {
    // A feed without a request is treated as abandoned, so it stops instead of waiting forever.
    const int state = feed_ ? feed_->Poll() : kRequestAbandoned;
    switch (state) {
      case kRequestFinished:
        RunWindowManagerScript("Facebook_FriendFeed_Connecting(false);");
        // Moves storyIndex_ from -1 to 0, even with no stories, so the next tick takes the timing
        // branch and the request is not polled again.
        ShowNextStory();
        break;
      case kRequestProtocolError:
        if (!IsQuietError(feed_->GetErrorCode())) RunWindowManagerScript("Facebook_FriendFeed_Error();");
        if (TFacebookManager* manager = Manager()) manager->LogoutCurrentUser();
        StopFeed();
        break;
      case kRequestNetworkError:
        // An outage is no reason to end the login: report, stop, and wait
        // for a login change or a script's StartFeed.
        if (!IsQuietError(feed_->GetErrorCode())) RunWindowManagerScript("Facebook_FriendFeed_Error();");
        LogPrintf("social: the friend feed stopped after a network failure; the login is kept");
        StopFeed();
        // Without this flag the next tick would find a stopped feed with a logged-in player and
        // start it again at once, repeating the failure every poll.
        heldAfterFailure_ = true;
        heldSession_ = SessionKey();
        break;
      case kRequestAbandoned:
        // Abandoned by the manager (a profile switch, a logout): the session
        // is not this feed's to end.
        StopFeed();
        break;
      default: break;
    }
  } else {
    TModalWindow* modal = GetModalParent();
    const uint32_t now = modal ? modal->GetClock().GetTime() : 0;
    // The first tick of a run only sets the starting point, so the time spent waiting for the
    // request is not taken from the first story.
    if (lastTick_ == 0) lastTick_ = now;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32.
    const uint32_t elapsed = now - lastTick_;
    lastTick_ = now;
    // Time beyond the story's end is not carried over; the next story gets its full storyTime_.
    if (elapsed >= timeLeft_) {
      ShowNextStory();
    } else {
      timeLeft_ -= elapsed;
    }
    UpdateFade();
  }

  if (download_) {
    const int status = download_->GetStatus();
    // 0 means still under way, so the download is kept for the next tick. Any other status ends it
    // below, with 1 as success.
    if (status == 0) return;
    if (status == 1) {
      picture_ = TTexture::Get(kPictureFile, 0);
      // The flag is not cleared again, so a window logs at most one picture failure of either
      // kind.
      if (!picture_ && !pictureFailureLogged_) {
        LogPrintf("social: a friend feed picture cannot be read; its box stays empty");
        pictureFailureLogged_ = true;
      }
    } else if (!pictureFailureLogged_) {
      LogPrintf("social: a friend feed picture was not downloaded (status %d); its box stays empty", status);
      pictureFailureLogged_ = true;
    }
    download_.reset();
  }
}

void TFBUI_FriendFeed::ShowNextStory() {
  // Dropping both first keeps the last friend's picture from appearing beside the new name, and
  // leaves the box empty for a story without one.
  picture_.reset();
  download_.reset();
  const int count = feed_ ? static_cast<int>(feed_->GetStories().size()) : 0;
  ++storyIndex_;
  // Wraps to the first story after the last; with a single story the same one is shown again.
  if (storyIndex_ >= count) storyIndex_ = 0;
  if (count > 0) {
    const TFacebookStory& story = feed_->GetStories()[static_cast<size_t>(storyIndex_)];
    SetTruncatedText(story.name, nameLines_, FindChild("friendfeed_friendname", -1));
    SetTruncatedText(story.caption, titleLines_, FindChild("friendfeed_friendtitle", -1));
    SetTruncatedText(story.message, commentLines_, FindChild("friendfeed_friendcomment", -1));
    if (!story.pictureUrl.IsEmpty()) {
      download_ = std::make_unique<TSimpleHttp>();
      // Each picture is saved under the same name, so the last friend's file is removed before the
      // new download starts.
      RemoveFile(kPictureFile);
      download_->Open(story.pictureUrl, false, kPictureFile);
      download_->Send(0);
    }
  }
  timeLeft_ = storyTime_;
  UpdateFade();
}

// With a storyTime of 5000 and a fadeTime of 500, 4750 left gives 250 / 500 = 0.5 on the way in,
// and 250 left gives 0.5 on the way out. A fadeTime of 0 gives 1 without dividing, as long as
// timeLeft is not above storyTime.
float TFBUI_FriendFeed::FadeAlpha(uint32_t timeLeft, uint32_t storyTime, uint32_t fadeTime) {
  if (timeLeft < fadeTime) return static_cast<float>(timeLeft) / static_cast<float>(fadeTime);
  if (timeLeft > storyTime - fadeTime)
    return static_cast<float>(storyTime - timeLeft) / static_cast<float>(fadeTime);
  return 1.0f;
}

void TFBUI_FriendFeed::UpdateFade() {
  alpha_ = FadeAlpha(timeLeft_, storyTime_, fadeTime_);
  for (const char* name : {"friendfeed_friendname", "friendfeed_friendtitle", "friendfeed_friendcomment"}) {
    if (TText* text = FindText(this, name)) text->SetAlpha(alpha_);
  }
}

float TFBUI_FriendFeed::FitScale(float boxWidth, float boxHeight, int pictureWidth, int pictureHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return 1.0f;
  const float sx = boxWidth / static_cast<float>(pictureWidth);
  const float sy = boxHeight / static_cast<float>(pictureHeight);
  // The smaller ratio keeps the proportions: a 100x80 picture in a 50x50 box has ratios 0.5 and
  // 0.625, so it is drawn at 0.5 as 50x40.
  return (sx < 1.0f || sy < 1.0f) ? std::min(sx, sy) : 1.0f;
}

void TFBUI_FriendFeed::PostDraw() {
  if (!picture_ || picture_->GetWidth() <= 0 || picture_->GetHeight() <= 0) return;
  TBegin2dGuard guard;
  const float scale = FitScale(picWidth_, picHeight_, picture_->GetWidth(), picture_->GetHeight());
  TDrawSpec spec(TVec2(picX_, picY_), alpha_, scale, TDrawSpec::kAnchorOffset);
  spec.offset = TVec2(0.0f, 0.0f);
  picture_->Draw(spec);
}

// ---- friend picker -----------------------------------------------------------------

TFBUI_FriendPicker::TFBUI_FriendPicker() = default;

TFBUI_FriendPicker::~TFBUI_FriendPicker() {
  globals_.reset();
  if (request_) {
    // Unlike the feed, the picker takes its request out of the manager when it closes.
    if (TFacebookManager* manager = Manager()) manager->RemoveRequest(request_->GetRequestId());
    request_.reset();
  }
}

void TFBUI_FriendPicker::PostCreate(TWindowStyle* style) {
  globals_ = MakeBindingScope();
  if (globals_) {
    globals_->Bind("Facebook_FriendPicker_NumFriends", this, &TFBUI_FriendPicker::NumFriends);
    globals_->Bind("Facebook_FriendPicker_GetField", this, &TFBUI_FriendPicker::GetField);
  }
  // request_ is still unset while this runs, so a script that calls NumFriends from here gets 0.
  TWindow::PostCreate(style);
  const int id = style ? style->GetInt("requestid", 0) : 0;
  TFacebookManager* manager = Manager();
  std::shared_ptr<TFacebookRequest> found = manager ? manager->FindRequest(id) : nullptr;
  // The id comes from the style and may name another kind of request; this check is what makes the
  // cast below valid.
  if (found && found->IsKindOf(&TFBR_FriendList::ClassId)) {
    request_ = std::static_pointer_cast<TFBR_FriendList>(found);
  } else {
    LogPrintf("social: friend picker '%s': request %d is no friend list; no friends shown", GetName(), id);
  }
  const TString containerName = style ? style->GetString("container", TString()) : TString();
  const TString paneName = style ? style->GetString("scrollpane", TString()) : TString();
  TWindow* container = containerName.IsEmpty() ? nullptr : FindChild(containerName, -1);
  // The order matters: request_ must be set before the script asks for friends, the container is
  // fitted once its choices exist, and the scrollbar is updated last, from the final size.
  if (container && container != this) {
    if (TWindowManager* windows = TWindowManager::GetInstance())
      windows->DoLuaStringInWindow(container, "MakeFriendChoices();");
    container->FitToChildren();
  } else if (!containerName.IsEmpty()) {
    LogPrintf("social: friend picker '%s' has no container '%s'", GetName(), containerName);
  }
  TWindow* pane = paneName.IsEmpty() ? nullptr : FindChild(paneName, -1);
  if (pane && pane->IsKindOf(TFBUI_ScrollPane::GetCreator())) {
    static_cast<TFBUI_ScrollPane*>(pane)->UpdateScrollbar();
  } else if (!paneName.IsEmpty()) {
    LogPrintf("social: friend picker '%s' has no scroll pane '%s'", GetName(), paneName);
  }
}

int TFBUI_FriendPicker::NumFriends() {
  return request_ ? static_cast<int>(request_->GetFriends().size()) : 0;
}

TString TFBUI_FriendPicker::GetField(int index, const TString& field) {
  // Scripts supply the index, so it is checked before the cast to size_t, which would turn -1 into
  // a huge position. A field the record lacks also gives the empty text.
  if (!request_ || index < 0 || index >= NumFriends()) return TString();
  const TFBR_FriendList::TRecord& record = request_->GetFriends()[static_cast<size_t>(index)];
  const auto it = record.find(field);
  return it == record.end() ? TString() : it->second;
}

}  // namespace CWFacebook
