/*
 * Maps face names to loaded fonts and picks the cache that text drawing uses. A lookup tries the
 * face's own file, then the default file, then the built-in bytes, and stores the outcome under
 * the requested face, so a fallback is not searched for again until Clear. A registered cache is
 * only borrowed and takes precedence over the own one.
 */
#include "engine/ui/font_cache.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/render/minivec_draw.h"

// Generated from DejaVu Sans by tools/mvec-font (see engine/ui/CMakeLists.txt).
extern const uint8_t kBuiltinFontData[];
extern const size_t kBuiltinFontDataSize;

namespace {
TFontCache* gRegistered = nullptr;
std::unique_ptr<TFontCache> gOwn;

// The whole file, or false when it cannot be opened.
bool ReadWhole(const TString& name, std::vector<uint8_t>* out) {
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  file.Seek(0, kSeekEnd);
  const int32_t size = file.Tell();
  file.Seek(0, kSeekStart);
  out->assign(size_t(size > 0 ? size : 0), 0);
  // Shrinks the buffer to what was really read: 60 bytes out of an expected 100 leave 60, and a
  // negative result leaves none. An empty file still counts as read, so it leads to no fallback.
  if (size > 0) out->resize(size_t(std::max<int32_t>(0, file.Read(out->data(), size))));
  return true;
}
}  // namespace

TFontCache* GetFontCache() {
  if (gRegistered) return gRegistered;
  if (!gOwn) gOwn = std::make_unique<TFontCache>();
  return gOwn.get();
}
void SetFontCache(TFontCache* cache) { gRegistered = cache; }
// Font pointers obtained from the own cache are dead after this; a registered cache is not
// touched.
void ResetFontCache() { gOwn.reset(); }

const uint8_t* TFontCache::BuiltinData() { return kBuiltinFontData; }
size_t TFontCache::BuiltinSize() { return kBuiltinFontDataSize; }

TFontCache::TFontCache() = default;
TFontCache::~TFontCache() { Clear(); }

TMiniVecFont* TFontCache::GetFont(const TString& face) {
  auto found = fonts_.find(face);
  if (found != fonts_.end()) return found->second.get();

  std::unique_ptr<TMiniVecFont> font;
  if (face == kDefaultFace) {
    font = std::make_unique<TMiniVecFont>(kBuiltinFontData, kBuiltinFontDataSize);
  } else {
    std::vector<uint8_t> bytes;
    TString source = face;
    bool read = ReadWhole(face, &bytes);
    if (!read) {
      source = kDefaultFile;
      read = ReadWhole(source, &bytes);
    }
    if (read) {
      font = std::make_unique<TMiniVecFont>(std::move(bytes));
      if (font->GetGlyphCount() == 0)
        LogPrintf("Font %s (for %s) is damaged or not a vector font: its text draws nothing", source, face);
    } else {
      font = std::make_unique<TMiniVecFont>(kBuiltinFontData, kBuiltinFontDataSize);
    }
  }
  if (!font) LogPrintf("Font not found: %s", face);
  // Taken before the move empties the local pointer; the font object itself does not move.
  TMiniVecFont* result = font.get();
  fonts_[face] = std::move(font);
  return result;
}

void TFontCache::Clear() {
  // Cached shapes point into the fonts' data.
  ForgetMiniVecShapes();
  fonts_.clear();
}
