// Where a garden thing shows on the screen (tests/support/garden/
// drawn_place.h), against the pixels the OpenGL device draws: the first
// garden mid-day on a hidden window, with its flowers, their buds and drops,
// eight pests from the factory (two behind eyes) and the hint arrows of the
// tutorial. At several moments of the day, as the pests walk over the beds
// and each other, every pest, ripe bud, stem and water drop is drawn twice
// with its texture's colours turned white and then black (its alpha kept,
// other sprites of that texture left out of both frames): the screen shows
// the thing at a pixel by how far the two frames differ there, and the
// place read from the game's drawing state must show the thing where that
// is at least half and nowhere else, but for the picture's outline (the
// device filters the texture there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/drawn_place.h"
#include "tests/support/garden/garden_frame_scene.h"

namespace {

using thornmere_test::DrawnPlace;
using thornmere_test::DrawnScene;

class DrawnPlaceOnScreen : public thornmere_test::GardenFrameScene {
 protected:
  static constexpr TRect kScreen{0, 0, 1024, 768};

  // A frame as the window manager draws it (the garden's dialog, then the
  // overlays with the hint's arrows), clipped to the area, and the area of
  // the screen then.
  static rtest::Image Frame(const TRect& area = kScreen) {
    TRenderer* r = TRenderer::GetInstance();
    rtest::Image shot;
    if (!r->BeginDraw(false)) return shot;
    r->PushClipRect(area);
    TWindowManager* windows = TWindowManager::GetInstance();
    if (TWindow* top = windows->GetTopModal()) top->DrawTree(0);
    for (TWindow* overlay : windows->GetOverlays()) overlay->DrawTree(0);
    r->PopClipRect();
    shot = rtest::ReadBackBuffer(r->GetDisplayHandler(), area);
    r->EndDraw(true);
    return shot;
  }

  // Every colour of the texture set to white or black, its alpha kept.
  static bool Paint(TTexture& texture, const std::vector<uint32_t>& original, bool white) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    const TTextureData* data = texture.GetTextureData();
    if (!data || !texture.Lock(&pixels, &pitch)) return false;
    const int w = static_cast<int>(data->surfaceWidth), h = static_cast<int>(data->surfaceHeight);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t was = original[static_cast<std::size_t>(y) * w + x];
        pixels[y * pitch + x] = (was & 0xFF000000u) | (white ? 0x00FFFFFFu : 0u);
      }
    texture.Unlock();
    return true;
  }
  static std::vector<uint32_t> PixelsOf(TTexture& texture) {
    std::vector<uint32_t> copy;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    const TTextureData* data = texture.GetTextureData();
    if (!data || !texture.Lock(&pixels, &pitch)) return copy;
    const int w = static_cast<int>(data->surfaceWidth), h = static_cast<int>(data->surfaceHeight);
    for (int y = 0; y < h; ++y) copy.insert(copy.end(), pixels + y * pitch, pixels + y * pitch + w);
    texture.Unlock();
    return copy;
  }
  static void Restore(TTexture& texture, const std::vector<uint32_t>& original) {
    uint32_t* pixels = nullptr;
    int pitch = 0;
    const TTextureData* data = texture.GetTextureData();
    if (!data || !texture.Lock(&pixels, &pitch)) return;
    const int w = static_cast<int>(data->surfaceWidth), h = static_cast<int>(data->surfaceHeight);
    for (int y = 0; y < h; ++y)
      std::copy(original.begin() + static_cast<std::ptrdiff_t>(y) * w,
                original.begin() + static_cast<std::ptrdiff_t>(y + 1) * w, pixels + y * pitch);
    texture.Unlock();
  }

  // The visible sprites of the world's layers (or of the one named) that
  // draw the texture (any, for none), but the one given.
  static std::vector<TSprite*> Sharing(const TTexture* texture, const TSprite* but,
                                       const char* layer = nullptr) {
    std::vector<TSprite*> found;
    std::vector<TSprite*> walk;
    for (const char* name : {"pre-terrain", "back", "terrain", "buildings", "objects", "night", "effect_upg",
                             "effect", "interface", "interface_post_draw"})
      if (auto holder = cWorld::GetInstance()->GetHolder(TString(name));
          holder && (!layer || name == std::string(layer)))
        for (const auto& s : holder->GetSprites()) walk.push_back(s.get());
    while (!walk.empty()) {
      TSprite* s = walk.back();
      walk.pop_back();
      if (s != but && s->IsVisible() && (!texture || s->GetTexture().get() == texture)) found.push_back(s);
      for (const auto& c : s->GetChildren()) walk.push_back(c.get());
    }
    return found;
  }

  // How far the two frames differ at each pixel, 0 to 255.
  static std::vector<int> Difference(const rtest::Image& a, const rtest::Image& b) {
    std::vector<int> d(a.px.size(), 0);
    for (std::size_t i = 0; i < a.px.size() && i < b.px.size(); ++i)
      for (int shift : {0, 8, 16})
        d[i] = std::max(d[i], std::abs(static_cast<int>((a.px[i] >> shift) & 0xFF) -
                                       static_cast<int>((b.px[i] >> shift) & 0xFF)));
    return d;
  }

  // Whether a pixel lies on the outline of the place's opaque part (within
  // a pixel of one that differs from it in being opaque).
  static bool OnOutline(const DrawnPlace& place, int x, int y) {
    const bool opaque = place.Opaque(TPoint(x, y));
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (place.Opaque(TPoint(x + dx, y + dy)) != opaque) return true;
    return false;
  }
};

