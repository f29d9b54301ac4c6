// The metrics handler on arbitrary key/value sequences. The input is split
// into lines; each line is "key TAB value" (no TAB: the whole line is the
// key). A line whose key starts with "@" advances the handler's clock by the
// value in minutes. Keys are also drawn from the block language's words by
// the first byte of a line, so that every block state is reached. Each input
// gets a fresh handler, destroyed at its end (which writes the session
// blocks, the due ones, the play time and the machine rows).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/core/timesource.h"
#include "engine/services/metrics/metrics_handler.h"

namespace {

const char* const kWords[] = {
    "begin-status", "begin-session", "begin-elapsed-1", "begin-elapsed-", "add-state", "add-timer",
    "add-value",    "end-",          "outputfile",      "elapsed-time-a", "a",         "userdatadir"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Memory-backed when possible: every input writes its files.
  static const std::string folder =
      std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
      "/thornmere-metrics-fuzz-" + std::to_string(std::random_device{}());
  static TManualTimeSource timer(0);
  // Made on the first input, removed when the fuzzer exits.
  static const struct Folder {
    explicit Folder(const std::string& path) : path(path) { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
    std::string path;
  } made(folder);
  std::remove((folder + "/metrics.txt").c_str());
  std::remove((folder + "/time.dat").c_str());
  TMetricsClocks clocks;
  clocks.timer = &timer;
  clocks.wallClock = [] { return std::time_t(0); };
  clocks.probe = [](TSystemReport*) { return false; };
  TForeglanceHandler* handler = TForeglanceHandler::Create(clocks);
  handler->SetState("userdatadir", folder.c_str());

  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    std::size_t tab = line.find('\t');
    std::string key = line.substr(0, tab);
    std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    if (!key.empty() && static_cast<unsigned char>(key[0]) >= 0xF0) {
      key = kWords[static_cast<unsigned char>(key[0]) % (sizeof kWords / sizeof kWords[0])] + key.substr(1);
    }
    // The folder stays the fuzzer's own.
    if (key == "userdatadir") continue;
    if (!key.empty() && key[0] == '@') {
      timer.Advance(static_cast<uint32_t>(std::atoi(value.c_str())) * 60000u);
      continue;
    }
    handler->SetState(TString(key.c_str()), TString(value.c_str()));
    (void)handler->GetValue(TString(key.c_str()), TString(value.c_str()));
    (void)handler->IsBusy();
  }
  handler->Finish();
  delete handler;
  return 0;
}
