// The scripted player's hands on a real X server: the real program runs
// in-process and draws to a real window on Xvfb through OpenGL, and every
// move, press and key of the player goes through xdotool as X events that
// reach the game through SDL's queue, the way a player's mouse does. The
// player reads the running game's state in-process as in the campaign, and
// the game's clock is the test's, stepped at each wait of the pump (nothing
// sleeps for game time).
//
// A new player plays the first garden's first two days with its tutorial
// as it comes (no debug keys, no skip), and the shop after the first day
// takes a purchase; at a person's pace (by name), its first five days. On the way a walking pest and a ripe
// bud are each found on the X screen where the game says they are drawn, and the pictures they show differ in
// outline.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/dx_context.h"
#include "engine/render/render_host.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/sdl/display_loss.h"
#include "engine/sys/sdl/sdl_message_source.h"
#include "engine/sys/sdl/window.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/walking_pest.h"
#include "game/plants/buds/flower_bud.h"
#include "game/plants/buildings/garden_gates.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/campaign/scripted_player.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

using thornmere_test::OnPath;

std::string WholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The game's messages: those of the test itself (only the close at the end
// of the run) and SDL's queue of the window on the X server. A wait steps
// the test's clock and lets the test act; it never sleeps.
class XServerSource : public sys::NativeMessageSource {
 public:
  XServerSource(sys::ScriptedMessageSource& own, std::unique_ptr<sys::NativeMessageSource> x)
      : own_(own), x_(std::move(x)) {}
  bool Peek(sys::NativeMessage* out) override { return own_.Peek(out) || x_->Peek(out); }
  bool PeekQuit() override { return own_.PeekQuit() || x_->PeekQuit(); }
  void Wait(uint32_t timeoutMs) override { own_.Wait(timeoutMs); }
  void Post(const sys::NativeMessage& message) override { x_->Post(message); }
  bool TrackHover() override { return x_->TrackHover(); }
  bool TrackLeave() override { return x_->TrackLeave(); }

 private:
  sys::ScriptedMessageSource& own_;
  std::unique_ptr<sys::NativeMessageSource> x_;
};

// The player's hands as xdotool: each act is one run of the tool against
// the X server, ended before the game's next update.
class XdotoolInput : public campaign::PlayerInput {
 public:
  XdotoolInput(std::vector<std::string> env, fs::path capture)
      : env_(std::move(env)), capture_(std::move(capture)) {}

  void Move(TPoint at) override { Tool({"mousemove", X(at), Y(at)}); }
  void MoveVia(TPoint via, TPoint at) override {
    Tool({"mousemove", X(via), Y(via), "mousemove", X(at), Y(at)});
  }
  // A point off the screen cannot be pressed (the X pointer stops at the
  // screen's edge).
  void Press(TPoint at) override {
    if (OnScreen(at)) Tool({"click", "1"});
  }
  void RightPress(TPoint at) override {
    if (OnScreen(at)) Tool({"click", "3"});
  }
  void Type(const std::string& text) override { Tool({"type", "--delay", "30", text}); }
  // No window manager runs on the server to pass a close on; the driver
  // closes the window only when it quits, which this run does not.
  void Close() override {
    ADD_FAILURE() << "the window cannot be closed on a server without a window manager";
  }
  // The game's pointer is where the X pointer went (off the screen: at its
  // edge).
  bool Arrived(TPoint at) override {
    TPoint seen;
    return GetRenderPointerPosition(&seen) && seen.x == std::clamp(at.x, 0, kWidth - 1) &&
           seen.y == std::clamp(at.y, 0, kHeight - 1);
  }
  int Failures() const { return failures_; }

 private:
  static constexpr int kWidth = 1024, kHeight = 768;
  static bool OnScreen(TPoint at) { return at.x >= 0 && at.y >= 0 && at.x < kWidth && at.y < kHeight; }
  static std::string X(TPoint at) { return std::to_string(std::clamp(at.x, 0, kWidth - 1)); }
  static std::string Y(TPoint at) { return std::to_string(std::clamp(at.y, 0, kHeight - 1)); }

