#include "engine/entry/engine_main.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/player_data.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/command_line.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/folders.h"
#include "engine/platform/gamestate.h"
#include "engine/render/minivec_draw.h"
#include "engine/render/pump_display.h"
#include "engine/render/render_assets.h"
#include "engine/render/renderer.h"
#include "engine/script/gamestate_globals.h"
#include "engine/services/hosting/install_hosts.h"
#include "engine/services/http/simple_http.h"
#include "engine/services/metrics/dll_game_state.h"
#include "engine/services/metrics/metrics_services.h"
#include "engine/sound/sound_manager.h"
#include "engine/sys/posix/fs.h"
#include "engine/sys/posix/library.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/posix/signals.h"
#include "engine/sys/posix/single_instance.h"
#include "engine/sys/posix/system.h"
#include "engine/sys/sdl/window.h"
#include "engine/ui/collate.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace fs = std::filesystem;

namespace {

TEngine* gEngine = nullptr;

// The render host of the running engine: the window manager's answers, and
// the restore listeners kept by the default host.
class EngineRenderHost final : public TWindowRenderHost {};

// Answers raise requests of later copies on the idle ticks.
class RaiseRequestTask final : public TTask {
 public:
  explicit RaiseRequestTask(sys::SingleInstance* guard) : guard_(guard) {}
  bool Ready(int pass) override { return pass == 0; }
  bool Run() override {
    std::string refused;
    const bool raise = guard_->PollRaiseRequests(&refused);
    size_t start = 0;
    while (start < refused.size()) {
      const size_t end = refused.find('\n', start);
      LogPrintf("Single instance: %s", TString(refused.substr(start, end - start)));
      start = end == std::string::npos ? refused.size() : end + 1;
    }
    if (raise) {
      TPlatform* platform = TPlatform::GetInstance();
      if (sys::Window* window = platform ? platform->GetMainWindow() : nullptr) {
        window->Show();
        window->Raise();
      }
      LogPrintf("Another copy was started: this one comes to the front");
    }
    return true;
  }

 private:
  sys::SingleInstance* guard_;
};

std::string CanonicalFolder(const std::string& folder) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(fs::path(folder), error);
  std::string text = error ? folder : canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// $XDG_RUNTIME_DIR when it is an absolute folder we may write, else the data root.
std::string DefaultLockFolder() {
  std::string runtime = sys::GetEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] == '/' && sys::IsWritableFolder(runtime.c_str())) return runtime;
  std::string root = GetDataRoot().CStr();
  if (root.empty()) return root;
  std::error_code error;
  fs::create_directories(root, error);
  return root;
}

// "-wd=": the folder, taken from the start-up folder when relative, must
// exist and hold the game's content ("assets/"). On success the switch holds
// the absolute folder.
bool CheckWorkingFolder(TCommandLine& args, std::string* problem) {
  if (!args.hasWorkingFolder) return true;
  std::error_code error;
  fs::path folder = fs::absolute(fs::path(args.workingFolder), error).lexically_normal();
  if (error || !fs::is_directory(folder, error)) {
    *problem = "-wd=" + args.workingFolder + ": no such folder";
    return false;
  }
  if (!fs::is_directory(folder / "assets", error)) {
    *problem = "-wd=" + args.workingFolder + " holds no assets/ folder, so the game's content is not there";
    return false;
  }
  args.workingFolder = CanonicalFolder(folder.string());
  return true;
}

// The publisher that names the data folders: the last "publisher" of the
// command line's settings, else of the settings file, else what the game
// stored before the engine started.
void SettlePublisher(const TCommandLine& args, std::vector<TString>* earlyLines) {
  bool found = false;
  TString publisher;
  for (const auto& [key, value] : args.options) {
    if (key == kSettingPublisher) {
      publisher = TString(value);
      found = true;
    }
  }
  if (!found) {
    // Read again in its place below, where its faults are logged.
    TXmlNode document;
    document.ParseFile("::assets/settings.xml");
    if (TXmlNode* settings = document.FindChild("settings")) {
      settings->ResetChildIterator();
      TString key;
      TXmlNode* child = nullptr;
      while (settings->NextChild(key, child)) {
        if (key == TString(kSettingPublisher)) {
          publisher = child->GetValue();
          found = true;
        }
      }
    }
  }
  if (!found) return;
  if (!publisher.IsEmpty() && !IsPlainFolderName(publisher.CStr()))
    earlyLines->push_back(TString::Format(
        "ERROR: the publisher \"%s\" is not a plain folder name; the data folders stay under \"%s\"",
        publisher, kDefaultPublisher));
  SetConfig(kSettingPublisher, publisher);
}

