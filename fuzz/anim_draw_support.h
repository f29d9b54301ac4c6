// What the animation fuzz targets do with a file once it is read: the file
// becomes an animated texture over a small sheet of our own, and every frame
// is measured (its rectangle, origin and offsets under each mirror flag) and
// drawn (plain, mirrored, with a source rectangle) on a recording display, so
// that any number a file may hold goes through the arithmetic that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/drawspec.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/render/animated_texture.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/recording_device.h"

namespace anim_fuzz {

// A 4 x 4 RGBA picture (PNG) made for these targets.
inline const unsigned char kSheet[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00,
    0x00, 0x00, 0x2b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x15, 0xc8, 0x31, 0x01, 0x00, 0x30, 0x0c, 0xc3,
    0xb0, 0x00, 0x2b, 0x30, 0x9f, 0x05, 0x15, 0x7e, 0x9b, 0x7b, 0xe8, 0x51, 0x92, 0x7d, 0x23, 0x54, 0x25,
    0x63, 0x08, 0x75, 0x2e, 0x30, 0x84, 0xca, 0x45, 0x0d, 0xa1, 0xea, 0x03, 0x39, 0xc8, 0x23, 0x31, 0x35,
    0xad, 0xbf, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

struct Stage {
  TAssetManager assets;
  TRecordingDevice* device = nullptr;
  Stage() {
    AddMemoryFile(TString("fuzz/sheet.png"), kSheet, sizeof kSheet);
    SetGfxDeviceFactory([this] {
      auto made = std::make_unique<TRecordingDevice>();
      device = made.get();
      return made;
    });
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(320, 240, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
    r->PushClipRect(TRect(0, 0, 320, 240));
  }
};

// Loads the file's bytes as the animation "fuzz/anim" + extension and
// measures and draws every frame.
inline void MeasureAndDraw(const std::uint8_t* data, std::size_t size, const char* extension) {
  static Stage stage;
  const TString file = TString("fuzz/anim") + extension;
  AddMemoryFile(file, data, static_cast<unsigned long>(size));
  {
    std::shared_ptr<TAnimatedTexture> texture = TAnimatedTexture::Get(file, TString("sheet.png"));
    TRenderer* r = TRenderer::GetInstance();
    if (texture && r->BeginDraw(false)) {
      if (r->Begin2d()) {
        static const int kFlags[] = {0, TDrawSpec::kMirrorX, TDrawSpec::kMirrorY,
                                     TDrawSpec::kMirrorX | TDrawSpec::kMirrorY};
        const int frames = texture->GetFrameCount();
        // A file may list very many frames: a sample of them, first and last.
        for (int i = 0; i < frames; i += (i < 64 || i + 1 == frames) ? 1 : (frames - i - 1)) {
          (void)texture->GetFrameRect(i);
          (void)texture->GetFrameOrigin(i);
          texture->SetCurrentFrame(i);
          (void)texture->GetWidth();
          (void)texture->GetHeight();
          for (int flags : kFlags) {
            (void)texture->GetFrameOffset(i, flags);
            TDrawSpec spec(TVec2(10, 10), 1.0f, 1.0f, flags);
            texture->Draw(spec);
            spec.flags |= TDrawSpec::kSourceRect;
            spec.sourceRect = TRect(INT32_MIN + 5, -3, INT32_MAX - 5, 7);
            texture->Draw(spec);
          }
        }
        r->End2d();
      }
      r->EndDraw(true);
    }
  }
  AddMemoryFile(file, nullptr, 0);
  if (stage.device) stage.device->ClearCalls();
}

}  // namespace anim_fuzz
