// Fuzzes effect sprites and their pools: bytes drive creation from a few
// scripts (one makes children with CreateFx, one ends itself, one forges
// gParent), kills, (de)activation, advances, pool steps with clock jumps
// and clock switches, draws of a tree, dropped handles, and suspending and
// resuming pools. Effects and pools must never outlive what they point to.
//
// Input: a stream of steps; each step's first byte picks the action and the
// following bytes are its payload.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "game/framework/fx/fx_sprite.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

constexpr const char* kScripts[][2] = {
    {"fx/z/spawn.lua",
     "SetNumParticles(16)\npAge = Allocate(1)\npAge:Anim(pAge + fAge())\nAnim(fExpire(fLess(60, pAge)))\n"
     "pPosition:Init(dLocus)\nfunction Update(s) if gActive then CreateParticles(2) end end\n"},
    {"fx/z/parent.lua",
     "n = 0\nfunction Update(s) n = n + 1 if n < 4 then CreateFx{spec = 'spawn.lua', x = n, layer = -n} end "
     "end\n"},
    {"fx/z/end.lua", "function Update(s) Done() end\n"},
    {"fx/z/forge.lua", "gParent = 5\nfunction Update(s) CreateFx{spec = 'end.lua'} end\n"},
    {"fx/z/broken.lua", "function Update(s) error('x') end\n"},
};
const char* const kPools[] = {"", "a", "b"};

struct World {
  TManualTimeSource time{1};
  TScopedPlatformTimeSource platformTime{&time};
  TManualTimeSource gameTime{7};
  TClock game{&gameTime};
  std::unique_ptr<TPlatform> platform;

  World() {
    for (const auto& s : kScripts) {
      AddMemoryFile(TString(s[0]), s[1], static_cast<unsigned long>(std::char_traits<char>::length(s[1])));
    }
    game.Start();
    NewPlatform();
  }
  void NewPlatform() {
    platform.reset();
    TPlatformOptions options;
    options.time = &time;
    platform = std::make_unique<TPlatform>(options);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  Reader r{data, size};
  auto root = TSprite::Create();
  std::vector<std::shared_ptr<TFxSprite>> held;
  auto pick = [&]() -> TFxSprite* {
    if (held.empty()) return nullptr;
    return held[r.Byte() % held.size()].get();
  };
  for (int steps = 0; r.More() && steps < 64; ++steps) {
    switch (r.Byte() % 12) {
      case 0: {
        const auto& script = kScripts[r.Byte() % (sizeof kScripts / sizeof *kScripts)];
        auto fx = TFxSprite::Create(static_cast<int8_t>(r.Byte()) % 4, script[0],
                                    kPools[r.Byte() % (sizeof kPools / sizeof *kPools)]);
        if (r.Byte() & 1) root->AddChild(fx);
        held.push_back(fx);
        break;
      }
      case 1:
        if (TFxSprite* fx = pick()) fx->Kill();
        break;
      case 2:
        if (TFxSprite* fx = pick()) (r.Byte() & 1) ? fx->Activate() : fx->Deactivate();
        break;
      case 3:
        if (TFxSprite* fx = pick()) fx->Advance(static_cast<int8_t>(r.Byte()) * 7);
        break;
      case 4:
        w.time.Advance(static_cast<uint32_t>(r.Byte()) * (r.Byte() & 1 ? 1000u : 3u));
        w.platform->GetTaskList().DoAll(0);
        break;
      case 5:
        w.gameTime.Advance(static_cast<uint32_t>(r.Byte()) * 5u);
        if (TFxSpriteAnimTask* pool = FindFXPool(kPools[r.Byte() % 3])) {
          pool->SetClock((r.Byte() & 1) ? &w.game : nullptr);
        }
        break;
      case 6: root->Draw(TDrawSpec(), -1); break;
      case 7:
        if (!held.empty()) held.erase(held.begin() + r.Byte() % held.size());
        break;
      case 8: SuspendFXPool(kPools[r.Byte() % 3]); break;
      case 9: ResumeFXPool(kPools[r.Byte() % 3]); break;
      case 10:
        if (TFxSprite* fx = pick()) fx->Load(kScripts[r.Byte() % 5][0], r.Byte() & 1);
        break;
      default:
        if (r.Byte() % 8 == 0) w.NewPlatform();  // the old pools go with it
        break;
    }
  }
  // Nothing may stay on a clock that goes out of scope with the next input.
  for (const char* name : kPools) {
    if (TFxSpriteAnimTask* pool = FindFXPool(name)) pool->SetClock(nullptr);
  }
  return 0;
}
