// thornmere-lua: runs scripts of the engine's language in a state with the
// base, table, math and string libraries, or compiles a script to a
// precompiled chunk or a listing. See kUsage for the command line.
//
// Files named by scripts (dofile, loadfile, require) are plain paths,
// relative to the working folder or absolute, as a command-line user
// expects, or the names the game's file layer gives the same files, so
// that the engine's scripts run here unchanged: "::name" in the working
// folder, and a relative name not found there in its "assets/" folder.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/lua/chunk.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/listing.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/sys/posix/atomic_file.h"

namespace {

const char* const kProgram = "thornmere-lua";

const char* const kUsage =
    "usage: thornmere-lua [options] [script [args...]]\n"
    "Runs the -e texts in order, then the script with the global `arg' holding\n"
    "its name (arg[0]) and arguments.\n"
    "\n"
    "  -e TEXT    run TEXT (may be repeated)\n"
    "  -l         print the listing of the compiled chunk instead of running it\n"
    "  -c OUT     write the compiled chunk to OUT instead of running it\n"
    "             (OUT must not be the script itself)\n"
    "  -s         with -c: leave the debug information out of the chunk\n"
    "  --         stop handling options\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "-l and -c work on one chunk: the script, or a single -e text.\n"
    "dofile, loadfile and require take paths relative to the working folder or\n"
    "absolute, and the game's names for them: \"::name\" in the working folder,\n"
    "and a relative name that is not there in its assets/ folder (as the game\n"
    "finds its scripts); \"user:\" and \"common:\" names are the game's alone.\n"
    "require searches LUA_PATH (environment or global; by default \"?;?.lua\"\n"
    "followed by the same two templates in the script's folder).\n"
    "The io, os and debug libraries are not part of this language.\n"
    "\n"
    "Exit status: 0 on success, 1 when a script fails, 2 on a usage or file error.\n";

int usage_error(const char* why) {
  if (why) std::fprintf(stderr, "%s: %s\n", kProgram, why);
  std::fputs(kUsage, stderr);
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

// Files named by scripts: a plain path first, then the game's names for
// files under the working folder. A folder opens but fails on the first
// read, which the loader reports with its reason.
std::FILE* open_script_file(const char* name) {
  if (std::FILE* file = std::fopen(name, "rb")) return file;
  const int plainError = errno;
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::FILE* file = nullptr;
  if (path.rfind("::", 0) == 0) {
    file = std::fopen(path.c_str() + 2, "rb");
  } else if (!path.empty() && path[0] != '/' && path.rfind("user:", 0) != 0 &&
             path.rfind("common:", 0) != 0 && path.rfind("desktop:", 0) != 0) {
    // The game's other prefixes name its data folders, which the tool does
    // not have; an absolute path was tried as it stands.
    file = std::fopen(("assets/" + path).c_str(), "rb");
    // The reason given is the plain path's.
    if (!file) errno = plainError;
  } else {
    errno = plainError;
  }
  return file;
}

struct Options {
  bool listing = false;
  bool strip = false;
  bool help = false;
  bool version = false;
  const char* output = nullptr;
  std::vector<const char*> texts;  // -e, in order
  const char* script = nullptr;    // file name
  std::vector<const char*> args;
};

// Reads the command line; returns empty when it is well formed, else why not.
std::string parse_options(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; i++) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      o.help = true;
    } else if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0) {
      o.version = true;
    } else if (std::strcmp(a, "-l") == 0) {
      o.listing = true;
    } else if (std::strcmp(a, "-s") == 0) {
      o.strip = true;
    } else if (std::strcmp(a, "-c") == 0) {
      if (++i >= argc) return "-c needs an output file";
      o.output = argv[i];
    } else if (std::strcmp(a, "-e") == 0) {
      if (++i >= argc) return "-e needs a text";
      o.texts.push_back(argv[i]);
    } else if (std::strcmp(a, "--") == 0) {
      i++;
      break;
    } else if (a[0] == '-' && a[1] != '\0') {
      return std::string("unknown option '") + a + "'";
    } else {
      break;
    }
  }
  if (o.help || o.version) return std::string();
  if (i < argc) o.script = argv[i++];
  for (; i < argc; i++) o.args.push_back(argv[i]);
  if (!o.script && o.texts.empty()) return "no script and no -e text";
  if (o.strip && !o.output) return "-s goes with -c";
  if ((o.listing || o.output) && (o.script ? !o.texts.empty() : o.texts.size() != 1))
    return "-l and -c take one chunk: a script or a single -e text";
  return std::string();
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

