/*
 * Builds the machine report as an XML tree, using Linux's /proc, /sys and /etc text files, the
 * running renderer and the window and audio layers. ProbeSystemReport creates the branches and
 * DisplayElements fills in the graphics part, including one element of the system branch, which
 * must therefore exist beforehand. Details that come back empty are left out of the tree instead
 * of failing the probe.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/services/metrics/system_report.h"
#include "engine/sys/gl/gfx_device.h"
#include "engine/sys/posix/system.h"
#include "engine/sys/sdl/audio_info.h"
#include "engine/sys/sdl/window.h"

namespace {

// The result of the read is not passed on, so callers work with the text alone. Empty text goes
// through Trim and Field as empty, and Add then drops the element.
std::string ReadText(const char* path, std::size_t limit = 1 << 20) {
  std::string text;
  sys::ReadSmallFile(path, text, limit);
  return text;
}

// Double quotes count as blanks because values in /etc/os-release are usually quoted.
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\"";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The value of the first "name: value" (or "name=value") line.
std::string Field(const std::string& text, const std::string& name, char separator) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::size_t split = line.find(separator);
    // The name must match exactly once trimmed, so the tab before the colon in /proc/cpuinfo does
    // no harm. Splitting at the first separator leaves later ones inside the value.
    if (split != std::string::npos && Trim(line.substr(0, split)) == name)
      return Trim(line.substr(split + 1));
    at = end + 1;
  }
  return std::string();
}

// Kibibytes of a /proc/meminfo line, as whole mebibytes; empty when absent.
std::string MemInfoMegabytes(const std::string& meminfo, const char* name, const char* suffix) {
  const std::string value = Field(meminfo, name, ':');
  if (value.empty()) return std::string();
  // The conversion stops at the unit after the number: "16384000 kB" gives 16384000, and so 16000
  // mebibytes. A machine without swap reports 0, which is not the same as an absent line.
  const unsigned long long kib = std::strtoull(value.c_str(), nullptr, 10);
  return std::to_string(kib / 1024) + suffix;
}

void Add(TXmlNode* parent, const char* name, const std::string& value) {
  if (!value.empty()) parent->AddChild(name)->SetValue(TString(value.c_str()));
}

// The first DRM card with a PCI device behind it.
std::string DrmCard() {
  std::error_code error;
  std::string found;
  for (std::filesystem::directory_iterator it("/sys/class/drm", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Names with a hyphen, such as card0-HDMI-A-1, are connectors of a card and not cards.
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
    if (!std::filesystem::exists(it->path() / "device" / "vendor")) continue;
    // Directory order is unspecified, so the smallest name in string order is kept to make the
    // choice repeatable.
    if (found.empty() || name < found) found = name;
  }
  return found.empty() ? found : "/sys/class/drm/" + found;
}

void DisplayElements(TXmlNode* diag, TSystemReport* report) {
  TXmlNode* device = diag->AddChild("DisplayDevices")->AddChild("DisplayDevice");
  // Looks only for a renderer that already exists. With any link of the chain missing, the
  // renderer's details are skipped, while the desktop mode and the card are still looked up.
  TRenderer* renderer = TRenderer::GetExistingInstance();
  TDxDisplayHandler* handler = renderer ? renderer->GetDisplayHandler() : nullptr;
  TGfxDevice* gfx = handler ? handler->GetDevice() : nullptr;
  if (gfx) {
    TGfxIdentifier id;
    if (gfx->GetIdentifier(&id) == kGfxOk) {
      Add(device, "CardName", id.description);
      Add(device, "DriverVersion", id.driver);
      // A major version of 0 is treated as unknown and adds no element.
      if (id.versionHigh != 0)
        Add(diag->FindChild("SystemInformation"), "DirectXVersion",
            "OpenGL " + std::to_string(id.versionHigh) + "." + std::to_string(id.versionLow));
      const std::vector<TGfxDeviceDesc> devices = gfx->EnumerateDevices();
      if (!devices.empty()) {
        // Set only when a device was listed, so the texture limits count only together with this
        // flag. They come from the first device in the list.
        report->hasDevice = true;
        report->caps.maxTextureWidth = devices[0].maxTextureWidth;
        report->caps.maxTextureHeight = devices[0].maxTextureHeight;
      }
    }
  }
  sys::DesktopMode mode;
  if (sys::GetDesktopMode(&mode)) {
    std::string text = std::to_string(mode.width) + " x " + std::to_string(mode.height) + " (" +
                       std::to_string(mode.bitsPerPixel) + " bit)";
    // With a refresh rate the text reads like "1920 x 1080 (32 bit) (60Hz)"; a rate of 0 leaves
    // the last part out.
    if (mode.refreshRate > 0) text += " (" + std::to_string(mode.refreshRate) + "Hz)";
    Add(device, "CurrentMode", text);
  }
  const std::string card = DrmCard();
  if (!card.empty()) {
    Add(device, "DeviceKey", card);
    Add(device, "VendorID", Trim(ReadText((card + "/device/vendor").c_str(), 64)));
    Add(device, "DeviceID", Trim(ReadText((card + "/device/device").c_str(), 64)));
    Add(device, "RevisionID", Trim(ReadText((card + "/device/revision").c_str(), 64)));
  }
}

}  // namespace

// A renderer alone is not enough: the handler must also be ready and hold a device, which
// DisplayElements needs for the card name and driver.
bool IsDisplayUp() {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  TDxDisplayHandler* handler = renderer ? renderer->GetDisplayHandler() : nullptr;
  return handler && handler->IsReady() && handler->GetDevice();
}

// Returns true even when little could be found, so the caller keeps a partial report. The tree in
// the report must already exist.
bool ProbeSystemReport(TSystemReport* report) {
  TXmlNode* diag = report->tree->AddChild("DxDiag");
  TXmlNode* system = diag->AddChild("SystemInformation");
  Add(system, "MachineName", Trim(ReadText("/proc/sys/kernel/hostname", 256)));
  std::string os = Field(ReadText("/etc/os-release", 16384), "PRETTY_NAME", '=');
  const std::string kernel = Trim(ReadText("/proc/sys/kernel/osrelease", 256));
  // The separator depends on whether a distribution name was found: with one the kernel release
  // follows after a comma, without one the text starts at "Linux".
  if (!kernel.empty()) os += (os.empty() ? "Linux " : ", Linux ") + kernel;
  Add(system, "OperatingSystem", os);
  Add(system, "Language", sys::GetEnv("LANG"));
  const std::string meminfo = ReadText("/proc/meminfo", 65536);
  Add(system, "PageFile", MemInfoMegabytes(meminfo, "SwapTotal", "MB"));
  // /proc/cpuinfo repeats this line for each logical processor; Field returns the first.
  Add(system, "Processor", Field(ReadText("/proc/cpuinfo"), "model name", ':'));
  Add(system, "Memory", MemInfoMegabytes(meminfo, "MemTotal", "MB RAM"));

  DisplayElements(diag, report);

  TXmlNode* sound = diag->AddChild("DirectSound")->AddChild("SoundDevices")->AddChild("SoundDevice");
  Add(sound, "Description", sys::AudioOutputDeviceName());
  Add(sound, "DriverProvider", sys::AudioDriverName());
  return true;
}
