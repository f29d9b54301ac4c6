// The garden's effect content as the build lays it out in bin/assets: the
// five environments, the butterfly's and the poisoned cursors' animations,
// the two particle scripts, the fly-text font; no picture of a garden's
// scenery or buildings over a bed a player can use, and the scrolling
// pictures seamless.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/world/world.h"
#include "tests/game/garden/effects/effects_test_support.h"

namespace {

class EffectContent : public fxtest::EffectsTest {
 protected:
  // Runs the platform's tasks (the animation scripts) for the given time.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      time_.Advance(10);
      scope_.Platform()->GetTaskList().DoAll(0);
    }
  }
};

TEST_F(EffectContent, EveryGardensEnvironmentLoadsWhole) {
  struct Case {
    int world;
    std::size_t drops;
  } cases[] = {{1, 2}, {2, 0}, {3, 2}, {4, 0}, {5, 0}};
  for (const Case& c : cases) {
    const std::string before = LogText();
    cGardenEnvironment env(TString::Format("config/world%d/environment.ini", c.world));
    EXPECT_FALSE(env.GetSprites().empty() && env.GetScrollers().empty()) << c.world;
    EXPECT_EQ(env.GetDrops().size(), c.drops) << c.world;
    EXPECT_NE(env.GetSpriteByHandle("night"), nullptr) << c.world;
    for (const auto& s : env.GetSprites()) EXPECT_NE(s.sprite->GetTexture(), nullptr) << c.world;
    for (const auto& s : env.GetScrollers()) EXPECT_NE(s.scroller->GetTexture(), nullptr) << c.world;
    for (const auto& p : env.GetParticles())
      EXPECT_FALSE(p.particles->GetFileName().IsEmpty()) << c.world << ": its script loads";
    const std::string added = LogText().substr(before.size());
    EXPECT_EQ(added.find("missing"), std::string::npos) << c.world << ": " << added;
    EXPECT_EQ(added.find("no layer"), std::string::npos) << c.world << ": " << added;
  }
}

// World 3's drops fall for 0.9 s, and the smoke follows when they land.
TEST_F(EffectContent, FireGardenDropsFallThenSmoke) {
  cGardenEnvironment env("config/world3/environment.ini");
  ASSERT_EQ(env.GetDrops().size(), 2u);
  for (int i = 0; i < 600 && cFxParticle::GetActiveCount() == 0; ++i) env.Update(0.01f);
  ASSERT_EQ(cFxParticle::GetActiveCount(), 2u);
  std::vector<float> delays;
  cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) { delays.push_back(p.GetDelay()); });
  EXPECT_FLOAT_EQ(delays[0], 0.0f);
  EXPECT_NEAR(delays[1], 0.9f, 1e-5);
  float lowest = -1e9f;
  cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) {
    if (p.GetDelay() == 0.0f) {
      for (int k = 0; k < 50; ++k) cFxParticle::UpdateAll(0.01f);
      lowest = p.GetSprite()->GetPosition().y - p.GetBasePosition().y;
    }
  });
  EXPECT_GT(lowest, 10.0f) << "the drop has fallen half a second in";
}

// ---- what covers a bed -------------------------------------------------------------------

// A bed a player can use: its click outline (around the bed's point plus
// the layout's offset) and the outline of the tallest flower of each kind
// the garden grows, around the flower's point (its stem_off from the bed's).
struct SceneryBed {
  int number;
  TPoint at;
  cHitPolygon outline;
  std::vector<cHitPolygon> flowers;
};

