/*
 * Builds, signs and posts a single REST call and turns the state of its transfer into a request
 * status. Send takes the API key and session secret from the existing manager and the address from
 * the settings, adds the protocol parameters and the signature, and posts either a form or a
 * multipart body. Repeated calls of Poll then watch the transfer until the reply can be parsed and
 * passed to OnResponse. A request is sent at most once, and a parsed result stays until the
 * request is abandoned.
 */
#include "engine/services/social/social_request.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/md5.h"
#include "engine/core/settings.h"
#include "engine/files/xml.h"
#include "engine/services/social/social_manager.h"

namespace CWFacebook {

namespace {

int gNextRequestId = 0;
// Raised just before use, so the first posted call carries 1; a request that Send declines to post
// takes no number.
int gLastCallId = 0;

// Parameters meant for the program itself: a name listed here is left out of both the signature
// and the posted data, and the two must agree. Matching is case-sensitive.
constexpr const char* kLocalOnlyKeys[] = {
    "defaultusertext", "dialogfile",  "ingametitle",      "iconname",           "level",
    "score",           "total_score", "total_story_mode", "filename_to_upload", "metrics_on_success",
};

bool StartsWithNoCase(const TString& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return text.Length() >= n && strncasecmp(text.CStr(), prefix, n) == 0;
}

}  // namespace

bool IsLocalOnlyParameter(const TString& key) {
  for (const char* local : kLocalOnlyKeys)
    if (std::strcmp(key.CStr(), local) == 0) return true;
  return false;
}

// Each part ends with the delimiter that opens the next one, so the body must already hold an
// opening delimiter before the first real part. Returns the new size of the whole body, not of the
// part.
std::size_t AppendMultipartPart(std::string& body, const TString& header, const char* data,
                                std::size_t length, const std::string& boundary) {
  body.append(header.CStr(), header.Length());
  body += "\r\n\r\n";
  if (data && length > 0) body.append(data, length);
  body += "\r\n--";
  body += boundary;
  body += "\r\n";
  return body.size();
}

bool IsAcceptedServiceUrl(const TString& url) {
  for (unsigned i = 0; i < url.Length(); ++i) {
    // Unsigned, so that bytes from 0x80 up are not negative and caught by the control-character
    // test.
    const auto c = static_cast<unsigned char>(url.CharAt(i));
    if (c <= 0x20 || c == 0x7f) return false;
  }
  if (StartsWithNoCase(url, "https://")) return url.Length() > std::strlen("https://");
  for (const char* loopback : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!StartsWithNoCase(url, loopback)) continue;
    const char next = url.CharAt(static_cast<unsigned>(std::strlen(loopback)));
    if (next == 0 || next == ':' || next == '/') return true;
  }
  return false;
}

TString GetRestEndpoint() {
  // Remembers the last refused value so that repeated sends log it once; a different refused value
  // is logged again.
  static TString lastRefused;
  TString url = GetConfig("socialresturl");
  if (url.IsEmpty()) return TString();
  if (IsAcceptedServiceUrl(url)) return url;
  if (url != lastRefused) {
    // The address itself is not secret, but a query could carry anything.
    LogPrintf("social: the setting socialresturl is not an https address (http only to loopback); refused");
    lastRefused = url;
  }
  return TString();
}

TFacebookRequest::TFacebookRequest() : requestId_(gNextRequestId++) { http_.SetReplyCap(kSocialReplyCap); }

TFacebookRequest::~TFacebookRequest() = default;

int TFacebookRequest::PeekNextRequestId() { return gNextRequestId; }
int TFacebookRequest::PeekLastCallId() { return gLastCallId; }

TString TFacebookRequest::GetMethod() const {
  auto it = parameters_.find("method");
  return it == parameters_.end() ? TString() : it->second;
}

// Hashes "key=value" pairs with nothing between them, in the map's order, then the secret: a=1 and
// b=2 with secret "s" hash the text "a=1b=2s".
TString TFacebookRequest::Sign(const TParameterMap& parameters, const TString& secret) {
  TMd5 md5;
  for (const auto& [key, value] : parameters) {
    if (key.IsEmpty() || IsLocalOnlyParameter(key)) continue;
    md5.Update(key.CStr(), key.Length());
    md5.Update("=", 1);
    md5.Update(value.CStr(), value.Length());
  }
  md5.Update(secret.CStr(), secret.Length());
  return TString(TMd5::ToHex(md5.Finish()));
}

// Looks for "--" plus the boundary in the values and file data, and tries suffixes 0, 1, 2 and so
// on until none holds it. Data containing the plain delimiter but not the one ending in 0 gets
// suffix 0. The loop ends because finite data can hold only finitely many candidates.
std::string TFacebookRequest::ChooseBoundary(
    const TParameterMap& parameters, const std::map<TString, TFacebookFilePart, TStringLess>& fileParts) {
  auto heldBy = [&](const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    for (const auto& [key, value] : parameters)
      if (std::string_view(value.CStr(), value.Length()).find(delimiter) != std::string_view::npos)
        return true;
    for (const auto& [key, part] : fileParts)
      if (std::search(part.data.begin(), part.data.end(), delimiter.begin(), delimiter.end()) !=
          part.data.end())
        return true;
    return false;
  };
  std::string boundary = kMultipartBoundary;
  for (int suffix = 0; heldBy(boundary); ++suffix) boundary = kMultipartBoundary + std::to_string(suffix);
  return boundary;
}

