// The cutscene player ("Cutscene") and the movie scene window ("FlashScene").
//
// A cutscene is a list of stages ("stage_1", "stage_2", ... of section
// CUTSCENE_<n> in cutscenes/config.ini) played one after the other under a
// fade cover (section FADE). A stage may stop at a milestone: the window then
// shows its child "btn_next" and CutsceneNext lets the stage go on;
// CutsceneSkip starts the closing fade ("disappear_fade" of
// cutscenes/fade.xml). When the cutscene is over the window runs
// "CutsceneExit();", which the game's scripts define. Stages advance only
// while the top modal window is named "cutscene_window".
//
// With a "flash" style key the window plays that movie instead, as the movie
// scene window does: once the movie is not playing (a movie host that cannot
// start never plays) the window runs "CutsceneExit();" once.
#pragma once

#include <memory>
#include <vector>

#include "engine/script/binding.h"
#include "engine/ui/window.h"
#include "game/shell/cutscenes/cutscene_stage.h"

class cBezierFunction;
class cTimer;
class TFlashHost;

class cCutsceneWindow : public TWindow, public iCutsceneCover {
 public:
  cCutsceneWindow();
  ~cCutsceneWindow() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cCutsceneWindow::Creator; }
  const char* ClassName() const override { return "cCutsceneWindow"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cCutsceneWindow::Creator || TWindow::IsKindOf(id);
  }

  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool Update() override;

  // The window that is playing, or null.
  static cCutsceneWindow* GetCurrent();

  void Next();
  void Skip();
  // A fade value v (0 ... 255) makes the cover's alpha (255 - v) / 255.
  void SetFadeAlpha(float value) override;

  int GetStageIndex() const { return index_; }
  bool IsStageLocked() const { return locked_; }
  const std::vector<std::unique_ptr<cCutsceneStage>>& GetStages() const { return stages_; }
  bool IsInExitFade() const { return step_ == &cCutsceneWindow::StepExitFade; }
  bool IsMovieMode() const { return movieMode_; }
  bool HasEnded() const { return ended_; }
  float GetCoverAlpha() const;
  cSpriteExt* GetCover() const { return cover_.get(); }

 private:
  using Step = void (cCutsceneWindow::*)();
  void StepBegin();
  void StepExitFade();
  void LoadStages(const TString& iniName, const TString& section);
  cCutsceneStage* StageAt(int index) const;
  void ShowChild(const char* name, bool on);
  void RunExit();

  int index_ = 0;
  bool locked_ = false;
  std::vector<std::unique_ptr<cCutsceneStage>> stages_;
  Step step_ = nullptr;
  float exitTime_ = 0.0f;
  const cBezierFunction* exitCurve_ = nullptr;
  std::shared_ptr<cSpriteExt> cover_;
  cTimer* timer_ = nullptr;
  bool movieMode_ = false;
  std::unique_ptr<TFlashHost> movie_;
  bool ended_ = false;
  std::unique_ptr<TLuaBindingScope> bindings_;
};

class cWndFlashScene : public TWindow {
 public:
  cWndFlashScene();
  ~cWndFlashScene() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cWndFlashScene::Creator; }
  const char* ClassName() const override { return "cWndFlashScene"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &cWndFlashScene::Creator || TWindow::IsKindOf(id);
  }

  void PostCreate(TWindowStyle* style) override;
  bool Update() override;

  bool HasMovie() const { return movie_ != nullptr; }

 private:
  std::unique_ptr<TFlashHost> movie_;
};

// Registers "Cutscene" and "FlashScene" with the window script.
class TWindowManager;
void RegisterCutsceneWindows(TWindowManager* manager);
