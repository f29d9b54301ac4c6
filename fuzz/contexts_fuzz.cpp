// Turns bytes into a variables file, saved records and a run of store
// operations, some of them performed by listeners while they are told of a
// change (changing counters, moving the prefix, reloading the store, adding,
// removing and deleting listeners). Nothing may crash or touch freed memory.
//
// Layout: the variables file up to the first zero byte, then a record's bytes
// up to the next zero byte, then one byte per operation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "engine/files/prefs.h"
#include "engine/files/xml.h"
#include "game/framework/vars/context_manager.h"

namespace {

struct Run;

struct Listener : cContextListener {
  Run* run = nullptr;
  std::uint8_t action = 0;
  void OnContextChanged(const TString&, int, int) override;
};

struct Run {
  const std::uint8_t* ops = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  int depth = 0;
  std::vector<std::unique_ptr<Listener>> listeners;
  const std::vector<TString> names = {TString("a"), TString("b"), TString("already_played"), TString("x")};
  const std::vector<TString> prefixes = {TString("p_"), TString("q_"), TString(""), TString("r_")};

  std::uint8_t Next() { return at < size ? ops[at++] : 0; }

  void Do(std::uint8_t op, std::uint8_t arg) {
    cContextManager* store = cContextManager::GetInstance();
    if (!store) return;
    const TString& name = names[arg % names.size()];
    const int amount = static_cast<int>(static_cast<std::int8_t>(arg)) * 0x1000000;
    switch (op % 14) {
      case 0: store->GetCount(name); break;
      case 1: store->SupplyItem(name, amount); break;
      case 2: store->RemoveItem(name, amount); break;
      case 3: store->SetItemCount(name, amount); break;
      case 4: {
        auto& l = listeners[arg % listeners.size()];
        if (!l) {
          l = std::make_unique<Listener>();
          l->run = this;
          l->action = arg;
        }
        store->AddListener(name, l.get());
        break;
      }
      case 5:
        if (auto& l = listeners[arg % listeners.size()]) store->RemoveListener(name, l.get());
        break;
      case 6: listeners[arg % listeners.size()].reset(); break;
      case 7: store->SetPrefix(prefixes[arg % prefixes.size()], (arg & 0x80) != 0); break;
      case 8: store->LoadUserData(); break;
      case 9: store->NotifyAll(); break;
      case 10: store->SetNotify((arg & 1) != 0); break;
      case 11: store->SaveGameState(prefixes[arg % prefixes.size()]); break;
      case 12: store->CopyGameState(prefixes[arg % 4], prefixes[(arg >> 2) % 4], (arg & 0x80) != 0); break;
      case 13: store->SavePersistent(); break;
    }
  }
};

void Listener::OnContextChanged(const TString&, int, int) {
  // Bounded: a listener's change may tell listeners again.
  // The action may delete this listener: nothing of it is read afterwards.
  Run* const r = run;
  if (r->depth >= 4) return;
  ++r->depth;
  r->Do(action, static_cast<std::uint8_t>(action * 7 + 3));
  --r->depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t end = 0;
  while (end < size && data[end] != 0) ++end;
  const std::string config(reinterpret_cast<const char*>(data), end);
  const std::size_t recordStart = end + 1 < size ? end + 1 : size;
  std::size_t recordEnd = recordStart;
  while (recordEnd < size && data[recordEnd] != 0) ++recordEnd;
  const std::size_t recordSize = recordEnd - recordStart;

  TPrefs prefs(false);
  prefs.SetInt(TString("curuser"), 0, -1, false);
  for (const char* key : {"p__data", "q__data", "persistent_data"})
    prefs.SetData(TString(key), data + recordStart, static_cast<int>(recordSize), 0, false);
  cContextManager::SetPrefsSource([&prefs] { return &prefs; });

  TXmlNode document;
  document.ParseString(config.c_str());
  cContextManager::CreateFrom(document, nullptr);
  Run run;
  run.listeners.resize(4);
  run.ops = recordEnd < size ? data + recordEnd + 1 : nullptr;
  run.size = recordEnd < size ? size - recordEnd - 1 : 0;
  while (run.at < run.size) {
    const std::uint8_t op = run.Next();
    run.Do(op, run.Next());
  }
  // Listeners outliving the store, and the store outliving listeners.
  if (run.size % 2) run.listeners.clear();
  cContextManager::Destroy();
  run.listeners.clear();
  cContextManager::SetPrefsSource(nullptr);
  return 0;
}