// The global LUA_PATH for require: the environment's when set, else the
// working folder's templates followed by the script folder's.
void set_search_path(lua_State* L, const Options& o) {
  std::string path;
  if (const char* env = std::getenv("LUA_PATH")) {
    path = env;
  } else {
    path = "?;?.lua";
    if (o.script) {
      std::string folder = std::filesystem::path(o.script).parent_path().string();
      // A folder whose name holds a template character cannot be written into the path.
      if (!folder.empty() && folder.find_first_of("?;") == std::string::npos)
        path += ";" + folder + "/?;" + folder + "/?.lua";
    }
  }
  lua_pushliteral(L, "LUA_PATH");
  lua_pushlstring(L, path.data(), path.size());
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

// Loads the one chunk that -l and -c work on; status as lua_load.
int load_single(lua_State* L, const Options& o) {
  if (o.script) return luaL_loadfile(L, o.script);
  return luaL_loadbuffer(L, o.texts[0], std::strlen(o.texts[0]), "=(command line)");
}

bool same_file(const char* a, const char* b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  return std::strcmp(a, b) == 0;
}

int compile_to_file(lua_State* L, const Options& o) {
  std::string chunk;
  int ok = o.strip ? lua_dumpstripped(L, chunk_writer, &chunk) : lua_dump(L, chunk_writer, &chunk);
  if (!ok) {
    std::fprintf(stderr, "%s: cannot dump the chunk\n", kProgram);
    return 1;
  }
  std::string why;
  if (!sys::ReplaceFileAtomically(o.output, chunk.data(), chunk.size(), &why)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, o.output, why.c_str());
    return 2;
  }
  return 0;
}

// Reports a failed load; file errors are usage-level failures (2).
int load_failed(lua_State* L, int status) {
  report(L);
  return status == LUA_ERRFILE ? 2 : 1;
}

int run(lua_State* L, const Options& o) {
  lua_pushcfunction(L, open_libraries);
  if (lua_pcall(L, 0, 0, 0) != 0) {
    report(L);
    return 1;
  }
  luaL_setfileopener(L, open_script_file);
  set_search_path(L, o);
  if (o.listing || o.output) {
    int status = load_single(L, o);
    if (status != 0) return load_failed(L, status);
    if (o.listing) lua_printlisting(L, -1, stdout, 1);
    int rc = o.output ? compile_to_file(L, o) : 0;
    lua_pop(L, 1);
    return rc;
  }
  set_arg_table(L, o);
  for (const char* text : o.texts) {
    int status = luaL_loadbuffer(L, text, std::strlen(text), "=(command line)");
    if (status != 0) return load_failed(L, status);
    status = lua_pcall(L, 0, 0, 0);
    std::fflush(stdout);
    if (status != 0) {
      report(L);
      return 1;
    }
  }
  if (!o.script) return 0;
  int status = luaL_loadfile(L, o.script);
  if (status != 0) return load_failed(L, status);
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
  if (const std::string why = parse_options(argc, argv, o); !why.empty()) return usage_error(why.c_str());
  if (o.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s %s\n", kProgram, THORNMERE_VERSION);
    return 0;
  }
  if (o.output && o.script && same_file(o.output, o.script)) {
    std::fprintf(stderr, "%s: refusing to write the chunk over its own script %s\n", kProgram, o.script);
    return 2;
  }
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
