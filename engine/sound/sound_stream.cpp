/*
 * Turns source data into playback: a spooler reads the bytes, and the stream puts them into a ring
 * buffer that is refilled one half at a time. CreateBuffer fills the first half, Play starts the
 * buffer, and the manager's polls call Service, which refills a half, brings in a queued sound
 * when the data runs out, or returns false to have the stream taken off the active list. Without a
 * buffer the stream is silent and its end is told by a clock. The stream holds the sound data and
 * the instance weakly, so it keeps neither alive.
 */
#include "engine/sound/sound_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/sound/data_source.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"

namespace {

constexpr uint32_t kMaxBufferSize = 0xFFFFFFFu;

}  // namespace

// ---------------------------------------------------------------------------
// TStreamSpooler

TStreamSpooler::TStreamSpooler(std::shared_ptr<TSoundDataSource> source) : source_(std::move(source)) {}

TStreamSpooler::~TStreamSpooler() = default;

// Copies up to length bytes from the current position and returns false once the data has ended.
// With 1000 bytes in all, position 900 and length 300, it writes 100 bytes and returns false, or
// with loop wraps, adds 200 from the start and returns true. Data that ends exactly at length
// still returns true; the end shows on the next call.
bool TStreamSpooler::Fill(uint32_t length, uint8_t* area, uint32_t* written, bool loop) {
  // Cleared first, so that whatever the data does not reach plays as silence.
  if (area && length) std::memset(area, 0, length);
  *written = 0;
  if (!source_ || length == 0) return true;
  const uint64_t total = source_->GetLength();
  // A wrap that brings no data would loop for ever: the data has ended.
  bool wrapped = false;
  bool dataSinceWrap = false;
  while (*written < length) {
    uint32_t request = length - *written;
    bool atEnd = false;
    // A length beyond 32 bits cannot be compared with position_; the end is then found only by a
    // short read.
    if ((total >> 32) == 0) {
      const uint32_t total32 = static_cast<uint32_t>(total);
      if (position_ >= total32) {
        request = 0;
        atEnd = true;
      } else if (request > total32 - position_) {
        request = total32 - position_;
        atEnd = true;
      }
    }
    if (request > 0) {
      const uint32_t count = source_->Read(area + *written, position_, request);
      if (count < request) {
        atEnd = true;
        request = count;
      }
    }
    position_ += request;
    *written += request;
    if (request > 0) dataSinceWrap = true;
    if (atEnd) {
      // The first wrap is allowed without data, since the position may have stood at the end
      // already. An empty source therefore wraps once and then ends.
      if (!loop || (wrapped && !dataSinceWrap)) return false;
      position_ = 0;
      wrapped = true;
      dataSinceWrap = false;
    }
  }
  return true;
}

