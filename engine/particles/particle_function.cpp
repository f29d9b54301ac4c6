/*
 * Evaluates particle expressions as steps of a small stack machine. Operands lie back to back as
 * floats in the context's scratch area; an Evaluate method checks their count and sizes, usually
 * works out its answer in a local array, and hands it to PushResult. GetResultSize states a result
 * size without running anything. Some operations also read or write the particle's own floats, its
 * elapsed time or its alive flag. A false return means that the operands or the value they refer
 * to could not be used.
 */
#include "engine/particles/particle_function.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/saturate.h"
#include "engine/particles/particle_system.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Integer part of a float operand (saturated; NaN gives 0).
int Trunc(float v) { return SaturateToInt(v); }

// A computed value's operands have at most 4 floats.
bool Small(int size) { return size <= kParticleValueFloats; }

// Argument 0 and the n floats that follow it (n = argument 0's size): the
// operands of the component-wise binary functions.
bool PairFits(const TParticleEvalContext& c) {
  // Two 3-float operands need 6 floats from argument 0 on, which is the a[0] to a[5] that the
  // callers index. The second operand's own size is not consulted.
  const int n = c.ArgSize(0);
  return Small(n) && c.ArgSpanFits(0, 2 * n);
}

}  // namespace

// ---- value buffer and context ----------------------------------------------------

void TParticleValueBuffer::SetSizes(int first, const uint8_t* sizeArray, int n) {
  // The clamps hold first + n to 255, so the offsets[first + k + 1] write below goes no further
  // than index 255.
  first = std::clamp(first, 0, 255);
  n = std::clamp(n, 0, 255 - first);
  for (int k = 0; k < n; ++k) {
    sizes[first + k] = sizeArray[k];
    // Running sum: starting at offset 0, sizes 3, 1, 4 give offsets 0, 3, 4, 8. It builds on
    // offsets[first], so earlier slots must be laid out before later ones.
    offsets[first + k + 1] = offsets[first + k] + sizeArray[k];
  }
  count = first + n;
}

TParticleEvalContext::TParticleEvalContext(TLuaParticleSystem* owner) : system(owner) {
  // The stack is a view of this object's scratch array, so both names reach the same floats;
  // FIndex depends on that when it reads a result back.
  stack.values = scratch;
  stack.floatCount = kParticleScratchFloats;
  Reset();
}

void TParticleEvalContext::Reset() {
  std::memset(scratch, 0, sizeof scratch);
  std::memset(stack.sizes, 0, sizeof stack.sizes);
  std::memset(stack.offsets, 0, sizeof stack.offsets);
  stack.count = kParticleScratchSlots;
  firstArg = 0;
  nextFree = 0;
  argCount = 0;
  argsValid = true;
}

// Taken from the class and not from `system`, so it works with a null owner. Contexts share one
// sequence, so an extra draw in one function shifts the values that later draws get.
TMersenneTwister& TParticleEvalContext::Random() const { return TLuaParticleSystem::SharedRandom(); }

std::shared_ptr<TParticleFunction> TParticleFunction::ClassId() { return nullptr; }

float ParticleRandomFraction(TMersenneTwister& random) { return TMersenneTwister::UnitFloat(random.Next()); }

// ---- compiler-made functions -------------------------------------------------------

bool FGetParticleParam::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) {
  // A negative base is the negated number of a registered function, which runs in this one's place
  // and pushes the result itself. Without an owning system there is nothing to look up, and the
  // evaluation fails.
  if (base_ < 0) {
    TParticleFunction* f = context.system ? context.system->GetRegisteredFunction(-base_) : nullptr;
    return f && f->Evaluate(particle, context);
  }
  // The low 8 bits are the float offset of the parameter: 0x105 reads from float 5.
  const int base = base_ & 0xFF;
  if (base + size_ > particle.floatCount) return false;
  return context.PushResult(particle.values + base, size_);
}

// ---- operators ---------------------------------------------------------------------

uint8_t FAssign::GetResultSize(uint8_t, const uint8_t*) const { return 0; }

