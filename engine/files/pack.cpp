/*
 * Turns pack files into index entries that are read in place, through one mapping per pack.
 * Loading checks the whole directory first, then registers each record as a location text that
 * names a slot of the process-wide table, and puts the mapping in that slot. Opening such a
 * location finds the slot again and takes a share of the mapping, so the bytes outlive a reload of
 * the pack. Memory blocks are read through the same read and seek rules, from a bare address.
 * Whole images can also be built, and parsed through the same directory check.
 */
#include "engine/files/pack.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/files/file_index.h"

namespace {

// A slot number in an index location is a position in this table, so packs are appended or
// replaced in place and none is taken out of the middle.
std::vector<TFileMapHandler>& PackTable() {
  static std::vector<TFileMapHandler> table;
  return table;
}

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters. The
// top bit becomes the sign: FF FF FF FF reads as -1, which lets the directory check refuse such an
// offset or size as negative.
std::int32_t ReadLE32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

void AppendLE32(std::string& out, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct PackRecord {
  std::string name;
  std::int32_t offset;
  std::int32_t size;
};

enum class PackStatus { kOk, kNotAPack, kDamaged };

// Reads and checks a pack directory through any reader with
// Read(void*, int32) -> int32. Every record must lie inside the file and point
// at data inside the file; otherwise the whole pack is damaged.
template <class Reader>
PackStatus ReadPackDirectory(Reader& reader, std::int64_t fileSize, std::vector<PackRecord>& out,
                             TString& why) {
  out.clear();
  std::uint8_t header[8];
  // A short read or another magic here means the file is no pack at all; from the next read on, a
  // short read counts as damage.
  if (reader.Read(header, 4) != 4 || std::memcmp(header, "LKPK", 4) != 0) return PackStatus::kNotAPack;
  if (reader.Read(header + 4, 4) != 4) {
    why = "no entry count";
    return PackStatus::kDamaged;
  }
  // The product is taken in 64 bits so that a large count cannot wrap. In a 100-byte file 92 bytes
  // follow the header, so a count of 10 (90 bytes) passes and 11 (99 bytes) is refused.
  std::int32_t count = ReadLE32(header + 4);
  // Each record takes at least 9 bytes, so a count the file cannot hold is
  // refused before anything is read.
  if (count > 0 && static_cast<std::int64_t>(count) * 9 > fileSize - 8) {
    why =
        TString::Format("entry count %d does not fit in %lld bytes", count, static_cast<long long>(fileSize));
    return PackStatus::kDamaged;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t length;
    if (reader.Read(&length, 1) != 1) {
      why = TString::Format("directory ends inside entry %d", i);
      return PackStatus::kDamaged;
    }
    PackRecord record;
    record.name.resize(length);
    std::uint8_t fields[8];
    if ((length > 0 && reader.Read(record.name.data(), length) != length) || reader.Read(fields, 8) != 8) {
      why = TString::Format("directory ends inside entry %d", i);
      return PackStatus::kDamaged;
    }
    if (!IsPlainPackEntryName(record.name)) {
      why = TString::Format("entry %d has an empty name or a control byte in its name", i);
      return PackStatus::kDamaged;
    }
    record.offset = ReadLE32(fields);
    record.size = ReadLE32(fields + 4);
    // The sum is taken in 64 bits because two large int32 fields would overflow. An empty entry
    // may sit exactly at the end of the file.
    if (record.offset < 0 || record.size < 0 ||
        static_cast<std::int64_t>(record.offset) + record.size > fileSize) {
      why = TString::Format("entry %d lies outside the file", i);
      return PackStatus::kDamaged;
    }
    out.push_back(std::move(record));
  }
  return PackStatus::kOk;
}

}  // namespace

bool IsPlainPackEntryName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Compared as unsigned, or bytes from 0x80 up (UTF-8 names) could be negative and fail the
    // test for control bytes.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

namespace {

// Gives an image in memory the same Read as a file, so one directory reader serves both. Running
// out shows as a short count. The position stays at or below size, so the subtraction cannot wrap;
// count must not be negative.
struct MemoryReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
  std::int32_t Read(void* buffer, std::int32_t count) {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size - position);
    std::memcpy(buffer, data + position, n);
    position += n;
    return static_cast<std::int32_t>(n);
  }
};

// "@slot:offset,size" -> its numbers; false when malformed.
bool ParsePackLocation(const TString& location, long& slot, long long& offset, long long& size) {
  // Each number must have at least one digit and end at its separator: "@2:100,50" gives slot 2,
  // offset 100 and size 50. Ranges are left to the caller.
  const char* text = location.CStr();
  if (*text != '@') return false;
  char* end = nullptr;
  slot = std::strtol(text + 1, &end, 10);
  if (end == text + 1 || *end != ':') return false;
  const char* p = end + 1;
  offset = std::strtoll(p, &end, 10);
  if (end == p || *end != ',') return false;
  p = end + 1;
  size = std::strtoll(p, &end, 10);
  return end != p;
}

