/*
 * Checks the process-wide settings store: what is read back for stored, empty and absent keys,
 * which keys act the moment they are set, and how cheat mode follows from the computer id, the key
 * and the cheat code. The store and the platform hooks are global, so the fixture resets them
 * before and after every test. Valid cheat codes come from a Python cipher rather than from the
 * engine's own, and the test that needs them is skipped when Python cannot supply them. Messages
 * and the absence of secrets are checked through the captured log.
 */
#include "engine/core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/cipher.h"
#include "engine/core/log.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

namespace fs = std::filesystem;

class Settings : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // The line wrap rule is switched off here so that a test can see a setting switch it on. A
  // failed assertion in SetUp keeps the test body from running, so LogText() is not consulted
  // without a log.
  void SetUp() override {
    ClearSettings();
    SetLegacyLineWrap(false);
    SetPlatformSettingHooks(nullptr);
    ASSERT_TRUE(LogStarted());
  }
  void TearDown() override {
    // Hooks set by a test capture its local variables by reference. Those are gone by now, so the
    // global registration must not outlive the test.
    SetPlatformSettingHooks(nullptr);
    ClearSettings();
  }
};

// Cheat codes made by Python (pycryptodome or cryptography): the computer id
// enciphered under the key text, as Base64.
std::vector<std::string> PythonCheatCodes(const std::vector<std::pair<std::string, std::string>>& keyAndId) {
  std::string input;
  // The script splits every line at white space, so a key or id that is empty or contains a blank
  // would break the pair.
  for (const auto& [key, id] : keyAndId) input += key + " " + id + "\n";
  // Filler and suffix are taken from the engine's constants so both sides build the same key: the
  // text is filled up or cut to 12 characters unless it has 12, then its first nine plus the
  // suffix are decoded as Base64. Padding adds 1 to 8 bytes, each holding the number added; a
  // 16-character id gets eight, making 24 bytes or 32 Base64 characters.
  const std::string script = std::string(R"(
import sys, base64
FILLER, SUFFIX = ')") + kCipherKeyFiller +
                             "', '" + kCipherKeySuffix + R"('
def encrypt(key, data):
    try:
        from Cryptodome.Cipher import Blowfish
        return Blowfish.new(key, Blowfish.MODE_ECB).encrypt(data)
    except ImportError:
        import warnings
        warnings.simplefilter('ignore')
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        return Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor().update(data)
for line in open(sys.argv[1]):
    key_text, computer_id = line.split()
    if len(key_text) != 12:
        key_text = (key_text + FILLER * 12)[:12]
    key = base64.b64decode(key_text[:9] + SUFFIX)
    data = computer_id.encode()
    pad = 8 - len(data) % 8
    print(base64.b64encode(encrypt(key, data + bytes([pad]) * pad)).decode())
)";
  std::vector<std::string> codes;
  // An empty result stands for "no codes available", whether a library is absent or the script
  // fails; the caller recognises it by the size.
  if (!thornmere_test::HavePython("Cryptodome") && !thornmere_test::HavePython("cryptography")) return codes;
  const auto output = thornmere_test::RunPython(script, input);
  if (!output) return codes;
  std::istringstream lines(*output);
  std::string code;
  while (lines >> code) codes.push_back(code);
  return codes;
}

}  // namespace

TEST_F(Settings, GetConfigReturnsStoredValueEvenWhenEmpty) {
  EXPECT_STREQ(GetConfig("absent", "fallback").CStr(), "fallback");
  EXPECT_FALSE(HasConfig("absent"));
  // An empty string counts as a value, so the fallback no longer applies once the key exists.
  SetConfig("absent", "");
  EXPECT_STREQ(GetConfig("absent", "fallback").CStr(), "");
  EXPECT_TRUE(HasConfig("absent"));
  SetConfig("absent", "two");
  EXPECT_STREQ(GetConfig("absent", "fallback").CStr(), "two");
  ClearSettings();
  EXPECT_STREQ(GetConfig("absent", "fallback").CStr(), "fallback");
}

TEST_F(Settings, IsEnabledReadsTheLeadingNumber) {
  // The value counts as a number read from the front, after blanks and one sign, and is on when
  // that number is not zero. "0x1" stops at the x and gives 0; " - 1" has a blank after the sign
  // and gives no number at all.
  const std::pair<const char*, bool> cases[] = {
      {"1", true},     {"2", true},   {"1abc", true}, {"  1", true},   {"-1", true},
      {"+3", true},    {"\t7", true}, {"0", false},   {"", false},     {"yes", false},
      {"true", false}, {"00", false}, {"0x1", false}, {" - 1", false}, {"abc1", false},
  };
  for (const auto& [value, enabled] : cases) {
    SetConfig("flag", value);
    EXPECT_EQ(IsEnabled("flag"), enabled) << "'" << value << "'";
  }
  EXPECT_FALSE(IsEnabled("never-set"));
}

