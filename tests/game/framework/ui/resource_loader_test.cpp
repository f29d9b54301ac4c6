// The loading screen over recording resources on a manual clock: the
// progress frame against the meter, the single hide at 100 %, the frozen
// last frame and the stopped icon, the default sector, two loaders one
// after the other, and a loader destroyed while its swap runs.
#include "game/framework/ui/resource_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render/animated_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/message_listener.h"
#include "tests/game/framework/framework_window_support.h"
#include "tests/game/framework/resources/recording_kind.h"

namespace fs = std::filesystem;

namespace {

using restest::cRecordingData;

// With kNames names on the meter, a frame covers 500 / 20 = 25 names; the frame table in the first
// test rests on this ratio.
constexpr int kProgressFrames = 20;
constexpr int kNames = 500;
constexpr const char* kIcon = "loader/icon";

// Untargeted posted messages, as "kind:text".
struct Recorder : cMessageListener {
  // Kept in order of arrival with duplicates, so a request posted twice shows up as a count of 2.
  std::vector<std::string> seen;
  bool OnMessage(TMessage* message) override {
    seen.push_back(std::to_string(message->GetKind()) + ":" + message->GetName().CStr());
    return false;
  }
  int Count(const std::string& entry) const {
    int n = 0;
    for (const std::string& e : seen) n += e == entry;
    return n;
  }
};

// An animated texture of `frames` 8 x 8 frames in a strip, with a looping
// "DoAnim".
void WriteStrip(const fs::path& folder, const std::string& name, int frames) {
  // The name may hold folders, as in "loader/icon". The picture goes beside the XML under the last
  // part of the name, and the XML refers to it by that bare file name.
  const fs::path xml = folder / (name + ".xml");
  fs::create_directories(xml.parent_path());
  rtest::Image img;
  img.width = 8 * frames;
  img.height = 8;
  img.px.assign(size_t(img.width) * 8, 0xFF000000u);
  // Each frame gets its own colour: frame 0 is 0xFF008040, and frame 19 has 19 * 12 = 228 in the
  // third byte. From frame 22 on the product passes 255 and spills into the top byte.
  for (int x = 0; x < img.width; ++x)
    for (int y = 0; y < 8; ++y) img.At(x, y) = 0xFF000000u | uint32_t(x / 8 * 12) << 16 | 0x8040u;
  const std::string png = fs::path(name).filename().string() + ".png";
  rtest::WritePng((xml.parent_path() / png).string(), img);
  std::ofstream out(xml);
  out << "<sequence name=\"" << fs::path(name).filename().string() << "\"><img name=\"" << png
      << "\"/><framelist>";
  for (int i = 0; i < frames; ++i) out << "<frame x=\"" << i * 8 << "\" y=\"0\" w=\"8\" h=\"8\"/>";
  // The script loops without end, so an animation that has stopped was stopped from outside.
  out << "</framelist><script>function DoAnim() while true do delay(40); frames{1, 2} end "
         "end</script></sequence>";
}

// Runs the loader over a table of 500 names on the manual clock. Files are written before the
// folder is scanned, and the journal is set before the resources that write to it are made. Tests
// open a loader by script, step time with Step, then read the loader, the resource manager, the
// journal and the recorder.
class Loader : public fwtest::WindowTest {
 protected:
  void SetUp() override {
    fwtest::WindowTest::SetUp();
    WriteStrip(folder, TResourceLoader::kProgressPicture, kProgressFrames);
    WriteStrip(folder, kIcon, 2);
    ScanAssetDirectory(TString(folder.string().c_str()), ".");
    journal.time = &clock;
    journal.loadCost = 1;
    restest::CurrentJournal() = &journal;
    MakeResources();
    RegisterFrameworkWindows(manager.get());
    cControlCommands::Create();
    recorder = std::make_unique<Recorder>();
  }
  void TearDown() override {
    // Teardown goes in reverse: the recorder, the commands, the windows, the resources, and last
    // the journal pointer, so an unload during Destroy still finds the journal.
    recorder.reset();
    cControlCommands::Destroy();
    fwtest::WindowTest::TearDown();
    cResourceManager::Destroy();
    restest::CurrentJournal() = nullptr;
  }
  // 498 recording names in sector 2 and the two pictures in 0 and 2: 500 names.
  void MakeResources() {
    // A test may call this again after destroying the manager, so old names go first. The rows
    // take pointers into these strings, which is why the list is filled before the rows are built
    // and is kept in the fixture.
    names.clear();
    for (int i = 0; i < kNames - 2; ++i) names.push_back("res/r" + std::to_string(i));
    std::vector<cAssetRow> rows;
    for (const std::string& n : names) rows.push_back({n.c_str(), cRecordingData::ClassId(), 2});
    // Each picture has a row for both sectors, giving 498 + 4 = 502 rows but still 500 names,
    // since the table keeps one entry per name.
    for (int sector : {0, 2}) {
      rows.push_back({TResourceLoader::kProgressPicture, cAnimatedTextureData::ClassId(), sector});
      rows.push_back({kIcon, cAnimatedTextureData::ClassId(), sector});
    }
    resources = cResourceManager::CreateWithTable(rows);
    ASSERT_EQ(resources->GetTable().size(), size_t{kNames});
  }
  // Makes the loader and asks for it to be shown, as the sample dialog does.
  std::string Open(const std::string& name, const std::string& extra, bool show = true) {
    // Returns the script's error text, empty on success. The extra text lands inside the dialog
    // table after the last field, so it must start with a comma. Without the show request no swap
    // starts, and the test can drive the meter by hand.
    return Lua("MakeDialog{ ResourceLoader{ name = '" + name +
               "', x = 400, y = 300, w = 300, h = 100, progress_pos_x = 10, progress_pos_y = 20,"
               " fun_image_pos_x = 250, fun_image_pos_y = 20, animated_icon = '" +
               kIcon + "'" + extra + " } }" + (show ? " ShowControl('" + name + "')" : std::string()));
  }
  // Time passes: the platform's tasks (the swap) and the windows' timers
  // run and posted messages are delivered.
  void Step(uint32_t ms) {
    // Tick comes before Idle so that messages posted by tasks and timers are delivered within the
    // same step.
    Tick(ms);
    Idle();
  }
  template <class Pred>
  void StepUntil(Pred done) {
    // Gives up silently after 200 steps, 2000 ms on the clock, so callers assert the condition
    // afterwards.
    for (int guard = 0; guard < 200 && !done(); ++guard) Step(10);
  }
  // Returns the number of steps taken plus one, so 2001 means the loader did not hide in time. The
  // tests check the state instead.
  int RunUntilHidden(TResourceLoader* loader) {
    int guard = 0;
    while (guard++ < 2000 && loader->GetState() != cControl::kHidden) Step(10);
    return guard;
  }
  // Names outside the sector are ignored, and a sector with no names counts as loaded.
  bool AllLoaded(int sector) {
    for (const auto& [name, resource] : resources->GetTable())
      if (resource->IsInSector(sector) && !resource->IsLoaded()) return false;
    return true;
  }

