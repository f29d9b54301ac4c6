// TLkHiscores: local score tables, medals and remembered accounts, kept in
// the enciphered per-user file "user:hiscore.dat", and the exchange with the
// hiscore service (categories, server score lists, submissions).
//
// The file: an XML text ("<?xml ...?>" and top-level "user", "score" and
// "medals" elements) with its terminating zero, enciphered in binary mode
// with the user-data cipher, followed by an 8-byte trailer: the enciphered
// little-endian XorFold of the enciphered body. It is written after every
// change, through a temporary file renamed over the old one (mode 0600); a
// file that fails its checksum or does not decipher is kept aside as
// "hiscore.dat.damaged-N" and logged, and the object starts empty.
//
// The exchange: every request is a form POST to the server URL through the
// object's own TSimpleHttp, or goes to the hiscore client library when that
// is present. The server URL is "https://<setting hiscorehost>/go/hiscore",
// unless "hiscoreserver.txt" in the working folder holds an http(s) URL on
// its first line; without either no request leaves the machine and polling
// reports the failure text. One request at a time; PollRequest reads its
// outcome. Passwords, the cipher key and the enciphered documents are never
// logged. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"

class TCipher;
class TSimpleHttp;
class TXmlNode;
namespace sys {
class TLibrary;
}

struct THiscoreEntry {
  int rank = 0;
  int score = 0;
  TString name;
  TString gameData;
  TString serverData;
  TString version;
  bool anonymous = false;
  bool submitted = false;
  TString guid;
};

struct THiscoreTable {
  TString name;
  std::vector<THiscoreEntry> entries;  // rank order, at most kHiscoreTableMax
};

struct THiscoreMedal {
  TString name;
  TString per;  // "game" (once per game) or "type" (once per game mode)
  TString mode;
  TString gameData;
  bool submitted = false;
};

struct THiscoreAccount {
  TString player;
  TString name;
  TString password;
};

struct THiscoreCategory {
  TString table;
  TString name;
};

inline constexpr int kHiscoreTableMax = 500;
// The tables a service may list, and the longest reply it may send: a full
// table's entries at up to 256 bytes each (a real one holds about 130), so
// that reading a reply takes a few milliseconds of the main thread.
inline constexpr int kHiscoreMaxCategories = 64;
inline constexpr std::size_t kHiscoreReplyCap = (kHiscoreTableMax + 32) * std::size_t{256};

class TLkHiscores {
 public:
  // Reads the settings, loads the file, then looks for the client library,
  // "::hiscore.xml" and "hiscoreserver.txt".
  explicit TLkHiscores(bool saveEnabled);
  // Does not save.
  ~TLkHiscores();
  TLkHiscores(const TLkHiscores&) = delete;
  TLkHiscores& operator=(const TLkHiscores&) = delete;

  // 0: request language (unless "::hiscore.xml" fixed it); 1: player (also
  // forgets the account name of the last request); 2: game mode.
  void SetParameter(int kind, const TString& text);

  // Local tables and medals.
  void LogScore(int score, bool onePerPlayer, const TString& gameData);
  void AddScore(int score, bool onePerPlayer, const TString& gameData, const TString& serverData);
  void AddMedal(const TString& name, bool perMode, const TString& gameData);
  int GetNumScores(bool local) const;
  // Texts copied into a buffer too small for them are cut on a UTF-8
  // character boundary.
  bool GetScore(bool local, int index, int* rank, char* name, int nameLength, bool* anonymous, int* score,
                char* gameData, int gameDataLength) const;
  // kind 0: the player's best entry not yet submitted; 1: the player's entry
  // among the server scores; 2: the player's best entry.
  bool GetPlayerScore(int kind, int* score, int* rank, char* gameData, int gameDataLength) const;
  int GetNumEarnedMedals() const;
  int GetNumMedalsToSubmit() const;
  bool GetMedal(int index, TString* name, bool* perMode, TString* mode, TString* gameData) const;
  bool GetSavedAccount(TString* name, TString* password) const;

  // Writes the file (when saving is enabled); false when it was not written
  // (logged; the previous file stays as it was).
  bool Save();
  // Reads the file, replacing tables, medals and accounts.
  void Load();
  // The loader's core and the writer's output, without any file (tests and
  // fuzzing). ReadImage is false when the image is damaged.
  bool ReadImage(const std::uint8_t* data, std::size_t size);
  std::vector<std::uint8_t> BuildImage() const;

