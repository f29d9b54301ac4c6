/*
 * Keeps preference values in memory as sections, one per install key, each a list of blocks of
 * keys and bytes, and stores them in one enciphered file. Construction picks the install key and
 * loads: the first bytes tell the chunk form from the older XML form, and both fill the same
 * sections. Getters and setters work on the current section, where block 0 is the machine's and
 * player n has block n + 1. A save rebuilds the whole image and replaces the file. How the load
 * went governs saving: a damaged file is first moved aside, and one that cannot be read or kept
 * makes saves refuse.
 */
#include "engine/files/prefs.h"

#include <charconv>
#include <cstring>
#include <string>

#include "engine/core/cipher.h"
#include "engine/core/log.h"
#include "engine/core/player_data.h"
#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/sys/posix/fs.h"

namespace {

constexpr const char* kPrefsFileName = "user:prefs.dat";
constexpr const char* kInstallFileName = "install.txt";
// The longest key a record can name: its length plus one fits in 16 bits.
constexpr std::size_t kMaxKeyLength = 65534;
// Kept-aside names tried before giving up.
constexpr int kMaxKeptAside = 1000;

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The size of the enciphered form of n plain bytes: the pad makes it the next
// multiple of 8, a whole extra block when n already is one.
std::size_t EncipheredSize(std::size_t n) { return (n / 8 + 1) * 8; }

// True when an install key fits in one chunk.
bool InstallKeyFits(const TString& key) { return EncipheredSize(key.Length() + 1) <= kPrefsMaxChunk; }

// True when a value record with this key and value fits in one chunk.
bool RecordFits(std::size_t keyLength, std::size_t valueLength) {
  // The plain record is a 2-byte key length, the key with its zero, then the value. Key "vol" with
  // value "5" and its zero takes 2 + 4 + 2 = 8 bytes, which the pad turns into 16. Testing this
  // before a value is stored keeps one oversized value from making BuildImage give up the whole
  // file.
  return keyLength <= kMaxKeyLength && EncipheredSize(2 + keyLength + 1 + valueLength) <= kPrefsMaxChunk;
}

TString LowerKey(const TString& text) {
  TString lower = text;
  lower.MakeLower();
  return lower;
}

// Text from bytes: up to the first zero, or all of them when there is none.
TString TextOf(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return TString();
  // The search is bounded because values stored through SetData need not hold a zero.
  const void* zero = std::memchr(bytes, 0, size);
  std::size_t length = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) : size;
  return TString(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
}

// A resolved name that is a file on the disk (not in a pack or in memory).
bool IsDiskPath(const TString& path) {
  // The two marks are those of pack entries and memory blocks, which cannot be renamed, copied or
  // replaced like a file.
  return !path.IsEmpty() && path.CharAt(0) != '@' && path.CharAt(0) != '&';
}

// The part of a file's name after its folder or prefix: the name a player
// looks for in the data folder.
TString LeafName(const TString& name) {
  // The last separator wins: "user:prefs.dat" gives "prefs.dat", and a name without a separator
  // comes back whole.
  const char* text = name.CStr();
  const char* leaf = text;
  for (const char* p = text; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') leaf = p + 1;
  return TString(leaf);
}

// The checksum of the older form: each byte, sign-extended, shifted to its
// place in a 32-bit word (byte i at 8 * (i mod 4) bits) and XORed in.
std::uint32_t LegacyChecksum(const char* text, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // "ab" gives 0x61 ^ 0x6200 = 0x6261, and a fifth byte falls on the first place again. A byte
    // 0x80 at place 0 extends to 0xFFFFFF80 and so touches the higher bytes too; without the
    // extension, files with non-ASCII text would fail the check.
    auto extended = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(text[i])));
    sum ^= extended << (8 * (i % 4));
  }
  return sum;
}

