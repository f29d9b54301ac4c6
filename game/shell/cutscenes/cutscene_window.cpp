/*
 * Plays a cutscene as a row of stages under a fading cover, or as a movie when the window style
 * names one. The constructor picks the cutscene from the game's counters, loads its stages and
 * offers the next and skip functions to the window script. Each timer tick then reaches Update,
 * which runs a pending step or advances the current stage, and moves to the following stage when
 * one ends. After the last stage, or on a skip, the closing fade plays and the exit script runs. A
 * second, simpler window type plays just a movie and runs the same exit script.
 */
#include "game/shell/cutscenes/cutscene_window.h"

#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/services/hosting/flash_host.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_access.h"

namespace {

constexpr const char* kConfig = "cutscenes/config.ini";
constexpr const char* kFadeFile = "cutscenes/fade.xml";
constexpr const char* kExitCurve = "disappear_fade";
constexpr const char* kModalName = "cutscene_window";
constexpr const char* kExitScript = "CutsceneExit();";
constexpr int kTick = 10;  // ms between updates

// The cutscene window created last; not owned.
cCutsceneWindow* gCurrent = nullptr;

void RunScript(const char* text) {
  TWindowManager* windows = TWindowManager::GetInstance();
  if (TWindowScript* script = windows ? windows->GetScript() : nullptr) script->DoLuaString(TString(text));
}

void RequestRedraw() {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
}

// A movie host for the style's "flash" file, started; null without a file.
std::unique_ptr<TFlashHost> StartMovie(TWindow* window, TWindowStyle* style) {
  const TString file = style ? style->GetString("flash", TString()) : TString();
  if (file.IsEmpty()) return nullptr;
  auto movie = std::make_unique<TFlashHost>(file);
  // A movie that fails to start is still handed back: the next Update finds it not playing and
  // ends the scene in the usual way, exit script included.
  if (!movie->Start(true, true, true))
    LogPrintf("%s %s: the movie \"%s\" cannot play here; the scene ends", window->ClassName(),
              window->GetName(), file);
  return movie;
}

void DrawSprite(TSprite* sprite) {
  if (!sprite || !TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  sprite->Draw(TDrawSpec(), -1);
}

}  // namespace

// ---- cutscene player --------------------------------------------------------------

cCutsceneWindow::cCutsceneWindow() {
  gCurrent = this;
  if (cTimerManager* timers = cTimerManager::GetInstance()) {
    timer_ = timers->GetTimer(TString("main"), TString("UI"));
    if (!timer_) timer_ = timers->AddTimer(TString("main"), TString("UI"));
  }
  if (timer_) timer_->Update();

  TString section;
  // A non-zero "force_cutscene" takes the place of "cutscene". The forced stage counts from 1, so
  // 3 gives index 2, and locked_ then keeps the index there: when that stage ends, Update starts
  // it again instead of moving on.
  if (const int forced = garden::Count("force_cutscene"); forced != 0) {
    section = TString::Format("CUTSCENE_%d", forced);
    if (const int stage = garden::Count("force_cutscene_stage"); stage != 0) {
      index_ = stage - 1;
      locked_ = true;
    }
  } else {
    section = TString::Format("CUTSCENE_%d", garden::Count("cutscene"));
  }
  LoadStages(TString(kConfig), section);
  if (!StageAt(index_) && !stages_.empty())
    LogPrintf("Cutscene %s: stage %d is not one of its %d; only the cover shows", section, index_ + 1,
              static_cast<int>(stages_.size()));

  cover_ = cSpriteExt::CreateFromIni(TString(kConfig), TString("FADE"));
  if (cResourceManager* resources = cResourceManager::GetInstance())
    exitCurve_ = resources->GetCurveSet(TString(kFadeFile)).FindCurve(TString(kExitCurve));
  if (!exitCurve_)
    LogPrintf("Cutscene: no curve \"%s\" in %s; the closing fade ends at once", kExitCurve, kFadeFile);

  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  if (lua_State* L = script ? script->GetState() : nullptr) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("CutsceneNext", this, &cCutsceneWindow::Next);
    bindings_->Bind("CutsceneSkip", this, &cCutsceneWindow::Skip);
  }
  // StepBegin uses up the first active update, so the stages start moving on the one after it.
  // With no stages the window goes straight to the closing fade.
  step_ = stages_.empty() ? &cCutsceneWindow::StepExitFade : &cCutsceneWindow::StepBegin;
  // Comes after the cover is created, since SetFadeAlpha does nothing without one; 0 makes the
  // cover opaque for the first frame.
  SetFadeAlpha(0.0f);
}

