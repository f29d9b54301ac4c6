// Bytes become the pest section of the pests with an aura (the scorpion,
// the toad, the burning golem, the firefly) and the attack and always-on
// effects their garden's bug_manager.ini names; each kind is built by the
// pest factory in a small garden (two beds on a path graph, three decoy
// places) and lives through up to 500 steps: frames of odd lengths (the
// object manager's too, so a bite's poisoned cursor runs and ends), presses
// through the object manager and straight to the pest, the might power,
// the magnet at odd points, the bug-killing potion, a freeze, flowers that
// die and grow again, and the pest deleted (its poison left running) and
// built anew. Nothing may crash, hang, come back from Gone, count
// "bug_count" below zero, show its aura with an alpha or a turn that is not
// a number, leave a sprite in a layer, or keep the mouse off once every
// poison has run out.
//
// Input: the bugs.ini text, the attack effect's name and the always-on
// effect's name, each up to a NUL byte; then one byte for the kind; then
// one step per byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/world/world.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/pests/pest_factories.h"

namespace {

constexpr const char* kPaths =
    "<root><points><p0 x=\"100\" y=\"700\"><properties name=\"long_1\"/></p0>"
    "<p1 x=\"300\" y=\"400\"/><p2 x=\"300\" y=\"300\"><properties name=\"bed_1\"/></p2>"
    "<p3 x=\"760\" y=\"200\"><properties name=\"bed_2\"/></p3></points>"
    "<links><link p1=\"p0\" p2=\"p1\"/><link p1=\"p1\" p2=\"p2\"/><link p1=\"p1\" p2=\"p3\"/></links></root>";
constexpr const char* kPlaces =
    "<root><points><p0 x=\"150\" y=\"230\"><properties name=\"place_1\" free=\"1\"/></p0>"
    "<p1 x=\"500\" y=\"600\"><properties name=\"place_2\" free=\"1\"/></p1>"
    "<p2 x=\"800\" y=\"400\"><properties name=\"place_3\" free=\"0\"/></p2></points><links/></root>";
constexpr const char* kEffect =
    "SetTexture('spark.png')\npAge = Allocate(1)\nSetNumParticles(4)\npAge:Anim(pAge + fAge())\n"
    "Anim(fExpire(fLess(100, pAge)))\nfunction Update(s) CreateParticles(1) end\n";
constexpr const char* kFakeCurve =
    "<Curves><Folder name=\"bug\"><Curve name=\"alpha\" min_value=\"0\" max_value=\"255\" point_count=\"2\">"
    "<Point1 position=\"0,0\"/><Point2 position=\"1.5,255\"/></Curve></Folder></Curves>";

// The kinds: garden and type of the factory's table.
const int kKinds[][2] = {{2, 1}, {4, 1}, {3, 2}, {5, 1}};

const float kFrames[] = {0.0f,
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
const float kPoints[] = {0.0f, 300.0f, 760.0f, -50.0f, 1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN()};

void AddText(const std::string& name, const char* text) {
  AddMemoryFile(TString(name.c_str()), text,
                static_cast<unsigned long>(std::char_traits<char>::length(text)));
}

// A bed with a flower that bites wear down and that may grow again.
class AuraFuzzBed : public cPlantBed {
 public:
  AuraFuzzBed(const char* name, const TPoint& at) : name_(name) {
    SetPosition(at);
    entries_.push_back(TString("long_1"));
  }
  const char* GetClassName() const override { return "AuraFuzzBed"; }
  void OnAction(const TString&, int) override {}
  void PlaceAt(const TPoint& p) override { SetPosition(p); }
  void LoadBedPaths(const TString&) override {}
  void PlantFlower(const TString&, bool) override {}
  void SaveState(int) override {}
  void Update(float) override {}
  bool IsDug() const override { return true; }
  cProductivePlant* GetCurrentPlant() const override { return life_ > 0.0f ? plant_.get() : nullptr; }
  bool DamagePlant(float amount) override {
    if (!(life_ > 0.0f)) return false;
    life_ -= amount;
    return life_ > 0.0f;
  }
  const TString& GetBedName() const override { return name_; }
  const std::vector<TString>& GetShortPathPoints() const override { return entries_; }
  const std::vector<TString>& GetLongPathPoints() const override { return entries_; }
  void Grow() { life_ = 3.0f; }
  void Die() { life_ = 0.0f; }

 private:
  struct Plant : cProductivePlant {
    void OnAction(const TString&, int) override {}
    void LevelUp() override {}
    void SetWaterTime(float) override {}
    void ForceTimers(float) override {}
    void Update(float) override {}
    bool IsNextLevelLocked() const override { return false; }
    TString GetPlantName() const override { return TString(); }
  };
  TString name_;
  std::vector<TString> entries_;
  std::unique_ptr<Plant> plant_ = std::make_unique<Plant>();
  float life_ = 3.0f;
};

struct Owner : IPestOwner {
  void GenerateBug(int) override {}
};

struct Fixture {
  TManualTimeSource time{1};
  TScopedPlatformTimeSource platformTime{&time};
  std::unique_ptr<TPlatform> platform;
  TXmlNode contexts;
  // The texts the memory files point into, kept while the files name them.
  std::string bugs;
  std::string manager;

  Fixture() {
    for (int g = 1; g <= 5; ++g) {
      const std::string world = "config/world" + std::to_string(g) + "/";
      AddText(world + "garden_path.xml", kPaths);
      AddText(world + "fake_beetle.xml", kPlaces);
      AddText("curves/bug_fake_" + std::to_string(g) + ".xml", kFakeCurve);
    }
    AddText("fx/aura_fuzz.lua", kEffect);
    TPlatformOptions options;
    options.time = &time;
    platform = std::make_unique<TPlatform>(options);
    contexts.ParseString("<contexts><independent/><game_state/><phases/></contexts>");
    cContextManager::CreateFrom(contexts, nullptr)->SetNotify(true);
    CreateGardenWorld();
    cGameObjectManager::Create()->StartAction(new cActPersistent(TString("GameClick")));
    cCursorManager::Create();
    RegisterPestFactories();
  }
};

Fixture& GetFixture() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

std::size_t HeldSprites() {
  auto holder = cWorld::GetInstance()->GetHolder(TString("objects"));
  return holder ? holder->Size() : 0;
}

int Get(const char* name) { return cContextManager::GetInstance()->GetCount(TString(name)); }
void Set(const char* name, int value) { cContextManager::GetInstance()->SetItemCount(TString(name), value); }

// Text up to the next NUL byte (or the end); the position moves past it.
std::string TakeText(const uint8_t* data, size_t size, std::size_t& at) {
  const std::size_t from = at;
  while (at < size && data[at] != 0) ++at;
  std::string text(reinterpret_cast<const char*>(data) + from, at - from);
  if (at < size) ++at;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& fixture = GetFixture();
  std::size_t at = 0;
  fixture.bugs = TakeText(data, size, at);
  const std::string attack = TakeText(data, size, at);
  const std::string always = TakeText(data, size, at);
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  fixture.manager.clear();
  for (int type = 1; type <= 4; ++type)
    fixture.manager +=
        "[BUG" + std::to_string(type) + "]\nbeetle_type = " + std::string(1, char('a' + type - 1)) +
        "\ncost = " + std::to_string(type == 4 ? 2147483647 : 5 * type) +
        "\nappear_fx = fx/aura_fuzz.lua\nattack_fx = " + attack + "\nalways_fx = " + always + "\n";
  AddMemoryFile(TString("config/common/bugs.ini"), fixture.bugs.data(),
                static_cast<unsigned long>(fixture.bugs.size()));
  for (int g = 1; g <= 5; ++g)
    AddMemoryFile(TString(("config/world" + std::to_string(g) + "/bug_manager.ini").c_str()),
                  fixture.manager.data(), static_cast<unsigned long>(fixture.manager.size()));
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldSprites();
  const int kind = next() % (sizeof kKinds / sizeof kKinds[0]);
  Set("curr_garden", kKinds[kind][0]);
  const int hints = next();
  Set("hint_pest", hints % 3);
  Set("hint_click_magnet_plant", (hints / 3) % 2);
  Set("hint_bug_final_blow", (hints / 6) % 2);
  Set("count_scorpion_kills", (hints / 12) % 2);
  Set("count_golem_kills", (hints / 24) % 2);
  Set("bug_count", 0);
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  cCursorManager* cursor = cCursorManager::GetInstance();
  {
    Owner owner;
    cPestSpawnManager manager(&owner);
    manager.PlanDay(60.0f);
    AuraFuzzBed beds[2] = {AuraFuzzBed("bed_1", TPoint(300, 300)), AuraFuzzBed("bed_2", TPoint(760, 200))};
    if (next() % 4 != 0) manager.SetBeds({&beds[0], &beds[1]});
    std::unique_ptr<cBeetle> pest = cBeetle::Create(kKinds[kind][1], &manager);
    if (!pest || !dynamic_cast<cAuraBeetle*>(pest.get())) std::abort();
    objects->GM_ProcessGOActions();
    bool gone = false;
    for (int steps = 0; at < size && steps < 500; ++steps) {
      const uint8_t step = data[at++];
      const int arg = step / 13;
      const TPoint where = pest->GetPosition();
      switch (step % 13) {
        case 0:
        case 1:
        case 2: {
          const float dt = kFrames[arg % (sizeof kFrames / sizeof kFrames[0])];
          fixture.time.Advance(static_cast<uint32_t>(arg * 20));
          TPlatform::GetInstance()->GetTaskList().DoAll(0);
          pest->Update(dt);
          objects->Update(dt);
          break;
        }
        case 3:
          objects->OnMouseMove(where);
          objects->OnMouseDown(where);
          objects->OnMouseUp(where);
          break;
        case 4: pest->OnAction(TString("GameClick"), 2 + arg % 4); break;
        case 5: pest->OnAction(TString("HintClickMe"), 3); break;
        case 6: cursor->StartMight(TString(arg % 2 ? "cursor/might_aura" : ""), arg % 2 ? 5.0f : 0.0f); break;
        case 7: {
          const std::size_t n = sizeof kPoints / sizeof kPoints[0];
          pest->MoveTo(TVec2(kPoints[arg % n], kPoints[(arg / n) % n]));
          break;
        }
        case 8: pest->Killed(); break;
        case 9: static_cast<cBeetleBase*>(pest.get())->Stop(); break;
        case 10: beds[arg % 2].Die(); break;
        case 11: beds[arg % 2].Grow(); break;
        case 12:
          if (arg % 4 != 0) break;  // now and then (a new pest is costly)
          pest.reset();
          objects->GM_ProcessGOActions();
          pest = cBeetle::Create(kKinds[kind][1], &manager);
          gone = false;
          break;
      }
      objects->GM_ProcessGOActions();
      if (gone && pest->GetState() != cBeetle::kGone) std::abort();  // Gone is final
      gone = pest->GetState() == cBeetle::kGone;
      if (Get("bug_count") < 0) std::abort();
      const auto* aura = static_cast<const cAuraBeetle*>(pest.get());
      const float alpha = aura->GetAura()->GetAlpha();
      if (!std::isfinite(alpha) || !std::isfinite(aura->GetAura()->GetRotation())) std::abort();
    }
    pest.reset();
    objects->GM_ProcessGOActions();
  }
  // Every poison runs out; then the mouse is back.
  objects->Update(std::numeric_limits<float>::max());
  objects->GM_ProcessGOActions();
  if (!objects->IsMouseEnabled() || !cursor->IsCursorAllowed()) std::abort();
  cursor->StartMight(TString(), 0.0f);
  DeleteAllEffects();
  if (HeldSprites() != held) std::abort();
  cResourceManager::Destroy();
  AddMemoryFile(TString("config/common/bugs.ini"), nullptr, 0);
  for (int g = 1; g <= 5; ++g)
    AddMemoryFile(TString(("config/world" + std::to_string(g) + "/bug_manager.ini").c_str()), nullptr, 0);
  return 0;
}