std::vector<SceneryBed> GardenBeds(int garden) {
  cResourceManager* resources = cResourceManager::GetInstance();
  const cIniFile& layout = resources->GetIniFile(TString::Format("config/world%d/seedbed.ini", garden));
  const TPoint offset = ParsePoint(layout.GetValue("GRAPHICS", "off", "", ""), TPoint(0, 0));
  cHitPolygon outline;
  ReadHitPolygonSection(layout, "RECT", outline);
  std::vector<cHitPolygon> flowers;
  for (int kind = 1; kind <= 3; ++kind) {
    const TString name = TString::Format("config/world%d/plant_%d.ini", garden, kind);
    const cIniFile& plant = resources->GetIniFile(name);
    if (!plant.HasSection("STEM_LEVEL_3_RECT")) continue;  // a flower the garden does not grow
    cHitPolygon flower;
    ReadHitPolygonSection(plant, "STEM_LEVEL_3_RECT", flower);
    // The outline lies around the plant's object point, stem_off from the
    // bed's point.
    const TPoint stem = ParsePoint(plant.GetValue("GRAPHICS", "stem_off", "", ""), TPoint(0, 0));
    for (TPoint& p : flower.points) p = TPoint(p.x + stem.x, p.y + stem.y);
    flower.left += stem.x, flower.right += stem.x, flower.top += stem.y, flower.bottom += stem.y;
    flowers.push_back(flower);
  }
  std::vector<SceneryBed> beds;
  const int count = layout.GetValue("LAYOUT", "count", "", "0").ToInt();
  for (int i = 1; i <= count; ++i) {
    const TPoint at =
        ParsePoint(layout.GetValue("LAYOUT", TString::Format("position_%d", i), "", ""), TPoint());
    cHitPolygon moved = outline;
    for (TPoint& p : moved.points) p = TPoint(p.x + offset.x, p.y + offset.y);
    moved.left += offset.x, moved.right += offset.x, moved.top += offset.y, moved.bottom += offset.y;
    beds.push_back({i, at, moved, flowers});
  }
  return beds;
}

// A picture of the garden as it lies on the screen: the box it is drawn in
// and which of its pixels show (alpha above a trace).
struct SceneryPicture {
  std::string what;
  TRect box;
  // Null: the whole box shows (a scroller, a turning picture's circle).
  std::shared_ptr<rtest::Image> pixels;
  bool round = false;
  // Drawn over the flowers (a layer above "objects").
  bool overFlowers = false;

  bool Shows(int x, int y) const {
    if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
    if (round) {
      const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
      return std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= box.Width() / 2.0;
    }
    if (!pixels) return true;
    const int u = (x - box.left) * pixels->width / box.Width();
    const int v = (y - box.top) * pixels->height / box.Height();
    return (pixels->At(u, v) >> 24) > 16;
  }
};

std::shared_ptr<rtest::Image> SceneryPixels(const TString& name) {
  auto image = std::make_shared<rtest::Image>();
  // A texture's file name ends in "." when it was named without a type.
  std::string file = name.CStr();
  if (!file.empty() && file.back() == '.') file.pop_back();
  const std::string base = thornmere_test::BuildDir() + "/bin/assets/" + file;
  if (rtest::ReadPng(base + ".png", image.get()) || rtest::ReadPng(base, image.get())) return image;
  ADD_FAILURE() << "no picture " << base;
  return nullptr;
}

// A picture of the name centred at the point, as big as its texture times
// the scale.
SceneryPicture CentredPicture(const std::string& what, const TString& name, TVec2 at, float scale) {
  SceneryPicture picture;
  picture.what = what;
  picture.pixels = SceneryPixels(name);
  if (!picture.pixels) return picture;
  const float w = picture.pixels->width * scale, h = picture.pixels->height * scale;
  picture.box =
      TRect(static_cast<int>(std::lround(at.x - w / 2)), static_cast<int>(std::lround(at.y - h / 2)),
            static_cast<int>(std::lround(at.x + w / 2)), static_cast<int>(std::lround(at.y + h / 2)));
  return picture;
}

bool OverFlowers(const TString& holder) {
  cWorld* world = cWorld::GetInstance();
  auto layer = world->GetHolder(holder);
  auto flowers = world->GetHolder(TString("objects"));
  return layer && flowers && layer->GetOrder() > flowers->GetOrder();
}

