// Shared by the render tests: PNG files through libpng, golden-image
// comparison (writing the actual image and a difference image next to the
// build on a mismatch), a host that records what the display code asks of the
// platform, and the recording-display fixture.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/render/display_handler.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/sys/sdl/window.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

namespace rtest {

// An image as 0xAARRGGBB values, rows top-down.
struct Image {
  // px holds width * height values; whoever fills an Image must keep the three in step, because At
  // relies on it.
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  // No range check. In an image 64 wide, (2, 1) is element 66.
  uint32_t& At(int x, int y) { return px[size_t(y) * width + x]; }
  uint32_t At(int x, int y) const { return px[size_t(y) * width + x]; }
};

// The pixels of `area` of one of the display's surfaces (32-bit surfaces only).
inline Image ReadSurface(TDxDisplayHandler* handler, TGfxSurfaceId surface, const TRect& area) {
  Image img;
  img.width = int(area.Width());
  img.height = int(area.Height());
  TGfxDevice* dev = handler->GetDevice();
  TGfxLockedRect lr;
  TGfxRect r{area.left, area.top, area.right, area.bottom};
  EXPECT_EQ(dev->Lock(surface, &r, &lr), kGfxOk);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // The lock was made for the area, so bits points at its top left corner and x and y count
      // from there. The pitch is in bytes and can be larger than the width times 4, so rows are
      // stepped by it.
      const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4;
      // Converts from the format the surface reports, so images from differently laid out surfaces
      // can be compared.
      img.px.push_back(GfxUnpackToArgb(lr.format, GfxReadPixel(p, 4)));
    }
  }
  dev->Unlock(surface);
  return img;
}

// The pixels of `area` of the display's back buffer.
inline Image ReadBackBuffer(TDxDisplayHandler* handler, const TRect& area) {
  return ReadSurface(handler, handler->GetContext()->GetBackBuffer(), area);
}

