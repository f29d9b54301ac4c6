// Fuzzes the native bindings: generated calls of every bound name of the
// script layer (window-script messages, game-state functions, the shared
// globals and a recorder covering every conversion) with arbitrary values,
// mixed with message deliveries, ticks of the waiting coroutine and the
// destruction of a bound object whose closures scripts kept.
//
// Input: a stream of steps. Each step's first byte picks the action; a call
// takes a name byte, an argument count byte and per argument a kind byte
// plus its payload (8 bytes for numbers, a length byte and text for
// strings).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/lua/lauxlib.h"
#include "engine/platform/gamestate.h"
#include "engine/script/binding.h"
#include "engine/script/gamestate_globals.h"
#include "engine/ui/window_script.h"

namespace {

struct Recorder {
  double sink = 0;
  void Mixed(TString s, int i, float f, bool b, double d, unsigned u) {
    sink += s.Length() + i + f + (b ? 1 : 0) + d + u;
  }
  TString Echo(TString s) { return s; }
  TMessage* Make(int kind, TString name) { return new TMessage(kind, name, nullptr); }
  void Take(TMessage* m) { sink += m ? m->GetKind() : 0; }
  void Table(TLuaTable* t, TString key) {
    sink += t->GetNumber(key.CStr(), 1);
    std::unique_ptr<TLuaObjectWrapper> k;
    for (int n = 0; n < 4 && t->Next(k); ++n) {}
  }
  unsigned Big() { return 0xFFFFFFF0u; }
};

struct Poster : IScriptMessagePoster {
  std::vector<TMessage*> queue;
  void PostMessage(TMessage* m) override { queue.push_back(m); }
  TWindow* GetTopModalParent() override { return nullptr; }
};

const char* const kNames[] = {
    "HandleGetMessage",
    "CreateNamedMessage",
    "CreateCloseMessage",
    "PostMessage",
    "PostMessageToParent",
    "GetState",
    "_SetState",
    "QueryMuteGame",
    "QueryRestartMode",
    "QueryJumpToMenu",
    "DebugOut",
    "toparams",
    "DumpTable",
    "Mixed",
    "Echo",
    "Make",
    "Take",
    "Table",
    "Big",
    "Kept",
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

class Input {
 public:
  Input(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool Empty() const { return i_ >= n_; }
  uint8_t Byte() { return i_ < n_ ? d_[i_++] : 0; }
  double Number() {
    double v = 0;
    uint8_t raw[8] = {};
    for (uint8_t& b : raw) b = Byte();
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
  const char* Text(size_t* len) {
    size_t want = Byte() % 64;
    size_t have = i_ < n_ ? n_ - i_ : 0;
    *len = want < have ? want : have;
    const char* p = reinterpret_cast<const char*>(d_ + i_);
    i_ += *len;
    return p;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};

void PushValue(lua_State* L, Input& in) {
  switch (in.Byte() % 9) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.Byte() & 1); break;
    case 2: lua_pushnumber(L, in.Number()); break;
    case 3: {
      size_t len;
      const char* p = in.Text(&len);
      lua_pushlstring(L, p, len);
      break;
    }
    case 4: {
      lua_newtable(L);
      int n = in.Byte() % 4;
      for (int i = 0; i < n; ++i) {
        lua_pushnumber(L, i + 1);
        lua_pushnumber(L, in.Number());
        lua_rawset(L, -3);
      }
      if (in.Byte() & 1) {
        lua_pushliteral(L, "n");
        lua_pushnumber(L, in.Number());
        lua_rawset(L, -3);
      }
      break;
    }
    case 5: PushLuaMessage(L, new TMessage(in.Byte(), "m", nullptr)); break;
    case 6: {
      lua_WChar units[3] = {static_cast<lua_WChar>(in.Byte()), static_cast<lua_WChar>(in.Byte() << 8), 0};
      lua_pushlwstring(L, units, 2);
      break;
    }
    case 7: lua_pushlightuserdata(L, &in); break;
    default: {
      const char f[] = "return function() end";
      luaL_loadbuffer(L, f, sizeof f - 1, "f");
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TManualTimeSource clock(1000);
  TScopedPlatformTimeSource time(&clock);
  TGameState::SetPlatformExists(true);
  Input in(data, size);
  {
    Poster poster;
    TWindowScript script;
    script.SetMessagePoster(&poster);
    lua_State* L = script.GetState();
    RegisterGameStateGlobals(L);
    Recorder rec;
    auto kept = std::make_unique<Recorder>();
    auto scope = std::make_unique<TLuaBindingScope>(L);
    scope->Bind("Mixed", &rec, &Recorder::Mixed);
    scope->Bind("Echo", &rec, &Recorder::Echo);
    scope->Bind("Make", &rec, &Recorder::Make);
    scope->Bind("Take", &rec, &Recorder::Take);
    scope->Bind("Table", &rec, &Recorder::Table);
    scope->Bind("Big", &rec, &Recorder::Big);
    scope->Bind("Kept", kept.get(), &Recorder::Big);
    script.DoLuaString("gMessageQueue = {} gCommandQueue = {} kept = Kept");
    int steps = 0;
    while (!in.Empty() && ++steps < 200) {
      uint8_t action = in.Byte() % 8;
      if (action <= 3) {
        // A protected call of a bound name with generated arguments.
        int top = lua_gettop(L);
        lua_pushstring(L, kNames[in.Byte() % kNameCount]);
        lua_rawget(L, LUA_GLOBALSINDEX);
        int argc = in.Byte() % 8;
        for (int i = 0; i < argc; ++i) PushValue(L, in);
        lua_pcall(L, argc, 0, 0);
        lua_settop(L, top);
      } else if (action == 4) {
        // Start a waiting coroutine (if none waits yet) or deliver to it.
        if (!script.IsSuspended())
          script.DoLuaString("return function() local m, c = HandleGetMessage(5) if c then c() end end");
        else if (!poster.queue.empty()) {
          script.DeliverToScript(poster.queue.back(), nullptr);
          poster.queue.pop_back();
        } else {
          script.DeliverToScript(new TMessage(in.Byte(), "d", nullptr), nullptr);
        }
      } else if (action == 5) {
        clock.Advance(in.Byte());
        if (script.Ready(0)) script.Run();
      } else if (action == 6) {
        // Destroy the object behind "Kept": the script's closure must fail cleanly.
        scope->Unbind();
        kept.reset();
        script.DoLuaString("pcall(kept)");
      } else {
        // Scripts overwriting what native code relies on.
        static const char* const kBreakers[] = {"_SCRIPT = 1",         "_ALERT = nil",
                                                "GetClosure = 5",      "gMessageQueue = nil",
                                                "gCommandQueue = 'x'", "table = nil"};
        script.DoLuaString(kBreakers[in.Byte() % 6]);
      }
    }
    for (TMessage* m : poster.queue) delete m;
    scope.reset();
  }
  TGameState::Destroy();
  return 0;
}