// The scenery of the garden's environment and its buildings' pictures at
// every level. A particle effect counts by the point it rises from.
std::vector<SceneryPicture> GardenPictures(int garden, const cGardenEnvironment& env) {
  std::vector<SceneryPicture> pictures;
  for (const auto& e : env.GetSprites()) {
    const TString name = e.sprite->GetTexture()->GetFileName();
    SceneryPicture p = CentredPicture(name.CStr(), name, e.sprite->GetPosition(), e.sprite->GetScale().x);
    if (e.spin != 0.0f) {
      // Turning, it sweeps the circle around its corners.
      const int r = static_cast<int>(std::ceil(std::hypot(p.box.Width(), p.box.Height()) / 2));
      const TPoint c((p.box.left + p.box.right) / 2, (p.box.top + p.box.bottom) / 2);
      p.box = TRect(c.x - r, c.y - r, c.x + r, c.y + r);
      p.round = true;
    }
    p.overFlowers = OverFlowers(e.holder);
    pictures.push_back(p);
  }
  for (const auto& e : env.GetScrollers()) {
    const TVec2 at = e.scroller->GetPosition();
    const TVec2 size = e.scroller->size;
    SceneryPicture p;
    p.what = std::string("scroller ") + e.scroller->GetTexture()->GetFileName().CStr();
    p.box = TRect(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.x + size.x),
                  static_cast<int>(at.y + size.y));
    p.overFlowers = OverFlowers(e.holder);
    pictures.push_back(p);
  }
  for (const auto& e : env.GetParticles()) {
    const TVec3 at = e.particles->particleOffset;
    SceneryPicture p;
    p.what = std::string("particles ") + e.particles->GetFileName().CStr();
    p.box = TRect(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.x) + 1,
                  static_cast<int>(at.y) + 1);
    p.overFlowers = OverFlowers(e.holder);
    pictures.push_back(p);
  }
  for (const auto& e : env.GetDrops()) {
    for (const TString& texture : {e.dropTexture, e.smokeTexture}) {
      SceneryPicture p = CentredPicture("drop " + std::string(texture.CStr()), texture, e.position, 1.0f);
      p.overFlowers = OverFlowers(e.holder);
      pictures.push_back(p);
    }
  }
  // The buildings: where each stands, and its picture at each level.
  struct Building {
    const char* ini;
    const char* placeSection;
    const char* pictureKey;
  };
  const Building buildings[] = {
      {"config/world%d/fountain.ini", "GRAPHICS", "tex_normal"},
      {"config/world%d/storage.ini", "GRAPHICS", "tex_normal"},
      {"config/world%d/magic_object.ini", "GRAPHICS", "tex_normal"},
      {"config/common/waterbarrel.ini", "GRAPHICS", "tex_normal"},
      {"config/world%d/gates.ini", "MAGIC_GATES", "tex_door"},
  };
  for (const Building& b : buildings) {
    const TString file = TString::Format(b.ini, garden);
    const cIniFile& ini = cResourceManager::GetInstance()->GetIniFile(file);
    const TPoint at = ParsePoint(ini.GetValue(b.placeSection, "position", "", ""), TPoint());
    for (const char* section : {"LEVEL_1", "LEVEL_2", "LEVEL_3", b.placeSection}) {
      const TString texture = ini.GetValue(section, b.pictureKey, "", "");
      if (texture.IsEmpty()) continue;
      pictures.push_back(CentredPicture(std::string(file.CStr()) + " " + texture.CStr(), texture,
                                        TVec2(static_cast<float>(at.x), static_cast<float>(at.y)), 1.0f));
    }
  }
  return pictures;
}

// The first pixel of the polygon (around the point) the picture shows, or
// (-1, -1).
TPoint SceneryOverlap(const SceneryPicture& picture, const cHitPolygon& polygon, TPoint at) {
  const TRect box = picture.box;
  for (int y = std::max(box.top, at.y + polygon.top); y <= std::min(box.bottom - 1, at.y + polygon.bottom);
       ++y)
    for (int x = std::max(box.left, at.x + polygon.left); x <= std::min(box.right - 1, at.x + polygon.right);
         ++x)
      if (picture.Shows(x, y) && HitPolygonContains(TPoint(x - at.x, y - at.y), polygon)) return TPoint(x, y);
  return TPoint(-1, -1);
}