  // The exchange.
  void RequestCategoryInformation();
  int GetNumCategories() const { return static_cast<int>(categories_.size()); }
  bool GetCategoryName(int index, char* buffer, int length) const;
  void* RequestScores(int categoryIndex);
  // 1 pending, 0 done, 2 failed (error receives the text for the player).
  int PollRequest(char* error, int errorLength, bool* scoreAccepted);
  // what bit 0: the player's best score (bit 1 adds the medals); bit 1
  // alone: the medals.
  bool Submit(const TString& name, const TString& password, bool remember, int what);
  bool SubmitScore(const TString& name, const TString& password, bool remember, bool withMedals);
  bool SubmitMedals(const TString& medalElements, const TString& name, const TString& password,
                    bool remember);
  // One empty "medal" element per medal, values escaped.
  static TString BuildMedalSubmitXml(const std::vector<THiscoreMedal>& medals, bool withType);

  // Reply readers (also used by PollRequest).
  bool CheckReply(const char* text);
  bool CheckReply(const TXmlNode& document);
  bool ParseScores(const char* text);
  bool ParseTables(const char* text);

  // Loads the client library from folder (empty: the install folder; any
  // other folder must lie inside it). False when it is absent, refused, or
  // lacks an export the client calls (logged); requests then use HTTP.
  bool LoadServerLibrary(const TString& folder);
  bool UsesServerLibrary() const { return library_ != nullptr; }

  const TString& GetServerUrl() const { return serverUrl_; }
  const TString& GetMessage() const { return message_; }
  const TString& GetLastReply() const { return lastReply_; }
  const TString& GetLanguage() const { return language_; }
  const TString& GetDefaultError() const { return defaultError_; }
  const std::map<TString, THiscoreTable, TStringLess>& GetTables() const { return tables_; }
  const std::map<TString, std::vector<THiscoreMedal>, TStringLess>& GetMedals() const { return medals_; }
  const std::map<TString, THiscoreAccount, TStringLess>& GetAccounts() const { return accounts_; }

 private:
  struct Library;

  void LoadMessages();
  void ReadServerFile();
  void OpenRequest(const char* action);
  void SendRequest();
  void RememberAccount(const TString& name, const TString& password, bool remember);
  TString FailureText() const;
  void CopyText(const TString& text, char* buffer, int length) const;
  TString Encipher(const TString& document);
  void KeepDamagedFileAside(const char* reason);
  THiscoreTable* CurrentTable();
  const THiscoreTable* CurrentTable() const;

  TString gameHandle_;
  TString cipherKey_;
  TString language_ = "en";
  TString version_;
  TString playerName_;
  TString gameMode_;
  int requestKind_ = 0;
  std::unique_ptr<TSimpleHttp> client_;
  std::vector<THiscoreCategory> categories_;
  TString serverUrl_;
  TString message_;
  TString lastReply_;
  TString accountName_;
  std::vector<THiscoreEntry> serverScores_;
  bool haveServerScores_ = false;
  int accountEntryIndex_ = -1;
  std::map<TString, THiscoreTable, TStringLess> tables_;
  std::map<TString, std::vector<THiscoreMedal>, TStringLess> medals_;
  std::map<TString, THiscoreAccount, TStringLess> accounts_;
  // The submission in progress: the table's game mode and the player whose
  // medals go with it.
  TString submittedTable_;
  bool haveSubmittedTable_ = false;
  TString pendingMedalsPlayer_;
  bool havePendingMedals_ = false;
  bool languageLocked_ = false;
  TString defaultError_;
  std::unique_ptr<TCipher> cipher_;
  bool saveEnabled_;
  TString noSaveReason_;  // not empty: this run never writes the file
  bool refusalLogged_ = false;
  std::unique_ptr<Library> library_;
};

// True when every byte is in 0x01-0xBF: no zero byte and no UTF-8 lead byte.
bool IsAsciiText(const char* text, int length = -1);
inline bool IsAsciiText(const TString& text) {
  return IsAsciiText(text.CStr(), static_cast<int>(text.Length()));
}

// Byte i XORed into byte i mod 4 of a little-endian 32-bit value.
std::uint32_t XorFold(const std::uint8_t* data, std::size_t size);
