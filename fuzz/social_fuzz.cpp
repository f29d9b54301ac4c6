// The social service's reply readers and the saved-session reader on
// arbitrary bytes: the friend feed's stories, the friend list's records and
// a session text, each read from the same input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/services/social/social_kinds.h"
#include "engine/services/social/social_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the story limit (0 to 15).
  const int maxStories = data[0] & 15;
  const TString text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const auto stories = CWFacebook::TFBR_FriendFeed::ReadStories(text, maxStories);
  if (static_cast<int>(stories.size()) > maxStories && maxStories > 0) __builtin_trap();
  (void)CWFacebook::TFBR_FriendList::ReadFriends(text, {"name", "pic_small", "uid"});
  TString user, key, secret;
  CWFacebook::TFacebookManager::ReadSessionText(text, &user, &key, &secret);
  // The text written for them is read again.
  TString user2, key2, secret2;
  CWFacebook::TFacebookManager::ReadSessionText(
      CWFacebook::TFacebookManager::WriteSessionText(user, key, secret), &user2, &key2, &secret2);
  (void)user2;
  return 0;
}
