// Whole-program tests of the script runtime through the thornmere-lua runner:
//  - the differential corpus (tests/data/lua/diff) must print what Debian's
//    lua5.1 prints for the same programs (the programs use only what both
//    languages share);
//  - the golden scripts (tests/data/lua/golden) cover what only this language
//    has, against expected outputs written by hand;
//  - bit operators are checked against lua-bitop under lua5.1;
//  - every corpus program gives the same output when run from its compiled
//    chunk, with and without debug information.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
// g++ 12 warns about std::function inside <regex> at -O2 with sanitizers (a
// false positive in the library header).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

// The paths are built from the source directory, not the working directory, so the tests find
// their scripts wherever they are started.
const fs::path kDataDir = fs::path(thornmere_test::SourceDir()) / "tests" / "data" / "lua";
const char* const kReference = "/usr/bin/lua5.1";

// An environment setting wins; otherwise the path comes from the running executable, so
// build/bin/tests/x gives build/bin. The directory should be absolute: fs::exists(runner())
// resolves a relative one against the test's working directory, but run_in changes directory
// before the shell resolves it again.
fs::path bin_dir() {
  if (const char* d = std::getenv("THORNMERE_BIN_DIR")) return d;
  // build/bin/tests/<test> -> build/bin
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

fs::path runner() { return bin_dir() / "thornmere-lua"; }

// Single-quotes a word for the shell.
std::string quote(const std::string& s) {
  // Nothing can be escaped inside single quotes, so each quote in the word closes the quoted part,
  // adds an escaped quote and opens a new part: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

struct RunResult {
  std::string out;
  // Stays -1 when the command could not be started. Otherwise it holds the wait status from
  // pclose, not the plain exit code (exit code 1 reads as 256 on Linux), so compare it only with
  // 0.
  int status = -1;
};

// Runs a command line in `dir`, collecting its standard output.
RunResult run_in(const fs::path& dir, const std::string& command) {
  // The command goes in as shell text, so callers must quote its words themselves. With && a
  // failed cd gives a non-zero status instead of running the command in the wrong directory. Error
  // output is dropped, so a test that needs it has to open its own pipe.
  std::string line = "cd " + quote(dir.string()) + " && " + command + " 2>/dev/null";
  RunResult r;
  std::FILE* p = popen(line.c_str(), "r");
  if (!p) return r;
  // Reads to the end of the stream before pclose, so the child can't block on a full pipe or be
  // cut off while writing. Appending by length keeps zero bytes in the output.
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

// A file that can't be opened reads as an empty string, not as an error, so a golden script whose
// .out file is absent fails on comparison as soon as it prints something.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Binary mode keeps line ends as given. The stream is flushed and closed on return, so a command
// started afterwards sees the whole text.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The two languages quote names in messages differently: `name' and 'name'.
std::string normalise_quotes(std::string s) {
  // This changes every backquote, including those a program prints itself, so it has to be applied
  // to both sides of a comparison.
  std::replace(s.begin(), s.end(), '`', '\'');
  return s;
}

// Without debug information there are no positions and no local names.
std::string normalise_stripped(const std::string& s) {
  // Removes a chunk name, line number and the space after them: "a.lua:3: bad" becomes "bad". The
  // first alternative is for chunks named [string "..."], which may contain spaces that the second
  // can't cross. Negative line numbers are accepted too.
  static const std::regex position(R"((\[string "[^"\n]*"\]|[^\s]+):-?[0-9]+: )");
  // Turns "local 'x' (a nil value)" into "a nil value". Names of other kinds, such as globals, are
  // not matched, so they must read the same with and without debug information.
  static const std::regex local_name(R"((local|upvalue) '[^'\n]*' \(a (\w+) value\))");
  // Quotes are normalised first because the local_name pattern matches only straight quotes.
  std::string r = std::regex_replace(normalise_quotes(s), position, "");
  return std::regex_replace(r, local_name, "a $2 value");
}

std::vector<std::string> scripts_in(const char* sub) {
  std::vector<std::string> names;
  std::error_code ec;
  // Passing ec makes a directory that can't be opened yield an empty list instead of an exception.
  for (const auto& e : fs::directory_iterator(kDataDir / sub, ec)) {
    if (e.path().extension() == ".lua") names.push_back(e.path().stem().string());
  }
  // Directory iteration has no defined order; sorting keeps the order of the tests the same from
  // run to run.
  std::sort(names.begin(), names.end());
  return names;
}

bool have_reference() { return fs::exists(kReference); }

// The script's base name becomes part of the test name, and gtest accepts only letters, digits and
// underscores there, so script files must be named accordingly.
std::string param_name(const testing::TestParamInfo<std::string>& info) { return info.param; }

fs::path scratch_dir() {
  // Drawn once per process: all tests in one run share a directory, while test processes running
  // side by side get different ones. Creating it again after a test has removed it is harmless.
  static const std::string tag = std::to_string(std::random_device{}());
  fs::path d = fs::temp_directory_path() / ("thornmere-lua-diff-" + tag);
  fs::create_directories(d);
  return d;
}

// ---- differential corpus ------------------------------------------------------------

class DifferentialCorpus : public testing::TestWithParam<std::string> {};

TEST_P(DifferentialCorpus, PrintsWhatTheReferenceInterpreterPrints) {
  if (!have_reference()) GTEST_SKIP() << "lua5.1 is not installed (" << kReference << ")";
  ASSERT_TRUE(fs::exists(runner())) << "runner missing: " << runner();
  const fs::path dir = kDataDir / "diff";
  const std::string file = GetParam() + ".lua";
  // Both interpreters run in the corpus directory with the same bare file name, so error messages
  // that carry the chunk name can match.
  RunResult expected = run_in(dir, std::string(kReference) + " " + quote(file));
  RunResult actual = run_in(dir, quote(runner().string()) + " " + quote(file));
  // A program the reference can't finish gives no usable expectation, so the test stops here
  // before comparing output.
  ASSERT_EQ(expected.status, 0) << "the reference interpreter failed on " << file;
  EXPECT_EQ(actual.status, 0) << file;
  EXPECT_EQ(normalise_quotes(actual.out), normalise_quotes(expected.out)) << file;
}

// The list comes from the directory, so a new .lua file in diff becomes a case here and in
// ChunkRoundTrip without a code change.
INSTANTIATE_TEST_SUITE_P(Programs, DifferentialCorpus, testing::ValuesIn(scripts_in("diff")), param_name);

// ---- compiled chunks ------------------------------------------------------------------

class ChunkRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(ChunkRoundTrip, CompiledProgramPrintsWhatTheSourcePrints) {
  ASSERT_TRUE(fs::exists(runner())) << "runner missing: " << runner();
  const fs::path dir = kDataDir / "diff";
  const std::string file = GetParam() + ".lua";
  const fs::path tmp = scratch_dir();
  const fs::path full = tmp / (GetParam() + ".full.luc");
  const fs::path stripped = tmp / (GetParam() + ".stripped.luc");
  // The baseline is the runner's own output from source, so this test needs no reference
  // interpreter.
  RunResult source = run_in(dir, quote(runner().string()) + " " + quote(file));
  ASSERT_EQ(source.status, 0) << file;

  RunResult c1 = run_in(dir, quote(runner().string()) + " -c " + quote(full.string()) + " " + quote(file));
  ASSERT_EQ(c1.status, 0) << "compiling " << file;
  RunResult from_full = run_in(dir, quote(runner().string()) + " " + quote(full.string()));
  EXPECT_EQ(from_full.status, 0) << file;
  // Compared without normalising: a chunk with debug information must reproduce positions and
  // local names exactly.
  EXPECT_EQ(from_full.out, source.out) << file << " run from its compiled chunk";

  RunResult c2 =
      run_in(dir, quote(runner().string()) + " -c " + quote(stripped.string()) + " -s " + quote(file));
  ASSERT_EQ(c2.status, 0) << "compiling " << file << " without debug information";
  // Shows that -s really removed something; otherwise the stripped run could pass on a chunk that
  // still had its debug information.
  EXPECT_LT(fs::file_size(stripped), fs::file_size(full)) << file;
  RunResult from_stripped = run_in(dir, quote(runner().string()) + " " + quote(stripped.string()));
  EXPECT_EQ(from_stripped.status, 0) << file;
  // Both sides are normalised, because the source run prints positions and local names that the
  // stripped chunk no longer has.
  EXPECT_EQ(normalise_stripped(from_stripped.out), normalise_stripped(source.out))
      << file << " run from its stripped chunk";
  fs::remove(full);
  fs::remove(stripped);
  // Removing a directory that still holds files is an error; with ec it is ignored instead of
  // thrown.
  std::error_code ec;
  fs::remove(tmp, ec);  // only when no other test still uses it
}

INSTANTIATE_TEST_SUITE_P(Programs, ChunkRoundTrip, testing::ValuesIn(scripts_in("diff")), param_name);

// ---- golden scripts ---------------------------------------------------------------------

class GoldenScripts : public testing::TestWithParam<std::string> {};

TEST_P(GoldenScripts, PrintExpectedOutput) {
  ASSERT_TRUE(fs::exists(runner())) << "runner missing: " << runner();
  const fs::path dir = kDataDir / "golden";
  const std::string file = GetParam() + ".lua";
  RunResult actual = run_in(dir, quote(runner().string()) + " " + quote(file));
  EXPECT_EQ(actual.status, 0) << file;
  // An exact comparison, with no quote normalising: the .out files must use this runtime's own
  // message style.
  EXPECT_EQ(actual.out, read_file(dir / (GetParam() + ".out"))) << file;
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenScripts, testing::ValuesIn(scripts_in("golden")), param_name);

// ---- bit operators against lua-bitop ------------------------------------------------------

TEST(BitOperators, AgreeWithLuaBitopOnIntegers) {
  if (!have_reference()) GTEST_SKIP() << "lua5.1 is not installed (" << kReference << ")";
  // Loading the module is the whole probe: a non-zero status means it can't be required, and the
  // test is skipped.
  RunResult probe = run_in(fs::temp_directory_path(), std::string(kReference) + " -e 'require \"bit\"'");
  if (probe.status != 0) GTEST_SKIP() << "lua-bitop is not installed for lua5.1";

  // The fixed values sit around the edges of 8, 16, 31 and 32 bits, with negatives and numbers
  // near 2^40, so wrapping to 32 bits is covered as well.
  std::vector<long long> values = {0,
                                   1,
                                   2,
                                   3,
                                   5,
                                   7,
                                   31,
                                   32,
                                   33,
                                   255,
                                   256,
                                   4095,
                                   65535,
                                   65536,
                                   2147483647LL,
                                   2147483648LL,
                                   4294967295LL,
                                   4294967296LL,
                                   -1,
                                   -2,
                                   -255,
                                   -65536,
                                   -2147483647LL,
                                   -2147483648LL,
                                   1099511627776LL,
                                   -1099511627775LL};
  // The fixed seed gives the same operands in every run, so a failure can be repeated.
  std::mt19937_64 rng(20240611);
  // Each v lies between -(2^50-1) and 2^50-1, inside the exact range. Odd rounds keep it whole;
  // even rounds reduce it to at most five digits, keeping its sign.
  for (int i = 0; i < 40; i++) {
    // lua-bitop reads numbers exactly only within +-2^51.
    long long v = static_cast<long long>(rng() % 2251799813685247ULL) - 1125899906842623LL;
    values.push_back(i % 2 ? v : v % 100000);
  }
  std::string ours;
  // lua-bitop returns signed 32-bit results; u() maps them to the unsigned form the runner is
  // expected to print, so -1 becomes 4294967295.
  std::string ref =
      "local bit = require 'bit'\n"
      "local function u(x) if x < 0 then return x + 4294967296 end return x end\n";
  for (size_t i = 0; i < values.size(); i++) {
    long long a = values[i];
    // With 66 values, the steps 7 and 5 share no factor with the size, so each value serves once
    // as b and once as the source of s. For i = 0 this gives a = 0, b = 3, s = 1. Adding values
    // can break this if the size becomes a multiple of 5 or 7.
    long long b = values[(i * 7 + 3) % values.size()];
    // The remainder keeps the sign of the value, so shift counts run from -63 to 63, and counts of
    // 32 or more and negative ones are compared too.
    long long s = values[(i * 5 + 1) % values.size()] % 64;
    // The parentheses keep a minus sign with its number, whatever the precedence of the operator
    // next to it.
    std::string A = "(" + std::to_string(a) + ")";
    std::string B = "(" + std::to_string(b) + ")";
    std::string S = "(" + std::to_string(s) + ")";
    // Here ^ is exclusive or, which is why its counterpart in the reference script is bit.bxor.
    // The order of the five results must be the same in both scripts.
    ours += "print(" + A + " & " + B + ", " + A + " | " + B + ", " + A + " ^ " + B + ", " + A + " << " + S +
            ", " + A + " >> " + S + ")\n";
    ref += "print(u(bit.band(" + A + "," + B + ")), u(bit.bor(" + A + "," + B + ")), u(bit.bxor(" + A + "," +
           B + ")), u(bit.lshift(" + A + "," + S + ")), u(bit.rshift(" + A + "," + S + ")))\n";
  }
  const fs::path tmp = scratch_dir();
  write_file(tmp / "bits_ours.lua", ours);
  write_file(tmp / "bits_ref.lua", ref);
  RunResult expected = run_in(tmp, std::string(kReference) + " bits_ref.lua");
  RunResult actual = run_in(tmp, quote(runner().string()) + " bits_ours.lua");
  ASSERT_EQ(expected.status, 0);
  EXPECT_EQ(actual.status, 0);
  EXPECT_EQ(actual.out, expected.out);
  fs::remove_all(tmp);
}

// ---- the runner itself -------------------------------------------------------------------

TEST(Runner, ScriptErrorExitsNonZeroWithMessage) {
  const fs::path tmp = scratch_dir();
  write_file(tmp / "fails.lua", "print('before')\nerror('stop here')\nprint('after')\n");
  // Builds its own pipe because run_in discards error output; 2>&1 puts the message and the
  // printed text into one stream.
  std::string cmd = "cd " + quote(tmp.string()) + " && " + quote(runner().string()) + " fails.lua 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("before\n"), std::string::npos);
  EXPECT_NE(out.find("fails.lua:2: stop here"), std::string::npos) << out;
  EXPECT_EQ(out.find("after"), std::string::npos);
  fs::remove_all(tmp);
}

TEST(Runner, SetsArgTableAndRunsTextGivenWithE) {
  const fs::path tmp = scratch_dir();
  write_file(tmp / "args.lua", "print(arg[0], arg[1], arg[2], arg.n)\n");
  RunResult r = run_in(tmp, quote(runner().string()) + " args.lua one two");
  EXPECT_EQ(r.status, 0);
  // arg[0] is the script itself, and arg.n counts only the words after it, hence 2.
  EXPECT_EQ(r.out, "args.lua\tone\ttwo\t2\n");
  RunResult e = run_in(tmp, quote(runner().string()) + " -e " + quote("print(1 + 2, 6 ^ 3)"));
  EXPECT_EQ(e.status, 0);
  // 6 ^ 3 is exclusive or: 110 and 011 give 101, which is 5. A power would print 216.
  EXPECT_EQ(e.out, "3\t5\n");
  fs::remove_all(tmp);
}

TEST(Runner, ListingNamesTheOpcodes) {
  const fs::path tmp = scratch_dir();
  write_file(tmp / "list.lua", "local a = 1\nprint(a & 3)\n");
  RunResult r = run_in(tmp, quote(runner().string()) + " -l list.lua");
  EXPECT_EQ(r.status, 0);
  // Only opcode names are looked for, one for a & 3 and one for the call to print, so the layout
  // of the listing may change freely.
  EXPECT_NE(r.out.find("BAND"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CALL"), std::string::npos) << r.out;
  fs::remove_all(tmp);
}

}  // namespace
