// The settings store and the keys that act when set.
#include "engine/core/settings.h"

#include <cmath>

#include "engine/core/cipher.h"
#include "engine/core/log.h"

const char* const kSettingKeys[] = {
    kSettingCheatMode,
    kSettingDownloadUrl,
    kSettingComputerId,
    kSettingForeglance,
    kSettingPostMetrics,
    kSettingInstallKey,
    kSettingBuildTag,
    kSettingGameName,
    kSettingPublisher,
    kSettingVersion,
    kSettingEncryptionKey,
    kSettingHiscoreLocal,
    kSettingHiscoreAnon,
    kSettingFlashMajorVersion,
    kSettingHitTestChildren,
    kSettingFixButtonMask,
    kSettingAnimatedParticles,
    kSettingVSync,
    kSettingMonitorFrequency,
    kSettingTextSpriteRender,
    kSettingUtf8Mode,
    kSettingAutoMergeMask,
    kSettingOverlayMouse,
    kSettingVerboseDebug,
    kSettingGameHandle,
    kSettingGameModeName,
    kSettingGameMedalName,
    kSettingFpuPrecision,
    kSettingKeepOggUncompressed,
    kSettingSoftwareTextureCulling,
    kSettingLargeVramUsage,
    kSettingTextGraphicFixCentering,
};
// Counted from the array, so a key added to the table needs no second edit here.
const int kSettingKeyCount = static_cast<int>(sizeof(kSettingKeys) / sizeof(kSettingKeys[0]));

namespace {

using SettingsMap = std::map<TString, TString, TStringLess>;

// Built on first use, so that static objects may store settings before main.
SettingsMap& Store() {
  static SettingsMap* store = new SettingsMap;  // outlives every static reader
  return *store;
}

bool gLegacyLineWrap = false;
const TPlatformSettingHooks* gHooks = nullptr;

bool KeyIs(const TString& key, const char* name) { return key.Compare(TString(name)) == 0; }

}  // namespace

// The value is stored first because UpdateCheatMode reads the code and the key back from the
// store. Storing "computerid" recomputes nothing, so it has to be there before the code or the key
// is set.
void SetConfig(const TString& key, const TString& value) {
  Store()[key] = value;
  if (KeyIs(key, kSettingEncryptionKey) || KeyIs(key, kSettingCheatCode)) UpdateCheatMode();
  if (KeyIs(key, kSettingLegacyLineWrap)) gLegacyLineWrap = true;
  if (gHooks) ApplyPlatformSetting(key, value);
}

// Looks up with find, not [], so that asking for an absent key does not create it and change what
// HasConfig says.
TString GetConfig(const TString& key, const TString& defaultValue) {
  const SettingsMap& store = Store();
  const auto found = store.find(key);
  return found != store.end() ? found->second : defaultValue;
}

bool IsEnabled(const TString& key) { return GetConfig(key, TString()).ToInt() != 0; }

bool HasConfig(const TString& key) { return Store().count(key) != 0; }

bool gDevelopmentKeyLogged = false;

// The legacy line-wrap flag and the registered hooks live outside the map and keep their values.
void ClearSettings() {
  Store().clear();
  gDevelopmentKeyLogged = false;
}

std::map<TString, TString, TStringLess> GetAllSettings() { return Store(); }

TString GetEncryptionKey() {
  const TString key = GetConfig(kSettingEncryptionKey, TString());
  return key.IsEmpty() ? TString(kDevelopmentEncryptionKey) : key;
}

// One flag serves all readers, so the log names just the first of them; ClearSettings rearms it.
TString GetEncryptionKeyFor(const char* reader) {
  const TString key = GetConfig(kSettingEncryptionKey, TString());
  if (!key.IsEmpty()) return key;
  if (!gDevelopmentKeyLogged) {
    gDevelopmentKeyLogged = true;
    LogPrintf(
        "No encryption key set (setting \"%s\"): %s and the rest of the player data use the "
        "development key; a release sets its own",
        kSettingEncryptionKey, reader);
  }
  return TString(kDevelopmentEncryptionKey);
}

void UpdateCheatMode() {
  SettingsMap& store = Store();
  const TString code = store[TString(kSettingCheatCode)];
  const TString key = store[TString(kSettingEncryptionKey)];
  // Without a code, "cheatmode" keeps whatever value it has.
  if (code.IsEmpty()) return;
  TCipher cipher(key.IsEmpty() ? TString(kDevelopmentEncryptionKey) : key);
  const TString deciphered = cipher.DecryptString(code);
  const TString computerId = store[TString(kSettingComputerId)];
  // An undecipherable code gives the empty text, which must never match an
  // empty computer id.
  const bool match = !deciphered.IsEmpty() && deciphered == computerId;
  // Written straight into the map, not through SetConfig, so no key action runs for it.
  store[TString(kSettingCheatMode)] = TString(match ? "1" : "0");
}

bool GetLegacyLineWrap() { return gLegacyLineWrap; }

void SetLegacyLineWrap(bool on) { gLegacyLineWrap = on; }

// Settings stored before this call are not replayed to the new hooks. The structure must outlive
// its registration, since only its address is kept.
void SetPlatformSettingHooks(const TPlatformSettingHooks* hooks) { gHooks = hooks; }

void ApplyPlatformSetting(const TString& key, const TString& value) {
  // Covers "memorymax" too, although that key calls no hook: without registered hooks its value is
  // stored and the log's limit is left alone here.
  if (!gHooks) return;
  if (KeyIs(key, kSettingVSync)) {
    // The text is read as a number, so "1" turns vsync on and "yes", which has no digits, turns it
    // off.
    if (gHooks->setVSync) gHooks->setVSync(value.ToInt() != 0);
  } else if (KeyIs(key, kSettingMemoryMax)) {
    const int limit = value.ToInt();
    // Only negative values stop here; 0 is passed on as the limit.
    if (limit < 0) {
      LogPrintf("Setting memorymax: %d is below 0; the memory limit stays %d", limit, GetMemoryLimit());
      return;
    }
    SetLogMemoryLimit(limit);
  } else if (KeyIs(key, kSettingViewportScale)) {
    // Positions are divided by the scale, so it must be a positive number.
    const float scale = value.ToFloat();
    // Negated because NaN fails every ordering comparison: NaN, 0 and negatives are caught by the
    // first test, and isfinite rejects infinity.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
      LogPrintf("Setting viewportscale: \"%s\" is not a positive number; the view scale is unchanged", value);
      return;
    }
    if (gHooks->setViewScaleX) gHooks->setViewScaleX(scale);
  }
}
