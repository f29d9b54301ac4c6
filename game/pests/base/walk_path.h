// The waypoints a walking pest still has to walk, in walking order.
//
// One buffer that keeps its room: taking the first waypoint off moves a
// read index, and a new path (clear and push_back, assign, or a graph
// search through Refill) writes into the same storage. A pest that walks
// leg after leg therefore allocates nothing once its buffer holds its
// longest path; FindWalkPath reserves room for the longest path its graph
// can give before searching, so a graph walk never grows it.
//
// The member names follow the standard containers' (empty, front,
// pop_front, ...) since the kinds use the path as a small queue.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/vec.h"

class cWalkPath {
 public:
  // Room a new path starts with (most legs are a handful of waypoints).
  static constexpr std::size_t kInitialRoom = 16;

  cWalkPath() { points_.reserve(kInitialRoom); }

  bool empty() const { return head_ == points_.size(); }
  std::size_t size() const { return points_.size() - head_; }
  std::size_t capacity() const { return points_.capacity(); }
  // The first and last waypoints still to walk (the path must not be empty).
  const TVec2& front() const { return points_[head_]; }
  const TVec2& back() const { return points_.back(); }
  const TVec2* begin() const { return points_.data() + head_; }
  const TVec2* end() const { return points_.data() + points_.size(); }

  void clear() {
    points_.clear();
    head_ = 0;
  }
  void pop_front() {
    if (++head_ >= points_.size()) clear();
  }
  void push_back(TVec2 point) {
    // The walked waypoints make room before the buffer would grow.
    if (head_ > 0 && points_.size() == points_.capacity()) Compact();
    points_.push_back(point);
  }
  void assign(std::size_t count, TVec2 point) {
    clear();
    points_.assign(count, point);
  }
  void reserve(std::size_t count) { points_.reserve(count); }
  // The buffer emptied, for a search that writes a whole path into it.
  std::vector<TVec2>& Refill() {
    clear();
    return points_;
  }

  friend bool operator==(const cWalkPath& a, const cWalkPath& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a.begin()[i] == b.begin()[i])) return false;
    return true;
  }

 private:
  void Compact() {
    points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }

  std::vector<TVec2> points_;
  std::size_t head_ = 0;
};