// Shared read rule of pack entries and memory blocks: clamp to the end; in
// read-text mode drop every carriage return.
std::int32_t ReadBlock(const std::uint8_t* address, std::int32_t size, std::int32_t& position, int mode,
                       void* buffer, std::int32_t count, bool* endFlag) {
  if (!address || count <= 0 || position < 0 || position > size) return 0;
  // The flag is set when a request goes past the end, not when the last byte is read. With size 10
  // and position 6, asking for 4 bytes leaves it alone; asking for 5 gives 4 bytes and sets it.
  if (static_cast<std::int64_t>(position) + count > size) {
    count = size - position;
    if (endFlag) *endFlag = true;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (mode == kFileReadText) {
    std::int32_t stored = 0;
    // count limits the bytes stored, while position moves over dropped ones too. Reading 3 bytes
    // of "a\r\nb" stores "a\nb" and moves the position by 4, so the return value does not tell how
    // far it went.
    while (stored < count && position < size) {
      std::uint8_t c = address[position++];
      if (c != '\r') out[stored++] = c;
    }
    return stored;
  }
  std::memcpy(out, address + position, static_cast<std::size_t>(count));
  position += count;
  return count;
}

// Seek rule shared by pack entries and memory blocks; returns false when the
// new position was clamped to the end.
bool SeekBlock(std::int32_t size, std::int32_t& position, std::int32_t offset, int origin) {
  std::int64_t target;
  switch (origin) {
    case kSeekCurrent: target = static_cast<std::int64_t>(position) + offset; break;
    case kSeekStart: target = offset; break;
    case kSeekEnd: target = static_cast<std::int64_t>(size) + offset; break;
    default: return true;
  }
  // A target before the start also lands at the end, not at 0: position 3 with offset -5 in a
  // block of 10 gives position 10.
  if (target < 0 || target > size) {
    position = size;
    return false;
  }
  position = static_cast<std::int32_t>(target);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mappings

bool TFileMapData::Open(const TString& name) {
  Close();
  // This goes straight to the disk, past the file index, so "::" is the one prefix understood
  // here.
  std::string path = name.CStr();
  if (path.rfind("::", 0) == 0) path.erase(0, 2);
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return false;
  return sys::MapFile(full.c_str(), mView);
}

// ---------------------------------------------------------------------------
// TFlatFileMap

bool TFlatFileMap::Open(const TString& location, int mode) {
  Close();
  long slot;
  long long offset, size;
  if (!ParsePackLocation(location, slot, offset, size)) return false;
  auto& table = PackTable();
  if (slot < 0 || static_cast<std::size_t>(slot) >= table.size()) return false;
  const TFileMapHandler& handler = table[static_cast<std::size_t>(slot)];
  const std::uint8_t* view = handler.GetView();
  // A slot whose pack was detached or could not be mapped still exists but has no view. Its names
  // stay in the index, and opening them fails here.
  if (!view) {
    LogPrintf("error reading %s from flat file", location);
    return false;
  }
  if (offset < 0 || size < 0 || static_cast<unsigned long long>(offset + size) > handler.GetViewSize())
    return false;
  mMode = mode;
  // This share keeps the bytes mapped after the slot is reloaded or the table cleared; mAddress is
  // a bare pointer and could not.
  mMap = handler.GetData();
  mAddress = view + offset;
  mSize = static_cast<std::int32_t>(size);
  mPosition = 0;
  mEnd = false;
  return true;
}

void TFlatFileMap::Close() {
  mMap.reset();
  mAddress = nullptr;
  mSize = 0;
  mPosition = 0;
  // Set, so that a loop reading until the end stops at once on a closed entry.
  mEnd = true;
}

void TFlatFileMap::UngetChar() {
  Seek(-1, kSeekCurrent);
  mEnd = false;
}

void TFlatFileMap::Seek(std::int32_t offset, int origin) {
  if (origin < kSeekCurrent || origin > kSeekEnd) return;
  // A clamped seek leaves the flag as it was. One that lands inside clears it, and the next read
  // past the end sets it again.
  if (SeekBlock(mSize, mPosition, offset, origin)) mEnd = false;
}

std::int32_t TFlatFileMap::Read(void* buffer, std::int32_t count) {
  return ReadBlock(mAddress, mSize, mPosition, mMode, buffer, count, &mEnd);
}

// ---------------------------------------------------------------------------
// TMemoryFile

bool TMemoryFile::Open(const TString& location, int mode) {
  Close();
  mMode = mode;
  if (mode >= kFileWriteBinary) return false;
  const char* text = location.CStr();
  if (*text != '&') return false;
  char* end = nullptr;
  // The block is neither copied nor owned, so its memory must stay valid while the file is open.
  // "&4096,12" means 12 bytes at address 4096. Text without digits converts to 0 and is refused
  // with the null address.
  unsigned long long address = std::strtoull(text + 1, &end, 10);
  if (address == 0 || *end != ',') {
    Close();
    return false;
  }
  const char* sizeText = end + 1;
  unsigned long long size = std::strtoull(sizeText, &end, 10);
  if (end == sizeText || size > 0x7FFFFFFF) {
    Close();
    return false;
  }
  // The address arrives as a number in text: turning it back into a pointer is the point.
  mAddress = reinterpret_cast<const std::uint8_t*>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<std::uintptr_t>(address));
  mSize = static_cast<std::int32_t>(size);
  mPosition = 0;
  return true;
}

void TMemoryFile::Close() {
  mAddress = nullptr;
  mPosition = 0;
  mSize = 0;
  mMode = 0;
}

void TMemoryFile::Seek(std::int32_t offset, int origin) { SeekBlock(mSize, mPosition, offset, origin); }

std::int32_t TMemoryFile::Read(void* buffer, std::int32_t count) {
  return ReadBlock(mAddress, mSize, mPosition, mMode, buffer, count, nullptr);
}

// ---------------------------------------------------------------------------
// Loading packs

void LoadPackFile(const TString& name) {
  auto& table = PackTable();
  // A new name gets the place after the last. For a known name the old mapping is let go before
  // the file is read, so if the new file is missing or damaged, the old names fail to open instead
  // of giving stale bytes.
  std::size_t slot = table.size();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].GetName() == name) {
      slot = i;
      table[i].Detach();
      break;
    }
  }

  TFile file;
  if (!file.Open(name, kFileReadBinary)) return;
  std::vector<PackRecord> records;
  TString why;
  PackStatus status = ReadPackDirectory(file, file.GetSize(), records, why);
  file.Close();
  if (status == PackStatus::kNotAPack) return;
  if (status == PackStatus::kDamaged) {
    LogPrintf("damaged pack file %s refused: %s", name, why);
    return;
  }

  // Reached only when the whole directory has passed, so a damaged pack leaves no partial set of
  // names. For a repeated name the later record wins, within a pack and between packs.
  for (const PackRecord& record : records) {
    TString key(record.name);
    key.MakeLower();
    AddFileIndexEntry(key, TString::Format("@%d:%ld,%ld", static_cast<int>(slot),
                                           static_cast<long>(record.offset), static_cast<long>(record.size)));
  }

  TFileMapHandler handler;
  // The handler is stored even when mapping failed: the index entries above already name this
  // slot, and leaving it out would give its number to the next new pack.
  if (!handler.Open(name)) LogPrintf("Failed to open flat file %s", name);
  if (slot == table.size())
    table.push_back(handler);
  else
    table[slot] = handler;
}

