// Animated sprites and the animation library: the library's globals (from
// its source and from the embedded chunk), the call sequence it makes
// compared with Debian's lua5.1 running the same source, frames stepped on a
// manual clock, fades, restarts, scripts that stop or drop their own sprite,
// and the sample animation of assets/anims.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/lua/lauxlib.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/animation_script.h"
#include "engine/script/binding.h"
#include "engine/script/script.h"
#include "render_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

// The readable source in the source tree; the tests hold the chunk embedded in the engine against
// this text.
std::string LibrarySourcePath() {
  return thornmere_test::SourceDir() + "/engine/render/scripts/ganimationscript.lua";
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the library in a fresh state from its chunk or its source.
void RunLibrary(TScript& script, bool fromChunk) {
  lua_State* L = script.GetState();
  std::size_t size = 0;
  // Both forms load under the same chunk name, so an error message reads alike whichever one is
  // run.
  const unsigned char* chunk = GetAnimationScriptChunk(&size);
  const std::string source = ReadText(LibrarySourcePath());
  const int loaded = fromChunk
                         ? luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk), size, "ganimationscript")
                         : luaL_loadbuffer(L, source.data(), source.size(), "ganimationscript");
  // On failure Lua leaves its message on top of the stack, which is what index -1 reads. A fatal
  // assertion ends only this function, and the test that called it goes on.
  ASSERT_EQ(loaded, 0) << GetLuaString(L, -1).CStr();
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << GetLuaString(L, -1).CStr();
}

// Leaves the value on top of the stack, nil if there is no such global. Each caller pops it after
// reading, or the stack would grow with every look.
void GetGlobalValue(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
}

// Walks the globals table with lua_next, which takes the last key from the stack and pushes the
// next key and its value. Popping one slot removes the value and keeps the key for the next round;
// at the end nothing is left behind.
std::set<std::string> GlobalNames(lua_State* L) {
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // The type is checked first because lua_tostring turns a number key into a string in place,
    // and lua_next would then lose its position in the table.
    if (lua_type(L, -2) == LUA_TSTRING) names.insert(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  return names;
}

// Takes the names before and after the library runs and compares the difference as a whole set, so
// a stray extra global fails the test as surely as a missing one.
TEST(AnimationLibrary, AddsExactlyItsGlobalsFromSourceAndFromChunk) {
  const std::set<std::string> expected = {
      "alpha",     "alphadelta",    "alphacount", "delay",  "pause",      "showFrame",    "fadeout",
      "fadein",    "setAlpha",      "frames",     "loop",   "run",        "die",          "halt",
      "isPlaying", "endReferences", "stop",       "random", "_NoteSetUp", "_RestoreSetUp"};
  for (bool fromChunk : {false, true}) {
    // Each pass gets its own state; in a shared one the names from the source pass would already
    // be in "before" and the chunk pass would add nothing.
    TScript script;
    lua_State* L = script.GetState();
    const std::set<std::string> before = GlobalNames(L);
    RunLibrary(script, fromChunk);
    std::set<std::string> added;
    for (const auto& name : GlobalNames(L)) {
      if (!before.count(name)) added.insert(name);
    }
    EXPECT_EQ(added, expected) << (fromChunk ? "chunk" : "source");
    GetGlobalValue(L, "alpha");
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_pop(L, 1);
  }
}

// Natives that log their calls, written in the script language itself, so
// that the same text runs on lua5.1 over the library's source and here over
// the embedded chunk.
const char* const kRecordingScenario = R"lua(
trace = {}
local function note(name, ...)
  local parts = {}
  for i = 1, table.getn(arg) do
    local v = arg[i]
    if type(v) == "number" then v = string.format("%.4f", v) else v = tostring(v) end
    table.insert(parts, v)
  end
  table.insert(trace, name .. "(" .. table.concat(parts, ",") .. ")")
end
local scripts = {x = "function DoAnim() frames{4} end", y = "function Other() delay(5) showFrame() end"}
local loaded
function SetCurrentFrame(f) note("SetCurrentFrame", f) end
function WaitLuaNextFrame(ms) note("WaitLuaNextFrame", ms) end
function SetAlpha(a) note("SetAlpha", a) end
function Die() note("Die") end
function Pause(p, d) note("Pause", p, d) end
function IsPlaying(d) note("IsPlaying", d) return false end
function Random(a, b) note("Random", a, b) return a end
function Load(name, image, mask) note("Load", name, image, mask) loaded = name return scripts[name] ~= nil end
function GetScript() note("GetScript") return scripts[loaded] end

delay(30) fadeout(2) frames{3, 1, 2}
setAlpha(0.5) fadein(2) loop(2, {1, 2})
pause(7) showFrame() halt() stop() stop(2)
note("isPlaying", isPlaying()) note("isPlaying", isPlaying(1))
die() endReferences() note("random", random(1, 5))
run{"x", image = "i"} run{"y", anim = "Other", mask = "m"} run{"z"}
note("state", alpha, alphadelta, alphacount, frame)
)lua";

