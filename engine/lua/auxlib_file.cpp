// Loading a chunk from a file: through the engine's file layer, or through a
// reader of plain paths that a command-line host installs.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/files/file.h"
#include "engine/lua/lauxlib.h"

namespace {

struct FileCloser {
  void operator()(TFile* f) const { FileClose(f); }
};
using FileHandle = std::unique_ptr<TFile, FileCloser>;

struct FileSource {
  TFile* file;
  char block[LUAL_BUFFERSIZE];
};

const char* read_file_block(lua_State*, void* ud, size_t* size) {
  auto* src = static_cast<FileSource*>(ud);
  if (FileEof(src->file)) return nullptr;
  std::int32_t n = FileRead(src->file, src->block, sizeof src->block);
  if (n <= 0) return nullptr;
  *size = static_cast<size_t>(n);
  return src->block;
}

// Registry key of the installed opener (a full userdata holding the
// function pointer); the address of this variable is the key.
const char kOpenerKey = 0;

luaL_FileOpener installed_opener(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kOpenerKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  luaL_FileOpener opener = nullptr;
  if (lua_type(L, -1) == LUA_TUSERDATA) std::memcpy(&opener, lua_touserdata(L, -1), sizeof opener);
  lua_pop(L, 1);
  return opener;
}

struct StreamCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A host's stream, read in blocks large enough that big scripts cost no
// more than their lexing.
struct StreamSource {
  std::FILE* file;
  std::unique_ptr<char[]> block;
  static constexpr size_t kBlock = 1 << 16;
};

const char* read_stream_block(lua_State*, void* ud, size_t* size) {
  auto* src = static_cast<StreamSource*>(ud);
  size_t n = std::fread(src->block.get(), 1, StreamSource::kBlock, src->file);
  if (n == 0) return nullptr;
  *size = n;
  return src->block.get();
}

// Loads through the host's opener; same results as the file-layer path.
int load_from_stream(lua_State* L, luaL_FileOpener opener, const char* filename, int name_index);

// Replaces the chunk name at `name_index` by "cannot read <file>: <reason>".
int file_error(lua_State* L, int name_index, int err) {
  const char* chunkname = lua_tostring(L, name_index);
  lua_pushfstring(L, "cannot read %s: %s", chunkname + 1, std::strerror(err));
  lua_remove(L, name_index);
  return LUA_ERRFILE;
}

}  // namespace

int luaL_loadfile(lua_State* L, const char* filename) {
  if (!filename) {
    // There is no standard-input source in this runtime.
    lua_pushliteral(L, "cannot read stdin: no file name given");
    return LUA_ERRFILE;
  }
  lua_pushfstring(L, "@%s", filename);
  int name_index = lua_gettop(L);
  if (luaL_FileOpener opener = installed_opener(L)) return load_from_stream(L, opener, filename, name_index);
  errno = 0;
  FileHandle file(FileOpen(filename, kFileReadText));
  if (!file) return file_error(L, name_index, errno ? errno : ENOENT);
  // A first byte that is neither blank nor printable (or no byte at all)
  // means a precompiled chunk or 16-bit text: read those in binary mode.
  int c = FileGetChar(file.get());
  FileUngetChar(file.get());
  bool text = c != -1 && (std::isspace(c) || std::isprint(c));
  if (!text) {
    file.reset();
    errno = 0;
    file.reset(FileOpen(filename, kFileReadBinary));
    if (!file) return file_error(L, name_index, errno ? errno : ENOENT);
  }
  FileSource src;
  src.file = file.get();
  int status = lua_load(L, read_file_block, &src, lua_tostring(L, name_index));
  bool failed = FileError(file.get());
  int err = errno;
  file.reset();
  if (failed) {
    lua_settop(L, name_index);
    return file_error(L, name_index, err ? err : EIO);
  }
  lua_remove(L, name_index);
  return status;
}

namespace {

int load_from_stream(lua_State* L, luaL_FileOpener opener, const char* filename, int name_index) {
  errno = 0;
  std::unique_ptr<std::FILE, StreamCloser> file(opener(filename));
  if (!file) return file_error(L, name_index, errno ? errno : ENOENT);
  StreamSource src{file.get(), std::make_unique<char[]>(StreamSource::kBlock)};
  errno = 0;
  int status = lua_load(L, read_stream_block, &src, lua_tostring(L, name_index));
  if (std::ferror(file.get())) {
    int err = errno ? errno : EIO;
    lua_settop(L, name_index);
    return file_error(L, name_index, err);
  }
  lua_remove(L, name_index);
  return status;
}

}  // namespace

void luaL_setfileopener(lua_State* L, luaL_FileOpener opener) {
  lua_pushlightuserdata(L, const_cast<char*>(&kOpenerKey));
  if (opener) {
    void* box = lua_newuserdata(L, sizeof opener);
    std::memcpy(box, &opener, sizeof opener);
  } else {
    lua_pushnil(L);
  }
  lua_rawset(L, LUA_REGISTRYINDEX);
}
