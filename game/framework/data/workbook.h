// cWorkbook: the worksheets of a spreadsheet saved as XML (SpreadsheetML)
// as tables of text cells.
//
// A sheet is a vector of rows and a row a vector of cells; the sheet's row r
// and column c (both from 1) are at row r - 1 and cell c - 1. The table is
// as large as the sheet's declared expanded row count; a row that the file
// never describes has no cells, every other row has the declared column
// count of cells. Only the cells' Data text is kept: types, styles, merges
// and formulas are not interpreted.
#pragma once

#include <map>
#include <vector>

#include "engine/core/tstring.h"

class TXmlNode;

// One worksheet's table, with reads that check their bounds.
class cSheet {
 public:
  using Row = std::vector<TString>;

  cSheet() = default;
  explicit cSheet(std::vector<Row> rows) : rows_(std::move(rows)) {}

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // Cells of a row; 0 for a row outside the table.
  int CellCount(int row) const;
  // The row, or an empty row (logged) when it lies outside the table.
  const Row& GetRow(int row) const;
  // The cell's text, or empty text (logged) when the row or the cell lies
  // outside the table.
  TString GetCell(int row, int cell) const;

  const std::vector<Row>& Rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

// Where cWorkbook::Load finds the parsed XML tree of an asset name (the node
// whose children are the document's top-level elements); null when there is
// none. The resource manager installs itself.
using cWorkbookXmlSource = TXmlNode* (*)(const TString& name);
void SetWorkbookXmlSource(cWorkbookXmlSource source);
cWorkbookXmlSource GetWorkbookXmlSource();

class cWorkbook {
 public:
  // Limits of a sheet: larger declared sizes are cut to them (logged).
  static constexpr int kMaxRows = 1048576;
  static constexpr int kMaxColumns = 16384;
  static constexpr long long kMaxCells = 4LL * 1024 * 1024;
  // Rows and cells of all sheets together: once spent, later rows are left
  // without cells and later sheets without rows (logged).
  static constexpr long long kMaxWorkbookCells = 16LL * 1024 * 1024;

  cWorkbook() = default;

  // Replaces the sheets with those of a parsed document (the node whose
  // children are the document's top-level elements). Without a "Workbook"
  // element the workbook is empty. Of two sheets with the same name the
  // first is kept.
  void LoadDocument(TXmlNode& document);
  // Parses the logical file and loads it (an unreadable file gives an empty
  // workbook).
  void LoadFile(const TString& fileName);
  // Loads the XML tree of an asset name from the registered source (the
  // resource manager, which loads the file into the current sector when its
  // table does not hold the name). Without a source the workbook is empty
  // (logged).
  void Load(const TString& name);

  // The sheet of that name; when there is none, the sheet that comes first
  // in name order; an empty sheet for an empty workbook (logged).
  const cSheet& GetSheet(const TString& name) const;
  bool HasSheet(const TString& name) const { return sheets_.count(name) != 0; }
  const std::map<TString, cSheet, TStringLess>& Sheets() const { return sheets_; }

  // The table of one "Worksheet" element (empty without a "Table" child),
  // taking its rows and cells from the budget.
  static cSheet ParseTable(TXmlNode& worksheet, long long& budget);

 private:
  std::map<TString, cSheet, TStringLess> sheets_;
};
