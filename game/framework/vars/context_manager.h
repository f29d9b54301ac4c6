// cContextManager: the store of the game's named integer variables.
//
// Two families of counters exist. Independent counters have one value per
// name and are saved per player as "persistent_data". Game-state counters
// exist once per name under each phase prefix ("current_", "g1_last_", ...);
// the current prefix selects which copy a plain name reads, and each prefix
// keeps its own saved record under the prefix followed by "_data". The
// names come from "config/contexts.xml"; the records live in the current
// player's preferences as arrays of little-endian 32-bit integers.
//
// Observers (cContextListener) register per name and are told of changes at
// once, in the order they registered. A listener may change counters, add
// or remove listeners, delete itself or others, or reload the store from
// inside the call: a listener removed meanwhile is not called afterwards,
// one added waits for the next change, and no counter being walked is
// freed under the walk. A listener that dies takes itself off every counter.
//
// While it lives the store binds the script globals "SupplyItem",
// "RemoveItem", "GetCount", "SetItemCount", "RaiseItemCount", "SaveItems" and
// "SetPrefix".
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"

class TLuaBindingScope;
class TPrefs;
class TXmlNode;
struct lua_State;

class cContextListener {
 public:
  cContextListener() = default;
  // Taken off every counter of the store, so it is never called again.
  virtual ~cContextListener();
  // Registrations belong to the counters, not to the object: a copy starts
  // with none.
  cContextListener(const cContextListener&) {}
  cContextListener& operator=(const cContextListener&) { return *this; }

  virtual void OnContextChanged(const TString& name, int oldValue, int newValue) = 0;
};

// One variable: its plain name, value and listeners.
class cContextCounter {
 public:
  cContextCounter(const TString& name, int value) : name_(name), value_(value) {}

  const TString& GetName() const { return name_; }
  int GetValue() const { return value_; }
  void SetValue(int value) { value_ = value; }

  // Adds the listener unless it is registered already.
  void AddListener(cContextListener* listener);
  void RemoveListener(cContextListener* listener);
  bool HasListener(const cContextListener* listener) const;
  // Drops every listener (a walk in progress calls none of them after).
  void DropListeners();
  // Takes the other counter's value and listeners; the other keeps none.
  void TakeOver(cContextCounter& other);
  // Tells each listener registered when the walk started and still
  // registered when its turn comes.
  void Notify(int oldValue, int newValue);
  // Listeners in order (for inspection).
  std::vector<cContextListener*> GetListeners() const;

 private:
  void Compact();

  TString name_;
  int value_;
  // A removed listener's slot is emptied while a walk runs and erased after.
  std::vector<cContextListener*> listeners_;
  int walking_ = 0;
};

class cContextManager {
 public:
  using CounterPtr = std::shared_ptr<cContextCounter>;
  using CounterMap = std::map<TString, CounterPtr, TStringLess>;
  // Where the records live: the current profile's preferences (may give null).
  using PrefsSource = std::function<TPrefs*()>;

  // Makes the store unless it exists, reading "config/contexts.xml" and
  // binding the globals in the window manager's script; Destroy runs at exit.
  static cContextManager* Create();
  // The same from a parsed configuration, binding into L (may be null).
  static cContextManager* CreateFrom(const TXmlNode& config, lua_State* L);
  // The store or null.
  static cContextManager* GetInstance();
  // Deletes the store: the globals become nil, listeners are not told.
  // Nothing when there is none.
  static void Destroy();

  // The preferences the records are read from and written to. Without a
  // source (or when it gives null) records read as missing and saves are
  // skipped with a log line.
  static void SetPrefsSource(PrefsSource source);

  ~cContextManager();
  cContextManager(const cContextManager&) = delete;
  cContextManager& operator=(const cContextManager&) = delete;

  // ---- counters (game-state counter under the current prefix, else the
  // independent one; an absent name becomes an independent counter) ----
  int GetCount(const TString& name);
  // Sums saturate at the ends of the 32-bit range.
  void SupplyItem(const TString& name, int n);
  bool RemoveItem(const TString& name, int n);
  void SetItemCount(const TString& name, int n);
  // Sets the counter to n only when it holds less: a record that only rises
  // (a garden's progress, say) is never set back by a late command.
  void RaiseItemCount(const TString& name, int n);
  void AddListener(const TString& name, cContextListener* listener);
  void RemoveListener(const TString& name, cContextListener* listener);
  // Tells every independent counter's listeners, then those of each
  // game-state counter whose key contains the current prefix, the current
  // value (as old and new), whatever the notify flag says.
  void NotifyAll();

