// TPressGuard: what comes on the screen by itself, that no act of the player
// brought (a garden's shop at the end of a day, a medal, a tutorial card, a
// notice), takes no press that begins within a person's reaction time of
// its coming. The hand may already be on its way to what stood there before
// (a pest in the day's last moment); the press it ends in was never meant
// for what came, and is not taken: its button's going down, and its coming
// up with it.
//
// A screen or a dialog that comes takes the whole screen's presses; a card
// over a screen that goes on taking presses beside it takes those inside
// its own rectangle. Whether something came by the player's own act is the
// caller's to tell (the window manager: what comes while it handles the
// player's own input is the player's doing). Times are the platform's
// milliseconds; a press that is not taken is logged.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"

class TPressGuard {
 public:
  // A person's reaction time: how long after something came into sight a
  // press still began on the way to what stood there before.
  static constexpr uint32_t kReactionMs = 300;
  // The buttons a press is made with.
  enum Button { kLeft = 0, kRight = 1, kMiddle = 2, kButtons = 3 };

  // `what` came by itself at `now`, over the screen rectangle `area` (null:
  // the whole screen).
  void Arrived(const TString& what, const TRect* area, uint32_t now);
  // The button went down at the screen point at `now`: true when the press
  // is not taken (logged, naming what came); its up is then not taken
  // either. A press that is taken ends what was held of an earlier one.
  bool RefusesDown(Button button, TPoint at, uint32_t now);
  // The button came up: true when it ends a press that was not taken.
  bool RefusesUp(Button button);
  // What a press beginning at `now` at the screen point would not be taken
  // for (the latest such arrival), or null when it would be taken.
  const TString* RefusedFor(TPoint at, uint32_t now) const;
  // What came by itself last within the reaction time before `now`,
  // wherever it lies, or null.
  const TString* LatestArrival(uint32_t now) const;
  // Once the reaction time after the latest arrival has passed, what came
  // (once per arrival that ends a run of them; null otherwise): presses are
  // taken again everywhere.
  const TString* TakeLapse(uint32_t now);
  // The presses not taken so far.
  int GetRefused() const { return refused_; }

 private:
  struct Arrival {
    TString what;
    bool whole = true;
    TRect area;
    uint32_t at = 0;
  };
  // The latest arrival over the point within the reaction time before now.
  const Arrival* Find(TPoint at, uint32_t now) const;

  // The arrivals of the last reaction time, oldest first.
  std::vector<Arrival> arrivals_;
  // The latest arrival's lapse is told.
  bool lapseTold_ = true;
  bool held_[kButtons] = {};
  int refused_ = 0;
};
