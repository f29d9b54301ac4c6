/*
 * Reads label and text pairs out of spreadsheet XML into one map and expands %-escapes when a text
 * is asked for. Load scans the file's bytes for row and cell marks rather than building a document
 * tree, after unpacking them if they are compressed. GetString counts its arguments and hands over
 * to Lookup, which either returns a fully expanded text or, on any failed escape, the kMissing
 * marker. The free functions at the top choose which table the callers share.
 */
#include "engine/ui/string_table.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/xml.h"

namespace {
TStringTable* gRegisteredTable = nullptr;
// Made on the first GetStringTable call that finds no registered table. ResetStringTable destroys
// it, so pointers handed out earlier must not outlive that call.
std::unique_ptr<TStringTable> gOwnTable;

// The next cell of a row: the text between the '>' ending "<Data ...>" and the
// next '<', searched from `from` and starting before `limit`. On success
// *from moves two bytes past that '<'.
bool ReadCell(std::string_view text, size_t* from, size_t limit, std::string* cell) {
  const size_t data = text.find("<Data", *from);
  // A cell that starts at or after the limit belongs to the next row, so a row with too few cells
  // does not borrow one from its neighbour.
  if (data == std::string_view::npos || data >= limit) return false;
  const size_t open = text.find('>', data);
  if (open == std::string_view::npos) return false;
  const size_t close = text.find('<', open + 1);
  if (close == std::string_view::npos) return false;
  cell->assign(text.substr(open + 1, close - open - 1));
  bool began = false;
  cell->resize(size_t(XmlDecodeEntities(cell->data(), int(cell->size()), &began)));
  *from = close + 2;
  return true;
}
}  // namespace

TStringTable* GetStringTable() {
  if (gRegisteredTable) return gRegisteredTable;
  if (!gOwnTable) gOwnTable = std::make_unique<TStringTable>();
  return gOwnTable.get();
}
void SetStringTable(TStringTable* table) { gRegisteredTable = table; }
void ResetStringTable() { gOwnTable.reset(); }

bool TStringTable::Load(const TString& name) {
  TFile file;
  if (!file.Open(name, kFileReadBinary)) {
    LogPrintf("String file %s could not be opened", name);
    return false;
  }
  file.Seek(0, kSeekEnd);
  const int32_t size = file.Tell();
  file.Seek(0, kSeekStart);
  std::string bytes(size_t(size > 0 ? size : 0), '\0');
  // A short or failed read shrinks the buffer to the bytes that arrived, so the scan below does
  // not run over zero filling.
  if (size > 0) bytes.resize(size_t(std::max<int32_t>(0, file.Read(bytes.data(), size))));
  file.Close();

  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ZXML", 4) == 0) {
    std::string text, why;
    const TZxmlResult result = InflateZxml(bytes.data(), int(bytes.size()), &text, &why);
    if (result != TZxmlResult::kOk) {
      LogPrintf("String file %s is damaged (%s) and was not loaded", name,
                result == TZxmlResult::kFailed ? why.c_str() : "its text length is wrong");
      return false;
    }
    bytes.swap(text);
  }

  const std::string_view text(bytes);
  std::map<TString, TString, TStringLess> rows;
  size_t row = text.find("<Row");
  while (row != std::string_view::npos) {
    const size_t next = text.find("<Row", row + 1);
    const size_t limit = next == std::string_view::npos ? text.size() : next;
    size_t from = row;
    std::string label, value;
    if (ReadCell(text, &from, limit, &label)) {
      // A row with one cell stores an empty text under its label, while a row without cells adds
      // nothing.
      if (!ReadCell(text, &from, limit, &value)) value.clear();
      strings_[TString(label)] = TString(value);
    }
    row = next;
  }
  return true;
}

bool TStringTable::Reload(const TString& name) {
  // The clearing comes first, so when the load fails the table stays empty rather than keeping its
  // old rows.
  strings_.clear();
  return Load(name);
}

std::vector<TString> TStringTable::GetLabels() const {
  std::vector<TString> labels;
  labels.reserve(strings_.size());
  for (const auto& entry : strings_) labels.push_back(entry.first);
  return labels;
}

