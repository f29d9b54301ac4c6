// TPrefs: the game's per-user preferences, kept enciphered in "user:prefs.dat".
//
// Values (text, integers or raw bytes) live in blocks: block 0 is shared by
// the whole installation (player index -1), player u owns block u + 1.
// Several installations may share the file; each keeps its blocks under its
// own install key, and every operation here works on this installation's
// blocks only. Text is stored with its terminating zero, integers as their
// decimal text ("%d"), raw data unchanged.
//
// The file is a sequence of chunks, little-endian, no alignment: a 4-byte
// tag, a 4-byte length L (1 to kPrefsMaxChunk when read) and L bytes:
//   "IKEY"  enciphered install key with its zero; starts that install's section
//   "USER"  plain 16-bit block index (L = 2); selects the block that follows
//   "KVPR"  enciphered: 16-bit n (key length + 1), the key with its zero, then
//           the value's bytes to the end of the data
// A save writes this installation's "IKEY" first, then every install in key
// order with each of its blocks. Enciphered data is TCipher output without
// text form. An older form (an XML document, optionally enciphered as Base64
// with a checksum) is read once and rewritten in chunks.
//
// The file is player data and is never put at risk: a save writes a
// temporary file, flushes it and renames it over the old one, so a crash or
// a full disk leaves the previous file whole; a file that cannot be read to
// its end (damage, another key, a bad checksum) is kept aside under a new
// name ("prefs.dat.damaged-N" beside it) with a log line before anything can
// overwrite it, and the player's block the damage fell in is left out rather
// than half loaded; a file that is there but cannot be opened or read at all
// (its permissions, another owner) is left where it is and this run never
// saves over it; values that the reader could not take back are refused when
// set. Each of these, and a failed save, is also reported as a notice for
// the player (engine/core/player_data.h). While player data is read-only for
// the run, nothing is saved. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tstring.h"

class TCipher;

// The largest chunk data the reader accepts.
inline constexpr std::uint32_t kPrefsMaxChunk = 4 * 1024 * 1024;
// The highest block index the reader accepts (so players 0 to 1023).
inline constexpr int kPrefsMaxBlockIndex = 1024;

class TPrefs {
 public:
  using Block = std::map<TString, std::vector<std::uint8_t>, TStringLess>;
  using BlockList = std::vector<Block>;

  // Keys the cipher with the setting "encryptionkey" (the development key
  // while it is empty, with an "ERROR: " line), takes the install key from
  // the setting "installkey" ("unknown" when empty) and loads the file.
  explicit TPrefs(bool savingAllowed);
  // Does not save.
  virtual ~TPrefs();
  TPrefs(const TPrefs&) = delete;
  TPrefs& operator=(const TPrefs&) = delete;

  TString GetString(const TString& key, const TString& defaultValue, int player);
  int GetInt(const TString& key, int defaultValue, int player);
  // Copies the value into buffer and returns 0; -1 when the block or key is
  // missing; the value's size (nothing copied) when buffer is null or
  // smaller than the value.
  int GetData(const TString& key, void* buffer, int size, int player);

  // Store a value in the player's block (missing blocks are created), then
  // save when saveNow is set. A value the file could not hold (a key of
  // 65535 bytes or more, a record above kPrefsMaxChunk, a player above
  // 1023) is refused with a log line.
  void SetString(const TString& key, const TString& value, int player, bool saveNow);
  void SetInt(const TString& key, int value, int player, bool saveNow);
  void SetData(const TString& key, const void* bytes, int length, int player, bool saveNow);

  int GetUserCount() const;
  // Removes a player's block; later players move down by one.
  void DeleteUser(int player);

  // Writes the whole file (when saving is allowed). False when it could not
  // be written (logged); the previous file then stays as it was.
  bool Save();

  // While saves are held, Save only notes that the file is due; the release
  // of the last hold writes it once. Several changes that belong together
  // (a quest handed in and the day's snapshot) so reach the disk in one
  // write, which a crash cannot cut in two.
  void HoldSaves();
  bool ReleaseSaves();

  // How the file was found at loading.
  enum class LoadOutcome {
    kNoFile,      // none was there
    kLoaded,      // read to its end
    kKeptAside,   // damaged: kept under GetKeptAsideName(), what was whole is loaded
    kUnreadable,  // there but not readable (or not kept aside): left alone, never saved over
  };
  LoadOutcome GetLoadOutcome() const { return mLoadOutcome; }
  // The name the file was kept under ("prefs.dat.damaged-N"), else empty.
  const TString& GetKeptAsideName() const { return mKeptAsideAs; }
  // Keeps a copy of the file as it is on the disk under a new name before a
  // change that drops what it holds (logged, with a notice). True when it is
  // kept, was kept aside already, or there is no file; false when no copy
  // could be made, and then no save of this run writes over it.
  bool KeepCopyAside(const TString& reason);

  // Reads an image of the file (chunked or the older form) into the store as
  // loading does, without touching any file. False when the image could not
  // be read to its end. (The loader's core, open to tests and fuzzing.)
  bool ReadImage(const std::uint8_t* data, std::size_t size);

  // The file's contents as a save would write them.
  std::vector<std::uint8_t> BuildImage();

  const TString& GetInstallKey() const { return mInstallKey; }
  // Every install's blocks, for inspection.
  const std::map<TString, BlockList, TStringLess>& GetInstalls() const { return mInstalls; }

 private:
  class Reader;

  void Load();
  void LoadFrom(Reader& reader);
  void LeaveUnreadable(const std::string& why);
  bool ReadChunks(Reader& reader, TString& reason);
  bool ReadChunksInto(Reader& reader, TString& reason, BlockList*& section, int& selected);
  bool LoadLegacyXml(const std::string& text, TString& reason);
  void SetCurrentInstall(const TString& key);
  void AdoptInstallKey(const TString& key);
  Block* FindBlock(int player);
  bool StoreValue(const TString& key, const std::uint8_t* bytes, std::size_t length, int player);
  void KeepDamagedFileAside(const TString& reason);

  std::unique_ptr<TCipher> mCipher;
  std::map<TString, BlockList, TStringLess> mInstalls;
  BlockList* mCurrent = nullptr;
  TString mKeyText;  // the setting as given (empty: the development key is in use)
  TString mFileName;
  TString mInstallKey;
  bool mSaving;
  bool mAdoptFileKey = false;  // "install.txt" is empty: the file's first key is ours
  bool mProvisional = false;   // mCurrent was made only for a key that may be replaced
  LoadOutcome mLoadOutcome = LoadOutcome::kNoFile;
  TString mKeptAsideAs;
  TString mNoSaveReason;  // not empty: this run never writes the file
  bool mRefusalLogged = false;
  int mHeld = 0;
  bool mSaveDue = false;
};
