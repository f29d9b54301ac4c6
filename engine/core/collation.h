// The choice of string collation. TString::Compare asks the process's
// choice; it is made once, by the first comparison that needs one (two
// non-empty texts in different buffers), from the loader known at that
// moment, and kept from then on, so that every ordered map keyed by TString
// keeps one order. The first use is guarded: the loader runs once even with
// several threads, and comparisons the loader itself makes use byte order.
#pragma once

#include <atomic>
#include <mutex>

#include "engine/core/tstring.h"

class TCollationChoice {
 public:
  // Takes effect only before the choice is made (false, logged, after).
  bool SetLoader(TCollateLoader loader);
  // The collation (null: byte order), choosing it on the first call.
  TCollateFunction Get();
  // Replaces the choice outright (tests; a running program never does).
  void Set(TCollateFunction function);
  bool IsDecided() const { return decided_.load(std::memory_order_acquire); }

 private:
  std::atomic<TCollateLoader> loader_{nullptr};
  std::atomic<TCollateFunction> function_{nullptr};
  std::atomic<bool> decided_{false};
  std::once_flag once_;
};

// The process's choice, the one TString::Compare uses.
TCollationChoice& GetProcessCollation();
