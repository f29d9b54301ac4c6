// The spreadsheet reader: the documented cases, the limits that keep a sheet
// inside its table, checked reads, and Python's ElementTree as an oracle on
// the sample workbook and on seeded sheets.
#include "game/framework/data/workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies the cells into plain strings that compare and print easily. Row lengths are kept, so a
// row that was never described comes out as {} and a blank one of two columns as {"", ""}.
Rows RowsOf(const cSheet& sheet) {
  Rows out;
  for (const auto& row : sheet.Rows()) {
    out.emplace_back();
    for (const TString& cell : row) out.back().emplace_back(cell.CStr());
  }
  return out;
}

// Wraps the sheets in a Workbook element that declares the ss prefix. The parsed tree is local and
// gone on return, so callers read the workbook after its source document has been destroyed.
cWorkbook Read(const std::string& body) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">" +
      body + "</Workbook>";
  TXmlNode document;
  document.ParseString(text.c_str());
  cWorkbook workbook;
  workbook.LoadDocument(document);
  return workbook;
}

// The workbook is a temporary that lives until the end of this statement, which is long enough for
// RowsOf to copy the sheet. Don't keep the reference from GetSheet any longer than that.
Rows SheetRows(const std::string& table) {
  return RowsOf(Read("<Worksheet ss:Name=\"S\">" + table + "</Worksheet>").GetSheet("S"));
}

// One line per sheet and one per row: "sheet\tname", "row\tcells\tc1\tc2...".
std::string Dump(const cWorkbook& workbook) {
  // The cell count is part of each row line, so a row without cells ("row", 0) differs from one
  // with a single blank cell ("row", 1, then an empty field). The format has to match what the
  // oracle prints.
  std::string out;
  // The sheets come in name order, and the oracle sorts its names by their UTF-8 bytes to get the
  // same sequence.
  for (const auto& [name, sheet] : workbook.Sheets()) {
    out += std::string("sheet\t") + name.CStr() + "\n";
    for (const auto& row : sheet.Rows()) {
      out += "row\t" + std::to_string(row.size());
      for (const TString& cell : row) out += std::string("\t") + cell.CStr();
      out += "\n";
    }
  }
  return out;
}

// The oracle: ElementTree parses each document (split at form feeds); tags
// and attribute names lose their namespaces, text is collapsed to single
// blanks as the engine's reader collapses it, and the tables are built from
// the rows and cells with the same rules (a row or cell outside the declared
// table, or an index that does not move forward, is skipped).
const char* const kElementTreeOracle = R"PY(
import sys
import xml.etree.ElementTree as ET
def local(name):
    return name.split('}')[-1]
def attr(node, name):
    for key, value in node.attrib.items():
        if local(key) == name:
            return value
    return ''
def to_int(text):
    text = text.lstrip(' \t\n\r\f\v')
    sign, digits = 1, ''
    if text[:1] in ('+', '-'):
        sign = -1 if text[0] == '-' else 1
        text = text[1:]
    for c in text:
        if not c.isdigit():
            break
        digits += c
    return max(-2**31, min(2**31 - 1, sign * int(digits or '0')))
def collapse(text):
    return ' '.join((text or '').split())
def parse_row(row, columns):
    cells = [''] * columns
    q = 1
    for cell in row:
        if local(cell.tag) != 'Cell':
            continue
        index = attr(cell, 'Index')
        if index:
            n = to_int(index)
            if n <= 0 or n < q:
                continue
            q = n
        data = [d for d in cell if local(d.tag) == 'Data']
        if data and q <= columns:
            cells[q - 1] = collapse(data[0].text)
        q += 1
    return cells
