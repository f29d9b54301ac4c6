// The notices about the player's saved data (engine/core/player_data.h) on
// the screen: once the front end has begun (the scripts call
// "AllowDataNotices"), each waiting notice is shown on the notice card
// ("scripts/ok.lua", by the script function ShowDataNotice(text) of the
// start-up script) over whatever is open, one at a time: the next waits
// until the card before it was closed. Each notice is logged as
// "Notice to the player: <text>" when it is shown.
#pragma once

#include "engine/core/player_data.h"
#include "engine/core/tstring.h"

class TPlatform;

// The text of a notice, from the string table's labels "DATA_NOTICE_*" with
// the notice's subject.
TString DataNoticeText(const TPlayerDataNotice& notice);

// Adds the task that shows the notices to the platform's per-frame tasks and
// binds "AllowDataNotices" in the window script; RemoveDataNoticeTask takes
// both away (before the window manager goes).
void AddDataNoticeTask(TPlatform* platform);
void RemoveDataNoticeTask(TPlatform* platform);
