// States, the allocation hook and its byte count, the intern table and the
// runtime's own message formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/lua/func.h"
#include "engine/lua/metamethods.h"
#include "tests/engine/lua/core_support.h"

namespace {

using core_test::CountingAllocator;
using core_test::ScopedAllocator;
using core_test::StateTest;

// ---- opening -----------------------------------------------------------------------

TEST_F(StateTest, OpenBuildsPerTypeTablesDefaultMetatableAndRegistry) {
  EXPECT_TRUE(ttisnil(typetable(L, LUA_TNIL)));
  Table* dm = hvalue(defaultmeta(L));
  EXPECT_EQ(dm->metatable, dm);
  EXPECT_EQ(dm->sizearray, 0);
  std::set<Table*> distinct;
  for (int tag = 1; tag < LUA_NUMTYPETABLES; tag++) {
    ASSERT_TRUE(ttistable(typetable(L, tag))) << "tag " << tag;
    Table* t = hvalue(typetable(L, tag));
    EXPECT_EQ(t->metatable, dm) << "tag " << tag;
    distinct.insert(t);
  }
  EXPECT_EQ(distinct.size(), 10u);
  Table* reg = hvalue(registry(L));
  EXPECT_EQ(reg->sizearray, 4);
  EXPECT_EQ(sizenode(reg), 16);
  Table* globals = hvalue(gt(L));
  EXPECT_EQ(globals->sizearray, 0);
  EXPECT_EQ(sizenode(globals), 16);
  EXPECT_EQ(globals->metatable, hvalue(typetable(L, LUA_TTABLE)));
}

TEST_F(StateTest, OpenStartsWithTheBasicStackAndCallRecords) {
  EXPECT_EQ(L->stacksize, 45);
  EXPECT_EQ(L->stack_last, L->stack + 39);
  EXPECT_EQ(L->size_ci, 8);
  EXPECT_EQ(L->ci, L->base_ci);
  EXPECT_TRUE(L->ci->state & CI_C);
  EXPECT_TRUE(ttisnil(L->stack));
  EXPECT_EQ(L->base, L->stack + 1);
  EXPECT_EQ(L->ci->top, L->base + LUA_MINSTACK);
}

TEST_F(StateTest, OpenInternsAndFixesEventNamesAndTheMemoryMessage) {
  const char* events[] = {"__index", "__newindex", "__gc",  "__mode", "__eq", "__add",    "__sub", "__mul",
                          "__div",   "__pow",      "__unm", "__lt",   "__le", "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    TLuaString* name = G(L)->tmname[i];
    EXPECT_STREQ(getstr(name), events[i]);
    EXPECT_EQ(name, luaS_new(L, events[i]));
    EXPECT_TRUE(name->marked & FIXEDBIT);
  }
  EXPECT_STREQ(getstr(G(L)->memerrmsg), "not enough memory");
  EXPECT_TRUE(G(L)->memerrmsg->marked & FIXEDBIT);
  TLuaString* word = luaS_new(L, "continue");
  EXPECT_TRUE(word->marked & FIXEDBIT);
  EXPECT_GT(word->reserved, 0);
}

TEST(StateOpen, ThresholdIsFourTimesTheBytesInUseAndEveryByteIsCounted) {
  CountingAllocator alloc;
  ScopedAllocator scope(&alloc);
  lua_State* L = lua_open();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc.outstanding);
  EXPECT_EQ(G(L)->GCthreshold, 4 * G(L)->nblocks);
  lua_close(L);
  EXPECT_EQ(alloc.outstanding, 0);
  EXPECT_EQ(alloc.blocks, 0);
}

TEST(StateOpen, RefusedMemoryAtAnyPointGivesNullAndLeaksNothing) {
  long long needed = 0;
  {
    CountingAllocator probe;
    ScopedAllocator scope(&probe);
    lua_State* L = lua_open();
    ASSERT_NE(L, nullptr);
    needed = probe.requests;
    lua_close(L);
  }
  for (long long fail = 1; fail <= needed; fail++) {
    CountingAllocator alloc;
    alloc.fail_at = fail;
    ScopedAllocator scope(&alloc);
    lua_State* L = lua_open();
    EXPECT_EQ(L, nullptr) << "request " << fail << " was refused but open succeeded";
    if (L != nullptr) lua_close(L);
    EXPECT_EQ(alloc.outstanding, 0) << "leak when request " << fail << " fails";
    EXPECT_EQ(alloc.blocks, 0);
  }
}

