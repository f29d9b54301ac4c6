// One HTTP or HTTPS exchange on libcurl, run to its end on the calling thread.
//
// The caller (a worker thread of the HTTP client) describes the request, and
// the transfer reports reply bytes through a sink as they arrive. Only http
// and https URLs are accepted; redirects are followed by hand, at most
// kHttpMaxRedirects of them, and refused when they lead from https to http,
// to another scheme, or would re-send a POST body (307 and 308). TLS
// verification is always on. A connection that does not open within the
// connect time-out, a transfer that moves no byte for the stall time-out,
// one that moves fewer bytes than the minimum rate asks over a whole rate
// window (a server that trickles a byte now and then), and one that is not
// over by its total deadline fail. The transfer ends early, as a failure,
// once the abandon flag is set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sys {

inline constexpr int kHttpMaxRedirects = 5;

struct HttpRequestSpec {
  std::string url;
  bool post = false;
  // Header lines separated by "\r\n" or "\n"; for a POST without any, the
  // form content type is sent.
  std::string headers;
  std::vector<std::uint8_t> body;  // POST only
  std::string userAgent = "lklib";
  long connectTimeoutMs = 15000;
  long stallTimeoutMs = 30000;
  // The whole exchange, redirects included, from its start (0: no deadline).
  long totalTimeoutMs = 0;
  // Once connected, fewer than minBytesPerSecond on average over a window of
  // minRateWindowMs fails the transfer (either 0: no minimum).
  long minBytesPerSecond = 0;
  long minRateWindowMs = 0;
  // Replies longer than this fail (kTooLarge).
  std::size_t maxReplyBytes = 16u << 20;
  // When not empty: the reply goes to a temporary file beside this path,
  // which is renamed over it only after a whole reply with a 2xx status.
  std::string outputPath;
  // When not empty: the certificate authorities to trust instead of the
  // system's (tests only; no setting reaches it).
  std::string caFile;
};

enum class HttpOutcome {
  kComplete,          // a whole reply arrived (any status code)
  kAbandoned,         // the abandon flag ended it
  kBadUrl,            // not an http or https URL
  kConnectFailed,     // refused, unreachable, no such host, connect time-out
  kStalled,           // no byte moved for the stall time-out
  kTooSlow,           // fewer bytes than the minimum rate over a rate window
  kTimedOut,          // not over by the total deadline
  kTlsFailed,         // the peer's certificate or the handshake was refused
  kProtocolError,     // a malformed or truncated reply
  kRedirectRefused,   // a redirect that is not followed (see above)
  kTooLarge,          // the reply passed maxReplyBytes
  kOutputFileFailed,  // the temporary output file could not be made or written
  kOutputNotStored,   // a whole reply arrived but its status was not 2xx, so no file
  kFailed,            // anything else
};

struct HttpResult {
  HttpOutcome outcome = HttpOutcome::kFailed;
  long httpCode = 0;         // the last reply's status code (0 when none arrived)
  std::string detail;        // for the log: never holds a URL query or a body
  std::size_t received = 0;  // reply bytes kept
};

// Reply bytes for the memory sink (not called when outputPath is set).
using HttpSink = std::function<void(const char* bytes, std::size_t count)>;

// Runs the exchange to its end. Thread-safe: each call uses its own handle.
HttpResult PerformHttpTransfer(const HttpRequestSpec& spec, const std::atomic<bool>& abandoned,
                               const HttpSink& sink);

// The URL with every byte below 0x21 or above 0x7E written as "%XX", so that
// no byte can split the request line.
std::string EscapeUrlBytes(const std::string& url);

// The URL without its query and fragment, for the log.
std::string UrlForLog(const std::string& url);

// A short name of an outcome ("connect failed", ...).
const char* HttpOutcomeName(HttpOutcome outcome);

}  // namespace sys
