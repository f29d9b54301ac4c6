// The Windows Western code page (1252), used where the engine runs in 8-bit
// mode and the system speaks Unicode.
#pragma once

#include <cstdint>
#include <string>

// The byte for a code point, or -1 when the code page has none.
int CodePointToCp1252(uint32_t codePoint);
// The code point of a byte.
uint32_t Cp1252ToCodePoint(unsigned char byte);

// Whole texts: bytes to UTF-8, and UTF-8 to bytes with "?" for what the code
// page lacks.
std::string Cp1252ToUtf8(const std::string& bytes);
std::string Utf8ToCp1252(const std::string& utf8);
