#include "game/garden/actions/action.h"

#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/objects/game_object.h"

bool cActBypass::OnObjectEvent(cGameObject* object, int event) {
  if (object && object->HasActionTag(name_)) object->OnAction(name_, event);
  return true;
}

cActPersistent::cActPersistent(const TString& name) : name_(name) {
  // A click mode takes over from a tool: the tool's picture leaves the cursor.
  if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->SetActionCursor(TString());
}

bool cActPersistent::OnObjectEvent(cGameObject* object, int event) {
  if (object) object->OnAction(name_, event);
  return true;
}
