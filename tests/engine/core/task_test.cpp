// Task lists, timed tasks and clocks, all driven by a manual time source.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/task.h"
#include "engine/core/timesource.h"

namespace {

// Named ahead so that Behaviour can take it. What a Behaviour returns becomes the result of Run()
// or Step(), and false makes the list delete the task.
struct World;
using Behaviour = std::function<bool(World&, int self)>;

// One case's whole setting: time, clocks, list and the log that tests compare. Members are
// destroyed in reverse order, so the list goes first and deletes its tasks while the clocks, the
// log and the alive set still exist.
struct World {
  // Declared before the list: the list's destructor deletes tasks, which
  // write here.
  std::string log;
  // Ids of tasks that exist; constructors add them and destructors take them out. Look here before
  // following a pointer from tasks.
  std::set<int> alive;
  // Starts away from 0 so that source time and clock time cannot be mistaken for each other: the
  // clocks begin at 0 when the source reads 5000.
  TManualTimeSource time{5000};
  TClock clock{&time};
  TClock otherClock{&time};
  // Pointers stay here after their task is deleted, so that ids keep matching positions.
  std::vector<TTask*> tasks;  // by id
  TTaskList list;

  World() {
    clock.Start();
    otherClock.Start();
    // Far from the first clock's time, so a due time carried over unconverted is noticed.
    otherClock.SetTime(70000);
  }
  ~World() {
    // Tasks taken out of the list without being deleted are ours to free.
    std::vector<TTask*> orphans;
    // The tasks are collected first and deleted afterwards, because each destructor erases its id
    // from the set this loop walks.
    for (int id : alive) {
      if (!list.Contains(tasks[id])) orphans.push_back(tasks[id]);
    }
    for (TTask* t : orphans) delete t;
  }
  // The cast is unchecked, so the id must come from AddAnim.
  TAnimTask& Anim(int id) { return *static_cast<TAnimTask*>(tasks[id]); }
};

// Logs its id on every run and "~id" when deleted.
class ScriptedTask : public TTask {
 public:
  ScriptedTask(World& w, int id, Behaviour run, std::function<bool(int)> ready)
      : w_(w), id_(id), run_(std::move(run)), ready_(std::move(ready)) {
    w_.alive.insert(id_);
  }
  ~ScriptedTask() override {
    w_.log += "~" + std::to_string(id_);
    w_.alive.erase(id_);
  }
  // Without a function of its own the task is ready on every pass.
  bool Ready(int pass) override { return ready_ ? ready_(pass) : true; }
  bool Run() override {
    // The id is written before the behaviour runs, so a behaviour that looks at log.size() already
    // counts its own run.
    w_.log += std::to_string(id_);
    // A task without a behaviour returns true and so stays in the list.
    return run_ ? run_(w_, id_) : true;
  }

 private:
  World& w_;
  int id_;
  Behaviour run_;
  std::function<bool(int)> ready_;
};

// Logs its id on every step.
class ScriptedAnim : public TAnimTask {
 public:
  ScriptedAnim(World& w, int id, TClock* clock, Behaviour step)
      : TAnimTask(clock), w_(w), id_(id), step_(std::move(step)) {
    w_.alive.insert(id_);
  }
  ~ScriptedAnim() override {
    w_.log += "~" + std::to_string(id_);
    w_.alive.erase(id_);
  }
  bool Step() override {
    // Written before the behaviour, as in ScriptedTask, so the first step sees a log of length 1.
    w_.log += std::to_string(id_);
    return step_ ? step_(w_, id_) : true;
  }

