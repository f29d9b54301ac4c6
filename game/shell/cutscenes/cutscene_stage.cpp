/*
 * Builds one scene from its INI file and then plays it step by step. Load creates the numbered
 * pictures and texts, joins them into a tree by their parent names, and collects the fade curve
 * and the milestones. From then on Advance moves the stage time, sends the fade value to the cover
 * and moves the elements' curves by the same step, until it meets a milestone or the end of the
 * fade curve. Resume releases a milestone stop, and Start rewinds time and curves together.
 */
#include "game/shell/cutscenes/cutscene_stage.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/core/log.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/resources/resource_manager.h"

namespace {

// FindMilestone counts both ends of its range, so a stage resumed exactly on its milestone would
// stop there again; this step carries it past.
constexpr float kResumeStep = 0.001f;  // seconds a resumed stage moves past its milestone

// An absent key comes back as an empty string, which the callers replace by a default or treat as
// not given.
TString Value(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

TString Lower(TString text) {
  text.MakeLower();
  return text;
}

// The placement keys both element kinds read.
void Place(cDrawParams& params, const cIniFile& ini, const TString& section) {
  params.SetPositionVec(ParseVec2(Value(ini, section, "position")));
  // Scale and alpha fall back to 1 because a zero in either would leave the element invisible.
  const TVec2 scale = ParseVec2(StringOrDefault(Value(ini, section, "scale"), "1,1"));
  params.SetScale(scale.x, scale.y);
  params.SetAlpha(StringOrDefault(Value(ini, section, "alpha"), "1").ToFloat());
  params.SetRotation(Value(ini, section, "rotation").ToFloat());
}

// An atlas frame is named by the picture's file name without ".png".
TString FrameName(const TString& picture) {
  std::string name = StripDirectory(picture).CStr();
  const std::string png = ".png";
  // "art/star.png" gives "star". The size test comes first because the unsigned subtraction would
  // wrap for a name shorter than four characters. The match is case-sensitive, so "star.PNG" keeps
  // its ending.
  if (name.size() >= png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
    name.resize(name.size() - png.size());
  return TString(name.c_str());
}

// Creation and Restart share this, so a curve begins the same way in both; the update by 0 seconds
// runs the curve once without moving it on.
void StartElementCurve(cDrawParamsListener& element, const TString& file, const TString& tag) {
  element.StartCurve(file, tag, false, false);
  element.UpdateCurve(0.0f);
}

}  // namespace

// ---- elements ---------------------------------------------------------------------

std::shared_ptr<cPictureFx> cPictureFx::CreateFromIni(const TString& iniName, const TString& section) {
  cResourceManager* resources = cResourceManager::GetInstance();
  const cIniFile& ini = resources->GetIniFile(iniName);
  const TString position = Value(ini, section, "position");
  const int layer = GetIniLayer(ini, section, TString("layer"));
  const TString picture = Value(ini, section, "picture");
  const TString atlas = Value(ini, section, "atlasName");
  const bool additive = StringOrDefault(Value(ini, section, "additive"), "0").ToInt() == 1;
  const bool flip = StringOrDefault(Value(ini, section, "flip"), "0").ToInt() == 1;
  const bool infinite = StringOrDefault(Value(ini, section, "infinite"), "0").ToInt() == 1;

  auto element = std::make_shared<cPictureFx>(layer);
  bool framed = false;
  // The atlas is tried first; if none is named, or the frame cannot be set, the picture is loaded
  // as a texture of its own.
  if (!atlas.IsEmpty()) framed = element->SetAtlasFrame(atlas, FrameName(picture));
  if (!framed) element->SetTexture(resources->GetTexture(picture));
  Place(*element, ini, section);
  element->SetBlendMode(additive ? 2 : 0);
  if (flip)
    element->SetHFlip();
  else
    element->ClearHFlip();
  // The curve file is common to the stage's elements, while the tag is the element's own. Both are
  // kept because Restart does not read the INI again.
  element->curveFile_ = Value(ini, TString("COMMON"), "curve_file");
  element->curveTag_ = Value(ini, section, "curve_tag");
  StartElementCurve(*element, element->curveFile_, element->curveTag_);
  if (infinite) element->SetCurveInfinite();
  return element;
}

void cPictureFx::Restart() {
  // Read before the curve starts anew and set again afterwards, so the endless setting does not
  // depend on what the start does to it.
  const bool endless = IsCurveInfinite();
  StartElementCurve(*this, curveFile_, curveTag_);
  if (endless) SetCurveInfinite();
}

std::shared_ptr<cTextFx> cTextFx::CreateFromIni(const TString& iniName, const TString& section) {
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(iniName);
  const int layer = GetIniLayer(ini, section, TString("layer"));
  const int width = StringOrDefault(Value(ini, section, "width"), "1024").ToInt();
  const int height = StringOrDefault(Value(ini, section, "height"), "768").ToInt();
  const TString label = Value(ini, section, "string");
  const TString color = Value(ini, section, "color");
  const int lineHeight = StringOrDefault(Value(ini, section, "line_height"), "25").ToInt();
  const TString font = Value(ini, section, "font");
  const TString horizontal = Lower(Value(ini, section, "align_hor"));
  const TString vertical = Lower(Value(ini, section, "align_ver"));

  // Negative sizes become 0 before the cast: as an unsigned 32-bit number, -1 would turn into
  // 4294967295.
  auto element = std::make_shared<cTextFx>(static_cast<uint32_t>(std::max(width, 0)),
                                           static_cast<uint32_t>(std::max(height, 0)), layer);
  Place(*element, ini, section);
  // Words other than right, center and bottom add no flag. The result is joined to the alignment
  // the sprite already has, so a bit set there stays set.
  int flags = 0;
  if (horizontal == TString("right"))
    flags |= TTextGraphic::kAlignRight;
  else if (horizontal == TString("center"))
    flags |= TTextGraphic::kAlignCenter;
  if (vertical == TString("bottom"))
    flags |= TTextGraphic::kAlignBottom;
  else if (vertical == TString("center"))
    flags |= TTextGraphic::kAlignVCenter;
  // No colour is opaque black.
  element->SetColor(color.IsEmpty() ? TColor(0.0f, 0.0f, 0.0f, 1.0f) : ParseColor(color));
  element->SetFontSize(lineHeight);
  element->SetFont(font);
  element->SetAlignment(flags | element->GetAlignment());
  TStringTable* strings = GetStringTable();
  // The INI names an entry of the string table; without a table that name itself is shown.
  element->SetText(strings ? strings->GetString(label) : label);
  element->curveFile_ = Value(ini, TString("COMMON"), "curve_file");
  element->curveTag_ = Value(ini, section, "curve_tag");
  StartElementCurve(*element, element->curveFile_, element->curveTag_);
  return element;
}

void cTextFx::Restart() { StartElementCurve(*this, curveFile_, curveTag_); }

// ---- stage ------------------------------------------------------------------------

cCutsceneStage::cCutsceneStage(iCutsceneCover* cover) : TSprite(0), cover_(cover) {}

cCutsceneStage::~cCutsceneStage() = default;

void cCutsceneStage::Load(const TString& iniName) {
  name_ = iniName;
  cResourceManager* resources = cResourceManager::GetInstance();
  const cIniFile& ini = resources->GetIniFile(iniName);
  const TString common("COMMON");
  const TString curveFile = Value(ini, common, "curve_file");
  const TString fadeName = Value(ini, common, "curve_fade");
  // The curve is borrowed from the resource manager's curve set, so that set must outlive the
  // stage.
  fade_ = curveFile.IsEmpty() ? nullptr : resources->GetCurveSet(curveFile).FindCurve(fadeName);
  if (!fade_)
    LogPrintf("Cutscene stage %s: no fade curve \"%s\" in \"%s\"; the stage lasts no time", iniName, fadeName,
              curveFile);
  // Without a fade curve both the time and the end are 0, so the first Advance already reports the
  // end.
  time_ = fade_ ? fade_->GetStart() : 0.0f;

  // Every element first, by its lower-case section name; then the tree.
  std::map<std::string, std::shared_ptr<cPictureFx>> pictureNames;
  std::map<std::string, std::shared_ptr<cTextFx>> textNames;
  std::vector<std::pair<TString, std::shared_ptr<TSprite>>> sections;
  // Numbering starts at 1 and stops at the first gap: with PICTURE_1 and PICTURE_3 present, only
  // PICTURE_1 is read.
  for (int n = 1;; ++n) {
    const TString section = TString::Format("PICTURE_%d", n);
    if (!ini.HasSection(section)) break;
    auto picture = cPictureFx::CreateFromIni(iniName, section);
    pictures_.push_back(picture);
    pictureNames[Lower(section).CStr()] = picture;
    sections.emplace_back(section, picture);
  }
  for (int n = 1;; ++n) {
    const TString section = TString::Format("TEXT_%d", n);
    if (!ini.HasSection(section)) break;
    auto text = cTextFx::CreateFromIni(iniName, section);
    texts_.push_back(text);
    textNames[Lower(section).CStr()] = text;
    sections.emplace_back(section, text);
  }
  // By now all elements exist, so a parent may have a higher number than its child, and texts and
  // pictures may hang below each other. An element refused here stays in its list, so its curve
  // still runs although it is outside the tree.
  for (const auto& [section, element] : sections) {
    const std::string parentName = Lower(Value(ini, section, "parent")).CStr();
    if (parentName.empty()) {
      AddChild(element);
      continue;
    }
    std::shared_ptr<TSprite> parent;
    if (auto it = pictureNames.find(parentName); it != pictureNames.end())
      parent = it->second;
    else if (auto t = textNames.find(parentName); t != textNames.end())
      parent = t->second;
    if (!parent) {
      LogPrintf("Cutscene stage %s: %s names no element \"%s\" as its parent; it is not drawn", iniName,
                section, parentName.c_str());
      continue;
    }
    // A parent that is the element or hangs below it would close a loop.
    bool loop = false;
    // Say PICTURE_1 names PICTURE_2 as its parent and PICTURE_2 names PICTURE_1. The first is
    // attached; for the second the walk climbs from PICTURE_1 to PICTURE_2, which is the element
    // itself, so it is refused. The walk ends because no loop is let into the tree.
    for (TSprite* up = parent.get(); up; up = up->GetParent()) {
      if (up == element.get()) {
        loop = true;
        break;
      }
    }
    if (loop) {
      LogPrintf("Cutscene stage %s: %s would hang below itself through \"%s\"; it is not drawn", iniName,
                section, parentName.c_str());
      continue;
    }
    parent->AddChild(element);
  }

  const TString milestones("MILESTONES");
  for (int n = 1;; ++n) {
    const TString value = ini.GetValue(milestones, TString::Format("%d", n), TString(), TString());
    if (value.IsEmpty()) break;
    // The values are kept unsorted, and the list ends at the first missing number.
    milestones_.push_back(value.ToFloat());
  }
}

float cCutsceneStage::GetEnd() const { return fade_ ? fade_->GetEnd() : 0.0f; }

bool cCutsceneStage::FindMilestone(float from, float to, float* found) const {
  for (float m : milestones_) {
    if (from <= m && m <= to) {
      if (found) *found = m;
      return true;
    }
  }
  return false;
}

bool cCutsceneStage::Advance(float dt) {
  // While the stage waits, time, curves and cover all stand still, and no end is reported.
  if (waiting_) return false;
  float milestone = 0.0f;
  if (FindMilestone(time_, time_ + dt, &milestone)) {
    waiting_ = true;
    // The step is cut to land on the milestone: at 1.75 s with a step of 0.5 and a milestone at
    // 2.0, dt becomes 0.25. The curves below get the same shortened step, so pictures and texts
    // halt with the stage.
    dt = milestone - time_;
  }
  time_ += dt;
  const float end = GetEnd();
  const bool ended = time_ >= end;
  // Held at the end so that the fade curve is not evaluated beyond its range.
  if (ended) time_ = end;
  if (cover_ && fade_) cover_->SetFadeAlpha(fade_->Evaluate(time_));
  for (const auto& picture : pictures_) picture->UpdateCurve(dt);
  for (const auto& text : texts_) text->UpdateCurve(dt);
  return ended;
}

// Curves and time are rewound together because Advance moves them by equal steps and does not
// compare them.
void cCutsceneStage::Start() {
  for (const auto& picture : pictures_) picture->Restart();
  for (const auto& text : texts_) text->Restart();
  time_ = 0.0f;
}

// Only the stage time takes the small step; the elements' curves go on from where they stopped.
// After a stop at 2.0 the next search begins at 2.001, so milestones need to lie further apart
// than this step.
void cCutsceneStage::Resume() {
  waiting_ = false;
  time_ += kResumeStep;
}
