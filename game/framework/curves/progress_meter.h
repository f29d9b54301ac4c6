// cProgressMeter: a progress range that a long job advances step by step
// and a display reads as a percentage or an interpolated value.
#pragma once

class cProgressMeter {
 public:
  // Sets the range and the step; current goes back to the minimum.
  void SetRange(float minimum, float maximum, float step);
  // current += step, held at the maximum.
  void Advance();
  // a + (b - a) * fraction done. An empty range (maximum = minimum) counts
  // as done and gives b.
  float Interpolate(float a, float b) const;
  // The fraction done in percent; 100 for an empty range.
  float Percent() const;

  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  float GetStep() const { return step_; }
  float GetCurrent() const { return current_; }

 private:
  float minimum_ = 0.0f;
  float maximum_ = 1.0f;
  float step_ = 0.01f;
  float current_ = 0.0f;
};
