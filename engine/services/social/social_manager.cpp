/*
 * Holds the social session of the current player and runs the request queue, the login and logout
 * pages and the functions the window scripts call. Initialize sets ids, preferences and flags and
 * then binds the script globals. Requests go out one at a time: AddRequest sends the first, and a
 * periodic task calls PumpRequests, which polls the head and sends the next when it is done. A
 * login is started, polled and stopped by separate calls, and the session it yields reaches the
 * preferences only through SaveCurrentUser. Everything hangs on one manager instance, made on
 * first use and deleted by Shutdown.
 */
#include "engine/services/social/social_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/script_literal.h"
#include "engine/services/hosting/html_host.h"
#include "engine/services/social/social_kinds.h"
#include "engine/services/social/social_request.h"
#include "engine/services/social/social_widgets.h"
#include "engine/services/social/social_windows.h"
#include "engine/sound/sound_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace CWFacebook {

namespace {

// Set by GetInstance, cleared by the destructor. Code that must not create a manager reads it
// through Existing.
TFacebookManager* gInstance = nullptr;

constexpr const char* kBlockV2 = "SessionDataFB_V2";
constexpr const char* kBlockV1 = "SessionDataFB";

// The counters Shutdown reports for version two, in this order. A counter that is raised elsewhere
// but is not in the list does not appear in the report.
constexpr const char* kCountersV2[] = {
    "FBTriedIt",          "FBLoggedIn",          "FBPostFormShown",         "FBPostSubmitted",
    "FBMedalPostPrompts", "FBMedalPostSubmits",  "FBScreenshotPostClicks",  "FBScreenshotPostSubmits",
    "FBScorePostClicks",  "FBScorePostSubmits",  "FBAvatarPostClicks",      "FBAvatarPostSubmits",
    "FBRandomPostClicks", "FBRandomPostSubmits", "FBMMConnectTry",          "FBMMConnectLogin",
    "FBIGConnectTry",     "FBIGConnectLogin",    "FBReceivedFriendStories", "FBReceivedFanStories",
};

// The list for the other version. FBConnectSuccesses and FBConnectCancels, which UpdateLogin
// raises, are reported only from here.
constexpr const char* kCountersV1[] = {
    "FBConnectClicks",        "FBConnectSuccesses",      "FBConnectCancels",   "FBReceivedFriendStories",
    "FBReceivedFanStories",   "FBMedalPostPrompts",      "FBMedalPostSubmits", "FBInGameFBConnectClicks",
    "FBScreenshotPostClicks", "FBScreenshotPostSubmits", "FBScorePostClicks",  "FBScorePostSubmits",
    "FBAvatarPostClicks",     "FBAvatarPostSubmits",     "FBRandomPostClicks", "FBRandomPostSubmits",
};

constexpr const char* kScreenshotFile = "user:screenshot.jpg";

void SetGameState(const TString& key, const TString& value) {
  if (TGameState* state = TGameState::GetInstance()) state->SetState(key, value);
}

// An id from the string table: the label's text, or empty when the table
// lacks the label (its placeholder is no id).
TString LabelOrEmpty(const char* label) {
  TStringTable* table = GetStringTable();
  if (!table || !table->Has(label)) return TString();
  return table->GetString(label);
}

bool IsFacebookEnabled() { return IsEnabled("facebook"); }

TWindowManager* WindowManager() { return TWindowManager::GetInstance(); }

}  // namespace

void EnsureGameStateKey(const TString& name) {
  TGameState* state = TGameState::GetInstance();
  // Writes "0" only where nothing is stored, so counts that already exist survive repeated calls.
  if (state && state->GetState(name).IsEmpty()) state->SetState(name, "0");
}

// The operation is part of the key: for FBConnectCancels the state receives "++FBConnectCancels"
// with an empty value.
void IncrementGameStateKey(const TString& name) { SetGameState(TString("++") + name, TString()); }

// ---- pump task ---------------------------------------------------------------------

TFacebookAnimTask::TFacebookAnimTask(TFacebookManager* manager) : manager_(manager) {
  Schedule(kPeriodMs, true, true, false);
}

bool TFacebookAnimTask::Step() {
  // Without a manager the task answers false and ends. This is the path taken after the destructor
  // had to detach it.
  if (!manager_) return false;
  manager_->PumpRequests();
  return true;
}

// ---- life cycle --------------------------------------------------------------------

TFacebookManager* TFacebookManager::GetInstance() {
  if (!gInstance) gInstance = new TFacebookManager();
  return gInstance;
}