// The decimal text of the older form's checksum, written signed or unsigned.
bool ParseChecksum(const TString& text, std::uint32_t& out) {
  const char* begin = text.CStr();
  const char* end = begin + text.Length();
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  long long value = 0;
  auto [last, error] = std::from_chars(begin, end, value);
  // Both spellings of one word are taken: -1 and 4294967295 each give 0xFFFFFFFF. What follows the
  // number is not looked at.
  if (error != std::errc() || last == begin || value < -2147483648LL || value > 4294967295LL) return false;
  out = static_cast<std::uint32_t>(value);
  return true;
}

// The older form's documents are written with an unnamed root element, so
// they begin with "<>" and end with "</>". The root is unwrapped here so that
// its elements become the top-level elements of the parsed tree.
void ParseLegacyDocument(TXmlNode& into, const std::string& text) {
  std::size_t start = text.compare(0, 2, "<>") == 0 ? 2 : 0;
  into.ParseString(text.c_str() + start);
}

}  // namespace

// ---------------------------------------------------------------------------
// The byte source of the chunk reader: the file, or an image in memory.

class TPrefs::Reader {
 public:
  // The bytes are borrowed and must outlive the reader.
  Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  explicit Reader(TFile* file) : mFile(file) {
    // A size of 0 or less counts as empty, and the chunk reader takes an empty source as a
    // readable store with nothing in it.
    std::int32_t size = file->GetSize();
    mSize = size > 0 ? static_cast<std::size_t>(size) : 0;
  }

  std::size_t Remaining() const { return mSize - mPosition; }

  // The file and mPosition must move together, since Remaining counts from mPosition and does not
  // ask the file.
  void Rewind() {
    if (mFile) mFile->Seek(0, kSeekStart);
    mPosition = 0;
  }

