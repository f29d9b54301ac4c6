/*
 * Fetches one http or https URL with libcurl, one hop at a time, and passes the body either to the
 * caller's sink or to a temporary file that is renamed into place at the end. PerformHttpTransfer
 * sets up one easy handle and loops: it builds the headers, lets RunHop drive the hop, then either
 * stops or checks the redirect target and goes round again. The libcurl callbacks run inside
 * RunHop and share a Transfer with it, where they leave byte counts, activity times and the reason
 * for refusing data. OutcomeOf combines those flags with libcurl's code to name the result.
 */
#include "engine/sys/net/http_transfer.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>

namespace sys {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for socket activity lasts, so the abandon flag and the
// stall clock are looked at several times a second.
constexpr int kPollSliceMs = 50;

// Transfers may start on several threads at once, so call_once makes the first caller run the
// global set-up while the others wait for it to finish.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool IsHttps(const std::string& url) { return StartsWithNoCase(url, "https://"); }
bool IsHttpOrHttps(const std::string& url) { return StartsWithNoCase(url, "http://") || IsHttps(url); }

bool IsRedirectCode(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// State of one exchange, handed to the callbacks as their user pointer. They run on the thread
// that drives the transfer, so the plain fields need no lock; only the abandon flag is shared with
// other threads. The pointers borrow PerformHttpTransfer's arguments, and an fd of -1 means the
// body goes to the sink.
struct Transfer {
  const HttpRequestSpec* spec = nullptr;
  const std::atomic<bool>* abandoned = nullptr;
  const HttpSink* sink = nullptr;
  CURL* easy = nullptr;
  int fd = -1;
  std::size_t received = 0;
  std::size_t moved = 0;  // header and body bytes of every hop
  bool tooLarge = false;
  bool writeFailed = false;
  Clock::time_point lastMove;
  Clock::time_point start;        // of the whole exchange
  Clock::time_point windowStart;  // of the current rate window
  std::size_t windowMoved = 0;    // `moved` when it began
  curl_off_t lastDown = -1;
  curl_off_t lastUp = -1;
  bool https = false;  // the current hop's scheme
  long replyCode = 0;  // of the reply whose headers are arriving
  bool replyHasLocation = false;
};

// Loops because write may take only part of the bytes; a call interrupted by a signal is repeated,
// and any other error ends the loop with false.
bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// Returning a count other than n makes libcurl end the hop with CURLE_WRITE_ERROR. OutcomeOf then
// needs tooLarge or writeFailed to learn why; with neither set it reports an abandoned transfer.
std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->lastMove = Clock::now();
  t->moved += n;
  if (t->abandoned->load(std::memory_order_acquire)) return 0;
  // The body of a redirect that will be followed is not part of the reply.
  if (IsRedirectCode(t->replyCode) && t->replyHasLocation) return n;
  // Since received never passes maxReplyBytes, the subtraction cannot wrap, whereas received + n
  // could. With a limit of 10 and 8 bytes kept, a chunk of 3 exceeds the 2 left and is refused
  // whole, so none of it reaches the file or sink.
  if (n > t->spec->maxReplyBytes - t->received) {
    t->tooLarge = true;
    return 0;
  }
  if (t->fd >= 0) {
    if (!WriteAll(t->fd, bytes, n)) {
      t->writeFailed = true;
      return 0;
    }
  } else if (*t->sink) {
    (*t->sink)(bytes, n);
  }
  t->received += n;
  return n;
}

// libcurl passes one header line per call without a terminating zero, hence the copy into a
// string. The status and Location noted here let OnBody recognise a redirect's body before any of
// it arrives.
std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->lastMove = Clock::now();
  t->moved += n;
  const std::string line(bytes, n);
  if (line.compare(0, 5, "HTTP/") == 0) {
    // A new reply begins (also after an interim 1xx one).
    const std::size_t blank = line.find(' ');
    // For "HTTP/1.1 302 Found" the blank is at index 8, so parsing starts at index 9 and stops
    // after 302.
    t->replyCode = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
    t->replyHasLocation = false;
  } else if (n > 9 && strncasecmp(line.c_str(), "location:", 9) == 0) {
    t->replyHasLocation = true;
  }
  return n;
}