 private:
  World& w_;
  int id_;
  Behaviour step_;
};

// The id is the task's position in tasks. Behaviours may call this in the middle of a run.
int AddTask(World& w, Behaviour run = {}, std::function<bool(int)> ready = {}) {
  const int id = static_cast<int>(w.tasks.size());
  w.tasks.push_back(new ScriptedTask(w, id, std::move(run), std::move(ready)));
  w.list.AddTask(w.tasks.back());
  return id;
}

// The new task is due at once, so most cases follow with Schedule(). A null clock puts it on the
// platform time.
int AddAnim(World& w, TClock* clock, Behaviour step = {}) {
  const int id = static_cast<int>(w.tasks.size());
  w.tasks.push_back(new ScriptedAnim(w, id, clock, std::move(step)));
  w.list.AddTask(w.tasks.back());
  return id;
}

// Three plain tasks; task `who` does `what`, the others just run.
void Three(World& w, int who, Behaviour what) {
  for (int i = 0; i < 3; ++i) AddTask(w, i == who ? what : Behaviour());
}

// One call of DoAll. Pass 1 is the frame pass, on which every-frame tasks run.
struct Tick {
  uint32_t advance;  // ms the time source moves before the run
  int pass;
};

// The loops build a fresh World, play the ticks, then compare the log and the ids that are left.
struct ListCase {
  const char* name;
  std::function<void(World&)> build;
  std::vector<Tick> ticks;  // each run appends "|" to the log
  std::string log;
  std::vector<int> remaining;  // ids left in the list, in order
  std::function<void(World&)> check = {};
};

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// A single run on pass 0 with no time gone by.
const std::vector<Tick> kOnce = {{0, 0}};

}  // namespace

