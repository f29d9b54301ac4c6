// The string table on spreadsheet files written by Python's ElementTree
// (checked with xmllint) and compressed with Python's zlib: loading, the
// escapes of lookups, the test mode, the movie labels and damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/ui/string_table.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

// Prints "<name> <hex>" per file: the sheet, its "ZXML" form, damaged forms,
// and a second sheet overriding one label.
const char* kMakeSheets = R"PY(
import os, struct, subprocess, sys, tempfile, zlib
import xml.etree.ElementTree as ET
def sheet(rows):
    book = ET.Element('Workbook')
    table = ET.SubElement(ET.SubElement(book, 'Worksheet', {'Name': 'Strings'}), 'Table')
    for cells in rows:
        row = ET.SubElement(table, 'Row')
        for c in cells:
            cell = ET.SubElement(row, 'Cell')
            if c is not None:
                d = ET.SubElement(cell, 'Data', {'Type': 'String'})
                d.text = c
    data = ET.tostring(book, encoding='utf-8', xml_declaration=True)
    with tempfile.NamedTemporaryFile(suffix='.xml', delete=False) as f:
        f.write(data)
    subprocess.run(['xmllint', '--noout', f.name], check=True)
    os.unlink(f.name)
    return data
rows = [
    ('GREETING', 'Hello, %1%!'), ('AMP', 'Fish & Chips <tasty> "q" \'a\''),
    ('PERCENT', '100%% sure'), ('NESTED', 'See %GREETING%'), ('UTF', 'Gr\u00fc\u00dfe \u20ac'),
    ('SAY', 'Say: %1% and %2%'), ('FLASH_TITLE', 'Movie'), ('flash01_02', 'Old movie'),
    ('LONGARG', '%99999999999999999999%'), ('UNMATCHED', '50% off'), ('TRAIL', 'end%'),
    ('HASH', '%NOSUCH%'), ('THIRD', 'a', 'b', 'c'), ('ONLYLABEL',), (None, 'no label'),
    ('SPACED', 'a b  c'),
]
plain = sheet(rows)
comp = zlib.compress(plain)
def zxml(c, n): return b'ZXML' + struct.pack('<II', len(c), n) + c
out = {
    'plain': plain, 'zxml': zxml(comp, len(plain)),
    'zxml-long': zxml(comp, len(plain) + 5), 'zxml-short': zxml(comp, len(plain) - 5),
    'zxml-huge': zxml(comp, 0x7fffffff), 'zxml-broken': zxml(comp[:len(comp)//2], len(plain)),
    'later': sheet([('GREETING', 'Hi %1%'), ('NEW', 'new')]),
}
for k, v in out.items():
    print(k, v.hex())
)PY";

// Every test starts with the seven generated sheets registered as memory files, so a test names
// them as "plain.xml", "zxml-long.xml" and so on.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.UseFileIndex();
    // The output is static because generating the sheets starts an interpreter and an xmllint
    // process per sheet. An empty result is kept too, so each later test of the fixture skips as
    // well instead of trying again.
    static const std::optional<std::string> out = thornmere_test::RunPython(kMakeSheets);  // once per run
    if (!out) GTEST_SKIP() << "no Python with xmllint";
    std::istringstream lines(*out);
    std::string name, hex;
    // Splitting at whitespace is enough, since neither the names nor the hex contain any.
    while (lines >> name >> hex) {
      std::string bytes;
      // Two digits make one byte: "5a" gives 90, the 'Z' that opens a compressed form. The bound i
      // + 1 leaves out an unpaired last digit.
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
      files_[name] = bytes;
    }
    // The size goes along with the data because the compressed forms contain zero bytes, at which
    // a C string would end.
    for (const auto& [n, b] : files_) AddMemoryFile(TString(n.c_str()) + ".xml", b.data(), b.size());
  }
  thornmere_test::TEngineScope scope_;
  std::map<std::string, std::string> files_;
};

