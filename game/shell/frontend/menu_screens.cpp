#include "game/shell/frontend/menu_screens.h"

#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/task.h"
#include "engine/files/file_index.h"
#include "engine/script/binding.h"
#include "engine/ui/string_table.h"
#include "engine/ui/text_graphic.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/game_messages.h"
#include "game/framework/ui/message_listener.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"

namespace {

cMenuPlayers gPlayers;

constexpr int kScreenTick = 10;  // ms between a screen's updates

// The trophy variables the T key sets, in this order.
constexpr const char* kAllTrophies[] = {
    "trophy_garden_gold1", "trophy_garden_gold2", "trophy_garden_gold3", "trophy_garden_gold4",
    "trophy_garden_gold5", "trophy_5day_plant",   "trophy_20day_plant",  "trophy_5potions",
    "trophy_50potions",    "trophy_250potions",   "trophy_800potions",   "trophy_50pests",
    "trophy_250pests",     "trophy_1000pests",    "trophy_100buds",      "trophy_300buds",
    "trophy_1000buds",     "trophy_100coins",     "trophy_500coins",     "trophy_1000coins",
    "trophy_total_coins",
};

TString GardenVariable(int garden) { return TString::Format("garden_%d_progress", garden); }

void PlayCheatSound() {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(TMainMenu::kCheatSound));
}

void RequestRedraw() {
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
}

void ProcessObjectCommands() {
  if (cGameObjectManager* objects = cGameObjectManager::GetInstance()) objects->GM_ProcessGOActions();
}

// The label's text with the player's name in place of its first argument,
// the name as it stands: passed to the table as an argument, a name that
// begins with "%" would be read as an escape (another label's text, or
// the missing-text marker) and an empty one as no argument at all. The
// table fills a marker that no text holds, and the name replaces it, its
// layout codes (backslashes, angle brackets) escaped so that the text
// window draws them as typed.
TString WithPlayerName(TStringTable* strings, const char* label, const TString& typed) {
  static constexpr char kMarker[] = "\x01";
  const TString marker(kMarker);
  const TString filled = strings->Lookup(TString(label), 1, &marker);
  const TString player = EscapeTextMarkup(typed);
  std::string text;
  const std::string_view from(filled.CStr(), filled.Length());
  for (size_t at = 0;;) {
    const size_t found = from.find(kMarker[0], at);
    text.append(from.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at));
    if (found == std::string_view::npos) break;
    text.append(player.CStr(), player.Length());
    at = found + 1;
  }
  return TString(text.data(), static_cast<int>(text.size()));
}

// The text child of that name, or null (logged when the name is taken by
// another kind of window).
TText* TextChild(TWindow* parent, const char* name) {
  TWindow* child = parent->FindChild(TString(name), -1);
  if (!child) return nullptr;
  TText* text = child->CastToText();
  if (!text) LogPrintf("%s: \"%s\" is no text window; left as it is", parent->ClassName(), name);
  return text;
}

}  // namespace

void SetMenuPlayers(cMenuPlayers players) { gPlayers = std::move(players); }

// ---- trail request ----------------------------------------------------------------

cTrailRequest::cTrailRequest() {
  if (cCursorManager* cursor = cCursorManager::FindInstance()) {
    cursor->CR_ShowEffect();
    manager_ = cursor;
  }
}

cTrailRequest::~cTrailRequest() {
  cCursorManager* cursor = cCursorManager::FindInstance();
  if (cursor && cursor == manager_) cursor->CR_HideEffect();
}

class cPointerLeftWatch::Listener : public cMessageListener {
 public:
  explicit Listener(TWindow* screen) : screen_(screen) {}

  bool OnMessage(TMessage* message) override {
    if (!message || message->GetKind() != kMsgPointerLeftWindow) return false;
    TWindowManager* windows = TWindowManager::GetInstance();
    const TWindow* own = screen_->GetModalParent();
    if (!windows || !own || windows->GetTopModal() != own) return false;
    // No object lies outside the screen: whatever is hovered is left.
    if (cGameObjectManager* objects = garden::Objects()) objects->OnMouseMove(TPoint(-1, -1));
    return false;
  }

 private:
  TWindow* screen_;
};

cPointerLeftWatch::cPointerLeftWatch(TWindow* screen) : listener_(std::make_unique<Listener>(screen)) {}
cPointerLeftWatch::~cPointerLeftWatch() = default;

