// The garden screen's day cycle: starting a day, the phases (created, day,
// day over, shop, finished), the shop between days, the end of a day and
// what runs in each phase.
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
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/garden/screen/seedbed_layout.h"
#include "game/garden/tools/player_tools.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"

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
  cContextManager* vars = garden::Vars();
  // The shop's hint steps aside for the day.
  if (cHintManager* hints = cHintManager::FindInstance()) hints->SetAsideForDay();
  Dump();
  if (vars) StoreDaySnapshot(*vars, true);
  SetGamePhase(kDay);
  dial_->SetVisible(true);
  arrow_->SetVisible(true);
  if (sellSparkle_) sellSparkle_->Deactivate();
  garden::Supply("day_elapsed", 1);
  if (garden::Count("day_elapsed") - 1 > garden::Count("day_accept_quest")) {
    garden::Supply("quest_day_active", 1);
    if (garden::Count("quest_deadline") > 0) garden::Remove("quest_deadline", 1);
  }
  garden::SetCount("day_money", garden::Count("money_total"));
  // No flower lost yet on this day (a flower's death marks it).
  garden::SetCount("day_plant_lost", 0);
  const int garden = garden::Count("curr_garden");
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlayWorldMusic(garden - 1);
  ShowChild("sell_flowers", false);
  ShowChild("pic_sell_flowers", false);
  RunGardenScript(TString("fn_InterfacePanels_Hide();"));
  CloseQuestBoard();

  dayTimer_.Draw();
  dial_->SetSequence(TString("timer"), dayTimer_.GetDuration());
  if (bugManager_) bugManager_->PlanDay(dayTimer_.GetDuration());

  // The potion tutorial: each potion placed in a slot shows its use once.
  if (garden::Count("tutorial_skipped") == 0) {
    auto slotHolds = [](int potion) {
      return garden::Count("magic_object_slot_1") == potion || garden::Count("magic_object_slot_2") == potion;
    };
    if (slotHolds(3) && garden::Count("hint_click_water_spell") == 0) {
      garden::SetCount("hint_click_water_spell", 1);
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->SetWaterTime(1.0f);
    }
    if (slotHolds(2) && garden::Count("hint_click_bugs_spell") == 0) {
      garden::SetCount("hint_click_bugs_spell", 1);
      for (int i = 0; i < 7; ++i) RunGardenScript(TString("GenerateBug(1);"));
    }
    if (slotHolds(1) && garden::Count("hint_click_harvest_spell") == 0) {
      garden::SetCount("hint_click_harvest_spell", 1);
      if (cGameObjectManager* objects = garden::Objects())
        objects->BroadcastAction(new cActFertilize(TString("FertilizePlants"), TVec2(0.0f, 0.0f), 2000.0f));
    }
  }
  garden::SetCount("upgrade_possible", 0);
  if (cGameObjectManager* objects = garden::Objects()) {
    objects->StartAction(new cActPersistent(TString("ShopClick")));
    objects->BroadcastAction(new cActBypass(TString("StartDay")));
    objects->StartAction(new cActPersistent(TString("GameClick")));
  }

  // The first two days of the first garden are short tutorial days whose
  // plants are nearly ripe.
  if (garden::Count("day_elapsed") < 3 && garden == 1) {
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
      barrelRanDry_ = false;
      garden::PlaySound("audio/sfx/game/level_start.ogg");
      if (nightCurve_) nightCurve_->Start(false, false);
      ApplyNightCurve();
      break;
    case kDayOver: {
      garden::PlaySound("audio/sfx/game/level_end.ogg");
      // Timed cursor effects and tools run out with the day.
      if (cCursorManager* cursors = cCursorManager::FindInstance()) cursors->Update(kDayOverRunOut);
      if (cGameObjectManager* objects = garden::Objects()) objects->Update(kDayOverRunOut);
      if (nightCurve_) nightCurve_->Start(false, false);
      ApplyNightCurve();
      if (garden::Count("water") == 0) barrelRanDry_ = true;
      Dump();
      if (cContextManager* vars = garden::Vars()) StoreDaySnapshot(*vars, false);
      break;
    }
    case kShop: EnterShop(previous); break;
    case kFinished: {
      garden::PlaySound("audio/sfx/game/garden_done.ogg");
      if (sellSparkle_) sellSparkle_->Deactivate();
      // The first garden finished: its tutorial is over, whatever of it
      // was left to show.
      if (cContextManager* vars = garden::Vars(); vars && garden::Count("curr_garden") == 1)
        FinishTutorial(*vars);
      for (const auto& bed : beds_)
        if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->ForceTimers(1000000.0f);
      LogGardenScore(garden::Count("highscore"));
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
  if (garden::Count("tutorial_skipped") == 1) {
    if (cGameObjectManager* objects = garden::Objects())
      objects->GM_StartPersistentAction(TString("ShopClick"));
  }
  RunGardenScript(TString("fn_InterfacePanels_Show();"));
  if (cHintManager* hints = cHintManager::FindInstance()) hints->ResumeAfterDay();
  // Water matters from the first day that empties the barrel: the first
  // garden's tutorial then shows the barrel and where more water comes from.
  if (barrelRanDry_ && previous == kDayOver && garden::Count("curr_garden") == 1 &&
      garden::Count("tutorial_skipped") == 0 && garden::Count("hint_group_water") == 0)
    garden::SetCount("hint_group_water", 1);
  barrelRanDry_ = false;
  cQuestManager* quests = cQuestManager::FindInstance();
  if (quests && quests->ForceNeeded() && garden::Count("hint_group_welcome") == 2) {
    if (previous == kDayOver || garden::Count("tutorial_skipped") != 0 ||
        garden::Count("hint_new_plant") == 2)
      ClickChild("new_quest");
  } else if (garden::Count("hint_upgrade_storage") == 0 &&
             garden::Count("bud_collected") >= garden::Count("storage_capacity")) {
    garden::SetCount("hint_upgrade_storage", 1);
  } else if (garden::Count("hint_upgrade_water_jug") == 0 &&
             garden::Count("water") >= garden::Count("waterbarrel_capacity") &&
             garden::Count("lvl_water_barrel") == 1 && garden::Count("day_elapsed") > 3) {
    garden::SetCount("hint_upgrade_water_jug", 1);
  }
}

void cGameWindow::SaveShopChanges() {
  cContextManager* vars = garden::Vars();
  if (!vars || vars->GetChangeCount() == storedChanges_) return;
  if (cFxFlyImage::GetActiveCount() != 0 || cFxFlyImageReward::GetActiveCount() != 0 ||
      cFxAFlyImage::GetActiveCount() != 0)
    return;
  TWindow* board = Child(cQuestMirrorWindow::kControlName);
  if (board && board->IsKindOf(cQuestMirrorWindow::GetCreator())) {
    const auto* mirror = static_cast<const cQuestMirrorWindow*>(board);
    if (mirror->IsHandInPending() || mirror->IsJustCompleted()) return;
  }
  Dump();
  if (StoreDaySnapshot(*vars, true)) LogWrite("garden: the shop's changes are stored with the day");
  storedChanges_ = vars->GetChangeCount();
}

void cGameWindow::EndDay() {
  // The night's rain falls into the barrel before the day is stored, so the
  // shop and a restart after it both find it there. Only a day that ran to
  // its end brings rain: the garden's entry sets its buildings up with
  // "EndDay" and must not fill the barrel again.
  if (cGameObjectManager* objects = garden::Objects())
    objects->BroadcastAction(new cActBypass(TString("NightRain")));
  // The day's last call to harvest ends with it, before the hints are told
  // (a ripe bud left on the stem would else call it up again at dusk, to be
  // gone a frame later).
  if (garden::Count("hint_last_harvest") == 0) garden::SetCount("hint_last_harvest", 2);
  // The day's hints and arrows end with it. A card the day raised (a sting
  // in its last seconds waits for its turn) no longer stands: it would come
  // up over the shop, which takes no press until its OK.
  if (cContextManager* vars = garden::Vars()) ResetDayHints(*vars);
  if (cHintManager* hints = cHintManager::FindInstance()) hints->EndOfDay();
  // The day's end changes the screen under the player's hand by itself:
  // the shop opens at the next update (or the day's medals come first,
  // each coming by itself too). A press already on its way, aimed at a
  // pest of the day, is not taken there.
  if (TWindowManager* windows = TWindowManager::GetInstance())
    windows->CameByItself(TString("the day's end"));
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
  if (cGameObjectManager* objects = garden::Objects()) {
    objects->BroadcastAction(new cActBypass(TString("EndDay")));
    objects->StartAction(new cActPersistent(TString("NullAction")));
  }
  const int day = garden::Count("day_elapsed");
  const TString maxDay = TString::Format("max_day_g%d", garden::Count("curr_garden"));
  if (day > garden::Count(maxDay)) {
    garden::SetCount(maxDay, day);
    // A new day with flowers counts towards the days without a loss, unless
    // a flower was lost on it.
    if (garden::Count("plant_count") != 0 && garden::Count("day_plant_lost") == 0)
      garden::Supply("day_plant_survive", 1);
  }
  if (day <= 2) {
    // The tutorial days end: the normal length again.
    const float levelTime = static_cast<float>(garden::Count("level_time"));
    dayTimer_.SetSingle(levelTime);
    dial_->SetSequence(TString("timer"), levelTime);
  }
  for (const auto& bed : beds_)
    if (cProductivePlant* plant = bed->GetCurrentPlant()) plant->Update(0.0f);
}

void cGameWindow::OnContextChanged(const TString& name, int, int) {
  if (name != "bud_collected" || !sellSparkle_) return;
  if (phase_ == kShop && garden::Count("bud_collected") > 0)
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
      if (garden::Count("hint_last_harvest") == 0) garden::SetCount("hint_last_harvest", 2);
      if (cTrophyManager* trophies = cTrophyManager::GetInstance()) {
        trophies->ShowNextMedal(dtF);
        if (!trophies->EffectRunning()) SetGamePhase(kShop);
      } else {
        SetGamePhase(kShop);
      }
      break;
    case kShop:
      // A medal waits while a panel covers the garden: its dialog never
      // opens over the quest board (finishing a garden earns one while the
      // board offers the gates quest).
      if (cTrophyManager* trophies = cTrophyManager::GetInstance(); trophies && !CoveringPanel())
        trophies->ShowNextMedal(dtF);
      if (magic_) magic_->Update(dtF);
      if (garden::Count("lvl_gates") == 6) SetGamePhase(kFinished);
      if (phase_ == kShop) SaveShopChanges();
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
      if (cTrophyManager* trophies = cTrophyManager::GetInstance(); trophies && !CoveringPanel())
        trophies->ShowNextMedal(dtF);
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
  if (entry_.restoredFromDay && garden::Count(kQuestOffered) == 1) {
    // The snapshot was taken before the line's quest was accepted (after a
    // hand-in, or in a fresh garden's first shop): the board offers that
    // quest again instead.
    entry_.restoredFromDay = false;
    LogWrite("garden: resumed before the quest was accepted; it is offered, not taken as accepted");
  }
  if (entry_.restoredFromDay) {
    // The running quest is accepted again without starting its days anew.
    const int deadline = garden::Count("quest_deadline");
    const int accepted = garden::Count("day_accept_quest");
    const int questDay = garden::Count("quest_day_active");
    RunGardenScript(TString("AcceptQuest();"));
    garden::SetCount("quest_deadline", deadline);
    garden::SetCount("day_accept_quest", accepted);
    garden::SetCount("quest_day_active", questDay);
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
  static const TString& water = *new TString("water");
  if (garden::Count(water) == 0) barrelRanDry_ = true;
  arrow_->SetRotation(GetArrowTurn());
  const float remaining = dayTimer_.GetDuration() - dayTimer_.GetElapsed();

  // Dusk: the night comes back over the day's last seconds.
  if (nightCurve_) {
    if (nightCurve_->IsFinished() && remaining <= nightLength_) nightCurve_->Start(true, false);
    nightCurve_->Advance(dtG);
    ApplyNightCurve();
  }

  static const TString& dayElapsed = *new TString("day_elapsed");  // read every update: made once
  const int day = garden::Count(dayElapsed);
  // The tutorial days' last call to harvest comes while there is time to.
  if (day <= 2 && remaining <= kLastHarvestCallSeconds) {
    const int buds = garden::Count("bud_collected");
    const bool firstGarden = garden::Count("curr_garden") == 1;
    if (buds < 3 && firstGarden && day == 1 && garden::Count("hint_last_harvest") == 2)
      garden::SetCount("hint_last_harvest", 0);
    if (buds < 6 && firstGarden && day == 2 && garden::Count("hint_last_harvest") == 2)
      garden::SetCount("hint_last_harvest", 0);
  }

  if (remaining < 5.0f && remaining > 0.8f) {
    countdownTick_ -= dtG;
    if (countdownTick_ <= 0.0f) {
      garden::PlaySound("audio/sfx/game/last_seconds.ogg");
      countdownTick_ = 1.0f;
    }
  }

  // A card that started now would be gone at dusk before it was read.
  if (remaining <= static_cast<float>(cHintManager::kLeastShowMs) / 1000.0f + 0.5f)
    if (cHintManager* hints = cHintManager::FindInstance()) hints->DayEnding();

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
