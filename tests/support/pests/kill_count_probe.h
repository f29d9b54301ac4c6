// Watches a kind's kill counter and notes the common kill total at each of
// its changes, so a test can tell whether a listener of the kind's counter
// already sees the kill in "pest_killed_total".
//
//   thornmere_test::KillCountProbe probe("killed_spider");
//   ... kill ...
//   EXPECT_EQ(probe.totalsSeen, std::vector<int>{Get("pest_killed_total")});
#pragma once

#include <vector>

#include "game/framework/vars/context_manager.h"

namespace thornmere_test {

class KillCountProbe : public cContextListener {
 public:
  explicit KillCountProbe(const char* counter) : counter_(counter) {
    cContextManager::GetInstance()->AddListener(counter_, this);
  }
  ~KillCountProbe() override = default;
  KillCountProbe(const KillCountProbe&) = delete;
  KillCountProbe& operator=(const KillCountProbe&) = delete;

  void OnContextChanged(const TString&, int, int) override {
    totalsSeen.push_back(cContextManager::GetInstance()->GetCount(TString("pest_killed_total")));
  }

  std::vector<int> totalsSeen;

 private:
  TString counter_;
};

}  // namespace thornmere_test