void RemoveGardenScreen() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* root = windows ? windows->GetRootWindow() : nullptr;
  TWindow* garden = root ? root->FindChild(TString("GameWindow"), -1) : nullptr;
  if (!garden || garden == root) return;
  // Destroy unlinks it, stops its timer and makes the manager forget it.
  TWindow::Destroy(garden);
}

// ---- main menu --------------------------------------------------------------------

TMainMenu::TMainMenu() {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayMenuMusic();
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  if (lua_State* L = script ? script->GetState() : nullptr) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("SetWelcomeName", this, &TMainMenu::SetWelcomeName);
  }
  if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->SetCursorAllowed(true);
}

TMainMenu::~TMainMenu() { bindings_.reset(); }

TWindow* TMainMenu::Creator() { return new TMainMenu(); }

void TMainMenu::PostCreate(TWindowStyle* style) {
  RemoveGardenScreen();
  SetWelcomeName();
  TWindow::PostCreate(style);
  if (!FileExists(TString("xsell/xsell.xml"))) {
    if (TWindow* more = FindChild(TString("moregames"), -1)) more->SetVisible(false);
  }
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->SetFocus(this);
  // Its picture buttons take the pointer from the first frame on, before
  // the first tick applies the queue.
  ProcessObjectCommands();
  SetTimer(kScreenTick, true, true, false);
  // Pausing the interface's panels freezes the menu's updates.
  cTimerManager* timers = cTimerManager::FindInstance();
  cTimer* panels = timers ? timers->GetTimer(TString("panels"), TString("UI")) : nullptr;
  if (TWindowAnim* task = GetExistingAnimTask(); task && panels) task->SetClock(panels->GetClock());
}

void TMainMenu::SetWelcomeName() {
  const int players = gPlayers.count ? gPlayers.count() : 0;
  TWindow* change = FindChild(TString("changeplayer"), -1);
  if (players <= 0) {
    for (const char* name : {"welcome", "shadow_welcome"}) {
      if (TText* text = TextChild(this, name)) text->SetVisible(false);
    }
    if (change) change->SetVisible(false);
    return;
  }
  const TString player = gPlayers.currentName ? gPlayers.currentName() : TString();
  TStringTable* strings = GetStringTable();
  const TString greeting = strings ? WithPlayerName(strings, "welcome", player) : EscapeTextMarkup(player);
  for (const char* name : {"welcome", "shadow_welcome"}) {
    if (TText* text = TextChild(this, name)) {
      text->SetText(greeting);
      text->SetVisible(true);
    }
  }
  if (change) change->SetVisible(true);
}

bool TMainMenu::Update() {
  ProcessObjectCommands();
  RequestRedraw();
  return true;
}

bool TMainMenu::OnMouseDown(const TPoint* point) {
  if (cGameObjectManager* objects = garden::Objects(); objects && point) objects->OnMouseDown(*point);
  return false;
}

bool TMainMenu::OnMouseUp(const TPoint* point) {
  if (cGameObjectManager* objects = garden::Objects(); objects && point) objects->OnMouseUp(*point);
  return false;
}

bool TMainMenu::OnMouseMove(const TPoint* point) {
  if (cGameObjectManager* objects = garden::Objects(); objects && point) objects->OnMouseMove(*point);
  return false;
}

bool TMainMenu::OnKeyUp(uint8_t key) {
  if (!IsEnabled(TString("cheatmode"))) return false;
  switch (key) {
    case 'O':
    case 'Z': {
      const int progress = key == 'O' ? 1 : 2;
      for (int garden = 1; garden <= cMap::kGardens; ++garden)
        garden::SetCount(GardenVariable(garden), progress);
      garden::SetCount(TString("curr_garden"), cMap::kGardens);
      PlayCheatSound();
      break;
    }
    case 'R':
      if (cResourceManager* resources = cResourceManager::FindInstance()) resources->ReloadAssets();
      PlayCheatSound();
      break;
    case 'T':
      for (const char* trophy : kAllTrophies) garden::SetCount(TString(trophy), 1);
      break;
    default: break;
  }
  return false;
}

// ---- world map --------------------------------------------------------------------

cMap::cMap() = default;
cMap::~cMap() = default;

TWindow* cMap::Creator() { return new cMap(); }

