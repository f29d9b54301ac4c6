/*
 * Implements the default render host, the global pointer position and the choice of the active
 * host. The platform, asset manager and display handler are looked up at each call and not kept,
 * so the host also works before they exist, using fallback answers. GetRenderHost returns the host
 * set by SetRenderHost or else a single default object. The pointer position lives outside the
 * hosts in one atomic value, so replacing the host does not lose it.
 */
#include "engine/render/render_host.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/texture.h"
#include "engine/sys/sdl/message_box.h"
#include "engine/sys/sdl/timer.h"
#include "engine/sys/sdl/window.h"

TRenderHost::~TRenderHost() = default;

// Defined here so that the header can do without the task list type.
struct TDefaultRenderHost::Listeners {
  TTaskList list;
};

TDefaultRenderHost::TDefaultRenderHost() : listeners_(std::make_unique<Listeners>()) {}
// Has to stand after Listeners is defined, because unique_ptr needs the complete type to delete
// it.
TDefaultRenderHost::~TDefaultRenderHost() = default;

uint32_t TDefaultRenderHost::GetTimer() {
  if (TPlatform* p = TPlatform::GetInstance()) return p->GetTimer();
  return sys::TimerMilliseconds();
}

void TDefaultRenderHost::Sleep(uint32_t ms) {
  if (TPlatform* p = TPlatform::GetInstance()) {
    p->Sleep(ms);
  } else {
    sys::SleepMilliseconds(ms);
  }
}

sys::Window* TDefaultRenderHost::GetMainWindow() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->GetMainWindow() : nullptr;
}

bool TDefaultRenderHost::IsActive() {
  TPlatform* p = TPlatform::GetInstance();
  // Without a platform the program counts as active, so display code does not act as if it were in
  // the background.
  return p ? p->GetEventPump().IsAppActive() : true;
}

bool TDefaultRenderHost::IsMinimized() {
  sys::Window* w = GetMainWindow();
  return w ? w->IsMinimized() : false;
}

bool TDefaultRenderHost::IsForeground() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->IsForeground() : true;
}

bool TDefaultRenderHost::IsViewScaledToHost() {
  TPlatform* p = TPlatform::GetInstance();
  return p && p->GetViewportScale().hosted;
}

float TDefaultRenderHost::GetViewScale() {
  TPlatform* p = TPlatform::GetInstance();
  // Only the horizontal factor is reported; 1.0 leaves sizes as they are.
  return p ? p->GetViewportScale().x : 1.0f;
}

void TDefaultRenderHost::RefreshCursors() {
  if (TPlatform* p = TPlatform::GetInstance()) p->RefreshCursors();
}

void TDefaultRenderHost::InstallDefaultCursor(int hotX, int hotY) {
  if (TPlatform* p = TPlatform::GetInstance()) p->SetMouseCursor(nullptr, hotX, hotY, false);
}

void TDefaultRenderHost::GetFrameMetrics(int* cxEdge, int* cxFrame, int* cyEdge, int* cyFrame,
                                         int* cyCaption) {
  // The window manager draws the frame outside the client area here; the
  // desktop only has to hold the client area.
  *cxEdge = *cxFrame = *cyEdge = *cyFrame = *cyCaption = 0;
}

void TDefaultRenderHost::ShowMainWindow(bool fullScreen) {
  sys::Window* w = GetMainWindow();
  if (!w) return;
  w->Show();
  if (fullScreen) w->Raise();
}

void TDefaultRenderHost::SetSystemCursorVisible(bool visible) {
  if (sys::Window* w = GetMainWindow()) w->ShowSystemCursor(visible);
}

bool TDefaultRenderHost::GetMousePosition(TPoint* out) { return GetRenderPointerPosition(out); }

namespace {
// x in the high half, y in the low half; kNoPointer when unknown.
constexpr int64_t kNoPointer = INT64_MIN;
// The empty marker has the same bits as the point (INT32_MIN, 0), which therefore reads as
// unknown.
std::atomic<int64_t> gPointer{kNoPointer};
}  // namespace

// Both coordinates go into one atomic value, so a reader cannot get x from one move and y from
// another. The uint32_t cast keeps a negative y from spreading its sign bits over x: (3, -1) is
// stored as 0x00000003FFFFFFFF.
void SetRenderPointerPosition(TPoint p) { gPointer.store((int64_t(p.x) << 32) | int64_t(uint32_t(p.y))); }