  restest::Journal journal;
  std::vector<std::string> names;
  // Not owned here: the static Destroy ends its life, and the pointer is stale until MakeResources
  // sets it again.
  cResourceManager* resources = nullptr;
  std::unique_ptr<Recorder> recorder;
};

TEST_F(Loader, FrameFollowsTheMeterAndTheHideIsAskedOnce) {
  ASSERT_EQ(Open("loader", ", gamesector = 2", false), "");
  auto* loader = FindAs<TResourceLoader>("loader");
  ASSERT_NE(loader, nullptr);
  ASSERT_EQ(loader->GetProgressSprite()->GetFrameCount(), kProgressFrames);
  EXPECT_EQ(loader->GetProgressSprite()->GetCurrentFrame(), 0);
  EXPECT_STREQ(loader->ClassName(), "TResourceLoader");
  EXPECT_TRUE(loader->IsKindOf(TResourceLoader::GetCreator()));
  EXPECT_TRUE(loader->IsKindOf(TWindow::GetCreator()));
  EXPECT_EQ(script->FindWindowType(TString("ResourceLoader")), TResourceLoader::GetCreator());
  // The meter as the swap sets it up and advances it (no swap runs here).
  loader->SetRange(0.0f, static_cast<float>(kNames), 1.0f);
  // The frame is visited * 20 / 500 rounded down: 24 gives 0.96, so frame 0, and 499 gives 19.96,
  // so frame 19. At 500 it reads 20, one past the last index, until the hide is delivered. The
  // extra step to 501 must change nothing.
  struct Case {
    int visited;
    int frame;
    bool done;
  } cases[] = {{0, 0, false},    {24, 0, false},   {25, 1, false},  {249, 9, false},
               {250, 10, false}, {499, 19, false}, {500, 20, true}, {501, 20, true}};
  int visited = 0;
  for (const Case& c : cases) {
    // The count carries over between cases, so the cases must be in rising order.
    for (; visited < c.visited; ++visited) loader->Advance();
    loader->Update();
    EXPECT_EQ(loader->GetProgressSprite()->GetCurrentFrame(), c.frame) << c.visited;
    EXPECT_EQ(loader->IsDone(), c.done) << c.visited;
  }
  EXPECT_EQ(loader->Percent(), 100.0f) << "held at the maximum";
  // The hide arrives with the next delivery; the last frame stays.
  Idle();
  EXPECT_EQ(loader->GetState(), cControl::kHiding);
  EXPECT_EQ(loader->GetProgressSprite()->GetCurrentFrame(), kProgressFrames - 1);
  // A full meter that is updated again must not post a second hide request.
  for (int i = 0; i < 5; ++i) {
    loader->Update();
    Idle();
  }
  EXPECT_EQ(loader->GetProgressSprite()->GetCurrentFrame(), kProgressFrames - 1);
  EXPECT_EQ(recorder->Count("1004:loader"), 1);
}

TEST_F(Loader, SwapOnTheClockHidesOnceStopsTheIconAndLoadsTheSector) {
  // The handler adds to this global, so it needs a number before the dialog is built.
  ASSERT_EQ(Lua("hidden = 0"), "");
  ASSERT_EQ(
      Open("loader", ", gamesector = 2, state_handlers = { hidden = function() hidden = hidden + 1 end }"),
      "");
  auto* loader = FindAs<TResourceLoader>("loader");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetGameSector(), 2);
  StepUntil([&] { return resources->IsSwapping(); });
  ASSERT_TRUE(resources->IsSwapping()) << "the swap starts once the show has finished";
  EXPECT_EQ(loader->GetState(), cControl::kShowed);
  EXPECT_EQ(resources->GetMeter(), loader);
  EXPECT_TRUE(loader->GetIconSprite()->IsPlaying(0));
  RunUntilHidden(loader);
  ASSERT_EQ(loader->GetState(), cControl::kHidden);
  EXPECT_FALSE(resources->IsSwapping());
  EXPECT_EQ(resources->GetCurrentSector(), 2);
  EXPECT_TRUE(AllLoaded(2));
  EXPECT_EQ(journal.Count("+res/r0"), 1);
  EXPECT_EQ(loader->GetProgressSprite()->GetCurrentFrame(), kProgressFrames - 1);
  EXPECT_EQ(loader->GetIconSprite()->GetScriptState(), nullptr) << "the icon stops at the hide";
  // Another 200 ms gives a repeated hide request or a second run of the handler time to appear.
  for (int i = 0; i < 20; ++i) Step(10);
  EXPECT_EQ(recorder->Count("1004:loader"), 1);
  EXPECT_EQ(Global("hidden"), "1");
}

