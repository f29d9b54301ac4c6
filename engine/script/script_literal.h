// Script text built from data: a value goes into a script text only as a
// string literal made here, so that whatever bytes it holds (quotes,
// backslashes, line breaks, control bytes, invalid UTF-8) the script reads
// back exactly those bytes and runs nothing else.
#pragma once

#include "engine/core/tstring.h"

// The text as a single-quoted string literal of the script language: a
// backslash before each quote and backslash, "\n" and "\r" for the line
// breaks, three-digit decimal escapes for the other control bytes and 127;
// every other byte as it is.
TString ScriptStringLiteral(const TString& text);