void TStreamSpooler::SetTime(float seconds) {
  // Written this way round so that NaN also goes to the start.
  if (!source_ || !(seconds > 0.0f)) {
    position_ = 0;
    return;
  }
  // Rounded down to a whole frame, so that reading never starts inside a sample or with the wrong
  // channel. At 22050 Hz stereo, 0.5 seconds is frame 11025, byte 44100.
  const double frame = std::floor(static_cast<double>(seconds) * source_->GetRate());
  const double bytes = frame * source_->GetChannels() * 2.0;
  position_ = bytes >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

float TStreamSpooler::GetDuration() { return source_ ? static_cast<float>(source_->GetDuration()) : 0.0f; }

// ---------------------------------------------------------------------------
// TSoundStream

std::shared_ptr<TSoundStream> TSoundStream::Create(TSoundManager* manager,
                                                   std::unique_ptr<TStreamSpooler> spooler, bool loop,
                                                   int soundType,
                                                   const std::shared_ptr<TStreamNotify>& data) {
  auto* stream = new TSoundStream(manager, std::move(spooler), loop, soundType, data);
  // From here the manager's list owns the stream; the returned handle is a second one.
  return manager->AddStream(stream);
}

TSoundStream::TSoundStream(TSoundManager* manager, std::unique_ptr<TStreamSpooler> spooler, bool loop,
                           int soundType, const std::shared_ptr<TStreamNotify>& data)
    : manager_(manager),
      spooler_(std::move(spooler)),
      current_(data),
      soundType_(soundType),
      loop_(loop),
      clock_(&manager->GetTimeSource()) {}

TSoundStream::~TSoundStream() {
  spooler_.reset();
  // Each notify may run game code; hold them first, the stream's fields
  // may change under it.
  if (auto finished = finished_.lock()) finished->OnStreamEnd(this);
  if (auto current = current_.lock()) current->OnStreamEnd(this);
  if (auto queued = queued_.lock()) queued->OnStreamEnd(this);
  queuedSpooler_.reset();
  // The instance has only a raw pointer to the stream, so it must be cleared before the memory
  // goes.
  if (auto instance = instance_.lock()) instance->ClearStream(this);
  if (buffer_) buffer_->Stop();
  buffer_.reset();
}

// Returns false without a log line when there is no device, which leaves the stream silent and
// timed by its clock. The size is rounded up to a multiple of 8, so that each half normally holds
// whole frames: 11025 Hz mono for 2 seconds is 44100 bytes, made 44104, with halves of 22052.
bool TSoundStream::CreateBuffer(int rate, int channels, int bitsPerSample, float seconds) {
  if (!manager_->IsInitialised() || !manager_->GetMixer()) return false;
  TSoundLock lock;
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  const uint32_t bytesPerSecond = static_cast<uint32_t>(rate) * blockAlign;
  double size = std::floor(static_cast<double>(static_cast<float>(bytesPerSecond)) * seconds + 0.5);
  // Catches negative sizes and NaN; together with the upper limit below it keeps the conversion to
  // an integer defined.
  if (!(size >= 0.0)) size = 0.0;
  uint64_t bytes = static_cast<uint64_t>(std::min(size, 4294967295.0));
  bytes = (bytes + 7) & ~uint64_t{7};
  if (bytes < 4) bytes = 4;
  if (bytes > kMaxBufferSize) bytes = kMaxBufferSize;
  std::string why;
  // The format is checked before the size is cut to whole frames, because zero channels would make
  // that a division by zero.
  if (bitsPerSample != 16) {
    why = "unsupported sample size";
  } else if (channels < 1 || channels > 2 || rate < 8000 || rate > 192000) {
    why = "unsupported format";
  } else {
    // Whole frames: the mixer reads frame by frame.
    bytes -= bytes % blockAlign;
    buffer_ = manager_->GetMixer()->CreateBuffer(channels, rate, static_cast<uint32_t>(bytes), &why);
  }
  if (!buffer_) {
    ReportSoundError(why.c_str(), kSoundErrorBadFormat, kSoundStreamModule, 233);
    return false;
  }
  bufferSize_ = static_cast<uint32_t>(bytes);
  bufferDuration_ = static_cast<float>(static_cast<double>(bufferSize_) / bytesPerSecond);
  // Service takes half a buffer off for each half it reaches after the data ended, so the last
  // data gets a full turn to be heard: 44104, then 22052, then 0 and the end.
  endCountdown_ = static_cast<int32_t>(bufferSize_);
  exhausted_ = false;
  created_ = true;
  // Puts the first half of the data in place before Play starts the buffer.
  Service(true);
  return true;
}

bool TSoundStream::Service(bool initial) {
  TSoundLock lock;
  if (buffer_) {
    uint32_t play = 0xFFFFFFFFu, write = 0xFFFFFFFFu;
    buffer_->GetPositions(&play, &write);
    const uint32_t mid = bufferSize_ / 2;
    uint32_t offset;
    int half;
    // Only a half the device is not using may be written. With a middle of 22052, a write position
    // of 10000 selects the second half; play at 20000 with write at 23000 spans the middle, so
    // nothing is done; with both beyond it the first half is filled.
    if (!initial && write < mid) {
      offset = mid;
      half = 2;
    } else if (!initial && play <= mid) {
      return true;  // the device is crossing the middle
    } else {
      offset = 0;
      half = 1;
    }
    // This half was filled by an earlier poll, so filling it again would skip data. The positions
    // then only serve to tell that a play-once buffer is over.
    if (half == lastHalf_) {
      if (playOnce_ && play >= write) return false;
      return true;
    }
    lastHalf_ = half;
    if (exhausted_) {
      endCountdown_ -= static_cast<int32_t>(mid);
      // A queued sound keeps the stream going even when the countdown has run out.
      if (endCountdown_ <= 0 && !queuedSpooler_) {
        buffer_->Stop();
        spooler_.reset();
        return false;
      }
    }
    uint8_t* area = buffer_->Lock(offset, mid);
    if (!area) {
      ReportSoundError("lock failed", kSoundErrorGeneric, kSoundStreamModule, 409);
      return false;
    }
    uint32_t written = 0;
    if (spooler_) {
      exhausted_ = !spooler_->Fill(mid, area, &written, loop_);
    } else {
      std::memset(area, 0, mid);
      exhausted_ = true;
    }
    if (exhausted_ && queuedSpooler_) {
      SwitchToNext();
      // The new sound starts right behind the old one's last byte. If the old one gave 10000 of
      // 22052 bytes, the next 12052 come from the new one, without a gap.
      if (written < mid) {
        spooler_->Rewind();
        uint32_t more = 0;
        exhausted_ = !spooler_->Fill(mid - written, area + written, &more, loop_);
      }
    }
    buffer_->Unlock();
    return true;
  }
  if (!spooler_) return true;
  const double elapsed = clock_.GetTime() / 1000.0;
  // The duration must be passed, not just reached: a 1.5 second sound goes on at 1500 ms and ends
  // at the first poll after that.
  if (!(spooler_->GetDuration() < elapsed)) return true;
  if (queuedSpooler_) {
    SwitchToNext();
    clock_.Reset();
    clock_.Start();
    return true;
  }
  return false;
}

void TSoundStream::SwitchToNext() {
  spooler_ = std::move(queuedSpooler_);
  exhausted_ = false;
  // The new sound gets a full countdown: one left from the previous sound
  // would cut the new one short.
  endCountdown_ = static_cast<int32_t>(bufferSize_);
  // The old sound's end is only noted here, as this may be the refill thread; ServiceStreams
  // reports it. It must be saved before current_ is overwritten. Callers make sure that
  // queuedSpooler_ is set.
  finished_ = current_;
  if (auto instance = instance_.lock()) instance->TakeQueuedSound(this);
  current_ = queued_;
  queued_.reset();
}

void TSoundStream::PlayBuffer() { buffer_->Play(!playOnce_); }

void TSoundStream::Play(bool playOnce) {
  TSoundLock lock;
  if (playOnce) playOnce_ = true;
  if (buffer_) {
    SetVolume(manager_->GetVolume(soundType_));
    if (manager_->IsActive()) {
      PlayBuffer();
    } else {
      // Marked as held, so that SystemPause starts the buffer when the manager becomes active
      // again.
      held_ = true;
      paused_ = true;
    }
  }
  clock_.Reset();
  clock_.Start();
}

void TSoundStream::SetVolume(float volume) {
  // NaN counts as silence.
  float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  // Runs from 0 at full volume down towards -5000, cut to a whole number: 0.75 gives -1250 and 0.5
  // gives -2500. Zero has its own value instead of -5000.
  int32_t attenuation;
  if (v == 0.0f)
    attenuation = kSilentAttenuation;
  else
    attenuation = static_cast<int32_t>(std::trunc(-(1.0 - static_cast<double>(v)) * 5000.0));
  if (buffer_) buffer_->SetAttenuation(attenuation);
}

void TSoundStream::Pause(bool pause) {
  TSoundLock lock;
  if (buffer_) {
    if (!pause) {
      // Cleared before Play, which sets it again when the manager is inactive.
      paused_ = false;
      Play(playOnce_);
      clock_.Start();
    } else {
      paused_ = true;
      buffer_->Stop();
      // A pause by the game cancels the hold, so the stream stays paused when the manager becomes
      // active again.
      held_ = false;
      clock_.Pause();
    }
    return;
  }
  // Without a buffer the clock is not reset, because the time already played decides when the
  // sound ends.
  if (pause)
    clock_.Pause();
  else
    clock_.Start();
}

void TSoundStream::SystemPause(bool pause) {
  TSoundLock lock;
  if (pause) {
    if (!paused_) {
      Pause(true);
      // Set after Pause, which clears it. Streams that were already paused are not marked, so the
      // resume below passes them over.
      held_ = true;
    }
  } else if (held_) {
    Pause(false);
    held_ = false;
  }
}

void TSoundStream::Stop(bool deferred) {
  TSoundLock lock;
  // Destroying the stream can run a callback that stops the same playback again; that call must
  // end here, since shared_from_this no longer works in the destructor.
  if (stopped_) return;
  stopped_ = true;
  if (buffer_) buffer_->Stop();
  queuedSpooler_.reset();
  // Dropped, so that the destructor does not notify a sound that never started.
  queued_.reset();
  // Keeps the stream alive until the lists are done. When this is the last handle, an immediate
  // stop destroys the stream as this function returns, still under the lock, and the end callbacks
  // run then.
  std::shared_ptr<TSoundStream> self = shared_from_this();
  if (deferred)
    manager_->RetireStream(self);
  else
    manager_->RemoveStream(self);
}

bool TSoundStream::QueueNext(const std::shared_ptr<TStreamNotify>& data,
                             std::unique_ptr<TStreamSpooler>& spooler) {
  TSoundLock lock;
  // The last data has had its full turn and the stream is about to end. On a refusal the spooler
  // stays with the caller; on success a sound queued earlier is replaced.
  if (created_ && exhausted_ && endCountdown_ <= 0) return false;
  // A play-once buffer that already reached its end cannot carry on.
  if (buffer_ && playOnce_ && buffer_->HasEnded()) return false;
  queued_ = data;
  queuedSpooler_ = std::move(spooler);
  // A buffer played once stops at its end and would cut the queued sound:
  // from now on it loops and is refilled by halves until the chain ends.
  if (playOnce_) {
    playOnce_ = false;
    // Only a running buffer is switched at once. A paused one picks up the change when it resumes,
    // through PlayBuffer.
    if (buffer_ && buffer_->IsPlaying()) buffer_->Play(true);
  }
  return true;
}