TEST(StateOpen, InitialScratchBufferSizeIsTakenFromTheProcessSetting) {
  CountingAllocator alloc;
  ScopedAllocator scope(&alloc);
  lua_setinitialbuffersize(100);
  lua_State* L = lua_open();
  lua_setinitialbuffersize(0);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(G(L)->buff.buffsize, 100u);
  EXPECT_EQ(alloc.scratch_requests, 1);
  lua_close(L);
  EXPECT_EQ(alloc.outstanding, 0);
}

// ---- memory -----------------------------------------------------------------------------

// With the default hook, a freed block of up to 248 bytes waits on a list
// by size and is handed out again; every size from 1 to 300 (both sides of
// each class edge and of the largest class) is written over its whole
// length while other blocks are freed, reused, grown and shrunk. Under
// AddressSanitizer a block shorter than asked for, or one given out twice,
// is reported.
TEST(StateSmallBlocks, BlocksOfEverySizeKeepTheirBytesThroughReuseAndCollection) {
  lua_setallocator(nullptr, nullptr);
  lua_State* L = lua_open();
  ASSERT_NE(L, nullptr);
  ASSERT_TRUE(G(L)->smallcache);
  const lu_mem start = G(L)->nblocks;
  constexpr int kLargest = 300;
  struct Block {
    unsigned char* p;
    int size;
    unsigned char fill;
  };
  std::vector<Block> blocks;
  auto take = [&](int size, unsigned char fill) {
    auto* p = static_cast<unsigned char*>(luaM_realloc(L, nullptr, 0, static_cast<lu_mem>(size)));
    std::memset(p, fill, static_cast<std::size_t>(size));
    blocks.push_back({p, size, fill});
  };
  auto intact = [](const Block& b) {
    for (int i = 0; i < b.size; i++) {
      if (b.p[i] != b.fill) return false;
    }
    return true;
  };
  for (int size = 1; size <= kLargest; size++) take(size, static_cast<unsigned char>(size));
  // Every other block freed, then the same sizes taken again in the
  // opposite order with another fill.
  std::vector<Block> kept;
  for (const Block& b : blocks) {
    if (b.size % 2 == 1) {
      luaM_free(L, b.p, static_cast<lu_mem>(b.size));
    } else {
      kept.push_back(b);
    }
  }
  blocks = kept;
  for (int size = kLargest - (kLargest % 2 == 0 ? 1 : 0); size >= 1; size -= 2) take(size, 0xA5);
  for (const Block& b : blocks) EXPECT_TRUE(intact(b)) << "block of " << b.size << " bytes";
  // Grown past its class (or out of the small sizes) and shrunk back: the
  // bytes kept are the old ones.
  for (Block& b : blocks) {
    const int grown = b.size + 40;
    b.p = static_cast<unsigned char*>(
        luaM_realloc(L, b.p, static_cast<lu_mem>(b.size), static_cast<lu_mem>(grown)));
    for (int i = 0; i < b.size; i++) ASSERT_EQ(b.p[i], b.fill) << "grown block of " << b.size << " bytes";
    std::memset(b.p + b.size, b.fill, 40);
    const int shrunk = (b.size + 1) / 2;
    b.p = static_cast<unsigned char*>(
        luaM_realloc(L, b.p, static_cast<lu_mem>(grown), static_cast<lu_mem>(shrunk)));
    b.size = shrunk;
  }
  for (const Block& b : blocks) EXPECT_TRUE(intact(b)) << "shrunk block of " << b.size << " bytes";
  EXPECT_EQ(G(L)->nblocks - start, [&] {
    lu_mem total = 0;
    for (const Block& b : blocks) total += static_cast<lu_mem>(b.size);
    return total;
  }());
  for (const Block& b : blocks) luaM_free(L, b.p, static_cast<lu_mem>(b.size));
  EXPECT_EQ(G(L)->nblocks, start);
  // A collection makes the listed blocks old ones, which requests may still
  // take.
  luaC_collectgarbage(L);
  for (void* list : G(L)->smallfree) EXPECT_EQ(list, nullptr);
  void* reused = luaM_realloc(L, nullptr, 0, 24);
  bool was_old = false;
  for (const Block& b : blocks) was_old = was_old || b.p == reused;
  EXPECT_TRUE(was_old) << "a request takes an old block before asking malloc";
  luaM_free(L, reused, 24);
  // The steps after it give old blocks back until the lists hold no more
  // bytes than are in use; those stay for the next requests.
  ASSERT_GT(G(L)->smallbytes, G(L)->nblocks);
  luaC_finishsweep(L);  // (the objects it frees go onto the fresh lists)
  EXPECT_LE(G(L)->smallbytes, G(L)->nblocks);
  EXPECT_GT(G(L)->smallbytes, G(L)->nblocks / 2);
  lua_close(L);
}