TFacebookManager* TFacebookManager::Existing() { return gInstance; }

// Loads the string tables first, as Initialize may look up ids in them. The pump task is handed to
// the platform if there is one, and pumpOwner_ records this so that the destructor knows who holds
// the task.
TFacebookManager::TFacebookManager() {
  if (TStringTable* table = GetStringTable()) {
    table->Load(kCommonStringsFile);
    table->Load(kGameStringsFile);
  }
  pump_ = new TFacebookAnimTask(this);
  if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->AddTask(pump_);
    pumpOwner_ = platform;
  }
}

TFacebookManager::~TFacebookManager() {
  // The bindings call methods of this object, so they go before anything else is taken down.
  globals_.reset();
  AbandonAllRequests();
  // Three cases: the platform that took the task still lists it, so it must be removed or
  // detached; that platform or its list entry is gone, so the pointer must not be touched; or no
  // platform ever took the task, and it is deleted here.
  if (pumpOwner_) {
    TPlatform* platform = TPlatform::GetInstance();
    // A platform that went first took the task with its list.
    if (platform == pumpOwner_ && platform->GetTaskList().Contains(pump_)) {
      if (platform->GetTaskList().IsBusy()) {
        // The list is running: the task ends itself at its next firing.
        pump_->Detach();
      } else {
        // Taken off the list before it is deleted, so that the list is not left with a dangling
        // pointer.
        platform->GetTaskList().RemoveTask(pump_);
        delete pump_;
      }
    }
  } else {
    delete pump_;
  }
  pump_ = nullptr;
  if (gInstance == this) gInstance = nullptr;
}

// Does nothing when no manager was ever made. The version is read and the counters are reported
// before the delete, because both need the manager's settings.
void TFacebookManager::Shutdown() {
  TFacebookManager* manager = gInstance;
  if (!manager) return;
  const bool v2 = manager->IsVersionTwo();
  const char* block = v2 ? kBlockV2 : kBlockV1;
  if (TGameState::GetInstance()) {
    // The counters must stand between "begin-status" and "end-status", and both name the same
    // block.
    SetGameState("begin-status", block);
    if (v2) {
      for (const char* counter : kCountersV2) SetGameState("add-state", counter);
    } else {
      for (const char* counter : kCountersV1) SetGameState("add-state", counter);
    }
    SetGameState("end-status", block);
  }
  delete manager;
}

void TFacebookManager::Initialize(const TString& appId, const TString& apiKey, const TString& fanPageId,
                                  TPrefs* prefs, unsigned flags) {
  // The flags come first because LoadSession, further down, records metrics that depend on them.
  flags_ = flags;
  prefs_ = prefs;
  // An id that is not passed in is taken from the string table, and stays empty if the table lacks
  // the label too.
  appId_ = appId.IsEmpty() ? LabelOrEmpty("facebook_app_id") : appId;
  apiKey_ = apiKey.IsEmpty() ? LabelOrEmpty("facebook_api_key") : apiKey;
  fanPageId_ = fanPageId.IsEmpty() ? LabelOrEmpty("facebook_fanpage_id") : fanPageId;
  RegisterGlobals();
  if (IsFacebookEnabled()) {
    TWindowManager* windows = WindowManager();
    TWindowScript* script = windows ? windows->GetScript() : nullptr;
    // script is null here when there is no window manager or no window script.
    RegisterSocialWindowTypes(script);
    RegisterEffectWindowTypes(script);
  }
  // A profile may have been selected before the preferences were known. SetCurrentUser could not
  // load its session then, so it is loaded now.
  if (currentUser_ >= 0) {
    if (prefs_) LoadSession(prefs_->GetString(prefKey_, TString(), currentUser_));
  }
  for (const char* counter : {"FBTriedIt", "FBLoggedIn", "FBMMConnectTry", "FBMMConnectLogin",
                              "FBIGConnectTry", "FBIGConnectLogin"})
    EnsureGameStateKey(counter);
}

void TFacebookManager::InitializeFromSettings(TPrefs* prefs, unsigned flags) {
  Initialize(GetConfig("socialappid"), GetConfig("socialapikey"), GetConfig("socialfanpageid"), prefs, flags);
}

// ---- sessions ----------------------------------------------------------------------

TString TFacebookManager::WriteSessionText(const TString& userId, const TString& sessionKey,
                                           const TString& secret) {
  // The child names must match those ReadSessionText asks for, as sessions saved earlier are read
  // back through them.
  TXmlNode session("session");
  session.AddChild("userid")->SetValue(userId);
  session.AddChild("sessiontoken")->SetValue(sessionKey);
  session.AddChild("sessionsecret")->SetValue(secret);
  return session.WriteToString();
}

