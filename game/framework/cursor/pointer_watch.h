// cPointerWatch: a screen's own copy of where the pointer is, kept true.
//
// A screen hears of the pointer only while it is on top, so a dialog that
// had the pointer for a while (a medal's, a question's) leaves the copy
// where the pointer was when the dialog came. Follow brings the copy to the
// pointer whenever the pointer has moved since the last call (with no
// cursor manager, or the pointer still, the copy stays as the screen set
// it). Settle takes the pointer where it is as seen, for a screen that has
// just set its copy itself (to "nowhere" when the pointer left it).
#pragma once

#include "engine/core/rect.h"

class cPointerWatch {
 public:
  void Follow(TPoint* pointer);
  void Settle();

 private:
  bool seen_ = false;
  TPoint last_;
};