void ForgetRenderPointerPosition() { gPointer.store(kNoPointer); }

bool GetRenderPointerPosition(TPoint* out) {
  // Loaded once, so that the test and both halves use the same value even if another thread stores
  // meanwhile. When the position is unknown, out is left untouched.
  int64_t v = gPointer.load();
  if (v == kNoPointer) return false;
  out->x = int32_t(v >> 32);
  out->y = int32_t(uint32_t(v & 0xFFFFFFFF));
  return true;
}

void TDefaultRenderHost::ShowMessage(const TString& text, const TString& title, TRenderMessageKind kind) {
  // Logged before the box opens, so the text is on record whatever happens to the box.
  LogPrintf("%s: %s", title, text);
  sys::MessageBoxKind k = kind == TRenderMessageKind::kError     ? sys::MessageBoxKind::kError
                          : kind == TRenderMessageKind::kWarning ? sys::MessageBoxKind::kWarning
                                                                 : sys::MessageBoxKind::kInformation;
  sys::ShowMessageBox(k, title.CStr(), text.CStr());
}

void TDefaultRenderHost::Exit(int code) {
  LogPrintf("Display: exiting with code %d", code);
  // Static objects are destroyed and exit handlers run, but the callers' local objects are not
  // destroyed. PostQuit, in contrast, returns to its caller.
  std::exit(code);
}

void TDefaultRenderHost::PostQuit(int code) {
  if (TPlatform* p = TPlatform::GetInstance()) p->PostQuit(code);
}

void TDefaultRenderHost::OutOfVideoMemory() {
  if (TDxDisplayHandler* h = TDxDisplayHandler::GetInstance()) h->OutOfVideoMemory();
}

void TDefaultRenderHost::SetDisplayRestoredPending() {
  if (TPlatform* p = TPlatform::GetInstance()) p->GetEventPump().NotifyDisplayRestored();
}

void TDefaultRenderHost::AddRestoreListener(TTask* task) { listeners_->list.AddTask(task); }
void TDefaultRenderHost::RemoveRestoreListener(TTask* task) { listeners_->list.RemoveTask(task); }
void TDefaultRenderHost::RunRestoreListeners() { listeners_->list.DoAll(0); }

// The asset manager when there is one; before it exists, the live textures.
void TDefaultRenderHost::ReleaseAllAssets() {
  if (TAssetManager* m = TAssetManager::GetInstance()) {
    m->ReleaseAll();
  } else {
    TTexture::ReleaseAllLive();
  }
}

// Chooses as ReleaseAllAssets does; the two calls cover the same assets only if the manager
// neither appears nor goes away between them.
void TDefaultRenderHost::RestoreAllAssets() {
  if (TAssetManager* m = TAssetManager::GetInstance()) {
    m->RestoreAll();
  } else {
    TTexture::RestoreAllLive();
  }
}

// Counts in the same place that release and restore work on.
int TDefaultRenderHost::AssetCount() {
  if (TAssetManager* m = TAssetManager::GetInstance()) return m->GetAssetCount();
  return TTexture::LiveCount();
}

// The leading :: picks the global function; without it the method would call itself without end.
bool TDefaultRenderHost::FileExists(const TString& name) { return ::FileExists(name); }

bool TDefaultRenderHost::ReadTextFile(const TString& name, TString* out) {
  std::string bytes;
  // On failure out keeps its old value.
  if (!FileReadAll(name, bytes)) return false;
  *out = TString(std::string_view(bytes));
  return true;
}

bool TDefaultRenderHost::WriteTextFile(const TString& name, const TString& text) {
  TFile f;
  if (!f.Open(name, kFileWriteText)) return false;
  int n = static_cast<int>(text.Length());
  // A short write counts as failure, though part of the text may already be in the file.
  return f.Write(text.CStr(), n) == n;
}

namespace {
TRenderHost* gHost = nullptr;
}

TRenderHost& GetRenderHost() {
  // Built on the first call, so it can be used from other static initializers. It keeps its
  // restore listeners while another host is set; they are not handed over.
  static TDefaultRenderHost defaultHost;
  return gHost ? *gHost : defaultHost;
}

// Only the pointer is stored, so the host must stay alive until it is replaced or reset with null.
// Unlike the pointer position this is not atomic: do not switch hosts while another thread may
// call GetRenderHost.
void SetRenderHost(TRenderHost* host) { gHost = host; }