TString TStringTable::Stored(const TString& label) const {
  auto it = strings_.find(label);
  return it == strings_.end() ? TString() : it->second;
}

TString TStringTable::GetString(const TString& label, const TString& a1, const TString& a2, const TString& a3,
                                const TString& a4, const TString& a5) {
  const TString arguments[5] = {a1, a2, a3, a4, a5};
  // Only empty arguments at the end are dropped. With "x", "", "y" the count is 3 and %2% expands
  // to nothing, but with "x" alone the count is 1 and %2% makes the whole lookup fail.
  int count = 5;
  while (count > 0 && arguments[count - 1].IsEmpty()) --count;
  return Lookup(label, count, arguments);
}

TString TStringTable::Lookup(const TString& label, int count, const TString* arguments) const {
  auto missing = [&]() {
    LogPrintf(" ##### : Missing string for label '%s'", label);
    return TString(kMissing);
  };
  auto found = strings_.find(label);
  if (found == strings_.end()) return missing();
  const std::string_view text(found->second.CStr(), found->second.Length());
  std::string out;
  out.reserve(text.size());

  // Appends what an escape body stands for; false fails the lookup.
  auto expand = [&](std::string_view body) {
    // Two percent signs in a row enclose an empty body: "50%% off" becomes "50% off".
    if (body.empty()) {
      out.push_back('%');
      return true;
    }
    bool digits = true;
    for (char c : body) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      long long n = 0;
      for (char c : body) n = std::min(n * 10 + (c - '0'), 1000000LL);  // long numbers stay in range
      if (n < 1 || n > count || !arguments) return false;
      const TString& a = arguments[n - 1];
      const std::string_view arg(a.CStr(), a.Length());
      // An argument may itself be an escape: "%name%" stands for the stored text of the label
      // name, and "%%" for a percent sign. This goes one level deep, because the stored text is
      // appended without being scanned again. Any other argument that starts with a percent sign
      // fails the lookup.
      if (arg.empty() || arg[0] != '%') {
        out.append(arg);
      } else if (arg == "%%") {
        out.push_back('%');
      } else if (arg.size() >= 3 && arg.back() == '%') {
        auto it = strings_.find(TString(arg.substr(1, arg.size() - 2)));
        if (it == strings_.end()) return false;
        out.append(it->second.CStr(), it->second.Length());
      } else {
        return false;
      }
      return true;
    }
    auto it = strings_.find(TString(body));
    if (it == strings_.end()) return false;
    out.append(it->second.CStr(), it->second.Length());
    return true;
  };

  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const size_t close = text.find('%', i + 1);
    if (close == std::string_view::npos) {
      LogPrintf("Non-matched percent (%%) escape found in string %s, '%s'", label, found->second);
      // A lone percent sign at the very end leaves an empty body here, so "50%" comes out
      // unchanged apart from the log line.
      if (!expand(text.substr(i + 1))) return missing();
      out.append(text.substr(i + 1));
      break;
    }
    if (!expand(text.substr(i + 1, close - i - 1))) return missing();
    i = close + 1;
  }
  // This test setting turns every byte but the spaces into 'x', so the length in bytes and the
  // word breaks stay as they were.
  if (IsEnabled("stringtest"))
    for (char& ch : out)
      if (ch != ' ') ch = 'x';
  return TString(out);
}

void TStringTable::ExportFlashStrings(std::vector<TString>* list) const {
  // The list may already hold entries, so its growth, not its being empty, tells whether a
  // "FLASH_" label was found.
  const size_t before = list->size();
  for (const auto& [label, text] : strings_)
    if (std::strncmp(label.CStr(), "FLASH_", 6) == 0) list->push_back(label);
  if (list->size() != before) return;
  for (const auto& [label, text] : strings_) {
    const char* s = label.CStr();
    if (std::strncmp(s, "flash", 5) != 0) continue;
    // Blanks and one sign may stand before the digit: "flash12" and "flash -3x" qualify, "flashy"
    // does not.
    s += 5;
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '+' || *s == '-') ++s;
    if (*s >= '0' && *s <= '9') list->push_back(label);
  }
}
