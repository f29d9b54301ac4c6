/*
 * Turns changes of watched game variables into one-time trophies and shows their medal pop-ups one
 * after another. OnContextChanged tests a change against the rows of kTable, queues a
 * cTrophyEffect for a trophy newly earned and records it at once, before its pop-up is seen.
 * ShowNextMedal moves the front of the queue into shown_, which blocks later pop-ups until the
 * script calls ShowingTrophyComplete or the dialog fails to start. Callers that must wait for that
 * moment leave a function with CallWhenNoPopUp. The manager is a single instance, while the last
 * medal id is kept outside it and survives it.
 */
#include "game/garden/trophies/trophy_manager.h"

#include <cstdlib>
#include <utility>

#include "engine/core/log.h"
#include "engine/files/file_index.h"
#include "engine/lua/lua.h"
#include "engine/script/binding.h"
#include "engine/script/script_literal.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/resource_manager.h"

namespace {

cTrophyManager* gInstance = nullptr;
// Stays true after Destroy, so a manager made again later does not register the hook a second
// time.
bool gExitHookRegistered = false;
TString gLastMedal;

void ExitHook() { cTrophyManager::Destroy(); }

// Rows 0 to 4 are the garden trophies, which need no threshold. thresholds_[i] belongs to row 5 +
// i: index 0 is "trophy_5day_plant", index 15 is "trophy_total_coins" in row 20. A new row with a
// threshold must come after the garden rows, and kThresholdCount must grow with kTrophyCount.
constexpr int kFirstThresholdRow = 5;

// The row order is also the order in which trophies earned by the same change are queued and
// shown.
const cTrophyRow kTable[cTrophyManager::kTrophyCount] = {
    {"trophy_garden_gold1", cTrophyRow::kGardenDone, "garden_1_progress", "TROPHY_GARDEN_1_GOLD_TEXT",
     "TROPHY_GARDEN_1_GOLD_PICTURE", "thornmere_green_thumb_genius"},
    {"trophy_garden_gold2", cTrophyRow::kGardenDone, "garden_2_progress", "TROPHY_GARDEN_2_GOLD_TEXT",
     "TROPHY_GARDEN_2_GOLD_PICTURE", "thornmere_power_planter"},
    {"trophy_garden_gold3", cTrophyRow::kGardenDone, "garden_3_progress", "TROPHY_GARDEN_3_GOLD_TEXT",
     "TROPHY_GARDEN_3_GOLD_PICTURE", "thornmere_expert_expediter"},
    {"trophy_garden_gold4", cTrophyRow::kGardenDone, "garden_4_progress", "TROPHY_GARDEN_4_GOLD_TEXT",
     "TROPHY_GARDEN_4_GOLD_PICTURE", "thornmere_supreme_seed_sower"},
    {"trophy_garden_gold5", cTrophyRow::kGardenDone, "garden_5_progress", "TROPHY_GARDEN_5_GOLD_TEXT",
     "TROPHY_GARDEN_5_GOLD_PICTURE", "thornmere_master_gardener"},
    {"trophy_5day_plant", cTrophyRow::kExactThreshold, "day_plant_survive", "TROPHY_5DAYPLANT_TEXT",
     "TROPHY_5DAYPLANT_PICTURE", "thornmere_plant_protector"},
    {"trophy_20day_plant", cTrophyRow::kExactThreshold, "day_plant_survive", "TROPHY_20DAYPLANT_TEXT",
     "TROPHY_20DAYPLANT_PICTURE", "thornmere_plant_protector_20"},
    {"trophy_5potions", cTrophyRow::kExactThreshold, "potions_assembled", "TROPHY_5POTIONS_TEXT",
     "TROPHY_5POTIONS_PICTURE", "thornmere_junior_potion_maker"},
    {"trophy_50potions", cTrophyRow::kExactThreshold, "potions_assembled", "TROPHY_50POTIONS_TEXT",
     "TROPHY_50POTIONS_PICTURE", "thornmere_junior_potion_maker_50"},
    {"trophy_250potions", cTrophyRow::kExactThreshold, "potions_assembled", "TROPHY_250POTIONS_TEXT",
     "TROPHY_250POTIONS_PICTURE", "thornmere_master_potion_maker"},
    {"trophy_800potions", cTrophyRow::kExactThreshold, "potions_assembled", "TROPHY_800POTIONS_TEXT",
     "TROPHY_800POTIONS_PICTURE", "thornmere_expert_potion_maker"},
    {"trophy_50pests", cTrophyRow::kExactThreshold, "pest_killed_total", "TROPHY_50PESTS_TEXT",
     "TROPHY_50PESTS_PICTURE", "thornmere_pest_crusher"},
    {"trophy_250pests", cTrophyRow::kExactThreshold, "pest_killed_total", "TROPHY_250PESTS_TEXT",
     "TROPHY_250PESTS_PICTURE", "thornmere_pest_vanquisher_250"},
    {"trophy_1000pests", cTrophyRow::kExactThreshold, "pest_killed_total", "TROPHY_1000PESTS_TEXT",
     "TROPHY_1000PESTS_PICTURE", "thornmere_pest_vanquisher"},
    {"trophy_100buds", cTrophyRow::kExactThreshold, "bud_collected_total", "TROPHY_100BUDS_TEXT",
     "TROPHY_100BUDS_PICTURE", "thornmere_buds_100"},
    {"trophy_300buds", cTrophyRow::kExactThreshold, "bud_collected_total", "TROPHY_300BUDS_TEXT",
     "TROPHY_300BUDS_PICTURE", "thornmere_buds_300"},
    {"trophy_1000buds", cTrophyRow::kExactThreshold, "bud_collected_total", "TROPHY_1000BUDS_TEXT",
     "TROPHY_1000BUDS_PICTURE", "thornmere_buds_1000"},
    {"trophy_100coins", cTrophyRow::kDayEarnings, "", "TROPHY_100COINS_TEXT", "TROPHY_100COINS_PICTURE",
     "thornmere_earner_award"},
    {"trophy_500coins", cTrophyRow::kDayEarnings, "", "TROPHY_500COINS_TEXT", "TROPHY_500COINS_PICTURE",
     "thornmere_high_earner_award"},
    {"trophy_1000coins", cTrophyRow::kDayEarnings, "", "TROPHY_1000COINS_TEXT", "TROPHY_1000COINS_PICTURE",
     "thornmere_high_earner_award_1000"},
    {"trophy_total_coins", cTrophyRow::kAtLeast, "money_total", "TROPHY_TOTALCOINS_TEXT",
     "TROPHY_TOTALCOINS_PICTURE", "thornmere_high_earner_award_total"},
};

// The day earnings rows name no variable of their own and are tested on a change of whichever of
// these arrives, so both "day_money" and "money_total" have to be here for them. A variable named
// by a new table row must be added too, or its condition is never tested.
const char* const kWatched[cTrophyManager::kWatchedCount] = {
    "garden_1_progress", "garden_2_progress", "garden_3_progress", "garden_4_progress",   "garden_5_progress",
    "day_plant_survive", "potions_assembled", "pest_killed_total", "bud_collected_total", "money",
    "day_money",         "money_total",
};

// Null when there is no window manager or it has no script; both users of the result accept null.
lua_State* WindowManagerScriptState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

// Whether the script state has a function of that name.
bool HasScriptFunction(lua_State* L, const char* name) {
  if (!L) return false;
  lua_pushstring(L, name);
  // The raw read skips metamethods, so a missing global gives nil instead of running script code.
  // It replaces the pushed name with the value, which is why one pop restores the stack.
  lua_rawget(L, LUA_GLOBALSINDEX);
  const bool found = lua_isfunction(L, -1) != 0;
  lua_pop(L, 1);
  return found;
}

}  // namespace