// Assigns all three outputs on every call, so nothing of their former contents remains.
void TFacebookManager::ReadSessionText(const TString& text, TString* userId, TString* sessionKey,
                                       TString* secret) {
  TXmlNode document;
  document.ParseString(text.CStr());
  // The values sit in the saved element; a bare list of the three at the top
  // reads the same.
  TXmlNode* holder = &document;
  // A "sessiontoken" at the top means the bare form. Otherwise the first child is taken as the
  // holder, whatever its name is.
  if (!document.FindChild("sessiontoken")) {
    TString name;
    TXmlNode* child = nullptr;
    document.ResetChildIterator();
    if (document.NextChild(name, child)) holder = child;
  }
  *userId = holder->GetChildValue("userid");
  *sessionKey = holder->GetChildValue("sessiontoken");
  *secret = holder->GetChildValue("sessionsecret");
}

void TFacebookManager::LoadSession(const TString& text) {
  ReadSessionText(text, &userId_, &sessionKey_, &sessionSecret_);
  // An empty text is the normal state of a profile that is not logged in and is not reported. A
  // missing secret alone is not reported either.
  if (!text.IsEmpty() && (userId_.IsEmpty() || sessionKey_.IsEmpty()))
    LogPrintf("social: the saved session of player %d cannot be read; logged out", currentUser_);
  RecordLoginMetrics();
}

void TFacebookManager::SetCurrentUser(int index) {
  // Queued requests carry the previous player's session key, so they are dropped before the
  // profile changes.
  AbandonAllRequests();
  currentUser_ = index;
  // The previous profile's session never carries over to another profile.
  userId_ = TString();
  sessionKey_ = TString();
  sessionSecret_ = TString();
  // A negative index means that no profile is selected. The session stays empty, and
  // SaveCurrentUser refuses to store anything.
  if (index < 0) return;
  if (prefs_) LoadSession(prefs_->GetString(prefKey_, TString(), index));
}

// Changes the session in memory only; SaveCurrentUser puts it into the preferences.
void TFacebookManager::SetSession(const TString& userId, const TString& sessionKey,
                                  const TString& sessionSecret) {
  userId_ = userId;
  sessionKey_ = sessionKey;
  sessionSecret_ = sessionSecret;
  RecordLoginMetrics();
}

void TFacebookManager::SaveCurrentUser() {
  if (currentUser_ < 0) {
    LogPrintf("social: no player profile is selected; the session is not saved");
    return;
  }
  if (!prefs_) {
    LogPrintf("social: no preferences yet; the session is not saved");
    return;
  }
  // Stored under the player's index, so each profile has its own session. Nothing calls Save here;
  // CommitQueuedSaves does that.
  prefs_->SetString(prefKey_, WriteSessionText(userId_, sessionKey_, sessionSecret_), currentUser_, false);
}

// The order matters. Dropping the old requests empties the queue, so the logout request becomes
// its head and is sent at once. It is made while the session key is still set, and only then are
// user id and key cleared.
void TFacebookManager::LogoutCurrentUser() {
  if (userId_.IsEmpty()) return;
  AbandonAllRequests();
  // Not tracked, since no script receives its id. It is gone from the manager once it has been
  // answered.
  AddRequest(std::make_shared<TFBR_Logout>(), false);
  userId_ = TString();
  sessionKey_ = TString();
  if (currentUser_ >= 0 && prefs_) prefs_->SetString(prefKey_, TString(), currentUser_, false);
}

void TFacebookManager::RecordLoginMetrics() {
  // These counters belong to version two and to a player with a session key, so callers have to
  // set sessionKey_ first.
  if (!IsVersionTwo() || sessionKey_.IsEmpty()) return;
  if (TGameState* state = TGameState::GetInstance()) {
    // Set to 1 rather than incremented: they say that it happened, not how often, and repeated
    // loads of a session do not change them.
    state->SetStateInt("FBTriedIt", 1);
    state->SetStateInt("FBLoggedIn", 1);
  }
  EnsureGameStateKey("FBPostFormShown");
  EnsureGameStateKey("FBPostSubmitted");
  // A pair of counters is created only if the game uses that kind of post, as told by the flags
  // given to Initialize.
  if (flags_ & kFlagMedalPosts) {
    EnsureGameStateKey("FBMedalPostPrompts");
    EnsureGameStateKey("FBMedalPostSubmits");
  }
  if (flags_ & kFlagScreenshotPosts) {
    EnsureGameStateKey("FBScreenshotPostClicks");
    EnsureGameStateKey("FBScreenshotPostSubmits");
  }
  if (flags_ & kFlagAvatarPosts) {
    EnsureGameStateKey("FBAvatarPostClicks");
    EnsureGameStateKey("FBAvatarPostSubmits");
  }
  if (flags_ & kFlagScorePosts) {
    EnsureGameStateKey("FBScorePostClicks");
    EnsureGameStateKey("FBScorePostSubmits");
  }
  for (const char* counter :
       {"FBRandomPostClicks", "FBRandomPostSubmits", "FBReceivedFriendStories", "FBReceivedFanStories"})
    EnsureGameStateKey(counter);
}

