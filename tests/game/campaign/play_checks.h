// What the scripted player checks of the game as it plays, kept apart from
// its policy (scripted_player.h): which gardens it entered and how it left
// them, what each hand-in paid against what the quest board showed, and
// whether the shop refused a purchase the money did not cover. Each piece is
// fed by the player's looks and presses and only records; the campaign's
// tests assert on the records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace campaign {

// ---- the gardens entered and left ----

struct GardenVisit {
  int garden = 0;
  bool finished = false;      // the garden's phase was "finished" when it was left
  bool throughGates = false;  // left by the press on its open gates
};

class VisitLog {
 public:
  // A look at the game: the garden screen's garden (0 without one) and
  // whether it stands finished.
  void Look(int garden, bool finished) {
    if (garden == current_) {
      finished_ = finished;
      return;
    }
    if (current_ != 0) {
      visits_.push_back({current_, finished_, gatesPressedIn_ == current_ && finished_});
      std::printf("[checks] garden %d left%s\n", current_,
                  visits_.back().throughGates ? " through its open gates"
                  : finished_                 ? " finished"
                                              : "");
    }
    current_ = garden;
    finished_ = finished;
    gatesPressedIn_ = 0;
  }
  // The player pressed the open gates of the garden on the screen.
  void GatesPressed(int garden) { gatesPressedIn_ = garden; }
  // The visits ended so far (a garden still on the screen is not one yet).
  const std::vector<GardenVisit>& Visits() const { return visits_; }

 private:
  int current_ = 0;
  bool finished_ = false;
  int gatesPressedIn_ = 0;
  std::vector<GardenVisit> visits_;
};

// ---- hand-ins against the board ----

// What the player holds that a quest's reward changes.
struct Purse {
  int money = 0, water = 0, gems = 0;  // gems: the gates' level
  int earned = 0;                      // "money_total": what sales and bounties brought (rewards add none)
};

struct HandIn {
  int garden = 0, quest = 0;  // the quest's number in the board's line
  bool gate = false;          // the gates quest (it brings no gem)
  bool completed = true;      // the game marked the quest completed in the time given
  std::string shown;          // the board's line of terms as the player read it
  Purse before, after;
  // What the shown line promises, read as a player reads it.
  int ShownCoins() const { return Amount(R"((\d+) coins?)"); }
  int ShownWater() const { return Amount(R"((\d+) water)"); }
  // Why the hand-in paid other than the board said, or "".
  std::string Fault() const {
    std::string fault = completed ? "" : " the quest was not completed within its time;";
    const int coins = after.money - before.money, water = after.water - before.water;
    const int gems = after.gems - before.gems;
    if (coins != ShownCoins())
      fault += " money " + std::to_string(coins) + " for " + std::to_string(ShownCoins()) + " shown;";
    if (water != ShownWater())
      fault += " water " + std::to_string(water) + " for " + std::to_string(ShownWater()) + " shown;";
    // Each quest before the gates quest puts one gem in the gates.
    if (gems != (gate ? 0 : 1)) fault += " the gates went " + std::to_string(gems) + " levels;";
    return fault;
  }
  std::string Row() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "garden %d quest %d: \"%s\" paid %d coins, %d water, %d gems (earned %d)", garden, quest,
                  shown.c_str(), after.money - before.money, after.water - before.water,
                  after.gems - before.gems, after.earned - before.earned);
    return line;
  }

 private:
  int Amount(const char* pattern) const {
    std::smatch m;
    return std::regex_search(shown, m, std::regex(pattern)) ? std::stoi(m[1]) : 0;
  }
};

class HandInLedger {
 public:
  // How long the game may take from the hand-in's press to the quest's
  // completion (its rewards fly in first) while the player waits.
  static constexpr uint64_t kCompleteWithinMs = 10000;

