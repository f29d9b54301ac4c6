// JPEG glue over libjpeg(-turbo). The library's fatal errors come back to the
// glue through a jump buffer and become a failed load or save with a log line;
// they never end the process.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/image/image_codec.h"

namespace {

// Both managers allocate their buffers with this size and also use it as the transfer length, so
// DestinationTerm can work out the pending bytes from it.
constexpr int kJpegBlock = 4096;

// The manager has to stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and
// JpegErrorExit casts that to the whole struct. The struct lives in the frame of the load or save
// function, so the message is still readable after the jump.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The library requires that this handler does not return. The text is formatted before the jump
// because the message code and its parameters are held in the manager.
void JpegErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  info->err->format_message(info, error->message);
  std::longjmp(error->jump, 1);
}

// Formats into a local buffer, so a message that is merely logged cannot overwrite the text kept
// for a fatal error.
void JpegOutputMessage(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  LogPrintf("JPEG: %s", text);
}

// Source manager over an engine file, 4096 bytes at a time.
struct JpegSource {
  // Must stay first, since the callbacks cast info->src back to JpegSource.
  jpeg_source_mgr manager;
  TFile* file;
  JOCTET* buffer;
  bool started;
};

void SourceInit(j_decompress_ptr info) { reinterpret_cast<JpegSource*>(info->src)->started = false; }

// Refills the whole buffer. It either returns TRUE with at least one byte available or leaves
// through ERREXIT, so the library never has to suspend and SourceSkip can ignore the result.
boolean SourceFill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  std::int32_t got = FileRead(source->file, source->buffer, kJpegBlock);
  if (got <= 0) {
    // A file that yields nothing at all is an error; one that ends after some data only draws a
    // warning. That difference is why started is kept.
    if (!source->started) ERREXIT(info, JERR_INPUT_EMPTY);
    WARNMS(info, JWRN_JPEG_EOF);
    // Supply an end-of-image marker so a truncated file decodes what it has.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = static_cast<std::size_t>(got);
  source->started = true;
  return TRUE;
}

