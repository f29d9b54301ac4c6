// Bytes become a cutscene stage: its INI file and its curve file, then the
// stage is loaded, advanced by odd frame times, resumed, restarted and drawn
// on a recording display in an order the rest of the bytes choose. Nothing
// may crash, hang or read freed memory, whatever the sections, parents
// (loops included), milestones and curves say.
//
// Input: the INI text up to the first NUL byte, the curve file's text up to
// the second; after it, each byte is one operation.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/drawspec.h"
#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/recording_device.h"
#include "game/framework/resources/resource_manager.h"
#include "game/shell/cutscenes/cutscene_stage.h"

namespace {

const float kFrames[] = {0.0f,
                         0.001f,
                         0.01f,
                         0.5f,
                         3.0f,
                         1e6f,
                         -1.0f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};

struct Cover : iCutsceneCover {
  float last = 0.0f;
  void SetFadeAlpha(float value) override { last = value; }
};

struct Fixture {
  TManualTimeSource time{1};
  std::unique_ptr<TPlatform> platform;
  TAssetManager assets;
  Fixture() {
    TPlatformOptions options;
    options.time = &time;
    platform = std::make_unique<TPlatform>(options);
    SetGfxDeviceFactory([] { return std::make_unique<TRecordingDevice>(); });
    TRenderer* r = TRenderer::GetInstance();
    r->GetDisplayHandler()->SetDisplay(320, 240, false, true, true, false);
    r->GetDisplayHandler()->TestDevice();
  }
};

Fixture& GetFixture() {
  static Fixture* fixture = new Fixture;
  return *fixture;
}

// The text from `at` up to the next NUL (or the end); `at` moves past it.
std::string Piece(const uint8_t* data, size_t size, size_t& at) {
  const size_t start = at;
  while (at < size && data[at] != 0) ++at;
  std::string text(reinterpret_cast<const char*>(data) + start, at - start);
  if (at < size) ++at;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GetFixture();
  size_t at = 0;
  const std::string ini = Piece(data, size, at);
  const std::string curves = Piece(data, size, at);
  AddMemoryFile(TString("fz/stage.ini"), ini.data(), static_cast<unsigned long>(ini.size()));
  AddMemoryFile(TString("fz/curves.xml"), curves.data(), static_cast<unsigned long>(curves.size()));
  // A fresh manager each time, so that both files are read anew.
  cResourceManager::CreateWithTable({});
  {
    Cover cover;
    cCutsceneStage stage(&cover);
    stage.Load(TString("fz/stage.ini"));
    TRenderer* r = TRenderer::GetInstance();
    for (int ops = 0; at < size && ops < 256; ++at, ++ops) {
      const uint8_t op = data[at];
      switch (op % 4) {
        case 0: stage.Advance(kFrames[(op / 4) % (sizeof kFrames / sizeof kFrames[0])]); break;
        case 1: stage.Resume(); break;
        case 2: stage.Start(); break;
        default:
          if (r->BeginDraw(false)) {
            if (r->Begin2d()) {
              stage.Draw(TDrawSpec(), -1);
              r->End2d();
            }
            r->EndDraw(false);
          }
          break;
      }
    }
  }
  cResourceManager::Destroy();
  return 0;
}