void ScanPackFiles(const TString& folder) {
  std::vector<TString> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder.CStr(), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    std::string fileName = it->path().filename().string();
    if (fileName.find(".lkp") != std::string::npos) names.emplace_back(fileName);
  }
  // Folder order is unspecified, while load order decides the slot numbers and which pack wins a
  // shared name.
  std::sort(names.begin(), names.end(), TStringLess());
  for (const TString& fileName : names) LoadPackFile("::assets/" + fileName);
}

int GetPackCount() { return static_cast<int>(PackTable().size()); }

// A mapping shared by an open entry lasts until that entry closes. The file index is not touched,
// so its pack locations still carry the old slot numbers.
void ClearPackTable() { PackTable().clear(); }

// ---------------------------------------------------------------------------
// Writing and parsing whole images (the pack tool)

bool BuildPackImage(const std::vector<TPackEntry>& entries, std::string& out) {
  out.assign("LKPK");
  AppendLE32(out, static_cast<std::int32_t>(entries.size()));
  // Data starts right after the directory. One entry "a.txt" with 3 bytes makes 8 + 9 + 5 = 22, so
  // its offset is 22 and the image has 25 bytes.
  std::uint64_t directorySize = 8;
  for (const TPackEntry& entry : entries) {
    if (entry.name.size() > 255) return false;
    directorySize += 9 + entry.name.size();
  }
  std::uint64_t offset = directorySize;
  for (const TPackEntry& entry : entries) {
    // Keeps each offset and size within int32. On failure out holds a partial image that must not
    // be used.
    if (offset + entry.data.size() > 0x7FFFFFFF) return false;
    out.push_back(static_cast<char>(entry.name.size()));
    out.append(entry.name);
    AppendLE32(out, static_cast<std::int32_t>(offset));
    AppendLE32(out, static_cast<std::int32_t>(entry.data.size()));
    offset += entry.data.size();
  }
  for (const TPackEntry& entry : entries) out.append(entry.data);
  return true;
}

bool ParsePackImage(const std::uint8_t* data, std::size_t size, std::vector<TPackEntry>& out) {
  out.clear();
  MemoryReader reader{data, size};
  std::vector<PackRecord> records;
  TString why;
  if (ReadPackDirectory(reader, static_cast<std::int64_t>(size), records, why) != PackStatus::kOk)
    return false;
  // Each record is known to lie inside the image, so the copies need no further check, and the
  // results do not depend on data afterwards.
  for (PackRecord& record : records) {
    out.push_back(
        TPackEntry{std::move(record.name), std::string(reinterpret_cast<const char*>(data) + record.offset,
                                                       static_cast<std::size_t>(record.size))});
  }
  return true;
}
