// Shared by the fuzz targets that run game objects in a small garden: the
// input's texts, memory files, the process's platform, variables and
// garden world, the sprites left in the world's layers, INI sections, and
// for the pests a dug bed and a garden of two beds on a path graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/world/world.h"

namespace garden_fuzz {

// The text from at up to the next NUL byte (or the end); at moves past it.
inline std::string TakeText(const uint8_t* data, std::size_t size, std::size_t& at) {
  const std::size_t start = at;
  while (at < size && data[at] != 0) ++at;
  std::string text(reinterpret_cast<const char*>(data) + start, at - start);
  if (at < size) ++at;
  return text;
}

// A memory file over the bytes of text, which must stay while the file is
// named (RemoveFile ends it).
inline void AddFile(const std::string& name, std::string_view text) {
  AddMemoryFile(TString(name.c_str()), text.data(), static_cast<unsigned long>(text.size()));
}
inline void RemoveFile(const std::string& name) { AddMemoryFile(TString(name.c_str()), nullptr, 0); }

// "[name]" and a "key = value" line for each key, in order.
inline std::string IniSection(const std::string& name,
                              std::initializer_list<std::pair<const char*, std::string>> keys) {
  std::string out = "[" + name + "]\n";
  for (const auto& [key, value] : keys) out += std::string(key) + " = " + value + "\n";
  return out;
}

// The platform on a manual clock, the game variables (notifying) and the
// garden's world. A target derives its fixture from it to add the managers
// it needs, and makes it once (Once) for the whole process.
struct GardenProcess {
  TManualTimeSource time{1};
  TScopedPlatformTimeSource platformTime{&time};
  std::unique_ptr<TPlatform> platform;
  TXmlNode contexts;

  GardenProcess() {
    TPlatformOptions options;
    options.time = &time;
    platform = std::make_unique<TPlatform>(options);
    contexts.ParseString("<contexts><independent/><game_state/><phases/></contexts>");
    cContextManager::CreateFrom(contexts, nullptr)->SetNotify(true);
    CreateGardenWorld();
  }
};

// The one T of the process, made at the first call and never destroyed (the
// managers it makes outlive every run).
template <typename T>
T& Once() {
  static T* one = new T;
  return *one;
}

// The sprites in the world's named layers.
inline std::size_t HeldSprites(std::initializer_list<const char*> layers) {
  std::size_t n = 0;
  for (const char* name : layers)
    if (auto holder = cWorld::GetInstance()->GetHolder(TString(name))) n += holder->Size();
  return n;
}

inline int GetVar(const std::string& name) {
  return cContextManager::GetInstance()->GetCount(TString(name.c_str()));
}
inline void SetVar(const std::string& name, int value) {
  cContextManager::GetInstance()->SetItemCount(TString(name.c_str()), value);
}

// A dug bed for the pests: a name, the entry points of both approaches and
// a flower of hit points (none at 0 or less) that bites wear down.
class PestBed : public cPlantBed {
 public:
  PestBed(TString name, std::vector<TString> entries, float hitPoints)
      : name_(std::move(name)), entries_(std::move(entries)), hitPoints_(hitPoints) {}
  const char* GetClassName() const override { return "PestBed"; }
  void OnAction(const TString&, int) override {}
  void PlaceAt(const TPoint& p) override { SetPosition(p); }
  void LoadBedPaths(const TString&) override {}
  void PlantFlower(const TString&, bool) override {}
  void SaveState(int) override {}
  void Update(float) override {}
  bool IsDug() const override { return true; }
  cProductivePlant* GetCurrentPlant() const override { return hitPoints_ > 0.0f ? flower_.get() : nullptr; }
  bool DamagePlant(float amount) override {
    if (!(hitPoints_ > 0.0f)) return false;
    hitPoints_ -= amount;
    return hitPoints_ > 0.0f;
  }
  const TString& GetBedName() const override { return name_; }
  const std::vector<TString>& GetShortPathPoints() const override { return entries_; }
  const std::vector<TString>& GetLongPathPoints() const override { return entries_; }
  // A fresh flower of the hit points.
  void Replant(float hitPoints) { hitPoints_ = hitPoints; }
  void Kill() { hitPoints_ = 0.0f; }