TEST(AnimationLibrary, MakesTheSameCallsAsTheSourceUnderLua51) {
  if (!fs::exists("/usr/bin/lua5.1")) GTEST_SKIP() << "no /usr/bin/lua5.1";
  const fs::path dir = thornmere_test::ScratchFolder("thornmere-animlib");
  fs::create_directories(dir);
  // The library runs before the scenario defines the natives, which works because a Lua global is
  // looked up when the call is made. The stream is a temporary, closed at the end of this
  // statement, so the file is complete before lua5.1 reads it.
  std::ofstream(dir / "scenario.lua") << "dofile('" << LibrarySourcePath() << "')\n"
                                      << kRecordingScenario << "\nio.write(table.concat(trace, '\\n'))\n";
  const std::string command =
      "/usr/bin/lua5.1 '" + (dir / "scenario.lua").string() + "' > '" + (dir / "out.txt").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string expected = ReadText((dir / "out.txt").string());
  fs::remove_all(dir);

  TScript script;
  RunLibrary(script, true);
  // The joined trace is stored in a global because that is how the test gets it back out of the
  // script state.
  script.DoLuaString(TString(kRecordingScenario) + "\nresult = table.concat(trace, '\\n')");
  lua_State* L = script.GetState();
  GetGlobalValue(L, "result");
  const std::string actual = GetLuaString(L, -1).CStr();
  lua_pop(L, 1);
  // Two empty traces would also be equal, so this first makes sure the reference run did real
  // work: fadeout(2) takes alpha from 1 to 0.5 and then to 0 within the three frames that follow.
  EXPECT_NE(expected.find("SetAlpha(0.0000)"), std::string::npos) << expected;
  EXPECT_TRUE(thornmere_test::SameLines(expected, actual));
}

// ---- sprites on a manual clock ------------------------------------------------------