// Returns false when the file cannot be opened or libpng reports an error. The image is filled in
// at the very end, so a failed read leaves *out as it was.
inline bool ReadPng(const std::string& path, Image* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point with a nonzero value, so the cleanup for
  // all the calls below is here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // These four settings bring any PNG to 8-bit RGBA: palettes and small bit depths are expanded,
  // 16-bit channels cut to 8, grey turned into RGB, and an opaque alpha added where there is none.
  // The buffer below counts on exactly 4 bytes per pixel.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Has to come after the settings above and before the rows are read, so that libpng applies them
  // to the row layout.
  png_read_update_info(png, info);
  const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  std::vector<png_bytep> rows(h);
  // All rows point into one block. Having every row at hand also lets png_read_image handle
  // interlaced files.
  for (int y = 0; y < h; ++y) rows[y] = &rgba[size_t(y) * w * 4];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  out->width = w;
  out->height = h;
  out->px.resize(size_t(w) * h);
  for (size_t i = 0; i < out->px.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    // PNG bytes come as R, G, B, A. The bytes 11 22 33 FF become 0xFF112233.
    out->px[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return true;
}

// Replaces an existing file. False means that it could not be opened or that libpng reported an
// error; in the second case a partial file can remain.
inline bool WritePng(const std::string& path, const Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(img.width) * 4);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.At(x, y);
      // The reverse of the packing in ReadPng: 0xFF112233 goes out as 11 22 33 FF.
      row[size_t(x) * 4 + 0] = uint8_t(v >> 16);
      row[size_t(x) * 4 + 1] = uint8_t(v >> 8);
      row[size_t(x) * 4 + 2] = uint8_t(v);
      row[size_t(x) * 4 + 3] = uint8_t(v >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Golden images are read from the source tree, while failure images go to the folder below, so a
// failing run does not overwrite them.
inline std::string GoldenPath(const std::string& name) {
  return thornmere_test::SourceDir() + "/tests/golden/" + name + ".png";
}

// Where mismatches are written: the build's bin folder when known.
inline std::string FailureFolder() {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  // Without the variable the folder is relative to the current working directory.
  std::string dir = bin ? std::string(bin) + "/golden-failures" : std::string("golden-failures");
  // Does nothing when the folder is already there, so every mismatch can call this.
  std::filesystem::create_directories(dir);
  return dir;
}

// Compares every channel (alpha too when withAlpha) within tolerance; on a
// mismatch writes <name>.actual.png, <name>.expected.png and <name>.diff.png
// (differing pixels in red, the rest dimmed) and fails with a summary.
inline ::testing::AssertionResult MatchesImage(const std::string& name, const Image& actual,
                                               const Image& expected, int tolerance, bool withAlpha) {
  // Needed before the loops, which use the same x and y for both images. A size mismatch writes no
  // images.
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure() << name << ": expected " << expected.width << "x" << expected.height
                                         << " but actual " << actual.width << "x" << actual.height;
  }
  // Copied for its size; the loops overwrite every pixel.
  Image diff = actual;
  int bad = 0, worst = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < actual.height; ++y) {
    for (int x = 0; x < actual.width; ++x) {
      const uint32_t a = actual.At(x, y), g = expected.At(x, y);
      int d = 0;
      // Goes through blue, green and red, then alpha if asked for. The pixel's difference is its
      // worst channel, not a sum: 0xFF102030 against 0xFF102433 gives 4, which passes at tolerance
      // 4 and fails at 3.
      for (int s = 0; s < (withAlpha ? 32 : 24); s += 8) {
        d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((g >> s) & 0xFF)));
      }
      worst = std::max(worst, d);
      if (d > tolerance) {
        // The old value of bad is tested, so the position is stored once, for the first differing
        // pixel in row order.
        if (bad++ == 0) {
          firstX = x;
          firstY = y;
        }
        diff.At(x, y) = 0xFFFF0000u;
      } else {
        // The channel sum over 12 is a quarter of the average. White becomes 63, dark enough for
        // the red pixels to stand out.
        const uint32_t v = (((a >> 16) & 0xFF) + ((a >> 8) & 0xFF) + (a & 0xFF)) / 12;
        diff.At(x, y) = 0xFF000000u | v << 16 | v << 8 | v;
      }
    }
  }
  // Past this point at least one pixel differs, so firstX and firstY are valid for At below.
  if (bad == 0) return ::testing::AssertionSuccess();
  const std::string dir = FailureFolder();
  WritePng(dir + "/" + name + ".actual.png", actual);
  WritePng(dir + "/" + name + ".expected.png", expected);
  WritePng(dir + "/" + name + ".diff.png", diff);
  // The text is always 27 characters plus the terminator, so 64 bytes are enough.
  char first[64];
  std::snprintf(first, sizeof first, "%08X, expected %08X", actual.At(firstX, firstY),
                expected.At(firstX, firstY));
  return ::testing::AssertionFailure()
         << name << ": " << bad << " pixels differ by more than " << tolerance << " (worst " << worst
         << "); first at (" << firstX << "," << firstY << ") actual " << first << "; images in " << dir;
}

// MatchesImage against tests/golden/<name>.png; without that file the actual
// image is written and the comparison fails.
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const Image& actual, int tolerance,
                                                bool withAlpha) {
  Image golden;
  // A golden file that exists but cannot be decoded ends up here too, with the same message.
  if (!ReadPng(GoldenPath(name), &golden)) {
    std::string out = FailureFolder() + "/" + name + ".actual.png";
    WritePng(out, actual);
    return ::testing::AssertionFailure()
           << "no golden image " << GoldenPath(name) << "; actual written to " << out;
  }
  return MatchesImage(name, actual, golden, tolerance, withAlpha);
}

