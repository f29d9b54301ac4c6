/*
 * Turns the XML tree of a spreadsheet into tables of text. Load and LoadFile each obtain a tree
 * and pass it to LoadDocument, which walks the worksheets and hands them to ParseTable, which in
 * turn calls ParseRow for the row elements it keeps. One budget of rows and cells runs by
 * reference through the sheets of a document, so earlier sheets can leave less for later ones. The
 * XML source is a process-wide function pointer that has to be set before Load can find anything.
 */
#include "game/framework/data/workbook.h"

#include "engine/core/log.h"
#include "engine/files/xml.h"

namespace {

// A function-local static, so it is ready even when another file registers a source during static
// initialisation.
cWorkbookXmlSource& XmlSource() {
  static cWorkbookXmlSource source = nullptr;
  return source;
}

// The integer of an attribute that is present and not empty.
bool IndexAttribute(const TXmlNode& node, long long& value) {
  const TString text = node.GetAttribute("ss:Index");
  if (text.IsEmpty()) return false;
  value = text.ToInt();
  return true;
}

// Fills a row of `columns` cells from a "Row" element. Cells whose index
// lies outside the row or does not move forward are skipped and flagged.
cSheet::Row ParseRow(TXmlNode& element, int columns, bool& outside) {
  cSheet::Row row(static_cast<std::size_t>(columns));
  if (columns == 0) return row;
  // q is the column, from 1, that the next cell falls in; an index moves it forward and leaves the
  // cells between empty. With 5 columns, a plain cell, one with index 4 and another plain one land
  // in columns 1, 4 and 5.
  long long q = 1;
  TString name;
  TXmlNode* child = nullptr;
  element.ResetChildIterator();
  while (element.NextChild(name, child)) {
    if (name != "Cell") continue;
    long long index;
    if (IndexAttribute(*child, index)) {
      if (index <= 0 || index < q) {
        outside = true;
        // q stays as it was, so the next cell without an index takes the column it would have had
        // anyway.
        continue;
      }
      q = index;
    }
    if (const TXmlNode* data = child->FindChild("Data")) {
      if (q <= columns)
        row[static_cast<std::size_t>(q - 1)] = data->GetValue();
      else
        outside = true;
    }
    // A cell without a Data child still uses up its column.
    ++q;
  }
  return row;
}

}  // namespace

int cSheet::CellCount(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return static_cast<int>(rows_[static_cast<std::size_t>(row)].size());
}

const cSheet::Row& cSheet::GetRow(int row) const {
  // Static, because the caller gets a reference that has to outlive the call.
  static const Row kEmpty;
  if (row < 0 || row >= RowCount()) {
    LogPrintf("Workbook: row %d read outside a table of %d rows", row, RowCount());
    return kEmpty;
  }
  return rows_[static_cast<std::size_t>(row)];
}

TString cSheet::GetCell(int row, int cell) const {
  if (row < 0 || row >= RowCount()) {
    LogPrintf("Workbook: cell (%d, %d) read outside a table of %d rows", row, cell, RowCount());
    return TString();
  }
  const Row& cells = rows_[static_cast<std::size_t>(row)];
  if (cell < 0 || cell >= static_cast<int>(cells.size())) {
    LogPrintf("Workbook: cell (%d, %d) read outside a row of %d cells", row, cell,
              static_cast<int>(cells.size()));
    return TString();
  }
  return cells[static_cast<std::size_t>(cell)];
}

