// mvec-font: converts the quadratic outlines of a TrueType font into the
// engine's "MVC4" vector font format.
//
//   mvec-font [--cover RANGES] [--exact] FONT.ttf OUT.mvec
//   mvec-font --source NAME [--cover RANGES] --exact --notice FILE FONT.ttf OUT.cpp
//
// RANGES is a comma-separated list of code points and ranges ("32-126,710").
// Without --exact only the code points the font has are written; with it every
// listed code point gets a record (missing ones: empty shape, advance 0).
// --source writes a C++ file defining the bytes as a constant table named
// NAME, with the text of FILE (the font's licence) in a comment at its top.
//
// Coordinates: y grows downward; one em is 64 font units, stored as 1/128
// units (8192 per em), so every value fits 16 bits. Each contour starts with a
// move, is closed by a line back to its start, and curves stay quadratic;
// fonts with cubic curves are refused.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kStoredPerEm = 8192.0;

struct Glyph {
  uint32_t codePoint = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  std::vector<uint8_t> shape;
};

struct Writer {
  std::vector<uint8_t>* out;
  double scale;
  long startX = 0, startY = 0, curX = 0, curY = 0;
  bool open = false;
  bool cubic = false;
  bool overflow = false;

  int16_t Conv(double v, bool flip) {
    const double s = std::round((flip ? -v : v) * scale);
    if (s < -32768 || s > 32767) {
      overflow = true;
      return 0;
    }
    return static_cast<int16_t>(s);
  }
  void Put16(int16_t v) {
    out->push_back(uint8_t(uint16_t(v) & 0xFF));
    out->push_back(uint8_t(uint16_t(v) >> 8));
  }
  void Close() {
    if (open && (curX != startX || curY != startY)) {
      out->push_back(5);
      Put16(Conv(double(startX), false));
      Put16(Conv(double(startY), true));
    }
    open = false;
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<Writer*>(user);
  w->Close();
  w->out->push_back(4);
  w->Put16(w->Conv(double(to->x), false));
  w->Put16(w->Conv(double(to->y), true));
  w->startX = w->curX = to->x;
  w->startY = w->curY = to->y;
  w->open = true;
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* w = static_cast<Writer*>(user);
  w->out->push_back(5);
  w->Put16(w->Conv(double(to->x), false));
  w->Put16(w->Conv(double(to->y), true));
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* w = static_cast<Writer*>(user);
  w->out->push_back(6);
  w->Put16(w->Conv(double(control->x), false));
  w->Put16(w->Conv(double(control->y), true));
  w->Put16(w->Conv(double(to->x), false));
  w->Put16(w->Conv(double(to->y), true));
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}
int CubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
  static_cast<Writer*>(user)->cubic = true;
  return 1;
}

bool ParseRanges(const std::string& text, std::vector<uint32_t>* out) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty()) continue;
    char* end = nullptr;
    const unsigned long a = std::strtoul(item.c_str(), &end, 0);
    unsigned long b = a;
    if (*end == '-') b = std::strtoul(end + 1, &end, 0);
    if (*end != '\0' || b < a || b > 0x10FFFF) return false;
    for (unsigned long c = a; c <= b; ++c) out->push_back(uint32_t(c));
  }
  return true;
}

void Put16(std::vector<uint8_t>& v, int x) {
  v.push_back(uint8_t(x & 0xFF));
  v.push_back(uint8_t((x >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "mvec-font: %s\n", message.c_str());
  return 1;
}

// A command line that is not understood: one line, status 2.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "mvec-font: %s (mvec-font --help lists the options)\n", message.c_str());
  return 2;
}

// Why a font file cannot be read: the system's reason when it cannot be
// opened, else FreeType's.
std::string WhyUnreadable(const std::string& path, FT_Error error) {
  errno = 0;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    const char* text = FT_Error_String(error);
    if (error == FT_Err_Unknown_File_Format) return "not a font file FreeType knows";
    return text ? std::string("FreeType: ") + text : "FreeType error " + std::to_string(error);
  }
  return std::strerror(errno);
}

const char* kUsage =
    "usage: mvec-font [--cover RANGES] [--exact] FONT.ttf OUT.mvec\n"
    "       mvec-font --source NAME [--cover RANGES] [--exact] [--notice FILE] FONT.ttf OUT.cpp\n"
    "Converts the quadratic outlines of a TrueType font into a vector font (.mvec);\n"
    "fonts with cubic outlines are refused.\n"
    "\n"
    "  --cover RANGES  the code points to convert: a comma-separated list of numbers and\n"
    "                  ranges FIRST-LAST, decimal or 0x hexadecimal, up to 0x10FFFF\n"
    "                  (\"32-126,0xA0-0xFF,8364\"). The default covers Latin, Greek and\n"
    "                  Cyrillic with the usual punctuation, currency and letterlike symbols:\n"
    "                  %s\n"
    "  --exact         write a record for every listed code point (an empty one where the\n"
    "                  font has none); without it only the font's own are written\n"
    "  --source NAME   write a C++ file that defines the bytes as the table NAME\n"
    "  --notice FILE   with --source: the font's licence, put in a comment at the top\n"
    "  -h, --help      print this help and end\n"
    "  --version       print the version and end\n"
    "Status 2: the command line was not understood; 1: the conversion failed.\n";

