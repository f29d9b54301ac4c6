/*
 * Resolves a folder and a plain file name to a real path, checks that it lies inside the real
 * folder and loads it with dlopen. Open closes the library held before, even when the new one is
 * then refused, so pointers from an earlier Find must not be used after it.
 */
#include "engine/sys/posix/library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

namespace sys {

namespace {

std::string RealPath(const std::string& path) {
  // realpath allocates the result with malloc, so free is its deleter.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

bool FailLoad(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

bool TLibrary::Open(const std::string& folder, const std::string& fileName, std::string* error) {
  Close();
  if (folder.empty() || folder[0] != '/') return FailLoad(error, "the folder is not an absolute path");
  if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos)
    return FailLoad(error, "the file name is not a plain name");
  const std::string realFolder = RealPath(folder);
  if (realFolder.empty()) return FailLoad(error, "the folder does not exist");
  const std::string realFile = RealPath(realFolder + "/" + fileName);
  if (realFile.empty()) return FailLoad(error, "no such file");
  // The trailing slash stops a sibling from matching: "/opt/app2/x.so" begins with "/opt/app" but
  // not with "/opt/app/". The root already ends in one.
  const std::string inside = realFolder == "/" ? realFolder : realFolder + "/";
  if (realFile.compare(0, inside.size(), inside) != 0)
    return FailLoad(error, "the file lies outside the folder");
  // Clears an older message, so the one read below belongs to this dlopen.
  dlerror();
  void* handle = dlopen(realFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return FailLoad(error, reason ? reason : "the library does not load");
  }
  handle_ = handle;
  path_ = realFile;
  return true;
}

void TLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* TLibrary::Find(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace sys
