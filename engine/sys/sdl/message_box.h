// Message boxes for the few errors the player must see.
#pragma once

#include <string>

namespace sys {

enum class MessageBoxKind { kError, kWarning, kInformation };

// Shows a modal box and waits for the player to close it. Returns false
// without showing anything when no one could see it (headless, or boxes
// turned off for tests); the caller logs the text either way.
bool ShowMessageBox(MessageBoxKind kind, const std::string& title, const std::string& text);

// Turns boxes off (tests) or back on. They are also off when the environment
// variable THORNMERE_NO_MESSAGE_BOXES is set.
void SetMessageBoxesEnabled(bool enabled);
bool MessageBoxesEnabled();

}  // namespace sys
