// What a laid-out text puts on the screen, read from its layout: the
// characters each run draws (its bytes from its first to its last
// character, a backslash making the next character plain text and drawn
// without itself, as the drawing rules read them), lines joined by a line
// feed (or another separator: a blank where lines break at blanks), and whether any run is drawn bold, italic
// or underlined. A test of text a player typed compares it with the typed text: a layout code the text let
// through (a tag, an escape) shows as characters missing or a styled run.
#pragma once

#include <string>

#include "engine/ui/text_graphic.h"
#include "engine/ui/text_window.h"

namespace thornmere_test {

inline std::string DrawnText(const TTextGraphic& layout, const char* lineSeparator = "\n") {
  const TString source = layout.GetText();
  const char* bytes = source.CStr();
  const int length = static_cast<int>(source.Length());
  std::string drawn;
  bool firstLine = true;
  for (const auto& line : layout.GetLines()) {
    if (!firstLine) drawn += lineSeparator;
    firstLine = false;
    for (const TTextRun& run : line->runs) {
      for (int i = run.start; i <= run.end && i < length; ++i) {
        if (bytes[i] == '\\' && i + 1 < length) ++i;
        drawn += bytes[i];
      }
    }
  }
  return drawn;
}

inline bool AnyStyledRun(const TTextGraphic& layout) {
  for (const auto& line : layout.GetLines())
    for (const TTextRun& run : line->runs)
      if (run.bold || run.italic || run.underline) return true;
  return false;
}

// The same for a text window ("" and false without its layout).
inline std::string DrawnText(const TText* window, const char* lineSeparator = "\n") {
  const TTextGraphic* layout = window ? window->GetTextGraphic() : nullptr;
  return layout ? DrawnText(*layout, lineSeparator) : std::string();
}
inline bool AnyStyledRun(const TText* window) {
  const TTextGraphic* layout = window ? window->GetTextGraphic() : nullptr;
  return layout && AnyStyledRun(*layout);
}

}  // namespace thornmere_test
