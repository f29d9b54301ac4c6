// TStringTable: the game's user-visible texts by label, loaded from
// spreadsheet XML files ("Row" / "Cell" / "Data"; the first two Data cells of
// a row are label and text), plain or "ZXML"-compressed. Later files override
// earlier labels. Lookups substitute %-escapes: %% is a percent sign, %n% the
// n-th argument, %label% another label's stored text.
#pragma once

#include <map>
#include <vector>

#include "engine/core/tstring.h"

class TStringTable {
 public:
  static constexpr const char* kMissing = "#####";

  // Adds the rows of a file. False (with a log line, table unchanged) when
  // the file cannot be opened or its compressed form is damaged.
  bool Load(const TString& file);
  // Empties the table, then loads.
  bool Reload(const TString& file);
  // The text of a label with up to five arguments (unused ones empty).
  TString GetString(const TString& label, const TString& a1 = TString(), const TString& a2 = TString(),
                    const TString& a3 = TString(), const TString& a4 = TString(),
                    const TString& a5 = TString());
  TString Lookup(const TString& label, int count, const TString* arguments) const;
  // Appends the labels meant for an embedded movie: those beginning "FLASH_",
  // or when there is none, those of the form "flash<number>...".
  void ExportFlashStrings(std::vector<TString>* list) const;

  size_t Size() const { return strings_.size(); }
  bool Has(const TString& label) const { return strings_.count(label) != 0; }
  std::vector<TString> GetLabels() const;
  // The stored text (escapes not expanded); empty when absent.
  TString Stored(const TString& label) const;

 private:
  std::map<TString, TString, TStringLess> strings_;
};

// The table windows and scripts use: the one registered (the platform's),
// else one made on first use and kept until ResetStringTable.
TStringTable* GetStringTable();
void SetStringTable(TStringTable* table);  // not owned; null: back to the own one
void ResetStringTable();
