// The command line: the program's arguments as one line, and that line read
// back into its switches.
//
// The engine, the test hook and the game state "cmdline" pass the command
// line around as one text (JoinCommandLine). SplitCommandLine gives the
// arguments back exactly: an argument that is empty or holds a blank, a tab
// or a double quote is written in double quotes, a quote inside it as \"
// (backslashes right before a quote are doubled). Other backslashes stand
// for themselves, so folder names keep theirs.
//
// Every switch is a whole argument, recognised by how it starts; what
// follows the switch in that argument (or the next argument, for "--cheat")
// is its value, so a value may hold blanks, "=" or text that looks like
// another switch:
//   -wnd=HANDLE        running inside another program's window (not possible here)
//   --multiple         no single-instance check
//   --axtest           hosted test mode
//   --cheat CODE       "cheatcode" (also --cheat=CODE); empty when nothing follows
//   options=PAIRS      settings: KEY=VALUE pairs joined by "&"; further
//                      KEY=VALUE arguments right after it continue the list
//   -wd=FOLDER         working folder
//   -url=ADDRESS       "downloadurl"
//   --stringtest       "stringtest" = "1"
//   -pq=...            host-messaging mode
//   -host=PROGRAM      the web browser of hosted mode (unused here)
//   -h, --help         print the usage and end
//   --version          print the version and end
// A program may accept switches of its own (TProgramSwitch). Anything else is
// refused with a message that names it.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A switch of one program that takes a whole number of at least 1, given as
// "NAME N" or "NAME=N".
struct TProgramSwitch {
  const char* name;       // "--frames"
  const char* valueName;  // "N"
  const char* help;       // one line for the usage text
};

// What a program tells its users about itself.
struct TProgramDescription {
  const char* name = "thornmere";
  // The usage text's first line after "usage: NAME [OPTION]...".
  const char* summary = "Starts the game: full screen unless the shared preference \"fullscreen\" is 0.";
  std::vector<TProgramSwitch> switches;
};

struct TCommandLine {
  bool help = false;
  bool version = false;
  bool hostWindow = false;  // "-wnd="
  bool multiple = false;
  bool hostedTest = false;
  bool stringTest = false;
  bool pqMode = false;
  bool hasCheat = false;
  std::string cheatCode;
  bool hasWorkingFolder = false;
  std::string workingFolder;
  bool hasDownloadUrl = false;
  std::string downloadUrl;
  std::string hostProgram;
  // The settings of "options=", in line order; empty keys left out.
  std::vector<std::pair<std::string, std::string>> options;
  // The program's own switches that were given, with their numbers.
  std::vector<std::pair<std::string, long>> programValues;

  // The number given with a program switch, or `absent`.
  long ProgramValue(const char* name, long absent) const;
};

// argv[1..] as one line (see above).
std::string JoinCommandLine(int argc, const char* const* argv);

// The arguments of a line, as JoinCommandLine wrote them. Blanks and tabs
// outside quotes separate arguments; a quote opens or closes a quoted part
// of an argument; 2n backslashes before a quote give n backslashes and the
// quote does its work, 2n+1 give n backslashes and a literal quote.
std::vector<std::string> SplitCommandLine(const char* line);

// Reads the switches of a line. False, with one line naming the problem in
// *error, when an argument is not a switch of the engine or the program, a
// switch lacks its value, or a number is not a whole number of at least 1.
bool ParseCommandLine(const char* line, const TProgramDescription& program, TCommandLine* out,
                      std::string* error);

// The usage text of --help: the forms above and the program's own switches.
std::string CommandLineUsage(const TProgramDescription& program);