// Drops whole buffers until the rest of the skip lies inside the current one. With 1000 bytes left
// and a skip of 5000, count becomes 4000, a refill brings 4096, and 96 bytes remain. Past the end
// of the file each refill still supplies two bytes, so the loop ends.
void SourceSkip(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  if (count <= 0) return;
  while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
    count -= static_cast<long>(source->manager.bytes_in_buffer);
    SourceFill(info);
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

// Nothing to release: the buffer belongs to the library's pool and LoadJpegImage closes the file.
void SourceTerm(j_decompress_ptr) {}

// Destination manager over an engine file.
struct JpegDestination {
  // Must stay first, since the callbacks cast info->dest back to JpegDestination.
  jpeg_destination_mgr manager;
  TFile* file;
  JOCTET* buffer;
};

void DestinationInit(j_compress_ptr info) {
  auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kJpegBlock;
}

// The library calls this when the buffer is full, and its contract is to write the entire buffer
// without consulting free_in_buffer, which need not be up to date at that moment.
boolean DestinationEmpty(j_compress_ptr info) {
  auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
  if (FileWrite(destination->file, destination->buffer, kJpegBlock) != kJpegBlock)
    ERREXIT(info, JERR_FILE_WRITE);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kJpegBlock;
  return TRUE;
}

// Writes the partly filled last buffer when jpeg_finish_compress ends the stream. With 4000 bytes
// still free, 4096 - 4000 = 96 bytes are pending; a completely empty buffer writes nothing.
void DestinationTerm(j_compress_ptr info) {
  auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
  auto pending = static_cast<std::int32_t>(kJpegBlock - destination->manager.free_in_buffer);
  if (pending > 0 && FileWrite(destination->file, destination->buffer, pending) != pending)
    ERREXIT(info, JERR_FILE_WRITE);
}

// Only plain data lives between the setjmp and the library calls below.
bool DecodeJpeg(jpeg_decompress_struct& info, JpegError& error, JpegSource& source, std::uint8_t** pixels,
                int* width, int* height, int* side) {
  // Must be armed before jpeg_create_decompress, which can already raise an error. After a jump
  // the allocated image is still reachable through *pixels, and LoadJpegImage frees it.
  if (setjmp(error.jump)) return false;
  jpeg_create_decompress(&info);
  // Can be set only after the create call, which installs info.mem. The value is 16 MiB and guides
  // the library's own memory manager; the pixel buffer below comes from calloc and does not count.
  info.mem->max_memory_to_use = 16777216;
  // Memory from the permanent pool goes away with jpeg_destroy_decompress, so no path has to free
  // the buffer separately.
  source.buffer = static_cast<JOCTET*>(
      (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, kJpegBlock));
  source.manager.init_source = SourceInit;
  source.manager.fill_input_buffer = SourceFill;
  source.manager.skip_input_data = SourceSkip;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = SourceTerm;
  // Zero available bytes make the library call SourceFill for its first byte, so the null pointer
  // is never read.
  source.manager.bytes_in_buffer = 0;
  source.manager.next_input_byte = nullptr;
  info.src = &source.manager;

  jpeg_read_header(&info, TRUE);
  // Checked before anything is sized from the header. This exit does not pass through
  // JpegErrorExit, so it fills in error.message itself for the log line.
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
      info.image_height > kMaxImageSide) {
    std::snprintf(error.message, sizeof error.message, "image of %ux%u pixels is too large", info.image_width,
                  info.image_height);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRA;
  // The image goes to the top left of a zeroed power-of-two square. For 300x200, s is 512, the
  // stride 2048 and the buffer 1048576 bytes; the area outside the image stays zero.
  int s = ImageSquareSide(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
  std::size_t stride = static_cast<std::size_t>(s) * 4;
  *pixels = static_cast<std::uint8_t*>(std::calloc(stride * static_cast<std::size_t>(s), 1));
  // Raised through the library so that it takes the same jump and logging path as a decode error.
  if (!*pixels) ERREXIT(&info, JERR_OUT_OF_MEMORY);
  *width = static_cast<int>(info.image_width);
  *height = static_cast<int>(info.image_height);
  *side = s;

  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    // Rows are decoded straight into place. The stride is that of the square, not of the image:
    // with s = 512, row 10 starts at byte 20480.
    JSAMPROW row = *pixels + info.output_scanline * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool EncodeJpeg(jpeg_compress_struct& info, JpegError& error, JpegDestination& destination, int quality,
                int width, int height, int stride, const std::uint8_t* pixels) {
  if (setjmp(error.jump)) return false;
  jpeg_create_compress(&info);
  destination.buffer = static_cast<JOCTET*>(
      (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, kJpegBlock));
  destination.manager.init_destination = DestinationInit;
  destination.manager.empty_output_buffer = DestinationEmpty;
  destination.manager.term_destination = DestinationTerm;
  info.dest = &destination.manager;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  // Four bytes per pixel in memory, with the X in the colour space marking the fourth as padding:
  // alpha is not stored.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  // Needs in_color_space to be set already, and it resets the quantization tables, so
  // jpeg_set_quality has to follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The library's row type is not const, but compression only reads the rows.
    auto row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(info.next_scanline) *
                                                 static_cast<std::size_t>(stride));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  return true;
}

}  // namespace

// Cleanup runs in the same order for success and failure: library state, file, then the pixels if
// the decode failed. On failure *pixels is null, but width, height and side may already have been
// written, so the result must be checked first. The caller releases a loaded image with
// FreeJpegImage.
bool LoadJpegImage(const TString& name, std::uint8_t** pixels, int* width, int* height, int* side) {
  *pixels = nullptr;
  JpegSource source{};
  source.file = FileOpen(name.CStr(), kFileReadBinary);
  if (!source.file) return false;
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutputMessage;
  bool ok = DecodeJpeg(info, error, source, pixels, width, height, side);
  jpeg_destroy_decompress(&info);
  FileClose(source.file);
  if (!ok) {
    LogPrintf("JPEG image %s could not be loaded: %s", name, error.message);
    std::free(*pixels);
    *pixels = nullptr;
  }
  return ok;
}

void FreeJpegImage(std::uint8_t* pixels) { std::free(pixels); }

bool SaveJpegImage(const TString& name, float quality, int width, int height, int stride,
                   const std::uint8_t* pixels) {
  // The stride may exceed the row size to allow padding, but not fall below it: 100 pixels need at
  // least 400 bytes.
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return false;
  JpegDestination destination{};
  destination.file = FileOpen(name.CStr(), kFileWriteBinary);
  if (!destination.file) return false;
  // The quality is a single-precision value scaled in double precision and
  // truncated: 0.9f gives 89.
  int libraryQuality = static_cast<int>(static_cast<double>(quality) * 100.0);
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegErrorExit;
  error.manager.output_message = JpegOutputMessage;
  bool ok = EncodeJpeg(info, error, destination, libraryQuality, width, height, stride, pixels);
  jpeg_destroy_compress(&info);
  // Written data may still be buffered, so the flush is the last step that can turn a failed write
  // into a failed save. It is skipped after an encode error to keep that error's message.
  if (ok && !destination.file->Flush()) {
    std::snprintf(error.message, sizeof error.message, "the file could not be written completely");
    ok = false;
  }
  FileClose(destination.file);
  if (!ok) LogPrintf("JPEG image %s could not be saved: %s", name, error.message);
  return ok;
}