cSheet cWorkbook::ParseTable(TXmlNode& worksheet, long long& budget) {
  TXmlNode* table = worksheet.FindChild("Table");
  if (table == nullptr) return cSheet();
  const TString sheetName = worksheet.GetAttribute("ss:Name");

  long long rows = table->GetAttribute("ss:ExpandedRowCount").ToInt();
  long long columns = table->GetAttribute("ss:ExpandedColumnCount").ToInt();
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  const long long declaredRows = rows;
  const long long declaredColumns = columns;
  if (rows > kMaxRows) rows = kMaxRows;
  if (columns > kMaxColumns) columns = kMaxColumns;
  // Columns are kept and rows give way: 1048576 x 16 is 16777216 cells, above the 4194304 allowed,
  // so rows become 262144.
  if (columns > 0 && rows * columns > kMaxCells) rows = kMaxCells / columns;
  if (rows != declaredRows || columns != declaredColumns)
    LogPrintf("Workbook: sheet \"%s\" declares %lld x %lld cells; cut to %lld x %lld", sheetName,
              declaredRows, declaredColumns, rows, columns);
  bool spent = false;
  if (rows > budget) {
    rows = budget;
    spent = true;
  }
  // Rows are charged up front, apart from their cells, since even a row without cells takes up an
  // entry.
  budget -= rows;
  // Whether one more row of cells fits the workbook's budget (and takes it).
  auto takeRow = [&]() {
    // A refusal takes nothing, so a narrower sheet later in the document may still get cells.
    if (columns > budget) {
      spent = true;
      return false;
    }
    budget -= columns;
    return true;
  };

  const int columnCount = static_cast<int>(columns);
  std::vector<cSheet::Row> result(static_cast<std::size_t>(rows));
  bool outside = false;
  long long p = 1;
  TString name;
  TXmlNode* child = nullptr;
  table->ResetChildIterator();
  while (table->NextChild(name, child)) {
    if (name != "Row") continue;
    long long index;
    if (IndexAttribute(*child, index) && index != p) {
      if (index <= 0 || index < p) {
        outside = true;
        continue;
      }
      // Rows skipped over are rows of empty cells.
      for (long long r = p; r < index && r <= rows && takeRow(); ++r)
        result[static_cast<std::size_t>(r - 1)] = cSheet::Row(static_cast<std::size_t>(columnCount));
      // p may now lie past the table; the check below then flags the row instead of storing it.
      p = index;
    }
    if (p > rows) {
      outside = true;
    } else if (takeRow()) {
      result[static_cast<std::size_t>(p - 1)] = ParseRow(*child, columnCount, outside);
    }
    ++p;
  }
  if (outside)
    LogPrintf("Workbook: sheet \"%s\" has rows or cells outside its declared table; they were skipped",
              sheetName);
  if (spent) LogPrintf("Workbook: sheet \"%s\" cut: the workbook holds too many cells", sheetName);
  // Only gaps before a described row were filled; rows after the last described one stay without
  // cells.
  return cSheet(std::move(result));
}

void cWorkbook::LoadDocument(TXmlNode& document) {
  sheets_.clear();
  long long budget = kMaxWorkbookCells;
  TXmlNode* workbook = document.FindChild("Workbook");
  if (workbook == nullptr) return;
  TString name;
  TXmlNode* child = nullptr;
  workbook->ResetChildIterator();
  while (workbook->NextChild(name, child)) {
    if (name != "Worksheet") continue;
    const TString sheetName = child->GetAttribute("ss:Name");
    // Tested before parsing, so a duplicate takes nothing from the budget.
    if (sheets_.count(sheetName)) continue;
    sheets_.emplace(sheetName, ParseTable(*child, budget));
  }
}

void cWorkbook::LoadFile(const TString& fileName) {
  TXmlNode document;
  document.ParseFile(fileName);
  LoadDocument(document);
}

void SetWorkbookXmlSource(cWorkbookXmlSource source) { XmlSource() = source; }

cWorkbookXmlSource GetWorkbookXmlSource() { return XmlSource(); }

void cWorkbook::Load(const TString& name) {
  // Cleared first, so that a missing source or tree does not leave the sheets of an earlier load.
  sheets_.clear();
  cWorkbookXmlSource source = XmlSource();
  TXmlNode* tree = source ? source(name) : nullptr;
  if (!source) LogPrintf("Workbook \"%s\": no XML source; the workbook is empty", name);
  if (tree) LoadDocument(*tree);
}

const cSheet& cWorkbook::GetSheet(const TString& name) const {
  static const cSheet kEmpty;
  auto found = sheets_.find(name);
  if (found != sheets_.end()) return found->second;
  // This fallback is not logged; HasSheet tells whether the name itself was there.
  if (!sheets_.empty()) return sheets_.begin()->second;
  LogPrintf("Workbook: no sheet \"%s\" in an empty workbook", name);
  return kEmpty;
}
