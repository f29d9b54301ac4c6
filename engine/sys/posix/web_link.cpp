/*
 * Checks that an address is http or https with a host, then starts an opener program on it as a
 * child process. A child whose pid the caller doesn't take goes into a shared list, and each later
 * call first sweeps that list for children that have ended.
 */
#include "engine/sys/posix/web_link.h"

#include "engine/sys/posix/process.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace sys {

namespace {

std::mutex g_childrenLock;
std::vector<int> g_children;  // openers started without an owner

void CollectFinished() {
  std::lock_guard<std::mutex> lock(g_childrenLock);
  for (size_t i = 0; i < g_children.size();) {
    if (ChildHasEnded(g_children[i], nullptr)) {
      // The last entry fills the gap and i stays put, so the moved entry is checked next.
      g_children[i] = g_children.back();
      g_children.pop_back();
    } else {
      ++i;
    }
  }
}

// Only s is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebLink(const std::string& url) {
  size_t rest = 0;
  if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else
    return false;
  if (url.size() <= rest || url[rest] == '/') return false;  // no host
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenWebLinkWith(const std::string& opener, const std::string& url, int* pid, std::string* error) {
  CollectFinished();
  if (!IsWebLink(url)) {
    if (error) *error = "not an http or https address";
    return false;
  }
  ProcessOptions options;
  options.argv = {opener, url};  // the address is one argument; no shell sees it
  int child = 0;
  if (!StartProcess(options, &child, error)) return false;
  // Exactly one side becomes responsible for the child: the caller or the list.
  if (pid) {
    *pid = child;
  } else {
    std::lock_guard<std::mutex> lock(g_childrenLock);
    g_children.push_back(child);
  }
  return true;
}

bool OpenWebLink(const std::string& url, std::string* error) {
  return OpenWebLinkWith("xdg-open", url, nullptr, error);
}

}  // namespace sys
