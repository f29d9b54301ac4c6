/*
 * Builds the social service's REST requests and reads the replies of the two query kinds. A script
 * call enters through RequestFriendList, PostPhoto or PostNewsStream, which turn a Lua table into
 * a request, hand it to the manager's queue and return its id. The constructors take the session
 * key and ids from the manager as it stands at that moment, so a request stays tied to the session
 * it was made under. When a reply is in, OnResponse parses its XML into stories or friend records,
 * which the request object then holds for its getters.
 */
#include "engine/services/social/social_kinds.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/log.h"
#include "engine/files/file.h"
#include "engine/files/xml.h"
#include "engine/lua/lua.h"
#include "engine/script/lua_wrappers.h"
#include "engine/services/social/social_manager.h"

namespace CWFacebook {

namespace {

// Asks Existing rather than GetInstance, so that making a request does not create a manager as a
// side effect; without one the value is empty. The two functions below do the same.
TString ManagerSessionKey() {
  TFacebookManager* manager = TFacebookManager::Existing();
  return manager ? manager->GetSessionKey() : TString();
}

TString ManagerUserId() {
  TFacebookManager* manager = TFacebookManager::Existing();
  return manager ? manager->GetUserId() : TString();
}

TString ManagerAppId() {
  TFacebookManager* manager = TFacebookManager::Existing();
  return manager ? manager->GetAppId() : TString();
}

// Created times compare as decimal numbers: the longer text is larger, texts
// of one length compare byte by byte.
bool CreatedLater(const TFacebookStory& a, const TFacebookStory& b) {
  // Comparing lengths first gives numeric order without parsing: "1000" is later than "999"
  // although its first byte is smaller. This holds for digits without leading zeros.
  const unsigned la = a.createdTime.Length(), lb = b.createdTime.Length();
  if (la != lb) return la > lb;
  return std::strcmp(a.createdTime.CStr(), b.createdTime.CStr()) > 0;
}

// The stories of one pair of result sets, appended to out and sorted with it.
void CollectStories(TXmlNode* users, TXmlNode* streams, std::vector<TFacebookStory>& out, int kind,
                    int maxStories) {
  if (!users || !streams) return;
  // One story per actor. The feed query asks for rows newest first, so the first usable row of an
  // actor is also the latest one.
  std::map<TString, TFacebookStory, TStringLess> byActor;
  TString rowName;
  TXmlNode* row = nullptr;
  streams->ResetChildIterator();
  while (streams->NextChild(rowName, row)) {
    const TString actor = row->GetChildValue("actor_id");
    // Only actors already stored are skipped. An actor whose newest row has neither message nor
    // caption is not stored, so an older row with text can still stand for him.
    if (byActor.count(actor)) continue;
    const TString message = row->GetChildValue("message");
    TXmlNode* attachment = row->FindChild("attachment");
    const TString caption = attachment ? attachment->GetChildValue("caption") : TString();
    if (!message.IsEmpty() || !caption.IsEmpty()) {
      TFacebookStory story;
      story.actorId = actor;
      story.message = message;
      story.caption = caption;
      story.createdTime = row->GetChildValue("created_time");
      byActor.emplace(actor, story);
    }
    // The cap counts actors before their names are known. Those dropped below for lack of a name
    // have used up room, so fewer than maxStories may come out.
    if (static_cast<int>(byActor.size()) >= maxStories) break;
  }
  users->ResetChildIterator();
  while (users->NextChild(rowName, row)) {
    // Joins the names to the stories. For kind 2 the rows describe pages, whose id is in
    // "page_id"; for users it is "uid".
    const TString key = row->GetChildValue(kind == 2 ? "page_id" : "uid");
    auto it = byActor.find(key);
    if (it == byActor.end()) continue;
    it->second.name = row->GetChildValue("name");
    it->second.pictureUrl = row->GetChildValue("pic_small");
  }
  // Both counters get a starting "0" even when no story follows, so that they exist once a feed
  // has been read.
  EnsureGameStateKey("FBReceivedFriendStories");
  EnsureGameStateKey("FBReceivedFanStories");
  for (auto& [actor, story] : byActor) {
    // No row of users matched this actor. This also separates kinds 1 and 2, which read the same
    // stream rows: a post by the page itself finds no user, and a fan's post finds no page.
    if (story.name.IsEmpty()) continue;
    story.kind = kind;
    out.push_back(story);
    IncrementGameStateKey(kind != 0 ? "FBReceivedFanStories" : "FBReceivedFriendStories");
  }
  // Sorts all of out, including what an earlier call left there, so fan and fan-page stories end
  // up in one newest-first order. Stories of equal time keep the order they were added in.
  std::stable_sort(out.begin(), out.end(), CreatedLater);
}

TXmlNode* ResultSet(TXmlNode* query) { return query ? query->FindChild("fql_result_set") : nullptr; }

// Whether a script value is a string or a number (lua_isstring).
bool IsTextValue(const TLuaObjectWrapper& value) {
  lua_State* L = value.GetState();
  if (!L) return false;
  TLuaStackGuard guard(L);
  if (!value.Push()) return false;
  return lua_isstring(L, -1) != 0;
}

// The table when the script passed one; none for any other value.
TLuaTable* TableOrNone(TLuaTable* table) {
  if (!table) return nullptr;
  lua_State* L = table->GetState();
  if (!L) return nullptr;
  TLuaStackGuard guard(L);
  return table->Push() && lua_istable(L, -1) ? table : nullptr;
}

}  // namespace

// ---- Logout ------------------------------------------------------------------------

TFBR_Logout::TFBR_Logout() {
  // The session key is fetched here, at construction. LogoutCurrentUser depends on this: it makes
  // the request first and clears the manager's key afterwards.
  SetParameter("method", "Auth.expireSession");
  SetParameter("session_key", ManagerSessionKey());
}

// ---- Friend feed -------------------------------------------------------------------

TString TFBR_FriendFeed::BuildQueries(const TString& userId, const TString& appId, const TString& fanPageId,
                                      int maxStories) {
  // The result is one JSON object whose member names label the queries. ReadStories looks for the
  // same names in the reply, so a name changed here must be changed there too.
  const TString n = TString::Format("%d", maxStories);
  TString text = "\t\t{";
  // Friends count only if they use the application, while the "or" adds the user's own row as
  // well. For user 7 the condition ends in "uid1=7) or uid=7".
  text += TString(
              "\"friends\":\"SELECT uid,name,pic_small FROM user WHERE is_app_user and uid IN "
              "(select uid2 FROM friend WHERE uid1=") +
          userId + ") or uid=" + userId + "\"";
  // "#friends" refers to the result of the query of that name above, so the service joins the two
  // and no ids travel back and forth.
  text += TString(
              ",\t\t \"streams\":\"SELECT post_id, actor_id, message, attachment, created_time FROM stream "
              "WHERE app_id=") +
          appId + " and source_id IN (SELECT uid FROM #friends) ORDER BY created_time DESC LIMIT " + n + "\"";
  // Without a fan page its three queries are left out. ReadStories then finds no "fans" set and
  // returns friends' stories alone.
  if (!fanPageId.IsEmpty()) {
    text += TString(
                ",\"fanstreams\":\"SELECT post_id, actor_id, message, attachment, created_time FROM stream "
                "WHERE source_id = ") +
            fanPageId + "ORDER BY created_time DESC LIMIT " + n + "\"";
    text +=
        ",\"fans\":\"SELECT uid,name,pic_small FROM user WHERE uid IN (select actor_id FROM #fanstreams)\"";
    text +=
        TString(",\"fanpage\":\"SELECT page_id,name,pic_small FROM page WHERE page_id=") + fanPageId + " \"";
  }
  text += "}";
  return text;
}

TFBR_FriendFeed::TFBR_FriendFeed(const TString& fanPageId, int maxStories)
    : fanPageId_(fanPageId), maxStories_(maxStories) {
  // maxStories acts twice: as the LIMIT of the stream queries, and again in ReadStories as the
  // number of stories kept.
  SetParameter("method", "Fql.multiquery");
  SetParameter("session_key", ManagerSessionKey());
  SetParameter("queries", BuildQueries(ManagerUserId(), ManagerAppId(), fanPageId, maxStories));
}

// Gathers the result sets by name first and joins them afterwards, so their order in the reply
// does not matter. A reply without the expected root element, such as an error answer, gives an
// empty list.
std::vector<TFacebookStory> TFBR_FriendFeed::ReadStories(const TString& replyText, int maxStories) {
  std::vector<TFacebookStory> stories;
  TXmlNode document;
  document.ParseString(replyText.CStr());
  TXmlNode* response = document.FindChild("Fql_multiquery_response");
  if (!response) return stories;
  TXmlNode *friends = nullptr, *streams = nullptr, *fans = nullptr, *fanStreams = nullptr, *fanPage = nullptr;
  TString childName;
  TXmlNode* child = nullptr;
  response->ResetChildIterator();
  while (response->NextChild(childName, child)) {
    const TString name = child->GetChildValue("name");
    if (name == TString("friends"))
      friends = child;
    else if (name == TString("streams"))
      streams = child;
    else if (name == TString("fans"))
      fans = child;
    else if (name == TString("fanstreams"))
      fanStreams = child;
    else if (name == TString("fanpage"))
      fanPage = child;
  }
  if (friends && streams) CollectStories(ResultSet(friends), ResultSet(streams), stories, 0, maxStories);
  // Fan and fan-page stories are sorted among themselves and fill what room
  // the friends' stories left.
  if (fans && fanStreams) {
    // Each of the two calls has its own cap of maxStories, so this list can grow longer than the
    // room left for it.
    std::vector<TFacebookStory> fanStories;
    CollectStories(ResultSet(fans), ResultSet(fanStreams), fanStories, 1, maxStories);
    if (fanPage) CollectStories(ResultSet(fanPage), ResultSet(fanStreams), fanStories, 2, maxStories);
    // With maxStories 5 and three friends' stories, the two newest fan stories are appended. The
    // whole list is therefore not in time order: friends come first, then fans.
    for (const TFacebookStory& story : fanStories) {
      if (static_cast<int>(stories.size()) >= maxStories) break;
      stories.push_back(story);
    }
  }
  return stories;
}

void TFBR_FriendFeed::OnResponse() { stories_ = ReadStories(GetResponseText(), maxStories_); }

// ---- Friend list -------------------------------------------------------------------

TFBR_FriendList::TFBR_FriendList(const TFieldSet& fields) : fields_(fields) {
  // Raises the cap to 5000 * 192 = 960000 to make room for a full friend list.
  GetHttp().SetReplyCap(kReplyCap);
  TString joined;
  // The set is sorted and free of duplicates, so the fields "uid" and "name" always give
  // "name,uid", whatever order the script used.
  for (const std::string& field : fields_) {
    if (!joined.IsEmpty()) joined += ",";
    joined += TString(field);
  }
  SetParameter("method", "Fql.query");
  SetParameter("session_key", ManagerSessionKey());
  SetParameter("query", TString("SELECT ") + joined +
                            " FROM user WHERE uid IN (select uid2 FROM friend WHERE uid1=" + ManagerUserId() +
                            ")");
}

// Turns each "user" element into one record. A reply without the expected root element gives no
// friends.
std::vector<TFBR_FriendList::TRecord> TFBR_FriendList::ReadFriends(const TString& replyText,
                                                                   const TFieldSet& fields) {
  std::vector<TRecord> friends;
  TXmlNode document;
  document.ParseString(replyText.CStr());
  TXmlNode* response = document.FindChild("Fql_query_response");
  if (!response) return friends;
  TString childName;
  TXmlNode* child = nullptr;
  response->ResetChildIterator();
  while (response->NextChild(childName, child)) {
    if (childName != TString("user")) continue;
    // Tested before a record is added: exactly 5000 friends pass silently, and the message appears
    // only when a 5001st is met.
    if (friends.size() >= kMaxFriends) {
      LogPrintf("social: the friend list holds more than %d friends; the rest are ignored",
                static_cast<int>(kMaxFriends));
      break;
    }
    TRecord& record = friends.emplace_back();
    // Every requested field gets an entry in the record, so all records have the same keys.
    for (const std::string& field : fields) record[TString(field)] = child->GetChildValue(field.c_str());
  }
  return friends;
}

void TFBR_FriendList::OnResponse() { friends_ = ReadFriends(GetResponseText(), fields_); }

// ---- Photo post --------------------------------------------------------------------

TFBR_PhotoPost::TFBR_PhotoPost(const TString& caption, TLuaTable* table)
    : TFBR_PhotoPost(caption,
                     TableOrNone(table) ? table->GetString("filename_to_upload", TString()) : TString()) {}

TFBR_PhotoPost::TFBR_PhotoPost(const TString& caption, const TString& fileName) {
  SetMultipart(true);
  // The part is created before the file is touched. The early returns below therefore still leave
  // a complete request with a header and no data, which is sent like any other.
  TFacebookFilePart& part = FileParts()[TString()];
  part.header = TString("Content-Disposition: form-data; filename=\"") + kUploadFileName +
                "\"\r\nContent-Type: image/jpg";
  SetParameter("method", "Photos.upload");
  SetParameter("session_key", ManagerSessionKey());
  SetParameter("caption", caption);
  TFile file;
  if (fileName.IsEmpty() || !file.Open(fileName, kFileReadBinary)) {
    LogPrintf("social: photo post %d: the picture \"%s\" cannot be opened; sent without data", GetRequestId(),
              fileName);
    return;
  }
  const std::int32_t size = file.GetSize();
  // The limit is 16 << 20 = 16777216 bytes, and a file of exactly that size is still sent. The
  // test precedes the resize, so an oversized file costs no memory.
  if (size > kMaxPhotoBytes) {
    LogPrintf("social: photo post %d: the picture \"%s\" is larger than %d bytes; sent without data",
              GetRequestId(), fileName, kMaxPhotoBytes);
    return;
  }
  part.data.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  const std::int32_t got = size > 0 ? file.Read(part.data.data(), size) : 0;
  // An empty file gives 0 for both numbers and passes without a message. A negative size leaves
  // got at 0, differs, and is reported like a short read.
  if (got != size) {
    LogPrintf("social: photo post %d: the picture \"%s\" could not be read whole; sent without data",
              GetRequestId(), fileName);
    part.data.clear();
  }
}

// ---- Stream post -------------------------------------------------------------------

TFBR_StreamPost::TFBR_StreamPost(const TString& message, const TParameterMap& parameters) {
  // The assignment replaces the whole map, so it has to come before the SetParameter calls, whose
  // values would otherwise be lost.
  Parameters() = parameters;
  SetParameter("method", "stream.publish");
  SetParameter("session_key", ManagerSessionKey());
  SetParameter("message", message);
}

// ---- Builders ----------------------------------------------------------------------

TString JsonQuote(const TString& text) {
  TString out = "\"";
  for (unsigned i = 0; i < text.Length(); ++i) {
    // Unsigned, because a plain char may be signed: bytes from 0x80 up would then be negative and
    // fall under the control character test below.
    const auto c = static_cast<unsigned char>(text.CharAt(i));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20)
          out += TString::Format("\\u%04x", static_cast<unsigned>(c));
        else
          out += static_cast<char>(c);
    }
  }
  out += "\"";
  return out;
}

