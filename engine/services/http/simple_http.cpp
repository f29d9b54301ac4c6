/*
 * Runs HTTP requests on threads of their own and lets the owner poll for the outcome. Send copies
 * the description into a fresh shared record, and the registry starts a thread that performs the
 * transfer, stores the reply and then publishes the status. Two signals mark the end: the atomic
 * status tells the owner that the reply can be read, and the ended flag, guarded by the registry's
 * mutex, tells the registry that the thread can be joined. Open must come before AddParameter, and
 * AddParameter before Send, because Send takes the description as it stands.
 */
#include "engine/services/http/simple_http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/sys/net/http_transfer.h"

// One request, shared by its owner (until abandoned) and its worker (until
// its transfer ends). The worker writes reply and httpCode before it
// publishes the status with release ordering; the owner reads them only
// after it has seen a status other than 0.
struct TSimpleHttpRequest {
  sys::HttpRequestSpec spec;
  bool toFile = false;
  std::atomic<int> status{0};
  std::atomic<bool> abandoned{false};
  bool ended = false;  // under the registry's lock
  int httpCode = 0;
  std::string reply;
};

namespace {

std::string gTestCaFile;
long gConnectTimeoutMs = 0;
long gStallTimeoutMs = 0;

struct TWorker {
  std::shared_ptr<TSimpleHttpRequest> request;
  std::thread thread;
};

class TWorkerRegistry {
 public:
  ~TWorkerRegistry() { Shutdown(2000); }

  // The lock is held until the worker is listed, so a transfer that ends at once waits in Run and
  // cannot set ended before Shutdown or a reap can find it.
  void Start(const std::shared_ptr<TSimpleHttpRequest>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapLocked();
    TWorker worker;
    worker.request = request;
    try {
      worker.thread = std::thread(&TWorkerRegistry::Run, this, request);
    } catch (const std::system_error&) {
      LogPrintf("HTTP: no worker thread could be started for %s", sys::UrlForLog(request->spec.url));
      // With no thread to do it, both end marks are set here, so the owner sees status 2 instead
      // of polling 0 forever.
      request->ended = true;
      request->status.store(2, std::memory_order_release);
      return;
    }
    workers_.push_back(std::move(worker));
  }

  // Abandons every request first and then waits against one shared deadline, so five slow workers
  // still cost boundMs in total, not five times that.
  int Shutdown(int boundMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (TWorker& worker : workers_) worker.request->abandoned.store(true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    cv_.wait_until(lock, deadline, [this] {
      for (const TWorker& worker : workers_)
        if (!worker.request->ended) return false;
      return true;
    });
    int left = 0;
    for (TWorker& worker : workers_) {
      if (worker.request->ended) {
        worker.thread.join();
      } else {
        worker.thread.detach();
        ++left;
      }
    }
    workers_.clear();
    if (left > 0)
      LogPrintf("HTTP: %d worker(s) still running at shutdown were left to end on their own", left);
    return left;
  }

  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapLocked();
    return static_cast<int>(workers_.size());
  }

