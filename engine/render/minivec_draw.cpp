/*
 * Turns byte-coded vector shapes into anti-aliased horizontal segments by sampling every pixel at
 * four quarter rows and four quarter columns. DrawShape either replays spans recorded in the shape
 * cache or has BuildEdges decode the shape into edges, which ScanConvert sweeps row by row while
 * AddStretch gathers coverage and ConvertRow turns it into segments. Both routes end in
 * EmitSegment, which fills one pending batch. FlushBatch hands that batch to the renderer as
 * lines, or writes it into the locked texture or memory block. Colours, parameters and target are
 * set before drawing, and Flush afterwards writes what is pending and gives the target up.
 */
#include "engine/render/minivec_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/rect.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

// One non-horizontal side of the shape, already sheared, scaled and rotated. ScanConvert
// recomputes x for each quarter row from x0, y0 and slope, so rounding errors do not build up down
// a long edge.
struct TLkMiniVecDraw::Edge {
  double x0, y0, x1, y1;  // quarter pixels, y0 < y1
  double slope;           // x per row
  int firstRow, lastRow;  // quarter rows whose centres the edge crosses
  int layer;
  int color;  // shape layers: colour index; stroke layers: +1 upward, -1 downward
  double x;   // at the current row, remainder included
};

// Everything that changes the spans of a shape. The whole-pixel position is left out because spans
// are stored relative to the origin pixel, but the quarter-pixel remainders xr and yr (0 to 3)
// count, since they change the coverage. Colours are left out too: a replay takes them from the
// slots.
struct TLkMiniVecDraw::CacheKey {
  const uint8_t* shape;
  int32_t xr, yr;
  float xScale, yScale, stroke0, stroke1;
  int32_t italic;
  float cosine, sine;
  bool operator==(const CacheKey& o) const {
    return shape == o.shape && xr == o.xr && yr == o.yr && xScale == o.xScale && yScale == o.yScale &&
           stroke0 == o.stroke0 && stroke1 == o.stroke1 && italic == o.italic && cosine == o.cosine &&
           sine == o.sine;
  }
};

// The spans of an entry run from first up to the next end record, so entries and records_ have to
// be cleared together.
struct TLkMiniVecDraw::CacheEntry {
  CacheKey key;
  size_t first;  // index of the first span record
};

namespace {
constexpr int kOrigin = TLkMiniVecDraw::kRowPixels / 2;
constexpr int kThinLevels[4] = {17, 40, 73, 128};
// Real coverage levels stop at 31, so this value in the level field cannot be mistaken for a span.
constexpr uint8_t kEndRecord = 255;

// Does no masking: each part must already be within 0 to 255 or it spills into its neighbour.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Rounds towards minus infinity, which plain division does not: -1 gives -1 and -5 gives -2, so
// quarter rows above the origin fall into the right pixel row.
int FloorDiv4(int v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); }

// Rounds half away from zero.
double RoundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Index 0 and the indices 2 to 253 share slot 2, so the last SetColor among them decides what that
// slot draws.
int SlotOf(int index) {
  switch (index) {
    case 255: return 0;
    case 254: return 1;
    case 1: return 3;
    default: return 2;
  }
}

// A stored coordinate in font units (1/128 of the stored integer).
double Coord(const uint8_t* p) {
  // The cast to int16_t restores the sign: the bytes 80 FF read as 0xFF80, which is -128.
  return double(static_cast<int16_t>(uint16_t(p[0] | (p[1] << 8)))) * double(TMiniVecFont::kUnit);
}

bool Finite(float v) { return std::isfinite(v); }

TLkMiniVecDraw* gRegistered = nullptr;
// A plain pointer, never destroyed at exit: the font cache's destructor
// empties the drawer's shape cache, and static objects of other files are
// destroyed in an order no file controls.
TLkMiniVecDraw* gOwn = nullptr;
}  // namespace

// A registered drawer hides the own one but does not destroy it. Settings and cached shapes belong
// to one drawer and do not move to the other.
TLkMiniVecDraw* GetMiniVecDrawer() {
  if (gRegistered) return gRegistered;
  if (!gOwn) gOwn = new TLkMiniVecDraw();
  return gOwn;
}
void SetMiniVecDrawer(TLkMiniVecDraw* drawer) { gRegistered = drawer; }
// Pointers handed out earlier for the own drawer are dangling after this. The next request without
// a registered drawer makes a new one, with default calibration and an empty cache.
void ResetMiniVecDrawer() {
  delete gOwn;
  gOwn = nullptr;
}
// Cache keys hold shape addresses, so memory reused by another font could match an old entry. Both
// drawers are emptied because either may have drawn from the font, and none is created just to be
// cleared.
void ForgetMiniVecShapes() {
  if (gRegistered) gRegistered->ClearShapeCache();
  if (gOwn) gOwn->ClearShapeCache();
}

