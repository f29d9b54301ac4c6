// Pest kinds against a float32 model of tools/garden_model (pests.py and
// the families' modules beside it): the model writes random scenes, the
// game runs each through its factory, the real spawn manager and the
// object manager's clicks, and both traces must agree line by line.
//
//   class MyModel : public thornmere_test::PestModelRun {
//     void TraceMore(int tick, std::size_t i, cBeetleBase& pest,
//                    std::vector<std::string>& out) override;  // "x" lines
//   };
//   const auto text = RunPestModel("pests_mine.py", "scenes 200 7");
//   for (const PestModelScene& s : ReadPestModelScenes(*text)) RunScene(s, actual);
//   ExpectSameTraces(*RunPestModel("pests_mine.py", "run " + path), actual);
//
// Scene format: the docstring of tools/garden_model/pests.py.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "tests/support/pests/pest_scene.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace thornmere_test {

struct PestModelScene {
  std::string name;
  uint32_t seed = 0;
  float dt = 0.035f;
  int ticks = 0;
  // "ice N" and any further "NAME N" lines.
  std::map<std::string, int> numbers;
  std::vector<std::pair<std::string, int>> vars;
  std::vector<std::pair<std::string, std::string>> files;
  struct BedLine {
    std::string name;
    float x, y, hp;
    std::vector<TString> longPath, shortPath;
  };
  std::vector<BedLine> beds;
  std::vector<std::pair<int, std::vector<std::string>>> events;

  int Number(const std::string& key, int fallback = 1) const {
    const auto found = numbers.find(key);
    return found == numbers.end() ? fallback : found->second;
  }
};

// A real of a scene: decimal or float32 bits "0x3f800000".
inline float PestSceneReal(const std::string& text) {
  if (text.rfind("0x", 0) == 0) {
    const uint32_t bits = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  return std::stof(text);
}

inline std::vector<TString> PestSceneNames(const std::string& text) {
  std::vector<TString> names;
  if (text == "-") return names;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) names.emplace_back(name.c_str());
  return names;
}

inline std::vector<PestModelScene> ReadPestModelScenes(const std::string& data) {
  std::vector<PestModelScene> scenes;
  std::size_t pos = 0;
  PestModelScene scene;
  while (pos < data.size()) {
    const std::size_t end = data.find('\n', pos);
    const std::string line = data.substr(pos, end - pos);
    pos = end == std::string::npos ? data.size() : end + 1;
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "scene") {
      scene = PestModelScene();
      in >> scene.name;
    } else if (word == "seed") {
      in >> scene.seed;
    } else if (word == "dt") {
      in >> word;
      scene.dt = PestSceneReal(word);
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
      PestModelScene::BedLine bed;
      std::string x, y, hp, longPath, shortPath;
      in >> bed.name >> x >> y >> hp >> longPath >> shortPath;
      bed.x = PestSceneReal(x);
      bed.y = PestSceneReal(y);
      bed.hp = PestSceneReal(hp);
      bed.longPath = PestSceneNames(longPath);
      bed.shortPath = PestSceneNames(shortPath);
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
    } else if (!word.empty()) {
      int number = 0;
      if (in >> number) scene.numbers[word] = number;
    }
  }
  return scenes;
}

// A float as its float32 bits in hex, as the model prints them.
inline std::string PestTraceBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

// Lines equal, or lines whose reals (the positions of "p", the flowers of
// "b", any eight-digit word of "x") differ by at most 1e-3.
inline bool SamePestTraceLine(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  std::istringstream a(expected), b(actual);
  std::vector<std::string> wa, wb;
  for (std::string w; a >> w;) wa.push_back(w);
  for (std::string w; b >> w;) wb.push_back(w);
  if (wa.size() != wb.size() || wa.empty() || wa[0] != wb[0]) return false;
  for (std::size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] == wb[i]) continue;
    const bool real =
        (wa[0] == "p" && (i == 4 || i == 5)) || (wa[0] == "b" && i >= 2) || (wa[0] == "x" && i >= 3);
    if (!real || wa[i].size() != 8 || wb[i].size() != 8) return false;
    if (std::fabs(PestSceneReal("0x" + wa[i]) - PestSceneReal("0x" + wb[i])) > 1e-3f) return false;
  }
  return true;
}

