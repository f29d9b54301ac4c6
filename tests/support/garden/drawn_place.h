// Where a garden thing's picture is on the screen, read from what the game
// draws: the sprites it shows now (a flower's water drop while it asks for
// water, else its stem; a bud's, the water plant's drop's and a tool
// plant's bud's picture; a pest's body, or its decoy eyes while it hides
// behind them; a building's pictures; a picture button's), their textures'
// opaque pixels placed by the drawing parameters they were last drawn with,
// and everything the garden screen draws after them: the later sprites of
// the world's layers, the screen's windows and its post-draw layer, a
// dialog over the garden and the hint overlay with its arrows, and the
// raised windows (the tips beside the pointer) drawn when the engine draws
// them: over their screen, and over the arrows for the screen on top.
//
//   thornmere_test::DrawnScene scene;              // the screen as drawn now
//   thornmere_test::DrawnPlace drop = scene.Place(*flower);
//   if (drop.Found()) Press(drop.press);          // the middle of what shows
//
// A picture is opaque at a pixel where its texel's alpha times the alpha it
// is drawn with is at least half, and shows there while at least half of
// it comes through what is drawn later: each later picture in the normal or
// the opaque blend lets through one minus its alpha there (an additive glow
// or a particle effect takes nothing away); a window over the garden hides
// its rectangle, but for the picture buttons and pictures that draw a
// sprite of their own (their pixels count) and a text's window (its
// letters leave most of it clear). The game's own cursor is not
// counted, nor the night's shade (it darkens the garden, and a person still
// sees what lies beneath).
// Texture pixels are read once per texture (a lock of its surface).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/drawspec.h"
#include "engine/core/rect.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/animated_texture.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/button_visual.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/walking_pest.h"
#include "game/plants/buds/flower_bud.h"
#include "game/plants/buds/tool_buds.h"
#include "game/plants/buds/water_bud.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/plants/buildings/fountain.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/buildings/magic_potion.h"
#include "game/plants/buildings/water_barrel.h"
#include "game/plants/flower/planted_flower.h"
#include "game/plants/seedbed/seedbed.h"

namespace thornmere_test {

// Where a picture is drawn and where it shows.
struct DrawnPlace {
  // The screen rectangle of its opaque pixels (empty when none is drawn).
  TRect box;
  // A point to press it: of its pixels that show, the one nearest their
  // middle; (-1, -1) when none shows.
  TPoint press{-1, -1};
  // How many of its pixels are opaque, and how many of those show.
  int opaque = 0, shown = 0;

  bool Found() const { return press.x >= 0; }
  // Whether the picture shows at the screen point.
  bool Shows(const TPoint& p) const { return At(p) == kShows; }
  // Whether the picture is drawn opaque at the screen point (shown or not).
  bool Opaque(const TPoint& p) const { return At(p) != kNone; }

