/*
 * Parses INI bytes into a map of sections and answers lookups from it. Load fetches the bytes and
 * LoadFromBytes drives an IniParser, whose cursor only moves forward: it reads a header, then
 * pairs until a "[" comes up, then the next header. Lookups treat a missing key and an empty value
 * alike, which lets GetValue go from section to fallback section to default by testing for empty
 * text. GetIniInt adds integer parsing and a range test on top.
 */
#include "game/framework/data/ini_file.h"

#include <charconv>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The grammar over one block of bytes, consumed front to back.
class IniParser {
 public:
  IniParser(const char* bytes, std::size_t size) : end_(bytes + size), at_(bytes) {}

  bool AtEnd() const { return at_ >= end_; }

  // Skips to the next "[" and collects the name up to "]". False when no
  // "[" is left; a name cut off by the end of the bytes is still a section.
  bool ReadSectionHeader(TString& name) {
    while (!AtEnd() && *at_ != '[') ++at_;
    if (AtEnd()) return false;
    ++at_;
    const char* start = at_;
    while (!AtEnd() && *at_ != ']') ++at_;
    name = TString(start, static_cast<int>(at_ - start));
    if (AtEnd()) return true;
    ++at_;  // the "]"
    // The rest of the header line, up to and including its first line-end byte.
    while (!AtEnd()) {
      // With CR LF only the CR is consumed here; ReadKeyValue skips the LF as a blank.
      if (IsLineEnd(*at_++)) break;
    }
    return true;
  }

  // kNothing means no pair came out and the caller may try again until the bytes end.
  // kHeaderFollows leaves the "[" unread, because ReadSectionHeader looks for it.
  enum Result { kNothing = 0, kPair = 1, kHeaderFollows = 2 };

  Result ReadKeyValue(std::string& key, std::string& value) {
    while (!AtEnd() && IsBlank(*at_)) ++at_;
    if (AtEnd()) return kNothing;
    // Tested only before the first byte of a key, so "a[1]=5" gives the key "a[1]" and opens no
    // section.
    if (*at_ == '[') return kHeaderFollows;

    bool comment = false;
    for (;;) {
      if (AtEnd()) return kNothing;
      const char c = *at_++;
      if (comment) {
        // Key text gathered before the "/" is given up too: "ab/cd=1" yields no pair.
        if (IsLineEnd(c)) return kNothing;
        continue;
      }
      // An "=" with no key before it joins the key: "=a=5" gives the key "=a" and the value "5".
      if (c == '=' && !key.empty()) break;
      if (c == '/') {
        comment = true;
        continue;
      }
      if (IsBlank(c)) continue;
      key += c;
    }

    ReadValue(value);
    return kPair;
  }

 private:
  void ReadValue(std::string& value) {
    char previous = '=';
    int quotes = 0;  // 0 before, 1 inside, 2 after the quoted text
    bool comment = false;
    // Outside quotes a slash waits for the next byte, which decides whether it opens a comment:
    // "a/b" stays "a/b", while "a//b" gives "a".
    bool heldSlash = false;
    auto append = [&](char c) {
      if (!comment) value += c;
    };
    while (!AtEnd()) {
      const char c = *at_++;
      if (IsLineEnd(c)) break;
      if (quotes != 1) {
        if (heldSlash) {
          heldSlash = false;
          if (c == '/') {
            comment = true;
            previous = c;
            continue;
          }
          append('/');
        }
        if (c == '/') {
          heldSlash = true;
        } else if (c == '"' && previous != '\\') {
          // A quote after the closing one leaves the value closed.
          if (quotes == 0) quotes = 1;
        } else if (quotes == 0 && c != '\t' && c != '\r' && c != ' ') {
          append(c);
        }
      } else {
        if (c == '"' && previous != '\\') {
          quotes = 2;
        } else {
          // A backslash inside quotes is not appended when read; the next byte settles it. Before
          // a double quote it vanishes and the quote is kept, so "a\"b" gives a"b; before other
          // bytes it is put back first.
          if (previous == '\\') append(c == '"' ? '"' : '\\');
          if (c != '\t' && c != '\r' && c != '"' && c != '\\') append(c);
        }
      }
      previous = c;
    }
    // A slash held back at a line end, or at the end of the bytes, belongs
    // to the value.
    if (heldSlash) append('/');
  }

