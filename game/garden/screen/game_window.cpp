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
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/broadcasts.h"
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

namespace {

// What the planted flowers count while they live. A snapshot taken while
// they lived (the day's, a quest's checkpoint) holds these too; the flowers
// planted again from the beds count themselves anew, so the garden starts
// them at 0.
constexpr const char* kLivePlantCounts[] = {"plant_count",
                                            "planted_camomile",
                                            "planted_cornflower",
                                            "planted_rose",
                                            "planted_butterfly_plant",
                                            "planted_fertilizer_plant",
                                            "planted_magnet_plant",
                                            "planted_water_plant",
                                            "planted_might_plant",
                                            "planted_camomile_lvl_2",
                                            "planted_cornflower_lvl_2",
                                            "planted_rose_lvl_2",
                                            "planted_rose_lvl_3"};

// Garden screens alive now: the first makes what lives with the garden, the
// last frees it.
int gLiveScreens = 0;

// The pool that steps the screen's spell and button effects on the effects
// timer's clock (pausing the game freezes them).
const char* const kEffectPool = "garden_screen";

// The script globals the screen binds, in binding order ("CreateScreenshot"
// is bound last, after everything else exists).
const char* const kGlobals[] = {"StartDay",
                                "ProcessQuestAvailability",
                                "StartRemoveWeed",
                                "StartSellFlower",
                                "StartPlantFlower",
                                "StartBuyPotion",
                                "MagicPotionCollectHarvest",
                                "MagicPotionFreezeBugs",
                                "MagicPotionWaterFlowers",
                                "SeedbedOnEnter",
                                "SeedbedOnExit",
                                "GetCurrGardenPath",
                                "GetCurrGardenString",
                                "IsDay",
                                "Dump",
                                "GenerateBug",
                                "MakeSunShine",
                                "SetAllowQuestInfo",
                                "ResetShopStarted"};

cContextManager* Vars() { return cContextManager::GetInstance(); }

int Count(const TString& name) {
  cContextManager* vars = Vars();
  return vars ? vars->GetCount(name) : 0;
}
int Count(const char* name) { return Count(TString(name)); }

void Set(const TString& name, int value) {
  if (cContextManager* vars = Vars()) vars->SetItemCount(name, value);
}
void Set(const char* name, int value) { Set(TString(name), value); }

void Supply(const TString& name, int amount) {
  if (cContextManager* vars = Vars()) vars->SupplyItem(name, amount);
}
void Supply(const char* name, int amount) { Supply(TString(name), amount); }

void Remove(const char* name, int amount) {
  if (cContextManager* vars = Vars()) vars->RemoveItem(TString(name), amount);
}

void PlaySound(const char* name) {
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(TString(name));
}

cGameObjectManager* Objects() { return cGameObjectManager::GetInstance(); }

std::shared_ptr<cSpriteHolder> Holder(const char* name) {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(TString(name)) : nullptr;
}

void AddToHolder(const char* name, const std::shared_ptr<TSprite>& sprite) {
  if (!sprite) return;
  if (auto holder = Holder(name)) holder->AddSprite(sprite);
}

std::shared_ptr<TFxSprite> MakeEffect(const char* file, cTimer* clockSource) {
  std::shared_ptr<TFxSprite> effect = TFxSprite::Create(1000, TString(file), TString(kEffectPool));
  if (TFxSpriteAnimTask* pool = GetFXPool(TString(kEffectPool)); pool && clockSource)
    pool->SetClock(clockSource->GetClock());
  return effect;
}

void PlaceEmitter(const std::shared_ptr<TFxSprite>& effect, TVec2 at) {
  if (!effect) return;
  effect->locus.value = at;
  effect->locusPinned = true;
}

TWindowManager* Windows() { return TWindowManager::GetInstance(); }

}  // namespace

// ---- construction ----------------------------------------------------------------------

TWindow* cGameWindow::Creator() { return new cGameWindow(); }

int cGameWindow::GetLiveCount() { return gLiveScreens; }

cGameWindow::cGameWindow() {
  const bool first = gLiveScreens++ == 0;
  // A click anywhere in the garden keeps the keys with the garden (its
  // modal window would take them otherwise): the pause and debug keys.
  SetInternalFlags(kWindowFocusOnClick);
  BindScriptFunctions();
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayShopMusic();
  if (cTimerManager* timers = cTimerManager::FindInstance()) {
    gameTimer_ = timers->GetTimer(TString("game"), TString("game"));
    effectsTimer_ = timers->GetTimer(TString("effects"), TString("game"));
  }
  background_ = cSpriteExt::Create(1);
  background_->SetPosition(512.0f, 384.0f);
  AddToHolder("back", background_);

  dial_ = cAnimatedSpriteExt::Create(2);
  dial_->SetAnimatedTexture(TString("interface/game/timer/timer"));
  arrow_ = cSpriteExt::CreateTextured(3, TString("interface/game/timer/arrow"));

  sellSparkle_ = MakeEffect("fx/fx_sell_button.lua", effectsTimer_);
  harvestSpell_ = MakeEffect("fx/spells/harvest.lua", effectsTimer_);
  waterSpell_ = MakeEffect("fx/spells/water.lua", effectsTimer_);
  bugsSpell_ = MakeEffect("fx/spells/bugs.lua", effectsTimer_);
  for (const auto& spell : {harvestSpell_, waterSpell_, bugsSpell_})
    PlaceEmitter(spell, TVec2(512.0f, 384.0f));
  bugsSpell_->Deactivate();
  waterSpell_->Deactivate();
  harvestSpell_->Deactivate();

  AddToHolder("interface_post_draw", dial_);
  AddToHolder("interface_post_draw", arrow_);
  AddToHolder("terrain", sellSparkle_);
  AddToHolder("interface", harvestSpell_);
  AddToHolder("interface", waterSpell_);
  AddToHolder("interface", bugsSpell_);

  if (first) {
    cNPCManager::Create();
    cTrophyManager::Create();
  }
  bugManager_ = cBugManager::Create(this);

  if (bindings_) bindings_->Bind("CreateScreenshot", this, &cGameWindow::CreateScreenshot);
}

