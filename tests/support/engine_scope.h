// One scope for the engine's process-wide objects a test touches: the
// settings store, the file index, the platform, the asset manager, the render
// host, the display-device factory, the texture loader and the renderer with
// its display. The constructor starts from empty settings; each Use... call
// installs one object for the scope; the destructor takes everything down in
// the reverse order of dependence, whatever the test did, so no test leaves
// a global behind for the next one.
//
// As a fixture member (declared after the objects it points to, such as a
// host, so that it goes first):
//   TestHost host_;
//   thornmere_test::TEngineScope scope_;
//   void SetUp() override { scope_.UseHost(&host_).UseRecordingDevice(&config_, &device_); }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/settings.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_data.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/gl/recording_device.h"
#include "engine/sys/sdl/window.h"

namespace thornmere_test {

class TEngineScope {
 public:
  TEngineScope() { ClearSettings(); }
  ~TEngineScope() {
    TRenderer::DestroyInstance();
    TTextureData::SetLoader(nullptr);
    SetGfxDeviceFactory(nullptr);
    SetRenderHost(nullptr);
    assets_.reset();
    platform_.reset();
    if (fileIndex_) {
      ClearFileIndex();
      SetFileRoots(TString(), TString(), TString());
    }
    ClearSettings();
  }
  TEngineScope(const TEngineScope&) = delete;
  TEngineScope& operator=(const TEngineScope&) = delete;

  // The host the display code asks (not owned).
  TEngineScope& UseHost(TRenderHost* host) {
    SetRenderHost(host);
    return *this;
  }
  // Displays made from here on draw on a recording device built from
  // *config when the display is made; *device names the latest one.
  TEngineScope& UseRecordingDevice(const TRecordingConfig* config, TRecordingDevice** device) {
    SetGfxDeviceFactory([config, device] {
      auto made = std::make_unique<TRecordingDevice>(config ? *config : TRecordingConfig{});
      if (device) *device = made.get();
      return made;
    });
    return *this;
  }
  // Displays made from here on draw into a hidden OpenGL window (headless
  // under the offscreen video driver).
  TEngineScope& UseHiddenGlWindow() {
    SetGfxDeviceFactory([] {
      sys::WindowOptions options;
      options.visible = false;
      std::string error;
      auto window = sys::Window::Open(options, &error);
      EXPECT_NE(window, nullptr) << error;
      return std::make_unique<TGlDevice>(std::move(window));
    });
    return *this;
  }
  TEngineScope& UseTextureLoader(TTextureData::TLoader loader) {
    TTextureData::SetLoader(std::move(loader));
    return *this;
  }
  // An empty file index now; at the end it is emptied again and the data
  // folders are forgotten.
  TEngineScope& UseFileIndex() {
    fileIndex_ = true;
    ClearFileIndex();
    return *this;
  }
  // An asset manager of the scope's own (the instance while it lives).
  TEngineScope& UseAssetManager() {
    assets_ = std::make_unique<TAssetManager>();
    return *this;
  }
  TAssetManager* Assets() const { return assets_.get(); }
  // A platform of the scope's own.
  TEngineScope& UsePlatform(const TPlatformOptions& options = {}) {
    platform_.reset();
    platform_ = std::make_unique<TPlatform>(options);
    return *this;
  }
  TPlatform* Platform() const { return platform_.get(); }

  // Sets up a windowed display of the given size, runs the one-time device
  // test and opens the whole-screen clip; null when the display did not
  // become ready.
  TRenderer* OpenDisplay(int width = 1024, int height = 768) {
    TRenderer* renderer = TRenderer::GetInstance();
    TDxDisplayHandler* handler = renderer->GetDisplayHandler();
    handler->SetDisplay(width, height, false, true, true, false);
    if (!handler->IsReady()) return nullptr;
    handler->TestDevice();
    renderer->PushClipRect(TRect(0, 0, width, height));
    return renderer;
  }

 private:
  std::unique_ptr<TPlatform> platform_;
  std::unique_ptr<TAssetManager> assets_;
  bool fileIndex_ = false;
};

}  // namespace thornmere_test