TEST_F(DrawnPlaceOnScreen, ThingsShowWhereTheDeviceDrawsThemAndNotWhereOthersAreDrawnOverThem) {
  ASSERT_EQ(BuildGarden(), "");
  int pestsSeen = 0, mirrored = 0, eyes = 0, buds = 0, drops = 0, stems = 0, partlyHidden = 0;
  for (int moment = 0; moment < 4; ++moment) {
    if (moment > 0)
      for (int i = 0; i < 60; ++i) Step();
    // Two pests turned to walk left, as the game turns them (their body
    // mirrored).
    for (std::size_t i : {0u, 4u})
      if (auto* walker = dynamic_cast<cWalkingPest*>(pests[i].get())) walker->GetBody()->SetHFlip();
    Frame();  // the sprites write their drawing parameters
    // At most two of each kind a moment: those turned (mirrored) and those
    // partly hidden first.
    struct Candidate {
      const cGameObject* thing;
      std::string kind;
      int rank;
    };
    std::vector<Candidate> candidates;
    std::vector<const cGameObject*> things;
    for (cGameObject* o : Objects()->GetObjects()) things.push_back(o);
    for (const auto& pest : pests) things.push_back(pest.get());
    const DrawnScene now;
    for (const cGameObject* thing : things) {
      const auto* pest = dynamic_cast<const cWalkingPest*>(thing);
      const auto* flower = dynamic_cast<const cPlantedFlower*>(thing);
      if (!pest && !flower && !dynamic_cast<const cBudProduct*>(thing)) continue;
      const std::vector<const TSprite*> picture = thornmere_test::PictureOf(*thing);
      if (picture.size() != 1 || !picture.front()->GetTexture()) continue;
      const DrawnPlace place = now.Place(picture);
      if (place.shown < 30) continue;
      const std::string kind = pest     ? (picture.front() == pest->GetBody().get() ? "pest" : "eyes")
                               : flower ? (flower->IsRequestingWater() ? "drop" : "stem")
                                        : "bud";
      const bool turned = (picture.front()->GetDrawSpec().flags & TDrawSpec::kMirrorX) != 0;
      if (std::none_of(candidates.begin(), candidates.end(),
                       [thing](const Candidate& c) { return c.thing == thing; }))
        candidates.push_back({thing, kind, (turned ? 2 : 0) + (place.shown < place.opaque ? 1 : 0)});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank > b.rank; });
    std::map<std::string, int> looked;
    for (const Candidate& candidate : candidates) {
      const cGameObject* thing = candidate.thing;
      const auto* pest = dynamic_cast<const cWalkingPest*>(thing);
      const auto* flower = dynamic_cast<const cPlantedFlower*>(thing);
      const bool bud = dynamic_cast<const cBudProduct*>(thing) != nullptr;
      if (looked[candidate.kind]++ >= 2) continue;
      const std::vector<const TSprite*> picture = thornmere_test::PictureOf(*thing);
      TSprite* sprite = const_cast<TSprite*>(picture.front());
      TTexture& texture = *sprite->GetTexture();
      std::vector<TSprite*> others = Sharing(&texture, sprite);
      for (TSprite* s : others) s->SetVisible(false);
      const DrawnPlace place = DrawnScene().Place(picture);
      if (place.shown >= 30) {
        SCOPED_TRACE(std::string(thing->GetClassName()) + " at moment " + std::to_string(moment));
        const std::vector<uint32_t> original = PixelsOf(texture);
        ASSERT_FALSE(original.empty());
        // The night's shade is left out of the two frames: it darkens
        // what lies beneath without hiding it.
        std::vector<TSprite*> night = Sharing(nullptr, nullptr, "night");
        for (TSprite* s : night) s->SetVisible(false);
        // The picture's box and a margin: outside it the texture is clear.
        const TRect area(std::max(0, place.box.left - 4), std::max(0, place.box.top - 4),
                         std::min(1024, place.box.right + 4), std::min(768, place.box.bottom + 4));
        ASSERT_TRUE(Paint(texture, original, true));
        const rtest::Image white = Frame(area);
        ASSERT_TRUE(Paint(texture, original, false));
        const rtest::Image black = Frame(area);
        Restore(texture, original);
        for (TSprite* s : night) s->SetVisible(true);
        const std::vector<int> shows = Difference(white, black);
        int wrong = 0, counted = 0;
        std::string first;
        auto at = [&area](int x, int y) {
          return static_cast<std::size_t>(y - area.top) * static_cast<std::size_t>(area.Width()) +
                 static_cast<std::size_t>(x - area.left);
        };
        for (int y = area.top; y < area.bottom; ++y)
          for (int x = area.left; x < area.right; ++x) {
            const bool onScreen = shows[at(x, y)] >= 128;
            const bool said = place.Shows(TPoint(x, y));
            if (!onScreen && !said) continue;
            ++counted;
            if (onScreen == said || OnOutline(place, x, y)) continue;
            if (wrong++ == 0)
              first = std::to_string(x) + "," + std::to_string(y) + (said ? " said to show" : " shows");
          }
        EXPECT_LE(wrong * 50, counted) << wrong << " of " << counted << " pixels, first at " << first;
        EXPECT_TRUE(place.Shows(place.press));
        EXPECT_GE(shows[at(place.press.x, place.press.y)], 128);
        mirrored += (picture.front()->GetDrawSpec().flags & TDrawSpec::kMirrorX) != 0;
        if (pest) {
          ++pestsSeen;
          if (picture.front() != pest->GetBody().get()) ++eyes;
        }
        if (flower) ++(flower->IsRequestingWater() ? drops : stems);
        if (bud) ++buds;
        if (place.shown < place.opaque) ++partlyHidden;
      }
      for (TSprite* s : others) s->SetVisible(true);
    }
  }
  std::printf(
      "looked at: %d pests (%d behind eyes), %d buds, %d stems, %d drops; %d turned, %d partly hidden\n",
      pestsSeen, eyes, buds, stems, drops, mirrored, partlyHidden);
  // What was looked at: pests, some behind their eyes, ripe buds, stems and
  // drops, and things with something drawn over a part of them.
  EXPECT_GE(pestsSeen, 4);
  EXPECT_GE(mirrored, 1);
  EXPECT_GE(eyes, 1);
  EXPECT_GE(buds, 1);
  EXPECT_GE(stems, 1);
  EXPECT_GE(drops, 1);
  EXPECT_GE(partlyHidden, 3);
}

}  // namespace

