// Outside text through the engine string: UTF-8 decoding of every byte
// position, wide conversion, searching and replacing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/tstring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TString text(bytes.c_str());
  const char* p = text.CStr();
  for (unsigned i = 0; i < text.Length(); ++i) {
    Utf8CharLength(p + i);
    Utf8DecodeChar(p + i);
  }
  const std::u16string wide = Utf8ToWide(text);
  WideToUtf8(wide);

  // Split the input into a haystack, a needle and a replacement.
  const unsigned third = text.Length() / 3;
  const TString hay = text.Substring(0, static_cast<int>(third));
  const TString needle = text.Substring(static_cast<int>(third), static_cast<int>(third / 4 + 1));
  const TString with = text.Substring(static_cast<int>(2 * third));
  const int flags = size ? data[0] & 7 : 0;
  const int start = size > 1 ? data[1] % 16 : 0;
  hay.Find(needle, flags, start);
  hay.FindChar(size > 2 ? static_cast<char>(data[2]) : 'a', flags, start);
  hay.FindFirstOf(needle, start);
  hay.FindFirstNotOf(needle, start);
  TString changed = hay;
  changed.Replace(needle, with, flags, start);
  changed.Erase(start, static_cast<int>(third / 2));
  changed.WriteAt(start, with.CStr(), static_cast<int>(with.Length()), (flags & 1) != 0);
  changed.MakeLower();
  changed.Compare(hay);
  return 0;
}
