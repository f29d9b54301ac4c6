// The system clipboard, as UTF-8 text. Needs the video system, which an open
// window or message source holds.
#pragma once

#include <string>

namespace sys {

bool SetClipboardText(const std::string& utf8);
// False (and *utf8 emptied) when the clipboard holds no text.
bool GetClipboardText(std::string* utf8);

}  // namespace sys
