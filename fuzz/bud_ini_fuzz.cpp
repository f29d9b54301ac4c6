// Bytes become a plant's bud INI, then the life of its buds: one bud of
// every section (aBud::Create, so every kind word is met), then operations
// drawn from the rest of the bytes (ripen, update with odd frame times,
// hover, click, the harvest broadcast, hide, delete, the might power and a
// storage that fills up), then every bud goes and the flights finish.
// Nothing may crash, hang, read freed memory or leave a sprite in a layer.
//
// Input: the INI text up to the first NUL byte; after it, each pair of
// bytes is one operation (kind, argument).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/garden_fuzz_support.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/resource_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"

namespace {

// A curve, a particle script and a storage the sections may name.
constexpr const char* kFiles[][2] = {
    {"curves/b.xml",
     "<Curves><Curve name=\"scale\" point_count=\"2\">"
     "<Point1 position=\"0,0\" left_anchor=\"0,0\" right_anchor=\"0.1,50\"/>"
     "<Point2 position=\"0.3,100\" left_anchor=\"-0.1,0\" right_anchor=\"0,0\"/></Curve>"
     "<Curve name=\"rotation\" point_count=\"2\">"
     "<Point1 position=\"0,0\" left_anchor=\"0,0\" right_anchor=\"0.1,5\"/>"
     "<Point2 position=\"0.3,30\" left_anchor=\"-0.1,0\" right_anchor=\"0,0\"/></Curve></Curves>"},
    {"fx/b.lua",
     "SetNumParticles(4)\npAge = Allocate(1)\npAge:Anim(pAge + fAge())\nAnim(fExpire(fLess(100, pAge)))\n"
     "function Update(s) if gActive then CreateParticles(1) end end\n"},
    {"s.ini", "[GRAPHICS]\nposition = 800, 600\n"},
};

const float kFrames[] = {0.0f,
                         0.01f,
                         0.04f,
                         0.25f,
                         0.5f,
                         1.0f,
                         7.0f,
                         1e6f,
                         -1.0f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};

struct Fixture : garden_fuzz::GardenProcess {
  Fixture() {
    for (const auto& f : kFiles) garden_fuzz::AddFile(f[0], f[1]);
    cGameObjectManager::Create()->StartAction(new cActPersistent(TString("GameClick")));
    cCursorManager::Create();
  }
};

using garden_fuzz::SetVar;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  garden_fuzz::Once<Fixture>();
  std::size_t text = 0;
  const std::string ini = garden_fuzz::TakeText(data, size, text);
  garden_fuzz::AddFile("fuzz_buds.ini", ini);
  // A fresh manager each time, so that the INI file is read anew.
  cResourceManager::CreateWithTable({});
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  cCursorManager* cursor = cCursorManager::GetInstance();
  const std::size_t held = garden_fuzz::HeldSprites({"objects", "effect"});
  SetVar("storage_capacity", 4);
  SetVar("bud_collected", 0);
  SetVar("hint_harvest", 0);
  SetVar("hint_last_harvest", 1);
  SetVar("actions_plant_1", 2);
  {
    const cIniFile& file = cResourceManager::GetInstance()->GetIniFile(TString("fuzz_buds.ini"));
    std::vector<TString> sections;
    file.GetSectionNames(sections);
    std::vector<std::unique_ptr<aBud>> buds;
    for (const TString& section : sections) {
      if (buds.size() >= 12) break;
      buds.push_back(aBud::Create(file, section, TString("actions_plant_1"), 50.0f, 3.0f));
      buds.back()->PlaceAt(TPoint(100 + 40 * static_cast<int>(buds.size()), 300),
                           static_cast<int>(buds.size()));
    }
    objects->GM_ProcessGOActions();
    for (std::size_t at = text; at + 1 < size && !buds.empty(); at += 2) {
      const uint8_t arg = data[at + 1];
      std::unique_ptr<aBud>& bud = buds[arg % buds.size()];
      const TPoint where = bud ? bud->GetPosition() : TPoint(arg, arg);
      switch (data[at] % 10) {
        case 0:
          if (bud && !bud->IsRipe()) bud->Ripen();
          break;
        case 1: {
          const float dt = kFrames[arg % std::size(kFrames)];
          for (auto& b : buds)
            if (b && b->IsRipe()) b->Update(dt);
          UpdateGardenEffects(dt);
          cursor->Update(dt);
          break;
        }
        case 2: objects->OnMouseMove(TPoint(where.x + arg % 7 - 3, where.y)); break;
        case 3:
          objects->OnMouseMove(where);
          objects->OnMouseDown(where);
          objects->OnMouseUp(where);
          break;
        case 4: objects->BroadcastAction(new cActCollectHarvest(PointToVec2(where), 100.0f)); break;
        case 5:
          if (bud) bud->Hide();
          break;
        case 6: bud.reset(); break;
        case 7: cursor->StartMight(TString(), static_cast<float>(arg % 4)); break;
        case 8: SetVar("bud_collected", arg % 6); break;
        default:
          if (bud) {
            bud->SetAngle(static_cast<float>(arg) * 0.1f);
            bud->SetFlip(arg & 1);
            bud->PlaceAt(TPoint(arg * 3, 500 - arg), arg % 20);
          }
      }
      objects->GM_ProcessGOActions();
    }
  }
  objects->GM_ProcessGOActions();
  objects->OnMouseMove(TPoint(-100, -100));
  for (int i = 0; i < 20; ++i) UpdateGardenEffects(0.1f);
  DeleteAllEffects();
  cursor->Update(10.0f);
  if (garden_fuzz::HeldSprites({"objects", "effect"}) != held) std::abort();
  if (objects->GetObjectCount() != 0) std::abort();
  cResourceManager::Destroy();
  garden_fuzz::RemoveFile("fuzz_buds.ini");
  return 0;
}