  std::size_t Read(void* out, std::size_t count) {
    if (count > Remaining()) count = Remaining();
    if (mFile) {
      auto* bytes = static_cast<std::uint8_t*>(out);
      std::size_t got = 0;
      // A file read may give fewer bytes than asked, so it is repeated until the count is met or
      // nothing more comes. The caller sees a shortfall in the return value.
      while (got < count) {
        std::int32_t n = mFile->Read(bytes + got, static_cast<std::int32_t>(count - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      count = got;
    } else if (count > 0) {
      std::memcpy(out, mData + mPosition, count);
    }
    mPosition += count;
    return count;
  }

 private:
  const std::uint8_t* mData = nullptr;
  TFile* mFile = nullptr;
  std::size_t mSize = 0;
  std::size_t mPosition = 0;
};

// ---------------------------------------------------------------------------
// Construction and loading

TPrefs::TPrefs(bool savingAllowed) : mSaving(savingAllowed) {
  // The key text is kept beside the cipher because LoadLegacyXml must know whether a key is set at
  // all: without one, the older form is read as plain XML.
  mKeyText = GetConfig(kSettingEncryptionKey);
  mCipher = std::make_unique<TCipher>(GetEncryptionKeyFor("the preferences"));
  mFileName = kPrefsFileName;
  mInstallKey = GetConfig(kSettingInstallKey);
  // A key too long for one chunk would make each save fail, so it is replaced like a missing one.
  // The install file may still override this in Load.
  if (mInstallKey.IsEmpty() || !InstallKeyFits(mInstallKey)) mInstallKey = "unknown";
  // Keys come back lower-cased from the file, so this installation's key
  // is kept in that form too, or its own section would not be found again.
  mInstallKey.MakeLower();
  Load();
}

TPrefs::~TPrefs() = default;

// Creates an empty section when the key is new. mCurrent points into mInstalls, so the section it
// names must not be erased while it is current.
void TPrefs::SetCurrentInstall(const TString& key) { mCurrent = &mInstalls[key]; }

// Takes over the key found in the data when the install file was there but empty. The flag is
// cleared at once, so only the first key offered is adopted. The section made for the earlier key
// goes only if it is provisional and still holds nothing.
void TPrefs::AdoptInstallKey(const TString& key) {
  mAdoptFileKey = false;
  if (key == mInstallKey) {
    mProvisional = false;
    return;
  }
  auto old = mInstalls.find(mInstallKey);
  bool dropOld = mProvisional && old != mInstalls.end() && old->second.empty();
  mInstallKey = key;
  // The switch comes before the erase, or mCurrent would point at a destroyed section. The
  // iterator was taken before this insertion, so mInstalls must be a container whose iterators
  // survive one.
  SetCurrentInstall(key);
  if (dropOld) mInstalls.erase(old);
  mProvisional = false;
}

void TPrefs::Load() {
  if (FileExists(kInstallFileName)) {
    std::string text;
    if (FileReadAll(kInstallFileName, text)) {
      // A usable key in this file takes precedence over the setting. Empty text asks for the key
      // found in the preferences file instead, and an overlong one is logged and leaves the
      // setting's key in force.
      TString key = TextOf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      if (key.IsEmpty())
        mAdoptFileKey = true;
      else if (InstallKeyFits(key))
        mInstallKey = LowerKey(key);
      else
        LogPrintf("prefs: %s is too long to be an install key", kInstallFileName);
    }
  }
  // Made before anything is read, so that values can be fetched and stored even when loading stops
  // early.
  SetCurrentInstall(mInstallKey);
  mProvisional = mAdoptFileKey;

  // A file that is there but cannot be read (its permissions, another
  // owner, a folder in its place) is left alone and never written over.
  const TString path = ResolveFilePath(mFileName, false);
  // The path is resolved without requiring the file, so an existing file that cannot be read is
  // told apart from one that is not there: the first blocks saving, the second is a new store.
  const bool onDisk = IsDiskPath(path) && sys::PathExists(path.CStr());
  const std::string why = onDisk ? sys::ReadFailure(path.CStr()) : std::string();
  if (!why.empty()) {
    mProvisional = false;
    LeaveUnreadable(why);
    return;
  }
  TFile file;
  if (file.Open(mFileName, kFileReadBinary)) {
    Reader reader(&file);
    LoadFrom(reader);
    return;
  }
  mProvisional = false;
  if (!onDisk) return;  // no file: a new store
  // The file layer gives only files that may be written as well: one that
  // can only be read is read directly.
  sys::MappedFile view;
  if (!sys::MapFile(path.CStr(), view)) {
    LeaveUnreadable("it cannot be mapped");
    return;
  }
  Reader reader(view.data, view.size);
  LoadFrom(reader);
  sys::UnmapFile(view);
}

void TPrefs::LeaveUnreadable(const std::string& why) {
  mLoadOutcome = LoadOutcome::kUnreadable;
  // This text is what holds saves back; Save does not look at mLoadOutcome. Values can still be
  // set and read, but they last only as long as this object.
  mNoSaveReason = "the saved file there could not be read";
  LogPrintf(
      "prefs: %s is there but could not be read (%s); it is left as it is and this run will not save over it",
      mFileName, why);
  ReportPlayerDataProblem(TPlayerDataProblem::kNotLoaded, LeafName(mFileName));
}

void TPrefs::LoadFrom(Reader& reader) {
  char head[2] = {0, 0};
  // Two bytes decide the form. A source shorter than that goes to the chunk reader, which accepts
  // an empty one and reports a single byte as a cut header.
  const bool legacy = reader.Read(head, 2) == 2 && head[0] == '<' && head[1] == '>';
  reader.Rewind();
  mLoadOutcome = LoadOutcome::kLoaded;

  TString reason;
  bool readable;
  if (legacy) {
    std::string text;
    char piece[4096];
    std::size_t got;
    while ((got = reader.Read(piece, sizeof piece)) > 0) text.append(piece, got);
    readable = LoadLegacyXml(text, reason);
  } else {
    readable = ReadChunks(reader, reason);
  }
  mProvisional = false;
  // Must come before the save below, so that the save writes a new file and does not replace the
  // only copy of the damaged one.
  if (!readable) KeepDamagedFileAside(reason);
  // An older file is rewritten in the chunk form at once. If it was damaged and could not be kept
  // aside, Save refuses and the file stays as it is.
  if (legacy) Save();
}

// Adds an image to what the store already holds, without moving or saving a file. Null data counts
// as an empty image, which is readable, so the result is true.
bool TPrefs::ReadImage(const std::uint8_t* data, std::size_t size) {
  if (!data) size = 0;
  TString reason;
  if (size >= 2 && data[0] == '<' && data[1] == '>')
    return LoadLegacyXml(std::string(reinterpret_cast<const char*>(data), size), reason);
  Reader reader(data, size);
  return ReadChunks(reader, reason);
}

bool TPrefs::ReadChunks(Reader& reader, TString& reason) {
  // The inner reader fills these two as it goes, so after a failure they tell where the damage
  // fell. section is still null if no install key was read. Blocks finished before the damage are
  // kept.
  BlockList* section = nullptr;
  int selected = 0;
  if (ReadChunksInto(reader, reason, section, selected)) return true;
  // The player whose block the damage fell in is not half loaded: what was
  // read of it goes, so that no record stands without the values written
  // after it (their name, their progress). The shared block keeps what was read.
  if (section && selected > 0 && static_cast<std::size_t>(selected) < section->size() &&
      !(*section)[static_cast<std::size_t>(selected)].empty()) {
    (*section)[static_cast<std::size_t>(selected)].clear();
    LogPrintf("prefs: the record of block %d was cut by the damage; what was read of it is left out",
              selected);
  }
  return false;
}

bool TPrefs::ReadChunksInto(Reader& reader, TString& reason, BlockList*& section, int& selected) {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> plain;
  for (bool first = true;; first = false) {
    std::uint8_t header[8];
    std::size_t got = reader.Read(header, sizeof header);
    if (got == 0) return true;  // the end, at a chunk boundary
    if (got < sizeof header) {
      reason = "it ends inside a chunk header";
      return false;
    }
    const char* tag = reinterpret_cast<const char*>(header);
    // The length is held against the cap and the bytes left before the buffer is sized, so a
    // damaged one cannot ask for a huge allocation. 0 is refused because the branches below look
    // at the chunk's first or last bytes.
    const std::uint32_t length = ReadLe32(header + 4);
    if (length < 1 || length > kPrefsMaxChunk) {
      reason = TString::Format("a chunk claims %u bytes", length);
      return false;
    }
    if (length > reader.Remaining()) {
      reason = "it ends inside a chunk";
      return false;
    }
    data.resize(length);
    reader.Read(data.data(), length);

    const std::uint8_t* bytes = data.data();
    std::size_t size = length;
    // Block chunks are stored plain; the other kinds are enciphered. The first Decrypt call,
    // without a buffer, gives the plain size and the second fills the buffer.
    if (tag[0] != 'U') {
      int needed = mCipher->Decrypt(data.data(), static_cast<int>(length), nullptr, 0, false);
      if (needed <= 0) {
        reason = "a chunk does not decipher (damaged, or written with another key)";
        return false;
      }
      plain.resize(static_cast<std::size_t>(needed));
      mCipher->Decrypt(data.data(), static_cast<int>(length), plain.data(), needed, false);
      bytes = plain.data();
      size = plain.size();
    }

    const bool isKey = std::memcmp(tag, "IKEY", 4) == 0;
    // Besides catching a wrong key early, this guarantees that section is set before a block or
    // value chunk uses it.
    if (first && !isKey) {
      reason = "it does not begin with an install key";
      return false;
    }
    if (isKey) {
      // A key is written with its terminating zero; a deciphered key
      // without one was written with another cipher key or is damaged.
      if (bytes[size - 1] != 0) {
        reason = "an install key does not decipher (damaged, or written with another key)";
        return false;
      }
      TString key = LowerKey(TextOf(bytes, size));
      // BuildImage puts the writing installation's own key first, so only that one may be adopted;
      // later keys just head their sections.
      if (first && mAdoptFileKey) AdoptInstallKey(key);
      section = &mInstalls[key];
      // Values that come before a block chunk go to the shared block 0.
      selected = 0;
    } else if (std::memcmp(tag, "USER", 4) == 0) {
      if (size < 2) {
        reason = "a block chunk is too short";
        return false;
      }
      int index = ReadLe16(bytes);
      if (index > kPrefsMaxBlockIndex) {
        reason = TString::Format("block index %d is out of range", index);
        return false;
      }
      // The list only grows. A section that occurs twice in the data is merged, and blocks read
      // before are kept.
      if (section->size() < static_cast<std::size_t>(index) + 1)
        section->resize(static_cast<std::size_t>(index) + 1);
      selected = index;
    } else if (std::memcmp(tag, "KVPR", 4) == 0) {
      std::size_t keySize = size >= 2 ? ReadLe16(bytes) : 0;
      // The key length counts its zero, so 0 is damage. For "vol" = "5" the bytes are 04 00, then
      // "vol" and a zero, then "5" and a zero: keySize is 4 and the value starts at 6. The last
      // test reads inside the chunk only because the ones before it have passed. An empty value is
      // allowed.
      if (size < 2 || keySize == 0 || 2 + keySize > size || bytes[2 + keySize - 1] != 0) {
        reason = "a value record is damaged";
        return false;
      }
      TString key = TextOf(bytes + 2, keySize);
      if (section->size() < static_cast<std::size_t>(selected) + 1)
        section->resize(static_cast<std::size_t>(selected) + 1);
      (*section)[static_cast<std::size_t>(selected)][key].assign(bytes + 2 + keySize, bytes + size);
    } else {
      reason = "it holds a chunk of unknown kind";
      return false;
    }
  }
}

bool TPrefs::LoadLegacyXml(const std::string& text, TString& reason) {
  std::string document;
  // With a key set, the real document is enciphered inside data1 and data2 holds its checksum.
  // Nothing enters the store until that checksum matches. Without a key the text is the document
  // itself.
  if (!mKeyText.IsEmpty()) {
    TXmlNode outer;
    ParseLegacyDocument(outer, text);
    TXmlNode* data1 = outer.FindChild("data1");
    TXmlNode* data2 = outer.FindChild("data2");
    if (!data1 || !data2) {
      reason = "its older form lacks the enciphered data";
      return false;
    }
    TString inner = mCipher->DecryptString(data1->GetAttribute("data"));
    std::uint32_t expected = 0;
    if (!ParseChecksum(data2->GetAttribute("data"), expected) ||
        LegacyChecksum(inner.CStr(), std::strlen(inner.CStr())) != expected) {
      reason = "its older form fails its checksum (damaged, or written with another key)";
      return false;
    }
    document = inner.CStr();
  } else {
    document = text.c_str();
  }

  TXmlNode root;
  ParseLegacyDocument(root, document);
  TString name;
  TXmlNode* install = nullptr;
  root.ResetChildIterator();
  while (root.NextChild(name, install)) {
    if (name != TString("install")) continue;
    TString key = LowerKey(install->GetAttribute("lkinstallkey"));
    if (!InstallKeyFits(key)) continue;
    // Only the first install with a usable key is adopted, since AdoptInstallKey clears the flag.
    if (mAdoptFileKey) AdoptInstallKey(key);
    BlockList& blocks = mInstalls[key];
    // Blocks carry no index in this form; their order gives it, the first being the shared block.
    // Blocks beyond the highest index are left out.
    std::size_t index = 0;
    TString blockName;
    TXmlNode* block = nullptr;
    install->ResetChildIterator();
    while (install->NextChild(blockName, block)) {
      if (index > static_cast<std::size_t>(kPrefsMaxBlockIndex)) break;
      if (blocks.size() < index + 1) blocks.resize(index + 1);
      TString valueKey, value;
      block->ResetAttributeIterator();
      while (block->NextAttribute(valueKey, value)) {
        if (!RecordFits(valueKey.Length(), value.Length() + 1)) continue;  // could never be written back
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.CStr());
        // The zero is stored with the value, as SetString does, so both forms load to the same
        // bytes.
        blocks[index][valueKey].assign(bytes, bytes + std::strlen(value.CStr()) + 1);
      }
      ++index;
    }
  }
  SetCurrentInstall(mInstallKey);
  return true;
}

void TPrefs::KeepDamagedFileAside(const TString& reason) {
  TString path = ResolveFilePath(mFileName, false);
  // With nothing on the disk there is nothing to protect, so saving stays allowed.
  if (!IsDiskPath(path) || !sys::PathExists(path.CStr())) {
    LogPrintf("prefs: %s could not be read: %s", mFileName, reason);
    return;
  }
  // The first free number is taken, so files kept from earlier damage survive: with ".damaged-1"
  // present this one becomes ".damaged-2".
  for (int n = 1; n <= kMaxKeptAside; ++n) {
    TString suffix = TString::Format(".damaged-%d", n);
    TString candidate = path + suffix;
    if (sys::PathExists(candidate.CStr())) continue;
    if (sys::RenameWithoutReplacing(path.CStr(), candidate.CStr())) {
      LogPrintf("prefs: %s could not be read: %s; it was kept as %s%s", mFileName, reason, mFileName, suffix);
      mLoadOutcome = LoadOutcome::kKeptAside;
      mKeptAsideAs = LeafName(mFileName) + suffix;
      ReportPlayerDataProblem(TPlayerDataProblem::kKeptAside, mKeptAsideAs);
      return;
    }
    // If the name exists now, something else took it after the test above, and the next number is
    // tried.
    if (!sys::PathExists(candidate.CStr()))
      break;  // the rename itself fails: trying other names will not help
  }
  mLoadOutcome = LoadOutcome::kUnreadable;
  mNoSaveReason = "the unreadable file there could not be kept aside";
  LogPrintf("prefs: %s could not be read: %s; it could not be kept aside, so it will not be overwritten",
            mFileName, reason);
  ReportPlayerDataProblem(TPlayerDataProblem::kNotLoaded, LeafName(mFileName));
}

// Like KeepDamagedFileAside, but copies, so the file also stays in its place. True means that a
// save may go ahead, also when there was nothing to keep; false means that mNoSaveReason now holds
// saves back.
bool TPrefs::KeepCopyAside(const TString& reason) {
  if (mLoadOutcome == LoadOutcome::kKeptAside) return true;  // the file as it was is kept already
  const TString path = ResolveFilePath(mFileName, false);
  if (!IsDiskPath(path) || !sys::PathExists(path.CStr())) return true;  // nothing on the disk to keep
  std::string why;
  for (int n = 1; n <= kMaxKeptAside; ++n) {
    const TString suffix = TString::Format(".damaged-%d", n);
    const TString candidate = path + suffix;
    if (sys::PathExists(candidate.CStr())) continue;
    if (sys::CopyFileWithoutReplacing(path.CStr(), candidate.CStr(), &why)) {
      LogPrintf("prefs: %s: %s; the file as it was is kept as %s%s", mFileName, reason, mFileName, suffix);
      mLoadOutcome = LoadOutcome::kKeptAside;
      mKeptAsideAs = LeafName(mFileName) + suffix;
      ReportPlayerDataProblem(TPlayerDataProblem::kKeptAside, mKeptAsideAs);
      return true;
    }
    if (!sys::PathExists(candidate.CStr())) break;
  }
  mNoSaveReason = "the file as it was could not be kept aside";
  LogPrintf("prefs: %s: %s; the file as it was could not be kept aside (%s), so it will not be overwritten",
            mFileName, reason, why);
  ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, LeafName(mFileName));
  return false;
}

// ---------------------------------------------------------------------------
// Values

TPrefs::Block* TPrefs::FindBlock(int player) {
  // The test for values below -1 must come before the cast, which would turn them into huge
  // indexes. For -1 the cast gives the largest value and adding 1 wraps to 0. The pointer returned
  // is good only until the list of blocks changes size.
  if (!mCurrent || player < -1) return nullptr;
  const std::size_t index = static_cast<std::size_t>(player) + 1;  // -1 (the machine's block) is 0
  return index < mCurrent->size() ? &(*mCurrent)[index] : nullptr;
}

TString TPrefs::GetString(const TString& key, const TString& defaultValue, int player) {
  Block* block = FindBlock(player);
  if (!block) return defaultValue;
  auto found = block->find(key);
  if (found == block->end()) return defaultValue;
  // A stored empty value gives empty text, not the default. Binary data is cut at its first zero.
  return TextOf(found->second.data(), found->second.size());
}

int TPrefs::GetInt(const TString& key, int defaultValue, int player) {
  // Numbers are stored as decimal text, so the default takes the same way through text.
  return GetString(key, TString::Format("%d", defaultValue), player).ToInt();
}

// Returns -1 when there is no such value, 0 when it was copied, and otherwise the size needed,
// with nothing copied. A null buffer thus asks for the size; a stored value of no bytes gives 0
// even then.
int TPrefs::GetData(const TString& key, void* buffer, int size, int player) {
  Block* block = FindBlock(player);
  if (!block) return -1;
  auto found = block->find(key);
  if (found == block->end()) return -1;
  const std::vector<std::uint8_t>& value = found->second;
  const int needed = static_cast<int>(value.size());
  if (!buffer || size < needed) return needed;
  if (needed > 0) std::memcpy(buffer, value.data(), value.size());
  return 0;
}

bool TPrefs::StoreValue(const TString& key, const std::uint8_t* bytes, std::size_t length, int player) {
  // These limits are those of the file: a player is one less than its block index, and the key
  // length with its zero must fit in 16 bits. Refusing here leaves the store as it was.
  if (player < -1 || player > kPrefsMaxBlockIndex - 1) {
    LogPrintf("prefs: value %s not stored: player %d is out of range", key, player);
    return false;
  }
  if (key.Length() > kMaxKeyLength) {
    LogPrintf("prefs: value not stored: its key is %u bytes long", key.Length());
    return false;
  }
  if (!RecordFits(key.Length(), length)) {
    LogPrintf("prefs: value %s not stored: %u bytes is more than the file can hold", key,
              static_cast<unsigned>(length));
    return false;
  }
  if (!mCurrent) SetCurrentInstall(mInstallKey);
  // Player p sits at p + 1, so the list needs p + 2 blocks: player 2 needs four. Players skipped
  // on the way come into being as empty blocks and count in GetUserCount.
  if (mCurrent->size() < static_cast<std::size_t>(player) + 2)
    mCurrent->resize(static_cast<std::size_t>(player) + 2);
  (*mCurrent)[static_cast<std::size_t>(player) + 1][key].assign(bytes, bytes + length);
  return true;
}

void TPrefs::SetString(const TString& key, const TString& value, int player, bool saveNow) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.CStr());
  // The length includes the terminating zero. A value that was refused starts no save.
  if (StoreValue(key, bytes, value.Length() + 1, player) && saveNow) Save();
}

