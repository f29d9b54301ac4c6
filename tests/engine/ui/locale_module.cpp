// A stand-in for the maker's locale module: compares ASCII letters without
// regard to case. Differences come back as multiples of 256, so a caller
// that kept only the low byte would take every pair as equal.
#include <cstddef>

namespace {

int gCalls = 0;

[[maybe_unused]] char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

extern "C" {

#ifndef LOCALE_MODULE_WITHOUT_EXPORT
__attribute__((visibility("default"))) int lkCollate(const char* a, const char* b) {
  ++gCalls;
  for (std::size_t i = 0;; ++i) {
    const unsigned char x = static_cast<unsigned char>(Fold(a[i]));
    const unsigned char y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -256 : 256;
    if (x == 0) return 0;
  }
}
#endif

__attribute__((visibility("default"))) int LocaleModuleCalls() { return gCalls; }
}
