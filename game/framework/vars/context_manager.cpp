/*
 * Keeps named integers in two maps of shared counters and turns changes into calls to the
 * listeners of the counter concerned. A plain name is looked up as prefix_ + name among the
 * game-state counters first, then among the independent ones; reading, changing or observing an
 * unknown name adds it to the latter. The item setters end in Change, which saturates, counts and
 * notifies, and loading a record takes the same path. Moving and copying between prefixes write to
 * the counters directly and tell nobody. Records hold values without names, so the order of the
 * configured name lists is part of the save format.
 */
#include "game/framework/vars/context_manager.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/core/log.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace {

cContextManager* gInstance = nullptr;

// A static inside the function is built on the first call, so the source can be set or read at any
// point of start-up.
cContextManager::PrefsSource& Source() {
  static cContextManager::PrefsSource source;
  return source;
}

TPrefs* CurrentPrefs() {
  // The source is asked again on each call, so the profile may change between two calls. An unset
  // source gives null here; calling an empty std::function would throw.
  const cContextManager::PrefsSource& source = Source();
  return source ? source() : nullptr;
}

// Sums are made in 64 bits and cut back here: 2147483647 + 5 is 2147483652, which returns as
// 2147483647 instead of wrapping to a negative count.
int SaturateSum(int64_t value) {
  constexpr int64_t kLow = std::numeric_limits<int>::min();
  constexpr int64_t kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(value, kLow, kHigh));
}

// The player whose records are read and written.
int CurrentUser(TPrefs& prefs) { return prefs.GetInt(TString("curuser"), -1, -1); }

void DestroyAtExit() { cContextManager::Destroy(); }

}  // namespace

// ---- listeners and counters ------------------------------------------------------

cContextListener::~cContextListener() {
  // The store clears gInstance when it is deleted, so a listener that outlives it has nothing to
  // leave.
  if (gInstance) gInstance->ForgetListener(this);
}

void cContextCounter::AddListener(cContextListener* listener) {
  if (!listener || HasListener(listener)) return;
  listeners_.push_back(listener);
}

void cContextCounter::RemoveListener(cContextListener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  // A null argument must be turned away even when found, since during a walk it would match a slot
  // that was emptied earlier.
  if (it == listeners_.end() || !listener) return;
  // Erasing during a walk would move the later listeners down. With A, B and C registered and A
  // removing itself at index 0, B would slide to index 0 while the walk goes on to index 1, and B
  // would miss the change.
  if (walking_ > 0)
    *it = nullptr;
  else
    listeners_.erase(it);
}

