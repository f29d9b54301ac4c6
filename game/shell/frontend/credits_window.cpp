/*
 * Turns a credits file into three column texts and rolls them upward in an endless loop. Init
 * reads the style, builds the columns line by line, doubles them and measures the height of one
 * copy; Draw turns the time since its first call into an offset and draws the three texts from the
 * same line. The columns stay level because a file line adds a line break to each of them. The
 * timer only asks for redraws, so the speed of the roll follows the clock and not the frame rate.
 */
#include "game/shell/frontend/credits_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/timesource.h"
#include "engine/files/file.h"
#include "engine/render/renderer.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it must not outlive it; a text of blanks alone
// comes back empty.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

TString ToTString(const std::string& text) { return TString(text.data(), static_cast<int>(text.size())); }

// The text twice over: the second copy follows the first, so the roll can
// jump back by one copy's height without a visible seam.
TString Doubled(const std::string& text) { return ToTString(text + text); }

}  // namespace

TCredits::TCredits() = default;

TCredits::~TCredits() { FreeTexts(); }

TWindow* TCredits::Creator() { return new TCredits(); }

void TCredits::FreeTexts() {
  // Taken by reference so that the array entry itself becomes null; Init and the destructor can
  // then both call this without deleting a text twice.
  for (TTextGraphic*& text : texts_) {
    TTextGraphic::Delete(text);
    text = nullptr;
  }
}

// Channels are cut down, not rounded: 0.5 becomes 127, written "7f", and opaque white gives
// "ffffffff".
std::string TCredits::ColourText(const TColor& colour) {
  auto byte = [](float v) {
    // NaN and out-of-range channels are held to 0..1 before scaling.
    const float held = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<unsigned>(held * 255.0f);
  };
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x", byte(colour.r), byte(colour.g), byte(colour.b),
                byte(colour.a));
  return text;
}

// With the header colour "ff0000ff", " [Art] " becomes "<font color='ff0000ff'>Art</font>" and a
// line break. Brackets are replaced one by one without being paired, and an empty part still gives
// its line break, which AddLine relies on.
std::string TCredits::FormatPart(std::string_view part, const std::string& headerColour) {
  std::string out;
  for (char c : Trim(part)) {
    if (c == '[')
      out += "<font color='" + headerColour + "'>";
    else if (c == ']')
      out += "</font>";
    else
      out += c;
  }
  out += '\n';
  return out;
}

void TCredits::AddLine(std::string_view line, const std::string& headerColour, Columns* columns) {
  const size_t bar = line.find('|');
  // Only the first bar splits: "Art | Ann|Bob" puts "Art" on the left and "Ann|Bob" on the right.
  // The column that gets no text gets an empty line, so that all three keep the same number of
  // line breaks.
  if (bar != std::string_view::npos) {
    columns->left += FormatPart(line.substr(0, bar), headerColour);
    columns->right += FormatPart(line.substr(bar + 1), headerColour);
    columns->centre += '\n';
  } else {
    columns->left += '\n';
    columns->right += '\n';
    columns->centre += FormatPart(line, headerColour);
  }
}

std::vector<std::string> TCredits::ReadLines(const TString& file) {
  std::vector<std::string> lines;
  TFile* handle = file.IsEmpty() ? nullptr : FileOpen(file.CStr(), kFileReadText);
  if (!handle) {
    LogPrintf("Credits: cannot open the credits file '%s'; the roll is empty", file);
    return lines;
  }
  // A line longer than the buffer arrives in pieces: they are joined, and
  // only a real line break is taken off the end.
  char buffer[1024];
  std::string line;
  bool open = false;
  while (const char* end = FileGetLine(handle, buffer, sizeof buffer)) {
    line.append(buffer, static_cast<size_t>(end - buffer));
    open = true;
    const char last = line.back();
    if (last != '\n' && last != '\r') continue;
    line.pop_back();
    // A carriage return with its line feed is one line break (files that
    // bypass the text-mode translation, such as packed ones, keep both).
    if (last == '\r') {
      // After a carriage return the next character is read ahead: a line feed is swallowed,
      // anything else is put back as the start of the next line, and a negative result means there
      // is nothing to put back.
      const int next = FileGetChar(handle);
      if (next != '\n' && next >= 0) FileUngetChar(handle);
    } else if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    line.clear();
    open = false;
  }
  // Still open only when the file ended without a line break, so a final line break does not add
  // an empty line.
  if (open) lines.push_back(std::move(line));
  FileClose(handle);
  return lines;
}

// With a pause of 1000, a time of 20000 and a height of 800, 26000 ms give 25000 rolled, 5000 into
// the second pass, and an offset of 5000 * 800 / 20000 = 200 pixels. A zero time would divide by
// zero, so it returns 0 at once.
double TCredits::ScrollOffset(uint32_t elapsed, uint32_t introPause, uint32_t time, int loopHeight) {
  if (time == 0 || loopHeight <= 0) return 0.0;
  // The values are unsigned: subtracting during the pause would wrap round to a huge time.
  const uint32_t rolled = elapsed < introPause ? 0 : elapsed - introPause;
  // 64 bits: a long roll times a tall text passes 2^32.
  const uint64_t product = static_cast<uint64_t>(rolled % time) * static_cast<uint64_t>(loopHeight);
  return static_cast<double>(product) / static_cast<double>(time);
}

