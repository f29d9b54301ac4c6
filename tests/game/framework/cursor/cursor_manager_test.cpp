// The drawn cursor on a recording display: image choice with the button
// held, visibility and the allowed flag, the trail's requests, the window
// leave message, action cursors, the might aura's turn and time, the script
// globals, the one choice of the image from what is under the pointer, and
// the configuration's bad input.
#include "game/framework/cursor/cursor_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/widgets_ext.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kConfig[] = R"(<?xml version="1.0"?>
<cursor>
  <tool tex="cursor/tool" off="-4, -10"/>
  <lonely tex="cursor/not_there"/>
  <tool2 tex="cursor/tool" off="3"/>
</cursor>
)";

class CursorManagerTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    dir_ = thornmere_test::ScratchFolder("thornmere-cursor");
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options).UseRecordingDevice(nullptr, nullptr).UseAssetManager();
    LibraryTest::SetUp();
    ASSERT_NE(scope.OpenDisplay(800, 600), nullptr);
    // Three cursor pictures, an action picture and an aura.
    for (const char* name :
         {"cursor/cursor", "cursor/cursor_on", "cursor/cursor_down", "cursor/tool", "cursor/aura"})
      Picture(name);
    WriteFile("cursor/config.xml", kConfig);
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    cCursorManager::Destroy();
    cResourceManager::Destroy();
    LibraryTest::TearDown();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void Picture(const std::string& name) {
    rtest::Image img;
    img.width = 32;
    img.height = 32;
    img.px.assign(32 * 32, 0xFF00FF00u + static_cast<uint32_t>(name.size()));
    fs::create_directories((dir_ / name).parent_path());
    ASSERT_TRUE(rtest::WritePng((dir_ / (name + ".png")).string(), img));
    Rescan();
  }
  void WriteFile(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
    Rescan();
  }
  void Rescan() { ScanAssetDirectory(TString(dir_.string().c_str()), TString(".")); }
  static std::shared_ptr<TTexture> Texture(const char* name) {
    return cResourceManager::GetInstance()->GetTexture(TString(name));
  }
  // The name of the cursor picture the sprite shows ("" for none).
  static std::string Shown(const cCursorManager& m) {
    const std::shared_ptr<TTexture>& t = m.GetCursorSprite()->GetTexture();
    if (!t) return "";
    for (const char* name : {"cursor/cursor", "cursor/cursor_on", "cursor/cursor_down", "cursor/tool"})
      if (t == Texture(name)) return name;
    return "?";
  }
  static void Event(cCursorManager& m, int type, int x = 0, int y = 0) {
    TPlatformEvent e;
    e.type = type;
    e.x = x;
    e.y = y;
    m.HandleEvent(e);
  }
  static bool TrailRunning(const cCursorManager& m) { return m.GetTrail()->fxState == TFxSprite::kActive; }
  int LeaveMessages() const {
    int n = 0;
    for (TMessage* message : manager->GetMessageQueue())
      if (message->GetKind() == kMsgPointerLeftWindow && message->GetName().IsEmpty() &&
          !message->GetTarget())
        ++n;
    return n;
  }

  fs::path dir_;
};

// One step of a case and what must hold after it.
struct Step {
  const char* what;
  std::function<void(cCursorManager&)> act;
  const char* shown;  // the cursor sprite's picture
  bool visible;       // the cursor sprite is shown
  bool trail;         // the trail runs
};

