// Shared start and stop of SDL's video subsystem (internal to engine/sys/sdl).
#pragma once

#include <string>

namespace sys {

// Starts the video (and event) subsystem on first use; counted, so every
// successful call needs one ReleaseVideo(). Sets the hints the engine relies
// on before the first start: closing the last window is a request, not a quit.
bool AcquireVideo(std::string* error);
void ReleaseVideo();

}  // namespace sys