// In the logs a digit is a run, "~" and a digit a deletion, and "|" the return of DoAll. "01~12|"
// means that 0 ran, 1 ran and was deleted, then 2 ran.
TEST(TaskList, ChangesMadeWhileRunning) {
  const ListCase cases[] = {
      {"a task that removes itself is unlinked after the run, not deleted",
       [](World& w) { Three(w, 0, [](World& w, int me) { return w.list.RemoveTask(w.tasks[me]); }); },
       kOnce,
       "012|",
       {1, 2},
       [](World& w) { EXPECT_TRUE(w.alive.count(0)); }},
      {"a task that returns false is deleted at once",
       [](World& w) { Three(w, 1, [](World&, int) { return false; }); },
       kOnce,
       "01~12|",
       {0, 2}},
      {"a task that removes itself and returns false is deleted once",
       [](World& w) {
         // The task has left the list by the time its false is handled, yet it must still be
         // deleted, and just once.
         Three(w, 0, [](World& w, int me) {
           w.list.RemoveTask(w.tasks[me]);
           return false;
         });
       },
       kOnce,
       "0~012|",
       {1, 2}},
      {"removing a task not yet visited skips it",
       [](World& w) { Three(w, 0, [](World& w, int) { return w.list.RemoveTask(w.tasks[2]); }); },
       kOnce,
       "01|",
       {0, 1}},
      {"removing a task already visited",
       [](World& w) { Three(w, 1, [](World& w, int) { return w.list.RemoveTask(w.tasks[0]); }); },
       kOnce,
       "012|",
       {1, 2}},
      {"deleting the whole list waits for the end of the run and skips the rest",
       [](World& w) {
         // Task 1 is still inside Run() here, so nothing may be deleted yet. Task 2 never runs,
         // and all three go in list order when the run is over.
         Three(w, 1, [](World& w, int) {
           w.list.DeleteAll();
           return true;
         });
       },
       kOnce,
       "01~0~1~2|",
       {}},
      {"deleting the whole list from a task that then returns false",
       [](World& w) {
         // The false result deletes task 1 first, then the pending deletion takes 0 and 2. Asking
         // twice for that deletion changes nothing.
         Three(w, 1, [](World& w, int) {
           w.list.DeleteAll();
           w.list.DeleteAll();
           return false;
         });
       },
       kOnce,
       "01~1~0~2|",
       {}},
      {"a task taken back is not deleted with the whole list",
       [](World& w) {
         // Task 2 is out of the list before task 1 empties it, so it survives and ~World frees it.
         AddTask(w, [](World& w, int) { return w.list.RemoveTask(w.tasks[2]); });
         AddTask(w, [](World& w, int) {
           w.list.DeleteAll();
           return true;
         });
         AddTask(w);
       },
       kOnce,
       "01~0~1|",
       {},
       [](World& w) { EXPECT_TRUE(w.alive.count(2)); }},
      {"a task added during the run is visited in the same run",
       [](World& w) {
         Three(w, 2, [](World& w, int) {
           // Adds a task only while there are three, so a further run would not add another.
           if (w.tasks.size() == 3) AddTask(w);
           return true;
         });
       },
       kOnce,
       "0123|",
       {0, 1, 2, 3}},
      {"tasks that are not ready are skipped",
       [](World& w) {
         AddTask(w);
         AddTask(w, {}, [](int pass) { return pass == 1; });
         AddTask(w);
       },
       {{0, 0}, {0, 1}},
       "02|012|",
       {0, 1, 2}},
      {"a task that runs the list again inside its own run",
       [](World& w) {
         AddTask(w, [](World& w, int) {
           // The outer run logs "0" and starts a nested one, where the log reads "00" and the task
           // returns false. It is still executing in the outer call, so its deletion waits until
           // the outer run has finished: nested 1 and 2, outer 1 and 2, then "~0".
           if (w.log.size() > 1) return false;  // the nested run ends this task
           w.list.DoAll(0);
           return true;
         });
         AddTask(w);
         AddTask(w);
       },
       kOnce,
       "001212~0|",
       {1, 2}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.build(w);
    for (const Tick& t : c.ticks) {
      w.time.Advance(t.advance);
      w.list.DoAll(t.pass);
      w.log += "|";
      // Checked after each run because nested runs and postponed deletions must also leave the
      // list idle.
      EXPECT_FALSE(w.list.IsBusy());
    }
    EXPECT_EQ(w.log, c.log);
    std::vector<int> remaining;
    for (int id = 0; id < static_cast<int>(w.tasks.size()); ++id) {
      // The alive test comes first, so a deleted task's pointer is not passed on. Ids are handed
      // out in the order of adding, which makes id order list order.
      if (w.alive.count(id) && w.list.Contains(w.tasks[id])) remaining.push_back(id);
    }
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(w.list.Size(), c.remaining.size());
    if (c.check) c.check(w);
  }
}

TEST(TaskList, TimedTasks) {
  // The arguments of Schedule are the delay, whether to repeat, whether to count from now, and
  // whether to catch up. Unless a case sets its clock, time starts at 0 and a new task is due at
  // 0, so a delay of 10 makes it due at 10.
  const ListCase cases[] = {
      {"a repeating task 1500 ms late drops its backlog and steps once",
       [](World& w) {
         AddAnim(w, &w.clock);
         // Due at 10 and run at 1510, the task is 1500 ms late, more than the 1000 ms that are
         // caught up. It steps once and is next due at 1520, hence -10.
         w.Anim(0).Schedule(10, true, false, true);
       },
       {{1510, 0}},
       "0|",
       {0},
       [](World& w) { EXPECT_EQ(w.Anim(0).GetTimeSinceDue(), -10); }},
      {"a repeating task 500 ms late with catch-up steps 50 times",
       [](World& w) {
         AddAnim(w, &w.clock);
         // At 510 the steps due at 10, 20 and so on up to 500 are made, 50 in all. The due time
         // then equals the present time, which ends the catch-up.
         w.Anim(0).Schedule(10, true, false, true);
       },
       {{510, 0}},
       Repeat('0', 50) + "|",
       {0},
       [](World& w) { EXPECT_EQ(w.Anim(0).GetTimeSinceDue(), 0); }},
      {"exactly 1000 ms late still catches up",
       [](World& w) {
         AddAnim(w, &w.clock);
         // Run at 1010, it is 1000 ms late and makes 100 steps; the backlog is dropped only beyond
         // that.
         w.Anim(0).Schedule(10, true, false, true);
       },
       {{1010, 0}},
       Repeat('0', 100) + "|",
       {0}},
      {"a late task without catch-up steps once per run",
       [](World& w) {
         AddAnim(w, &w.clock);
         // One step per run moves the due time by 10 each time, from 10 to 20 to 30, and 510 - 30
         // leaves 480.
         w.Anim(0).Schedule(10, true, false, false);
       },
       {{510, 0}, {0, 0}},
       "0|0|",
       {0},
       [](World& w) { EXPECT_EQ(w.Anim(0).GetTimeSinceDue(), 480); }},
      {"rescheduling from now never catches up",
       [](World& w) {
         AddAnim(w, &w.clock);
         // The step at 510 makes the task due at 520, so it rests at 519 and runs again at 520.
         w.Anim(0).Schedule(10, true, true, true);
       },
       {{510, 0}, {9, 0}, {1, 0}},
       "0||0|",
       {0}},
      {"a task is not run before it is due",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(10, false, true, false);
       },
       {{9, 0}, {1, 0}},
       "|0|",
       {0}},
      {"a one-shot task stays due until it stops itself",
       [](World& w) {
         AddAnim(w, &w.clock, [](World& w, int me) {
           // The marks between the runs count too: the third run sees "0|0|0", five characters,
           // and stops the task.
           if (w.log.size() > 3) w.Anim(me).Stop();
           return true;
         });
         w.Anim(0).Schedule(10, false, true, false);
       },
       {{10, 0}, {0, 0}, {0, 0}, {100, 0}},
       "0|0|0||",
       {0}},
      {"a step that stops the task ends the catch-up",
       [](World& w) {
         AddAnim(w, &w.clock, [](World& w, int me) {
           if (w.log.size() == 3) w.Anim(me).Stop();
           return true;
         });
         w.Anim(0).Schedule(10, true, false, true);
       },
       {{510, 0}},
       "000|",
       {0},
       [](World& w) { EXPECT_FALSE(w.Anim(0).IsScheduled()); }},
      {"a step that returns false ends the catch-up and the task",
       [](World& w) {
         // The second step sees "00" and returns false, so 48 owed steps are dropped along with
         // the task.
         AddAnim(w, &w.clock, [](World& w, int) { return w.log.size() < 2; });
         w.Anim(0).Schedule(10, true, false, true);
       },
       {{510, 0}},
       "00~0|",
       {}},
      // The steps stop the task after five, so a catch-up that never ends
      // shows as a long log instead of a hang.
      {"a late one-shot task with catch-up steps once per run",
       [](World& w) {
         AddAnim(w, &w.clock, [](World& w, int me) {
           if (w.log.size() >= 5) w.Anim(me).Stop();
           return true;
         });
         w.Anim(0).Schedule(10, false, false, true);
       },
       {{510, 0}, {0, 0}},
       "0|0|",
       {0}},
      {"a late task repeating with no delay and catch-up steps once per run",
       [](World& w) {
         AddAnim(w, &w.clock, [](World& w, int me) {
           if (w.log.size() >= 5) w.Anim(me).Stop();
           return true;
         });
         // With a period of 0 a step does not move the due time on, so catching up would never
         // bring the task level with the clock.
         w.Anim(0).Schedule(0, true, false, true);
       },
       {{510, 0}, {0, 0}},
       "0|0|",
       {0}},
      {"catch-up runs across the wrap of the clock's time",
       [](World& w) {
         // Due at 0xFFFFFF0A, and 510 ms later the clock reads 0xFE. The lateness must still come
         // out as 500, which needs the difference of the two times and not a plain comparison.
         w.clock.SetTime(0xFFFFFF00u);
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(10, true, false, true);
       },
       {{510, 0}},
       Repeat('0', 50) + "|",
       {0},
       [](World& w) { EXPECT_EQ(w.Anim(0).GetTimeSinceDue(), 0); }},
      {"a clock set forward past the due time runs the task",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(100, false, true, false);
         // The due time is reached by setting the clock, without the time source moving.
         w.clock.SetTime(100);
       },
       {{0, 0}},
       "0|",
       {0}},
      {"a clock set back delays the task",
       [](World& w) {
         w.clock.SetTime(1000);
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(10, false, true, false);
         // The task stays due at 1010, so the clock has to cover the first 1000 ms again: nothing
         // at 0 or 1000, a run at 1010.
         w.clock.SetTime(0);
       },
       {{0, 0}, {1000, 0}, {10, 0}},
       "||0|",
       {0}},
      {"a paused clock holds its task",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(10, false, true, false);
         w.clock.Pause();
       },
       {{1000, 0}},
       "|",
       {0},
       [](World& w) {
         w.clock.Start();
         w.time.Advance(10);
         w.list.DoAll(0);
         EXPECT_EQ(w.log, "|0");
       }},
      {"a task moved to another clock keeps the time it had left",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(10, false, true, false);
         // With 10 ms left and the other clock at 70000, the new due time is 70010.
         w.Anim(0).SetClock(&w.otherClock);
       },
       {{9, 0}, {1, 0}},
       "|0|",
       {0},
       [](World& w) { EXPECT_EQ(w.Anim(0).GetDueTime(), 70010u); }},
      {"a task moved while overdue stays as overdue",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(10, true, false, true);
         w.time.Advance(40);
         // At 40 the task is 30 ms late. On the other clock, now at 70040, it becomes due at 70010
         // and catches up with three steps.
         w.Anim(0).SetClock(&w.otherClock);
         EXPECT_EQ(w.Anim(0).GetTimeSinceDue(), 30);
       },
       {{0, 0}},
       "000|",
       {0}},
      {"an every-frame task runs on frames only and stays unscheduled",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Stop();
         // With no due time left, only the frame pass can run this task, however much time goes
         // by.
         w.Anim(0).SetRunEveryFrame(true);
       },
       {{2000, 1}, {0, 0}, {2000, 1}},
       "0||0|",
       {0},
       [](World& w) { EXPECT_FALSE(w.Anim(0).IsScheduled()); }},
      {"an every-frame task with a due time also runs when due",
       [](World& w) {
         AddAnim(w, &w.clock);
         w.Anim(0).Schedule(50, true, false, false);
         w.Anim(0).SetRunEveryFrame(true);
       },
       {{0, 1}, {0, 0}, {100, 0}},
       "0||0|",
       {0}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    c.build(w);
    for (const Tick& t : c.ticks) {
      w.time.Advance(t.advance);
      w.list.DoAll(t.pass);
      w.log += "|";
    }
    EXPECT_EQ(w.log, c.log);
    std::vector<int> remaining;
    for (int id = 0; id < static_cast<int>(w.tasks.size()); ++id) {
      if (w.alive.count(id) && w.list.Contains(w.tasks[id])) remaining.push_back(id);
    }
    EXPECT_EQ(remaining, c.remaining);
    if (c.check) {
      // Starts the log afresh, so a check that runs the list again sees "|" followed by its own
      // steps.
      w.log.clear();
      w.log += "|";
      c.check(w);
    }
  }
}

