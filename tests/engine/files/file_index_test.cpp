/*
 * Checks how logical file names are matched to real files, hidden by an exclusion list, listed,
 * opened for writing and removed. A test lays out files in the fixture's scratch folder, calls
 * BuildFileIndex where the asset tree matters, and then asks through ReadLogical, FileExists,
 * ListFolder or RemoveFile. The index, the exclusions and the pack table are shared by the whole
 * process, and the fixture clears them before and after each test. Since the index is a snapshot,
 * final.txt is written before the build that has to obey it.
 */
#include "files_fixture.h"

using namespace files_test;

namespace {

class FileIndex : public FilesFixture {};

TEST_F(FileIndex, MixedCaseNamesResolveToTheRealFile) {
  WriteText(mRoot / "assets" / "Textures" / "Sky.PNG", "sky");
  BuildFileIndex();
  EXPECT_EQ(ReadLogical("Textures/Sky.PNG"), "sky");
  EXPECT_EQ(ReadLogical("textures/sky.png"), "sky");
  EXPECT_EQ(ReadLogical("assets/TEXTURES/sky.png"), "sky");
  EXPECT_EQ(ReadLogical("Textures\\Sky.png"), "sky") << "either separator names a folder";
  // Names that were never indexed match without regard to case too.
  WriteText(User() / "Saves" / "Slot1.DAT", "slot");
  EXPECT_EQ(ReadLogical("user:saves/slot1.dat"), "slot");
  WriteText(mRoot / "Config" / "Settings.XML", "<settings/>");
  EXPECT_EQ(ReadLogical("::config/settings.xml"), "<settings/>");
}

TEST_F(FileIndex, ExcludedNamesVanishFromTheIndex) {
  // The list mixes its separators on purpose: two spaces, a CR LF pair and a single line feed.
  // Secret.txt has to hide secret.txt despite the capital, and the bare folder name has to hide
  // what lies below it.
  WriteText(mRoot / "final.txt", "Secret.txt  hidden\r\nuser:private.txt\n");
  WriteText(mRoot / "assets" / "secret.txt", "s");
  WriteText(mRoot / "assets" / "hidden" / "inner.txt", "i");
  WriteText(mRoot / "assets" / "shown.txt", "v");
  WriteText(User() / "private.txt", "p");
  static const char block[] = "block";
  BuildFileIndex();
  EXPECT_FALSE(FileExists("secret.txt"));
  EXPECT_FALSE(FileExists("hidden/inner.txt"));
  EXPECT_TRUE(FileExists("shown.txt"));
  // An excluded data-folder name cannot be read through its prefix...
  EXPECT_EQ(ReadLogical("user:private.txt"), "<missing>");
  // ...but a memory block registered under an excluded name is still found.
  AddMemoryFile("secret.txt", block, 5);
  EXPECT_EQ(ReadLogical("secret.txt"), "block");
}

TEST_F(FileIndex, ExclusionListRules) {
  // A "-*" word drops the names gathered before it, so "a.txt -* b.txt" excludes only b.txt. The
  // two long lists meet the size limit from both sides: 99993 spaces and the 6 bytes of "x.txt\n"
  // make 99999.
  struct Case {
    std::string text;
    const char* name;
    bool excluded;
  } cases[] = {
      {"a.txt b.txt", "b.txt", true},
      {"a.txt -* b.txt", "a.txt", false},
      {"a.txt -* b.txt", "b.txt", true},
      {"A.TXT\tb.txt", "a.txt", true},
      {std::string(99999 - 6, ' ') + "x.txt\n", "x.txt", true},    // 99999 bytes: read
      {std::string(100000 - 6, ' ') + "y.txt\n", "y.txt", false},  // 100000 bytes: ignored
  };
  for (const Case& c : cases) {
    ClearFileIndex();
    // Exclusions are held apart from the index, so both are cleared; otherwise names from an
    // earlier case's list could decide this one.
    ClearFileIndexExclusions();
    WriteText(mRoot / "final.txt", c.text);
    WriteText(mRoot / "assets" / c.name, "data");
    BuildFileIndex();
    EXPECT_EQ(!FileExists(c.name), c.excluded) << c.name << " with a list of " << c.text.size() << " bytes";
  }
}

TEST_F(FileIndex, ListFolderIsNotRecursive) {
  WriteText(User() / "a.xml", "a");
  WriteText(User() / "sub" / "b.xml", "b");
  WriteText(mRoot / "assets" / "other.txt", "o");
  BuildFileIndex();

  auto list = [](const char* prefix, bool recursive) {
    std::vector<std::string> names;
    // Starts empty, and ListFolder puts the next name into it on each call. It is both the result
    // and the place to go on from, so it is handed back unchanged.
    TString cursor;
    while (ListFolder(prefix, cursor, recursive)) names.emplace_back(cursor.CStr());
    return names;
  };
  EXPECT_EQ(list("user:", false), (std::vector<std::string>{"user:a.xml"}));
  // The prefix is matched without regard to case, but the names come back with the prefix in lower
  // case.
  EXPECT_EQ(list("USER:", true), (std::vector<std::string>{"user:a.xml", "user:sub/b.xml"}));
  EXPECT_EQ(list("nothing/", true), std::vector<std::string>{});
}

TEST_F(FileIndex, NameResolvedForWritingDoesNotExistUntilWritten) {
  // A path comes back although nothing is on disk, so a non-empty result is no proof that the file
  // exists.
  EXPECT_FALSE(ResolveFilePath("user:new.txt", false).IsEmpty());
  EXPECT_FALSE(FileExists("user:new.txt"));
  {
    TFile file;
    ASSERT_TRUE(file.Open("user:deeper/New.txt", kFileWriteBinary));  // creates the folder
    EXPECT_EQ(file.Write("hi", 2), 2);
  }
  EXPECT_TRUE(FileExists("user:deeper/new.txt"));
  // The file was opened as New.txt but stands on disk as new.txt: a name not there yet is created
  // in lower case.
  EXPECT_EQ(ReadText(User() / "deeper" / "new.txt"), "hi");
}

TEST_F(FileIndex, ReadOnlyDataFileIsNotFoundThroughPrefix) {
  WriteText(User() / "locked.txt", "x");
  // Replaces all permission bits, leaving only reading by the owner. The file is still on disk,
  // but through "user:" it counts as absent.
  fs::permissions(User() / "locked.txt", fs::perms::owner_read);
  EXPECT_FALSE(FileExists("user:locked.txt"));
}

TEST_F(FileIndex, NamesThatLeaveTheirFolderAreRefused) {
  fs::create_directories(mRoot / "outside");
  WriteText(mRoot / "outside" / "secret.txt", "secret");
  // The target for names that climb out of data/user or data/common; the copy in "outside" is the
  // target for the links.
  WriteText(mRoot / "data" / "secret.txt", "secret");
  fs::create_symlink(mRoot / "outside", User() / "link");
  fs::create_symlink(mRoot / "outside", mRoot / "assets" / "linked");
  BuildFileIndex();

  // Both separators, absolute paths and links are tried. For example "user:sub/../../secret.txt"
  // goes one level down and two up, which would end at data/secret.txt.
  const char* names[] = {
      "user:../secret.txt",        "user:sub/../../secret.txt", "common:..\\secret.txt",
      "user:/etc/hostname",        "user:link/secret.txt",      "linked/secret.txt",
      "assets/../data/secret.txt", "::../secret.txt",           "::/etc/hostname",
  };
  for (const char* name : names) {
    EXPECT_FALSE(FileExists(name)) << name;
    TFile file;
    EXPECT_FALSE(file.Open(name, kFileWriteBinary)) << name;
  }
  // A link that leads nowhere yet would let a write create a file elsewhere.
  fs::create_symlink(mRoot / "outside" / "victim.txt", User() / "save.dat");
  {
    TFile file;
    EXPECT_FALSE(file.Open("user:save.dat", kFileWriteBinary));
  }
  EXPECT_FALSE(fs::exists(mRoot / "outside" / "victim.txt"));
  EXPECT_FALSE(RemoveFile("user:../secret.txt"));
  EXPECT_EQ(ReadText(mRoot / "data" / "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(mRoot / "outside" / "secret.txt.new"));
  EXPECT_NE(LogText().find("refused"), std::string::npos);
}

TEST_F(FileIndex, LinksThatLoopDoNotMakeTheScanEndless) {
  WriteText(User() / "a.txt", "a");
  fs::create_symlink(".", User() / "again");
  // With two links back to the same folder, a scan that followed them would see twice as many
  // paths at each level: 2, 4, 8 and so on.
  fs::create_symlink(".", User() / "more");
  BuildFileIndex();
  EXPECT_TRUE(FileExists("user:a.txt"));
}

// A working-folder file whose name looks like a pack or memory location is
// still read as a file.
TEST_F(FileIndex, WorkingFolderNamesAreNeverLocationsOfAnotherKind) {
  WriteText(mRoot / "&1234,4", "file");
  WriteText(mRoot / "@0:0,4", "file");
  EXPECT_EQ(ReadLogical("::&1234,4"), "file");
  EXPECT_EQ(ReadLogical("::@0:0,4"), "file");
}

TEST_F(FileIndex, RemoveFileRules) {
  WriteText(mRoot / "assets" / "keep.txt", "k");
  WriteText(User() / "gone.txt", "g");
  static const char block[] = "memory";
  AddMemoryFile("Mem/Block.bin", block, 6);
  BuildFileIndex();

  // An asset on disk is refused, a data-folder file is deleted, and a memory file only loses its
  // registration. A name with nothing behind it gives false.
  EXPECT_FALSE(RemoveFile("keep.txt"));
  EXPECT_TRUE(fs::exists(mRoot / "assets" / "keep.txt"));
  EXPECT_TRUE(RemoveFile("user:gone.txt"));
  EXPECT_FALSE(fs::exists(User() / "gone.txt"));
  EXPECT_FALSE(FileExists("user:gone.txt"));
  EXPECT_TRUE(RemoveFile("mem/block.bin"));
  EXPECT_FALSE(FileExists("mem/block.bin"));
  EXPECT_FALSE(RemoveFile("user:never.txt"));
}

}  // namespace