// No picture of a garden lies over a bed's click outline (a bed under the
// scenery looks like no bed, yet the shovel digs it), and nothing drawn
// over the flowers hides the flower a bed grows.
TEST_F(EffectContent, NoPictureOfAGardenCoversABedOrItsFlower) {
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    cGardenEnvironment env(TString::Format("config/world%d/environment.ini", garden));
    const std::vector<SceneryBed> beds = GardenBeds(garden);
    ASSERT_EQ(beds.size(), 8u);
    ASSERT_FALSE(beds.front().flowers.empty());
    const std::vector<SceneryPicture> pictures = GardenPictures(garden, env);
    ASSERT_GT(pictures.size(), 10u);
    for (const SceneryPicture& picture : pictures) {
      ASSERT_GT(picture.box.Width(), 0) << picture.what;
      for (const SceneryBed& bed : beds) {
        const TPoint onBed = SceneryOverlap(picture, bed.outline, bed.at);
        EXPECT_LT(onBed.x, 0) << picture.what << " covers bed " << bed.number << " at (" << onBed.x << ", "
                              << onBed.y << ")";
        if (!picture.overFlowers) continue;
        for (const cHitPolygon& flower : bed.flowers) {
          const TPoint onFlower = SceneryOverlap(picture, flower, bed.at);
          EXPECT_LT(onFlower.x, 0) << picture.what << " is drawn over the flower of bed " << bed.number
                                   << " at (" << onFlower.x << ", " << onFlower.y << ")";
        }
      }
    }
  }
}

// A shadow on the ground belongs to what stands over it: every shadow
// picture of a garden's scenery has another picture of the scenery drawn
// over its middle (a later holder, or a higher layer of its own holder).
// The butterflies and the pests draw their shadows themselves; a shadow in
// the scenery alone is a dark oval with nothing above it.
TEST_F(EffectContent, NoShadowOfTheSceneryLiesAloneOnTheGround) {
  cWorld* world = cWorld::GetInstance();
  int shadows = 0;
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    cGardenEnvironment env(TString::Format("config/world%d/environment.ini", garden));
    const auto& sprites = env.GetSprites();
    // Where each sprite is drawn in the scenery: its holder's order, then its layer.
    auto order = [&](const cGardenEnvironment::EnvSprite& e) {
      auto holder = world->GetHolder(e.holder);
      return std::make_pair(holder ? holder->GetOrder() : -1, e.sprite->GetLayer());
    };
    auto isShadow = [](const cGardenEnvironment::EnvSprite& e) {
      return std::string(e.sprite->GetTexture()->GetFileName().CStr()).find("shadow") != std::string::npos;
    };
    for (const auto& shadow : sprites) {
      if (!isShadow(shadow)) continue;
      ++shadows;
      const TString name = shadow.sprite->GetTexture()->GetFileName();
      const TVec2 at = shadow.sprite->GetPosition();
      bool covered = false;
      for (const auto& other : sprites) {
        if (&other == &shadow || isShadow(other) || order(other) <= order(shadow)) continue;
        const TString otherName = other.sprite->GetTexture()->GetFileName();
        const SceneryPicture picture = CentredPicture(
            otherName.CStr(), otherName, other.sprite->GetPosition(), other.sprite->GetScale().x);
        if (picture.pixels && picture.Shows(static_cast<int>(at.x), static_cast<int>(at.y))) covered = true;
      }
      EXPECT_TRUE(covered) << name.CStr() << " at (" << at.x << ", " << at.y << ") has nothing above it";
    }
  }
  RecordProperty("shadows", shadows);
}

// Where a building's picture is opaque (alpha at least half) and its hit
// outline does not reach: the first such pixel, or (-1, -1).
TPoint OutsideTheOutline(const SceneryPicture& picture, const cHitPolygon& outline, TPoint at) {
  for (int y = picture.box.top; y < picture.box.bottom; ++y)
    for (int x = picture.box.left; x < picture.box.right; ++x) {
      const int u = (x - picture.box.left) * picture.pixels->width / picture.box.Width();
      const int v = (y - picture.box.top) * picture.pixels->height / picture.box.Height();
      if ((picture.pixels->At(u, v) >> 24) >= 128 && !HitPolygonContains(TPoint(x - at.x, y - at.y), outline))
        return TPoint(x, y);
    }
  return TPoint(-1, -1);
}

