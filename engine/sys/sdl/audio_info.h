// What the audio system tells about the sound device, for reports.
#pragma once

#include <string>

namespace sys {

// The audio driver in use ("pulseaudio", "alsa", "dummy", ...) and the name
// of the default output device; empty when the audio system is not running
// or does not name them.
std::string AudioDriverName();
std::string AudioOutputDeviceName();

}  // namespace sys