TEST_F(StringTableTest, LookupsOfTheEdgeCases) {
  TStringTable table;
  ASSERT_TRUE(table.Load("plain.xml"));
  struct Case {
    const char* label;
    std::vector<const char*> args;
    const char* expected;
  };
  TStringTable* t = &table;
  // "#####" stands for a lookup that fails as a whole: an unknown label, a missing argument, or a
  // bad escape in the text or in an argument. LONGARG gets an argument, yet its number exceeds 64
  // bits and selects none. For SAY with "%%" and "%PERCENT%", the first argument shrinks to "%",
  // while the second brings in PERCENT's stored text, whose doubled percent stays doubled; looked
  // up directly, the same label gives a single one.
  const Case cases[] = {
      {"GREETING", {"12"}, "Hello, 12!"},
      {"GREETING", {}, "#####"},
      {"AMP", {}, "Fish & Chips <tasty> \"q\" 'a'"},
      {"PERCENT", {}, "100% sure"},
      {"NESTED", {}, "See Hello, %1%!"},  // inserted as stored
      {"UTF",
       {},
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
      {"SAY", {"%%", "%PERCENT%"}, "Say: % and 100%% sure"},
      {"SAY", {"x", "%NOSUCH%"}, "#####"},
      {"SAY", {"x", "%odd"}, "#####"},
      {"SAY", {"x"}, "#####"},
      {"LONGARG", {"a"}, "#####"},
      {"UNMATCHED", {}, "#####"},  // " off" is no label
      {"TRAIL", {}, "end%"},
      {"HASH", {}, "#####"},
      {"THIRD", {}, "a"},  // further cells ignored
      {"ONLYLABEL", {}, ""},
      {"NOSUCH", {}, "#####"},
  };
  for (const Case& c : cases) {
    // The strings need a home of their own here, because Lookup takes a count and a pointer to
    // them; with no arguments the count is 0.
    std::vector<TString> args(c.args.begin(), c.args.end());
    EXPECT_STREQ(t->Lookup(c.label, int(args.size()), args.data()).CStr(), c.expected) << c.label;
  }
  // A first cell without data is passed over: the row's first data is its label.
  EXPECT_TRUE(table.Has("no label"));
  // The text 'no label' was used up as the label and no data follows it in the row, so the string
  // is empty, as for ONLYLABEL.
  EXPECT_STREQ(table.GetString("no label").CStr(), "");
  EXPECT_STREQ(table.GetString("SAY", "1", "2").CStr(), "Say: 1 and 2");
}

TEST_F(StringTableTest, MissingLabelsAndBadEscapesLog) {
  thornmere_test::LogCapture log;
  TStringTable table;
  ASSERT_TRUE(table.Load("plain.xml"));
  EXPECT_STREQ(table.GetString("NOSUCH").CStr(), "#####");
  EXPECT_TRUE(log.Contains(" ##### : Missing string for label 'NOSUCH'"));
  // Only the logged message matters here; the returned text is checked with the other edge cases.
  table.GetString("UNMATCHED");
  EXPECT_TRUE(log.Contains("Non-matched percent (%) escape found in string UNMATCHED, '50% off'"));
}

TEST_F(StringTableTest, CompressedFilesLoadLikeTheirPlainFormAndDamagedOnesAreRefused) {
  TStringTable plain, packed;
  ASSERT_TRUE(plain.Load("plain.xml"));
  ASSERT_TRUE(packed.Load("zxml.xml"));
  EXPECT_EQ(packed.Size(), plain.Size());
  EXPECT_STREQ(packed.GetString("UTF").CStr(), plain.GetString("UTF").CStr());
  // Three forms carry an intact stream with a wrong unpacked length: 5 too many, 5 too few, and
  // 0x7fffffff. The fourth states the right length but holds only half of the stream.
  for (const char* damaged : {"zxml-long.xml", "zxml-short.xml", "zxml-huge.xml", "zxml-broken.xml"}) {
    thornmere_test::LogCapture log;
    TStringTable table;
    // Two labels are loaded first, so that a refused file that cleared the table or added rows
    // would show in its size.
    ASSERT_TRUE(table.Load("later.xml"));
    EXPECT_FALSE(table.Load(damaged)) << damaged;
    EXPECT_EQ(table.Size(), 2u) << damaged;  // unchanged
    EXPECT_TRUE(log.Contains(damaged)) << damaged;
  }
  TStringTable table;
  ASSERT_TRUE(table.Load("plain.xml"));
  EXPECT_FALSE(table.Load("missing.xml"));
  EXPECT_TRUE(table.Has("GREETING"));
  // Unlike Load, Reload drops the old strings even when the new file can't be found.
  EXPECT_FALSE(table.Reload("missing.xml"));
  EXPECT_EQ(table.Size(), 0u);
}

TEST_F(StringTableTest, LaterFilesOverrideAndTestModeHidesText) {
  TStringTable table;
  ASSERT_TRUE(table.Load("plain.xml"));
  ASSERT_TRUE(table.Load("later.xml"));
  EXPECT_STREQ(table.GetString("GREETING", "you").CStr(), "Hi you");
  EXPECT_STREQ(table.GetString("NEW").CStr(), "new");
  // Both sheets are already loaded at this point, so the masking has to act on lookups, not on
  // loading.
  SetConfig("stringtest", "1");
  // Spaces survive, including the double one, so word breaks stay where they were.
  EXPECT_STREQ(table.GetString("SPACED").CStr(), "x x  x");
  // The first word has 7 bytes, as two of its five letters take two each; the euro sign takes 3.
  EXPECT_STREQ(table.GetString("UTF").CStr(), "xxxxxxx xxx");  // one x per byte
  EXPECT_STREQ(table.GetString("NOSUCH").CStr(), "#####");
}

TEST_F(StringTableTest, FlashLabels) {
  TStringTable table;
  ASSERT_TRUE(table.Load("plain.xml"));
  // The entry already in the list shows that the export appends and doesn't clear.
  std::vector<TString> list = {"kept"};
  table.ExportFlashStrings(&list);
  // Of the sheet's two movie labels only FLASH_TITLE is exported; the lower-case 'flash01_02' is
  // left out.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_STREQ(list[1].CStr(), "FLASH_TITLE");
  TStringTable old;
  ASSERT_TRUE(old.Load("later.xml"));
  list.clear();
  old.ExportFlashStrings(&list);
  EXPECT_TRUE(list.empty());
}

TEST(StringTableAssets, TheEnginesStringsLoad) {
  thornmere_test::TEngineScope scope;
  scope.UseFileIndex();
  std::ifstream in(thornmere_test::SourceDir() + "/assets/strings.xml", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that can't be opened reads as no bytes, so a wrong source directory stops the test
  // here.
  ASSERT_FALSE(bytes.empty());
  AddMemoryFile("strings.xml", bytes.data(), bytes.size());
  TStringTable table;
  ASSERT_TRUE(table.Reload("strings.xml"));
  EXPECT_STREQ(table.GetString("QUIT_TITLE").CStr(), "Leave Thornmere?");
  EXPECT_STREQ(table.GetString("PERCENT_DONE", "40").CStr(), "40% done");
  EXPECT_STREQ(table.GetString("LOADING").CStr(), "Loading\xE2\x80\xA6");
}

}  // namespace
