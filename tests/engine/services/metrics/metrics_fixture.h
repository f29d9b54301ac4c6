// Shared pieces of the metrics tests: a scratch user data folder, hand-driven
// clocks, the metrics file read back through Python's csv module, and a
// handler made with those clocks and no machine report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/services/metrics/metrics_handler.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"

namespace metrics_test {

namespace fs = std::filesystem;

// Gives metrics tests a user folder of their own, clocks that move only when told to, and
// byte-exact ways to write, read and compare the metrics file. A handler from MakeHandler writes
// into that folder, and Csv takes the file through Python and back into rows of fields. Bytes
// cross that border as hex, so quotes, commas and line ends inside a field survive. A file that
// cannot be opened reads as an empty string.
inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes can be read back on the
  // next line. The parent folder must exist.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, because a byte above 127 in a signed char would give a negative index.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

// The file's rows as Python's csv reader splits them.
inline std::optional<Rows> ReadCsv(const fs::path& path) {
  // The x before each value keeps empty fields visible: the row a,,b prints as "x61 x x62".
  const char* script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "    for row in csv.reader(f):\n"
      "        print(' '.join('x' + v.encode('latin-1').hex() for v in row))\n";
  auto out = thornmere_test::RunPython(script, ReadAll(path));
  if (!out) return std::nullopt;
  Rows rows;
  std::size_t start = 0;
  while (start < out->size()) {
    std::size_t end = out->find('\n', start);
    if (end == std::string::npos) end = out->size();
    std::vector<std::string> row;
    std::size_t p = start;
    while (p < end) {
      std::size_t q = out->find(' ', p);
      // The search may run into the next line, so the field is capped at the end of this one.
      if (q == std::string::npos || q > end) q = end;
      row.push_back(Unhex(out->substr(p + 1, q - p - 1)));
      p = q + 1;
    }
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

// Rows of one name, without the three timestamp fields.
inline Rows RowsNamed(const Rows& rows, const std::string& name) {
  Rows found;
  for (const auto& row : rows) {
    // Drops the name and the three fields after it; a row of exactly four fields gives an empty
    // entry, a shorter one is passed over.
    if (!row.empty() && row[0] == name && row.size() >= 4) found.emplace_back(row.begin() + 4, row.end());
  }
  return found;
}

class MetricsFixture : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = thornmere_test::ScratchFolder("thornmere-metrics");
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(folder_, error);
  }

  TMetricsClocks Clocks() {
    TMetricsClocks clocks;
    // The handler gets a pointer to the fixture's timer, so it must be gone before the fixture is.
    clocks.timer = &timer_;
    clocks.wallClock = [] { return std::time_t(1796000000); };
    clocks.probe = [](TSystemReport*) { return false; };
    return clocks;
  }
  std::unique_ptr<TForeglanceHandler> MakeHandler(bool withFolder = true) {
    std::unique_ptr<TForeglanceHandler> handler(TForeglanceHandler::Create(Clocks()));
    if (withFolder) handler->SetState("userdatadir", folder_.string().c_str());
    return handler;
  }
  fs::path MetricsFile() const { return folder_ / "metrics.txt"; }
  std::string MetricsText() const { return ReadAll(MetricsFile()); }
  Rows Csv() {
    auto rows = ReadCsv(MetricsFile());
    // A fatal assertion needs a void function, so this one records the failure and the caller gets
    // no rows.
    EXPECT_TRUE(rows.has_value()) << "python3 did not read the file";
    return rows.value_or(Rows{});
  }

  fs::path folder_;
  TManualTimeSource timer_{0};
};

}  // namespace metrics_test
