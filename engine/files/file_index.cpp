/*
 * Maps lower-case logical names to locations and finds or creates the disk paths behind them.
 * BuildFileIndex reads the exclusions and then scans the asset and data folders into one shared
 * index, which ResolveFilePath asks first. Names the index lacks are joined to a data folder or
 * the working folder by JoinInside, which refuses paths that lead out. SetFileRoots has to run
 * before BuildFileIndex, or the user and common folders are not scanned. The shared state has no
 * lock of its own.
 */
#include "engine/files/file_index.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/pack.h"
#include "engine/files/system_cursor.h"
#include "engine/sys/posix/fs.h"

namespace fs = std::filesystem;

namespace {

// Index keys and exclusions are both lower case and are compared as whole names. An empty folder
// means that its prefix ("user:" and so on) resolves to nothing.
struct FileIndexState {
  std::map<TString, TString, TStringLess> index;
  std::set<TString, TStringLess> exclusions;
  TString userFolder;
  TString commonFolder;
  TString desktopFolder;
};

// Built on first use, so entries can be added before any explicit setup.
FileIndexState& State() {
  static FileIndexState state;
  return state;
}

TString Lower(const TString& text) {
  TString lower = text;
  lower.MakeLower();
  return lower;
}

bool StartsWith(const TString& text, const char* prefix) {
  return std::strncmp(text.CStr(), prefix, std::strlen(prefix)) == 0;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Looks at the link itself, not its target, so a link that leads nowhere counts as present.
// JoinInside then gets to refuse it instead of taking it for a file still to be created.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool IsInside(const std::string& canonicalRoot, const std::string& canonicalPath) {
  if (canonicalRoot.empty() || canonicalPath.empty()) return false;
  if (canonicalPath == canonicalRoot) return true;
  // The closing slash keeps a sibling out: "/data/user2" starts with "/data/user" but is not
  // inside it.
  std::string root = canonicalRoot.back() == '/' ? canonicalRoot : canonicalRoot + "/";
  return canonicalPath.compare(0, root.size(), root) == 0;
}

// Joins a folder and a path below it, matching existing components without
// regard to case so that mixed-case files on disk answer lower-cased names.
// Refuses (empty result, one log line) a path that is absolute, has a ".."
// component, or reaches through a link to somewhere outside the folder.
// An empty root means the working folder; the result is then relative.
TString JoinInside(const TString& root, const TString& below, const TString& name) {
  std::string rest = below.CStr();
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (!rest.empty() && rest[0] == '/') {
    LogPrintf("file name %s refused: absolute path", name);
    return TString();
  }
  std::vector<std::string> parts;
  // Empty and "." components vanish, so "a//./b" gives a and b. The test is <= so that an empty
  // rest or a trailing slash simply yields one empty part.
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(start, slash - start);
    if (part == "..") {
      LogPrintf("file name %s refused: it leaves its folder", name);
      return TString();
    }
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }

  std::string base = root.CStr();
  std::string path = base;  // the joined path so far
  // A file to be created has no canonical path yet, so the link check further down uses the
  // longest part of the path that exists.
  std::string deepestExisting = base.empty() ? "." : base;
  bool matching = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The exact spelling is tried first and the folder is listed only on a miss. After the first
    // component that is missing under any case, the rest is appended as given. With "/u/Saves" on
    // disk, root "/u" and "saves/new.txt" give "/u/Saves/new.txt", and the deepest existing part
    // is "/u/Saves".
    std::string joined = path.empty() ? parts[i] : path + "/" + parts[i];
    if (matching && !Exists(joined)) {
      // Look for the component under another case.
      std::string folder = path.empty() ? "." : path;
      std::error_code error;
      bool found = false;
      for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (SameNoCase(entry, parts[i])) {
          joined = path.empty() ? entry : (path + '/').append(entry);
          found = true;
          break;
        }
      }
      if (!found) matching = false;
    }
    path = joined;
    if (matching) deepestExisting = path;
  }
  if (path.empty()) path.push_back('.');

  // A link anywhere on the way must not lead out of the folder, and a link
  // that leads nowhere (it could be created later, anywhere) is refused too.
  std::string canonicalRoot = sys::CanonicalPath(base.empty() ? "." : base.c_str());
  if (!canonicalRoot.empty()) {
    std::string canonicalDeepest = sys::CanonicalPath(deepestExisting.c_str());
    if (canonicalDeepest.empty() || !IsInside(canonicalRoot, canonicalDeepest)) {
      LogPrintf("file name %s refused: a link leads outside its folder", name);
      return TString();
    }
  }
  // Relative locations start with "./" so that no file name can be taken
  // for a pack entry ("@...") or a memory block ("&...").
  if (base.empty() && path != ".") path.insert(0, "./");
  return TString(path);
}