// The log's name in a data folder: "logfile.txt" unless another running copy
// (one started with --multiple) writes it, then "logfile-2.txt" and so on.
// Each copy holds a lock named after its log's path in the lock folder while
// it runs, so a start never restarts the log of a copy that is running.
std::string ChooseLogName(const std::string& folder, const std::string& lockFolder,
                          std::unique_ptr<sys::FileLock>* lock, std::vector<TString>* earlyLines) {
  constexpr int kLogNames = 9;
  if (lockFolder.empty()) return kLogFileName;
  for (int n = 1; n <= kLogNames; ++n) {
    const std::string name = n == 1 ? std::string(kLogFileName) : "logfile-" + std::to_string(n) + ".txt";
    const std::string lockPath =
        lockFolder + "/" + sys::SingleInstance::NameForKey(folder + "/" + name) + ".log.lock";
    std::string why;
    switch (sys::FileLock::TryLock(lockPath, lock, &why)) {
      case sys::FileLock::Outcome::kLocked:
        if (n > 1)
          earlyLines->push_back(TString::Format("Another running copy writes %s: this one writes %s",
                                                kLogFileName, TString(name)));
        return name;
      case sys::FileLock::Outcome::kHeld: continue;
      case sys::FileLock::Outcome::kFailed:
        earlyLines->push_back(
            TString::Format("Log lock: %s; %s written unguarded", TString(why), TString(name)));
        return name;
    }
  }
  // Every name in use: the process id keeps this copy's log apart.
  const std::string name = "logfile-" + std::to_string(sys::CurrentProcessId()) + ".txt";
  earlyLines->push_back(TString::Format("Every log name is in use: this copy writes %s", TString(name)));
  return name;
}

// The children of the top-level "settings" element, in document order.
void ReadSettingsFile(const char* name) {
  TXmlNode document;
  document.ParseFile(name);
  TXmlNode* settings = document.FindChild("settings");
  if (!settings) {
    LogPrintf("No settings in %s", name);
    return;
  }
  settings->ResetChildIterator();
  TString key;
  TXmlNode* child = nullptr;
  while (settings->NextChild(key, child)) SetConfig(key, child->GetValue());
}

// The string files directly in a data folder whose names begin "string".
void LoadUserStringFiles(TStringTable& table, const char* prefix) {
  const size_t prefixLength = std::char_traits<char>::length(prefix);
  std::vector<TString> names;
  TString cursor;
  while (ListFolder(TString(prefix), cursor, false)) names.push_back(cursor);
  for (const TString& name : names) {
    const TString file = name.Substring(static_cast<int>(prefixLength));
    if (file.Find("string") == 0 && name.Find(".xml") >= 0) table.Load(name);
  }
}

// The lock file in the per-user data folder that the copy playing from it
// holds (its note: where the copy's raise socket is).
constexpr const char* kDataFolderLock = "thornmere.lock";

enum class DataFolderGuard { kAlone, kShared, kLeave };