TEST_F(Settings, KeysThatActWhenSet) {
  // These counts run on through the whole table and are not reset between cases.
  struct Seen {
    int vsyncCalls = 0;
    bool vsync = false;
    int scaleCalls = 0;
    float scale = 1.0f;
  } seen;
  TPlatformSettingHooks hooks;
  hooks.setVSync = [&seen](bool on) {
    ++seen.vsyncCalls;
    seen.vsync = on;
  };
  hooks.setViewScaleX = [&seen](float scale) {
    ++seen.scaleCalls;
    seen.scale = scale;
  };

  // The order of the cases matters. "vsync abc" expects a second call because "vsync 1" made the
  // first, and "memorymax -3" expects the limit of 5 left by the case before it.
  struct Case {
    const char* what;
    bool platform;  // hooks registered, as once the platform exists
    const char* key;
    const char* value;
    std::function<bool()> check;
  };
  const Case cases[] = {
      {"legacylinewrap 0 still switches the rule on", false, "legacylinewrap", "0",
       [] { return GetLegacyLineWrap(); }},
      {"encryptionkey creates an empty cheatcode", false, "encryptionkey", "Abc123Def456",
       [] {
         // The "default" fallback tells an empty stored value from a missing one: if "cheatcode"
         // had not been created, the result would not be empty. Cheat mode must stay undecided
         // while there is no code.
         return HasConfig("cheatcode") && GetConfig("cheatcode", "default").IsEmpty() &&
                !HasConfig("cheatmode");
       }},
      {"cheatcode creates an empty encryptionkey", false, "cheatcode", "X",
       [] { return HasConfig("encryptionkey") && GetConfig("encryptionkey", "x").IsEmpty(); }},
      {"vsync before the platform is only stored", false, "vsync", "1",
       [&] { return seen.vsyncCalls == 0 && IsEnabled("vsync"); }},
      {"vsync 1 reaches the display", true, "vsync", "1", [&] { return seen.vsyncCalls == 1 && seen.vsync; }},
      {"vsync abc turns it off", true, "vsync", "abc", [&] { return seen.vsyncCalls == 2 && !seen.vsync; }},
      {"viewportscale before the platform is only stored", false, "viewportscale", "0.25",
       [&] { return seen.scaleCalls == 0; }},
      {"viewportscale 0.5", true, "viewportscale", "0.5",
       [&] { return seen.scaleCalls == 1 && seen.scale == 0.5f; }},
      {"viewportscale without a number is ignored", true, "viewportscale", "wide",
       [&] { return seen.scaleCalls == 1 && seen.scale == 0.5f; }},
      {"viewportscale 0 is ignored", true, "viewportscale", "0", [&] { return seen.scaleCalls == 1; }},
      {"viewportscale -2 is ignored", true, "viewportscale", "-2", [&] { return seen.scaleCalls == 1; }},
      {"memorymax before the platform is only stored", false, "memorymax", "777",
       [] { return GetMemoryLimit() != 777; }},
      {"memorymax sets the memory limit", true, "memorymax", "100000000",
       [] { return GetMemoryLimit() == 100000000; }},
      {"memorymax keeps the log going", true, "memorymax", "5",
       [this] {
         // Even a limit of 5, far below what is in use, must leave the log file open under its
         // usual path.
         return GetMemoryLimit() == 5 && GetLogFilePath() == TString((LogFolder() / "logfile.txt").c_str());
       }},
      {"memorymax below 0 is ignored", true, "memorymax", "-3", [] { return GetMemoryLimit() == 5; }},
      {"other keys do nothing", true, "texturememorymax", "1",
       [&] { return seen.vsyncCalls == 2 && seen.scaleCalls == 1 && GetMemoryLimit() == 5; }},
  };
  for (const Case& c : cases) {
    // This empties the store only; the hook counts and the memory limit carry over to the next
    // case.
    ClearSettings();
    SetPlatformSettingHooks(c.platform ? &hooks : nullptr);
    SetConfig(c.key, c.value);
    // The text is stored as given even when its action is refused, so "wide" can still be read
    // back.
    EXPECT_STREQ(GetConfig(c.key, "missing").CStr(), c.value) << c.what;
    EXPECT_TRUE(c.check()) << c.what;
  }
  // Each ignored value is named in the log.
  for (const char* line : {"viewportscale: \"wide\" is not a positive number", "viewportscale: \"0\" is not",
                           "viewportscale: \"-2\" is not", "memorymax: -3 is below 0"}) {
    EXPECT_NE(LogText().find(line), std::string::npos) << line;
  }
}

