// Opening a web page in the user's browser.
#pragma once

#include <string>

namespace sys {

// True for an http:// or https:// address (scheme in any case) with a host
// part and no control characters or blanks.
bool IsWebLink(const std::string& url);

// Starts the desktop's opener ("xdg-open", found on PATH) with the address as
// its only argument: no shell is involved, so nothing in the address is ever
// interpreted as a command. Addresses other than http and https are refused.
// Returns false (with the reason in *error) when refused or when the opener
// cannot be started. The opener runs on its own; finished openers are
// collected on later calls.
bool OpenWebLink(const std::string& url, std::string* error = nullptr);

// The same with another opener program (tests pass a script that records its
// arguments). When pid is given the caller owns the child and waits for it
// with WaitForChild (process.h); otherwise it is collected like the above.
bool OpenWebLinkWith(const std::string& opener, const std::string& url, int* pid, std::string* error);

}  // namespace sys