TLkMiniVecDraw::TLkMiniVecDraw() : buckets_(kCacheBuckets) {
  // The two extra cells hold the closing step of a stretch that ends in the last pixel and the one
  // cell ConvertRow reads beyond it.
  for (Slot& s : slots_) s.row.assign(kRowPixels + 2, 0);
  batch_.reserve(256);
  edges_.reserve(512);
}

// Gives back the texture lock but does not draw the pending segments; call Flush first to keep
// them.
TLkMiniVecDraw::~TLkMiniVecDraw() {
  if (target_) {
    if (targetLocked_) target_->Unlock();
    target_.reset();
  }
}

void TLkMiniVecDraw::SetCalibration(float startX, float endX, float y) {
  calStartX_ = startX;
  calEndX_ = endX;
  calY_ = y;
}

void TLkMiniVecDraw::SetColor(int index, const TColor& color, float alphaFactor) {
  if (index < 0 || index > 255) return;
  auto byte = [](float v) -> uint32_t {
    // Converting a NaN or an out-of-range double to int is undefined, so such values become 0.
    // Others keep their low byte and are not clamped: 1.0 gives 255, but 2.0 gives 510 and then
    // 254, so components belong in 0 to 1.
    const double t = std::trunc(double(v) * 255.0);
    if (!(t > -2147483648.0 && t < 2147483648.0)) return 0;
    return static_cast<uint32_t>(static_cast<int>(t)) & 0xFF;
  };
  const uint32_t r = byte(color.r), g = byte(color.g), b = byte(color.b);
  const double alpha = std::trunc(double(byte(color.a)) * double(alphaFactor));
  const uint32_t a = (alpha > -2147483648.0 && alpha < 2147483648.0)
                         ? static_cast<uint32_t>(static_cast<int>(alpha)) & 0xFF
                         : 0;
  for (int k = 0; k < 4; ++k) thin_[index][k] = Pack(r, g, b, (a * kThinLevels[k]) >> 8);
  Slot& slot = slots_[SlotOf(index)];
  for (int k = 0; k < 32; ++k) {
    // A full pixel counts 4 x 4 = 16 samples, which is level 15 and keeps the whole alpha. With
    // alpha 200, 8 samples are level 7: (200 * 128) >> 8 = 100.
    const uint32_t q = k < 16 ? 16u * uint32_t(k + 1) : 255u;
    slot.colors[k] = Pack(r, g, b, (a * q) >> 8);
  }
}

bool TLkMiniVecDraw::SetTarget(float x, float y, const std::shared_ptr<TTexture>& target) {
  if (!target) {
    if (TRenderer* renderer = TRenderer::GetExistingInstance()) renderer->SetTexture(nullptr);
  }
  // An origin far past any screen (or not a number) is held where it still
  // fits an int: whatever is drawn there falls outside every target.
  static constexpr double kOriginBound = 1 << 28;
  const auto hold = [](float v) {
    return v == v ? float(std::clamp(double(v), -kOriginBound, kOriginBound)) : 0.0f;
  };
  x = hold(x);
  y = hold(y);
  // Splits the origin into whole pixels and quarter pixels: 10.75 becomes 10 and 3. Both parts
  // truncate towards zero, so -0.5 becomes 0 and -2, and DrawShape carries the negative remainder
  // into the pixel with its shift and mask.
  const double qx = std::trunc(double(x) * 4.0), qy = std::trunc(double(y) * 4.0);
  originX_ = static_cast<int>(std::trunc(x));
  originY_ = static_cast<int>(std::trunc(y));
  originXRem_ = static_cast<int>(std::fmod(qx, 4.0));
  originYRem_ = static_cast<int>(std::fmod(qy, 4.0));
  // A memory block stays the target until the next flush.
  if (pixelTarget_ && !target) return true;
  // Setting the same texture again only moves the origin and keeps the lock and the pending
  // segments.
  if (target != target_ || pixelTarget_) {
    // Segments already batched belong to the old target.
    if (target_ || pixelTarget_) {
      Flush();
    } else {
      // With no target set, the pending segments go to the renderer; this has to happen before
      // target_ changes, because FlushBatch picks the destination from it.
      FlushBatch();
    }
    target_ = target;
    if (target_) {
      pixels_ = nullptr;
      int pitch = 0;
      uint32_t* pixels = nullptr;
      // The lock is held until Flush. If it fails, pixels_ stays null and segments for this
      // texture are dropped, although the method still returns true.
      if (target_->Lock(&pixels, &pitch)) {
        targetLocked_ = true;
        pixels_ = pixels;
        targetPitch_ = pitch;
        const TPoint size = target_->GetSurfaceSize();
        targetWidth_ = size.x;
        targetHeight_ = size.y;
      }
    }
  }
  return true;
}

