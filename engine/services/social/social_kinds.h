// The five REST methods the module calls, and the builders that turn a
// script call into a queued request.
//
//   TFBR_Logout      "Auth.expireSession"  no reply data
//   TFBR_FriendFeed  "Fql.multiquery"      stories of friends and fans
//   TFBR_FriendList  "Fql.query"           one record per friend
//   TFBR_PhotoPost   "Photos.upload"       multipart, the picture file
//   TFBR_StreamPost  "stream.publish"      no reply data
//
// Every kind sets "session_key" to the manager's session key when it is made.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/services/social/social_request.h"

class TLuaTable;

namespace CWFacebook {

// The largest picture a photo post sends.
inline constexpr std::int32_t kMaxPhotoBytes = 16 << 20;
// The file name the service is told for every uploaded picture.
inline constexpr const char* kUploadFileName = "brackenfold.jpg";

struct TFacebookStory {
  TString actorId;
  TString name;
  TString pictureUrl;
  TString createdTime;  // decimal seconds
  TString caption;
  TString message;
  int kind = 0;  // 0 friend, 1 fan, 2 fan page
};

class TFBR_Logout : public TFacebookRequest {
 public:
  TFBR_Logout();
  static void ClassId() {}
  const char* ClassName() const override { return "TFBR_Logout"; }
  bool IsKindOf(TRequestClassId id) const override {
    return id == &TFBR_Logout::ClassId || TFacebookRequest::IsKindOf(id);
  }

 protected:
  void OnResponse() override {}
};

class TFBR_FriendFeed : public TFacebookRequest {
 public:
  TFBR_FriendFeed(const TString& fanPageId, int maxStories);
  static void ClassId() {}
  const char* ClassName() const override { return "TFBR_FriendFeed"; }
  bool IsKindOf(TRequestClassId id) const override {
    return id == &TFBR_FriendFeed::ClassId || TFacebookRequest::IsKindOf(id);
  }
  const std::vector<TFacebookStory>& GetStories() const { return stories_; }
  int GetMaxStories() const { return maxStories_; }

  // The "queries" text for a user, application, fan page and story count.
  static TString BuildQueries(const TString& userId, const TString& appId, const TString& fanPageId,
                              int maxStories);
  // Reads a reply text into stories (the reading behind OnResponse).
  static std::vector<TFacebookStory> ReadStories(const TString& replyText, int maxStories);

 protected:
  void OnResponse() override;

 private:
  std::vector<TFacebookStory> stories_;
  TString fanPageId_;
  int maxStories_;
};

class TFBR_FriendList : public TFacebookRequest {
 public:
  // The friends a list holds at most (the service's own limit), and the
  // reply that may carry them.
  static constexpr std::size_t kMaxFriends = 5000;
  static constexpr std::size_t kReplyCap = kMaxFriends * 192;

  using TRecord = std::map<TString, TString, TStringLess>;
  // Field names in byte order, without duplicates.
  using TFieldSet = std::set<std::string>;

  explicit TFBR_FriendList(const TFieldSet& fields);
  static void ClassId() {}
  const char* ClassName() const override { return "TFBR_FriendList"; }
  bool IsKindOf(TRequestClassId id) const override {
    return id == &TFBR_FriendList::ClassId || TFacebookRequest::IsKindOf(id);
  }
  const std::vector<TRecord>& GetFriends() const { return friends_; }
  const TFieldSet& GetFields() const { return fields_; }
  // Reads a reply text into records for the fields.
  static std::vector<TRecord> ReadFriends(const TString& replyText, const TFieldSet& fields);

 protected:
  void OnResponse() override;

 private:
  TFieldSet fields_;
  std::vector<TRecord> friends_;
};

class TFBR_PhotoPost : public TFacebookRequest {
 public:
  // The picture is the file named by the table's "filename_to_upload".
  TFBR_PhotoPost(const TString& caption, TLuaTable* table);
  // The same with the file name given directly.
  TFBR_PhotoPost(const TString& caption, const TString& fileName);
  static void ClassId() {}
  const char* ClassName() const override { return "TFBR_PhotoPost"; }
  bool IsKindOf(TRequestClassId id) const override {
    return id == &TFBR_PhotoPost::ClassId || TFacebookRequest::IsKindOf(id);
  }

 protected:
  void OnResponse() override {}
};

class TFBR_StreamPost : public TFacebookRequest {
 public:
  TFBR_StreamPost(const TString& message, const TParameterMap& parameters);
  static void ClassId() {}
  const char* ClassName() const override { return "TFBR_StreamPost"; }
  bool IsKindOf(TRequestClassId id) const override {
    return id == &TFBR_StreamPost::ClassId || TFacebookRequest::IsKindOf(id);
  }

 protected:
  void OnResponse() override {}
};

// Builders used by the script globals: each makes the request, queues it
// tracked and returns its id.
int RequestFriendList(TLuaTable* table);
int PostPhoto(const TString& caption, TLuaTable* table);
int PostNewsStream(const TString& message, TLuaTable* table);

// The parameters and attachment a news-stream post makes of a script table.
TParameterMap BuildStreamParameters(TLuaTable* table);
// Appends one member to the attachment's JSON text: the key always and the
// value when quoted are written as JSON strings; an unquoted value ("media",
// "properties") is written as it comes. Nothing for an empty value.
void AppendAttachmentField(TString& attachment, const TString& key, const TString& value, bool quoted);
// A JSON string literal of the text (quotes included).
TString JsonQuote(const TString& text);

}  // namespace CWFacebook