// ---- cTrophyEffect ------------------------------------------------------------------

cTrophyEffect::cTrophyEffect(const TString& iniName, const TString& textSection,
                             const TString& pictureSection, const TString& medalId)
    : medalId_(medalId) {
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(iniName);
  text_ = ini.GetValue(textSection, TString("string"), TString(), TString());
  picture_ = ini.GetValue(pictureSection, TString("picture"), TString(), TString());
}

cTrophyEffect::cTrophyEffect(TString text, TString picture, TString medalId)
    : text_(std::move(text)), picture_(std::move(picture)), medalId_(std::move(medalId)) {}

// The two texts come from a data file and may hold quotes or line breaks, so they go through
// ScriptStringLiteral. The dialog path is a constant without quotes and can stand between plain
// ones.
TString cTrophyEffect::GetScriptText() const {
  return TString("DisplayDialog{          '") + kDialog + "',          body = " + ScriptStringLiteral(text_) +
         ",          image = " + ScriptStringLiteral(picture_) + ",      };";
}

bool cTrophyEffect::Show() {
  // The dialog may end the pop-up, and so delete this effect, while it runs:
  // nothing of the effect is read after the script ran.
  const TString medalId = medalId_;
  const TString text = GetScriptText();
  TWindowManager* windows = TWindowManager::GetInstance();
  IWindowManagerScript* script = windows ? windows->GetScriptLink() : nullptr;
  // Doubles as the failure flag: null means no obstacle so far, and the first one found is the one
  // logged.
  const char* fault = nullptr;
  if (!script)
    fault = "there is no window script";
  else if (!HasScriptFunction(WindowManagerScriptState(), "DisplayDialog"))
    fault = "the script has no DisplayDialog";
  else if (!FileExists(TString(kDialog)))
    fault = "there is no scripts/dlg_medal.lua";
  if (!fault) {
    TWindow* before = windows->GetTopModal();
    script->RunScriptText(text);
    // Success is judged by the top modal window having changed. The old pointer is only compared,
    // never followed, so it does not matter whether that window still exists. A dialog that opened
    // and closed again within the script run counts as not opened.
    if (windows->GetTopModal() == before) fault = "no dialog window opened";
  }
  if (fault) {
    LogPrintf("trophies: the pop-up of \"%s\" cannot be shown (%s); it ends at once", medalId, fault);
    return false;
  }
  // A medal comes by itself (earned in the day, shown when its turn
  // comes): the press of a hand already on its way does not answer it.
  windows->CameByItself(TString::Format("the medal \"%s\"", medalId));
  return true;
}

