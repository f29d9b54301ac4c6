// Data folders, the computer id, GUIDs, absolute paths and folder listings.
//
// Per-user data lives in $XDG_DATA_HOME/<publisher>/<title>/ (default
// ~/.local/share/<publisher>/<title>/); the common data folder is its sibling
// $XDG_DATA_HOME/<publisher>/common/<title>/. The publisher folder is the
// setting "publisher" (an empty value puts the title folder directly under
// the data root), else "Larkspan".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/tstring.h"

// A name that stays one folder inside its parent: not empty, ".", ".." and
// without "/".
bool IsPlainFolderName(const std::string& name);

// The per-user data root: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share; empty when no home folder is known.
TString GetDataRoot();

// The data folder for a title, created when missing (publisher folder, then
// title folder); with common set, the common sibling. Writes the path with a
// trailing "/" into output and returns 0. Returns -1 (logged) when the title
// or the output is missing, the title or publisher is not a plain folder
// name, or the folder is missing and cannot be created or is not writable.
// When the path does not fit in size bytes (its zero included) nothing is
// created, output holds the data root alone (cut to fit) and the result is
// the path's length.
int GetAppDataFolder(bool common, const char* title, char* output, int size);

// The desktop folder ($XDG_DESKTOP_DIR, else ~/Desktop when it exists):
// -1 when output is missing or there is none; 0 when it was copied; else the
// size needed.
int GetDesktopFolder(char* output, int size);

// The per-user (or, with common, the common) data folder for a title as
// GetAppDataFolder would give it, without trailing "/" and without creating
// anything; empty when there is none (no home, a title or publisher that is
// not a plain folder name).
TString DataFolderPath(bool common, const char* title);

// The three folders of start-up, without trailing "/". A per-user folder
// that is there but cannot be written is kept (saved games are read from it;
// userReadOnly tells that nothing can be saved there); one that cannot be
// made gives way to the fallback. The common folder that cannot be had is a
// copy of the per-user one, as is the desktop. Each failure is logged.
struct TDataFolders {
  TString user;
  TString common;
  TString desktop;
  bool userOk = false;
  bool userReadOnly = false;
};
TDataFolders SetupDataFolders(const char* title, const TString& fallback);

// A 16-character id of this computer, the same on every run: made from the
// hardware address of the first non-loopback network interface, else from
// /etc/machine-id, else from fixed bytes (logged).
TString GetComputerId();
// The id for given 8 bytes (the fixed mixing step).
TString ComputerIdFromBytes(const std::uint8_t bytes[8]);

// A new random GUID (version 4).
struct TGuid {
  std::uint8_t bytes[16];
};
void CreateGuid(TGuid& guid);
// A new GUID as 32 lower-case hexadecimal digits: its four 32-bit words in
// memory (little-endian) order, each "%08x".
TString NewGuidString();
TString GuidToString(const TGuid& guid);

// The folder of the running executable (no trailing "/"); empty when unknown.
TString GetExecutableFolder();

// The absolute, normalised form of a path; empty when it cannot be made.
TString GetFullPath(const TString& name);

// Lists the entries of one folder, never "." or "..".
class TDirectoryIterator {
 public:
  TDirectoryIterator();
  explicit TDirectoryIterator(const char* folder);
  ~TDirectoryIterator();
  TDirectoryIterator(const TDirectoryIterator&) = delete;
  TDirectoryIterator& operator=(const TDirectoryIterator&) = delete;

  // Closes a previous listing; null leaves it closed, else starts listing
  // the folder. False when the folder cannot be listed.
  bool Open(const char* folder);
  // The next entry: without isFolder only files are returned; with it,
  // files and folders, and *isFolder tells which. False at the end.
  bool Next(TString& name, bool* isFolder = nullptr);

 private:
  struct Listing;
  std::unique_ptr<Listing> mListing;
};
