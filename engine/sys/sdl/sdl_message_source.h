// The native message source fed by SDL's event queue.
#pragma once

#include <memory>
#include <string>

#include "engine/sys/sdl/native_message.h"

namespace sys {

class Window;

// Opens SDL's event queue as a message source for the given window (null:
// every window's events). Null, with the reason in *error, when SDL's video
// system cannot start.
std::unique_ptr<NativeMessageSource> OpenSdlMessageSource(const Window* window, std::string* error = nullptr);

}  // namespace sys
