// A press on what is drawn does what it shows, in the real program on a
// recording display, with the debug keys off, in every garden: the player's
// file holds the garden reached and its eight beds planted with each flower
// kind at each level (a second start holds the third level's rose and the
// first garden's water plant or a later garden's helper plant); the garden
// is entered over the map, its welcome and board answered, and the day
// started. Where a thing is comes from what the game draws (the sprites it
// shows, their textures' opaque pixels, less what is drawn over them:
// tests/support/garden/drawn_place.h), never from a hit outline. The pointer comes to rest at
// the middle of a flower's drawn water drop and presses: the flower is
// watered. It rests at the middle of a ripe bud's picture and presses: the
// bud is taken. It presses the drawn body of a pest eating a planted bed,
// and of one on its way to a flower, where nothing is drawn over it: the pest
// is hit. The day's other eating pests are pressed the same way, as a player
// keeps the flowers alive. In the shop, an upgrade badge takes a press
// wherever it shows and a press on it buys its building's next level. What
// is drawn belongs together: each level's stem is drawn into its bud's
// picture, and each drop within a drop's width of its stem. Each case is a row of the table the test prints
// when a row fails. A pest that walks over the aimed thing while the pointer
// rests takes the press where its picture is drawn over it: the thing is
// aimed at again, as a person presses again once the pest has passed; a
// press taken where the aimed thing shows fails, and the row tells what the
// screen showed at the point as the press went out. Where a pest is drawn
// over or beside a thing, four more rows per garden and pest kind, met as
// the day brings them: a press a few pixels beside a walking pest's body,
// inside its outline where nothing else that takes the press is (the
// ground, a stem that takes no press), hits the pest, as a person's press
// at a thing on the move lands a little off it; a ripe bud or a drop that
// shows inside the pest's outline where its frame is clear takes the press
// there (the pest does not); the pest's body drawn over a ripe bud takes
// the press there (the bud beneath does not); a pest hiding behind its
// decoy eyes is hit by a press where the eyes show. A pest eating a flower
// (it stands still) takes no press off its outline where nothing else
// takes it and its own picture is not drawn, five more rows per garden and
// pest kind: in a corner of the outline's box the outline leaves out, and
// a few pixels past the outline to its left, its right, above and below
// it. DRAWN_PRESS_SEED plays
// the run on other draws of the pests (a seed's run repeats);
// DRAWN_PRESS_TABLE prints the table of rows when every row passes too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/garden_state.h"
#include "game/pests/kinds/walking_pest.h"
#include "game/plants/buds/flower_bud.h"
#include "game/plants/buds/tool_buds.h"
#include "game/plants/buds/water_bud.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/drawn_place.h"
#include "tests/support/pests/outline_places.h"

namespace drawnpress {
namespace {

using shelltest::ControlUp;
using shelltest::Showed;
using thornmere_test::DrawnPlace;
using thornmere_test::DrawnScene;

constexpr const char* kBoard = "quest_mirror_dlg";
constexpr const char* kWelcome = "blight_mirror_dlg";
// The plant kinds of the garden's files: flowers 1 to 3, the water plant,
// and the helper plant each later garden sells.
constexpr int kWaterPlant = 7;
constexpr int kHelperPlant[] = {0, 0, 6, 5, 4, 8};
// The most pixels between a drop's picture and its flower's stem: about the
// width of the drop.
constexpr int kBesideGap = 32;
constexpr const char* kKindNames[] = {"",
                                      "camomile",
                                      "cornflower",
                                      "rose",
                                      "butterfly plant",
                                      "fertilizer plant",
                                      "magnet plant",
                                      "water plant",
                                      "might plant"};

// A plant the player's file puts in a bed.
struct Planting {
  int kind;
  int level;
};
// The two starts of a garden: beds 1 to 8 in order.
const std::vector<Planting> kFirstStart = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}};
// The first garden sells the water plant, each later one its helper plant.
std::vector<Planting> SecondStart(int garden) {
  return {{3, 3}, {kHelperPlant[garden] ? kHelperPlant[garden] : kWaterPlant, 1}};
}

// What a press is for, and its row in the table.
// kBeside: a few pixels beside a walking pest's body, inside its outline
// where nothing else takes the press; kPast: a ripe bud or a drop shown
// inside a pest's outline where the pest's frame is clear; kOver: a pest's
// body drawn over a ripe bud; kEyes: the decoy eyes a pest hides behind;
// kOff: off the outline of a pest eating a flower, where nothing else
// takes the press.
enum class Aim { kDrop, kBud, kPest, kGuard, kLook, kBeside, kPast, kOver, kEyes, kOff };
// The places off a pest's outline a press misses it at, each a row:
// a corner of the outline's box the outline leaves out, and kOffGap
// pixels past the outline on each side.
constexpr const char* kOffPlaces[] = {"in the box of", "left of", "right of", "above", "below"};
constexpr int kOffGap = 3;
struct Row {
  int garden;
  std::string what;  // "camomile 2 drop", "water plant bud", "pest eating a flower"
  Aim aim;
  bool done = false;
  bool passed = false;
  std::string seen;
  // Presses a passing pest took on its way over the aimed thing.
  int passedOver = 0;
};

int Phase() { return shelltest::GardenPhase(); }

cPlantBed* Bed(std::size_t i) {
  cGameWindow* garden = shelltest::GardenWindow();
  return garden && garden->GetBeds().size() > i ? garden->GetBeds()[i].get() : nullptr;
}

cPlantedFlower* PlantOn(std::size_t bed) {
  cPlantBed* b = Bed(bed);
  return b ? dynamic_cast<cPlantedFlower*>(b->GetCurrentPlant()) : nullptr;
}

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// The pixels between two boxes, across or down whichever is wider (0 when
// they touch or overlap).
int Gap(const TRect& a, const TRect& b) {
  const int dx = std::max({0, a.left - b.right, b.left - a.right});
  const int dy = std::max({0, a.top - b.bottom, b.top - a.bottom});
  return std::max(dx, dy);
}

