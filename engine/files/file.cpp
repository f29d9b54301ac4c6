/*
 * Turns logical names into open files and gives the rest of the engine a handle that reads and
 * writes them. TFile::Open resolves the name, lets the first character of the location choose the
 * implementation, and keeps that object only once it has opened. The plain functions at the end
 * forward to TFile and add an answer for a null handle. A disk file remembers the last byte it
 * read, which is what makes stepping back possible.
 */
#include "engine/files/file.h"

#include <cstring>
#include <string>

#include "engine/files/file_index.h"
#include "engine/files/pack.h"

// ---------------------------------------------------------------------------
// TDiskFileData

bool TDiskFileData::Open(const TString& path, int mode) {
  Close();
  if (path.IsEmpty()) return false;
  const char* streamMode;
  switch (mode) {
    case kFileReadBinary: streamMode = "rb"; break;
    case kFileWriteBinary: streamMode = "wb"; break;
    case kFileWriteText: streamMode = "w"; break;
    case kFileAppendBinary: streamMode = "ab"; break;
    case kFileAppendText: streamMode = "a"; break;
    default: streamMode = "r"; break;  // kFileReadText and every unknown mode
  }
  // Decided by exclusion, so an unknown mode, which opens with "r", also reads as text.
  mText = mode != kFileReadBinary && mode != kFileWriteBinary && mode != kFileAppendBinary;
  mStream = std::fopen(path.CStr(), streamMode);
  mLastByte = -1;
  return mStream != nullptr;
}

void TDiskFileData::Close() {
  if (mStream) {
    std::fclose(mStream);
    mStream = nullptr;
  }
  mLastByte = -1;
}

// Steps back once per read: the remembered byte is spent here, so a second call without a read
// between does nothing.
void TDiskFileData::UngetChar() {
  if (mStream && mLastByte >= 0) {
    std::ungetc(mLastByte, mStream);
    mLastByte = -1;
  }
}

void TDiskFileData::Seek(std::int32_t offset, int origin) {
  if (!mStream) return;
  int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekEnd ? SEEK_END : SEEK_CUR;
  std::fseek(mStream, offset, whence);
}

// Measures by seeking to the end and back, so the read position is kept. In a text mode the size
// still counts the carriage returns that Read drops, so reading everything can return fewer bytes.
std::int32_t TDiskFileData::GetSize() {
  if (!mStream) return 0;
  long here = std::ftell(mStream);
  std::fseek(mStream, 0, SEEK_END);
  long size = std::ftell(mStream);
  std::fseek(mStream, here, SEEK_SET);
  return size < 0 ? 0 : static_cast<std::int32_t>(size);
}

std::int32_t TDiskFileData::Tell() { return mStream ? static_cast<std::int32_t>(std::ftell(mStream)) : 0; }

std::int32_t TDiskFileData::Read(void* buffer, std::int32_t count) {
  if (!mStream || count <= 0) return 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t got = std::fread(bytes, 1, static_cast<std::size_t>(count), mStream);
  // Compacts in place, since kept never passes i. "a\r\nb" is read as 4 bytes and returned as 3,
  // so a short count in a text mode does not mean the end of the file.
  if (mText && got > 0) {
    // Drop every carriage return that comes right before a line feed.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < got; ++i) {
      unsigned char c = bytes[i];
      if (c == '\r') {
        if (i + 1 < got) {
          if (bytes[i + 1] == '\n') continue;
        } else {
          // The pair may be split between two reads, so the next byte decides. A line feed takes
          // the place of the carriage return; another byte goes back to the stream. The last byte
          // of a block is therefore never dropped, and a one-byte read of "\r\n" gives '\n'
          // instead of 0, which callers would take for the end.
          int next = std::fgetc(mStream);
          if (next == '\n')
            c = '\n';
          else if (next != EOF)
            std::ungetc(next, mStream);
        }
      }
      bytes[kept++] = c;
    }
    got = kept;
  }
  if (got > 0) mLastByte = bytes[got - 1];
  return static_cast<std::int32_t>(got);
}

