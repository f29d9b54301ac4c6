// The engine's entry: EngineMain builds the whole engine around the platform
// in a fixed order, hands the main thread to the game's main function and
// takes everything down again when that returns.
//
// Start-up, in order: the test-hook library beside the executable (it may
// replace the command line); the switch tests; the single-instance guard;
// the working folder set to the install folder; the title and version; the
// data folders and the log; the platform, its settings (engine defaults,
// "::assets/settings.xml", then the settings of the command line, the file
// index, the string tables, the title, the sound layer, the game-state store
// with its metrics handler); the main window, the sound manager and the
// renderer; the settings of the command line once more (over the engine's
// own values); the handler modules; the game-state values "cmdline",
// "commondatadir" and "userdatadir"; then the game's main function.
//
// Shutdown, in order: the windows and the per-frame tasks, the vector
// drawer, the renderer, the game-state handlers (the metrics handlers write
// their files), the exit-statistics upload (bounded by a deadline), the
// string table and asset manager, the platform (sound, window, settings).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/entry/command_line.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"

class TAssetManager;
class TFontCache;
class TLkMiniVecDraw;
class TStringTable;
class TWindowManager;

namespace sys {
class NativeMessageSource;
}

// The game's main function: called once on the main thread with the
// platform and the command line; returns when the game's loop has ended.
using TGameMainFunction = std::function<int(TPlatform* platform, const char* commandLine)>;

// The program's own version block.
inline constexpr const char* kProductName = "Thornmere";
inline constexpr const char* kInternalName = "thornmere";
// The title when neither the game nor the version block names one.
inline constexpr const char* kFallbackTitle = "Cobbleway Application";
// The optional test-hook library beside the executable, and its export.
inline constexpr const char* kTestHookLibrary = "lkHarness.so";
inline constexpr const char* kTestHookExport = "TestHook";
// The status of a start with "-wnd=": this build cannot live in another
// program's window.
inline constexpr int kHostedExitStatus = 255;
// The status of a command line that was not understood (nothing started).
inline constexpr int kUsageExitStatus = 2;

// The export of the test-hook library: receives the address of the command
// line pointer (it may point it at a text of its own, which must stay valid
// until the program ends) and returns a value the engine ignores.
extern "C" {
typedef void* (*TTestHookFunction)(const char** commandLine);
}

struct TEngineOptions {
  // The program's name, usage summary and switches of its own (for --help
  // and the messages about its command line).
  TProgramDescription program;
  // The install folder (absolute: the test hook, the asset folder and the
  // modules are found only there); empty: the running executable's folder.
  std::string installFolder;
  // The folder of the single-instance lock; empty: $XDG_RUNTIME_DIR, else the
  // per-user data root.
  std::string lockFolder;
  // Clock, sleep and start time of the platform (tests).
  TPlatformOptions platform;
  // Headless: no main window is opened and events come from this source
  // (not owned). Displays then draw wherever the device factory puts them.
  sys::NativeMessageSource* messageSource = nullptr;
  // Makes the sound manager; empty: the system's audio output with its
  // refill thread. A headless run may pass a virtual device it pulls on its
  // own clock, so that sounds end at the same moments of that clock in
  // every run.
  TSoundMaker soundMaker;
  // The services' hooks (metrics handler, exit upload); null: the metrics
  // services'.
  const TGameStateServiceHooks* serviceHooks = nullptr;
  // How long shutdown waits for the exit-statistics upload.
  uint32_t exitUploadDeadlineMs = 5000;
};

// The version text of a "major.minor.patch" build version: four numbers
// joined by ".", missing ones 0.
TString VersionText(const char* buildVersion);

// The folder name of the per-user and common data for a title: the
// product's own spelling for any spelling of its name (the players' folder
// keeps its name whatever case the title has), else the title.
TString DataFolderName(const TString& title);

// Runs the program. Returns the process's exit status: 0 after the game's
// main function returned, when another copy was asked to come to the front
// and after --help or --version (printed to standard output before anything
// else starts), kUsageExitStatus when the command line is not understood
// (one line on standard error), kHostedExitStatus for "-wnd=".
int EngineMain(const char* commandLine, const TGameMainFunction& gameMain,
               const TEngineOptions& options = {});

// The engine while EngineMain runs: the owned managers and the start-up
// values (null before start-up and after shutdown).
class TEngine {
 public:
  static TEngine* GetInstance();

  TPlatform* GetPlatform() const { return platform_.get(); }
  TString GetTitle() const { return title_; }
  TString GetVersion() const { return version_; }
  TString GetInternalName() const { return internalName_; }
  TWindowManager* GetWindowManager() const { return windowManager_.get(); }
  TAssetManager* GetAssetManager() const { return assets_.get(); }
  TStringTable* GetStringTable() const { return strings_.get(); }
  TFontCache* GetFontCache() const { return fonts_.get(); }
  IPlatformSound* GetSoundManager() const;
  TTaskList& GetTaskList();

  // The folders of start-up (absolute, no trailing "/").
  const std::string& GetInstallFolder() const { return installFolder_; }
  std::string GetAssetFolder() const { return installFolder_ + "/assets"; }
  const TString& GetUserFolder() const { return userFolder_; }
  const TString& GetCommonFolder() const { return commonFolder_; }
  const TString& GetStartupFolder() const { return startupFolder_; }

  // Makes the sound manager when there is none and starts it; its result.
  bool InitSound();
  // Sets up the display (a window or full screen of the size); the first
  // set-up also makes the vector drawer and finds its line calibration.
  void InitDisplay(int width, int height, bool fullScreen);
  // Tasks run once after every display restore; the list owns them.
  void AddRestoreListener(TTask* task);
  void RemoveRestoreListener(TTask* task);

 private:
  friend int EngineMain(const char*, const TGameMainFunction&, const TEngineOptions&);
  TEngine();
  ~TEngine();
  void Shutdown(uint32_t uploadDeadlineMs);

  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<TPlatform> platform_;
  std::unique_ptr<TAssetManager> assets_;
  std::unique_ptr<TStringTable> strings_;
  std::unique_ptr<TFontCache> fonts_;
  std::unique_ptr<TLkMiniVecDraw> vectorDrawer_;
  std::unique_ptr<TWindowManager> windowManager_;
  TString title_, version_, internalName_;
  std::string installFolder_;
  TString userFolder_, commonFolder_, desktopFolder_, startupFolder_;
};
