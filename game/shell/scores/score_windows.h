// The high-score window types: "HiscoreWindow" and "SubmitWindow" (with the
// script function "GetLuaServerSubmitSetupVars").
#pragma once

class TWindowManager;

void RegisterScoreWindows(TWindowManager* manager);
