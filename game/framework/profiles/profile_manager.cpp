/*
 * Keeps the player records in a preferences store and offers them, with sound, display, score and
 * medal functions, to the Lua scripts. Index -1 in the store holds shared values such as "curuser"
 * and "fullscreen"; players are numbered from 0 without gaps, so removing one renumbers those
 * after it. A change of player goes through SetCurrentUser, which saves the loaded counters,
 * stores the new index, and then brings the context variables, scores, volumes and Facebook
 * manager in line with it. One instance exists at a time, and Destroy is where its preferences are
 * saved at the end.
 */
#include "game/framework/profiles/profile_manager.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/entry/engine_main.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/lua/lua.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/services/social/social_manager.h"
#include "engine/sound/sound_manager.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/sound_player.h"
#include "game/framework/vars/context_manager.h"

namespace {

// Owned here: set by Create once the constructor has finished, and cleared by the destructor.
cProfileManager* gInstance = nullptr;
// Kept outside the manager, so it outlives Destroy and is not stored in the preferences.
bool gFacebookOverride = false;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Stored volume levels run from 0 to this value; dividing by 1000 gives the 0.0 to 1.0 range of
// the sound manager.
constexpr int kLevelMax = 1000;

// The defaults of the per-player settings.
constexpr int kDefaultSoundLevel = 750;
constexpr int kDefaultMusicLevel = 600;
constexpr int kDefaultAmbientLevel = 750;
constexpr int kDefaultVoiceLevel = 750;

// Handed to the context manager as a callback. It looks the manager up at each call, so it gives
// null, not a dangling pointer, once the instance is gone.
TPrefs* CurrentPrefs() {
  cProfileManager* profiles = cProfileManager::GetInstance();
  return profiles ? profiles->GetPrefs() : nullptr;
}

void SetGameStateInt(const char* key, int value) {
  if (TGameState* state = TGameState::GetInstance()) state->SetStateInt(TString(key), value);
}

// Without a game state the game counts as not muted.
bool GameMuted() {
  TGameState* state = TGameState::GetInstance();
  return state && state->QueryMuteGame();
}

// The label goes into the XML as it is, without escaping, so it must hold no markup characters.
TString FlashRow(const char* label, int value) {
  return TString::Format(
      "<Row>\n"
      "<Cell ss:StyleID=\"s21\"><Data ss:Type=\"String\">%s</Data></Cell>\n"
      "<Cell ss:StyleID=\"s21\"><Data ss:Type=\"String\">%d</Data></Cell>\n"
      "</Row>",
      label, value);
}

}  // namespace

TString StoredPlayerName(const TString& name) {
  const size_t length = name.Length();
  if (length <= static_cast<size_t>(kPlayerNameMaxBytes)) return name;
  // Back to the lead byte of the character the limit falls in.
  const char* bytes = name.CStr();
  // bytes[keep] is the first byte dropped. While it is a UTF-8 continuation byte (10xxxxxx) the
  // cut would split a character, so it moves back: if the limit falls on the third byte of a
  // character, keep drops by two and the whole character goes.
  size_t keep = kPlayerNameMaxBytes;
  while (keep > 0 && (static_cast<unsigned char>(bytes[keep]) & 0xC0) == 0x80) --keep;
  const TString stored(bytes, static_cast<int>(keep));
  LogPrintf("profiles: a player name of %u bytes is shortened to \"%s\" (%d bytes at most)",
            static_cast<unsigned>(length), stored, kPlayerNameMaxBytes);
  return stored;
}

// Whether a name holds nothing but blanks (spaces, tabs, line breaks): a
// player nobody could see in a list or a greeting.
bool OnlyBlanks(const TString& name) {
  // An empty name also gives true, as no byte speaks against it. The cast to unsigned char
  // matters, because isspace is undefined for the negative values a plain char can give for
  // non-ASCII bytes.
  const char* bytes = name.CStr();
  for (unsigned i = 0; i < name.Length(); ++i)
    if (!std::isspace(static_cast<unsigned char>(bytes[i]))) return false;
  return true;
}

