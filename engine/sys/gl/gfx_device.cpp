/*
 * Holds the parts of the device interface that need no backend: the source of surface ids,
 * builders for the common pixel formats, the primitive arithmetic and the state names for
 * messages. The id counter is the only state that changes here, one atomic for the whole process.
 * Everything else computes its result from its arguments or reads a constant table, so call order
 * does not matter.
 */
#include "engine/sys/gl/gfx_device.h"

#include <atomic>

TGfxDevice::~TGfxDevice() = default;

TGfxSurfaceId GfxNewSurfaceId() {
  static std::atomic<TGfxSurfaceId> next{1};
  TGfxSurfaceId id = next.fetch_add(1);
  // The unsigned counter wraps to 0 after 0xFFFFFFFF, and 0 means no surface, so a second draw
  // skips it.
  if (id == kGfxNoSurface) id = next.fetch_add(1);
  return id;
}

TGfxPixelFormat GfxFormatA8R8G8B8() {
  return {kGfxPfRgb | kGfxPfAlphaPixels, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
}
TGfxPixelFormat GfxFormatX8R8G8B8() { return {kGfxPfRgb, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}; }
TGfxPixelFormat GfxFormatA4R4G4B4() {
  return {kGfxPfRgb | kGfxPfAlphaPixels, 16, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u};
}
TGfxPixelFormat GfxFormatA1R5G5B5() {
  return {kGfxPfRgb | kGfxPfAlphaPixels, 16, 0x7C00u, 0x03E0u, 0x001Fu, 0x8000u};
}
TGfxPixelFormat GfxFormatR5G6B5() { return {kGfxPfRgb, 16, 0xF800u, 0x07E0u, 0x001Fu, 0}; }
TGfxPixelFormat GfxFormatZ(int bits) {
  // Shifting a 32-bit value by 32 is undefined, hence the separate full mask; 16 bits gives
  // 0xFFFF. The depth mask travels in the red mask's place.
  uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
  return {kGfxPfZBuffer, bits, mask, 0, 0, 0};
}

// Vertices that do not complete a primitive are dropped: 7 vertices make 2 triangles as a list but
// 5 as a strip or fan, where each vertex after the second adds one.
uint32_t GfxPrimitiveCount(int type, uint32_t n) {
  switch (type) {
    case kGfxPointList: return n;
    case kGfxLineList: return n / 2;
    case kGfxLineStrip: return n >= 2 ? n - 1 : 0;
    case kGfxTriangleList: return n / 3;
    case kGfxTriangleStrip:
    case kGfxTriangleFan: return n >= 3 ? n - 2 : 0;
    default: return 0;
  }
}

// The enum value is the index, so the names must keep the order of TGfxRS. The range check uses
// Count rather than the table's length, so a state added without its name would read past the end.
const char* GfxRenderStateName(TGfxRS s) {
  static const char* const kNames[] = {"ZEnable",
                                       "ZWriteEnable",
                                       "ZFunc",
                                       "AlphaBlendEnable",
                                       "SrcBlend",
                                       "DestBlend",
                                       "AlphaTestEnable",
                                       "AlphaRef",
                                       "AlphaFunc",
                                       "CullMode",
                                       "ShadeMode",
                                       "SpecularEnable",
                                       "Clipping",
                                       "Lighting",
                                       "Ambient",
                                       "ColorVertex",
                                       "NormalizeNormals",
                                       "DiffuseMaterialSource",
                                       "AmbientMaterialSource",
                                       "SpecularMaterialSource",
                                       "EmissiveMaterialSource",
                                       "TextureFactor",
                                       "Wrap0",
                                       "Antialias"};
  int i = static_cast<int>(s);
  return (i >= 0 && i < static_cast<int>(TGfxRS::Count)) ? kNames[i] : "?";
}

// The same pairing holds here between the table and TGfxTSS.
const char* GfxStageStateName(TGfxTSS s) {
  static const char* const kNames[] = {"ColorOp",   "ColorArg1", "ColorArg2", "AlphaOp",
                                       "AlphaArg1", "AlphaArg2", "AddressU",  "AddressV",
                                       "MagFilter", "MinFilter", "MipFilter"};
  int i = static_cast<int>(s);
  return (i >= 0 && i < static_cast<int>(TGfxTSS::Count)) ? kNames[i] : "?";
}
