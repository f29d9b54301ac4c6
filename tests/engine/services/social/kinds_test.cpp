// The request kinds: query texts, reply readers and the script-table builders.
#include <gtest/gtest.h>

#include "engine/script/script.h"
#include "tests/engine/services/social/social_fixture.h"

namespace social_test {
namespace {

// caption has a default, so a three-value initialiser gives a row without one, and Streams then
// leaves the whole attachment element out.
struct Row {
  std::string actor, message, created, caption = std::string();
};
struct User {
  std::string uid, name;
};

// idTag renames only the id element. With "page_id" the same rows can stand for pages, which is
// how the fanpage result in ReplyTable is made. Values go into the XML unescaped, so they must not
// contain markup characters.
std::string Users(const std::vector<User>& users, const char* idTag = "uid") {
  std::string text;
  for (const User& u : users)
    text += std::string("<user><") + idTag + ">" + u.uid + "</" + idTag + "><name>" + u.name +
            "</name><pic_small>http://p/" + u.uid + ".jpg</pic_small></user>";
  return text;
}

// Rows keep the order given and are not sorted by created. The tests rely on this to see whether
// the reader does the sorting.
std::string Streams(const std::vector<Row>& rows) {
  std::string text;
  for (const Row& r : rows)
    text += "<stream_post><actor_id>" + r.actor + "</actor_id><message>" + r.message + "</message>" +
            (r.caption.empty() ? "" : "<attachment><caption>" + r.caption + "</caption></attachment>") +
            "<created_time>" + r.created + "</created_time></stream_post>";
  return text;
}

// name is what tells one result from another inside a reply: "friends", "streams", "fans",
// "fanstreams" or "fanpage".
std::string Result(const char* name, const std::string& rows) {
  return std::string("<fql_result><name>") + name + "</name><fql_result_set>" + rows +
         "</fql_result_set></fql_result>";
}

TString Feed(const std::string& results) {
  return TString((std::string("<?xml version=\"1.0\"?><Fql_multiquery_response>") + results +
                  "</Fql_multiquery_response>")
                     .c_str());
}

// "actor:kind" per story, in order.
std::string Summary(const std::vector<TFacebookStory>& stories) {
  // Every entry, the last included, is followed by a space, so the expected strings end in one
  // too. No stories give an empty string.
  std::string out;
  for (const TFacebookStory& s : stories)
    out += std::string(s.actorId.CStr()) + ":" + std::to_string(s.kind) + " ";
  return out;
}

// Each case builds a whole reply, reads it with a story limit and compares the order and kind of
// the stories. The kinds seen here are 0 for a friend, 1 for a fan and 2 for the page itself.
TEST(SocialFeed, ReplyTable) {
  std::vector<User> tenFriends;
  std::vector<Row> tenRows;
  // Ids run from 100 to 109 while times fall from 2000 to 1991, so the newest three are 100, 101
  // and 102, which is what a limit of 3 must leave.
  for (int i = 0; i < 10; ++i) {
    tenFriends.push_back({std::to_string(100 + i), "F" + std::to_string(i)});
    tenRows.push_back({std::to_string(100 + i), "m", std::to_string(2000 - i)});
  }
  // Both posts are far newer than the friend's post at time 10 in the second case, yet that friend
  // still comes first: friends are placed before fans and the page, and time orders only within
  // each group. Here 900 at 3000 precedes 77 at 2500.
  const std::string fans =
      Result("fans", Users({{"900", "Fan"}})) +
      Result("fanstreams", Streams({{"900", "fan post", "3000"}, {"77", "page post", "2500"}})) +
      Result("fanpage", Users({{"77", "The Page"}}, "page_id"));
  // Times are text in the reply. Compared alphabetically "999" would come after "1000", so the
  // fourth case fails if the reader sorts them as plain strings. In the fifth, actor 2 has no user
  // row and actor 3 has one with an empty name; both are dropped, though their posts are newer
  // than actor 1's.
  struct Case {
    const char* what;
    int max;
    std::string results;
    std::string expected;
  } kCases[] = {
      {"three of ten friends, no room for fans", 3,
       Result("friends", Users(tenFriends)) + Result("streams", Streams(tenRows)) + fans,
       "100:0 101:0 102:0 "},
      {"fans and the page fill the room the friends left, sorted among themselves", 5,
       Result("friends", Users({{"1", "A"}})) + Result("streams", Streams({{"1", "hi", "10"}})) + fans,
       "1:0 900:1 77:2 "},
      {"an actor's first (newest) row only", 5,
       Result("friends", Users({{"1", "A"}, {"2", "B"}})) +
           Result("streams", Streams({{"1", "new", "50"}, {"2", "b", "40"}, {"1", "old", "60"}})),
       "1:0 2:0 "},
      {"1000 is later than 999", 5,
       Result("friends", Users({{"1", "A"}, {"2", "B"}})) +
           Result("streams", Streams({{"1", "a", "999"}, {"2", "b", "1000"}})),
       "2:0 1:0 "},
      {"actors the user query did not return are dropped", 5,
       Result("friends", Users({{"1", "A"}, {"3", ""}})) +
           Result("streams", Streams({{"1", "a", "5"}, {"2", "b", "6"}, {"3", "c", "7"}})),
       "1:0 "},
      {"rows without message and caption give no story", 5,
       Result("friends", Users({{"1", "A"}, {"2", "B"}})) +
           Result("streams", Streams({{"1", "", "5"}, {"2", "", "6", "cap"}})),
       "2:0 "},
      {"no streams result: nothing", 5, Result("friends", Users({{"1", "A"}})), ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Summary(TFBR_FriendFeed::ReadStories(Feed(c.results), c.max)), c.expected) << c.what;
  // What a story carries.
  auto stories = TFBR_FriendFeed::ReadStories(Feed(Result("friends", Users({{"1", "Ann"}})) +
                                                   Result("streams", Streams({{"1", "msg", "12", "cap"}}))),
                                              3);
  // Stops the test here if the count is wrong, since the lines below index the first story.
  ASSERT_EQ(stories.size(), 1u);
  EXPECT_STREQ(stories[0].name.CStr(), "Ann");
  EXPECT_STREQ(stories[0].pictureUrl.CStr(), "http://p/1.jpg");
  EXPECT_STREQ(stories[0].caption.CStr(), "cap");
  EXPECT_STREQ(stories[0].message.CStr(), "msg");
  EXPECT_STREQ(stories[0].createdTime.CStr(), "12");
  // Replies that are not the expected document give nothing.
  for (const char* bad : {"", "not xml", "<error_response><error_code>1</error_code></error_response>",
                          "<Fql_multiquery_response><fql_result><name>friends</name></fql_result>"})
    EXPECT_TRUE(TFBR_FriendFeed::ReadStories(bad, 3).empty()) << bad;
}

TEST(SocialFeed, QueriesAreJsonWithTheFanMembersOnlyForAFanPage) {
  const std::string without = TFBR_FriendFeed::BuildQueries("U1", "A1", "", 7).CStr();
  const std::string with = TFBR_FriendFeed::BuildQueries("U1", "A1", "P1", 7).CStr();
  // json.loads fails on malformed text, so printed keys also prove that each query set parses.
  // Keys print in the order they stand in the text, and the last seven characters of the streams
  // query are just long enough to hold "LIMIT 7".
  const char* script =
      "import json, sys\n"
      "for line in open(sys.argv[1]).read().split('\\n@@\\n'):\n"
      "    q = json.loads(line)\n"
      "    print(' '.join(q.keys()))\n"
      "    print(q['streams'][-7:])\n";
  auto out = thornmere_test::RunPython(script, without + "\n@@\n" + with);
  // Without an interpreter the whole test counts as skipped, and the text checks below do not run
  // either.
  if (!out) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_EQ(*out, "friends streams\nLIMIT 7\nfriends streams fanstreams fans fanpage\nLIMIT 7\n");
  EXPECT_EQ(without.substr(0, 3), "\t\t{");
  EXPECT_NE(with.find("WHERE source_id = P1ORDER BY"), std::string::npos);
  EXPECT_NE(with.find("page_id=P1 \""), std::string::npos);
}

// Two records come from three elements: the page element is passed over, and the user without a
// uid still counts, with an empty string under that field.
TEST(SocialFriendList, RecordsFollowTheFieldSet) {
  const TFBR_FriendList::TFieldSet fields{"uid", "name"};
  auto friends = TFBR_FriendList::ReadFriends(
      "<Fql_query_response><user><uid>5</uid><name>Eve</name></user><page><uid>6</uid></page>"
      "<user><name>Nouid</name></user></Fql_query_response>",
      fields);
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_STREQ(friends[0]["name"].CStr(), "Eve");
  EXPECT_STREQ(friends[0]["uid"].CStr(), "5");
  EXPECT_STREQ(friends[1]["uid"].CStr(), "");
  EXPECT_TRUE(TFBR_FriendList::ReadFriends("<other/>", fields).empty());
}

class SocialScriptTables : public SocialTest {
 protected:
  // The script table of a global set up by the given script text.
  std::unique_ptr<TLuaTable> Table(const char* code) {
    // The script must assign the global t, as that is the one name read back.
    script_.DoLuaString(code);
    return script_.GetGlobalTable("t");
  }
  TScript script_;
};

// The duplicate uid is queried once and the number 7 becomes the text "7", which sorts before the
// letters, giving "7,name,uid".
TEST_F(SocialScriptTables, FriendListQueriesTheSortedDistinctFields) {
  Manager();
  auto table = Table("t = {'uid', 'name', 'uid', 7}");
  const int id = RequestFriendList(table.get());
  auto request = TFacebookManager::GetInstance()->FindRequest(id);
  ASSERT_NE(request, nullptr);
  EXPECT_STREQ(request->GetParameters().at("query").CStr(),
               (std::string("SELECT 7,name,uid FROM user WHERE uid IN (select uid2 FROM friend WHERE uid1=") +
                kUserId + ")")
                   .c_str());
  // The friends are read from the reply, so the request has to finish before the list is looked
  // at.
  EXPECT_EQ(WaitForRequest(*request), kRequestFinished);
  auto* list = static_cast<TFBR_FriendList*>(request.get());
  ASSERT_EQ(list->GetFriends().size(), 3u);
  EXPECT_STREQ(list->GetFriends()[1].at("name").CStr(), "Bo Reed");
}

TEST_F(SocialScriptTables, NewsStreamTableBecomesParametersAndValidJson) {
  Manager();
  // Two layers of escaping apply, C++ and then Lua. The name that reaches the builder is say "hi",
  // one backslash, back, a real line break and now, so it holds the three kinds of character that
  // JSON needs escaped.
  auto table = Table(
      "t = { name = 'say \"hi\" \\\\ back\\nnow', media = '[{\"type\":\"image\",\"src\":\"x\"}]',"
      " dialogfile = 'post.lua', target_id = 7, action_links = '[]', caption = '', [3] = 'three',"
      " flag = true, sub = {} }");
  const TParameterMap parameters = BuildStreamParameters(table.get());
  EXPECT_STREQ(parameters.at("target_id").CStr(), "7");
  EXPECT_STREQ(parameters.at("action_links").CStr(), "[]");
  // dialogfile is taken out of the parameters, and the expected output below shows that it does
  // not slip into the attachment either.
  EXPECT_EQ(parameters.count("dialogfile"), 0u);
  const char* script =
      "import json, sys\n"
      "a = json.loads(open(sys.argv[1]).read())\n"
      "for k in sorted(a): print(k, json.dumps(a[k]))\n";
  auto out = thornmere_test::RunPython(script, parameters.at("attachment").CStr());
  if (!out) GTEST_SKIP() << "no /usr/bin/python3";
  // The empty caption, the boolean flag and the nested table sub leave no member, and target_id
  // and action_links are parameters of their own. The numeric key 3 turns into the string "3".
  // media comes back as an array because its text is inserted as JSON, not quoted.
  EXPECT_EQ(*out,
            "3 \"three\"\n"
            "media [{\"type\": \"image\", \"src\": \"x\"}]\n"
            "name \"say \\\"hi\\\" \\\\ back\\nnow\"\n");
  // Plain text passes unchanged; the quoted value's quotes get backslashes.
  TString attachment;
  // The last argument chooses between a quoted, escaped string and raw JSON. The separator is
  // written only between members, and an empty value adds neither a member nor a separator.
  AppendAttachmentField(attachment, "name", "a \"b\"", true);
  AppendAttachmentField(attachment, "media", "[1]", false);
  AppendAttachmentField(attachment, "empty", "", true);
  EXPECT_STREQ(attachment.CStr(), "\"name\":\"a \\\"b\\\"\", \"media\":[1]");
  // The post is queued tracked and signed.
  const int id = PostNewsStream("hello", table.get());
  auto request = TFacebookManager::GetInstance()->FindRequest(id);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(WaitForRequest(*request), kRequestFinished);
}

}  // namespace
}  // namespace social_test
