/*
 * Connects the metrics services to the platform through a table of hooks, and runs the upload at
 * exit under a time budget shared by its two stages.
 */
#include "engine/services/metrics/metrics_services.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/services/metrics/dll_game_state.h"
#include "engine/services/metrics/exit_upload.h"
#include "engine/services/metrics/metrics_handler.h"

void UploadExitStatsWithin(const TExitUploadLimit& limit) {
  // One deadline for the fetch of the post settings and the upload together.
  const TTimeSource& clock = limit.clock ? *limit.clock : GetPlatformTimeSource();
  const uint32_t start = clock.GetMilliseconds();
  TMetricsUploadOptions options;
  options.clock = &clock;
  options.sleep = limit.sleep;
  options.deadlineMs = limit.deadlineMs;
  if (!ShouldPostMetrics(true, options)) return;
  // Unsigned subtraction stays right when the millisecond counter wraps between the two readings.
  const uint32_t spent = clock.GetMilliseconds() - start;
  if (spent >= limit.deadlineMs) {
    LogPrintf("Metrics: no time left for the upload; user:metrics.txt kept");
    return;
  }
  // The check above keeps this from going below zero: a limit of 5000 with 1200 spent leaves 3800
  // for the upload.
  options.deadlineMs = limit.deadlineMs - spent;
  UploadExitStats(options);
}

const TGameStateServiceHooks& GetMetricsServiceHooks() {
  // Static because SetServiceHooks receives its address; a local table would be gone after the
  // return.
  static const TGameStateServiceHooks hooks{
      .createMetricsHandler = []() -> TGameStateHandler* {
        // The order matters: with "foreglance" on, the posting setting is not consulted and only
        // one handler is created.
        if (IsEnabled("foreglance")) return TForeglanceHandler::Create();
        if (ShouldPostMetrics(false)) return TPostMetricsHandler::Create();
        return nullptr;
      },
      .loadHandlerModules = [] { LoadHandlerModules(); },
      .uploadExitStats = [](const TExitUploadLimit& limit) { UploadExitStatsWithin(limit); },
  };
  return hooks;
}

void RegisterMetricsServices() { TGameState::SetServiceHooks(&GetMetricsServiceHooks()); }