// Operands are the value, the first float to write and the parameter's width. The copy stops at
// the shortest of value, width and remaining floats: with 10 floats, base 8 and a 3-float value of
// width 3, two are written. A base past the end makes the limit negative, so nothing is written
// and the call still succeeds. Nothing is pushed, in line with the result size of 0.
bool FAssign::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& c) {
  if (!c.HasArgs(3)) return false;
  const int base = Trunc(c.Arg(1)[0]);
  if (base < 0) return false;
  const int limit = std::min(Trunc(c.Arg(2)[0]), particle.floatCount - base);
  const int n = std::min(c.ArgSize(0), limit);
  float* out = particle.values + base;
  const float* value = c.Arg(0);
  for (int i = 0; i < n; ++i) out[i] = value[i];
  return true;
}

uint8_t FAdd::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FAdd::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || !PairFits(c)) return false;
  const int n = c.ArgSize(0);
  const float* a = c.Arg(0);
  float r[kParticleValueFloats];
  // The second operand is reached through the first one's pointer: {1, 2} + {3, 4} is stored as 1,
  // 2, 3, 4 and gives {4, 6}.
  for (int i = 0; i < n; ++i) r[i] = a[i] + a[n + i];
  return c.PushResult(r, n);
}

uint8_t FSub::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FSub::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || !PairFits(c)) return false;
  const int n = c.ArgSize(0);
  const float* a = c.Arg(0);
  float r[kParticleValueFloats];
  for (int i = 0; i < n; ++i) r[i] = a[i] - a[n + i];
  return c.PushResult(r, n);
}

uint8_t FMul::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FMul::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  // Scales a value of up to 4 floats by a single one. The order matters: the scalar has to be the
  // second operand, and a vector there is refused.
  if (!c.HasArgs(2) || c.ArgSize(1) != 1 || !Small(c.ArgSize(0))) return false;
  const int n = c.ArgSize(0);
  const float s = c.Arg(1)[0];
  float r[kParticleValueFloats];
  for (int i = 0; i < n; ++i) r[i] = c.Arg(0)[i] * s;
  return c.PushResult(r, n);
}

uint8_t FDiv::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FDiv::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(1) != 1 || !Small(c.ArgSize(0))) return false;
  const int n = c.ArgSize(0);
  const float s = c.Arg(1)[0];
  float r[kParticleValueFloats];
  // A zero divisor is not refused; with IEEE floats it gives infinity or NaN.
  for (int i = 0; i < n; ++i) r[i] = c.Arg(0)[i] / s;
  return c.PushResult(r, n);
}

uint8_t FUnm::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FUnm::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(1) || !Small(c.ArgSize(0))) return false;
  const int n = c.ArgSize(0);
  float r[kParticleValueFloats];
  for (int i = 0; i < n; ++i) r[i] = c.Arg(0)[i] * -1.0f;
  return c.PushResult(r, n);
}

uint8_t FLt::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

bool FLt::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(0) != 1 || c.ArgSize(1) != 1) return false;
  // Truth is a plain float, 1 or 0, which FExpire can test. A NaN on either side gives 0.
  const float r = c.Arg(0)[0] < c.Arg(1)[0] ? 1.0f : 0.0f;
  return c.PushResult(&r, 1);
}

uint8_t FLe::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

bool FLe::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(0) != 1 || c.ArgSize(1) != 1) return false;
  const float r = c.Arg(0)[0] <= c.Arg(1)[0] ? 1.0f : 0.0f;
  return c.PushResult(&r, 1);
}

// The compiler is told 1 whatever the count (only evaluation knows better).
uint8_t FVec::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

// Joins 1 to 4 operands into one value by copying as many floats as there are operands, starting
// at argument 0. Three scalars thus become one 3-float result.
bool FVec::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  const int n = c.ArgCount();
  if (n < 1 || n > 4 || !c.ArgSpanFits(0, n)) return false;
  float r[kParticleValueFloats];
  std::memcpy(r, c.Arg(0), sizeof(float) * static_cast<size_t>(n));
  return c.PushResult(r, n);
}

