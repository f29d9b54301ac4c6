// The sprite samples as the build lays them out (bin/assets): every section
// of config/samples/sprites.ini, the dial's sequence tables and the scroll
// texture, read through the resource manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/texture.h"
#include "engine/ui/string_table.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/source_dir.h"

namespace {

// Checks sprites built from real asset files against expected values written out in the tests. The
// fixture indexes the built assets, loads the string table, opens a recording display and starts a
// resource manager, so both tests can ask for everything by name. One test compares sprites made
// from INI sections with a table of expected settings, and the other follows an animated sprite
// through its named sequences.
constexpr char kIni[] = "config/samples/sprites.ini";

class SampleSprites : public rtest::RecordingDisplayTest {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    const std::string strings = thornmere_test::SourceDir() + "/assets/strings.xml";
    // The strings come from the source tree, not the scanned build directory, so they get their
    // own index entry before the load asks for the bare name.
    AddFileIndexEntry("strings.xml", TString(strings.c_str()));
    GetStringTable()->Load("strings.xml");
    ASSERT_NE(scope_.OpenDisplay(), nullptr);
    // The table starts empty: a name the manager does not know is registered and loaded at its
    // first lookup.
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    // The manager is a singleton, so it is destroyed here to keep its resources out of the next
    // test.
    cResourceManager::Destroy();
    ResetStringTable();
  }
  TManualTimeSource time_{0};
};

TEST_F(SampleSprites, EveryIniSectionMakesItsSprite) {
  auto dot = TTexture::Get("sprites/dot", 0);
  auto atlas = TTexture::Get("sprites/atlas", 0);
  ASSERT_NE(dot, nullptr);
  ASSERT_NE(atlas, nullptr);
  struct Case {
    const char* section;
    std::shared_ptr<TTexture> texture;
    bool source;
    TRect rect;
    float scale, rotation, alpha;
  } cases[] = {
      {"dot", dot, false, {}, 1, 0, 1},
      {"red_cell", atlas, true, {0, 0, 16, 16}, 2, 0, 1},
      {"turned_cell", atlas, true, {16, 16, 32, 32}, 1, 1.5707963f, 0.75f},
      {"missing_frame", dot, false, {}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    auto s = cSpriteExt::CreateFromIni(kIni, c.section);
    // Compares pointers, so the sprite must share the very texture object that TTexture::Get
    // returned, not an equal copy.
    EXPECT_EQ(s->GetTexture(), c.texture) << c.section;
    EXPECT_EQ(s->HasSourceRect(), c.source) << c.section;
    // The rectangle is compared only where the section is expected to set one; the other rows
    // leave it empty.
    if (c.source) {
      EXPECT_EQ(s->GetSourceRect(), c.rect) << c.section;
    }
    EXPECT_EQ(s->GetScale().x, c.scale) << c.section;
    EXPECT_EQ(s->GetRotation(), c.rotation) << c.section;
    EXPECT_EQ(s->GetAlpha(), c.alpha) << c.section;
  }
  auto title = cTextSpriteExt::CreateFromIni(kIni, "title");
  EXPECT_EQ(title->GetTextGraphic().GetText(), TString("Sprites, holders and effects"));
  EXPECT_EQ(title->GetBoxHeight(), 40u);
  EXPECT_EQ(title->GetLayer(), 5);
}

TEST_F(SampleSprites, DialSequencesAndScrollTexture) {
  auto dial = cAnimatedSpriteExt::Create(0);
  dial->SetAnimatedTexture("sprites/dial");
  ASSERT_NE(dial->GetAnimatedTexture(), nullptr);
  EXPECT_EQ(dial->GetFrameCount(), 8);
  dial->SetSequence("tick", 1.5f);
  EXPECT_EQ(dial->GetFrameList(), (std::vector<int32_t>{1, 3, 5, 7}));
  dial->Advance(0.5f);
  // The frame list counts from 1 and the current frame from 0: after half a second the second
  // entry, 3, shows as frame 2.
  EXPECT_EQ(dial->GetCurrentFrame() + 1, 3);
  dial->SetSequence("spin", 0.7f);
  EXPECT_EQ(dial->GetFrameList().size(), 8u);
  auto clouds = TTextureScroller::Create(0, TString("sprites/clouds"));
  EXPECT_EQ(clouds->GetTextureSize().x, 64.0f);
  EXPECT_EQ(clouds->GetTextureSize().y, 64.0f);
}

}  // namespace