  void Tool(const std::vector<std::string>& args) {
    sys::ProcessOptions o;
    o.argv = {"timeout", "30", "xdotool"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.extraEnv = env_;
    o.stdoutPath = (capture_ / "xdotool.out").string();
    o.stderrPath = (capture_ / "xdotool.err").string();
    int pid = 0;
    std::string error;
    if (!sys::StartProcess(o, &pid, &error) || sys::WaitForChild(pid) != 0) ++failures_;
  }

  std::vector<std::string> env_;
  fs::path capture_;
  int failures_ = 0;
};

class CampaignXvfb : public shelltest::InProcessProgram {
 protected:
  CampaignXvfb() : InProcessProgram("campaign-xvfb", Display::kHiddenGl) {
    returningPlayer_ = false;
    cheatMode_ = false;
    // The scripted player answers every panel itself.
    answersWelcome_ = false;
    extraMs_ = 50;
  }

  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb cannot start here: it is not installed";
    ASSERT_TRUE(OnPath("xdotool")) << "xdotool is not installed";
    ASSERT_TRUE(OnPath("import")) << "ImageMagick's import is not installed";
    InProcessProgram::SetUp();
    capture_ = root_ / "capture";
    fs::create_directories(capture_);
    // One server for all the runs of the process: the video system, once
    // started, stays connected to the display of its first window for the
    // rest of the process, and a window opened after that server had gone
    // would be refused (the display is lost).
    if (!server_) {
      serverFolder_ = thornmere_test::ScratchFolder("campaign-xvfb-server");
      fs::create_directories(serverFolder_);
      server_ = std::make_unique<thornmere_test::XvfbServer>();
      if (!server_->Start(serverFolder_, "1024x768x24")) {
        const std::string errors = server_->Errors();
        server_.reset();
        ASSERT_FALSE(HasFailure());
        GTEST_SKIP() << "Xvfb could not start here: " << errors;
      }
    }
    ASSERT_FALSE(sys::DisplayLost()) << "this process lost its X display " << server_->Display()
                                     << " in an earlier run; no window can open on it again";
    display_ = server_->Display();
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* old = getenv(name);
      savedX_[name] = old ? old : "";
    }
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    auto x = sys::OpenSdlMessageSource(nullptr, &error);
    ASSERT_NE(x, nullptr) << error;
    xsource_ = std::make_unique<XServerSource>(source_, std::move(x));
    options_.messageSource = xsource_.get();
    // The game draws to a shown window of the screen's size (at the
    // screen's corner: no window manager moves it).
    SetGfxDeviceFactory([] {
      sys::WindowOptions window;
      window.visible = true;
      std::string why;
      auto made = sys::Window::Open(window, &why);
      EXPECT_NE(made, nullptr) << why;
      return std::make_unique<TGlDevice>(std::move(made));
    });
  }

  void TearDown() override {
    InProcessProgram::TearDown();
    xsource_.reset();
    for (const auto& [name, value] : savedX_) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
  }

  static void TearDownTestSuite() {
    if (!server_) return;
    server_->Stop();
    server_.reset();
    std::error_code ec;
    fs::remove_all(serverFolder_, ec);
  }

  // The scripted player steps until it stops or an X event fails. Every
  // frame is drawn for real, so the clock takes long strides: longer still
  // where nothing moves under the pointer (the menus, the story, the shop)
  // than in the day, with its pests and buds.
  int RunPlayer(campaign::ScriptedPlayer& player, XdotoolInput& hands, int frames) {
    return Run(
        [&] {
          cGameWindow* garden = shelltest::GardenWindow();
          extraMs_ = garden && garden->GetPhase() == cGameWindow::kDay ? 50 : 120;
          return player.Step() && hands.Failures() == 0;
        },
        frames);
  }

  std::string XLogTail(size_t lines = 20) const {
    const std::string text = LogText();
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  // The whole X screen.
  bool Screenshot(rtest::Image* out) {
    const fs::path shot = capture_ / "screen.png";
    fs::remove(shot);
    sys::ProcessOptions o;
    o.argv = {"timeout", "60", "import", "-window", "root", "-depth", "8", "png:" + shot.string()};
    o.extraEnv = {"DISPLAY=" + display_};
    o.stdoutPath = (capture_ / "import.out").string();
    o.stderrPath = (capture_ / "import.err").string();
    int pid = 0;
    std::string error;
    if (!sys::StartProcess(o, &pid, &error) || sys::WaitForChild(pid) != 0) return false;
    return rtest::ReadPng(shot.string(), out) && out->width == 1024 && out->height == 768;
  }

  // An image file of the built content.
  bool ReadContent(const std::string& name, rtest::Image* out) const {
    const fs::path p(name), install(options_.installFolder);
    if (p.is_absolute()) return rtest::ReadPng(p.string(), out);
    return rtest::ReadPng((install / "assets" / p).string(), out) ||
           rtest::ReadPng((install / p).string(), out);
  }

  static inline std::unique_ptr<thornmere_test::XvfbServer> server_;
  static inline fs::path serverFolder_;
  std::string display_;
  fs::path capture_;
  std::map<std::string, std::string> savedX_;
  std::unique_ptr<XServerSource> xsource_;
};

// The beds dug and the living plants in them.
int DugOrPlanted(cGameWindow* garden) {
  int n = 0;
  for (const auto& bed : garden->GetBeds()) n += (bed->IsDug() ? 1 : 0) + (bed->GetCurrentPlant() ? 1 : 0);
  return n;
}

// ---- the pictures of a pest and a bud on the X screen ----

// A walking pest's body sprite, fully shown past its fade-in, and its
// health bar's back while that shows (over the body's top); else nulls.
std::pair<cAnimatedSpriteExt*, cSpriteExt*> WalkingBody(const cBeetle* pest) {
  cAnimatedSpriteExt* body = nullptr;
  cSpriteExt* bar = nullptr;
  if (const auto* p = dynamic_cast<const cWalkingPest*>(pest))
    body = p->GetBody().get(), bar = p->GetHealthBarBack().get();
  const int state = pest->GetState();
  if (!body || state == cBeetleBase::kAppear || state == cBeetleBase::kFrozen || state == cBeetle::kGone)
    return {};
  if (!body->IsVisible() || body->GetAlpha() < 0.99f) return {};
  if (!bar || !bar->GetTexture() || !bar->IsVisible() || bar->GetAlpha() <= 0.0f) bar = nullptr;
  return {body, bar};
}

// A garden thing's hit box on the screen.
TRect ScreenBox(const cGameObject& o) {
  cWorld* world = cWorld::GetInstance();
  const TVec2 scroll = world ? world->GetScroll() : TVec2(0.0f, 0.0f);
  const cHitPolygon& poly = o.GetHitPolygon();
  const int x = o.GetPosition().x + static_cast<int>(scroll.x),
            y = o.GetPosition().y + static_cast<int>(scroll.y);
  return TRect(x + poly.left, y + poly.top, x + poly.right, y + poly.bottom);
}

// Where a sprite is drawn on the screen.
TRect OnScreen(TSprite* sprite) {
  cWorld* world = cWorld::GetInstance();
  const TVec2 scroll = world ? world->GetScroll() : TVec2(0.0f, 0.0f);
  TRect r;
  sprite->GetRect(r, TDrawSpec(), 0);
  const int dx = static_cast<int>(scroll.x), dy = static_cast<int>(scroll.y);
  return TRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}