TEST(TaskList, DeleteAllWhenIdleDeletesEveryTaskOnce) {
  World w;
  for (int i = 0; i < 3; ++i) AddTask(w);
  // The second entry must not lead to a second deletion.
  w.list.AddTask(w.tasks[1]);  // listed twice
  w.list.DeleteAll();
  EXPECT_EQ(w.log, "~0~1~2");
  EXPECT_EQ(w.list.Size(), 0u);
  // The task is already deleted, so its address serves merely as something to look for; the list
  // is empty and answers false.
  EXPECT_FALSE(w.list.RemoveTask(w.tasks[0]));
}

TEST(TaskList, DestructorDeletesRemainingTasks) {
  // Needs no World: the counter lives outside the list's scope and can be read after the
  // destructor has run.
  struct Counted : TTask {
    explicit Counted(int* deleted) : deleted_(deleted) {}
    ~Counted() override { ++*deleted_; }
    bool Run() override { return true; }
    int* deleted_;
  };
  int deleted = 0;
  {
    TTaskList list;
    list.AddTask(new Counted(&deleted));
    list.AddTask(new Counted(&deleted));
    list.DoAll(0);
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 2);
}

TEST(AnimTask, ScheduleCountsFromThePreviousDueTimeUnlessAskedFromNow) {
  World w;
  AddAnim(w, &w.clock);
  TAnimTask& t = w.Anim(0);
  EXPECT_TRUE(t.IsScheduled());
  EXPECT_EQ(t.GetTimeSinceDue(), 0);  // due at construction
  w.time.Advance(30);
  EXPECT_EQ(t.Schedule(100, false, false, false), 100);
  // The old due time was 0 and the clock reads 30, so the task is now due at 100, 70 ms ahead.
  EXPECT_EQ(t.GetTimeSinceDue(), -70);  // from the old due time
  EXPECT_EQ(t.GetPeriod(), 0);
  t.Schedule(100, true, true, false);
  EXPECT_EQ(t.GetTimeSinceDue(), -100);  // from now
  EXPECT_EQ(t.GetPeriod(), 100);
  t.Stop();
  // An unscheduled task reports -1, a negative number like that of a task not yet due.
  EXPECT_EQ(t.GetTimeSinceDue(), -1);
  EXPECT_FALSE(t.Ready(0));
  // Stop() left no due time to count from, so the delay starts now although this was not asked
  // for.
  t.Schedule(5, false, false, false);  // unscheduled: from now
  EXPECT_EQ(t.GetTimeSinceDue(), -5);
}