 private:
  friend class DrawnScene;
  enum : uint8_t { kNone = 0, kHidden = 1, kShows = 2 };
  uint8_t At(const TPoint& p) const {
    if (p.x < box.left || p.y < box.top || p.x >= box.right || p.y >= box.bottom) return kNone;
    return mask_[static_cast<std::size_t>((p.y - box.top) * box.Width() + (p.x - box.left))];
  }
  std::vector<uint8_t> mask_;  // over box, row by row
};

// The sprites of an object's picture as it shows now (hidden ones are
// left out by the scene); empty for a kind it does not know.
inline std::vector<const TSprite*> PictureOf(const cGameObject& object) {
  std::vector<const TSprite*> sprites;
  auto add = [&sprites](const auto& sprite) {
    if (sprite) sprites.push_back(sprite.get());
  };
  // A sprite with the sprites drawn as its parts (its children, theirs...).
  auto addTree = [&sprites](const auto& sprite) {
    std::vector<const TSprite*> walk;
    if (sprite) walk.push_back(sprite.get());
    while (!walk.empty()) {
      const TSprite* s = walk.back();
      walk.pop_back();
      sprites.push_back(s);
      for (const auto& child : s->GetChildren())
        if (child) walk.push_back(child.get());
    }
  };
  if (const auto* flower = dynamic_cast<const cPlantedFlower*>(&object)) {
    // A flower that asks for water shows its drop; otherwise its stem.
    if (flower->IsRequestingWater())
      add(flower->GetWaterBar());
    else
      add(flower->GetStem());
  } else if (const auto* bud = dynamic_cast<const cBudProduct*>(&object)) {
    add(bud->GetMainSprite());
  } else if (const auto* drop = dynamic_cast<const cBudWater*>(&object)) {
    add(drop->GetMainSprite());
  } else if (const auto* toolBud = dynamic_cast<const aToolBud*>(&object)) {
    add(toolBud->GetMainSprite());
  } else if (const auto* pest = dynamic_cast<const cWalkingPest*>(&object)) {
    // A pest hiding behind decoy eyes shows the eyes.
    const auto& body = pest->GetBody();
    if (body && body->IsVisible() && body->GetAlpha() >= 0.5f)
      add(body);
    else if (const cBeetleFake* eyes = pest->GetEyes())
      add(eyes->GetEyes());
  } else if (const auto* decoy = dynamic_cast<const cBeetleFake*>(&object)) {
    add(decoy->GetEyes());
  } else if (const auto* gates = dynamic_cast<const cGardenGatesBuilding*>(&object)) {
    addTree(gates->GetDoor());
  } else if (const auto* fountain = dynamic_cast<const cGardenFountain*>(&object)) {
    add(fountain->GetBody());
    add(fountain->GetWaterSprite());
    add(fountain->GetSprinkler());
  } else if (const auto* barrel = dynamic_cast<const cGardenWaterBarrel*>(&object)) {
    add(barrel->GetBody());
  } else if (const auto* storage = dynamic_cast<const cFlowerStorageBuilding*>(&object)) {
    add(storage->GetBuilding());
  } else if (const auto* magic = dynamic_cast<const cGardenMagicObject*>(&object)) {
    add(magic->GetBody());
    add(magic->GetContainer());
  } else if (const auto* potion = dynamic_cast<const cMagicPotion*>(&object)) {
    add(potion->GetNormal());
    add(potion->GetOver());
    add(potion->GetPushed());
  } else if (const auto* button = dynamic_cast<const cButtonVisual*>(&object)) {
    add(button->GetSprite());
  } else if (const auto* bed = dynamic_cast<const cSeedbed*>(&object)) {
    add(bed->GetBedSprite());
  }
  return sprites;
}

// What the garden screen draws, in drawing order, as it stands now.
class DrawnScene {
 public:
  DrawnScene() {
    cGameWindow* garden = FindGarden();
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* modal = garden ? garden->GetModalParent() : nullptr;
    if (modal) AddWindow(*modal, garden, ScreenOf(*modal));
    // A dialog over the garden (the garden's raised windows, its tips, stay
    // under it), then the overlays (the hint's panel and arrows), and over
    // the arrows the raised windows of the screen on top.
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    if (top && top != modal && top->IsShown()) {
      AddRaised(garden);
      AddWindow(*top, garden, ScreenOf(*top));
    }
    if (wm)
      for (TWindow* overlay : wm->GetOverlays())
        if (overlay && overlay->IsShown()) {
          AddWindow(*overlay, garden, ScreenOf(*overlay));
          if (auto* hints = dynamic_cast<cWndOverlay*>(overlay); hints && !hints->IsCovered())
            for (const auto& [name, arrow] : hints->GetArrows()) AddSprite(*arrow, TDrawSpec());
        }
    AddRaised(garden);
  }

