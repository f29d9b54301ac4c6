// Files by logical name.
//
// Every reader and writer of the engine names its files logically ("user:prefs.dat",
// "textures/sky.png", "::assets/settings.xml"); file_index.h resolves those names to a
// location: a disk path, an entry of a pack file ("@slot:offset,size") or a registered
// block of memory ("&address,size"). TFile hides which kind of location it reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/core/tstring.h"

// Open modes shared by every kind of file. Any other value opens a disk file
// like kFileReadText.
enum : int {
  kFileReadBinary = 0,
  kFileReadText = 1,
  kFileWriteBinary = 2,
  kFileWriteText = 3,
  kFileAppendBinary = 4,
  kFileAppendText = 5,
};

inline bool IsReadingMode(int mode) { return mode == kFileReadBinary || mode == kFileReadText; }

// Seek origins. Origin 0 is the current position, not the start.
enum : int {
  kSeekCurrent = 0,
  kSeekStart = 1,
  kSeekEnd = 2,
};

// An open file of some kind.
class TFileData {
 public:
  virtual ~TFileData() = default;
  virtual bool Open(const TString& location, int mode) = 0;
  virtual void Close() = 0;
  // Steps back over the last byte read.
  virtual void UngetChar() = 0;
  virtual void Seek(std::int32_t offset, int origin) = 0;
  virtual std::int32_t GetSize() = 0;
  virtual std::int32_t Tell() = 0;
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual bool IsEof() = 0;
  // Pushes buffered writes out; false when any write failed (a full disk).
  virtual bool Flush() { return true; }
};

// A file on disk. In the text modes a carriage return that comes right
// before a line feed is dropped while reading, so data written with either
// line-end convention reads the same. Writing never adds carriage returns.
class TDiskFileData : public TFileData {
 public:
  ~TDiskFileData() override { Close(); }
  bool Open(const TString& path, int mode) override;
  void Close() override;
  void UngetChar() override;
  void Seek(std::int32_t offset, int origin) override;
  std::int32_t GetSize() override;
  std::int32_t Tell() override;
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  bool IsEof() override;
  bool Flush() override;

 private:
  std::FILE* mStream = nullptr;
  int mLastByte = -1;
  bool mText = false;
};

// The file handle: owns one open file or nothing.
class TFile {
 public:
  TFile() = default;
  ~TFile() = default;
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Resolves the logical name (it must exist for the reading modes) and
  // opens it; false leaves the handle empty.
  bool Open(const TString& name, int mode);
  void Close() { mData.reset(); }
  bool IsOpen() const { return mData != nullptr; }
  bool IsEof() { return mData ? mData->IsEof() : true; }
  void Seek(std::int32_t offset, int origin) {
    if (mData) mData->Seek(offset, origin);
  }
  void UngetChar() {
    if (mData) mData->UngetChar();
  }
  std::int32_t GetSize() { return mData ? mData->GetSize() : 0; }
  std::int32_t Tell() { return mData ? mData->Tell() : -1; }
  std::int32_t Read(void* buffer, std::int32_t count) {
    return mData && count > 0 ? mData->Read(buffer, count) : 0;
  }
  std::int32_t Write(const void* buffer, std::int32_t count) {
    return mData && count > 0 ? mData->Write(buffer, count) : 0;
  }
  // True when everything written so far reached the file.
  bool Flush() { return mData && mData->Flush(); }

 private:
  std::unique_ptr<TFileData> mData;
};

// Plain functions over a handle, for the readers written against a C-like
// interface (script loader, image codecs, XML).
TFile* FileOpen(const char* name, int mode);  // null on failure
void FileClose(TFile* file);                  // null is allowed
void FileSeek(TFile* file, std::int32_t offset, int origin);
std::int32_t FileTell(TFile* file);
std::int32_t FileRead(TFile* file, void* buffer, std::int32_t count);
std::int32_t FileWrite(TFile* file, const void* buffer, std::int32_t count);
int FileEof(TFile* file);
// The next byte as 0-255, or -1 at the end.
int FileGetChar(TFile* file);
void FileUngetChar(TFile* file);
bool FileError(TFile* file);
// Reads one line into buffer (at most size - 1 bytes, the line end kept and a
// zero added). Returns a pointer to the terminating zero, or null when the
// file is at its end and nothing was read. A last line without a line break is
// returned like any other line; the following call returns null.
char* FileGetLine(TFile* file, char* buffer, int size);

// Reads a whole file by logical name; false when it cannot be opened.
bool FileReadAll(const TString& name, std::string& out);