TPoint MiddleOf(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The ripe bud shown on a plant, or null.
aBud* RipeBud(cPlantedFlower* plant) {
  for (int j = 0; plant && j < plant->GetPlaceCount(); ++j) {
    const cBudPlace& place = plant->GetPlace(j);
    if (place.GetCurrent() < 0) continue;
    aBud* bud = place.GetBuds()[static_cast<std::size_t>(place.GetCurrent())].get();
    if (bud && bud->IsRipe()) return bud;
  }
  return nullptr;
}

std::string Name(int kind, int level) {
  return kind <= 3 ? std::string(kKindNames[kind]) + " " + std::to_string(level) : kKindNames[kind];
}

class DrawnPressProgram : public shelltest::InProcessProgram {
 protected:
  DrawnPressProgram() : InProcessProgram("drawn-press-program", Display::kRecording) {
    returningPlayer_ = true;
    cheatMode_ = false;
  }

  // The player's file with the gardens before finished, this one reached
  // with its first quest's day under way, its beds planted, the barrel and
  // the storage at their third level and full of room; or, with the
  // upgrades open, every building at its first level and money for them.
  static void PrepareThePlayer(int garden, const std::vector<Planting>& beds, bool upgradesOpen = false) {
    cContextManager* vars = cContextManager::GetInstance();
    // The garden's start as its first entry makes it (day length, money,
    // open levels), then the day this test plays.
    ApplyInitialResources(*vars, garden, false);
    std::vector<std::pair<std::string, int>> state = {
        {"already_played", 1}, {"tutorial_skipped", 1}, {"curr_garden", 0}, {"curr_quest", 1}};
    for (int g = 1; g <= garden; ++g) {
      state.push_back({"cutscene_seen_" + std::to_string(g), 1});
      state.push_back({"garden_" + std::to_string(g) + "_progress", g < garden ? 2 : 1});
      for (int q = 1; q <= 6; ++q)
        state.push_back({"g" + std::to_string(g) + "_q" + std::to_string(q) + "_state", g < garden ? 4 : 0});
    }
    // The first quest reached: the garden keeps the beds of the file.
    state.push_back({"g" + std::to_string(garden) + "_q1_state", 2});
    for (std::size_t i = 0; i < beds.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      state.push_back({"seedbed_" + n + "_digged", 1});
      state.push_back({"flower_" + n, beds[i].kind});
      state.push_back({"flower_" + n + "_level", beds[i].level});
      state.push_back({"flower_" + n + "_charge", 1});
      // Far from its next level: a flower whose next level is open climbs
      // as soon as its tending count is 0.
      state.push_back({"actions_plant_" + n, 1000});
      // Each flower asks for water a moment into the day, one after another.
      state.push_back({"flower_" + n + "_water", 3 + 2 * static_cast<int>(i)});
    }
    for (std::size_t i = beds.size(); i < 8; ++i) {
      state.push_back({"seedbed_" + std::to_string(i + 1) + "_digged", 0});
      state.push_back({"flower_" + std::to_string(i + 1), 0});
    }
    // The barrel holds enough for the flowers' first waterings, with room
    // for the water plant's drop where it grows; a later day of the garden
    // (the first garden's first days have no pests).
    const bool waterPlant =
        std::any_of(beds.begin(), beds.end(), [](const Planting& p) { return p.kind == kWaterPlant; });
    state.insert(state.end(), {{"lvl_water_barrel", 3},
                               {"water", waterPlant ? 10 : 20},
                               {"lvl_storage", 3},
                               {"bud_collected", 0},
                               {"day_elapsed", 5}});
    // Every building at its first level and open, money for all of them.
    if (upgradesOpen)
      state.insert(state.end(), {{"lvl_water_barrel", 1},
                                 {"lvl_storage", 1},
                                 {"lvl_fountain", 1},
                                 {"lock_fountain", 0},
                                 {"lvl_magic_object", 1},
                                 {"lock_magic_object", 0},
                                 {"money", 100000}});
    for (const auto& [name, value] : state) vars->SetItemCount(TString(name.c_str()), value);
    TWindowManager::GetInstance()->GetScript()->DoLuaString(TString("SkipTutorial()"));
    // Kept as the garden's day under way, which its next entry resumes.
    vars->SetItemCount(TString("curr_garden"), garden);
    EXPECT_TRUE(StoreDaySnapshot(*vars, true));
    vars->SetItemCount(TString("curr_garden"), 0);
    vars->SavePersistent();
    vars->SaveItems();
  }

  // A press on its way: what it aims at, and what the game showed before.
  struct Press {
    Row* row = nullptr;
    std::size_t bed = 0;
    const aBud* bud = nullptr;
    const cBeetle* pest = nullptr;
    int before = 0;
    // A press past a pest: the water before it (a drop aimed at).
    int water = 0;
    // A press beside a pest: how many pixels off its picture.
    int off = 0;
    // A press on a pest drawn over a bud: the pest was eating a flower.
    bool eating = false;
    // A press off a pest's outline: where the pest stood as it was aimed,
    // and the frames begun once the press had gone out (-1 before).
    TPoint pestAt;
    int frames = -1;
    std::string offWhere;
    int waits = 0;
    TPoint at;
    std::string hovered;
    // As the press went out: what was drawn at its point (for the reader),
    // whether the aimed thing showed there, and the pests whose pictures
    // showed or were drawn opaque there.
    std::string drawn;
    bool aimedShowed = true;
    std::vector<const cBeetle*> pestsShowing, pestsDrawn;
  };

  static Press Aiming(Row* row, std::size_t bed, const aBud* bud, const cBeetle* pest, int before) {
    Press p;
    p.row = row;
    p.bed = bed;
    p.bud = bud;
    p.pest = pest;
    p.before = before;
    return p;
  }

  // The aimed thing as a garden object while it is in the garden, else null.
  const cGameObject* Aimed(const Press& p) const {
    cPlantedFlower* plant = PlantOn(p.bed);
    switch (p.row->aim) {
      case Aim::kDrop: return plant;
      case Aim::kBud:
        for (int j = 0; plant && j < plant->GetPlaceCount(); ++j)
          for (const auto& b : plant->GetPlace(j).GetBuds())
            if (b.get() == p.bud) return b.get();
        return nullptr;
      case Aim::kPast:
        if (!p.bud) return plant;
        for (int j = 0; plant && j < plant->GetPlaceCount(); ++j)
          for (const auto& b : plant->GetPlace(j).GetBuds())
            if (b.get() == p.bud) return b.get();
        return nullptr;
      case Aim::kPest:
      case Aim::kGuard:
      case Aim::kBeside:
      case Aim::kOver:
      case Aim::kEyes:
      case Aim::kOff: return FindPest(p.pest);
      case Aim::kLook: return nullptr;
    }
    return nullptr;
  }

  // What the screen shows at the press's point as the press goes out: the
  // aimed thing's picture, and every pest's drawn there.
  void NoteWhatIsDrawn(Press& p) const {
    const DrawnScene scene;
    const cGameObject* aimed = Aimed(p);
    const DrawnPlace own = aimed ? scene.Place(*aimed) : DrawnPlace();
    p.aimedShowed = own.Shows(p.at);
    p.drawn = std::string("the aimed picture ") + (!aimed             ? "gone"
                                                   : own.Shows(p.at)  ? "shows"
                                                   : own.Opaque(p.at) ? "drawn over"
                                                                      : "not drawn");
    p.pestsShowing.clear();
    p.pestsDrawn.clear();
    const std::vector<const TSprite*> there = scene.DrawnAt(p.at);
    for (const auto& pest : shelltest::GardenWindow()->GetPests()) {
      if (pest.get() == p.pest) continue;
      // Only a pest with a sprite drawn at the point is placed.
      const std::vector<const TSprite*> picture = thornmere_test::PictureOf(*pest);
      if (std::none_of(picture.begin(), picture.end(), [&there](const TSprite* sprite) {
            return std::find(there.begin(), there.end(), sprite) != there.end();
          }))
        continue;
      const DrawnPlace body = scene.Place(picture);
      if (!body.Opaque(p.at)) continue;
      p.pestsDrawn.push_back(pest.get());
      if (body.Shows(p.at)) p.pestsShowing.push_back(pest.get());
      p.drawn += std::string(", ") + pest->GetClassName() + "'s picture " +
                 (body.Shows(p.at) ? "shows" : "drawn over");
    }
    p.drawn += " there";
  }

  // Whether the press has done what it aims at (the row's seen is set);
  // nothing yet: false.
  bool Answered(Press& p) {
    cPlantedFlower* plant = PlantOn(p.bed);
    switch (p.row->aim) {
      case Aim::kDrop:
        if (!plant) return Settle(p, false, "the flower was gone");
        if (!plant->IsRequestingWater() && Count("water") < p.before)
          return Settle(
              p, true,
              "watered: water " + std::to_string(p.before) + " -> " + std::to_string(Count("water")));
        break;
      case Aim::kBud: {
        bool ripe = false;
        for (int j = 0; plant && j < plant->GetPlaceCount(); ++j)
          for (const auto& b : plant->GetPlace(j).GetBuds())
            if (b.get() == p.bud) ripe = b->IsRipe();
        if (!plant) return Settle(p, false, "the plant was gone");
        if (!ripe) return Settle(p, true, "taken");
        // The butterfly's bud stays until its butterfly has flown: its
        // press takes up the butterfly instead of the day's clicks.
        cGameObjectManager* objects = cGameObjectManager::GetInstance();
        if (objects && !(objects->GetActionName() == "GameClick"))
          return Settle(p, true, std::string("taken up: ") + objects->GetActionName().CStr());
        break;
      }
      case Aim::kPest:
      case Aim::kGuard: {
        const cBeetleBase* pest = FindPest(p.pest);
        if (!pest || pest->GetState() == cBeetle::kGone || pest->GetHitPoints() < p.before)
          return Settle(p, true, "hit");
        break;
      }
      case Aim::kBeside: {
        const cBeetleBase* pest = FindPest(p.pest);
        if (!pest || pest->GetState() == cBeetle::kGone || pest->GetHitPoints() < p.before)
          return Settle(p, true,
                        "hit at " + std::to_string(p.at.x) + "," + std::to_string(p.at.y) + ", " +
                            std::to_string(p.off) + " px off its picture");
        break;
      }
      case Aim::kPast: {
        const cBeetleBase* pest = FindPest(p.pest);
        const std::string where = std::to_string(p.at.x) + "," + std::to_string(p.at.y);
        cGameObjectManager* objects = cGameObjectManager::GetInstance();
        const cGameObject* hovered = objects ? objects->GetHoveredObject() : nullptr;
        const char* thing = p.bud ? "a ripe bud" : "a drop";
        if (!pest || pest->GetState() == cBeetle::kGone || pest->GetHitPoints() < p.before ||
            hovered == p.pest) {
          // The pest walked on and its picture came over the point as the
          // press went out: aimed again, as a person presses again.
          const cGameObject* gone = pest;
          if (gone && DrawnScene().Place(*gone).Opaque(p.at) && ++p.row->passedOver <= 20) {
            p.row->seen += std::string("the ") + p.pest->GetClassName() + " walked over " + where + "; ";
            return true;
          }
          return Settle(p, false,
                        std::string("the press at ") + where + ", inside the " + p.pest->GetClassName() +
                            "'s outline where its frame is clear and " + thing + " is drawn, went to the " +
                            p.pest->GetClassName() + "; as it went out, " + p.drawn);
        }
        if (p.bud) {
          if (!plant) return Settle(p, false, "the plant was gone");
          if (!StillRipe(p)) return Settle(p, true, "the bud beneath taken at " + where);
        } else {
          if (!plant) return Settle(p, false, "the flower was gone");
          if (!plant->IsRequestingWater() && Count("water") < p.water)
            return Settle(p, true, "the flower beneath watered at " + where);
        }
        break;
      }
      case Aim::kOver:
      case Aim::kEyes: {
        const cBeetleBase* pest = FindPest(p.pest);
        const std::string where = std::to_string(p.at.x) + "," + std::to_string(p.at.y);
        if (!pest || pest->GetState() == cBeetle::kGone || pest->GetHitPoints() < p.before) {
          // A pest eating a flower pressed on its drawn body: that row too.
          if (p.eating)
            Look(RowFor(p.row->garden, "pest eating a flower", Aim::kPest), true, "hit over a ripe bud");
          return Settle(p, true, "hit at " + where);
        }
        if (p.row->aim == Aim::kOver && !StillRipe(p)) {
          // The pest walked on and its picture left the point as the press
          // went out: aimed again, as a person presses again.
          if (pest && !DrawnScene().Place(*pest).Opaque(p.at) && ++p.row->passedOver <= 20) {
            p.row->seen += std::string("the ") + p.pest->GetClassName() + " walked off " + where + "; ";
            return true;
          }
          return Settle(p, false,
                        std::string("the press at ") + where + " on the " + p.pest->GetClassName() +
                            "'s drawn body went to the ripe bud drawn beneath it (the pest in state " +
                            std::to_string(pest->GetState()) + ", its outline " +
                            (pest->cGameObject::HitTest(p.at) ? "holding" : "missing") +
                            " the point, its picture " + (pest->HitTest(p.at) ? "showing" : "clear") +
                            " there now); as it went out, " + p.drawn);
        }
        break;
      }
      case Aim::kOff: {
        const cBeetleBase* pest = FindPest(p.pest);
        const std::string where = std::to_string(p.at.x) + "," + std::to_string(p.at.y);
        // The press has gone out: the garden's hover pass took its point,
        // and two frames began since (the garden's queue applied).
        cGameObjectManager* objects = cGameObjectManager::GetInstance();
        const TPoint last = objects ? objects->GetLastMousePosition() : TPoint(-1, -1);
        if (p.frames < 0 && last.x == p.at.x && last.y == p.at.y) p.frames = shelltest::FramesBegun();
        const bool hit = !pest || pest->GetState() == cBeetle::kGone || pest->GetHitPoints() < p.before;
        const bool moved =
            pest && (pest->GetPosition().x != p.pestAt.x || pest->GetPosition().y != p.pestAt.y);
        if (hit && !moved)
          return Settle(p, false,
                        "the press at " + where + ", " + p.offWhere + ", hit the " + p.pest->GetClassName() +
                            "; as it went out, " + p.drawn);
        if (moved && ++p.row->passedOver <= 20) {
          // It stopped eating and walked on as the press went out: aimed
          // again at the next pest that eats.
          p.row->seen += std::string("the ") + p.pest->GetClassName() + " walked off; ";
          return true;
        }
        if (p.frames >= 0 && shelltest::FramesBegun() >= p.frames + 2)
          return Settle(p, true, "missed at " + where);
        if (p.frames < 0 && ++p.waits > 120) {
          // The garden's hover pass never came to the point (its mouse
          // input off a while, a pest's bite on the pointer): aimed again.
          if (++p.row->passedOver <= 20) {
            p.row->seen += "the press at " + where + " was not taken; ";
            return true;
          }
          return Settle(p, false, "the garden took no press at " + where);
        }
        return false;
      }
      case Aim::kLook: return true;
    }
    // What the garden hovered as the press went out, for the reader.
    if (++p.waits == 1) {
      cGameObjectManager* objects = cGameObjectManager::GetInstance();
      const cGameObject* hovered = objects ? objects->GetHoveredObject() : nullptr;
      p.hovered = hovered ? hovered->GetClassName() : "nothing";
      if (const cBeetleBase* aimed = FindPest(p.pest))
        p.hovered += std::string(" (the pest in state ") + std::to_string(aimed->GetState()) +
                     ", its outline " + (aimed->cGameObject::HitTest(p.at) ? "holding" : "missing") +
                     " the point, its picture " + (aimed->HitTest(p.at) ? "showing" : "clear") + " there)";
      const auto* other = dynamic_cast<const cBeetle*>(hovered);
      if (other && other != p.pest) {
        const auto in = [other](const std::vector<const cBeetle*>& pests) {
          return std::find(pests.begin(), pests.end(), other) != pests.end();
        };
        // A pest walked over the aimed thing while the pointer rested: a
        // person presses again once it has passed.
        if (in(p.pestsShowing) && !p.aimedShowed && ++p.row->passedOver <= 20) {
          p.row->seen += std::string("a passing ") + other->GetClassName() + " took the press at " +
                         std::to_string(p.at.x) + "," + std::to_string(p.at.y) + "; ";
          return true;
        }
        // A pest took a press where its picture is not drawn.
        if (!in(p.pestsDrawn))
          p.hovered += std::string(", whose outline holds the point where its picture is not drawn");
      }
    }
    if (p.waits > 120)
      return Settle(p, false,
                    "the press at " + std::to_string(p.at.x) + "," + std::to_string(p.at.y) +
                        " did nothing; under the pointer: " + p.hovered + "; as it went out, " + p.drawn);
    return false;
  }
  // Whether the bud the press is about is still ripe on its plant.
  static bool StillRipe(const Press& p) {
    cPlantedFlower* plant = PlantOn(p.bed);
    for (int j = 0; plant && j < plant->GetPlaceCount(); ++j)
      for (const auto& b : plant->GetPlace(j).GetBuds())
        if (b.get() == p.bud) return b->IsRipe();
    return false;
  }

  // A row answered by looking: the first look counts.
  static void Look(Row& row, bool passed, const std::string& seen) {
    if (row.done) return;
    row.done = true;
    row.passed = passed;
    row.seen = seen;
  }

  bool Settle(Press& p, bool passed, const std::string& seen) {
    if (p.row->aim != Aim::kGuard) {
      p.row->done = true;
      p.row->passed = passed;
      p.row->seen += seen;
    }
    return true;
  }

  static const cBeetleBase* FindPest(const cBeetle* which) {
    cGameWindow* garden = shelltest::GardenWindow();
    if (!garden) return nullptr;
    for (const auto& pest : garden->GetPests())
      if (pest.get() == which) return dynamic_cast<const cBeetleBase*>(pest.get());
    return nullptr;
  }

  // Aims the pointer at a picture where it shows (at the middle of its
  // opaque pixels, or the shown pixel nearest it): true when a press went on
  // its way. A still thing is pressed once the pointer has rested on it; a
  // pest, which may be walking, at once where it is drawn.
  bool AimAt(const DrawnPlace& place, bool middle, Press p, std::string* why) {
    if (!place.Found()) return false;
    const TPoint at = middle ? MiddleOf(place.box) : place.press;
    if (at.x < 0 || at.y < 0 || at.x >= kScreenWidth || at.y >= kScreenHeight) return false;
    if (!place.Shows(at)) {
      // Something drawn over it there for now (a pest passing): once said.
      const std::string note = "covered at " + std::to_string(at.x) + "," + std::to_string(at.y) + "; ";
      if (why->find(note) == std::string::npos) *why += note;
      return false;
    }
    p.waits = 0;
    p.at = at;
    pending_ = p;
    aimed_ = true;
    if (p.pest) {
      NoteWhatIsDrawn(pending_);
      source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y);
    } else {
      RestClick(at.x, at.y);
    }
    return true;
  }

  // One look at the day: the next press, or the answer to the last. A drop
  // first (its flower dies of thirst), then a pest eating a flower, then a
  // ripe bud, then a pest on its way to a flower; each pest after the
  // garden's first of its kind is pressed as a player keeps the flowers.
  void PlayTheDay(int garden, const std::vector<Planting>& beds) {
    if (aimed_) {
      if (Answered(pending_)) aimed_ = false;
      return;
    }
    const DrawnScene scene;
    if (PressBesideAPest(scene, garden) || PressOffAPest(scene, garden) ||
        PressPastAPest(scene, garden, beds.size()) || PressAPestOverABud(scene, garden, beds.size()) ||
        PressTheEyes(scene, garden))
      return;
    for (std::size_t i = 0; i < beds.size(); ++i) {
      cPlantedFlower* plant = PlantOn(i);
      if (!plant || !plant->IsRequestingWater()) continue;
      const std::string name = Name(plant->GetId(), plant->GetLevel() + 1);
      Row& row = RowFor(garden, name + " drop", Aim::kDrop);
      if (row.done) continue;
      const DrawnPlace drop = scene.Place(*plant);
      // The drop is drawn beside its flower: within a drop's width of the
      // stem's picture.
      Row& beside = RowFor(garden, name + " drop beside its stem", Aim::kLook);
      const DrawnPlace stem = scene.Place({plant->GetStem().get()});
      if (drop.opaque > 0 && stem.opaque > 0 && !beside.done) {
        const int gap = Gap(drop.box, stem.box);
        Look(beside, gap <= kBesideGap, std::to_string(gap) + " px from the stem");
      }
      if (AimAt(drop, true, Aiming(&row, i, nullptr, nullptr, Count("water")), &row.seen)) return;
    }
    if (PressAPest(scene, garden, true)) return;
    for (std::size_t i = 0; i < beds.size(); ++i) {
      cPlantedFlower* plant = PlantOn(i);
      aBud* bud = RipeBud(plant);
      if (!bud) continue;
      // The helper plant's bud last: its press starts the helper's work.
      const bool helper = plant->GetId() != kWaterPlant && plant->GetId() > 3;
      if (helper && !AllDoneBut(garden, Name(plant->GetId(), 1))) continue;
      const std::string name = Name(plant->GetId(), plant->GetLevel() + 1);
      Row& row = RowFor(garden, name + " bud", Aim::kBud);
      if (row.done) continue;
      // Ripened a moment ago: it is still swelling to its size.
      if (ripeSince_[bud] == 0) ripeSince_[bud] = clock_.GetMilliseconds();
      if (clock_.GetMilliseconds() < ripeSince_[bud] + 600) continue;
      const DrawnPlace picture = scene.Place(*bud);
      // Its stalk reaches it: the stem is drawn inside the bud's picture.
      Row& stalk = RowFor(garden, name + " stem reaches its bud", Aim::kLook);
      const DrawnPlace stem = scene.Place({plant->GetStem().get()});
      if (picture.opaque > 0 && stem.opaque > 0 && !stalk.done) {
        bool reaches = false;
        for (int y = picture.box.top; y < picture.box.bottom && !reaches; ++y)
          for (int x = picture.box.left; x < picture.box.right && !reaches; ++x)
            reaches = picture.Opaque(TPoint(x, y)) && stem.Opaque(TPoint(x, y));
        Look(stalk, reaches, reaches ? "" : std::to_string(Gap(picture.box, stem.box)) + " px apart");
      }
      // A flower's bud at its middle; a helper's (a magnet is hollow) where
      // its picture shows, nearest the middle.
      if (AimAt(picture, plant->GetId() <= 3, Aiming(&row, i, bud, nullptr, 0), &row.seen)) return;
    }
    PressAPest(scene, garden, false);
  }

  // Presses the drawn body of a pest going for a planted bed: eating it,
  // or walking on its way. True when a press went out.
  bool PressAPest(const DrawnScene& scene, int garden, bool eating) {
    cGameWindow* window = shelltest::GardenWindow();
    for (const auto& pest : window->GetPests()) {
      auto* walker = dynamic_cast<cWalkingPest*>(pest.get());
      if (!walker || !walker->GetTargetBed() || !walker->GetTargetBed()->GetCurrentPlant()) continue;
      // Eating, or walking on its way: a pest that stops (to stand, or
      // standing) takes no whack by its kind's rules (an aura pest bites
      // the pointer instead, the spider and the walk-and-stand pests let it
      // go), and one coming in is not yet in reach.
      const int state = walker->GetState();
      if (state != (eating ? cBeetleBase::kEat : cBeetleBase::kWalk)) continue;
      Row& row = RowFor(garden, eating ? "pest eating a flower" : "pest on its way", Aim::kPest);
      Row& guard = RowFor(garden, "guard", Aim::kGuard);
      // Only a pest eating is pressed to keep the flowers; one on its way
      // once, for its row.
      if (!eating && row.done) continue;
      const DrawnPlace body = scene.Place(*walker);
      // A pest coming in over the edge is pressed once it is all in sight.
      if (!eating && (body.box.left <= 0 || body.box.top <= 0 || body.box.right >= kScreenWidth ||
                      body.box.bottom >= kScreenHeight))
        continue;
      std::string why;
      if (AimAt(body, false, Aiming(row.done ? &guard : &row, 0, nullptr, walker, walker->GetHitPoints()),
                &why))
        return true;
    }
    return false;
  }

  // A thing in a bed a press may aim at: a ripe bud that has swelled to its
  // size, or a flower's drop while it asks for water.
  struct Thing {
    std::size_t bed;
    const aBud* bud;  // null: the flower's drop
    const cGameObject* object;
  };
  std::vector<Thing> Things(std::size_t beds, bool drops) {
    std::vector<Thing> things;
    for (std::size_t i = 0; i < beds; ++i) {
      cPlantedFlower* plant = PlantOn(i);
      if (!plant) continue;
      // The drop while the flower asks for water.
      if (drops && plant->GetId() <= 3 && plant->IsRequestingWater()) things.push_back({i, nullptr, plant});
      if (aBud* bud = RipeBud(plant); bud && plant->GetId() <= 3) {
        if (ripeSince_[bud] == 0) ripeSince_[bud] = clock_.GetMilliseconds();
        if (clock_.GetMilliseconds() >= ripeSince_[bud] + 600) things.push_back({i, bud, bud});
      }
    }
    return things;
  }

  // Whether any pixel within kMargin of the point is one the test names:
  // a pest's frame changes and it walks on between the picture the test
  // reads and the press, so a point is taken with room around it.
  static constexpr int kMargin = 2;
  template <typename Test>
  static bool Near(const TPoint& at, const Test& test) {
    for (int dy = -kMargin; dy <= kMargin; ++dy)
      for (int dx = -kMargin; dx <= kMargin; ++dx)
        if (test(TPoint(at.x + dx, at.y + dy))) return true;
    return false;
  }

  static bool Meet(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }

  static bool Hiding(const cWalkingPest& pest) {
    return pest.GetEyes() && pest.GetEyes()->GetState() != cBeetle::kGone;
  }

  // Sends the press out at once (a pest walks on): true.
  bool PressNow(Press p, const TPoint& at) {
    p.waits = 0;
    p.at = at;
    pending_ = p;
    aimed_ = true;
    NoteWhatIsDrawn(pending_);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y);
    return true;
  }

  // A walking pest on its way or eating, all in sight: a press a few
  // pixels beside its drawn body (3 to 6 off its nearest opaque pixel, as a
  // person's hand lands off a thing on the move), inside its outline with
  // room to spare for a frame's walk, where nothing else takes the press:
  // no other object of the day's press holds the point or any pixel within
  // kMargin of it (by its hit test or its loose one: another pest's
  // outline), and no other pest's picture is drawn there. Of those points,
  // the farthest off the picture, then the nearest its middle. Once per
  // garden and pest kind.
  bool PressBesideAPest(const DrawnScene& scene, int garden) {
    constexpr int kNear = 3, kFar = 6, kRoom = 4;
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!objects) return false;
    const TString action = objects->GetActionName();
    for (const auto& pest : shelltest::GardenWindow()->GetPests()) {
      auto* walker = dynamic_cast<cWalkingPest*>(pest.get());
      if (!walker || Hiding(*walker)) continue;
      const int state = walker->GetState();
      if (state != cBeetleBase::kWalk && state != cBeetleBase::kEat) continue;
      Row& row =
          RowFor(garden, std::string("a press beside a ") + walker->GetClassName() + "'s body", Aim::kBeside);
      if (row.done) continue;
      const DrawnPlace body = scene.Place(*walker);
      if (!body.Found() || body.box.left <= 0 || body.box.top <= 0 || body.box.right >= kScreenWidth ||
          body.box.bottom >= kScreenHeight)
        continue;
      // Everything else that takes the day's press, and the other pests'
      // pictures.
      std::vector<const cGameObject*> others;
      for (cGameObject* o : objects->GetObjects())
        if (o != walker && o->HasActionTag(action)) others.push_back(o);
      const int reach = kFar + kMargin;
      const TRect around(body.box.left - reach, body.box.top - reach, body.box.right + reach,
                         body.box.bottom + reach);
      std::vector<DrawnPlace> pests;
      for (const auto& other : shelltest::GardenWindow()->GetPests())
        if (other.get() != walker) pests.push_back(scene.Place(*other, around));
      const auto takenElsewhere = [&](const TPoint& q) {
        return std::any_of(others.begin(), others.end(),
                           [&q](const cGameObject* o) { return o->HitTest(q) || o->LooseHitTest(q); }) ||
               std::any_of(pests.begin(), pests.end(), [&q](const DrawnPlace& d) { return d.Opaque(q); });
      };
      const TPoint middle = MiddleOf(body.box);
      TPoint best(-1, -1);
      long bestD = -1;
      int bestOff = 0;
      for (int y = body.box.top - kFar; y < body.box.bottom + kFar; ++y)
        for (int x = body.box.left - kFar; x < body.box.right + kFar; ++x) {
          const TPoint at(x, y);
          if (body.Opaque(at) || x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) continue;
          // Its distance from the picture, across or down.
          int off = 0;
          for (int r = 1; r <= kFar && off == 0; ++r)
            for (int d = -r; d <= r && off == 0; ++d)
              if (body.Opaque(TPoint(x + d, y - r)) || body.Opaque(TPoint(x + d, y + r)) ||
                  body.Opaque(TPoint(x - r, y + d)) || body.Opaque(TPoint(x + r, y + d)))
                off = r;
          if (off < kNear) continue;
          const long d = static_cast<long>(x - middle.x) * (x - middle.x) +
                         static_cast<long>(y - middle.y) * (y - middle.y);
          if (bestD >= 0 && (off < bestOff || (off == bestOff && d >= bestD))) continue;
          bool room = true;
          for (int dy = -kRoom; dy <= kRoom && room; ++dy)
            for (int dx = -kRoom; dx <= kRoom && room; ++dx)
              room = walker->cGameObject::HitTest(TPoint(x + dx, y + dy));
          if (!room || Near(at, takenElsewhere)) continue;
          bestD = d, best = at, bestOff = off;
        }
      if (best.x < 0) continue;
      Press p = Aiming(&row, 0, nullptr, walker, walker->GetHitPoints());
      p.off = bestOff;
      return PressNow(p, best);
    }
    return false;
  }

  // A walking pest eating a flower (it stands still, its outline with it):
  // a press off its outline misses it, at each of kOffPlaces: the first
  // corner of its outline's box (top left, top right, bottom left, bottom
  // right) the outline leaves out, and kOffGap pixels past the outline's
  // farthest reach on each side, in the row or column of that reach
  // nearest the middle of the box. A place is pressed where it lies on the
  // screen, nothing else takes the press at or within kMargin of it (as in
  // PressBesideAPest) and the pest's own picture is not drawn there. Once
  // per garden, pest kind and place.
  bool PressOffAPest(const DrawnScene& scene, int garden) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!objects || !objects->IsMouseEnabled()) return false;
    const TString action = objects->GetActionName();
    for (const auto& pest : shelltest::GardenWindow()->GetPests()) {
      auto* walker = dynamic_cast<cWalkingPest*>(pest.get());
      if (!walker || Hiding(*walker) || walker->GetState() != cBeetleBase::kEat) continue;
      const std::string kind = walker->GetClassName();
      const auto rowOf = [&](const char* place) -> Row& {
        return RowFor(garden, std::string("a press ") + place + " a " + kind + "'s outline", Aim::kOff);
      };
      if (std::all_of(std::begin(kOffPlaces), std::end(kOffPlaces),
                      [&](const char* place) { return rowOf(place).done; }))
        continue;
      const TPoint at = walker->GetPosition();
      const TRect box = thornmere_test::OutlineBox(*walker);
      // The places, in kOffPlaces' order (outline_places.h).
      const std::vector<thornmere_test::OffOutline> corners = thornmere_test::CornersOffTheOutline(*walker);
      const std::vector<thornmere_test::OffOutline> sides = thornmere_test::PastTheOutline(*walker, kOffGap);
      if (sides.empty()) continue;  // its outline holds nothing
      std::vector<std::pair<const char*, TPoint>> places;
      if (!corners.empty()) places.push_back({kOffPlaces[0], corners.front().at});
      for (std::size_t i = 0; i < sides.size(); ++i) places.push_back({kOffPlaces[i + 1], sides[i].at});
      // Everything else that takes the day's press, the other pests'
      // pictures and its own.
      std::vector<const cGameObject*> others;
      for (cGameObject* o : objects->GetObjects())
        if (o != walker && o->HasActionTag(action)) others.push_back(o);
      const int reach = kOffGap + kMargin;
      const TRect around(box.left - reach, box.top - reach, box.right + reach, box.bottom + reach);
      std::vector<DrawnPlace> pictures;
      for (const auto& other : shelltest::GardenWindow()->GetPests())
        pictures.push_back(scene.Place(*other, around));
      const auto taken = [&](const TPoint& q) {
        return std::any_of(others.begin(), others.end(),
                           [&q](const cGameObject* o) { return o->HitTest(q) || o->LooseHitTest(q); }) ||
               std::any_of(pictures.begin(), pictures.end(),
                           [&q](const DrawnPlace& d) { return d.Opaque(q); });
      };
      for (const auto& [place, point] : places) {
        Row& row = rowOf(place);
        if (row.done || point.x < kMargin || point.y < kMargin || point.x >= kScreenWidth - kMargin ||
            point.y >= kScreenHeight - kMargin || Near(point, taken))
          continue;
        Press p = Aiming(&row, 0, nullptr, walker, walker->GetHitPoints());
        p.pestAt = at;
        p.offWhere = place == kOffPlaces[0] ? "in a corner of its outline's box the outline leaves out"
                                            : std::to_string(kOffGap) + " px " + place + " its outline";
        return PressNow(p, point);
      }
    }
    return false;
  }

  // A pest drawn over a ripe bud or a drop whose frame is clear at a point
  // where its outline still holds it and the thing beneath shows: the
  // press there goes to the thing, as the player sees it. The point is a
  // pixel of the thing's picture that shows (nothing drawn over it, the
  // pest's picture least of all) within the rectangle of the pest's frame,
  // nearest the thing's middle; the pest's outline only picks, of those,
  // the points where a press could go astray. Once per garden and pest
  // kind.
  bool PressPastAPest(const DrawnScene& scene, int garden, std::size_t beds) {
    std::vector<Thing> things;
    for (const auto& pest : shelltest::GardenWindow()->GetPests()) {
      auto* walker = dynamic_cast<cWalkingPest*>(pest.get());
      if (!walker || Hiding(*walker) || walker->GetState() == cBeetle::kGone) continue;
      const std::shared_ptr<cAnimatedSpriteExt>& sprite = walker->GetBody();
      if (!sprite || scene.Order(*sprite) < 0) continue;
      Row& row =
          RowFor(garden, std::string("a press past a ") + walker->GetClassName() + "'s picture", Aim::kPast);
      if (row.done) continue;
      if (things.empty()) things = Things(beds, true);
      if (things.empty()) return false;
      const TRect frame = scene.FrameBox(*sprite);
      std::optional<DrawnPlace> body;  // read once a thing lies under the frame
      for (const Thing& t : things) {
        const std::vector<const TSprite*> picture = thornmere_test::PictureOf(*t.object);
        // Drawn over the thing: a press there once went to the pest.
        if (picture.empty() || scene.Order(*picture.front()) < 0 ||
            scene.Order(*picture.front()) > scene.Order(*sprite) ||
            !Meet(scene.FrameBox(*picture.front()), frame))
          continue;
        if (!body) body = scene.Place({sprite.get()});
        const DrawnPlace there = scene.Place(picture);
        if (!there.Found()) continue;
        const TPoint middle = MiddleOf(there.box);
        TPoint best(-1, -1);
        long bestD = -1;
        for (int y = std::max(frame.top, there.box.top); y < std::min(frame.bottom, there.box.bottom); ++y)
          for (int x = std::max(frame.left, there.box.left); x < std::min(frame.right, there.box.right);
               ++x) {
            const TPoint at(x, y);
            if (!there.Shows(at) || !walker->cGameObject::HitTest(at) ||
                Near(at, [&body](const TPoint& q) { return body->Opaque(q); }))
              continue;
            const long d = static_cast<long>(x - middle.x) * (x - middle.x) +
                           static_cast<long>(y - middle.y) * (y - middle.y);
            if (bestD < 0 || d < bestD) bestD = d, best = at;
          }
        if (best.x < 0) continue;
        Press p = Aiming(&row, t.bed, t.bud, walker, walker->GetHitPoints());
        p.water = Count("water");
        return PressNow(p, best);
      }
    }
    return false;
  }

  // A pest walking or eating, its body drawn over a ripe bud: a press on
  // the body where the bud is drawn beneath (nearest the bud's middle)
  // hits the pest. Once per garden and pest kind.
  bool PressAPestOverABud(const DrawnScene& scene, int garden, std::size_t beds) {
    std::vector<Thing> things;
    for (const auto& pest : shelltest::GardenWindow()->GetPests()) {
      auto* walker = dynamic_cast<cWalkingPest*>(pest.get());
      if (!walker || Hiding(*walker)) continue;
      const bool eating = walker->GetState() == cBeetleBase::kEat;
      if (!eating && walker->GetState() != cBeetleBase::kWalk) continue;
      Row& row =
          RowFor(garden, std::string("a ") + walker->GetClassName() + " drawn over a ripe bud", Aim::kOver);
      if (row.done) continue;
      if (things.empty()) things = Things(beds, false);
      if (things.empty()) return false;
      const std::shared_ptr<cAnimatedSpriteExt>& sprite = walker->GetBody();
      if (!sprite || scene.Order(*sprite) < 0) continue;
      std::optional<DrawnPlace> body;  // read once a bud lies under its frame
      for (const Thing& t : things) {
        const std::vector<const TSprite*> picture = thornmere_test::PictureOf(*t.object);
        if (picture.empty() || !Meet(scene.FrameBox(*picture.front()), scene.FrameBox(*sprite))) continue;
        if (!body) body = scene.Place(*walker);
        if (!body->Found()) break;
        const DrawnPlace bud = scene.Place(picture);
        if (bud.opaque == 0) continue;
        const TPoint middle = MiddleOf(bud.box);
        TPoint best(-1, -1);
        long bestD = -1;
        for (int y = std::max(body->box.top, bud.box.top); y < std::min(body->box.bottom, bud.box.bottom);
             ++y)
          for (int x = std::max(body->box.left, bud.box.left); x < std::min(body->box.right, bud.box.right);
               ++x) {
            const TPoint at(x, y);
            if (!bud.Opaque(at) || bud.Shows(at) ||
                Near(at, [&body](const TPoint& q) { return !body->Shows(q); }))
              continue;
            const long d = static_cast<long>(x - middle.x) * (x - middle.x) +
                           static_cast<long>(y - middle.y) * (y - middle.y);
            if (bestD < 0 || d < bestD) bestD = d, best = at;
          }
        if (best.x < 0) continue;
        Press p = Aiming(&row, t.bed, t.bud, walker, walker->GetHitPoints());
        p.eating = eating;
        return PressNow(p, best);
      }
    }
    return false;
  }

  // A pest hiding behind its decoy eyes: a press where the eyes show hits
  // it. Once per garden and pest kind.
  bool PressTheEyes(const DrawnScene& scene, int garden) {
    for (const auto& pest : shelltest::GardenWindow()->GetPests()) {
      auto* walker = dynamic_cast<cWalkingPest*>(pest.get());
      if (!walker || !Hiding(*walker) || !walker->GetEyes()->GetEyes()) continue;
      Row& row = RowFor(garden, std::string("a ") + walker->GetClassName() + " behind its eyes", Aim::kEyes);
      if (row.done) continue;
      const DrawnPlace eyes = scene.Place({walker->GetEyes()->GetEyes().get()});
      if (!eyes.Found()) continue;
      return PressNow(Aiming(&row, 0, nullptr, walker, walker->GetHitPoints()), eyes.press);
    }
    return false;
  }

  Row& RowFor(int garden, const std::string& what, Aim aim) {
    for (Row& r : rows_)
      if (r.garden == garden && r.what == what) return r;
    Row row;
    row.garden = garden;
    row.what = what;
    row.aim = aim;
    rows_.push_back(row);
    return rows_.back();
  }
  // Whether every row of the garden but those of the plant named is done.
  bool AllDoneBut(int garden, const std::string& what) const {
    auto it = expected_.find(garden);
    if (it == expected_.end()) return true;
    for (const std::string& w : it->second)
      if (w.rfind(what, 0) != 0 && !Done(garden, w)) return false;
    return true;
  }
  bool Done(int garden, const std::string& what) const {
    for (const Row& r : rows_)
      if (r.garden == garden && r.what == what) return r.done;
    return false;
  }

  // One start of the program for a garden's beds: true when every row it
  // looks for was answered.
  bool PlayAStart(int garden, const std::vector<Planting>& beds) {
    std::filesystem::remove_all(root_ / "data");
    std::filesystem::create_directories(root_ / "data");
    std::vector<std::string>& expected = expected_[garden];
    for (const Planting& p : beds) {
      expected.push_back(Name(p.kind, p.level) + " bud");
      expected.push_back(Name(p.kind, p.level) + " stem reaches its bud");
      if (p.kind > 3) continue;
      expected.push_back(Name(p.kind, p.level) + " drop");
      expected.push_back(Name(p.kind, p.level) + " drop beside its stem");
    }
    for (const char* pest : {"pest eating a flower", "pest on its way"})
      if (std::find(expected.begin(), expected.end(), pest) == expected.end()) expected.push_back(pest);
    aimed_ = false;
    ripeSince_.clear();
    // Other draws for the pests (which bed, how fast, when a pest stops):
    // the seed asked for plus the start's number.
    if (seed_) options_.platform.startTime = *seed_ + starts_++;
    enum { sMenu, sMap, sPanel, sShop, sDay, sEnd } stage = sMenu;
    std::string name, last;
    uint64_t settled = 0;
    int days = 0;
    const int status = Run(
        [&] {
          // The pointer has rested on the aimed thing: the press goes out.
          const bool toCome = PressToCome();
          if (PointerResting() || source_.Pending() > 0) {
            if (aimed_ && toCome && !PressToCome()) NoteWhatIsDrawn(pending_);
            return true;
          }
          TWindow* top = WatchTop(name, last, settled);
          const bool rested = top && clock_.GetMilliseconds() >= settled + 300;
          extraMs_ = 0;
          switch (stage) {
            case sMenu:
              if (name != kMenu || !rested) return true;
              PrepareThePlayer(garden, beds);
              Click(kMenuX, kMenuPlayY);
              stage = sMap;
              return true;
            case sMap: {
              if (name != kMap || !rested) return true;
              TWindow* button = top->FindChild(TString::Format("btn_world_%d", garden), -1);
              if (!button) return false;
              const TRect r = button->GetScreenRect();
              Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
              stage = sPanel;
              return true;
            }
            case sPanel:
              if (name != kPanel || !rested) return true;
              ClickChild(top, "play");
              stage = sShop;
              return true;
            case sShop:
              if (rested && top->FindChild(TString("medal_ok"), -1)) {
                ClickChild(top, "medal_ok");
                return true;
              }
              if (name != kGardenModal || !rested || Phase() != cGameWindow::kShop) return true;
              if (Showed(kWelcome)) {
                RestClick("blight_ok");
              } else if (Showed(kBoard)) {
                // The first garden's first quest is covered by the buds it
                // starts with: the board offers its hand-in, then the next.
                for (const char* button : {"complete_quest", "next_quest", "accept_quest", "close_mirror"})
                  if (ControlUp(button, kBoard)) {
                    RestClick(button);
                    break;
                  }
              } else if (!shelltest::WindowShowing(kBoard) && ControlUp("start_day")) {
                // Not while the board comes in: it covers the garden.
                RestClick("start_day");
                stage = sDay;
              }
              return true;
            case sDay: {
              if (Phase() != cGameWindow::kDay) {
                // Dusk before every row was answered: one more day.
                if (Phase() == cGameWindow::kShop && Garden()) stage = ++days < 2 ? sShop : sEnd;
                return stage != sEnd;
              }
              bool all = true;
              for (const std::string& w : expected)
                if (!Done(garden, w)) all = false;
              if (all && !aimed_) return false;
              // Nothing on its way: the day goes faster meanwhile.
              if (!aimed_) extraMs_ = 20;
              PlayTheDay(garden, beds);
              return true;
            }
            case sEnd: return false;
          }
          return false;
        },
        60000);
    EXPECT_EQ(status, 0);
    for (const std::string& w : expected)
      if (!Done(garden, w)) {
        ADD_FAILURE() << "stopped at stage " << stage << " over " << last << ", phase " << Phase() << "\n"
                      << LogText();
        return false;
      }
    return true;
  }

  // The garden's shop with every building open: each upgrade badge shown
  // is pressed where it is drawn, and takes the press at every pixel where
  // it shows. True when the garden's shop was reached.
  bool PressTheBadges(int garden) {
    std::filesystem::remove_all(root_ / "data");
    std::filesystem::create_directories(root_ / "data");
    enum { sMenu, sMap, sPanel, sShop, sBadges } stage = sMenu;
    std::string name, last;
    uint64_t settled = 0;
    std::size_t badge = 0;
    int before = 0, money = 0;
    bool pressed = false;
    const int status = Run(
        [&] {
          if (PointerResting() || source_.Pending() > 0) return true;
          TWindow* top = WatchTop(name, last, settled);
          const bool rested = top && clock_.GetMilliseconds() >= settled + 300;
          switch (stage) {
            case sMenu:
              if (name != kMenu || !rested) return true;
              PrepareThePlayer(garden, kFirstStart, true);
              Click(kMenuX, kMenuPlayY);
              stage = sMap;
              return true;
            case sMap: {
              if (name != kMap || !rested) return true;
              TWindow* button = top->FindChild(TString::Format("btn_world_%d", garden), -1);
              if (!button) return false;
              const TRect r = button->GetScreenRect();
              Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
              stage = sPanel;
              return true;
            }
            case sPanel:
              if (name != kPanel || !rested) return true;
              ClickChild(top, "play");
              stage = sShop;
              return true;
            case sShop:
              if (rested && top->FindChild(TString("medal_ok"), -1)) {
                ClickChild(top, "medal_ok");
                return true;
              }
              if (name != kGardenModal || !rested || Phase() != cGameWindow::kShop) return true;
              if (Showed(kWelcome)) {
                RestClick("blight_ok");
              } else if (Showed(kBoard)) {
                AnswerTheBoard();
              } else if (!shelltest::WindowShowing(kBoard) && ControlUp("start_day")) {
                stage = sBadges;
              }
              return true;
            case sBadges: {
              if (badge >= std::size(kBadges)) return false;
              const Badge& b = kBadges[badge];
              Row& row = RowFor(garden, std::string(b.what) + " badge", Aim::kLook);
              if (pressed) {
                if (Count(b.level) == before + 1 && Count("money") < money) {
                  Look(row, row.seen.empty(), row.seen.empty() ? "bought its next level" : row.seen);
                } else if (clock_.GetMilliseconds() < settled + 5000) {
                  return true;
                } else {
                  cGameObjectManager* objects = cGameObjectManager::GetInstance();
                  const cGameObject* hovered = objects ? objects->GetHoveredObject() : nullptr;
                  Look(row, false,
                       row.seen + "the press did nothing; the garden's action " +
                           (objects ? objects->GetActionName().CStr() : "none") + ", under the pointer " +
                           (hovered ? hovered->GetClassName() : "nothing"));
                }
                pressed = false;
                ++badge;
                return true;
              }
              if (!rested) return true;
              // A card that came up meanwhile (the board once the quest is
              // taken) is answered first: the garden takes no press on its
              // things while it is up.
              if (shelltest::WindowShowing(kBoard)) {
                if (Showed(kBoard)) AnswerTheBoard();
                return true;
              }
              cGameWindow* window = shelltest::GardenWindow();
              auto* button =
                  dynamic_cast<cButtonVisual*>(window ? window->FindChild(TString(b.window), -1) : nullptr);
              const DrawnPlace place =
                  button && button->IsVisible() ? DrawnScene().Place(*button) : DrawnPlace();
              if (!place.Found()) {
                Look(row, false, "not shown");
                ++badge;
                return true;
              }
              // Every pixel where it shows: the garden's hover pass takes the
              // badge there (the first object holding the point that carries
              // the shop's action).
              cGameObjectManager* objects = cGameObjectManager::GetInstance();
              const TString action = objects->GetActionName();
              const std::vector<cGameObject*> order = objects->GetObjects();
              for (int y = place.box.top; y < place.box.bottom && row.seen.empty(); ++y)
                for (int x = place.box.left; x < place.box.right && row.seen.empty(); ++x) {
                  if (!place.Shows(TPoint(x, y))) continue;
                  const auto first = std::find_if(order.begin(), order.end(), [&](cGameObject* o) {
                    return o && o->HasActionTag(action) && o->HitTest(TPoint(x, y));
                  });
                  if (first == order.end() || *first != button)
                    row.seen = "at " + std::to_string(x) + "," + std::to_string(y) + " the press goes to " +
                               (first == order.end() ? std::string("nothing") : (*first)->GetClassName()) +
                               "; ";
                }
              before = Count(b.level);
              money = Count("money");
              RestClick(place.press.x, place.press.y);
              pressed = true;
              settled = clock_.GetMilliseconds();
              return true;
            }
          }
          return false;
        },
        60000);
    EXPECT_EQ(status, 0);
    return stage == sBadges;
  }

  // Presses the board's first button up: the first garden's first quest
  // is covered by the buds it starts with, so the board offers its hand-in,
  // then the next quest.
  void AnswerTheBoard() {
    for (const char* button : {"complete_quest", "next_quest", "accept_quest", "close_mirror"})
      if (ControlUp(button, kBoard)) {
        RestClick(button);
        return;
      }
  }

  // The upgrade badges: their window, their row, the level a press buys.
  struct Badge {
    const char* window;
    const char* what;
    const char* level;
  };
  static constexpr Badge kBadges[] = {{"badge_storage", "storage", "lvl_storage"},
                                      {"badge_water_barrel", "water barrel", "lvl_water_barrel"},
                                      {"badge_fountain", "fountain", "lvl_fountain"},
                                      {"badge_magic_object", "magic object", "lvl_magic_object"}};

  std::deque<Row> rows_;  // rows stay where they are as rows are added
  std::map<int, std::vector<std::string>> expected_;
  Press pending_;
  bool aimed_ = false;
  std::map<const aBud*, uint64_t> ripeSince_;
  // DRAWN_PRESS_SEED plays the run on other draws than the program
  // tests' one start time (the clock is the test's own, so a seed's run
  // repeats); the starts played so far.
  const std::optional<uint32_t> seed_ = []() -> std::optional<uint32_t> {
    const char* seed = std::getenv("DRAWN_PRESS_SEED");
    if (!seed) return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(seed, nullptr, 10));
  }();
  uint32_t starts_ = 0;
};

