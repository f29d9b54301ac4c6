// The bitmap visuals over a recording display: the placement rules as one
// table (with a fake world holder), INI and style settings, mouse catching,
// visibility, the script globals, curves and their end statements on the
// visual's timer, and the animated visual's loop.
#include "game/framework/ui/bitmap_visual.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/texture.h"
#include "game/framework/sprites/sprite_ext.h"
#include "tests/game/framework/ui/visual_test_support.h"

namespace {

std::string Pt(const TPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
// The %g format drops trailing zeros, so 32.0f prints as 32 and whole positions match the short
// strings in the tests.
std::string Vc(const TVec2& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g,%g", v.x, v.y);
  return text;
}

// Writes the pictures, INI file, curves and animation that the tests name. Each test opens its
// visuals from script text and then reads the outcome from the C++ objects or from script globals.
class BitmapVisual : public vtest::VisualTest {
 protected:
  void SetUp() override {
    VisualTest::SetUp();
    Picture("art/p64.png", 64, 32, 0xFF2080C0u);
    // Odd sizes put the halves between pixels, so the placement test can tell truncated values
    // from exact ones.
    Picture("art/p65.png", 65, 33, 0xFFC08020u);
    Picture("art/p20.png", 20, 10, 0xFF20C020u);
    // The section "sized" reaches "base" through its default key and leaves rotation_val empty to
    // exercise the fallback of an empty value; "orphan" has no default key.
    WriteFile("config/visuals.ini",
              "[base]\nimage = art/p64.png\nscale_val = 3\nrotation_val = 90\nposition = 40,50\n"
              "[sized]\ndefault = base\nscale_val = 2\nrotation_val =\n"
              "[orphan]\nimage = art/p65.png\n");
    // The folder "go" lasts 0.3 s: x runs from 0 to 30, y stays 0 and alpha fades from 255 to 0.
    // The folder "long" only fades, over 1 s. The waits in the curve tests are chosen around these
    // lengths, so changing a curve means changing them too.
    WriteFile("curves/move.xml",
              R"(<Curves><Folder name="go">
                   <Curve name="x" point_count="2">
                     <Point1 position="0,0" left_anchor="0,0" right_anchor="0.1,10"/>
                     <Point2 position="0.3,30" left_anchor="-0.1,-10" right_anchor="0,0"/></Curve>
                   <Curve name="y" point_count="2">
                     <Point1 position="0,0" left_anchor="0,0" right_anchor="0.1,0"/>
                     <Point2 position="0.3,0" left_anchor="-0.1,0" right_anchor="0,0"/></Curve>
                   <Curve name="alpha" point_count="2">
                     <Point1 position="0,255" left_anchor="0,0" right_anchor="0.1,-85"/>
                     <Point2 position="0.3,0" left_anchor="-0.1,85" right_anchor="0,0"/></Curve>
                 </Folder>
                 <Folder name="long">
                   <Curve name="alpha" point_count="2">
                     <Point1 position="0,255" left_anchor="0,0" right_anchor="0.3,-85"/>
                     <Point2 position="1,0" left_anchor="-0.3,85" right_anchor="0,0"/></Curve>
                 </Folder></Curves>)");
    // Two frames with a delay of 50 make a loop of 100 ms; GetCurrentFrame reports them as 0 and
    // 1.
    WriteFile("anims/loop.xml",
              R"(<sequence name="loop">
                   <img w="32" h="16" name="loop.png"/>
                   <framelist>
                     <frame name="a" x="0" y="0" w="16" h="16"/>
                     <frame name="b" x="16" y="0" w="16" h="16"/>
                   </framelist>
                   <script>
                     function DoAnim() delay(50); frames{1,2}; end
                   </script>
                 </sequence>)");
    Picture("anims/loop.png", 32, 16, 0xFFFFFFFFu);
  }
  // Callers check holders and registered objects right after this, so the visuals must be gone by
  // the time it returns.
  void Close() {
    Run("PopModal('visuals')");
    Idle();
  }
};

TEST_F(BitmapVisual, PlacementTable) {
  world.holders["effect"] = std::make_shared<cSpriteHolder>(3);
  struct Row {
    const char* style;
    const char* window;  // left,top of the window in its parent, then its size
    const char* sprite;  // the sprite's position (in the window, or in the holder)
    const char* object;  // the game object's position (the dialog sits at the origin)
    const char* size;
    const char* polygonRight;  // right,bottom of the polygon's box
    bool inHolder;
  };
  // With P the given point, T the picture size, C the centre and W the window size, a visual
  // without a holder has its object at P + T/2 - C, its window centred there, and its sprite at P
  // less the window's corner. For the 65 x 33 picture at x = -301 the object is at -301 + 32.5 -
  // 32 = -300.5, truncated to -300, and the window's left is -300.5 - 32.5 = -333. The polygon
  // reaches W/2, truncated, to the right and down.
  const Row rows[] = {
      // 64 x 32, defaults: the centre is the texture's middle and lands on P.
      {"image = 'art/p64.png', x = 300, y = 200", "268,184 64x32", "32,16", "300,200", "64,32", "32,16",
       false},
      // 65 x 33: the default centre (32, 16) is truncated, T / 2 is not.
      {"image = 'art/p65.png', x = 300, y = 200", "268,184 65x33", "32,16", "300,200", "65,33", "32,16",
       false},
      {"image = 'art/p65.png', x = -301, y = -201", "-333,-217 65x33", "32,16", "-300,-200", "65,33", "32,16",
       false},
      // "x" alone places at (x, 0); "w" alone gives the size (w, 0).
      {"image = 'art/p64.png', x = 300", "268,-16 64x32", "32,16", "300,0", "64,32", "32,16", false},
      {"image = 'art/p64.png', x = 300, y = 200, w = 100", "250,200 100x0", "50,0", "300,200", "100,0",
       "50,0", false},
      // A centre of its own: that texture point lands on P.
      {"image = 'art/p64.png', x = 300, y = 200, center = '10,8'", "290,192 64x32", "10,8", "322,208",
       "64,32", "32,16", false},
      // A larger window centred on the texture's middle.
      {"image = 'art/p64.png', x = 300, y = 200, w = 100, h = 50", "250,175 100x50", "50,25", "300,200",
       "100,50", "50,25", false},
      // In a holder: the sprite at P + T/2 - C, the window there, the object at P.
      {"image = 'art/p64.png', x = 300, y = 200, holder = 'effect'", "300,200 64x32", "300,200", "300,200",
       "64,32", "32,16", true},
      {"image = 'art/p64.png', x = 300, y = 200, center = '10,8', holder = 'effect'", "322,208 64x32",
       "322,208", "300,200", "64,32", "32,16", true},
      // A holder the world lacks: placed as without one.
      {"image = 'art/p64.png', x = 300, y = 200, holder = 'night'", "268,184 64x32", "32,16", "300,200",
       "64,32", "32,16", false},
      // No picture: size (0, 0), a point polygon, nothing to draw.
      {"image = 'art/none.png', x = 300, y = 200", "300,200 0x0", "0,0", "300,200", "0,0", "0,0", false},
  };
  // Set before the first visual opens, so that the rows naming "effect" find their holder.
  SetWorldHolders(&world);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    // Each row reuses the name "v", which the Close at the end of the loop body frees for the
    // next.
    Open(std::string("BitmapVisual{ name = 'v', ") + row.style + " }");
    cBitmapVisual* v = Get<cBitmapVisual>("v");
    ASSERT_NE(v, nullptr);
    const TRect r = v->GetRect();
    EXPECT_EQ(Pt(TPoint(r.left, r.top)) + " " + std::to_string(r.right - r.left) + "x" +
                  std::to_string(r.bottom - r.top),
              row.window);
    EXPECT_EQ(Vc(v->GetSprite()->GetPosition()), row.sprite);
    // The qualified call reads the position kept by the game object base, which differs from the
    // window's corner.
    EXPECT_EQ(Pt(v->cGameObject::GetPosition()), row.object);
    EXPECT_EQ(Pt(v->GetSize()), row.size);
    EXPECT_EQ(Pt(TPoint(v->GetHitPolygon().right, v->GetHitPolygon().bottom)), row.polygonRight);
    // The rows share this one holder, so a sprite left behind by one row would spoil the count of
    // the next.
    EXPECT_EQ(world.holders["effect"]->Size(), row.inHolder ? 1u : 0u);
    // A holder name is kept only if the holder was found: the "night" row names one and still ends
    // with an empty name.
    EXPECT_EQ(v->GetHolderName().IsEmpty(), !row.inHolder);
    Close();
    EXPECT_EQ(world.holders["effect"]->Size(), 0u) << "the sprite leaves its holder";
  }
  // A holder name without a world: placed as without one, and logged.
  SetWorldHolders(nullptr);
  Open("BitmapVisual{ name = 'v', image = 'art/p64.png', x = 300, y = 200, holder = 'effect' }");
  EXPECT_EQ(Get<cBitmapVisual>("v")->GetRect().left, 268);
  EXPECT_TRUE(Contains("no world for the holder"));
  Close();
}

TEST_F(BitmapVisual, IniSectionsFallBackAndTheStyleWins) {
  Open("BitmapVisual{ name = 'v', ini_file = 'config/visuals.ini', ini_tag = 'sized', scale_val = '0.5' }");
  cBitmapVisual* v = Get<cBitmapVisual>("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetTextureSize(), TPoint(64, 32)) << "the image from the fallback section";
  EXPECT_EQ(v->GetScale().x, 0.5f) << "the style's value wins over the section's";
  // The file gives 90 in degrees and GetRotation returns radians, hence pi / 2.
  EXPECT_NEAR(v->GetRotation(), 3.1415927f / 2, 1e-6) << "an empty value falls back";
  // The position comes from "base" as well; with the default centre the object lands right on it.
  EXPECT_EQ(v->cGameObject::GetPosition(), TPoint(40, 50));
  Close();
  Open("BitmapVisual{ name = 'v', ini_file = 'config/visuals.ini', ini_tag = 'sized' }");
  // Without a style value the section's own 2 wins over the 3 in "base".
  EXPECT_EQ(Get<cBitmapVisual>("v")->GetScale().x, 2.0f);
  Close();
  // A section without "default" falls back to the empty section name.
  Open("BitmapVisual{ name = 'v', ini_file = 'config/visuals.ini', ini_tag = 'orphan', alpha_val = 0.25 }");
  v = Get<cBitmapVisual>("v");
  EXPECT_EQ(v->GetTextureSize(), TPoint(65, 33));
  EXPECT_EQ(v->GetScale().x, 1.0f);
  EXPECT_EQ(v->GetAlpha(), 0.25f);
  // Neither the section nor the style gives a position, so this is the default one.
  EXPECT_EQ(v->cGameObject::GetPosition(), TPoint(500, 300));
  Close();
}

TEST_F(BitmapVisual, OnlyAVisualThatEatsTheMouseIsAGameObject) {
  Open(
      "BitmapVisual{ name = 'plain', image = 'art/p64.png', actions = { 'GameClick' }, rect = '0,0;9,0;9,9;' "
      "},"
      "BitmapVisual{ name = 'eater', image = 'art/p64.png', eat_mouse = true, layer_click = 20,"
      "  actions = { 'GameClick', 'ShopClick' } }");
  cBitmapVisual* plain = Get<cBitmapVisual>("plain");
  cBitmapVisual* eater = Get<cBitmapVisual>("eater");
  EXPECT_FALSE(objects.Holds(plain));
  EXPECT_TRUE(objects.Holds(eater));
  EXPECT_EQ(eater->GetPriority(), 20);
  EXPECT_TRUE(eater->HasActionTag(TString("ShopClick")));
  // Action tags are stored even on a visual that is not registered as a game object.
  EXPECT_TRUE(plain->HasActionTag(TString("GameClick")));
  // The closing semicolon of the rect string adds no fourth point.
  EXPECT_EQ(plain->GetHitPolygon().points.size(), 3u);
  Close();
  // Closing the dialog must unregister the eater along with its window.
  EXPECT_TRUE(objects.objects.empty());
}

TEST_F(BitmapVisual, DisabledStartsHiddenAndSpriteVisibilityIsSeparate) {
  Open("BitmapVisual{ name = 'v', image = 'art/p64.png', disabled = true }");
  cBitmapVisual* v = Get<cBitmapVisual>("v");
  EXPECT_FALSE(v->IsVisible());
  EXPECT_FALSE(v->IsShownFlag());
  v->SetVisible(true);
  EXPECT_TRUE(v->IsVisible());
  // The script function acts on the sprite alone; the window stays visible, as the C++ call above
  // left it.
  Run("v_SetVisible(false)");
  EXPECT_FALSE(v->GetSprite()->IsVisible());
  EXPECT_TRUE(v->IsVisible());
  // N_SetPosition centres the window, truncating toward zero.
  Run("v_SetPosition(10.9, -3.7)");
  EXPECT_EQ(v->GetRect().left, 10 - 32);
  // Truncation turns -3.7 into -3 and gives -19; rounding down would give -20.
  EXPECT_EQ(v->GetRect().top, -3 - 16);
  EXPECT_EQ(Vc(v->GetWindowCorner()), "-22,-19");
}

TEST_F(BitmapVisual, SetTextureKeepsThePlacementAndCentresTheNewPicture) {
  Open("BitmapVisual{ name = 'v', image = 'art/p64.png', x = 100, y = 100 }");
  cBitmapVisual* v = Get<cBitmapVisual>("v");
  const TRect before = v->GetRect();
  // The first picture is drawn by an anchor offset. Changing the texture clears that flag, as
  // checked below, so an anchor meant for the old picture does not shift the new one.
  EXPECT_TRUE(v->GetSprite()->GetDrawSpec().flags & TDrawSpec::kAnchorOffset);
  Run("v_SetTexture('art/p20.png')");
  // Compares pointers: the sprite must use the resource manager's shared texture, not a second
  // load of the same file.
  EXPECT_EQ(v->GetSprite()->GetTexture(),
            cResourceManager::GetInstance()->GetTexture(TString("art/p20.png")));
  EXPECT_FALSE(v->GetSprite()->GetDrawSpec().flags & TDrawSpec::kAnchorOffset);
  EXPECT_EQ(v->GetRect().left, before.left);
  // The new picture is 20 x 10, yet the size and the hit polygon stay as the 64 x 32 one set them;
  // the polygon still reaches half the old width.
  EXPECT_EQ(v->GetSize(), TPoint(64, 32));
  EXPECT_EQ(v->GetHitPolygon().right, 32);
}

TEST_F(BitmapVisual, GlobalsOfTwoVisualsOfOneName) {
  Open(
      "BitmapVisual{ name = 'twin', image = 'art/p64.png', x = 100 },"
      "BitmapVisual{ name = 'twin', image = 'art/p64.png', x = 400 }");
  std::vector<cBitmapVisual*> twins;
  for (TWindow* w : manager->GetTopModal()->GetChildren())
    if (auto* v = dynamic_cast<cBitmapVisual*>(w)) twins.push_back(v);
  ASSERT_EQ(twins.size(), 2u);
  // Picks the visual at x = 100 by its left edge, so the test does not depend on the order of the
  // child list.
  cBitmapVisual* first = twins[1]->GetRect().left < twins[0]->GetRect().left ? twins[1] : twins[0];
  cBitmapVisual* second = first == twins[0] ? twins[1] : twins[0];
  // The second took the globals over; destroying the first leaves them.
  TWindow::Destroy(first);
  Run("twin_SetPosition(0, 0)");
  // The window is centred on 0, so half its width of 64 lies to the left. A call reaching the
  // destroyed visual could not move this one.
  EXPECT_EQ(second->GetRect().left, -32);
  TWindow::Destroy(second);
  // The type of an unset Lua global is "nil", so three of them joined show that the last owner
  // removed its functions.
  Run("kind = type(twin_SetPosition) .. type(twin_SetTexture) .. type(twin_StartCurveCallBack)");
  EXPECT_EQ(Global("kind"), "nilnilnil");
}

TEST_F(BitmapVisual, CurvesEndStatementsAndTheTimer) {
  Open(
      "BitmapVisual{ name = 'v', image = 'art/p64.png', x = 100, y = 100, holder = 'effect' },"
      "BitmapVisual{ name = 'w', image = 'art/p64.png', x = 100, y = 100 }");
  cBitmapVisual* w = Get<cBitmapVisual>("w");
  const int left = w->GetRect().left;
  // The end statements append to this string, so it records which of them ran, how often and in
  // what order.
  Run("ends = ''");
  // A callback curve replaced by another: the second statement runs once,
  // when the second curve ends.
  Run("w_StartCurveCallBack('curves/move.xml', 'go', 'ends = ends .. [[a;]]')");
  // A third of the curve's 300 ms, so the first curve is replaced while still running.
  Advance(100);
  Run("w_StartCurveCallBack('curves/move.xml', 'go', 'ends = ends .. [[b;]]')");
  // By now 350 ms have passed since the first start but only 250 since the second, so an empty
  // string shows that the replaced curve's end no longer counts.
  Advance(250);
  EXPECT_EQ(Global("ends"), "");
  Advance(100);
  EXPECT_EQ(Global("ends"), "b;");
  // The curve's final 30 is measured from the visual's original place; the distance covered by the
  // replaced curve is not added to it.
  EXPECT_EQ(w->GetRect().left, left + 30);
  EXPECT_EQ(w->GetSprite()->GetAlpha(), 0.0f);
  // Well past the end, to show that the statement is used up and does not run again.
  Advance(500);
  EXPECT_EQ(Global("ends"), "b;");

  // An endless curve never ends: a stored statement waits for a later
  // finite curve. An empty file leaves the running curve and stores the
  // statement.
  Run("w_StartCurveInfinite('curves/move.xml', 'long', 0.5)");
  EXPECT_TRUE(w->IsCurveInfinite());
  // With no file there is no curve to start, so only the statement is stored and the endless one
  // goes on.
  Run("w_StartCurveCallBack('', 'go', 'ends = ends .. [[c;]]')");
  EXPECT_TRUE(w->IsCurveInfinite());
  // Twice the length of the "long" curve, so a statement tied to each pass would have run by now.
  Advance(2000);
  EXPECT_EQ(Global("ends"), "b;");
  // This statement replaces the stored "c;", which is why the result goes from "b;" straight to
  // "b;d;".
  Run("w_StartCurveCallBack('curves/move.xml', 'go', 'ends = ends .. [[d;]]')");
  Advance(400);
  EXPECT_EQ(Global("ends"), "b;d;");

  // A paused timer freezes the curve; resuming goes on where it stopped.
  Run("w_StartCurveCallBack('curves/move.xml', 'go', 'ends = ends .. [[e;]]')");
  // Stops a third of the way, leaving about 200 ms of the curve for after the pause.
  Advance(100);
  const int paused = w->GetRect().left;
  cTimerManager::GetInstance()->PauseTimer(TString("control"), TString("control"));
  // Longer than the whole curve, so time leaking through the pause would both move the window and
  // run the statement.
  Advance(1000);
  EXPECT_EQ(w->GetRect().left, paused);
  EXPECT_EQ(Global("ends"), "b;d;");
  cTimerManager::GetInstance()->StartTimer(TString("control"), TString("control"));
  Advance(400);
  EXPECT_EQ(Global("ends"), "b;d;e;");
}

TEST_F(BitmapVisual, AHolderSpriteFollowsTheCurve) {
  world.holders["effect"] = std::make_shared<cSpriteHolder>(3);
  SetWorldHolders(&world);
  Open(
      "BitmapVisual{ name = 'v', image = 'art/p64.png', x = 100, y = 100, holder = 'effect', eat_mouse = "
      "true }");
  cBitmapVisual* v = Get<cBitmapVisual>("v");
  Run("v_StartCurveCallBack('curves/move.xml', 'go', '')");
  // Beyond the curve's 300 ms, which also leaves the object the extra tick it needs to catch up.
  Advance(400);
  EXPECT_EQ(Vc(v->GetSprite()->GetPosition()), "130,100");
  // In a holder the window's corner sits at the sprite's position, not half a window to the left
  // of it.
  EXPECT_EQ(v->GetRect().left, 130);
  EXPECT_EQ(v->cGameObject::GetPosition(), TPoint(130, 100)) << "the object follows, a tick late";
}

TEST_F(BitmapVisual, AnimatedVisualLoopsWithinOneFiringAndPausesWithItsTimer) {
  Open(
      "AnimatedBitmapVisual{ name = 'a', image = 'anims/loop.xml', anim_func = 'DoAnim', x = 100, y = 50,"
      " w = 40, h = 20, anim_pos = '3,4' }");
  auto* a = Get<cAnimatedBitmapVisual>("a");
  ASSERT_NE(a, nullptr);
  // The window is centred on (100, 50): half of 40 x 20 taken off gives (80, 40). The sprite's
  // place inside it comes from anim_pos instead.
  EXPECT_EQ(a->GetRect().left, 80);
  EXPECT_EQ(a->GetRect().top, 40);
  EXPECT_EQ(a->GetWidth(), 40);
  EXPECT_EQ(Vc(a->GetSprite()->GetPosition()), "3,4");
  // Frames every 10 ms: 50 ms of each frame, then at once the first again.
  std::string frames;
  // Thirty samples cover three loops, enough to contain two whole loops wherever in the loop the
  // sampling starts.
  for (int i = 0; i < 30; ++i) {
    Advance(10);
    frames += std::to_string(a->GetSprite()->GetCurrentFrame());
  }
  // Runs of exactly five digits show that the restart costs no extra firing; a lost one would give
  // a run of six.
  EXPECT_NE(frames.find("11111000001111100000"), std::string::npos) << frames;
  EXPECT_TRUE(a->GetSprite()->IsPlaying(-1));
  // Paused: the frame stays.
  cTimerManager::GetInstance()->PauseTimer(TString("control"), TString("control"));
  // Read after the pause, so the samples below are compared with the frame that was really frozen.
  const int frozen = a->GetSprite()->GetCurrentFrame();
  std::string still;
  // Twenty steps of 10 ms are two full loops, in which a running animation would show both frames.
  for (int i = 0; i < 20; ++i) {
    Advance(10);
    still += std::to_string(a->GetSprite()->GetCurrentFrame());
  }
  EXPECT_EQ(still, std::string(20, char('0' + frozen)));
}

TEST_F(BitmapVisual, AMissingAnimationFunctionIsRetriedAndReportedOnce) {
  Open(
      "AnimatedBitmapVisual{ name = 'a', image = 'anims/loop.xml', anim_func = 'NoSuch', w = 40, h = 20 },"
      "AnimatedBitmapVisual{ name = 'e', image = 'anims/loop.xml', w = 40, h = 20 }");
  // Long enough for many firings of the timer, so a report on each retry would push the count
  // above one.
  Advance(500);
  EXPECT_EQ(CountOf("no animation function 'NoSuch'"), 1);
  EXPECT_FALSE(Get<cAnimatedBitmapVisual>("a")->GetSprite()->IsPlaying(-1));
  // The second visual names no function at all; it must stay idle too.
  EXPECT_FALSE(Get<cAnimatedBitmapVisual>("e")->GetSprite()->IsPlaying(-1));
}

TEST_F(BitmapVisual, ACurveEndStatementDestroyingItsWindowLeavesItAlone) {
  world.holders["effect"] = std::make_shared<cSpriteHolder>(3);
  SetWorldHolders(&world);
  Open("BitmapVisual{ name = 'v', image = 'art/p64.png', holder = 'effect', eat_mouse = true }");
  // The statement destroys the very window whose curve is ending, so the code that runs it must
  // not touch the visual afterwards.
  Run("v_StartCurveCallBack('curves/move.xml', 'go', 'DestroyWindow(\"v\")')");
  Advance(400);
  EXPECT_EQ(Get<cBitmapVisual>("v"), nullptr);
  // Destruction from inside the firing must do the same cleanup as closing the dialog: the object
  // registry, the sprite holder and the script globals all let go of the visual.
  EXPECT_TRUE(objects.objects.empty());
  EXPECT_EQ(world.holders["effect"]->Size(), 0u);
  Run("kind = type(v_SetTexture)");
  EXPECT_EQ(Global("kind"), "nil");
}

}  // namespace
