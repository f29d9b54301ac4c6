// TFontCache: vector fonts by face name. A face is the file name of an "MVC4"
// font in the asset tree; "__DEFAULT" is the font built into the program. A
// face whose file is missing gets "fonts/default.mvec", or the built-in font
// when that is missing too. Fonts stay loaded until Clear, which keeps the
// shape addresses the vector drawer caches valid.
#pragma once

#include <map>
#include <memory>

#include "engine/core/tstring.h"
#include "engine/render/minivec_font.h"

class TFontCache {
 public:
  static constexpr const char* kDefaultFace = "__DEFAULT";
  static constexpr const char* kDefaultFile = "fonts/default.mvec";

  TFontCache();
  ~TFontCache();
  TFontCache(const TFontCache&) = delete;
  TFontCache& operator=(const TFontCache&) = delete;

  // The font of a face (names compare exactly), loaded on the first request;
  // null only when no font object could be made.
  TMiniVecFont* GetFont(const TString& face);
  // Deletes every font and forgets the vector drawers' cached shapes.
  void Clear();
  size_t Size() const { return fonts_.size(); }
  bool Holds(const TString& face) const { return fonts_.count(face) != 0; }

  // The bytes of the built-in font.
  static const uint8_t* BuiltinData();
  static size_t BuiltinSize();

 private:
  std::map<TString, std::unique_ptr<TMiniVecFont>, TStringLess> fonts_;
};

// The cache text uses: the one registered (the platform's), else one made on
// first use and kept until ResetFontCache.
TFontCache* GetFontCache();
void SetFontCache(TFontCache* cache);  // not owned; null: back to the own one
void ResetFontCache();
