// The texture loader: turns an image name (with its "?" flag words), an
// optional mask name and the flags the caller chose into a decoded picture in
// a power-of-two surface of the given surface data.
#pragma once

#include "engine/core/tstring.h"

class TTextureData;

// Loads into data, whose flags the caller has already set:
//  - flag words after the last "?" change the flags;
//  - a name without a file of its own and without an image extension is
//    tried with ".png", ".jpg" and ".jp2" (the parameter part kept);
//  - a missing mask without an extension is tried with ".jpg", then ".png";
//  - a JPEG with a file "<name up to .jpg>.mask.png" beside it takes that as
//    its mask when the setting "automergemask" is on;
//  - a mask's red channel becomes the picture's alpha when both decoded
//    buffers have the same side (otherwise the mask is ignored);
//  - the surface is a power of two on each side (both the square side when
//    squareTexturesOnly and the surface is not a plain offscreen image) and
//    may not exceed 1024 pixels without "slow".
// False for a missing file, an unknown extension, a failed decode of the
// picture or its mask, or an oversized surface. A surface that the device
// could not make still counts as loaded: a later restore makes it.
bool LoadTextureFiles(TTextureData& data, const TString& name, const TString& mask, bool squareTexturesOnly);

// Makes LoadTextureFiles the loader behind TTextureData::Load, asking the
// renderer (when one exists) whether the device wants square textures. The
// getters call it before every load, so a loader set elsewhere (a test's)
// never outlives them.
void InstallTextureLoader();
