/*
 * Loads an animation description and its sheet picture, then draws, measures and hit-tests single
 * frames of that sheet. Load fills record_ first, because the picture load calls back into
 * KeepFrameMasks, which needs the frame rectangles. Drawing and hit-testing both pass through
 * FrameSpec, so a press is tested against the same placement that is drawn. The current frame
 * lives in the texture and is shared by its users, so a sprite selects its own frame before it
 * draws or passes an index to the methods that take one.
 */
#include "engine/render/animated_texture.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/render/alpha_mask.h"
#include "engine/render/texture_data.h"
#include "engine/render/texture_load.h"

const char* TAnimatedTexture::ClassId() { return "TAnimatedTexture"; }

// Image and mask are part of the key, so one animation used with two sheets gives two assets; an
// empty part keeps its colon, as in "spark:red:".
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
  // For "fx/spark?red" the files are looked up as "fx/spark", while the readers and the log still
  // get the whole name.
  const TString base = query >= 0 ? name.Substring(0, query) : name;
  TString file = base;
  if (!FileExists(file)) {
    // The name as it stands wins, then .xml, then .anm.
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

  // A search that finds nothing gives -1, so the larger result is the last separator of either
  // kind. In "anims/fx/spark" it is 8, and the folder "anims/fx/" keeps its slash.
  const int slash = std::max(base.FindChar('/', TString::kBackward), base.FindChar('\\', TString::kBackward));
  record_.folder = slash >= 0 ? base.Substring(0, slash + 1) : TString();
  // Names given by the caller replace those read from the file; empty ones leave them alone.
  if (!image.IsEmpty()) record_.imageName = image;
  if (!mask.IsEmpty()) record_.maskName = mask;

  TTextureData* data = GetTextureData();
  if (!data) return false;
  data->flags |= TTextureData::kAlpha;
  InstallTextureLoader();
  const TString& folder = record_.folder;
  const TString& sheet = record_.imageName;
  const TString& sheetMask = record_.maskName;
  // Each frame's alpha mask is read from the decoded sheet as it loads.
  frameMasks_.clear();
  data->readPicture = [this](const uint8_t* pixels, int pitch, int width, int height) {
    KeepFrameMasks(pixels, pitch, width, height);
  };
  // The folder of the animation is tried first, then the names as they stand; without a folder the
  // second try would only repeat the first. An empty mask name stays empty, since adding the
  // folder would turn it into a name.
  const bool loaded = data->Load(folder + sheet, sheetMask.IsEmpty() ? TString() : folder + sheetMask) ||
                      (!folder.IsEmpty() && data->Load(sheet, sheetMask));
  // The callback captures this object and is meant for this load only.
  data->readPicture = nullptr;
  if (loaded) return true;
  // The picture may have been read before the load failed, so masks made from it are dropped.
  frameMasks_.clear();
  LogPrintf("Animation %s: cannot load its image %s", name, sheet);
  return false;
}

// Null for any index outside the frames, including -1 (hidden); the methods below rely on this for
// their range check.
const TAnimFrame* TAnimatedTexture::GetFrame(int index) const {
  if (index < 0 || index >= GetFrameCount()) return nullptr;
  return &record_.frames[static_cast<std::size_t>(index)];
}

// A frame with w of 0 stands for the whole sheet. The base class must be named here: this class's
// GetWidth calls FrameWidth and would recurse without end.
int TAnimatedTexture::FrameWidth(const TAnimFrame& frame) const {
  return frame.w != 0 ? frame.w : TTexture::GetWidth();
}

// Tests w, not h, so that both dimensions come from the same source.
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
  // -1 is let through and hides the texture; other indices out of range leave the current frame as
  // it was.
  if (index < -1 || index >= GetFrameCount()) return;
  record_.currentFrame = index;
}

