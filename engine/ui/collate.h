// TDllCollateHandler: the optional locale module "lklocale.so", which a
// maker may place beside the executable for languages whose sort order is
// not the order of bytes. Its export "lkCollate" (two zero-terminated UTF-8
// texts; negative, 0 or positive) then decides every TString comparison,
// and with it every lookup by name: windows, settings keys, file-index keys
// and asset names.
//
// Only the file in the executable's own folder is ever loaded (never through
// the loader's search path). No module, one that does not load or one
// without the export: strings compare as unsigned bytes.
#pragma once

#include <memory>
#include <string>

#include "engine/core/tstring.h"
#include "engine/sys/posix/library.h"

class TDllCollateHandler {
 public:
  static constexpr const char* kModuleName = "lklocale.so";
  static constexpr const char* kExportName = "lkCollate";

  // Loads the module from the executable's folder; none when it is absent,
  // does not load or lacks the export (the library is released again).
  static std::unique_ptr<TDllCollateHandler> Load();
  // The same from a folder (an absolute path).
  static std::unique_ptr<TDllCollateHandler> Load(const std::string& folder);

  virtual ~TDllCollateHandler() = default;
  TDllCollateHandler(const TDllCollateHandler&) = delete;
  TDllCollateHandler& operator=(const TDllCollateHandler&) = delete;

  // The module's result for the two texts, unchanged.
  int Compare(const char* first, const char* second) const { return compare_(first, second); }
  TCollateFunction GetFunction() const { return compare_; }

 private:
  TDllCollateHandler() = default;

  sys::TLibrary library_;
  TCollateFunction compare_ = nullptr;
};

// Makes the first string comparison that needs a collation load the module
// beside the executable (once per process; the handler then lives to the
// end of the process). Call it before anything compares strings.
void InstallLocaleCollation();