std::int32_t TDiskFileData::Write(const void* buffer, std::int32_t count) {
  if (!mStream || count <= 0) return 0;
  return static_cast<std::int32_t>(std::fwrite(buffer, 1, static_cast<std::size_t>(count), mStream));
}

// The stream's error flag stays set, so a write that failed earlier is reported here even if this
// flush succeeds.
bool TDiskFileData::Flush() { return mStream && std::fflush(mStream) == 0 && !std::ferror(mStream); }

// The flag rises only after a read has run into the end. Right after the last byte was read this
// is still false, so callers must also check the count that Read returns.
bool TDiskFileData::IsEof() { return !mStream || std::feof(mStream) != 0; }

// ---------------------------------------------------------------------------
// TFile

bool TFile::Open(const TString& name, int mode) {
  Close();
  TString location = ResolveFilePath(name, IsReadingMode(mode));
  if (location.IsEmpty()) return false;

  std::unique_ptr<TFileData> data;
  char first = location.CharAt(0);
  if (first == '@') {
    data = std::make_unique<TFlatFileMap>();
  } else if (first == '&') {
    data = std::make_unique<TMemoryFile>();
  } else {
    if (!IsReadingMode(mode)) CreateFoldersForFile(location);
    data = std::make_unique<TDiskFileData>();
  }
  // A failed open destroys data and leaves mData empty, so IsOpen is true only for a file that
  // really opened.
  if (!data->Open(location, mode)) return false;
  mData = std::move(data);
  return true;
}

// ---------------------------------------------------------------------------
// Plain functions

TFile* FileOpen(const char* name, int mode) {
  // The caller owns the result and gives it back through FileClose.
  auto* file = new TFile;
  if (!file->Open(TString(name ? name : ""), mode)) {
    delete file;
    return nullptr;
  }
  return file;
}

void FileClose(TFile* file) { delete file; }

void FileSeek(TFile* file, std::int32_t offset, int origin) {
  if (file) file->Seek(offset, origin);
}

std::int32_t FileTell(TFile* file) { return file ? file->Tell() : -1; }

std::int32_t FileRead(TFile* file, void* buffer, std::int32_t count) {
  return file ? file->Read(buffer, count) : 0;
}

std::int32_t FileWrite(TFile* file, const void* buffer, std::int32_t count) {
  return file ? file->Write(buffer, count) : 0;
}

int FileEof(TFile* file) { return !file || file->IsEof() ? 1 : 0; }

int FileGetChar(TFile* file) {
  if (!file || file->IsEof()) return -1;
  unsigned char c;
  return file->Read(&c, 1) == 1 ? c : -1;
}

void FileUngetChar(TFile* file) {
  if (file) file->UngetChar();
}

bool FileError(TFile* file) { return !file || !file->IsOpen(); }

// A line too long for the buffer comes in pieces: with size 4, "abcdef\n" gives "abc", "def" and
// "\n". The result minus buffer is the number of bytes stored.
char* FileGetLine(TFile* file, char* buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  int stored = 0;
  while (stored < size - 1) {
    unsigned char c;
    if (!file || file->Read(&c, 1) != 1) break;
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n' || c == '\r') break;
  }
  buffer[stored] = '\0';
  // A last line without a line break still counts as a line; a call that
  // reads nothing at all (end of file or a failed read) gives null.
  if (stored == 0) return nullptr;
  return buffer + stored;
}

// An existing but empty file gives true and an empty string. The text is cut to the bytes really
// read when the read falls short.
bool FileReadAll(const TString& name, std::string& out) {
  out.clear();
  TFile file;
  if (!file.Open(name, kFileReadBinary)) return false;
  std::int32_t size = file.GetSize();
  if (size > 0) {
    out.resize(static_cast<std::size_t>(size));
    std::int32_t got = file.Read(out.data(), size);
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return true;
}
