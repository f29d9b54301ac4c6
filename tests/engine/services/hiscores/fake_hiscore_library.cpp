// A stand-in for the hiscore client library, built twice by the tests: whole,
// and (with FAKE_HISCORE_PARTIAL) without HiscoreServer_GetContents. It
// records every call with its arguments, one line each, and answers polls
// with a status and a reply the test sets.
#include <string>

namespace {

// Grows by one line per recorded call and is not cleared here, so a reader sees the calls since
// the library was loaded, in order.
std::string gCalls;
// The request and submit calls set this back to 0, so a test has to set its status after the
// request and before the poll it should answer.
int gStatus = 0;
std::string gReply;
int gServer = 0;  // the handle is this object's address

// The quotes keep a null pointer apart from the text null: the first is logged as null, the second
// as "null", and an empty string as "".
std::string Text(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// Reads exactly count items, each of which must be a non-null string. Items are joined without
// quotes: two items a and b give [a,b], and a count of 0 gives [] without touching the pointer.
std::string List(const char* const* items, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::string(items[i]);
  return out + "]";
}

void Record(const std::string& line) { gCalls += line + "\n"; }

// Compares addresses only and does not follow the pointer, so a null or stale handle can be logged
// as bad-handle without a crash.
std::string HandleText(void* handle) { return handle == &gServer ? "H" : "bad-handle"; }

}  // namespace

extern "C" {

// The pointer leads into the growing log, so it has to be copied or compared before the next
// recorded call, which may move the text.
__attribute__((visibility("default"))) const char* FakeHiscore_Calls() { return gCalls.c_str(); }

__attribute__((visibility("default"))) void FakeHiscore_SetReply(int status, const char* reply) {
  gStatus = status;
  gReply = reply ? reply : "";
}

__attribute__((visibility("default"))) void* HiscoreServer_CreateLocalServer() {
  Record("CreateLocalServer");
  return &gServer;
}

__attribute__((visibility("default"))) void HiscoreServer_SetServerInfo(
    void* handle, const char* game, const char* key, const char* const* modes, int modeCount,
    const char* const* medals, int medalCount) {
  // The counts are logged beside the lists, so a caller's count can be checked as a number of its
  // own.
  Record("SetServerInfo " + HandleText(handle) + " " + Text(game) + " " + Text(key) + " " +
         List(modes, modeCount) + " " + std::to_string(modeCount) + " " + List(medals, medalCount) + " " +
         std::to_string(medalCount));
}

__attribute__((visibility("default"))) void HiscoreServer_LoadServerDefFile(void* handle) {
  Record("LoadServerDefFile " + HandleText(handle));
}

__attribute__((visibility("default"))) void HiscoreServer_RequestCategoryInformation(void* handle,
                                                                                     const char* game) {
  Record("RequestCategoryInformation " + HandleText(handle) + " " + Text(game));
  gStatus = 0;
}

__attribute__((visibility("default"))) void* HiscoreServer_RequestScores(void* handle, const char* game,
                                                                         const char* mode, const char* table,
                                                                         const char* account) {
  Record("RequestScores " + HandleText(handle) + " " + Text(game) + " " + Text(mode) + " " + Text(table) +
         " " + Text(account));
  gStatus = 0;
  // A non-null address that differs from the server's: passed back as a handle, it would be logged
  // as bad-handle.
  return &gStatus;
}

__attribute__((visibility("default"))) void HiscoreServer_SubmitScore(
    void* handle, const char* game, const char* mode, const char* account, const char* password,
    const char* guid, const char* version, const char* data, int score, const char* key, const char* extra) {
  Record("SubmitScore " + HandleText(handle) + " " + Text(game) + " " + Text(mode) + " " + Text(account) +
         " " + Text(password) + " " + Text(guid) + " " + Text(version) + " " + Text(data) + " " +
         std::to_string(score) + " " + Text(key) + " " + Text(extra));
  gStatus = 0;
}

__attribute__((visibility("default"))) void HiscoreServer_SubmitMedals(void* handle, const char* game,
                                                                       const char* mode, const char* account,
                                                                       const char* password,
                                                                       const char* medals, const char* key) {
  Record("SubmitMedals " + HandleText(handle) + " " + Text(game) + " " + Text(mode) + " " + Text(account) +
         " " + Text(password) + " " + Text(medals) + " " + Text(key));
  gStatus = 0;
}

__attribute__((visibility("default"))) int HiscoreServer_GetStatus(void* handle) {
  Record("GetStatus " + HandleText(handle));
  // The handle does not affect the answer; a wrong one shows up only in the log.
  return gStatus;
}

#ifndef FAKE_HISCORE_PARTIAL
// Requests reset the status but not the reply, so the last text set stays readable. The pointer
// holds until the next FakeHiscore_SetReply.
__attribute__((visibility("default"))) const char* HiscoreServer_GetContents(void* handle) {
  Record("GetContents " + HandleText(handle));
  return gReply.c_str();
}
#endif

__attribute__((visibility("default"))) void HiscoreServer_FreeLocalServer(void* handle) {
  // Nothing is released, because the handle is the address of a static object; a call made after
  // this one is still logged with H.
  Record("FreeLocalServer " + HandleText(handle));
}

}  // extern "C"