void TCredits::Init(TWindowStyle* style) {
  TWindow::Init(style);
  // An empty style takes the place of a null one, so the defaults below apply in both cases.
  TWindowStyle none(nullptr);
  if (!style) style = &none;
  time_ = style->GetInt("time", 0);
  introPause_ = style->GetInt("intropause", 0);
  columnGap_ = style->GetInt("columngap", 0);
  columnWidth_ = style->GetInt("columnwidth", 0);
  font_ = style->GetString("font", TString());
  fontSize_ = static_cast<int>(style->GetNumber("fontsize", kDefaultFontSize));
  fontColour_ = style->GetColor("fontcolor", TColor(1, 1, 1, 1));
  const TColor header = style->GetColor("headercolor", TColor(1, 1, 1, 1));
  file_ = style->GetString("file", TString());
  if (time_ <= 0) {
    LogPrintf("Credits %s: \"time\" is %d; the roll stands still", GetName(), time_);
    time_ = 0;
  }
  if (introPause_ < 0) introPause_ = 0;
  if (fontSize_ <= 0) {
    LogPrintf("Credits %s: \"fontsize\" is %d; 16 is used", GetName(), fontSize_);
    fontSize_ = kDefaultFontSize;
  }
  headerColour_ = ColourText(header);

  // The leading empty line fills the row that Draw places above the window's top edge.
  columns_ = Columns{"\n", "\n", "\n"};
  for (const std::string& line : ReadLines(file_)) AddLine(line, headerColour_, &columns_);
  // Each copy ends with a screenful of empty lines.
  const int height = GetHeight();
  // The font size was made positive above, so this cannot divide by zero; a height of 600 at size
  // 16 gives 37 lines.
  const std::string screenful(static_cast<size_t>(std::max(height, 0) / fontSize_), '\n');
  columns_.left += screenful;
  columns_.right += screenful;
  columns_.centre += screenful;

  FreeTexts();
  const int wide = columnGap_ + 2 * columnWidth_;
  texts_[0] = TTextGraphic::Create(Doubled(columns_.left), columnWidth_, height, TTextGraphic::kAlignCenter,
                                   font_, fontSize_, fontColour_);
  texts_[1] = TTextGraphic::Create(Doubled(columns_.right), columnWidth_, height, TTextGraphic::kAlignCenter,
                                   font_, fontSize_, fontColour_);
  texts_[2] = TTextGraphic::Create(Doubled(columns_.centre), wide, height, TTextGraphic::kAlignCenter, font_,
                                   fontSize_, fontColour_);
  // A roll, not a box: lines below the window come up in their turn.
  for (TTextGraphic* text : texts_)
    if (text) text->SetEllipsis(false);
  TRect extent;
  if (texts_[0]) texts_[0]->Measure(&extent, 1.0f);
  // The text measured holds two copies, so half its height is one pass of the loop. The left
  // column stands for all three, as their line breaks match.
  loopHeight_ = extent.bottom / 2;
  // The clock is first read in Draw, so time spent loading does not use up the pause.
  start_ = 0;
  lastOffset_ = 0.0;
  SetTimer(static_cast<int>(kFrameMs), true, true, false);
}

bool TCredits::Update() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  return true;
}

void TCredits::Draw() {
  const uint32_t now = GetPlatformTime();
  // 0 means "not started": a roll that starts at the clock's 0 takes 1.
  if (start_ == 0) start_ = now == 0 ? 1 : now;
  // The unsigned difference stays right when the 32-bit clock wraps round. The offset is stored
  // before the renderer check, so it advances even when nothing can be drawn.
  lastOffset_ = ScrollOffset(now - start_, static_cast<uint32_t>(introPause_), static_cast<uint32_t>(time_),
                             loopHeight_);
  if (!TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  const int width = GetWidth();
  const int height = GetHeight();
  const float line = static_cast<float>(lastOffset_ / fontSize_);
  const int left[3] = {columnGap_, width / 2 + columnGap_ / 2, columnGap_};
  const int widths[3] = {columnWidth_, columnWidth_, columnGap_ + 2 * columnWidth_};
  for (int i = 0; i < 3; ++i) {
    if (!texts_[i]) continue;
    texts_[i]->SetFirstVisibleLine(line);
    // The box reaches one line beyond the window at the top and bottom, leaving room for lines
    // that are partly scrolled in or out: height 600 and size 16 give -16 to 616.
    const TRect box(left[i], -fontSize_, left[i] + widths[i], -fontSize_ + height + 2 * fontSize_);
    texts_[i]->DrawInRect(box, 1.0f, 0, 1.0f, nullptr);
  }
}
