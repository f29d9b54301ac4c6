// Parses arbitrary bytes as an XML document, reads it as a spreadsheet
// workbook and reads every cell of every sheet, and one past each end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/files/xml.h"
#include "game/framework/data/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TXmlNode document;
  document.ParseString(text.c_str());
  cWorkbook workbook;
  workbook.LoadDocument(document);
  for (const auto& [name, sheet] : workbook.Sheets()) {
    const cSheet& same = workbook.GetSheet(name);
    if (&same != &sheet) __builtin_trap();
    for (int r = 0; r < sheet.RowCount(); ++r) {
      const int cells = sheet.CellCount(r);
      for (int c = 0; c < cells && c < 64; ++c) sheet.GetCell(r, c);
    }
    sheet.GetCell(sheet.RowCount(), 0);
    sheet.GetCell(0, sheet.CellCount(0));
  }
  workbook.GetSheet("no such sheet");
  return 0;
}