TEST(AnimTask, WithoutAClockUsesThePlatformTime) {
  TManualTimeSource platform(1000);
  // Installed before the task is made, because a task without a clock takes its first due time
  // from the platform.
  TScopedPlatformTimeSource installed(&platform);
  World w;
  AddAnim(w, nullptr);
  TAnimTask& t = w.Anim(0);
  EXPECT_EQ(t.GetTime(), 1000u);
  t.Schedule(20, false, true, false);
  platform.Advance(19);
  EXPECT_FALSE(t.Ready(0));
  platform.Advance(1);
  EXPECT_TRUE(t.Ready(0));
  // Moving onto a clock keeps the remaining time.
  t.Schedule(20, false, true, false);
  w.Anim(0).SetClock(&w.clock);
  EXPECT_EQ(t.GetTimeSinceDue(), -20);
  EXPECT_EQ(t.GetClock(), &w.clock);
}

TEST(AnimTask, ReadinessSurvivesTheTimerWrap) {
  TManualTimeSource platform(0xFFFFFFF0u);
  TScopedPlatformTimeSource installed(&platform);
  World w;
  AddAnim(w, nullptr);
  // The sum wraps and the task is due at 0x10. Comparing the plain values would call it late right
  // away, as 0xFFFFFFF0 is the larger number.
  w.Anim(0).Schedule(0x20, true, true, false);
  platform.Advance(0x1F);
  EXPECT_FALSE(w.Anim(0).Ready(0));
  platform.Advance(1);
  EXPECT_TRUE(w.Anim(0).Ready(0));
  EXPECT_EQ(w.Anim(0).GetTimeSinceDue(), 0);
}