void cGameWindow::BindScriptFunctions() {
  TWindowManager* windows = Windows();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  TLuaBindingScope& b = *bindings_;
  b.Bind(kGlobals[0], this, &cGameWindow::StartDay);
  b.Bind(kGlobals[1], this, &cGameWindow::ProcessQuestAvailability);
  b.Bind(kGlobals[2], this, &cGameWindow::StartRemoveWeed);
  b.Bind(kGlobals[3], this, &cGameWindow::StartSellFlower);
  b.Bind(kGlobals[4], this, &cGameWindow::StartPlantFlower);
  b.Bind(kGlobals[5], this, &cGameWindow::StartBuyPotion);
  b.Bind(kGlobals[6], this, &cGameWindow::MagicPotionCollectHarvest);
  b.Bind(kGlobals[7], this, &cGameWindow::MagicPotionFreezeBugs);
  b.Bind(kGlobals[8], this, &cGameWindow::MagicPotionWaterFlowers);
  b.Bind(kGlobals[9], this, &cGameWindow::SeedbedOnEnter);
  b.Bind(kGlobals[10], this, &cGameWindow::SeedbedOnExit);
  b.Bind(kGlobals[11], this, &cGameWindow::GetCurrGardenPath);
  b.Bind(kGlobals[12], this, &cGameWindow::GetCurrGardenString);
  b.Bind(kGlobals[13], this, &cGameWindow::IsDay);
  b.Bind(kGlobals[14], this, &cGameWindow::Dump);
  b.Bind(kGlobals[15], this, &cGameWindow::GenerateBug);
  b.Bind(kGlobals[16], this, &cGameWindow::MakeSunShine);
  b.Bind(kGlobals[17], this, &cGameWindow::SetAllowQuestInfo);
  b.Bind(kGlobals[18], this, &cGameWindow::ResetShopStarted);
}

void cGameWindow::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  onCreate_ = style->GetFunction("on_create");
  if (cNPCManager* npc = cNPCManager::GetInstance()) npc->Load(style->GetString("npc_config", TString()));

  const TPoint timer = ParsePoint(style->GetString("timer_position", TString()), TPoint(0, 0));
  arrow_->SetPositionPoint(timer);
  dial_->SetPositionPoint(timer);
  const TVec2 sparkle = ParseVec2(style->GetString("sell_particle_position", TString()));
  PlaceEmitter(sellSparkle_, sparkle);
  environment_ = std::make_unique<cGardenEnvironment>(style->GetString("config_environment", TString()));
  RequiredChild("sell_flowers");
  RequiredChild("pic_sell_flowers");

  const int garden = Count("curr_garden");
  if (cContextManager* vars = Vars()) {
    vars->AddListener(TString("bud_collected"), this);
    listening_ = true;
  }
  progressName_ = TString::Format("garden_%d_progress", garden);

  if (cContextManager* vars = Vars()) {
    vars->SetNotify(false);
    entry_ = EnterGardenState(*vars);
  }
  // A snapshot may hold the count of a day's pests (a quest handed in mid-day
  // stores one); no pest comes back with it.
  Set("bug_count", 0);
  Set("day_money", Count("money_total"));
  fountain_ = garden_makers::MakeFountain(style->GetString("config_fountain", TString()));
  storage_ = garden_makers::MakeStorage(style->GetString("config_storage", TString()));
  barrel_ = garden_makers::MakeWaterBarrel(style->GetString("config_water_barrel", TString()));
  magic_ = garden_makers::MakeMagicObject(style->GetString("config_magic_object", TString()));
  gates_ = garden_makers::MakeGates(style->GetString("config_garden_gates", TString()));
  if (cContextManager* vars = Vars()) vars->SetNotify(true);
  Set("loading_flag", 1);

  if (cContextManager* vars = Vars()) {
    vars->SetNotify(false);
    // Only the game-state ones are in snapshots.
    const std::vector<TString>& saved = vars->GetGameStateNames();
    for (const char* name : kLivePlantCounts)
      if (std::find(saved.begin(), saved.end(), TString(name)) != saved.end())
        vars->SetItemCount(TString(name), 0);
    vars->SetNotify(true);
  }
  BuildSeedbeds(style->GetString("config_seedbed", TString()));
  for (std::size_t i = 0; i < beds_.size(); ++i)
    if (Count(TString::Format("seedbed_%d_digged", static_cast<int>(i + 1))) == 1)
      beds_[i]->OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
  Replant(style);

  if (cGameObjectManager* objects = Objects()) objects->BroadcastAction(new cActBypass(TString("EndDay")));
  background_->SetTextureByName(style->GetString("tex_background", TString()));

  const int levelTime = Count("level_time");
  dayTimer_.SetSingle(static_cast<float>(levelTime));
  dial_->SetSequence(TString("timer"), static_cast<float>(levelTime));

  SetTimer(kUpdatePeriodMs, true, true, false);
  if (TWindowAnim* task = GetExistingAnimTask(); task && effectsTimer_)
    task->SetClock(effectsTimer_->GetClock());
  // The manager hands the previous focus window to OnSetFocus. The garden's
  // modal window remembers it too, so that the keys come back to the garden
  // when a dialog over it (a medal, the pause) closes.
  if (TWindowManager* windows = Windows()) windows->SetFocus(this);
  if (TModalWindow* modal = GetModalParent()) modal->SetFocus(this);
  if (bugManager_) {
    std::vector<cPlantBed*> beds;
    for (const auto& bed : beds_) beds.push_back(bed.get());
    bugManager_->SetBeds(beds);
  }
  cControlCommands::ShowControl(TString("start_day"));

  if (TWindowManager* windows = Windows(); windows && windows->GetRootWindow()) {
    TWindow* rays = windows->GetRootWindow()->FindChild(TString("light_rays_fx"), -1);
    if (rays && rays->IsKindOf(cWndFxSprite::GetCreator()))
      lightRaysAlpha_ = static_cast<cWndFxSprite*>(rays)->GetFloatParam(TString("dTotalAlpha"));
  }

  // The night: an overlay whose alpha and size follow the garden's night curve.
  std::shared_ptr<const cBezierFunctionSet> nights;
  if (cResourceManager* resources = cResourceManager::FindInstance())
    nights = resources->FindCurveSetHandle(TString::Format("curves/night_%d.xml", garden));
  nightCurve_ = std::make_unique<cBezierDrawParams>(nights, TString("night"));
  if (nights) {
    const float end = nights->GetCurveEnd(TString("night"));
    // A set without the curve answers a far negative end: no night.
    nightLength_ = std::isfinite(end) && end > 0.0f ? end : 0.0f;
  }
  nightSprite_ = cSpriteExt::CreateTextured(-2, TString::Format("game/garden_%d/night", garden));
  nightSprite_->SetPosition(512.0f, 384.0f);
  nightCurve_->Start(false, false);
  ApplyNightCurve();
  AddToHolder("night", nightSprite_);

  ruledSpriteName_ = style->GetString("ruled_sprite", TString());
  if (!ruledSpriteName_.IsEmpty()) {
    ruledSprite_ = environment_->GetSpriteByHandle(ruledSpriteName_);
    if (!ruledSprite_)
      LogOnce("ruled",
              TString::Format("garden: the environment has no sprite \"%s\" to light", ruledSpriteName_));
  }
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->StartAmbient(garden - 1);
  dial_->SetVisible(false);
  arrow_->SetVisible(false);

  if (cHintManager* hints = cHintManager::FindInstance()) hints->AttachHints();
  // Every garden builds its quests anew (a garden that replaces another
  // drops the old one's).
  cQuestManager::Destroy();
  if (cQuestManager* quests = cQuestManager::Create()) {
    const TString questSet = style->GetString("quest_set", TString());
    if (questSet.IsEmpty())
      LogOnce("quests", TString("garden: the style names no \"quest_set\"; the garden has no quests"));
    else
      quests->LoadQuests(questSet);
  }
  ProcessQuestAvailability();
  if (cContextManager* vars = Vars()) vars->NotifyAll();
  Set("loading_flag", 0);
  if (auto back = Holder("back")) back->RenderMerged();
}