TEST_F(CursorManagerTest, ImageVisibilityAndTrailFollowTheRules) {
  auto down = [](cCursorManager& m) { Event(m, kEventMouseDown); };
  auto up = [](cCursorManager& m) { Event(m, kEventMouseUp); };
  auto move = [](cCursorManager& m) { Event(m, kEventMouseMove, 40, 50); };
  auto leave = [](cCursorManager& m) { Event(m, kEventMouseLeave); };
  // The hand chosen, and the arrow.
  auto hover = [](cCursorManager& m) { m.SwitchToHover(); };
  auto normal = [](cCursorManager& m) { m.CR_SwitchToDefault(); };
  auto show = [](cCursorManager& m) { m.CR_ShowEffect(); };
  auto hide = [](cCursorManager& m) { m.CR_HideEffect(); };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a choice made while the button is held waits for the release",
       {{"press", down, "cursor/cursor", true, false},
        {"onto another control", hover, "cursor/cursor", true, false},
        {"release", up, "cursor/cursor_on", true, false}}},
      {"the default has no pressed look, the hover one has",
       {{"press on default", down, "cursor/cursor", true, false},
        {"release", up, "cursor/cursor", true, false},
        {"hover", hover, "cursor/cursor_on", true, false},
        {"press on hover", down, "cursor/cursor_down", true, false},
        {"leave the control while held", normal, "cursor/cursor_down", true, false},
        {"release", up, "cursor/cursor", true, false}}},
      {"forbidding the cursor hides it only at the next move",
       {{"forbid", [](cCursorManager& m) { m.SetCursorAllowed(false); }, "cursor/cursor", true, false},
        {"move", move, "cursor/cursor", false, false},
        {"allow", [](cCursorManager& m) { m.SetCursorAllowed(true); }, "cursor/cursor", false, false},
        {"move again", move, "cursor/cursor", true, false}}},
      {"leaving the window hides the cursor and stops the trail; a move brings both back",
       {{"request", show, "cursor/cursor", true, true},
        {"leave", leave, "cursor/cursor", false, false},
        {"move in", move, "cursor/cursor", true, true}}},
      {"requests count: two shows and one hide keep it, more hides than shows need as many shows",
       {{"show", show, "cursor/cursor", true, true},
        {"show again", show, "cursor/cursor", true, true},
        {"hide", hide, "cursor/cursor", true, true},
        {"hide", hide, "cursor/cursor", true, false},
        {"hide below zero", hide, "cursor/cursor", true, false},
        {"show", show, "cursor/cursor", true, false},
        {"show", show, "cursor/cursor", true, true}}},
      {"a hidden cursor keeps the trail off until it is shown",
       {{"hide the cursor", [](cCursorManager& m) { m.SetVisible(false); }, "cursor/cursor", false, false},
        {"request", show, "cursor/cursor", false, false},
        {"show the cursor", [](cCursorManager& m) { m.SetVisible(true); }, "cursor/cursor", true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cCursorManager::Destroy();
    cCursorManager* m = cCursorManager::Create();
    ASSERT_EQ(Shown(*m), "cursor/cursor");
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.what);
      step.act(*m);
      EXPECT_EQ(Shown(*m), step.shown);
      EXPECT_EQ(m->GetCursorSprite()->IsVisible(), step.visible);
      EXPECT_EQ(TrailRunning(*m), step.trail);
    }
  }
}

TEST_F(CursorManagerTest, MovePlacesCursorAuraAndTrailAndLeavingPostsOneMessage) {
  cCursorManager* m = cCursorManager::Create();
  // The hot spot is the picture point on the pointer.
  EXPECT_EQ(m->GetCursorSprite()->GetWrappedSpec().offset, TVec2(8, 7));
  EXPECT_NE(m->GetCursorSprite()->GetWrappedSpec().flags & TDrawSpec::kAnchorOffset, 0);
  Event(*m, kEventMouseMove, 300, -20);
  EXPECT_EQ(m->GetMousePosition(), TPoint(300, -20));
  EXPECT_EQ(m->GetCursorSprite()->GetPosition(), TVec2(300, -20));
  EXPECT_EQ(m->GetAuraSprite()->GetPosition(), TVec2(306, -7));
  EXPECT_TRUE(m->GetTrail()->locusPinned);
  EXPECT_EQ(m->GetTrail()->locus.value, TVec2(300, -20));
  EXPECT_TRUE(manager->IsRedrawRequested());
  // Other events change nothing.
  for (int type : {kEventIdle, kEventKeyDown, kEventMouseButton, kEventActivate}) Event(*m, type, 1, 1);
  EXPECT_EQ(m->GetMousePosition(), TPoint(300, -20));
  EXPECT_EQ(LeaveMessages(), 0);
  Event(*m, kEventMouseLeave);
  EXPECT_EQ(LeaveMessages(), 1);
  // The system pointer is gone from the platform's normal slot.
  EXPECT_FALSE(scope.Platform()->IsCursorVisible());
}

