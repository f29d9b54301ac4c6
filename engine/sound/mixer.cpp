/*
 * Mixes circular PCM buffers into one stereo output. The engine side stages bytes between Lock and
 * Unlock, which marks the frames fresh; Mix then runs each playing voice through MixInto, which
 * resamples from the voice's fixed-point position and clears the flags of the frames it passes.
 * The mixer's mutex guards the bytes, the flags and the voice list, while transport state travels
 * in atomics. Buffers and mixer point at each other without owning, so whichever dies first
 * detaches itself.
 */
#include "engine/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;

// Clamps before narrowing, since a sum of 60000 would otherwise wrap to a negative sample instead
// of stopping at 32767.
int16_t Saturate16(float v) {
  const long r = std::lrint(v);
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return static_cast<int16_t>(r);
}

}  // namespace

// ---------------------------------------------------------------------------
// TMixerBuffer

TMixerBuffer::TMixerBuffer(TSoundMixer* mixer, int channels, int rate, uint32_t size)
    : mixer_(mixer),
      channels_(channels),
      rate_(rate),
      size_(size),
      blockAlign_(static_cast<uint32_t>(channels) * 2u),
      frames_(size / (static_cast<uint32_t>(channels) * 2u)),
      step_((static_cast<uint64_t>(rate) << 32) / TSoundMixer::kOutputRate),
      bytes_(size, 0),
      fresh_(size / (static_cast<uint32_t>(channels) * 2u), 0) {}

// Taking the lock waits out a mix in progress, so the mixer cannot be left using a destroyed
// voice.
TMixerBuffer::~TMixerBuffer() {
  if (!mixer_) return;
  std::lock_guard<std::mutex> lock(mixer_->mutex_);
  auto& voices = mixer_->voices_;
  voices.erase(std::remove(voices.begin(), voices.end(), this), voices.end());
}

void TMixerBuffer::Play(bool looping) {
  looping_.store(looping, std::memory_order_release);
  // Only a buffer that ran to its end rewinds; after Stop the position is kept. playing_ is set
  // last, so a mixer that sees it also sees the loop mode and position stored before it.
  if (ended_.exchange(false, std::memory_order_acq_rel)) position_.store(0, std::memory_order_release);
  playing_.store(true, std::memory_order_release);
}

void TMixerBuffer::Stop() { playing_.store(false, std::memory_order_release); }

void TMixerBuffer::GetPositions(uint32_t* play, uint32_t* write) const {
  if (ended_.load(std::memory_order_acquire)) {
    if (play) *play = 0;
    if (write) *write = 0;
    return;
  }
  // A play-once position may rest at or past the end until the next mix notices, so the modulo
  // keeps the cursor inside the buffer.
  const uint32_t frame = static_cast<uint32_t>(position_.load(std::memory_order_acquire) >> 32) % frames_;
  const uint32_t playByte = frame * blockAlign_;
  // The period being mixed, in this buffer's frames, rounded up.
  const uint64_t period = mixer_ ? static_cast<uint64_t>(mixer_->PeriodFrames()) : 0;
  // At 48,000 Hz a period of 1024 output frames covers 1114.56 source frames, which rounds up to
  // 1115.
  const uint64_t ahead = (period * step_ + kOne - 1) >> 32;
  const uint32_t aheadBytes = static_cast<uint32_t>((ahead % frames_) * blockAlign_);
  if (play) *play = playByte;
  if (write) *write = (playByte + aheadBytes) % size_;
}

void TMixerBuffer::SetAttenuation(int32_t attenuation) {
  attenuation_.store(std::clamp(attenuation, kSilentAttenuation, int32_t{0}), std::memory_order_relaxed);
}

uint8_t* TMixerBuffer::Lock(uint32_t offset, uint32_t bytes) {
  // A range may not wrap round the end; a caller crossing it needs two Lock/Unlock pairs, one
  // after the other.
  if (locked_ || bytes == 0 || offset >= size_ || bytes > size_ - offset) return nullptr;
  // The caller fills a private copy, so the mixer's lock is held only for the copies and not while
  // the engine produces sound.
  staging_.resize(bytes);
  if (mixer_) {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    std::memcpy(staging_.data(), bytes_.data() + offset, bytes);
  } else {
    std::memcpy(staging_.data(), bytes_.data() + offset, bytes);
  }
  lockOffset_ = offset;
  locked_ = true;
  return staging_.data();
}

bool TMixerBuffer::Unlock() {
  if (!locked_) return false;
  locked_ = false;
  auto copyIn = [this] {
    std::memcpy(bytes_.data() + lockOffset_, staging_.data(), staging_.size());
    // Frames wholly or partly written count as fresh.
    const uint32_t first = lockOffset_ / blockAlign_;
    // With 4-byte frames, 4 bytes written at offset 6 touch frames 1 and 2: first is 6 / 4 = 1 and
    // end is (6 + 4 + 3) / 4 = 3, exclusive.
    const uint32_t end = std::min<uint32_t>(
        frames_,
        static_cast<uint32_t>((uint64_t{lockOffset_} + staging_.size() + blockAlign_ - 1) / blockAlign_));
    std::fill(fresh_.begin() + first, fresh_.begin() + end, uint8_t{1});
  };
  if (mixer_) {
    std::lock_guard<std::mutex> lock(mixer_->mutex_);
    copyIn();
  } else {
    copyIn();
  }
  return true;
}