def parse_table(sheet):
    tables = [t for t in sheet if local(t.tag) == 'Table']
    if not tables:
        return []
    table = tables[0]
    rows = max(0, to_int(attr(table, 'ExpandedRowCount')))
    columns = max(0, to_int(attr(table, 'ExpandedColumnCount')))
    rows = min(rows, 1048576)
    columns = min(columns, 16384)
    if columns and rows * columns > 4 * 1024 * 1024:
        rows = 4 * 1024 * 1024 // columns
    result = [None] * rows
    p = 1
    for row in table:
        if local(row.tag) != 'Row':
            continue
        index = attr(row, 'Index')
        if index and to_int(index) != p:
            n = to_int(index)
            if n <= 0 or n < p:
                continue
            for r in range(p, min(n, rows + 1)):
                result[r - 1] = [''] * columns
            p = n
        if p <= rows:
            result[p - 1] = parse_row(row, columns)
        p += 1
    return [r or [] for r in result]
out = []
documents = open(sys.argv[1], 'rb').read().split(b'\f')
for number, text in enumerate(documents):
    out.append('document\t%d' % number)
    root = ET.fromstring(text)
    sheets = {}
    for sheet in root:
        if local(sheet.tag) != 'Worksheet':
            continue
        name = attr(sheet, 'Name')
        if name not in sheets:
            sheets[name] = parse_table(sheet)
    for name in sorted(sheets, key=lambda n: n.encode('utf-8')):
        out.append('sheet\t' + name)
        for row in sheets[name]:
            out.append('\t'.join(['row', str(len(row))] + row))
print('\n'.join(out))
)PY";

}  // namespace

// In the first table the jump to row 2 fills row 1 with two blanks, while row 3 is never reached
// and keeps no cells at all. In the second table's last row, the styled Cell takes column 1 and
// the index 3 jumps over column 2, so both stay blank before "z".
TEST(Workbook, RowsAndCellsFollowTheirIndexes) {
  // The only Row sits at index 2 and its only Cell at column 2.
  EXPECT_EQ(
      SheetRows("<Table ss:ExpandedRowCount=\"3\" ss:ExpandedColumnCount=\"2\">"
                "<Row ss:Index=\"2\"><Cell ss:Index=\"2\"><Data ss:Type=\"String\">x</Data></Cell></Row>"
                "</Table>"),
      (Rows{{"", ""}, {"", "x"}, {}}));
  // A Cell without Data still moves the column; a Column element does not
  // move the row.
  EXPECT_EQ(SheetRows("<Table ss:ExpandedRowCount=\"2\" ss:ExpandedColumnCount=\"3\">"
                      "<Column ss:Width=\"40\"/><Column ss:Index=\"3\"/>"
                      "<Row><Cell/><Cell><Data>b</Data></Cell><Cell><Data>c</Data></Cell></Row>"
                      "<Row><Cell ss:StyleID=\"s1\"/><Cell ss:Index=\"3\"><Data>z</Data></Cell></Row>"
                      "</Table>"),
            (Rows{{"", "b", "c"}, {"", "", "z"}}));
  // Text is collapsed to single blanks.
  EXPECT_EQ(SheetRows("<Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
                      "<Row><Cell><Data>  two \n  words </Data></Cell></Row></Table>"),
            (Rows{{"two words"}}));
  // No Table, or a Table without counts.
  EXPECT_EQ(SheetRows(""), Rows{});
  // Missing counts read 0, so the table has no rows and its one Row lies outside it.
  EXPECT_EQ(SheetRows("<Table><Row><Cell><Data>lost</Data></Cell></Row></Table>"), Rows{});
}

TEST(Workbook, SheetsByNameFirstOfANameWins) {
  // Two sheets share a name with different text, so the cell read below tells which one was kept.
  // The sheet without a name is stored under the empty string.
  cWorkbook workbook = Read(
      "<Worksheet ss:Name=\"Beta\"><Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
      "<Row><Cell><Data>first</Data></Cell></Row></Table></Worksheet>"
      "<Worksheet ss:Name=\"Beta\"><Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
      "<Row><Cell><Data>second</Data></Cell></Row></Table></Worksheet>"
      "<Worksheet ss:Name=\"Alpha\"><Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
      "<Row><Cell><Data>a</Data></Cell></Row></Table></Worksheet>"
      "<Worksheet><Table/></Worksheet>");
  EXPECT_EQ(workbook.Sheets().size(), 3u);  // Beta, Alpha and the unnamed one
  EXPECT_STREQ(workbook.GetSheet("Beta").GetCell(0, 0).CStr(), "first");
  // A missing name gives the first sheet in name order: "" before "Alpha".
  EXPECT_TRUE(workbook.HasSheet(""));
  // Comparing addresses shows that the fallback returns the stored sheet itself and not one that
  // merely looks the same.
  EXPECT_EQ(&workbook.GetSheet("Gamma"), &workbook.GetSheet(""));
}