void TLkMiniVecDraw::SetPixelTarget(float x, float y, uint32_t* pixels, int width, int height, int pitch) {
  // Flush also clears pixelTarget_. Without that, SetTarget would return early while an older
  // block is set. The block's fields are filled in last, and the memory must stay valid until the
  // next Flush.
  Flush();
  SetTarget(x, y, nullptr);
  pixelTarget_ = pixels != nullptr;
  pixels_ = pixels;
  targetWidth_ = width;
  targetHeight_ = height;
  targetPitch_ = pitch;
}

// Bucket entries are indices into records_, so neither may be cleared alone.
void TLkMiniVecDraw::ClearShapeCache() {
  for (auto& b : buckets_) b.clear();
  records_.clear();
  cachedShapes_ = 0;
}

// ---------------------------------------------------------------------------
// Shape reading

void TLkMiniVecDraw::AddEdge(double x0, double y0, double x1, double y1, int layer, bool stroke) {
  // The order matters: shear in font units, then scaling to quarter pixels, then rotation. A point
  // at y = -3 is shifted by +1 in x before scaling.
  if (params_.italic) {
    x0 -= y0 / 3.0;
    x1 -= y1 / 3.0;
  }
  x0 *= params_.xScale;
  x1 *= params_.xScale;
  y0 *= params_.yScale;
  y1 *= params_.yScale;
  if (params_.sine != 0.0f) {
    const double c = params_.cosine, s = params_.sine;
    const double rx0 = x0 * c - y0 * s, ry0 = x0 * s + y0 * c;
    const double rx1 = x1 * c - y1 * s, ry1 = x1 * s + y1 * c;
    x0 = rx0, y0 = ry0, x1 = rx1, y1 = ry1;
  }
  // The swap below loses the edge's direction, which stroke edges need for their winding count.
  bool up = false;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    up = true;
  }
  // Quarter row k is sampled at its centre, k + 0.5; an edge crosses the rows
  // whose centre lies in [y0, y1). One that crosses none is dropped.
  double first = std::ceil(y0 - 0.5), last = std::ceil(y1 - 0.5) - 1.0;
  // With y0 = 0.2 and y1 = 2.6 the edge covers rows 0 to 2. Because the range is half open, two
  // edges meeting at a vertex do not both count on the same row. A horizontal edge of drawable
  // size is dropped here, before the slope would divide by zero.
  if (!(first <= last)) return;  // also drops NaN rows
  // Rows far past any drawable shape are clamped so they fit an int; such a
  // shape is refused as a whole once its extent is known.
  constexpr double kRowBound = 1 << 30;
  first = std::clamp(first, -kRowBound, kRowBound);
  last = std::clamp(last, -kRowBound, kRowBound);
  Edge e;
  e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
  e.slope = (x1 - x0) / (y1 - y0);
  e.firstRow = static_cast<int>(first);
  e.lastRow = static_cast<int>(last);
  e.layer = layer;
  // For a fill edge the alternative colour counts only when no fill colour is set. If both are 0
  // the edge switches nothing on when it is crossed.
  e.color = stroke ? (up ? 1 : -1) : (fill_ != 0 ? fill_ : alt_);
  e.x = 0;
  edges_.push_back(e);
}

void TLkMiniVecDraw::AddPiece(double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Stops at the first zero width, so stroke[1] has no effect while stroke[0] is 0. A piece of
  // zero length has no direction and gets no outline.
  for (int i = 0; i < 2 && params_.stroke[i] != 0.0f && length > 0.0; ++i) {
    const double ux = dx / length, uy = dy / length;
    const double w = params_.stroke[i];
    // Dividing by the scales cancels the scaling done later in AddEdge, so the width stays in
    // pixels whatever the font size. At equal scales the six points reach w pixels to either side
    // and end in a point w pixels past each end: w = 0.5 gives a line one pixel thick.
    const double p = 4.0 * w * ux / params_.xScale, q = 4.0 * w * uy / params_.yScale;
    const double hx[6] = {x0 + q, x0 - p, x0 - q, x1 - q, x1 + p, x1 + q};
    const double hy[6] = {y0 - p, y0 - q, y0 + p, y1 + p, y1 + q, y1 - p};
    for (int k = 0; k < 6; ++k) AddEdge(hx[k], hy[k], hx[(k + 1) % 6], hy[(k + 1) % 6], i, true);
  }
  AddEdge(x0, y0, x1, y1, layer_, false);
}

