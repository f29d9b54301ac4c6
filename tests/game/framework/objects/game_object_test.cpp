// Game objects: hit tests relative to the position, action tags, class
// tokens, and what reaches the object manager (a recording fake in place of
// the garden's) through Register, Unregister and SetPriority.
#include "game/framework/objects/game_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/sprites/sprite_holder.h"

namespace {

struct Thing : cGameObject {
  static cGameClassId TypeId() {
    static const char token = 0;
    return &token;
  }
  const char* GetClassName() const override { return "Thing"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }
  void OnAction(const TString& name, int event) override {
    seen.push_back(std::string(name.CStr()) + ":" + std::to_string(event));
  }
  std::vector<std::string> seen;
};

// Queues as the garden's manager does and applies the queue on request.
struct RecordingManager : IGameObjectManager {
  struct Command {
    std::string what;
    cGameObject* object;
    int priority;
  };
  void AddObject(cGameObject* o) override { queue.push_back({"add", o, 0}); }
  void RemoveObject(cGameObject* o) override { queue.push_back({"remove", o, 0}); }
  void SetObjectPriority(cGameObject* o, int p) override { queue.push_back({"priority", o, p}); }
  void ProcessActions() override {
    std::vector<Command> now;
    now.swap(queue);
    for (const Command& c : now) {
      applied.push_back(c.what);
      if (c.what == "add") objects.push_back(c.object);
      if (c.what == "remove" || c.what == "priority") std::erase(objects, c.object);
      if (c.what == "priority") {
        c.object->SetHitPriority(c.priority);
        objects.push_back(c.object);
      }
    }
  }
  std::vector<Command> queue;
  std::vector<std::string> applied;
  std::vector<cGameObject*> objects;
};

class GameObject : public ::testing::Test {
 protected:
  void SetUp() override { SetGameObjectManager(&manager); }
  void TearDown() override { SetGameObjectManager(nullptr); }
  RecordingManager manager;
};

TEST_F(GameObject, HitTestIsRelativeToThePosition) {
  Thing thing;
  cHitPolygon square;
  ParseHitPolygon(TString("-10,-10;10,-10;10,10;-10,10;"), square);
  thing.SetHitPolygon(square);
  thing.SetPosition(TPoint(100, 200));
  EXPECT_TRUE(thing.HitTest(TPoint(100, 200)));
  EXPECT_TRUE(thing.HitTest(TPoint(110, 190)));
  EXPECT_FALSE(thing.HitTest(TPoint(90, 200))) << "the left border is outside";
  EXPECT_FALSE(thing.HitTest(TPoint(0, 0)));
  // A far position does not overflow the subtraction.
  thing.SetPosition(TPoint(2147483647, -2147483647 - 1));
  EXPECT_FALSE(thing.HitTest(TPoint(-2147483647 - 1, 2147483647)));
  EXPECT_TRUE(thing.HitTest(TPoint(2147483647, -2147483647 - 1)));
  // The object keeps its own copy of the polygon.
  square.points.clear();
  EXPECT_EQ(thing.GetHitPolygon().points.size(), 4u);
}

TEST_F(GameObject, TagsAndClassTokens) {
  Thing thing;
  EXPECT_FALSE(thing.HasActionTag(TString("GameClick")));
  thing.AddActionTag(TString("GameClick"));
  thing.AddActionTag(TString("GameClick"));
  thing.AddActionTag(TString("ShopClick"));
  EXPECT_EQ(thing.GetActionTags().size(), 2u);
  thing.RemoveActionTag(TString("GameClick"));
  thing.RemoveActionTag(TString("Absent"));
  EXPECT_FALSE(thing.HasActionTag(TString("GameClick")));
  EXPECT_TRUE(thing.HasActionTag(TString("ShopClick")));

  EXPECT_TRUE(thing.IsKindOf(Thing::TypeId()));
  EXPECT_TRUE(thing.IsKindOf(cGameObject::TypeId()));
  EXPECT_NE(Thing::TypeId(), cGameObject::TypeId());
  EXPECT_STREQ(thing.GetClassName(), "Thing");
  EXPECT_FALSE(thing.ReservedQuery());
}

TEST_F(GameObject, ManagerSeesRegistrationRemovalAndPriority) {
  Thing thing;
  thing.Register();
  EXPECT_TRUE(manager.objects.empty()) << "registration is queued";
  manager.ProcessActions();
  ASSERT_EQ(manager.objects.size(), 1u);

  // The same priority queues nothing; a new one changes the stored value
  // only when the manager applies it.
  thing.SetPriority(0);
  EXPECT_TRUE(manager.queue.empty());
  thing.SetPriority(20);
  EXPECT_EQ(thing.GetPriority(), 0);
  manager.ProcessActions();
  EXPECT_EQ(thing.GetPriority(), 20);
  EXPECT_EQ(manager.objects.size(), 1u);

  // Unregister leaves the manager without the object before it returns,
  // applying whatever else was queued as well.
  Thing other;
  other.Register();
  thing.Unregister();
  EXPECT_TRUE(manager.queue.empty());
  ASSERT_EQ(manager.objects.size(), 1u);
  EXPECT_EQ(manager.objects[0], &other);
  other.Unregister();
}

TEST_F(GameObject, WithoutAManagerNothingHappens) {
  SetGameObjectManager(nullptr);
  Thing thing;
  thing.Register();
  thing.SetPriority(10);
  thing.Unregister();
  EXPECT_EQ(thing.GetPriority(), 0);
  EXPECT_TRUE(manager.queue.empty());
  EXPECT_TRUE(manager.applied.empty());
}

TEST(WorldHolders, HoldersAreFoundThroughTheRegisteredWorld) {
  struct World : IWorldHolders {
    std::shared_ptr<cSpriteHolder> effect = std::make_shared<cSpriteHolder>(7);
    std::shared_ptr<cSpriteHolder> GetHolder(const TString& name) override {
      return name == TString("effect") ? effect : nullptr;
    }
  } world;
  EXPECT_EQ(GetWorldHolders(), nullptr);
  SetWorldHolders(&world);
  EXPECT_EQ(GetWorldHolders()->GetHolder(TString("effect")), world.effect);
  EXPECT_EQ(GetWorldHolders()->GetHolder(TString("night")), nullptr);
  SetWorldHolders(nullptr);
  EXPECT_EQ(GetWorldHolders(), nullptr);
}

}  // namespace
