/*
 * Keeps score tables per game mode and medals and accounts per player in memory, writes them to
 * one enciphered, checksummed file, and exchanges them with a hiscore service. The current player
 * and mode set through SetParameter decide which table, medals and account the other calls work
 * on. A request goes out through the client library when one is loaded, else over HTTP, and
 * records its kind; PollRequest is then called until it stops returning 1 and uses that kind to
 * choose how the reply is read. Changes to scores, medals or accounts end in Save, which rewrites
 * the whole file.
 */
#include "engine/services/hiscores/hiscores.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/cipher.h"
#include "engine/core/log.h"
#include "engine/core/player_data.h"
#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/folders.h"
#include "engine/services/hiscores/hiscore_library.h"
#include "engine/services/http/simple_http.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/sys/posix/fs.h"
#include "engine/sys/posix/library.h"

namespace {

constexpr const char* kFileName = "user:hiscore.dat";
// The name a player looks for in the data folder.
constexpr const char* kFileLeaf = "hiscore.dat";
// A plain relative name opened with ifstream, so it is looked up in the working directory and not
// through the "user:" or "::" prefixes of the engine's file names.
constexpr const char* kServerFileName = "hiscoreserver.txt";
constexpr const char* kMessagesFile = "::hiscore.xml";
constexpr const char* kServerPath = "/go/hiscore";
constexpr const char* kSettingHiscoreHost = "hiscorehost";
constexpr const char* kXmlHeader = "<?xml version=\"1.0\"?>\n";
constexpr const char* kConnectError = "Unable to connect to server. Please try again later.";
constexpr int kMaxKeptAside = 1000;
// The four checksum bytes take eight once enciphered; BuildImage appends them and ReadImage splits
// them off by this size, so both must agree on it.
constexpr std::size_t kTrailerSize = 8;
constexpr std::size_t kServerLineMax = 511;

// Compares the counted lengths and then the bytes, so a zero byte inside a text does not end the
// comparison early.
bool SameBytes(const TString& a, const TString& b) {
  return std::string_view(a.CStr(), a.Length()) == std::string_view(b.CStr(), b.Length());
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// A URL that the HTTP client will fetch: http or https, no blanks or
// control bytes.
bool IsFetchableUrl(const std::string& url) {
  if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) return false;
  // The bytes are read unsigned, so those from 0x80 up pass; as signed chars they would be
  // negative and fall below 0x21. The loop covers the whole URL, so a single blank anywhere
  // refuses it.
  for (unsigned char c : url)
    if (c < 0x21 || c == 0x7F) return false;
  return true;
}

// A host name with an optional port: letters, digits, ".", "-", ":" and the
// brackets of an IPv6 address.
bool IsHostName(const TString& host) {
  if (host.IsEmpty()) return false;
  for (unsigned i = 0; i < host.Length(); ++i) {
    const auto c = static_cast<unsigned char>(host.CharAt(i));
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return false;
  }
  return true;
}

// Serialises the element and puts inserted text right before its closing tag.
TString WriteWithInsertion(TXmlNode& node, const TString& inserted) {
  // The inserted text goes in unescaped, so it must already be well-formed XML;
  // BuildMedalSubmitXml escapes its values for that reason.
  TString text = node.WriteToString();
  if (inserted.IsEmpty()) return text;
  const TString closing = TString("</") + node.GetName() + ">";
  // Searching from the end finds the closing tag of the element itself, even if a child of the
  // same name closes earlier. The tag is cut off, then added again behind the insertion.
  const int at = text.Find(closing, 4 /* backwards */);
  if (at < 0) return text;
  text.Erase(at);
  text += inserted;
  text += closing;
  return text;
}

// Writes the lowest byte first whatever the machine's own byte order, so a file can move between
// machines: 0x11223344 becomes 44 33 22 11. GetLe32 is the exact reverse.
void PutLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLe32(const std::uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
  // 24 would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

// Passes bytes 1 to 0xBF and refuses zero and everything from 0xC0 up. Each multi-byte UTF-8
// character starts with a byte in the refused range, so valid UTF-8 passes only when it is plain
// ASCII, though a stray continuation byte passes too. A negative length means zero-terminated
// text; null fails and an empty text passes.
bool IsAsciiText(const char* text, int length) {
  if (!text) return false;
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c >= 0xC0) return false;
  }
  return true;
}

// XORs the data into four bytes in turn and reads them as a little-endian number. Bytes 01 02 03
// 04 05 fold to 04 02 03 04, since the fifth meets the first (01 xor 05 = 04), giving 0x04030204.
// No data gives 0.
std::uint32_t XorFold(const std::uint8_t* data, std::size_t size) {
  std::uint8_t folded[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < size; ++i) folded[i % 4] ^= data[i];
  return GetLe32(folded);
}

// ---------------------------------------------------------------------------
// The client library

struct TLkHiscores::Library {
  // Must stay open as long as the function pointers below are in use, because they point into the
  // loaded library.
  sys::TLibrary file;
  void* handle = nullptr;
  THiscoreCreateLocalServer create = nullptr;
  THiscoreSetServerInfo setServerInfo = nullptr;
  THiscoreLoadServerDefFile loadServerDefFile = nullptr;
  THiscoreRequestCategoryInformation requestCategories = nullptr;
  THiscoreRequestScores requestScores = nullptr;
  THiscoreSubmitScore submitScore = nullptr;
  THiscoreSubmitMedals submitMedals = nullptr;
  THiscoreGetStatus getStatus = nullptr;
  THiscoreGetContents getContents = nullptr;
  THiscoreFreeLocalServer freeServer = nullptr;

  ~Library() {
    // The server is freed before the file is closed, since freeServer is itself code in that file.
    // The handle is null when loading stopped before create was called, and then there is nothing
    // to free.
    if (handle && freeServer) freeServer(handle);
    file.Close();
  }
};

