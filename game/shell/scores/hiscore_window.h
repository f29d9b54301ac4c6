// THiscore, window type "HiscoreWindow": the high-score tables. It shows the
// local table of the current game mode, or a global table fetched from the
// hiscore service by category, in ten rows of the window's style ("name%d",
// "shadow_name%d", "score%d", "shadow_score%d", "%d", "shadow_%d" texts and
// "p1_%d" pictures, shown for entries not flagged anonymous unless the
// setting "hiscoreanon" or "hiscorelocal" is on), and switches the style's named panels by the state of
// the exchange:
//   0 local table, 1 fetching the categories, 2 fetching a category's
//   scores, 4 global table, 5 error (the service's text in "error").
// The buttons "gamemodeleft", "gamemoderight", "categoryleft",
// "categoryright", "view", "viewlocal", "scrollup" and "scrolldown" drive it
// (their presses arrive as button messages); every 20 ms it polls the
// request in flight. The window's script learns and drives it through
// "GetState" (shadowing the game-state function of that name while the
// window lives), "ScoreAvailable", "UpdateText" and "SubmissionDone", and
// defines "UpdateButtons", which the window runs after each change.
// "LaunchPrivacyPolicy" opens the page the setting "privacypolicyurl" names
// in the player's browser; it stays bound after the window goes.
//
// Missing row windows or panels (or a row window of another kind) are
// skipped, each logged once per window. The category buttons do nothing
// before any categories arrived (logged).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"

class TImage;
class TLkHiscores;
class TLuaBindingScope;
class TLuaObjectWrapper;
class TMessage;
class TText;

// The setting that holds the address of the publisher's privacy-policy page.
inline constexpr const char* kSettingPrivacyPolicyUrl = "privacypolicyurl";

// Opens the privacy-policy page in the browser; logged and nothing opened
// without the setting (the platform opens only http and https addresses).
void LaunchPrivacyPolicy();

class THiscore : public TWindow {
 public:
  enum State : int { kLocal = 0, kFetchingCategories = 1, kFetchingScores = 2, kGlobal = 4, kError = 5 };
  enum Result : int { kNoResult = 0, kQualified = 1, kNotQualified = 2 };
  static constexpr int kRows = 10;
  static constexpr int kPollMs = 20;

  THiscore();
  ~THiscore() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &THiscore::Creator; }
  const char* ClassName() const override { return "THiscore"; }
  bool IsKindOf(TWindowClassId id) const override {
    return id == &THiscore::Creator || TWindow::IsKindOf(id);
  }

  void PostCreate(TWindowStyle* style) override;
  bool OnMessage(TMessage* message) override;
  bool Update() override;

  // Offered to the window's script.
  int GetState() const { return state_; }
  bool ScoreAvailable() const;
  void UpdateText();
  void SubmissionDone(bool success);

  void UpdateButtons();
  void HideAll();
  void FillTable();

  int GetResult() const { return result_; }
  int GetCategory() const { return category_; }
  int GetScrollOffset() const { return scrollOffset_; }
  const TString& GetErrorText() const { return errorText_; }

 private:
  struct Row {
    TText* name = nullptr;
    TText* shadowName = nullptr;
    TText* score = nullptr;
    TText* shadowScore = nullptr;
    TText* rank = nullptr;
    TText* shadowRank = nullptr;
    TImage* p1 = nullptr;
    // The name windows' font sizes from the style.
    int nameSize = 0;
    int shadowNameSize = 0;
  };

  // The named descendant, or none (logged once per name).
  TWindow* Named(const char* name);
  TText* NamedText(const TString& name);
  void ShowNamed(const char* name, bool on);
  void SetNamedText(const char* name, const TString& text);
  void RequestScores();
  void RequestCategories();
  // A category button: step the index by delta around the received list.
  void StepCategory(int delta);
  void StepGameMode(int delta);
  void Refresh();
  void FitName(Row& row);

  int state_ = kLocal;
  int result_ = kNoResult;
  TLkHiscores* hiscores_ = nullptr;
  TString errorText_;
  int category_ = 0;
  int scrollOffset_ = 0;
  Row rows_[kRows];
  std::unique_ptr<TLuaBindingScope> bindings_;
  // The game-state "GetState" this window's shadows, given back on close.
  std::unique_ptr<TLuaObjectWrapper> shadowedGetState_;
  std::set<std::string> reported_;
};
