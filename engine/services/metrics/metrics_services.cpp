#include "engine/services/metrics/metrics_services.h"

#include "engine/core/settings.h"
#include "engine/services/metrics/dll_game_state.h"
#include "engine/services/metrics/exit_upload.h"
#include "engine/services/metrics/metrics_handler.h"

const TGameStateServiceHooks& GetMetricsServiceHooks() {
  static const TGameStateServiceHooks hooks{
      .createMetricsHandler = []() -> TGameStateHandler* {
        if (IsEnabled("foreglance")) return TForeglanceHandler::Create();
        if (ShouldPostMetrics(false)) return TPostMetricsHandler::Create();
        return nullptr;
      },
      .loadHandlerModules = [] { LoadHandlerModules(); },
      .uploadExitStats =
          [] {
            if (ShouldPostMetrics(true)) UploadExitStats();
          },
  };
  return hooks;
}

void RegisterMetricsServices() { TGameState::SetServiceHooks(&GetMetricsServiceHooks()); }
