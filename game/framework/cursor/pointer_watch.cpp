/*
 * Remembers the cursor position between calls so that only a change is passed on.
 */
#include "game/framework/cursor/pointer_watch.h"

#include "game/framework/cursor/cursor_manager.h"

void cPointerWatch::Follow(TPoint* pointer) {
  const cCursorManager* cursor = cCursorManager::FindInstance();
  if (!cursor) return;
  const TPoint at = cursor->GetMousePosition();
  // Until a position has been recorded there is nothing to compare with, so the first call only
  // stores.
  if (seen_ && (at.x != last_.x || at.y != last_.y)) *pointer = at;
  last_ = at;
  seen_ = true;
}

void cPointerWatch::Settle() {
  if (const cCursorManager* cursor = cCursorManager::FindInstance()) {
    last_ = cursor->GetMousePosition();
    seen_ = true;
  }
}