bool Meet(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The whole picture on the screen: a pest walking in at the screen's edge
// is taken for a sighting only once all of it is in view (one coming in at
// the foot of the screen, three quarters of it below, showed none of its
// picture where the game had drawn it).
bool WhollyOnTheScreen(const TRect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= 1024 && r.bottom <= 768 && r.Width() > 0 && r.Height() > 0;
}

// The picture a sprite shows, as the built content has it: an animated
// sprite's current frame cut from its sheet, another's whole image.
template <class Read>
bool Shown(TSprite* sprite, const Read& read, rtest::Image* out) {
  TTexture* texture = sprite->GetTexture().get();
  TRect cut;
  std::string file = texture ? texture->GetFileName().CStr() : "";
  if (auto* animated = dynamic_cast<TAnimatedSprite*>(sprite)) {
    const TAnimatedTexture* sheet = animated->GetAnimatedTexture().get();
    if (!sheet) return false;
    file = sheet->GetFileName().CStr();
    cut = sheet->GetFrameRect(animated->GetCurrentFrame());
  }
  // The name and its extension, joined by a dot (a name given with its
  // extension has an empty one).
  if (!file.empty() && file.back() == '.') file.pop_back();
  rtest::Image whole;
  if (file.empty() || !read(file, &whole)) return false;
  if (cut.Width() <= 0 || cut.Height() <= 0) cut = TRect(0, 0, whole.width, whole.height);
  if (cut.left < 0 || cut.top < 0 || cut.right > whole.width || cut.bottom > whole.height) return false;
  out->width = cut.Width();
  out->height = cut.Height();
  out->px.clear();
  for (int y = cut.top; y < cut.bottom; ++y)
    for (int x = cut.left; x < cut.right; ++x) out->px.push_back(whole.At(x, y));
  return true;
}

// A picture's outline: its opaque pixels, trimmed to their bounds and scaled
// alike both ways (the longer side to 24, centred), so a long shape stays
// long.
std::vector<bool> Outline(const rtest::Image& picture) {
  auto opaque = [&](int x, int y) { return (picture.At(x, y) >> 24) >= 128; };
  int left = picture.width, top = picture.height, right = 0, bottom = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (opaque(x, y))
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1),
        bottom = std::max(bottom, y + 1);
  std::vector<bool> scaled(24 * 24, false);
  if (right <= left) return scaled;
  const int side = std::max(right - left, bottom - top);
  const double x0 = left - (side - (right - left)) / 2.0, y0 = top - (side - (bottom - top)) / 2.0;
  for (int v = 0; v < 24; ++v)
    for (int u = 0; u < 24; ++u) {
      const int x = static_cast<int>(std::floor(x0 + (u + 0.5) * side / 24.0)),
                y = static_cast<int>(std::floor(y0 + (v + 0.5) * side / 24.0));
      if (x >= 0 && y >= 0 && x < picture.width && y < picture.height)
        scaled[size_t(v) * 24 + u] = opaque(x, y);
    }
  return scaled;
}
// The share of the union of two outlines that both cover.
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? double(both) / either : 1.0;
}

// How a sprite's picture is turned and scaled as it is drawn:
// (x, y) goes to (a x + c y, b x + d y) about the picture's middle.
struct Turn {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
  bool mirrored = false;
};
Turn TurnOf(const TSprite& sprite) {
  const TDrawSpec& spec = sprite.GetDrawSpec();
  const TMat3& m = spec.transform;
  Turn turn{m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], (spec.flags & TDrawSpec::kMirrorX) != 0};
  // An animation's frame may carry a turn of its own, applied first.
  if (const auto* animated = dynamic_cast<const TAnimatedSprite*>(&sprite))
    if (const TAnimatedTexture* sheet = animated->GetAnimatedTexture().get())
      if (const TAnimFrame* frame = sheet->GetFrame(animated->GetCurrentFrame());
          frame && frame->HasTransform()) {
        const float* f = frame->xform;
        turn = {f[0] * turn.a + f[1] * turn.c, f[0] * turn.b + f[1] * turn.d, f[2] * turn.a + f[3] * turn.c,
                f[2] * turn.b + f[3] * turn.d, turn.mirrored};
      }
  return turn;
}

// A picture drawn in the middle of a box, turned as given and scaled by
// fit, against the screen: of its opaque pixels, those not under anything
// else (counted), and of these those the screen shows in their colour
// under the garden's light (which scales each channel through the day: the
// scale is fitted to these pixels), each channel within 40. Without a
// screen only the counted ones.
struct Likeness {
  int opaque = 0, counted = 0, shown = 0;
  double gain[3] = {1.0, 1.0, 1.0};
  double Share() const { return counted ? double(shown) / counted : 0.0; }
};
Likeness Match(const rtest::Image* screen, const TRect& box, const std::vector<TRect>& covered,
               const rtest::Image& picture, const Turn& turn, double fit, const double* light = nullptr) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  Likeness l;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;  // picture, screen
  for (int v = 0; v < picture.height; ++v)
    for (int u = 0; u < picture.width; ++u) {
      const uint32_t p = picture.At(u, v);
      if ((p >> 24) < 250) continue;
      ++l.opaque;
      const double du = ((turn.mirrored ? picture.width - 1 - u : u) + 0.5 - picture.width / 2.0) * fit,
                   dv = (v + 0.5 - picture.height / 2.0) * fit;
      const int x = static_cast<int>(std::floor(cx + turn.a * du + turn.c * dv)),
                y = static_cast<int>(std::floor(cy + turn.b * du + turn.d * dv));
      if (x < 0 || y < 0 || x >= 1024 || y >= 768) continue;
      if (std::any_of(covered.begin(), covered.end(), [x, y](const TRect& r) {
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          }))
        continue;
      ++l.counted;
      if (screen) pairs.emplace_back(p, screen->At(x, y));
    }
  double* gain = l.gain;
  for (int c = 0; c < 3 && !light; ++c) {
    double ps = 0.0, pp = 0.0;
    for (const auto& [p, s] : pairs) {
      const double a = (p >> (8 * c)) & 255, b = (s >> (8 * c)) & 255;
      ps += a * b, pp += a * a;
    }
    gain[c] = pp > 0.0 ? std::clamp(ps / pp, 0.25, 1.5) : 1.0;
  }
  if (light) std::copy(light, light + 3, gain);
  for (const auto& [p, s] : pairs) {
    bool near = true;
    for (int c = 0; c < 3; ++c)
      near = near && std::abs(double((s >> (8 * c)) & 255) - gain[c] * ((p >> (8 * c)) & 255)) <= 40.0;
    l.shown += near;
  }
  return l;
}

