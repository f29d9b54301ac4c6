// The INI reader: the grammar's cases as one table, lookups with fallbacks,
// missing files, and Python's configparser as an oracle on seeded files of
// the syntax both readers share.
#include "game/framework/data/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

namespace fs = std::filesystem;

// "[section]key=value|key=value" per section, sections in map order.
std::string Dump(const cIniFile& ini) {
  std::string out;
  for (const auto& [name, keys] : ini.GetSections()) {
    out += "[" + std::string(name.CStr()) + "]";
    bool first = true;
    for (const auto& [key, value] : keys) {
      out += first ? "" : "|";
      out += std::string(key.CStr()) + "=" + value.CStr();
      first = false;
    }
  }
  return out;
}

std::string Parse(const std::string& text) {
  cIniFile ini;
  ini.LoadFromBytes(text.data(), text.size());
  return Dump(ini);
}

struct GrammarCase {
  const char* what;
  std::string text;
  const char* expected;
};

}  // namespace

TEST(IniGrammar, CasesGiveTheirSections) {
  const GrammarCase cases[] = {
      {"plain pair", "[Main]\nspeed = 12\n", "[Main]speed=12"},
      {"blanks dropped outside quotes", "[Main]\nname = big tree\n", "[Main]name=bigtree"},
      {"quoted value keeps blanks", "[Main]\nname = \"big tree\"\n", "[Main]name=big tree"},
      {"single slash kept", "[Main]\npath = a/b\n", "[Main]path=a/b"},
      {"double slash starts a comment", "[Main]\npath = a//b\n", "[Main]path=a"},
      {"comment line adds nothing", "[Main]\n// note\nk=1\n", "[Main]k=1"},
      {"slash in a key hides the line", "[Main]\nx/y = 1\nz=2\n", "[Main]z=2"},
      {"escaped quote inside quotes", "[Main]\nq = \"say \\\"hi\\\"\"\n", "[Main]q=say \"hi\""},
      {"text after the closing quote dropped", "[Main]\nv = \"abc\"def\n", "[Main]v=abc"},
      {"text before the opening quote kept", "[Main]\nv = def\"abc\"\n", "[Main]v=defabc"},
      {"lines before the first header skipped", "a=1\nb=2\n[S]\nc=3\n", "[S]c=3"},
      {"header name taken as written", "[ Main ]\nk=v\n", "[ Main ]k=v"},
      {"text after the header ignored", "[Main] trailing = words\nk=v\n", "[Main]k=v"},
      {"line without equals runs into the next key", "[Main]\noops\nsize=3\n", "[Main]oopssize=3"},
      {"repeated header reopens its section", "[Main]\na=1\nb=2\n[Other]\nc=3\n[Main]\nb=9\nd=4\n",
       "[Main]a=1|b=9|d=4[Other]c=3"},
      {"last value of a key wins", "[Main]\nk=1\nk=2\n", "[Main]k=2"},
      {"file ends right after the header", "[Main]", "[Main]"},
      {"file ends inside the header", "[Ma", "[Ma]"},
      {"file ends inside a value", "[Main]\nk = val", "[Main]k=val"},
      {"file ends inside a key", "[Main]\nkey", "[Main]"},
      {"CR LF line ends", "[A]\r\nx=1\r\ny = 2\r\n[B]\r\nz=3\r\n", "[A]x=1|y=2[B]z=3"},
      {"CR line ends", "[A]\rx=1\ry = 2\r[B]\rz=3", "[A]x=1|y=2[B]z=3"},
      {"empty section kept", "[Empty]\n[Full]\nk=v\n", "[Empty][Full]k=v"},
      {"empty value stored", "[Main]\nk=\n", "[Main]k="},
      {"equals at the start of a key is a key byte", "[Main]\n=a=b\n", "[Main]=a=b"},
      {"equals inside a value kept", "[Main]\nk=a=b\n", "[Main]k=a=b"},
      {"tabs dropped around and inside", "[Main]\n\tk\t=\t1\t2\n", "[Main]k=12"},
      {"quoted value keeps a slash", "[Main]\nu = \"http://x\"\n", "[Main]u=http://x"},
      {"backslash kept outside quotes", "[Main]\np = a\\b\n", "[Main]p=a\\b"},
      {"comment after a value", "[Main]\nk = 5 // five\n", "[Main]k=5"},
      {"slash before the line end kept", "[Main]\ndir = data/\nk=1\n", "[Main]dir=data/|k=1"},
      // A slash held back at the very end of the file is kept as at a line end.
      {"slash at the end of the file kept", "[Main]\ndir = data/", "[Main]dir=data/"},
      // A third quote does not reopen the quoted text.
      {"third quote leaves the value closed", "[Main]\nv = \"a b\" \"c d\"\n", "[Main]v=a b"},
      {"unterminated quote runs to the line end", "[Main]\nv = \"a b\nk=1\n", "[Main]k=1|v=a b"},
      {"byte order mark is an ordinary key byte", "\xEF\xBB\xBF[Main]\nk=1\n", "[Main]k=1"},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parse(c.text), c.expected);
  }
}

