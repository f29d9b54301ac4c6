// Sound data sources: random-access 16-bit signed little-endian PCM, channels
// interleaved (bytes = frames x channels x 2), with a known format, length and
// duration.
//
// TOggDataSource decodes an Ogg Vorbis file while it is read, from the file
// or from a copy of the whole compressed file in memory; TMemDataSource holds
// a whole decoded sound. Builders registered by extension choose the kind;
// the only builder is the Ogg one under "ogg". Reads take the sound lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"

class TSoundDataSource {
 public:
  virtual ~TSoundDataSource() = default;
  // Copies up to count bytes from offset; the bytes copied (fewer at the end).
  virtual uint32_t Read(void* destination, uint32_t offset, uint32_t count) = 0;
  virtual uint64_t GetLength() = 0;
  virtual int GetRate() = 0;
  virtual int GetChannels() = 0;
  virtual double GetDuration() = 0;
};

// Sounds whose decoded form would exceed this stay Ogg sources even when a
// memory source was asked for.
inline constexpr uint64_t kMaxMemorySourceBytes = 64u * 1024u * 1024u;
// Sounds shorter than this (seconds) are decoded into memory once.
inline constexpr double kMemorySourceDuration = 2.0;

class TOggDecoder;

class TOggDataSource : public TSoundDataSource {
 public:
  TOggDataSource();
  ~TOggDataSource() override;
  TOggDataSource(const TOggDataSource&) = delete;
  TOggDataSource& operator=(const TOggDataSource&) = delete;

  // Opens the name (or the name + ".ogg") through the file layer; streaming
  // from the file keeps it open, otherwise the compressed file is copied
  // into memory. False for a missing file (silently) or one that is not Ogg
  // Vorbis ("OGG file could not be opened").
  virtual bool Open(const TString& name, bool streamFromFile);
  // Decodes from an in-memory Ogg file (copied); the same checks as Open.
  bool OpenMemory(const void* data, size_t size);

  uint32_t Read(void* destination, uint32_t offset, uint32_t count) override;
  uint64_t GetLength() override { return length_; }
  int GetRate() override { return rate_; }
  int GetChannels() override { return channels_; }
  double GetDuration() override { return duration_; }

 private:
  bool Start();

  std::unique_ptr<TOggDecoder> decoder_;
  int rate_ = 0;
  int channels_ = 0;
  double duration_ = 0.0;
  uint64_t length_ = 0;
  uint32_t position_ = 0;
};

class TMemDataSource : public TSoundDataSource {
 public:
  // Decodes the whole source (at most kMaxMemorySourceBytes); the length is
  // what the source actually delivered.
  explicit TMemDataSource(const std::shared_ptr<TSoundDataSource>& source);
  uint32_t Read(void* destination, uint32_t offset, uint32_t count) override;
  uint64_t GetLength() override { return data_.size(); }
  int GetRate() override { return rate_; }
  int GetChannels() override { return channels_; }
  double GetDuration() override { return duration_; }

 private:
  std::vector<uint8_t> data_;
  int rate_;
  int channels_;
  double duration_;
};

class TSoundDataSourceBuilder {
 public:
  virtual ~TSoundDataSourceBuilder() = default;
  virtual std::shared_ptr<TSoundDataSource> Build(const TString& name, bool streamFromFile) = 0;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
 public:
  std::shared_ptr<TSoundDataSource> Build(const TString& name, bool streamFromFile) override;
};

// Stores a builder (not owned) under an extension without its dot.
void RegisterSoundDataSourceBuilder(const TString& extension, TSoundDataSourceBuilder* builder);
// Registers the Ogg builder under "ogg".
void RegisterOggDataSourceBuilder();
// Empties the registry (tests).
void ClearSoundDataSourceBuilders();
// The source for a name: by its extension's builder, else by the first
// registered extension whose file exists with the extension added.
std::shared_ptr<TSoundDataSource> OpenSoundDataSource(const TString& name, bool streamFromFile);
