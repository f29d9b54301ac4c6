// The six resource kinds on real files in a scratch asset tree: what each
// loads, what a missing or broken file leaves, and how payloads outlive
// (or not) the resource that made them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "engine/sound/data_source.h"
#include "engine/sound/sound.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/workbook.h"
#include "game/framework/resources/resource_manager.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

// Each test runs a cResourceManager with an empty table over a small asset tree that the fixture
// writes afresh. The write helpers put files on disk, the scan indexes them, and the manager's
// getters then load them by name into the current sector. Sector swaps, ReloadAssets, Destroy and
// plain destruction take payloads away again, while shared and weak pointers held by the tests
// show who still owns what. The order matters: platform and file index first, then the files, the
// scan and the manager. Teardown starts with the manager, and the folder goes last.
std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// A grey RGB picture, written without the codec under test.
void WritePng(const fs::path& path, int w, int h) {
  // Every PNG row starts with a filter byte, 0 for unfiltered, followed by three bytes per pixel.
  // A 4 x 2 picture gives 2 * (1 + 12) = 26 raw bytes.
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back('\0');
    raw.append(static_cast<size_t>(w) * 3, '\x80');
  }
  // compressBound gives only an upper limit; compress2 overwrites packedSize with the real length,
  // and the resize below cuts off the unused tail, which would otherwise end up inside IDAT.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  packed.resize(packedSize);
  // A chunk's length field counts the data alone, while its CRC covers type and data together,
  // hence the joined body.
  auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(crc);
  };
  // The 13 header bytes are width, height, then 8 bits per channel, colour type 2 (RGB), and zeros
  // for compression, filter method and no interlacing.
  const std::string ihdr =
      Be32(static_cast<uint32_t>(w)) + Be32(static_cast<uint32_t>(h)) + std::string{8, 2, 0, 0, 0};
  fs::create_directories(path.parent_path());
  // Binary mode keeps the line-end bytes of the signature and the packed data unchanged. The
  // temporary stream closes at the end of the statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", ihdr)
                                        << chunk("IDAT", packed) << chunk("IEND", "");
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One curve, found as "fade.alpha", rising from 0 at time 0 to 255 at time 1. The animation test
// counts on it being straight: a quarter of the way must give a quarter of full alpha.
const char* kCurves =
    "<Curves><Folder name=\"fade\">"
    "<Curve name=\"alpha\" point_count=\"2\">"
    "<Point1 position=\"0,0\" left_anchor=\"0,0\" right_anchor=\"0,0\"/>"
    "<Point2 position=\"1,255\" left_anchor=\"0,0\" right_anchor=\"0,0\"/>"
    "</Curve></Folder></Curves>";

class ResourceKinds : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    dir_ = thornmere_test::ScratchFolder("thornmere-resources");
    fs::create_directories(dir_);
    TPlatformOptions options;
    // The platform keeps a pointer to this clock, which starts at 0 and is not advanced by these
    // tests; animations are stepped through UpdateCurve instead.
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    WritePng(dir_ / "art/leaf.png", 4, 2);
    // The two 2 x 2 frames lie side by side and exactly cover the 4 x 2 leaf picture, so the
    // picture's size and these rectangles must change together.
    WriteText(dir_ / "art/leaf_anim.xml",
              "<sequence><img name=\"leaf.png\"/><framelist><frame x=\"0\" y=\"0\" w=\"2\" h=\"2\"/>"
              "<frame x=\"2\" y=\"0\" w=\"2\" h=\"2\"/></framelist></sequence>");
    // Two elements stand at the top level, so a test can see that the loaded root holds both and
    // does not stop after the first.
    WriteText(dir_ / "config/garden.xml", "<garden><bed id=\"1\"/></garden><extra/>");
    WriteText(dir_ / "config/broken.xml", "<garden><bed");
    WriteText(dir_ / "config/look.ini", "[panel]\nimage = art/leaf\n");
    WriteText(dir_ / "curves/fade.xml", kCurves);
    WriteText(dir_ / "config/beds.xml",
              "<?xml version=\"1.0\"?><Workbook xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
              "<Worksheet ss:Name=\"Beds\"><Table ss:ExpandedRowCount=\"2\" ss:ExpandedColumnCount=\"2\">"
              "<Row><Cell><Data>kind</Data></Cell><Cell><Data>count</Data></Cell></Row>"
              "<Row><Cell><Data>rose</Data></Cell><Cell><Data>3</Data></Cell></Row>"
              "</Table></Worksheet></Workbook>");
    // copy_file does not create folders as the write helpers do, so this one has to exist first.
    fs::create_directories(dir_ / "audio");
    fs::copy_file(fs::path(thornmere_test::BuildDir()) / "test-sounds/audio/tone_1ch_22050_500ms.ogg",
                  dir_ / "audio/chime.ogg");
    // The scan can only find files that already exist, so a new fixture file has to be written
    // above this line.
    ScanAssetDirectory(TString(dir_.string().c_str()), TString("."));
    RegisterOggDataSourceBuilder();  // as the sound set-up does at start
    manager_ = cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    // One test destroys the manager itself, so this call also has to work when there is none left.
    cResourceManager::Destroy();
    // A maker set by a test may capture that test's locals by reference, and it must not stay
    // installed once they are gone.
    cSoundData::SetSoundMaker(nullptr);
    ClearSoundDataSourceBuilders();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  // Declared before scope_, so the clock is destroyed after the scope whose platform was given its
  // address.
  TManualTimeSource time_{0};
  thornmere_test::TEngineScope scope_;
  // Not owned: the manager is freed through cResourceManager::Destroy.
  cResourceManager* manager_ = nullptr;
};