// Drops the library in use, then builds the new one in a local object that reaches library_ only
// at the very end. Each early return therefore leaves library_ empty, which is what makes the
// request methods use HTTP. An empty folder means the install folder itself.
bool TLkHiscores::LoadServerLibrary(const TString& folder) {
  library_.reset();
  const TString install = GetExecutableFolder();
  const std::string installReal = install.IsEmpty() ? std::string() : sys::CanonicalPath(install.CStr());
  if (installReal.empty()) return false;
  std::string dir = installReal;
  if (!folder.IsEmpty()) {
    // The folder must be absolute and, once made canonical, be the install folder or lie below it.
    // The slash added in the comparison keeps out siblings with the same beginning: for
    // "/opt/game", "/opt/game/lib" passes, but "/opt/game2" differs where the slash is expected.
    dir = sys::CanonicalPath(folder.CStr());
    if (folder.CharAt(0) != '/' || dir.empty() ||
        (dir != installReal && dir.compare(0, installReal.size() + 1, installReal + "/") != 0)) {
      LogPrintf("hiscores: the client library is only loaded from the install folder, not from %s", folder);
      return false;
    }
  }
  // The library is optional, so its absence is not logged; a file that is present but unusable is.
  if (!sys::PathExists((dir + "/" + kHiscoreLibraryName).c_str())) return false;

  auto library = std::make_unique<Library>();
  std::string error;
  if (!library->file.Open(dir, kHiscoreLibraryName, &error)) {
    LogPrintf("hiscores: %s was not loaded (%s); the hiscore service is reached over HTTP",
              kHiscoreLibraryName, error);
    return false;
  }
  const sys::TLibrary& file = library->file;
  library->create = file.FindFunction<THiscoreCreateLocalServer>("HiscoreServer_CreateLocalServer");
  library->setServerInfo = file.FindFunction<THiscoreSetServerInfo>("HiscoreServer_SetServerInfo");
  library->loadServerDefFile =
      file.FindFunction<THiscoreLoadServerDefFile>("HiscoreServer_LoadServerDefFile");
  library->requestCategories =
      file.FindFunction<THiscoreRequestCategoryInformation>("HiscoreServer_RequestCategoryInformation");
  library->requestScores = file.FindFunction<THiscoreRequestScores>("HiscoreServer_RequestScores");
  library->submitScore = file.FindFunction<THiscoreSubmitScore>("HiscoreServer_SubmitScore");
  library->submitMedals = file.FindFunction<THiscoreSubmitMedals>("HiscoreServer_SubmitMedals");
  library->getStatus = file.FindFunction<THiscoreGetStatus>("HiscoreServer_GetStatus");
  library->getContents = file.FindFunction<THiscoreGetContents>("HiscoreServer_GetContents");
  library->freeServer = file.FindFunction<THiscoreFreeLocalServer>("HiscoreServer_FreeLocalServer");
  // Two exports are left out of this list, SetServerInfo and LoadServerDefFile: they are optional
  // and tested for null before their calls below. The other eight are called elsewhere without a
  // test, so a missing one must rule out the library here.
  const struct {
    const char* name;
    bool present;
  } required[] = {
      {"HiscoreServer_CreateLocalServer", library->create != nullptr},
      {"HiscoreServer_RequestCategoryInformation", library->requestCategories != nullptr},
      {"HiscoreServer_RequestScores", library->requestScores != nullptr},
      {"HiscoreServer_SubmitScore", library->submitScore != nullptr},
      {"HiscoreServer_SubmitMedals", library->submitMedals != nullptr},
      {"HiscoreServer_GetStatus", library->getStatus != nullptr},
      {"HiscoreServer_GetContents", library->getContents != nullptr},
      {"HiscoreServer_FreeLocalServer", library->freeServer != nullptr},
  };
  for (const auto& export_ : required) {
    if (!export_.present) {
      LogPrintf("hiscores: %s lacks %s and is not used; the hiscore service is reached over HTTP",
                kHiscoreLibraryName, export_.name);
      library->freeServer = nullptr;  // nothing was created
      return false;
    }
  }
  library->handle = library->create();

  // With a game handle in the settings the server is described from them; without one it is told
  // to load its own definition file.
  const TString handle = GetConfig(kSettingGameHandle, TString());
  if (!handle.IsEmpty()) {
    std::vector<TString> modes, medals;
    // Numbering starts at 1 and stops at the first empty value, so a gap hides what follows it:
    // with names 1, 2 and 4 set, only 1 and 2 are passed. The medal loop works alike.
    for (int i = 1;; ++i) {
      TString value = GetConfig(TString::Format("%s%d", kSettingGameModeName, i), TString());
      if (value.IsEmpty()) break;
      modes.push_back(value);
    }
    for (int i = 1;; ++i) {
      TString value = GetConfig(TString::Format("%s%d", kSettingGameMedalName, i), TString());
      if (value.IsEmpty()) break;
      medals.push_back(value);
    }
    if (!modes.empty() && library->setServerInfo) {
      // These hold pointers into the strings of modes and medals. They are taken after both lists
      // are complete, because a later push_back could move the strings and leave the pointers
      // dangling.
      std::vector<const char*> modeTexts, medalTexts;
      for (const TString& m : modes) modeTexts.push_back(m.CStr());
      for (const TString& m : medals) medalTexts.push_back(m.CStr());
      library->setServerInfo(library->handle, handle.CStr(), cipherKey_.CStr(), modeTexts.data(),
                             static_cast<int>(modeTexts.size()), medalTexts.data(),
                             static_cast<int>(medalTexts.size()));
    }
  } else if (library->loadServerDefFile) {
    library->loadServerDefFile(library->handle);
  }
  // Published last, when the exports are checked and the server has its information; from here on
  // requests go through the library.
  library_ = std::move(library);
  return true;
}

// ---------------------------------------------------------------------------
// Construction

TLkHiscores::TLkHiscores(bool saveEnabled) : saveEnabled_(saveEnabled) {
  // The key comes first: the cipher is built from it, Load deciphers the saved file with that
  // cipher, and LoadServerLibrary passes the key on to the library.
  cipherKey_ = GetEncryptionKeyFor("the high scores");
  cipher_ = std::make_unique<TCipher>(cipherKey_);
  client_ = std::make_unique<TSimpleHttp>();
  // A reply holds at most a table of kHiscoreTableMax entries: anything far
  // longer is refused before it reaches the main thread.
  client_->SetReplyCap(kHiscoreReplyCap);

  const TString host = GetConfig(kSettingHiscoreHost, TString());
  if (IsHostName(host)) {
    serverUrl_ = TString("https://") + host + kServerPath;
  } else if (!host.IsEmpty()) {
    LogPrintf("hiscores: the setting %s is not a host name; no hiscore server is set", kSettingHiscoreHost);
  }
  // The game's name stands in when no handle is set. LoadServerLibrary reads the setting itself
  // and does not use this fallback, so the library gets no server information from the name.
  gameHandle_ = GetConfig(kSettingGameHandle, TString());
  if (gameHandle_.IsEmpty()) gameHandle_ = GetConfig(kSettingGameName, TString());
  version_ = GetConfig(kSettingVersion, TString());

  // Load relies on the cipher made above. ReadServerFile must follow the host setting, because a
  // valid URL in its file replaces the one built from that setting.
  Load();
  LoadServerLibrary(TString());
  LoadMessages();
  ReadServerFile();
}

// Defined here and not in the class because Library is complete only in this file, and destroying
// library_ needs its destructor.
TLkHiscores::~TLkHiscores() = default;

// Both values are reset first, so a missing file or root leaves the language open to SetParameter
// and the failure text at its built-in default. A language given in the file is locked, and later
// SetParameter calls for it have no effect.
void TLkHiscores::LoadMessages() {
  languageLocked_ = false;
  defaultError_ = TString();
  TXmlNode document;
  document.ParseFile(kMessagesFile);
  const TXmlNode* root = document.FindChild("hiscore");
  if (!root) return;
  if (const TXmlNode* language = root->FindChild("language")) {
    language_ = language->GetValue();
    languageLocked_ = true;
  }
  if (const TXmlNode* error = root->FindChild("defaulterror")) defaultError_ = error->GetValue();
}

