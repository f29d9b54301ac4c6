/*
 * Converts text between Windows-1252 bytes and UTF-8, one code point at a time. A single 32-entry
 * table serves both directions, indexed by byte one way and searched by code point the other;
 * bytes outside 0x80-0x9F equal their code points. Nothing is kept between calls.
 */
#include "engine/platform/codepage.h"

namespace {

// Code points of the bytes 0x80-0x9F; 0 where the code page leaves a hole
// (those bytes then stand for the control character of the same value).
const uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Three bytes are enough for the code points passed here, the largest being 0x2122. 0x20AC, for
// example, becomes E2 82 AC.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

int CodePointToCp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
    // A hole maps to itself, so 0x81 survives a round trip; 0x80 is no hole, so code point 0x80
    // ends at -1.
    if (kHigh[i] == 0 && cp == 0x80u + i) return static_cast<int>(cp);
  }
  return -1;
}

uint32_t Cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0 && kHigh[byte - 0x80] != 0) return kHigh[byte - 0x80];
  return byte;
}

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) AppendUtf8(&out, Cp1252ToCodePoint(c));
  return out;
}

std::string Utf8ToCp1252(const std::string& utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    uint32_t cp = *p++;
    int extra = 0;
    if (cp >= 0xF0) {
      extra = 3;
      cp &= 0x07;
    } else if (cp >= 0xE0) {
      extra = 2;
      cp &= 0x0F;
    } else if (cp >= 0xC0) {
      extra = 1;
      cp &= 0x1F;
    } else if (cp >= 0x80) {
      // A continuation byte without a lead byte gives a "?" of its own.
      out.push_back('?');
      continue;
    }
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The offending byte is not consumed, so it starts the next character: C3 41 gives "?A".
      if (p >= end || (*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p++ & 0x3F);
    }
    const int b = ok ? CodePointToCp1252(cp) : -1;
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}