TEST_F(ResourceKinds, EachKindNamesItsIdentity) {
  struct Case {
    cResourceClassId id;
    const char* name;
  };
  const std::vector<Case> cases = {
      {cTextureData::ClassId(), "cTextureData"}, {cAnimatedTextureData::ClassId(), "cAnimatedTextureData"},
      {cBezierData::ClassId(), "cBezierData"},   {cXmlData::ClassId(), "cXmlData"},
      {cInifileData::ClassId(), "cInifileData"}, {cSoundData::ClassId(), "cSoundData"},
  };
  for (const Case& c : cases) {
    // Made directly and not through the manager, so the test owns the object and sees it before it
    // gets a name, a sector or a load.
    std::unique_ptr<cResource> r(cResource::CreateFromClassId(c.id));
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_STREQ(r->GetClassName(), c.name);
    EXPECT_STREQ(r->GetClassIdName().CStr(), (std::string(c.name) + "::ClassId()").c_str());
    EXPECT_TRUE(r->GetName().IsEmpty());
    EXPECT_TRUE(r->GetSectors().empty());
    EXPECT_FALSE(r->IsLoaded());
    // Its own identity and the base's, no other kind's.
    for (const Case& other : cases)
      EXPECT_EQ(r->IsKindOf(other.id), other.id == c.id) << c.name << " " << other.name;
    EXPECT_TRUE(r->IsKindOf(cResource::ClassId()));
  }
}