void TLkHiscores::ReadServerFile() {
  std::ifstream in(kServerFileName, std::ios::binary);
  if (!in) return;
  // One bounded read replaces a line-by-line one: at most 511 bytes are taken, cut to the count
  // really read and then at the first CR or LF. Without a line break the whole piece counts as the
  // line, and a longer line is cut at the bound.
  std::string line(kServerLineMax, '\0');
  in.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<std::size_t>(in.gcount()));
  line = line.substr(0, line.find_first_of("\r\n"));
  if (!IsFetchableUrl(line)) {
    LogPrintf("hiscores: %s does not hold an http or https URL on its first line; it is ignored",
              kServerFileName);
    return;
  }
  // Used whole, with no path appended, unlike the host setting; the file must therefore name the
  // full address of the service.
  serverUrl_ = TString(std::string_view(line));
}

// Kind 0 is the language, 1 the player and 2 the game mode; other kinds are ignored. Set player
// and mode before logging scores or medals, since those are filed under whatever is current at
// that moment.
void TLkHiscores::SetParameter(int kind, const TString& text) {
  switch (kind) {
    case 0:
      if (!languageLocked_) language_ = text;
      break;
    case 1:
      playerName_ = text;
      // The account belongs to the previous player. Left in place, it would go out as the user
      // name of the new player's next score request.
      accountName_ = TString();
      break;
    case 2: gameMode_ = text; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Local tables and medals

THiscoreTable* TLkHiscores::CurrentTable() {
  // A lookup that adds nothing: indexing the map instead would leave an empty table behind for a
  // mode that was merely asked about. Null means the mode has no scores yet.
  auto found = tables_.find(gameMode_);
  return found == tables_.end() ? nullptr : &found->second;
}

const THiscoreTable* TLkHiscores::CurrentTable() const {
  auto found = tables_.find(gameMode_);
  return found == tables_.end() ? nullptr : &found->second;
}

void TLkHiscores::LogScore(int score, bool onePerPlayer, const TString& gameData) {
  AddScore(score, onePerPlayer, gameData, TString());
}

// Files a score for the current player in the current mode's table, which stays ordered from best
// to worst and holds at most kHiscoreTableMax entries. GetPlayerScore and SubmitScore depend on
// that order: they take the first entry with the player's name as the best.
void TLkHiscores::AddScore(int score, bool onePerPlayer, const TString& gameData, const TString& serverData) {
  THiscoreEntry entry;
  entry.score = score;
  entry.name = playerName_;
  entry.gameData = gameData;
  entry.serverData = serverData;
  entry.version = version_;
  entry.anonymous = true;
  // The guid goes out with a submitted score and comes back in the server's table, which lets
  // GetPlayerScore recognise an entry as this player's own.
  entry.guid = NewGuidString();

  THiscoreTable* table = CurrentTable();
  if (!table) {
    entry.rank = 1;
    THiscoreTable created;
    created.name = gameMode_;
    created.entries.push_back(entry);
    tables_[gameMode_] = std::move(created);
    Save();
    return;
  }
  std::vector<THiscoreEntry>& entries = table->entries;
  if (onePerPlayer) {
    auto mine = std::find_if(entries.begin(), entries.end(),
                             [&](const THiscoreEntry& e) { return e.name == playerName_; });
    if (mine != entries.end()) {
      // An equal score does not replace the old entry, which keeps its guid and data. The table is
      // still saved, though nothing in it changed.
      if (mine->score >= score) {
        Save();
        return;
      }
      // The better score takes over the guid of the entry it replaces, so it continues that entry
      // instead of counting as a new one.
      entry.guid = mine->guid;
      entries.erase(mine);
    }
  }
  // Behind every entry with an equal or better score.
  auto place =
      std::find_if(entries.begin(), entries.end(), [&](const THiscoreEntry& e) { return e.score < score; });
  // Inserting before the first lower score puts a tie behind the earlier entry: a new 80 in 90,
  // 80, 70 goes third. If no score is lower, place is the end.
  entries.insert(place, entry);
  // Cuts from the worst end, which can drop the entry just inserted when the table was already
  // full of equal or better scores.
  if (entries.size() > static_cast<std::size_t>(kHiscoreTableMax)) entries.resize(kHiscoreTableMax);
  // Equal scores share a rank and the next lower one skips ahead: 90, 80, 80, 70 get 1, 2, 2, 4.
  // The loop must run forwards, as a tie copies the rank just given to its predecessor.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].rank =
        i > 0 && entries[i].score == entries[i - 1].score ? entries[i - 1].rank : static_cast<int>(i) + 1;
  }
  Save();
}

// A "game" medal is earned once per player, a "type" medal once per player and mode; earning it
// again changes nothing and saves nothing. The mode is recorded for both sorts, but takes part in
// the comparison only for "type".
void TLkHiscores::AddMedal(const TString& name, bool perMode, const TString& gameData) {
  std::vector<THiscoreMedal>& list = medals_[playerName_];
  const TString per = perMode ? "type" : "game";
  for (const THiscoreMedal& medal : list) {
    if (medal.name == name && medal.per == per && (!perMode || medal.mode == gameMode_)) return;
  }
  THiscoreMedal medal;
  medal.name = name;
  medal.per = per;
  medal.mode = gameMode_;
  medal.gameData = gameData;
  list.push_back(medal);
  Save();
}

// The length counts the closing zero, so at most length - 1 bytes are copied. With a null buffer
// or no room at all the buffer is left untouched.
void TLkHiscores::CopyText(const TString& text, char* buffer, int length) const {
  if (!buffer || length <= 0) return;
  std::size_t n = std::min<std::size_t>(text.Length(), static_cast<std::size_t>(length - 1));
  // A text cut short ends before the character the cut falls in, never
  // inside it.
  if (n < text.Length())
    while (n > 0 && (static_cast<unsigned char>(text.CStr()[n]) & 0xC0) == 0x80) --n;
  // Example: "ab" followed by the two-byte character C3 A9, with length 4, gives n = 3. The first
  // byte left out is A9, a continuation byte, so n steps back to 2 and "ab" is copied without half
  // a character.
  std::memcpy(buffer, text.CStr(), n);
  buffer[n] = 0;
}

int TLkHiscores::GetNumScores(bool local) const {
  if (!local) return static_cast<int>(serverScores_.size());
  const THiscoreTable* table = CurrentTable();
  return table ? static_cast<int>(table->entries.size()) : 0;
}

// The index starts at 0, in table order. Null outputs are skipped, and when the result is false
// none of the outputs has been written, so the caller's old values remain.
bool TLkHiscores::GetScore(bool local, int index, int* rank, char* name, int nameLength, bool* anonymous,
                           int* score, char* gameData, int gameDataLength) const {
  const std::vector<THiscoreEntry>* entries = nullptr;
  if (local) {
    if (const THiscoreTable* table = CurrentTable()) entries = &table->entries;
  } else if (haveServerScores_) {
    entries = &serverScores_;
  }
  if (!entries || index < 0 || index >= static_cast<int>(entries->size())) return false;
  const THiscoreEntry& entry = (*entries)[static_cast<std::size_t>(index)];
  if (rank) *rank = entry.rank;
  CopyText(entry.name, name, nameLength);
  if (anonymous) *anonymous = entry.anonymous;
  if (score) *score = entry.score;
  CopyText(entry.gameData, gameData, gameDataLength);
  return true;
}

// Kind 0 finds the player's best local score not yet submitted, kind 2 the best local score of
// either sort, and kind 1 the player's entry in the last server table. Other kinds find nothing.
// The outputs are written only on success.
bool TLkHiscores::GetPlayerScore(int kind, int* score, int* rank, char* gameData, int gameDataLength) const {
  const THiscoreEntry* found = nullptr;
  if (kind == 0 || kind == 2) {
    if (const THiscoreTable* table = CurrentTable()) {
      for (const THiscoreEntry& entry : table->entries) {
        if (entry.name == playerName_ && (kind == 2 || !entry.submitted)) {
          found = &entry;
          break;
        }
      }
    }
  } else if (kind == 1) {
    if (!haveServerScores_) return false;
    // ParseScores notes the row the server itself marked as the account's; the search by name
    // below is needed only when no row was marked.
    if (accountEntryIndex_ >= 0 && accountEntryIndex_ < static_cast<int>(serverScores_.size())) {
      found = &serverScores_[static_cast<std::size_t>(accountEntryIndex_)];
    } else {
      // The name to look for is the saved account's, else the one used in the latest submission,
      // else the player's own.
      TString account = playerName_;
      auto saved = accounts_.find(playerName_);
      if (saved != accounts_.end())
        account = saved->second.name;
      else if (!accountName_.IsEmpty())
        account = accountName_;
      const THiscoreTable* table = CurrentTable();
      for (const THiscoreEntry& server : serverScores_) {
        if (found) break;
        // A matching name is not enough, since another player may use it: the entry must also
        // carry the guid of a score in the local table. Without a local table nothing can match.
        if (server.name != account || !table) continue;
        for (const THiscoreEntry& local : table->entries) {
          if (local.guid == server.guid) {
            found = &server;
            break;
          }
          // Local scores fall from row to row, so once one lies below the server's score the rest
          // do too and the search can stop. For a server score of 70 and local scores 90, 80, 60,
          // 50 it ends at 60.
          if (local.score < server.score) break;
        }
      }
    }
  }
  if (!found) return false;
  if (score) *score = found->score;
  if (rank) *rank = found->rank;
  CopyText(found->gameData, gameData, gameDataLength);
  return true;
}

int TLkHiscores::GetNumEarnedMedals() const {
  auto list = medals_.find(playerName_);
  return list == medals_.end() ? 0 : static_cast<int>(list->second.size());
}

int TLkHiscores::GetNumMedalsToSubmit() const {
  auto list = medals_.find(playerName_);
  if (list == medals_.end()) return 0;
  return static_cast<int>(std::count_if(list->second.begin(), list->second.end(),
                                        [](const THiscoreMedal& m) { return !m.submitted; }));
}

bool TLkHiscores::GetMedal(int index, TString* name, bool* perMode, TString* mode, TString* gameData) const {
  auto list = medals_.find(playerName_);
  if (list == medals_.end() || index < 0 || index >= static_cast<int>(list->second.size())) return false;
  const THiscoreMedal& medal = list->second[static_cast<std::size_t>(index)];
  if (name) *name = medal.name;
  // Anything other than "game" counts as per mode, including an unfamiliar type read from the
  // file.
  if (perMode) *perMode = medal.per != TString("game");
  if (mode) *mode = medal.mode;
  if (gameData) *gameData = medal.gameData;
  return true;
}

bool TLkHiscores::GetSavedAccount(TString* name, TString* password) const {
  auto found = accounts_.find(playerName_);
  if (found == accounts_.end()) return false;
  if (name) *name = found->second.name;
  if (password) *password = found->second.password;
  return true;
}

// ---------------------------------------------------------------------------
// The file

std::vector<std::uint8_t> TLkHiscores::BuildImage() const {
  // The file is a run of top-level elements without a common root, which is how ReadImage walks
  // it. An attribute added here must also be read there, or the next load and save loses it.
  TString text = kXmlHeader;
  for (const auto& [player, account] : accounts_) {
    TXmlNode user("user");
    user.SetAttribute("player", account.player);
    user.SetAttribute("name", account.name);
    user.SetAttribute("pass", account.password);
    text += user.WriteToString();
  }
  for (const auto& [mode, table] : tables_) {
    TXmlNode score("score");
    score.SetAttribute("name", table.name);
    for (const THiscoreEntry& entry : table.entries) {
      TXmlNode* row = score.AddChild("row");
      row->SetAttributeInt("rank", entry.rank);
      row->SetAttributeInt("score", entry.score);
      row->SetAttributeInt("submit", entry.submitted ? 1 : 0);
      if (!entry.guid.IsEmpty()) row->SetAttribute("guid", entry.guid);
      if (!entry.name.IsEmpty()) row->SetAttribute("name", entry.name);
      if (!entry.gameData.IsEmpty()) row->SetAttribute("gameData", entry.gameData);
      if (!entry.serverData.IsEmpty()) row->SetAttribute("serverData", entry.serverData);
      if (!entry.version.IsEmpty()) row->SetAttribute("version", entry.version);
    }
    text += score.WriteToString();
  }
  for (const auto& [player, list] : medals_) {
    TXmlNode medals("medals");
    medals.SetAttribute("user", player);
    for (const THiscoreMedal& medal : list) {
      TXmlNode* child = medals.AddChild("medal");
      child->SetAttribute("medalname", medal.name);
      child->SetAttribute("type", medal.per);
      child->SetAttribute("mode", medal.mode);
      child->SetAttribute("gameData", medal.gameData);
      child->SetAttributeInt("submit", medal.submitted ? 1 : 0);
    }
    text += medals.WriteToString();
  }

  const int plainLength = static_cast<int>(text.Length()) + 1;  // with its zero
  // Called twice: without an output buffer Encrypt returns the size needed, then the second call
  // fills a buffer of just that size.
  const int bodySize = cipher_->Encrypt(text.CStr(), plainLength, nullptr, 0, false);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(bodySize));
  cipher_->Encrypt(text.CStr(), plainLength, image.data(), bodySize, false);
  std::uint8_t sum[4];
  // The sum is taken over the enciphered bytes, not the text, so ReadImage can reject a damaged
  // file before it deciphers the body.
  PutLe32(sum, XorFold(image.data(), image.size()));
  std::uint8_t trailer[kTrailerSize];
  cipher_->Encrypt(sum, 4, trailer, sizeof trailer, false);
  image.insert(image.end(), trailer, trailer + sizeof trailer);
  return image;
}