// Runs tools/garden_model/<script> with the words of args; null without
// Python or when the model fails.
inline std::optional<std::string> RunPestModel(const std::string& script, const std::string& args) {
  const std::string model = SourceDir() + "/tools/garden_model/" + script;
  return RunPython("import runpy, sys\nsys.argv = ['" + script +
                       "'] + open(sys.argv[1]).read().split()\n"
                       "runpy.run_path('" +
                       model + "', run_name='__main__')\n",
                   args);
}

// The model's trace against the game's: the first mismatches (at most
// five, one a scene) fail with the scene and the line.
inline void ExpectSamePestTraces(const std::string& expected, const std::vector<std::string>& actual) {
  std::istringstream in(expected);
  std::string line, scene;
  std::size_t i = 0;
  int mismatches = 0;
  for (; std::getline(in, line) && mismatches < 5; ++i) {
    if (line.rfind("scene ", 0) == 0) scene = line;
    ASSERT_LT(i, actual.size()) << "the game's trace ends early, in " << scene;
    if (!SamePestTraceLine(line, actual[i])) {
      ADD_FAILURE() << scene << " line " << i << ": model \"" << line << "\", game \"" << actual[i] << "\"";
      ++mismatches;
      // On to the next scene.
      while (i + 1 < actual.size() && actual[i + 1].rfind("scene ", 0) != 0) ++i;
      while (std::getline(in, line) && line.rfind("rng ", 0) != 0) {}
    }
  }
  if (mismatches == 0) {
    EXPECT_EQ(i, actual.size()) << "the game's trace is longer";
  }
}

class PestModelRun : public PestScene {
 protected:
  // Frames until a one-shot animation played now has ended: the texture's
  // function on the platform clock, or on the pests' "game" timer.
  int PlayFrames(const char* texture, const char* function, bool gameClock = false) {
    std::shared_ptr<cAnimatedSpriteExt> sprite = cAnimatedSpriteExt::Create(1);
    sprite->SetAnimatedTexture(TString(texture));
    if (gameClock)
      if (cTimerManager* timers = cTimerManager::FindInstance())
        if (cTimer* timer = timers->GetTimer(TString("game"), TString("game")))
          sprite->SetClock(timer->GetClock());
    sprite->Play(TString(function));
    int frames = 0;
    while (sprite->IsPlaying(-1) && frames < 1000) {
      Tick(kFrameMs);
      ++frames;
    }
    return frames;
  }

  // A kind's own words for the frame, after the pest's "p" line.
  virtual void TraceMore(int /*tick*/, std::size_t /*index*/, const cBeetleBase& /*pest*/,
                         std::vector<std::string>& /*out*/) {}

  void RunScene(const PestModelScene& s, std::vector<std::string>& out) {
    for (const char* name :
         {"money", "money_total", "pest_killed_total", "bug_count", "killed_rat", "hint_pest",
          "hint_pest_die", "hint_bug_final_blow", "hint_click_magnet_plant", "count_rat_kills",
          "count_spider_kills", "killed_spider", "count_golem_kills", "killed_golem"})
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
    for (const PestModelScene::BedLine& b : s.beds) {
      beds.push_back(std::make_unique<TestBed>(b.name.c_str(),
                                               TPoint(static_cast<int>(b.x), static_cast<int>(b.y)), b.hp));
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
            pest->MoveTo(TVec2(PestSceneReal(w[2]), PestSceneReal(w[3])));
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
                      std::to_string(pest->GetState()) + " " + PestTraceBits(at.x) + " " +
                      PestTraceBits(at.y) + " " + std::to_string(pest->GetHitPoints()));
        TraceMore(tick, i, *pest, out);
      }
      std::string flowers = "b " + std::to_string(tick);
      for (const auto& bed : beds)
        flowers += " " + (bed->GetCurrentPlant() ? PestTraceBits(bed->hitPoints) : std::string("-"));
      out.push_back(flowers);
      out.push_back("m " + std::to_string(tick) + " " + std::to_string(Get("money")));
    }
    out.push_back("rng " + std::to_string(GetGameRandom().Next()));
  }
};

}  // namespace thornmere_test
