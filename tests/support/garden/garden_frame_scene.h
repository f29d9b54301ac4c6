// The first garden in the middle of a day, as the game builds it, drawn on
// a hidden OpenGL window: the real garden screen from garden 1's content
// (its seedbed layout, background and butterfly INI), the game's makers
// for plants and pests, every bed dug and planted with a camomile, the day
// started with the day's own pest schedule switched off, and eight pests
// made through the pest factory with the screen's spawn manager: the four
// kinds of the garden twice, the two of the hiding kind behind their eyes.
// The scene owns its pests and updates them itself (PestFrame), so that
// their updates can be looked at apart from the screen's.
//
//   class MyTest : public thornmere_test::GardenFrameScene {};
//   TEST_F(MyTest, ...) {
//     ASSERT_EQ(BuildGarden(), "");
//     for (int i = 0; i < 100; ++i) Step();   // screen, butterflies, pests
//     DrawGarden();                          // world layers, then post-draw
//     auto quads = DrawOrder();               // what the garden draws, in order
//   }
//
// Also used outside GoogleTest by bench/garden_frame_bench.cpp (SetUp and
// TearDown called by hand).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/drawspec.h"
#include "engine/particles/particle_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/actions/action.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"
#include "game/plants/npc/npc_butterflies.h"
#include "tests/support/pests/pest_scene.h"

namespace thornmere_test {

class GardenFrameScene : public PestScene {
 public:
  static constexpr int kBeds = 8;
  static constexpr int kPests = 8;
  static constexpr int kBehindEyes = 2;

  // A textured quad of the garden's draw (its texture and its composed
  // drawing parameters), or an effect's live particles (system set: the
  // texture and blend mode their renderer binds, and the origin the effect
  // draws them at).
  struct Quad {
    TTexture* texture;
    TDrawSpec spec;
    TLuaParticleSystem* system = nullptr;
    int blend = TDrawSpec::kInheritBlend;
    TVec3 origin;

    // Hands the quad, or the particles, to the device.
    void Draw() const {
      if (system)
        system->Draw(origin);
      else
        texture->Draw(spec);
    }
  };
  // The draw calls of a frame: the device adds quads and particles to one
  // batch while the texture and the blend mode stay the same (a quad that
  // inherits its blend mode keeps the current one; the particle renderer
  // sets its own and goes back to the normal one after its draw), so there
  // is one call per run.
  static unsigned TextureRuns(const std::vector<Quad>& quads) {
    unsigned runs = 0;
    bool first = true;
    const TTexture* texture = nullptr;
    int blend = TDrawSpec::kInheritBlend;
    for (const Quad& q : quads) {
      const int b = q.system ? q.blend : q.spec.blendMode;
      const int nextBlend = b == TDrawSpec::kInheritBlend ? blend : b;
      if (first || q.texture != texture || nextBlend != blend) ++runs;
      first = false;
      texture = q.texture;
      blend = q.system ? kBlendNormal : nextBlend;
    }
    return runs;
  }

  GardenFrameScene() {
    useGl = true;
    realPlants = true;
  }
  void TestBody() override {}
  void SetUp() override { PestScene::SetUp(); }
  void TearDown() override {
    pests.clear();
    PestScene::TearDown();
  }

  // Builds the scene; "" when it stands as described, otherwise what is
  // missing. Further style entries and child windows of the screen may be
  // given (Lua table fields).
  std::string BuildGarden(const std::string& style = "", const std::string& children = "") {
    Set("curr_garden", 1);
    Run("function fn_InterfacePanels_Hide() end function fn_InterfacePanels_Show() end");
    screen = OpenGarden(
        "config_seedbed = 'config/world1/seedbed.ini', npc_config = 'config/world1/npc.ini', "
        "tex_background = 'game/garden_1/back'," +
            style,
        children);
    if (!screen) return "no garden screen";
    Tick(10);
    if (screen->GetPhase() != cGameWindow::kShop) return "the garden did not reach its shop";
    if (screen->GetBeds().size() < kBeds) return "fewer than eight beds";
    for (int i = 0; i < kBeds; ++i) {
      cPlantBed& bed = *screen->GetBeds()[static_cast<std::size_t>(i)];
      bed.OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
      bed.PlantFlower(TString("config/world1/plant_1.lua"), true);
      if (!bed.GetCurrentPlant()) return "bed " + std::to_string(i + 1) + " has no flower";
    }
    Run("StartDay()");
    if (screen->GetPhase() != cGameWindow::kDay) return "the day did not start";
    cBugManager* bugs = screen->GetBugManager();
    if (!bugs) return "no spawn manager";
    if (!bugs->IsSkipping()) bugs->ToggleSkip();
    // Each pest decides on its eyes as it is made (the hiding kinds): one
    // that does not come as wanted is let go and made again. Two of the
    // hiding kind behind eyes, the other six in the open.
    for (int type : {1, 2, 4, 1, 2, 4, 3, 3}) {
      const bool eyes = type == 3;
      bool made = false;
      for (int tries = 0; tries < 60 && !made; ++tries) {
        cBeetleBase* pest = Make(type, bugs);
        if (!pest) return "no pest of type " + std::to_string(type);
        made = (pest->GetDecoy() != nullptr) == eyes;
        if (!made) pests.pop_back();
      }
      if (!made) return "no pest of type " + std::to_string(type) + (eyes ? " behind eyes" : " in the open");
    }
    if (pests.size() != kPests) return "not eight pests";
    for (int i = 0; i < 30; ++i) Step();
    return "";
  }