// One of the two looked at: the picture its sprite showed, where the game
// drew it, and the screen then.
struct Sighting {
  bool seen = false;
  rtest::Image picture, screen;
  TRect box;
  Turn turn;
  // What else lay over the box: the pointer, other pests, buds, bars.
  std::vector<TRect> covered;
};

TEST_F(CampaignXvfb, FirstGardensTwoTutorialDaysWithXEventsAndTheShopAfterTheFirstDay) {
  XdotoolInput hands({"DISPLAY=" + display_}, capture_);
  campaign::ScriptedPlayer player(hands, clock_, "Wren", [this] { return XLogTail(); });
  // The shop after the first day: the money its purchases took, and the
  // beds dug and plants set at its start and at its end.
  int spent = 0, lastMoney = -1, bedsAtStart = -1, bedsAtEnd = -1;
  bool hintsSeen = false;
  int skipped = -1;
  // Five times a second of the day: the first walking pest and the first
  // ripe bud in sight, enough of them clear of anything else (the pointer,
  // other pests and buds, health bars), are looked at in a picture of the X
  // screen, each with the picture its sprite shows then.
  Sighting pestSeen, budSeen;
  uint64_t lastLook = 0;
  int shotFailures = 0;
  auto read = [this](const std::string& name, rtest::Image* out) { return ReadContent(name, out); };
  auto lookAtPestAndBud = [&](cGameWindow* garden) {
    const uint64_t now = clock_.GetMilliseconds();
    if ((pestSeen.seen && budSeen.seen) || garden->GetPhase() != cGameWindow::kDay || now < lastLook + 200 ||
        cFxAFlyImage::GetActiveCount() != 0)
      return;
    lastLook = now;
    // A tutorial hint draws its bubble and arrow over the garden.
    cHintManager* hints = cHintManager::FindInstance();
    if (hints && hints->GetOverlay() && hints->GetOverlay()->GetCurrentHint()) return;
    TPoint pointer(-1000, -1000);
    GetRenderPointerPosition(&pointer);
    // The drawn pointer: the arrow (32 x 32, its point 8, 7 in) and an
    // action's picture beside it (32 x 32, 6, 12 to the right and below),
    // with 2 px to spare.
    std::vector<TRect> taken{TRect(pointer.x - 10, pointer.y - 9, pointer.x + 40, pointer.y + 46)};
    struct Candidate {
      TSprite* sprite;
      bool isPest;
      TRect hitBox;
    };
    std::vector<Candidate> candidates;
    for (const auto& pest : garden->GetPests()) {
      if (pest->GetState() == cBeetle::kGone) continue;
      taken.push_back(ScreenBox(*pest));
      const TRect hitBox = taken.back();
      const auto [body, bar] = WalkingBody(pest.get());
      if (bar) taken.push_back(OnScreen(bar));
      if (body) candidates.push_back({body, true, hitBox});
    }
    if (cGameObjectManager* objects = cGameObjectManager::GetInstance())
      for (cGameObject* o : objects->GetObjects())
        if (auto* bud = dynamic_cast<cBudProduct*>(o);
            bud && bud->GetMainSprite() && bud->GetMainSprite()->IsVisible()) {
          taken.push_back(ScreenBox(*o));
          if (bud->IsRipe() && bud->GetMainSprite()->GetAlpha() >= 0.99f)
            candidates.push_back({bud->GetMainSprite().get(), false, taken.back()});
        }
    rtest::Image screen;
    bool shot = false;
    for (const auto& [sprite, isPest, hitBox] : candidates) {
      Sighting& sighting = isPest ? pestSeen : budSeen;
      if (sighting.seen) continue;
      const TRect box = OnScreen(sprite);
      if (!WhollyOnTheScreen(box)) continue;
      rtest::Image picture;
      if (!Shown(sprite, read, &picture)) {
        ADD_FAILURE() << "the picture of a " << (isPest ? "pest" : "bud") << " is not in the built content";
        continue;
      }
      // A bud grows in, scaled up from nothing: only one at its full size.
      if (!isPest && (box.Width() < picture.width * 9 / 10 || box.Height() < picture.height * 9 / 10))
        continue;
      // Enough of it in sight: what lies off the screen or in other
      // boxes over it is left out of the count.
      std::vector<TRect> covered;
      for (const TRect& r : taken)
        if (Meet(box, r) && !(r.left == hitBox.left && r.top == hitBox.top && r.right == hitBox.right &&
                              r.bottom == hitBox.bottom))
          covered.push_back(r);
      const Turn turn = TurnOf(*sprite);
      const Likeness seen = Match(nullptr, box, covered, picture, turn, 1.0);
      if (isPest)
        if (seen.counted * 6 < seen.opaque) continue;
      if (!shot && !(shot = Screenshot(&screen))) {
        ++shotFailures;
        return;
      }
      sighting = Sighting{true, picture, screen, box, turn, covered};
    }
  };
  player.StopWhen([&] {
    cGameWindow* garden = shelltest::GardenWindow();
    if (garden) lookAtPestAndBud(garden);
    const auto& records = player.Records();
    if (!garden || !records.count(1)) return false;
    const int days = records.at(1).days;
    // The tutorial as it comes: its hints show, and it is never skipped.
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    if (overlay && overlay->GetCurrentHint()) hintsSeen = true;
    if (garden->GetPhase() == cGameWindow::kShop && days == 1) {
      const int money = shelltest::GameCount("money");
      if (lastMoney >= 0 && money < lastMoney) spent += lastMoney - money;
      lastMoney = money;
      if (bedsAtStart < 0) bedsAtStart = DugOrPlanted(garden);
      bedsAtEnd = DugOrPlanted(garden);
    }
    if (garden->GetPhase() != cGameWindow::kShop || days < 2) return false;
    skipped = shelltest::GameCount("tutorial_skipped");
    return true;
  });
  const int status = RunPlayer(player, hands, 400000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_EQ(hands.Failures(), 0) << WholeFile(capture_ / "xdotool.err");
  ASSERT_TRUE(player.Records().count(1));
  EXPECT_GE(player.Records().at(1).days, 2);
  EXPECT_TRUE(hintsSeen);
  EXPECT_EQ(skipped, 0);
  EXPECT_GE(player.LowestMoney(), 0);
  // The shop after the first day sold the player beds or flowers.
  EXPECT_GT(spent, 0);
  EXPECT_GT(bedsAtEnd, bedsAtStart);
  // The pest and the bud: the X screen shows each one's picture, pixel by
  // pixel, where the game says it drew it, and not the other's put there;
  // and the two pictures differ in outline (under half of what either
  // covers is shared).
  EXPECT_EQ(shotFailures, 0) << WholeFile(capture_ / "import.err");
  ASSERT_TRUE(pestSeen.seen) << "no walking pest was in sight alone";
  ASSERT_TRUE(budSeen.seen) << "no ripe bud was in sight alone";
  for (const Sighting* s : {&pestSeen, &budSeen}) {
    const Sighting* other = s == &pestSeen ? &budSeen : &pestSeen;
    SCOPED_TRACE(std::string(s == &pestSeen ? "the pest" : "the bud") + " drawn over " +
                 std::to_string(s->box.left) + "," + std::to_string(s->box.top) + " to " +
                 std::to_string(s->box.right) + "," + std::to_string(s->box.bottom));
    // The other's picture in its place, scaled to the same size.
    const double fit = std::min(double(s->picture.width) / other->picture.width,
                                double(s->picture.height) / other->picture.height);
    // The light is the scene's: fitted to the own picture, the same for the
    // other's.
    const Likeness own = Match(&s->screen, s->box, s->covered, s->picture, s->turn, 1.0);
    const double others =
        Match(&s->screen, s->box, s->covered, other->picture, s->turn, fit, own.gain).Share();
    EXPECT_GE(own.Share(), 0.8);
    EXPECT_LT(others, own.Share() - 0.5);
  }
  EXPECT_LT(Overlap(Outline(pestSeen.picture), Outline(budSeen.picture)), 0.5);
  std::vector<std::string> errors;
  std::istringstream lines(LogText());
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("error") != std::string::npos) errors.push_back(line);
  }
  EXPECT_EQ(errors, std::vector<std::string>());
}