TEST_F(CursorManagerTest, ActionCursorsShowChangeAndHide) {
  cCursorManager* m = cCursorManager::Create();
  const auto& action = m->GetActionSprite();
  EXPECT_FALSE(action->IsVisible());
  // The action picture is a child of the cursor, beneath it.
  ASSERT_EQ(m->GetCursorSprite()->GetChildren().size(), 1u);
  EXPECT_EQ(m->GetCursorSprite()->GetChildren()[0], action);
  EXPECT_LT(action->GetLayer(), 0);

  m->SetActionCursor("tool");
  EXPECT_TRUE(action->IsVisible());
  EXPECT_EQ(action->GetTexture(), Texture("cursor/tool"));
  EXPECT_EQ(action->GetWrappedSpec().offset, TVec2(-4, -10));
  // A single number: the missing one is 0.
  m->SetActionCursor("tool2");
  EXPECT_EQ(action->GetWrappedSpec().offset, TVec2(3, 0));
  // An unknown name leaves the picture as it was.
  m->SetActionCursor("no such cursor");
  EXPECT_TRUE(action->IsVisible());
  EXPECT_EQ(action->GetTexture(), Texture("cursor/tool"));
  m->SetActionCursor("");
  EXPECT_FALSE(action->IsVisible());
  // A configured cursor whose picture is missing shows nothing, logged once.
  m->SetActionCursor("lonely");
  m->SetActionCursor("lonely");
  EXPECT_TRUE(action->IsVisible());
  EXPECT_EQ(action->GetTexture(), nullptr);
  const std::string log = LogText();
  const std::string line = "cCursorManager: no picture \"cursor/not_there\"";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

TEST_F(CursorManagerTest, MightAuraTurnsFortyFiveDegreesASecondUntilItsTimeRunsOut) {
  cCursorManager* m = cCursorManager::Create();
  EXPECT_FALSE(m->IsMightActive());
  m->StartMight("cursor/aura", 2.0f);
  const auto& aura = m->GetAuraSprite();
  EXPECT_TRUE(aura->IsVisible());
  EXPECT_EQ(aura->GetTexture(), Texture("cursor/aura"));
  EXPECT_EQ(aura->GetBlendMode(), 2);
  constexpr float kStep = 22.5f * std::numbers::pi_v<float> / 180.0f;
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_TRUE(m->IsMightActive());
    m->Update(0.5f);
    EXPECT_NEAR(aura->GetRotation(), kStep * frame, 1e-5);
    EXPECT_EQ(aura->IsVisible(), frame < 4);
  }
  EXPECT_FALSE(m->IsMightActive());
  // A new start turns from 0 again; a frame of 60 s ends it at once.
  m->StartMight("cursor/aura", 5.0f);
  EXPECT_EQ(aura->GetRotation(), 0.0f);
  m->Update(60.0f);
  EXPECT_FALSE(m->IsMightActive());
  EXPECT_FALSE(aura->IsVisible());
}

TEST_F(CursorManagerTest, ScriptGlobalsReachTheManagerAndGoWithIt) {
  cCursorManager* m = cCursorManager::Create();
  Run("SetCursorAllowed(false)");
  EXPECT_FALSE(m->IsCursorAllowed());
  Run("SetCursorAllowed(1)");
  EXPECT_TRUE(m->IsCursorAllowed());
  Run("CR_ShowEffect() CR_ShowEffect() CR_HideEffect()");
  EXPECT_EQ(m->GetTrailRequests(), 1);
  EXPECT_TRUE(TrailRunning(*m));
  m->SwitchToHover();
  Run("CR_SwitchToDefault()");
  EXPECT_EQ(m->GetCurrentImage(), cCursorManager::kDefaultImage);
  cCursorManager::Destroy();
  EXPECT_EQ(cCursorManager::FindInstance(), nullptr);
  for (const char* name : {"SetCursorAllowed", "CR_SwitchToDefault", "CR_ShowEffect", "CR_HideEffect"})
    EXPECT_EQ(Global(name), "<nil>") << name;
  // A kept reference fails as a script error, never a call on the dead manager.
  cCursorManager::Create();
  Run("keep = CR_ShowEffect");
  cCursorManager::Destroy();
  Run("ok = pcall(keep)");
  EXPECT_EQ(Global("ok"), "false");
}