// A building takes a press anywhere on its picture: the storage, the water
// barrel, the fountain and the magic object at each level within that
// level's outline; the gates' door, and their valves closed and slid open,
// within the gates' outline.
TEST_F(EffectContent, EveryBuildingsOutlineHoldsItsPicture) {
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    cResourceManager* resources = cResourceManager::GetInstance();
    for (const char* name : {"config/world%d/storage.ini", "config/common/waterbarrel.ini",
                             "config/world%d/fountain.ini", "config/world%d/magic_object.ini"}) {
      const TString file = TString::Format(name, garden);
      const cIniFile& ini = resources->GetIniFile(file);
      const TPoint at = ParsePoint(ini.GetValue("GRAPHICS", "position", "", ""), TPoint());
      for (int level = 1; level <= 3; ++level) {
        const TString section = TString::Format("LEVEL_%d", level);
        cHitPolygon outline;
        ReadHitPolygonSection(ini, section + "_RECT", outline);
        for (const char* key : {"tex_normal", "tex_open_normal"}) {
          const TString texture = ini.GetValue(section, key, "", "");
          if (texture.IsEmpty()) continue;
          const SceneryPicture picture = CentredPicture(
              texture.CStr(), texture, TVec2(static_cast<float>(at.x), static_cast<float>(at.y)), 1.0f);
          if (!picture.pixels) continue;
          const TPoint out = OutsideTheOutline(picture, outline, at);
          EXPECT_LT(out.x, 0) << file.CStr() << " level " << level << ": " << texture.CStr()
                              << " is drawn at (" << out.x << ", " << out.y << ") outside " << section.CStr()
                              << "_RECT";
        }
      }
    }
    const TString file = TString::Format("config/world%d/gates.ini", garden);
    const cIniFile& gates = resources->GetIniFile(file);
    const TPoint door = ParsePoint(gates.GetValue("MAGIC_GATES", "position", "", ""), TPoint());
    cHitPolygon outline;
    ReadHitPolygonSection(gates, "RECT", outline);
    std::vector<std::pair<TString, TPoint>> parts = {
        {gates.GetValue("MAGIC_GATES", "tex_door", "", ""), door}};
    const cBezierFunctionSet& curves =
        resources->GetCurveSet(gates.GetValue("MAGIC_GATES", "crv_set_valves", "", ""));
    for (const char* side : {"left", "right"}) {
      const TString texture = gates.GetValue("MAGIC_GATES", TString::Format("tex_%s", side), "", "");
      const TPoint closed =
          ParsePoint(gates.GetValue("MAGIC_GATES", TString::Format("pos_%s", side), "", ""), TPoint());
      parts.push_back({texture, TPoint(door.x + closed.x, door.y + closed.y)});
      // Slid open: where the valve's curves end.
      const TString prefix = gates.GetValue("MAGIC_GATES", TString::Format("crv_valve_%s", side), "", "");
      TPoint open = closed;
      for (const auto& [curveName, curve] : curves.Curves()) {
        const std::string n = curveName.CStr();
        if (n.rfind(std::string(prefix.CStr()), 0) != 0 || n.size() <= prefix.Length()) continue;
        const int end = static_cast<int>(std::lround(curve->GetLast().y));
        if (n.back() == 'x') open.x = end;
        if (n.back() == 'y') open.y = end;
      }
      parts.push_back({texture, TPoint(door.x + open.x, door.y + open.y)});
    }
    for (const auto& [texture, place] : parts) {
      if (texture.IsEmpty()) continue;
      const SceneryPicture picture = CentredPicture(
          texture.CStr(), texture, TVec2(static_cast<float>(place.x), static_cast<float>(place.y)), 1.0f);
      if (!picture.pixels) continue;
      const TPoint out = OutsideTheOutline(picture, outline, door);
      EXPECT_LT(out.x, 0) << file.CStr() << ": " << texture.CStr() << " at (" << place.x << ", " << place.y
                          << ") is drawn at (" << out.x << ", " << out.y << ") outside the gates' RECT";
    }
  }
}

