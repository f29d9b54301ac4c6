// TTextGraphic: a UTF-8 text with inline markup laid out in a box, in lines of
// styled runs, and drawn glyph by glyph through the vector drawer. Every
// setter that changes something lays the text out again; drawing only walks
// the stored layout. Horizontal layout arithmetic is in quarter pixels.
//
// Markup: <br pad="n"> </p> <a id="" color=""> </a> <b> </b> <i> </i> <u> </u>
// <cursor> <center> <left> <right> (and their closing tags) <font size="" color=""
// face=""> </font> <outline color="" size=""> </outline> <tab pos="">. A
// backslash makes the next character plain text; a line feed ends the line;
// U+00AD marks an optional break.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class TMiniVecFont;
class TTextGraphic;
class TTexture;

// One style span of a line.
struct TTextRun {
  TMiniVecFont* font = nullptr;           // the font drawn with (the fallback when the face lacks glyphs)
  float scale = 0.0f;                     // quarter pixels per font unit
  int size = 0;                           // pixels; 0 when the run holds nothing
  int baseline = 0;                       // quarter pixels below the line top
  TMiniVecFont* requestedFont = nullptr;  // while the fallback font stands in: the face asked for
  TColor color;
  bool bold = false, italic = false, underline = false, cursor = false;
  int start = 0, end = -2;   // byte indices of the first and the last character (inclusive)
  int xStart = 0, xEnd = 0;  // pixels from the line start
  TString linkId;
  TColor linkColor;
  float outlineSize = 0.0f;
  TColor outlineColor;
  int tab = 0;  // quarter pixels; the run ends with a tab tag
  int fontStackIndex = 0;
};

struct TTextLine {
  int height = 0;    // pixels
  int baseline = 0;  // quarter pixels
  int startX = 0;    // pixels
  float xOffset = 0.0f;
  std::vector<TTextRun> runs;
};

struct TTextFontEntry {
  TString face;
  int size = 0;
  TColor color;
};

// The markup parser's state, reset at the start of every layout.
struct TTextStyleState {
  static constexpr int kStackSize = 32;
  TTextFontEntry fontStack[kStackSize];
  int fontIndex = 0;
  bool bold = false, italic = false, underline = false;
  int alignStack[kStackSize] = {};
  int alignIndex = 0;
  TString linkId;
  TColor linkColor;
  float outlineSize = 0.0f;
  TColor outlineColor;
  // Pushes made while a stack was full: ignored, and so are their pops.
  int fontOverflow = 0, alignOverflow = 0;
  void Reset();
};

class TTextGraphic {
 public:
  // Alignment flags.
  enum : int { kAlignCenter = 1, kAlignRight = 2, kAlignVCenter = 4, kAlignBottom = 8 };

  static TTextGraphic* Create(const TString& text, int boxWidth, int boxHeight, int flags,
                              const TString& face, int size, const TColor& color);
  static void Delete(TTextGraphic* text);

  TTextGraphic();
  ~TTextGraphic();
  TTextGraphic(const TTextGraphic&) = delete;
  TTextGraphic& operator=(const TTextGraphic&) = delete;

  void SetText(const TString& text);
  void SetFont(const TString& face);  // empty: the built-in font
  void SetFontSize(int size);
  void SetColor(const TColor& color);
  void SetAlignment(int flags);
  void SetRotation(float degrees, int originX, int originY);
  void SetBoxSize(int width, int height);
  void SetFirstVisibleLine(float line) { firstVisibleLine_ = line; }
  float GetFirstVisibleLine() const { return firstVisibleLine_; }
  void SetScaledLayout(bool on) { scaledLayout_ = on; }
  bool IsScaledLayout() const { return scaledLayout_; }
  void SetWriteFlags(bool replace, bool compose) {
    replace_ = replace;
    compose_ = compose;
  }

  void Layout();
  // What Draw shows within heightLimit at this scale and line spacing: this
  // text when every line fits (or the limit is negative, or the text is
  // scrolled past its first line, or cutting is off); else a copy cut after
  // the last line that fits, that line shortened until it ends with an
  // ellipsis ("\u2026") inside the box. The copy is kept until something it
  // was made from changes.
  const TTextGraphic* CutToFit(int heightLimit, float scale, int lineSpacing);
  // Cutting with an ellipsis is on unless turned off (a text being typed).
  void SetEllipsis(bool on) { ellipsis_ = on; }
  // Draws at pos what CutToFit gives; lines whose bottom still lies beyond
  // heightLimit are left out (a negative limit admits every line). Scale 0,
  // negative or not finite draws nothing. Without a target the text goes to
  // the screen.
  void Draw(TVec2 pos, int heightLimit, float scale, int lineSpacing, float alpha,
            const std::shared_ptr<TTexture>& target);
  void DrawInRect(const TRect& rect, float scale, int lineSpacing, float alpha,
                  const std::shared_ptr<TTexture>& target);
  void Measure(TRect* out, float scale) const;
  TString GetLinkAt(TPoint point, int lineSpacing) const;
  // Hovers the link under the point (none: no link); true when that changed.
  bool UpdateHoverLink(const TPoint* point, int lineSpacing);
  int GetLineCount() const { return static_cast<int>(lines_.size()); }
  int GetFirstLineOfLastPage(float scale, int lineSpacing) const;
  TString GetText() const { return text_; }
  TString GetFontFace() const { return face_; }
  int GetFontSize() const { return size_; }
  const TColor& GetColor() const { return color_; }
  int GetTotalHeight() const { return totalHeight_; }
  int GetAnchorY() const { return anchorY_; }
  float GetVerticalOffset() const { return verticalOffset_; }
  const std::vector<std::shared_ptr<TTextLine>>& GetLines() const { return lines_; }
  const TString& GetHoveredLink() const { return hoveredLink_; }

 private:
  void DrawRun(const TTextRun& run, const TTextLine& line, float y, float scale, float effectiveScale,
               float viewScale, TVec2 pos, float alpha, const std::shared_ptr<TTexture>& target, float* pa,
               float* pb, bool* previousItalic);

  TString text_;
  std::unique_ptr<TTextStyleState> style_;
  int anchorY_ = 0;
  int totalHeight_ = 0;
  int boxWidth_ = 0;
  int boxHeight_ = 0;
  float cosine_ = 1.0f, sine_ = 0.0f;
  int rotationX_ = 0, rotationY_ = 0;
  bool replace_ = false, compose_ = false;
  std::vector<std::shared_ptr<TTextLine>> lines_;
  TString face_;
  int size_ = 0;
  TColor color_;
  float firstVisibleLine_ = 0.0f;
  float verticalOffset_ = 0.0f;
  TString hoveredLink_;
  int flags_ = 0;
  bool scaledLayout_ = false;
  bool ellipsis_ = true;
  // The cut copy of CutToFit and the lines it keeps.
  std::unique_ptr<TTextGraphic> cut_;
  int cutLines_ = -1;
  TString cutSource_;
};

// The text with a backslash before each backslash and less-than sign, so
// that the layout draws it as it stands, layout codes and all: for text a
// player typed (a name, say) going into a text that may hold markup.
TString EscapeTextMarkup(const char* text, int length);
inline TString EscapeTextMarkup(const TString& text) {
  return EscapeTextMarkup(text.CStr(), static_cast<int>(text.Length()));
}

// Gives the renderer's debug overlay its text (a TTextGraphic of the built-in
// font); the platform calls it once at start-up.
void InstallTextDebugOverlay();