void cGameWindow::BuildSeedbeds(const TString& layout) {
  const cIniFile* ini = nullptr;
  if (!layout.IsEmpty()) {
    if (cResourceManager* resources = cResourceManager::GetInstance()) ini = &resources->GetIniFile(layout);
  }
  const std::vector<cSeedbedPlace> places = ReadSeedbedLayout(ini, layout);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    std::unique_ptr<cPlantBed> bed = garden_makers::MakeBed(layout, number);
    if (!bed) break;
    bed->PlaceAt(places[i].position);
    bed->LoadBedPaths(places[i].name);
    if (number == 5) bed->AddActionTag(TString("ActHintCamomilePlant_1"));
    if (number == 8) bed->AddActionTag(TString("ActHintDig"));
    beds_.push_back(std::move(bed));
  }
}

void cGameWindow::Replant(TWindowStyle* style) {
  const int welcome = Count("hint_group_welcome");
  Set("hint_group_welcome", 2);
  for (std::size_t i = 0; i < beds_.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const int kind = Count(TString::Format("flower_%d", number));
    if (kind == 0) continue;
    cPlantBed& bed = *beds_[i];
    bed.PlantFlower(style->GetString(TString::Format("config_plant_%d", kind).CStr(), TString()), true);
    cProductivePlant* plant = bed.GetCurrentPlant();
    if (!plant) {
      LogOnce("replant",
              TString::Format("garden: bed %d made no plant of kind %d; it stays empty", number, kind));
      continue;
    }
    const int level = Count(TString::Format("flower_%d_level", number));
    if (level >= 2) plant->LevelUp();
    if (level == 3) plant->LevelUp();
    if (entry_.restored) {
      const float water = static_cast<float>(Count(TString::Format("flower_%d_water", number)));
      if (water > 1.0f) plant->SetWaterTime(water);
    }
  }
  Set("hint_group_welcome", welcome);
}

// ---- teardown ---------------------------------------------------------------------------

cGameWindow::~cGameWindow() {
  // The children and the timer go first: nothing of theirs may reach the
  // garden while it is taken apart.
  PrepareDestruction();
  DestroyChildren();
  StoreAndFree();
}

void cGameWindow::LogGardenScore(int score) {
  if (cProfileManager* profiles = cProfileManager::GetInstance())
    profiles->LogHighScore(score, false, false);
  else
    LogOnce("hiscore", TString("garden: no player profiles; the garden's score is not logged"));
  if (TGameState* state = TGameState::GetInstance()) state->SetStateInt(TString("LastGameHiScore"), score);
}

void cGameWindow::RemoveFromHolder(const char* holder, const std::shared_ptr<TSprite>& sprite) {
  if (!sprite) return;
  if (auto h = Holder(holder)) h->RemoveSprite(sprite);
}

void cGameWindow::StoreAndFree() {
  const bool last = --gLiveScreens == 0;
  // A garden closed in the middle of its day: its timed tools and cursor
  // effects run out as at the day's end, while the beds and pests they may
  // reach still live, so that no poisoned cursor outlives the garden.
  if (phase_ == kDay)
    if (cGameObjectManager* objects = Objects()) objects->Update(kDayOverRunOut);
  // The hints go with the last garden (a garden that replaces this one has
  // attached them already).
  if (last) {
    if (cHintManager* hints = cHintManager::FindInstance()) hints->DetachHints();
  }
  cContextManager* vars = Vars();
  if (vars && listening_) vars->RemoveListener(TString("bud_collected"), this);
  for (std::size_t i = 0; i < beds_.size(); ++i) beds_[i]->SaveState(static_cast<int>(i + 1));
  Set("pnl_shop_state", 0);
  // A garden left before its end still enters the local table with what it
  // scored so far.
  if (const int score = Count("highscore"); score != 0) LogGardenScore(score);
  if (vars) LeaveGardenState(*vars, phase_, [this] { Dump(); });

  if (cWorld::GetInstance()) {
    RemoveFromHolder("back", background_);
    RemoveFromHolder("interface_post_draw", dial_);
    RemoveFromHolder("interface_post_draw", arrow_);
    RemoveFromHolder("terrain", sellSparkle_);
    RemoveFromHolder("interface", harvestSpell_);
    RemoveFromHolder("interface", waterSpell_);
    RemoveFromHolder("interface", bugsSpell_);
    RemoveFromHolder("night", nightSprite_);
  }
  nightCurve_.reset();
  beds_.clear();
  ClearPests();
  fountain_.reset();
  storage_.reset();
  barrel_.reset();
  magic_.reset();
  gates_.reset();
  environment_.reset();

  if (last) {
    DeleteGardenEffects();
    cQuestManager::Destroy();
    cNPCManager::Destroy();
    cTrophyManager::Destroy();
  }
  bugManager_.reset();
  if (last) {
    if (cAudioManager* audio = cAudioManager::GetInstance()) audio->StopAmbient();
  }
  if (bindings_) bindings_->Unbind();
  if (last && bindings_) {
    // Globals of the tools and of the scripts, cleared with the last garden.
    if (lua_State* L = bindings_->GetState()) {
      for (const char* name : {"SellPlant", "StartShopAction"}) {
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_rawset(L, LUA_GLOBALSINDEX);
      }
    }
  }
  bindings_.reset();
}

