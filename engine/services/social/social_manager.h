// TFacebookManager: the centre of the social service module.
//
// One instance. It holds the service ids, the logged-in account's session
// (user id, session key, session secret) of the current player profile, the
// queue of REST requests (sent one at a time, pumped every 50 ms by a task on
// the platform's task list), the requests the scripts keep, the module's play
// metrics and its script globals.
//
// Sessions are saved per player profile in the enciphered preferences under
// "facebook" and nowhere else; player index -1 (no profile) never loads or
// saves one. The API key and the session secret are never logged.
//
// The whole module is off unless the setting "facebook" is non-zero: then
// only the script function "IsFacebookEnabled" exists.
#pragma once

#include <list>
#include <memory>

#include "engine/core/task.h"
#include "engine/core/tstring.h"

class THTMLHost;
class TLuaBindingScope;
class TPlatform;
class TPrefs;
class TWindow;
class TLuaTable;

namespace CWFacebook {

class TFacebookManager;
class TFacebookRequest;

// The pump: every 50 ms, repeating, counted from now, no catching up.
class TFacebookAnimTask : public TAnimTask {
 public:
  static constexpr int kPeriodMs = 50;
  explicit TFacebookAnimTask(TFacebookManager* manager);
  bool Step() override;
  // The manager goes away while the task list runs: the next firing ends the task.
  void Detach() { manager_ = nullptr; }

 private:
  TFacebookManager* manager_;
};

// Flag bits of Initialize.
enum : unsigned {
  kFlagVersionTwo = 1u << 0,
  kFlagMedalPosts = 1u << 1,
  kFlagScreenshotPosts = 1u << 2,
  kFlagAvatarPosts = 1u << 3,
  kFlagScorePosts = 1u << 4,
};

// The strings files loaded at construction.
inline constexpr const char* kCommonStringsFile = "assets/social/common_strings.xml";
inline constexpr const char* kGameStringsFile = "assets/social/game_strings.xml";

// Makes sure a game-state counter exists (set to "0" when empty), and
// increments one.
void EnsureGameStateKey(const TString& name);
void IncrementGameStateKey(const TString& name);

class TFacebookManager {
 public:
  // The manager, made on first use (also after Shutdown).
  static TFacebookManager* GetInstance();
  // The manager when one exists, else null (never makes one).
  static TFacebookManager* Existing();
  // Declares the metrics block and deletes the manager.
  static void Shutdown();

  // Ids (an empty one is taken from the string table's labels), the
  // preferences (not owned) and the flags; registers the script globals and
  // loads the current profile's session.
  void Initialize(const TString& appId, const TString& apiKey, const TString& fanPageId, TPrefs* prefs,
                  unsigned flags);
  // Initialize with the settings "socialappid", "socialapikey" and "socialfanpageid".
  void InitializeFromSettings(TPrefs* prefs, unsigned flags);

  void SetCurrentUser(int index);
  int GetCurrentUser() const { return currentUser_; }

  // Queues a request; the first of an empty queue is sent at once.
  void AddRequest(const std::shared_ptr<TFacebookRequest>& request, bool track);
  std::shared_ptr<TFacebookRequest> FindRequest(int id) const;
  void RemoveRequest(int id);
  void AbandonAllRequests();
  void PumpRequests();
  std::size_t GetQueueLength() const { return queue_.size(); }
  std::size_t GetTrackedCount() const { return tracked_.size(); }

  void LogoutCurrentUser();
  void SaveCurrentUser();
  bool IsLoggedIn() const { return !sessionKey_.IsEmpty(); }
  bool IsVersionTwo() const { return (flags_ & kFlagVersionTwo) != 0; }
  unsigned GetFlags() const { return flags_; }

  // Sets the session after a login (the login page) and runs the login metrics.
  void SetSession(const TString& userId, const TString& sessionKey, const TString& sessionSecret);
  void RecordLoginMetrics();

  void SetGlobalIntPreference(const TString& key, int value, bool saveNow);
  int GetGlobalIntPreference(const TString& key, int defaultValue);
  void CommitQueuedSaves();

