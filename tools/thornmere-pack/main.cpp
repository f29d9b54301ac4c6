// thornmere-pack: creates, lists and extracts pack files.
//
//   thornmere-pack create <pack.lkp> <folder>   pack every file below the folder
//   thornmere-pack list <pack.lkp>              one line per entry: size, name
//   thornmere-pack extract <pack.lkp> <folder>  write every entry below the folder
//
// Links are never followed: `create` skips every symbolic link it meets (and
// says so), and `extract` refuses an entry whose path meets a link inside the
// target folder, so a pack can never write outside the folder it is
// extracted into.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/pack.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/sys/posix/tree.h"

namespace fs = std::filesystem;

namespace {

const char* const kProgram = "thornmere-pack";

const char* const kUsage =
    "usage: thornmere-pack create <pack.lkp> <folder>\n"
    "       thornmere-pack list <pack.lkp>\n"
    "       thornmere-pack extract <pack.lkp> <folder>\n"
    "       thornmere-pack --help | --version\n"
    "\n"
    "  create   pack every regular file below the folder (symbolic links are\n"
    "           skipped, never followed; the pack itself is never packed)\n"
    "  list     print each entry's size and name\n"
    "  extract  write every entry below the folder (created when missing);\n"
    "           an entry whose path leaves the folder or meets a link is refused\n"
    "\n"
    "Exit status: 0 on success, 1 when something failed or was refused, 2 on a\n"
    "usage error.\n";

// A usage error: what is wrong (when known), then the usage.
int Usage(const std::string& why = std::string()) {
  if (!why.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

bool LoadPack(const char* path, std::vector<TPackEntry>& entries) {
  std::string image;
  if (int error = sys::ReadRegularFile(path, image)) {
    std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, path,
                 error == EINVAL ? "not a regular file" : std::strerror(error));
    return false;
  }
  if (!ParsePackImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), entries)) {
    std::fprintf(stderr, "%s: %s is not a pack file or is damaged\n", kProgram, path);
    return false;
  }
  return true;
}

// The name as it may be printed: control bytes shown as "?".
std::string Printable(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// The output file's identity, when it exists, so that the walk never packs it.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

int Create(const char* packPath, const char* folder) {
  std::error_code error;
  fs::path root(folder);
  if (!fs::is_directory(root, error)) {
    std::fprintf(stderr, "%s: %s is not a folder\n", kProgram, folder);
    return 1;
  }
  fs::path output(packPath);
  if (fs::is_directory(output, error)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, packPath, std::strerror(EISDIR));
    return 1;
  }
  int status = 0;
  std::vector<TPackEntry> entries;
  // The iterator never descends into a linked folder; links to files are
  // skipped below, so every entry is a regular file inside the tree and
  // appears once.
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    fs::file_status type = it->symlink_status(typeError);
    // Lexical: resolving links here would turn a link into a name like "../x".
    std::string name = it->path().lexically_relative(root).generic_string();
    if (fs::is_symlink(type)) {
      std::fprintf(stderr, "%s: skipped %s: symbolic links are not packed\n", kProgram, name.c_str());
      continue;
    }
    if (fs::is_directory(type)) continue;
    if (!fs::is_regular_file(type)) {
      std::fprintf(stderr, "%s: skipped %s: not a regular file\n", kProgram, name.c_str());
      continue;
    }
    if (SameFile(it->path(), output)) continue;  // the pack being written
    if (!IsPlainPackEntryName(name) || name.size() > 255) {
      std::fprintf(stderr, "%s: skipped %s: the name is longer than 255 bytes or holds control bytes\n",
                   kProgram, Printable(name).c_str());
      status = 1;
      continue;
    }
    TPackEntry entry;
    entry.name = name;
    if (int readError = sys::ReadRegularFile(it->path().string(), entry.data)) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, it->path().c_str(),
                   std::strerror(readError));
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  if (error) {
    std::fprintf(stderr, "%s: cannot list %s: %s\n", kProgram, folder, error.message().c_str());
    return 1;
  }
  std::sort(entries.begin(), entries.end(),
            [](const TPackEntry& a, const TPackEntry& b) { return a.name < b.name; });
  std::string image;
  if (!BuildPackImage(entries, image)) {
    std::fprintf(stderr, "%s: the pack would exceed 2 GiB\n", kProgram);
    return 1;
  }
  std::string why;
  if (!sys::ReplaceFileAtomically(packPath, image.data(), image.size(), &why)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, packPath, why.c_str());
    return 1;
  }
  return status;
}

int List(const char* packPath) {
  std::vector<TPackEntry> entries;
  if (!LoadPack(packPath, entries)) return 1;
  for (const TPackEntry& entry : entries) std::printf("%10zu %s\n", entry.data.size(), entry.name.c_str());
  return 0;
}

// An entry name is written below the target folder only when it stays there:
// relative, "/" between non-empty components, no "." or "..", no backslash,
// and no NUL or other control byte anywhere in its full length.
bool SafeEntryName(const std::string& name) {
  if (!IsPlainPackEntryName(name) || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

int Extract(const char* packPath, const char* folder) {
  std::vector<TPackEntry> entries;
  if (!LoadPack(packPath, entries)) return 1;
  std::error_code error;
  fs::path target(folder);
  fs::file_status type = fs::symlink_status(target, error);
  if (fs::is_symlink(type)) {
    std::fprintf(stderr, "%s: %s is a symbolic link; give the folder it points to\n", kProgram, folder);
    return 1;
  }
  if (!fs::exists(type)) fs::create_directories(target, error);
  if (!fs::is_directory(target, error)) {
    std::fprintf(stderr, "%s: %s is not a folder\n", kProgram, folder);
    return 1;
  }
  int status = 0;
  for (const TPackEntry& entry : entries) {
    if (!SafeEntryName(entry.name)) {
      std::fprintf(stderr, "%s: entry \"%s\" skipped: it would leave the target folder\n", kProgram,
                   Printable(entry.name).c_str());
      status = 1;
      continue;
    }
    if (int writeError = sys::WriteFileBeneath(folder, entry.name, entry.data)) {
      if (writeError == ELOOP)
        std::fprintf(stderr, "%s: entry \"%s\" skipped: its path meets a symbolic link\n", kProgram,
                     entry.name.c_str());
      else
        std::fprintf(stderr, "%s: cannot write %s/%s: %s\n", kProgram, folder, entry.name.c_str(),
                     std::strerror(writeError));
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", kProgram, THORNMERE_VERSION);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') return Usage("unknown option '" + arg + "'");
  }
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command != "create" && command != "list" && command != "extract")
    return Usage("unknown command '" + command + "'");
  if (command == "create" && argc == 4) return Create(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 4) return Extract(argv[2], argv[3]);
  return Usage(command + (command == "list" ? " takes a pack file" : " takes a pack file and a folder"));
}