// Checks the trailer, deciphers the body and parses it into local maps that replace the members
// only at the end, so a false result leaves the present data as it was. Data no longer than the
// trailer counts as empty, not as damaged.
bool TLkHiscores::ReadImage(const std::uint8_t* data, std::size_t size) {
  if (!data || size <= kTrailerSize) return true;  // too short to be a file: nothing to load
  const std::size_t bodySize = size - kTrailerSize;
  std::uint8_t sum[kTrailerSize];
  const int sumSize = cipher_->Decrypt(data + bodySize, static_cast<int>(kTrailerSize), nullptr, 0, false);
  // The order of the tests matters: the size must be known to lie between 4 and 8 before the
  // second call writes into the 8-byte buffer, and GetLe32 needs at least four deciphered bytes.
  if (sumSize < 4 || sumSize > static_cast<int>(kTrailerSize) ||
      cipher_->Decrypt(data + bodySize, static_cast<int>(kTrailerSize), sum, sumSize, false) != 0 ||
      GetLe32(sum) != XorFold(data, bodySize)) {
    LogPrintf("HiScores: Checksum did not match! Ignoring saved score data.");
    return false;
  }
  // The cipher's lengths are ints, so the size is tested before the casts below narrow it. A body
  // that is not a multiple of 8 is refused as well.
  if (bodySize % 8 != 0 || bodySize > static_cast<std::size_t>(INT32_MAX)) {
    LogPrintf("hiscores: the score data does not decipher");
    return false;
  }
  const int plainSize = cipher_->Decrypt(data, static_cast<int>(bodySize), nullptr, 0, false);
  // The extra zero byte ends the text for ParseString even when the deciphered data brings no zero
  // of its own.
  std::vector<char> plain(static_cast<std::size_t>(plainSize) + 1, 0);
  if (plainSize <= 0 ||
      cipher_->Decrypt(data, static_cast<int>(bodySize), plain.data(), plainSize, false) != 0) {
    LogPrintf("hiscores: the score data does not decipher");
    return false;
  }

  TXmlNode document;
  document.ParseString(plain.data());  // up to its zero
  std::map<TString, THiscoreTable, TStringLess> tables;
  std::map<TString, std::vector<THiscoreMedal>, TStringLess> medals;
  std::map<TString, THiscoreAccount, TStringLess> accounts;
  TString name;
  TXmlNode* element = nullptr;
  document.ResetChildIterator();
  while (document.NextChild(name, element)) {
    if (name == TString("user")) {
      THiscoreAccount account;
      account.player = element->GetAttribute("player");
      account.name = element->GetAttribute("name");
      account.password = element->GetAttribute("pass");
      // Keyed by player, so a second element for the same player replaces the first.
      accounts[account.player] = account;
    } else if (name == TString("score")) {
      THiscoreTable table;
      table.name = element->GetAttribute("name");
      TString childName;
      TXmlNode* row = nullptr;
      element->ResetChildIterator();
      while (element->NextChild(childName, row)) {
        if (childName != TString("row")) continue;
        THiscoreEntry entry;
        entry.rank = row->GetAttribute("rank").ToInt();
        entry.score = row->GetAttribute("score").ToInt();
        entry.submitted = row->GetAttribute("submit").ToInt() >= 1;
        entry.guid = row->GetAttribute("guid");
        entry.name = row->GetAttribute("name");
        entry.gameData = row->GetAttribute("gameData");
        entry.serverData = row->GetAttribute("serverData");
        entry.version = row->GetAttribute("version");
        // Not stored in the file; AddScore gives local entries the same value.
        entry.anonymous = true;
        table.entries.push_back(entry);
      }
      // Tables without rows are dropped, so a loaded table has at least one entry. The key is read
      // before the assignment moves the table's contents, because std::move by itself moves
      // nothing.
      if (!table.entries.empty()) tables[table.name] = std::move(table);
    } else if (name == TString("medals")) {
      const TString user = element->GetAttribute("user");
      if (user.IsEmpty()) continue;
      std::vector<THiscoreMedal>& list = medals[user];
      // A second element for the same user replaces the first one's medals instead of adding to
      // them.
      list.clear();
      TString childName;
      TXmlNode* child = nullptr;
      element->ResetChildIterator();
      while (element->NextChild(childName, child)) {
        if (childName != TString("medal")) continue;
        THiscoreMedal medal;
        medal.name = child->GetAttribute("medalname");
        medal.per = child->GetAttribute("type");
        medal.mode = child->GetAttribute("mode");
        medal.gameData = child->GetAttribute("gameData");
        medal.submitted = child->GetAttribute("submit").ToInt() > 0;
        list.push_back(medal);
      }
    }
  }
  tables_ = std::move(tables);
  medals_ = std::move(medals);
  accounts_ = std::move(accounts);
  return true;
}