TEST(StateSmallBlocks, AStateWithItsOwnHookSeesEveryBlock) {
  CountingAllocator alloc;
  ScopedAllocator scope(&alloc);
  lua_State* L = lua_open();
  ASSERT_NE(L, nullptr);
  EXPECT_FALSE(G(L)->smallcache);
  const long long before = alloc.blocks;
  void* p = luaM_realloc(L, nullptr, 0, 40);
  EXPECT_EQ(alloc.blocks, before + 1);
  luaM_free(L, p, 40);
  EXPECT_EQ(alloc.blocks, before);
  EXPECT_EQ(alloc.size_mismatches, 0);
  lua_close(L);
  EXPECT_EQ(alloc.outstanding, 0);
}

TEST_F(StateTest, RefusedMemoryEndsTheProtectedCallWithStatus4) {
  alloc_.fail_at = alloc_.requests + 8;
  alloc_.fail_sticky = true;
  int status = Protected([](lua_State* LL) {
    Table* t = luaH_new(LL, 0, 0);
    sethvalue(LL->top, t);
    incr_top(LL);
    for (int i = 1;; i++) setnvalue(luaH_setnum(LL, t, i), i);
  });
  alloc_.fail_at = 0;
  ASSERT_EQ(status, LUA_ERRMEM);
  EXPECT_STREQ(svalue(L->top - 1), "not enough memory");
  // The state stays usable.
  EXPECT_EQ(Run("local t = {} for i = 1, 100 do t[i] = i end"), 0);
  FinishSweep();
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
}

// The compiler keeps the arrays of the functions it is compiling in scratch
// blocks shared by the parse. Memory refused at any request of a compile of
// nested functions, each large enough that those blocks grow while the
// enclosing functions are open, ends the load with status 4 and gives every
// scratch byte back; the compile that finally succeeds gives the right code.
TEST_F(StateTest, CompilingWithMemoryRefusedFromAnyRequestOnGivesEveryScratchByteBack) {
  std::string source = "return (function()\n";
  double expected = 0;
  constexpr int kLevels = 3;
  for (int level = 1; level <= kLevels; level++) {
    source += "local s = 0\n";
    for (int i = 0; i < 80; i++) {
      const int k = level * 1000 + i;
      source += "s = s + " + std::to_string(k) + "\n";
      expected += k;
    }
    if (level < kLevels) source += "local inner = function()\n";
  }
  for (int level = kLevels; level >= 1; level--) {
    for (int i = 80; i < 120; i++) {
      const int k = level * 1000 + i;
      source += "s = s + " + std::to_string(k) + "\n";
      expected += k;
    }
    source += level < kLevels ? "return s + inner()\nend\n" : "return s\nend\n";
  }
  source += ")()\n";

  auto load = [&]() {
    struct Reader {
      const std::string* text;
      bool done;
    } reader{&source, false};
    return lua_load(
        L,
        [](lua_State*, void* data, std::size_t* size) -> const char* {
          auto* r = static_cast<Reader*>(data);
          if (r->done) return nullptr;
          r->done = true;
          *size = r->text->size();
          return r->text->data();
        },
        &reader, "=nested");
  };
  const lu_mem buffers = G(L)->bufferbytes;
  int refused = 0;
  for (long long k = 1;; k++) {
    alloc_.fail_at = alloc_.requests + k;
    alloc_.fail_sticky = true;
    const int status = load();
    alloc_.fail_at = 0;
    alloc_.fail_sticky = false;
    EXPECT_EQ(G(L)->bufferbytes, buffers) << "request " << k;
    if (status == 0) break;
    ASSERT_EQ(status, LUA_ERRMEM) << "request " << k;
    EXPECT_EQ(TopString(), "not enough memory");
    lua_settop(L, 0);
    refused++;
  }
  EXPECT_GT(refused, 20);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << TopString();
  EXPECT_EQ(lua_tonumber(L, -1), expected);
  lua_settop(L, 0);
  CollectAll();
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
}

