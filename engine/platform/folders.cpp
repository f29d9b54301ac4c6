// Data folders, computer id, GUIDs and folder listings on Linux.
#include "engine/platform/folders.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/platform.h"
#include "engine/sys/posix/system.h"

namespace fs = std::filesystem;

namespace {

// Creates every missing level of an absolute path, each new one private to
// the user. True when the path is a folder afterwards.
bool MakeFolders(const fs::path& path) {
  std::error_code error;
  // The error_code overloads don't throw, so a level that can't be examined simply counts as not
  // being a folder.
  if (fs::is_directory(path, error)) return true;
  fs::path partial;
  // Iterating an absolute path yields "/" first, so for /home/u/.local the loop tests "/",
  // "/home", "/home/u" and then "/home/u/.local".
  for (const fs::path& part : path) {
    partial /= part;
    if (fs::is_directory(partial, error)) continue;
    // create_directory returns true only when it made the folder itself, so permissions are
    // replaced on new levels alone and folders already there keep theirs. A failure here isn't
    // reported at once; the final is_directory test decides the result.
    if (fs::create_directory(partial, error))
      fs::permissions(partial, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  return fs::is_directory(path, error);
}

// Copies text into output (at most size bytes, always zero-terminated).
void CopyOut(const std::string& text, char* output, int size) {
  if (!output || size <= 0) return;
  // One byte is kept back for the terminator: with size 5, "abcdefg" becomes "abcd".
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(output, text.data(), n);
  output[n] = '\0';
}

std::string WithoutTrailingSlash(std::string path) {
  // The length test keeps a lone "/" from becoming an empty path.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool IsPlainFolderName(const std::string& name) {
  // Only whole-name matches of the dot names are refused, so "a..b" or ".hidden" passes.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

TString GetDataRoot() {
  const std::string dataHome = sys::GetEnv("XDG_DATA_HOME");
  if (!dataHome.empty() && dataHome[0] == '/') return TString(dataHome.c_str());
  const std::string home = sys::HomeFolder();
  if (home.empty()) return TString();
  return TString((fs::path(home) / ".local" / "share").c_str());
}

namespace {

// The publisher folder's name: the setting "publisher" when it is a plain
// folder name or empty, else the default (logged when logging is asked).
std::string PublisherFolder(bool log) {
  std::string publisher = kDefaultPublisher;
  // A setting that is present but empty must stay distinct from a missing one: the first drops the
  // publisher level, the second gives the default.
  if (HasConfig(kSettingPublisher)) {
    publisher = GetConfig(kSettingPublisher).CStr();
    if (!publisher.empty() && !IsPlainFolderName(publisher)) {
      if (log)
        LogPrintf("ERROR: the publisher \"%s\" is not a plain folder name; using \"%s\"", publisher,
                  kDefaultPublisher);
      publisher = kDefaultPublisher;
    }
  }
  return publisher;
}

// root/publisher/[common/]title/ with a trailing "/".
std::string FolderUnder(const fs::path& root, const std::string& publisher, bool common, const char* title) {
  std::string path = root.string();
  // back() needs a non-empty root; both callers return earlier when there is no data root. The
  // test avoids a double slash when the root is "/" itself.
  if (path.back() != '/') path += '/';
  if (!publisher.empty()) path += publisher + "/";
  if (common) path += "common/";
  return path + std::string(title) + "/";
}

}  // namespace

TString DataFolderPath(bool common, const char* title) {
  const std::string publisher = PublisherFolder(false);
  if (!title || !IsPlainFolderName(title)) return TString();
  const TString rootText = GetDataRoot();
  if (rootText.IsEmpty()) return TString();
  const fs::path root = fs::path(rootText.CStr()).lexically_normal();
  return TString(WithoutTrailingSlash(FolderUnder(root, publisher, common, title)).c_str());
}

int GetAppDataFolder(bool common, const char* title, char* output, int size) {
  // Read before the arguments are checked, so a bad publisher setting is logged even if the call
  // then fails on its title.
  const std::string publisher = PublisherFolder(true);
  if (!title || !output || size <= 0) return -1;
  if (!IsPlainFolderName(title)) {
    LogPrintf("ERROR: GetAppDataFolder: the title \"%s\" is not a plain folder name", title);
    return -1;
  }
  const TString rootText = GetDataRoot();
  if (rootText.IsEmpty()) {
    LogWrite("ERROR: GetAppDataFolder: no home folder and no XDG_DATA_HOME");
    return -1;
  }
  const fs::path root = fs::path(rootText.CStr()).lexically_normal();
  if (!MakeFolders(root)) {
    LogPrintf("ERROR: GetAppDataFolder: the data folder %s does not exist and cannot be created",
              root.string());
    return -1;
  }
  // The root goes out first, so a caller whose buffer is too small for the full path still
  // receives a usable folder. It also stays in output when the step after the size check fails.
  CopyOut(root.string(), output, size);
  const std::string path = FolderUnder(root, publisher, common, title);
  // The result leaves out the terminator: a 40-character path needs size 41, and size 40 returns
  // 40. GetDesktopFolder counts the terminator in its result.
  if (path.size() + 1 > static_cast<std::size_t>(size)) return static_cast<int>(path.size());

  // A folder that exists without write access also ends here with -1; SetupDataFolders then tells
  // that case apart by looking for the folder itself.
  if (!MakeFolders(fs::path(path)) || !sys::IsWritableFolder(path.c_str())) {
    LogPrintf("ERROR: GetAppDataFolder: the data folder %s cannot be created or is not writable", path);
    return -1;
  }
  CopyOut(path, output, size);
  return 0;
}

int GetDesktopFolder(char* output, int size) {
  if (!output) return -1;
  std::string desktop = sys::GetEnv("XDG_DESKTOP_DIR");
  std::error_code error;
  // A relative path or a folder that doesn't exist is treated like an unset variable and leads to
  // the home folder's Desktop.
  if (desktop.empty() || desktop[0] != '/' || !fs::is_directory(desktop, error)) {
    const std::string home = sys::HomeFolder();
    desktop = home.empty() ? std::string() : (fs::path(home) / "Desktop").string();
    if (desktop.empty() || !fs::is_directory(desktop, error)) return -1;
  }
  const std::string full = GetFullPath(desktop.c_str()).CStr();
  if (full.empty()) return -1;
  // For "/home/u/Desktop", 15 characters, a size of 15 returns 16 and leaves output untouched.
  if (full.size() + 1 > static_cast<std::size_t>(size)) return static_cast<int>(full.size() + 1);
  CopyOut(full, output, size);
  return 0;
}

TDataFolders SetupDataFolders(const char* title, const TString& fallback) {
  TDataFolders folders;
  char buffer[4096];
  const int user = GetAppDataFolder(false, title, buffer, sizeof(buffer));
  if (user == 0) {
    folders.user = WithoutTrailingSlash(buffer).c_str();
    folders.userOk = true;
  } else if (user > 0) {
    // The full path didn't fit, so buffer holds the data root, which serves as the user folder
    // while userOk stays false.
    folders.user = WithoutTrailingSlash(buffer).c_str();
  } else {
    // A folder that is there but cannot be written still holds the player's
    // saved games: they are read from it, and nothing is saved elsewhere in
    // their place, where the next run would not find it.
    const TString intended = DataFolderPath(false, title);
    std::error_code error;
    if (!intended.IsEmpty() && fs::is_directory(fs::path(intended.CStr()), error)) {
      folders.user = intended;
      folders.userReadOnly = true;
      LogPrintf(
          "ERROR: the per-user data folder %s cannot be written; saved games are read from it, and "
          "nothing can be saved",
          intended);
    } else {
      folders.user = fallback;
      LogPrintf("ERROR: no per-user data folder; using %s", fallback);
    }
  }
  const int common = GetAppDataFolder(true, title, buffer, sizeof(buffer));
  // Any result but 0 takes the user folder, including a path that was too long. folders.user must
  // therefore be settled before this line and before the desktop below.
  folders.common = common == 0 ? TString(WithoutTrailingSlash(buffer).c_str()) : folders.user;
  if (common != 0) LogPrintf("ERROR: no common data folder; using %s", folders.user);
  folders.desktop = GetDesktopFolder(buffer, sizeof(buffer)) == 0 ? TString(buffer) : folders.user;
  return folders;
}

// ---------------------------------------------------------------------------
// Computer id

TString ComputerIdFromBytes(const std::uint8_t bytes[8]) {
  static const char kDigits[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 printable, unambiguous
  char id[17];
  for (std::size_t i = 0; i < 8; ++i) {
    // Each byte is joined with its successor, and the last wraps round to the first, so changing
    // one input byte affects two pairs and up to four characters.
    const unsigned pair = (static_cast<unsigned>(bytes[i]) << 8) | bytes[(i + 1) % 8];
    // The xor varies with the position, so equal pairs at different places mix differently. Xor
    // and multiplication by an odd number are both reversible in 16 bits, so no two pairs share a
    // mixed value at one position. Changing a constant here, or the alphabet, changes the ids of
    // existing computers.
    const unsigned mixed = ((pair ^ (0x2F1Bu * static_cast<unsigned>(i + 1))) * 40503u) & 0xFFFFu;
    // Bits 11 to 15 pick the first character and bits 3 to 7 the second. With all bytes zero and i
    // = 0, mixed is 0xC8CD, both indexes are 25, and the id starts with "33".
    id[2 * i] = kDigits[(mixed >> 11) & 31];
    id[2 * i + 1] = kDigits[(mixed >> 3) & 31];
  }
  id[16] = '\0';
  return TString(id);
}

namespace {

// The first six bytes of a machine-id file (32 hexadecimal digits).
bool MachineIdBytes(const char* path, std::uint8_t out[6]) {
  std::string text;
  // Six bytes need twelve digits; anything after those is ignored.
  if (!sys::ReadSmallFile(path, text, 64) || text.size() < 12) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = text[2 * i + k];
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        digit = static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
      // The high digit comes first: "a3" gives 10 * 16 + 3 = 163.
      value = value * 16 + digit;
    }
    out[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

}  // namespace

TString GetComputerId() {
  std::uint8_t address[6] = {};
  // The sources are tried in order and the first success stops the search, so a machine with a
  // hardware address never reads the id files.
  if (!sys::FirstHardwareAddress(address) && !MachineIdBytes("/etc/machine-id", address) &&
      !MachineIdBytes("/var/lib/dbus/machine-id", address)) {
    LogWrite("ERROR: GetComputerId: no network hardware address and no machine id; using a fixed id");
  }
  // The mixing step wants eight bytes, so the fourth and fifth of the six are repeated to fill the
  // last two places.
  const std::uint8_t bytes[8] = {address[0], address[1], address[2], address[3],
                                 address[4], address[5], address[3], address[4]};
  return ComputerIdFromBytes(bytes);
}

// ---------------------------------------------------------------------------
// GUIDs and paths

void CreateGuid(TGuid& guid) {
  const TPlatform* platform = TPlatform::GetInstance();
  // A generator supplied by the platform object takes precedence over the kernel's. Its bytes get
  // the version and variant bits below as well.
  if (platform && platform->GetGuidBytes()) {
    platform->GetGuidBytes()(guid.bytes, sizeof(guid.bytes));
  } else if (!sys::RandomBytes(guid.bytes, sizeof(guid.bytes))) {
    LogWrite("ERROR: CreateGuid: the kernel's random source failed; using the library's");
    std::random_device device;
    for (std::uint8_t& b : guid.bytes) b = static_cast<std::uint8_t>(device());
  }
  // Only the upper four bits are replaced: 0xAB becomes 0x4B. Since GuidToString puts byte 7 at
  // the top of its second word, the ninth digit of the text is always 4.
  guid.bytes[7] = static_cast<std::uint8_t>((guid.bytes[7] & 0x0F) | 0x40);  // version 4
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);  // standard variant
}

TString GuidToString(const TGuid& guid) {
  std::uint32_t words[4];
  for (std::size_t w = 0; w < 4; ++w) {
    const std::uint8_t* b = guid.bytes + 4 * w;
    // The lowest address is the lowest byte, whatever the processor's own order: bytes 01 02 03 04
    // print as "04030201".
    words[w] = b[0] | (static_cast<std::uint32_t>(b[1]) << 8) | (static_cast<std::uint32_t>(b[2]) << 16) |
               (static_cast<std::uint32_t>(b[3]) << 24);
  }
  return TString::Format("%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
}

TString NewGuidString() {
  TGuid guid;
  CreateGuid(guid);
  return GuidToString(guid);
}

TString GetExecutableFolder() {
  const std::string exe = sys::ExecutablePath();
  if (exe.empty()) return TString();
  return TString(fs::path(exe).parent_path().c_str());
}

TString GetFullPath(const TString& name) {
  if (name.IsEmpty()) return TString();
  std::error_code error;
  // A relative name is resolved against the current directory and need not exist. The normalising
  // below works on the text alone, so "/a/../b" becomes "/b" without following symbolic links.
  const fs::path full = fs::absolute(fs::path(name.CStr()), error);
  if (error) return TString();
  return TString(full.lexically_normal().c_str());
}

// ---------------------------------------------------------------------------
// Folder listings

struct TDirectoryIterator::Listing {
  fs::directory_iterator it;
};

TDirectoryIterator::TDirectoryIterator() = default;

TDirectoryIterator::TDirectoryIterator(const char* folder) { Open(folder); }

// Defined here because unique_ptr can destroy a Listing only where its type is complete; the
// header merely declares it.
TDirectoryIterator::~TDirectoryIterator() = default;

bool TDirectoryIterator::Open(const char* folder) {
  // The old listing is dropped first, so a failed Open leaves the iterator closed and Next returns
  // false.
  mListing.reset();
  if (!folder) return false;
  std::error_code error;
  auto listing = std::make_unique<Listing>();
  // An empty string lists the current directory.
  listing->it = fs::directory_iterator(*folder ? fs::path(folder) : fs::path("."), error);
  if (error) return false;
  mListing = std::move(listing);
  return true;
}

bool TDirectoryIterator::Next(TString& name, bool* isFolder) {
  while (mListing) {
    std::error_code error;
    if (mListing->it == fs::directory_iterator()) {
      // Releasing the listing makes later calls return false straight away until Open is called
      // again.
      mListing.reset();
      return false;
    }
    // A copy is needed because the iterator moves on before the entry is used up, and a reference
    // into it would not survive that.
    const fs::directory_entry entry = *mListing->it;
    // Symbolic links are followed, so a link to a folder counts as a folder. An entry that can't
    // be examined counts as a file.
    const bool folder = entry.is_directory(error);
    const std::string leaf = entry.path().filename().string();
    mListing->it.increment(error);
    // When advancing fails, the entry already read is still handed out and the following call
    // reports the end.
    if (error) mListing->it = fs::directory_iterator();
    if (leaf == "." || leaf == "..") continue;
    // Skipped folders leave name unchanged, and the loop goes on to the next entry.
    if (folder && !isFolder) continue;
    name = TString(leaf.c_str());
    if (isFolder) *isFolder = folder;
    return true;
  }
  return false;
}
