/*
 * Turns a machine report into lines of text for the metrics log. DeviceInfoValues formats the
 * device's capabilities, while DiagnosticValues walks the element tree and passes each section it
 * finds to Take, which appends to the caller's two lists. Nothing is kept between calls, and the
 * tables below fix the order of the output.
 */
#include "engine/services/metrics/system_report.h"

namespace {

// Processor stands here twice, so a report that has it yields its name and value twice.
const char* const kSystemElements[] = {"MachineName", "OperatingSystem", "Language",       "PageFile",
                                       "Processor",   "Memory",          "DirectXVersion", "Processor"};
const char* const kDisplayElements[] = {"CardName",         "Manufacturer",  "ChipType",    "DACType",
                                        "DeviceKey",        "DisplayMemory", "CurrentMode", "MonitorMaxRes",
                                        "DriverVersion",    "DriverDate",    "DriverSize",  "DDIVersion",
                                        "DeviceIdentifier", "VendorID",      "DeviceID",    "RevisionID"};
const char* const kSoundElements[] = {"Description", "HardwareID",     "DriverDate",
                                      "DriverSize",  "DriverProvider", "PrimaryBuffers"};

// A missing element adds to values only: with MachineName found and OperatingSystem absent, names
// gains one entry and values two, the second "none". The lists therefore cannot be paired by
// index.
template <std::size_t N>
void Take(const TXmlNode& parent, const char* const (&wanted)[N], std::vector<TString>* names,
          std::vector<TString>* values) {
  for (const char* name : wanted) {
    if (const TXmlNode* found = parent.FindChild(name)) {
      names->push_back(found->GetName());
      values->push_back(found->GetValue());
    } else {
      values->push_back("none");
    }
  }
}

}  // namespace

std::vector<TString> DeviceInfoValues(const TSystemReport& report) {
  if (!report.hasDevice) return {"DirectX 9 lib not found or couldn't load"};
  const TDeviceCapsReport& c = report.caps;
  // %x prints bare hex digits, so a version of 0x300 appears as "300".
  return {
      TString::Format("Max Texture Size %dx%d", c.maxTextureWidth, c.maxTextureHeight),
      TString::Format("Pixel/Vertex %x/%x", c.pixelShaderVersion, c.vertexShaderVersion),
      TString::Format("MaxSimultaneousTextures %d", c.maxSimultaneousTextures),
      TString::Format("MaxPrimitiveCount %d", c.maxPrimitiveCount),
      TString::Format("StretchRectFilterCaps %x", c.stretchRectFilterCaps),
      TString::Format("TextureAddressCaps  %x", c.textureAddressCaps),
      TString::Format("PrimitiveMiscCaps  %x", c.primitiveMiscCaps),
      TString::Format("RasterCaps  %x", c.rasterCaps),
      TString::Format("DevCaps  %x", c.devCaps),
      TString::Format("FVFCaps  %x", c.fvfCaps),
  };
}

void DiagnosticValues(const TXmlNode& tree, std::vector<TString>* names, std::vector<TString>* values) {
  names->clear();
  values->clear();
  const TXmlNode* diag = tree.FindChild("DxDiag");
  const TXmlNode* system = diag ? diag->FindChild("SystemInformation") : nullptr;
  // Past this check diag is not null either, since system was found through it.
  if (!system) return;
  // This adds eight values, a display sixteen and a sound device six. An absent device adds
  // nothing, not even "none".
  Take(*system, kSystemElements, names, values);
  if (const TXmlNode* displays = diag->FindChild("DisplayDevices")) {
    if (const TXmlNode* display = displays->FindChild("DisplayDevice"))
      Take(*display, kDisplayElements, names, values);
  }
  if (const TXmlNode* sound = diag->FindChild("DirectSound")) {
    if (const TXmlNode* devices = sound->FindChild("SoundDevices")) {
      if (const TXmlNode* device = devices->FindChild("SoundDevice"))
        Take(*device, kSoundElements, names, values);
    }
  }
}