TEST_F(StateTest, RequestsOfFourGigabytesRaiseBlockTooBig) {
  int status = Protected([](lua_State* LL) { luaM_realloc(LL, nullptr, 0, 4294967293u); });
  ASSERT_EQ(status, LUA_ERRRUN);
  EXPECT_NE(std::string(svalue(L->top - 1)).find("memory allocation error: block too big"),
            std::string::npos);
  L->top--;
  // One byte less is passed to the hook (which refuses it here).
  alloc_.fail_at = alloc_.requests + 1;
  status = Protected([](lua_State* LL) { luaM_realloc(LL, nullptr, 0, 4294967292u); });
  alloc_.fail_at = 0;
  EXPECT_EQ(status, LUA_ERRMEM);
}

TEST_F(StateTest, ScratchBuffersAreAllocatedWithTheScratchFlag) {
  long long before = alloc_.scratch_requests;
  long long requests = alloc_.requests;
  char* b = luaZ_openspace(L, &G(L)->buff, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(G(L)->buff.buffsize, 32u);  // never below the minimum
  EXPECT_EQ(alloc_.scratch_requests, before + 1);
  EXPECT_EQ(L->scratch, 0);
  luaH_new(L, 0, 0);
  EXPECT_EQ(alloc_.scratch_requests, before + 1) << "object blocks carry no scratch flag";
  EXPECT_GT(alloc_.requests, requests + 1);
}

TEST_F(StateTest, UserdataLengthsAreRoundedToEvenAndBoxedPointersHoldTheirPointer) {
  const std::vector<std::pair<std::size_t, lu_int32>> cases = {{0, 0}, {3, 4}, {5, 6}, {8, 8}};
  for (const auto& [asked, stored] : cases) {
    Udata* u = luaS_newudata(L, asked);
    EXPECT_EQ(u->len, stored);
    EXPECT_EQ(u->metatable, hvalue(typetable(L, LUA_TUSERDATA)));
    EXPECT_EQ(udata_pointer(u), udata_area(u));
  }
  int target = 0;
  Udata* boxed = luaS_newboxed(L, &target);
  EXPECT_EQ(boxed->len, 1u);
  EXPECT_EQ(udata_pointer(boxed), &target);
  // Collection frees all of them with the sizes they were given (the
  // fixture checks every freed size).
  CollectAll();
}

// ---- threads ----------------------------------------------------------------------------

TEST_F(StateTest, NewThreadsShareTheGlobalStateAndAreCollectedWhenUnreferenced) {
  lu_mem before = G(L)->nblocks;
  lua_State* co = luaE_newthread(L);
  EXPECT_EQ(G(co), G(L));
  EXPECT_EQ(hvalue(gt(co)), hvalue(gt(L)));
  EXPECT_EQ(co->stacksize, 45);
  EXPECT_EQ(co->size_ci, 8);
  EXPECT_GT(G(L)->nblocks, before);
  CollectAll();
  EXPECT_LE(G(L)->nblocks, before);
}

// ---- the intern table ----------------------------------------------------------------------

TEST_F(StateTest, EqualTextGivesOneObjectPerKind) {
  TLuaString* a = luaS_new(L, "abc");
  TLuaString* b = luaS_newlstr(L, "abcdef", 3);
  TLuaString* wa = luaS_newlwstr(L, u"abc", 3);
  TLuaString* wb = luaS_newwidened(L, "abc", 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(wa, wb);
  EXPECT_NE(static_cast<void*>(a), static_cast<void*>(wa));
  EXPECT_EQ(a->tt, LUA_TSTRING);
  EXPECT_EQ(wa->tt, LUA_TWSTRING);
  EXPECT_EQ(wa->len, 3u);
  EXPECT_EQ(getwstr(wa)[3], u'\0');
  EXPECT_EQ(getstr(a)[3], '\0');
  // Embedded zeros are part of the text.
  TLuaString* z1 = luaS_newlstr(L, "a\0b", 3);
  TLuaString* z2 = luaS_newlstr(L, "a\0c", 3);
  EXPECT_NE(z1, z2);
  const char16_t units[] = {0xD800, 0, 0xFFFF};
  TLuaString* w = luaS_newlwstr(L, units, 3);
  EXPECT_EQ(std::memcmp(getwstr(w), units, sizeof(units)), 0);
}

TEST(StringHash, LongTextsAreSampledFromTheEndWithAStride) {
  // 100 units: stride 4, positions 100, 96, ... (1-based) are sampled.
  std::u16string w(100, u'a');
  lu_int32 base = luaS_whash(w.data(), w.size());
  for (int pos = 1; pos <= 100; pos++) {
    std::u16string changed = w;
    changed[static_cast<std::size_t>(pos - 1)] = u'\x263a';
    bool sampled = (100 - pos) % 4 == 0;
    EXPECT_EQ(luaS_whash(changed.data(), changed.size()) != base, sampled) << "position " << pos;
  }
  std::string s(100, 'a');
  lu_int32 nbase = luaS_hash(s.data(), s.size());
  s[98] = 'b';  // position 99: not sampled
  EXPECT_EQ(luaS_hash(s.data(), s.size()), nbase);
  s[99] = 'b';  // position 100: sampled
  EXPECT_NE(luaS_hash(s.data(), s.size()), nbase);
}

TEST(StringHash, WideAndNarrowHashAgreeForTheSameCodes) {
  // Same formula over units as over bytes: plain ASCII text hashes alike,
  // which is harmless since the kinds never compare equal.
  const char* text = "hello world";
  std::u16string wide(text, text + std::strlen(text));
  EXPECT_EQ(luaS_hash(text, std::strlen(text)), luaS_whash(wide.data(), wide.size()));
  EXPECT_EQ(luaS_hash("", 0), 0u);
}

TEST_F(StateTest, BucketsDoubleWhenStringsOutnumberThemAndHalveAfterCollection) {
  for (int i = 0; i < 3000; i++) {
    std::string s = "str" + std::to_string(i);
    luaS_newlstr(L, s.data(), s.size());
    ASSERT_LE(G(L)->strt.nuse, static_cast<lu_int32>(G(L)->strt.size));
  }
  int grown = G(L)->strt.size;
  EXPECT_GE(grown, 4096);
  EXPECT_EQ(grown & (grown - 1), 0);
  CollectAll();
  EXPECT_LT(G(L)->strt.size, grown);
}

// ---- formatted messages ---------------------------------------------------------------------

const char* Format(lua_State* L, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char* s = luaO_pushvfstring(L, fmt, ap);
  va_end(ap);
  return s;
}

TEST_F(StateTest, MessagesFormatTheFiveDirectives) {
  EXPECT_STREQ(Format(L, "%s|%d|%c|%%|%f", "txt", -42, 'Z', 2.5), "txt|-42|Z|%|2.5");
  EXPECT_STREQ(Format(L, "%f %f", 1e100, 0.1), "1e+100 0.1");
  EXPECT_STREQ(Format(L, "name %s", static_cast<const char*>(nullptr)), "name (null)");
  EXPECT_STREQ(Format(L, "%q %"), "%q %");
  EXPECT_STREQ(Format(L, "plain"), "plain");
  EXPECT_TRUE(ttisstring(L->top - 1));
}

TEST(ChunkId, ShortSourcesFollowTheirPrefix) {
  struct Case {
    std::string source;
    std::string expected;
  };
  std::string longfile(80, 'f');
  std::string longline(80, 'x');
  const std::vector<Case> cases = {
      {"=stdin", "stdin"},
      {"=" + std::string(70, 'n'), std::string(59, 'n')},
      {"@script.lua", "script.lua"},
      {"@" + longfile, "..." + std::string(52, 'f')},
      {"return 1", "[string \"return 1\"]"},
      {"first line\nsecond", "[string \"first line...\"]"},
      {longline, "[string \"" + std::string(43, 'x') + "...\"]"},
  };
  for (const auto& c : cases) {
    char out[LUA_IDSIZE];
    luaO_chunkid(out, c.source.c_str(), LUA_IDSIZE);
    EXPECT_EQ(std::string(out), c.expected) << c.source;
    EXPECT_LT(std::strlen(out), static_cast<std::size_t>(LUA_IDSIZE));
  }
}

}  // namespace