int16_t TMixerBuffer::SampleAt(uint32_t frame, int channel) const {
  // The bytes of the previous lap are still there, but a stale frame must not be heard again.
  if (!fresh_[frame]) return 0;
  int16_t s;
  std::memcpy(&s, bytes_.data() + std::size_t{frame} * blockAlign_ + static_cast<std::size_t>(channel) * 2u,
              2);
  return s;
}

void TMixerBuffer::Consume(uint32_t frame) {
  if (fresh_[frame]) {
    fresh_[frame] = 0;
  } else {
    underruns_.fetch_add(1, std::memory_order_relaxed);
  }
}

void TMixerBuffer::MixInto(float* acc, int frames) {
  const int32_t att = attenuation_.load(std::memory_order_relaxed);
  // Attenuation is in hundredths of a decibel, so -2000 (-20 dB) gives a gain of 0.1. The floor is
  // forced to exact zero, as the formula would still give 0.00001.
  const float gain = att <= kSilentAttenuation ? 0.0f : std::pow(10.0f, static_cast<float>(att) / 2000.0f);
  const bool looping = looping_.load(std::memory_order_acquire);
  uint64_t pos = position_.load(std::memory_order_relaxed);
  const uint64_t end = static_cast<uint64_t>(frames_) << 32;
  for (int k = 0; k < frames; ++k) {
    // The end is tested before a frame is produced, so a play-once buffer used up exactly at the
    // end of a period is reported as ended only in the next mix. The rest of acc is left as the
    // other voices made it.
    if (pos >= end) {
      if (!looping) {
        playing_.store(false, std::memory_order_release);
        ended_.store(true, std::memory_order_release);
        pos = 0;
        break;
      }
      // Wrapping by modulo keeps the fraction, so a loop does not drift in pitch or time.
      pos %= end;
    }
    const uint32_t i = static_cast<uint32_t>(pos >> 32);
    const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
    uint32_t next = i + 1;
    bool haveNext = true;
    if (next >= frames_) {
      next = 0;
      // The last frame blends towards frame 0 in a loop, and towards silence when playing once.
      haveNext = looping;
    }
    float left, right;
    if (channels_ == 1) {
      const float a = SampleAt(i, 0);
      const float b = haveNext ? static_cast<float>(SampleAt(next, 0)) : 0.0f;
      // Linear interpolation: at position 3.25, with samples 100 and 200, the result is 125.
      left = right = frac == 0.0f ? a : a + (b - a) * frac;
    } else {
      const float al = SampleAt(i, 0), ar = SampleAt(i, 1);
      if (frac == 0.0f) {
        left = al;
        right = ar;
      } else {
        const float bl = haveNext ? static_cast<float>(SampleAt(next, 0)) : 0.0f;
        const float br = haveNext ? static_cast<float>(SampleAt(next, 1)) : 0.0f;
        left = al + (bl - al) * frac;
        right = ar + (br - ar) * frac;
      }
    }
    float* out = acc + 2 * static_cast<std::ptrdiff_t>(k);
    out[0] += left * gain;
    out[1] += right * gain;
    // Every source frame the position moves past has played.
    const uint64_t after = pos + step_;
    // This can be zero or several: at 22,050 Hz the position passes a frame on every second output
    // frame, while at 88,200 Hz it passes two each time, and the skipped one is consumed too.
    const uint64_t passed = (after >> 32) - (pos >> 32);
    for (uint64_t p = 0; p < passed; ++p) Consume(static_cast<uint32_t>((i + p) % frames_));
    pos = after;
  }
  // Only a loop wraps here; a play-once position stays past the end so that the next call can
  // detect it.
  if (looping && pos >= end) pos %= end;
  position_.store(pos, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// TSoundMixer

TSoundMixer::TSoundMixer(int periodFrames) : periodFrames_(periodFrames > 0 ? periodFrames : 1) {}

TSoundMixer::~TSoundMixer() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Surviving buffers stay usable on their own: with a null mixer_ they skip the mutex and their
  // destructor returns early.
  for (TMixerBuffer* voice : voices_) voice->mixer_ = nullptr;
  voices_.clear();
}

std::shared_ptr<TMixerBuffer> TSoundMixer::CreateBuffer(int channels, int rate, uint32_t size,
                                                        std::string* why) {
  if (channels != 1 && channels != 2) {
    if (why) *why = "unsupported channel count";
    return nullptr;
  }
  if (rate < 8000 || rate > 192000) {
    if (why) *why = "unsupported sample rate";
    return nullptr;
  }
  const uint32_t block = static_cast<uint32_t>(channels) * 2u;
  // Rejecting zero and partial frames guarantees at least one frame, which the modulo operations
  // by frames_ and size_ rely on.
  if (size == 0 || size % block != 0) {
    if (why) *why = "buffer size is not a whole number of frames";
    return nullptr;
  }
  std::shared_ptr<TMixerBuffer> buffer(new TMixerBuffer(this, channels, rate, size));
  std::lock_guard<std::mutex> lock(mutex_);
  // The list holds a plain pointer, so the caller's shared_ptr alone decides how long the voice
  // lives.
  voices_.push_back(buffer.get());
  return buffer;
}

void TSoundMixer::Mix(int16_t* out, int frames) {
  if (frames <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  acc_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (TMixerBuffer* voice : voices_) {
    if (voice->playing_.load(std::memory_order_acquire)) voice->MixInto(acc_.data(), frames);
  }
  // Saturation waits until all voices are summed: 30000 + 10000 - 10000 stays 30000, where
  // clipping at each step would leave 22767. With no voice playing, this writes silence.
  for (size_t i = 0; i < acc_.size(); ++i) out[i] = Saturate16(acc_[i]);
}
