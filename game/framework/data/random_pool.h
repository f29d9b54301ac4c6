// Timers whose durations are drawn in shuffled order from a list of values,
// and the game's own random generator that shuffles them.
#pragma once

#include <span>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/data/figures.h"

class TLuaTable;

// The game's generator, separate from the platform's. It starts from the
// generator's default seed; the game seeds it once at start-up.
TMersenneTwister& GetGameRandom();

// Elapsed time against a duration (seconds, or whatever unit the caller
// advances it in).
class cElapsedTimer {
 public:
  bool IsExpired() const { return duration_ <= elapsed_; }
  void Advance(float dt) { elapsed_ += dt; }

  float GetElapsed() const { return elapsed_; }
  float GetDuration() const { return duration_; }

 protected:
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
};

// A timer whose successive durations come from a pool of values: each value
// is used once per cycle, in an order shuffled by coin flips of the game's
// generator, before any value repeats. A new pool has no values, elapsed 0
// and duration 0.
class cRandomPool : public cElapsedTimer {
 public:
  cRandomPool() = default;
  virtual ~cRandomPool() = default;

  // Starts the next interval: refills the draw queue from the values when it
  // is empty (each value goes to the back when a coin flip is above 0.5,
  // else to the front), takes its front as the duration and sets elapsed to
  // 0. Without any value the duration is kept (logged).
  void Draw();
  // The one value becomes the pool's only value; then draws.
  void SetSingle(float value);
  // The value is drawn next.
  void PushNext(float value);
  // Empties the values and the draw queue.
  void Clear();
  // The values become these; then draws.
  void SetValues(std::vector<float> values);
  // The values come from a script table's field: every value of it in
  // traversal order when it is a table (each read as a number, 0 when it is
  // not one), else the field's single number (0 when missing); then draws.
  void Fill(const TLuaTable& table, const char* fieldName);
  // The same for a balance figure (figures.h): each value must be a number
  // of the range; a refused value and a field the table does not give are
  // logged (naming the file and "field") and give fallback. An empty list
  // gives no values, as with Fill.
  void FillFigures(const TLuaTable& table, const char* fieldName, const TString& file, const TString& field,
                   const cFigureRange& range, float fallback);

  const std::vector<float>& GetValues() const { return values_; }
  // The values still to be drawn, the next first.
  std::span<const float> GetQueue() const {
    return std::span<const float>(queue_).subspan(static_cast<std::size_t>(head_));
  }

 private:
  bool QueueEmpty() const { return head_ == queue_.size(); }
  void PushFront(float value);

  std::vector<float> values_;
  // The draw queue is queue_ from head_ on; a draw moves head_ on, and the
  // vector keeps its room when it empties, so that drawing makes no block
  // once the queue has held the values.
  std::vector<float> queue_;
  std::size_t head_ = 0;
};
