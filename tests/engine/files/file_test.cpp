/*
 * Checks reading through the file layer, both with TFile methods and with the File functions that
 * take a handle. The same calls are made on disk files and on memory blocks, because the two
 * differ in text mode and in when the end is reported. Null and unopened handles must give fixed
 * results instead of failing.
 */
#include "files_fixture.h"

using namespace files_test;

namespace {

class FileLayer : public FilesFixture {};

// Lines come back with their line ends; a last line without one is kept.
TEST_F(FileLayer, GetLineKeepsEveryLine) {
  static const char block[] = "a\r\nb";
  WriteText(User() / "lines.txt", "a\r\nb");
  AddMemoryFile("mem.txt", block, 4);
  for (const char* name : {"user:lines.txt", "mem.txt"}) {
    TFile* file = FileOpen(name, kFileReadBinary);
    ASSERT_NE(file, nullptr) << name;
    char buffer[16];
    std::vector<std::string> lines;
    while (FileGetLine(file, buffer, sizeof buffer)) lines.emplace_back(buffer);
    // A carriage return ends a line by itself, so in binary mode "\r\n" gives two pieces: "a\r"
    // and then a lone "\n".
    EXPECT_EQ(lines, (std::vector<std::string>{"a\r", "\n", "b"})) << name;
    FileClose(file);
  }
}

TEST_F(FileLayer, GetLineStopsAtBufferSize) {
  static const char block[] = "abcdef\n";
  AddMemoryFile("long.txt", block, 7);
  TFile* file = FileOpen("long.txt", kFileReadBinary);
  ASSERT_NE(file, nullptr);
  char buffer[4];
  char* end = FileGetLine(file, buffer, sizeof buffer);
  ASSERT_NE(end, nullptr);
  // A size of 4 leaves room for three characters and the closing zero, and the returned pointer
  // stands on that zero.
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(end, buffer + 3);
  FileClose(file);
}

TEST_F(FileLayer, DiskTextModeDropsCarriageReturnBeforeLineFeed) {
  WriteText(User() / "crlf.txt", "one\r\ntwo\rthree\r\n");
  EXPECT_EQ(ReadLogical("user:crlf.txt", kFileReadText), "one\ntwo\rthree\n");
  EXPECT_EQ(ReadLogical("user:crlf.txt", kFileReadBinary), "one\r\ntwo\rthree\r\n");
}

TEST_F(FileLayer, EmptyHandleResults) {
  TFile file;
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.GetSize(), 0);
  char c;
  EXPECT_EQ(file.Read(&c, 1), 0);
  EXPECT_TRUE(file.IsEof());
  EXPECT_EQ(FileGetChar(nullptr), -1);
  EXPECT_EQ(FileTell(nullptr), -1);
  EXPECT_EQ(FileRead(nullptr, &c, 1), 0);
  EXPECT_TRUE(FileError(nullptr));
  EXPECT_EQ(FileOpen("no/such/file.txt", kFileReadBinary), nullptr);
}

TEST_F(FileLayer, MemoryFileRules) {
  static const char block[] = "x\ry";
  AddMemoryFile("Mem.bin", block, 3);
  TFile file;
  EXPECT_FALSE(file.Open("mem.bin", kFileWriteBinary)) << "memory blocks are read-only";
  ASSERT_TRUE(file.Open("mem.bin", kFileReadBinary));
  char buffer[4];
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_TRUE(file.IsEof()) << "the end shows as soon as the last byte is read";
  // A negative target does not stop at 0: it puts the position at the end, here 3.
  file.Seek(-1, kSeekStart);
  EXPECT_EQ(file.Tell(), 3);
  // Unlike a disk file, a memory block in text mode loses even a carriage return with no line feed
  // after it.
  EXPECT_EQ(ReadLogical("mem.bin", kFileReadText), "xy");
  // Registering a null block takes the name away again.
  AddMemoryFile("mem.bin", nullptr, 0);
  EXPECT_FALSE(FileExists("mem.bin"));
}

TEST_F(FileLayer, SeekOriginsOnDisk) {
  WriteText(User() / "seek.bin", "0123456789");
  TFile file;
  ASSERT_TRUE(file.Open("user:seek.bin", kFileReadBinary));
  EXPECT_EQ(file.GetSize(), 10);
  file.Seek(4, kSeekStart);
  // 4 + 2 = 6, so the next character is '6'. UngetChar steps back from 7 to 6, and the same
  // character is read again.
  file.Seek(2, kSeekCurrent);
  EXPECT_EQ(FileGetChar(reinterpret_cast<TFile*>(&file)), '6');
  file.UngetChar();
  EXPECT_EQ(FileGetChar(&file), '6');
  file.Seek(-1, kSeekEnd);
  EXPECT_EQ(FileGetChar(&file), '9');
  EXPECT_EQ(FileGetChar(&file), -1);
  EXPECT_TRUE(file.IsEof());
}

}  // namespace