bool IsFacebookOverrideActive() { return gFacebookOverride; }

void SetFacebookOverrideActive(bool active) { gFacebookOverride = active; }

int FlashVolumePercent(int level) {
  // The level is cubed and the percentage truncated: 750 gives 0.75 cubed, 0.421875, and so 42;
  // 600 gives 21, and 1000 gives 100. Levels out of range are clamped first.
  const float l = static_cast<float>(std::clamp(level, 0, kLevelMax)) / 1000.0f;
  const float cube = l * l * l;
  return static_cast<int>(100.0f * cube);
}

TString FlashVolumeText(int music, int effects, int voice) {
  // The three values are plain integers, so a caller that swaps them gets no compiler error: the
  // order is music, effects, voice.
  return TString::Format("%s\n%s\n%s\n", FlashRow("FLASH_musicvolume", music),
                         FlashRow("FLASH_sfxvolume", effects), FlashRow("FLASH_voxvolume", voice));
}

// ---- lifetime ----------------------------------------------------------------------

cProfileManager* cProfileManager::Create() {
  // An earlier instance is saved and deleted first, so pointers taken from GetInstance before this
  // call are no longer valid.
  Destroy();
  gInstance = new cProfileManager();
  return gInstance;
}

void cProfileManager::Destroy() {
  cProfileManager* profiles = gInstance;
  if (!profiles) return;
  // The preferences object does not save when it goes: it saves here.
  if (profiles->prefs_) profiles->prefs_->Save();
  // The destructor resets gInstance, so a second Destroy finds nothing to do.
  delete profiles;
}

cProfileManager* cProfileManager::GetInstance() { return gInstance; }

// The order matters: DropNamelessPlayers needs prefs_, and it runs before the context manager and
// the audio code are given the preferences because it may renumber the players. gInstance is still
// null in here, so CurrentPrefs gives null until Create has stored the pointer.
cProfileManager::cProfileManager() {
  BindScriptFunctions();
  prefs_ = std::make_unique<TPrefs>(true);
  DropNamelessPlayers();
  hiscores_ = std::make_unique<TLkHiscores>(true);
  cContextManager::SetPrefsSource(&CurrentPrefs);
  SetAudioPreferences(prefs_.get());
}

cProfileManager::~cProfileManager() {
  // The bindings go first, while the members their functions use still exist. The context manager
  // and the audio code then lose their links to the preferences before prefs_ is freed, which
  // happens after this body.
  bindings_.reset();
  if (gInstance == this) gInstance = nullptr;
  cContextManager::SetPrefsSource(nullptr);
  SetAudioPreferences(nullptr);
}

void cProfileManager::BindScriptFunctions() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  // Without a window manager and its script at construction nothing is bound, and this class does
  // not try again later.
  if (!script) return;
  bindings_ = std::make_unique<TLuaBindingScope>(script->GetState());
  bindings_->Bind("ToggleFullScreen", this, &cProfileManager::ToggleFullScreen);
  bindings_->Bind("ToggleSoundMute", this, &cProfileManager::ToggleSoundMute);
  bindings_->Bind("SetCurrentGameMode", this, &cProfileManager::SetCurrentGameMode);
  bindings_->Bind("GetNumUsers", this, &cProfileManager::GetNumUsers);
  bindings_->Bind("CreateNewUser", this, &cProfileManager::ScriptCreateNewUser);
  bindings_->Bind("SetCurrentUser", this, &cProfileManager::SetCurrentUser);
  bindings_->Bind("ChangeCurrentUserName", this, &cProfileManager::ScriptChangeCurrentUserName);
  bindings_->Bind("DeleteUser", this, &cProfileManager::DeleteUser);
  bindings_->Bind("IsNameInUse", this, &cProfileManager::IsNameInUse);
  bindings_->Bind("QuitToMainMenu", this, &cProfileManager::QuitToMainMenu);
  bindings_->Bind("LogHighScore", this, &cProfileManager::LogHighScore);
  bindings_->Bind("NumMedalsToSubmit", this, &cProfileManager::NumMedalsToSubmit);
  bindings_->Bind("NumEarnedMedals", this, &cProfileManager::NumEarnedMedals);
  bindings_->Bind("GetMedalName", this, &cProfileManager::GetMedalName);
  bindings_->Bind("GetMedalType", this, &cProfileManager::GetMedalType);
  bindings_->Bind("GetMedalGameMode", this, &cProfileManager::GetMedalGameMode);
  bindings_->Bind("GetMedalGameData", this, &cProfileManager::GetMedalGameData);
  bindings_->Bind("GetLKGameModeName", this, &cProfileManager::GetLKGameModeName);
  bindings_->Bind("GetLKMedalName", this, &cProfileManager::GetLKMedalName);
  bindings_->Bind("IsPreRelease", this, &cProfileManager::IsPreRelease);
}

