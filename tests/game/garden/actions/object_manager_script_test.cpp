// The object manager's script functions in the window manager's script:
// starting a click mode, a broadcast that waits for the queue, applying
// the queue, and the globals' end with the manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ui/window_script.h"
#include "game/garden/actions/object_manager.h"
#include "tests/engine/script/script_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/game/garden/actions/action_test_support.h"

namespace {

// Swaps a script with a live window script into the window manager, so the globals the object
// manager binds can be called as Lua code and looked up by name.
class ManagerScript : public wtest::ManagerTest {
 protected:
  struct RealScript : wtest::FakeScript {
    TWindowScript window;
    TWindowScript* GetWindowScript() override { return &window; }
  };
  void SetUp() override {
    wtest::ManagerTest::SetUp();
    // The script goes in before the test creates its object manager, because creation is what
    // binds the globals into this state.
    manager->SetScript(&real);
    cGameObjectManager::Destroy();
  }
  void TearDown() override {
    objects.clear();
    cGameObjectManager::Destroy();
    // The real script is a member of this fixture and dies before the base class does, so the
    // base's own script is put back before the base teardown runs.
    if (manager) manager->SetScript(&script);
    wtest::ManagerTest::TearDown();
  }
  std::string Run(const std::string& code) { return script_test::RunLua(real.window.GetState(), code); }
  std::string Global(const char* name) { return script_test::Global(real.window.GetState(), name); }

  RealScript real;
  action_test::Journal journal;
  std::vector<std::unique_ptr<action_test::RecObject>> objects;
};

TEST_F(ManagerScript, ClickModesAndBypassesFromScripts) {
  cGameObjectManager* m = cGameObjectManager::Create();
  for (const char* id : {"A", "B"}) {
    objects.push_back(std::make_unique<action_test::RecObject>(id, &journal));
    objects.back()->Register();
  }
  objects[0]->Tag("EndDay");
  m->GM_ProcessGOActions();
  ASSERT_EQ(Run("GM_StartPersistentAction('ShopClick')"), "");
  EXPECT_EQ(m->GetActionName(), TString("ShopClick"));
  EXPECT_EQ(m->GetCurrentAction()->IsCancellable(), false);
  ASSERT_EQ(Run("GM_BypassObjects('EndDay')"), "");
  EXPECT_EQ(journal.Take(), "") << "nothing before the queue is applied";
  ASSERT_EQ(Run("GM_ProcessGOActions()"), "");
  // The start of ShopClick queued its notice before the broadcast was queued, so both objects hear
  // it first. The broadcast then reaches A alone, since B lacks the EndDay tag.
  EXPECT_EQ(journal.Take(), "A:ShopClick:1 B:ShopClick:1 A:EndDay:1");
  // The globals go with the manager; a new manager binds them again.
  cGameObjectManager::Destroy();
  EXPECT_EQ(Global("GM_ProcessGOActions"), "<nil>");
  EXPECT_EQ(Global("GM_BypassObjects"), "<nil>");
  EXPECT_EQ(Global("GM_StartPersistentAction"), "<nil>");
  m = cGameObjectManager::Create();
  EXPECT_EQ(Global("GM_ProcessGOActions"), "<function>");
  // The function is called through a second Lua variable, so it must not depend on the global name
  // it was bound under.
  ASSERT_EQ(Run("kept = GM_StartPersistentAction; kept('UIClick')"), "");
  EXPECT_EQ(m->GetActionName(), TString("UIClick"));
}

}  // namespace
