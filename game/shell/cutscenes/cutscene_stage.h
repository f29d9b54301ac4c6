// One scene of a cutscene: a tree of pictures and texts that move along the
// curves of the stage's curve file, a fade curve that drives the cutscene's
// cover and sets how long the stage lasts, and milestones at which the stage
// stops until the player lets it go on. A stage is described by an INI file
// of its own (sections COMMON, MILESTONES, PICTURE_n, TEXT_n).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/render/sprite.h"
#include "game/framework/sprites/sprite_ext.h"

class cBezierFunction;

// Where a stage sends its fade curve's values (0 opaque cover ... 255 none).
class iCutsceneCover {
 public:
  virtual ~iCutsceneCover() = default;
  virtual void SetFadeAlpha(float value) = 0;
};

// A picture of a stage: a game sprite with the curve file and tag it runs.
class cPictureFx : public cSpriteExt {
 public:
  explicit cPictureFx(int layer = 0) : cSpriteExt(layer) {}
  static std::shared_ptr<cPictureFx> CreateFromIni(const TString& iniName, const TString& section);
  // The curve animation from its start again (endless stays endless).
  void Restart();
  const TString& GetCurveFile() const { return curveFile_; }
  const TString& GetCurveTag() const { return curveTag_; }

 private:
  TString curveFile_;
  TString curveTag_;
};

// A text of a stage: a game text sprite with its curve file and tag.
class cTextFx : public cTextSpriteExt {
 public:
  cTextFx(uint32_t width, uint32_t height, int layer) : cTextSpriteExt(width, height, layer) {}
  static std::shared_ptr<cTextFx> CreateFromIni(const TString& iniName, const TString& section);
  void Restart();
  const TString& GetCurveFile() const { return curveFile_; }
  const TString& GetCurveTag() const { return curveTag_; }

 private:
  TString curveFile_;
  TString curveTag_;
};

class cCutsceneStage : public TSprite {
 public:
  // cover: where the fade values go (not owned; may be null).
  explicit cCutsceneStage(iCutsceneCover* cover = nullptr);
  ~cCutsceneStage() override;

  const char* GetClassName() const override { return "cCutsceneStage"; }

  // Builds the stage from its INI file; once, right after construction.
  virtual void Load(const TString& iniName);
  // One update by dt seconds; true once the stage has reached its end.
  bool Advance(float dt);
  // Every element's curves and the stage time from 0.
  void Start();
  // Goes on from a milestone (the time moves 1 ms past it).
  void Resume();
  bool IsWaiting() const { return waiting_; }
  // The first milestone in file order with from <= m <= to.
  bool FindMilestone(float from, float to, float* found) const;

  float GetTime() const { return time_; }
  // The fade curve's end (0 without a curve).
  float GetEnd() const;
  const std::vector<float>& GetMilestones() const { return milestones_; }
  const std::vector<std::shared_ptr<cPictureFx>>& GetPictures() const { return pictures_; }
  const std::vector<std::shared_ptr<cTextFx>>& GetTexts() const { return texts_; }

 private:
  iCutsceneCover* cover_;
  std::vector<float> milestones_;
  std::vector<std::shared_ptr<cPictureFx>> pictures_;
  std::vector<std::shared_ptr<cTextFx>> texts_;
  float time_ = 0.0f;
  const cBezierFunction* fade_ = nullptr;
  bool waiting_ = false;
  TString name_;
};