TEST_F(Loader, WithoutGameSectorSwapsToZeroAndASecondLoaderWorksToo) {
  // First to sector 2, then a second loader without "gamesector" back to 0.
  ASSERT_EQ(Open("first", ", gamesector = 2"), "");
  auto* first = FindAs<TResourceLoader>("first");
  RunUntilHidden(first);
  ASSERT_EQ(resources->GetCurrentSector(), 2);
  // The first loader is gone before the second opens, so the second swap has to attach to a fresh
  // meter.
  TWindow::Destroy(first);
  ASSERT_EQ(Open("second", ""), "");
  auto* second = FindAs<TResourceLoader>("second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetGameSector(), 0);
  RunUntilHidden(second);
  EXPECT_EQ(second->GetState(), cControl::kHidden);
  EXPECT_EQ(resources->GetCurrentSector(), 0);
  // The recording names are in sector 2 only, so going back to sector 0 unloads each of them, here
  // once.
  EXPECT_EQ(journal.Count("-res/r0"), 1);
  EXPECT_EQ(recorder->Count("1004:second"), 1);
}

TEST_F(Loader, DestroyedMidSwapLeavesTheSwapRunningWithoutItsMeter) {
  ASSERT_EQ(Open("loader", ", gamesector = 2"), "");
  auto* loader = FindAs<TResourceLoader>("loader");
  // Stops at the first step that moves the meter; the checks below confirm the swap is still
  // partway.
  StepUntil([&] { return loader->GetCurrent() > 0.0f; });
  ASSERT_TRUE(resources->IsSwapping());
  ASSERT_GT(loader->GetCurrent(), 0.0f);
  ASSERT_LT(loader->GetCurrent(), static_cast<float>(kNames));
  TWindow::Destroy(loader);
  // The manager must let go of the meter when its window dies, or the running swap would advance a
  // destroyed loader.
  EXPECT_EQ(resources->GetMeter(), nullptr);
  for (int guard = 0; guard < 1000 && resources->IsSwapping(); ++guard) Step(10);
  EXPECT_FALSE(resources->IsSwapping());
  EXPECT_EQ(resources->GetCurrentSector(), 2);
  EXPECT_TRUE(AllLoaded(2));
}

TEST_F(Loader, MissingPicturesDrawNothingAndTheLoaderStillHides) {
  // SetUp has already indexed the pictures, so the manager and the index are both rebuilt after
  // the XML files are removed. The table still has 500 names, as it does not depend on the files.
  cResourceManager::Destroy();
  fs::remove(folder / (std::string(TResourceLoader::kProgressPicture) + ".xml"));
  fs::remove(folder / (std::string(kIcon) + ".xml"));
  ClearFileIndex();
  ScanAssetDirectory(TString(folder.string().c_str()), ".");
  MakeResources();
  ASSERT_EQ(Open("loader", ", gamesector = 2"), "");
  auto* loader = FindAs<TResourceLoader>("loader");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->GetProgressSprite()->GetFrameCount(), 1);
  RunUntilHidden(loader);
  EXPECT_EQ(loader->GetState(), cControl::kHidden);
  // This includes the two pictures whose XML is gone: they count as loaded, so they do not hold up
  // the swap.
  EXPECT_TRUE(AllLoaded(2));
  root->DrawTree(0);
  EXPECT_FALSE(TRenderer::GetInstance()->IsIn2dState());
}

}  // namespace
