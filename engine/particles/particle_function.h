// Particle functions: the instructions of a particle system's compiled
// streams.
//
// A stream is a postfix list of statements. Evaluating one statement takes
// the function's operands from the top of an operand stack of float vectors
// (TParticleEvalContext), and either pushes a result in their place, writes
// the particle's own floats, or stops the stream for that particle (a
// function that returns false).
//
// Bounds kept by every function: a computed value has at most 4 floats, so a
// computing function fails on a larger operand; reads and writes of the
// operand stack stay inside its 1020 floats and 255 slots; reads and writes
// of a particle stay inside its run of floats.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class TLuaParticleSystem;
class TMersenneTwister;
class TParticleEvalContext;
class TParticleFunction;

inline constexpr int kParticleScratchFloats = 1020;
inline constexpr int kParticleScratchSlots = 255;
// The most floats a computed value has.
inline constexpr int kParticleValueFloats = 4;

// A class's factory; its address is the class's identity.
using TParticleFunctionFactory = std::shared_ptr<TParticleFunction> (*)();

// A sequence of slots, each a run of floats, laid end to end. One views a
// particle's run (the slots are its members); another is the operand stack.
class TParticleValueBuffer {
 public:
  // Stores n sizes from slot first on, recomputes the offsets after them and
  // sets the slot count to first + n (at most 255 slots).
  void SetSizes(int first, const uint8_t* sizeArray, int n);

  float* values = nullptr;
  // How many floats of values the functions may touch.
  int floatCount = 0;
  uint8_t sizes[256] = {};
  // offsets[k] = first float of slot k.
  int offsets[257] = {};
  int count = 0;
  // Only for the buffer that views a particle: the step's elapsed
  // milliseconds (0 in the init stream) and whether the particle lives.
  uint32_t elapsed = 0;
  bool alive = true;
};

// The state handed to every function: the owning system and the operand
// stack with the current argument window.
class TParticleEvalContext {
 public:
  explicit TParticleEvalContext(TLuaParticleSystem* system = nullptr);
  TParticleEvalContext(const TParticleEvalContext&) = delete;
  TParticleEvalContext& operator=(const TParticleEvalContext&) = delete;

  // Zeroes the scratch floats, sizes and offsets; the stack holds 255 empty
  // slots and no window.
  void Reset();
  // The arguments become the topmost n slots. When fewer than n are on the
  // stack there is no valid window, and the next function fails its check.
  void SetArgs(int n) {
    if (n >= 0 && nextFree >= n) {
      firstArg = nextFree - n;
      argCount = n;
      argsValid = true;
    } else {
      // The operands are missing: no function may read a window of stale slots.
      argsValid = false;
    }
  }
  // The result replaces the arguments: it becomes the slot at the first
  // argument slot and the next free slot follows it. False (nothing
  // changed) when the result would pass the stack's slots or floats.
  bool PushResult(const float* v, int n) {
    const int slot = firstArg;
    if (n < 0 || slot >= slotCapacity) return false;
    const int offset = stack.offsets[slot];
    if (offset + n > kParticleScratchFloats) return false;
    stack.sizes[slot] = static_cast<uint8_t>(n);
    stack.offsets[slot + 1] = offset + n;
    stack.count = slot + 1;
    // A value taken from the stack itself (a picked argument) lies at or
    // after the result's place, so a forward copy is safe.
    float* out = scratch + offset;
    for (int i = 0; i < n; ++i) out[i] = v[i];
    firstArg = slot + 1;
    nextFree = slot + 1;
    return true;
  }
  // After a statement: the next free slot is the first argument slot.
  void EndStatement() { nextFree = firstArg; }

  // Argument window checks and reads.
  int ArgCount() const { return argsValid ? argCount : -1; }
  bool HasArgs(int n) const { return argsValid && argCount == n; }
  int ArgSize(int i) const { return stack.sizes[firstArg + i]; }
  int ArgOffset(int i) const { return stack.offsets[firstArg + i]; }
  const float* Arg(int i) const { return scratch + stack.offsets[firstArg + i]; }
  // True when n floats from argument i's first float lie inside the stack.
  bool ArgSpanFits(int i, int n) const { return n >= 0 && ArgOffset(i) + n <= kParticleScratchFloats; }

  TMersenneTwister& Random() const;

  TLuaParticleSystem* system;
  TParticleValueBuffer stack;
  float scratch[kParticleScratchFloats] = {};
  int firstArg = 0;
  int nextFree = 0;
  int slotCapacity = kParticleScratchSlots;
  int argCount = 0;
  bool argsValid = true;
};

// The base of every particle function.
class TParticleFunction {
 public:
  static std::shared_ptr<TParticleFunction> ClassId();

  TParticleFunction() = default;
  virtual ~TParticleFunction() = default;
  TParticleFunction(const TParticleFunction&) = delete;
  TParticleFunction& operator=(const TParticleFunction&) = delete;

