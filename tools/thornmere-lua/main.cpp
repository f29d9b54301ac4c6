// thornmere-lua: runs a script in a state with the base, table, math and
// string libraries, or compiles it to a precompiled chunk or a listing.
//
//   thornmere-lua [options] script [args...]
//   thornmere-lua [options] -e text
//
// Options:
//   -l          print the listing of the compiled chunk instead of running it
//   -c OUT      write the compiled chunk to OUT instead of running it
//   -s          with -c: leave the debug information out of the chunk
//
// Script errors are reported on the standard error stream and end the
// program with exit code 1; usage and file errors with exit code 2.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/lua/chunk.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/listing.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"

namespace {

const char* const kProgram = "thornmere-lua";

int usage() {
  std::fprintf(stderr,
               "usage: %s [-l] [-c OUT [-s]] (script [args...] | -e text)\n"
               "  -l       print the listing of the compiled chunk\n"
               "  -c OUT   write the compiled chunk to OUT\n"
               "  -s       with -c: strip debug information\n",
               kProgram);
  return 2;
}

void report(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  if (msg)
    std::fprintf(stderr, "%s: %s\n", kProgram, msg);
  else
    std::fprintf(stderr, "%s: (error object is a %s value)\n", kProgram, lua_typename(L, lua_type(L, -1)));
  lua_pop(L, 1);
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

struct Options {
  bool listing = false;
  bool strip = false;
  const char* output = nullptr;
  const char* text = nullptr;    // -e
  const char* script = nullptr;  // file name
  std::vector<const char*> args;
};

bool parse_options(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "-l") == 0) {
      o.listing = true;
    } else if (std::strcmp(a, "-s") == 0) {
      o.strip = true;
    } else if (std::strcmp(a, "-c") == 0) {
      if (++i >= argc) return false;
      o.output = argv[i];
    } else if (std::strcmp(a, "-e") == 0) {
      if (++i >= argc) return false;
      o.text = argv[i];
      i++;
      break;
    } else if (std::strcmp(a, "--") == 0) {
      i++;
      break;
    } else if (a[0] == '-' && a[1] != '\0') {
      return false;
    } else {
      break;
    }
  }
  if (!o.text) {
    if (i >= argc) return false;
    o.script = argv[i++];
  }
  for (; i < argc; i++) o.args.push_back(argv[i]);
  if (o.strip && !o.output) return false;
  return true;
}

// The global `arg`: arg[0] is the script, arg[1..n] its arguments.
void set_arg_table(lua_State* L, const Options& o) {
  lua_newtable(L);
  lua_pushstring(L, o.script ? o.script : "-e");
  lua_rawseti(L, -2, 0);
  int n = 0;
  for (const char* a : o.args) {
    lua_pushstring(L, a);
    lua_rawseti(L, -2, ++n);
  }
  lua_pushliteral(L, "n");
  lua_pushnumber(L, n);
  lua_rawset(L, -3);
  lua_pushliteral(L, "arg");
  lua_insert(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
}

int chunk_writer(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

int open_libraries(lua_State* L) {
  luaopen_base(L);
  luaopen_table(L);
  luaopen_math(L);
  luaopen_string(L);
  return 0;
}

// Loads the chunk of the options; status as lua_load.
int load_chunk(lua_State* L, const Options& o) {
  if (o.text) return luaL_loadbuffer(L, o.text, std::strlen(o.text), "=(command line)");
  std::string source;
  if (!read_file(o.script, source)) {
    lua_pushfstring(L, "cannot read %s", o.script);
    return LUA_ERRFILE;
  }
  std::string chunkname = std::string("@") + o.script;
  return luaL_loadbuffer(L, source.data(), source.size(), chunkname.c_str());
}

int compile_to_file(lua_State* L, const Options& o) {
  std::string chunk;
  int ok = o.strip ? lua_dumpstripped(L, chunk_writer, &chunk) : lua_dump(L, chunk_writer, &chunk);
  if (!ok) {
    std::fprintf(stderr, "%s: cannot dump the chunk\n", kProgram);
    return 1;
  }
  std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", kProgram, o.output);
    return 2;
  }
  return 0;
}

int run(lua_State* L, const Options& o) {
  lua_pushcfunction(L, open_libraries);
  if (lua_pcall(L, 0, 0, 0) != 0) {
    report(L);
    return 1;
  }
  int status = load_chunk(L, o);
  if (status != 0) {
    report(L);
    return status == LUA_ERRFILE ? 2 : 1;
  }
  if (o.listing) {
    lua_printlisting(L, -1, stdout, 1);
    lua_pop(L, 1);
    if (!o.output) return 0;
    status = load_chunk(L, o);
    if (status != 0) {
      report(L);
      return 1;
    }
  }
  if (o.output) return compile_to_file(L, o);
  set_arg_table(L, o);
  status = lua_pcall(L, 0, 0, 0);
  std::fflush(stdout);
  if (status != 0) {
    report(L);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return usage();
  lua_State* L = lua_open();
  if (!L) {
    std::fprintf(stderr, "%s: cannot create a state (not enough memory)\n", kProgram);
    return 1;
  }
  int rc = run(L, o);
  lua_close(L);
  std::fflush(stdout);
  return rc;
}
