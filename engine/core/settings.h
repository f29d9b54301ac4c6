// The settings store: the process-wide table of named configuration values.
//
// Values are text; numbers are decimal text; "1" means on. The store exists
// before any other code runs (the game writes its fixed settings before the
// engine starts) and is emptied when the platform shuts down. Main thread
// only. A few keys act when set:
//   "encryptionkey", "cheatcode"  recompute "cheatmode" (UpdateCheatMode)
//   "legacylinewrap"              switches the legacy line-wrap rule on, whatever the value
//   "vsync"                       reaches the display (once the platform and the display exist)
//   "memorymax"                   sets the log's memory limit (once the platform exists);
//                                 a value below 0 is ignored with a log line
//   "viewportscale"               sets the platform's horizontal view scale (once the platform
//                                 exists); a value that is not a positive number is ignored
//                                 with a log line
#pragma once

#include <functional>
#include <map>

#include "engine/core/tstring.h"

// The well-known settings keys.
inline constexpr const char* kSettingCheatMode = "cheatmode";
inline constexpr const char* kSettingCheatCode = "cheatcode";
inline constexpr const char* kSettingDownloadUrl = "downloadurl";
inline constexpr const char* kSettingComputerId = "computerid";
inline constexpr const char* kSettingForeglance = "foreglance";
inline constexpr const char* kSettingPostMetrics = "postmetrics";
inline constexpr const char* kSettingInstallKey = "installkey";
inline constexpr const char* kSettingBuildTag = "buildtag";
inline constexpr const char* kSettingGameName = "gamename";
inline constexpr const char* kSettingPublisher = "publisher";
inline constexpr const char* kSettingVersion = "version";
inline constexpr const char* kSettingEncryptionKey = "encryptionkey";
inline constexpr const char* kSettingHiscoreLocal = "hiscorelocal";
inline constexpr const char* kSettingHiscoreAnon = "hiscoreanon";
inline constexpr const char* kSettingFlashMajorVersion = "flashmajorversion";
inline constexpr const char* kSettingHitTestChildren = "hittestchildren";
inline constexpr const char* kSettingFixButtonMask = "fixbuttonmask";
inline constexpr const char* kSettingAnimatedParticles = "animatedparticles";
inline constexpr const char* kSettingVSync = "vsync";
inline constexpr const char* kSettingMonitorFrequency = "monitorfrequency";
inline constexpr const char* kSettingTextSpriteRender = "textspriterender";
inline constexpr const char* kSettingUtf8Mode = "utf8mode";
inline constexpr const char* kSettingAutoMergeMask = "automergemask";
inline constexpr const char* kSettingOverlayMouse = "overlaymouse";
inline constexpr const char* kSettingVerboseDebug = "verbosedebug";
inline constexpr const char* kSettingGameHandle = "lkgamehandle";
inline constexpr const char* kSettingGameModeName = "lkgamemodename";
inline constexpr const char* kSettingGameMedalName = "lkgamemedalname";
inline constexpr const char* kSettingFpuPrecision = "fpuprecision";
inline constexpr const char* kSettingKeepOggUncompressed = "keepogguncompressed";
inline constexpr const char* kSettingSoftwareTextureCulling = "softwaretextureculling";
inline constexpr const char* kSettingLargeVramUsage = "largevramusage";
inline constexpr const char* kSettingTextGraphicFixCentering = "textgraphicfixcentering";
inline constexpr const char* kSettingLegacyLineWrap = "legacylinewrap";
inline constexpr const char* kSettingMemoryMax = "memorymax";
inline constexpr const char* kSettingViewportScale = "viewportscale";

// The key table through which the engine names its well-known settings.
extern const char* const kSettingKeys[];
extern const int kSettingKeyCount;

// The development key of the user-data cipher, used only while the setting
// "encryptionkey" is absent or empty. A release sets its own key through
// the settings (never compiled in); the key is never logged.
inline constexpr const char* kDevelopmentEncryptionKey = "ThornmereDev";

// The publisher folder used when the setting "publisher" is absent.
inline constexpr const char* kDefaultPublisher = "Larkspan";

// Stores value under key (replacing an old value), then runs the key's action.
void SetConfig(const TString& key, const TString& value);
// The stored value (also when empty), else the default.
TString GetConfig(const TString& key, const TString& defaultValue = TString());
// The value read as a decimal integer (leading blanks, an optional sign, the
// leading digits; none = 0) is non-zero: "1", "2", " 1", "1abc", "-1" are on;
// "", "0", "yes", "true" are off.
bool IsEnabled(const TString& key);
// True when the key is stored (even with an empty value).
bool HasConfig(const TString& key);
// Empties the store (platform shutdown; tests).
void ClearSettings();
// A copy of the whole store, in key order.
std::map<TString, TString, TStringLess> GetAllSettings();

// Recomputes "cheatmode": when "cheatcode" is not empty, it is deciphered
// with the user-data key; "cheatmode" becomes "1" when the result equals
// "computerid" (and is not empty), else "0". Reading creates absent
// "cheatcode", "encryptionkey" and "computerid" entries with empty values.
void UpdateCheatMode();

// The key text of the user-data cipher: "encryptionkey", or the development
// key while that is absent or empty.
TString GetEncryptionKey();
// The same for a reader of enciphered player data (named in the log): the
// first such reader of a run without the setting says in the log that the
// development key is in use (once, until the settings are emptied).
TString GetEncryptionKeyFor(const char* reader);

// The legacy line-wrap flag (0 until "legacylinewrap" is first set).
bool GetLegacyLineWrap();
void SetLegacyLineWrap(bool on);

// The platform's side of the keys that act when set. The platform registers
// its hooks once it exists (and removes them at shutdown); until then those
// keys are only stored. A hook left empty ignores its key.
struct TPlatformSettingHooks {
  // Set while a display handler exists: vsync on or off.
  std::function<void(bool on)> setVSync;
  // The platform's horizontal view scale.
  std::function<void(float scale)> setViewScaleX;
};
// Registers the hooks (nullptr: no platform). The store keeps the pointer.
void SetPlatformSettingHooks(const TPlatformSettingHooks* hooks);

// The platform's reaction to a setting ("vsync", "memorymax",
// "viewportscale", first match); SetConfig calls it once the platform exists.
void ApplyPlatformSetting(const TString& key, const TString& value);