void TLkHiscores::Load() {
  tables_.clear();
  medals_.clear();
  accounts_.clear();
  // A file that is there but cannot be read (its permissions, another
  // owner, a folder in its place) is left alone and never written over.
  const TString path = ResolveFilePath(kFileName, false);
  // A path that is empty or begins with "@" or "&" is not treated as a file on disk, here and in
  // the two methods below that resolve the same name.
  const bool onDisk =
      !path.IsEmpty() && path.CharAt(0) != '@' && path.CharAt(0) != '&' && sys::PathExists(path.CStr());
  std::string why = onDisk ? sys::ReadFailure(path.CStr()) : std::string();
  std::string data;
  if (why.empty() && !FileReadAll(kFileName, data)) {
    // No file on disk and nothing read is the normal first run: the maps stay empty and saving
    // stays allowed.
    if (!onDisk) return;
    // The file layer gives only files that may be written as well: one that
    // can only be read is read directly.
    sys::MappedFile view;
    if (sys::MapFile(path.CStr(), view)) {
      data.assign(reinterpret_cast<const char*>(view.data), view.size);
      sys::UnmapFile(view);
    } else {
      why = "it cannot be mapped";
    }
  }
  if (!why.empty()) {
    // A non-empty reason makes Save refuse for the rest of the run, so the few scores of this
    // session cannot replace a file whose contents were never seen.
    noSaveReason_ = "the saved file there could not be read";
    LogPrintf(
        "hiscores: %s is there but could not be read (%s); it is left as it is and this run will not "
        "save over it",
        kFileName, why);
    ReportPlayerDataProblem(TPlayerDataProblem::kNotLoaded, TString(kFileLeaf));
    return;
  }
  if (data.size() <= kTrailerSize) return;
  if (!ReadImage(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())) {
    tables_.clear();
    medals_.clear();
    accounts_.clear();
    // Moving the file away frees its name, so later saves can start a new one while the damaged
    // bytes are kept.
    KeepDamagedFileAside("it fails its checksum or does not decipher");
  }
}

