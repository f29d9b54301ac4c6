// PNG glue over libpng.
#include <png.h>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/image/image_codec.h"

// Doubles from 1 until the larger dimension fits: 300x200 gives 512, 256x10 gives 256, and 257
// gives 512. Zero or negative sizes give 1. The 1 << 30 bound stops the shift before it could
// overflow an int. The JPEG loader uses it too.
int ImageSquareSide(int width, int height) {
  int larger = width > height ? width : height;
  int side = 1;
  while (side < larger && side < (1 << 30)) side <<= 1;
  return side;
}

namespace {

// State shared with libpng's callbacks. The error handler leaves through the
// jump buffer of png_jmpbuf; only plain data lives between the setjmp and any
// longjmp, so no destructor is skipped.
struct PngIo {
  // Reached by the callbacks in two ways: as the error pointer given at creation and as the I/O
  // pointer set by png_set_read_fn or png_set_write_fn.
  TFile* file;
  char message[160];
};

// libpng requires that this handler does not return. The text is copied first, cut to 159
// characters if longer, so the load or save function can log it after the jump.
void PngError(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// The callback has no result, so png_error is the only way to report trouble. A short read counts
// as failure; a truncated file is therefore rejected, where the JPEG loader decodes what it has.
void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (FileRead(io->file, data, static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length))
    png_error(png, "Read Error");
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (FileWrite(io->file, data, static_cast<std::int32_t>(length)) != static_cast<std::int32_t>(length))
    png_error(png, "Write Error");
}

// Does nothing, because SavePngImage flushes the file itself once the encode has succeeded.
void PngFlush(png_structp) {}

// The decode proper; returns false with io.message set on a library error.
bool DecodePng(PngIo& io, png_structp png, png_infop info, std::uint8_t** pixels, png_bytep* volatile* rows,
               int* width, int* height, int* side, int* hasAlpha) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_set_read_fn(png, &io, PngRead);
  // LoadPngImage has already consumed the 8 signature bytes, so libpng must not expect them again.
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);

  // These values are fetched before any transformation is requested and describe the file, not the
  // rows that will be delivered.
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info);
  int colorType = png_get_color_type(png, info);
  if (w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) {
    std::snprintf(io.message, sizeof io.message, "image of %ux%u pixels is too large", w, h);
    return false;
  }

  // The transformations bring every file type to 8-bit samples: 16-bit ones are cut down, palettes
  // and small gray depths expanded, and gray widened to three channels.
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque fourth byte where the pixels have no alpha channel. Together with png_set_bgr
  // this gives four bytes per pixel in B, G, R, A order, which the stride below relies on.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  double fileGamma;
  // Gamma is corrected only when the file states its own; other files keep their sample values.
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  // Has to come after the last transformation request and before the first row. From here on the
  // info queries describe the converted output.
  png_read_update_info(png, info);

  // A palette type never carries the alpha bit itself, so for palettes the converted type is
  // asked, which has the bit once transparency entries were expanded.
  int alpha = (colorType & PNG_COLOR_MASK_ALPHA) ? 1 : 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) ? 1 : 0;

  int s = ImageSquareSide(static_cast<int>(w), static_cast<int>(h));
  std::size_t stride = static_cast<std::size_t>(s) * 4;
  *pixels = static_cast<std::uint8_t*>(std::calloc(stride * static_cast<std::size_t>(s), 1));
  *rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  // Both allocations are already stored through the caller's pointers, so whichever one succeeded
  // is freed by LoadPngImage after the jump.
  if (!*pixels || !*rows) png_error(png, "Visual PNG: out of memory");
  // Each pointer leads directly into the square buffer, stepping by its stride, so the rows need
  // no later copy. The full table also lets png_read_image fill interlaced files in several
  // passes.
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = *pixels + y * stride;
  png_read_image(png, *rows);
  // Reads the chunks after the pixels too, so an error there still fails the load.
  png_read_end(png, nullptr);

  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *side = s;
  if (hasAlpha) *hasAlpha = alpha;
  return true;
}

bool EncodePng(PngIo& io, png_structp png, png_infop info, int width, int height, int stride,
               const std::uint8_t* pixels, png_bytep* volatile* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &io, PngWrite, PngFlush);
  // The file is always 8-bit RGBA without interlacing, matching the four bytes per pixel that the
  // stride check in SavePngImage assumes.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The memory order is B, G, R, A, so the channels are swapped as the rows are written.
  png_set_bgr(png);
  *rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * static_cast<std::size_t>(height)));
  if (!*rows) png_error(png, "Visualpng: Out of memory");
  for (int y = 0; y < height; ++y)
    (*rows)[y] =
        const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride));
  png_write_image(png, *rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// A file that cannot be opened or lacks the PNG signature fails without a log line; a decode error
// is logged. The caller releases a loaded image with FreePngImage.
bool LoadPngImage(const TString& name, std::uint8_t** pixels, int* width, int* height, int* side,
                  std::uint32_t* colorKey, int* hasAlpha) {
  *pixels = nullptr;
  // No colour key is ever reported: the value is zero on every path.
  if (colorKey) *colorKey = 0;
  PngIo io{FileOpen(name.CStr(), kFileReadBinary), {0}};
  if (!io.file) return false;
  png_byte signature[8];
  if (FileRead(io.file, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    FileClose(io.file);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // Creation can fail at either step, so the read struct is passed on only if it exists.
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    FileClose(io.file);
    return false;
  }
  // Held here and not inside DecodePng, so the row table can still be freed when a jump cuts the
  // decode short.
  png_bytep* volatile rows = nullptr;
  bool ok = DecodePng(io, png, info, pixels, &rows, width, height, side, hasAlpha);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  FileClose(io.file);
  if (!ok) {
    LogPrintf("PNG image %s could not be loaded: %s", name, io.message);
    std::free(*pixels);
    *pixels = nullptr;
  }
  return ok;
}

void FreePngImage(std::uint8_t* pixels) { std::free(pixels); }

// The unnamed float fills the quality position of SaveJpegImage's parameter list and has no effect
// here.
bool SavePngImage(const TString& name, float, int width, int height, int stride, const std::uint8_t* pixels) {
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
  PngIo io{FileOpen(name.CStr(), kFileWriteBinary), {0}};
  if (!io.file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(png ? &png : nullptr, nullptr);
    FileClose(io.file);
    return false;
  }
  png_bytep* volatile rows = nullptr;
  bool ok = EncodePng(io, png, info, width, height, stride, pixels, &rows);
  png_destroy_write_struct(&png, &info);
  std::free(rows);
  // Reports data that could not be written out of a buffer; an encode error keeps its own message.
  if (ok && !io.file->Flush()) {
    std::snprintf(io.message, sizeof io.message, "the file could not be written completely");
    ok = false;
  }
  FileClose(io.file);
  if (!ok) LogPrintf("PNG image %s could not be saved: %s", name, io.message);
  return ok;
}
