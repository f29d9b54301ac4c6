// cGameWindow ("GameWindow"): the window a garden is played on.
//
// The garden's scripts create it like any script-built window; its style
// names the garden's configuration (below). While it exists it owns the
// running garden: the seedbeds and buildings, the pests and their schedule,
// the garden environment, the day's dial and timer, the night overlay and
// four spell and button effects. It updates every 10 ms of the ("effects",
// "game") timer's clock, draws the world's layers under its children and
// the layer "interface_post_draw" above them, turns mouse events into
// world clicks for the game-object manager, scrolls at the screen's edges
// and answers the pause key and, with the setting "cheatmode", the debug
// keys.
//
// Style keys: "on_create" (function), "npc_config", "timer_position" (x,y),
// "sell_particle_position" (x,y), "config_environment", "config_fountain",
// "config_storage", "config_water_barrel", "config_magic_object",
// "config_garden_gates", "config_seedbed" (the seedbed layout INI, see
// seedbed_layout.h), "config_plant_<kind>", "tex_background",
// "ruled_sprite", "quest_set".
// Children it looks for by name: "quest_counter" (a text), "sell_flowers",
// "pic_sell_flowers", "pause" and "new_quest" (picture buttons), "scroll"
// and "scroll_picture" (pictures), the seedbed pop-ups "dig_pop_up",
// "plant_pop_up", "sell_pop_up" and "plant_info_pop_up" (each with a text
// "body"). A missing one is skipped (logged once where the garden expects it).
//
// Script functions, bound while the screen lives (a second screen takes
// them over; each screen clears only those still holding its own):
// StartDay, ProcessQuestAvailability, StartRemoveWeed(price),
// StartSellFlower, StartPlantFlower(config, cursor, price),
// StartBuyPotion(kind, cursor, price), MagicPotionCollectHarvest,
// MagicPotionFreezeBugs, MagicPotionWaterFlowers, SeedbedOnEnter(x, y, text),
// SeedbedOnExit, GetCurrGardenPath, GetCurrGardenString, IsDay, Dump,
// GenerateBug(type), MakeSunShine, SetAllowQuestInfo(allowed),
// ResetShopStarted, CreateScreenshot(quality).
//
// The NPC butterflies live while any garden screen does: the first screen
// makes them and the last one frees them, so a screen that replaces another
// (the old one deleted later) leaves the new one whole. The same holds for
// the script globals that belong to the scripts ("SellPlant",
// "StartShopAction"), which the last screen clears, and for the garden's
// effect registries and ambient sound.
//
// The day cycle: the garden is made in phase 0 and opens its shop (phase 3)
// at its first update while the program is in the foreground (else it
// clicks "pause" and asks again at the next update). StartDay runs a day
// (phase 1) on the dial for "level_time" seconds (25 on the first garden's
// first two days), with the night falling over its last seconds and a tick
// sound each second of the last five; when the day's time is up EndDay
// shows the medals (phase 2), then the shop opens again. When "lvl_gates"
// reaches 6 the garden is finished (phase 4). Each change of phase writes
// "garden: phase A -> B" to the log.
//
// The garden makes the trophy manager with the first garden screen and
// the quest manager (its quests from the style's "quest_set") with each
// screen, and frees both with the last.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/ui/window.h"
#include "game/framework/cursor/pointer_watch.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/ui/message_listener.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/screen/garden_state.h"

class TFxSprite;
class TLuaBindingScope;
class TLuaFunction;
class TParticleParam1;
class TText;
class cAnimatedSpriteExt;
class cBezierDrawParams;
class cBitmapVisual;
class cQuest;
class cGardenEnvironment;
class cSpriteExt;
class cTimer;

class cGameWindow : public TWindow, public cMessageListener, public cContextListener, public IPestOwner {
 public:
  // Phases of the day cycle.
  enum Phase : int { kCreated = 0, kDay = 1, kDayOver = 2, kShop = 3, kFinished = 4 };
  // Window messages it answers.
  static constexpr int kMsgPointerLeft = 1011;
  static constexpr int kMsgDeactivated = 1013;
  static constexpr int kMsgCloseAsked = 1014;
  static constexpr float kScrollSpeed = 400.0f;
  static constexpr int kUpdatePeriodMs = 10;
  static constexpr float kTutorialDaySeconds = 25.0f;
  // How long before a tutorial day's end the buds still hanging are called
  // for when too few were gathered.
  static constexpr float kLastHarvestCallSeconds = 8.0f;
  // What the end of a day runs the tools and cursor effects out with.
  static constexpr float kDayOverRunOut = 60.0f;
  static constexpr float kFullTurn = 6.28318530717958647692f;