// Renames the file to the first free ".damaged-N": if 1 and 2 exist it becomes ".damaged-3". After
// success saving goes on under the old name; if no rename works, noSaveReason_ blocks saving so
// that the file is not overwritten.
void TLkHiscores::KeepDamagedFileAside(const char* reason) {
  const TString path = ResolveFilePath(kFileName, false);
  if (path.IsEmpty() || path.CharAt(0) == '@' || path.CharAt(0) == '&' || !sys::PathExists(path.CStr()))
    return;
  for (int n = 1; n <= kMaxKeptAside; ++n) {
    const TString suffix = TString::Format(".damaged-%d", n);
    const TString candidate = path + suffix;
    if (sys::PathExists(candidate.CStr())) continue;
    if (sys::RenameWithoutReplacing(path.CStr(), candidate.CStr())) {
      LogPrintf("hiscores: %s could not be read (%s); it was kept as %s%s", kFileName, reason, kFileName,
                suffix);
      ReportPlayerDataProblem(TPlayerDataProblem::kKeptAside, TString(kFileLeaf) + suffix);
      return;
    }
    // Tells two failures apart. If the candidate exists now, something created it after the check
    // above, and the next number is worth trying; if not, the rename failed for another reason and
    // further numbers are not tried.
    if (!sys::PathExists(candidate.CStr())) break;
  }
  noSaveReason_ = "the unreadable file there could not be kept aside";
  LogPrintf("hiscores: %s could not be read (%s) nor kept aside; it will not be overwritten", kFileName,
            reason);
  ReportPlayerDataProblem(TPlayerDataProblem::kNotLoaded, TString(kFileLeaf));
}

// Writes the whole state at once, so changes that a failed save missed are included in the next
// successful one. False means nothing was written; the data in memory stays usable either way.
bool TLkHiscores::Save() {
  if (!saveEnabled_) return false;
  const bool readOnly = IsPlayerDataReadOnly();
  if (!noSaveReason_.IsEmpty() || readOnly) {
    // Save runs after nearly each change, so the refusal is logged once per run and not at each
    // call.
    if (!refusalLogged_)
      LogPrintf("hiscores: %s not saved in this run: %s", kFileName,
                readOnly ? PlayerDataReadOnlyReason() : noSaveReason_);
    refusalLogged_ = true;
    return false;
  }
  const std::vector<std::uint8_t> image = BuildImage();
  const TString path = ResolveFilePath(kFileName, false);
  if (path.IsEmpty() || path.CharAt(0) == '@' || path.CharAt(0) == '&') {
    LogPrintf("hiscores: %s not saved: it cannot be written", kFileName);
    ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, TString(kFileLeaf));
    return false;
  }
  CreateFoldersForFile(path);
  std::string error;
  // The file holds account passwords, hence mode 0600: only its owner may read or write it.
  // Replacing it atomically means a failure part way leaves the old scores intact.
  if (!sys::ReplaceFileAtomically(path.CStr(), image.data(), image.size(), &error, 0600)) {
    LogPrintf("hiscores: %s not saved (%s); the previous file is unchanged", kFileName, error);
    ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, TString(kFileLeaf));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The exchange

TString TLkHiscores::Encipher(const TString& document) {
  // Unlike BuildImage, this leaves out the closing zero and passes true as the last argument. The
  // result is read up to its first zero, so it relies on that form of Encrypt giving output
  // without zero bytes.
  const int length = static_cast<int>(document.Length());
  const int needed = cipher_->Encrypt(document.CStr(), length, nullptr, 0, true);
  std::vector<char> out(static_cast<std::size_t>(needed) + 1, 0);
  cipher_->Encrypt(document.CStr(), length, out.data(), needed, true);
  return TString(out.data());
}

// Starts a request with the parameters that all actions share and sends nothing: the caller adds
// its own parameters and then sends. It also runs when the library does the sending, in which case
// the opened request simply is not sent.
void TLkHiscores::OpenRequest(const char* action) {
  client_->Open(serverUrl_, true);
  client_->AddParameter("lang", language_);
  client_->AddParameter("ver", "1.0");
  // The categories request names the action before the game, the others after.
  if (std::strcmp(action, "tables") == 0 || std::strcmp(action, "get") == 0) {
    client_->AddParameter("action", action);
    client_->AddParameter("game", gameHandle_);
  } else {
    client_->AddParameter("game", gameHandle_);
    client_->AddParameter("action", action);
  }
}

void TLkHiscores::SendRequest() {
  if (serverUrl_.IsEmpty()) {
    LogPrintf("hiscores: no hiscore server is set (setting \"%s\"); nothing was sent", kSettingHiscoreHost);
    return;  // the client holds no request, so polling reports the failure
  }
  client_->Send(1);
}

void TLkHiscores::RequestCategoryInformation() {
  OpenRequest("tables");
  if (library_)
    library_->requestCategories(library_->handle, gameHandle_.CStr());
  else
    SendRequest();
  // Tells PollRequest how to read the reply: 2 for the category list, 1 for scores, 0 for a
  // submission. Each request must set it, or its reply would be read as the previous kind.
  requestKind_ = 2;
}

bool TLkHiscores::GetCategoryName(int index, char* buffer, int length) const {
  if (!buffer || index < 0 || index >= static_cast<int>(categories_.size())) return false;
  CopyText(categories_[static_cast<std::size_t>(index)].name, buffer, length);
  return true;
}

// The index refers to the categories of the last list received, so that request has to be answered
// first. With an index outside it the table is left out, or passed to the library as null, and the
// request still goes out.
void* TLkHiscores::RequestScores(int categoryIndex) {
  OpenRequest("get");
  client_->AddParameter("type", gameMode_);
  const bool valid = categoryIndex >= 0 && categoryIndex < static_cast<int>(categories_.size());
  const TString table = valid ? categories_[static_cast<std::size_t>(categoryIndex)].table : TString();
  if (valid) client_->AddParameter("table", table);
  client_->AddIntParameter("numScores", kHiscoreTableMax);
  if (!accountName_.IsEmpty()) client_->AddParameter("username", accountName_);
  requestKind_ = 1;
  if (library_) {
    return library_->requestScores(library_->handle, gameHandle_.CStr(), gameMode_.CStr(),
                                   valid ? table.CStr() : nullptr,
                                   accountName_.IsEmpty() ? nullptr : accountName_.CStr());
  }
  // Without a server SendRequest just logs that; the null result matches a request that was never
  // sent, and PollRequest is left to report the failure.
  if (serverUrl_.IsEmpty()) {
    SendRequest();
    return nullptr;
  }
  return client_->Send(1);
}

// With remember set, stores or overwrites the current player's account; without it, forgets the
// account and saves only if there was one. Submissions call this before any reply arrives, so
// PollRequest removes the account again if the server rejects the login.
void TLkHiscores::RememberAccount(const TString& name, const TString& password, bool remember) {
  if (remember) {
    THiscoreAccount& account = accounts_[playerName_];
    account.player = playerName_;
    account.name = name;
    account.password = password;
  } else if (accounts_.erase(playerName_) == 0) {
    return;
  }
  Save();
}