int TAnimatedTexture::GetFrameByName(const TString& name) const {
  for (int i = 0; i < GetFrameCount(); ++i) {
    // The first of several frames with the same name wins.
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

// Mirroring measures the registration point from the opposite edge: with a width of 40 and regX of
// 10, the x offset becomes 30.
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

TDrawSpec TAnimatedTexture::FrameSpec(int index, const TDrawSpec& spec) const {
  const TAnimFrame* frame = GetFrame(index);
  TDrawSpec s = spec;
  if (!frame) return s;
  // An anchor offset already set by the caller is kept; otherwise the frame's registration point
  // is used, mirrored as the flags say.
  if (!(s.flags & TDrawSpec::kAnchorOffset)) {
    s.flags |= TDrawSpec::kAnchorOffset;
    s.offset = GetFrameOffset(index, s.flags);
  }
  if (frame->HasTransform()) s.transform = frame->Transform() * s.transform;
  if (frame->w != 0) {
    const TRect own = frame->SourceRect();
    if (s.flags & TDrawSpec::kSourceRect) {
      // The caller's source rectangle is relative to the frame. For a frame spanning 100 to 132
      // across the sheet, 8 to 40 becomes 108 to 140 and is cut to 108 to 132, so neighbouring
      // frames stay out. The sums saturate, so huge values cannot wrap round.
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
  return s;
}

void TAnimatedTexture::Draw(const TDrawSpec& spec) {
  // Needed because FrameSpec returns the spec unchanged for a missing frame, which would draw the
  // sheet instead of nothing.
  if (!GetFrame(record_.currentFrame)) return;
  TTexture::Draw(FrameSpec(record_.currentFrame, spec));
}

bool TAnimatedTexture::OpaqueAt(const TDrawSpec& spec, const TPoint& point) const {
  return FrameOpaqueAt(record_.currentFrame, spec, point);
}

bool TAnimatedTexture::FrameOpaqueAt(int index, const TDrawSpec& spec, const TPoint& point) const {
  if (!GetFrame(index)) return false;
  TPoint texel;
  if (!DrawnTexelAt(FrameSpec(index, spec), point, &texel)) return false;
  const TAlphaMask* mask = FrameMask(index);
  // The texel is in sheet coordinates, as are the masks, so the frame's position is not
  // subtracted. Without a mask, every texel drawn counts as opaque.
  return !mask || mask->At(texel.x, texel.y);
}

const TAlphaMask* TAnimatedTexture::FrameMask(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < frameMasks_.size()
             ? frameMasks_[static_cast<std::size_t>(index)].get()
             : nullptr;
}

std::size_t TAnimatedTexture::MaskBytes() const {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < frameMasks_.size(); ++i) {
    // A mask shared by frames of one rectangle counts once.
    const bool shared = std::any_of(frameMasks_.begin(), frameMasks_.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&](const auto& m) { return m == frameMasks_[i]; });
    if (frameMasks_[i] && !shared) bytes += frameMasks_[i]->Bytes();
  }
  return bytes;
}

void TAnimatedTexture::KeepFrameMasks(const uint8_t* pixels, int pitch, int width, int height) {
  // One slot per frame, in the order of record_.frames, so a frame index also finds its mask.
  frameMasks_.assign(record_.frames.size(), nullptr);
  for (std::size_t i = 0; i < record_.frames.size(); ++i) {
    const TAnimFrame& frame = record_.frames[i];
    const TRect part = frame.w != 0 ? frame.SourceRect() : TRect(0, 0, width, height);
    // Frames of one rectangle share its mask.
    for (std::size_t j = 0; j < i && !frameMasks_[i]; ++j) {
      const TAnimFrame& earlier = record_.frames[j];
      if ((earlier.w != 0 ? earlier.SourceRect() : TRect(0, 0, width, height)) == part)
        frameMasks_[i] = frameMasks_[j];
    }
    if (!frameMasks_[i])
      frameMasks_[i] = std::make_shared<const TAlphaMask>(pixels, pitch, width, height, part);
  }
}
