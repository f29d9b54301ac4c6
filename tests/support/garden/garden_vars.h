// The game variables as a garden test needs them: a scratch working folder
// with data folders (the file index keeps its entries; the store's files
// join it), real preferences (player 0) in it, and the store made
// from the shipped "config/contexts.xml" with the live prefix "current_"
// selected and notifications on, as the game has them once a player plays.
//
//   thornmere_test::GardenVars vars;          // in a test body or as a member
//   vars->SetItemCount(TString("money"), 5);  // the store
//   vars.WriteAsset("config/world1/initial_resources.lua", "...");
//   vars.Reload();                            // a new store from the saved preferences
//
// UndeclaredCounters() lists the counters a scenario made that the
// configuration does not declare.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/pack.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "game/framework/vars/context_manager.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace thornmere_test {

class GardenVars {
 public:
  static constexpr const char* kKey = "GardenTest12";

  // lua: the script state the store binds its globals into (may be null).
  explicit GardenVars(lua_State* lua = nullptr) : lua_(lua) {
    namespace fs = std::filesystem;
    oldCwd_ = fs::current_path();
    root_ = ScratchFolder("garden-vars");
    fs::create_directories(root_ / "assets" / "config");
    fs::create_directories(root_ / "data" / "user");
    fs::create_directories(root_ / "data" / "common");
    fs::copy_file(fs::path(SourceDir()) / "assets" / "config" / "contexts.xml",
                  root_ / "assets" / "config" / "contexts.xml");
    fs::current_path(root_);
    // The index keeps what the test listed before; the store's files join it.
    SetFileRoots((root_ / "data" / "user").string().c_str(), (root_ / "data" / "common").string().c_str(),
                 "");
    AddFileIndexEntry(TString("config/contexts.xml"),
                      TString((root_ / "assets/config/contexts.xml").c_str()));
    SetConfig(kSettingEncryptionKey, kKey);
    SetConfig(kSettingInstallKey, "gardentest");
    Reload();
  }
  ~GardenVars() {
    cContextManager::Destroy();
    cContextManager::SetPrefsSource(nullptr);
    prefs_.reset();
    SetFileRoots(TString(), TString(), TString());
    std::error_code error;
    std::filesystem::current_path(oldCwd_, error);
    std::filesystem::remove_all(root_, error);
  }
  GardenVars(const GardenVars&) = delete;
  GardenVars& operator=(const GardenVars&) = delete;

  cContextManager* operator->() const { return cContextManager::GetInstance(); }
  cContextManager& Store() const { return *cContextManager::GetInstance(); }

  // Forgets the store and the preferences object and makes both again from
  // the file, as the next start of the game would.
  void Reload() {
    cContextManager::Destroy();
    prefs_ = std::make_unique<TPrefs>(true);
    if (prefs_->GetInt(TString("curuser"), -1, -1) < 0) prefs_->SetInt(TString("curuser"), 0, -1, true);
    cContextManager::SetPrefsSource([this] { return prefs_.get(); });
    TXmlNode config;
    config.ParseFile(TString("config/contexts.xml"));
    declared_.clear();
    if (const TXmlNode* root = config.FindChild("contexts")) {
      for (const char* list : {"independent", "game_state"}) {
        TXmlNode* node = root->FindChild(list);
        if (!node) continue;
        node->ResetChildIterator();
        TString name;
        TXmlNode* child = nullptr;
        while (node->NextChild(name, child)) declared_.push_back(name.CStr());
      }
    }
    cContextManager* store = cContextManager::CreateFrom(config, lua_);
    store->LoadUserData();
    store->SetPrefix(TString("current_"), false);
    store->SetNotify(true);
  }

  // Writes a file under the scratch assets folder and lists it under its
  // logical name.
  void WriteAsset(const std::string& name, const std::string& text) const {
    const std::filesystem::path path = root_ / "assets" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    AddFileIndexEntry(TString(name.c_str()), TString(path.c_str()));
  }

  // Names listed more than once in the configuration.
  std::vector<std::string> DuplicateDeclarations() const {
    std::set<std::string> seen;
    std::vector<std::string> twice;
    for (const std::string& name : declared_)
      if (!seen.insert(name).second) twice.push_back(name);
    return twice;
  }

  // Counters the store holds that the configuration does not declare,
  // except the screens' transient flags ("pnl_*_state", "loading_flag",
  // "selected_*"), the live counts of the beds ("available_beds") and of
  // the planted flowers ("planted_*"), which the beds and plants rebuild
  // whenever a garden is entered, and the names accepted.
  std::vector<std::string> UndeclaredCounters(const std::set<std::string>& accepted = {}) const {
    const std::set<std::string> declared(declared_.begin(), declared_.end());
    std::vector<std::string> out;
    for (const auto& [key, counter] : Store().GetIndependentCounters()) {
      const std::string name = key.CStr();
      if (declared.count(name) || accepted.count(name) || IsTransient(name)) continue;
      out.push_back(name);
    }
    return out;
  }

  static bool IsTransient(const std::string& name) {
    auto starts = [&](const char* p) { return name.rfind(p, 0) == 0; };
    auto ends = [&](const char* s) {
      const std::string suffix(s);
      return name.size() >= suffix.size() &&
             name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return (starts("pnl_") && ends("_state")) || name == "loading_flag" || starts("selected_") ||
           name == "available_beds" || starts("planted_");
  }

  const std::filesystem::path& Root() const { return root_; }
  TPrefs& Prefs() const { return *prefs_; }

 private:
  lua_State* lua_;
  std::filesystem::path root_, oldCwd_;
  std::unique_ptr<TPrefs> prefs_;
  std::vector<std::string> declared_;
};

}  // namespace thornmere_test
