// The friend feed and the friend picker, two window types of the social
// module built by dialog scripts ("FBUI_FriendFeed", "FBUI_FriendPicker").
//
// The feed is a ticker: while the player is logged in it fetches the latest
// stories of the player's friends and of the game's fan page and shows them
// one after another, each for the style's "timer" milliseconds with a fade
// in and out of "fadetime", in three text windows of the dialog
// ("friendfeed_friendname", "friendfeed_friendtitle",
// "friendfeed_friendcomment"), with the friend's small picture drawn by the
// feed itself in the box "picx", "picy", "picwidth", "picheight" (shrunk to
// fit, never enlarged). It is timed by the clock of its modal window.
//
// The picker gives the scripts the records of a friend-list request, for a
// list of friends to choose from: its PostCreate runs the scripts'
// MakeFriendChoices() in the container window and lays out the scroll pane.
//
// Each window binds its script globals in PostCreate; its destructor clears
// only those still bound to it (a newer window of the type keeps its own).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TLuaBindingScope;
class TSimpleHttp;
class TTexture;

namespace CWFacebook {

class TFBR_FriendFeed;
class TFBR_FriendList;

// Sets the text of a text window and, with a limit above 0, truncates it to
// that many lines. Nothing unless the window exists and is a text window.
void SetTruncatedText(const TString& text, int lineLimit, TWindow* window);
// Removes whole words from the end of a text window's text, one at a time,
// ending it with "...", until its layout needs no more than lineLimit lines.
// Stops once no word is left (the dots alone may still be too wide).
void TruncateText(TWindow* window, int lineLimit);

class TFBUI_FriendFeed : public TWindow {
 public:
  static constexpr int kPollMs = 50;
  static constexpr const char* kPictureFile = "user:friendfeed.jpg";

  TFBUI_FriendFeed();
  ~TFBUI_FriendFeed() override;

  static TWindow* Creator() { return new TFBUI_FriendFeed(); }
  static TWindowClassId GetCreator() { return &TFBUI_FriendFeed::Creator; }
  const char* ClassName() const override { return "TFBUI_FriendFeed"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TFBUI_FriendFeed::Creator || id == TWindow::GetCreator();
  }

  void PostCreate(TWindowStyle* style) override;
  void PostDraw() override;
  bool Update() override;

  // The script globals Facebook_FriendFeed_StartFeed, _StopFeed, _NumFriends.
  void StartFeed();
  void StopFeed();
  int NumFriends();

  // The fade of a story with timeLeft of storyTime to go (unsigned
  // arithmetic): rising over the first fadeTime, falling over the last.
  static float FadeAlpha(uint32_t timeLeft, uint32_t storyTime, uint32_t fadeTime);
  // The picture's scale in its box: 1, or smaller so that it fits.
  static float FitScale(float boxWidth, float boxHeight, int pictureWidth, int pictureHeight);

  bool IsRunning() const { return running_; }
  int GetStoryIndex() const { return storyIndex_; }
  float GetAlpha() const { return alpha_; }
  uint32_t GetTimeLeft() const { return timeLeft_; }
  const std::shared_ptr<TTexture>& GetPicture() const { return picture_; }
  bool IsPictureDownloading() const { return download_ != nullptr; }
  const std::shared_ptr<TFBR_FriendFeed>& GetFeedRequest() const { return feed_; }

 private:
  void UpdateFeed();
  void ShowNextStory();
  void UpdateFade();
  // The feed stopped on a network failure: it starts again only after a
  // login change or a script's StartFeed.
  bool IsHeldAfterFailure() const;

  std::shared_ptr<TFBR_FriendFeed> feed_;
  bool running_ = false;
  int storyIndex_ = -1;
  std::shared_ptr<TTexture> picture_;
  float picX_ = 0, picY_ = 0;
  float picWidth_ = 0, picHeight_ = 0;
  std::unique_ptr<TSimpleHttp> download_;
  TString fanPageId_;
  int maxStories_ = 0;
  int nameLines_ = 0, titleLines_ = 0, commentLines_ = 0;
  uint32_t lastTick_ = 0;
  uint32_t timeLeft_ = 0;
  uint32_t storyTime_ = 0;
  uint32_t fadeTime_ = 0;
  float alpha_ = 1.0f;
  bool heldAfterFailure_ = false;
  TString heldSession_;  // the session key the failure happened under
  bool pictureFailureLogged_ = false;
  std::unique_ptr<TLuaBindingScope> globals_;
};

class TFBUI_FriendPicker : public TWindow {
 public:
  TFBUI_FriendPicker();
  ~TFBUI_FriendPicker() override;

  static TWindow* Creator() { return new TFBUI_FriendPicker(); }
  static TWindowClassId GetCreator() { return &TFBUI_FriendPicker::Creator; }
  const char* ClassName() const override { return "TFBUI_FriendPicker"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &TFBUI_FriendPicker::Creator || id == TWindow::GetCreator();
  }

  void PostCreate(TWindowStyle* style) override;

  // The script globals Facebook_FriendPicker_NumFriends and _GetField. An
  // index outside 0 .. NumFriends() - 1 gives the empty text.
  int NumFriends();
  TString GetField(int index, const TString& field);

  const std::shared_ptr<TFBR_FriendList>& GetRequest() const { return request_; }

 private:
  std::shared_ptr<TFBR_FriendList> request_;
  std::unique_ptr<TLuaBindingScope> globals_;
};

}  // namespace CWFacebook
