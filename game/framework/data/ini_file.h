// cIniFile: an INI text file read into sections of key and value strings.
//
// The file is read once and parsed by a small grammar of its own:
// - "[name]" opens a section (the name taken byte for byte, blanks included;
//   the rest of the header line is skipped); a repeated header reopens the
//   same section. Lines before the first header are skipped.
// - "key = value": blanks (space, TAB, CR, LF) are dropped anywhere in a key,
//   so a line without "=" runs on into the next one; a "/" in a key starts a
//   comment that hides the line.
// - In a value, blanks outside double quotes are dropped, "//" starts a
//   comment, and text between double quotes is kept as written (a backslash
//   before a double quote makes it part of the text). Text after the closing
//   quote is dropped; a further double quote does not reopen the quotes.
// - CR LF, LF and CR line ends all work; the last value of a key wins.
// There is no decoding of character sets: everything is bytes.
#pragma once

#include <map>
#include <vector>

#include "engine/core/tstring.h"

class cIniFile {
 public:
  using Section = std::map<TString, TString, TStringLess>;

  cIniFile() = default;
  // Stores the name and reads the logical file of that name. A file that
  // does not exist gives an INI file without sections.
  explicit cIniFile(const TString& fileName);
  virtual ~cIniFile() = default;

  cIniFile(const cIniFile&) = delete;
  cIniFile& operator=(const cIniFile&) = delete;

  // Reads the logical file into the sections (added to what is there).
  void Load(const TString& fileName);
  // Parses bytes already in memory (what Load does with the file's bytes).
  void LoadFromBytes(const char* bytes, std::size_t size);

  // True when a section of that name was read, even an empty one.
  bool HasSection(const TString& section) const;
  // The key's value in the section; when that is empty (no section, no key
  // or an empty value) the key's value in the fallback section; when that is
  // empty too, the default. Never creates sections or keys.
  TString GetValue(const TString& section, const TString& key, const TString& fallbackSection,
                   const TString& defaultValue) const;
  // Clears the list and appends every section name in name order.
  void GetSectionNames(std::vector<TString>& names) const;
  // The logical name the file was read from.
  const TString& GetName() const { return name_; }

  // The whole content (for tests and tools): section name to keys.
  const std::map<TString, Section, TStringLess>& GetSections() const { return sections_; }

 private:
  TString name_;
  std::map<TString, Section, TStringLess> sections_;
};

// cIniFile::GetValue on the file, or the default when there is no file.
TString GetIniValue(const cIniFile* file, const TString& section, const TString& key,
                    const TString& fallbackSection, const TString& defaultValue);

// The widest sprite layer a setting may give: layers are added to their
// owner's layer and to each other, and a number this far from 0 keeps every
// such sum inside an int.
inline constexpr int kIniLayerLimit = 1000000;

// A whole-number setting of a section. A missing or empty value gives the
// default without a word. A value that is not a decimal integer (an optional
// sign and digits, nothing else) or lies outside low .. high gives the
// default too, with one log line naming the file, the section, the key and
// the text (each such text is told once per run).
int GetIniInt(const cIniFile& file, const TString& section, const TString& key, int low, int high,
              int defaultValue);
// A sprite layer: GetIniInt within plus or minus kIniLayerLimit, default 0.
int GetIniLayer(const cIniFile& file, const TString& section, const TString& key);
