// TCredits, window type "CreditsWindow": the endless credits roll.
//
// The style names a plain-text credits file. A line with a "|" is split at
// the first one: the part before goes to the left column, the part after to
// the right column. Any other line is centred across both columns. Inside a
// part, blanks and tabs at either end go, "[" starts and "]" ends text in
// the header colour. The three texts (left, right, centre) scroll upward in
// step on the platform clock, after an initial pause; each text is laid out
// twice over with a screenful of empty lines after each copy, so the roll
// jumps back to its start without a visible seam.
//
// Style keys: "time" (ms for one full copy to pass; 0 or less stands
// still), "intropause" (ms), "columngap" and "columnwidth" (px), "font",
// "fontsize" (px, also the line height; 0 or less means 16), "fontcolor",
// "headercolor" (colours {r, g, b, a}) and "file" (logical name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TTextGraphic;

class TCredits : public TWindow {
 public:
  static constexpr int kDefaultFontSize = 16;
  static constexpr uint32_t kFrameMs = 16;

  // The three texts of a roll, before doubling.
  struct Columns {
    std::string left, right, centre;
  };

  TCredits();
  ~TCredits() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &TCredits::Creator; }
  const char* ClassName() const override { return "TCredits"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }

  void Init(TWindowStyle* style) override;
  void Draw() override;
  // Requests a redraw; keeps the timer running.
  bool Update() override;

  // --- the layout rules, on their own ---
  // "%02x%02x%02x%02x" of the colour's channels, each held to 0..1 first.
  static std::string ColourText(const TColor& colour);
  // One part: trimmed, brackets turned into colour tags, a line break added.
  static std::string FormatPart(std::string_view part, const std::string& headerColour);
  // Adds one line of the file (without its line break) to the texts.
  static void AddLine(std::string_view line, const std::string& headerColour, Columns* columns);
  // The lines of a file, each without its line break ("\n", "\r\n" or a
  // lone "\r"); a last line without one counts too. Missing file: none.
  static std::vector<std::string> ReadLines(const TString& file);
  // The scroll offset in pixels after `elapsed` ms of the roll.
  static double ScrollOffset(uint32_t elapsed, uint32_t introPause, uint32_t time, int loopHeight);

  // --- inspection ---
  const Columns& GetColumns() const { return columns_; }
  int GetLoopHeight() const { return loopHeight_; }
  int GetFontSize() const { return fontSize_; }
  int GetTime() const { return time_; }
  const std::string& GetHeaderColourText() const { return headerColour_; }
  // The offset of the last frame drawn (0 before the first).
  double GetLastOffset() const { return lastOffset_; }
  uint32_t GetStartTime() const { return start_; }
  TTextGraphic* GetText(int column) const { return texts_[column]; }

 private:
  void FreeTexts();

  int time_ = 0;
  int introPause_ = 0;
  int columnGap_ = 0;
  int columnWidth_ = 0;
  TString font_;
  int fontSize_ = kDefaultFontSize;
  TColor fontColour_{1, 1, 1, 1};
  std::string headerColour_;
  TString file_;
  Columns columns_;
  TTextGraphic* texts_[3] = {nullptr, nullptr, nullptr};  // left, right, centre
  int loopHeight_ = 0;
  uint32_t start_ = 0;
  double lastOffset_ = 0.0;
};
