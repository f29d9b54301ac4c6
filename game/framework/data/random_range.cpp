/*
 * Seeds the game's shared generator from the platform, exposes the integer draw to the window
 * script, and turns raw 32-bit outputs into integers and floats of a range.
 */
#include "game/framework/data/random_range.h"

#include <cmath>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/random_pool.h"

void InitRandRange() {
  if (TPlatform* platform = TPlatform::GetInstance())
    GetGameRandom().Seed(platform->Random());
  else
    LogWrite("InitRandRange: no platform; the game's generator keeps its seed");
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogWrite("InitRandRange: no script to bind \"RandRange\" in");
    return;
  }
  LuaBindFunction(L, "RandRange", &RandRange);
}

int RandRange(int minimum, int maximum) {
  TMersenneTwister& random = GetGameRandom();
  // Separate statements fix which output gives the high bits. 67108864 is 2^26 and
  // 9007199254740992 is 2^53, so the two parts join into one fraction without rounding.
  const uint32_t high = random.Next() >> 5;
  const uint32_t low = random.Next() >> 6;
  const double u =
      (static_cast<double>(high) * 67108864.0 + static_cast<double>(low)) * (1.0 / 9007199254740992.0);
  // The span in floating point, so that the widest ranges do not overflow.
  const double span = static_cast<double>(maximum) - static_cast<double>(minimum) + 1.0;
  // For ordered bounds, truncating the negated product and subtracting it is a floor: for 1 to 6
  // and u = 0.5, span is 6, offset is -3 and the result is 4.
  const double offset = std::trunc(-u * span);
  return SaturateToInt(static_cast<double>(minimum) - offset);
}

float RandRangeFloat(float minimum, float maximum) {
  const float f = TMersenneTwister::UnitFloat(GetGameRandom().Next());
  // Worked in double and rounded once at the end.
  return static_cast<float>(static_cast<double>(minimum) +
                            (static_cast<double>(maximum) - static_cast<double>(minimum)) *
                                static_cast<double>(f));
}
