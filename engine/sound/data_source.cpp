/*
 * Turns a sound name into a readable source. The registry picks a builder by the name's extension
 * or, failing that, by probing for files, and the Ogg builder then chooses between decoding during
 * playback and one decoded copy in memory. That copy is filled once, in its constructor, so later
 * reads are plain memory copies.
 */
#include "engine/sound/data_source.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/sound/sound_manager.h"

namespace {

// Built on first call, so it exists however early a builder is registered. The map's sort order,
// not the order of registration, decides which extension is probed first.
std::map<TString, TSoundDataSourceBuilder*, TStringLess>& Builders() {
  static std::map<TString, TSoundDataSourceBuilder*, TStringLess> builders;
  return builders;
}

TOggDataSourceBuilder g_oggBuilder;

}  // namespace

// ---------------------------------------------------------------------------
// TMemDataSource

TMemDataSource::TMemDataSource(const std::shared_ptr<TSoundDataSource>& source)
    : rate_(source->GetRate()), channels_(source->GetChannels()), duration_(source->GetDuration()) {
  const uint64_t length = std::min<uint64_t>(source->GetLength(), kMaxMemorySourceBytes);
  data_.resize(static_cast<size_t>(length));
  // A file that decodes shorter than its header says ends where the data
  // ends: what was not delivered is not part of the sound.
  const uint32_t got = length ? source->Read(data_.data(), 0, static_cast<uint32_t>(length)) : 0;
  data_.resize(got);
  data_.shrink_to_fit();
}

uint32_t TMemDataSource::Read(void* destination, uint32_t offset, uint32_t count) {
  TSoundLock lock;
  const uint32_t length = static_cast<uint32_t>(data_.size());
  if (offset >= length) return 0;
  // Subtracting cannot wrap here, while offset + count could: with 100 bytes held, offset 90 and
  // count 20 give 10.
  if (count > length - offset) count = length - offset;
  if (count) std::memcpy(destination, data_.data() + offset, count);
  return count;
}

// ---------------------------------------------------------------------------
// Builders

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Build(const TString& name, bool streamFromFile) {
  auto ogg = std::make_shared<TOggDataSource>();
  if (!ogg->Open(name, streamFromFile)) return nullptr;
  if (streamFromFile) return ogg;
  // The setting lifts only the duration limit; the byte cap still applies, at about 380 seconds of
  // 44,100 Hz stereo.
  const bool small = ogg->GetDuration() < kMemorySourceDuration || IsEnabled(TString("keepogguncompressed"));
  // Past the cap the decoded copy would be too big to hold; the sound then
  // decodes while it plays.
  if (small && ogg->GetLength() <= kMaxMemorySourceBytes) return std::make_shared<TMemDataSource>(ogg);
  return ogg;
}

void RegisterSoundDataSourceBuilder(const TString& extension, TSoundDataSourceBuilder* builder) {
  Builders()[extension] = builder;
}

void RegisterOggDataSourceBuilder() { RegisterSoundDataSourceBuilder(TString("ogg"), &g_oggBuilder); }

void ClearSoundDataSourceBuilders() { Builders().clear(); }

std::shared_ptr<TSoundDataSource> OpenSoundDataSource(const TString& name, bool streamFromFile) {
  auto& builders = Builders();
  const int dot = name.FindChar('.', TString::kBackward);
  if (dot >= 0) {
    auto it = builders.find(name.Substring(dot + 1));
    // A matching builder has the last word: if it returns null, no other extension is tried.
    if (it != builders.end() && it->second) return it->second->Build(name, streamFromFile);
  }
  for (const auto& [extension, builder] : builders) {
    // The builder gets the name without the extension found here and must add it itself, as
    // TOggDataSource::Open does.
    if (builder && FileExists(name + "." + extension)) return builder->Build(name, streamFromFile);
  }
  return nullptr;
}
