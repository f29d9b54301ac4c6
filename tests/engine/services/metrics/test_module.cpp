// A handler module for the tests, built in several variants (see
// CMakeLists.txt). Every call it receives is appended as a line
// "<variant> <event>" to the file named by THORNMERE_MODULE_LOG, and so are
// its library's load and unload.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/services/metrics/handler_module.h"

#ifndef MODULE_VARIANT
#define MODULE_VARIANT "recorder"
#endif

namespace {

void Note(const std::string& event) {
  const char* path = std::getenv("THORNMERE_MODULE_LOG");
  if (!path) return;
  if (std::FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%s %s\n", MODULE_VARIANT, event.c_str());
    std::fclose(f);
  }
}

__attribute__((constructor)) void Loaded() { Note("load"); }
__attribute__((destructor)) void Unloaded() { Note("unload"); }

class Recorder : public TModuleHandler {
 public:
  bool SetState(const char* key, const char* value) override {
    Note(std::string("set ") + key + "=" + value);
    // Each variant takes the key named after it.
    return std::strcmp(key, "take-" MODULE_VARIANT) == 0;
  }
  const char* GetValue(const char* key, const char* current) override {
    if (std::strcmp(key, "null") == 0) return nullptr;
    if (std::strcmp(key, "chain") != 0) return current;
    answer_ = std::string(current) + "+" MODULE_VARIANT;
    return answer_.c_str();
  }
  bool QueryMuteGame() override {
    Note("mute?");
    return std::strcmp(MODULE_VARIANT, "b") == 0;
  }
  bool IsBusy() override {
    Note("busy?");
    return false;
  }
  void Finish() override { Note("finish"); }

 private:
  std::string answer_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) TModuleHandler* CreateHandler() {
  Note("create");
#ifdef MODULE_CREATE_NULL
  return nullptr;
#else
  return new Recorder();
#endif
}

#ifndef MODULE_NO_DESTROY
extern "C" __attribute__((visibility("default"))) void DestroyHandler(TModuleHandler* handler) {
  Note("destroy");
  delete handler;
}
#endif
