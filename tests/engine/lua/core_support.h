// Shared helpers for the runtime-core tests: a counting allocation hook and
// a fixture that opens a state through it and checks that closing the state
// gives every byte back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lua/calls.h"
#include "engine/lua/gc.h"
#include "engine/lua/lua.h"
#include "engine/lua/memory.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

namespace core_test {

// Counts what the runtime holds and can refuse requests: the request with
// serial number `fail_at` (1-based, counting requests that ask for memory)
// and every later one while `fail_sticky` is set, and any request that
// would make it hold more than `budget` bytes (0: no budget).
struct CountingAllocator {
  long long outstanding = 0;  // bytes currently held by the runtime
  long long blocks = 0;       // blocks currently held
  long long requests = 0;     // requests for memory so far
  long long fail_at = 0;      // 0: never fail
  bool fail_sticky = false;
  long long budget = 0;
  long long scratch_requests = 0;  // requests made with the scratch flag set
  long long size_mismatches = 0;   // frees whose old size was not the size given out

  static void* Hook(void* datum, void* block, std::size_t oldsize, std::size_t newsize, int reserved,
                    int scratch) {
    auto* self = static_cast<CountingAllocator*>(datum);
    EXPECT_EQ(reserved, 0);
    if (newsize == 0) {
      if (block != nullptr) {
        self->outstanding -= static_cast<long long>(oldsize);
        self->blocks--;
        self->CheckSize(block, oldsize);
        // Freed bytes are spoilt: a value read through a dangling reference
        // (an object the collector freed too early) shows as a wrong value.
        std::memset(block, 0x5A, oldsize);
        std::free(static_cast<char*>(block) - kHeader);
      }
      return nullptr;
    }
    self->requests++;
    if (scratch) self->scratch_requests++;
    if (self->fail_at != 0 &&
        (self->requests == self->fail_at || (self->fail_sticky && self->requests > self->fail_at)))
      return nullptr;
    if (self->budget != 0 &&
        self->outstanding + static_cast<long long>(newsize) - static_cast<long long>(block ? oldsize : 0) >
            self->budget)
      return nullptr;
    char* raw = block ? static_cast<char*>(block) - kHeader : nullptr;
    if (block != nullptr) self->CheckSize(block, oldsize);
    char* fresh = static_cast<char*>(std::realloc(raw, newsize + kHeader));
    if (fresh == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(fresh) = newsize;
    // Fresh bytes hold garbage, as malloc may leave them: code that reads
    // what it never wrote fails here rather than by luck elsewhere.
    const std::size_t kept = block != nullptr ? std::min(oldsize, newsize) : 0;
    if (newsize > kept) std::memset(fresh + kHeader + kept, 0xA5, newsize - kept);
    self->outstanding += static_cast<long long>(newsize) - static_cast<long long>(block ? oldsize : 0);
    if (block == nullptr) self->blocks++;
    return fresh + kHeader;
  }

  void CheckSize(void* block, std::size_t claimed) {
    std::size_t given = *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader);
    if (given != claimed) size_mismatches++;
  }

  static constexpr std::size_t kHeader = 16;
};

// Installs a counting hook for the lifetime of the object.
class ScopedAllocator {
 public:
  explicit ScopedAllocator(CountingAllocator* a) { lua_setallocator(&CountingAllocator::Hook, a); }
  ~ScopedAllocator() { lua_setallocator(nullptr, nullptr); }
};

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = std::make_unique<ScopedAllocator>(&alloc_);
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L != nullptr) lua_close(L);
    L = nullptr;
    EXPECT_EQ(alloc_.outstanding, 0) << "bytes not returned after lua_close";
    EXPECT_EQ(alloc_.blocks, 0) << "blocks not returned after lua_close";
    EXPECT_EQ(alloc_.size_mismatches, 0) << "blocks freed with a size other than their own";
    scope_.reset();
  }

  // Carries the sweep of the last collection to its end at once. The bytes
  // in use must not move: the mark took off the count what the sweep frees.
  void FinishSweep() {
    const lu_mem counted = G(L)->nblocks;
    luaC_finishsweep(L);
    EXPECT_EQ(G(L)->nblocks, counted) << "the sweep freed other bytes than the mark counted";
  }
  // A full collection, swept completely.
  void CollectAll() {
    luaC_collectgarbage(L);
    FinishSweep();
  }

  // Runs f under a protected call; returns the status (error object, if
  // any, left on the stack).
  template <class F>
  int Protected(F f) {
    struct Box {
      F* f;
    } box{&f};
    return luaD_pcall(
        L, [](lua_State* LL, void* ud) { (*static_cast<Box*>(ud)->f)(LL); }, &box, savestack(L, L->top), 0);
  }

  // Loads and runs a script chunk; returns the status (results or the error
  // message left on the stack).
  int Run(const std::string& source, int nresults = 0, const char* name = "=test") {
    struct Reader {
      const std::string* text;
      bool done = false;
    } reader{&source};
    int status = lua_load(
        L,
        [](lua_State*, void* data, std::size_t* size) -> const char* {
          auto* r = static_cast<Reader*>(data);
          if (r->done) return nullptr;
          r->done = true;
          *size = r->text->size();
          return r->text->data();
        },
        &reader, name);
    if (status != 0) return status;
    return lua_pcall(L, 0, nresults, 0);
  }

  std::string TopString() {
    const char* s = lua_tostring(L, -1);
    return s ? s : "(not a string)";
  }

  // A new table anchored in the registry under integer key `slot`.
  Table* AnchoredTable(int slot, int narray = 0, int lnhash = 0) {
    Table* t = luaH_new(L, narray, lnhash);
    sethvalue(luaH_setnum(L, hvalue(registry(L)), slot), t);
    return t;
  }

  CountingAllocator alloc_;
  std::unique_ptr<ScopedAllocator> scope_;
  lua_State* L = nullptr;
};

// Runs /usr/bin/python3 on a program and returns its standard output.
inline std::string RunPython(const std::string& program) {
  namespace fs = std::filesystem;
  static int serial = 0;
  fs::path dir = fs::temp_directory_path();
  std::string stem = "core_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(&serial)) + "_" +
                     std::to_string(++serial);
  fs::path script = dir / (stem + ".py");
  fs::path output = dir / (stem + ".out");
  {
    std::ofstream f(script);
    f << program;
  }
  std::string cmd = "/usr/bin/python3 '" + script.string() + "' > '" + output.string() + "'";
  int rc = std::system(cmd.c_str());
  std::string out;
  if (rc == 0) {
    std::ifstream in(output);
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
  }
  fs::remove(script);
  fs::remove(output);
  return out;
}

}  // namespace core_test
