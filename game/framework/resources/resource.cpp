/*
 * Tracks whether a resource is loaded and which sectors it belongs to, so that repeated Load,
 * Unload or AddSector calls change nothing.
 */
#include "game/framework/resources/resource.h"

#include <algorithm>

void cResource::Load() {
  if (loaded_) return;
  DoLoad();
  loaded_ = true;
}

void cResource::Unload() {
  if (!loaded_) return;
  DoUnload();
  loaded_ = false;
}

bool cResource::IsInSector(int sector) const {
  return std::find(sectors_.begin(), sectors_.end(), sector) != sectors_.end();
}

void cResource::AddSector(int sector) {
  if (!IsInSector(sector)) sectors_.push_back(sector);
}
