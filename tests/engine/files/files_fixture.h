// A scratch working folder with an asset tree and data folders, for the file
// layer's tests. Each test runs in its own process, so changing the working
// folder is safe.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/pack.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace files_test {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a whole logical file through the file layer ("<missing>" when it
// cannot be opened).
inline std::string ReadLogical(const char* name, int mode = kFileReadBinary) {
  TFile file;
  if (!file.Open(TString(name), mode)) return "<missing>";
  std::string text;
  char chunk[256];
  std::int32_t got;
  while ((got = file.Read(chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(got));
  return text;
}

// Writes a pack with the independent writer (Python's struct module).
inline bool MakePack(const fs::path& out, const std::vector<std::string>& entries) {
  std::string command = "/usr/bin/python3 " + thornmere_test::SourceDir() +
                        "/tests/data/files/make_pack.py '" + out.string() + "'";
  for (const std::string& entry : entries) command += " '" + entry + "'";
  return std::system(command.c_str()) == 0;
}

class FilesFixture : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    mOldCwd = fs::current_path();
    mRoot = thornmere_test::ScratchFolder("thornmere-files");
    fs::remove_all(mRoot);
    fs::create_directories(mRoot / "assets");
    fs::create_directories(mRoot / "data" / "user");
    fs::create_directories(mRoot / "data" / "common");
    fs::current_path(mRoot);
    ClearFileIndex();
    ClearFileIndexExclusions();
    ClearPackTable();
    SetFileRoots((mRoot / "data" / "user").string().c_str(), (mRoot / "data" / "common").string().c_str(),
                 "");
  }

  void TearDown() override {
    ClearFileIndex();
    ClearFileIndexExclusions();
    ClearPackTable();
    fs::current_path(mOldCwd);
    fs::remove_all(mRoot);
  }

  fs::path User() const { return mRoot / "data" / "user"; }
  fs::path Common() const { return mRoot / "data" / "common"; }

  fs::path mRoot;
  fs::path mOldCwd;
};

}  // namespace files_test
