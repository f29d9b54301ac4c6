// The samples' particle blocks against an independent model in Python
// (tools/golden/particle_model.py): the same seed, the same steps, every
// float equal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/particles/particle_system.h"
#include "tests/engine/particles/particle_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// A system's state in comparable form: the live runs in list order, and the floats of the whole
// block. Runs that are not alive are included, so stale values there must match too.
struct Dump {
  std::vector<int> live;
  std::vector<float> block;
};

Dump FromSystem(const TLuaParticleSystem& system) {
  Dump d;
  const TParticleCollection& c = system.GetCollection();
  for (int i = c.FirstLive(); i >= 0; i = c.NextLive(i)) d.live.push_back(i);
  // Without capacity there is no run 0 to point at, and the block stays empty.
  if (c.GetCapacity() > 0) {
    const float* block = c.Run(0);
    d.block.assign(block, block + static_cast<size_t>(c.GetCapacity()) * c.GetFloatsPerParticle());
  }
  return d;
}

// Python prints the live list on one line, then the block's floats.
bool Parse(const std::string& text, Dump* d) {
  std::istringstream in(text);
  std::string line;
  // Only missing output fails. An empty first line is valid and means that no particle lives.
  if (!std::getline(in, line)) return false;
  std::istringstream live(line);
  for (int i; live >> i;) d->live.push_back(i);
  while (std::getline(in, line)) {
    // Python's repr gives enough digits to restore its double exactly, so a model value that fits
    // a float survives the trip unchanged.
    if (!line.empty()) d->block.push_back(static_cast<float>(std::strtod(line.c_str(), nullptr)));
  }
  return true;
}

// Runs the model for the given number of 16 ms steps. The script finds its arguments in the file
// named by argv[1] and splits them at white space: source folder, sample, seed, steps. Gives
// nullopt if Python fails or prints nothing.
std::optional<Dump> FromModel(const std::string& sample, uint32_t seed, int steps) {
  const std::string script =
      "import sys\n"
      "sys.path.insert(0, sys.argv[0].rsplit('/', 1)[0])\n"
      "args = open(sys.argv[1]).read().split()\n"
      "sys.path.insert(0, args[0] + '/tools/golden')\n"
      "import particle_model as m\n"
      "s = m.run(args[1], int(args[2]), [16] * int(args[3]))\n"
      "print(' '.join(str(i) for i in s.live))\n"
      "for v in s.block: print(repr(v))\n";
  auto out = thornmere_test::RunPython(script, thornmere_test::SourceDir() + " " + sample + " " +
                                                   std::to_string(seed) + " " + std::to_string(steps));
  if (!out) return std::nullopt;
  Dump d;
  if (!Parse(*out, &d)) return std::nullopt;
  return d;
}

struct StateCase {
  const char* sample;
  uint32_t seed;
  int steps;
};

class ParticleState : public ptest::ParticleTest, public ::testing::WithParamInterface<StateCase> {
 protected:
  thornmere_test::TEngineScope scope_;
  void SetUp() override {
    ptest::ParticleTest::SetUp();
    scope_.UseFileIndex();
    ptest::IndexSamples();
  }
};

TEST_P(ParticleState, BlockEqualsThePythonModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const StateCase& c = GetParam();
  TLuaParticleSystem system;
  // Seeded once the system exists and before the script loads, so that random numbers drawn from
  // here on follow the same sequence as the model's.
  TLuaParticleSystem::SeedSharedRandom(c.seed);
  ASSERT_TRUE(system.LoadScript(ptest::SamplePath(c.sample))) << LogText();
  for (int i = 0; i < c.steps; ++i) system.Update(16);
  const Dump got = FromSystem(system);
  const auto model = FromModel(c.sample, c.seed, c.steps);
  ASSERT_TRUE(model) << "the model did not run";
  // Two empty live lists would also be equal, so this keeps the comparison from passing without
  // particles.
  EXPECT_GT(got.live.size(), 0u);
  EXPECT_EQ(got.live, model->live);
  ASSERT_EQ(got.block.size(), model->block.size());
  int differing = 0;
  for (size_t i = 0; i < got.block.size(); ++i) {
    // The increment runs for each mismatch, but only the first ten are printed. Dividing the
    // float's index by the stride names its run.
    if (got.block[i] != model->block[i] && differing++ < 10) {
      ADD_FAILURE() << c.sample << " float " << i << " (run " << i / system.GetStride() << "): engine "
                    << got.block[i] << ", model " << model->block[i];
    }
  }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, ParticleState,
                         ::testing::Values(StateCase{"burst", 1234, 1}, StateCase{"burst", 99, 40},
                                           StateCase{"burst", 7, 60}, StateCase{"fountain", 1234, 20},
                                           StateCase{"fountain", 5, 90}, StateCase{"smoke", 1234, 30},
                                           StateCase{"smoke", 42, 150}),
                         [](const auto& info) {
                           // The seed is not part of the name. Test names must be unique, so two
                           // cases of one sample need different step counts.
                           return std::string(info.param.sample) + "_" + std::to_string(info.param.steps) +
                                  "_steps";
                         });

}  // namespace
