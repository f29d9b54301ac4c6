/*
 * Deals durations from a set of values in shuffled rounds. values_ is the lasting set, and queue_
 * from head_ onwards holds what is left of the round; Draw refills it when it runs out. Fill and
 * FillFigures read a script field into a list and pass it to SetValues, which drops the old round
 * and draws at once. The shuffle uses the generator shared through GetGameRandom.
 */
#include "game/framework/data/random_pool.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/lua/lua.h"
#include "engine/script/lua_wrappers.h"

namespace {

// A script value read as a number (lua_tonumber: 0 when it is not one).
float NumberOf(const TLuaObjectWrapper& value) {
  lua_State* L = value.GetState();
  if (L == nullptr || !value.Push()) return 0.0f;
  const float number = static_cast<float>(lua_tonumber(L, -1));
  // Balances the Push above, which left the value on the Lua stack.
  lua_pop(L, 1);
  return number;
}

}  // namespace

TMersenneTwister& GetGameRandom() {
  static TMersenneTwister generator;
  return generator;
}

void cRandomPool::PushFront(float value) {
  // Reuses a slot that Draw has already passed; the elements shift only when there is none.
  if (head_ > 0)
    queue_[--head_] = value;
  else
    queue_.insert(queue_.begin(), value);
}

void cRandomPool::Draw() {
  if (QueueEmpty()) {
    queue_.clear();
    head_ = 0;
    TMersenneTwister& random = GetGameRandom();
    // Each value goes to the back or the front by chance: 1, 2, 3 sent front, back, front give 3,
    // 1, 2.
    for (float value : values_) {
      if (random.RandomFloat() > 0.5f)
        queue_.push_back(value);
      else
        PushFront(value);
    }
  }
  elapsed_ = 0.0f;
  if (QueueEmpty()) {
    LogPrintf("Random pool: drawn without values; the duration stays %g", duration_);
    return;
  }
  duration_ = queue_[head_++];
}

void cRandomPool::SetSingle(float value) {
  values_.assign(1, value);
  // Queued directly, so Draw takes it without a shuffle.
  queue_.assign(1, value);
  head_ = 0;
  Draw();
}

// Comes out at the next Draw, once only, since values_ does not get it.
void cRandomPool::PushNext(float value) { PushFront(value); }

void cRandomPool::Clear() {
  values_.clear();
  queue_.clear();
  head_ = 0;
}

void cRandomPool::SetValues(std::vector<float> values) {
  values_ = std::move(values);
  queue_.clear();
  head_ = 0;
  Draw();
}

void cRandomPool::Fill(const TLuaTable& table, const char* fieldName) {
  std::vector<float> values;
  if (std::unique_ptr<TLuaTable> list = table.GetTable(fieldName)) {
    std::unique_ptr<TLuaObjectWrapper> key;
    while (std::unique_ptr<TLuaObjectWrapper> value = list->Next(key)) values.push_back(NumberOf(*value));
  } else {
    values.push_back(static_cast<float>(table.GetNumber(fieldName, 0.0)));
  }
  SetValues(std::move(values));
}

void cRandomPool::FillFigures(const TLuaTable& table, const char* fieldName, const TString& file,
                              const TString& field, const cFigureRange& range, float fallback) {
  std::vector<float> values;
  if (std::unique_ptr<TLuaTable> list = table.GetTable(fieldName)) {
    std::unique_ptr<TLuaObjectWrapper> key;
    // Counts entries in the order Next visits them, to name each in the log line.
    int n = 0;
    while (std::unique_ptr<TLuaObjectWrapper> value = list->Next(key)) {
      ++n;
      values.push_back(static_cast<float>(
          CheckFigure(file, TString::Format("%s[%d]", field, n), true, value->ToString(), range, fallback)));
    }
  } else {
    values.push_back(static_cast<float>(GetScriptFigure(table, fieldName, file, field, range, fallback)));
  }
  SetValues(std::move(values));
}