  // Where the object's picture is drawn and shows, counting only the part
  // inside `within` (the whole screen unless told).
  DrawnPlace Place(const cGameObject& object, const TRect& within = kScreen) const {
    return Place(PictureOf(object), within);
  }
  // The same for a picture of the given sprites.
  DrawnPlace Place(const std::vector<const TSprite*>& picture, const TRect& within = kScreen) const {
    DrawnPlace place;
    std::vector<std::size_t> own;
    TRect box(kScreen.right, kScreen.bottom, kScreen.left, kScreen.top);
    for (std::size_t i = 0; i < quads_.size(); ++i)
      if (std::find(picture.begin(), picture.end(), quads_[i].sprite) != picture.end()) {
        own.push_back(i);
        box.Union(box, quads_[i].box);
      }
    box = Clip(box, within);
    if (own.empty() || box.Width() <= 0 || box.Height() <= 0) return place;
    // What is drawn after the picture's first quad over its box.
    std::vector<std::size_t> later;
    for (std::size_t i = own.front() + 1; i < quads_.size(); ++i)
      if (quads_[i].hides && Meet(quads_[i].box, box) && std::find(own.begin(), own.end(), i) == own.end())
        later.push_back(i);
    std::vector<const Cover*> windows;
    for (const Cover& c : covers_)
      if (c.after > own.front() && Meet(c.rect, box)) windows.push_back(&c);
    const int w = static_cast<int>(box.Width()), h = static_cast<int>(box.Height());
    std::vector<uint8_t> mask(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), DrawnPlace::kNone);
    TRect opaqueBox(box.right, box.bottom, box.left, box.top);
    double sumX = 0.0, sumY = 0.0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        // The last of the picture's own quads drawn opaque here, and how
        // much of it what is drawn later lets through.
        std::size_t mine = 0;
        float seen = 0.0f;
        for (std::size_t k = own.size(); k-- > 0;)
          if (const float a = quads_[own[k]].AlphaAt(x, y); a >= 0.5f) {
            seen = a;
            mine = own[k];
            break;
          }
        if (seen < 0.5f) continue;
        ++place.opaque;
        opaqueBox.Union(opaqueBox, TRect(x, y, x + 1, y + 1));
        for (std::size_t i : later)
          if (i > mine && seen >= 0.5f) seen *= 1.0f - quads_[i].AlphaAt(x, y);
        for (const Cover* c : windows)
          if (c->after > mine && x >= c->rect.left && x < c->rect.right && y >= c->rect.top &&
              y < c->rect.bottom)
            seen = 0.0f;
        uint8_t& m = mask[static_cast<std::size_t>((y - box.top) * w + (x - box.left))];
        m = seen >= 0.5f ? DrawnPlace::kShows : DrawnPlace::kHidden;
        if (m != DrawnPlace::kShows) continue;
        ++place.shown;
        sumX += x + 0.5, sumY += y + 0.5;
      }
    if (place.opaque == 0) return place;
    // The mask kept over the opaque pixels' box.
    place.box = opaqueBox;
    const int kept = static_cast<int>(opaqueBox.Width());
    place.mask_.assign(static_cast<std::size_t>(kept) * static_cast<std::size_t>(opaqueBox.Height()),
                       DrawnPlace::kNone);
    for (int y = opaqueBox.top; y < opaqueBox.bottom; ++y)
      for (int x = opaqueBox.left; x < opaqueBox.right; ++x)
        place.mask_[static_cast<std::size_t>((y - opaqueBox.top) * kept + (x - opaqueBox.left))] =
            mask[static_cast<std::size_t>((y - box.top) * w + (x - box.left))];
    if (place.shown == 0) return place;
    const double mx = sumX / place.shown, my = sumY / place.shown;
    double best = -1.0;
    for (int y = opaqueBox.top; y < opaqueBox.bottom; ++y)
      for (int x = opaqueBox.left; x < opaqueBox.right; ++x) {
        if (!place.Shows(TPoint(x, y))) continue;
        const double d = (x + 0.5 - mx) * (x + 0.5 - mx) + (y + 0.5 - my) * (y + 0.5 - my);
        if (best < 0.0 || d < best) best = d, place.press = TPoint(x, y);
      }
    return place;
  }

  // The sprites drawn opaque at the screen point, the last drawn first.
  std::vector<const TSprite*> DrawnAt(const TPoint& p) const {
    std::vector<const TSprite*> at;
    for (std::size_t i = quads_.size(); i-- > 0;)
      if (quads_[i].AlphaAt(p.x, p.y) >= 0.5f) at.push_back(quads_[i].sprite);
    return at;
  }

  // Whether the sprite is drawn in the scene (it and its parents visible,
  // with a texture).
  bool Drawn(const TSprite& sprite) const {
    return std::any_of(quads_.begin(), quads_.end(),
                       [&sprite](const Quad& q) { return q.sprite == &sprite; });
  }

  // Where the sprite's own texture is first drawn in the scene's order
  // (later is drawn over earlier), -1 when it is not drawn; and the screen
  // rectangle its texture's part (an animation's frame, clear pixels and
  // all) is drawn over, empty when it is not drawn.
  int Order(const TSprite& sprite) const {
    for (std::size_t i = 0; i < quads_.size(); ++i)
      if (quads_[i].sprite == &sprite) return static_cast<int>(i);
    return -1;
  }
  TRect FrameBox(const TSprite& sprite) const {
    const int i = Order(sprite);
    return i < 0 ? TRect() : quads_[static_cast<std::size_t>(i)].box;
  }

  static constexpr TRect kScreen{0, 0, cWorld::kScreenWidth, cWorld::kScreenHeight};

 private:
  // The alpha of a texture's pixels, read once per texture.
  struct TexelAlpha {
    std::weak_ptr<TTexture> texture;
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
    int At(int x, int y) const {
      return x < 0 || y < 0 || x >= width || y >= height
                 ? 0
                 : alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)];
    }
  };
  static const TexelAlpha* AlphaOf(TTexture& texture) {
    static std::map<const TTexture*, TexelAlpha> cache;
    TexelAlpha& entry = cache[&texture];
    std::shared_ptr<TTexture> held = entry.texture.lock();
    if (held.get() == &texture) return &entry;
    entry = TexelAlpha();
    entry.texture = texture.SharedTexture();
    const TTextureData* data = texture.GetTextureData();
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!data || !texture.Lock(&pixels, &pitch)) return &entry;
    entry.width = static_cast<int>(data->surfaceWidth);
    entry.height = static_cast<int>(data->surfaceHeight);
    entry.alpha.resize(static_cast<std::size_t>(entry.width) * static_cast<std::size_t>(entry.height));
    for (int y = 0; y < entry.height; ++y)
      for (int x = 0; x < entry.width; ++x)
        entry.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(entry.width) +
                    static_cast<std::size_t>(x)] = static_cast<uint8_t>(pixels[y * pitch + x] >> 24);
    texture.Unlock();
    return &entry;
  }

  // One texture drawn: the part of it, where, and how.
  struct Quad {
    const TSprite* sprite = nullptr;
    TTexture* texture = nullptr;
    // The texture's alpha, read when first asked for.
    mutable const TexelAlpha* texels = nullptr;
    TRect source;
    TVec2 origin;  // the part's top-left corner before the transform
    float inverse[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    TVec2 move;
    bool mirrorX = false, mirrorY = false;
    float alpha = 1.0f;
    bool hides = false;
    TRect box;

    // The alpha the texture is drawn with at the screen pixel (x, y), 0 to 1.
    float AlphaAt(int x, int y) const {
      if (x < box.left || y < box.top || x >= box.right || y >= box.bottom) return 0.0f;
      if (!texels) texels = AlphaOf(*texture);
      const float sx = static_cast<float>(x) + 0.5f - move.x, sy = static_cast<float>(y) + 0.5f - move.y;
      const float lx = sx * inverse[0] + sy * inverse[2] - origin.x,
                  ly = sx * inverse[1] + sy * inverse[3] - origin.y;
      const float w = static_cast<float>(source.Width()), h = static_cast<float>(source.Height());
      if (!(lx >= 0.0f && ly >= 0.0f && lx < w && ly < h)) return 0.0f;
      const int sw = static_cast<int>(source.Width()), sh = static_cast<int>(source.Height());
      const int u = static_cast<int>(mirrorX ? w - lx : lx), v = static_cast<int>(mirrorY ? h - ly : ly);
      return static_cast<float>(
                 texels->At(source.left + std::min(u, sw - 1), source.top + std::min(v, sh - 1))) *
             alpha / 255.0f;
    }
  };
  // A window over the garden drawn after the quads up to `after`.
  struct Cover {
    TRect rect;
    std::size_t after;
  };

  static cGameWindow* FindGarden() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    TWindow* found = root ? root->FindChild(TString("GameWindow"), -1) : nullptr;
    return found && found->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(found) : nullptr;
  }
  static TRect ScreenOf(const TWindow& w) { return w.GetScreenRect(); }
  static TRect Clip(const TRect& a, const TRect& b) {
    return TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom));
  }
  static bool Meet(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
  static TDrawSpec At(const TRect& screen) {
    return TDrawSpec(TVec2(static_cast<float>(screen.left), static_cast<float>(screen.top)));
  }

  // A window and what it draws, as the window tree draws it: its own
  // drawing, its children back to front, then its post-drawing; clip: the
  // window's rectangle on the screen within its parents'.
  void AddWindow(TWindow& window, const cGameWindow* garden, const TRect& clip) {
    if (&window == garden) {
      AddLayers({"pre-terrain", "back", "terrain", "buildings", "objects"});
      // The night darkens what lies beneath; a person still sees it.
      AddLayers({"night"}, false);
      AddLayers({"effect_upg", "effect", "interface"});
    } else if (auto* button = dynamic_cast<cButtonVisual*>(&window)) {
      if (button->GetHolderName().IsEmpty() && button->GetSprite())
        AddSprite(*button->GetSprite(), At(ScreenOf(window)));
    } else if (auto* picture = dynamic_cast<cBitmapVisual*>(&window)) {
      if (picture->GetHolderName().IsEmpty() && picture->GetSprite())
        AddSprite(*picture->GetSprite(), At(ScreenOf(window)));
    } else if (Leaf(window) && !Container(window) && !window.CastToText() &&
               std::strcmp(window.ClassName(), "cWndFxSprite") != 0) {
      covers_.push_back({clip, quads_.size()});
    }
    const auto& children = window.GetChildren();
    for (std::size_t i = children.size(); i-- > 0;) {
      TWindow* child = children[i];
      if (!child || !child->IsVisible() || (child->GetFlags() & kWindowModal)) continue;
      const TRect screen = Clip(ScreenOf(*child), clip);
      if (screen.Width() <= 0 || screen.Height() <= 0) continue;
      // A raised window (a tip beside the pointer) is drawn once the rest
      // of its screen is (TWindowManager::DrawRaised).
      if ((child->GetFlags() & kWindowRaised) && gatherRaised_)
        raised_.push_back(child);
      else
        AddWindow(*child, garden, screen);
    }
    if (&window == garden) AddLayers({"interface_post_draw"});
  }
  // The raised windows met so far, each over what was drawn before it, on
  // the whole screen; a raised window inside one is drawn in place.
  void AddRaised(const cGameWindow* garden) {
    gatherRaised_ = false;
    for (TWindow* window : raised_) AddWindow(*window, garden, Clip(ScreenOf(*window), kScreen));
    raised_.clear();
    gatherRaised_ = true;
  }
  // A window that shows none of its children draws a picture or a text of
  // its own.
  static bool Leaf(const TWindow& window) {
    for (const TWindow* child : window.GetChildren())
      if (child && child->IsVisible()) return false;
    return true;
  }
  // A screen-sized window holds the others.
  static bool Container(const TWindow& window) {
    const TRect r = ScreenOf(window);
    return r.Width() >= kScreen.Width() && r.Height() >= kScreen.Height();
  }

  void AddLayers(std::initializer_list<const char*> names, bool hide = true) {
    cWorld* world = cWorld::GetInstance();
    if (!world) return;
    for (const char* name : names)
      if (std::shared_ptr<cSpriteHolder> holder = world->GetHolder(TString(name)))
        for (const auto& sprite : holder->GetSprites()) {
          const std::size_t first = quads_.size();
          AddSprite(*sprite, holder->GetDrawSpec());
          if (!hide)
            for (std::size_t i = first; i < quads_.size(); ++i) quads_[i].hides = false;
        }
  }

  // A sprite's tree as the sprite draws it: the children of negative
  // layers, its texture, then the other children.
  void AddSprite(const TSprite& sprite, const TDrawSpec& parent) {
    if (!sprite.IsVisible()) return;
    TDrawSpec spec;
    sprite.GetDrawSpec().Compose(spec, parent);
    const auto& children = sprite.GetChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i] && children[i]->GetLayer() < 0; ++i)
      AddSprite(*children[i], spec);
    AddQuad(sprite, spec);
    for (; i < children.size(); ++i)
      if (children[i]) AddSprite(*children[i], spec);
  }

  // The sprite's own texture as TTexture::Draw (and an animation's frame as
  // TAnimatedTexture::Draw) puts it on the screen. Only plain and animated
  // pictures count: text, particles and scrolling textures draw otherwise.
  void AddQuad(const TSprite& sprite, TDrawSpec spec) {
    TTexture* texture = sprite.GetTexture().get();
    if (!texture) return;
    const char* kind = sprite.GetClassName();
    if (std::strcmp(kind, "cSpriteExt") != 0 && std::strcmp(kind, "cAnimatedSpriteExt") != 0 &&
        std::strcmp(kind, "TSprite") != 0 && std::strcmp(kind, "TAnimatedSprite") != 0)
      return;
    const TTextureData* data = texture->GetTextureData();
    if (!data) return;
    if (auto* animated = dynamic_cast<TAnimatedTexture*>(texture)) {
      const auto* own = dynamic_cast<const TAnimatedSprite*>(&sprite);
      const int index = own ? own->GetCurrentFrame() : animated->GetCurrentFrame();
      const TAnimFrame* frame = animated->GetFrame(index);
      if (!frame) return;
      if (!(spec.flags & TDrawSpec::kAnchorOffset)) {
        spec.flags |= TDrawSpec::kAnchorOffset;
        spec.offset = animated->GetFrameOffset(index, spec.flags);
      }
      if (frame->HasTransform()) spec.transform = frame->Transform() * spec.transform;
      if (frame->w != 0) {
        const TRect part = frame->SourceRect();
        if (spec.flags & TDrawSpec::kSourceRect) {
          const TRect shifted(spec.sourceRect.left + frame->x, spec.sourceRect.top + frame->y,
                              spec.sourceRect.right + frame->x, spec.sourceRect.bottom + frame->y);
          spec.sourceRect = Clip(shifted, part);
        } else {
          spec.flags |= TDrawSpec::kSourceRect;
          spec.sourceRect = part;
        }
      }
      spec.alpha *= frame->alpha;
    }
    Quad q;
    q.sprite = &sprite;
    q.source = (spec.flags & TDrawSpec::kSourceRect) ? spec.sourceRect
                                                     : TRect(0, 0, static_cast<int32_t>(data->imageWidth),
                                                             static_cast<int32_t>(data->imageHeight));
    if (q.source.Width() <= 0 || q.source.Height() <= 0 || spec.alpha <= 0.0f) return;
    const float w = static_cast<float>(q.source.Width()), h = static_cast<float>(q.source.Height());
    q.origin = (spec.flags & TDrawSpec::kAnchorOffset) ? TVec2(-spec.offset.x, -spec.offset.y)
                                                       : TVec2(w * -0.5f, h * -0.5f);
    q.mirrorX = (spec.flags & TDrawSpec::kMirrorX) != 0;
    q.mirrorY = (spec.flags & TDrawSpec::kMirrorY) != 0;
    const TMat3& m = spec.transform;
    const float det = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
    if (std::fabs(det) < 1e-6f) return;
    q.inverse[0] = m.m[1][1] / det, q.inverse[1] = -m.m[0][1] / det;
    q.inverse[2] = -m.m[1][0] / det, q.inverse[3] = m.m[0][0] / det;
    q.move = TVec2(m.m[2][0], m.m[2][1]);
    q.alpha = std::min(1.0f, spec.alpha);
    q.hides = spec.blendMode == TDrawSpec::kInheritBlend || spec.blendMode == 0 || spec.blendMode == 1;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const TVec2& c :
         {q.origin, q.origin + TVec2(w, 0.0f), q.origin + TVec2(0.0f, h), q.origin + TVec2(w, h)}) {
      const TVec2 s = c * m;
      minX = std::min(minX, s.x), maxX = std::max(maxX, s.x), minY = std::min(minY, s.y),
      maxY = std::max(maxY, s.y);
    }
    q.box = Clip(TRect(static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
                       static_cast<int>(std::ceil(maxX)), static_cast<int>(std::ceil(maxY))),
                 kScreen);
    if (q.box.Width() <= 0 || q.box.Height() <= 0) return;
    q.texture = texture;
    quads_.push_back(q);
  }

  std::vector<Quad> quads_;
  std::vector<Cover> covers_;
  // The raised windows waiting for the end of their screen's drawing.
  std::vector<TWindow*> raised_;
  bool gatherRaised_ = true;
};

// Where the object's picture shows on the screen now.
inline DrawnPlace PlaceOf(const cGameObject& object) { return DrawnScene().Place(object); }

}  // namespace thornmere_test
