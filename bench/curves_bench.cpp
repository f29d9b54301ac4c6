// Curve evaluation: a 10-second curve of 501 samples against a curve of two
// samples, at inputs spread over both and beyond their ends in every mode.
// Reports nanoseconds per evaluation of each, the ratio of the two measured
// side by side, and the heap allocations per evaluation (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "game/framework/curves/bezier.h"

namespace {

std::atomic<long long> gAllocations{0};

struct Curves {
  TXmlNode document;
  std::unique_ptr<cBezierFunctionSet> set;
  std::vector<const cBezierFunction*> tenSeconds, twoSamples;
  std::vector<float> inputs;

  Curves() {
    static const char* const kModes[] = {"Constant", "Linear", "Loop", "PingPong", "RelativeLoop"};
    std::string text = "<Curves>";
    for (const char* mode : kModes) {
      const std::string modes =
          std::string(" left_extension=\"") + mode + "\" right_extension=\"" + mode + "\"";
      text += "<Curve name=\"long_" + std::string(mode) + "\" point_count=\"5\"" + modes + ">" +
              "<Point1 position=\"0,0\" right_anchor=\"1,40\"/>"
              "<Point2 position=\"3,80\" left_anchor=\"-1,10\" right_anchor=\"1,-10\"/>"
              "<Point3 position=\"5,20\" left_anchor=\"-0.5,0\" right_anchor=\"0.5,0\"/>"
              "<Point4 position=\"8,60\" left_anchor=\"-1,0\" right_anchor=\"1,0\"/>"
              "<Point5 position=\"10,0\" left_anchor=\"-1,30\"/></Curve>";
      // One segment one fiftieth wide: one sample and the end point.
      text += "<Curve name=\"short_" + std::string(mode) + "\" point_count=\"2\"" + modes + ">" +
              "<Point1 position=\"0,0\"/><Point2 position=\"0.02,1\"/></Curve>";
    }
    text += "</Curves>";
    document.ParseString(text.c_str());
    set = std::make_unique<cBezierFunctionSet>(document);
    for (const char* mode : kModes) {
      tenSeconds.push_back(set->FindCurve((std::string("long_") + mode).c_str()));
      twoSamples.push_back(set->FindCurve((std::string("short_") + mode).c_str()));
    }
    // Mostly inside the curves, some beyond either end.
    for (int i = 0; i < 1024; ++i)
      inputs.push_back(-2.0f + 14.0f * static_cast<float>((i * 389) % 1024) / 1024.0f);
  }
  static Curves& Get() {
    static Curves curves;
    return curves;
  }
};

// Evaluations per pass: every input on every mode's curve.
double Pass(const std::vector<const cBezierFunction*>& curves, const std::vector<float>& inputs,
            float& sink) {
  const auto start = std::chrono::steady_clock::now();
  for (const cBezierFunction* curve : curves)
    for (float x : inputs) sink += curve->Evaluate(x);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Evaluate(benchmark::State& state, bool longCurve) {
  Curves& c = Curves::Get();
  const auto& curves = longCurve ? c.tenSeconds : c.twoSamples;
  float sink = 0.0f;
  long long evaluations = 0;
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = gAllocations.load();
    Pass(curves, c.inputs, sink);
    allocations += gAllocations.load() - before;
    evaluations += static_cast<long long>(curves.size() * c.inputs.size());
  }
  benchmark::DoNotOptimize(sink);
  state.counters["ns_per_eval"] = benchmark::Counter(
      static_cast<double>(evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_eval"] =
      static_cast<double>(allocations) / static_cast<double>(evaluations);
}

// Both curves in alternating passes, so the ratio compares like with like.
void Ratio(benchmark::State& state) {
  Curves& c = Curves::Get();
  float sink = 0.0f;
  double longTime = 0.0;
  double shortTime = 0.0;
  for (auto _ : state) {
    longTime += Pass(c.tenSeconds, c.inputs, sink);
    shortTime += Pass(c.twoSamples, c.inputs, sink);
  }
  benchmark::DoNotOptimize(sink);
  state.counters["samples_long"] = static_cast<double>(c.tenSeconds[0]->GetSamples().size());
  state.counters["ten_second_over_two_samples"] = shortTime > 0.0 ? longTime / shortTime : 0.0;
}

}  // namespace

// Counting replacements of the global allocation functions. g++ 12 flags
// the free() in a replaced delete as mismatched with the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_CAPTURE(Evaluate, ten_second_curve, true);
BENCHMARK_CAPTURE(Evaluate, two_sample_curve, false);
BENCHMARK(Ratio);