  // The board shows a gathered quest and the player presses to hand it in:
  // the terms it shows then are what the player was promised.
  void Promised(const void* quest, int garden, int number, bool gate, const std::string& terms) {
    Open& open = open_[quest];
    open.handIn.garden = garden;
    open.handIn.quest = number;
    open.handIn.gate = gate;
    open.handIn.shown = terms;
  }
  // The press that hands the quest in and sets its rewards flying.
  void Pressed(const void* quest, const Purse& now, uint64_t at) {
    auto it = open_.find(quest);
    if (it == open_.end() || it->second.pressed) return;
    it->second.pressed = true;
    it->second.pressedAt = at;
    it->second.handIn.before = now;
  }
  // Whether a pressed hand-in is still under way (the player keeps his
  // hands still meanwhile, so that nothing else changes what is measured);
  // one that outlasts its time is recorded as not completed.
  bool Underway(uint64_t now, const Purse& purse) {
    for (auto& [quest, open] : open_)
      if (open.pressed) {
        if (now <= open.pressedAt + kCompleteWithinMs) return true;
        open.handIn.completed = false;
        const void* overdue = quest;
        Completed(overdue, purse);  // ends the walk over open_
        return false;
      }
    return false;
  }
  // The quest's hand-in is over (the game marked it completed).
  void Completed(const void* quest, const Purse& now) {
    auto it = open_.find(quest);
    if (it == open_.end() || !it->second.pressed) return;
    it->second.handIn.after = now;
    done_.push_back(it->second.handIn);
    std::printf("[checks] hand-in %s%s\n", done_.back().Row().c_str(),
                done_.back().Fault().empty() ? "" : (": wrong:" + done_.back().Fault()).c_str());
    open_.erase(it);
  }
  // The garden's quests are gone (left, or the program ended): a hand-in
  // cut short is not one.
  void Forget() { open_.clear(); }
  bool Waiting(const void* quest) const {
    auto it = open_.find(quest);
    return it != open_.end() && it->second.pressed;
  }
  const std::vector<HandIn>& HandIns() const { return done_; }

 private:
  struct Open {
    HandIn handIn;
    bool pressed = false;
    uint64_t pressedAt = 0;
  };
  std::map<const void*, Open> open_;
  std::vector<HandIn> done_;
};

// ---- purchases the money does not cover ----

// What a purchase changes: the money, the buildings' levels, the beds dug
// and planted, the magic object's slots and the tool in hand.
struct Holdings {
  int money = 0;
  std::map<std::string, int> counts;
  int dug = 0, planted = 0;
  std::string action;
  std::string Difference(const Holdings& later) const {
    std::string changed;
    if (later.money != money)
      changed += " money " + std::to_string(money) + " -> " + std::to_string(later.money);
    for (const auto& [name, value] : counts) {
      auto it = later.counts.find(name);
      if (it != later.counts.end() && it->second != value)
        changed += " " + name + " " + std::to_string(value) + " -> " + std::to_string(it->second);
    }
    if (later.dug != dug) changed += " beds dug " + std::to_string(dug) + " -> " + std::to_string(later.dug);
    if (later.planted != planted)
      changed += " beds planted " + std::to_string(planted) + " -> " + std::to_string(later.planted);
    if (later.action != action) changed += " the tool in hand " + action + " -> " + later.action;
    return changed;
  }
};

struct RefusalTry {
  int garden = 0;
  std::string kind;    // "plant", "upgrade", "potion" or "dig"
  std::string button;  // the shop's button pressed
  int price = 0, money = 0;
  std::string verdict;  // "" when refused with its notice and nothing changed
};

class RefusalProbe {
 public:
  static constexpr const char* kKinds[] = {"plant", "upgrade", "potion", "dig"};
  static constexpr uint64_t kNoticeWithinMs = 3000;

  // Whether the garden still has a kind of purchase to try.
  bool Tried(int garden, const std::string& kind) const {
    return tried_.count(std::to_string(garden) + kind) != 0;
  }
  bool Busy() const { return pending_; }
  // The try's button is about to be pressed with the holdings as they are.
  void Start(const RefusalTry& attempt, const Holdings& before) {
    tried_[std::to_string(attempt.garden) + attempt.kind] = true;
    attempt_ = attempt;
    before_ = before;
    pending_ = true;
    pressedAt_ = 0;
  }
  // The press went out (or the button went away first: nothing to judge).
  void Pressed(uint64_t now) { pressedAt_ = now; }
  void Dropped() { pending_ = false; }
  bool AwaitingPress() const { return pending_ && pressedAt_ == 0; }
  // A look after the press: the refusal's notice on the screen, or the time
  // for it gone by.
  void Look(uint64_t now, bool noticeShown, const Holdings& holdings) {
    if (!pending_ || pressedAt_ == 0) return;
    if (noticeShown) {
      const std::string changed = before_.Difference(holdings);
      attempt_.verdict = changed.empty() ? "" : "refused with its notice, but" + changed;
    } else if (now > pressedAt_ + kNoticeWithinMs) {
      const std::string changed = before_.Difference(holdings);
      attempt_.verdict = "no refusal notice within " + std::to_string(kNoticeWithinMs / 1000) + " s" +
                         (changed.empty() ? std::string() : ";" + changed);
    } else {
      return;
    }
    tries_.push_back(attempt_);
    pending_ = false;
    std::printf("[checks] garden %d: %s for %d coins with %d: %s\n", attempt_.garden, attempt_.button.c_str(),
                attempt_.price, attempt_.money,
                attempt_.verdict.empty() ? "refused" : attempt_.verdict.c_str());
  }
  const std::vector<RefusalTry>& Tries() const { return tries_; }

