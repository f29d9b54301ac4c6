/*
 * Turns program arguments into one line and back, and reads that line into a TCommandLine.
 * JoinCommandLine quotes what SplitCommandLine would otherwise break apart, so the two must change
 * together. ParseCommandLine splits the line, tries the engine's switches first and the program's
 * own last, and stops at the first argument it can't place. Numbers of program switches are
 * collected in programValues, where ProgramValue looks them up.
 */
#include "engine/entry/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A text shorter than the prefix compares unequal, so "-wd" does not match "-wd=".
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// An empty argument needs quotes or it would vanish between two blanks. Backslashes alone need
// none, because the splitter takes them literally unless a quote follows.
bool NeedsQuotes(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
}

void AppendQuoted(const std::string& arg, std::string* line) {
  *line += '"';
  // Backslashes are held back until the next character is known, since only a quote changes how
  // many are written: x\"y becomes "x\\\"y".
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line->append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    *line += c;
  }
  // Before the closing quote, too.
  line->append(backslashes * 2, '\\');
  *line += '"';
}

// Splits the text of "options=" (or of an argument that continues it) on "&"
// into pairs. False when a piece has no "=": that ends the list.
bool AddPairs(const std::string& text, std::vector<std::pair<std::string, std::string>>* pairs) {
  size_t start = 0;
  // Empty text, or a trailing "&" as in "a=1&", ends the loop with true, so the list may continue
  // in the next argument.
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const size_t equals = piece.find('=');
    // Pairs already added stay: "a=1&b&c=2" yields only a=1.
    if (equals == std::string::npos) return false;
    // Only the first "=" divides, so "a=b=c" gives key "a" and value "b=c". An empty key is
    // skipped without ending the list.
    if (equals > 0) pairs->emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
    start = end + 1;
  }
  return true;
}

// A whole number of at least 1, and nothing else.
bool ReadCount(const std::string& text, long* value) {
  // strtol would accept leading blanks and a sign; requiring a digit first rules both out.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // Refuses overflow, trailing text such as "12x", and zero; *value is then left untouched.
  if (errno != 0 || *end != '\0' || n < 1) return false;
  *value = n;
  return true;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// The first match wins: after "--frames 5 --frames 9" the answer is 5.
long TCommandLine::ProgramValue(const char* name, long absent) const {
  for (const auto& [switchName, value] : programValues) {
    if (switchName == name) return value;
  }
  return absent;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    const std::string arg = argv[i];
    // An empty first argument has already written two quotes, so the line is no longer empty and
    // the separator is still added.
    if (!line.empty()) line += ' ';
    if (NeedsQuotes(arg))
      AppendQuoted(arg, &line);
    else
      line += arg;
  }
  return line;
}

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> args;
  const char* p = line ? line : "";
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes; an unclosed quote runs to the end of the
    // line.
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t backslashes = 0;
        while (*p == '\\') {
          ++backslashes;
          ++p;
        }
        if (*p == '"') {
          // Three backslashes and a quote give one backslash and a literal quote. After an even
          // number the quote is left unread, so the next round treats it as opening or closing.
          arg.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(backslashes, '\\');
        }
        // p already stands on an unread character, perhaps the terminating zero; going on below
        // would consume it without the loop's test.
        continue;
      }
      if (*p == '"')
        quoted = !quoted;
      else
        arg += *p;
      ++p;
    }
    // Added even when empty, which is how a bare pair of quotes comes back as an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

