// The machine description the metrics log appends at the end of a run.
//
// A report holds the display device's capabilities (when a GL display was
// there to ask) and a tree of elements named like a system diagnostic
// report: DxDiag / SystemInformation, DisplayDevices / DisplayDevice and
// DirectSound / SoundDevices / SoundDevice. The machine's own report is read
// from /proc, /etc/os-release, the environment, the display device, SDL and
// /sys/class/drm; no program is run. Elements whose counterpart is unknown
// are left out, so the rows carry "none" for them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/files/xml.h"

struct TDeviceCapsReport {
  int32_t maxTextureWidth = 0, maxTextureHeight = 0;
  uint32_t pixelShaderVersion = 0, vertexShaderVersion = 0;
  int32_t maxSimultaneousTextures = 0;
  int32_t maxPrimitiveCount = 0;
  uint32_t stretchRectFilterCaps = 0, textureAddressCaps = 0, primitiveMiscCaps = 0;
  uint32_t rasterCaps = 0, devCaps = 0, fvfCaps = 0;
};

struct TSystemReport {
  // True when a display device answered (caps hold its values).
  bool hasDevice = false;
  TDeviceCapsReport caps;
  // The diagnostic tree; its child "DxDiag" is the report's root.
  std::unique_ptr<TXmlNode> tree = std::make_unique<TXmlNode>();
};

// Fills a report for this machine; false when nothing could be learnt.
bool ProbeSystemReport(TSystemReport* report);
// Whether a display device is there for the report to ask.
bool IsDisplayUp();

// The three rows' values: "DxInfo" (the device's ten values, or the one text
// for a machine without a device), then "DxDiagNames" and "DxDiag" from the
// tree, whose wanted elements are taken in a fixed order.
std::vector<TString> DeviceInfoValues(const TSystemReport& report);
void DiagnosticValues(const TXmlNode& tree, std::vector<TString>* names, std::vector<TString>* values);
