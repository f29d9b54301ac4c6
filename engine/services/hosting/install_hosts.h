// Connects the hosts to the engine: the window script's movie functions make
// TFlashHost objects, and the platform's event pump tells the close
// listeners before it records a close request. The engine's start-up calls
// InstallHosts once the platform exists; RemoveHosts undoes it.
#pragma once

class TPlatform;

void InstallHosts(TPlatform* platform);
void RemoveHosts(TPlatform* platform);