// ---- request queue -----------------------------------------------------------------

void TFacebookManager::AddRequest(const std::shared_ptr<TFacebookRequest>& request, bool track) {
  if (!request) return;
  // Only the head of the queue is under way. If A and then B are added, A is sent here and B waits
  // until PumpRequests or RemoveRequest takes A off the front.
  const bool wasEmpty = queue_.empty();
  queue_.push_back(request);
  if (track) tracked_.push_back(request);
  if (wasEmpty) request->Send();
}

void TFacebookManager::SendHead() {
  if (!queue_.empty()) queue_.front()->Send();
}

// Searches the waiting requests first, then the tracked ones. The second search finds requests
// that are finished, so their results can still be read by id.
std::shared_ptr<TFacebookRequest> TFacebookManager::FindRequest(int id) const {
  for (const auto& request : queue_)
    if (request->GetRequestId() == id) return request;
  for (const auto& request : tracked_)
    if (request->GetRequestId() == id) return request;
  return nullptr;
}

// Drops the request from both lists, so that FindRequest no longer knows the id. An unknown id
// changes nothing.
void TFacebookManager::RemoveRequest(int id) {
  bool headRemoved = false;
  for (auto it = queue_.begin(); it != queue_.end();) {
    if ((*it)->GetRequestId() != id) {
      ++it;
      continue;
    }
    // Has to be noted before the erase, which makes the iterator invalid.
    if (it == queue_.begin()) headRemoved = true;
    (*it)->Abandon();
    it = queue_.erase(it);
  }
  // Sent once, after the loop, when the new head is final. Without this the rest of the queue
  // would stall, since PumpRequests polls a head but does not send it first.
  if (headRemoved) SendHead();
  tracked_.remove_if([id](const std::shared_ptr<TFacebookRequest>& r) { return r->GetRequestId() == id; });
}

void TFacebookManager::AbandonAllRequests() {
  // Each request is told to stop before the references go, because others may still hold one.
  for (const auto& request : queue_) request->Abandon();
  queue_.clear();
  tracked_.clear();
}

void TFacebookManager::PumpRequests() {
  if (queue_.empty()) return;
  // The head stays referenced while it is polled: its reply handling may
  // change the queue.
  const std::shared_ptr<TFacebookRequest> head = queue_.front();
  // Any result other than pending ends the request, so a failed one does not block those behind
  // it.
  if (head->Poll() == kRequestPending) return;
  // If reply handling removed the head, RemoveRequest has already sent its successor. Popping
  // without this test would throw that one away.
  if (!queue_.empty() && queue_.front() == head) {
    queue_.pop_front();
    SendHead();
  }
}

// ---- preferences -------------------------------------------------------------------

void TFacebookManager::SetGlobalIntPreference(const TString& key, int value, bool saveNow) {
  // Preferences arrive with Initialize, so an earlier call ends here with a message.
  if (!prefs_) {
    LogPrintf("social: no preferences yet; %s is not stored", key);
    return;
  }
  // The index -1 stands in place of a player's index, so the value is shared by all profiles.
  prefs_->SetInt(key, value, -1, saveNow);
}

int TFacebookManager::GetGlobalIntPreference(const TString& key, int defaultValue) {
  if (!prefs_) {
    LogPrintf("social: no preferences yet; %s reads as its default", key);
    return defaultValue;
  }
  // Reads with the same -1 as the setter; a player's index here would look in another place.
  return prefs_->GetInt(key, defaultValue, -1);
}

