// Public native interface of the script runtime.
//
// Native code talks to scripts only through this stack-based interface:
// values are pushed onto and read from the stack of a state, addressed by
// indices. Positive indices count from the running function's base (1 is
// the first argument), negative indices above LUA_REGISTRYINDEX count from
// the top (-1 is the top value). The pseudo-indices address values that
// are not on the stack:
//
//   LUA_REGISTRYINDEX (-10000)   the registry
//   LUA_GLOBALSINDEX  (-10001)   the globals table of the running thread
//   lua_upvalueindex(n)          upvalue n (1-based) of the running native
//                                function (-10002 - (n - 1))
//   lua_registryintindex(k)      the registry entry under integer key k
//                                (k >= 1), i.e. -40000 - k; reads nil when
//                                the key is absent. -40000 itself is not a
//                                valid index.
//
// Wide strings (type LUA_TWSTRING) are interned sequences of 16-bit units
// (lua_WChar); the engine treats them as UTF-16 text but the runtime never
// validates them.
//
// Errors raised inside these functions (memory, metamethods, lua_error)
// travel to the innermost protected call (lua_pcall, lua_resume, lua_load).
// Outside any protected call the panic function runs and the process exits
// with code 1.
#pragma once

#include <cstdarg>
#include <cstddef>

#define LUA_VERSION "Lua 5.0.2"

// ---- pseudo-indices ----------------------------------------------------------

#define LUA_REGISTRYINDEX (-10000)
#define LUA_GLOBALSINDEX (-10001)
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))
// Indices below this value address registry[LUA_REGISTRYINTBASE - index].
#define LUA_REGISTRYINTBASE (-40000)
#define lua_registryintindex(k) (LUA_REGISTRYINTBASE - (k))

// ---- status codes ------------------------------------------------------------

#define LUA_ERRRUN 1
#define LUA_ERRFILE 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5

// lua_call / lua_pcall: keep every result.
#define LUA_MULTRET (-1)

// ---- value tags --------------------------------------------------------------

#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TSTRING 4
#define LUA_TTABLE 5
#define LUA_TFUNCTION 6
#define LUA_TUSERDATA 7
#define LUA_TTHREAD 8
#define LUA_TWSTRING 9
// Internal object kinds; never the type of a stack value. Tag 10 owns a
// per-type table like the value tags (lua_pushtypetable accepts it).
#define LUA_TPROTO 10
#define LUA_TUPVAL 11

// Number of value tags (0 .. 9).
#define LUA_NUMTAGS 10
// Number of per-type table slots (tags 0 .. 10).
#define LUA_NUMTYPETABLES 11

// ---- limits ------------------------------------------------------------------

// Free stack slots guaranteed to a native function when it starts.
#define LUA_MINSTACK 20
// Most stack slots a native function may reserve with lua_checkstack.
#define LUA_MAXCSTACK 2048
// Room for the short source text of lua_Debug.
#define LUA_IDSIZE 60

// ---- basic types -------------------------------------------------------------

struct lua_State;

typedef double lua_Number;
#define LUA_NUMBER_FMT "%.14g"

// One unit of a wide string.
typedef char16_t lua_WChar;

typedef int (*lua_CFunction)(lua_State* L);

// Chunk reader for lua_load: returns the next block of the chunk and its size
// in *size, or null (or a size of 0) at the end.
typedef const char* (*lua_Chunkreader)(lua_State* L, void* data, size_t* size);

// Chunk writer for lua_dump: receives each piece of the chunk; a non-zero
// result stops the dump.
typedef int (*lua_Chunkwriter)(lua_State* L, const void* p, size_t size, void* data);

// Allocation hook. Called as (datum, block or null, old size, new size,
// reserved (always 0), scratch flag of the calling thread). Returns the new
// block, or null when the request cannot be met; a new size of 0 frees the
// block and returns null. The scratch flag is 1 while one of the runtime's
// growable byte buffers is being resized, 0 for object blocks.
typedef void* (*lua_Allocator)(void* datum, void* block, size_t oldsize, size_t newsize, int reserved,
                               int scratch);