// Also called while nothing arrives, so upload progress counts as movement for the stall clock and
// an abandon request is noticed without incoming data. A non-zero return makes libcurl stop with
// CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t down, curl_off_t, curl_off_t up, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastMove = Clock::now();
  }
  return t->abandoned->load(std::memory_order_acquire) ? 1 : 0;
}

HttpOutcome OutcomeOf(CURLcode code, const Transfer& t) {
  switch (code) {
    case CURLE_OK: return HttpOutcome::kComplete;
    case CURLE_WRITE_ERROR:
      if (t.tooLarge) return HttpOutcome::kTooLarge;
      if (t.writeFailed) return HttpOutcome::kOutputFileFailed;
      return HttpOutcome::kAbandoned;
    case CURLE_ABORTED_BY_CALLBACK: return HttpOutcome::kAbandoned;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    // Only libcurl's own connect time-out gets here: the time-outs that RunHop raises use the same
    // code but set cutShort, which the caller looks at first.
    case CURLE_OPERATION_TIMEDOUT: return HttpOutcome::kConnectFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return HttpOutcome::kTlsFailed;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING: return HttpOutcome::kProtocolError;
    default: return HttpOutcome::kFailed;
  }
}

// Builds the header list of one hop; the caller frees it.
curl_slist* BuildHeaders(const HttpRequestSpec& spec, bool post, bool https) {
  curl_slist* list = nullptr;
  // No "Expect: 100-continue" round trip before a body.
  list = curl_slist_append(list, "Expect:");
  if (post || https) list = curl_slist_append(list, "Pragma: no-cache");
  // The caller's header lines go out with a POST only, so a GET that follows a redirected POST
  // does not carry them.
  if (!post) return list;
  bool any = false;
  std::size_t start = 0;
  // Splits at '\n' and trims '\r': "A: 1\r\nB: 2" gives "A: 1" and "B: 2". Blank lines are
  // skipped, so a text made only of them still gets the default content type.
  while (start < spec.headers.size()) {
    std::size_t end = spec.headers.find('\n', start);
    if (end == std::string::npos) end = spec.headers.size();
    std::string line = spec.headers.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) {
      list = curl_slist_append(list, line.c_str());
      any = true;
    }
    start = end + 1;
  }
  if (!any) list = curl_slist_append(list, "Content-Type: application/x-www-form-urlencoded");
  return list;
}

// Runs one hop on the easy handle: the multi interface waits in short
// slices so that the abandon flag and the clocks are seen promptly. A hop
// the clocks end sets cutShort (kStalled, kTooSlow or kTimedOut).
CURLcode RunHop(CURL* easy, Transfer& t, HttpOutcome& cutShort) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, easy);
  // The stall clock, rate window and reply state begin anew with each hop, while moved and start
  // carry on over the whole exchange. The -1 values make the first progress report count as
  // movement.
  t.lastMove = Clock::now();
  t.windowStart = t.lastMove;
  t.windowMoved = t.moved;
  t.lastDown = t.lastUp = -1;
  t.replyCode = 0;
  t.replyHasLocation = false;
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    // The result must be read before the handle is removed from the multi handle, because the
    // message does not survive the removal.
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (running == 0) {  // ended without a message: treat as a failure
      result = CURLE_FAILED_INIT;
      break;
    }
    if (t.abandoned->load(std::memory_order_acquire)) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Until the connection (and its TLS handshake) is up, the connect
    // time-out governs; the stall clock starts afterwards.
    curl_off_t connected = 0;
    curl_easy_getinfo(easy, t.https ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected);
    const Clock::time_point now = Clock::now();
    auto since = [now](Clock::time_point then) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
    };
    // libcurl reports zero until the connection, or the TLS handshake for https, is complete.
    // Moving both clocks forward until then keeps a slow connect from counting as a stall or a low
    // rate. The total deadline is measured from t.start and is not held back.
    if (connected == 0) {
      t.lastMove = now;
      t.windowStart = now;
      t.windowMoved = t.moved;
    }
    if (since(t.lastMove) >= t.spec->stallTimeoutMs) {
      cutShort = HttpOutcome::kStalled;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (t.spec->totalTimeoutMs > 0 && since(t.start) >= t.spec->totalTimeoutMs) {
      cutShort = HttpOutcome::kTimedOut;
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    if (t.spec->minBytesPerSecond > 0 && t.spec->minRateWindowMs > 0) {
      const long long window = since(t.windowStart);
      if (window >= t.spec->minRateWindowMs) {
        // The need is scaled to the time that really passed, as the check runs only between waits.
        // At 1000 bytes a second, a 5000 ms window looked at after 5020 ms needs 5020 bytes.
        const double needed = double(t.spec->minBytesPerSecond) * double(window) / 1000.0;
        if (double(t.moved - t.windowMoved) < needed) {
          cutShort = HttpOutcome::kTooSlow;
          result = CURLE_OPERATION_TIMEDOUT;
          break;
        }
        // A window that passed is closed and a fresh one begins, so an early burst cannot make up
        // for a later trickle.
        t.windowStart = now;
        t.windowMoved = t.moved;
      }
    }
    // Returns early when a socket becomes active, so the slice limits only how long an idle
    // transfer goes without a check.
    curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

std::string Scheme(const std::string& url) { return IsHttps(url) ? "https" : "http"; }

}  // namespace

// '%' is left alone, so a URL that is already escaped passes unchanged and escaping twice does no
// harm. The unsigned loop variable keeps the digit index within 0 to 15: byte 0xE9 becomes "%E9".
std::string EscapeUrlBytes(const std::string& url) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (c < 0x21 || c > 0x7E) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UrlForLog(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  // Drop any user name and password.
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t hostStart = scheme + 3;
    const std::size_t pathStart = out.find('/', hostStart);
    const std::size_t at = out.rfind('@', pathStart == std::string::npos ? out.size() : pathStart);
    if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
  }
  return EscapeUrlBytes(out);
}

