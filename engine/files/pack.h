// Pack files, memory files and the read-only mappings under them.
//
// A pack file (".lkp") holds many asset files behind one directory:
//   "LKPK", int32 entry count, then per entry: uint8 name length, the name (no
//   terminator, "/" between folders, any case), int32 offset, int32 size;
// all little-endian, no alignment, data uncompressed anywhere in the file.
// Pack entries are registered in the file index as "@slot:offset,size", where the
// slot is the pack's place in the process-wide pack table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/files/file.h"
#include "engine/sys/posix/fs.h"

// One read-only mapping of a whole file, shared by the handlers that copy it.
class TFileMapData {
 public:
  TFileMapData() = default;
  ~TFileMapData() { Close(); }
  TFileMapData(const TFileMapData&) = delete;
  TFileMapData& operator=(const TFileMapData&) = delete;

  // Maps the file (a leading "::" is dropped; the rest is relative to the
  // working folder); false when it cannot be opened or mapped.
  bool Open(const TString& name);
  void Close() { sys::UnmapFile(mView); }
  const std::uint8_t* GetView() const {
    return mView.IsMapped() ? (mView.data ? mView.data : kEmpty) : nullptr;
  }
  std::size_t GetViewSize() const { return mView.size; }

 private:
  static inline const std::uint8_t kEmpty[1] = {0};
  sys::MappedFile mView;
};

class TFileMapHandler {
 public:
  TFileMapHandler() : mData(std::make_shared<TFileMapData>()) {}
  virtual ~TFileMapHandler() = default;
  TFileMapHandler(const TFileMapHandler&) = default;
  TFileMapHandler& operator=(const TFileMapHandler&) = default;

  bool Open(const TString& name) {
    mName = name;
    return mData->Open(name);
  }
  // Unmaps the view for every handler that shares it.
  void Close() { mData->Close(); }
  // Lets go of the mapping without unmapping it: entries opened from it
  // keep reading it until they close, new opens find no view.
  void Detach() { mData = std::make_shared<TFileMapData>(); }
  std::shared_ptr<const TFileMapData> GetData() const { return mData; }
  const std::uint8_t* GetView() const { return mData->GetView(); }
  std::size_t GetViewSize() const { return mData->GetViewSize(); }
  const TString& GetName() const { return mName; }

 private:
  std::shared_ptr<TFileMapData> mData;
  TString mName;
};

// An entry of a mapped pack file, read in place.
class TFlatFileMap : public TFileData {
 public:
  bool Open(const TString& location, int mode) override;
  void Close() override;
  void UngetChar() override;
  void Seek(std::int32_t offset, int origin) override;
  std::int32_t GetSize() override { return mSize; }
  std::int32_t Tell() override { return mPosition; }
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  bool IsEof() override { return mEnd; }

 private:
  int mMode = 0;
  std::shared_ptr<const TFileMapData> mMap;  // keeps the view mapped while open
  const std::uint8_t* mAddress = nullptr;
  std::int32_t mSize = 0;
  std::int32_t mPosition = 0;
  bool mEnd = false;
};

// A block of memory registered with AddMemoryFile, read in place. The end is
// reported as soon as the last byte has been read.
class TMemoryFile : public TFileData {
 public:
  bool Open(const TString& location, int mode) override;
  void Close() override;
  void UngetChar() override { Seek(-1, kSeekCurrent); }
  void Seek(std::int32_t offset, int origin) override;
  std::int32_t GetSize() override { return mSize; }
  std::int32_t Tell() override { return mPosition; }
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  bool IsEof() override { return mPosition == mSize; }

 private:
  const std::uint8_t* mAddress = nullptr;
  std::int32_t mPosition = 0;
  std::int32_t mSize = 0;
  int mMode = 0;
};

// Registers the entries of the pack with the given logical name and maps it.
// A pack loaded again under the same name reuses its slot; entries already
// open from the earlier mapping keep reading it until they close. A damaged pack
// (wrong magic, or a directory that runs past the end of the file or points
// outside it) registers nothing and is logged.
void LoadPackFile(const TString& name);
// Loads, in name order, the files of a folder whose names contain ".lkp".
void ScanPackFiles(const TString& folder);
// Number of slots in the pack table.
int GetPackCount();
// Unmaps every pack and empties the table (process end, tests).
void ClearPackTable();

// True when an entry name is usable: not empty, and free of NUL and other
// control bytes over its whole length (a name is a counted string, so an
// embedded NUL would make it read as a different name). A pack holding any
// other name is damaged and refused whole.
bool IsPlainPackEntryName(const std::string& name);

// One entry of a pack to be written.
struct TPackEntry {
  std::string name;  // logical name below the asset folder, "/" between folders
  std::string data;
};
// The bytes of a pack file holding the entries in order; false when a name is
// longer than 255 bytes or the pack would exceed 2 GiB.
bool BuildPackImage(const std::vector<TPackEntry>& entries, std::string& out);
// Parses a pack image; false when it is damaged (same checks as LoadPackFile).
// Entries get their names and data.
bool ParsePackImage(const std::uint8_t* data, std::size_t size, std::vector<TPackEntry>& out);