void TFacebookManager::CommitQueuedSaves() {
  if (!prefs_) {
    LogPrintf("social: no preferences yet; nothing to save");
    return;
  }
  TWindowManager* windows = WindowManager();
  auto* modal = windows ? dynamic_cast<TModalWindow*>(windows->GetTopModal()) : nullptr;
  // Writing may take a while, and the top modal window's clock should not count that time. Pause
  // tells whether the clock was stopped already. Without a modal window the value is true, so
  // nothing is restarted below.
  const bool wasPaused = modal ? modal->GetClock().Pause() : true;
  prefs_->Save();
  // Restarted only if it was running before, so a window that had paused itself stays paused.
  if (modal && !wasPaused) modal->GetClock().Start();
}

// ---- login and logout pages ---------------------------------------------------------

TString TFacebookManager::GetWebHost() {
  // Remembers the last refused value. The login and logout polls call this function again and
  // again, and would otherwise log the same refusal each time.
  static TString lastRefused;
  TString host = GetConfig("socialwebhost");
  // An empty setting is returned without a message; callers treat it like a refused one and report
  // it themselves.
  if (host.IsEmpty() || IsAcceptedServiceUrl(host)) return host;
  if (host != lastRefused) {
    LogPrintf("social: the setting socialwebhost is not an https address (http only to loopback); refused");
    lastRefused = host;
  }
  return TString();
}

TString TFacebookManager::SuccessPageUrl(const TString& webHost) {
  // This address is both sent to the service as the page to go to next and compared with the
  // page's location by the polls, so both uses must go through this function. The same holds for
  // the failure page.
  return webHost + "/connect/login_success.html";
}

TString TFacebookManager::FailurePageUrl(const TString& webHost) {
  return webHost + "/connect/login_failure.html";
}

void TFacebookManager::OpenPage(const TString& url, int x, int y, int alignment, const char* what) {
  // A page still open from an earlier start is closed first.
  page_.reset();
  page_ = std::make_unique<THTMLHost>(url);
  const TString label = GetStringTable()->GetString("facebook_logincancel");
  if (!page_->Show(true, true, x, y, label, alignment)) {
    // Kept, it would never reach a location and the polls would wait forever.
    LogPrintf("social: the %s page cannot be shown in this build (button at %d,%d, align %d)", what, x, y,
              alignment);
    page_.reset();
  }
}

void TFacebookManager::StartLogin(int x, int y, int alignment) {
  const TString host = GetWebHost();
  // Any open page is closed as well, so that UpdateLogin answers 2 instead of polling a page from
  // an earlier start.
  if (host.IsEmpty()) {
    page_.reset();
    LogPrintf("social: no web host for the login page (setting socialwebhost; button at %d,%d, align %d)", x,
              y, alignment);
    return;
  }
  // "next" and "cancel_url" decide where the page ends up, and UpdateLogin recognizes the outcome
  // by exactly these two addresses.
  const TString url =
      host + "/login.php?api_key=" + apiKey_ + "&connect_display=popup&v=1.0&next=" + SuccessPageUrl(host) +
      "&cancel_url=" + FailurePageUrl(host) +
      "&fbconnect=true&return_session=true&req_perms=publish_stream,offline_access,read_stream";
  OpenPage(url, x, y, alignment, "login");
}

namespace {

// The text after the pattern up to the next double quote (to the end
// without one); false when the pattern is absent.
bool TextAfter(const TString& text, const TString& pattern, TString* out) {
  // In the text "secret":"abc" with the pattern "secret":" the match is at 0, start is 10 and the
  // closing quote is at 13, so out gets the three characters abc. When the pattern is absent, out
  // is left as it was.
  const int at = text.Find(pattern);
  if (at < 0) return false;
  const int start = at + static_cast<int>(pattern.Length());
  const int end = text.FindChar('"', 0, start);
  *out = text.Substring(start, end < 0 ? -1 : end - start);
  return true;
}

bool BeginsWith(const TString& text, const TString& prefix) {
  // Only the beginning is compared because the service appends its data to the address. The length
  // test keeps a shorter text from matching.
  return text.Length() >= prefix.Length() && text.Substring(0, static_cast<int>(prefix.Length())) == prefix;
}

}  // namespace

