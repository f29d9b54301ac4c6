/*
 * Builds one scene of sprites, redraws it frame after frame and runs the event loop around it
 * until the quit event arrives. The loop hands each event first to the demo, which steers the
 * trail, makes a burst or posts a quit, and then to the window manager; drawing comes back to the
 * demo through the screen object. The demo and the holder share the sprites, so what the demo
 * changes on its own handles shows in the holder's next drawing. Building needs the display and
 * the resource manager, and must come before the first frame.
 */
#include "tools/sprite-demo/sprite_demo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/entry/engine_main.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/particle_params.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"

namespace {

constexpr int kKeyEscape = 27;

// Drawing order inside the holder (lowest first).
constexpr int kCloudLayer = -10;
constexpr int kDialLayer = 3;
constexpr int kTrailLayer = 8;
constexpr int kBurstLayer = 10;

// The tints the bursts take in turn.
constexpr TColor kBurstTints[] = {
    TColor(1.0f, 0.85f, 0.35f, 1.0f),
    TColor(0.5f, 1.0f, 0.6f, 1.0f),
    TColor(0.6f, 0.7f, 1.0f, 1.0f),
    TColor(1.0f, 0.5f, 0.8f, 1.0f),
};

// The screen: clears, then has the demo draw its frame, and asks for the
// next frame at once (the window manager paces them).
class TDemoScreen final : public TScreen {
 public:
  explicit TDemoScreen(TSpriteDemo* demo) : demo_(demo) {}
  // Afterwards Draw does only the base drawing and no longer asks for another frame.
  void Detach() { demo_ = nullptr; }
  void Draw() override {
    TScreen::Draw();
    if (!demo_) return;
    demo_->DrawFrame();
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  }

 private:
  TSpriteDemo* demo_;
};

// "--frames N" (the engine refused a line without a good number), else -1.
int ParseFrames(const char* line) {
  TCommandLine args;
  if (!ParseCommandLine(line, SpriteDemoProgram(), &args, nullptr)) return -1;
  const long frames = args.ProgramValue("--frames", -1);
  // A count outside 1 to 1000000000 becomes -1, which the event loop takes as no limit; the upper
  // bound also keeps the cast within int.
  return frames > 0 && frames <= 1000000000 ? static_cast<int>(frames) : -1;
}

}  // namespace

const TProgramDescription& SpriteDemoProgram() {
  static const TProgramDescription program = [] {
    TProgramDescription p;
    p.name = "thornmere-sprite-demo";
    p.summary =
        "Shows the game framework's sprites in a 1024 x 768 window; Escape or closing the window ends it.";
    p.switches.push_back({"--frames", "N", "end after N drawn frames"});
    return p;
  }();
  return program;
}

TSpriteDemo::TSpriteDemo(TPlatform* platform) : platform_(platform) {}

// Defined here because the header only forward-declares the holder, and unique_ptr needs the
// complete type to delete it.
TSpriteDemo::~TSpriteDemo() = default;

// The four sample pictures go straight to the holder; the other sprites are also kept in members,
// since later frames, events or getters reach them.
void TSpriteDemo::Build() {
  holder_ = std::make_unique<cSpriteHolder>();

  // A sky of drifting clouds over the whole screen.
  clouds_ = TTextureScroller::Create(kCloudLayer, TString("sprites/clouds"));
  clouds_->SetPosition(0, 0);
  clouds_->size = TVec2(kWidth, kHeight);
  clouds_->speed = TVec2(24.0f, 9.0f);
  // Thin, so that the night sky shows through.
  clouds_->SetAlpha(0.45f);
  holder_->AddSprite(clouds_);

  // The configured samples: four pictures and the title.
  for (const char* section : {"dot", "red_cell", "turned_cell", "missing_frame"})
    holder_->AddSprite(cSpriteExt::CreateFromIni(kIni, section));
  title_ = cTextSpriteExt::CreateFromIni(kIni, "title");
  title_->SetColor(TColor(1.0f, 1.0f, 0.9f, 1.0f));
  title_->SetFontSize(28);
  holder_->AddSprite(title_);

  dial_ = cAnimatedSpriteExt::Create(kDialLayer);
  dial_->SetAnimatedTexture("sprites/dial");
  dial_->SetSequence("spin", kDialTurnSeconds);
  dial_->SetPosition(480, 180);
  dial_->SetUniformScale(4.0f);
  holder_->AddSprite(dial_);

  // Puffs left where the mouse goes.
  trail_ = TFxSprite::Create(kTrailLayer, "fx/spells/trail.lua", kPoolName);
  trail_->locusPinned = true;
  // The trail waits at the middle of the screen, (512, 384), until the first mouse move.
  trail_->locus.value = TVec2(kWidth / 2.0f, kHeight / 2.0f);
  trail_->Activate();
  holder_->AddSprite(trail_);

  lastFrame_ = platform_->GetTimer();
}

void TSpriteDemo::HandleEvent(const TPlatformEvent& event) {
  switch (event.type) {
    case kEventMouseMove:
      if (trail_) trail_->locus.value = TVec2(float(event.x), float(event.y));
      break;
    case kEventMouseDown: MakeBurst(event.x, event.y); break;
    case kEventKeyDown:
      if (event.code == kKeyEscape) platform_->PostQuit(0);
      break;
    case kEventClose: platform_->PostQuit(0); break;
    default: break;
  }
}