bool cContextCounter::HasListener(const cContextListener* listener) const {
  return listener && std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void cContextCounter::DropListeners() {
  if (walking_ > 0)
    std::fill(listeners_.begin(), listeners_.end(), nullptr);
  else
    listeners_.clear();
}

void cContextCounter::TakeOver(cContextCounter& other) {
  if (&other == this) return;
  value_ = other.value_;
  // This counter's own listeners keep their places and the new ones follow. AddListener skips
  // emptied slots and listeners already registered here.
  for (cContextListener* listener : other.listeners_) AddListener(listener);
  other.DropListeners();
}

void cContextCounter::Notify(int oldValue, int newValue) {
  // Only the listeners present when the walk starts are visited; an emptied
  // slot is one removed meanwhile.
  const std::size_t end = listeners_.size();
  // Walks can nest, since a listener may change this same counter from inside its call. The depth
  // is counted so that only the outermost walk erases the emptied slots.
  ++walking_;
  for (std::size_t i = 0; i < end && i < listeners_.size(); ++i) {
    if (cContextListener* listener = listeners_[i]) listener->OnContextChanged(name_, oldValue, newValue);
  }
  // The counter is used again after the listeners have run, so the caller must hold a shared
  // pointer to it throughout, as Change and NotifyAll do.
  if (--walking_ == 0) Compact();
}

std::vector<cContextListener*> cContextCounter::GetListeners() const {
  std::vector<cContextListener*> out;
  for (cContextListener* listener : listeners_)
    if (listener) out.push_back(listener);
  return out;
}

void cContextCounter::Compact() { std::erase(listeners_, nullptr); }

// ---- life cycle -------------------------------------------------------------------

cContextManager::cContextManager(const TXmlNode& config, lua_State* L) {
  BindGlobals(L);
  ReadConfig(config);
}

cContextManager::~cContextManager() {
  // The script globals go first, so that no script can call into a store whose counters are being
  // dropped.
  bindings_.reset();
  ClearCounters();
  if (gInstance == this) gInstance = nullptr;
}

cContextManager* cContextManager::Create() {
  if (gInstance) return gInstance;
  TXmlNode config;
  config.ParseFile(TString("config/contexts.xml"));
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return CreateFrom(config, script ? script->GetState() : nullptr);
}

cContextManager* cContextManager::CreateFrom(const TXmlNode& config, lua_State* L) {
  if (gInstance) return gInstance;
  // The flag outlives the store: creating a new one after Destroy does not register the exit
  // handler a second time.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  gInstance = new cContextManager(config, L);
  return gInstance;
}

cContextManager* cContextManager::GetInstance() { return gInstance; }

void cContextManager::Destroy() { delete gInstance; }

void cContextManager::SetPrefsSource(PrefsSource source) { Source() = std::move(source); }

void cContextManager::BindGlobals(lua_State* L) {
  // Without a script state the store works in full, only without its globals.
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("SupplyItem", this, &cContextManager::SupplyItem);
  bindings_->Bind("RemoveItem", this, &cContextManager::RemoveItem);
  bindings_->Bind("GetCount", this, &cContextManager::GetCount);
  bindings_->Bind("SetItemCount", this, &cContextManager::SetItemCount);
  bindings_->Bind("RaiseItemCount", this, &cContextManager::RaiseItemCount);
  bindings_->Bind("SaveItems", this, &cContextManager::SaveItems);
  bindings_->Bind("SetPrefix", this, &cContextManager::SetPrefix);
}

void cContextManager::ReadConfig(const TXmlNode& config) {
  const TXmlNode* root = config.FindChild("contexts");
  if (!root) {
    LogWrite("contexts: no \"contexts\" element in the configuration; no saved variables");
    return;
  }
  auto names = [](const TXmlNode* list, const char* what, auto&& each) {
    if (!list) {
      LogPrintf("contexts: the list \"%s\" is missing; it is empty", what);
      return;
    }
    // The position of the child walk is kept in the node itself, hence the cast and the reset
    // before the first step.
    TXmlNode* walker = const_cast<TXmlNode*>(list);
    walker->ResetChildIterator();
    TString name;
    TXmlNode* child = nullptr;
    while (walker->NextChild(name, child)) each(name, *child);
  };
  names(root->FindChild("independent"), "independent", [&](const TString& name, const TXmlNode& node) {
    // The position in this list is the value's position in "persistent_data". A name listed twice
    // takes two positions, while its starting value is the last one read.
    independentNames_.push_back(name);
    // A value that is not a number reads as 0.
    initialValues_.insert_or_assign(name, node.GetAttribute("val").ToInt());
  });
  names(root->FindChild("game_state"), "game_state",
        [&](const TString& name, const TXmlNode&) { gameStateNames_.push_back(name); });
  names(root->FindChild("phases"), "phases",
        [&](const TString& name, const TXmlNode&) { phaseNames_.push_back(name); });
}

// ---- counters ---------------------------------------------------------------------

cContextCounter* cContextManager::FindGameState(const TString& key) const {
  auto it = gameState_.find(key);
  return it == gameState_.end() ? nullptr : it->second.get();
}

const cContextManager::CounterPtr* cContextManager::FindShared(const TString& name) const {
  // The game-state key is written into a buffer kept for the purpose that
  // only grows, so that a lookup (every counter read of every update) takes
  // nothing from the heap once the longest key has been seen. The buffer
  // lives as long as the process (lookups run from destructors at exit
  // too); a lookup made while another is under way (a name comparison
  // calling back) makes its own key.
  static TString* const kept = new TString;
  static bool busy = false;
  auto state = gameState_.end();
  if (busy) {
    state = gameState_.find(prefix_ + name);
  } else {
    busy = true;
    kept->Erase(0);
    kept->Append(prefix_.CStr(), static_cast<int>(prefix_.Length()));
    kept->Append(name.CStr(), static_cast<int>(name.Length()));
    state = gameState_.find(*kept);
    busy = false;
  }
  // With the prefix "current_", the name "coins" gives "current_coins" if that exists, and the
  // independent "coins" otherwise. The result points into the map, so it holds only as long as
  // that entry does; copy the shared pointer before calling anything that may clear the store.
  if (state != gameState_.end()) return &state->second;
  auto it = independent_.find(name);
  return it == independent_.end() ? nullptr : &it->second;
}

cContextCounter* cContextManager::Find(const TString& name) const {
  const CounterPtr* found = FindShared(name);
  return found ? found->get() : nullptr;
}

int cContextManager::GetCount(const TString& name) {
  if (cContextCounter* counter = Find(name)) return counter->GetValue();
  // Even a read creates the counter. It starts at 0, so the change count stays as it was.
  independent_.emplace(name, std::make_shared<cContextCounter>(name, 0));
  return 0;
}

void cContextManager::Change(const TString& name, int64_t amount, bool set) {
  const CounterPtr* found = FindShared(name);
  if (!found) {
    const int value = SaturateSum(amount);
    independent_.emplace(name, std::make_shared<cContextCounter>(name, value));
    if (value != 0) ++changes_;
    return;
  }
  // The listeners may reload the store: the counter stays alive for the walk.
  const CounterPtr counter = *found;
  const int oldValue = counter->GetValue();
  // amount is 64 bits wide, so the addition is done in that width before it is cut to the int
  // range.
  const int newValue = set ? SaturateSum(amount) : SaturateSum(oldValue + amount);
  counter->SetValue(newValue);
  if (newValue != oldValue) ++changes_;
  // Listeners are called even when the value stayed the same, with old and new equal; only the
  // change count leaves such a call out.
  if (notify_) counter->Notify(oldValue, newValue);
}

void cContextManager::SupplyItem(const TString& name, int n) { Change(name, n, false); }

bool cContextManager::RemoveItem(const TString& name, int n) {
  // The amount is widened before the sign is turned, because the negative of the lowest int,
  // 2147483648, does not fit in an int.
  Change(name, -static_cast<int64_t>(n), false);
  return true;
}

void cContextManager::SetItemCount(const TString& name, int n) { Change(name, n, true); }

void cContextManager::RaiseItemCount(const TString& name, int n) {
  // A counter at 5 stays at 5 for n = 3 and becomes 8 for n = 8. An absent name is first created
  // at 0, so a negative n leaves it at 0.
  if (GetCount(name) < n) Change(name, n, true);
}

void cContextManager::AddListener(const TString& name, cContextListener* listener) {
  cContextCounter* counter = Find(name);
  if (!counter) {
    // The registration is kept by the counter found now, not by the name. If another prefix later
    // becomes current without a move, the name reads a different counter and the listener stays
    // with the old one.
    auto made = std::make_shared<cContextCounter>(name, 0);
    counter = made.get();
    independent_.emplace(name, std::move(made));
  }
  counter->AddListener(listener);
}

void cContextManager::RemoveListener(const TString& name, cContextListener* listener) {
  if (cContextCounter* counter = Find(name)) counter->RemoveListener(listener);
}

void cContextManager::ForgetListener(const cContextListener* listener) {
  // The cast only serves the comparison of pointers. This runs from the listener's base
  // destructor, when its derived part is already gone, so nothing may be called on it.
  auto* target = const_cast<cContextListener*>(listener);
  for (auto& [key, counter] : independent_) counter->RemoveListener(target);
  for (auto& [key, counter] : gameState_) counter->RemoveListener(target);
}

void cContextManager::NotifyAll() {
  // The counters to tell are fixed first: listeners may add or drop counters.
  std::vector<CounterPtr> counters;
  counters.reserve(independent_.size() + gameState_.size());
  for (const auto& [key, counter] : independent_) counters.push_back(counter);
  for (const auto& [key, counter] : gameState_)
    if (prefix_.IsEmpty() || key.Find(prefix_) >= 0) counters.push_back(counter);
  // The value is read when the counter's turn comes, so a change made by an earlier listener is
  // already included.
  for (const CounterPtr& counter : counters) counter->Notify(counter->GetValue(), counter->GetValue());
}

void cContextManager::ClearCounters() {
  // A counter being walked survives in the walker's hands, but tells nobody
  // after it left the store.
  for (auto& [key, counter] : independent_) counter->DropListeners();
  for (auto& [key, counter] : gameState_) counter->DropListeners();
  independent_.clear();
  gameState_.clear();
}

// ---- prefixes and records ---------------------------------------------------------

void cContextManager::SetPrefix(const TString& prefix, bool move) {
  if (move && !prefix_.IsEmpty() && !prefix.IsEmpty() && !(prefix == prefix_)) {
    const TString left = prefix_;
    bool missing = false;
    for (const TString& name : gameStateNames_) {
      // This plain pointer stays good through the insertion below, since a std::map does not move
      // its entries when it grows.
      cContextCounter* from = FindGameState(left + name);
      if (!from) {
        missing = true;
        continue;
      }
      CounterPtr& to = gameState_[prefix + name];
      if (!to) to = std::make_shared<cContextCounter>(name, 0);
      to->TakeOver(*from);
    }
    if (missing) LogPrintf("contexts: some variables under \"%s\" do not exist; they were not moved", left);
    // This makes the left prefix current for a while, so that plain names reach its counters.
    // Their listeners have moved away by now, so the reload of a moved counter tells nobody. The
    // assignment of prefix_ below must therefore come after it.
    LoadGameState(left);
  }
  prefix_ = prefix;
}

void cContextManager::CopyGameState(const TString& from, const TString& to, bool moveListeners) {
  bool missing = false;
  for (const TString& name : gameStateNames_) {
    cContextCounter* source = FindGameState(from + name);
    if (!source) {
      missing = true;
      continue;
    }
    CounterPtr& target = gameState_[to + name];
    if (!target) target = std::make_shared<cContextCounter>(name, 0);
    if (moveListeners) {
      target->TakeOver(*source);
    } else {
      target->SetValue(source->GetValue());
    }
  }
  if (missing) LogPrintf("contexts: some variables under \"%s\" do not exist; they were not copied", from);
}

void cContextManager::CreateGameState(const TString& prefix) {
  for (const TString& name : gameStateNames_) {
    CounterPtr& counter = gameState_[prefix + name];
    // A counter that exists already keeps its value and its listeners.
    if (!counter) counter = std::make_shared<cContextCounter>(name, 0);
  }
}

bool cContextManager::ReadRecord(const TString& key, std::vector<int>& values) {
  // The list is zeroed before anything can fail, so the callers, which ignore the result, load
  // zeros when a record is missing.
  std::fill(values.begin(), values.end(), 0);
  TPrefs* prefs = CurrentPrefs();
  if (!prefs || values.empty()) return false;
  const int user = CurrentUser(*prefs);
  std::vector<unsigned char> bytes(values.size() * 4, 0);
  const int got = prefs->GetData(key, bytes.data(), static_cast<int>(bytes.size()), user);
  if (got < 0) return false;
  if (got > 0) {
    // A record longer than the list (a save from a build with more names,
    // or a damaged one): the names the list holds take their values and the
    // rest is left, so that no player's progress is thrown away.
    std::vector<unsigned char> whole(static_cast<std::size_t>(got), 0);
    if (prefs->GetData(key, whole.data(), got, user) != 0) return false;
    std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
    LogPrintf("contexts: \"%s\" holds %d values where %d names are known; the first %d are loaded", key,
              got / 4, static_cast<int>(values.size()), static_cast<int>(values.size()));
  }
  // The lowest byte comes first: 2C 01 00 00 gives 0x012C, which is 300, and four FF bytes give
  // -1. Building the word by shifts makes the result independent of the machine's byte order.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const unsigned char* b = &bytes[i * 4];
    const uint32_t word = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                          (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    values[i] = static_cast<int>(word);
  }
  return true;
}

void cContextManager::WriteRecord(const TString& key, const std::vector<int>& values) {
  TPrefs* prefs = CurrentPrefs();
  if (!prefs) {
    LogPrintf("contexts: no preferences to store \"%s\" in", key);
    return;
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(values.size() * 4);
  for (int value : values) {
    const auto word = static_cast<uint32_t>(value);
    // The mirror of the decoding in ReadRecord: 300 is stored as 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(word >> shift));
  }
  prefs->SetData(key, bytes.data(), static_cast<int>(bytes.size()), CurrentUser(*prefs), true);
}

void cContextManager::LoadGameState(const TString& prefix) {
  // The prefix must be current before the values are set, because SetItemCount takes plain names.
  // The prefix's counters must exist too, or the values would end up in independent counters;
  // LoadUserData calls CreateGameState first for this reason.
  prefix_ = prefix;
  std::vector<int> values(gameStateNames_.size(), 0);
  // The key is the whole prefix plus "_data", so "current_" reads the record "current__data".
  ReadRecord(prefix + "_data", values);
  // The names are copied: a listener may reload the store meanwhile.
  const std::vector<TString> names = gameStateNames_;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) SetItemCount(names[i], values[i]);
}

void cContextManager::SaveGameState(const TString& prefix) {
  std::vector<int> values;
  values.reserve(gameStateNames_.size());
  for (const TString& name : gameStateNames_) {
    const cContextCounter* counter = FindGameState(prefix + name);
    // A missing counter still takes its place as 0; leaving it out would shift each later value
    // onto the wrong name at the next load.
    values.push_back(counter ? counter->GetValue() : 0);
  }
  WriteRecord(prefix + "_data", values);
}

void cContextManager::LoadPersistent() {
  std::vector<int> values(independentNames_.size(), 0);
  ReadRecord(TString("persistent_data"), values);
  const std::vector<TString> names = independentNames_;
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) SetItemCount(names[i], values[i]);
}

