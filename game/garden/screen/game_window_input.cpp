// The garden screen's update, drawing and input: the timer's update, the
// hover pass, drawing under and over the windows, the pointer, the keys and
// the window messages it handles.
#include "game/garden/screen/game_window.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/message.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/effect_windows.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/framework/ui/window_hand.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/broadcasts.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/garden_cover.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/garden/screen/seedbed_layout.h"
#include "game/garden/tools/player_tools.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

// ---- update and drawing -----------------------------------------------------------------

bool cGameWindow::Update() {
  const float dtG = gameTimer_ ? gameTimer_->GetDelta() : 0.0f;
  const float dtF = effectsTimer_ ? effectsTimer_->GetDelta() : 0.0f;
  UpdateGardenEffects(dtF);
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->UpdateAmbient(dtF);
  if (cNPCManager* npc = cNPCManager::GetInstance()) npc->Update(dtG);
  if (cGameObjectManager* objects = garden::Objects()) objects->Update(dtG);
  // A dialog over the garden (a medal's, a question's) had the pointer
  // meanwhile: the hover follows the pointer, not where it was then.
  pointerWatch_.Follow(&pointer_);
  garden::LetLeavingPanelsThrough(this);
  RefreshHover();
  if (environment_) environment_->Update(dtF);
  if (scroll_.x != 0.0f || scroll_.y != 0.0f) {
    if (cWorld* world = cWorld::GetInstance()) world->ScrollBy(scroll_ * (kScrollSpeed * dtG));
  }
  ProcessQuestAvailability();
  RunPhase(dtG, dtF);
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  return true;
}

TWindow* cGameWindow::CoveringPanel() { return garden::CoveringPanel(this); }

bool cGameWindow::GardenCovered() {
  TWindow* panel = CoveringPanel();
  if (panel)
    LogPrintf("garden: \"%s\" covers the garden; the press behind it does nothing", panel->GetName());
  return panel != nullptr;
}

void cGameWindow::RefreshHover() {
  // Under a covering panel nothing of the garden is pointed at (the gates'
  // panel came up behind the quest board from a pointer resting on it), nor
  // under a button of the window tree, which takes the press there (the day's
  // button, a card's OK): the hand is the button's.
  TPoint onScreen = pointer_;
  ClientToScreen(&onScreen);
  const bool covered = CoveringPanel() || WindowButtonAt(onScreen);
  const TPoint at = covered ? TPoint(-1, -1) : pointer_;
  if (cGameObjectManager* objects = garden::Objects()) objects->OnMouseMove(at);
}

void cGameWindow::Draw() {
  cWorld* world = cWorld::GetInstance();
  if (!world) {
    LogOnce("world", TString("garden: no world to draw; the garden screen draws only its windows"));
    return;
  }
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || !renderer->Begin2d()) return;
  world->Draw();
  renderer->End2d();
}

void cGameWindow::PostDraw() {
  TWindow::PostDraw();
  static const TString& postDraw = *new TString("interface_post_draw");  // every frame: made once
  cWorld* world = cWorld::GetInstance();
  auto holder = world ? world->GetHolder(postDraw) : nullptr;
  if (!holder) return;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || !renderer->Begin2d()) return;
  holder->Draw();
  renderer->End2d();
}

// ---- input ------------------------------------------------------------------------------

bool cGameWindow::OnMouseMove(const TPoint* point) {
  const TPoint p = *point;
  scroll_.x = p.x <= 2 ? 1.0f : (p.x > 1021 ? -1.0f : 0.0f);
  scroll_.y = p.y <= 2 ? 1.0f : (p.y >= 766 ? -1.0f : 0.0f);
  pointer_ = p;
  return false;
}

bool cGameWindow::OnMouseLeave() {
  scroll_.x = pointer_.x <= 100 ? 1.0f : (pointer_.x >= 700 ? -1.0f : 0.0f);
  scroll_.y = pointer_.y <= 100 ? 1.0f : (pointer_.y >= 500 ? -1.0f : 0.0f);
  return false;
}

bool cGameWindow::OnMouseDown(const TPoint* point) {
  if (static_cast<uint32_t>(point->y) > 768u) return false;
  // The pointer is where it pressed: the next update's hover refresh stays
  // on what the press reached (the manager brings its hover to the press).
  pointer_ = *point;
  if (CoveringPanel()) return true;
  cWorld* world = cWorld::GetInstance();
  if (cGameObjectManager* objects = garden::Objects())
    objects->OnMouseDown(world ? world->ScreenToWorld(*point) : *point);
  return false;
}

bool cGameWindow::OnMouseUp(const TPoint* point) {
  if (static_cast<uint32_t>(point->y) > 768u) return false;
  if (CoveringPanel()) return true;
  cWorld* world = cWorld::GetInstance();
  if (cGameObjectManager* objects = garden::Objects())
    objects->OnMouseUp(world ? world->ScreenToWorld(*point) : *point);
  return false;
}

bool cGameWindow::OnMouseButton(const TPoint*, int button) {
  if (button == 1) {
    if (cGameObjectManager* objects = garden::Objects()) objects->CancelAction(true);
  }
  return false;
}

bool cGameWindow::OnMessage(TMessage* message) {
  if (!message) return false;
  switch (message->GetKind()) {
    case kMsgPointerLeft:
      pointer_ = TPoint(-1, -1);
      pointerWatch_.Settle();
      RefreshHover();
      OnMouseLeave();
      break;
    case kMsgCloseAsked:
      pointer_ = TPoint(-1, -1);
      pointerWatch_.Settle();
      RefreshHover();
      break;
    case kMsgDeactivated:
      // The social overlay holds the game paused already; its close lets
      // the game go on.
      if (IsFacebookOverrideActive()) break;
      pointer_ = TPoint(-1, -1);
      pointerWatch_.Settle();
      RefreshHover();
      OpenPause();
      break;
    default: break;
  }
  return false;
}

void cGameWindow::OpenPause() {
  // The garden can be left from the pause: a board hand-in whose rewards
  // are still flying lands first, so that its pay is neither lost with the
  // garden nor paid twice.
  TWindow* child = Child(cQuestMirrorWindow::kControlName);
  if (child && child->IsKindOf(cQuestMirrorWindow::GetCreator()))
    static_cast<cQuestMirrorWindow*>(child)->LandHandInNow();
  ClickChild("pause");
}

bool cGameWindow::OnKeyDown(uint8_t key, int) {
  if (key == 27) escapeDown_ = true;
  return false;
}

bool cGameWindow::OnKeyUp(uint8_t key) {
  if (key == 27) {
    const bool pressedHere = escapeDown_;
    escapeDown_ = false;
    if (pressedHere && garden::Count("pnl_sell_screen_state") == 0) OpenPause();
  }
  if (IsEnabled(TString(kSettingCheatMode)) && DebugKey(key)) {
    LogPrintf("garden: debug key %c used", static_cast<char>(key));
    garden::PlaySound("audio/sfx/main_menu/cheat.ogg");
  }
  return false;
}
