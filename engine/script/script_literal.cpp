/*
 * Builds the literal in one pass over the bytes, so an escape just written is not escaped again.
 */
#include "engine/script/script_literal.h"

TString ScriptStringLiteral(const TString& text) {
  TString out = "'";
  for (unsigned i = 0; i < text.Length(); ++i) {
    // Unsigned, because as negative chars the bytes from 0x80 up would test as below 0x20.
    const auto c = static_cast<unsigned char>(text.CharAt(i));
    switch (c) {
      case '\'': out += "\\'"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        // Three digits always: a digit after the escape cannot join it.
        if (c < 0x20 || c == 0x7f)
          out += TString::Format("\\%03u", static_cast<unsigned>(c));
        else
          out += static_cast<char>(c);
    }
  }
  out += "'";
  return out;
}