namespace {

// The script's name argument; false (logged) for one holding a zero byte,
// which would reach the profiles cut short there.
bool ScriptName(lua_State* L, const char* function, TString* name) {
  *name = GetLuaString(L, 1);
  if (name->IsEmpty()) {
    LogPrintf("profiles: %s: an empty player name is refused", function);
    return false;
  }
  // lua_strlen counts all bytes of a Lua string, while the converted name ends at a zero byte:
  // "ab", a zero and "c" measure 4 against 2 and are refused. An argument of another type skips
  // the comparison and passes with its converted text.
  if (lua_type(L, 1) != LUA_TSTRING ||
      static_cast<size_t>(lua_strlen(L, 1)) == static_cast<size_t>(name->Length()))
    return true;
  LogPrintf("profiles: %s: a player name holding a zero byte is refused", function);
  return false;
}

}  // namespace

int cProfileManager::ScriptCreateNewUser(lua_State* L) {
  TString name;
  if (ScriptName(L, "CreateNewUser", &name)) CreateNewUser(name);
  // The count of Lua results: the script gets nothing back, so a refused name shows only in the
  // log.
  return 0;
}

int cProfileManager::ScriptChangeCurrentUserName(lua_State* L) {
  TString name;
  if (ScriptName(L, "ChangeCurrentUserName", &name)) ChangeCurrentUserName(name);
  return 0;
}

// ---- players -----------------------------------------------------------------------

void cProfileManager::DropNamelessPlayers() {
  // The indexes are collected before anything is deleted, since each deletion would shift the
  // records still to be looked at.
  std::vector<int> nameless;
  for (int user = 0; user < prefs_->GetUserCount(); ++user)
    if (prefs_->GetString(TString("name"), TString(), user).IsEmpty()) nameless.push_back(user);
  if (nameless.empty()) return;
  // A record without its name is what is left of a damaged player or one
  // written by hand: greeting it would show a nameless player with a part
  // of somebody's progress. The file as it was is kept before it goes.
  TString list;
  for (int user : nameless) list += TString::Format(list.IsEmpty() ? "%d" : ", %d", user);
  LogPrintf("profiles: the stored player record(s) %s have no name and are not players; they are left out",
            list);
  // This must come before the first deletion, or the copy would already lack records.
  prefs_->KeepCopyAside(TString("player records without a name are left out"));
  int current = prefs_->GetInt(TString("curuser"), -1, -1);
  // Going from the highest index down keeps the remaining ones right. With 1 and 3 nameless and
  // player 4 current, deleting 3 moves the current index to 3, and deleting 1 moves it to 2, still
  // the same player.
  for (auto it = nameless.rbegin(); it != nameless.rend(); ++it) {
    prefs_->DeleteUser(*it);
    if (current == *it)
      current = -1;
    else if (current > *it)
      --current;
  }
  // This is -1, no player, when the current record was itself one of those removed.
  prefs_->SetInt(TString("curuser"), current, -1, true);
}

int cProfileManager::GetNumUsers() const { return prefs_->GetUserCount(); }

