// Bytes become a sequence of object-manager operations: objects made,
// registered, re-sorted, unregistered and deleted, tags changed, actions
// started, cancelled and broadcast, the queue applied, mouse moves and
// clicks, frames. Objects and actions run further operations from inside
// their handlers (nested up to three deep), deleting objects, replacing the
// running action and applying the queue under the manager's walks. An
// object that was unregistered must never be visited (checked), and ASan
// catches any use of a deleted object or action.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "game/framework/objects/game_object.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint32_t Next(uint32_t bound) {
    if (bound == 0 || pos_ >= size_) return 0;
    return data_[pos_++] % bound;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

constexpr int kSlots = 8;
constexpr int kMaxDepth = 3;
const char* const kNames[] = {"T", "U", "GameClick", "NullAction"};

struct Run;
void Step(Run& run, int depth);

class FuzzObject : public cGameObject {
 public:
  FuzzObject(Run* run, int slot) : run_(run), slot_(slot) {}
  ~FuzzObject() override {
    Unregister();
    removed = true;
  }
  void OnAction(const TString&, int) override;
  bool removed = true;  // no Register since the last Unregister

 private:
  Run* run_;
  int slot_;
};

class FuzzAction : public aAction {
 public:
  FuzzAction(Run* run, uint32_t bits) : run_(run), bits_(bits) {}
  void OnStart() override { Maybe(); }
  bool OnObjectEvent(cGameObject* object, int) override;
  bool Update(float) override {
    Maybe();
    return (bits_ & 1) != 0;
  }
  bool IsPersistent() const override { return (bits_ & 2) != 0; }
  void OnStartPersistent() override { Maybe(); }
  TString GetName() const override { return TString(kNames[(bits_ >> 2) & 3]); }
  bool IsCancellable() const override { return (bits_ & 16) != 0; }
  void OnStop() override { Maybe(); }

 private:
  void Maybe();
  Run* run_;
  uint32_t bits_;
};

struct Run {
  explicit Run(Bytes& b) : bytes(b) {}
  Bytes& bytes;
  FuzzObject* objects[kSlots] = {};
  unsigned made[kSlots] = {};  // objects made per slot, to tell a new one from the old
  int depth = 0;
  bool closing = false;  // no nested steps while the run is taken down
};

void CheckVisited(cGameObject* object) {
  if (static_cast<FuzzObject*>(object)->removed) std::abort();  // a removed object was visited
}

void FuzzObject::OnAction(const TString&, int) {
  CheckVisited(this);
  Run& run = *run_;
  static_cast<void>(slot_);
  // Nothing of this object is touched after the nested step: it may delete it.
  if (!run.closing && run.depth < kMaxDepth && run.bytes.Next(2)) Step(run, run.depth + 1);
}

bool FuzzAction::OnObjectEvent(cGameObject* object, int) {
  if (object) CheckVisited(object);
  const bool handled = (bits_ & 32) != 0;
  Maybe();
  return handled;
}

void FuzzAction::Maybe() {
  Run& run = *run_;
  if (!run.closing && run.bytes.More() && run.depth < kMaxDepth && run.bytes.Next(3) == 0)
    Step(run, run.depth + 1);
}

TPoint Point(Bytes& b) { return TPoint(static_cast<int>(b.Next(40)) - 5, static_cast<int>(b.Next(40)) - 5); }

void Step(Run& run, int depth) {
  const int saved = run.depth;
  run.depth = depth;
  Bytes& b = run.bytes;
  cGameObjectManager* m = cGameObjectManager::GetInstance();
  const int slot = static_cast<int>(b.Next(kSlots));
  FuzzObject*& object = run.objects[slot];
  switch (b.Next(18)) {
    case 0:
      if (!object) {
        object = new FuzzObject(&run, slot);
        ++run.made[slot];
        cHitPolygon square;
        square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        square.right = square.bottom = 10;
        object->SetHitPolygon(square);
        object->SetPosition(TPoint(static_cast<int>(b.Next(4)) * 6, static_cast<int>(b.Next(4)) * 6));
        object->SetHitPriority(static_cast<int>(b.Next(4)));
        object->AddActionTag(TString(kNames[b.Next(4)]));
        object->removed = false;
        object->Register();
      }
      break;
    case 1:
      if (object) {
        FuzzObject* doomed = object;
        object = nullptr;
        delete doomed;
      }
      break;
    case 2:
      if (object) {
        // Handlers run inside may delete it, and even make another in its slot.
        FuzzObject* unregistered = object;
        const unsigned made = run.made[slot];
        unregistered->Unregister();
        if (run.objects[slot] == unregistered && run.made[slot] == made) unregistered->removed = true;
      }
      break;
    case 3:
      if (object) {
        object->removed = false;
        object->Register();
      }
      break;
    case 4:
      if (object) {
        const int priority = static_cast<int>(b.Next(4));
        if (priority != object->GetPriority()) object->removed = false;
        object->SetPriority(priority);
      }
      break;
    case 5:
      if (object) {
        const TString tag(kNames[b.Next(4)]);
        if (b.Next(2))
          object->AddActionTag(tag);
        else
          object->RemoveActionTag(tag);
      }
      break;
    case 6: m->StartAction(new FuzzAction(&run, b.Next(64))); break;
    case 7: m->BroadcastAction(new FuzzAction(&run, b.Next(64))); break;
    case 8: m->GM_ProcessGOActions(); break;
    case 9: m->OnMouseMove(Point(b)); break;
    case 10: m->OnMouseDown(Point(b)); break;
    case 11: m->OnMouseUp(Point(b)); break;
    case 12: m->CancelAction(b.Next(2) != 0); break;
    case 13: m->Update(0.01f); break;
    case 14: m->QueueActionStarted(); break;
    case 15: m->SetMouseEnabled(b.Next(4) != 0); break;
    case 16: m->GM_BypassObjects(TString(kNames[b.Next(4)])); break;
    default: m->GM_StartPersistentAction(TString(kNames[b.Next(4)])); break;
  }
  run.depth = saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cGameObjectManager::Create();
  Bytes bytes(data, size);
  Run run(bytes);
  for (int steps = 0; bytes.More() && steps < 2000; ++steps) Step(run, 0);
  run.closing = true;
  for (FuzzObject*& object : run.objects) {
    delete object;
    object = nullptr;
  }
  cGameObjectManager::Destroy();
  return 0;
}