  virtual const char* GetClassName() const { return "TParticleFunction"; }
  virtual bool IsKindOf(TParticleFunctionFactory id) const { return id == &TParticleFunction::ClassId; }
  // The float count of the result for arguments of the given counts, as
  // the compiler sees them (evaluation takes sizes from the stack).
  virtual uint8_t GetResultSize(uint8_t argCount, const uint8_t* argSizes) const = 0;
  // False stops the stream for this particle.
  virtual bool Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) = 0;

  const TString& GetName() const { return name_; }
  void SetName(const TString& name) { name_ = name; }

 private:
  TString name_;
};

// A random fraction in [0, 1) from one output of the shared generator.
float ParticleRandomFraction(TMersenneTwister& random);

// ---- classes made by the compiler --------------------------------------------

template <int N>
class FPush : public TParticleFunction {
 public:
  explicit FPush(const float* v) {
    for (int i = 0; i < N; ++i) value_[i] = v[i];
  }
  uint8_t GetResultSize(uint8_t, const uint8_t*) const override { return N; }
  bool Evaluate(TParticleValueBuffer&, TParticleEvalContext& context) override {
    return context.PushResult(value_, N);
  }

 private:
  float value_[N];
};

// Reads a member of the particle (base >= 0) or evaluates a registered
// function (base -k: the k-th, counted from 1).
class FGetParticleParam : public TParticleFunction {
 public:
  FGetParticleParam(int16_t base, uint8_t size) : base_(base), size_(size) {}
  uint8_t GetResultSize(uint8_t, const uint8_t*) const override { return size_; }
  bool Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) override;

 private:
  int16_t base_;
  uint8_t size_;
};

// ---- classes made by name ----------------------------------------------------

#define THORNMERE_PARTICLE_CLASS(Name)                                                       \
  class Name : public TParticleFunction {                                                    \
   public:                                                                                   \
    static std::shared_ptr<TParticleFunction> ClassId() { return std::make_shared<Name>(); } \
    const char* GetClassName() const override { return #Name; }                              \
    bool IsKindOf(TParticleFunctionFactory id) const override {                              \
      return id == &Name::ClassId || TParticleFunction::IsKindOf(id);                        \
    }                                                                                        \
    uint8_t GetResultSize(uint8_t argCount, const uint8_t* argSizes) const override;         \
    bool Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) override;   \
  };

THORNMERE_PARTICLE_CLASS(FAssign)
THORNMERE_PARTICLE_CLASS(FAdd)
THORNMERE_PARTICLE_CLASS(FSub)
THORNMERE_PARTICLE_CLASS(FMul)
THORNMERE_PARTICLE_CLASS(FDiv)
THORNMERE_PARTICLE_CLASS(FUnm)
THORNMERE_PARTICLE_CLASS(FLt)
THORNMERE_PARTICLE_CLASS(FLe)
THORNMERE_PARTICLE_CLASS(FVec)
THORNMERE_PARTICLE_CLASS(FVIndex)
THORNMERE_PARTICLE_CLASS(FIndex)
THORNMERE_PARTICLE_CLASS(FNewIndex)
THORNMERE_PARTICLE_CLASS(FTimeScale)
THORNMERE_PARTICLE_CLASS(FAge)
THORNMERE_PARTICLE_CLASS(FExpire)
THORNMERE_PARTICLE_CLASS(FDistance)
THORNMERE_PARTICLE_CLASS(FRange)
THORNMERE_PARTICLE_CLASS(FPick)
THORNMERE_PARTICLE_CLASS(FFade)
THORNMERE_PARTICLE_CLASS(FAlpha)
THORNMERE_PARTICLE_CLASS(F2dRadius)
THORNMERE_PARTICLE_CLASS(F2dRotation)
THORNMERE_PARTICLE_CLASS(FDebug)

#undef THORNMERE_PARTICLE_CLASS

// Cycles hand successive evaluations evenly spaced values from a to b; the
// counter is shared by every particle that evaluates the statement.
class FOpenCycle : public TParticleFunction {
 public:
  static std::shared_ptr<TParticleFunction> ClassId() { return std::make_shared<FOpenCycle>(); }
  const char* GetClassName() const override { return "FOpenCycle"; }
  bool IsKindOf(TParticleFunctionFactory id) const override {
    return id == &FOpenCycle::ClassId || TParticleFunction::IsKindOf(id);
  }
  uint8_t GetResultSize(uint8_t, const uint8_t*) const override { return 1; }
  bool Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) override;

 protected:
  // Shared by both cycles: the fraction's divisor is s - closed.
  bool Step(TParticleEvalContext& context, bool closed);
  uint32_t counter_ = 0;
};

class FClosedCycle : public FOpenCycle {
 public:
  static std::shared_ptr<TParticleFunction> ClassId() { return std::make_shared<FClosedCycle>(); }
  const char* GetClassName() const override { return "FClosedCycle"; }
  bool IsKindOf(TParticleFunctionFactory id) const override {
    return id == &FClosedCycle::ClassId || TParticleFunction::IsKindOf(id);
  }
  bool Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) override;
};