const char* HttpOutcomeName(HttpOutcome outcome) {
  switch (outcome) {
    case HttpOutcome::kComplete: return "complete";
    case HttpOutcome::kAbandoned: return "abandoned";
    case HttpOutcome::kBadUrl: return "not an http or https URL";
    case HttpOutcome::kConnectFailed: return "connection failed";
    case HttpOutcome::kStalled: return "stalled";
    case HttpOutcome::kTooSlow: return "too slow";
    case HttpOutcome::kTimedOut: return "timed out";
    case HttpOutcome::kTlsFailed: return "TLS verification or handshake failed";
    case HttpOutcome::kProtocolError: return "malformed or truncated reply";
    case HttpOutcome::kRedirectRefused: return "redirect refused";
    case HttpOutcome::kTooLarge: return "reply too large";
    case HttpOutcome::kOutputFileFailed: return "output file could not be written";
    case HttpOutcome::kOutputNotStored: return "reply status not 2xx, output file not written";
    case HttpOutcome::kFailed: break;
  }
  return "failed";
}

HttpResult PerformHttpTransfer(const HttpRequestSpec& spec, const std::atomic<bool>& abandoned,
                               const HttpSink& sink) {
  HttpResult result;
  std::string url = EscapeUrlBytes(spec.url);
  if (!IsHttpOrHttps(url)) {
    result.outcome = HttpOutcome::kBadUrl;
    result.detail = "only http and https URLs are fetched";
    return result;
  }
  InitCurlOnce();

  Transfer t;
  t.start = Clock::now();
  t.spec = &spec;
  t.abandoned = &abandoned;
  t.sink = &sink;

  std::string tempPath;
  if (!spec.outputPath.empty()) {
    std::string pattern = spec.outputPath + ".part-XXXXXX";
    // mkstemp writes the chosen name into the pattern itself, so it needs a writable buffer.
    // Staying in the target's folder lets the final rename replace the file in one step.
    t.fd = mkstemp(pattern.data());
    if (t.fd < 0) {
      result.outcome = HttpOutcome::kOutputFileFailed;
      result.detail = std::string("temporary file: ") + std::strerror(errno);
      return result;
    }
    tempPath = pattern;
  }
  auto dropTemp = [&] {
    if (t.fd >= 0) ::close(t.fd);
    t.fd = -1;
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
    tempPath.clear();
  };

  CURL* easy = curl_easy_init();
  if (!easy) {
    dropTemp();
    result.detail = "no transfer handle";
    return result;
  }
  t.easy = easy;
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  // Keeps libcurl from using signals for its time-outs, which would be unsuitable in a process
  // with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are left to the loop below, which can then examine each target before anything is
  // sent to it.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!spec.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, spec.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, spec.userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, spec.connectTimeoutMs);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  // Without this libcurl would never call OnProgress.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  bool post = spec.post;
  for (int hop = 0;; ++hop) {
    const bool https = IsHttps(url);
    t.https = https;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    if (post) {
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes. libcurl does not copy the body, so
      // spec.body must stay unchanged until the hop ends; the "" stands in for a null pointer,
      // which would make libcurl ask a read callback for the data.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                       spec.body.empty() ? "" : reinterpret_cast<const char*>(spec.body.data()));
    } else {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_slist* headers = BuildHeaders(spec, post, https);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    HttpOutcome cutShort = HttpOutcome::kComplete;
    errorText[0] = 0;
    const CURLcode code = RunHop(easy, t, cutShort);
    // The handle only borrows the list, so it is detached before the list is freed.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.httpCode);

    // Looked at before the code, so an abandon request wins even over a hop that has just
    // completed.
    if (abandoned.load(std::memory_order_acquire)) {
      result.outcome = HttpOutcome::kAbandoned;
      break;
    }
    if (code != CURLE_OK) {
      switch (cutShort) {
        case HttpOutcome::kStalled:
          result.outcome = cutShort;
          result.detail = "no data moved for " + std::to_string(spec.stallTimeoutMs) + " ms";
          break;
        case HttpOutcome::kTooSlow:
          result.outcome = cutShort;
          result.detail = "fewer than " + std::to_string(spec.minBytesPerSecond) + " bytes a second over " +
                          std::to_string(spec.minRateWindowMs) + " ms";
          break;
        case HttpOutcome::kTimedOut:
          result.outcome = cutShort;
          result.detail = "not over within " + std::to_string(spec.totalTimeoutMs) + " ms";
          break;
        default:
          result.outcome = OutcomeOf(code, t);
          result.detail = errorText[0] ? errorText : curl_easy_strerror(code);
          break;
      }
      break;
    }
    char* location = nullptr;
    // libcurl gives the target as an absolute URL, resolving a relative Location against the
    // current one. The string belongs to the handle, so it is copied before the next hop. A
    // redirect status without a target counts as a complete reply.
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    if (!IsRedirectCode(result.httpCode) || !location) {
      result.outcome = HttpOutcome::kComplete;
      break;
    }
    const std::string next = EscapeUrlBytes(location);
    // Set in advance for the refusals below; if none applies, the next hop overwrites it.
    result.outcome = HttpOutcome::kRedirectRefused;
    // hop starts at 0, so with a limit of 5 the sixth request (hop 5) may still be answered, but a
    // redirect from it is refused.
    if (hop + 1 > kHttpMaxRedirects) {
      result.detail = "more than " + std::to_string(kHttpMaxRedirects) + " redirects";
      break;
    }
    if (!IsHttpOrHttps(next)) {
      result.detail = "redirect to a scheme other than http or https";
      break;
    }
    if (https && !IsHttps(next)) {
      result.detail = "redirect from https to http";
      break;
    }
    if (post && (result.httpCode == 307 || result.httpCode == 308)) {
      result.detail = "redirect " + std::to_string(result.httpCode) + " would send the request body to " +
                      Scheme(next) + " " + UrlForLog(next);
      break;
    }
    // 301, 302 and 303 after a POST fetch the new place with GET.
    if (post) post = false;
    url = next;
  }
  curl_easy_cleanup(easy);

  result.received = t.received;
  if (t.fd >= 0) {
    if (result.outcome == HttpOutcome::kComplete && result.httpCode >= 200 && result.httpCode <= 299) {
      // Closing comes before the rename because a delayed write error may only show up there.
      // Clearing fd at once keeps dropTemp from closing the same descriptor again.
      const bool closed = ::close(t.fd) == 0;
      t.fd = -1;
      if (!closed || ::rename(tempPath.c_str(), spec.outputPath.c_str()) != 0) {
        result.outcome = HttpOutcome::kOutputFileFailed;
        result.detail = std::string("could not store the output file: ") + std::strerror(errno);
        dropTemp();
      }
      tempPath.clear();
    } else {
      if (result.outcome == HttpOutcome::kComplete) {
        result.outcome = HttpOutcome::kOutputNotStored;
        result.detail = "status " + std::to_string(result.httpCode);
      }
      dropTemp();
    }
  }
  return result;
}

}  // namespace sys
