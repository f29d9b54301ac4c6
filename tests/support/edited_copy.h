// A shipped text with one piece of it replaced, for the broken copies a
// content check must report.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace thornmere_test {

// The text with the first `piece` replaced by `instead`. A piece that is not
// there fails the calling test (the case is wrong, not the check) and leaves
// the text as it was.
inline std::string EditedCopy(const std::string& text, const std::string& piece, const std::string& instead) {
  const std::size_t at = text.find(piece);
  EXPECT_NE(at, std::string::npos) << "not in the text: " << piece;
  if (at == std::string::npos) return text;
  return text.substr(0, at) + instead + text.substr(at + piece.size());
}

}  // namespace thornmere_test