// A new player at a person's pace with real X events (campaign::kPersonPace
// through xdotool: at most two presses a second, 0.7 s before acting on what
// comes, the aim a few pixels off, no debug keys, the tutorial as it comes)
// plays the first garden's first five days. The flowers alive at the end of
// each day are printed; at least half of each day's flowers live to its
// end. Run by name with --gtest_also_run_disabled_tests (every frame is
// drawn for real: some minutes).
TEST_F(CampaignXvfb, DISABLED_FirstGardensFiveDaysAtAPersonsPaceWithXEvents) {
  XdotoolInput hands({"DISPLAY=" + display_}, capture_);
  campaign::ScriptedPlayer player(
      hands, clock_, "Wren", [this] { return XLogTail(); }, campaign::kPersonPace);
  player.StopWhen([&] {
    const auto& records = player.Records();
    return records.count(1) && records.at(1).dayEnds.size() >= 5;
  });
  const int status = RunPlayer(player, hands, 2000000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_EQ(hands.Failures(), 0) << WholeFile(capture_ / "xdotool.err");
  ASSERT_TRUE(player.Records().count(1));
  const campaign::GardenRecord& first = player.Records().at(1);
  ASSERT_GE(first.dayEnds.size(), 5u);
  std::string days;
  for (size_t day = 0; day < first.dayEnds.size(); ++day) {
    const auto& end = first.dayEnds[day];
    days += " " + std::to_string(end.alive) + "/" + std::to_string(end.plants);
    EXPECT_GE(2 * end.alive, end.plants) << "day " << day + 1;
  }
  std::printf("[xvfb] the first garden's flowers alive at each day's end:%s (lost %d, pests killed %d)\n",
              days.c_str(), first.plantsLost, first.pestsKilled);
  EXPECT_GE(player.LowestMoney(), 0);
  std::vector<std::string> errors;
  std::istringstream lines(LogText());
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("error") != std::string::npos) errors.push_back(line);
  }
  EXPECT_EQ(errors, std::vector<std::string>());
}