// One copy writes the players' files of a data folder: a copy that finds the
// folder's lock held by another (one whose lock folder differs, as with
// another $XDG_RUNTIME_DIR, or one started with --multiple) asks that one to
// come to the front and ends, or with --multiple runs without writing the
// players' files, which would put its view over the other's play.
DataFolderGuard GuardDataFolder(const std::string& folder, bool allowMultiple,
                                const sys::SingleInstance* guard, std::unique_ptr<sys::FileLock>* lock,
                                std::vector<TString>* earlyLines) {
  const std::string path = folder + "/" + kDataFolderLock;
  std::string why;
  switch (sys::FileLock::TryLock(path, lock, &why)) {
    case sys::FileLock::Outcome::kLocked:
      if (guard && guard->HasSocket()) (*lock)->WriteNote(guard->SocketPath());
      return DataFolderGuard::kAlone;
    case sys::FileLock::Outcome::kHeld:
      if (!allowMultiple) {
        const std::string socket = sys::FileLock::ReadNote(path);
        if (!socket.empty()) sys::SingleInstance::AskToRaiseAt(socket, 1000, nullptr);
        return DataFolderGuard::kLeave;
      }
      earlyLines->push_back(
          TString::Format("Another copy of the game plays from %s: this copy reads the players' files but "
                          "does not write them",
                          TString(folder)));
      return DataFolderGuard::kShared;
    case sys::FileLock::Outcome::kFailed:
      earlyLines->push_back(TString::Format("Data folder lock: %s; no other copy is kept out", TString(why)));
      return DataFolderGuard::kAlone;
  }
  return DataFolderGuard::kAlone;
}

}  // namespace

struct TEngine::Parts {
  sys::TLibrary testHook;
  std::unique_ptr<sys::SingleInstance> guard;
  EngineRenderHost renderHost;
  TRenderPumpDisplay pumpDisplay;
  std::unique_ptr<TWindowScript> script;
  // Held until the engine goes, after the log's last line.
  std::unique_ptr<sys::FileLock> logLock;
  // Held while this copy plays from the per-user data folder.
  std::unique_ptr<sys::FileLock> dataLock;
};