// Gives an index from 0 to the count less one, or -1 for no player. The stored value is checked at
// each call and left as it is when wrong.
int cProfileManager::GetCurrentUser() const {
  const int user = prefs_->GetInt(TString("curuser"), -1, -1);
  if (user < -1 || user >= GetNumUsers()) {
    // Nothing could be loaded for it, and writes would make a nameless
    // player: no player is current.
    LogPrintf("profiles: the stored current player %d is not one of the %d players; none is current", user,
              GetNumUsers());
    return -1;
  }
  return user;
}

TString cProfileManager::GetUserName(int user) const {
  if (user < 0 || user >= GetNumUsers()) return TString();
  return prefs_->GetString(TString("name"), TString(), user);
}

int cProfileManager::Level(const char* key, int defaultValue, int user) const {
  // Clamping keeps a damaged or hand-edited level from giving the sound manager a volume outside
  // 0.0 to 1.0.
  return std::clamp(prefs_->GetInt(TString(key), defaultValue, user), 0, kLevelMax);
}

// Takes -1 to mean that no player is current. An index past the last player is ignored without a
// log line, one below -1 with one; both leave everything as it was.
void cProfileManager::SetCurrentUser(int user) {
  if (user >= GetNumUsers()) return;
  if (user < -1) {
    LogPrintf("profiles: player %d does not exist; the current player stays", user);
    return;
  }
  // Must come before "curuser" changes: SaveLoadedPlayer compares the loaded counters with the
  // current index, and after the change the old player's would no longer match and would be lost.
  SaveLoadedPlayer();
  // Stored before the steps below, because ApplyVolumes finds its player through GetCurrentUser.
  prefs_->SetInt(TString("curuser"), user, -1, true);
  LogPrintf("profiles: player %d is current", user);
  if (cContextManager* vars = cContextManager::GetInstance()) {
    // Listeners hear of the new player's values once, after the whole load.
    vars->SetNotify(false);
    vars->LoadUserData();
    vars->SetNotify(true);
    vars->SetPrefix(TString("current_"), false);
    vars->NotifyAll();
  }
  if (user >= 0) {
    // Score parameter 1 is the player's name and parameter 2 the name of the game mode.
    hiscores_->SetParameter(1, GetUserName(user));
    ApplyVolumes();
  } else {
    // No player: the name of one removed must not stay behind for scores.
    hiscores_->SetParameter(1, TString());
  }
  gameMode_ = 0;
  hiscores_->SetParameter(2, TString(kGameModeName));
  // Told of -1 too, so it also learns when no player is current.
  CWFacebook::TFacebookManager::GetInstance()->SetCurrentUser(user);
}

// Adds a record at the end, copies the volumes, and makes the new player current. Each refusal
// returns before that, so the current player stays.
void cProfileManager::CreateNewUser(const TString& name) {
  const TString stored = StoredPlayerName(name);
  if (stored.IsEmpty()) {
    LogWrite("profiles: a player without a name is not added");
    return;
  }
  if (OnlyBlanks(stored)) {
    LogWrite("profiles: a name of only blanks is no name; no player is added");
    return;
  }
  // The count is the first free index, and writing a name there is what creates the record.
  const int user = GetNumUsers();
  prefs_->SetString(TString("name"), stored, user, true);
  if (GetNumUsers() <= user) {
    // The preferences refused the name (logged there): settings stored now
    // would make a nameless player.
    LogPrintf("profiles: the new player's name could not be stored; no player is added");
    return;
  }
  // A new player starts with the volumes of the player current before.
  const int previous = GetCurrentUser();
  // With no current player, previous is -1 and the shared record is read, or the default where it
  // has no value.
  const int sound = prefs_->GetInt(TString("soundlevel"), kDefaultSoundLevel, previous);
  const int music = prefs_->GetInt(TString("musiclevel"), kDefaultMusicLevel, previous);
  const int ambient = prefs_->GetInt(TString("ambientlevel"), kDefaultAmbientLevel, previous);
  const int off = prefs_->GetInt(TString("soundoff"), 0, previous);
  prefs_->SetInt(TString("soundlevel"), sound, user, true);
  prefs_->SetInt(TString("musiclevel"), music, user, true);
  prefs_->SetInt(TString("ambientlevel"), ambient, user, true);
  prefs_->SetInt(TString("soundoff"), off, user, true);
  // Also saves the previous player's counters before the new player's values are loaded.
  SetCurrentUser(user);
  // Follows the switch, because it reads the levels of whoever is current.
  SaveFlashVolumes();
}

