// One call of the social service's REST interface.
//
// A request is a method name with text parameters (and, for uploads, file
// parts). Send completes it with the API key, the protocol version and a
// rising call id, signs it (MD5 over the key-sorted "key=value" pairs followed
// by the session secret) and posts it through its own HTTP client, as a form
// or as multipart/form-data. Poll reports its state; the first Poll that sees
// a whole 2xx reply parses it once: an "error_response" element gives a
// protocol error with its code, anything else goes to the kind's OnResponse.
//
// Requests live in shared handles (the manager's queue, its tracked list,
// windows). They are made, sent, polled and destroyed on the main thread; only
// the transfer runs on the HTTP client's worker.
//
// Nothing secret is logged: not the API key, the session key or secret, the
// signature, nor any body.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/services/http/simple_http.h"

namespace CWFacebook {

// Outcomes of TFacebookRequest::Poll.
enum : int {
  kRequestFinished = 0,
  kRequestPending = 1,
  kRequestProtocolError = 2,
  kRequestNetworkError = 3,
  kRequestAbandoned = 4,
};

// The boundary between multipart sections, and the protocol version sent.
inline constexpr const char* kMultipartBoundary = "JhDwZvHzJnZmYjDqDuJxJy";
inline constexpr const char* kProtocolVersion = "1.0";

// A class identity: the address of a class's ClassId function.
using TRequestClassId = void (*)();

using TParameterMap = std::map<TString, TString, TStringLess>;

// One file section of a multipart body.
struct TFacebookFilePart {
  TString header;  // the section's header lines, without the final line break
  std::vector<char> data;
};

// Keys the scripts use for the game's own purposes; never signed nor sent.
bool IsLocalOnlyParameter(const TString& key);

// Appends one multipart section (header, CR LF CR LF, data, CR LF, "--",
// boundary, CR LF) and returns the body's new length.
std::size_t AppendMultipartPart(std::string& body, const TString& header, const char* data,
                                std::size_t length, const std::string& boundary = kMultipartBoundary);

// The REST address from the setting "socialresturl": https, or http only to
// the loopback interface. Empty (logged once per distinct value) when the
// setting is empty or refused.
TString GetRestEndpoint();
// Whether a service address may be used: https with a host, or http to
// 127.0.0.1, localhost or [::1]; no blanks or control characters.
bool IsAcceptedServiceUrl(const TString& url);

// The longest reply a request keeps (a kind that may need more sets its own
// through GetHttp().SetReplyCap): what the main thread reads stays small.
inline constexpr std::size_t kSocialReplyCap = 1u << 20;

class TFacebookRequest : public std::enable_shared_from_this<TFacebookRequest> {
 public:
  TFacebookRequest();
  virtual ~TFacebookRequest();
  TFacebookRequest(const TFacebookRequest&) = delete;
  TFacebookRequest& operator=(const TFacebookRequest&) = delete;

  static void ClassId() {}
  virtual const char* ClassName() const { return "TFacebookRequest"; }
  virtual bool IsKindOf(TRequestClassId id) const { return id == &TFacebookRequest::ClassId; }

  // Completes, signs and posts the request. Without an API key or a usable
  // REST address nothing is posted and the request fails at once (logged).
  void Send();
  // The signature of the parameters: MD5 over every key that is neither
  // empty nor local-only, in key order, as "key=value" without separators,
  // followed by the secret; 32 lower-case hexadecimal digits.
  static TString Sign(const TParameterMap& parameters, const TString& secret);
  // The boundary of a body: kMultipartBoundary, unless a value or a file's
  // data holds it, which would cut the part short; then the first of
  // kMultipartBoundary + "0", + "1", ... that none holds.
  static std::string ChooseBoundary(const TParameterMap& parameters,
                                    const std::map<TString, TFacebookFilePart, TStringLess>& fileParts);
  // The multipart body Send posts for these parameters and file parts.
  static std::string BuildMultipartBody(const TParameterMap& parameters,
                                        const std::map<TString, TFacebookFilePart, TStringLess>& fileParts,
                                        const std::string& boundary = kMultipartBoundary);
  // 0 finished, 1 pending, 2 protocol error, 3 network error, 4 abandoned.
  int Poll();

  int GetRequestId() const { return requestId_; }
  int GetErrorCode() const { return errorCode_; }
  bool IsAbandoned() const { return abandoned_; }
  bool IsSent() const { return sent_; }
  bool IsMultipart() const { return multipart_; }
  const TParameterMap& GetParameters() const { return parameters_; }
  const std::map<TString, TFacebookFilePart, TStringLess>& GetFileParts() const { return fileParts_; }
  TSimpleHttp& GetHttp() { return http_; }
  TString GetMethod() const;

  // Flags the request abandoned and cancels its transfer (the manager).
  void Abandon();

  // The program-wide counters (tests): the next request id and the last call id.
  static int PeekNextRequestId();
  static int PeekLastCallId();

 protected:
  // Reads a reply that was not an "error_response"; runs at most once.
  virtual void OnResponse() = 0;
  // The reply text, for OnResponse (empty when there is none).
  TString GetResponseText() const;
  void SetParameter(const TString& key, const TString& value) { parameters_[key] = value; }
  void SetMultipart(bool on) { multipart_ = on; }
  TParameterMap& Parameters() { return parameters_; }
  std::map<TString, TFacebookFilePart, TStringLess>& FileParts() { return fileParts_; }

 private:
  void ParseResponse();
  void ReportFailure(const char* why);

  TSimpleHttp http_;
  TParameterMap parameters_;
  std::map<TString, TFacebookFilePart, TStringLess> fileParts_;
  bool multipart_ = false;
  int errorCode_ = 0;
  bool parsed_ = false;
  bool protocolError_ = false;
  bool sent_ = false;
  bool abandoned_ = false;
  bool notPosted_ = false;        // Send refused to post (no key or address)
  bool failureReported_ = false;  // the network failure was logged
  int requestId_;
};

}  // namespace CWFacebook
