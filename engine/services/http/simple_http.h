// TSimpleHttp: the engine's HTTP client.
//
// An owner describes one request (URL, GET or POST, form parameters or a raw
// body, header lines, an optional output file) and Send starts it on a worker
// thread of its own; the owner never blocks. It polls GetStatus from the main
// thread and reads the reply with GetResponse once the status is 1.
//
// Status: 0 running, 1 a whole reply arrived (GetHttpCode tells its status
// code), 2 failed (no connection, a refused redirect or certificate, a stall,
// a transfer slower than the minimum rate or not over by the deadline, a
// malformed or too large reply, or a reply for an output file whose status
// was not 2xx), 3 the output file could not be created. 2 also when nothing
// was sent.
//
// Settings (read when a request starts; a value that is not a positive
// whole number is logged once and the default used):
//   "httptimeout"      ms a whole exchange may take (default 120000)
//   "httpminrate"      bytes a second a transfer must keep up (default 64)...
//   "httpminratetime"  ...averaged over windows of this many ms (default 30000)
//
// The owner and the worker share the request record: abandoning a request
// (Open, Send, PostRaw, the destructor) sets its flag and lets go of it, and
// the worker ends with its transfer. Every worker is listed in one registry;
// ended workers are joined as new requests start, and ShutdownHttpWorkers
// abandons and joins the rest within a bound. Main thread only.
//
// A reply kept in memory is capped at kHttpReplyCap bytes; a longer one fails
// (status 2, logged). A reply for an output file goes to a temporary file
// beside it and replaces the file only after a whole 2xx reply. Nothing of a
// URL's query or of a body is ever logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/tstring.h"

struct TSimpleHttpRequest;

inline constexpr std::size_t kHttpReplyCap = 16u << 20;
inline constexpr long kHttpDefaultTimeoutMs = 120000;
inline constexpr long kHttpDefaultMinRate = 64;
inline constexpr long kHttpDefaultMinRateTimeMs = 30000;

class TSimpleHttp {
 public:
  TSimpleHttp();
  virtual ~TSimpleHttp();
  TSimpleHttp(const TSimpleHttp&) = delete;
  TSimpleHttp& operator=(const TSimpleHttp&) = delete;

  // Starts describing a request; outputFile is a logical file name (null:
  // the reply stays in memory). Abandons the current request.
  void Open(const TString& url, bool post, const char* outputFile = nullptr);
  // A form parameter: for POST into the body ("&" between them), for GET
  // onto the URL ("?" before the first, even when the URL has a query
  // already; "&" afterwards). The value is UrlEncoded, the name is not.
  void AddParameter(const TString& name, const TString& value);
  void AddIntParameter(const TString& name, int value);
  // Open (POST, no output file) with header lines and a body; a negative
  // length takes the body as zero-terminated text. Then Send(1).
  TSimpleHttpRequest* PostRaw(const TString& url, const TString& headers, const void* body, int length);
  // Starts the request described. Flag bit 0 asks that the reply not be
  // cached (nothing is cached here, so it has no effect).
  TSimpleHttpRequest* Send(int flags);

  int GetStatus() const;
  // The reply as zero-terminated text when the status is 1 and it was kept
  // in memory; null otherwise. Valid until the next Open, Send, PostRaw or
  // the destructor. GetResponseLength gives its length in bytes.
  const char* GetResponse() const;
  std::size_t GetResponseLength() const;
  // The status code of the last reply (0 while running or when none came).
  int GetHttpCode() const;
  // The longest reply this client's requests keep in memory (at most
  // kHttpReplyCap, which is also the default); a longer one fails. Owners
  // that know how much a reply can hold set less, so that what they read on
  // the main thread stays small.
  void SetReplyCap(std::size_t bytes) { replyCap_ = bytes < kHttpReplyCap ? bytes : kHttpReplyCap; }

  // The request being described (for tests and logging hooks).
  const TString& GetUrl() const { return url_; }

  // Test hooks: certificate authorities to trust instead of the system's,
  // and shorter time-outs (0 restores the defaults). Never set from settings.
  static void SetTestCertificateAuthority(const std::string& caFile);
  static void SetTestTimeouts(long connectMs, long stallMs);

 private:
  void Abandon();

  TString url_;
  TString outputFile_;
  TString formBody_;
  TString extraHeaders_;
  std::string rawBody_;
  bool hasRawBody_ = false;
  bool firstParameter_ = true;
  bool isPost_ = false;
  std::size_t replyCap_ = kHttpReplyCap;
  std::shared_ptr<TSimpleHttpRequest> request_;
};

// Copies the text, replacing each of the 24 characters
//   space " # $ % & + , / : ; < = > ? @ [ \ ] ^ ` { | }
// by "%" and two upper-case hexadecimal digits; every other byte (control
// bytes and bytes above 0x7F included) stays as it is.
TString UrlEncode(const char* text);
inline TString UrlEncode(const TString& text) { return UrlEncode(text.CStr()); }

// Abandons every request still running and waits up to boundMs for their
// workers to end, joining them; workers that do not end in time are left to
// end on their own (logged). Returns the number left running.
int ShutdownHttpWorkers(int boundMs = 3000);
// Workers started and not yet joined (for tests).
int CountHttpWorkers();
