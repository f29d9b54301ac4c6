// Bytes become characters, code points (well formed or not), keys and
// pastes into a UTF-8 field and an 8-bit field of one dialog. After every
// step each field's text must be what the field can hold: well-formed UTF-8
// within its length in characters, or 8-bit text within its length in
// bytes, with the cursor inside the text.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/tstring.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

std::string gClipboard;
TString FuzzClipboard() { return TString(gClipboard.data(), static_cast<int>(gClipboard.size())); }

bool WellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                   ? 1
               : (c >= 0xC2 && c <= 0xDF) ? 2
               : (c >= 0xE0 && c <= 0xEF) ? 3
               : (c >= 0xF0 && c <= 0xF4) ? 4
                                          : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void Check(TTextEdit* field, bool utf8) {
  const TString text = field->GetText();
  const std::string bytes(text.CStr(), text.Length());
  bool ok = field->GetCursor() >= 0 && field->GetCursor() <= static_cast<int>(bytes.size());
  if (utf8) {
    ok = ok && WellFormedUtf8(bytes) && Utf8Length(text) <= field->GetMaxLength();
  } else {
    ok = ok && static_cast<int>(bytes.size()) <= field->GetMaxLength() &&
         bytes.find('\0') == std::string::npos;
  }
  if (!ok) {
    std::fprintf(stderr, "%s field holds %zu bytes, cursor %d\n", utf8 ? "UTF-8" : "8-bit", bytes.size(),
                 field->GetCursor());
    std::abort();
  }
}

TTextEdit* MakeField(TWindow* parent, bool utf8, int length) {
  auto* field = new TTextEdit();
  parent->AddChild(field, true);
  field->SetSize(200, 20);
  TWindowStyle none(nullptr);
  field->Init(&none);
  field->SetUtf8(utf8);
  field->SetMaxLength(length);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTextEdit::SetClipboardSource(&FuzzClipboard);
  auto manager = std::make_unique<TWindowManager>();
  auto* dialog = new TModalWindow();
  dialog->SetSize(400, 100);
  manager->SetRootWindow(dialog);
  TTextEdit* fields[2] = {MakeField(dialog, true, 6), MakeField(dialog, false, 8)};
  size_t i = 0;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = next();
    TTextEdit* field = fields[op & 1];
    switch ((op >> 1) % 5) {
      case 0: field->OnChar(next()); break;
      case 1: {
        // One to four raw bytes as one "character".
        const int n = 1 + next() % 4;
        std::string c;
        for (int k = 0; k < n; ++k) c += static_cast<char>(next());
        field->OnText(TString(c.data(), static_cast<int>(c.size())));
        break;
      }
      case 2: field->OnKeyDown(next(), next() & 0xF); break;
      case 3: {
        const int n = next() % 24;
        gClipboard.clear();
        for (int k = 0; k < n; ++k) gClipboard += static_cast<char>(next());
        field->OnKeyDown(0x56, kKeyFlagCtrl);
        break;
      }
      case 4: field->SetPassword((next() & 1) != 0); break;
    }
    Check(fields[0], true);
    Check(fields[1], false);
  }
  manager.reset();
  TTextEdit::SetClipboardSource(nullptr);
  return 0;
}
