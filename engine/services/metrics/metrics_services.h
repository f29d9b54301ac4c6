// Registers what the metrics services do for the platform and the engine
// entry (see TGameStateServiceHooks): the metrics handler the settings ask
// for ("foreglance" on: TForeglanceHandler; else posting enabled:
// TPostMetricsHandler; else none), the handler-module walk, and the
// exit-statistics upload (when posting is enabled after fetching the post
// settings). The engine entry calls this once before it builds the platform.
#pragma once

#include "engine/platform/gamestate.h"

void RegisterMetricsServices();
// The exit upload of the hooks: the post settings are fetched and the
// metrics file uploaded, both within the limit's one deadline.
void UploadExitStatsWithin(const TExitUploadLimit& limit);
// The hooks RegisterMetricsServices installs.
const TGameStateServiceHooks& GetMetricsServiceHooks();