// Builds one element per medal, including medals already marked submitted. Names and modes are
// escaped because the result is inserted into the document as it is. With withType the mode is
// added, but only for medals earned per mode.
TString TLkHiscores::BuildMedalSubmitXml(const std::vector<THiscoreMedal>& medals, bool withType) {
  TString out;
  for (const THiscoreMedal& medal : medals) {
    out += "<medal name=\"";
    out += XmlEscape(medal.name);
    out += "\" per=\"";
    out += XmlEscape(medal.per);
    out += "\"";
    if (withType && medal.per == TString("type")) {
      out += " type=\"";
      out += XmlEscape(medal.mode);
      out += "\"";
    }
    out += "/>";
  }
  return out;
}

bool TLkHiscores::Submit(const TString& name, const TString& password, bool remember, int what) {
  if (!IsAsciiText(name)) {
    LogPrintf("ERROR -------- ERROR -------- Invalid User name %s", name);
    return false;
  }
  // The bits of what add up: 1 is the score, 2 the medals, 3 both in one request. The score path
  // comes first and takes the medals along, so the branch below sees medals alone.
  if (what & 1) return SubmitScore(name, password, remember, (what & 2) != 0);
  if (what & 2) {
    auto list = medals_.find(playerName_);
    if (list == medals_.end() || list->second.empty()) return false;
    haveSubmittedTable_ = false;  // a medal submission marks no score entries
    // The player is noted at sending time, because another may be current when the reply arrives
    // and PollRequest marks these medals as submitted.
    pendingMedalsPlayer_ = playerName_;
    havePendingMedals_ = true;
    return SubmitMedals(BuildMedalSubmitXml(list->second, true), name, password, remember);
  }
  return false;
}

bool TLkHiscores::SubmitScore(const TString& name, const TString& password, bool remember, bool withMedals) {
  havePendingMedals_ = false;
  // The mode may change before the reply comes, so the table whose entries PollRequest has to mark
  // is remembered here.
  submittedTable_ = gameMode_;
  haveSubmittedTable_ = true;
  const THiscoreTable* table = CurrentTable();
  const THiscoreEntry* entry = nullptr;
  if (table) {
    for (const THiscoreEntry& e : table->entries) {
      if (e.name == playerName_) {
        entry = &e;
        break;
      }
    }
  }
  auto medalList = medals_.find(playerName_);
  const bool hasMedals = medalList != medals_.end() && !medalList->second.empty();
  // With no score to send, medals asked for as well still go out in a request of their own; with
  // neither, nothing is sent and the result is false.
  if (!entry) {
    if (withMedals && hasMedals) {
      pendingMedalsPlayer_ = playerName_;
      havePendingMedals_ = true;
      return SubmitMedals(BuildMedalSubmitXml(medalList->second, true), name, password, remember);
    }
    return false;
  }

  OpenRequest("submit");
  TXmlNode document("score");
  document.SetAttribute("guid", entry->guid);
  if (!name.IsEmpty()) document.SetAttribute("name", name);
  if (!password.IsEmpty()) document.SetAttribute("password", password);
  document.SetAttribute("type", gameMode_);
  if (!gameHandle_.IsEmpty()) document.SetAttribute("game", gameHandle_);
  document.SetAttributeInt("score", entry->score);
  if (!entry->gameData.IsEmpty()) document.SetAttribute("data", entry->gameData);
  if (!entry->version.IsEmpty()) document.SetAttribute("ver", entry->version);
  // Without a password the submission belongs to no account, and an empty name here keeps
  // "username" out of later score requests.
  accountName_ = password.IsEmpty() ? TString() : name;

  // The entry's server data goes into the document unescaped, followed by the medals. These are
  // added only when a password is given, since they are credited to an account.
  TString extra = entry->serverData;
  if (withMedals && !password.IsEmpty() && medalList != medals_.end()) {
    const TString medalXml = BuildMedalSubmitXml(medalList->second, false);
    if (!medalXml.IsEmpty()) {
      pendingMedalsPlayer_ = playerName_;
      havePendingMedals_ = true;
      extra += medalXml;
    }
  }
  const TString text = TString(kXmlHeader) + WriteWithInsertion(document, extra);
  // The HTTP service gets the document enciphered in a single parameter; the library gets the
  // separate values and the cipher key instead.
  client_->AddParameter("score", Encipher(text));
  if (library_) {
    library_->submitScore(library_->handle, gameHandle_.CStr(), gameMode_.CStr(), accountName_.CStr(),
                          password.CStr(), entry->guid.CStr(), entry->version.CStr(), entry->gameData.CStr(),
                          entry->score, cipherKey_.CStr(), extra.CStr());
  } else {
    SendRequest();
  }
  requestKind_ = 0;
  RememberAccount(name, password, remember);
  // True means the request was handed over, not that the score was accepted; that is known only
  // from PollRequest.
  return true;
}

bool TLkHiscores::SubmitMedals(const TString& medalElements, const TString& name, const TString& password,
                               bool remember) {
  if (!IsAsciiText(name)) {
    LogPrintf("ERROR -------- ERROR -------- Invalid User name %s", name);
    return false;
  }
  OpenRequest("medals");
  accountName_ = name;
  TXmlNode document("medals");
  document.SetAttribute("name", name);
  document.SetAttribute("password", password);
  if (!gameHandle_.IsEmpty()) document.SetAttribute("game", gameHandle_);
  const TString text = TString(kXmlHeader) + WriteWithInsertion(document, medalElements);
  client_->AddParameter("medals", Encipher(text));
  if (library_) {
    library_->submitMedals(library_->handle, gameHandle_.CStr(), gameMode_.CStr(), name.CStr(),
                           password.CStr(), medalElements.CStr(), cipherKey_.CStr());
  } else {
    SendRequest();
  }
  requestKind_ = 0;
  RememberAccount(name, password, remember);
  return true;
}

bool TLkHiscores::CheckReply(const char* text) {
  TXmlNode document;
  document.ParseString(text ? text : "");
  return CheckReply(document);
}

// False for a reply without the root element and for one holding a message or a protocol error.
// The message is cleared first, so message_ never carries over from an earlier reply, and an empty
// one makes PollRequest show the general failure text.
bool TLkHiscores::CheckReply(const TXmlNode& document) {
  message_ = TString();
  const TXmlNode* root = document.FindChild("hiscore");
  if (!root) {
    LogPrintf("HiScore XML parsing error!");
    return false;
  }
  bool ok = true;
  if (const TXmlNode* message = root->FindChild("message")) {
    message_ = message->GetValue();
    LogPrintf("HiScore User Message: %s", message_);
    ok = false;
  }
  if (const TXmlNode* error = root->FindChild("protocolError")) {
    const TString detail = error->GetValue();
    LogPrintf("HiScore Protocol Error: %s", detail);
    ok = false;
    // Protocol details are normally only logged; with the setting at "1" they replace the text
    // shown to the player.
    if (GetConfig("hiscoreverbose", TString()) == TString("1") && !detail.IsEmpty()) message_ = detail;
  }
  return ok;
}

