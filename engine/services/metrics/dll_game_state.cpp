/*
 * Loads handler modules and passes the engine's state calls on to them. LoadHandlerModules walks
 * the file index, makes one TDllGameState per candidate and hands those whose Load succeeds to the
 * game-state store. Load refuses by name and location before it opens the library, and obtains the
 * handler as its last step; the forwarding methods need only test that pointer, and without it
 * they answer false or leave the value unchanged.
 */
#include "engine/services/metrics/dll_game_state.h"

#include "engine/core/log.h"
#include "engine/files/file_index.h"
#include "engine/services/metrics/handler_module.h"
#include "engine/sys/posix/fs.h"
#include "engine/sys/posix/library.h"

struct TDllGameState::Module {
  sys::TLibrary library;
  TCreateHandlerFunction create = nullptr;
  TDestroyHandlerFunction destroy = nullptr;
  TModuleHandler* handler = nullptr;
};

namespace {

// Both sides of the comparison in Load go through CanonicalPath, so that two spellings of one
// folder can match as plain strings.
std::string AssetFolder(const std::string& given) {
  return sys::CanonicalPath(given.empty() ? "assets" : given.c_str());
}

}  // namespace

TDllGameState::TDllGameState() : module_(std::make_unique<Module>()) {}

TDllGameState::~TDllGameState() {
  // The handler's code lives in the library, so it is destroyed before Close; after Close the
  // function pointers would lead nowhere.
  if (module_->handler && module_->destroy) module_->destroy(module_->handler);
  module_->handler = nullptr;
  module_->create = nullptr;
  module_->destroy = nullptr;
  module_->library.Close();
}

bool TDllGameState::Load(const TString& name, const std::string& assetFolder) {
  // Only files directly in the install's asset folder: the data folders can
  // be written by anyone, and code is never run out of a pack.
  if (name.FindChar(':') >= 0 || name.FindChar('/') >= 0 || name.FindChar('\\') >= 0) {
    LogPrintf("Handler module %s skipped: modules load only from the game's asset folder", name);
    return false;
  }
  const TString location = ResolveFilePath(name, true);
  if (location.IsEmpty()) {
    LogPrintf("Handler module %s not loaded: no such file", name);
    return false;
  }
  if (location.CharAt(0) == '@' || location.CharAt(0) == '&') {
    LogPrintf("Handler module %s skipped: it is not a file on disk", name);
    return false;
  }
  const std::string path = location.CStr();
  // For "/g/assets/a.lkmod" the slash is at 9, which gives the folder "/g/assets" and the file
  // "a.lkmod". With no slash the folder is ".".
  const std::size_t slash = path.rfind('/');
  const std::string folder = AssetFolder(assetFolder);
  const std::string fileFolder =
      sys::CanonicalPath(slash == std::string::npos ? "." : path.substr(0, slash).c_str());
  // An empty folder is refused on its own, because two empty results would otherwise compare
  // equal.
  if (folder.empty() || fileFolder != folder) {
    LogPrintf("Handler module %s skipped: modules load only from the game's asset folder", name);
    return false;
  }
  std::string why;
  if (!module_->library.Open(folder, path.substr(slash + 1), &why)) {
    LogPrintf("Handler module %s not loaded: %s", name, why.c_str());
    return false;
  }
  module_->create = module_->library.FindFunction<TCreateHandlerFunction>("CreateHandler");
  if (!module_->create) {
    LogPrintf("Handler module %s not loaded: it exports no CreateHandler", name);
    return false;
  }
  module_->destroy = module_->library.FindFunction<TDestroyHandlerFunction>("DestroyHandler");
  // Checked before create is called, so no handler is made that could not be destroyed again.
  if (!module_->destroy) {
    LogPrintf("Handler module %s not loaded: it exports no DestroyHandler", name);
    return false;
  }
  module_->handler = module_->create();
  if (!module_->handler) {
    LogPrintf("Handler module %s not loaded: CreateHandler gave no handler", name);
    return false;
  }
  LogPrintf("Handler module %s loaded", name);
  return true;
}

bool TDllGameState::SetState(const TString& key, const TString& value) {
  return module_->handler && module_->handler->SetState(key.CStr(), value.CStr());
}

TString TDllGameState::GetValue(const TString& key, const TString& current) {
  if (!module_->handler) return current;
  const char* answer = module_->handler->GetValue(key.CStr(), current.CStr());
  return answer ? TString(answer) : current;
}

bool TDllGameState::QueryRestartMode() { return module_->handler && module_->handler->QueryRestartMode(); }

bool TDllGameState::QueryJumpToMenu() { return module_->handler && module_->handler->QueryJumpToMenu(); }

bool TDllGameState::QueryMuteGame() { return module_->handler && module_->handler->QueryMuteGame(); }

bool TDllGameState::IsBusy() { return module_->handler && module_->handler->IsBusy(); }

int LoadHandlerModules(const std::string& assetFolder) {
  int loaded = 0;
  TString name;
  while (ListFolder(TString(), name, false)) {
    if (name == TString("foreglance.lkmod") || name.Find(".lkmod") < 0) continue;
    auto module = std::make_unique<TDllGameState>();
    // On failure the unique_ptr deletes the object, which also closes a library that Load had
    // opened.
    if (!module->Load(name, assetFolder)) continue;
    TGameState::GetInstance();
    // release ends this function's ownership; the raw pointer goes to the store.
    TGameState::AddHandler(module.release());
    ++loaded;
  }
  return loaded;
}
