// The first garden's walkers and the wanderers against the float32 model
// of tools/garden_model/pests.py: 200 random scenes (gardens 1, 2 and 4;
// random pest configurations, location boxes, path and decoy graphs, beds
// with flowers of random hit points and entry lists with unknown names;
// arrivals, whacks, the might, the magnet and dying flowers at random
// frames) run through the game's factory and the real spawn manager give
// the model's trace: each frame every pest's state, position and hit
// points, every flower's hit points and the money, and at the end the
// generator's next output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "tests/support/pests/pest_scene.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

struct ModelScene {
  std::string name;
  uint32_t seed = 0;
  float dt = 0.035f;
  int ice = 1;
  int ticks = 0;
  std::vector<std::pair<std::string, int>> vars;
  std::vector<std::pair<std::string, std::string>> files;
  struct BedLine {
    std::string name;
    float x, y, hp;
    std::vector<TString> longPath, shortPath;
  };
  std::vector<BedLine> beds;
  std::vector<std::pair<int, std::vector<std::string>>> events;
};

float SceneReal(const std::string& text) {
  if (text.rfind("0x", 0) == 0) {
    const uint32_t bits = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  return std::stof(text);
}

std::vector<TString> SceneNames(const std::string& text) {
  std::vector<TString> names;
  if (text == "-") return names;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) names.emplace_back(name.c_str());
  return names;
}

std::vector<ModelScene> ReadModelScenes(const std::string& data) {
  std::vector<ModelScene> scenes;
  std::size_t pos = 0;
  ModelScene scene;
  while (pos < data.size()) {
    const std::size_t end = data.find('\n', pos);
    const std::string line = data.substr(pos, end - pos);
    pos = end + 1;
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "scene") {
      scene = ModelScene();
      in >> scene.name;
    } else if (word == "seed") {
      in >> scene.seed;
    } else if (word == "dt") {
      in >> word;
      scene.dt = SceneReal(word);
    } else if (word == "ice") {
      in >> scene.ice;
    } else if (word == "var") {
      std::string name;
      int value = 0;
      in >> name >> value;
      scene.vars.emplace_back(name, value);
    } else if (word == "file") {
      std::string name;
      std::size_t size = 0;
      in >> name >> size;
      scene.files.emplace_back(name, data.substr(pos, size));
      pos += size;
    } else if (word == "bed") {
      ModelScene::BedLine bed;
      std::string x, y, hp, longPath, shortPath;
      in >> bed.name >> x >> y >> hp >> longPath >> shortPath;
      bed.x = SceneReal(x);
      bed.y = SceneReal(y);
      bed.hp = SceneReal(hp);
      bed.longPath = SceneNames(longPath);
      bed.shortPath = SceneNames(shortPath);
      scene.beds.push_back(bed);
    } else if (word == "at") {
      int tick = 0;
      in >> tick;
      std::vector<std::string> words;
      while (in >> word) words.push_back(word);
      scene.events.emplace_back(tick, words);
    } else if (word == "run") {
      in >> scene.ticks;
      std::stable_sort(scene.events.begin(), scene.events.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      scenes.push_back(scene);
    }
  }
  return scenes;
}

std::string Bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

class WalkersModel : public thornmere_test::PestScene {
 protected:
  static std::optional<std::string> Model(const std::string& args) {
    const std::string model = thornmere_test::SourceDir() + "/tools/garden_model/pests.py";
    return thornmere_test::RunPython(
        "import runpy, sys\nsys.argv = ['pests.py'] + open(sys.argv[1]).read().split()\n"
        "runpy.run_path('" +
            model + "', run_name='__main__')\n",
        args);
  }

  // Frames until a freshly played ice has stopped.
  int IceFrames() {
    std::shared_ptr<cAnimatedSpriteExt> ice = cAnimatedSpriteExt::Create(1);
    ice->SetAnimatedTexture(TString("game/garden_1/beetle/ice"));
    ice->Play(TString("DoAnim"));
    int frames = 0;
    while (ice->IsPlaying(-1) && frames < 1000) {
      Tick(kFrameMs);
      ++frames;
    }
    return frames;
  }

