// A resource kind that loads nothing but writes what happens to it into a
// journal, and takes a set time to load on a manual clock, so that swaps can
// be followed step by step.
#pragma once

#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "game/framework/resources/resource.h"

namespace restest {

struct Journal {
  std::vector<std::string> events;  // "+name" loaded, "-name" unloaded
  TManualTimeSource* time = nullptr;
  uint32_t loadCost = 0;  // ms each load takes on the clock

  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event ? 1 : 0;
    return n;
  }
};

inline Journal*& CurrentJournal() {
  static Journal* journal = nullptr;
  return journal;
}

class cRecordingData : public cResourceKind<cRecordingData> {
 public:
  ~cRecordingData() override { Unload(); }
  const char* GetClassName() const override { return "cRecordingData"; }
  void DoLoad() override {
    if (Journal* j = CurrentJournal()) {
      j->events.push_back("+" + std::string(GetName().CStr()));
      if (j->time) j->time->Advance(j->loadCost);
    }
  }
  void DoUnload() override {
    if (Journal* j = CurrentJournal()) j->events.push_back("-" + std::string(GetName().CStr()));
  }
};

}  // namespace restest