void cProfileManager::ChangeCurrentUserName(const TString& name) {
  const int user = GetCurrentUser();
  if (StoredPlayerName(name).IsEmpty() || OnlyBlanks(name)) {
    LogWrite("profiles: a player keeps their name: the new one is empty or only blanks");
    return;
  }
  // The scores below read the name back from the store, so they get the same shortened form as the
  // record.
  prefs_->SetString(TString("name"), StoredPlayerName(name), user, true);
  // Later scores go under the new name.
  if (user >= 0) hiscores_->SetParameter(1, GetUserName(user));
}

void cProfileManager::SaveLoadedPlayer() {
  cContextManager* vars = cContextManager::GetInstance();
  const int current = GetCurrentUser();
  // Nothing is written unless the loaded counters belong to the current player; otherwise one
  // player's values would land in another's record. DeleteUser relies on this after it has made
  // the context forget its user.
  if (!vars || current >= GetNumUsers() || !vars->HoldsUser(current)) return;
  // The player's counters since the last save go to their record before
  // another player's (or their own again) are loaded.
  vars->SavePersistent();
  vars->SaveItems();
}

void cProfileManager::DeleteUser(int user) {
  // Read before the deletion, after which the stored index may mean another player or none.
  const int current = GetCurrentUser();
  const bool removed = user >= 0 && user < GetNumUsers();
  if (removed) {
    // The players after the deleted one move down by one: the counters in
    // the store are saved while their index is right, then belong to nobody.
    SaveLoadedPlayer();
    // Without this, the SetCurrentUser call below would save the removed player's counters into
    // the record that took over the index.
    if (cContextManager* vars = cContextManager::GetInstance()) vars->ForgetLoadedUser();
    prefs_->DeleteUser(user);
    prefs_->Save();
  }
  // Removing another player keeps the current one (one place down when the
  // removed one stood before); the current player's own removal makes the
  // one before current, or the last one left.
  if (removed && current >= 0 && current != user) {
    // With players 0, 1 and 2 and 2 current, removing 0 makes 1 current, which is the same player
    // one place down. SetCurrentUser is needed even for an unchanged index, to load again the
    // counters forgotten above.
    SetCurrentUser(current > user ? current - 1 : current);
    return;
  }
  // Removing current player 2 of three makes 1 current; removing current player 0 of three makes 1
  // current, the last one left. Removing the only player gives -1, no player.
  SetCurrentUser(user - 1 >= 0 ? user - 1 : GetNumUsers() - 1);
}

// The current player's own name counts as in use too, so a rename to the same name gives true.
bool cProfileManager::IsNameInUse(const TString& name) const {
  // Two names that are stored alike are the same name.
  const TString stored = StoredPlayerName(name);
  for (int user = 0; user < GetNumUsers(); ++user)
    if (GetUserName(user) == stored) return true;
  return false;
}

// ---- display and sound -------------------------------------------------------------

bool cProfileManager::IsFullScreen() const {
  TPlatform* platform = TPlatform::GetInstance();
  return platform && platform->IsFullScreen();
}

void cProfileManager::StoreFullScreen() {
  // Records the mode the display is really in, in the shared record; without a platform that is 0.
  prefs_->SetInt(TString("fullscreen"), IsFullScreen() ? 1 : 0, -1, true);
}

bool cProfileManager::ToggleFullScreen() {
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) return false;
  const bool wanted = !platform->IsFullScreen();
  // The setting is stored only after the switch has worked, so a refused one leaves display and
  // preference in agreement.
  if (!platform->SetFullScreen(wanted)) return false;
  prefs_->SetInt(TString("fullscreen"), wanted ? 1 : 0, -1, true);
  return true;
}

