// Vertex sets: the handle through which vertices reach the renderer (their
// kind, where they are, how many), and the quad builder textures draw with.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/color.h"
#include "engine/core/drawspec.h"
#include "engine/core/vec.h"

// 32-byte coloured vertex (kinds 1 and 2): position, a fourth float, diffuse
// and specular colours (packed ARGB), texture coordinates.
struct TColoredVertex {
  float x = 0, y = 0, z = 0;
  float w = 0;  // 0.5 from the quad builder; the device does not read it
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TColoredVertex) == 32);

// 32-byte pre-transformed vertex (kind 3): screen x, y, z, reciprocal w.
struct TTransformedVertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TTransformedVertex) == 32);

// 32-byte lit vertex (kind 0): position, normal, texture coordinates.
struct TLitVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TLitVertex) == 32);

class TVertexSet {
 public:
  enum Kind : int32_t { kLit = 0, kBytes = 1, kColored = 2, kTransformed = 3 };

  TVertexSet() = default;

  static TVertexSet FromVertexBytes(const void* bytes, uint32_t count);
  static TVertexSet FromVertices(const TColoredVertex* vertices, uint32_t count);
  static TVertexSet FromTransformedVertices(const TTransformedVertex* vertices, uint32_t count);
  static TVertexSet FromLitVertices(const TLitVertex* vertices, uint32_t count);

  void SetCount(uint32_t count);
  int32_t GetKind() const;
  const void* GetVertices() const;
  uint32_t GetCount() const;

 private:
  struct Record {
    int32_t kind = 0;
    const void* vertices = nullptr;
    uint32_t count = 0;
  };
  TVertexSet(int32_t kind, const void* vertices, uint32_t count) : record_{kind, vertices, count} {}
  // Held in place rather than on the heap: a set is made for every draw, and
  // drawing allocates nothing.
  Record record_;
};

// Four vertices for a textured quad: the corners (top-left, top-right,
// bottom-right, bottom-left, so a triangle fan draws it) are transformed by
// the draw spec's matrix in place, shifted by offset at depth 0.1; the texture
// corners (u0, v0) and (u1, v1) spread over them; the diffuse colour is the
// colour's red, green and blue with the alpha (each times 255, clamped alpha).
void BuildTexturedQuad(const TVec2& offset, TColoredVertex out[4], TVec2 corners[4],
                       const TVec2 textureCorners[2], const TDrawSpec& spec, float alpha,
                       const TColor& color);
