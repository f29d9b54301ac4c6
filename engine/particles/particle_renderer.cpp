/*
 * Turns live particles into coloured, textured quads and hands them to the renderer as triangles.
 * Draw sizes one vertex array and one index array that all instances share, walks the collection's
 * live list, writes a quad per particle and sends the vertices in batches that 16-bit indices can
 * reach. Each particle is read by fixed float positions, so the member order in the init string,
 * the default values and the reading code must agree. The shared arrays grow on demand and are
 * given back when the last instance dies.
 */
#include "engine/particles/particle_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/saturate.h"
#include "engine/core/settings.h"
#include "engine/particles/particle_collection.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"

namespace {

// One corner of a unit quad: fx and fy are offsets from the centre in quad sizes, u and v the
// texture corner.
struct TCorner {
  float fx, fy, u, v;
};

constexpr TCorner kIndexedCorners[4] = {
    {-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 1, 1}};
// The same two triangles that PrepareBuffers spells with indices, 0-1-2 and 1-3-2, written out in
// full. Both tables must keep the same winding.
constexpr TCorner kListCorners[6] = {{-0.5f, -0.5f, 0, 0}, {0.5f, -0.5f, 1, 0}, {-0.5f, 0.5f, 0, 1},
                                     {0.5f, -0.5f, 1, 0},  {0.5f, 0.5f, 1, 1},  {-0.5f, 0.5f, 0, 1}};

// Shared by every renderer; they never draw at the same time.
struct TSharedArrays {
  std::vector<TColoredVertex> vertices;
  std::vector<uint16_t> indices;
  // Counted by the constructor and destructor; reaching zero releases both arrays.
  int liveRenderers = 0;
};

TSharedArrays& Shared() {
  static TSharedArrays arrays;
  return arrays;
}

// Where a particle's quad goes and which part of the texture it shows.
struct TQuadPlacement {
  float ox, oy, oz;
  // Quad size in pixels before the particle's scale is applied.
  float baseX, baseY;
  // False takes u and v straight from the corner table; true maps its 0 and 1 onto u0..u1 and
  // v0..v1.
  bool corners = false;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Writes the k vertices of one particle's quad.
void WriteQuad(const float* p, const TQuadPlacement& at, uint32_t diffuse, const TCorner* table, int k,
               TColoredVertex* out) {
  const float sx = at.baseX * p[4];
  const float sy = at.baseY * p[4];
  const float cx = p[0] + at.ox;
  const float cy = p[1] + at.oy;
  // The up vector turns the quad: (0, -1), the default, leaves it upright, and (1, 0) turns it by
  // a quarter. It is used as it comes, so a length other than 1 scales the quad too.
  const float ux = p[2];
  const float uy = p[3];
  for (int i = 0; i < k; ++i) {
    const TCorner& c = table[i];
    TColoredVertex& v = out[i];
    v.x = cx - c.fx * sx * uy - c.fy * sy * ux;
    v.y = cy - c.fy * sy * uy + c.fx * sx * ux;
    v.z = at.oz;
    v.diffuse = diffuse;
    if (at.corners) {
      v.u = c.u == 0 ? at.u0 : at.u1;
      v.v = c.v == 0 ? at.v0 : at.v1;
    } else {
      v.u = c.u;
      v.v = c.v;
    }
  }
}

}  // namespace

T2dParticleRenderer::T2dParticleRenderer() {
  nonIndexed_ = GetConfig("brokenindexedverts").ToInt() != 0;
  ++Shared().liveRenderers;
}

T2dParticleRenderer::~T2dParticleRenderer() {
  TSharedArrays& shared = Shared();
  if (--shared.liveRenderers == 0) {
    // Freed, not just emptied.
    std::vector<TColoredVertex>().swap(shared.vertices);
    std::vector<uint16_t>().swap(shared.indices);
  }
}

// The order fixes the bases 0, 2, 4, 5 and 9 that WriteQuad and Draw read and that defaults_
// follows. A new member can only go at the end without changing them.
TString T2dParticleRenderer::GetInitString() const {
  return TString(
      "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\npFrame = "
      "Allocate(1);\n");
}

void T2dParticleRenderer::SetOption(const TString& name, const float* values) {
  if (values && name == TString("blendmode")) blendMode_ = SaturateToInt(values[0]);
}

int T2dParticleRenderer::SetTexture(const std::shared_ptr<TTexture>& texture) {
  texture_ = texture;
  // A null texture is stored too, but the quad keeps the size of the texture before it.
  if (texture_) {
    baseSize_ = TVec2(static_cast<float>(texture_->GetWidth()), static_cast<float>(texture_->GetHeight()));
  }
  return 0;
}

size_t T2dParticleRenderer::GetSharedVertexCount() { return Shared().vertices.size(); }
size_t T2dParticleRenderer::GetSharedIndexCount() { return Shared().indices.size(); }
int T2dParticleRenderer::GetLiveRendererCount() { return Shared().liveRenderers; }

uint8_t T2dParticleRenderer::ChannelByte(float c) {
  return SaturateCast<uint8_t>(static_cast<double>(c) * 255.0);
}

// Alpha becomes a byte first and is then scaled and saturated again: alpha 1 with factor 0.2 gives
// 51. Opaque red with factor 1 packs to 0xFFFF0000.
uint32_t T2dParticleRenderer::PackColor(const float* rgba, float factor) {
  const uint32_t r = ChannelByte(rgba[0]);
  const uint32_t g = ChannelByte(rgba[1]);
  const uint32_t b = ChannelByte(rgba[2]);
  const uint8_t alpha = ChannelByte(rgba[3]);
  const uint32_t a = SaturateCast<uint8_t>(static_cast<double>(alpha) * factor);
  return a << 24 | r << 16 | g << 8 | b;
}

void T2dParticleRenderer::PrepareBuffers(int capacity) {
  TSharedArrays& shared = Shared();
  const int k = nonIndexed_ ? 6 : 4;
  const size_t needed = static_cast<size_t>(capacity) * k;
  if (shared.vertices.size() < needed) {
    // Growing to twice the need spares later calls: 100 indexed particles need 400 vertices and
    // get 800, enough up to 200 particles. The loop sets w and specular here because WriteQuad
    // never writes them.
    shared.vertices.assign(2 * needed, TColoredVertex{});
    const TCorner* table = nonIndexed_ ? kListCorners : kIndexedCorners;
    for (size_t i = 0; i < shared.vertices.size(); ++i) {
      TColoredVertex& v = shared.vertices[i];
      v.w = 0.5f;
      v.specular = 0xFFFFFFFFu;
      v.u = table[i % k].u;
      v.v = table[i % k].v;
    }
    // Dropped so that the block below builds indices for the larger vertex count.
    std::vector<uint16_t>().swap(shared.indices);
  }
  if (nonIndexed_) return;
  // As many quads as the vertices hold, but indices count from the first
  // vertex of each draw call, so they need cover one call's quads at most.
  const size_t quads = std::min<size_t>(shared.vertices.size() / 4, kQuadsPerCall);
  if (shared.indices.size() < 6 * quads) {
    shared.indices.resize(6 * quads);
    for (size_t q = 0; q < quads; ++q) {
      // The last quad of a full call is 16383, so c is 65532 and its highest index 65535, the most
      // that 16 bits hold.
      const uint16_t c = static_cast<uint16_t>(4 * q);
      uint16_t* i = &shared.indices[6 * q];
      i[0] = c;
      i[1] = static_cast<uint16_t>(c + 1);
      i[2] = static_cast<uint16_t>(c + 2);
      i[3] = static_cast<uint16_t>(c + 1);
      i[4] = static_cast<uint16_t>(c + 3);
      i[5] = static_cast<uint16_t>(c + 2);
    }
  }
}

void T2dParticleRenderer::Draw(const TVec3& offset, float factor, const TParticleCollection& particles,
                               int capacity) {
  // A shorter run would be read past its end, since pFrame sits at float 9.
  if (capacity <= 0 || particles.GetFloatsPerParticle() < kDefaultCount) return;
  PrepareBuffers(capacity);
  TRenderer* renderer = TRenderer::GetInstance();
  renderer->SetTexture(texture_);
  renderer->SetBlendMode(static_cast<TBlendMode>(blendMode_));

  TSharedArrays& shared = Shared();
  const int k = nonIndexed_ ? 6 : 4;
  const TCorner* table = nonIndexed_ ? kListCorners : kIndexedCorners;
  TQuadPlacement plain;
  plain.ox = offset.x - 0.5f;
  plain.oy = offset.y - 0.5f;
  plain.oz = offset.z;
  plain.baseX = baseSize_.x;
  plain.baseY = baseSize_.y;

  TColoredVertex* vertices = shared.vertices.data();
  // Vertices from callStart to written are filled but not yet sent; flush sends them and moves
  // callStart up.
  size_t written = 0, callStart = 0;
  auto flush = [&] {
    const size_t count = written - callStart;
    if (count == 0) return;
    const TVertexSet set = TVertexSet::FromVertices(vertices + callStart, static_cast<uint32_t>(count));
    if (nonIndexed_)
      renderer->DrawVertices(kPrimitiveTriangleList, set);
    else
      renderer->DrawIndexedVertices(kPrimitiveTriangleList, set, shared.indices.data(),
                                    static_cast<uint32_t>(count / 4 * 6));
    callStart = written;
  };
  // An animated texture: each particle shows frame pFrame of the sheet;
  // with "animatedparticles" the frame also sets the quad's size and keeps
  // its registration point where frame 0's would be.
  const TAnimatedTexture* animated = texture_ && texture_->IsKindOf(&TAnimatedTexture::ClassId)
                                         ? static_cast<TAnimatedTexture*>(texture_.get())
                                         : nullptr;
  const bool framePlacement = animated && IsEnabled(kSettingAnimatedParticles);
  float surfaceWidth = 1.0f, surfaceHeight = 1.0f;
  TRect firstRect;
  TPoint firstOrigin;
  if (animated) {
    const TPoint surface = animated->GetSurfaceSize();
    // An empty surface counts as 1 wide, which keeps the divisions below away from zero.
    surfaceWidth = surface.x > 0 ? static_cast<float>(surface.x) : 1.0f;
    surfaceHeight = surface.y > 0 ? static_cast<float>(surface.y) : 1.0f;
    firstRect = animated->GetFrameRect(0);
    firstOrigin = animated->GetFrameOrigin(0);
  }
  for (int i = particles.FirstLive(); i >= 0; i = particles.NextLive(i)) {
    // Capacity comes from the caller, so the walk stops before a quad would pass the array's end.
    if (written + k > shared.vertices.size()) break;
    const float* p = particles.Run(i);
    if (animated) {
      const int frame = SaturateToInt(p[9]);
      const TRect r = animated->GetFrameRect(frame);
      TQuadPlacement at = plain;
      at.corners = true;
      // Pixels become texture fractions: a left edge of 32 on a surface 128 wide gives 0.25.
      at.u0 = static_cast<float>(r.left) / surfaceWidth;
      at.v0 = static_cast<float>(r.top) / surfaceHeight;
      at.u1 = static_cast<float>(r.right) / surfaceWidth;
      at.v1 = static_cast<float>(r.bottom) / surfaceHeight;
      if (framePlacement) {
        const TPoint origin = animated->GetFrameOrigin(frame);
        const float scale = p[4];
        // Quads are placed by their centre, so a larger frame moves by half the extra size to line
        // up its top left corner with frame 0's. With widths 20 and 30 and origin x 10 in both,
        // the centre moves by 5 and the left edge stays 10 left of the particle.
        const auto halfX = static_cast<int>((r.Width() - firstRect.Width()) / 2);
        const auto halfY = static_cast<int>((r.Height() - firstRect.Height()) / 2);
        at.ox = plain.ox + static_cast<float>(firstOrigin.x - origin.x) * scale +
                static_cast<float>(halfX) * scale;
        at.oy = plain.oy + static_cast<float>(firstOrigin.y - origin.y) * scale +
                static_cast<float>(halfY) * scale;
        at.baseX = static_cast<float>(r.Width());
        at.baseY = static_cast<float>(r.Height());
      }
      WriteQuad(p, at, PackColor(p + 5, factor), table, k, vertices + written);
    } else {
      WriteQuad(p, plain, PackColor(p + 5, factor), table, k, vertices + written);
    }
    written += k;
    // Only indexed drawing needs the split; plain triangle lists go out in one call.
    if (!nonIndexed_ && (written - callStart) / 4 >= static_cast<size_t>(kQuadsPerCall)) flush();
  }
  // Sends the remainder; after an exact multiple of a full call nothing is left and no empty call
  // is made.
  flush();
  renderer->SetBlendMode(kBlendNormal);
}
