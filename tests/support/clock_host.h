// A window render host for programs that run windows outside the engine's
// entry (fuzz targets, benches): time from a manual clock, always in the
// foreground, never quitting.
#pragma once

#include <cstdint>

#include "engine/core/timesource.h"
#include "engine/ui/window_manager.h"

namespace thornmere_test {

class ClockHost : public TWindowRenderHost {
 public:
  explicit ClockHost(TManualTimeSource* clock) : clock_(clock) {}
  uint32_t GetTimer() override { return clock_->GetMilliseconds(); }
  bool IsForeground() override { return true; }
  void PostQuit(int) override {}

 private:
  TManualTimeSource* clock_;
};

}  // namespace thornmere_test