  const char* end_;
  const char* at_;
};

}  // namespace

cIniFile::cIniFile(const TString& fileName) { Load(fileName); }

void cIniFile::Load(const TString& fileName) {
  // Set before the file is looked for, so log lines can name a file that does not exist.
  name_ = fileName;
  if (!FileExists(fileName)) return;
  std::string bytes;
  if (!FileReadAll(fileName, bytes)) return;
  LoadFromBytes(bytes.data(), bytes.size());
}

void cIniFile::LoadFromBytes(const char* bytes, std::size_t size) {
  if (bytes == nullptr) return;
  IniParser parser(bytes, size);
  std::string key;
  std::string value;
  while (!parser.AtEnd()) {
    TString name;
    if (!parser.ReadSectionHeader(name)) break;
    // Creates the section before any key is read, so HasSection also finds an empty one.
    Section& section = sections_[name];
    while (!parser.AtEnd()) {
      // ReadKeyValue appends to both strings, and a line without a pair can leave part of a key
      // behind.
      key.clear();
      value.clear();
      const auto result = parser.ReadKeyValue(key, value);
      if (result == IniParser::kHeaderFollows) break;
      if (result == IniParser::kPair) section[TString(key)] = TString(value);
    }
  }
}

bool cIniFile::HasSection(const TString& section) const { return sections_.count(section) != 0; }

TString cIniFile::GetValue(const TString& section, const TString& key, const TString& fallbackSection,
                           const TString& defaultValue) const {
  // Uses find rather than operator[], which would insert the missing names.
  auto lookup = [this, &key](const TString& name) -> TString {
    auto s = sections_.find(name);
    if (s == sections_.end()) return TString();
    auto k = s->second.find(key);
    return k == s->second.end() ? TString() : k->second;
  };
  TString value = lookup(section);
  if (!value.IsEmpty()) return value;
  value = lookup(fallbackSection);
  if (!value.IsEmpty()) return value;
  return defaultValue;
}

void cIniFile::GetSectionNames(std::vector<TString>& names) const {
  names.clear();
  for (const auto& entry : sections_) names.push_back(entry.first);
}

TString GetIniValue(const cIniFile* file, const TString& section, const TString& key,
                    const TString& fallbackSection, const TString& defaultValue) {
  if (file == nullptr) return defaultValue;
  return file->GetValue(section, key, fallbackSection, defaultValue);
}

namespace {

// Says once per run that a setting's text was not taken.
void TellRefusedSetting(const cIniFile& file, const TString& section, const TString& key, const TString& text,
                        int low, int high, int defaultValue) {
  static std::mutex lock;
  // Separate from the set in figures.cpp, so ForgetToldFigures does not clear it.
  static std::set<std::string> told;
  const TString line = TString::Format("%s: [%s] %s = \"%s\" is not a whole number from %d to %d; %d is used",
                                       file.GetName(), section, key, text, low, high, defaultValue);
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!told.insert(line.CStr()).second) return;
  }
  LogWrite(line);
}

}  // namespace

int GetIniInt(const cIniFile& file, const TString& section, const TString& key, int low, int high,
              int defaultValue) {
  const TString text = file.GetValue(section, key, TString(), TString());
  if (text.IsEmpty()) return defaultValue;
  const char* begin = text.CStr();
  const char* end = begin + text.Length();
  if (*begin == '+') ++begin;
  // Wider than int so that 3000000000 parses and then fails the range test; a number past 64 bits
  // sets error instead. Since low and high are ints, the final cast loses nothing.
  long long value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end || value < low || value > high) {
    TellRefusedSetting(file, section, key, text, low, high, defaultValue);
    return defaultValue;
  }
  return static_cast<int>(value);
}

int GetIniLayer(const cIniFile& file, const TString& section, const TString& key) {
  return GetIniInt(file, section, key, -kIniLayerLimit, kIniLayerLimit, 0);
}