cCutsceneWindow::~cCutsceneWindow() {
  // The script functions call into this window, so they are unbound before its parts are taken
  // down.
  bindings_.reset();
  // The stages hold a plain pointer to this window as their cover, so they may not outlive it.
  stages_.clear();
  // A cutscene opened by this one's ending is the current one by now.
  if (gCurrent == this) gCurrent = nullptr;
  cover_.reset();
  if (movie_) movie_->Stop();
  movie_.reset();
}

TWindow* cCutsceneWindow::Creator() { return new cCutsceneWindow(); }

cCutsceneWindow* cCutsceneWindow::GetCurrent() { return gCurrent; }

void cCutsceneWindow::LoadStages(const TString& iniName, const TString& section) {
  cResourceManager* resources = cResourceManager::GetInstance();
  if (!resources) return;
  const cIniFile& ini = resources->GetIniFile(iniName);
  // The list ends at the first missing number, so stage_3 is not read when stage_2 is absent.
  for (int k = 1;; ++k) {
    const TString name = ini.GetValue(section, TString::Format("stage_%d", k), TString(), TString());
    if (name.IsEmpty()) break;
    auto stage = std::make_unique<cCutsceneStage>(this);
    stage->Load(name);
    stages_.push_back(std::move(stage));
  }
  if (stages_.empty())
    LogPrintf("Cutscene %s: no stages in %s; only the closing fade plays", section, iniName);
}

// An index outside the list is a normal case: after the last stage index_ equals the number of
// stages, and the callers then have no stage to draw or resume.
cCutsceneStage* cCutsceneWindow::StageAt(int index) const {
  if (index < 0 || index >= static_cast<int>(stages_.size())) return nullptr;
  return stages_[static_cast<size_t>(index)].get();
}

void cCutsceneWindow::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  movie_ = StartMovie(this, style);
  // Kept apart from movie_ because the movie is released when it ends; the flag stays true, so
  // Update does not fall through to the stages afterwards.
  movieMode_ = movie_ != nullptr;
  SetTimer(kTick, true, true, false);
}

void cCutsceneWindow::SetFadeAlpha(float value) {
  // Fade values run opposite to alpha: 0 gives 1 (opaque), 51 gives 0.8 and 255 gives 0 (clear).
  if (cover_) cover_->SetAlpha((255.0f - value) / 255.0f);
}

float cCutsceneWindow::GetCoverAlpha() const { return cover_ ? cover_->GetAlpha() : 0.0f; }

void cCutsceneWindow::Next() {
  if (cCutsceneStage* stage = StageAt(index_)) stage->Resume();
}

// Takes effect at the next Update. exitTime_ is left alone, so a second skip during the closing
// fade does not begin it again.
void cCutsceneWindow::Skip() { step_ = &cCutsceneWindow::StepExitFade; }

void cCutsceneWindow::ShowChild(const char* name, bool on) {
  TWindow* child = FindChild(TString(name), -1);
  if (child) {
    child->SetVisible(on);
    return;
  }
  // Update comes here on each tick, so a missing child is logged once per name; the set is shared
  // by all cutscene windows.
  static std::set<std::string> reported;
  if (reported.insert(name).second) LogPrintf("Cutscene %s: no child \"%s\"; left out", GetName(), name);
}