// Process-wide settings copied by lua_open into each new state. A null hook
// selects the default (realloc/free). The initial scratch-buffer size is
// in bytes (0: no buffer until one is needed).
void lua_setallocator(lua_Allocator hook, void* datum);
lua_Allocator lua_getallocator(void** datum);
void lua_setinitialbuffersize(size_t bytes);

// ---- states ------------------------------------------------------------------

lua_State* lua_open(void);
void lua_close(lua_State* L);
lua_State* lua_newthread(lua_State* L);
// The main thread of the state L belongs to (L itself for a main thread). It
// lives until lua_close, unlike a coroutine, which the collector may free.
lua_State* lua_mainthread(lua_State* L);
lua_CFunction lua_atpanic(lua_State* L, lua_CFunction panicf);

// ---- stack -------------------------------------------------------------------

int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int idx);
void lua_pushvalue(lua_State* L, int idx);
void lua_remove(lua_State* L, int idx);
void lua_insert(lua_State* L, int idx);
void lua_replace(lua_State* L, int idx);
// False when the request would put more than LUA_MAXCSTACK slots in use.
int lua_checkstack(lua_State* L, int extra);
void lua_xmove(lua_State* from, lua_State* to, int n);

// ---- reading values ----------------------------------------------------------

int lua_isnumber(lua_State* L, int idx);
// True for numbers, strings and wide strings.
int lua_isstring(lua_State* L, int idx);
int lua_iscfunction(lua_State* L, int idx);
int lua_isuserdata(lua_State* L, int idx);
int lua_type(lua_State* L, int idx);
const char* lua_typename(lua_State* L, int tag);

int lua_equal(lua_State* L, int idx1, int idx2);
int lua_rawequal(lua_State* L, int idx1, int idx2);
int lua_lessthan(lua_State* L, int idx1, int idx2);

lua_Number lua_tonumber(lua_State* L, int idx);
int lua_toboolean(lua_State* L, int idx);
// A number is converted in place to its string form. A wide string has no
// narrow form and gives null, like every other non-string value.
const char* lua_tostring(lua_State* L, int idx);
// A number is converted in place to its wide-string form. Zero-terminated,
// valid while the value stays on the stack; null for non-wide values.
const lua_WChar* lua_towstring(lua_State* L, int idx);
// Bytes of a string, units of a wide string (a number is converted in place
// to a string first); 0 for everything else.
size_t lua_strlen(lua_State* L, int idx);
lua_CFunction lua_tocfunction(lua_State* L, int idx);
// The stored pointer of a boxed pointer, the data area of other full
// userdata, the pointer of a light userdata; null otherwise.
void* lua_touserdata(lua_State* L, int idx);
lua_State* lua_tothread(lua_State* L, int idx);
const void* lua_topointer(lua_State* L, int idx);

// ---- pushing values ----------------------------------------------------------

void lua_pushnil(lua_State* L);
void lua_pushnumber(lua_State* L, lua_Number n);
void lua_pushlstring(lua_State* L, const char* s, size_t len);
// A null pointer pushes nil.
void lua_pushstring(lua_State* L, const char* s);
void lua_pushlwstring(lua_State* L, const lua_WChar* s, size_t len);
// A null pointer pushes nil.
void lua_pushwstring(lua_State* L, const lua_WChar* s);
// Formats with the directives %% %c %d %f %s only (%f takes a lua_Number).
const char* lua_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* lua_pushfstring(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n);
void lua_pushboolean(lua_State* L, int b);
void lua_pushlightuserdata(lua_State* L, void* p);
// A new full userdata holding p; lua_touserdata gives p back.
void lua_pushboxedpointer(lua_State* L, void* p);

// ---- reading from tables and other values -------------------------------------