TString VersionText(const char* buildVersion) {
  int parts[4] = {0, 0, 0, 0};
  const char* p = buildVersion ? buildVersion : "";
  for (int i = 0; i < 4 && *p; ++i) {
    int value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    parts[i] = value;
    if (*p != '.') break;
    ++p;
  }
  return TString::Format("%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
}

TString DataFolderName(const TString& title) {
  TString lower = title;
  lower.MakeLower();
  return lower == TString(kInternalName) ? TString(kProductName) : title;
}

TEngine* TEngine::GetInstance() { return gEngine; }

TEngine::TEngine() : parts_(std::make_unique<Parts>()) { gEngine = this; }

TEngine::~TEngine() {
  if (gEngine == this) gEngine = nullptr;
}

IPlatformSound* TEngine::GetSoundManager() const {
  return platform_ ? platform_->GetSoundManager() : nullptr;
}

TTaskList& TEngine::GetTaskList() { return platform_->GetTaskList(); }

bool TEngine::InitSound() { return platform_ && platform_->InitSound(); }

void TEngine::InitDisplay(int width, int height, bool fullScreen) {
  if (!platform_) return;
  platform_->InitDisplay(width, height, fullScreen);
  if (!vectorDrawer_) {
    vectorDrawer_ = std::make_unique<TLkMiniVecDraw>();
    SetMiniVecDrawer(vectorDrawer_.get());
  }
  vectorDrawer_->Calibrate();
}

void TEngine::AddRestoreListener(TTask* task) { parts_->renderHost.AddRestoreListener(task); }

void TEngine::RemoveRestoreListener(TTask* task) { parts_->renderHost.RemoveRestoreListener(task); }

void TEngine::Shutdown(uint32_t uploadDeadlineMs) {
  RemoveHosts(platform_.get());
  windowManager_.reset();
  parts_->script.reset();
  platform_->GetTaskList().DeleteAll();
  SetMiniVecDrawer(nullptr);
  vectorDrawer_.reset();
  TRenderer::DestroyInstance();
  // A later start in this process (tests) begins without a pointer.
  ForgetRenderPointerPosition();
  platform_->GetEventPump().SetDisplay(nullptr);
  SetRenderHost(nullptr);
  // The handlers finish and write their files before the upload reads them.
  TGameState::Destroy();
  TPlatform* platform = platform_.get();
  // The platform's clock (the one a test gives it, too).
  class PlatformClock final : public TTimeSource {
   public:
    explicit PlatformClock(TPlatform* platform) : platform_(platform) {}
    uint32_t GetMilliseconds() const override { return platform_->GetTimer(); }

   private:
    TPlatform* platform_;
  } clock(platform);
  TExitUploadLimit limit;
  limit.clock = &clock;
  limit.sleep = [platform](uint32_t ms) { platform->Sleep(ms); };
  limit.deadlineMs = uploadDeadlineMs;
  TGameState::UploadExitStats(limit);
  ShutdownHttpWorkers();
  SetStringTable(nullptr);
  strings_.reset();
  SetFontCache(nullptr);
  if (fonts_) fonts_->Clear();
  fonts_.reset();
  assets_.reset();
  platform_.reset();
  ClearFileIndex();
  SetFileRoots(TString(), TString(), TString());
  TGameState::SetServiceHooks(nullptr);
  parts_->guard.reset();
  parts_->dataLock.reset();
}

int EngineMain(const char* commandLine, const TGameMainFunction& gameMain, const TEngineOptions& options) {
  // Every later string comparison may depend on the collation module.
  InstallLocaleCollation();
  // A write past the file-size limit fails and is reported instead of
  // ending the program at its first save.
  sys::IgnoreFileSizeSignal();
  ResetPlayerDataNotices();
  SetPlayerDataReadOnly(TString());
  TEngine engine;
  TEngine::Parts& parts = *engine.parts_;
  std::vector<TString> earlyLines;  // written once the log exists

  engine.installFolder_ = CanonicalFolder(
      options.installFolder.empty() ? std::string(GetExecutableFolder().CStr()) : options.installFolder);
  const std::string& install = engine.installFolder_;

  // 1. The test hook, only from the install folder; it may replace the line.
  const char* line = commandLine ? commandLine : "";
  std::error_code ignored;
  if (fs::exists(fs::path(install) / kTestHookLibrary, ignored)) {
    std::string why;
    if (!parts.testHook.Open(install, kTestHookLibrary, &why)) {
      earlyLines.push_back(TString::Format("Test hook %s not loaded: %s", kTestHookLibrary, TString(why)));
    } else if (auto hook = parts.testHook.FindFunction<TTestHookFunction>(kTestHookExport)) {
      hook(&line);
      if (!line) line = "";
    } else {
      earlyLines.push_back(
          TString::Format("Test hook %s has no %s; skipped", kTestHookLibrary, kTestHookExport));
      parts.testHook.Close();
    }
  }

  // 2. The switches, read before anything is built: help, the version and a
  // line that is not understood end the program here.
  const TProgramDescription& program = options.program;
  TCommandLine args;
  std::string problem;
  if (!ParseCommandLine(line, program, &args, &problem) || !CheckWorkingFolder(args, &problem)) {
    std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", program.name, problem.c_str(),
                 program.name);
    return kUsageExitStatus;
  }
  if (args.help) {
    std::fputs(CommandLineUsage(program).c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::printf("%s %s\n", program.name, VersionText(THORNMERE_VERSION).CStr());
    return 0;
  }
  if (args.hostWindow) {
    std::fprintf(stderr, "%s: -wnd= (a host window) is not supported on this system\n", program.name);
    return kHostedExitStatus;
  }
  const bool allowMultiple = args.multiple;
  const bool hostedTest = args.hostedTest;
  const bool pqMode = args.pqMode;
  const bool hosted = hostedTest;

  // The single-instance guard, before any window or file of ours exists.
  const std::string lockFolder = options.lockFolder.empty() ? DefaultLockFolder() : options.lockFolder;
  if (!allowMultiple) {
    std::string key = sys::ExecutablePath();
    if (!options.installFolder.empty() || key.empty()) key = install + "/" + kInternalName;
    std::string why;
    switch (sys::SingleInstance::Acquire(lockFolder, key, &parts.guard, &why)) {
      case sys::SingleInstance::Outcome::kOtherRunning:
        sys::SingleInstance::AskToRaise(lockFolder, key, 1000, nullptr);
        return 0;
      case sys::SingleInstance::Outcome::kUnguarded:
        std::fprintf(stderr, "%s: no single-instance lock (%s); running unguarded\n", program.name,
                     why.c_str());
        break;
      case sys::SingleInstance::Outcome::kFirst:
        if (!why.empty())
          earlyLines.push_back(TString::Format("Single instance: no socket: %s", TString(why)));
        break;
    }
  }

  // The start-up folder, then the install folder as the working folder.
  {
    std::error_code error;
    engine.startupFolder_ = TString(fs::current_path(error).string());
    fs::current_path(install, error);
    if (error) earlyLines.push_back(TString::Format("Cannot enter the install folder %s", TString(install)));
  }

  // Version block and title.
  engine.version_ = VersionText(THORNMERE_VERSION);
  engine.internalName_ = kInternalName;
  engine.title_ = GetConfig(kSettingGameName, kProductName);
  if (engine.title_.IsEmpty()) engine.title_ = GetConfig(kSettingGameName, kFallbackTitle);
  if (engine.title_.IsEmpty()) engine.title_ = kFallbackTitle;

  // The working folder switch (checked above), then the data folders. The
  // publisher names the data folders, so its value from the settings file
  // and the command line counts before they are chosen (both apply again in
  // their places below).
  if (args.hasWorkingFolder) {
    earlyLines.push_back(TString::Format("Switching current directory to: %s", TString(args.workingFolder)));
    std::error_code error;
    fs::current_path(fs::path(args.workingFolder), error);
    if (error)
      earlyLines.push_back(TString::Format("Cannot switch to %s (%s); staying", TString(args.workingFolder),
                                           TString(error.message())));
  }
  SettlePublisher(args, &earlyLines);
  engine.userFolder_ = engine.commonFolder_ = engine.desktopFolder_ = TString(install);
  bool userFolderOk = true;
  bool userFolderReadOnly = false;
  if (!hosted || pqMode) {
    const TDataFolders folders = SetupDataFolders(DataFolderName(engine.title_).CStr(), TString(install));
    engine.userFolder_ = folders.user;
    engine.commonFolder_ = folders.common;
    engine.desktopFolder_ = folders.desktop;
    userFolderOk = folders.userOk;
    userFolderReadOnly = folders.userReadOnly;
  }

  // One copy at a time writes the players' files of a data folder.
  if ((!hosted || pqMode) && !userFolderReadOnly) {
    switch (GuardDataFolder(engine.userFolder_.CStr(), allowMultiple, parts.guard.get(), &parts.dataLock,
                            &earlyLines)) {
      case DataFolderGuard::kLeave:
        std::fprintf(stderr, "%s: another copy plays from %s; it was asked to come to the front\n",
                     program.name, engine.userFolder_.CStr());
        return 0;
      case DataFolderGuard::kShared:
        SetPlayerDataReadOnly("another copy of the game plays from the same data folder");
        ReportPlayerDataProblem(TPlayerDataProblem::kOtherCopy, engine.userFolder_);
        break;
      case DataFolderGuard::kAlone: break;
    }
  }

  // The log, of a name no other running copy writes. Its lock lives beside
  // it: copies whose lock folders differ still share the data folder.
  if (!hosted || pqMode) {
    const std::string logLockFolder =
        userFolderOk && !userFolderReadOnly ? std::string(engine.userFolder_.CStr()) : lockFolder;
    const std::string logName =
        ChooseLogName(engine.userFolder_.CStr(), logLockFolder, &parts.logLock, &earlyLines);
    if (!SetLogDirectory(engine.userFolder_.CStr(), logName.c_str()))
      std::fprintf(stderr, "%s: cannot write the log in %s\n", program.name, engine.userFolder_.CStr());
    if (userFolderReadOnly) {
      std::fprintf(stderr, "%s: the per-user data folder %s cannot be written; nothing will be saved\n",
                   program.name, engine.userFolder_.CStr());
      SetPlayerDataReadOnly("the per-user data folder cannot be written");
      ReportPlayerDataProblem(TPlayerDataProblem::kFolderReadOnly, engine.userFolder_);
    } else if (!userFolderOk) {
      std::fprintf(stderr, "%s: no per-user data folder could be made; using %s\n", program.name,
                   engine.userFolder_.CStr());
      ReportPlayerDataProblem(TPlayerDataProblem::kFolderNotMade, engine.userFolder_);
    }
  }
  for (const TString& early : earlyLines) LogWrite(early);

  // The platform and its settings.
  if (options.serviceHooks)
    TGameState::SetServiceHooks(options.serviceHooks);
  else
    RegisterMetricsServices();
  TPlatformOptions platformOptions = options.platform;
  platformOptions.utf8Mode = IsEnabled(kSettingUtf8Mode);
  platformOptions.hosted = hosted;
  platformOptions.pqMode = pqMode;
  engine.platform_ = std::make_unique<TPlatform>(platformOptions);
  TPlatform* platform = engine.platform_.get();
  if (args.hasDownloadUrl) SetConfig(kSettingDownloadUrl, TString(args.downloadUrl));
  if (args.stringTest) SetConfig("stringtest", "1");
  SetConfig("utf8modeinit", GetConfig(kSettingUtf8Mode));

  engine.assets_ = std::make_unique<TAssetManager>();
  engine.strings_ = std::make_unique<TStringTable>();
  SetStringTable(engine.strings_.get());
  engine.fonts_ = std::make_unique<TFontCache>();
  SetFontCache(engine.fonts_.get());
  engine.windowManager_ = std::make_unique<TWindowManager>();
  parts.script = std::make_unique<TWindowScript>();
  engine.windowManager_->SetScript(parts.script.get());
  // Movies for the window script, close notices for open web pages.
  InstallHosts(platform);
  RegisterGameStateGlobals(parts.script->GetState());

  const TString computerId = GetComputerId();
  SetConfig(kSettingComputerId, computerId);
  SetConfig("postsettingsparam", TString::Format("?game=%s", engine.title_));
  SetConfig("postmetricsid", computerId);
  ReadSettingsFile("::assets/settings.xml");
  // The command line's settings count from here on: what start-up reads
  // below (the string tables, the sound layer, the metrics handler's
  // "foreglance" and "postmetrics") sees them. They apply once more in their
  // place below, after the engine's own values, so that they win over those
  // as well.
  for (const auto& [key, value] : args.options) SetConfig(TString(key), TString(value));
  SetFileRoots(engine.userFolder_, engine.commonFolder_, engine.desktopFolder_);
  BuildFileIndex();
  if (engine.strings_->Reload("strings.xml")) engine.windowManager_->SetTranslateLabels(true);
  LoadUserStringFiles(*engine.strings_, "user:");
  LoadUserStringFiles(*engine.strings_, "common:");
  SetConfig(kSettingBuildTag, engine.internalName_);
  LogPrintf("%s, version %s.", engine.title_, engine.version_);
  SetConfig(kSettingGameName, engine.title_);
  SetConfig(kSettingVersion, engine.version_);
  InstallSound(options.soundMaker);
  RegisterRenderAssetLoaders();
  TGameState::AddMetricsHandler();

  // The main window (or the test's message source), sound and the renderer.
  SetRenderHost(&parts.renderHost);
  if (options.messageSource) {
    platform->UseMessageSource(options.messageSource);
  } else {
    sys::WindowOptions window;
    window.title = engine.title_.CStr();
    window.visible = false;  // shown by the display set-up
    TString error;
    if (!platform->CreateMainWindow(window, &error)) {
      std::fprintf(stderr, "%s: %s\n", program.name, error.CStr());
      engine.Shutdown(0);
      return 1;
    }
  }
  if (hostedTest) SetConfig("activex", "1");
  // The system's handler of termination signals exists now: a hang-up takes
  // the same orderly way out.
  sys::TreatHangUpAsTermination();
  platform->GetEventPump().SetDisplay(&parts.pumpDisplay);
  engine.InitSound();  // without a device the sound manager says so and sounds run silent
  TRenderer::GetInstance();
  InstallTextDebugOverlay();

  SetConfig(kSettingInstallKey, TString(install));
  SetConfig("startupdir", engine.startupFolder_);
  if (args.hasCheat) SetConfig(kSettingCheatCode, TString(args.cheatCode));
  for (const auto& [key, value] : args.options) SetConfig(TString(key), TString(value));

  LoadHandlerModules(engine.GetAssetFolder());
  if (TGameState* state = TGameState::GetInstance()) {
    state->SetState("cmdline", TString(line));
    state->SetState("commondatadir", engine.commonFolder_);
    state->SetState("userdatadir", engine.userFolder_);
  }
  if (parts.guard) platform->AddTask(new RaiseRequestTask(parts.guard.get()));

  if (gameMain) gameMain(platform, line);

  engine.Shutdown(options.exitUploadDeadlineMs);
  // The last line: a log without it was cut short.
  LogPrintf("Shut down.");
  return 0;
}