class AnimatedSpriteTest : public rtest::RecordingDisplayTest {
 protected:
  // The manual time source goes into the platform options before the platform is made. The
  // fixtures are written before the scan, so that the index finds them.
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    TPlatformOptions options;
    options.time = &time_;
    scope_.UseFileIndex().UseAssetManager().UsePlatform(options);
    dir_ = thornmere_test::ScratchFolder("thornmere-animsprite");
    fs::create_directories(dir_ / "anims");
    const std::string command = "/usr/bin/python3 '" + thornmere_test::SourceDir() +
                                "/tools/golden/make_anim_fixtures.py' fixtures '" +
                                (dir_ / "anims").string() + "'";
    if (!thornmere_test::HavePython() || std::system(command.c_str()) != 0)
      GTEST_SKIP() << "no /usr/bin/python3";
    Rescan();
    ASSERT_NE(scope_.OpenDisplay(), nullptr);
    clock_.Start();
  }
  // Runs even when SetUp skipped the test, when the folder may be only partly filled; with the
  // error code, remove_all reports trouble there instead of throwing.
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  // An animation over the fixture sheet with the given script.
  std::shared_ptr<TAnimatedTexture> WithScript(const std::string& name, const std::string& script) {
    // The sheet is cut into four cells of 16 x 16 at x = 0, 16, 32 and 48, which are frames 0 to
    // 3. The script is pasted unescaped into a double-quoted XML attribute, so it must use single
    // quotes and hold no "<" or "&".
    std::ofstream(dir_ / "anims" / (name + ".xml"))
        << "<sequence name=\"" << name << "\"><img name=\"sheet.png\" mask=\"sheet_mask.png\"/><framelist>"
        << "<frame x=\"0\" w=\"16\" h=\"16\"/><frame x=\"16\" w=\"16\" h=\"16\"/>"
        << "<frame x=\"32\" w=\"16\" h=\"16\"/><frame x=\"48\" w=\"16\" h=\"16\"/></framelist>"
        << "<script luascript=\"" << script << "\"/></sequence>";
    // The new file can be found by name only once the folder is indexed again. Textures are shared
    // by key, so each script within one test needs a name of its own.
    Rescan();
    return TAnimatedTexture::Get(TString(("anims/" + name).c_str()));
  }
  void Rescan() { ScanAssetDirectory(TString(dir_.string().c_str()), "."); }

  // The sprite is put on the fixture's clock, so its waits end only as a test moves the time.
  std::shared_ptr<TAnimatedSprite> SpriteWith(const std::shared_ptr<TAnimatedTexture>& texture) {
    auto s = TAnimatedSprite::Create();
    s->SetTexture(texture);
    s->SetClock(&clock_);
    return s;
  }

  // Moves the clock to t and runs the platform's tasks once.
  void At(uint32_t t) {
    // Time is set first, so the tasks see the new moment. Nothing moves between two calls, and a
    // test that must catch a step at its exact millisecond has to call this for that millisecond.
    time_.Set(t);
    scope_.Platform()->GetTaskList().DoAll(0);
  }

  // Gives -1 when the sprite has no script state. A global that is nil or no number reads as 0, as
  // lua_tonumber has it.
  double Global(const std::shared_ptr<TAnimatedSprite>& s, const char* name) {
    lua_State* L = s->GetScriptState();
    if (!L) return -1;
    GetGlobalValue(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
  }
  std::string GlobalText(const std::shared_ptr<TAnimatedSprite>& s, const char* name) {
    lua_State* L = s->GetScriptState();
    if (!L) return "";
    GetGlobalValue(L, name);
    const std::string v = GetLuaString(L, -1).CStr();
    lua_pop(L, 1);
    return v;
  }

  // Declared before clock_, which holds its address: members are built in this order and destroyed
  // in reverse, so the clock never outlives its time source.
  TManualTimeSource time_;
  TClock clock_{&time_};
  fs::path dir_;
};

// The walker's script is delay(60) and frames{1,2,3}. Scripts count frames from 1 and the sprite
// from 0, so it shows 0, 1 and 2 from 0, 60 and 120 ms. The last frame also gets its full 60 ms:
// the script ends at 180, and frame 2 stays on show.
TEST_F(AnimatedSpriteTest, FramesStepOnTheSpritesClockAndNotAMillisecondEarly) {
  auto tex = TAnimatedTexture::Get("anims/walker");
  ASSERT_TRUE(tex);
  auto s = SpriteWith(tex);
  s->Play();
  struct Step {
    uint32_t t;
    int frame;
    bool playing;
  } steps[] = {{0, 0, true},   {59, 0, true},  {60, 1, true},  {61, 1, true},
               {119, 1, true}, {120, 2, true}, {179, 2, true}, {180, 2, false}};
  for (const Step& step : steps) {
    At(step.t);
    EXPECT_EQ(s->GetCurrentFrame(), step.frame) << "at " << step.t;
    EXPECT_EQ(s->IsPlaying(0), step.playing) << "at " << step.t;
  }
}