// Returns 0 while the page is still on its way, 1 once the success page is reached, and 2 when the
// login ended without success or no page is open. The page stays open after a 1 or 2, and another
// poll would count the same outcome again, so the caller should stop polling there and call
// StopLogin.
int TFacebookManager::UpdateLogin() {
  if (!page_) return 2;
  if (page_->IsClosed()) {
    IncrementGameStateKey("FBConnectCancels");
    return 2;
  }
  const TString host = GetWebHost();
  const TString location = page_->GetLocationUrl();
  // A host setting that turns empty during the login also ends it, since no address could be
  // recognized any more.
  if (host.IsEmpty() || BeginsWith(location, FailurePageUrl(host))) return 2;
  if (!BeginsWith(location, SuccessPageUrl(host))) return 0;

  const TLoginSession session = ParseLoginSession(location);
  // Each value is replaced only if the address contains it, so an incomplete answer leaves the
  // others as they were. The key is set before RecordLoginMetrics, which does nothing without one.
  if (session.hasKey) {
    sessionKey_ = session.key;
    RecordLoginMetrics();
  }
  if (session.hasSecret) sessionSecret_ = session.secret;
  if (session.hasUid) userId_ = session.uid;
  IncrementGameStateKey("FBConnectSuccesses");
  return 1;
}

// Only closes the page; a session that UpdateLogin has read stays in effect.
void TFacebookManager::StopLogin() { page_.reset(); }

void TFacebookManager::StartLogout(int x, int y, int alignment) {
  const TString host = GetWebHost();
  if (host.IsEmpty()) {
    page_.reset();
    LogPrintf("social: no web host for the logout page (setting socialwebhost; button at %d,%d, align %d)", x,
              y, alignment);
    return;
  }
  // The address names the session to end, so this must run while sessionKey_ is still set.
  // StopLogout, which clears it, comes last.
  const TString url = host + "/logout.php?api_key=" + apiKey_ + "&session_key=" + sessionKey_ +
                      "&connect_display=popup&v=1.0&next=" + SuccessPageUrl(host) +
                      "&cancel_url=" + FailurePageUrl(host);
  OpenPage(url, x, y, alignment, "logout");
}

// Gives the same 0, 1 and 2 as UpdateLogin, but counts nothing and leaves the session alone.
int TFacebookManager::UpdateLogout() {
  if (!page_ || page_->IsClosed()) return 2;
  const TString host = GetWebHost();
  const TString location = page_->GetLocationUrl();
  if (host.IsEmpty() || BeginsWith(location, FailurePageUrl(host))) return 2;
  return BeginsWith(location, SuccessPageUrl(host)) ? 1 : 0;
}

// Logs the player out locally whatever UpdateLogout last returned, so a page that failed or was
// closed does not keep him logged in here.
void TFacebookManager::StopLogout() {
  page_.reset();
  LogoutCurrentUser();
}

// Reads the JSON members straight from the decoded address by searching for their names, so their
// order does not matter. With {"session_key":"k1","uid":42,"secret":"s"} in it, the key becomes
// k1, the secret s and the uid 42. The has flags tell an absent member from an empty one.
TLoginSession ParseLoginSession(const TString& location) {
  TLoginSession session;
  const TString decoded = DecodeUrlEscapes(location);
  session.hasKey = TextAfter(decoded, "\"session_key\":\"", &session.key);
  session.hasSecret = TextAfter(decoded, "\"secret\":\"", &session.secret);
  // The uid comes bare or quoted, and ends at a quote or a comma.
  const TString uidPattern("\"uid\":");
  const int at = decoded.Find(uidPattern);
  if (at >= 0) {
    // For 42,"secret":"s"} the first quote is at 3, which leaves "42,", and the comma at 2 then
    // leaves "42". A quoted uid loses its opening quote first, so that the cut falls on the
    // closing one.
    TString uid = decoded.Substring(at + static_cast<int>(uidPattern.Length()));
    if (uid.CharAt(0) == '"') uid = uid.Substring(1);
    const int quote = uid.FindChar('"');
    if (quote >= 0) uid = uid.Substring(0, quote);
    const int comma = uid.FindChar(',');
    if (comma >= 0) uid = uid.Substring(0, comma);
    session.hasUid = true;
    session.uid = uid;
  }
  return session;
}

