/*
 * Sets or clears two callbacks, the movie factory and the pump's close hook; a null platform skips
 * the pump but not the factory.
 */
#include "engine/services/hosting/install_hosts.h"

#include "engine/platform/platform.h"
#include "engine/services/hosting/close_listener.h"
#include "engine/services/hosting/flash_host.h"

void InstallHosts(TPlatform* platform) {
  SetMovieHostFactory(&TFlashHost::Make);
  if (platform) platform->GetEventPump().SetCloseListeners(&ICloseListener::NotifyAll);
}

void RemoveHosts(TPlatform* platform) {
  SetMovieHostFactory(nullptr);
  if (platform) platform->GetEventPump().SetCloseListeners(nullptr);
}
