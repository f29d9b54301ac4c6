/*
 * Looks for a shared library beside the running program, takes its comparison function and offers
 * it to the string code through a loader that runs on demand. Each failed step ends in null, which
 * leaves strings in byte order.
 */
#include "engine/ui/collate.h"

#include "engine/core/log.h"
#include "engine/sys/posix/system.h"

std::unique_ptr<TDllCollateHandler> TDllCollateHandler::Load() {
  const std::string exe = sys::ExecutablePath();
  const size_t slash = exe.rfind('/');
  if (exe.empty() || slash == std::string::npos) return nullptr;
  // A slash at index 0 is itself the folder: "/game" gives "/", while "/opt/game/run" gives
  // "/opt/game".
  return Load(exe.substr(0, slash == 0 ? 1 : slash));
}

std::unique_ptr<TDllCollateHandler> TDllCollateHandler::Load(const std::string& folder) {
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<TDllCollateHandler> handler(new TDllCollateHandler());
  std::string error;
  if (!handler->library_.Open(folder, kModuleName, &error)) {
    // Absent is the usual case and says nothing; anything else is logged.
    if (error != "no such file" && error != "the folder does not exist") {
      LogPrintf("Locale module %s not loaded (%s); strings compare as bytes", kModuleName, error.c_str());
    }
    return nullptr;
  }
  handler->compare_ = handler->library_.FindFunction<TCollateFunction>(kExportName);
  if (!handler->compare_) {
    LogPrintf("Locale module %s has no %s; strings compare as bytes", handler->library_.Path().c_str(),
              kExportName);
    return nullptr;
  }
  return handler;
}

namespace {

TCollateFunction LoadBesideExecutable() {
  // Kept to the end of the process: the order it gives must never change.
  static std::unique_ptr<TDllCollateHandler> handler = TDllCollateHandler::Load();
  // A failed load is remembered too: the static stays null and the folder is not searched again.
  return handler ? handler->GetFunction() : nullptr;
}

}  // namespace

void InstallLocaleCollation() { SetCollateLoader(&LoadBesideExecutable); }