 private:
  void ReapLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->request->ended) {
        it->thread.join();  // it has nothing left to do but return
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // The status is already published when this takes the lock, so the owner may read the reply
  // while the thread still counts as a worker.
  void Run(const std::shared_ptr<TSimpleHttpRequest>& request) {
    Transfer(*request);
    std::lock_guard<std::mutex> lock(mutex_);
    request->ended = true;
    cv_.notify_all();
  }

  static void Transfer(TSimpleHttpRequest& request) {
    std::string reply;
    sys::HttpSink sink;
    if (!request.toFile)
      sink = [&reply](const char* bytes, std::size_t count) { reply.append(bytes, count); };
    const sys::HttpResult result = sys::PerformHttpTransfer(request.spec, request.abandoned, sink);
    int status = 2;
    if (result.outcome == sys::HttpOutcome::kComplete) {
      status = 1;
    } else if (result.outcome == sys::HttpOutcome::kOutputFileFailed && result.httpCode == 0) {
      // Status 3 needs a code of 0, meaning that no reply status was received; a file failure with
      // a code, such as 200, stays 2.
      status = 3;
    }
    if (status != 1 && result.outcome != sys::HttpOutcome::kAbandoned) {
      LogPrintf("HTTP %s %s failed: %s%s%s", request.spec.post ? "POST" : "GET",
                sys::UrlForLog(request.spec.url), sys::HttpOutcomeName(result.outcome),
                result.detail.empty() ? "" : ": ", result.detail);
    }
    request.httpCode = static_cast<int>(result.httpCode);
    if (status == 1 && !request.toFile) request.reply = std::move(reply);
    request.status.store(status, std::memory_order_release);
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<TWorker> workers_;
};

// A positive whole-number setting, else the default (a wrong value is
// logged once per setting and run).
long PositiveSetting(const char* key, long fallback) {
  static std::vector<std::string> complained;
  const TString text = GetConfig(key, TString());
  if (text.IsEmpty()) return fallback;
  const int value = text.ToInt();
  // Formatting the number back and comparing rejects what a lenient parse could accept: "007" is
  // not equal to "7", so the fallback is used.
  if (value > 0 && TString::Format("%d", value) == text) return value;
  if (std::find(complained.begin(), complained.end(), key) == complained.end()) {
    complained.emplace_back(key);
    LogPrintf("HTTP: the setting %s = \"%s\" is not a positive whole number; %ld is used", key, text,
              fallback);
  }
  return fallback;
}

TWorkerRegistry& Registry() {
  static TWorkerRegistry registry;
  return registry;
}

bool IsUnreserved(unsigned char c) {
  static const char kEncoded[] = " \"#$%&+,/:;<=>?@[\\]^`{|}";
  return std::memchr(kEncoded, c, sizeof kEncoded - 1) == nullptr;
}

}  // namespace

TString UrlEncode(const char* text) {
  if (!text) return TString();
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // For "/", which is 0x2F, the high half 2 gives "2" and the low half 15 gives "F", so "%2F"
      // is written.
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return TString(std::string_view(out));
}

TSimpleHttp::TSimpleHttp() = default;

TSimpleHttp::~TSimpleHttp() { Abandon(); }

// Does not wait for the worker: its own shared pointer keeps the record alive after this one is
// dropped, and the flag, set first, asks the transfer to stop.
void TSimpleHttp::Abandon() {
  if (request_) request_->abandoned.store(true, std::memory_order_release);
  request_.reset();
}

void TSimpleHttp::Open(const TString& url, bool post, const char* outputFile) {
  rawBody_.clear();
  hasRawBody_ = false;
  url_ = url;
  outputFile_ = outputFile ? TString(outputFile) : TString();
  isPost_ = post;
  formBody_ = TString();
  extraHeaders_ = TString();
  firstParameter_ = true;
  Abandon();
}

// For GET on "u", a=1 and then b="x y" turn the URL into "u?a=1&b=x%20y"; for POST the body
// becomes "a=1&b=x%20y" and the URL is unchanged.
void TSimpleHttp::AddParameter(const TString& name, const TString& value) {
  TString& target = isPost_ ? formBody_ : url_;
  if (isPost_) {
    if (!firstParameter_) target += '&';
  } else {
    target += firstParameter_ ? '?' : '&';
  }
  target += name;
  target += '=';
  target += UrlEncode(value);
  firstParameter_ = false;
}

void TSimpleHttp::AddIntParameter(const TString& name, int value) {
  AddParameter(name, TString::Format("%d", value));
}

TSimpleHttpRequest* TSimpleHttp::PostRaw(const TString& url, const TString& headers, const void* body,
                                         int length) {
  Open(url, true, nullptr);
  extraHeaders_ = headers;
  // A null body or a length of 0 leaves hasRawBody_ false, and Send then falls back to formBody_,
  // which Open has just emptied.
  if (body && length != 0) {
    const char* bytes = static_cast<const char*>(body);
    const std::size_t size = length < 0 ? std::strlen(bytes) : static_cast<std::size_t>(length);
    rawBody_.assign(bytes, size);
    hasRawBody_ = true;
  }
  return Send(1);
}

// Each call makes a new record, so a late worker of an earlier request cannot touch this one. The
// returned pointer is borrowed: request_ owns the record, and the next Abandon may free it.
TSimpleHttpRequest* TSimpleHttp::Send(int /*flags*/) {
  Abandon();
  auto request = std::make_shared<TSimpleHttpRequest>();
  sys::HttpRequestSpec& spec = request->spec;
  spec.url = url_.CStr();
  spec.post = isPost_;
  spec.headers = extraHeaders_.CStr();
  if (isPost_) {
    const char* body = hasRawBody_ ? rawBody_.data() : formBody_.CStr();
    const std::size_t size = hasRawBody_ ? rawBody_.size() : formBody_.Length();
    spec.body.assign(body, body + size);
  }
  // The owner's cap covers replies in memory only; a reply for a file gets the full kHttpReplyCap.
  spec.maxReplyBytes = outputFile_.IsEmpty() ? replyCap_ : kHttpReplyCap;
  spec.caFile = gTestCaFile;
  if (gConnectTimeoutMs > 0) spec.connectTimeoutMs = gConnectTimeoutMs;
  if (gStallTimeoutMs > 0) spec.stallTimeoutMs = gStallTimeoutMs;
  spec.totalTimeoutMs = PositiveSetting("httptimeout", kHttpDefaultTimeoutMs);
  spec.minBytesPerSecond = PositiveSetting("httpminrate", kHttpDefaultMinRate);
  spec.minRateWindowMs = PositiveSetting("httpminratetime", kHttpDefaultMinRateTimeMs);
  // Set before the path check, so that GetStatus can report 3 after the early return below.
  request_ = request;

  if (!outputFile_.IsEmpty()) {
    // The worker may not use the file layer: the path is settled here.
    const TString path = ResolveFilePath(outputFile_, false);
    if (path.IsEmpty() || path.CharAt(0) == '@' || path.CharAt(0) == '&') {
      LogPrintf("HTTP: the output file %s cannot be written", outputFile_);
      request->status.store(3, std::memory_order_release);
      return request.get();
    }
    CreateFoldersForFile(path);
    spec.outputPath = path.CStr();
    request->toFile = true;
  }
  // The request's fields must be final by now: the worker reads spec and toFile without a lock.
  Registry().Start(request);
  return request.get();
}

int TSimpleHttp::GetStatus() const { return request_ ? request_->status.load(std::memory_order_acquire) : 2; }

const char* TSimpleHttp::GetResponse() const {
  if (!request_ || request_->toFile || GetStatus() != 1) return nullptr;
  return request_->reply.c_str();
}

// Taken from the string's size, so a reply with zero bytes inside is measured whole, where strlen
// on GetResponse would stop early.
std::size_t TSimpleHttp::GetResponseLength() const { return GetResponse() ? request_->reply.size() : 0; }

int TSimpleHttp::GetHttpCode() const { return request_ && GetStatus() != 0 ? request_->httpCode : 0; }

void TSimpleHttp::SetTestCertificateAuthority(const std::string& caFile) { gTestCaFile = caFile; }

void TSimpleHttp::SetTestTimeouts(long connectMs, long stallMs) {
  gConnectTimeoutMs = connectMs;
  gStallTimeoutMs = stallMs;
}

int ShutdownHttpWorkers(int boundMs) { return Registry().Shutdown(boundMs); }

int CountHttpWorkers() { return Registry().Count(); }
