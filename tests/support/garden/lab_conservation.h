// A laboratory driven by bytes, and the books it must keep: every bud that
// leaves storage is in the air, put into a slot, used by a finished potion
// or sold; every coin that lands is the price of something sold; no slot
// ever holds more of a bud than its recipe asks (it could never finish).
//
// The bytes give a workbook (LabDriverWorkbook), then the starting counters
// and a run of operations: presses on slots (now and then a name that is
// no slot), sales of one or all of a potion or a bud, pointer moves with
// tutorial steps, buds arriving in storage, clock steps, and closing and
// reopening the laboratory while things fly. The books are checked after
// every operation; at the end the air is let empty, every slot must be
// bound again, and the laboratory is closed and checked once more.
//
// The host opens and closes the laboratory, runs script text and lets time
// pass; the shipped laboratory script (tests) or a small one of its own
// (the fuzz target) builds the screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/tstring.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/lab/lab_workbook.h"
#include "game/garden/lab/sell_screen.h"

namespace thornmere_test {

// The bytes in turn; zeros once they run out.
class LabBytes {
 public:
  LabBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Next(uint32_t bound) {
    if (bound == 0) return 0;
    return pos_ < size_ ? data_[pos_++] % bound : 0;
  }
  bool More() const { return pos_ < size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Nine potions of up to three of each bud (most cells empty) at costs up
// to 765, and nine bud prices up to 19.
inline std::string LabDriverWorkbook(LabBytes& bytes) {
  std::string out =
      "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
      "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"Potions\"><Table "
      "ss:ExpandedColumnCount=\"10\" ss:ExpandedRowCount=\"10\">"
      "<Row><Cell><Data>cost</Data></Cell>";
  for (const char* column : lab::kBudColumns) out += std::string("<Cell><Data>") + column + "</Data></Cell>";
  out += "</Row>";
  for (int n = 0; n < lab::kPotionCount; ++n) {
    out += "<Row><Cell><Data>" + std::to_string(bytes.Next(256) * 3) + "</Data></Cell>";
    for (int b = 0; b < lab::kBudKinds; ++b) {
      const uint32_t v = bytes.Next(8);
      out += "<Cell><Data>" + std::to_string(v < 5 ? 0 : v - 4) + "</Data></Cell>";
    }
    out += "</Row>";
  }
  out +=
      "</Table></Worksheet><Worksheet ss:Name=\"Buds\"><Table ss:ExpandedColumnCount=\"9\" "
      "ss:ExpandedRowCount=\"2\"><Row>";
  for (const char* column : lab::kBudColumns) out += std::string("<Cell><Data>") + column + "</Data></Cell>";
  out += "</Row><Row>";
  for (int b = 0; b < lab::kBudKinds; ++b)
    out += "<Cell><Data>" + std::to_string(bytes.Next(20)) + "</Data></Cell>";
  return out + "</Row></Table></Worksheet></Workbook>";
}

struct LabDriverHost {
  // Opens the laboratory over the garden and answers its screen (null when
  // it could not be opened).
  std::function<cSellScreen*()> open;
  // Closes it at once.
  std::function<void()> close;
  std::function<void(const std::string&)> run;
  // Lets the milliseconds pass (in steps of the host's choice).
  std::function<void(uint32_t)> tick;
};

class LabConservation {
 public:
  // Reads the starting counters, then runs the operations; answers the
  // first rule broken, or "" when the books held throughout.
  std::string Run(LabBytes& bytes, const LabDriverHost& host) {
    cContextManager* vars = cContextManager::GetInstance();
    if (!vars) return "no game variables";
    vars_ = vars;
    int collected = 0;
    for (int b = 0; b < lab::kBudKinds; ++b) {
      const uint32_t v = bytes.Next(16);
      start_[b] = v == 15 ? -2 : static_cast<int>(v);
      Set(lab::kBudNames[b], start_[b]);
      collected += start_[b] > 0 ? start_[b] : 0;
    }
    Set("bud_collected", collected);
    for (int n = 1; n <= lab::kPotionCount; ++n) {
      potionStart_[n - 1] = static_cast<int>(bytes.Next(3));
      Set(Potion(n).c_str(), potionStart_[n - 1]);
    }
    for (int n = 1; n <= lab::kPotionCount; ++n)
      for (const char* bud : lab::kBudNames) Set(("Slot" + std::to_string(n) + bud).c_str(), 0);
    Set("hint_group_lab", static_cast<int>(bytes.Next(3)));
    Set("tutorial_skipped", static_cast<int>(bytes.Next(2)));
    Set("money", 1000);
    moneyStart_ = 1000;
    lab_ = host.open();
    if (!lab_) return "the laboratory did not open";
    for (int n = 0; n < lab::kPotionCount; ++n) recipes_[n] = lab_->GetSlots()[n].recipe;
    std::string broken = Check("opening");
    for (int op = 0; broken.empty() && bytes.More() && op < 200; ++op) {
      const std::string what = Step(bytes, host);
      if (!lab_) return "the laboratory did not open again (" + what + ")";
      broken = Check(what);
    }
    if (!broken.empty()) return broken;
    // The air empties; every slot is bound again.
    for (int i = 0; i < 400 && cFxAFlyImage::GetActiveCount() > 0; ++i) host.tick(40);
    if (cFxAFlyImage::GetActiveCount() > 0) return "flights still in the air after 16 s";
    host.tick(2100);
    broken = Check("the air emptied");
    if (!broken.empty()) return broken;
    for (int n = 1; n <= lab::kPotionCount; ++n) {
      if (!lab_->GetSlots()[n - 1].slotWindow) return "slot " + std::to_string(n) + " is stuck unbound";
      // A slot holding all it needs would have finished.
      bool full = !recipes_[n - 1].empty();
      for (const auto& [bud, need] : recipes_[n - 1])
        full = full && Count("Slot" + std::to_string(n) + bud.CStr()) >= need;
      if (full) return "slot " + std::to_string(n) + " holds its whole recipe and does not finish";
    }
    host.close();
    lab_ = nullptr;
    return Check("closed");
  }

  int Presses() const { return presses_; }
  int Sales() const { return sales_; }
  int PotionsMade() const { return made_; }

 private:
  static std::string Potion(int n) { return "potion_" + std::to_string(n); }
  int Count(const std::string& name) const { return vars_->GetCount(TString(name.c_str())); }
  void Set(const char* name, int value) { vars_->SetItemCount(TString(name), value); }

  std::string Step(LabBytes& bytes, const LabDriverHost& host) {
    // Presses 4 in 20, sales 4, pointer moves 2, harvests 2, clock steps 7,
    // closing and reopening 1.
    const uint32_t pick = bytes.Next(20);
    const int n = 1 + static_cast<int>(bytes.Next(9));
    const uint32_t op = pick < 4    ? 0
                        : pick < 8  ? 2 + (pick & 3)
                        : pick < 10 ? 6
                        : pick < 12 ? 7
                        : pick < 19 ? 8
                                    : 9;
    switch (op) {
      case 0: {
        ++presses_;
        const std::string slot = bytes.Next(16) == 0 ? "Slot1x" : "Slot" + std::to_string(n);
        host.run("AssemblyPotion('" + slot + "')");
        return "press " + slot;
      }
      case 2:
      case 3: {
        const char* fn = op == 2 ? "SellOne" : "SellAll";
        const int price = lab_->GetSlots()[n - 1].cost;
        const int before = Count(Potion(n));
        host.run(std::string(fn) + "('" + Potion(n) + "', 'game/common/laboratory/gold', 700, 236, " +
                 std::to_string(n) + ")");
        const int sold = before - Count(Potion(n));
        potionSold_[n - 1] += sold;
        gain_ += static_cast<int64_t>(sold) * price;
        sales_ += sold > 0 ? 1 : 0;
        return std::string(fn) + " " + Potion(n);
      }
      case 4:
      case 5: {
        const char* fn = op == 4 ? "SellOneFlower" : "SellAllFlower";
        const char* bud = lab::kBudNames[n - 1];
        const int price = lab_->GetBudPrices()[n - 1];
        const int before = Count(bud);
        host.run(std::string(fn) + "('" + bud + "', 'game/common/laboratory/gold', 196, 150, " +
                 std::to_string(n) + ")");
        const int sold = before - Count(bud);
        sold_[n - 1] += sold;
        gain_ += static_cast<int64_t>(sold) * price;
        sales_ += sold > 0 ? 1 : 0;
        return std::string(fn) + " " + bud;
      }
      case 6: {
        // The pointer somewhere, with a tutorial step that it may move on.
        const char* const steps[] = {"hint_potion_make",    "hint_click_potion", "hint_potion_make_2",
                                     "hint_click_potion_2", "hint_good_job",     "hint_group_lab"};
        Set(steps[bytes.Next(6)], static_cast<int>(bytes.Next(3)));
        const TPoint at(static_cast<int>(bytes.Next(256)) * 4, static_cast<int>(bytes.Next(192)) * 4);
        lab_->OnMouseMove(&at);
        return "pointer";
      }
      case 7: {
        // A harvest reaches the storage.
        const int k = 1 + static_cast<int>(bytes.Next(6));
        vars_->SupplyItem(TString(lab::kBudNames[n - 1]), k);
        vars_->SupplyItem(TString("bud_collected"), k);
        supplied_[n - 1] += k;
        return "harvest";
      }
      case 8: {
        host.tick(20 * (1 + bytes.Next(100)));
        return "clock";
      }
      default: {
        host.close();
        lab_ = nullptr;
        const std::string broken = Check("closed mid-way");
        if (!broken.empty()) return broken;
        lab_ = host.open();
        return "reopened";
      }
    }
  }

  // The books at this moment.
  std::string Check(const std::string& after) {
    if (after.find(" broken: ") != std::string::npos) return after;
    std::array<int64_t, lab::kBudKinds> rising{}, put{};
    int64_t coins = 0;
    std::array<int64_t, lab::kPotionCount> shelfFlights{};
    cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
      const std::string counter = f.GetCounterName().CStr();
      if (counter == "money") {
        coins += f.GetAmount();
        return;
      }
      for (int n = 1; n <= lab::kPotionCount; ++n) {
        if (counter == Potion(n)) shelfFlights[n - 1] += f.GetAmount();
        for (int b = 0; b < lab::kBudKinds; ++b)
          if (counter == "Slot" + std::to_string(n) + lab::kBudNames[b]) rising[b] += f.GetAmount();
      }
    });
    // Potions finished so far, each with the recipe of its slot.
    std::array<int64_t, lab::kBudKinds> used{};
    made_ = 0;
    for (int n = 1; n <= lab::kPotionCount; ++n) {
      const int64_t finished =
          Count(Potion(n)) + potionSold_[n - 1] + shelfFlights[n - 1] - potionStart_[n - 1];
      if (finished < 0) return after + " broken: potion " + std::to_string(n) + " count fell without a sale";
      made_ += static_cast<int>(finished);
      for (const auto& [bud, need] : recipes_[n - 1]) {
        const int b = lab::BudIndex(bud);
        if (b < 0) continue;
        used[b] += finished * need;
        const std::string counter = "Slot" + std::to_string(n) + bud.CStr();
        int64_t inAir = 0;
        cFxAFlyImage::ForEachActive([&](const cFxAFlyImage& f) {
          if (std::string(f.GetCounterName().CStr()) == counter) inAir += f.GetAmount();
        });
        if (Count(counter) + inAir > need)
          return after + " broken: slot " + std::to_string(n) + " holds more " + bud.CStr() +
                 " than it needs";
      }
      for (int b = 0; b < lab::kBudKinds; ++b)
        put[b] += Count("Slot" + std::to_string(n) + lab::kBudNames[b]);
    }
    for (int b = 0; b < lab::kBudKinds; ++b) {
      const int64_t held = Count(lab::kBudNames[b]);
      if (held + rising[b] + put[b] + used[b] + sold_[b] != start_[b] + supplied_[b])
        return after + " broken: " + lab::kBudNames[b] + " held " + std::to_string(held) + " + rising " +
               std::to_string(rising[b]) + " + put in " + std::to_string(put[b]) + " + used " +
               std::to_string(used[b]) + " + sold " + std::to_string(sold_[b]) + " is not " +
               std::to_string(start_[b] + supplied_[b]);
    }
    if (Count("money") + coins != moneyStart_ + gain_)
      return after + " broken: money " + std::to_string(Count("money")) + " + coins in the air " +
             std::to_string(coins) + " is not " + std::to_string(moneyStart_ + gain_);
    return std::string();
  }

 private:
  cContextManager* vars_ = nullptr;
  cSellScreen* lab_ = nullptr;
  std::array<lab::cRecipe, lab::kPotionCount> recipes_;
  std::array<int64_t, lab::kBudKinds> start_{}, supplied_{}, sold_{};
  std::array<int64_t, lab::kPotionCount> potionStart_{}, potionSold_{};
  int64_t moneyStart_ = 0, gain_ = 0;
  int presses_ = 0, sales_ = 0, made_ = 0;
};

}  // namespace thornmere_test
