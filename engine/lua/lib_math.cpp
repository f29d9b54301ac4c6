// Math library: the C library's functions on doubles, angles in radians,
// and a small linear congruential generator for `random`.
#include <cmath>
#include <cstdint>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lualib.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The generator behind math.random: the classic 15-bit linear congruential
// generator (state * 214013 + 2531011, bits 16..30 of the state), seeded
// with 1, one per process like the C library's rand().
std::uint32_t g_random_state = 1;
constexpr int kRandomMax = 32767;

int next_random() {
  g_random_state = g_random_state * 214013u + 2531011u;
  return static_cast<int>((g_random_state >> 16) & 0x7FFF);
}

template <double (*F)(double)>
int unary(lua_State* L) {
  lua_pushnumber(L, F(luaL_checknumber(L, 1)));
  return 1;
}

double sin_(double x) { return std::sin(x); }
double cos_(double x) { return std::cos(x); }
double tan_(double x) { return std::tan(x); }
double asin_(double x) { return std::asin(x); }
double acos_(double x) { return std::acos(x); }
double atan_(double x) { return std::atan(x); }
double ceil_(double x) { return std::ceil(x); }
double floor_(double x) { return std::floor(x); }
double abs_(double x) { return std::fabs(x); }
double sqrt_(double x) { return std::sqrt(x); }
double log_(double x) { return std::log(x); }
double log10_(double x) { return std::log10(x); }
double exp_(double x) { return std::exp(x); }
double deg_(double x) { return x / kRadiansPerDegree; }
double rad_(double x) { return x * kRadiansPerDegree; }

int math_atan2(lua_State* L) {
  lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// The remainder of a / b with the sign of a. Whole numbers below 2^53 in
// magnitude (what scripts pass nearly always) take the integer remainder,
// which is exact and equal to fmod's; a zero result keeps a's sign as
// fmod gives it. Everything else goes to fmod.
double remainder_of(double a, double b) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (a > -kExact && a < kExact && b > -kExact && b < kExact) {
    const auto x = static_cast<std::int64_t>(a);
    const auto y = static_cast<std::int64_t>(b);
    if (static_cast<double>(x) == a && static_cast<double>(y) == b && y != 0) {
      const std::int64_t r = x % y;
      return r != 0 ? static_cast<double>(r) : std::copysign(0.0, a);
    }
  }
  return std::fmod(a, b);
}

int math_mod(lua_State* L) {
  lua_pushnumber(L, remainder_of(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_pow(lua_State* L) {
  lua_pushnumber(L, std::pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_frexp(lua_State* L) {
  int e = 0;
  lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
  lua_pushnumber(L, e);
  return 2;
}

int math_ldexp(lua_State* L) {
  lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), luaL_checkint(L, 2)));
  return 1;
}

int math_min(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number best = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d < best) best = d;
  }
  lua_pushnumber(L, best);
  return 1;
}

int math_max(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number best = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d > best) best = d;
  }
  lua_pushnumber(L, best);
  return 1;
}

int math_random(lua_State* L) {
  // r lies in [0, 1): the generator's top value maps to 0.
  lua_Number r = static_cast<lua_Number>(next_random() % kRandomMax) / kRandomMax;
  switch (lua_gettop(L)) {
    case 0: lua_pushnumber(L, r); break;
    case 1: {
      int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(L, 1);
      int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (static_cast<lua_Number>(u) - l + 1)) + l);
      break;
    }
    default: luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int math_randomseed(lua_State* L) {
  g_random_state = static_cast<std::uint32_t>(luaL_checkint(L, 1));
  return 0;
}

const luaL_reg kMathFunctions[] = {
    {"abs", unary<abs_>},     {"sin", unary<sin_>},    {"cos", unary<cos_>},
    {"tan", unary<tan_>},     {"asin", unary<asin_>},  {"acos", unary<acos_>},
    {"atan", unary<atan_>},   {"atan2", math_atan2},   {"ceil", unary<ceil_>},
    {"floor", unary<floor_>}, {"mod", math_mod},       {"frexp", math_frexp},
    {"ldexp", math_ldexp},    {"sqrt", unary<sqrt_>},  {"min", math_min},
    {"max", math_max},        {"log", unary<log_>},    {"log10", unary<log10_>},
    {"exp", unary<exp_>},     {"deg", unary<deg_>},    {"pow", math_pow},
    {"rad", unary<rad_>},     {"random", math_random}, {"randomseed", math_randomseed},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_math(lua_State* L) {
  luaL_openlib(L, LUA_MATHLIBNAME, kMathFunctions, 0);
  lua_pushliteral(L, "pi");
  lua_pushnumber(L, kPi);
  lua_settable(L, -3);
  lua_pushliteral(L, "__pow");
  lua_pushcfunction(L, math_pow);
  lua_settable(L, LUA_GLOBALSINDEX);
  return 1;
}