namespace {

// A window over the garden hides what lies beneath its rectangle, a text's
// window does not (its letters leave most of it clear): a panel over the
// stems of the upper row's left beds, a line of text over the right ones.
TEST_F(DrawnPlaceOnScreen, APanelOverTheGardenHidesWhatLiesBeneathAndATextDoesNot) {
  // (A picture's window takes its picture's size.)
  const TRect panel(80, 240, 480, 390), text(480, 240, 1024, 390);
  ASSERT_EQ(BuildGarden("",
                        "Bitmap { name = 'panel', x = 80, y = 240, image = 'dialogs/art/card_400x150.png' }, "
                        "Text { name = 'line', x = 480, y = 240, w = 544, h = 150, label = 'A line' },"),
            "");
  Frame();
  const DrawnScene scene;
  int underPanel = 0, underText = 0;
  for (const auto& bed : screen->GetBeds()) {
    const auto* flower = dynamic_cast<const cPlantedFlower*>(bed->GetCurrentPlant());
    if (!flower || flower->IsRequestingWater()) continue;
    const DrawnPlace place = scene.Place(*flower);
    ASSERT_GT(place.opaque, 0);
    auto inside = [&place](const TRect& r) {
      return place.box.left >= r.left && place.box.right <= r.right && place.box.top >= r.top &&
             place.box.bottom <= r.bottom;
    };
    if (inside(panel)) {
      ++underPanel;
      EXPECT_EQ(place.shown, 0) << "a stem under the panel";
    } else if (inside(text)) {
      ++underText;
      EXPECT_GT(place.shown * 2, place.opaque) << "a stem under the text";
    }
  }
  EXPECT_GE(underPanel, 1);
  EXPECT_GE(underText, 1);
}

}  // namespace