void AppendAttachmentField(TString& attachment, const TString& key, const TString& value, bool quoted) {
  if (value.IsEmpty()) return;
  // The separator depends on what has been written so far, so skipped empty values leave no stray
  // comma. The enclosing braces are added by BuildStreamParameters.
  if (!attachment.IsEmpty()) attachment += ", ";
  attachment += JsonQuote(key);
  attachment += ":";
  attachment += quoted ? JsonQuote(value) : value;
}

// Splits the table into request parameters and one JSON "attachment". A table with name = "Hi",
// media = "[1]" and target_id = "9" gives target_id 9 and an attachment holding "name":"Hi" and
// "media":[1], in the order the table yields them. Anything but a table gives an empty map.
TParameterMap BuildStreamParameters(TLuaTable* table) {
  TParameterMap parameters;
  TString attachment;
  if (TableOrNone(table)) {
    std::unique_ptr<TLuaObjectWrapper> key;
    while (std::unique_ptr<TLuaObjectWrapper> value = table->Next(key)) {
      // Only strings and numbers can be sent as text; nested tables, booleans and the like are
      // skipped.
      if (!key || !IsTextValue(*key) || !IsTextValue(*value)) continue;
      const TString k = key->ToString();
      if (IsLocalOnlyParameter(k)) continue;
      const TString v = value->ToString();
      if (v.IsEmpty()) continue;
      // These two go out as parameters of their own; every other key becomes a member of the
      // attachment.
      if (k == TString("action_links") || k == TString("target_id")) {
        parameters[k] = v;
      } else {
        // These values already hold JSON text from the script. Quoting them would turn the
        // structure into a plain string.
        const bool raw = k == TString("media") || k == TString("properties");
        AppendAttachmentField(attachment, k, v, !raw);
      }
    }
  }
  if (!attachment.IsEmpty()) parameters["attachment"] = TString("{") + attachment + "}";
  return parameters;
}