void cProfileManager::ApplyVolumes() {
  TSoundManager* sound = TSoundManager::Get();
  // The levels stay in the preferences, so nothing is lost when there is no sound manager yet; a
  // later call applies them.
  if (!sound) return;
  const int user = GetCurrentUser();
  const float effects = static_cast<float>(Level("soundlevel", kDefaultSoundLevel, user)) / 1000.0f;
  sound->SetTypeVolume(kSoundTypeEffects, effects);
  // Sounds without a type follow the effects level.
  sound->SetTypeVolume(kSoundTypeUntyped, effects);
  sound->SetTypeVolume(kSoundTypeMusic,
                       static_cast<float>(Level("musiclevel", kDefaultMusicLevel, user)) / 1000.0f);
  sound->SetTypeVolume(kSoundTypeAmbient,
                       static_cast<float>(Level("ambientlevel", kDefaultAmbientLevel, user)) / 1000.0f);
  // Muting goes through the master volume alone, so the volumes per type are still in place when
  // sound comes back.
  sound->SetMasterVolume(prefs_->GetInt(TString("soundoff"), 0, user) != 0 ? 0.0f : 1.0f);
}

void cProfileManager::ToggleSoundMute() {
  const int user = GetCurrentUser();
  const int stored = prefs_->GetInt(TString("soundoff"), 0, user);
  if (stored != 0 && stored != 1)
    LogPrintf("profiles: player %d's stored sound switch %d is taken by its parity", user, stored);
  // The stored value's parity first: adding one to the largest integer
  // would overflow.
  const int off = (stored % 2 + 1) % 2;
  // The game state is told first, because GameMuted asks it below when the master volume is set.
  SetGameStateInt("mute", off);
  prefs_->SetInt(TString("soundoff"), off, user, true);
  if (TSoundManager* sound = TSoundManager::Get()) sound->SetMasterVolume(GameMuted() ? 0.0f : 1.0f);
}

void cProfileManager::InitDisplayAndSound() {
  // Full screen is the default when nothing is stored; a stored value other than 1 means a window.
  const bool fullScreen = prefs_->GetInt(TString("fullscreen"), 1, -1) == 1;
  if (TEngine* engine = TEngine::GetInstance())
    engine->InitDisplay(kScreenWidth, kScreenHeight, fullScreen);
  else if (TPlatform* platform = TPlatform::GetInstance())
    platform->InitDisplay(kScreenWidth, kScreenHeight, fullScreen);
  // Runs even when neither engine nor platform was there to open the display.
  ApplyVolumes();
}

// Writes the current player's volumes as percentages to a file and reloads it into the string
// table. FlashVolumePercent does the clamping, so the levels are read here as stored.
void cProfileManager::SaveFlashVolumes() {
  const int user = GetCurrentUser();
  int music = FlashVolumePercent(prefs_->GetInt(TString("musiclevel"), kDefaultMusicLevel, user));
  int effects = FlashVolumePercent(prefs_->GetInt(TString("soundlevel"), kDefaultSoundLevel, user));
  int voice = FlashVolumePercent(prefs_->GetInt(TString("volevel"), kDefaultVoiceLevel, user));
  if (GameMuted()) {
    // Only the written percentages become 0; the stored levels keep their values for when sound
    // returns.
    music = effects = voice = 0;
  } else if (const TString voiceOver = GetConfig(TString("voiceoveractive"));
             !voiceOver.IsEmpty() && voiceOver.ToInt() != 1) {
    // Reached only when "voiceoveractive" is set to something other than 1, such as "0"; with an
    // empty setting the voice keeps its level.
    voice = 0;
  }
  const TString text = FlashVolumeText(music, effects, voice);
  const TString path = ResolveFilePath(TString(kFlashVolumeFile), false);
  // An unresolved path, or one marked by either of these first characters, is refused before any
  // folder is created.
  if (path.IsEmpty() || path.CharAt(0) == '@' || path.CharAt(0) == '&') {
    LogPrintf("profiles: %s cannot be written", kFlashVolumeFile);
    return;
  }
  CreateFoldersForFile(path);
  std::string error;
  if (!sys::ReplaceFileAtomically(path.CStr(), text.CStr(), text.Length(), &error)) {
    LogPrintf("profiles: %s not written: %s", kFlashVolumeFile, error.c_str());
    return;
  }
  // Reached only after a successful write, so a failed one leaves the string table with the values
  // it had.
  if (TStringTable* strings = GetStringTable()) strings->Load(TString(kFlashVolumeFile));
}

