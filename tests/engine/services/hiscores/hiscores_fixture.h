// A scratch working folder with a per-user folder and the settings the
// high-score object reads. Each test runs in its own process, so changing the
// working folder is safe.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/sys/posix/atomic_file.h"
#include "tests/engine/services/loopback_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

namespace hiscores_test {

using namespace services_test;

inline constexpr const char* kKey = "Hi5coreKey42";
inline const std::string kOracle =
    "/usr/bin/python3 " + thornmere_test::SourceDir() + "/tests/data/services/hiscore_oracle.py";

// Runs a command and returns what it printed ("<failed N>" when it failed).
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<failed>";
  char chunk[512];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  const int status = pclose(pipe);
  return status == 0 ? out : "<failed " + std::to_string(WEXITSTATUS(status)) + ">";
}

class HiscoresFixture : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    ClearProxyVariables();
    oldCwd_ = fs::current_path();
    fs::create_directories(User());
    fs::current_path(scratch_.Path());
    ClearFileIndex();
    SetFileRoots(User().string().c_str(), "", "");
    ClearSettings();
    SetConfig(kSettingEncryptionKey, kKey);
    SetConfig(kSettingGameName, "thornmere-test");
    SetConfig(kSettingVersion, "2.5");
  }
  void TearDown() override {
    sys::SetAtomicWriteHook(nullptr);
    ShutdownHttpWorkers(5000);
    ClearSettings();
    ClearFileIndex();
    fs::current_path(oldCwd_);
  }

  fs::path User() const { return scratch_.Path() / "user"; }
  fs::path DataFile() const { return User() / "hiscore.dat"; }

  // The file as the independent reader lists it.
  std::string OracleRead() { return RunCommand(kOracle + " read '" + DataFile().string() + "' " + kKey); }
  void OracleWrite(const std::string& document) {
    WriteFile(scratch_.Path() / "doc.xml", document);
    ASSERT_EQ(RunCommand(kOracle + " write '" + DataFile().string() + "' " + kKey + " '" +
                         (scratch_.Path() / "doc.xml").string() + "'"),
              "");
  }

  // "name:score:rank" of every entry of the current table.
  static std::vector<std::string> Entries(const TLkHiscores& scores) {
    std::vector<std::string> out;
    for (int i = 0; i < scores.GetNumScores(true); ++i) {
      char name[64];
      int rank = 0, score = 0;
      scores.GetScore(true, i, &rank, name, sizeof name, nullptr, &score, nullptr, 0);
      out.push_back(std::string(name) + ":" + std::to_string(score) + ":" + std::to_string(rank));
    }
    return out;
  }

  TScratch scratch_;
  fs::path oldCwd_;
};

}  // namespace hiscores_test
