// Loading shared libraries (plug-in modules, optional helper libraries).
//
// A library is only ever loaded from a folder the caller names by absolute
// path (the program's install folder or a folder inside it), under a plain
// file name: never through the loader's search path, never from a relative
// path, and never from a place a link leads outside that folder.
#pragma once

#include <string>

namespace sys {

class TLibrary {
 public:
  TLibrary() = default;
  ~TLibrary() { Close(); }
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;

  // Loads folder/fileName. folder must be absolute and fileName a plain name
  // (no "/", not "." or ".."); the file's real path must lie inside the real
  // folder. False (reason in *error when given) when refused or not loadable.
  bool Open(const std::string& folder, const std::string& fileName, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of an exported symbol, or null.
  void* Find(const char* name) const;
  // The real path of the loaded file (empty when none is loaded).
  const std::string& Path() const { return path_; }

  // Find as a function pointer type.
  template <class F>
  F FindFunction(const char* name) const {
    return reinterpret_cast<F>(Find(name));
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

}  // namespace sys