// Where an animation's frames show around the point they are drawn at:
// the offsets of their opaque pixels (alpha at least half), drawn as
// TAnimatedTexture::Draw puts a frame by its registration point, plain and
// mirrored (a pest facing left). Empty when the animation or its sheet
// does not load.
std::vector<TPoint> AnimationPixels(const std::string& name) {
  std::vector<TPoint> out;
  auto sprite = cAnimatedSpriteExt::Create(0);
  sprite->SetAnimatedTexture(TString(name.c_str()));
  auto* animation = dynamic_cast<TAnimatedTexture*>(sprite->GetTexture().get());
  rtest::Image sheet;
  if (!animation || !rtest::ReadPng(thornmere_test::BuildDir() + "/bin/assets/" +
                                        (animation->GetFolder() + animation->GetRecord().imageName).CStr(),
                                    &sheet))
    return out;
  for (int f = 0; f < animation->GetFrameCount(); ++f) {
    const TAnimFrame& frame = *animation->GetFrame(f);
    EXPECT_FALSE(frame.HasTransform())
        << name << " frame " << f << ": a transform this check does not follow";
    const TRect rect = frame.w != 0
                           ? frame.SourceRect()
                           : TRect(0, 0, static_cast<int>(sheet.width), static_cast<int>(sheet.height));
    for (const int flags : {0, static_cast<int>(TDrawSpec::kMirrorX)}) {
      const TVec2 offset = animation->GetFrameOffset(f, flags);
      for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
          if ((sheet.At(x, y) >> 24) < 128) continue;
          const int u = flags ? rect.right - 1 - x : x - rect.left;
          out.push_back(TPoint(u - static_cast<int>(offset.x), y - rect.top - static_cast<int>(offset.y)));
        }
    }
  }
  return out;
}

// The first of the pixels the outline does not hold, or null.
const TPoint* OutsideOf(const std::vector<TPoint>& pixels, const cHitPolygon& outline) {
  for (const TPoint& p : pixels)
    if (!HitPolygonContains(p, outline)) return &p;
  return nullptr;
}

// A pest takes a press anywhere on its picture and just beside it: every
// frame of every animation of every pest the gardens send (walking each
// way, eating, stopping, standing, rising, facing either way), and the
// garden's decoy eyes for a pest that may hide behind them (they are drawn
// at its point), lie inside the pest's outline (bugs.ini bounding_points),
// which is there and holds some area (a kind without one is pressed on its
// picture alone, and nowhere beside it).
TEST_F(EffectContent, EveryPestsOutlineHoldsItsPicture) {
  const std::string assets = thornmere_test::BuildDir() + "/bin/assets/";
  const char* const file = "config/common/bugs.ini";
  const cIniFile& bugs = cResourceManager::GetInstance()->GetIniFile(file);
  std::set<std::string> told;
  int checked = 0;
  for (int garden = 1; garden <= 5; ++garden) {
    const cIniFile& manager = cResourceManager::GetInstance()->GetIniFile(
        TString::Format("config/world%d/bug_manager.ini", garden));
    for (int type = 1; type <= 4; ++type) {
      const TString kind = manager.GetValue(TString::Format("BUG%d", type), "beetle_type", "", "");
      const std::string folder = bugs.GetValue(kind, "path_to_graphics", "", "").CStr();
      // The lone eyes take no press.
      if (kind.IsEmpty() || folder.empty()) continue;
      cHitPolygon outline;
      ReadHitPolygonKey(bugs, kind, "bounding_points", outline);
      if (!HitPolygonHasArea(outline)) {
        if (told.insert(kind.CStr()).second)
          ADD_FAILURE() << file << " [" << kind.CStr() << "] bounding_points: "
                        << (outline.points.empty()
                                ? "missing"
                                : "holds no area (" + std::to_string(outline.points.size()) +
                                      " points, fewer than 3 or on one line)")
                        << "; the pest of garden " << garden << " is pressed on its picture alone";
        continue;
      }
      std::vector<std::string> animations;
      for (const auto& entry : std::filesystem::directory_iterator(assets + folder))
        if (entry.path().extension() == ".xml") animations.push_back(folder + entry.path().stem().string());
      if (bugs.GetValue(kind, "eyes_probability", "", "0").ToFloat() > 0.0f)
        animations.push_back("game/garden_" + std::to_string(garden) + "/beetle/eyes");
      for (const std::string& animation : animations) {
        const std::vector<TPoint> pixels = AnimationPixels(animation);
        EXPECT_FALSE(pixels.empty()) << animation << " shows nothing";
        ++checked;
        if (const TPoint* out = OutsideOf(pixels, outline))
          ADD_FAILURE() << file << " [" << kind.CStr() << "] bounding_points: garden " << garden << "'s "
                        << animation << " is drawn at (" << out->x << ", " << out->y
                        << ") from the pest's point, outside it";
      }
    }
  }
  // The walks, meals and stops of the pests of five gardens.
  EXPECT_GT(checked, 40);
}

