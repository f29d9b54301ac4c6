// Shared by the garden effect tests: the garden's world with its twelve
// layers, a platform on a manual clock drawing on the recording
// device, the generated pictures of bin/assets through the resource manager
// (an empty table: names load on first use), the game variables with
// notification on, an audio manager whose effect look-up records the names
// it is asked for, and a window manager with a real window script.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/render/vertex_set.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/effect_support.h"
#include "game/garden/world/world.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/script/script_support.h"
#include "tests/support/source_dir.h"

namespace fxtest {

// The garden's world as the start-up makes it, for the test's lifetime.
class TestWorld {
 public:
  TestWorld() : world_(CreateGardenWorld()) {}
  ~TestWorld() { cWorld::Destroy(); }
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  cWorld* World() const { return world_; }
  cSpriteHolder& Layer(const char* name) { return *world_->GetHolder(TString(name)); }
  // Every sprite held by any of the twelve layers.
  std::size_t SpriteCount() {
    std::size_t n = 0;
    for (const char* name : kLayers) n += Layer(name).Size();
    return n;
  }
  bool Holds(const char* layer, const TSprite* sprite) {
    for (const auto& s : Layer(layer).GetSprites())
      if (s.get() == sprite) return true;
    return false;
  }

  static constexpr const char* kLayers[] = {
      "pre-terrain", "back",   "terrain",   "buildings",           "objects",          "night",
      "effect_upg",  "effect", "interface", "interface_post_draw", "mirror_post_draw", "laboratory"};

 private:
  cWorld* world_;
};

// Float bits as 8 hex digits (how the Python models print).
inline std::string Hex(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[9];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

inline const char* kTestContexts = R"(<contexts>
  <independent><money/><money_total/><coins/><hint_attack_scorpion/><curr_garden val="3"/>
    <potion_1/><potion_2/><bud_collected/><camomile_bud_1/></independent>
  <game_state/><phases><current_/></phases>
</contexts>)";

class EffectsTest : public rtest::RecordingDisplayTest, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    // A small screen: the recording device clears and copies every surface.
    renderer_ = scope_.OpenDisplay(320, 240);
    ASSERT_NE(renderer_, nullptr);
    cResourceManager::CreateWithTable({});
    config_.ParseString(kTestContexts);
    cContextManager::CreateFrom(config_, nullptr)->SetNotify(true);
    cAudioManager::Create([this](const TString& name) -> cExtendedSound* {
      sounds_.push_back(name.CStr());
      return nullptr;
    });
    windows_ = std::make_unique<TWindowManager>();
    script_ = std::make_unique<TWindowScript>();
    windows_->SetScript(script_.get());
    ResetEffectHolderWarnings();
    GetGameRandom().Seed(5489u);
  }
  void TearDown() override {
    DeleteAllEffects();
    windows_.reset();
    script_.reset();
    cAudioManager::Destroy();
    cContextManager::Destroy();
    cTimerManager::Destroy();
    cResourceManager::Destroy();
  }

  int Count(const char* name) { return cContextManager::GetInstance()->GetCount(TString(name)); }
  std::string Global(const char* name) { return script_test::Global(script_->GetState(), name); }

  // The visible quads the device receives while the layers draw, as their
  // vertex alpha bytes, one per quad (quads of alpha 0 show nothing).
  std::vector<uint32_t> DrawnAlphas(std::initializer_list<const char*> layers) {
    EXPECT_TRUE(renderer_->BeginDraw(false));
    EXPECT_TRUE(renderer_->Begin2d());
    device_->ClearCalls();
    for (const char* layer : layers) world_.Layer(layer).Draw();
    renderer_->End2d();
    renderer_->EndDraw(false);
    std::vector<uint32_t> alphas;
    for (const TRecordedCall& call : device_->Calls()) {
      if (call.op != "DrawPrimitive" || call.vertices.size() != 4 * sizeof(TColoredVertex)) continue;
      TColoredVertex v;
      std::memcpy(&v, call.vertices.data(), sizeof v);
      if (v.diffuse >> 24) alphas.push_back(v.diffuse >> 24);
    }
    return alphas;
  }

  TManualTimeSource time_{1000};
  TScopedPlatformTimeSource platformTime_{&time_};
  TRenderer* renderer_ = nullptr;
  TXmlNode config_;
  std::vector<std::string> sounds_;
  std::unique_ptr<TWindowManager> windows_;
  std::unique_ptr<TWindowScript> script_;
  TestWorld world_;
};

}  // namespace fxtest