// Null means that the name has no data prefix; a pointer to an empty string means that it has one
// whose folder is not set. ResolveFilePath treats the two differently. prefixLength is written
// only on a match.
const TString* DataFolderFor(const TString& lowerName, std::size_t& prefixLength) {
  FileIndexState& state = State();
  static const struct {
    const char* prefix;
    TString FileIndexState::*folder;
  } kPrefixes[] = {
      {"user:", &FileIndexState::userFolder},
      {"common:", &FileIndexState::commonFolder},
      {"desktop:", &FileIndexState::desktopFolder},
  };
  for (const auto& entry : kPrefixes) {
    if (StartsWith(lowerName, entry.prefix)) {
      prefixLength = std::strlen(entry.prefix);
      return &(state.*(entry.folder));
    }
  }
  return nullptr;
}

// Builds keys in one of two ways. With an empty prefix the key comes from the path, less a leading
// "assets/": "assets/UI/a.png" becomes "ui/a.png". Otherwise the prefix grows on the way down:
// "user:" turns into "user:saves/" for the folder Saves. The prefix "." selects the second way but
// adds no text of its own.
void ScanFolder(const std::string& path, const TString& prefix, const std::string& canonicalRoot,
                std::set<std::string>& visited) {
  FileIndexState& state = State();
  // A folder reached a second time (through a link) is not scanned again,
  // so links that loop cannot make the scan endless.
  if (!visited.insert(sys::CanonicalPath(path.c_str())).second) return;
  // Packs come before the loop, which stores by plain assignment, so a loose file replaces an
  // entry that already has its key.
  ScanPackFiles(TString(path));

  bool prefixStyle = !prefix.IsEmpty();
  TString keyPrefix = prefix == TString(".") ? TString() : prefix;
  std::string relative;
  if (!prefixStyle) {
    TString lowerPath = Lower(TString(path));
    if (lowerPath == TString("assets"))
      relative.clear();
    else if (StartsWith(lowerPath, "assets/"))
      relative = path.substr(7);
    else
      relative = path;
    if (!relative.empty()) relative += "/";
  }
  TString lowerRelative = Lower(TString(relative));

  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::string entryName = it->path().filename().string();
    TString lowerEntry = Lower(TString(entryName));
    TString key = keyPrefix + lowerRelative + lowerEntry;
    // Tested before the kind of entry is known, so excluding a folder's key, such as "ui", leaves
    // out everything below it.
    if (state.exclusions.count(key)) continue;
    std::string entryPath = path;
    entryPath += '/';
    entryPath += entryName;

    std::error_code linkError;
    if (it->is_symlink(linkError)) {
      // Compared with the root of the whole scan, not the current folder, so links between folders
      // of the same tree are accepted.
      std::string target = sys::CanonicalPath(entryPath.c_str());
      if (!IsInside(canonicalRoot, target)) {
        LogPrintf("file %s skipped: its link leads outside the scanned folder", TString(entryPath));
        continue;
      }
    }
    std::error_code typeError;
    // Follows links, so a linked folder inside the root is scanned too; the visited set stops
    // repeats.
    if (it->is_directory(typeError)) {
      if (lowerEntry == TString(".svn")) continue;
      ScanFolder(entryPath, prefixStyle ? keyPrefix + lowerEntry + "/" : TString(), canonicalRoot, visited);
    } else {
      state.index[key] = TString(entryPath);
    }
  }
}

}  // namespace

