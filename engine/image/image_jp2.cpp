// JPEG-2000 glue over OpenJPEG.
//
// Files are recognised by their contents: the JP2 box signature or a raw code
// stream (SOC then SIZ marker); nothing else is taken. Components are mapped to
// the pixel bytes as the engine has always done: grey images put component 0 in
// blue, green and red; colour images put components 2, 1, 0 in blue, green, red.
// An opacity component (one OpenJPEG marks as alpha, else the second component of
// a grey image or the fourth of a colour image) becomes the alpha byte and the
// alpha report; without one alpha is 255. Samples are scaled to 8 bits by
// precision; the area right of and below the image repeats its last column and row.
#include <openjpeg.h>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/image/image_codec.h"

namespace {

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* data) {
  std::int32_t got = FileRead(static_cast<TFile*>(data), buffer, static_cast<std::int32_t>(count));
  return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* data) {
  auto* file = static_cast<TFile*>(data);
  std::int32_t before = FileTell(file);
  FileSeek(file, static_cast<std::int32_t>(count), kSeekCurrent);
  return FileTell(file) - before;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* data) {
  auto* file = static_cast<TFile*>(data);
  FileSeek(file, static_cast<std::int32_t>(position), kSeekStart);
  return FileTell(file) == position ? OPJ_TRUE : OPJ_FALSE;
}

void QuietHandler(const char*, void*) {}

void ErrorHandler(const char* message, void* data) {
  auto* text = static_cast<char*>(data);
  if (!text[0] && message) std::snprintf(text, 160, "%s", message);
}

std::uint8_t Sample8(const opj_image_comp_t& component, int x, int y) {
  int cx = x / static_cast<int>(component.dx ? component.dx : 1);
  int cy = y / static_cast<int>(component.dy ? component.dy : 1);
  if (cx >= static_cast<int>(component.w)) cx = static_cast<int>(component.w) - 1;
  if (cy >= static_cast<int>(component.h)) cy = static_cast<int>(component.h) - 1;
  int value = component.data[static_cast<std::size_t>(cy) * component.w + static_cast<std::size_t>(cx)];
  if (component.sgnd) value += 1 << (component.prec - 1);
  if (component.prec <= 8) return static_cast<std::uint8_t>((value & 0xFF) << (8 - component.prec));
  return static_cast<std::uint8_t>((value >> (component.prec - 8)) & 0xFF);
}

bool Usable(const opj_image_comp_t& component) {
  return component.data && component.w > 0 && component.h > 0 && component.prec > 0 && component.prec <= 16;
}

// Fills one byte of every pixel from a component, repeating the last column
// and row outside the image.
void FillChannel(std::uint8_t* pixels, int side, int width, int height, int byte,
                 const opj_image_comp_t& component) {
  for (int y = 0; y < side; ++y) {
    int sy = y < height ? y : height - 1;
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(side) * 4;
    for (int x = 0; x < side; ++x) {
      int sx = x < width ? x : width - 1;
      row[x * 4 + byte] = Sample8(component, sx, sy);
    }
  }
}

void FillConstant(std::uint8_t* pixels, int side, int byte, std::uint8_t value) {
  std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + static_cast<std::size_t>(byte)] = value;
}

}  // namespace