TEST_F(ResourceKinds, RealFilesGiveTheirPayloads) {
  // Texture and animation names leave out the extension; the other kinds are asked for by their
  // full file name.
  std::shared_ptr<TTexture> leaf = manager_->GetTexture("art/leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->GetWidth(), 4);
  EXPECT_EQ(leaf->GetHeight(), 2);
  std::shared_ptr<TAnimatedTexture> anim = manager_->GetAnimatedTexture("art/leaf_anim");
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->GetFrameCount(), 2);

  TXmlNode& xml = manager_->GetXml("config/garden.xml");
  ASSERT_NE(xml.FindChild("garden"), nullptr);
  EXPECT_NE(xml.FindChild("extra"), nullptr);
  EXPECT_STREQ(xml.FindChild("garden")->FindChild("bed")->GetAttribute("id").CStr(), "1");

  const cIniFile& ini = manager_->GetIniFile("config/look.ini");
  EXPECT_STREQ(ini.GetValue("panel", "image", "", "").CStr(), "art/leaf");
  EXPECT_STREQ(ini.GetName().CStr(), "config/look.ini");

  const cBezierFunction* alpha = manager_->GetCurveSet("curves/fade.xml").FindCurve("fade.alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_FLOAT_EQ(alpha->Evaluate(1.0f), 255.0f);

  // Without the game audio's maker the engine's sound is loaded.
  cSoundData* sound = manager_->GetSoundResource("audio/chime.ogg");
  ASSERT_NE(sound, nullptr);
  ASSERT_NE(sound->GetPlainSound(), nullptr);
  EXPECT_EQ(sound->GetPlainSound()->GetData()->group, -1);
  // GetSound hands out only what an installed maker produced, so it is null here although the
  // plain sound has loaded.
  EXPECT_EQ(manager_->GetSound("audio/chime.ogg"), nullptr);
}

TEST_F(ResourceKinds, MissingAndBrokenFilesLeaveEmptyPayloads) {
  EXPECT_EQ(manager_->GetTexture("art/none"), nullptr);
  EXPECT_EQ(manager_->GetAnimatedTexture("art/none_anim"), nullptr);
  // Getters that return a reference cannot signal failure with null; they give an empty object, so
  // callers have to check its contents.
  EXPECT_FALSE(manager_->GetXml("config/none.xml").HasChildren());
  EXPECT_TRUE(manager_->GetIniFile("config/none.ini").GetSections().empty());
  EXPECT_TRUE(manager_->GetCurveSet("curves/none.xml").Curves().empty());
  EXPECT_TRUE(manager_->GetCurveSet("config/broken.xml").Curves().empty());
  EXPECT_EQ(manager_->GetSoundResource("audio/none.ogg")->GetPlainSound(), nullptr);
  // Each is still a loaded resource of its kind in the current sector.
  for (const char* name : {"art/none", "art/none_anim", "config/none.xml", "config/none.ini",
                           "curves/none.xml", "config/broken.xml", "audio/none.ogg"}) {
    cResource* r = manager_->Find(name);
    ASSERT_NE(r, nullptr) << name;
    // IsLoaded tells that the load has run, not that it found anything.
    EXPECT_TRUE(r->IsLoaded()) << name;
    EXPECT_EQ(r->GetSectors(), std::vector<int>{0}) << name;
  }
}

// A workbook loads through the manager's XML getter: the file becomes an XML
// resource of the current sector and leaves with it.
TEST_F(ResourceKinds, WorkbookLoadsThroughTheManagersXml) {
  // Leaving sector 0 first makes the sector recorded on the workbook's resource distinguishable
  // from the starting one.
  manager_->SilentSwapToSector(2);
  cWorkbook workbook;
  workbook.Load("config/beds.xml");
  const cSheet& beds = workbook.GetSheet("Beds");
  ASSERT_EQ(beds.RowCount(), 2);
  // Rows and columns count from 0, and the heading row is row 0, so "rose" is at (1, 0).
  EXPECT_STREQ(beds.GetCell(1, 0).CStr(), "rose");
  EXPECT_STREQ(beds.GetCell(1, 1).CStr(), "3");
  cXmlData* resource = manager_->GetXmlResource("config/beds.xml");
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->IsLoaded());
  EXPECT_EQ(resource->GetSectors(), std::vector<int>{2});
  // The swap drops the payload but keeps the resource object, which is why the pointer can still
  // be asked afterwards.
  manager_->SilentSwapToSector(3);
  EXPECT_FALSE(resource->IsLoaded());

  // Another kind's name and an XML file without a Workbook give an empty
  // workbook; the first is logged.
  ASSERT_NE(manager_->GetIniResource("config/look.ini"), nullptr);
  for (const char* name : {"config/look.ini", "config/garden.xml"}) {
    // The workbook still holds "Beds" before the first pass, so the empty result also shows that a
    // failed load clears earlier sheets.
    workbook.Load(name);
    EXPECT_TRUE(workbook.Sheets().empty()) << name;
  }
  EXPECT_TRUE(Contains("config/look.ini")) << LogText();
}

TEST_F(ResourceKinds, TextureHandleOutlivesAnUnloadAndTheCacheGivesItBack) {
  std::shared_ptr<TTexture> held = manager_->GetTexture("art/leaf");
  ASSERT_NE(held, nullptr);
  manager_->SilentSwapToSector(1);  // unloads it
  EXPECT_FALSE(manager_->Find("art/leaf")->IsLoaded());
  EXPECT_EQ(held->GetWidth(), 4);
  EXPECT_EQ(manager_->GetTexture("art/leaf"), held);  // loads again from the asset cache

  // Without another holder the texture dies with the unload.
  std::weak_ptr<TTexture> weak = held;
  // The resource was loaded again just above and is now the last owner. Expiry after the swap
  // therefore also shows that the asset cache does not keep a texture alive.
  held.reset();
  manager_->SilentSwapToSector(2);
  EXPECT_TRUE(weak.expired());
}

TEST_F(ResourceKinds, ReloadOfAnUnloadedResourceOnlyLoads) {
  // FindOrCreate registers the resource without loading it, which gives Reload nothing to unload.
  cResource* r = manager_->FindOrCreate("config/garden.xml", cXmlData::ClassId());
  ASSERT_FALSE(r->IsLoaded());
  r->Reload();
  EXPECT_TRUE(r->IsLoaded());
  EXPECT_NE(static_cast<cXmlData*>(r)->GetRoot()->FindChild("garden"), nullptr);
}