// Default coverage: Latin, Greek and Cyrillic with the usual punctuation,
// currency and letterlike symbols.
const char* kDefaultCover = "32-126,160-591,710,732,880-1023,1024-1279,8192-8303,8352-8399,8448-8579";

}  // namespace

int main(int argc, char** argv) {
  std::string cover = kDefaultCover, sourceName, noticeFile;
  bool exact = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool valued = a == "--cover" || a == "--source" || a == "--notice";
    if (valued && i + 1 >= argc) return UsageError(a + " needs a value");
    if (a == "--cover") {
      cover = argv[++i];
    } else if (a == "--exact") {
      exact = true;
    } else if (a == "--source") {
      sourceName = argv[++i];
    } else if (a == "--notice") {
      noticeFile = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::printf(kUsage, kDefaultCover);
      return 0;
    } else if (a == "--version") {
      std::printf("mvec-font %s\n", THORNMERE_VERSION);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2)
    return UsageError("needs a font file and an output file (" + std::to_string(files.size()) + " given)");
  std::vector<uint32_t> codes;
  if (!ParseRanges(cover, &codes)) return UsageError("bad code point list '" + cover + "'");

  FT_Library library;
  if (FT_Init_FreeType(&library)) return Fail("FreeType did not start");
  FT_Face face;
  if (const FT_Error error = FT_New_Face(library, files[0].c_str(), 0, &face))
    return Fail("cannot read font " + files[0] + ": " + WhyUnreadable(files[0], error));
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return Fail("not an outline font: " + files[0]);
  const double scale = kStoredPerEm / double(face->units_per_EM);

  std::vector<Glyph> glyphs;
  for (uint32_t code : codes) {
    if (!glyphs.empty() && glyphs.back().codePoint >= code) continue;  // keeps the table sorted and unique
    Glyph g;
    g.codePoint = code;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) {
      if (!exact) continue;
      g.shape.push_back(8);
      glyphs.push_back(std::move(g));
      continue;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
      return Fail("cannot load glyph " + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
      return Fail("glyph without outline: " + std::to_string(code));
    Writer w{&g.shape, scale};
    if (slot->outline.n_contours > 0) {
      g.shape.push_back(2);
      g.shape.push_back(1);
      FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
      const FT_Error error = FT_Outline_Decompose(&slot->outline, &funcs, &w);
      if (w.cubic) return Fail("cubic curves cannot be stored (glyph " + std::to_string(code) + ")");
      if (error) return Fail("outline of glyph " + std::to_string(code) + " is damaged");
      w.Close();
    }
    g.shape.push_back(8);
    const FT_Glyph_Metrics& m = slot->metrics;
    g.minX = w.Conv(double(m.horiBearingX), false);
    g.maxX = w.Conv(double(m.horiBearingX + m.width), false);
    g.minY = w.Conv(double(m.horiBearingY), true);
    g.maxY = w.Conv(double(m.height - m.horiBearingY), false);
    g.advance = w.Conv(double(m.horiAdvance), false);
    if (w.overflow) {
      if (exact) return Fail("glyph " + std::to_string(code) + " does not fit 16-bit coordinates");
      std::fprintf(stderr, "mvec-font: glyph %u left out (too large)\n", code);
      continue;
    }
    glyphs.push_back(std::move(g));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (glyphs.size() > 65535) return Fail("too many glyphs");

  std::vector<uint8_t> file = {'M', 'V', 'C', '4'};
  Put16(file, int(glyphs.size()));
  file.insert(file.end(), 6, 0);
  size_t offset = 12 + 18 * glyphs.size();
  for (const Glyph& g : glyphs) {
    Put32(file, g.codePoint);
    Put16(file, g.minX);
    Put16(file, g.maxX);
    Put16(file, g.minY);
    Put16(file, g.maxY);
    Put16(file, g.advance);
    Put32(file, uint32_t(offset));
    offset += g.shape.size();
  }
  for (const Glyph& g : glyphs) file.insert(file.end(), g.shape.begin(), g.shape.end());

  std::ofstream out(files[1], std::ios::binary);
  if (!out) return Fail("cannot write " + files[1]);
  if (sourceName.empty()) {
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  } else {
    std::string notice;
    if (!noticeFile.empty()) {
      std::ifstream in(noticeFile);
      if (!in) return Fail("cannot read " + noticeFile);
      std::stringstream text;
      text << in.rdbuf();
      notice = text.str();
    }
    out << "// Generated by tools/mvec-font from " << files[0] << "; do not edit.\n"
        << "// The glyph outlines are converted from the DejaVu fonts. A changed copy of\n"
        << "// these fonts may not use the names \"Bitstream\" or \"Vera\". Their licence:\n//\n";
    std::stringstream lines(notice);
    std::string line;
    while (std::getline(lines, line)) out << "//" << (line.empty() ? "" : " ") << line << "\n";
    out << "\n#include <cstddef>\n#include <cstdint>\n\n"
        << "extern const uint8_t " << sourceName << "[];\n"
        << "extern const size_t " << sourceName << "Size;\n"
        << "const size_t " << sourceName << "Size = " << file.size() << ";\n"
        << "alignas(4) const uint8_t " << sourceName << "[] = {\n";
    for (size_t i = 0; i < file.size(); ++i) {
      out << int(file[i]) << ",";
      if (i % 24 == 23) out << "\n";
    }
    out << "};\n";
  }
  return out ? 0 : Fail("write failed: " + files[1]);
}
