// Stand-ins for the garden's objects whose classes live above the garden
// (seedbeds, planted flowers, buds, buildings, pests, the pest schedule and
// the NPC butterflies), for tests of the garden screen, its tools and
// whatever builds on them.
//
//   thornmere_test::StandInGarden garden;       // registers every maker
//   ... build a garden screen ...
//   garden.Beds()[4]->dug                        // what the screen made, in order
//   garden.log.Take()                            // "bed1:PlaceAt(100,200) ..." in call order
//
// Every stand-in records what it is asked in the shared log. Objects that
// the screen owns and deletes are reached here through liveness watches:
// the lists only give those still alive. With art (StandInArt), beds,
// plants, buds and pests show one textured sprite each in the world's
// layers, so that frames and draw counts have something to show.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/tstring.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"

namespace thornmere_test {

// Replaces the garden's owned objects with recorders that write the calls they get into one shared
// log and keep simple state for a test to read or set. A StandInGarden registers makers; the
// screen calls them, owns the results and drives them, while the garden keeps only watched
// pointers. Beds make plants and plants make buds, with ids nested as in "bed1.plant.bud", so a
// log line tells which object spoke. The objects hold raw pointers to the garden's log and art and
// write to the log even while being destroyed, so the garden must outlive whatever it made.
struct GardenLog {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  // Every line so far joined by blanks; the log is emptied.
  std::string Take() {
    // Lines "a" and "b" come out as "a b". Blanks inside a line are kept, so the result cannot
    // always be split back into lines.
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    lines.clear();
    return out;
  }
  // Matches a whole line, not a part of one, and finds nothing from before the last Take.
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// Textures of the stand-ins' sprites (empty: no sprite), and the layers
// they go to.
struct StandInArt {
  TString bed, plant, bud, pest;
  // Only the pointers are kept here, so a name set by a test must live as long as makers may still
  // use it; a literal does.
  const char* bedHolder = "terrain";
  const char* plantHolder = "objects";
  const char* pestHolder = "objects";
};

namespace standin_detail {

// The box is centred on the object's origin: Box(50, 30) spans -50 to 50 across and -30 to 30
// down. The bounds are filled in by hand to agree with the four points.
inline cHitPolygon Box(int halfWidth, int halfHeight) {
  cHitPolygon box;
  box.points = {
      {-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
  box.left = -halfWidth;
  box.top = -halfHeight;
  box.right = halfWidth;
  box.bottom = halfHeight;
  return box;
}

// One sprite in a world layer, taken out again when the owner goes.
class Picture {
 public:
  Picture() = default;
  Picture(const TString& texture, const char* holderName, int layer) {
    // Without a texture both pointers stay null, and Place, Show and the destructor then do
    // nothing.
    if (texture.IsEmpty()) return;
    sprite_ = cSpriteExt::CreateTextured(layer, texture);
    // The layer is looked up once, here. If there is no world yet, the sprite exists but is in no
    // layer, and it is not added later.
    if (IWorldHolders* world = GetWorldHolders()) holder_ = world->GetHolder(TString(holderName));
    if (auto holder = holder_.lock()) holder->AddSprite(sprite_);
  }
  // The layer is held weakly, so a world torn down before the owner is simply skipped.
  ~Picture() {
    if (auto holder = holder_.lock(); holder && sprite_) holder->RemoveSprite(sprite_);
  }
  // Moving leaves the source's pointers null, so its destructor does not take the sprite out of
  // the layer under the new owner.
  Picture(Picture&& other) noexcept = default;
  Picture& operator=(Picture&& other) noexcept {
    this->~Picture();
    sprite_ = std::move(other.sprite_);
    holder_ = std::move(other.holder_);
    return *this;
  }
  void Place(const TPoint& p) {
    if (sprite_) sprite_->SetPositionPoint(p);
  }
  void Show(bool on) {
    if (sprite_) sprite_->SetVisible(on);
  }
  const std::shared_ptr<cSpriteExt>& Sprite() const { return sprite_; }

 private:
  std::shared_ptr<cSpriteExt> sprite_;
  std::weak_ptr<cSpriteHolder> holder_;
};

// Does nothing when no variable store exists, so a bed can be saved in a test that never made one.
inline void SetVar(const TString& name, int value) {
  if (cContextManager* vars = cContextManager::GetInstance()) vars->SetItemCount(name, value);
}

}  // namespace standin_detail

// A bud that is ripe from the start and changes only when told to: Hide and Ripen switch ripeness,
// the "GameClick" tag and the sprite together. Only Hide and OnAction are logged.
class StandInBud : public aBud {
 public:
  StandInBud(GardenLog* log, std::string id, const StandInArt* art) : log_(log), id_(std::move(id)) {
    SetHitPolygon(standin_detail::Box(10, 10));
    AddActionTag(TString("GameClick"));
    AddActionTag(TString("CollectHarvest"));
    ripe_ = true;
    // Buds share the plants' holder but use layer number 3 against the plant's 2; beds use 1 and
    // pests 4.
    if (art) picture_ = standin_detail::Picture(art->bud, art->plantHolder, 3);
    // Registration comes last, once the polygon, tags and picture are set up.
    Register();
  }
  ~StandInBud() override { Unregister(); }
  const char* GetClassName() const override { return "StandInBud"; }
  void OnAction(const TString& name, int event) override {
    log_->Add(id_ + ":" + name.CStr() + ":" + std::to_string(event));
  }
  void Update(float) override {}
  void Ripen() override {
    hidden = false;
    ripe_ = true;
    AddActionTag(TString("GameClick"));
    picture_.Show(true);
  }
  // The second argument is ignored; only the point matters here.
  void PlaceAt(const TPoint& p, int) override { Place(p); }
  void Hide() override {
    ripe_ = false;
    hidden = true;
    RemoveActionTag(TString("GameClick"));
    picture_.Show(false);
    log_->Add(id_ + ":Hide");
  }
  void Place(const TPoint& p) {
    SetPosition(p);
    picture_.Place(p);
  }
  bool hidden = false;

 private:
  GardenLog* log_;
  std::string id_;
  standin_detail::Picture picture_;
};

// A plant that never grows or asks for water by itself. Update only sums time and counts calls,
// and the timer setters store their value for the test to read.
class StandInPlant : public cProductivePlant {
 public:
  // kind: the number after "plant_" in the configuration path (0 without one).
  StandInPlant(GardenLog* log, std::string id, TString config, const StandInArt* art)
      : config(std::move(config)), log_(log), id_(std::move(id)), art_(art) {
    // The parameter of the same name has already been moved from, so the member must be read
    // through this->. The 6 added below is the length of "plant_".
    const int at = this->config.Find(TString("plant_"));
    if (at >= 0) kind = TString(this->config.CStr() + at + 6).ToInt();
    SetHitPolygon(standin_detail::Box(30, 40));
    SetHitPriority(10);
    for (const char* tag : {"SellFlower", "ActHintSellClick", "GameClick", "WaterPlants", "FertilizePlants"})
      AddActionTag(TString(tag));
    if (art) picture_ = standin_detail::Picture(art->plant, art->plantHolder, 2);
    Register();
  }
  // The bud is a member, so it is destroyed after this body: the plant's line is logged and the
  // plant unregistered before the bud unregisters.
  ~StandInPlant() override {
    Unregister();
    log_->Add("~" + id_);
  }
  const char* GetClassName() const override { return "StandInPlant"; }
  void OnAction(const TString& name, int event) override {
    log_->Add(id_ + ":" + name.CStr() + ":" + std::to_string(event));
  }
  void LevelUp() override {
    ++level;
    log_->Add(id_ + ":LevelUp");
  }
  void SetWaterTime(float seconds) override { waterTime = seconds; }
  void ForceTimers(float seconds) override { forcedTimers = seconds; }
  void Update(float seconds) override {
    grown += seconds;
    ++updates;
  }
  bool IsNextLevelLocked() const override { return locked; }
  TString GetPlantName() const override { return name; }

  // Moves the bud along, keeping it 30 above the plant's position: a plant at (100, 200) has its
  // bud at (100, 170).
  void Place(const TPoint& p) {
    SetPosition(p);
    picture_.Place(p);
    if (bud) bud->Place(TPoint(p.x, p.y - 30));
  }
  // Gives the plant a ripe bud (with art, drawn above it).
  void GrowBud() {
    // A second call keeps the same bud and only puts it back in place.
    if (!bud) bud = std::make_unique<StandInBud>(log_, id_ + ".bud", art_);
    bud->Place(TPoint(GetPosition().x, GetPosition().y - 30));
  }

  TString config;
  int kind = 0;
  int level = 1;
  // The -1 here and below means that the setter was not called, which differs from a time of 0.
  float waterTime = -1.0f;
  float forcedTimers = -1.0f;
  float grown = 0.0f;
  int updates = 0;
  bool locked = false;
  TString name = TString("Camomile");
  std::unique_ptr<StandInBud> bud;

 private:
  GardenLog* log_;
  std::string id_;
  const StandInArt* art_;
  standin_detail::Picture picture_;
};

// A bed that owns at most one plant. Digging, planting and removal follow from the actions and
// calls it receives, and a test may also set dug or refusePlanting directly.
class StandInBed : public cPlantBed {
 public:
  StandInBed(GardenLog* log, TString layout, int number, const StandInArt* art)
      : layout(std::move(layout)), number(number), log_(log), id_("bed" + std::to_string(number)), art_(art) {
    SetHitPolygon(standin_detail::Box(50, 30));
    for (const char* tag : {"PlantFlower", "RemoveWeed", "ShopClick", "GameClick", "EndDay", "StartDay"})
      AddActionTag(TString(tag));
    if (art) picture_ = standin_detail::Picture(art->bed, art->bedHolder, 1);
    Register();
  }
  ~StandInBed() override {
    // Dropping the plant first gives the log order "~bed1.plant ~bed1". Left to member
    // destruction, the plant would go after the bed had unregistered and logged its own end.
    plant.reset();
    Unregister();
    log_->Add("~" + id_);
  }
  const char* GetClassName() const override { return "StandInBed"; }
  void OnAction(const TString& name, int event) override {
    log_->Add(id_ + ":" + name.CStr() + ":" + std::to_string(event));
    // Only these two pairs of action and event dig the bed. "RemoveWeed" with event 1, for
    // example, is logged but leaves dug unchanged.
    if ((name == "RemoveWeed" && event == 2) || (name == "RemoveWeedNoFx" && event == 0)) dug = true;
    // Any event number removes the plant, so the log shows the action first and then
    // "~bed1.plant".
    if (name == "DestroyPlant") plant.reset();
  }
  void PlaceAt(const TPoint& p) override {
    SetPosition(p);
    picture_.Place(p);
    log_->Add(id_ + ":PlaceAt(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")");
  }
  void LoadBedPaths(const TString& name) override {
    paths = name;
    log_->Add(id_ + ":LoadBedPaths(" + name.CStr() + ")");
  }
  void PlantFlower(const TString& config, bool quiet) override {
    log_->Add(id_ + ":PlantFlower(" + config.CStr() + (quiet ? ",quiet)" : ")"));
    // The request is logged before this check, so a refused planting still shows in the log. An
    // occupied bed keeps the plant it has.
    if (plant || refusePlanting) return;
    plant = std::make_unique<StandInPlant>(log_, id_ + ".plant", config, art_);
    // The plant takes the bed's position once, here. PlaceAt moves only the bed, so place the bed
    // before planting.
    plant->Place(GetPosition());
  }
  // The argument, not the bed's own number, picks the variables. SaveState(4) on a dug bed with a
  // fresh plant of kind 2 sets seedbed_4_digged to 1, flower_4 to 2, flower_4_level to 1 and
  // flower_4_water to -1. An empty bed writes zeros over the flower values, so nothing of an
  // earlier plant remains.
  void SaveState(int bed) override {
    using standin_detail::SetVar;
    SetVar(TString::Format("seedbed_%d_digged", bed), dug ? 1 : 0);
    SetVar(TString::Format("flower_%d", bed), plant ? plant->kind : 0);
    SetVar(TString::Format("flower_%d_level", bed), plant ? plant->level : 0);
    // The cast drops the fraction, so 12.9 seconds is saved as 12.
    SetVar(TString::Format("flower_%d_water", bed), plant ? static_cast<int>(plant->waterTime) : 0);
    log_->Add(id_ + ":SaveState(" + std::to_string(bed) + ")");
  }
  void Update(float seconds) override {
    grown += seconds;
    ++updates;
  }
  bool IsDug() const override { return dug; }
  StandInPlant* GetCurrentPlant() const override { return plant.get(); }

  TString layout;
  int number;
  TString paths;
  bool dug = false;
  bool refusePlanting = false;  // PlantFlower makes nothing
  float grown = 0.0f;
  int updates = 0;
  std::unique_ptr<StandInPlant> plant;

 private:
  GardenLog* log_;
  std::string id_;
  const StandInArt* art_;
  standin_detail::Picture picture_;
};

// A pest that stays where it is put. MoveTo only logs its target, and Killed changes state but
// leaves deletion to the owner.
class StandInPest : public cBeetle {
 public:
  StandInPest(GardenLog* log, int type, int serial, const StandInArt* art)
      : type(type), log_(log), id_("pest" + std::to_string(serial)) {
    SetHitPolygon(standin_detail::Box(20, 20));
    AddActionTag(TString("GameClick"));
    if (art) picture_ = standin_detail::Picture(art->pest, art->pestHolder, 4);
    // Spreads pests over a grid of ten columns and eight rows so that clicks can tell them apart:
    // serial 1 lands at (190, 150) and serial 23 at (370, 270). Positions repeat after 80 pests,
    // so serial 81 shares the place of serial 1.
    Place(TPoint(100 + 90 * (serial % 10), 150 + 60 * (serial / 10 % 8)));
    Register();
  }
  ~StandInPest() override {
    Unregister();
    log_->Add("~" + id_);
  }
  const char* GetClassName() const override { return "StandInPest"; }
  void OnAction(const TString& name, int event) override {
    log_->Add(id_ + ":" + name.CStr() + ":" + std::to_string(event));
  }
  void Update(float seconds) override {
    walked += seconds;
    ++updates;
  }
  // Pays the bounty into "money" on each call, with no check for an earlier kill; the kills count
  // shows a repeated one.
  void Killed() override {
    ++kills;
    state = kGone;
    if (cContextManager* vars = cContextManager::GetInstance()) vars->SupplyItem(TString("money"), bounty);
    log_->Add(id_ + ":Killed");
  }
  void MoveTo(TVec2 target) override {
    // Fractions are cut toward zero in the log, so a target of 12.7 reads as 12.
    log_->Add(id_ + ":MoveTo(" + std::to_string(static_cast<int>(target.x)) + "," +
              std::to_string(static_cast<int>(target.y)) + ")");
  }
  int GetState() const override { return state; }
  void Place(const TPoint& p) {
    SetPosition(p);
    picture_.Place(p);
  }

  int type;
  int state = 0;
  int bounty = 5;
  int kills = 0;
  int updates = 0;
  float walked = 0.0f;

 private:
  GardenLog* log_;
  std::string id_;
  standin_detail::Picture picture_;
};

class StandInBugManager : public cBugManager {
 public:
  // *slot names this schedule while it lives.
  StandInBugManager(GardenLog* log, IPestOwner* owner, StandInBugManager** slot)
      : owner(owner), log_(log), slot_(slot) {
    if (slot_) *slot_ = this;
  }
  ~StandInBugManager() override {
    // If a newer schedule was made before this one goes, the slot already names the newer one and
    // must be left alone.
    if (slot_ && *slot_ == this) *slot_ = nullptr;
    log_->Add("~schedule");
  }
  // Plans nothing by itself: pests come only from the types a test puts into due.
  void PlanDay(float seconds) override {
    planned = seconds;
    log_->Add("schedule:PlanDay(" + std::to_string(static_cast<int>(seconds)) + ")");
  }
  // Makes the pests of "due" (types) unless skipping, then empties it.
  void Update(float seconds) override {
    elapsed += seconds;
    ++updates;
    // Time and the call count still advance while skipping, but due is kept, so its pests appear
    // at the first update that does not skip.
    if (IsSkipping()) return;
    std::vector<int> now;
    // The list is emptied before the owner is called. A type added to due during GenerateBug waits
    // for the next update and cannot disturb the loop.
    now.swap(due);
    for (int type : now) owner->GenerateBug(type);
  }
  void SetBeds(const std::vector<cPlantBed*>& list) override {
    // Copies the pointers without owning the beds, so they are valid only while the screen keeps
    // those beds.
    beds = list;
    log_->Add("schedule:SetBeds(" + std::to_string(list.size()) + ")");
  }

  IPestOwner* owner;
  std::vector<int> due;
  std::vector<cPlantBed*> beds;
  float planned = 0.0f;
  float elapsed = 0.0f;
  int updates = 0;

 private:
  GardenLog* log_;
  StandInBugManager** slot_;
};

// One recorder for several building kinds: Base gives the type the screen expects, and the id
// tells the kinds apart in the log. Creation is logged with its configuration, as in
// "storage(path)".
template <class Base>
class StandInBuilding : public Base {
 public:
  StandInBuilding(GardenLog* log, std::string id, TString config)
      : config(std::move(config)), log_(log), id_(std::move(id)) {
    log_->Add(id_ + "(" + this->config.CStr() + ")");
  }
  ~StandInBuilding() override { log_->Add("~" + id_); }
  void OnAction(const TString& name, int event) override {
    log_->Add(id_ + ":" + name.CStr() + ":" + std::to_string(event));
  }
  void Update(float seconds) override {
    elapsed += seconds;
    ++updates;
  }

  TString config;
  float elapsed = 0.0f;
  int updates = 0;

 protected:
  GardenLog* log_;
  std::string id_;
};

class StandInFountain : public StandInBuilding<cFountain> {
 public:
  using StandInBuilding<cFountain>::StandInBuilding;
  // Reports whatever the test put into charge; time passing does not fill it.
  float GetWaterCharge() const override { return charge; }
  float charge = 0.0f;
};

class StandInNpc : public cNPCManager {
 public:
  explicit StandInNpc(GardenLog* log) : log_(log) { log_->Add("npc"); }
  ~StandInNpc() override { log_->Add("~npc"); }
  void Load(const TString& ini) override {
    loaded = ini;
    log_->Add(std::string("npc:Load(") + ini.CStr() + ")");
  }
  void Update(float seconds) override {
    elapsed += seconds;
    ++updates;
  }
  TString loaded;
  float elapsed = 0.0f;
  int updates = 0;

 private:
  GardenLog* log_;
};

// Registers a maker of every kind for the object's life; the objects made
// are kept in lists (alive ones only are given out).
class StandInGarden {
 public:
  explicit StandInGarden(StandInArt art = {}) : art_(std::move(art)) {
    // Points at the member, not the parameter, because the objects keep this pointer after the
    // constructor returns. It is never null here; missing art shows as empty textures instead.
    const StandInArt* a = &art_;
    garden_makers::SetBedMaker([this, a](const TString& layout, int number) {
      auto bed = std::make_unique<StandInBed>(&log, layout, number, a);
      // The watch is taken before ownership passes to the screen, so a later deletion can be
      // noticed without touching the object.
      beds_.push_back(Watched<StandInBed>{bed.get(), bed->WatchAlive()});
      return bed;
    });
    garden_makers::SetFountainMaker([this](const TString& config) {
      auto made = std::make_unique<StandInFountain>(&log, "fountain", config);
      // Read when the fountain is made, so set fountainCharge before building the screen; later
      // changes must go to Fountain()->charge.
      made->charge = fountainCharge;
      fountain_ = Watched<StandInFountain>{made.get(), made->WatchAlive()};
      return made;
    });
    garden_makers::SetStorageMaker([this](const TString& config) {
      // Storage and barrel are handed over without a watch, so they can be followed only through
      // the log.
      return Keep(std::make_unique<StandInBuilding<cFlowerStorage>>(&log, "storage", config));
    });
    garden_makers::SetWaterBarrelMaker([this](const TString& config) {
      return Keep(std::make_unique<StandInBuilding<cWaterBarrel>>(&log, "barrel", config));
    });
    garden_makers::SetMagicObjectMaker([this](const TString& config) {
      auto made = std::make_unique<StandInBuilding<cMagicObject>>(&log, "magic", config);
      magic_ = Watched<StandInBuilding<cMagicObject>>{made.get(), made->WatchAlive()};
      return made;
    });
    garden_makers::SetGatesMaker([this](const TString& config) {
      auto made = std::make_unique<StandInBuilding<cGardenGates>>(&log, "gates", config);
      gates_ = Watched<StandInBuilding<cGardenGates>>{made.get(), made->WatchAlive()};
      return made;
    });
    garden_makers::SetBeetleMaker([this, a](int type, cBugManager*) -> std::unique_ptr<cBeetle> {
      // Types outside 1 to 4 give no pest and use up no serial number.
      if (type < 1 || type > 4) return nullptr;
      // Dead pests keep their entry in the list, so serials are not reused: after pest1 dies, the
      // next is still pest2.
      auto pest = std::make_unique<StandInPest>(&log, type, static_cast<int>(pests_.size()) + 1, a);
      pests_.push_back(Watched<StandInPest>{pest.get(), pest->WatchAlive()});
      return pest;
    });
    garden_makers::SetBugManagerMaker(
        [this](IPestOwner* owner) { return std::make_unique<StandInBugManager>(&log, owner, &schedule_); });
    garden_makers::SetNpcMaker([this] {
      auto made = std::make_unique<StandInNpc>(&log);
      npc_ = made.get();
      return made;
    });
  }
  // The makers capture this object, so they must be removed before it goes.
  ~StandInGarden() { garden_makers::Clear(); }
  // A copy would leave the makers and the art pointer tied to the first object.
  StandInGarden(const StandInGarden&) = delete;
  StandInGarden& operator=(const StandInGarden&) = delete;

  // Dead beds are left out, so indices shift: once bed 2 of three is deleted, Beds()[1] is bed 3.
  std::vector<StandInBed*> Beds() const { return Alive(beds_); }
  std::vector<StandInPest*> Pests() const { return Alive(pests_); }
  // Every pest ever made (dead ones as null), in creation order.
  std::size_t PestsMade() const { return pests_.size(); }
  StandInFountain* Fountain() const { return IsAlive(fountain_.alive) ? fountain_.object : nullptr; }
  StandInBuilding<cMagicObject>* MagicObject() const {
    return IsAlive(magic_.alive) ? magic_.object : nullptr;
  }
  StandInBuilding<cGardenGates>* Gates() const { return IsAlive(gates_.alive) ? gates_.object : nullptr; }
  // The latest schedule while it lives, and the butterflies while they
  // are the instance.
  StandInBugManager* Schedule() const { return schedule_; }
  // Only compares addresses, so a butterfly manager that has been replaced or destroyed is not
  // dereferenced.
  StandInNpc* Npc() const { return npc_ && cNPCManager::GetInstance() == npc_ ? npc_ : nullptr; }
  const StandInArt& Art() const { return art_; }

  float fountainCharge = 0.0f;
  GardenLog log;

 private:
  // The object pointer may dangle; check alive before using it.
  template <class T>
  struct Watched {
    T* object = nullptr;
    std::shared_ptr<const bool> alive;
  };
  template <class T>
  static std::vector<T*> Alive(const std::vector<Watched<T>>& list) {
    std::vector<T*> out;
    for (const Watched<T>& w : list)
      if (IsAlive(w.alive)) out.push_back(w.object);
    return out;
  }
  // Passes ownership straight through and stores nothing.
  template <class T>
  std::unique_ptr<T> Keep(std::unique_ptr<T> made) {
    return made;
  }

  StandInArt art_;
  std::vector<Watched<StandInBed>> beds_;
  std::vector<Watched<StandInPest>> pests_;
  Watched<StandInFountain> fountain_;
  Watched<StandInBuilding<cMagicObject>> magic_;
  Watched<StandInBuilding<cGardenGates>> gates_;
  StandInBugManager* schedule_ = nullptr;
  StandInNpc* npc_ = nullptr;
};

}  // namespace thornmere_test
