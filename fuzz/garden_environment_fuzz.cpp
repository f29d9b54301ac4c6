// Bytes become a garden environment INI, then its life: the environment is
// built in the garden's world, stepped 200 times with frame times drawn from
// the rest of the bytes (0, ordinary frames, long stalls, huge and
// non-finite values) while the garden's effect registries step the drops it
// fires, then deleted, and every effect still listed goes. Nothing may
// crash, hang, read freed memory or leave a sprite in a layer.
//
// Input: the INI text up to the first NUL byte; each byte after it picks one
// frame time (missing bytes: 10 ms frames).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/world/world.h"

namespace {

// Curves and a particle script the sections may name.
constexpr const char* kFiles[][2] = {
    {"curves/z.xml",
     "<Curves><Folder name=\"drop\"><Curve name=\"y\" point_count=\"2\">"
     "<Point1 position=\"0,0\" left_anchor=\"0,0\" right_anchor=\"0.1,5\"/>"
     "<Point2 position=\"0.4,40\" left_anchor=\"-0.1,-5\" right_anchor=\"0,0\"/></Curve>"
     "<Curve name=\"alpha\" point_count=\"2\"><Point1 position=\"0,255\" left_anchor=\"0,0\" "
     "right_anchor=\"0.1,0\"/>"
     "<Point2 position=\"0.4,0\" left_anchor=\"-0.1,0\" right_anchor=\"0,0\"/></Curve></Folder>"
     "<Folder name=\"smoke\"><Curve name=\"scale\" point_count=\"2\">"
     "<Point1 position=\"0,50\" left_anchor=\"0,0\" right_anchor=\"0.2,10\"/>"
     "<Point2 position=\"1e-3,200\" left_anchor=\"-0.2,0\" right_anchor=\"0,0\"/></Curve></Folder></Curves>"},
    {"fx/z.lua",
     "SetNumParticles(8)\npAge = Allocate(1)\npAge:Anim(pAge + fAge())\nAnim(fExpire(fLess(100, pAge)))\n"
     "function Update(s) CreateParticles(1) end\n"},
};

const float kFrames[] = {0.0f,
                         0.001f,
                         0.01f,
                         0.0125f,
                         0.04f,
                         0.25f,
                         1.0f,
                         7.0f,
                         1e6f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         1e-30f};

struct Fixture {
  TManualTimeSource time{1};
  TScopedPlatformTimeSource platformTime{&time};
  std::unique_ptr<TPlatform> platform;

  Fixture() {
    for (const auto& f : kFiles)
      AddMemoryFile(TString(f[0]), f[1], static_cast<unsigned long>(std::char_traits<char>::length(f[1])));
    TPlatformOptions options;
    options.time = &time;
    platform = std::make_unique<TPlatform>(options);
    CreateGardenWorld();
  }
};

Fixture& GetFixture() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

std::size_t HeldSprites() {
  std::size_t n = 0;
  for (const char* name : {"pre-terrain", "back", "terrain", "buildings", "objects", "night", "effect_upg",
                           "effect", "interface", "interface_post_draw", "mirror_post_draw"})
    if (auto holder = cWorld::GetInstance()->GetHolder(TString(name))) n += holder->Size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GetFixture();
  std::size_t text = 0;
  while (text < size && data[text] != 0) ++text;
  const std::string ini(reinterpret_cast<const char*>(data), text);
  AddMemoryFile(TString("config/fuzz_environment.ini"), ini.data(), static_cast<unsigned long>(ini.size()));
  // A fresh manager each time, so that the INI file is read anew.
  cResourceManager::CreateWithTable({});
  const std::size_t held = HeldSprites();
  {
    cGardenEnvironment environment(TString("config/fuzz_environment.ini"));
    std::size_t next = text + 1;
    for (int frame = 0; frame < 200; ++frame) {
      const float dt = next < size ? kFrames[data[next++] % (sizeof kFrames / sizeof kFrames[0])] : 0.01f;
      environment.Update(dt);
      UpdateGardenEffects(dt);
      (void)environment.GetSpriteByHandle(TString("night"));
    }
  }
  DeleteAllEffects();
  if (HeldSprites() != held) std::abort();
  cResourceManager::Destroy();
  AddMemoryFile(TString("config/fuzz_environment.ini"), nullptr, 0);
  return 0;
}
