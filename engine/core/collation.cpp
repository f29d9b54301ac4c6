/*
 * Settles the string collation on first use. The first Get runs the loader inside call_once; later
 * calls just read the stored function. Set bypasses the loader and settles the choice directly.
 */
#include "engine/core/collation.h"

#include "engine/core/log.h"

namespace {

// The thread making the choice compares in byte order meanwhile.
thread_local bool tChoosing = false;

}  // namespace

bool TCollationChoice::SetLoader(TCollateLoader loader) {
  if (IsDecided()) {
    LogPrintf("ERROR: The string collation was chosen before its loader was installed; it stays as chosen");
    return false;
  }
  loader_.store(loader, std::memory_order_release);
  return true;
}

TCollateFunction TCollationChoice::Get() {
  if (!decided_.load(std::memory_order_acquire)) {
    // A comparison made by the loader itself returns here; entering call_once again on the same
    // thread would deadlock.
    if (tChoosing) return nullptr;
    std::call_once(once_, [this] {
      tChoosing = true;
      if (TCollateLoader loader = loader_.load(std::memory_order_acquire)) {
        if (!function_.load(std::memory_order_acquire)) {
          if (TCollateFunction f = loader()) function_.store(f, std::memory_order_release);
        }
      }
      tChoosing = false;
      // Stored after function_, so a thread that sees true also sees the function. A null from the
      // loader settles the choice too.
      decided_.store(true, std::memory_order_release);
    });
  }
  return function_.load(std::memory_order_acquire);
}

void TCollationChoice::Set(TCollateFunction function) {
  function_.store(function, std::memory_order_release);
  decided_.store(true, std::memory_order_release);
}

TCollationChoice& GetProcessCollation() {
  static TCollationChoice choice;
  return choice;
}

void SetCollateFunction(TCollateFunction function) { GetProcessCollation().Set(function); }

bool SetCollateLoader(TCollateLoader loader) { return GetProcessCollation().SetLoader(loader); }