void cGameWindow::ClearPests() {
  pests_.clear();
  Set("bug_count", 0);
}

// ---- children ---------------------------------------------------------------------------

TWindow* cGameWindow::Child(const char* name) { return FindChild(TString(name), -1); }

TWindow* cGameWindow::RequiredChild(const char* name) {
  TWindow* child = Child(name);
  if (!child)
    LogOnce(name, TString::Format("garden: the garden screen has no child \"%s\"; it is skipped", name));
  return child;
}

void cGameWindow::LogOnce(const std::string& key, const TString& text) {
  if (logged_.insert(key).second) LogWrite(text);
}

void cGameWindow::ClickChild(const char* name) {
  TWindow* child = RequiredChild(name);
  cButtonVisual* button = child ? ToButtonVisual(child) : nullptr;
  if (child && !button)
    LogOnce(std::string(name) + " kind",
            TString::Format(
                "garden: the garden screen's child \"%s\" is no picture button; it is not clicked", name));
  if (button) button->RunOnClick();
}

// ---- the day cycle ----------------------------------------------------------------------

void cGameWindow::ShowChild(const char* name, bool visible) {
  TWindow* child = Child(name);
  if (!child) return;
  if (cBitmapVisual* picture = ToBitmapVisual(child))
    picture->SetVisible(visible);
  else
    child->SetVisible(visible);
}

void cGameWindow::CloseQuestBoard() {
  TWindow* child = Child(cQuestMirrorWindow::kControlName);
  if (!child || !child->IsKindOf(cQuestMirrorWindow::GetCreator())) return;
  auto* board = static_cast<cQuestMirrorWindow*>(child);
  const int state = board->GetState();
  if (state != cControl::kShowing && state != cControl::kShowed) return;
  // A quest being handed in keeps the board until the reward has flown and
  // the quest's command has run: closing it then would leave the quest
  // unfinished.
  if (board->IsHandInPending() || board->IsJustCompleted()) return;
  // Straight to the control: the day may start under another screen.
  TMessage hide(kControlForceHide, TString(cQuestMirrorWindow::kControlName), nullptr);
  board->cControl::HandleMessage(&hide);
}

void cGameWindow::StartDay() {
  cContextManager* vars = Vars();
  // The shop's hint steps aside for the day.
  if (cHintManager* hints = cHintManager::FindInstance()) hints->SetAsideForDay();
  Dump();
  if (vars) StoreDaySnapshot(*vars, true);
  SetGamePhase(kDay);
  dial_->SetVisible(true);
  arrow_->SetVisible(true);
  if (sellSparkle_) sellSparkle_->Deactivate();
  Supply("day_elapsed", 1);
  if (Count("day_elapsed") - 1 > Count("day_accept_quest")) {
    Supply("quest_day_active", 1);
    if (Count("quest_deadline") > 0) Remove("quest_deadline", 1);
  }
  Set("day_money", Count("money_total"));
  const int garden = Count("curr_garden");
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayWorldMusic(garden - 1);
  ShowChild("sell_flowers", false);
  ShowChild("pic_sell_flowers", false);
  RunGardenScript(TString("fn_InterfacePanels_Hide();"));
  CloseQuestBoard();

  dayTimer_.Draw();
  dial_->SetSequence(TString("timer"), dayTimer_.GetDuration());
  if (bugManager_) bugManager_->PlanDay(dayTimer_.GetDuration());

  // The potion tutorial: each potion placed in a slot shows its use once.
  if (Count("tutorial_skipped") == 0) {
    auto slotHolds = [](int potion) {
      return Count("magic_object_slot_1") == potion || Count("magic_object_slot_2") == potion;
    };
    if (slotHolds(3) && Count("hint_click_water_spell") == 0) {
      Set("hint_click_water_spell", 1);
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->SetWaterTime(1.0f);
    }
    if (slotHolds(2) && Count("hint_click_bugs_spell") == 0) {
      Set("hint_click_bugs_spell", 1);
      for (int i = 0; i < 7; ++i) RunGardenScript(TString("GenerateBug(1);"));
    }
    if (slotHolds(1) && Count("hint_click_harvest_spell") == 0) {
      Set("hint_click_harvest_spell", 1);
      if (cGameObjectManager* objects = Objects())
        objects->BroadcastAction(new cActFertilize(TString("FertilizePlants"), TVec2(0.0f, 0.0f), 2000.0f));
    }
  }
  Set("upgrade_possible", 0);
  if (cGameObjectManager* objects = Objects()) {
    objects->StartAction(new cActPersistent(TString("ShopClick")));
    objects->BroadcastAction(new cActBypass(TString("StartDay")));
    objects->StartAction(new cActPersistent(TString("GameClick")));
  }

  // The first two days of the first garden are short tutorial days whose
  // plants are nearly ripe.
  if (Count("day_elapsed") < 3 && garden == 1) {
    float advance = 14.0f;
    for (const auto& bed : beds_) {
      cProductivePlant* plant = bed->GetCurrentPlant();
      if (!plant) continue;
      plant->ForceTimers(18.0f);
      plant->Update(advance);
      advance = 10.0f;
    }
    dayTimer_.SetSingle(kTutorialDaySeconds);
    dial_->SetSequence(TString("timer"), kTutorialDaySeconds);
  }
}

