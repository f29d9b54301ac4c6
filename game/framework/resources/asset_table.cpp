#include "game/framework/resources/asset_table.h"

// The game's own table is generated from the asset list at build time; until
// it is wired in, the manager starts with no registered names and creates
// each one on first use.
std::span<const cAssetRow> GetAssetTable() { return {}; }
