// The one file that talks to libvorbisfile: TOggDataSource over the file
// layer (streamed from the file) or over a copy of the compressed file in
// memory.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/sound/data_source.h"
#include "engine/sound/sound_manager.h"

namespace {

// The compressed file in memory, read through the decoder's callbacks.
struct OggMemoryFile {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

size_t FileRead(void* buffer, size_t size, size_t count, void* source) {
  auto* file = static_cast<TFile*>(source);
  if (size == 0 || count == 0) return 0;
  const size_t want = std::min<size_t>(size * count, 0x7FFFFFFF);
  const int32_t got = file->Read(buffer, static_cast<int32_t>(want));
  if (got <= 0) return 0;
  const size_t remainder = static_cast<size_t>(got) % size;
  if (remainder) file->Seek(-static_cast<int32_t>(remainder), kSeekCurrent);
  return static_cast<size_t>(got) / size;
}

int FileSeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<TFile*>(source);
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  const int origin = whence == SEEK_CUR ? kSeekCurrent : whence == SEEK_END ? kSeekEnd : kSeekStart;
  file->Seek(static_cast<int32_t>(offset), origin);
  return 0;
}

int FileClose(void* source) {
  delete static_cast<TFile*>(source);
  return 0;
}

long FileTell(void* source) { return static_cast<TFile*>(source)->Tell(); }

size_t MemoryRead(void* buffer, size_t size, size_t count, void* source) {
  auto* file = static_cast<OggMemoryFile*>(source);
  if (size == 0) return 0;
  size_t n = size * count;
  const size_t left = file->bytes.size() - file->position;
  if (n > left) n = left;
  if (n > 0) std::memcpy(buffer, file->bytes.data() + file->position, n);
  file->position += n;
  return n / size;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<OggMemoryFile*>(source);
  ogg_int64_t at;
  switch (whence) {
    case SEEK_SET: at = offset; break;
    case SEEK_CUR: at = static_cast<ogg_int64_t>(file->position) + offset; break;
    case SEEK_END: at = static_cast<ogg_int64_t>(file->bytes.size()) + offset; break;
    default: return -1;
  }
  at = std::clamp<ogg_int64_t>(at, 0, static_cast<ogg_int64_t>(file->bytes.size()));
  file->position = static_cast<size_t>(at);
  return 0;
}

int MemoryClose(void* source) {
  delete static_cast<OggMemoryFile*>(source);
  return 0;
}

long MemoryTell(void* source) { return static_cast<long>(static_cast<OggMemoryFile*>(source)->position); }

const ov_callbacks kFileCallbacks = {FileRead, FileSeekCallback, FileClose, FileTell};
const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

}  // namespace

class TOggDecoder {
 public:
  OggVorbis_File file{};
  bool open = false;
  ~TOggDecoder() {
    if (open) ov_clear(&file);
  }
};

namespace {

// Starts a decoder reading `source` through `callbacks`. The decoder owns the
// source once the open succeeds (its close callback frees it); a failed open
// leaves the source with us, so the unique_ptr frees it.
template <typename Source>
bool OpenDecoder(std::unique_ptr<TOggDecoder>& decoder, std::unique_ptr<Source> source,
                 const ov_callbacks& callbacks) {
  decoder = std::make_unique<TOggDecoder>();
  if (ov_open_callbacks(source.get(), &decoder->file, nullptr, 0, callbacks) != 0) {
    decoder.reset();
    LogPrintf("OGG file could not be opened");
    return false;
  }
  // The open file owns the source now; its close callback frees it.
  static_cast<void>(source.release());
  decoder->open = true;
  return true;
}

}  // namespace

TOggDataSource::TOggDataSource() = default;
TOggDataSource::~TOggDataSource() = default;

bool TOggDataSource::Open(const TString& name, bool streamFromFile) {
  auto file = std::make_unique<TFile>();
  if (!file->Open(name, kFileReadBinary) && !file->Open(name + ".ogg", kFileReadBinary)) return false;
  if (streamFromFile) return OpenDecoder(decoder_, std::move(file), kFileCallbacks) && Start();
  auto memory = std::make_unique<OggMemoryFile>();
  file->Seek(0, kSeekEnd);
  const int32_t size = file->Tell();
  file->Seek(0, kSeekStart);
  if (size > 0) {
    memory->bytes.resize(static_cast<size_t>(size));
    const int32_t got = file->Read(memory->bytes.data(), size);
    memory->bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  file.reset();
  return OpenDecoder(decoder_, std::move(memory), kMemoryCallbacks) && Start();
}

bool TOggDataSource::OpenMemory(const void* data, size_t size) {
  auto memory = std::make_unique<OggMemoryFile>();
  const auto* bytes = static_cast<const uint8_t*>(data);
  memory->bytes.assign(bytes, bytes + size);
  return OpenDecoder(decoder_, std::move(memory), kMemoryCallbacks) && Start();
}

bool TOggDataSource::Start() {
  vorbis_info* info = ov_info(&decoder_->file, -1);
  const ogg_int64_t frames = ov_pcm_total(&decoder_->file, -1);
  const double seconds = ov_time_total(&decoder_->file, -1);
  // A length or time the decoder cannot tell (a stream that cannot be
  // seeked, a broken header) would make every size below meaningless.
  if (!info || info->channels <= 0 || info->rate <= 0 || frames < 0 || !(seconds >= 0.0)) {
    decoder_.reset();
    LogPrintf("OGG file could not be opened");
    return false;
  }
  channels_ = info->channels;
  rate_ = static_cast<int>(std::min<long>(info->rate, 0x7FFFFFFF));
  duration_ = seconds;
  length_ = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels_) * 2u;
  ov_pcm_seek(&decoder_->file, 0);
  position_ = 0;
  return true;
}

uint32_t TOggDataSource::Read(void* destination, uint32_t offset, uint32_t count) {
  TSoundLock lock;
  if (!decoder_ || count == 0) return 0;
  if (offset != position_) {
    position_ = offset;
    const ogg_int64_t frame = offset / (2u * static_cast<uint32_t>(channels_));
    ov_pcm_seek(&decoder_->file, frame);
  }
  auto* out = static_cast<char*>(destination);
  uint32_t delivered = 0;
  while (delivered < count) {
    int section = 0;
    const int ask = static_cast<int>(std::min<uint32_t>(count - delivered, 1u << 30));
    const long got = ov_read(&decoder_->file, out + delivered, ask, 0, 2, 1, &section);
    if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
    if (got <= 0) break;           // the end, or damage the decoder cannot pass
    delivered += static_cast<uint32_t>(got);
  }
  position_ += delivered;
  return delivered;
}
