/*
 * Splits texture names into file and parameters, turns parameter words into flag bits and builds
 * cache keys. The functions keep no state. Key suffixes are appended in a fixed order, so the same
 * name and options give the same key.
 */
#include "engine/render/texture_name.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "engine/render/texture_data.h"

namespace {

bool Holds(const TString& text, const char* word) { return std::strstr(text.CStr(), word) != nullptr; }

}  // namespace

TTextureNameParts SplitTextureName(const TString& name) {
  TTextureNameParts parts;
  const std::string_view text(name.CStr(), name.Length());
  const std::size_t question = text.rfind('?');
  if (question == std::string_view::npos) {
    parts.file = name;
  } else {
    parts.file = TString(text.substr(0, question));
    // The "?" stays with the parameters, so joining both parts restores the name: "bg?x?slow"
    // gives "bg?x" and "?slow".
    parts.parameters = TString(text.substr(question));
  }
  return parts;
}

std::uint8_t ApplyTextureFlagWords(const TString& parameters, std::uint8_t flags) {
  // Words match inside longer ones, so "noalpha" also counts as "alpha".
  if (Holds(parameters, "slow")) flags |= TTextureData::kPlainSurface | TTextureData::kNoSizeLimit;
  if (Holds(parameters, "simple")) flags |= TTextureData::kPlainSurface;
  if (Holds(parameters, "alpha")) {
    flags |= TTextureData::kAlpha;
    flags &= static_cast<std::uint8_t>(~TTextureData::kAlphaFromImage);
  }
  if (Holds(parameters, "mipmap")) flags |= TTextureData::kMipmaps;
  return flags;
}

TString MakeTextureAssetName(const TString& name, bool alpha, bool mipmap, bool plain) {
  TString key = name;
  if (key.FindChar('\\') >= 0) key.Replace("\\", "/", TString::kReplaceAll);
  if (alpha) key += ":a";
  if (mipmap) key += ":m";
  if (plain) key += ":s";
  key += ":tex";
  return key;
}

TString MakeMaskedTextureAssetName(const TString& name, const TString& mask, bool mipmap, bool plain) {
  TString key = name + ":" + mask;
  if (mipmap) key += ":m";
  if (plain) key += ":s";
  key += ":tex";
  return key;
}

TString MakeAnonymousTextureName(const void* texture) {
  // Two hexadecimal digits per byte hold any address. to_chars writes no terminator, so the length
  // comes from its end pointer.
  char digits[2 * sizeof(std::uintptr_t) + 1];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(texture), 16);
  return TString(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits))) + ":tex:r";
}