TEST_F(Settings, StoreIsOrderedByKey) {
  SetConfig("zeta", "1");
  SetConfig("alpha", "2");
  SetConfig("Beta", "3");
  std::string order;
  // The keys go in as zeta, alpha, Beta, so neither insertion order nor a comparison that ignores
  // case would give the expected string.
  for (const auto& [key, value] : GetAllSettings()) order += std::string(key.CStr()) + ",";
  EXPECT_EQ(order, "Beta,alpha,zeta,");  // unsigned bytes: upper case first
}

// A cheat code made by an independent implementation turns cheat mode on
// for the computer it was made for, whichever of the two is set first.
TEST_F(Settings, CheatCodeFromIndependentCipherTurnsCheatModeOn) {
  const std::string key = "Xy7Pq2Lm9Zt4";
  const std::string id = "ABCDEFGH23456789";
  // In order: the right code, a code for another computer under the same key, and a code for this
  // computer under the development key.
  const auto codes =
      PythonCheatCodes({{key, id}, {key, "ZZZZZZZZZZZZZZZZ"}, {kDevelopmentEncryptionKey, id}});
  if (codes.size() != 3) GTEST_SKIP() << "no /usr/bin/python3 with pycryptodome or cryptography";

  // The computer id is stored first in each round so that it is there when the deciphered code is
  // compared with it.
  SetConfig("computerid", id.c_str());
  SetConfig("encryptionkey", key.c_str());
  SetConfig("cheatcode", codes[0].c_str());
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");

  // Code first, key second.
  ClearSettings();
  SetConfig("computerid", id.c_str());
  SetConfig("cheatcode", codes[0].c_str());
  SetConfig("encryptionkey", key.c_str());
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");

  // A code made for another computer.
  SetConfig("cheatcode", codes[1].c_str());
  // Key and id are unchanged from the round before, so this also shows that cheat mode is decided
  // again for a new code and does not stay on.
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");

  // Without "encryptionkey" the development key deciphers.
  ClearSettings();
  SetConfig("computerid", id.c_str());
  // Setting the code also creates an empty "encryptionkey", which GetEncryptionKey treats like a
  // missing one.
  SetConfig("cheatcode", codes[2].c_str());
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "1");
  EXPECT_STREQ(GetEncryptionKey().CStr(), kDevelopmentEncryptionKey);

  // The key and the code never reach the log.
  const std::string log = LogText();
  // The captured text covers all the rounds above, so both keys have been in use by the time it is
  // searched.
  EXPECT_EQ(log.find(key), std::string::npos);
  EXPECT_EQ(log.find(kDevelopmentEncryptionKey), std::string::npos);
}

TEST_F(Settings, BrokenCheatCodeLeavesCheatModeOff) {
  // No computer id stored, and a code that deciphers to nothing: the empty
  // result must not count as a match.
  SetConfig("encryptionkey", "Xy7Pq2Lm9Zt4");
  // Five Base64 characters hold three whole bytes, less than one 8-byte cipher block.
  SetConfig("cheatcode", "AAAAA");
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
  EXPECT_NE(LogText().find("ERROR: TCipher::Decrypt:"), std::string::npos);

  // A code of whole blocks that deciphers to garbage.
  SetConfig("computerid", "ABCDEFGH23456789");
  // These 24 characters stand for 16 bytes, two full blocks, so the length gives no reason to
  // reject them and the deciphered content has to.
  SetConfig("cheatcode", "AAAAAAAAAAAAAAAAAAAAAA==");
  EXPECT_STREQ(GetConfig("cheatmode").CStr(), "0");
}

TEST_F(Settings, EncryptionKeyFallsBackToTheDevelopmentKeyOnlyWhenUnset) {
  EXPECT_STREQ(GetEncryptionKey().CStr(), kDevelopmentEncryptionKey);
  // Unlike GetConfig, this lookup treats an empty value as unset. It has to, because storing a
  // cheat code creates the key with an empty value.
  SetConfig("encryptionkey", "");
  EXPECT_STREQ(GetEncryptionKey().CStr(), kDevelopmentEncryptionKey);
  SetConfig("encryptionkey", "Release12345");
  EXPECT_STREQ(GetEncryptionKey().CStr(), "Release12345");
}
