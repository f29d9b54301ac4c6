/*
 * Checks pack files from loading to reading: which source wins when a name occurs twice, how
 * damaged directories are refused, what a reload does to open handles, and what the thornmere-pack
 * tool writes and extracts. Typically a .lkp file is put into the assets folder, BuildFileIndex
 * finds it, and its entries are then read by plain logical names. The packs come from the Python
 * writer behind MakePack, from bytes joined by hand or from the tool, so the reader is not judged
 * by one writer alone.
 */
#include <cstring>

#include "files_fixture.h"

using namespace files_test;

namespace {

class PackFile : public FilesFixture {};

TEST_F(PackFile, LooseFileBeatsPackEntry) {
  ASSERT_TRUE(MakePack(mRoot / "assets" / "main.lkp", {"Data/A.txt=from pack", "packonly.txt=only"}));
  // The spelling differs from the pack's "Data/A.txt", so the two compete only because names are
  // matched without regard to case.
  WriteText(mRoot / "assets" / "data" / "a.txt", "loose");
  BuildFileIndex();
  EXPECT_EQ(ReadLogical("data/a.txt"), "loose");
  EXPECT_EQ(ReadLogical("PackOnly.txt"), "only");
}

TEST_F(PackFile, LaterPackOverridesEarlierOne) {
  // Written first and still the winner: "later" goes by name, a.lkp before b.lkp, and not by time
  // of writing. The override works name by name, so onlya.txt stays readable.
  ASSERT_TRUE(MakePack(mRoot / "assets" / "b.lkp", {"shared.txt=from b"}));
  ASSERT_TRUE(MakePack(mRoot / "assets" / "a.lkp", {"shared.txt=from a", "onlya.txt=a"}));
  BuildFileIndex();
  EXPECT_EQ(GetPackCount(), 2);
  EXPECT_EQ(ReadLogical("shared.txt"), "from b");
  EXPECT_EQ(ReadLogical("onlya.txt"), "a");
}

TEST_F(PackFile, PackNamesAreMatchedCaseSensitively) {
  ASSERT_TRUE(MakePack(mRoot / "assets" / "Data.LKP", {"upper.txt=u"}));
  // The lower-case ".lkp" may stand anywhere in the name, so this file is loaded as a pack while
  // Data.LKP is not.
  ASSERT_TRUE(MakePack(mRoot / "assets" / "x.lkp.old", {"old.txt=o"}));
  BuildFileIndex();
  EXPECT_FALSE(FileExists("upper.txt"));
  EXPECT_EQ(ReadLogical("old.txt"), "o");
}

TEST_F(PackFile, EntryReadingRules) {
  ASSERT_TRUE(MakePack(mRoot / "assets" / "p.lkp", {"lines.txt=a\r\nb\r", "bin.dat=xyz"}));
  BuildFileIndex();
  // Text mode drops carriage returns from a pack entry even without a line feed after them, as the
  // last byte shows.
  EXPECT_EQ(ReadLogical("lines.txt", kFileReadText), "a\nb");
  EXPECT_EQ(ReadLogical("lines.txt", kFileReadBinary), "a\r\nb\r");

  TFile file;
  ASSERT_TRUE(file.Open("bin.dat", kFileReadBinary));
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_FALSE(file.IsEof()) << "reading the last byte of a pack entry does not set the end";
  // Only a read that finds nothing left sets the end. A memory file reports it one read earlier.
  EXPECT_EQ(file.Read(buffer, 1), 0);
  EXPECT_TRUE(file.IsEof());
  file.Seek(-5, kSeekStart);
  EXPECT_EQ(file.Tell(), 3) << "a negative position puts the entry at its end";
  // Stepping back from 3 to 2 also clears the end state.
  file.UngetChar();
  EXPECT_EQ(file.Tell(), 2);
  EXPECT_FALSE(file.IsEof());

  TFile writer;
  ASSERT_TRUE(writer.Open("bin.dat", kFileWriteBinary)) << "a pack entry opens in a writing mode";
  // The open succeeded, so the count returned by Write is the only sign that nothing was stored.
  EXPECT_EQ(writer.Write("q", 1), 0);
}

TEST_F(PackFile, EmptyOrNegativeCountRegistersNothingButTakesASlot) {
  for (std::int32_t count : {0, -3}) {
    ClearFileIndex();
    ClearPackTable();
    std::string image = "LKPK";
    image.append(reinterpret_cast<const char*>(&count), 4);  // little-endian host
    WriteText(mRoot / "assets" / "e.lkp", image);
    BuildFileIndex();
    // A count of 0 or below is a valid, empty pack and takes a slot, whereas a damaged pack leaves
    // the count of packs at 0.
    EXPECT_EQ(GetPackCount(), 1) << count;
    std::vector<std::string> names;
    TString cursor;
    while (ListFolder("", cursor, true)) names.emplace_back(cursor.CStr());
    // Only the pack file itself, beside the built-in cursor image every index holds.
    EXPECT_EQ(names, (std::vector<std::string>{"__systemcursor__.png", "e.lkp"})) << count;
  }
}

// Damaged directories: each is refused whole, and nothing is read out of range.
TEST_F(PackFile, DamagedPackIsRefusedWhole) {
  auto le32 = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // A record is one byte of name length, the name, then offset and size as four bytes each, low
  // byte first. For "a.txt" that is 1 + 5 + 4 + 4 = 14 bytes; with the 8 bytes of header the data
  // starts at 22, the offset used in the cases below.
  auto record = [&](const std::string& name, std::int32_t offset, std::int32_t size) {
    return std::string(1, static_cast<char>(name.size())) + name + le32(offset) + le32(size);
  };
  // Each image breaks one rule and keeps the rest valid, so the offsets follow the name's length:
  // 23 for six bytes, 31 for fourteen, 17 for none. In "record cut short" the first record is
  // sound, which shows that it is not registered either.
  struct Case {
    const char* what;
    std::string image;
  } cases[] = {
      {"count larger than the file", "LKPK" + le32(1000000) + record("a.txt", 0, 1)},
      {"offset past the end", "LKPK" + le32(1) + record("a.txt", 1000, 4) + "data"},
      {"size past the end", "LKPK" + le32(1) + record("a.txt", 22, 400) + "data"},
      {"negative offset", "LKPK" + le32(1) + record("a.txt", -8, 4) + "data"},
      {"negative size", "LKPK" + le32(1) + record("a.txt", 22, -1) + "data"},
      {"record cut short", "LKPK" + le32(2) + record("a.txt", 0, 4) + std::string(1, '\x05') + "b.t"},
      {"missing count", "LKPK"},
      // Names are counted strings: a NUL inside one must not cut it short
      // (this one would read as "a.txt"), and control bytes are refused too.
      {"NUL inside a name", "LKPK" + le32(1) + record(std::string("a.txt\0/../../x", 14), 31, 4) + "data"},
      {"line feed in a name", "LKPK" + le32(1) + record("a.txt\n", 23, 4) + "data"},
      {"delete byte in a name", "LKPK" + le32(1) + record("a\x7f.txt", 23, 4) + "data"},
      {"empty name", "LKPK" + le32(1) + record("", 17, 4) + "data"},
  };
  for (const Case& c : cases) {
    ClearFileIndex();
    ClearPackTable();
    WriteText(mRoot / "assets" / "bad.lkp", c.image);
    BuildFileIndex();
    EXPECT_FALSE(FileExists("a.txt")) << c.what;
    EXPECT_EQ(GetPackCount(), 0) << c.what;
    std::vector<TPackEntry> entries;
    // The parser is also called directly, so that the refusal is seen to come from it and not from
    // the search for pack files.
    EXPECT_FALSE(
        ParsePackImage(reinterpret_cast<const std::uint8_t*>(c.image.data()), c.image.size(), entries))
        << c.what;
  }
  EXPECT_NE(LogText().find("damaged pack file"), std::string::npos);
}

TEST_F(PackFile, ReloadingAPackReusesItsSlot) {
  ASSERT_TRUE(MakePack(mRoot / "assets" / "one.lkp", {"x.txt=first"}));
  BuildFileIndex();
  ASSERT_EQ(GetPackCount(), 1);
  ASSERT_TRUE(MakePack(mRoot / "assets" / "one.lkp", {"x.txt=second!"}));
  // The index is not rebuilt here. Loading the same pack again must by itself replace the old
  // entries and keep the count at 1.
  LoadPackFile("::assets/one.lkp");
  EXPECT_EQ(GetPackCount(), 1);
  EXPECT_EQ(ReadLogical("x.txt"), "second!");
}

// An entry open while its pack is loaded again (here replaced by a damaged
// file) goes on reading the mapping it opened; new opens find nothing.
TEST_F(PackFile, ReloadKeepsOpenEntriesReadable) {
  ASSERT_TRUE(MakePack(mRoot / "assets" / "one.lkp", {"x.txt=first contents"}));
  BuildFileIndex();
  TFile open;
  ASSERT_TRUE(open.Open("x.txt", kFileReadBinary));
  WriteText(mRoot / "damaged.lkp", "LKPK\xff\xff\xff\x7f");
  // The rename gives the name to another file and leaves the old contents to the open mapping.
  // Writing over one.lkp in place would change the very bytes the handle reads.
  fs::rename(mRoot / "damaged.lkp", mRoot / "assets" / "one.lkp");  // a new file, as an update installs it
  LoadPackFile("::assets/one.lkp");
  char buffer[32] = {0};
  EXPECT_EQ(open.Read(buffer, 5), 5);
  EXPECT_STREQ(buffer, "first");
  TFile again;
  EXPECT_FALSE(again.Open("x.txt", kFileReadBinary));
}

TEST_F(PackFile, ToolRoundTripIsByteForByte) {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  if (!bin) GTEST_SKIP() << "THORNMERE_BIN_DIR is not set";
  std::string tool = std::string(bin) + "/thornmere-pack";
  fs::path source = mRoot / "source";
  WriteText(source / "a.txt", "alpha");
  // The length is given because the first byte is a zero, which would otherwise end the string at
  // once.
  WriteText(source / "Sub" / "B.bin", std::string("\0\1\2\r\n", 5));
  // More than 65535 bytes, so a size cut to 16 bits would show up as 4464.
  WriteText(source / "sub2" / "deep" / "c.txt", std::string(70000, 'c'));
  WriteText(source / "empty.txt", "");

  // The relative names work because the fixture made mRoot the working folder, and the child
  // process inherits it.
  ASSERT_EQ(std::system((tool + " create out.lkp source").c_str()), 0);
  FILE* listing = popen((tool + " list out.lkp").c_str(), "r");
  ASSERT_NE(listing, nullptr);
  std::string listed;
  char line[512];
  while (std::fgets(line, sizeof line, listing)) listed += line;
  EXPECT_EQ(pclose(listing), 0);
  EXPECT_NE(listed.find("Sub/B.bin"), std::string::npos);
  EXPECT_NE(listed.find("70000 sub2/deep/c.txt"), std::string::npos);

  ASSERT_EQ(std::system((tool + " extract out.lkp copy").c_str()), 0);
  std::vector<std::string> compared;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    fs::path relative = fs::relative(entry.path(), source);
    EXPECT_EQ(ReadText(entry.path()), ReadText(mRoot / "copy" / relative)) << relative;
    compared.push_back(relative.string());
  }
  // Shows that the walk really met all four source files; a loop over an empty folder would
  // compare nothing and pass.
  EXPECT_EQ(compared.size(), 4u);

  // The engine reads what the tool wrote.
  fs::rename(mRoot / "out.lkp", mRoot / "assets" / "out.lkp");
  BuildFileIndex();
  EXPECT_EQ(ReadLogical("sub/b.bin"), std::string("\0\1\2\r\n", 5));
}

TEST_F(PackFile, ToolRefusesEntriesThatLeaveTheTarget) {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  if (!bin) GTEST_SKIP() << "THORNMERE_BIN_DIR is not set";
  ASSERT_TRUE(MakePack(mRoot / "evil.lkp", {"../escaped.txt=x", "ok.txt=y"}));
  std::string tool = std::string(bin) + "/thornmere-pack";
  // The exit status reports the refused entry, but the extraction goes on: "../escaped.txt" would
  // have landed in mRoot, while ok.txt is still written to "out".
  EXPECT_NE(std::system((tool + " extract evil.lkp out 2>/dev/null").c_str()), 0);
  EXPECT_FALSE(fs::exists(mRoot / "escaped.txt"));
  EXPECT_EQ(ReadText(mRoot / "out" / "ok.txt"), "y");
}

}  // namespace
