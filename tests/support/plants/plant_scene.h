// A garden scene for the plants' tests, on the garden screen's
// surroundings (tests/support/garden/garden_screen_fixture.h: window
// manager and script, manual clock, game variables from the shipped
// contexts, resources on demand, the world and the object manager, an
// audio manager that records the sounds asked for), with what a plant
// meets besides:
// - the shipped assets the build lays out (curves, effect scripts, texts,
//   generated pictures) and every file of tests/data/plants under its
//   path there ("buds.ini", "storage.ini", ...);
// - the string table of the shipped texts;
// - the drawn cursor, whose wanted image and action picture Cursor() tells;
// - the hint overlay and the hint manager of the shipped hints, whose
//   forced hint and shown arrows Hints() tells;
// - the day's click ("GameClick") as the current action, the storage with
//   room for 10 buds and the harvest tutorial done (tests set other values);
// - the game's generator seeded with kSeed;
// - with realPlants set in the fixture's constructor, the game's own
//   makers (RegisterPlantFactories): the garden builds real seedbeds
//   instead of the stand-ins.
//
//   class MyTest : public thornmere_test::PlantScene {};
//   TEST_F(MyTest, ...) {
//     auto bud = MakeBud("BUD_1");                 // aBud::Create on buds.ini
//     bud->PlaceAt(TPoint(300, 400), 10); Apply();  // the manager's queue
//     bud->Ripen(); Press(TPoint(300, 400));       // hover, down and up
//   }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/plants/plant_factories.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/source_dir.h"

namespace thornmere_test {

class PlantScene : public GardenScreenTest {
 protected:
  static constexpr uint32_t kSeed = 5489;

  void SetUp() override {
    GardenScreenTest::SetUp();
    if (HasFatalFailure()) return;
    if (realPlants) RegisterPlantFactories();
    namespace fs = std::filesystem;
    ScanAssetDirectory(TString((BuildDir() + "/bin/assets").c_str()), TString("."));
    const fs::path data = fs::path(SourceDir()) / "tests" / "data" / "plants";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
      if (entry.is_regular_file())
        AddFileIndexEntry(TString(fs::relative(entry.path(), data).generic_string().c_str()),
                          TString(entry.path().c_str()));
    ASSERT_TRUE(strings.Load(TString("strings.xml")));
    SetStringTable(&strings);
    cCursorManager::Create()->SetCursorAllowed(true);
    overlay = new cWndOverlay();
    manager->AddOverlay(overlay);
    // Its panel, as the game's start fills it (where a hint shows is read
    // off the panel drawn).
    manager->RunScriptInWindow(overlay, TString("scripts/hint.lua"));
    cHintManager::Create()->SetOverlay(overlay);
    GetGameRandom().Seed(kSeed);
    Objects()->StartAction(new cActPersistent(TString("GameClick")));
    Apply();
    Set("storage_capacity", 10);
    Set("hint_harvest", 2);
    Set("hint_last_harvest", 2);
    acceptedCounters.insert("actions_plant_1");
  }
  void TearDown() override {
    DeleteAllEffects();
    cHintManager::Destroy();
    if (overlay) {
      manager->RemoveOverlay(overlay);
      delete overlay;
      overlay = nullptr;
    }
    cCursorManager::Destroy();
    SetStringTable(nullptr);
    GardenScreenTest::TearDown();
  }

  const cIniFile& Ini(const char* name = "buds.ini") {
    return cResourceManager::GetInstance()->GetIniFile(TString(name));
  }
  // A bud of the section of buds.ini (or another INI), counting into
  // "actions_plant_1".
  std::unique_ptr<aBud> MakeBud(const char* section, const char* ini = "buds.ini") {
    std::unique_ptr<aBud> bud =
        aBud::Create(Ini(ini), TString(section), TString("actions_plant_1"), 0.0f, 0.0f);
    Apply();
    return bud;
  }
  // The object manager's queue, applied.
  void Apply() { Objects()->GM_ProcessGOActions(); }
  // The pointer moves to the world point (hover pass).
  void MoveTo(const TPoint& p) { Objects()->OnMouseMove(p); }
  // A whole click at the world point: move, press, release, then the
  // queue (broadcasts) applied.
  void Press(const TPoint& p) {
    MoveTo(p);
    Objects()->OnMouseDown(p);
    Objects()->OnMouseUp(p);
    Apply();
  }
  // One frame of the effects: the flights and texts step, finished ones go.
  void StepEffects(float seconds) { UpdateGardenEffects(seconds); }

  // The drawn cursor: "default" or "hover" (the image wanted, as the
  // cursor's one choice of it makes it before the next frame), then the
  // action picture's name when one shows ("hover+basket0").
  std::string Cursor() {
    cCursorManager* cursor = cCursorManager::FindInstance();
    if (!cursor) return "none";
    cursor->DecideImage();
    std::string out = cursor->GetWantedImage() == cCursorManager::kHoverImage ? "hover" : "default";
    const std::shared_ptr<cSpriteExt>& action = cursor->GetActionSprite();
    if (action && action->IsVisible()) {
      std::string name = "?";
      const std::shared_ptr<TTexture> shown = action->GetTexture();
      for (const auto& [key, entry] : cursor->GetActionCursors()) {
        const std::shared_ptr<TTexture> texture = cResourceManager::GetInstance()->GetTexture(entry.texture);
        if (shown && texture && shown->GetFileName() == texture->GetFileName()) name = key.CStr();
      }
      out += "+" + name;
    }
    return out;
  }
  // The overlay's hint and arrows: "hint_harvest@540,400 arrow_click@305,400/90", "" for none.
  std::string Hints() {
    std::string out;
    if (cHintWrapper* hint = overlay->GetCurrentHint())
      out = std::string(hint->GetName().CStr()) + "@" + std::to_string(hint->GetX()) + "," +
            std::to_string(hint->GetY());
    for (const TString& name : overlay->GetShownArrows()) {
      auto it = overlay->GetArrows().find(name);
      if (it == overlay->GetArrows().end()) continue;
      const TPoint at = it->second->GetPositionPoint();
      const int degrees = static_cast<int>(std::lround(it->second->GetRotation() * 180.0f / 3.14159265f));
      out += (out.empty() ? "" : " ") + std::string(name.CStr()) + "@" + std::to_string(at.x) + "," +
             std::to_string(at.y) + "/" + std::to_string(degrees);
    }
    return out;
  }
  void ClearHints() { overlay->ClearHint(); }
  // How many of the sounds (TakeSounds) have the part.
  static int Heard(const std::string& sounds, const std::string& part) {
    int n = 0;
    for (std::size_t at = sounds.find(part); at != std::string::npos; at = sounds.find(part, at + 1)) ++n;
    return n;
  }

  // Set by a fixture's constructor: the game's makers replace the stand-ins'.
  bool realPlants = false;
  TStringTable strings;
  cWndOverlay* overlay = nullptr;
};

}  // namespace thornmere_test
