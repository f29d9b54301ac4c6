// The garden's ambient butterflies. Each one owns a resting point of the
// garden's butterfly graph (a point whose property "area" is its habitation
// area; the property "free" is "0" while a butterfly owns it), flies to a
// free neighbouring point along an arc (up to its flight height in the
// middle, at a constant speed along the two straight halves in three
// dimensions), sits there for "sit_time" seconds and flies on. When every
// neighbour is taken it flies to any free point of its area. They take no
// clicks and change no game variable.
//
// The NPC INI: [COMMON] graph_path (the graph's XML resource), npc_handle (a
// printf pattern with one integer: the sections "NPC_1", "NPC_2", ... up to
// the first one missing). Each section: count, tex_npc (animated texture),
// tex_shadow, anim_sit, anim_fly (functions of the texture's script),
// habitation_area, shadow_alpha_min/max, shadow_scale_min/max (at the
// ground and at the flight height), flight_height_max, speed (pixels per
// second), sit_time (seconds). Missing numbers read 0.
//
// Bad configurations: a section whose area has no free point left stops
// making butterflies for that section (logged); a resting butterfly with
// nowhere to go sits another round; a speed of 0 or less never takes off
// (logged); a flight height of 0 keeps the shadow at its ground look. A
// pattern naming a section already read (one without a number conversion)
// or more than kMaxSections sections ends the list (logged).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/data/random_pool.h"
#include "game/garden/actions/garden_objects.h"

class cAnimatedSpriteExt;
class cGraph;
class cGraphPoint;
class cIniFile;
class cSpriteExt;
class cSpriteHolder;

class cNPCButterfly {
 public:
  enum State { kResting = 0, kFlying = 1 };
  static constexpr int kSpriteLayer = 1000;
  static constexpr int kShadowLayer = 999;

  // Reads the section, makes both sprites into the world's "buildings" and
  // takes a free point of the area; from there it flies to the next one.
  // Without a free point (HasPoint false) it stays where it was made.
  cNPCButterfly(const cIniFile& ini, const TString& section);
  virtual ~cNPCButterfly();
  cNPCButterfly(const cNPCButterfly&) = delete;
  cNPCButterfly& operator=(const cNPCButterfly&) = delete;

  void Update(float seconds);

  // ---- inspection ----
  bool HasPoint() const { return point_ != nullptr; }
  int GetState() const { return state_; }
  int GetSegment() const { return segment_; }
  const cGraphPoint* GetPoint() const { return point_; }
  TVec2 GetGroundPosition() const { return ground_; }
  TVec3 GetFlightPosition() const { return flight_; }
  const TVec3* GetPath() const { return path_; }
  const cRandomPool& GetSitTimer() const { return sitTimer_; }
  float GetSpeed() const { return speed_; }
  float GetFlightHeight() const { return flightHeight_; }
  const TString& GetArea() const { return area_; }
  const std::shared_ptr<cAnimatedSpriteExt>& GetSprite() const { return sprite_; }
  const std::shared_ptr<cSpriteExt>& GetShadow() const { return shadow_; }

 private:
  // Takes a new point and lays the arc to it from the ground position;
  // false (nothing changed) when no point of the area is free.
  bool ChooseNextPoint();
  // Off to the next point, or another round of sitting when it cannot.
  void TakeOff();
  void Fly(float seconds);
  void Land();
  void Play(int state);
  // The free points of the area, in index order.
  std::vector<cGraphPoint*> FreePoints() const;

  std::shared_ptr<cAnimatedSpriteExt> sprite_;
  std::shared_ptr<cSpriteExt> shadow_;
  TString animations_[2];
  int state_ = kResting;
  TVec2 ground_;
  cRandomPool sitTimer_;
  float speed_ = 0.0f;
  float flightHeight_ = 0.0f;
  TVec3 path_[3];
  int segment_ = 0;
  TVec3 flight_;
  cGraphPoint* point_ = nullptr;
  // The points a take-off may choose (kept: its room stays for the next).
  std::vector<cGraphPoint*> candidates_;
  float alphaMin_ = 0.0f;
  float alphaMax_ = 0.0f;
  float scaleMin_ = 0.0f;
  float scaleMax_ = 0.0f;
  TString graphName_;
  // The graph of graphName_ when the butterfly was made (the registry keeps
  // it until the program ends, also when the name is loaded again).
  cGraph* graph_ = nullptr;
  TString area_;
  std::weak_ptr<cSpriteHolder> holder_;
};

// The butterflies of the garden shown, in the order they were made.
class cNPCButterflyManager : public cNPCManager {
 public:
  static constexpr int kMaxSections = 64;
  // The most butterflies one section makes; a larger "count" is refused
  // (logged) and the section makes none.
  static constexpr int kMaxPerSection = 256;

  cNPCButterflyManager() = default;
  ~cNPCButterflyManager() override;
  cNPCButterflyManager(const cNPCButterflyManager&) = delete;
  cNPCButterflyManager& operator=(const cNPCButterflyManager&) = delete;

  // Loads the graph of [COMMON] graph_path and makes each section's
  // butterflies, appended to the list.
  void Load(const TString& iniName) override;
  void Update(float seconds) override;

  const std::vector<std::unique_ptr<cNPCButterfly>>& GetButterflies() const { return butterflies_; }

 private:
  std::vector<std::unique_ptr<cNPCButterfly>> butterflies_;
};