TEST_F(CursorManagerTest, MissingCursorPicturesLeaveEmptySpritesLoggedOnce) {
  fs::remove(dir_ / "cursor/cursor_on.png");
  ClearFileIndex();
  Rescan();
  cCursorManager* m = cCursorManager::Create();
  EXPECT_EQ(Shown(*m), "cursor/cursor");
  m->SwitchToHover();
  EXPECT_EQ(m->GetCursorSprite()->GetTexture(), nullptr);
  m->CR_SwitchToDefault();
  m->SwitchToHover();
  Event(*m, kEventMouseDown);
  EXPECT_EQ(Shown(*m), "cursor/cursor_down");
  const std::string log = LogText();
  const std::string line = "cCursorManager: no picture \"cursor/cursor_on\"";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

// The content's trail script: sparks at the pointer while a screen asks for
// them; none are made once the request goes, and the last fade away.
TEST_F(CursorManagerTest, ContentTrailShedsSparksAtThePointerWhileRequested) {
  const std::string path = thornmere_test::SourceDir() + "/assets/fx/main_menu/cursor_particles.lua";
  AddFileIndexEntry(TString(cCursorManager::kTrailScript), TString(path.c_str()));
  cCursorManager* m = cCursorManager::Create();
  TFxSprite& trail = *m->GetTrail();
  ASSERT_EQ(trail.GetFileName(), TString(cCursorManager::kTrailScript)) << LogText();
  Event(*m, kEventMouseMove, 200, 100);
  m->CR_ShowEffect();
  trail.Draw(TDrawSpec(), -1);
  trail.Advance(200);
  const TParticleCollection& c = trail.GetSystem().GetCollection();
  ASSERT_GT(trail.GetSystem().GetParticleCount(), 0) << LogText();
  const float* run = c.Run(c.FirstLive());
  EXPECT_NEAR(run[0], 200.0f, 20.0f);
  EXPECT_NEAR(run[1], 100.0f, 20.0f);
  m->CR_HideEffect();
  trail.Advance(1000);
  EXPECT_EQ(trail.GetSystem().GetParticleCount(), 0);
  EXPECT_EQ(LogText().find("rror"), std::string::npos) << LogText();
}

// The configuration reader on its own: what each document gives.
TEST(CursorConfig, ReadsNamesTexturesAndOffsetsAndRefusesWhatIsBroken) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    std::vector<std::string> expected;  // "name=texture@x,y"
  } cases[] = {
      {"two cursors",
       R"(<cursor><a tex="t/a" off="1.5, -2"/><b tex="t/b"/></cursor>)",
       true,
       {"a=t/a@1.5,-2", "b=t/b@0,0"}},
      {"a later entry replaces an earlier one",
       R"(<cursor><a tex="t/a"/><a tex="t/c" off="4 5"/></cursor>)",
       true,
       {"a=t/c@4,5"}},
      {"an entry without a texture is skipped",
       R"(<cursor><a off="1,1"/><b tex="t/b"/></cursor>)",
       true,
       {"b=t/b@0,0"}},
      {"an empty root", "<cursor/>", true, {}},
      {"another root", R"(<cursors><a tex="t/a"/></cursors>)", false, {}},
      {"no document", "", false, {}},
      {"not XML", "\x01\x02 garbage <<<", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TXmlNode document;
    document.ParseString(c.text);
    cActionCursorMap map;
    map[TString("stale")] = cActionCursor{TString("x"), TVec2()};
    EXPECT_EQ(ReadActionCursors(document, &map, TString("test.xml")), c.ok);
    std::vector<std::string> got;
    for (const auto& [name, cursor] : map) {
      char offset[64];
      std::snprintf(offset, sizeof offset, "%g,%g", cursor.offset.x, cursor.offset.y);
      got.push_back(std::string(name.CStr()) + "=" + cursor.texture.CStr() + "@" + offset);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The object manager as the cursor asks it: the object the pointer rests
// on, and how often it was asked.
struct PointedObjects : IGameObjectManager {
  void AddObject(cGameObject*) override {}
  void RemoveObject(cGameObject*) override {}
  void SetObjectPriority(cGameObject*, int) override {}
  void ProcessActions() override {}
  cGameObject* SettlePointedObject() override {
    ++asked;
    return pointed;
  }
  cGameObject* pointed = nullptr;
  int asked = 0;
};

struct Thing : cGameObject {
  void OnAction(const TString&, int) override {}
};

// The image is chosen in one place from what is under the pointer: a button
// of the window tree that has the pointer first, else the object the
// pointer rests on when it shows the hand, else the arrow; the manager's
// task makes that choice before every frame and between frames, so that
// nothing else has to switch the image. A garden thing left for a window
// button cannot take the button's hand (its leave no longer switches
// anything), and the thing's hand goes with its hover.
TEST_F(CursorManagerTest, TheImageIsChosenFromWhatIsUnderThePointer) {
  PointedObjects objects;
  SetGameObjectManager(&objects);
  RegisterFrameworkWindows(manager.get());
  Run("PushModal('dlg') MakeDialog{ Button_cr{ name = 'b', x = 100, y = 100, w = 80, h = 40 } }");
  auto* button = dynamic_cast<cButtonCursor*>(Find("b"));
  ASSERT_NE(button, nullptr);
  Thing thing;
  cCursorManager* m = cCursorManager::Create();
  struct Row {
    const char* what;
    TPoint pointer;       // the pointer moves here through the window manager
    bool pointedAtThing;  // the object manager has the pointer on the thing
    bool thingShowsHand;  // the thing's own say
    const char* shown;    // after the choice
  };
  const Row rows[] = {
      {"nothing under the pointer", TPoint(400, 400), false, false, "cursor/cursor"},
      {"on a thing that shows the hand", TPoint(400, 400), true, true, "cursor/cursor_on"},
      {"on a thing that shows none", TPoint(400, 400), true, false, "cursor/cursor"},
      {"straight from the thing onto the button: its hover goes", TPoint(120, 120), false, true,
       "cursor/cursor_on"},
      {"the button first, whatever lies under it says", TPoint(120, 120), true, false, "cursor/cursor_on"},
      {"off the button onto nothing", TPoint(400, 400), false, false, "cursor/cursor"},
      {"a hand that stayed on a thing no longer pointed at is not read", TPoint(400, 400), false, true,
       "cursor/cursor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Send(wtest::Event(kEventMouseMove, row.pointer.x, row.pointer.y));
    thing.ShowHand(row.thingShowsHand);
    objects.pointed = row.pointedAtThing ? &thing : nullptr;
    const int asked = objects.asked;
    m->DecideImage();
    EXPECT_EQ(Shown(*m), row.shown);
    EXPECT_EQ(objects.asked, asked + 1) << "the object manager settles its hover at every choice";
  }
  // The task chooses by itself: between frames once its time comes, and
  // before a frame.
  objects.pointed = &thing;
  thing.ShowHand(true);
  ASSERT_EQ(Shown(*m), "cursor/cursor");
  clock.Advance(cCursorManager::kDecideMs);
  scope.Platform()->GetTaskList().DoAll(0);
  EXPECT_EQ(Shown(*m), "cursor/cursor_on");
  thing.ShowHand(false);
  scope.Platform()->GetTaskList().DoAll(1);
  EXPECT_EQ(Shown(*m), "cursor/cursor");
  // While the button is held a choice waits for the release.
  Event(*m, kEventMouseDown);
  thing.ShowHand(true);
  m->DecideImage();
  EXPECT_EQ(Shown(*m), "cursor/cursor");
  Event(*m, kEventMouseUp);
  EXPECT_EQ(Shown(*m), "cursor/cursor_on");
  SetGameObjectManager(nullptr);
  // Without an object manager only the window tree counts.
  m->DecideImage();
  EXPECT_EQ(Shown(*m), "cursor/cursor");
}

TEST_F(CursorManagerTest, BrokenOrMissingConfigurationLeavesNoActionCursors) {
  for (const char* text : {"<nothing/>", "\xff\xfe<<"}) {
    SCOPED_TRACE(text);
    WriteFile("cursor/config.xml", text);
    cCursorManager::Destroy();
    cCursorManager* m = cCursorManager::Create();
    EXPECT_TRUE(m->GetActionCursors().empty());
    m->SetActionCursor("tool");
    EXPECT_FALSE(m->GetActionSprite()->IsVisible());
  }
  EXPECT_NE(LogText().find("has no \"cursor\" element; no action cursors"), std::string::npos) << LogText();
  fs::remove(dir_ / "cursor/config.xml");
  ClearFileIndex();
  Rescan();
  cCursorManager::Destroy();
  EXPECT_TRUE(cCursorManager::Create()->GetActionCursors().empty());
}

}  // namespace