bool TLkMiniVecDraw::BuildEdges(TVecShape shape, int, int) {
  // Decoding starts from a clean state every time, as the layer and colour numbers of the previous
  // shape are still in the members.
  edges_.clear();
  layer_ = 2;
  colorBase_ = 0;
  definedColors_ = 0;
  fill_ = alt_ = 0;
  double cx = 0, cy = 0;
  const uint8_t* p = shape.data;
  const uint8_t* end = shape.data + shape.size;
  while (p < end) {
    const uint8_t op = *p;
    static constexpr int kLength[9] = {0, 1, 2, 2, 5, 5, 9, 4, 1};
    if (op < 1 || op > 8) break;  // unknown opcode: the shape ends here
    // An opcode cut off by the end of the data stops decoding, but the edges gathered so far are
    // still drawn. Lengths include the opcode byte.
    if (end - p < kLength[op]) break;
    if (op == 8) break;
    switch (op) {
      case 1:
        // Only one further layer exists; a second opcode 1 stays on it.
        layer_ = 3;
        // Colour numbers in the new layer start again at 1: with two colours defined so far, n = 1
        // now means index 3.
        colorBase_ = definedColors_;
        fill_ = alt_ = 0;
        break;
      case 2:
      case 3: {
        const int n = p[1];
        // Zero means no colour and is not shifted by the base. An index above 255 leaves the
        // current colour as it was.
        const int index = n ? n + colorBase_ : 0;
        if (index <= 255) (op == 2 ? fill_ : alt_) = index;
        break;
      }
      case 4:
        // Only moves the pen. No closing edge is added, so an outline has to return to its start
        // point itself.
        cx = Coord(p + 1);
        cy = Coord(p + 3);
        break;
      case 5: {
        const double x = Coord(p + 1), y = Coord(p + 3);
        AddPiece(cx, cy, x, y);
        cx = x, cy = y;
        break;
      }
      case 6: {
        const double qx = Coord(p + 1), qy = Coord(p + 3), x = Coord(p + 5), y = Coord(p + 7);
        double px = cx, py = cy;
        // Replaces the curve by three chords ending at t = 1/3, 2/3 and 1. For x running from 0 to
        // 9 with control point 9, they end at 5, 8 and 9.
        for (int k = 1; k <= 3; ++k) {
          const double t = k / 3.0, u = 1.0 - t;
          const double nx = u * u * cx + 2 * u * t * qx + t * t * x;
          const double ny = u * u * cy + 2 * u * t * qy + t * t * y;
          AddPiece(px, py, nx, ny);
          px = nx, py = ny;
        }
        cx = x, cy = y;
        break;
      }
      case 7:
        // Entries 254 and 255 belong to the strokes.
        if (definedColors_ + 1 <= 253) {
          TColor c;
          c.SetBytes(p[1], p[2], p[3], 255);
          // Takes effect at once, while segments are emitted only after decoding, so the slot
          // colours are settled before any of the shape is drawn.
          SetColor(definedColors_ + 1, c, 1.0f);
          ++definedColors_;
        }
        break;
      default: break;
    }
    p += kLength[op];
  }
  if (edges_.empty()) return false;
  // Shapes beyond what the span records can hold draw nothing.
  double minX = edges_[0].x0, maxX = minX, minY = edges_[0].y0, maxY = minY;
  for (const Edge& e : edges_) {
    minX = std::min({minX, e.x0, e.x1});
    maxX = std::max({maxX, e.x0, e.x1});
    minY = std::min(minY, e.y0);
    maxY = std::max(maxY, e.y1);
  }
  const double limit = 4.0 * kMaxShapePixels;
  // The comparison is negated so that a NaN extent is refused as well.
  if (!(maxX - minX <= limit && maxY - minY <= limit)) return false;
  // Size alone is not enough: spans are stored relative to the origin, so a small shape far away
  // from it does not fit either.
  if (!(std::fabs(minX) < limit && std::fabs(maxX) < limit && std::fabs(minY) < limit &&
        std::fabs(maxY) < limit))
    return false;
  return true;
}

// ---------------------------------------------------------------------------
// Scan conversion

