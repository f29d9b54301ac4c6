// The metrics service: whether play metrics are posted, the post settings
// fetched from the service, and the upload of "user:metrics.txt" at exit.
//
// Requests go to "https://<setting site>/servlet/..." (the service host
// defaults to kDefaultMetricsSite). "user:postsettings.xml" may hold a
// top-level element "disablepostmetrics" whose attribute "until" switches
// posting off: negative for good, 0 not at all, a date YYYYMMDD until the
// day before it. Waiting for a reply polls every 50 ms and ends at a
// deadline as well as at the HTTP client's own time-outs, so a stalled
// service never holds the game at exit.
//
// The upload sends whole rows, at most 64 KiB of them, and after a 2xx reply
// removes exactly what was sent; anything else leaves the file as it was.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "engine/core/timesource.h"
#include "engine/core/tstring.h"

inline constexpr const char* kDefaultMetricsSite = "metrics.larkspan.example";
// Largest upload, in bytes.
inline constexpr std::size_t kMetricsUploadLimit = 65536;

struct TMetricsUploadOptions {
  // Waiting: a poll every 50 ms until the reply or the deadline.
  std::function<void(uint32_t ms)> sleep;  // empty: the system's sleep
  const TTimeSource* clock = nullptr;      // empty: the platform time source
  uint32_t deadlineMs = 10000;
  std::function<std::time_t()> wallClock;  // today's date; empty: std::time
};

// True when "user:postsettings.xml" switches posting off today.
bool IsPostMetricsDisabled(const TMetricsUploadOptions& options = {});
// "postmetrics" is on and posting is not switched off; with fetch the post
// settings are first fetched from the service (a failed fetch keeps the
// old file).
bool ShouldPostMetrics(bool fetch, const TMetricsUploadOptions& options = {});
// Uploads the rows of "user:metrics.txt"; true when some were sent and the
// service took them (they are then removed from the file).
bool UploadExitStats(const TMetricsUploadOptions& options = {});

// The part of a metrics file that one upload sends: whole rows (each ended
// by LF) up to limit bytes. A first row longer than the limit goes alone,
// cut at the limit (it can never go whole).
std::size_t MetricsUploadLength(const char* text, std::size_t size, std::size_t limit = kMetricsUploadLimit);
