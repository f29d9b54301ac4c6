// thornmere-pack: creates, lists and extracts pack files.
//
//   thornmere-pack create <pack.lkp> <folder>   pack every file below the folder
//   thornmere-pack list <pack.lkp>              one line per entry: offset, size, name
//   thornmere-pack extract <pack.lkp> <folder>  write every entry below the folder
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/pack.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: thornmere-pack create <pack.lkp> <folder>\n"
               "       thornmere-pack list <pack.lkp>\n"
               "       thornmere-pack extract <pack.lkp> <folder>\n");
  return 2;
}

bool ReadWhole(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool LoadPack(const char* path, std::vector<TPackEntry>& entries) {
  std::string image;
  if (!ReadWhole(path, image)) {
    std::fprintf(stderr, "thornmere-pack: cannot read %s\n", path);
    return false;
  }
  if (!ParsePackImage(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(), entries)) {
    std::fprintf(stderr, "thornmere-pack: %s is not a pack file or is damaged\n", path);
    return false;
  }
  return true;
}

int Create(const char* packPath, const char* folder) {
  std::vector<TPackEntry> entries;
  std::error_code error;
  fs::path root(folder);
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    TPackEntry entry;
    entry.name = fs::relative(it->path(), root).generic_string();
    if (!ReadWhole(it->path(), entry.data)) {
      std::fprintf(stderr, "thornmere-pack: cannot read %s\n", it->path().c_str());
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  if (error) {
    std::fprintf(stderr, "thornmere-pack: cannot list %s: %s\n", folder, error.message().c_str());
    return 1;
  }
  std::sort(entries.begin(), entries.end(),
            [](const TPackEntry& a, const TPackEntry& b) { return a.name < b.name; });
  std::string image;
  if (!BuildPackImage(entries, image)) {
    std::fprintf(stderr, "thornmere-pack: a name is longer than 255 bytes or the pack exceeds 2 GiB\n");
    return 1;
  }
  std::ofstream out(packPath, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  if (!out.good()) {
    std::fprintf(stderr, "thornmere-pack: cannot write %s\n", packPath);
    return 1;
  }
  return 0;
}

int List(const char* packPath) {
  std::vector<TPackEntry> entries;
  if (!LoadPack(packPath, entries)) return 1;
  for (const TPackEntry& entry : entries) std::printf("%10zu %s\n", entry.data.size(), entry.name.c_str());
  return 0;
}

// An entry name is written below the target folder only when it stays there.
bool SafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  fs::path path(name);
  for (const fs::path& part : path)
    if (part == "..") return false;
  return name.find('\\') == std::string::npos;
}

int Extract(const char* packPath, const char* folder) {
  std::vector<TPackEntry> entries;
  if (!LoadPack(packPath, entries)) return 1;
  int status = 0;
  for (const TPackEntry& entry : entries) {
    if (!SafeEntryName(entry.name)) {
      std::fprintf(stderr, "thornmere-pack: entry \"%s\" skipped: it would leave the target folder\n",
                   entry.name.c_str());
      status = 1;
      continue;
    }
    fs::path target = fs::path(folder) / entry.name;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(entry.data.data(), static_cast<std::streamsize>(entry.data.size()));
    if (!out.good()) {
      std::fprintf(stderr, "thornmere-pack: cannot write %s\n", target.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  if (command == "create" && argc == 4) return Create(argv[2], argv[3]);
  if (command == "list" && argc == 3) return List(argv[2]);
  if (command == "extract" && argc == 4) return Extract(argv[2], argv[3]);
  return Usage();
}
