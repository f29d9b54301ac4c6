// The asset table: the resources the game registers when the resource
// manager is created, one row per (name, sector).
#pragma once

#include <span>

#include "game/framework/resources/resource.h"

struct cAssetRow {
  const char* name;
  cResourceClassId kind;
  int sector;
};

// The built-in table, expanded at build time from asset_table.txt (in this
// folder) by tools/asset-table.
std::span<const cAssetRow> GetAssetTable();
