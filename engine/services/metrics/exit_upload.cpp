/*
 * Decides whether play metrics may be posted and sends the metrics file to the service.
 * ShouldPostMetrics checks the setting and the local switch-off file, and after an optional fetch
 * checks the file again; UploadExitStats posts the leading part of the metrics file and then cuts
 * that part off. Both block their caller in WaitForReply, which polls the HTTP client.
 * UploadExitStats does not consult ShouldPostMetrics, so that check is left to its caller.
 */
#include "engine/services/metrics/exit_upload.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/file.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/services/http/simple_http.h"
#include "engine/sys/posix/atomic_file.h"
#include "engine/sys/sdl/timer.h"

namespace {

constexpr char kPostSettingsFile[] = "user:postsettings.xml";
constexpr char kMetricsFile[] = "user:metrics.txt";
constexpr uint32_t kPollMs = 50;

// Polls the request until it ends or the deadline passes; the status then
// (0 when the deadline ended the wait).
int WaitForReply(const TSimpleHttp& http, const TMetricsUploadOptions& options) {
  const TTimeSource& clock = options.clock ? *options.clock : GetPlatformTimeSource();
  const uint32_t start = clock.GetMilliseconds();
  int status;
  while ((status = http.GetStatus()) == 0) {
    // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 10 is 16 ms.
    if (clock.GetMilliseconds() - start >= options.deadlineMs) return 0;
    if (options.sleep)
      options.sleep(kPollMs);
    else
      sys::SleepMilliseconds(kPollMs);
  }
  return status;
}

TString ServiceUrl(const char* servlet) {
  return TString::Format("https://%s/servlet/%s", GetConfig("site", kDefaultMetricsSite), servlet);
}

int Today(const TMetricsUploadOptions& options) {
  const std::time_t now = options.wallClock ? options.wallClock() : std::time(nullptr);
  std::tm parts{};
  // A failed conversion gives 0, which is below any positive "until", so posting then counts as
  // disabled.
  if (!localtime_r(&now, &parts)) return 0;
  // Year, month and day weigh 10000, 100 and 1, so later dates are larger numbers and < compares
  // them.
  return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

}  // namespace

bool IsPostMetricsDisabled(const TMetricsUploadOptions& options) {
  if (!FileExists(kPostSettingsFile)) return false;
  TXmlNode document;
  document.ParseFile(kPostSettingsFile);
  const TXmlNode* disable = document.FindChild("disablepostmetrics");
  if (!disable) return false;
  const int until = disable->GetAttribute("until").ToInt();
  if (until < 0) return true;
  if (until == 0) return false;
  return Today(options) < until;
}

bool ShouldPostMetrics(bool fetch, const TMetricsUploadOptions& options) {
  // A switch-off already on disk ends it here, before a request is made.
  if (!IsEnabled("postmetrics") || IsPostMetricsDisabled(options)) return false;
  if (!fetch) return true;
  TSimpleHttp http;
  http.Open(ServiceUrl("postSettings") + GetConfig("postsettingsparam"), false, kPostSettingsFile);
  http.Send(1);
  // The reply replaces the file only when it came whole with a 2xx status.
  if (WaitForReply(http, options) == 0) LogPrintf("Metrics: the post settings did not arrive in time");
  return !IsPostMetricsDisabled(options);
}

std::size_t MetricsUploadLength(const char* text, std::size_t size, std::size_t limit) {
  if (size <= limit) return size;
  // With "ab\ncdef\n" (8 bytes) and a limit of 5, end steps back from 5 to 3 and only "ab\n" is
  // sent.
  std::size_t end = limit;
  while (end > 0 && text[end - 1] != '\n') --end;
  return end > 0 ? end : limit;
}

bool UploadExitStats(const TMetricsUploadOptions& options) {
  if (!FileExists(kMetricsFile)) return false;
  std::string text;
  if (!FileReadAll(kMetricsFile, text) || text.empty()) return false;
  const std::size_t length = MetricsUploadLength(text.data(), text.size());

  TSimpleHttp http;
  http.Open(ServiceUrl("exitStats"), true, nullptr);
  http.AddParameter("game", GetConfig("lkgamehandle"));
  http.AddParameter("game_version", GetConfig("version"));
  http.AddParameter("game_variant", "windows");
  http.AddParameter("portalname", GetConfig("portalname"));
  http.AddParameter("guid", GetConfig("postmetricsid"));
  http.AddParameter("game_data", TString(text.data(), static_cast<int>(length)));
  http.Send(1);
  const int status = WaitForReply(http, options);
  const int code = http.GetHttpCode();
  // A whole reply kept in memory has status 1 whatever its code, so the 2xx range is tested
  // separately.
  if (status != 1 || code < 200 || code > 299) {
    if (status == 0)
      LogPrintf("Metrics: the upload got no reply in time; %s kept", kMetricsFile);
    else
      LogPrintf("Metrics: the upload failed (status %d, HTTP %d); %s kept", status, code, kMetricsFile);
    return false;
  }

  // Only what was sent goes; rows written meanwhile stay.
  std::string now;
  // The file is read again, and its first length bytes must still match; cutting a changed file
  // could drop rows that were not sent.
  if (!FileReadAll(kMetricsFile, now) || now.compare(0, length, text, 0, length) != 0) {
    LogPrintf("Metrics: %s changed during the upload; kept", kMetricsFile);
    return true;
  }
  if (now.size() == length) {
    if (!RemoveFile(kMetricsFile))
      LogPrintf("Metrics: %s could not be removed after the upload", kMetricsFile);
    return true;
  }
  // Of 70000 bytes with 65500 sent, the last 4500 are written back as the new file.
  const TString path = ResolveFilePath(kMetricsFile, true);
  std::string why;
  if (path.IsEmpty() ||
      !sys::ReplaceFileAtomically(path.CStr(), now.data() + length, now.size() - length, &why)) {
    LogPrintf("Metrics: the sent rows could not be removed from %s: %s", kMetricsFile, why.c_str());
  }
  return true;
}
