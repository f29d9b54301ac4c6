#include "engine/render/animated_texture.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/render/texture_data.h"
#include "engine/render/texture_load.h"

const char* TAnimatedTexture::ClassId() { return "TAnimatedTexture"; }

TString TAnimatedTexture::MakeAssetName(const TString& name, const TString& image, const TString& mask) {
  return name + ":" + image + ":" + mask;
}

std::shared_ptr<TAnimatedTexture> TAnimatedTexture::Get(const TString& name, const TString& image,
                                                        const TString& mask) {
  const TString key = MakeAssetName(name, image, mask);
  if (TAssetManager* manager = TAssetManager::GetInstance()) {
    if (auto cached = AssetCast<TAnimatedTexture>(manager->FindAsset(key))) return cached;
  }
  std::shared_ptr<TAnimatedTexture> texture(new TAnimatedTexture());
  Register(texture, key);
  if (!texture->Load(name, image, mask)) return nullptr;
  return texture;
}

TAnimatedTexture::~TAnimatedTexture() = default;

bool TAnimatedTexture::Load(const TString& name, const TString& image, const TString& mask) {
  record_ = TAnimationRecord();
  record_.assetName = name;
  // A parameter part ("?...") names no file.
  const int query = name.FindChar('?');
  const TString base = query >= 0 ? name.Substring(0, query) : name;
  TString file = base;
  if (!FileExists(file)) {
    file = base + ".xml";
    if (!FileExists(file)) file = base + ".anm";
    if (!FileExists(file)) {
      LogPrintf("Animation %s: no file of that name, nor with .xml or .anm", name);
      return false;
    }
  }
  std::string bytes;
  if (!FileReadAll(file, bytes)) {
    LogPrintf("Animation %s: cannot read %s", name, file);
    return false;
  }
  bool read = false;
  if (file.Find(".xml") >= 0) {
    read = ReadAnimationXml(bytes.data(), bytes.size(), name, &record_);
  } else if (file.Find(".anm") >= 0) {
    read = ReadAnimationAnm(bytes.data(), bytes.size(), name, &record_);
  } else {
    LogPrintf("Animation %s: %s is neither an .xml nor an .anm file", name, file);
  }
  if (!read) return false;
  record_.fileName = file;

  const int slash = std::max(base.FindChar('/', TString::kBackward), base.FindChar('\\', TString::kBackward));
  record_.folder = slash >= 0 ? base.Substring(0, slash + 1) : TString();
  if (!image.IsEmpty()) record_.imageName = image;
  if (!mask.IsEmpty()) record_.maskName = mask;

  TTextureData* data = GetTextureData();
  if (!data) return false;
  data->flags |= TTextureData::kAlpha;
  InstallTextureLoader();
  const TString& folder = record_.folder;
  const TString& sheet = record_.imageName;
  const TString& sheetMask = record_.maskName;
  if (data->Load(folder + sheet, sheetMask.IsEmpty() ? TString() : folder + sheetMask)) return true;
  if (!folder.IsEmpty() && data->Load(sheet, sheetMask)) return true;
  LogPrintf("Animation %s: cannot load its image %s", name, sheet);
  return false;
}

const TAnimFrame* TAnimatedTexture::GetFrame(int index) const {
  if (index < 0 || index >= GetFrameCount()) return nullptr;
  return &record_.frames[static_cast<std::size_t>(index)];
}

int TAnimatedTexture::FrameWidth(const TAnimFrame& frame) const {
  return frame.w != 0 ? frame.w : TTexture::GetWidth();
}

int TAnimatedTexture::FrameHeight(const TAnimFrame& frame) const {
  return frame.w != 0 ? frame.h : TTexture::GetHeight();
}

int TAnimatedTexture::GetWidth() const {
  const TAnimFrame* frame = GetFrame(record_.currentFrame);
  return frame ? FrameWidth(*frame) : 0;
}

int TAnimatedTexture::GetHeight() const {
  const TAnimFrame* frame = GetFrame(record_.currentFrame);
  return frame ? FrameHeight(*frame) : 0;
}

void TAnimatedTexture::SetCurrentFrame(int index) {
  if (index < -1 || index >= GetFrameCount()) return;
  record_.currentFrame = index;
}

int TAnimatedTexture::GetFrameByName(const TString& name) const {
  for (int i = 0; i < GetFrameCount(); ++i) {
    if (record_.frames[static_cast<std::size_t>(i)].name == name) return i;
  }
  return -1;
}

TRect TAnimatedTexture::GetFrameRect(int index) const {
  const TAnimFrame* frame = GetFrame(index);
  return frame ? frame->SourceRect() : TRect();
}

TPoint TAnimatedTexture::GetFrameOrigin(int index) const {
  const TAnimFrame* frame = GetFrame(index);
  return frame ? TPoint(frame->regX, frame->regY) : TPoint();
}

TVec2 TAnimatedTexture::GetFrameOffset(int index, int flags) const {
  const TAnimFrame* frame = GetFrame(index);
  if (!frame) return TVec2();
  TVec2 offset(static_cast<float>(frame->regX), static_cast<float>(frame->regY));
  // Wide: a file may hold any 32-bit numbers.
  if (flags & TDrawSpec::kMirrorX)
    offset.x = static_cast<float>(int64_t{FrameWidth(*frame)} - int64_t{frame->regX});
  if (flags & TDrawSpec::kMirrorY)
    offset.y = static_cast<float>(int64_t{FrameHeight(*frame)} - int64_t{frame->regY});
  return offset;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
  const TAnimFrame* frame = GetFrame(record_.currentFrame);
  if (!frame) return;
  TDrawSpec s = spec;
  if (!(s.flags & TDrawSpec::kAnchorOffset)) {
    s.flags |= TDrawSpec::kAnchorOffset;
    s.offset = GetFrameOffset(record_.currentFrame, s.flags);
  }
  if (frame->HasTransform()) s.transform = frame->Transform() * s.transform;
  if (frame->w != 0) {
    const TRect own = frame->SourceRect();
    if (s.flags & TDrawSpec::kSourceRect) {
      const TRect shifted(SaturatedSum(s.sourceRect.left, frame->x), SaturatedSum(s.sourceRect.top, frame->y),
                          SaturatedSum(s.sourceRect.right, frame->x),
                          SaturatedSum(s.sourceRect.bottom, frame->y));
      s.sourceRect.Intersect(shifted, own);
    } else {
      s.flags |= TDrawSpec::kSourceRect;
      s.sourceRect = own;
    }
  }
  s.alpha *= frame->alpha;
  TTexture::Draw(s);
}