// Decodes only the escapes in the table, which have upper-case digits; others, such as %41 or %2f,
// stay in the text as they are. It is a single pass: %2522 becomes %22 and is not decoded again.
TString DecodeUrlEscapes(const TString& text) {
  static constexpr struct {
    char code[3];
    char character;
  } kEscapes[] = {{"2B", '+'}, {"24", '$'},  {"26", '&'}, {"2C", ','}, {"2F", '/'}, {"3A", ':'},
                  {"3B", ';'}, {"3D", '='},  {"3F", '?'}, {"40", '@'}, {"20", ' '}, {"22", '"'},
                  {"3C", '<'}, {"3E", '>'},  {"23", '#'}, {"25", '%'}, {"7B", '{'}, {"7D", '}'},
                  {"7C", '|'}, {"5C", '\\'}, {"5E", '^'}, {"5B", '['}, {"5D", ']'}, {"60", '`'}};
  const char* in = text.CStr();
  const int length = static_cast<int>(text.Length());
  std::string out;
  out.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    // Two more characters must follow the percent sign, so a cut-off escape at the end of the text
    // is copied unchanged.
    if (in[i] == '%' && i + 2 < length) {
      char found = 0;
      for (const auto& e : kEscapes)
        if (in[i + 1] == e.code[0] && in[i + 2] == e.code[1]) found = e.character;
      if (found != 0) {
        out.push_back(found);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return TString(std::string_view(out));
}

// ---- script globals ----------------------------------------------------------------

void TFacebookManager::RegisterGlobals() {
  TWindowManager* windows = WindowManager();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    // Initialize goes on without the script functions; they are bound only by another call once a
    // window script exists.
    LogPrintf("social: no window script; the script functions are not registered");
    return;
  }
  // An earlier scope is destroyed by this assignment, before the first Bind below, so a repeated
  // Initialize does not have old bindings cleared over new ones.
  globals_ = std::make_unique<TLuaBindingScope>(L);
  TLuaBindingScope& g = *globals_;
  // Bound in either case, so scripts can always ask. With the feature off the names below do not
  // exist, and scripts have to ask before they use them.
  g.Bind("IsFacebookEnabled", &IsFacebookEnabled);
  if (!IsFacebookEnabled()) return;
  g.Bind("FB_SetState", this, &TFacebookManager::ScriptSetState);
  g.Bind("FB_GetScreenWidth", this, &TFacebookManager::ScriptGetScreenWidth);
  g.Bind("FB_GetScreenHeight", this, &TFacebookManager::ScriptGetScreenHeight);
  g.Bind("FB_GetTopModalWindow", this, &TFacebookManager::ScriptGetTopModalWindow);
  g.Bind("IsModalWindowOpen", this, &TFacebookManager::ScriptIsModalWindowOpen);
  g.Bind("GetModalWindowTime", this, &TFacebookManager::ScriptGetModalWindowTime);
  g.Bind("Facebook_PostNewsStream", this, &TFacebookManager::ScriptPostNewsStream);
  g.Bind("Facebook_PostPhoto", this, &TFacebookManager::ScriptPostPhoto);
  g.Bind("Facebook_FriendList", this, &TFacebookManager::ScriptFriendList);
  g.Bind("FBPauseAudio", this, &TFacebookManager::ScriptPauseAudio);
  g.Bind("Facebook_TriggerMedalPopup", this, &TFacebookManager::ScriptTriggerMedalPopup);
  g.Bind("Facebook_StartLogin", this, &TFacebookManager::StartLogin);
  g.Bind("Facebook_UpdateLogin", this, &TFacebookManager::UpdateLogin);
  g.Bind("Facebook_StopLogin", this, &TFacebookManager::StopLogin);
  g.Bind("Facebook_StartLogout", this, &TFacebookManager::StartLogout);
  g.Bind("Facebook_UpdateLogout", this, &TFacebookManager::UpdateLogout);
  g.Bind("Facebook_StopLogout", this, &TFacebookManager::StopLogout);
  g.Bind("Facebook_IsLoggedIn", this, &TFacebookManager::IsLoggedIn);
  g.Bind("Facebook_IsVersionTwo", this, &TFacebookManager::IsVersionTwo);
  g.Bind("Facebook_SaveCurrentUser", this, &TFacebookManager::SaveCurrentUser);
  g.Bind("Facebook_LogoutCurrentUser", this, &TFacebookManager::LogoutCurrentUser);
  g.Bind("Facebook_RemoveRequest", this, &TFacebookManager::ScriptRemoveRequest);
  g.Bind("SetGlobalIntPreference", this, &TFacebookManager::SetGlobalIntPreference);
  g.Bind("GetGlobalIntPreference", this, &TFacebookManager::GetGlobalIntPreference);
  g.Bind("CommitQueuedSaves", this, &TFacebookManager::CommitQueuedSaves);
}

void TFacebookManager::ScriptSetState(const TString& key, const TString& value) { SetGameState(key, value); }

unsigned TFacebookManager::ScriptGetScreenWidth() {
  int width = 0, height = 0;
  bool fullScreen = false;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->GetDisplayMode(&width, &height, &fullScreen);
  // The width stays 0 without a platform or a display mode; scripts then get 800, and 600 for the
  // height, so layouts do not divide by or scale to zero.
  return width > 0 ? static_cast<unsigned>(width) : 800u;
}

unsigned TFacebookManager::ScriptGetScreenHeight() {
  int width = 0, height = 0;
  bool fullScreen = false;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->GetDisplayMode(&width, &height, &fullScreen);
  return height > 0 ? static_cast<unsigned>(height) : 600u;
}

TString TFacebookManager::ScriptGetTopModalWindow() {
  TWindowManager* windows = WindowManager();
  TWindow* top = windows ? windows->GetTopModal() : nullptr;
  return top ? top->GetName() : TString();
}

namespace {

// A window of the name anywhere below the root (the root itself excluded).
TWindow* FindBelowRoot(const TString& name) {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* root = windows ? windows->GetRootWindow() : nullptr;
  if (!root) return nullptr;
  // The search starts at the children, so the root's own name does not count. The first match in
  // child order wins.
  for (TWindow* child : root->GetChildren())
    if (TWindow* found = child->FindChild(name, -1)) return found;
  return nullptr;
}

}  // namespace

// Answers for any window of that name below the root, whether it is modal or not.
bool TFacebookManager::ScriptIsModalWindowOpen(const TString& name) { return FindBelowRoot(name) != nullptr; }

unsigned TFacebookManager::ScriptGetModalWindowTime(const TString& name) {
  // The cast gives null both for a missing window and for one that is not modal, and either way
  // the script gets 0.
  auto* modal = dynamic_cast<TModalWindow*>(FindBelowRoot(name));
  return modal ? modal->GetClock().GetTime() : 0u;
}

unsigned TFacebookManager::ScriptPostNewsStream(const TString& message, TLuaTable* table) {
  return static_cast<unsigned>(PostNewsStream(message, table));
}

unsigned TFacebookManager::ScriptPostPhoto(const TString& caption, TLuaTable* table) {
  return static_cast<unsigned>(PostPhoto(caption, table));
}

unsigned TFacebookManager::ScriptFriendList(TLuaTable* table) {
  return static_cast<unsigned>(RequestFriendList(table));
}

void TFacebookManager::ScriptPauseAudio(bool pause) {
  if (TSoundManager* sound = TSoundManager::Get()) sound->PauseType(pause, -1);
}

void TFacebookManager::ScriptTriggerMedalPopup(const TString& name) {
  // Medal posts need a session, so the call is ignored for players who are not logged in.
  if (!IsFacebookEnabled() || !IsLoggedIn()) return;
  TWindowManager* windows = WindowManager();
  TWindow* top = windows ? windows->GetTopModal() : nullptr;
  if (!top) return;
  // Runs in the top modal window, whose script is expected to define InjectFacebookPost. The name
  // is turned into a script literal first, so quotes or backslashes in it remain part of the
  // string.
  windows->DoLuaStringInWindow(top, TString("InjectFacebookPost(") + ScriptStringLiteral(name) + ")");
}

void TFacebookManager::ScriptRemoveRequest(int id) { RemoveRequest(id); }

// ---- screenshot --------------------------------------------------------------------

bool SaveScreenshot(TWindow* window, float quality) {
  // The picture shows the whole modal window that contains the given one, not that window alone.
  TModalWindow* modal = window ? window->GetModalParent() : nullptr;
  if (!modal) {
    LogPrintf("social: screenshot refused: the window has no modal window to draw");
    return false;
  }
  int width = 0, height = 0;
  bool fullScreen = false;
  if (TPlatform* platform = TPlatform::GetInstance()) platform->GetDisplayMode(&width, &height, &fullScreen);
  if (width <= 0 || height <= 0) {
    LogPrintf("social: screenshot refused: no display");
    return false;
  }
  // The texture has the size of the display, so the window is drawn at its normal scale and
  // position.
  std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(width, height, false);
  if (!texture) {
    LogPrintf("social: screenshot: no %dx%d texture could be made", width, height);
    return false;
  }
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || !renderer->BeginRenderTarget(texture, kTargetOpaque)) {
    LogPrintf("social: screenshot: the texture cannot be drawn into");
    return false;
  }
  modal->DrawTree(0);
  // Ended before saving, so that drawing goes back to the screen and the texture is complete.
  renderer->EndRenderTarget();
  // The file name is fixed, so a new screenshot takes the place of the last one. A failed save is
  // reported through the result only.
  return texture->Save(kScreenshotFile, quality);
}

}  // namespace CWFacebook
