// Where a garden hint stands against the real gardens' beds: the click box
// of every bed a player can use (config/world<N>/seedbed.ini: the bed's
// point, the layout's offset and the outline's box), the points a bud grows
// at on each bed (the level-3 stem's places of the garden's first flower),
// the hint panel where the overlay drew it (its child "hint", which
// scripts/hint.lua makes) and whether an arrow points at a thing. The files are read through the resource
// manager, so a fixture that lays out the shipped assets (the plant scene, the program fixture) can use them.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"

namespace thornmere_test {

struct PlaceBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

inline bool BoxesOverlap(const PlaceBox& a, const PlaceBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline std::string DescribeBox(const PlaceBox& b) {
  return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
         std::to_string(b.bottom) + ")";
}

// A bed of a garden: its number, its point and the box the pointer hits.
struct GardenBed {
  int number = 0;
  TPoint at;
  PlaceBox click;
};

inline std::vector<GardenBed> GardenBedsOf(int garden) {
  cResourceManager* resources = cResourceManager::GetInstance();
  const cIniFile& layout = resources->GetIniFile(TString::Format("config/world%d/seedbed.ini", garden));
  const TPoint offset = ParsePoint(layout.GetValue("GRAPHICS", "off", "", ""), TPoint(0, 0));
  cHitPolygon outline;
  ReadHitPolygonSection(layout, TString("RECT"), outline);
  std::vector<GardenBed> beds;
  const int count = layout.GetValue("LAYOUT", "count", "", "0").ToInt();
  for (int i = 1; i <= count; ++i) {
    const TPoint at =
        ParsePoint(layout.GetValue("LAYOUT", TString::Format("position_%d", i), "", ""), TPoint());
    const int x = at.x + offset.x, y = at.y + offset.y;
    beds.push_back({i, at, {x + outline.left, y + outline.top, x + outline.right, y + outline.bottom}});
  }
  return beds;
}

// The points the buds of the garden's first flower grow at on every bed,
// at its tallest level.
inline std::vector<TPoint> BudPointsOf(int garden) {
  cResourceManager* resources = cResourceManager::GetInstance();
  const cIniFile& plant = resources->GetIniFile(TString::Format("config/world%d/plant_1.ini", garden));
  std::vector<TPoint> places;
  for (int i = 1; i <= 3; ++i) {
    const TString key = TString::Format("place_%d_off", i);
    if (plant.GetValue("STEM_LEVEL_3", key, "", "").IsEmpty()) continue;
    places.push_back(ParsePoint(plant.GetValue("STEM_LEVEL_3", key, "", ""), TPoint()));
  }
  std::vector<TPoint> points;
  for (const GardenBed& bed : GardenBedsOf(garden))
    for (const TPoint& off : places) points.emplace_back(bed.at.x + off.x, bed.at.y + off.y);
  return points;
}

// The hint's panel as the overlay shows it: the rectangle of its child
// "hint" on the screen; false when the overlay has no such panel shown.
inline bool DrawnHintPanel(const cWndOverlay& overlay, PlaceBox& box) {
  TWindow* panel = const_cast<cWndOverlay&>(overlay).FindChild(TString("hint"), -1);
  if (!panel || !panel->IsShown()) return false;
  const TRect r = panel->GetScreenRect();
  box = {r.left, r.top, r.right, r.bottom};
  return r.right > r.left && r.bottom > r.top;
}

// An arrow's tip lies within 12 px of the thing and the arrow points towards
// it (0 degrees points down, 90 left, -90 right, 180 up).
inline bool ArrowPointsAt(const TPoint& tip, int degrees, const TPoint& thing) {
  const int dx = thing.x - tip.x, dy = thing.y - tip.y;
  if (dx * dx + dy * dy > 12 * 12) return false;
  int ax = 0, ay = 0;
  switch ((degrees % 360 + 360) % 360) {
    case 0: ay = 1; break;
    case 90: ax = -1; break;
    case 270: ax = 1; break;
    case 180: ay = -1; break;
    default: return false;
  }
  return dx * ax + dy * ay >= 0;
}

// What is wrong with the hint the overlay shows about a thing at `thing` in
// the garden: "" when a hint shows, its panel lies on the screen over none
// of the garden's beds and one of its arrows points at the thing.
inline std::string GardenHintFaults(const cWndOverlay& overlay, int garden, const TPoint& thing) {
  const cHintWrapper* hint = overlay.GetCurrentHint();
  if (!hint) return "no hint shows";
  PlaceBox panel;
  if (!DrawnHintPanel(overlay, panel)) return "the overlay shows no hint panel";
  std::string faults;
  // Centred on the hint's position: the overlay had no edge to keep it from.
  if (panel.left != hint->GetX() - (panel.right - panel.left) / 2 ||
      panel.top != hint->GetY() - (panel.bottom - panel.top) / 2)
    faults += "panel placed off the screen at " + std::to_string(hint->GetX()) + "," +
              std::to_string(hint->GetY()) + "; ";
  for (const GardenBed& bed : GardenBedsOf(garden))
    if (BoxesOverlap(panel, bed.click))
      faults += "panel " + DescribeBox(panel) + " over bed " + std::to_string(bed.number) + " " +
                DescribeBox(bed.click) + "; ";
  bool pointed = false;
  for (const TString& name : overlay.GetShownArrows()) {
    auto it = overlay.GetArrows().find(name);
    if (it == overlay.GetArrows().end()) continue;
    const int degrees = static_cast<int>(std::lround(it->second->GetRotation() * 180.0f / 3.14159265f));
    pointed = pointed || ArrowPointsAt(it->second->GetPositionPoint(), degrees, thing);
  }
  if (!pointed)
    faults += "no arrow points at (" + std::to_string(thing.x) + "," + std::to_string(thing.y) + ")";
  return faults;
}

}  // namespace thornmere_test
