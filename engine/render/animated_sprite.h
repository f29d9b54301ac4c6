// TAnimatedSprite: a sprite whose frames come from an animated texture and
// are chosen by a script. Each animated sprite has a script state of its
// own holding the animation library (delay, frames, fadeout, loop, run, ...)
// and natives bound to this sprite; Play runs a function of the texture's
// script (normally "DoAnim") as a coroutine that the platform's task list
// resumes on schedule, on the sprite's clock.
//
// Scripts may stop their own sprite (die(), RemoveSprite() dropping its last
// handle) while they run: the sprite and its scripts then live until the
// running resume has returned, and stopped scripts are deleted only once
// nothing runs on them.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/lua/lua.h"
#include "engine/render/sprite.h"

class TAnimatedTexture;
class TClock;
class TLuaBindingScope;
class TScript;

class TAnimatedSprite : public TSprite {
 public:
  static const char* ClassId();

  explicit TAnimatedSprite(int layer = 0);
  static std::shared_ptr<TAnimatedSprite> Create(int layer = 0);
  ~TAnimatedSprite() override;

  const char* GetClassName() const override { return "TAnimatedSprite"; }
  bool IsKindOf(TClassId id) const override {
    return id == &TAnimatedSprite::ClassId || TSprite::IsKindOf(id);
  }
  // Select this sprite's frame on the texture, then act as a sprite.
  void Draw(const TDrawSpec& parent, int depth) override;
  TRect& GetRect(TRect& out, const TDrawSpec& parent, int depth) override;
  bool HitTest(const TPoint& point, const TDrawSpec& parent, int alphaThreshold, int depth) override;
  // This sprite's frame, whichever another sprite sharing the texture
  // selected last.
  bool TextureOpaqueAt(const TDrawSpec& spec, const TPoint& point) const override;
  // Also the frame source when the texture is an animated one.
  void SetTexture(const std::shared_ptr<TTexture>& texture) override;

  // Ignored below -1; -1 hides the texture.
  void SetCurrentFrame(int frame);
  int GetCurrentFrame() const { return currentFrame_; }
  // The texture's frame count, 1 without one.
  int GetFrameCount() const;
  const std::shared_ptr<TAnimatedTexture>& GetAnimatedTexture() const { return texture_; }

  // The clock the scripts run on (not owned; null: the platform time).
  void SetClock(TClock* clock);
  TClock* GetClock() const { return clock_; }
  // Starts the named function of the texture's script as a new coroutine,
  // replacing the one playing. The first play sets up the script state;
  // without an animated texture nothing happens. An empty name only
  // restarts the thread.
  void Play(const TString& function = TString("DoAnim"));
  // Stops or resumes the playing coroutine (and, to the depth, those of
  // animated children).
  void Pause(bool pause, int depth);
  // Whether a coroutine (of this sprite or, to the depth, of an animated
  // child) is parked between frames.
  bool IsPlaying(int depth);
  // Stops the coroutine and the script state.
  void Die();
  // Keeping on: the script state of each animated texture played, and its
  // coroutine, outlive Die and a change of texture; a later play of that
  // texture takes them up again instead of building them anew. Before such
  // a play the coroutine goes back to its start and the animation library
  // gets back the values it had when the texture's script had set it up
  // (the frame delay, the alpha and its fade), so the play runs as on a new
  // state; only globals a texture's own script changes while it plays
  // stay. One state per texture played is kept until the sprite goes or
  // keeping is turned off. For sprites that switch among a few
  // animations all the time: after each has played once, a switch
  // allocates nothing.
  void SetKeepsScripts(bool keep);
  // Keeping on, before the texture's first play: its script state is built
  // now, as that play would build it, and kept for it; nothing plays.
  void PrepareScript();
  bool KeepsScripts() const { return keepScripts_; }
  // The sprite's script state (null before the first play and after Die).
  lua_State* GetScriptState() const;

 private:
  class TRunner;
  struct TLink;
  struct TMain;

  void SetUpScript();
  // A kept state of the texture, made current again (keeping on).
  bool TakeUpKeptScript();
  // Keeping on: the current coroutine back to its start, kept for the next
  // play (false when it cannot be: a resume of this sprite is running).
  bool ParkThread();
  // Calls a function of the animation library in the state, if defined.
  static void CallLibrary(lua_State* L, const char* function);
  // Takes the coroutine off the task list and keeps it for deletion.
  void StopThread();
  void StopMain();
  // Deletes the kept scripts unless a resume is running.
  void DeleteStopped();
  void SelectFrame();

  // Natives bound into the script state.
  int WaitLuaNextFrame(lua_State* L);
  void ScriptSetCurrentFrame(int frame) { SetCurrentFrame(frame); }
  void ScriptDie() { Die(); }
  void ScriptPause(bool pause, int depth) { Pause(pause, depth); }
  bool ScriptIsPlaying(int depth) { return IsPlaying(depth); }
  bool Load(const TString& name, const TString& image, const TString& mask);
  TString GetScript();
  void SetAlpha(float alpha);
  void ScriptSetLayer(int layer) { SetLayer(layer); }
  void RemoveSprite();
  int Random(lua_State* L);

  int currentFrame_ = 0;
  std::shared_ptr<TAnimatedTexture> texture_;
  TClock* clock_ = nullptr;
  std::unique_ptr<TMain> main_;
  std::unique_ptr<TScript> thread_;
  std::shared_ptr<TLink> link_;
  // Stopped scripts, deleted once no resume runs (threads before mains).
  std::vector<std::unique_ptr<TScript>> stoppedThreads_;
  std::vector<std::unique_ptr<TMain>> stoppedMains_;
  int resuming_ = 0;
  // Keeping on: the states of the textures played other than the current.
  bool keepScripts_ = false;
  std::vector<std::unique_ptr<TMain>> kept_;
};