TEST(Clock, StartsPausedAtZeroAndRunsFromTheFirstStart) {
  TManualTimeSource source(12345);
  TClock clock(&source);
  EXPECT_TRUE(clock.IsPaused());
  EXPECT_FALSE(clock.IsStarted());
  source.Advance(500);
  // Source time that passes before the first start does not count.
  EXPECT_EQ(clock.GetTime(), 0u);
  clock.Start();
  EXPECT_EQ(clock.GetTime(), 0u);
  source.Advance(250);
  EXPECT_EQ(clock.GetTime(), 250u);
  clock.Start();  // already running: nothing changes
  EXPECT_EQ(clock.GetTime(), 250u);
}

TEST(Clock, PausedTimeIsNotCounted) {
  TManualTimeSource source;
  TClock clock(&source);
  clock.Start();
  source.Advance(1000);
  // Pause() returns whether the clock was paused already.
  EXPECT_FALSE(clock.Pause());
  EXPECT_TRUE(clock.Pause());  // already paused
  source.Advance(2000);
  EXPECT_EQ(clock.GetTime(), 1000u);
  clock.Start();
  EXPECT_EQ(clock.GetTime(), 1000u);
  source.Advance(5);
  EXPECT_EQ(clock.GetTime(), 1005u);
  // A second pause adds to the first.
  clock.Pause();
  source.Advance(3000);
  clock.Start();
  source.Advance(5);
  // Three running stretches of 1000, 5 and 5 ms; the 5000 ms of the two pauses are left out.
  EXPECT_EQ(clock.GetTime(), 1010u);
}