void TSpriteDemo::MakeBurst(int x, int y) {
  if (!holder_) return;
  // The count is raised only at the end, so the first burst takes tint 0 and the fifth (4 % 4)
  // takes tint 0 again.
  auto tint = std::make_shared<TParticleParamColor>(kBurstTints[burstsMade_ % std::size(kBurstTints)]);
  const TFxParameterMap parameters{{"dTint", tint}};
  auto fx = TFxSprite::Create(kBurstLayer, "fx/spells/burst.lua", kPoolName, &parameters);
  fx->GetDrawSpec().transform.SetRow(2, TVec3(float(x), float(y), 1.0f));
  fx->Activate();
  holder_->AddSprite(fx);
  bursts_.push_back({fx, platform_->GetTimer()});
  ++burstsMade_;
}

void TSpriteDemo::UpdateBursts(uint32_t now) {
  for (auto it = bursts_.begin(); it != bursts_.end();) {
    TFxSprite& fx = *it->fx;
    // Unsigned subtraction stays right when the timer wraps: made at 4294967200 and now 204 gives
    // 300, which is due.
    if (fx.fxState == TFxSprite::kActive && now - it->madeAt >= kBurstEmitMs) fx.Deactivate();
    // Run dry (or broken): out of the holder, and gone with the last handle.
    if (fx.IsFinished() || fx.GetSystem().IsDone() || fx.GetFileName().IsEmpty()) {
      // The holder's handle goes first, because erase ends the list entry that the call reads.
      // Erase returns the next entry, so only the other branch steps forward.
      holder_->RemoveSprite(it->fx);
      it = bursts_.erase(it);
    } else {
      ++it;
    }
  }
}

void TSpriteDemo::DrawFrame() {
  if (!holder_) return;
  const uint32_t now = platform_->GetTimer();
  // The first frame counts as zero seconds, so time spent between building and drawing does not
  // turn the dial. Later, 16 ms gives 0.016.
  const float seconds = drawnOnce_ ? float(now - lastFrame_) / 1000.0f : 0.0f;
  lastFrame_ = now;
  drawnOnce_ = true;

  dial_->Advance(seconds);
  if (dial_->IsFinished()) dial_->SetSequence("spin", kDialTurnSeconds);
  UpdateBursts(now);

  TBegin2dGuard block;
  // A frame that cannot begin is not counted towards the limit, though the dial and the bursts
  // have already moved on.
  if (!block.Began()) return;
  holder_->Draw();
  ++frames_;
}

int TSpriteDemo::GetBurstParticles() const {
  int n = 0;
  for (const Burst& b : bursts_) n += b.fx->GetSystem().GetParticleCount();
  return n;
}

int TSpriteDemo::GetTrailParticles() const { return trail_ ? trail_->GetSystem().GetParticleCount() : 0; }

TVec2 TSpriteDemo::GetTrailLocus() const { return trail_ ? trail_->locus.value : TVec2(); }

void SetSpriteDemoSettings() {
  SetConfig(kSettingGameName, "thornmere-sprite-demo");
  SetConfig(kSettingUtf8Mode, "1");
}

int SpriteDemoMain(TPlatform* platform, const char* commandLine,
                   const std::function<void(TSpriteDemo&)>& onStart) {
  TEngine* engine = TEngine::GetInstance();
  TWindowManager* wm = engine ? engine->GetWindowManager() : nullptr;
  if (!platform || !wm) return 1;
  const int frameLimit = ParseFrames(commandLine);

  engine->InitDisplay(TSpriteDemo::kWidth, TSpriteDemo::kHeight, false);
  // Every resource of the demo is found by its name.
  cResourceManager::CreateWithTable({});

  int status = 0;
  {
    // The inner block ends the demo, and with it the demo's sprite handles, before the resource
    // manager is destroyed.
    TSpriteDemo demo(platform);
    demo.Build();
    auto* screen = new TDemoScreen(&demo);
    screen->SetClearColor(TColor(0.08f, 0.12f, 0.28f, 1.0f));
    wm->SetRootWindow(screen);
    if (onStart) onStart(demo);

    TPlatformEvent event;
    bool quitPosted = false;
    for (platform->GetEvent(&event); event.type != kEventQuit; platform->GetEvent(&event)) {
      demo.HandleEvent(event);
      wm->HandleEvent(event);
      // Checked after both handlers, so frames drawn during this event count. The flag keeps the
      // quit from being posted again while earlier events are still coming in.
      if (frameLimit > 0 && demo.GetFramesDrawn() >= frameLimit && !quitPosted) {
        quitPosted = true;
        platform->PostQuit(0);
      }
    }
    LogPrintf("Sprite demo: %d frames, %d bursts", demo.GetFramesDrawn(), demo.GetBurstsMade());
    // The window manager outlives the demo: the screen stops drawing it.
    screen->Detach();
  }
  cResourceManager::Destroy();
  return status;
}
