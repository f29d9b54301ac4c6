/*
 * Produces random numbers from 624 words of state: seeding marks the words as used up, so the
 * first draw, and every 624th after it, runs Regenerate before one word is scrambled and returned.
 */
#include "engine/core/random.h"

#include <algorithm>

namespace {

constexpr int kMiddleOffset = 397;
constexpr uint32_t kMatrix = 0x9908b0dfu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7fffffffu;

}  // namespace

TMersenneTwister::TMersenneTwister() {
  static constexpr uint32_t kDefaultKey[4] = {0xd4c4cf4bu, 0x3e2019a7u, 0xe6489797u, 0x5746fcb5u};
  SeedArray(kDefaultKey, 4);
}

void TMersenneTwister::Seed(uint32_t s) {
  state_[0] = s;
  for (int i = 1; i < kWords; ++i) {
    const uint32_t prev = state_[i - 1];
    state_[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
  }
  index_ = kWords;
}

void TMersenneTwister::SeedArray(const uint32_t* words, int count) {
  static constexpr uint32_t kZero = 0;
  if (words == nullptr || count <= 0) {
    words = &kZero;
    count = 1;
  }
  Seed(19650218u);
  int i = 1;
  int j = 0;
  // Enough rounds to use the whole key and reach the whole state: the default four-word key takes
  // 624, each key word serving 156 times.
  for (int k = std::max(kWords, count); k > 0; --k) {
    const uint32_t prev = state_[i - 1];
    state_[i] = (state_[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + words[j] + static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= kWords) {
      state_[0] = state_[kWords - 1];
      i = 1;
    }
    if (j >= count) j = 0;
  }
  for (int k = kWords - 1; k > 0; --k) {
    const uint32_t prev = state_[i - 1];
    state_[i] = (state_[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= kWords) {
      state_[0] = state_[kWords - 1];
      i = 1;
    }
  }
  // A set top bit rules out an all-zero state, which the recurrence would never leave.
  state_[0] = kUpper;
  index_ = kWords;
}

void TMersenneTwister::Regenerate() {
  for (int k = 0; k < kWords; ++k) {
    // Works in place, so ascending order matters: from k = 227 on, the word 397 ahead wraps to one
    // already renewed in this pass.
    const uint32_t y = (state_[k] & kUpper) | (state_[(k + 1) % kWords] & kLower);
    state_[k] = state_[(k + kMiddleOffset) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
  }
  index_ = 0;
}

uint32_t TMersenneTwister::Next() {
  if (index_ >= kWords) Regenerate();
  uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

double TMersenneTwister::NextDouble() {
  // The top 27 and 26 bits join as a * 2^26 + b, below 2^53, so the scaled result stays under 1.
  const uint32_t a = Next() >> 5;
  const uint32_t b = Next() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}
