// Effect windows: window types that place effects from a dialog's tables.
//
// - cWndFxSprite ("WndFxSprite") runs one effect sprite with the named
//   parameters of its style ("param_1", "param_2", ...), optionally on the
//   clock of a game timer.
// - cWndProgressV ("WndProgressVertical") is a vertical bar of two
//   pictures: a back picture and a filling picture shown from the bottom up
//   to a fraction, set by the script function <window name>_Fill.
// - cWndTextureScroller ("WndTextureScroller") shows a texture scroller the
//   size of the window.
//
// All three read their style in PostCreate and draw in 2D blocks of their
// own. Missing pictures, effect files and timers leave the windows working
// with nothing to draw (the loaders log the missing files).
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/particle_params.h"

class TLuaBindingScope;
class TTextureScroller;
class TWindowStyle;
class cSpriteExt;

// The name and category of a style's "timer_settings" table; an empty or
// missing value is "control".
struct cTimerSettings {
  TString name{"control"};
  TString category{"control"};
};
cTimerSettings ReadTimerSettings(TWindowStyle* style);

class cWndFxSprite : public TWindow {
 public:
  cWndFxSprite();
  ~cWndFxSprite() override;

  static TWindow* Creator() { return new cWndFxSprite(); }
  static TWindowClassId GetCreator() { return &cWndFxSprite::Creator; }
  const char* ClassName() const override { return "cWndFxSprite"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cWndFxSprite::Creator || id == &TWindow::Creator;
  }

  void PostCreate(TWindowStyle* style) override;
  void Draw() override;

  // Activates the effect and moves its pool onto the named timer's clock
  // (the clock stays when there is no pool or no such timer).
  void Start();
  // Deactivates the effect; particles already out live on.
  void Stop();
  // The parameter of the name when it holds one float, else none.
  std::shared_ptr<TParticleParam1> GetFloatParam(const TString& name) const;

  const std::shared_ptr<TFxSprite>& GetSprite() const { return sprite_; }
  const TFxParameterMap& GetParameters() const { return parameters_; }
  const TString& GetFileName() const { return fileName_; }
  const TString& GetPoolName() const { return poolName_; }
  const TString& GetTimerName() const { return timerName_; }
  const TString& GetTimerCategory() const { return timerCategory_; }

 private:
  std::shared_ptr<TFxSprite> sprite_;
  TFxParameterMap parameters_;
  TString fileName_;
  TString poolName_;
  TString timerName_{"control"};
  TString timerCategory_{"control"};
};

class cWndProgressV : public TWindow {
 public:
  cWndProgressV();
  ~cWndProgressV() override;

  static TWindow* Creator() { return new cWndProgressV(); }
  static TWindowClassId GetCreator() { return &cWndProgressV::Creator; }
  const char* ClassName() const override { return "cWndProgressV"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cWndProgressV::Creator || id == &TWindow::Creator;
  }

  void PostCreate(TWindowStyle* style) override;
  void Draw() override;

  // Shows the bottom part of the filling picture: the fraction is held to
  // 0 .. 1 (NaN counts as 0) and the rows above it are cut off.
  void _Fill(float fraction);

  const std::shared_ptr<cSpriteExt>& GetBack() const { return back_; }
  const std::shared_ptr<cSpriteExt>& GetProgress() const { return progress_; }
  int GetProgressWidth() const { return width_; }
  int GetProgressHeight() const { return height_; }

 private:
  std::shared_ptr<cSpriteExt> back_;
  std::shared_ptr<cSpriteExt> progress_;
  TString backName_;
  TString progressName_;
  int width_ = 0;
  int height_ = 0;
  // "<name>_Fill", cleared only while the global still holds this window's.
  std::unique_ptr<TLuaBindingScope> bindings_;
};

class cWndTextureScroller : public TWindow {
 public:
  // Multiplies an output of the generator into [0, 1).
  static constexpr double kUnitScale = 2.3283063671497593e-10;
  // Seconds of scrolling that a window without "start_offset" starts with,
  // per unit of the generator's first output.
  static constexpr float kStartAdvanceSeconds = 10.0f;

  cWndTextureScroller();
  ~cWndTextureScroller() override;

  static TWindow* Creator() { return new cWndTextureScroller(); }
  static TWindowClassId GetCreator() { return &cWndTextureScroller::Creator; }
  const char* ClassName() const override { return "cWndTextureScroller"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cWndTextureScroller::Creator || id == &TWindow::Creator;
  }

  void PostCreate(TWindowStyle* style) override;
  void Draw() override;

  const std::shared_ptr<TTextureScroller>& GetScroller() const { return scroller_; }
  const TString& GetTimerName() const { return timerName_; }
  const TString& GetTimerCategory() const { return timerCategory_; }

 private:
  std::shared_ptr<TTextureScroller> scroller_;
  TString timerName_{"control"};
  TString timerCategory_{"control"};
};