namespace {

int Queue(const std::shared_ptr<TFacebookRequest>& request) {
  // Tracked, so that FindRequest still finds the request by the returned id after it has left the
  // queue. An empty queue sends it at once, inside this call.
  TFacebookManager::GetInstance()->AddRequest(request, true);
  return request->GetRequestId();
}

}  // namespace

int RequestFriendList(TLuaTable* table) {
  TFBR_FriendList::TFieldSet fields;
  if (TableOrNone(table) && table->Push()) {
    lua_State* L = table->GetState();
    const int size = lua_tablesize(L, -1);
    // Undoes the Push above once the size is read; GetStringAt below works through the wrapper.
    lua_pop(L, 1);
    // Lua arrays start at 1, so the last index equals the size.
    for (int i = 1; i <= size; ++i) {
      const TString name = table->GetStringAt(i, TString());
      // An empty name would break the query's field list.
      if (!name.IsEmpty()) fields.insert(std::string(name.CStr(), name.Length()));
    }
  }
  return Queue(std::make_shared<TFBR_FriendList>(fields));
}

int PostPhoto(const TString& caption, TLuaTable* table) {
  return Queue(std::make_shared<TFBR_PhotoPost>(caption, table));
}

int PostNewsStream(const TString& message, TLuaTable* table) {
  return Queue(std::make_shared<TFBR_StreamPost>(message, BuildStreamParameters(table)));
}

}  // namespace CWFacebook