bool LoadJpeg2000Image(const TString& name, std::uint8_t** pixels, int* width, int* height, int* side,
                       int* hasAlpha) {
  *pixels = nullptr;
  TFile* file = FileOpen(name.CStr(), kFileReadBinary);
  if (!file) return false;

  unsigned char head[12] = {0};
  FileRead(file, head, 12);
  FileSeek(file, 0, kSeekStart);
  static const unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  OPJ_CODEC_FORMAT format;
  if (std::memcmp(head, kJp2Signature, 12) == 0)
    format = OPJ_CODEC_JP2;
  else if (head[0] == 0xFF && head[1] == 0x4F && head[2] == 0xFF && head[3] == 0x51)
    format = OPJ_CODEC_J2K;
  else {
    FileClose(file);
    return false;
  }

  char message[160] = {0};
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
  opj_stream_set_user_data(stream, file, nullptr);
  opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(FileEof(file) ? 0 : file->GetSize()));
  opj_stream_set_read_function(stream, StreamRead);
  opj_stream_set_skip_function(stream, StreamSkip);
  opj_stream_set_seek_function(stream, StreamSeek);

  opj_codec_t* codec = opj_create_decompress(format);
  opj_set_info_handler(codec, QuietHandler, nullptr);
  opj_set_warning_handler(codec, QuietHandler, nullptr);
  opj_set_error_handler(codec, ErrorHandler, message);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);

  opj_image_t* image = nullptr;
  bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) && image;
  int w = 0, h = 0;
  if (ok) {
    w = static_cast<int>(image->x1) - static_cast<int>(image->x0);
    h = static_cast<int>(image->y1) - static_cast<int>(image->y0);
    // At most four components (colour and opacity) are ever used; more would
    // only make the library allocate planes nobody reads.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || image->numcomps == 0 ||
        image->numcomps > 4) {
      std::snprintf(message, sizeof message, "image of %dx%d pixels with %u components is refused", w, h,
                    image->numcomps);
      ok = false;
    }
  }
  ok = ok && opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);

  if (ok) {
    int s = ImageSquareSide(w, h);
    *pixels = static_cast<std::uint8_t*>(
        std::calloc(static_cast<std::size_t>(s) * static_cast<std::size_t>(s) * 4, 1));
    ok = *pixels != nullptr;
    if (ok) {
      const opj_image_comp_t* alpha = nullptr;
      for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
        if (image->comps[i].alpha) alpha = &image->comps[i];
      bool grey = image->color_space == OPJ_CLRSPC_GRAY ||
                  (image->color_space != OPJ_CLRSPC_SRGB && image->color_space != OPJ_CLRSPC_SYCC &&
                   image->numcomps < 3);
      int colours = grey ? 1 : 3;
      if (!alpha && static_cast<int>(image->numcomps) > colours) alpha = &image->comps[colours];

      if (grey) {
        if (Usable(image->comps[0])) {
          for (int byte = 0; byte < 3; ++byte) FillChannel(*pixels, s, w, h, byte, image->comps[0]);
          FillConstant(*pixels, s, 3, 255);
        }
      } else {
        static const int kComponentForByte[3] = {2, 1, 0};
        for (int byte = 0; byte < 3; ++byte) {
          int index = kComponentForByte[byte];
          if (index < static_cast<int>(image->numcomps) && Usable(image->comps[index]))
            FillChannel(*pixels, s, w, h, byte, image->comps[index]);
          else
            FillConstant(*pixels, s, byte, 0);
        }
        FillConstant(*pixels, s, 3, 255);
      }
      int reportsAlpha = 0;
      if (alpha && Usable(*alpha)) {
        FillChannel(*pixels, s, w, h, 3, *alpha);
        reportsAlpha = 1;
      }
      *width = w;
      *height = h;
      *side = s;
      if (hasAlpha) *hasAlpha = reportsAlpha;
    }
  }

  if (image) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  FileClose(file);
  if (!ok) {
    LogPrintf("JPEG-2000 image %s could not be loaded: %s", name, message[0] ? message : "decoding failed");
    std::free(*pixels);
    *pixels = nullptr;
  }
  return ok;
}

void FreeJpeg2000Image(std::uint8_t* pixels) { std::free(pixels); }

bool DecodeImageFromMemory(const std::uint8_t* data, std::size_t size, int kind) {
  AddMemoryFile("fuzz/image.bin", data ? data : reinterpret_cast<const std::uint8_t*>(""),
                static_cast<unsigned long>(size));
  std::uint8_t* pixels = nullptr;
  int w = 0, h = 0, s = 0, alpha = 0;
  bool ok = false;
  switch (kind) {
    case 0:
      ok = LoadPngImage("fuzz/image.bin", &pixels, &w, &h, &s, nullptr, &alpha);
      FreePngImage(pixels);
      break;
    case 1:
      ok = LoadJpegImage("fuzz/image.bin", &pixels, &w, &h, &s);
      FreeJpegImage(pixels);
      break;
    default:
      ok = LoadJpeg2000Image("fuzz/image.bin", &pixels, &w, &h, &s, &alpha);
      FreeJpeg2000Image(pixels);
      break;
  }
  AddMemoryFile("fuzz/image.bin", nullptr, 0);
  return ok;
}