// ---- cTrophyManager -----------------------------------------------------------------

const cTrophyRow* cTrophyManager::GetTable() { return kTable; }

const char* const* cTrophyManager::GetWatched() { return kWatched; }

cTrophyManager* cTrophyManager::Create() { return CreateWith(WindowManagerScriptState()); }

cTrophyManager* cTrophyManager::CreateWith(lua_State* L) {
  // With a manager already there, L is ignored and the bindings stay in the state the first call
  // was given.
  if (gInstance) return gInstance;
  gInstance = new cTrophyManager(L);
  if (!gExitHookRegistered) {
    gExitHookRegistered = true;
    std::atexit(ExitHook);
  }
  return gInstance;
}

cTrophyManager* cTrophyManager::GetInstance() { return gInstance; }

void cTrophyManager::Destroy() {
  cTrophyManager* doomed = gInstance;
  // Cleared before the delete, so the waiting calls the destructor runs find no manager through
  // GetInstance rather than one being torn down. A repeated Destroy deletes null, which does
  // nothing.
  gInstance = nullptr;
  delete doomed;
}

cTrophyManager::cTrophyManager(lua_State* L) {
  if (cContextManager* store = cContextManager::GetInstance())
    for (const char* name : kWatched) store->AddListener(TString(name), this);
  // Without a script state the trophies are still counted and queued; only the two script
  // functions are absent.
  if (L) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("ShowingTrophyComplete", this, &cTrophyManager::ShowingTrophyComplete);
    bindings_->Bind("EffectRunning", this, &cTrophyManager::EffectRunning);
  }
  const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(TString(kThresholdFile));
  // Read once here, so a later change of the file has no effect on a living manager.
  for (int i = 0; i < kThresholdCount; ++i)
    thresholds_[i] =
        ini.GetValue(TString("TROPHY"), TString(kTable[kFirstThresholdRow + i].trophy), TString(), TString())
            .ToInt();
}

cTrophyManager::~cTrophyManager() {
  // The store holds a plain pointer to this object, so each name registered in the constructor is
  // taken back before anything else goes.
  if (cContextManager* store = cContextManager::GetInstance())
    for (const char* name : kWatched) store->RemoveListener(TString(name), this);
  bindings_.reset();
  // Only the pop-ups are dropped: their trophies were already recorded when they were queued.
  queue_.clear();
  shown_.reset();
  // Comes last, with shown_ already empty, so that callers waiting for the pop-up's end are still
  // called when the manager goes first.
  RunPopUpEndCalls();
}

int32_t cTrophyManager::GetThreshold(const TString& trophy) const {
  for (int i = 0; i < kThresholdCount; ++i)
    if (trophy == kTable[kFirstThresholdRow + i].trophy) return thresholds_[i];
  return 0;
}

namespace {

// The table's names as kept strings (every counter change walks the table),
// made once for the process's life.
struct cRowNames {
  TString trophy;
  TString variable;
};
const cRowNames& RowNames(int row) {
  // The array is never deleted, so the references handed out stay valid even while the process
  // exits.
  static const cRowNames* const names = [] {
    auto* made = new cRowNames[cTrophyManager::kTrophyCount];
    for (int i = 0; i < cTrophyManager::kTrophyCount; ++i)
      made[i] =
          cRowNames{TString(kTable[i].trophy), kTable[i].variable ? TString(kTable[i].variable) : TString()};
    return made;
  }();
  return names[row];
}

}  // namespace