void TPrefs::SetInt(const TString& key, int value, int player, bool saveNow) {
  SetString(key, TString::Format("%d", value), player, saveNow);
}

void TPrefs::SetData(const TString& key, const void* bytes, int length, int player, bool saveNow) {
  // Null is accepted with length 0 and stores an empty value. No zero is added to the bytes.
  if (length < 0 || (!bytes && length > 0)) {
    LogPrintf("prefs: value %s not stored: no data", key);
    return;
  }
  if (StoreValue(key, static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length), player) &&
      saveNow)
    Save();
}

int TPrefs::GetUserCount() const {
  // The shared block is not a player. An empty list gives 0, where the plain subtraction would
  // give -1.
  return mCurrent && !mCurrent->empty() ? static_cast<int>(mCurrent->size()) - 1 : 0;
}

void TPrefs::DeleteUser(int player) {
  if (player < 0 || player >= GetUserCount()) return;
  // Later players move down by one: after player 1 is deleted, the former player 2 is player 1.
  // The shared block cannot be reached from here. Nothing is saved, so the caller must do that.
  mCurrent->erase(mCurrent->begin() + player + 1);
}

// ---------------------------------------------------------------------------
// Saving

std::vector<std::uint8_t> TPrefs::BuildImage() {
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> enciphered;
  bool fits = true;

  auto putEnciphered = [&](const char* tag) {
    int needed = mCipher->Encrypt(plain.data(), static_cast<int>(plain.size()), nullptr, 0, false);
    if (needed <= 0 || static_cast<std::uint32_t>(needed) > kPrefsMaxChunk) {
      // One chunk that does not fit empties the whole image at the end, so that Save refuses
      // instead of writing a file that lacks a value.
      fits = false;
      return;
    }
    enciphered.resize(static_cast<std::size_t>(needed));
    mCipher->Encrypt(plain.data(), static_cast<int>(plain.size()), enciphered.data(), needed, false);
    image.insert(image.end(), tag, tag + 4);
    PutLe32(image, static_cast<std::uint32_t>(needed));
    image.insert(image.end(), enciphered.begin(), enciphered.end());
  };
  auto putKey = [&](const TString& key) {
    plain.assign(key.CStr(), key.CStr() + key.Length() + 1);
    putEnciphered("IKEY");
  };

  // The own key goes first, without blocks, for a reader that adopts the file's key. Each section
  // then repeats its key.
  putKey(mInstallKey);
  for (const auto& [installKey, blocks] : mInstalls) {
    putKey(installKey);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      // Empty blocks are written too, so that player numbers and the user count are the same after
      // loading.
      image.insert(image.end(), {'U', 'S', 'E', 'R'});
      PutLe32(image, 2);
      PutLe16(image, static_cast<std::uint16_t>(i));
      for (const auto& [key, value] : blocks[i]) {
        plain.clear();
        PutLe16(plain, static_cast<std::uint16_t>(key.Length() + 1));
        plain.insert(plain.end(), key.CStr(), key.CStr() + key.Length() + 1);
        plain.insert(plain.end(), value.begin(), value.end());
        putEnciphered("KVPR");
      }
    }
  }
  if (!fits) image.clear();
  return image;
}

