// Animation files: the description of a frame sheet (the image and its
// mask, each frame's source rectangle, registration point, optional extra
// transform, alpha and named anchor points) and the script that plays it.
//
// Two forms describe the same record: an XML document whose top element is
// "sequence", and a binary form with 32-bit little-endian fields. Both
// readers work on a block of bytes and touch no device, so they can be fed
// anything; a broken file logs a line and fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/mat.h"
#include "engine/core/rect.h"
#include "engine/core/saturate.h"
#include "engine/core/tstring.h"

struct TAnimAnchor {
  TString name;
  int x = 0;
  int y = 0;
};

struct TAnimFrame {
  // Transform a of a frame without one.
  static constexpr float kNoTransform = -10000000.0f;

  TString name;
  // Source rectangle in the sheet; w 0 means the whole image.
  int x = 0, y = 0, w = 0, h = 0;
  // The point of the frame placed on the drawing origin.
  int regX = 0, regY = 0;
  std::vector<TAnimAnchor> anchors;
  // Extra transform [[a, b, 0], [c, d, 0], [e, f, 1]].
  float xform[6] = {kNoTransform, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  float alpha = 1.0f;

  bool HasTransform() const { return xform[0] != kNoTransform; }
  // The source rectangle (x, y) to (x + w, y + h), its far edges held to
  // the 32-bit range.
  TRect SourceRect() const { return TRect(x, y, SaturatedSum(x, w), SaturatedSum(y, h)); }
  // Whether x + w and y + h lie in the 32-bit range.
  bool FitsCoordinates() const {
    return SaturatedSum(x, w) == int64_t{x} + w && SaturatedSum(y, h) == int64_t{y} + h;
  }
  // The extra transform as a matrix (row-vector convention).
  TMat3 Transform() const {
    return TMat3(xform[0], xform[1], 0.0f, xform[2], xform[3], 0.0f, xform[4], xform[5], 1.0f);
  }
};

struct TAnimationRecord {
  TString sequenceName;
  TString source;
  TString assetName;  // the name asked for, used in messages
  TString fileName;   // the file it was read from
  TString imageName;
  TString maskName;
  TString folder;  // the asset name up to and including its last "/" or "\"
  TString script;
  int maxFrameWidth = 0, maxFrameHeight = 0;
  // A frame reaching past the coordinate range was logged while reading.
  bool rangeLogged = false;
  int currentFrame = 0;  // -1: draw nothing
  int imageRegX = 0, imageRegY = 0;
  int imageWidth = 0, imageHeight = 0;
  std::vector<TAnimFrame> frames;

  int GetFrameCount() const { return static_cast<int>(frames.size()); }
};

// Readers: fill record (its frames, names and script) from a file's bytes.
// assetName names the file in the log lines. Without a script in the file
// the default script is generated. False (with a log line) when the file
// is broken.
bool ReadAnimationXml(const char* bytes, std::size_t size, const TString& assetName,
                      TAnimationRecord* record);
bool ReadAnimationAnm(const char* bytes, std::size_t size, const TString& assetName,
                      TAnimationRecord* record);

// The script of an animation file without one: DoAnim shows frames 1 to
// frameCount, 60 ms apart.
TString MakeDefaultAnimationScript(int frameCount);
