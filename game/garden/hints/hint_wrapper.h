// cHintWrapper: one hint of "config/hints.xml", a pop-up that watches game
// variables.
//
// A hint holds two condition maps (variable name to required value): while
// it listens to the store, every change of a variable named in either map
// re-tests them. A deactivation (only from the shown state) tells the hint
// manager the hint is done with (it takes the panel away, at once or once
// the panel has been up long enough to be read), plays the disappear sound
// and runs the deactivation command. An activation asks the manager for the
// panel: the hint shows at once when no other one is up (the appear sound,
// its activation command, the panel and its arrows), again when it is the
// one up, or else when its turn comes. Both can happen in one notification:
// a hint whose activation still holds is shown again at once.
//
// A card with nothing to answer (no close control) that its activation put
// up stands only while that activation holds: when it stops holding, the
// card goes as if closed (no command, no sound), and the next card comes;
// it shows again when its activation holds again.
//
// A hint of a tutorial bound to a garden (the tutorial's "garden") shows only
// in that garden.
//
// The state says where the hint stands since it was last attached: 0 not
// shown, 1 shown, 2 closed by its deactivation condition.
//
// Commands are script text of the shipped content, run in the window
// manager's script; their failures are logged there and the state change
// stands. A command that changes a variable its own hint listens to re-enters
// the hint from inside the notification; past kMaxDepth nested calls the hint
// ignores the change (logged once per hint) instead of recursing on.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "game/framework/vars/context_manager.h"

class TXmlNode;
class TLuaFunction;
class cHintManager;

// A command of the content that runs again and again: compiled at its first
// run in the window manager's script and kept (compiled again once that
// script is another one), so a run compiles nothing. Without a window
// script the text goes to the manager's script link as RunGameScript sends
// it.
class cKeptCommand {
 public:
  cKeptCommand();
  explicit cKeptCommand(const TString& text);
  ~cKeptCommand();
  cKeptCommand(const cKeptCommand&) = delete;
  cKeptCommand& operator=(const cKeptCommand&) = delete;

  const TString& GetText() const { return text_; }
  // Nothing for empty text or without a window manager or script.
  void Run();

 private:
  TString text_;
  std::unique_ptr<TLuaFunction> chunk_;
};

// One arrow shown with a hint: an arrow sprite of the overlay by name, its
// place on the screen and its turn in degrees.
struct cHintArrow {
  TString name;
  int32_t x = 0;
  int32_t y = 0;
  float rotation = 0.0f;
};

class cHintWrapper : public cContextListener {
 public:
  using Conditions = std::map<TString, int32_t, TStringLess>;

  enum State { kNotShown = 0, kShown = 1, kClosed = 2 };
  // Deepest nesting of notifications one hint handles.
  static constexpr int kMaxDepth = 8;
  static constexpr const char* kAppearSound = "audio/sfx/game_ui/dialogappearUI.ogg";
  static constexpr const char* kDisappearSound = "audio/sfx/game_ui/dialogdisappearUI.ogg";

  // Reads the hint from its element (its name is the hint's name), the
  // skip command of its tutorial and the garden the tutorial is bound to (0:
  // none). The caller has checked that the element holds "activation",
  // "deactivation" and "scripted_responce". The text is the string table's
  // entry of the name. Not yet a listener.
  cHintWrapper(cHintManager* owner, const TXmlNode& element, const TString& skipCommand, int garden = 0);
  ~cHintWrapper() override;
  cHintWrapper(const cHintWrapper&) = delete;
  cHintWrapper& operator=(const cHintWrapper&) = delete;

  // The state machine (the arguments are not used).
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;
  // Shown with its deactivation holding: the state machine runs as on a
  // change of one of its variables (else nothing).
  void Retest() {
    if (state_ == kShown && CheckConditions(deactivation_)) OnContextChanged(name_, 0, 0);
  }

  // State 1, the appear sound, the activation command.
  void Activate();
  // Activate, then the overlay shows the hint, then each arrow in order
  // (called by the manager when the hint's turn has come).
  void Show();
  // The disappear sound and the deactivation command; the state is the
  // caller's to set.
  void Deactivate();
  // State 0; listens to every activation variable, then every deactivation
  // one, each in name order.
  void Attach();
  // Stops listening; the state stays.
  void Detach();
  // True when every variable of the map has its value (an empty map holds).
  static bool CheckConditions(const Conditions& conditions);

  TString GetName() const { return name_; }
  TString GetText() const { return text_; }
  TString GetCloseCommand() const { return closeCommand_; }
  TString GetSkipCommand() const { return skipCommand_; }
  const TString& GetActivateCommand() const { return activateCommand_.GetText(); }
  const TString& GetDeactivateCommand() const { return deactivateCommand_.GetText(); }
  const Conditions& GetActivation() const { return activation_; }
  const Conditions& GetDeactivation() const { return deactivation_; }
  const std::vector<cHintArrow>& GetArrows() const { return arrows_; }

  int GetState() const { return state_; }
  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  void SetPosition(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
  }
  bool HasClose() const { return close_; }
  bool HasSkip() const { return skip_; }
  // The garden the hint's tutorial is bound to (0: any).
  int GetGarden() const { return garden_; }
  // A card closed by the manager (the thing it was about has gone) counts
  // as closed.
  void SetClosed() {
    if (state_ == kShown) state_ = kClosed;
  }
  // Whether the card up was forced (set by the manager as it shows it).
  void SetForced(bool forced) { forced_ = forced; }
  bool IsForced() const { return forced_; }

 private:
  void React();

  cHintManager* owner_;
  Conditions activation_;
  Conditions deactivation_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  bool close_ = false;
  bool skip_ = false;
  cKeptCommand activateCommand_;
  cKeptCommand deactivateCommand_;
  TString closeCommand_;
  TString skipCommand_;
  TString text_;
  TString name_;
  std::vector<cHintArrow> arrows_;
  int garden_ = 0;
  bool forced_ = false;
  int32_t state_ = kNotShown;
  int depth_ = 0;
  bool depthLogged_ = false;
};

// Runs script text in the window manager's script (nothing for empty text or
// without a window manager or script).
void RunGameScript(const TString& text);
// Plays a sound through the game's audio manager (nothing without one).
void PlayGameSound(const char* name);
