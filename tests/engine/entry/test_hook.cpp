// A test-hook library: its TestHook points the command line at a text of its
// own (unless built without the export).
#ifndef HOOK_WITHOUT_EXPORT
extern "C" __attribute__((visibility("default"))) void* TestHook(const char** commandLine) {
  static const char kLine[] = "options=hooked=1&from=hook";
  *commandLine = kLine;
  return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
#endif
