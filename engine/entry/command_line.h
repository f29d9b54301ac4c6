// The command line as one text, and the scanners that read its switches.
//
// The program's arguments are joined into one line with blanks between them
// (JoinCommandLine). Every switch is then found by a case-sensitive search
// anywhere in that line, and its value runs from the end of the switch text:
//   "-wnd=" handle     hosting in another program's window (not possible here)
//   "--multiple"       no single-instance check
//   "--axtest"         hosted test mode
//   "--cheat" code     "cheatcode": one character after the switch, up to a blank
//   "options=" pairs   settings: key=value separated by "&" or a blank
//   "-wd=" folder      working folder: in double quotes, or up to a blank
//   "-url=" address    "downloadurl": up to a blank
//   "--stringtest"     "stringtest" = "1"
//   "-pq=" ...         host-messaging mode
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/tstring.h"

// argv[1..] joined by blanks. An argument holding a blank is quoted after
// its first "=" ("-wd=/a b" becomes -wd="/a b"), or whole when it has no
// "=", so that a folder switch takes the whole folder.
std::string JoinCommandLine(int argc, const char* const* argv);

// The switch text occurs in the line.
bool HasSwitch(const char* line, const char* name);

// "--cheat": the text from one character after the switch up to the next
// blank; empty when the switch ends the line or is absent.
TString ScanCheatCode(const char* line);

// "-wd=": the folder in double quotes (an unterminated quote runs to the end
// of the line) or up to the next blank. False when the switch is absent.
bool ScanWorkingFolder(const char* line, TString* folder);

// "-url=": the text up to the next blank. False when the switch is absent.
bool ScanDownloadUrl(const char* line, TString* url);

// "options=": the key and value pairs in line order. A key runs up to "=";
// a value ends at the first "&" or blank, whichever comes first, and the
// list goes on after that one character. The list ends at the end of the
// line, at a second blank in a row, and at a word without "=" (which is not
// a pair). Pairs with an empty key are left out.
std::vector<std::pair<TString, TString>> ScanOptions(const char* line);