TEST_F(ResourceKinds, DestroyingReleasesOnlyWhatWasLoaded) {
  std::weak_ptr<TTexture> texture;
  {
    std::unique_ptr<cResource> loaded(cResource::CreateFromClassId(cTextureData::ClassId()));
    loaded->SetName("art/leaf");
    loaded->Load();
    // Kept weakly, so that the test itself does not prolong the texture's life beyond the block.
    texture = static_cast<cTextureData*>(loaded.get())->GetTexture();
    EXPECT_FALSE(texture.expired());
  }
  EXPECT_TRUE(texture.expired());

  // The sound maker sees one make per load and the payload goes with the resource.
  int made = 0, released = 0;
  // Only the address of this int serves as the sound and it is never dereferenced. The custom
  // deleter counts the release, since the int must not be deleted.
  int token = 0;
  cSoundData::SetSoundMaker([&](const TString& name) {
    EXPECT_STREQ(name.CStr(), "audio/chime.ogg");
    ++made;
    return std::shared_ptr<cExtendedSound>(reinterpret_cast<cExtendedSound*>(&token),
                                           [&](cExtendedSound*) { ++released; });
  });
  {
    std::unique_ptr<cResource> unloaded(cResource::CreateFromClassId(cSoundData::ClassId()));
    unloaded->SetName("audio/chime.ogg");
  }
  EXPECT_EQ(made, 0);
  EXPECT_EQ(manager_->GetSound("audio/chime.ogg"), reinterpret_cast<cExtendedSound*>(&token));
  EXPECT_EQ(made, 1);
  // Destroyed here and not left to TearDown, because the deleter writes to released, a local that
  // is gone by then.
  cResourceManager::Destroy();
  manager_ = nullptr;
  EXPECT_EQ(released, 1);
}

TEST_F(ResourceKinds, EmptyNameIsAnOrdinaryTextureResource) {
  cResource* r = manager_->GetTextureResource("");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->IsLoaded());
  // Compared with the engine's own answer for the empty name, so the test does not fix what that
  // answer is.
  EXPECT_EQ(manager_->GetTexture(""), TTexture::Get("", 0));
}

// A reload of the curve file under a running animation: the holder's set
// stays whole (checked under the sanitizer) while the manager hands out the
// new one.
TEST_F(ResourceKinds, CurveSetHandleSurvivesReloadAndUnload) {
  std::shared_ptr<const cBezierFunctionSet> held = manager_->GetCurveSetHandle("curves/fade.xml");
  // A raw pointer into the set, valid only as long as held keeps that set alive.
  const cBezierFunction* curve = held->FindCurve("fade.alpha");
  ASSERT_NE(curve, nullptr);
  manager_->ReloadAssets();
  EXPECT_NE(manager_->GetCurveSetHandle("curves/fade.xml"), held);
  EXPECT_FLOAT_EQ(curve->Evaluate(0.5f), held->FindCurve("fade.alpha")->Evaluate(0.5f));
  manager_->SilentSwapToSector(3);
  EXPECT_FLOAT_EQ(curve->Evaluate(1.0f), 255.0f);
}

// Curve animations take their sets from the manager; a reload or a swap
// under a running animation leaves its curves whole (checked under the
// sanitizer), and a name of another kind leaves the running animation alone.
TEST_F(ResourceKinds, RunningAnimationOutlivesReloadAndSwap) {
  // Registers the name as a texture, so the later StartCurve with it meets a resource of the wrong
  // kind.
  manager_->GetTexture("art/leaf");
  cDrawParamsListener fader;
  fader.StartCurve("curves/fade.xml", "fade", false, false);
  ASSERT_TRUE(fader.IsCurveRunning());
  manager_->ReloadAssets();
  fader.UpdateCurve(0.25f);
  // At time 0.25 the curve stands at 63.75 of 255, which is an alpha of 0.25.
  EXPECT_FLOAT_EQ(fader.GetAlpha(), 0.25f);
  fader.StartCurve("art/leaf", "fade", false, false);  // a texture: no curves there
  EXPECT_FLOAT_EQ(fader.GetAnimation()->GetTime(), 0.25f);
  manager_->SilentSwapToSector(4);
  EXPECT_FALSE(manager_->Find("curves/fade.xml")->IsLoaded());
  // A second quarter step brings the time to 0.5. Alpha 0.5 shows that the animation went on from
  // where it was, with its set already unloaded in the manager.
  fader.UpdateCurve(0.25f);
  EXPECT_FLOAT_EQ(fader.GetAlpha(), 0.5f);
}

}  // namespace
