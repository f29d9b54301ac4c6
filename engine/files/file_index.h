// The file index: logical names to locations.
//
// A logical name is lower-cased before every lookup and uses "/" between folders.
// The index maps names to location texts: a disk path, a pack entry "@slot:offset,size"
// or a memory block "&address,size". It is built once at start-up from the asset tree
// (with its pack files) and the per-user and common data folders; the prefixes "user:",
// "common:", "desktop:" and "::" (the working folder) reach files that were not indexed.
//
// On this platform names match case-insensitively while files open by their real
// on-disk names. No name may reach outside its folder: "..", absolute paths and links
// that leave the folder are refused with a log line.
#pragma once

#include "engine/core/tstring.h"

// The folders behind "user:", "common:" and "desktop:" (any may be empty), given by the
// platform before the index is built.
void SetFileRoots(const TString& userFolder, const TString& commonFolder, const TString& desktopFolder);

// The location text of a name, or empty. Readers and existence tests pass
// mustExist true, writers false.
TString ResolveFilePath(const TString& name, bool mustExist);
bool FileExists(const TString& name);

// Deletes a data-folder file or unregisters a memory block.
bool RemoveFile(const TString& name);

// Registers a block of memory under a name; null data removes the name.
void AddMemoryFile(const TString& name, const void* data, unsigned long size);

// The start-up scan: "final.txt", the asset tree, then (unless the setting "activex"
// is on) the per-user and common data folders. The platform registers its built-in
// memory files (the cursor image) before calling it.
void BuildFileIndex();
// Adds one folder tree to the index (prefix "" for the asset tree, "user:"/"common:"
// for the data folders; "." scans in prefix style with an empty prefix).
void ScanAssetDirectory(const TString& path, const TString& prefix);
// Adds the blank-separated words of a text to the exclusion list ("-*" empties it).
void ReadFileIndexExclusions(const char* text);

// Steps through the index names that begin with prefix. Start with an empty
// cursor and call until false; the cursor receives each full name.
bool ListFolder(const TString& prefix, TString& cursor, bool recursive);

// Stores a location in the index under a (lower-cased) name, replacing an older one.
void AddFileIndexEntry(const TString& name, const TString& location);
// Empties the index (the exclusion list stays).
void ClearFileIndex();
// Empties the exclusion list (for tests).
void ClearFileIndexExclusions();

// Creates the missing folders on the way to a disk path about to be written.
void CreateFoldersForFile(const TString& path);
