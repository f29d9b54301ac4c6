#include "engine/services/hosting/close_listener.h"

#include <set>
#include <vector>

namespace {

// Function-local so that listeners made by static objects find it ready.
std::set<ICloseListener*>& Registry() {
  static std::set<ICloseListener*> registry;
  return registry;
}

}  // namespace

ICloseListener::ICloseListener() { Register(this); }
ICloseListener::~ICloseListener() { Unregister(this); }

void ICloseListener::Register(ICloseListener* listener) { Registry().insert(listener); }
void ICloseListener::Unregister(ICloseListener* listener) { Registry().erase(listener); }

bool ICloseListener::IsRegistered(const ICloseListener* listener) {
  return Registry().count(const_cast<ICloseListener*>(listener)) != 0;
}

void ICloseListener::NotifyAll() {
  // A listener may delete any other listener from its OnClose, so the walk
  // runs over a copy and asks the registry again before each call. A new
  // listener made at an address just freed is asked too; it is registered
  // and alive, so that is harmless.
  const std::vector<ICloseListener*> snapshot(Registry().begin(), Registry().end());
  for (ICloseListener* listener : snapshot) {
    if (Registry().count(listener) == 0) continue;
    listener->OnClose();
  }
}
