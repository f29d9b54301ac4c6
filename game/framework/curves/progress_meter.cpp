#include "game/framework/curves/progress_meter.h"

void cProgressMeter::SetRange(float minimum, float maximum, float step) {
  minimum_ = minimum;
  maximum_ = maximum;
  step_ = step;
  current_ = minimum;
}

void cProgressMeter::Advance() {
  current_ += step_;
  if (current_ > maximum_) current_ = maximum_;
}

float cProgressMeter::Interpolate(float a, float b) const {
  // An empty range would divide by zero; a job over nothing is finished.
  if (maximum_ == minimum_) return b;
  return a + (b - a) * (current_ - minimum_) / (maximum_ - minimum_);
}

float cProgressMeter::Percent() const {
  if (maximum_ == minimum_) return 100.0f;
  return (current_ - minimum_) * 100.0f / (maximum_ - minimum_);
}