// The fade takes its first step with the first frame, not after it: fadeout(3) goes down by 1/3 a
// frame, giving 2/3, 1/3 and 0 at 0, 10 and 20 ms. Then the step is back at 0, so later frames
// would not fade further.
TEST_F(AnimatedSpriteTest, FadeOutSpreadsOverTheNextFrames) {
  auto s = SpriteWith(WithScript("fade", "function DoAnim() delay(10); fadeout(3); frames{1,2,3}; end"));
  s->Play();
  const float alphas[] = {2.0f / 3, 1.0f / 3, 0.0f};
  for (int i = 0; i < 3; ++i) {
    At(10 * i);
    EXPECT_EQ(s->GetCurrentFrame(), i);
    EXPECT_NEAR(s->GetDrawSpec().alpha, alphas[i], 1e-6) << i;
  }
  EXPECT_EQ(Global(s, "alphadelta"), 0.0);
}

// The second play starts the function again on a new coroutine; the old
// one is never resumed (its steps would show in the shared trace).
TEST_F(AnimatedSpriteTest, PlayingAgainStartsOverAndTheOldCoroutineNeverResumes) {
  auto s = SpriteWith(
      WithScript("again",
                 "function DoAnim() for i = 1, 3 do trace = (trace or '') .. i; SetCurrentFrame(i - 1); "
                 "WaitLuaNextFrame(10); end end"));
  s->Play();
  At(10);
  EXPECT_EQ(GlobalText(s, "trace"), "12");
  // Play runs the script up to its first wait before it returns, so the new "1" is there without a
  // tick. The trace goes on from "12" because the second play uses the same Lua state and its
  // globals.
  s->Play();
  EXPECT_EQ(GlobalText(s, "trace"), "121");
  EXPECT_EQ(s->GetCurrentFrame(), 0);
  // Every millisecond is visited, among them 20, when the first coroutine's wait would have ended
  // and added a "3" of its own. The new one adds "2" at 20 and "3" at 30, and ends at 40.
  for (uint32_t t = 11; t <= 60; ++t) At(t);
  EXPECT_EQ(GlobalText(s, "trace"), "12123");
  EXPECT_FALSE(s->IsPlaying(-1));
}

// A sprite that keeps its scripts plays as one that builds them anew at
// every switch (the oracle, beside it on the same clock): the same frames
// and alphas, step by step, through switches between two animations, one
// of them cut in the middle of a fade and after its change of delay; each
// later play of an animation runs on the state of its first.
TEST_F(AnimatedSpriteTest, KeptScriptsPlayAsNewOnesAndAreTakenUpAgain) {
  // The delay(20) stands outside DoAnim and so belongs to the script's set-up, while delay(5) is
  // called during play and must not carry over into the next one.
  auto fade = WithScript("keptfade",
                         "delay(20) function DoAnim() fadeout(4); frames{1,2,3,4}; delay(5); frames{2} end");
  // This script loops for ever, so only Die ends it.
  auto walk = WithScript("keptwalk", "function DoAnim() delay(15) while true do frames{4,3} end end");
  auto kept = SpriteWith(fade), fresh = SpriteWith(fade);
  kept->SetKeepsScripts(true);
  // The first fade round stops at 50 ms, in its third frame at alpha 0.25. The third round's 120
  // ms outlast the script, which ends at 4 * 20 + 5 = 85 ms with the delay at 5; the fade rounds
  // after it must start again from 20. The last round replays the same texture without a switch
  // between.
  struct Round {
    std::shared_ptr<TAnimatedTexture> texture;
    int ms;
  } rounds[] = {{fade, 50}, {walk, 30}, {fade, 120}, {walk, 40}, {fade, 70}, {fade, 30}};
  std::vector<lua_State*> states;
  uint32_t t = 0;
  for (const Round& round : rounds) {
    for (const auto& s : {kept, fresh}) {
      // Both sprites get the same calls in the same order, so a difference between them can come
      // only from the keeping of scripts.
      s->Die();
      s->SetTexture(round.texture);
      s->Play();
    }
    states.push_back(kept->GetScriptState());
    for (int k = 0; k < round.ms; ++k) {
      At(++t);
      ASSERT_EQ(kept->GetCurrentFrame(), fresh->GetCurrentFrame()) << "at " << t;
      ASSERT_FLOAT_EQ(kept->GetDrawSpec().alpha, fresh->GetDrawSpec().alpha) << "at " << t;
      ASSERT_EQ(kept->IsPlaying(0), fresh->IsPlaying(0)) << "at " << t;
    }
  }
  // Comparing addresses means something here because a kept state stays allocated while the other
  // is built, so the two can't share one address.
  EXPECT_NE(states[0], states[1]);
  EXPECT_EQ(states[2], states[0]);
  EXPECT_EQ(states[3], states[1]);
  EXPECT_EQ(states[4], states[0]);
  EXPECT_EQ(states[5], states[0]);
  // Turned off, the kept states go and the next play builds one again.
  kept->SetKeepsScripts(false);
  kept->Die();
  kept->Play();
  At(++t);
  EXPECT_EQ(kept->GetCurrentFrame(), 0);
  EXPECT_TRUE(kept->IsPlaying(0));
}