void cContextManager::SavePersistent() {
  std::vector<int> values;
  values.reserve(independentNames_.size());
  for (const TString& name : independentNames_) {
    // The independent map is searched directly, as Find would prefer a game-state counter of the
    // same name under the current prefix.
    auto it = independent_.find(name);
    values.push_back(it == independent_.end() ? 0 : it->second->GetValue());
  }
  WriteRecord(TString("persistent_data"), values);
}

void cContextManager::LoadUserData() {
  TPrefs* prefs = CurrentPrefs();
  // Neither this marker nor the -1 of an absent "curuser" can pass HoldsUser, which requires a
  // user of 0 or more.
  loadedUser_ = prefs ? CurrentUser(*prefs) : kNoUserLoaded;
  // The listeners go with the counters, so observers have to register again after a load.
  ClearCounters();
  const std::vector<TString> phases = phaseNames_;
  // Each load makes its phase current, so the last configured phase is the prefix when the loop
  // ends.
  for (const TString& phase : phases) {
    CreateGameState(phase);
    LoadGameState(phase);
  }
  LoadPersistent();
  if (GetCount(TString("already_played")) != 0) return;
  // A player who has not played yet starts from the configured values.
  for (auto& [key, counter] : independent_) counter->DropListeners();
  // Only the independent counters start over, including the "already_played" that the check above
  // may have created; the game-state counters keep what was loaded. The starting values are put in
  // directly, without notification or a step of the change count.
  independent_.clear();
  for (const auto& [name, value] : initialValues_)
    independent_.emplace(name, std::make_shared<cContextCounter>(name, value));
}

cContextManager::SaveBatch::SaveBatch() : prefs_(CurrentPrefs()) {
  if (prefs_) prefs_->HoldSaves();
}

cContextManager::SaveBatch::~SaveBatch() {
  // The hold is released only if the source still gives the same preferences. After a change of
  // profile the kept pointer may no longer be valid, so it is compared but not used.
  if (prefs_ && CurrentPrefs() == prefs_) prefs_->ReleaseSaves();
}

void cContextManager::SaveItems() {
  if (TPrefs* prefs = CurrentPrefs()) {
    prefs->Save();
  } else {
    LogWrite("contexts: no preferences to save");
  }
}