// ---- presses beside a walking pest's body ----

// A point to press a walking pest just beside its body, as the screen shows
// it now: inside the pest's outline (its click polygon) and off its picture
// (4 to 8 px from the nearest of its opaque pixels), where no other
// pressable thing's picture is drawn, the nearest such point to the middle
// of what shows of the body; none for a pest that shows no body (behind its
// decoy eyes, fading in or gone) or has no such point. The game takes a
// press after its next update, which moves the pest on: the point stays
// inside the outline and off the picture moved on by the pest's last
// step, once, twice and three times (the X events may come a frame or two
// late; 2 to 6 px off the picture, with two steps, 11 of 146 presses
// landed on a body that had walked or turned onto the point).
std::optional<TPoint> BesideTheBody(const cGameObject& object, TPoint step) {
  const auto* pest = dynamic_cast<const cWalkingPest*>(&object);
  if (!pest || pest->GetState() == cBeetle::kGone) return std::nullopt;
  if (const cBeetleFake* eyes = pest->GetEyes(); eyes && eyes->GetState() != cBeetle::kGone)
    return std::nullopt;
  const auto& body = pest->GetBody();
  if (!body || !body->IsVisible() || body->GetAlpha() < 0.99f) return std::nullopt;
  static constexpr TRect kArea{8, 8, 1016, 671};
  const thornmere_test::DrawnScene scene;
  const thornmere_test::DrawnPlace place = scene.Place(object, kArea);
  if (!place.Found()) return std::nullopt;
  // The pictures of every other thing that takes a press now.
  std::set<const TSprite*> others;
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return std::nullopt;
  for (const cGameObject* o : objects->GetObjects())
    if (o != &object && !o->GetActionTags().empty())
      for (const TSprite* sprite : thornmere_test::PictureOf(*o)) others.insert(sprite);
  std::vector<TPoint> opaque;
  for (int y = place.box.top; y < place.box.bottom; ++y)
    for (int x = place.box.left; x < place.box.right; ++x)
      if (place.Opaque(TPoint(x, y))) opaque.emplace_back(x, y);
  cWorld* world = cWorld::GetInstance();
  const TVec2 scroll = world ? world->GetScroll() : TVec2(0.0f, 0.0f);
  std::optional<TPoint> best;
  long bestDistance = 0;
  for (int y = place.box.top - 6; y < place.box.bottom + 6; ++y)
    for (int x = place.box.left - 6; x < place.box.right + 6; ++x) {
      const TPoint p(x, y);
      if (x < kArea.left || y < kArea.top || x >= kArea.right || y >= kArea.bottom) continue;
      // The outline alone (the game object's own test, not the pest's).
      bool beside = true;
      for (int k = 0; k <= 3 && beside; ++k) {
        const TPoint back(x - k * step.x, y - k * step.y);
        const TPoint inWorld(back.x - static_cast<int>(scroll.x), back.y - static_cast<int>(scroll.y));
        beside = !place.Opaque(back) && pest->cGameObject::HitTest(inWorld);
      }
      if (!beside) continue;
      int nearest = 1 << 30;
      for (const TPoint& q : opaque)
        nearest = std::min(nearest, (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y));
      if (nearest < 4 * 4 || nearest > 8 * 8) continue;
      const std::vector<const TSprite*> drawn = scene.DrawnAt(p);
      if (std::any_of(drawn.begin(), drawn.end(),
                      [&others](const TSprite* s) { return others.count(s) != 0; }))
        continue;
      const long d =
          long(x - place.press.x) * (x - place.press.x) + long(y - place.press.y) * (y - place.press.y);
      if (!best || d < bestDistance) best = p, bestDistance = d;
    }
  return best;
}

// The player's data folder after the first garden: the one CAMPAIGN_FROM
// names (a folder a run with CAMPAIGN_SAVES kept, after_garden_1), else
// one kept here by this program's person-paced run of the first two
// gardens (PersonPaced.PersonPacedGardens1And2 with CAMPAIGN_SAVES, about
// a minute of one core); empty when there is none.
fs::path SaveAfterTheFirstGarden(const fs::path& scratch) {
  if (const char* from = getenv("CAMPAIGN_FROM")) return fs::is_directory(from) ? fs::path(from) : fs::path();
  const fs::path saves = scratch / "saves";
  fs::create_directories(saves);
  sys::ProcessOptions o;
  o.argv = {fs::read_symlink("/proc/self/exe").string(),
            "--gtest_filter=PersonPaced.PersonPacedGardens1And2"};
  o.extraEnv = {"CAMPAIGN_SAVES=" + saves.string()};
  o.stdoutPath = (scratch / "saves.out").string();
  o.stderrPath = (scratch / "saves.err").string();
  int pid = 0;
  std::string error;
  if (!sys::StartProcess(o, &pid, &error)) return fs::path();
  sys::WaitForChild(pid);
  const fs::path kept = saves / "after_garden_1";
  return fs::is_directory(kept) ? kept : fs::path();
}

