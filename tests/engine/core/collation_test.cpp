// The choice of string collation: made once, at the first comparison that
// needs one, and kept.
#include "engine/core/collation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Whichever thread first asks for the collation runs the loader, so the count has to be atomic. It
// outlives a single test, hence the reset before the count is checked.
std::atomic<int> gLoads{0};

int Reversed(const char* a, const char* b) { return -std::strcmp(a, b); }

TCollateFunction CountingLoader() {
  ++gLoads;
  return &Reversed;
}

TEST(CollationChoice, LoaderRunsOnceEvenFromManyThreads) {
  gLoads = 0;
  TCollationChoice choice;
  EXPECT_TRUE(choice.SetLoader(&CountingLoader));
  EXPECT_FALSE(choice.IsDecided());
  std::vector<std::thread> threads;
  std::atomic<int> reversed{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (choice.Get() == &Reversed) ++reversed;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(gLoads.load(), 1);
  EXPECT_EQ(reversed.load(), 8);
  EXPECT_EQ(choice.Get(), &Reversed);
  EXPECT_EQ(gLoads.load(), 1);
}

TEST(CollationChoice, NoLoaderMeansByteOrderForGood) {
  thornmere_test::LogCapture log;
  TCollationChoice choice;
  // With no loader set, the first Get still decides, and it settles on null, which stands for byte
  // order.
  EXPECT_EQ(choice.Get(), nullptr);
  EXPECT_TRUE(choice.IsDecided());
  // Once the choice is decided a loader is refused, and the null answer below shows that it is not
  // used later either.
  EXPECT_FALSE(choice.SetLoader(&CountingLoader));
  EXPECT_EQ(choice.Get(), nullptr);
  EXPECT_TRUE(log.Contains("ERROR: The string collation was chosen before its loader"));
}

TCollationChoice* gNested = nullptr;
// Starts non-null so that finding null afterwards proves the nested Get ran and returned byte
// order.
TCollateFunction gSeenInside = &Reversed;

TCollateFunction NestedLoader() {
  // The loader's own comparisons get byte order instead of waiting on itself.
  gSeenInside = gNested->Get();
  return &Reversed;
}

TEST(CollationChoice, ComparisonsInsideTheLoaderUseByteOrder) {
  TCollationChoice choice;
  // Must be set before Get, because NestedLoader calls through this pointer.
  gNested = &choice;
  choice.SetLoader(&NestedLoader);
  EXPECT_EQ(choice.Get(), &Reversed);
  EXPECT_EQ(gSeenInside, nullptr);
}

TEST(CollationChoice, LoaderFindingNothingLeavesByteOrder) {
  TCollationChoice choice;
  choice.SetLoader([]() -> TCollateFunction { return nullptr; });
  EXPECT_EQ(choice.Get(), nullptr);
}

}  // namespace