  cGameWindow();
  ~cGameWindow() override;

  static TWindow* Creator();
  static TWindowClassId GetCreator() { return &cGameWindow::Creator; }
  // Garden screens alive now.
  static int GetLiveCount();

  // --- window ---
  const char* ClassName() const override { return "cGameWindow"; }
  bool IsKindOf(TWindowClassId id) const override { return id == GetCreator() || TWindow::IsKindOf(id); }
  void PostCreate(TWindowStyle* style) override;
  void Draw() override;
  void PostDraw() override;
  bool OnMessage(TMessage* message) override;
  bool Update() override;
  bool OnMouseDown(const TPoint* point) override;
  bool OnMouseButton(const TPoint* point, int button) override;
  bool OnMouseUp(const TPoint* point) override;
  bool OnMouseMove(const TPoint* point) override;
  bool OnMouseLeave() override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  bool OnKeyUp(uint8_t key) override;

  // --- game variables ("bud_collected") ---
  void OnContextChanged(const TString& name, int oldValue, int newValue) override;

  // --- pests ---
  // Deletes every pest and sets "bug_count" to 0.
  void ClearPests();

  // --- the day cycle ---
  void StartDay();
  void SetGamePhase(int phase);
  void EndDay();
  // Puts the night curve's alpha and scale on the night sprite (and the
  // rest of the light on the light rays).
  void ApplyNightCurve();
  // The arrow's angle now: the day's share gone by, as a turn (radians); a
  // day without length shows a full turn.
  float GetArrowTurn() const;

  // --- script functions ---
  void ProcessQuestAvailability();
  void StartRemoveWeed(int price);
  void StartSellFlower();
  void StartPlantFlower(TString plantConfig, TString cursorName, int price);
  void StartBuyPotion(int potionKind, TString cursorName, int price);
  void MagicPotionCollectHarvest();
  void MagicPotionFreezeBugs();
  void MagicPotionWaterFlowers();
  void SeedbedOnEnter(int x, int y, TString text);
  void SeedbedOnExit();
  TString GetCurrGardenPath();
  TString GetCurrGardenString();
  bool IsDay();
  void Dump();
  void GenerateBug(int type) override;
  void MakeSunShine();
  void SetAllowQuestInfo(bool allowed);
  void ResetShopStarted();
  bool CreateScreenshot(float quality);
  // Whether a panel covers the garden now (garden_cover.h): the garden's
  // window buttons ("Start the day") ask it as they are pressed, and do
  // nothing while it does.
  bool GardenCovered();