TEST(Workbook, MissingSheetsAndReadsOutsideGiveEmptyTextAndLog) {
  // The capture has to exist before the first lookup, because the messages of this whole test are
  // checked against it.
  thornmere_test::LogCapture log;
  cWorkbook empty;
  // Even an empty workbook gives a sheet that can be asked for its rows, so callers need no null
  // check after GetSheet.
  const cSheet& none = empty.GetSheet("Potions");
  EXPECT_EQ(none.RowCount(), 0);
  EXPECT_TRUE(log.Contains("no sheet \"Potions\" in an empty workbook"));

  // The table declares two rows but describes one: row 0 becomes {"a", ""} and row 1 has no cells.
  cWorkbook workbook = Read(
      "<Worksheet ss:Name=\"S\"><Table ss:ExpandedRowCount=\"2\" ss:ExpandedColumnCount=\"2\">"
      "<Row><Cell><Data>a</Data></Cell></Row></Table></Worksheet>");
  const cSheet& sheet = workbook.GetSheet("S");
  EXPECT_STREQ(sheet.GetCell(0, 0).CStr(), "a");
  // Reads count from 0, while the indexes in the XML count from 1. With two columns, column 2 is
  // therefore the first one outside.
  EXPECT_STREQ(sheet.GetCell(0, 2).CStr(), "");
  EXPECT_STREQ(sheet.GetCell(1, 0).CStr(), "");  // a row never described has no cells
  EXPECT_STREQ(sheet.GetCell(5, 0).CStr(), "");
  EXPECT_STREQ(sheet.GetCell(-1, 0).CStr(), "");
  EXPECT_TRUE(sheet.GetRow(9).empty());
  EXPECT_EQ(sheet.CellCount(0), 2);
  EXPECT_EQ(sheet.CellCount(7), 0);
  // Six of the calls above reach outside the table, yet only five messages are expected. Changing
  // which kinds of read log their failure changes this number.
  EXPECT_EQ(log.CountOf("read outside"), 5);
}