void SetFileRoots(const TString& userFolder, const TString& commonFolder, const TString& desktopFolder) {
  FileIndexState& state = State();
  // JoinInside and CreateFoldersForFile supply the slash after the folder themselves, so a
  // trailing one must go. The length test keeps "/" intact.
  auto trim = [](TString folder) {
    while (folder.Length() > 1 && folder.CharAt(folder.Length() - 1) == '/')
      folder.Erase(static_cast<int>(folder.Length()) - 1, 1);
    return folder;
  };
  state.userFolder = trim(userFolder);
  state.commonFolder = trim(commonFolder);
  state.desktopFolder = trim(desktopFolder);
}

// Tries the index, then "::", then the data prefixes, then the name without "assets/". The order
// matters: an indexed name is answered at once, without a look at the disk or the exclusions.
TString ResolveFilePath(const TString& name, bool mustExist) {
  FileIndexState& state = State();
  // Lower case, and "/" between folders whichever separator the caller used.
  TString lower = Lower(name);
  if (lower.FindChar('\\') >= 0) lower.Replace("\\", "/", TString::kReplaceAll);

  auto found = state.index.find(lower);
  if (found != state.index.end()) return found->second;

  // "::assets/settings.xml" becomes "./assets/settings.xml" below the working folder. The path
  // must pass PathAccessible even when mustExist is false, unlike the data prefixes, which also
  // accept names still to be written.
  if (StartsWith(lower, "::")) {
    TString path = JoinInside(TString(), lower.Substring(2), name);
    if (path.IsEmpty() || !sys::PathAccessible(path.CStr(), false)) return TString();
    return path;
  }

  // Exclusions block reading only; an excluded name can still be resolved for writing.
  if (mustExist && state.exclusions.count(lower)) return TString();

  std::size_t prefixLength = 0;
  if (const TString* folder = DataFolderFor(lower, prefixLength)) {
    if (folder->IsEmpty()) return TString();
    TString path = JoinInside(*folder, lower.Substring(static_cast<int>(prefixLength)), name);
    if (path.IsEmpty()) return TString();
    bool present = sys::PathAccessible(path.CStr(), true);
    if (mustExist && !present) return TString();
    // Only a file that is there is remembered: a name resolved for writing
    // and never created must not start to "exist".
    if (present) state.index[lower] = path;
    return path;
  }

  // The scan stores assets without this folder name, so "assets/ui/a.png" has to be looked up as
  // "ui/a.png".
  if (StartsWith(lower, "assets/") || StartsWith(lower, "assets\\"))
    return ResolveFilePath(lower.Substring(7), false);

  return TString();
}

bool FileExists(const TString& name) { return !ResolveFilePath(name, true).IsEmpty(); }

// What happens depends on the location: a pack entry is refused, a memory block is only forgotten,
// and a disk file is deleted.
bool RemoveFile(const TString& name) {
  FileIndexState& state = State();
  TString lower = Lower(name);
  TString location = ResolveFilePath(lower, true);
  if (location.IsEmpty()) return false;
  if (location.CharAt(0) == '@') return false;
  if (location.CharAt(0) == '&') {
    state.index.erase(lower);
    return true;
  }
  // The test is on the logical name, so scanned assets and "desktop:" files cannot be deleted
  // here. Two dots anywhere refuse the name, even in "user:a..b".
  if (!(StartsWith(lower, "user:") || StartsWith(lower, "common:")) || lower.Find("..") >= 0) return false;
  if (!sys::DeleteFile(location.CStr())) return false;
  // Forgotten only after the deletion worked, so a file that could not be deleted still resolves.
  state.index.erase(lower);
  return true;
}

// Only the address and size are stored: 16 bytes at address 4096 become "&4096,16". The caller
// must keep the block alive while the entry exists; null data removes the entry. The name must use
// "/", because lookups have already turned "\" into it.
void AddMemoryFile(const TString& name, const void* data, unsigned long size) {
  TString lower = Lower(name);
  if (!data) {
    State().index.erase(lower);
    return;
  }
  State().index[lower] =
      TString::Format("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(data)), size);
}

// Adds to the exclusions of earlier calls. ScanFolder tests them while it stores entries, so a
// word read after a scan does not take its name out of the index.
void ReadFileIndexExclusions(const char* text) {
  if (!text) return;
  auto& exclusions = State().exclusions;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    const char* start = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    if (p == start) continue;
    TString word(start, static_cast<int>(p - start));
    word.MakeLower();
    // Order counts: "a.png -* b.png" leaves only b.png excluded.
    if (word == TString("-*"))
      exclusions.clear();
    else
      exclusions.insert(word);
  }
}