TEST(IniLookup, FallbackSectionThenDefault) {
  cIniFile ini;
  const std::string text =
      "[Plant]\ngrowth = 7\nempty =\n[Default]\ngrowth = 3\nwater = 9\nempty = 4\n[Bare]\ngrowth=\n";
  ini.LoadFromBytes(text.data(), text.size());
  struct Case {
    const char *section, *key, *fallback, *defaultValue, *expected;
  } cases[] = {
      {"Plant", "growth", "Default", "5", "7"},  // own value
      {"Plant", "water", "Default", "5", "9"},   // from the fallback
      {"Plant", "empty", "Default", "5", "4"},   // an empty value counts as absent
      {"Plant", "light", "Default", "5", "5"},   // nowhere: the default
      {"Bare", "growth", "", "5", "5"},          // empty and no fallback section
      {"Nope", "growth", "Default", "5", "3"},   // no section: the fallback
      {"Nope", "growth", "Gone", "5", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "." + c.key);
    EXPECT_STREQ(ini.GetValue(c.section, c.key, c.fallback, c.defaultValue).CStr(), c.expected);
  }
  // Lookups created nothing.
  EXPECT_FALSE(ini.HasSection("Nope"));
  EXPECT_FALSE(ini.HasSection("Gone"));
  EXPECT_EQ(ini.GetSections().at("Plant").count("light"), 0u);

  std::vector<TString> names = {"stale"};
  ini.GetSectionNames(names);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_STREQ(names[0].CStr(), "Bare");
  EXPECT_STREQ(names[1].CStr(), "Default");
  EXPECT_STREQ(names[2].CStr(), "Plant");

  EXPECT_STREQ(GetIniValue(&ini, "Plant", "growth", "", "0").CStr(), "7");
  EXPECT_STREQ(GetIniValue(nullptr, "Plant", "growth", "", "0").CStr(), "0");
}