bool ParseCommandLine(const char* line, const TProgramDescription& program, TCommandLine* out,
                      std::string* error) {
  *out = TCommandLine();
  const std::vector<std::string> args = SplitCommandLine(line);
  // Returns false so that callers can report and leave in one statement; error may be null. What
  // was read before the failure stays in *out.
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // True while KEY=VALUE arguments continue the list of "options=".
  bool pairsGoOn = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before the switches, but an argument starting with "-" or "options=" is left to them.
    const bool continuesPairs = pairsGoOn && !arg.empty() && arg[0] != '-' && !StartsWith(arg, "options=") &&
                                arg.find('=') != std::string::npos;
    // Cleared for each argument, so another switch ends the list: in "options=a=1 --multiple b=2"
    // the last argument is refused as unexpected.
    pairsGoOn = false;
    if (continuesPairs) {
      pairsGoOn = AddPairs(arg, &out->options);
    } else if (arg == "--help" || arg == "-h") {
      out->help = true;
    } else if (arg == "--version") {
      out->version = true;
    } else if (arg == "--multiple") {
      out->multiple = true;
    } else if (arg == "--axtest") {
      out->hostedTest = true;
    } else if (arg == "--stringtest") {
      out->stringTest = true;
    } else if (StartsWith(arg, "-wnd=")) {
      out->hostWindow = true;
    } else if (StartsWith(arg, "-pq=")) {
      out->pqMode = true;
    } else if (StartsWith(arg, "-host=")) {
      out->hostProgram = arg.substr(6);
    } else if (arg == "--cheat") {
      out->hasCheat = true;
      // The next argument is taken whatever it looks like, even "--help". With none left, the code
      // stays empty but hasCheat is set.
      if (i + 1 < args.size()) out->cheatCode = args[++i];
    } else if (StartsWith(arg, "--cheat=")) {
      out->hasCheat = true;
      out->cheatCode = arg.substr(8);
    } else if (StartsWith(arg, "options=")) {
      pairsGoOn = AddPairs(arg.substr(8), &out->options);
    } else if (StartsWith(arg, "-wd=")) {
      out->hasWorkingFolder = true;
      out->workingFolder = arg.substr(4);
      if (out->workingFolder.empty()) return fail("-wd= needs a folder");
    } else if (StartsWith(arg, "-url=")) {
      out->hasDownloadUrl = true;
      out->downloadUrl = arg.substr(5);
      if (out->downloadUrl.empty()) return fail("-url= needs an address");
    } else {
      const TProgramSwitch* own = nullptr;
      std::string value;
      bool hasValue = false;
      for (const TProgramSwitch& s : program.switches) {
        // The form "NAME N": the number is the following argument, which ++i consumes so that the
        // outer loop does not read it as a switch.
        if (arg == s.name) {
          own = &s;
          hasValue = i + 1 < args.size();
          if (hasValue) value = args[++i];
          break;
        }
        const std::string withEquals = std::string(s.name) + "=";
        if (StartsWith(arg, withEquals.c_str())) {
          own = &s;
          hasValue = true;
          value = arg.substr(withEquals.size());
          break;
        }
      }
      if (!own) {
        if (!arg.empty() && arg[0] == '-') return fail("unknown option " + Quoted(arg));
        return fail("unexpected argument " + Quoted(arg));
      }
      long number = 0;
      // Reached only when the bare name ends the line; "NAME=" counts as having a value and is
      // refused by ReadCount.
      if (!hasValue) return fail(std::string(own->name) + " needs a number " + own->valueName);
      if (!ReadCount(value, &number))
        return fail(std::string(own->name) + " needs a whole number of at least 1, not " + Quoted(value));
      out->programValues.emplace_back(own->name, number);
    }
  }
  return true;
}

std::string CommandLineUsage(const TProgramDescription& program) {
  std::string text = std::string("usage: ") + program.name + " [OPTION]...\n" + program.summary + "\n\n";
  auto row = [&text](const std::string& form, const std::string& help) {
    constexpr size_t kColumn = 26;
    text += "  " + form;
    // Help starts at column 26 after a two-blank indent: the 10 characters of "-wd=FOLDER" get 14
    // blanks. A form of 24 or more puts its help on the next line.
    if (form.size() + 2 < kColumn)
      text.append(kColumn - form.size() - 2, ' ');
    else
      text += "\n" + std::string(kColumn, ' ');
    text += help + "\n";
  };
  row("options=KEY=VALUE[&...]", "settings over those of assets/settings.xml; KEY=VALUE");
  // An empty form leaves just the padding, so this text continues the help of the row above.
  row("", "arguments right after it continue the list");
  row("-wd=FOLDER", "run from FOLDER, which must hold the game's assets/");
  row("-url=ADDRESS", "the download address (setting \"downloadurl\")");
  row("--cheat CODE", "the cheat code (setting \"cheatcode\")");
  row("--stringtest", "string-table test mode (setting \"stringtest\")");
  row("--multiple", "run beside a copy that is already running");
  for (const TProgramSwitch& s : program.switches) row(std::string(s.name) + " " + s.valueName, s.help);
  row("-h, --help", "print this help and end");
  row("--version", "print the version and end");
  text +=
      "\nThe hosted modes (-wnd=HANDLE, --axtest, -pq=, -host=PROGRAM) are accepted; -wnd= ends the\n"
      "program with status 255, as it cannot run inside another program's window here.\n"
      "Status 2: an option was not understood.\n";
  return text;
}