void cTrophyManager::OnContextChanged(const TString& name, int, int newValue) {
  static const TString& moneyTotal = *new TString("money_total");
  static const TString& dayMoney = *new TString("day_money");
  cContextManager* store = cContextManager::GetInstance();
  if (!store) return;
  for (int row = 0; row < kTrophyCount; ++row) {
    const cTrophyRow& trophy = kTable[row];
    const cRowNames& names = RowNames(row);
    // Garden rows have no slot in thresholds_; the 0 they get here is not used by their case.
    const int64_t threshold = row >= kFirstThresholdRow ? thresholds_[row - kFirstThresholdRow] : 0;
    bool holds = false;
    switch (trophy.kind) {
      case cTrophyRow::kGardenDone: holds = name == names.variable && newValue == 2; break;
      // Equality, not "at least": with a threshold of 50, a change from 49 to 50 earns the trophy
      // and a change from 50 to 51 does not.
      case cTrophyRow::kExactThreshold: holds = name == names.variable && newValue == threshold; break;
      case cTrophyRow::kAtLeast: holds = name == names.variable && newValue >= threshold; break;
      case cTrophyRow::kDayEarnings: {
        // Widened to 64 bits before subtracting, so the difference of two counts cannot overflow.
        // With "money_total" 1300 and "day_money" 700 the day earned 600, which meets thresholds
        // of 100 and 500 but not 1000.
        const int64_t earned = static_cast<int64_t>(store->GetCount(moneyTotal)) - store->GetCount(dayMoney);
        // The second test matters when the threshold reads 0: a day without earnings would
        // otherwise win the trophy.
        holds = earned >= threshold && earned > 0;
        break;
      }
    }
    // The trophy's own record, not the watched variable of the condition, which is names.variable.
    const TString& variable = names.trophy;
    // A non-zero record means the trophy was earned before, so a condition that stays true or
    // comes true again queues nothing.
    if (!holds || store->GetCount(variable) != 0) continue;
    queue_.push_back(std::make_unique<cTrophyEffect>(TString(kEffectFile), TString(trophy.textSection),
                                                     TString(trophy.pictureSection),
                                                     TString(trophy.medalId)));
    store->SetItemCount(variable, 1);
  }
}

void cTrophyManager::ShowNextMedal(float) {
  if (shown_ || queue_.empty()) return;
  // Set before Show runs, so that script code started by the dialog sees EffectRunning as true and
  // ShowingTrophyComplete has a pop-up to end.
  shown_ = std::move(queue_.front());
  queue_.pop_front();
  // The dialog may end the pop-up from inside Show: the id is kept first.
  const TString medalId = shown_->GetMedalId();
  if (!shown_->Show()) {
    // The failed pop-up is not put back. The next one in the queue waits for the next call of
    // ShowNextMedal.
    shown_.reset();
    RunPopUpEndCalls();
    return;
  }
  // Must follow Show, because it looks for "fb_medal_post" in the top modal window, which should
  // by now be the medal dialog.
  SetFacebookMedal(true, medalId);
}

void cTrophyManager::ShowingTrophyComplete() {
  // Emptied before the waiting calls run, so a call that uses CallWhenNoPopUp again is served at
  // once instead of waiting for a pop-up that is over.
  shown_.reset();
  RunPopUpEndCalls();
}

void cTrophyManager::CallWhenNoPopUp(std::function<void()> call) {
  // An empty std::function is dropped here, since calling one later would throw.
  if (!call) return;
  if (!shown_) {
    call();
    return;
  }
  popUpEndCalls_.push_back(std::move(call));
}

void cTrophyManager::RunPopUpEndCalls() {
  // A call may ask for another: each list is taken whole before it runs.
  std::vector<std::function<void()>> calls;
  calls.swap(popUpEndCalls_);
  for (const auto& call : calls) call();
}

// ---- the medal id ---------------------------------------------------------------------

void SetFacebookMedal(bool show, const TString& medalId) {
  // Stored before the early return, so the id is remembered even when no window can show it, and
  // also when show is false.
  gLastMedal = medalId;
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* top = windows ? windows->GetTopModal() : nullptr;
  TWindow* post = top ? top->FindChild(TString("fb_medal_post"), -1) : nullptr;
  if (!post) return;
  const bool visible = show && !medalId.IsEmpty();
  // Only the visible bit changes; the window's other flags are kept.
  post->SetFlags(visible ? (post->GetFlags() | kWindowVisible) : (post->GetFlags() & ~kWindowVisible));
}

TString Facebook_Callback_GetMedalName() { return gLastMedal; }
