// Trophies (medals) and their pop-ups.
//
// cTrophyManager watches the game variables that measure the milestones of
// play; on every change it tests each trophy of its table in order, and a
// trophy whose condition holds and that was not earned before is recorded
// (its variable set to 1) and its pop-up queued. The garden screen and the
// laboratory ask for the next pop-up (ShowNextMedal); a pop-up stays shown
// until the medal dialog calls "ShowingTrophyComplete". The manager lives
// with the garden screen; "ShowingTrophyComplete" and "EffectRunning" are
// script functions while it does.
//
// Thresholds come from the section "TROPHY" of "config/trophies.ini" (a
// missing key or a non-number reads 0); pop-up texts and pictures from
// "config/trophy_effect.ini".
//
// A pop-up shows "scripts/dlg_medal.lua" through the script's DisplayDialog
// with the text and the picture as quoted script strings (their bytes reach
// the dialog unchanged). When the dialog cannot start (no DisplayDialog, no
// dialog file, no dialog window opened) the pop-up ends at once, logged, so
// nothing waits for it. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "game/framework/vars/context_manager.h"

class TLuaBindingScope;
struct lua_State;

class cTrophyEffect {
 public:
  static constexpr const char* kDialog = "scripts/dlg_medal.lua";

  // Reads the text ("string" of the text section) and the picture
  // ("picture" of the picture section) from the INI resource.
  cTrophyEffect(const TString& iniName, const TString& textSection, const TString& pictureSection,
                const TString& medalId);
  cTrophyEffect(TString text, TString picture, TString medalId);
  virtual ~cTrophyEffect() = default;

  // Opens the medal dialog; false when it could not start.
  bool Show();
  // The script text Show runs.
  TString GetScriptText() const;

  const TString& GetText() const { return text_; }
  const TString& GetPicture() const { return picture_; }
  const TString& GetMedalId() const { return medalId_; }

 private:
  TString text_;
  TString picture_;
  TString medalId_;
};

// One row of the trophy table.
struct cTrophyRow {
  enum Kind {
    kGardenDone,      // the variable changed to 2
    kExactThreshold,  // the variable changed to the threshold
    kDayEarnings,     // the day's earnings at least the threshold and above 0, on any change
    kAtLeast,         // the variable changed to the threshold or more
  };
  const char* trophy;  // the trophy variable (also the threshold key)
  Kind kind;
  const char* variable;  // the watched variable of the condition (none for day earnings)
  const char* textSection;
  const char* pictureSection;
  const char* medalId;
};

class cTrophyManager : public cContextListener {
 public:
  static constexpr int kTrophyCount = 21;
  static constexpr int kThresholdCount = 16;
  static constexpr int kWatchedCount = 12;
  static constexpr const char* kThresholdFile = "config/trophies.ini";
  static constexpr const char* kEffectFile = "config/trophy_effect.ini";

  // Makes the manager unless there is one, binding its script functions in
  // the window manager's script; Destroy runs at exit.
  static cTrophyManager* Create();
  // The same, binding into L (may be null).
  static cTrophyManager* CreateWith(lua_State* L);
  // The manager or null.
  static cTrophyManager* GetInstance();
  static void Destroy();

  ~cTrophyManager() override;
  cTrophyManager(const cTrophyManager&) = delete;
  cTrophyManager& operator=(const cTrophyManager&) = delete;

  void OnContextChanged(const TString& name, int oldValue, int newValue) override;
  // Shows the next queued pop-up when none is shown (the time is not used).
  void ShowNextMedal(float seconds);
  // Ends the shown pop-up.
  void ShowingTrophyComplete();
  bool EffectRunning() { return shown_ != nullptr; }
  // Calls the function once no pop-up is shown: at once when none is, else
  // when the shown one ends or the manager goes with it.
  void CallWhenNoPopUp(std::function<void()> call);

  static const cTrophyRow* GetTable();
  static const char* const* GetWatched();
  // The threshold of a trophy variable (0 for one without).
  int32_t GetThreshold(const TString& trophy) const;
  const cTrophyEffect* GetShown() const { return shown_.get(); }
  const std::deque<std::unique_ptr<cTrophyEffect>>& GetQueue() const { return queue_; }

 private:
  explicit cTrophyManager(lua_State* L);
  // Runs (and forgets) the calls waiting for the shown pop-up's end.
  void RunPopUpEndCalls();

  std::unique_ptr<cTrophyEffect> shown_;
  std::deque<std::unique_ptr<cTrophyEffect>> queue_;
  int32_t thresholds_[kThresholdCount] = {};
  std::unique_ptr<TLuaBindingScope> bindings_;
  std::vector<std::function<void()>> popUpEndCalls_;
};

// Remembers the medal id as the last shown and, when the top modal window
// has a descendant "fb_medal_post", shows it when show is set and the id is
// not empty, else hides it.
void SetFacebookMedal(bool show, const TString& medalId);
// The medal id SetFacebookMedal stored last ("" before the first).
TString Facebook_Callback_GetMedalName();