void ScanAssetDirectory(const TString& path, const TString& prefix) {
  std::string root = path.CStr();
  std::string canonicalRoot = sys::CanonicalPath(root.c_str());
  if (canonicalRoot.empty()) return;  // a missing folder adds nothing
  // Fresh for each call, so two scans can index the same folder under different prefixes.
  std::set<std::string> visited;
  ScanFolder(root, prefix, canonicalRoot, visited);
}

// Reads the exclusions first because the scans depend on them. The index is not cleared, so
// entries from before stay unless a scan replaces them.
void BuildFileIndex() {
  FileIndexState& state = State();
  RegisterSystemCursorImage();
  if (std::FILE* list = std::fopen("final.txt", "rb")) {
    std::string text;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, list)) > 0 && text.size() < 100000)
      text.append(chunk, got);
    std::fclose(list);
    // A list that reaches 100000 bytes is ignored as a whole, since reading stopped early and the
    // last word could be cut in half.
    if (text.size() < 100000) ReadFileIndexExclusions(text.c_str());
  }

  ScanAssetDirectory("assets", TString());
  // Only the scan of the data folders is left out; ResolveFilePath still finds "user:" and
  // "common:" names one at a time.
  if (GetConfig("activex") == TString("1")) return;
  if (!state.userFolder.IsEmpty()) ScanAssetDirectory(state.userFolder, "user:");
  if (!state.commonFolder.IsEmpty()) ScanAssetDirectory(state.commonFolder, "common:");
}

// Walks the index one name per call. Start with an empty cursor and pass it back unchanged until
// the result is false. The search resumes strictly after the cursor's text, so the entry it names
// may be removed between calls.
bool ListFolder(const TString& prefix, TString& cursor, bool recursive) {
  FileIndexState& state = State();
  TString lowerPrefix = Lower(prefix);
  const TString& key = cursor.IsEmpty() ? lowerPrefix : cursor;
  // One more than the prefix, to step over the slash after a folder given without it. For
  // "user:saves" this is 11, so "user:saves/a.dat" leaves "a.dat" and is listed, while
  // "user:saves/old/b.dat" leaves "old/b.dat" and needs recursive.
  std::size_t skip = lowerPrefix.Length() + 1;
  for (auto it = state.index.upper_bound(key); it != state.index.end(); ++it) {
    const TString& name = it->first;
    if (std::strncmp(name.CStr(), lowerPrefix.CStr(), lowerPrefix.Length()) != 0) return false;
    if (!recursive && name.Length() > skip && std::strchr(name.CStr() + skip, '/')) continue;
    cursor = name;
    return true;
  }
  return false;
}

// Consults neither the exclusions nor the disk, and replaces an entry of the same name.
void AddFileIndexEntry(const TString& name, const TString& location) {
  State().index[Lower(name)] = location;
}

void ClearFileIndex() { State().index.clear(); }

void ClearFileIndexExclusions() { State().exclusions.clear(); }

void CreateFoldersForFile(const TString& path) {
  FileIndexState& state = State();
  std::string text = path.CStr();
  std::size_t start = 0;
  // The slash after the folder is required, so "/u2/x" is not taken to be below "/u".
  auto below = [&](const TString& folder) {
    std::string f = folder.CStr();
    return !f.empty() && text.size() > f.size() && text.compare(0, f.size(), f) == 0 && text[f.size()] == '/';
  };
  if (below(state.userFolder))
    start = state.userFolder.Length() + 1;
  else if (below(state.commonFolder))
    start = state.commonFolder.Length() + 1;
  else if (!text.empty() && text[0] == '/')
    start = 1;
  // Goes from the outermost folder inwards, as each needs its parent. With user folder "/u", the
  // path "/u/a/b/x.dat" makes "/u/a" and "/u/a/b"; the last component is the file and is left
  // alone.
  for (std::size_t slash = text.find('/', start); slash != std::string::npos;
       slash = text.find('/', slash + 1)) {
    std::string folder = text.substr(0, slash);
    if (!sys::PathAccessible(folder.c_str(), true)) sys::MakeFolder(folder.c_str());
  }
}