// Walking pests pressed just beside their bodies with real X events, as a
// new player who aims at a thin, quick pest a little off its picture: the
// player, back from the first garden (a kept save), enters the second at a
// person's pace (campaign::kPersonPace through xdotool, no debug keys) and
// plays its first day to its end, pressing every walking pest that shows
// its body at a point inside its outline and off its picture
// (BesideTheBody), picked again as each press goes out; everything else as
// the scripted person does. The pests that died under those presses are
// printed; none is a failure. Run by name with
// --gtest_also_run_disabled_tests (every frame is drawn for real: some
// minutes, and a minute more to keep the save when CAMPAIGN_FROM names
// none).
TEST_F(CampaignXvfb, DISABLED_WalkingPestsPressedBesideTheirBodiesDieInTheSecondGardenWithXEvents) {
  const fs::path save = SaveAfterTheFirstGarden(capture_);
  ASSERT_FALSE(save.empty())
      << "no save after the first garden: CAMPAIGN_FROM names none, and the run to keep "
         "one left none\n"
      << WholeFile(capture_ / "saves.out").substr(0, 4000);
  fs::remove_all(root_ / "data");
  fs::copy(save, root_ / "data", fs::copy_options::recursive);
  XdotoolInput hands({"DISPLAY=" + display_}, capture_);
  campaign::ScriptedPlayer player(
      hands, clock_, "Wren", [this] { return XLogTail(); }, campaign::kPersonPace);
  // Each pest's place in the world at the last look, and its step since
  // the look before.
  std::map<const cGameObject*, std::pair<TPoint, TPoint>> steps;
  player.AimAtPests([&steps](const cGameObject& pest) {
    auto it = steps.find(&pest);
    return BesideTheBody(pest, it == steps.end() ? TPoint(0, 0) : it->second.second);
  });
  int pestsCame = 0;
  player.StopWhen([&] {
    std::map<const cGameObject*, std::pair<TPoint, TPoint>> now;
    if (cGameWindow* garden = shelltest::GardenWindow())
      for (const auto& pest : garden->GetPests()) {
        if (!dynamic_cast<const cWalkingPest*>(pest.get())) continue;
        const TPoint at = pest->GetPosition();
        auto was = steps.find(pest.get());
        if (was == steps.end()) ++pestsCame;
        now[pest.get()] = {at, was == steps.end()
                                   ? TPoint(0, 0)
                                   : TPoint(at.x - was->second.first.x, at.y - was->second.first.y)};
      }
    steps = std::move(now);
    const auto& records = player.Records();
    return records.count(2) && !records.at(2).dayEnds.empty();
  });
  const int status = RunPlayer(player, hands, 2000000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_EQ(hands.Failures(), 0) << WholeFile(capture_ / "xdotool.err");
  ASSERT_TRUE(player.Records().count(2)) << "the second garden was never entered";
  const campaign::GardenRecord& second = player.Records().at(2);
  ASSERT_FALSE(second.dayEnds.empty());
  std::printf(
      "[xvfb] the second garden's first day: %d walking pests came; %d presses beside their bodies, %d hits, "
      "%d pests killed; %d/%d flowers alive at its end\n",
      pestsCame, second.pestPresses, second.pestHits, second.pestsKilled, second.dayEnds[0].alive,
      second.dayEnds[0].plants);
  EXPECT_GT(second.pestPresses, 0) << "no walking pest was pressed beside its body";
  EXPECT_GT(second.pestsKilled, 0) << "none of the walking pests pressed beside their bodies died";
  EXPECT_GE(player.LowestMoney(), 0);
}

// How many of `item` the first garden's quest line asks for (its one ask of
// it), read from the shipped quest file; -1 when it asks for none.
int FirstGardenAsk(const char* item) {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/config/world1/quest.xml");
  std::stringstream text;
  text << in.rdbuf();
  const std::string quests = text.str(), key = std::string("name=\"") + item + "\" count=\"";
  const std::size_t at = quests.find(key);
  return at == std::string::npos ? -1 : std::atoi(quests.c_str() + at + key.size());
}

// The way back out of a finished garden with real X events: the player's
// file holds the first garden at its fifth quest (prepared at the main menu
// and saved there), its buds gathered in the shop; the board hands the
// quest in and the gates open, the gates quest is accepted and handed in,
// the open gates lead to the map; the garden entered again from the map is
// left through its gates once more, back on the map. Each step waits on
// what the game logs or shows and presses once.
TEST_F(CampaignXvfb, AFinishedGardenEnteredAgainIsLeftThroughItsGatesWithXEvents) {
  returningPlayer_ = true;
  XdotoolInput hands({"DISPLAY=" + display_}, capture_);
  constexpr TPoint kGates(480, 170);
  auto count = [](const char* name) { return shelltest::GameCount(name); };
  auto screenShown = [this](const std::string& name, std::size_t times) {
    const std::string log = LogText(), line = "Screen: \"" + name + "\" shown";
    std::size_t n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n >= times;
  };
  auto boardOffers = [](const char* button) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* board = wm ? wm->GetRootWindow()->FindChild(TString("quest_mirror_dlg"), -1) : nullptr;
    auto* ext =
        board && board->IsKindOf(cWindowExt::GetCreator()) ? static_cast<cWindowExt*>(board) : nullptr;
    TWindow* b = ext && ext->IsShown() && ext->GetState() == cControl::kShowed
                     ? board->FindChild(TString(button), -1)
                     : nullptr;
    return b && b->IsShown();
  };
  auto centreOf = [](const char* name) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* w = wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
    if (!w) return TPoint(-1, -1);
    const TRect r = w->GetScreenRect();
    return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  auto gatesOpen = [] {
    cGameWindow* garden = shelltest::GardenWindow();
    auto* gates = garden ? dynamic_cast<cGardenGatesBuilding*>(garden->GetGates()) : nullptr;
    return garden->GetPhase() == cGameWindow::kFinished && gates && gates->IsOpen();
  };
  auto phase = [] {
    cGameWindow* garden = shelltest::GardenWindow();
    return garden ? garden->GetPhase() : -1;
  };
  struct Step {
    const char* what;
    std::function<bool()> ready;
    std::function<TPoint()> where;  // the press's point; x < 0: none
    std::function<void()> before;
  };
  const std::vector<Step> steps = {
      {"the menu's play", [&] { return screenShown("dialogs/mainmenu.lua", 1); },
       [] { return TPoint(512, 300); },
       [] {
         cContextManager* vars = cContextManager::GetInstance();
         std::vector<std::pair<std::string, int>> state = {
             {"already_played", 1},    {"tutorial_skipped", 1}, {"cutscene_seen_1", 1}, {"curr_garden", 0},
             {"garden_1_progress", 1}, {"g1_q5_state", 2},      {"curr_quest", 5},      {"quest_line_2", 5}};
         for (int q = 1; q <= 4; ++q) state.push_back({"g1_q" + std::to_string(q) + "_state", 4});
         for (const auto& [name, value] : state) vars->SetItemCount(TString(name.c_str()), value);
         vars->SavePersistent();
         vars->SaveItems();
       }},
      {"the first garden on the map", [&] { return screenShown("dialogs/map.lua", 1); },
       [] { return TPoint(170, 560); }, nullptr},
      {"the panel's play", [&] { return screenShown("dialogs/map_panel.lua", 1); },
       [&] { return centreOf("play"); }, nullptr},
      {"the quest button", [&] { return phase() == cGameWindow::kShop; },
       [&] { return centreOf("new_quest"); },
       [] {
         // The fifth quest's buds, as many as the shipped line asks for.
         const int ask = FirstGardenAsk("cornflower_bud_1");
         EXPECT_GT(ask, 0) << "the first garden's line asks for no cornflower buds";
         cContextManager* vars = cContextManager::GetInstance();
         for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{
                  {"lvl_gates", 5}, {"cornflower_bud_1", ask}, {"bud_collected", ask}, {"money", 300}})
           vars->SetItemCount(TString(name), value);
       }},
      {"hand in the fifth quest", [&] { return boardOffers("complete_quest"); },
       [&] { return centreOf("complete_quest"); }, nullptr},
      {"its rewards", [&] { return boardOffers("next_quest"); }, [&] { return centreOf("next_quest"); },
       nullptr},
      {"accept the gates quest", [&] { return gatesOpen() && boardOffers("accept_quest"); },
       [&] { return centreOf("accept_quest"); }, nullptr},
      {"hand it in at once", [&] { return boardOffers("complete_quest"); },
       [&] { return centreOf("complete_quest"); }, nullptr},
      {"its rewards", [&] { return boardOffers("next_quest"); }, [&] { return centreOf("next_quest"); },
       nullptr},
      // The medal of the finished garden comes once the board has gone: it
      // is answered first.
      {"the open gates",
       [&] {
         cTrophyManager* trophies = cTrophyManager::GetInstance();
         const bool medalComing = trophies && (trophies->EffectRunning() || !trophies->GetQueue().empty());
         return count("g1_q6_state") >= 3 && !boardOffers("close_mirror") && gatesOpen() && !medalComing;
       },
       [&] { return kGates; }, nullptr},
      {"the panel's play again", [&] { return screenShown("dialogs/map_panel.lua", 2); },
       [&] { return centreOf("play"); }, nullptr},
      {"the open gates of the finished garden", [&] { return gatesOpen(); }, [&] { return kGates; }, nullptr},
      {"back on the map", [&] { return screenShown("dialogs/map_panel.lua", 3); },
       [] { return TPoint(-1, -1); }, nullptr},
  };
  std::size_t next = 0;
  int rest = -1, medalWaits = 0;
  TPoint aim(-1, -1);
  uint64_t readyAt = 0;
  const int status = Run(
      [&] {
        extraMs_ = 50;
        if (hands.Failures() != 0 || next >= steps.size()) return false;
        if (rest >= 0) {
          // The pointer rests on the spot while the game's updates find
          // what lies under it; then the one press.
          if (--rest > 0) return true;
          rest = -1;
          hands.Press(aim);
          ++next;
          return true;
        }
        // A medal won on the way is answered with its OK, as a player would.
        TWindowManager* wm = TWindowManager::GetInstance();
        TWindow* top = wm ? wm->GetTopModal() : nullptr;
        TWindow* medalOk = top ? top->FindChild(TString("medal_ok"), -1) : nullptr;
        const Step& step = steps[next];
        if (medalOk || !step.ready()) {
          if (medalOk && ++medalWaits % 40 == 0) {
            const TRect r = medalOk->GetScreenRect();
            aim = TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            hands.MoveVia(TPoint(aim.x - 4, aim.y - 4), aim);
            hands.Press(aim);
          }
          readyAt = 0;
          return true;
        }
        // Ready for a moment of the game's clock: whatever came in settles.
        if (readyAt == 0) readyAt = clock_.GetMilliseconds();
        if (clock_.GetMilliseconds() < readyAt + 400) return true;
        readyAt = 0;
        if (step.before) step.before();
        aim = step.where();
        if (aim.x < 0) {
          ++next;
          return next < steps.size();
        }
        hands.MoveVia(TPoint(aim.x - 4, aim.y - 4), aim);
        rest = 20;
        return true;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(next, steps.size()) << "stopped before " << (next < steps.size() ? steps[next].what : "the end")
                                << "\n"
                                << LogText();
  EXPECT_EQ(hands.Failures(), 0) << WholeFile(capture_ / "xdotool.err");
  std::vector<std::string> errors;
  std::istringstream lines(LogText());
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("error") != std::string::npos) errors.push_back(line);
  }
  EXPECT_EQ(errors, std::vector<std::string>());
}

}  // namespace
