// The MT19937 random generator (the standard recurrence, tempering and
// seeding, so a seed reproduces the reference sequence).
#pragma once

#include <cstdint>

class TMersenneTwister {
 public:
  static constexpr int kWords = 624;

  // Seeded with the fixed key 0xd4c4cf4b, 0x3e2019a7, 0xe6489797, 0x5746fcb5,
  // so a default generator gives the same sequence on every run.
  TMersenneTwister();

  // Classic single-word seeding.
  void Seed(uint32_t s);
  // Key seeding with count words. An empty key (count <= 0 or no words)
  // seeds as the single word 0.
  void SeedArray(const uint32_t* words, int count);

  // The next 32-bit output.
  uint32_t Next();
  // A double in [0, 1) with 53-bit resolution, made from two outputs.
  double NextDouble();
  // A float in [0, 1) from one output (UnitFloat of it).
  float RandomFloat() { return UnitFloat(Next()); }
  // An output times 2.3283063671497593e-10, rounded to float: 0 up to
  // 0.99999994 (the largest output still rounds below 1).
  static float UnitFloat(uint32_t output) { return static_cast<float>(output * 2.3283063671497593e-10); }

 private:
  void Regenerate();

  uint32_t state_[kWords];
  int index_ = kWords + 1;
};