// A scrolling picture (falling water, drifting sky, lava) shows a window of
// its texture that slides and wraps: along an axis it moves on, or shows
// more of than the picture holds, the picture must fill its texture's whole
// surface (a power of two), or the wrap shows the surface's empty padding
// as a gap that slides by: a block of water sliding down the sky.
TEST_F(EffectContent, ScrollingPicturesRepeatWithoutAGap) {
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE(garden);
    cGardenEnvironment env(TString::Format("config/world%d/environment.ini", garden));
    ASSERT_FALSE(env.GetScrollers().empty());
    for (const auto& e : env.GetScrollers()) {
      const TTextureScroller& s = *e.scroller;
      const std::shared_ptr<TTexture> texture = s.GetTexture();
      const TVec2 surface = s.GetTextureSize();
      const float image[2] = {static_cast<float>(texture->GetWidth()),
                              static_cast<float>(texture->GetHeight())};
      const float surfaces[2] = {surface.x, surface.y};
      const float shown[2] = {s.GetOffset().x + s.size.x, s.GetOffset().y + s.size.y};
      const float speed[2] = {s.speed.x, s.speed.y};
      for (int axis = 0; axis < 2; ++axis) {
        if (speed[axis] == 0.0f && shown[axis] <= image[axis]) continue;
        EXPECT_EQ(image[axis], surfaces[axis])
            << texture->GetFileName().CStr() << (axis ? ": down" : ": across") << " the picture is "
            << image[axis] << " of its surface's " << surfaces[axis];
      }
    }
  }
}