// ---- menus and scores --------------------------------------------------------------

void cProfileManager::SetCurrentGameMode(int mode) {
  // Mode 0 is the only one accepted; another number leaves the mode and the score parameter alone.
  if (mode != 0) return;
  gameMode_ = 0;
  hiscores_->SetParameter(2, TString(kGameModeName));
}

void cProfileManager::QuitToMainMenu() {
  TWindowManager* windows = TWindowManager::GetInstance();
  if (!windows) return;
  // Pops modal windows until the top one has no parent or none is left. The top is fetched again
  // each round, since a pop may change more than one entry of the stack.
  for (TWindow* top = windows->GetTopModal(); top && top->GetParent(); top = windows->GetTopModal()) {
    const size_t before = windows->GetModalStack().size();
    // A window without a name is popped by its id text instead.
    windows->DoPopModal(top->GetName().IsEmpty() ? top->GetIdString() : top->GetName());
    if (windows->GetModalStack().size() >= before) {
      // The pop left the stack as high as it was (the same window on top, or
      // one pushed in its place): popping on would never end.
      LogPrintf("profiles: QuitToMainMenu could not pop \"%s\"; stopped", top->GetName());
      return;
    }
  }
}

void cProfileManager::LogHighScore(int score, bool medal1, bool medal2) {
  // Set before the player check, so the last score is available to the game even when it is not
  // kept.
  SetGameStateInt("LastGameHiScore", score);
  if (GetCurrentUser() < 0) {
    LogPrintf("profiles: no player is current; the score %d and its medals are not kept", score);
    return;
  }
  hiscores_->LogScore(score, true, TString());
  if (medal1) hiscores_->AddMedal(TString(kMedalNames[0]), false, TString(kMedalGameData));
  if (medal2) hiscores_->AddMedal(TString(kMedalNames[1]), true, TString(kMedalGameData));
}

int cProfileManager::NumMedalsToSubmit() const { return hiscores_->GetNumMedalsToSubmit(); }

int cProfileManager::NumEarnedMedals() const { return hiscores_->GetNumEarnedMedals(); }

// The medal getters share one pattern: GetMedal gets a pointer for the wanted field and null for
// the others, and a false result becomes an empty text, or -1 in GetMedalType.
TString cProfileManager::GetMedalName(int index) const {
  TString name;
  return hiscores_->GetMedal(index, &name, nullptr, nullptr, nullptr) ? name : TString();
}

int cProfileManager::GetMedalType(int index) const {
  bool perMode = false;
  if (!hiscores_->GetMedal(index, nullptr, &perMode, nullptr, nullptr)) return -1;
  // Scripts get 1 for a medal per mode and 0 for another, which leaves -1 free to mean that there
  // is no such medal.
  return perMode ? 1 : 0;
}

TString cProfileManager::GetMedalGameMode(int index) const {
  TString mode;
  return hiscores_->GetMedal(index, nullptr, nullptr, &mode, nullptr) ? mode : TString();
}

TString cProfileManager::GetMedalGameData(int index) const {
  TString data;
  return hiscores_->GetMedal(index, nullptr, nullptr, nullptr, &data) ? data : TString();
}

TString cProfileManager::GetLKGameModeName(int index) const {
  // Index 0 matches the single mode that SetCurrentGameMode accepts.
  return index == 0 ? TString(kGameModeName) : TString();
}

TString cProfileManager::GetLKMedalName(int index) const {
  // The bounds check comes before the array access, so a script may count upwards until it gets an
  // empty name.
  return index >= 0 && index < 2 ? TString(kMedalNames[index]) : TString();
}

bool cProfileManager::IsPreRelease() const { return IsEnabled(TString("prerelease")); }