TEST(Clock, SetTimeAndReset) {
  TManualTimeSource source(77);
  TClock clock(&source);
  clock.Start();
  source.Advance(40);
  clock.SetTime(1000);
  EXPECT_EQ(clock.GetTime(), 1000u);
  source.Advance(10);
  EXPECT_EQ(clock.GetTime(), 1010u);

  // Set while paused: it stays there until started, then runs on from it.
  clock.Pause();
  // While paused the clock holds the value it is given, and running adds to that value: 50 and
  // then 7 ms make 57.
  clock.SetTime(50);
  source.Advance(500);
  EXPECT_EQ(clock.GetTime(), 50u);
  clock.Start();
  source.Advance(7);
  EXPECT_EQ(clock.GetTime(), 57u);

  clock.Reset();
  EXPECT_TRUE(clock.IsPaused());
  EXPECT_EQ(clock.GetTime(), 0u);
  source.Advance(100);
  // The 100 ms after the reset fell into a pause, so just the 3 ms from here on count.
  clock.Start();  // a later start resumes from 0
  source.Advance(3);
  EXPECT_EQ(clock.GetTime(), 3u);
}

TEST(Clock, ArithmeticWrapsAround) {
  TManualTimeSource source(0xFFFFFF00u);
  TClock clock(&source);
  clock.Start();
  source.Advance(0x200);  // the source wraps
  // The source went from 0xFFFFFF00 to 0x100; the unsigned difference is still 0x200.
  EXPECT_EQ(clock.GetTime(), 0x200u);
  clock.SetTime(0xFFFFFFFEu);
  source.Advance(4);
  EXPECT_EQ(clock.GetTime(), 2u);
}

TEST(PlatformTime, ScopedSourceIsPutBack) {
  TManualTimeSource outer(10);
  TManualTimeSource inner(20);
  TScopedPlatformTimeSource a(&outer);
  {
    // The inner scope has to put back the source it found, which is outer and not the default one.
    TScopedPlatformTimeSource b(&inner);
    EXPECT_EQ(GetPlatformTime(), 20u);
  }
  EXPECT_EQ(GetPlatformTime(), 10u);
  TClock platformClock;  // reads the platform time
  platformClock.Start();
  outer.Advance(15);
  EXPECT_EQ(platformClock.GetTime(), 15u);
}

namespace {

// Belongs to no World or list, so the test itself decides when it dies.
class CountingAnim : public TAnimTask {
 public:
  explicit CountingAnim(TClock* clock) : TAnimTask(clock) {}
  bool Step() override {
    ++steps;
    return true;
  }
  int steps = 0;
};

// A clock that dies under its tasks hands them to the platform time with
// the time left to their due times; a task that dies first is forgotten by
// its clock (both checked under the sanitizer).
TEST(ClockLifetime, DyingClockMovesItsTasksToThePlatformTime) {
  TManualTimeSource platform(50000);
  TScopedPlatformTimeSource scoped(&platform);
  TManualTimeSource source(100);
  // Declared outside the block so that it outlives the clock it is moved to.
  CountingAnim survivor(nullptr);
  {
    TClock clock(&source);
    clock.Start();
    clock.SetTime(7000);
    survivor.SetClock(&clock);
    survivor.Schedule(30, true, true, false);  // due at clock time 7030
    auto early = std::make_unique<CountingAnim>(&clock);
    early.reset();  // leaves the clock's list
    source.Advance(10);
    // The copy dies before clock does. If it had taken tasks along, its end would move them as
    // well.
    TClock copy(clock);  // the copy takes no tasks along
  }
  EXPECT_EQ(survivor.GetClock(), nullptr);
  // 10 of the 30 ms passed on the clock, and the remaining 20 are added to the platform's 50000.
  // The clock's own due time of 7030 would mean nothing there.
  EXPECT_EQ(survivor.GetDueTime(), 50020u);  // 20 ms left, now on the platform time
  platform.Advance(19);
  EXPECT_FALSE(survivor.Ready(0));
  platform.Advance(1);
  EXPECT_TRUE(survivor.Ready(0));
}

}  // namespace