// Whole numbers from a section: a number of its field's range is taken;
// a missing one is the default without a word; text that is no number, a
// number with more after it, and a number past the field's range (or past
// an int, as a fuzzed layer was) are refused with one line naming the key,
// and give the default.
TEST(IniNumbers, WholeNumbersWithinTheirRangeOrTheDefault) {
  thornmere_test::LogCapture log;
  cIniFile ini;
  const std::string text =
      "[FX]\nlayer = 12\nneg = -10\nplus = +7\nedge = 1000000\npast = 1000001\n"
      "huge = 66666666666666666666666662\nword = deep\ntail = 5x\nreal = 2.5\nsign = -\nempty =\n";
  ini.LoadFromBytes(text.data(), text.size());
  struct Case {
    const char* key;
    int expected;
    bool told;
  } cases[] = {
      {"layer", 12, false}, {"neg", -10, false}, {"plus", 7, false},  {"edge", 1000000, false},
      {"past", 0, true},    {"huge", 0, true},   {"word", 0, true},   {"tail", 0, true},
      {"real", 0, true},    {"sign", 0, true},   {"empty", 0, false}, {"missing", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string before = log.LogText();
    EXPECT_EQ(GetIniLayer(ini, "FX", c.key), c.expected);
    const std::string said = log.LogText().substr(before.size());
    EXPECT_EQ(said.find(std::string("[FX] ") + c.key + " = ") != std::string::npos, c.told) << said;
  }
  // A count of its own range, with a default of its own.
  EXPECT_EQ(GetIniInt(ini, "FX", "layer", 0, 20, 3), 12);
  EXPECT_EQ(GetIniInt(ini, "FX", "neg", 0, 20, 3), 3);
  EXPECT_EQ(GetIniInt(ini, "FX", "missing", 0, 20, 3), 3);
  // Each refused text is told once, however often it is read.
  const std::string before = log.LogText();
  EXPECT_EQ(GetIniLayer(ini, "FX", "huge"), 0);
  EXPECT_EQ(log.LogText(), before);
}

class IniFiles : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    ClearFileIndex();
    dir_ = fs::temp_directory_path() / ("thornmere-ini-" + std::to_string(std::random_device{}()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ClearFileIndex();
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // Writes a file and indexes it under a logical name.
  fs::path Put(const std::string& logical, const std::string& bytes) {
    const fs::path path = dir_ / (std::to_string(count_++) + ".ini");
    std::ofstream(path, std::ios::binary) << bytes;
    AddFileIndexEntry(TString(logical.c_str()), TString(path.string().c_str()));
    return path;
  }
  fs::path dir_;
  int count_ = 0;
};

TEST_F(IniFiles, ReadsTheFileByItsLogicalName) {
  Put("config/world1/fountain.ini", "[Fountain]\r\nlevel = 2\r\nname = \"old well\"\r\n");
  cIniFile ini("config/world1/fountain.ini");
  EXPECT_STREQ(ini.GetName().CStr(), "config/world1/fountain.ini");
  EXPECT_EQ(Dump(ini), "[Fountain]level=2|name=old well");
}

TEST_F(IniFiles, MissingFileHasNoSectionsAndStaysSilent) {
  cIniFile ini("config/none.ini");
  EXPECT_STREQ(ini.GetName().CStr(), "config/none.ini");
  EXPECT_TRUE(ini.GetSections().empty());
  EXPECT_FALSE(ini.HasSection(""));
  EXPECT_STREQ(ini.GetValue("a", "b", "c", "dflt").CStr(), "dflt");
  EXPECT_EQ(LogText(), "");
}

// Seeded files in the syntax that both readers accept alike: no blanks,
// quotes, slashes or comments inside keys and values; repeated sections and
// keys; LF, CR LF and CR line ends.
TEST_F(IniFiles, SeededFilesMatchPythonConfigparser) {
  if (!thornmere_test::HavePython("configparser")) GTEST_SKIP() << "no python3";
  std::mt19937 random(20261214);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string keyBytes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";
  const std::string valueBytes = keyBytes + "=:,!?@$%^&*()+<>{}|~[]";
  auto word = [&](const std::string& alphabet, int minLength, int maxLength) {
    std::string w;
    const int n = minLength + pick(maxLength - minLength + 1);
    for (int i = 0; i < n; ++i)
      w += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
    return w;
  };
  const char* const lineEnds[] = {"\n", "\r\n", "\r"};

  std::string list;
  std::vector<std::string> names;
  for (int f = 0; f < 150; ++f) {
    const std::string eol = lineEnds[f % 3];
    std::vector<std::string> sectionNames;
    for (int s = 0; s < 1 + pick(4); ++s) sectionNames.push_back("s" + word("abcxyz019", 1, 3));
    std::string text;
    const int sections = 1 + pick(6);
    for (int s = 0; s < sections; ++s) {
      text += "[" + sectionNames[static_cast<std::size_t>(pick(static_cast<int>(sectionNames.size())))] +
              "]" + eol;
      const int keys = pick(6);
      std::vector<std::string> used;
      for (int k = 0; k < keys; ++k) {
        std::string key = used.empty() || pick(4) ? word(keyBytes, 1, 6) : used[0];
        used.push_back(key);
        const char* const around[] = {"=", " = ", "=  ", " ="};
        text += key + around[pick(4)] + (pick(8) ? word(valueBytes, 1, 10) : "") + eol;
        if (!pick(6)) text += eol;  // an empty line
      }
    }
    if (pick(3) == 0 && !text.empty()) text.resize(text.size() - eol.size());  // no last line end
    const std::string logical = "seeded/file" + std::to_string(f) + ".ini";
    list += Put(logical, text).string() + "\n";
    names.push_back(logical);
  }

  const char* const script = R"PY(
import configparser, sys
paths = open(sys.argv[1], encoding='utf-8').read().split('\n')
out = []
for index, path in enumerate(p for p in paths if p):
    parser = configparser.ConfigParser(strict=False, interpolation=None, delimiters=('=',))
    parser.optionxform = str
    with open(path, encoding='latin-1') as f:   # universal newlines: LF, CR LF and CR
        parser.read_file(f)
    for section in sorted(parser.sections()):
        keys = sorted(parser.items(section, raw=True))
        if not keys:
            out.append('%d\t%s' % (index, section))
        for key, value in keys:
            out.append('%d\t%s\t%s\t%s' % (index, section, key, value))
print('\n'.join(out))
)PY";
  const auto python = thornmere_test::RunPython(script, list);
  ASSERT_TRUE(python.has_value()) << "the configparser oracle failed";

  std::string ours;
  for (std::size_t f = 0; f < names.size(); ++f) {
    cIniFile ini(TString(names[f].c_str()));
    for (const auto& [section, keys] : ini.GetSections()) {
      if (keys.empty()) ours += std::to_string(f) + "\t" + section.CStr() + "\n";
      for (const auto& [key, value] : keys)
        ours += std::to_string(f) + "\t" + section.CStr() + "\t" + key.CStr() + "\t" + value.CStr() + "\n";
    }
  }
  // Lines start with the file's index, so the first differing line names its file.
  EXPECT_TRUE(thornmere_test::SameLines(*python, ours));
  EXPECT_GT(std::count(python->begin(), python->end(), '\n'), 300);
}