 private:
  std::map<std::string, bool> tried_;
  RefusalTry attempt_;
  Holdings before_;
  bool pending_ = false;
  uint64_t pressedAt_ = 0;
  std::vector<RefusalTry> tries_;
};

}  // namespace campaign

namespace campaign {

// ---- every change of the money against what the screen showed ----

// The first whole number before "coin" in a text the player read ("Dig a
// bed: 10 coins", "Upgrade: 150 coins, holds 30 buds"), or -1 when the
// text shows none. A bare figure ("+8", a bounty's flying one; "12", a
// price column's) counts too.
inline int ShownCoins(const std::string& text) {
  std::smatch m;
  static const std::regex coins(R"((\d+) coins?\b)");
  if (std::regex_search(text, m, coins)) return std::stoi(m[1]);
  static const std::regex plus(R"(^\s*\+?(\d+)\s*$)");
  if (std::regex_match(text, m, plus)) return std::stoi(m[1]);
  return -1;
}

// The ledger of the money: every change of the game's "money" the player
// sees is matched with what the screen showed for an action of his or a
// figure that flew up (a shop's tip, a laboratory's price, the question
// before a sale, the board's reward, a bounty's flying figure). An action
// shown for a price is owed that price from when it is made; a change no
// owed action explains, an action that took place and was not paid or
// charged what was shown in its time, and a change for an action whose
// price the screen did not show are faults. A charge (an owed amount below
// 0: a flower planted, a bed dug, a potion, an upgrade) is tied to what it
// bought, which this game hands over with the charge, and a sale's credit
// that says so (a laboratory sale: its goods leave the store and its coins
// take off before they land) to the sale: a change is explained by tied
// actions that have taken place before any that has not, and an action
// whose amount explains a change only as one that has not taken place at
// that look (the level not raised, the slot left empty, nothing sold) is a
// fault, named there. The first fault is kept (Fault) with the garden, the
// day and the action.
class MoneyLedger {
 public:
  // How long a change of the money may stand unexplained (the action's
  // own mark, the plant sold say, may come a frame or two after it).
  static constexpr uint64_t kExplainWithinMs = 1500;

  struct Entry {
    std::string what;   // "a flower planted (btn_plant_1)"
    std::string shown;  // the words the player read, "" when none could be
    int amount = 0;     // signed: what the money should change by
    uint64_t due = 0;   // paid or charged by then
    // Whether the action took place (a refused or cut-short one owes
    // nothing); for a charge, also what it bought, there from the charge on.
    std::function<bool()> happened;
    // A credit whose action has taken place by the time its money comes (a
    // sale), tied to it as a charge is; false for one the game marks done
    // after its money (a quest's reward), judged when due.
    bool tiedCredit = false;
  };
  struct Row {
    int garden = 0, day = 0;
    std::string what;
    int amount = 0;
  };

  // The garden screen came (or another garden): the money it shows is
  // where the ledger starts; nothing is owed yet.
  void Open(int garden, int money) {
    garden_ = garden;
    money_ = money;
    drift_ = 0;
    owed_.clear();
  }
  void Close() { garden_ = 0, owed_.clear(), drift_ = 0; }
  bool IsOpen() const { return garden_ != 0; }

  // An action shown for a price was made (its press went out).
  void Owe(Entry entry) {
    if (!fault_.empty() || garden_ == 0) return;
    owed_.push_back(std::move(entry));
  }

  // A look at the money; day: the garden's day as the player counts it.
  void Look(uint64_t now, int money, int day) {
    if (!fault_.empty() || garden_ == 0) return;
    day_ = day;
    if (money != money_) {
      if (drift_ == 0) driftSince_ = now;
      drift_ += money - money_;
      changes_.push_back(std::to_string(money_) + " -> " + std::to_string(money));
      if (changes_.size() > 6) changes_.erase(changes_.begin());
      money_ = money;
    }
    if (drift_ != 0) Explain();
    if (drift_ != 0) {
      for (const Entry& e : owed_)
        if (e.shown.empty() || ShownCoins(e.shown) < 0)
          return Fault(
              "the money changed by " + Signed(drift_) + " for " + e.what +
              ", whose price the screen did not show" +
              (e.shown.empty() ? std::string(" (nothing was readable)") : " (it read \"" + e.shown + "\")"));
      if (now > driftSince_ + kExplainWithinMs)
        return Fault("the money changed by " + Signed(drift_) + " (" + Changes() +
                     ") and no action the screen showed explains it" + Waiting());
    }
    for (size_t i = 0; i < owed_.size(); ++i) {
      if (now <= owed_[i].due) continue;
      Entry e = owed_[i];
      owed_.erase(owed_.begin() + static_cast<long>(i));
      --i;
      if (!e.happened || !e.happened()) continue;  // not made: nothing owed
      if (e.amount == 0) continue;
      return Fault(e.what + ": the screen showed \"" + e.shown + "\" (" + Signed(e.amount) +
                   "), and the money " +
                   (drift_ != 0 ? "changed by " + Signed(drift_) + " (" + Changes() + ")"
                                : std::string("did not change")) +
                   Waiting());
    }
  }

