/*
 * Wraps vertex arrays with a kind and count for drawing, and fills the four vertices of a textured
 * quad. A set stores only the caller's pointer, so the array must outlive the set's use. Nothing
 * checks the count against the array.
 */
#include "engine/render/vertex_set.h"

#include <cmath>

#include "engine/core/mat.h"

TVertexSet TVertexSet::FromVertexBytes(const void* bytes, uint32_t count) {
  return TVertexSet(kBytes, bytes, count);
}
TVertexSet TVertexSet::FromVertices(const TColoredVertex* v, uint32_t count) {
  return TVertexSet(kColored, v, count);
}
TVertexSet TVertexSet::FromTransformedVertices(const TTransformedVertex* v, uint32_t count) {
  return TVertexSet(kTransformed, v, count);
}
TVertexSet TVertexSet::FromLitVertices(const TLitVertex* v, uint32_t count) {
  return TVertexSet(kLit, v, count);
}

void TVertexSet::SetCount(uint32_t count) { record_.count = count; }
int32_t TVertexSet::GetKind() const { return record_.kind; }
const void* TVertexSet::GetVertices() const { return record_.vertices; }
uint32_t TVertexSet::GetCount() const { return record_.count; }

namespace {
// trunc(v * 255) as an int, kept to its low byte; values no int can hold count as 0.
uint32_t Channel(float v) {
  const double t = std::trunc(double(v) * 255.0);
  // Casting a double outside int's range is undefined, so this test comes first; NaN fails both
  // comparisons and gives 0.
  if (!(t > -2147483648.0 && t < 2147483648.0)) return 0;
  // Colours wrap instead of clamping: 1.5 gives 382, whose low byte is 126.
  return static_cast<uint32_t>(static_cast<int>(t)) & 0xFF;
}
}  // namespace

void BuildTexturedQuad(const TVec2& offset, TColoredVertex out[4], TVec2 corners[4],
                       const TVec2 textureCorners[2], const TDrawSpec& spec, float alpha,
                       const TColor& color) {
  for (int i = 0; i < 4; ++i) out[i] = TColoredVertex{};
  const double scaled = std::trunc(double(alpha) * 255.0);
  // Alpha is clamped, unlike the colours: 0.5 gives 127, and the negated test sends NaN to 0.
  const uint32_t a = !(scaled > 0) ? 0u : scaled >= 255 ? 255u : uint32_t(scaled);
  const uint32_t diffuse = (a << 24) | (Channel(color.r) << 16) | (Channel(color.g) << 8) | Channel(color.b);
  const float u[4] = {textureCorners[0].x, textureCorners[1].x, textureCorners[1].x, textureCorners[0].x};
  const float v[4] = {textureCorners[0].y, textureCorners[0].y, textureCorners[1].y, textureCorners[1].y};
  for (int i = 0; i < 4; ++i) {
    // The caller's corners keep the transformed position without the offset, so passing the same
    // array again would transform it twice.
    corners[i] = corners[i] * spec.transform;
    out[i].x = corners[i].x + offset.x;
    out[i].y = corners[i].y + offset.y;
    out[i].z = 0.1f;
    out[i].w = 0.5f;
    out[i].diffuse = diffuse;
    out[i].specular = 0xFF000000u;
    out[i].u = u[i];
    out[i].v = v[i];
  }
}
