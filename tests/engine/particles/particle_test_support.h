// Shared by the particle tests: a system run from script text, and reads of
// its particles.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/particles/particle_system.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

namespace ptest {

// Makes the built samples and their textures (bin/assets/fx) known to the
// file index as "assets/fx/<file>".
inline void IndexSamples() {
  for (const auto& entry :
       std::filesystem::directory_iterator(thornmere_test::BuildDir() + "/bin/assets/fx")) {
    const std::string name = "fx/" + entry.path().filename().string();
    AddFileIndexEntry(TString(name.c_str()), TString(entry.path().string().c_str()));
  }
}
inline TString SamplePath(const std::string& sample) {
  return TString(("assets/fx/" + sample + ".lua").c_str());
}

// The floats of the live particles, in list order.
inline std::vector<std::vector<float>> LiveParticles(const TLuaParticleSystem& system) {
  std::vector<std::vector<float>> out;
  const TParticleCollection& c = system.GetCollection();
  for (int i = c.FirstLive(); i >= 0; i = c.NextLive(i)) {
    const float* run = c.Run(i);
    out.emplace_back(run, run + c.GetFloatsPerParticle());
  }
  return out;
}

// Floats base .. base + n - 1 of live particle k.
inline std::vector<float> Member(const TLuaParticleSystem& system, int k, int base, int n) {
  auto all = LiveParticles(system);
  if (k >= static_cast<int>(all.size())) return {};
  return std::vector<float>(all[k].begin() + base, all[k].begin() + base + n);
}

// Runs text in the system's state (errors fail the test through the log).
inline bool Load(TLuaParticleSystem& system, const std::string& text) {
  return system.LoadScript(TString(text.c_str()));
}

// The class names of a stream's statements ("TParticleFunction" for pushes
// and member reads).
inline std::vector<std::string> ClassNames(const TLuaParticleSystem::TStream& stream) {
  std::vector<std::string> names;
  for (const auto& s : stream) names.emplace_back(s.function->GetClassName());
  return names;
}

class ParticleTest : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override { ClearSettings(); }
};

}  // namespace ptest