void cGameWindow::SetGamePhase(int phase) {
  const int previous = phase_;
  switch (phase) {
    case kDay:
      PlaySound("audio/sfx/game/level_start.ogg");
      if (nightCurve_) nightCurve_->Start(false, false);
      ApplyNightCurve();
      break;
    case kDayOver: {
      PlaySound("audio/sfx/game/level_end.ogg");
      // Timed cursor effects and tools run out with the day.
      if (cCursorManager* cursors = cCursorManager::FindInstance()) cursors->Update(kDayOverRunOut);
      if (cGameObjectManager* objects = Objects()) objects->Update(kDayOverRunOut);
      if (nightCurve_) nightCurve_->Start(false, false);
      ApplyNightCurve();
      Dump();
      if (cContextManager* vars = Vars()) StoreDaySnapshot(*vars, false);
      break;
    }
    case kShop: EnterShop(previous); break;
    case kFinished: {
      PlaySound("audio/sfx/game/garden_done.ogg");
      if (sellSparkle_) sellSparkle_->Deactivate();
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->ForceTimers(1000000.0f);
      LogGardenScore(Count("highscore"));
      break;
    }
    default: break;
  }
  phase_ = phase;
  LogWrite(TString::Format("garden: phase %d -> %d", previous, phase));
}

void cGameWindow::EnterShop(int previous) {
  if (entry_.initialResources) {
    entry_.initialResources = false;
    cControlCommands::ShowControl(TString("blight_mirror_dlg"));
    return;
  }
  if (entry_.tutorialQuestRestart) {
    entry_.tutorialQuestRestart = false;
    ClickChild("new_quest");
    return;
  }
  if (Count("tutorial_skipped") == 1) {
    if (cGameObjectManager* objects = Objects()) objects->GM_StartPersistentAction(TString("ShopClick"));
  } else if (Count("day_elapsed") == 1 && Count("curr_garden") == 1) {
    Set("hint_harvest", 0);
  }
  RunGardenScript(TString("fn_InterfacePanels_Show();"));
  if (cHintManager* hints = cHintManager::FindInstance()) hints->ResumeAfterDay();
  cQuestManager* quests = cQuestManager::FindInstance();
  if (quests && quests->ForceNeeded() && Count("hint_group_welcome") == 2) {
    if (previous == kDayOver || Count("tutorial_skipped") != 0 || Count("hint_new_plant") == 2)
      ClickChild("new_quest");
  } else if (Count("hint_upgrade_storage") == 0 && Count("bud_collected") >= Count("storage_capacity")) {
    Set("hint_upgrade_storage", 1);
  } else if (Count("hint_upgrade_water_jug") == 0 && Count("water") >= Count("waterbarrel_capacity") &&
             Count("lvl_water_barrel") == 1 && Count("day_elapsed") > 3) {
    Set("hint_upgrade_water_jug", 1);
  }
}

void cGameWindow::EndDay() {
  // The day's hints and arrows end with it.
  if (cHintManager* hints = cHintManager::FindInstance()) hints->EndOfDay();
  SetGamePhase(kDayOver);
  cControlCommands::ShowControl(TString("start_day"));
  dial_->SetVisible(false);
  arrow_->SetVisible(false);
  if (sellSparkle_) sellSparkle_->Activate();
  ClearPests();
  if (cQuestManager* quests = cQuestManager::FindInstance()) quests->ResetDeclined();
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayShopMusic();
  ShowChild("sell_flowers", true);
  ShowChild("pic_sell_flowers", true);
  if (cGameObjectManager* objects = Objects()) {
    objects->BroadcastAction(new cActBypass(TString("EndDay")));
    objects->StartAction(new cActPersistent(TString("NullAction")));
  }
  const int day = Count("day_elapsed");
  const TString maxDay = TString::Format("max_day_g%d", Count("curr_garden"));
  if (day > Count(maxDay)) {
    Set(maxDay, day);
    if (Count("plant_count") != 0) Supply("day_plant_survive", 1);
  }
  if (day <= 2) {
    // The tutorial days end: the normal length again.
    const float levelTime = static_cast<float>(Count("level_time"));
    dayTimer_.SetSingle(levelTime);
    dial_->SetSequence(TString("timer"), levelTime);
  }
  for (const auto& bed : beds_)
    if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->Update(0.0f);
}

void cGameWindow::OnContextChanged(const TString& name, int, int) {
  if (name != "bud_collected" || !sellSparkle_) return;
  if (phase_ == kShop && Count("bud_collected") > 0)
    sellSparkle_->Activate();
  else
    sellSparkle_->Deactivate();
}

float cGameWindow::GetArrowTurn() const {
  const float duration = dayTimer_.GetDuration();
  // A day without length (or one already over) shows a full turn.
  if (!(duration > 0.0f)) return kFullTurn;
  return std::min(dayTimer_.GetElapsed() / duration, 1.0f) * kFullTurn;
}

void cGameWindow::RunPhase(float dtG, float dtF) {
  switch (phase_) {
    case kCreated: RunCreatedPhase(); break;
    case kDay: RunDay(dtG); break;
    case kDayOver:
      if (Count("hint_last_harvest") == 0) Set("hint_last_harvest", 2);
      if (cTrophyManager* trophies = cTrophyManager::GetInstance()) {
        trophies->ShowNextMedal(dtF);
        if (!trophies->EffectRunning()) SetGamePhase(kShop);
      } else {
        SetGamePhase(kShop);
      }
      break;
    case kShop:
      if (cTrophyManager* trophies = cTrophyManager::GetInstance()) trophies->ShowNextMedal(dtF);
      if (magic_) magic_->Update(dtF);
      if (Count("lvl_gates") == 6) SetGamePhase(kFinished);
      break;
    case kFinished:
      if (gates_) gates_->Update(dtF);
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->Update(dtF);
      if (ruledSprite_ && ruledSprite_->IsCurveRunning()) ruledSprite_->UpdateCurve(dtF);
      if (nightCurve_ && !nightCurve_->IsFinished()) {
        nightCurve_->Advance(dtF);
        ApplyNightCurve();
      }
      if (cTrophyManager* trophies = cTrophyManager::GetInstance()) trophies->ShowNextMedal(dtF);
      break;
    default: break;
  }
}