cButtonVisual* cMap::GetWorldButton(int garden) {
  if (garden < 1 || garden > kGardens) return nullptr;
  const TString name = TString::Format("btn_world_%d", garden);
  TWindow* child = FindChild(name, -1);
  auto* button = dynamic_cast<cButtonVisual*>(child);
  if (child && !button) LogPrintf("Map %s: \"%s\" is no picture button; skipped", GetName(), name);
  return button;
}

void cMap::PostCreate(TWindowStyle* style) {
  RemoveGardenScreen();
  TWindow::PostCreate(style);
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayMapMusic();
  if (cHintManager* hints = cHintManager::FindInstance()) hints->DetachHints();
  cContextManager* vars = cContextManager::GetInstance();
  for (int garden = 1; garden <= kGardens; ++garden) {
    cButtonVisual* button = GetWorldButton(garden);
    if (!button) {
      LogPrintf("Map %s: no world button %d; skipped", GetName(), garden);
      continue;
    }
    if (!vars || vars->GetCount(GardenVariable(garden)) != 2) continue;
    const TString normal = TString::Format("map/w%d_u", garden);
    const TString active = TString::Format("map/w%d_u_a", garden);
    button->SetNormalTexture(normal);
    button->SetOverTexture(active);
    button->SetPushTexture(active);
  }
  firstUpdatePending_ = true;
  if (vars) vars->NotifyAll();
  // The gardens' buttons take the pointer from the first frame on, before
  // the first tick applies the queue.
  ProcessObjectCommands();
  SetTimer(kScreenTick, true, true, false);
}

bool cMap::Update() {
  if (firstUpdatePending_) {
    firstUpdatePending_ = false;
    cContextManager* vars = cContextManager::GetInstance();
    if (!vars) return true;
    const int from = vars->GetCount(TString("curr_garden"));
    vars->SetItemCount(TString("curr_garden"), 0);
    if (from >= 1 && from <= kGardens) {
      if (cButtonVisual* button = GetWorldButton(from)) button->RunOnClick();
    }
    return true;
  }
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* top = windows ? windows->GetTopModal() : nullptr;
  if (quitResetPending_ && top && GetParent() && top->GetName() == GetParent()->GetName()) {
    quitResetPending_ = false;
    if (TWindowScript* script = windows->GetScript())
      script->DoLuaString(TString("kQuitConfirmShowed = false;"));
  }
  ProcessObjectCommands();
  RequestRedraw();
  return true;
}

bool cMap::OnMouseDown(const TPoint* point) {
  if (cGameObjectManager* objects = garden::Objects(); objects && point) objects->OnMouseDown(*point);
  return false;
}

bool cMap::OnMouseUp(const TPoint* point) {
  cGameObjectManager* objects = garden::Objects();
  if (!objects || !point) return false;
  objects->OnMouseUp(*point);
  // A press that opened a dialog over the map (a garden's panel) took the
  // pointer off the button: it is let go now, so that it shows its plain
  // picture under the dialog and lights again when the pointer comes back.
  TWindowManager* windows = TWindowManager::GetInstance();
  if (windows && windows->GetTopModal() != GetModalParent()) objects->OnMouseMove(TPoint(-1, -1));
  return false;
}

bool cMap::OnMouseMove(const TPoint* point) {
  if (cGameObjectManager* objects = garden::Objects(); objects && point) objects->OnMouseMove(*point);
  return false;
}

// ---- trophy room ------------------------------------------------------------------

cScreenTrophy::cScreenTrophy() {
  if (cGameObjectManager* objects = garden::Objects())
    objects->StartAction(new cActPersistent(TString(kActionName)));
}

cScreenTrophy::~cScreenTrophy() = default;

TWindow* cScreenTrophy::Creator() { return new cScreenTrophy(); }

void cScreenTrophy::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (cContextManager* vars = cContextManager::GetInstance()) vars->NotifyAll();
  // The trophies take the pointer from the first frame on.
  ProcessObjectCommands();
  SetTimer(kScreenTick, true, true, false);
}

bool cScreenTrophy::Update() {
  ProcessObjectCommands();
  RequestRedraw();
  return true;
}

bool cScreenTrophy::OnMouseMove(const TPoint* point) {
  if (cGameObjectManager* objects = garden::Objects(); objects && point) objects->OnMouseMove(*point);
  return false;
}
