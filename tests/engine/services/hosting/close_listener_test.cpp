// Close listeners: every listener alive when the notice starts hears it once,
// in pointer order, whatever the others do to the registry meanwhile.
#include "engine/services/hosting/close_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct Listener : ICloseListener {
  std::vector<int>* heard;
  int id;
  std::function<void()> onClose;
  Listener(std::vector<int>* h, int i) : heard(h), id(i) {}
  void OnClose() override {
    heard->push_back(id);
    if (onClose) onClose();
  }
};

TEST(CloseListener, ListenersThatDeleteThemselvesOrOthersDoNotDisturbTheRest) {
  // Each case: which listener (by id) deletes which others (and maybe
  // itself) inside its OnClose. Expected: in pointer order, every listener
  // not deleted before its turn.
  struct Case {
    const char* name;
    int actor;
    std::vector<int> victims;
  };
  const std::vector<Case> cases = {
      {"nobody acts", -1, {}},
      {"one deletes itself", 1, {1}},
      {"one deletes every other", 0, {1, 2, 3}},
      {"one deletes itself and another", 1, {1, 2}},
      {"one deletes another", 3, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> heard;
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i < 4; ++i) listeners.push_back(std::make_unique<Listener>(&heard, i));
    // Registry order is pointer order; sort the ids the same way so the
    // expected list can be written in id order.
    std::vector<int> order = {0, 1, 2, 3};
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return listeners[a].get() < listeners[b].get(); });
    if (c.actor >= 0) {
      // The lambda may delete its own listener (and so itself): it copies
      // its captures before deleting anything.
      listeners[c.actor]->onClose = [all = &listeners, victims = c.victims] {
        auto* const list = all;
        const std::vector<int> doomed = victims;
        for (int v : doomed) (*list)[v].reset();
      };
    }
    ICloseListener::NotifyAll();

    // Expected: in pointer order, every listener not deleted before its turn.
    std::vector<int> expected;
    std::vector<bool> gone(4, false);
    for (int id : order) {
      if (gone[id]) continue;
      expected.push_back(id);
      if (id == c.actor)
        for (int v : c.victims) gone[v] = true;
    }
    EXPECT_EQ(heard, expected);
    // Whoever deletes nothing but itself leaves everyone heard.
    if (c.victims.size() <= 1 && (c.victims.empty() || c.victims[0] == c.actor)) {
      EXPECT_EQ(heard.size(), 4u);
    }
    for (int v : c.victims) EXPECT_EQ(listeners[v], nullptr);
  }
}

TEST(CloseListener, RegisteredForItsLifetimeOnly) {
  std::vector<int> heard;
  const ICloseListener* address = nullptr;
  {
    Listener a(&heard, 7);
    address = &a;
    EXPECT_TRUE(ICloseListener::IsRegistered(address));
    ICloseListener::NotifyAll();
  }
  EXPECT_FALSE(ICloseListener::IsRegistered(address));
  ICloseListener::NotifyAll();
  EXPECT_EQ(heard, std::vector<int>{7});
}

}  // namespace