// Every garden, every flower kind and level, the water plant and the helper
// plant: the middle of a drawn drop waters its flower, the middle of a ripe
// bud's picture takes it, and the drawn body of a pest eating a planted bed
// takes the press meant for it.
TEST_F(DrawnPressProgram, APressOnADrawnDropBudOrPestDoesWhatItShowsInEveryGarden) {
  for (int garden = 1; garden <= 5; ++garden) {
    for (const std::vector<Planting>& beds : {kFirstStart, SecondStart(garden)}) {
      SCOPED_TRACE("garden " + std::to_string(garden) + ", " + std::to_string(beds.size()) + " beds");
      if (!PlayAStart(garden, beds)) {
        ADD_FAILURE() << "the day ended before every row was answered";
      }
    }
  }
  std::ostringstream table;
  int failed = 0;
  // The presses beside, past and over a pest and on its eyes, by what was
  // met, and the gardens that met a press beside a pest.
  std::map<Aim, int> met;
  std::set<int> besideIn;
  // The gardens that met a press off a pest's outline, and the presses
  // met at each place.
  std::set<int> offIn;
  std::map<std::string, int> offAt;
  for (const Row& r : rows_) {
    if (r.aim == Aim::kGuard) continue;
    table << "garden " << r.garden << "  " << r.what << ": "
          << (r.done ? (r.passed ? "ok" : "FAILED") : "not met") << "  " << r.seen << "\n";
    const bool metOnly = r.aim == Aim::kBeside || r.aim == Aim::kPast || r.aim == Aim::kOver ||
                         r.aim == Aim::kEyes || r.aim == Aim::kOff;
    if (r.done) ++met[r.aim];
    if (r.done && r.aim == Aim::kBeside) besideIn.insert(r.garden);
    if (r.done && r.aim == Aim::kOff) {
      offIn.insert(r.garden);
      for (const char* place : kOffPlaces)
        if (r.what.rfind(std::string("a press ") + place + " a ", 0) == 0) ++offAt[place];
    }
    if (!r.passed && (r.done || !metOnly)) ++failed;
  }
  for (const auto& [garden, expected] : expected_)
    for (const std::string& w : expected) EXPECT_TRUE(Done(garden, w)) << "garden " << garden << " " << w;
  EXPECT_EQ(failed, 0) << table.str() << (seed_ ? "DRAWN_PRESS_SEED=" + std::to_string(*seed_) : "");
  // The run met presses beside pests' bodies, a press past a pest's clear
  // frame and one on a pest's decoy eyes; a pest drawn over a ripe bud as
  // it eats is met on some draws (the buds are taken as soon as they
  // ripen), and checked where it is.
  if (std::getenv("DRAWN_PRESS_TABLE")) std::printf("%s", table.str().c_str());
  std::printf(
      "presses beside a pest's body %d, past a pest's picture %d, on a pest over a ripe bud %d, on a "
      "pest's eyes %d, off a pest's outline %d\n",
      met[Aim::kBeside], met[Aim::kPast], met[Aim::kOver], met[Aim::kEyes], met[Aim::kOff]);
  // Every garden's day brings walking pests into sight: each garden met
  // presses beside them (a kind whose outline leaves no room beside its
  // picture is told by the pest kinds' own test).
  EXPECT_EQ(besideIn.size(), 5u) << table.str();
  // Every garden's eating pests were pressed off their outlines, and the
  // run met each place off an outline.
  EXPECT_EQ(offIn.size(), 5u) << table.str();
  for (const char* place : kOffPlaces)
    EXPECT_GT(offAt[place], 0) << "no press " << place << " a pest's outline was met\n" << table.str();
  EXPECT_GT(met[Aim::kPast], 0) << table.str();
  EXPECT_GT(met[Aim::kEyes], 0) << table.str();
}

// Every garden's shop with its buildings open: each upgrade badge takes a
// press at every pixel where it is drawn and shows, and a press at the
// middle of its picture buys the building's next level.
TEST_F(DrawnPressProgram, APressOnADrawnUpgradeBadgeBuysTheNextLevelInEveryGarden) {
  for (int garden = 1; garden <= 5; ++garden) {
    SCOPED_TRACE("garden " + std::to_string(garden));
    EXPECT_TRUE(PressTheBadges(garden)) << "the shop was never reached\n" << LogText();
  }
  std::ostringstream table;
  int failed = 0;
  for (const Row& r : rows_) {
    table << "garden " << r.garden << "  " << r.what << ": "
          << (r.done ? (r.passed ? "ok" : "FAILED") : "not met") << "  " << r.seen << "\n";
    if (!r.passed) ++failed;
  }
  EXPECT_EQ(rows_.size(), 5 * std::size(kBadges)) << table.str();
  EXPECT_EQ(failed, 0) << table.str();
}

}  // namespace
}  // namespace drawnpress
