// Drawing a 2,000-character page of text (built-in font, size 14, a 600-pixel
// box) into memory with the vector drawer's shape cache warm versus emptied
// before every draw, measured side by side. Reports the time ratio
// emptied / warm: what replaying cached glyph spans saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/render/minivec_draw.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/text_graphic.h"

namespace {

std::string Page() {
  const std::string words[] = {"garden", "thorn",       "mere",  "<b>bloom</b>", "weed",  "soil", "rain",
                               "Sun,",   "<i>pest</i>", "seed.", "Grüße",        "water", "shade"};
  std::string text;
  for (size_t i = 0; text.size() < 2000; ++i) text += words[i % 13] + (i % 17 == 16 ? "\n" : " ");
  return text.substr(0, 2000);
}

void BM_PageWarmVersusEmptiedShapeCache(benchmark::State& state) {
  TTextGraphic* text =
      TTextGraphic::Create(TString(Page().c_str()), 600, 2000, 0, "", 14, TColor(0, 0, 0, 1));
  std::vector<uint32_t> pixels(640 * 1024, 0);
  TLkMiniVecDraw* drawer = GetMiniVecDrawer();
  auto draw = [&] {
    drawer->SetPixelTarget(0, 0, pixels.data(), 640, 1024, 640);
    text->Draw(TVec2(10, 10), -1, 1.0f, 0, 1.0f, nullptr);
  };
  draw();  // warms the cache
  double warm = 0, emptied = 0;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    draw();
    const auto b = std::chrono::steady_clock::now();
    drawer->ClearShapeCache();
    const auto c = std::chrono::steady_clock::now();
    draw();
    const auto d = std::chrono::steady_clock::now();
    warm += std::chrono::duration<double>(b - a).count();
    emptied += std::chrono::duration<double>(d - c).count();
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["lines"] = text->GetLineCount();
  state.counters["warm_ms"] = warm * 1000.0 / double(state.iterations());
  state.counters["emptied_ms"] = emptied * 1000.0 / double(state.iterations());
  state.counters["time_ratio"] = warm > 0 ? emptied / warm : 0.0;
  TTextGraphic::Delete(text);
}
BENCHMARK(BM_PageWarmVersusEmptiedShapeCache)->Unit(benchmark::kMillisecond);

}  // namespace