bool TLkHiscores::ParseScores(const char* text) {
  // The old table is dropped before parsing, so after a failed reply there are no server scores
  // rather than outdated ones.
  serverScores_.clear();
  haveServerScores_ = false;
  accountEntryIndex_ = -1;
  TXmlNode document;
  document.ParseString(text ? text : "");
  // Called for its log lines and message_; its result is not used, because success here depends on
  // the scores element alone.
  CheckReply(document);
  TXmlNode* root = document.FindChild("hiscore");
  TXmlNode* scores = root ? root->FindChild("scores") : nullptr;
  if (!scores) {
    LogPrintf("HiScores parsed incorrectly");
    return false;
  }
  haveServerScores_ = true;
  TString name;
  TXmlNode* child = nullptr;
  scores->ResetChildIterator();
  while (scores->NextChild(name, child)) {
    if (name != TString("score")) continue;
    // Never more than the request asked for.
    if (serverScores_.size() >= static_cast<std::size_t>(kHiscoreTableMax)) {
      LogPrintf("HiScores: the reply holds more than the %d entries asked for; the rest are ignored",
                kHiscoreTableMax);
      break;
    }
    THiscoreEntry entry;
    entry.name = child->GetAttribute("name");
    entry.gameData = child->GetAttribute("data");
    entry.serverData = child->GetAttribute("serverData");
    entry.version = child->GetAttribute("ver");
    entry.guid = child->GetAttribute("guid");
    entry.anonymous = child->GetAttribute("anonymous") == TString("true");
    entry.score = child->GetAttribute("score").ToInt();
    entry.rank = child->GetAttribute("rank").ToInt();
    // Taken before the push, the list's size is the index this entry will get: the third entry
    // stores 2. The first marked row wins.
    if (accountEntryIndex_ < 0 && child->GetAttribute("account") == TString("true"))
      accountEntryIndex_ = static_cast<int>(serverScores_.size());
    serverScores_.push_back(entry);
  }
  return true;
}

bool TLkHiscores::ParseTables(const char* text) {
  // Emptied before parsing, so indexes handed out for an earlier list are no longer valid once a
  // new reply is read, even a failed one.
  categories_.clear();
  TXmlNode document;
  document.ParseString(text ? text : "");
  CheckReply(document);
  TXmlNode* root = document.FindChild("hiscore");
  TXmlNode* tables = root ? root->FindChild("tables") : nullptr;
  if (!tables) return false;
  TString name;
  TXmlNode* child = nullptr;
  tables->ResetChildIterator();
  while (tables->NextChild(name, child)) {
    if (name != TString("table")) continue;
    if (categories_.size() >= static_cast<std::size_t>(kHiscoreMaxCategories)) {
      LogPrintf("HiScores: the reply lists more than %d tables; the rest are ignored", kHiscoreMaxCategories);
      break;
    }
    categories_.push_back(THiscoreCategory{child->GetAttribute("table"), child->GetAttribute("name")});
  }
  return true;
}

TString TLkHiscores::FailureText() const {
  return defaultError_.IsEmpty() ? TString(kConnectError) : defaultError_;
}

// Returns 1 while the request is under way, 0 when its reply was read successfully and 2 on
// failure, with a text for the player in error. The inner status differs: there 0 is waiting, 1
// finished and 2 failed. scoreAccepted is written only after a successful submission.
int TLkHiscores::PollRequest(char* error, int errorLength, bool* scoreAccepted) {
  int status;
  if (library_) {
    const int raw = library_->getStatus(library_->handle);
    // Any library status other than 0 and 1 counts as a failure, which gives both transports the
    // same three values.
    status = raw == 0 ? 0 : raw == 1 ? 1 : 2;
  } else {
    status = client_->GetStatus();
    // A finished transfer can still carry an error page, so codes outside 200 to 299 become
    // failures before the body is parsed.
    if (status == 1 && (client_->GetHttpCode() < 200 || client_->GetHttpCode() > 299)) {
      LogPrintf("hiscores: the server answered with status %d", client_->GetHttpCode());
      status = 2;
    }
  }
  if (status == 0) return 1;
  if (status != 1) {
    CopyText(FailureText(), error, errorLength);
    return 2;
  }
  const char* reply = library_ ? library_->getContents(library_->handle) : client_->GetResponse();
  if (!reply) reply = "";
  lastReply_ = reply;
  // Captures by reference and reads message_ when called, so the texts assigned in the cases below
  // are the ones copied.
  auto copyPlayerText = [&] { CopyText(message_.IsEmpty() ? FailureText() : message_, error, errorLength); };

  switch (requestKind_) {
    case 1:
      if (ParseScores(reply)) return 0;
      if (std::strstr(reply, "Missing required parameter: type"))
        message_ = "Score request failed because game mode is not valid";
      else if (categories_.empty())
        message_ = "Score request failed because no category information has been received yet";
      copyPlayerText();
      return 2;
    case 2:
      if (ParseTables(reply)) return 0;
      copyPlayerText();
      return 2;
    case 0: {
      if (!CheckReply(reply)) {
        copyPlayerText();
        // The saved login was refused, so it is forgotten instead of being offered again. The file
        // is rewritten only if there was an account to remove.
        if (std::strstr(reply, "hiscore.error.invalidUsernameOrPassword") && accounts_.erase(playerName_) > 0)
          Save();
        return 2;
      }
      TXmlNode document;
      document.ParseString(reply);
      const TXmlNode* root = document.FindChild("hiscore");
      bool accepted = false;
      // The root is known to exist, because CheckReply has just found it in the same text. A reply
      // without a medals element is taken as the answer to a score submission.
      if (!root->FindChild("medals")) {
        if (haveSubmittedTable_) {
          auto table = tables_.find(submittedTable_);
          if (table != tables_.end()) {
            for (THiscoreEntry& entry : table->second.entries)
              if (SameBytes(entry.name, playerName_)) entry.submitted = true;
          }
          // Cleared so that polling the same finished request again neither marks the entries nor
          // writes the file a second time; the medals flag below does the same.
          haveSubmittedTable_ = false;
          Save();
        }
        accepted = root->FindChild("score") != nullptr;
      }
      if (scoreAccepted) *scoreAccepted = accepted;
      if (havePendingMedals_) {
        auto list = medals_.find(pendingMedalsPlayer_);
        // The whole list is marked, which fits BuildMedalSubmitXml sending all of the player's
        // medals and not just the new ones.
        if (list != medals_.end())
          for (THiscoreMedal& medal : list->second) medal.submitted = true;
        havePendingMedals_ = false;
        Save();
      }
      return 0;
    }
    default: return 0;
  }
}