 private:
  struct Flower : cProductivePlant {
    const char* GetClassName() const override { return "PestBed::Flower"; }
    void OnAction(const TString&, int) override {}
    void LevelUp() override {}
    void SetWaterTime(float) override {}
    void ForceTimers(float) override {}
    void Update(float) override {}
    bool IsNextLevelLocked() const override { return false; }
    TString GetPlantName() const override { return TString("fuzz"); }
  };
  TString name_;
  std::vector<TString> entries_;
  float hitPoints_;
  std::unique_ptr<Flower> flower_ = std::make_unique<Flower>();
};

// A screen that lets no pest out of the schedule.
struct NoReleases : IPestOwner {
  void GenerateBug(int) override {}
};

// The pests' garden in every world: two beds ("bed_1" at 300,300 and
// "bed_2" at 760,200) reached from the entry point kPestEntry, three decoy
// places (the third taken), and a fake pest's alpha curve; and a particle
// script of four sparks for the pests' effects under the name effect.
constexpr const char* kPestEntry = "long_1";
inline void AddPestGarden(const char* effect) {
  static const char* const kPaths =
      "<root><points><p0 x=\"100\" y=\"700\"><properties name=\"long_1\"/></p0>"
      "<p1 x=\"300\" y=\"400\"/><p2 x=\"300\" y=\"300\"><properties name=\"bed_1\"/></p2>"
      "<p3 x=\"760\" y=\"200\"><properties name=\"bed_2\"/></p3></points>"
      "<links><link p1=\"p0\" p2=\"p1\"/><link p1=\"p1\" p2=\"p2\"/><link p1=\"p1\" "
      "p2=\"p3\"/></links></root>";
  static const char* const kPlaces =
      "<root><points><p0 x=\"150\" y=\"230\"><properties name=\"place_1\" free=\"1\"/></p0>"
      "<p1 x=\"500\" y=\"600\"><properties name=\"place_2\" free=\"1\"/></p1>"
      "<p2 x=\"800\" y=\"400\"><properties name=\"place_3\" free=\"0\"/></p2></points><links/></root>";
  static const char* const kFakeCurve =
      "<Curves><Folder name=\"bug\"><Curve name=\"alpha\" min_value=\"0\" max_value=\"255\" "
      "point_count=\"2\">"
      "<Point1 position=\"0,0\"/><Point2 position=\"1.5,255\"/></Curve></Folder></Curves>";
  static const char* const kEffect =
      "SetTexture('spark.png')\npAge = Allocate(1)\nSetNumParticles(4)\npAge:Anim(pAge + fAge())\n"
      "Anim(fExpire(fLess(100, pAge)))\nfunction Update(s) CreateParticles(1) end\n";
  for (int g = 1; g <= 5; ++g) {
    const std::string world = "config/world" + std::to_string(g) + "/";
    AddFile(world + "garden_path.xml", kPaths);
    AddFile(world + "fake_beetle.xml", kPlaces);
    AddFile("curves/bug_fake_" + std::to_string(g) + ".xml", kFakeCurve);
  }
  AddFile(effect, kEffect);
}

// The two beds of the pests' garden, each with a flower of 3 hit points.
struct PestBeds {
  PestBed beds[2] = {PestBed(TString("bed_1"), {TString(kPestEntry)}, 3.0f),
                     PestBed(TString("bed_2"), {TString(kPestEntry)}, 3.0f)};
  PestBeds() {
    beds[0].PlaceAt(TPoint(300, 300));
    beds[1].PlaceAt(TPoint(760, 200));
  }
  PestBed& operator[](int i) { return beds[i]; }
};

// Frame lengths and coordinates for the pests' steps, odd ones among them.
inline const float kPestFrames[] = {0.0f,
                                    0.016f,
                                    0.125f,
                                    0.5f,
                                    2.0f,
                                    9.0f,
                                    -1.0f,
                                    1e6f,
                                    1e-6f,
                                    std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
inline const float kPestPoints[] = {
    0.0f, 300.0f, 760.0f, -50.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN()};

}  // namespace garden_fuzz