uint8_t FVIndex::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

bool FVIndex::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(1) < 1) return false;
  // Script indices start at 1, and fractions are cut: 2.9 selects component k = 1. NaN truncates
  // to 0, so k becomes -1 and is refused.
  const int k = Trunc(c.Arg(1)[0]) - 1;
  if (k < 0 || k >= c.ArgSize(0)) return false;
  const float r = c.Arg(0)[k];
  return c.PushResult(&r, 1);
}

uint8_t FIndex::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

// Reads one component of a parameter or, for a negative base, of a registered function's result.
// Base 4 with index 2 gives k = 1 and reads float 5.
bool FIndex::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(0) != 1 || c.ArgSize(1) != 1) return false;
  const int base = Trunc(c.Arg(0)[0]);
  const int index = Trunc(c.Arg(1)[0]);
  const int k = index - 1;
  if (base >= 0) {
    const int at = (base & 0xFF) + k;
    if (k < 0 || at >= particle.floatCount) {
      GetFailureReporter()->ReportWithLocation(
          TString::Format("Out of range parameter index [%d]", index).CStr(), __LINE__, __FILE__);
      return false;
    }
    const float r = particle.values[at];
    return c.PushResult(&r, 1);
  }
  TParticleFunction* f = c.system ? c.system->GetRegisteredFunction(-base) : nullptr;
  if (!f) return false;
  // With no operand sizes to pass, functions whose size follows their first operand report 0, so
  // indexing them is always out of range.
  if (k < 0 || k >= f->GetResultSize(0, nullptr)) {
    GetFailureReporter()->ReportWithLocation(
        TString::Format("Out of range parameter index [%d] when indexing %s", index, f->GetName()).CStr(),
        __LINE__, __FILE__);
    return false;
  }
  // The function runs in place of the two operands; its component k
  // replaces them.
  const int slot = c.firstArg;
  // Dropping both operands and declaring zero arguments makes the inner function start on a clean
  // frame, with its result landing in this slot.
  c.nextFree = slot;
  c.SetArgs(0);
  float r = 0.0f;
  // The result counts only if exactly one slot was pushed and it holds component k. The pushed
  // size is tested again because it can differ from the reported one, as with FVec. Otherwise r
  // stays 0 and the read still succeeds.
  if (f->Evaluate(particle, c) && c.firstArg == slot + 1 && k < c.stack.sizes[slot]) {
    r = c.scratch[c.stack.offsets[slot] + k];
  }
  // Rewinds whether or not the inner function pushed anything, and clears any failure it left in
  // argsValid, so the single float replaces the two operands.
  c.firstArg = slot;
  c.nextFree = slot;
  c.argsValid = true;
  return c.PushResult(&r, 1);
}

uint8_t FNewIndex::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

// Stores one float in a parameter and pushes the same float, so an assignment can be used as a
// value. Function references (negative base) cannot be written. An index outside the particle's
// floats skips the store but still succeeds.
bool FNewIndex::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& c) {
  if (!c.HasArgs(3) || c.ArgSize(0) != 1 || c.ArgSize(1) != 1 || c.ArgSize(2) != 1) return false;
  const int base = Trunc(c.Arg(0)[0]);
  if (base < 0) return false;
  // The sum is 64-bit because a saturated index plus a base of up to 255 would overflow an int.
  const int64_t at = int64_t{base & 0xFF} + Trunc(c.Arg(1)[0]) - 1;
  const float v = c.Arg(2)[0];
  if (at >= 0 && at < particle.floatCount) particle.values[at] = v;
  return c.PushResult(&v, 1);
}

// ---- value types -------------------------------------------------------------------

uint8_t FTimeScale::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FTimeScale::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& c) {
  if (!c.HasArgs(1) || !Small(c.ArgSize(0))) return false;
  const int n = c.ArgSize(0);
  const float ms = static_cast<float>(particle.elapsed);
  float r[kParticleValueFloats];
  // Turns a per-second rate into the amount for the elapsed milliseconds: 50 over 20 ms gives 1.
  for (int i = 0; i < n; ++i) r[i] = c.Arg(0)[i] * ms / 1000.0f;
  return c.PushResult(r, n);
}