void lua_gettable(lua_State* L, int idx);
void lua_rawget(lua_State* L, int idx);
void lua_rawgeti(lua_State* L, int idx, int n);
void lua_newtable(lua_State* L);
void* lua_newuserdata(lua_State* L, size_t size);
// Pushes the metatable (or per-type table) of the value and returns 1;
// returns 0 and pushes nothing for nil and invalid indices.
int lua_getmetatable(lua_State* L, int idx);
void lua_getfenv(lua_State* L, int idx);
// Pushes the per-type table of a tag (1 .. 10).
void lua_pushtypetable(lua_State* L, int tag);

// ---- writing to tables and other values ----------------------------------------

void lua_settable(lua_State* L, int idx);
void lua_rawset(lua_State* L, int idx);
void lua_rawseti(lua_State* L, int idx, int n);
int lua_setmetatable(lua_State* L, int idx);
int lua_setfenv(lua_State* L, int idx);
// Pops the top value; when it is a table it becomes the per-type table of
// the tag (0 .. 10).
void lua_settypetable(lua_State* L, int tag);

// ---- calls and chunks ------------------------------------------------------------

void lua_call(lua_State* L, int nargs, int nresults);
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
int lua_load(lua_State* L, lua_Chunkreader reader, void* data, const char* chunkname);
int lua_dump(lua_State* L, lua_Chunkwriter writer, void* data);

// ---- coroutines --------------------------------------------------------------------

int lua_yield(lua_State* L, int nresults);
int lua_resume(lua_State* L, int narg);
// Whether L is parked in a yield, so that lua_resume goes on from there: not
// while a call made on it meanwhile (from native code) still runs, and not
// for a coroutine not yet started, ended or dead.
int lua_isyielded(lua_State* L);
// Takes a coroutine that is not running (new, parked in a yield, ended or
// dead of an error) back to its start: no call pending, an empty stack, its
// open upvalues closed. It can then run a new function as lua_newthread's
// coroutine would.
void lua_resetthread(lua_State* L);

// ---- collector (sizes in kilobytes) ------------------------------------------------

int lua_getgcthreshold(lua_State* L);
int lua_getgccount(lua_State* L);
void lua_setgcthreshold(lua_State* L, int newthreshold);

// ---- miscellaneous -------------------------------------------------------------------

[[noreturn]] int lua_error(lua_State* L);
int lua_next(lua_State* L, int idx);
void lua_concat(lua_State* L, int n);
// Element count of the table at idx: its raw field "n" when that is a number,
// else the largest of the last non-nil array position and the largest
// numeric key in the hash part (truncated toward zero).
int lua_tablesize(lua_State* L, int idx);

// ---- convenience macros ----------------------------------------------------------------

#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_register(L, n, f) \
  (lua_pushstring(L, n), lua_pushcfunction(L, f), lua_settable(L, LUA_GLOBALSINDEX))
#define lua_pushcfunction(L, f) lua_pushcclosure(L, f, 0)
#define lua_isfunction(L, n) (lua_type(L, (n)) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, (n)) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, (n)) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, (n)) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, (n)) == LUA_TBOOLEAN)
#define lua_isnone(L, n) (lua_type(L, (n)) == LUA_TNONE)
#define lua_isnoneornil(L, n) (lua_type(L, (n)) <= 0)
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
#define lua_getregistry(L) lua_pushvalue(L, LUA_REGISTRYINDEX)

// ---- debug interface ---------------------------------------------------------------------

struct CallInfo;

struct lua_Debug {
  int event;
  const char* name;            // (n) name of the function, or null
  const char* namewhat;        // (n) "global", "local", "field", "method" or ""
  const char* what;            // (S) "Lua", "C", "main" or "tail"
  const char* source;          // (S)
  int currentline;             // (l)
  int nups;                    // (u) number of upvalues
  int linedefined;             // (S)
  char short_src[LUA_IDSIZE];  // (S)
  // private to the runtime
  int i_ci;  // index of the active call record
};

// Level 0 is the running function. Returns 0 when the level does not exist.
int lua_getstack(lua_State* L, int level, lua_Debug* ar);
// Options: 'S', 'l', 'u', 'n', 'f'; a leading '>' describes the function on
// top of the stack (and pops it).
int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar);
