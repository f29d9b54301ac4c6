// The garden screen ("GameWindow"): its construction from the window style
// and the garden's content, its teardown, and its children. The day cycle
// is in game_window_day.cpp, the update, drawing and input in
// game_window_input.cpp, the debug keys in game_window_debug.cpp and the
// script functions in game_window_script.cpp; the state a garden is entered
// from and left with is in garden_state.cpp.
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
#include "game/garden/actions/garden_access.h"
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

void AddToHolder(const char* name, const std::shared_ptr<TSprite>& sprite) {
  if (!sprite) return;
  if (auto holder = garden::Layer(name)) holder->AddSprite(sprite);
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

  if (bindings_) {
    bindings_->Bind("CreateScreenshot", this, &cGameWindow::CreateScreenshot);
    bindings_->Bind("GardenCovered", this, &cGameWindow::GardenCovered);
  }
}

void cGameWindow::BindScriptFunctions() {
  TWindowManager* windows = TWindowManager::GetInstance();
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

  const int garden = garden::Count("curr_garden");
  if (cContextManager* vars = garden::Vars()) {
    vars->AddListener(TString("bud_collected"), this);
    listening_ = true;
  }
  progressName_ = TString::Format("garden_%d_progress", garden);

  if (cContextManager* vars = garden::Vars()) {
    vars->SetNotify(false);
    entry_ = EnterGardenState(*vars);
  }
  // A snapshot may hold the count of a day's pests (a quest handed in mid-day
  // stores one); no pest comes back with it.
  garden::SetCount("bug_count", 0);
  garden::SetCount("day_money", garden::Count("money_total"));
  fountain_ = garden_makers::MakeFountain(style->GetString("config_fountain", TString()));
  storage_ = garden_makers::MakeStorage(style->GetString("config_storage", TString()));
  barrel_ = garden_makers::MakeWaterBarrel(style->GetString("config_water_barrel", TString()));
  magic_ = garden_makers::MakeMagicObject(style->GetString("config_magic_object", TString()));
  gates_ = garden_makers::MakeGates(style->GetString("config_garden_gates", TString()));
  if (cContextManager* vars = garden::Vars()) vars->SetNotify(true);
  garden::SetCount("loading_flag", 1);

  if (cContextManager* vars = garden::Vars()) {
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
    if (garden::Count(TString::Format("seedbed_%d_digged", static_cast<int>(i + 1))) == 1)
      beds_[i]->OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
  Replant(style);

  if (cGameObjectManager* objects = garden::Objects())
    objects->BroadcastAction(new cActBypass(TString("EndDay")));
  background_->SetTextureByName(style->GetString("tex_background", TString()));

  const int levelTime = garden::Count("level_time");
  dayTimer_.SetSingle(static_cast<float>(levelTime));
  dial_->SetSequence(TString("timer"), static_cast<float>(levelTime));

  SetTimer(kUpdatePeriodMs, true, true, false);
  if (TWindowAnim* task = GetExistingAnimTask(); task && effectsTimer_)
    task->SetClock(effectsTimer_->GetClock());
  // The manager hands the previous focus window to OnSetFocus. The garden's
  // modal window remembers it too, so that the keys come back to the garden
  // when a dialog over it (a medal, the pause) closes.
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->SetFocus(this);
  if (TModalWindow* modal = GetModalParent()) modal->SetFocus(this);
  if (bugManager_) {
    std::vector<cPlantBed*> beds;
    for (const auto& bed : beds_) beds.push_back(bed.get());
    bugManager_->SetBeds(beds);
  }
  cControlCommands::ShowControl(TString("start_day"));

  if (TWindowManager* windows = TWindowManager::GetInstance(); windows && windows->GetRootWindow()) {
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
  if (cContextManager* vars = garden::Vars()) vars->NotifyAll();
  garden::SetCount("loading_flag", 0);
  if (auto back = garden::Layer("back")) back->RenderMerged();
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
    // The tutorial's free dig and its planting take any bed.
    bed->AddActionTag(TString("ActHintCamomilePlant_1"));
    bed->AddActionTag(TString("ActHintDig"));
    beds_.push_back(std::move(bed));
  }
}

void cGameWindow::Replant(TWindowStyle* style) {
  const int welcome = garden::Count("hint_group_welcome");
  garden::SetCount("hint_group_welcome", 2);
  for (std::size_t i = 0; i < beds_.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    const int kind = garden::Count(TString::Format("flower_%d", number));
    if (kind == 0) continue;
    cPlantBed& bed = *beds_[i];
    bed.PlantFlower(style->GetString(TString::Format("config_plant_%d", kind).CStr(), TString()), true);
    cProductivePlant* plant = bed.GetCurrentPlant();
    if (!plant) {
      LogOnce("replant",
              TString::Format("garden: bed %d made no plant of kind %d; it stays empty", number, kind));
      continue;
    }
    const int level = garden::Count(TString::Format("flower_%d_level", number));
    if (level >= 2) plant->LevelUp();
    if (level == 3) plant->LevelUp();
    if (entry_.restored) {
      const float water = static_cast<float>(garden::Count(TString::Format("flower_%d_water", number)));
      if (water > 1.0f) plant->SetWaterTime(water);
    }
  }
  garden::SetCount("hint_group_welcome", welcome);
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
  if (auto h = garden::Layer(holder)) h->RemoveSprite(sprite);
}

void cGameWindow::StoreAndFree() {
  const bool last = --gLiveScreens == 0;
  // A garden closed in the middle of its day: its timed tools and cursor
  // effects run out as at the day's end, while the beds and pests they may
  // reach still live, so that no poisoned cursor outlives the garden.
  if (phase_ == kDay)
    if (cGameObjectManager* objects = garden::Objects()) objects->Update(kDayOverRunOut);
  // The hints go with the last garden (a garden that replaces this one has
  // attached them already).
  if (last) {
    if (cHintManager* hints = cHintManager::FindInstance()) hints->DetachHints();
  }
  cContextManager* vars = garden::Vars();
  if (vars && listening_) vars->RemoveListener(TString("bud_collected"), this);
  for (std::size_t i = 0; i < beds_.size(); ++i) beds_[i]->SaveState(static_cast<int>(i + 1));
  garden::SetCount("pnl_shop_state", 0);
  // A garden left before its end still enters the local table with what it
  // scored so far.
  if (const int score = garden::Count("highscore"); score != 0) LogGardenScore(score);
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
  garden::SetCount("bug_count", 0);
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

void RegisterGardenWindows(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterGardenWindows: no window script; \"GameWindow\" is not registered");
    return;
  }
  script->AddWindowType(TString("GameWindow"), cGameWindow::GetCreator());
  script->AddWindowType(TString("QuestMirror"), cQuestMirrorWindow::GetCreator());
}