uint8_t FAge::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

bool FAge::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& c) {
  if (!c.HasArgs(0)) return false;
  // The same elapsed count that FTimeScale divides by 1000, pushed unscaled.
  const float r = static_cast<float>(particle.elapsed);
  return c.PushResult(&r, 1);
}

uint8_t FExpire::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

// A nonzero operand marks the particle as dead; zero leaves the flag alone and cannot revive it.
// Here only the flag changes, and the pushed 1 or 0 tells whether this call set it.
bool FExpire::Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& c) {
  if (!c.HasArgs(1) || c.ArgSize(0) != 1) return false;
  float r = 0.0f;
  if (c.Arg(0)[0] != 0.0f) {
    particle.alive = false;
    r = 1.0f;
  }
  return c.PushResult(&r, 1);
}

uint8_t FDistance::GetResultSize(uint8_t, const uint8_t*) const { return 1; }

// Straight-line distance in up to 4 dimensions: {0, 0} and {3, 4} give 5.
bool FDistance::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || !PairFits(c)) return false;
  const int n = c.ArgSize(0);
  const float* a = c.Arg(0);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = a[i] - a[n + i];
    sum += d * d;
  }
  const float r = std::sqrt(sum);
  return c.PushResult(&r, 1);
}

uint8_t FRange::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FRange::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(2) || c.ArgSize(0) != c.ArgSize(1) || !Small(c.ArgSize(0))) return false;
  const int n = c.ArgSize(0);
  const float* a = c.Arg(0);
  const float* b = c.Arg(1);
  TMersenneTwister& random = c.Random();
  float r[kParticleValueFloats];
  // Each component gets its own draw, so a vector range fills a box and not just the line between
  // its ends. From 10 to 20, a fraction of 0.25 gives 12.5.
  for (int i = 0; i < n; ++i) r[i] = a[i] + ParticleRandomFraction(random) * (b[i] - a[i]);
  return c.PushResult(r, n);
}

uint8_t FPick::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 0 ? s[0] : 0; }

bool FPick::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  const int n = c.ArgCount();
  if (n < 1) return false;
  int i = static_cast<int>(c.Random().NextDouble() * n);
  // Guards against a product that rounds up to n, which would index past the last option. For 3
  // options, a draw of 0.7 gives 2.1 and picks index 2.
  i = std::min(i, n - 1);
  return c.PushResult(c.Arg(i), c.ArgSize(i));
}

uint8_t FFade::GetResultSize(uint8_t n, const uint8_t* s) const { return n > 1 ? s[1] : 0; }

// Operands are a time, then values separated by durations. For time 150 and A, 100, B, 200, C, the
// walk uses up the first 100 and stops at B with 50 left, so the result lies a quarter of the way
// from B to C. A negative time gives A, and a time past the last duration holds the last value.
bool FFade::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  const int n = c.ArgCount();
  if (n < 2 || c.ArgSize(0) < 1) return false;
  const int size = c.ArgSize(1);
  if (!Small(size)) return false;
  // Values at arguments 1, 3, 5, ...; durations at 2, 4, ... (one float).
  for (int v = 1; v < n; v += 2) {
    if (c.ArgSize(v) != size) return false;
  }
  for (int d = 2; d < n; d += 2) {
    if (c.ArgSize(d) < 1) return false;
  }
  float t = std::max(c.Arg(0)[0], 0.0f);
  int at = 1;
  while (at + 1 < n && t >= c.Arg(at + 1)[0]) {
    t -= c.Arg(at + 1)[0];
    if (at + 2 >= n) {
      // The walk passed the last duration without a value after it.
      break;
    }
    at += 2;
  }
  float r[kParticleValueFloats];
  const float* cur = c.Arg(at);
  if (at + 2 < n) {
    const float d = c.Arg(at + 1)[0];
    const float* next = c.Arg(at + 2);
    // For ordinary numbers d is above zero here: t is never negative, so the walk has already
    // stepped over a zero duration.
    const float f = t / d;
    for (int i = 0; i < size; ++i) r[i] = cur[i] + f * (next[i] - cur[i]);
  } else {
    for (int i = 0; i < size; ++i) r[i] = cur[i];
  }
  return c.PushResult(r, size);
}