TEST_F(AnimatedSpriteTest, SpritesSharingATextureShowTheirOwnFrames) {
  auto tex = TAnimatedTexture::Get("anims/walker");
  ASSERT_TRUE(tex);
  auto a = SpriteWith(tex), b = SpriteWith(tex);
  a->SetCurrentFrame(0);
  b->SetCurrentFrame(3);
  // Each rectangle is the 16 x 16 cell less its registration point: frame 0 runs from (0 - 4, 0 -
  // 12) to (16 - 4, 16 - 12). Frame 3 has no registration offset and is shifted by (2, 3).
  TRect ra, rb;
  a->GetRect(ra, TDrawSpec(), 0);
  b->GetRect(rb, TDrawSpec(), 0);
  EXPECT_EQ(ra, TRect(-4, -12, 12, 4));  // registration (4, 12)
  EXPECT_EQ(rb, TRect(2, 3, 18, 19));    // registration (0, 0), moved by its transform
  // The texture has one current frame for all its users, so each Draw puts the sprite's own frame
  // into it first; afterwards the texture shows the frame of whoever drew last.
  a->Draw(TDrawSpec(), 0);
  EXPECT_EQ(tex->GetCurrentFrame(), 0);
  b->Draw(TDrawSpec(), 0);
  EXPECT_EQ(tex->GetCurrentFrame(), 3);
  // The own spec is left without the anchor flag.
  EXPECT_EQ(a->GetDrawSpec().flags & TDrawSpec::kAnchorOffset, 0);

  // -1 hides the texture; -2 is ignored.
  a->SetCurrentFrame(-1);
  a->SetCurrentFrame(-2);
  EXPECT_EQ(a->GetCurrentFrame(), -1);
  a->Draw(TDrawSpec(), 0);
  EXPECT_EQ(tex->GetCurrentFrame(), -1);
  EXPECT_EQ(tex->GetWidth(), 0);
}

TEST_F(AnimatedSpriteTest, WithoutAnAnimatedTexturePlayDoesNothing) {
  auto s = TAnimatedSprite::Create();
  s->Play();
  EXPECT_EQ(s->GetScriptState(), nullptr);
  EXPECT_FALSE(s->IsPlaying(-1));
  EXPECT_EQ(s->GetFrameCount(), 1);
  // A plain texture is accepted by the sprite but is no animation, so there is still no script to
  // play.
  s->SetTexture(TTexture::CreateEmpty(4, 4, true));
  EXPECT_EQ(s->GetAnimatedTexture(), nullptr);
  s->Play();
  EXPECT_EQ(s->GetScriptState(), nullptr);
  EXPECT_STREQ(s->GetClassName(), "TAnimatedSprite");
  EXPECT_TRUE(s->IsKindOf(&TSprite::ClassId));
  EXPECT_FALSE(TSprite::Create()->IsKindOf(&TAnimatedSprite::ClassId));
}