TEST(Workbook, RowsAndCellsOutsideTheTableAreSkippedAndLoggedOncePerSheet) {
  thornmere_test::LogCapture log;
  // An index that is zero, negative or behind the position skips its element without moving the
  // position. After the Row with index 0 the next Row still becomes row 1, and after the Cell with
  // index -3 "ok" still lands in column 1. An index past the end does fill the rows before it:
  // 2147483647 leaves both declared rows blank but present.
  struct Case {
    const char* what;
    std::string table;
    Rows expected;
  } cases[] = {
      {"row past the count",
       "<Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
       "<Row><Cell><Data>a</Data></Cell></Row><Row><Cell><Data>b</Data></Cell></Row></Table>",
       Rows{{"a"}}},
      {"row index past the count",
       "<Table ss:ExpandedRowCount=\"2\" ss:ExpandedColumnCount=\"1\">"
       "<Row ss:Index=\"2147483647\"><Cell><Data>far</Data></Cell></Row></Table>",
       Rows{{""}, {""}}},
      {"cell past the count",
       "<Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
       "<Row><Cell><Data>a</Data></Cell><Cell><Data>b</Data></Cell></Row></Table>",
       Rows{{"a"}}},
      {"zero and negative indexes",
       "<Table ss:ExpandedRowCount=\"2\" ss:ExpandedColumnCount=\"2\">"
       "<Row ss:Index=\"0\"><Cell><Data>zero</Data></Cell></Row>"
       "<Row><Cell ss:Index=\"-3\"><Data>neg</Data></Cell><Cell><Data>ok</Data></Cell></Row></Table>",
       Rows{{"ok", ""}, {}}},
      {"indexes behind the position",
       "<Table ss:ExpandedRowCount=\"3\" ss:ExpandedColumnCount=\"3\">"
       "<Row ss:Index=\"2\"><Cell ss:Index=\"3\"><Data>c</Data></Cell>"
       "<Cell ss:Index=\"1\"><Data>back</Data></Cell></Row>"
       "<Row ss:Index=\"1\"><Cell><Data>back</Data></Cell></Row></Table>",
       Rows{{"", "", ""}, {"", "", "c"}, {}}},
      {"negative counts read 0",
       "<Table ss:ExpandedRowCount=\"-4\" ss:ExpandedColumnCount=\"-2\">"
       "<Row><Cell><Data>a</Data></Cell></Row></Table>",
       Rows{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One capture covers the whole loop, so only the increase is checked. Each table must add
    // exactly one message even when it skips several things, such as the case that drops both a
    // Row and a Cell.
    const int before = log.CountOf("outside its declared table");
    EXPECT_EQ(SheetRows(c.table), c.expected);
    EXPECT_EQ(log.CountOf("outside its declared table"), before + 1);
  }
}

TEST(Workbook, HugeDeclaredSizesAreCut) {
  thornmere_test::LogCapture log;
  // Columns are cut to 16384 and rows to 1048576, then rows again so that the table holds at most
  // 4 * 1024 * 1024 cells. For Huge that leaves 4194304 / 16384 = 256 rows. Tall has one column,
  // so its 1048576 rows stay under the cell limit and only the row limit applies.
  cWorkbook workbook = Read(
      "<Worksheet ss:Name=\"Huge\"><Table ss:ExpandedRowCount=\"2000000000\" "
      "ss:ExpandedColumnCount=\"2000000000\">"
      "<Row ss:Index=\"200\"><Cell ss:Index=\"16384\"><Data>edge</Data></Cell></Row>"
      "<Row ss:Index=\"1048576\"><Cell><Data>cut</Data></Cell></Row></Table></Worksheet>"
      "<Worksheet ss:Name=\"Tall\"><Table ss:ExpandedRowCount=\"5000000\" ss:ExpandedColumnCount=\"1\">"
      "</Table></Worksheet>");
  const cSheet& huge = workbook.GetSheet("Huge");
  EXPECT_EQ(huge.RowCount(), 256);  // 4 M cells of 16,384 columns
  EXPECT_EQ(huge.CellCount(199), 16384);
  // Row 200 and column 16384 of the XML are 199 and 16383 here: the last column that survives the
  // cut still takes its text.
  EXPECT_STREQ(huge.GetCell(199, 16383).CStr(), "edge");
  // The row past the cut fills the rows before it but is itself skipped.
  EXPECT_EQ(huge.CellCount(255), 16384);
  EXPECT_STREQ(huge.GetCell(255, 0).CStr(), "");
  EXPECT_TRUE(log.Contains("sheet \"Huge\" has rows or cells outside its declared table"));
  EXPECT_EQ(workbook.GetSheet("Tall").RowCount(), 1048576);
  EXPECT_TRUE(log.Contains("sheet \"Huge\" declares 2000000000 x 2000000000 cells; cut to 256 x 16384"));
  EXPECT_TRUE(log.Contains("sheet \"Tall\" declares 5000000 x 1 cells; cut to 1048576 x 1"));
}

TEST(Workbook, NoWorkbookElementOrNoFileGivesAnEmptyWorkbook) {
  TXmlNode document;
  // The sheet sits under a root with another name, so it must not be picked up.
  document.ParseString("<Book><Worksheet ss:Name=\"S\"/></Book>");
  cWorkbook workbook;
  workbook.LoadDocument(document);
  EXPECT_TRUE(workbook.Sheets().empty());
  cWorkbook missing;
  // No file stands behind this name; the load has to return normally and leave the workbook
  // without sheets.
  missing.LoadFile("config/no_such_workbook.xml");
  EXPECT_TRUE(missing.Sheets().empty());
}

// Load reads the tree its source gives for the name; without a source it
// leaves an empty workbook and says so.
TXmlNode* TestXmlSource(const TString& name) {
  // The trees are static because the caller gets a pointer to them and reads it after this
  // function has returned.
  static TXmlNode tables;
  static TXmlNode nothing;
  // Parses on the first call only; later calls find the children and reuse the tree.
  if (!tables.HasChildren())
    tables.ParseString(
        "<Workbook><Worksheet ss:Name=\"Beds\"><Table ss:ExpandedRowCount=\"1\" ss:ExpandedColumnCount=\"1\">"
        "<Row><Cell><Data>rose</Data></Cell></Row></Table></Worksheet></Workbook>");
  // Gives the three answers a source can have: a tree with a Workbook, a tree with nothing in it,
  // and null for an unknown name.
  return name == "config/beds.xml" ? &tables : name == "config/plain.xml" ? &nothing : nullptr;
}

TEST(Workbook, LoadTakesTheTreeOfTheNameFromTheSource) {
  // The source is one setting shared by the whole program, so it is kept here and put back at the
  // end. The checks between are EXPECTs, which carry on after a failure, so the restoring line is
  // still reached.
  const cWorkbookXmlSource saved = GetWorkbookXmlSource();
  thornmere_test::LogCapture log;
  SetWorkbookXmlSource(nullptr);
  cWorkbook workbook;
  workbook.Load("config/beds.xml");
  EXPECT_TRUE(workbook.Sheets().empty());
  EXPECT_TRUE(log.Contains("Workbook \"config/beds.xml\": no XML source; the workbook is empty"));

  SetWorkbookXmlSource(&TestXmlSource);
  // The same workbook object is loaded again and again, so each Load has to replace what the one
  // before it left.
  workbook.Load("config/beds.xml");
  EXPECT_STREQ(workbook.GetSheet("Beds").GetCell(0, 0).CStr(), "rose");
  // A name without a tree, or a tree without a Workbook element, empties it.
  for (const char* name : {"config/none.xml", "config/plain.xml"}) {
    workbook.Load(name);
    EXPECT_TRUE(workbook.Sheets().empty()) << name;
  }
  SetWorkbookXmlSource(saved);
}

namespace {

// Seeded workbooks: repeated sheet names, sheets without tables, Column
// elements, row and cell index gaps (some pointing backwards or outside),
// Cells without Data, empty Rows and text with runs of blanks.
std::string SeededWorkbook(std::mt19937& random) {
  // Gives 0 to n - 1, and n must be above 0 because it is the divisor. A test such as pick(4) == 0
  // therefore holds about one time in four.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&]() {
    const char* const words[] = {"cost", "101", "rose", "12", "-3", "mint", "a&amp;b", "x y", "7 "};
    std::string t = pick(3) ? "" : "  ";
    // The limit is drawn anew on each pass, so the loop runs one to three times and shorter texts
    // are more frequent. The words bring in an entity and inner and trailing blanks, and the
    // separators add line breaks, all of which the reader has to collapse.
    for (int w = 0; w < 1 + pick(3); ++w) t += std::string(words[pick(9)]) + (pick(2) ? " " : "\n   ");
    return t;
  };
  std::string doc =
      "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      " <Styles><Style ss:ID=\"Default\" ss:Name=\"Normal\"/></Styles>\n";
  const char* const names[] = {"Potions", "Buds", "Notes", "Sheet1"};
  // One to four sheets draw from only four names, so repeated names turn up and test that the
  // first one wins.
  for (int s = 0; s < 1 + pick(4); ++s) {
    doc += " <Worksheet ss:Name=\"" + std::string(names[pick(4)]) + "\">\n";
    // About one sheet in eight has no Table and must come out without rows.
    if (pick(8) == 0) {
      doc += " </Worksheet>\n";
      continue;
    }
    const int rows = 1 + pick(8);
    const int columns = 1 + pick(6);
    doc += "  <Table";
    // Each count is left out about one time in ten. It then reads 0, which puts the sheet's rows
    // or cells outside the table.
    if (pick(10)) doc += " ss:ExpandedRowCount=\"" + std::to_string(rows) + "\"";
    if (pick(10)) doc += " ss:ExpandedColumnCount=\"" + std::to_string(columns) + "\"";
    doc += " x:FullRows=\"1\">\n";
    for (int c = 0; c < pick(3); ++c) doc += "   <Column ss:Width=\"64\"/>\n";
    int r = 1;
    // Drawn once, unlike the cell loop's limit below. It can reach rows + 1, so some tables have
    // one Row more than they declare.
    const int rowElements = pick(rows + 2);
    for (int e = 0; e < rowElements; ++e) {
      doc += "   <Row";
      if (pick(4) == 0) {
        // One index in five is an absolute 0 to 2, which is often zero or behind the position; the
        // others stay or move forward by up to 2. r follows the index written here, not the
        // reader's position. With r at 4, writing index 1 makes r 2, while a reader skips that Row
        // and stays at 4, so the next indexes may lie behind as well.
        r = pick(5) == 0 ? pick(3) : r + pick(3);
        doc += " ss:Index=\"" + std::to_string(r) + "\"";
      }
      ++r;
      // A self-closed Row still takes its place in the table: it gives a row of blanks and moves
      // the position on.
      if (pick(6) == 0) {
        doc += "/>\n";
        continue;
      }
      doc += ">";
      int q = 1;
      // The limit is drawn again for each cell, so a Row may have none and at most columns + 1,
      // one more than the table declares.
      for (int c = 0; c < pick(columns + 2); ++c) {
        doc += "<Cell";
        if (pick(4) == 0) {
          // Works as for the rows above, except that one index in six is absolute.
          q = pick(6) == 0 ? pick(3) : q + pick(3);
          doc += " ss:Index=\"" + std::to_string(q) + "\"";
        }
        ++q;
        // A Cell without Data must leave its column blank and still move the position.
        if (pick(5) == 0)
          doc += " ss:StyleID=\"s1\"/>";
        else
          doc += "><Data ss:Type=\"String\">" + text() + "</Data></Cell>";
      }
      doc += "</Row>\n";
    }
    // The element after the Table is a neighbour that belongs to no row, so both readers have to
    // pass over it.
    doc +=
        "  </Table>\n  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\"/>\n </Worksheet>\n";
  }
  return doc + "</Workbook>\n";
}

}  // namespace

TEST(Workbook, SampleAndSeededWorkbooksMatchElementTree) {
  if (!thornmere_test::HavePython("xml.etree.ElementTree")) GTEST_SKIP() << "no python3";
  std::string slots;
  {
    // Binary mode keeps the file's bytes as they are, so the oracle and our reader get the same
    // line ends.
    std::ifstream in(thornmere_test::SourceDir() + "/assets/config/world1/slots.xml", std::ios::binary);
    ASSERT_TRUE(in.good()) << "assets/config/world1/slots.xml is missing";
    slots.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The sample is document 0 and the seeded ones follow, so the number in a differing block tells
  // which kind failed.
  std::vector<std::string> documents = {slots};
  // A fixed seed gives the same random numbers on each run, so a failing document can be produced
  // again.
  std::mt19937 random(1106);
  for (int i = 0; i < 200; ++i) documents.push_back(SeededWorkbook(random));
  std::string input;
  // XML 1.0 doesn't allow a form feed, so it can't occur inside a document and cut it in two. None
  // follows the last document, because the oracle would then try to parse an empty one and fail.
  for (std::size_t i = 0; i < documents.size(); ++i) input += (i ? "\f" : "") + documents[i];

  const auto expected = thornmere_test::RunPython(kElementTreeOracle, input);
  ASSERT_TRUE(expected.has_value()) << "the ElementTree oracle failed";

  std::string ours;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    TXmlNode document;
    document.ParseString(documents[i].c_str());
    cWorkbook workbook;
    workbook.LoadDocument(document);
    // The heading line has to match the oracle's, and the numbers count from 0 on both sides.
    ours += "document\t" + std::to_string(i) + "\n" + Dump(workbook);
  }
  EXPECT_TRUE(thornmere_test::SameLines(*expected, ours));
}

// The third garden's workbook, whose nine potions are all brewed there.
TEST(Workbook, SampleSlotsHaveTheLaboratoryLayout) {
  cWorkbook workbook;
  // Maps the game's file name to the copy in the source tree. This has to come before LoadFile,
  // which is given only the game's name.
  AddFileIndexEntry("config/world3/slots.xml",
                    TString((thornmere_test::SourceDir() + "/assets/config/world3/slots.xml").c_str()));
  workbook.LoadFile("config/world3/slots.xml");
  const cSheet& potions = workbook.GetSheet("Potions");
  // One row of headings and nine potions.
  ASSERT_EQ(potions.RowCount(), 10);
  const char* const header[] = {"cost", "101", "102", "103", "201", "202", "203", "301", "302", "303"};
  std::vector<std::string> columns;
  for (const TString& cell : potions.GetRow(0)) columns.emplace_back(cell.CStr());
  // Looks each heading up by name, so the columns may stand in another order and extra ones do no
  // harm.
  for (const char* name : header)
    EXPECT_NE(std::find(columns.begin(), columns.end(), name), columns.end()) << name;
  // Starts at 1 because row 0 holds the headings.
  for (int row = 1; row <= 9; ++row) EXPECT_GT(potions.GetCell(row, 0).ToInt(), 0) << "row " << row;
  const cSheet& buds = workbook.GetSheet("Buds");
  // Asks for the headings and at least one more row, so the read of row 1 below is inside the
  // sheet.
  ASSERT_GE(buds.RowCount(), 2);
  EXPECT_GT(buds.GetCell(1, 0).ToInt(), 0);
}

// A damaged file gives what the lenient XML reader made of it: the sample
// workbook cut anywhere reads without failing, and a cut inside the second
// sheet still gives the whole first one.
TEST(Workbook, DamagedDocumentsGiveWhatWasParsed) {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/config/world1/slots.xml", std::ios::binary);
  const std::string slots((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An unreadable file would give an empty string, and the loop below would then pass without a
  // single check.
  ASSERT_FALSE(slots.empty());
  thornmere_test::LogCapture log;
  // Starts with an empty document and cuts every 97 bytes, which spreads the cuts over tags,
  // attributes and text without parsing the file once per byte.
  for (std::size_t cut = 0; cut < slots.size(); cut += 97) {
    TXmlNode document;
    document.ParseString(slots.substr(0, cut).c_str());
    cWorkbook workbook;
    workbook.LoadDocument(document);
    // A cut may lose sheets, but broken markup must not turn into additional ones.
    EXPECT_LE(workbook.Sheets().size(), 2u);
  }
  const std::size_t buds = slots.find("ss:Name=\"Buds\"");
  ASSERT_NE(buds, std::string::npos);
  TXmlNode document;
  // Keeps 200 bytes from the start of the second sheet's name, so the cut falls after the end of
  // the whole first sheet.
  document.ParseString(slots.substr(0, buds + 200).c_str());
  cWorkbook workbook;
  workbook.LoadDocument(document);
  // The row count comes from the declared size, so a half-read table could also report 10. The
  // comparison of the last row below shows that the cells were read too.
  EXPECT_EQ(workbook.GetSheet("Potions").RowCount(), 10);
  // The last potion's cost as the whole file gives it.
  TXmlNode whole;
  whole.ParseString(slots.c_str());
  cWorkbook complete;
  complete.LoadDocument(whole);
  EXPECT_EQ(workbook.GetSheet("Potions").GetCell(9, 0), complete.GetSheet("Potions").GetCell(9, 0));
}
