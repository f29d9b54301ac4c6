// TLkMiniVecDraw: scan-converts the byte-coded vector shapes of "MVC4" fonts
// with anti-aliasing into one-pixel horizontal line segments. The segments go
// to the renderer as coloured line lists, or are written into a locked
// texture (or a block of memory). Rasterized shapes are cached by shape
// address and drawing parameters and replayed at new positions.
//
// Shape opcodes (coordinates are signed 16-bit little-endian, 1/128 font units;
// the scales turn font units into quarter pixels):
//   1 new layer (colour base = colours defined so far)   2 n: fill colour n
//   3 n: alternative (edge) colour n                      4 x y: move to
//   5 x y: line to          6 cx cy x y: quadratic curve  7 r g b: define a colour
//   8 end of shape
// Work is in quarter pixels. Layers 0 and 1 hold the strokes (colours 255 and
// 254), layers 2 and 3 the shape; each is filled even-odd and the highest
// coloured layer wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/minivec_font.h"
#include "engine/render/vertex_set.h"

class TTexture;

// What the caller sets before drawing a shape.
struct TMiniVecParams {
  float xScale = 1.0f;  // font units to quarter pixels
  float yScale = 1.0f;
  float cosine = 1.0f;  // rotation
  float sine = 0.0f;
  bool italic = false;             // shear by -y/3 before scaling
  float stroke[2] = {0.0f, 0.0f};  // non-zero widths outline the shape
  bool replace = false;            // target writes: replace pixels
  bool compose = false;            // target writes: alpha-weighted compose (wins over replace)
};

class TLkMiniVecDraw {
 public:
  static constexpr int kRowPixels = 3200;  // coverage row width; pixel 1600 is the shape's origin
  static constexpr int kCacheBuckets = 2039;
  static constexpr int kMaxShapePixels = 32768;
  // Cached span records kept at most; beyond it the cache starts again.
  static constexpr size_t kMaxCachedRecords = size_t(1) << 20;

  // A segment as it is emitted: pixels x0 up to (not including) x1 of a row,
  // coverage level 0..31 of a colour slot.
  using TSegmentSink = std::function<void(int x0, int x1, int row, int slot, int level, uint32_t argb)>;

  TLkMiniVecDraw();
  ~TLkMiniVecDraw();
  TLkMiniVecDraw(const TLkMiniVecDraw&) = delete;
  TLkMiniVecDraw& operator=(const TLkMiniVecDraw&) = delete;

  TMiniVecParams& Params() { return params_; }

  void SetColor(int index, const TColor& color, float alphaFactor);
  // Origin (x, y) in pixels and the target texture (none: the screen).
  bool SetTarget(float x, float y, const std::shared_ptr<TTexture>& target);
  // A block of 32-bit pixels (0xAARRGGBB, pitch in pixels) as the target.
  void SetPixelTarget(float x, float y, uint32_t* pixels, int width, int height, int pitch);
  // Draws a shape offset (dx, dy) quarter pixels from the origin. Shapes that
  // live only for the call (built while drawing) pass cacheable = false.
  void DrawShape(TVecShape shape, int dx, int dy, bool cacheable = true);
  // Draws the pending segments; a texture target is unlocked and dropped.
  void Flush();
  // Finds where the device puts the ends of line segments (once, after the
  // display is set up).
  void Calibrate();
  // Forgets every cached shape (the fonts they point into may go away).
  void ClearShapeCache();

  float GetStartCalibration() const { return calStartX_; }
  float GetEndCalibration() const { return calEndX_; }
  float GetYCalibration() const { return calY_; }
  void SetCalibration(float startX, float endX, float y);
  int GetBatchSize() const { return batchSize_; }
  size_t GetCachedShapeCount() const { return cachedShapes_; }
  size_t GetCachedRecordCount() const { return records_.size(); }
  // Shapes scan-converted so far (cache replays do not count).
  uint64_t GetRasterizeCount() const { return rasterized_; }
  void SetSegmentSink(TSegmentSink sink) { sink_ = std::move(sink); }

 private:
  struct Edge;
  struct CacheKey;
  struct CacheEntry;
  struct SpanRecord {
    int16_t x0, x1, row;
    uint8_t level, slot;
  };
  struct Slot {
    uint32_t colors[32] = {};
    std::vector<int32_t> row;  // kRowPixels + guard cells
    bool touched = false;
  };

  bool BuildEdges(TVecShape shape, int xr, int yr);
  void AddPiece(double x0, double y0, double x1, double y1);
  void AddEdge(double x0, double y0, double x1, double y1, int layer, bool stroke);
  void ScanConvert(int px, int py, int xr, int yr, bool record);
  void AddStretch(int slot, int x0, int x1);
  void ConvertRow(int px, int py, int pixelRow, bool record);
  void EmitSegment(int x0, int x1, int row, int slot, int level, uint32_t argb);
  void FlushBatch();
  void WriteToPixels();
  void ThinRun(int qx0, int qx1, int pixelRow);
  void ThinSegment(int p, int p2, int pixelRow, int level);
  void RunCalibration();

  TMiniVecParams params_;
  // Per colour index: its four thin-line colours.
  uint32_t thin_[256][4] = {};
  Slot slots_[4];
  int selectedThin_ = 0;

  // Target and origin.
  std::shared_ptr<TTexture> target_;
  uint32_t* pixels_ = nullptr;
  int targetWidth_ = 0, targetHeight_ = 0, targetPitch_ = 0;
  bool pixelTarget_ = false;  // a memory block rather than a texture
  bool targetLocked_ = false;
  int originX_ = 0, originY_ = 0, originXRem_ = 0, originYRem_ = 0;

  // Batch.
  std::vector<TTransformedVertex> batch_;
  int batchSize_ = 256;

  // Shape building.
  std::vector<Edge> edges_;
  std::vector<int> active_;
  int layer_ = 2;
  int colorBase_ = 0;
  int definedColors_ = 0;
  int fill_ = 0, alt_ = 0;
  int left_ = 0, right_ = -1;

  // Cache.
  std::vector<std::vector<CacheEntry>> buckets_;
  std::vector<SpanRecord> records_;
  size_t cachedShapes_ = 0;
  uint64_t rasterized_ = 0;

  float calStartX_ = 0.25f, calEndX_ = 0.25f, calY_ = 0.25f;
  bool thinLineMode_ = false;
  TSegmentSink sink_;
};

// The drawer text uses: the one registered (the platform's), else one made
// on first use and kept until ResetMiniVecDrawer (never destroyed at exit,
// so that destructors running at exit may still reach it).
TLkMiniVecDraw* GetMiniVecDrawer();
// Registers the platform's drawer (not owned); null goes back to the own one.
void SetMiniVecDrawer(TLkMiniVecDraw* drawer);
// Destroys the drawer made on first use.
void ResetMiniVecDrawer();
// Empties the shape caches of the drawers that exist (their fonts go away).
void ForgetMiniVecShapes();
