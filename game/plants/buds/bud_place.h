// cBudPlace: one spot on a planted flower's stem where buds grow. It owns
// one bud of every kind in the plant's bud list, shows at most one of them
// at a time, and times the wait between two buds with the harvest times of
// the plant's current level.
//
// Which bud comes next: at a level of number L the first L buds of the list
// take part (fewer when the list is shorter); each cycle shows every one of
// them once, in an order shuffled by one coin flip of the game's generator
// per index. The wait runs only while no bud of the place is out: it starts
// when a bud ripens and is measured once that bud has gone (collected or
// hidden).
//
// A place whose list is shorter than its level grows only the buds it has
// (logged once); a place without buds never grows any.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/data/random_pool.h"

class TLuaTable;
class aBud;

class cBudPlace {
 public:
  static constexpr int kLevels = 3;
  // The buds sit this many layers above the place's layer.
  static constexpr int kBudLayerOffset = 5;

  cBudPlace();
  virtual ~cBudPlace();
  cBudPlace(const cBudPlace&) = delete;
  cBudPlace& operator=(const cBudPlace&) = delete;

  // Appends the bud (owned from here on); null is ignored.
  void AddBud(std::unique_ptr<aBud> bud);
  // The level's harvest waits from the level's table field of the name (a
  // list of seconds or one number), and the first wait drawn. A wait that
  // is not given or is no number of 0 seconds or more is logged (naming the
  // script file) and fallback is used. A level index outside 0..2 changes
  // nothing (logged).
  void FillHarvestPool(int levelIndex, const TLuaTable& level, const TString& key, const TString& file,
                       float fallback);
  // The plant's level number (1 to 3; others are held to that range,
  // logged), the buds' angle (radians) and mirror flag. A new cycle starts;
  // a bud that is out stays out.
  void SetLevel(int levelNumber, float angle, bool flip);
  // Every bud to (x, y), at layer + kBudLayerOffset.
  void PlaceBuds(int x, int y, int layer);
  // The wait now running is exactly that long, from 0.
  void SetHarvestWait(int seconds);
  // The running wait and the next are both that long; later ones come from
  // the pool again.
  void ForceHarvestWait(float seconds);
  // The bud that is out goes (hidden, its click tags removed); the wait is
  // left as it is. Nothing when no bud is out.
  void DropBud();
  // With a bud out: DropBud, then a wait of 0, so that the next bud ripens
  // on the next update. Nothing when no bud is out: the wait running then
  // goes on as it is.
  void DropBudAndRestart();
  // The next bud of the cycle ripens and the next wait is drawn; nothing
  // while a bud is out or when the place has no bud to grow.
  void RipenNext();
  // Without a bud out: ripens the next one when the wait has passed, else
  // the wait runs on by dt. With one out: forgets it once it is no longer
  // ripe, else updates it.
  void Update(float dt);

  // ---- inspection ----
  const std::vector<std::unique_ptr<aBud>>& GetBuds() const { return buds_; }
  const std::deque<int>& GetOrder() const { return order_; }
  // The index of the bud that is out, or -1.
  int GetCurrent() const { return current_; }
  int GetCycleSize() const { return cycleSize_; }
  int GetLevelIndex() const { return levelIndex_; }
  const cRandomPool& GetHarvestTimer(int levelIndex) const { return timers_[levelIndex]; }

 private:
  void RefillOrder();

  std::vector<std::unique_ptr<aBud>> buds_;
  std::deque<int> order_;
  int current_ = -1;
  int cycleSize_ = 0;
  cRandomPool timers_[kLevels];
  int levelIndex_ = 0;
  bool reportedShortList_ = false;
};
