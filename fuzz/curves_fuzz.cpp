// Parses arbitrary bytes as a curve file and evaluates every curve at
// extreme and ordinary inputs: each value must be finite and within the
// curve's minimum and maximum.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/files/xml.h"
#include "game/framework/curves/bezier.h"

// Each curve is probed on its own, and a broken rule traps so that the fuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TXmlNode document;
  // The text ends at the first zero byte, and a failed parse still goes on to build the set.
  document.ParseString(text.c_str());
  cBezierFunctionSet set(document);
  const float big = std::numeric_limits<float>::max();
  for (const auto& [name, curve] : set.Curves()) {
    const float start = curve->GetStart();
    const float end = curve->GetEnd();
    // The last two probes lie several spans outside: start 0 and end 2 give -7 and 16.5.
    const float inputs[] = {-big,
                            big,
                            -1e30f,
                            1e30f,
                            -1e9f,
                            1e9f,
                            0.0f,
                            start,
                            end,
                            start - 1.0f,
                            end + 1.0f,
                            (start + end) * 0.5f,
                            std::nextafter(start, big),
                            std::nextafter(end, -big),
                            start - 3.5f * (end - start),
                            end + 7.25f * (end - start)};
    for (float x : inputs) {
      // Huge or non-finite ends can make a derived probe infinite or NaN; only finite inputs must
      // give finite values.
      if (!std::isfinite(x)) continue;
      const float v = curve->Evaluate(x);
      if (!std::isfinite(v)) __builtin_trap();
      // Skipped when the minimum exceeds the maximum. NaN would pass both comparisons, so the
      // finite check comes first.
      if (curve->GetMinimum() <= curve->GetMaximum() && (v < curve->GetMinimum() || v > curve->GetMaximum()))
        __builtin_trap();
    }
    if (set.FindCurve(name) != curve.get()) __builtin_trap();
  }
  // The input need not define this name; the result is ignored.
  set.GetCurveEnd("fade");
  return 0;
}