void cCutsceneWindow::RunExit() {
  // Set before the script runs, so that Update can tell afterwards that this scene is over.
  ended_ = true;
  RunScript(kExitScript);
}

void cCutsceneWindow::StepBegin() { step_ = nullptr; }

void cCutsceneWindow::StepExitFade() {
  exitTime_ += timer_ ? timer_->GetDelta() : 0.0f;
  // Without a curve the end is 0, so the fade finishes on its first call.
  const float end = exitCurve_ ? exitCurve_->GetEnd() : 0.0f;
  const bool finished = exitTime_ >= end;
  if (finished) exitTime_ = end;
  if (exitCurve_) SetFadeAlpha(exitCurve_->Evaluate(exitTime_));
  ShowChild("btn_next", false);
  ShowChild("btn_skip", false);
  if (!finished) return;
  // The step and the timer are cleared before the exit script, so this window gets no further tick
  // to run the ending twice.
  step_ = nullptr;
  KillTimer();
  RunExit();
}

bool cCutsceneWindow::Update() {
  if (movieMode_) {
    if (movie_ && !movie_->IsPlaying()) {
      movie_->Stop();
      movie_.reset();
      RunExit();
    }
    return true;
  }
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* top = windows ? windows->GetTopModal() : nullptr;
  // The scene moves on only while the modal window on top bears the cutscene's name; another modal
  // above it holds the scene where it is.
  if (!top || !(top->GetName() == TString(kModalName))) return true;
  if (step_) {
    // Copied first because the step changes step_ while it runs.
    const Step step = step_;
    (this->*step)();
    // The closing fade's end may have opened another scene: nothing more.
    if (ended_) return true;
  } else if (cCutsceneStage* stage = StageAt(index_)) {
    const float dt = timer_ ? timer_->GetDelta() : 0.0f;
    if (stage->Advance(dt)) {
      // With three stages, the end of the one at index 2 makes the index 3, which equals the count
      // and starts the closing fade; a smaller index starts the stage it names.
      if (!locked_) ++index_;
      if (index_ == static_cast<int>(stages_.size()))
        step_ = &cCutsceneWindow::StepExitFade;
      else if (cCutsceneStage* next = StageAt(index_))
        next->Start();
    }
    // This still asks the stage advanced above, even if the index has moved on, so the button
    // shows just while that stage waits at a milestone.
    ShowChild("btn_next", stage->IsWaiting());
  }
  RequestRedraw();
  return true;
}

void cCutsceneWindow::Draw() {
  // The stage is drawn before the window's own content and so lies beneath it, while PostDraw puts
  // the cover over both.
  DrawSprite(StageAt(index_));
  TWindow::Draw();
}

void cCutsceneWindow::PostDraw() {
  TWindow::PostDraw();
  DrawSprite(cover_.get());
}

// ---- movie scene ------------------------------------------------------------------

cWndFlashScene::cWndFlashScene() = default;

cWndFlashScene::~cWndFlashScene() {
  if (movie_) movie_->Stop();
}

TWindow* cWndFlashScene::Creator() { return new cWndFlashScene(); }

void cWndFlashScene::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  movie_ = StartMovie(this, style);
  SetTimer(kTick, true, true, false);
}

bool cWndFlashScene::Update() {
  if (movie_ && !movie_->IsPlaying()) {
    movie_->Stop();
    // Released before the script runs; with movie_ null this branch is not entered again, so the
    // exit script runs once.
    movie_.reset();
    RunScript(kExitScript);
  }
  RequestRedraw();
  return true;
}

void RegisterCutsceneWindows(TWindowManager* manager) {
  // The window types are registered with the window script, so it must exist before this call.
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterCutsceneWindows: no window script; the cutscene window types are not registered");
    return;
  }
  script->AddWindowType(TString("Cutscene"), cCutsceneWindow::GetCreator());
  script->AddWindowType(TString("FlashScene"), cWndFlashScene::GetCreator());
}
