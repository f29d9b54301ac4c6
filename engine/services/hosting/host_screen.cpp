#include "engine/services/hosting/host_screen.h"

#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/ui/window_manager.h"

namespace host_screen {

bool IsCursorVisible() {
  const TPlatform* platform = TPlatform::GetInstance();
  return platform ? platform->IsCursorVisible() : true;
}

void SetCursorVisible(bool visible) {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->SetCursorVisible(visible);
}

void SetDrawingSuspended(bool on) {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->SetSuspended(on);
}

void SetEmbeddedInput(bool on) {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->SetInputBlocked(on);
}

void GiveScreenBack() {
  TDxDisplayHandler* display = TDxDisplayHandler::GetInstance();
  if (display) display->ResetCursor();
  // The next frame repaints the whole game; with drawing resumed there is no
  // separate surface to clear first.
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  if (display) display->ResetCursor();
}

}  // namespace host_screen