  // --- inspection ---
  int GetPhase() const { return phase_; }
  TVec2 GetScrollDirection() const { return scroll_; }
  TPoint GetPointer() const { return pointer_; }
  const std::vector<std::unique_ptr<cPlantBed>>& GetBeds() const { return beds_; }
  const std::vector<std::unique_ptr<cBeetle>>& GetPests() const { return pests_; }
  cFountain* GetFountain() const { return fountain_.get(); }
  cMagicObject* GetMagicObject() const { return magic_.get(); }
  cGardenGates* GetGates() const { return gates_.get(); }
  cBugManager* GetBugManager() const { return bugManager_.get(); }
  cGardenEnvironment* GetEnvironment() const { return environment_.get(); }
  const cRandomPool& GetDayTimer() const { return dayTimer_; }
  const cGardenEntry& GetEntry() const { return entry_; }
  bool IsQuestInfoAllowed() const { return questInfoAllowed_; }
  const TString& GetProgressName() const { return progressName_; }
  const std::shared_ptr<cSpriteExt>& GetBackground() const { return background_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetDial() const { return dial_; }
  const std::shared_ptr<cSpriteExt>& GetArrow() const { return arrow_; }
  const std::shared_ptr<cSpriteExt>& GetNightSprite() const { return nightSprite_; }
  const std::shared_ptr<cSpriteExt>& GetRuledSprite() const { return ruledSprite_; }
  const cBezierDrawParams* GetNightCurve() const { return nightCurve_.get(); }
  float GetNightLength() const { return nightLength_; }
  float GetCountdownTick() const { return countdownTick_; }
  const std::shared_ptr<TFxSprite>& GetSellSparkle() const { return sellSparkle_; }
  const std::shared_ptr<TFxSprite>& GetHarvestSpell() const { return harvestSpell_; }
  const std::shared_ptr<TFxSprite>& GetWaterSpell() const { return waterSpell_; }
  const std::shared_ptr<TFxSprite>& GetBugsSpell() const { return bugsSpell_; }

 private:
  void BindScriptFunctions();
  void BuildSeedbeds(const TString& layout);
  void Replant(TWindowStyle* style);
  void ClickChild(const char* name);
  // A child found by name anywhere below (null when there is none).
  TWindow* Child(const char* name);
  // A child the garden cannot do without: logged once when missing.
  TWindow* RequiredChild(const char* name);
  void LogOnce(const std::string& key, const TString& text);
  void RefreshHover();
  // The garden's panel that covers it now (garden_cover.h), or null.
  TWindow* CoveringPanel();
  void StoreAndFree();
  bool DebugKey(uint8_t key);
  // Logs a score in the local high-score table of the current game mode and
  // keeps it as the last game's score.
  void LogGardenScore(int score);
  void RemoveFromHolder(const char* holder, const std::shared_ptr<class TSprite>& sprite);
  // Step 10 of the update: the work of the phase.
  void RunPhase(float dtGame, float dtEffects);
  void RunCreatedPhase();
  void RunDay(float dtGame);
  // Entering the shop phase; previous is the phase before it.
  void EnterShop(int previous);
  // Shows or hides a child found by name (a picture through its own
  // visibility); nothing when there is none.
  void ShowChild(const char* name, bool visible);
  // Closes the quest board when it is open and not handing a quest in, so
  // that it does not stay over the day.
  void CloseQuestBoard();
  // Escape and a lost focus: a hand-in under way lands, then the pause.
  void OpenPause();
  // Between days: what the player changed since the last store (a purchase,
  // a dug or planted bed, the laboratory's work, an accepted quest) goes to
  // the day's snapshot once nothing is on its way (a reward or a sale in the
  // air, a quest being handed in).
  void SaveShopChanges();

  TVec2 scroll_;
  TPoint pointer_;
  cPointerWatch pointerWatch_;
  cTimer* gameTimer_ = nullptr;
  cTimer* effectsTimer_ = nullptr;
  std::vector<std::unique_ptr<cPlantBed>> beds_;
  std::unique_ptr<cFountain> fountain_;
  std::unique_ptr<cFlowerStorage> storage_;
  std::unique_ptr<cWaterBarrel> barrel_;
  std::unique_ptr<cMagicObject> magic_;
  std::unique_ptr<cGardenGates> gates_;
  std::unique_ptr<cBugManager> bugManager_;
  std::vector<std::unique_ptr<cBeetle>> pests_;
  std::shared_ptr<cSpriteExt> background_;
  std::unique_ptr<cGardenEnvironment> environment_;
  std::shared_ptr<cAnimatedSpriteExt> dial_;
  std::shared_ptr<cSpriteExt> arrow_;
  cRandomPool dayTimer_;
  float countdownTick_ = 0.0f;
  std::shared_ptr<TFxSprite> sellSparkle_, harvestSpell_, waterSpell_, bugsSpell_;
  std::unique_ptr<cBezierDrawParams> nightCurve_;
  std::shared_ptr<cSpriteExt> nightSprite_;
  float nightLength_ = 0.0f;
  std::shared_ptr<TParticleParam1> lightRaysAlpha_;
  int phase_ = kCreated;
  TString progressName_;
  std::unique_ptr<TLuaFunction> onCreate_;
  cGardenEntry entry_;
  // The store's change count when the garden's state was last stored.
  std::uint64_t storedChanges_ = 0;
  // The barrel stood empty at some moment of the day that just ended (the
  // night's rain may fill it again before dusk): in the first garden the
  // next shop brings the tutorial's water hints.
  bool barrelRanDry_ = false;
  bool questInfoAllowed_ = false;
  // What the quest counter and the scroll's picture show (windows only
  // compared, never followed).
  struct QuestShown {
    const cQuest* quest = nullptr;
    const TText* counter = nullptr;
    int have = 0, wanted = 0;
    TString text;
    const cBitmapVisual* picture = nullptr;
    TString texture;
  };
  QuestShown questShown_;
  // Escape went down while the garden had the keys: its release pauses. A
  // release whose press a question or the pause took (and answered) does not.
  bool escapeDown_ = false;
  TString ruledSpriteName_;
  std::shared_ptr<cSpriteExt> ruledSprite_;
  std::set<std::string> logged_;
  bool listening_ = false;
  std::unique_ptr<TLuaBindingScope> bindings_;
};

// Registers the window types "GameWindow" and "QuestMirror" (the quest
// board, quest_mirror.h) with the window manager's script.
void RegisterGardenWindows(class TWindowManager* manager);