// die() twice from inside the coroutine, and RemoveSprite dropping the
// sprite's last handle from inside it (while playing and on the first
// resume): clean under the sanitizers.
TEST_F(AnimatedSpriteTest, ScriptsMayStopOrDropTheirOwnSprite) {
  // The second die() runs in a coroutine whose sprite has already been stopped, so the Lua state
  // has to last until that coroutine returns, though the sprite no longer gives it out afterwards.
  auto dying = SpriteWith(WithScript("dying", "function DoAnim() delay(10); frames{1,2}; die(); die(); end"));
  dying->Play();
  At(10);
  At(20);
  EXPECT_EQ(dying->GetCurrentFrame(), 1);
  EXPECT_EQ(dying->GetScriptState(), nullptr);
  EXPECT_FALSE(dying->IsPlaying(0));
  // One more tick after the end, to show that no task is left that would touch the stopped script.
  At(30);

  auto leaving =
      WithScript("leaving", "function DoAnim() delay(10); frames{1}; RemoveSprite(); frames{2,3}; end");
  auto early = WithScript("early", "function DoAnim() RemoveSprite(); die(); SetCurrentFrame(2); end");
  for (const auto& tex : {leaving, early}) {
    auto parent = TSprite::Create();
    std::weak_ptr<TSprite> weak;
    {
      // The inner block gives up the test's own handle after Play, leaving the parent's as the one
      // that keeps the sprite. For "leaving", RemoveSprite then drops that one in the middle of
      // the coroutine, with frames{2,3} still to come.
      auto s = SpriteWith(tex);
      weak = s;
      parent->AddChild(s);
      s->Play();
    }
    for (uint32_t t = 30; t <= 80; t += 10) At(t);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(parent->GetChildren().empty());
  }
}

TEST_F(AnimatedSpriteTest, PauseAndIsPlayingReachAnimatedChildren) {
  auto tex = TAnimatedTexture::Get("anims/walker");
  auto parent = SpriteWith(tex), child = SpriteWith(tex);
  // A plain sprite comes first among the children, so the walk down the tree has to pass over one
  // that can't play to reach the animated child.
  parent->AddChild(TSprite::Create());
  parent->AddChild(child);
  child->Play();
  // The argument is a depth: 0 asks the sprite alone, 1 its children too.
  EXPECT_FALSE(parent->IsPlaying(0));
  EXPECT_TRUE(parent->IsPlaying(1));
  parent->Play();
  // Depth -1 reaches the child as well, while the later Pause(false, 0) frees the parent alone and
  // leaves the child on frame 0.
  parent->Pause(true, -1);
  At(60);
  EXPECT_EQ(parent->GetCurrentFrame(), 0);
  EXPECT_EQ(child->GetCurrentFrame(), 0);
  parent->Pause(false, 0);
  // A pause holds back the step but not the clock. The parent's 60 ms ran out while it was paused,
  // so it steps on the first tick after release; had the wait been frozen, the step would come
  // only at about 120.
  At(61);
  EXPECT_EQ(parent->GetCurrentFrame(), 1);
  EXPECT_EQ(child->GetCurrentFrame(), 0);
}

TEST_F(AnimatedSpriteTest, BrokenScriptsAreLoggedAndTheSpriteKeepsItsFrame) {
  rtest::LogCapture log;
  // The missing bracket keeps DoAnim from ever being defined, so two errors are logged: one as the
  // text is loaded, one as Play tries to call the function.
  auto s = SpriteWith(WithScript("broken", "function DoAnim( frames{1} end"));
  s->SetCurrentFrame(2);
  s->Play();
  EXPECT_TRUE(log.Contains("DoLuaString Lua Error")) << log.LogText();
  EXPECT_TRUE(log.Contains("TAnimatedSprite::Play: lua_resume error: '")) << log.LogText();
  EXPECT_TRUE(log.Contains("when attempting to call function 'DoAnim' in 'anims/broken.xml'"))
      << log.LogText();
  EXPECT_EQ(s->GetCurrentFrame(), 2);
  EXPECT_FALSE(s->IsPlaying(0));

  auto failing = SpriteWith(WithScript("failing", "function DoAnim() SetCurrentFrame(1); nothing(); end"));
  failing->Play();
  EXPECT_TRUE(log.Contains("attempt to call global `nothing'")) << log.LogText();
  // What the script did before its error stays: the frame it set is kept.
  EXPECT_EQ(failing->GetCurrentFrame(), 1);
}

