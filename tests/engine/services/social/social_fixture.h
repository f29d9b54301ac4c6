// Shared pieces of the social module's tests: the service stand-in
// (tests/data/services/social_stub.py on 127.0.0.1, which checks every
// signature with hashlib), its request log, a scratch user folder with
// preferences, and a manager set up against the stub.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/platform/gamestate.h"
#include "engine/services/http/simple_http.h"
#include "engine/services/social/social_kinds.h"
#include "engine/services/social/social_manager.h"
#include "engine/services/social/social_request.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace social_test {

namespace fs = std::filesystem;
using namespace CWFacebook;

inline constexpr const char* kApiKey = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kSecret = "s3cr3t-of-the-session";
inline constexpr const char* kSessionKey = "2.sessionkey-1001";
inline constexpr const char* kUserId = "1001";

inline const std::string kStubScript = thornmere_test::SourceDir() + "/tests/data/services/social_stub.py";

// One stub process; its log is a file in the scratch folder.
class TSocialStub {
 public:
  ~TSocialStub() { Stop(); }

  bool Start(const fs::path& folder, const std::string& extra = std::string()) {
    log_ = folder / "stub-log.jsonl";
    const std::string command = "exec /usr/bin/python3 '" + kStubScript + "' --apikey " + kApiKey +
                                " --secret '" + kSecret + "' --log '" + log_.string() + "' " + extra;
    pipe_ = popen(command.c_str(), "r");
    if (!pipe_) return false;
    char line[128] = {0};
    if (!std::fgets(line, sizeof line, pipe_)) return false;
    std::istringstream in(line);
    in >> pid_ >> port_ >> closedPort_;
    return pid_ > 0 && port_ > 0;
  }
  void Stop() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    pid_ = 0;
    if (pipe_) pclose(pipe_);
    pipe_ = nullptr;
  }
  std::string Base(bool https = false) const {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }
  std::string RestUrl(const std::string& scenario, bool https = false) const {
    return Base(https) + "/rest/" + scenario + "/restserver.php";
  }
  int ClosedPort() const { return closedPort_; }
  const fs::path& LogPath() const { return log_; }
  std::string LogText() const { return services_test::ReadFile(log_); }

 private:
  FILE* pipe_ = nullptr;
  int pid_ = 0, port_ = 0, closedPort_ = 0;
  fs::path log_;
};

// Runs a Python expression over the stub's log: the script sees `rows` (one
// dict per request, in arrival order) and prints its answer.
inline std::string QueryLog(const TSocialStub& stub, const std::string& body) {
  const std::string script =
      "import json, sys\n"
      "rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]\n"
      "def field(row, name):\n"
      "    for k, v in row['fields']:\n"
      "        if k == name: return v\n"
      "    return None\n" +
      body;
  auto out = thornmere_test::RunPython(script, stub.LogText());
  return out ? *out : std::string("<python failed>");
}

// Polls until the request is no longer pending or the bound passes (a wait
// on the worker, not on time).
inline int WaitForRequest(TFacebookRequest& request, int boundMs = 60000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  int result;
  while ((result = request.Poll()) == kRequestPending && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return result;
}

// Waits until the request's transfer ended (without polling the request).
inline void WaitForTransfer(TFacebookRequest& request, int boundMs = 60000) {
  services_test::WaitForStatus(request.GetHttp(), boundMs);
}

// A scratch user folder, the game state, a stub and the settings that point
// the module at it. The manager is made by each test (Manager()).
class SocialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_test::ClearProxyVariables();
    ClearSettings();
    SetConfig("facebook", "1");
    ClearFileIndex();
    SetFileRoots(scratch_.Path().string().c_str(), TString(), TString());
    TGameState::SetPlatformExists(true);
    ASSERT_TRUE(thornmere_test::HavePython()) << "the stub needs /usr/bin/python3";
    ASSERT_TRUE(stub_.Start(scratch_.Path(), StubArguments()));
    UseScenario("ok");
  }
  void TearDown() override {
    TFacebookManager::Shutdown();
    // Abandoned transfers (a stalled stub) end and are joined before the process may exit.
    ShutdownHttpWorkers(5000);
    prefs_.reset();
    stub_.Stop();
    TGameState::Destroy();
    TGameState::SetPlatformExists(false);
    ClearFileIndex();
    SetFileRoots(TString(), TString(), TString());
    ClearSettings();
  }

  // Further arguments of the stub (tests that need its pictures).
  virtual std::string StubArguments() const { return std::string(); }

  void UseScenario(const std::string& scenario) {
    SetConfig("socialresturl", TString(stub_.RestUrl(scenario)));
  }

  TPrefs* Prefs() {
    if (!prefs_) prefs_ = std::make_unique<TPrefs>(true);
    return prefs_.get();
  }

  // The manager initialised with the test's ids and flags, logged in.
  TFacebookManager* Manager(unsigned flags = 7, bool loggedIn = true) {
    TFacebookManager* manager = TFacebookManager::GetInstance();
    manager->Initialize("123456789012", kApiKey, "", Prefs(), flags);
    if (loggedIn) manager->SetSession(kUserId, kSessionKey, kSecret);
    return manager;
  }

  services_test::TScratch scratch_;
  TSocialStub stub_;
  std::unique_ptr<TPrefs> prefs_;
};

}  // namespace social_test