// Every particle script's texture is a shape (a dot, a puff, a drop, a
// glow, a star per frame of a sheet): its corners clear and its middle
// showing, so
// that no particle shows as a white square however far its script scales
// it. A script's texture is found as the game finds it: by its name among
// the assets, else beside the script.
TEST_F(EffectContent, EveryParticleScriptsTextureIsAShapeNotASquare) {
  namespace fs = std::filesystem;
  const fs::path assets = fs::path(thornmere_test::BuildDir()) / "bin" / "assets";
  const std::regex setTexture("SetTexture\\(\"([^\"]+)\"\\)");
  const std::regex frame("<frame[^>]* x=\"(\\d+)\" y=\"(\\d+)\" w=\"(\\d+)\" h=\"(\\d+)\"");
  const std::regex sheet("<img name=\"([^\"]+)\"");
  auto text = [](const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(assets / "fx")) {
    if (entry.path().extension() != ".lua") continue;
    const std::string script = text(entry.path());
    for (std::sregex_iterator m(script.begin(), script.end(), setTexture), end; m != end; ++m) {
      const std::string name = (*m)[1];
      fs::path file = assets / name;
      if (!fs::exists(file)) file = entry.path().parent_path() / name;
      SCOPED_TRACE(entry.path().lexically_relative(assets).string() + ": " + name);
      ASSERT_TRUE(fs::exists(file));
      // The picture and the frames it is cut into (a plain picture is one).
      std::vector<TRect> frames;
      rtest::Image image;
      if (file.extension() == ".xml") {
        const std::string description = text(file);
        std::smatch img;
        ASSERT_TRUE(std::regex_search(description, img, sheet));
        ASSERT_TRUE(rtest::ReadPng((file.parent_path() / img[1].str()).string(), &image));
        for (std::sregex_iterator f(description.begin(), description.end(), frame), end; f != end; ++f) {
          const int x = std::stoi((*f)[1]), y = std::stoi((*f)[2]);
          frames.emplace_back(x, y, x + std::stoi((*f)[3]), y + std::stoi((*f)[4]));
        }
      } else {
        ASSERT_TRUE(rtest::ReadPng(file.string(), &image));
        frames.emplace_back(0, 0, image.width, image.height);
      }
      ASSERT_FALSE(frames.empty());
      for (const TRect& r : frames) {
        const int alpha[] = {static_cast<int>(image.At(r.left, r.top) >> 24),
                             static_cast<int>(image.At(r.right - 1, r.top) >> 24),
                             static_cast<int>(image.At(r.left, r.bottom - 1) >> 24),
                             static_cast<int>(image.At(r.right - 1, r.bottom - 1) >> 24)};
        for (int a : alpha)
          EXPECT_LE(a, 16) << "a corner of the frame at " << r.left << "," << r.top << " shows";
        EXPECT_GE(static_cast<int>(image.At((r.left + r.right) / 2, (r.top + r.bottom) / 2) >> 24), 64)
            << "the middle of the frame at " << r.left << "," << r.top;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 30);
}

TEST_F(EffectContent, AnimationsPlayTheirNamedFunctions) {
  struct Case {
    const char* texture;
    const char* function;
    int frames;  // in the texture
    int shown;   // frames 0 .. shown - 1 appear within three seconds
  } cases[] = {
      {"game/common/plants/butterfly_plant/butterfly", "DoAnim", 6, 6},
      {"game/common/plants/butterfly_plant/butterfly", "DoAnimSlow", 6, 4},
      {"cursor/cursor_poison_2", "DoAnim", 4, 4},
      {"cursor/cursor_poison_3", "DoAnim", 4, 4},
      {"cursor/cursor_poison_4", "DoAnim", 4, 4},
      {"cursor/cursor_poison_5", "DoAnim", 4, 4},
  };
  for (const Case& c : cases) {
    auto sprite = cAnimatedSpriteExt::Create(0);
    sprite->SetAnimatedTexture(c.texture);
    ASSERT_EQ(sprite->GetFrameCount(), c.frames) << c.texture;
    const std::string before = LogText();
    sprite->Play(c.function);
    std::vector<bool> seen(c.frames, false);
    for (int i = 0; i < 300; ++i) {
      Run(10);
      const int frame = sprite->GetCurrentFrame();
      if (frame >= 0 && frame < c.frames) seen[frame] = true;
    }
    for (int f = 0; f < c.frames; ++f)
      EXPECT_EQ(seen[f], f < c.shown) << c.texture << " " << c.function << " frame " << f;
    EXPECT_EQ(LogText().substr(before.size()), "") << c.texture << " " << c.function;
  }
}

TEST_F(EffectContent, ParticleScriptsEmitWhereTheyAreTold) {
  auto dust = TFxSprite::Create(0, "fx/butterfly.lua", "");
  ASSERT_EQ(dust->GetFileName(), TString("fx/butterfly.lua")) << LogText();
  dust->locus.value = TVec2(300, 200);
  dust->locusPinned = true;
  dust->Draw(TDrawSpec(), -1);
  dust->Activate();
  dust->Advance(300);
  EXPECT_GT(dust->GetSystem().GetParticleCount(), 5);
  dust->Deactivate();
  dust->Advance(1000);
  EXPECT_EQ(dust->GetSystem().GetParticleCount(), 0) << "stopped, the last specks fade out";

  // The pollen runs without being switched on.
  auto pollen = TFxSprite::Create(0, "fx/garden_1_pollen.lua", "");
  ASSERT_EQ(pollen->GetFileName(), TString("fx/garden_1_pollen.lua")) << LogText();
  pollen->Draw(TDrawSpec(), -1);
  pollen->Advance(2000);
  EXPECT_GT(pollen->GetSystem().GetParticleCount(), 5);
}

}  // namespace