void cGameWindow::RunCreatedPhase() {
  if (onCreate_) {
    // Released before the call: the function runs once even when it
    // closes the garden or fails.
    std::unique_ptr<TLuaFunction> once = std::move(onCreate_);
    once->Call();
  }
  static const char* const kQuestChildren[] = {"quest_counter", "info_expert_reminder", "scroll",
                                               "msg_expert", "pic_small_expert_badge"};
  if (entry_.restoredFromDay) {
    // The running quest is accepted again without starting its days anew.
    const int deadline = Count("quest_deadline");
    const int accepted = Count("day_accept_quest");
    const int questDay = Count("quest_day_active");
    RunGardenScript(TString("AcceptQuest();"));
    Set("quest_deadline", deadline);
    Set("day_accept_quest", accepted);
    Set("quest_day_active", questDay);
    entry_.restoredFromDay = false;
    questInfoAllowed_ = true;
    for (const char* name : kQuestChildren) ShowChild(name, true);
  } else {
    for (const char* name : kQuestChildren) ShowChild(name, false);
  }
  TPlatform* platform = TPlatform::GetInstance();
  if (platform && platform->IsForeground())
    SetGamePhase(kShop);
  else
    ClickChild("pause");
}

void cGameWindow::RunDay(float dtG) {
  if (cCursorManager* cursors = cCursorManager::FindInstance()) cursors->Update(dtG);
  dayTimer_.Advance(dtG);
  dial_->Advance(dtG);
  arrow_->SetRotation(GetArrowTurn());
  const float remaining = dayTimer_.GetDuration() - dayTimer_.GetElapsed();

  // Dusk: the night comes back over the day's last seconds.
  if (nightCurve_) {
    if (nightCurve_->IsFinished() && remaining <= nightLength_) nightCurve_->Start(true, false);
    nightCurve_->Advance(dtG);
    ApplyNightCurve();
  }

  static const TString& dayElapsed = *new TString("day_elapsed");  // read every update: made once
  const int day = Count(dayElapsed);
  if (day <= 2 && remaining <= 1.0f) {
    const int buds = Count("bud_collected");
    const bool firstGarden = Count("curr_garden") == 1;
    if (buds < 3 && firstGarden && day == 1 && Count("hint_last_harvest") == 2) Set("hint_last_harvest", 0);
    if (buds < 6 && firstGarden && day == 2 && Count("hint_last_harvest") == 2) Set("hint_last_harvest", 0);
  }

  if (remaining < 5.0f && remaining > 0.8f) {
    countdownTick_ -= dtG;
    if (countdownTick_ <= 0.0f) {
      PlaySound("audio/sfx/game/last_seconds.ogg");
      countdownTick_ = 1.0f;
    }
  }

  for (const auto& bed : beds_) bed->Update(dtG);
  if (fountain_) fountain_->Update(dtG);
  if (magic_) magic_->Update(dtG);
  if (bugManager_) bugManager_->Update(dtG);
  // By index: a pest's update may add pests at the end.
  for (std::size_t i = 0; i < pests_.size(); ++i) pests_[i]->Update(dtG);

  if (dayTimer_.IsExpired()) EndDay();
}

void cGameWindow::ApplyNightCurve() {
  if (!nightCurve_ || !nightSprite_) return;
  float alpha = nightSprite_->GetAlpha();
  TVec2 scale = nightSprite_->GetScale();
  nightCurve_->GetAlpha(alpha);
  nightCurve_->GetScaleX(scale.x);
  nightCurve_->GetScaleY(scale.y);
  nightSprite_->SetAlpha(alpha);
  nightSprite_->SetScaleVec(scale);
  if (lightRaysAlpha_) lightRaysAlpha_->value = 1.0f - alpha;
}

// ---- update and drawing -----------------------------------------------------------------

bool cGameWindow::Update() {
  const float dtG = gameTimer_ ? gameTimer_->GetDelta() : 0.0f;
  const float dtF = effectsTimer_ ? effectsTimer_->GetDelta() : 0.0f;
  UpdateGardenEffects(dtF);
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->UpdateAmbient(dtF);
  if (cNPCManager* npc = cNPCManager::GetInstance()) npc->Update(dtG);
  if (cGameObjectManager* objects = Objects()) objects->Update(dtG);
  RefreshHover();
  if (environment_) environment_->Update(dtF);
  if (scroll_.x != 0.0f || scroll_.y != 0.0f) {
    if (cWorld* world = cWorld::GetInstance()) world->ScrollBy(scroll_ * (kScrollSpeed * dtG));
  }
  ProcessQuestAvailability();
  RunPhase(dtG, dtF);
  if (TWindowManager* windows = Windows()) windows->Invalidate();
  return true;
}

void cGameWindow::RefreshHover() {
  if (cGameObjectManager* objects = Objects()) objects->OnMouseMove(pointer_);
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
  cWorld* world = cWorld::GetInstance();
  if (cGameObjectManager* objects = Objects())
    objects->OnMouseDown(world ? world->ScreenToWorld(*point) : *point);
  return false;
}

bool cGameWindow::OnMouseUp(const TPoint* point) {
  if (static_cast<uint32_t>(point->y) > 768u) return false;
  cWorld* world = cWorld::GetInstance();
  if (cGameObjectManager* objects = Objects())
    objects->OnMouseUp(world ? world->ScreenToWorld(*point) : *point);
  return false;
}

bool cGameWindow::OnMouseButton(const TPoint*, int button) {
  if (button == 1) {
    if (cGameObjectManager* objects = Objects()) objects->CancelAction(true);
  }
  return false;
}

bool cGameWindow::OnMessage(TMessage* message) {
  if (!message) return false;
  switch (message->GetKind()) {
    case kMsgPointerLeft:
      pointer_ = TPoint(-1, -1);
      RefreshHover();
      OnMouseLeave();
      break;
    case kMsgCloseAsked:
      pointer_ = TPoint(-1, -1);
      RefreshHover();
      break;
    case kMsgDeactivated:
      // The social overlay holds the game paused already; its close lets
      // the game go on.
      if (IsFacebookOverrideActive()) break;
      pointer_ = TPoint(-1, -1);
      RefreshHover();
      ClickChild("pause");
      break;
    default: break;
  }
  return false;
}

bool cGameWindow::OnKeyDown(uint8_t key, int) {
  if (key == 27) escapeDown_ = true;
  return false;
}

bool cGameWindow::OnKeyUp(uint8_t key) {
  if (key == 27) {
    const bool pressedHere = escapeDown_;
    escapeDown_ = false;
    if (pressedHere && Count("pnl_sell_screen_state") == 0) ClickChild("pause");
  }
  if (IsEnabled(TString(kSettingCheatMode)) && DebugKey(key)) PlaySound("audio/sfx/main_menu/cheat.ogg");
  return false;
}