  // One frame of 35 ms: the clock, the screen's update (plants, butterflies,
  // effects), then the scene's pests.
  void Step() {
    Tick(kFrameMs);
    PestFrame();
    Apply();
  }
  // Every pest's update for one frame.
  void PestFrame() {
    for (const auto& pest : pests) pest->Update(kFrameMs / 1000.0f);
  }

  // The world's layers and the post-draw layer, as the screen draws them.
  static void DrawGarden() {
    if (cWorld* world = cWorld::GetInstance()) world->Draw();
    if (std::shared_ptr<cSpriteHolder> post = PostDraw()) post->Draw();
  }
  // The textured sprites the garden draws, in drawing order: the world's
  // layers bottom to top, then the post-draw layer; in a layer its sprites
  // in order, each visible one with its children of negative layers first,
  // its own texture (and an effect's particles), then its other children
  // (drawing parameters composed down the tree).
  static std::vector<Quad> DrawOrder() {
    std::vector<Quad> quads;
    cWorld* world = cWorld::GetInstance();
    if (!world) return quads;
    for (const char* name : {"pre-terrain", "back", "terrain", "buildings", "objects", "night", "effect_upg",
                             "effect", "interface", "interface_post_draw"})
      if (std::shared_ptr<cSpriteHolder> holder = world->GetHolder(TString(name)))
        for (const auto& sprite : holder->GetSprites()) AddQuads(*sprite, holder->GetDrawSpec(), quads);
    return quads;
  }
  static std::shared_ptr<cSpriteHolder> PostDraw() {
    cWorld* world = cWorld::GetInstance();
    return world ? world->GetHolder(TString("interface_post_draw")) : nullptr;
  }
  int Butterflies() const {
    auto* npc = dynamic_cast<cNPCButterflyManager*>(cNPCManager::GetInstance());
    return npc ? static_cast<int>(npc->GetButterflies().size()) : 0;
  }

  cGameWindow* screen = nullptr;

 private:
  static void AddQuads(TSprite& sprite, const TDrawSpec& parent, std::vector<Quad>& quads) {
    if (!sprite.IsVisible()) return;
    TDrawSpec spec;
    sprite.GetDrawSpec().Compose(spec, parent);
    const auto& children = sprite.GetChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i] && children[i]->GetLayer() < 0; ++i)
      AddQuads(*children[i], spec, quads);
    if (sprite.GetTexture())
      quads.push_back(Quad{sprite.GetTexture().get(), spec, nullptr, TDrawSpec::kInheritBlend, TVec3()});
    if (sprite.IsKindOf(&TFxSprite::ClassId)) {
      auto& effect = static_cast<TFxSprite&>(sprite);
      TLuaParticleSystem& system = effect.GetSystem();
      const auto* renderer = dynamic_cast<const T2dParticleRenderer*>(system.GetRenderer());
      const TVec3 at = parent.transform.Row(2);
      const TVec3 origin(effect.particleOffset.x + at.x, effect.particleOffset.y + at.y,
                         effect.particleOffset.z + at.z);
      if (renderer && system.GetParticleCount() > 0)
        quads.push_back(Quad{renderer->GetTexture().get(), spec, &system, renderer->GetBlendMode(), origin});
    }
    for (; i < children.size(); ++i)
      if (children[i]) AddQuads(*children[i], spec, quads);
  }
  cBeetleBase* Make(int type, cBugManager* bugs) {
    std::unique_ptr<cBeetle> made = cBeetle::Create(type, bugs);
    if (!made) return nullptr;
    pests.emplace_back(static_cast<cBeetleBase*>(made.release()));
    Apply();
    return pests.back().get();
  }
};

}  // namespace thornmere_test