  // While clear, changes tell nobody. Clear at construction.
  void SetNotify(bool on) { notify_ = on; }
  bool GetNotify() const { return notify_; }

  // ---- prefixes and records ----
  // With move (and both prefixes set and different) the new prefix's
  // counters take over the current ones' values and listeners, and the
  // prefix left behind reloads its saved record. The new prefix becomes
  // current in every case.
  void SetPrefix(const TString& prefix, bool move);
  const TString& GetPrefix() const { return prefix_; }
  // Destination counters take the source's values (and listeners with
  // moveListeners); a name missing under the source copies nothing (logged).
  void CopyGameState(const TString& from, const TString& to, bool moveListeners);
  // Creates the prefix's counters (value 0) that do not exist yet.
  void CreateGameState(const TString& prefix);
  // Makes the prefix current and sets its counters from its record.
  void LoadGameState(const TString& prefix);
  // Stores the prefix's counters (a missing one as 0) and saves the file.
  void SaveGameState(const TString& prefix);
  void LoadPersistent();
  void SavePersistent();
  // Reloads every counter for the current player; a player who has not
  // played ("already_played" is 0) starts from the configured values.
  void LoadUserData();
  // Whether the counters are those LoadUserData loaded for that player
  // (until ForgetLoadedUser): only then may they be saved as theirs.
  bool HoldsUser(int user) const { return user >= 0 && loadedUser_ == user; }
  void ForgetLoadedUser() { loadedUser_ = kNoUserLoaded; }
  // Writes the preferences file.
  void SaveItems();

  // While one lives, the preferences file is written at most once, when the
  // last one goes: the saves in between only note that it is due. Changes
  // that belong together (a quest handed in, its checkpoint and the day's
  // snapshot) so reach the disk in one write, which a crash cannot cut.
  class SaveBatch {
   public:
    SaveBatch();
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

   private:
    TPrefs* prefs_;
  };

  // How many changes of any counter's value the store has seen (a counter
  // set to the value it holds does not count): a caller that kept the
  // number knows whether anything changed since.
  std::uint64_t GetChangeCount() const { return changes_; }

  // ---- inspection ----
  const CounterMap& GetIndependentCounters() const { return independent_; }
  const CounterMap& GetGameStateCounters() const { return gameState_; }
  const std::vector<TString>& GetGameStateNames() const { return gameStateNames_; }
  const std::vector<TString>& GetIndependentNames() const { return independentNames_; }
  const std::vector<TString>& GetPhaseNames() const { return phaseNames_; }
  // Takes the listener off every counter (its destructor calls this).
  void ForgetListener(const cContextListener* listener);

 private:
  static constexpr int kNoUserLoaded = -2;
  int loadedUser_ = kNoUserLoaded;
  cContextManager(const TXmlNode& config, lua_State* L);
  void ReadConfig(const TXmlNode& config);
  void BindGlobals(lua_State* L);
  // The counter by the lookup rule, or null.
  cContextCounter* Find(const TString& name) const;
  const CounterPtr* FindShared(const TString& name) const;
  cContextCounter* FindGameState(const TString& key) const;
  // Adds amount to the counter's value (or sets it to amount with set),
  // saturated, telling the listeners; an absent name is created with the
  // result of the change applied to 0 and tells nobody.
  void Change(const TString& name, int64_t amount, bool set);
  void ClearCounters();
  // Reads the record into values (one per name); false when it is missing.
  static bool ReadRecord(const TString& key, std::vector<int>& values);
  static void WriteRecord(const TString& key, const std::vector<int>& values);

  bool notify_ = false;
  std::uint64_t changes_ = 0;
  TString prefix_;
  std::map<TString, int, TStringLess> initialValues_;
  CounterMap independent_;
  CounterMap gameState_;
  std::vector<TString> gameStateNames_;
  std::vector<TString> independentNames_;
  std::vector<TString> phaseNames_;
  std::unique_ptr<TLuaBindingScope> bindings_;
};
