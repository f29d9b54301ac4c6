// Bytes become window-tree edits, the standard widgets built by the window
// script, modal pushes and pops, deletions of any window from handlers,
// messages, timers, draws and events; a pointer the manager keeps that is
// not a live window stops the run (ASan catches any use after free). Each
// input starts afresh: nothing the display recorded for earlier inputs is
// kept.
#include <cstdio>
#include <cstdlib>

#include "tests/engine/ui/window_tree_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wdriver::Driver::OpenDisplay();
  wdriver::Driver::ForgetRecordedCalls();
  wdriver::ByteChoices choices(data, size);
  wdriver::Driver driver(&choices);
  if (!driver.Run(4096)) {
    std::fprintf(stderr, "window tree check failed: %s\n", driver.Failure().c_str());
    std::abort();
  }
  return 0;
}