// One debug key; true when the cheat sound is to play.
bool cGameWindow::DebugKey(uint8_t key) {
  static const char* const kFlowers[] = {"camomile", "cornflower", "rose"};
  switch (key) {
    case '1': {
      auto stepSlot1 = [] {
        Set("magic_object_slot_1", Count("magic_object_slot_1") == 3 ? 1 : Count("magic_object_slot_1") + 1);
      };
      const int level = Count("lvl_magic_object");
      if (level == 2) {
        Set("magic_object_slot_count_1", 6);
        stepSlot1();
      } else if (level == 3) {
        Set("magic_object_slot_count_2", 6);
        Set("magic_object_slot_2", Count("magic_object_slot_1"));
        Set("magic_object_slot_count_1", 6);
        stepSlot1();
      }
      return true;
    }
    case 'A':
      for (int i = 1; i <= 9; ++i) Supply(TString::Format("potion_%d", i), 10);
      for (const char* flower : kFlowers)
        for (int level = 1; level <= 3; ++level) Supply(TString::Format("%s_bud_%d", flower, level), 10);
      Supply("bud_collected", 90);
      for (const char* flower : kFlowers) Set(TString::Format("%s_top_level", flower), 3);
      for (const char* flower : kFlowers)
        for (int level = 1; level <= 3; ++level) Set(TString::Format("lock_%s_lvl_%d", flower, level), 0);
      for (const char* lock : {"lock_potion_harvest", "lock_potion_water", "lock_potion_bugs"}) Set(lock, 0);
      Set("hint_shovel", 2);
      return true;
    case 'B':
      if (bugManager_) bugManager_->ToggleSkip();
      return true;
    case 'Z':
    case 'X':
    case 'C':
    case 'V': GenerateBug(key == 'Z' ? 1 : key == 'X' ? 2 : key == 'C' ? 3 : 4); return true;
    case 'D':
      Supply("bud_collected", 1);
      Supply("camomile_bud_1", 1);
      return true;
    case 'F':
      Set("lvl_gates", 6);
      Set(progressName_, 2);
      return false;
    case 'G':
      if (Count("lvl_gates") >= 6) return false;
      Supply("lvl_gates", 1);
      return true;
    case 'H':
      Set("trophy_1000pests", 0);
      Set("pest_killed_total", 0);
      Set("pest_killed_total", 1000);
      return false;
    case 'I': {
      Supply("day_elapsed", 1);
      const int day = Count("day_elapsed");
      const TString maxDay = TString::Format("max_day_g%d", Count("curr_garden"));
      if (day > Count(maxDay)) {
        Set(maxDay, day);
        if (Count("plant_count") != 0) Supply("day_plant_survive", 1);
      }
      Supply("quest_day_active", 1);
      if (Count("quest_deadline") > 0) Remove("quest_deadline", 1);
      return true;
    }
    case 'J': {
      const int garden = Count("curr_garden");
      if (garden != 5) Set(TString::Format("garden_%d_progress", garden + 1), 1);
      Set("lvl_gates", 6);
      return true;
    }
    case 'L':
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant(); plant && !plant->IsNextLevelLocked())
          plant->LevelUp();
      return true;
    case 'M':
      Supply("money", 100);
      Supply("money_total", 100);
      return true;
    case 'P':
      if (cGameObjectManager* objects = Objects())
        objects->BroadcastAction(new cActFertilize(TString("FertilizePlants"), TVec2(0.0f, 0.0f), 2000.0f));
      return false;
    case 'Q': Remove("gates_increment_count", 1); return true;
    case 'R': RunGardenScript(TString("SwapToModal('scripts/reload.lua')")); return true;
    case 'S':
      for (const char* flower : kFlowers) {
        const int top = Count(TString::Format("%s_top_level", flower));
        for (int level = 1; level <= 3; ++level) {
          if (top < level) continue;
          Supply("bud_collected", 10);
          Supply(TString::Format("%s_bud_%d", flower, level), 10);
        }
      }
      return false;
    case 'U':
      for (const char* lock :
           {"lock_camomile_lvl_2", "lock_camomile_lvl_3", "lock_cornflower_lvl_1", "lock_cornflower_lvl_2",
            "lock_cornflower_lvl_3", "lock_rose_lvl_1", "lock_rose_lvl_2", "lock_rose_lvl_3"})
        Set(lock, 0);
      Set("lvl_fountain", 2);
      Set("lvl_magic_object", 2);
      Set("lock_fountain", 0);
      Set("lock_magic_object", 0);
      Set("day_unlock_rose", Count("day_elapsed"));
      Set("day_unlock_cornflower", Count("day_elapsed"));
      return true;
    case 'W': Supply("water", 50); return true;
    default: return false;
  }
}

// ---- script functions -------------------------------------------------------------------

void cGameWindow::ProcessQuestAvailability() {
  if (!questInfoAllowed_) return;
  // Runs at every update: the names are made once, and the counter's text
  // and the scroll's picture are made again only when what they show
  // changed, so that a steady update allocates nothing.
  static const TString kCounterName("quest_counter");
  static const TString kScrollName("scroll");
  static const TString kPictureName("scroll_picture");
  auto show = [this](const TString& name, bool visible) {
    TWindow* child = FindChild(name, -1);
    if (!child) return;
    if (cBitmapVisual* picture = ToBitmapVisual(child))
      picture->SetVisible(visible);
    else
      child->SetVisible(visible);
  };
  cQuestManager* quests = cQuestManager::FindInstance();
  const cQuest* quest = quests ? quests->GetActiveQuest() : nullptr;
  TWindow* counterWindow = FindChild(kCounterName, -1);
  TText* counter = counterWindow ? counterWindow->CastToText() : nullptr;
  if (!quest || quest->GetState() != cQuest::kAccepted) {
    if (counter) counter->SetVisible(false);
    show(kScrollName, false);
    questShown_ = QuestShown();
    return;
  }
  const int have = Count(quest->GetItemName());
  const int wanted = quest->GetRequestedCount();
  const bool sameQuest = questShown_.quest == quest;
  if (counter) {
    if (!sameQuest || counter != questShown_.counter || have != questShown_.have ||
        wanted != questShown_.wanted || counter->GetText() != questShown_.text) {
      counter->SetText(GetStringTable()->GetString(quest->GetTrackMessage(), TString::Format("%d", have),
                                                   TString::Format("%d", wanted)));
      questShown_.text = counter->GetText();
      questShown_.counter = counter;
      questShown_.have = have;
      questShown_.wanted = wanted;
    }
    counter->SetVisible(true);
  }
  show(kScrollName, true);
  if (cBitmapVisual* picture = ToBitmapVisual(FindChild(kPictureName, -1))) {
    const TString texture = quest->GetStatusTexture();
    if (!sameQuest || picture != questShown_.picture || texture != questShown_.texture) {
      picture->_SetTexture(texture);
      questShown_.picture = picture;
      questShown_.texture = texture;
    }
    picture->SetUniformScale(quest->GetTagScale());
  }
  questShown_.quest = quest;
}