// A host that answers like a lone active program without touching the
// platform, counts what it is asked, and never sleeps.
class TestHost : public TDefaultRenderHost {
 public:
  // The host's clock in milliseconds. It moves when Sleep is called or a test sets it, so timing
  // is repeatable.
  uint32_t now = 1000;
  std::vector<uint32_t> sleeps;
  std::vector<std::string> messages;
  int exits = 0, lastExit = 0, quits = 0, invalidates = 0, releases = 0, restores = 0;
  bool active = true, foreground = true, minimized = false, pq = false;
  int frameEdge = 0;
  // Stands in for the disk, from name to contents. A test can put a file here beforehand or look
  // at what the display code wrote.
  std::map<std::string, std::string> files;
  // A negative x means that the position is unknown, and GetMousePosition then returns false.
  TPoint mouse{-1, -1};
  TTaskList listeners;

  uint32_t GetTimer() override { return now; }
  void Sleep(uint32_t ms) override {
    // Moves the clock instead of waiting, so code that sleeps until a time is reached still gets
    // there.
    sleeps.push_back(ms);
    now += ms;
  }
  sys::Window* GetMainWindow() override { return nullptr; }
  bool IsActive() override { return active; }
  bool IsMinimized() override { return minimized; }
  bool IsForeground() override { return foreground; }
  bool IsPqMode() override { return pq; }
  void GetFrameMetrics(int* a, int* b, int* c, int* d, int* e) override {
    *a = *b = *c = *d = *e = frameEdge;
  }
  void ShowMainWindow(bool) override {}
  void SetSystemCursorVisible(bool) override {}
  bool GetMousePosition(TPoint* out) override {
    if (mouse.x < 0) return false;
    *out = mouse;
    return true;
  }
  void ShowMessage(const TString& text, const TString& title, TRenderMessageKind) override {
    // Stored as "title: text", so a search can match either part.
    messages.push_back(std::string(title.CStr()) + ": " + text.CStr());
  }
  void Exit(int code) override {
    ++exits;
    lastExit = code;
  }
  void PostQuit(int) override { ++quits; }
  void SetDisplayRestoredPending() override {}
  // Keeps restore listeners in the host's own list; they run when RunRestoreListeners is called.
  void AddRestoreListener(TTask* t) override { listeners.AddTask(t); }
  void RemoveRestoreListener(TTask* t) override { listeners.RemoveTask(t); }
  void RunRestoreListeners() override { listeners.DoAll(0); }
  void ReleaseAllAssets() override {
    ++releases;
    // The call is counted and then passed on, so the default host's release still takes place.
    // RestoreAllAssets works the same way.
    TDefaultRenderHost::ReleaseAllAssets();
  }
  void RestoreAllAssets() override {
    ++restores;
    TDefaultRenderHost::RestoreAllAssets();
  }
  void InvalidateWindows() override { ++invalidates; }
  bool FileExists(const TString& name) override { return files.count(name.CStr()) != 0; }
  bool ReadTextFile(const TString& name, TString* out) override {
    auto it = files.find(name.CStr());
    if (it == files.end()) return false;
    *out = TString(it->second.c_str());
    return true;
  }
  bool WriteTextFile(const TString& name, const TString& text) override {
    files[name.CStr()] = text.CStr();
    return true;
  }
  bool SawMessageContaining(const std::string& part) const {
    // Matches any part of a stored message, with upper and lower case kept apart.
    for (const auto& m : messages) {
      if (m.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// Displays made on the recording device: set config_ before the display is
// made, read device_ after.
class RecordingDisplayTest : public ::testing::Test {
 protected:
  // Opens no display yet. The test does that itself, which leaves it time to change config_ first.
  void SetUp() override { scope_.UseHost(&host_).UseRecordingDevice(&config_, &device_); }
  // The host, the configuration and the device pointer are declared before scope_, which holds
  // their addresses. Members are destroyed in reverse order, so the scope goes first; moving it up
  // would leave it with dangling addresses.
  TestHost host_;
  TRecordingConfig config_;
  TRecordingDevice* device_ = nullptr;
  thornmere_test::TEngineScope scope_;
};

// Collects log lines for a test.
using thornmere_test::LogCapture;

}  // namespace rtest
