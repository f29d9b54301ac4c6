// cProfileManager: the players' profiles. It owns the per-user preferences
// ("user:prefs.dat") and the local high scores and medals, keeps the current
// player ("curuser" in the shared block), creates, renames and deletes
// players, applies each player's volumes, writes the volume file of the
// embedded movies ("user:flashvolume.xml") and offers all of it to the
// scripts. Main thread only.
//
// Player indices run from 0 to the number of players - 1; -1 addresses the
// shared block (no player). Per player: "name", "soundlevel" (750),
// "musiclevel" (600), "ambientlevel" (750), "volevel" (750), levels 0 to
// 1000, and "soundoff" (0); shared: "curuser" (-1) and "fullscreen" (1).
//
// While it lives the preferences feed the game variables' records and the
// sound effects' volume, and the script globals "ToggleFullScreen",
// "ToggleSoundMute", "SetCurrentGameMode", "GetNumUsers", "CreateNewUser",
// "SetCurrentUser", "ChangeCurrentUserName", "DeleteUser", "IsNameInUse",
// "QuitToMainMenu", "LogHighScore", "NumMedalsToSubmit", "NumEarnedMedals",
// "GetMedalName", "GetMedalType", "GetMedalGameMode", "GetMedalGameData",
// "GetLKGameModeName", "GetLKMedalName" and "IsPreRelease" reach it.
//
// Bad input: a stored "curuser" outside -1 .. count - 1 reads as -1 (logged);
// stored levels outside 0 .. 1000 are taken at the nearer end; a stored
// "soundoff" of any size toggles by its parity. A player name is stored as
// StoredPlayerName gives it (a longer one shortened, logged); a name from
// the scripts holding a zero byte is refused (logged), as the profiles
// would otherwise see it cut short, as is an empty name. Without a current
// player no score or medal is kept (logged), so none lands under a removed
// player's name. A stored player record without a name (what a damaged file
// left, or one written by hand) is not a player: such records are left out
// when the preferences are loaded (logged, the file as it was kept aside
// first), and the current player follows its record.
#pragma once

#include <memory>

#include "engine/core/tstring.h"

class TLkHiscores;
class TLuaBindingScope;
class TPrefs;
struct lua_State;

// Sound types the volumes address.
inline constexpr int kSoundTypeEffects = 1000;
inline constexpr int kSoundTypeUntyped = 0;
inline constexpr int kSoundTypeMusic = 1001;
inline constexpr int kSoundTypeAmbient = 1002;

// The game's name table: the game mode, then the two medals.
inline constexpr const char* kGameModeName = "story";
inline constexpr const char* kMedalNames[2] = {"cobbleway_medal1", "cobbleway_medal2"};
// The game data every medal carries.
inline constexpr const char* kMedalGameData = "12345";

// The volume file of embedded movies.
inline constexpr const char* kFlashVolumeFile = "user:flashvolume.xml";

// The percentage the volume file holds for a level: 100 x (L / 1000)^3 in
// single precision, truncated; the level is taken into 0 .. 1000 first.
int FlashVolumePercent(int level);
// The volume file's text for the three percentages (music, sound effects,
// voice).
TString FlashVolumeText(int music, int effects, int voice);

// The longest player name in bytes: the score tables show names of up to
// 63 bytes whole.
inline constexpr int kPlayerNameMaxBytes = 63;
// The name as a player is stored under it: cut to kPlayerNameMaxBytes on a
// UTF-8 character boundary (logged).
TString StoredPlayerName(const TString& name);

// Whether the social overlay holds the game paused (the garden screen does
// not pause itself for lost activation meanwhile).
bool IsFacebookOverrideActive();
void SetFacebookOverrideActive(bool active);

class cProfileManager {
 public:
  // Deletes an existing instance (saving its files) and makes a new one:
  // binds the script functions, loads the preferences and the high scores,
  // and makes the preferences the game variables' and the sound effects'.
  static cProfileManager* Create();
  // Saves the preferences, then deletes the instance; nothing without one.
  static void Destroy();
  // The instance or null.
  static cProfileManager* GetInstance();

  ~cProfileManager();
  cProfileManager(const cProfileManager&) = delete;
  cProfileManager& operator=(const cProfileManager&) = delete;

  TPrefs* GetPrefs() const { return prefs_.get(); }
  TLkHiscores* GetHiscores() const { return hiscores_.get(); }

  // ---- offered to the scripts ----
  // Switches to the opposite display mode; false (nothing stored) when the
  // platform refuses.
  bool ToggleFullScreen();
  void ToggleSoundMute();
  // Only mode 0 has an effect.
  void SetCurrentGameMode(int mode);
  int GetNumUsers() const;
  // A name that is empty or only blanks adds no player (logged).
  void CreateNewUser(const TString& name);
  // Makes the player current: stores "curuser", reloads the game variables
  // (listeners told afterwards), gives the high scores the player's name
  // and applies the volumes, then the game mode and the social user.
  // Indices below -1 or from the count up are ignored.
  void SetCurrentUser(int user);
  void ChangeCurrentUserName(const TString& name);
  // Removing a player who is not the current one keeps the current player;
  // removing the current one makes the one before current, or the last one
  // left (none when no player is left).
  void DeleteUser(int user);
  bool IsNameInUse(const TString& name) const;
  // Pops the modal windows above the root.
  void QuitToMainMenu();
  void LogHighScore(int score, bool medal1, bool medal2);
  int NumMedalsToSubmit() const;
  int NumEarnedMedals() const;
  TString GetMedalName(int index) const;
  // 0 once per game, 1 once per game mode, -1 for an index out of range.
  int GetMedalType(int index) const;
  TString GetMedalGameMode(int index) const;
  TString GetMedalGameData(int index) const;
  TString GetLKGameModeName(int index) const;
  TString GetLKMedalName(int index) const;
  bool IsPreRelease() const;

  // ---- not offered to the scripts ----
  // The current player, -1 when there is none (or the stored one is not a
  // player).
  int GetCurrentUser() const;
  TString GetUserName(int user) const;
  TString GetCurrentUserName() const { return GetUserName(GetCurrentUser()); }
  bool IsFullScreen() const;
  // Stores the platform's display mode as "fullscreen" in the shared block.
  void StoreFullScreen();
  // The current player's levels and mute switch to the sound manager.
  void ApplyVolumes();
  // The 1024 x 768 display, full screen unless "fullscreen" is 0, then the
  // volumes.
  void InitDisplayAndSound();
  // Writes "user:flashvolume.xml" (replacing it whole) and loads it into
  // the string table.
  void SaveFlashVolumes();
  // -1 until a mode is set; then 0.
  int GetCurrentGameMode() const { return gameMode_; }

 private:
  // Saves the independent counters of the current player when the store
  // holds theirs.
  void SaveLoadedPlayer();
  // Leaves out the stored player records without a name.
  void DropNamelessPlayers();
  cProfileManager();
  // A level of the player, taken into 0 .. 1000.
  int Level(const char* key, int defaultValue, int user) const;
  void BindScriptFunctions();
  // "CreateNewUser" and "ChangeCurrentUserName" as the scripts call them.
  int ScriptCreateNewUser(lua_State* L);
  int ScriptChangeCurrentUserName(lua_State* L);

  std::unique_ptr<TLuaBindingScope> bindings_;
  std::unique_ptr<TPrefs> prefs_;
  std::unique_ptr<TLkHiscores> hiscores_;
  int gameMode_ = -1;
};