  void Run(const ModelScene& s, std::vector<std::string>& out) {
    for (const char* name :
         {"money", "money_total", "pest_killed_total", "bug_count", "killed_rat", "hint_pest",
          "hint_pest_die", "hint_bug_final_blow", "hint_click_magnet_plant", "count_rat_kills"})
      Set(name, 0);
    for (const auto& [name, value] : s.vars) Set(name.c_str(), value);
    for (const auto& [name, text] : s.files) WriteAsset(name, text);
    pests.clear();
    manager.reset();
    beds.clear();
    cResourceManager::Destroy();
    static const cAssetRow kNoRows[1] = {};
    cResourceManager::CreateWithTable(std::span<const cAssetRow>(kNoRows, 0));
    cCursorManager::GetInstance()->StartMight(TString(), 0.0f);
    Garden(Get("curr_garden"), s.seed);
    for (const ModelScene::BedLine& b : s.beds) {
      beds.push_back(std::make_unique<thornmere_test::TestBed>(
          b.name.c_str(), TPoint(static_cast<int>(b.x), static_cast<int>(b.y)), b.hp));
      beds.back()->longPath = b.longPath;
      beds.back()->shortPath = b.shortPath;
    }
    Done();
    out.push_back("scene " + s.name);
    std::vector<cBeetleBase*> byIndex;
    std::size_t next = 0;
    for (int tick = 0; tick < s.ticks; ++tick) {
      for (; next < s.events.size() && s.events[next].first == tick; ++next) {
        const std::vector<std::string>& w = s.events[next].second;
        if (w[0] == "spawn") {
          std::unique_ptr<cBeetle> made = cBeetle::Create(std::stoi(w[1]), manager.get());
          byIndex.push_back(made ? static_cast<cBeetleBase*>(made.get()) : nullptr);
          if (made) pests.emplace_back(static_cast<cBeetleBase*>(made.release()));
        } else if (w[0] == "whack") {
          if (cBeetleBase* pest = byIndex[static_cast<std::size_t>(std::stoi(w[1]))]) Whack(*pest);
        } else if (w[0] == "magnet") {
          if (cBeetleBase* pest = byIndex[static_cast<std::size_t>(std::stoi(w[1]))])
            pest->MoveTo(TVec2(SceneReal(w[2]), SceneReal(w[3])));
        } else if (w[0] == "plantdies") {
          beds[static_cast<std::size_t>(std::stoi(w[1]))]->Kill();
        } else if (w[0] == "might") {
          cCursorManager::GetInstance()->StartMight(TString(), w[1] == "1" ? 100000.0f : 0.0f);
        }
      }
      Tick(kFrameMs);
      for (cBeetleBase* pest : byIndex)
        if (pest) pest->Update(s.dt);
      Apply();
      for (std::size_t i = 0; i < byIndex.size(); ++i) {
        const cBeetleBase* pest = byIndex[i];
        if (!pest) continue;
        const TVec2 at = pest->GetFloatPosition();
        out.push_back("p " + std::to_string(tick) + " " + std::to_string(i) + " " +
                      std::to_string(pest->GetState()) + " " + Bits(at.x) + " " + Bits(at.y) + " " +
                      std::to_string(pest->GetHitPoints()));
      }
      std::string flowers = "b " + std::to_string(tick);
      for (const auto& bed : beds)
        flowers += " " + (bed->GetCurrentPlant() ? Bits(bed->hitPoints) : std::string("-"));
      out.push_back(flowers);
      out.push_back("m " + std::to_string(tick) + " " + std::to_string(Get("money")));
    }
    out.push_back("rng " + std::to_string(GetGameRandom().Next()));
  }
};

float BitsToFloat(const std::string& hex) { return SceneReal("0x" + hex); }

// Lines equal, or "p" and "b" lines whose reals differ by at most 1e-3.
bool SameTraceLine(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  std::istringstream a(expected), b(actual);
  std::vector<std::string> wa, wb;
  for (std::string w; a >> w;) wa.push_back(w);
  for (std::string w; b >> w;) wb.push_back(w);
  if (wa.size() != wb.size() || wa.empty() || wa[0] != wb[0]) return false;
  for (std::size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] == wb[i]) continue;
    const bool real = (wa[0] == "p" && (i == 4 || i == 5)) || (wa[0] == "b" && i >= 2);
    if (!real || wa[i].size() != 8 || wb[i].size() != 8) return false;
    if (std::fabs(BitsToFloat(wa[i]) - BitsToFloat(wb[i])) > 1e-3f) return false;
  }
  return true;
}

TEST_F(WalkersModel, RandomScenesFollowTheModel) {
  const std::optional<std::string> scenesText = Model("scenes 200 65");
  if (!scenesText) GTEST_SKIP() << "no /usr/bin/python3";
  const std::string path = thornmere_test::BuildDir() + "/walkers_model_scenes.txt";
  std::ofstream(path, std::ios::binary) << *scenesText;
  // The model runs beside the game.
  std::future<std::optional<std::string>> model =
      std::async(std::launch::async, [&] { return Model("run " + path); });
  const std::vector<ModelScene> scenes = ReadModelScenes(*scenesText);
  ASSERT_EQ(scenes.size(), 200u);
  ASSERT_EQ(IceFrames(), scenes[0].ice) << "the ice plays as long as the scenes say";
  std::vector<std::string> actual;
  for (const ModelScene& s : scenes) Run(s, actual);
  const std::optional<std::string> expected = model.get();
  ASSERT_TRUE(expected) << "the model failed";
  std::istringstream in(*expected);
  std::string line, scene;
  std::size_t i = 0;
  int mismatches = 0;
  for (; std::getline(in, line) && mismatches < 5; ++i) {
    if (line.rfind("scene ", 0) == 0) scene = line;
    ASSERT_LT(i, actual.size()) << "the game's trace ends early, in " << scene;
    if (!SameTraceLine(line, actual[i])) {
      ADD_FAILURE() << scene << " line " << i << ": model \"" << line << "\", game \"" << actual[i] << "\"";
      ++mismatches;
      // Skip to the next scene.
      while (i + 1 < actual.size() && actual[i + 1].rfind("scene ", 0) != 0) ++i;
      while (std::getline(in, line) && line.rfind("rng ", 0) != 0) {}
    }
  }
  if (mismatches == 0) {
    EXPECT_EQ(i, actual.size());
  }
}

}  // namespace