void TLkMiniVecDraw::AddStretch(int slot, int x0, int x1) {
  // Quarter pixels x0 up to x1 (exclusive), relative to the shape's origin.
  int a = x0 + 4 * kOrigin;
  int e = x1 + 4 * kOrigin;
  // Stretches wholly outside the coverage row, or empty, add nothing; the lines below clip the
  // ones that are partly outside.
  if ((a >> 2) >= kRowPixels || e < 0 || e <= a) return;
  if (a < 0) a = 0;
  if ((e >> 2) >= kRowPixels) e = 4 * kRowPixels - 1;
  std::vector<int32_t>& row = slots_[slot].row;
  // The row stores changes of coverage, not coverage itself, so a long stretch costs four
  // additions. For x0 = 1 and x1 = 10 the cells from the origin on get +3, +1, -2, -2, whose
  // running sums are 3, 4, 2, 0: the quarters covered in each pixel.
  row[size_t(a >> 2)] += 4 - (a & 3);
  row[size_t(a >> 2) + 1] += a & 3;
  row[size_t(e >> 2)] += (e & 3) - 4;
  row[size_t(e >> 2) + 1] -= e & 3;
  slots_[slot].touched = true;
  left_ = std::min(left_, a >> 2);
  right_ = std::max(right_, (e >> 2) + 1);
}

// Sums the coverage changes gathered over up to four quarter rows and emits one segment per run of
// equal coverage. Sums of 3, 4, 2, 0 give three one-pixel segments at levels 2, 3 and 1. Does
// nothing if no stretch was added since the last call.
void TLkMiniVecDraw::ConvertRow(int px, int py, int pixelRow, bool record) {
  if (right_ < left_) return;
  for (int s = 0; s < 4; ++s) {
    Slot& slot = slots_[s];
    if (!slot.touched) continue;
    slot.touched = false;
    int sum = 0, runStart = 0, runCoverage = 0;
    const int last = std::min(right_ + 1, kRowPixels + 1);
    for (int p = left_; p <= last; ++p) {
      sum += slot.row[size_t(p)];
      // Cleared while reading, so the row is all zero for the next pixel row without a separate
      // pass.
      slot.row[size_t(p)] = 0;
      if (sum != runCoverage) {
        if (runCoverage > 0) {
          const int level = std::min(runCoverage, 32) - 1;
          const int x0 = runStart - kOrigin, x1 = p - kOrigin;
          if (record)
            records_.push_back(
                SpanRecord{int16_t(x0), int16_t(x1), int16_t(pixelRow), uint8_t(level), uint8_t(s)});
          EmitSegment(px + x0, px + x1, py + pixelRow, s, level, slot.colors[level]);
        }
        runStart = p;
        runCoverage = sum;
      }
    }
  }
  // Left beyond right marks the bounds as empty, which the test at the top relies on.
  left_ = kRowPixels + 2;
  right_ = -1;
}