void TPrefs::HoldSaves() { ++mHeld; }

bool TPrefs::ReleaseSaves() {
  // Holds nest: only the release that brings the count to 0 saves, and only if a save was asked
  // for meanwhile. In the other cases true means that nothing failed, not that a file was written.
  // A release without a hold changes nothing.
  if (mHeld == 0 || --mHeld > 0 || !mSaveDue) return true;
  mSaveDue = false;
  return Save();
}

bool TPrefs::Save() {
  if (!mSaving) return false;
  if (mHeld > 0) {
    // True here is only a promise; whether the write succeeded is told by the ReleaseSaves that
    // performs it.
    mSaveDue = true;
    return true;
  }
  const bool readOnly = IsPlayerDataReadOnly();
  if (!mNoSaveReason.IsEmpty() || readOnly) {
    // Saves can follow each changed value, so a refusal is logged once per store.
    if (!mRefusalLogged)
      LogPrintf("prefs: %s not saved in this run: %s", mFileName,
                readOnly ? PlayerDataReadOnlyReason() : mNoSaveReason);
    mRefusalLogged = true;
    return false;
  }
  std::vector<std::uint8_t> image = BuildImage();
  // A built image holds at least the own install key, so an empty one means that something did not
  // fit.
  if (image.empty()) {
    LogPrintf("prefs: %s not saved: it would not fit in the file", mFileName);
    ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, LeafName(mFileName));
    return false;
  }
  TString path = ResolveFilePath(mFileName, false);
  if (!IsDiskPath(path)) {
    LogPrintf("prefs: %s not saved: it cannot be written", mFileName);
    ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, LeafName(mFileName));
    return false;
  }
  // On a first save the data folder may not exist yet, and the new file needs it.
  CreateFoldersForFile(path);
  std::string error;
  if (!sys::ReplaceFileAtomically(path.CStr(), image.data(), image.size(), &error)) {
    LogPrintf("prefs: %s not saved (%s); the previous file is unchanged", mFileName, error);
    ReportPlayerDataProblem(TPlayerDataProblem::kNotSaved, LeafName(mFileName));
    return false;
  }
  return true;
}