  TString GetAppId() const { return appId_; }
  TString GetApiKey() const { return apiKey_; }
  TString GetFanPageId() const { return fanPageId_; }
  TString GetUserId() const { return userId_; }
  TString GetSessionKey() const { return sessionKey_; }
  TString GetSessionSecret() const { return sessionSecret_; }
  TPrefs* GetPrefs() const { return prefs_; }
  TFacebookAnimTask* GetPumpTask() const { return pump_; }

  // The saved-session text for a session, and the reverse (missing parts
  // read as empty; text that is not a session gives an empty session).
  static TString WriteSessionText(const TString& userId, const TString& sessionKey, const TString& secret);
  static void ReadSessionText(const TString& text, TString* userId, TString* sessionKey, TString* secret);

  // The login and logout pages, shown by the web-page host with a cancel
  // button at x, y (alignment bits of THTMLHost). Polls answer 0 waiting,
  // 1 logged in (or logged out), 2 failed, cancelled or no page. A page that
  // cannot be shown (always so in the Linux build) is deleted at once.
  // The pages live on the setting "socialwebhost" (https; http only to
  // loopback); without it no page is opened.
  void StartLogin(int x, int y, int alignment);
  int UpdateLogin();
  void StopLogin();
  void StartLogout(int x, int y, int alignment);
  int UpdateLogout();
  void StopLogout();
  THTMLHost* GetPage() const { return page_.get(); }
  // The web host of the pages, or empty when the setting is missing or refused.
  static TString GetWebHost();
  static TString SuccessPageUrl(const TString& webHost);
  static TString FailurePageUrl(const TString& webHost);

 private:
  void OpenPage(const TString& url, int x, int y, int alignment, const char* what);
  TFacebookManager();
  ~TFacebookManager();
  TFacebookManager(const TFacebookManager&) = delete;
  TFacebookManager& operator=(const TFacebookManager&) = delete;

  void LoadSession(const TString& text);
  void SendHead();
  void RegisterGlobals();

  // Script globals bound to this manager.
  void ScriptSetState(const TString& key, const TString& value);
  unsigned ScriptGetScreenWidth();
  unsigned ScriptGetScreenHeight();
  TString ScriptGetTopModalWindow();
  bool ScriptIsModalWindowOpen(const TString& name);
  unsigned ScriptGetModalWindowTime(const TString& name);
  unsigned ScriptPostNewsStream(const TString& message, TLuaTable* table);
  unsigned ScriptPostPhoto(const TString& caption, TLuaTable* table);
  unsigned ScriptFriendList(TLuaTable* table);
  void ScriptPauseAudio(bool pause);
  void ScriptTriggerMedalPopup(const TString& name);
  void ScriptRemoveRequest(int id);

  unsigned flags_ = 0;
  TString appId_, apiKey_, fanPageId_;
  TString userId_, sessionKey_, sessionSecret_;
  std::list<std::shared_ptr<TFacebookRequest>> queue_;
  std::list<std::shared_ptr<TFacebookRequest>> tracked_;
  TPrefs* prefs_ = nullptr;
  int currentUser_ = -1;
  TString prefKey_ = "facebook";
  TFacebookAnimTask* pump_ = nullptr;
  TPlatform* pumpOwner_ = nullptr;  // the platform whose task list holds the pump
  std::unique_ptr<TLuaBindingScope> globals_;
  std::unique_ptr<THTMLHost> page_;
};

// Replaces the escapes %2B %24 %26 %2C %2F %3A %3B %3D %3F %40 %20 %22 %3C
// %3E %23 %25 %7B %7D %7C %5C %5E %5B %5D %60 (upper-case digits only) by
// their characters; every other character, "+" included, is copied.
TString DecodeUrlEscapes(const TString& text);

// The session values a login success address carries, read from its decoded
// form; a value whose pattern is missing is marked absent.
struct TLoginSession {
  bool hasKey = false, hasSecret = false, hasUid = false;
  TString key, secret, uid;
};
TLoginSession ParseLoginSession(const TString& location);

// Draws the window's nearest modal ancestor into a display-sized texture and
// saves it as "user:screenshot.jpg". False when the window has no modal
// ancestor, or the texture, the drawing or the file could not be made.
bool SaveScreenshot(TWindow* window, float quality);

}  // namespace CWFacebook