TEST_F(AnimatedSpriteTest, NativesSeeTheSpriteAndRandomStaysInItsRange) {
  auto s =
      SpriteWith(WithScript("natives",
                            "function DoAnim() SetLayer(7); SetAlpha(0.25); same = Random(9, 9); "
                            "seen = {}; for i = 1, 200 do seen[Random(-3, 4)] = 1 end; "
                            "keys = ''; for k = -5, 5 do if seen[k] then keys = keys .. k .. ',' end end; "
                            "ok = tostring(Load('anims/walker', '', '')); script = GetScript(); "
                            "missing = tostring(Load('anims/none', '', '')); end"));
  auto parent = TSprite::Create();
  parent->AddChild(s);
  s->Play();
  // No tick is needed: the script never waits, so it has run to its end by the time Play returns.
  EXPECT_EQ(s->GetLayer(), 7);
  EXPECT_FLOAT_EQ(s->GetDrawSpec().alpha, 0.25f);
  EXPECT_EQ(Global(s, "same"), 9);
  // The upper bound is left out: Random(-3, 4) gives -3 to 3, and Random(9, 9) gives 9. With 200
  // even draws from seven values, missing one is all but impossible. The script looks from -5 to
  // 5, so values just outside the range would show up too.
  EXPECT_EQ(GlobalText(s, "keys"), "-3,-2,-1,0,1,2,3,");
  EXPECT_EQ(GlobalText(s, "ok"), "true");
  EXPECT_EQ(GlobalText(s, "script"), "function DoAnim() delay(60); frames{1,2,3}; end");
  EXPECT_EQ(GlobalText(s, "missing"), "false");
  // The failed Load took away the walker that the earlier one had set, yet the script ran on to
  // store its result.
  EXPECT_EQ(s->GetAnimatedTexture(), nullptr);
}

// The sample content: every element of the XML form, and a script that
// uses delay, frames, fadeout, loop, setAlpha and run.
TEST_F(AnimatedSpriteTest, TheSampleAnimationPlaysThrough) {
  const std::string command =
      "/usr/bin/python3 '" + thornmere_test::SourceDir() + "/tools/golden/make_anim_fixtures.py' sheet '" +
      (dir_ / "anims/sample.png").string() + "' '" + (dir_ / "anims/sample_mask.png").string() + "'";
  // A failure here is an error and no reason to skip, as SetUp has already run the same tool.
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::copy_file(thornmere_test::SourceDir() + "/assets/anims/sample.xml", dir_ / "anims/sample.xml");
  Rescan();
  auto tex = TAnimatedTexture::Get("anims/sample");
  ASSERT_TRUE(tex);
  ASSERT_EQ(tex->GetFrameCount(), 6);
  EXPECT_EQ(tex->GetFrameOrigin(5), TPoint(8, 8));
  auto s = SpriteWith(tex);
  s->Play();
  std::vector<int> shown;
  std::vector<float> alphas;
  // IsPlaying is asked before each step, so the step in which the script ends is still recorded:
  // that is the second 5, at 400 ms. The limit of 600 stops the loop if the script never ends.
  for (uint32_t t = 0; t <= 600 && s->IsPlaying(0); t += 50) {
    At(t);
    shown.push_back(s->GetCurrentFrame());
    alphas.push_back(s->GetDrawSpec().alpha);
  }
  ASSERT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 2, 3, 4, 5, 5}));
  // Entry i was taken at 50 * i ms, so these three are the second showing of frame 3, faded out at
  // 250, and then frames 4 and 5 coming back at 300 and 350.
  EXPECT_NEAR(alphas[5], 0.0f, 1e-6);
  EXPECT_NEAR(alphas[6], 0.75f, 1e-6);
  EXPECT_NEAR(alphas[7], 1.0f, 1e-6);
  EXPECT_FALSE(s->IsPlaying(0));
}

}  // namespace