void cGameWindow::StartRemoveWeed(int price) {
  if (cGameObjectManager* objects = Objects()) objects->StartAction(new cActRemoveWeed(price));
}

void cGameWindow::StartSellFlower() {
  if (cGameObjectManager* objects = Objects()) objects->StartAction(new cActSellPlant());
}

void cGameWindow::StartPlantFlower(TString plantConfig, TString cursorName, int price) {
  if (cGameObjectManager* objects = Objects())
    objects->StartAction(new cActPlantFlower(plantConfig, cursorName, price));
}

void cGameWindow::StartBuyPotion(int potionKind, TString cursorName, int price) {
  if (cGameObjectManager* objects = Objects())
    objects->StartAction(new cActBuyPotion(potionKind, cursorName, price));
}

void cGameWindow::MagicPotionCollectHarvest() {
  if (cGameObjectManager* objects = Objects())
    objects->BroadcastAction(new cActCollectHarvest(TVec2(0.0f, 0.0f), 2000.0f));
  if (harvestSpell_) harvestSpell_->Activate();
  PlaySound("audio/sfx/game/harvest_potion_effect.ogg");
  PlaySound(TString::Format("audio/sfx/game/player_harvest_fruit%d.ogg", RandRange(1, 5)).CStr());
}

void cGameWindow::MagicPotionFreezeBugs() {
  for (const auto& pest : pests_)
    if (pest->GetState() != cBeetle::kGone) pest->Killed();
  if (bugsSpell_) bugsSpell_->Activate();
  PlaySound("audio/sfx/game/bugkilling_potion_effect.ogg");
}

void cGameWindow::MagicPotionWaterFlowers() {
  if (cGameObjectManager* objects = Objects()) objects->BroadcastAction(new cActWaterPlants());
  if (waterSpell_) waterSpell_->Activate();
  PlaySound("audio/sfx/game/rain_potion_effect.ogg");
}

void cGameWindow::SeedbedOnEnter(int x, int y, TString text) {
  cGameObjectManager* objects = Objects();
  const TString action = objects ? objects->GetActionName() : TString(kNullActionName);
  const char* name = nullptr;
  if (action == "RemoveWeed")
    name = "dig_pop_up";
  else if (action == "PlantFlower" || action == "ActHintCamomilePlant_1")
    name = "plant_pop_up";
  else if (action == "SellFlower")
    name = "sell_pop_up";
  else if (action == "ShopClick")
    name = "plant_info_pop_up";
  TWindow* popUp = name ? Child(name) : nullptr;
  if (!popUp) return;
  popUp->SetPosition(x, y);
  popUp->SetVisible(true);
  if (TWindow* body = popUp->FindChild(TString("body"), -1))
    if (TText* label = body->CastToText()) label->SetText(text);
}

void cGameWindow::SeedbedOnExit() {
  for (const char* name : {"dig_pop_up", "plant_pop_up", "sell_pop_up"})
    if (TWindow* popUp = Child(name)) popUp->SetVisible(false);
}

TString cGameWindow::GetCurrGardenPath() { return TString::Format("game/garden_%d/", Count("curr_garden")); }

TString cGameWindow::GetCurrGardenString() { return TString::Format("garden%d", Count("curr_garden")); }

bool cGameWindow::IsDay() { return phase_ == kDay; }

void cGameWindow::Dump() {
  for (std::size_t i = 0; i < beds_.size(); ++i) beds_[i]->SaveState(static_cast<int>(i + 1));
  if (!fountain_) {
    LogOnce("fountain", TString("garden: no fountain; its charge is not stored"));
    return;
  }
  const double charge = std::ceil(static_cast<double>(fountain_->GetWaterCharge()));
  Set("fountain_charge", std::isfinite(charge) ? SaturateToInt(charge) : 0);
}

void cGameWindow::GenerateBug(int type) {
  if (std::unique_ptr<cBeetle> pest = cBeetle::Create(type, bugManager_.get()))
    pests_.push_back(std::move(pest));
}

void cGameWindow::MakeSunShine() {
  if (nightCurve_) nightCurve_->Start(false, false);
  if (ruledSpriteName_.IsEmpty()) return;
  if (!ruledSprite_) {
    LogOnce("ruled",
            TString::Format("garden: the environment has no sprite \"%s\" to light", ruledSpriteName_));
    return;
  }
  ruledSprite_->StartCurve(TString("curves/alpha_fade.xml"), TString(), false, false);
}

void cGameWindow::SetAllowQuestInfo(bool allowed) { questInfoAllowed_ = allowed; }

void cGameWindow::ResetShopStarted() {
  if (cGameObjectManager* objects = Objects()) objects->GM_StartPersistentAction(TString("ShopClick"));
  cQuestManager* quests = cQuestManager::FindInstance();
  if (quests && quests->ForceNeeded() && Count("hint_group_welcome") == 2)
    cControlCommands::ShowControl(TString("quest_mirror_dlg"));
}

bool cGameWindow::CreateScreenshot(float quality) { return CWFacebook::SaveScreenshot(this, quality); }

void RegisterGardenWindows(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterGardenWindows: no window script; \"GameWindow\" is not registered");
    return;
  }
  script->AddWindowType(TString("GameWindow"), cGameWindow::GetCreator());
  script->AddWindowType(TString("QuestMirror"), cQuestMirrorWindow::GetCreator());
}