// Steps from a to b over s evaluations and then starts again. With a = 0, b = 360 and s = 4, the
// open form gives 0, 90, 180, 270 and leaves out b; the closed form divides by 3 and gives 0, 120,
// 240, 360. The counter belongs to the function object, so any particle evaluated through it
// advances the same cycle.
bool FOpenCycle::Step(TParticleEvalContext& c, bool closed) {
  if (!c.HasArgs(3) || c.ArgSize(0) != c.ArgSize(1) || c.ArgSize(0) < 1 || c.ArgSize(2) < 1) return false;
  const float s = c.Arg(2)[0];
  const float a = c.Arg(0)[0];
  const float b = c.Arg(1)[0];
  const float divisor = closed ? s - 1.0f : s;
  const float r = a + static_cast<float>(counter_) / divisor * (b - a);
  ++counter_;
  if (static_cast<float>(counter_) >= s) counter_ = 0;
  return c.PushResult(&r, 1);
}

bool FOpenCycle::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) { return Step(c, false); }

bool FClosedCycle::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) { return Step(c, true); }

uint8_t FAlpha::GetResultSize(uint8_t, const uint8_t*) const { return 4; }

// Keeps the first three floats of argument 0 and takes the fourth from the float just after that
// argument. For a 4-float colour that is a[4], so its old a[3] is dropped. The span check is what
// makes sure the extra float exists.
bool FAlpha::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  const int n = c.ArgCount();
  if (n < 1) return false;
  const int size = c.ArgSize(0);
  if (size < 3 || !Small(size) || !c.ArgSpanFits(0, size + 1)) return false;
  const float* a = c.Arg(0);
  const float r[4] = {a[0], a[1], a[2], a[size]};
  return c.PushResult(r, 4);
}

uint8_t F2dRadius::GetResultSize(uint8_t, const uint8_t*) const { return 2; }

bool F2dRadius::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  const int n = c.ArgCount();
  if (n < 1 || n > 2 || c.ArgSize(0) != 1) return false;
  if (n == 2 && c.ArgSize(1) != 2) return false;
  const float radius = c.Arg(0)[0];
  const float angle = ParticleRandomFraction(c.Random()) * 2.0f * kPi;
  // The point lies on the circle itself, not inside it: only the angle is random.
  const float r[2] = {std::cos(angle) * radius, std::sin(angle) * radius};
  return c.PushResult(r, 2);
}

uint8_t F2dRotation::GetResultSize(uint8_t, const uint8_t*) const { return 2; }

bool F2dRotation::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  if (!c.HasArgs(1) || c.ArgSize(0) != 1) return false;
  const float angle = c.Arg(0)[0];
  // Unit vector for an angle in radians; 0 gives (1, 0).
  const float r[2] = {std::cos(angle), std::sin(angle)};
  return c.PushResult(r, 2);
}

uint8_t FDebug::GetResultSize(uint8_t, const uint8_t*) const { return 0; }

// Reports the operands as text and pushes nothing. Values 1, 2 and then 3 print as
// "(1.000000,2.000000) (3.000000) ". An operand whose floats do not fit prints as empty brackets,
// and the call still succeeds.
bool FDebug::Evaluate(TParticleValueBuffer&, TParticleEvalContext& c) {
  const int n = std::max(c.ArgCount(), 0);
  TString text;
  for (int i = 0; i < n; ++i) {
    text += "(";
    const int size = c.ArgSize(i);
    const int shown = c.ArgSpanFits(i, size) ? size : 0;
    for (int k = 0; k < shown; ++k) {
      if (k > 0) text += ",";
      text += TString::Format("%f", static_cast<double>(c.Arg(i)[k]));
    }
    text += ") ";
  }
  GetFailureReporter()->Report(TString::Format("Particle Values: %s", text).CStr());
  return true;
}
