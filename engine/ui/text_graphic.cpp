/*
 * Turns a string with simple markup into positioned lines of styled runs and draws them through
 * the vector glyph drawer. Layout walks the text, tracks fonts, alignments and styles in the
 * shared style state, and rebuilds lines_, gathering widths in quarter pixels. Measure and
 * GetLinkAt answer from those stored lines; DrawRun also reads each run's characters again from
 * text_, so runs hold byte positions that fit only the text they were laid out from. CutToFit can
 * hand Draw a shortened copy that ends in an ellipsis. Horizontal and vertical positions are split
 * into an anchor in the box and an offset relative to it.
 */
#include "engine/ui/text_graphic.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/render/minivec_draw.h"
#include "engine/render/minivec_font.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/ui/font_cache.h"

namespace {

// An invisible place where a word may be broken. Layout shows its glyph only when the line really
// breaks there.
constexpr uint32_t kSoftHyphen = 0xAD;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a bare floor(v +
// 0.5) would give -2 for the latter.
double RoundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Clamped to what an int holds.
int ToInt(double v) {
  // The tests are negated so that NaN, which fails every comparison, is caught here and becomes 0
  // before the cast, which is undefined for it. The low edge is INT_MIN + 1, so a result can be
  // negated without overflow.
  if (!(v > -2147483647.0)) return v != v ? 0 : INT_MIN + 1;
  if (!(v < 2147483647.0)) return INT_MAX;
  return static_cast<int>(v);
}

// Quarter pixels to whole pixels: rounded half away from zero, then divided
// by four toward zero.
int Quarter(double x) { return ToInt(RoundAway(x)) / 4; }

// The glyph of a character, or for a letter or symbol the font lacks (of
// a script or a symbol set no shipped font covers) the font's replacement
// mark, U+FFFD, else "?": a name written in it is never blank. Plain ASCII
// the font lacks, and the marks that only join or vary the characters
// around them (joiners, direction marks, variation selectors, tags, skin
// tones), stay invisible.
int GlyphOrMark(const TMiniVecFont& font, uint32_t code) {
  const int glyph = font.FindGlyph(code);
  // A soft hyphen the font lacks must stay invisible too; a replacement mark would otherwise
  // appear at the break.
  if (glyph >= 0 || code < 0x80 || code == kSoftHyphen) return glyph;
  if ((code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
      (code >= 0x2060 && code <= 0x206F) || (code >= 0xFE00 && code <= 0xFE0F) ||
      (code >= 0x1F3FB && code <= 0x1F3FF) || (code >= 0xE0000 && code <= 0xE01EF))
    return -1;
  const int mark = font.FindGlyph(0xFFFD);
  return mark >= 0 ? mark : font.FindGlyph('?');
}

// Reads the character at pos with the backslash rule; -1 when only a
// backslash cut by the text's end is left. *next is where the next one starts
// (never beyond len).
int32_t ReadChar(const char* t, int len, int pos, int* next, bool* escaped = nullptr) {
  if (escaped) *escaped = false;
  // A backslash makes the character after it literal. Layout looks for '<' at the position where a
  // character starts, so in "\<" it sees the backslash first and does not take the '<' for a tag.
  if (t[pos] == '\\') {
    if (escaped) *escaped = true;
    if (++pos >= len) {
      *next = len;
      return -1;
    }
  }
  const uint8_t lead = static_cast<uint8_t>(t[pos]);
  // A stray continuation byte (128 to 191) counts as a character of one byte with its own value,
  // so malformed text still moves forward.
  const int n = lead < 192 ? 1 : lead < 224 ? 2 : lead < 240 ? 3 : 4;
  uint32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  int i = 1;
  // A sequence cut by the end of the text yields the bits it has. For a whole one, C3 A9 gives (3
  // << 6) | 0x29 = 0xE9.
  for (; i < n && pos + i < len; ++i) c = (c << 6) | (static_cast<uint8_t>(t[pos + i]) & 0x3Fu);
  *next = pos + i;
  // Four bytes give at most 0x1FFFFF, so a real character is never negative and cannot be mistaken
  // for -1.
  return static_cast<int32_t>(c);
}

// The tag beginning with '<' at pos, normalised: blanks outside quotes
// dropped, lower case except from '=' to the next blank, at most 128
// characters. False when no '>' follows (the '<' is then plain text).
bool NormaliseTag(const char* t, int len, int pos, std::string* out, int* after) {
  // Looking for the '>' first leaves the outputs untouched when there is none, and the caller then
  // reads the '<' as an ordinary character.
  const void* close = std::memchr(t + pos + 1, '>', size_t(len - pos - 1));
  if (!close) return false;
  out->clear();
  bool quoted = false, keepCase = false;
  int i = pos;
  while (i < len && out->size() < 128) {
    const char c = t[i++];
    if (c == '"' || c == '\'') {
      quoted = !quoted;
      out->push_back(c);
    } else if (c == ' ') {
      keepCase = false;
      if (quoted) out->push_back(c);
    } else {
      // Attribute values keep their case, since a face or link id may depend on it, while names
      // are matched in lower case: <Font Face="Arial"> becomes <fontface="Arial">.
      if (c == '=') keepCase = true;
      out->push_back(keepCase ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // The first '>' ends the tag, even one inside quotes.
    if (c == '>') break;
  }
  *after = i;
  return true;
}

// The quoted value following the first occurrence of the name in the tag.
bool Attribute(const std::string& tag, const char* name, std::string* value) {
  // The tag has lost its blanks, so the name is searched as plain text anywhere in it, and the
  // value is whatever stands in the next pair of quotes. Double quotes are tried before single
  // ones. On failure the value is left as it was.
  const size_t at = tag.find(name);
  if (at == std::string::npos) return false;
  const size_t from = at + std::strlen(name);
  size_t open = tag.find('"', from);
  if (open == std::string::npos) open = tag.find('\'', from);
  if (open == std::string::npos) return false;
  size_t close = tag.find('"', open + 1);
  if (close == std::string::npos) close = tag.find('\'', open + 1);
  if (close == std::string::npos) return false;
  *value = tag.substr(open + 1, close - open - 1);
  return true;
}

// Reads blanks, a sign and digits, and stops at the first other character: "12px" gives 12 and an
// empty string 0. Capping at 1000000000 in each step keeps the sum from overflowing however many
// digits follow.
int ParseInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), 1000000000LL);
  return static_cast<int>(negative ? -v : v);
}

// Heights and pads come from markup; a sum that leaves int's range stops at its edge.
int AddClamped(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// Hexadecimal colour; eight characters (a number sign counted) with
// alphaLast read as red, green, blue, alpha, otherwise red, green, blue.
TColor ParseColor(const std::string& s, bool alphaLast) {
  // Reading stops at the first character that is not a hexadecimal digit, so an empty or
  // unreadable value gives opaque black unless the alpha form applies. "#FF8000" has seven
  // characters and gives red 255, green 128, blue 0, alpha 255.
  size_t i = s.size() > 0 && s[0] == '#' ? 1 : 0;
  uint32_t v = 0;
  for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    v = (v << 4) | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  TColor color;
  if (alphaLast && s.size() == 8) {
    color.SetBytes(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  } else {
    color.SetBytes((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255);
  }
  return color;
}

// Compares from index 1, just after the '<'. A normalised tag holds at least that character, so
// the start position is always valid and a short tag simply fails to match.
bool Begins(const std::string& tag, const char* name) { return tag.compare(1, std::strlen(name), name) == 0; }

// What a tag asks Layout to do. kNone stands for an unknown tag, which is swallowed without being
// drawn.
enum class Tag {
  kNone,
  kBr,
  kEndP,
  kLink,
  kEndLink,
  kBold,
  kEndBold,
  kItalic,
  kEndItalic,
  kUnderline,
  kEndUnderline,
  kCursor,
  kCenter,
  kLeft,
  kRight,
  kEndCenter,
  kEndLeft,
  kEndRight,
  kFont,
  kEndFont,
  kOutline,
  kEndOutline,
  kTab,
};

// Matches by prefix, because the blanks between a tag's name and its attributes are gone. The
// first hit wins, so "br" has to stand before "b", or a line break would turn on bold. The same
// rule lets <br/> count as <br>. A new name that begins with an existing one must be placed ahead
// of it.
Tag Recognise(const std::string& tag) {
  static const std::pair<const char*, Tag> kTags[] = {
      {"br", Tag::kBr},           {"/p", Tag::kEndP},         {"a", Tag::kLink},
      {"/a", Tag::kEndLink},      {"b", Tag::kBold},          {"/b", Tag::kEndBold},
      {"i", Tag::kItalic},        {"/i", Tag::kEndItalic},    {"u", Tag::kUnderline},
      {"/u", Tag::kEndUnderline}, {"cursor", Tag::kCursor},   {"center", Tag::kCenter},
      {"left", Tag::kLeft},       {"right", Tag::kRight},     {"/center", Tag::kEndCenter},
      {"/left", Tag::kEndLeft},   {"/right", Tag::kEndRight}, {"font", Tag::kFont},
      {"/font", Tag::kEndFont},   {"outline", Tag::kOutline}, {"/outline", Tag::kEndOutline},
      {"tab", Tag::kTab},
  };
  for (const auto& [name, kind] : kTags)
    if (Begins(tag, name)) return kind;
  return Tag::kNone;
}

}  // namespace

// Returns to the state at the start of a text. The font stack's entries are not cleared: Layout
// writes entry 0 right after this call, and the higher ones are written before they are used. The
// -1 at the bottom of the alignment stack means that no tag has chosen an alignment, so the flags
// decide.
void TTextStyleState::Reset() {
  fontIndex = 0;
  bold = italic = underline = false;
  alignIndex = 0;
  alignStack[0] = -1;
  linkId = TString();
  linkColor = TColor();
  outlineSize = 0.0f;
  outlineColor = TColor();
  fontOverflow = alignOverflow = 0;
}

// The caller owns the result. Size, colour, flags and box are written directly, without a layout
// for each; the closing SetText lays out once with all of them in place. It does so even for an
// empty text, since there are no lines yet.
TTextGraphic* TTextGraphic::Create(const TString& text, int boxWidth, int boxHeight, int flags,
                                   const TString& face, int size, const TColor& color) {
  auto* g = new TTextGraphic();
  g->flags_ = flags;
  g->SetFont(face);
  g->size_ = size;
  g->color_ = color;
  g->boxWidth_ = boxWidth;
  g->boxHeight_ = boxHeight;
  g->SetText(text);
  return g;
}

void TTextGraphic::Delete(TTextGraphic* text) { delete text; }

// The layout mode is read from the configuration once, here, so a later change of the setting does
// not reach existing objects.
TTextGraphic::TTextGraphic()
    : style_(std::make_unique<TTextStyleState>()),
      face_(TFontCache::kDefaultFace),
      scaledLayout_(GetConfig("textspriterender").ToInt() > 0) {}

TTextGraphic::~TTextGraphic() = default;

void TTextGraphic::SetText(const TString& text) {
  // The same text is skipped only when lines exist. An empty text has none and is laid out again
  // each time, which costs little.
  if (text == text_ && !lines_.empty()) return;
  text_ = text;
  Layout();
}

void TTextGraphic::SetFont(const TString& face) {
  // An empty face means the default one. It is replaced before the comparison, so that going from
  // the default to "" causes no layout.
  const TString f = face.IsEmpty() ? TString(TFontCache::kDefaultFace) : face;
  if (f == face_) return;
  face_ = f;
  Layout();
}

void TTextGraphic::SetFontSize(int size) {
  if (size == size_) return;
  size_ = size;
  Layout();
}

void TTextGraphic::SetColor(const TColor& color) {
  if (color == color_) return;
  color_ = color;
  Layout();
}

void TTextGraphic::SetAlignment(int flags) {
  if (flags == flags_) return;
  flags_ = flags;
  Layout();
}

void TTextGraphic::SetBoxSize(int width, int height) {
  if (width == boxWidth_ && height == boxHeight_) return;
  boxWidth_ = width;
  boxHeight_ = height;
  Layout();
}

void TTextGraphic::SetRotation(float degrees, int originX, int originY) {
  const double radians = double(degrees) * 3.141592653589793 / 180.0;
  float c = float(std::cos(radians)), s = float(std::sin(radians));
  // Angles close to a full turn are snapped to exactly no rotation. DrawRun tests sine_ against
  // zero to skip turning the origin, and a tiny remainder would defeat that.
  if (std::fabs(c - 1.0f) < 0.0001f && std::fabs(s) < 0.0001f) {
    c = 1.0f;
    s = 0.0f;
  }
  cosine_ = c;
  sine_ = s;
  rotationX_ = originX;
  rotationY_ = originY;
  Layout();
}

// ---------------------------------------------------------------------------
// Layout

void TTextGraphic::Layout() {
  // Everything is rebuilt from the start, because a change of font or width can move every later
  // break. A text that ends in a line end gets no extra empty line after it, and an empty text
  // gets no lines.
  anchorY_ = 0;
  totalHeight_ = 0;
  verticalOffset_ = 0.0f;
  lines_.clear();
  TTextStyleState& st = *style_;
  st.Reset();
  st.fontStack[0] = TTextFontEntry{face_, size_, color_};
  int alignOverride = -1;
  TFontCache* cache = GetFontCache();
  TMiniVecFont* fallback = cache->GetFont(TFontCache::kDefaultFile);
  const char* t = text_.CStr();
  const int len = static_cast<int>(text_.Length());
  const bool legacyWrap = GetLegacyLineWrap();
  const bool fixCentering = IsEnabled("textgraphicfixcentering");
  // Box width in quarter pixels, the unit of x and of the other widths in the loops below.
  const double boxLimit = double(boxWidth_) * 4.0;

  // Captures the current style in a new run, so later tags cannot change it. On a fallback run,
  // requestedFont remembers the face the markup asked for; the character loop uses it to notice
  // when that face can take over again.
  auto makeRun = [&](bool useFallback) {
    TTextRun run;
    const TTextFontEntry& e = st.fontStack[st.fontIndex];
    TMiniVecFont* font = cache->GetFont(e.face.IsEmpty() ? TString(TFontCache::kDefaultFace) : e.face);
    if (useFallback) {
      run.requestedFont = font;
      font = fallback;
    }
    run.font = font;
    if (!font) return run;
    const float box = font->GetAscent() + font->GetDescent();
    // The factor from font units to quarter pixels, hence the 4. A font without a line box gets 0,
    // which avoids a division by zero.
    run.scale = font->HasLineBox() ? TMiniVecFont::GetBodyFraction() * float(e.size) * 4.0f / box : 0.0f;
    run.size = e.size;
    run.baseline = ToInt(std::trunc(double(font->GetPadding(true) + font->GetAscent()) * run.scale));
    run.color = e.color;
    run.bold = st.bold;
    run.italic = st.italic;
    run.underline = st.underline;
    run.linkId = st.linkId;
    run.linkColor = st.linkColor;
    run.outlineSize = st.outlineSize;
    run.outlineColor = st.outlineColor;
    return run;
  };

  int pos = 0;
  // Set when a run stops at a character that only the fallback font has. The next run then starts
  // on that font at the same character.
  bool nextOnFallback = false;
  while (pos < len) {
    auto line = std::make_shared<TTextLine>();
    std::vector<TTextRun>& runs = line->runs;
    const int lineStart = pos;
    // When a glyph's ink reaches beyond its advance, x takes the ink width and pending holds the
    // negative rest until the next glyph. With advance 8, ink 10 and scale 1, x grows by 10 and
    // pending is -2, so an overhang at the line's end counts towards its width but does not spread
    // the letters.
    double x = 0.0, pending = 0.0;
    bool firstGlyph = true, previousItalic = false;
    int linePad = 0;
    int lastSpace = pos;
    double xAtSpace = 0.0;
    bool spaceSeen = false;
    // The last soft hyphen passed on this line: its position, the byte after it, and the index of
    // the run that ends at it. A later blank clears it, so the break falls at whichever of the two
    // came last.
    int hyphenAt = -1, hyphenNext = -1, hyphenRun = -1;
    double xAtHyphen = 0.0;
    double leadIn = 0.0;
    float leftOutline = 0.0f, rightOutline = 0.0f;
    bool lineEnded = false, alignEnded = false;

    while (!lineEnded && pos < len) {
      TTextRun run = makeRun(nextOnFallback);
      nextOnFallback = false;
      run.start = pos;
      run.fontStackIndex = st.fontIndex;
      run.xStart = Quarter(x);
      double italicAdded = 0.0;
      // Where slanted and upright text meet, a gap keeps them apart: a third of the descent on
      // entering italic, a third of the ascent on leaving it. DrawRun makes the same step with its
      // pen, and the two must agree.
      if (run.italic != previousItalic) {
        if (run.font) {
          italicAdded = double(run.scale) / 3.0 *
                        double(previousItalic ? run.font->GetAscent() : run.font->GetDescent());
          x += italicAdded;
        }
        previousItalic = run.italic;
      }
      // Counts what gives a run height: characters, line ends and cursors. Tags that only change
      // the style do not count.
      int items = 0;
      bool discard = false, xEndSet = false;

      // -2 marks a run that is still open. -1 could not serve, because an empty run at the very
      // start of the text ends there.
      while (run.end == -2) {
        if (pos >= len) {
          run.end = len - 1;
          break;
        }
        if (t[pos] == '<') {
          std::string tag;
          int after = 0;
          if (NormaliseTag(t, len, pos, &tag, &after)) {
            // Every tag closes the run before it, even one that is unknown. A style change
            // therefore acts from the next run on, while a cursor or a tab is stored in the run
            // just closed and takes effect after its characters.
            run.end = pos - 1;
            pos = after;
            std::string value;
            const TTextFontEntry& top = st.fontStack[st.fontIndex];
            switch (Recognise(tag)) {
              case Tag::kBr:
                // Only the line that this tag ends is made taller or, with a negative pad,
                // shorter.
                if (Attribute(tag, "pad", &value)) linePad = AddClamped(linePad, ParseInt(value));
                ++items;
                lineEnded = true;
                break;
              case Tag::kEndP:
                ++items;
                lineEnded = true;
                break;
              case Tag::kLink:
                st.linkId = Attribute(tag, "id", &value) ? TString(value) : TString();
                st.linkColor = Attribute(tag, "color", &value) ? ParseColor(value, false) : top.color;
                break;
              case Tag::kEndLink:
                st.linkId = TString();
                st.linkColor = top.color;
                break;
              case Tag::kBold: st.bold = true; break;
              case Tag::kEndBold: st.bold = false; break;
              case Tag::kItalic: st.italic = true; break;
              case Tag::kEndItalic: st.italic = false; break;
              case Tag::kUnderline: st.underline = true; break;
              case Tag::kEndUnderline: st.underline = false; break;
              case Tag::kCursor:
                if (items == 0) x -= italicAdded;
                ++items;
                run.cursor = true;
                break;
              case Tag::kCenter:
              case Tag::kLeft:
              case Tag::kRight: {
                const Tag kind = Recognise(tag);
                // The stack has a fixed depth. Openers beyond it are only counted, and as many
                // closers are used up by that count, so the outer levels still pair with their own
                // closing tags.
                if (st.alignIndex + 1 < TTextStyleState::kStackSize) {
                  st.alignStack[++st.alignIndex] = kind == Tag::kCenter ? 1 : kind == Tag::kLeft ? 0 : 2;
                } else {
                  ++st.alignOverflow;
                }
                // An alignment tag also ends the line. That line is still placed by the old
                // alignment; the new one is taken over once it is finished.
                lineEnded = alignEnded = true;
                break;
              }
              case Tag::kEndCenter:
              case Tag::kEndLeft:
              case Tag::kEndRight:
                if (st.alignOverflow > 0) {
                  --st.alignOverflow;
                } else if (st.alignIndex > 0) {
                  --st.alignIndex;
                }
                lineEnded = alignEnded = true;
                break;
              case Tag::kFont:
                if (st.fontIndex + 1 < TTextStyleState::kStackSize) {
                  // A copy of the current entry, so attributes the tag leaves out are inherited
                  // from the enclosing font.
                  TTextFontEntry entry = top;
                  if (Attribute(tag, "size", &value)) entry.size = ParseInt(value);
                  if (Attribute(tag, "color", &value)) entry.color = ParseColor(value, true);
                  if (Attribute(tag, "face", &value)) entry.face = TString(value);
                  st.fontStack[++st.fontIndex] = entry;
                } else {
                  ++st.fontOverflow;
                }
                break;
              case Tag::kEndFont:
                if (st.fontOverflow > 0) {
                  --st.fontOverflow;
                } else if (st.fontIndex > 0) {
                  // Entry 0, the object's own font, is never popped, so surplus closing tags do no
                  // harm.
                  --st.fontIndex;
                }
                break;
              case Tag::kOutline:
                if (Attribute(tag, "color", &value)) st.outlineColor = ParseColor(value, false);
                st.outlineSize = Attribute(tag, "size", &value) ? float(ParseInt(value)) : 2.0f;
                break;
              case Tag::kEndOutline:
                st.outlineSize = 0.0f;
                st.outlineColor = TColor();
                break;
              case Tag::kTab:
                if (Attribute(tag, "pos", &value)) {
                  // A tab is an absolute place on the line, not a distance: pos="50" sets x to 200
                  // quarter pixels. The product is formed as a double because 1000000000 times 4
                  // does not fit an int.
                  run.tab = SaturateToInt(double(ParseInt(value)) * 4.0);
                  x = double(run.tab);
                }
                break;
              case Tag::kNone: break;
            }
            break;
          }
        }

        // A character.
        const int charStart = pos;
        int next = pos;
        bool escaped = false;
        const int32_t c = ReadChar(t, len, pos, &next, &escaped);
        if (c < 0) {
          // Only a lone backslash at the end of the text gets here. next is then len, so the
          // coming pass closes the run.
          pos = next;
          continue;
        }
        // An escaped line end does not break the line; it goes on as a character like the others.
        if (c == '\n' && !escaped) {
          ++items;
          run.end = charStart - 1;
          pos = next;
          lineEnded = true;
          break;
        }
        const uint32_t code = uint32_t(c);
        // The character is not consumed; the next run reads it again in the requested font. This
        // cannot loop, since a fallback run is opened only at a character that font lacks.
        if (run.requestedFont && run.requestedFont->FindGlyph(code) >= 0) {
          run.end = charStart - 1;  // back to the face asked for
          break;
        }
        int glyph = run.font ? run.font->FindGlyph(code) : -1;
        if (glyph < 0 && run.font && !run.requestedFont && fallback && fallback != run.font &&
            fallback->FindGlyph(code) >= 0) {
          run.end = charStart - 1;  // the character is read again by a run on the fallback font
          nextOnFallback = true;
          break;
        }
        if (glyph < 0 && run.font) glyph = GlyphOrMark(*run.font, code);
        ++items;
        // The width is noted before the blank is added, so a line broken here is measured without
        // it.
        if (code == ' ') {
          spaceSeen = true;
          lastSpace = charStart;
          xAtSpace = x;
          hyphenAt = -1;
        }
        const double xBefore = x;
        double width = 0.0;
        if (!run.font) {
          LogPrintf("ERROR: FONT missing in text when attempting to render string %s.", text_);
        } else if (glyph >= 0) {
          const double s = run.scale;
          const double a = run.font->GetGlyphAdvance(glyph), w = run.font->GetGlyphMaxX(glyph);
          x += pending;
          if (a < w) {
            x += w * s;
            pending = (a - w) * s;
          } else {
            x += a * s;
            pending = 0.0;
          }
          width = std::max(a, w) * s;
          // Shifts the line so that the first glyph's ink begins 4 quarter pixels, one whole
          // pixel, from the pen's start, whatever the glyph's own left edge is. The same lead-in
          // is added to the line's offset below.
          if (firstGlyph) {
            leadIn = 4.0 - double(run.font->GetGlyphMinX(glyph)) * s;
            x += leadIn;
            leftOutline = run.outlineSize;
            firstGlyph = false;
          }
          rightOutline = run.outlineSize;
        }
        pos = next;

        // The test includes the outlines at both ends and one pixel of margin. It runs after the
        // character has been added, so the branches that follow may have to take characters back.
        if (RoundAway((double(leftOutline) + 1.0 + double(rightOutline)) * 4.0 + x) > boxLimit) {
          lineEnded = true;
          if (hyphenAt >= 0 && hyphenRun >= 0 && hyphenRun < int(runs.size())) {
            // 1: break at the soft hyphen, which becomes visible.
            runs.resize(size_t(hyphenRun) + 1);
            TTextRun& held = runs.back();
            held.end = hyphenNext - 1;
            x = xAtHyphen;
            held.xEnd = Quarter(x);
            // Going back in the text needs the font level of that place too. The tags between it
            // and here will be read a second time and would otherwise push or pop twice.
            st.fontIndex = held.fontStackIndex;
            pos = hyphenNext;
            // The run being built starts after the break, so it is dropped and its text is read
            // again for the next line.
            discard = true;
          } else if (spaceSeen && xAtSpace != 0.0) {
            // 2: break at the last blank, which is not drawn.
            x = xAtSpace;
            pos = lastSpace + 1;
            // Either the blank lies in the run being built, which is then shortened, or it lies in
            // a stored one. In that case the runs that began after it are removed and the one
            // holding it is cut.
            if (run.start <= lastSpace) {
              run.end = lastSpace - 1;
              st.fontIndex = run.fontStackIndex;
            } else {
              while (!runs.empty() && runs.back().start > lastSpace) runs.pop_back();
              discard = true;
              if (!runs.empty()) {
                runs.back().end = lastSpace - 1;
                runs.back().xEnd = Quarter(x);
                st.fontIndex = runs.back().fontStackIndex;
              }
            }
          } else if (charStart == lastSpace || charStart == lineStart || legacyWrap) {
            // 3: the character stays and the line ends after it.
            run.end = next - 1;
          } else {
            // 4: the character moves to the next line.
            run.end = charStart - 1;
            pos = charStart;
            if (fixCentering) x = xBefore;
          }
          break;
        }
        // Reached only if the hyphen would still fit. The run ends before it and its width is
        // taken back, so it stays unseen; xAtHyphen keeps the width with the hyphen shown, for a
        // break here later on.
        if (code == kSoftHyphen) {
          run.end = charStart - 1;
          xAtHyphen = x;
          x -= width;
          hyphenAt = charStart;
          hyphenNext = next;
          hyphenRun = int(runs.size());
          break;
        }
        if (pos >= len) run.end = len - 1;
      }

      if (!discard) {
        if (!xEndSet) run.xEnd = Quarter(x);
        // A run made only by style tags must not raise the line. In <font size="40"><font
        // size="10">a the empty run between the tags would otherwise force a height of 40.
        if (items == 0) {
          run.size = 0;
          run.baseline = 0;
        }
        runs.push_back(std::move(run));
      }
    }

    for (const TTextRun& r : runs) {
      line->height = std::max(line->height, r.size);
      line->baseline = std::max(line->baseline, r.baseline);
    }
    line->height = AddClamped(line->height, linePad);
    const int w = Quarter(x);
    const int align = alignOverride != -1       ? alignOverride
                      : (flags_ & kAlignCenter) ? 1
                      : (flags_ & kAlignRight)  ? 2
                                                : 0;
    if (align == 1) {
      line->startX = boxWidth_ / 2;
      line->xOffset = float(-w) * 0.5f;
    } else if (align == 2) {
      line->startX = boxWidth_ - ToInt(RoundAway(rightOutline)) - 1;
      line->xOffset = float(-w);
    } else {
      line->startX = ToInt(RoundAway(leftOutline));
      line->xOffset = 0.0f;
    }
    line->xOffset += float(leadIn * 0.25 + 0.5);
    // Taken over only after the line has been placed. Back at the bottom of the stack this is -1,
    // which returns the choice to the flags.
    if (alignEnded) alignOverride = st.alignStack[st.alignIndex];
    totalHeight_ = AddClamped(totalHeight_, line->height);
    lines_.push_back(std::move(line));
    // Without this guard a line that consumed nothing would be built again forever.
    if (pos <= lineStart) pos = lineStart + 1;  // every line consumes text
  }

  // The same split as for the lines' horizontal place: an anchor within the box and an offset from
  // the height of the whole text.
  if (flags_ & kAlignVCenter) {
    anchorY_ = boxHeight_ / 2;
    verticalOffset_ = float(-totalHeight_) * 0.5f;
  } else if (flags_ & kAlignBottom) {
    anchorY_ = boxHeight_;
    verticalOffset_ = float(-totalHeight_);
  }
}

// ---------------------------------------------------------------------------
// Drawing

namespace {
// A filled rectangle in the drawer's shape encoding (font units), colour 1.
struct RectShape {
  uint8_t bytes[2 + 5 * 5 + 1];
  RectShape(double x0, double y0, double x1, double y1) {
    // Coordinates are stored as signed 16-bit numbers in steps of 1/128, so values reach from -256
    // to just under 256 and are clamped there instead of wrapping.
    auto clamp = [](double v) { return int(std::clamp(RoundAway(v * 128.0), -32768.0, 32767.0)); };
    // The four corners, with the first repeated to close the outline.
    const int xs[5] = {clamp(x0), clamp(x1), clamp(x1), clamp(x0), clamp(x0)};
    const int ys[5] = {clamp(y0), clamp(y0), clamp(y1), clamp(y1), clamp(y0)};
    size_t i = 0;
    bytes[i++] = 2;
    bytes[i++] = 1;
    for (int k = 0; k < 5; ++k) {
      bytes[i++] = k == 0 ? 4 : 5;
      // Low byte first: a coordinate of 3 becomes 384, stored as 0x80 and 0x01.
      bytes[i++] = uint8_t(xs[k] & 0xFF);
      bytes[i++] = uint8_t((xs[k] >> 8) & 0xFF);
      bytes[i++] = uint8_t(ys[k] & 0xFF);
      bytes[i++] = uint8_t((ys[k] >> 8) & 0xFF);
    }
    bytes[i++] = 8;
  }
  TVecShape Shape() const { return TVecShape{bytes, sizeof bytes}; }
};
}  // namespace

void TTextGraphic::DrawRun(const TTextRun& run, const TTextLine& line, float y, float scale,
                           float effectiveScale, float viewScale, TVec2 pos, float alpha,
                           const std::shared_ptr<TTexture>& target, float* pa, float* pb,
                           bool* previousItalic) {
  // The drawer's parameters are shared and outlive this call, so slant and strokes are set anew
  // for each run; otherwise the run before would show through. pa and pb are the pen along the
  // rotated baseline and carry on from run to run within a line.
  TLkMiniVecDraw* d = GetMiniVecDrawer();
  TMiniVecParams& p = d->Params();
  p.italic = run.italic;
  p.stroke[0] = p.stroke[1] = 0.0f;
  const bool outline = run.outlineSize != 0.0f;
  if (outline) {
    p.stroke[0] = run.outlineSize;
    d->SetColor(255, run.outlineColor, alpha);
  }
  // All runs with the hovered link's id change colour together, even when the link spans several
  // runs or lines.
  const bool hovered = !hoveredLink_.IsEmpty() && hoveredLink_ == run.linkId;
  const TColor& color = hovered ? run.linkColor : run.color;
  if (run.bold || (run.font && run.font->IsBold())) {
    const float w = float(run.size) * scale * 0.0125f * (run.font ? run.font->GetBoldScale() : 1.0f);
    // Bold is a stroke around the glyph in the text's own colour. With an outline it becomes the
    // inner stroke, and the outer one grows by the same amount so that the outline stays visible.
    // Size 16 at scale 1 and bold scale 1 gives 0.2, so an outline of 2 becomes 2.2.
    if (outline) {
      p.stroke[1] = w;
      d->SetColor(254, color, alpha);
      p.stroke[0] += p.stroke[1];
    } else {
      p.stroke[0] = w;
      d->SetColor(255, color, alpha);
    }
  }
  if (viewScale > 0.0f) {
    p.stroke[0] *= viewScale;
    p.stroke[1] *= viewScale;
  }
  float ox = line.xOffset * scale + float(line.startX);
  // The baseline is kept in quarter pixels, hence the 0.25; y is in whole ones.
  float oy = (float(line.baseline) * 0.25f + y) * scale;
  if (sine_ != 0.0f) {
    // The run's origin turns about the rotation point in the text's own coordinates, so this must
    // happen before the position is added. The glyphs themselves follow through the cosine and
    // sine given to the drawer.
    const float rx = float(rotationX_), ry = float(rotationY_);
    const float nx = rx + cosine_ * (ox - rx) - sine_ * (oy - ry);
    const float ny = ry + sine_ * (ox - rx) + cosine_ * (oy - ry);
    ox = nx;
    oy = ny;
  }
  if (viewScale > 0.0f) {
    // The text's position is rounded to a whole host pixel before the scaled offset is added, so
    // all its lines share the same rounding.
    ox = std::trunc(viewScale * pos.x + 0.5f) + viewScale * ox;
    oy = std::trunc(viewScale * pos.y + 0.5f) + viewScale * oy;
  } else {
    ox += pos.x;
    oy += pos.y;
  }
  if (!d->SetTarget(ox, oy, target)) return;
  d->SetColor(1, color, alpha);
  if (!run.font) return;

  if (run.italic != *previousItalic) {
    const float t =
        run.scale * scale / 3.0f * (*previousItalic ? run.font->GetAscent() : run.font->GetDescent());
    *pa += cosine_ * t;
    *pb += sine_ * t;
    *previousItalic = run.italic;
  }
  // Saved after the slant gap, so the underline begins under the first glyph.
  const float startA = *pa, startB = *pb;
  float advanceSum = 0.0f;
  const char* t = text_.CStr();
  const int len = static_cast<int>(text_.Length());
  // A run may be empty, with its end before its start. The loop then does nothing, but a tab or
  // cursor stored in the run is still handled below.
  const int last = std::min(run.end, len - 1);
  for (int i = std::max(run.start, 0); i <= last;) {
    int next = i;
    const int32_t c = ReadChar(t, len, i, &next);
    i = next;
    if (c < 0) continue;
    // The same choice of glyph as in Layout, so that what is drawn matches what was measured.
    const int glyph = GlyphOrMark(*run.font, uint32_t(c));
    if (glyph < 0) continue;
    p.xScale = effectiveScale * run.scale;
    p.yScale = run.font->GetGlyphScale(glyph) * p.xScale;
    d->DrawShape(run.font->GetGlyphOutline(glyph), ToInt(RoundAway(*pa)), ToInt(std::trunc(*pb)));
    const float advance = run.font->GetGlyphAdvance(glyph);
    *pa += cosine_ * advance * run.scale * effectiveScale;
    *pb += sine_ * advance * run.scale * effectiveScale;
    advanceSum += advance;
  }
  if (run.tab != 0) {
    *pa = cosine_ * float(run.tab);
    *pb = sine_ * float(run.tab);
  }
  if (run.cursor) {
    // The horizontal scale of 1 keeps the cursor equally thin at every text size; only its height
    // follows the font, from ascent to descent.
    p.xScale = 1.0f;
    p.yScale = run.scale * effectiveScale;
    const RectShape cursor(0, RoundAway(-run.font->GetAscent()), 3, RoundAway(run.font->GetDescent()));
    d->DrawShape(cursor.Shape(), ToInt(RoundAway(*pa)), ToInt(std::trunc(*pb)), false);
  }
  if (run.underline) {
    p.italic = false;
    // The bar is one unit wide, so scaling it by the sum of the advances stretches it to the
    // length of the run's glyphs. Its depth and thickness are not scaled with the font.
    p.xScale = run.scale * effectiveScale * advanceSum;
    p.yScale = 1.0f;
    p.stroke[0] = p.stroke[1] = 0.0f;
    const RectShape bar(0, 8, 1, 11);
    d->DrawShape(bar.Shape(), ToInt(RoundAway(startA)), ToInt(std::trunc(startB)), false);
  }
}

namespace {

// The text with its last character taken off: a whole UTF-8 sequence, or a
// whole markup tag when it ends with one; then any blanks, line ends and
// soft hyphens that end it.
void DropLastCharacter(std::string& s) {
  // Taking only the '>' would leave an open tag, whose pieces would then be shown as text.
  if (!s.empty() && s.back() == '>') {
    const size_t open = s.rfind('<');
    s.erase(open == std::string::npos ? s.size() - 1 : open);
  } else if (!s.empty()) {
    size_t at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    s.erase(at);
  }
}

// Goes on until the end is neither a blank, a line end nor a soft hyphen, in whatever order they
// are mixed. The hyphen is matched by both its bytes, C2 AD, because AD alone can end other
// characters.
void DropTrailingBlanks(std::string& s) {
  for (;;) {
    if (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) {
      s.pop_back();
    } else if (s.size() >= 2 && static_cast<unsigned char>(s[s.size() - 2]) == 0xC2 &&
               static_cast<unsigned char>(s.back()) == 0xAD) {
      s.erase(s.size() - 2);
    } else {
      return;
    }
  }
}

}  // namespace

const TTextGraphic* TTextGraphic::CutToFit(int heightLimit, float scale, int lineSpacing) {
  // Only an unscrolled text with a height limit is shortened. The copy has ellipsis_ off, so it
  // returns itself here and Draw goes just one level deep.
  if (!ellipsis_ || heightLimit < 0 || firstVisibleLine_ != 0.0f || lines_.empty()) return this;
  if (!(scale > 0.0f) || !std::isfinite(scale)) return this;
  // The lines that fit from the top of the box, by the rule Draw keeps.
  int fit = 0;
  float y = 0.0f;
  for (const auto& line : lines_) {
    const float bottom = scaledLayout_ ? (float(size_) + y) * scale : float(line->height) * scale + y;
    if (bottom > float(heightLimit)) break;
    ++fit;
    y += float(line->height + lineSpacing);
  }
  if (fit >= static_cast<int>(lines_.size())) return this;
  if (fit == 0) return this;  // not even one line: Draw leaves them all out
  // Cutting may take many layouts, so the copy is kept and built again only when something that
  // shapes it has changed. Colour counts because the runs store it.
  const bool same = cut_ && cutLines_ == fit && cut_->boxWidth_ == boxWidth_ &&
                    cut_->boxHeight_ == boxHeight_ && cut_->face_ == face_ && cut_->size_ == size_ &&
                    cut_->flags_ == flags_ && cut_->scaledLayout_ == scaledLayout_ &&
                    cut_->color_.r == color_.r && cut_->color_.g == color_.g && cut_->color_.b == color_.b &&
                    cut_->color_.a == color_.a && cutSource_ == text_;
  if (!same) {
    // The text up to where the first line left out begins, shortened until
    // it and the ellipsis take no more lines than fit.
    int end = static_cast<int>(text_.Length());
    for (size_t i = size_t(fit); i < lines_.size() && end == static_cast<int>(text_.Length()); ++i)
      if (!lines_[i]->runs.empty()) end = std::max(0, lines_[i]->runs.front().start);
    // Keeps the text before the first line that does not fit. With room for three of five lines
    // that is everything up to the fourth; if the ellipsis then spills onto a fourth line,
    // characters are dropped until three are enough.
    std::string kept(text_.CStr(), size_t(end));
    DropTrailingBlanks(kept);
    cut_.reset(Create(TString(), boxWidth_, boxHeight_, flags_, face_, size_, color_));
    cut_->ellipsis_ = false;
    cut_->scaledLayout_ = scaledLayout_;
    for (;;) {
      cut_->SetText(TString((kept + "\xE2\x80\xA6").c_str()));
      // The empty check ends the loop even if the ellipsis alone takes more lines than fit.
      if (cut_->GetLineCount() <= fit || kept.empty()) break;
      DropLastCharacter(kept);
      DropTrailingBlanks(kept);
    }
    cutLines_ = fit;
    cutSource_ = text_;
  }
  // These do not affect the line breaks, so they are copied on every call and need no new cut.
  cut_->replace_ = replace_;
  cut_->compose_ = compose_;
  cut_->hoveredLink_ = hoveredLink_;
  if (cut_->cosine_ != cosine_ || cut_->sine_ != sine_ || cut_->rotationX_ != rotationX_ ||
      cut_->rotationY_ != rotationY_) {
    cut_->cosine_ = cosine_;
    cut_->sine_ = sine_;
    cut_->rotationX_ = rotationX_;
    cut_->rotationY_ = rotationY_;
    cut_->Layout();
  }
  return cut_.get();
}

void TTextGraphic::Draw(TVec2 pos, int heightLimit, float scale, int lineSpacing, float alpha,
                        const std::shared_ptr<TTexture>& target) {
  // Scaled layout divides by the scale.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  if (const TTextGraphic* cut = CutToFit(heightLimit, scale, lineSpacing); cut != this) {
    cut_->Draw(pos, heightLimit, scale, lineSpacing, alpha, target);
    return;
  }
  if (!target) {
    // Without a target the position is relative to the renderer's viewport; with one it is used as
    // given.
    if (TRenderer* renderer = TRenderer::GetExistingInstance()) {
      const TRect viewport = renderer->GetViewport();
      pos.x += float(viewport.left);
      pos.y += float(viewport.top);
    }
  }
  TLkMiniVecDraw* d = GetMiniVecDrawer();
  d->Params().replace = replace_;
  d->Params().compose = compose_;
  float viewScale = 0.0f;
  if (!target && GetRenderHost().IsViewScaledToHost()) viewScale = GetRenderHost().GetViewScale();
  const float effectiveScale = viewScale > 0.0f ? scale * viewScale : scale;
  d->Params().cosine = cosine_;
  d->Params().sine = sine_;

  // DrawRun multiplies y by the scale, so in scaled layout the anchor is divided by it first. An
  // anchor of 100 at scale 2 goes in as 50 and comes out as 100 again.
  float y =
      scaledLayout_ ? float(anchorY_) / scale + verticalOffset_ : verticalOffset_ * scale + float(anchorY_);
  const int first = ToInt(std::trunc(firstVisibleLine_));
  pos.y -= scale * (firstVisibleLine_ - float(first)) * float(size_);
  for (size_t i = size_t(std::max(first, 0)); i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    const float bottom = scaledLayout_ ? (float(size_) + y) * scale : float(line.height) * scale + y;
    // A line is drawn whole or not at all; nothing is clipped here. CutToFit uses the same formula
    // for the bottom edge, and a change to one must be made in both.
    const bool visible = bottom >= 0.0f && (heightLimit < 0 || bottom <= float(heightLimit));
    if (visible) {
      // The pen and the slant start afresh on each line, as they do in Layout.
      float pa = 0.0f, pb = 0.0f;
      bool previousItalic = false;
      for (const TTextRun& run : line.runs)
        DrawRun(run, line, y, scale, effectiveScale, viewScale, pos, alpha, target, &pa, &pb,
                &previousItalic);
    }
    y += float(line.height + lineSpacing);
  }
  d->Flush();
}

void TTextGraphic::DrawInRect(const TRect& rect, float scale, int lineSpacing, float alpha,
                              const std::shared_ptr<TTexture>& target) {
  Draw(TVec2(float(rect.left), float(rect.top)), rect.bottom - rect.top, scale, lineSpacing, alpha, target);
}

// ---------------------------------------------------------------------------
// Queries

void TTextGraphic::Measure(TRect* out, float scale) const {
  // INT_MAX stands for "no line seen" and becomes 0 at the end. Right starts at 0, so it never
  // comes out negative.
  int left = INT_MAX, right = 0;
  const int first = std::max(ToInt(std::trunc(firstVisibleLine_)), 0);
  for (size_t i = size_t(first); i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    if (line.runs.empty()) continue;
    // Only the offset and the run positions are scaled, not startX, in keeping with how DrawRun
    // places a line.
    const double a = double(line.runs.front().xStart) * scale + line.startX + double(line.xOffset) * scale;
    if (a < double(left)) left = ToInt(std::trunc(a));
    const double b = double(line.runs.back().xEnd) * scale + line.startX + double(line.xOffset) * scale;
    if (b > double(right)) right = ToInt(std::trunc(b));
  }
  out->left = left == INT_MAX ? 0 : left;
  out->right = right;
  out->top = anchorY_ + ToInt(std::trunc(double(verticalOffset_) * scale));
  out->bottom = ToInt(std::trunc(double(out->top) + double(scale) * totalHeight_));
}

TString TTextGraphic::GetLinkAt(TPoint point, int lineSpacing) const {
  float y = float(anchorY_) + verticalOffset_;
  const int first = std::max(ToInt(std::trunc(firstVisibleLine_)), 0);
  for (size_t i = size_t(first); i < lines_.size(); ++i) {
    const TTextLine& line = *lines_[i];
    if (float(point.y) >= y - float(lineSpacing) && float(point.y) < y + float(line.height)) {
      for (const TTextRun& run : line.runs) {
        const float from = float(line.startX + run.xStart) + line.xOffset;
        const float to = float(line.startX + run.xEnd) + line.xOffset;
        // The right edge is excluded, so a point on the border of two runs belongs to the second.
        if (from <= float(point.x) && float(point.x) < to) return run.linkId;
      }
    }
    y += float(lineSpacing + line.height);
  }
  return TString();
}

// A null point means that nothing is hovered. True is returned only when the link has changed; no
// layout is needed, since DrawRun picks the colour.
bool TTextGraphic::UpdateHoverLink(const TPoint* point, int lineSpacing) {
  const TString link = point ? GetLinkAt(*point, lineSpacing) : TString();
  if (link == hoveredLink_) return false;
  hoveredLink_ = link;
  return true;
}

int TTextGraphic::GetFirstLineOfLastPage(float scale, int lineSpacing) const {
  double sum = 0.0;
  for (int i = int(lines_.size()) - 1; i >= 0; --i) {
    sum += double(scale) * double(lineSpacing + lines_[size_t(i)]->height);
    if (sum > double(boxHeight_)) return i + 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The renderer's debug overlay

namespace {
// Adapts a text graphic to the interface the renderer uses for its debug text. The line spacing
// passed in is ignored and 0 is used instead.
class TTextDebug : public TDebugText {
 public:
  TTextDebug() : text_(TTextGraphic::Create("", 512, 512, 0, "", 16, TColor(1, 0, 0, 1))) {}
  void SetText(const TString& text) override { text_->SetText(text); }
  void DrawInRect(const TRect& rect, float scale, int, float alpha) override {
    text_->DrawInRect(rect, scale, 0, alpha, nullptr);
  }

 private:
  std::unique_ptr<TTextGraphic> text_;
};
}  // namespace

// The renderer gets a factory and not an object, so each overlay it asks for is a new one that it
// owns.
void InstallTextDebugOverlay() {
  TRenderer::SetDebugTextFactory([] { return std::unique_ptr<TDebugText>(new TTextDebug()); });
}

TString EscapeTextMarkup(const char* text, int length) {
  // One pass into one buffer: a text edit escapes what it holds, which may
  // be megabytes long, at every refresh.
  std::string out;
  // Null or a length of zero or less gives an empty text, so the casts to size_t below never see a
  // negative number.
  if (!text || length <= 0) return TString();
  out.reserve(static_cast<size_t>(length) + static_cast<size_t>(length) / 16);
  int run = 0;
  for (int i = 0; i < length; ++i) {
    if (text[i] != '<' && text[i] != '\\') continue;
    out.append(text + run, static_cast<size_t>(i - run));
    out += '\\';
    // The next stretch starts at the special character itself, which is therefore copied right
    // after its backslash: "a<b" becomes "a\<b". Line ends are not escaped and still break the
    // line.
    run = i;
  }
  out.append(text + run, static_cast<size_t>(length - run));
  return TString(std::string_view(out));
}