  const std::string& Fault() const { return fault_; }
  const std::vector<Row>& Rows() const { return rows_; }

 private:
  static std::string Signed(int n) { return (n > 0 ? "+" : "") + std::to_string(n); }
  std::string Changes() const {
    std::string out;
    for (const std::string& c : changes_) out += (out.empty() ? "" : ", ") + c;
    return out;
  }
  std::string Waiting() const {
    std::string out;
    for (const Entry& e : owed_) out += (out.empty() ? "" : "; ") + e.what + " " + Signed(e.amount);
    return out.empty() ? std::string("; nothing else owed") : "; owed: " + out;
  }
  void Fault(const std::string& why) {
    if (!fault_.empty()) return;
    fault_ =
        "the money ledger, garden " + std::to_string(garden_) + " day " + std::to_string(day_) + ": " + why;
    std::printf("[ledger] %s\n", fault_.c_str());
  }
  // A charge, or a tied credit, whose action has not taken place (nothing
  // bought, nothing sold for it).
  static bool Unbought(const Entry& e) {
    return (e.amount < 0 || (e.amount > 0 && e.tiedCredit)) && (!e.happened || !e.happened());
  }
  // The owed entries, earliest first, whose amounts make the drift: of
  // those whose tied actions all took place, the fewest; failing them, the
  // fewest of any, and the first tied action among them that did not take
  // place is the fault.
  void Explain() {
    const size_t n = std::min<size_t>(owed_.size(), 16);
    std::vector<bool> unbought(n);
    for (size_t i = 0; i < n; ++i) unbought[i] = Unbought(owed_[i]);
    uint32_t best = 0;
    int bestCount = 99;
    bool bestBought = false;
    for (uint32_t mask = 1; mask < (1u << n); ++mask) {
      int sum = 0, count = 0;
      bool shown = true, bought = true;
      for (size_t i = 0; i < n; ++i)
        if (mask & (1u << i)) {
          sum += owed_[i].amount, ++count;
          if (ShownCoins(owed_[i].shown) < 0) shown = false;
          if (unbought[i]) bought = false;
        }
      if (!shown || sum != drift_) continue;
      if ((bought && !bestBought) || (bought == bestBought && count < bestCount))
        best = mask, bestCount = count, bestBought = bought;
    }
    if (!best) return;
    if (!bestBought)
      for (size_t i = 0; i < n; ++i)
        if ((best & (1u << i)) && unbought[i])
          return Fault(owed_[i].what + (owed_[i].amount < 0 ? ": charged " : ": paid ") +
                       std::to_string(std::abs(owed_[i].amount)) + " coins as the screen showed (\"" +
                       owed_[i].shown + "\"; the money " + Changes() + "), and it did not take place");
    for (size_t i = n; i-- > 0;)
      if (best & (1u << i)) {
        rows_.push_back({garden_, day_, owed_[i].what, owed_[i].amount});
        owed_.erase(owed_.begin() + static_cast<long>(i));
      }
    drift_ = 0;
    changes_.clear();
  }

  int garden_ = 0, day_ = 0, money_ = 0;
  int drift_ = 0;  // changes of the money not explained yet
  uint64_t driftSince_ = 0;
  std::vector<std::string> changes_;
  std::vector<Entry> owed_;
  std::vector<Row> rows_;
  std::string fault_;
};

// ---- the objects the player remembers ----

// A number for each game object the player keeps something about (a dead
// flower counted, a pest pressed, a press's cool-down, since when a click
// was offered), the same for the whole of the object's life and never
// given to another. The game frees pests, plants and buds and makes new
// ones all day, and a new one often lands at the address of one gone: keyed
// by its address, a flower planted there was dead before it grew and a pest
// killed before it came, and whether a freed block was taken again depends
// on the heap, not on the play, so runs of one seed counted and chose
// differently. The object's liveness flag (cAliveToken::Watch) tells a new
// life at an old address; the flag kept here is never freed, so no later
// object's flag can take its place.
class ObjectKeys {
 public:
  uint64_t Of(const void* address, std::shared_ptr<const bool> life) {
    Entry& entry = entries_[address];
    if (entry.key == 0 || entry.life != life) entry = {next_++, std::move(life)};
    return entry.key;
  }

 private:
  struct Entry {
    uint64_t key = 0;
    std::shared_ptr<const bool> life;
  };
  std::map<const void*, Entry> entries_;
  uint64_t next_ = 1;
};

}  // namespace campaign
