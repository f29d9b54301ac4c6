// Entry point of the game executable. Until the game itself exists it sets
// up the data folders and the log, and says which version it is and where
// its data goes.
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/folders.h"

int main(int, char**) {
  const TString title = GetConfig(kSettingGameName, "Thornmere");
  const TDataFolders folders = SetupDataFolders(title.CStr(), GetExecutableFolder());
  if (!SetLogDirectory(folders.user.CStr()))
    std::fprintf(stderr, "thornmere: cannot create the log folder %s\n", folders.user.CStr());
  LogPrintf("%s, version %s.", title, THORNMERE_VERSION);

  std::printf("Thornmere %s\n", THORNMERE_VERSION);
  std::printf("Data folder: %s\n", folders.user.CStr());
  if (!folders.userOk)
    std::fprintf(stderr, "thornmere: no per-user data folder could be made; using %s\n", folders.user.CStr());
  return 0;
}
