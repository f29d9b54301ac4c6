/*
 * Defines the base kind's id function, whose address IsKindOf compares.
 */
#include "engine/files/asset.h"

const char* TAsset::ClassId() { return "TAsset"; }