// Needs at least one edge, which a true result from BuildEdges guarantees. Rows are counted in
// quarter pixels from the shape's origin; px and py are added only when a segment is emitted.
void TLkMiniVecDraw::ScanConvert(int px, int py, int xr, int yr, bool record) {
  std::sort(edges_.begin(), edges_.end(),
            [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
  int firstRow = edges_.front().firstRow, lastRow = firstRow;
  for (const Edge& e : edges_) lastRow = std::max(lastRow, e.lastRow);
  left_ = kRowPixels + 2;
  right_ = -1;
  active_.clear();
  size_t next = 0;
  for (int y = firstRow; y <= lastRow; ++y) {
    while (next < edges_.size() && edges_[next].firstRow == y) active_.push_back(int(next++));
    active_.erase(
        std::remove_if(active_.begin(), active_.end(), [&](int i) { return y > edges_[size_t(i)].lastRow; }),
        active_.end());
    const double centre = double(y) + 0.5;
    for (int i : active_) {
      Edge& e = edges_[size_t(i)];
      // The remainder xr is added after the slope calculation, as it shifts the whole row and is
      // not part of the edge.
      e.x = e.x0 + (centre - e.y0) * e.slope + double(xr);
    }
    // Few edges are active at once: insertion sort keeps the order stable.
    for (size_t i = 1; i < active_.size(); ++i) {
      const int v = active_[i];
      size_t j = i;
      while (j > 0 && edges_[size_t(active_[j - 1])].x > edges_[size_t(v)].x) {
        active_[j] = active_[j - 1];
        --j;
      }
      active_[j] = v;
    }
    int layerColor[4] = {0, 0, 0, 0};
    int strokeCount[2] = {0, 0};
    int previous = 0;
    for (int i : active_) {
      const Edge& e = edges_[size_t(i)];
      const int x = static_cast<int>(RoundAway(e.x));
      int inForce = 0;
      // The colour between two edges is the one in force before the right-hand edge is counted.
      // Layers are searched from 3 down, so the shape covers its own strokes.
      for (int l = 3; l >= 0; --l)
        if (layerColor[l] != 0) {
          inForce = layerColor[l];
          break;
        }
      if (inForce != 0 && x > previous) AddStretch(SlotOf(inForce), previous, x);
      if (e.layer < 2) {
        // Strokes use a winding count instead of switching on and off, because the outlines of
        // neighbouring pieces overlap. Two overlapping outlines count 1, 2, 1, 0 and stay filled
        // throughout.
        strokeCount[e.layer] += e.color;
        layerColor[e.layer] = strokeCount[e.layer] != 0 ? 255 - e.layer : 0;
      } else {
        // An edge of the colour in force ends it, and an edge of another colour takes over. Edges
        // with colour 1 at 0, colour 2 at 8 and colour 2 at 20 paint 0 to 8 in colour 1 and 8 to
        // 20 in colour 2.
        layerColor[e.layer] = layerColor[e.layer] == e.color ? 0 : e.color;
      }
      previous = x;
    }
    // The fourth quarter row completes a pixel row. The remainder yr is included because it
    // decides where the pixel borders lie.
    if (((y + yr) & 3) == 3) ConvertRow(px, py, FloorDiv4(y + yr), record);
  }
  // Emits a last pixel row that was only partly swept; if the loop has just converted it, the
  // bounds are empty and nothing happens.
  ConvertRow(px, py, FloorDiv4(lastRow + yr), record);
}

void TLkMiniVecDraw::DrawShape(TVecShape shape, int dx, int dy, bool cacheable) {
  if (!shape) return;
  const TMiniVecParams& pr = params_;
  // Zero scales are refused because AddPiece divides by them, and values that are not finite would
  // spoil every coordinate. Finite values also keep the key comparison reliable, as NaN never
  // equals itself.
  if (!Finite(pr.xScale) || !Finite(pr.yScale) || pr.xScale == 0.0f || pr.yScale == 0.0f ||
      !Finite(pr.cosine) || !Finite(pr.sine) || !Finite(pr.stroke[0]) || !Finite(pr.stroke[1]))
    return;
  // Quarter pixels that make up a whole pixel move into px and py. With dx = 5 and a remainder of
  // 2 the sum is 7: one pixel further and xr = 3. Mask and shift agree for negative sums too: -1
  // gives pixel -1 and xr = 3.
  const int xr = (dx + originXRem_) & 3, yr = (dy + originYRem_) & 3;
  const int px = originX_ + ((dx + originXRem_) >> 2), py = originY_ + ((dy + originYRem_) >> 2);

  if (!cacheable) {
    if (!BuildEdges(shape, xr, yr)) return;
    ++rasterized_;
    ScanConvert(px, py, xr, yr, false);
    return;
  }
  CacheKey key{shape.data,        xr,        yr,     pr.xScale, pr.yScale, pr.stroke[0], pr.stroke[1],
               pr.italic ? 1 : 0, pr.cosine, pr.sine};
  // The bucket depends on the address alone, so all sizes and remainders of one shape share it and
  // the full key tells them apart.
  auto& bucket = buckets_[reinterpret_cast<uintptr_t>(shape.data) % kCacheBuckets];
  for (const CacheEntry& entry : bucket) {
    if (!(entry.key == key)) continue;
    for (size_t i = entry.first; i < records_.size() && records_[i].level != kEndRecord; ++i) {
      const SpanRecord& r = records_[i];
      EmitSegment(px + r.x0, px + r.x1, py + r.row, r.slot, r.level, slots_[r.slot].colors[r.level]);
    }
    return;
  }

  // A miss: rasterize and record the spans.
  if (!BuildEdges(shape, xr, yr)) return;
  ++rasterized_;
  // Checked before first is taken, since clearing afterwards would leave the new entry pointing at
  // the wrong record. One shape may still push the count past the limit.
  if (records_.size() >= kMaxCachedRecords) ClearShapeCache();
  const size_t first = records_.size();
  ScanConvert(px, py, xr, yr, true);
  // Written even if the shape produced no spans, so that a replay stops here and does not run on
  // into the next shape's spans.
  records_.push_back(SpanRecord{0, 0, 0, kEndRecord, 0});
  buckets_[reinterpret_cast<uintptr_t>(shape.data) % kCacheBuckets].push_back(CacheEntry{key, first});
  ++cachedShapes_;
}

// ---------------------------------------------------------------------------
// Output

void TLkMiniVecDraw::EmitSegment(int x0, int x1, int row, int slot, int level, uint32_t argb) {
  // The sink sees plain pixel positions; the calibration offsets are added only to the vertices.
  if (sink_) sink_(x0, x1, row, slot, level, argb);
  TTransformedVertex a, b;
  a.x = float(x0) + calStartX_;
  b.x = float(x1) + calEndX_;
  a.y = b.y = float(row) + calY_;
  a.z = b.z = 0.1f;
  a.rhw = b.rhw = 0.5f;
  a.diffuse = b.diffuse = argb;
  batch_.push_back(a);
  batch_.push_back(b);
  // The limit counts vertices, two per segment, so 256 means 128 segments.
  if (int(batch_.size()) >= batchSize_) FlushBatch();
}

void TLkMiniVecDraw::WriteToPixels() {
  if (!pixels_) return;
  // Read when the batch is written, not when a segment is emitted, so flush before changing either
  // setting.
  const bool compose = params_.compose, replace = params_.replace;
  for (size_t i = 0; i + 1 < batch_.size(); i += 2) {
    const TTransformedVertex& s = batch_[i];
    const TTransformedVertex& t = batch_[i + 1];
    // Takes off the offset EmitSegment added, so the calibration must not change while segments
    // are pending for a pixel target.
    const double rowValue = std::trunc(double(s.y) - double(calY_));
    if (!(rowValue >= 0 && rowValue < targetHeight_)) continue;
    const int row = int(rowValue);
    double x0v = std::trunc(double(s.x) - double(calStartX_));
    if (x0v < 0) x0v = 0;
    if (x0v >= targetWidth_) continue;
    double x1v = std::trunc(double(t.x) - double(calEndX_));
    if (x1v > targetWidth_ - 1) x1v = targetWidth_ - 1;
    const int x0 = int(x0v), x1 = int(x1v);
    const uint32_t c = s.diffuse;
    const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // Also prevents a division by zero below when the target pixel has alpha 0 too.
    if (compose && a == 0) continue;
    uint32_t* line = pixels_ + size_t(row) * size_t(targetPitch_);
    for (int x = x0; x < x1; ++x) {
      uint32_t& d = line[x];
      const uint32_t da = d >> 24, dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
      if (compose) {
        // Weights each colour by its own alpha. Black at alpha 64 under red 255 at alpha 192 gives
        // red 255 * 192 / 256 = 191, with the summed alpha held at 255.
        const uint32_t sum = da + a;
        d = Pack((dr * da + r * a) / sum, (dg * da + g * a) / sum, (db * da + b * a) / sum,
                 std::min(sum, 255u));
      } else if (replace) {
        d = c;
      } else {
        // Ordinary blending that keeps the target's alpha. A value of 200 at alpha 51 over 100
        // gives (100 * 204 + 200 * 51) / 255 = 120.
        d = Pack((dr * (255 - a) + r * a) / 255, (dg * (255 - a) + g * a) / 255,
                 (db * (255 - a) + b * a) / 255, da);
      }
    }
  }
}

void TLkMiniVecDraw::FlushBatch() {
  if (batch_.empty()) return;
  if (target_ || pixelTarget_) {
    WriteToPixels();
  } else if (TRenderer* renderer = TRenderer::GetExistingInstance()) {
    renderer->DrawVertices(kPrimitiveLineList,
                           TVertexSet::FromTransformedVertices(batch_.data(), uint32_t(batch_.size())));
  }
  // The batch is emptied in every case, so segments are lost when there is neither a target nor a
  // renderer.
  batch_.clear();
}

void TLkMiniVecDraw::Flush() {
  // Has to come first: WriteToPixels needs the pointer that the unlock and the reset below take
  // away.
  FlushBatch();
  if (target_) {
    if (targetLocked_) target_->Unlock();
    targetLocked_ = false;
    GetRenderHost().InvalidateWindows();
    target_.reset();
  }
  pixelTarget_ = false;
  pixels_ = nullptr;
}

// ---------------------------------------------------------------------------
// Calibration

void TLkMiniVecDraw::ThinSegment(int p, int p2, int pixelRow, int level) {
  // A run adds at most three segments, or six vertices, so flushing here leaves room for a whole
  // run.
  if (batchSize_ - int(batch_.size()) <= 6) FlushBatch();
  TTransformedVertex a, b;
  a.x = float(originX_ + p) + calStartX_;
  b.x = float(originX_ + p2 + 1) + calEndX_;
  a.y = b.y = float(originY_ + pixelRow) + calY_;
  a.z = b.z = 0.1f;
  a.rhw = b.rhw = 0.5f;
  a.diffuse = b.diffuse = thin_[selectedThin_][level];
  batch_.push_back(a);
  batch_.push_back(b);
}

// Both ends are inclusive quarter pixels. For 5 to 14, pixel 1 has three quarters covered (level
// 2), pixel 2 is full (level 3) and pixel 3 has three quarters again (level 2).
void TLkMiniVecDraw::ThinRun(int qx0, int qx1, int pixelRow) {
  if (!thinLineMode_) return;
  const int p0 = qx0 >> 2, p1 = qx1 >> 2;
  if (p0 == p1) {
    ThinSegment(p0, p0, pixelRow, std::max(0, (qx1 & 3) - (qx0 & 3)));
    return;
  }
  int first = p0, last = p1;
  if ((qx0 & 3) != 0) {
    ThinSegment(p0, p0, pixelRow, 3 - (qx0 & 3));
    ++first;
  }
  if ((qx1 & 3) != 3) {
    ThinSegment(p1, p1, pixelRow, qx1 & 3);
    --last;
  }
  if (first <= last) ThinSegment(first, last, pixelRow, 3);
}

void TLkMiniVecDraw::RunCalibration() {
  thinLineMode_ = true;
  std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(800, 512, true);
  if (!texture) {
    thinLineMode_ = false;
    return;
  }
  TRenderer* renderer = TRenderer::GetInstance();
  if (renderer->BeginRenderTarget(texture, kTargetOpaque)) {
    renderer->FillRect(TRect(0, 0, 800, 4), TColor(0, 0, 0, 1), nullptr);
    const bool began = renderer->Begin2d();
    // Index 0 belongs to slot 2, so this also replaces the colour that slot had.
    SetColor(0, TColor(1, 1, 1, 1), 1.0f);
    selectedThin_ = 0;
    SetTarget(0, 0, nullptr);
    for (int g = 0; g < 128; ++g) {
      // The bits of g pick one of 4 start, 8 end and 4 row offsets. g = 77 tests start -0.75, end
      // 0.25 and y 0.5.
      calStartX_ = float((g >> 3) & 3) * 0.25f - 1.0f;
      calEndX_ = float(g & 7) * 0.25f - 1.0f;
      calY_ = float(g >> 5) * 0.25f;
      // Every candidate has its own cell four pixels wide and draws pixel 1 of row 1 and pixel 2
      // of row 2 there, so 128 cells take 512 of the 800 columns.
      const int a = 1 + 4 * g, b = 2 + 4 * g;
      ThinRun(4 * a, 4 * a + 3, 1);
      ThinRun(4 * b, 4 * b + 3, 2);
    }
    // The pending lines must reach the renderer before the render target is ended, or they would
    // miss the texture.
    Flush();
    if (began) renderer->End2d();
    renderer->EndRenderTarget();
  }

  int unlit = 0, winner = -1;
  uint64_t best = 0;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (texture->Lock(&pixels, &pitch)) {
    const TPoint size = texture->GetSurfaceSize();
    auto read = [&](int x, int y) -> uint32_t {
      if (x < 0 || y < 0 || x >= size.x || y >= size.y) return 0;
      return pixels[size_t(y) * size_t(pitch) + size_t(x)] & 0xFFFFFFu;
    };
    for (int g = 0; g < 128; ++g) {
      const int x = 4 * g;
      const uint32_t v[8] = {read(x, 1),     read(x + 1, 1), read(x + 2, 1), read(x + 1, 0),
                             read(x + 1, 2), read(x + 2, 2), read(x + 3, 2), read(x + 2, 3)};
      int lit = 0;
      for (uint32_t p : v) lit += p != 0;
      if (lit == 0) ++unlit;
      // A candidate passes only if exactly the two intended pixels are lit and their six checked
      // neighbours are dark. The brightest pair wins, and of equal ones the last.
      const bool success = lit == 2 && v[1] != 0 && v[5] != 0;
      if (success && uint64_t(v[1]) + v[5] >= best) {
        best = uint64_t(v[1]) + v[5];
        winner = g;
      }
    }
    texture->Unlock();
  } else {
    // A texture that cannot be read counts as nothing lit, which leads to the fallback values and
    // the smaller batch.
    unlit = 128;
  }
  thinLineMode_ = false;

  if (winner >= 0) {
    calStartX_ = float((winner >> 3) & 3) * 0.25f - 1.0f;
    calEndX_ = float(winner & 7) * 0.25f - 1.0f;
    calY_ = float(winner >> 5) * 0.25f;
  } else {
    calStartX_ = -0.75f;
    calEndX_ = -0.75f;
    calY_ = 0.25f;
    if (unlit > 75 && batchSize_ != 64) {
      LogPrintf("vector drawer: line calibration lit nothing; drawing in batches of 64");
      // Set before the repeat, so the test above fails the second time and the calibration is
      // repeated at most once. The smaller size stays in force afterwards.
      batchSize_ = 64;
      RunCalibration();
    }
  }
  renderer->FillRect(TRect(0, 0, 800, 4), TColor(0, 0, 0, 0), nullptr);
}

void TLkMiniVecDraw::Calibrate() { RunCalibration(); }
