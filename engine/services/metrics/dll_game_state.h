// TDllGameState: the game-state handler that forwards everything to the
// handler object of a handler module (see handler_module.h).
//
// Modules are loaded only from the top level of the install's asset folder,
// as files on disk: names of the per-user and common folders ("user:",
// "common:", which anyone may write) and entries of pack files are refused.
// A refused or failing module is logged (with the loader's reason) and left
// out. The engine entry walks the file index once at start-up
// (LoadHandlerModules); the metrics handler, when there is one, comes first
// in the store's list, then the modules in index order.
#pragma once

#include <memory>
#include <string>

#include "engine/core/tstring.h"
#include "engine/platform/gamestate.h"

class TModuleHandler;

class TDllGameState final : public TGameStateHandler {
 public:
  TDllGameState();
  // DestroyHandler on the module's handler, then the library is unloaded.
  ~TDllGameState() override;

  // Loads the module the file index knows under name; false on any failure
  // (the caller deletes the object). assetFolder is the absolute path of the
  // install's asset folder; empty: "assets" in the working folder.
  bool Load(const TString& name, const std::string& assetFolder = std::string());

  bool SetState(const TString& key, const TString& value) override;
  TString GetValue(const TString& key, const TString& current) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool IsBusy() override;

 private:
  struct Module;
  std::unique_ptr<Module> module_;
};

// Walks the top level of the file index and appends every module that loads
// to the game-state store ("foreglance.lkmod" is never loaded). Returns the
// number loaded.
int LoadHandlerModules(const std::string& assetFolder = std::string());
