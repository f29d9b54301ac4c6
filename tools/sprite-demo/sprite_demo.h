// The sprite demo: the game framework's sprites on one screen, drawn through
// the window manager under the real engine entry.
//
// One sprite holder carries a drifting cloud background (a texture
// scroller), the sample sprites of config/samples/sprites.ini with their
// title text, the dial (an animated texture playing its "spin" sequence
// over and over), a trail of puffs that follows the mouse and, for every
// left click, a burst of sparks (fx/spells/burst.lua, tinted in turn, taken
// out of the holder once its last spark is gone). Escape or a close
// request ends it with status 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/vec.h"
#include "engine/entry/command_line.h"
#include "engine/platform/platform_event.h"

class TPlatform;
class TFxSprite;
class TTextureScroller;
class cAnimatedSpriteExt;
class cSpriteHolder;
class cTextSpriteExt;

class TSpriteDemo {
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  // How long a burst is active before it is left to run dry.
  static constexpr uint32_t kBurstEmitMs = 300;
  // How long the dial takes for one turn.
  static constexpr float kDialTurnSeconds = 1.6f;
  // The effect pool the demo's effects run in.
  static constexpr const char* kPoolName = "spritedemo";
  static constexpr const char* kIni = "config/samples/sprites.ini";

  explicit TSpriteDemo(TPlatform* platform);
  ~TSpriteDemo();
  TSpriteDemo(const TSpriteDemo&) = delete;
  TSpriteDemo& operator=(const TSpriteDemo&) = delete;

  // Builds the scene (the display and the resource manager must exist).
  void Build();
  // Reacts to one event: mouse moves steer the trail, a left press makes a
  // burst, Escape and close requests post the quit.
  void HandleEvent(const TPlatformEvent& event);
  // Moves the animations on to the platform's time and draws the holder
  // (inside a frame of the renderer).
  void DrawFrame();

  // What a test or a log looks at.
  int GetFramesDrawn() const { return frames_; }
  int GetBurstsMade() const { return burstsMade_; }
  // The bursts still in the holder, and their particles now.
  std::size_t GetLiveBursts() const { return bursts_.size(); }
  int GetBurstParticles() const;
  int GetTrailParticles() const;
  TVec2 GetTrailLocus() const;
  const cSpriteHolder& GetHolder() const { return *holder_; }
  const cAnimatedSpriteExt& GetDial() const { return *dial_; }
  const TTextureScroller& GetClouds() const { return *clouds_; }
  const cTextSpriteExt& GetTitle() const { return *title_; }

 private:
  struct Burst {
    std::shared_ptr<TFxSprite> fx;
    uint32_t madeAt;
  };
  void MakeBurst(int x, int y);
  void UpdateBursts(uint32_t now);

  TPlatform* platform_;
  std::unique_ptr<cSpriteHolder> holder_;
  std::shared_ptr<TTextureScroller> clouds_;
  std::shared_ptr<cAnimatedSpriteExt> dial_;
  std::shared_ptr<cTextSpriteExt> title_;
  std::shared_ptr<TFxSprite> trail_;
  std::vector<Burst> bursts_;
  uint32_t lastFrame_ = 0;
  bool drawnOnce_ = false;
  int frames_ = 0;
  int burstsMade_ = 0;
};

// The demo's main function for EngineMain: sets up the 1024 x 768 display
// (windowed), runs the demo until the quit event and returns 0. Command
// line: "--frames N" quits after N drawn frames. onStart, when given, sees
// the demo once it is built (tests observe it there).
int SpriteDemoMain(TPlatform* platform, const char* commandLine,
                   const std::function<void(TSpriteDemo&)>& onStart = {});

// The demo's name, usage and its own switch ("--frames N") for the engine's
// command line.
const TProgramDescription& SpriteDemoProgram();

// The fixed settings stored before the engine starts (the title, and with
// it the per-user data folder's name).
void SetSpriteDemoSettings();
