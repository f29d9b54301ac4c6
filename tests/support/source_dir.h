// The folder of the sources, where test data lives (tests/data, tests/golden),
// and the build folder, where generated test data lives.
// Read at run time: a test file that spelled the path out would compile to a
// different object in every clone, so its compile could never be reused.
#pragma once

#include <string>

namespace thornmere_test {

// Absolute path of the source folder, without a trailing slash.
const std::string& SourceDir();

// Absolute path of the build folder, where the build puts the files it makes
// (bin/, generated sounds and assets), without a trailing slash.
const std::string& BuildDir();

}  // namespace thornmere_test