std::string TFacebookRequest::BuildMultipartBody(
    const TParameterMap& parameters, const std::map<TString, TFacebookFilePart, TStringLess>& fileParts,
    const std::string& boundary) {
  std::string body;
  // An empty part with no header serves only to write the opening delimiter.
  AppendMultipartPart(body, TString(), nullptr, 0, boundary);
  for (const auto& [key, value] : parameters) {
    if (IsLocalOnlyParameter(key)) continue;
    AppendMultipartPart(body, TString("Content-Disposition: form-data; name=\"") + key + "\"", value.CStr(),
                        value.Length(), boundary);
  }
  for (const auto& [key, part] : fileParts)
    AppendMultipartPart(body, part.header, part.data.data(), part.data.size(), boundary);
  // The last delimiter closes the body: "--boundary--".
  if (body.size() >= 2) body.replace(body.size() - 2, 2, "--");
  return body;
}

void TFacebookRequest::Send() {
  if (sent_) return;
  TFacebookManager* manager = TFacebookManager::Existing();
  const TString apiKey = manager ? manager->GetApiKey() : TString();
  const TString secret = manager ? manager->GetSessionSecret() : TString();
  const TString endpoint = GetRestEndpoint();
  // Set before the checks, so a request that cannot be posted is not tried again; Poll reports it
  // as a network error.
  sent_ = true;
  if (apiKey.IsEmpty() || endpoint.IsEmpty()) {
    notPosted_ = true;
    LogPrintf("social: request %d (%s) not sent: %s", requestId_, GetMethod(),
              apiKey.IsEmpty() ? "no API key" : "no usable REST address (setting socialresturl)");
    return;
  }
  parameters_["api_key"] = apiKey;
  parameters_["v"] = kProtocolVersion;
  parameters_["call_id"] = TString::Format("%d", ++gLastCallId);
  // The right side is evaluated first, so the signature is computed before this assignment creates
  // the "sig" entry. Parameters changed after this line would no longer match it.
  parameters_["sig"] = Sign(parameters_, secret);
  if (multipart_) {
    const std::string boundary = ChooseBoundary(parameters_, fileParts_);
    const std::string body = BuildMultipartBody(parameters_, fileParts_, boundary);
    const TString headers =
        TString("Content-Type: multipart/form-data; boundary=") + TString(boundary) + "\r\nMIME-version: 1.0";
    http_.PostRaw(endpoint, headers, body.data(), static_cast<int>(body.size()));
  } else {
    http_.Open(endpoint, true);
    for (const auto& [key, value] : parameters_)
      if (!IsLocalOnlyParameter(key)) http_.AddParameter(key, value);
    http_.Send(1);
  }
}

// Poll tests this flag first, so abandoning overrides even a finished result.
void TFacebookRequest::Abandon() {
  abandoned_ = true;
  // Re-opening on an empty address lets go of the running transfer.
  http_.Open(TString(), false);
}

void TFacebookRequest::ReportFailure(const char* why) {
  if (failureReported_) return;
  failureReported_ = true;
  LogPrintf("social: request %d (%s) failed: %s", requestId_, GetMethod(), why);
}

// The order of the tests matters: the local flags settle the answer before the transfer is asked,
// and a parsed reply is not parsed again. Network failures are worked out anew on each poll but
// logged once.
int TFacebookRequest::Poll() {
  if (abandoned_) return kRequestAbandoned;
  if (!sent_) return kRequestPending;
  if (notPosted_) return kRequestNetworkError;
  if (parsed_) return protocolError_ ? kRequestProtocolError : kRequestFinished;
  const int status = http_.GetStatus();
  if (status == 0) return kRequestPending;
  if (status != 1) {
    ReportFailure(status == 3 ? "the reply could not be stored" : "no reply (connection, time-out or size)");
    return kRequestNetworkError;
  }
  const int code = http_.GetHttpCode();
  // Only a 2xx status with a reply text goes on to parsing; a service error inside such a reply is
  // a protocol error, not a network error.
  if (code < 200 || code > 299 || !http_.GetResponse()) {
    if (!failureReported_) {
      failureReported_ = true;
      LogPrintf("social: request %d (%s) failed: HTTP status %d", requestId_, GetMethod(), code);
    }
    return kRequestNetworkError;
  }
  ParseResponse();
  return protocolError_ ? kRequestProtocolError : kRequestFinished;
}

TString TFacebookRequest::GetResponseText() const {
  const char* text = http_.GetResponse();
  return text ? TString(text, static_cast<int>(http_.GetResponseLength())) : TString();
}

void TFacebookRequest::ParseResponse() {
  if (parsed_) return;
  // Set before OnResponse runs, so a poll made from within it does not parse a second time.
  parsed_ = true;
  TXmlNode document;
  document.ParseString(GetResponseText().CStr());
  if (TXmlNode* error = document.FindChild("error_response")) {
    errorCode_ = error->GetChildValue("error_code").ToInt();
    // The flag, not the code, marks the failure, so an error code of 0 still counts. OnResponse is
    // skipped in this case.
    protocolError_ = true;
    LogPrintf("social: request %d (%s) answered with service error %d", requestId_, GetMethod(), errorCode_);
    return;
  }
  if (!document.HasChildren())
    LogPrintf("social: request %d (%s): the reply is not XML; nothing read", requestId_, GetMethod());
  // Also reached when the reply was not XML, so an override must cope with finding nothing to
  // read.
  OnResponse();
}

}  // namespace CWFacebook
