// Shared by the high-score window's and the submission dialog's tests: the
// framework's window fixture with player profiles whose high scores talk to
// the loopback hiscore service (tests/data/services/loopback_server.py, which
// deciphers what it receives with the same key), in a scratch working folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/script/gamestate_globals.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/services/http/simple_http.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/shell/scores/hiscore_window.h"
#include "game/shell/scores/score_windows.h"
#include "game/shell/scores/server_submit.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/game/framework/framework_window_support.h"

namespace scorestest {

namespace fs = std::filesystem;

inline constexpr const char* kCipherKey = "Sc0resKey123";

class ScoresTest : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    services_test::ClearProxyVariables();
    oldCwd_ = fs::current_path();
    fs::create_directories(scratch_.Path() / "user");
    fs::current_path(scratch_.Path());
    SetFileRoots(TString((scratch_.Path() / "user").string().c_str()), TString(), TString());
    SetConfig(kSettingEncryptionKey, kCipherKey);
    SetConfig(kSettingGameHandle, "thornmere");
    SetConfig(kSettingVersion, "1.0");
    SetConfig(TString::Format("%s%d", kSettingGameModeName, 1), kGameModeName);
    serverLog_ = scratch_.Path() / "server.log";
    ASSERT_TRUE(server_.Start(std::string("--key ") + kCipherKey + " --log '" + serverLog_.string() + "'"));
    TSimpleHttp::SetTestTimeouts(5000, 1500);
    RegisterGameStateGlobals(L);
    RegisterScoreWindows(manager.get());
  }
  void TearDown() override {
    cProfileManager::Destroy();
    ShutdownHttpWorkers(5000);
    TSimpleHttp::SetTestTimeouts(0, 0);
    server_.Stop();
    fwtest::WindowTest::TearDown();
    SetFileRoots(TString(), TString(), TString());
    fs::current_path(oldCwd_);
  }

  // Points the hiscore service at a scenario of the loopback server (or at
  // nothing for ""), then makes the profiles with the player Ann current.
  // The high scores read the address when the profiles make them.
  void UseScenario(const std::string& scenario) {
    const fs::path file = scratch_.Path() / "hiscoreserver.txt";
    std::error_code ignored;
    fs::remove(file, ignored);
    if (!scenario.empty()) services_test::WriteFile(file, server_.Url("/hiscore/" + scenario) + "\n");
    profiles = cProfileManager::Create();
    if (profiles->GetNumUsers() == 0) profiles->CreateNewUser(TString("Ann"));
    profiles->SetCurrentUser(0);
    profiles->SetCurrentGameMode(0);
    hiscores = profiles->GetHiscores();
  }

  // A local score of a player in the current table (the current player
  // again afterwards).
  void LogLocalScore(const std::string& name, int score) {
    hiscores->SetParameter(1, TString(name.c_str()));
    hiscores->LogScore(score, false, TString());
    hiscores->SetParameter(1, profiles->GetCurrentUserName());
  }

  // Time passes: the platform's tasks and the dialog's (the windows'
  // timers) run once.
  void Pass(uint32_t ms) {
    Tick(ms);
    Idle();
  }

  // Time passes in 20 ms steps while the window waits for the service;
  // between steps the test waits for the loopback server's answer (bounded).
  template <class W, class Waiting>
  void Settle(W* window, Waiting waiting) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waiting(window) && std::chrono::steady_clock::now() < deadline) {
      Pass(20);
      if (waiting(window)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The requests the service saw, one JSON object per line.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(services_test::ReadFile(serverLog_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int CountRequests(const std::string& action) const {
    int n = 0;
    for (const std::string& line : Requests())
      if (line.find("[\"action\", \"" + action + "\"]") != std::string::npos) ++n;
    return n;
  }

  bool Shown(const char* name) {
    TWindow* w = Find(name);
    return w && w->IsVisible();
  }
  std::string TextOf(const char* name) {
    TWindow* w = Find(name);
    TText* t = w ? w->CastToText() : nullptr;
    return t ? std::string(t->GetText().CStr()) : "<none>";
  }

  services_test::TScratch scratch_;
  services_test::TLoopbackServer server_;
  fs::path serverLog_;
  fs::path oldCwd_;
  cProfileManager* profiles = nullptr;
  TLkHiscores* hiscores = nullptr;
};

}  // namespace scorestest
